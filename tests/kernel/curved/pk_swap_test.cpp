#include "kernel/curved/pk_swap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "pkfix.hpp"

namespace pkswap_test {

using pkfix::Fix;

// Straight nodes at the middles of the edges, and the stored qualities, after vertices moved.
void restraighten(Fix& fx) {
  for (int f = 1; f <= fx.m.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const double* a = fx.x(fx.tri(kTriEdgeVerts[k - 1][0] + 1, f));
      const double* b = fx.x(fx.tri(kTriEdgeVerts[k - 1][1] + 1, f));
      double* q = fx.x(fx.bfaho[3 * (f - 1) + kTriEdgeHo[k - 1]]);
      q[0] = (a[0] + b[0]) / 2, q[1] = (a[1] + b[1]) / 2;
    }
}
void fill_quality(Fix& fx) {
  for (int f = 1; f <= fx.m.nface; ++f)
    fx.fqual[f - 1] = p2_triqualaniso_(fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.coord, fx.m.met, f, 1, 0, 0, 0, 2);
}

struct Try {
  int tsted[3] = {-1, -1, -1};
  double q0[3] = {-7, -7, -7}, q1[3] = {-7, -7, -7}, g[3], n[3], w1[3], w2[3];
  int pairs[6] = {};
  int ierro = 0;
  void run(Fix& fx, int iface) {
    p2_try2dswp_(nullptr, fx.m.npoin, fx.m.nface, fx.m.coord, fx.m.met, fx.m.bface, fx.m.bfaho, fx.m.fsufa,
                 fx.m.lfasu, fx.m.fqual, iface, tsted, q0, q1, g, n, w1, w2, Cols<int>(pairs, 2), 0, 0, ierro);
  }
};

TEST(P2Try2dswp, EvaluatesOnlyFlippableEdges) {
  // The unit square: triangle 1 = (1, 2, 4), triangle 2 = (1, 4, 3), diagonal (1, 4) = edge 2 of 1.
  Fix fx;
  fx.square(1);
  fill_quality(fx);
  Try t;
  t.run(fx, 1);
  EXPECT_EQ(t.ierro, 0);
  EXPECT_EQ(t.tsted[0], 0);
  EXPECT_EQ(t.tsted[1], 1);
  EXPECT_EQ(t.tsted[2], 0);
  EXPECT_EQ(t.q0[0], -7) << "an open edge leaves its values";
  EXPECT_EQ(t.q1[2], -7);
  EXPECT_DOUBLE_EQ(t.q0[1], std::max(fx.fqual[0], fx.fqual[1]));
  EXPECT_NEAR(t.q1[1], t.q0[1], 1e-12) << "the other diagonal of a square gives the same triangles";
  EXPECT_EQ(t.pairs[2], 2);
  EXPECT_EQ(t.pairs[3], 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.g[i] + t.n[i] + t.w1[i] + t.w2[i], 4.0);

  // Another surface reference across the diagonal: nothing tested.
  fx.lfasu[1] = 2;
  Try r;
  r.run(fx, 1);
  EXPECT_EQ(r.tsted[1], 0);
  EXPECT_EQ(r.q1[1], -7);
  fx.lfasu[1] = 1;

  // Reflex at vertex 4, an end of the diagonal: the flipped triangle (2, 4, 3) is inverted.
  fx.x(4)[0] = 0.4, fx.x(4)[1] = 0.4;
  restraighten(fx);
  fill_quality(fx);
  Try v;
  v.run(fx, 1);
  EXPECT_EQ(v.tsted[1], 0);
  EXPECT_EQ(v.q1[1], 1e30);
  EXPECT_LT(v.q0[1], 1e29);

  // Bad triangles.
  Try b;
  b.run(fx, 3);
  EXPECT_EQ(b.ierro, 1);
  fx.bface[0] = 0;
  b.run(fx, 1);
  EXPECT_EQ(b.ierro, 2);
}

TEST(P2Try2dswp, QualitiesOfAnAnisotropicQuadrilateral) {
  // Stretched in x: the flip to the other diagonal of a 2 x 2 cell is evaluated for each inner edge.
  Fix fx;
  fx.square(2, 1.0, [](double, double, double* m) {
    const double v[6] = {16, 0, 0, 1, 0, 1};
    std::copy(v, v + 6, m);
  });
  fill_quality(fx);
  for (int f = 1; f <= fx.nface; ++f) {
    Try t;
    t.run(fx, f);
    for (int i = 1; i <= 3; ++i) {
      const int g = fx.fsufa[4 * (f - 1) + i - 1];
      EXPECT_EQ(t.tsted[i - 1], g > 0 ? 1 : 0) << f << " " << i;
      if (g <= 0) continue;
      EXPECT_DOUBLE_EQ(t.q0[i - 1], std::max(fx.fqual[f - 1], fx.fqual[g - 1]));
      EXPECT_GE(t.q1[i - 1], 1.0 - 1e-12);
      EXPECT_EQ(t.pairs[2 * (i - 1)], fx.tri(i, f));
    }
  }
}

TEST(P2Do2dswp, FlipsTheDiagonalOrRefuses) {
  Fix fx;
  fx.square(1);
  fill_quality(fx);
  const double area = fx.p2area_total();
  int ierro = 0;
  // Refusals: edge 0, an open edge, a dead triangle.
  p2_do2dswp_(fx.m, fx.back, *fx.w, 1, 1, 0, 0, ierro);
  EXPECT_EQ(ierro, 1);
  p2_do2dswp_(fx.m, fx.back, *fx.w, 1, 1, 1, 0, ierro);
  EXPECT_EQ(ierro, 1);
  EXPECT_EQ(fx.m.nface, 2);
  p2_do2dswp_(fx.m, fx.back, *fx.w, 1, 2, 2, 0, ierro);
  ASSERT_EQ(ierro, 0);
  EXPECT_EQ(fx.m.nface, 4);
  EXPECT_LE(fx.m.bface(1, 1), 0);
  EXPECT_LE(fx.m.bface(1, 2), 0);
  for (int f = 3; f <= 4; ++f) {
    bool has2 = false, has3 = false;
    for (int k = 1; k <= 3; ++k) has2 |= fx.m.bface(k, f) == 2, has3 |= fx.m.bface(k, f) == 3;
    EXPECT_TRUE(has2 && has3) << "the new diagonal (2, 3)";
  }
  pkfix::check_mesh(fx);
  EXPECT_NEAR(fx.p2area_total(), area, 1e-12);
  p2_do2dswp_(fx.m, fx.back, *fx.w, 1, 2, 2, 0, ierro);
  EXPECT_EQ(ierro, 1) << "a dead triangle";
}

}  // namespace pkswap_test

