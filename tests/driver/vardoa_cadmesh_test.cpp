// The CAD-model mesher: "-cad" without "-in" on models the tests write through OpenCASCADE.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/driver/cad_written.hpp"

namespace {

using fixtures::run_vardo;

using cadwritten::expect_on_model;
using cadwritten::Written;

struct Model {
  const char* name;
  bool (*make)(const std::string&);
  int nref;  // surface references expected
};

bool box(const std::string& p) { return cadmodels::box(p); }
bool cylinder(const std::string& p) { return cadmodels::cylinder(p); }
bool sphere(const std::string& p) { return cadmodels::sphere(p); }
bool holed(const std::string& p) { return cadmodels::holed_block(p); }

TEST(CadMesher, ClosedModelsGiveClosedConformingMeshesOnTheModel) {
  readers::InDir dir("cadmesh_closed");
  ASSERT_TRUE(dir.ok());
  for (const Model c : {Model{"box", box, 6}, Model{"cylinder", cylinder, 3}, Model{"sphere", sphere, 1},
                        Model{"holed", holed, 7}}) {
    SCOPED_TRACE(c.name);
    const std::string model = std::string(c.name) + ".step";
    ASSERT_TRUE(c.make(model));
    auto r = run_vardo("-cad " + model + " -out " + c.name);
    EXPECT_EQ(r.status, 0) << c.name << r.out;
    Written w(std::string(c.name) + ".meshb");
    ASSERT_GT(w.t.size(), 4u) << c.name;
    valid::expect_valid(w.name);  // closed and oriented
    expect_on_model(model, w, 1e-6);
    std::set<int> refs;
    for (const auto& t : w.t) refs.insert(t[3]);
    EXPECT_EQ(int(refs.size()), c.nref) << c.name;
    EXPECT_EQ(readers::read_kwd(std::string(c.name) + ".solb", GmfSolAtVertices).count, int64_t(w.x.size()));
  }
}

TEST(CadMesher, FormatsAndThreadCountsGiveTheSameMesh) {
  readers::InDir dir("cadmesh_formats");
  ASSERT_TRUE(dir.ok());
  // the same cylinder from STEP, IGES and BREP files, with one thread and with all
  ASSERT_TRUE(cadmodels::cylinder("fc.step"));
  ASSERT_TRUE(cadmodels::cylinder("fc.igs"));
  ASSERT_TRUE(cadmodels::cylinder("fc.brep"));
  auto a = run_vardo("-cad fc.step -out fa -nproc 1");
  auto b = run_vardo("-cad fc.step -out fb -allprocs");
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(fixtures::slurp("fa.meshb"), fixtures::slurp("fb.meshb"));
  EXPECT_EQ(fixtures::slurp("fa.solb"), fixtures::slurp("fb.solb"));
  // the other formats describe the same faces with other parameterisations: the boundary is the
  // same vertex for vertex, the adapted interiors the same closed surface of about the same size
  const Written w("fa.meshb");
  const auto lines = readers::read_kwd("fa.meshb", GmfEdges);
  for (const char* other : {"fc.igs", "fc.brep"}) {
    auto c = run_vardo(std::string("-cad ") + other + " -out fo");
    ASSERT_EQ(c.status, 0) << c.out;
    const Written o("fo.meshb");
    valid::expect_valid(o.name);  // closed and oriented
    expect_on_model("fc.step", o, 1e-6);
    const auto olines = readers::read_kwd("fo.meshb", GmfEdges);
    ASSERT_EQ(lines.count, olines.count) << other;
    double d = 0.0;
    for (std::size_t l = 0; l < lines.ints.size(); ++l)
      for (int e = 0; e < 2; ++e) {
        const auto& a = w.x[std::size_t(lines.ints[l][std::size_t(e)] - 1)];
        const auto& b = o.x[std::size_t(olines.ints[l][std::size_t(e)] - 1)];
        d = std::max(d, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
      }
    EXPECT_LT(d, 1e-6) << other;
    EXPECT_NEAR(double(o.t.size()), double(w.t.size()), 0.15 * double(w.t.size())) << other;
  }
}

// The share of the edges of a written mesh whose length in the written metric lies in
// [1/sqrt(2), sqrt(2)] (the metric at an edge: the mean of the lengths in its two ends' metrics).
double unit_share(const std::string& name, const std::string& sol) {
  const Written w(name);
  const auto met = readers::read_kwd(sol, GmfSolAtVertices);
  EXPECT_EQ(std::size_t(met.count), w.x.size());
  if (std::size_t(met.count) != w.x.size()) return 0.0;
  auto len = [&](int a, int b, int at) {
    const auto& m = met.reals[std::size_t(at - 1)];  // m11 m12 m22 m13 m23 m33
    const double e[3] = {w.x[std::size_t(b - 1)][0] - w.x[std::size_t(a - 1)][0],
                         w.x[std::size_t(b - 1)][1] - w.x[std::size_t(a - 1)][1],
                         w.x[std::size_t(b - 1)][2] - w.x[std::size_t(a - 1)][2]};
    return std::sqrt(std::max(0.0, m[0] * e[0] * e[0] + m[2] * e[1] * e[1] + m[5] * e[2] * e[2] +
                                       2 * (m[1] * e[0] * e[1] + m[3] * e[0] * e[2] + m[4] * e[1] * e[2])));
  };
  std::set<std::pair<int, int>> edges;
  for (const auto& t : w.t)
    for (int k = 0; k < 3; ++k) {
      const int a = t[std::size_t(k)], b = t[std::size_t((k + 1) % 3)];
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  int unit = 0;
  for (const auto& [a, b] : edges) {
    const double l = 0.5 * (len(a, b, a) + len(a, b, b));
    unit += l > std::sqrt(0.5) && l < std::sqrt(2.0);
  }
  return edges.empty() ? 0.0 : double(unit) / double(edges.size());
}

TEST(CadMesher, FaceMeshesAreAdaptedToTheMetricTheyAreWrittenWith) {
  readers::InDir dir("cadmesh_adapted");
  ASSERT_TRUE(dir.ok());
  // curved faces (a sphere, a cylinder) and flat ones at a size of their own: most edges are of
  // unit length in the written 3-D metric, interior points included
  for (const auto& [model, make, args] :
       {std::tuple<const char*, bool (*)(const std::string&), const char*>{"as.step", sphere, ""},
        {"ac.step", cylinder, " -geodev 10"},
        {"ab.step", box, " -hmax 0.3"}}) {
    SCOPED_TRACE(model);
    ASSERT_TRUE(make(model));
    auto r = run_vardo(std::string("-cad ") + model + " -out ad" + args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" -- adapting patch iteration  2 "), std::string::npos);
    const Written w("ad.meshb");
    valid::expect_valid(w.name);  // closed and oriented
    expect_on_model(model, w, 1e-6);
    // no vertex is left out of the triangles (points the adaptation removed are not glued)
    std::vector<char> used(w.x.size(), 0);
    for (const auto& t : w.t)
      for (int k = 0; k < 3; ++k) used[std::size_t(t[std::size_t(k)] - 1)] = 1;
    EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
    EXPECT_GT(unit_share("ad.meshb", "ad.solb"), 0.55);
  }
}

TEST(CadMesher, TouchingBodiesShareTheirCornerVertex) {
  readers::InDir dir("cadmesh_touching");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::touching_cubes("tc.step"));
  auto r = run_vardo("-cad tc.step -out tc");
  ASSERT_EQ(r.status, 0) << r.out;
  // the point filter spans both bodies: no point of the second one is left out of it
  EXPECT_EQ(r.out.find("POINT LEFT OUT"), std::string::npos) << r.out;
  const auto at = r.out.find("  Model Bounding box [");
  ASSERT_NE(at, std::string::npos);
  double b[6] = {0, 0, 0, 0, 0, 0};
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "  Model Bounding box [%lg %lg]x[%lg %lg]x[%lg %lg]", &b[0], &b[1], &b[2],
                        &b[3], &b[4], &b[5]),
            6);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(b[2 * k], 0.0, 1e-6) << k;
    EXPECT_NEAR(b[2 * k + 1], 2.0, 1e-6) << k;
  }
  const Written w("tc.meshb");
  int at_corner = 0;
  for (const auto& p : w.x) at_corner += std::hypot(p[0] - 1, p[1] - 1, p[2] - 1) < 1e-12;
  EXPECT_EQ(at_corner, 1);
  valid::expect_valid(w.name);  // closed and oriented
}

