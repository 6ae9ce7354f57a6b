/*
 * Gives the grid-file reader and writer calls they must refuse, then checks the error code, the
 * file named in the message and what is left behind. The first test runs a table of such calls,
 * each with a fresh message capture and a fresh ReadGrid. The second interrupts a streamed write
 * with a whole write to another file; the stream stays open between calls, so it must still run on
 * through task -10. FileScratch resets that state before and after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_files.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

using fixtures::VolumeGrid;

TEST(Ug3FilesBadInput, EachFailureNamesItsFileAndHandsBackNothing) {
  ug3test::FileScratch scratch("Ug3FilesBadInput.Table");
  VolumeGrid g = fixtures::cube_six(2);
  std::vector<int> ids = ug3test::element_ids(g);
  ASSERT_EQ(ug3test::write_whole("whole.b8.ugrid", g, &ids), 0);
  ASSERT_EQ(ug3test::write_whole("whole.ugrid", g, &ids), 0);
  {
    std::string b = ugtest::slurp("whole.b8.ugrid");
    // 28 bytes come ahead of the coordinates and 240 more hold ten nodes of three doubles, so the
    // copy ends at byte 268 while its header still announces the full grid.
    ugtest::write_file("cut.b8.ugrid", b.substr(0, 28 + 8 * 3 * 10));  // inside the coordinates
    std::string t = ugtest::slurp("whole.ugrid");
    ugtest::write_file("cut.ugrid", t.substr(0, t.size() / 2));  // inside the tetrahedra
    ugtest::write_file("cut.r8.ugrid", ugtest::slurp("whole.b8.ugrid").substr(0, 20));  // inside the header
  }
  // Only the address of this integer is used, as a recognisable value for pointers the caller held
  // before the read.
  int sentinel = 0;
  struct Case {
    const char* what;
    int code;
    std::string name;  // the file the lines must name
    std::function<int(ug3test::ReadGrid&)> call;
  };
  const std::vector<Case> cases = {
      {"binary file cut in the coordinates", 338, "cut.b8.ugrid", [](ug3test::ReadGrid& r) { return r.read("cut.b8.ugrid"); }},
      {"text file cut in the tetrahedra", 338, "cut.ugrid", [](ug3test::ReadGrid& r) { return r.read("cut.ugrid"); }},
      {"framed file cut in the header", 338, "cut.r8.ugrid", [](ug3test::ReadGrid& r) { return r.read("cut.r8.ugrid"); }},
      {"missing file", 338, "none.ugrid", [](ug3test::ReadGrid& r) { return r.read("none.ugrid"); }},
      {"reader name of another type", 338, "whole.b8.surf", [](ug3test::ReadGrid& r) { return r.read("whole.b8.surf"); }},
      {"arrays that cannot be allocated", 100305, "whole.b8.ugrid",
       [](ug3test::ReadGrid& r) {
         // The forced failure is switched off before returning, or it would reach the allocations
         // of later cases.
         ug_malloc_fail_from(3);
         int code = r.read("whole.b8.ugrid");
         ug_malloc_fail_from(0);
         return code;
       }},
      {"record over 2^31-1 bytes", 340, "huge.r8.ugrid",
       [&](ug3test::ReadGrid&) {
         // The size is 70000000 * 8 nodes * 4 bytes = 2240000000, above 2147483647. The hexahedron
         // pointer can be null because the refusal comes before the array is needed.
         std::vector<int> idibf = g.idibf();
         // 70 million hexahedra fill more than 2^31-1 bytes of record 2: refused before any write
         return ug3_write_grid_file("huge.r8.ugrid", 0, 1, 0, g.nnode, 0, g.nbface, 70000000, 0, 0, 0, idibf.data(),
                                    nullptr, g.inibf.data(), nullptr, nullptr, nullptr, nullptr, nullptr, g.x.data());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so an earlier case's message cannot satisfy the checks below.
    uglines::Capture capture;
    ug3test::ReadGrid r;
    // caller's pointers that the reader must leave alone or free, never hand back half-made
    r.x = reinterpret_cast<double*>(&sentinel);
    r.iniel = &sentinel;
    const int code = c.call(r);
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(capture.error_has("*** ERROR " + std::to_string(c.code) + " : "));
    EXPECT_TRUE(capture.error_has(c.name)) << c.name;
    EXPECT_TRUE(r.x == nullptr || r.x == reinterpret_cast<double*>(&sentinel));
    EXPECT_TRUE(r.iniel == nullptr || r.iniel == &sentinel);
    // These three started as null, so anything else would be a half-made array handed back.
    EXPECT_TRUE(r.inibf == nullptr && r.idibf == nullptr && r.idiel == nullptr);
    // The destructor of r passes its pointers to ug_free, which must not get the address of a
    // local variable.
    if (r.x == reinterpret_cast<double*>(&sentinel)) r.x = nullptr;
    if (r.iniel == &sentinel) r.iniel = nullptr;
  }
  // The oversized write must be refused without leaving even an empty file.
  EXPECT_FALSE(ugtest::exists("huge.r8.ugrid"));
}

TEST(Ug3FilesBadInput, SecondStreamedWriteLeavesTheOpenOne) {
  ug3test::FileScratch scratch("Ug3FilesBadInput.Second");
  VolumeGrid g = fixtures::cube_six(2);
  std::vector<int> ids = ug3test::element_ids(g);
  std::vector<int> idibf = g.idibf();
  ASSERT_EQ(ug3test::write_whole("whole.lr8.ugrid", g, &ids), 0);
  // the header of a streamed write, then another file's header in the middle of it
  ASSERT_EQ(ug3_write_grid_file("open.lr8.ugrid", 0, -1, 7, g.nnode, 0, g.nbface, 0, 0, 0, g.nelem, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  {
    // The refused call must fail before it creates its file, and must leave the stream already
    // open as it was.
    uglines::Capture capture;
    EXPECT_EQ(ug3test::write_whole("other.b8.ugrid", g, &ids), 340);
    EXPECT_TRUE(capture.error_has("*** ERROR 340 : error opening grid file ***"));
    EXPECT_TRUE(capture.error_has("other.b8.ugrid"));
    EXPECT_FALSE(ugtest::exists("other.b8.ugrid"));
  }
  // the open write goes on and ends as the whole write does
  auto task = [&](int t, int nnode, int nbface, int nelem, int* ib, int* inibf, int* idiel, int* iniel, double* x) {
    // The quad, pyramid, prism and hexahedron counts are fixed at 0 because this grid has only
    // tetrahedra and boundary triangles.
    return ug3_write_grid_file("open.lr8.ugrid", 0, t, 7, nnode, 0, nbface, 0, 0, 0, nelem, ib, nullptr, inibf,
                               nullptr, idiel, nullptr, nullptr, iniel, x);
  };
  EXPECT_EQ(task(-2, g.nnode, 0, 0, nullptr, nullptr, nullptr, nullptr, g.x.data()), 0);
  EXPECT_EQ(task(-3, 0, g.nbface, 0, idibf.data(), g.inibf.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(task(-4, 0, 0, g.nelem, nullptr, nullptr, nullptr, g.iniel.data(), nullptr), 0);
  // These sections are empty here, but their tasks are still called, in order, between the
  // tetrahedra and the IDs.
  for (int t : {-5, -6, -7, -8}) EXPECT_EQ(task(t, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The number of IDs is passed in the place of the tetrahedron count.
  EXPECT_EQ(task(-9, 0, 0, g.nelem, nullptr, nullptr, ids.data(), nullptr, nullptr), 0);
  EXPECT_EQ(task(-10, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Both names end in lr8.ugrid, so the bytes can be compared directly; any trace of the refused
  // write would show.
  EXPECT_TRUE(ugtest::slurp("open.lr8.ugrid") == ugtest::slurp("whole.lr8.ugrid"));
}
