// The layer library's run (vardoa_launchvrent) and vardo.a's own layer road take the same "-bl-*"
// words under one rule: what one refuses the other refuses with the same code and line, before any
// work; a value the run cannot honour is refused or said in one line with what was built instead;
// the log never overwrites a file the run reads, a debug dump never writes through a link; and the
// line of layers cut short says per wall how its columns grew and why they stopped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/layer_columns.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "include/vardoa.h"

namespace fs = std::filesystem;

namespace {

// The bundled cube as "cube.mesh" (its face x = 0 is reference 1).
bool bundled_cube() {
  std::error_code ec;
  fs::copy_file(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh", "cube.mesh",
                fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// The unit box meshed by gmsh, unstructured, as "box.mesh": its six faces carry the references 1
// to 6 (face 1 is x = 0).
bool gmsh_box(double h = 0.25) {
  std::ofstream("box.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                              "Mesh.CharacteristicLengthMax = "
                           << h << ";\n";
  return std::system("gmsh -3 box.geo -format mesh -o box.mesh > gmsh.log 2>&1") == 0;
}

struct Launch {
  int code = -1;
  double seconds = 0;
  std::string log;
  explicit Launch(const std::string& words, const char* logfile = "run.log") {
    const auto t0 = std::chrono::steady_clock::now();
    code = vardoa_launchvrent(("vardo.a " + words).c_str(), logfile);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (logfile) log = readers::slurp(logfile);
  }
};

// The distinct vertices of the triangles of reference `ref`.
std::size_t wall_vertices(const std::string& mesh, int ref) {
  const valid::Mesh m = valid::read(mesh);
  std::set<int> v;
  for (std::size_t f = 0; f < m.faces.size(); ++f)
    if (m.face_ref[f] == ref) v.insert(m.faces[f].begin(), m.faces[f].end());
  return v.size();
}

// The first line of `log` holding `key`.
std::string line_with(const std::string& log, const std::string& key) {
  const std::size_t at = log.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = log.rfind('\n', at);
  const std::size_t b = start == std::string::npos ? 0 : start + 1;
  return log.substr(b, log.find('\n', at) - b);
}

// The groups "<n> HOLD <k> LAYER(S)" and "<n> HOLD THE <k> LAYER(S) RUN" of a stretch of a line:
// the columns and layers of each.
std::vector<std::pair<int, int>> hold_groups(const std::string& text) {
  std::vector<std::pair<int, int>> g;
  for (std::size_t at = text.find(" HOLD "); at != std::string::npos; at = text.find(" HOLD ", at + 1)) {
    std::size_t b = at;
    while (b > 0 && std::isdigit(static_cast<unsigned char>(text[b - 1]))) --b;
    int n = -1, k = -1;
    if (b == at || std::sscanf(text.c_str() + b, "%d HOLD %d", &n, &k) != 2) {
      if (b == at || std::sscanf(text.c_str() + b, "%d HOLD THE %d", &n, &k) != 2) continue;
    }
    g.emplace_back(n, k);
  }
  return g;
}

}  // namespace

// One table of words, on the bundled cube and on an unstructured box: each row gives the code of
// vardo.a (-1: the row is the layer run's alone) and of the layer run, and the line both print.
TEST(NoSilentFaults, LayerWordsAreRefusedByBothRoadsWithOneCodeAndLine) {
  readers::InDir dir("nsf_layer_words");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(bundled_cube());
  ASSERT_TRUE(gmsh_box()) << readers::slurp("gmsh.log");
  std::ofstream("ten.vrent") << "initialspacing 10\n";
  std::ofstream("none.vrent") << "numberoflayers 0\ninitialspacing 0.01\n";
  std::ofstream("many.vrent") << "numberoflayers 101\ninitialspacing 0.01\n";
  const struct {
    const char* words;
    int vardo, launch;
    const char* says;
  } rows[] = {
      {"-hmax 1e-9 -bl-surf-ids 1 -bl-initial-spacing 0.01", 5, 5, "THE METRIC ASKS FOR ABOUT"},
      {"-hmax 0.3 -bl-frobnicate 3 -bl-surf-ids 1 -bl-initial-spacing 0.01", 15, 15, "UNKNOWN OPTION -bl-frobnicate"},
      {"-hmax 0.3 -bl-surf-ids 7,99 -bl-initial-spacing 0.01", 15, 15, "99 (-bl-surf-ids)"},
      {"-hmax 0.3 -bl-surf-ids 99", 15, 15, "NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE "},
      {"-hmax 0.3 -bl-surf-ids abc -bl-initial-spacing 0.01", 15, 15,
       "INVALID VALUE \"abc\" FOR OPTION -bl-surf-ids: NOT A LIST OF INTEGERS"},
      // (0, the option's own default, is taken: the layers' default count)
      {"-hmax 0.3 -bl-surf-ids 1 -bl-max-layer -1 -bl-initial-spacing 0.01", 15, 15,
       "INVALID VALUE \"-1\" FOR OPTION -bl-max-layer: THE NUMBER OF LAYERS IS 1 TO 100"},
      {"-hmax 0.3 -bl-surf-ids 1 -bl-max-layer 101 -bl-initial-spacing 0.01", 15, 15,
       "INVALID VALUE \"101\" FOR OPTION -bl-max-layer: THE NUMBER OF LAYERS IS 1 TO 100"},
      {"-hmax 0.3 -bl-surf-ids 1 -bl-grow-factor 0 -bl-initial-spacing 0.01", 15, 15,
       "INVALID VALUE \"0\" FOR OPTION -bl-grow-factor: THE GROWTH OF THE LAYER HEIGHTS IS 1 TO 10"},
      {"-hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 10", 15, 15,
       "THE INITIAL SPACING 10 (-bl-initial-spacing) IS NOT BELOW THE EXTENT 1.73205 OF THE MESH"},
      {"-hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 1e300", 15, 15, "IS NOT BELOW THE EXTENT 1.73205 OF THE MESH"},
      // the layer run's own words: its data file and its need of a first height
      {"-hmax 0.3 -bl-surf-ids 1 -bl-data ten.vrent", -1, 15,
       "THE INITIAL SPACING 10 (initialspacing OF THE LAYER DATA FILE) IS NOT BELOW THE EXTENT"},
      {"-hmax 0.3 -bl-surf-ids 1 -bl-data none.vrent", -1, 14, "numberoflayers 0 IS OUT OF ITS RANGE 1 TO 100"},
      {"-hmax 0.3 -bl-surf-ids 1 -bl-data many.vrent", -1, 14, "numberoflayers 101 IS OUT OF ITS RANGE 1 TO 100"},
      {"-hmax 0.3 -bl-surf-ids 1", -1, 15, "NO INITIAL SPACING OF THE LAYERS: GIVE -bl-initial-spacing"},
  };
  // Instrumented, the unstructured box alone: the refusals read the same words and stop at the
  // same checks on the bundled cube, which the plain build also runs.
  std::vector<const char*> meshes{"box.mesh"};
  if (!vardo_test_sanitized()) meshes.insert(meshes.begin(), "cube.mesh");
  for (const char* mesh : meshes) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(mesh) + " " + r.words);
      const std::string words = std::string("-in ") + mesh + " -out o " + r.words;
      const std::string before = readers::slurp(mesh);
      for (const char* out : {"o.mesh", "o.meshb", "o.sol", "o.solb"}) std::remove(out);
      const Launch run(words + " -gmem 0.25");
      EXPECT_EQ(run.code, r.launch) << run.log;
      EXPECT_NE(run.log.find(r.says), std::string::npos) << run.log;
      EXPECT_LT(run.seconds, 10.0);
      if (r.vardo >= 0) {
        const fixtures::RunResult v = fixtures::run_vardo(words);
        EXPECT_EQ(v.status, r.vardo) << v.out;
        EXPECT_NE((v.out + v.err).find(r.says), std::string::npos) << v.out << v.err;
      }
      // nothing was written, the input is as it was
      for (const char* out : {"o.mesh", "o.meshb", "o.sol", "o.solb"}) EXPECT_FALSE(fs::exists(out)) << out;
      EXPECT_EQ(readers::slurp(mesh), before);
    }
  }
}

