/*
 * Builds octrees over random and hand-placed points and checks their tables, their box queries and
 * the errors they report. PointTree owns the tables that the routines under test fill: build
 * inserts the marked points, and query then reads the same tables, so a build has to come first.
 * The helper nearest combines two queries into a nearest-point search that is compared with a
 * plain loop over the points. Tests that expect a message or a stop run inside captured, whose
 * result holds the printed text first and the stop code second.
 */
#include "kernel/locate/am_octree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/fatal.hpp"

namespace {

using capture::captured;

// A point octree in caller-owned tables, with a guard column after the last octant that no build
// may touch.
struct PointTree {
  int mocta;
  std::vector<int> loc;
  std::vector<double> box;
  // Entry i-1 is the leaf that holds point i, or 0 when the point is in no leaf because it was
  // unmarked or left out.
  std::vector<int> lpoct;
  int nocta = 0;
  int ierro = -1;
  static constexpr int kGuard = 0x5a5a5a5a;

  PointTree(int m, int npoin)
      : mocta(m), loc(std::size_t(m + 1) * kLdPointOct, kGuard), box(std::size_t(m + 1) * 6, 7.0), lpoct(npoin, 0) {}
  // Octants and rows count from 1 as in the routines under test, with one octant after the other
  // in memory. With 11 rows, at(11, 3) reads loc[2 * 11 + 10], which is loc[32].
  int at(int k, int o) const { return loc[std::size_t(o - 1) * kLdPointOct + std::size_t(k - 1)]; }
  double bx(int k, int o) const { return box[std::size_t(o - 1) * 6 + std::size_t(k - 1)]; }
  // Both tables are filled with known values at construction, so a write into column mocta + 1
  // shows up here unless it stores the very same value.
  bool guard_intact() const {
    for (int k = 1; k <= kLdPointOct; ++k)
      if (at(k, mocta + 1) != kGuard) return false;
    for (int k = 1; k <= 6; ++k)
      if (bx(k, mocta + 1) != 7.0) return false;
    return true;
  }
  // The number of points is taken from marks, so xyz needs three values and lpoct one entry for
  // each mark. The coordinates are already in the unit cube, hence the zero shift and the scale of
  // 1.
  void build(const std::vector<double>& xyz, const std::vector<int>& marks) {
    const double shift[3] = {0, 0, 0};
    ocpoprback_(3, kLdPointOct, 6, mocta, 0, nocta, int(marks.size()), loc.data(), lpoct.data(), marks.data(),
                xyz.data(), box.data(), shift, 1.0, ierro);
  }
  std::vector<int> query(const double* lo, const double* hi, int mclop, int& ierr, int iprint = 1) const {
    // At least one entry is allocated even for a capacity of zero, while the routine is still told
    // the true mclop.
    std::vector<int> l(std::size_t(std::max(mclop, 1)));
    int n = 0;
    closp30_(0, kLdPointOct, 6, mclop, n, 0, l.data(), loc.data(), box.data(), lo, hi, ierr, iprint);
    l.resize(std::size_t(n));
    return l;
  }
};

std::vector<double> random_points(unsigned seed, int n) {
  std::mt19937 rng(seed);
  // The range stays strictly inside the unit cube that is the box of the root, and the fixed seed
  // gives each run the same points.
  std::uniform_real_distribution<double> U(0.05, 0.95);
  std::vector<double> x(std::size_t(3 * n));
  for (double& v : x) v = U(rng);
  return x;
}

double d2(const double* a, const double* b) {
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The nearest-vertex search of the localisation: a box grown in steps of the smallest octant extents
// until it holds a candidate, then one query with the best distance as radius makes it exact.
int nearest(const PointTree& t, const std::vector<double>& xyz, const double* p, const double* ext) {
  int ierr = 0;
  std::vector<int> c;
  // The tree must hold at least one point, because a query on an empty tree returns nothing at any
  // size and the loop would not end.
  for (int step = 1; c.empty(); ++step) {
    const double lo[3] = {p[0] - step * ext[0], p[1] - step * ext[1], p[2] - step * ext[2]};
    const double hi[3] = {p[0] + step * ext[0], p[1] + step * ext[1], p[2] + step * ext[2]};
    c = t.query(lo, hi, 50000, ierr);
    EXPECT_EQ(ierr, 0);
  }
  // Returns the number and squared distance of the closest candidate. The strict comparison keeps
  // the first of several equally close points, and an empty list gives number 0 with 1e30.
  auto best_of = [&](const std::vector<int>& cand) {
    int b = 0;
    double db = 1e30;
    for (int ip : cand) {
      const double d = d2(p, &xyz[std::size_t(3 * (ip - 1))]);
      if (d < db) {
        db = d;
        b = ip;
      }
    }
    return std::make_pair(b, db);
  };
  // The first hit need not be the nearest. With a half-width of 0.1, a point in a corner of the
  // box is about 0.173 away, while another 0.12 away along x lies outside the box. A box with the
  // found distance as half-width reaches every point that could be closer.
  const double r = std::sqrt(best_of(c).second);
  const double lo[3] = {p[0] - r, p[1] - r, p[2] - r}, hi[3] = {p[0] + r, p[1] + r, p[2] + r};
  return best_of(t.query(lo, hi, 50000, ierr)).first;
}

}  // namespace

TEST(UnitCubeTransform, ShiftScaleAndRoundTrip) {
  std::vector<double> x = {0, 0, 0, 10, 0, 0, 0, 2, 1};
  const std::vector<double> x0 = x;
  double shift[3], scale = 0;
  scacof_(3, 3, x.data(), shift, scale);
  // The largest extent is 10 along x. The scale is 1.1 times that, and the shift lies 0.05 times
  // that below each minimum, so x = 10 maps to (10 + 0.5) / 11 and no point touches a face of the
  // cube.
  EXPECT_DOUBLE_EQ(scale, 11.0);
  for (double s : shift) EXPECT_DOUBLE_EQ(s, -0.5);
  EXPECT_DOUBLE_EQ(x[0], 0.5 / 11);
  EXPECT_DOUBLE_EQ(x[3], 10.5 / 11);
  EXPECT_DOUBLE_EQ(x[4], 0.5 / 11);
  for (double v : x) {
    EXPECT_GT(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
  // trabco_ undoes the scaling and trafco_ applies it again, both with the shift and scale that
  // scacof_ returned.
  trabco_(3, 3, x.data(), shift, scale);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], x0[i], 1e-14);
  trafco_(3, 3, x.data(), shift, scale);
  EXPECT_DOUBLE_EQ(x[3], 10.5 / 11);

  // Coincident points have no extent, so 1 takes its place: the scale becomes 1.1 and the shift 3
  // - 0.05 = 2.95. A call with no points gives the same scale and accepts a null table.
  std::vector<double> same = {3, 3, 3, 3, 3, 3};
  scacof_(3, 2, same.data(), shift, scale);
  EXPECT_DOUBLE_EQ(scale, 1.1);
  EXPECT_DOUBLE_EQ(shift[0], 2.95);
  for (double v : same) EXPECT_NEAR(v, 0.05 / 1.1, 1e-14);

  scacof_(3, 0, nullptr, shift, scale);
  EXPECT_DOUBLE_EQ(scale, 1.1);

  // Read as the 2-D points (0,0), (4,1) and (2,3), the extents are 4 and 3, which gives 1.1 * 4 =
  // 4.4 and a shift of -0.05 * 4 = -0.2.
  std::vector<double> flat = {0, 0, 4, 1, 2, 3};
  double sh2[2];
  scacof_(2, 3, flat.data(), sh2, scale);
  EXPECT_DOUBLE_EQ(scale, 4.4);
  EXPECT_DOUBLE_EQ(sh2[0], -0.2);
  EXPECT_DOUBLE_EQ(sh2[1], -0.2);
  EXPECT_DOUBLE_EQ(flat[0], 0.2 / 4.4);
  EXPECT_DOUBLE_EQ(flat[1], 0.2 / 4.4);

  EXPECT_EQ(captured([&] { scacof_(1, 3, flat.data(), sh2, scale); }).second, 13);
}

TEST(UnitCubeTransform, FortranExponentForm) {
  char b[32];
  oct_fmt_e(b, 12.3456);
  EXPECT_STREQ(b, "  0.12345600E+02");
  oct_fmt_e(b, -0.000123456789);
  EXPECT_STREQ(b, " -0.12345679E-03");
  oct_fmt_e(b, 0.0);
  EXPECT_STREQ(b, "  0.00000000E+00");
  // Rounding to eight digits carries 9.999999999 up to 10, so the mantissa has to go back to 0.1
  // and the exponent up to 2, not show 1.00000000.
  oct_fmt_e(b, 9.999999999);
  EXPECT_STREQ(b, "  0.10000000E+02");
}

TEST(PointOctree, FirstSplitLayoutAndUpperHalfRule) {
  // One point sits near each corner, with x varying fastest, then y, then z. Point i therefore
  // belongs to child i, since upper x adds 1, upper y adds 2 and upper z adds 4 to the child
  // number.
  std::vector<double> x = {0.1, 0.1, 0.1, 0.9, 0.1, 0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.1,
                           0.1, 0.1, 0.9, 0.9, 0.1, 0.9, 0.1, 0.9, 0.9, 0.9, 0.9, 0.9};
  std::vector<int> marks(8, 1);
  PointTree t(100, 10);
  t.build(x, marks);
  EXPECT_EQ(t.ierro, 0);
  EXPECT_EQ(t.nocta, 1);
  // Row 11 counts the points of a leaf. Eight still fit into the root, so nothing is split yet.
  EXPECT_EQ(t.at(11, 1), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.lpoct[std::size_t(i)], 1);
  double ext[3];
  oct_box_(11, 6, t.nocta, t.loc.data(), t.box.data(), ext);
  EXPECT_EQ(ext[0], 1.0);
  EXPECT_EQ(ext[2], 1.0);

  // A ninth point on the middle plane x = 0.5 goes to the upper half; an unmarked tenth is ignored.
  x.insert(x.end(), {0.5, 0.2, 0.2, 0.3, 0.3, 0.3});
  marks.push_back(1);
  marks.push_back(0);
  t.lpoct.assign(10, 0);
  t.build(x, marks);
  EXPECT_EQ(t.ierro, 0);
  EXPECT_EQ(t.nocta, 9);
  // A value of -1 in row 11 marks a split octant, whose rows 1 to 8 then hold child numbers, not
  // points. In each child, row 9 is its place among the eight and row 10 its parent.
  EXPECT_EQ(t.at(11, 1), -1);
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(t.at(k, 1), 1 + k);
    EXPECT_EQ(t.at(9, 1 + k), k);
    EXPECT_EQ(t.at(10, 1 + k), 1);
  }
  EXPECT_EQ(t.lpoct[8], 3);  // child 2: upper x, lower y, lower z
  EXPECT_EQ(t.at(11, 3), 2);
  EXPECT_EQ(t.lpoct[9], 0);
  // The bounds are inclusive because point 9 lies at x = 0.5, exactly on the lower x bound of
  // octant 3.
  for (int i = 0; i < 9; ++i) {
    const int o = t.lpoct[std::size_t(i)];
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(x[std::size_t(3 * i + k)], t.bx(2 * k + 1, o));
      EXPECT_LE(x[std::size_t(3 * i + k)], t.bx(2 * k + 2, o));
    }
  }
  oct_box_(11, 6, t.nocta, t.loc.data(), t.box.data(), ext);
  EXPECT_EQ(ext[0], 0.5);
  EXPECT_EQ(ext[1], 0.5);
}

