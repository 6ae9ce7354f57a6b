// Small geometric kernels of a tetrahedron shared by the remeshing operators.
#pragma once

// The unit normals of the four faces of a tetrahedron (face k opposite local vertex k) from its six
// edge vectors e1..e6 (P2-P1, P3-P1, P4-P1, P3-P2, P4-P2, P4-P3; 3 doubles each, e6 not read):
// N1 = e5 x e4, N2 = e2 x e3, N3 = e3 x e1, N4 = e1 x e2, each made unit; a degenerate face keeps a
// zero normal. For a positive tetrahedron every normal points towards the opposite vertex.
void gettetnrmunit_(double* nrm, const double* edg);
