/*
 * Evaluates analytic test functions with their exact gradients and Hessians, and measures how far
 * recovered Hessians lie from the exact ones. The function number goes through one rate lookup,
 * whose positive result selects the exponential family; the remaining numbers are handled case by
 * case. For the statistics, both Hessians at a vertex become metrics with floored eigenvalues and
 * are compared along the eigenvectors of the exact one. The results are printed and then appended
 * as one record to a file.
 */
#include "metric/am_fun.hpp"

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// The rate of functions 10 to 13, 0 for the others.
double rate(int n) {
  // The 0 also tells callers that n is outside the exponential family, so a rate added here must
  // be positive and needs its own case in am_printfun_, whose default prints 10000.
  switch (n) {
    case 10: return 10.0;
    case 11: return 100.0;
    case 12: return 1000.0;
    case 13: return 10000.0;
    default: return 0.0;
  }
}

// A metric from a tensor: the same eigenvectors, every eigenvalue raised to at least `floor` in
// magnitude.
void floored_metric(const double* h, double floor, double* m) {
  double ev[3], r[9];
  eigen3_(h, ev, r);
  // The floor bounds the size 1 / sqrt(eigenvalue) from above and keeps the metric positive
  // definite for a positive floor. With a floor of 0.16, eigenvalues -9 and 0.01 become 9 and
  // 0.16, sizes 1/3 and 2.5. fmax also replaces a NaN by the floor.
  for (double& x : ev) x = std::fmax(std::fabs(x), floor);
  getmet3_(ev, r, m);
}

// A real in exponent form with 8 decimals in a field of 20: 0.dddddddd E+xx.
void put_e20_8(std::FILE* f, double v) {
  char body[32];
  if (!std::isfinite(v)) {
    std::snprintf(body, sizeof body, "%s", std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
  } else if (v == 0.0) {
    // Zero is set apart because the exponent shift below would print it with E+01.
    std::snprintf(body, sizeof body, "0.00000000E+00");
  } else {
    char t[32];
    std::snprintf(t, sizeof t, "%.7e", std::fabs(v));  // d.ddddddde+xx
    const int ex = std::atoi(std::strchr(t, 'e') + 1) + 1;
    char mant[12] = "0.";
    mant[2] = t[0];
    // Copies the seven digits after the point behind t[0], so 1.5360000e+03 becomes 0.15360000
    // with exponent 4.
    std::memcpy(mant + 3, t + 2, 7);
    mant[10] = '\0';
    if (std::abs(ex) <= 99)
      std::snprintf(body, sizeof body, "%s%sE%c%02d", v < 0 ? "-" : "", mant, ex < 0 ? '-' : '+', std::abs(ex));
    else
      std::snprintf(body, sizeof body, "%s%s%c%03d", v < 0 ? "-" : "", mant, ex < 0 ? '-' : '+', std::abs(ex));
  }
  std::fprintf(f, "%20s", body);
}

// The histogram bin of a size ratio, 0..8. The bounds below 1 are single-precision values.
int bin_of(double r) {
  // A ratio equal to a bound stays in the lower bin, so exactly 1 falls in bin 4. The widened 0.1f
  // lies slightly above 0.1, which puts a ratio of 0.1 in bin 3. A NaN fails the first comparison
  // and lands in bin 0.
  static const double bounds[8] = {double(1e-4f), double(1e-3f), double(1e-2f), double(0.1f), 1.0, 10.0, 100.0, 1000.0};
  int b = 0;
  while (b < 8 && r > bounds[b]) ++b;
  return b;
}

constexpr const char* kBinLabel[9] = {
    "               hnum/hexact  < 0.0001 ", "      0.0001  < hnum/hexact < 0.001  ",
    "      0.001   < hnum/hexact < 0.01   ", "      0.01    < hnum/hexact < 0.1    ",
    "      0.1     < hnum/hexact < 1      ", "      1       < hnum/hexact < 10     ",
    "      10      < hnum/hexact < 100    ", "      100     < hnum/hexact < 1000   ",
    "      1000    < hnum/hexact          "};

bool finite6(const double* h) {
  for (int c = 0; c < 6; ++c)
    if (!std::isfinite(h[c])) return false;
  return true;
}

}  // namespace

void am_printfun_(int n) {
  const double l = rate(n);
  if (l > 0.0) {
    kprint(" ro = 1.0; ");
    switch (n) {
      case 10: kprint(" lambda = 10; "); break;
      case 11: kprint(" lambda = 100; "); break;
      case 12: kprint(" lambda = 1000; "); break;
      default: kprint(" lambda = 10000; "); break;
    }
    kprint(" r = sqrt(y*y+z*z);");
    kprint(" f(x,y,z) = 1.0 - exp(-lambda*fabs(r-ro))");
  } else if (n == 14) {
    kprint(" f(x,y,z) = x^2 - y^2 + 2 z^2 ");
  } else {
    kprint("  unknown function ");
  }
  kprint("    ");
}

