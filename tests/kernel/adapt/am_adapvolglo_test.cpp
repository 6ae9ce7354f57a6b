#include "kernel/adapt/am_adapvolglo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/adapt/volcheck.hpp"
#include "tests/kernel/adapt/volrun.hpp"

namespace {

using volfix::LoopRun;

TEST(VolumeLoop, SwitchedOffPrintsItsLineAndChangesNothing) {
  auto v = volfix::make(3, volfix::iso(0.05), 5000, 30000);
  at(v->iopt.data(), Iopt::volume_adaptation) = 0;
  const auto coord = v->c->coord;
  const auto intmat = v->c->intmat;
  const int np = v->c->np, ne = v->c->ne;
  LoopRun r(*v);
  testing::internal::CaptureStdout();
  r.run(*v);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "  Volume Mesh adaptation skipped \n");
  EXPECT_EQ(v->c->np, np);
  EXPECT_EQ(v->c->ne, ne);
  EXPECT_EQ(v->c->coord, coord);
  EXPECT_EQ(v->c->intmat, intmat);
}

TEST(VolumeLoop, NoTetrahedraNoOutput) {
  auto v = volfix::make(2, volfix::iso(0.05), 100, 100);
  v->c->ne = 0;
  LoopRun r(*v);
  testing::internal::CaptureStdout();
  r.run(*v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(v->c->ne, 0);
}

// Coarsening mode: collapses, swaps and compacts, then returns before creating points.
TEST(VolumeLoop, CoarseningModeCollapsesSwapsCompactsAndStops) {
  auto v = volfix::make(5, volfix::iso(0.6), 2000, 20000);
  at(v->iopt.data(), Iopt::coarsening_only) = 1;
  const auto bnd = volfix::boundary(*v);
  const int np0 = v->c->np;
  LoopRun r(*v);
  testing::internal::CaptureStdout();
  r.run(*v);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(r.res.removed, 0);
  EXPECT_EQ(r.res.inserted, 0);
  EXPECT_EQ(v->c->np, np0 - r.res.removed);  // compacted: the removed vertices are gone
  EXPECT_EQ(out.find(" points inserted "), std::string::npos);
  EXPECT_EQ(out.find(" icart = "), std::string::npos);
  for (int t = 1; t <= v->c->ne; ++t) EXPECT_GT(v->tet(t)[0], 0) << "deleted tetrahedron left after compaction";
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
  EXPECT_EQ(volfix::boundary(*v), bnd);
}

struct Case {
  const char* name;
  volfix::MetricFn metric;
};

// The whole loop on the unit cube with its boundary at size 0.2: a valid conforming mesh, the
// boundary and the volume kept, and most interior edges of unit length.
TEST(VolumeLoop, AdaptsTheCubeToIsotropicAndLinearMetrics) {
  const Case cases[] = {{"isotropic 0.2", volfix::iso(0.2)}, {"linear", volfix::linear()}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto v = volfix::make(5, cs.metric, 60000, 400000);
    const auto bnd = volfix::boundary(*v);
    LoopRun r(*v);
    testing::internal::CaptureStdout();
    r.run(*v);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" points inserted "), std::string::npos);
    EXPECT_FALSE(r.res.underrefined);
    EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
    EXPECT_EQ(volfix::boundary(*v), bnd);
    int nedges = 0;
    const double share = volfix::interior_share(*v, nedges);
    std::printf("[ %s ] %d vertices inserted, %d interior edges, %.1f %% in [0.71, 1.41]\n", cs.name, r.res.inserted,
                nedges, 100.0 * share);
    EXPECT_GT(nedges, 100);
    EXPECT_GE(share, 0.75);
  }
}

// A vertex capacity too small for the metric: the splitting stops with a warning and the result is
// flagged under-refined; the mesh stays valid.
TEST(VolumeLoop, FullVertexCapacityStopsTheSplittingWithAWarning) {
  auto v = volfix::make(4, volfix::iso(0.05), 300, 100000);
  LoopRun r(*v);
  testing::internal::CaptureStdout();
  r.run(*v);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.res.underrefined);
  EXPECT_NE(out.find("  ## WARNING: ADAPVOLGLO: THE VOLUME MESH IS UNDER-REFINED "), std::string::npos);
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

}  // namespace

