// The geometry the program keeps on models made in the test with Gmsh, measured from the written
// meshes against the analytic shapes, every point it writes on them counted: a torus cut out of a
// box, faceted finer than its tube's radius, whose inner half is saddle-shaped; a lens-shaped hole
// whose two arcs meet at a right angle, in 2-D and as the rims of a prism in 3-D; an ellipsoid
// faceted coarser than its curvature radius; a sphere under the chord tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/built_paths.hpp"
#include "fixtures/ellipsoid_box.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace kept_geometry {

using fixtures::run_vardo;
using P3 = std::array<double, 3>;

bool have_gmsh() { return std::system("command -v gmsh > /dev/null 2>&1") == 0; }

// The last lines of a run's output, for the failure messages.
std::string tail(const std::string& s) { return s.substr(s.size() > 3000 ? s.size() - 3000 : 0); }

// Gmsh's mesh of `geo` in dimension `dim` (2 or 3), written back as "<name>.mesh" without the
// model's curves and points: vertices, the elements of the dimension and their boundary, in the
// file's dimension `dim` (a planar mesh keeps x and y). The curves of a 2-D mesh are kept as its
// boundary edges with their references. With `surface`, a mesh of dimension 2 is a surface in
// space: its vertices and triangles with their references, in a file of dimension 3. False when
// gmsh fails.
bool gmsh_mesh(const std::string& name, const std::string& geo, int dim, bool surface = false) {
  std::ofstream(name + ".geo") << geo;
  const std::string cmd = "gmsh -" + std::to_string(dim) + " -format mesh " + name + ".geo -o " + name +
                          "_gmsh.mesh > " + name + "_gmsh.log 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  const auto v = readers::read_kwd(name + "_gmsh.mesh", GmfVertices);
  const auto e = readers::read_kwd(name + "_gmsh.mesh", GmfEdges);
  const auto t = readers::read_kwd(name + "_gmsh.mesh", GmfTriangles);
  const auto k = readers::read_kwd(name + "_gmsh.mesh", GmfTetrahedra);
  if (v.count < 4 || t.count < 2 || (dim == 3 && k.count < 1)) return false;
  std::ofstream f(name + ".mesh");
  f.precision(17);
  if (surface) {
    f << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << v.count << "\n";
    for (const auto& r : v.reals) f << r[0] << " " << r[1] << " " << r[2] << " 1\n";
    f << "Triangles\n" << t.count << "\n";
    for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << "\n";
    f << "End\n";
    return true;
  }
  f << "MeshVersionFormatted 2\nDimension " << dim << "\nVertices\n" << v.count << "\n";
  for (const auto& r : v.reals) {
    f << r[0] << " " << r[1];
    if (dim == 3) f << " " << r[2];
    f << " 1\n";
  }
  if (dim == 2) {
    f << "Edges\n" << e.count << "\n";
    for (const auto& l : e.ints) f << l[0] << " " << l[1] << " " << l[2] << "\n";
    f << "Triangles\n" << t.count << "\n";
    for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " 1\n";
  } else {
    f << "Tetrahedra\n" << k.count << "\n";
    for (const auto& l : k.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << " 1\n";
    f << "Triangles\n" << t.count << "\n";
    for (const auto& l : t.ints) f << l[0] << " " << l[1] << " " << l[2] << " " << l[3] << "\n";
  }
  f << "End\n";
  return true;
}

// The reference of the boundary faces of m whose vertices all lie within 1e-6 of the surface
// `off` measures (0 when none, -1 when two references do).
int ref_on(const valid::Mesh& m, const std::function<double(const P3&)>& off) {
  int ref = 0;
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    bool on = true;
    for (const int v : m.faces[f]) on = on && off(m.X(v)) < 1e-6;
    if (!on) continue;
    if (ref != 0 && ref != m.face_ref[f]) return -1;
    ref = m.face_ref[f];
  }
  return ref;
}

// The vertices of the faces of reference `ref`.
std::set<int> points_of(const valid::Mesh& m, int ref) {
  std::set<int> pts;
  for (std::size_t f = 0; f < m.faces.size(); ++f)
    if (m.face_ref[f] == ref) pts.insert(m.faces[f].begin(), m.faces[f].end());
  return pts;
}

