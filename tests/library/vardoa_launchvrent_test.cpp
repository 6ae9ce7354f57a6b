// The boundary-layer run of the layer library as a program outside the tree calls it: one option
// string through vardoa_launchvrent, the input named as vardo.a takes it, the mixed mesh read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "include/vardoa.h"

namespace fs = std::filesystem;

namespace {

// The box [-2, 2]^3 less the unit ball, meshed by gmsh into `name` (text): the sphere is the
// reference of the triangles nearest the centre (0 when gmsh failed).
int sphere_in_box(const std::string& name) {
  {
    std::ofstream geo("sb.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {-2, -2, -2, 4, 4, 4};\nSphere(2) = {0, 0, 0, 1};\n"
           "BooleanDifference(3) = { Volume{1}; Delete; }{ Volume{2}; Delete; };\n"
           "Mesh.CharacteristicLengthMax = 0.8;\nMesh.CharacteristicLengthMin = 0.3;\n";
  }
  if (std::system(("gmsh -3 sb.geo -format mesh -o " + name + " >gmsh.log 2>&1").c_str()) != 0) return 0;
  const valid::Mesh m = valid::read(name);
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    const valid::P3& p = m.X(m.faces[f][0]);
    if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] < 1.5) return m.face_ref[f];
  }
  return 0;
}

// The files of the folder.
std::set<std::string> files() {
  std::set<std::string> s;
  for (const fs::directory_entry& e : fs::directory_iterator(".")) s.insert(e.path().filename().string());
  return s;
}

struct Launch {
  int code = 0;
  std::string out, err;
  explicit Launch(const std::string& cmd, const char* log = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    code = vardoa_launchvrent(cmd.c_str(), log);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
  }
};

}  // namespace

// "-in x.mesh" as vardo.a takes it: the layers grown from the sphere, the mixed mesh written in
// text next to the input under its "-out" name, valid, with a prism per wall triangle and layer;
// nothing else left in the folder at the default verbosity, the log in the named file.
TEST(LaunchVrent, LayersOnASphereInABoxFromAnOptionString) {
  readers::InDir dir("launchvrent_sphere");
  ASSERT_TRUE(dir.ok());
  const int sphere = sphere_in_box("sb.mesh");
  ASSERT_GT(sphere, 0);
  int walls = 0;
  for (const int r : valid::read("sb.mesh").face_ref) walls += r == sphere;
  const std::set<std::string> before = files();
  const std::string cmd = "vardo.a -in sb.mesh -out layered -bl-surf-ids " + std::to_string(sphere) +
                          " -bl-max-layer 3 -bl-initial-spacing 0.05 -bl-hybrid -hmax 0.8 -gmem 0.25";
  const Launch run(cmd, "layers.log");
  ASSERT_EQ(run.code, VARDOA_SUCCESS) << readers::slurp("layers.log");
  EXPECT_EQ(run.out, "");
  const std::string log = readers::slurp("layers.log");
  EXPECT_NE(log.find("     Layer   3 :"), std::string::npos) << log;
  EXPECT_EQ(log.find("NOT FOUND"), std::string::npos) << log;
  // the text input gives a text output
  valid::expect_valid("layered.mesh");
  const valid::Mesh m = valid::read("layered.mesh");
  ASSERT_TRUE(m.cells.count(6));
  EXPECT_EQ(m.cells.at(6).size(), std::size_t(3 * walls));
  std::set<std::string> after = files();
  for (const std::string& f : before) after.erase(f);
  EXPECT_EQ(after, (std::set<std::string>{"layered.mesh", "layers.log"}));
  // the name without its ending reads the same file; an output named ".meshb" is binary
  const std::string bare = "vardo.a -in sb -out bare.meshb -bl-surf-ids " + std::to_string(sphere) +
                           " -bl-max-layer 1 -bl-initial-spacing 0.05 -bl-hybrid -hmax 0.8 -gmem 0.25";
  const Launch again(bare, "bare.log");
  ASSERT_EQ(again.code, VARDOA_SUCCESS) << readers::slurp("bare.log");
  valid::expect_valid("bare.meshb");
  EXPECT_EQ(valid::read("bare.meshb").cells.at(6).size(), std::size_t(walls));
}

// What the entry answers without running, and the codes of a run refused.
TEST(LaunchVrent, CodesOfRunsNotMade) {
  readers::InDir dir("launchvrent_codes");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream("hybrid.mesh") << "MeshVersionFormatted 2\nDimension 3\nVertices\n6\n0 0 0 0\n1 0 0 0\n0 1 0 0\n"
                                    "0 0 1 0\n1 0 1 0\n0 1 1 0\nPrisms\n1\n1 2 3 4 5 6 1\nTriangles\n2\n1 3 2 1\n"
                                    "4 5 6 2\nQuadrilaterals\n3\n1 2 5 4 3\n2 3 6 5 3\n3 1 4 6 3\nEnd\n";
  }
  const struct {
    const char* cmd;
    int code;
    const char* says;  // on the error stream
  } rows[] = {
      {"", VARDOA_NOT_RUN, ""},
      {"vardo.a -bl-surf-ids 1", VARDOA_NOT_RUN, ""},
      {"vardo.a -in missing.mesh -out o -bl-surf-ids 1 -gmem 0.25", VARDOA_ERROR_IO, "missing.mesh[b] NOT FOUND"},
      {"vardo.a -in hybrid.mesh -out o -bl-surf-ids 1 -gmem 0.25", VARDOA_ERROR_IO, "TETRAHEDRAL MESHES ONLY"},
      {"vardo.a -in hybrid.mesh -out o -hmin 2 -hmax 1", VARDOA_ERROR_USAGE, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cmd);
    const Launch run(r.cmd);
    EXPECT_EQ(run.code, r.code) << run.out << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  std::string many = "vardo.a";
  for (int k = 0; k < 130; ++k) many += " -nosort";
  EXPECT_EQ(Launch(many).code, VARDOA_ERROR_USAGE);
  // no output was written
  for (const char* name : {"o.mesh", "o.meshb", "hybrid.o.mesh"}) EXPECT_FALSE(fs::exists(name)) << name;
}
