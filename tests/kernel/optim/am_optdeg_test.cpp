/*
 * Checks vertex degrees and layer numbering on inputs small enough to count by hand. The degree
 * test builds two separate bipyramids, runs am_optdeg_ on them, then passes the same base array
 * and work record on to am_optdegfr_, so the two calls must keep this order. The layer test needs
 * no mesh: it walks a path stored as an adjacency list. Entity numbers start at 1, while the
 * vectors that hold them are indexed from 0.
 */
#include "kernel/optim/am_optdeg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"

namespace degfix {

// Two bipyramids side by side: a centre joined to a ring of `ring` points and two apexes (volume
// degree ring + 2), the hull triangles around each.
std::unique_ptr<cavfix::Cube> two_bipyramids(int ring1, int ring2) {
  std::vector<cavfix::FixPoint> pts;
  std::vector<std::array<int, 4>> tets, tris;
  double x0 = 0.0;
  for (int ring : {ring1, ring2}) {
    const int c = int(pts.size()) + 1;
    pts.push_back({x0, 0, 0, -1, 0, 0, 0});
    for (int i = 0; i < ring; ++i) {
      const double a = 2 * 3.141592653589793 * i / ring;
      pts.push_back({x0 + std::cos(a), std::sin(a), 0, 1, 0, 0, 0});
    }
    const int top = int(pts.size()) + 1, bot = top + 1;
    pts.push_back({x0, 0, 1, 0, 0, 0, 1});
    pts.push_back({x0, 0, -1, 0, 0, 0, -1});
    for (int i = 0; i < ring; ++i) {
      // The modulo closes the ring: with ring 8 and centre 1, i = 7 pairs a = 9 with b = 2.
      const int a = c + 1 + i, b = c + 1 + (i + 1) % ring;
      tets.push_back({c, a, b, top});
      // a and b swap places because the lower apex lies across the ring's plane; this keeps the
      // signed volume positive.
      tets.push_back({c, b, a, bot});
      tris.push_back({a, b, top, 1});
      tris.push_back({b, a, bot, 1});
    }
    x0 += 5.0;
  }
  return cavfix::make_mesh(pts, tets, tris, 4);
}

}  // namespace degfix

TEST(OptDeg, ReportsTheExtremesOfTheDegrees) {
  auto c = degfix::two_bipyramids(8, 3);  // interior degrees 10 and 5
  std::vector<int> base(std::size_t(c->mpoin), 0), esup(4096), ipos(4096), tstamp(std::size_t(c->melem), 0);
  StampCounter counter;
  DegreeWork w{4096, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), Vec1<int>(tstamp.data()), &counter};
  const std::string out = capture::output_of([&] {
    am_optdeg_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const int>(c->esuel.data(), 4),
               Vec1<const int>(c->lpoib.data()), Vec1<int>(base.data()), w, 100000);
  });
  EXPECT_TRUE(capture::has(out, "  degree computations \n")) << out;
  EXPECT_TRUE(capture::has(out, "  volume degree            5          10\n")) << out;
  EXPECT_TRUE(capture::has(out, "  nerror                   0\n")) << out;
  for (int v = 1; v <= c->np; ++v) EXPECT_GT(base[std::size_t(v - 1)], 0);

  // the boundary degree of the selected vertices only
  std::vector<int> map(std::size_t(c->np)), mark(std::size_t(c->np), 0), deg(std::size_t(c->np), -1);
  for (int v = 1; v <= c->np; ++v) map[std::size_t(v - 1)] = v;
  mark[1] = 1, mark[2] = 1, map[2] = 1;  // vertex 3 maps elsewhere
  am_optdegfr_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const int>(c->esuel.data(), 4),
               Vec1<int>(base.data()), Vec1<const int>(map.data()), Vec1<const int>(mark.data()), Vec1<int>(deg.data()), w);
  EXPECT_GT(deg[1], 0);
  EXPECT_EQ(deg[0], -1);
  EXPECT_EQ(deg[2], -1);
}

TEST(OptDeg, LayersFromSeeds) {
  // a path 1-2-3-4-5, vertex 6 isolated; seeds 3 (and a second seed column 1)
  const std::vector<int> start = {1, 2, 4, 6, 8, 9, 9}, adj = {2, 1, 3, 2, 4, 3, 5, 4};
  std::vector<int> list(6, 0), layer(6, -1);
  // Each column's first row holds the seed; 99 exceeds the six vertices, so reading the second row
  // would go out of range.
  const std::vector<int> seeds = {3, 99, 1, 99};  // leading dimension 2
  const int n = am_votopolen_(6, Cols<const int>(seeds.data(), 2), 2, Vec1<const int>(start.data()),
                              Vec1<const int>(adj.data()), Vec1<int>(list.data()), Vec1<int>(layer.data()));
  EXPECT_EQ(n, 5);
  // Seeds get layer 1, their neighbours 2 and 4 get 2, vertex 5 gets 3. Unreached vertex 6 gets 0,
  // replacing the initial -1, and is missing from the count of 5.
  EXPECT_EQ(layer, (std::vector<int>{1, 2, 1, 2, 3, 0}));
  EXPECT_EQ(list, (std::vector<int>{3, 1, 2, 4, 5, 0}));
}
