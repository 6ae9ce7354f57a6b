#include "kernel/adapt/am_longedge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/quality/am_metric.hpp"
#include "tests/kernel/swap/swap_fixture.hpp"

namespace {

constexpr double kLong = 1.41;

// The shell of the edge 1-2 (from (0, 0, -0.8) to (0, 0, 0.8), 1.6 long in the unit metric) with
// five ring vertices in the plane z = 0: vertex 3 at distance `near` from the edge's middle, the
// four others at 0.95 from the axis, wrapped in the layer of flat prisms so that every vertex is
// inside the mesh.
std::unique_ptr<cavfix::Cube> long_edge_shell(double near) {
  std::vector<std::array<double, 3>> p = {{0, 0, -0.8}, {0, 0, 0.8}, {near, 0, 0}};
  const double pi = std::acos(-1.0);
  for (int k = 1; k < 5; ++k) p.push_back({0.95 * std::cos(2 * pi * k / 5), 0.95 * std::sin(2 * pi * k / 5), 0});
  std::vector<std::array<int, 4>> tets;
  std::vector<std::array<int, 3>> hull;
  for (int r = 0; r < 5; ++r) {
    const int x = 3 + r, y = 3 + (r + 1) % 5;
    tets.push_back({1, 2, x, y});
    hull.push_back({1, x, y});
    hull.push_back({2, x, y});
  }
  return swapfix::wrapped(p, tets, hull, {0, 0, 0});
}

double len(const cavfix::Cube& c, int a, int b) {
  const double* pa = &c.coord[std::size_t(a - 1) * 3];
  const double* pb = &c.coord[std::size_t(b - 1) * 3];
  return getlenedg3_(pa, &c.met[std::size_t(a - 1) * 6], pb, &c.met[std::size_t(b - 1) * 6], 1);
}

bool holds_edge(const cavfix::Cube& c, int a, int b) {
  for (int e = 0; e < c.ne; ++e) {
    const int* v = &c.intmat[std::size_t(e) * 4];
    if (v[0] <= 0) continue;
    int n = 0;
    for (int k = 0; k < 4; ++k) n += v[k] == a || v[k] == b;
    if (n == 2) return true;
  }
  return false;
}

// A long edge with a ring vertex beside its middle: the split point (its middle) lies within the
// point filter's bound of that vertex, so the split passes drop it and the edge stays long. The
// removal re-meshes the shell as the ball of that vertex: the edge goes, the volume and every vertex
// are kept, each new tetrahedron is better than the shell's worst by the swaps' gain, and no new
// edge is long. With the ring vertex as far from the axis as the others the split point is free,
// and the reconnection would join ring vertices 1.8 apart: the edge stays.
TEST(LongEdgeRemoval, ReconnectsTheShellToTheRingVertexBesideTheMiddle) {
  struct Case {
    double near;
    bool filtered, removed;
  };
  const Case cases[] = {{0.45, true, true}, {0.95, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "ring vertex at " << k.near);
    auto c = long_edge_shell(k.near);
    ASSERT_GT(len(*c, 1, 2), kLong);
    const double mid[3] = {0, 0, 0};
    const double* m3 = &c->met[2 * 6];
    EXPECT_EQ(getlenedg3_(&c->coord[2 * 3], m3, mid, m3, 1) <= kFilterLen, k.filtered);
    const double vol = swapfix::volume(*c);
    double q0 = 0.0;  // the worst of the shell (its five tetrahedra come first)
    for (int e = 0; e < 5; ++e) q0 = std::max(q0, c->vele1[std::size_t(e)]);
    const int ne0 = c->ne;
    int io[kInsIoptLen];
    double ro[kInsRoptLen];
    inssetopt_(0, io, ro);
    insseticol_(0, io, ro, 1);
    inssetivolonly_(0, io, ro, 1);
    inssetnorempts_(0, io, ro, 1);
    inssetgeoapp_(0, io, ro, -1.0);
    std::vector<int> elsup(64), fasup(64);
    CavLists cav;
    cav.mesup = 64;
    cav.elsup = elsup.data();
    cav.mfsup = 64;
    cav.fasup = fasup.data();
    CavWork w(4);
    int ifull = 0;
    CavMesh m = c->view();
    const bool removed = am_remlongedge_(m, io, ro, 1, 1, kLong, cav, w, ifull);
    c->sync(m);
    EXPECT_EQ(removed, k.removed);
    EXPECT_EQ(ifull, 0);
    swapfix::expect_valid(*c);
    EXPECT_NEAR(swapfix::volume(*c), vol, 1e-12);
    EXPECT_EQ(holds_edge(*c, 1, 2), !k.removed);
    if (!k.removed) {
      EXPECT_EQ(c->ne, ne0);
      continue;
    }
    std::vector<int> used(std::size_t(c->np) + 1, 0);
    for (int e = 0; e < c->ne; ++e)
      if (c->intmat[std::size_t(e) * 4] > 0)
        for (int q = 0; q < 4; ++q) used[std::size_t(c->intmat[std::size_t(e) * 4 + std::size_t(q)])] = 1;
    for (int v = 1; v <= 7; ++v) EXPECT_EQ(used[std::size_t(v)], 1) << "vertex " << v << " removed";
    for (int e = ne0 + 1; e <= c->ne; ++e) {
      EXPECT_LT(c->vele1[std::size_t(e - 1)], 0.95 * q0) << "tet " << e;
      const int* v = &c->intmat[std::size_t(e - 1) * 4];
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) EXPECT_LE(len(*c, v[a], v[b]), kLong) << v[a] << "-" << v[b];
    }
  }
}

}  // namespace
