// Small geometric kernels of a tetrahedron shared by the remeshing operators, the derivative
// recoveries and the metric code.
//
// Vectors are 3 doubles; full 3x3 matrices 9 doubles column by column (entry (i, j) at i + 3 (j - 1));
// symmetric metrics the 6 values m11, m12, m13, m22, m23, m33; 2-D metrics (m11, m12, m22). The six
// edge vectors of a tetrahedron P1..P4 are e1 = P2-P1, e2 = P3-P1, e3 = P4-P1, e4 = P3-P2,
// e5 = P4-P2, e6 = P4-P3 (18 doubles), the order of gettetedg_.
#pragma once

#include "support/cols.hpp"

// w = a x b (w must not alias a or b). Inline: the cavity criteria call it in their inner loops.
inline void crosprd_(double* w, const double* a, const double* b) {
  w[0] = a[1] * b[2] - a[2] * b[1];
  w[1] = a[2] * b[0] - a[0] * b[2];
  w[2] = a[0] * b[1] - a[1] * b[0];
}
// v := M v for a full matrix M.
void applymet_(const double* m, double* v);
// det M of a full matrix, by cofactors along the first column.
double getdet33_(const double* m);
// w = M u for a 6-value metric M (w must not alias u). Inline, as crosprd_.
inline void mu3_(const double* u, const double* met, double* w) {
  w[0] = met[0] * u[0] + met[1] * u[1] + met[2] * u[2];
  w[1] = met[1] * u[0] + met[3] * u[1] + met[4] * u[2];
  w[2] = met[2] * u[0] + met[4] * u[1] + met[5] * u[2];
}
// The 2-D metric R diag(lambda1, lambda2) R^T, R a 2x2 array with eigenvector k in column k.
void getmet2_(const double* eigval, const double* eigvec, double* met2);

// Metric geometry of a tetrahedron from its six edge vectors and a full metric M: vol = sqrt|det M|
// |det(e1, e2, e3)| (six times the volume in M), q[k] = e_k^T M e_k (squared lengths) and, for face
// k with spanning edges (e5, e4), (e2, e3), (e3, e1), (e1, e2), a[k] = q_i q_j - (e_j^T M e_i)^2
// (four times the squared area in M). A matrix with det M <= 0 prints
// "  ## ERROR: GETTETGEOINFO: INVALID METRIC " and the matrix under "Met"; the values are computed
// all the same.
void getetgeoinfo_(const double* edg, const double* m, double& vol, double* q, double* a);

// The edge vectors of the tetrahedron `tet` unfolded about its local vertex k (1..4): every other
// vertex j whose direction (3 per vertex in `dir`) is not parallel to the direction of vertex k is
// turned about P(k) by the rotation that carries its direction onto the one of k, and its direction
// with it; the turned directions go to nrm (four 3-vectors). When the direction of vertex k is zero,
// edg gets the plain edge vectors and nrm is not written.
void gettetedgmap_(int k, double* edg, const int* tet, Cols<const double> coord, Cols<const double> dir,
                   double* nrm);

// The unit normals of the four faces of a tetrahedron (face k opposite local vertex k) from its six
// edge vectors e1..e6 (P2-P1, P3-P1, P4-P1, P3-P2, P4-P2, P4-P3; 3 doubles each, e6 not read):
// N1 = e5 x e4, N2 = e2 x e3, N3 = e3 x e1, N4 = e1 x e2, each made unit; a degenerate face keeps a
// zero normal. For a positive tetrahedron every normal points towards the opposite vertex.
void gettetnrmunit_(double* nrm, const double* edg);

// The scaled gradients of the four barycentric functions of a tetrahedron, from the same six edge
// vectors: n_k = det grad(lambda_k), det being six times the signed volume; N1 = e5 x e4,
// N2 = e2 x e3, N3 = e3 x e1, N4 = e1 x e2 (e6 not read). Each has twice the area of the face opposite
// vertex k as its length and points into a positive tetrahedron; the four sum to zero.
void gettetnrm_(double* nrm, const double* edg);

// h = the symmetric part of the 3 x 3 array a (a[r][c]) as 6 values in the order of `met`:
// (a11, (a12 + a21) / 2, (a13 + a31) / 2, a22, (a23 + a32) / 2, a33).
inline void sympart3(const double (&a)[3][3], double* h) {
  h[0] = a[0][0];
  h[1] = 0.5 * (a[0][1] + a[1][0]);
  h[2] = 0.5 * (a[0][2] + a[2][0]);
  h[3] = a[1][1];
  h[4] = 0.5 * (a[1][2] + a[2][1]);
  h[5] = a[2][2];
}

// det times the gradient of the linear interpolant of the four vertex values u: sum of u_k n_k.
void getelmgra_(double* g, const double* u, const double* nrm);

// det times the symmetric part of the gradient of the linear interpolant of a vector field given by
// one 3-vector per vertex (G, 4 x 3): with A(a, b) = sum_k G_k(a) n_k(b), h = (A11, (A12 + A21) / 2,
// (A13 + A31) / 2, A22, (A23 + A32) / 2, A33).
void getelmhes_(double* h, const double* grad, const double* nrm);
