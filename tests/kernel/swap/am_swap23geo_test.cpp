/*
 * Swaps two tetrahedra sharing a face into three with swap23geo_ and checks the mesh tables around
 * the result. GeoPair holds the pair with its marks, vertex germs and one boundary triangle, and
 * its run method passes them by pointer, so a successful call changes the state that later calls
 * see. The tests therefore evaluate and refuse first, and swap last. Further tests cover a full
 * table, a swap that is undone, and the quality values of qgeo_.
 */
#include "kernel/swap/am_swap23geo.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "fixtures/capture.hpp"
#include "aiso_fixture.hpp"

namespace {

using aisofix::AisoMesh;

// The pair (1, 2, 3, 4) / (1, 2, 3, 5) on the triangle (1, 2, 3) with apices at heights top and
// -bottom; the face (1, 2, 4) of the first lies on the boundary (boundary triangle 1 there).
struct GeoPair {
  AisoMesh m;
  std::vector<int> mark, base, bface;
  int f = 0;  // face of tetrahedron 1 towards 2
  GeoPair(double top, double bottom, int room = 5)
      : m({0, 0, 0, 2, 0, 0, 1, 1.7, 0, 1, 0.55, top, 1.05, 0.6, -bottom}, {{1, 2, 3, 4}, {1, 2, 3, 5}}, room) {
    // Nonzero marks let the test see the swap reset them to 0, just as the zeros in base and bface
    // show which entries it fills.
    mark.assign(std::size_t(m.melem), 7);
    base.assign(5, 0);
    bface.assign(4, 0);
    for (int k = 1; k <= 4; ++k) {
      if (m.nb(k, 1) == 2) f = k;
      const auto fc = m.face(1, k);
      // Tetrahedron 1 owns the first four entries of esuel, so index k - 1 is its face k; -1 means
      // boundary triangle 1.
      if (fc == std::set<int>{1, 2, 4}) m.esuel[std::size_t(k - 1)] = -1;
    }
  }
  // Returns iok, the swapped or swappable face, or 0 when refused; lnew is dropped.
  int run(int ifac, int ieval, int mode, double thr, double& vmin, double& hmin, int& fmax, int& ierr) {
    int lnew[3] = {0, 0, 0}, iok = -1;
    swap23geo_(3, 4, m.melem, m.ne, 0, m.np, 1, ifac, ieval, mode, thr, m.intmat.data(), m.esuel.data(),
               mark.data(), base.data(), bface.data(), 0, m.coord.data(), m.vol.data(), vmin, hmin, fmax, lnew, iok,
               ierr);
    return iok;
  }
};

TEST(Swap23Geo, EvaluatesSwapsAndKeepsTheLinks) {
  GeoPair p(0.4, 0.4);
  double vmin = 0.0, hmin = 0.0;
  int fmax = -1, ierr = -1;
  const auto im = p.m.intmat, nb = p.m.esuel;
  EXPECT_EQ(p.run(p.f, 1, 1, 0.0, vmin, hmin, fmax, ierr), p.f);  // evaluate only
  EXPECT_GT(vmin, 0.0);
  // This hmin also sets the threshold of the next call, so the evaluation has to come first.
  EXPECT_GT(hmin, 0.0);
  EXPECT_EQ(fmax, 0);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(p.m.intmat, im);
  EXPECT_EQ(p.m.esuel, nb);
  // Height mode with a threshold above every altitude: flag 2, no swap.
  EXPECT_EQ(p.run(p.f, 0, 1, hmin * 1.01, vmin, hmin, fmax, ierr), 0);
  EXPECT_EQ(fmax, 2);
  EXPECT_EQ(p.m.ne, 2);
  // A boundary face is never swapped.
  for (int k = 1; k <= 4; ++k)
    if (p.m.nb(k, 1) < 0) {
      EXPECT_EQ(p.run(k, 0, 0, 0.0, vmin, hmin, fmax, ierr), 0);
    }
  // The swap itself.
  const double vol0 = p.m.volume();
  ASSERT_EQ(p.run(p.f, 0, 0, 0.0, vmin, hmin, fmax, ierr), p.f);
  EXPECT_EQ(p.m.ne, 3);
  EXPECT_NEAR(p.m.volume(), vol0, 1e-12);
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(p.mark[std::size_t(e - 1)], 0);
    for (int k = 1; k <= 4; ++k) {
      if (p.m.nb(k, e) == -1) {
        // The fourth entry of a bface record names the tetrahedron that owns the triangle, which
        // must follow the swap.
        EXPECT_EQ(p.bface[3], e);
      }
    }
  }
  // Each vertex's base entry must name a tetrahedron that holds it.
  for (int v = 1; v <= 5; ++v) {
    const auto t = p.m.tet(p.base[std::size_t(v - 1)]);
    EXPECT_TRUE(t[0] == v || t[1] == v || t[2] == v || t[3] == v) << "vertex " << v;
  }
  // Positive tetrahedra whose positive neighbours point back.
  for (int e = 1; e <= 3; ++e) {
    EXPECT_GT(p.m.v6(p.m.tet(e)), 0.0);
    for (int k = 1; k <= 4; ++k) {
      const int o = p.m.nb(k, e);
      if (o <= 0) continue;
      int back = 0;
      // Exactly one face of the neighbour may point back; 0 would be a broken link and 2 a
      // duplicated one.
      for (int j = 1; j <= 4; ++j) back += p.m.nb(j, o) == e;
      EXPECT_EQ(back, 1);
    }
  }
}

