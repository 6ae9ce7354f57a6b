// The preprocessing road "-prepro" as a run takes it: its file names, its files and their content,
// the patch references of "-repatch", the gradation switch and the interpolated solution.
#include "driver/vardoa_prepro.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;
using readers::read_kwd;

namespace {

// Rooted at VARDO_SOURCE_ROOT and not at the working directory, since each run test works inside a
// folder of its own.
const std::string kPpCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

bool pp_exists(const std::string& f) { return std::ifstream(f).good(); }

// The cube [0,2]^3 of the fixtures with one reference on its six sides and its boundary lines
// (the segments on the twelve cube edges) given as Edges.
void pp_one_reference_cube(const std::string& name) {
  // The asserts below stop this helper only, not the test that called it, so a failure here still
  // lets the test go on to its run.
  const int n = 2;
  fixtures::TetMesh c = fixtures::cube(n);
  // Vertex numbers start at 1, hence the v - 1. Comparing doubles exactly is sound because the
  // grid's outer planes lie at the whole numbers 0 and n.
  auto extreme = [&](int v, int k) {
    const double x = c.coord[3 * std::size_t(v - 1) + std::size_t(k)];
    return x == 0.0 || x == double(n);
  };
  // Each pair is stored smaller number first, so a segment met from both triangles that share it
  // counts once.
  std::set<std::pair<int, int>> segs;
  for (int f = 0; f < c.nf; ++f)
    for (int j = 0; j < 3; ++j) {
      const int a = c.bface[4 * std::size_t(f) + std::size_t(j)], b = c.bface[4 * std::size_t(f) + std::size_t((j + 1) % 3)];
      // Counts the axes on which both ends lie in the same outer plane; two of them put the
      // segment on a cube edge. (0,0,0)-(1,0,0) shares y = 0 and z = 0 and is kept, while the
      // diagonal (0,0,0)-(1,1,0) shares only z = 0 and is dropped.
      int shared = 0;
      for (int k = 0; k < 3; ++k)
        shared += extreme(a, k) && extreme(b, k) &&
                  c.coord[3 * std::size_t(a - 1) + std::size_t(k)] == c.coord[3 * std::size_t(b - 1) + std::size_t(k)];
      if (shared >= 2) segs.insert({std::min(a, b), std::max(a, b)});
    }
  // Twelve cube edges of n = 2 segments each; another n needs another number here.
  ASSERT_EQ(segs.size(), 24u);
  const int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, c.np);
  for (int v = 0; v < c.np; ++v)
    GmfSetLin(h, GmfVertices, c.coord[3 * std::size_t(v)], c.coord[3 * std::size_t(v) + 1], c.coord[3 * std::size_t(v) + 2], 0);
  GmfSetKwd(h, GmfTetrahedra, c.ne);
  for (int e = 0; e < c.ne; ++e)
    GmfSetLin(h, GmfTetrahedra, c.intmat[4 * std::size_t(e)], c.intmat[4 * std::size_t(e) + 1],
              c.intmat[4 * std::size_t(e) + 2], c.intmat[4 * std::size_t(e) + 3], 1);
  GmfSetKwd(h, GmfTriangles, c.nf);
  // The constant 1 replaces the fourth value of bface, so nothing in the triangles tells one side
  // from another and only the Edges mark where a side ends.
  for (int f = 0; f < c.nf; ++f)
    GmfSetLin(h, GmfTriangles, c.bface[4 * std::size_t(f)], c.bface[4 * std::size_t(f) + 1], c.bface[4 * std::size_t(f) + 2], 1);
  GmfSetKwd(h, GmfEdges, int(segs.size()));
  for (const auto& [a, b] : segs) GmfSetLin(h, GmfEdges, a, b, 1);
  GmfCloseMesh(h);
}

}  // namespace

