// Subdivision of Bernstein polynomials on edges, triangles and tetrahedra, the refinement checks
// and verdicts of curved elements, and the checks of quadratic elements from mesh arrays.
#include "kernel/curved/p2_validity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cad/vardoa_faadidbruno.hpp"
#include "fixtures/capture.hpp"
#include "kernel/curved/p2_coefs.hpp"

namespace {

int size_of(int d, int n) {
  return d == 1 ? n + 1 : d == 2 ? (n + 1) * (n + 2) / 2 : (n + 1) * (n + 2) * (n + 3) / 6;
}

// Value at the barycentric point l (d+1 entries) of the degree-n Bernstein array c of a simplex of
// dimension d (edge arrays: entry i is the multi-index (n-i, i)).
double bernstein(int d, int n, const double* c, const double* l) {
  double s = 0.0;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= (d >= 2 ? n - i : 0); ++j)
      for (int k = 0; k <= (d == 3 ? n - i - j : 0); ++k) {
        int a[4] = {0, 0, 0, 0}, pos = 0;
        if (d == 1) {
          a[0] = n - i, a[1] = i, pos = i;
        } else if (d == 2) {
          a[0] = i, a[1] = j, a[2] = n - i - j, pos = posTri(n, a[0], a[1], a[2]);
        } else {
          a[0] = i, a[1] = j, a[2] = k, a[3] = n - i - j - k, pos = posTet(n, a[0], a[1], a[2], a[3]);
        }
        double w = factorial(n);
        for (int r = 0; r <= d; ++r) w *= std::pow(l[r], a[r]) / factorial(a[r]);
        s += w * c[pos];
      }
  return s;
}

// The sub-elements of a split: vertex v of sub-element s at the parent barycentric point Q[s][v].
using Pieces = std::vector<std::vector<std::vector<double>>>;

std::vector<double> mid(int d, int i, int j, const double* wt) {
  std::vector<double> q(d + 1, 0.0);
  q[i] = wt[i] / (wt[i] + wt[j]);
  q[j] = wt[j] / (wt[i] + wt[j]);
  return q;
}
std::vector<double> vert(int d, int i) {
  std::vector<double> q(d + 1, 0.0);
  q[i] = 1.0;
  return q;
}

// Every sub-element evaluates to the parent at random points of it.
void expect_exact(int d, int n, const std::vector<double>& c, const std::vector<double>& out, const Pieces& Q,
                  std::mt19937& rng, const std::string& what) {
  const int sz = size_of(d, n);
  ASSERT_EQ(out.size(), Q.size() * sz) << what;
  std::uniform_real_distribution<double> U(0.0, 1.0);
  for (std::size_t s = 0; s < Q.size(); ++s)
    for (int trial = 0; trial < 5; ++trial) {
      std::vector<double> mu(d + 1);
      double sum = 0.0;
      for (double& x : mu) sum += (x = U(rng));
      std::vector<double> l(d + 1, 0.0);
      for (int v = 0; v <= d; ++v)
        for (int r = 0; r <= d; ++r) l[r] += mu[v] / sum * Q[s][v][r];
      for (double& x : mu) x /= sum;
      EXPECT_NEAR(bernstein(d, n, out.data() + s * sz, mu.data()), bernstein(d, n, c.data(), l.data()), 1e-11)
          << what << " degree " << n << " sub-element " << s + 1;
    }
}

// Sum of the volumes of the sub-elements, in parent units: 1 when they tile the parent.
double tiled_volume(int d, const Pieces& Q) {
  double tot = 0.0;
  for (const auto& p : Q) {
    if (d == 2) {
      const double a0 = p[1][1] - p[0][1], a1 = p[1][2] - p[0][2], b0 = p[2][1] - p[0][1], b1 = p[2][2] - p[0][2];
      tot += std::fabs(a0 * b1 - a1 * b0);
    } else {
      double m[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = p[r + 1][c + 1] - p[0][c + 1];
      tot += std::fabs(m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]));
    }
  }
  return tot;
}

}  // namespace

