// Hostile and careless inputs: runs that must give the same answer however they are scheduled, and
// inputs that must be refused with the reason rather than run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"

using fixtures::run_vardo;
using fixtures::slurp;
using readers::Mesh;
using readers::read_mesh;

namespace {

// An unstructured Gmsh cube of about 10,000 tetrahedra with a thin anisotropic layer across
// x = 0.5 in its metric, steep enough for the gradation to correct it over several passes.
bool graded_cube() {
  {
    std::ofstream geo("box.geo");
    geo << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
           "Mesh.CharacteristicLengthMax = 0.08;\nMesh.CharacteristicLengthMin = 0.08;\n";
  }
  if (std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1") != 0) return false;
  const Mesh in = read_mesh("box.mesh");
  std::vector<std::vector<double>> lines;
  for (const auto& x : in.xyz) {
    const double hx = std::fabs(x[0] - 0.5) < 0.05 ? 0.003 : 0.2, hy = 0.05 + 0.1 * x[1], hz = 0.1;
    lines.push_back({1 / (hx * hx), 0, 1 / (hy * hy), 0, 0, 1 / (hz * hz)});
  }
  readers::write_sol("met.sol", 2, 3, {3}, lines);
  return true;
}

}  // namespace

// The graded metric, and so the adapted mesh, is the same file whatever the number of threads of
// the gradation ("-nproc", or the processors the run may use when it is not given).
TEST(HostileInputsII, GradedRunIsTheSameMeshForEveryThreadCount) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("graded_threads");
  ASSERT_TRUE(graded_cube());
  std::string first;
  for (const std::string nproc : {"", "-nproc 1", "-nproc 2", "-nproc 3", "-nproc 3"}) {
    SCOPED_TRACE(nproc.empty() ? "no -nproc" : nproc);
    const auto r = run_vardo("-in box.mesh -met met.sol -hgrad 1.3 -hmax 0.2 -out o -nosurf " + nproc);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    ASSERT_NE(r.out.find(" corrections done, size grad "), std::string::npos);
    const std::string mesh = slurp(readers::result_name("o"));
    ASSERT_FALSE(mesh.empty());
    if (first.empty())
      first = mesh;
    else
      EXPECT_TRUE(mesh == first) << "the output differs from the first run's";
  }
}
