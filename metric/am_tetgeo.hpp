// Face normals of a tetrahedron from its edge vectors.
#pragma once

// The four outward unit face normals nrm(3, 4) of a tetrahedron (face k opposite vertex k) from its
// six edge vectors edg(3, 6) in the local edge order (1,2), (1,3), (1,4), (2,3), (2,4), (3,4) (the
// layout of gettetedg_). A face whose cross product vanishes gets the zero vector.
void gettetnrmunit_(double* nrm, const double* edg);
