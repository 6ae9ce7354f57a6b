#include "kernel/adapt/am_adapvolglo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    std::set<std::array<double, 3>> old;
    for (int p = 1; p <= v->c->np; ++p)
      if (v->c->lpoib[p - 1] == 0) old.insert({v->x(p)[0], v->x(p)[1], v->x(p)[2]});
    volfix::LoopRun r(*v);
    testing::internal::CaptureStdout();
    r.run(*v);
    testing::internal::GetCapturedStdout();
    ASSERT_GT(r.res.inserted, 0);
    EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
    const double s = shortest_new_to_old(*v, old);
    std::printf("[ %s ] shortest new-to-old edge %.3f\n", cs.name, s);
    EXPECT_GE(s, 0.6);
  }
}

}  // namespace
