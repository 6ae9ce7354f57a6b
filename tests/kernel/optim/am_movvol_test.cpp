// The volume smoothing pass on small cubes whose interior vertices are shaken: the tolerance of the
// sweeps, the cases that move nothing, and the invariants of a smoothing (vertex count, valid
// elements, stored measures those of the geometry, no worse worst quality, the front list it hands
// on); and the alternation with the swap pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/optim/am_movvol.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/optim/optimfix.hpp"

namespace {

// The cube [0,1]^3 of n^3 cells in the metric of size 1/n (anisotropy `stretch` along z), every
// interior vertex shaken by up to `jitter` cell sizes in each direction.
std::unique_ptr<msh> shaken_cube(int n, double jitter, double stretch = 1.0, unsigned seed = 7) {
  auto c = fixtures::patch::structured_cube(n);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-jitter / n, jitter / n);
  for (int p = 0; p < c.np; ++p)
    if (c.lpoib[std::size_t(p)] == 0)
      for (int q = 0; q < 3; ++q) c.coord[std::size_t(3 * p + q)] += d(gen);
  std::vector<double> met(6 * std::size_t(c.np), 0.0);
  for (int p = 0; p < c.np; ++p) {
    met[std::size_t(6 * p)] = met[std::size_t(6 * p + 3)] = double(n * n);
    met[std::size_t(6 * p + 5)] = double(n * n) * stretch * stretch;
  }
  optimfix::Source s;
  s.np = c.np, s.ne = c.ne, s.nf = c.nf, s.nb = c.nb;
  s.coord = c.coord.data(), s.met = met.data();
  s.intmat = c.intmat.data(), s.esuel = c.esuel.data(), s.bface = c.bface.data(), s.fsufa = c.fsufa.data();
  s.lfasu = c.lfasu.data(), s.coltet = c.coltet.data(), s.lpoib = c.lpoib.data();
  s.bconi = c.bconi.data(), s.bconr = c.bconr.data();
  return optimfix::record(s);
}

double worst(const msh& m) {
  double q = 0.0;
  for (int t = 1; t <= m.nelem; ++t) q = std::max(q, m.vele1[t - 1]);
  return q;
}

// Every tetrahedron valid, its stored 6V and quality those of its geometry and metric.
void expect_valid(const msh& m) {
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  for (int t = 1; t <= m.nelem; ++t) {
    const int* v = m.intmat + 4 * std::size_t(t - 1);
    double vol = 0, qua = 0, hgt = 0;
    int flag = 0;
    qualtet0_(v[0], v[1], v[2], v[3], xyz, met, vol, qua, hgt, flag, 1, -1.0);
    ASSERT_GT(optimfix::det6(m, t), 0.0) << "tetrahedron " << t;
    EXPECT_NEAR(m.velem[t - 1], vol, 1e-12 * std::fabs(vol)) << "tetrahedron " << t;
    EXPECT_NEAR(m.vele1[t - 1], qua, 1e-9 * qua) << "tetrahedron " << t;
  }
}

std::vector<double> coords(const msh& m) { return std::vector<double>(m.coord, m.coord + 3 * m.npoin); }

struct Pass {
  int counts[6] = {-1, -1, -1, -1, -1, -1};
  std::vector<int> front;
  std::string out;
};

// One pass of am_movvol_ over every tetrahedron (or, with `front`, over that list), one domain.
Pass smooth(msh& m, std::vector<int> front = {}) {
  Pass p;
  const int tagvol[1] = {1};
  MovVolWork w(m.nemax);
  const int ifront = front.empty() ? 0 : 1;
  const int mfront = int(front.size()) + m.nelem;
  int nfront = int(front.size());
  front.resize(std::size_t(mfront));
  p.out = capture::output_of([&] {
    am_movvol_(m, m.ndom, Vec1<const int>(tagvol), w, ifront, mfront, nfront, front.data(), p.counts);
  });
  front.resize(std::size_t(nfront));
  p.front = front;
  return p;
}

// The " tolqua " value of every sweep line of a pass at verbosity 2.
std::vector<double> tolerances(const std::string& out) {
  std::vector<double> t;
  for (std::size_t at = out.find(" tolqua "); at != std::string::npos; at = out.find(" tolqua ", at + 1)) {
    std::istringstream in(out.substr(at + 8, 40));
    double v = 0;
    in >> v;
    t.push_back(v);
  }
  return t;
}

}  // namespace

