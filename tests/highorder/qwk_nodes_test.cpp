/*
 * Checks the node tables for edges, triangles and tetrahedra, then the Gauss rules on a rectangle.
 * A node is a row of dim + 1 barycentric coordinates that are multiples of 1 / k, with the
 * vertices first. qwk_setGeometry takes the node count from the caller and refuses a wrong one,
 * while qwk_CreatePkGeometry takes just the dimension and degree. The rectangle rule fills its
 * arrays from index 1, unlike the one-dimensional rule, which starts at 0.
 */
#include "highorder/qwk_nodes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

TEST(NodeSets, EdgesAndFactors) {
  double c[24];
  ASSERT_EQ(qwk_setGeometry(1, 2, 3, c), 1);
  EXPECT_EQ(std::vector<double>(c, c + 6), (std::vector<double>{1, 0, 0, 1, 0.5, 0.5}));
  ASSERT_EQ(qwk_setGeometry(1, 3, 4, c), 1);
  // Equality is exact because the coordinates are an index times the rounded step. At degree 7, 5
  // * (1.0 / 7) falls one unit in the last place below 5.0 / 7, so dividing instead would break
  // these checks.
  EXPECT_EQ(c[4], 2 * 0.3333333333333333);
  EXPECT_EQ(c[5], 0.3333333333333333);
  ASSERT_EQ(qwk_setGeometry(1, 5, 6, c), 1);
  EXPECT_EQ(c[2 * 4 + 1], 0.6000000000000001);  // index 3 times 0.2
  ASSERT_EQ(qwk_setGeometry(1, 7, 8, c), 1);
  EXPECT_EQ(c[2 * 6 + 1], 0.7142857142857142);
  ASSERT_EQ(qwk_setGeometry(1, 10, 11, c), 1);
  EXPECT_EQ(c[2 * 4 + 1], 0.30000000000000004);
}

TEST(NodeSets, EveryKindAndDegreeGivesDistinctLatticePointsVerticesFirst) {
  std::vector<double> c;
  for (int dim = 1; dim <= 3; ++dim)
    for (int k = 1; k <= 12; ++k) {
      const int n = qwk_NodeCount(dim, k), w = dim + 1;
      // Refilling with -1 keeps rows left from the previous degree from passing for new ones.
      c.assign(static_cast<std::size_t>(n) * w, -1.0);
      int ok = 0;
      capture::output_of([&] { ok = qwk_CreatePkGeometry(dim, k, c.data()); });
      ASSERT_EQ(ok, 1) << dim << " " << k;
      // Rows are compared as integers, k times each coordinate, so rounding cannot hide a
      // duplicate. A failed insert means that two nodes coincide.
      std::set<std::vector<long>> seen;
      for (int i = 0; i < n; ++i) {
        double sum = 0;
        std::vector<long> lattice;
        for (int v = 0; v < w; ++v) {
          const double b = c[static_cast<std::size_t>(i) * w + v];
          sum += b;
          EXPECT_NEAR(b * k, std::round(b * k), 1e-12);
          lattice.push_back(std::lround(b * k));
          if (i < w) {
            EXPECT_EQ(b, v == i ? 1.0 : 0.0);
          }
        }
        EXPECT_NEAR(sum, 1.0, 1e-14);
        EXPECT_TRUE(seen.insert(lattice).second) << dim << " " << k << " " << i;
      }
    }
}