TEST(CurvedSubdivision, SubElementsEvaluateToTheParent) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> C(-1.0, 2.0);
  const double w2[2] = {0.3, 0.7}, w3[3] = {0.2, 0.3, 0.5}, w4[4] = {0.1, 0.2, 0.3, 0.4};
  const std::vector<double> s2(w2, w2 + 2), s3(w3, w3 + 3), s4(w4, w4 + 4);
  const Pieces edge = {{vert(1, 0), s2}, {s2, vert(1, 1)}};
  const Pieces tri3 = {{s3, vert(2, 1), vert(2, 2)}, {vert(2, 0), s3, vert(2, 2)}, {vert(2, 0), vert(2, 1), s3}};
  const auto m12 = mid(2, 0, 1, w3), m23 = mid(2, 1, 2, w3), m13 = mid(2, 0, 2, w3);
  const Pieces tri4 = {{vert(2, 0), m12, m13}, {m12, vert(2, 1), m23}, {m13, m23, vert(2, 2)}, {m23, m13, m12}};
  const Pieces tet4 = {{s4, vert(3, 1), vert(3, 2), vert(3, 3)},
                       {vert(3, 0), s4, vert(3, 2), vert(3, 3)},
                       {vert(3, 0), vert(3, 1), s4, vert(3, 3)},
                       {vert(3, 0), vert(3, 1), vert(3, 2), s4}};
  std::vector<double> M[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (i != j) M[i][j] = mid(3, i, j, w4);
  const Pieces tet8 = {{vert(3, 0), M[0][1], M[0][2], M[0][3]}, {M[0][1], vert(3, 1), M[1][2], M[1][3]},
                       {M[0][2], M[1][2], vert(3, 2), M[2][3]}, {M[0][3], M[1][3], M[2][3], vert(3, 3)},
                       {M[0][1], M[0][3], M[1][3], M[2][3]},    {M[0][1], M[1][2], M[1][3], M[2][3]},
                       {M[0][1], M[0][2], M[1][2], M[2][3]},    {M[0][1], M[0][2], M[0][3], M[2][3]}};
  // the sub-elements tile their parent
  EXPECT_NEAR(tiled_volume(2, tri3), 1.0, 1e-12);
  EXPECT_NEAR(tiled_volume(2, tri4), 1.0, 1e-12);
  EXPECT_NEAR(tiled_volume(3, tet4), 1.0, 1e-12);
  EXPECT_NEAR(tiled_volume(3, tet8), 1.0, 1e-12);
  for (int n = 1; n <= 4; ++n) {
    std::vector<double> ce(size_of(1, n)), ct(size_of(2, n)), cT(size_of(3, n)), out;
    for (double& x : ce) x = C(rng);
    for (double& x : ct) x = C(rng);
    for (double& x : cT) x = C(rng);
    SubdivideEdge(ce.data(), out, n, w2[0], w2[1]);
    expect_exact(1, n, ce, out, edge, rng, "SubdivideEdge");
    SubdivideTriangle3(ct.data(), out, n, w3[0], w3[1], w3[2]);
    expect_exact(2, n, ct, out, tri3, rng, "SubdivideTriangle3");
    SubdivideTriangle4(ct.data(), out, n, w3[0], w3[1], w3[2]);
    expect_exact(2, n, ct, out, tri4, rng, "SubdivideTriangle4");
    SubdivideTetra4(cT.data(), out, n, w4[0], w4[1], w4[2], w4[3]);
    expect_exact(3, n, cT, out, tet4, rng, "SubdivideTetra4");
    SubdivideTetra8(cT.data(), out, n, w4[0], w4[1], w4[2], w4[3]);
    expect_exact(3, n, cT, out, tet8, rng, "SubdivideTetra8");
  }
}

