#include "kernel/swap/am_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "swap_fixture.hpp"

namespace {

using swapfix::Pass;

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

std::array<int, 4> sorted_tet(const cavfix::Cube& c, int e) {
  std::array<int, 4> t;
  for (int k = 0; k < 4; ++k) t[std::size_t(k)] = c.intmat[std::size_t(e - 1) * 4 + std::size_t(k)];
  std::sort(t.begin(), t.end());
  return t;
}

// Moves interior vertex p most of the way to the plane of the opposite face of one of its
// tetrahedra, as long as its ball stays positive: a flat tetrahedron far worse than the rest.
void flatten_at(cavfix::Cube& c, int p) {
  Cols<int> tm(c.intmat.data(), 4);
  Cols<double> xyz(c.coord.data(), 3);
  const std::array<double, 3> p0 = {xyz(1, p), xyz(2, p), xyz(3, p)};
  for (int e = 1; e <= c.ne; ++e) {
    int k = 0;
    for (int j = 1; j <= 4; ++j)
      if (tm(j, e) == p) k = j;
    if (k == 0) continue;
    int f[3], n = 0;
    for (int j = 1; j <= 4; ++j)
      if (j != k) f[n++] = tm(j, e);
    const double* a = xyz.col(f[0]);
    const double* b = xyz.col(f[1]);
    const double* d = xyz.col(f[2]);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    double nrm[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    const double dist = ((p0[0] - a[0]) * nrm[0] + (p0[1] - a[1]) * nrm[1] + (p0[2] - a[2]) * nrm[2]) / len;
    for (int q = 0; q < 3; ++q) xyz(q + 1, p) = p0[std::size_t(q)] - 0.93 * dist * nrm[q] / len;
    bool positive = true;
    for (int g = 1; g <= c.ne && positive; ++g)
      positive = volsimp_(xyz.col(tm(1, g)), xyz.col(tm(2, g)), xyz.col(tm(3, g)), xyz.col(tm(4, g))) > 0.0;
    if (positive) return;
    for (int q = 0; q < 3; ++q) xyz(q + 1, p) = p0[std::size_t(q)];
  }
  FAIL() << "no flat tetrahedron made at vertex " << p;
}

TEST(SwapPasses, AFlatTetrahedronGetsABetterWorstQuality) {
  for (int istra : {0, 1, 2}) {
    auto c = cavfix::make_cube(3, 0, 2000, 0);
    flatten_at(*c, c->vid(1, 1, 1));
    swapfix::measure_all(*c);
    swapfix::expect_valid(*c);
    const double before = swapfix::worst(*c);
    Pass s(*c);
    am_setvolswapstra_(0, s.o.iopt.data(), s.o.dopt.data(), istra);
    s.run();
    EXPECT_GT(s.counters[2], 0) << "strategy " << istra;
    EXPECT_LT(swapfix::worst(*c), before) << "strategy " << istra;
    EXPECT_NEAR(swapfix::volume(*c), 27.0, 1e-10);
    swapfix::expect_valid(*c);
    // the counters that no swap of this pass raises
    EXPECT_EQ(s.counters[1], 0);
    EXPECT_EQ(s.counters[3], 0);
    EXPECT_EQ(s.counters[4], 0);
    if (istra <= 1) {
      EXPECT_EQ(s.counters[5], 0);
    }
  }
}

// A frozen domain (adaptation flag 0) keeps its tetrahedra and their mark -2, across compactions
// too; the tetrahedra moved into freed slots carry their own marks.
TEST(SwapPasses, MarksFollowTheirTetrahedraThroughCompactions) {
  for (int istra : {0, 2}) {
  SCOPED_TRACE(testing::Message() << "strategy " << istra);
  auto c = cavfix::make_cube(4, 0, 40, 0, true);
  swapfix::perturb(*c, 0.3, 11);
  swapfix::measure_all(*c);
  swapfix::expect_valid(*c);
  std::vector<std::array<int, 4>> frozen;
  for (int e = 1; e <= c->ne; ++e)
    if (c->coltet[std::size_t(e - 1)] == 2) frozen.push_back(sorted_tet(*c, e));
  std::sort(frozen.begin(), frozen.end());
  Pass s(*c);
  s.tagvol[1] = 0;
  am_setvolswapstra_(0, s.o.iopt.data(), s.o.dopt.data(), istra);
  am_setverbosity_(0, s.o.iopt.data(), s.o.dopt.data(), 3);
  testing::internal::CaptureStdout();
  s.run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(count_of(out, " compression swap "), 0);
  EXPECT_GT(s.counters[2], 0);
  std::vector<std::array<int, 4>> after;
  for (int e = 1; e <= c->ne; ++e) {
    if (c->intmat[std::size_t(e - 1) * 4] <= 0) continue;
    const int dom = c->coltet[std::size_t(e - 1)];
    EXPECT_EQ(s.mark[std::size_t(e - 1)], dom == 2 ? -2 : 0) << "tet " << e << " domain " << dom;
    if (dom == 2) after.push_back(sorted_tet(*c, e));
  }
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, frozen);
  EXPECT_NEAR(swapfix::volume(*c), 64.0, 1e-9);
  swapfix::expect_valid(*c);
  }
}

// Without a free slot the first swap cannot be made, and a compaction frees nothing: the sweep
// ends with its error line instead of trying the same tetrahedron again and again.
TEST(SwapPasses, NoRoomEndsTheSweepOnce) {
  auto c = cavfix::make_cube(2, 0, 0, 0);
  flatten_at(*c, c->vid(1, 1, 1));
  swapfix::measure_all(*c);
  const auto tets = c->intmat;
  Pass s(*c);
  testing::internal::CaptureStdout();
  s.run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GE(count_of(out, "  ## ERROR: AM_SWAPLIST: AM_SWAPGEN: NO MORE AVAILABLE SPACE "), 1);
  EXPECT_LE(count_of(out, "  ## ERROR: AM_SWAPLIST: AM_SWAPGEN: NO MORE AVAILABLE SPACE "), 2 * 19);
  EXPECT_EQ(c->intmat, tets);
  EXPECT_EQ(s.counters[2], 0);
  swapfix::expect_valid(*c);
}

TEST(SwapPasses, OptionsThatLeaveTheMeshAlone) {
  struct Case {
    const char* name;
    int volswap;
    double qunchk;
  };
  for (const Case& k : {Case{"swaps off", 0, -2.0}, Case{"nothing above the threshold", 1, 100.0}}) {
    auto c = cavfix::make_cube(3, 0, 2000, 0);
    swapfix::perturb(*c, 0.3, 7);
    swapfix::measure_all(*c);
    const auto tets = c->intmat;
    const int ne = c->ne;
    Pass s(*c);
    am_setvolswap_(0, s.o.iopt.data(), s.o.dopt.data(), k.volswap);
    am_setvolswapqunchk_(0, s.o.iopt.data(), s.o.dopt.data(), k.qunchk);
    s.run();
    EXPECT_EQ(c->ne, ne) << k.name;
    EXPECT_EQ(c->intmat, tets) << k.name;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.counters[i], 0) << k.name;
  }
}

