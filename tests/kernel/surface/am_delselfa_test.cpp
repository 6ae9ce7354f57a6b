// The surface cavity of a new boundary point: growth by the metric criterion, reduction, and the
// volume cavity, on flat patches of surface points (their own background) and on a cube face.
#include "kernel/surface/am_delselfa.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "fixtures/patches.hpp"
#include "fixtures/srfback.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_hash.hpp"

using fixtures::SrfCase;

namespace {

const double kR3 = std::sqrt(3.0);

struct Result {
  int ierr = -1;
  std::vector<int> lfac;
  int nesup = -1;
};

// Runs delselfa_ (or delselfa2_) on the case for point ip from the seed.
Result run(SrfCase& c, int ip, std::vector<int> seed, double geo = 0.8, int mfac = 100,
           const std::vector<int>& protect = {}, msh* mesh = nullptr, bool older = false) {
  Result r;
  int nfac = int(seed.size());
  seed.resize(std::size_t(mfac) + 1);
  std::vector<int> work(std::size_t(mfac) + 1), prot(std::size_t(c.db.np) + 1, 0), esup(10);
  for (int v : protect) prot[std::size_t(v - 1)] = 1;
  int tstamp[1] = {0};
  if (older) {
    delselfa2_(mesh, c.m, c.fan, Vec1<const int>(prot.data()), ip, c.counter, c.pmark(), c.fmark(), mfac, nfac,
               Vec1<int>(seed.data()), Vec1<int>(work.data()), r.ierr);
  } else {
    delselfa_(mesh, geo, c.m, c.fan, c.back.b, c.db.nf, 0, Cols<const int>(), Cols<const int>(),
              Vec1<const int>(prot.data()), ip, c.counter, c.pmark(), c.fmark(), Vec1<int>(tstamp), mfac, nfac,
              Vec1<int>(seed.data()), Vec1<int>(work.data()), 9, r.nesup, Vec1<int>(esup.data()), r.ierr);
  }
  r.lfac.assign(seed.begin(), seed.begin() + nfac);
  return r;
}

// An equilateral triangle (1, 2, 3) and, across each edge, a triangle whose apex lies at distance h
// from the edge's midpoint; the new point 7 at the centre of triangle 1 (a surface point), lifted
// by `lift`. The circle of a neighbour reaches 1/(4h) beyond its base: past the centre (at
// 1/(2 sqrt 3) from every edge) when h < sqrt(3)/2.
void star(SrfCase& c, double h, double lift = 0.0) {
  const double cy = kR3 / 6;
  std::vector<std::array<double, 2>> xy = {{0, 0}, {1, 0}, {0.5, kR3 / 2}};
  const double mids[3][2] = {{0.5, 0}, {0.75, kR3 / 4}, {0.25, kR3 / 4}};
  const double outs[3][2] = {{0, -1}, {kR3 / 2, 0.5}, {-kR3 / 2, 0.5}};
  for (int i = 0; i < 3; ++i) xy.push_back({mids[i][0] + h * outs[i][0], mids[i][1] + h * outs[i][1]});
  c.flat(xy, {{1, 2, 3, 1}, {2, 1, 4, 1}, {3, 2, 5, 1}, {1, 3, 6, 1}}, 1);
  const int ib = c.make_boundary(7, 2);
  c.set_normal(ib, 0, 0, 1);
  c.place(7, 0.5, cy, lift);
  c.finish();
}

}  // namespace

TEST(DelSelFa, GrowthFollowsTheMetricCircumcircles) {
  struct Case {
    const char* what;
    double h, lift;
    int nref;  // reference given to triangle 2 (a neighbour)
    std::size_t want;
  };
  const Case cases[] = {
      {"neighbours' circles miss the point: the seed alone", 1.5, 0.0, 1, 1},
      {"the seed alone is kept whatever its fan", 1.5, 2.0, 1, 1},
      {"neighbours' circles hold the point: they join", 0.6, 0.0, 1, 4},
      {"a neighbour of another surface never joins", 0.6, 0.0, 2, 3},
  };
  for (const auto& k : cases) {
    SrfCase c;
    star(c, k.h, k.lift);
    c.db.lfasu[1] = k.nref;
    c.finish();
    const Result r = run(c, 7, {1});
    EXPECT_EQ(r.ierr, 0) << k.what;
    EXPECT_EQ(r.lfac.size(), k.want) << k.what;
    EXPECT_EQ(r.lfac[0], 1) << k.what;
    EXPECT_EQ(r.nesup, 0) << k.what << ": a surface-only mesh has no volume cavity";
    for (int f : r.lfac) EXPECT_EQ(c.db.refs()[f], 1) << k.what;
  }
}

