// Small geometric kernels of a tetrahedron shared by the remeshing operators and the derivative
// recoveries.
#pragma once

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

// det times the gradient of the linear interpolant of the four vertex values u: sum of u_k n_k.
void getelmgra_(double* g, const double* u, const double* nrm);

// det times the symmetric part of the gradient of the linear interpolant of a vector field given by
// one 3-vector per vertex (G, 4 x 3): with A(a, b) = sum_k G_k(a) n_k(b), h = (A11, (A12 + A21) / 2,
// (A13 + A31) / 2, A22, (A23 + A32) / 2, A33).
void getelmhes_(double* h, const double* grad, const double* nrm);
