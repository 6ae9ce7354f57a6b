/*
 * Tests the routines that split an edge of a tetrahedral mesh with a new vertex and those that
 * merge two vertices, with and without boundary triangles. Split owns a mesh with its work arrays,
 * builds a view of them for each call and runs the form chosen in its form field; Merge runs a
 * merge on the arrays of a Split. Refused calls are checked by comparing state() and measures()
 * before and after, accepted ones by expect_sound(). After a change of coordinates or metrics,
 * measure() has to run again, and since it also zeroes lpoin, the identity map must be written
 * anew before a merge.
 */
#include "kernel/cavity/am_locsplit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"

namespace splitfix {

using cavfix::Cube;

// The split forms the harness runs.
enum Form { kVolume2, kVolume, kBoundary, kDegree, kLayer, kLayer2 };

// One mesh and everything a split needs around it. The result fields start at -1, so a value the
// routine did not set shows up in the expectations. Tests lower the capacities in c (mpoin, melem,
// mface, mbpoi) or mesup before run() to provoke the refusals for lack of room.
struct Split {
  std::unique_ptr<Cube> c;
  std::vector<int> lpoin, pmark2, lesup = std::vector<int>(10000), lnsup = std::vector<int>(10000);
  std::vector<int> fmark, surfdata = std::vector<int>(4 * 8, 0);
  StampCounter counter;
  SplitWork w;
  SplitBounds b;
  int nesup = -1, iopen = -1, ierr = -1, iabort = -1, lastfa = -1, mesup = 10000;
  Form form = kVolume2;
  int idegc = 0, itrace = 0;
  std::vector<int> ldeg;
  double xnew[3] = {0, 0, 0};
  std::vector<double> met2;  // the second metric field of the layer insertion
  explicit Split(std::unique_ptr<Cube> cube = cavfix::make_cube(2, 4, 40, 4)) : c(std::move(cube)) { measure(); }
  // Brings the stored volumes, qualities and heights in line with the present coordinates and
  // metrics. It also resets the marks: fmark to 5 and pmark2 to 7, values that are not zero, so
  // that a test can see the entries of a new triangle or vertex being cleared to 0. lpoin becomes
  // 0 throughout, which is not the identity map the merges work with.
  void measure() {
    fmark.assign(std::size_t(c->mface), 5);
    // Row r gets 10r + 1, 10r + 2, 10r + 3 and a last entry of 0, so a boundary record shows which
    // row it was filled from: reference 5 gives 51, 52 and 53.
    for (int r = 1; r <= 8; ++r)
      for (int k = 0; k < 3; ++k) surfdata[std::size_t(4 * (r - 1) + k)] = 10 * r + k + 1;
    lpoin.assign(std::size_t(c->mpoin), 0);
    pmark2.assign(std::size_t(c->mpoin), 7);
    int flag = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
             Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), flag, 1, -1.0);
    qualfa_(1, c->nf, Cols<const int>(c->bface.data(), 4), Cols<const double>(c->coord.data(), 3),
            Cols<const double>(c->met.data(), 6), Vec1<double>(c->facare.data()), Vec1<double>(c->facqua.data()), 1);
  }
  // Finds a start element for the walk round the edge: the lowest-numbered tetrahedron that has
  // both a and z among its vertices, or 0 when no tetrahedron has both. The ends must differ,
  // since two hits are counted.
  int germ(int a, int z) const {
    for (int e = 1; e <= c->ne; ++e) {
      int hit = 0;
      for (int k = 0; k < 4; ++k) {
        const int v = c->intmat[std::size_t(e - 1) * 4 + std::size_t(k)];
        hit += (v == a || v == z) ? 1 : 0;
      }
      if (hit == 2) return e;
    }
    return 0;
  }
  void run(int a, int z, double ws) { run_in(germ(a, z), a, z, ws); }
  // Takes the start element from the caller, so that a test can pass one that is deleted, out of
  // range or away from the edge. The view m is rebuilt from c on each call, and the counts are
  // copied back at the end because the routines change them in m and bd only.
  void run_in(int ielem, int a, int z, double ws) {
    SplitMesh m;
    m.melem = c->melem, m.mpoin = c->mpoin, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf;
    m.coord = Cols<double>(c->coord.data(), 3), m.met = Cols<double>(c->met.data(), 6);
    m.intmat = Cols<int>(c->intmat.data(), 4), m.esuel = Cols<int>(c->esuel.data(), 4);
    m.bface = Cols<int>(c->bface.data(), 4), m.fsufa = Cols<int>(c->fsufa.data(), 4);
    m.lfasu = Vec1<const int>(c->lfasu.data()), m.lpoib = Vec1<int>(c->lpoib.data());
    m.lpoin = Vec1<int>(lpoin.data()), m.pmark = Vec1<int>(c->pmark.data()), m.pmark2 = Vec1<int>(pmark2.data());
    m.emark = Vec1<int>(c->lelem.data()), m.kmark = &counter;
    m.elvol = Vec1<double>(c->velem.data()), m.elqua = Vec1<double>(c->vele1.data()), m.elhgt = Vec1<double>(c->helem.data());
    Vec1<int> ls(lesup.data()), ln(lnsup.data());
    if (form == kVolume2) newptovemet2_(m, a, z, ielem, ws, b, mesup, nesup, ls, ln, w, iopen, ierr, iabort);
    if (form == kVolume) newptovemet_(m, a, z, ielem, ws, b, mesup, nesup, ls, ln, w, iopen, ierr, iabort);
    if (form >= kBoundary) {
      // newptoemet_ takes neither ws nor a position, so the new vertex is prepared here: ws * a +
      // (1 - ws) * z, with the identity metric. With ws = 1 it falls on a. When the vertex table
      // is full there is no slot np + 1 to write to, and the routine itself must refuse.
      if (form == kBoundary && c->np < c->mpoin) {
        const int P = c->np + 1;
        for (int q = 0; q < 3; ++q)
          c->coord[std::size_t(P - 1) * 3 + std::size_t(q)] =
              ws * c->coord[std::size_t(a - 1) * 3 + std::size_t(q)] + (1 - ws) * c->coord[std::size_t(z - 1) * 3 + std::size_t(q)];
        for (int q = 0; q < 6; ++q) c->met[std::size_t(P - 1) * 6 + std::size_t(q)] = q == 0 || q == 3 || q == 5 ? 1.0 : 0.0;
      }
      SplitFaces bd;
      bd.mface = c->mface, bd.mpoib = c->mbpoi, bd.npoib = c->nbp;
      bd.lfasu = Vec1<int>(c->lfasu.data()), bd.fmark = Vec1<int>(fmark.data());
      bd.faare = Vec1<double>(c->facare.data()), bd.faqua = Vec1<double>(c->facqua.data());
      bd.bconi = Cols<int>(c->bconi.data(), 6), bd.bconr = Cols<double>(c->bconr.data(), 5);
      bd.surfdata = Cols<const int>(surfdata.data(), 4);
      // Every vertex gets degree 6 unless the test has filled ldeg beforehand.
      if (ldeg.empty()) ldeg.assign(std::size_t(c->mpoin), 6);
      if (form == kBoundary) newptoemet_(m, bd, a, z, ielem, b, mesup, nesup, ls, ln, w, iopen, lastfa, ierr, iabort);
      if (form == kDegree)
        newptodeg_(m, bd, a, z, ielem, ws, b, idegc, Vec1<int>(ldeg.data()), mesup, nesup, ls, ln, w, iopen, lastfa, ierr,
                   iabort);
      if (form == kLayer)
        newptoemetbl_(m, bd, a, z, ielem, ws, xnew, b, mesup, nesup, ls, ln, w, iopen, lastfa, ierr, iabort, itrace);
      if (form == kLayer2) {
        // The second metric field is the identity at each vertex unless the test has set one, as
        // graded_metrics() does.
        if (met2.empty()) {
          met2.assign(6 * std::size_t(c->mpoin), 0.0);
          for (int v = 0; v < c->mpoin; ++v)
            for (int q : {0, 3, 5}) met2[std::size_t(6 * v + q)] = 1.0;
        }
        newptoemetbl2_(m, bd, Cols<double>(met2.data(), 6), a, z, ielem, ws, xnew, b, mesup, nesup, ls, ln, w, iopen,
                       lastfa, ierr, iabort);
      }
      c->nbp = bd.npoib;
    }
    c->np = m.npoin, c->ne = m.nelem, c->nf = m.nface;
  }
  // What a refusal must leave as it was.
  std::vector<int> state() const {
    // The tables are copied only up to their live counts, and the counts come last. Coordinates,
    // metrics and marks are not part of the snapshot, so a position written into the slot after
    // the last vertex does not count as a change here; a test that cares about it has to look at
    // it separately.
    std::vector<int> s(c->intmat.begin(), c->intmat.begin() + 4 * c->ne);
    s.insert(s.end(), c->esuel.begin(), c->esuel.begin() + 4 * c->ne);
    s.insert(s.end(), c->bface.begin(), c->bface.begin() + 4 * c->nf);
    s.insert(s.end(), c->fsufa.begin(), c->fsufa.begin() + 4 * c->nf);
    s.insert(s.end(), c->lfasu.begin(), c->lfasu.begin() + c->nf);
    s.insert(s.end(), c->lpoib.begin(), c->lpoib.begin() + c->np);
    s.insert(s.end(), c->bconi.begin(), c->bconi.begin() + 6 * c->nbp);
    s.insert(s.end(), lpoin.begin(), lpoin.begin() + c->np);
    s.push_back(c->np), s.push_back(c->ne), s.push_back(c->nf), s.push_back(c->nbp);
    return s;
  }
  // The real-valued counterpart of state(). The copies are compared for exact equality, so even a
  // value computed again with another rounding would show as a change.
  std::vector<double> measures() const {
    std::vector<double> s(c->velem.begin(), c->velem.begin() + c->ne);
    s.insert(s.end(), c->vele1.begin(), c->vele1.begin() + c->ne);
    s.insert(s.end(), c->helem.begin(), c->helem.begin() + c->ne);
    s.insert(s.end(), c->facqua.begin(), c->facqua.begin() + c->nf);
    s.insert(s.end(), c->bconr.begin(), c->bconr.begin() + 5 * c->nbp);
    return s;
  }
};

