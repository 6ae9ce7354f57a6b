/*
 * Runs the vertex merge and the sliver removal on small hand-built surfaces and compares the
 * resulting triangle lists with worked answers. Surfaces are flat arrays whose vertex numbers
 * start at 1, and a triangle whose first word is 0 has been removed but keeps its column. The
 * routines change these arrays in place, so the checks read the same vectors that were passed in.
 * New triangles go into spare columns, so a test that expects a split must enlarge the triangle
 * array before the call.
 */
#include "kernel/geometry/am_testfun.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// nf() counts columns, not live triangles: once tri has been enlarged it includes the spare ones,
// so the tests that resize it carry the count in their own nf.
struct Surf {
  std::vector<double> xyz;
  std::vector<int> tri;  // 4 per triangle: vertices and reference
  int np() const { return int(xyz.size() / 3); }
  int nf() const { return int(tri.size() / 4); }
};

// Twice the signed area of a triangle in the plane z = 0.
double area2(const Surf& s, const int* t) {
  auto x = [&](int v, int k) { return s.xyz[std::size_t(v - 1) * 3 + std::size_t(k)]; };
  return (x(t[1], 0) - x(t[0], 0)) * (x(t[2], 1) - x(t[0], 1)) -
         (x(t[2], 0) - x(t[0], 0)) * (x(t[1], 1) - x(t[0], 1));
}

// Holds the work arrays and results of one merge; run() sizes and zeroes the arrays for the
// surface given, one word per vertex in rep and nref and three in kref.
struct Merge {
  int nmerge = 0, nremov = 0;
  double lmin2 = 0;
  std::vector<int> rep, nref, kref;
  void run(Surf& s, double tol) {
    rep.assign(std::size_t(s.np()), 0);
    nref.assign(std::size_t(s.np()), 0);
    kref.assign(std::size_t(s.np()) * 3, 0);
    am_remsrfsliver0_(s.np(), s.nf(), Cols<const double>(s.xyz.data(), 3), Cols<int>(s.tri.data(), 4),
                      Vec1<int>(rep.data()), Vec1<int>(nref.data()), Cols<int>(kref.data(), 3), tol, nmerge,
                      nremov, lmin2);
  }
};

}  // namespace