void am_evalfun_(int n, const double* p, double& value) {
  const double x = p[0], y = p[1], z = p[2];
  const double l = rate(n);
  if (l > 0.0) {
    const double r = std::sqrt(y * y + z * z);
    value = 1.0 - std::exp(-l * std::fabs(r - 1.0));
  } else if (n == 14) {
    value = x * x - y * y + 2.0 * z * z;
  } else if (n == 15) {
    value = x <= 0.0 ? 1.0 : 0.0;
  } else {
    value = 0.0;
  }
}

void gradfun1013_(double lambda, double y, double z, double& dfdy, double& dfdz) {
  const double r = std::sqrt(y * y + z * z);
  // No absolute value here, so e grows inside the unit cylinder: lambda = 10000 at r = 0.9 asks
  // for exp(1000), which overflows to infinity. At r = 0 the quotients below are 0/0.
  const double e = std::exp(-lambda * (r - 1.0));
  dfdy = lambda * e * y / r;
  dfdz = lambda * e * z / r;
}

void hessfun1013_(double lambda, double y, double z, double& h22, double& h23, double& h33) {
  const double r2 = y * y + z * z;
  const double r = std::sqrt(r2);
  const double r3 = r2 * r, r5 = r3 * r2;
  const double le = lambda * std::exp(-lambda * (r - 1.0));
  // Second derivatives over the common denominator r^5. At y = 1, z = 0 with lambda = 10, le is 10
  // and the results are h22 = -100, h23 = 0 and h33 = 10.
  h22 = le * (y * y * z * z + z * z * z * z - lambda * y * y * r3) / r5;
  h23 = -le * y * z * (r2 + lambda * r3) / r5;
  h33 = le * (y * y * z * z + y * y * y * y - lambda * z * z * r3) / r5;
}

void am_evalgra_(int n, const double* p, double* g) {
  g[0] = g[1] = g[2] = 0.0;
  const double l = rate(n);
  if (l > 0.0) {
    gradfun1013_(l, p[1], p[2], g[1], g[2]);
  } else if (n == 14) {
    g[0] = 2.0 * p[0];
    g[1] = -2.0 * p[1];
    g[2] = 4.0 * p[2];
  }
}

void am_evalhes_(int n, const double* p, double* h) {
  for (int c = 0; c < 6; ++c) h[c] = 0.0;
  const double l = rate(n);
  if (l > 0.0) {
    // The family does not depend on x, so the three entries that involve x keep their zeros.
    hessfun1013_(l, p[1], p[2], h[3], h[4], h[5]);
  } else if (n == 14) {
    h[0] = 2.0;
    h[3] = -2.0;
    h[5] = 4.0;
  }
}

void am_errorhesdir_(int m, const double* h1, const double* h2, double hmax, const double* dirs, double* ratios) {
  const double floor = 1.0 / (hmax * hmax);
  double m1[6], m2[6];
  floored_metric(h1, floor, m1);
  floored_metric(h2, floor, m2);
  for (int k = 0; k < m; ++k) {
    const double* d = dirs + 3 * k;
    const double l = std::fabs(tumu3_(d, m1));
    // A ratio above 1 means the second metric asks for a smaller size along d: with eigenvalues 1
    // and 4 there, both above the floor, it is 2.
    ratios[k] = l > 0.0 ? std::sqrt(std::fabs(tumu3_(d, m2)) / l) : 1.0;
  }
}