namespace {

// Frontal point creation: mode 1 fills the volume frontally and ends the loop there; mode 2 goes on
// with the split passes. Either way the mesh stays valid with its boundary and volume.
TEST(VolumeLoop, FrontalCreationFillsTheCube) {
  // the least share of interior edges of unit length: the frontal fill alone (mode 1) starts from a
  // boundary at twice the size of the metric, the split passes of modes 2 and 3 finish the job
  const struct {
    int icart;
    double share;
  } cases[] = {{1, 0.40}, {2, 0.90}, {3, 0.88}};
  for (const auto& cs : cases) {
    const int icart = cs.icart;
    SCOPED_TRACE("icart " + std::to_string(icart));
    auto v = volfix::make(5, volfix::iso(0.1), 20000, 200000);
    at(v->iopt.data(), Iopt::frontal_mode) = icart;
    const auto bnd = volfix::boundary(*v);
    const int np0 = v->c->np;
    volfix::LoopRun r(*v);
    testing::internal::CaptureStdout();
    r.run(*v);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" std-point in front "), std::string::npos);
    EXPECT_EQ(out.find(" points inserted ") != std::string::npos, icart != 1);
    EXPECT_GT(v->c->np, 3 * np0);
    EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
    EXPECT_EQ(volfix::boundary(*v), bnd);
    int nedges = 0;
    const double share = volfix::interior_share(*v, nedges);
    std::printf("[ icart %d ] %d vertices, %.1f %% of %d interior edges in [0.71, 1.41]\n", icart, v->c->np,
                100.0 * share, nedges);
    EXPECT_GT(nedges, 1000);
    EXPECT_GE(share, cs.share);
  }
}

}  // namespace

