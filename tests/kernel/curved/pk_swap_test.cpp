#include "kernel/curved/pk_swap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_quality.hpp"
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
