// The generation roads of the command line: "-gen2d" meshes and adapts the planar region inside a
// boundary of points and edges, "-gen3d" writes the stages and the tessellation of the box around
// a closed surface; both refuse what they cannot mesh with a line and no output.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;
using readers::read_mesh;
using readers::result_name;

namespace {

using Pts = std::vector<std::array<double, 3>>;
using Segs = std::vector<std::array<int, 2>>;

// A binary mesh of vertices, edges (reference 1), triangles and tetrahedra (reference 1).
void write_input(const std::string& name, const Pts& pts, const Segs& edges,
                 const std::vector<std::array<int, 3>>& tris = {}, const std::vector<std::array<int, 4>>& tets = {}) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 3);
  // A failed ASSERT returns from this helper only. The calling test goes on, and its run then
  // meets a missing input.
  ASSERT_NE(h, 0);
  // The vertex section is written even for an empty list, which gives a readable file with a count
  // of zero. The other sections are left out when their list is empty. Each count must come before
  // its lines.
  GmfSetKwd(h, GmfVertices, std::int64_t(pts.size()));
  for (const auto& p : pts) GmfSetLin(h, GmfVertices, p[0], p[1], p[2], 0);
  if (!edges.empty()) {
    GmfSetKwd(h, GmfEdges, std::int64_t(edges.size()));
    for (const auto& e : edges) GmfSetLin(h, GmfEdges, e[0], e[1], 1);
  }
  if (!tris.empty()) {
    GmfSetKwd(h, GmfTriangles, std::int64_t(tris.size()));
    for (const auto& t : tris) GmfSetLin(h, GmfTriangles, t[0], t[1], t[2], 1);
  }
  if (!tets.empty()) {
    GmfSetKwd(h, GmfTetrahedra, std::int64_t(tets.size()));
    for (const auto& t : tets) GmfSetLin(h, GmfTetrahedra, t[0], t[1], t[2], t[3], 1);
  }
  GmfCloseMesh(h);
}

// A square loop of n points a side at (x0, y0) with side s in z = z0, appended to pts and edges;
// reversed loops run clockwise (a hole).
void add_square(Pts& pts, Segs& edges, double x0, double y0, double s, int n, bool reversed = false, double z0 = 0) {
  // Vertex numbers in the mesh file start at 1, hence the + 1. Counting from the points already
  // present lets several loops share one list: after a first loop of 48 points, the next one
  // starts at 49.
  const int first = int(pts.size()) + 1;
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < n; ++i) {
      // t stops short of s, so each corner is made once, by the side that starts there, and a loop
      // has 4 * n points without duplicates.
      const double t = s * i / n;
      const double p[4][2] = {{x0 + t, y0}, {x0 + s, y0 + t}, {x0 + s - t, y0 + s}, {x0, y0 + s - t}};
      pts.push_back({p[side][0], p[side][1], z0});
    }
  const int last = int(pts.size());
  for (int v = first; v <= last; ++v) {
    // The last point is joined back to the first to close the loop. With n = 10 and an empty list
    // the edges run {1, 2}, {2, 3} and so on up to {40, 1}.
    const int w = v == last ? first : v + 1;
    // Only the two ends of each edge are swapped. The points themselves are stored in
    // counter-clockwise order either way.
    edges.push_back(reversed ? std::array<int, 2>{w, v} : std::array<int, 2>{v, w});
  }
}

