// The metric tool's metrics: the optimal metric of a degree-k field at every vertex of a mesh of
// curved triangles or tetrahedra, the local optimal metric of a curved surface, and the bounds and
// normalisation that shape a metric field.
//
// Metrics are packed (m11, m12, m22) in 2-D and (m11, m12, m13, m22, m23, m33) in 3-D. Fatal
// conditions print their lines and end the run through qwk_exit(1) (tarvol/qwk_parser.hpp).
#pragma once

#include "highorder/qwk_pol.hpp"
#include "highorder/qwk_surface.hpp"

// Node count of degree d: d + 1, (d + 1)(d + 2)/2, (d + 1)(d + 2)(d + 3)/6 for dim 1, 2, 3; 0 for
// another dimension or a negative degree.
int qwk_NbrNodePk(int dim, int d);
// Mean absolute coefficient of the degree-d polynomial (all degrees 0 to d).
double qwk_EvalPol(int dim, int d, const Polynomial P);
// The isotropic metric 1/h^2.
void qwk_IsoMet(int dim, double* metric, double h);
// The symmetric matrix of the quadratic form of a degree-2 polynomial.
void qwk_HesToMat(int dim, const Polynomial P, double* metric);
double qwk_GetDet(int dim, const double* metric);
// sqrt(|det|).
double qwk_GetDens(int dim, const double* metric);

// Bounds the sizes: anisotropy at most ratio, no size above hmax. Returns 2 when the size bound
// acted, else 3 when the anisotropy bound did, else 0 with the metric left exactly as it was. A
// non-positive eigenvalue ends the run.
int qwk_boundMetric(int dim, double* metric, double hmax, double ratio);
// Bounds the anisotropy only; the metric is always rebuilt.
void qwk_boundMetAnis(int dim, double* metric, double ratio);

// Scales the metric field so that its complexity sum over the elements (absolute curved volumes,
// (dim + 1)-vertex mean of the densities) equals c; prints the complexity before and after.
// Coordinates (3 doubles), element node lists and metrics are strided first-last pairs
// (tarvol/qwk_egads.hpp); p and k are not used. A complexity sum of 0 ends the run.
void qwk_NormalizePkMet(int dim, int g, const double* refNod, int nbrVer, const double* crdFirst,
                        const double* crdLast, double c, double p, int nbrElt, const int* eleFirst,
                        const int* eleLast, int k, double* metFirst, double* metLast);

// The optimal metric of a degree-k field on a mesh of degree-g elements, normalised to complexity c.
// crd: vertex v at 3v; eleNod: element e at e G; solVal: element e at (e - 1) N; met: vertex v at
// v (3 dim - 3); eleFlg: element e at e (shock mode 1 only). With a debugName (the tool passes
// "debug.txt" at verbosity 3 and above) the per-vertex polynomials are written to that file, never
// through a link (tarvol/qwk_files.hpp); null writes nothing. Returns 1.
int qwk_ComputePkMet(int dim, int g, int k, int nbrVer, const double* crd, int nbrElt, double p, double c,
                     double hmax, double ratio, const int* eleNod, const double* refG, const double* solVal,
                     const double* refK, double* met, int shkMod, const int* eleFlg, const char* debugName);

// The metric of vertex iv (from 0) of a triangle mesh laid in the parameter plane of `surface`
// (vertex records (u, v, .), triangle records of 3 vertex numbers, strided pairs), controlling the
// geometric error of degree-k triangles, in the tangent frame of the vertex, scaled by the local Lp
// factor. An empty ball gives the isotropic metric of hmax, scaled likewise.
void qwk_GetLocalPkAdapMetSurf(const QwkSurface* surface, int iv, int nbrVer, const double* verFirst,
                               const double* verLast, int nbrTri, const int* triFirst, const int* triLast,
                               int ballSize, const int* ball, double p, double hmax, double ratio, int k,
                               double* metric);