// A log named as a file the run reads (the mesh under its name or its bare one, the data file) is
// refused before it is opened, by the layer run and by vardo.a: the file keeps its bytes. A new log
// name runs.
TEST(NoSilentFaults, LayerRunLogIsNeverWrittenOverAFileItReads) {
  readers::InDir dir("nsf_layer_log");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(bundled_cube());
  std::ofstream("walls.vrent") << "blreference 1 1\ninitialspacing 0.05\nnumberoflayers 2\n";
  const struct {
    const char* in;
    const char* log;
  } rows[] = {{"cube.mesh", "cube.mesh"}, {"cube", "cube.mesh"}, {"cube.mesh", "walls.vrent"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.in) + " logged to " + r.log);
    const std::string before = readers::slurp(r.log);
    testing::internal::CaptureStderr();
    const int code =
        vardoa_launchvrent((std::string("vardo.a -in ") + r.in + " -out o -hmax 0.3 -bl-data walls.vrent -gmem 0.25").c_str(),
                           r.log);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, VARDOA_ERROR_USAGE);
    EXPECT_NE(err.find(std::string("THE LOG FILE ") + r.log + " IS "), std::string::npos) << err;
    EXPECT_EQ(readers::slurp(r.log), before);
    // vardo.a's log as well (vardo.a reads no layer data file)
    if (std::string(r.log) == "walls.vrent") continue;
    const fixtures::RunResult v =
        fixtures::run_vardo(std::string("-in ") + r.in + " -out o -hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 0.05 "
                            "-logfile " + r.log);
    EXPECT_EQ(v.status, 15) << v.out;
    EXPECT_NE(v.out.find(std::string("THE LOG FILE ") + r.log + " IS A FILE THE RUN READS"), std::string::npos) << v.out;
    EXPECT_EQ(readers::slurp(r.log), before);
  }
  const Launch run("-in cube -out o.meshb -hmax 0.3 -bl-data walls.vrent -gmem 0.25", "fresh.log");
  EXPECT_EQ(run.code, VARDOA_SUCCESS) << run.log;
  valid::expect_valid("o.meshb");
}

