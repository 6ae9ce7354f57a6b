// The other growths and the stand-alone reductions of a surface cavity: by visibility across nearly
// flat edges, by quality, against folded triangles, and the reductions with background normals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "fixtures/srfback.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_delselfa.hpp"

using fixtures::SrfCase;

namespace {

const double kSq3 = std::sqrt(3.0);

struct Grown {
  int ierr = -1, nesup = -1;
  std::vector<int> lfac;
  double qborder = -1;
};

// The triangle (1, 2, 3) and across its edge (1, 2) the triangle (2, 1, 4) turned by `deg` degrees
// about that edge, its far vertex below the plane of (1, 2, 3) (the inner side: the normal of
// (1, 2, 3) points away from it) or above; the new point 5 at the centre of (1, 2, 3).
void cavhinge(SrfCase& c, double deg, bool inner) {
  c.flat({{0, 0}, {1, 0}, {0.5, 1}, {0.5, -1}}, {{1, 2, 3, 1}, {2, 1, 4, 1}}, 1);
  const double a = deg * std::numbers::pi / 180;
  c.place(4, 0.5, -std::cos(a), inner ? -std::sin(a) : std::sin(a));
  c.set_normal(c.make_boundary(5, 2), 0, 0, 1);
  c.place(5, 0.5, 1.0 / 3);
  c.finish();
}

Grown cavvisibility(SrfCase& c, int ip, std::vector<int> seed, int mfac) {
  Grown g;
  int nfac = int(seed.size());
  seed.resize(std::size_t(mfac) + 8);
  std::vector<int> work(std::size_t(mfac) + 8), prot(std::size_t(c.db.np) + 1, 0), esup(10);
  int tstamp[1] = {0};
  visselfa_(nullptr, c.m, c.fan, c.back.b, c.db.nf, 0, Cols<const int>(), Cols<const int>(),
            Vec1<const int>(prot.data()), ip, c.counter, c.pmark(), c.fmark(), Vec1<int>(tstamp), mfac, nfac,
            Vec1<int>(seed.data()), Vec1<int>(work.data()), 9, g.nesup, Vec1<int>(esup.data()), g.ierr);
  g.lfac.assign(seed.begin(), seed.begin() + nfac);
  return g;
}

TEST(SrfCavGrowth, VisibilityTakesNearlyFlatNeighboursOnEachSide) {
  // A list of one entry: a neighbour that joins overflows it (error 1 at once), one that does not
  // leaves the seed to the reduction.
  struct Case {
    double deg;
    bool inner, joins;
  };
  for (const Case k : {Case{19, true, true}, Case{21, true, false}, Case{59, false, true}, Case{61, false, false},
                       Case{0.5, false, true}}) {
    SrfCase c;
    cavhinge(c, k.deg, k.inner);
    const Grown g = cavvisibility(c, 5, {1}, 1);
    EXPECT_EQ(g.ierr, k.joins ? 1 : 0) << k.deg << (k.inner ? " inner" : " outer");
    // with room, a neighbour that joined is listed after the growth (the reduction keeps a flat one)
    if (k.deg < 1) {
      SrfCase d;
      cavhinge(d, k.deg, k.inner);
      const Grown h = cavvisibility(d, 5, {1}, 10);
      EXPECT_EQ(h.ierr, 0);
      EXPECT_EQ(std::set<int>(h.lfac.begin(), h.lfac.end()), (std::set<int>{1, 2}));
      EXPECT_EQ(h.nesup, 0);
    }
  }
}

// A strip of n unit squares along x, each split into a lower (a, b, c) and an upper (a, c, d)
// triangle (triangles 2i - 1 and 2i), the new point at (px, 0.5).
void cavstrip(SrfCase& c, int n, double px) {
  std::vector<std::array<double, 2>> xy;
  for (int i = 0; i <= n; ++i) xy.push_back({double(i), 0.0}), xy.push_back({double(i), 1.0});
  std::vector<std::array<int, 4>> tris;
  for (int i = 0; i < n; ++i) {
    const int a = 2 * i + 1, d = 2 * i + 2, b = 2 * i + 3, cc = 2 * i + 4;
    tris.push_back({a, b, cc, 1});
    tris.push_back({a, cc, d, 1});
  }
  c.flat(xy, tris, 1);
  const int ip = 2 * (n + 1) + 1;
  c.set_normal(c.make_boundary(ip, 2), 0, 0, 1);
  c.place(ip, px, 0.5);
  c.finish();
}

TEST(SrfCavGrowth, FoldedTrianglesJoinForSevenWavesAtMost) {
  struct Case {
    double px;
    int mfac;
    std::size_t want;
  };
  // the point far beyond the strip's right end folds every new triangle on the way there: one
  // triangle a wave, seven waves; far to the left only the upper half of the first square (across
  // the diagonal) folds; a short list stops the growth
  for (const Case k : {Case{100.0, 100, 8}, Case{-100.0, 100, 2}, Case{100.0, 4, 4}}) {
    SrfCase c;
    cavstrip(c, 10, k.px);
    std::vector<int> lfac(std::size_t(k.mfac) + 2, 0);
    lfac[0] = 1;
    int nfac = 1, ierr = -1;
    am_finccav_(nullptr, c.m, c.fan, c.counter, c.fmark(), 2 * 11 + 1, k.mfac, nfac, Vec1<int>(lfac.data()), ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(std::size_t(nfac), k.want) << k.px;
    // the triangles along the strip in order: lower 1, upper 4, lower 3, upper 6, ...
    for (int j = 1; j < nfac && k.px > 0; ++j) EXPECT_EQ(lfac[std::size_t(j)], j % 2 == 1 ? j + 3 : j + 1) << j;
    if (k.px < 0) {
      EXPECT_EQ(lfac[1], 2);
    }
  }
}

// An equilateral triangle (1, 2, 3) and across each edge a triangle with its apex at distance h
// from the edge's midpoint; the new point 7 at the centre, lifted by `lift`.
void cavstar(SrfCase& c, double h, double lift = 0.0) {
  std::vector<std::array<double, 2>> xy = {{0, 0}, {1, 0}, {0.5, kSq3 / 2}};
  const double mids[3][2] = {{0.5, 0}, {0.75, kSq3 / 4}, {0.25, kSq3 / 4}};
  const double outs[3][2] = {{0, -1}, {kSq3 / 2, 0.5}, {-kSq3 / 2, 0.5}};
  for (int i = 0; i < 3; ++i) xy.push_back({mids[i][0] + h * outs[i][0], mids[i][1] + h * outs[i][1]});
  c.flat(xy, {{1, 2, 3, 1}, {2, 1, 4, 1}, {3, 2, 5, 1}, {1, 3, 6, 1}}, 1);
  c.set_normal(c.make_boundary(7, 2), 0, 0, 1);
  c.place(7, 0.5, kSq3 / 6, lift);
  c.finish();
}

Grown cavquality(SrfCase& c, std::vector<int> seed, int grow, int mfac = 20) {
  Grown g;
  int nfac = int(seed.size());
  seed.resize(std::size_t(mfac) + 2);
  std::vector<int> work(std::size_t(mfac) + 2), prot(std::size_t(c.db.np) + 1, 0), esup(10);
  int tstamp[1] = {0};
  quaselfa_(nullptr, c.m, c.fan, c.back.b, c.db.nf, 0, Cols<const int>(), Cols<const int>(),
            Vec1<const int>(prot.data()), 7, grow, 0, Cols<const int>(), Vec1<int>(nullptr), c.counter, c.pmark(),
            c.fmark(), Vec1<int>(tstamp), mfac, nfac, Vec1<int>(seed.data()), Vec1<int>(work.data()), 9, g.nesup,
            Vec1<int>(esup.data()), g.qborder, g.ierr);
  g.lfac.assign(seed.begin(), seed.begin() + nfac);
  return g;
}

TEST(SrfCavGrowth, QualityGrowthTakesNeighboursThatSplitBetter) {
  struct Case {
    const char* what;
    double h;
    int grow;
    std::size_t want;
  };
  // with the apexes at the mirror of the centre the split triangles are equilateral (better than
  // the flat (p, u, v)); far apexes make them worse; without the switch nothing grows
  const Case cases[] = {{"mirror apexes join", 1 / (2 * kSq3), 1, 4},
                        {"far apexes stay out", 1.5, 1, 1},
                        {"no growth", 1 / (2 * kSq3), 0, 1}};
  for (const auto& k : cases) {
    SrfCase c;
    cavstar(c, k.h);
    const Grown g = cavquality(c, {1}, k.grow);
    EXPECT_EQ(g.ierr, 0) << k.what;
    EXPECT_EQ(g.lfac.size(), k.want) << k.what;
    EXPECT_EQ(g.nesup, 0) << k.what;
    // the worst border triangle: (p, u, v) on the seed's edges when alone, else on the outer edges
    double worst = 0;
    const std::set<int> in(g.lfac.begin(), g.lfac.end());
    for (int f : in)
      for (int e = 1; e <= 3; ++e) {
        const int t = c.fan.fsufa(e, f);
        if (t <= 0 || in.count(t)) continue;
        const int u = c.fan.bface(e % 3 + 1, f), v = c.fan.bface((e + 1) % 3 + 1, f);
        double area = 0, q = 0;
        qualfa0_(7, u, v, c.m.coord, c.fan.met, area, q, 1);
        worst = std::max(worst, q);
      }
    EXPECT_NEAR(g.qborder, worst, 1e-12 * worst) << k.what;
  }
  // a ring that would overflow the list: error 1 at once
  SrfCase c;
  cavstar(c, 1 / (2 * kSq3));
  EXPECT_EQ(cavquality(c, {1}, 1, 2).ierr, 1);
}

TEST(SrfCavReduction, OneTriangleLeavesWhenItsNewTrianglesTilt) {
  // the seed alone: the point above its centre tilts the new triangles past the bound 0.8
  struct Case {
    double lift;
    std::size_t want;
  };
  for (const Case k : {Case{0.0, 1}, Case{1.0, 0}}) {
    for (bool p3 : {false, true}) {
      SrfCase c;
      cavstar(c, 1.5, k.lift);
      std::vector<int> lfac = {1, 0, 0, 0}, work(8);
      std::vector<int> prot(std::size_t(c.db.np) + 1, 0);
      int nfac = 1, ierr = -1;
      if (p3)
        am_fredcavp3_(nullptr, c.m, c.fan, c.back.b, Vec1<const int>(prot.data()), 7, 0.8, c.counter, c.pmark(),
                      c.fmark(), 3, nfac, Vec1<int>(lfac.data()), Vec1<int>(work.data()), 0, ierr);
      else
        am_fredcav_(nullptr, c.m, c.fan, c.back.b, Vec1<const int>(prot.data()), 7, 0.8, c.counter, c.pmark(),
                    c.fmark(), 3, nfac, Vec1<int>(lfac.data()), Vec1<int>(work.data()), 0, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(std::size_t(nfac), k.want) << k.lift << (p3 ? " p3" : "");
    }
  }
}

}  // namespace
