/*
 * Measures what share of its displacement each layer point can make before some tetrahedron around
 * it flattens, and moves nothing. For each point with a target, the tetrahedra around it are
 * gathered from the seed in base, getmaxmov_ gives one limit per tetrahedron, and the smallest
 * stays in frac. Sorting frac ranks the points for the printed list, after which the run ends, so
 * control does not return to the caller.
 */
#include "kernel/layers/am_extrbl.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_qsort.hpp"

namespace {
constexpr int kBallCap = 3000;
}  // namespace

void getmaxmov_(Cols<const double> coord, const int* tet, double v, const double* x, int k, double& frac, int& flag) {
  int face[3];
  for (int j = 0; j < 3; ++j) face[j] = tet[kTetFace[k - 1][j] - 1];
  double m[3];
  gnorfa_un_(0, coord, face, m);
  const double* p = coord.col(tet[k - 1]);
  const double d[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
  const double s = dot3(d, m);
  if (s >= -1e-6) {
    frac = -1.0;
    flag = 1;
  } else {
    // The volume changes linearly as one vertex moves, so v + t s reaches zero at t = -v / s: v =
    // 6 and s = -12 give 0.5, flat halfway to the target.
    frac = -v / s;
    flag = 0;
  }
}

void am_extrbl_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel,
                Vec1<int> base, StampCounter& counter, Vec1<int> stamp, Vec1<const double> vol, int n,
                Cols<int> blpts, Cols<const double> target, Vec1<double> frac, Vec1<double> disp, Vec1<int> order) {
  setbase_(npoin, nelem, intmat, base);
  // A point that nothing limits below 1.1 keeps this start value, lands in class 11 and sorts
  // behind the constrained ones.
  for (int i = 1; i <= n; ++i) frac[i] = 1.1, disp[i] = 0.0;
  int classes[11] = {};
  double dmax = 0.0, fmin = 1.2;
  std::vector<int> ball(kBallCap), pos(kBallCap);
  for (int i = 1; i <= n; ++i) {
    const int p = blpts(1, i);
    if (blpts(4, i) <= 0) {  // no target was read: the point stays where it is
      ++classes[10];
      continue;
    }
    const double* x = target.col(blpts(4, i));
    const double* xp = coord.col(p);
    const double dv[3] = {x[0] - xp[0], x[1] - xp[1], x[2] - xp[2]};
    const double d = std::sqrt(dot3(dv, dv));
    if (d < 1e-6) {
      blpts(2, i) = 1;
      ++classes[10];
      continue;
    }
    disp[i] = d;
    dmax = std::max(dmax, d);
    int nball = 0, ierr = 0;
    ball3_(intmat, esuel, stamp, counter, p, base[p], kBallCap, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
           ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: AM_EXTRBL: WRONG CALL TO BALL3 POINT ", p);
      vardoa_internalexit_();
    }
    for (int b = 0; b < nball; ++b) {
      const int t = ball[std::size_t(b)];
      double f = 0.0;
      int flag = 0;
      getmaxmov_(coord, intmat.col(t), vol[t], x, pos[std::size_t(b)], f, flag);
      // A tetrahedron whose volume value is already zero or negative gives f <= 0 here and sets no
      // limit.
      if (flag == 0 && f > 0.0) frac[i] = std::min(frac[i], f);
    }
    fmin = std::min(fmin, frac[i]);
    // classes by the allowed fraction: (0.1 (k - 1), 0.1 k], class 11 above 1
    const double f = frac[i];
    // With f = 0.25 the ceiling of 2.5 gives class 3; the 1e-12 keeps a product that rounding
    // lifted just above a whole number in the lower class.
    const int k = f <= 0.1 ? 1 : f > 1.0 ? 11 : std::min(10, int(std::ceil(f * 10.0 - 1e-12)));
    ++classes[k - 1];
  }
  for (int k = 1; k <= 11; ++k)
    kprint(k, "   ", classes[k - 1], " perc ", n > 0 ? classes[k - 1] * 100.0 / n : 0.0);
  kprint(" Minimal Max-displacement ", fmin);
  kprint(" Maximal un-normalized displacement ", dmax);
  int err = 0;
  if (n > 0) c_sort_inc_(n, order.data(), frac.data(), err);
  if (err != 0) {
    kline("  ## ERROR: CALL TO C_SIRT FAILED ");
    vardoa_internalexit_();
  }
  for (int r = 1; r <= std::min(n, 10); ++r) {
    const int i = order[r];
    kprint(" bl-point ", i, "point", blpts(1, i), " size ", frac[i], " disp ", disp[i]);
  }
  vardoa_exit(0);
}
