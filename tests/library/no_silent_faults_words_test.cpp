// One rule for the words and references every entry takes: vardo.a, the plain launch
// (vardoa_launch), the layer library's run (vardoa_launchvrent) and the handle's option texts refuse
// a word that reads as an option no row takes, whatever its spelling, with the usage code and one
// line naming it; every list that names surfaces, lines or domains refuses a reference the mesh
// does not carry, and a surface named wall and symmetry plane, with the usage code on every road;
// the layer run refuses a mesh without tetrahedra with the file code and writes nothing; and the
// plain launch never opens its log over a file the run reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "include/vardoa.h"
#include "zub_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// The unit box meshed by gmsh, unstructured, as "box.mesh" (surfaces 1 to 6, lines 1 to 12, the
// tetrahedra of reference 1), and a turned cylinder as "cyl.mesh" (surfaces and lines 1 to 3);
// with `dim` 2 their surface meshes alone.
bool gmsh_model(const std::string& name, const std::string& shape, int dim = 3) {
  std::ofstream(name + ".geo") << "SetFactory(\"OpenCASCADE\");\n" << shape << "Mesh.CharacteristicLengthMax = 0.4;\n";
  const std::string cmd =
      "gmsh -" + std::to_string(dim) + " " + name + ".geo -format mesh -o " + name + ".mesh > " + name + ".log 2>&1";
  return std::system(cmd.c_str()) == 0 && fs::exists(name + ".mesh");
}
const char* const kBox = "Box(1) = {0, 0, 0, 1, 1, 1};\n";
const char* const kCylinder = "Cylinder(1) = {0, 0, 0, 0.3, 0.5, 0.8, 0.4};\n";
const char* const kSphere = "Sphere(1) = {0.2, 0.1, 0, 0.7};\n";

struct Said {
  int code = -1;
  std::string log;
};

// vardo.a as users run it (its output and error streams together).
Said vardo(const std::string& words) {
  const fixtures::RunResult r = fixtures::run_vardo(words);
  return {r.status, r.out + r.err};
}

// The layer run and the plain launch on the same words, with the small memory of the program's
// runs (run_vardo), their streams in a log file.
Said layers(const std::string& words, const char* logfile = "run.log") {
  Said s;
  s.code = vardoa_launchvrent(("vardo.a " + words + " -gmem 0.25").c_str(), logfile);
  if (logfile) s.log = readers::slurp(logfile);
  return s;
}
Said launch(const std::string& words, const char* logfile = "run.log") {
  VardoaInterface* itf = vardoa_NewInterface();
  Said s;
  s.code = vardoa_launch(("vardo.a " + words + " -gmem 0.25").c_str(), 0, nullptr, logfile, itf);
  vardoa_FreeInterface(itf);
  if (logfile) s.log = readers::slurp(logfile);
  return s;
}

// The words refused with the usage code and `line` by vardo.a, the plain launch and the layer run
// (which takes the words `layer` besides) on the roads `on`.
enum Roads { every_road, layer_run, not_layer_run };
void expect_refused(const std::string& words, const std::string& layer, const std::string& line,
                    Roads on = every_road) {
  std::vector<Said> said;
  if (on != not_layer_run) said.push_back(layers(words + layer));
  if (on != layer_run) said.insert(said.end(), {vardo(words), launch(words)});
  for (const Said& s : said) {
    EXPECT_EQ(s.code, VARDOA_ERROR_USAGE) << s.log;
    EXPECT_NE(s.log.find(line), std::string::npos) << s.log;
  }
  for (const char* o : {"o.mesh", "o.meshb"}) EXPECT_FALSE(fs::exists(o)) << o;
}

