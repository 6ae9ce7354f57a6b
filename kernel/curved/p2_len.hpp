// Metric length of a curved (quadratic) edge of a planar mesh, by the trapezoidal rule on n equal
// sub-intervals of a log-Euclidean interpolation of the metric; the integrand with its gradient and
// Hessian in the mid-edge node; the node-mover cost (the curved length as a function of the node,
// the log-metric at the node interpolated from the background triangle that holds it, with
// relocalisation and a penalty outside the background); its cavity-wide form; and the optimisation
// of one mid-edge node.
//
// Points are 2-D (x, y); 2-D metrics and log-metrics are (m11, m12, m22). The curve is
// g(t) = (1-t)^2 a + 2t(1-t) c + t^2 b with control point c = (4m - a - b)/2 for the mid-edge node m,
// the metric M(t) = exp((1-t)^2 La + 2t(1-t) Lc + t^2 Lb) with Lc = (4Lm - La - Lb)/2, and the length
// the integral of (g'^T M g')^(1/2). Every length entry returns 0 for n < 1. Metrics handed to the
// metric entries must be positive definite (logmet2d_ ends the run with code 11 otherwise).
//
// The background of the node mover is a surface triangulation in the plane z = 0 (coord 3 doubles a
// point, see LocSurface), with one 6-value log-metric per point (`logmet`, in-plane part read).
#pragma once

#include "kernel/locate/am_locsrfwalk.hpp"
#include "support/cols.hpp"

double quadra_lenp2_0_(const double* a, const double* c, const double* b, const double* La, const double* Lc,
                       const double* Lb, int n);
double quadra_lenp2_log_(const double* a, const double* c, const double* b, const double* Ma, const double* Mc,
                         const double* Mb, int n);
double quadra_lenp2_lag_(const double* a, const double* m, const double* b, const double* La, const double* Lm,
                         const double* Lb, int n);
double quadra_lenp2_loglag_(const double* a, const double* m, const double* b, const double* Ma,
                            const double* Mm, const double* Mb, int n);
// Points i1, im, i2 of `coord`; `met` 6 values a point, its in-plane part (m11, m12, m22) read.
// lagflag > 0: im is the mid-edge node, else the control point; logflag > 0: `met` holds log-metrics.
double quadra_lenp2_(Cols<const double> coord, Cols<const double> met, int i1, int im, int i2, int lagflag,
                     int logflag, int n);

// The curved metric length of the quadratic edge (a, node, b) as the curved remeshing judges its
// edges (the long and short lists, the split's refusal of short new edges): node a mid-edge node,
// log-Euclidean metric, two sub-intervals.
inline double p2_edge_length_(Cols<const double> coord, Cols<const double> met, int a, int node, int b) {
  return quadra_lenp2_(coord, met, a, node, b, 1, 0, 2);
}

// The integrand (g'^T M g')^(1/2) at t with its gradient and (ihess > 0) Hessian (xx, xy, yy) in the
// mid-edge node m; the log-metric at m, Lm, is the linear blend of the host vertices' L1, L2, L3 whose
// barycentric gradients are d1, d2, d3. Where g'(t) vanishes the value and its derivatives are 0.
void quadra_lenp2fdiffhess0_(const double* a, const double* m, const double* b, const double* La,
                             const double* Lm, const double* Lb, const double* L1, const double* L2,
                             const double* L3, const double* d1, const double* d2, const double* d3, double t,
                             int ihess, double& f, double* grad, double* hess);
// Its trapezoidal integral over n sub-intervals.
void quadra_lenp2fdiffhess_(const double* a, const double* m, const double* b, const double* La,
                            const double* Lm, const double* Lb, const double* L1, const double* L2,
                            const double* L3, const double* d1, const double* d2, const double* d3, int n,
                            int ihess, double& f, double* grad, double* hess);
// As quadra_lenp2fdiffhess0_, with the derivatives of g'^T M g' in dq and the lines " dbg dp, ddp "
// and " dbg dexp ".
void quadra_lenp2fdiffhess0_dbg_(const double* a, const double* m, const double* b, const double* La,
                                 const double* Lm, const double* Lb, const double* L1, const double* L2,
                                 const double* L3, const double* d1, const double* d2, const double* d3, double t,
                                 int ihess, double& f, double* grad, double* hess, double* dq);