// Many coincident points cost a bounded chain of splits; the surplus is left out and reported, and
// the octree stays usable.
TEST(PointOctree, CoincidentPointsHaveBoundedDepth) {
  const int n = 20000;
  std::vector<double> x = random_points(5, n);
  for (int i = 0; i < n / 2; ++i) {
    x[std::size_t(3 * i)] = 0.3;
    x[std::size_t(3 * i + 1)] = 0.4;
    x[std::size_t(3 * i + 2)] = 0.5;
  }
  std::vector<int> marks(n, 1);
  PointTree t(200000, n);
  std::string out = captured([&] { t.build(x, marks); }).first;
  EXPECT_EQ(t.ierro, 1);
  EXPECT_NE(out.find("LEFT OUT OF THE OCTREE"), std::string::npos);
  EXPECT_NE(out.find(" point located at: "), std::string::npos);
  // Each split adds eight octants. The bound allows kMaxOctDepth splits for the coincident spot
  // and n / 8 = 2500 for the scattered points.
  EXPECT_LT(t.nocta, 1 + 8 * (kMaxOctDepth + n / 8));
  EXPECT_TRUE(t.guard_intact());
  // Every inserted point is held by its leaf; the other points are all at the coincident spot.
  int held = 0;
  for (int i = 0; i < n; ++i) {
    const int o = t.lpoct[std::size_t(i)];
    if (o == 0) {
      EXPECT_LT(i, n / 2);
      continue;
    }
    ++held;
    bool found = false;
    for (int k = 1; k <= t.at(11, o); ++k) found |= t.at(k, o) == i + 1;
    EXPECT_TRUE(found);
  }
  // All 10000 scattered points are held, plus the eight coincident ones that fill one leaf at the
  // depth limit, 10008 in all.
  EXPECT_EQ(held, n / 2 + 8);
  const double p[3] = {0.3, 0.4, 0.5};
  double ext[3];
  oct_box_(11, 6, t.nocta, t.loc.data(), t.box.data(), ext);
  EXPECT_GE(ext[0], std::ldexp(1.0, -kMaxOctDepth));
  const int b = nearest(t, x, p, ext);
  // The distance is compared, not the number, because any of the eight coincident points held is a
  // correct answer.
  EXPECT_EQ(d2(p, &x[std::size_t(3 * (b - 1))]), 0.0);
}

