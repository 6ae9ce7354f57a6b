#include "support/uti_liblapack.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/symref.hpp"

namespace {

// Reproducible uniform numbers in [0, 1) from a 64-bit linear congruence.
struct Uniform {
  std::uint64_t seed;
  double operator()() {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) / 9007199254740992.0;
  }
};

using symref::Sym;  // m11 m12 m13 m22 m23 m33
using symref::dsyev_ref;

using symref::rotated;

// dsyev ("V", "U") called as it stands on a 2x2 tensor's upper triangle.
void dsyev2_ref(const std::array<double, 3>& m, double* ev, double* r) {
  double a[4] = {m[0], 0.0, m[1], m[2]};
  double work[102];
  const int n = 2, lda = 2, lwork = 102;
  int info = 0;
  dsyev_("V", "U", &n, a, &lda, ev, work, &lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);
  std::memcpy(r, a, sizeof a);
}

// eigen3e_ gives dsyev's eigenvalues and eigenvectors to the last bit on every tensor of mets.
void expect_eigen3e_is_dsyev(const std::vector<Sym>& mets) {
  for (std::size_t i = 0; i < mets.size(); ++i) {
    double ev_ref[3], r_ref[9];
    dsyev_ref(mets[i], ev_ref, r_ref);
    double ev[3], r[9];
    int ierr = -1;
    eigen3e_(mets[i].data(), ev, r, ierr);
    ASSERT_EQ(ierr, 0) << i;
    ASSERT_EQ(std::memcmp(ev, ev_ref, sizeof ev), 0) << i;
    ASSERT_EQ(std::memcmp(r, r_ref, sizeof r), 0) << i;
  }
}

// The same for eigen2_ on 2x2 tensors (m11 m12 m22).
void expect_eigen2_is_dsyev(const std::vector<std::array<double, 3>>& mets) {
  for (std::size_t i = 0; i < mets.size(); ++i) {
    double ev_ref[2], r_ref[4];
    dsyev2_ref(mets[i], ev_ref, r_ref);
    double ev[2] = {7, 7}, r[4] = {7, 7, 7, 7};
    ASSERT_EQ(eigen2_(mets[i].data(), ev, r), 0) << i;
    ASSERT_EQ(std::memcmp(ev, ev_ref, sizeof ev), 0) << i;
    ASSERT_EQ(std::memcmp(r, r_ref, sizeof r), 0) << i;
  }
}

}  // namespace

// eigen2_ gives dsyev's eigenvalues and eigenvectors to the last bit, on the same kinds of tensors
// as the 3-D forms below: rotated metrics and their logarithms, repeated eigenvalues, zero, rank
// one, a subnormal entry, diagonal and off-diagonal tensors, and both sides of both scaling bounds.
TEST(SymmetricEigen, TwoByTwoIsDsyevToTheLastBit) {
  std::vector<std::array<double, 3>> mets = {{1, 0, 1},
                                             {0, 0, 0},
                                             {4, 0, 1e-8},
                                             {1e-8, 0, 4},
                                             {0, 1, 0},
                                             {2, -1, 2},
                                             {1, 1, 1},
                                             {-3, 0.5, -1},
                                             {1, 1e-310, 2},
                                             {1e-310, 0, 0},
                                             {1e300, 1e299, 2e300},
                                             {1e145, 1e144, 5e144},
                                             {1e146, 1e145, 5e145},
                                             {3e144, 1e146, 5e144},
                                             {1e-150, 0, 3e-150},
                                             {1e-146, 2e-147, 5e-147},
                                             {2e-147, 5e-147, 1e-145},
                                             {1e-145, 2e-146, 5e-146}};
  Uniform uniform{6789};
  for (int i = 0; i < 4000; ++i) {
    double d[2];
    for (double& x : d) x = 12 * uniform() - 6;
    if (i % 4 == 0) d[1] = d[0];
    if (i % 4 == 1) d[1] = 0.0;
    if (i % 2 == 0)
      for (double& x : d) x = std::pow(10.0, x);
    else
      for (double& x : d) x *= std::log(10.0);
    const double t = 8 * uniform() - 4, c = std::cos(t), s = std::sin(t);
    // every eighth scaled to either side of either bound (largest entry near 1e-146 or 1e146)
    const double f = i % 8 != 7 ? 1.0 : std::pow(10.0, (i % 16 == 7 ? -146.0 : 146.0) - std::log10(std::fabs(d[0])) +
                                                              2 * uniform() - 1);
    mets.push_back({f * (d[0] * c * c + d[1] * s * s), f * ((d[0] - d[1]) * c * s), f * (d[0] * s * s + d[1] * c * c)});
  }
  expect_eigen2_is_dsyev(mets);
}