TEST(CadMesher, OpenAndReversedFacesKeepTheirOrientation) {
  readers::InDir dir("cadmesh_open");
  ASSERT_TRUE(dir.ok());
  // one B-spline face (open: its border edges are run once) and one planar face reversed against
  // its plane, whose triangles must face -z
  ASSERT_TRUE(cadmodels::bspline_face("bs.step"));
  auto r = run_vardo("-cad bs.step -out bs");
  ASSERT_EQ(r.status, 0) << r.out;
  const Written b("bs.meshb");
  EXPECT_GT(b.t.size(), 2u);
  valid::expect_valid("bs.meshb", false);
  expect_on_model("bs.step", b, 1e-6);
  ASSERT_TRUE(cadmodels::reversed_square("rs.brep"));
  r = run_vardo("-cad rs.brep -out rs");
  ASSERT_EQ(r.status, 0) << r.out;
  const Written q("rs.meshb");
  ASSERT_GT(q.t.size(), 1u);
  for (const auto& t : q.t) {
    const auto& a = q.x[std::size_t(t[0] - 1)];
    const auto& b2 = q.x[std::size_t(t[1] - 1)];
    const auto& c = q.x[std::size_t(t[2] - 1)];
    const double nz = (b2[0] - a[0]) * (c[1] - a[1]) - (b2[1] - a[1]) * (c[0] - a[0]);
    EXPECT_LT(nz, 0.0);
  }
  // seen from below (mirrored in y), the reversed square turns counter-clockwise as a valid
  // planar mesh does
  valid::Mesh below = valid::read("rs.meshb");
  for (auto& p : below.xyz) p[1] = -p[1];
  const valid::Report v = valid::check_surface(below, false);
  EXPECT_TRUE(v.ok()) << v.summary();
}

