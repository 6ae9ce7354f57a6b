// The preprocessing road's files: the background surface and its metric, the surface reader, and
// the discrete CAD text file.
#include "meshio/am_inout_bak.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "meshio/gmflib.hpp"

namespace {

// A square of two triangles (vertices 1-4 at z = 0) and a fifth vertex off the surface; the
// boundary points are the four square vertices in reverse order, with the types given.
struct Square {
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5, 5, 5};
  std::vector<int> tris = {1, 2, 3, 0, 1, 3, 4, 0}, refs = {7, 8};
  // lpoib goes from vertex to boundary point and is the inverse of the first column of bconi:
  // vertex 1 is point 4. The 0 marks vertex 5, which is not a boundary point.
  std::vector<int> bconi, lpoib = {4, 3, 2, 1, 0};
  std::vector<double> bconr;
  explicit Square(std::vector<int> types) {
    for (int k = 1; k <= 4; ++k) {
      // Six integers per boundary point, with the vertex first and the type fourth. Point 1
      // becomes 4, 0, 0, types[0], 11, 0.
      bconi.insert(bconi.end(), {5 - k, 0, 0, types[std::size_t(k - 1)], 10 + k, 0});
      bconr.insert(bconr.end(), {0, 0, 0, 0, double(k)});
    }
  }
  bool write(const std::string& name) {
    // The number beside each pointer is the row length of that table and must match how the
    // constructor filled it. The counts 4 and 2 are boundary points and triangles, so the fifth
    // vertex is not counted.
    return gmfwrtbaksurf_(nullptr, name, 3, 4, 2, {bconi.data(), 6}, {bconr.data(), 5}, Vec1<const int>(lpoib.data()),
                          {coord.data(), 3}, {tris.data(), 4}, Vec1<const int>(refs.data()));
  }
};

std::int64_t count_of(const std::string& name, int kwd) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
  // A negative value keeps a file that cannot be opened apart from a keyword that is absent, which
  // counts 0.
  if (!h) return -2;
  const std::int64_t n = GmfStatKwd(h, kwd);
  GmfCloseMesh(h);
  return n;
}

}  // namespace

TEST(BackgroundSurfaceFile, KeywordsFollowTheRecordAndThePointTypes) {
  struct Case {
    std::vector<int> types;
    std::int64_t corners;
  };
  // Only type 0 makes a corner: the first list has none although it holds a 1, and the second has
  // two.
  for (const Case& c : std::vector<Case>{{{2, 2, 1, 2}, 0}, {{0, 2, 0, 1}, 2}}) {
    Square s(c.types);
    std::string out = capture::output_of([&] { EXPECT_TRUE(s.write("bak.meshb")); });
    EXPECT_NE(out.find("  % Output bak.meshb Mesh ndimn=3, mpoin=4\n"), std::string::npos) << out;
    EXPECT_EQ(count_of("bak.meshb", GmfVertices), 4);
    EXPECT_EQ(count_of("bak.meshb", GmfTriangles), 2);
    EXPECT_EQ(count_of("bak.meshb", GmfEdges), 0);  // no mesh record: no Edges keyword
    EXPECT_EQ(count_of("bak.meshb", GmfNormals), 4);
    EXPECT_EQ(count_of("bak.meshb", GmfNormalAtVertices), 4);
    EXPECT_EQ(count_of("bak.meshb", GmfCorners), c.corners);
  }
}

TEST(BackgroundSurfaceFile, ReadsBackWhatWasWritten) {
  Square s({2, 2, 0, 2});
  capture::output_of([&] { s.write("back.meshb"); });
  // Filled with -1, a value no vertex of the square has, so a coordinate left unread shows up.
  std::vector<double> xyz(12, -1);
  std::vector<int> tri(8, 0), ref(2, 0);
  int status = -1;
  // The caller states the counts it expects, 4 points and 2 triangles, and its arrays must already
  // have room for them.
  gmfreadbacksurf_("back.meshb", 4, 2, {xyz.data(), 3}, {tri.data(), 4}, Vec1<int>(ref.data()), status);
  ASSERT_EQ(status, 1);
  // file vertex k is boundary point k, the vertex 5 - k
  for (int k = 1; k <= 4; ++k)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(xyz[3 * std::size_t(k - 1) + std::size_t(c)], s.coord[3 * std::size_t(4 - k) + std::size_t(c)]);
  // Triangles are written in boundary point numbers: vertices 1, 2, 3 go through lpoib to 4, 3, 2.
  EXPECT_EQ(std::vector<int>(tri.begin(), tri.begin() + 3), (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(ref, s.refs);
  // counts that differ: the message and status 0
  std::string out = capture::output_of(
      [&] { gmfreadbacksurf_("back.meshb", 5, 2, {xyz.data(), 3}, {tri.data(), 4}, Vec1<int>(ref.data()), status); });
  // The good read had left 1 in status, so this call itself must have set the 0.
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("WRONG NUMBER OF POINTS 4 5"), std::string::npos) << out;
  out = capture::output_of(
      [&] { gmfreadbacksurf_("back.meshb", 4, 3, {xyz.data(), 3}, {tri.data(), 4}, Vec1<int>(ref.data()), status); });
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("WRONG NUMBER OF TRIANGLE 2 3"), std::string::npos) << out;
  // a 2-D file
  const std::int64_t h = GmfOpenMesh("flat.meshb", GmfWrite, 2, 2);
  ASSERT_NE(h, 0);
  // One vertex and no triangles agree with the counts requested below, so the dimension is the
  // only thing left to refuse.
  GmfSetKwd(h, GmfVertices, 1);
  GmfSetLin(h, GmfVertices, 0.0, 0.0, 0);
  GmfCloseMesh(h);
  testing::internal::CaptureStderr();
  gmfreadbacksurf_("flat.meshb", 1, 0, {xyz.data(), 3}, {tri.data(), 4}, Vec1<int>(ref.data()), status);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("  ## ERROR: GMFREADBACKSURF: WRONG DIMENSION NUMBER. IGNORED\n"), std::string::npos) << err;
}