TEST(PointOctree, FullTableIsReportedNeverOverrun) {
  const int n = 500;
  const std::vector<double> x = random_points(3, n);
  const std::vector<int> marks(n, 1);
  // None of these tables can hold 500 points. With 40 columns there is room for four splits, hence
  // 33 octants with 29 leaves, and 29 * 8 = 232 points.
  for (int mocta : {1, 9, 17, 40}) {
    PointTree t(mocta, n);
    const std::string out = captured([&] { t.build(x, marks); }).first;
    SCOPED_TRACE(mocta);
    EXPECT_EQ(t.ierro, 1);
    EXPECT_LE(t.nocta, mocta);
    EXPECT_TRUE(t.guard_intact());
    EXPECT_NE(out.find(" please increase mocta in ocpoprv"), std::string::npos) << out;
    EXPECT_NE(out.find(" recommended action: increse mpoin in vardo.inp.para"), std::string::npos);
  }
  // Exactly at the split margin: the split report names the point and the octant count.
  PointTree t(16, n);
  const std::string out = captured([&] { t.build(x, marks); }).first;
  EXPECT_NE(out.find(" please increase mocta in ocpnw3an, needed:         9"), std::string::npos) << out;
  EXPECT_NE(out.find(" in physical space= "), std::string::npos);
  EXPECT_TRUE(t.guard_intact());
}

