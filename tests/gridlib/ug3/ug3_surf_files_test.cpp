/*
 * Writes SURF surface files, reads them back and compares the text, the arrays and the error
 * lines. Such a file has a header with the node, quad and face counts, then a line for each node
 * and each face. Reading takes two passes: the first gets null arrays and returns the counts, the
 * caller sizes its arrays, and the second fills them. Each test opens its own scratch folder and
 * captures the messages before it calls the library, since the files have relative names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug/ug_scratch.hpp"
#include "gridlib/ug3/ug3.hpp"

using fixtures::Grid;

namespace {

// A tetrahedron whose fourth corner is node 5: node 4 is an interior node no face uses.
Grid tet_with_interior_node() {
  Grid g = fixtures::tetrahedron();
  // Has to come before node 4 is moved, because it takes the corner's coordinates from there.
  g.add_node(g.x[12], g.x[13], g.x[14]);
  g.x[12] = g.x[13] = g.x[14] = 0.25;
  // The faces follow the corner to its new number, which leaves node 4 without a face.
  for (int f = 1; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k)
      if (g.inibf[3 * f + k] == 4) g.inibf[3 * f + k] = 5;
  return g;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A newline at the end of the text adds no empty entry, so the size of the result is the number
  // of lines.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Reads a SURF file by its two passes; the result of the data pass.
int read_back(const std::string& path, Grid& g, std::vector<double>& d1, std::vector<double>& d2) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  // Differs from the codes 0 and 1 that the tests expect of the reader, so a file that cannot be
  // opened is not taken for a bad one.
  if (!f) return -1;
  int nnode = 0, nquad = 0, nbface = 0;
  int code = ug3_read_surf(f, 1, &nnode, &nquad, &nbface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
  // The second pass reads the header again and has to start at the beginning.
  std::rewind(f);
  if (code == 0) {
    g = Grid();
    g.x.assign(3 * (nnode + 1), 0);
    g.inibf.assign(3 * (nbface + 1), 0);
    // With -7 in place, a 0 found later was written by the reader and is not left over from the
    // sizing.
    d1.assign(nnode + 1, -7);
    d2.assign(nnode + 1, -7);
    // This pass also sets the counts in g, which the fresh Grid does not have yet.
    code = ug3_read_surf(f, 2, &g.nnode, &nquad, &g.nbface, nullptr, nullptr, nullptr, nullptr, g.inibf.data(),
                         g.x.data(), d1.data(), d2.data());
  }
  std::fclose(f);
  return code;
}

}  // namespace

TEST(Ug3SurfFiles, WrittenFilesHoldTheUsedNodesRenumbered) {
  ugtest::Scratch scratch("Ug3SurfFiles.Written");
  uglines::Capture capture;
  Grid g = tet_with_interior_node();
  std::vector<int> ids(g.nbface + 1, 3);
  ASSERT_EQ(ug3_write_surf_grid_file("tet", 0, g.nnode, 0, g.nbface, nullptr, ids.data(), nullptr, nullptr,
                                     g.inibf.data(), g.x.data()),
            0);
  auto lines = lines_of(ugtest::slurp("tet.surf"));
  // One header, four nodes and four faces: the interior node gets no line although the call passes
  // five nodes.
  ASSERT_EQ(lines.size(), 1u + 4u + 4u);
  EXPECT_EQ(lines[0], "4 0 4");
  EXPECT_EQ(lines[4], "0 0 1 0 0");  // old node 5, written fourth
  // After the three nodes come the ID, the edge bits and the flag. Bits and flags were passed as
  // null and are written as 0 and -1.
  EXPECT_EQ(lines[5], "1 3 2 3 0 -1");
  // The corner that is node 5 in the arrays is 4 in the file.
  EXPECT_EQ(lines[6], "1 2 4 3 0 -1");
  EXPECT_TRUE(uglines::messages().empty());
  // read back: the same surface on the compact numbering, values 0
  Grid r;
  std::vector<double> d1, d2;
  ASSERT_EQ(read_back("tet.surf", r, d1, d2), 0);
  EXPECT_EQ(r.nnode, 4);
  // The compact numbering brings back the plain tetrahedron that the grid was made from.
  EXPECT_EQ(r.inibf, fixtures::tetrahedron().inibf);
  EXPECT_EQ(r.x, fixtures::tetrahedron().x);
  EXPECT_EQ(d1[4], 0);
  EXPECT_EQ(d2[4], 0);
}

TEST(Ug3SurfFiles, ReaderTakesThreeToFiveNumbersANodeLine) {
  ugtest::Scratch scratch("Ug3SurfFiles.Reader");
  uglines::Capture capture;
  struct Case {
    const char* what;
    std::string text;
    int code;
    double d1, d2;
  };
  const std::string faces = "1 3 2 1 0 0\n1 2 4 1 0 0\n2 3 4 1 0 0\n3 1 4 1 0 0\n";
  // In the good cases node 4 has other values than nodes 1 to 3, for example 6 after three times
  // 5, so a value stored at the wrong node is noticed. The refused files have one number too many
  // in a node line, no nodes at all, or one face where the header promises four.
  const std::vector<Case> cases = {
      {"three numbers", "4 0 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n" + faces, 0, 0, 0},
      {"four numbers", "4 0 4\n0 0 0 5\n1 0 0 5\n0 1 0 5\n0 0 1 6\n" + faces, 0, 6, 0},
      {"five numbers", "4 0 4\n0 0 0 5 7\n1 0 0 5 7\n0 1 0 5 7\n0 0 1 6 8\n" + faces, 0, 6, 8},
      {"six numbers", "4 0 4\n0 0 0 5 7 9\n1 0 0 5 7\n0 1 0 5 7\n0 0 1 6 8\n" + faces, 1, 0, 0},
      {"header only", "0 0 0\n", 1, 0, 0},
      {"short face list", "4 0 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 2 1 0 0\n", 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Error lines pile up over the cases, and front() below must be the first line of this one.
    uglines::errors().clear();
    ugtest::write_file("in.surf", c.text);
    Grid r;
    std::vector<double> d1, d2;
    EXPECT_EQ(read_back("in.surf", r, d1, d2), c.code);
    if (c.code == 0) {
      EXPECT_EQ(d1[4], c.d1);
      EXPECT_EQ(d2[4], c.d2);
      EXPECT_EQ(r.inibf, fixtures::tetrahedron().inibf);
    } else {
      // the error line first, then at most the line naming the fault
      ASSERT_FALSE(uglines::errors().empty());
      EXPECT_EQ(uglines::errors().front(), "*** ERROR : error reading SURF surface grid file ***");
      EXPECT_LE(uglines::errors().size(), 2u);
    }
  }
}

TEST(Ug3SurfFiles, FailFilesFollowTheCheckCode) {
  ugtest::Scratch scratch("Ug3SurfFiles.Fail");
  uglines::Capture capture;
  Grid g = fixtures::cube(2);
  std::vector<int> ids(g.nbface + 1, 2), flags(g.nbface + 1, 1), marks(g.nbface + 1, 0);
  // A file takes both a marked face and a code with 200000 added, as 200308 is to 308. The four
  // calls up to the first slurp go through the combinations, and the first three must leave the
  // folder empty.
  ug3_write_surf_grid_error_file("case", 308, g.nnode, g.nbface, marks.data(), flags.data(), ids.data(),
                                 g.inibf.data(), g.x.data());
  ug3_write_surf_grid_error_file("case", 200308, g.nnode, g.nbface, marks.data(), flags.data(), ids.data(),
                                 g.inibf.data(), g.x.data());
  EXPECT_TRUE(ugtest::entries(".").empty());
  marks[5] = -1;
  ug3_write_surf_grid_error_file("case", 308, g.nnode, g.nbface, marks.data(), flags.data(), ids.data(),
                                 g.inibf.data(), g.x.data());
  EXPECT_TRUE(ugtest::entries(".").empty());
  ug3_write_surf_grid_error_file("case", 200308, g.nnode, g.nbface, marks.data(), flags.data(), ids.data(),
                                 g.inibf.data(), g.x.data());
  auto lines = lines_of(ugtest::slurp("case.FAIL.surf"));
  ASSERT_EQ(lines.size(), std::size_t(1 + g.nnode + g.nbface));
  for (int f = 1; f <= g.nbface; ++f) {
    std::istringstream in(lines[g.nnode + f]);
    int a, b, c, id, bits, bc;
    in >> a >> b >> c >> id >> bits >> bc;
    // The marked face stands out by the ID -1 in the file, while the others keep their 2.
    EXPECT_EQ(id, f == 5 ? -1 : 2) << f;
    EXPECT_EQ(bc, 1);
  }
  EXPECT_TRUE(capture.error_has("*** see SURF surface grid file case.FAIL.surf ***"));
  // a node list: entries are node numbers
  std::vector<int> nodes(g.nbface + 1, 0);
  // With code 200305 the same argument holds node numbers instead of a mark per face. The zero
  // entries are skipped, so two nodes give two lines.
  nodes[1] = 4;
  nodes[2] = 9;
  ug3_write_surf_grid_error_file("case", 200305, g.nnode, g.nbface, nodes.data(), flags.data(), ids.data(),
                                 g.inibf.data(), g.x.data());
  auto listed = lines_of(ugtest::slurp("case.FAIL.node"));
  ASSERT_EQ(listed.size(), 2u);
  // rfind from position 0 matches only at the start of the line, and the blank after the number
  // keeps 4 from matching 40.
  EXPECT_EQ(listed[0].rfind("4 ", 0), 0u);
  EXPECT_EQ(listed[1].rfind(std::to_string(nodes[2]) + " ", 0), 0u);
  EXPECT_TRUE(capture.error_has("*** see file case.FAIL.node ***"));
}

TEST(Ug3SurfFiles, AFileThatCannotBeMadeNamesItselfAndKeepsTheArrays) {
  ugtest::Scratch scratch("Ug3SurfFiles.Missing");
  uglines::Capture capture;
  Grid g = tet_with_interior_node();
  const Grid before = g;
  // The folder does not exist, so the file cannot be opened for writing.
  EXPECT_EQ(ug3_write_surf_grid_file("no_such_folder/tet", 1, g.nnode, 0, g.nbface, nullptr, nullptr, nullptr,
                                     nullptr, g.inibf.data(), g.x.data()),
            339);
  EXPECT_TRUE(capture.error_has("*** ERROR 339 : error writing SURF surface grid file ***"));
  EXPECT_TRUE(capture.error_has("no_such_folder/tet.surf"));
  // The faces use node 5 and not node 4. The compact numbering makes it 4, so a renumbering left
  // behind in the caller's array would show here.
  EXPECT_EQ(g.inibf, before.inibf);
  EXPECT_EQ(g.x, before.x);
}

TEST(Ug3SurfFiles, ReadByNameInTwoPasses) {
  ugtest::Scratch scratch("Ug3SurfFiles.ByName");
  uglines::Capture capture;
  Grid g = fixtures::cube(1);
  // The bits value 9 lies above the range that the reader returns.
  std::vector<int> ids(g.nbface + 1, 4), flags(g.nbface + 1, -1), bits(g.nbface + 1, 9);
  ASSERT_EQ(ug3_write_surf_grid_file("cube", 1, g.nnode, 0, g.nbface, flags.data(), ids.data(), nullptr, bits.data(),
                                     g.inibf.data(), g.x.data()),
            0);
  // The second argument 1 asks for this message; the call with 0 in the first test leaves the
  // messages empty.
  EXPECT_NE(std::find(uglines::messages().begin(), uglines::messages().end(), "UG3      : Surf Grid FileName= cube.surf"),
            uglines::messages().end());
  int nnode = 0, nquad = 0, nbface = 0;
  // Counts only: the arrays are null and get their sizes from the three numbers returned here.
  ASSERT_EQ(ug3_read_surf_grid_file("cube", 1, &nnode, &nquad, &nbface, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr),
            0);
  EXPECT_EQ(nbface, g.nbface);
  std::vector<int> inibf(3 * (nbface + 1)), rid(nbface + 1), rbc(nbface + 1), rbits(nbface + 1);
  std::vector<double> x(3 * (nnode + 1));
  ASSERT_EQ(ug3_read_surf_grid_file("cube", 2, &nnode, &nquad, &nbface, rbc.data(), rid.data(), nullptr, rbits.data(),
                                    inibf.data(), x.data()),
            0);
  // Entry 0 takes part in the comparison, so the padding has to stay 0 as well.
  EXPECT_EQ(inibf, g.inibf);
  EXPECT_EQ(x, g.x);
  EXPECT_EQ(rid[3], 4);
  EXPECT_EQ(rbc[3], -1);
  // The 9 ends up at the upper end of the range; keeping its lowest three bits would give 1.
  EXPECT_EQ(rbits[3], 7);  // edge bits are read back within 0 to 7
  // A missing file has the code 337, against 339 for one that cannot be written.
  EXPECT_EQ(ug3_read_surf_grid_file("missing", 1, &nnode, &nquad, &nbface, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr),
            337);
  EXPECT_TRUE(capture.error_has("missing.surf"));
}