TEST(BackgroundSurfaceFile, MetricOfTheBoundaryPointsAndUnwritableFolders) {
  Square s({2, 2, 2, 2});
  std::vector<double> met(30);
  // Vertex v holds the values 6(v - 1) + 1 to 6v, so a value read back tells which vertex and
  // which entry it came from.
  for (std::size_t i = 0; i < met.size(); ++i) met[i] = double(i + 1);
  std::string out = capture::output_of([&] {
    // The metric table covers the 5 vertices, but one line is written for each of the 4 boundary
    // points, found through the first column of bconi.
    EXPECT_TRUE(gmfwrtbakmet_("bak.solb", 3, 5, 4, {s.bconi.data(), 6}, {met.data(), 6}));
  });
  // The header gives the number of values the file holds: one per boundary point.
  EXPECT_NE(out.find("  % Output bak.solb Mesh ndimn=3, netot=1, mpoin=4\n"), std::string::npos) << out;
  int ver = 0, dim = 0, type = 0, nfld = 0, sz = 0;
  const std::int64_t h = GmfOpenMesh("bak.solb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  // Version 2 stores reals in 64 bits, which is why the line is read into doubles.
  EXPECT_EQ(ver, 2);
  EXPECT_EQ(GmfStatKwd(h, GmfSolAtVertices, &nfld, &sz, &type), 4);
  // Reading a line continues from the current position in the file, so the keyword has to be
  // reached first.
  GmfGotoKwd(h, GmfSolAtVertices);
  double line[6];
  GmfGetLin(h, GmfSolAtVertices, line);  // boundary point 1 is vertex 4: kernel 19..24, file order
  // The file keeps a symmetric matrix as a lower triangle by rows, so the third and fourth kernel
  // entries change places: 21 and 22 come out as 22, 21.
  EXPECT_EQ(std::vector<double>(line, line + 6), (std::vector<double>{19, 20, 22, 21, 23, 24}));
  GmfCloseMesh(h);
  for (int which = 0; which < 2; ++which) {
    // Starts as true so that the false checked below can only come from the call.
    bool ok = true;
    out = capture::output_of([&] {
      ok = which == 0 ? s.write("no_such_folder/bak.meshb")
                      : gmfwrtbakmet_("no_such_folder/bak.solb", 3, 5, 4, {s.bconi.data(), 6}, {met.data(), 6});
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("  ## ERROR: CANNOT CREATE FILE "), std::string::npos) << out;
  }
}

// 17 is two full rows of eight and one left over, so both the row break and the short last row are
// exercised.
TEST(DiscreteCadFile, LinePointsGoEightToARow) {
  // 17 line points (boundary points 1..17 of vertices 1..17), one line over all of them
  std::vector<double> coord(3 * 17);
  std::vector<int> bconi, lpoib(17), lverts(17);
  for (int k = 1; k <= 17; ++k) {
    // Point k is vertex k here, so the numbers in the file read the same in either numbering.
    bconi.insert(bconi.end(), {k, 0, 0, 1, 1, 0});
    lpoib[std::size_t(k - 1)] = k;
    lverts[std::size_t(k - 1)] = k;
  }
  const std::vector<int> lrange = {1, 17, 0, 0}, srange = {1, 1}, slines = {1}, tris = {1, 2, 3, 0}, refs = {4};
  capture::output_of([&] {
    EXPECT_TRUE(gmfwrtqorm_(17, 1, 1, {coord.data(), 3}, {bconi.data(), 6}, Vec1<const int>(lpoib.data()),
                            {lrange.data(), 4}, Vec1<const int>(lverts.data()), 1, {srange.data(), 2},
                            Vec1<const int>(slines.data()), 1, {tris.data(), 4}, Vec1<const int>(refs.data())));
  });
  // The writer is given no file name; it uses this fixed one in the working folder.
  std::ifstream in("d_cad.qorm");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Guards the fixed indices below, the highest of which is 26.
  ASSERT_GT(lines.size(), 26u);
  EXPECT_EQ(lines[0], " Discrete CAD  generated by VARDO.A ");
  // The dimension, then the counts of points, lines and surfaces as passed to the call.
  EXPECT_EQ(lines[2], "  3     17    1    1   ");
  // after the 17 coordinate lines: the line header, then rows of 8, 8 and 1 points
  EXPECT_EQ(lines[21], " line segments: nr., type, nr. of pts., pts.");
  auto tokens = [](const std::string& l) {
    std::istringstream s(l);
    int n = 0;
    for (std::string t; s >> t;) ++n;
    return n;
  };
  // The line's number, its type and its number of points; the points themselves start on the next
  // row.
  EXPECT_EQ(tokens(lines[22]), 3);
  EXPECT_EQ(tokens(lines[23]), 8);
  EXPECT_EQ(tokens(lines[24]), 8);
  EXPECT_EQ(tokens(lines[25]), 1);
  EXPECT_EQ(lines[26], " surf segments: nr., type, nr. of lin., lin., b.c.");
  // The triangle closes the file: its number, its three points, then its reference 4.
  EXPECT_EQ(lines.back(), "         1          1          2          3          4");
}
