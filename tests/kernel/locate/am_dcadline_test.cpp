#include "kernel/locate/am_dcadline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"

using capture::captured;
using capture::count_of;
using capture::has;
using fixtures::backloc::Surf;

namespace {

// A surface with the marks of the line queries.
struct LineSurf {
  Surf s;
  std::vector<int> pmark, fmark;
  StampCounter kmark;
  explicit LineSurf(Surf surf) : s(std::move(surf)), pmark(std::size_t(s.np), 0), fmark(std::size_t(s.nf), 0) {}
  LineQuery q() {
    return LineQuery{Cols<const int>(s.faces.data(), 4), Cols<const int>(s.fsufa.data(), 4),
                     Vec1<const int>(s.lfasu.data()), Vec1<int>(pmark.data()), Vec1<int>(fmark.data()), kmark};
  }
  int vertex(double x, double y, double z) const {
    for (int v = 1; v <= s.np; ++v) {
      const double* c = &s.coord[std::size_t(v - 1) * 3];
      if (std::fabs(c[0] - x) + std::fabs(c[1] - y) + std::fabs(c[2] - z) < 1e-12) return v;
    }
    return 0;
  }
  int germ(int v) const {
    for (int f = 1; f <= s.nf; ++f)
      for (int k = 0; k < 3; ++k)
        if (s.faces[std::size_t(f - 1) * 4 + k] == v) return f;
    return 0;
  }
  const double* xyz(int v) const { return &s.coord[std::size_t(v - 1) * 3]; }
  bool corner(int v) const {
    for (int i = 0; i < 3; ++i)
      if (xyz(v)[i] != 0.0 && xyz(v)[i] != 1.0) return false;
    return true;
  }
};

}  // namespace

TEST(LineQueries, PairsAndPlacesAtCornerLineAndSurfacePoints) {
  // Cube faces: 1 x=0, 2 x=1, 3 y=0, 4 y=1, 5 z=0, 6 z=1.
  LineSurf l(fixtures::backloc::cube_surface(2));
  struct Case {
    const char* what;
    double p[3];
    std::vector<int> pairs;
    int corner_form;  // iscorner_ with no line
    int r1, r2, line_form;
  };
  const Case cases[] = {
      {"corner (0,0,0)", {0, 0, 0}, {}, 1, 1, 3, 1},
      {"inside the line x=0,y=0", {0, 0, 0.5}, {1, 3}, 0, 1, 3, 0},
      {"the same line given higher reference first", {0, 0, 0.5}, {1, 3}, 0, 3, 1, 0},
      {"surface point", {0.5, 0.5, 0}, {}, 0, 1, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int v = l.vertex(c.p[0], c.p[1], c.p[2]);
    ASSERT_GT(v, 0);
    const int g = l.germ(v);
    int nref = -1, ierr = -1, lref[20];
    depline_(l.q(), v, g, 10, nref, lref, ierr);
    EXPECT_EQ(ierr, 0);
    if (c.corner_form == 1) {
      // The three pairs of the corner, each once, lower reference first.
      ASSERT_EQ(nref, 3);
      std::vector<std::pair<int, int>> got;
      for (int k = 0; k < nref; ++k) {
        EXPECT_LT(lref[2 * k], lref[2 * k + 1]);
        got.emplace_back(lref[2 * k], lref[2 * k + 1]);
      }
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 3}, {1, 5}, {3, 5}}));
    } else {
      ASSERT_EQ(nref, int(c.pairs.size() / 2));
      for (std::size_t k = 0; k < c.pairs.size(); ++k) EXPECT_EQ(lref[k], c.pairs[k]);
    }
    int iscor = -9;
    iscorner_(l.q(), v, g, 0, 0, iscor, ierr);
    EXPECT_EQ(iscor, c.corner_form);
    iscorner_(l.q(), v, g, c.r1, c.r2, iscor, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(iscor, c.line_form);
  }
  // A germ without the vertex: the ball fails, no pair, error 1.
  const int v = l.vertex(0, 0, 0);
  int bad = 1;
  while (l.s.faces[std::size_t(bad - 1) * 4] == v || l.s.faces[std::size_t(bad - 1) * 4 + 1] == v ||
         l.s.faces[std::size_t(bad - 1) * 4 + 2] == v)
    ++bad;
  int nref = -1, ierr = -1, lref[20];
  const auto [out, code] = captured([&] { depline_(l.q(), v, bad, 10, nref, lref, ierr); });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(nref, 0);
  EXPECT_TRUE(has(out, "  ## ERROR: DEPLINE: BALLFR FAILS ")) << out;
  // More pairs than the capacity stops the run.
  const auto [out2, code2] = captured([&] { depline_(l.q(), v, l.germ(v), 2, nref, lref, ierr); });
  EXPECT_EQ(code2, 13);
  EXPECT_TRUE(has(out2, "  ## ERROR: DEPLINE : INCREASE MREF ")) << out2;
}

