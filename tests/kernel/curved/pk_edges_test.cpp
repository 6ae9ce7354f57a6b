#include "kernel/curved/pk_edges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_len.hpp"
#include "pkfix.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace pkedges_test {

using pkfix::Fix;

using Edge = std::pair<int, int>;

// The edge lists of a curved mesh with everything they need: every domain and surface adapted.
struct Lists {
  Fix& fx;
  std::vector<int> coltet, tagvol, srfadap, list, lrec, srec;
  std::vector<double> llen, slen;
  SrfEdgeLists el;
  int irep[4] = {};
  double rrep[4] = {};
  int nlist = 0, nedge = 0, nquad = 0, istop = 0;

  explicit Lists(Fix& f, int medge = 0) : fx(f) {
    coltet.assign(1, 1);
    tagvol.assign(2, 1);
    srfadap.assign(4, 1);
    if (medge == 0) medge = 3 * fx.mface;
    el.medge = medge;
    lrec.assign(2 * medge, 0), srec.assign(2 * medge, 0);
    llen.assign(medge, 0.0), slen.assign(medge, 0.0);
    el.lrec = lrec.data(), el.srec = srec.data(), el.llen = llen.data(), el.slen = slen.data();
    list.assign(fx.mface, 0);
  }
  void run(int mode, double hlong, double hshort) {
    lonedgfrp2_(nullptr, mode, Cols<const double>(fx.coord.data(), 3), Cols<const double>(fx.met.data(), 6), fx.m.nface,
                Cols<const int>(fx.bface.data(), 4), Cols<const int>(fx.bfaho.data(), 3),
                Cols<const int>(fx.fsufa.data(), 4), Vec1<const int>(fx.lfasu.data()), Vec1<const int>(coltet.data()),
                Vec1<const int>(tagvol.data()), Vec1<const int>(srfadap.data()), irep, rrep, nlist,
                Vec1<int>(list.data()), fx.mark, Vec1<int>(fx.fmark.data()), hlong, hshort, el, nedge, nquad, istop);
  }
  // The straight ends of a listed edge, smaller first.
  Edge ends(Cols<int> rec, int i) const {
    const int f = rec(1, i), k = rec(2, i);
    const int a = fx.tri(k % 3 + 1, f), b = fx.tri((k + 1) % 3 + 1, f);
    return {std::min(a, b), std::max(a, b)};
  }
  std::vector<Edge> longs() const {
    std::vector<Edge> v;
    for (int i = 1; i <= el.nlong; ++i) v.push_back(ends(el.longs(), i));
    return v;
  }
};

// Every edge of the live triangles, with the references of the triangles on its sides.
struct EdgeInfo {
  int open = 1;
  int r1 = 0, r2 = 0;
};
std::map<Edge, EdgeInfo> edge_table(const Fix& fx) {
  std::map<Edge, EdgeInfo> t;
  for (int f = 1; f <= fx.m.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int a = fx.tri(k % 3 + 1, f), b = fx.tri((k + 1) % 3 + 1, f);
      auto [it, fresh] = t.try_emplace({std::min(a, b), std::max(a, b)});
      if (fresh) {
        it->second.r1 = fx.lfasu[f - 1];
      } else {
        it->second.open = 0;
        it->second.r2 = fx.lfasu[f - 1];
      }
    }
  return t;
}

double curved_len(const Fix& fx, int f, int k) {
  const int a = fx.tri(k % 3 + 1, f), b = fx.tri((k + 1) % 3 + 1, f);
  const int mid = fx.bfaho[3 * (f - 1) + kTriEdgeHo[k - 1]];
  return quadra_lenp2_(Cols<const double>(fx.coord.data(), 3), Cols<const double>(fx.met.data(), 6), a, mid, b, 1, 0,
                       2);
}

