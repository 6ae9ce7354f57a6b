#include "kernel/locate/am_filpoi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "kernel/quality/am_metric.hpp"

namespace {

constexpr int L = kLdPointOct;

// A filter with its points: coordinates and isotropic or given metrics, numbered from 1.
struct TestFilter {
  int mocta, nocta = 0;
  std::vector<int> loc;
  std::vector<double> box, coord, met;

  explicit TestFilter(int cap = 4000) : mocta(cap), loc(std::size_t(cap) * L, -77), box(std::size_t(cap) * 6, -77.0) {}

  int add(double x, double y, double z, const std::vector<double>& m = {1, 0, 0, 1, 0, 1}) {
    coord.insert(coord.end(), {x, y, z});
    met.insert(met.end(), m.begin(), m.end());
    return int(coord.size() / 3);
  }
  int npoin() const { return int(coord.size() / 3); }
  void empty(double lo = 0.0, double hi = 1.0) {
    const double b[6] = {lo, hi, lo, hi, lo, hi};
    int ierr = -1;
    emptypoifilter_(3, L, 6, mocta, nocta, loc.data(), box.data(), b, ierr);
    ASSERT_EQ(ierr, 0);
  }
  int insert(int ip) {
    int ierr = -1;
    inspoifilter_(3, L, 6, mocta, nocta, npoin(), ip, coord.data(), loc.data(), box.data(), ierr);
    return ierr;
  }
  int slot(int k, int o) const { return loc[std::size_t(o - 1) * L + std::size_t(k - 1)]; }
  int count(int o) const { return slot(L, o); }
  double bx(int k, int o) const { return box[std::size_t(o - 1) * 6 + std::size_t(k - 1)]; }
  int leaf(const double* p) const { return ioctapoi_(L, 6, nocta, p, loc.data(), box.data()); }
  const double* xyz(int ip) const { return coord.data() + std::size_t(ip - 1) * 3; }
  const double* mt(int ip) const { return met.data() + std::size_t(ip - 1) * 6; }
  std::vector<int> held(int o) const {
    std::vector<int> v;
    for (int k = 1; k <= count(o); ++k) v.push_back(slot(k, o));
    return v;
  }

  // Structure invariants: children know their parent and position and split the parent's box at its
  // middle; leaves hold at most 8 points, each found again from its coordinates. Returns how often
  // each point is held.
  std::map<int, int> check() const {
    std::map<int, int> seen;
    EXPECT_EQ(slot(L - 2, 1), 0);
    EXPECT_EQ(slot(L - 1, 1), 0);
    for (int o = 1; o <= nocta; ++o) {
      const int n = count(o);
      if (n == -1) {
        for (int k = 1; k <= 8; ++k) {
          const int c = slot(k, o);
          EXPECT_EQ(c, slot(1, o) + k - 1);
          EXPECT_EQ(slot(L - 2, c), k);
          EXPECT_EQ(slot(L - 1, c), o);
          for (int a = 0; a < 3; ++a) {
            const double mid = 0.5 * (bx(2 * a + 1, o) + bx(2 * a + 2, o));
            const bool high = ((k - 1) >> a) & 1;
            EXPECT_EQ(bx(2 * a + 1, c), high ? mid : bx(2 * a + 1, o));
            EXPECT_EQ(bx(2 * a + 2, c), high ? bx(2 * a + 2, o) : mid);
          }
        }
        continue;
      }
      EXPECT_GE(n, 0);
      EXPECT_LE(n, 8);
      for (int ip : held(o)) {
        ++seen[ip];
        EXPECT_EQ(leaf(xyz(ip)), o) << ip;
      }
    }
    return seen;
  }
  void expect_each_held_once(int n) const {
    const auto seen = check();
    EXPECT_EQ(int(seen.size()), n);
    for (const auto& [ip, k] : seen) EXPECT_EQ(k, 1) << ip;
  }

  int keep(const double* p, const double* m, int* ierr_out = nullptr) const {
    int ikeep = -1, ierr = -1;
    keeppoint_(3, L, 6, mocta, nocta, npoin(), coord.data(), met.data(), p, m, loc.data(), box.data(), ikeep, ierr);
    if (ierr_out) *ierr_out = ierr;
    return ikeep;
  }
};

std::vector<double> iso(double h) { return {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)}; }