TEST(Swap23Geo, FullTableAndFailedCheck) {
  GeoPair full(0.4, 0.4, 0);
  double vmin = 0.0, hmin = 0.0;
  int fmax = 0, ierr = 0;
  EXPECT_EQ(full.run(full.f, 0, 0, 0.0, vmin, hmin, fmax, ierr), 0);
  EXPECT_EQ(ierr, 1);

  // A neighbour entry naming a tetrahedron without the face: the swap is undone whole.
  GeoPair p(0.4, 0.4);
  int k1 = 0;
  // A face of tetrahedron 2 without a neighbour contains vertex 5, which tetrahedron 1 lacks.
  for (int k = 1; k <= 4; ++k)
    if (p.m.nb(k, 2) == 0) k1 = k;
  ASSERT_GT(k1, 0);
  // Tetrahedron 2 starts at index 4, so k1 = 3 would write entry 6.
  p.m.esuel[std::size_t(4 + k1 - 1)] = 1;
  const auto im = p.m.intmat, nb = p.m.esuel;
  const auto vol = p.m.vol;
  capture::output_of([&] { EXPECT_EQ(p.run(p.f, 0, 0, 0.0, vmin, hmin, fmax, ierr), 0); });
  EXPECT_EQ(p.m.ne, 2);
  EXPECT_EQ(p.m.intmat, im);
  EXPECT_EQ(p.m.esuel, nb);
  EXPECT_EQ(p.m.vol[0], vol[0]);
  EXPECT_EQ(p.m.vol[1], vol[1]);
}

TEST(Swap23Geo, QgeoOfCoincidentAndRegularTetrahedra) {
  const std::vector<double> xyz = {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The first tetrahedron repeats point 1 and has no volume. The second is the unit corner: its
  // determinant is 1, and its slanted face has the cross product (1, 1, 1), of squared length 3.
  const int tets[8] = {1, 1, 1, 1, 2, 3, 4, 5};
  double res[4] = {-1, -1, -1, -1};
  int flag[2] = {-1, -1};
  qgeo_(1, 3, 4, 0, 2, 2, tets, xyz.data(), res, flag, 0.0);
  EXPECT_EQ(res[0], 0.0);
  EXPECT_EQ(flag[0], 0);
  EXPECT_DOUBLE_EQ(res[2], 1.0);
  EXPECT_DOUBLE_EQ(res[3], 1.0 / 3.0);  // 1 over the largest squared cross product (3)
  EXPECT_EQ(flag[1], 0);
  // The value 1/3 lies below the threshold 0.5, hence flag 2.
  qgeo_(1, 3, 4, 0, 2, 1, tets, xyz.data(), res, flag, 0.5);
  EXPECT_EQ(flag[1], 2);
}

}  // namespace
