// A refused call of the handle leaves it as it was: the mesh and the metric of every vertex are the
// ones it came with, so that a later valid adaptation succeeds, and nothing the call took is kept
// (the sanitizer run checks the leaks).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