TEST(CadMesher, OptionsAndFailures) {
  readers::InDir dir("cadmesh_options");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("ob.step"));
  struct Case {
    std::string args;
    int status;
    const char* line;      // a line the run prints
    const char* written;   // a file it writes, or null when it writes no mesh
  };
  for (const Case& c : {Case{"-cad ob.step", 0, "Gluing  patch", "ob.meshb"},
                        Case{"-cad ob.step -out ge -geodev 20", 0, "geoDev  20 deg 1", "ge.meshb"},
                        Case{"-cad ob.step -out eg -egads", 0, " body 1 ", nullptr},
                        Case{"-cad ob.step -out p5 -pk 5", 15, "A CAD MODEL TAKE A DEGREE OF 2 TO 4", nullptr},
                        Case{"-cad ob.step -out p2 -pk 2", 0, "Creating HO nodes on the patch", "p2.meshb"},
                        Case{"-cad missing.step -out mi", 14, "missing.step", nullptr}}) {
    std::remove("body-edge.meshb");
    auto r = run_vardo(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << r.out;
    if (c.status == 15) {
      EXPECT_EQ(r.out.find("Meshing face"), std::string::npos) << r.out;
    }
    if (c.written) {
      EXPECT_FALSE(fixtures::slurp(c.written).empty()) << c.args;
      valid::expect_valid(c.written);
    } else {
      EXPECT_TRUE(fixtures::slurp("body-edge.meshb").empty()) << c.args;
    }
  }
}

// The curved surface meshes of "-pk" 2 to 4: every node on the model, the nodes of an edge shared
// by its two triangles in reversed order, and for degree 2 positive Jacobian control coefficients
// of every triangle in its tangent plane.
TEST(CadMesher, CurvedFaceMeshesLieOnTheModel) {
  readers::InDir dir("cadmesh_curved");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("cc.step"));
  static constexpr int kTriKwd[5] = {0, 0, GmfTrianglesP2, GmfTrianglesP3, GmfTrianglesP4};
  for (int k = 2; k <= 4; ++k) {
    SCOPED_TRACE(k);
    const std::string out = "cc" + std::to_string(k);
    auto r = run_vardo("-cad cc.step -out " + out + " -pk " + std::to_string(k));
    ASSERT_EQ(r.status, 0) << r.out;
    const Written w(out + ".meshb");
    const auto tris = readers::read_kwd(out + ".meshb", kTriKwd[k]);
    const int nho = (k + 1) * (k + 2) / 2 - 3, ne = k - 1;
    ASSERT_GT(tris.count, 4);
    expect_on_model("cc.step", w, 1e-6);
    EXPECT_EQ(readers::read_kwd(out + ".solb", GmfSolAtVertices).count, int64_t(w.x.size()));
    // each directed edge's nodes, from its first vertex
    std::map<std::pair<int, int>, std::vector<int>> edge_nodes;
    std::set<int> used;
    for (const auto& t : tris.ints) {
      for (int j = 0; j < 3 + nho; ++j) {
        ASSERT_GE(t[std::size_t(j)], 1);
        ASSERT_LE(t[std::size_t(j)], int64_t(w.x.size()));
      }
      for (int s = 0; s < 3; ++s) {
        const int a = int(t[std::size_t(s)]), b = int(t[std::size_t((s + 1) % 3)]);
        std::vector<int> n;
        for (int i = 0; i < ne; ++i) n.push_back(int(t[std::size_t(3 + s * ne + i)]));
        edge_nodes[{a, b}] = n;
      }
      for (int j = 3 * ne; j < nho; ++j) EXPECT_TRUE(used.insert(int(t[std::size_t(3 + j)])).second);
    }
    for (const auto& [e, n] : edge_nodes) {
      const auto o = edge_nodes.find({e.second, e.first});
      ASSERT_NE(o, edge_nodes.end()) << e.first << "-" << e.second;
      EXPECT_EQ(std::vector<int>(n.rbegin(), n.rend()), o->second) << e.first << "-" << e.second;
    }
    if (k != 2) continue;
    // one thread and all write the same curved mesh
    auto one = run_vardo("-cad cc.step -out cc2s -pk 2 -nproc 1");
    ASSERT_EQ(one.status, 0) << one.out;
    EXPECT_EQ(fixtures::slurp("cc2s.meshb"), fixtures::slurp(out + ".meshb"));
    // positive Jacobians in the planes of the triangles' corners, neighbours sharing their nodes
    valid::expect_valid(out + ".meshb");
  }
}

