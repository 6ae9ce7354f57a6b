/*
 * Runs am_inimsh_, invois3_ and chkfa_ on small fixture meshes and checks the arrays they fill,
 * the text they print and the code they stop with. Init and Links3 own the arrays for the first
 * two routines, sized from a mesh, and their run methods pass these on as raw pointers. Each run
 * goes through exit_code_of, which turns a FatalExit into a number and hands back the captured
 * stdout. Tables are addressed from 1 through Cols and from 0 through the vectors behind them,
 * hence the many "- 1" offsets.
 */
#include "kernel/topo/am_mesh0_init.hpp"

#include "fixtures/meshes.hpp"
#include "support/fatal.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using fixtures::TetMesh;

namespace {

// Gives 0 when f returns normally and the thrown code on FatalExit. Both paths reach the end of
// the capture, so out is replaced on either outcome and the next call can start a new capture.
int exit_code_of(const std::function<void()>& f, std::string& out) {
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    f();
  } catch (const FatalExit& e) {
    code = e.code;
  }
  out = testing::internal::GetCapturedStdout();
  return code;
}

// m is declared before the vectors because members are initialised in declaration order and w2 and
// w3 take their sizes from it. The work arrays start at 5, so a 0 found later proves that the
// routine wrote it.
struct Init {
  TetMesh m = fixtures::cube(1);
  std::vector<int> bconi, base, lpoin, w1, w2, w3;
  int iflag = 0;
  explicit Init(int mpoin) : bconi(6 * 3), base(std::size_t(mpoin)), lpoin(std::size_t(mpoin)), w1(std::size_t(mpoin), 5),
                             w2(std::size_t(m.ne), 5), w3(std::size_t(m.nf), 5) {}
  // Pass the same mpoin as to the constructor: base, lpoin and w1 have exactly that many entries.
  void run(int mpoin) {
    am_inimsh_(mpoin, m.np, m.ne, m.nf, 3, m.tets(), Cols<int>(bconi.data(), 6), Vec1<int>(base.data()),
               Vec1<int>(lpoin.data()), Vec1<int>(w1.data()), Vec1<int>(w2.data()), Vec1<int>(w3.data()), iflag);
  }
};

// The invois3_ work arrays for a mesh.
struct Links3 {
  // A positive esuel entry is a neighbouring tetrahedron, a negative one is minus the number of a
  // boundary triangle. Each mesh element owns a column of four entries.
  std::vector<int> esuel, fsufa, esup_tet, esup_tri, ptr, visit;
  // Starts at -1 so that a result of 0 must have come from the call.
  int ierr = -1;
  explicit Links3(const TetMesh& m)
      : esuel(4 * std::size_t(m.ne)), fsufa(4 * std::size_t(m.nf)), esup_tet(4 * std::size_t(m.ne)),
        esup_tri(3 * std::size_t(m.nf)), ptr(std::size_t(m.np) + 1), visit(std::size_t(m.nf)) {}
  // The mesh is not const because invois3_ may rewrite its triangles in place. Its counts must
  // match those of the mesh given to the constructor.
  void run(TetMesh& m) {
    invois3_(m.np, m.ne, m.nf, int(esup_tet.size()), int(esup_tri.size()), m.tets(), Cols<int>(esuel.data(), 4),
             m.tris(), Cols<int>(fsufa.data(), 4), Vec1<const int>(m.lfasu.data()), Vec1<int>(esup_tet.data()),
             Vec1<int>(esup_tri.data()), Vec1<int>(ptr.data()), Vec1<int>(visit.data()), ierr);
  }
};

}  // namespace

