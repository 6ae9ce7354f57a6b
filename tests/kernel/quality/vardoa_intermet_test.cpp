/*
 * Tests the intersection of two metrics and the eigen-decomposition of symmetric 3x3 tensors, both
 * in the six-value form. Inputs are diagonal or built by turned() from chosen eigenvalues, so the
 * expected spectrum is known beforehand. Results are judged by invariants where no closed answer
 * is given: containment and symmetry for the intersection, orthonormality and reconstruction for
 * the eigenvectors. Calls run under captured(), whose code is expected to be -1 when the call
 * returns normally.
 */
#include "kernel/quality/vardoa_intermet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_metric.hpp"

namespace {

using capture::captured;
using capture::has;

// diag(d) turned by a fixed orthonormal frame.
std::vector<double> turned(double d1, double d2, double d3, const double* axis) {
  double f[9];
  frenet3_(axis, f);
  const double d[3] = {d1, d2, d3};
  std::vector<double> m(6);
  getmet3_(d, f, m.data());
  return m;
}

// Neither axis has unit length (squared lengths 0.9961 and 1.2), so turned() relies on frenet3_ to
// deliver unit vectors; otherwise d1, d2 and d3 would not be the eigenvalues.
const double kAxisA[3] = {0.3, -0.5, 0.81};
const double kAxisB[3] = {-1.0, 0.2, 0.4};

std::vector<double> diag(double a, double b, double c) { return {a, 0, 0, b, 0, c}; }

// The tolerance is relative to the largest wanted component, so wanted zeros are checked against
// that same scale. A want of zeros would demand exact equality.
void expect_near6(const double* got, const std::vector<double>& want, double tol, const std::string& what) {
  double scale = 0.0;
  for (double w : want) scale = std::fmax(scale, std::fabs(w));
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], tol * scale) << what << " component " << i;
}

// The unit size of M along u is 1/sqrt(u^T M u): the intersection's is never above either input's.
void expect_contains(const double* r, const std::vector<double>& m, const std::string& what) {
  // Samples the coordinate axes, some oblique directions and the two axes used by turned(), along
  // which the stretched metrics are most telling.
  const double dirs[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0.3, -0.5, 0.81}, {-1, 0.2, 0.4}, {1, 2, 3}};
  // A larger u^T M u means a smaller size: along x, diag(4, 1, 1) gives 4 and size 1/2, the
  // identity 1 and size 1. The factor absorbs rounding where both are equal.
  for (const auto& u : dirs) EXPECT_GE(tumu3_(u, r), tumu3_(u, m.data()) * (1 - 1e-12)) << what;
}

}  // namespace

TEST(Intersection, KnownResultsAndContainment) {
  struct Case {
    const char* what;
    std::vector<double> a, b, want;  // want empty: only the invariants are checked
  };
  const std::vector<double> aniso = turned(1, 10, 100, kAxisA);
  const std::vector<Case> cases = {
      {"a metric with itself", aniso, aniso, aniso},
      {"identity with diag(4, 1/4, 1)", diag(1, 1, 1), diag(4, 0.25, 1), diag(4, 1, 1)},
      {"the smaller sizes of two diagonals", diag(9, 1, 4), diag(1, 16, 2), diag(9, 16, 4)},
      {"an included metric", diag(100, 100, 100), aniso, diag(100, 100, 100)},
      {"two turned metrics", aniso, turned(50, 2, 3, kAxisB), {}},
      {"a flat and a round one", turned(1e4, 1, 1, kAxisB), diag(25, 25, 25), {}},
  };
  for (const auto& c : cases) {
    double r[6], rs[6];
    // Starting from -1 proves that the zero was written by the call.
    int ierr = -1, ierrs = -1;
    const auto [out, code] = captured([&] {
      vardoa_intermet_(c.a.data(), c.b.data(), r, ierr);
      vardoa_intermet_(c.b.data(), c.a.data(), rs, ierrs);
    });
    EXPECT_EQ(code, -1) << c.what;
    EXPECT_EQ(ierr, 0) << c.what;
    EXPECT_EQ(ierrs, 0) << c.what;
    EXPECT_EQ(out, "") << c.what;
    if (!c.want.empty()) expect_near6(r, c.want, 1e-12, c.what);
    expect_contains(r, c.a, c.what);
    expect_contains(r, c.b, c.what);
    // The intersection does not depend on the order of its operands.
    expect_near6(rs, std::vector<double>(r, r + 6), 1e-10, c.what);
  }

  // The result may overwrite the first operand.
  std::vector<double> a = diag(1, 1, 1);
  const std::vector<double> b = diag(4, 0.25, 1);
  int ierr = -1;
  vardoa_intermet_(a.data(), b.data(), a.data(), ierr);
  EXPECT_EQ(ierr, 0);
  expect_near6(a.data(), diag(4, 1, 1), 1e-14, "in place");
}

