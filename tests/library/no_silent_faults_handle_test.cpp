// A refused call of the handle leaves it as it was: the mesh and the metric of every vertex are the
// ones it came with, so that a later valid adaptation succeeds, and nothing the call took is kept
// (the sanitizer run checks the leaks).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "include/vardoa.h"
#include "zub_fixture.hpp"

using zubtest::Handle;

namespace {

template <class F>
int quiet(F&& f, std::string* said = nullptr) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int r = f();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  if (said) *said = out + err;
  return r;
}

// The vertices and metrics of a handle, to compare before and after a call.
struct State {
  std::vector<std::array<double, 3>> x;
  std::vector<std::array<double, 6>> met;
  int ntet = 0;
  explicit State(ZubHandle* h) {
    int np = 0;
    zubi_getnbrvertices(h, &np);
    zubi_getnbrtetrahedra(h, &ntet);
    for (int p = 1; p <= np; ++p) {
      std::array<double, 3> c{};
      std::array<double, 6> m{};
      int ref = 0;
      EXPECT_EQ(zubi_getvertex(h, p, &c[0], &c[1], &c[2], &ref), 0);
      EXPECT_EQ(zubi_getithmetric(h, p, m.data()), 0);
      x.push_back(c);
      met.push_back(m);
    }
  }
  bool operator==(const State& o) const { return x == o.x && met == o.met && ntet == o.ntet; }
};

// An unstructured ball meshed by gmsh, in a handle with room to grow and its data structure built.
Handle ball_handle() {
  std::ofstream("ball.geo") << "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                               "Mesh.CharacteristicLengthMax = 0.5;\n";
  if (std::system("gmsh -3 -format mesh ball.geo -o ball.mesh > gmsh.log 2>&1") != 0) return nullptr;
  valid::Mesh g = valid::read("ball.mesh");
  const std::vector<std::vector<int>>& tets = g.cells[4];  // by the vertices of the element
  if (g.xyz.empty() || tets.empty()) return nullptr;
  Handle h(zubi_new());
  zubi_setmaxsizes(h.get(), int(g.xyz.size()) + 20000, int(g.faces.size()) + 20000, int(tets.size()) + 100000);
  for (const valid::P3& p : g.xyz) zubi_addvertex(h.get(), p[0], p[1], p[2], 0);
  for (const std::vector<int>& f : g.faces) zubi_addtriangle(h.get(), f[0], f[1], f[2], 1);
  for (const std::vector<int>& t : tets) zubi_addtetrahedron(h.get(), t[0], t[1], t[2], t[3], 1);
  if (quiet([&] { return zubi_setdatastructure(h.get()); }) != 0) return nullptr;
  return h;
}

}  // namespace

TEST(NoSilentFaults, HandleRefusedCallsLeaveItAsItWasAndUsable) {
  // the code of each refusal is the handle's (1 an unusable argument, 2 a capacity outgrown), and
  // its log says why
  struct Case {
    const char* what;
    int (*call)(ZubHandle*, const char*);
    const char* options;
    int code;
    const char* line;
  };
  const char* refused = "THE OPTION STRING IS REFUSED, THE CALL CHANGES NOTHING";
  const Case cases[] = {
      {"an adaptation to sizes past any capacity", zubi_adapmesh, "-hmax 1e-9", 2,
       "THE CALL STOPPED WITH CODE 2: NOT ENOUGH MEMORY OR ALLOCATION FAILURE EXCEPTIONS"},
      {"an adaptation to a size that is no number", zubi_adapmesh, "-hmax nan", 1, refused},
      {"an adaptation to a size that is no word of a number", zubi_adapmesh, "-hmax abc", 1, refused},
      {"an adaptation with a misspelt option", zubi_adapmesh, "-hmax 0.3 -hgrd 2", 1, "UNKNOWN OPTION -hgrd"},
      {"a smoothing with a size that is no word of a number", zubi_smoothvolumemesh, "-hmax abc", 1, refused},
      {"a metric of a size that is no word of a number", zubi_setmeshmetric, "-hmax abc", 1, refused},
      {"a metric of a size that is no number", zubi_setmeshmetric, "-hmax nan", 1, refused},
      {"a metric file whose last tensor is not positive definite", zubi_setmeshmetric, "-met partial.sol", 1,
       "INVALID INPUT METRIC FILE partial.sol"},
  };
  struct Mesh {
    const char* what;
    Handle (*make)();
    const char* valid;  // a valid adaptation of the mesh
  };
  const Mesh meshes[] = {
      {"cube", [] { return zubtest::built_cube(2, 20000); }, "-hmax 0.2"},
      {"gmsh ball", ball_handle, "-hmax 0.35"},
  };
  for (const Mesh& mesh : meshes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mesh.what) + ": " + c.what);
      Handle h = mesh.make();
      ASSERT_TRUE(h);
      ASSERT_EQ(quiet([&] { return zubi_setmeshmetric(h.get(), "-hmax 0.5"); }), 0);
      const State before(h.get());
      // a metric file of the mesh's vertices read well up to its last line
      {
        std::ofstream sol("partial.sol");
        sol << "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" << before.x.size() << "\n1 3\n";
        for (std::size_t p = 1; p < before.x.size(); ++p) sol << "9 0 9 0 0 9\n";
        sol << "-1 0 -1 0 0 -1\nEnd\n";
      }
      std::string said;
      const int code = quiet([&] { return c.call(h.get(), c.options); }, &said);
      EXPECT_EQ(code, c.code) << said;
      EXPECT_NE(said.find(c.line), std::string::npos) << said;
      EXPECT_TRUE(State(h.get()) == before) << "the refused call changed the mesh or its metric";
      // a second refusal is the same refusal, and a valid call then adapts
      EXPECT_EQ(quiet([&] { return c.call(h.get(), c.options); }), code);
      ASSERT_EQ(quiet([&] { return zubi_adapmesh(h.get(), mesh.valid); }), 0);
      const zubtest::Volumes v = zubtest::volumes(h.get());
      EXPECT_GT(v.smallest, 0);
      int ntet = 0;
      zubi_getnbrtetrahedra(h.get(), &ntet);
      EXPECT_GT(ntet, before.ntet);
    }
  }
}