// Eight points spread over the high corner of the unit cube, far from its low half.
void add_far_eight(TestFilter& f) {
  for (int k = 0; k < 8; ++k) {
    const int ip = f.add(0.8 + 0.02 * (k & 1), 0.8 + 0.03 * ((k >> 1) & 1), 0.8 + 0.05 * ((k >> 2) & 1));
    ASSERT_EQ(f.insert(ip), 0);
  }
}

}  // namespace

// ---- the octree ----------------------------------------------------------------------------------

TEST(PointFilter, EmptyFilterTakesItsFirstPointsInTheRoot) {
  TestFilter f;
  f.empty();
  EXPECT_EQ(f.nocta, 1);
  EXPECT_EQ(f.count(1), 0);
  for (int k = 0; k < 8; ++k) ASSERT_EQ(f.insert(f.add(0.1 * k, 0.2, 0.3)), 0);
  EXPECT_EQ(f.nocta, 1);
  EXPECT_EQ(f.count(1), 8);
  // Only the root was written.
  EXPECT_EQ(f.loc[std::size_t(L)], -77);
  f.expect_each_held_once(8);
}

TEST(PointFilter, NinthPointSplitsALeafOfEight) {
  // The eight points are the corners of a box (lo, hi per axis).
  struct Case {
    const char* name;
    double lo[3], hi[3];
    double ninth[3];
    int nocta;  // after the ninth point
  };
  const Case cases[] = {
      {"spread, ninth high", {0.1, 0.15, 0.2}, {0.9, 0.85, 0.8}, {0.9, 0.9, 0.9}, 9},
      {"spread, ninth low", {0.1, 0.15, 0.2}, {0.9, 0.85, 0.8}, {0.1, 0.05, 0.2}, 9},
      // All nine in child 1, which is full again and split once more.
      {"clustered", {0.05, 0.1, 0.12}, {0.3, 0.35, 0.33}, {0.2, 0.2, 0.2}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFilter f;
    f.empty();
    for (int k = 0; k < 8; ++k) {
      double q[3];
      for (int a = 0; a < 3; ++a) q[a] = ((k >> a) & 1) ? c.hi[a] : c.lo[a];
      ASSERT_EQ(f.insert(f.add(q[0], q[1], q[2])), 0);
    }
    ASSERT_EQ(f.nocta, 1);
    ASSERT_EQ(f.insert(f.add(c.ninth[0], c.ninth[1], c.ninth[2])), 0);
    EXPECT_EQ(f.count(1), -1);
    EXPECT_EQ(f.nocta, c.nocta);
    f.expect_each_held_once(9);
  }
}

TEST(PointFilter, PointOnAMiddlePlaneGoesToTheHighChild) {
  // Root [0,1]^3 split at 0.5; (x, y, z) on or off the middle planes and the child expected.
  struct Case {
    double p[3];
    int child;
  };
  const Case cases[] = {
      {{0.5, 0.2, 0.2}, 2}, {{0.2, 0.5, 0.2}, 3}, {{0.2, 0.2, 0.5}, 5}, {{0.5, 0.5, 0.5}, 8},
      {{0.4999999, 0.5, 0.2}, 3}, {{0.5, 0.4999999, 0.5}, 6},
  };
  for (const Case& c : cases) {
    TestFilter f;
    f.empty();
    add_far_eight(f);
    const int ip = f.add(c.p[0], c.p[1], c.p[2]);
    ASSERT_EQ(f.insert(ip), 0);
    ASSERT_EQ(f.count(1), -1);
    // Located in that child (or below it, where the far points split it again), and held there.
    const int o = f.leaf(c.p);
    int top = o;
    while (f.slot(L - 1, top) != 1) top = f.slot(L - 1, top);
    EXPECT_EQ(f.slot(L - 2, top), c.child);
    const auto h = f.held(o);
    EXPECT_NE(std::find(h.begin(), h.end(), ip), h.end()) << c.child;
  }
}

TEST(PointFilter, PointOutsideTheRootBoxLivesInTheBorderLeaf) {
  TestFilter f;
  f.empty();
  add_far_eight(f);
  const int ip = f.add(-3.0, 0.25, 7.0);
  ASSERT_EQ(f.insert(ip), 0);
  const int o = f.leaf(f.xyz(ip));
  EXPECT_EQ(f.bx(1, o), 0.0);  // low in x
  EXPECT_EQ(f.bx(6, o), 1.0);  // high in z
  EXPECT_EQ(f.held(o), std::vector<int>{ip});
  f.expect_each_held_once(9);
}

TEST(PointFilter, InsertionLevelCountsTheDescents) {
  TestFilter f;
  f.empty();
  int level = -1, ierr = -1;
  const int a = f.add(0.1, 0.1, 0.1);
  inspoifilterlev_(3, L, 6, f.mocta, f.nocta, 0, a, f.coord.data(), f.loc.data(), f.box.data(), level, ierr);
  EXPECT_EQ(level, 0);
  add_far_eight(f);
  const int b = f.add(0.2, 0.1, 0.1);
  inspoifilterlev_(3, L, 6, f.mocta, f.nocta, 0, b, f.coord.data(), f.loc.data(), f.box.data(), level, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(level, 1);
}

TEST(PointFilter, OctantCapacityIsCheckedBeforeASplit) {
  // With mocta octants, a split needs nocta <= mocta - 8.
  struct Case {
    int mocta;
    int nine_ok;  // whether the ninth point (one split) goes in
  };
  for (const Case c : {Case{8, 0}, Case{9, 1}, Case{16, 1}}) {
    TestFilter f(c.mocta);
    f.empty();
    add_far_eight(f);
    const std::vector<int> before(f.loc.begin(), f.loc.begin() + L);
    const int ip = f.add(0.1, 0.1, 0.1);
    testing::internal::CaptureStdout();
    const int ierr = f.insert(ip);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.nine_ok) {
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(f.nocta, 9);
      f.expect_each_held_once(9);
    } else {
      EXPECT_EQ(ierr, 1);
      EXPECT_EQ(f.nocta, 1);
      EXPECT_EQ(std::vector<int>(f.loc.begin(), f.loc.begin() + L), before);  // leaf unchanged
      EXPECT_NE(out.find("  ## ERROR: INSPOIFILTER: INCREASE MOCTA "), std::string::npos);
      f.expect_each_held_once(8);
    }
    // Nothing beyond the capacity was written.
    EXPECT_EQ(int(f.loc.size()), c.mocta * L);
  }
  // A split cascade stops at the capacity too: nine close points that need several splits, room for
  // one.
  TestFilter f(12);
  f.empty();
  for (int k = 0; k < 8; ++k) ASSERT_EQ(f.insert(f.add(0.01 + 0.001 * k, 0.01, 0.01)), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.insert(f.add(0.018, 0.01, 0.01)), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.nocta, 9);
  f.expect_each_held_once(8);
}

TEST(PointFilter, IdenticalPointsDoNotExhaustTheOctants) {
  TestFilter f(100000);
  f.empty();
  testing::internal::CaptureStdout();
  for (int k = 0; k < 200; ++k) EXPECT_EQ(f.insert(f.add(0.3, 0.6, 0.2)), 0);
  EXPECT_EQ(f.nocta, 1 + 8 * kMaxOctDepth);  // one chain of splits down to the depth bound
  // Distinct points still go in afterwards.
  for (int k = 0; k < 50; ++k) EXPECT_EQ(f.insert(f.add(0.01 * k, 0.9, 0.5)), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## WARNING: INSPOIFILTER: POINT LEFT OUT, TOO CLOSE TO OTHERS "), std::string::npos);
  const auto seen = f.check();
  int n_same = 0;
  for (const auto& [ip, k] : seen) n_same += ip <= 200 ? 1 : 0;
  EXPECT_EQ(n_same, 8);        // one full leaf of twins
  EXPECT_EQ(int(seen.size()), 58);
  // The twins still reject a candidate at that place.
  const double p[3] = {0.3, 0.6, 0.2};
  EXPECT_EQ(f.keep(p, iso(0.1).data()), 0);

  // The initialiser goes on past them, and reports them once.
  TestFilter g(100000);
  for (int k = 0; k < 100; ++k) g.add(0.5, 0.5, 0.5);
  g.add(0.0, 0.0, 0.0);
  g.add(1.0, 1.0, 1.0);
  int ierr = -1;
  testing::internal::CaptureStdout();
  inipoifilter_(3, L, 6, g.mocta, g.nocta, g.loc.data(), g.box.data(), g.npoin(), g.coord.data(), ierr);
  const std::string out2 = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out2.find("  ## WARNING: INIPOIFILTER: POINTS LEFT OUT, TOO CLOSE TO OTHERS "), std::string::npos);
  EXPECT_EQ(g.check().size(), 10u);
}

TEST(PointFilter, BadRecordsOrCountsAreRefused) {
  struct Case {
    int ldoct, ldbox, mocta;
    const char* text;
  };
  const Case cases[] = {
      {105, 6, 100, "INCREASE MPOLO "}, {10, 6, 100, "OCTANT RECORD TOO SHORT"}, {11, 5, 100, "BOX RECORD TOO SHORT"},
      {11, 6, 0, "INCREASE MOCTA"},
  };
  for (const Case& c : cases) {
    std::vector<int> loc(std::size_t(std::max(c.ldoct, 11)) * 100);
    std::vector<double> box(600);
    const double b[6] = {0, 1, 0, 1, 0, 1};
    int nocta = 0, ierr = 0;
    testing::internal::CaptureStdout();
    emptypoifilter_(3, c.ldoct, c.ldbox, c.mocta, nocta, loc.data(), box.data(), b, ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierr, 1) << c.text;
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
  // An insertion into a filter that was never set up.
  TestFilter f;
  f.nocta = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.insert(f.add(0.5, 0.5, 0.5)), 1);
  testing::internal::GetCapturedStdout();
}

TEST(PointFilter, InitialisersBoxAllPointsAndInsertTheMasked) {
  TestFilter f;
  for (int k = 0; k < 20; ++k) f.add(std::sin(k) + 2.0, std::cos(3.0 * k), 0.1 * k);
  std::vector<int> mask(20, 0);
  for (int k = 0; k < 20; k += 3) mask[std::size_t(k)] = 1;
  int ierr = -1;
  inipoifilterbb_(3, L, 6, f.mocta, f.nocta, f.loc.data(), f.box.data(), 20, f.coord.data(), mask.data(), ierr);
  EXPECT_EQ(ierr, 0);
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (int ip = 1; ip <= 20; ++ip)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], f.xyz(ip)[a]);
      hi[a] = std::max(hi[a], f.xyz(ip)[a]);
    }
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(f.bx(2 * a + 1, 1), lo[a]);
    EXPECT_EQ(f.bx(2 * a + 2, 1), hi[a]);
  }
  const auto seen = f.check();
  EXPECT_EQ(seen.size(), 7u);
  for (const auto& [ip, k] : seen) EXPECT_EQ(mask[std::size_t(ip - 1)], 1);
  inipoifilter_(3, L, 6, f.mocta, f.nocta, f.loc.data(), f.box.data(), 20, f.coord.data(), ierr);
  EXPECT_EQ(ierr, 0);
  f.expect_each_held_once(20);
}