TEST(Lonedgfrp2, BoundsAreInclusiveAndListsSorted) {
  // Unit metric on the unit square of two triangles: sides 1, diagonal sqrt(2).
  Fix fx;
  fx.square(1);
  Lists l(fx);
  l.run(kP2EdgeAll, 1.4142135623730951, 0.7071067811865475);
  EXPECT_EQ(l.nquad, 2);
  EXPECT_EQ(l.istop, 0);
  ASSERT_EQ(l.el.nlong, 1) << "the diagonal of length sqrt(2) is long";
  EXPECT_NEAR(l.llen[0], std::sqrt(2.0), 1e-15);
  EXPECT_EQ(l.el.nshort, 0);
  EXPECT_EQ(l.irep[0], 5);
  EXPECT_EQ(l.irep[3], 4) << "the four sides lie in (0.71, 1.41)";

  // Size sqrt(2) everywhere: the sides measure 1/sqrt(2), the short bound itself.
  Fix fs;
  fs.square(1, 1.0, [](double, double, double* m) {
    const double v[6] = {0.5, 0, 0, 0.5, 0, 0.5};
    std::copy(v, v + 6, m);
  });
  Lists s(fs);
  const double side = curved_len(fs, 1, 3);
  EXPECT_NEAR(side, 0.7071067811865475, 1e-15);
  s.run(kP2EdgeAll, 1.4142135623730951, side);
  EXPECT_EQ(s.el.nshort, 4);
  EXPECT_EQ(s.el.nlong, 0);
  EXPECT_EQ(s.irep[3], 1) << "only the diagonal, of length 1, is in range";
  EXPECT_DOUBLE_EQ(s.rrep[0], 1.0);
  EXPECT_DOUBLE_EQ(s.rrep[1], side);

  // Everything long on a graded mesh: each edge once, the lengths decreasing and their own.
  Fix fg;
  fg.square(3, 1.0, [](double x, double y, double* m) {
    const double h = 0.2 + 0.5 * x + 0.2 * y;
    const double v[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)};
    std::copy(v, v + 6, m);
  });
  Lists g(fg);
  g.run(kP2EdgeAll, 0.0, -1.0);
  const auto all = g.longs();
  EXPECT_EQ(all.size(), edge_table(fg).size());
  EXPECT_EQ(std::set<Edge>(all.begin(), all.end()).size(), all.size());
  for (int i = 1; i <= g.el.nlong; ++i) {
    EXPECT_DOUBLE_EQ(g.llen[i - 1], curved_len(fg, g.el.longs()(1, i), g.el.longs()(2, i)));
    if (i > 1) {
      EXPECT_GE(g.llen[i - 2], g.llen[i - 1]);
    }
  }
  // ... and everything short: increasing.
  g.run(kP2EdgeAll, 1e30, 1e30);
  ASSERT_EQ(g.el.nshort, int(all.size()));
  for (int i = 2; i <= g.el.nshort; ++i) EXPECT_LE(g.slen[i - 2], g.slen[i - 1]);
}

TEST(Lonedgfrp2, ModesReferencesAndAdaptedSurfaces) {
  // Left half of a 4 x 4 square on reference 1, right half on reference 2.
  Fix fx;
  fx.square(4);
  for (int f = 1; f <= fx.nface; ++f) {
    const double cx = (fx.x(fx.tri(1, f))[0] + fx.x(fx.tri(2, f))[0] + fx.x(fx.tri(3, f))[0]) / 3;
    fx.lfasu[f - 1] = cx < 0.5 ? 1 : 2;
  }
  const auto table = edge_table(fx);
  struct Case {
    int mode;
    int surf2;  // adaptation flag of reference 2
    std::function<bool(const EdgeInfo&)> wanted;
  };
  const Case cases[] = {
      {kP2EdgeAll, 1, [](const EdgeInfo&) { return true; }},
      {kP2EdgeBetween, 1, [](const EdgeInfo& e) { return e.open || e.r1 != e.r2; }},
      {kP2EdgeOneSurface, 1, [](const EdgeInfo& e) { return !e.open && e.r1 == e.r2; }},
      {kP2EdgeAll, 0, [](const EdgeInfo& e) { return e.r1 == 1 && (e.open || e.r2 == 1); }},
  };
  for (const Case& c : cases) {
    Lists l(fx);
    l.srfadap[2 - 1] = c.surf2;  // reference 2
    l.run(c.mode, 0.0, -1.0);
    std::set<Edge> want;
    for (const auto& [e, info] : table)
      if (c.wanted(info)) want.insert(e);
    const auto got = l.longs();
    EXPECT_EQ(got.size(), want.size()) << "mode " << c.mode << " flag " << c.surf2;
    EXPECT_EQ(std::set<Edge>(got.begin(), got.end()), want) << "mode " << c.mode << " flag " << c.surf2;
    EXPECT_EQ(l.irep[0], int(want.size()));
    EXPECT_EQ(l.nedge, int(want.size()));
  }
  // A domain that is not adapted hides the triangles it owns: no edge of triangle 1 is listed.
  Lists d(fx);
  fx.bface[3] = 1;  // triangle 1 is owned by element 1 ...
  d.tagvol[1 - 1] = 0;  // ... of colour 1, not adapted
  d.run(kP2EdgeAll, 0.0, -1.0);
  std::set<Edge> hidden;
  for (int k = 1; k <= 3; ++k) {
    const int a = fx.tri(k % 3 + 1, 1), b = fx.tri((k + 1) % 3 + 1, 1);
    hidden.insert({std::min(a, b), std::max(a, b)});
  }
  const auto got = d.longs();
  EXPECT_EQ(got.size(), table.size() - hidden.size());
  for (const Edge& e : got) EXPECT_EQ(hidden.count(e), 0u);
  fx.bface[3] = 0;
}

TEST(Lonedgfrp2, FaceListMeasuresEachEdgeOnce) {
  Fix fx;
  fx.square(3);
  Lists l(fx);
  // Triangles 1, 2 (one cell, sharing its diagonal), 4 (beside them), a dead one and an id out of range.
  const std::vector<int> listed = {2, 1, 4, 7, fx.nface + 5};
  fx.bface[4 * 6] = 0;
  std::copy(listed.begin(), listed.end(), l.list.begin());
  l.nlist = int(listed.size());
  l.run(kP2EdgeAll, 0.0, -1.0);
  EXPECT_EQ(l.nlist, 3) << "the dead and out-of-range ids leave the list";
  std::set<Edge> want;
  for (int f : {1, 2, 4})
    for (int k = 1; k <= 3; ++k) {
      const int a = fx.tri(k % 3 + 1, f), b = fx.tri((k + 1) % 3 + 1, f);
      want.insert({std::min(a, b), std::max(a, b)});
    }
  const auto got = l.longs();
  EXPECT_EQ(got.size(), want.size()) << "no edge twice";
  EXPECT_EQ(std::set<Edge>(got.begin(), got.end()), want);
}

