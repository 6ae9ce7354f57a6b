#include "kernel/curved/pk_toposubs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/curved/p2_validity.hpp"
#include "kernel/curved/pk_optimalgos.hpp"
#include "fixtures/readers.hpp"
#include "pkfix.hpp"
#include "support/fatal.hpp"

using pkfix::Fix;

namespace {

// ---------------------------------------------------------------------------------------------
// Initial nodes.

struct IniMesh {
  std::vector<double> coord, met, bconr;
  std::vector<int> bface, bfaho, fsufa, bconi, lpoib, stamp, shell;
  int npoin = 0, nboun = 0;
  StampCounter counter{1};
  int run(int nface, int mpoin) {
    int ierro = 0;
    c2d_inihonodes_(mpoin, mpoin, npoin, nboun, nface, Cols<double>(coord.data(), 3), Cols<double>(met.data(), 6),
                    Cols<const int>(bface.data(), 4), Cols<int>(bfaho.data(), 3), Cols<const int>(fsufa.data(), 4),
                    Cols<int>(bconi.data(), 4), Cols<double>(bconr.data(), 3), Vec1<int>(lpoib.data()),
                    Vec1<int>(stamp.data()), counter, 100, Vec1<int>(shell.data()), ierro);
    return ierro;
  }
};

// One triangle (points 1-3) or two triangles sharing edge (2, 4) ... with point types.
IniMesh ini_mesh(int ntri, int room) {
  IniMesh m;
  const double pts[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const int np = ntri == 1 ? 3 : 4;
  const int mp = np + room;
  m.coord.assign(3 * mp, 0.0);
  m.met.assign(6 * mp, 0.0);
  m.bconi.assign(4 * mp, 0);
  m.bconr.assign(3 * mp, 0.0);
  m.lpoib.assign(mp, 0);
  for (int p = 1; p <= np; ++p) {
    m.coord[3 * (p - 1)] = pts[p - 1][0];
    m.coord[3 * (p - 1) + 1] = pts[p - 1][1];
    const double d = p == 1 ? 1.0 : 4.0;
    const double v[6] = {d, 0, 0, d, 0, d};
    std::copy(v, v + 6, m.met.begin() + 6 * (p - 1));
    m.lpoib[p - 1] = p;
    m.bconi[4 * (p - 1)] = p;
    m.bconi[4 * (p - 1) + 3] = p == 3 ? 2 : 0;  // point 3 a surface point, the others corners
    m.bconr[3 * (p - 1)] = 10.0 * p;
  }
  m.npoin = m.nboun = np;
  m.bface = {1, 2, 3, 0, 2, 4, 3, 0};
  m.fsufa = {0, 0, 0, 0, 0, 0, 0, 0};
  if (ntri == 2) {
    m.fsufa[0] = 2;  // edge 1 of triangle 1 is (2, 3)
    m.fsufa[4 + 1] = 1;  // edge 2 of triangle 2 is (3, 2)
  }
  m.bfaho.assign(6, 0);
  m.stamp.assign(2, 0);
  m.shell.assign(100, 0);
  return m;
}

TEST(CurvedIniNodes, SlotsSharingTypesMetricsAndCapacity) {
  {
    IniMesh m = ini_mesh(1, 10);
    ASSERT_EQ(m.run(1, 13), 0);
    EXPECT_EQ(m.npoin, 6);
    EXPECT_EQ(m.bfaho[1], 4);  // edge 1 (2, 3) in slot 2
    EXPECT_EQ(m.bfaho[2], 5);  // edge 2 (3, 1) in slot 3
    EXPECT_EQ(m.bfaho[0], 6);  // edge 3 (1, 2) in slot 1
    EXPECT_EQ(m.counter.value, 2);
    // Node 6 between the corners 1 and 2: type 1, metric diag(2) from diag(1) and diag(4).
    EXPECT_EQ(m.bconi[4 * 5 + 3], 1);
    EXPECT_EQ(m.bconi[4 * 5], 6);
    EXPECT_EQ(m.lpoib[5], 6);
    EXPECT_EQ(m.bconr[3 * 5], 10.0);
    for (int r : {0, 3, 5}) EXPECT_NEAR(m.met[6 * 5 + r], 2.0, 1e-12);
    EXPECT_NEAR(m.met[6 * 5 + 1], 0.0, 1e-12);
    EXPECT_NEAR(m.coord[3 * 5], 0.5, 1e-15);
    // Node 4 between point 2 (corner) and point 3 (surface point of type 2): type 2.
    EXPECT_EQ(m.bconi[4 * 3 + 3], 2);
  }
  {
    IniMesh m = ini_mesh(2, 10);
    ASSERT_EQ(m.run(2, 14), 0);
    EXPECT_EQ(m.npoin, 4 + 5);
    EXPECT_EQ(m.bfaho[1], 5);      // triangle 1 edge (2, 3)
    EXPECT_EQ(m.bfaho[3 + 2], 5);  // triangle 2 edge (3, 2) in slot 3
  }
  {
    IniMesh m = ini_mesh(1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.run(1, 4), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not enough space for ho node creation"), std::string::npos);
    EXPECT_EQ(m.npoin, 4);
    EXPECT_EQ(m.bfaho[1], 4);
    EXPECT_EQ(m.bfaho[2], 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Cavity check.

int verif(Fix& fx, int ipins, std::vector<int> cav, std::vector<int> lines, int iverb = 0, int* nlinf = nullptr) {
  int ierro = 0, mem = 0, npdel = 0, nl = 0;
  std::vector<int> lv(lines.size() / 2 + 1, 0);
  int lpdel[512];
  aux_verifcav_(fx.m, ipins, int(cav.size()), cav.data(), int(lines.size() / 2), nl, lines.data(), lv.data(), 512,
                npdel, lpdel, *fx.w, 1e-12, iverb, 1, ierro, mem);
  if (nlinf != nullptr) *nlinf = nl;
  EXPECT_EQ(npdel, 0);
  return ierro;
}

TEST(CurvedCavityCheck, VerdictsAndScaling) {
  for (double s : {1.0, 1000.0}) {
    Fix fx;
    fx.square(4, s);
    const int f1 = fx.find(0.3 * s, 0.1 * s), f2 = fx.find(0.8 * s, 0.7 * s);
    const int a = fx.tri(1, f1), b = fx.tri(2, f1);
    int g = 0;  // the neighbour of f1 across edge 3 (a, b), if any
    for (int k = 1; k <= 3; ++k)
      if (fx.m.fsufa(k, f1) > 0) g = fx.m.fsufa(k, f1);
    const int ip = fx.add_point(0.3 * s, 0.1 * s);
    EXPECT_EQ(verif(fx, ip, {0}, {}), 23);
    EXPECT_EQ(verif(fx, ip, {f1, f1}, {}), 25);
    EXPECT_EQ(verif(fx, ip, {f2}, {}), 8);
    EXPECT_EQ(verif(fx, ip, {f1}, {1, 2}), 26);
    EXPECT_EQ(verif(fx, ip, {f1}, {}), 0);
    const int mark = fx.mark.value;
    EXPECT_EQ(fx.fmark[f1 - 1], mark);
    EXPECT_EQ(fx.pmark[a - 1], mark);
    EXPECT_EQ(fx.pmark[b - 1], mark);
    // A line edge between two cavity triangles.
    int c = 0, d = 0;
    for (int k = 1; k <= 3; ++k)
      if (fx.m.fsufa(k, f1) == g) {
        static const int e[3][2] = {{2, 3}, {3, 1}, {1, 2}};
        c = fx.tri(e[k - 1][0], f1);
        d = fx.tri(e[k - 1][1], f1);
      }
    EXPECT_EQ(verif(fx, ip, {f1, g}, {c, d}), 22);
    // (a, b) with (b, a): one line edge, with the warning.
    testing::internal::CaptureStdout();
    int nl = 0;
    EXPECT_EQ(verif(fx, a, {f1}, {a, b, b, a}, 1, &nl), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(nl, 1);
    EXPECT_NE(out.find(" ## aux_verifcav WARNING duplicate lines were given"), std::string::npos);
    fx.bface[4 * (f2 - 1)] = 0;
    EXPECT_EQ(verif(fx, ip, {f2}, {}), 24);
  }
}

TEST(CurvedCavityCheck, InvalidCavityTriangleIsAnInternalError) {
  Fix fx;
  fx.square(2);
  const int f = fx.find(0.3, 0.1);
  // Push the node of edge 1 across vertex 1.
  const int node = fx.m.bfaho(2, f);
  const double* v1 = fx.m.coord.col(fx.tri(1, f));
  const double* v2 = fx.m.coord.col(fx.tri(2, f));
  const double* v3 = fx.m.coord.col(fx.tri(3, f));
  for (int r = 0; r < 2; ++r) fx.x(node)[r] = v1[r] - 0.8 * (0.5 * (v2[r] + v3[r]) - v1[r]);
  testing::internal::CaptureStdout();
  try {
    verif(fx, fx.tri(1, f), {f}, {});
    ADD_FAILURE() << "no stop";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" ## aux_verifcav CAUGHT INVALID P2 FACE !!!"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Star.

int star(Fix& fx, int ip, std::vector<int> cav, std::vector<int> lgerh = {}, std::vector<int> lines = {}) {
  int ierro = 0, nextid = fx.m.npoin + (fx.m.bface(1, cav[0]) > 0 && ip <= fx.m.npoin ? 1 : 1);
  std::vector<int> lv(lines.size() / 2 + 1, 0);
  am_inihshefr_(P2CavHash::kNhash, fx.w->hash.nlist, fx.w->hash.h());
  proto_p2etoil2d_(fx.m, fx.back, *fx.w, int(cav.size()), cav.data(), int(lgerh.size() / 3), lgerh.data(),
                   int(lines.size() / 2), lines.data(), lv.data(), ip, nextid, 0, 1, 1e-12, 1, ierro);
  return ierro;
}

TEST(CurvedStar, OneTriangleReconnectionAndLines) {
  Fix fx;
  fx.square(4);
  const int f = fx.find(0.3, 0.1);
  const int ip = fx.add_point(0.3, 0.1);
  ASSERT_EQ(star(fx, ip, {f}), 0);
  const P2Star& s = fx.w->star;
  EXPECT_EQ(s.nfopt, 3);
  EXPECT_EQ(s.npopt, 3);
  EXPECT_EQ(s.nwipo, 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(s.lpext[4 * k + 2], 0);
    EXPECT_GT(s.lpext[4 * k + 3], 0);
  }
  for (int t = 0; t < 3; ++t) {
    int zeros = 0;
    for (int k = 0; k < 3; ++k) zeros += s.fsufl[3 * t + k] == 0;
    EXPECT_EQ(zeros, 1);  // the old edge
  }

  // Reconnection onto a cavity vertex: the ball of an interior vertex q, ipins a neighbour of q.
  Fix fr;
  fr.square(4);
  const int q = 1 + 2 + 5 * 2;  // (0.5, 0.5)
  std::vector<int> ball;
  for (int g = 1; g <= fr.m.nface; ++g)
    for (int k = 1; k <= 3; ++k)
      if (fr.tri(k, g) == q) ball.push_back(g);
  const int ipn = q + 1;
  ASSERT_EQ(star(fr, ipn, ball), 0);
  const P2Star& r = fr.w->star;
  EXPECT_EQ(r.nwipo, 2);
  EXPECT_EQ(r.nfopt, int(ball.size()) - 2);
  int reused = 0;
  for (int k = 0; k < r.npopt; ++k) {
    const int node = r.lpext[4 * k + 1];
    if (node == r.wipo[1] || node == r.wipo[3]) {
      ++reused;
      EXPECT_EQ(r.lpext[4 * k + 3], 0);
      EXPECT_LE(node, fr.npoin);
    }
  }
  EXPECT_EQ(reused, 2);

  // More than two cavity-boundary edges through ipins (two triangles meeting at ipins only): 2.
  Fix fb;
  fb.square(4);
  const int v = 1 + 2 + 5 * 2;
  int h1 = 0, h2 = 0;
  for (int t = 1; t <= fb.m.nface; ++t)
    for (int k = 1; k <= 3; ++k)
      if (fb.tri(k, t) == v) {
        if (h1 == 0) {
          h1 = t;
        } else if (h2 == 0) {
          bool shares = false;
          for (int l = 1; l <= 3; ++l)
            for (int j = 1; j <= 3; ++j) shares = shares || (fb.tri(l, t) == fb.tri(j, h1) && fb.tri(l, t) != v);
          if (!shares) h2 = t;
        }
      }
  ASSERT_GT(h2, 0);
  EXPECT_EQ(star(fb, v, {h1, h2}), 2);
}

TEST(CurvedStar, PointOnALineEdgeEntersItsHalves) {
  Fix fx;
  fx.square(4);
  const int f = fx.find(0.3, 0.1);
  int g = 0, ke = 0;
  for (int k = 1; k <= 3; ++k)
    if (fx.m.fsufa(k, f) > 0) {
      g = fx.m.fsufa(k, f);
      ke = k;
    }
  static const int e[3][2] = {{2, 3}, {3, 1}, {1, 2}};
  const int a = fx.tri(e[ke - 1][0], f), b = fx.tri(e[ke - 1][1], f);
  // Point on edge (a, b): lines (a, ip), (ip, b); the cavity f only, ipins an end of the lines.
  (void)g;
  const double* pa = fx.m.coord.col(a);
  const double* pb = fx.m.coord.col(b);
  const double* pc = fx.m.coord.col(fx.tri(ke, f));
  const int ip = fx.add_point(0.49 * (pa[0] + pb[0]) + 0.02 * pc[0], 0.49 * (pa[1] + pb[1]) + 0.02 * pc[1]);
  ASSERT_EQ(star(fx, ip, {f}, {}, {a, b}), 0);
  const P2CavHash& hh = fx.w->hash;
  int ir = 0, ie = 0;
  for (int v : {a, b}) {
    am_findhshefr_(std::min(v, ip), std::max(v, ip), P2CavHash::kNhash, Vec1<const int>(hh.heads),
                   Cols<const int>(hh.rec, 6), ir, ie);
    EXPECT_GT(ir, 0);
    EXPECT_EQ(hh.rec[6 * (ir - 1) + 4], -1);
  }
  EXPECT_EQ(fx.w->star.nfopt, 2);
}

TEST(CurvedStar, TooLargeAStarFailsTheOperation) {
  // A strip of 1100 cells (2200 triangles): the whole strip as the cavity.
  Fix fx;
  const int n = 1100;
  fx.mpoin = 2 * (n + 1) + 3 * 2 * n + 4000;
  fx.mboun = fx.mpoin;
  fx.mface = 2 * n + 3000;
  fx.coord.assign(3 * fx.mpoin, 0.0);
  fx.met.assign(6 * fx.mpoin, 0.0);
  for (int j = 0; j <= 1; ++j)
    for (int i = 0; i <= n; ++i) {
      const int p = 1 + i + (n + 1) * j;
      fx.coord[3 * (p - 1)] = double(i) / n;
      fx.coord[3 * (p - 1) + 1] = j * 0.001;
      const double v[6] = {1, 0, 0, 1, 0, 1};
      std::copy(v, v + 6, fx.met.begin() + 6 * (p - 1));
    }
  fx.npoin = 2 * (n + 1);
  fx.bface.assign(4 * fx.mface, 0);
  fx.fsufa.assign(4 * fx.mface, 0);
  for (int i = 0; i < n; ++i) {
    const int a = 1 + i, b = 2 + i, c = b + n + 1, d = a + n + 1;
    const int t[6] = {a, b, c, a, c, d};
    std::copy(t, t + 3, fx.bface.begin() + 4 * fx.nface++);
    std::copy(t + 3, t + 6, fx.bface.begin() + 4 * fx.nface++);
  }
  pkfix::link(fx.nface, fx.bface, fx.fsufa);
  fx.finish();
  std::vector<int> cav;
  for (int f = 1; f <= fx.nface; ++f) cav.push_back(f);
  const int ip = fx.add_point(0.5 / n, 0.0003);
  const int npoin0 = fx.m.npoin, nface0 = fx.m.nface;
  testing::internal::CaptureStdout();
  const int code = fx.insert(ip, cav);
  testing::internal::GetCapturedStdout();
  // A star has one node record per cavity-boundary vertex, so the 513th record comes before the
  // 1025th triangle: the full node list fails the operation (121 + 3).
  EXPECT_EQ(code, 124);
  EXPECT_EQ(fx.m.npoin, npoin0);
  EXPECT_EQ(fx.m.nface, nface0);
}

// ---------------------------------------------------------------------------------------------
// The operator.

TEST(CurvedCavity, InsertionsKeepEveryInvariant) {
  Fix fx;
  fx.square(6);
  const double total = fx.p2area_total();
  const double pts[][2] = {{0.31, 0.12}, {0.52, 0.47}, {0.77, 0.61}, {0.41, 0.38}, {0.25, 0.8}};
  for (const auto& p : pts) {
    const int f = fx.find(p[0], p[1]);
    ASSERT_GT(f, 0);
    std::vector<int> cav = {f};
    for (int k = 1; k <= 3; ++k)
      if (fx.m.fsufa(k, f) > 0) cav.push_back(fx.m.fsufa(k, f));
    const int ip = fx.add_point(p[0], p[1]);
    const int nface0 = fx.m.nface, mark0 = fx.mark.value;
    ASSERT_EQ(fx.insert(ip, cav), 0);
    pkfix::check_mesh(fx);
    EXPECT_GT(fx.mark.value, mark0 + 3);
    for (int c : cav) EXPECT_EQ(fx.fqual[c - 1], -1.0);
    for (int f2 = nface0 + 1; f2 <= fx.m.nface; ++f2) {
      EXPECT_EQ(fx.m.bface(4, f2), 0);
      EXPECT_EQ(fx.m.fsufa(4, f2), 0);
      for (int v = 1; v <= 3; ++v) {
        const int g = fx.germ[fx.m.bface(v, f2) - 1];
        EXPECT_GT(g, nface0);
      }
      EXPECT_GT(fx.fqual[f2 - 1], 0.0);
      EXPECT_GT(fx.farea[f2 - 1], 0.0);
    }
    EXPECT_NEAR(fx.p2area_total(), total, 1e-12);
  }
}

TEST(CurvedCavity, ReconnectionAndFlip) {
  Fix fx;
  fx.square(4);
  const int q = 1 + 2 + 5 * 2;
  std::vector<int> ball;
  for (int g = 1; g <= fx.m.nface; ++g)
    for (int k = 1; k <= 3; ++k)
      if (fx.tri(k, g) == q) ball.push_back(g);
  ASSERT_EQ(fx.insert(q + 1, ball), 0);
  pkfix::check_mesh(fx);

  // A flip: two triangles across an interior edge (a, b); ipins the vertex of the first opposite
  // the edge, one lgerh record for the end a.
  Fix fl;
  fl.square(4);
  const int f = fl.find(0.3, 0.1);
  int g = 0, ke = 0;
  for (int k = 1; k <= 3; ++k)
    if (fl.m.fsufa(k, f) > 0) {
      g = fl.m.fsufa(k, f);
      ke = k;
    }
  static const int e[3][2] = {{2, 3}, {3, 1}, {1, 2}};
  static const int slot[3] = {2, 3, 1};
  const int a = fl.tri(e[ke - 1][0], f);
  const int ipins = fl.tri(ke, f);
  const int ke2 = e[ke - 1][1] == 1 ? 2 : (e[ke - 1][1] == 2 ? 3 : 1);  // edge (ipins, a) of f
  (void)ke2;
  int node = 0;
  for (int k = 1; k <= 3; ++k) {
    const int c = fl.tri(e[k - 1][0], f), d = fl.tri(e[k - 1][1], f);
    if ((c == a && d == ipins) || (c == ipins && d == a)) node = fl.m.bfaho(slot[k - 1], f);
  }
  const double xn[2] = {fl.x(node)[0], fl.x(node)[1]};
  const int npoin0 = fl.m.npoin;
  ASSERT_EQ(fl.insert(ipins, {f, g}, 0, 0, 1, 1, {1, a, node}), 0);
  pkfix::check_mesh(fl);
  EXPECT_EQ(fl.m.nface, 2 * 16 + 2);
  EXPECT_EQ(fl.m.npoin, npoin0 + 1);  // the new diagonal's node
  EXPECT_EQ(fl.x(node)[0], xn[0]);
  EXPECT_EQ(fl.x(node)[1], xn[1]);
}

TEST(CurvedCavity, FailuresChangeNothing) {
  Fix fx;
  fx.square(4);
  // Two triangles not star-shaped from a point in the first: a third triangle far away.
  const int f = fx.find(0.3, 0.1);
  int g = 0;
  for (int k = 1; k <= 3; ++k)
    if (fx.m.fsufa(k, f) > 0) g = fx.m.fsufa(k, f);
  int far = fx.find(0.9, 0.8);
  for (int k = 1; k <= 3; ++k)
    if (fx.m.fsufa(k, far) > 0) far = fx.m.fsufa(k, far);
  const std::vector<int> b0 = fx.bface, h0 = fx.bfaho, n0 = fx.fsufa;
  const std::vector<double> m0 = fx.met;
  const int nedge0 = fx.edges->nedge;
  const int ip = fx.add_point(0.3, 0.1);
  const int npoin0 = fx.m.npoin, nface0 = fx.m.nface;
  testing::internal::CaptureStdout();
  const int code = fx.insert(ip, {f, g, far}, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 47);  // no configuration of the inverted triangles
  EXPECT_EQ(fx.m.npoin, npoin0);
  EXPECT_EQ(fx.m.nface, nface0);
  for (int i = 0; i < 4 * nface0; ++i) EXPECT_EQ(fx.bface[i], b0[i]);
  for (int i = 0; i < 4 * nface0; ++i) ASSERT_EQ(fx.fsufa[i], n0[i]);
  for (int i = 0; i < 3 * nface0; ++i) ASSERT_EQ(fx.bfaho[i], h0[i]);
  for (int i = 0; i < 6 * (npoin0 - 1); ++i) ASSERT_EQ(fx.met[i], m0[i]);
  EXPECT_EQ(fx.edges->nedge, nedge0);
}

TEST(CurvedCavity, QualityBoundAndFlipWithoutRelocation) {
  Fix probe;
  probe.square(4);
  const int f = probe.find(0.3, 0.1);
  const int ip = probe.add_point(0.3, 0.1);
  ASSERT_EQ(probe.insert(ip, {f}), 0);
  double worst = 0.0;
  for (int t = probe.nface + 1; t <= probe.m.nface; ++t) worst = std::max(worst, probe.fqual[t - 1]);
  for (int pass = 0; pass < 2; ++pass) {
    Fix fx;
    fx.square(4);
    const int ff = fx.find(0.3, 0.1);
    const int ipx = fx.add_point(0.3, 0.1);
    const double bound = pass == 0 ? worst : worst * (1 - 1e-9);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fx.insert(ipx, {ff}, 1, 1, bound, 1.0), pass == 0 ? 0 : 96);
    testing::internal::GetCapturedStdout();
  }
}

// The bound on the new edges through the inserted point: the shortest of them, measured as the
// curved edge lists measure it, passes a bound just under it and is refused at it, with the mesh
// left as it was; the bound holds for one caller only while set.
TEST(CurvedCavity, ShortNewEdgeBoundRefusesTheEdgeTheCollapseWouldTake) {
  auto shortest_new = [](Fix& fx, int ip, int nface0) {
    double s = 1e30;
    for (int f = nface0 + 1; f <= fx.m.nface; ++f)
      for (int k = 1; k <= 3; ++k) {
        const int a = fx.tri(kTriEdgeVerts[k - 1][0] + 1, f), b = fx.tri(kTriEdgeVerts[k - 1][1] + 1, f);
        if (a == ip || b == ip)
          s = std::min(s, p2_edge_length_(fx.m.coord, fx.m.met, a, fx.m.bfaho(kTriEdgeHo[k - 1] + 1, f), b));
      }
    return s;
  };
  Fix probe;
  probe.square(4);
  const int ip0 = probe.add_point(0.3, 0.1);
  const int nf0 = probe.m.nface;
  ASSERT_EQ(probe.insert(ip0, {probe.find(0.3, 0.1)}), 0);
  const double shortest = shortest_new(probe, ip0, nf0);
  ASSERT_LT(shortest, 1e29);
  for (const bool refused : {false, true}) {
    Fix fx;
    fx.square(4);
    const int f = fx.find(0.3, 0.1);
    const std::vector<int> b0 = fx.bface;
    const int ip = fx.add_point(0.3, 0.1);
    const int npoin0 = fx.m.npoin, nface0 = fx.m.nface;
    fx.w->short_new_edge = refused ? shortest : shortest * (1 - 1e-9);
    testing::internal::CaptureStdout();
    const int code = fx.insert(ip, {f});
    testing::internal::GetCapturedStdout();
    fx.w->short_new_edge = 0.0;
    if (!refused) {
      EXPECT_EQ(code, 0);
      EXPECT_NEAR(shortest_new(fx, ip, nface0), shortest, 1e-12);
      continue;
    }
    EXPECT_EQ(code, kP2ShortNewEdgeExit);
    EXPECT_EQ(fx.m.npoin, npoin0);
    EXPECT_EQ(fx.m.nface, nface0);
    for (int i = 0; i < 4 * nface0; ++i) ASSERT_EQ(fx.bface[i], b0[i]);
    EXPECT_EQ(fx.insert(ip, {f}), 0) << "unset, the bound refuses nothing";
  }
}

TEST(CurvedNeighbours, FlipLinksAndFullHash) {
  // A flip by hand: triangles (1, 2, 3) and (2, 4, 3) of a unit square become (1, 2, 4), (1, 4, 3).
  Fix fx;
  fx.square(1);
  ASSERT_EQ(fx.m.nface, 2);  // (1, 2, 4) and (1, 4, 3) with the grid's diagonal (1, 4)
  const int nface0 = 2;
  const int nt[2][3] = {{1, 2, 3}, {2, 4, 3}};
  for (int t = 0; t < 2; ++t)
    for (int r = 0; r < 3; ++r) fx.m.bface(r + 1, nface0 + 1 + t) = nt[t][r];
  fx.m.nface = 4;
  int fsufl[6] = {2, 0, 0, 0, 1, 0};  // across (2, 3): edge 1 of the first, edge 2 of the second
  const int cav[2] = {1, 2};
  int ierro = 0;
  am_inihshefr_(P2CavHash::kNhash, fx.w->hash.nlist, fx.w->hash.h());
  aux_makeneighs_(fx.m, nface0, fsufl, 2, cav, fx.w->hash, 0, ierro);
  ASSERT_EQ(ierro, 0);
  EXPECT_EQ(fx.m.fsufa(1, 3), 4);
  EXPECT_EQ(fx.m.fsufa(2, 4), 3);
  for (int k = 2; k <= 3; ++k) EXPECT_EQ(fx.m.fsufa(k, 3), 0);  // open edges
  for (int f = 1; f <= 2; ++f)
    for (int k = 1; k <= 3; ++k) EXPECT_NE(fx.m.fsufa(k, f) > 0 && fx.m.fsufa(k, f) <= 2, true);
  // A full hash.
  fx.w->hash.nlist = P2CavHash::kMlist;
  testing::internal::CaptureStdout();
  aux_makeneighs_(fx.m, nface0, fsufl, 2, cav, fx.w->hash, 0, ierro);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierro, 101);
}

TEST(CurvedCavity, EmptyStarSkipsTheMetricStep) {
  // ipins a vertex of the only cavity triangle, the opposite edge a line edge: no new triangle.
  Fix fx;
  fx.square(2);
  const int f = fx.find(0.3, 0.1);
  const int nface0 = fx.m.nface;
  EXPECT_EQ(fx.insert(fx.tri(1, f), {f}, 1, 0, 1, 1, {}, {fx.tri(2, f), fx.tri(3, f)}), 0);
  EXPECT_EQ(fx.w->star.npopt, 0);
  EXPECT_EQ(fx.m.nface, nface0);
  EXPECT_EQ(fx.m.bface(1, f), 0);
}

TEST(CurvedCavity, DebugLevelTwoWritesItsMeshesAndChecks) {
  readers::InDir dir("curved_cavity_debug");
  ASSERT_TRUE(dir.ok());
  Fix fx;
  fx.square(3);
  const int f = fx.find(0.3, 0.1);
  const int ip = fx.add_point(0.3, 0.1);
  int ierro = 0, lv = 0;
  const int cav[1] = {f};
  testing::internal::CaptureStdout();
  proto_p2inser2d_(fx.m, fx.back, *fx.w, ip, 1, cav, 0, nullptr, 0, nullptr, &lv, 1, 2, 1.0, 1.0, 0, 1, ierro);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierro, 0);
  EXPECT_NE(out.find("proto_p2inser2d end nfac0 = "), std::string::npos);
  EXPECT_NE(out.find(" ## costly debug on quality"), std::string::npos);
  for (const char* name : {"cuni0.meshb", "p2cav0.meshb", "p2cav2.meshb", "cunit.meshb"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  pkfix::check_mesh(fx);
}

TEST(CurvedCavity, InsertionsIntoACurvedAnnulus) {
  Fix fx;
  fx.annulus(16, 3);
  pkfix::check_mesh(fx);
  const double total = fx.p2area_total();
  const double pi = std::acos(-1.0);
  int done = 0;
  for (int i = 0; i < 12; ++i) {
    const double r = 1.2 + 0.05 * (i % 5), t = 2 * pi * (i + 0.37) / 12;
    const int f = fx.find(r * std::cos(t), r * std::sin(t));
    if (f == 0) continue;
    std::vector<int> cav = {f};
    for (int k = 1; k <= 3; ++k)
      if (fx.m.fsufa(k, f) > 0) cav.push_back(fx.m.fsufa(k, f));
    const int ip = fx.add_point(r * std::cos(t), r * std::sin(t));
    const int code = fx.insert(ip, cav);
    if (code != 0) {
      fx.m.npoin -= 1;
      continue;
    }
    ++done;
    pkfix::check_mesh(fx);
    EXPECT_NEAR(fx.p2area_total(), total, 1e-12 * total);
  }
  EXPECT_GT(done, 6);
}

}  // namespace

TEST(CurvedCavity, NoNewTriangleNearTheSingularLimit) {
  // Triangle f of the square with the node of one edge bulged into it; points just beyond the
  // bulge. Each insertion either fails with the counts kept, or leaves every new triangle valid,
  // straight-valid and with a corner Jacobian ratio of at least the floor (or the cavity's own);
  // some succeed, and some are refused by the floor under its own code, not that of an invalid
  // triangle.
  int made = 0, nearsingular = 0;
  for (const double bulge : {0.0, 0.02}) {
    for (int step = 0; step <= 12; ++step) {
      Fix fx;
      fx.square(4);
      const int f = fx.find(0.3, 0.1);
      const int a = fx.tri(1, f), b = fx.tri(2, f), c = fx.tri(3, f);
      const int node = fx.bfaho[3 * (f - 1) + kTriEdgeHo[2]];  // edge (a, b)
      const double* xa = fx.x(a);
      const double* xb = fx.x(b);
      const double* xc = fx.x(c);
      const double mx = 0.5 * (xa[0] + xb[0]), my = 0.5 * (xa[1] + xb[1]);
      const double dx = xc[0] - mx, dy = xc[1] - my;  // towards the opposite vertex
      fx.x(node)[0] = mx + bulge * dx / std::hypot(dx, dy);
      fx.x(node)[1] = my + bulge * dy / std::hypot(dx, dy);
      const Cols<const double> X(fx.coord.data(), 3);
      const Cols<const int> T(fx.bface.data(), 4), H(fx.bfaho.data(), 3);
      const double before = p2_jacobian_ratio_(X, T, H, f);
      ASSERT_GT(before, kP2JacobianFloor) << bulge;
      const double d = 0.02 * (1.02 + 0.15 * step) / std::hypot(dx, dy);  // off the midpoint of (a, b)
      const int ip = fx.add_point(mx + d * dx, my + d * dy);
      const int npoin0 = fx.m.npoin, nface0 = fx.m.nface;
      testing::internal::CaptureStdout();
      const int code = fx.insert(ip, {f});
      testing::internal::GetCapturedStdout();
      if (code != 0) {
        EXPECT_EQ(fx.m.npoin, npoin0);
        EXPECT_EQ(fx.m.nface, nface0);
        // No placement of the node (47), or the floor with its own code.
        EXPECT_TRUE(code == 47 || code == kP2NearSingularExit) << code;
        nearsingular += code == kP2NearSingularExit;
        continue;
      }
      ++made;
      for (int g = nface0 + 1; g <= fx.m.nface; ++g) {
        EXPECT_GE(p2_jacobian_ratio_(X, T, H, g), std::min(kP2JacobianFloor, before)) << bulge << " " << step;
        int first = 0;
        EXPECT_EQ(p2_straight_invalid_(1, X, Cols<const int>(fx.bface.data() + 4 * (g - 1), 4), 1, first), 0);
      }
    }
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(nearsingular, 0);
}
