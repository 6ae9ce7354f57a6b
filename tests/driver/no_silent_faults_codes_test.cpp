// A run that fails says why in its closing line, with the code of its cause: an output that
// cannot be written is named as an output, never as a missing input; a surface reference above
// the largest the run takes is named as such, not as a reference below 1; a volume mesh whose
// Tetrahedra keyword is damaged is an invalid input, never remeshed as a surface; the user
// projection plug-in is loaded only from the path written, and one that does not load ends the
// run; a plug-in of each kind finds the libraries beside it ("$ORIGIN"); the domain split's failed
// write leaves none of its pieces behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace {

// The unit ball meshed by gmsh (unstructured), else the cube of 3^3 cells: a volume mesh with its
// boundary, reference 1 on the tetrahedra and the triangles.
fixtures::TetMesh volume_mesh() {
  std::ofstream("gball.geo") << "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                                "Mesh.CharacteristicLengthMax = 0.45;\n";
  if (std::system("gmsh -3 -format mesh -v 0 -o gball.mesh gball.geo > /dev/null 2>&1") != 0) return fixtures::cube(3);
  std::ifstream in("gball.mesh");
  fixtures::TetMesh m;
  for (std::string word; in >> word;) {
    int n = 0, ref = 0;
    if (word == "Vertices" && in >> n)
      for (double x, y, z; n-- > 0 && in >> x >> y >> z >> ref;) m.add_vertex(x, y, z);
    else if (word == "Tetrahedra" && in >> n)
      for (int a, b, c, d; n-- > 0 && in >> a >> b >> c >> d >> ref;) m.add_tet(a, b, c, d);
    else if (word == "Triangles" && in >> n)
      for (int a, b, c; n-- > 0 && in >> a >> b >> c >> ref;) m.add_tri(a, b, c, 1);
  }
  if (m.ne < 1 || m.nf < 1) return fixtures::cube(3);
  return m;
}

void write_text(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The text of `file` with its first `from` replaced by `to`.
std::string replaced(const std::string& file, const std::string& from, const std::string& to) {
  std::string t = readers::slurp(file);
  const std::size_t at = t.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) t.replace(at, from.size(), to);
  return t;
}

// Rewrites the code of the binary record `code` of a version-2 file (records of a 32-bit code and
// a 32-bit position of the next) to `to`; false when the record is not found.
bool recode_binary(const std::string& file, int code, int32_t to) {
  std::string b = readers::slurp(file);
  std::size_t pos = 8;  // after the byte-order word and the version
  while (pos + 8 <= b.size()) {
    int32_t c = 0, next = 0;
    std::memcpy(&c, &b[pos], 4);
    std::memcpy(&next, &b[pos + 4], 4);
    if (c == code) {
      std::memcpy(&b[pos], &to, 4);
      write_text(file, b);
      return true;
    }
    if (next <= int32_t(pos)) return false;
    pos = std::size_t(next);
  }
  return false;
}

bool exists(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

// The names of the working directory that begin with `prefix`.
std::vector<std::string> names_from(const std::string& prefix) {
  std::vector<std::string> found;
  for (int id = 1; id <= 64; ++id)
    for (const std::string& f : {prefix + std::to_string(id) + ".meshb", prefix + std::to_string(id) + ".solb",
                                 prefix + std::to_string(id) + ".log", prefix + std::to_string(id) + ".nod"})
      if (exists(f)) found.push_back(f);
  return found;
}

const char* const kOutputLine = "\n  ## FATAL ERROR: VARDOA: AN OUTPUT FILE COULD NOT BE WRITTEN \n"
                                "                            NO INPUT FILE IS AT FAULT \n";
const char* const kInputLine = "\n  ## FATAL ERROR: VARDOA: A MANDATORY INPUT FILE IS NOT FOUND \n"
                               "                            OR CONTAINS INVALID DATA \n";
const char* const kBoundLine = "\n  ## FATAL ERROR: VARDOA: INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES \n"
                               "    TRIANGLE REFERENCES MUST BE >= 1 AND NOT ABOVE THE LARGEST REFERENCE TAKEN \n";
const char* const kBelowLine = "\n  ## FATAL ERROR: VARDOA: INITIAL MESH CONTAINS INVALID TRIANGLE REFERENCES \n"
                               "    TRIANGLE REFERENCES MUST BE >= 1 \n\n";
const char* const kUsageLine = "\n  ## FATAL ERROR: VARDOA: INVALID USAGE OF VARDOA, SEE HELP \n";

struct Case {
  const char* name;
  std::function<void()> make;  // the inputs of the case, in the working directory
  std::string args;
  int status;
  const char* said;     // the line before the closing line that names the file or entity
  const char* closing;  // the closing line of the cause
  const char* output;   // the mesh of the result, which must not appear
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const fixtures::RunResult r = fixtures::run_vardo(c.args);
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, c.status) << all;
    EXPECT_NE(all.find(c.said), std::string::npos) << all;
    const std::size_t closing = r.out.find(c.closing);
    EXPECT_NE(closing, std::string::npos) << r.out;
    // one closing line, the one of the cause, and nothing said after it but the thanks
    for (const char* other : {kOutputLine, kInputLine, kBoundLine, kBelowLine, kUsageLine})
      if (std::strcmp(other, c.closing) != 0 && std::strstr(c.closing, other) == nullptr) {
        EXPECT_EQ(r.out.find(other), std::string::npos) << other << "\n" << r.out;
      }
    if (closing != std::string::npos) {
      EXPECT_EQ(r.out.find("## FATAL ERROR", closing + std::strlen(c.closing)), std::string::npos) << r.out;
    }
    EXPECT_FALSE(exists(c.output)) << c.output;
  }
}

}  // namespace

