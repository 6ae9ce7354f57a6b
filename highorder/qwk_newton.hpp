// Newton solvers on polynomial patches: the closest point of a patch (x, y, z)(u, v) given by three
// two-variable polynomials, and a stationary point of a three-variable polynomial on the unit
// sphere in its two angles; with the few three-variable operations they use. No state: calls on
// different outputs may run at once.
#pragma once

#include "highorder/qwk_pol.hpp"

// Newton on the gradient of the squared distance from xyz to the patch polCrd[0..2] (degree deg >=
// 1), from uv0; uv receives the last iterate (at most 47 updates). Returns 1, or 0 when the Hessian
// is singular at the first update ("  ## ERROR: qwk_CADNewton: singular Hessian at the start"),
// uv then being uv0, or for a degree below 1 (a line naming the degree, uv = uv0) or a null
// argument (a line, nothing written). The integer arguments beside deg are not read.
int qwk_CADNewton(int deg, int, int, int, const Polynomial* polCrd, const double* uv0, const double* xyz, int,
                  double* uv);
// A stationary point of pol (degree deg >= 2) restricted to the unit sphere (cos u cos t, sin u cos
// t, sin t), from the angles ang0. 1 when the gradient falls to 0.001 with the angles inside norm
// 10000 (ang written); 0 when a step raises the gradient (ang untouched), when the angles leave
// norm 10000 or after 100 steps (ang written), at a singular first Hessian (ang = ang0), for a
// degree below 2 (a line naming the degree, ang = ang0) or a null argument (a line, nothing written).
int Newton2D(const Polynomial pol, int deg, const double* ang0, double* ang);
// The value at (y, z) of a slice [j][l] of a three-variable polynomial (degree deg).
double EvalPol2DHorner(int deg, double* const* slice, const double* pnt);
// polPrd (degree deg1 + deg2) = pol1 pol2, three variables.
int PolProduct3D(int deg1, const Polynomial pol1, int deg2, const Polynomial pol2, Polynomial polPrd);
// Partial derivatives in x, y and z (DerivPol in three variables).
int DerivPol3Dx(int deg, const Polynomial pol, Polynomial polDer);
int DerivPol3Dy(int deg, const Polynomial pol, Polynomial polDer);
int DerivPol3Dz(int deg, const Polynomial pol, Polynomial polDer);
