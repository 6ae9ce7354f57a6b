#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/layers/am_corner5.hpp"
#include "kernel/layers/am_extrudelay.hpp"
#include "kernel/legacy/am_prismcfg.hpp"
#include "kernel/legacy/am_prismgeo.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_isinbl.hpp"
#include "kernel/quality/am_qual.hpp"

namespace {

using A4 = std::array<int, 4>;
using A6 = std::array<int, 6>;

// The right prism over (0,0,0), (1,0,0), (0,1,0) with its top one above (points 1..6), then three
// more points 7..9 at the top corners for merged prisms.
std::vector<double> right_prism() {
  return {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1};
}

double measure(const std::vector<double>& x, const int* t) {
  int tt[4] = {t[0], t[1], t[2], t[3]};
  double v = 0;
  int ierr = 0;
  voltetloc_(1, 1, Cols<const int>(tt, 4), Cols<const double>(x.data(), 3), Vec1<double>(&v), 0, ierr);
  return v;
}

// A prism split by configuration iconf into tetrahedra 11, 12, 13 in a mesh of 13 tetrahedra (the
// others deleted) standing on wall triangle 7 (reference 1, a layer surface; references from 100
// on close collapsed elements), points 1..3 of colour 1 and 4..6 of colour 2, prism colour 5.
struct CutPrism {
  std::vector<int> intmat = std::vector<int>(4 * 13, 0), esuel = std::vector<int>(4 * 13, 0);
  std::vector<int> bface = std::vector<int>(4 * 8, 0), lfasu = std::vector<int>(8, 1), lprism = std::vector<int>(13, 0);
  std::vector<int> blcol = {1, 1, 1, 2, 2, 2}, srfflag = {1, 0};
  std::array<int, 12> tet{}, neigh{};
  explicit CutPrism(int iconf, const A6& prism = {1, 2, 3, 4, 5, 6}) {
    int ierr = -1;
    pris2tet_(prism.data(), 7, 0, iconf, 11, tet.data(), neigh.data(), ierr);
    EXPECT_EQ(ierr, 0);
    for (int t = 0; t < 3; ++t)
      for (int j = 0; j < 4; ++j) {
        intmat[std::size_t(4 * (10 + t) + j)] = tet[std::size_t(4 * t + j)];
        esuel[std::size_t(4 * (10 + t) + j)] = neigh[std::size_t(4 * t + j)];
      }
    for (int t = 10; t < 13; ++t) lprism[std::size_t(t)] = 5;
    // the wall triangle as the owner sees it
    for (int j = 0; j < 3; ++j) bface[std::size_t(4 * 6 + j)] = prism[std::size_t(j)];
    bface[4 * 6 + 3] = 11;
  }
  struct Back {
    int ntet = -1, ierr = -1;
    std::array<int, 3> tets{-1, -1, -1};
    A6 prism{};
    std::array<int, 5> pyram{};
  };
  Back read(int face = 7) const {
    Back b;
    b.pyram = {9, 9, 9, 9, 9};
    subtet2_(4, 0, 0, 0, face, 0, srfflag.data(), bface.data(), 0, lfasu.data(), 100, intmat.data(), esuel.data(),
             lprism.data(), blcol.data(), b.ntet, b.tets.data(), b.prism.data(), b.pyram.data(), b.ierr);
    return b;
  }
};

}  // namespace