TEST(CurvedSubdivision, SmallCasesAndRefusals) {
  std::vector<double> out;
  const double e[2] = {1, 2};
  SubdivideEdge(e, out, 1, 0.5, 0.5);
  EXPECT_EQ(out, (std::vector<double>{1, 1.5, 1.5, 2}));
  // the linear 3-split in position order: (c010, c001, s), (s, c001, c100), (c010, s, c100)
  const double t[3] = {2, 3, 5};
  SubdivideTriangle3(t, out, 1, 0.2, 0.3, 0.5);
  const double s = 0.2 * 5 + 0.3 * 2 + 0.5 * 3;
  ASSERT_EQ(out.size(), 9u);
  const double want[9] = {2, 3, s, s, 3, 5, 2, s, 5};
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(out[i], want[i]) << i;
  // degree 0, bad weights and unknown types make no subdivision
  const auto [o0, c0] = capture::captured([&] { SubdivideEdge(e, out, 0, 0.5, 0.5); });
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(o0, "no subdivision\n");
  const auto [o1, c1] = capture::captured([&] { SubdivideTriangle(3, t, out, 1, 0.0, 0.5, 0.5); });
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(o1, " unproper input arguments u, v, w for triangle subdivision\n");
  const auto [o2, c2] = capture::captured([&] { SubdivideTriangle(5, t, out, 1, 0.2, 0.3, 0.5); });
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(o2, " subdvision in 5 of a HO triangle not implemented\n");
  const double T[4] = {1, 1, 1, 1};
  const auto [o3, c3] = capture::captured([&] { SubdivideTetra(8, T, out, 1, 0.25, 0.25, 0.25, 1.0); });
  EXPECT_EQ(o3, " unproper input arguments u, v, w, t for tetra subdivision\n");
  const auto [o4, c4] = capture::captured([&] { SubdivideTetra(6, T, out, 1, 0.25, 0.25, 0.25, 0.25); });
  EXPECT_EQ(o4, " subdvision in 6 of a HO tetra not implemented\n");
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(c0 + c1 + c2 + c3 + c4, -5);
  // the checks read a refused subdivision as undecided
  testing::internal::CaptureStdout();
  EXPECT_EQ(CheckJacobianOnTriangle(7, t, 1, 4, 0.2, 0.3, 0.5), kJacInvalid);
  EXPECT_EQ(CheckJacobianOnTetra(4, T, 1, 4, 0.25, 0.25, 0.25, 0.0), kJacInvalid);
  testing::internal::GetCapturedStdout();
}

