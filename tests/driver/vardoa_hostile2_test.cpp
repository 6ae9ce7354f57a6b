// Hostile and careless inputs: runs that must give the same answer however they are scheduled, and
// inputs that must be refused with the reason rather than run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "support/am_chrono.hpp"

using fixtures::run_vardo;
using fixtures::slurp;
using readers::Mesh;
using readers::read_mesh;

namespace {

// An unstructured Gmsh cube of about 10,000 tetrahedra with a thin anisotropic layer across
// x = 0.5 in its metric, steep enough for the gradation to correct it over seven passes; its
// edges fill blocks enough that the gradation's colour classes hold two blocks, which its threads
// share. Adapted, some 20,000 tetrahedra, a quarter of a second a run.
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
    const double hx = std::fabs(x[0] - 0.5) < 0.05 ? 0.02 : 0.2, hy = 0.05 + 0.1 * x[1], hz = 0.1;
    lines.push_back({1 / (hx * hx), 0, 1 / (hy * hy), 0, 0, 1 / (hz * hz)});
  }
  readers::write_sol("met.sol", 2, 3, {3}, lines);
  return true;
}

}  // namespace

// The graded metric, and so the adapted mesh, is the same file whatever the number of threads of
// the gradation ("-nproc", or the processors the run may use when it is not given): the gradation
// alone ("-novol": the graded metric on the input mesh) and the whole adaptation, each at one, two
// and three threads, at the machine's processor count and at the count the run may use (its
// affinity), the gradation alone also without "-nproc" and twice at three. The instrumented build,
// where an adaptation takes a second, adapts at one and two threads only.
TEST(HostileInputsII, GradedRunIsTheSameMeshForEveryThreadCount) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("graded_threads");
  ASSERT_TRUE(graded_cube());
  std::vector<int> counts{1, 2, 3};
  for (const int n : {int(std::thread::hardware_concurrency()), GetNumberOfCores()})
    if (n > 0 && std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
  struct Run {
    std::string nproc;
    bool adapt;
  };
  std::vector<Run> runs{{"", false}};
  for (const int n : counts) runs.push_back({"-nproc " + std::to_string(n), false});
  for (const int n : counts)
    if (n <= 2 || !vardo_test_sanitized()) runs.push_back({"-nproc " + std::to_string(n), true});
  runs.push_back({"-nproc 3", false});
  std::string first[2];
  for (const Run& run : runs) {
    SCOPED_TRACE((run.nproc.empty() ? std::string("no -nproc") : run.nproc) + (run.adapt ? ", adapted" : ", graded only"));
    const auto r = run_vardo("-in box.mesh -met met.sol -hgrad 1.3 -hmax 0.2 -out o -nosurf " + run.nproc +
                             (run.adapt ? "" : " -novol"));
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    ASSERT_NE(r.out.find(" corrections done, size grad "), std::string::npos);
    const std::string name = readers::result_name("o");
    const std::string mesh = slurp(name), metric = slurp(name.back() == 'b' ? "o.solb" : "o.sol");
    ASSERT_FALSE(mesh.empty());
    ASSERT_FALSE(metric.empty());
    // with the metric written beside the mesh: the graded-only run writes it as the gradation left it
    const std::string out = mesh + metric;
    std::string& ref = first[run.adapt ? 1 : 0];
    if (ref.empty()) {
      ref = out;
      valid::expect_valid(name);  // the others are the same bytes
    } else {
      EXPECT_TRUE(out == ref) << "the output differs from the first run's";
    }
  }
}

// The metric hooks run only from the library the command line names: a library "adap.so" left in
// the working folder is never loaded on its own, the one named by "-metric-hooks" is, and a named
// library that is not there ends the run with the input code and its name.
TEST(HostileInputsII, MetricHooksOnlyFromTheNamedLibrary) {
  readers::InDir dir("metric_hooks");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream src("hook.c");
    src << "#include <stdio.h>\n"
           "void hackmet(int* np, int* ne, int* nf, double* c, int* t, int* f, int* r, double* m) {\n"
           "  (void)np; (void)ne; (void)nf; (void)c; (void)t; (void)f; (void)r; (void)m;\n"
           "  FILE* out = fopen(\"hook.marker\", \"w\");\n"
           "  if (out) fclose(out);\n"
           "}\n";
  }
  if (std::system("cc -shared -fPIC -o adap.so hook.c 2>/dev/null") != 0) GTEST_SKIP() << "no C compiler";
  const std::string cube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";
  const std::string run = "-in " + cube + " -hmax 0.3 -out o";

  auto r = run_vardo(run);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(std::ifstream("hook.marker").good()) << "adap.so of the working folder was loaded unasked";
  EXPECT_EQ(r.out.find("adap.so"), std::string::npos);
  valid::expect_valid(readers::result_name("o"));

  r = run_vardo(run + " -metric-hooks ./adap.so");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(std::ifstream("hook.marker").good());
  EXPECT_NE(r.out.find("  % LIB ./adap.so OPENED "), std::string::npos);
  valid::expect_valid(readers::result_name("o"));

  r = run_vardo(run + " -metric-hooks ./absent.so");
  EXPECT_EQ(r.status, 14);
  EXPECT_NE(r.out.find("./absent.so (-metric-hooks) CANNOT BE READ"), std::string::npos) << r.out;
}