// Six times the signed volume, as the triple product of the three edges from the first vertex. The
// corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) in this order give 1; exchanging two vertices changes
// the sign. A cube of n unit cells a side therefore adds up to 6 n^3, which is where 27 * 6 and 8
// * 6 in the tests come from.
double six_vol(const Cube& c, int e) {
  auto x = [&](int p, int q) { return c.coord[std::size_t(p - 1) * 3 + std::size_t(q)]; };
  const int* v = &c.intmat[std::size_t(e - 1) * 4];
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = x(v[s + 1], q) - x(v[0], q);
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}

// A closed fan of `nring` tetrahedra around the axis edge (1, 2) from (0, 0, -1) to (0, 0, 1), its
// ring on the unit circle; every point is a boundary point, the axis ends corners.
std::unique_ptr<Cube> fan(int nring) {
  // The cube is made for its array room only: the counts go back to zero and the points,
  // tetrahedra and triangles of the fan are written over it. The axis has both ends on the
  // boundary and yet a closed shell, a case in which a split must add no triangles.
  auto c = cavfix::make_cube(1, nring + 4, 2 * nring + 40, 2 * nring + 8);
  c->np = c->ne = c->nf = c->nbp = 0;
  c->add_point(0, 0, -1, 0);
  c->add_point(0, 0, 1, 0);
  for (int i = 0; i < nring; ++i) {
    const double t = 2.0 * M_PI * i / nring;
    const double nrm[3] = {std::cos(t), std::sin(t), 0.0};
    c->add_point(std::cos(t), std::sin(t), 0, 2, nrm);
  }
  for (int i = 0; i < nring; ++i) {
    // Ring vertices are numbered from 3, and the last one is followed by the first again: with
    // nring = 3 the pairs are (3,4), (4,5) and (5,3).
    const int r1 = 3 + i, r2 = 3 + (i + 1) % nring;
    int* v = &c->intmat[std::size_t(c->ne++) * 4];
    v[0] = 1, v[1] = 2, v[2] = r1, v[3] = r2;
    // ne has already been raised, so it is the number of the tetrahedron just written. Exchanging
    // its last two vertices makes a negative volume positive.
    if (six_vol(*c, c->ne) < 0) std::swap(v[2], v[3]);
    // Each tetrahedron has two outer faces, one at each end of the axis. The ring edge is taken in
    // opposite directions for the two, so that both triangles are wound consistently.
    for (const int apex : {1, 2}) {
      int* f = &c->bface[std::size_t(c->nf) * 4];
      f[0] = apex, f[1] = apex == 1 ? r2 : r1, f[2] = apex == 1 ? r1 : r2, f[3] = 1;
      c->lfasu[std::size_t(c->nf++)] = 1;
    }
  }
  c->mesh = std::make_unique<msh>();  // the cube's edge table goes with its mesh record
  cavfix::link_and_fill(*c, false);
  return c;
}

// Six times the volume, in the unit of six_vol(). Deleted tetrahedra, whose first vertex is not
// positive, stay in the table and are passed over.
double mesh_volume(const Cube& c) {
  double v = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (c.intmat[std::size_t(e - 1) * 4] > 0) v += six_vol(c, e);
  return v;
}

// After an accepted call: positive volumes, sound links of every live element and triangle, the
// mesh volume kept.
void expect_sound(Split& s, double vol0, bool keep_volume = true) {
  // The view is taken from the mesh after the call, so it carries the new counts. Deleted
  // tetrahedra and triangles are skipped below, because their rows may still hold old links.
  CavMesh m = s.c->view();
  for (int e = 1; e <= s.c->ne; ++e) {
    if (s.c->intmat[std::size_t(e - 1) * 4] <= 0) continue;
    EXPECT_GT(six_vol(*s.c, e), 0.0) << e;
    int err = 0;
    check_tet_links("TEST", m.nelem, m.nface, m.tets(), m.vois(), m.tris(), m.fsu(), e, err);
    EXPECT_EQ(err, 0) << e;
  }
  Cols<const int> tris(s.c->bface.data(), 4), fsu(s.c->fsufa.data(), 4), vs(s.c->esuel.data(), 4);
  for (int f = 1; f <= s.c->nf; ++f) {
    if (tris(1, f) <= 0) continue;
    const int t = tris(4, f);
    bool owned = false;
    // The tetrahedron named in the triangle's fourth entry must point back: it holds the triangle
    // as a negative number among its four neighbours.
    for (int k = 1; k <= 4; ++k) owned = owned || vs(k, t) == -f;
    EXPECT_TRUE(owned) << f;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsu(k, f);
      if (g <= 0) continue;
      // The neighbour has to link back exactly once. A count would also catch two of its edges
      // leading to the same triangle, which a plain search for a link back would let through.
      int back = 0;
      for (int q = 1; q <= 3; ++q) back += fsu(q, g) == f ? 1 : 0;
      EXPECT_EQ(back, 1) << f << " " << g;
    }
  }
  if (keep_volume) {
    // The tolerance is relative for larger meshes: with vol0 = 162, the cube of side 3, it is
    // 1.62e-10.
    EXPECT_NEAR(mesh_volume(*s.c), vol0, 1e-12 * std::max(1.0, vol0));
  }
}

}  // namespace splitfix

using splitfix::Split;

// The shell of 6 becomes 12. Each old number keeps one half of its tetrahedron and the other half
// is appended, so lesup reads old, ne0 + 1, old, ne0 + 2 and so on up to ne0 + 6, while lnsup
// gives the position, 1 to 4, of the new vertex in each of them.
TEST(EdgeSplit, InteriorEdgeDoublesItsShell) {
  Split s;
  // the diagonal of cell (0,0,0): a closed shell of 6 tetrahedra
  const int a = s.c->vid(0, 0, 0), z = s.c->vid(1, 1, 1);
  const int ne0 = s.c->ne, np0 = s.c->np;
  double vol0 = 0.0;
  for (int e = 1; e <= ne0; ++e) vol0 += splitfix::six_vol(*s.c, e);
  s.run(a, z, 0.5);
  ASSERT_EQ(s.ierr, 0);
  EXPECT_EQ(s.iabort, 0);
  EXPECT_EQ(s.c->np, np0 + 1);
  EXPECT_EQ(s.c->ne, ne0 + 6);
  ASSERT_EQ(s.nesup, 12);
  const int P = np0 + 1;
  std::vector<int> seen;
  for (int i = 1; i <= 12; ++i) {
    const int e = s.lesup[std::size_t(i - 1)];
    EXPECT_EQ(s.c->intmat[std::size_t(e - 1) * 4 + std::size_t(s.lnsup[std::size_t(i - 1)] - 1)], P);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), e), 0);
    seen.push_back(e);
    if (i % 2 == 0) {
      EXPECT_EQ(e, ne0 + i / 2);  // each shell element followed by its new half
    }
  }
  double vol = 0.0;
  CavMesh m = s.c->view();
  for (int e = 1; e <= s.c->ne; ++e) {
    EXPECT_GT(splitfix::six_vol(*s.c, e), 0.0) << e;
    vol += splitfix::six_vol(*s.c, e);
    int err = 0;
    check_tet_links("TEST", m.nelem, m.nface, m.tets(), m.vois(), m.tris(), m.fsu(), e, err);
    EXPECT_EQ(err, 0) << e;
  }
  EXPECT_NEAR(vol, vol0, 1e-12);
  // The new vertex maps to itself in lpoin, which marks it as live, has no boundary record, and
  // its pmark2 entry has been cleared from the 7 that measure() put there.
  EXPECT_EQ(s.lpoin[std::size_t(P - 1)], P);
  EXPECT_EQ(s.c->lpoib[std::size_t(P - 1)], 0);
  EXPECT_EQ(s.pmark2[std::size_t(P - 1)], 0);
  for (int q = 0; q < 3; ++q) EXPECT_DOUBLE_EQ(s.c->coord[std::size_t(P - 1) * 3 + std::size_t(q)], 0.5);
}

TEST(EdgeSplit, RefusalsLeaveTheMeshAsItWas) {
  struct Case {
    int i1, j1, k1, i2, j2, k2;
    double ws, ratvol;
    bool full;
    int ierr, iabort;
  };
  // a boundary edge (open shell), a full vertex table, the new vertex on an end (flat half), no
  // degradation allowed at all
  const Case cases[] = {{0, 0, 0, 1, 0, 0, 0.5, -1, false, 2, 0},
                        {0, 0, 0, 1, 1, 1, 0.5, -1, true, 1, 1},
                        {0, 0, 0, 1, 1, 1, 1.0, -1, false, 4, 0},
                        {0, 0, 0, 1, 1, 1, 0.5, 1e-3, false, 6, 0}};
  for (const Case& k : cases) {
    Split s;
    // The capacity is lowered to the number of vertices in use, so there is no slot left for one
    // more.
    if (k.full) s.c->mpoin = s.c->np;
    s.b.ratvol = k.ratvol;
    const auto before = s.state();
    // The whole array is kept, spare entries included, so that a trial quality left beyond the
    // last element would show as well.
    const std::vector<double> q0(s.c->vele1.begin(), s.c->vele1.end());
    s.run(s.c->vid(k.i1, k.j1, k.k1), s.c->vid(k.i2, k.j2, k.k2), k.ws);
    EXPECT_EQ(s.ierr, k.ierr);
    EXPECT_EQ(s.iabort, k.iabort);
    EXPECT_EQ(s.state(), before);
    EXPECT_EQ(std::vector<double>(s.c->vele1.begin(), s.c->vele1.end()), q0);
  }
}