// How far the points `pts` of m lie from a surface: the farthest, how many farther than `tol`.
struct Off {
  std::size_t points = 0;
  int far = 0;
  double worst = 0.0;
};
Off measure(const valid::Mesh& m, const std::set<int>& pts, const std::function<double(const P3&)>& off, double tol) {
  Off o;
  o.points = pts.size();
  for (const int v : pts) {
    const double d = off(m.X(v));
    o.worst = std::max(o.worst, d);
    o.far += d > tol;
  }
  return o;
}

// The written line edges with both ends among `pts`.
int edges_among(const valid::Mesh& m, const std::set<int>& pts) {
  int n = 0;
  for (const auto& e : m.edges) n += pts.count(e[0]) != 0 && pts.count(e[1]) != 0;
  return n;
}

// ---- the torus: major radius 0.8 about the z axis, tube radius 0.25

constexpr double kTorusR = 0.8, kTube = 0.25;
double off_torus(const P3& p) { return std::fabs(std::hypot(std::hypot(p[0], p[1]) - kTorusR, p[2]) - kTube); }

// ---- the lens: the arcs through (0.5 -+ kLensA, 0.5) about (0.5, 0.5 -+ kLensA), meeting at a
// right angle at its two tips, each arc cut into 4 edges

constexpr double kLensA = 0.15;
const double kLensR = kLensA * std::sqrt(2.0);
// The sag of a chord of 22.5 degrees of an arc.
const double kLensSag = kLensR * (1.0 - std::cos(M_PI / 16.0));

// The distance of (x, y) to the lens's boundary.
double off_lens(double x, double y) {
  double best = 1e30;
  for (const double s : {1.0, -1.0}) {
    // the arc about (0.5, 0.5 - s a) on the side s (y - 0.5) >= 0
    const double cx = 0.5, cy = 0.5 - s * kLensA;
    const double dx = x - cx, dy = y - cy, r = std::hypot(dx, dy);
    if (r > 0.0 && s * dy / r >= std::cos(M_PI / 4.0)) best = std::min(best, std::fabs(r - kLensR));
    for (const double tx : {0.5 - kLensA, 0.5 + kLensA}) best = std::min(best, std::hypot(x - tx, y - 0.5));
  }
  return best;
}

// The lens's geometry commands for Gmsh's built-in kernel, its arcs as curves 5 and 6 and the tips
// as points 5 and 6.
std::string lens_curves() {
  std::ostringstream g;
  g << "a = " << kLensA << ";\n"
    << "Point(5) = {0.5 - a, 0.5, 0, 1}; Point(6) = {0.5 + a, 0.5, 0, 1};\n"
       "Point(7) = {0.5, 0.5 - a, 0, 1}; Point(8) = {0.5, 0.5 + a, 0, 1};\n"
       "Circle(5) = {6, 7, 5}; Circle(6) = {5, 8, 6};\nTransfinite Curve{5, 6} = 5;\n";
  return g.str();
}

}  // namespace kept_geometry

using namespace kept_geometry;

// The torus cut out of the box [-1.2, 1.2]^2 x [-0.5, 0.5], faceted at about 12 facets round the
// tube (0.13, finer than the tube's radius), refined to 0.08 over two cycles, the first output
// read back: the wall gains no feature edge (the inner half of the tube is saddle-shaped, as
// smooth as the outer bowl), and every wall point lies within 0.5 % of the tube's radius. The
// ridge detection took the folds of the saddle, which no quadric holds, for ridges: 54 feature
// edges on the wall, and 5 new points beside them up to 1.31 % off, left on the input's facets.
TEST(KeptGeometry, TorusInABoxKeepsItsSaddleSmooth) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_torus");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_mesh("torus",
                        "SetFactory(\"OpenCASCADE\");\nBox(1) = {-1.2, -1.2, -0.5, 2.4, 2.4, 1};\n"
                        "Torus(2) = {0, 0, 0, 0.8, 0.25};\n"
                        "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"
                        "Mesh.CharacteristicLengthMax = 0.13;\nMesh.MeshSizeFromCurvature = 0;\n",
                        3));
  const int ref = ref_on(valid::read("torus.mesh"), off_torus);
  ASSERT_GT(ref, 0);
  std::string in = "torus.mesh";
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    const std::string out = "torus" + std::to_string(cycle) + ".mesh";
    const auto r = run_vardo("-in " + in + " -hmax 0.08 -out " + out);
    ASSERT_EQ(r.status, 0) << tail(r.out);
    valid::expect_valid(out);
    const valid::Mesh m = valid::read(out);
    const std::set<int> wall = points_of(m, ref);
    const Off o = measure(m, wall, off_torus, 0.005 * kTube);
    const int feature = edges_among(m, wall);
    std::printf("  torus cycle %d: %zu wall points, %d beyond 0.5 %% of the tube radius, worst %.3f %%, %d feature "
                "edges on the wall\n",
                cycle, o.points, o.far, 100.0 * o.worst / kTube, feature);
    EXPECT_GT(o.points, 500u);
    EXPECT_EQ(o.far, 0);
    EXPECT_EQ(feature, 0);
    in = out;
  }
}

