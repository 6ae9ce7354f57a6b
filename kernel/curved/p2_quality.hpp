// Area and anisotropic quality of curved (quadratic) triangles of a planar mesh, and the copies
// between the 6-value metric layout of `met` and the 3-value in-plane layout (m11, m12, m22) of the
// 2-D curved code.
//
// Tables are column views: `tri` holds the three vertices of each triangle (a first vertex that is
// not positive marks a deleted triangle), `ho` the high-order nodes of the edges (V1, V2), (V2, V3),
// (V3, V1) (`bfaho` order), `coord` the points (x, y read; z takes part in the Frobenius
// coefficients only), `met` 6 doubles a point of which m11, m12, m22 are read. The metric inside a
// triangle is the exponential of the Bernstein blend of the six node log-metrics (the node's own
// logarithm serves as the edge coefficient). Node metrics that are not positive definite end the
// run with code 11 (logmet2d_). A lattice of order n >= 1 holds the points (i/n, j/n, 1 - i/n - j/n),
// i = 0..n, j = 0..n-i; the order 0 is the centroid alone.
#pragma once

#include "support/cols.hpp"

void cpymet3d2d_(const double* in6, double* out3);
void cpymet2d3d_(const double* in3, double* out6);

// Signed area of the Bezier triangle (vertices and control points, x and y): the sum of its six
// Jacobian coefficients over 12.
double p2_triarea0_(const double* V1, const double* V2, const double* V3, const double* C12, const double* C23,
                    const double* C31);
// Signed area of curved triangle k (mid-edge nodes in `ho`); 0 for a deleted triangle.
double p2_triarea_(Cols<const double> coord, Cols<const int> tri, Cols<const int> ho, int k);
// Metric area with the mean of the six node log-metrics: sqrt(det M) times the signed area.
double p2_triarea_mp0_(Cols<const int> tri, Cols<const int> ho, Cols<const double> coord, Cols<const double> met,
                       int k);
// Metric area by the lattice of order n (0 for n < 0).
double p2_triarea_mp2_(Cols<const int> tri, Cols<const int> ho, Cols<const double> coord, Cols<const double> met,
                       int k, int n);
// Anisotropic quality of triangle k of nfac: 1 for a straight triangle equilateral in a constant
// metric, larger is worse; 2.8867513459481287e29 for k out of 1..nfac, a deleted triangle or a
// Jacobian coefficient below 2^-52. lagflag > 0: `ho` holds mid-edge nodes (else control points);
// logflag >= 1: `met` holds log-metrics. p < 1: the largest lattice value; p >= 1 an aggregate of
// power p (meanflag >= 1: the mean of q^p; else the ratio of the power sums of F and J). Runs pass
// (1, 0, 0, 0, 2). An interpolated metric with |det| < 2^-52 ends the run (code 13) after
// " ## p2_triarea_mp0 caught =0 det of exp mat ... (3)".
double p2_triqualaniso_(int nfac, Cols<const int> tri, Cols<const int> ho, Cols<const double> coord,
                        Cols<const double> met, int k, int lagflag, int logflag, int p, int meanflag, int n);
