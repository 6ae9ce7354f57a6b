/*
 * Runs the volume adaptation loop in its local-work form on small cubes and checks the mesh it
 * leaves. One test fixes the stride that thins out collapse targets, one stops the loop after
 * coarsening, and one compares its edge lengths with those of the ordinary loop. Boundaries are
 * recorded before a run, since the loop changes the cube in place.
 */
#include "kernel/adapt/am_adapvolglo_locwk.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/adapt/volcheck.hpp"
#include "tests/kernel/adapt/volrun.hpp"

namespace {

// The loop of a fixture cube through the local-work form.
void run_locwk(volfix::VolCube& v, volfix::LoopRun& r) {
  v.bind();
  am_adapvolglo_locwk_(v.c->mesh.get(), 0, v.iopt.data(), v.dopt.data(), v.vm, v.bk, r.wk, r.res);
  v.sync();
}

}  // namespace

TEST(LocalWorkLoop, CollapseTargetsStride) {
  // Every neighbour up to 20; with 25, neighbours 1, 3, 5, ...
  EXPECT_EQ(remvolstride_(1), 1);
  EXPECT_EQ(remvolstride_(20), 1);
  // Targets 1, 3, ..., 25 make 13 tries instead of 25.
  EXPECT_EQ(remvolstride_(25), 2);
  std::vector<int> tried;
  for (int c = 1; c <= 25; c += remvolstride_(25)) tried.push_back(c);
  EXPECT_EQ(tried.size(), 13u);
  EXPECT_EQ(tried[1], 3);
  // Stride 6 over 64 neighbours tries 1, 7, ..., 61, which is 11 targets.
  EXPECT_EQ(remvolstride_(64), 6);
}

TEST(LocalWorkLoop, CoarseningModeEndsAfterTheCompaction) {
  // Cells of 0.2 under a size of 0.6 make the cube's sides about 0.33 long in the metric, short
  // enough to call for collapses.
  auto v = volfix::make(5, volfix::iso(0.6), 2000, 20000);
  at(v->iopt.data(), Iopt::coarsening_only) = 1;
  const auto bnd = volfix::boundary(*v);
  const int np0 = v->c->np;
  volfix::LoopRun r(*v);
  testing::internal::CaptureStdout();
  run_locwk(*v, r);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(r.res.removed, 0);
  // Holds only if the removed vertices were compacted away and none was inserted.
  EXPECT_EQ(v->c->np, np0 - r.res.removed);
  EXPECT_EQ(out.find(" points inserted "), std::string::npos);
  // A first vertex index of 0 or less marks a deleted tetrahedron.
  for (int t = 1; t <= v->c->ne; ++t) EXPECT_GT(v->tet(t)[0], 0);
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
  EXPECT_EQ(volfix::boundary(*v), bnd);
  EXPECT_EQ(r.wk.locwk, nullptr);  // the record went with the call
}

TEST(LocalWorkLoop, LinearMetricAsTheOrdinaryLoop) {
  double share[2] = {};
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form);
    // Each form needs a fresh cube, as the first run adapts its own.
    auto v = volfix::make(5, volfix::linear(), 60000, 400000);
    const auto bnd = volfix::boundary(*v);
    volfix::LoopRun r(*v);
    testing::internal::CaptureStdout();
    if (form == 0)
      r.run(*v);
    else
      run_locwk(*v, r);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(r.res.underrefined);
    EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);  // positive volumes filling the cube
    EXPECT_EQ(volfix::boundary(*v), bnd);
    int nedges = 0;
    share[form] = volfix::interior_share(*v, nedges);
    // Keeps the share from resting on a handful of edges.
    EXPECT_GT(nedges, 100);
  }
  // The two forms need not build the same mesh; only their shares of well-sized interior edges
  // must agree within 5 points.
  EXPECT_NEAR(share[1], share[0], 0.05);
}