void am_staterr_(int n, int np, Cols<const double> coord, Vec1<const int> lpoib, Vec1<const double> w,
                 Cols<const double> hes) {
  if (n < 1) return;
  constexpr double kFloor = 0.16;
  // Extremes of the interior (volume) and of the boundary (surface) vertices, per direction.
  double vmax[3] = {0, 0, 0}, vmin[3] = {1e30, 1e30, 1e30};
  // If no vertex of a kind is met, these starting values are what gets printed.
  double smax[3] = {0, 0, 0}, smin[3] = {1e30, 1e30, 1e30};
  double direrr[3] = {0, 0, 0}, errsum = 0.0, nrmsum = 0.0;
  int count[3][9] = {};
  for (int i = 1; i <= np; ++i) {
    double he[6];
    am_evalhes_(n, coord.col(i), he);
    // One non-finite entry, from the axis or from an overflowing exponential, would spoil every
    // sum.
    if (!finite6(he)) continue;
    const double* hn = hes.col(i);
    double ev[3], r[9];
    eigen3_(he, ev, r);
    const double a[3] = {std::fabs(ev[0]), std::fabs(ev[1]), std::fabs(ev[2])};
    // Indices are 1-based, and the strict comparisons let ties go to the lower one.
    int imax = a[1] > a[0] ? 2 : 1;
    if (a[2] > a[imax - 1]) imax = 3;
    int imin = a[1] < a[0] ? 2 : 1;
    if (a[2] < a[imin - 1]) imin = 3;
    // The three indices add up to 6, so 3 and 1 leave 2. imax equals imin just when all magnitudes
    // are equal, and then direction 1 is used three times.
    const int imid = imax == imin ? 1 : 6 - imax - imin;
    const int order[3] = {imax, imid, imin};
    double mex[6], mnum[6], ratio[3];
    floored_metric(he, kFloor, mex);
    floored_metric(hn, kFloor, mnum);
    for (int k = 0; k < 3; ++k) {
      const double* d = r + 3 * (order[k] - 1);
      const double l = std::fabs(tumu3_(d, mex));
      ratio[k] = l > 0.0 ? std::sqrt(std::fabs(tumu3_(d, mnum)) / l) : 1.0;
    }
    // Boundary vertices feed the surface extremes and nothing else: neither the norms nor the
    // histogram see them.
    if (lpoib[i] != 0) {
      for (int k = 0; k < 3; ++k) {
        smax[k] = std::fmax(smax[k], ratio[k]);
        smin[k] = std::fmin(smin[k], ratio[k]);
      }
      continue;
    }
    const double wi = w[i];
    double e2 = 0.0, n2 = 0.0;
    // Each off-diagonal entry counts once, so this is the norm of the six stored values, not of
    // the full matrix.
    for (int c = 0; c < 6; ++c) {
      e2 += (he[c] - hn[c]) * (he[c] - hn[c]);
      n2 += he[c] * he[c];
    }
    errsum += wi * std::sqrt(e2);
    nrmsum += wi * std::sqrt(n2);
    for (int k = 0; k < 3; ++k) {
      const double* d = r + 3 * (order[k] - 1);
      // Compares the raw second derivatives along d, without the eigenvalue floor used for the
      // ratios.
      direrr[k] += wi * std::fabs(tumu3_(d, he) - tumu3_(d, hn));
      vmax[k] = std::fmax(vmax[k], ratio[k]);
      vmin[k] = std::fmin(vmin[k], ratio[k]);
      ++count[k][bin_of(ratio[k])];
    }
  }
  kprint("  Error on Hessian size ");
  for (int k = 0; k < 3; ++k) {
    kprint("  Error on direction ", k + 1);
    kprint("    max_volume  hnum/hexact = ", vmax[k]);
    kprint("    min_volume  hnum/hexact = ", vmin[k]);
    kprint("    max_surface hnum/hexact = ", smax[k]);
    kprint("    min_surface hnum/hexact = ", smin[k]);
    for (int b = 0; b < 9; ++b) {
      if (count[k][b] == 0) continue;
      // Divided by all np vertices, including boundary and skipped ones, so the percentages of a
      // direction can add up to less than 100.
      const float pct = float(count[k][b]) * 100.0f / float(np);
      kprintf("%s%15d       %6.2f %%\n", kBinLabel[b], count[k][b], double(pct));
    }
  }
  const double nrm = std::sqrt(nrmsum), err = std::sqrt(errsum);
  kprint("  Error ||H_exact        ||               = ", nrm);
  kprint("  Error ||H_exact - H_num||               = ", err);
  kprint("  Error ||H_exact - H_num||/|| H_exact || = ", err / nrm);
  for (int k = 0; k < 3; ++k)
    kprint("  || h_exact(", k + 1, "), - h_num(", k + 1, ") || = ", std::sqrt(direrr[k]));
  errno = 0;
  std::FILE* f = run_files_open_own("hessian_error.dat", "AM_FUN", "a", true);
  if (f != nullptr) {
    std::fprintf(f, "%10d", np);
    for (double v : {nrm, err, std::sqrt(direrr[0]), std::sqrt(direrr[1]), std::sqrt(direrr[2])}) put_e20_8(f, v);
    std::fputc('\n', f);
    // Buffered output may fail as late as the close, so its result decides success; clearing errno
    // first keeps an older code out of the message.
    errno = 0;
    if (std::fclose(f) == 0) return;
  }
  // EIO stands in when the failure left errno at 0.
  kprintf("  ## ERROR: CANNOT WRITE FILE hessian_error.dat: %s\n", std::strerror(errno != 0 ? errno : EIO));
  gmf_debug_unwritten("hessian_error.dat");
}
