// The edge services of the re-meshing on their own: the walk around a vertex through the surface
// cavity and the two lookups of the surface cavity edge table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_local.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "support/fatal.hpp"

namespace {

// A fan of three triangles of the surface cavity around vertex 1: (1,2,3), (1,3,4), (1,4,5);
// edge j of a triangle is opposite its vertex j. Across (1,2) lies outside triangle 11, across
// (5,1) outside triangle 12 (negated in fvoloc).
struct Fan {
  std::vector<int> faloc = {1, 2, 3, 101, 1, 3, 4, 102, 1, 4, 5, 103, 6, 7, 8, 104};
  std::vector<int> fvoloc = {0, 2, -11, 0, 0, 3, 1, 0, 0, -12, 2, 0, 0, 0, 0, 0};
  Cols<const int> fa() const { return Cols<const int>(faloc.data(), 4); }
  Cols<const int> fv() const { return Cols<const int>(fvoloc.data(), 4); }
  int& across(int j, int t) { return fvoloc[std::size_t(4 * (t - 1) + j - 1)]; }
};

struct Walk {
  int iexit = -1, h = -1, ierro = -1;
  std::string out;
};

Walk walk(const Fan& f, int ipoi1, int g, int mwalk = kMWalk) {
  Walk w;
  testing::internal::CaptureStdout();
  fndedgvoi_(ipoi1, 1, g, f.fa(), f.fv(), mwalk, w.iexit, w.h, w.ierro);
  w.out = testing::internal::GetCapturedStdout();
  return w;
}

}  // namespace

TEST(CavityEdges, WalkAroundAVertexFindsTheExitThroughTheNewVertex) {
  Fan f;
  // A new vertex 9 is on no old edge: both sides leave the cavity elsewhere, no exit.
  Walk w = walk(f, 9, 1);
  EXPECT_EQ(w.ierro, 0);
  EXPECT_EQ(w.iexit, 0);
  EXPECT_EQ(w.h, 0);
  // Vertex 5 on the border of the cavity: the first side reaches edge (5,1) and the outside
  // triangle 12 across it.
  w = walk(f, 5, 1);
  EXPECT_EQ(w.ierro, 0);
  EXPECT_EQ(w.iexit, 1);
  EXPECT_EQ(w.h, -12);
  // Vertex 2: the first side leaves elsewhere, the second finds edge (1,2) and triangle 11.
  w = walk(f, 2, 1);
  EXPECT_EQ(w.iexit, 1);
  EXPECT_EQ(w.h, -11);
  // The same edge with nothing across it: no exit, and the other side is not tried.
  Fan open = f;
  open.across(2, 3) = 0;
  w = walk(open, 5, 1);
  EXPECT_EQ(w.ierro, 0);
  EXPECT_EQ(w.iexit, 0);
}

TEST(CavityEdges, WalkClosedAroundTheVertexHasNoExitAndKeepsItsBounds) {
  Fan closed;
  closed.across(2, 3) = 1;  // (5,1) back to the first triangle: the fan closes around vertex 1
  closed.faloc[10] = 2;     // (1,4,2)
  Walk w = walk(closed, 2, 1);
  EXPECT_EQ(w.ierro, 0);
  EXPECT_EQ(w.iexit, 0);
  // Three triangles visited are within a walk of three; a walk of two stops the run.
  EXPECT_EQ(walk(closed, 9, 1, 3).ierro, 0);
  testing::internal::CaptureStdout();
  int iexit = 0, h = 0, ierro = 0;
  EXPECT_THROW(fndedgvoi_(9, 1, 1, closed.fa(), closed.fv(), 2, iexit, h, ierro), FatalExit);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  INCREASE MFSUP, CURRENT VALUE "), std::string::npos);
}

TEST(CavityEdges, WalkRefusesABadStartAndATriangleWithoutTheVertex) {
  Fan f;
  Walk w = walk(f, 9, 0);
  EXPECT_EQ(w.ierro, 1);
  EXPECT_NE(w.out.find("  ## ERROR: FNDEDGVOI: INVALID FACE "), std::string::npos) << w.out;
  f.across(2, 1) = 4;  // across (3,1) a triangle (6,7,8) without vertex 1
  w = walk(f, 9, 1);
  EXPECT_EQ(w.ierro, 1);
  EXPECT_NE(w.out.find("  ## ERROR: FNDEDGVOI: FACE "), std::string::npos) << w.out;
  EXPECT_NE(w.out.find(" DOES NOT CONTAIN POINT "), std::string::npos) << w.out;
}

