// The cubic geometric support of the boundary: over every line edge a cubic Bezier curve that
// follows the line's tangents, over every other boundary edge a cubic Bezier curve in the tangent
// planes of its end normals, over every boundary triangle a cubic Bezier triangle bounded by the
// curves of its edges. The support has the layout of the flat one (cad/vardoa_flatsupport.hpp) and
// is evaluated and projected onto by the same operations.
#pragma once

#include "cad/vardoa_flatsupport.hpp"

// The arrays of a cubic build: those of the flat build, and the boundary points and references
// the normals come from.
struct CubicSupportBuild : SupportBuild {
  Cols<const int> bconi;   // ld 6: entry 4 the point type (0 corner or line end, 1 line point, 2 surface point)
  Cols<const double> bconr;  // ld 5: entries 3 to 5 the unit normal
  Vec1<const int> lfasu;   // surface reference of each triangle
  Vec1<int> fmark;         // triangle marks (nfa), stamped from the same counter as pmark
};

// Builds the cubic support. Line tangents come from the parabola through the first and last three
// points of each line and from the mean unit edge direction at the inner points, and at a line's
// end that is a corner of a coarsely faceted circle's rim (am_circleturn_, on the triangles' own
// normals) from the circle through it and its two line neighbours, so that a rim cut into single
// edges at its every vertex follows its circle rather than its chords; a surface edge's
// control points lie in the tangent planes of its end normals (the one-sided normal of the sector
// of the edge's first triangle at a corner, a line point or a point on a line edge). A tangent or
// control point that would not be a finite point (two coincident line points, a cusp) is reported
// and replaced by the straight control point at the third of its edge, so that the support holds
// finite points only. A patch whose normal at a vertex turns by arccos(0.8) or more from the
// vertex's reference normal (its surface normal, or the triangle's normal at a line point or
// corner) becomes the flat triangle; the shared edge points move with it. `np` is raised by the
// appended points, `stamp` is the counter of pmark and fmark. ierr 1 when the point capacity is too
// small or the boundary edge list full (nothing written past the line control points then).
// Inconsistent line tables print their lines and end the run (code 13).
void am_cadp3_(CubicSupportBuild& cb, int& np, int& stamp, int& ierr);

// Whether the edge (a, b), in either order, is line edge e, its neighbour at its first vertex or its
// neighbour at its second vertex (each tried only when positive): ierr 0 and e the matching edge,
// else ierr 1 and e unchanged. ledge: ld 4.
void am_edgeinline_(int a, int b, Cols<const int> ledge, int& e, int& ierr);

struct msh;

// The arrays of a cubic build from the CAD model linked to `mesh`: those of the cubic build, the
// boundary-point records written (the same arrays as bconi and bconr: entry 5 of bconi the CAD edge
// of a line point or corner, bconr entry 1 its parameter t there, entries 1-2 the (u,v) of a surface
// point on the face of its reference, 3-5 its normal) and the CAD edge of each line edge.
struct CadSupportBuild : CubicSupportBuild {
  msh* mesh = nullptr;
  Cols<int> wbconi;
  Cols<double> wbconr;
  Vec1<const int> ledgcad;
};

// The cubic support with the tangents of the lines from their CAD edges and the normals at the ends
// of the surface edges from the CAD faces of their triangles (reversed to the side of the triangle's
// normal); the discrete tangents of am_cadp3_ stand in where a CAD tangent vanishes or is refused,
// the stored normals where a CAD normal does. The end points of every line, and the corners of the
// surface edges, get their CAD edge and parameter rewritten. No patch is flattened. Capacity failure
// and stops as am_cadp3_.
void am_egadscadp3_(CadSupportBuild& cb, int& np, int& stamp, int& ierr);
