/*
 * Performs one relaxation sweep that pulls each free point towards unit metric distance from its
 * neighbours, and measures the mean displacement between two point sets. Positions and metrics are
 * read from one set and written to another, so the result does not depend on the order of the
 * points.
 */
#include "kernel/optim/am_optpoin.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

void optpoin_(int np, Vec1<const int> lfix, Vec1<const int> lfix2, int ifix, Cols<const double> coor0,
              Cols<double> coor1, Cols<const double> met0, Cols<double> met1, Vec1<const int> start,
              Vec1<const int> adj, int irelo, const VolBack& bk, Vec1<int> host) {
  constexpr double kTiny = double(1e-10f);  // single-precision bound of the original sweep
  int nerr = 0;
  for (int i = 1; i <= np; ++i) {
    const double* xi = coor0.col(i);
    const double* mi = met0.col(i);
    double* yi = coor1.col(i);
    for (int k = 0; k < 3; ++k) yi[k] = xi[k];
    for (int k = 0; k < 6; ++k) met1(k + 1, i) = mi[k];
    // lfix2 is consulted only when ifix is positive. A fixed point leaves with its position and
    // metric already copied.
    if (lfix[i] != 0 || (ifix > 0 && lfix2[i] != 0)) continue;
    // The neighbours of i lie in adj from start[i] to start[i + 1] - 1, so start needs np + 1
    // entries.
    const int first = start[i], last = start[i + 1] - 1;
    if (last < first) continue;
    double sum[3] = {0.0, 0.0, 0.0};
    int nc = 0;
    for (int s = first; s <= last; ++s) {
      const int j = adj[s];
      const double* xj = coor0.col(j);
      double d[3] = {xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]};
      const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (j == i || dl <= 1e-16) {
        kprint(" gros pb here ", i, j);
        kprint(" dx = ", dl);
        kprint(" coor0 ", xi[0], xi[1], xi[2]);
        kprint(" coor0 ", xj[0], xj[1], xj[2]);
        bystep_();
        continue;
      }
      const double u = std::sqrt(std::fabs(tumu3_(d, mi)));
      if (u < kTiny) continue;
      // Places the target one metric unit from j on the line through i: u = 2 gives r = 0.5,
      // halfway to j, and u = 0.5 gives r = -1, away from it.
      const double r = 1.0 - 1.0 / u;
      for (int k = 0; k < 3; ++k) sum[k] += xi[k] + r * d[k];
      ++nc;
    }
    if (nc == 0) continue;
    for (int k = 0; k < 3; ++k) yi[k] = 0.9 * xi[k] + 0.1 * (sum[k] / nc);
    if (irelo == 0) continue;
    int tet = 0, iface = 0, ierr = 0;
    double w[4];
    am_search0_(1, yi, host[i], bk.walk, bk.tstamp, *bk.counter, *bk.rng, tet, w, iface, ierr);
    // A failed search is only counted: the point keeps its new position with the old metric and
    // host.
    if (ierr != 0 || tet < 1) {
      ++nerr;
      continue;
    }
    const double ws = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
    double wn[4];
    // Absolute values keep the weights non-negative with sum 1: (0.5, 0.5, 0.25, -0.25) is divided
    // by 1.5.
    for (int k = 0; k < 4; ++k) wn[k] = std::fabs(w[k]) / ws;
    const int verts[4] = {bk.walk.intmat(1, tet), bk.walk.intmat(2, tet), bk.walk.intmat(3, tet),
                          bk.walk.intmat(4, tet)};
    interpmetlog_(4, verts, bk.logmet, wn, met1.col(i));
    host[i] = tet;
  }
  kprint(" nerror  ", 0, nerr);
}

// n must be at least 1, as the sum is divided by it.
double respoi_(int n, Cols<const double> c1, Cols<const double> c2) {
  double s = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double dx = c1(1, i) - c2(1, i), dy = c1(2, i) - c2(2, i), dz = c1(3, i) - c2(3, i);
    s += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return s / n;
}