TEST(PointOctree, RecordLengthOutOfRangeStops) {
  std::vector<int> loc(200), lp(2), marks = {1, 1};
  std::vector<double> box(120), x = {0.2, 0.2, 0.2, 0.6, 0.6, 0.6};
  int nocta = 0, ierro = 0;
  const double sh[3] = {0, 0, 0};
  auto r = captured([&] { ocpoprback_(3, 105, 6, 1, 0, nocta, 2, loc.data(), lp.data(), marks.data(), x.data(), box.data(), sh, 1.0, ierro); });
  EXPECT_EQ(r.second, 13);
  EXPECT_NE(r.first.find(" please increase mpolo, needed: "), std::string::npos);
  // Eight rows leave no room for the place, parent and count that follow the eight entries, so
  // this record length stops the run as the too large one does.
  r = captured([&] { ocpoprback_(3, 8, 6, 10, 0, nocta, 2, loc.data(), lp.data(), marks.data(), x.data(), box.data(), sh, 1.0, ierro); });
  EXPECT_EQ(r.second, 13);
}

TEST(PointOctree, InsertOneByOneMatchesBuild) {
  const int n = 3000;
  const std::vector<double> x = random_points(11, n);
  const std::vector<int> marks(n, 1);
  PointTree a(20000, n), b(20000, n);
  a.build(x, marks);
  // Root set up by the caller.
  std::fill(b.loc.begin(), b.loc.begin() + kLdPointOct, 0);
  // ocpnw3an_ inserts into an existing tree, so before the first call the root needs a zeroed
  // record, the unit cube as its box and an octant count of 1.
  for (int k = 0; k < 3; ++k) {
    b.box[std::size_t(2 * k)] = 0.0;
    b.box[std::size_t(2 * k + 1)] = 1.0;
  }
  b.nocta = 1;
  for (int i = 1; i <= n; ++i) {
    ocpnw3an_(3, kLdPointOct, 6, b.mocta, 0, b.nocta, n, i, b.loc.data(), x.data(), b.box.data(), b.ierro);
    ASSERT_EQ(b.ierro, 0);
  }
  EXPECT_EQ(a.nocta, b.nocta);
  // Octants are numbered as splits create them, so inserting in the order of the build must give
  // the same tables entry for entry, not just equivalent trees.
  for (int o = 1; o <= a.nocta; ++o)
    for (int k = 1; k <= kLdPointOct; ++k) ASSERT_EQ(a.at(k, o), b.at(k, o));
}

