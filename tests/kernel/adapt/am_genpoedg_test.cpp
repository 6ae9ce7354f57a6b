#include "kernel/adapt/am_genpoedg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/locate/am_octree.hpp"
#include "kernel/quality/am_metric.hpp"
#include "tests/kernel/adapt/volfix.hpp"

namespace {

using Edge = std::pair<int, int>;

struct GenStore {
  std::vector<int> recs;
  std::vector<double> len;
  LongEdges le;
  explicit GenStore(int mlong) : recs(2 * mlong), len(mlong) {
    le.mlong = mlong;
    le.recs = recs.data();
    le.len = len.data();
  }
};

// The edges of the cube that lie on no boundary triangle (their shell closes inside the mesh).
std::set<Edge> interior_edges(const volfix::VolCube& v) {
  std::set<Edge> all, bnd;
  for (int t = 1; t <= v.c->ne; ++t)
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) {
        const int i = v.tet(t)[a], j = v.tet(t)[b];
        all.insert({std::min(i, j), std::max(i, j)});
      }
  for (int f = 1; f <= v.c->nf; ++f) {
    const int* tri = &v.c->bface[std::size_t(f - 1) * 4];
    for (int a = 0; a < 3; ++a) {
      const int i = tri[a], j = tri[(a + 1) % 3];
      bnd.insert({std::min(i, j), std::max(i, j)});
    }
  }
  std::set<Edge> out;
  for (const Edge& e : all)
    if (!bnd.count(e)) out.insert(e);
  return out;
}

// An integer as the kernel printer writes it.
std::string gw12(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%12d", v);
  return b;
}

double gdist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// With unit axis edges every interior edge is measured once: the axis edges are the good ones, the
// edges longer than 1.5 (the body diagonals, sqrt 3) get a vertex at their midpoint while the vertex
// capacity lasts, and the edges shorter than the short bound are recorded.
TEST(OlderEdgeGenerator, MeasuresEachInteriorEdgeOnce) {
  struct Case {
    const char* name;
    int room;       // free vertex slots
    double tshort;  // short bound
  };
  const Case cases[] = {{"room for all", 400, 1.2}, {"room for three", 3, 0.5}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto v = volfix::make(3, volfix::iso(1.0 / 3.0), cs.room);
    auto& c = *v->c;
    const int np0 = c.np;
    const std::set<Edge> inner = interior_edges(*v);
    int axis = 0, diag3 = 0, shorter = 0;
    for (const Edge& e : inner) {
      const double l = 3.0 * gdist(v->x(e.first), v->x(e.second));
      axis += std::fabs(l - 1.0) < 1e-9;
      diag3 += l > 1.5;
      shorter += l < cs.tshort;
    }
    std::vector<int> list(c.ne);
    std::iota(list.begin(), list.end(), 1);
    GenStore s(1000);
    GenEdgeCounts counts;
    int ierr = -1;
    testing::internal::CaptureStdout();
    genpoedg_(v->vm, c.ne, list.data(), 1.5, cs.tshort, s.le, counts, ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    v->sync();
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(counts.nedge, int(inner.size()));
    EXPECT_EQ(counts.good, axis);
    ASSERT_GT(diag3, 3);
    EXPECT_EQ(counts.created, std::min(diag3, cs.room));
    EXPECT_EQ(c.np, np0 + counts.created);
    EXPECT_NE(out.find(" number of created points " + gw12(counts.created)), std::string::npos) << out;
    EXPECT_NE(out.find(" edges-length " + gw12(axis)), std::string::npos) << out;
    // every new vertex is the midpoint of an interior body diagonal of its tetrahedron
    std::set<Edge> split;
    for (int p = np0 + 1; p <= c.np; ++p) {
      const int t = v->base[p - 1];
      bool found = false;
      for (int a = 0; a < 4 && !found; ++a)
        for (int b = a + 1; b < 4 && !found; ++b) {
          const int i = v->tet(t)[a], j = v->tet(t)[b];
          const double m[3] = {0.5 * (v->x(i)[0] + v->x(j)[0]), 0.5 * (v->x(i)[1] + v->x(j)[1]),
                               0.5 * (v->x(i)[2] + v->x(j)[2])};
          if (gdist(m, v->x(p)) < 1e-14) {
            found = true;
            EXPECT_TRUE(inner.count({std::min(i, j), std::max(i, j)}));
            EXPECT_TRUE(split.insert({std::min(i, j), std::max(i, j)}).second);
          }
        }
      EXPECT_TRUE(found) << p;
      EXPECT_EQ(c.lpoib[p - 1], 0);
      EXPECT_NEAR(v->m(p)[0], 9.0, 1e-9);
    }
    std::set<Edge> recorded;
    for (int k = 0; k < s.le.nlong; ++k) {
      const int t = s.recs[2 * k], j = s.recs[2 * k + 1];
      const int a = v->tet(t)[kLnoed3[j - 1][0] - 1], b = v->tet(t)[kLnoed3[j - 1][1] - 1];
      EXPECT_TRUE(recorded.insert({std::min(a, b), std::max(a, b)}).second);
      EXPECT_LT(s.len[k], cs.tshort);
    }
    EXPECT_EQ(int(recorded.size()), shorter);
  }
}

// Two coincident vertices: their edge is reported and skipped, the others are measured.
TEST(OlderEdgeGenerator, NullEdgeIsReportedAndSkipped) {
  auto v = volfix::make(3, volfix::iso(1.0 / 3.0));
  auto& c = *v->c;
  const std::set<Edge> inner = interior_edges(*v);
  // two interior vertices joined by an axis edge
  Edge pick{0, 0};
  for (const Edge& e : inner)
    if (c.lpoib[e.first - 1] == 0 && c.lpoib[e.second - 1] == 0 &&
        std::fabs(3.0 * gdist(v->x(e.first), v->x(e.second)) - 1.0) < 1e-9) {
      pick = e;
      break;
    }
  ASSERT_GT(pick.first, 0);
  for (int q = 0; q < 3; ++q) c.coord[std::size_t(pick.second - 1) * 3 + q] = v->x(pick.first)[q];
  std::vector<int> list(c.ne);
  std::iota(list.begin(), list.end(), 1);
  GenStore s(1000);
  GenEdgeCounts counts;
  int ierr = -1;
  testing::internal::CaptureStdout();
  genpoedg_(v->vm, c.ne, list.data(), 10.0, 0.0, s.le, counts, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("  ## ERROR: LONEDGVO: INVALID TETS \n   NULL LENGHTH EDGE "), std::string::npos) << out;
  EXPECT_EQ(counts.nedge, int(inner.size()) - 1);
  EXPECT_EQ(counts.created, 0);
}

// Point filter (every vertex starts kept, so of a close pair of new vertices the later one stays):
// the metric is isotropic of size 10 on coordinates of size 10 (so metric lengths are
// the coordinates' tenth); the octree is built over the coordinates mapped into the unit cube.
TEST(OlderPointFilter, DiscardsNewVerticesNearKeptOnes) {
  struct P {
    double x, y, z;
    int keep;  // expected
  };
  const P pts[] = {
      {10, 10, 10, 1}, {50, 50, 50, 1}, {90, 10, 50, 1}, {10, 90, 90, 1},  // held vertices
      {15, 10, 10, 0},    // 0.5 from the first
      {70, 70, 70, 0},    // 0.3 from the next one, not yet filtered, so still kept
      {73, 70, 70, 0},    // 0.6 from the next one
      {79, 70, 70, 1},    // near discarded vertices only
      {50, 50, 57.5, 1},  // 0.75 from the second
  };
  const int n = int(std::size(pts)), np0 = 4;
  std::vector<double> x, met;
  for (const P& p : pts) {
    x.insert(x.end(), {p.x, p.y, p.z});
    met.insert(met.end(), {0.01, 0.0, 0.0, 0.01, 0.0, 0.01});
  }
  std::vector<double> xn = x;
  double shift[3], scale = 0.0;
  scacof_(3, n, xn.data(), shift, scale);
  const int mocta = 200;
  std::vector<int> locta(std::size_t(mocta) * kLdPointOct), lpoct(n), marks(n, 1);
  std::vector<double> bocta(std::size_t(mocta) * kLdOctBox);
  int nocta = 0, ierro = 0;
  ocpoprback_(3, kLdPointOct, kLdOctBox, mocta, 0, nocta, n, locta.data(), lpoct.data(), marks.data(), xn.data(),
              bocta.data(), shift, scale, ierro);
  ASSERT_EQ(ierro, 0);
  std::vector<int> keep(n, -1);
  int nkept = -1;
  testing::internal::CaptureStdout();
  filpoin_(np0, n, Cols<const double>(x.data(), 3), Cols<const double>(met.data(), 6), shift, scale, locta.data(),
           bocta.data(), Vec1<int>(keep.data()), nkept);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int i = 0; i < n; ++i) EXPECT_EQ(keep[i], pts[i].keep) << i + 1;
  EXPECT_EQ(nkept, 2);
  EXPECT_NE(out.find(" number of discarded " + gw12(3) + gw12(5) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" remaining " + gw12(2) + "\n"), std::string::npos) << out;
}