// The planar mesh written as `name`: valid by the shared check of written meshes (counter-clockwise
// triangles, no edge in more than two), of total area `area`, in z = 0, every input point a
// vertex, and every boundary edge on an input segment.
void expect_planar(const std::string& name, const Pts& pts, const Segs& segs, double area) {
  const readers::Mesh m = read_mesh(name);
  ASSERT_FALSE(m.tris.empty());
  EXPECT_TRUE(m.tets.empty());
  EXPECT_NEAR(valid::expect_valid(name, false).area, area, 1e-9);
  // Counts the triangles on each edge. The smaller vertex number goes first in the key, so two
  // neighbours that run along the edge in opposite directions meet in one entry. A count of 1
  // marks a boundary edge.
  std::map<std::array<int, 2>, int> uses;
  for (const auto& t : m.tris) {
    for (int k = 0; k < 3; ++k) {
      int a0 = t[std::size_t(k)], a1 = t[std::size_t((k + 1) % 3)];
      ++uses[{std::min(a0, a1), std::max(a0, a1)}];
    }
  }
  // The lookup compares doubles exactly, so an input point that comes back moved by even a
  // rounding error counts as lost.
  std::set<std::array<double, 3>> verts(m.xyz.begin(), m.xyz.end());
  for (const auto& p : pts) EXPECT_TRUE(verts.count(p)) << p[0] << " " << p[1];
  for (const auto& x : m.xyz) EXPECT_EQ(x[2], 0.0);
  // Projects q on each segment: t is its place along the segment, 0 at one end and 1 at the other,
  // and the cross product divided by the length is its distance from the line. For (0, 0) to (0.1,
  // 0) and q = (0.05, 0), l2 is 0.01, t is 0.5 and the distance is 0. A segment of zero length
  // would divide by zero, so the input must have none.
  auto on_segment = [&](const std::array<double, 3>& q) {
    for (const auto& s : segs) {
      const auto &a = pts[std::size_t(s[0] - 1)], &b = pts[std::size_t(s[1] - 1)];
      const double ux = b[0] - a[0], uy = b[1] - a[1], vx = q[0] - a[0], vy = q[1] - a[1];
      const double l2 = ux * ux + uy * uy, t = (ux * vx + uy * vy) / l2;
      if (t >= -1e-9 && t <= 1 + 1e-9 && std::fabs(ux * vy - uy * vx) <= 1e-9 * std::sqrt(l2)) return true;
    }
    return false;
  };
  int offside = 0;
  for (const auto& [e, n] : uses) {
    if (n == 1) {
      const auto &a = readers::X(m, e[0]), &b = readers::X(m, e[1]);
      // The midpoint is needed as well as the ends. An edge cutting a corner of the unit square
      // from (0.1, 0) to (0, 0.1) has both ends on the boundary, but its midpoint (0.05, 0.05) is
      // not.
      offside += !(on_segment(a) && on_segment(b) && on_segment({0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.0}));
    }
  }
  EXPECT_EQ(offside, 0);
}

TEST(Gen2d, MeshesAndAdaptsThePlanarRegionInsideTheBoundary) {
  readers::InDir dir("gen2d_regions");
  struct Case {
    const char* name;
    const char* extra;
    double area;
    bool hole;
  };
  // The expected areas follow from the loops: the holed square is 3 * 3 - 1 = 8, with -sd the
  // inner square is meshed too and the area is 9, and the twins are two separate unit squares.
  const Case cases[] = {{"square", "", 1.0, false},
                        {"holed", "", 8.0, true},
                        {"holed", " -sd", 9.0, true},
                        {"twins", "", 2.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.extra);
    Pts pts;
    Segs segs;
    if (std::string(c.name) == "square") add_square(pts, segs, 0, 0, 1, 10);
    // Both loops have the same spacing, 3 / 12 = 1 / 4 = 0.25. The inner one is reversed to run
    // clockwise. The comma keeps both calls under the one condition.
    if (std::string(c.name) == "holed") add_square(pts, segs, 0, 0, 3, 12), add_square(pts, segs, 1, 1, 1, 4, true);
    if (std::string(c.name) == "twins") add_square(pts, segs, 0, 0, 1, 5), add_square(pts, segs, 2, 0, 1, 5);
    write_input(std::string(c.name) + ".meshb", pts, segs);
    const auto r = run_vardo(std::string("-in ") + c.name + " -gen2d -hmax 0.1 -out " + c.name + ".o" + c.extra);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    if (c.hole) {
      EXPECT_NE(r.out.find(" ncomp            3"), std::string::npos) << r.out;
    }
    const std::string name = result_name(std::string(c.name) + ".o");
    const readers::Mesh m = read_mesh(name);
    expect_planar(name, pts, segs, c.area);
    // the adaptation ran: interior points were added to the boundary points
    EXPECT_GT(m.xyz.size(), pts.size());
  }
}