TEST(NoSilentFaults, ClosingLinesNameTheirCause) {
  readers::InDir dir("nsf_closing");
  ASSERT_TRUE(dir.ok());
  fixtures::TetMesh m = volume_mesh();
  ASSERT_TRUE(fixtures::write_mesh("ball.mesh", m));
  ASSERT_TRUE(fixtures::write_mesh("ball_b.meshb", m));
  const std::string mesh = readers::slurp("ball.mesh");
  // a triangle of a reference far above what the mesh can carry, and one of reference 0
  fixtures::TetMesh far = m, zero = m;
  far.bface[3] = 2000000000;
  zero.bface[3] = 0;
  ASSERT_TRUE(fixtures::write_mesh("far.mesh", far));
  ASSERT_TRUE(fixtures::write_mesh("zero.mesh", zero));
  const std::string run = " -hmax 0.5 -out ";
  auto nothing = [] {};
  const std::vector<Case> cases = {
      // an output that cannot be written: a missing folder, a folder planted under the metric's
      // name, a path through a regular file
      {"missing folder", nothing, "-in ball.mesh" + run + "nodir/r.mesh", 14,
       "OUTPUT OF nodir/r.mesh FAILED: THE OUTPUT FILE nodir/r.sol COULD NOT BE WRITTEN", kOutputLine, "nodir/r.mesh"},
      {"folder under the metric", [] { ::mkdir("d.sol", 0755); }, "-in ball.mesh" + run + "d.mesh", 14,
       "THE OUTPUT FILE d.sol COULD NOT BE WRITTEN", kOutputLine, "d.mesh"},
      {"path through a file", [] { write_text("plain", "x\n"); }, "-in ball.mesh" + run + "plain/r.mesh", 14,
       "THE OUTPUT FILE plain/r.sol COULD NOT BE WRITTEN", kOutputLine, "plain/r.mesh"},
      // references: above the bound, and below 1 (the code's own line)
      {"reference above the bound", nothing, "-in far.mesh" + run + "far_o.mesh", 7,
       "SURFACE REFERENCE 2000000000 OF far.mesh IS ABOVE", kBoundLine, "far_o.mesh"},
      {"reference 0", nothing, "-in zero.mesh" + run + "zero_o.mesh", 7, "REFERENCE 0", kBelowLine, "zero_o.mesh"},
      // a damaged Tetrahedra keyword, text and binary: an invalid input, not a surface run
      {"keyword in capitals", [&] { write_text("caps.mesh", replaced("ball.mesh", "Tetrahedra", "TETRAHEDRA")); },
       "-in caps.mesh" + run + "caps_o.mesh", 14, "\"TETRAHEDRA\" AT BYTE", kInputLine, "caps_o.mesh"},
      {"keyword cut short", [&] { write_text("cut.mesh", replaced("ball.mesh", "Tetrahedra", "Tetrahed")); },
       "-in cut.mesh" + run + "cut_o.mesh", 14, "\"Tetrahed\" AT BYTE", kInputLine, "cut_o.mesh"},
      {"keyword glued to its count",
       [&] {
         const std::size_t at = mesh.find("Tetrahedra");
         std::string t = mesh;
         const std::size_t eol = t.find_first_of("\n", at + 10);
         t.erase(at + 10, t.find_first_not_of(" \n", eol) - (at + 10));
         write_text("glued.mesh", t);
       },
       "-in glued.mesh" + run + "glued_o.mesh", 14, "WHICH NAMES NO KEYWORD", kInputLine, "glued_o.mesh"},
      {"count the file cannot hold",
       [&] {
         const std::size_t at = mesh.find("Tetrahedra");
         std::string t = mesh;
         const std::size_t b = t.find_first_of("0123456789", at), e = t.find_first_not_of("0123456789", b);
         t.replace(b, e - b, "99999999");
         write_text("count.mesh", t);
       },
       "-in count.mesh" + run + "count_o.mesh", 14, "its count 99999999 is wrong", kInputLine, "count_o.mesh"},
      {"binary code damaged", [] { EXPECT_TRUE(recode_binary("ball_b.meshb", GmfTetrahedra, 1234567)); },
       "-in ball_b.meshb" + run + "bin_o.mesh", 14, "\"code 1234567\" AT BYTE", kInputLine, "bin_o.mesh"},
  };
  run_cases(cases);
  // the folder planted under an output name is left as it was
  struct stat st {};
  ASSERT_EQ(::lstat("d.sol", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // the intact mesh runs: the cases are faults of their inputs and outputs alone
  const fixtures::RunResult ok = fixtures::run_vardo("-in ball.mesh" + run + "ok.mesh");
  EXPECT_EQ(ok.status, 0) << ok.out;
  valid::expect_valid("ok.mesh");
}

TEST(NoSilentFaults, PlugInOnlyFromAPathWritten) {
  readers::InDir dir("nsf_ucad");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::write_mesh("ball.mesh", volume_mesh()));
  // A plug-in that says when it is loaded, and one without "cadline".
  const std::string loaded =
      "#include <stdio.h>\n"
      "__attribute__((constructor)) static void mark(void) { FILE* f = fopen(\"loaded.marker\", \"w\"); "
      "if (f) fclose(f); }\n"
      "int cadsurf(int s, double *x, double *n, double *xn, double *nn) { (void)s; (void)x; (void)n; (void)xn; "
      "(void)nn; return 0; }\n";
  write_text("plug.c", loaded + "int cadline(int l, double *x, double *n, double *xn, double *nn) { (void)l; "
                                "(void)x; (void)n; (void)xn; (void)nn; return 0; }\n");
  write_text("half.c", loaded);
  if (std::system("cc -shared -fPIC -o evil.so plug.c 2>/dev/null && cc -shared -fPIC -o half.so half.c "
                  "2>/dev/null") != 0)
    GTEST_SKIP() << "no C compiler to build a plug-in";
  const std::string run = "-in ball.mesh -hmax 0.5 -out ";
  auto unmarked = [] { std::remove("loaded.marker"); };
  run_cases({
      {"bare name beside the run", unmarked, run + "bare.mesh -ucad evil.so", 15, "-ucad evil.so IS NOT A PATH",
       kUsageLine, "bare.mesh"},
      {"missing library", unmarked, run + "miss.mesh -ucad ./absent.so", 14,
       "CANNOT OPEN/LOCATE USER CAD LIBRARY ./absent.so", kInputLine, "miss.mesh"},
      {"library without cadline", unmarked, run + "half.mesh -ucad ./half.so", 14,
       "FUNCTION cadline NO FOUND IN LIB", kInputLine, "half.mesh"},
  });
  // the bare name ran none of the file's code
  std::remove("loaded.marker");
  const fixtures::RunResult bare = fixtures::run_vardo(run + "bare.mesh -ucad evil.so");
  EXPECT_EQ(bare.status, 15);
  EXPECT_FALSE(exists("loaded.marker"));
  // the path written loads it and the run ends as a success
  const fixtures::RunResult ok = fixtures::run_vardo(run + "ok.mesh -ucad ./evil.so");
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_TRUE(exists("loaded.marker"));
  EXPECT_NE(ok.out.find("  % USER CAD LIBRARY  ./evil.so OPENED "), std::string::npos) << ok.out;
  valid::expect_valid("ok.mesh");
}

TEST(NoSilentFaults, TheSplitsFailedWriteLeavesNoPiece) {
  readers::InDir dir("nsf_split");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::write_mesh("cube.mesh", fixtures::cube(6)));
  const std::string run = "-in cube.mesh -hmax 0.8 -parallel -npart 2 -nproc 2 -out ";
  // the final mesh into a missing folder: every piece, pipe and log goes
  fixtures::RunResult r = fixtures::run_vardo(run + "nodir/o");
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_NE(r.out.find(kOutputLine), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(kInputLine), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FILE(S) OF THE DOMAIN SPLIT REMOVED"), std::string::npos) << r.out;
  EXPECT_EQ(names_from("split."), std::vector<std::string>{});
  EXPECT_EQ(names_from("domain."), std::vector<std::string>{});
  // a folder planted under a piece's name: the split refuses the run before it writes anything,
  // naming it (usage code); the folder stays
  ASSERT_EQ(::mkdir("split.2.solb", 0755), 0);
  r = fixtures::run_vardo(run + "o");
  EXPECT_EQ(r.status, 15) << r.out << r.err;
  EXPECT_NE(r.out.find("split.2.solb IS IN THE WORKING DIRECTORY"), std::string::npos) << r.out;
  EXPECT_EQ(names_from("split."), std::vector<std::string>{"split.2.solb"});
  EXPECT_EQ(names_from("domain."), std::vector<std::string>{});
  EXPECT_FALSE(exists("o.meshb"));
  ::rmdir("split.2.solb");
  // the same run with a writable output succeeds
  r = fixtures::run_vardo(run + "o");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  valid::expect_valid("o.meshb");
}

// A plug-in of each kind (the projection of "-ucad", the hooks of "-metric-hooks", a size source's
// library) that needs a library of its own beside it, found through "$ORIGIN", loads and the run
// ends as a success: the loader opens the path written, whose folder "$ORIGIN" stands for.
TEST(NoSilentFaults, PlugInsFindTheLibrariesBesideThem) {
  readers::InDir dir("nsf_origin");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(fixtures::write_mesh("ball.mesh", volume_mesh()));
  ASSERT_EQ(::mkdir("plug", 0755), 0);
  write_text("plug/dep.c",
             "#include <stdio.h>\n"
             "__attribute__((constructor)) static void mark(void) { FILE* f = fopen(\"dep.loaded\", \"w\"); "
             "if (f) fclose(f); }\n"
             "int dep_zero(void) { return 0; }\n");
  write_text("plug/ucad.c",
             "int dep_zero(void);\n"
             "int cadsurf(int s, double *x, double *n, double *xn, double *nn) { (void)s; (void)x; (void)n; "
             "(void)xn; (void)nn; return dep_zero(); }\n"
             "int cadline(int l, double *x, double *n, double *xn, double *nn) { (void)l; (void)x; (void)n; "
             "(void)xn; (void)nn; return dep_zero(); }\n");
  write_text("plug/hooks.c",
             "int dep_zero(void);\n"
             "void hackmet(void *a, void *b, void *c, void *d, void *e, void *f, void *g, void *h) { (void)a; "
             "(void)b; (void)c; (void)d; (void)e; (void)f; (void)g; (void)h; dep_zero(); }\n");
  write_text("plug/size.c",
             "int dep_zero(void);\n"
             "void size(double *met, double x, double y, double z) { (void)x; (void)y; (void)z; "
             "met[0] = met[2] = met[5] = 4.0 + dep_zero(); met[1] = met[3] = met[4] = 0.0; }\n");
  if (std::system("cd plug && cc -shared -fPIC -o libdep.so dep.c 2>/dev/null && for p in ucad hooks size; do "
                  "cc -shared -fPIC -o $p.so $p.c -L. -ldep -Wl,-rpath,'$ORIGIN' 2>/dev/null || exit 1; done") != 0)
    GTEST_SKIP() << "no C compiler to build a plug-in";
  write_text("s.src", "library ./plug/size.so fun size\n");
  const struct {
    const char* words;
    const char* said;  // the line of the load
  } rows[] = {
      {"-ucad ./plug/ucad.so", "  % USER CAD LIBRARY  ./plug/ucad.so OPENED "},
      {"-metric-hooks ./plug/hooks.so", ""},
      {"-source s.src", "  % LIBRARY SOURCE ./plug/size.so LOADED "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.words);
    std::remove("dep.loaded");
    std::remove("o.mesh");
    const fixtures::RunResult r = fixtures::run_vardo(std::string("-in ball.mesh -hmax 0.5 -out o.mesh ") + row.words);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(row.said), std::string::npos) << r.out;
    EXPECT_TRUE(exists("dep.loaded"));
    valid::expect_valid("o.mesh");
  }
}