// A handle's option text takes of the file options only those its call reads itself ("-back" and
// "-ucad" for the adaptation, "-ucad" for the surface smoothing, "-met" for the metric): every other
// file option, read or written, "-wucad", which ends a run, and the options of the roads a call never
// runs end the call with an unusable argument before it acts, with a line naming the option and the
// call, the mesh and its metric as they were and no file written, where the call took the option,
// ignored it and returned 0 (and "-wucad" wrote its template, then adapted the mesh on an empty
// option record). The files named exist, so that nothing else refuses the call.
TEST(NoSilentFaults, HandleTextsRefuseTheFileOptionsTheirCallDoesNotRead) {
  readers::InDir dir("nsf_handle_files");
  ASSERT_TRUE(dir.ok());
  namespace fs = std::filesystem;
  const struct {
    const char* option;
    const char* value;  // null for a switch
  } options[] = {
      {"-in", "ball"},          {"-insert", "ball.mesh"},     {"-out", "made"},
      {"-met", "ball.sol"},     {"-met-from", "ball.sol"},    {"-back", "ball.mesh"},
      {"-sol", "ball.sol"},     {"-itp", "ball.sol"},         {"-dir", "ball.sol"},
      {"-cad", "ball.geo"},     {"-dist", "ball.sol"},        {"-source", "far.src"},
      {"-metric-hooks", "./hooks.so"}, {"-logfile", "made.log"}, {"-periodic-surf", "per.txt"},
      {"-periodic-line", "per.txt"},   {"-periodic-lines", "per.txt"}, {"-bl-data", "walls.vrent"},
      {"-ucad", "./plugin.so"},  {"-wucad", nullptr},
      // the options of a road the calls never run, where the adaptation ran without them (or, with
      // "-gen3d" and "-pkgeom", returned 0 with the mesh as it was)
      {"-prepro", nullptr},     {"-blprepro", "2"},   {"-bl-prepro", "2"},     {"-parallel", nullptr},
      {"-npart", "2"},          {"-nosplit", nullptr}, {"-nogather", nullptr}, {"-split-with", "bfs"},
      {"-numdom", "1 2"},       {"-restart-gid", nullptr}, {"-gen3d", nullptr}, {"-gen2d", nullptr},
      {"-pk", "2"},             {"-pkgeom", nullptr}, {"-fullpk", nullptr},      {"-reeb", nullptr},
      {"-exit-source", nullptr},
  };
  struct Call {
    const char* name;
    int (*call)(ZubHandle*, const char*);
    std::set<std::string> reads;  // the file options the call reads itself
  };
  const Call calls[] = {
      {"zubi_adapmesh", zubi_adapmesh, {"-back", "-ucad"}},
      {"zubi_setmeshmetric", zubi_setmeshmetric, {"-met"}},
      {"zubi_smoothvolumemesh", zubi_smoothvolumemesh, {}},
      {"zubi_smoothsurfacemesh", zubi_smoothsurfacemesh, {"-ucad"}},
  };
  Handle h = ball_handle();
  ASSERT_TRUE(h);
  ASSERT_EQ(quiet([&] { return zubi_setmeshmetric(h.get(), "-hmax 0.5"); }), 0);
  const State before(h.get());
  // the files the options name: the mesh and its metric, a size source, a periodic file, a layer
  // data file
  ASSERT_EQ(quiet([&] { return zubi_writemesh(h.get(), "ball.mesh"); }), 0);
  ASSERT_EQ(quiet([&] { return zubi_writemetric(h.get(), "ball.sol"); }), 0);
  std::ofstream("far.src") << "volume h 0.3\n";
  std::ofstream("per.txt") << "1 1 0 0 0 0 0 0\n";
  std::ofstream("walls.vrent") << "blreference 1 1\n";
  std::ofstream("hooks.so") << "not a library\n";
  std::ofstream("plugin.so") << "not a library\n";
  const auto folder = [] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
  };
  const std::set<std::string> files = folder();
  for (const Call& c : calls) {
    for (const auto& o : options) {
      if (c.reads.count(o.option)) continue;
      for (const char* around : {"%s -hmax 0.4", "-hmax 0.4 -v 1 %s"}) {
        const std::string word = o.value ? std::string(o.option) + " " + o.value : o.option;
        std::string text = around;
        text.replace(text.find("%s"), 2, word);
        SCOPED_TRACE(std::string(c.name) + " \"" + text + "\"");
        std::string said;
        EXPECT_EQ(quiet([&] { return c.call(h.get(), text.c_str()); }, &said), ZUB_ERROR_ARGUMENT) << said;
        EXPECT_NE(said.find(std::string("OPTION ") + o.option + " IS NOT TAKEN BY " + c.name), std::string::npos)
            << said;
        EXPECT_NE(said.find("THE OPTION STRING IS REFUSED, THE CALL CHANGES NOTHING"), std::string::npos) << said;
        EXPECT_TRUE(State(h.get()) == before) << "the refused call changed the mesh or its metric";
        EXPECT_EQ(folder(), files) << "the refused call wrote a file";
      }
    }
  }
  // the options the calls read run: the adaptation on the background of its own mesh and metric,
  // the metric read from its file
  ASSERT_EQ(quiet([&] { return zubi_adapmesh(h.get(), "-back ball.mesh -hmax 0.35"); }), 0);
  EXPECT_GT(zubtest::volumes(h.get()).smallest, 0);
  int ntet = 0;
  zubi_getnbrtetrahedra(h.get(), &ntet);
  EXPECT_GT(ntet, before.ntet);
  Handle g = ball_handle();
  ASSERT_TRUE(g);
  std::string said;
  ASSERT_EQ(quiet([&] { return zubi_setmeshmetric(g.get(), "-met ball.sol"); }, &said), 0) << said;
  EXPECT_TRUE(State(g.get()) == before);
}

