#include "metric/zub_fdgrad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/meshes.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

// The 2x2x2 cube on [0,2]^3 with its middle vertex moved off the grid planes, so that rays from it
// cross the faces around it inside them.
struct Block {
  fixtures::TetMesh m = fixtures::cube(2);
  static constexpr int kMiddle = 14;
  Block() {
    double* p = &m.coord[3 * (kMiddle - 1)];
    p[0] += 0.1, p[1] += 0.13, p[2] -= 0.07;
  }
  // The tetrahedra around the middle and the local number of the middle in each.
  void ball(std::vector<int>& tets, std::vector<int>& local) const {
    for (int e = 1; e <= m.ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (m.intmat[4 * (e - 1) + k - 1] == kMiddle) tets.push_back(e), local.push_back(k);
  }
};

}  // namespace

TEST(FdGradient, LinearFieldsHaveExactFirstAndZeroSecondDifferences) {
  Block b;
  for (int e = 1; e <= b.m.ne; ++e) ASSERT_GT(b.m.det(e), 0);
  std::vector<int> tets, local;
  b.ball(tets, local);
  const double grad[2][3] = {{2, -3, 0.5}, {1, 1, 0}};
  std::vector<double> f(2 * std::size_t(b.m.np));
  for (int p = 0; p < b.m.np; ++p)
    for (int k = 0; k < 2; ++k) {
      const double* x = &b.m.coord[3 * p];
      f[2 * p + k] = 1 + grad[k][0] * x[0] + grad[k][1] * x[1] + grad[k][2] * x[2];
    }
  const double dirs[4][3] = {{1, 0.1, 0.05}, {0.07, 1, 0.2}, {0.1, 0.3, 1}, {1, 1, 1}};
  int fail[4] = {9, 9, 9, 9}, ierr = 9;
  double d1[8] = {}, d2[8] = {};
  zub_fdgradient_(3, 4, b.m.np, 0, 2, Cols<const double>(b.m.coord.data(), 3), Cols<const double>(f.data(), 2),
                  Cols<const int>(b.m.intmat.data(), 4), Block::kMiddle, 4, &dirs[0][0], fail, d1, d2, int(tets.size()),
                  tets.data(), local.data(), ierr);
  EXPECT_EQ(ierr, 0);
  for (int j = 0; j < 4; ++j) {
    ASSERT_EQ(fail[j], 0) << j;
    const double* r = dirs[j];
    const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (int k = 0; k < 2; ++k) {
      const double want = (grad[k][0] * r[0] + grad[k][1] * r[1] + grad[k][2] * r[2]) / len;
      EXPECT_NEAR(d1[j + 4 * k], want, 1e-12) << j << " " << k;
      EXPECT_NEAR(d2[j + 4 * k], 0.0, 1e-12) << j << " " << k;
    }
  }
}

TEST(FdGradient, TooManyFieldsOrDirectionsAreRefused) {
  Block b;
  std::vector<double> f(10 * std::size_t(b.m.np), 0.0), dirs(30, 1.0), d1(100), d2(100);
  std::vector<int> fail(10);
  const int tet = 1, face = 1;
  int ierr = 0;
  testing::internal::CaptureStdout();
  zub_fdgradient_(3, 4, b.m.np, 0, 10, Cols<const double>(b.m.coord.data(), 3), Cols<const double>(f.data(), 10),
                  Cols<const int>(b.m.intmat.data(), 4), 1, 1, dirs.data(), fail.data(), d1.data(), d2.data(), 1, &tet,
                  &face, ierr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " ## ERROR: ZUB_FDGRADIENT: NUMBER OF SOLUTION TOO LARGE \n");
  EXPECT_EQ(ierr, 1);
}

// A star of 8 tetrahedra around P = (0,0,0) (vertex 1): a prism with its top triangle at z = 1 and
// its bottom one at z = -1, the sides split in two triangles each. A ray along z from P crosses the
// two flat ends, where a field of z alone is interpolated exactly.
TEST(FdGradient, SquaredWallDistanceHasTheHessianOfTheChainRule) {
  const double xy[3][2] = {{2, 0}, {-1, 2}, {-1, -2}};
  std::vector<double> coord = {0, 0, 0};
  for (int z : {1, -1})
    for (const auto& q : xy) coord.insert(coord.end(), {q[0], q[1], double(z)});
  // Top vertices 2..4, bottom ones 5..7.
  std::vector<int> intmat = {1, 2, 3, 4, 1, 5, 6, 7};
  for (int i = 0; i < 3; ++i) {
    const int a = 2 + i, b = 2 + (i + 1) % 3;
    intmat.insert(intmat.end(), {1, a, b, b + 3, 1, a, b + 3, a + 3});
  }
  const int np = 7, ne = 8;
  std::vector<int> esuel(4 * std::size_t(ne), 0);
  for (int e = 0; e < ne; ++e)
    for (int k = 0; k < 4; ++k)
      for (int o = 0; o < ne && esuel[4 * e + k] == 0; ++o) {
        if (o == e) continue;
        int shared = 0;
        for (int a = 0; a < 4; ++a)
          if (a != k)
            for (int c = 0; c < 4; ++c) shared += intmat[4 * e + a] == intmat[4 * o + c];
        if (shared == 3) esuel[4 * e + k] = o + 1;
      }
  const double kUnset = 7.0;
  std::vector<double> u(np), d(np), e(3 * std::size_t(np), 0.0), g, hd(6 * std::size_t(np), 0.0),
      hess(6 * std::size_t(np), kUnset), align(np);
  for (int p = 0; p < np; ++p) {
    d[p] = coord[3 * p + 2] + 2;  // the distance to the wall z = -2
    u[p] = d[p] * d[p];
    e[3 * p + 2] = 1.0;
  }
  g = e;
  std::vector<int> skip(np, 0), base(np, 0), stamp(ne, 0);
  StampCounter counter(0);
  counter.attach(stamp.data(), &ne);
  zub_mapdisthess_(0, 3, counter, 6, ne, np, Cols<const double>(coord.data(), 3), Vec1<const int>(skip.data()),
                   Cols<const int>(intmat.data(), 4), Cols<const int>(esuel.data(), 4), Vec1<const double>(u.data()),
                   Cols<const double>(g.data(), 3), Cols<double>(hess.data(), 6), Vec1<double>(align.data()),
                   Vec1<int>(base.data()), Vec1<int>(stamp.data()), Vec1<const double>(d.data()),
                   Cols<const double>(e.data(), 3), Cols<const double>(hd.data(), 6));
  const double want[6] = {0, 0, 0, 0, 0, 2};  // u' H(d) + u'' grad d grad d^T, with H(d) = 0 and u'' = 2
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(hess[k], want[k], 1e-12) << k;
  for (int p = 0; p < np; ++p) EXPECT_NEAR(align[p], 1.0, 1e-15);
  // The outer vertices see one side at most: a one-sided u' times H(d) = 0, or what they had.
  for (int p = 1; p < np; ++p) {
    const double h0 = hess[6 * std::size_t(p)];
    EXPECT_TRUE(h0 == 0.0 || h0 == kUnset) << p;
    for (int k = 1; k < 6; ++k) EXPECT_EQ(hess[6 * std::size_t(p) + k], h0) << p << " " << k;
  }
}
