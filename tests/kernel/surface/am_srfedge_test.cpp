#include "kernel/surface/am_srfedge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/surf.hpp"
#include "kernel/quality/am_metric.hpp"

namespace {

using fixtures::SurfDB;

// A boundary triangulation with an identity metric, the flags of its surfaces and domains and the
// two lists of capacity `medge`.
struct Lists {
  SurfDB db;
  std::vector<double> met;
  std::vector<int> srfadap, coltet{1, 2}, tagvol{1, 1}, fstamp;
  std::vector<int> lrec, srec;
  std::vector<double> llen, slen;
  SrfEdgeLists el;
  StampCounter counter;
  int irep[4] = {};
  double rrep[4] = {};
  int nedge = -1, ierr = -1;

  Lists(const std::vector<std::array<double, 3>>& pts, const std::vector<std::array<int, 4>>& tris, int medge = 64) {
    fixtures::build_surface(db, pts, tris);
    met.assign(std::size_t(db.np) * 6, 0.0);
    for (int v = 0; v < db.np; ++v)
      met[std::size_t(v) * 6] = met[std::size_t(v) * 6 + 3] = met[std::size_t(v) * 6 + 5] = 1.0;
    srfadap.assign(std::size_t(db.nsurf), 1);
    fstamp.assign(std::size_t(db.nf), 0);
    lrec.assign(2 * std::size_t(medge), 0);
    srec.assign(2 * std::size_t(medge), 0);
    llen.assign(std::size_t(medge), 0.0);
    slen.assign(std::size_t(medge), 0.0);
    el.medge = medge;
    el.lrec = lrec.data(), el.srec = srec.data(), el.llen = llen.data(), el.slen = slen.data();
  }
  std::string run(int mode, std::vector<int> restrict = {}, double hlong = kSrfLongEdge,
                  double hshort = kSrfShortEdge) {
    int nlist = int(restrict.size());
    return capture::output_of([&] {
      lonedgfr_(nullptr, mode, db.xyz(), db.lpb(), db.bci(), Cols<const double>(met.data(), 6), db.nf, db.tris(),
                db.neigh(), db.refs(), Vec1<const int>(srfadap.data()), Vec1<const int>(coltet.data()),
                Vec1<const int>(tagvol.data()), irep, rrep, nlist, Vec1<int>(restrict.data()), counter,
                Vec1<int>(fstamp.data()), hlong, hshort, el, nedge, ierr);
    });
  }
  // The listed edges as sorted vertex pairs.
  std::set<std::pair<int, int>> edges(bool longs) const {
    std::set<std::pair<int, int>> out;
    const int n = longs ? el.nlong : el.nshort;
    for (int i = 1; i <= n; ++i) {
      const int f = longs ? el.longs()(1, i) : el.shorts()(1, i), k = longs ? el.longs()(2, i) : el.shorts()(2, i);
      int a = 0, b = 0;
      srf_edge_ends(Cols<const int>(db.bface.data(), 4), f, k, a, b);
      out.insert({std::min(a, b), std::max(a, b)});
    }
    return out;
  }
  // The length of every listed edge recomputed, and the order of each list.
  void expect_consistent() const {
    for (bool longs : {true, false}) {
      const int n = longs ? el.nlong : el.nshort;
      const double* len = longs ? el.llen : el.slen;
      for (int i = 1; i <= n; ++i) {
        const int f = longs ? el.longs()(1, i) : el.shorts()(1, i), k = longs ? el.longs()(2, i) : el.shorts()(2, i);
        int a = 0, b = 0;
        srf_edge_ends(Cols<const int>(db.bface.data(), 4), f, k, a, b);
        const double* pa = &db.coord[std::size_t(a - 1) * 3];
        const double* pb = &db.coord[std::size_t(b - 1) * 3];
        const double d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
        EXPECT_DOUBLE_EQ(len[i - 1], getlenedg_(d, &met[std::size_t(a - 1) * 6], &met[std::size_t(b - 1) * 6], 1));
        EXPECT_TRUE(longs ? len[i - 1] >= kSrfLongEdge : len[i - 1] <= kSrfShortEdge);
        if (i > 1) {
          EXPECT_TRUE(longs ? len[i - 2] >= len[i - 1] : len[i - 2] <= len[i - 1]);
        }
      }
    }
  }
};

}  // namespace

