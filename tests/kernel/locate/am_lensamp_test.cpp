/*
 * Compares edge lengths that are sampled through a background metric with lengths computed
 * directly from the same metric. Background supplies a field whose value is known in closed form
 * at any point, and Edges collects the edges with their end metrics and start tetrahedra. A walk
 * in the background finds the metric at each sample, so the tests also cover edges that leave the
 * cube, both for one length and for the printed table.
 */
#include "kernel/locate/am_lensamp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/quality/am_metric.hpp"

using capture::output_of;
using fixtures::patch::PatchMesh;

namespace {

// The unit cube as background, with the metric logarithm diag(c x, c x + ly, c x + lz) at each
// vertex: isotropic and exponential in x when ly = lz = 0, constant when c = 0.
struct Background {
  // The walk views and the pointers to counter and rng refer to members of this object, so it has
  // to stay where it was built.
  PatchMesh m = fixtures::patch::structured_cube(2);
  std::vector<double> logmet;
  std::vector<int> tst;
  StampCounter counter;
  WalkRandom rng;
  VolBack back;
  Background(double c, double ly, double lz) {
    for (int i = 0; i < m.np; ++i) {
      const double x = m.coord[std::size_t(3 * i)];
      // Entries 1, 4 and 6 of the six are the diagonal. They are linear in x, so linear
      // interpolation of the logarithm inside a tetrahedron is exact, and the metric at any point
      // is known without a mesh error.
      logmet.insert(logmet.end(), {c * x, 0, 0, c * x + ly, 0, c * x + lz});
    }
    tst.assign(std::size_t(m.ne), 0);
    back.walk.npoin = m.np;
    back.walk.nface = m.nf;
    back.walk.nelem = m.ne;
    back.walk.coord = Cols<const double>(m.coord.data(), 3);
    back.walk.intmat = m.tets();
    back.walk.esuel = m.neigh();
    back.walk.bface = m.tris();
    back.walk.fsufa = m.links();
    back.logmet = Cols<const double>(logmet.data(), 6);
    back.tstamp = Vec1<int>(tst.data());
    back.counter = &counter;
    back.rng = &rng;
  }
};

// Edges (2k-1, 2k) of a small mesh whose end metrics are given.
struct Edges {
  std::vector<double> xyz, met;
  std::vector<int> edges, start;
  // Adds two vertices of its own per edge, sharing none, and starts both in tetrahedron 1. The
  // views returned below must be taken after the last add, as the vectors may move.
  void add(const double* a, const double* ma, const double* b, const double* mb) {
    xyz.insert(xyz.end(), a, a + 3);
    xyz.insert(xyz.end(), b, b + 3);
    met.insert(met.end(), ma, ma + 6);
    met.insert(met.end(), mb, mb + 6);
    const int n = int(xyz.size() / 3);
    edges.insert(edges.end(), {n - 1, n});
    start.insert(start.end(), {1, 1});
  }
  Cols<const double> c() const { return Cols<const double>(xyz.data(), 3); }
  Cols<const double> m() const { return Cols<const double>(met.data(), 6); }
  Cols<const int> e() const { return Cols<const int>(edges.data(), 2); }
  Vec1<const int> s() const { return Vec1<const int>(start.data()); }
};

void iso(double x, double c, double* m) {
  const double v = std::exp(c * x);
  const double r[6] = {v, 0, 0, v, 0, v};
  for (int j = 0; j < 6; ++j) m[j] = r[j];
}

}  // namespace

TEST(SampledEdgeLength, ConstantBackgroundGivesThePlainLength) {
  Background bg(0.0, std::log(4.0), std::log(9.0));
  const double m[6] = {1, 0, 0, 4, 0, 9};
  const double a[3] = {0.1, 0.2, 0.3}, b[3] = {0.8, 0.7, 0.35};
  Edges ed;
  ed.add(a, m, b, m);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double plain = getlenedg_(u, m, m, 1);
  for (int n : {1, 3, 10}) {
    SCOPED_TRACE(n);
    int ierr = 5;
    EXPECT_NEAR(getlenedgsamp_(ed.m(), ed.c(), bg.back, ed.s(), 1, 2, n, 1, ierr), plain, 1e-12 * plain);
    EXPECT_EQ(ierr, 0);
  }
  // No sample: 0, code left alone.
  for (int n : {0, -2}) {
    int ierr = 7;
    EXPECT_EQ(getlenedgsamp_(ed.m(), ed.c(), bg.back, ed.s(), 1, 2, n, 1, ierr), 0.0);
    EXPECT_EQ(ierr, 7);
  }
}

