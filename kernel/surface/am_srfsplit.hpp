// Split of the long boundary edges: a new boundary point on each edge of the long list, placed at
// the metric middle of the edge and projected onto the geometry (am_srfnewpt.hpp), filtered against
// its neighbours, and connected through a surface cavity and its volume cavity by the cavity
// operator, so that the volume mesh stays valid at every step.
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"

// Walks the long list el (longest first) and splits each edge that may be split: a plain surface
// edge unless only lines are adapted (iopt slot 89 = 1); a line edge with line adaptation on (slot
// 87) whose line is adapted (am_rejectline_). The new point npoin + 1 (boundary point nboun + 1)
// is a surface point on a plain edge and a line point on a line edge; it is placed, projected (slot
// 93: 1 asks the projection plug-in too), tested against the feature edges of the two triangles of
// the edge (m.filters.boundary), given its surface cavity (delselfa_ from the triangles of the edge,
// no boundary vertex swallowed; for a line point am_linecav_ along the line) and volume cavity,
// tested again (m.filters.cavity, m.filters.line), and connected by insmetgen0_. On a curved wall an
// edge longer than 2 sqrt 2 whose point the feature filter refuses is split when the point keeps
// 1/L (L the edge's metric length) from the feature edges and the vertices of its cavity, and one
// whose cavity the agreement in the unit space of the point's metric empties is tried once more
// with the agreement in space. A surface point
// the cavity operator refuses for a new triangle that turns against the triangle it replaces (code
// 2) or for a kept triangle that does not see the point (code 5) is tried once more, from the
// triangles of the edge and those across their edges (same surface, no ridge between) as the seed
// of its surface cavity. A surface point the cavity operator still refuses on an edge longer than
// 2 sqrt 2 even at the largest size the metric allows at its ends is tried once more with the
// edge's own two triangles and its shell as its cavities (no Delaunay growth). A line point of a
// closing split (chord tolerance) refused for a kept triangle that does not see it (code 5: its
// plane crossed as the point left the chord for the curve) is tried again, up to 4 times, with the
// triangles beside its cavity that fail that test added to the seed of its line cavity. An insertion the cavity operator refuses in a mesh with
// tetrahedra gets one Steiner point (am_insteiner_ with iopt slots 85 and 86; under a chord
// tolerance, dopt slot 80 positive, an interior vertex stands in for it only within one metric unit)
// when m.vol and m.gerbk are given; then the cavity is built once more. A new point takes the surface size
// sources of its surface (m.sizes) once inserted.
//   insiopt, insropt: the cavity options, filled here.
//   The entry of an edge refused for its placement, projection, proximity or cavity is cleared
//   (triangle 0) until the next length pass rebuilds the list.
//   front: the new triangles are appended to both lists; cnt: done and changes +1 per insertion,
//   rejected (and bycode for the cavity operator's codes) per counted refusal.
//   ierr (the shared error flag): 1 when the point or boundary-point capacity is exhausted and a
//   compaction cannot help ("  ## ERROR: AM_ADAPSURF: INSSRFEDGE: " / "  CANNOT INSERT NEW POINT "),
//   or when the cavity operator runs out of space again right after a compaction; the call returns.
// The mesh is compacted (fastmsh5_, lists renumbered) when the budget m.memspace says so or when the
// cavity operator needs room. An edge table out of step after an insertion ends the run (code 13)
// after its lines and the debug files "surf-inssrf.solb" and "surf-inssrf.meshb".
void inssrfedge_(SrfEdgeMesh& m, int* insiopt, double* insropt, SrfEdgeLists& el, SrfFront& front, SrfOpCounts& cnt,
                 SrfEdgeWork& w, int& ierr);

// Whether the line edge (ip1, ip2) belongs to a line that is not adapted: looked up with the smaller
// vertex first; not found: reject = missing = 1; found with reference r: reject = 1 when 1 <= r <=
// nline and lineadap(r) is not 1, else 0 (missing 0).
void am_rejectline_(msh* mesh, int nline, Vec1<const int> lineadap, int ip1, int ip2, int& reject, int& missing);