TEST(MeshInit, VertexListGermsAndWorkArrays) {
  const int mpoin = 10;  // 8 vertices: one spare slot beyond npoin + 1
  Init in(mpoin);
  Cols<int> bc(in.bconi.data(), 6);
  // Row 1 is the point and row 4 the value under test. Of 3, -2 and -7 only -2 survives; the other
  // two are replaced by 2, and the message for the first quotes its old value 3.
  bc(1, 1) = 1, bc(4, 1) = 3;
  bc(1, 2) = 2, bc(4, 2) = -2;
  bc(1, 3) = 3, bc(4, 3) = -7;
  std::string out;
  EXPECT_EQ(exit_code_of([&] { in.run(mpoin); }, out), 0);
  EXPECT_EQ(in.iflag, 1);
  for (int i = 1; i <= in.m.np; ++i) EXPECT_EQ(in.lpoin[std::size_t(i - 1)], i);
  EXPECT_EQ(in.base[0], 6);  // every tetrahedron of the cell holds its first corner
  EXPECT_EQ(in.base[7], in.m.ne);
  EXPECT_EQ(bc(4, 1), 2);
  EXPECT_EQ(bc(4, 2), -2);
  EXPECT_EQ(bc(4, 3), 2);
  EXPECT_NE(out.find("  ## ERROR: AM_INIMSH: BOUNDARY POINT CDT INVALID "), std::string::npos);
  EXPECT_NE(out.find("  BCONI            3 FOR POINT            1 ip            1"), std::string::npos) << out;
  for (int v : in.w1) EXPECT_EQ(v == 0 || v == 5, true);
  // Index 7 is vertex 8, the last one in use, and index 8 is the first slot after it; together
  // they pin where the clearing ends.
  EXPECT_EQ(in.w1[7], 0);
  EXPECT_EQ(in.w1[8], 5);  // beyond npoin: untouched
  for (int v : in.w2) EXPECT_EQ(v, 0);
  for (int v : in.w3) EXPECT_EQ(v, 0);
}

TEST(MeshInit, NoSpareVertexSlotStops) {
  // One slot less than in the test above, and the run stops with 13. Comparing the whole output
  // also shows that nothing else is printed before the stop.
  Init in(9);  // npoin = mpoin - 1
  std::string out;
  EXPECT_EQ(exit_code_of([&] { in.run(9); }, out), 13);
  EXPECT_EQ(out, "   ## ERROR: AM_INIMSH: NOT ENOUGH MEMORY\n   INCREASE MPOIN            9\n");
}

TEST(VertexListLinks, OneTetTurnedInIsRewrittenFourTimes) {
  TetMesh m = fixtures::one_tet();
  // Exchanging two corners reverses a triangle, so all four now face the wrong way and the message
  // must count 4 of 4.
  for (int f = 1; f <= 4; ++f) std::swap(m.tris()(2, f), m.tris()(3, f));
  Links3 l(m);
  std::string out;
  EXPECT_EQ(exit_code_of([&] { l.run(m); }, out), 0);
  EXPECT_NE(out.find("  ## INFO: INVOIS3:            4 /           4 FACES RE-ORIENTED "), std::string::npos) << out;
  EXPECT_NE(out.find("   neigh. data struct.\n"), std::string::npos);
  EXPECT_EQ(l.ierr, 0);
  // Each triangle now starts at its face's first vertex and faces out.
  static const int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  for (int k = 1; k <= 4; ++k) {
    // A lone tetrahedron has no neighbours, so its four links are all negative and their negation
    // is the triangle number.
    const int f = -l.esuel[std::size_t(k - 1)];
    ASSERT_GT(f, 0);
    // The table is read in the order 0, 2, 1, which reverses the face: {3, 2, 4} must appear as
    // triangle 3, 4, 2.
    EXPECT_EQ(m.tris()(1, f), face[k - 1][0]);
    EXPECT_EQ(m.tris()(2, f), face[k - 1][2]);
    EXPECT_EQ(m.tris()(3, f), face[k - 1][1]);
    EXPECT_EQ(m.tris()(4, f), 1);
    for (int e = 1; e <= 3; ++e) EXPECT_GT(l.fsufa[std::size_t(f - 1) * 4 + std::size_t(e - 1)], 0);
  }
}

