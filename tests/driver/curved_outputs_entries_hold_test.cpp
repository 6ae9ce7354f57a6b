// The curved road writes its curved mesh (cunit.meshb, cunit.solb) beside the result: a run whose
// result cannot be written ends with the file code and leaves no curved mesh either, and a run
// whose result is written leaves both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"

TEST(EntriesHold, CurvedMeshIsNamedOnlyWithAWrittenResult) {
  readers::InDir dir("eh_curved_outputs");
  ASSERT_TRUE(dir.ok());
  // a disk with an off-centre hole, meshed in the plane by gmsh
  std::ofstream("disk.geo") << "SetFactory(\"OpenCASCADE\");\nDisk(1) = {0,0,0, 1};\nDisk(2) = {0.3,0,0, 0.25};\n"
                               "BooleanDifference(3) = { Surface{1}; Delete; }{ Surface{2}; Delete; };\n"
                               "Mesh.CharacteristicLengthMax = 0.2;\n"
                               "Physical Curve(1) = {1}; Physical Curve(2) = {2};\nPhysical Surface(1) = {3};\n";
  ASSERT_EQ(std::system("gmsh -2 -format mesh disk.geo -o disk.mesh > gmsh.log 2>&1"), 0) << readers::slurp("gmsh.log");
  namespace fs = std::filesystem;
  const fixtures::RunResult failed = fixtures::run_vardo("-in disk.mesh -pk 2 -hmax 0.2 -out nodir/curved");
  EXPECT_EQ(failed.status, 14) << failed.out;
  EXPECT_NE(failed.out.find("THE OUTPUT FILE nodir/curved"), std::string::npos) << failed.out;
  for (const char* f : {"cunit.meshb", "cunit.solb"}) EXPECT_FALSE(fs::exists(f)) << f << " left by a failed run";
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "disk.geo" || n == "disk.mesh" || n == "gmsh.log") << n << " left by a failed run";
  }
  const fixtures::RunResult ok = fixtures::run_vardo("-in disk.mesh -pk 2 -hmax 0.2 -out curved");
  ASSERT_EQ(ok.status, 0) << ok.out;
  for (const char* f : {"cunit.meshb", "cunit.solb", "curved.mesh"}) EXPECT_TRUE(fs::exists(f)) << f;
  valid::expect_valid("cunit.meshb", false);
  valid::expect_valid("curved.mesh", false);
}
