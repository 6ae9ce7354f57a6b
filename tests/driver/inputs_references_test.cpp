// Inputs as users have them: a mixed mesh that holds the boundary triangles of its prism part, volume
// references a solver tells its zones by, periodic sides, and outputs that other tools read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/hybrid.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace {

using fixtures::GmfMesh;
using Point = std::array<double, 3>;

// An element as the positions of its vertices in their order, and its reference.
using Placed = std::pair<std::vector<Point>, int64_t>;

std::multiset<Placed> placed(const std::vector<Point>& xyz, const std::vector<std::vector<int64_t>>& lines, int nv) {
  std::multiset<Placed> s;
  for (const auto& l : lines) {
    std::vector<Point> p;
    for (int k = 0; k < nv; ++k) p.push_back(xyz[std::size_t(l[std::size_t(k)] - 1)]);
    s.insert({p, l[std::size_t(nv)]});
  }
  return s;
}

// Triangles each turned to start at its least vertex: the orientation kept, the first vertex free.
std::multiset<Placed> turned(const std::multiset<Placed>& tris) {
  std::multiset<Placed> s;
  for (auto [p, ref] : tris) {
    std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
    s.insert({p, ref});
  }
  return s;
}

std::vector<Point> vertices_of(const readers::Kwd& v) {
  std::vector<Point> xyz;
  for (const auto& r : v.reals) xyz.push_back({r[0], r[1], r[2]});
  return xyz;
}

// The prism lines of a file: six vertices and the reference.
std::vector<std::vector<int64_t>> prism_lines(const std::string& name) {
  std::vector<std::vector<int64_t>> l;
  for (const auto& p : readers::read_kwd(name, GmfPrisms).ints) l.push_back({p.begin(), p.begin() + 7});
  return l;
}

double vol6(const Point& a, const Point& b, const Point& c, const Point& d) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k], w[k] = d[k] - a[k];
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

bool gmsh_installed() { return std::system("command -v gmsh > /dev/null 2>&1") == 0; }

