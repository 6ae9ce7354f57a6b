// The analytic test functions of the metric tool: smooth oscillating fields, steep fronts, steps
// and polynomials, by number, in two and three dimensions; 2-D number 0 measures a surface. No
// state: safe on several threads at once.
#pragma once

#include "highorder/qwk_surface.hpp"

// The value of function `ifun` at the point x (dim coordinates). 2-D: numbers 1 to 10; number 0
// evaluates `surface` at the parameters (u, v) = (x, y), writes the surface point into cadPoint
// (3 doubles, when not null) and gives its distance from the origin; another number gives 0. 3-D:
// number 0 gives 0, numbers 1 to 14 their formulas, any other number (x + y + z)^3 (x - y - 3z)^2.
// Another dimension gives 0. 2-D number 0 without a surface prints "  ## ERROR: qwk_anafun: in
// dimension 2, if ifun=0, then you must provide a surface", a failed evaluation "  ## ERROR:
// qwk_anafun: cannot open CAD"; both give a quiet NaN with cadPoint untouched.
double qwk_anafun(int dim, int ifun, const double* x, double* cadPoint, const QwkSurface* surface);