// Inputs that cannot give a valid result end with their code and say why: a mesh folded over itself
// by one interior vertex moved past its neighbours (the topology code, naming a tetrahedron), and
// option values beyond what their road builds (the usage code, naming the option).
TEST(HostileInputsII, TangledMeshAndOutOfRangeValuesAreRefused) {
  readers::InDir dir("refused_inputs");
  ASSERT_TRUE(dir.ok());
  fixtures::TetMesh cube = fixtures::cube(3);
  // Vertex (1, 1, 1) moved past its neighbour (2, 1, 1).
  const int v = 1 + 1 + 4 * (1 + 4 * 1);
  cube.coord[3 * std::size_t(v - 1)] = 2.5;
  ASSERT_TRUE(fixtures::write_mesh("tangled.mesh", cube));
  auto r = run_vardo("-in tangled.mesh -hmax 0.8 -out t");
  EXPECT_EQ(r.status, 8) << r.out;
  EXPECT_NE(r.out.find("HAS A NEGATIVE VOLUME: THE MESH FOLDS OVER ITSELF"), std::string::npos) << r.out;
  EXPECT_FALSE(std::ifstream("t.mesh").good() || std::ifstream("t.meshb").good());

  const std::string mesh = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";
  struct Case {
    const char* options;
    const char* says;
  };
  for (const Case c : {Case{"-pk 99", "-pk 99 : THE ELEMENT DEGREE IS 1 TO 4"},
                       Case{"-bl-grow-factor 100", "-bl-grow-factor 100 : THE GROWTH OF THE LAYER HEIGHTS IS 1 TO 10"}}) {
    SCOPED_TRACE(c.options);
    r = run_vardo("-in " + mesh + " -hmax 0.3 -out o " + c.options);
    EXPECT_EQ(r.status, 15);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// A small run fits in a small address space: the bundled cube adapts under a limit of 500 MB with
// the default sizing (the budget steps down to what can be reserved, and the background octrees
// take room by the input); under a limit too small for any budget the run ends with the memory
// code and says that a smaller "-gmem" is the way out.
TEST(HostileInputsII, SmallRunUnderAnAddressSpaceLimit) {
  if (vardo_test_sanitized()) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
  readers::InDir dir("address_limit");
  ASSERT_TRUE(dir.ok());
  const std::string run = std::string(VARDO_EXE) + " -in " + VARDO_SOURCE_ROOT + "/examples/cube.mesh -hmax 0.2 -out o";
  int status = std::system(("ulimit -v 500000 && " + run + " >log 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << slurp("log");
  EXPECT_FALSE(slurp(readers::result_name("o")).empty());

  status = std::system(("ulimit -v 150000 && " + run + " -gmem 1 >log2 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5) << slurp("log2");
  EXPECT_NE(slurp("log2").find("A SMALLER -gmem LEAVES MORE OF IT TO THE REST OF THE RUN"), std::string::npos)
      << slurp("log2");
}

// A file-size limit is met as a full disk: the run ends with a failure status that it reports
// itself, naming the file, instead of being killed by the signal.
TEST(HostileInputsII, FileSizeLimitIsReportedNotFatalSignal) {
  readers::InDir dir("file_size_limit");
  ASSERT_TRUE(dir.ok());
  const std::string run = std::string(VARDO_EXE) + " -in " + VARDO_SOURCE_ROOT + "/examples/cube.mesh -hmax 0.08 -gmem 0.25 -out o";
  const int status = std::system(("ulimit -f 100 && " + run + " >log 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(slurp("log").find("o.me"), std::string::npos) << slurp("log").substr(0, 3000);
}
