// Shared work routines of the element library's files (not called from outside the folder).
#pragma once

#include "highorder/qwk_pol.hpp"

// Interpolation at n nodes (the node layout of qwk_makePoly) of nrhs value columns (values[q n +
// node]) by polynomials of degree k, into pol[0..nrhs-1]; one factorisation for all columns. A
// singular system prints "  ## ERROR: <name>: singular interpolation system" and returns 0 with the
// polynomials untouched. n must be the monomial count.
int qwk_interpolate(int dim, int k, int n, const double* crdNod, int nrhs, const double* values, Polynomial* pol,
                    const char* name);

// Partial derivative d(map[r])/d(coordinate c) of degree k - 1 into der[r * dim + c], r, c < dim.
void qwk_map_derivatives(int dim, int k, const Polynomial* map, Polynomial* der);
// The determinant of the Jacobian matrix from those derivatives at pnt.
double qwk_map_jacobian(int dim, int k, const Polynomial* der, const double* pnt);