TEST(CavityEdges, EdgeTableLookupsOfTheNewTriangles) {
  CavWork w;
  genins::hash_init(w, 8);
  int ierr = 0;
  // Edge (9, 1) in three new faces (positions 1..3), edge (9, 4) in one.
  for (int p = 1; p <= 3; ++p) genins::hash_add(w, 9, 1, p, 2, 0, ierr);
  genins::hash_add(w, 4, 9, 2, 3, 0, ierr);
  ASSERT_EQ(ierr, 0);
  w.bfnew[0] = 20, w.bfnew[1] = 0, w.bfnew[2] = 22;
  int found = -1;
  // Across from face 1: the first other face that has a triangle, whatever the vertex order.
  EXPECT_EQ(am_fndvoihash_(1, 9, 1, w, found), 22);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(am_fndvoihash_(9, 1, 3, w, found), 20);
  EXPECT_EQ(am_fndvoihash_(9, 4, 1, w, found), 0);  // its one face has no triangle
  EXPECT_EQ(found, 1);
  EXPECT_EQ(am_fndvoihash_(9, 7, 1, w, found), 0);
  EXPECT_EQ(found, 0);

  int list[4] = {0, 0, 0, 0}, nlist = 0;
  am_statvoihash_(9, 1, 1, 20, w, 4, list, nlist, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nlist, 2);
  EXPECT_EQ(list[0], 20);
  EXPECT_EQ(list[1], 22);
  // Exactly full is accepted, one more is refused; so are a missing edge and no first triangle.
  am_statvoihash_(9, 1, 1, 20, w, 2, list, nlist, ierr);
  EXPECT_EQ(ierr, 0);
  am_statvoihash_(9, 1, 1, 20, w, 1, list, nlist, ierr);
  EXPECT_EQ(ierr, 1);
  am_statvoihash_(9, 7, 1, 20, w, 4, list, nlist, ierr);
  EXPECT_EQ(ierr, 1);
  am_statvoihash_(9, 1, 1, 0, w, 4, list, nlist, ierr);
  EXPECT_EQ(ierr, 1);
}

namespace {

// A mesh of `ne` tetrahedra with room for four more, and one triangle (owner 1, second side 2),
// for the new-tetrahedra pass alone.
struct Pass5 {
  std::vector<int> intmat, esuel, coltet, lelem, bface = {1, 2, 3, 1}, fsufa = {0, 0, 0, 2}, fasup = {1};
  CavMesh m;
  CavLists cav;
  CavWork w;
  explicit Pass5(int ne) : intmat(4 * (ne + 4), 0), esuel(4 * (ne + 4), 9), coltet(ne + 4, 0), lelem(ne + 4, 7) {
    for (int t = 1; t <= ne; ++t) coltet[t - 1] = 10 * t;
    m.nelem = ne;
    m.melem = ne + 4;
    m.intmat = intmat.data();
    m.esuel = esuel.data();
    m.coltet = coltet.data();
    m.lelem = lelem.data();
    m.bface = bface.data();
    m.fsufa = fsufa.data();
    m.nface = 1;
    m.imark = 7;
    cav.nfsup = 1;
    cav.fasup = fasup.data();
  }
  void face(int k, int p, int q, int r, int tag, int type = 0) {
    Cols<int> fn = w.cfanew();
    fn(1, k) = p, fn(2, k) = q, fn(3, k) = r, fn(4, k) = tag;
    w.itype[k - 1] = type;
    w.itfnew[k - 1] = 0;
    w.elnew[k - 1] = w.bfnew[k - 1] = 0;
    Cols<int> fo = w.cfvonew();
    for (int j = 1; j <= 4; ++j) fo(j, k) = 0;
  }
  std::vector<int> tet(int t) const { return {intmat.begin() + 4 * (t - 1), intmat.begin() + 4 * t}; }
};

}  // namespace