// The names of the working folder.
std::set<std::string> folder() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// A word that reads as an option and that no row takes ends every entry with the usage code and
// the line naming it, wherever it stands (before "-in" too, or without it), where it was ignored
// with a warning and the run went on without the option meant. The values the rows take stay
// values: a negative number after an option that takes one, a leading integer, "2.4" as a range
// and a backwards range as no value.
TEST(NoSilentFaults, OptionWordsNoRowTakesEndEveryEntryWithTheUsageCode) {
  readers::InDir dir("nsf_words");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  const struct {
    const char* words;  // before "-in"
    const char* word;   // the word the line names
    const char* meant;  // the option the line names as meant, or null
  } rows[] = {
      {"--hmax 0.3", "--hmax", "-hmax"},
      {"-HMAX 0.3", "-HMAX", "-hmax"},
      {"-hmax=0.3", "-hmax=0.3", "-hmax"},
      {"-Hmax:0.3", "-Hmax:0.3", "-hmax"},
      {"\u2014hmax 0.3", "\u2014hmax", "-hmax"},                     // an em dash
      {"\u2013hmax 0.3", "\u2013hmax", "-hmax"},                     // an en dash
      {"\u2212hmax 0.3", "\u2212hmax", "-hmax"},                     // a minus sign
      {"\u00A0-hmax 0.3", "\u00A0-hmax", "-hmax"},                   // a no-break space before the dash
      {"\u2010bl-surf-ids 1", "\u2010bl-surf-ids", "-bl-surf-ids"},  // a hyphen
      {"-bl-surfids 1", "-bl-surfids", nullptr},                     // a damaged layer word
      {"-bl-frobnicate 3", "-bl-frobnicate", nullptr},
      {"-hgrd 2", "-hgrd", nullptr},
      {"-5", "-5", nullptr},  // a number no option takes
      {"-", "-", nullptr},
      {"-htar -0.5", "-0.5", nullptr},   // "-htar" takes no negative height
      {"-bl-freeze -2", "-2", nullptr},  // nor "-bl-freeze" a negative count
  };
  const zubtest::Handle h = zubtest::built_cube(2, 20000);
  ASSERT_TRUE(h);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.words);
    const std::string line = std::string("UNKNOWN OPTION ") + r.word +
                             (r.meant ? std::string(" (THE OPTION IS WRITTEN ") + r.meant + ")" : " \n");
    expect_refused(std::string(r.words) + " -in box.mesh -out o -hmax 0.5", " -bl-surf-ids 1 -bl-initial-spacing 0.02",
                   line);
    // the handle's option text: an unusable argument
    testing::internal::CaptureStdout();
    const int code = zubi_adapmesh(h.get(), r.words);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, ZUB_ERROR_ARGUMENT) << out;
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
  // the words without "-in": not a launch without input (which runs nothing) but the usage code
  EXPECT_EQ(vardo("--in box.mesh -hmax 0.5").code, 15);
  EXPECT_EQ(launch("--in box.mesh -hmax 0.5").code, VARDOA_ERROR_USAGE);
  EXPECT_EQ(layers("--in box.mesh -bl-surf-ids 1").code, VARDOA_ERROR_USAGE);
  // and a value refused before "-in" is refused by the launches as by vardo.a
  EXPECT_EQ(vardo("-hmax abc -in box.mesh").code, 15);
  EXPECT_EQ(launch("-hmax abc -in box.mesh").code, VARDOA_ERROR_USAGE);
  EXPECT_EQ(layers("-hmax abc -in box.mesh -bl-surf-ids 1").code, VARDOA_ERROR_USAGE);
  EXPECT_EQ(launch("-hmax 0.5").code, VARDOA_NOT_RUN);

  // the values the rows take, negative ones among them, run on every entry
  const std::string taken = "-tunit -1 -nunit -3 -rdg-tol -45 -adap-surf-ids 1.6 -keep-line-ids 12-3 -v 1.9";
  const Said v = vardo("-in box.mesh -out o.meshb -hmax 0.5 " + taken);
  EXPECT_EQ(v.code, 0) << v.log;
  valid::expect_valid("o.meshb");
  const Said l = launch("-in box.mesh -out o -hmax 0.5 " + taken);
  EXPECT_EQ(l.code, VARDOA_SUCCESS) << l.log;
  const Said b =
      layers("-in box.mesh -out o -hmax 0.5 -bl-surf-ids 1 -bl-initial-spacing 0.02 -bl-max-layer 2 " + taken);
  EXPECT_EQ(b.code, VARDOA_SUCCESS) << b.log;
  for (const Said* s : {&v, &l, &b}) EXPECT_EQ(s->log.find("UNKNOWN OPTION"), std::string::npos) << s->log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zubi_adapmesh(h.get(), "-hmax 0.5 -tunit -1 -nunit -3"), ZUB_SUCCESS);
  testing::internal::GetCapturedStdout();
}

// Every other word no row takes ends every entry the same way, where it was ignored with a warning
// (or taken for a value the record reads as "not given") and the run went on without it: a file
// option given twice, a word that is no option nor the value of one, and a value no field of the
// option can hold or that the option cannot mean.
TEST(NoSilentFaults, WordsAndValuesNoRowTakesEndEveryEntryWithTheUsageCode) {
  readers::InDir dir("nsf_values");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  const struct {
    const char* words;  // after "-in box.mesh -out o -hmax 0.5"
    const char* line;
  } rows[] = {
      {"-out p", "OPTION -out GIVEN TWICE: A RUN TAKES ONE"},
      {"-in box.mesh", "OPTION -in GIVEN TWICE: A RUN TAKES ONE"},
      {"-met a.sol -met b.sol", "OPTION -met GIVEN TWICE: A RUN TAKES ONE"},
      {"-met-from a.sol -met b.sol -met c.sol", "-met IS NOT TAKEN WITH -met-from: ONE METRIC A RUN"},
      {"stray", "\"stray\" IS NO OPTION NOR THE VALUE OF ONE"},
      {"0.3", "\"0.3\" IS NO OPTION NOR THE VALUE OF ONE"},  // a second value
      {"-nosurf 1", "\"1\" IS NO OPTION NOR THE VALUE OF ONE"},
      {"-htar 0", "\"0\" IS NO OPTION NOR THE VALUE OF ONE"},
      {"-logfile -v", "NO VALUE GIVEN FOR OPTION -logfile (\"-v\" IS AN OPTION)"},
      {"-itp -hmin 0.1", "NO VALUE GIVEN FOR OPTION -itp (\"-hmin\" IS AN OPTION)"},
      {"-hgrad inf", "INVALID VALUE \"inf\" FOR OPTION -hgrad: NOT A FINITE NUMBER"},
      {"-hmin 1e400", "INVALID VALUE \"1e400\" FOR OPTION -hmin: NOT A FINITE NUMBER"},
      {"-v 99999999999", "INVALID VALUE \"99999999999\" FOR OPTION -v: BEYOND THE RANGE OF INTEGERS"},
      {"-rmax 0.5", "INVALID VALUE \"0.5\" FOR OPTION -rmax: A RATIO IS 1 OR MORE"},
      {"-imem 0", "INVALID VALUE \"0\" FOR OPTION -imem: A MEMORY MUST BE POSITIVE"},
      {"-cfac 0", "INVALID VALUE \"0\" FOR OPTION -cfac: A FACTOR MUST NOT BE 0"},
      {"-fun 7", "INVALID VALUE \"7\" FOR OPTION -fun: NO TEST FUNCTION OF THAT NUMBER"},
      {"-surf 0", "INVALID VALUE \"0\" FOR OPTION -surf: THE SURFACE METRIC IS 1"},
      {"-split-with metis", "INVALID VALUE \"metis\" FOR OPTION -split-with: UNKNOWN PARTITIONING METHOD"},
      {"-keep-surf-ids 99999999999", "FOR OPTION -keep-surf-ids: A NUMBER BEYOND THE RANGE OF INTEGERS"},
      {"-adap-domn-ids 1-20000000", "FOR OPTION -adap-domn-ids: MORE VALUES THAN A LIST HOLDS"},
      {"-adap-line-ids ,", "INVALID VALUE \",\" FOR OPTION -adap-line-ids: AN EMPTY LIST"},
      {"-hmax-fields 0.1,abc", "INVALID VALUE \"0.1,abc\" FOR OPTION -hmax-fields: NOT A LIST OF NUMBERS"},
      {"-lp-fields 2,inf", "INVALID VALUE \"2,inf\" FOR OPTION -lp-fields: A NUMBER THAT IS NOT FINITE"},
      // a per-field list of another count than the fields (it was left out, with an error line)
      {"-lp-fields 2", "A PER-FIELD LIST (ABOVE) IS GIVEN WITHOUT A SOLUTION (-sol)"},
      {"-sol two.sol -p 2 -c 500 -hmax-fields 0.1",
       "A PER-FIELD LIST (ABOVE) MUST GIVE ONE VALUE FOR EACH OF THE 2 FIELD(S) OF THE SOLUTION"},
      {"-sol two.sol -p 2 -c 500 -active-fields 1,0,1",
       "A PER-FIELD LIST (ABOVE) MUST GIVE ONE VALUE FOR EACH OF THE 2 FIELD(S) OF THE SOLUTION"},
  };
  // two fields at the vertices of the box
  const std::size_t nv = valid::read("box.mesh").xyz.size();
  readers::write_sol("two.sol", 2, 3, {GmfSca, GmfSca}, std::vector<std::vector<double>>(nv, {1.0, 2.0}));
  const zubtest::Handle h = zubtest::built_cube(2, 20000);
  ASSERT_TRUE(h);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.words);
    expect_refused(std::string("-in box.mesh -out o -hmax 0.5 ") + r.words, " -bl-surf-ids 1 -bl-initial-spacing 0.02",
                   r.line);
    // the handle's option text (without the input and output, which it does not take)
    const std::string words = r.words;
    // (a file option, or one of a road the handle never runs, is refused by the handle's text
    // before its value is read: its own test)
    if (words.starts_with("-in ") || words.starts_with("-out ") || words.starts_with("-met") ||
        words.starts_with("-logfile ") || words.starts_with("-itp ") || words.starts_with("-split-with ") ||
        words.find("-fields") != std::string::npos)
      continue;
    testing::internal::CaptureStdout();
    const int code = zubi_adapmesh(h.get(), r.words);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, ZUB_ERROR_ARGUMENT) << out;
    EXPECT_NE(out.find(r.line), std::string::npos) << out;
  }
}