namespace {

// The tetrahedra of a domain whose tag is not 1, as sorted vertex positions.
std::vector<std::array<double, 12>> domain_tets(const volfix::VolCube& v, int dom) {
  std::vector<std::array<double, 12>> out;
  for (int t = 1; t <= v.c->ne; ++t) {
    if (v.tet(t)[0] <= 0 || v.c->coltet[t - 1] != dom) continue;
    std::array<std::array<double, 3>, 4> p;
    for (int i = 0; i < 4; ++i)
      for (int q = 0; q < 3; ++q) p[i][q] = v.x(v.tet(t)[i])[q];
    std::sort(p.begin(), p.end());
    std::array<double, 12> r;
    for (int i = 0; i < 4; ++i)
      for (int q = 0; q < 3; ++q) r[3 * i + q] = p[i][q];
    out.push_back(r);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(VolumeLoop, DomainNotTaggedIsLeftUnchanged) {
  auto v = volfix::make(4, volfix::iso(0.08), 20000, 200000, true);
  v->tagvol[1] = 0;
  const auto dom2 = domain_tets(*v, 2);
  const auto bnd = volfix::boundary(*v);
  volfix::LoopRun r(*v);
  testing::internal::CaptureStdout();
  r.run(*v);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(r.res.inserted, 0);
  EXPECT_EQ(domain_tets(*v, 2), dom2);
  EXPECT_EQ(volfix::boundary(*v), bnd);
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

}  // namespace

namespace {

// A tetrahedron capacity too small: the insertions stop with their message once no compaction can
// make room, and the result is flagged under-refined; the mesh stays valid.
TEST(VolumeLoop, FullTetrahedronCapacityStopsTheSplittingWithAWarning) {
  auto v = volfix::make(4, volfix::iso(0.05), 20000, 300);
  volfix::LoopRun r(*v);
  testing::internal::CaptureStdout();
  r.run(*v);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(r.res.underrefined);
  EXPECT_NE(out.find("  ## ERROR: ADAPVOLGLO: INSVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE "), std::string::npos);
  EXPECT_NE(out.find("  ## WARNING: ADAPVOLGLO: THE VOLUME MESH IS UNDER-REFINED "), std::string::npos);
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

}  // namespace

namespace {

// The shortest metric length of an edge that joins a vertex the split passes inserted to an
// interior vertex that was in the mesh before them (an old vertex keeps its coordinates: the loop
// does not move vertices), over the live tetrahedra.
double shortest_new_to_old(const volfix::VolCube& v, const std::set<std::array<double, 3>>& old) {
  const auto is_old = [&](int p) { return old.count({v.x(p)[0], v.x(p)[1], v.x(p)[2]}) != 0; };
  double shortest = 1e30;
  for (int t = 1; t <= v.c->ne; ++t) {
    const int* tv = v.tet(t);
    if (tv[0] <= 0) continue;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const int a = tv[i], b = tv[j];
        if (v.c->lpoib[a - 1] != 0 || v.c->lpoib[b - 1] != 0 || is_old(a) == is_old(b)) continue;
        shortest = std::min(shortest, getlenedg3_(v.x(a), v.m(a), v.x(b), v.m(b), 1));
      }
  }
  return shortest;
}

// The interior edges longer than the split threshold (1.41 in metric) that have an old interior
// vertex (as in shortest_new_to_old) beside their middle: a vertex of one of their tetrahedra within
// 0.71 of the middle, in its own metric. A split point of such an edge that was simply dropped for
// that vertex leaves the edge long.
// The n^3 cube under the isotropic size h with its interior vertices moved by up to amp cells in a
// fixed pattern: cell diagonals just longer than the split threshold, with the interior vertices
// around them at slightly different lengths from their middles.
std::unique_ptr<volfix::VolCube> jittered(int n, double h, double amp) {
  auto v = volfix::make(n, volfix::iso(h), 60000, 400000);
  auto& c = *v->c;
  for (int p = 1; p <= c.np; ++p) {
    if (c.lpoib[p - 1] != 0) continue;
    for (int q = 0; q < 3; ++q) {
      const double w = std::sin(12.9898 * p + 78.233 * (q + 1));
      c.coord[std::size_t(p - 1) * 3 + q] += amp / n * w;
    }
  }
  std::copy(c.coord.begin(), c.coord.begin() + 3 * std::size_t(c.np), v->coobk.begin());
  int iflag = 0;
  qualtet_(1, c.ne, Cols<const int>(c.intmat.data(), 4), Cols<const double>(c.coord.data(), 3),
           Cols<const double>(c.met.data(), 6), Vec1<double>(c.velem.data()), Vec1<double>(c.vele1.data()),
           Vec1<double>(c.helem.data()), iflag, 1, -1.0);
  return v;
}

int long_edges_beside_old(const volfix::VolCube& v, const std::set<std::array<double, 3>>& old) {
  const auto is_old = [&](int p) { return old.count({v.x(p)[0], v.x(p)[1], v.x(p)[2]}) != 0; };
  std::set<std::pair<int, int>> found;
  for (int t = 1; t <= v.c->ne; ++t) {
    const int* tv = v.tet(t);
    if (tv[0] <= 0) continue;
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const int a = std::min(tv[i], tv[j]), b = std::max(tv[i], tv[j]);
        if (v.c->lpoib[a - 1] != 0 || v.c->lpoib[b - 1] != 0) continue;
        if (getlenedg3_(v.x(a), v.m(a), v.x(b), v.m(b), 1) <= 1.41) continue;
        const double mid[3] = {0.5 * (v.x(a)[0] + v.x(b)[0]), 0.5 * (v.x(a)[1] + v.x(b)[1]),
                               0.5 * (v.x(a)[2] + v.x(b)[2])};
        for (int k = 0; k < 4; ++k) {
          const int q = tv[k];
          if (q == a || q == b || v.c->lpoib[q - 1] != 0 || !is_old(q)) continue;
          if (getlenedg3_(v.x(q), v.m(q), mid, v.m(q), 1) <= 0.71) found.emplace(a, b);
        }
      }
  }
  return int(found.size());
}

// The positions of v's interior vertices before the volume loop, which then runs on v (its output
// captured): it must insert points and leave a valid mesh.
std::set<std::array<double, 3>> run_from_old_interior(volfix::VolCube& v) {
  std::set<std::array<double, 3>> old;
  for (int p = 1; p <= v.c->np; ++p)
    if (v.c->lpoib[p - 1] == 0) old.insert({v.x(p)[0], v.x(p)[1], v.x(p)[2]});
  volfix::LoopRun r(v);
  testing::internal::CaptureStdout();
  r.run(v);
  testing::internal::GetCapturedStdout();
  [&] { ASSERT_GT(r.res.inserted, 0); }();
  if (!testing::Test::HasFatalFailure()) {
    EXPECT_NEAR(volfix::check_mesh(v), 1.0, 1e-12);
  }
  return old;
}

// A split point is made on a long edge; the interior vertices kept from before the split passes are
// not in the point filter, so a point the filter lets through could land right next to one of them
// around its edge, leaving a short edge that no later pass removes (down to 0.42 here). The thin
// layer of the "linear" metric, where long edges cross the layer past such vertices, shows it. Such
// a point is now dropped within 0.71 of those vertices; the bound checked is lower because a cavity
// may still join a new vertex to an old one away from its edge.
TEST(VolumeLoop, SplitPointsKeepClearOfTheOldInteriorVerticesAroundTheirEdge) {
  const Case cases[] = {{"linear", volfix::linear()}, {"linear, twice the size", volfix::linear(2.0)}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto v = volfix::make(5, cs.metric, 60000, 400000);
    const auto old = run_from_old_interior(*v);
    if (testing::Test::HasFatalFailure()) return;
    const double s = shortest_new_to_old(*v, old);
    std::printf("[ %s ] shortest new-to-old edge %.3f\n", cs.name, s);
    EXPECT_GE(s, 0.6);
  }
}

// A split point that lands next to an old interior vertex around its edge is not simply dropped:
// that leaves the edge long, as the vertex sits beside the edge's middle where no other place on the
// edge keeps clear of it. The point is now pushed off the edge, away from the vertex, and inserted
// there. Shown on cubes whose cell diagonals are just too long, their interior vertices jittered so
// that one of them lies nearer a diagonal's middle than the others. Dropping the points left 61, 84
// and 58 long edges beside an old vertex and 90.8, 88.6 and 93.0 % of the interior edges in range.
TEST(VolumeLoop, SplitPointsBesideAnOldVertexArePushedClearInsteadOfLeavingTheirEdgeLong) {
  const struct {
    double diag, amp, share;  // cell diagonal length, jitter (in cells), least share in range
  } cases[] = {{1.46, 0.1, 0.915}, {1.5, 0.12, 0.895}, {1.48, 0.05, 0.94}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.diag);
    const int n = 6;
    auto v = jittered(n, std::sqrt(3.0) / n / cs.diag, cs.amp);
    const auto old = run_from_old_interior(*v);
    if (testing::Test::HasFatalFailure()) return;
    int nedges = 0;
    const double share = volfix::interior_share(*v, nedges);
    std::printf("[ diagonal %.2f ] %d long edges beside an old vertex, %.2f %% of %d interior edges in range\n",
                cs.diag, long_edges_beside_old(*v, old), 100.0 * share, nedges);
    EXPECT_GE(share, cs.share);
  }
}


// The point filter holds the boundary vertices, the coloured ones (a mesh read from a file keeps
// its vertex references as colours: Gmsh gives its interior vertices one) and the points already
// kept. A split point it rejected for one of those was dropped, leaving its edge long where that
// vertex sits beside the edge's middle, as no other place on the edge keeps clear of it. When the
// vertex is one of the edge's shell, the point is now pushed off the edge as beside a free vertex,
// clear of every vertex of the shell. Shown on the jittered cubes of the case above with every
// interior vertex coloured (so held): dropping the points left 61, 84 and 58 long edges beside an
// old vertex and 90.8, 88.6 and 93.0 % of the interior edges in range.
TEST(VolumeLoop, SplitPointsBesideAHeldVertexOfTheirShellArePushedClearInsteadOfDropped) {
  const struct {
    double diag, amp, share;  // cell diagonal length, jitter (in cells), least share in range
  } cases[] = {{1.46, 0.1, 0.92}, {1.5, 0.12, 0.9}, {1.48, 0.05, 0.945}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.diag);
    const int n = 6;
    auto v = jittered(n, std::sqrt(3.0) / n / cs.diag, cs.amp);
    for (int p = 1; p <= v->c->np; ++p)
      if (v->c->lpoib[p - 1] == 0) v->colpoi[std::size_t(p - 1)] = 1;
    const auto old = run_from_old_interior(*v);
    if (testing::Test::HasFatalFailure()) return;
    int nedges = 0;
    const double share = volfix::interior_share(*v, nedges);
    std::printf("[ diagonal %.2f, coloured ] %d long edges beside an old vertex, %.2f %% of %d interior edges in range\n",
                cs.diag, long_edges_beside_old(*v, old), 100.0 * share, nedges);
    EXPECT_GE(share, cs.share);
  }
}

}  // namespace