TEST(RemSrfSliver0, MergesCloseVerticesKeepingTheOneWithMoreReferences) {
  // Vertices 1 and 2 are 1e-4 apart; triangle 1 collapses.
  const std::vector<double> xyz = {0, 0, 0, 1e-4, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  struct Case { int refB; std::vector<int> want; };
  // Equal reference counts: the second vertex of the pair (2) goes into the first (1). With triangle
  // 2 on another surface, vertex 2 has two references and vertex 1 goes into it.
  const Case cases[] = {{1, {0, 2, 3, 1, 1, 5, 4, 1, 1, 4, 3, 1}},
                        {2, {0, 2, 3, 1, 2, 5, 4, 2, 2, 4, 3, 1}}};
  for (const auto& c : cases) {
    Surf s{xyz, {1, 2, 3, 1, 2, 5, 4, c.refB, 2, 4, 3, 1}};
    Merge m;
    m.run(s, 1e-3);
    EXPECT_EQ(m.nmerge, 1);
    EXPECT_EQ(m.nremov, 1);
    EXPECT_EQ(s.tri, c.want);
    // A squared length: the edge of 1e-4 gives 1e-8.
    EXPECT_DOUBLE_EQ(m.lmin2, 1e-8);
  }
  // The only triangle is already marked removed, so no edge is measured and lmin2 comes back as
  // the single-precision 1e30 widened to double.
  Surf none{xyz, {0, 2, 3, 1}};
  Merge m;
  m.run(none, 1e-3);
  EXPECT_EQ(m.lmin2, 1.0000000150474662e30);
  EXPECT_EQ(m.nremov, 0);
  // A negative entry points to the vertex this one was merged into: 3 leads to 2, 2 leads to 1,
  // and 1 stands for itself, so the list from 3 ends at 1.
  std::vector<int> rep = {1, -1, -2, 4};
  int r = 0;
  am_remlist_(Vec1<int>(rep.data()), 3, r);
  EXPECT_EQ(r, 1);
  am_remmerge_(Vec1<int>(rep.data()), 4, 1);
  EXPECT_EQ(rep[3], -1);
}

TEST(RemSrfSliver1, MovesTheApexAndSplitsTheNeighbourConformingly) {
  struct Case { const char* what; double apex_y; double tol; };
  // A flat sliver whose apex is within the tolerance of its edge, and one whose angle is 179.5
  // degrees with the apex farther than the tolerance.
  const double y179 = 0.5 * std::tan(0.25 * M_PI / 180);
  const Case cases[] = {{"close apex", 1e-5, 1e-3}, {"flat angle", y179, 1e-6}};
  for (const auto& c : cases) {
    Surf s{{0, 0, 0, 1, 0, 0, 0.5, c.apex_y, 0, 0.5, -1, 0, 0.5, 2, 0},
           {1, 2, 3, 7, 2, 1, 4, 8, 2, 5, 3, 7, 3, 5, 1, 7}};
    double before = 0;
    for (int f = 0; f < s.nf(); ++f) before += area2(s, &s.tri[std::size_t(f) * 4]);
    std::vector<int> mark(std::size_t(s.np()));
    s.tri.resize(4 * 10);
    // The counters and ierr start at values the checks would reject, so the call itself must set
    // them.
    int nf = 4, c1 = 9, c2 = 9, ierr = -1;
    am_remsrfsliver1_(s.np(), nf, 10, Cols<double>(s.xyz.data(), 3), Cols<int>(s.tri.data(), 4),
                      Vec1<int>(mark.data()), c.tol, c1, c2, ierr);
    EXPECT_EQ(ierr, 0) << c.what;
    EXPECT_EQ(c1, 0);
    EXPECT_EQ(c2, 0);
    EXPECT_DOUBLE_EQ(s.xyz[7], 0.0) << c.what << ": apex moved onto its edge";
    EXPECT_EQ(s.tri[0], 0) << "the sliver is gone";
    EXPECT_EQ(s.tri[4], 0) << "its neighbour was split";
    ASSERT_EQ(nf, 6);
    // Triangle (2, 1, 4) is cut at vertex 3 into (3, 1, 4) and (2, 3, 4), stored as columns 5 and
    // 6; both inherit reference 8.
    EXPECT_EQ(std::vector<int>(s.tri.begin() + 16, s.tri.begin() + 24), (std::vector<int>{3, 1, 4, 8, 2, 3, 4, 8}));
    // The outline 1, 4, 2, 5 does not move, so both sums are 3, twice the area inside it.
    double after = 0;
    for (int f = 0; f < nf; ++f)
      if (s.tri[std::size_t(f) * 4] > 0) {
        const double a = area2(s, &s.tri[std::size_t(f) * 4]);
        EXPECT_GT(a, 0) << c.what << ": orientation kept";
        after += a;
      }
    EXPECT_NEAR(after, before - 0.0, 1e-3) << c.what;
  }
}

TEST(RemSrfSliver1, FullTriangleCapacityLeavesTheTriangleWholeAndReportsIt) {
  // Both columns are in use and the capacity passed is 2, so there is no room for the two halves
  // of triangle 2.
  Surf s{{0, 0, 0, 1, 0, 0, 0.5, 1e-5, 0, 0.5, -1, 0}, {1, 2, 3, 7, 2, 1, 4, 8}};
  std::vector<int> mark(4);
  int nf = 2, c1 = 0, c2 = 0, ierr = 0;
  testing::internal::CaptureStdout();
  am_remsrfsliver1_(4, nf, 2, Cols<double>(s.xyz.data(), 3), Cols<int>(s.tri.data(), 4),
                    Vec1<int>(mark.data()), 1e-3, c1, c2, ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("INCREASE MFACE"), std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(nf, 2);
  EXPECT_EQ(s.tri[4], 2) << "the neighbour is kept whole";
}

TEST(RemSrfSliver1, AVertexInTwoSliversIsHandledOnce) {
  // Two slivers sharing vertex 1: only the first is handled in one call.
  Surf s{{0, 0, 0, 1, 0, 0, 0.5, 1e-5, 0, -1, 0, 0, -0.5, 1e-5, 0},
         {1, 2, 3, 1, 4, 1, 5, 1}};
  s.tri.resize(40);
  std::vector<int> mark(5);
  int nf = 2, c1 = 0, c2 = 0, ierr = 0;
  am_remsrfsliver1_(5, nf, 10, Cols<double>(s.xyz.data(), 3), Cols<int>(s.tri.data(), 4),
                    Vec1<int>(mark.data()), 1e-3, c1, c2, ierr);
  EXPECT_DOUBLE_EQ(s.xyz[7], 0.0);
  EXPECT_DOUBLE_EQ(s.xyz[13], 1e-5) << "the second sliver waits for the next call";
}