TEST(CurvedSubdivision, IndexHelpers) {
  const int idx[6][3] = {{0, 2, 0}, {0, 1, 1}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {2, 0, 0}};
  for (int p = 0; p < 6; ++p) {
    EXPECT_EQ(posTri(2, idx[p][0], idx[p][1], idx[p][2]), p);
    EXPECT_EQ(poscc_(2, idx[p][0], idx[p][1], idx[p][2]), p + 1);
  }
  EXPECT_EQ(p2tribez2lag_(2, 0, 0), 1);
  EXPECT_EQ(p2tribez2lag_(0, 2, 0), 2);
  EXPECT_EQ(p2tribez2lag_(0, 0, 2), 3);
  EXPECT_EQ(p2tribez2lag_(1, 1, 0), 4);
  EXPECT_EQ(p2tribez2lag_(0, 1, 1), 5);
  EXPECT_EQ(p2tribez2lag_(1, 0, 1), 6);
  int r = 0;
  EXPECT_EQ(capture::output_of([&] { r = poscc_(2, 1, 1, 1); }), " poscc : wrong parameters in input \n");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(capture::output_of([&] { r = p2tribez2lag_(1, 1, 1); }), " p2tribez2lag : wrong parameters in input \n");
  EXPECT_EQ(r, -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(factorial(-1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No negative factorial !\n");
  EXPECT_EQ(factorial(4), 24);
  EXPECT_DOUBLE_EQ(powint(-2, 2.0), 0.25);
}

TEST(CurvedValidity, EdgeChecks) {
  const double bad[3] = {1, -1, 1}, good[3] = {1, 0.5, 1};
  EXPECT_EQ(CheckJacobianOnEdge(bad, 2, 4, 0.5, 0.5), kJacInvalid);
  EXPECT_DOUBLE_EQ(CheckJacobianOnEdge(good, 2, 4, 0.5, 0.5), 0.75);
  // (4, -1, 4) is positive: its halves (4, 1.5, 1.5) and (1.5, 1.5, 4) prove it
  const double deep[3] = {4, -1, 4};
  EXPECT_DOUBLE_EQ(CheckJacobianOnEdge(deep, 2, 4, 0.5, 0.5), 1.5);
  // positive at the middle, negative near x = 0.2: found by the recursion
  const double dip[4] = {1, -3, 4, 4};
  EXPECT_LT(CheckJacobianOnEdge(dip, 3, 4, 0.5, 0.5), 0.0);
  EXPECT_EQ(CheckJacobianOnEdge(dip, 3, 0, 0.5, 0.5), kJacInvalid);
}

TEST(CurvedValidity, TriangleVerdicts) {
  // P2 coefficients in position order: (0,2,0) V2, (0,1,1) E23, (0,0,2) V3, (1,1,0) E12, (1,0,1) E13, (2,0,0) V1
  struct Case {
    const char* what;
    double c[6];
    int16_t flag;
    int verdict;
  };
  const Case cases[] = {
      {"all positive", {1, 1, 1, 1, 1, 1}, 0, 0},
      {"mid-edge -1, no refinement", {1, -1, 1, 1, 1, 1}, 0, 1},
      {"mid-edge -1, ends 1 and 1", {1, -1, 1, 1, 1, 1}, 1, 1},
      {"mid-edge -1, ends 4 and 4", {4, -1, 4, 1, 1, 1}, 1, 0},
      {"mid-edge -1 on edge (1,2), ends 4 and 4", {4, 1, 1, -1, 1, 4}, 1, 0},
      {"mid-edge -1, flag 2 does not refine", {4, -1, 4, 1, 1, 1}, 2, 1},
      {"vertex 0", {1, 1, 0, 1, 1, 1}, 1, 1},
      {"edge 0 triggers nothing", {1, 0, 1, 0, 0, 1}, 0, 0},
  };
  double work[3];
  for (const Case& c : cases) EXPECT_EQ(CheckTriangleValidity(2, c.c, work, c.flag), c.verdict) << c.what;
  // degree 3: Jacobian degree 4 with an interior coefficient; the rest 1 (the polynomial 1)
  std::vector<double> c4(15, 1.0), w5(5);
  c4[posTri(4, 1, 1, 2)] = -0.5;
  EXPECT_EQ(CheckTriangleValidity(3, c4.data(), w5.data(), 0), 1);
  EXPECT_EQ(CheckTriangleValidity(3, c4.data(), w5.data(), 1), 0);
  c4[posTri(4, 1, 1, 2)] = -20;
  EXPECT_EQ(CheckTriangleValidity(3, c4.data(), w5.data(), 1), 1);
  // the refinement of a degree-3 triangle with a negative interior coefficient, both splits
  std::vector<double> c3(10, 1.0);
  c3[posTri(3, 1, 1, 1)] = -0.5;
  for (int type : {3, 4}) EXPECT_GT(CheckJacobianOnTriangle(type, c3.data(), 3, 4, 1.0 / 3, 1.0 / 3, 1.0 / 3), 0.0);
  c3[posTri(3, 1, 1, 1)] = -20;
  for (int type : {3, 4}) EXPECT_LT(CheckJacobianOnTriangle(type, c3.data(), 3, 4, 1.0 / 3, 1.0 / 3, 1.0 / 3), 0.0);
}

TEST(CurvedValidity, TetraVerdicts) {
  double ew[4], fw[10];
  std::vector<double> c(20, 1.0);
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 0), 0);
  // a vertex coefficient of 0: invalid whatever the flag
  c[posTet(3, 0, 0, 3, 0)] = 0.0;
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 0), 1);
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 1), 1);
  c.assign(20, 1.0);
  // an edge coefficient of 0 is not negative
  c[posTet(3, 2, 1, 0, 0)] = 0.0;
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 0), 0);
  // the only negative coefficient the inner one of the face opposite vertex 1: the face's 4-split decides
  c.assign(20, 1.0);
  c[posTet(3, 0, 1, 1, 1)] = -0.1;
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 0), 1);
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 1), 0);
  c[posTet(3, 0, 1, 1, 1)] = -5;  // the face's cubic is negative at its centre
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 1), 1);
  // two inner coefficients of one edge negative, the edge positive: (4, -1, -1, 4) along (1,2)
  c.assign(20, 4.0);
  c[posTet(3, 2, 1, 0, 0)] = -1;
  c[posTet(3, 1, 2, 0, 0)] = -1;
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 0), 1);
  EXPECT_EQ(CheckTetraValidity(2, c.data(), ew, fw, 1), 0);
  // degree 4 with a negative interior coefficient, both splits
  std::vector<double> c4(35, 1.0);
  c4[posTet(4, 1, 1, 1, 1)] = -0.5;
  for (int type : {4, 8}) EXPECT_GT(CheckJacobianOnTetra(type, c4.data(), 4, 4, 0.25, 0.25, 0.25, 0.25), 0.0);
  c4[posTet(4, 1, 1, 1, 1)] = -20;
  for (int type : {4, 8}) EXPECT_LT(CheckJacobianOnTetra(type, c4.data(), 4, 4, 0.25, 0.25, 0.25, 0.25), 0.0);
}

