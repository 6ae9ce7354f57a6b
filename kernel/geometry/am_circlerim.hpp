// The corners of a boundary line that are turns of a circle faceted coarsely: the rim of a bore or
// of a pipe cut into a few facets, at whose every vertex the line turns by more than the corner
// detection's bound, so that the line is cut into single edges between corners. The placement of
// new line points and the cubic support of the boundary both take such a corner for a point of
// the circle through it and its neighbours, not for a corner of the model.
#pragma once
#include "support/cols.hpp"

// The lines and the surface round them as the rule reads them, on one numbering of the vertices.
struct RimView {
  int nedge = 0;
  Cols<const double> coord{nullptr, 3};
  Cols<const int> ledge{nullptr, 4};  // the two vertices, then the edge beyond each (negative: cut at a corner)
  // the surface: triangles (a first vertex not positive: deleted), neighbours, unit normals, and a
  // triangle of each vertex 1..npoin (0: none); without it (null germ) no corner is a circle's
  int npoin = 0, nface = 0;
  Cols<const int> bface{nullptr, 4}, fsufa{nullptr, 4};
  Cols<const double> norfa{nullptr, 3};
  Vec1<const int> germ{nullptr};
};

// The turn of a line at v from p -> v to v -> q: its angle (radians) and its unit axis. False when
// two of the points coincide (nothing written) or when the turn has no axis (the line goes on
// straight or turns back; the angle written, 0 or pi).
bool am_lineturn_(Cols<const double> coord, int p, int v, int q, double& angle, double* axis);

// Whether the corner v of line edge e is a turn of a circle faceted coarsely: the line goes on
// through v along one edge (am_circlebeyond_: the only other edge there, or the one that pairs
// with e where two lines cross, as on every seam of a wall cut into faces), turns there by at most
// 50 degrees (past the 45 of eight facets, short of a heptagon's or a hexagon's corners), and at
// both its neighbours (followed the same way) the same way in the same plane by as much within a
// ratio of 1.5, along edges as long within 1.5 (beyond a neighbour where lines branch, along its
// first link); and it is a rim between two surfaces of which one at least is not flat round v: the
// fan of v's triangles is manifold and closed (the line bounds a surface on each side) and its
// triangles do not all lie in one plane (within a degree). A polygon's corners turn by more,
// meet the ridges of its sides, or turn or stand apart unlike a circle's; a polygon drawn in a plane
// (a planar mesh's boundary, a line between two coplanar surfaces) and the edge of an open surface
// are no rims.
bool am_circleturn_(const RimView& r, int e, int v);

// The edge along which the line of edge e goes on through its end v, as am_circleturn_ follows it:
// the edge beyond e when the line meets v with these two only; where two lines cross at v (four
// edges, as a seam circle inside a wall crosses the seam round the ring), the edge of the other
// three that turns least from e, when the four pair so (each the other's least turn) and e turns
// least towards it too. 0 at a line end, a branch of three edges, or four that do not pair.
int am_circlebeyond_(const RimView& r, int e, int v);

// The unit tangent at the vertex v between its line neighbours p and q, pointing from p to q: that of
// the circle through the three, (|w| u / |u| + |u| w / |w|) for u = v - p and w = q - v. False,
// nothing written, when two of them coincide or the line turns back.
bool am_circletangent_(Cols<const double> coord, int p, int v, int q, double* t);
