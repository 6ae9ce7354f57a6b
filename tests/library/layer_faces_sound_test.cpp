// What the layer library's run writes, measured on the file: every boundary face, triangle or
// quadrilateral (the layers' sides on a symmetry plane), faces away from the element that owns it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/layer_columns.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "include/vardoa.h"

namespace {

using valid::P3;

// The face normal of a loop of vertices (Newell's sum: twice the area vector of a planar loop).
P3 lf_normal(const valid::Mesh& m, const std::vector<int>& f) {
  P3 n{0, 0, 0};
  for (std::size_t t = 1; t + 1 < f.size(); ++t) {
    const P3 a = valid::area2(m.X(f[0]), m.X(f[t]), m.X(f[t + 1]));
    for (std::size_t d = 0; d < 3; ++d) n[d] += a[d];
  }
  return n;
}

struct Turned {
  int faces = 0, inward = 0, ownerless = 0;
  std::map<std::size_t, int> inward_by_size;  // 3 or 4 nodes
};

// Each boundary face against the outward face of its element with the same vertices.
Turned lf_orientation(const valid::Mesh& m) {
  std::map<std::vector<int>, P3> outward;
  for (const auto& [n, cells] : m.cells)
    for (const std::vector<int>& e : cells)
      for (const std::vector<int>& local : valid::outward_faces(n)) {
        std::vector<int> f;
        for (int k : local) f.push_back(e[std::size_t(k)]);
        const P3 nrm = lf_normal(m, f);
        std::sort(f.begin(), f.end());
        outward[f] = nrm;
      }
  Turned t;
  for (const std::vector<int>& f : m.faces) {
    ++t.faces;
    std::vector<int> key = f;
    std::sort(key.begin(), key.end());
    const auto it = outward.find(key);
    if (it == outward.end()) {
      ++t.ownerless;
      continue;
    }
    const P3 a = lf_normal(m, f), b = it->second;
    if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] <= 0) ++t.inward, ++t.inward_by_size[f.size()];
  }
  return t;
}

}  // namespace

// The unit box less a quarter cylinder (unstructured, by gmsh): layers grown from the curved wall
// with prisms, the four planes it meets taken as symmetry planes, on which the layers' sides are
// quadrilaterals. The written mesh is valid and no face of it, triangle or quadrilateral, turns
// into its element.
TEST(SoundResults, LayerRunFacesEveryBoundaryFaceOutOfItsElement) {
  readers::InDir dir("sound_layer_faces");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream geo("qc.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\nCylinder(2) = {0, 0, -0.5, 0, 0, 2, 0.5};\n"
           "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n"
           "Mesh.CharacteristicLengthMax = 0.25;\nMesh.CharacteristicLengthMin = 0.2;\n";
  }
  ASSERT_EQ(std::system("gmsh -3 qc.geo -format mesh -o qc.mesh >gmsh.log 2>&1"), 0) << readers::slurp("gmsh.log");
  const valid::Mesh in = valid::read("qc.mesh");
  // the wall: the reference whose faces lie at radius 0.5 from the axis; the symmetry planes: those
  // whose faces touch the wall's vertices
  std::map<int, bool> on_wall;
  for (std::size_t f = 0; f < in.faces.size(); ++f) {
    bool round = true;
    for (int v : in.faces[f]) round = round && std::fabs(std::hypot(in.X(v)[0], in.X(v)[1]) - 0.5) < 1e-6;
    const auto [it, fresh] = on_wall.insert({in.face_ref[f], round});
    if (!fresh) it->second = it->second && round;
  }
  int wall = 0;
  for (const auto& [r, round] : on_wall)
    if (round) wall = r;
  ASSERT_GT(wall, 0);
  std::set<int> wall_nodes, sym;
  for (std::size_t f = 0; f < in.faces.size(); ++f)
    if (in.face_ref[f] == wall) wall_nodes.insert(in.faces[f].begin(), in.faces[f].end());
  for (std::size_t f = 0; f < in.faces.size(); ++f)
    for (int v : in.faces[f])
      if (in.face_ref[f] != wall && wall_nodes.count(v)) sym.insert(in.face_ref[f]);
  ASSERT_FALSE(sym.empty());
  std::string ids;
  for (int r : sym) ids += (ids.empty() ? "" : ",") + std::to_string(r);
  const std::string cmd = "vardo.a -in qc.mesh -out layered.mesh -bl-surf-ids " + std::to_string(wall) +
                          " -bl-sym-ids " + ids + " -bl-max-layer 2 -bl-initial-spacing 0.02 -bl-hybrid -hmax 0.3 -gmem 0.25";
  const int code = vardoa_launchvrent(cmd.c_str(), "layers.log");
  ASSERT_EQ(code, VARDOA_SUCCESS) << readers::slurp("layers.log");
  valid::expect_valid("layered.mesh");
  const valid::Mesh out = valid::read("layered.mesh");
  ASSERT_TRUE(out.cells.count(6)) << "no prism written";
  Turned t = lf_orientation(out);
  int quads = 0;
  for (const std::vector<int>& f : out.faces) quads += f.size() == 4;
  EXPECT_GT(quads, 0) << "no side quadrilateral on the symmetry planes";
  EXPECT_EQ(t.ownerless, 0);
  EXPECT_EQ(t.inward, 0) << t.inward_by_size[3] << " triangles and " << t.inward_by_size[4] << " quadrilaterals of "
                         << t.faces << " face into their element";
}