// A prism layer on the wall z = 0 under tetrahedra, as a mesher writes it: the wall triangles that
// bound the prisms are in the file, and in one case the triangles of the layer's top too (reference
// 4), where the tetrahedra stand. Prisms of reference 1, tetrahedra of reference 2.
TEST(InputsAndReferences, PrismPartBoundaryTrianglesAreReadAndThePrismsComeBack) {
  struct Case {
    const char* name;
    bool hexCoded, topsGiven;
  };
  for (const Case c : {Case{"prisms", false, false}, Case{"prisms written as degenerate hexahedra", true, false},
                       Case{"prisms with their tops given", false, true}}) {
    SCOPED_TRACE(c.name);
    readers::InDir dir(std::string("inref_") + (c.hexCoded ? "hex" : c.topsGiven ? "tops" : "prism"));
    GmfMesh in = fixtures::prism_layer(3, 0.2, c.hexCoded);
    if (c.topsGiven)
      for (const auto& p : std::vector<std::vector<int64_t>>(in.lines(GmfPrisms)))
        in.add(GmfTriangles, {p[3], p[4], p[5], 4});
    for (auto& l : in.elements[GmfPrisms]) l.back() = 1;
    for (auto& l : in.elements[GmfHexahedra]) l.back() = 1;
    for (auto& l : in.elements[GmfTetrahedra]) l.back() = 2;
    ASSERT_FALSE(in.lines(GmfTriangles).empty());
    ASSERT_TRUE(fixtures::write_gmf("hyb.mesh", in));
    const auto r = fixtures::run_vardo("-in hyb.mesh -hmax 0.5 -out hyb.o");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::string out = readers::result_name("hyb.o");
    const readers::Kwd v = readers::read_kwd(out, GmfVertices);
    ASSERT_TRUE(v.present()) << out;
    EXPECT_EQ(v.ver, 2);
    const std::vector<Point> oxyz = vertices_of(v), &ixyz = in.vertices;

    // The prisms (those written as hexahedra come back as prisms), vertex order and reference kept.
    std::vector<std::vector<int64_t>> inPrisms = in.lines(GmfPrisms);
    for (const auto& h : in.lines(GmfHexahedra)) inPrisms.push_back({h[0], h[1], h[2], h[4], h[5], h[6], h[8]});
    const std::vector<std::vector<int64_t>> outPrisms = prism_lines(out);
    EXPECT_EQ(placed(oxyz, outPrisms, 6), placed(ixyz, inPrisms, 6));
    EXPECT_FALSE(readers::has_kwd(out, GmfHexahedra));

    // The whole mesh, prisms and tetrahedra, is valid; the tetrahedra fill the box above the layer
    // with their domain's reference.
    valid::expect_valid(out);
    double volume = 0;
    std::set<int64_t> tetRefs;
    for (const auto& t : readers::read_kwd(out, GmfTetrahedra).ints) {
      volume += vol6(oxyz[std::size_t(t[0] - 1)], oxyz[std::size_t(t[1] - 1)], oxyz[std::size_t(t[2] - 1)],
                     oxyz[std::size_t(t[3] - 1)]) / 6;
      tetRefs.insert(t[4]);
    }
    EXPECT_NEAR(volume, 9.0 * 2.0, 1e-9);
    EXPECT_EQ(tetRefs, std::set<int64_t>{2});
    // The top of every prism, the interface that was kept through the run, is a face of one
    // tetrahedron.
    std::map<std::set<Point>, int> tetFaces;
    for (const auto& t : readers::read_kwd(out, GmfTetrahedra).ints)
      for (int k = 0; k < 4; ++k) {
        std::set<Point> f;
        for (int j = 1; j < 4; ++j) f.insert(oxyz[std::size_t(t[std::size_t((k + j) % 4)] - 1)]);
        ++tetFaces[f];
      }
    int unmatchedTops = 0;
    for (const auto& p : outPrisms) {
      const std::set<Point> top{oxyz[std::size_t(p[3] - 1)], oxyz[std::size_t(p[4] - 1)], oxyz[std::size_t(p[5] - 1)]};
      unmatchedTops += tetFaces[top] != 1;
    }
    EXPECT_EQ(unmatchedTops, 0);

    // The wall triangles come back as they were; the interface with the tetrahedra is no boundary.
    // Those given on the top come back as well, with their reference.
    std::vector<std::vector<int64_t>> inWall, outWall;
    std::set<int64_t> triRefs;
    for (const auto& t : in.lines(GmfTriangles))
      if (t[3] == 1 || t[3] == 4) inWall.push_back(t);
    for (const auto& t : readers::read_kwd(out, GmfTriangles).ints) {
      triRefs.insert(t[3]);
      if (t[3] == 1 || t[3] == 4) outWall.push_back({t[0], t[1], t[2], t[3]});
    }
    EXPECT_EQ(turned(placed(oxyz, outWall, 3)), turned(placed(ixyz, inWall, 3)));
    const std::set<int64_t> refsGiven = c.topsGiven ? std::set<int64_t>{1, 2, 3, 4} : std::set<int64_t>{1, 2, 3};
    EXPECT_EQ(triRefs, refsGiven);

    // Gmsh reads the mixed file (its mesh importer takes text files only).
    if (gmsh_installed() && out.size() > 5 && out.substr(out.size() - 5) == ".mesh") {
      ASSERT_EQ(std::system(("gmsh -check " + out + " > gmsh.log 2>&1").c_str()), 0);
      const std::string log = fixtures::slurp("gmsh.log");
      EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    }
    // And the program takes its own output as its next input, prisms and walls alike.
    const auto again = fixtures::run_vardo("-in " + out + " -hmax 0.5 -out again.o");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    const std::string next = readers::result_name("again.o");
    EXPECT_EQ(placed(vertices_of(readers::read_kwd(next, GmfVertices)), prism_lines(next), 6),
              placed(ixyz, inPrisms, 6));
  }
}