TEST(DelSelFa, GrowthNeverCrossesARidge) {
  SrfCase c;
  star(c, 0.6);
  // The edge (1, 2) between line points, typed in the mesh's edge table.
  for (int v : {1, 2}) c.make_boundary(v, 1);
  fixtures::own_background_vertices(c.db.npoib, c.db.bci());
  c.finish();
  msh mh;
  mh.self = &mh;
  gloinihashefr_(&mh, 16, 0);
  const int rec[4] = {1, 2, 1, 0};
  int ierr = 0;
  glovaddhashefr_(&mh, rec, ierr);
  const Result r = run(c, 7, {1}, 0.8, 100, {}, &mh);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(std::set<int>(r.lfac.begin(), r.lfac.end()), (std::set<int>{1, 3, 4}));
}

TEST(DelSelFa, FullTriangleListIsAnErrorAtOnce) {
  struct Case {
    int mfac, ierr;
    std::size_t nfac;
  };
  for (const Case k : {Case{3, 1, 3}, Case{4, 0, 4}}) {
    SrfCase c;
    star(c, 0.6);
    const Result r = run(c, 7, {1}, 0.8, k.mfac);
    EXPECT_EQ(r.ierr, k.ierr) << "capacity " << k.mfac;
    EXPECT_EQ(r.lfac.size(), k.nfac) << "capacity " << k.mfac;
  }
}

TEST(DelSelFa, ReductionBoundIsTheSmallerOfTheToleranceAndTheSeed) {
  // The quad (1, 2, 3) + (2, 1, 4) split by the new point 5 above the middle of (1, 2): every new
  // triangle agrees with the normals to about 0.70. The stored normal of vertex 3 makes the seed's
  // own agreement cos(a); toward +y the new triangles at 3 still agree with it to 0.78 or more.
  struct Case {
    const char* what;
    double seed_cos;
    std::size_t want;
  };
  const Case cases[] = {{"flat seed: bound 0.8, the new triangles are too steep", 1.0, 0},
                        {"seed at 0.95: bound 0.8", 0.95, 0},
                        {"seed at 0.5: bound 0.5, the new triangles stay", 0.5, 2}};
  for (const auto& k : cases) {
    SrfCase c;
    c.flat({{0, 0}, {2, 0}, {1, 1}, {1, -1}}, {{1, 2, 3, 1}, {2, 1, 4, 1}}, 1);
    c.set_normal(c.db.lpb()[3], 0, std::sqrt(1 - k.seed_cos * k.seed_cos), k.seed_cos);
    const int ib = c.make_boundary(5, 2);
    c.set_normal(ib, 0, 0, 1);
    c.place(5, 1, 0, 0.721);
    c.finish();
    const Result r = run(c, 5, {1, 2}, 0.8);
    EXPECT_EQ(r.ierr, 0) << k.what;
    EXPECT_EQ(r.lfac.size(), k.want) << k.what;
  }
}

TEST(DelSelFa, NewTrianglesThatFoldOrDegenerateRemoveTheirTriangle) {
  // The quad of the test above, flat, with the new point at several places.
  struct Case {
    const char* what;
    double x, y;
    int on_vertex;  // the new point is this vertex of the quad (0: a new vertex)
    std::set<int> want;
  };
  const Case cases[] = {
      {"inside the quad: both stay", 1.0, 0.2, 0, {1, 2}},
      {"outside, beyond (2, 3): both fold away", 2.0, 1.0, 0, {}},
      {"on the border edge (2, 3): its triangle degenerates", 1.5, 0.5, 0, {}},
      {"at vertex 3: edges through it make no triangle", 0, 0, 3, {1, 2}},
  };
  for (const auto& k : cases) {
    for (bool older : {false, true}) {
      SrfCase c;
      c.flat({{0, 0}, {2, 0}, {1, 1}, {1, -1}}, {{1, 2, 3, 1}, {2, 1, 4, 1}}, 1);
      int ip = k.on_vertex;
      if (ip == 0) {
        ip = 5;
        c.set_normal(c.make_boundary(5, 2), 0, 0, 1);
        c.place(5, k.x, k.y);
      }
      c.finish();
      const Result r = run(c, ip, {1, 2}, 0.8, 100, {}, nullptr, older);
      EXPECT_EQ(r.ierr, 0) << k.what;
      // The older form has no degeneracy test: a flat triangle on (2, 3) is not turned over.
      const std::set<int> want = (older && k.x == 1.5) ? std::set<int>{1, 2} : k.want;
      EXPECT_EQ(std::set<int>(r.lfac.begin(), r.lfac.end()), want) << k.what << (older ? " (older form)" : "");
    }
  }
}