namespace {

// Whitespace-separated tokens of s.
std::vector<std::string> tokens(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

}  // namespace

TEST(CurvedValidity, QuadraticElementsFromMeshArrays) {
  // points 1-3 a counter-clockwise triangle, 4-6 its edge midpoints (1,2), (2,3), (3,1)
  std::vector<double> xy = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0, 0, 0.5, 0.5, 0, 0, 0.5, 0};
  const int ccw[3] = {1, 2, 3}, ccwho[3] = {4, 5, 6};
  const int cw[3] = {1, 3, 2}, cwho[3] = {6, 5, 4};
  int verdict = -1;
  for (int16_t flag : {0, 1}) {
    am_checkval_p2tri_(xy.data(), ccw, ccwho, flag, verdict);
    EXPECT_EQ(verdict, 0) << flag;
    am_checkval_p2tri_(xy.data(), cw, cwho, flag, verdict);
    EXPECT_EQ(verdict, 1) << flag;
  }
  // a mid-edge node pulled across the triangle folds it
  std::vector<double> bent = xy;
  bent[3 * 3 + 1] = 0.8;  // node of edge (1,2) at (0.5, 0.8)
  am_checkval_p2tri_(bent.data(), ccw, ccwho, int16_t(1), verdict);
  EXPECT_EQ(verdict, 1);