TEST(PrismCfg, Table) {
  const struct {
    std::array<int, 3> orient;
    int iconf;
  } configs[] = {{{1, 1, 1}, 0},  {{-1, -1, -1}, 0}, {{0, 1, -1}, 0},  {{-1, 1, -1}, 6}, {{1, 1, -1}, 1},
                 {{1, -1, 1}, 2}, {{-1, 1, 1}, 3},   {{1, -1, -1}, 4}, {{-1, -1, 1}, 5}};
  for (const auto& c : configs) {
    int iconf = -1;
    getconfig_(c.orient.data(), iconf);
    EXPECT_EQ(iconf, c.iconf) << c.orient[0] << c.orient[1] << c.orient[2];
  }
  int iconf = 0, nsh[3] = {0, 0, 0};
  const int o4[3] = {1, -1, -1};
  getshellconfig_(o4, iconf, nsh);
  EXPECT_EQ(iconf, 4);
  EXPECT_EQ(std::vector<int>(nsh, nsh + 3), (std::vector<int>{3, 2, 2}));
  // the side signs of a triangle from its edges: the edge opposite vertex 2 carries face 1
  for (const int flip : {0, 1}) {
    const int face[3] = {10, 20, 30}, esufa[3] = {1, 2, 3};
    const int edge[6] = {20, 30, flip ? 30 : 10, flip ? 10 : 30, 10, 20}, ldiag[3] = {1, 1, 1};
    int orient[3] = {9, 9, 9};
    getorien_(3, face, esufa, edge, ldiag, orient);
    EXPECT_EQ(orient[0], flip ? -1 : 1);
  }
  // the split of configuration 4 and its neighbours
  {
    const int prism[6] = {1, 2, 3, 4, 5, 6};
    std::array<int, 12> tet{}, neigh{};
    int ierr = -1;
    pris2tet_(prism, 7, 0, 4, 11, tet.data(), neigh.data(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(tet, (std::array<int, 12>{1, 2, 3, 5, 1, 5, 3, 6, 1, 5, 6, 4}));
    EXPECT_EQ(neigh, (std::array<int, 12>{0, 12, 0, -7, 0, 0, 13, 11, 0, 0, 0, 12}));
    // outside 1..6: refused, nothing written
    for (const int bad : {0, 7, -1}) {
      std::array<int, 12> t2{}, n2{};
      t2.fill(-3), n2.fill(-3);
      pris2tet_(prism, 7, 0, bad, 11, t2.data(), n2.data(), ierr);
      EXPECT_EQ(ierr, 1);
      EXPECT_EQ(t2[0], -3);
      EXPECT_EQ(n2[11], -3);
    }
    int turned[6], back[6], again[6];
    ppermut_(prism, turned);
    ppermut_(turned, back);
    ppermut_(back, again);
    EXPECT_EQ(std::vector<int>(again, again + 6), std::vector<int>(prism, prism + 6));
  }
  // every configuration fills the right prism with three positive tetrahedra (0.5 = 3 / 6)
  const std::vector<double> x = right_prism();
  for (int c = 1; c <= 6; ++c) {
    const int prism[6] = {1, 2, 3, 4, 5, 6};
    std::array<int, 12> tet{}, neigh{};
    int ierr = -1;
    pris2tet_(prism, 0, 0, c, 1, tet.data(), neigh.data(), ierr);
    double sum = 0;
    for (int t = 0; t < 3; ++t) {
      const double v = measure(x, tet.data() + 4 * t);
      EXPECT_GT(v, 0.0) << "configuration " << c << " tetrahedron " << t + 1;
      sum += v;
    }
    EXPECT_NEAR(sum, 3.0, 1e-14) << "configuration " << c;
    int flag = -1;
    for (int t = 0; t < 3; ++t) {
      isvalidtet_(tet.data() + 4 * t, flag);
      EXPECT_EQ(flag, 1);
    }
  }
  int flag = -1;
  const int dup[4] = {5, 9, 5, 2};
  isvalidtet_(dup, flag);
  EXPECT_EQ(flag, 0);
}

TEST(IsInBl, LayerElementsOrderedAndReadBack) {
  // subtet2_ reads every configuration's split back from the wall triangle, in the turned numbering
  static constexpr int kTurn[3][6] = {{1, 2, 3, 4, 5, 6}, {3, 1, 2, 6, 4, 5}, {2, 3, 1, 5, 6, 4}};
  for (int c = 1; c <= 6; ++c) {
    CutPrism m(c);
    const CutPrism::Back b = m.read();
    EXPECT_EQ(b.ierr, 0) << c;
    EXPECT_EQ(b.ntet, 3) << c;
    EXPECT_EQ(b.tets, (std::array<int, 3>{11, 12, 13})) << c;
    A6 want{};
    for (int j = 0; j < 6; ++j) want[std::size_t(j)] = kTurn[(c - 1) % 3][j];
    EXPECT_EQ(b.prism, want) << "configuration " << c;
    // subtet_ finds the same three from the middle and from either end
    for (const int from : {11, 12, 13}) {
      int nt = 0, list[3] = {0, 0, 0};
      subtet_(4, 0, from, m.intmat.data(), m.esuel.data(), m.lprism.data(), nt, list);
      EXPECT_EQ(nt, 3);
      std::sort(list, list + 3);
      EXPECT_EQ(list[0] + list[1] + list[2], 36);
    }
    // ordtet_ and ordtetgen_ restore the order from any permutation
    int l[3] = {13, 11, 12};
    ordtet_(4, 0, 0, m.blcol.data(), m.intmat.data(), 3, l);
    EXPECT_EQ(std::vector<int>(l, l + 3), (std::vector<int>{11, 12, 13}));
  }
  // ordtetgen_ between colours 4 and 5: (T2, T3, T1) becomes (T1, T2, T3)
  {
    CutPrism m(1);
    m.blcol = {4, 4, 4, 5, 5, 5};
    int l[3] = {12, 13, 11};
    ordtetgen_(4, 0, 0, m.blcol.data(), m.intmat.data(), 3, l);
    EXPECT_EQ(std::vector<int>(l, l + 3), (std::vector<int>{11, 12, 13}));
    int one[1] = {12};
    ordtetgen_(4, 0, 0, m.blcol.data(), m.intmat.data(), 1, one);
    EXPECT_EQ(one[0], 12);
  }
  // the pyramid: (1,2,3,4) and (2,3,4,5), the face (3,4,5) of the second a cap of reference 101
  {
    CutPrism m(1);
    std::fill(m.intmat.begin(), m.intmat.end(), 0);
    std::fill(m.esuel.begin(), m.esuel.end(), 0);
    m.blcol = {1, 1, 1, 2, 2};
    const int t11[4] = {1, 2, 3, 4}, t12[4] = {2, 3, 4, 5};
    for (int j = 0; j < 4; ++j) m.intmat[std::size_t(40 + j)] = t11[j], m.intmat[std::size_t(44 + j)] = t12[j];
    m.esuel[40 + 3] = -7;   // face (1,2,3) of 11: the wall
    m.esuel[40 + 0] = 12;   // face (2,3,4) of 11 (opposite 1)
    m.esuel[44 + 3] = 11;   // face (2,3,4) of 12 (opposite 5)
    m.esuel[44 + 0] = -8;   // face (3,4,5) of 12 (opposite 2): the cap
    m.lfasu[7] = 101;
    m.lprism[12] = 0;
    const CutPrism::Back b = m.read();
    EXPECT_EQ(b.ierr, 0);
    EXPECT_EQ(b.ntet, 2);
    EXPECT_EQ(b.prism, (A6{1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(b.pyram, (std::array<int, 5>{2, 1, 4, 5, 3}));
  }
  // a triangle off the layer surfaces: ierr 1, nothing found
  {
    CutPrism m(2);
    m.srfflag[0] = 0;
    const CutPrism::Back b = m.read();
    EXPECT_EQ(b.ierr, 1);
    EXPECT_EQ(b.ntet, 0);
    EXPECT_EQ(b.prism[0], 0);
  }
}

TEST(PrismGeo, Table) {
  // triangle normals, (P3 - P1) x (P2 - P1)
  {
    const double p1[3] = {0, 0, 0}, p2[3] = {1, 0, 0}, p3[3] = {0, 1, 0}, q[3] = {2, 0, 0};
    double n[3], a = -1;
    grnofa2_(p1, p2, p3, n, a);
    EXPECT_EQ(std::vector<double>(n, n + 3), (std::vector<double>{0, 0, -1}));
    EXPECT_EQ(a, 0.5);
    grnofa2_(p1, p3, p2, n, a);
    EXPECT_EQ(n[2], 1.0);
    grnofa2_(p1, p2, q, n, a);
    EXPECT_EQ(std::vector<double>(n, n + 3), (std::vector<double>(3, 999999995904.0)));
    EXPECT_EQ(a, 0.0);
  }
  // quadrilateral flatness
  {
    const double s = std::sqrt(0.5);
    const std::vector<double> x = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0.5, s};
    const int square[4] = {1, 2, 3, 4}, fold[4] = {1, 2, 3, 5};
    double q[2], a[2];
    qualquad_(3, 0, x.data(), square, q, a);
    EXPECT_EQ(q[0], 0.0);
    EXPECT_EQ(q[1], 0.0);
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_DOUBLE_EQ(a[1], 1.0);
    qualquad_(3, 0, x.data(), fold, q, a);
    EXPECT_NEAR(q[0], 1.0, 1e-15);
  }
  // merged prisms
  {
    const struct {
      A6 in;
      int itype;
      A6 out;
    } cases[] = {{{1, 2, 3, 7, 7, 9}, 2, {1, 3, 9, 7, 2, 0}},
                 {{1, 2, 3, 7, 7, 7}, 3, {1, 2, 3, 7, 0, 0}},
                 {{1, 2, 3, 7, 8, 9}, 1, {1, 2, 3, 7, 8, 9}}};
    for (const auto& c : cases) {
      A6 p = c.in;
      int itype = 0;
      cmpprism_(p.data(), itype);
      EXPECT_EQ(itype, c.itype);
      EXPECT_EQ(p, c.out);
    }
  }
  // fixed volumes
  {
    std::vector<double> x = right_prism();
    const int prism[6] = {1, 2, 3, 4, 5, 6};
    double v[3];
    int ierr = -1;
    volprism_(3, 0, x.data(), prism, v, ierr);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(ierr, 0);
    for (int i = 0; i < 3; ++i) x[15 + std::size_t(i)] = x[6 + std::size_t(i)];  // P6 onto P3
    volprism_(3, 0, x.data(), prism, v, ierr);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(ierr, 1);
  }
  // extrusion polynomials: points 1..3 on the wall, 4..6 above them, shaken
  {
    const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.1, 0, 1, 1, 0.1, 1.2, 0, 1, 0.9};
    const std::vector<int> blcol = {1, 1, 1, 2, 2, 2}, blprv = {0, 0, 0, 1, 2, 3};
    const double n[3] = {0, 0, 1};
    // (u1, l2, u3, l4) = (5, 1, 6, 3) becomes (l2, l4, u3, u1)
    const int t2[4] = {5, 1, 6, 3};
    int tp[4];
    double poly[4], cfac[3];
    volparatyp2_(0, 3, 6, x.data(), blprv.data(), blcol.data(), t2, n, tp, poly, cfac);
    EXPECT_EQ(std::vector<int>(tp, tp + 4), (std::vector<int>{1, 3, 6, 5}));
    EXPECT_NEAR(poly[0] + poly[1] + poly[2], measure(x, tp), 1e-14);
    EXPECT_NEAR(measure(x, tp), measure(x, t2), 1e-14);  // an even reordering
    EXPECT_EQ(poly[0], 0.0);  // sources on the wall
    // the lower point at position 3 of (b, c, a, d)
    const int t3[4] = {4, 5, 1, 6};
    volparatyp3_(0, 3, 6, x.data(), blprv.data(), blcol.data(), t3, n, tp, poly, cfac);
    EXPECT_EQ(std::vector<int>(tp, tp + 4), (std::vector<int>{1, 5, 6, 4}));
    EXPECT_NEAR(poly[0] + poly[1] + poly[2] + poly[3], measure(x, tp), 1e-14);
    EXPECT_EQ(std::vector<double>(cfac, cfac + 3), (std::vector<double>{1, 1, 1}));
    // scaled: a point at parameter t stands t |q - f| above its source along n
    volparatyp3_(1, 3, 6, x.data(), blprv.data(), blcol.data(), t3, n, tp, poly, cfac);
    EXPECT_NEAR(cfac[0], std::sqrt(0.01 + 1.44) / 1.2, 1e-14);  // point 5, 1.2 above its source
  }
}

namespace {

// The layer normals of face (1, 2, 3) with face normal z: vertex 1 a corner with three normals whose
// points 11, 12, 13 stand at the given multiples of the height 0.5 above the face; vertices 2 and 3
// one normal each (points 14, 15).
struct Normals {
  std::vector<double> x;
  std::vector<int> faces = {1, 2, 3}, bldat, lpobl, nordat, lpoin;
  std::vector<double> norvec, norlen, fanor = {0, 0, 1};
  LayerNormals ln;
  explicit Normals(std::array<double, 3> h) {
    x = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    x.resize(3 * 15, 0.0);
    for (int k = 0; k < 3; ++k) x[std::size_t(3 * (10 + k) + 2)] = 0.5 * h[std::size_t(k)];
    x[3 * 13] = 1, x[3 * 13 + 2] = 0.5;
    x[3 * 14 + 1] = 1, x[3 * 14 + 2] = 0.5;
    bldat = {0, 0, 3, 1, 2, 3, 0, 0, 1, 4, 0, 0, 0, 0, 1, 5, 0, 0};
    lpobl = {1, -2, 3};
    nordat = {0, 11, 0, 12, 0, 13, 0, 14, 0, 15};
    norvec = {0, 0, 1, 0.6, 0, 0.8, 0, 0.6, 0.8, 0, 0, 1, 0, 0, 1};
    norlen = {0.5, 0.5, 0.5, 0.5, 0.5};
    lpoin.resize(15);
    for (int i = 0; i < 15; ++i) lpoin[std::size_t(i)] = i + 1;
    ln = {6, 2, 3, bldat.data(), lpobl.data(), nordat.data(), norvec.data(), norlen.data(), fanor.data()};
  }
  struct Prism {
    A6 prism{};
    std::array<int, 3> place{}, chosen{}, top{};
    int ierr = 0;
  };
  Prism get(int multi) const {
    Prism p;
    getfaprism_(3, x.data(), faces.data(), ln, lpoin.data(), multi, 1, p.place.data(), p.chosen.data(), p.top.data(),
                p.prism.data(), p.ierr);
    return p;
  }
};

}  // namespace

TEST(PrismGeo, PrismOfAWallFace) {
  const struct {
    const char* name;
    std::array<double, 3> h;
    int multi, normal;
  } cases[] = {
      {"switch 0: the first normal", {2.0, 1.0, 1.0}, 0, 1},
      {"one height: the first", {1.0, 1.0, 1.0}, 1, 1},
      {"a tie: the first of the two", {2.0, 0.5, 1.5}, 1, 2},
      {"twice the height disqualifies", {2.0, 0.01, 3.0}, 1, 2},
      {"the closest height", {1.7, 0.8, 1.1}, 1, 3},
  };
  for (const auto& c : cases) {
    const Normals n(c.h);
    const Normals::Prism p = n.get(c.multi);
    EXPECT_EQ(p.ierr, 0) << c.name;
    EXPECT_EQ(p.chosen[0], c.normal) << c.name;
    EXPECT_EQ(p.prism, (A6{1, 3, 2, 10 + c.normal, 15, 14})) << c.name;
    EXPECT_EQ(p.place[0], c.multi == 0 ? 4 : c.normal) << c.name;
    int chosen[3] = {0, 0, 0}, ierr = -1;
    simufaprism_(3, n.x.data(), n.faces.data(), n.ln, c.multi, 1, chosen, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(std::vector<int>(chosen, chosen + 3), (std::vector<int>{c.normal, 4, 5})) << c.name;
  }
  // a point without normals: the flag, the earlier vertices' outputs written
  Normals none({1, 1, 1});
  none.bldat[2 * 6 + 2] = 0;  // vertex 3, the second in the prism's order
  const Normals::Prism p = none.get(1);
  EXPECT_EQ(p.ierr, 1);
  EXPECT_EQ(p.chosen[0], 1);
  EXPECT_EQ(p.prism, A6{});
}

TEST(PrismGeo, AgainstLive) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 1000; ++i) {
    std::vector<double> x(9);
    for (double& v : x) v = u(rng) * (1 + 10 * (i % 7));
    double n1[3], a1 = 0, n2[3], a2 = 0;
    int flag = -1;
    grnofa2_(&x[0], &x[3], &x[6], n1, a1);
    getnrm2_(Cols<const double>(x.data(), 3), 1, 2, 3, n2, a2, 1e-30, flag);
    ASSERT_EQ(flag, 0);
    const double d = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
    EXPECT_NEAR(std::fabs(d), 1.0, 1e-12) << i;
    EXPECT_NEAR(a1, a2, 1e-12 * a2) << i;
  }
  // merged prisms: the three classifiers agree on the kind and give valid elements
  // (point 10 a top point merged from two or three, over the middle of the wall triangle)
  std::vector<double> x = right_prism();
  x.insert(x.end(), {0.33, 0.33, 1.0});
  const A6 cases[] = {{1, 2, 3, 10, 10, 9}, {1, 2, 3, 7, 10, 10}, {1, 2, 3, 10, 8, 10}, {1, 2, 3, 10, 10, 10},
                      {1, 2, 3, 7, 8, 9}};
  for (const A6& c : cases) {
    A6 a = c, b = c, g = c;
    int ta = 0, tb = 0, tg = 0, invalid = -1;
    double vg[3];
    cmpprism_(a.data(), ta);
    cmpprism_coo_(3, 10, Cols<const double>(x.data(), 3), b.data(), tb);
    genvol_(Cols<const double>(x.data(), 3), g.data(), tg, vg, invalid);
    const int kind_b = tb == 1 ? 3 : tb == 3 ? 1 : 2;  // cmpprism_coo_ numbers the kinds the other way round
    EXPECT_EQ(ta, kind_b);
    EXPECT_EQ(ta, tg);
    EXPECT_EQ(invalid, 0);
    for (const A6* e : {&a, &b, &g}) {
      double v[3];
      int ierr = -1;
      if (ta == 1) volprism_(3, 0, x.data(), e->data(), v, ierr);
      if (ta == 2) volpyram_(3, 0, x.data(), e->data(), v, ierr);
      if (ta == 3) ierr = measure(x, e->data()) > 0 ? 0 : 1;
      EXPECT_EQ(ierr, 0) << "kind " << ta;
    }
    std::cout << "  (";
    for (int v : c) std::cout << ' ' << v;
    std::cout << " ) kind " << ta << ": cmpprism_ ";
    for (int v : a) std::cout << v << ' ';
    std::cout << "| cmpprism_coo_ ";
    for (int v : b) std::cout << v << ' ';
    std::cout << "| genvol_ ";
    for (int v : g) std::cout << v << ' ';
    std::cout << '\n';
  }
}

TEST(PrismGeo, Stops) {
  // a corner whose normals all point away from the layer side
  {
    Normals n({-1.0, -1.0, -1.0});
    Normals::Prism p;
    p.prism.fill(-2), p.chosen.fill(-2);
    const auto [out, code] = capture::captured([&] {
      getfaprism_(3, n.x.data(), n.faces.data(), n.ln, n.lpoin.data(), 1, 1, p.place.data(), p.chosen.data(),
                  p.top.data(), p.prism.data(), p.ierr);
    });
    EXPECT_EQ(code, 13);
    EXPECT_NE(out.find("  ## ERROR: SELECNORM: CANNOT FIND A NORMAL "), std::string::npos) << out;
    EXPECT_EQ(p.prism, (A6{-2, -2, -2, -2, -2, -2}));
    EXPECT_EQ(p.chosen[0], -2);
  }
  // colours that do not fit the parametric volumes
  {
    const std::vector<double> x(18, 0.0);
    const std::vector<int> blcol = {1, 1, 1, 2, 2, 2}, blprv = {0, 0, 0, 1, 2, 3};
    const double n[3] = {0, 0, 1};
    const int t[4] = {1, 2, 3, 4};
    int tp[4] = {-1, -1, -1, -1};
    double poly[4] = {-1, -1, -1, -1}, cfac[3];
    auto [o3, c3] = capture::captured([&] { volparatyp3_(0, 3, 6, x.data(), blprv.data(), blcol.data(), t, n, tp, poly, cfac); });
    EXPECT_EQ(c3, 13);
    EXPECT_NE(o3.find("  ## ERROR: VOLPARATYP3: INVALID CONFIG "), std::string::npos) << o3;
    auto [o2, c2] = capture::captured([&] { permtyp2_(0, blcol.data(), t, tp); });
    EXPECT_EQ(c2, 13);
    EXPECT_NE(o2.find("  ## ERROR: PERMTYP2: INVALID CONFIG "), std::string::npos) << o2;
    EXPECT_NE(o2.find("INVALID CONFIG            3           1"), std::string::npos) << o2;
    EXPECT_EQ(tp[0], -1);
    EXPECT_EQ(poly[0], -1.0);
  }
  // signs of no configuration
  {
    const int o[3] = {1, 1, 1};
    int iconf = -1, nsh[3] = {-1, -1, -1};
    auto [out, code] = capture::captured([&] { getshellconfig_(o, iconf, nsh); });
    EXPECT_EQ(code, 13);
    EXPECT_NE(out.find("  ## ERROR: GETSHELLCONFIG: INVALID DECOMPOSITION "), std::string::npos);
    EXPECT_EQ(nsh[0], -1);
  }
  // the layer test: no vertex of the lower colour, and a ball that cannot be walked
  {
    const std::vector<int> bface = {1, 2, 3, 0}, fsufa = {0, 0, 0, 0}, vface = {1, 1, 1, 0, 0, 0, 0},
                           blcol = {1, 1, 1, 2, 2, 2, 3}, blnxt = {4, 5, 6, 0, 0, 0, 0}, none = {0, 0, 0, 0, 0, 0, 0};
    int r = -1;
    const int top[4] = {4, 5, 6, 7}, mixed[4] = {1, 2, 5, 6};
    auto [o1, c1] = capture::captured([&] {
      isinbl_(Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4), top, Vec1<const int>(vface.data()),
              Vec1<const int>(blcol.data()), Vec1<const int>(blnxt.data()), 1, 2, r);
    });
    EXPECT_EQ(c1, 13);
    EXPECT_NE(o1.find("  ## ERROR: THIS CASE SHOULD NOT EXIT "), std::string::npos) << o1;
    auto [o2, c2] = capture::captured([&] {
      isinbl_(Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4), mixed, Vec1<const int>(none.data()),
              Vec1<const int>(blcol.data()), Vec1<const int>(blnxt.data()), 1, 2, r);
    });
    EXPECT_EQ(c2, 13);
    EXPECT_NE(o2.find("  ## ERROR: ISINBL: CANNOT GET BALLFR OF POINT "), std::string::npos) << o2;
  }
}