// Every list of the tables that names surfaces, lines or domains refuses, on vardo.a, the plain
// launch and the layer run alike, a reference the mesh does not carry (beyond its references beside
// one it carries, 0, past the end of a range), with the usage code and a line naming the reference
// and the list, before any work: the run without it would not be the run asked. A surface named
// both a wall and a symmetry plane ends every road with the same code and line, whether the command
// line or the layer data file names it; the handle's operations refuse the references of their
// option strings too.
TEST(NoSilentFaults, ReferencesNoEntityCarriesAreRefusedInEveryListOnEveryRoad) {
  readers::InDir dir("nsf_refs");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  ASSERT_TRUE(gmsh_model("cyl", kCylinder)) << readers::slurp("cyl.log");
  const struct {
    const char* option;
    const char* what;  // the line's words before the reference
    Roads on = every_road;
  } lists[] = {
      {"-bl-surf-ids", "NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE"},
      {"-bl-sym-ids", "NO BOUNDARY TRIANGLE CARRIES THE SYMMETRY REFERENCE"},
      {"-adap-surf-ids", "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE"},
      {"-keep-surf-ids", "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE"},
      {"-recover-surf-ids", "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE"},
      {"-geoapp-surf-ids", "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE"},
      {"-adap-line-ids", "NO EDGE CARRIES THE LINE REFERENCE"},
      {"-keep-line-ids", "NO EDGE CARRIES THE LINE REFERENCE"},
      {"-bl-line-ids", "NO EDGE CARRIES THE LINE REFERENCE"},
      {"-adap-domn-ids", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE"},
      {"-keep-domn-ids", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE"},
      {"-discard-hessian-domn-ids", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE"},
      {"-blend-domn-ids", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE"},
      // (the layer run takes no tetrahedra kept aside: the file code)
      {"-hybrid-domn-ids", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE", not_layer_run},
  };
  // (the value, the reference refused: beyond every reference beside one carried, none, the end of a
  // range): the box carries surfaces 1 to 6, lines 1 to 12 and domain 1, the cylinder surfaces and
  // lines 1 to 3 and domain 1
  const struct {
    const char* mesh;
    const char* value;
    const char* missing;
  } values[] = {{"box.mesh", "1,99", "99"}, {"cyl.mesh", "0", "0"}, {"cyl.mesh", "1-4", "4"}};
  for (const auto& val : values) {
    // instrumented, one value of the box: the others stop at the same check
    if (vardo_test_sanitized() && std::string(val.value) != "1,99") continue;
    for (const auto& list : lists) {
      SCOPED_TRACE(std::string(val.mesh) + " " + list.option + " " + val.value);
      const std::string line = std::string(list.what) + " " + val.missing + " (" + list.option + ")";
      const bool walls = std::string(list.option) == "-bl-surf-ids";
      expect_refused(std::string("-in ") + val.mesh + " -out o -hmax 0.5 " + list.option + " " + val.value,
                     std::string(walls ? "" : " -bl-surf-ids 2") + " -bl-initial-spacing 0.02", line, list.on);
    }
  }

  // the surfaces a size source names are a list as well: vardo.a and the plain launch
  std::ofstream("far.src") << "volume h 0.3\n# the wing\nsurface 2 99 h 0.1\n";
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "vardo.a, -source" : "launch, -source");
    const std::string words = "-in box.mesh -out o -hmax 0.5 -source far.src";
    const Said r = plain ? vardo(words) : launch(words);
    EXPECT_EQ(r.code, 15) << r.log;
    EXPECT_NE(r.log.find("NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 99 (SOURCE 2 OF -source)"),
              std::string::npos)
        << r.log;
    for (const char* o : {"o.mesh", "o.meshb", "o.sol", "o.solb"}) std::remove(o);
  }

  // the handle's operations read the same lists of their option strings (the cube of the handle
  // carries surfaces 1 to 6 and domain 1, no line): the usage code, the mesh as it was
  {
    const zubtest::Handle h = zubtest::built_cube(2, 20000);
    ASSERT_TRUE(h);
    int before = 0;
    zubi_getnbrtetrahedra(h.get(), &before);
    const struct {
      int (*call)(ZubHandle*, const char*);
      const char* options;
      const char* line;
    } calls[] = {
        {zubi_adapmesh, "-hmax 0.5 -keep-surf-ids 2,7",
         "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 7 (-keep-surf-ids)"},
        {zubi_adapmesh, "-hmax 0.5 -adap-domn-ids 2", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE 2 (-adap-domn-ids)"},
        {zubi_adapmesh, "-hmax 0.5 -keep-line-ids 1", "NO EDGE CARRIES THE LINE REFERENCE 1 (-keep-line-ids)"},
        {zubi_smoothsurfacemesh, "-adap-surf-ids 0",
         "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 0 (-adap-surf-ids)"},
        {zubi_smoothvolumemesh, "-keep-domn-ids 9", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE 9 (-keep-domn-ids)"},
    };
    for (const auto& c : calls) {
      SCOPED_TRACE(c.options);
      testing::internal::CaptureStdout();
      const int code = c.call(h.get(), c.options);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(code, VARDOA_ERROR_USAGE) << out;
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
      int after = 0;
      zubi_getnbrtetrahedra(h.get(), &after);
      EXPECT_EQ(after, before);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(zubi_adapmesh(h.get(), "-hmax 0.5 -keep-surf-ids 2,6 -adap-domn-ids 1"), ZUB_SUCCESS);
    testing::internal::GetCapturedStdout();
  }

  // one surface a wall and a symmetry plane, from the command line or the data file
  std::ofstream("both.vrent") << "blreference 1 1\nblsymmetryreference 2 3 1\ninitialspacing 0.02\n";
  std::ofstream("gap.vrent") << "blreference 1 1\nblsymmetryreference 1 99\ninitialspacing 0.02\n";
  std::ofstream("imprint.vrent") << "blreference 1 1\nblimprintreference 1 42\ninitialspacing 0.02\n";
  std::ofstream("periodic.vrent") << "blreference 1 1\nblperiodicimprintreference 2 2 42\ninitialspacing 0.02\n";
  const struct {
    const char* words;
    bool vardo;  // vardo.a and the plain launch take the words (not the data file)
    const char* line;
  } conflicts[] = {
      {"-bl-surf-ids 1 -bl-sym-ids 1", true,
       "THE SURFACE 1 IS NAMED A WALL (-bl-surf-ids) AND A SYMMETRY PLANE (-bl-sym-ids)"},
      {"-bl-surf-ids 1,2 -bl-sym-ids 3,2,2", true,
       "THE SURFACE 2 IS NAMED A WALL (-bl-surf-ids) AND A SYMMETRY PLANE (-bl-sym-ids)"},
      {"-bl-data both.vrent", false,
       "THE SURFACE 1 IS NAMED A WALL (blreference OF THE LAYER DATA FILE both.vrent) AND A SYMMETRY PLANE "
       "(blsymmetryreference OR blimprintreference OF THE LAYER DATA FILE both.vrent)"},
      {"-bl-data both.vrent -bl-sym-ids 1", false,
       "THE SURFACE 1 IS NAMED A WALL (blreference OF THE LAYER DATA FILE both.vrent) AND A SYMMETRY PLANE "
       "(-bl-sym-ids)"},
      {"-bl-data gap.vrent", false,
       "NO BOUNDARY TRIANGLE CARRIES THE SYMMETRY REFERENCE 99 (blsymmetryreference OR blimprintreference OF THE LAYER "
       "DATA FILE gap.vrent)"},
      {"-bl-data imprint.vrent", false,
       "NO BOUNDARY TRIANGLE CARRIES THE SYMMETRY REFERENCE 42 (blsymmetryreference OR blimprintreference OF THE LAYER "
       "DATA FILE imprint.vrent)"},
      {"-bl-data periodic.vrent", false,
       "NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE 42 (blperiodicimprintreference OF THE LAYER DATA FILE "
       "periodic.vrent)"},
  };
  for (const char* mesh : {"box.mesh", "cyl.mesh"}) {
    if (vardo_test_sanitized() && std::string(mesh) != "box.mesh") continue;
    for (const auto& c : conflicts) {
      SCOPED_TRACE(std::string(mesh) + " " + c.words);
      expect_refused(std::string("-in ") + mesh + " -out o -hmax 0.5 -bl-initial-spacing 0.02 " + c.words, "", c.line,
                     c.vardo ? every_road : layer_run);
    }
  }

  // every list naming what the cylinder carries runs, on vardo.a and the layer run
  const std::string carried =
      "-in cyl.mesh -out o.meshb -hmax 0.5 -bl-surf-ids 2 -bl-sym-ids 1 -bl-initial-spacing 0.02 "
      "-bl-max-layer 2 -keep-surf-ids 3 -recover-surf-ids 1-3 -geoapp-surf-ids 2 "
      "-keep-line-ids 1,3 -bl-line-ids 2 -keep-domn-ids 1 -discard-hessian-domn-ids 1";
  const Said v = vardo(carried);
  EXPECT_EQ(v.code, 0) << v.log;
  valid::expect_valid("o.meshb");
  fs::remove("o.meshb");
  const Said b = layers(carried);
  EXPECT_EQ(b.code, VARDOA_SUCCESS) << b.log;
  valid::expect_valid("o.meshb");
}

// The layer run on a mesh without tetrahedra (surface meshes of several shapes, text and binary,
// and a volume mesh whose tetrahedra "-ignore-vol" leaves out) returns the file code the header
// gives for an input that is not tetrahedral, with its line, and writes nothing, where it ended a
// success with the surface alone written or ended 13.
TEST(NoSilentFaults, LayerRunOnAMeshWithoutTetrahedraEndsWithTheFileCodeWritingNothing) {
  readers::InDir dir("nsf_surface");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("sbox", kBox, 2)) << readers::slurp("sbox.log");
  ASSERT_TRUE(gmsh_model("scyl", kCylinder, 2)) << readers::slurp("scyl.log");
  ASSERT_TRUE(gmsh_model("ssph", kSphere, 2)) << readers::slurp("ssph.log");
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  // the cylinder's surface in binary, with a keyword of no tetrahedra
  {
    const valid::Mesh s = valid::read("scyl.mesh");
    ASSERT_FALSE(s.faces.empty());
    fixtures::TetMesh t;
    for (const valid::P3& p : s.xyz) t.add_vertex(p[0], p[1], p[2]);
    for (std::size_t k = 0; k < s.faces.size(); ++k)
      t.add_tri(s.faces[k][0], s.faces[k][1], s.faces[k][2], s.face_ref[k]);
    ASSERT_TRUE(fixtures::write_mesh("bcyl.meshb", t));
  }
  const struct {
    const char* in;
    const char* more;
  } rows[] = {{"sbox.mesh", ""},  {"scyl.mesh", ""}, {"ssph.mesh", ""},
              {"bcyl.meshb", ""}, {"bcyl", ""},      {"box.mesh", "-ignore-vol"}};
  for (const auto& r : rows) {
    for (const char* walls :
         {"-bl-surf-ids 1 -bl-initial-spacing 0.02", "-bl-surf-ids 1,2 -bl-initial-spacing 0.01 -bl-hybrid"}) {
      SCOPED_TRACE(std::string(r.in) + " " + r.more + " " + walls);
      const std::set<std::string> before = folder();
      const std::string input = readers::slurp(fs::exists(r.in) ? r.in : std::string(r.in) + ".meshb");
      const auto t0 = std::chrono::steady_clock::now();
      const Said b = layers(std::string("-in ") + r.in + " -out o " + r.more + " " + walls + " -hmax 0.5", nullptr);
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
      EXPECT_EQ(b.code, VARDOA_ERROR_IO);
      EXPECT_EQ(folder(), before) << "the run wrote a file";
      EXPECT_EQ(readers::slurp(fs::exists(r.in) ? r.in : std::string(r.in) + ".meshb"), input);
    }
    testing::internal::CaptureStderr();
    const int code = vardoa_launchvrent((std::string("vardo.a -in ") + r.in + " -out o " + r.more +
                                         " -bl-surf-ids 1 -bl-initial-spacing 0.02 -gmem 0.25")
                                            .c_str(),
                                        nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, VARDOA_ERROR_IO);
    EXPECT_NE(err.find("THE LAYER RUN TAKES TETRAHEDRAL MESHES ONLY: "), std::string::npos) << err;
    EXPECT_NE(err.find(" HOLDS NO TETRAHEDRON"), std::string::npos) << err;
  }
}

// The plain launch refuses a log named as a file its run reads (the mesh under its name, its bare
// name or a link to it, the metric, a side file the run reads, the metric read beside the mesh of
// "-back", "-met-from" or "-insert") before it opens the log, as vardo.a and the layer run refuse
// theirs: the file keeps its bytes. A new log name runs.
TEST(NoSilentFaults, LaunchLogIsNeverWrittenOverAFileItsRunReads) {
  readers::InDir dir("nsf_launch_log");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("cyl", kCylinder)) << readers::slurp("cyl.log");
  readers::write_sol("cyl.sol", 2, 3, {GmfSymMat},
                     std::vector<std::vector<double>>(valid::read("cyl.mesh").xyz.size(), {25, 0, 25, 0, 0, 25}));
  ASSERT_EQ(::symlink("cyl.mesh", "link.log"), 0);
  std::ofstream("cyl.adap") << "not read as a log\n";
  // meshes whose metric the run reads beside them: "-back", "-met-from", "-insert"
  for (const char* m : {"b1", "m1", "p1"}) {
    fs::copy_file("cyl.mesh", std::string(m) + ".mesh");
    fs::copy_file("cyl.sol", std::string(m) + ".sol");
  }
  const struct {
    const char* words;
    const char* log;
    const char* is;  // the file the line names
  } rows[] = {
      {"-in cyl.mesh -out o", "cyl.mesh", "cyl.mesh"}, {"-in cyl -out o", "cyl.mesh", "cyl.mesh"},
      {"-in cyl.mesh -out o", "link.log", "cyl.mesh"}, {"-in cyl.mesh -met cyl.sol -out o", "cyl.sol", "cyl.sol"},
      {"-in cyl.mesh -out o", "cyl.adap", "cyl.adap"},
      {"-in cyl.mesh -back b1.mesh -out o", "b1.sol", "b1.sol"},
      {"-in cyl.mesh -met-from m1.mesh -out o", "m1.sol", "m1.sol"},
      {"-in cyl.mesh -insert p1.mesh -out o", "p1.sol", "p1.sol"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.words) + " logged to " + r.log);
    const std::string before = readers::slurp(r.log);
    VardoaInterface* itf = vardoa_NewInterface();
    testing::internal::CaptureStderr();
    const int code =
        vardoa_launch((std::string("vardo.a ") + r.words + " -hmax 0.5 -gmem 0.25").c_str(), 0, nullptr, r.log, itf);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vardoa_FreeInterface(itf), 0);
    EXPECT_EQ(code, VARDOA_ERROR_USAGE);
    EXPECT_NE(err.find(std::string("VARDOA_LAUNCH: THE LOG FILE ") + r.log + " IS " + r.is + ", WHICH THE RUN READS"),
              std::string::npos)
        << err;
    EXPECT_EQ(readers::slurp(r.log), before);
    EXPECT_FALSE(fs::exists("o.meshb"));
    // the layer run and vardo.a refuse the same logs
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        vardoa_launchvrent(
            (std::string("vardo.a ") + r.words + " -bl-surf-ids 2 -bl-initial-spacing 0.02 -gmem 0.25").c_str(), r.log),
        VARDOA_ERROR_USAGE);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readers::slurp(r.log), before);
    const Said v = vardo(std::string(r.words) + " -hmax 0.5 -logfile " + r.log);
    EXPECT_EQ(v.code, 15) << v.log;
    EXPECT_EQ(readers::slurp(r.log), before);
  }
  const Said fresh = launch("-in cyl.mesh -met cyl.sol -out o.meshb", "fresh.log");
  EXPECT_EQ(fresh.code, VARDOA_SUCCESS) << fresh.log;
  valid::expect_valid("o.meshb");
}