// At "-v 3" the debug meshes of the layer run are not written through links planted under their
// names: the file a link leads to keeps its bytes, the link stays, the run ends as a success.
TEST(NoSilentFaults, LayerRunDebugDumpsDoNotWriteThroughLinks) {
  readers::InDir dir("nsf_layer_links");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_box()) << readers::slurp("gmsh.log");
  std::ofstream("target.txt") << "not a mesh\n";
  const char* dumps[] = {"input_debug.meshb", "final_debug.meshb", "final_debug_vardo.meshb", "imet.meshb", "imet.solb"};
  for (const char* d : dumps) ASSERT_EQ(::symlink("target.txt", d), 0) << d;
  ::usleep(30000);  // a tick of the file system's clock between the user's files and the run
  const Launch run("-in box.mesh -out o.meshb -hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 0.02 -bl-max-layer 2 -v 3 "
                   "-gmem 0.25");
  ASSERT_EQ(run.code, VARDOA_SUCCESS) << run.log;
  EXPECT_EQ(readers::slurp("target.txt"), "not a mesh\n");
  for (const char* d : dumps) {
    struct stat st{};
    ASSERT_EQ(::lstat(d, &st), 0) << d;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << d;
  }
  EXPECT_NE(run.log.find("input_debug.meshb IS A SYMBOLIC LINK: NOT WRITTEN THROUGH"), std::string::npos) << run.log;
  valid::expect_valid("o.meshb");
}