// The unit square less the lens, its arcs in 4 edges each and no model, refined to 0.02, with and
// without the curved road (its nodes of the hole's edges counted too): every point of the hole
// lies within the chords' own sag of the lens, and the tips stay vertices of the hole. The fit of
// a coarsely faceted smooth turn rounded the tips: points up to 1.1e-2 outside the lens, beyond
// the tips, where the chords sag by 4.1e-3.
TEST(KeptGeometry, LensHoleKeepsItsCornersIn2D) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_lens2d");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_mesh("lens",
                        lens_curves() +
                            "Point(1) = {0, 0, 0, 0.1}; Point(2) = {1, 0, 0, 0.1}; Point(3) = {1, 1, 0, 0.1};\n"
                            "Point(4) = {0, 1, 0, 0.1};\n"
                            "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
                            "Curve Loop(1) = {1, 2, 3, 4}; Curve Loop(2) = {5, 6}; Plane Surface(1) = {1, 2};\n"
                            "Physical Surface(1) = {1};\nPhysical Curve(1) = {1, 2, 3, 4};\n"
                            "Physical Curve(2) = {5};\nPhysical Curve(3) = {6};\n",
                        2));
  for (const char* extra : {"", " -pk 2"}) {
    SCOPED_TRACE(extra);
    const auto r = run_vardo(std::string("-in lens -hmax 0.02 -out lens.o") + extra);
    ASSERT_EQ(r.status, 0) << tail(r.out);
    const std::string out = readers::result_name("lens.o");
    valid::expect_valid(out);
    // the curved road's mesh holds the nodes of the curved edges
    const valid::Mesh m = valid::read(*extra != 0 ? std::string("cunit.meshb") : out);
    ASSERT_TRUE(m.opened);
    // the hole's vertices and, on the curved road, the nodes of its edges
    std::set<int> hole;
    for (std::size_t i = 0; i < m.edges.size(); ++i) {
      const auto& e = m.edges[i];
      if (std::fabs(m.X(e[0])[0] - 0.5) > 0.3 || std::fabs(m.X(e[0])[1] - 0.5) > 0.3) continue;
      hole.insert({e[0], e[1]});
      if (i < m.edge_node.size() && m.edge_node[i] > 0) hole.insert(m.edge_node[i]);
    }
    Off o;
    o.points = hole.size();
    int tips = 0;
    for (const int v : hole) {
      const P3& x = m.X(v);
      const double d = off_lens(x[0], x[1]);
      o.worst = std::max(o.worst, d);
      o.far += d > 1.01 * kLensSag;
      tips += std::hypot(std::fabs(x[0] - 0.5) - kLensA, x[1] - 0.5) < 1e-9;
    }
    std::printf("  lens hole%s: %zu hole points and nodes, %d beyond the chords' sag %.2e, worst %.2e, %d tips\n",
                extra, o.points, o.far, kLensSag, o.worst, tips);
    EXPECT_GT(o.points, 20u);
    EXPECT_EQ(o.far, 0);
    EXPECT_EQ(tips, 2);
  }
}