TEST(PointFilter, MaintenanceDropsAndRenumbersPoints) {
  // 30 points on a line of the cube, all in the filter.
  auto make = [] {
    TestFilter f;
    for (int k = 0; k < 30; ++k) f.add(0.03 * k + 0.01, 0.5 + 0.01 * (k % 3), 0.4);
    int ierr = -1;
    inipoifilter_(3, L, 6, f.mocta, f.nocta, f.loc.data(), f.box.data(), f.npoin(), f.coord.data(), ierr);
    EXPECT_EQ(ierr, 0);
    return f;
  };
  auto held_set = [](const TestFilter& f) {
    std::vector<int> v;
    for (const auto& [ip, k] : f.check()) v.push_back(ip);
    return v;
  };
  std::vector<int> lstamp(100, 0);
  StampCounter counter;
  {  // Points of dead elements: elements (ld 5) on points 1..12, the second deleted.
    TestFilter f = make();
    const std::vector<int> el = {1, 2, 3, 4, 0, -5, 6, 7, 8, 0, 9, 10, 11, 12, 0};
    int nrem = -1;
    cmppoifilter_(5, L, f.nocta, 0, 3, f.loc.data(), counter, lstamp.data(), el.data(), nrem);
    EXPECT_EQ(nrem, 22);
    EXPECT_EQ(held_set(f), (std::vector<int>{1, 2, 3, 4, 9, 10, 11, 12}));
  }
  {  // Failed candidates 21..30: those without a live germ.
    TestFilter f = make();
    std::vector<int> base(30, 1);
    for (int j : {22, 25, 26, 30}) base[std::size_t(j - 1)] = 0;
    base[0] = 0;  // at or below `first`: not a candidate of this batch
    int nrem = -1;
    cmppoifilterbase_(0, 3, L, 6, 0, 20, 30, 0, f.loc.data(), f.box.data(), f.coord.data(), base.data(), counter,
                      lstamp.data(), 0, nrem);
    EXPECT_EQ(nrem, 4);
    const auto h = held_set(f);
    EXPECT_EQ(h.size(), 26u);
    for (int j : {22, 25, 26, 30}) EXPECT_EQ(std::count(h.begin(), h.end(), j), 0);
    EXPECT_EQ(std::count(h.begin(), h.end(), 1), 1);
  }
  {  // Renumbering above the bound; a new number 0 drops the point.
    TestFilter f = make();
    std::vector<int> newid(30);
    for (int j = 1; j <= 30; ++j) newid[std::size_t(j - 1)] = j <= 20 ? -9 : 100 + j;
    newid[27] = 0;  // point 28
    setnewpoiidfilter_(L, f.nocta, 20, 0, f.loc.data(), newid.data());
    std::vector<int> h;
    for (int o = 1; o <= f.nocta; ++o)
      for (int ip : f.count(o) > 0 ? f.held(o) : std::vector<int>{}) h.push_back(ip);
    std::sort(h.begin(), h.end());
    std::vector<int> expect;
    for (int j = 1; j <= 20; ++j) expect.push_back(j);
    for (int j = 21; j <= 30; ++j)
      if (j != 28) expect.push_back(100 + j);
    EXPECT_EQ(h, expect);
  }
  {  // Only corners, end points and line points stay.
    TestFilter f = make();
    std::vector<int> lpoib(30, 0), bconi(6 * 10, 0);
    for (int b = 1; b <= 10; ++b) {
      lpoib[std::size_t(3 * b - 1)] = b;              // points 3, 6, .., 30
      bconi[std::size_t(6 * (b - 1) + 3)] = b % 3;     // types 1, 2, 0, 1, 2, 0, ...
    }
    int nrem = -1;
    remsrfpoifilter_(0, 6, L, f.nocta, 0, 0, lpoib.data(), bconi.data(), f.loc.data(), nrem);
    EXPECT_EQ(held_set(f), (std::vector<int>{3, 9, 12, 18, 21, 27, 30}));
    EXPECT_EQ(nrem, 23);
  }
  {  // One point removed from the leaf of its position.
    TestFilter f = make();
    int ierr = 0;
    rempoifilter_(0, L, 6, 0, 0, f.loc.data(), f.box.data(), 7, f.xyz(7), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(f.check().count(7), 0u);
    rempoifilter_(0, L, 6, 0, 0, f.loc.data(), f.box.data(), 7, f.xyz(7), ierr);
    EXPECT_EQ(ierr, 1);
    rempoifilter_(0, L, 6, 0, 0, f.loc.data(), f.box.data(), 8, f.xyz(29), ierr);  // not in that leaf
    EXPECT_EQ(ierr, 1);
    f.expect_each_held_once(29);
  }
}

// ---- keep-or-reject tests --------------------------------------------------------------------------

TEST(PointFilterKeep, FastLength) {
  const double o[3] = {0, 0, 0};
  const std::vector<double> m1 = iso(1.0), m2 = iso(0.5);
  struct Case {
    double p[3];
    const double* ma;
    const double* mb;
    double expect;
  };
  const Case cases[] = {
      {{0, 0, 0}, m1.data(), m2.data(), 0.0},             // coincident
      {{0.6, 0, 0}, m1.data(), m1.data(), 0.6},           // one metric
      {{1.5, 0, 0}, m1.data(), m2.data(), 10.0},          // both squares above 2
      {{1.5, 0, 0}, m1.data(), m1.data(), 10.0},
      {{0.5, 0.3, 0}, m1.data(), m2.data(), -1.0},        // logarithmic mean, as getlenedg3_
  };
  for (const Case& c : cases) {
    const double len = getlenedgfast3_(o, c.ma, c.p, c.mb);
    const double ref = c.expect >= 0 ? c.expect : getlenedg3_(o, c.ma, c.p, c.mb, 1);
    EXPECT_NEAR(len, ref, 1e-14) << c.p[0];
  }
}

TEST(PointFilterKeep, LengthOfExactly071RejectsInBothPhases) {
  // Metric 2.84^2 along x: points 0.25 apart in x are exactly 0.71 apart.
  const double s = 2.84 * 2.84;
  const std::vector<double> m = {s, 0, 0, 1, 0, 1};
  struct Case {
    bool other_leaf;  // the accepted point in another leaf: only the neighbour phase sees it
    double dx;
    int ikeep;
  };
  const double far = 0.25 * (0.7100001 / 0.71);
  const Case cases[] = {{false, 0.25, 0}, {false, far, 1}, {true, 0.25, 0}, {true, far, 1}, {true, 0.0, 0}};
  for (const Case& c : cases) {
    TestFilter f;
    f.empty();
    const int a = f.add(0.375, 0.25, 0.25, m);
    ASSERT_EQ(f.insert(a), 0);
    if (c.other_leaf) add_far_eight(f);
    const double p[3] = {0.375 + c.dx, 0.25, 0.25};
    EXPECT_EQ(f.leaf(p) == f.leaf(f.xyz(a)), !c.other_leaf || c.dx == 0.0);
    int ierr = -1;
    EXPECT_EQ(f.keep(p, m.data(), &ierr), c.ikeep) << c.other_leaf << " " << c.dx;
    EXPECT_EQ(ierr, 0);
  }
}

TEST(PointFilterKeep, EmptyFilterKeepsAndDegenerateMetricsStillTest) {
  TestFilter f;
  f.empty();
  const double p[3] = {0.5, 0.5, 0.5};
  EXPECT_EQ(f.keep(p, iso(0.1).data()), 1);
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  int tested = -1, ikeep = -1, ierr = -1;
  filcloser_(3, L, 6, 0, f.nocta, f.coord.data(), f.met.data(), f.loc.data(), f.box.data(), p, iso(0.1).data(), lo,
             hi, tested, ikeep, ierr);
  EXPECT_EQ(tested, 0);
  EXPECT_EQ(ikeep, 1);
  EXPECT_EQ(ierr, 0);
  // An eigenvalue that is not positive gives the box no extent on its axis; the leaf phase still
  // rejects a point there.
  ASSERT_EQ(f.insert(f.add(0.5, 0.5, 0.52, iso(0.1))), 0);
  const std::vector<double> flat = {100, 0, 0, 100, 0, 0};
  EXPECT_EQ(f.keep(p, flat.data()), 0);
  const double q[3] = {0.9, 0.1, 0.1};
  EXPECT_EQ(f.keep(q, flat.data()), 1);
}

TEST(PointFilterKeep, SearchBoxCoversTheWholeRotatedMetricBall) {
  // A nearly isotropic metric (size 0.1) whose eigenvectors all make the same angle with x: the
  // largest projection of its semi-axes on x is 0.577 of the size only. An accepted point 0.068
  // away in x, across the root's middle plane, lies within length 0.71 and must reject.
  const double r3 = 1 / std::sqrt(3.0), r2 = 1 / std::sqrt(2.0), r6 = 1 / std::sqrt(6.0);
  const double e[3][3] = {{r3, r2, r6}, {r3, -r2, r6}, {r3, 0, -2 * r6}};
  const double lam[3] = {100.0, 100.02, 99.98};
  std::vector<double> m(6, 0.0);
  const int ij[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int s = 0; s < 6; ++s)
    for (int k = 0; k < 3; ++k) m[std::size_t(s)] += lam[k] * e[k][ij[s][0]] * e[k][ij[s][1]];
  TestFilter f;
  f.empty();
  add_far_eight(f);
  const int a = f.add(0.498, 0.25, 0.25, m);
  ASSERT_EQ(f.insert(a), 0);
  const double p[3] = {0.566, 0.25, 0.25};
  ASSERT_NE(f.leaf(p), f.leaf(f.xyz(a)));
  ASSERT_LT(getlenedg3_(f.xyz(a), m.data(), p, m.data(), 1), 0.71);
  EXPECT_EQ(f.keep(p, m.data()), 0);
}

TEST(PointFilterKeep, SurfaceCandidatesSeeOnlyTheirSideAndTheLines) {
  // Candidate on the plane z = 0.25 with normal +z; one accepted point 0.05 away (size 0.1).
  struct Case {
    const char* name;
    int lpoib;     // 0 interior, else boundary point 1
    int type;      // 0 corner or end, 1 line, 2 surface
    double nz;     // its normal
    int ikeep;
  };
  const Case cases[] = {
      {"surface same side", 1, 2, 1.0, 0}, {"surface other side", 1, 2, -1.0, 1}, {"line other side", 1, 1, -1.0, 0},
      {"corner", 1, 0, -1.0, 0},           {"interior", 0, 2, 1.0, 1},
  };
  const double nor[3] = {0, 0, 1};
  const std::vector<double> m = iso(0.1);
  for (bool other_leaf : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (other_leaf ? ", other leaf" : ", same leaf"));
      TestFilter f;
      f.empty();
      const int a = f.add(0.47, 0.25, 0.25, m);
      ASSERT_EQ(f.insert(a), 0);
      std::vector<int> lpoib(20, 0), bconi(6, 0);
      std::vector<double> bconr(5, 0.0);
      lpoib[std::size_t(a - 1)] = c.lpoib;
      bconi[3] = c.type;
      bconr[4] = c.nz;
      if (other_leaf) add_far_eight(f);
      const double p[3] = {0.52, 0.25, 0.25};
      int ikeep = -1, iprej = -1, ierr = -1;
      keeppointsurf_(3, L, 6, 0, 0, 6, 5, 0, 0, f.coord.data(), lpoib.data(), bconi.data(), bconr.data(), f.met.data(), p,
                     m.data(), nor, f.loc.data(), f.box.data(), ikeep, iprej, ierr);
      EXPECT_EQ(ikeep, c.ikeep);
      EXPECT_EQ(iprej, c.ikeep == 0 && !other_leaf ? a : 0);
      EXPECT_EQ(ierr, 0);
    }
}

