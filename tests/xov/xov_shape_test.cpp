/*
 * Checks that xov_UniformShapeFunctionEvaluation is the nodal basis on the uniform lattice that
 * xov_FamilyOrdering lists. node_point turns one lattice row into the coordinates the evaluator
 * takes, and the main test feeds these points back for degrees 1 to 10. Six families run through
 * the table kFams; pyramids are tested apart, since the evaluator answers 1 for them after
 * printing an error line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "xov/xov_solution.hpp"
#include "xov/xov_types.hpp"

namespace {

using namespace xov_detail;

// npoint is read only for quadrilaterals and hexahedra, whose random points are drawn without
// scaling.
struct Fam {
  int fam, keyword, npoint;
};
constexpr Fam kFams[] = {{kEdge, 163, 2}, {kTri, 168, 3}, {kQuad, 171, 2}, {kTet, 178, 4},
                         {kPrism, 184, 4}, {kHex, 190, 3}};

// Reference point of node j of a family at degree p.
std::vector<double> node_point(int fam, int p, int j) {
  const int* o = xov_FamilyOrdering(fam, p) + coords(fam) * j;
  std::vector<double> x;
  // An edge row holds one integer, so its two coordinates are made here: at p = 4 a row of 1 gives
  // (0.75, 0.25).
  if (fam == kEdge) return {double(p - o[0]) / p, double(o[0]) / p};
  for (int c = 0; c < coords(fam); ++c) x.push_back(double(o[c]) / p);
  return x;
}

TEST(XovShape, LinearFunctionsAndTheP2EdgeMidpoint) {
  const double tri[3] = {0.2, 0.3, 0.5}, quad[2] = {0.25, 0.6};
  EXPECT_NEAR(xov_UniformShapeFunctionEvaluation(167, 1, 0, tri), 0.2, 1e-15);
  EXPECT_NEAR(xov_UniformShapeFunctionEvaluation(171, 1, 0, quad), 0.75 * 0.4, 1e-15);
  const double edge[2] = {0.3, 0.7};
  EXPECT_NEAR(xov_UniformShapeFunctionEvaluation(164, 2, 2, edge), 4 * 0.3 * 0.7, 1e-15);
  const double mid[2] = {0.5, 0.5};
  EXPECT_NEAR(xov_UniformShapeFunctionEvaluation(165, 2, 2, mid), 1., 1e-15);
}

TEST(XovShape, KroneckerAtTheNodesAndPartitionOfUnity) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0., 1.);
  for (const Fam& f : kFams)
    for (int p = 1; p <= 10; ++p) {
      const int n = node_count(f.fam, p);
      // Misses are counted and checked once per degree, since a hexahedron at p = 10 has 1331 *
      // 1331 pairs.
      int wrong = 0;
      for (int i = 0; i < n; ++i) {
        const std::vector<double> x = node_point(f.fam, p, i);
        for (int j = 0; j < n; ++j) {
          const double v = xov_UniformShapeFunctionEvaluation(f.keyword, p, j, x.data());
          wrong += std::abs(v - (i == j ? 1. : 0.)) > 1e-9;
        }
      }
      EXPECT_EQ(wrong, 0) << f.keyword << " p" << p;
      for (int t = 0; t < 3; ++t) {
        double x[4];
        const bool bary = f.fam == kEdge || f.fam == kTri || f.fam == kTet || f.fam == kPrism;
        const int nb = f.fam == kEdge ? 2 : f.fam == kTet ? 4 : 3;
        double s = 0.;
        for (int c = 0; c < (bary ? nb : f.npoint); ++c) s += x[c] = u(rng);
        if (bary)
          for (int c = 0; c < nb; ++c) x[c] /= s;
        // A prism's height is independent of its three barycentric coordinates, so it is drawn
        // after they are scaled to sum 1.
        if (f.fam == kPrism) x[3] = u(rng);
        double sum = 0.;
        for (int j = 0; j < n; ++j) sum += xov_UniformShapeFunctionEvaluation(f.keyword, p, j, x);
        EXPECT_NEAR(sum, 1., 1e-7) << f.keyword << " p" << p;
      }
    }
}

TEST(XovShape, PyramidsAndArgumentsOutside) {
  const double x[4] = {0.25, 0.25, 0.25, 0.25};
  for (int kwd : {179, 182}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(xov_UniformShapeFunctionEvaluation(kwd, 2, 0, x), 1.);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " ##ERROR, no proper definition of Pyramids HO shape functions\n");
  }
  // Degree 2 triangles have nodes 0 to 5 and degree 10 hexahedra 11^3 = 1331 nodes, so 6 and 1331
  // are one past the last.
  struct Case {
    int kwd, deg, node;
  } cases[] = {{167, 0, 0}, {167, 11, 0}, {167, 2, 6}, {167, 2, -1}, {190, 10, 1331}, {162, 1, 0}, {191, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(xov_UniformShapeFunctionEvaluation(c.kwd, c.deg, c.node, x), 0.) << c.kwd;
}

}  // namespace
