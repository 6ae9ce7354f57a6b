#include "kernel/quality/am_growmetric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_metric.hpp"

namespace {

// R diag(1/h^2) R^T with R a rotation about (1, 1, 1): an anisotropic metric of sizes h.
void metric_of_sizes(const double* h, double* met, double* frame) {
  const double c = std::cos(0.7), s = std::sin(0.7), k = 1.0 / std::sqrt(3.0);
  const double ax[3] = {k, k, k};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const double cross[3][3] = {{0, -ax[2], ax[1]}, {ax[2], 0, -ax[0]}, {-ax[1], ax[0], 0}};
      frame[3 * j + i] = (i == j ? c : 0.0) + s * cross[i][j] + (1.0 - c) * ax[i] * ax[j];
    }
  const double lam[3] = {1.0 / (h[0] * h[0]), 1.0 / (h[1] * h[1]), 1.0 / (h[2] * h[2])};
  getmet3_(lam, frame, met);
}

// The size of the metric along the unit direction d.
double size_along(const double* met, const double* d) { return 1.0 / std::sqrt(tumu3_(d, met)); }

}  // namespace

// Each law on one anisotropic metric and one step: the grown metric keeps the eigenvectors, its
// sizes follow the law (isotropic: h + |u| ln beta; anisotropic: h times a; mixed: the mixed
// divisor), and the outputs are the decomposition of M and of the grown metric.
TEST(GrowMetric, EachLawGrowsTheSizesAsItsFormulaSays) {
  const double h[3] = {0.1, 0.5, 2.0};
  double met[6], frame[9];
  metric_of_sizes(h, met, frame);
  const double u[3] = {0.3, -0.2, 0.6};
  const double len = std::sqrt(0.09 + 0.04 + 0.36);
  const double lnb = std::log(1.5);
  const double a = 1.0 + lnb * std::sqrt(tumu3_(u, met));
  struct Case {
    const char* name;
    int law;
  };
  for (const Case& c : {Case{"isotropic", kGrowIsotropic}, Case{"anisotropic", kGrowAnisotropic},
                        Case{"mixed", kGrowMixed}, Case{"unknown law is isotropic", 7}}) {
    SCOPED_TRACE(c.name);
    double ev[3], vec[9], grown[6], gv[3];
    int ierr = -1;
    am_growmetric_(c.law, lnb, 123.0, lnb * len, u, met, ev, vec, grown, gv, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 0; i < 3; ++i) {
      const double hi = 1.0 / std::sqrt(ev[i]);
      const double* e = vec + 3 * i;
      double want = 0.0;
      if (c.law == kGrowAnisotropic)
        want = hi * a;
      else if (c.law == kGrowMixed)
        want = hi * std::pow(a, 0.875) * std::pow(1.0 + lnb * len / hi, 0.125);
      else
        want = hi + len * lnb;
      EXPECT_NEAR(1.0 / std::sqrt(gv[i]), want, 1e-12 * want);
      // the grown metric has the same eigenvectors, with the grown eigenvalues
      EXPECT_NEAR(size_along(grown, e), want, 1e-10 * want);
      EXPECT_NEAR(tumu3_(e, met), ev[i], 1e-9 * ev[i]);
    }
  }
}

// A step of length 0 grows nothing; a metric that cannot be decomposed is an error that leaves the
// grown outputs unwritten.
TEST(GrowMetric, NoStepKeepsTheMetricAndABadMetricIsRefused) {
  const double h[3] = {0.2, 0.3, 0.4};
  double met[6], frame[9];
  metric_of_sizes(h, met, frame);
  const double zero[3] = {0, 0, 0};
  double ev[3], vec[9], grown[6], gv[3];
  int ierr = -1;
  for (int law = 1; law <= 3; ++law) {
    am_growmetric_(law, std::log(1.5), 0.0, 0.0, zero, met, ev, vec, grown, gv, ierr);
    ASSERT_EQ(ierr, 0);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(grown[k], met[k], 1e-10 * (std::fabs(met[k]) + 1.0));
  }
  const double bad[6] = {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 1};
  for (double& g : grown) g = -7.0;
  for (double& g : gv) g = -7.0;
  capture::output_of([&] { am_growmetric_(1, std::log(1.5), 0.0, 1.0, zero, bad, ev, vec, grown, gv, ierr); });
  EXPECT_EQ(ierr, 1);
  for (double g : grown) EXPECT_EQ(g, -7.0);
  for (double g : gv) EXPECT_EQ(g, -7.0);
}
