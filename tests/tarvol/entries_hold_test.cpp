// The metric tool against its caller and its files: every bad option value is refused with a line
// naming the option and no output; the degree of a solution file is the run's degree; the debug
// file and the per-element lines wait for a debug verbosity; a link planted under a fixed file name
// is never written through; a damaged mesh is named for what is wrong with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"
#include "tarvol/qwk_tarvol.hpp"
#include "tarvol_meshes.hpp"

namespace fs = std::filesystem;

namespace entries_hold {

// Deletes whatever an earlier run left under the name, so checks that a file does not exist start
// from an empty folder. The path returned is absolute and stays good if the current directory
// changes.
std::string fresh(const std::string& name) {
  fs::remove_all(name);
  fs::create_directories(name);
  return fs::absolute(name).string();
}

std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder with the jittered square (linear and P2), its companion linear mesh, and the cube of P1
// tetrahedra.
std::string folder(const std::string& name) {
  // The sources are written in a fixed order: both linear files come from m before add_p2 changes
  // it, and sq.meshb after. Writing them later would put the P2 mesh under the linear names.
  const std::string d = fresh(name);
  auto m = tarvol_meshes::square(4);
  EXPECT_TRUE(tarvol_meshes::write(m, d + "/sq1.meshb", false));
  EXPECT_TRUE(tarvol_meshes::write(m, d + "/currentP1.mesh", false));
  tarvol_meshes::add_p2(m);
  EXPECT_TRUE(tarvol_meshes::write(m, d + "/sq.meshb", true));
  EXPECT_TRUE(tarvol_meshes::write(tarvol_meshes::cube(2), d + "/cube.meshb", false));
  return d;
}

// Every symmetric-matrix line of a metric file is positive definite; its line count.
long long check_metric(const std::string& name) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
  // A file that cannot be opened gives -1, which fails the callers' checks for a positive or exact
  // count.
  if (!h) return -1;
  int nf = 0, sz = 0, typ[4] = {};
  const std::int64_t n = GmfStatKwd(h, GmfSolAtVertices, &nf, &sz, typ);
  GmfGotoKwd(h, GmfSolAtVertices);
  for (std::int64_t i = 0; i < n; ++i) {
    double s[6] = {};
    GmfGetLinVal(h, GmfSolAtVertices, nullptr, 0, s, sz, nullptr, 0);
    EXPECT_GT(s[0], 0) << name << " line " << i + 1;
    // Three values are a 2x2 symmetric matrix stored as s[0], s[1], s[2] with s[1] off the
    // diagonal. It is positive definite exactly when s[0] and the determinant are both positive.
    if (sz == 3) {
      EXPECT_GT(s[0] * s[2] - s[1] * s[1], 0) << name << " line " << i + 1;
    }
  }
  GmfCloseMesh(h);
  return n;
}