namespace splitfix {

// Runs a merge on the arrays of a Split. With faces off it calls the volume merge merptovemet_;
// with faces on, variant selects one of the three merges that also treat triangles. After an
// accepted merge the lpoin entry of the removed vertex holds the vertex that was kept, and that is
// how the tests find out which end went.
struct Merge {
  int nball = -1, ndelel = 0, ierr = -1;
  bool faces = false;
  int variant = 0;  // with faces: 0 merptoemet_, 1 merptodeg_, 2 merptoemetbl_
  int germ = 0;     // the germ given, else the first element of the edge
  MergeFaces bd;
  std::vector<int> fmark, lfasu;
  std::vector<int> lball = std::vector<int>(10000), lnball = std::vector<int>(10000);
  std::vector<double> wv = std::vector<double>(10000), wq = std::vector<double>(10000), wh = std::vector<double>(10000);
  MergeBounds b;
  void run(Split& s, int p1, int p2) {
    const int g = germ != 0 ? germ : s.germ(p1, p2);
    // Nothing is copied back from this view, unlike in Split::run_in, so the mesh keeps its
    // counts. Elements removed by the merge stay in the tables with a first vertex of 0, and
    // whoever loops over them afterwards has to skip those.
    SplitMesh m;
    m.melem = s.c->melem, m.mpoin = s.c->mpoin, m.npoin = s.c->np, m.nelem = s.c->ne, m.nface = s.c->nf;
    m.coord = Cols<double>(s.c->coord.data(), 3), m.met = Cols<double>(s.c->met.data(), 6);
    m.intmat = Cols<int>(s.c->intmat.data(), 4), m.esuel = Cols<int>(s.c->esuel.data(), 4);
    m.bface = Cols<int>(s.c->bface.data(), 4), m.fsufa = Cols<int>(s.c->fsufa.data(), 4);
    m.lfasu = Vec1<const int>(s.c->lfasu.data()), m.lpoib = Vec1<int>(s.c->lpoib.data());
    m.lpoin = Vec1<int>(s.lpoin.data()), m.pmark = Vec1<int>(s.c->pmark.data());
    m.emark = Vec1<int>(s.c->lelem.data()), m.kmark = &s.counter;
    m.elvol = Vec1<double>(s.c->velem.data()), m.elqua = Vec1<double>(s.c->vele1.data());
    m.elhgt = Vec1<double>(s.c->helem.data());
    if (!faces) {
      merptovemet_(m, p1, p2, g, b, 10000, nball, Vec1<int>(lball.data()), Vec1<int>(lnball.data()),
                   Vec1<double>(wv.data()), Vec1<double>(wq.data()), Vec1<double>(wh.data()), ndelel, ierr);
      return;
    }
    fmark.assign(std::size_t(s.c->mface), 0);
    // The references are copied from the mesh on the first run only. A test can fill lfasu
    // beforehand to merge under other references without touching the mesh, and both views are
    // then pointed at this copy so that they agree.
    if (lfasu.empty()) lfasu = s.c->lfasu;
    bd.lfasu = Vec1<const int>(lfasu.data()), bd.bconi = Cols<const int>(s.c->bconi.data(), 6);
    bd.fmark = Vec1<int>(fmark.data()), bd.faare = Vec1<double>(s.c->facare.data());
    bd.faqua = Vec1<double>(s.c->facqua.data());
    m.lfasu = Vec1<const int>(lfasu.data());
    // The three merges share one signature, so a single call serves them all. Any variant other
    // than 0 and 1 selects the layer form.
    auto* merge = variant == 0 ? merptoemet_ : variant == 1 ? merptodeg_ : merptoemetbl_;
    merge(m, bd, p1, p2, g, b, 10000, nball, Vec1<int>(lball.data()), Vec1<int>(lnball.data()),
          Vec1<double>(wv.data()), Vec1<double>(wq.data()), Vec1<double>(wh.data()), ndelel, ierr);
  }
};

}  // namespace splitfix

TEST(PointMerge, UndoesASplitAndRefusesBoundaryPairs) {
  Split s;
  // The constructor leaves lpoin at 0. A merge refuses a vertex that lpoin maps to another one, so
  // each existing vertex is mapped to itself first; the split then adds the entry of its own new
  // vertex.
  for (int v = 1; v <= s.c->np; ++v) s.lpoin[std::size_t(v - 1)] = v;
  const int a = s.c->vid(0, 0, 0), z = s.c->vid(1, 1, 1);
  double vol0 = 0.0;
  for (int e = 1; e <= s.c->ne; ++e) vol0 += splitfix::six_vol(*s.c, e);
  s.run(a, z, 0.5);
  ASSERT_EQ(s.ierr, 0);
  const int P = s.c->np;
  // two boundary points: refused before any walk
  splitfix::Merge both;
  both.run(s, a, s.c->vid(1, 0, 0));
  EXPECT_EQ(both.ierr, 1);
  EXPECT_EQ(both.nball, 0);
  // no degradation allowed: the interior end is refused for quality, the corner is a boundary point
  const auto before = s.state();
  splitfix::Merge strict;
  strict.b.ratvol = 1e-3;
  strict.run(s, a, P);
  EXPECT_EQ(strict.ierr, 2);
  EXPECT_EQ(s.state(), before);
  // P merged into the corner: the shell of 6 goes, the rest is glued back
  splitfix::Merge m;
  // Of the 12 tetrahedra left by the split, 6 hold both a and P and vanish, and the other 6 get a
  // in place of P. That restores the mesh as it was before the split, so the volume must come back
  // to vol0.
  m.run(s, a, P);
  ASSERT_EQ(m.ierr, 0);
  EXPECT_EQ(m.ndelel, 6);
  EXPECT_EQ(s.lpoin[std::size_t(P - 1)], a);
  CavMesh cm = s.c->view();
  double vol = 0.0;
  for (int e = 1; e <= s.c->ne; ++e) {
    if (s.c->intmat[std::size_t(e - 1) * 4] == 0) continue;
    for (int k = 0; k < 4; ++k) EXPECT_NE(s.c->intmat[std::size_t(e - 1) * 4 + std::size_t(k)], P);
    EXPECT_GT(splitfix::six_vol(*s.c, e), 0.0);
    vol += splitfix::six_vol(*s.c, e);
    int err = 0;
    check_tet_links("TEST", cm.nelem, cm.nface, cm.tets(), cm.vois(), cm.tris(), cm.fsu(), e, err);
    EXPECT_EQ(err, 0) << e;
  }
  EXPECT_NEAR(vol, vol0, 1e-12);
}