TEST(CavityRemeshingPasses, NewTetrahedraOnTheFacesOfOneInteriorTetrahedron) {
  // Cavity: tetrahedron 1; its four faces seen from outside, the new vertex 5 inside.
  Pass5 p(1);
  p.w.nfnew = 4;
  p.w.nfnews = 0;
  p.face(1, 3, 2, 4, -1);
  p.face(2, 1, 3, 4, -1);
  p.face(3, 2, 1, 4, -1);
  p.face(4, 1, 2, 3, -1);
  int ierro = -1;
  chkte2fanei_(5, p.m, p.cav, p.w, ierro);
  EXPECT_EQ(ierro, 0);
  EXPECT_EQ(p.m.nelem, 5);
  // One tetrahedron per face, in the order of the faces, as (P, R, Q, ipoi1) with the cavity's domain.
  EXPECT_EQ(p.tet(2), (std::vector<int>{3, 4, 2, 5}));
  EXPECT_EQ(p.tet(5), (std::vector<int>{1, 3, 2, 5}));
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(p.w.elnew[k - 1], 1 + k);
    EXPECT_EQ(p.coltet[std::size_t(k)], 10);
    EXPECT_EQ(p.lelem[std::size_t(k)], 0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(p.esuel[std::size_t(4 * k + j)], 0);
  }
}

TEST(CavityRemeshingPasses, AKeptTriangleTakesTheSideOfTheCavity) {
  struct Case {
    int mark1, mark2;  // lelem of the triangle's owner and second tetrahedron
    int ierro;
    std::vector<int> tet;
    int colour;
  } cases[] = {
      {7, 0, 0, {1, 3, 2, 9}, 10},  // the owner is in the cavity: seen from it
      {0, 7, 0, {1, 2, 3, 9}, 20},  // the second side is: the other orientation
      {7, 7, 1, {0, 0, 0, 0}, 0},   // both: no single side
  };
  for (const Case& c : cases) {
    Pass5 p(2);
    p.lelem[0] = c.mark1;
    p.lelem[1] = c.mark2;
    p.w.nfnew = 1;
    p.w.nfnews = 1;
    p.face(1, 1, 2, 3, 1);
    int ierro = -1;
    testing::internal::CaptureStdout();
    chkte2fanei_(9, p.m, p.cav, p.w, ierro);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierro, c.ierro) << c.mark1 << c.mark2;
    if (c.ierro != 0) {
      EXPECT_NE(out.find("  ## ERROR: AM_INSCAVITY: INVALID TET FOR INTERNAL FACE"), std::string::npos);
      continue;
    }
    EXPECT_EQ(p.tet(3), c.tet);
    EXPECT_EQ(p.coltet[2], c.colour);
    EXPECT_EQ(p.w.elnew[0], 3);
  }
  // A mesh without tetrahedra gets none.
  Pass5 flat(0);
  flat.w.nfnew = 1;
  flat.w.nfnews = 1;
  flat.face(1, 1, 2, 3, 1);
  int ierro = -1;
  chkte2fanei_(9, flat.m, flat.cav, flat.w, ierro);
  EXPECT_EQ(ierro, 0);
  EXPECT_EQ(flat.m.nelem, 0);
  EXPECT_EQ(flat.w.elnew[0], 0);
}

TEST(CavityEdges, EdgeTableFindsEveryEdgeOfALargeFanInEitherOrder) {
  // A fan of n triangles (1, p, p + 1) around vertex 1: its 2n + 1 edges on close vertex numbers.
  for (int n : {1, 7, 300, 2000}) {
    CavWork w;
    genins::hash_init(w, n);
    int ierr = 0;
    for (int k = 1; k <= n; ++k) {
      const int v[3] = {1, k + 1, k + 2};
      for (int j = 0; j < 3; ++j) genins::hash_add(w, v[j], v[(j + 1) % 3], k, j + 1, 0, ierr);
    }
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(w.nrec, 2 * n + 1) << n;
    const EdgeRecs e = w.erec();
    for (int r = 1; r <= w.nrec; ++r) {
      EXPECT_EQ(genins::hash_find(w, e.a(r), e.b(r)), r);
      EXPECT_EQ(genins::hash_find(w, e.b(r), e.a(r)), r);
      EXPECT_EQ(e.nfaces(r), e.a(r) == 1 && e.b(r) > 2 && e.b(r) < n + 2 ? 2 : 1) << e.a(r) << " " << e.b(r);
    }
    EXPECT_EQ(genins::hash_find(w, 2, 4), 0);
    EXPECT_EQ(genins::hash_find(w, 1, n + 3), 0);
  }
}