// The lens extruded to a prism of height 0.3, refined to 0.03: every point of its side walls, rims
// included, within the chords' sag of the lens, the four corners of the rims kept (the rims'
// points beside the tips lay up to 9.2e-3 outside the lens).
TEST(KeptGeometry, LensPrismKeepsTheCornersOfItsRims) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_lensprism");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_mesh("prism",
                        lens_curves() +
                            "Curve Loop(1) = {5, 6}; Plane Surface(1) = {1};\n"
                            "Mesh.CharacteristicLengthMax = 0.1;\n"
                            "Extrude {0, 0, 0.3} { Surface{1}; Layers{3}; }\n",
                        3));
  {
    const auto r = run_vardo("-in prism -hmax 0.03 -out prism.o");
    ASSERT_EQ(r.status, 0) << tail(r.out);
    const std::string out = readers::result_name("prism.o");
    valid::expect_valid(out);
    const valid::Mesh m = valid::read(out);
    std::set<int> side;
    for (const auto& f : m.faces) {
      P3 n = valid::area2(m.X(f[0]), m.X(f[1]), m.X(f[2]));
      if (std::fabs(n[2]) < 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2])) side.insert(f.begin(), f.end());
    }
    Off o;
    o.points = side.size();
    int corners = 0;
    for (const int v : side) {
      const P3& x = m.X(v);
      const double d = off_lens(x[0], x[1]);
      o.worst = std::max(o.worst, d);
      o.far += d > 1.01 * kLensSag;
      const bool rim = std::fabs(x[2]) < 1e-9 || std::fabs(x[2] - 0.3) < 1e-9;
      corners += rim && std::hypot(std::fabs(x[0] - 0.5) - kLensA, x[1] - 0.5) < 1e-9;
    }
    std::printf("  lens prism: %zu side points, %d beyond the chords' sag %.2e, worst %.2e, %d rim corners\n", o.points, o.far, kLensSag, o.worst, corners);
    EXPECT_GT(o.points, 100u);
    EXPECT_EQ(o.far, 0);
    EXPECT_EQ(corners, 4);
  }
}

// The ellipsoid of the coarse-wall tests faceted at 1.5 times its smallest curvature radius
// (0.1125 against 0.075), refined to a quarter of its facets: every wall point within 0.5 % of its
// smallest semi-axis. The quadrics its facets fit hold it exactly; a new point went onto them only
// where the normal turned by more than 24 degrees between its host triangle's vertices, and
// elsewhere stayed on the cubic patches, 0.505 % off at worst (1.16 % at 1.7 radii).
TEST(KeptGeometry, EllipsoidFacetedCoarserThanItsCurvatureStaysOnIt) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_ellipsoid");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(ellipsoid_box::write("ell", 1.5 * 0.075, 0.027));
  const auto off = [](const P3& p) { return ellipsoid_box::off_ellipsoid(p); };
  const auto r = run_vardo("-in ell.mesh -met ell.sol -out ell1.mesh");
  ASSERT_EQ(r.status, 0) << tail(r.out);
  valid::expect_valid("ell1.mesh");
  const valid::Mesh m = valid::read("ell1.mesh");
  const Off o = measure(m, points_of(m, 7), off, 0.005 * ellipsoid_box::kAxes[2]);
  std::printf("  ellipsoid at 1.5 curvature radii: %zu wall points, %d beyond 0.5 %%, worst %.3f %%\n", o.points, o.far,
              100.0 * o.worst / ellipsoid_box::kAxes[2]);
  EXPECT_GT(o.points, 500u);
  EXPECT_EQ(o.far, 0);
}

