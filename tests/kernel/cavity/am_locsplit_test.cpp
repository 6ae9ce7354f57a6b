#include "kernel/cavity/am_locsplit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"

namespace splitfix {

using cavfix::Cube;

struct Split {
  std::unique_ptr<Cube> c = cavfix::make_cube(2, 4, 40, 4);
  std::vector<int> lpoin, pmark2, lesup = std::vector<int>(10000), lnsup = std::vector<int>(10000);
  StampCounter counter;
  SplitWork w;
  SplitBounds b;
  int nesup = -1, iopen = -1, ierr = -1, iabort = -1;
  Split() {
    lpoin.assign(std::size_t(c->mpoin), 0);
    pmark2.assign(std::size_t(c->mpoin), 7);
    int flag = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
             Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), flag, 1, -1.0);
  }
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
  void run(int a, int z, double ws) {
    SplitMesh m;
    m.melem = c->melem, m.mpoin = c->mpoin, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf;
    m.coord = Cols<double>(c->coord.data(), 3), m.met = Cols<double>(c->met.data(), 6);
    m.intmat = Cols<int>(c->intmat.data(), 4), m.esuel = Cols<int>(c->esuel.data(), 4);
    m.bface = Cols<int>(c->bface.data(), 4), m.fsufa = Cols<int>(c->fsufa.data(), 4);
    m.lfasu = Vec1<const int>(c->lfasu.data()), m.lpoib = Vec1<int>(c->lpoib.data());
    m.lpoin = Vec1<int>(lpoin.data()), m.pmark = Vec1<int>(c->pmark.data()), m.pmark2 = Vec1<int>(pmark2.data());
    m.emark = Vec1<int>(c->lelem.data()), m.kmark = &counter;
    m.elvol = Vec1<double>(c->velem.data()), m.elqua = Vec1<double>(c->vele1.data()), m.elhgt = Vec1<double>(c->helem.data());
    newptovemet2_(m, a, z, germ(a, z), ws, b, 10000, nesup, Vec1<int>(lesup.data()), Vec1<int>(lnsup.data()), w, iopen,
                  ierr, iabort);
    c->np = m.npoin, c->ne = m.nelem;
  }
  // What a refusal must leave as it was.
  std::vector<int> state() const {
    std::vector<int> s(c->intmat.begin(), c->intmat.begin() + 4 * c->ne);
    s.insert(s.end(), c->esuel.begin(), c->esuel.begin() + 4 * c->ne);
    s.insert(s.end(), c->bface.begin(), c->bface.begin() + 4 * c->nf);
    s.insert(s.end(), c->fsufa.begin(), c->fsufa.begin() + 4 * c->nf);
    s.push_back(c->np), s.push_back(c->ne);
    return s;
  }
};

double six_vol(const Cube& c, int e) {
  auto x = [&](int p, int q) { return c.coord[std::size_t(p - 1) * 3 + std::size_t(q)]; };
  const int* v = &c.intmat[std::size_t(e - 1) * 4];
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = x(v[s + 1], q) - x(v[0], q);
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}

}  // namespace splitfix

using splitfix::Split;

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
    if (k.full) s.c->mpoin = s.c->np;
    s.b.ratvol = k.ratvol;
    const auto before = s.state();
    const std::vector<double> q0(s.c->vele1.begin(), s.c->vele1.end());
    s.run(s.c->vid(k.i1, k.j1, k.k1), s.c->vid(k.i2, k.j2, k.k2), k.ws);
    EXPECT_EQ(s.ierr, k.ierr);
    EXPECT_EQ(s.iabort, k.iabort);
    EXPECT_EQ(s.state(), before);
    EXPECT_EQ(std::vector<double>(s.c->vele1.begin(), s.c->vele1.end()), q0);
  }
}

namespace splitfix {

struct Merge {
  int nball = -1, ndelel = 0, ierr = -1;
  std::vector<int> lball = std::vector<int>(10000), lnball = std::vector<int>(10000);
  std::vector<double> wv = std::vector<double>(10000), wq = std::vector<double>(10000), wh = std::vector<double>(10000);
  MergeBounds b;
  void run(Split& s, int p1, int p2) {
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
    merptovemet_(m, p1, p2, s.germ(p1, p2), b, 10000, nball, Vec1<int>(lball.data()), Vec1<int>(lnball.data()),
                 Vec1<double>(wv.data()), Vec1<double>(wq.data()), Vec1<double>(wh.data()), ndelel, ierr);
  }
};

}  // namespace splitfix

TEST(PointMerge, UndoesASplitAndRefusesBoundaryPairs) {
  Split s;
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
