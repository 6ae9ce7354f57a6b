#include "kernel/optim/am_adapvol0.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/geometry/am_periosrf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"

namespace av0fix {

using cavfix::Cube;

// The cube [0,n]^3 of the cavity fixture in the metric s^2 I (edges of metric length s, s sqrt2,
// s sqrt3), with the loop's own arrays.
struct Loop {
  std::unique_ptr<Cube> c;
  std::vector<int> base, lpoin, pstamp, flag, blmark, blnum;
  std::vector<double> pval;
  std::vector<int> iopt = std::vector<int>(500, 0);
  StampCounter counter;
  AdapVol0Mesh m;
  AdapVol0Ctl ctl;
  Loop(int n, double s, int room) : c(cavfix::make_cube(n, room, 8 * room, 2 * room)) {
    for (int v = 1; v <= c->mpoin; ++v) {
      double* mm = &c->met[std::size_t(v - 1) * 6];
      mm[0] = mm[3] = mm[5] = s * s;
      mm[1] = mm[2] = mm[4] = 0.0;
    }
    int f = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
             Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), f, 1, -1.0);
    base.assign(std::size_t(c->mpoin), 0);
    lpoin.resize(std::size_t(c->mpoin));
    for (int v = 1; v <= c->mpoin; ++v) lpoin[std::size_t(v - 1)] = v;
    pstamp.assign(std::size_t(c->mpoin), 0);
    blmark.assign(std::size_t(c->mpoin), 0);
    pval.assign(std::size_t(c->mpoin), 1.0);
    flag.assign(std::size_t(c->melem), 0);
    blnum.assign(std::size_t(c->melem), 0);
    setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data()));
    at(iopt.data(), Iopt::surface_split_phases) = 1;
    at(iopt.data(), Iopt::surface_collapse_phase) = 1;
    at(iopt.data(), Iopt::geometric_swaps) = 1;
    at(iopt.data(), Iopt::surface_smoothing) = 1;
    at(iopt.data(), Iopt::quality_criterion) = 1;
  }
  std::string run() {
    m.mpoin = c->mpoin, m.melem = c->melem, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf, m.nbpoi = c->nbp;
    m.coord = c->coord.data(), m.met = c->met.data(), m.intmat = c->intmat.data(), m.esuel = c->esuel.data();
    m.bface = c->bface.data(), m.fsufa = c->fsufa.data(), m.lfasu = c->lfasu.data(), m.lpoib = c->lpoib.data();
    m.coltet = c->coltet.data(), m.bconi = c->bconi.data(), m.bconr = c->bconr.data(), m.base = base.data();
    m.lpoin = lpoin.data(), m.pmark = c->pmark.data(), m.pstamp = pstamp.data(), m.lelem = c->lelem.data();
    m.lface = c->lface.data(), m.velem = c->velem.data(), m.vele1 = c->vele1.data(), m.helem = c->helem.data();
    m.pval = pval.data(), m.flag = flag.data(), m.blmark = blmark.data(), m.blnum = blnum.data();
    m.efr = c->mesh->efr, m.counter = &counter;
    const std::string out = capture::output_of([&] { am_adapvol0_(Vec1<const int>(iopt.data()), m, ctl); });
    c->np = m.npoin, c->ne = m.nelem, c->nf = m.nface, c->nbp = m.nbpoi;
    return out;
  }
  double six_vol(int e) const {
    auto x = [&](int p, int q) { return c->coord[std::size_t(p - 1) * 3 + std::size_t(q)]; };
    const int* v = &c->intmat[std::size_t(e - 1) * 4];
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = x(v[s + 1], q) - x(v[0], q);
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  }
  // The share of the edges of the live tetrahedra with a metric length in [0.71, 1.41].
  double share_in_range() const {
    std::vector<std::pair<int, int>> edges;
    for (int e = 1; e <= c->ne; ++e) {
      const int* v = &c->intmat[std::size_t(e - 1) * 4];
      if (v[0] <= 0) continue;
      for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) edges.emplace_back(std::min(v[i], v[j]), std::max(v[i], v[j]));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    int in = 0;
    for (const auto& [p, q] : edges) {
      const double l = getlenedg3_(&c->coord[std::size_t(p - 1) * 3], &c->met[std::size_t(p - 1) * 6],
                                   &c->coord[std::size_t(q - 1) * 3], &c->met[std::size_t(q - 1) * 6], 1);
      in += (l >= 0.71 && l <= 1.41) ? 1 : 0;
    }
    return double(in) / double(edges.size());
  }
};

}  // namespace av0fix