// Front mode: the pool comes from the front list (a tetrahedron listed twice enters once), the
// lists of the sweeps are appended to it, marks of tetrahedra not listed stay.
TEST(SwapPasses, FrontModeTakesAndReturnsTheFront) {
  auto c = cavfix::make_cube(3, 0, 2000, 0);
  const int p = c->vid(1, 1, 1);
  flatten_at(*c, p);
  swapfix::measure_all(*c);
  int bad = 1;
  for (int e = 1; e <= c->ne; ++e)
    if (c->vele1[std::size_t(e - 1)] > c->vele1[std::size_t(bad - 1)]) bad = e;
  Pass s(*c);
  std::fill(s.mark.begin(), s.mark.end(), 5);
  s.front[0] = bad;
  s.front[1] = bad;
  s.nfro = 2;
  s.run(1);
  EXPECT_GT(s.counters[2], 0);
  EXPECT_GT(s.nfro, 2);
  int kept = 0;
  for (int e = 1; e <= 162; ++e)
    if (c->intmat[std::size_t(e - 1) * 4] > 0 && s.mark[std::size_t(e - 1)] == 5) ++kept;
  EXPECT_GT(kept, 100);
  swapfix::expect_valid(*c);
}

// Front mode with compactions: the front keeps naming the tetrahedra it listed (every list holds
// tetrahedra worse than the threshold, and a tetrahedron keeps its quality while it lives).
TEST(SwapPasses, TheFrontFollowsTheCompactions) {
  auto c = cavfix::make_cube(6, 0, 150, 0);
  swapfix::perturb(*c, 0.35, 3);
  for (int p = 0; p < c->np; ++p) c->met[std::size_t(p) * 6 + 5] = 25.0;
  swapfix::measure_all(*c);
  Pass s(*c);
  const double qthr = 3.0;
  am_setvolswapqunchk_(0, s.o.iopt.data(), s.o.dopt.data(), qthr);
  am_setverbosity_(0, s.o.iopt.data(), s.o.dopt.data(), 3);
  for (int e = 1; e <= c->ne; ++e)
    if (c->vele1[std::size_t(e - 1)] * swapfix::kNorm > qthr) s.front[std::size_t(s.nfro++)] = e;
  ASSERT_GT(s.nfro, 0);
  testing::internal::CaptureStdout();
  s.run(1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(count_of(out, " compression swap "), 0);
  EXPECT_GT(s.counters[2], 0);
  int live = 0;
  for (int i = 0; i < s.nfro; ++i) {
    const int e = s.front[std::size_t(i)];
    ASSERT_GE(e, 1);
    if (e > c->ne || c->intmat[std::size_t(e - 1) * 4] <= 0) continue;
    ++live;
    EXPECT_GT(c->vele1[std::size_t(e - 1)] * swapfix::kNorm, qthr) << "front entry " << i << " tet " << e;
  }
  EXPECT_GT(live, 0);
  swapfix::expect_valid(*c);
}

// The fast compaction after swaps: every live tetrahedron moves with its arrays and its extra
// array, the lists follow, the neighbours and boundary owners stay consistent.
TEST(FastCompaction, MovesTetrahedraWithTheirArraysAndLists) {
  auto c = cavfix::make_cube(3, 0, 4000, 0);
  swapfix::perturb(*c, 0.3, 5);
  swapfix::measure_all(*c);
  swapfix::SwapOptions o(2);
  swapfix::OneSwap sw;
  std::vector<int> holes;
  for (int t = 1; t <= 162; ++t) {
    sw.run(*c, o, t);
    if (sw.ierr == 0)
      for (int i = 0; i < sw.cav.nesup; ++i) holes.push_back(sw.elsup[std::size_t(i)]);
  }
  ASSERT_FALSE(holes.empty());
  std::vector<int> tag(std::size_t(c->melem), 0), base(std::size_t(c->np), 0), all, some;
  std::map<int, std::array<int, 4>> tets;
  std::map<int, double> qual;
  for (int e = 1; e <= c->ne; ++e)
    if (c->intmat[std::size_t(e - 1) * 4] > 0) {
      tag[std::size_t(e - 1)] = e;
      tets[e] = sorted_tet(*c, e);
      qual[e] = c->vele1[std::size_t(e - 1)];
      all.push_back(e);
      if (e % 3 == 0) some.push_back(e);
    }
  all.push_back(holes[0]);  // a dead entry is dropped
  int n1 = int(all.size()), n2 = int(some.size()), nfree = int(holes.size());
  const int nlive = int(tets.size());
  int memspace[8];
  inimemspace_(0, c->np, c->ne, c->nf, memspace);
  memspace[4] = nfree;
  cmprestetfast_(c->mesh.get(), 3, 4, c->np, 0, 0, c->ne, c->nf, c->coord.data(), c->intmat.data(), c->esuel.data(),
                 c->bface.data(), c->fsufa.data(), c->lfasu.data(), c->imark, c->lelem.data(), c->coltet.data(),
                 base.data(), c->velem.data(), c->vele1.data(), c->helem.data(), n1, all.data(), n2, some.data(), 1,
                 tag.data(), nfree, holes.data(), memspace);
  EXPECT_EQ(nfree, 0);
  EXPECT_EQ(memspace[4], 0);
  EXPECT_EQ(c->ne, nlive);
  for (int e = 1; e <= c->ne; ++e) {
    ASSERT_GT(c->intmat[std::size_t(e - 1) * 4], 0) << "slot " << e << " left empty";
    const int o = tag[std::size_t(e - 1)];
    EXPECT_EQ(sorted_tet(*c, e), tets[o]);
    EXPECT_EQ(c->vele1[std::size_t(e - 1)], qual[o]);
  }
  ASSERT_EQ(n1, nlive);
  std::vector<int> seen;
  for (int i = 0; i < n1; ++i) seen.push_back(tag[std::size_t(all[std::size_t(i)] - 1)]);
  std::vector<int> expect_all;
  for (const auto& kv : tets) expect_all.push_back(kv.first);
  EXPECT_EQ(seen, expect_all);
  for (int i = 0; i < n2; ++i) EXPECT_EQ(tag[std::size_t(some[std::size_t(i)] - 1)] % 3, 0);
  for (int p = 1; p <= c->np; ++p) {
    const int g = base[std::size_t(p - 1)];
    if (g == 0) continue;
    const auto t = sorted_tet(*c, g);
    EXPECT_TRUE(std::find(t.begin(), t.end(), p) != t.end()) << "germ of " << p;
  }
  swapfix::expect_valid(*c);
  EXPECT_NEAR(swapfix::volume(*c), 27.0, 1e-10);
}

}  // namespace

