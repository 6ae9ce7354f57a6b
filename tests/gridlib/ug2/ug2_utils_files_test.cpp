/*
 * Checks the 2-D utilities that renumber nodes, split quadrilaterals and turn triangles, and the
 * reading and writing of grid files. The file tests write small grids into the working directory
 * and compare them either line by line through lines_of or as arrays through read_back. read_back
 * copies what the reader allocated into vectors without the padding and frees the originals.
 * Errors are checked by return code and, through uglines::Capture, by the message printed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug2/ug2.hpp"

using fixtures::Grid2;

namespace {

// A file that cannot be opened gives an empty list, so a missing file shows up as a wrong line
// count.
std::vector<std::string> lines_of(const std::string& name) {
  std::ifstream f(name);
  std::vector<std::string> out;
  for (std::string l; std::getline(f, l);) out.push_back(l);
  return out;
}

// What a 2-D grid file reads back as, the arrays freed here.
struct ReadBack {
  // If result is not 0, the vectors stay empty. They leave out the slots before index 1, so
  // element 0 belongs to node, edge or triangle 1.
  int result = 0, nbedge = 0, nnode = 0, nquad = 0, nelem = 0;
  std::vector<int> inibe, ibcibe, idibe, iniel, iniq;
  std::vector<double> x, dnode1, dnode2;
};

ReadBack read_back(const std::string& name, int boundary_only = 0, int split = 0) {
  ReadBack r;
  // The reader fills these in; they are used after it has returned 0 and not before.
  int *inibe, *ibcibe, *idibe, *iniq, *iniel;
  double *x, *d1, *d2;
  r.result = ug2_read_grid_file(name.c_str(), 0, 1, 1, 1, 1, boundary_only, split, &r.nbedge, &r.nnode, &r.nquad,
                                &r.nelem, &inibe, &ibcibe, &idibe, &iniq, &iniel, &x, &d1, &d2);
  if (r.result) return r;
  // Edge i has its two nodes at 2 * i and 2 * i + 1, so the data run from 2 up to, but not
  // including, 2 * nbedge + 2. The copies below follow the same pattern with their own widths.
  r.inibe.assign(inibe + 2, inibe + 2 * r.nbedge + 2);
  r.ibcibe.assign(ibcibe + 1, ibcibe + r.nbedge + 1);
  r.idibe.assign(idibe + 1, idibe + r.nbedge + 1);
  r.iniel.assign(iniel + 3, iniel + 3 * r.nelem + 3);
  r.iniq.assign(iniq + 4, iniq + 4 * r.nquad + 4);
  r.x.assign(x + 2, x + 2 * r.nnode + 2);
  r.dnode1.assign(d1 + 1, d1 + r.nnode + 1);
  r.dnode2.assign(d2 + 1, d2 + r.nnode + 1);
  // The list mixes int and double pointers, and a braced list needs a single type, hence the casts
  // to void*.
  for (void* p : {(void*)inibe, (void*)ibcibe, (void*)idibe, (void*)iniq, (void*)iniel, (void*)x, (void*)d1, (void*)d2})
    ug_free(p);
  return r;
}


}  // namespace

TEST(Ug2UtilsFiles, BoundaryNodesQuadSplitAndSign) {
  uglines::Capture capture;
  // mode 1: node 3 on no edge is dropped, the later nodes move down
  Grid2 g;
  // Node i + 1 sits at (i, i * i), so no two nodes share coordinates and a wrong move is visible.
  // Likewise d1 holds the old node numbers.
  for (int i = 0; i < 5; ++i) g.add_node(i, i * i);
  g.add_edge(1, 2);
  g.add_edge(2, 4);
  g.add_edge(4, 5);
  std::vector<double> d1{0, 1, 2, 3, 4, 5};
  int* map = nullptr;
  int nb = 0;
  ASSERT_EQ(ug2_bnd_nodes(1, &nb, g.nnode, g.nbedge, g.inibe.data(), &map, d1.data(), nullptr, g.x.data()), 0);
  EXPECT_EQ(nb, 4);
  EXPECT_EQ(map, nullptr);
  // Old nodes 4 and 5 become 3 and 4, so edge (2, 4) turns into (2, 3) and (4, 5) into (3, 4). In
  // this mode no map is handed back.
  EXPECT_EQ(g.inibe, (std::vector<int>{0, 0, 1, 2, 2, 3, 3, 4}));
  EXPECT_EQ(std::vector<double>(g.x.begin() + 2, g.x.begin() + 10), (std::vector<double>{0, 0, 1, 1, 3, 9, 4, 16}));
  EXPECT_EQ(std::vector<double>(d1.begin() + 1, d1.begin() + 5), (std::vector<double>{1, 2, 4, 5}));
  // mode -1: boundary nodes 2 and 4 first
  Grid2 h;
  for (int i = 0; i < 4; ++i) h.add_node(i, 0);
  h.add_edge(2, 4);
  ASSERT_EQ(ug2_bnd_nodes(-1, &nb, h.nnode, h.nbedge, h.inibe.data(), &map, nullptr, nullptr, h.x.data()), 0);
  // The map goes from old to new number: boundary nodes 2 and 4 become 1 and 2, the others follow
  // as 3 and 4. The caller owns the map and frees it.
  EXPECT_EQ(std::vector<int>(map + 1, map + 5), (std::vector<int>{3, 1, 4, 2}));
  ug_free(map);
  int top = -1;
  ug2_nnodeb(0, &top, h.inibe.data());
  EXPECT_EQ(top, 0);
  // quadrilateral splits by the angles opposite the diagonals
  struct Quad {
    // The diagonal facing the smaller angles wins. In the third shape, 0-2 faces 90 and about 72
    // degrees while 1-3 faces about 117 and 82, so 0-2 is used. In the second, 1-3 faces 90 and 53
    // against 108 twice. The square is a tie and takes 1-3.
    std::vector<double> p;
    std::vector<int> tris;  // local corners of the two triangles
  };
  for (const Quad& q : std::vector<Quad>{{{0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 3, 1, 2, 3}},
                                         {{0, 0, 3, 1, 3, 3, 1, 3}, {0, 1, 3, 1, 2, 3}},
                                         {{0, 0, 2, -1, 3, 1, 0, 2}, {1, 2, 0, 2, 3, 0}}}) {
    Grid2 s;
    for (int k = 0; k < 4; ++k) s.add_node(q.p[2 * k], q.p[2 * k + 1]);
    s.add_tria(1, 2, 3);  // one triangle before the quadrilateral's
    std::vector<int> iniq{0, 0, 0, 0, 1, 2, 3, 4};
    // ug2_qtria takes the address of the pointer because the list has to grow, so this is a plain
    // heap block and not a vector. Six ints hold the padding and one triangle; three triangles
    // need twelve.
    int* iniel = static_cast<int*>(std::malloc(6 * sizeof(int)));
    std::copy(s.iniel.begin(), s.iniel.end(), iniel);
    int nelem = 1, nquad = 1;
    ASSERT_EQ(ug2_qtria(&nelem, &nquad, &iniel, iniq.data(), s.x.data()), 0);
    EXPECT_EQ(nelem, 3);
    EXPECT_EQ(nquad, 0);
    std::vector<int> got(iniel + 6, iniel + 12), want;
    for (int c : q.tris) want.push_back(c + 1);
    EXPECT_EQ(got, want);
    std::free(iniel);
  }
  // ug2_sign turns a clockwise grid, refuses a degenerate triangle
  Grid2 cw = fixtures::square2(2);
  // Swapping two nodes reverses the direction round the triangle and so the sign of its area.
  for (int e = 1; e <= cw.nelem; ++e) std::swap(cw.iniel[3 * e + 1], cw.iniel[3 * e + 2]);
  ASSERT_EQ(ug2_sign(cw.nelem, cw.iniel.data(), cw.x.data()), 0);
  for (int e = 1; e <= cw.nelem; ++e) EXPECT_GT(cw.area2(e), 0);
  // With all three nodes on one line the area is 0 in either direction, so turning the triangle
  // cannot help.
  cw.add_tria(1, 2, 3);  // (0,0), (1,0), (2,0): no area
  EXPECT_EQ(ug2_sign(cw.nelem, cw.iniel.data(), cw.x.data()), 216);
  EXPECT_TRUE(capture.error_has("*** ERROR 216 : found element with negative area ***"));
}

TEST(Ug2UtilsFiles, GridFilesReadBackWhatWasWritten) {
  uglines::Capture capture;
  Grid2 g = fixtures::unit_square2();
  std::vector<int> ibc{0, 5, 5, 5, 5}, ids{0, 7, 8, 9, 10};
  ASSERT_EQ(ug2_write_grid_file("square.ugrid", 0, g.nbedge, g.nnode, 0, g.nelem, g.inibe.data(), ibc.data(),
                                ids.data(), nullptr, g.iniel.data(), g.x.data(), nullptr, nullptr),
            0);
  const auto l = lines_of("square.ugrid");
  // One header, four nodes, two triangles, one line per triangle, the edge count and four edges
  // make 14 lines. The nodes carry a third coordinate of 0.0, and an edge line ends with its ID,
  // here 7.
  ASSERT_EQ(l.size(), 1u + 4 + 2 + 2 + 1 + 4);
  EXPECT_EQ(l[0], "4 2 0 0 0 0 0");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(l[i].substr(l[i].size() - 4), " 0.0");
  EXPECT_EQ(l[7], "1");
  EXPECT_EQ(l[8], "1");
  EXPECT_EQ(l[9], "4");
  EXPECT_EQ(l[10], "1 2 7");
  // every form reads back what was written: text, record-framed and plain binary of both orders
  for (const char* name : {"square.ugrid", "square.r8.ugrid", "square.lr8.ugrid", "square.b8.ugrid",
                           "square.lb8.ugrid", "square.tmp.b8.ugrid"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ug2_write_grid_file(name, 1, g.nbedge, g.nnode, 0, g.nelem, g.inibe.data(), ibc.data(), ids.data(),
                                  nullptr, g.iniel.data(), g.x.data(), nullptr, nullptr),
              0);
    ReadBack r = read_back(name);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.nnode, 4);
    EXPECT_EQ(r.nelem, 2);
    EXPECT_EQ(r.inibe, std::vector<int>(g.inibe.begin() + 2, g.inibe.end()));
    EXPECT_EQ(r.idibe, (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(r.ibcibe, (std::vector<int>{-1, -1, -1, -1}));  // no flags section with elements
    EXPECT_EQ(r.iniel, std::vector<int>(g.iniel.begin() + 3, g.iniel.end()));
    EXPECT_EQ(r.x, std::vector<double>(g.x.begin() + 2, g.x.end()));
  }
  // the TMP name is no file: its data stay in the open stream, read again from its start
  EXPECT_FALSE(std::ifstream("square.tmp.b8.ugrid").good());
  EXPECT_EQ(read_back("square.tmp.b8.ugrid").nnode, 4);
  // The temporary stream is still open after the reads, so it is fetched once more by name in
  // order to close it.
  ug_fclose(ug_fopen("square.tmp.b8.ugrid", "r_tmp"));
  // an edge grid: flags and dnode1 written, dnode2 absent reads back as 0.0
  Grid2 e = fixtures::square_with_hole2();
  std::vector<int> flags(e.nbedge + 1, 3);
  std::vector<double> d1(e.nnode + 1);
  // Multiples of 0.25 are exact in binary, so they can be compared with == even after a trip
  // through text.
  for (int i = 1; i <= e.nnode; ++i) d1[i] = 0.25 * i;
  for (const char* name : {"edges.ugrid", "edges.r8.ugrid", "edges.lb8.ugrid"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ug2_write_grid_file(name, 0, e.nbedge, e.nnode, 0, 0, e.inibe.data(), flags.data(), nullptr, nullptr,
                                  nullptr, e.x.data(), d1.data(), nullptr),
              0);
    ReadBack r = read_back(name);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.ibcibe, std::vector<int>(e.nbedge, 3));
    // No IDs were passed to the writer, and the reader then reports 1 for the edges.
    EXPECT_EQ(r.idibe, std::vector<int>(e.nbedge, 1));
    EXPECT_EQ(r.dnode1, std::vector<double>(d1.begin() + 1, d1.end()));
    EXPECT_EQ(r.dnode2, std::vector<double>(e.nnode, 0.0));
  }
  // The header, eight nodes, the edge count, eight edges, eight flags and eight dnode1 values; the
  // absent dnode2 adds no line.
  EXPECT_EQ(lines_of("edges.ugrid").size(), 1u + 8 + 1 + 8 + 8 + 8);
  // boundary only: the nodes of the edges alone, renumbered, no elements
  Grid2 inner = fixtures::square2(2);
  inner.add_loop({1, 3, 9, 7});
  ASSERT_EQ(ug2_write_grid_file("inner.ugrid", 0, inner.nbedge, inner.nnode, 0, inner.nelem, inner.inibe.data(),
                                nullptr, nullptr, nullptr, inner.iniel.data(), inner.x.data(), nullptr, nullptr),
            0);
  ReadBack b = read_back("inner.ugrid", 1);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.nnode, 4);
  EXPECT_EQ(b.nelem, 0);
  // The corners 1, 3, 7 and 9 keep their order and become 1, 2, 3 and 4, so the loop 1-3-9-7 reads
  // as 1-2-4-3.
  EXPECT_EQ(b.inibe, (std::vector<int>{1, 2, 2, 4, 4, 3, 3, 1}));
  EXPECT_EQ(b.x, (std::vector<double>{0, 0, 2, 0, 0, 2, 2, 2}));
}

TEST(Ug2UtilsFiles, VolumeFilesAndErrorFiles) {
  uglines::Capture capture;
  {
    // The header announces a tetrahedron besides the four triangles, which a 2-D reader has to
    // refuse. The stream closes at the end of the block, so the text is on disk before it is read.
    std::ofstream f("volume.ugrid");
    f << "4 4 0 1 0 0 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 2\n1 2 4\n2 3 4\n1 4 3\n1\n1\n1\n1\n1 2 3 4\n";
  }
  EXPECT_EQ(read_back("volume.ugrid").result, 237);
  EXPECT_TRUE(capture.error_has("*** ERROR : 2D UGRID grid file contains 3D data ***"));
  // the edge grid of a failed check, with no marks: every edge ID 0
  Grid2 g = fixtures::unit_square2();
  std::vector<int> marks(g.nbedge + 1, 0);
  ug2_write_edge_grid_error_file("case", 200210, g.nbedge, g.nnode, marks.data(), g.inibe.data(), g.x.data());
  auto l = lines_of("case.FAIL.ugrid");
  // A header, four nodes, the edge count and four edges. Edge lines start at index 6 and end with
  // the edge's mark, so the mark set on edge 3 appears at index 8.
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "4 0 0 0 0 0 0");
  EXPECT_EQ(l[2], "1 0 0.");
  EXPECT_EQ(l[5], "4");
  EXPECT_EQ(l[6], "1 2 0");
  marks[3] = -1;
  ug2_write_edge_grid_error_file("case", 200212, g.nbedge, g.nnode, marks.data(), g.inibe.data(), g.x.data());
  EXPECT_EQ(lines_of("case.FAIL.ugrid")[8], "3 4 -1");
  // a node list: the unused nodes the node check wrote
  std::vector<int> nodes{0, 2, 0, 0, 0};
  ug2_write_edge_grid_error_file("case", 200211, g.nbedge, g.nnode, nodes.data(), g.inibe.data(), g.x.data());
  EXPECT_EQ(lines_of("case.FAIL.node"), std::vector<std::string>{"2 1 0"});
  EXPECT_TRUE(capture.error_has("*** see file case.FAIL.node ***"));
  // no file outside the check range
  ug2_write_edge_grid_error_file("other", 210, g.nbedge, g.nnode, marks.data(), g.inibe.data(), g.x.data());
  EXPECT_FALSE(std::ifstream("other.FAIL.ugrid").good());
  // the ".mesh" slots are empty
  int r = -1, w = -1;
  ug2_check_read_write_mesh(&r, &w);
  EXPECT_EQ(r + w, 0);
  EXPECT_EQ(ug2_write_grid_file("square.mesh", 0, g.nbedge, g.nnode, 0, g.nelem, g.inibe.data(), nullptr, nullptr,
                                nullptr, g.iniel.data(), g.x.data(), nullptr, nullptr),
            236);
  EXPECT_TRUE(capture.error_has("*** ERROR : MESH grid file type is not available ***"));
}