// A slab 0.04 thick too thin for six layers from each of its two walls: the layer library's run
// stops them and says so in one line, with the layers every wall column grew and what the next
// layer placed of the columns still growing, those of the mixed mesh written: its columns of
// prisms and pyramids counted from the walls' vertices.
TEST(SoundResults, LayerRunSaysWhereItsLayersStopped) {
  readers::InDir dir("sound_layer_stop");
  ASSERT_TRUE(dir.ok());
  std::ofstream("slab.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0, 0.5,0.5,0.04};\n"
                               "For i In {1:6}\nPhysical Surface(i) = {i};\nEndFor\nPhysical Volume(1) = {1};\n"
                               "Mesh.MeshSizeMax = 0.08;\n";
  ASSERT_EQ(std::system("gmsh -3 -format mesh slab.geo -o slab.mesh > gmsh.log 2>&1"), 0) << readers::slurp("gmsh.log");
  const int code = vardoa_launchvrent(
      "vardo.a -in slab.mesh -out lv.mesh -bl-surf-ids 5,6 -bl-initial-spacing 0.00504 -bl-grow-factor 1.2 "
      "-bl-max-layer 6 -bl-hybrid -gmem 0.25",
      "layers.log");
  const std::string log = readers::slurp("layers.log");
  ASSERT_EQ(code, VARDOA_SUCCESS) << log;
  const std::size_t at = log.find("  ## WARNING: ZUB_VRENT: ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  int built = -1, asked = -1, next = -1;
  long long placed = -1, front = -1;
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "  ## WARNING: ZUB_VRENT: %d OF THE %d LAYERS ASKED BUILT ON EVERY WALL COLUMN, LAYER %d PLACED "
                        "%lld OF %lld COLUMNS",
                        &built, &asked, &next, &placed, &front),
            5)
      << line;
  EXPECT_EQ(asked, 6);
  EXPECT_LT(built, 6);
  EXPECT_EQ(next, built + 1);
  EXPECT_LT(placed, front);
  EXPECT_EQ(log.find("  ## WARNING: ZUB_VRENT: ", at + 1), std::string::npos) << "one line";
  valid::expect_valid("lv.mesh");
  // the columns of both walls in the mixed mesh: every one holds the layers built, those still
  // growing at the next layer are those that tried it, those holding it those it placed
  const valid::Mesh m = valid::read("lv.mesh");
  int least = 99, tried = 0, holding = 0, columns = 0;
  for (const int wall : {5, 6})
    for (const auto& c : layer_columns::stacked_columns(m, wall)) {
      ++columns;
      least = std::min(least, c.layers());
      tried += c.layers() >= next - 1, holding += c.layers() >= next;
    }
  EXPECT_EQ(built, least) << line;
  EXPECT_EQ(front, tried) << line << " (" << columns << " columns)";
  EXPECT_EQ(placed, holding) << line;
}