TEST(Gen2d, SizesFollowTheGivenMetric) {
  readers::InDir dir("gen2d_metric");
  Pts pts;
  Segs segs;
  add_square(pts, segs, 0, 0, 1, 10);
  write_input("sq.meshb", pts, segs);
  // A size h is given as 1 / h^2, so 0.05 becomes 400. The six values are the lower triangle of a
  // symmetric 3 x 3 matrix, row by row, which puts the diagonal at places 0, 2 and 5. There is one
  // entry per input vertex.
  std::vector<std::vector<double>> met(pts.size(), std::vector<double>{1 / 0.05 / 0.05, 0, 1 / 0.05 / 0.05, 0, 0, 1 / 0.05 / 0.05});
  readers::write_sol("sq.solb", 2, 3, {GmfSymMat}, met);
  // No -hmax here: the size is given by the metric file alone, unlike in the coarse run.
  const auto fine = run_vardo("-in sq -met sq -gen2d -out fine.o");
  ASSERT_EQ(fine.status, 0) << fine.out << fine.err;
  const auto coarse = run_vardo("-in sq -gen2d -hmax 0.1 -out coarse.o");
  ASSERT_EQ(coarse.status, 0) << coarse.out;
  const readers::Mesh f = read_mesh(result_name("fine.o")), c = read_mesh(result_name("coarse.o"));
  expect_planar(result_name("fine.o"), pts, segs, 1.0);
  expect_planar(result_name("coarse.o"), pts, segs, 1.0);
  // a size of 0.05 over the unit square: about 1 / (0.433 * 0.05^2) = 920 triangles, a quarter of that at 0.1
  EXPECT_GT(f.tris.size(), 500u);
  // The number of triangles grows with 1 / h^2, so half the size gives about four times as many.
  // The factor 3 leaves room for the mesher's own variation.
  EXPECT_GT(f.tris.size(), 3 * c.tris.size());
}