TEST(VolumeSmoothing, ToleranceShrinksOverTheSweeps) {
  auto m = shaken_cube(5, 0.3, 4.0);
  at(m->iopt, Iopt::verbosity) = 2;
  am_setvolsmoo_(0, m->iopt, m->dopt, 1);
  am_setvolsmooqunchk_(0, m->iopt, m->dopt, 1.0);  // every tetrahedron is a candidate
  am_setvolsmootolqua_(0, m->iopt, m->dopt, 1.5);
  const int np = m->npoin;
  const Pass p = smooth(*m);
  const std::vector<double> t = tolerances(p.out);
  const double want[] = {1.5, 1.35, 1.215, 1.0935, 0.99, 0.99};
  ASSERT_GE(t.size(), 5u) << p.out;
  for (std::size_t k = 0; k < std::min(t.size(), std::size(want)); ++k) EXPECT_NEAR(t[k], want[k], 1e-12) << k;
  EXPECT_NE(p.out.find(" constrained tetra(s) on surface/domain "), std::string::npos);
  EXPECT_GT(p.counts[0], 0);
  EXPECT_EQ(m->npoin, np);
  expect_valid(*m);
}

TEST(VolumeSmoothing, ImprovesTheWorstAndHandsOnTheBadTetrahedra) {
  // the default tolerance (0.99) on the whole mesh, then in front-list mode on every tetrahedron
  for (const bool front : {false, true}) {
    SCOPED_TRACE(front ? "front list" : "scan");
    auto m = shaken_cube(4, 0.3, 3.0);
    am_setvolsmoo_(0, m->iopt, m->dopt, 1);
    am_setvolsmooqunchk_(0, m->iopt, m->dopt, 1.0);
    const double before = worst(*m);
    const std::vector<double> x0 = coords(*m);
    std::vector<int> list;
    if (front)
      for (int t = 1; t <= m->nelem; ++t) list.push_back(t);
    const int n0 = int(list.size());
    const Pass p = smooth(*m, list);
    EXPECT_GT(p.counts[0], 0);
    EXPECT_EQ(coords(*m).size(), x0.size());
    EXPECT_LT(worst(*m), before);
    expect_valid(*m);
    // boundary vertices stay where they were
    for (int v = 1; v <= m->npoin; ++v)
      if (m->lpoib[v - 1] != 0) {
        for (int q = 0; q < 3; ++q) EXPECT_EQ(m->coord[3 * (v - 1) + q], x0[std::size_t(3 * (v - 1) + q)]);
      }
    // the appended tetrahedra are live, worse than the threshold and each there once
    const std::set<int> added(p.front.begin() + n0, p.front.end());
    EXPECT_EQ(added.size(), p.front.size() - std::size_t(n0));
    for (const int t : added) EXPECT_GT(m->vele1[t - 1], 1.0 / kQualScale);
  }
}