// A value the option table gives as the option's default ("not given", "no bound") is taken on
// every entry, whatever else the row refuses: a script that writes the default out runs as the one
// that leaves the option out, where "-rmax -1", "-hmin 0", "-c -1" or "-bl-max-layer 0" ended 15.
TEST(NoSilentFaults, EveryOptionGivenItsTableDefaultRunsOnEveryEntry) {
  readers::InDir dir("nsf_defaults");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  // (the option, the record's default as a word)
  const struct {
    const char* option;
    const char* value;
  } defaults[] = {
      {"-imem", "-1"},  {"-mem", "-1"},   {"-gmem", "-1"},         {"-rdg-tol", "160"},
      {"-rdgtol", "160"}, {"-ridge-tolerance", "160"}, {"-surf", "3"}, {"-cfac", "1"},
      {"-cfacaniso", "1"}, {"-nunit", "1"}, {"-tunit", "0.94"},     {"-check-surf-eps", "1e-12"},
      {"-hmax", "1e30"}, {"-hmin", "0"},  {"-rmax", "-1"},         {"-hnor", "-1"},
      {"-hgrad", "-1"}, {"-c", "-1"},     {"-err", "-1"},          {"-cmax", "-1"},
      {"-p", "0"},      {"-geoapp", "0.8"}, {"-geotol", "-1"},     {"-geodev", "-1"},
      {"-v", "1"},      {"-fun", "0"},    {"-dirfun", "0"},        {"-blcut", "-1"},
      {"-bl-max-layer", "0"}, {"-bl-fixed-layer", "0"}, {"-bl-initial-spacing", "-1"},
      {"-bl-grow-factor", "-1"}, {"-bl-acc-factor", "1"}, {"-bl-max-factor", "-1"}, {"-blgrad", "-1"},
      {"-qunchk-vol-smoothing", "-1"}, {"-quality-uncheck-vol-smoothing", "-1"}, {"-qtolqua-smoothing", "-1"},
      {"-qunchk-swap", "-1"}, {"-qunchk-surf-smoothing", "-1"}, {"-qunchk-surf-swap", "-1"},
      {"-nrun", "0"},   {"-steiner", "2"}, {"-npart", "0"},        {"-nproc", "0"},
      {"-itf-ref", "-1"}, {"-numdom", "0 0"}, {"-discard-hessian-yplus", "-1"}, {"-yplus", "-1"},
      {"-blprepro", "0"}, {"-bl-prepro", "0"}, {"-bl-freeze", "0"}, {"-bl-met-freeze", "0"},
      {"-pk", "0"},
  };
  const zubtest::Handle h = zubtest::built_cube(2, 20000);
  ASSERT_TRUE(h);
  std::size_t row = 0;
  for (const auto& d : defaults) {
    // (instrumented: every third option, each on every entry)
    if (vardo_test_sanitized() && row++ % 3 != 0 && std::string(d.option) != "-rmax") continue;
    const std::string given = std::string(d.option) + " " + d.value;
    SCOPED_TRACE(given);
    // the option's default after a value of the run's own, and alone
    const Said v = vardo("-in box.mesh -out o.meshb -hmax 0.5 " + given);
    EXPECT_EQ(v.code, 0) << v.log;
    EXPECT_EQ(v.log.find("INVALID VALUE"), std::string::npos) << v.log;
    EXPECT_TRUE(fs::exists("o.meshb"));
    fs::remove("o.meshb");
    const Said l = launch("-in box.mesh -out o -hmax 0.5 " + given);
    EXPECT_EQ(l.code, VARDOA_SUCCESS) << l.log;
    fs::remove("o.meshb");
    // the handle's adaptation takes the same words
    testing::internal::CaptureStdout();
    const int code = zubi_adapmesh(h.get(), ("-hmax 0.5 " + given).c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, ZUB_SUCCESS) << out;
  }
  // the layer run takes the layer options' defaults beside a wall and a first height of its own
  for (const char* given : {"-bl-max-layer 0", "-bl-grow-factor -1", "-bl-max-factor -1", "-bl-acc-factor 1",
                            "-blgrad -1", "-bl-fixed-layer 0", "-blcut -1", "-rmax -1", "-hmin 0"}) {
    SCOPED_TRACE(std::string("layer run ") + given);
    const Said b =
        layers(std::string("-in box.mesh -out o.meshb -hmax 0.5 -bl-surf-ids 1 -bl-initial-spacing 0.02 ") + given);
    EXPECT_EQ(b.code, VARDOA_SUCCESS) << b.log;
    valid::expect_valid("o.meshb");
    fs::remove("o.meshb");
  }
}