// The split forms on small meshes: the closed fan of three, the refusals before any write, the
// shell capacity, and the boundary cuts with their point records.
TEST(EdgeSplit, Forms) {
  using splitfix::Form;
  for (const Form form : {splitfix::kVolume2, splitfix::kVolume, splitfix::kBoundary}) {
    SCOPED_TRACE(int(form));
    {
      // a closed shell of three, cut in the middle
      Split s(splitfix::fan(3));
      s.form = form;
      const int ne0 = s.c->ne, nf0 = s.c->nf;
      const double vol0 = splitfix::mesh_volume(*s.c);
      s.run(1, 2, 0.5);
      ASSERT_EQ(s.ierr, 0);
      EXPECT_EQ(s.iopen, 0);
      EXPECT_EQ(s.c->ne, 2 * ne0);
      EXPECT_EQ(s.c->nf, nf0);
      ASSERT_EQ(s.nesup, 6);
      // lesup is indexed from 0 here, so the odd places hold the appended halves: places 1, 3 and
      // 5 give ne0 + 1, ne0 + 2 and ne0 + 3.
      for (int i = 1; i <= 6; i += 2) EXPECT_EQ(s.lesup[std::size_t(i)], ne0 + (i + 1) / 2);
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.c->intmat[std::size_t(s.lesup[std::size_t(i)] - 1) * 4 + std::size_t(s.lnsup[std::size_t(i)] - 1)],
                  s.c->np);
      EXPECT_EQ(s.c->lpoib[std::size_t(s.c->np - 1)], 0);
      splitfix::expect_sound(s, vol0);
    }
    {
      // no vertex room: refused before the walk (the stamps do not move)
      Split s;
      s.form = form;
      s.c->mpoin = s.c->np;
      const auto before = s.state();
      // The stamp counter tells whether a walk took place. If it has not moved, the routine
      // refused before it marked anything.
      const int k0 = s.counter.value;
      testing::internal::CaptureStdout();
      s.run(s.c->vid(0, 0, 0), s.c->vid(1, 1, 1), 0.5);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(s.ierr, 1);
      EXPECT_EQ(s.iabort, 1);
      EXPECT_EQ(s.counter.value, k0);
      EXPECT_EQ(s.state(), before);
      // The comparison works both ways: the boundary form must print this message, and the two
      // volume forms must not.
      EXPECT_EQ(out.find("  ## ERROR: NEWPTOE: CANNOT INSERT NEW POINT ") != std::string::npos, form == splitfix::kBoundary);
    }
    {
      // a shell of 2049: twice its size is over the list
      Split s(splitfix::fan(2049));
      s.form = form;
      const auto before = s.state();
      testing::internal::CaptureStdout();
      s.run(1, 2, 0.5);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(s.ierr, 1);
      EXPECT_EQ(s.state(), before);
      const std::string label = form == splitfix::kVolume2 ? "NEWPTOVEMET2" : form == splitfix::kVolume ? "NEWPTOVEMET" : "NEWPTOEMET";
      const std::size_t at = out.find("  ## ERROR: " + label + ": INCREASE MSHELL ");
      ASSERT_NE(at, std::string::npos) << out;
      const std::size_t at2 = out.find("  NEW ELEMENTS NOT ADDED TO LIST NBR. = ", at);
      ASSERT_NE(at2, std::string::npos) << out;
      // The text has 12 characters before the label and 18 after it, so an offset of 29 plus the
      // label lands on the blank in front of the number, which stoi skips. The second number
      // follows directly after the 40 characters of its own line.
      EXPECT_EQ(std::stoi(out.substr(at + label.size() + 29)), 4096) << out;
      EXPECT_EQ(std::stoi(out.substr(at2 + 40)), 4098) << out;
    }
    {
      // refusals that leave every array as it was: no degradation allowed, bad inputs, full lists
      struct Case {
        const char* what;
        int ierr_vol, ierr_bd, iabort;
      };
      // The two volume forms share their codes, while the boundary form has its own for quality,
      // lack of elements and a flat half. Only the refusals for lack of room set iabort; the
      // others merely leave this edge as it is.
      const Case cases[] = {{"ratvol", 6, 10, 0},   {"deleted germ", 1, 1, 0}, {"edge not in germ", 1, 1, 0},
                            {"elements", 1, 11, 1}, {"mesup", 1, 1, 1},        {"flat half", 4, 9, 0}};
      for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Split s;
        s.form = form;
        const std::string w = k.what;
        const int a = s.c->vid(0, 0, 0), z = s.c->vid(1, 1, 1);
        int germ = s.germ(a, z);
        double ws = 0.5;
        if (w == "ratvol") {
          // the worst old quality set to the worst new one: ratvol 1 refuses the equality (the
          // boundary form measures the old elements again: no degradation allowed at all there)
          Split probe;
          // A split on a second mesh tells which elements form the shell and what the worst new
          // quality will be; a larger value is worse. The even places of the list are the old
          // numbers, and those get that quality in the mesh under test. Old and new worst are then
          // equal, and a ratio bound of 1 has to refuse.
          probe.run(a, z, 0.5);
          double qnew = 0.0;
          for (int i = 0; i < probe.nesup; ++i) qnew = std::max(qnew, probe.c->vele1[std::size_t(probe.lesup[std::size_t(i)] - 1)]);
          for (int i = 0; i < probe.nesup; i += 2) s.c->vele1[std::size_t(probe.lesup[std::size_t(i)] - 1)] = qnew;
          s.b.ratvol = form == splitfix::kBoundary ? 1e-3 : 1.0;
        }
        if (w == "deleted germ") s.c->intmat[std::size_t(germ - 1) * 4] = 0;
        // The start element now comes from the diagonal of the opposite cell, so it holds (1,1,1)
        // but not (0,0,0).
        if (w == "edge not in germ") germ = s.germ(s.c->vid(2, 2, 2), s.c->vid(1, 1, 1));
        // Room for 5 more tetrahedra where 6 are needed; in the next line, a list of 11 where 12
        // entries would be written.
        if (w == "elements") s.c->melem = s.c->ne + 5;
        if (w == "mesup") s.mesup = 11;
        if (w == "flat half") ws = 1.0;
        // Both snapshots are taken after the mesh has been altered for the case, so only changes
        // made by the call itself are seen.
        const auto before = s.state();
        const auto meas = s.measures();
        testing::internal::CaptureStdout();
        s.run_in(germ, a, z, ws);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.ierr, form == splitfix::kBoundary ? k.ierr_bd : k.ierr_vol);
        EXPECT_EQ(s.iabort, k.iabort);
        EXPECT_EQ(s.state(), before);
        EXPECT_EQ(s.measures(), meas);
      }
    }
  }
  {
    // a boundary edge of one reference: two more triangles, a surface point with the old mean normal
    Split s;
    s.form = splitfix::kBoundary;
    const int a = s.c->vid(0, 0, 0), z = s.c->vid(0, 1, 1);
    // The two triangles on either side of the edge, in order of their numbers. The order matters
    // below, where lastfa is expected to be the second one.
    int fa[2], nfa = 0;
    for (int f = 1; f <= s.c->nf && nfa < 2; ++f) {
      int hit = 0;
      for (int k = 0; k < 3; ++k) hit += (s.c->bface[std::size_t(f - 1) * 4 + std::size_t(k)] == a ||
                                          s.c->bface[std::size_t(f - 1) * 4 + std::size_t(k)] == z);
      if (hit == 2) fa[nfa++] = f;
    }
    ASSERT_EQ(nfa, 2);
    const int ref = s.c->lfasu[std::size_t(fa[0] - 1)];
    double n0[3];
    // The mean normal has to be computed before the split, which rewrites these two triangles.
    getmeannrm_(3, 4, 0, 0, fa[0], fa[1], s.c->coord.data(), s.c->bface.data(), n0);
    const int nf0 = s.c->nf, nbp0 = s.c->nbp;
    const double vol0 = splitfix::mesh_volume(*s.c);
    s.run(a, z, 0.5);
    ASSERT_EQ(s.ierr, 0);
    EXPECT_EQ(s.iopen, 1);
    EXPECT_EQ(s.c->nf, nf0 + 2);
    EXPECT_EQ(s.lastfa, fa[1]);
    const int P = s.c->np, b = s.c->nbp;
    EXPECT_EQ(b, nbp0 + 1);
    EXPECT_EQ(s.c->lpoib[std::size_t(P - 1)], b);
    const int* bi = &s.c->bconi[std::size_t(b - 1) * 6];
    // The record holds the vertex, two entries of the surface's row in surfdata, the point type (2
    // for a surface point), the reference and a third entry of the row. For reference 1 that would
    // be P, 11, 12, 2, 1, 13.
    const int want[6] = {P, 10 * ref + 1, 10 * ref + 2, 2, ref, 10 * ref + 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(bi[k], want[k]) << k;
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(s.c->bconr[std::size_t(b - 1) * 5 + 2 + std::size_t(k)], n0[k]);
    for (int f = nf0 + 1; f <= s.c->nf; ++f) {
      // The new triangles inherit the reference of the cut ones, and their marks are cleared from
      // the 5 set by measure().
      EXPECT_EQ(s.c->lfasu[std::size_t(f - 1)], ref);
      EXPECT_EQ(s.fmark[std::size_t(f - 1)], 0);
    }
    splitfix::expect_sound(s, vol0);
  }
  {
    // between two references at two corners: the warning, a line point with line 0
    Split s(cavfix::make_cube(1, 4, 40, 4));
    s.form = splitfix::kBoundary;
    const double vol0 = splitfix::mesh_volume(*s.c);
    testing::internal::CaptureStdout();
    s.run(s.c->vid(0, 0, 0), s.c->vid(1, 0, 0), 0.5);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s.ierr, 0);
    EXPECT_NE(out.find("  ## WARNING: NEWPOEMET: POSSIBLE FAIL IN LINE NUMBER "), std::string::npos);
    const int* bi = &s.c->bconi[std::size_t(s.c->nbp - 1) * 6];
    EXPECT_EQ(bi[3], 1);
    EXPECT_EQ(bi[4], 0);
    splitfix::expect_sound(s, vol0);
  }
  {
    // a boundary edge with a triangle cut off from its neighbour, or no face room: refused
    for (const int what : {0, 1}) {
      Split s;
      s.form = splitfix::kBoundary;
      const int a = s.c->vid(0, 0, 0), z = s.c->vid(0, 1, 1);
      if (what == 0) {
        for (int f = 1; f <= s.c->nf; ++f) {
          int* fv = &s.c->bface[std::size_t(f - 1) * 4];
          if ((fv[0] == a || fv[1] == a || fv[2] == a) && (fv[0] == z || fv[1] == z || fv[2] == z)) {
            // Clears the link stored at a's position in the first triangle at the edge. The break
            // keeps the second triangle intact, so just one link is missing.
            for (int k = 0; k < 3; ++k)
              if (fv[k] == a) s.c->fsufa[std::size_t(f - 1) * 4 + std::size_t(k)] = 0;
            break;
          }
        }
      } else {
        // The split of a boundary edge adds two triangles, and this leaves room for one.
        s.c->mface = s.c->nf + 1;
      }
      const auto before = s.state();
      testing::internal::CaptureStdout();
      s.run(a, z, 0.5);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(s.ierr, what == 0 ? 13 : 14);
      EXPECT_EQ(s.iabort, 1);
      EXPECT_EQ(s.state(), before);
    }
  }
}

// The three split forms against the one the volume loop uses, on every interior edge of a cube.
TEST(EdgeSplit, AgainstLive) {
  auto base = cavfix::make_cube(3, 4, 400, 8);
  // An edge belongs to several tetrahedra, so each pair is stored with the lower number first, and
  // sorting then brings the repeats together for unique() to drop.
  std::vector<std::pair<int, int>> edges;
  for (int e = 1; e <= base->ne; ++e)
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        int a = base->intmat[std::size_t(e - 1) * 4 + std::size_t(i)], z = base->intmat[std::size_t(e - 1) * 4 + std::size_t(j)];
        if (a > z) std::swap(a, z);
        edges.emplace_back(a, z);
      }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  int accepted[3] = {0, 0, 0}, refused[3] = {0, 0, 0}, compared = 0;
  for (const auto& [a, z] : edges) {
    std::vector<int> tets[3];
    bool closed = true, all = true;
    for (int f = 0; f < 3; ++f) {
      // A split changes its mesh, so each form starts from a fresh cube. Identical numbering in
      // these cubes is what allows the vertex tables to be compared entry by entry.
      Split s(cavfix::make_cube(3, 4, 400, 8));
      // The loop relies on the order of the enum: 0, 1 and 2 are kVolume2, kVolume and kBoundary.
      s.form = splitfix::Form(f);
      s.b.ratvol = 4.0;
      testing::internal::CaptureStdout();
      s.run(a, z, 0.5);
      testing::internal::GetCapturedStdout();
      // The first form decides whether the edge is on the boundary. An open shell ends the loop
      // before anything is counted, so the totals concern interior edges only.
      if (f == 0 && s.iopen == 1) closed = false;
      if (!closed) break;
      (s.ierr == 0 ? accepted : refused)[f]++;
      all = all && s.ierr == 0;
      if (s.ierr == 0) {
        tets[f].assign(s.c->intmat.begin(), s.c->intmat.begin() + 4 * s.c->ne);
        splitfix::expect_sound(s, 27.0 * 6.0);
      }
    }
    if (!closed || !all) continue;
    // Not just the same shape but the same numbering is required: each tetrahedron must have the
    // same vertices in the same places in all three results.
    EXPECT_EQ(tets[1], tets[0]) << a << " " << z;
    EXPECT_EQ(tets[2], tets[0]) << a << " " << z;
    ++compared;
  }
  std::printf("  interior edges split: accepted %d %d %d, refused %d %d %d (newptovemet2_, newptovemet_, newptoemet_)\n",
              accepted[0], accepted[1], accepted[2], refused[0], refused[1], refused[2]);
  EXPECT_GT(compared, 20);
}