TEST(PointOctreeQuery, EmptyAndUnsplitTrees) {
  std::vector<double> x = {0.2, 0.2, 0.2, 0.7, 0.7, 0.7};
  PointTree t(50, 2);
  t.build(x, {0, 0});
  // The start value of -1 shows that the query itself writes 0 on success.
  int ierr = -1;
  const double lo[3] = {5, 5, 5}, hi[3] = {6, 6, 6};
  EXPECT_TRUE(t.query(lo, hi, 10, ierr).empty());
  EXPECT_EQ(ierr, 0);
  t.build(x, {1, 1});
  EXPECT_EQ(t.query(lo, hi, 10, ierr), (std::vector<int>{1, 2}));  // unsplit root: any box
  EXPECT_EQ(ierr, 0);
}

// On random sets, every point inside the box is returned, nothing that lies in a leaf missing the box
// is, and the nearest point found through the octree is the brute-force nearest.
TEST(PointOctreeQuery, MatchesBruteForceOnRandomSets) {
  for (unsigned seed : {1u, 7u, 42u, 2024u}) {
    SCOPED_TRACE(seed);
    const int n = 5000;
    const std::vector<double> x = random_points(seed, n);
    std::vector<int> marks(n, 1);
    // Points 1, 8, 15 and so on stay out of the tree. They must not come back from a query, and
    // the brute-force search skips them too.
    for (int i = 0; i < n; i += 7) marks[std::size_t(i)] = 0;
    PointTree t(100000, n);
    t.build(x, marks);
    ASSERT_EQ(t.ierro, 0);
    double ext[3];
    oct_box_(11, 6, t.nocta, t.loc.data(), t.box.data(), ext);
    std::mt19937 rng(seed + 1);
    // Centres may lie up to 0.1 outside the root, so boxes that overlap the cube partly or not at
    // all are tried as well.
    std::uniform_real_distribution<double> U(-0.1, 1.1), S(0.0, 0.2);
    for (int q = 0; q < 100; ++q) {
      const double p[3] = {U(rng), U(rng), U(rng)};
      const double h = S(rng);
      const double lo[3] = {p[0] - h, p[1] - h, p[2] - h}, hi[3] = {p[0] + h, p[1] + h, p[2] + h};
      int ierr = 1;
      const std::vector<int> got = t.query(lo, hi, n, ierr);
      ASSERT_EQ(ierr, 0);
      const std::set<int> gs(got.begin(), got.end());
      // The sizes differ if a point was returned twice.
      EXPECT_EQ(gs.size(), got.size());
      for (int i = 1; i <= n; ++i) {
        const double* c = &x[std::size_t(3 * (i - 1))];
        const bool inside = c[0] >= lo[0] && c[0] <= hi[0] && c[1] >= lo[1] && c[1] <= hi[1] && c[2] >= lo[2] && c[2] <= hi[2];
        if (marks[std::size_t(i - 1)] == 0) {
          EXPECT_EQ(gs.count(i), 0u);
          continue;
        }
        const int o = t.lpoct[std::size_t(i - 1)];
        bool meets = true;
        for (int k = 0; k < 3; ++k) meets = meets && t.bx(2 * k + 1, o) <= hi[k] && t.bx(2 * k + 2, o) >= lo[k];
        // The query picks whole leaves and does not test single points. A box from 0.4 to 0.45 on
        // each axis that meets a leaf from 0 to 0.5 also returns that leaf's point at 0.1.
        EXPECT_EQ(gs.count(i) == 1, meets) << i;
        if (inside) {
          EXPECT_EQ(gs.count(i), 1u) << i;
        }
      }
      int bf = 0;
      double db = 1e30;
      for (int i = 1; i <= n; ++i) {
        if (marks[std::size_t(i - 1)] == 0) continue;
        const double d = d2(p, &x[std::size_t(3 * (i - 1))]);
        if (d < db) {
          db = d;
          bf = i;
        }
      }
      const int b = nearest(t, x, p, ext);
      // Exact equality holds because both sides come from d2 on the same coordinates. Comparing
      // distances also accepts another point at the same distance.
      EXPECT_EQ(d2(p, &x[std::size_t(3 * (b - 1))]), db) << bf << " vs " << b;
    }
  }
}