TEST(SampledEdgeLength, SamplesAtEqualSpacingAndStopAtAFailedWalk) {
  const double c = 2.0;
  Background bg(c, 0.0, 0.0);
  // Three samples on an edge along x: at 1/4, 1/2, 3/4; the one of b = 1.6 leaves the cube at 3/4.
  struct Case {
    double xb;
    int found, ierr;
  };
  // With b = 0.9 the samples are 0.3, 0.5 and 0.7. With b = 1.6 they are 0.475, 0.85 and 1.225,
  // and the third is outside the unit cube.
  for (const Case& t : {Case{0.9, 3, 0}, Case{1.6, 2, 1}}) {
    SCOPED_TRACE(t.xb);
    const double a[3] = {0.1, 0.3, 0.4}, b[3] = {t.xb, 0.3, 0.4};
    double ma[6], mb[6];
    iso(a[0], c, ma);
    iso(b[0], c, mb);
    Edges ed;
    ed.add(a, ma, b, mb);
    double want = 0.0, p[3] = {a[0], a[1], a[2]}, mp[6];
    iso(a[0], c, mp);
    for (int k = 1; k <= t.found; ++k) {
      const double q[3] = {a[0] + (b[0] - a[0]) * k / 4.0, a[1], a[2]};
      double mq[6];
      iso(q[0], c, mq);
      want += getlenedg3_(p, mp, q, mq, 1);
      for (int j = 0; j < 3; ++j) p[j] = q[j];
      for (int j = 0; j < 6; ++j) mp[j] = mq[j];
    }
    // The closing piece up to b counts only when no walk failed; otherwise the length ends at the
    // last sample found, here x = 0.85.
    if (t.found == 3) want += getlenedg3_(p, mp, b, mb, 1);
    int ierr = 0;
    EXPECT_NEAR(getlenedgsamp_(ed.m(), ed.c(), bg.back, ed.s(), 1, 2, 3, 1, ierr), want, 1e-12 * want);
    EXPECT_EQ(ierr, t.ierr);
  }
}

TEST(SampledEdgeLength, TableCountsFailedEdgesInTheDivisorOnly) {
  Background bg(0.0, 0.0, 0.0);
  const double m[6] = {1, 0, 0, 1, 0, 1};
  Edges ed;
  // The single sample is the midpoint: x = 0.6 on the first edge, inside although b is not, and x
  // = 2.1 on the second, outside.
  const double a[3] = {0.1, 0.5, 0.5}, b[3] = {1.1, 0.5, 0.5}, far[3] = {4.1, 0.5, 0.5};
  ed.add(a, m, b, m);    // length 1, inside up to its far end
  ed.add(a, m, far, m);  // leaves the cube at its first sample
  const std::string out =
      output_of([&] { histlenedg_samp_(4, 2, ed.c(), ed.m(), ed.e(), bg.back, ed.s(), 1, 1); });
  // One edge in the class out of two in the divisor gives 50 %. The failed edge would have length
  // 4, so the class from 2 to 5 must be missing.
  EXPECT_NE(out.find("      0.90 < L < 1.11              1        50.00 %\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("      2.00 < L < 5.00"), std::string::npos);
  // The failed edge is the longest Euclidean one but no metric extreme.
  const std::size_t mx = out.find("Max. R-length"), ex = out.find("Max. E-length");
  ASSERT_NE(mx, std::string::npos);
  ASSERT_NE(ex, std::string::npos);
  EXPECT_NE(out.substr(ex, out.find('\n', ex) - ex).find("4.0"), std::string::npos);
  EXPECT_EQ(out.substr(mx, out.find('\n', mx) - mx).find("4.0"), std::string::npos);
  // No sample: nothing.
  EXPECT_EQ(output_of([&] { histlenedg_samp_(4, 2, ed.c(), ed.m(), ed.e(), bg.back, ed.s(), 0, 1); }), "");
}
