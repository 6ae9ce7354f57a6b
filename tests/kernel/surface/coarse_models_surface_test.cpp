// Surface remeshing on a wall faceted as coarsely as its curvature radius, on a model made with
// Gmsh's OpenCASCADE kernel: an ellipsoid cut out of a box, measured from the written mesh against
// the ellipsoid itself. The facets at the ends of its long axis fold by 30 to 40 degrees; they are
// the coarse facets of a smooth wall, not ridges, on the first cycle and on the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/ellipsoid_box.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace coarse_surface {

using ellipsoid_box::kAxes;
using ellipsoid_box::off_ellipsoid;

bool on_ellipsoid(const std::array<double, 3>& p) { return off_ellipsoid(p) < 0.02; }

// The unit box less the ellipsoid, its wall meshed at `wall`, and the size h + d / 2 (fixture).
bool write_model(const std::string& name, double wall, double h) { return ellipsoid_box::write(name, wall, h); }

struct Wall {
  int points = 0, far = 0, feature_edges = 0;
  double worst = 0.0;
};

// The wall of a written mesh: its points (the vertices of triangles on the ellipsoid), how many
// lie farther than `tol` from it and the farthest, and the feature edges written with both ends on
// it.
Wall wall_of(const std::string& name, double tol) {
  const valid::Mesh m = valid::read(name);
  std::set<int> pts;
  for (const auto& f : m.faces) {
    bool on = true;
    for (const int v : f) on = on && on_ellipsoid(m.X(v));
    if (on) pts.insert(f.begin(), f.end());
  }
  Wall w;
  w.points = int(pts.size());
  for (const int p : pts) {
    const double d = off_ellipsoid(m.X(p));
    w.worst = std::max(w.worst, d);
    w.far += d > tol;
  }
  for (const auto& e : m.edges) w.feature_edges += pts.count(e[0]) != 0 && pts.count(e[1]) != 0;
  return w;
}

}  // namespace coarse_surface


TEST(CoarseModels, EllipsoidFacetedAsCoarselyAsItsCurvatureRefinesOnItsSurfaceWithoutRidges) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  readers::InDir dir("coarse_models_ellipsoid");
  ASSERT_TRUE(dir.ok());
  // facets of 0.08 against the smallest curvature radius 0.15^2 / 0.3 = 0.075, refined to a third
  ASSERT_TRUE(coarse_surface::write_model("ell", 0.08, 0.027));
  const double tol = 0.005 * coarse_surface::kAxes[2];
  const coarse_surface::Wall in = coarse_surface::wall_of("ell.mesh", tol);
  ASSERT_GT(in.points, 50);
  EXPECT_EQ(in.far, 0);
  std::string in_name = "ell.mesh";
  for (const std::string out : {"out1.mesh", "out2.mesh"}) {
    SCOPED_TRACE(out);
    const fixtures::RunResult r = fixtures::run_vardo("-in " + in_name + " -met " + (in_name == "ell.mesh" ? std::string("ell.sol") : "out1.sol") + " -out " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    valid::expect_valid(out);
    const coarse_surface::Wall w = coarse_surface::wall_of(out, tol);
    std::printf("  ellipsoid %s: %d wall points (%d in the input), worst %.3f %% of the smallest semi-axis off it, "
                "%d feature edges on it\n",
                out.c_str(), w.points, in.points, 100.0 * w.worst / coarse_surface::kAxes[2], w.feature_edges);
    EXPECT_GT(w.points, 4 * in.points);
    EXPECT_EQ(w.feature_edges, 0);
    in_name = out;
  }
}