// The output's name is taken when it ends in .mesh or .meshb and is not the input's stem plus
// ".o"; otherwise the input's name is, with .meshb if it has no ending. The solution's ending
// follows the mesh's: .sol beside .mesh, .solb beside .meshb.
TEST(PreproNames, BackgroundNamesFollowTheGivenOutputElseTheInput) {
  struct Case {
    const char* in;
    const char* out;
    const char* mesh;
    const char* sol;
  };
  const Case cases[] = {
      {"wing.meshb", "res.meshb", "res.back.meshb", "res.back.solb"},
      {"wing.meshb", "res.mesh", "res.back.mesh", "res.back.sol"},
      {"wing.mesh", "a.meshb.meshb", "a.meshb.back.meshb", "a.meshb.back.solb"},  // the name whole, its ending cut
      {"wing.mesh", "p.meshb/q.mesh", "p.meshb/q.back.mesh", "p.meshb/q.back.sol"},  // a folder's ".meshb" kept
      {"runs.mesh/wing.mesh", nullptr, "runs.mesh/wing.back.mesh", "runs.mesh/wing.back.sol"},
      {"wing.meshb", "wing.o.meshb", "wing.back.meshb", "wing.back.solb"},  // the default output
      {"wing.mesh", "wing.o.mesh", "wing.back.mesh", "wing.back.sol"},
      {"wing.mesh", "res", "wing.back.mesh", "wing.back.sol"},  // an output without ending
      {"wing", "res", "wing.back.meshb", "wing.back.solb"},
      {"wing", nullptr, "wing.back.meshb", "wing.back.solb"},
  };
  for (const Case& c : cases) {
    // Fresh strings for each row, so a name left from the row before cannot pass for this one's.
    std::string mesh, sol;
    vardoa_prepronames(c.in, c.out, mesh, sol);
    EXPECT_EQ(mesh, c.mesh) << c.in << " " << (c.out ? c.out : "-");
    EXPECT_EQ(sol, c.sol) << c.in << " " << (c.out ? c.out : "-");
  }
}

TEST(PreproRoad, NullArgumentsChangeNothing) {
  // Each null argument returns at once: no run end is thrown and no file is written.
  readers::InDir dir("prepro_null");
  ASSERT_TRUE(dir.ok());
  EXPECT_NO_THROW(vardoa_Prepo(nullptr, "wing", nullptr));
  EXPECT_NO_THROW(vardoa_PrepoBL(nullptr, nullptr, nullptr));
  // The folder is the test's own, so anything found in it would come from the two calls.
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
}

TEST(PreproRoad, WritesTheBackgroundThenTheResultAndEndsNormally) {
  readers::InDir dir("prepro_run");
  ASSERT_TRUE(dir.ok());
  std::ifstream src(kPpCube);
  std::ofstream("wing.mesh") << src.rdbuf();
  const auto r = run_vardo("-in wing -out wing.meshb -prepro");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* f : {"wing.back.meshb", "wing.back.solb", "wing.meshb", "wing.solb"})
    EXPECT_TRUE(pp_exists(f)) << f;
  EXPECT_NE(r.out.find(" number of lines "), std::string::npos);
  EXPECT_NE(r.out.find("  intersection with back metric done "), std::string::npos);
  EXPECT_NE(r.out.find("  Preprocessing "), std::string::npos);
  EXPECT_EQ(r.out.find("  number of edges "), std::string::npos) << "no gradation without -hgrad";
  // The background surface: the boundary points as vertices, its triangles within them, one metric
  // per boundary point.
  const auto bv = read_kwd("wing.back.meshb", GmfVertices), bt = read_kwd("wing.back.meshb", GmfTriangles);
  ASSERT_EQ(bv.count, 26);  // the 3x3x3 grid less its centre
  // Six sides of 2 x 2 squares, each cut into two triangles.
  ASSERT_EQ(bt.count, 48);
  valid::expect_valid("wing.back.meshb");  // the closed surface of the cube
  valid::expect_valid("wing.meshb");
  EXPECT_EQ(read_kwd("wing.back.meshb", GmfNormals).count, 26);
  EXPECT_EQ(read_kwd("wing.back.solb", GmfSolAtVertices).count, 26);
  // The volume elements keep their number: this road adds a metric to the mesh and does not refine
  // it.
  EXPECT_EQ(read_kwd("wing.meshb", GmfTetrahedra).count, read_kwd(kPpCube, GmfTetrahedra).count);
  const auto met = read_kwd("wing.solb", GmfSolAtVertices);
  // The result's metric covers the inner vertex too, hence 27 here against 26 in the background
  // file.
  ASSERT_EQ(met.count, 27);
  // A metric can only be positive definite if its first coefficient is positive; the other
  // coefficients are not checked.
  for (const auto& m : met.reals) EXPECT_GT(m[0], 0.0);

  // Without -out the result is wing.o, the background files keep the input's name; -hgrad above 1
  // grades over the edge list.
  std::remove("wing.back.meshb");
  // The background mesh was removed just before, so finding it again proves that this second run
  // wrote it. The input is given as "wing", without an ending, which is why the name ends in
  // .meshb although the file on disk is wing.mesh.
  const auto d = run_vardo("-in wing -prepro -hgrad 1.5");
  ASSERT_EQ(d.status, 0) << d.out << d.err;
  EXPECT_TRUE(pp_exists("wing.back.meshb"));
  EXPECT_TRUE(pp_exists("wing.o.mesh") || pp_exists("wing.o.meshb"));
  valid::expect_valid(readers::result_name("wing.o"));
  EXPECT_NE(d.out.find("  number of edges "), std::string::npos);
}