// One triangle (0,0,0), (x,0,0), (0,y,0): its edges have the lengths x (vertices 1-2), y (1-3) and
// the hypotenuse (2-3). The bounds are inclusive, and the in-range count of the report uses the
// single-precision interval (0.71f, 1.41f): 0.71 is inside it, 1.41 is not.
TEST(SurfaceEdgeLists, BoundsAreInclusiveAndTheReportCountsItsOwnInterval) {
  struct Case {
    const char* name;
    double x, y;
    std::set<std::pair<int, int>> longs, shorts;
    int inrange;
  };
  const double s2 = std::sqrt(2.0), h2 = std::sqrt(0.5);
  ASSERT_EQ(s2, kSrfLongEdge);
  ASSERT_EQ(h2, kSrfShortEdge);
  const std::vector<Case> cases = {
      {"exactly sqrt(2) and sqrt(2)/2", s2, h2, {{1, 2}, {2, 3}}, {{1, 3}}, 0},
      {"just inside both bounds", std::nextafter(s2, 0.0), std::nextafter(h2, 1.0), {{2, 3}}, {}, 0},
      {"0.71 counts, 1.41 does not", 0.71, 1.41, {{2, 3}}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lists t({{0, 0, 0}, {c.x, 0, 0}, {0, c.y, 0}}, {{1, 2, 3, 1}});
    EXPECT_EQ(t.run(kEdgeAll), "");
    EXPECT_EQ(t.ierr, 0);
    EXPECT_EQ(t.nedge, 3);
    EXPECT_EQ(t.irep[0], 3);
    EXPECT_EQ(t.edges(true), c.longs);
    EXPECT_EQ(t.edges(false), c.shorts);
    EXPECT_EQ(t.irep[1], int(c.longs.size()));
    EXPECT_EQ(t.irep[2], int(c.shorts.size()));
    EXPECT_EQ(t.irep[3], c.inrange);
    EXPECT_DOUBLE_EQ(t.rrep[0], std::sqrt(c.x * c.x + c.y * c.y));
    EXPECT_DOUBLE_EQ(t.rrep[1], std::min(c.x, c.y));
    t.expect_consistent();
  }
}

namespace {

// Two squares of side 2 side by side in z = 0, split along their diagonals: the left one on surface
// 1 (triangles 1, 2), the right one on surface 2 (triangles 3, 4). Every edge is long: four bottom
// and top edges, three vertical ones (the middle one between the surfaces), two diagonals.
Lists two_squares(int medge = 64) {
  auto v = [](int i, int j) { return 1 + i + 3 * j; };
  std::vector<std::array<double, 3>> pts;
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= 2; ++i) pts.push_back({2.0 * i, 2.0 * j, 0.0});
  return Lists(pts,
               {{v(0, 0), v(1, 0), v(1, 1), 1},
                {v(0, 0), v(1, 1), v(0, 1), 1},
                {v(1, 0), v(2, 0), v(2, 1), 2},
                {v(1, 0), v(2, 1), v(1, 1), 2}},
               medge);
}

}  // namespace