TEST(EntriesHold, TarvolRefusesEveryBadOptionValue) {
  const std::string d = folder("eh_bad");
  // The refusal must quote the value as typed: 99999999999, too big for a 32-bit int, and 1e400,
  // beyond a double, have to come back in that spelling and not as a wrapped number or inf. The
  // rows also fix the limits: -pk 11 is refused here while the next test runs 10, and a fraction
  // such as 0.5 is no value for -errlp.
  struct Case {
    const char* args;
    const char* line;  // what the refusal line must hold: the option and the value
  } cases[] = {
      {"-in sq.meshb -fun 3 -pk 1000000000", "INVALID VALUE 1000000000 FOR -pk"},
      {"-in sq.meshb -fun 3 -pk 99", "INVALID VALUE 99 FOR -pk"},
      {"-in cube.meshb -fun 11 -pk 25", "INVALID VALUE 25 FOR -pk"},
      {"-in sq.meshb -fun 3 -pk 11", "INVALID VALUE 11 FOR -pk"},
      {"-in sq.meshb -fun 3 -pk 0", "INVALID VALUE 0 FOR -pk"},
      {"-in sq.meshb -fun 3 -pk -2", "INVALID VALUE -2 FOR -pk"},
      {"-in sq.meshb -fun 3 -pk 99999999999", "INVALID VALUE 99999999999 FOR -pk"},
      {"-in sq.meshb -fun 3 -pk two", "INVALID VALUE two FOR -pk"},
      {"-in sq.meshb -fun 3 -pk 2 -c 1e300", "INVALID VALUE 1e300 FOR -c"},
      {"-in sq.meshb -fun 3 -pk 2 -c 1e-300", "INVALID VALUE 1e-300 FOR -c"},
      {"-in sq.meshb -fun 3 -pk 2 -c 1e400", "INVALID VALUE 1e400 FOR -c"},
      {"-in sq.meshb -fun 3 -pk 2 -c 0", "INVALID VALUE 0 FOR -c"},
      {"-in sq.meshb -fun 3 -pk 2 -c nan", "INVALID VALUE nan FOR -c"},
      {"-in sq.meshb -fun 3 -pk 2 -cmax 0", "INVALID VALUE 0 FOR -cmax"},
      {"-in sq.meshb -fun 3 -pk 2 -lp 0", "INVALID VALUE 0 FOR -lp"},
      {"-in sq.meshb -fun 3 -pk 2 -lp inf", "INVALID VALUE inf FOR -lp"},
      {"-in sq.meshb -fun 3 -pk 2 -errlp -1", "INVALID VALUE -1 FOR -errlp"},
      {"-in sq.meshb -fun 3 -pk 2 -errlp 0.5", "INVALID VALUE 0.5 FOR -errlp"},
      {"-in sq.meshb -fun 3 -pk 2 -errlp 1e9", "INVALID VALUE 1e9 FOR -errlp"},
      {"-in sq.meshb -fun 3 -pk 2 -polMod 7", "INVALID VALUE 7 FOR -polMod"},
      {"-in sq.meshb -fun 3 -pk 2 -polMod 1", "INVALID VALUE 1 FOR -polMod"},
      {"-in sq.meshb -fun 3 -pk 2 -shkMod 3", "INVALID VALUE 3 FOR -shkMod"},
      {"-in sq.meshb -fun 3 -pk 2 -hmax 0", "INVALID VALUE 0 FOR -hmax"},
      {"-in sq.meshb -fun 3 -pk 2 -body -1", "INVALID VALUE -1 FOR -body"},
      {"-in sq.meshb -fun 3 -pk 2 -v -1", "INVALID VALUE -1 FOR -v"},
  };
  // The first two are the names derived from the inputs sq.meshb and cube.meshb when no -out is
  // given; the other three are fixed names the tool uses in its folder.
  const std::vector<std::string> outputs = {"sq.o.solb", "cube.o.solb", "met.p1.sol", "debug.txt", "essai.sol"};
  for (const Case& c : cases) {
    // Cleared for each row, so that a file found afterwards can only come from that row's run.
    for (const auto& f : outputs) fs::remove(d + "/" + f);
    const auto t0 = std::chrono::steady_clock::now();
    const auto [out, rc] = tarvol_meshes::tool(d, c.args);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(rc, 1) << c.args << "\n" << out;  // -1 would be a signal
    EXPECT_NE(out.find(std::string("  ## ERROR: ZIVAVAVA: PARSER: ") + c.line), std::string::npos) << c.args << "\n"
                                                                                                     << out;
    EXPECT_LT(s, 1.0) << c.args;  // refused before any work
    EXPECT_EQ(out.find("OPENED"), std::string::npos) << c.args << ": the run started";
    for (const auto& f : outputs) EXPECT_FALSE(fs::exists(d + "/" + f)) << c.args << " wrote " << f;
  }
  // A negative complexity or exponent is taken by its absolute value, and the run says so.
  struct Signed {
    // Here the word after the option starts with a dash and must still be read as its value, not
    // as another option.
    const char* args;
    const char* line;
  } signs[] = {{"-in sq.meshb -fun 3 -pk 2 -c -300", "PARSER: -c -300: THE ABSOLUTE VALUE 300 IS TAKEN"},
               {"-in sq.meshb -fun 3 -pk 2 -c 300 -lp -1", "PARSER: -lp -1: THE ABSOLUTE VALUE 1 IS TAKEN"}};
  for (const auto& [args, line] : signs) {
    const auto [out, rc] = tarvol_meshes::tool(d, args);
    EXPECT_EQ(rc, 0) << args << "\n" << out;
    EXPECT_NE(out.find(line), std::string::npos) << args << "\n" << out;
    // The last such line is the one wanted. The offset 31 skips the label just searched for, and
    // stod stops at the first character that is not part of the number.
    const auto at = out.rfind("  Complexity                   ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(at + 31)), 300, 1e-6);
  }
}

TEST(EntriesHold, TarvolHighestDegreeRunsAndCmaxBoundsTheComplexity) {
  const std::string d = folder("eh_top");
  // the highest degree runs on triangles and on tetrahedra
  for (const char* args : {"-in sq.meshb -fun 8 -pk 10 -c 500", "-in cube.meshb -fun 11 -pk 10 -c 500"}) {
    // Removed before each run, so check_metric cannot read the metric of the run before.
    fs::remove(d + "/sq.o.solb"), fs::remove(d + "/cube.o.solb");
    const auto [out, rc] = tarvol_meshes::tool(d, args);
    EXPECT_EQ(rc, 0) << args << "\n" << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << args << "\n" << out;
    EXPECT_GT(check_metric(d + (std::string(args).find("cube") != std::string::npos ? "/cube.o.solb" : "/sq.o.solb")),
              0);
  }
  // -cmax bounds -c; under the bound -c holds
  struct Case {
    // The complexity reported is the smaller of -c and -cmax: 2000 against 50 gives 50, 40 against
    // 50 stays 40. The last row gives a negative -cmax and no -c; the run still succeeds and
    // reports 1.
    const char* args;
    double complexity;
  } cases[] = {{"-in sq.meshb -fun 3 -pk 2 -c 2000 -cmax 50", 50}, {"-in sq.meshb -fun 3 -pk 2 -c 40 -cmax 50", 40},
               {"-in sq.meshb -fun 3 -pk 2 -cmax -60", 1}};
  for (const Case& c : cases) {
    const auto [out, rc] = tarvol_meshes::tool(d, c.args);
    EXPECT_EQ(rc, 0) << c.args << "\n" << out;
    const auto at = out.rfind("  Complexity                   ");
    ASSERT_NE(at, std::string::npos) << c.args << "\n" << out;
    // The tolerance is relative: for 50 it allows 5e-5.
    EXPECT_NEAR(std::stod(out.substr(at + 31)), c.complexity, 1e-6 * c.complexity) << c.args;
    EXPECT_EQ(out.find("IGNORING"), std::string::npos) << c.args << "\n" << out;
  }
}

TEST(EntriesHold, TarvolTakesTheDegreeOfTheSolutionFile) {
  const std::string d = folder("eh_sol");
  for (int k : {2, 3}) {
    fs::remove(d + "/essai.sol");
    // The first run writes a degree k solution as essai.sol, and the runs below read it back. It
    // is removed at the top of the loop, so degree 3 is never tested on the file of degree 2.
    auto [out, rc] = tarvol_meshes::tool(d, "-in sq1.meshb -fun 3 -pk " + std::to_string(k) + " -solwrite");
    ASSERT_EQ(rc, 0) << out;
    ASSERT_TRUE(fs::exists(d + "/essai.sol"));
    // without -pk the file's degree is the run's
    fs::remove(d + "/m.sol");
    std::tie(out, rc) = tarvol_meshes::tool(d, "-in sq1.meshb -sol essai.sol -c 300 -out m.sol");
    EXPECT_EQ(rc, 0) << out;
    // Nodes of a triangle of degree k: 3 * 4 / 2 = 6 for k = 2 and 4 * 5 / 2 = 10 for k = 3.
    const int N = (k + 1) * (k + 2) / 2;
    EXPECT_NE(out.find("\n  Order of interpolation " + std::to_string(k) + " Nbr. Nodes/Elt. " + std::to_string(N)),
              std::string::npos)
        << out;
    // One metric line per vertex of the linear square: 4 cells a side make 5 * 5 = 25 vertices.
    EXPECT_EQ(check_metric(d + "/m.sol"), 25) << out;
    // a -pk that the file does not hold is refused, naming both
    std::tie(out, rc) = tarvol_meshes::tool(d, "-in sq1.meshb -sol essai.sol -pk " + std::to_string(k + 1) + " -out n.sol");
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("INVALID DEGREE OF SOLUTION"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(d + "/n.sol"));
  }
}

TEST(EntriesHold, TarvolDebugOutputWaitsForADebugVerbosity) {
  const std::string d = folder("eh_dbg");
  // the metric: no debug file at the default verbosity, the file at 3
  auto [out, rc] = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -pk 2 -c 300");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_FALSE(fs::exists(d + "/debug.txt"));
  std::tie(out, rc) = tarvol_meshes::tool(d, "-in sq.meshb -fun 3 -pk 2 -c 300 -v 3");
  EXPECT_EQ(rc, 0) << out;
  const std::string dbg = slurp(d + "/debug.txt");
  // If polDifs were missing, find would give npos and this would fail. If only polGrdDifs were
  // missing, npos on the right would let it pass, so the next line checks that one by itself.
  EXPECT_LT(dbg.find("  polDifs\n"), dbg.find("  polGrdDifs\n")) << dbg.substr(0, 200);
  EXPECT_NE(dbg.find("  polGrdDifs\n"), std::string::npos);
  // the Lp error on tetrahedra: no two lines per element at the default verbosity
  std::tie(out, rc) = tarvol_meshes::tool(d, "-in cube.meshb -fun 11 -pk 2 -errlp 2 -out e");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("tetra "), std::string::npos) << out;
  EXPECT_EQ(out.find("doftet"), std::string::npos) << out;
  // Kept for comparison with the verbose run at the end, where the first 40 characters cover the
  // label and the count after it. substr throws when the line is not found, which fails the test.
  const std::string dofLine = out.substr(out.find("  Number of degrees of freedom"));
  std::tie(out, rc) = tarvol_meshes::tool(d, "-in cube.meshb -fun 11 -pk 2 -errlp 2 -out e -v 3");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("\n  tetra 48\n  doftet "), std::string::npos) << out;
  // the same count either way
  EXPECT_EQ(out.substr(out.find("  Number of degrees of freedom")).substr(0, 40), dofLine.substr(0, 40));
}

