/*
 * Checks the generalised eigenvalue solvers for pairs of symmetric 2x2 and 3x3 matrices by putting
 * their results back into the defining equation. The tests don't rely on the order of the pairs:
 * each value is judged with its own vector. A singular second matrix has to end in an error code
 * and a message, which are read from a captured run.
 */
#include "kernel/quality/am_eigengen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fixtures/capture.hpp"

namespace {

// M1 v = lambda M2 v for every pair, with unit largest components.
void expect_pairs(int n, const double* m1, const double* m2, const double* ev, const double* vec) {
  // Reads entry (i, j) from upper-triangle storage: 3 values for n = 2, 6 for n = 3. Mirrored
  // entries share a slot, so (1, 2) and (2, 1) both read m[4].
  auto full = [n](const double* m, int i, int j) {
    if (n == 2) return (i == 0 && j == 0) ? m[0] : (i == 1 && j == 1) ? m[2] : m[1];
    static constexpr int kAt[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    return m[kAt[i][j]];
  };
  for (int k = 0; k < n; ++k) {
    const double* v = vec + n * k;
    double big = 0.0;
    for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(v[i]));
    // Rules out the zero vector, which would satisfy the equation below for any eigenvalue.
    EXPECT_NEAR(big, 1.0, 1e-12);
    for (int i = 0; i < n; ++i) {
      double a = 0.0, b = 0.0;
      for (int j = 0; j < n; ++j) {
        a += full(m1, i, j) * v[j];
        b += full(m2, i, j) * v[j];
      }
      // Comparing the two products needs no inverse of M2; the tolerance grows with the size of
      // the left side.
      EXPECT_NEAR(a, ev[k] * b, 1e-12 * (1 + std::fabs(a)));
    }
  }
}

TEST(GeneralisedEigen, PairsOfTwoMetrics) {
  {
    const double m1[3] = {4, 0, 1}, m2[3] = {1, 0, 4};
    double ev[2], vec[4];
    eigen2gen_(m1, m2, ev, vec);
    expect_pairs(2, m1, m2, ev, vec);
    // 4 along x, 1/4 along y, in whatever order QZ gives them.
    for (int k = 0; k < 2; ++k) {
      // The exact comparison works because the largest component is scaled to 1 and these diagonal
      // matrices leave the other at 0.
      const bool along_x = std::fabs(vec[2 * k]) == 1.0;
      EXPECT_NEAR(ev[k], along_x ? 4.0 : 0.25, 1e-14);
      EXPECT_EQ(vec[2 * k + (along_x ? 1 : 0)], 0.0);
    }
  }
  // M1 = c M2: every eigenvalue is c.
  {
    const double m2[6] = {3, 0.5, 0.2, 2, -0.3, 1.5}, c = 2.5;
    double m1[6];
    for (int i = 0; i < 6; ++i) m1[i] = c * m2[i];
    double ev[3], vec[9];
    eigen3gen_(m1, m2, ev, vec);
    // Every vector is an eigenvector of such a pair, so only the values are checked here.
    for (double e : ev) EXPECT_NEAR(e, c, 1e-12);
    const double a2[3] = {3, 0.5, 2}, b2[3] = {1.2, 0.2, 0.8};
    double ev2[2], vec2[4];
    eigen2gen_(a2, b2, ev2, vec2);
    expect_pairs(2, a2, b2, ev2, vec2);
  }
  // A general pair, and M2 = I: the ordinary eigenvalues.
  {
    const double m1[6] = {4, 1, 0.5, 3, 0.2, 2}, m2[6] = {2, 0.1, 0, 1, 0.3, 3}, id[6] = {1, 0, 0, 1, 0, 1};
    double ev[3], vec[9];
    eigen3gen_(m1, m2, ev, vec);
    expect_pairs(3, m1, m2, ev, vec);
    eigen3gen_(m1, id, ev, vec);
    expect_pairs(3, m1, id, ev, vec);
  }
}

TEST(GeneralisedEigen, InfiniteEigenvalueIsAnError) {
  // M2 singular along y: the eigenvalue along y is infinite.
  const double m1[3] = {1, 0, 1}, m2[3] = {1, 0, 0};
  // Along y the ratio is 1 / 0, while x alone would give a finite 1.
  double ev[2], vec[4];
  const auto [out, code] = capture::captured([&] { eigen2gen_(m1, m2, ev, vec); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "   ## ERROR: EIGEN2GEN: CANNOT COMPUTE GENERALIZED EIGENVALUES \n")) << out;
  EXPECT_TRUE(capture::has(out, "      HESSIAN/METRIC 2 ")) << out;
  const double z[6] = {1, 0, 0, 1, 0, 0}, one[6] = {1, 0, 0, 1, 0, 1};
  double ev3[3], vec3[9];
  const auto r3 = capture::captured([&] { eigen3gen_(one, z, ev3, vec3); });
  EXPECT_EQ(r3.second, 13);
  EXPECT_TRUE(capture::has(r3.first, "EIGEN3GEN: CANNOT COMPUTE GENERALIZED EIGENVALUES ")) << r3.first;
}

}  // namespace
