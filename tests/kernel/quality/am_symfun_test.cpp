/*
 * Checks eigenvalues, logarithm and exponential trace of symmetric 3x3 tensors, held as six
 * values, against results rebuilt from a reference decomposition. The first two tests turn the
 * spectra of cases() by the rotations of rotations() and compare entry by entry or by trace. The
 * last test feeds tensors that have no real logarithm or are not finite, and expects a refusal.
 */
#include "kernel/quality/am_symfun.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/uti_liblapack.hpp"
#include "fixtures/symref.hpp"

namespace {

using symref::Sym;  // m11 m12 m13 m22 m23 m33
using symref::dsyev_ref;

// R diag(f(ev)) R^T from the reference decomposition.
template <class F>
Sym ref_function(const Sym& m, F f) {
  double ev[3], r[9];
  dsyev_ref(m, ev, r);
  Sym out{};
  // Maps a packed slot to its row and column: slot 4 is (1, 2), so it sums f(ev[k]) times
  // components 1 and 2 of eigenvector k, which sits in r[3k] to r[3k + 2].
  const int idx[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int q = 0; q < 6; ++q)
    for (int k = 0; k < 3; ++k) out[q] += f(ev[k]) * r[3 * k + idx[q][0]] * r[3 * k + idx[q][1]];
  return out;
}

using symref::rotated;

struct Case {
  std::string name;
  std::array<double, 3> ev;  // eigenvalues of the metric
  double tol_log;            // largest error allowed on an entry of log M
};

// Spectra of metrics: distinct, the thin layer's (one or two stiff directions), equal, nearly equal
// at several gaps, and wide ones.
const std::vector<Case>& cases() {
  // The tolerances widen with the eigenvalue ratio because rounding the turned entries already
  // loses the small eigenvalues. Near 1e12 a double rounds by about 1e-4, which is 1e-4 of the
  // eigenvalue 1 and shifts its logarithm as much, hence 1e-3 there.
  static const std::vector<Case> c = {
      {"distinct", {1.0, 2.0, 3.0}, 1e-12},
      {"layer, one stiff", {100.0, 100.0, 1e6}, 1e-9},
      {"layer, two stiff", {100.0, 1e6, 1e6}, 1e-9},
      {"layer, turned a little", {100.0, 100.0 * (1 + 1e-7), 1e6}, 1e-9},
      {"all equal", {400.0, 400.0, 400.0}, 1e-12},
      {"nearly equal 1e-12", {1.0, 1.0 + 1e-12, 1.0 + 2e-12}, 1e-12},
      {"nearly equal 1e-9", {1.0, 1.0 + 1e-9, 1.0 + 3e-9}, 1e-12},
      {"nearly equal 1e-6", {1.0, 1.0 + 1e-6, 1.0 + 2e-6}, 1e-12},
      {"nearly equal 1e-4", {1.0, 1.0 + 5e-5, 1.0 + 1e-4}, 1e-12},
      {"nearly equal 1e-2", {1.0, 1.0 + 5e-3, 1.0 + 1e-2}, 1e-12},
      {"pair nearly equal", {1.0, 1.0 + 1e-8, 5.0}, 1e-12},
      {"small sizes", {1e-6, 2e-6, 1e-4}, 1e-10},
      {"ratio 1e5", {1e-2, 3.0, 1e3}, 1e-7},
      {"ratio 1e8", {1e-4, 1.0, 1e4}, 1e-7},
      {"ratio 1e12", {1.0, 1e6, 1e12}, 1e-3},
  };
  return c;
}

const std::vector<std::array<double, 4>>& rotations() {
  static const std::vector<std::array<double, 4>> r = {
      {1, 0, 0, 0}, {0.9, 0.1, -0.3, 0.2}, {0.2, 0.7, 0.4, -0.5}, {0.999, 0.02, 0.0, 0.0}, {0.5, 0.5, 0.5, 0.5}};
  return r;
}

TEST(SymmetricFunctions, EigenvaluesAndLogarithmMatchTheDecomposition) {
  for (const Case& c : cases())
    for (const auto& q : rotations()) {
      SCOPED_TRACE(c.name + " rotation " + std::to_string(q[0]));
      const Sym m = rotated(c.ev, q);
      double ev[3], ref[3], r[9];
      symeig3_(m.data(), ev);
      dsyev_ref(m, ref, r);
      EXPECT_LE(ev[0], ev[1]);
      EXPECT_LE(ev[1], ev[2]);
      // The allowance scales with the largest eigenvalue. For the spectrum 1, 1e6, 1e12 it is 1e5,
      // so the small eigenvalues are really tested through the logarithm below.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(ev[k], ref[k], 1e-7 * ref[2]);
      double lg[6];
      ASSERT_TRUE(symlog3_(m.data(), lg));
      const Sym lref = ref_function(m, [](double x) { return std::log(x); });
      for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(std::isfinite(lg[i]));
        EXPECT_NEAR(lg[i], lref[i], c.tol_log) << "entry " << i;
      }
    }
}

TEST(SymmetricFunctions, TraceOfTheExponentialMatchesTheDecomposition) {
  // Edge sums S of a few tetrahedra (positive semi-definite), and one rank-one S.
  const std::vector<Sym> sums = {{3.0, 0.0, 0.0, 3.0, 0.0, 3.0}, {2.5, 0.3, -0.2, 1.1, 0.4, 0.02}, {1.0, 2.0, 3.0, 4.0, 6.0, 9.0}};
  for (const Case& c : cases())
    for (const auto& q : rotations()) {
      // log M of the case, and -log M (a metric of the inverse sizes)
      std::array<double, 3> l = {std::log(c.ev[0]), std::log(c.ev[1]), std::log(c.ev[2])};
      for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(c.name + " rotation " + std::to_string(q[0]) + " sign " + std::to_string(sign));
        // Turning the logarithms of the eigenvalues gives log M without calling symlog3_, so an
        // error there cannot leak into this test.
        const Sym lt = rotated({sign * l[0], sign * l[1], sign * l[2]}, q);
        const Sym e = ref_function(lt, [](double x) { return std::exp(x); });
        for (const Sym& s : sums) {
          double ref = 0.0;
          // Off-diagonal slots stand for two equal matrix entries and count twice in the trace of
          // the product; slots 0, 3 and 5 are the diagonal.
          for (int i = 0; i < 6; ++i) ref += (i == 0 || i == 3 || i == 5 ? 1.0 : 2.0) * e[i] * s[i];
          const double t = symexptrace3_(lt.data(), s.data());
          EXPECT_TRUE(std::isfinite(t));
          EXPECT_NEAR(t, ref, 1e-8 * std::fabs(ref) + 1e-12 * std::exp(std::fabs(l[2])) * (s[0] + s[3] + s[5]));
        }
      }
    }
}

TEST(SymmetricFunctions, LogarithmRefusesWhatIsNotAMetric) {
  // In order: a zero eigenvalue, a negative diagonal entry, a positive diagonal with eigenvalues
  // -1, 1 and 3 (the leading 2x2 determinant is 1 - 4 = -3), a NaN and an infinity.
  const std::vector<Sym> bad = {{1, 0, 0, 1, 0, 0},    {1, 0, 0, -1, 0, 1},  {1, 2, 0, 1, 0, 1},
                                {NAN, 0, 0, 1, 0, 1}, {INFINITY, 0, 0, 1, 0, 1}};
  for (const Sym& m : bad) {
    double lg[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(symlog3_(m.data(), lg));
  }
}

}  // namespace