// eigen3_ and eigen3e_ give dsyev's eigenvalues and eigenvectors to the last bit: on rotated
// metrics of eigenvalues from 1e-6 to 1e6 and on their logarithms (negative eigenvalues), on
// repeated and equal eigenvalues, on the zero tensor (the identity's logarithm), on a rank-one
// tensor, a subnormal entry, and on both sides of the norms dsyev scales (largest entry below
// about 1.001e-146 or above about 9.99e145).
TEST(SymmetricEigen, ThreeByThreeIsDsyevToTheLastBit) {
  std::vector<Sym> mets = {{1, 0, 0, 1, 0, 1},
                           {0, 0, 0, 0, 0, 0},
                           {4, 0, 0, 4, 0, 1e-8},
                           {1e-8, 0, 0, 4, 0, 4},
                           {2, 1, 0, 2, 0, 3},
                           {1, 1, 1, 1, 1, 1},
                           {-3, 0.5, 0, -1, 0.25, -2},
                           {1, 1e-310, 0, 2, 0, 3},
                           {1e300, 0, 0, 1e299, 0, 2e300},
                           {1e145, 1e144, 0, 3e144, 0, 5e144},
                           {1e146, 1e145, 0, 3e145, 0, 5e145},
                           {1e-150, 0, 0, 1e-151, 0, 3e-150},
                           {1e-146, 2e-147, 0, 3e-147, 0, 5e-147},
                           {1e-145, 2e-146, 0, 3e-146, 0, 5e-146}};
  Uniform uniform{12345};
  for (int i = 0; i < 4000; ++i) {
    double d[3];
    for (double& x : d) x = 12 * uniform() - 6;
    if (i % 4 == 0) d[2] = d[1];
    if (i % 4 == 1) d[2] = 0.0;
    if (i % 2 == 0)
      for (double& x : d) x = std::pow(10.0, x);
    else
      for (double& x : d) x *= std::log(10.0);
    const double q[4] = {uniform() - 0.5, uniform() - 0.5, uniform() - 0.5, uniform() - 0.5};
    mets.push_back(rotated(d, q));
  }
  for (std::size_t i = 0; i < mets.size(); ++i) {
    double ev_ref[3], r_ref[9];
    dsyev_ref(mets[i], ev_ref, r_ref);
    double ev[3], r[9];
    eigen3_(mets[i].data(), ev, r);
    ASSERT_EQ(std::memcmp(ev, ev_ref, sizeof ev), 0) << i;
    ASSERT_EQ(std::memcmp(r, r_ref, sizeof r), 0) << i;
    int ierr = -1;
    std::memset(ev, 0, sizeof ev);
    std::memset(r, 0, sizeof r);
    eigen3e_(mets[i].data(), ev, r, ierr);
    ASSERT_EQ(ierr, 0) << i;
    ASSERT_EQ(std::memcmp(ev, ev_ref, sizeof ev), 0) << i;
    ASSERT_EQ(std::memcmp(r, r_ref, sizeof r), 0) << i;
  }
}

