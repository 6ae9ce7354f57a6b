// Closest points of the localisation: the foot of a point on a segment (with clamping to the end
// points), on one or two sides of a triangle, and on a flat triangle, with the local coordinates and
// the case code of the feature found; the nearest vertices of a triangle; the plane distance and the
// smallest squared side of a triangle.
//
// Coordinates are 3 doubles per vertex (stride 3 whatever the caller's dimension), vertices numbered
// from 1. Side k of a triangle is opposite vertex k: side 1 = (2, 3), side 2 = (3, 1), side 3 = (1, 2),
// first end then second end. Distances are Euclidean. A zero-length edge or side is reported by the
// distance kDistDegenerate (1e15); a triangle normal that is not of unit length by kDistUnset (1e25).
// Arguments named `unused` are not read. Nothing keeps state; nothing allocates.
#pragma once

#include "support/cols.hpp"

inline constexpr double kDistDegenerate = 1e15;
inline constexpr double kDistUnset = 1e25;

// Projection of `coop` onto the edge (edge[0], edge[1]) = (A, B). Results: `dist`, the weights
// `w` = (weight of A, weight of B), the closest point `copro`, `ans` = 1 when the foot lies on the
// edge (within 1e-8 of an end counts, the foot then being that end), 0 when clamped; `iend` = 0 on
// the edge, 1 clamped to A, 2 clamped to B. A zero-length edge: dist 1e15, ans 0, iend 0, `w` and
// `copro` untouched.
void isinedge2loc_(int unused1, int unused2, const double* coord, const int* edge, const double* coop,
                   double& dist, double* w, double* copro, int& ans, int& iend);

// The same on side `iedge` (1..3) of triangle `face` (3 vertex numbers), answered in the triangle's
// barycentric coordinates `bary` (0 at the opposite vertex; a degenerate side gives all zeros, dist
// 1e15, ans 0, copro untouched). `icode` = 10 + iedge when the foot is on the side, else the local
// number of the vertex where it was clamped. Another side number prints its line and stops the run
// (exit code 13).
void isinfedge2loc_(int unused1, int unused2, const double* coord, int iedge, const int* face,
                    const double* coop, double& dist, double* bary, double* copro, int& ans, int& icode);

// Sides `iedge1` then `iedge2` of the triangle; the second side's results replace the first's only
// when its distance is strictly smaller. `ans` follows the side whose results stand.
void isinbifedge2loc_(int unused1, int unused2, const double* coord, int iedge1, int iedge2,
                      const int* face, const double* coop, double& dist, double* bary, double* copro,
                      int& ans, int& icode);

// Nearest vertex of triangle `face` to `coop`: its local number (1..3, ties to the lower) and its
// vertex number. `ldco` is the leading dimension of `coord`.
void am_ipclo_(int ldco, int unused1, const double* coop, int unused2, const double* coord,
               const int* face, int& iloc, int& ipoin);

// Local vertex numbers 1..3 of triangle `face` ordered by increasing distance to `coop` (ties keep
// the lower local number first).
void am_ieclo_(int ldco, int unused1, const double* coop, int unused2, const double* coord,
               const int* face, int* iorder);

// Closest point of the flat triangle `face` (3 vertex numbers) with unit normal `rface` to `coop`.
// Results: `dist`, `bary` (interior: the three signed doubled areas seen along the normal, not
// normalised; side or vertex: the two end weights of the side, 0 at the opposite vertex), the
// nearest point `copro`, `ans` (1 inside or on a side, 0 at a vertex or for a degenerate side) and
// `icase` (0 inside, 10 + k on side k, k at vertex k). A normal whose squared length is off 1 by
// more than 0.001 gives dist 1e25 and leaves the other results as they were. A normal against the
// triangle's orientation can make all three coordinates negative: the routine prints its lines and
// returns the plane foot with `icase` unchanged.
void isinface2loc_(int unused1, int unused2, const double* coord, const int* face, const double* rface,
                   const double* coop, double& dist, double* bary, double* copro, int& ans, int& icase);

// Distance from `coop` to the plane of the triangle through its first vertex: |(coop - V1).n|.
void distface2loc_(int unused1, int unused2, const double* coord, const int* face, const double* rface,
                   const double* coop, double& dist);

// Smallest of |a - b|^2, |a - c|^2, |c - b|^2.
double hreftri_(const double* a, const double* b, const double* c);