// Which edges are measured: the selection modes, the surface and domain flags and the restriction
// list. Every measured edge is long here, so the long list is the set of measured edges.
TEST(SurfaceEdgeLists, SelectionOfTheMeasuredEdges) {
  const std::pair<int, int> diag1{1, 5}, diag2{2, 6}, middle{2, 5};
  struct Case {
    const char* name;
    int mode;
    std::vector<int> restrict;
    int unadapted_surface, unadapted_domain_of_right, line_point;
    size_t measured;
    std::vector<std::pair<int, int>> must, never;
  };
  const std::vector<Case> cases = {
      {"every edge once", kEdgeAll, {}, 0, 0, 0, 9, {diag1, diag2, middle}, {}},
      {"mode 2: no open edge, no edge between surfaces", kEdgeOneSurface, {}, 0, 0, 0, 2, {diag1, diag2}, {middle}},
      {"surface 2 not adapted", kEdgeAll, {}, 2, 0, 0, 4, {diag1}, {diag2, middle}},
      // the edge towards a triangle of a domain that is not adapted is measured from the other side
      {"domain of the right square not adapted", kEdgeAll, {}, 0, 1, 0, 5, {diag1, middle}, {diag2}},
      {"restricted to one triangle", kEdgeAll, {1}, 0, 0, 0, 3, {diag1, middle}, {diag2}},
      {"restricted to two neighbours: the shared edge once", kEdgeAll, {2, 1}, 0, 0, 0, 5, {diag1}, {diag2}},
      {"restricted to a triangle and a dead entry", kEdgeAll, {0, 4, 99}, 0, 0, 0, 3, {middle, diag2}, {diag1}},
      {"mode 1: triangles at a line point", kEdgeNearLines, {}, 0, 0, 3, 3, {diag2}, {diag1, middle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lists t = two_squares();
    if (c.unadapted_surface > 0) t.srfadap[std::size_t(c.unadapted_surface - 1)] = 0;
    if (c.unadapted_domain_of_right != 0) {
      t.tagvol[1] = 0;
      t.db.bface[std::size_t(2) * 4 + 3] = 2;  // triangle 3 owned by tetrahedron 2 (domain 2)
      t.db.fsufa[std::size_t(3) * 4 + 3] = 2;  // triangle 4 with tetrahedron 2 on its other side
    }
    if (c.line_point > 0) t.db.bconi[std::size_t(t.db.lpoib[std::size_t(c.line_point - 1)] - 1) * 6 + 3] = 1;
    EXPECT_EQ(t.run(c.mode, c.restrict), "");
    EXPECT_EQ(t.ierr, 0);
    const auto got = t.edges(true);
    EXPECT_EQ(got.size(), c.measured);
    EXPECT_EQ(size_t(t.nedge), c.measured);
    EXPECT_EQ(t.el.nshort, 0);
    for (const auto& e : c.must) EXPECT_EQ(got.count(e), 1u) << e.first << "-" << e.second;
    for (const auto& e : c.never) EXPECT_EQ(got.count(e), 0u) << e.first << "-" << e.second;
    t.expect_consistent();
  }
}

// No adapted surface: nothing measured and the report's starting values; a full list: the error
// and its line, the lists hold what they took, sorted; a zero-length edge: the warning and a short
// entry of length 0.
TEST(SurfaceEdgeLists, EmptyFullAndDegenerate) {
  {
    Lists t = two_squares();
    t.srfadap.assign(t.srfadap.size(), 0);
    EXPECT_EQ(t.run(kEdgeAll), "");
    EXPECT_EQ(t.nedge, 0);
    EXPECT_EQ(t.el.nlong + t.el.nshort, 0);
    EXPECT_EQ(t.rrep[0], 0.0);
    EXPECT_EQ(t.rrep[1], 1e25);
  }
  {
    Lists t = two_squares(3);
    const std::string out = t.run(kEdgeAll);
    EXPECT_EQ(t.ierr, 1);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: LONEDGFR: INCREASE MEDGE ")) << out;
    EXPECT_TRUE(capture::has(out, " 3")) << out;
    EXPECT_EQ(t.el.nlong, 3);
    EXPECT_EQ(t.irep[1], 4);  // the edge met with the list full counts
    t.expect_consistent();
  }
  {
    Lists t({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{1, 2, 3, 1}});
    const std::string out = t.run(kEdgeAll);
    EXPECT_TRUE(capture::has(out, "  ## WARNING: LONEDGFR: INVALID TRIANGLES ")) << out;
    EXPECT_TRUE(capture::has(out, "  EDGE SIZE IS ")) << out;
    EXPECT_TRUE(capture::has(out, "  REPORT CASE ")) << out;
    EXPECT_EQ(t.ierr, 0);
    ASSERT_EQ(t.el.nshort, 1);
    EXPECT_EQ(t.el.slen[0], 0.0);
    EXPECT_EQ(t.edges(false), (std::set<std::pair<int, int>>{{2, 3}}));
  }
}

// The stand-alone report over the same edges.
TEST(SurfaceEdgeLists, StandAloneReport) {
  Lists t({{0, 0, 0}, {1.0, 0, 0}, {0, 0.5, 0}, {1.0, 1.0, 0}}, {{1, 2, 3, 1}, {2, 4, 3, 1}});
  int irep[10];
  double rrep[10];
  edgreports_(t.db.xyz(), Cols<const double>(t.met.data(), 6), t.db.nf, t.db.tris(), t.db.neigh(), t.db.refs(),
              Vec1<const int>(t.srfadap.data()), irep, rrep, kSrfLongEdge, kSrfShortEdge);
  // edges: 1-2 (1), 1-3 (0.5), 2-3 (1.118), 2-4 (1), 3-4 (1.118)
  EXPECT_EQ(irep[0], 5);
  EXPECT_EQ(irep[2], 1);
  EXPECT_EQ(irep[3], 0);
  EXPECT_EQ(irep[4], 4);
  EXPECT_EQ(irep[5], 2);
  EXPECT_DOUBLE_EQ(rrep[2], 0.5);
  EXPECT_DOUBLE_EQ(rrep[3], std::sqrt(1.25));
}
