// The surface toolkit on two meshes, a cube and a box with a spherical hole, step by step, with
// the consistency checks of the data base clean after each step.
#include <gtest/gtest.h>

#include "tests/kernel/surface/srfharness_fixture.hpp"

namespace {

std::unique_ptr<srfharness::Harness> make(bool sphere) {
  auto h = std::make_unique<srfharness::Harness>();
  h->c = sphere ? srfharness::sphere_in_box(8, 2, 6, 400) : cavfix::make_cube(3, 400, 4000, 4000);
  h->prepare();
  return h;
}

}  // namespace

TEST(SurfaceHarness, MeshesStartClean) {
  for (bool sphere : {false, true}) {
    auto h = make(sphere);
    EXPECT_EQ(srfharness::faults(*h->c), "") << (sphere ? "sphere" : "cube");
    EXPECT_NEAR(h->geoapp(), 1.0, sphere ? 0.1 : 1e-12);
    EXPECT_GT(h->geoapp(), 0.9);
    const double v = sphere ? 512.0 - 4.0 / 3.0 * M_PI * 8.0 : 27.0;
    EXPECT_NEAR(h->volume0, v, sphere ? 0.05 * v : 1e-9);
  }
}
