#include "kernel/curved/p2_inveval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fixtures/capture.hpp"
#include "tests/kernel/curved/curvedfix.hpp"

namespace {

std::unique_ptr<InvP2Work> work() { return std::make_unique<InvP2Work>(); }

}  // namespace

TEST(P2InvEval, PointInsideAStraightTriangleInOneRun) {
  const double a[2] = {0.1, 0.0}, b[2] = {1.2, 0.2}, c[2] = {0.3, 1.0};
  const curvedfix::OneTri t = curvedfix::straight(a, b, c);
  auto w = work();
  const double l[3] = {0.2, 0.5, 0.3};
  const double P[2] = {l[0] * a[0] + l[1] * b[0] + l[2] * c[0], l[0] * a[1] + l[1] * b[1] + l[2] * c[1]};
  double coor[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3}, found[2], d2 = 0;
  int ierr = 5;
  am_invp2eval_newton_(t.c(), 2, t.tri, t.ho, P, found, d2, coor, 0, *w, ierr);
  EXPECT_EQ(ierr, 0);  // one run from the centroid, no tessellation point was made
  EXPECT_LE(d2, 1e-18);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(coor[k], l[k], 1e-9);
  EXPECT_NEAR(found[0], P[0], 1e-9);
  // a start outside the triangle is projected first: (2, -1, 0) becomes V1
  double c2[3] = {2, -1, 0};
  am_invp2eval_newton_(t.c(), 2, t.tri, t.ho, a, found, d2, c2, 0, *w, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(c2[0], 1.0, 1e-12);
}

TEST(P2InvEval, PointsInsideACurvedTriangleAreFound) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, c);
  t.node(4)[1] = -0.15;  // edge (1,2) bulges outwards
  t.node(5)[0] = 0.62;   // edge (2,3) too
  t.node(5)[1] = 0.62;
  auto w = work();
  const double ls[][3] = {{0.1, 0.8, 0.1}, {0.45, 0.45, 0.1}, {0.05, 0.05, 0.9}, {0.3, 0.3, 0.4}, {0.5, 0.5, 0.0}};
  for (const auto& l : ls) {
    double P[2];
    // the Lagrange map of the test triangle
    double* v[6] = {t.node(1), t.node(2), t.node(3), t.node(4), t.node(5), t.node(6)};
    for (int k = 0; k < 2; ++k)
      P[k] = v[0][k] * l[0] * (2 * l[0] - 1) + v[1][k] * l[1] * (2 * l[1] - 1) + v[2][k] * l[2] * (2 * l[2] - 1) +
             4 * (v[3][k] * l[0] * l[1] + v[4][k] * l[1] * l[2] + v[5][k] * l[0] * l[2]);
    double coor[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3}, found[2], d2 = 0;
    int ierr = 5;
    am_invp2eval_newton_(t.c(), 2, t.tri, t.ho, P, found, d2, coor, 0, *w, ierr);
    EXPECT_LE(ierr, 0);
    EXPECT_LE(d2, 1e-18);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(coor[k], l[k], 1e-7);
  }
}

TEST(P2InvEval, PointBeyondAnEdgeEndsByTheSuspectedOutsideRule) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  const curvedfix::OneTri t = curvedfix::straight(a, b, c);
  auto w = work();
  const double P[2] = {0.8, 0.6};  // beyond the edge (2,3), its foot (0.6, 0.4) inside the edge
  double coor[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3}, found[2], d2 = 0;
  int ierr = 0;
  const std::string out = capture::output_of([&] { am_invp2eval_newton_(t.c(), 2, t.tri, t.ho, P, found, d2, coor, 1, *w, ierr); });
  EXPECT_TRUE(capture::has(out, "  ## suspected outside ; hit edges (11,")) << out;
  EXPECT_EQ(ierr, -12);  // the eleventh run started from the tenth tessellation point of four refinements
  // the best point of the runs on that edge (the foot (0.6, 0.4) is 0.08 away; the runs, held on the
  // edge by the projection, stop near it: the edge evaluation refines it)
  EXPECT_GE(d2, 0.08);
  EXPECT_LT(d2, 0.081);
  EXPECT_LT(coor[0], 1e-12);
  EXPECT_NEAR(found[0] + found[1], 1.0, 1e-12);
  EXPECT_NEAR(d2, (P[0] - found[0]) * (P[0] - found[0]) + (P[1] - found[1]) * (P[1] - found[1]), 1e-15);
}

TEST(P2InvEval, EdgeTypes) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, c);
  t.node(4)[1] = -0.1;  // edge 3 = (1,2) curved: y = -0.4 x (1 - x)
  struct Case {
    const char* what;
    double P[2];
    int type;
    double start;  // weight of vertex 1 at the start
  };
  // "on the edge" needs an exact hit (a squared distance of at most 4.93e-31): the node itself
  const Case cases[] = {
      {"on the curved edge", {0.5, -0.1}, 0, 0.5},
      {"beyond its middle", {0.5, -0.4}, -1, 0.4},
      {"on the inner side", {0.5, 0.2}, -2, 0.4},
      {"past vertex 2", {1.5, -0.1}, 2, 0.4},
      {"past vertex 1", {-0.4, 0.05}, 1, 0.4},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    double coor[3] = {cs.start, 1.0 - cs.start, 0.0}, found[2];
    int type = 9, ierr = 9;
    am_invp2evaledge_(t.c(), 2, t.tri, t.ho, 3, cs.P, found, coor, 0, type, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(type, cs.type);
    EXPECT_EQ(coor[2], 0.0);
    EXPECT_NEAR(coor[0] + coor[1], 1.0, 1e-15);
  }
  // in 3-D an interior closest point stays -2 without the in/out test
  double coor[3] = {0.4, 0.6, 0.0}, found[3];
  const double P3[3] = {0.5, -0.4, 0.0};
  int type = 9, ierr = 9;
  am_invp2evaledge_(t.c(), 3, t.tri, t.ho, 3, P3, found, coor, 0, type, ierr);
  EXPECT_EQ(type, -2);
}

TEST(P2InvEval, SingleRunAndOlderEvaluation) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, c);
  const double P[2] = {0.25, 0.35};
  double coor[3] = {0.3, 0.3, 0.4}, found[2], fbest = 0;
  int ierr = 3;
  const double* n = t.coord.data();
  am_invp2eval_newton0_(2, n, n + 3, n + 6, n + 9, n + 12, n + 15, P, found, fbest, coor, 1e-12, 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_LE(fbest, 1e-18);
  EXPECT_NEAR(coor[0], 0.4, 1e-9);
  double c2[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
  am_invp2eval_(t.c(), 2, t.tri, t.ho, P, found, c2, 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(c2[1], 0.25, 1e-12);
  EXPECT_NEAR(c2[2], 0.35, 1e-12);
  // from vertex 1 towards a point beyond the edge (1,2): the step leaves at once, the edges are tried
  const double Q[2] = {0.5, -0.3};
  double c3[3] = {1, 0, 0};
  const std::string out = capture::output_of([&] { am_invp2eval_(t.c(), 2, t.tri, t.ho, Q, found, c3, 2, ierr); });
  EXPECT_TRUE(capture::has(out, " trying edge optimization on edge ")) << out;
  EXPECT_NEAR(found[0], 0.5, 1e-9);
  EXPECT_NEAR(found[1], 0.0, 1e-9);
}