namespace {

// The ball of vertex 5 inside tetrahedron (1, 2, 3, 4): new tetrahedra 5..8, tetrahedron 4 + k on
// the face without vertex k, and the outer tetrahedron k across that face (apex 5 + k).
struct Ball {
  std::vector<int> intmat, esuel, bface = {0, 0, 0, 0}, fsufa = {0, 0, 0, 0}, lfasu = {0};
  std::vector<double> coord;
  Ball() {
    const int face[4][3] = {{2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}};
    intmat.assign(32, 0);
    esuel.assign(32, 0);
    for (int k = 1; k <= 4; ++k) {
      const int* f = face[k - 1];
      for (int j = 0; j < 3; ++j) {
        at(intmat, k, j) = f[j];
        at(intmat, 4 + k, j) = f[j];
        at(esuel, 4 + k, j) = 4 + f[j];  // the new tetrahedron on the face without vertex f[j]
      }
      at(intmat, k, 3) = 5 + k;
      at(intmat, 4 + k, 3) = 5;
      at(esuel, k, 3) = 4 + k;
      at(esuel, 4 + k, 3) = k;
    }
    for (int p = 1; p <= 9; ++p) coord.insert(coord.end(), {double(p), double(p * p % 7), double(p % 3)});
  }
  static int& at(std::vector<int>& a, int t, int slot) { return a[std::size_t(4 * (t - 1) + slot)]; }
  bool fails(int t) {
    int e = 0;
    chkvoi_("BALL", 9, 8, 0, Cols<const double>(coord.data(), 3), Cols<const int>(intmat.data(), 4),
            Cols<const int>(esuel.data(), 4), Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4),
            Vec1<const int>(lfasu.data()), t, e);
    return e != 0;
  }
};

}  // namespace

TEST(CavityRemeshingPasses, BallLinkCheckLeavesEveryFaultToTheFullCheck) {
  readers::InDir dir("ball_links");  // a failing check writes debug.meshb
  struct Case {
    const char* what;
    int t, slot, value;  // esuel (or intmat when vertex) of tetrahedron t at slot
    bool vertex;
    int slot2 = -1, value2 = 0;  // a second entry of the same tetrahedron
  } cases[] = {
      {"clean", 0, 0, 0, false},
      {"outer side without its link back", 1, 3, 0, false},
      {"inner link to the wrong new tetrahedron", 6, 0, 8, false},
      {"inner link back to another tetrahedron", 7, 1, 5, false},
      {"neighbour out of range", 8, 2, 99, false},
      {"new tetrahedron listing one neighbour twice", 8, 0, 6, false},
      {"vertex repeated in a new tetrahedron", 6, 3, 1, true},
      {"outer tetrahedron without the face's vertex", 2, 0, 9, true},
      {"two links of a new tetrahedron swapped", 5, 0, 7, false, 1, 6},
  };
  // The new tetrahedra 5..8 appended after 4, or made in lent free slots in the order 7, 5, 8, 6.
  for (const bool lent : {false, true})
  for (const Case& c : cases) {
    Ball b;
    if (c.t != 0) Ball::at(c.vertex ? b.intmat : b.esuel, c.t, c.slot) = c.value;
    if (c.slot2 >= 0) Ball::at(c.vertex ? b.intmat : b.esuel, c.t, c.slot2) = c.value2;
    int order[4] = {5, 6, 7, 8}, lelem[8] = {};
    TetSlots slots;
    CavMesh m;
    m.nelem = 8;
    m.lelem = lelem;
    if (lent) {
      order[0] = 7, order[1] = 5, order[2] = 8, order[3] = 6;
      slots.made = order;
      slots.nmade = slots.mmade = 4;
      for (int r = 0; r < 4; ++r) lelem[order[r] - 1] = -(r + 1);
      m.slots = &slots;
    }
    const genins::NewTets made{m, lent ? 8 : 4};
    int need[4] = {-1, -1, -1, -1};
    genins::ball_links_shown(8, Cols<const int>(b.intmat.data(), 4), Cols<const int>(b.esuel.data(), 4), made, need);
    testing::internal::CaptureStdout();
    bool faulty = false;
    for (int r = 0; r < 4; ++r) {
      const int t = made[r];
      EXPECT_EQ(t, order[r]);
      EXPECT_EQ(made.rank(t), r);
      const bool f = b.fails(t);
      faulty = faulty || f;
      // a tetrahedron shown clean is one chkvoi_ passes
      if (f) {
        EXPECT_EQ(need[r], 1) << c.what << ", tetrahedron " << t << (lent ? " (lent slots)" : "");
      } else {
        EXPECT_TRUE(need[r] == 0 || need[r] == 1);
      }
    }
    EXPECT_EQ(made.rank(3), -1);
    made.release();
    for (int t = 5; t <= 8; ++t) EXPECT_EQ(lelem[t - 1], 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(faulty, c.t != 0) << c.what;
    if (c.t == 0) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(need[i], 0) << i;  // a clean ball needs no further check
    }
  }
}