// Trial smoothing: six neighbours at distance 2 along the axes (identity metric) pull an off-centre
// vertex towards the centre, each proposal at unit distance from its neighbour; a neighbour on the
// vertex proposes nothing and the vertex stays.
TEST(OlderSmoothing, MovesTowardsUnitDistanceFromTheNeighbours) {
  std::vector<double> x = {0.3, 0.0, 0.0, 2, 0, 0, -2, 0, 0, 0, 2, 0, 0, -2, 0, 0, 0, 2, 0, 0, -2};
  std::vector<double> met;
  for (int p = 0; p < 7; ++p) met.insert(met.end(), {1.0, 0.0, 0.0, 1.0, 0.0, 1.0});
  const int nei[] = {2, 3, 4, 5, 6, 7};
  testing::internal::CaptureStdout();
  const int moves = smopoin_(1, 6, nei, Cols<double>(x.data(), 3), Cols<const double>(met.data(), 6));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(moves, 10);
  EXPECT_LT(std::fabs(x[0]), 0.3 * 0.61);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(x[2], 0.0);
  EXPECT_NE(out.find(" ite " + gw12(1) + " is " + gw12(2) + " len "), std::string::npos) << out;
  EXPECT_NE(out.find(" ite " + gw12(10) + " is " + gw12(7) + " len "), std::string::npos) << out;
  for (auto at = out.find(" lennew "); at != std::string::npos; at = out.find(" lennew ", at + 1))
    EXPECT_NEAR(std::stod(out.substr(at + 8)), 1.0, 1e-12);

  std::vector<double> y = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  const int one[] = {2};
  EXPECT_EQ(smopoin_(1, 1, one, Cols<double>(y.data(), 3), Cols<const double>(met.data(), 6)), 0);
  EXPECT_EQ(y[0], 0.5);
}

}  // namespace