// The grid library's own files during a layer run open as the run's files do: the failure file of
// a surface the library refuses is never written through a link planted under its name, nor into
// a pipe (whose open would wait for a reader); the run fails at once, naming the file.
TEST(NoSilentFaults, LayerRunGridLibraryFilesAreTheRunsOwn) {
  readers::InDir dir("nsf_layer_gridlib_files");
  ASSERT_TRUE(dir.ok());
  // a tetrahedron with an edge of one degree: the library refuses so sharp a boundary
  fixtures::TetMesh sharp = fixtures::one_tet();
  sharp.coord[9] = 0.3, sharp.coord[10] = 0.3, sharp.coord[11] = 0.005;
  for (int f = 0; f < 4; ++f) sharp.bface[std::size_t(4 * f + 3)] = sharp.lfasu[std::size_t(f)] = f + 1;
  ASSERT_TRUE(fixtures::write_mesh("sharp.meshb", sharp));
  const std::string fail = "VRENT3.FAIL.surf";
  struct Row {
    const char* what;
    void (*make)(const std::string&);
    const char* line;
  };
  const Row rows[] = {
      {"a link", [](const std::string& n) { ASSERT_EQ(::symlink("aim.txt", n.c_str()), 0); },
       " IS A SYMBOLIC LINK: NOT WRITTEN THROUGH"},
      {"a pipe", [](const std::string& n) { ASSERT_EQ(::mkfifo(n.c_str(), 0600), 0); },
       " IS A PIPE, NOT A REGULAR FILE: NOT WRITTEN"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::remove(fail.c_str());
    std::ofstream("aim.txt") << "the user's\n";
    row.make(fail);
    std::fflush(nullptr);
    // in a process of its own: an open that waits ends the child, never the test
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(30);
      const int code = vardoa_launchvrent(
          "vardo.a -in sharp -out o.meshb -bl-surf-ids 4 -bl-max-layer 1 -bl-initial-spacing 0.001", "run.log");
      ::_exit(code == VARDOA_SUCCESS ? 0 : 3);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 3);
    const std::string log = readers::slurp("run.log");
    EXPECT_NE(log.find("The surface is not admissible for Vrent3"), std::string::npos) << log;
    EXPECT_NE(log.find(fail + row.line), std::string::npos) << log;
    EXPECT_EQ(readers::slurp("aim.txt"), "the user's\n");
    EXPECT_FALSE(fs::exists("o.meshb"));
    std::remove(fail.c_str());
  }
  // nothing planted: the failure file is written
  const int code = vardoa_launchvrent(
      "vardo.a -in sharp -out o.meshb -bl-surf-ids 4 -bl-max-layer 1 -bl-initial-spacing 0.001", "run.log");
  EXPECT_NE(code, VARDOA_SUCCESS);
  struct stat st {};
  ASSERT_EQ(::lstat(fail.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_GT(st.st_size, 0);
}

// A first height above the surface spacing is lowered by the library to that spacing: said in one
// line with the heights built instead, each below the height asked.
TEST(NoSilentFaults, LayerRunSaysTheFirstHeightItLowered) {
  readers::InDir dir("nsf_layer_lowered");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_box()) << readers::slurp("gmsh.log");
  const struct {
    double ds;
    bool lowered;
  } rows[] = {{0.5, true}, {0.02, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ds);
    // the mixed mesh keeps the prisms, whose heights are measured
    const Launch run("-in box.mesh -out o.meshb -hmax 0.3 -bl-surf-ids 1 -bl-hybrid -bl-max-layer 1 "
                     "-bl-initial-spacing " + std::to_string(r.ds) + " -gmem 0.25");
    ASSERT_EQ(run.code, VARDOA_SUCCESS) << run.log;
    const std::string line = line_with(run.log, "IS ABOVE THE SURFACE SPACING AT ");
    ASSERT_EQ(!line.empty(), r.lowered) << run.log;
    if (!r.lowered) continue;
    int n = 0, walls = 0;
    double asked = 0, lo = 0, hi = 0;
    const std::size_t at = line.find("THE INITIAL SPACING ");
    ASSERT_EQ(std::sscanf(line.c_str() + at, "THE INITIAL SPACING %lf", &asked), 1) << line;
    const std::size_t nodes = line.find("SPACING AT ");
    ASSERT_EQ(std::sscanf(line.c_str() + nodes, "SPACING AT %d OF %d WALL NODES", &n, &walls), 2) << line;
    const std::size_t h = line.find("HEIGHTS ");
    ASSERT_EQ(std::sscanf(line.c_str() + h, "HEIGHTS %lf TO %lf", &lo, &hi), 2) << line;
    EXPECT_DOUBLE_EQ(asked, r.ds);
    EXPECT_EQ(std::size_t(walls), wall_vertices("box.mesh", 1));
    EXPECT_GT(n, 0);
    EXPECT_LE(n, walls);
    EXPECT_GT(lo, 0.0);
    EXPECT_LE(lo, hi);
    // the heights built, measured in the written mesh: every prism of the one layer stands below the
    // height asked, on a valid mesh
    valid::expect_valid("o.meshb");
    const auto xyz = readers::read_kwd("o.meshb", GmfVertices).reals;
    const auto prisms = readers::read_kwd("o.meshb", GmfPrisms).ints;
    ASSERT_FALSE(prisms.empty());
    for (const auto& q : prisms)
      for (int k = 0; k < 3; ++k) {
        const auto& a = xyz[std::size_t(q[k] - 1)];
        const auto& b = xyz[std::size_t(q[k + 3] - 1)];
        const double h = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
        EXPECT_GT(h, 0.0);
        EXPECT_LT(h, r.ds);
      }
  }
}

// Layers cut short on the box's face 1, its neighbours not named as symmetry: the layer run's line
// gives per wall its columns (every vertex of the wall), the layers on every column and on the most
// grown, and groups of columns by the layers they hold and why they stopped, the rim columns naming
// the faces beside the wall; the groups count every column once.
TEST(NoSilentFaults, LayerRunCutShortLineSaysHowEachWallsColumnsGrew) {
  readers::InDir dir("nsf_layer_columns");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_box()) << readers::slurp("gmsh.log");
  const int asked = 3;
  const Launch run("-in box.mesh -out o.meshb -hmax 0.3 -bl-surf-ids 1 -bl-initial-spacing 0.01 -bl-hybrid "
                   "-bl-max-layer " + std::to_string(asked) + " -gmem 0.25");
  ASSERT_EQ(run.code, VARDOA_SUCCESS) << run.log;
  const std::string line = line_with(run.log, "## WARNING: ZUB_VRENT: ");
  ASSERT_FALSE(line.empty()) << run.log;
  int every = -1, of = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "  ## WARNING: ZUB_VRENT: %d OF THE %d LAYERS ASKED BUILT ON EVERY WALL COLUMN",
                        &every, &of),
            2)
      << line;
  EXPECT_EQ(of, asked);
  const std::size_t at = line.find("; WALL 1: ");
  ASSERT_NE(at, std::string::npos) << line;
  int columns = -1, least = -1, most = -1;
  ASSERT_EQ(std::sscanf(line.c_str() + at, "; WALL 1: %d COLUMNS, %d LAYER(S) ON EVERY COLUMN, %d ON THE MOST GROWN",
                        &columns, &least, &most),
            3)
      << line;
  EXPECT_EQ(std::size_t(columns), wall_vertices("box.mesh", 1));
  EXPECT_EQ(least, every);
  EXPECT_LE(least, most);
  EXPECT_LE(most, asked);
  const auto groups = hold_groups(line.substr(at));
  ASSERT_FALSE(groups.empty()) << line;
  int counted = 0, fewest = asked, largest = 0;
  for (const auto& [n, k] : groups) {
    counted += n;
    fewest = std::min(fewest, k), largest = std::max(largest, k);
  }
  EXPECT_EQ(counted, columns) << line;
  EXPECT_EQ(fewest, least) << line;
  EXPECT_EQ(largest, most) << line;
  // the rim of face 1 lies on the four faces beside it (not on face 2, x = 1, opposite)
  const std::string rim_key = "ON THE RIM OF FACE(S) NOT NAMED AS SYMMETRY (";
  const std::size_t rim = line.find(rim_key);
  ASSERT_NE(rim, std::string::npos) << line;
  const std::size_t first = rim + rim_key.size();
  const std::string faces = line.substr(first, line.find(')', first) - first);
  EXPECT_EQ(faces.find('1'), std::string::npos) << faces;
  EXPECT_EQ(faces.find('2'), std::string::npos) << faces;
  EXPECT_EQ(line.find("; WALL ", at + 1), std::string::npos) << "one wall";
  valid::expect_valid("o.meshb");
  // the columns of the mixed mesh, counted up its prisms and pyramids from the wall's vertices:
  // the line's counts are theirs
  std::map<int, int> stacked, said;
  int fewest_built = asked, most_built = 0;
  const auto stacks = layer_columns::stacked_columns(valid::read("o.meshb"), 1);
  for (const auto& c : stacks) {
    ++stacked[c.layers()];
    fewest_built = std::min(fewest_built, c.layers()), most_built = std::max(most_built, c.layers());
  }
  for (const auto& [n, k] : groups) said[k] += n;
  EXPECT_EQ(int(stacks.size()), columns);
  EXPECT_EQ(least, fewest_built) << line;
  EXPECT_EQ(most, most_built) << line;
  EXPECT_EQ(said, stacked) << line;
}

