// What the mesh files' writers and the readers' diagnosis hold: the final mesh's triangles sorted by
// surface without the warning that says they could not be, and a file that is there but invalid
// named as such, never as missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmf_diag.hpp"
#include "support/vardoa_msh.hpp"

namespace {

void eh_write(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

std::string eh_stderr_of(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

// Triangles of references given out of order are written by increasing reference, each reference's
// triangles in the record's order, all of them once; no warning on such a run.
TEST(EntriesHold, FinalMeshWritesTrianglesBySurfaceWithoutTheWarning) {
  readers::InDir dir("eh_sorted");
  ASSERT_TRUE(dir.ok());
  // Two tetrahedra on face (2, 3, 4), their six boundary triangles under references 3, 1, 2, 1, 3, 2.
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  std::vector<int> intmat = {1, 2, 3, 4, 2, 3, 5, 4};
  std::vector<int> bface = {1, 3, 2, 0, 1, 2, 4, 0, 1, 4, 3, 0, 2, 3, 5, 0, 2, 5, 4, 0, 3, 4, 5, 0};
  std::vector<int> lfasu = {3, 1, 2, 1, 3, 2};
  std::vector<int> colpoi(5, 0), coltet = {1, 1}, domtab = {1, 0}, lpoib(5, 0), esuel(8, 0), fsufa(24, 0);
  std::vector<int> bconi(6, 0);
  std::vector<double> bconr(5, 0.0);
  for (const std::string name : {"eh_sorted.mesh", "eh_sorted.meshb"}) {
    const std::string out = readers::captured([&] {
      gmfwrtmshgeo2final_(nullptr, name, 3, 5, 2, 6, {coord.data(), 3}, Vec1<const int>(lpoib.data()),
                          {intmat.data(), 4}, {esuel.data(), 4}, {bface.data(), 4}, {fsufa.data(), 4},
                          Vec1<const int>(lfasu.data()), 0, {bconi.data(), 6}, {bconr.data(), 5},
                          Vec1<const int>(colpoi.data()), Vec1<const int>(coltet.data()), {domtab.data(), 2}, 1);
    });
    EXPECT_EQ(out.find("CANNOT SORT"), std::string::npos) << out;
    const readers::Kwd t = readers::read_kwd(name, GmfTriangles);
    ASSERT_EQ(t.count, 6) << name;
    std::vector<std::vector<std::int64_t>> expected;
    for (const int ref : {1, 2, 3})
      for (int k = 0; k < 6; ++k)
        if (lfasu[std::size_t(k)] == ref)
          expected.push_back({bface[4 * std::size_t(k)], bface[4 * std::size_t(k) + 1], bface[4 * std::size_t(k) + 2], ref});
    for (std::size_t k = 0; k < 6; ++k)
      EXPECT_EQ(std::vector<std::int64_t>(t.ints[k].begin(), t.ints[k].begin() + 4), expected[k]) << name << " " << k;
  }
}

// A mesh name whose file is there but cannot be read says why, naming the file and the count that
// is wrong; "NOT FOUND" is said only when no file of the name exists.
TEST(EntriesHold, AnInvalidMeshFileIsNamedNotMissing) {
  readers::InDir dir("eh_diag");
  ASSERT_TRUE(dir.ok());
  eh_write("eh_bad.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n2000000000\n0 0 0 0\n1 0 0 0\nEnd\n");
  eh_write("eh_good.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n1\n0 0 0 0\nEnd\n");
  struct Case {
    std::string base, says;
    bool explained;
  } cases[] = {
      {"eh_bad", "  ## ERROR: MESH DATA FILE eh_bad.mesh IS INVALID: keyword Vertices at byte 35: its count 2000000000 is wrong", true},
      {"eh_bad.mesh", "  ## ERROR: MESH DATA FILE eh_bad.mesh IS INVALID: keyword Vertices at byte 35", true},
      {"eh_none", "  ## ERROR: MESH DATA FILE eh_none.mesh[b] NOT FOUND ! \n", false},
  };
  for (const Case& c : cases) {
    bool explained = !c.explained;
    EXPECT_EQ(eh_stderr_of([&] { explained = gmf_explain_mesh(c.base); }).empty(), !c.explained) << c.base;
    EXPECT_EQ(explained, c.explained) << c.base;
    const std::string said = eh_stderr_of([&] { gmf_refuse_mesh(c.base); });
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find("NOT FOUND") != std::string::npos, !c.explained) << said;
  }
  // A file that opens has nothing to explain.
  EXPECT_FALSE(gmf_explain_mesh("eh_good"));
}
