// Gradient and Hessian recovery of a vertex field on a triangulated surface (boundary triangles, no
// tetrahedra) by two lumped L2 projections with the triangle areas as weights, gradients taken in
// the plane of each triangle; optionally each triangle's contribution is turned into the tangent
// plane of the receiving vertex and back (tangent-plane mapping).
#pragma once
#include "support/cols.hpp"

// The gradient of the linear interpolant of u (3 values) on the triangle P (3 points, 9 doubles) in
// its plane: g . n = 0, g . (P2 - P1) = u2 - u1, g . (P3 - P1) = u3 - u1. A triangle of zero area
// has none: g = 0.
void gradsurf_(const double* p, const double* u, double* g);

// The symmetric tangential gradient of the linear vector field given by one gradient per vertex
// (G: 3 x 3, vertex after vertex) on the triangle P: with R_a the gradsurf_ row of component a,
// h = (R_x(x), (R_x(y) + R_y(x)) / 2, (R_x(z) + R_z(x)) / 2, R_y(y), (R_y(z) + R_z(y)) / 2, R_z(z)),
// in the order of `met`. The second argument is not read.
void hesssurf_(const double* p, const double* unused, const double* g, double* h);

// d = det A of a 3 x 3 array stored by columns.
void det3_(const double* a, double& d);

// Recovery on the live boundary triangles (first vertex positive). With `imap` non-zero, a vertex
// whose boundary point is a surface point (bconi entry 4 = 2) receives the contributions turned from
// each triangle's plane into the plane of its normal (bconr entries 3..5), and hands its gradient to
// the triangles turned the other way. Mode 1 recovers the gradients; any other mode keeps those in
// `grad` ("  Using exact gradiant " for mode 0). On return `weight` holds the reciprocal of the area
// sum of each vertex, 0 for a vertex on no triangle (reported in mode 1, at most 15 times; zero
// gradient and Hessian). A triangle of zero area adds nothing.
void hessrcvyl2srf_(int imap, int mode, int np, int nface, Cols<const int> bface, Cols<const double> coord,
                    Vec1<const double> field, Vec1<const int> lpoib, Cols<const int> bconi,
                    Cols<const double> bconr, Cols<double> grad, Cols<double> hess, Vec1<double> weight);