  // a positive tetrahedron: vertices 1-4, mid-edge nodes 5-10
  std::vector<double> tx = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int tv[4] = {1, 2, 3, 4}, ed[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  for (const auto& e : ed)
    for (int c = 0; c < 3; ++c) tx.push_back(0.5 * (tx[3 * e[0] + c] + tx[3 * e[1] + c]));
  const int th[6] = {5, 6, 7, 8, 9, 10};
  const int tvr[4] = {2, 1, 3, 4}, thr[6] = {5, 7, 6, 9, 8, 10};
  for (int16_t flag : {0, 1}) {
    am_checkval_p2tet_(tx.data(), tv, th, flag, verdict);
    EXPECT_EQ(verdict, 0) << flag;
    am_checkval_p2tet_(tx.data(), tvr, thr, flag, verdict);
    EXPECT_EQ(verdict, 1) << flag;
  }
  tx[3 * 7 + 2] = 1.5;  // node of edge (1,4) pushed far beyond vertex 4
  am_checkval_p2tet_(tx.data(), tv, th, int16_t(1), verdict);
  EXPECT_EQ(verdict, 1);
}

TEST(CurvedValidity, PlanarQuadraticMeshReport) {
  // the unit square as two counter-clockwise triangles, nodes at the edge midpoints
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,              // 1-4 corners
                                   0.5, 0, 0, 1, 0.5, 0, 0.5, 0.5, 0, 0.5, 1, 0, 0, 0.5, 0};  // 5-9
  std::vector<int> tri = {1, 2, 3, 1, 3, 4}, ho = {5, 6, 7, 7, 8, 9};
  const std::string ok = capture::output_of(
      [&] { am_p2trivalidity_(2, {xyz.data(), 3}, {tri.data(), 3}, {ho.data(), 3}); });
  EXPECT_EQ(tokens(ok), (std::vector<std::string>{"Number", "of", "invalid", "P2", "triangles", "for", "2D", "mesh",
                                                  "0"}));
  // the second triangle turned clockwise: reported once, first at (0,0,2)
  tri = {1, 2, 3, 1, 4, 3};
  ho = {5, 6, 7, 9, 8, 7};
  const std::string bad = capture::output_of(
      [&] { am_p2trivalidity_(2, {xyz.data(), 3}, {tri.data(), 3}, {ho.data(), 3}); });
  const std::vector<std::string> t = tokens(bad);
  ASSERT_EQ(t.size(), 24u) << bad;
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 11),
            (std::vector<std::string>{"p2", "triangle", "2", "is", "invalid", "bezier", "coefficients", "are", "0",
                                      "0", "2"}));
  EXPECT_LT(std::stod(t[14]), 0.0);
  EXPECT_EQ(t.back(), "1");
  EXPECT_EQ(capture::count_of(bad, "is invalid"), 1);
}

TEST(CurvedValidity, StraightTriangulationOrientationAndFlatOrTurnedTriangles) {
  // the unit square in four triangles around (0.5, 0.5), counter-clockwise; point 6 sits on the
  // boundary edge (0,0)-(1,0), point 7 far off it
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0.5, 0, 0.5, 0, 0, 0.5, -1e-3, 0};
  struct Case {
    const char* what;
    std::vector<int> tri;  // 4 a triangle, the fourth the reference; first vertex 0: dead
    int orient, nbad, first;
  };
  const std::vector<Case> cases = {
      {"valid", {1, 2, 5, 1, 2, 3, 5, 1, 3, 4, 5, 1, 4, 1, 5, 1}, 1, 0, 0},
      {"valid, read clockwise", {1, 2, 5, 1, 2, 3, 5, 1, 3, 4, 5, 1, 4, 1, 5, 1}, -1, 4, 1},
      {"one turned", {1, 2, 5, 1, 3, 2, 5, 1, 3, 4, 5, 1, 4, 1, 5, 1}, 1, 1, 2},
      {"one flat", {1, 2, 5, 1, 1, 6, 2, 1, 3, 4, 5, 1}, 1, 1, 2},
      {"one nearly flat but valid", {1, 7, 2, 1}, 1, 0, 0},
      {"flat but dead", {1, 2, 5, 1, 0, 6, 2, 1}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const int n = int(c.tri.size() / 4);
    int first = -1;
    EXPECT_EQ(p2_straight_invalid_(n, {xyz.data(), 3}, {c.tri.data(), 4}, c.orient, first), c.nbad) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
  }
  std::vector<int> ccw = {1, 2, 5, 1, 2, 3, 5, 1}, cw = {1, 5, 2, 1, 2, 5, 3, 1};
  EXPECT_EQ(p2_planar_orientation_(2, {xyz.data(), 3}, {ccw.data(), 4}), 1);
  EXPECT_EQ(p2_planar_orientation_(2, {xyz.data(), 3}, {cw.data(), 4}), -1);
}
