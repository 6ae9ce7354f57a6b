/*
 * Measures edges by cutting them into short segments and adding up the metric lengths of these.
 * The sampler carries the previous point, its metric and its host tetrahedron along the edge, so
 * the walk to the next sample starts close by. The table routine runs it on one edge after another
 * and collects the results for printing.
 */
#include "kernel/locate/am_lensamp.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"

double getlenedgsamp_(Cols<const double> met, Cols<const double> coord, const VolBack& back,
                      Vec1<const int> start, int a, int b, int n, int mode, int& ierr) {
  if (n <= 0) return 0.0;
  const double* pa = coord.col(a);
  const double* pb = coord.col(b);
  double prev[3] = {pa[0], pa[1], pa[2]};
  double mprev[6];
  for (int j = 0; j < 6; ++j) mprev[j] = met(j + 1, a);
  int host = start[a];
  double len = 0.0;
  for (int k = 1; k <= n; ++k) {
    // The samples divide the edge evenly without touching its ends: n = 3 gives t = 0.25, 0.5 and
    // 0.75.
    const double t = double(k) / double(n + 1);
    const double p[3] = {(1.0 - t) * pa[0] + t * pb[0], (1.0 - t) * pa[1] + t * pb[1],
                         (1.0 - t) * pa[2] + t * pb[2]};
    int ielem = 0, iface = 0;
    double w[4];
    am_search2_(1, p, host, back.walk, back.tstamp, *back.counter, *back.rng, ielem, w, iface, ierr);
    if (ierr != 0) return len;
    // Absolute values over their sum make the weights non-negative with sum 1, also for a point
    // slightly outside its tetrahedron: (0.6, 0.3, 0.2, -0.1) has s = 1.2 and becomes about (0.5,
    // 0.25, 0.167, 0.083).
    const double s = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
    for (double& x : w) x = std::fabs(x) / s;
    double m[6];
    interpmetlog_(4, back.walk.intmat.col(ielem), back.logmet, w, m);
    len += getlenedg3_(prev, mprev, p, m, mode);
    host = ielem;
    for (int j = 0; j < 3; ++j) prev[j] = p[j];
    for (int j = 0; j < 6; ++j) mprev[j] = m[j];
  }
  return len + getlenedg3_(prev, mprev, pb, met.col(b), mode);
}

void histlenedg_samp_(int, int nedg, Cols<const double> coord, Cols<const double> met,
                      Cols<const int> edges, const VolBack& back, Vec1<const int> start, int n, int mode) {
  if (nedg <= 0 || n <= 0) return;
  EdgeLenTable t;
  for (int i = 1; i <= nedg; ++i) {
    const int a = edges(1, i), b = edges(2, i);
    const double* pa = coord.col(a);
    const double* pb = coord.col(b);
    const double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    t.euclid(a, b, u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    int ierr = 0;
    const double len = getlenedgsamp_(met, coord, back, start, a, b, n, mode, ierr);
    if (ierr == 0) t.length(a, b, len, pa, pb, met.col(a), met.col(b));
  }
  t.print(nedg);
}
