// Collapse of the short boundary edges: one end point of each edge of the short list is removed and
// its ball (tetrahedra and boundary triangles) re-meshed as the ball of the point it is collapsed
// onto, through the cavity operator, so that the volume mesh stays valid at every step.
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"

// Walks the short list el (shortest first). An edge is a candidate when it is a plain surface edge
// with a surface point at one end, or a line edge (line adaptation on, iopt slot 87) of a line that
// is adapted (a line reference outside 1..nline counts as adapted). The end of higher boundary type
// is removed (a surface point before a line point, a line point before a corner); between ends of
// one type, the end whose surface ball holds the worse triangle goes (the second end on ties), and
// the other order is tried once when the first is refused by the cavity operator, by the domain test
// or by the geometric test. A surface point goes onto the neighbour chosen by am_bestcoll_; a line
// point or corner onto the other end, unless the fan would hold a triangle worse than 1e5 and worse
// than the present balls, or would lower the approximation value below both the tolerance (dopt slot
// 84) and its present value, or (a line point) would join its two line edges into one longer than
// sqrt(2). When both ends of a short line edge are refused for that joined length, one of them
// slides instead along its other line edge (a new line point placed as a split places it, the old
// one removed) to the metric middle of its two line edges, when both are then in range. Balls that
// touch a domain that is not adapted or a locked surface are left alone. A refused collapse in a
// mesh with tetrahedra gets one Steiner point (am_insteiner3_) when m.vol is given.
//   insiopt, insropt: the cavity options, filled here.
//   qworst: the worst quality of the new triangles of the last geometric check.
//   front: the new triangles of every collapse are appended to both lists.
//   cnt: done and changes +1 per collapse, changes +1 per slide, rejected (and bycode) per counted
//   refusal.
//   ierr (the shared error flag): 1 when the cavity operator ran out of space and compaction cannot
//   help ("  ## ERROR: ADAPSURF: MERSRFEDGE: NO MORE AVAILABLE SPACE"); the call then returns.
// The mesh is compacted (fastmsh5_, lists renumbered) when the budget m.memspace says so. A failed
// ball of the second end, or an edge table out of step after a collapse, ends the run (code 13)
// after its lines and debug files.
void remsrfedge_(SrfEdgeMesh& m, int* insiopt, double* insropt, SrfEdgeLists& el, SrfFront& front, SrfOpCounts& cnt,
                 SrfEdgeWork& w, double& qworst, int& ierr);

// Diagnostic: lists the live boundary triangles whose normal cannot be normalised (|1 - |n|^2| above
// 0.001) with their vertices, boundary types and squared edge lengths, then " sliver done ! ".
void remsrfsliver_(const SrfEdgeMesh& m);