namespace pkswap_test {

// The flip pass over a whole mesh with its lists and counters.
struct Pass {
  Fix& fx;
  std::vector<int> l1, l2, srf, tagvol, coltet, bycode;
  std::vector<int> iopt = std::vector<int>(400, 0);
  std::vector<double> dopt = std::vector<double>(400, 0.0);
  P2Revisit rv;
  P2PassCounts cnt;
  int flag = 0;
  explicit Pass(Fix& f) : fx(f) {
    l1.assign(fx.mface, 0), l2.assign(fx.mface, 0);
    srf.assign(4, 0), tagvol.assign(2, 1), coltet.assign(1, 1), bycode.assign(200, 0);
    rv.mlist = fx.mface;
    rv.l1 = Vec1<int>(l1.data()), rv.l2 = Vec1<int>(l2.data());
    cnt.ncode = 200, cnt.bycode = bycode.data();
    at(dopt.data(), Dopt::geoapp) = 0.8;
  }
  void run(int mode = 0) {
    swpsrfedgep2_(fx.m, fx.back, *fx.w, dopt.data(), iopt.data(), 0, Vec1<const int>(srf.data()),
                  Vec1<const int>(tagvol.data()), Vec1<const int>(coltet.data()), mode, rv, cnt, flag);
  }
};

double worst(const Fix& fx) {
  double q = 0.0;
  for (int f = 1; f <= fx.m.nface; ++f)
    if (fx.m.bface(1, f) > 0) q = std::max(q, fx.m.fqual[f]);
  return q;
}

void sheared(double, double, double* m) {
  const double v[6] = {1, 0.8, 0, 1, 0, 1};  // (1, 1) long, (1, -1) short
  std::copy(v, v + 6, m);
}
void sheared_back(double, double, double* m) {
  const double v[6] = {1, -0.8, 0, 1, 0, 1};  // the diagonals (1, 1) already the short ones
  std::copy(v, v + 6, m);
}

TEST(Swpsrfedgep2, FlipsLowerTheWorstQualityAndListTheNewFaces) {
  Fix fx;
  fx.square(3, 1.0, sheared);
  fill_quality(fx);
  const double q0 = worst(fx), area = fx.p2area_total();
  const int nface0 = fx.m.nface;
  Pass p(fx);
  p.run();
  EXPECT_EQ(p.flag, 1);
  EXPECT_GT(p.cnt.done, 0);
  EXPECT_EQ(fx.m.nface, nface0 + 2 * p.cnt.done) << "each flip adds two faces, failures none";
  EXPECT_LT(worst(fx), q0);
  pkfix::check_mesh(fx);
  EXPECT_NEAR(fx.p2area_total(), area, 1e-12);
  // Both lists end with every face the flips made, in creation order.
  ASSERT_EQ(p.rv.n1, 2 * p.cnt.done);
  ASSERT_EQ(p.rv.n2, 2 * p.cnt.done);
  for (int i = 1; i <= p.rv.n1; ++i) {
    EXPECT_EQ(p.l1[i - 1], nface0 + i);
    EXPECT_EQ(p.l2[i - 1], nface0 + i);
  }
  // A second pass over the flipped faces finds nothing more worth flipping there... or improves.
  const double q1 = worst(fx);
  Pass again(fx);
  again.run();
  EXPECT_LE(worst(fx), q1);
}

// The 4 x 4 square with its inner vertices moved so that no two triangles make a parallelogram
// (the middles of the two diagonals of a pair differ), straight nodes, in the sheared metric.
void shaken_square(Fix& fx) {
  fx.square(4, 1.0, sheared);
  for (int j = 1; j < 4; ++j)
    for (int i = 1; i < 4; ++i) {
      double* p = fx.x(1 + i + 5 * j);
      p[0] += 0.06 * std::sin(3.1 * i + 1.7 * j), p[1] += 0.06 * std::cos(2.3 * i + 0.9 * j);
    }
  restraighten(fx);
  fill_quality(fx);
}

TEST(P2Do2dswp, TheFlipMakesTheQualityItWasJudgedBy) {
  // Every flip the evaluation finds valid, made on a fresh copy: the worse quality of the two
  // triangles it makes is the one the evaluation gave (the new diagonal's node at its middle).
  Fix probe;
  shaken_square(probe);
  int flips = 0;
  for (int f = 1; f <= probe.nface; ++f) {
    Try t;
    t.run(probe, f);
    for (int i = 1; i <= 3; ++i) {
      if (t.tsted[i - 1] != 1) continue;
      Fix fx;
      shaken_square(fx);
      const int nface0 = fx.m.nface;
      int ierro = 0;
      p2_do2dswp_(fx.m, fx.back, *fx.w, f, fx.tri(i, f), i, 0, ierro);
      if (ierro != 0) continue;
      ++flips;
      const double made = std::max(fx.m.fqual[nface0 + 1], fx.m.fqual[nface0 + 2]);
      EXPECT_NEAR(made, t.q1[i - 1], 1e-9 * made) << f << " " << i;
    }
  }
  EXPECT_GT(flips, 20);
}

TEST(Swpsrfedgep2, ASecondPassFlipsNothingBack) {
  // A pass started with an empty list sweeps all faces, then revisits the faces each sweep made
  // until nothing improves: a second pass over the whole mesh finds no flip (the revisits used to
  // start beyond the face count, so the faces of the first sweep were never looked at again).
  Fix fx;
  shaken_square(fx);
  Pass p(fx);
  p.run();
  EXPECT_GT(p.cnt.done, 0);
  pkfix::check_mesh(fx);
  Pass again(fx);
  again.run();
  EXPECT_EQ(again.cnt.done, 0);
}

TEST(Swpsrfedgep2, LeavesGoodFrozenAndBlockedFacesAlone) {
  struct Case {
    const char* what;
    void (*metric)(double, double, double*);
    int frozen;   // freeze flag of surface 1
    int blocked;  // every face owned by an element of a colour not adapted
  };
  const Case cases[] = {
      {"already the better diagonals", sheared_back, 0, 0},
      {"frozen surface", sheared, 1, 0},
      {"layer elements", sheared, 0, 1},
  };
  for (const Case& c : cases) {
    Fix fx;
    fx.square(2, 1.0, c.metric);
    fill_quality(fx);
    const int nface0 = fx.m.nface;
    Pass p(fx);
    p.srf[0] = c.frozen;
    if (c.blocked != 0) {
      for (int f = 1; f <= fx.nface; ++f) fx.bface[4 * (f - 1) + 3] = 1;
      p.tagvol[0] = 0;
    }
    p.run();
    EXPECT_EQ(p.cnt.done, 0) << c.what;
    EXPECT_EQ(fx.m.nface, nface0) << c.what;
    EXPECT_EQ(p.rv.n1, 0) << c.what;
  }
}

TEST(Swpsrfedgep2, ModeOneVisitsTheListOnly) {
  Fix fx;
  fx.square(3, 1.0, sheared);
  fill_quality(fx);
  Pass p(fx);
  p.run(1);  // empty list, mode 1: nothing to visit
  EXPECT_EQ(p.cnt.done, 0);
  // One listed face: its best flip, then the faces that flip made, and so on.
  p.l1[0] = 1;
  p.rv.n1 = 1;
  p.run(1);
  EXPECT_GE(p.cnt.done, 1);
  EXPECT_LE(fx.m.bface(1, 1), 0) << "the listed face was flipped";
  pkfix::check_mesh(fx);
}

}  // namespace pkswap_test