TEST(PointFilterKeep, DuplicateNearestAndCadTests) {
  TestFilter f;
  f.empty();
  int ikeep = 0, ierr = -1, ip = -1;
  double d2 = 0;
  const double p[3] = {0.3, 0.3, 0.3};
  keepcloser_(3, L, 6, 0, 0, 0, f.coord.data(), p, f.loc.data(), f.box.data(), ip, d2, ierr);
  EXPECT_EQ(ip, 0);
  EXPECT_EQ(d2, 1e30);
  f.add(0.1, 0.1, 0.1);
  f.add(0.3, 0.3, 0.3 + 1e-16);
  f.add(0.3, 0.3, 0.3 - 1e-16);
  f.add(0.3, 0.3, 0.3005);
  for (int k = 1; k <= 4; ++k) ASSERT_EQ(f.insert(k), 0);
  keeppointgeo_(3, L, 6, 0, 0, 0, f.coord.data(), p, f.loc.data(), f.box.data(), ikeep, ierr);
  EXPECT_EQ(ikeep, -2);
  const double q[3] = {0.3, 0.3, 0.3004};
  keeppointgeo_(3, L, 6, 0, 0, 0, f.coord.data(), q, f.loc.data(), f.box.data(), ikeep, ierr);
  EXPECT_EQ(ikeep, 1);
  keepcloser_(3, L, 6, 0, 0, 0, f.coord.data(), p, f.loc.data(), f.box.data(), ip, d2, ierr);
  EXPECT_EQ(ip, 2);  // the first of two equal distances
  keepcloser_(3, L, 6, 0, 0, 0, f.coord.data(), q, f.loc.data(), f.box.data(), ip, d2, ierr);
  EXPECT_EQ(ip, 4);
  EXPECT_NEAR(d2, 1e-8, 1e-15);
  keeppointcad_(3, L, 6, 0, 0, 0, f.coord.data(), nullptr, q, f.loc.data(), f.box.data(), ikeep, ierr);
  EXPECT_EQ(ikeep, 0);
  const double r[3] = {0.3, 0.3, 0.31};
  keeppointcad_(3, L, 6, 0, 0, 0, f.coord.data(), nullptr, r, f.loc.data(), f.box.data(), ikeep, ierr);
  EXPECT_EQ(ikeep, 1);
}

