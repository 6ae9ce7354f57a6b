// Reference node sets of degree-k edges, triangles and tetrahedra, as barycentric coordinates (dim + 1
// values a node, summing to 1), and the Gauss rules of the high-order routines.
//
// Degrees 2 to 10 follow the display interface's node order (xov/xov_types.hpp), each coordinate the
// node's integer times the double nearest 1/k; degree 1 and degrees above 10 list the vertices, then
// every other lattice point in lexicographic order of its integers (i0 outermost), each i/k; degree 0
// is the single barycentre. No state: safe on several threads at once.
#pragma once

// Node count of the degree-k edge (dim 1), triangle (2) or tetrahedron (any other dim); 0 for k < 0.
int qwk_NodeCount(int dim, int k);

// Writes the count nodes of the kind and degree into coords (count x (dim + 1) doubles; dim 1 edge,
// 2 triangle, any other value tetrahedron). Returns 1, or 0 with coords untouched after one line:
// "  invalid solution degree %d ! " for k < 0, " Incompatible size for P%d Edg|Tri|Tet " when count is
// not the node count of the kind and degree (every degree). Degrees above 10 first print " Using pk
// tarvol ordering for order > 10  %d ".
int qwk_setGeometry(int dim, int k, int count, double* coords);

// The node set of the degree-k edge (dim 1), triangle (2) or tetrahedron (3) into coords (room for
// its node count). Returns 1, or 0 after the refusal of qwk_setGeometry (a negative degree, or a dim
// outside 1 to 3, which writes nothing).
int qwk_CreatePkGeometry(int dim, int k, double* coords);

// Tensor Gauss-Legendre rule on [a, b] x [c, d] of order 1 to 20, 32 or 64: count = order^2 points
// (x, y) at points[2p], points[2p + 1] and weights[p] for p = 1..count (entry 0 untouched), the x
// index outermost. Another order prints "Illegal value of NORDER = %d \n" and "Legal values are 1 to
// 20, 32 or 64 " and returns 0 with nothing written; else 1.
int ini_square_prod(int order, int& count, double* points, double* weights, double a, double b, double c, double d);
// The Gauss-Legendre rule of n points on [-1, 1] (ascending abscissas, 0-based), any n >= 1.
void qwk_legendre(int n, double* abscissas, double* weights);