TEST(EntriesHold, TarvolNeverWritesThroughAPlantedLink) {
  const std::string d = folder("eh_link");
  const std::string elsewhere = fresh("eh_link_target");
  // Lies outside the run's folder, so a change to it can only come through the link.
  std::ofstream(elsewhere + "/keep.txt") << "precious\n";
  struct Case {
    const char* name;
    const char* args;
    int rc;  // the debug file is no result: its refusal is a warning
  } cases[] = {{"debug.txt", "-in sq.meshb -fun 3 -pk 2 -c 300 -v 3", 0},
               {"met.p1.sol", "-in sq.meshb -fun 3 -pk 2 -c 300", 1},
               {"essai.sol", "-in sq1.meshb -fun 3 -pk 2 -solwrite", 1}};
  for (const Case& c : cases) {
    // The two targets catch different harm: an existing file could be overwritten or emptied, and
    // a missing one could be created through the dangling link.
    for (const char* target : {"keep.txt", "absent.txt"}) {
      const std::string link = d + "/" + c.name, aim = elsewhere + "/" + target;
      fs::remove(link);
      fs::create_symlink(aim, link);
      const auto [out, rc] = tarvol_meshes::tool(d, c.args);
      EXPECT_EQ(rc, c.rc) << c.args << "\n" << out;
      EXPECT_NE(out.find(std::string(c.name) + " IS A SYMBOLIC LINK: NOT WRITTEN THROUGH"), std::string::npos)
          << c.args << "\n"
          << out;
      // The link itself must survive and still point at the same place: the run may neither follow
      // it nor replace it with a file of its own.
      EXPECT_TRUE(fs::is_symlink(link)) << c.name;
      EXPECT_EQ(fs::read_symlink(link).string(), aim);
      EXPECT_EQ(slurp(elsewhere + "/keep.txt"), "precious\n") << c.name;
      EXPECT_FALSE(fs::exists(elsewhere + "/absent.txt")) << c.name;
      // The link has to go before the plain file is made below, since ofstream follows links and
      // would itself write in the other folder.
      fs::remove(link);
    }
    // a regular file of the name is replaced by the run's
    std::ofstream(d + "/" + c.name) << "old\n";
    const auto [out, rc] = tarvol_meshes::tool(d, c.args);
    EXPECT_EQ(rc, 0) << c.args << "\n" << out;
    // The same name that ended two of the runs with 1 while it was a link is accepted as a regular
    // file, and its old bytes must be gone.
    EXPECT_NE(slurp(d + "/" + c.name), "old\n") << c.name;
    fs::remove(d + "/" + c.name);
  }
  // no temporary file is left beside the fixed names
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

TEST(EntriesHold, TarvolNamesADamagedMesh) {
  const std::string d = fresh("eh_mesh");
  auto m = tarvol_meshes::square(3);
  struct Case {
    const char* what;
    std::string line;
  } cases[] = {{"nan", "VERTEX 6 OF bad.mesh HAS A COORDINATE THAT IS NO FINITE NUMBER"},
               {"inf", "VERTEX 6 OF bad.mesh HAS A COORDINATE THAT IS NO FINITE NUMBER"},
               {"count", "Cannot open mesh file bad.mesh: keyword Vertices"}};
  for (const Case& c : cases) {
    {
      // The enclosing block closes the stream, so the whole text is on disk before the tool opens
      // the mesh.
      std::ofstream f(d + "/bad.mesh");
      f << "MeshVersionFormatted 2\nDimension 2\nVertices\n" << (c.what == std::string("count") ? 2000000000 : m.nv())
        << "\n";
      // The mesh arrays count from 1 with three numbers per entry: vertex i has x at crd[3 * i]
      // and y at crd[3 * i + 1], and triangle e starts at lin[3 * e].
      for (int i = 1; i <= m.nv(); ++i) {
        // Only the x of vertex 6 is damaged, with the word nan or inf itself as its text. In the
        // count case the vertices are sound and only the announced number is wrong.
        if (i == 6 && c.what != std::string("count"))
          f << c.what << " " << m.crd[3 * i + 1] << " 0\n";
        else
          f << m.crd[3 * i] << " " << m.crd[3 * i + 1] << " 0\n";
      }
      f << "Triangles\n" << m.ne() << "\n";
      for (int e = 1; e <= m.ne(); ++e) f << m.lin[3 * e] << " " << m.lin[3 * e + 1] << " " << m.lin[3 * e + 2] << " 0\n";
      f << "End\n";
    }
    // The metric, the Lp error and the solution writer are separate uses of the mesh, and each
    // must stop at the damage with the same line.
    for (const char* mode : {"-fun 3 -pk 2", "-fun 3 -pk 2 -errlp 2", "-fun 3 -pk 2 -solwrite"}) {
      const auto [out, rc] = tarvol_meshes::tool(d, std::string("-in bad.mesh ") + mode);
      EXPECT_EQ(rc, 1) << c.what << " " << mode << "\n" << out;
      EXPECT_NE(out.find(c.line), std::string::npos) << c.what << " " << mode << "\n" << out;
      // The message must name the bad input, not a numerical failure that it would cause further
      // on.
      EXPECT_EQ(out.find("singular"), std::string::npos) << out;
    }
    if (c.what == std::string("count")) {
      // The reason is asked for as well as the keyword: two billion announced lines cannot fit in
      // so small a file, and the number is quoted back.
      const auto [out, rc] = tarvol_meshes::tool(d, "-in bad.mesh -fun 3");
      EXPECT_NE(out.find("count 2000000000 is wrong, that many lines cannot fit"), std::string::npos) << out;
    }
  }
}

TEST(EntriesHold, TarvolSurfaceMeshKeepsAGivenMeshEnding) {
  const readers::InDir here("eh_shape");
  ASSERT_TRUE(here.ok());
  // the plane z = 0 through its parameters
  QwkSurface plane;
  // Fills six vectors of three: the point (u, v, 0), the derivative (1, 0, 0) along u from r[3],
  // the derivative (0, 1, 0) along v from r[6], and nine zeros for the second derivatives, since a
  // plane has no curvature. Clearing all 18 first leaves only four entries to set.
  plane.evaluate = [](const void*, const double* uv, double* r) {
    for (int i = 0; i < 18; ++i) r[i] = 0;
    r[0] = uv[0], r[1] = uv[1], r[3] = 1, r[7] = 1;
    return 0;
  };
  // Both arrays count from 1 in steps of three, so the leading three zeros are unused. The points
  // are (0, 0), (1, 0) and (0, 1), joined by the single triangle 1 2 3.
  const double uv[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int tri[] = {0, 0, 0, 1, 2, 3};
  struct Case {
    // A mesh ending is kept as given; another name gets .meshb added, and an ending that is not a
    // mesh's, as in w.o, stays part of the name.
    const char* given;
    const char* written;
  } cases[] = {{"x.meshb", "x.meshb"}, {"y", "y.meshb"}, {"z.mesh", "z.mesh"}, {"w.o", "w.o.meshb"}};
  for (const Case& c : cases) {
    int ok = 0;
    capture::output_of([&] { ok = qwk_writeShape(&plane, 1, 3, 1, uv, tri, c.given); });
    EXPECT_EQ(ok, 1) << c.given;
    EXPECT_TRUE(fs::exists(c.written)) << c.given;
    // Catches an ending added twice, such as x.meshb.meshb.
    EXPECT_FALSE(fs::exists(std::string(c.written) + ".meshb")) << c.given;
    // The file must also read back as a valid mesh: a right triangle with legs of 1 has area 0.5.
    EXPECT_NEAR(valid::expect_valid(c.written, false).area, 0.5, 1e-12) << c.given;
  }
}

}  // namespace entries_hold