// Two domains of references 1 and 2 on either side of the plane x = 1/2 of the unit cube (the
// plane's triangles given): every tetrahedron comes back with the reference of its side.
TEST(InputsAndReferences, VolumeReferencesAreKeptOnTheDefaultRoad) {
  readers::InDir dir("inref_domains");
  fixtures::TetMesh cube = fixtures::cube(4, true);
  for (double& c : cube.coord) c /= 4.0;
  ASSERT_TRUE(fixtures::write_mesh("dom.meshb", cube));
  const auto r = fixtures::run_vardo("-in dom.meshb -hmax 0.12 -out dom.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const readers::Mesh out = readers::read_mesh(readers::result_name("dom.o"));
  ASSERT_GT(out.tets.size(), std::size_t(cube.ne));
  std::map<int64_t, int> refs;
  int wrongSide = 0;
  for (const auto& t : readers::read_kwd(readers::result_name("dom.o"), GmfTetrahedra).ints) {
    ++refs[t[4]];
    double xc = 0;
    for (int k = 0; k < 4; ++k) xc += out.xyz[std::size_t(t[std::size_t(k)] - 1)][0] / 4;
    wrongSide += (t[4] == 1) != (xc < 0.5);
  }
  EXPECT_EQ(refs.size(), 2u);
  EXPECT_GT(refs[1], 0);
  EXPECT_GT(refs[2], 0);
  EXPECT_EQ(wrongSide, 0);
  readers::expect_valid_volume(out, 1.0);
}

// The sides x = 0 (reference 1) and x = 1 (reference 2) of a unit cube declared periodic by a
// translation: the output still has every vertex of one side imaged on the other, while the rest of
// the boundary is remeshed. On the mesh made in code and on an unstructured one from Gmsh.
TEST(InputsAndReferences, PeriodicSidesStayPeriodicOnTheDefaultRoad) {
  for (const bool unstructured : {false, true}) {
    SCOPED_TRACE(unstructured ? "gmsh cube" : "cube made in code");
    if (unstructured && !gmsh_installed()) continue;
    readers::InDir dir(unstructured ? "inref_per_gmsh" : "inref_per");
    std::string in = "per.meshb";
    if (unstructured) {
      std::ofstream("per.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                                  "Periodic Surface{2} = {1} Translate{1, 0, 0};\nMesh.MeshSizeMax = 0.3;\n";
      ASSERT_EQ(std::system("gmsh -3 -format mesh per.geo -o per.mesh > gmsh.log 2>&1"), 0);
      in = "per.mesh";
    } else {
      fixtures::TetMesh cube = fixtures::cube(4);
      for (double& c : cube.coord) c /= 4.0;
      ASSERT_TRUE(fixtures::write_mesh(in, cube));
    }
    std::ofstream("per.txt") << "1 2 1 1.0 0.0 0.0\n";
    const auto r = fixtures::run_vardo("-in " + in + " -hmax 0.1 -periodic-surf per.txt -out per.o");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(capture::count_of(r.out, "  periodic condition 1 : surfaces 1 2 kept as they are \n"), 1) << r.out;

    const readers::Mesh before = readers::read_mesh(in), out = readers::read_mesh(readers::result_name("per.o"));
    readers::expect_valid_volume(out, 1.0);
    EXPECT_GT(out.xyz.size(), before.xyz.size());
    auto side = [&](const readers::Mesh& m, int ref) {
      std::set<int> s;
      for (const auto& t : m.tris)
        if (t[3] == ref)
          for (int k = 0; k < 3; ++k) s.insert(t[std::size_t(k)]);
      return s;
    };
    const std::set<int> s1 = side(out, 1), s2 = side(out, 2);
    ASSERT_FALSE(s1.empty());
    EXPECT_EQ(s1.size(), s2.size());
    EXPECT_EQ(s1.size(), side(before, 1).size());
    auto unmatched = [&](const std::set<int>& from, const std::set<int>& to, double shift) {
      int n = 0;
      for (int a : from) {
        const auto& x = readers::X(out, a);
        bool found = false;
        for (int b : to) {
          const auto& y = readers::X(out, b);
          found = found || (std::fabs(x[0] + shift - y[0]) <= 1e-12 && std::fabs(x[1] - y[1]) <= 1e-12 &&
                            std::fabs(x[2] - y[2]) <= 1e-12);
        }
        n += !found;
      }
      return n;
    };
    EXPECT_EQ(unmatched(s1, s2, 1.0), 0);
    EXPECT_EQ(unmatched(s2, s1, -1.0), 0);
  }
}

}  // namespace