// The input has reference 1 on all its triangles. The sides are recognised in the result by
// coordinates alone, so the check does not depend on the order in which the run numbers them.
TEST(PreproRoad, RepatchGivesEverySideOfTheCubeItsOwnReference) {
  readers::InDir dir("prepro_repatch");
  ASSERT_TRUE(dir.ok());
  pp_one_reference_cube("one.meshb");
  const auto r = run_vardo("-in one.meshb -out rp.meshb -prepro -repatch");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto v = read_kwd("rp.meshb", GmfVertices), t = read_kwd("rp.meshb", GmfTriangles);
  ASSERT_EQ(t.count, 48);  // 12 n^2
  valid::expect_valid("rp.meshb");
  // The side of a triangle: the coordinate all three vertices share at 0 or 2.
  std::vector<std::set<int>> refsOfSide(6);
  std::set<int> all;
  for (const auto& tri : t.ints) {
    // The slot is 2 * axis, plus 1 for the plane at 2: a triangle in z = 2 gets 2 * 2 + 1 = 5, one
    // in x = 0 gets 0.
    int side = -1;
    for (int k = 0; k < 3 && side < 0; ++k)
      for (const double x : {0.0, 2.0}) {
        bool on = true;
        for (int j = 0; j < 3; ++j) on = on && v.reals[std::size_t(tri[std::size_t(j)] - 1)][std::size_t(k)] == x;
        if (on) side = 2 * k + (x > 0.0 ? 1 : 0);
      }
    // Has to come before the next line, where a side of -1 would index far outside the vector.
    ASSERT_GE(side, 0);
    refsOfSide[std::size_t(side)].insert(int(tri[3]));
    all.insert(int(tri[3]));
  }
  // One reference per side, together with six different ones overall, means that no two sides
  // share a reference.
  for (const auto& s : refsOfSide) EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(all, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

// The field is linear in x, y and z, so linear interpolation reproduces it whichever tetrahedron a
// point falls in, and 1e-9 only has to absorb rounding. At (1,1,1) the value is 1 + 1 + 2 - 1 = 3.
TEST(PreproRoad, InterpolatedSolutionKeepsTimeAndIterations) {
  readers::InDir dir("prepro_itp");
  ASSERT_TRUE(dir.ok());
  std::ifstream src(kPpCube);
  std::ofstream("wing.mesh") << src.rdbuf();
  const auto xyz = read_kwd("wing.mesh", GmfVertices);
  ASSERT_EQ(xyz.count, 27);
  {
    const int64_t h = GmfOpenMesh("flow.solb", GmfWrite, 2, 3);
    ASSERT_NE(h, 0);
    const int type = GmfSca;
    GmfSetKwd(h, GmfSolAtVertices, 27, 1, &type);
    // Line i of a solution belongs to vertex i of its mesh, so the values go out in the order the
    // vertices were read.
    for (const auto& p : xyz.reals) {
      double val = 1.0 + p[0] + 2.0 * p[1] - p[2];
      GmfSetLin(h, GmfSolAtVertices, &val);
    }
    GmfSetKwd(h, GmfTime, 1);
    GmfSetLin(h, GmfTime, 2.5);
    GmfSetKwd(h, GmfIterations, 1);
    GmfSetLin(h, GmfIterations, 7);
    // Closed before the run starts, so that the run reads a complete file.
    GmfCloseMesh(h);
  }
  const auto r = run_vardo("-in wing -out res.meshb -prepro -itp flow.solb");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto s = read_kwd("flow.itp.solb", GmfSolAtVertices);
  ASSERT_EQ(s.count, 27) << r.out;
  // The expected values are computed from the result's own vertices, not from xyz, so the check
  // holds even if the run orders them differently.
  const auto out = read_kwd("res.meshb", GmfVertices);
  ASSERT_EQ(out.count, 27);
  valid::expect_valid("res.meshb");
  for (std::size_t i = 0; i < 27; ++i) {
    const auto& p = out.reals[i];
    EXPECT_NEAR(s.reals[i][0], 1.0 + p[0] + 2.0 * p[1] - p[2], 1e-9) << i;
  }
  const auto time = read_kwd("flow.itp.solb", GmfTime), it = read_kwd("flow.itp.solb", GmfIterations);
  ASSERT_EQ(time.count, 1);
  EXPECT_DOUBLE_EQ(time.reals[0][0], 2.5);
  ASSERT_EQ(it.count, 1);
  EXPECT_EQ(it.ints[0][0], 7);
}
