// What an entry holds against its files: a reference far above the mesh, a count the file does not
// hold, an output that cannot be written, an address-space limit, a named file that is not the one
// read. Each case runs the program as a child and measures it (status, time, resident memory).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "driver/vardoa_sizing.hpp"

#ifdef VARDO_HAS_OCCT
#include "fixtures/cadmodels.hpp"
#endif

using fixtures::slurp;

namespace {

using EhRun = fixtures::MeasuredRun;

// Runs vardo.a with the words of `args`; with `as_bytes` the child's address space is limited to it.
EhRun eh_run(const std::string& args, rlim_t as_bytes = 0) { return fixtures::run_vardo_measured(args, (long long)as_bytes); }

std::string eh_cube_text() { return slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh"); }

void eh_write(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// The cube with the reference of its first triangle replaced.
std::string eh_cube_tri_ref(const std::string& ref) {
  std::string t = eh_cube_text();
  const std::size_t tri = t.find("Triangles\n");
  const std::size_t row = t.find('\n', t.find('\n', tri) + 1) + 1;  // the first triangle's line
  const std::size_t end = t.find('\n', row);
  const std::size_t last = t.rfind(' ', end);
  return t.substr(0, last + 1) + ref + t.substr(end);
}

// The cube with one edge of the given reference.
std::string eh_cube_edge_ref(const std::string& ref) {
  std::string t = eh_cube_text();
  return t.substr(0, t.rfind("End")) + "Edges\n1\n1 2 " + ref + "\nEnd\n";
}

// Time and memory allowed for a run that is refused before its work: the sanitizers' start-up and
// shadow memory cost more than the refusal.
double eh_refusal_seconds() { return vardo_test_sanitized() ? 10.0 : 1.0; }

}  // namespace

// A reference far above the mesh would size every table by reference by its value: the run is
// refused at once, naming the reference and the file, in the time and memory of a small run.
TEST(EntriesHold, AReferenceFarAboveTheMeshIsRefusedAtOnce) {
  readers::InDir dir("eh_refs");
  ASSERT_TRUE(dir.ok());
  eh_write("eh_small.mesh", eh_cube_tri_ref("2"));
  const EhRun small = eh_run("-in eh_small.mesh -nosurf -novol -gmem 0.25 -out eh_small.o.mesh");
  ASSERT_EQ(small.status, 0) << small.out << small.err;
  struct Case {
    std::string file, text, extra, says;
    int status;
  };
  std::vector<Case> cases = {
      {"eh_tri.mesh", eh_cube_tri_ref("2000000000"), "",
       "  ## ERROR: VARDOA_READMESH: SURFACE REFERENCE 2000000000 OF eh_tri.mesh IS ABOVE 1000000", 7},
      {"eh_edge.mesh", eh_cube_edge_ref("2000000000"), "",
       "  ## ERROR: VARDOA_READMESH: LINE REFERENCE 2000000000 OF eh_edge.mesh IS ABOVE 1000000", 14},
  };
#ifdef VARDO_HAS_OCCT
  ASSERT_TRUE(cadmodels::box("eh_box.step", 1.0, 1.0, 1.0));
  cases.push_back({"eh_cad.mesh", eh_cube_tri_ref("2000000000"), " -cad eh_box.step",
                   "  ## ERROR: VARDOA_READMESH: SURFACE REFERENCE 2000000000 OF eh_cad.mesh IS ABOVE", 7});
#endif
  for (const Case& c : cases) {
    eh_write(c.file, c.text);
    const EhRun r = eh_run("-in " + c.file + " -hmax 0.2 -gmem 0.25" + c.extra);
    EXPECT_EQ(r.status, c.status) << c.file << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << r.err;
    EXPECT_EQ(r.out.find("INTERNAL ERROR"), std::string::npos) << c.file;
    EXPECT_LT(r.seconds, eh_refusal_seconds()) << c.file;
    EXPECT_LT(r.rss_kb, small.rss_kb + 50 * 1024) << c.file << ": " << r.rss_kb << " kB against " << small.rss_kb;
  }
  // A reference within what the mesh can carry runs and is written back as it was read.
  eh_write("eh_mid.mesh", eh_cube_tri_ref("900000"));
  const EhRun r = eh_run("-in eh_mid.mesh -nosurf -novol -gmem 0.25 -out eh_mid.o.mesh");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const valid::Mesh out = valid::read("eh_mid.o.mesh");
  EXPECT_EQ(out.refs(), (std::set<int>{1, 2, 3, 4, 5, 6, 900000}));
  valid::expect_valid("eh_mid.o.mesh");
}

// A result that cannot be written ends with the file code after the line naming the file and the
// system's reason, its closing line names an output not written, never an internal error.
TEST(EntriesHold, AFailedWriteEndsWithTheFileCode) {
  readers::InDir dir("eh_write");
  ASSERT_TRUE(dir.ok());
  eh_write("eh_w.mesh", eh_cube_text());
  ASSERT_EQ(symlink("/dev/full", "eh_fullmesh.mesh"), 0);
  ASSERT_EQ(symlink("/dev/full", "eh_fullmet.sol"), 0);
  struct Case {
    std::string out, file, reason;
  } cases[] = {
      {"eh_fullmesh.mesh", "eh_fullmesh.mesh", "No space left on device"},
      {"eh_fullmet.mesh", "eh_fullmet.sol", "No space left on device"},
      {"eh_nodir/r.mesh", "eh_nodir/r.sol", "No such file or directory"},
  };
  for (const Case& c : cases) {
    const EhRun r = eh_run("-in eh_w.mesh -nosurf -novol -gmem 0.25 -out " + c.out);
    EXPECT_EQ(r.status, 14) << c.out << r.out;
    EXPECT_NE(r.out.find(c.file + ": " + c.reason), std::string::npos) << c.out << r.out;
    const std::size_t failed = r.out.find("  ## ERROR: VARDOA: OUTPUT OF " + c.out + " FAILED");
    const std::size_t fatal = r.out.find("  ## FATAL ERROR: VARDOA: AN OUTPUT FILE COULD NOT BE WRITTEN");
    EXPECT_NE(failed, std::string::npos) << r.out;
    EXPECT_NE(fatal, std::string::npos) << r.out;
    EXPECT_LT(failed, fatal) << r.out;
    EXPECT_EQ(r.out.find("INTERNAL ERROR"), std::string::npos) << r.out;
  }
}

// A count the file does not hold says that the file is invalid and which count is wrong, naming
// the file; never that the file is missing, and never after sizing memory for the count.
TEST(EntriesHold, AWrongCountNamesTheFileAndTheCount) {
  readers::InDir dir("eh_count");
  ASSERT_TRUE(dir.ok());
  const std::string cube = eh_cube_text();
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = cube;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    std::string file, text, says, stream;
  } cases[] = {
      // more lines than the file can hold: the opening refuses it
      {"eh_huge.mesh", with("Vertices\n27\n", "Vertices\n2000000000\n"),
       "  ## ERROR: MESH DATA FILE eh_huge.mesh IS INVALID: keyword Vertices at byte 37: its count 2000000000 is wrong",
       "err"},
      // a few more lines than there are: the reading meets the next keyword
      {"eh_more.mesh", with("Vertices\n27\n", "Vertices\n30\n"),
       "  ## ERROR: VARDO.A: CANNOT READ THE VERTICES 30 OF THE MESH FILE eh_more.mesh: THE FILE IS INVALID", "out"},
      {"eh_tets.mesh", with("Tetrahedra\n48\n", "Tetrahedra\n50\n"),
       "  ## ERROR: VARDO.A: CANNOT READ TETRAHEDRON 49 OF THE MESH FILE eh_tets.mesh: THE FILE IS INVALID", "out"},
  };
  for (const Case& c : cases) {
    eh_write(c.file, c.text);
    // The default sizing: a count believed would size the memory unit from it. (Under the
    // sanitizers a file refused past its opening takes the test budget: the default unit's arrays
    // alone cost their shadow memory some ten seconds a run.)
    const bool past_opening = c.stream != "err";
    const EhRun r = eh_run("-in " + c.file + " -hmax 0.2" + (past_opening && vardo_test_sanitized() ? " -gmem 0.25" : ""));
    EXPECT_EQ(r.status, 14) << c.file << r.out << r.err;
    EXPECT_NE((c.stream == "err" ? r.err : r.out).find(c.says), std::string::npos) << c.file << r.out << r.err;
    EXPECT_EQ(r.err.find("NOT FOUND !"), std::string::npos) << c.file << r.err;
    // (a count the file can hold sizes the memory as any run does: only the refusal at opening is timed)
    if (c.stream == "err") {
      EXPECT_LT(r.seconds, eh_refusal_seconds()) << c.file;
    }
  }
  // A file that opens not at all is said once, before any memory is sized.
  const EhRun r = eh_run("-in eh_huge.mesh -hmax 0.2");
  EXPECT_EQ(r.err.find("IS INVALID"), r.err.rfind("IS INVALID")) << r.err;
  EXPECT_EQ(r.out.find("Maximal memory"), std::string::npos) << r.out;
}

// The memory unit follows the address-space limit: a run that fits under a limit fits under every
// larger one, with a unit never smaller.
TEST(EntriesHold, TheCubeRunsUnderEveryAddressSpaceLimitAboveWhatItNeeds) {
  if (vardo_test_sanitized()) GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
  readers::InDir dir("eh_limits");
  ASSERT_TRUE(dir.ok());
  eh_write("eh_cube.mesh", eh_cube_text());
  long previous = 0;
  for (const double gb : {0.3, 0.4, 0.9, 1.0, 1.2, 1.5}) {
    const EhRun r = eh_run("-in eh_cube.mesh -hmax 0.2 -out eh_cube.o.mesh", rlim_t(gb * 1073741824.0));
    ASSERT_EQ(r.status, 0) << gb << " GB\n" << r.out << r.err;
    EXPECT_NE(r.out.find("OF ADDRESS SPACE LEFT UNDER ITS LIMIT: MEMORY BUDGET"), std::string::npos) << r.out;
    valid::expect_valid("eh_cube.o.mesh");
    const std::size_t at = r.out.find("Maximum number of Points");
    ASSERT_NE(at, std::string::npos);
    const long points = std::atol(r.out.c_str() + at + std::string("Maximum number of Points").size());
    EXPECT_GE(points, previous) << gb << " GB";
    previous = points;
  }
}

// "-in c.mesh" reads c.meshb when there is one: the run says which file it read when that is not
// the one named, with both names.
TEST(EntriesHold, MeshNamedMeshbReadWarns) {
  readers::InDir dir("eh_names");
  ASSERT_TRUE(dir.ok());
  eh_write("eh_c.mesh", eh_cube_text());
  eh_write("eh_d.mesh", eh_cube_text());
  // c.meshb holds another mesh: the cube adapted.
  ASSERT_EQ(eh_run("-in eh_c.mesh -hmax 0.3 -gmem 0.25 -out eh_c.meshb").status, 0);
  const std::size_t other = valid::read("eh_c.meshb").xyz.size();
  ASSERT_NE(other, 27u);
  struct Case {
    std::string named, read;
    bool warns;
  } cases[] = {
      {"eh_c.mesh", "eh_c.meshb", true},
      {"eh_d.meshb", "eh_d.mesh", true},
      {"eh_c.meshb", "eh_c.meshb", false},
      {"eh_c", "eh_c.meshb", false},  // a name without ending names no one file
      {"eh_d.mesh", "eh_d.mesh", false},
  };
  for (const Case& c : cases) {
    const EhRun r = eh_run("-in " + c.named + " -nosurf -novol -gmem 0.25 -out eh_r.mesh");
    ASSERT_EQ(r.status, 0) << c.named << r.out << r.err;
    EXPECT_NE(r.out.find("  " + c.read + " opened\n"), std::string::npos) << c.named << r.out;
    const std::string warning =
        "  ## WARNING: VARDOA_READMESH: " + c.named + " NAMED, " + c.read + " READ (THE .meshb FILE OF A NAME IS READ FIRST) \n";
    EXPECT_EQ(r.out.find(warning) != std::string::npos, c.warns) << c.named << r.out;
    if (!c.warns) {
      EXPECT_EQ(r.out.find("NAMED,"), std::string::npos) << c.named;
    }
    EXPECT_EQ(valid::read("eh_r.mesh").xyz.size(), c.read == "eh_c.meshb" ? other : 27u) << c.named;
  }
}

// The unit choice under an address-space limit: a share of the room left, so that the unit never
// shrinks when the room grows, stays within the share, and is the machine's own once the room is
// larger than the machine's budget; a budget given with "-gmem" is kept whatever the room.
TEST(EntriesHold, TheMemoryUnitGrowsWithTheAddressRoom) {
  constexpr double GiB = 1073741824.0;
  MeshInputCounts in;
  in.vertices = 27;
  in.tetrahedra = 48;
  in.triangles = 48;
  MeshSizing s;
  s.physicalBytes = int64_t(64 * GiB);
  s.verbosity = 0;
  s.addressRoomBytes = -1;
  const MemoryUnitChoice unlimited = vardoa_chooseUnit(s, in);
  int previous = 0;
  for (double room = 0.1; room <= 256.0; room *= 1.3) {
    s.addressRoomBytes = int64_t(room * GiB);
    const MemoryUnitChoice u = vardoa_chooseUnit(s, in);
    EXPECT_GE(u.K, previous) << room << " GB";
    previous = u.K;
    EXPECT_LE(u.K, unlimited.K) << room;
    if (u.K > 1) {
      EXPECT_LE(u.input + vardoa_memestimate(vardoa_capacities(u.K, false)), kAddressShare * room) << room;
    }
    if (room > 2 * 0.8 * 64) {
      EXPECT_EQ(u.K, unlimited.K) << room;
    }
  }
  s.gmem = 4.0;
  s.addressRoomBytes = int64_t(1 * GiB);
  EXPECT_DOUBLE_EQ(vardoa_chooseUnit(s, in).budget, 4.0);
}