// The four barycentric values of p in tetrahedron `tet` of `intmat` (value k: the determinant of
// the tetrahedron with vertex k replaced by p, six times a signed volume, never divided) and the
// local faces beyond which p lies: face k is listed (in increasing order, nneg of them) when value
// k < -1e-8 (single precision) times the sum of the four magnitudes. nneg 0: inside or on it. A flat
// tetrahedron gives values that sum to 0, never a NaN.
void isintet2loc_(Cols<const double> coord, const double* p, Cols<const int> intmat, int tet, double* w, int& nneg,
                  int* neg);

// Triangle (p1, p2, p3): n = (p2 - p1) x (p3 - p1), area |n| / 2; normal n / |n| with flag 0 when
// |n| exceeds the threshold, else the raw cross product with flag 1.
void getnrm2_(Cols<const double> coord, int p1, int p2, int p3, double* nor, double& area, double thr, int& flag);
// The same normal of the triangle tri (3 vertex numbers) of coord (leading dimension ndim), without
// the area; the two unused arguments are not read.
void getnrm_(int ndim, int unused1, int unused2, const double* coord, const int* tri, double* nor, double thr,
             int& flag);
// The faces of tetrahedron itet (intmat of stride 4, coordinates of stride 3) that the segment from
// p0 to vertex ix crosses, u = p0 - x: faces k = 1..4 in order, each with its unit normal (getnrm_,
// pointing into a valid tetrahedron); a face with u . n <= 1e-6 h (single precision) is recorded
// and ends the scan; otherwise the face is recorded when the segment meets its plane inside it
// (isinface2loc_). The n-th face found goes into the third integer of record n (faces: two records
// of 3 integers; both third integers are cleared on entry, so 0 marks a record not filled). ierr 1
// with its lines for a face without normal or a third crossed face (the two records kept).
void isinpipeloc_(int ldcoor, int ndim2, int unused, const double* coord, int ix, const double* p0, const double* u,
                  double h, const int* intmat, int itet, int& ierr, int* faces);

// The line P0 + t d against tetrahedron `tet` (4 vertex numbers): per edge k of kTetEdge, the line
// parameter `tedge` and edge parameter `sedge` of the closest points (A + s (B - A)), `inedge` 1 when
// 0 <= s <= 1, their squared distance `d2edge` and `erredge` (1 for a line parallel to the edge,
// else the solver's code; a failed edge keeps the previous edge's t and s, 0 and 0 before the
// first); per face k (opposite vertex k, vertices (3,2,4), (1,3,4), (2,1,4), (1,2,3)) the parameter
// `tface` where the line meets its plane (0 when parallel or degenerate), `inface` 1 when that
// point lies in the face (isinface3_), the three sub-areas in `areas` (3 per face, written only
// when the plane is met) and `state` 0 met, 1 parallel, 2 degenerate face. The two counts are not
// read.
void intertet_(int ld, int unused1, int unused2, const double* coord, const int* tet, const double* p0,
               const double* d, double* tedge, int* inedge, double* sedge, double* d2edge, int* erredge, double* tface,
               int* inface, double* areas, int* state);

// The tolerant point-in-face test of triangle `tri` (3 vertex numbers, coordinates of stride 3):
// the distance `dist` from x to the plane (never negative), the projection `proj`, the three
// sub-areas (q, P2, P3), (P1, q, P3), (P1, P2, q), and flag 1 when the three orientations seen along
// the unit normal are all at least -1e-12 times the sub-areas' sum (a comparison with a number that
// is not one fails). A triangle whose doubled area is not above 1e-12 (single precision): flag 0,
// the other results untouched.
void isinface3_(int ld, int unused, const double* coord, const int* tri, const double* x, int& flag, double& dist,
                double* areas, double* proj);
// The strict form: the same distance and projection, then the orientations of (q, P2, P3),
// (P1, q, P3) and (P1, P2, q) seen along the unit normal tested in this order against 0 (a point on
// a side passes); each sub-area is written when its test passes, and the first failure ends with
// flag 0. A degenerate triangle: flag 0, nothing else written.
void isinface2_(int ld, int unused, const double* coord, const int* tri, const double* x, int& flag, double& dist,
                double* areas, double* proj);

// The mean unit normal of triangles f1 and f2 of `tri` (3 vertex numbers in rows 1 to 3, leading
// dimension ldtri): the sum of their area vectors divided by max(its length, 1e-12), so two area
// vectors that cancel give a short (or the zero) vector.
void getmeannrm_(int ndim, int ldtri, int unused1, int unused2, int f1, int f2, const double* coord, const int* tri,
                 double* nor);