TEST(LineQueries, WalksFollowLinesAndSurfaceBorders) {
  LineSurf l(fixtures::backloc::cube_surface(3));
  const int v0 = l.vertex(0, 0, 0);
  int npts = 0, ierr = -1, pts[64];
  getline_(l.q(), v0, l.germ(v0), 1, 3, 64, npts, pts, ierr);  // the line x = 0, y = 0
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(npts, 4);
  for (int k = 0; k < npts; ++k) {
    EXPECT_EQ(l.xyz(pts[k])[0], 0.0);
    EXPECT_EQ(l.xyz(pts[k])[1], 0.0);
    EXPECT_NEAR(l.xyz(pts[k])[2], k / 3.0, 1e-12);
  }
  // From an interior line point: the partial-line warning and the walk up to one end.
  const int vm = l.vertex(0, 0, 1.0 / 3);
  std::string out = captured([&] { getline_(l.q(), vm, l.germ(vm), 1, 3, 64, npts, pts, ierr); }).first;
  EXPECT_TRUE(has(out, "  ## WARNING : GETLINE: PARTIAL LINE RECOVERED ")) << out;
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(l.corner(pts[npts - 1]));
  // Off the line, a germ without the point, a line longer than the room.
  const int vs = l.vertex(1.0 / 3, 1.0 / 3, 0);
  out = captured([&] { getline_(l.q(), vs, l.germ(vs), 1, 3, 64, npts, pts, ierr); }).first;
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(out, "  NOT ON THE LINE ")) << out;
  out = captured([&] { getline_(l.q(), v0, l.germ(l.vertex(1, 1, 1)), 1, 3, 64, npts, pts, ierr); }).first;
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(npts, 0);
  EXPECT_TRUE(has(out, "  NOT IN FACE ")) << out;
  const auto [o3, code] = captured([&] { getline_(l.q(), v0, l.germ(v0), 1, 3, 3, npts, pts, ierr); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(has(o3, "  ## ERROR: GETLINE: INCREASE MLINE ")) << o3;
  // One reference: the border of the side x = 0, back at the start.
  getline_(l.q(), v0, l.germ(v0), 1, 0, 64, npts, pts, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(npts, 4 * 3 + 1);
  EXPECT_EQ(pts[0], v0);
  EXPECT_EQ(pts[npts - 1], v0);
  for (int k = 0; k < npts; ++k) {
    const double* c = l.xyz(pts[k]);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_TRUE(c[1] == 0.0 || c[1] == 1.0 || c[2] == 0.0 || c[2] == 1.0);
  }
}

TEST(LineTables, CubeLinesExtractedAndWalkedAgainOnTheBackground) {
  LineSurf l(fixtures::backloc::cube_surface(3));
  std::vector<int> dlin(4 * 20), lplin(200), work(std::size_t(l.s.np));
  int nline = -1, ntplin = -1, ierr = -1;
  const std::string out = captured([&] {
    am_lincad_(l.q(), l.s.np, l.s.nf, 200, 20, nline, ntplin, dlin.data(), lplin.data(), work.data(), ierr);
  }).first;
  EXPECT_TRUE(has(out, "  am_lincad: ")) << out;
  ASSERT_EQ(nline, 12);
  EXPECT_EQ(ntplin, 48);
  for (int k = 0; k < nline; ++k) {
    const int* d = &dlin[std::size_t(4 * k)];
    EXPECT_EQ(d[0], k == 0 ? 1 : dlin[std::size_t(4 * k - 3)] + 1);
    EXPECT_EQ(d[1] - d[0] + 1, 4);
    EXPECT_LT(d[2], d[3]);
    EXPECT_TRUE(l.corner(lplin[std::size_t(d[0] - 1)]));
    EXPECT_TRUE(l.corner(lplin[std::size_t(d[1] - 1)]));
    for (int j = d[0] + 1; j < d[1]; ++j) EXPECT_FALSE(l.corner(lplin[std::size_t(j - 1)]));
  }
  // The table given by its end vertices gives the same lists back.
  std::vector<int> d2(dlin), l2(200, 0);
  for (int k = 0; k < nline; ++k) {
    d2[std::size_t(4 * k)] = lplin[std::size_t(dlin[std::size_t(4 * k)] - 1)];
    d2[std::size_t(4 * k + 1)] = lplin[std::size_t(dlin[std::size_t(4 * k + 1)] - 1)];
  }
  int nt2 = -1;
  captured([&] { am_lincad2_(l.q(), l.s.np, l.s.nf, 200, nline, nt2, d2.data(), l2.data(), work.data(), ierr); });
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nt2, ntplin);
  EXPECT_EQ(d2, dlin);
  EXPECT_TRUE(std::equal(l2.begin(), l2.begin() + ntplin, lplin.begin()));
  // An end vertex the walk does not reach stops the run.
  const int a = lplin[std::size_t(dlin[0] - 1)], b = lplin[std::size_t(dlin[1] - 1)];
  int other = 0;
  for (int v = 1; v <= l.s.np && other == 0; ++v)
    if (l.corner(v) && v != a && v != b) other = v;
  std::vector<int> d3 = {a, other, dlin[2], dlin[3]};
  const auto [o3, code] = captured(
      [&] { am_lincad2_(l.q(), l.s.np, l.s.nf, 200, 1, nt2, d3.data(), l2.data(), work.data(), ierr); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(has(o3, "  ## ERROR: AM_LINCAD2: WRONG END_POINTS ")) << o3;
  // Too little room for the points, too many lines.
  EXPECT_EQ(captured([&] {
              am_lincad_(l.q(), l.s.np, l.s.nf, 40, 20, nline, ntplin, dlin.data(), lplin.data(), work.data(), ierr);
            }).second,
            13);
  const auto [o5, c5] = captured([&] {
    am_lincad_(l.q(), l.s.np, l.s.nf, 200, 11, nline, ntplin, dlin.data(), lplin.data(), work.data(), ierr);
  });
  EXPECT_EQ(c5, 13);
  EXPECT_TRUE(has(o5, "  ## ERROR: AM_DCAD: INCREASE MLINE ")) << o5;
  // A surface without corners, and deleted triangles skipped.
  LineSurf p(fixtures::backloc::plane_grid(3));
  p.s.faces[0] = 0;
  std::vector<int> wp(std::size_t(p.s.np));
  const std::string o6 = captured([&] {
    am_lincad_(p.q(), p.s.np, p.s.nf, 200, 20, nline, ntplin, dlin.data(), lplin.data(), wp.data(), ierr);
  }).first;
  EXPECT_EQ(nline, 0);
  EXPECT_EQ(ntplin, 0);
  EXPECT_EQ(count_of(o6, " lines"), 1);
}

TEST(LineQueries, ThreeReferencesInDiscoveryOrderAndClosedLines) {
  // The surface of a tetrahedron: the three triangles at vertex 4 carry references 1, 2, 3.
  Surf t;
  const int a = t.add_point(0, 0, 0), b = t.add_point(1, 0, 0), c = t.add_point(0, 1, 0), d = t.add_point(0, 0, 1);
  t.add_tri(a, c, b, 4);
  t.add_tri(a, b, d, 1);
  t.add_tri(b, c, d, 2);
  t.add_tri(c, a, d, 3);
  t.finish();
  LineSurf l(std::move(t));
  // Germ 2 (a, b, d): d is its local vertex 3, so the edges (d, a) then (d, b) come first; across
  // them lie triangles 4 (reference 3) and 3 (reference 2); the pair (2, 3) comes last.
  int nref = 0, ierr = -1, lref[20];
  depline_(l.q(), d, 2, 10, nref, lref, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nref, 3);
  EXPECT_EQ(std::vector<int>(lref, lref + 6), (std::vector<int>{1, 3, 1, 2, 2, 3}));
  int iscor = -9;
  iscorner_(l.q(), d, 2, 0, 0, iscor, ierr);
  EXPECT_EQ(iscor, 1);
  iscorner_(l.q(), d, 2, 1, 2, iscor, ierr);
  EXPECT_EQ(iscor, 1);
  EXPECT_EQ(ierr, 0);

  // The cube cut by z = 1/2 into references 1 and 2: a closed line without corner. A walk from
  // one of its points warns that the start is no end point and lists the start again at the end.
  Surf s = fixtures::backloc::cube_surface(2);
  for (int f = 1; f <= s.nf; ++f) {
    double z = 0;
    for (int k = 0; k < 3; ++k) z += s.coord[std::size_t(s.faces[std::size_t(4 * (f - 1) + k)] - 1) * 3 + 2];
    s.lfasu[std::size_t(f - 1)] = z / 3 < 0.5 ? 1 : 2;
  }
  LineSurf cut(std::move(s));
  const int v = cut.vertex(0, 0, 0.5);
  ASSERT_GT(v, 0);
  int npts = 0, pts[64];
  const std::string out = captured([&] { getline_(cut.q(), v, cut.germ(v), 1, 2, 64, npts, pts, ierr); }).first;
  EXPECT_TRUE(has(out, "  ## WARNING : GETLINE: PARTIAL LINE RECOVERED ")) << out;
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(npts, 8 + 1);
  EXPECT_EQ(pts[0], v);
  EXPECT_EQ(pts[npts - 1], v);
  for (int k = 0; k < npts; ++k) EXPECT_EQ(cut.xyz(pts[k])[2], 0.5);
  // No vertex of that line is a corner.
  depline_(cut.q(), v, cut.germ(v), 10, nref, lref, ierr);
  EXPECT_EQ(nref, 1);
}