// The host-triangle cache of a moving mid-edge node: the background triangle, its vertices (any
// value below 1 forces a localisation), their 2-D log-metrics and the node's barycentric data
// (A2 the doubled signed area, w the numerators).
struct P2NodeHost {
  int host = 0;
  int P[3] = {0, 0, 0};
  double L[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  double A2 = 0.0;
  double w[3] = {0, 0, 0};
};

// The node-mover cost: the curved length of (a, x, b) with gradient (igrad > 0) and Hessian
// (ihess > 0) in x; Lm receives the log-metric at x. A node that leaves its host is relocalised
// (am_surloc1_ within the host's surface reference); outside the background (distance over 1e-12)
// the cost is (dist^2 + 1) pen with gradient 2 pen (x - projection), Hessian (2, 0, 2) and ierr 3
// (ierr 1 and no value when pen < 0), the cache then keeping its host number but taking the vertices
// and log-metrics of the triangle nearest to x (so that a node coming back is blended from its own
// vertices); a positive
// localisation error is passed on. With iverb > 0 an outside node prints "======================outside".
void fgh_p2len2d_(const LocSurface& back, StampCounter& counter, Vec1<int> stamp, Cols<const double> logmet,
                  const double* a, const double* x, const double* b, const double* La, double* Lm,
                  const double* Lb, P2NodeHost& cache, double pen, int n, int igrad, int ihess, int iverb,
                  double& f, double* grad, double* hess, double& dist, int& ierr);

// The cavity cost F = sum over the curved edges of the cavity whose mid-edge node is free of
// (1 + L_e)^p, with its gradient G (ldx doubles a variable) and Hessian blocks H (ldx(ldx+1)/2 a
// variable, packed) in the free nodes X. Cavity: nfac triangles `tri` with mid-edge nodes `ho`
// (`bfaho` order) and neighbours `neigh` (entry k across edge k), points `coordc` and metrics
// `metc` (6 values); the variable of point q is ivar[q] - ioff (free when positive). Each variable v
// keeps its host cache hosts[v]. `mark` takes a fresh stamp of `counter` per live triangle (an edge
// is counted once); `ncall` counts the calls. A neighbour number above nfac prints
// " WRONG IFVOI LOC IN cstr_p2valcavc2d" and ends the run (code 13); a localisation failure or a node
// outside the background returns at once with ierr set (3 outside), F and G holding the edges so far.
void fgh_p2lencav2d_(int ldx, Cols<const double> coordc, Cols<const double> metc, int ioff, Vec1<const int> ivar,
                     const LocSurface& back, StampCounter& bcounter, Vec1<int> bstamp, Cols<const double> logmet,
                     int nfac, Cols<const int> tri, Cols<const int> ho, Cols<const int> neigh, Cols<const double> X,
                     StampCounter& counter, Vec1<int> mark, int igrad, int ihess, double& F, Cols<double> G,
                     Cols<double> H, double p, P2NodeHost* hosts, int n, int iverb, int& ncall, int& ierr);

// Moves the mid-edge node x of the curved edge (a, x, b) to the position of least metric length by
// the full-step Newton minimiser on the cost of fgh_p2len2d_ (penalty 1), at most itermax
// iterations; Ma, Mm, Mb are the 6-value metrics at a, at the start node and at b. The descent ends
// when the step falls to 1e-12, when a step no longer lowers the length, or when a step leaves the
// background after a node inside it was evaluated (the length is flat along the chord of a straight
// edge, where full steps can run far); x and f are then the best node evaluated and its length. On
// an error (of the minimiser, of the localisation, or 3 when the start node lies outside the
// background) x keeps the last position written.
void p2_optimlenedge2d_topo_(const LocSurface& back, StampCounter& counter, Vec1<int> stamp,
                             Cols<const double> logmet, int& host, const double* a, double* x, const double* b,
                             const double* Ma, const double* Mm, const double* Mb, int itermax, int n, double& f,
                             int iverb, int& ierr);
