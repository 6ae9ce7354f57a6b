// Layers where walls meet, on models made with Gmsh's OpenCASCADE kernel: the first layer stands
// the asked spacing off every wall it grows from, at the edges two walls share too, measured from
// the written layer mesh as the distance from the first layer's point to each wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/layer_columns.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "gmsh_models.hpp"

namespace coarse_layers {

using layer_columns::dot;
using layer_columns::P3;
using layer_columns::sub;
using layer_columns::to_triangle;

// The reference of the boundary faces lying in the plane x[axis] = value (0 for none).
int ref_in_plane(const valid::Mesh& m, int axis, double value) {
  std::map<int, bool> all;
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    bool on = true;
    for (const int v : m.faces[f]) on = on && std::fabs(m.X(v)[std::size_t(axis)] - value) < 1e-9;
    auto it = all.emplace(m.face_ref[f], on).first;
    it->second = it->second && on;
  }
  for (const auto& [r, on] : all)
    if (on) return r;
  return 0;
}

struct Plane {
  int axis;
  double value;
};

// The first layer of the layer mesh `name` grown from the walls: for every wall point, its
// nearest neighbour off the walls (the point its first normal placed), whose distance to each wall
// through the point must be `spacing` within 10 %. Returns the number of wall points checked.
int expect_first_layer(const std::string& name, const std::set<int>& walls, double spacing) {
  const valid::Mesh m = valid::read(name);
  std::map<int, std::set<int>> on;  // wall point -> the walls through it
  std::map<int, std::vector<std::size_t>> faces_of;
  for (std::size_t f = 0; f < m.faces.size(); ++f)
    if (walls.count(m.face_ref[f]) != 0 && *std::min_element(m.faces[f].begin(), m.faces[f].end()) >= 1) {
      faces_of[m.face_ref[f]].push_back(f);
      for (const int v : m.faces[f]) on[v].insert(m.face_ref[f]);
    }
  std::map<int, std::pair<double, int>> nearest;
  for (const auto& t : m.cells.at(4))
    for (const int a : t)
      for (const int b : t) {
        if (on.count(a) == 0 || on.count(b) != 0) continue;
        const P3 d = sub(m.X(a), m.X(b));
        const double l = std::sqrt(dot(d, d));
        auto it = nearest.emplace(a, std::pair{l, b}).first;
        if (l < it->second.first) it->second = {l, b};
      }
  int checked = 0;
  for (const auto& [p, ws] : on) {
    const auto it = nearest.find(p);
    EXPECT_NE(it, nearest.end()) << "wall point " << p << " has no neighbour off the walls";
    if (it == nearest.end()) continue;
    const P3& q = m.X(it->second.second);
    for (const int w : ws) {
      double d = 1e300;
      for (const std::size_t f : faces_of[w])
        d = std::min(d, to_triangle(q, m.X(m.faces[f][0]), m.X(m.faces[f][1]), m.X(m.faces[f][2])));
      EXPECT_NEAR(d, spacing, 0.1 * spacing) << "first layer off wall " << w << " at wall point " << p << " ("
                                             << m.X(p)[0] << ", " << m.X(p)[1] << ", " << m.X(p)[2] << ")"
                                             << (ws.size() > 1 ? ", shared by walls" : "");
    }
    ++checked;
  }
  return checked;
}

}  // namespace coarse_layers


TEST(CoarseModels, FirstLayerKeepsItsSpacingToEveryWallWhereWallsMeet) {
  if (!layer_models::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  struct Case {
    const char* what;
    const char* geo;
    std::vector<coarse_layers::Plane> walls;
  };
  const std::vector<Case> cases = {
      // the floor and one side of a box: one concave edge of 90 degrees
      {"box floor and side", "Box(1) = {0,0,0, 1,0.6,0.3};\n", {{2, 0.0}, {0, 0.0}}},
      // an L-shaped channel, open at its two ends, floor and ceiling left bare: two concave edges
      // on the outer side, a convex one at the inner corner
      {"L-shaped channel",
       "Box(1) = {0,0,0, 1,0.4,0.3};\nBox(2) = {0.6,0,0, 0.4,1,0.3};\n"
       "BooleanUnion(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n",
       {{1, 0.0}, {0, 1.0}, {1, 0.4}, {0, 0.6}}},
      // the same channel with its floor and ceiling as walls too: at the inner corner the convex
      // edge of the sides ends on a concave edge of the floor and of the ceiling
      {"L-shaped channel with floor and ceiling",
       "Box(1) = {0,0,0, 1,0.4,0.3};\nBox(2) = {0.6,0,0, 0.4,1,0.3};\n"
       "BooleanUnion(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n",
       {{1, 0.0}, {0, 1.0}, {1, 0.4}, {0, 0.6}, {2, 0.0}, {2, 0.3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readers::InDir dir("coarse_models_layers");
    layer_models::gmsh_case(std::string("SetFactory(\"OpenCASCADE\");\n") + c.geo + "Mesh.CharacteristicLengthMax = 0.1;\n", 0.1);
    const valid::Mesh in = valid::read("in.mesh");
    std::set<int> walls;
    std::string ids;
    for (const coarse_layers::Plane& p : c.walls) {
      const int r = coarse_layers::ref_in_plane(in, p.axis, p.value);
      ASSERT_GT(r, 0) << "no face in the plane " << p.axis << " = " << p.value;
      walls.insert(r);
      ids += (ids.empty() ? "" : ",") + std::to_string(r);
    }
    const fixtures::RunResult r = fixtures::run_vardo("-in in.mesh -met in.sol -out out.meshb -bl -bl-surf-ids " + ids +
                                                      " -bl-initial-spacing 0.01 -bl-max-layer 4");
    ASSERT_EQ(r.status, 0) << r.out;
    valid::expect_valid("out.meshb");
    EXPECT_GT(coarse_layers::expect_first_layer("in.bl.mesh", walls, 0.01), 0);
  }
}
