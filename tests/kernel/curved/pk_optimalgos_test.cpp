/*
 * Checks where the curved mid-edge nodes around an inserted or reused point end up. A case
 * prepares the hash in the workspace, builds the star of new triangles with proto_p2etoil2d_, then
 * lets proto_movehonodes_ place the nodes; the last test goes through fx.insert instead. Star and
 * mover share fx.w: lpext describes the nodes of the star, and w->move holds their candidate
 * positions, lengths and validity flags, so the star must come first. The rank helper tested first
 * is needed later to read those flags.
 */
#include "kernel/curved/pk_optimalgos.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/curved/aux_matexp.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "pkfix.hpp"

using pkfix::Fix;

namespace {

TEST(CurvedRelocation, Ranks) {
  const int ipins = 9;
  struct Case {
    int tri[3];
    int ipoin;
    int rank;
  } cases[] = {{{9, 1, 2}, 1, 1}, {{9, 1, 2}, 2, 2}, {{1, 9, 2}, 1, 1}, {{1, 9, 2}, 2, 2},
               {{1, 2, 9}, 1, 1}, {{1, 2, 9}, 2, 2}};
  for (const Case& c : cases) {
    int r[2] = {0, 0};
    // The rank is the place of ipoin among the two vertices left once ipins is skipped: in (1, 9,
    // 2) point 2 stands third but has rank 2. The same triangle is passed twice, so both answers
    // must agree.
    aux_get_movehonode_rank_(2, c.tri, c.tri, c.ipoin, ipins, r);
    EXPECT_EQ(r[0], c.rank);
    EXPECT_EQ(r[1], c.rank);
  }
}

// Star of a new point in its triangle and its neighbours, then the node mover.
int star_and_move(Fix& fx, double px, double py, std::vector<int>* cavout = nullptr) {
  const int f = fx.find(px, py);
  std::vector<int> cav = {f};
  for (int k = 1; k <= 3; ++k)
    if (fx.m.fsufa(k, f) > 0) cav.push_back(fx.m.fsufa(k, f));
  if (cavout != nullptr) *cavout = cav;
  const int ip = fx.add_point(px, py);
  // Read after add_point, so nextid is one past the inserted point.
  int ierro = 0, nextid = fx.m.npoin + 1;
  int lv = 0;
  am_inihshefr_(P2CavHash::kNhash, fx.w->hash.nlist, fx.w->hash.h());
  proto_p2etoil2d_(fx.m, fx.back, *fx.w, int(cav.size()), cav.data(), 0, nullptr, 0, nullptr, &lv, ip, nextid, 0, 1,
                   1e-12, 1, ierro);
  EXPECT_EQ(ierro, 0);
  // Starts at 0, so the 100 expected after the call must have been written by the mover.
  int itermax = 0;
  const double qpar[3] = {1, 1, 1};
  proto_movehonodes_(fx.m, fx.back, *fx.w, ip, 0, 1e-12, itermax, 2, qpar, ierro);
  EXPECT_EQ(itermax, 100);
  return ierro;
}

TEST(CurvedRelocation, UniformMetricKeepsTheMidpoint) {
  Fix fx;
  fx.square(4);
  // The 1 stands for the point star_and_move is about to add; the check below then allows one new
  // point per star node and no more.
  const int npoin0 = fx.m.npoin + 1;
  ASSERT_EQ(star_and_move(fx, 0.3, 0.1), 0);
  EXPECT_EQ(fx.m.npoin, fx.w->star.npopt + npoin0);  // no scratch point left
  const P2Star& s = fx.w->star;
  for (int k = 1; k <= s.npopt; ++k) {
    // Three candidates per node, stored as x, y pairs: node k = 2 starts at offset 6 and its third
    // candidate, the midpoint, at offset 10.
    const double* c1 = fx.w->move.cx + 6 * (k - 1);
    const double* c3 = c1 + 4;
    // A positive fourth entry is the second triangle on the node's edge. Candidate 1 is compared
    // with the midpoint only for such shared edges.
    if (s.lpext[4 * (k - 1) + 3] > 0) {
      EXPECT_NEAR(c1[0], c3[0], 1e-12);
      EXPECT_NEAR(c1[1], c3[1], 1e-12);
    }
    const int node = s.lpext[4 * (k - 1) + 1];
    EXPECT_NEAR(fx.x(node)[0], c3[0], 1e-12);
    EXPECT_NEAR(fx.x(node)[1], c3[1], 1e-12);
  }
}

TEST(CurvedRelocation, NodesOfOneTriangleKeepTheirPlace) {
  // Reconnection onto a cavity vertex: the two reused nodes lie in one new triangle each.
  Fix fx;
  fx.square(4, 1.0, [](double x, double, double* m) {
    const double h = 0.05 + 0.4 * x;
    const double v[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1};
    std::copy(v, v + 6, m);
  });
  // With 5 vertices a row this is vertex 13, in column 2 of row 2 counted from 0. The star is then
  // built from q + 1 = 14, an existing vertex, so no point is added first.
  const int q = 1 + 2 + 5 * 2;
  std::vector<int> ball;
  for (int g = 1; g <= fx.m.nface; ++g)
    for (int k = 1; k <= 3; ++k)
      if (fx.tri(k, g) == q) ball.push_back(g);
  int ierro = 0, nextid = fx.m.npoin + 1, lv = 0;
  am_inihshefr_(P2CavHash::kNhash, fx.w->hash.nlist, fx.w->hash.h());
  proto_p2etoil2d_(fx.m, fx.back, *fx.w, int(ball.size()), ball.data(), 0, nullptr, 0, nullptr, &lv, q + 1, nextid,
                   0, 1, 1e-12, 1, ierro);
  ASSERT_EQ(ierro, 0);
  const P2Star& s = fx.w->star;
  // The coordinates are copied because the mover works on the same array; a pointer would compare
  // the node with itself. The checks after the move ask for exact equality.
  const double w1[2] = {fx.x(s.wipo[1])[0], fx.x(s.wipo[1])[1]};
  int itermax = 0;
  const double qpar[3] = {1, 1, 1};
  proto_movehonodes_(fx.m, fx.back, *fx.w, q + 1, 0, 1e-12, itermax, 2, qpar, ierro);
  ASSERT_EQ(ierro, 0);
  EXPECT_EQ(fx.x(s.wipo[1])[0], w1[0]);
  EXPECT_EQ(fx.x(s.wipo[1])[1], w1[1]);
  for (int k = 1; k <= s.npopt; ++k) {
    if (s.lpext[4 * (k - 1) + 3] > 0) continue;
    // Only the midpoint (candidate 3) of this node is possible in its triangle.
    const int t = s.lpext[4 * (k - 1) + 2];
    // Nine flags per triangle, one for each pair of candidates of its two nodes. The candidate of
    // the rank 1 node is the fast index and that of the rank 2 node the slow one, so the
    // expression below picks the layout by rank. Candidates 1 and 2 of this node must be refused
    // whatever the other node takes.
    const signed char* vp = fx.w->move.valipos + 9 * (t - 1);
    int r[2];
    // Only one triangle is asked about, hence the null second one, and only r[0] is read.
    aux_get_movehonode_rank_(1, s.bfacl + 3 * (t - 1), nullptr, s.lpext[4 * (k - 1)], q + 1, r);
    for (int c = 1; c <= 2; ++c)
      for (int i = 1; i <= 3; ++i) EXPECT_EQ(r[0] == 1 ? vp[3 * (i - 1) + c - 1] : vp[3 * (c - 1) + i - 1], 0);
  }
}

TEST(CurvedRelocation, VaryingMetricShortensTheEdges) {
  Fix fx;
  fx.square(4, 1.0, [](double x, double y, double* m) {
    // At the inserted point (0.55, 0.3) this gives h = 0.02 + 0.15125 + 0.06 = 0.23125 along x,
    // and half of that along y because of the 4 in the metric.
    const double h = 0.02 + 0.5 * x * x + 0.2 * y;
    const double v[6] = {1 / (h * h), 0, 0, 4 / (h * h), 0, 1};
    std::copy(v, v + 6, m);
  });
  std::vector<int> cav;
  ASSERT_EQ(star_and_move(fx, 0.55, 0.3, &cav), 0);
  const P2Star& s = fx.w->star;
  int curved = 0;
  for (int k = 1; k <= s.npopt; ++k) {
    if (s.lpext[4 * (k - 1) + 3] < 1) continue;
    const double* c1 = fx.w->move.cx + 6 * (k - 1);
    const double l1 = fx.w->move.cl[3 * (k - 1)], l3 = fx.w->move.cl[3 * (k - 1) + 2];
    EXPECT_LE(l1, l3 + 1e-12);
    // Counts the nodes whose first candidate really left the midpoint. Without this count, a mover
    // that kept each midpoint would pass the length check above with equal lengths.
    if (std::hypot(c1[0] - c1[4], c1[1] - c1[5]) > 1e-6) ++curved;
  }
  EXPECT_GT(curved, 0);
}

TEST(CurvedRelocation, OperatorAlwaysRelocatesAnInsertion) {
  Fix fx;
  fx.square(4, 1.0, [](double x, double y, double* m) {
    const double h = 0.2 * (1.0 + 0.6 * x + 0.2 * y);
    const double v[6] = {1 / (h * h), 0, 0, 4 / (h * h), 0, 1};
    std::copy(v, v + 6, m);
  });
  const int f = fx.find(0.55, 0.3);
  std::vector<int> cav = {f};
  for (int k = 1; k <= 3; ++k)
    if (fx.m.fsufa(k, f) > 0) cav.push_back(fx.m.fsufa(k, f));
  const int ip = fx.add_point(0.55, 0.3);
  // Taken after add_point, so a node number above it was created by the insertion itself.
  const int npoin0 = fx.m.npoin;
  ASSERT_EQ(fx.insert(ip, cav, 1), 0);
  pkfix::check_mesh(fx);
  // Every node of a new edge between two new triangles ends at a candidate no longer than the
  // midpoint's curved edge; every new node got its metric from the background.
  const P2Star& s = fx.w->star;
  for (int k = 1; k <= s.npopt; ++k) {
    const int p = s.lpext[4 * (k - 1) + 1];
    EXPECT_GT(p, npoin0);
    EXPECT_GT(fx.met[6 * (p - 1)], 0.0);
    if (s.lpext[4 * (k - 1) + 3] < 1) continue;
    const double* c = fx.w->move.cx + 6 * (k - 1);
    const double* l = fx.w->move.cl + 3 * (k - 1);
    // Compared exactly: the node must hold the very coordinates of candidate 1 or 3, not a point
    // close to them. Both may be true when the candidates coincide, and the length check then
    // still applies.
    const bool at1 = fx.x(p)[0] == c[0] && fx.x(p)[1] == c[1];
    const bool at3 = fx.x(p)[0] == c[4] && fx.x(p)[1] == c[5];
    EXPECT_TRUE(at1 || at3);
    if (at1) {
      EXPECT_LE(l[0], l[2]);
    }
  }
}

}  // namespace