TEST(VertexListLinks, CubeAndShellAreClosedAndSymmetric) {
  // Each mesh is copied out of the list, since list elements are const and run needs one it can
  // change.
  for (TetMesh m : {fixtures::cube(2), fixtures::three_tet_shell()}) {
    Links3 l(m);
    std::string out;
    EXPECT_EQ(exit_code_of([&] { l.run(m); }, out), 0);
    EXPECT_EQ(out.find("FLOATING"), std::string::npos);
    Cols<int> v(l.esuel.data(), 4), fs(l.fsufa.data(), 4);
    for (int ie = 1; ie <= m.ne; ++ie)
      for (int k = 1; k <= 4; ++k) {
        const int w = v(k, ie);
        ASSERT_NE(w, 0);
        if (w > 0) {
          // Links go both ways: if ie names w, then one of the four links of w must name ie.
          EXPECT_TRUE(v(1, w) == ie || v(2, w) == ie || v(3, w) == ie || v(4, w) == ie);
        } else {
          EXPECT_EQ(m.tris()(4, -w), ie);
        }
      }
    for (int f = 1; f <= m.nf; ++f)
      for (int k = 1; k <= 3; ++k) {
        const int g = fs(k, f);
        ASSERT_GT(g, 0);
        EXPECT_TRUE(fs(1, g) == f || fs(2, g) == f || fs(3, g) == f);
      }
  }
}

TEST(VertexListLinks, ReferenceConflictAndMissingTriangle) {
  TetMesh m = fixtures::one_tet();
  // Only the first reference differs from the accepted list below, 0 against 3. It sets ierr to 1
  // and prints an error, yet the call still returns, unlike the missing triangle further down.
  m.lfasu = {0, 5, 3, 5};
  Links3 l(m);
  std::string out;
  EXPECT_EQ(exit_code_of([&] { l.run(m); }, out), 0);
  EXPECT_EQ(l.ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: INVOIS3: WRONG FACE REFERENCE "), std::string::npos);
  m = fixtures::one_tet();
  m.lfasu = {3, 5, 3, 5};
  Links3 ok(m);
  exit_code_of([&] { ok.run(m); }, out);
  EXPECT_EQ(ok.ierr, 0);

  m = fixtures::one_tet();
  // Triangles take four entries each, so 12 keeps the first three. bface, lfasu and nf must shrink
  // together.
  m.bface.resize(12);
  m.lfasu.resize(3);
  m.nf = 3;
  Links3 miss(m);
  EXPECT_EQ(exit_code_of([&] { miss.run(m); }, out), 13);
  EXPECT_NE(out.find("  ## ERROR: INVOIS3: A BOUNDARY FACE NOT FOUND "), std::string::npos);
}

TEST(VertexListLinks, ThirdTetrahedronOnAFaceStops) {
  // Three tetrahedra on the face (1,2,3): the neighbour links cannot be symmetric.
  TetMesh m;
  m.add_vertex(0, 0, 0);
  m.add_vertex(1, 0, 0);
  m.add_vertex(0, 1, 0);
  m.add_vertex(0, 0, 1);
  m.add_vertex(0, 0, -1);
  m.add_vertex(0.2, 0.2, 1);
  m.add_tet(1, 2, 3, 4);
  m.add_tet(1, 2, 3, 5);
  m.add_tet(1, 2, 3, 6);
  Links3 l(m);
  std::string out;
  EXPECT_EQ(exit_code_of([&] { l.run(m); }, out), 13);
  EXPECT_NE(out.find("  ## ERROR: INVOIS3: FACE SHARED BY MORE THAN TWO TETRAHEDRA "), std::string::npos) << out;
}

TEST(VertexListLinks, TriangleComparison) {
  const int t1[3] = {1, 2, 3};
  // The same triangle as t1, rotated and running the same way round. It is reported as flipped and
  // rewritten to start at t1's first corner in the opposite direction: 1, 3, 2.
  int t2[3] = {2, 3, 1}, same, flip;
  chkfa_(t1, t2, same, flip);
  EXPECT_EQ(same, 1);
  EXPECT_EQ(flip, 1);
  EXPECT_EQ(std::vector<int>(t2, t2 + 3), (std::vector<int>{1, 3, 2}));
  int t3[3] = {3, 2, 1};
  chkfa_(t1, t3, same, flip);
  // Packs both answers into one number: 10 means same is 1 and flip is 0, as {3, 2, 1} already
  // runs opposite to t1.
  EXPECT_EQ(same * 10 + flip, 10);
  int t4[3] = {1, 2, 4};
  chkfa_(t1, t4, same, flip);
  EXPECT_EQ(same + flip, 0);
}
