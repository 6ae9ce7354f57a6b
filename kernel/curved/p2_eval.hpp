// Evaluation of curved (quadratic) triangles and edges with their derivatives, the control points of
// a triangle of a table, a quadratic from six coefficients, sample points of the reference
// triangle, the unit normal of a curved surface triangle and the normals at the boundary points of a
// curved surface mesh, and the derivatives of a function along a direction.
//
// Barycentric coordinates l = (l1, l2, l3) sum to 1; V1, V2, V3 sit at (1,0,0), (0,1,0), (0,0,1).
// The Bezier map is x(l) = V1 l1^2 + V2 l2^2 + V3 l3^2 + 2 (C12 l1 l2 + C23 l2 l3 + C31 l1 l3); the
// derivatives are taken in u = l1, v = l2 with l3 = 1 - u - v. A quadratic edge is
// x = P1 l1^2 + P2 l2^2 + 2 Q l1 l2 with parameter t = l1. Tables are column views (see p2_quality.hpp).
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

void evalp2geo_(int ndim, const double* V1, const double* V2, const double* V3, const double* C12,
                const double* C23, const double* C31, const double* l, double* x);
void evalp2deriv_(int ndim, const double* V1, const double* V2, const double* V3, const double* C12,
                  const double* C23, const double* C31, const double* l, double* x, double* xu, double* xv,
                  double* xuu, double* xuv, double* xvv);
// l: (l1, l2).
void evalp2derivedge_(int ndim, const double* P1, const double* Q, const double* P2, const double* l, double* x,
                      double* xt, double* xtt);
// The map of triangle k at l: form > 0 the Lagrange form (`ho` holds mid-edge nodes), else the Bezier
// form (`ho` holds control points). No deleted test.
void evalp2topo_(Cols<const double> coord, int ndim, Cols<const int> tri, Cols<const int> ho, int k, int form,
                 const double* l, double* x);
// The same; with ndim = 2 the normal (3 doubles) is (0, 0, 1), otherwise it is not written.
void evalp2nortopo_(Cols<const double> coord, int ndim, Cols<const int> tri, Cols<const int> ho, int k, int form,
                    const double* l, double* x, double* nor);
// order > 0: coefficients in the order V1, V2, V3, 12, 23, 31; else in the position order
// V2, 23, V3, 12, 31, V1.
double eval_polyp2_(const double* c, double a, double b, double cc, int order);
// Control points (ndim x 6: V1, V2, V3, C12, C23, C31) of triangle k; nothing for a deleted triangle.
void tritobez_(Cols<const int> tri, Cols<const int> ho, Cols<const double> coord, int ndim, int k, double* ctrl);
// n sample points (3 doubles each): the largest lattice of k(k+1)/2 <= n points of step 1/(k-1) (for
// k = 1 the centroid), the rest drawn at random (a generator of the call, seeded alike every time).
void genbarysample_(int n, double* samples);
// Point, tangents (two columns of coord.ld() doubles) and unit normal (max(3, coord.ld()) doubles)
// at l of the face with vertices fv[0..2] and high-order nodes fho[0..2] (form > 0 mid-edge nodes,
// else control points); jac the length of t1 x t2. A vanishing normal prints
// " ## p2_evalnor called on face with nodes " with the first nlist of the six nodes,
// " ############## which has 0 jacobian at " with l and " !!!! ", and ends the run (code 13).
void p2_evalnor_(Cols<const double> coord, int nlist, const int* fv, const int* fho, double* nor, double& jac,
                 double* tang, const double* l, int form, double* x);
// Unit normals of all boundary points of a curved surface (bconr entries 3-5; bconi entry 1 the
// point, entry 4 its type; lpoib maps a point to its boundary point), the face normals (entries 1-3
// of each column of `facnor`), with the repair of points without normal and the report of sliver
// faces. `mark` (one per point) takes a fresh stamp of `counter`.
void p2_cheapnor2_(Cols<const double> coord, Cols<const int> bface, Cols<const int> ho, int nbfac, int nboun,
                   Cols<const int> bconi, Cols<double> facnor, Cols<double> bconr, StampCounter& counter,
                   Vec1<int> mark, Vec1<const int> lpoib);
// g.d and d^T H d for a symmetric H packed by columns of its upper triangle (H_ij, i <= j, at
// j(j-1)/2 + i, 1-based: 11, 12, 22, 13, 23, 33); 0 for n <= 0.
void get_line_deriv_(int n, const double* g, const double* H, double& d1, double& d2, const double* d);
