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
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace coarse_surface {

// The ellipsoid about (0.5, 0.5, 0.5) of semi-axes (0.3, 0.2, 0.15).
constexpr double kAxes[3] = {0.3, 0.2, 0.15};

// The distance of p to the ellipsoid, to first order (|F| / |grad F| with F = sum (x_i / a_i)^2 - 1).
double off_ellipsoid(const std::array<double, 3>& p) {
  double F = -1.0, g2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double u = (p[std::size_t(i)] - 0.5) / kAxes[i];
    F += u * u;
    g2 += 4.0 * u * u / (kAxes[i] * kAxes[i]);
  }
  return std::fabs(F) / std::sqrt(g2);
}

bool on_ellipsoid(const std::array<double, 3>& p) { return off_ellipsoid(p) < 0.02; }

// The unit box less the ellipsoid, its wall meshed at `wall` (the box at 0.2), written as
// "<name>.mesh" without the model's curves (the ellipsoid's seam): vertices, tetrahedra and
// triangles only; "<name>.sol" the isotropic size h + d / 2 at distance d from the ellipsoid, at
// most 0.2. False when gmsh fails.
bool write_model(const std::string& name, double wall, double h) {
  std::ofstream(name + ".geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0, 1,1,1};\n"
                               << "Sphere(2) = {0.5,0.5,0.5, 1};\n"
                               << "Dilate {{0.5,0.5,0.5}, {0.3,0.2,0.15}} { Volume{2}; }\n"
                               << "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n"
                               << "Mesh.CharacteristicLengthMax = 0.2;\nMesh.MeshSizeFromCurvature = 0;\n"
                               << "MeshSize{ PointsOf{ Surface{7}; } } = " << wall << ";\n";
  if (std::system(("gmsh -3 -format mesh " + name + ".geo -o " + name + "_gmsh.mesh > gmsh.log 2>&1").c_str()) != 0)
    return false;
  const auto v = readers::read_kwd(name + "_gmsh.mesh", GmfVertices);
  const auto e = readers::read_kwd(name + "_gmsh.mesh", GmfTetrahedra);
  const auto t = readers::read_kwd(name + "_gmsh.mesh", GmfTriangles);
  if (v.count < 4 || e.count < 1 || t.count < 4) return false;
  std::ofstream f(name + ".mesh");
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << v.count << "\n";
  for (const auto& r : v.reals) f << r[0] << " " << r[1] << " " << r[2] << " 1\n";
  f << "Tetrahedra\n" << e.count << "\n";
  for (const auto& l : e.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << " 1\n";
  f << "Triangles\n" << t.count << "\n";
  for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << "\n";
  f << "End\n";
  std::ofstream sol(name + ".sol");
  sol.precision(17);
  sol << "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" << v.count << "\n1 3\n";
  for (const auto& r : v.reals) {
    const double s = std::min(0.2, h + 0.5 * off_ellipsoid({r[0], r[1], r[2]})), q = 1.0 / (s * s);
    sol << q << " 0 " << q << " 0 0 " << q << "\n";
  }
  sol << "End\n";
  return true;
}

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
