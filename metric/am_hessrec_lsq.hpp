// Gradient and Hessian recovery of a vertex field by two successive weighted least-squares fits of a
// linear function over the edge ring of every vertex (the vertices joined to it by a mesh edge), and
// its curvature-mapped form, which measures the neighbours on a chart that follows the level surface
// of the field through the vertex.
//
// Both drivers take the argument list of the recovery dispatch (am_hessrec.hpp) and read from it: the
// gradient mode (1 recover the gradients first; 0 keep those in `grad` and say so; any other value
// keeps them silently), the numbers of vertices and edges, the edge list (2 vertex numbers per
// edge), `coord` and the field; they write the Hessians (6 per vertex, order of `met`), the gradients
// in mode 1, and clear `weight`.
#pragma once
#include "support/cols.hpp"

// Weight codes of the fitting kernels: unit weights, inverse distance, inverse squared distance.
inline constexpr int kLsqUnit = 0, kLsqInvDist = 1, kLsqInvDist2 = 2;
// The largest number of components one kernel call fits.
inline constexpr int kLsqMaxComp = 6;

// Fits, at vertex ipoin, the gradient of each of the ncomp components of `field` (entries 1..ncomp
// of each column) over its nvois neighbours `neigh` (vertex numbers): the fit passes through the
// vertex's own value and weighs neighbour j by w^2, w = 1, 1/|d| or 1/|d|^2 by the code (d = x_j -
// x_i). result: 3 derivatives per component, component after component. No neighbour gives zeros;
// a neighbour at the vertex's own position is reported and left out; a ring that does not span three
// dimensions gives the minimum-norm fit (exact along the directions it spans, zero across them). A
// code other than 0, 1, 2 or more than kLsqMaxComp components ends the run (code 13).
void zub_compgralst_(int iwei, int ncomp, Cols<const double> coord, Cols<const double> field, int ipoin,
                     int nvois, const int* neigh, double* result);

// The same fit with each neighbour moved onto the chart of ipoin built from the earlier gradient g0
// and Hessian h0 at ipoin (when |g0|^2 > 1e-4; otherwise the plain fit): its tangential coordinates
// are kept and its coordinate along g0 is corrected by the second-order level surface. With three
// components (a gradient field) the neighbour's vector is turned by the rotation that carries its
// plain direction onto its mapped one. Weights come from the plain distances; a neighbour at the
// vertex's own position is left out silently.
void zub_compgralstmap_(int iwei, int ncomp, Cols<const double> coord, Cols<const double> field, int ipoin,
                        int nvois, const int* neigh, double* result, Cols<const double> grad0,
                        Cols<const double> hess0);

// The element-patch member of the family: at vertex ipoin, fits the gradient of each of the ncomp
// components of `field` from the nlist tetrahedra `list` of `intmat` around it. Each tetrahedron is
// sampled at its centroid c: the step is w (c - x_i) (w = 1, 1/|c - x_i| or 1/|c - x_i|^2 by the
// code) and the sample value the increment of the element's linear interpolant from x_i to c, so that
// a field linear in space is fitted exactly. A flat tetrahedron, or one whose centroid is x_i, adds
// nothing; no tetrahedron gives zeros. Bad codes end the run as in zub_compgralst_.
void zub_compgralstzz_(int iwei, int ncomp, Cols<const double> coord, Cols<const double> field,
                       Cols<const int> intmat, int ipoin, int nlist, const int* list, double* result);

// The finite-difference member of the family, over the same ring as zub_compgralst_: the steps are
// s = 1e-6 w (x_j - x_i) and the sample values the increments of the fixed function sqrt(y^2 + z^2)
// - 1 (signed distance to the unit cylinder around the x axis) from x_i to x_i + s, the same for each
// of the ncomp components; `field` is not read. The result is that function's gradient at x_i to
// the accuracy of the steps (away from the axis, where it has none). Bad codes end the run as in
// zub_compgralst_.
void zub_compgralstdist_(int iwei, int ncomp, Cols<const double> coord, int ipoin, int nvois, const int* neigh,
                         double* result);

// Least-squares recovery: the gradient fitted from the field, then the Hessian as the symmetric part
// of the gradient fitted from the gradients (weight code 1).
void hessrcvylsq_(int mode, int np, int nedge, Cols<const int> ledge, Cols<const double> coord,
                  Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight);

// Curvature-mapped least-squares recovery: the same two fits through zub_compgralstmap_, on the
// chart of the earlier gradient `grad0` and Hessian `hess0` (read only; distinct from grad, hess).
void hessrcvymaplsq_(int mode, int np, int nedge, Cols<const int> ledge, Cols<const double> coord,
                     Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight,
                     Cols<const double> grad0, Cols<const double> hess0);