// vardo.a's own road on a cylinder whose side is the wall: the cut-short line gives per wall that
// stopped its columns (every vertex of the wall the layers grew from), the most grown, and the groups of columns by the
// layers they hold and why, every column counted once; the rim columns name a cap.
TEST(NoSilentFaults, VardoCutShortLineSaysHowEachWallsColumnsGrew) {
  readers::InDir dir("nsf_vardo_columns");
  ASSERT_TRUE(dir.ok());
  std::ofstream("cyl.geo") << "SetFactory(\"OpenCASCADE\");\nCylinder(1) = {0, 0, 0, 0, 0, 1, 0.5};\n"
                              "Mesh.CharacteristicLengthMax = 0.25;\n";
  ASSERT_EQ(std::system("gmsh -3 cyl.geo -format mesh -o cyl.mesh > gmsh.log 2>&1"), 0) << readers::slurp("gmsh.log");
  // the wall: the reference of most triangles (the side)
  const valid::Mesh in = valid::read("cyl.mesh");
  std::map<int, int> count;
  for (const int r : in.face_ref) ++count[r];
  const int wall = std::max_element(count.begin(), count.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  const fixtures::RunResult r = fixtures::run_vardo("-in cyl.mesh -out out.meshb -hmax 0.3 -bl-surf-ids " +
                                                    std::to_string(wall) +
                                                    " -bl-initial-spacing 0.005 -bl-grow-factor 1.3 -bl-max-layer 30");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string line = line_with(r.out, "## WARNING: AM_BLPRISM: ");
  ASSERT_FALSE(line.empty()) << r.out;
  int built = -1, asked = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "  ## WARNING: AM_BLPRISM: %d OF THE %d LAYERS ASKED BUILT", &built, &asked), 2)
      << line;
  const std::string key = "; WALL " + std::to_string(wall) + ": ";
  const std::size_t at = line.find(key);
  ASSERT_NE(at, std::string::npos) << line;
  const std::size_t open = line.find(" (", at);
  ASSERT_NE(open, std::string::npos) << line;
  int columns = -1, most = -1;
  ASSERT_EQ(std::sscanf(line.c_str() + open, " (%d COLUMNS, THE MOST GROWN HOLDS %d", &columns, &most), 2) << line;
  // the columns grow from the wall as the layers found it, after the surface's adaptation: the
  // layered mesh written before the volume's keeps those wall triangles
  EXPECT_EQ(std::size_t(columns), wall_vertices("cyl.bl.mesh", wall));
  EXPECT_GE(most, built);
  EXPECT_LE(most, asked);
  const std::string groups_text = line.substr(open, line.rfind(')') - open);
  const auto groups = hold_groups(groups_text);
  int counted = 0, fewest = asked;
  for (const auto& [n, k] : groups) {
    counted += n;
    fewest = std::min(fewest, k);
    EXPECT_LE(k, most) << line;
  }
  // a few groups are named: the count of those named is at most the columns, all of them when no
  // group was left out
  if (groups_text.find("...") == std::string::npos) {
    EXPECT_EQ(counted, columns) << line;
    EXPECT_EQ(fewest, built) << line;
  } else {
    EXPECT_LE(counted, columns) << line;
  }
  EXPECT_NE(line.find("ON THE RIM OF FACE "), std::string::npos) << line;
  EXPECT_EQ(line.find("ON THE RIM OF FACE " + std::to_string(wall) + ","), std::string::npos) << line;
  // the columns of the layered mesh, followed from the wall's vertices up its layers: the line's
  // counts are theirs (where a dozen layers close in on the cylinder's axis, a column or two may be
  // followed a layer short)
  const auto cols = layer_columns::columns(layer_columns::read_layered("cyl.bl.mesh", wall, 1, asked));
  std::map<int, int> traced, said;
  int fewest_built = asked, most_built = 0;
  for (const auto& c : cols) {
    ++traced[c.layers()];
    fewest_built = std::min(fewest_built, c.layers()), most_built = std::max(most_built, c.layers());
  }
  for (const auto& [n, k] : groups) said[k] += n;
  EXPECT_EQ(int(cols.size()), columns);
  EXPECT_EQ(built, fewest_built) << line;
  EXPECT_EQ(most, most_built) << line;
  for (const auto& [k, n] : said) {
    EXPECT_LE(n, traced[k] + 2) << k << " layers: " << line;
    if (groups_text.find("...") == std::string::npos) {
      EXPECT_GE(n, traced[k] - 2) << k << " layers: " << line;
    }
  }
}