TEST(PointFilterKeep, StartElementAndParameterGuessFromNeighbourLeaves) {
  TestFilter f;
  f.empty();
  add_far_eight(f);                 // points 1..8 in the high corner
  const int a = f.add(0.45, 0.3, 0.3);  // point 9, low in x
  ASSERT_EQ(f.insert(a), 0);
  const int b = f.add(0.45, 0.3, 0.3);  // point 10, at the same place
  ASSERT_EQ(f.insert(b), 0);
  // Elements (ld 4): element 1 live, element 2 deleted; points 1..8 without element.
  const std::vector<int> el = {1, 2, 3, 4, -1, 2, 3, 4};
  std::vector<int> elpoi(10, 0);
  elpoi[std::size_t(a - 1)] = 2;
  elpoi[std::size_t(b - 1)] = 1;
  const double p[3] = {0.55, 0.3, 0.3};  // in the high-x child, which is empty
  ASSERT_EQ(f.count(f.leaf(p)), 0);
  int ielem = -1, ierr = -1;
  findbaseoct_(0, 4, L, 6, 0, 0, 2, f.coord.data(), elpoi.data(), el.data(), p, ielem, f.loc.data(), f.box.data(),
               ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ielem, 1);
  elpoi[std::size_t(b - 1)] = 3;  // beyond the element count
  findbaseoct_(0, 4, L, 6, 0, 0, 2, f.coord.data(), elpoi.data(), el.data(), p, ielem, f.loc.data(), f.box.data(),
               ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ielem, 0);

  std::vector<double> uv(20);
  for (int k = 0; k < 20; ++k) uv[std::size_t(k)] = 10.0 + k;
  double g[2] = {0, 0};
  uvguess_(3, L, 6, 0, 0, 0, f.coord.data(), uv.data(), p, g, f.loc.data(), f.box.data(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(g[0], uv[2 * std::size_t(b - 1)]);  // the last of the two equally near points
  EXPECT_EQ(g[1], uv[2 * std::size_t(b - 1) + 1]);
  TestFilter e;
  e.empty();
  uvguess_(3, L, 6, 0, 0, 0, e.coord.data(), uv.data(), p, g, e.loc.data(), e.box.data(), ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(PointFilterKeep, ListAndTraceVariants) {
  TestFilter f;
  f.empty();
  add_far_eight(f);
  const std::vector<double> m = iso(0.2);
  const int a = f.add(0.45, 0.3, 0.3, m);
  ASSERT_EQ(f.insert(a), 0);
  const double p[3] = {0.6, 0.3, 0.3};  // 0.75 sizes from a, in another leaf: kept
  int ikeep = -1, ierr = -1, nlist = -1, list[4] = {0, 0, 0, 0};
  keeppointlist_(3, L, 6, 0, 0, 0, f.coord.data(), f.met.data(), p, m.data(), f.loc.data(), f.box.data(), ikeep, 4,
                 nlist, list, ierr);
  EXPECT_EQ(ikeep, 1);
  ASSERT_GE(nlist, 1);
  EXPECT_EQ(std::count(list, list + nlist, a), 1);
  testing::internal::CaptureStdout();
  keeppointdebug_(3, L, 6, 0, 0, 0, f.coord.data(), f.met.data(), p, m.data(), f.loc.data(), f.box.data(), ikeep, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ikeep, 1);
  EXPECT_NE(out.find(" testing with "), std::string::npos);
  EXPECT_NE(out.find(" len "), std::string::npos);
  // The plain box query lists every point of the leaves met.
  const double lo[3] = {0.4, 0.2, 0.2}, hi[3] = {0.49, 0.4, 0.4};
  int nclop = -1, lclop[20];
  filcloser0_(0, L, 6, 20, nclop, 0, lclop, f.loc.data(), f.box.data(), lo, hi, ierr, 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::vector<int>(lclop, lclop + nclop), std::vector<int>{a});
}