// The same on tensors aimed at each branch of the reduction to tridiagonal form and of the
// reflector's orthogonal matrix: a13 zero of either sign (no reflector), a23 zero of either sign
// (the norm of the pair is |a13|), a13 on both sides of the range the 2-norm takes without scaling
// (2^-511 and 2^486, under the largest entry dsyev leaves unscaled), signed zeros on the diagonal
// and the other entries, entries equal in magnitude, and tensors of entries of independent random
// magnitudes (1e-300 to 1e145) and signs, some of them zero.
TEST(SymmetricEigen, ThreeByThreeReductionBranchesAreDsyevToTheLastBit) {
  const double z = -0.0, lo = std::ldexp(1.0, -511), hi = std::ldexp(1.0, 486);
  std::vector<Sym> mets = {{1, 2, 0, 3, 4, 5},
                           {1, 2, z, 3, 4, 5},
                           {1, 2, 3, 4, 0, 5},
                           {1, 2, 3, 4, z, 5},
                           {z, z, 3, z, z, z},
                           {z, 0, 3, z, 0, 0},
                           {0, 0, 1e-200, 0, 0, 0},
                           {1, 0, lo, 1, 0, 1},
                           {1, 0, lo * 0.75, 1, 0, 1},
                           {1, 0, lo * 2, 1, 0, 1},
                           {1, 0, std::ldexp(1.0, -500), 1, 0, 1},
                           {1, 0, std::ldexp(1.0, -501), 1, 0, 1},
                           {1, 1e-310, 1e-310, 1, 1e-310, 1},
                           {1e140, 0, hi * 1e-6, 1e140, 0, 1e140},
                           {1, 0, std::ldexp(1.0, 480), 1, 0, 1},
                           {1, 0, std::ldexp(1.0, 481), 1, 0, 1},
                           {2, -3, 5, 7, -5, 1},
                           {1, 1, -1, 1, 1, 1},
                           {z, 1, 1, z, -1, z},
                           {0, 0, 1, 0, 1, 0},
                           {0, 0, 1, 0, -1, 0},
                           {1e-20, 1e20, 1e-20, 1e-20, 1e20, 1e-20}};
  Uniform uniform{987654321};
  for (int i = 0; i < 20000; ++i) {
    Sym m;
    for (double& x : m) {
      const double r = uniform();
      x = r < 0.1 ? 0.0 : r < 0.15 ? -0.0 : std::pow(10.0, 445 * uniform() - 300) * (uniform() < 0.5 ? -1 : 1);
    }
    mets.push_back(m);
  }
  expect_eigen3e_is_dsyev(mets);
}

// The same on tensors aimed at each branch of the QL/QR iteration after the reduction (a13 = 0, so
// the tridiagonal matrix is (m11, m22, m33) with off-diagonal (m12, m23)): diagonal tensors in and
// out of order (only the sort), an off-diagonal entry that splits the matrix (zero of either sign,
// or negligible beside its diagonal neighbours) before and after a 2x2 block, QL sweeps (the last
// diagonal entry the larger) and QR sweeps (the first the larger), zero and negative diagonals,
// blocks whose norm lies below or just above the range the iteration takes unscaled (2^-405:
// the routine then scales them), and, in 2-D, the same kinds.
TEST(SymmetricEigen, IterationBranchesAreDsyevToTheLastBit) {
  const double z = -0.0, low = std::ldexp(1.0, -405);
  const std::vector<Sym> mets = {{1, 0, 0, 2, 0, 3},
                                 {3, 0, 0, 2, 0, 1},
                                 {2, z, 0, 3, z, 1},
                                 {1, 1e-20, 0, 2, 0.5, 3},
                                 {1, 0.5, 0, 2, 1e-20, 3},
                                 {3, 1e-20, 0, 2, 0.5, 1},
                                 {3, 0.5, 0, 2, 1e-20, 1},
                                 {1, 0.5, 0, 2, 0.5, 3},
                                 {3, 0.5, 0, 2, 0.5, 1},
                                 {1, 0.5, 0, 2, 0.5, -3},
                                 {-3, 0.5, 0, 2, 0.5, 1},
                                 {0, 1, 0, 0, 1, 0},
                                 {0, 1, 0, 0, 0, 0},
                                 {0, 0, 0, 0, 1, 0},
                                 {1, 1, 0, 1, 1, 1},
                                 {1, -1e8, 0, 1, 1e-8, 1},
                                 {1e-6, 1, 0, 1e6, 1, 1e-6},
                                 {1e-130, 1e-131, 0, 2e-130, 1e-131, 3e-130},
                                 {low * 0.5, low * 0.25, 0, low * 0.5, low * 0.25, low * 0.5},
                                 {low * 2, low, 0, low * 2, low, low * 2},
                                 {1, 0, 0, 1e-130, 1e-131, 2e-130},
                                 {1e-130, 1e-131, 0, 2e-130, 0, 1}};
  expect_eigen3e_is_dsyev(mets);
  const std::vector<std::array<double, 3>> mets2 = {{1, 0, 2},        {2, 0, 1},        {2, z, 1},
                                                    {1, 1e-20, 2},    {0, 1, 0},        {-3, 0.5, 1},
                                                    {1e-130, 1e-131, 3e-130}, {low * 0.5, low * 0.25, low * 0.5},
                                                    {low * 2, low, low * 2}};
  expect_eigen2_is_dsyev(mets2);
}