TEST(Lonedgfrp2, FullListStopsSortedAndEmptyMesh) {
  Fix fx;
  fx.square(2, 1.0, [](double x, double, double* m) {
    const double h = 0.1 + x;
    const double v[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)};
    std::copy(v, v + 6, m);
  });
  Lists all(fx);
  all.run(kP2EdgeAll, 0.0, -1.0);
  ASSERT_GT(all.el.nlong, 4);
  Lists l(fx, 4);
  testing::internal::CaptureStdout();
  l.run(kP2EdgeAll, 0.0, -1.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: LONEDGFR: INCREASE MEDGE "), std::string::npos);
  EXPECT_EQ(l.istop, 1);
  EXPECT_EQ(l.el.nlong, 4);
  EXPECT_EQ(l.irep[1], 5) << "measuring stops at the edge that did not fit";
  // The four kept are the first four met (triangles 1, 2 in order), sorted.
  std::set<Edge> first;
  for (int f = 1, n = 0; n < 4; ++f)
    for (int k = 1; k <= 3 && n < 4; ++k) {
      const int a = fx.tri(k % 3 + 1, f), b = fx.tri((k + 1) % 3 + 1, f);
      const int g = fx.fsufa[4 * (f - 1) + k - 1];
      if (g > 0 && g < f) continue;
      first.insert({std::min(a, b), std::max(a, b)});
      ++n;
    }
  const auto got = l.longs();
  EXPECT_EQ(std::set<Edge>(got.begin(), got.end()), first);
  for (int i = 1; i < 4; ++i) EXPECT_GE(l.llen[i - 1], l.llen[i]);

  // Nothing alive: the message and empty lists.
  for (int f = 1; f <= fx.nface; ++f) fx.bface[4 * (f - 1)] = -1;
  testing::internal::CaptureStdout();
  all.run(kP2EdgeAll, 0.0, -1.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" ## EMTPY BACKMESH CAUGHT BY lonedgfrp2"), std::string::npos);
  EXPECT_EQ(all.el.nlong + all.el.nshort + all.istop, 0);
  EXPECT_DOUBLE_EQ(all.rrep[1], 1e25);
}

TEST(Lineedgep2, LineEdgesThroughAPointWithTheirNodes) {
  // 2 x 2 square; the centre point 5 with lines to 2 (below) and 8 (above), each met by two triangles.
  Fix fx;
  fx.square(2);
  msh rec;
  rec.self = &rec;
  rec.efr = fx.edges;
  for (auto [a, b] : {Edge{2, 5}, Edge{5, 8}}) {
    int found = 0;
    hashefr_typ(fx.edges, a, b, found, 1);
    ASSERT_EQ(found, 1);
  }
  std::vector<int> ball;
  for (int f = 1; f <= fx.nface; ++f)
    if (fx.tri(1, f) == 5 || fx.tri(2, f) == 5 || fx.tri(3, f) == 5) ball.push_back(f);
  std::vector<int> ledg(2 * 8, 0), lho(8, 0);
  int nedg = 0, ierr = 0;
  auto run = [&](int medg) {
    lineedgep2_(&rec, Cols<const int>(fx.bface.data(), 4), Cols<const int>(fx.bfaho.data(), 3),
                Vec1<const int>(fx.lpoib.data()), Cols<const int>(fx.bconi.data(), 4), 5, int(ball.size()),
                Vec1<const int>(ball.data()), medg, nedg, Cols<int>(ledg.data(), 2), Vec1<int>(lho.data()), ierr);
  };
  run(8);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nedg, 2);
  std::set<int> others;
  for (int i = 1; i <= nedg; ++i) {
    others.insert(ledg[2 * (i - 1)]);
    EXPECT_EQ(ledg[2 * (i - 1) + 1], 5);
    // The node is the one at the edge's middle.
    const double* a = fx.x(ledg[2 * (i - 1)]);
    const double* mnode = fx.x(lho[i - 1]);
    EXPECT_NEAR(mnode[0], (a[0] + 0.5) / 2, 1e-15);
    EXPECT_NEAR(mnode[1], (a[1] + 0.5) / 2, 1e-15);
  }
  EXPECT_EQ(others, (std::set<int>{2, 8}));
  // One slot only: the count goes one above it and the error flag is set.
  run(1);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(nedg, 2);
  // An edge missing from the table is an error too.
  int removed[8];
  vardoa_remHash3Table(fx.edges, 4, 5, removed);
  testing::internal::CaptureStdout();
  run(8);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("CANNOT FIND BDY EDGE"), std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(nedg, 2);
  rec.efr = nullptr;  // the fixture frees its table
}

}  // namespace pkedges_test
