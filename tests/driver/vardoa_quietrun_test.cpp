// What a successful run leaves and says: a debug dump keeps a file of its name that was in the folder
// before the run, and a run that ends 0 prints no ERROR line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/hybrid.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;

namespace {

void write_text(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

void write_unit_cube(const std::string& name, int n) {
  fixtures::TetMesh m = fixtures::cube(n);
  for (double& c : m.coord) c /= n;
  ASSERT_TRUE(fixtures::write_mesh(name, m));
}

}  // namespace

TEST(QuietRun, DebugDumpsKeepTheFilesThatWereThere) {
  readers::InDir dir("quiet_dumps");
  ASSERT_TRUE(dir.ok());
  write_unit_cube("box.mesh", 2);
  const std::string mine = "a file of the user's, not a mesh\n";
  for (const char* name : {"surf.meshb", "surf.solb"}) write_text(name, mine);
  ::usleep(30000);  // a tick of the file system's clock between the user's files and the run
  const fixtures::RunResult r = run_vardo("-in box.mesh -hmax 0.3 -v 5 -out box.o");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* name : {"surf.meshb", "surf.solb"}) {
    EXPECT_EQ(readers::slurp(name), mine) << name;
    EXPECT_NE(r.out.find(std::string("  ## WARNING: VARDO.A: ") + name + " WAS THERE BEFORE THE RUN"), std::string::npos)
        << r.out;
  }
  EXPECT_FALSE(readers::slurp(readers::result_name("box.o")).empty());
}