TEST(AdapVol0, AdaptsTheCubeToAnIsotropicMetric) {
  av0fix::Loop l(3, 2.0, 4000);  // a target size of 0.5 on a unit grid
  const double before = l.share_in_range();
  const std::string out = l.run();
  EXPECT_EQ(l.ctl.icomp, 0);
  EXPECT_GT(l.c->np, 64);
  for (int e = 1; e <= l.c->ne; ++e)
    if (l.c->intmat[std::size_t(e - 1) * 4] > 0) {
      EXPECT_GT(l.six_vol(e), 0.0) << e;
    }
  const double after = l.share_in_range();
  EXPECT_LT(before, 0.1);
  EXPECT_GT(after, 0.6) << out;
  EXPECT_TRUE(capture::has(out, "  Number of insertion  calls ")) << out;
  EXPECT_TRUE(capture::has(out, "   Volume adaptation cpu time ")) << out;
}

TEST(AdapVol0, SkippedAndSettledMeshes) {
  {
    av0fix::Loop l(1, 1.0, 8);
    at(l.iopt.data(), Iopt::mode) = 1;
    EXPECT_EQ(l.run(), "  Volume mesh adaptation skipped \n");
    av0fix::Loop e(1, 1.0, 8);
    e.c->ne = 0;
    EXPECT_EQ(e.run(), "  Volume mesh adaptation skipped \n");
  }
  // every edge within [0.71, 1.41] (0.75, 1.06, 1.30) and no bad tetrahedron: one pass
  av0fix::Loop l(2, 0.75, 64);
  const int np0 = l.c->np, ne0 = l.c->ne;
  const std::string out = l.run();
  EXPECT_EQ(capture::count_of(out, " inserted "), 1) << out;
  EXPECT_EQ(l.c->np, np0);
  EXPECT_EQ(l.c->ne, ne0);
  // all vertices on the boundary and every edge short: no collapse is tried
  av0fix::Loop b(1, 0.3, 64);
  const std::string ob = b.run();
  EXPECT_TRUE(capture::has(ob, "  Number of collapse  calls             0\n")) << ob;
}

TEST(AdapVol0, UnitPositionIsContinuousWhereTheEndLengthsAgree) {
  const double x0[3] = {0, 0, 0}, x1[3] = {2, 0, 0};
  const double m1[6] = {1, 0, 0, 1, 0, 1};
  double s = 0.0, s2 = 0.0;
  ASSERT_TRUE(adapvol0_unitpos(x0, m1, x1, m1, s));
  EXPECT_DOUBLE_EQ(s, 0.5);  // the midpoint is at unit length from the other end
  const double m2[6] = {1.0000001, 0, 0, 1, 0, 1};
  ASSERT_TRUE(adapvol0_unitpos(x0, m1, x1, m2, s2));
  EXPECT_NEAR(s2, s, 1e-6);
}

namespace av0fix {

// The totals of the pass lines: insertions, collapses, swaps, moves.
std::array<int, 4> pass_totals(const std::string& out) {
  static const std::regex line(R"(^ *(\d+) inserted +(\d+) removed +(\d+) swapped *(\d+) moved )");
  std::array<int, 4> t{0, 0, 0, 0};
  std::istringstream in(out);
  std::string l;
  std::smatch m;
  while (std::getline(in, l))
    if (std::regex_search(l, m, line))
      for (std::size_t i = 0; i < 4; ++i) t[i] += std::stoi(m[i + 1].str());
  return t;
}

// The number printed after a statistics label, -1 when the label is missing.
int count_after(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + label.size());
}

// The metric length of the main diagonal (0,0,0)-(1,1,1) of the unit cell, as the loop measures
// its edges, in the metric s^2 I.
double diagonal_length(double s) {
  const double x[6] = {0, 0, 0, 1, 1, 1}, m[12] = {s * s, 0, 0, s * s, 0, s * s, s * s, 0, 0, s * s, 0, s * s};
  const int tet[4] = {1, 2, 1, 2};
  double len[6];
  int pairs[12];
  clasedg_(Cols<const double>(x, 3), Cols<const double>(m, 6), tet, len, pairs, 1);
  return len[0];
}

// The scale whose main diagonal measures exactly `target` (searched ulp by ulp from the estimate).
double scale_for_diagonal(double target) {
  double s = target / std::sqrt(3.0);
  for (int i = 0; i < 256 && diagonal_length(s) != target; ++i)
    s = std::nextafter(s, diagonal_length(s) < target ? 2.0 : 0.0);
  return s;
}

}  // namespace av0fix