// A sphere of radius 0.25 meshed by Gmsh on two size fields (0.027 to 0.08, 0.05 to 0.12), its
// surface alone and as the wall of a hole in the unit box, adapted to the chord tolerance t
// ("-geoapp-allsurf-ids -geotol t", eps = t^2) for t from 0.1 to 0.02: no edge of the sphere sags
// beyond eps R below it, measured at its middle, so that its ends' own depth under the sphere
// counts. The new points lie on the cubic patches of the input, up to 4e-5 inside the sphere: their
// depth took a third of eps R at t = 0.02, and the stored normals' lean misjudged the chord's sag
// by a few per cent; up to 80 of 30,000 edges sagged beyond eps R, by up to 1.22 eps R. In the box
// the late mend of the volume mesh swapped sphere edges within the long bound but beyond the sag
// and moved sphere points onto those patches: 6 and 11 edges beyond eps R at t = 0.03 and 0.02, up
// to 1.18 eps R, where the surface stage had left none. On the coarse field the surface stage's
// volume, down to a few interior points, lies on the sphere in flat tetrahedra reaching to the box:
// the lifted point of a closing split crosses their faces, and the Steiner point that unlocks such
// a split reused their far interior vertex, whose ball re-made them: 4, 2 and 12 edges beyond eps R
// at t = 0.05, 0.03 and 0.02, up to 1.66 eps R.
TEST(KeptGeometry, SphereEdgesSagWithinTheChordTolerance) {
  if (!have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("kept_geometry_sphere");
  ASSERT_TRUE(dir.ok());
  const double R = 0.25;
  const auto off = [&](const P3& p) { return std::fabs(std::hypot(p[0] - 0.5, p[1] - 0.5, p[2] - 0.5) - R); };
  // the finer runs take a second or two each (up to seven in the box), many times that under the
  // sanitizers
  const bool light = vardo_test_sanitized();
  const std::vector<double> tols = light ? std::vector<double>{0.1, 0.05} : std::vector<double>{0.1, 0.05, 0.03, 0.02};
  struct Case {
    const char* name;
    double hmin, hmax;
    bool box;
    std::vector<double> tols;
  };
  const std::vector<Case> cases{
      {"fine", 0.027, 0.08, false, tols},
      {"coarse", 0.05, 0.12, false, tols},
      {"fine_box", 0.027, 0.08, true, tols},
      {"coarse_box", 0.05, 0.12, true, tols},
  };
  for (const Case& c : cases) {
    std::ostringstream geo;
    geo << "SetFactory(\"OpenCASCADE\");\n";
    if (c.box)
      geo << "Box(1) = {0, 0, 0, 1, 1, 1};\nSphere(2) = {0.5, 0.5, 0.5, 0.25};\n"
          << "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n";
    else
      geo << "Sphere(1) = {0.5, 0.5, 0.5, 0.25};\n";
    geo << "Mesh.CharacteristicLengthMin = " << c.hmin << ";\nMesh.CharacteristicLengthMax = " << c.hmax << ";\n";
    ASSERT_TRUE(gmsh_mesh(c.name, geo.str(), c.box ? 3 : 2, !c.box));
    const int ref = ref_on(valid::read(std::string(c.name) + ".mesh"), off);
    ASSERT_GT(ref, 0);
    for (const double t : c.tols) {
      SCOPED_TRACE(std::string(c.name) + " -geotol " + std::to_string(t));
      const std::string out = std::string(c.name) + "_o";
      const auto r = run_vardo("-in " + std::string(c.name) + ".mesh -geoapp-allsurf-ids -geotol " + std::to_string(t) +
                               " -out " + out);
      ASSERT_EQ(r.status, 0) << tail(r.out);
      const std::string name = readers::result_name(out);
      valid::expect_valid(name);
      const valid::Mesh m = valid::read(name);
      const double eps = t * t;
      int edges = 0, beyond = 0;
      double worst = 0.0;
      std::set<std::pair<int, int>> seen;
      for (std::size_t k = 0; k < m.faces.size(); ++k) {
        if (m.face_ref[k] != ref) continue;
        const auto& fv = m.faces[k];
        for (std::size_t j = 0; j < fv.size(); ++j) {
          const int a = std::min(fv[j], fv[(j + 1) % fv.size()]), b = std::max(fv[j], fv[(j + 1) % fv.size()]);
          if (!seen.insert({a, b}).second) continue;
          ++edges;
          const P3 &pa = m.X(a), &pb = m.X(b);
          const P3 mid = {0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2])};
          const double sag = R - std::hypot(mid[0] - 0.5, mid[1] - 0.5, mid[2] - 0.5);
          worst = std::max(worst, sag / (eps * R));
          beyond += sag > eps * R;
        }
      }
      std::printf("  %s sphere, -geotol %.2f: %d sphere edges, %d beyond eps R, worst %.3f eps R\n", c.name, t, edges,
                  beyond, worst);
      EXPECT_GT(edges, 300);
      EXPECT_EQ(beyond, 0);
    }
  }
}