TEST(VolumeSmoothing, CasesThatMoveNothing) {
  struct Case {
    const char* name;
    int n;
    std::function<void(msh&)> set;
  };
  const std::vector<Case> cases = {
      {"no tetrahedra", 2, [](msh& m) { m.nelem = 0; }},
      {"smoothing off", 2, [](msh& m) { am_setvolsmoo_(0, m.iopt, m.dopt, 0); }},
      {"every bad tetrahedron has four boundary vertices", 1, [](msh&) {}},
      {"threshold above every quality", 2, [](msh& m) { am_setvolsmooqunchk_(0, m.iopt, m.dopt, 1e6); }},
      {"no free vertex slot", 2, [](msh& m) { m.npmax = m.npoin; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = shaken_cube(c.n, 0.3, 3.0);
    am_setvolsmoo_(0, m->iopt, m->dopt, 1);
    am_setvolsmooqunchk_(0, m->iopt, m->dopt, 1.0);
    c.set(*m);
    const std::vector<double> x0 = coords(*m);
    const std::vector<double> q0(m->vele1, m->vele1 + m->nemax);
    const Pass p = smooth(*m);
    for (const int k : p.counts) EXPECT_EQ(k, 0);
    EXPECT_EQ(coords(*m), x0);
    EXPECT_EQ(std::vector<double>(m->vele1, m->vele1 + m->nemax), q0);
    if (m->npmax == m->npoin) {
      EXPECT_NE(p.out.find(" ** warning : not enough memory to perform point smoothing "), std::string::npos);
    }
  }
}

TEST(VolumeSmoothing, AlternationWithTheSwapPass) {
  auto m = shaken_cube(4, 0.3, 3.0);
  am_setvolsmoo_(0, m->iopt, m->dopt, 1);
  am_setvolsmooqunchk_(0, m->iopt, m->dopt, 1.0);
  const int tagvol[1] = {1};
  MovVolWork w(m->nemax);
  std::vector<int> front(std::size_t(m->nemax)), srf(std::size_t(m->nsurf), 0);
  int ifront = 0, nfront = 0, smoost[6], swapst[6], maxpass = 0;
  const double before = worst(*m);
  // both switches off: nothing at all
  std::string out = capture::output_of([&] {
    std_smoswap_(*m, 1, Vec1<const int>(tagvol), srf.data(), w, ifront, m->nemax, nfront, front.data(), smoost, 20,
                 swapst, 1e30, 1e30, 0, 0, maxpass);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(maxpass, 0);
  // smoothing only, from every tetrahedron worse than the regular one
  out = capture::output_of([&] {
    std_smoswap_(*m, 1, Vec1<const int>(tagvol), srf.data(), w, ifront, m->nemax, nfront, front.data(), smoost, 20,
                 swapst, 1.0 / kQualScale, 1e30, 1, 0, maxpass);
  });
  EXPECT_EQ(maxpass, 20);
  EXPECT_EQ(ifront, 1);
  EXPECT_EQ(srf, std::vector<int>(srf.size(), 1));
  EXPECT_NE(out.find(" global front "), std::string::npos);
  EXPECT_NE(out.find("    Iteration    1               0 swap performed          0 swap rejected          0 removed"),
            std::string::npos)
      << out;
  EXPECT_EQ(smoost[0], 0);  // the last pass moved nothing
  EXPECT_LT(worst(*m), before);
  expect_valid(*m);
}

TEST(VolumeOptimisation, SmoothingImprovesTheFinalQuality) {
  OptimStats with, without;
  for (const int smoo : {0, 1}) {
    auto m = shaken_cube(4, 0.3, 3.0);
    am_setvolsmoo_(0, m->iopt, m->dopt, smoo);
    am_setvolswap_(0, m->iopt, m->dopt, 0);
    const int tagvol[1] = {1};
    OptimStats& s = smoo ? with : without;
    const std::string out = capture::output_of([&] { am_optimvol_(*m, 1, Vec1<const int>(tagvol), s); });
    EXPECT_NE(out.find("    Iteration    1"), std::string::npos);
    if (smoo) {
      std::istringstream line(out.substr(out.find("    Iteration    1") + 18));
      int done = -1, rejected = -1, removed = -1, smoothed = -1;
      std::string w;
      line >> done >> w >> w >> rejected >> w >> w >> removed >> w >> smoothed;
      EXPECT_GT(smoothed, 0) << out;
    }
    expect_valid(*m);
    // the pass timers: smoothing only when on, no swap pass, within the whole time
    EXPECT_EQ(s.seconds[1], 0.0);
    EXPECT_EQ(s.seconds[2] > 0.0, smoo == 1);
    EXPECT_GE(s.seconds[3], s.seconds[2]);
  }
  EXPECT_LT(with.quality[1], without.quality[1]);  // the worst quality
  EXPECT_LT(with.quality[0], without.quality[0]);  // the mean quality
}

// With a seed list the first front holds only the listed tetrahedra that are live and worse than
// the thresholds: without a usable seed nothing moves; seeded with every tetrahedron, the
// smoothing runs as it does without a list.
TEST(VolumeOptimisation, TheSeedListIsTheFirstFront) {
  struct Case {
    std::vector<int> seeds;  // 0 stands for every tetrahedron
    bool moved;
  };
  const Case cases[] = {{{}, false}, {{-3, 100000}, false}, {{0}, true}};
  for (const Case& k : cases) {
    auto m = shaken_cube(4, 0.3, 3.0);
    am_setvolswap_(0, m->iopt, m->dopt, 0);
    std::vector<int> seeds;
    for (int s : k.seeds)
      if (s != 0)
        seeds.push_back(s);
      else
        for (int t = 1; t <= m->nelem; ++t) seeds.push_back(t);
    for (std::size_t i = 0; i < seeds.size(); ++i) m->ledg1[i] = seeds[i];
    const std::vector<double> before(m->coord, m->coord + 3 * m->npoin);
    const int tagvol[1] = {1};
    OptimStats s;
    const std::string out =
        capture::output_of([&] { am_optimvol_(*m, 1, Vec1<const int>(tagvol), s, nullptr, int(seeds.size())); });
    SCOPED_TRACE(testing::Message() << "seeds " << seeds.size());
    const std::vector<double> after(m->coord, m->coord + 3 * m->npoin);
    EXPECT_EQ(after != before, k.moved) << out;
    expect_valid(*m);
  }
}

// A lightly shaken cube has only fair tetrahedra (normalised quality below 2). The smoothing
// threshold of the bad ones left them as they were; without a threshold of the user's the first
// pass of a whole-mesh optimisation now moves their vertices, betters the mean without worsening
// the worst, and gives the option its usual value back. A threshold the user set still holds.
TEST(VolumeOptimisation, FirstPassSmoothsTheFairTetrahedra) {
  struct Case {
    const char* name;
    double threshold;  // below 1: none set
    bool moved;
  };
  const Case cases[] = {{"no threshold set", -2.0, true}, {"the user's threshold 2", 2.0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto m = shaken_cube(4, 0.08, 1.0, 11);
    am_setvolsmoo_(0, m->iopt, m->dopt, 1);
    am_setvolswap_(0, m->iopt, m->dopt, 0);
    am_setvolsmooqunchk_(0, m->iopt, m->dopt, k.threshold);
    double mean0 = 0.0;
    for (int t = 1; t <= m->nelem; ++t) mean0 += m->vele1[t - 1] / m->nelem;
    const double worst0 = worst(*m);
    ASSERT_LT(worst0, 2.0 / kQualScale);
    ASSERT_GT(worst0, 1.5 / kQualScale);
    const std::vector<double> before = coords(*m);
    const int tagvol[1] = {1};
    OptimStats s;
    const std::string out = capture::output_of([&] { am_optimvol_(*m, 1, Vec1<const int>(tagvol), s); });
    EXPECT_EQ(coords(*m) != before, k.moved) << out;
    if (k.moved) {
      EXPECT_LT(s.quality[0], mean0 * kQualScale);
      EXPECT_LE(s.quality[1], worst0 * kQualScale);
    }
    double t = 0.0;
    am_getvolsmooqunchk_(0, m->iopt, m->dopt, t);
    EXPECT_EQ(t, 2.0);
    expect_valid(*m);
  }
}

namespace {

// Every edge of the tetrahedra (smaller vertex first, each once) with its metric length.
std::vector<std::pair<std::pair<int, int>, double>> edge_lengths(const msh& m) {
  std::set<std::pair<int, int>> seen;
  std::vector<std::pair<std::pair<int, int>, double>> out;
  for (int t = 1; t <= m.nelem; ++t) {
    const int* v = m.intmat + 4 * std::size_t(t - 1);
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const std::pair<int, int> e{std::min(v[i], v[j]), std::max(v[i], v[j])};
        if (!seen.insert(e).second) continue;
        const double l = getlenedg3_(m.coord + 3 * std::size_t(e.first - 1), m.usrmet1 + 6 * std::size_t(e.first - 1),
                                     m.coord + 3 * std::size_t(e.second - 1),
                                     m.usrmet1 + 6 * std::size_t(e.second - 1), 1);
        out.push_back({e, l});
      }
  }
  return out;
}

}  // namespace

// Without swaps the edges stay the same. The first pass moves the vertices of fair tetrahedra
// without asking their ball's worst to get better, but no tetrahedron of a fair ball gets worse
// than 2 and every edge the length tables count as unit (0.71 < L <= 1.41) stays so; the vertices
// of bad tetrahedra keep every edge in the unit range of the swaps in it.
TEST(VolumeOptimisation, MovesKeepTheirEdgeRanges) {
  struct Case {
    const char* name;
    double jitter;
    double lo, hi;      // the range an edge inside it before stays in
    double keep_lo, keep_hi;  // where it may go
    bool fair;          // every tetrahedron fair before
  };
  const double s0 = 0.7071067811865476, s1 = 1.4142135623730951;
  const Case cases[] = {
      {"fair tetrahedra", 0.08, double(0.71f), double(1.41f), double(0.71f), double(1.41f), true},
      {"bad tetrahedra", 0.3, s0, s1, s0, s1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto m = shaken_cube(4, k.jitter, 1.0, 11);
    am_setvolsmoo_(0, m->iopt, m->dopt, 1);
    am_setvolswap_(0, m->iopt, m->dopt, 0);
    const double worst0 = worst(*m);
    if (k.fair) {
      ASSERT_LT(worst0, 2.0 / kQualScale);
    } else {
      ASSERT_GT(worst0, 2.5 / kQualScale);
    }
    const auto before = edge_lengths(*m);
    const std::vector<double> xyz = coords(*m);
    const int tagvol[1] = {1};
    OptimStats s;
    const std::string out = capture::output_of([&] { am_optimvol_(*m, 1, Vec1<const int>(tagvol), s); });
    ASSERT_NE(coords(*m), xyz) << out;
    const auto after = edge_lengths(*m);
    ASSERT_EQ(after.size(), before.size());
    int inside = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ(after[i].first, before[i].first);
      const double l0 = before[i].second, l1 = after[i].second;
      if (!(l0 > k.lo && l0 <= k.hi)) continue;
      ++inside;
      EXPECT_GE(l1, k.keep_lo) << before[i].first.first << "-" << before[i].first.second << " was " << l0;
      EXPECT_LE(l1, k.keep_hi) << before[i].first.first << "-" << before[i].first.second << " was " << l0;
    }
    EXPECT_GT(inside, 0);
    if (k.fair) {
      EXPECT_LT(worst(*m), 2.0 / kQualScale);
    }
    expect_valid(*m);
  }
}
