#include "kernel/legacy/am_locsurf_korvane.hpp"

#include <cmath>
#include <utility>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srffront.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kCos30 = 0.866025403784439;
constexpr double kAligned = double(0.99f);
constexpr double kWithin5 = double(1.05f);

}  // namespace

void adhedir_korvane_(int mheap, int& nheap, int ip, const double* rec, int* pts, double* heap, int& flag) {
  adhedirw_(kDirRec8, mheap, nheap, ip, rec, pts, heap, flag);
}

void adddirlist_korvane_(int isecond, int ip, const double* nor, const double* met, const double* met2, int mheap,
                         int& nheap, double* heap, int* pts, double* ratios, int& ierr, double f, const double* g,
                         int option) {
  ierr = 0;
  const double g2 = dot3(g, g);
  double d1[3], d2[3], h1 = 0.0, h2 = 0.0;
  if (!srftangent_dirs_(nor, met, met2, true, ratios, d1, d2, h1, h2)) {
    ierr = 1;
    return;
  }
  auto aligned = [&](const double* d) {
    const double c = dot3(g, d);
    return c * c / (dot3(d, d) * g2) > kAligned;
  };
  auto put = [&](double key, const double* d, double h) {
    const double rec[kDirRec8] = {key, d[0], d[1], d[2], nor[0], nor[1], nor[2], h};
    int full = 0;
    adhedir_korvane_(mheap, nheap, ip, rec, pts, heap, full);
    if (full == 0) return true;
    kline("  ## no enough memory ... in heap list ");
    ierr = 1;
    return false;
  };
  // the two diagonals between a (size ha) and b (size hb)
  auto diagonals = [&](const double* a, double ha, const double* b, double hb, double* dp, double* dm) {
    const double x = 0.5 * ha, y = kCos30 * hb;
    const double th = std::atan2(x, y);
    for (int q = 0; q < 3; ++q) {
      dp[q] = std::sin(th) * a[q] + std::cos(th) * b[q];
      dm[q] = std::sin(th) * a[q] - std::cos(th) * b[q];
    }
    return std::make_pair(th, std::sqrt(x * x + y * y));
  };
  if (option >= 2) {
    kprint("  add directions w/ option", option);
    if (!aligned(d1)) {
      std::swap(h1, h2);
      for (int q = 0; q < 3; ++q) std::swap(d1[q], d2[q]);
    }
    double ng[3];
    crosprod3_(nor, g, ng);
    kprint("  pridir =", g[0], g[1], g[2]);
    kprint("  eigvec3d.1 =", g[0], g[1], g[2]);
    kprint("  eigvec3d.2 =", ng[0], ng[1], ng[2]);
    const double k1 = (f + h1) * (option == 3 ? 2.0 : 1.0);
    kprint("  add direction (h)", g[0], g[1], g[2]);
    kprint("  w/ size", h1, "and priosize", k1);
    if (!put(k1, g, h1)) return;
    const double dbl = option == 2 ? 2.0 : 1.0;
    if (isecond != 0) {
      const double k2 = (f + h2) * dbl;
      kprint("  add direction (hort)", ng[0], ng[1], ng[2]);
      kprint("  w/ size", h2, "and priosize", k2);
      put(k2, ng, h2);
      return;
    }
    double dp[3], dm[3];
    const auto [th, sz] = diagonals(g, h1, ng, h2, dp, dm);
    kprint("  angle = ", th);
    kprint("  h = ", h1);
    kprint("  hort = ", h2);
    const double k3 = (f + sz) * dbl;
    for (const double* d : {static_cast<const double*>(dp), static_cast<const double*>(dm)}) {
      kprint("  add direction (hdiag)", d[0], d[1], d[2]);
      kprint("  w/ size", sz, "and priosize", k3);
      if (!put(k3, d, sz)) return;
    }
    return;
  }
  if (h1 > kWithin5 * h2) {
    std::swap(h1, h2);
    for (int q = 0; q < 3; ++q) std::swap(d1[q], d2[q]);
  }
  auto key = [&](double h, const double* d) { return h + (option == 1 && !aligned(d) ? kUnaligned : 0.0); };
  kprint("  add direction", d1[0], d1[1], d1[2]);
  if (!put(key(h1, d1), d1, h1)) return;
  if (isecond != 0) {
    kprint("  add direction", d2[0], d2[1], d2[2]);
    put(key(h2, d2), d2, h2);
    return;
  }
  double dp[3], dm[3];
  const double sz = diagonals(d1, h1, d2, h2, dp, dm).second;
  kprint("  add direction", dp[0], dp[1], dp[2]);
  if (!put(key(sz, dp), dp, sz)) return;
  kprint("  add direction", dm[0], dm[1], dm[2]);
  put(key(sz, dm), dm, sz);
}

double korvane_offset_(const double* x) {
  const double d = double(0.70710677f) * std::fabs(x[0] - x[1]);
  return d <= 0.01 ? 0.0 : 0.05 / d;
}