namespace splitfix {

// A merge needs lpoin to map each live vertex to itself, whereas the Split constructor leaves it
// at 0. Returning by value is fine here because views of the arrays are built inside each run and
// none is stored in the Split.
Split identity(std::unique_ptr<Cube> c) {
  Split s(std::move(c));
  for (int v = 1; v <= s.c->np; ++v) s.lpoin[std::size_t(v - 1)] = v;
  return s;
}

}  // namespace splitfix

// The merge with boundary faces: interior pairs, the boundary pairs it refuses and the ones it
// merges along the boundary, each refusal leaving the mesh as it was.
TEST(PointMerge, Forms) {
  {
    // two interior points: ipoi2 goes
    Split s = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
    const double vol0 = splitfix::mesh_volume(*s.c);
    splitfix::Merge m;
    m.faces = true;
    const int p1 = s.c->vid(1, 1, 1), p2 = s.c->vid(2, 2, 2);
    m.run(s, p1, p2);
    ASSERT_EQ(m.ierr, 0);
    EXPECT_EQ(s.lpoin[std::size_t(p2 - 1)], p1);
    splitfix::expect_sound(s, vol0);
  }
  {
    // ipoi1 moved off its place: removing ipoi2 into it costs more than the reverse, and a bound
    // between the two costs refuses the first direction and removes ipoi1
    auto moved = [] {
      Split s = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
      double* x = &s.c->coord[std::size_t(s.c->vid(1, 1, 1) - 1) * 3];
      // The vertex goes from (1, 1, 1) to (0.7, 0.8, 1). measure() follows because qualities
      // depend on the position, and as it wipes lpoin the identity map is written a second time.
      x[0] -= 0.3, x[1] -= 0.2;
      s.measure();
      for (int v = 1; v <= s.c->np; ++v) s.lpoin[std::size_t(v - 1)] = v;
      return s;
    };
    // Vertex numbers depend on the grid position and the cube's side, so a throwaway cube of the
    // same side provides them.
    const int p1 = cavfix::make_cube(3, 0, 0, 0)->vid(1, 1, 1), p2 = cavfix::make_cube(3, 0, 0, 0)->vid(2, 2, 2);
    int fallback = 0;
    // Raises the bound from 2 by a tenth at a time, at most 56 steps before 400. Below both costs
    // the merge is refused and the loop goes on; between them only the reverse direction passes,
    // which is the case looked for; above both, the first direction passes and the search ends
    // with fallback still 0, so the test fails.
    for (double cap = 2.0; cap < 400.0 && fallback == 0; cap *= 1.1) {
      Split s = moved();
      const double vol0 = splitfix::mesh_volume(*s.c);
      splitfix::Merge m;
      m.faces = true;
      m.b.maxvol = cap;
      m.run(s, p1, p2);
      if (m.ierr != 0) continue;
      if (s.lpoin[std::size_t(p1 - 1)] == p2) {
        fallback = 1;
        splitfix::expect_sound(s, vol0);
      } else {
        EXPECT_EQ(s.lpoin[std::size_t(p2 - 1)], p1);
        break;  // from here on the first direction passes
      }
    }
    EXPECT_EQ(fallback, 1);
  }
  struct Case {
    const char* what;
    int i1, j1, k1, i2, j2, k2;
    int removed;  // 0 refused, 1 ipoi1, 2 ipoi2, 3 either
  };
  const Case cases[] = {
      {"closed shell between boundary points", 0, 0, 2, 1, 1, 3, 0},
      {"line point into the corner", 1, 0, 0, 0, 0, 0, 1},
      {"corner and line point on one reference", 1, 0, 0, 0, 0, 0, 0},
      {"two line points", 1, 0, 0, 2, 0, 0, 3},
      {"two surfaces", 0, 1, 1, 0, 2, 2, 0},
      {"surface points, small turn", 0, 1, 1, 0, 2, 2, 2},
      {"surface points, large turn", 0, 1, 1, 0, 2, 2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string w = k.what;
    Split s = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
    splitfix::Merge m;
    m.faces = true;
    const int p1 = s.c->vid(k.i1, k.j1, k.k1), p2 = s.c->vid(k.i2, k.j2, k.k2);
    // The fifth entry of a boundary record is the surface of the point. Giving p2 another one puts
    // the two ends on different surfaces although the geometry is flat.
    if (w == "two surfaces") s.c->bconi[std::size_t(s.c->lpoib[std::size_t(p2 - 1)] - 1) * 6 + 4] = 9;
    if (w == "corner and line point on one reference") {
      m.lfasu = s.c->lfasu;
      // With a single reference everywhere, no triangle pair at the edge marks a line any more,
      // and the merge of the line point into the corner that the case before accepts must be
      // refused.
      for (int& r : m.lfasu) r = 1;
    }
    if (w == "surface points, small turn" || w == "surface points, large turn") {
      // the point to keep leaves the plane: the new triangles around it turn
      s.c->coord[std::size_t(p1 - 1) * 3] = w == "surface points, small turn" ? -0.05 : -0.4;
      // Moving p1 from x = 0 to -0.05 or -0.4 tilts an edge of unit length by about 3 or 22
      // degrees. Qualities are measured again for the new position, and the identity map that
      // measure() clears is restored.
      s.measure();
      for (int v = 1; v <= s.c->np; ++v) s.lpoin[std::size_t(v - 1)] = v;
    }
    const double vol0 = splitfix::mesh_volume(*s.c);
    const auto before = s.state();
    testing::internal::CaptureStdout();
    m.run(s, p1, p2);
    testing::internal::GetCapturedStdout();
    if (k.removed == 0) {
      EXPECT_EQ(m.ierr, 1);
      EXPECT_EQ(s.state(), before);
      // These two refusals must come before any ball is collected. For the other refused cases the
      // test makes no claim about nball.
      if (w == "closed shell between boundary points" || w == "two surfaces") {
        EXPECT_EQ(m.nball, 0);
      }
      continue;
    }
    ASSERT_EQ(m.ierr, 0);
    // For two line points either end may go, so the map tells which one did: the removed vertex no
    // longer maps to itself. A is then the vertex that went and B the one it was merged into.
    const int gone = k.removed == 3 ? (s.lpoin[std::size_t(p1 - 1)] != p1 ? 1 : 2) : k.removed;
    const int A = gone == 1 ? p1 : p2, B = gone == 1 ? p2 : p1;
    EXPECT_EQ(s.lpoin[std::size_t(A - 1)], B);
    int closed = 0;
    for (int f = 1; f <= s.c->nf; ++f) {
      const int* fv = &s.c->bface[std::size_t(f - 1) * 4];
      if (fv[0] == 0) {
        ++closed;
        continue;
      }
      for (int q = 0; q < 3; ++q) EXPECT_NE(fv[q], A);
    }
    // The two triangles that shared the merged edge have collapsed and are deleted; the remaining
    // ones must no longer name A.
    EXPECT_EQ(closed, 2);
    // the turned surface moves the boundary: the volume changes with it
    splitfix::expect_sound(s, vol0, w.find("turn") == std::string::npos);
  }
}

// The boundary merge against the volume merge on every short interior edge of a cube.
TEST(EdgeSplit, AgainstLiveMerge) {
  auto base = cavfix::make_cube(3, 4, 40, 4);
  int accepted[2] = {0, 0}, refused[2] = {0, 0}, compared = 0;
  for (int e = 1; e <= base->ne; ++e)
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const int a = base->intmat[std::size_t(e - 1) * 4 + std::size_t(i)], z = base->intmat[std::size_t(e - 1) * 4 + std::size_t(j)];
        // Pairs with both ends on the boundary are left out, because merptovemet_ refuses them. A
        // pair is taken where the tetrahedron lists the lower number first, so one edge can come
        // up in several tetrahedra, and compared counts these visits rather than distinct edges.
        if (a > z || (base->lpoib[std::size_t(a - 1)] != 0 && base->lpoib[std::size_t(z - 1)] != 0)) continue;
        int removed[2] = {0, 0};
        for (int f = 0; f < 2; ++f) {
          Split s = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
          splitfix::Merge m;
          m.faces = f == 1;
          m.run(s, a, z);
          (m.ierr == 0 ? accepted : refused)[f]++;
          if (m.ierr == 0) {
            // Vertex numbers start at 1, so a 0 left in removed means that the form refused, and
            // only edges merged by both forms are compared.
            removed[f] = s.lpoin[std::size_t(a - 1)] != a ? a : z;
            splitfix::expect_sound(s, 27.0 * 6.0);
          }
        }
        if (removed[0] != 0 && removed[1] != 0) {
          EXPECT_EQ(removed[1], removed[0]) << a << " " << z;
          ++compared;
        }
      }
  std::printf("  interior edges merged: accepted %d %d, refused %d %d (merptovemet_, merptoemet_)\n", accepted[0],
              accepted[1], refused[0], refused[1]);
  EXPECT_GT(compared, 10);
}