// The hybrid road's side file "hybrid.meshb" (the kept prisms) is the run's own: at a verbosity that
// writes the debug dumps, a file of that name from an earlier run is replaced, not kept.
TEST(QuietRun, HybridSideFileIsReplacedAtTheDumpVerbosity) {
  readers::InDir dir("quiet_hybrid_side");
  ASSERT_TRUE(dir.ok());
  fixtures::GmfMesh in = fixtures::prism_layer(3, 0.2, false, 1e30, 1);
  for (auto& l : in.elements[GmfPrisms]) l.back() = 1;
  for (auto& l : in.elements[GmfTetrahedra]) l.back() = 2;
  ASSERT_TRUE(fixtures::write_gmf("hyb.mesh", in));
  write_text("hybrid.meshb", "left by an earlier run\n");
  ::usleep(30000);
  const fixtures::RunResult r = run_vardo("-in hyb.mesh -hmax 0.5 -v 3 -out hyb.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("hybrid.meshb WAS THERE BEFORE THE RUN"), std::string::npos) << r.out;
  EXPECT_EQ(readers::read_kwd("hybrid.meshb", GmfPrisms).count, int64_t(in.lines(GmfPrisms).size()));
  valid::expect_valid(readers::result_name("hyb.o"));
}

// A prism layer under tetrahedra, as meshers write it (prisms, prisms coded as degenerate
// hexahedra, the layer's top given as triangles, three levels of prisms, no triangles on the
// wall): the run adapts the tetrahedral part, keeps the prisms and says nothing is wrong.
TEST(QuietRun, HybridRunPrintsNoError) {
  for (const int kind : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(kind);
    readers::InDir dir("quiet_hybrid");
    ASSERT_TRUE(dir.ok());
    fixtures::GmfMesh in = fixtures::prism_layer(3, 0.2, kind == 1, 1e30, kind == 3 ? 3 : 1);
    if (kind == 2)
      for (const auto& p : std::vector<std::vector<int64_t>>(in.lines(GmfPrisms)))
        in.add(GmfTriangles, {p[3], p[4], p[5], 4});
    if (kind == 4) {  // the wall under the prisms given by no triangle
      auto& t = in.elements[GmfTriangles];
      t.erase(std::remove_if(t.begin(), t.end(), [](const std::vector<int64_t>& l) { return l.back() == 1; }), t.end());
    }
    for (auto& l : in.elements[GmfPrisms]) l.back() = 1;
    for (auto& l : in.elements[GmfHexahedra]) l.back() = 1;
    for (auto& l : in.elements[GmfTetrahedra]) l.back() = 2;
    ASSERT_TRUE(fixtures::write_gmf("hyb.mesh", in));
    const fixtures::RunResult r = run_vardo("-in hyb.mesh -hmax 0.5 -out hyb.o");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
    valid::expect_valid(readers::result_name("hyb.o"));
  }
}

// The wall under the prisms given by no triangle: the faces of the prisms there get boundary
// triangles of a new reference past the largest and the interface's, named in the warning, each
// turned outward from its prism, in the mixed mesh and in the kept part; without them the mixed
// mesh was open under the layer.
TEST(QuietRun, HybridFacesWithoutAWallTriangleGetOneOfANewReference) {
  readers::InDir dir("quiet_hybrid_open");
  ASSERT_TRUE(dir.ok());
  fixtures::GmfMesh in = fixtures::prism_layer(3, 0.2);
  auto& t = in.elements[GmfTriangles];
  int largest = 0;
  for (const auto& l : t) largest = std::max(largest, int(l.back()));
  t.erase(std::remove_if(t.begin(), t.end(), [](const std::vector<int64_t>& l) { return l.back() == 1; }), t.end());
  for (auto& l : in.elements[GmfPrisms]) l.back() = 1;
  for (auto& l : in.elements[GmfTetrahedra]) l.back() = 2;
  ASSERT_TRUE(fixtures::write_gmf("hyb.mesh", in));
  const fixtures::RunResult r = run_vardo("-in hyb.mesh -hmax 0.5 -out hyb.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const int open = largest + 2;  // past the interface's largest + 1
  EXPECT_NE(r.out.find("  ## WARNING: VARDOA: HYBRID: 18 FACES OF THE KEPT ELEMENTS HAVE NO BOUNDARY TRIANGLE IN THE "
                       "FILE: THEY GET ONE OF REFERENCE " + std::to_string(open) + " \n"),
            std::string::npos)
      << r.out;
  for (const std::string& name : {readers::result_name("hyb.o"), std::string("hybrid.meshb")}) {
    SCOPED_TRACE(name);
    valid::expect_valid(name);
    const valid::Mesh m = valid::read(name);
    // every triangle of the new reference lies on a prism and turns away from its centre
    std::map<std::vector<int>, valid::P3> centre;
    for (const auto& p : m.cells.count(6) ? m.cells.at(6) : std::vector<std::vector<int>>{}) {
      valid::P3 c{0, 0, 0};
      for (int v : p)
        for (std::size_t d = 0; d < 3; ++d) c[d] += m.X(v)[d] / 6;
      for (const auto& f : valid::outward_faces(6)) {
        if (f.size() != 3) continue;
        std::vector<int> key{p[std::size_t(f[0])], p[std::size_t(f[1])], p[std::size_t(f[2])]};
        std::sort(key.begin(), key.end());
        centre[key] = c;
      }
    }
    int made = 0;
    for (std::size_t i = 0; i < m.faces.size(); ++i) {
      if (m.face_ref[i] != open) continue;
      ++made;
      const auto& f = m.faces[i];
      ASSERT_EQ(f.size(), 3u);
      std::vector<int> key = f;
      std::sort(key.begin(), key.end());
      ASSERT_EQ(centre.count(key), 1u) << "triangle " << i + 1 << " lies on no prism";
      EXPECT_LT(valid::det6(m.X(f[0]), m.X(f[1]), m.X(f[2]), centre[key]), 0.0) << "triangle " << i + 1 << " turns inward";
    }
    EXPECT_EQ(made, 18);
  }
}

// The preprocessing road's log gives the number of values the background metric file holds (one
// per boundary point), and the run, which succeeds, prints no ERROR line.
TEST(QuietRun, PreprocessingSaysWhatItWrites) {
  readers::InDir dir("quiet_prepro");
  ASSERT_TRUE(dir.ok());
  write_unit_cube("box.mesh", 3);
  const fixtures::RunResult r = run_vardo("-in box.mesh -prepro -hmax 0.3");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  int ver = 0, dim = 0, nf = 0, sz = 0, types[GmfMaxTyp] = {};
  const int64_t h = GmfOpenMesh("box.back.sol", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  const int64_t held = GmfStatKwd(h, GmfSolAtVertices, &nf, &sz, types);
  GmfCloseMesh(h);
  EXPECT_EQ(held, 56);  // the boundary points of the 4 x 4 x 4 grid: 64 - 8 inner
  valid::expect_valid(readers::result_name("box.o"));
  EXPECT_NE(r.out.find("  % Output box.back.sol Mesh ndimn=3, netot=1, mpoin=" + std::to_string(held) + "\n"),
            std::string::npos)
      << r.out;
}

// A layer run whose deep layers reach past the side walls: the points that do not project are
// rejected by the layer, and the run says nothing of them at the default verbosity.
TEST(QuietRun, LayerRunKeepsItsRefusalsToItself) {
  readers::InDir dir("quiet_layers");
  ASSERT_TRUE(dir.ok());
  write_unit_cube("box.mesh", 4);
  const fixtures::RunResult r =
      run_vardo("-in box.mesh -hmax 0.2 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-grow-factor 1.2 -out box.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Calling extrudelay"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("## internal"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  valid::expect_valid(readers::result_name("box.o"));
}