namespace {

// A cube far too coarse across z for its metric (sizes 1 along x and y, 1/50 along z): each pass
// keeps making new bad tetrahedra to work on, and the passes stop at the nineteenth, with work left.
TEST(SwapPasses, AtMostNineteenPasses) {
  const int n = 14;
  auto c = cavfix::make_cube(n, 0, 6 * n * n * n * 2, 0);
  swapfix::perturb(*c, 0.35, 3);
  for (int p = 0; p < c->np; ++p) c->met[std::size_t(p) * 6 + 5] = 2500.0;
  swapfix::measure_all(*c);
  Pass s(*c);
  am_setverbosity_(0, s.o.iopt.data(), s.o.dopt.data(), 3);
  testing::internal::CaptureStdout();
  s.run();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_of(out, " ipass = "), 19);
  // the list left by the last pass is not empty
  const std::size_t last = out.rfind(" nesw0 ");
  ASSERT_NE(last, std::string::npos);
  EXPECT_GT(std::stoi(out.substr(last + 7)), 0);
  EXPECT_EQ(count_of(out, " tested "), 19);
  EXPECT_NEAR(swapfix::volume(*c), double(n * n * n), 1e-8);
  swapfix::expect_valid(*c);
}

}  // namespace

namespace {

// The side of the unit cube holding the three vertices (0 to 5: x = 0, x = 1, y = 0, ... z = 1),
// -1 when none does.
int side_of(const cavfix::Cube& c, const int* v) {
  for (int s = 0; s < 6; ++s) {
    const double w = s % 2 == 0 ? 0.0 : 1.0;
    bool on = true;
    for (int k = 0; k < 3 && on; ++k) on = c.coord[std::size_t(v[k] - 1) * 3 + std::size_t(s / 2)] == w;
    if (on) return s;
  }
  return -1;
}

// The unit cube as a cone from one interior apex over the n x n grid triangles of its six sides,
// side s carrying reference ref[s]: each tetrahedron stands on one boundary triangle, those on the
// bottom flat under a low apex, so that the swaps re-mesh shells of edges from the apex to vertices
// on the cube's edges and corners, with boundary vertices as apexes. Every edge of the cube's
// edges is a ridge of the edge table, also between two sides of one reference.
std::unique_ptr<cavfix::Cube> cone_cube(int n, const std::array<double, 3>& apex, const std::array<int, 6>& ref) {
  const auto grid = cavfix::make_cube(n, 0, 0, 0);
  std::vector<cavfix::FixPoint> pts;
  std::vector<int> id(std::size_t(grid->np) + 1, 0);
  for (int p = 1; p <= grid->np; ++p) {
    const int b = grid->lpoib[std::size_t(p - 1)];
    if (b == 0) continue;
    const double* x = &grid->coord[std::size_t(p - 1) * 3];
    const double* nr = &grid->bconr[std::size_t(b - 1) * 5 + 2];
    pts.push_back({x[0] / n, x[1] / n, x[2] / n, grid->bconi[std::size_t(b - 1) * 6 + 3], nr[0], nr[1], nr[2]});
    id[std::size_t(p)] = int(pts.size());
  }
  pts.push_back({apex[0], apex[1], apex[2], -1, 0, 0, 0});
  const int a = int(pts.size());
  auto x = [&](int v) { return &pts[std::size_t(v - 1)].x; };
  std::vector<std::array<int, 4>> tris, tets;
  for (int f = 1; f <= grid->nf; ++f) {
    const int* t = &grid->bface[std::size_t(f - 1) * 4];
    tris.push_back({id[std::size_t(t[0])], id[std::size_t(t[1])], id[std::size_t(t[2])],
                    ref[std::size_t(grid->lfasu[std::size_t(f - 1)] - 1)]});
    std::array<int, 4> e = {tris.back()[0], tris.back()[1], tris.back()[2], a};
    const double* p0 = x(e[0]);
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = x(e[std::size_t(s) + 1])[q] - p0[q];
    const double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                       u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                       u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    if (det < 0.0) std::swap(e[1], e[2]);
    tets.push_back(e);
  }
  auto c = cavfix::make_mesh(pts, tets, tris, 4000);
  Cols<const int> bf(c->bface.data(), 4), fs(c->fsufa.data(), 4);
  for (int f = 1; f <= c->nf; ++f)
    for (int e = 0; e < 3; ++e) {
      const int g = fs(e + 1, f);
      if (g <= 0 || side_of(*c, &c->bface[std::size_t(g - 1) * 4]) == side_of(*c, &c->bface[std::size_t(f - 1) * 4]))
        continue;
      const int p = bf(1 + (e + 1) % 3, f), q = bf(1 + (e + 2) % 3, f);
      int found = 0;
      glotyphashefr_(c->mesh.get(), std::min(p, q), std::max(p, q), found, 1);
      EXPECT_EQ(found, 1) << "edge " << p << " " << q;
    }
  swapfix::measure_all(*c);
  return c;
}

// The live boundary triangles as (vertices from the smallest on, in their order; reference).
std::vector<std::array<int, 4>> boundary_of(const cavfix::Cube& c) {
  std::vector<std::array<int, 4>> b;
  for (int f = 0; f < c.nf; ++f) {
    const int* t = &c.bface[std::size_t(f) * 4];
    if (t[0] <= 0) continue;
    std::array<int, 3> v = {t[0], t[1], t[2]};
    std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
    b.push_back({v[0], v[1], v[2], c.lfasu[std::size_t(f)]});
  }
  std::sort(b.begin(), b.end());
  return b;
}

// The swap pass of the volume loop (strategy 2, every tetrahedron tried) on the cone cube re-meshes
// shells of edges that end on the cube's edges. With every surface blocked, as the loop and the
// optimisation call it, the boundary triangles stay as they are, with their orientation, and the
// volume with them; with none blocked, a triangle may be re-made only within its side of the cube,
// never across a ridge, also where one reference covers both sides of it: each triangle stays on
// one side with that side's reference, and the volume is kept.
TEST(SwapPasses, BoundaryApexesNextToTheCubeEdgesKeepTheDomain) {
  const std::array<int, 6> six = {1, 2, 3, 4, 5, 6}, one = {1, 1, 1, 1, 1, 1};
  const struct {
    const char* name;
    std::array<double, 3> apex;
    std::array<int, 6> ref;
  } cases[] = {{"apex 0.048 over the centre of the bottom", {0.5, 0.5, 0.048}, six},
               {"apex 0.036 over the bottom, off centre", {0.4, 0.55, 0.036}, six},
               {"apex 0.06 over the centre of the side y = 0", {0.5, 0.06, 0.45}, six},
               {"apex 0.048 over the bottom, one reference", {0.5, 0.5, 0.048}, one},
               {"apex 0.036 over the bottom, off centre, one reference", {0.4, 0.55, 0.036}, one}};
  for (const auto& cs : cases)
    for (const bool blocked : {true, false}) {
      SCOPED_TRACE(std::string(cs.name) + (blocked ? ", surfaces blocked" : ", surfaces free"));
      auto c = cone_cube(10, cs.apex, cs.ref);
      swapfix::expect_valid(*c);
      const auto before = boundary_of(*c);
      const double q0 = swapfix::worst(*c);
      Pass s(*c, 1);
      am_setvolswapstra_(0, s.o.iopt.data(), s.o.dopt.data(), 2);
      am_setvolswapqunchk_(0, s.o.iopt.data(), s.o.dopt.data(), 100.0);
      if (blocked) s.srfflag.assign(6, 1);
      s.run();
      EXPECT_GT(s.counters[2], 0);
      EXPECT_LT(swapfix::worst(*c), q0);
      EXPECT_NEAR(swapfix::volume(*c), 1.0, 1e-12);
      swapfix::expect_valid(*c);
      const auto after = boundary_of(*c);
      if (blocked) {
        EXPECT_EQ(after, before);
      }
      for (const auto& t : after) {
        const int sd = side_of(*c, t.data());
        ASSERT_GE(sd, 0) << "triangle " << t[0] << " " << t[1] << " " << t[2] << " across a cube edge";
        EXPECT_EQ(t[3], cs.ref[std::size_t(sd)]);
      }
    }
}

}  // namespace