// The weighted and boundary-layer variants: the curved position, the corner and degree tests, the
// line direction and the trace switch.
TEST(EdgeSplit, Variants) {
  auto at = [](const Split& s, int p, int q) { return s.c->coord[std::size_t(p - 1) * 3 + std::size_t(q)]; };
  {
    // a plane: the midpoint; a curved patch (tilted end normals): the cubic through the tangents
    for (const bool curved : {false, true}) {
      Split s(cavfix::make_cube(3, 4, 40, 8));
      s.form = splitfix::kDegree;
      const int a = s.c->vid(0, 1, 1), z = s.c->vid(0, 2, 2);
      double T[2][3], e[3];
      for (int q = 0; q < 3; ++q) e[q] = at(s, z, q) - at(s, a, q);
      for (int end = 0; end < 2; ++end) {
        double* n = &s.c->bconr[std::size_t(s.c->lpoib[std::size_t((end == 0 ? a : z) - 1)] - 1) * 5 + 2];
        if (curved) {
          // The normals at the two ends lean by opposite amounts, (-1, 0.3, 0.3) and (-1, -0.3,
          // -0.3) before scaling to unit length, so the tangents leave the plane x = 0 in a way
          // that bends the curve between the ends.
          const double r = end == 0 ? 0.3 : -0.3, l = std::sqrt(1.0 + 2 * r * r);
          n[0] = -1.0 / l, n[1] = r / l, n[2] = r / l;
        }
        gettang_(e, n, T[end]);
      }
      const int P = s.c->np + 1;
      s.run(a, z, 0.5);
      for (int q = 0; q < 3; ++q) {
        // A cubic with end points p0, p1 and end tangents T0, T1 passes at its middle through (p0
        // + p1) / 2 + (T0 - T1) / 8. On the flat patch the tangents are equal and the midpoint
        // remains.
        const double want = 0.5 * (at(s, a, q) + at(s, z, q)) + (curved ? (T[0][q] - T[1][q]) / 8.0 : 0.0);
        EXPECT_NEAR(at(s, P, q), want, 1e-12) << curved << " " << q;
      }
      if (curved) {
        EXPECT_GT(std::fabs(at(s, P, 0)), 1e-3);
      }
    }
  }
  {
    // between two corners: code 2, nothing written, not even the new point
    Split s(cavfix::make_cube(1, 4, 40, 4));
    for (const auto form : {splitfix::kDegree, splitfix::kLayer}) {
      s.form = form;
      const int P = s.c->np + 1;
      // A marker in the slot the new vertex would take. state() does not cover coordinates, so
      // this value is looked at separately to show that the position is not written before the
      // refusal.
      s.c->coord[std::size_t(P - 1) * 3] = 77.0;
      const auto before = s.state();
      s.run(s.c->vid(0, 0, 0), s.c->vid(1, 0, 0), 0.5);
      EXPECT_EQ(s.ierr, 2);
      EXPECT_EQ(s.iabort, 0);
      EXPECT_EQ(s.state(), before);
      EXPECT_EQ(at(s, P, 0), 77.0);
    }
  }
  {
    // the degree bounds: a surface third vertex passes at 8 and refuses at 9, a line one at 14 and 15
    struct Case {
      int i1, j1, k1, i2, j2, k2, deg, ierr;
    };
    const Case cases[] = {{0, 1, 1, 0, 2, 2, 8, 0}, {0, 1, 1, 0, 2, 2, 9, 5}, {0, 0, 0, 0, 1, 1, 14, 0},
                          {0, 0, 0, 0, 1, 1, 15, 5}};
    for (const Case& k : cases) {
      Split s(cavfix::make_cube(3, 4, 40, 8));
      s.form = splitfix::kDegree;
      // Switches the degree control on; the other vertices get 5, so that only the two vertices
      // opposite the edge can reach a bound.
      s.idegc = 1;
      s.ldeg.assign(std::size_t(s.c->mpoin), 5);
      const int a = s.c->vid(k.i1, k.j1, k.k1), z = s.c->vid(k.i2, k.j2, k.k2);
      std::vector<int> third;
      for (int f = 1; f <= s.c->nf; ++f) {
        const int* fv = &s.c->bface[std::size_t(f - 1) * 4];
        const bool ha = fv[0] == a || fv[1] == a || fv[2] == a, hz = fv[0] == z || fv[1] == z || fv[2] == z;
        if (!ha || !hz) continue;
        // The vertices opposite the edge are the ones that gain a neighbour. On the face x = 0
        // they are (0,1,2) and (0,2,1) for the first edge, inside the face, and (0,1,0) and
        // (0,0,1) for the second, on the edges of the cube.
        for (int q = 0; q < 3; ++q)
          if (fv[q] != a && fv[q] != z) third.push_back(fv[q]);
      }
      ASSERT_EQ(third.size(), 2u);
      for (const int v : third) s.ldeg[std::size_t(v - 1)] = k.deg;
      const auto before = s.state();
      const double vol0 = splitfix::mesh_volume(*s.c);
      s.run(a, z, 0.5);
      EXPECT_EQ(s.ierr, k.ierr) << k.deg;
      if (k.ierr != 0) {
        EXPECT_EQ(s.state(), before);
        continue;
      }
      for (const int v : third) EXPECT_EQ(s.ldeg[std::size_t(v - 1)], k.deg + 1);
      // The new vertex is joined to both ends and to the two opposite vertices, which makes 4.
      EXPECT_EQ(s.ldeg[std::size_t(s.c->np - 1)], 4);
      splitfix::expect_sound(s, vol0);
    }
  }
  {
    // a line point between two references: the unit edge direction for its normal
    Split s(cavfix::make_cube(3, 4, 40, 8));
    s.form = splitfix::kDegree;
    const double vol0 = splitfix::mesh_volume(*s.c);
    s.run(s.c->vid(1, 0, 0), s.c->vid(2, 0, 0), 0.5);
    ASSERT_EQ(s.ierr, 0);
    const int b = s.c->nbp;
    EXPECT_EQ(s.c->bconi[std::size_t(b - 1) * 6 + 3], 1);
    // The edge runs along x, where two sides of the cube meet. A line point has no single surface
    // normal, so the three reals of its record hold the direction of the line instead.
    const double want[3] = {1.0, 0.0, 0.0};
    for (int q = 0; q < 3; ++q) EXPECT_DOUBLE_EQ(s.c->bconr[std::size_t(b - 1) * 5 + 2 + std::size_t(q)], want[q]);
    splitfix::expect_sound(s, vol0);
  }
  {
    // the boundary-layer form: one trace line, the switch cleared, the point where it is given
    Split s;
    s.form = splitfix::kLayer;
    s.itrace = 1;
    const int a = s.c->vid(0, 0, 0), z = s.c->vid(1, 1, 1);
    // The point lies on the diagonal but not at its middle. ws = 0.5 would give 0.5, so finding
    // 0.4 proves that the position comes from xnew.
    s.xnew[0] = s.xnew[1] = s.xnew[2] = 0.4;
    const double vol0 = splitfix::mesh_volume(*s.c);
    testing::internal::CaptureStdout();
    s.run(a, z, 0.5);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s.ierr, 0);
    EXPECT_EQ(s.itrace, 0);
    std::size_t lines = 0;
    // Counts each occurrence, starting the next search one character further on. Exactly one is
    // expected, as the routine clears itrace once it has printed.
    for (std::size_t p = out.find(" ipoi1, ipoi2 "); p != std::string::npos; p = out.find(" ipoi1, ipoi2 ", p + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << out;
    for (int q = 0; q < 3; ++q) EXPECT_EQ(at(s, s.c->np, q), 0.4);
    splitfix::expect_sound(s, vol0);
    // maxvol below the new worst quality: code 7, nothing changed
    Split r;
    r.form = splitfix::kLayer;
    r.xnew[0] = r.xnew[1] = r.xnew[2] = 0.4;
    r.b.maxvol = 1.0;
    const auto before = r.state();
    r.run(a, z, 0.5);
    EXPECT_EQ(r.ierr, 7);
    EXPECT_EQ(r.state(), before);
  }
}

// The degree-controlled and boundary-layer merges.
TEST(PointMerge, Variants) {
  {
    // a deleted germ and a retired end refuse every form before any walk
    for (int form = 0; form < 4; ++form)
      for (const bool retired : {false, true}) {
        Split s = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
        splitfix::Merge m;
        m.faces = form > 0, m.variant = form > 0 ? form - 1 : 0;
        std::vector<int> none(std::size_t(s.c->mpoin), 0);
        m.bd.ltag = Vec1<const int>(none.data());
        const int p1 = s.c->vid(1, 1, 1), p2 = s.c->vid(2, 2, 2);
        // The start element is fixed before the mesh is altered. Left at 0, run() would look for
        // one again and could come up with another tetrahedron of the edge that is still live.
        m.germ = s.germ(p1, p2);
        if (retired) s.lpoin[std::size_t(p2 - 1)] = p1;
        else s.c->intmat[std::size_t(m.germ - 1) * 4] = 0;
        const auto before = s.state();
        const int k0 = s.counter.value;
        m.run(s, p1, p2);
        EXPECT_EQ(m.ierr, 1) << form << retired;
        EXPECT_EQ(m.nball, 0);
        EXPECT_EQ(s.counter.value, k0);
        EXPECT_EQ(s.state(), before);
      }
  }
  {
    // degrees: 6 and 6 merge (8 for B), 3 and 5 refuse (4), an apex of degree 5 refuses the merge
    struct Case {
      int da, db, dapex, ierr;
    };
    const Case cases[] = {{6, 6, 6, 0}, {3, 5, 6, 1}, {6, 6, 5, 1}};
    // The vertex kept gets da + db - 4 neighbours: 6 + 6 - 4 = 8 is accepted and 3 + 5 - 4 = 4 is
    // not. Each of the two opposite vertices loses one, so 6 becomes 5, which passes, while 5
    // would become 4 and refuses the merge.
    for (const Case& k : cases) {
      Split s = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
      splitfix::Merge m;
      m.faces = true, m.variant = 1;
      const int p1 = s.c->vid(0, 1, 1), p2 = s.c->vid(0, 1, 2);
      std::vector<int> ldeg(std::size_t(s.c->mpoin), 6);
      ldeg[std::size_t(p2 - 1)] = k.da, ldeg[std::size_t(p1 - 1)] = k.db;
      std::vector<int> apexes;
      for (int f = 1; f <= s.c->nf; ++f) {
        const int* fv = &s.c->bface[std::size_t(f - 1) * 4];
        const bool h1 = fv[0] == p1 || fv[1] == p1 || fv[2] == p1, h2 = fv[0] == p2 || fv[1] == p2 || fv[2] == p2;
        if (!h1 || !h2) continue;
        for (int q = 0; q < 3; ++q)
          if (fv[q] != p1 && fv[q] != p2) apexes.push_back(fv[q]);
      }
      ASSERT_EQ(apexes.size(), 2u);
      for (const int v : apexes) ldeg[std::size_t(v - 1)] = k.dapex;
      m.bd.idegc = 1, m.bd.ldeg = Vec1<int>(ldeg.data());
      const auto before = s.state();
      // The degrees are not part of state(), so they are copied separately to show that a refusal
      // leaves them alone.
      const auto deg0 = ldeg;
      testing::internal::CaptureStdout();
      m.run(s, p1, p2);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(m.ierr, k.ierr) << k.da << " " << k.db << " " << k.dapex;
      if (k.ierr != 0) {
        EXPECT_EQ(s.state(), before);
        EXPECT_EQ(ldeg, deg0);
        continue;
      }
      const int A = s.lpoin[std::size_t(p2 - 1)] != p2 ? p2 : p1, B = A == p2 ? p1 : p2;
      EXPECT_EQ(ldeg[std::size_t(A - 1)], 0);
      EXPECT_EQ(ldeg[std::size_t(B - 1)], 8);
      for (const int v : apexes) EXPECT_EQ(ldeg[std::size_t(v - 1)], k.dapex - 1);
    }
  }
  {
    // the layer form: a tagged ipoi2 stays and ipoi1 goes; two surfaces give code 8; a closed
    // shell between boundary points code 2
    Split s = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
    splitfix::Merge m;
    m.faces = true, m.variant = 2;
    std::vector<int> ltag(std::size_t(s.c->mpoin), 0);
    const int p1 = s.c->vid(1, 1, 1), p2 = s.c->vid(2, 2, 2);
    // Without a tag ipoi2 is the end that goes, as with the same pair in Forms. The tag turns the
    // direction round, so the test fails if the tags are ignored.
    ltag[std::size_t(p2 - 1)] = 3;
    m.bd.ltag = Vec1<const int>(ltag.data()), m.bd.itag = 0;
    const double vol0 = splitfix::mesh_volume(*s.c);
    m.run(s, p1, p2);
    ASSERT_EQ(m.ierr, 0);
    EXPECT_EQ(s.lpoin[std::size_t(p1 - 1)], p2);
    EXPECT_EQ(s.lpoin[std::size_t(p2 - 1)], p2);
    splitfix::expect_sound(s, vol0);
    struct Case {
      int i1, j1, k1, i2, j2, k2, ierr;
    };
    // The same two situations gave code 1 with merptoemet_; the layer form has a code of its own
    // for each.
    const Case cases[] = {{0, 1, 1, 0, 2, 2, 8}, {0, 0, 2, 1, 1, 3, 2}};
    for (const Case& k : cases) {
      Split t = splitfix::identity(cavfix::make_cube(3, 4, 40, 4));
      splitfix::Merge q;
      q.faces = true, q.variant = 2;
      std::vector<int> none(std::size_t(t.c->mpoin), 0);
      q.bd.ltag = Vec1<const int>(none.data());
      const int a = t.c->vid(k.i1, k.j1, k.k1), z = t.c->vid(k.i2, k.j2, k.k2);
      if (k.ierr == 8) t.c->bconi[std::size_t(t.c->lpoib[std::size_t(z - 1)] - 1) * 6 + 4] = 9;
      const auto before = t.state();
      testing::internal::CaptureStdout();
      q.run(t, a, z);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(q.ierr, k.ierr);
      EXPECT_EQ(q.nball, 0);
      EXPECT_EQ(t.state(), before);
    }
  }
}

namespace {

// Distinct isotropic metrics per vertex (1 + v / 10 on the diagonal), in met and, doubled, in met2.
void graded_metrics(Split& s) {
  // Vertex 10 gets 2 on the diagonal of met and 4 in met2. Different values at each vertex make it
  // visible which vertices a new metric was averaged from, and the factor of two which field. The
  // qualities are measured again, as they depend on met.
  s.met2.assign(6 * std::size_t(s.c->mpoin), 0.0);
  for (int v = 1; v <= s.c->np; ++v)
    for (int q : {0, 3, 5}) {
      s.c->met[std::size_t(6 * (v - 1) + q)] = 1.0 + 0.1 * v;
      s.met2[std::size_t(6 * (v - 1) + q)] = 2.0 + 0.2 * v;
    }
  s.measure();
}

// The equal-weight log-Euclidean mean of the n vertex metrics of `verts` in field f.
std::array<double, 6> mean_metric(const std::vector<double>& f, int n, const int* verts) {
  std::array<double, 6> r{};
  // Only the first n weights count. For isotropic metrics this mean is the geometric one:
  // diagonals 1.1, 1.2 and 1.3 give the cube root of 1.716, about 1.197.
  const double w[4] = {1.0 / n, 1.0 / n, 1.0 / n, 1.0 / n};
  interpmet_(n, verts, Cols<const double>(f.data(), 6), w, r.data());
  return r;
}

std::array<double, 6> metric_at(const std::vector<double>& f, int v) {
  std::array<double, 6> r{};
  for (int q = 0; q < 6; ++q) r[std::size_t(q)] = f[std::size_t(6 * (v - 1) + q)];
  return r;
}

void set_xnew(Split& s, double x, double y, double z) { s.xnew[0] = x, s.xnew[1] = y, s.xnew[2] = z; }

}  // namespace

TEST(EdgeSplit, LayerSplit) {
  using cavfix::make_cube;
  // refusals, one table: code, ifatal, and the mesh left as it was
  struct Case {
    const char* name;
    int n;                      // cube side
    int a[3], z[3];             // the edge's ends by grid position
    double x[3];                // the new position
    // The first two are switches that shrink a table to its present size. dead_start chooses what
    // is spoiled: 1 negates the first vertex of the start element, 2 passes a number beyond the
    // table, 3 passes an element with neither end of the edge, and 4 deletes the second triangle
    // at the edge.
    int npoin_full, mpoib_full, dead_start;
    double ratvol;
    int code, fatal;
    bool message;
  };
  // The first two rows also fix an order: with a full vertex table and a dead start element
  // together, code 1 must win over code 100, so room is tested first. In the row without
  // boundary-point room the edge is the interior diagonal of the cell, so that test does not
  // depend on the edge being on the boundary.
  const Case cases[] = {
      {"no vertex room, dead start", 2, {1, 1, 1}, {2, 2, 2}, {1.5, 1.5, 1.5}, 1, 0, 1, -1.0, 1, 1, true},
      {"dead start", 2, {1, 1, 1}, {2, 2, 2}, {1.5, 1.5, 1.5}, 0, 0, 1, -1.0, 100, 0, false},
      {"two corners", 1, {0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, 0, 0, 0, -1.0, 2, 0, false},
      {"outside both triangles", 2, {1, 1, 0}, {1, 0, 0}, {1.0, -0.3, 0.0}, 0, 0, 0, -1.0, 40, 0, false},
      {"outside the shell", 2, {1, 1, 1}, {2, 2, 2}, {1.5, 1.5, 3.0}, 0, 0, 0, -1.0, 5, 0, false},
      {"no boundary-point room", 1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, 0, 1, 0, -1.0, 9, 1, true},
      {"ratio bound near an end", 2, {1, 1, 1}, {2, 2, 2}, {1.98, 1.98, 1.98}, 0, 0, 0, 1.01, 6, 0, false},
      {"position not finite", 2, {1, 1, 1}, {2, 2, 2}, {NAN, 1.5, 1.5}, 0, 0, 0, -1.0, 5, 0, false},
      {"boundary position not finite", 2, {1, 1, 0}, {1, 0, 0}, {1.0, INFINITY, 0.0}, 0, 0, 0, -1.0, 40, 0, false},
      {"start element out of range", 2, {1, 1, 1}, {2, 2, 2}, {1.5, 1.5, 1.5}, 0, 0, 2, -1.0, 100, 0, false},
      {"start element without the edge", 2, {1, 1, 1}, {2, 2, 2}, {1.5, 1.5, 1.5}, 0, 0, 3, -1.0, 100, 0, true},
      {"one live triangle at the edge", 2, {1, 1, 0}, {2, 1, 0}, {1.5, 1.0, 0.0}, 0, 0, 4, -1.0, 10, 1, true},
  };
  for (const Case& k : cases) {
    Split s(make_cube(k.n, 4, 40, 4));
    s.form = splitfix::kLayer2;
    graded_metrics(s);
    const int a = s.c->vid(k.a[0], k.a[1], k.a[2]), z = s.c->vid(k.z[0], k.z[1], k.z[2]);
    // Looked up before the mesh is altered, since germ() might find a different element
    // afterwards.
    int ielem = s.germ(a, z);
    ASSERT_GT(ielem, 0) << k.name;
    if (k.npoin_full) s.c->mpoin = s.c->np;
    if (k.mpoib_full) s.c->mbpoi = s.c->nbp;
    if (k.dead_start == 1) s.c->intmat[std::size_t(4 * (ielem - 1))] = -s.c->intmat[std::size_t(4 * (ielem - 1))];
    if (k.dead_start == 2) ielem = s.c->ne + 5;
    if (k.dead_start == 3) {
      for (int e = 1; e <= s.c->ne; ++e) {
        const int* v = &s.c->intmat[std::size_t(4 * (e - 1))];
        if (std::find(v, v + 4, a) == v + 4 && std::find(v, v + 4, z) == v + 4) {
          ielem = e;
          break;
        }
      }
    }
    if (k.dead_start == 4) {
      // the second triangle at the edge deleted
      int seen = 0;
      for (int f = 1; f <= s.c->nf; ++f) {
        int* t = &s.c->bface[std::size_t(4 * (f - 1))];
        // The counter is raised only for triangles that hold both ends, because && stops earlier
        // for the others; the second such triangle is deleted.
        if ((t[0] == a || t[1] == a || t[2] == a) && (t[0] == z || t[1] == z || t[2] == z) && ++seen == 2) t[0] = 0;
      }
    }
    s.b.ratvol = k.ratvol;
    set_xnew(s, k.x[0], k.x[1], k.x[2]);
    const auto st0 = s.state();
    const auto ms0 = s.measures();
    testing::internal::CaptureStdout();
    s.run_in(ielem, a, z, 0.5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.ierr, k.code) << k.name;
    EXPECT_EQ(s.iabort, k.fatal) << k.name;
    // Checked in both directions: refusals expected to be quiet must not print an error either.
    EXPECT_EQ(out.find("## ERROR") != std::string::npos, k.message) << k.name << out;
    EXPECT_EQ(s.state(), st0) << k.name;
    EXPECT_EQ(s.measures(), ms0) << k.name;
  }
  // every bound off: a split near an end that the ratio bound refuses goes through
  {
    Split s(make_cube(2, 4, 40, 4));
    s.form = splitfix::kLayer2;
    const int a = s.c->vid(1, 1, 1), z = s.c->vid(2, 2, 2);
    // The same position as in the row with the ratio bound 1.01, so the refusal there is due to
    // the bound and not to the shape of the split.
    set_xnew(s, 1.98, 1.98, 1.98);
    s.run(a, z, 0.5);
    EXPECT_EQ(s.ierr, 0);
  }
  // accepted splits: an interior edge (the point inside one shell element) and a boundary edge
  for (const bool boundary : {false, true}) {
    Split s(make_cube(2, 4, 40, 4));
    s.form = splitfix::kLayer2;
    graded_metrics(s);
    const int a = boundary ? s.c->vid(1, 1, 0) : s.c->vid(1, 1, 1), z = boundary ? s.c->vid(2, 1, 0) : s.c->vid(2, 2, 2);
    const int ielem = s.germ(a, z);
    // off the edge, towards the centroid of the start element (interior) or of a triangle (boundary)
    int host[4] = {0, 0, 0, 0}, nhost = boundary ? 3 : 4;
    if (boundary) {
      for (int f = 1; f <= s.c->nf && host[0] == 0; ++f) {
        const int* t = &s.c->bface[std::size_t(4 * (f - 1))];
        if ((t[0] == a || t[1] == a || t[2] == a) && (t[0] == z || t[1] == z || t[2] == z))
          host[0] = t[0], host[1] = t[1], host[2] = t[2];
      }
    } else {
      for (int k = 0; k < 4; ++k) host[k] = s.c->intmat[std::size_t(4 * (ielem - 1) + k)];
    }
    double g[3] = {0, 0, 0};
    for (int k = 0; k < nhost; ++k)
      for (int q = 0; q < 3; ++q) g[q] += s.c->coord[std::size_t(3 * (host[k] - 1) + q)] / nhost;
    for (int q = 0; q < 3; ++q) {
      const double mid = 0.5 * (s.c->coord[std::size_t(3 * (a - 1) + q)] + s.c->coord[std::size_t(3 * (z - 1) + q)]);
      // A step of 5 % from the middle of the edge towards the centroid of the host stays inside
      // the host, so it is clear which vertices the metric must come from.
      s.xnew[q] = mid + 0.05 * (g[q] - mid);
    }
    const int ne0 = s.c->ne, nf0 = s.c->nf, np0 = s.c->np, nbp0 = s.c->nbp;
    std::vector<int> shell;
    // Collects the shell by looking at every tetrahedron, independent of the walk in the routine,
    // so that the number of new elements can be compared with it.
    for (int e = 1; e <= ne0; ++e) {
      int hit = 0;
      for (int k = 0; k < 4; ++k) {
        const int v = s.c->intmat[std::size_t(4 * (e - 1) + k)];
        hit += v == a || v == z;
      }
      if (hit == 2) shell.push_back(e);
    }
    // The expected metric gives the host's vertices equal weight, although the point is close to
    // the edge: inside a tetrahedron its barycentric weights are 0.4875 for each end and 0.0125
    // for the other two. An interpolation by position would therefore miss the expected value.
    const auto want = mean_metric(s.c->met, nhost, host), want2 = mean_metric(s.met2, nhost, host);
    testing::internal::CaptureStdout();
    s.run_in(ielem, a, z, 0.5);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(s.ierr, 0) << boundary;
    const int n = int(shell.size());
    EXPECT_EQ(s.c->ne, ne0 + n);
    EXPECT_EQ(s.c->nf, nf0 + (boundary ? 2 : 0));
    EXPECT_EQ(s.iopen, boundary ? 1 : 0);
    EXPECT_EQ(s.nesup, 2 * n);
    for (int i = 0; i < n; ++i) {
      EXPECT_LE(s.lesup[std::size_t(2 * i)], ne0);  // the old number first
      EXPECT_GT(s.lesup[std::size_t(2 * i + 1)], ne0);
    }
    splitfix::expect_sound(s, 8.0 * 6.0);
    const int P = np0 + 1;
    EXPECT_EQ(s.c->np, P);
    EXPECT_EQ(s.lpoin[std::size_t(P - 1)], P);
    for (int q = 0; q < 6; ++q) {
      EXPECT_NEAR(metric_at(s.c->met, P)[std::size_t(q)], want[std::size_t(q)], 1e-12) << q;
      EXPECT_NEAR(metric_at(s.met2, P)[std::size_t(q)], want2[std::size_t(q)], 1e-12) << q;
    }
    if (boundary) {
      ASSERT_EQ(s.c->nbp, nbp0 + 1);
      const int bp = s.c->lpoib[std::size_t(P - 1)];
      ASSERT_EQ(bp, nbp0 + 1);
      const int R = 5;  // the side z = 0
      const int* rec = &s.c->bconi[std::size_t(6 * (bp - 1))];
      const int* tab = &s.surfdata[std::size_t(4 * (R - 1))];
      // For reference 5 the row of surfdata is 51, 52, 53, so the record must read P, 51, 52, 2,
      // 5, 53.
      const int want_rec[6] = {P, tab[0], tab[1], 2, R, tab[2]};
      for (int k = 0; k < 6; ++k) EXPECT_EQ(rec[k], want_rec[k]) << k;
    } else {
      EXPECT_EQ(s.c->lpoib[std::size_t(P - 1)], 0);
    }
  }
  // the link test of the layer code
  {
    // The table is passed from its second entry on, so that vertex 1 reads link[1]; entry 0 is
    // padding. A pair counts when either end links to the other, in whichever order they are
    // given. Vertices 3 and 4 are both tied to 1 but not to each other, and so give 0.
    std::vector<int> link = {0, 3, 0, 0, 1};  // link(1) = 3, link(4) = 1
    struct E { int a, b, want; };
    for (const E& e : {E{1, 3, 1}, E{3, 1, 1}, E{4, 1, 1}, E{1, 4, 1}, E{2, 3, 0}, E{3, 4, 0}})
      EXPECT_EQ(isbledge_(Vec1<const int>(link.data() + 1), e.a, e.b), e.want) << e.a << " " << e.b;
  }
}

TEST(EdgeSplit, LayerAgainstLive) {
  auto base = cavfix::make_cube(3, 4, 400, 8);
  std::vector<std::pair<int, int>> edges;
  for (int e = 1; e <= base->ne; ++e)
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        int a = base->intmat[std::size_t(4 * (e - 1) + i)], z = base->intmat[std::size_t(4 * (e - 1) + j)];
        if (a > z) std::swap(a, z);
        edges.emplace_back(a, z);
      }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  int compared = 0;
  for (const auto& [a, z] : edges) {
    Split live(cavfix::make_cube(3, 4, 400, 8));
    testing::internal::CaptureStdout();
    live.run(a, z, 0.5);
    testing::internal::GetCapturedStdout();
    // Boundary edges and edges that newptovemet2_ refuses are left out; for all the others the
    // layer form has to accept as well.
    if (live.iopen == 1 || live.ierr != 0) continue;
    Split layer(cavfix::make_cube(3, 4, 400, 8));
    layer.form = splitfix::kLayer2;
    // newptoemetbl2_ takes the position from xnew, so the midpoint is given explicitly to match ws
    // = 0.5 in the other form.
    for (int q = 0; q < 3; ++q)
      layer.xnew[q] = 0.5 * (layer.c->coord[std::size_t(3 * (a - 1) + q)] + layer.c->coord[std::size_t(3 * (z - 1) + q)]);
    testing::internal::CaptureStdout();
    layer.run(a, z, 0.5);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(layer.ierr, 0) << a << " " << z;
    splitfix::expect_sound(live, 27.0 * 6.0);
    splitfix::expect_sound(layer, 27.0 * 6.0);
    ASSERT_EQ(layer.c->ne, live.c->ne);
    // Both forms must number the halves alike: the vertex tables are equal entry by entry over all
    // live rows.
    EXPECT_TRUE(std::equal(layer.c->intmat.begin(), layer.c->intmat.begin() + 4 * layer.c->ne, live.c->intmat.begin()))
        << a << " " << z;
    double q_live = 0.0, q_layer = 0.0;
    for (int i = 0; i < live.nesup; ++i) {
      q_live = std::max(q_live, live.c->vele1[std::size_t(live.lesup[std::size_t(i)] - 1)]);
      q_layer = std::max(q_layer, layer.c->vele1[std::size_t(layer.lesup[std::size_t(i)] - 1)]);
    }
    // Each shell element appears with its new half, so the shell is half the list. The qualities
    // are printed for shells of 4 to 6 among the first twelve edges compared; they are for reading
    // only and nothing is asserted about them.
    const int shell = live.nesup / 2;
    if (shell >= 4 && shell <= 6 && compared < 12)
      std::printf("  edge %3d-%3d shell %d: worst new quality newptovemet2_ %.4f  newptoemetbl2_ %.4f\n", a, z, shell,
                  q_live, q_layer);
    ++compared;
  }
  EXPECT_GT(compared, 10);
}