// The thresholds of the loop, each at its value (left alone) and just past it (treated).
TEST(AdapVol0, ThresholdsAreStrict) {
  using av0fix::Loop;
  const double split_at = av0fix::scale_for_diagonal(1.41);
  ASSERT_EQ(av0fix::diagonal_length(split_at), 1.41);
  const double four = 83.13843876330611;  // the quality 4.0 once normalised
  enum Op { kSplit, kCollapse, kSwap, kMove };
  struct Case {
    const char* name;
    int n;
    double s;
    Op op;
    std::function<void(Loop&)> prepare;
    bool treated;
  };
  auto quality = [](double q) {
    return [q](Loop& l) { std::fill(l.c->vele1.begin(), l.c->vele1.begin() + l.c->ne, q); };
  };
  auto shift_centre = [](double d) {
    return [d](Loop& l) { l.c->coord[std::size_t(l.c->vid(1, 1, 1) - 1) * 3] += d; };
  };
  // The centre moved halfway to a side, every tetrahedron rated q: above 4.0 the swaps find better
  // configurations around the centre.
  auto bad = [&](double q) {
    return [=](Loop& l) {
      shift_centre(0.5)(l);
      quality(q)(l);
    };
  };
  const std::function<void(Loop&)> none = [](Loop&) {};
  const Case cases[] = {
      {"longest edge exactly 1.41", 1, split_at, kSplit, none, false},
      {"longest edge just above 1.41", 1, std::nextafter(split_at, 1.0), kSplit, none, true},
      {"shortest edge exactly 0.71", 2, 0.71, kCollapse, none, false},
      {"shortest edge just below 0.71", 2, std::nextafter(0.71, 0.0), kCollapse, none, true},
      {"quality exactly 4.0", 2, 1.0, kSwap, bad(four), false},
      {"quality just above 4.0", 2, 1.0, kSwap, bad(std::nextafter(four, 100.0)), true},
      {"smoothing target within 0.05", 2, 1.0, kMove, shift_centre(0.02), false},
      {"smoothing target farther", 2, 1.0, kMove, shift_centre(0.3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loop l(c.n, c.s, 64);
    at(l.iopt.data(), Iopt::surface_split_phases) = c.op == kSplit;
    at(l.iopt.data(), Iopt::surface_collapse_phase) = c.op == kCollapse;
    at(l.iopt.data(), Iopt::geometric_swaps) = c.op == kSwap;
    at(l.iopt.data(), Iopt::surface_smoothing) = c.op == kMove;
    c.prepare(l);
    const std::string out = l.run();
    const std::array<int, 4> t = av0fix::pass_totals(out);
    int tried = 0;
    if (c.op == kSplit) tried = av0fix::count_after(out, "  Number of insertion  calls ");
    if (c.op == kCollapse) tried = av0fix::count_after(out, "  Number of collapse  calls  ");
    if (c.op == kSwap) tried = t[2];
    if (c.op == kMove) tried = t[3];
    if (c.treated)
      EXPECT_GT(tried, 0) << out;
    else
      EXPECT_EQ(tried, 0) << out;
    for (int e = 1; e <= l.c->ne; ++e) {
      if (l.c->intmat[std::size_t(e - 1) * 4] > 0) {
        EXPECT_GT(l.six_vol(e), 0.0) << e;
      }
    }
  }
}

TEST(AdapVol0, PassLineCapsTheWorstQuality) {
  av0fix::Loop l(1, 1.0, 8);
  for (Iopt o : {Iopt::surface_split_phases, Iopt::surface_collapse_phase, Iopt::geometric_swaps,
                 Iopt::surface_smoothing})
    at(l.iopt.data(), o) = 0;
  l.c->vele1[0] = 1e9;  // far above 10000 once normalised
  const std::string out = l.run();
  EXPECT_TRUE(capture::has(out, " moved        volume ")) << out;
  EXPECT_TRUE(capture::has(out, "     10000.0     height ")) << out;
}

// The smoothing moves take the loop's quality factors as the splits and merges do: with a factor of
// 2 no move may double the worst tetrahedron of its ball, so the moves cannot pile up into the
// nearly flat tetrahedra they left when they took any position of positive volume (a worst quality
// of 113 on this cube, measured again here from the vertices).
TEST(SoundResults, OlderVolumeLoopMovesKeepTheQualityBound) {
  av0fix::Loop l(3, 2.0, 4000);  // a target size of 0.5 on a unit grid
  l.ctl.ratvol = 2.0;
  const std::string out = l.run();
  ASSERT_EQ(l.ctl.icomp, 0) << out;
  double worst = 0.0;
  int live = 0;
  for (int e = 1; e <= l.c->ne; ++e) {
    const int* t = &l.c->intmat[std::size_t(e - 1) * 4];
    if (t[0] <= 0) continue;
    ++live;
    double v6 = 0, q = 0, h = 0;
    int flag = 0;
    qualtet0_(t[0], t[1], t[2], t[3], Cols<const double>(l.c->coord.data(), 3), Cols<const double>(l.c->met.data(), 6),
              v6, q, h, flag, 1, -1.0);
    EXPECT_GT(v6, 0.0) << e;
    worst = std::max(worst, q * kQualScale);
  }
  EXPECT_GT(live, 6 * 27);
  EXPECT_LT(worst, 60.0) << out;
  EXPECT_GT(l.share_in_range(), 0.6) << out;
}
