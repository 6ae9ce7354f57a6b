// Newton inverse evaluation of curved (quadratic) triangles and edges of a planar mesh: the
// reference coordinates (u, v, w) at which the map comes closest to a point, the squared distance,
// and, on an edge, where the point lies against it.
//
// A face is given by its three vertex numbers fv and its three mid-edge nodes fho (`bfaho` order) in
// `coord` (ndim <= 3 coordinates read a point). The control point of edge (a, b) with node N is
// (4N - a - b)/2; the map is the Bezier form of p2_eval.hpp. Coordinates are (u, v, w) = (l1, l2, l3).
#pragma once

#include "support/cols.hpp"

// The caller-owned tessellation of the multi-start search (3003 points, 4001 faces), touched only
// when the first run does not reach the point. Large: allocate it once, on the heap.
struct InvP2Work {
  static constexpr int kMpool = 3003, kMfacl = 4001;
  double pool[2 * kMpool];
  int faces[3 * kMfacl];
  double weights[kMpool];
};

// Multi-start minimisation of |F(u, v) - P|^2 by the line-search Newton minimiser, from the given
// coordinates (clipped to [0, 1] and divided by their sum), then from the points of the adaptive
// tessellation, until a run reaches the point (squared distance <= 1e-18), the runs keep ending on
// one edge (more than ten runs, one coordinate below 1e-12 in more than 5 % of them: the best point
// on that edge is returned) or the tessellation is full. Returns the coordinates, their image
// `found` and the squared distance d2. ierr: minus the number of tessellation points (0 or below) on
// a normal end, 1 to 3 from the tessellation. A minimiser failure ends the run concerned.
void am_invp2eval_newton_(Cols<const double> coord, int ndim, const int* fv, const int* fho, const double* P,
                          double* found, double& d2, double* coor, int iverb, InvP2Work& work, int& ierr);

// Edge k (1..3, opposite vertex k) by a 1-D Newton method from the coordinates; `type`: -2 the point
// is on the inner side (also in 3-D and after a failure), -1 beyond the edge (2-D, counter-clockwise
// faces), 0 on the edge, a or b (1..3) when the closest point is that vertex. Coordinates: c_k = 0
// and the edge parameters. ierr 1 for a vanishing second derivative or 16 evaluations.
void am_invp2evaledge_(Cols<const double> coord, int ndim, const int* fv, const int* fho, int k, const double* P,
                       double* found, double* coor, int iverb, int& type, int& ierr);

// One run of the minimisation from (u, v) as given, for a face given by its control points
// (ndim doubles each); fbest the best squared distance, found the image at the last evaluation.
void am_invp2eval_newton0_(int ndim, const double* V1, const double* V2, const double* V3, const double* C12,
                           const double* C23, const double* C31, const double* P, double* found, double& fbest,
                           double* coor, double stpmin, int iverb, int& ierr);

// The older evaluation: damped Newton steps kept inside the triangle, with edge attempts when a
// step would leave it at once; at most 16 evaluations. ierr 1 for a vanishing determinant.
void am_invp2eval_(Cols<const double> coord, int ndim, const int* fv, const int* fho, const double* P,
                   double* found, double* coor, int iverb, int& ierr);
