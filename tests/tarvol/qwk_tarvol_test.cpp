/*
 * Runs the tool on small meshes and judges it by its exit code, its printed text and the files it
 * leaves. Each test starts from an emptied folder, writes its meshes and solutions there, then
 * passes an argument line to tarvol_meshes::tool, which gives back text and code. Some runs feed
 * on files written by an earlier one, so their order within a test matters. Two routines that use
 * fixed file names are called in the test process instead, from a folder of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"
#include "support/uti_liblapack.hpp"
#include "tarvol/qwk_tarvol.hpp"
#include "tarvol/qwk_tests.hpp"
#include "tarvol_meshes.hpp"
#include "xov/xov_object.hpp"
#include "xov/xov_solution.hpp"

namespace fs = std::filesystem;

namespace {


// Emptying the folder first keeps files of an earlier test run from satisfying an existence check.
// The path is returned absolute, so it stays valid if the current directory changes later.
std::string fresh(const std::string& name) {
  fs::remove_all(name);
  fs::create_directories(name);
  return fs::absolute(name).string();
}

// The P2 tetrahedra of a cube with a solution of 10 values each at the P2 tetrahedra.
void p2_tets_with_solution(const std::string& dir) {
  auto m = tarvol_meshes::cube(2);
  tarvol_meshes::add_p2(m);
  ASSERT_TRUE(tarvol_meshes::write(m, dir + "/t.meshb", true));
  XovObject* o = nullptr;
  char st[kXovStatusBufLen] = {};
  xov_NewInterface(&o);
  ASSERT_EQ(xov_OpenMesh(o, (dir + "/t.meshb").c_str(), st), 0) << st;
  // One record more than there are elements, in line with the numbering from 1 in the mesh arrays.
  std::vector<double> v(10 * (static_cast<std::size_t>(m.ne()) + 1), 1.0);
  ASSERT_EQ(xov_AttachSolution(o, XovP2Tetrahedron, 1, m.ne(), 2, 10, 0.0, 10, 0, v.data(), st), 0) << st;
  ASSERT_EQ(xov_WriteSolution(o, (dir + "/t.solb").c_str(), 2, st), 0) << st;
  xov_FreeInterface(&o);
}

}  // namespace

TEST(TarvolRuns, MetricOfAFunctionOnP2Triangles) {
  const std::string d = fresh("runs_fun");
  auto m = tarvol_meshes::square(5);
  // Written before add_p2 changes m, so it holds the linear mesh. This is the companion that
  // met.p1.sol is computed for; the vertex solution test has none and expects no such file.
  ASSERT_TRUE(tarvol_meshes::write(m, d + "/currentP1.mesh", false));
  tarvol_meshes::add_p2(m);
  ASSERT_TRUE(tarvol_meshes::write(m, d + "/sq.meshb", true));
  const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -pk 2 -c 1000");
  EXPECT_EQ(rc, 0) << out;
  // No -out is given, so the name is derived from sq.meshb.
  ASSERT_TRUE(fs::exists(d + "/sq.o.solb")) << out;
  ASSERT_TRUE(fs::exists(d + "/met.p1.sol")) << out;
  for (const std::string f : {"/sq.o.solb", "/met.p1.sol"}) {
    int ver = 0, dim = 0;
    const std::int64_t h = GmfOpenMesh((d + f).c_str(), GmfRead, &ver, &dim);
    ASSERT_NE(h, 0);
    int nf = 0, sz = 0, typ[4];
    const std::int64_t n = GmfStatKwd(h, GmfSolAtVertices, &nf, &sz, typ);
    EXPECT_GT(n, 0);
    // Three values per vertex are the symmetric 2 by 2 metric, stored as xx, xy, yy.
    EXPECT_EQ(sz, 3);
    GmfGotoKwd(h, GmfSolAtVertices);
    for (std::int64_t i = 0; i < n; ++i) {
      double s[3];
      GmfGetLinVal(h, GmfSolAtVertices, nullptr, 0, s, 3, nullptr, 0);
      // A positive first entry and a positive determinant together prove the matrix positive
      // definite, which a metric must be.
      EXPECT_GT(s[0], 0);
      EXPECT_GT(s[0] * s[2] - s[1] * s[1], 0);
    }
    GmfCloseMesh(h);
  }
}

TEST(TarvolRuns, DegreeKSolutionWrittenAndReadBack) {
  const std::string d = fresh("runs_write");
  auto m = tarvol_meshes::square(4);
  ASSERT_TRUE(tarvol_meshes::write(m, d + "/p1.meshb", false));
  // This run only produces essai.sol, the input of the two runs below.
  auto [out, rc] = tarvol_meshes::tool(d, "-in p1.meshb -fun 3 -pk 2 -solwrite");
  EXPECT_EQ(rc, 0) << out;
  ASSERT_TRUE(fs::exists(d + "/essai.sol")) << out;
  // the degree-2 solution at the triangles drives the metric of the same mesh
  std::tie(out, rc) = tarvol_meshes::tool(d, "-in p1.meshb -sol essai.sol -pk 2 -c 400 -out rt");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("  ... using solution at elements for adaptation "), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(d + "/rt.solb"));
  // a degree the file does not hold is refused
  std::tie(out, rc) = tarvol_meshes::tool(d, "-in p1.meshb -sol essai.sol -pk 3 -c 400 -out rt3");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("PROVIDED 10, READ IN SOLUTION FILE 6"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(d + "/rt3.solb"));
}

TEST(TarvolRuns, MetricOfASolutionAtVertices) {
  const std::string d = fresh("runs_sol");
  auto m = tarvol_meshes::square(5);
  tarvol_meshes::add_p2(m);
  ASSERT_TRUE(tarvol_meshes::write(m, d + "/sq.meshb", true));
  {
    const std::int64_t h = GmfOpenMesh((d + "/sq.solb").c_str(), GmfWrite, 2, 2);
    // Type 1 declares one scalar per vertex.
    const int typ = 1;
    ASSERT_TRUE(GmfSetKwd(h, GmfSolAtVertices, m.nv(), 1, &typ));
    for (int i = 1; i <= m.nv(); ++i) {
      // A cubic, so its third derivatives, which drive the metric at degree 2, are not zero.
      // Values go out in vertex order, as the file carries no vertex numbers.
      const double x = m.crd[3 * i], y = m.crd[3 * i + 1], v = x * x * x + x * y * y - 2 * y * y * y;
      GmfSetLinVal(h, GmfSolAtVertices, nullptr, 0, &v, 1, nullptr, 0);
    }
    GmfCloseMesh(h);
  }
  const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -sol sq.solb -pk 2 -c 300 -out b");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("  ... using solution at vertices for adaptation "), std::string::npos) << out;
  EXPECT_NE(out.find("  Complexity                   300 \n"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(d + "/b.solb"));
  EXPECT_FALSE(fs::exists(d + "/met.p1.sol"));  // no companion mesh to carry it to
}

TEST(TarvolRuns, DegreeMismatchUsageLoadAndSelfTest) {
  const std::string d = fresh("runs_k3");
  p2_tets_with_solution(d);
  // A tetrahedron of degree k has (k + 1)(k + 2)(k + 3) / 6 values: 20 for degree 3, while t.solb
  // holds 10 for degree 2.
  auto [out, rc] = tarvol_meshes::tool(d, "-in t.meshb -sol t.solb -pk 3");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find(" ## ERROR: INVALID DEGREE OF SOLUTION, PROVIDED 20, READ IN SOLUTION FILE 10 "), std::string::npos)
      << out;
  // An empty argument line prints the usage and still counts as a failure, with exit code 1.
  std::tie(out, rc) = tarvol_meshes::tool(d, "");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("usage : pktarvol -in file [options..]"), std::string::npos);

  // the fixed-name files below (and the self-test's debug file) in a folder of this test's own
  const readers::InDir here("runs_k3_local");
  ASSERT_TRUE(here.ok());
  // a six-value metric line 1 2 3 4 5 6 is stored as 1 2 4 3 5 6
  {
    const std::int64_t h = GmfOpenMesh("m.sol", GmfWrite, 2, 3);
    // Type 3 is a symmetric matrix, which takes six values in three dimensions.
    const int typ = 3;
    ASSERT_TRUE(GmfSetKwd(h, GmfSolAtVertices, 1, 1, &typ));
    const double v[6] = {1, 2, 3, 4, 5, 6};
    GmfSetLinVal(h, GmfSolAtVertices, nullptr, 0, v, 6, nullptr, 0);
    GmfCloseMesh(h);
  }
  double met[6];
  // The name is passed without its extension; the file read is m.sol in the current directory.
  capture::output_of([&] { EXPECT_EQ(qwk_loadMetTab3("m", 1, met), 1); });
  EXPECT_EQ(std::vector<double>(met, met + 6), (std::vector<double>{1, 2, 4, 3, 5, 6}));

  // the self-test on one straight P2 triangle
  tarvol_meshes::Mesh t;
  // The leading zeros in both arrays fill record 0. The corners are (0, 0), (2, 0.5) and (0.3,
  // 1.5).
  t.crd = {0, 0, 0, 0, 0, 0, 2, 0.5, 0, 0.3, 1.5, 0};
  t.lin = {0, 0, 0, 1, 2, 3};
  tarvol_meshes::add_p2(t);
  ASSERT_TRUE(tarvol_meshes::write(t, "CarreP2.mesh", true));
  {
    const std::int64_t h = GmfOpenMesh("CarreP2.sol", GmfWrite, 2, 2);
    const int typ = 1;
    // t.nv() is taken after add_p2, so the edge nodes get values too, as a solution needs one for
    // each vertex in the mesh file.
    GmfSetKwd(h, GmfSolAtVertices, t.nv(), 1, &typ);
    for (int i = 0; i < t.nv(); ++i) {
      const double v = i;
      GmfSetLinVal(h, GmfSolAtVertices, nullptr, 0, &v, 1, nullptr, 0);
    }
    GmfCloseMesh(h);
  }
  const std::string s = capture::output_of([] { EXPECT_EQ(qwk_tests(), 1); });
  const auto at = s.find("  volume ");
  ASSERT_NE(at, std::string::npos) << s;
  // Half the cross product of the two edges from the origin: 0.5 * (3 - 0.15) = 1.425. The 9 skips
  // the key in front of the number.
  EXPECT_NEAR(std::stod(s.substr(at + 9)), 0.5 * std::fabs(2 * 1.5 - 0.5 * 0.3), 1e-5);
}

// Each case must exit with 1, print a text that points at the cause and leave no result file
// behind.
TEST(TarvolBadInput, Table) {
  const std::string d = fresh("bad");
  auto m = tarvol_meshes::square(3);
  tarvol_meshes::add_p2(m);
  ASSERT_TRUE(tarvol_meshes::write(m, d + "/sq.meshb", true));
  // With the companion mesh in place a successful run could write met.p1.sol, so its absence below
  // does say something about the failed one.
  ASSERT_TRUE(tarvol_meshes::write(m, d + "/currentP1.mesh", true));
  p2_tets_with_solution(d);
  // a flat mesh: every triangle of zero area, so the complexity sum is 0
  tarvol_meshes::Mesh flat;
  // Four vertices on the line y = 0, joined into the triangles 1 2 3 and 2 3 4.
  flat.crd = {0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  flat.lin = {0, 0, 0, 1, 2, 3, 2, 3, 4};
  ASSERT_TRUE(tarvol_meshes::write(flat, d + "/flat.meshb", false));
  struct Case {
    const char* args;
    const char* names;
  } cases[] = {
      {"-in nosuch.meshb -fun 3 -pk 2", "nosuch"},
      {"-in sq.meshb -sol nosuch.solb -pk 2", "nosuch.solb"},
      {"-in sq.meshb -fun sinus -pk 2", "sinus"},
      {"-in t.meshb -sol t.solb -pk 3", "PROVIDED 20, READ IN SOLUTION FILE 10"},
      {"-in flat.meshb -fun 3 -pk 1", "## ERROR: qwk_ComputePkMet"},
      {"-in sq.meshb -fun 3 -pk 2 -out nodir/x", "nodir/x"},
      {"-in sq.meshb -fun 3 -pk 2 -c 0", "INVALID VALUE 0 FOR -c"},
      {"-in sq.meshb -fun 3 -pk 2 -hmax -1", "INVALID VALUE -1 FOR -hmax"},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so results are removed before each run; otherwise a file from
    // one case would be blamed on the next. Removing a file that does not exist is no error.
    for (const char* f : {"sq.o.solb", "t.o.solb", "flat.o.solb", "met.p1.sol"}) fs::remove(d + "/" + f);
    const auto [out, rc] = tarvol_meshes::tool(d, c.args);
    EXPECT_EQ(rc, 1) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.names), std::string::npos) << c.args << "\n" << out;
    for (const char* f : {"sq.o.solb", "t.o.solb", "flat.o.solb", "met.p1.sol"})
      EXPECT_FALSE(fs::exists(d + "/" + f)) << c.args << " wrote " << f;
  }
}

TEST(TarvolSurfaces, ErrorLpAppendsOneLinePerRun) {
  const std::string d = fresh("errlp");
  auto m = tarvol_meshes::square(4);
  ASSERT_TRUE(tarvol_meshes::write(m, d + "/sq.meshb", false));
  // The name e becomes e.txt. The second run must find the line of the first and add its own, so
  // the count equals the run number; this relies on the folder starting empty.
  for (int run = 1; run <= 2; ++run) {
    const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -pk 2 -errlp 2 -out e");
    EXPECT_EQ(rc, 0) << out;
    std::ifstream in(d + "/e.txt");
    int lines = 0;
    for (std::string l; std::getline(in, l);) lines += !l.empty();
    EXPECT_EQ(lines, run);
  }
  // The error is measured against a known function, so a solution file cannot replace -fun. x.solb
  // is never created, yet the expected message is about the function.
  const auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -sol x.solb -errlp 2 -out e");
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("NEEDS AN ANALYTICAL FUNCTION"), std::string::npos) << out;
}

TEST(TarvolRuns, UnstructuredMeshesFromGmsh) {
  const std::string d = fresh("runs_gmsh");
  {
    std::ofstream g(d + "/q.geo");
    g << "Point(1) = {0, 0, 0, 0.15};\nPoint(2) = {1, 0, 0, 0.15};\nPoint(3) = {1, 0.7, 0, 0.08};\n"
         "Point(4) = {0, 1, 0, 0.15};\nLine(1) = {1, 2};\nLine(2) = {2, 3};\nLine(3) = {3, 4};\nLine(4) = {4, 1};\n"
         "Curve Loop(1) = {1, 2, 3, 4};\nPlane Surface(1) = {1};\n";
    std::ofstream c(d + "/c.geo");
    c << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\nMesh.CharacteristicLengthMax = 0.3;\n";
  }
  // Needs gmsh on the search path. The commands are chained with &&, so the status is 0 only if
  // both meshes were made.
  ASSERT_EQ(std::system(("cd " + d + " && gmsh -2 -format mesh -o q3.mesh q.geo > /dev/null 2>&1 && "
                         "gmsh -3 -format mesh -o c.mesh c.geo > /dev/null 2>&1")
                            .c_str()),
            0);
  // gmsh writes the planar mesh in three dimensions: keep x and y
  tarvol_meshes::Mesh q;
  {
    int ver = 0, dim = 0;
    const std::int64_t h = GmfOpenMesh((d + "/q3.mesh").c_str(), GmfRead, &ver, &dim);
    ASSERT_NE(h, 0);
    const std::int64_t nv = GmfStatKwd(h, GmfVertices), nt = GmfStatKwd(h, GmfTriangles);
    ASSERT_GT(nt, 10);
    // Fills record 0, so that the vertex numbers read from the file index q.crd directly.
    q.crd.assign(3, 0.0);
    GmfGotoKwd(h, GmfVertices);
    for (std::int64_t i = 0; i < nv; ++i) {
      double x[3];
      std::int64_t r = 0;
      GmfGetLinVal(h, GmfVertices, &r, 1, x, dim, nullptr, 0);
      q.crd.insert(q.crd.end(), {x[0], x[1], 0.0});
    }
    q.lin.assign(3, 0);
    GmfGotoKwd(h, GmfTriangles);
    for (std::int64_t e = 0; e < nt; ++e) {
      // Three vertex numbers and the reference, which is dropped.
      std::int64_t l[4];
      GmfGetLinVal(h, GmfTriangles, l, 4, nullptr, 0, nullptr, 0);
      // counter-clockwise in the plane
      const double* a = &q.crd[3 * l[0]];
      const double* b = &q.crd[3 * l[1]];
      const double* c = &q.crd[3 * l[2]];
      // A negative cross product means clockwise. For (0, 0), (0, 1), (1, 0) it is 0 * 0 - 1 * 1 =
      // -1, and swapping the last two vertices turns the triangle round.
      if ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) < 0) std::swap(l[1], l[2]);
      q.lin.insert(q.lin.end(), {int(l[0]), int(l[1]), int(l[2])});
    }
    GmfCloseMesh(h);
  }
  // The linear mesh has to be saved before add_p2 extends q in place.
  ASSERT_TRUE(tarvol_meshes::write(q, d + "/q.meshb", false));
  tarvol_meshes::add_p2(q);
  ASSERT_TRUE(tarvol_meshes::write(q, d + "/q2.meshb", true));
  // The degree of the solution is independent of that of the mesh: the linear q.meshb also runs
  // with -pk 3. Function 11 goes with the cube because it is a three-dimensional one.
  for (const std::string args : {"-in q.meshb -fun 8 -pk 1 -c 800", "-in q.meshb -fun 8 -pk 3 -c 800",
                                 "-in q2.meshb -fun 6 -pk 2 -c 800", "-in c.mesh -fun 11 -pk 2 -c 800"}) {
    const auto [out, rc] = tarvol_meshes::tool(d, args);
    EXPECT_EQ(rc, 0) << args << "\n" << out;
    const auto at = out.rfind("  Complexity                   ");
    ASSERT_NE(at, std::string::npos) << args << "\n" << out;
    // The 31 skips the key with its padding. Whatever the mesh and degree, the final complexity
    // must meet the 800 asked for.
    EXPECT_NEAR(std::stod(out.substr(at + 31)), 800, 1e-3) << args;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << args << "\n" << out;
  }
}