// The metric of a handle refuses the references of its option text that the mesh does not carry,
// with the usage code and the line of every other road, the metric as it was, where it took them
// and returned 0 (the ball carries surface 1 and domain 1 alone).
TEST(NoSilentFaults, HandleMetricRefusesTheReferencesTheMeshDoesNotCarry) {
  readers::InDir dir("nsf_handle_refs");
  ASSERT_TRUE(dir.ok());
  Handle h = ball_handle();
  ASSERT_TRUE(h);
  ASSERT_EQ(quiet([&] { return zubi_setmeshmetric(h.get(), "-hmax 0.5"); }), 0);
  const State before(h.get());
  const struct {
    const char* options;
    const char* line;
  } rows[] = {
      {"-hmax 0.3 -adap-surf-ids 0", "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 0 (-adap-surf-ids)"},
      {"-hmax 0.3 -keep-surf-ids 1,99", "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 99 (-keep-surf-ids)"},
      {"-hmax 0.3 -geoapp-surf-ids 1-2", "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 2 (-geoapp-surf-ids)"},
      {"-hmax 0.3 -adap-line-ids 1", "NO EDGE CARRIES THE LINE REFERENCE 1 (-adap-line-ids)"},
      {"-hmax 0.3 -adap-domn-ids 2", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE 2 (-adap-domn-ids)"},
      {"-hmax 0.3 -discard-hessian-domn-ids 7", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE 7 (-discard-hessian-domn-ids)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.options);
    std::string said;
    EXPECT_EQ(quiet([&] { return zubi_setmeshmetric(h.get(), r.options); }, &said), VARDOA_ERROR_USAGE) << said;
    EXPECT_NE(said.find(r.line), std::string::npos) << said;
    EXPECT_TRUE(State(h.get()) == before) << "the refused call changed the metric";
    // the adaptation refuses the same text with the same line
    std::string adapted;
    EXPECT_EQ(quiet([&] { return zubi_adapmesh(h.get(), r.options); }, &adapted), VARDOA_ERROR_USAGE) << adapted;
    EXPECT_NE(adapted.find(r.line), std::string::npos) << adapted;
  }
  // the references the ball carries are taken, and the tetrahedra keep their reference
  ASSERT_EQ(quiet([&] { return zubi_setmeshmetric(h.get(), "-hmax 0.4 -keep-surf-ids 1 -adap-domn-ids 1"); }), 0);
  int t[4], ref = 0;
  ASSERT_EQ(zubi_gettetrahedron(h.get(), 1, &t[0], &t[1], &t[2], &t[3], &ref), 0);
  EXPECT_EQ(ref, 1);
  ASSERT_EQ(quiet([&] { return zubi_adapmesh(h.get(), "-hmax 0.35"); }), 0);
}