// One rule for a file option given twice and for the file options that exclude each other, in
// either order, on vardo.a, the plain launch and the layer run: the usage code and a line naming
// both, where a second "-bl-data" replaced the first on the layer run, "-met" after "-met-from"
// dropped the metric to build from and "-cad" after "-dist" was read as if alone.
TEST(NoSilentFaults, FileOptionsGivenTwiceOrWithTheOptionTheyExcludeAreRefusedOnEveryEntry) {
  readers::InDir dir("nsf_twice");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  std::ofstream("a.vrent") << "initialspacing 0.02\n";
  std::ofstream("b.vrent") << "initialspacing 0.03\n";
  // every file option of the table given twice (the names need not exist: the words are refused
  // before any file is opened)
  for (const char* option : {"-insert", "-out", "-met", "-met-from", "-back", "-sol", "-itp", "-dir", "-cad",
                             "-dist", "-source", "-metric-hooks", "-periodic-surf", "-periodic-line", "-bl-data"}) {
    SCOPED_TRACE(std::string(option) + " twice");
    expect_refused(std::string("-in box.mesh -hmax 0.5 ") + (std::string(option) == "-out" ? "" : "-out o ") +
                       option + " a.vrent " + option + " b.vrent",
                   " -bl-surf-ids 1 -bl-initial-spacing 0.02",
                   std::string("OPTION ") + option + " GIVEN TWICE: A RUN TAKES ONE");
  }
  // the log of vardo.a, named twice, holds the refusal (the launches write theirs where their call
  // says)
  {
    const Said v = vardo("-in box.mesh -out o -hmax 0.5 -logfile l1.log -logfile l2.log");
    EXPECT_EQ(v.code, 15);
    EXPECT_NE(readers::slurp("l1.log").find("OPTION -logfile GIVEN TWICE: A RUN TAKES ONE"), std::string::npos)
        << readers::slurp("l1.log");
    EXPECT_FALSE(fs::exists("l2.log"));
    for (const Said& s : {launch("-in box.mesh -out o -hmax 0.5 -logfile l1.log -logfile l2.log"),
                          layers("-in box.mesh -out o -hmax 0.5 -bl-surf-ids 1 -bl-initial-spacing 0.02 -logfile l1.log "
                                 "-logfile l2.log")}) {
      EXPECT_EQ(s.code, VARDOA_ERROR_USAGE) << s.log;
      EXPECT_NE(s.log.find("OPTION -logfile GIVEN TWICE: A RUN TAKES ONE"), std::string::npos) << s.log;
    }
  }
  // an alias of the row is the row
  expect_refused("-in box.mesh -out o -hmax 0.5 -periodic-line a.txt -periodic-lines b.txt",
                 " -bl-surf-ids 1 -bl-initial-spacing 0.02", "OPTION -periodic-lines GIVEN TWICE: A RUN TAKES ONE");
  const struct {
    const char* words;
    const char* line;
  } pairs[] = {
      {"-met a.sol -met-from b.sol", "-met-from IS NOT TAKEN WITH -met: ONE METRIC A RUN"},
      {"-met-from a.sol -met b.sol", "-met IS NOT TAKEN WITH -met-from: ONE METRIC A RUN"},
      {"-cad c.step -dist d.sol", "-dist IS NOT TAKEN WITH -cad"},
      {"-dist d.sol -cad c.step", "-cad IS NOT TAKEN WITH -dist"},
      {"-dist d.sol -hmin 0.1 -cad c.step", "-cad IS NOT TAKEN WITH -dist"},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.words);
    expect_refused(std::string("-in box.mesh -out o -hmax 0.5 ") + p.words, " -bl-surf-ids 1 -bl-initial-spacing 0.02",
                   p.line);
    // and the CAD road's words, before "-in" or without it
    if (std::string(p.words).find("-cad") != std::string::npos) {
      const Said c = vardo(std::string(p.words) + " -out o -hmax 0.5");
      EXPECT_EQ(c.code, 15) << c.log;
      EXPECT_NE(c.log.find(p.line), std::string::npos) << c.log;
    }
  }
  // one data file runs
  const Said b = layers("-in box.mesh -out o -hmax 0.5 -bl-surf-ids 1 -bl-data b.vrent -bl-max-layer 2");
  EXPECT_EQ(b.code, VARDOA_SUCCESS) << b.log;
}