TEST(Intersection, FailuresLeaveTheResultUntouched) {
  struct Case {
    const char* what;
    std::vector<double> a, b;
    const char* line;
  };
  // The expected text tells which stage gave up. For the NaN case it shows the second operand,
  // printed as its six values.
  const std::vector<Case> cases = {
      {"singular first metric", diag(1, 1, 0), diag(1, 1, 1), "IS NOT INVERTIBLE SQRT(EIGVAL) ="},
      {"zero first metric", diag(0, 0, 0), diag(2, 2, 2), "IS NOT INVERTIBLE SQRT(EIGVAL) ="},
      {"first metric not a number", {1, 0, NAN, 1, 0, 1}, diag(1, 1, 1), " metB = 1 0 0 1 0 1 "},
      {"second metric infinite", diag(1, 1, 1), {INFINITY, 0, 0, 1, 0, 1}, " mapB = "},
  };
  for (const auto& c : cases) {
    // The sevens reveal a partial write, and ierr starts at 0 here so that a nonzero value must
    // come from the call.
    double r[6] = {7, 7, 7, 7, 7, 7};
    int ierr = 0;
    const auto [out, code] = captured([&] { vardoa_intermet_(c.a.data(), c.b.data(), r, ierr); });
    EXPECT_EQ(code, -1) << c.what;
    EXPECT_NE(ierr, 0) << c.what;
    EXPECT_TRUE(has(out, "  ## VARDO.A: INTERMET FAILS ")) << c.what << out;
    EXPECT_TRUE(has(out, c.line)) << c.what << out;
    for (double x : r) EXPECT_EQ(x, 7.0) << c.what;
  }
}

TEST(ClosedFormEigen, KindsAndDecompositions) {
  struct Case {
    const char* what;
    std::vector<double> m;
    // 1 stands for three distinct roots, 2 for a double root and 3 for a triple one.
    int kind;              // of the scaled tensor, -1 when not checked
    double simple;         // the simple root of a kind-2 tensor
  };
  const std::vector<Case> cases = {
      {"diag(2, 2, 5)", diag(2, 2, 5), 2, 5},
      {"3 I", diag(3, 3, 3), 3, 0},
      {"three distinct diagonal values", diag(1, 2, 3), 1, 0},
      {"a turned tensor with three values", turned(1, 10, 100, kAxisA), 1, 0},
      {"a turned tensor with a double value", turned(7, 1, 1, kAxisB), 2, 7},
      {"an indefinite tensor", turned(-2, 3, 0.5, kAxisB), 1, 0},
      {"a tiny scale", turned(1e-50, 3e-50, 2e-50, kAxisA), 1, 0},
  };
  for (const auto& c : cases) {
    double mx = 0.0;
    for (double x : c.m) mx = std::fmax(mx, std::fabs(x));
    std::vector<double> n(6);
    // getEigVal gets the tensor divided by its largest entry, so its roots must be multiplied by
    // mx again. For diag(2, 2, 5) the scaled diagonal is 0.4, 0.4, 1, and roots[2] = 1 gives back
    // 5.
    for (int i = 0; i < 6; ++i) n[i] = c.m[i] / mx;
    double roots[3];
    EXPECT_EQ(getEigVal(n.data(), roots), c.kind) << c.what;
    if (c.kind == 2) {
      EXPECT_NEAR(roots[2] * mx, c.simple, 1e-9 * mx) << c.what;
    }

    double ev[3], v[9];
    ASSERT_EQ(vardoa_eigen3_(c.m.data(), ev, v), 1) << c.what;
    // Orthonormal eigenvectors that rebuild the tensor.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double d = v[3 * i] * v[3 * j] + v[3 * i + 1] * v[3 * j + 1] + v[3 * i + 2] * v[3 * j + 2];
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-8) << c.what;
      }
    double back[6];
    getmet3_(ev, v, back);
    // Rebuilding checks that eigenvalues and vectors are paired correctly, whatever their order or
    // sign. The relative tolerance matters for the 1e-50 tensor, which an absolute 1e-8 would
    // accept with any tiny result.
    expect_near6(back, c.m, 1e-8, c.what);
  }

  // diag(2, 2, 5): the simple root's eigenvector is the z axis.
  double ev[3], v[9];
  const auto d = diag(2, 2, 5);
  ASSERT_EQ(vardoa_eigen3_(d.data(), ev, v), 1);
  EXPECT_NEAR(ev[2], 5, 1e-12);
  // The third vector starts at v[6], so v[8] is its z component; its sign is free.
  EXPECT_NEAR(std::fabs(v[8]), 1, 1e-12);

  // The zero tensor: eigenvalues 0 and the identity.
  const double z[6] = {1e-101, 0, 0, 0, 0, -1e-101};
  // Entries of 1e-101 count as zero, whereas the 1e-50 tensor above is still decomposed.
  ASSERT_EQ(vardoa_eigen3_(z, ev, v), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ev[k], 0.0);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i], i % 4 == 0 ? 1.0 : 0.0);

  // An impossible kind is an internal error.
  const auto [out, code] = captured([&] { getEigVec(4, d.data(), ev, v); });
  EXPECT_EQ(code, 13);
}