TEST(NodeSets, TellingRowsOfTheTablesAndTheLexicographicOrder) {
  // Degree 11 has 14 * 13 * 12 / 6 = 364 nodes, which also leaves room for the 286 of degree 10.
  std::vector<double> c(4 * 364);
  ASSERT_EQ(qwk_CreatePkGeometry(3, 10, c.data()), 1);
  auto node = [&](int i) {
    std::vector<long> v;
    for (int q = 0; q < 4; ++q) v.push_back(std::lround(c[4 * (i - 1) + q] * 10));
    return v;
  };
  // Nodes are numbered from 1 here. Four vertices and 6 * 9 edge nodes end at 58, four faces of 36
  // end at 202, and the 84 interior nodes end at 286, so these rows sit at the borders between the
  // groups.
  EXPECT_EQ(node(58), (std::vector<long>{0, 0, 1, 9}));
  EXPECT_EQ(node(59), (std::vector<long>{8, 1, 1, 0}));
  EXPECT_EQ(node(202), (std::vector<long>{3, 0, 3, 4}));
  EXPECT_EQ(node(203), (std::vector<long>{7, 1, 1, 1}));
  EXPECT_EQ(node(286), (std::vector<long>{2, 2, 3, 3}));
  std::string out = capture::output_of([&] { ASSERT_EQ(qwk_CreatePkGeometry(3, 11, c.data()), 1); });
  EXPECT_EQ(out, " Using pk tarvol ordering for order > 10  11 \n");
  EXPECT_EQ(c[4 * 4 + 2], 1.0 / 11);
  EXPECT_EQ(c[4 * 4 + 3], 10.0 / 11);
  capture::output_of([&] { qwk_CreatePkGeometry(1, 11, c.data()); });
  EXPECT_EQ(c[4], 1.0 / 11);
  EXPECT_EQ(c[5], 10.0 / 11);
  ASSERT_EQ(qwk_CreatePkGeometry(2, 1, c.data()), 1);
  EXPECT_EQ(std::vector<double>(c.begin(), c.begin() + 9), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  ASSERT_EQ(qwk_setGeometry(0, 2, 10, c.data()), 1);  // any dim but 1 and 2: the tetrahedron
  EXPECT_EQ(c[4 * 9 + 2], 0.5);
}

TEST(NodeSets, RefusalsWriteNothing) {
  struct Case {
    int dim, k, count;
    const char* line;
  };
  // The size cases pass a count that does not fit the degree, such as 14 for a degree 4 triangle
  // that has 15 nodes. A negative degree gets its own message.
  const Case cases[] = {
      {2, 4, 14, " Incompatible size for P4 Tri \n"},    {1, 2, 4, " Incompatible size for P2 Edg \n"},
      {3, 10, 285, " Incompatible size for P10 Tet \n"}, {2, -1, 3, "  invalid solution degree -1 ! \n"},
      {1, 1, 3, " Incompatible size for P1 Edg \n"},     {2, 0, 3, " Incompatible size for P0 Tri \n"},
      {2, 11, 77, " Incompatible size for P11 Tri \n"},
  };
  for (const Case& c : cases) {
    std::vector<double> a(4 * 400, 7.0);
    int ok = -1;
    const std::string out = capture::output_of([&] { ok = qwk_setGeometry(c.dim, c.k, c.count, a.data()); });
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, c.line);
    for (double v : a) ASSERT_EQ(v, 7.0);
  }
  std::vector<double> a(16, 7.0);
  const std::string out = capture::output_of([&] { EXPECT_EQ(qwk_CreatePkGeometry(4, 3, a.data()), 0); });
  EXPECT_EQ(out, " Incompatible size for P3 Tet \n");
  for (double v : a) EXPECT_EQ(v, 7.0);
}

TEST(GaussRules, RectangleRuleIntegratesPolynomialsExactly) {
  // The largest rule has 64 * 64 = 4096 points stored from index 1, hence the extra element.
  std::vector<double> p(2 * 4097 + 2), w(4097);
  for (int order : {1, 2, 3, 7, 20, 32, 64}) {
    int n = 0;
    ASSERT_EQ(ini_square_prod(order, n, p.data(), w.data(), 0.0, 2.0, -1.0, 3.0), 1);
    ASSERT_EQ(n, order * order);
    double area = 0, mono = 0;
    // A Gauss rule with n points is exact up to degree 2n - 1 in each variable; the cap at 9 keeps
    // the powers moderate.
    const int deg = std::min(2 * order - 1, 9);
    for (int i = 1; i <= n; ++i) {
      area += w[i];
      mono += w[i] * std::pow(p[2 * i], deg) * std::pow(p[2 * i + 1], deg);
    }
    EXPECT_NEAR(area, 8.0, 1e-12);
    // Product of the integrals of x^deg over [0, 2] and y^deg over [-1, 3]. For order 1 it is 2 *
    // 4 = 8.
    const double exact =
        std::pow(2.0, deg + 1) / (deg + 1) * (std::pow(3.0, deg + 1) - std::pow(-1.0, deg + 1)) / (deg + 1);
    EXPECT_NEAR(mono, exact, 1e-10 * std::abs(exact)) << order;
    if (order > 1) {  // the x index outermost
      EXPECT_EQ(p[2], p[2 * order]);
      EXPECT_LT(p[2], p[2 * (order + 1)]);
    }
  }
  double x[3], wx[3];
  qwk_legendre(3, x, wx);
  EXPECT_NEAR(x[0], -0.7745966692414834, 1e-15);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_NEAR(wx[1], 0.8888888888888888, 1e-15);
  int n = 0;
  const std::string out =
      capture::output_of([&] { EXPECT_EQ(ini_square_prod(21, n, p.data(), w.data(), 0, 1, 0, 1), 0); });
  EXPECT_EQ(out, "Illegal value of NORDER = 21 \nLegal values are 1 to 20, 32 or 64 \n");
}