// The interface surfaces a plain launch keeps are a list of references as the options' lists are:
// one no triangle carries (beside one it carries, 0) ends the launch with the usage code and the
// line naming it, before any work, where the launch returned SUCCESS with no interface kept.
TEST(NoSilentFaults, LaunchInterfaceSurfacesAreCheckedAsTheOtherLists) {
  readers::InDir dir("nsf_itf");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  ASSERT_TRUE(gmsh_model("cyl", kCylinder)) << readers::slurp("cyl.log");
  const struct {
    const char* mesh;
    std::vector<int> refs;
    int missing;  // 0 with `refused` false: every reference carried
    bool refused;
  } rows[] = {
      {"box.mesh", {99}, 99, true}, {"box.mesh", {2, 99}, 99, true}, {"cyl.mesh", {0}, 0, true},
      {"cyl.mesh", {4}, 4, true},   {"box.mesh", {6}, 0, false},     {"cyl.mesh", {1, 3}, 0, false},
  };
  for (const auto& r : rows) {
    std::string what = r.mesh;
    for (const int ref : r.refs) what += " " + std::to_string(ref);
    SCOPED_TRACE(what);
    for (const char* o : {"o.mesh", "o.meshb"}) std::remove(o);
    VardoaInterface* itf = vardoa_NewInterface();
    const int code = vardoa_launch((std::string("vardo.a -in ") + r.mesh + " -out o.meshb -hmax 0.5 -gmem 0.25").c_str(),
                                   int(r.refs.size()), r.refs.data(), "run.log", itf);
    const std::string log = readers::slurp("run.log");
    if (r.refused) {
      EXPECT_EQ(code, VARDOA_ERROR_USAGE) << log;
      EXPECT_NE(log.find("NO BOUNDARY TRIANGLE CARRIES THE SURFACE REFERENCE " + std::to_string(r.missing) +
                         " (AN INTERFACE SURFACE OF vardoa_launch)"),
                std::string::npos)
          << log;
      EXPECT_FALSE(fs::exists("o.meshb"));
    } else {
      EXPECT_EQ(code, VARDOA_SUCCESS) << log;
      valid::expect_valid("o.meshb");
    }
    EXPECT_EQ(vardoa_FreeInterface(itf), 0);
  }
}

