/*
 * Exercises the duplication of sheet faces into two opposite sides, and the split of faces that
 * lie wholly on a sheet's rim. Surface copies a fixture grid into library-allocated blocks,
 * because the routines take the addresses of counts and arrays and may replace both. Tests
 * therefore save old counts before a call and read the arrays through Surface afterwards. Results
 * are judged by coordinates, flags and IDs, and for the open sheet also by rebuilding the
 * neighbour map.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "tests/gridlib/ug3/ug3_maps.hpp"

namespace sheets_test {

// Copies v into memory from ug_malloc, so that library routines can resize the block and ug_free
// can release it. The caller owns the result.
template <class T>
T* block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, v.size() * sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

// A surface in the suite's growable arrays.
struct Surface {
  // Both counts are updated by the calls below, so a loop bound taken earlier covers only the old
  // faces or nodes.
  int nbface = 0, nnode = 0;
  int *ibcibf = nullptr, *idibf = nullptr, *ierribf = nullptr, *inibf = nullptr, *pass = nullptr, *irfibf = nullptr;
  double *dnode1 = nullptr, *dnode2 = nullptr, *x = nullptr;
  Surface(const fixtures::Grid& g, int flag, int id) : nbface(g.nbface), nnode(g.nnode) {
    ibcibf = block(std::vector<int>(nbface + 1, flag));
    idibf = block(std::vector<int>(nbface + 1, id));
    ierribf = block(std::vector<int>(nbface + 1, 0));
    pass = block(std::vector<int>(nbface + 1, 9));
    irfibf = block(std::vector<int>(nbface + 1, 0));
    inibf = block(g.inibf);
    x = block(g.x);
    std::vector<double> d(nnode + 1);
    // Each node carries its own number as data, so an interpolated value reveals the parents: a
    // node halfway between 1 and 3 gets 2.
    for (int i = 0; i <= nnode; ++i) d[i] = i;
    dnode1 = block(d);
  }
  // The destructor frees the blocks, so a copy holding the same pointers would free them twice.
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface() {
    for (void* p : {(void*)ibcibf, (void*)idibf, (void*)ierribf, (void*)inibf, (void*)pass, (void*)irfibf,
                    (void*)dnode1, (void*)dnode2, (void*)x})
      ug_free(p);
  }
  int tbfd(int mmsg, int* done) {
    return ug3_tbfd(mmsg, done, &nbface, &nnode, &ibcibf, &idibf, &ierribf, &inibf, &pass, &irfibf, &dnode1, &dnode2,
                    &x);
  }
  int split() {
    return ug3_tbfsplit(0, &nbface, &nnode, &ibcibf, &idibf, &ierribf, &inibf, &pass, &irfibf, &dnode1, &dnode2, &x);
  }
  double coord(int n, int c) const { return x[3 * n + c]; }
};

// Exact comparison is intended: a duplicated node takes over the coordinates of its original
// unchanged.
bool same_point(const Surface& s, int a, int b) {
  for (int c = 0; c < 3; ++c)
    if (s.coord(a, c) != s.coord(b, c)) return false;
  return true;
}

// Each copy t of a sheet face i (twins in order after the old faces) holds i's points reversed.
void expect_copies(const Surface& s, int nold, int id_shift, int id) {
  // t advances only on sheet faces, which pairs the nth sheet face with the nth appended one. A
  // face now flagged -205 needs a twin flagged -305, and corners (a, b, c) must return as (a, c,
  // b), which turns the normal around.
  int t = nold;
  for (int i = 1; i <= nold; ++i) {
    if (s.ibcibf[i] != -205 && s.ibcibf[i] != -206) continue;
    ++t;
    EXPECT_EQ(s.ibcibf[t], s.ibcibf[i] - 100);
    EXPECT_EQ(s.idibf[t], id + id_shift);
    const int* a = s.inibf + 3 * i;
    const int* b = s.inibf + 3 * t;
    EXPECT_TRUE(same_point(s, a[0], b[0]) && same_point(s, a[1], b[2]) && same_point(s, a[2], b[1])) << i;
  }
  // Fails if faces were appended that belong to no sheet face.
  EXPECT_EQ(t, s.nbface);
}

}  // namespace sheets_test

using namespace sheets_test;

TEST(Ug3Sheets, NoSheetChangesNothing) {
  Surface s(fixtures::cube(2), 5, 1);
  const std::vector<int> faces(s.inibf, s.inibf + 3 * s.nbface + 3);
  // A start value other than 0 shows that the call really writes done.
  int done = 7;
  EXPECT_EQ(s.tbfd(0, &done), 0);
  EXPECT_EQ(done, 0);
  // Six sides of 2 x 2 cells with two triangles each, 48 faces.
  EXPECT_EQ(s.nbface, 2 * 6 * 4);
  EXPECT_TRUE(std::equal(faces.begin(), faces.end(), s.inibf));
}

TEST(Ug3Sheets, TipFacesSplitAtTheirSharedEdge) {
  fixtures::Grid g;
  g.add_node(0, 0, 0), g.add_node(1, 0, 0), g.add_node(1, 1, 0), g.add_node(0, 1, 0);
  g.add_face(1, 2, 3), g.add_face(1, 3, 4);
  // Both triangles have all their corners on the rim. Rim nodes are shared by the two sides of a
  // sheet, so without a new inner node each twin would use the same three nodes as its original.
  Surface s(g, -5, 1);
  ASSERT_EQ(s.split(), 0);
  EXPECT_EQ(s.nbface, 4);
  EXPECT_EQ(s.nnode, 5);
  EXPECT_DOUBLE_EQ(s.coord(5, 0), 0.5);
  EXPECT_DOUBLE_EQ(s.coord(5, 1), 0.5);
  EXPECT_DOUBLE_EQ(s.dnode1[5], 2.0);  // mean of nodes 1 and 3
  // the four faces cover the square once, all facing +z
  double area = 0;
  for (int f = 1; f <= 4; ++f) {
    const int* n = s.inibf + 3 * f;
    const double ux = s.coord(n[1], 0) - s.coord(n[0], 0), uy = s.coord(n[1], 1) - s.coord(n[0], 1);
    const double vx = s.coord(n[2], 0) - s.coord(n[0], 0), vy = s.coord(n[2], 1) - s.coord(n[0], 1);
    // A positive z component for each face, together with the total area of 1, rules out flipped
    // or overlapping pieces.
    EXPECT_GT(ux * vy - uy * vx, 0) << f;
    area += 0.5 * (ux * vy - uy * vx);
    EXPECT_EQ(s.ibcibf[f], -5);
    EXPECT_EQ(s.irfibf[f], 7);
  }
  EXPECT_DOUBLE_EQ(area, 1.0);
}

TEST(Ug3Sheets, ClosedAndOpenSheetsAreDuplicated) {
  // a closed sheet of one ID: every node copied, the copy reversed with IDs shifted by range + 1
  {
    uglines::Capture capture;
    Surface s(fixtures::sphere(1), -5, 3);
    const int nf = s.nbface, nn = s.nnode;
    int done = 0;
    ASSERT_EQ(s.tbfd(2, &done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(s.nbface, 2 * nf);
    EXPECT_EQ(s.nnode, 2 * nn);
    for (int f = 1; f <= nf; ++f) EXPECT_EQ(s.ibcibf[f], -205);
    // A single ID has range 0, so the shift is 0 + 1 and the copies of ID 3 get ID 4.
    expect_copies(s, nf, 1, 3);
    // A closed sheet has no rim, so no twin may refer to an old node.
    for (int t = nf + 1; t <= s.nbface; ++t)
      for (int k = 0; k < 3; ++k) EXPECT_GT(s.inibf[3 * t + k], nn);
    int lines = 0;
    for (const auto& l : uglines::messages()) lines += l.rfind("Duplicate Transp BF", 0) == 0;
    EXPECT_EQ(lines, 4);  // faces, nodes and the pass line twice
  }
  // an open sheet: its rim stays shared by both sides, every inner node is copied
  {
    fixtures::Grid g = fixtures::rect_sheet(3, 3, 0, 0, 1, 1);
    Surface s(g, -6, 2);
    int done = 0;
    ASSERT_EQ(s.tbfd(0, &done), 0);
    EXPECT_EQ(done, 1);
    // Taken from the result and not from g, so it stays right if the call adds faces before
    // duplicating. All faces belong to the sheet, so the twin of face i is nf + i.
    const int nf = s.nbface / 2;
    expect_copies(s, nf, 1, 2);
    for (int t = nf + 1; t <= s.nbface; ++t) {
      const int i = t - nf;
      for (int k = 0; k < 3; ++k) {
        const int n = s.inibf[3 * t + k];
        const double px = s.coord(n, 0), py = s.coord(n, 1);
        const bool rim = px == 0 || px == 1 || py == 0 || py == 1;
        // Finds the corner of face i at the same place as n. The twin's corners are in reversed
        // order, so equal slots cannot be compared directly. Finding none leaves 0, which is no
        // node number and fails the rim check.
        int original = 0;
        for (int j = 0; j < 3; ++j)
          if (same_point(s, s.inibf[3 * i + j], n)) original = s.inibf[3 * i + j];
        if (rim)
          EXPECT_EQ(n, original) << t;
        else
          EXPECT_NE(n, original) << t;
      }
    }
    // both sides together form one closed, consistently oriented surface
    std::vector<int> ibfibf(3 * s.nbface + 3), jbfin(s.nnode + 2), stack(s.nbface + 1), flags(s.nbface + 1),
        marks(s.nbface + 1);
    // Null with capacity 0 makes ug3_ibfin allocate the list. ug3_ibfibf reads it to link faces,
    // so it is freed only after that.
    int* ibfin = nullptr;
    int mbfin = 0, nbfin = 0;
    ASSERT_EQ(ug3_ibfin(s.nbface, &mbfin, s.nnode, &nbfin, s.inibf, &ibfin, jbfin.data()), 0);
    ASSERT_EQ(ug3_ibfibf(0, 0, 1, 0, s.nbface, nullptr, ibfin, s.inibf, nullptr, nullptr, jbfin.data(), stack.data(),
                         flags.data(), ibfibf.data(), marks.data(), s.x),
              0);
    ug_free(ibfin);
    EXPECT_EQ(ug3_chkb(1, 0, 0, s.nbface, s.ibcibf, ibfibf.data(), s.inibf, marks.data()), 0);
  }
}

// A map builder that fails inside the tip split passes its own code on, the sheet as it was.
TEST(Ug3EditBadInput, SheetSplitPassesTheMapBuildersCode) {
  uglines::Capture capture;
  fixtures::Grid g;
  g.add_node(0, 0, 0), g.add_node(1, 0, 0), g.add_node(1, 1, 0), g.add_node(0, 1, 0);
  g.add_face(1, 2, 3), g.add_face(1, 3, 4);
  Surface s(g, -5, 1);
  // Set only after the Surface exists, since its blocks come from ug_malloc too, and switched off
  // again before the checks.
  ug_malloc_fail_from(5);  // past the split's own four work arrays: the node-to-face map's
  const int code = s.split();
  ug_malloc_fail_from(0);
  EXPECT_GT(code, 100000);
  EXPECT_NE(code, 100327);
  EXPECT_EQ(s.nbface, 2);
  EXPECT_EQ(s.nnode, 4);
  // Entries 3 to 8 are the rows of faces 1 and 2; row 0 is skipped.
  EXPECT_EQ(std::vector<int>(s.inibf + 3, s.inibf + 9), std::vector<int>({1, 2, 3, 1, 3, 4}));
  ASSERT_FALSE(uglines::errors().empty());
  // The last error line must begin with the very code that was returned.
  EXPECT_EQ(uglines::errors().back().rfind("*** ERROR " + std::to_string(code) + " : ", 0), 0u);
}