// The mid-edge nodes of "-pk 2" on the rims between faces (a segment of a CAD edge, its two
// triangles of two faces) lie on the model's edge curve, whichever face's mesh gave them: a ball
// pierced by a turned bore and a ball cut by a turned plane, whose rims are intersection curves
// (the middle of a rim segment in the (u,v) of either face is off the curve, in a plane's (u,v) on
// its chord), and a cylinder's rims between a plane and a round face. Each rim node's distance to
// its nearest CAD edge, against the model's extent.
TEST(CadMesher, CurvedRimNodesLieOnTheirEdges) {
  readers::InDir dir("cadmesh_rims");
  ASSERT_TRUE(dir.ok());
  struct Rim {
    const char* name;
    const char* geo;
  };
  const Rim models[] = {
      {"bore.step",
       "Sphere(1) = {0, 0, 0, 0.5};\nCylinder(2) = {-1, 0, 0, 2, 0, 0, 0.15};\n"
       "Rotate {{0, 1, 1}, {0, 0, 0}, 0.4} { Volume{2}; }\n"
       "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"},
      {"cut.step",
       "Sphere(1) = {0, 0, 0, 0.5};\nBox(2) = {-1, -1, 0.2, 2, 2, 2};\n"
       "Rotate {{1, 1, 0}, {0, 0, 0}, 0.5} { Volume{2}; }\n"
       "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"},
      {"cyl.step", "Cylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n"},
  };
  for (const Rim& c : models) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(fixtures::gmsh_step(c.name, c.geo)) << fixtures::slurp(std::string(c.name) + ".log");
    auto r = run_vardo(std::string("-cad ") + c.name + " -out rims -pk 2");
    ASSERT_EQ(r.status, 0) << r.out;
    const Written w("rims.meshb");
    const auto tris = readers::read_kwd("rims.meshb", GmfTrianglesP2);
    ASSERT_GT(tris.count, 8);
    // each edge's mid-node and the references of its triangles
    std::map<std::pair<int, int>, std::pair<int, std::set<int64_t>>> edges;
    for (const auto& t : tris.ints)
      for (int s = 0; s < 3; ++s) {
        const int a = int(t[std::size_t(s)]), b = int(t[std::size_t((s + 1) % 3)]);
        auto& e = edges[{std::min(a, b), std::max(a, b)}];
        e.first = int(t[std::size_t(3 + s)]);
        e.second.insert(t[6]);
      }
    msh m;
    m.self = &m;
    capture::output_of([&] { vardoa_openCAD(c.name, &m); });
    ASSERT_GT(m.cad.nedge, 0);
    int nrim = 0;
    double worst = 0.0;
    for (const auto& [ab, e] : edges) {
      if (e.second.size() < 2) continue;  // inside one face
      ++nrim;
      const auto& x = w.x[std::size_t(e.first - 1)];
      double best = 1e30;
      for (int k = 1; k <= m.cad.nedge; ++k) {
        double t = 0, q[3] = {x[0], x[1], x[2]};
        int32_t ierr = 1;
        cad_projline_(&m, k, t, q, ierr);
        if (ierr == 0) best = std::min(best, std::hypot(q[0] - x[0], q[1] - x[1], q[2] - x[2]));
      }
      worst = std::max(worst, best);
    }
    cad_freelink(&m);
    EXPECT_GT(nrim, 8);
    EXPECT_LT(worst, 1e-9) << "a rim node off its edge (" << nrim << " rim edges)";
  }
}

}  // namespace
#endif