TEST(Gen3d, WritesOnlyTheTessellationOfTheBoxAtTheDefaultVerbosity) {
  readers::InDir dir("gen3d_ball");
  // an octahedron's surface refined once: 18 points on the unit ball's surface
  Pts pts = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::vector<std::array<int, 3>> tris = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5},
                                          {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
  std::map<std::array<int, 2>, int> mid;
  // Returns the number of the point halfway between a and b, pushed out to the unit sphere. The
  // sum of the ends is divided by its own length, so no halving is needed: (1, 0, 0) and (0, 1, 0)
  // give (1, 1, 0), l = 2, and then about (0.707, 0.707, 0). The map makes two triangles sharing
  // an edge use one point; without it the surface would have cracks. Opposite points would give l
  // = 0, but no edge joins such a pair.
  auto middle = [&](int a, int b) {
    const std::array<int, 2> k{std::min(a, b), std::max(a, b)};
    if (!mid.count(k)) {
      std::array<double, 3> p;
      double l = 0;
      for (int c = 0; c < 3; ++c) p[std::size_t(c)] = pts[std::size_t(a - 1)][std::size_t(c)] + pts[std::size_t(b - 1)][std::size_t(c)], l += p[std::size_t(c)] * p[std::size_t(c)];
      for (double& x : p) x /= std::sqrt(l);
      pts.push_back(p);
      mid[k] = int(pts.size());
    }
    return mid[k];
  };
  std::vector<std::array<int, 3>> fine;
  for (const auto& t : tris) {
    const int ab = middle(t[0], t[1]), bc = middle(t[1], t[2]), ca = middle(t[2], t[0]);
    // Three corner triangles and the middle one, all turning the same way as their parent. The 8
    // faces become 32, and the 12 edges add 12 points to the first 6.
    fine.insert(fine.end(), {{t[0], ab, ca}, {t[1], bc, ab}, {t[2], ca, bc}, {ab, bc, ca}});
  }
  write_input("ball.meshb", pts, {}, fine);
  const auto r = run_vardo("-in ball -gen3d -out ball.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // at the default verbosity only the outputs: the stage dumps come at verbosity 3 and above
  for (const char* f : {"ball.o.meshb", "ball.o.solb"}) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  for (const char* f : {"octree.meshb", "box.solb", "box.meshb", "box-std.solb", "box-std.meshb", "box-swap.meshb"})
    EXPECT_FALSE(std::filesystem::exists(f)) << f;
  EXPECT_NE(r.out.find("THE INPUT TRIANGLES ARE NOT RESTORED"), std::string::npos);
  EXPECT_NE(r.out.find("Thank you for using vardo.a"), std::string::npos);
  const readers::Mesh m = read_mesh("ball.o.meshb");
  // The ball's bounding cube has side 2 and volume 8. The mesh must fill 27 times that, 216, so it
  // covers the box around the ball and not just the ball.
  readers::expect_valid_volume(m, 27.0 * 8.0);
  // Two triangles for each of the six sides of the box, each side with its own reference. The 32
  // input triangles are absent, which agrees with the message checked above.
  ASSERT_EQ(m.tris.size(), 12u);
  std::set<int> refs;
  for (const auto& t : m.tris) refs.insert(t[3]);
  EXPECT_EQ(refs, (std::set<int>{1, 2, 3, 4, 5, 6}));
  std::set<std::array<double, 3>> verts(m.xyz.begin(), m.xyz.end());
  for (const auto& p : pts) EXPECT_TRUE(verts.count(p));
  EXPECT_GT(m.xyz.size(), pts.size() + 8);  // the octant centres
  // The metric written beside the mesh must have one entry per vertex, the added points included.
  EXPECT_EQ(readers::read_kwd("ball.o.solb", GmfSolAtVertices).count, std::int64_t(m.xyz.size()));
}

TEST(Gen3d, TetrahedraOnInputAreFilledWithoutABox) {
  readers::InDir dir("gen3d_tets");
  // a cube of five tetrahedra with its twelve boundary triangles
  const Pts pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // Four tetrahedra cut off corners 1, 3, 6 and 8 with a volume of 1/6 each, and the last one
  // fills the middle with 1/3, which adds up to the unit volume expected below.
  const std::vector<std::array<int, 4>> tets = {{1, 2, 4, 5}, {2, 3, 4, 7}, {2, 5, 6, 7}, {4, 5, 7, 8}, {2, 4, 5, 7}};
  std::map<std::array<int, 3>, std::array<int, 3>> faces;
  for (const auto& t : tets)
    for (int k = 0; k < 4; ++k) {
      std::array<int, 3> f{t[std::size_t((k + 1) % 4)], t[std::size_t((k + 2) % 4)], t[std::size_t((k + 3) % 4)]};
      std::array<int, 3> s = f;
      std::sort(s.begin(), s.end());
      // A face met a second time lies between two tetrahedra and is dropped, so only the boundary
      // remains: 20 faces less 4 shared pairs leave 12. The sorted copy serves as the key, while
      // `f` keeps the vertex order that is written to the file.
      if (faces.count(s)) faces.erase(s);
      else faces[s] = f;
    }
  std::vector<std::array<int, 3>> tris;
  for (const auto& [s, f] : faces) tris.push_back(f);
  write_input("cube.meshb", pts, {}, tris, tets);
  const auto r = run_vardo("-in cube -gen3d -v 3 -out cube.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The run asks for -v 3, the level from which the stage dumps are written, so here these files
  // must exist.
  for (const char* f : {"octree.meshb", "box-tessel.meshb", "box-std.meshb", "box-std.solb", "box-swap.meshb"})
    EXPECT_TRUE(std::filesystem::exists(f)) << f;
  EXPECT_EQ(r.out.find("THE INPUT TRIANGLES ARE NOT RESTORED"), std::string::npos);
  const readers::Mesh m = read_mesh(result_name("cube.o"));
  readers::expect_valid_volume(m, 1.0);
  EXPECT_EQ(m.tris.size(), 12u);
  EXPECT_EQ(m.xyz.size(), pts.size());  // the octant centres stay out
}

TEST(GenRoads, RefusalsNameTheFaultAndWriteNothing) {
  readers::InDir dir("gen_refusals");
  Pts sq;
  Segs segs;
  add_square(sq, segs, 0, 0, 1, 3);
  Pts bent = sq;
  // Index 4 is point 5 in the file, the number that the refusal must name. `sq` was copied
  // beforehand and stays flat for the next input.
  bent[4][2] = 0.25;  // point 5 off the plane
  write_input("bent.meshb", bent, segs);
  write_input("flat.meshb", sq, {}, {{1, 2, 3}, {1, 3, 4}});
  write_input("tet.meshb", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}},
              {{1, 2, 3, 4}});
  // Has a vertex section with a count of zero, so the refusal concerns the missing vertices and
  // not an unreadable file.
  write_input("empty.meshb", {}, {});
  struct Case {
    const char* args;
    int status;
    const char* line;
  };
  // Status 14 goes with input data that cannot be used, and 15 with a road that does not suit the
  // input, such as -gen2d on a tetrahedron. The flat input has z = 0 throughout, hence axis 3.
  const Case cases[] = {
      {"-in empty -gen3d", 14, "NO VERTEX"},
      {"-in bent -gen2d -hmax 0.1", 15, "POINT            5 IS NOT IN THE PLANE Z = "},
      {"-in tet -gen2d -hmax 0.1", 15, "-gen2d MESHES A PLANAR BOUNDARY: THE INPUT HOLDS "},
      {"-in flat -gen3d", 14, "THE POINTS ARE FLAT ALONG AXIS            3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = run_vardo(std::string(c.args) + " -out res.o");
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // Both streams are joined, so the test does not depend on which of them carries the refusal.
    EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << r.out << r.err;
    // All rows share one output name in one folder, so a mesh written by one row would make the
    // later rows fail as well; the first failing row is the one to look at.
    EXPECT_FALSE(std::filesystem::exists("res.o.meshb"));
    EXPECT_FALSE(std::filesystem::exists("box.meshb"));
  }
}

}  // namespace
