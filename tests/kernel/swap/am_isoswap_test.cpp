/*
 * Tests the swap operations one at a time on hand-built shells: the boundary normal check, the
 * removal of an edge with the tetrahedra around it, and the exchange of two tetrahedra for three
 * across a face. Each mesh must be rated and marked before a swap, because the routines compare
 * against the stored qualities and read the marks. The expected answer is mostly worked out first
 * from independently rated candidates; the swap is then asked in test mode, which must leave the
 * mesh as it was, and finally applied.
 */
#include "kernel/swap/am_isoswap.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "iso_fixture.hpp"
#include "kernel/swap/am_isoswapring.hpp"

namespace {

using aisofix::AisoMesh;

// A, B, E and F are vertices 1 to 4: A-B is the present edge and E-F the one that would replace
// it. The -1 shows up if the routine sets no answer; otherwise 0 accepts and 1 rejects.
int normal_check(const std::vector<double>& xyz, double cosmin) {
  int rej = -1;
  chknormsuswi_(3, 0, 1, 2, 3, 4, xyz.data(), cosmin, rej);
  return rej;
}

TEST(IsoNormalCheck, AreaAndNormalTests) {
  const double pi = std::acos(-1.0);
  // Turns F about the edge A-B, which lies on the x axis, while E stays in the plane z = 0. At 0
  // degrees F is (1, -1, 0) and the four points form a planar square.
  auto fold = [&](double deg) {
    const double f = deg * pi / 180.0;
    return std::vector<double>{0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -std::cos(f), std::sin(f)};
  };
  struct Case {
    std::vector<double> xyz;  // A, B, E, F
    double cosmin;
    int rejected;
  };
  // The limit 0.9 falls between the two angles: cos 25 is 0.906 and passes, cos 26 is 0.899 and
  // does not. The area test compares the triangle pairs before and after: the old pair has area 2,
  // the new one about 1.998 at 25 degrees but 1.732 at 90. A cosmin of -1 lets every angle
  // through, so a rejection there can only come from the area.
  const std::vector<Case> cases = {
      {{0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -1, 0}, 1.0, 0},      // planar square
      {{0, 0, 0, 2, 0, 0, 1, 1, 0, 1, -1, 0}, 0.999, 0},
      {{0, 0, 0, 2, 0, 0, 1, 1, 0, -1, -0.5, 0}, -1.0, 1},  // not convex at A: area test
      {fold(25.0), 0.9, 0},
      {fold(26.0), 0.9, 1},
      {fold(90.0), -1.0, 1},                                // area test, whatever the angle
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(normal_check(cases[i].xyz, cases[i].cosmin), cases[i].rejected) << "case " << i;
}

// Copies the state a swap may write. The comparison is exact and covers the free slots as well, so
// even a scratch value left behind ne is noticed.
struct Snapshot {
  int ne;
  std::vector<int> intmat, esuel, mark;
  std::vector<double> vol, qua;
  explicit Snapshot(const AisoMesh& m)
      : ne(m.ne), intmat(m.intmat), esuel(m.esuel), mark(m.mark), vol(m.vol), qua(m.qua) {}
  void expect_same(const AisoMesh& m) const {
    EXPECT_EQ(m.ne, ne);
    EXPECT_EQ(m.intmat, intmat);
    EXPECT_EQ(m.esuel, esuel);
    EXPECT_EQ(m.mark, mark);
    EXPECT_EQ(m.vol, vol);
    EXPECT_EQ(m.qua, qua);
  }
};

// Edge swap of the edge (1, 2) of tetrahedron 1; returns the swapped edge (0 none).
int swap_edge(AisoMesh& m, int itest, int iopsw = 1, int* ifull = nullptr) {
  const double none[1] = {0.0};
  int iswap = 0, nerng = 0, full = 0;
  isoswap3def_(3, 4, 1, m.melem, m.ne, m.np, 1, 1, itest, iopsw, 1, m.intmat.data(), m.esuel.data(), m.mark.data(),
               m.coord.data(), none, m.vol.data(), m.qua.data(), iswap, nerng, full);
  if (ifull != nullptr) *ifull = full;
  return iswap;
}

// Touches just the tetrahedra in use; the free slots keep their marks.
void mark_all(AisoMesh& m, int value) {
  for (int e = 0; e < m.ne; ++e) m.mark[std::size_t(e)] = value;
}

// The positive one of (a, b, c, d) and (a, c, b, d).
std::array<int, 4> positive(const AisoMesh& m, int a, int b, int c, int d) {
  // Exchanging b and c reverses the orientation, so one of the two orders is positive unless the
  // four points are coplanar.
  return m.v6({a, b, c, d}) > 0 ? std::array<int, 4>{a, b, c, d} : std::array<int, 4>{a, c, b, d};
}

// Three tetrahedra around the edge (1, 2) become two on the ring triangle (3, 4, 5), one with each
// end of the edge. The heights run from flat to tall so that both answers can occur, and the rule
// is strict: the worse of the two new ones must beat the worst old one.
TEST(IsoEdgeSwap, ShellOfThreeSwapsExactlyWhenBothCandidatesAreBetter) {
  for (double h : {0.15, 0.4, 0.8, 1.5, 3.0}) {
    AisoMesh m(3, h, true, true);
    isofix::rate(m);
    mark_all(m, 1);
    double qold = 0.0, v = 0.0;
    for (int e = 1; e <= 3; ++e) qold = std::max(qold, m.qua[std::size_t(e - 1)]);
    const double q1 = isofix::quality(m.coord, positive(m, 3, 4, 5, 1), v);
    const double q2 = isofix::quality(m.coord, positive(m, 3, 4, 5, 2), v);
    const bool expected = std::max(q1, q2) < qold;
    Snapshot before(m);
    EXPECT_EQ(swap_edge(m, 1) == 1, expected) << "h " << h;
    before.expect_same(m);  // test mode never changes the mesh
    const double vol0 = m.volume();
    const int ne0 = m.ne;
    ASSERT_EQ(swap_edge(m, 0) == 1, expected) << "h " << h;
    if (!expected) continue;
    // The new tetrahedra are appended, and the old three stay behind as zeroed holes with mark 0.
    // So ne grows by 2 although the mesh has one tetrahedron less; closing the holes is not part
    // of the swap.
    EXPECT_EQ(m.ne, ne0 + 2);
    for (int e = 1; e <= 3; ++e) {
      EXPECT_EQ(m.tet(e), (std::array<int, 4>{0, 0, 0, 0}));
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(m.nb(k, e), 0);
      EXPECT_EQ(m.mark[std::size_t(e - 1)], 0);
    }
    for (int e = ne0 + 1; e <= m.ne; ++e) EXPECT_EQ(m.mark[std::size_t(e - 1)], 1);
    EXPECT_NEAR(m.volume(), vol0, 1e-12);
    m.expect_valid();
  }
}

TEST(IsoEdgeSwap, ShellOfFourWithEqualWorstTakesTheFirstTriangulation) {
  // A symmetric octahedron around the edge (1, 2): both diagonals of the square ring are alike.
  AisoMesh m({0, 0, 1.6, 0, 0, -1.6, 1, 0, 0, 0, -1, 0, -1, 0, 0, 0, 1, 0},
             {{1, 2, 3, 4}, {1, 2, 4, 5}, {1, 2, 5, 6}, {1, 2, 6, 3}}, 50);
  isofix::rate(m);
  mark_all(m, 1);
  double v = 0.0;
  // Only the tetrahedra with vertex 1 are rated, since those with vertex 2 are their mirror images
  // in z = 0. The ring can be cut by the diagonal 3-5 (qa) or 4-6 (qb).
  const double qa = std::max(isofix::quality(m.coord, positive(m, 3, 4, 5, 1), v),
                             isofix::quality(m.coord, positive(m, 3, 5, 6, 1), v));
  const double qb = std::max(isofix::quality(m.coord, positive(m, 4, 5, 6, 1), v),
                             isofix::quality(m.coord, positive(m, 3, 4, 6, 1), v));
  // The tie must be exact, or the choice below would show the better quality and not the order of
  // the search.
  ASSERT_EQ(qa, qb);
  ASSERT_EQ(swap_edge(m, 0), 1);
  // The first triangulation of the ring (3, 4, 5, 6) of tetrahedron 1 holds the diagonal 3-5.
  bool diag35 = false;
  // The new tetrahedra start at 5, behind the four old ones. The vertices 3 and 5 are opposite in
  // the ring, so they meet in one tetrahedron only if that diagonal was chosen.
  for (int e = 5; e <= m.ne; ++e) {
    const auto t = m.tet(e);
    diag35 = diag35 || (std::count(t.begin(), t.end(), 3) && std::count(t.begin(), t.end(), 5));
  }
  EXPECT_TRUE(diag35);
  m.expect_valid();
}

// Both shells have a ring of eight vertices, the open one because k tetrahedra touch k + 1 ring
// vertices. That is more than the swap handles, so they are refused without a change.
TEST(IsoEdgeSwap, LargeShellsAndEqualQualitiesAreLeftAlone) {
  AisoMesh closed8(8, 3.0, true, false);
  AisoMesh open7(8, 3.0, false, false);  // 7 tetrahedra
  for (AisoMesh* m : {&closed8, &open7}) {
    isofix::rate(*m);
    mark_all(*m, 1);
    Snapshot before(*m);
    EXPECT_EQ(swap_edge(*m, 0), 0);
    before.expect_same(*m);
  }
  // Old worst quality equal to the best candidate's: not swapped.
  AisoMesh m(3, 3.0, true, false);
  isofix::rate(m);
  mark_all(m, 1);
  double v = 0.0;
  const double qc = std::max(isofix::quality(m.coord, positive(m, 3, 4, 5, 1), v),
                             isofix::quality(m.coord, positive(m, 3, 4, 5, 2), v));
  // Overwrites the stored qualities so that old and new worst are the same number. The routine
  // reads them from the array, so this tie tests that equality is not enough; otherwise swaps
  // could go back and forth without gain.
  for (int e = 1; e <= 3; ++e) m.qua[std::size_t(e - 1)] = qc;
  EXPECT_EQ(swap_edge(m, 1), 0);
}

// An open shell of two tetrahedra on the boundary plane z = 0 around the edge (1, 2); vertex 5
// folds the boundary along the edge by the given angle.
AisoMesh open_pair(double fold_deg) {
  // Vertex 3 stays at (1, 1, 0) and vertex 5 starts at (1, -1, 0) for angle 0. At 40 degrees it is
  // lifted to about z = 0.64, still below vertex 4 at 0.8.
  const double f = fold_deg * std::acos(-1.0) / 180.0;
  return AisoMesh({-0.5, 0, 0, 2.5, 0, 0, 1, 1, 0, 1, 0, 0.8, 1, -std::cos(f), std::sin(f)},
                  {{1, 2, 3, 4}, {1, 2, 4, 5}}, 20);
}

TEST(IsoEdgeSwap, OpenShellOnAFlatBoundaryIsSwappedAndAFoldedOneRefused) {
  AisoMesh flat = open_pair(0.0);
  isofix::rate(flat);
  mark_all(flat, 1);
  EXPECT_EQ(swap_edge(flat, 1, 0), 0);  // open shells not allowed
  const double vol0 = flat.volume();
  // On a flat boundary the two triangles at the edge (1, 2) are replaced by two at the edge 3-5 in
  // the same plane, so the outline and the volume stay the same.
  ASSERT_EQ(swap_edge(flat, 0), 1);
  EXPECT_EQ(flat.ne, 4);  // 2n - 4 = 2 more, n = k + 1 = 3
  EXPECT_NEAR(flat.volume(), vol0, 1e-12);
  flat.expect_valid();

  // Folded by 40 degrees: the boundary would change, so the shell stays.
  AisoMesh folded = open_pair(40.0);
  isofix::rate(folded);
  mark_all(folded, 1);
  Snapshot before(folded);
  EXPECT_EQ(swap_edge(folded, 0), 0);
  before.expect_same(folded);
}

TEST(IsoEdgeSwap, ApplyModeWithoutRoomIsRefusedWithTheCapacityCode) {
  // Removing a shell of three needs 2 * 3 - 4 = 2 new slots. Test mode does not look at the room
  // and still answers yes; apply mode must find out before it writes anything, as the snapshot
  // confirms.
  AisoMesh m(3, 3.0, true, false, 1);  // room for 1, the shell needs 2
  isofix::rate(m);
  mark_all(m, 1);
  Snapshot before(m);
  int ifull = 0;
  EXPECT_EQ(swap_edge(m, 1, 1, &ifull), 1);
  EXPECT_EQ(ifull, 0);
  EXPECT_EQ(swap_edge(m, 0, 1, &ifull), 0);
  EXPECT_EQ(ifull, 1);
  before.expect_same(m);
}

TEST(IsoEdgeSwap, UndefinedCriterionEndsTheRunWithCode13) {
  AisoMesh m(3, 3.0, true, false);
  isofix::rate(m);
  mark_all(m, 1);
  const double none[1] = {0.0};
  const auto [out, code] = capture::captured([&] {
    int iswap = 0, nerng = 0, ifull = 0;
    isoswap3def_(3, 4, 1, m.melem, m.ne, m.np, 1, 1, 0, 1, 7, m.intmat.data(), m.esuel.data(), m.mark.data(),
                 m.coord.data(), none, m.vol.data(), m.qua.data(), iswap, nerng, ifull);
  });
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find(" undefined ==> stopped"), std::string::npos) << out;
}

// Two tetrahedra (1, 2, 3, top) and (1, 2, 3, bottom) on the triangle (1, 2, 3), each outer face
// capped by one more tetrahedron so that every outer neighbour exists.
AisoMesh face_pair(double top, double bottom) {
  std::vector<double> xyz = {0, 0, 0, 2, 0, 0, 1, 1.7, 0, 1, 0.55, top, 1.05, 0.6, -bottom};
  std::vector<std::array<int, 4>> tets = {{1, 2, 3, 4}, {1, 2, 3, 5}};
  // The three outer faces of each tetrahedron. The last entry is its apex, 4 above or 5 below,
  // which later decides the direction of the cap.
  const int faces[6][3] = {{1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {1, 2, 5}, {2, 3, 5}, {3, 1, 5}};
  for (const auto& f : faces) {
    double c[3] = {0, 0, 0};
    for (int v : f)
      for (int j = 0; j < 3; ++j) c[j] += xyz[std::size_t(3 * (v - 1) + j)] / 3.0;
    // The cap's apex is the face centre pushed on by its own offset from the axis near (1, 0.6),
    // plus 0.3 up or down, so it lies outside the pair. Caps become tetrahedra 3 to 8.
    double away[3] = {c[0] - 1.0, c[1] - 0.6, c[2]};
    const int apex = int(xyz.size() / 3) + 1;
    xyz.insert(xyz.end(), {c[0] + away[0], c[1] + away[1], c[2] + away[2] + (f[2] == 4 ? 0.3 : -0.3)});
    tets.push_back({f[0], f[1], f[2], apex});
  }
  return AisoMesh(xyz, tets, 20);
}

// iface 0 searches the faces of tetrahedron 1, another value tries that face alone. The result is
// the number of the swapped face, or 0 for none.
int swap_face(AisoMesh& m, int iface, int itest) {
  const double none[1] = {0.0};
  int iswap = 0;
  isoswap3d23_(3, 4, 1, m.melem, m.ne, m.np, 1, iface, itest, 1, m.intmat.data(), m.esuel.data(), m.mark.data(),
               m.coord.data(), none, m.vol.data(), m.qua.data(), iswap);
  return iswap;
}

TEST(IsoFaceSwap, SwapsExactlyWhenTheThreeAreBetterAndPositive) {
  for (double h : {0.1, 0.3, 0.6, 1.0, 2.0}) {
    AisoMesh m = face_pair(h, h);
    isofix::rate(m);
    mark_all(m, 1);
    int f = 0;
    // Finds which local face of tetrahedron 1 leads to tetrahedron 2, as the numbering depends on
    // the vertex order in the mesh.
    for (int k = 1; k <= 4; ++k) f = m.nb(k, 1) == 2 ? k : f;
    ASSERT_GT(f, 0);
    const double qold = std::max(m.qua[0], m.qua[1]);
    double qw = 0.0, vmin = 1e300;
    // The three share the new edge 5-4 and take one side of the triangle (1, 2, 3) each. That edge
    // crosses z = 0 at (1.025, 0.575), inside the triangle, for every h, so it is the quality that
    // decides here.
    for (const auto& t : {std::array<int, 4>{5, 4, 1, 2}, {5, 4, 2, 3}, {5, 4, 3, 1}}) {
      double v = 0.0;
      const double q = isofix::quality(m.coord, t, v);
      qw = std::max(qw, q);
      vmin = std::min(vmin, v);
    }
    const bool expected = qw < qold && vmin > 0.0;
    Snapshot before(m);
    EXPECT_EQ(swap_face(m, 0, 1), expected ? f : 0) << "h " << h;  // the first acceptable face
    before.expect_same(m);
    const double vol0 = m.volume();
    ASSERT_EQ(swap_face(m, f, 0), expected ? f : 0) << "h " << h;
    if (!expected) continue;
    EXPECT_EQ(m.ne, before.ne + 1);
    // Two of the new tetrahedra take over the places 1 and 2 and the third is appended, so this
    // swap leaves no hole and all three remain marked for further work.
    for (int e : {1, 2, m.ne}) EXPECT_EQ(m.mark[std::size_t(e - 1)], 1);
    EXPECT_NEAR(m.volume(), vol0, 1e-12);
    m.expect_valid();  // the six outer neighbours point back to the right new tetrahedra
  }
}

TEST(IsoFaceSwap, MarkedOrMissingNeighboursAreNotUsedAndAFailedCheckRestoresAll) {
  AisoMesh m = face_pair(0.1, 0.1);
  isofix::rate(m);
  mark_all(m, 1);
  int f = 0;
  for (int k = 1; k <= 4; ++k) f = m.nb(k, 1) == 2 ? k : f;
  ASSERT_EQ(swap_face(m, f, 1), f);
  // The same face was accepted just before with mark 1, so the refusal comes from the negative
  // mark of tetrahedron 2 alone.
  for (int mk : {-1, -2}) {
    m.mark[1] = mk;
    EXPECT_EQ(swap_face(m, 0, 1), 0);
  }
  m.mark[1] = 1;
  // An outer neighbour entry of tetrahedron 1 that names a wrong tetrahedron, one the neighbour
  // check sees: the swap is made, fails the check and is undone.
  bool undone = false;
  for (int k1 = 1; k1 <= 4 && !undone; ++k1)
    for (int wrong = 3; wrong <= 8 && !undone && k1 != f; ++wrong) {
      AisoMesh w = face_pair(0.1, 0.1);
      isofix::rate(w);
      mark_all(w, 1);
      w.esuel[std::size_t(k1 - 1)] = wrong;
      Snapshot before(w);
      int res = -1;
      const std::string out = capture::output_of([&] { res = swap_face(w, f, 0); });
      // Some values go unnoticed, for one the correct neighbour, which is among 3 to 8; the swap
      // then succeeds and the next value is tried on a fresh mesh. One detected case is enough.
      if (res != 0) continue;
      undone = true;
      EXPECT_NE(out.find(" ==> restored and skipped"), std::string::npos) << out;
      // The damaged link is part of the snapshot, so undoing means returning to exactly that
      // state, not repairing it. Marks are left out of this comparison.
      EXPECT_EQ(w.ne, before.ne);
      EXPECT_EQ(w.intmat, before.intmat);
      EXPECT_EQ(w.esuel, before.esuel);
      EXPECT_EQ(w.vol, before.vol);
      EXPECT_EQ(w.qua, before.qua);
    }
  EXPECT_TRUE(undone);
}

}  // namespace