// "-hybrid-domn-ids" ends with the line of what is at fault: a domain of its list the mesh does not
// carry is named alone (not the walls of the part it would have kept), and a wall on the part kept
// aside is said to be there, where vardo.a said no triangle carried it; the layer run, which keeps
// no tetrahedra aside, says so, where it said the mesh held no tetrahedron. A wall outside the part
// kept aside runs.
TEST(NoSilentFaults, HybridDomainListsEndWithTheirTrueLine) {
  readers::InDir dir("nsf_hybrid_lines");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_model("box", kBox)) << readers::slurp("box.log");
  // two boxes side by side: domain 1 (x < 1) and 2, surface 1 at x = 0 on domain 1
  ASSERT_TRUE(gmsh_model("two", "Box(1) = {0, 0, 0, 1, 1, 1};\nBox(2) = {1, 0, 0, 1, 1, 1};\n"
                                "BooleanFragments{ Volume{1}; Delete; }{ Volume{2}; Delete; }\n"))
      << readers::slurp("two.log");
  const std::string walls = " -bl-surf-ids 1 -bl-initial-spacing 0.02";
  const struct {
    const char* mesh;
    const char* list;
    const char* line;
    const char* layerLine;
  } rows[] = {
      {"box.mesh", "1,99", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE 99 (-hybrid-domn-ids)",
       "THE LAYER RUN KEEPS NO TETRAHEDRA ASIDE: -hybrid-domn-ids PUTS"},
      {"two.mesh", "2,99", "NO TETRAHEDRON CARRIES THE DOMAIN REFERENCE 99 (-hybrid-domn-ids)",
       "THE LAYER RUN KEEPS NO TETRAHEDRA ASIDE: -hybrid-domn-ids PUTS"},
      {"box.mesh", "1",
       "NO BOUNDARY TRIANGLE OUTSIDE THE DOMAINS KEPT ASIDE (-hybrid-domn-ids) CARRIES THE WALL REFERENCE 1 "
       "(-bl-surf-ids)",
       "THE LAYER RUN KEEPS NO TETRAHEDRA ASIDE: -hybrid-domn-ids PUTS"},
      {"two.mesh", "1",
       "NO BOUNDARY TRIANGLE OUTSIDE THE DOMAINS KEPT ASIDE (-hybrid-domn-ids) CARRIES THE WALL REFERENCE 1 "
       "(-bl-surf-ids)",
       "THE LAYER RUN KEEPS NO TETRAHEDRA ASIDE: -hybrid-domn-ids PUTS"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.mesh) + " -hybrid-domn-ids " + r.list);
    const std::string words = std::string("-in ") + r.mesh + " -out o -hmax 0.5 -hybrid-domn-ids " + r.list + walls;
    for (const Said& s : {vardo(words), launch(words)}) {
      EXPECT_EQ(s.code, 15) << s.log;
      EXPECT_NE(s.log.find(r.line), std::string::npos) << s.log;
      // no other reference line
      EXPECT_EQ(s.log.find("NO BOUNDARY TRIANGLE CARRIES"), std::string::npos) << s.log;
    }
    const Said b = layers(words);
    EXPECT_EQ(b.code, VARDOA_ERROR_USAGE) << b.log;
    EXPECT_NE(b.log.find(r.layerLine), std::string::npos) << b.log;
    EXPECT_EQ(b.log.find("HOLDS NO TETRAHEDRON"), std::string::npos) << b.log;
    for (const char* o : {"o.mesh", "o.meshb"}) EXPECT_FALSE(fs::exists(o)) << o;
  }
  // the wall on the part adapted, the other domain kept aside: vardo.a runs; the layer run, whose
  // mesh would lack the domain kept aside (it wrote the layers of domain 1 alone), refuses it
  const std::string aside = "-in two.mesh -out o.meshb -hmax 0.5 -hybrid-domn-ids 2" + walls + " -bl-max-layer 2";
  const Said b = layers(aside);
  EXPECT_EQ(b.code, VARDOA_ERROR_USAGE) << b.log;
  EXPECT_NE(b.log.find("THE LAYER RUN KEEPS NO TETRAHEDRA ASIDE: -hybrid-domn-ids PUTS"), std::string::npos) << b.log;
  EXPECT_FALSE(fs::exists("o.meshb"));
  const Said v = vardo(aside);
  EXPECT_EQ(v.code, 0) << v.log;
  EXPECT_TRUE(fs::exists("o.meshb"));
}