TEST(DelSelFa, ProtectedVertexInsideTheCavityEndsOnItsBorder) {
  // The regular hexagon fan around vertex 1, the new point 8 in the fan triangle opposite the last.
  SrfCase c;
  std::vector<std::array<double, 2>> xy = {{0, 0}};
  for (int i = 0; i < 6; ++i) xy.push_back({std::cos(std::numbers::pi / 3 * i), std::sin(std::numbers::pi / 3 * i)});
  std::vector<std::array<int, 4>> tris;
  for (int i = 0; i < 6; ++i) tris.push_back({1, 2 + i, 2 + (i + 1) % 6, 1});
  c.flat(xy, tris, 1);
  c.set_normal(c.make_boundary(8, 2), 0, 0, 1);
  c.place(8, -0.5, kR3 / 6);
  c.finish();
  for (bool protect : {false, true}) {
    const Result r = run(c, 8, {1, 2, 3, 4, 5, 6}, 0.8, 100, protect ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.lfac, protect ? (std::vector<int>{1, 2, 3, 4, 5}) : (std::vector<int>{1, 2, 3, 4, 5, 6}));
  }
}

TEST(DelSelFa, EmptySeedGivesEmptyCavities) {
  SrfCase c;
  star(c, 0.6);
  const Result r = run(c, 7, {});
  EXPECT_EQ(r.ierr, 0);
  EXPECT_TRUE(r.lfac.empty());
  EXPECT_EQ(r.nesup, 0);
}

TEST(DelSelFa, VolumeCavityIsTheShellsOfTheReducedSurfaceCavity) {
  // A new point on the side z = 0 of the cube [0,1]^3 (outward normal -z), at the centre of a
  // triangle touching the side's middle vertex.
  fixtures::patch::PatchMesh pm = fixtures::patch::structured_cube(2);
  const int mid = fixtures::patch::PatchMesh::node(2, 1, 1, 0);
  std::vector<double> met;
  for (int v = 1; v <= pm.np + 1; ++v) met.insert(met.end(), {1, 0, 0, 1, 0, 1});
  for (int ib = 1; ib <= pm.nb; ++ib) pm.bconr[std::size_t(ib - 1) * 5 + 4] = -1;
  int seed = 0;
  for (int f = 1; f <= pm.nf && seed == 0; ++f) {
    const int* v = &pm.bface[std::size_t(f - 1) * 4];
    if (pm.lfasu[std::size_t(f - 1)] == 5 && (v[0] == mid || v[1] == mid || v[2] == mid)) seed = f;
  }
  ASSERT_GT(seed, 0);
  double g[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) g[i] += pm.coord[std::size_t(pm.bface[std::size_t(seed - 1) * 4 + k] - 1) * 3 + i] / 3;
  pm.coord.insert(pm.coord.end(), g, g + 3);
  const int ip = ++pm.np;
  pm.lpoib.push_back(++pm.nb);
  pm.bconi.insert(pm.bconi.end(), {ip, 0, 0, 2, 5, 0});
  pm.bconr.insert(pm.bconr.end(), {0, 0, 0, 0, -1});
  const SrfBoundary m{Cols<const double>(pm.coord.data(), 3), Vec1<const int>(pm.lpoib.data()),
                      Cols<const int>(pm.bconi.data(), 6), Cols<const double>(pm.bconr.data(), 5)};
  const SrfFan fan{pm.tris(), pm.links(), Vec1<const int>(pm.lfasu.data()), Cols<const double>(met.data(), 6)};
  const SrfBackground none;
  std::vector<int> lfac(101, 0), work(101), esup(1001), prot(std::size_t(pm.np), 0);
  std::vector<int> pst(std::size_t(pm.np)), fst(std::size_t(pm.nf)), tst(std::size_t(pm.ne));
  StampCounter counter;
  lfac[0] = seed;
  int nfac = 1, nesup = 0, ierr = -1;
  delselfa_(nullptr, 0.8, m, fan, none, pm.nf, pm.ne, pm.tets(), pm.neigh(), Vec1<const int>(prot.data()), ip,
            counter, Vec1<int>(pst.data()), Vec1<int>(fst.data()), Vec1<int>(tst.data()), 100, nfac,
            Vec1<int>(lfac.data()), Vec1<int>(work.data()), 1000, nesup, Vec1<int>(esup.data()), ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_GT(nfac, 1);
  std::set<int> want;
  for (int i = 0; i < nfac; ++i) {
    EXPECT_EQ(pm.lfasu[std::size_t(lfac[std::size_t(i)] - 1)], 5);
    for (int j = i + 1; j < nfac; ++j) {
      std::vector<int> common;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          if (pm.bface[std::size_t(lfac[std::size_t(i)] - 1) * 4 + a] ==
              pm.bface[std::size_t(lfac[std::size_t(j)] - 1) * 4 + b])
            common.push_back(pm.bface[std::size_t(lfac[std::size_t(i)] - 1) * 4 + a]);
      if (common.size() != 2) continue;
      for (int e = 1; e <= pm.ne; ++e) {
        int hits = 0;
        for (int k = 1; k <= 4; ++k) hits += (pm.tet(k, e) == common[0] || pm.tet(k, e) == common[1]);
        if (hits == 2) want.insert(e);
      }
    }
  }
  EXPECT_EQ(std::set<int>(esup.begin(), esup.begin() + nesup), want);
  EXPECT_EQ(std::size_t(nesup), want.size());
}
