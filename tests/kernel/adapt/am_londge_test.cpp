#include "kernel/adapt/am_londge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_hash.hpp"
#include "tests/kernel/adapt/volfix.hpp"

namespace {

struct Store {
  std::vector<int> heads, edges, recs;
  std::vector<double> len;
  LongEdges le;
  Store(int mpoin, int medge) : heads(mpoin), edges(2 * medge), recs(2 * medge), len(medge) {
    le.medge = le.mlong = medge;
    le.heads = heads.data();
    le.edges = edges.data();
    le.recs = recs.data();
    le.len = len.data();
  }
};

// Runs the split over every tetrahedron of the cube.
int split_all(volfix::VolCube& v, Store& s, double thresh = 1.41) {
  std::vector<int> list(v.c->ne);
  std::iota(list.begin(), list.end(), 1);
  int ierr = -1;
  londge3_el_(v.iopt.data(), v.vm, int(list.size()), list.data(), thresh, s.le, v.bk, ierr);
  v.sync();
  return ierr;
}

double dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Every split edge gets the number of vertices of its length, at the prescribed metric distances
// from its ends (isotropic metric of size h: metric distance = Euclidean distance / h).
TEST(LongEdges, VerticesPerEdgeFollowTheLengthTable) {
  // axis edges of the 3x3x3 cube have length 1/3; the table is set on them, face and body
  // diagonals (times sqrt 2 and sqrt 3) give further cases
  for (const double lax : {1.6, 2.0, 3.0, 3.0 + 1e-6, 4.0}) {
    SCOPED_TRACE("axis edge length " + std::to_string(lax));
    const double h = (1.0 / 3.0) / lax;
    auto v = volfix::make(3, volfix::iso(h), 4000);
    const int np0 = v->c->np;
    Store s(v->c->mpoin, 20000);
    ASSERT_EQ(split_all(*v, s), 0);
    ASSERT_EQ(v->c->np - np0, s.le.nlong);
    ASSERT_GT(s.le.nlong, 0);
    int k = 0, nedges = 0;
    bool axis_seen = false;
    while (k < s.le.nlong) {
      const int t = s.recs[2 * k], j = s.recs[2 * k + 1];
      int a = v->tet(t)[kLnoed3[j - 1][0] - 1], b = v->tet(t)[kLnoed3[j - 1][1] - 1];
      if (a > b) std::swap(a, b);
      // the rule applies to the length the routine measured through the midpoint metric
      const double L = s.len[k];
      EXPECT_NEAR(L, dist(v->x(a), v->x(b)) / h, 1e-9 * L);
      int cnt = 0;
      while (k + cnt < s.le.nlong && s.recs[2 * (k + cnt)] == t && s.recs[2 * (k + cnt) + 1] == j) ++cnt;
      const int want = L <= 3.0 ? 1 : L < 4.0 ? 2 : 3;
      EXPECT_EQ(cnt, want) << "L " << L;
      const double from[3] = {L < 2.0 ? 0.5 * L : 1.0, 1.0, 0.5 * L};
      const int end[3] = {a, b, b};
      for (int i = 0; i < cnt && i < 3; ++i) {
        const int p = np0 + k + i + 1;
        const double d = dist(v->x(p), v->x(end[i])) / h;
        EXPECT_GE(d, 0.9 * from[i]) << "L " << L << " vertex " << i;
        EXPECT_LE(d, 1.1 * from[i]) << "L " << L << " vertex " << i;
        // on the edge
        EXPECT_NEAR(dist(v->x(p), v->x(a)) + dist(v->x(p), v->x(b)), dist(v->x(a), v->x(b)), 1e-12);
        EXPECT_EQ(v->c->lpoib[p - 1], 0);
        EXPECT_GT(v->gerbk[p - 1], 0);
      }
      if (std::fabs(L - lax) < 1e-9) axis_seen = true;
      k += cnt;
      ++nedges;
    }
    EXPECT_TRUE(axis_seen);
    EXPECT_GT(nedges, 10);
  }
}

// Each split edge is recorded once, and no edge of the boundary surface is ever split.
TEST(LongEdges, SurfaceEdgesAreNeverSplitAndEdgesOnce) {
  auto v = volfix::make(3, volfix::iso(0.05), 6000);
  Store s(v->c->mpoin, 20000);
  ASSERT_EQ(split_all(*v, s), 0);
  std::vector<std::pair<int, int>> seen;
  for (int k = 0; k < s.le.nlong; ++k) {
    const int t = s.recs[2 * k], j = s.recs[2 * k + 1];
    int a = v->tet(t)[kLnoed3[j - 1][0] - 1], b = v->tet(t)[kLnoed3[j - 1][1] - 1];
    if (a > b) std::swap(a, b);
    int found = 0, type = 0;
    glofndhashefr_(v->c->mesh.get(), a, b, found, type);
    EXPECT_EQ(found, 0) << a << " " << b;
    if (k == 0 || s.recs[2 * k] != s.recs[2 * k - 2] || s.recs[2 * k + 1] != s.recs[2 * k - 1])
      seen.emplace_back(a, b);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_GT(seen.size(), 50u);
}

// An axis edge of metric length exactly 1.41 is not split (only the longer diagonals are).
TEST(LongEdges, EdgeOfLengthExactly141IsNotSplit) {
  // axis edges of length 0.5 in the metric 4 (1.41^2) I: the length sqrt(1.41^2) is 1.41 exactly
  auto v = volfix::make(2, [](const double*, double* m) {
    m[0] = m[3] = m[5] = 4.0 * (1.41 * 1.41);
    m[1] = m[2] = m[4] = 0.0;
  }, 4000);
  const double l = getlenedg3_(v->x(1), v->m(1), v->x(2), v->m(2), 1);
  ASSERT_LE(l, 1.41);
  Store s(v->c->mpoin, 20000);
  ASSERT_EQ(split_all(*v, s), 0);
  ASSERT_GT(s.le.nlong, 0);
  for (int k = 0; k < s.le.nlong; ++k) EXPECT_GT(s.len[k], 1.9);  // face and body diagonals only
}

// A full vertex capacity stops the placements with a warning and a flag, never silently.
TEST(LongEdges, FullVertexCapacityIsReported) {
  auto v = volfix::make(3, volfix::iso(0.05), 7);
  Store s(v->c->mpoin, 20000);
  testing::internal::CaptureStdout();
  const int ierr = split_all(*v, s);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(ierr & kLongVertexFull, 0);
  EXPECT_EQ(v->c->np, v->c->mpoin);
  EXPECT_EQ(s.le.nlong, 7);
  EXPECT_NE(out.find("VERTEX CAPACITY REACHED"), std::string::npos) << out;
  EXPECT_NE(out.find("LONG EDGES LEFT UNSPLIT"), std::string::npos) << out;
}

// A full edge store ends the call with its message; what was created stays valid.
TEST(LongEdges, FullEdgeStoreStopsWithItsMessage) {
  auto v = volfix::make(3, volfix::iso(0.05), 6000);
  Store s(v->c->mpoin, 10);
  testing::internal::CaptureStdout();
  const int ierr = split_all(*v, s);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(ierr & kLongEdgeStoreFull, 0);
  EXPECT_LE(s.le.nedge, 10);
  EXPECT_NE(out.find("  ## ERROR: SHODGE3_EL: INCREASE MEDGE "), std::string::npos);
}

// An empty list only advances the mark.
TEST(LongEdges, EmptyListOnlyAdvancesTheMark) {
  auto v = volfix::make(2, volfix::iso(0.05), 100);
  Store s(v->c->mpoin, 100);
  const int mark0 = v->vm.cav.imark;
  int ierr = -1;
  londge3_el_(v->iopt.data(), v->vm, 0, nullptr, 1.41, s.le, v->bk, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(s.le.nlong, 0);
  EXPECT_EQ(v->vm.cav.imark, mark0 + 1);
}

TEST(LongEdges, GeometricPositionRule) {
  double s = 0.0;
  am_finddx1_(0.7, 0.7, 0.3, s);
  EXPECT_EQ(s, 0.3 / 0.7);
  am_finddx1_(1.0, 2.0, 1.0, s);
  EXPECT_NEAR(s, std::log2(1.0 + std::log(2.0)), 1e-4);
}

}  // namespace

namespace {

// An edge with an end on the frozen interface surface (surface points of the reference in iopt
// slot 25) is never split.
TEST(LongEdges, EdgesTouchingTheFrozenInterfaceAreNotSplit) {
  auto v = volfix::make(3, volfix::iso(0.05), 6000);
  auto& c = *v->c;
  std::vector<char> frozen(c.np + 1, 0);
  for (int p = 1; p <= c.np; ++p) {
    const int ib = c.lpoib[p - 1];
    if (ib == 0 || c.bconi[std::size_t(ib - 1) * 6 + 3] != 2 || v->x(p)[0] != 0.0) continue;
    c.bconi[std::size_t(ib - 1) * 6 + 4] = 1;  // surface points of the side x = 0
    frozen[p] = 1;
  }
  at(v->iopt.data(), Iopt::interface_ref) = 1;
  Store s(c.mpoin, 20000);
  ASSERT_EQ(split_all(*v, s), 0);
  ASSERT_GT(s.le.nlong, 0);
  int touching = 0;
  for (int k = 0; k < s.le.nlong; ++k) {
    const int t = s.recs[2 * k], j = s.recs[2 * k + 1];
    touching += frozen[v->tet(t)[kLnoed3[j - 1][0] - 1]] + frozen[v->tet(t)[kLnoed3[j - 1][1] - 1]];
  }
  EXPECT_EQ(touching, 0);
  // without the frozen reference some of those edges are split
  v = volfix::make(3, volfix::iso(0.05), 6000);
  Store s2(v->c->mpoin, 20000);
  ASSERT_EQ(split_all(*v, s2), 0);
  int before = 0;
  for (int k = 0; k < s2.le.nlong; ++k) {
    const int t = s2.recs[2 * k], j = s2.recs[2 * k + 1];
    before += frozen[v->tet(t)[kLnoed3[j - 1][0] - 1]] + frozen[v->tet(t)[kLnoed3[j - 1][1] - 1]];
  }
  EXPECT_GT(before, 0);
}

}  // namespace

#include <map>
#include <set>
#include <utility>

namespace {

using Edge = std::pair<int, int>;

// Every edge of the live tetrahedra of the cube, once, with the first tetrahedron holding it.
std::map<Edge, int> cube_edges(const volfix::VolCube& v) {
  std::map<Edge, int> out;
  for (int t = 1; t <= v.c->ne; ++t)
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) {
        const int i = v.tet(t)[a], j = v.tet(t)[b];
        out.emplace(Edge{std::min(i, j), std::max(i, j)}, t);
      }
  return out;
}

Edge rec_edge(const volfix::VolCube& v, int t, int j) {
  const int a = v.tet(t)[kLnoed3[j - 1][0] - 1], b = v.tet(t)[kLnoed3[j - 1][1] - 1];
  return {std::min(a, b), std::max(a, b)};
}

// Short edges: with axis edges of length 0.8 and diagonals above 0.9, the records are exactly the
// axis edges with an interior end, each once with its length; every edge with an interior end is
// listed once, from its end held by fewer tetrahedra; two stamps are used.
TEST(ShortEdges, RecordsEachShortEdgeWithAnInteriorEndOnce) {
  auto v = volfix::make(3, volfix::iso((1.0 / 3.0) / 0.8));
  auto& c = *v->c;
  std::vector<int> list(c.ne), count(c.mpoin, -7);
  std::iota(list.begin(), list.end(), 1);
  Store s(c.mpoin, 20000);
  const int imark0 = v->vm.cav.imark;
  int ierr = -1;
  shodge3_el_(v->vm, c.ne, list.data(), 0.9, count.data(), s.le, ierr);
  v->sync();
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(v->vm.cav.imark, imark0 + 2);
  std::vector<int> held(c.np + 1, 0);
  for (int t = 1; t <= c.ne; ++t)
    for (int k = 0; k < 4; ++k) ++held[v->tet(t)[k]];
  for (int p = 1; p <= c.np; ++p) EXPECT_EQ(count[p - 1], held[p] - 1) << p;
  std::set<Edge> interior, shortest;
  for (const auto& [e, t] : cube_edges(*v)) {
    if (c.lpoib[e.first - 1] != 0 && c.lpoib[e.second - 1] != 0) continue;
    interior.insert(e);
    if (getlenedg3_(v->x(e.first), v->m(e.first), v->x(e.second), v->m(e.second), 1) < 0.9) shortest.insert(e);
  }
  ASSERT_FALSE(shortest.empty());
  // an edge is listed from its end held by fewer tetrahedra; on a tie the first local vertex of
  // each tetrahedron decides, so a tied edge may be listed (and recorded) from both ends
  std::map<Edge, int> listed;
  int nlisted = 0;
  for (int a = 1; a <= c.np; ++a) {
    if (v->vm.cav.pmark[a - 1] != v->vm.cav.imark) continue;
    std::set<int> ends;
    for (int r = s.heads[a - 1]; r > 0; r = s.edges[2 * (r - 1)]) {
      const int b = s.edges[2 * (r - 1) + 1];
      EXPECT_LE(count[a - 1], count[b - 1]) << a << " " << b;
      EXPECT_TRUE(ends.insert(b).second) << "listed twice from " << a;
      ++listed[{std::min(a, b), std::max(a, b)}];
      ++nlisted;
    }
  }
  EXPECT_EQ(s.le.nedge, nlisted);
  std::set<Edge> listed_once;
  for (const auto& [e, n] : listed) {
    listed_once.insert(e);
    if (n > 1) {
      EXPECT_EQ(count[e.first - 1], count[e.second - 1]);
    }
  }
  EXPECT_EQ(listed_once, interior);
  std::map<Edge, int> recorded;
  for (int k = 0; k < s.le.nlong; ++k) {
    const Edge e = rec_edge(*v, s.recs[2 * k], s.recs[2 * k + 1]);
    ++recorded[e];
    EXPECT_NEAR(s.len[k], 0.8, 1e-12);
  }
  std::set<Edge> recorded_once;
  for (const auto& [e, n] : recorded) {
    recorded_once.insert(e);
    EXPECT_EQ(n, listed[e]);
  }
  EXPECT_EQ(recorded_once, shortest);

  // a store of 10 edges: the message, ierr 1, the 10 edges listed and their records kept
  Store small(c.mpoin, 10);
  testing::internal::CaptureStdout();
  shodge3_el_(v->vm, c.ne, list.data(), 0.9, count.data(), small.le, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: SHODGE3_EL: INCREASE MEDGE "), std::string::npos);
  EXPECT_EQ(small.le.nedge, 10);
  for (int k = 0; k < small.le.nlong; ++k)
    EXPECT_EQ(shortest.count(rec_edge(*v, small.recs[2 * k], small.recs[2 * k + 1])), 1u);
}

// Vertex collections over tetrahedra and over edge records: each vertex whose exclusion entry is 0
// once, in order of first appearance, with the tetrahedron it was first found in.
TEST(ShortEdges, CollectionsTakeEachFreeVertexOnceWithItsFirstTetrahedron) {
  auto v = volfix::make(3, volfix::iso(0.3));
  auto& c = *v->c;
  CavMesh& cm = v->vm.cav;
  std::vector<int> tets;
  for (int t = 1; t <= c.ne; t += 5) tets.push_back(t);
  tets.push_back(0);  // an empty slot
  std::vector<int> recs;
  for (int t : tets)
    if (t > 0) recs.insert(recs.end(), {t, 1 + t % 6});
  struct Case {
    const char* name;
    bool edges;
  };
  for (const Case cs : {Case{"tetrahedra", false}, Case{"edge records", true}}) {
    SCOPED_TRACE(cs.name);
    std::vector<int> order;  // expected: first appearance of each free vertex
    std::map<int, int> first;
    auto see = [&](int p, int t) {
      if (c.lpoib[p - 1] != 0 || first.count(p)) return;
      first[p] = t;
      order.push_back(p);
    };
    if (cs.edges) {
      for (std::size_t i = 0; i < recs.size(); i += 2) {
        const Edge e = {v->tet(recs[i])[kLnoed3[recs[i + 1] - 1][0] - 1], v->tet(recs[i])[kLnoed3[recs[i + 1] - 1][1] - 1]};
        see(e.first, recs[i]);
        see(e.second, recs[i]);
      }
    } else {
      for (int t : tets)
        if (t > 0)
          for (int k = 0; k < 4; ++k) see(v->tet(t)[k], t);
    }
    ASSERT_FALSE(order.empty());
    std::vector<int> base(c.mpoin, 0), prem(c.mpoin, 0);
    const int imark0 = cm.imark;
    int nprem = -1;
    if (cs.edges)
      edge2prem_(cm, int(recs.size() / 2), recs.data(), c.lpoib.data(), base.data(), nprem, prem.data());
    else
      lefro2prem_(cm, int(tets.size()), tets.data(), c.lpoib.data(), base.data(), nprem, prem.data());
    EXPECT_EQ(cm.imark, imark0 + 1);
    ASSERT_EQ(nprem, int(order.size()));
    for (int i = 0; i < nprem; ++i) {
      EXPECT_EQ(prem[i], order[i]);
      EXPECT_EQ(base[prem[i] - 1], first[prem[i]]);
    }
    for (int p = 1; p <= c.np; ++p) {
      if (!first.count(p)) {
        EXPECT_EQ(base[p - 1], 0) << p;
      }
    }
  }
}

// Records become the end vertices of their edges; both ends start from the record's tetrahedron
// and each new vertex takes the first end as its source.
TEST(ShortEdges, EdgeRecordsBecomeEndPointsWithTheirGerms) {
  auto v = volfix::make(3, volfix::iso(0.3), 10);
  auto& c = *v->c;
  const int recs0[] = {4, 1, 9, 6, 17, 3};
  std::vector<int> recs(std::begin(recs0), std::end(recs0)), srcpoi(c.mpoin, 0);
  const int offset = c.np;
  edgegermins0_(v->vm, 3, recs.data(), offset, srcpoi.data());
  std::map<int, int> last;  // an end met again takes the later record's tetrahedron
  for (int k = 0; k < 3; ++k) {
    const int t = recs0[2 * k], j = recs0[2 * k + 1];
    const int p = v->tet(t)[kLnoed3[j - 1][0] - 1], q = v->tet(t)[kLnoed3[j - 1][1] - 1];
    EXPECT_EQ(recs[2 * k], p);
    EXPECT_EQ(recs[2 * k + 1], q);
    EXPECT_EQ(srcpoi[offset + k], p);
    last[p] = last[q] = t;
  }
  for (const auto& [p, t] : last) EXPECT_EQ(v->base[p - 1], t) << p;
  for (int p = 1; p <= offset; ++p) EXPECT_EQ(srcpoi[p - 1], 0);
}

}  // namespace