// The layer data file is read to its last word whether a line end follows it or not: a last
// keyword no row takes refuses the file as it does before a line end, and a last keyword the
// reader takes makes the run it makes before a line end, where a last word ended by the end of the
// file was passed over ("frobnicate" last: a success).
TEST(NoSilentFaults, LayerDataFileReadsItsLastWordWithOrWithoutALineEnd) {
  readers::InDir dir("nsf_layer_data_end");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(gmsh_box(0.3)) << readers::slurp("gmsh.log");
  const struct {
    const char* body;  // the file without its last line end
    int code;
    const char* says;  // the line of a refused file
  } rows[] = {
      {"initialspacing 0.02\nfrobnicate", VARDOA_ERROR_IO, "UNKNOWN KEYWORD frobnicate"},
      {"blreference 1 1\ninitialspacing 0.02\n# the last word\nfrobnicate", VARDOA_ERROR_IO,
       "UNKNOWN KEYWORD frobnicate"},
      {"initialspacing 0.02 numberoflayers 2 frobnicate", VARDOA_ERROR_IO, "UNKNOWN KEYWORD frobnicate"},
      {"initialspacing 0.02\nnumberoflayers 0", VARDOA_ERROR_IO, "numberoflayers 0 IS OUT OF ITS RANGE 1 TO 100"},
      {"initialspacing 0.02\nnumberoflayers 2\nmixedelementsboundarylayer", VARDOA_SUCCESS, nullptr},
      {"numberoflayers 2\ninitialspacing 0.02", VARDOA_SUCCESS, nullptr},
  };
  for (const auto& r : rows) {
    // the mesh each ending makes: the counts of its element kinds
    std::vector<std::string> made;
    for (const char* end : {"", "\n", "  ", "\t\n\n"}) {
      SCOPED_TRACE(std::string(r.body) + " ending \"" + end + "\"");
      std::ofstream("end.vrent", std::ios::binary) << r.body << end;
      for (const char* out : {"o.mesh", "o.meshb"}) std::remove(out);
      const Launch run("-in box.mesh -out o.meshb -hmax 0.5 -bl-surf-ids 1 -bl-data end.vrent -gmem 0.25");
      EXPECT_EQ(run.code, r.code) << run.log;
      if (r.says) {
        EXPECT_NE(run.log.find(r.says), std::string::npos) << run.log;
        EXPECT_FALSE(fs::exists("o.meshb"));
        continue;
      }
      valid::expect_valid("o.meshb");
      const valid::Mesh m = valid::read("o.meshb");
      std::string kinds;
      for (const auto& [kind, cells] : m.cells) kinds += std::to_string(kind) + ":" + std::to_string(cells.size()) + " ";
      made.push_back(kinds + std::to_string(m.xyz.size()));
    }
    for (const std::string& k : made) EXPECT_EQ(k, made.front()) << r.body;
  }
}
