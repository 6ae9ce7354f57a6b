// The UGRID reader holds against its file: node numbers outside the grid, counts the file cannot
// hold, coordinates that are no numbers, record markers that do not frame the records and words of
// any length are refused with a line naming the fault and the file, at once and without memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "gridlib/ug/ug_bounded.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_files.hpp"

namespace {

// A text UGRID file of one tetrahedron with its four faces; `tet` replaces the element line.
std::string tet_text(const std::string& tet = "1 2 3 4", const std::string& face2 = "1 2 4",
                     const std::string& header = "4 4 0 1 0 0 0", const std::string& node4 = "0 0 1") {
  return header + "\n0 0 0\n1 0 0\n0 1 0\n" + node4 + "\n1 3 2\n" + face2 + "\n2 3 4\n3 1 4\n1\n1\n1\n1\n" + tet +
         "\n0\n7\n";
}

// A little-endian binary file: the header's seven counts (framed as records when `framed`), then
// `pad` zero bytes (a small file whose header claims a huge grid).
std::string claim(bool framed, std::vector<std::int32_t> h, std::size_t pad) {
  std::string b;
  auto put = [&](std::int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  if (framed) put(28);
  for (std::int32_t v : h) put(v);
  if (framed) put(28);
  b.append(pad, '\0');
  return b;
}

}  // namespace

TEST(EntriesHold, Ug3ReaderRefusesWhatItsFileCannotHold) {
  ug3test::FileScratch scratch("EntriesHold.Ug3");
  // a plain little-endian grid under a record-framed name
  fixtures::VolumeGrid cube = fixtures::cube_six(3);
  ASSERT_EQ(ug3test::write_whole("plain.lb8.ugrid", cube, nullptr), 0);
  std::filesystem::rename("plain.lb8.ugrid", "plain.lr8.ugrid");
  // a binary coordinate that is no number
  fixtures::VolumeGrid inf_grid = fixtures::unit_tet();
  inf_grid.x[3 * 2 + 1] = HUGE_VAL;
  ASSERT_EQ(ug3test::write_whole("inf.lb8.ugrid", inf_grid, nullptr), 0);
  const std::string digits(100000, '7');
  struct Case {
    const char* what;
    std::string name, bytes;  // bytes empty: the file is already there
    const char* line;         // a piece of the line that names the fault
  };
  const std::vector<Case> cases = {
      {"face naming node 99 of 4", "face99.ugrid", tet_text("1 2 3 4", "1 2 99"), "names node 99, outside the 4 nodes"},
      {"tetrahedron naming node -7", "tetm7.ugrid", tet_text("1 2 -7 4"), "tetrahedron 1 names node -7"},
      {"tetrahedron naming node 0", "tet0.ugrid", tet_text("1 0 3 4"), "tetrahedron 1 names node 0"},
      {"tetrahedron naming node 99999", "tet99999.ugrid", tet_text("99999 2 3 4"), "tetrahedron 1 names node 99999"},
      {"5 KB file claiming 715,827,883 nodes", "nodes.lb8.ugrid", claim(false, {715827883, 12, 0, 6, 0, 0, 0}, 5000),
       "need at least"},
      {"framed file claiming 7.2e8 triangles", "trias.lr8.ugrid", claim(true, {8, 720000000, 0, 0, 0, 0, 0}, 5000),
       "need at least"},
      {"text file claiming 3e8 hexahedra", "hexes.ugrid", "8 0 0 0 0 0 300000000\n" + std::string(5000, ' '),
       "need at least"},
      {"negative count", "negative.ugrid", tet_text("1 2 3 4", "1 2 4", "4 4 -1 1 0 0 0"), "negative count -1"},
      {"text coordinate nan", "nan.ugrid", tet_text("1 2 3 4", "1 2 4", "4 4 0 1 0 0 0", "0 nan 1"), "not a finite"},
      {"binary coordinate inf", "inf.lb8.ugrid", "", "node 2 has a coordinate that is not a finite"},
      {"plain file under a framed name", "plain.lr8.ugrid", "", "record marker"},
      {"100,000-digit word in the header", "word.ugrid", tet_text("1 2 3 4", "1 2 4", "4 " + digits + " 0 1 0 0 0"),
       "not an integer that fits 32 bits"},
      {"integer word with a fraction", "fraction.ugrid", tet_text("1 2.5 3 4"), "not an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.bytes.empty()) ugtest::write_file(c.name, c.bytes);
    uglines::Capture capture;
    ug3test::ReadGrid r;
    int code = 0;
    const ugtest::Cost cost = ugtest::cost_of([&] { code = r.read(c.name); });
    EXPECT_EQ(code, 338);
    EXPECT_TRUE(capture.error_has("*** ERROR 338 : error reading grid file ***"));
    EXPECT_TRUE(capture.error_has(c.name));
    EXPECT_TRUE(capture.error_has(c.line)) << c.line;
    EXPECT_TRUE(r.x == nullptr && r.iniel == nullptr && r.inibf == nullptr);
    EXPECT_LT(cost.seconds, ugtest::kRefusalSeconds);
    EXPECT_LT(cost.peak_growth_kb, ugtest::kRefusalPeakKb);
  }
}

TEST(EntriesHold, Ug3ReaderReadsAWordOfAnyLengthAsOneValue) {
  ug3test::FileScratch scratch("EntriesHold.Ug3Word");
  // the fourth node's z written with 100,000 digits: one value, the rest of the file unmoved
  const std::string one = "1." + std::string(100000, '0');
  ugtest::write_file("long.ugrid", tet_text("1 2 3 4", "1 2 4", "4 4 0 1 0 0 0", "0 0 " + one));
  ug3test::ReadGrid r;
  ASSERT_EQ(r.read("long.ugrid"), 0);
  ASSERT_EQ(r.nnode, 4);
  EXPECT_EQ(r.x[3 * 4 + 2], 1.0);
  const int tet[4] = {1, 2, 3, 4};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(r.iniel[4 + k], tet[k]);
  EXPECT_EQ(r.idiel[1], 7);
  EXPECT_EQ(r.inibf[3 * 4], 3);  // the last face, after the long word
}

TEST(EntriesHold, Ug3BoundaryPassRefusesFaceNodesOutsideTheGrid) {
  ug3test::FileScratch scratch("EntriesHold.Ug3Surface");
  ugtest::write_file("face99.ugrid", tet_text("1 2 3 4", "1 2 99"));
  uglines::Capture capture;
  ug3test::ReadGrid r;
  r.nnodeb = -1;  // the boundary surface alone: its first pass finds the largest face node
  EXPECT_EQ(r.read("face99.ugrid"), 338);
  EXPECT_TRUE(capture.error_has("triangle 2 names node 99, outside the 4 nodes"));
  EXPECT_TRUE(capture.error_has("face99.ugrid"));
}

TEST(SoundResults, GridWriterCopiesNoDeviceItsOutputNameLinksTo) {
  ug3test::FileScratch scratch("SoundResults.Ug3Writer");
  fixtures::VolumeGrid g = fixtures::cube_six(2);
  ASSERT_EQ(symlink("/dev/zero", "zero.b8.ugrid"), 0);
  ASSERT_EQ(symlink("/dev/full", "full.b8.ugrid"), 0);
  // in a child that may take at most 1 s: a copy of the device would never end
  for (const char* name : {"zero.b8.ugrid", "full.b8.ugrid"}) {
    SCOPED_TRACE(name);
    const pid_t pid = fork();
    if (pid == 0) {
      uglines::Capture capture;
      const int code = ug3test::write_whole(name, g, nullptr);
      _exit(code == 0 ? 0 : code == 340 ? 1 : 2);
    }
    const int status = ugtest::wait_child(pid, 1);
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << "the write did not end within 1 s";
    // /dev/zero takes the bytes, /dev/full refuses them: never a copy of the device
    EXPECT_EQ(WEXITSTATUS(status), std::string(name) == "full.b8.ugrid" ? 1 : 0);
    EXPECT_FALSE(ugtest::exists(std::string(name) + ".bak"));
  }
}

TEST(EntriesHold, SurfReaderRefusesWhatItsFileCannotHold) {
  ug3test::FileScratch scratch("EntriesHold.Surf");
  const std::string nodes = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
  const std::string faces = "1 3 2 1 0 0\n1 2 4 1 0 0\n2 3 4 1 0 0\n3 1 4 1 0 0\n";
  struct Case {
    const char* what;
    std::string text;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"face naming node 99 of 4", "4 0 4\n" + nodes + "1 3 2 1 0 0\n1 2 99 1 0 0\n2 3 4 1 0 0\n3 1 4 1 0 0\n",
       "triangle 2 names node 99, outside the 4 nodes"},
      {"face naming node 0", "4 0 4\n" + nodes + "0 3 2 1 0 0\n" + faces.substr(12), "triangle 1 names node 0"},
      {"header claiming 715,827,883 nodes", "4 0 715827883\n" + nodes + faces, "need at least"},
      {"coordinate nan", "4 0 4\n0 0 0\n1 nan 0\n0 1 0\n0 0 1\n" + faces, "node 2 has a coordinate that is not a finite"},
      {"100,000-digit word in the header", "4 0 " + std::string(100000, '4') + "\n" + nodes + faces,
       "error reading SURF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ugtest::write_file("bad.surf", c.text);
    uglines::Capture capture;
    int nnode = 0, nquad = 0, nbface = 0;
    std::vector<int> inibf(3 * 5, 0);
    std::vector<double> x(3 * 5, 0.0);
    int code = 0;
    const ugtest::Cost cost = ugtest::cost_of([&] {
      code = ug3_read_surf_grid_file("bad", 1, &nnode, &nquad, &nbface, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
      if (code == 0 && nnode == 4 && nbface == 4)
        code = ug3_read_surf_grid_file("bad", 2, &nnode, &nquad, &nbface, nullptr, nullptr, nullptr, nullptr,
                                       inibf.data(), x.data());
    });
    EXPECT_EQ(code, 337);
    EXPECT_TRUE(capture.error_has(c.line)) << c.line;
    EXPECT_TRUE(capture.error_has("bad.surf"));
    EXPECT_LT(cost.seconds, ugtest::kRefusalSeconds);
    EXPECT_LT(cost.peak_growth_kb, ugtest::kRefusalPeakKb);
  }
}