// A NaN or an infinite entry anywhere: eigen3e_ prints its line with code -100 and the tensor, sets
// ierr = 1 and leaves the outputs as they were; eigen3_ prints its two lines and ends the run
// (code 15).
TEST(SymmetricEigen, NonFiniteTensorsAreReported) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (int pos = 0; pos < 6; ++pos) {
    for (double bad : {nan, inf, -inf}) {
      double m[6] = {1, 0, 0, 1, 0, 1};
      m[pos] = bad;
      double ev[3] = {7, 7, 7}, r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      int ierr = 0;
      const std::string out = capture::output_of([&] { eigen3e_(m, ev, r, ierr); });
      EXPECT_EQ(ierr, 1) << pos << " " << bad;
      EXPECT_TRUE(capture::has(out, "  ## ERROR: EIGEN3E: CANNOT COMPUTE EIGENVALUES ")) << out;
      EXPECT_TRUE(capture::has(out, "-100")) << out;
      EXPECT_TRUE(capture::has(out, " METRIC ")) << out;
      for (double x : ev) EXPECT_EQ(x, 7.0);
      for (int k = 0; k < 9; ++k) EXPECT_EQ(r[k], k % 4 == 0 ? 1.0 : 0.0);
      const auto [text, code] = capture::captured([&] { eigen3_(m, ev, r); });
      EXPECT_EQ(code, 15) << pos << " " << bad;
      EXPECT_TRUE(capture::has(text, "  ## ERROR: EIGEN3: CANNOT COMPUTE EIGENVALUES ")) << text;
      EXPECT_TRUE(capture::has(text, "     HESSIAN/METRIC  ")) << text;
    }
  }
}

// eigen2_ on a NaN or an infinite entry: -100, NaN eigenvalues, the identity as eigenvectors, and
// nothing printed.
TEST(SymmetricEigen, NonFiniteTwoByTwoTensorsReturnTheirCode) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (int pos = 0; pos < 3; ++pos) {
    for (double bad : {nan, inf, -inf}) {
      double m[3] = {2, 1, 3};
      m[pos] = bad;
      double ev[2] = {7, 7}, r[4] = {7, 7, 7, 7};
      int code = 0;
      const std::string out = capture::output_of([&] { code = eigen2_(m, ev, r); });
      EXPECT_EQ(code, -100) << pos << " " << bad;
      EXPECT_TRUE(out.empty()) << out;
      EXPECT_TRUE(std::isnan(ev[0]) && std::isnan(ev[1])) << pos << " " << bad;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(r[k], k % 3 == 0 ? 1.0 : 0.0) << pos << " " << bad;
    }
  }
}