TEST(PointOctreeQuery, CapacitiesAndStamps) {
  const int n = 2000;
  const std::vector<double> x = random_points(9, n);
  PointTree t(20000, n);
  t.build(x, std::vector<int>(n, 1));
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  int ierr = 0;
  std::string out = captured([&] { EXPECT_EQ(t.query(lo, hi, 100, ierr).size() <= 100u, true); }).first;
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find(" please increase mclop in sub closp30,\n needed at least: "), std::string::npos) << out;
  // With iprint 0 the message is suppressed, but the error flag is still set.
  out = captured([&] { t.query(lo, hi, 100, ierr, 0); }).first;
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(out.empty());

  // Stamped points are skipped; the others come in the same order.
  std::vector<int> mark(n, 0);
  for (int i = 0; i < n; i += 3) mark[std::size_t(i)] = 5;
  std::vector<int> all = t.query(lo, hi, n, ierr), some(n);
  int ns = 0;
  OctPointQueryWork w;
  // Points whose mark equals the stamp 5 passed here are left out, which are points 1, 4, 7 and so
  // on.
  closp30mrk_(0, 11, 6, n, ns, 0, some.data(), t.loc.data(), t.box.data(), lo, hi, 5, mark.data(), ierr, 1, &w);
  EXPECT_EQ(ierr, 0);
  some.resize(std::size_t(ns));
  // remove_if keeps the order of what remains, so the comparison checks the order of the result as
  // well as its content.
  all.erase(std::remove_if(all.begin(), all.end(), [&](int i) { return mark[std::size_t(i - 1)] == 5; }), all.end());
  EXPECT_EQ(all, some);
}

TEST(PointOctreeQuery, TooManyLeavesFailsCleanly) {
  const int n = 400000;
  const std::vector<double> x = random_points(13, n);
  PointTree t(1000000, n);
  t.build(x, std::vector<int>(n, 1));
  ASSERT_EQ(t.ierro, 0);
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  int ierr = 0;
  std::vector<int> got;
  // A leaf holds at most eight points, so at least 50000 leaves meet this box. The output list has
  // room for all n points, which leaves the query's own work lists as the limit, and either of
  // them may fill first.
  const std::string out = captured([&] { got = t.query(lo, hi, n, ierr); }).first;
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(out.find(" please increase mhelp in sub closp30,") != std::string::npos ||
              out.find(" please increase mochk in sub closp30,") != std::string::npos) << out;
}
