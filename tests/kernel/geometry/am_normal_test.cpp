#include "kernel/geometry/am_normal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/surf.hpp"
#include "support/fatal.hpp"
#include "support/uti_tool.hpp"

namespace {

using capture::captured;
using capture::has;
using capture::count_of;

}  // namespace

TEST(FaceNormals, FamilyAgreesAndReversesWithTheVertexOrder) {
  std::vector<double> xyz = {0, 0, 0, 2, 0, 0, 0, 3, 0, 4, 0, 0};
  Cols<const double> c(xyz.data(), 3);
  const int t[3] = {1, 2, 3}, r[3] = {1, 3, 2};
  double n[3], m[3], cen[3], area;
  gnorfa_un_(0, c, t, n);
  EXPECT_DOUBLE_EQ(n[2], 6.0);
  gnorfa_(0, c, t, n);
  gnorfa_(0, c, r, m);
  EXPECT_DOUBLE_EQ(n[2], 1.0);
  EXPECT_DOUBLE_EQ(m[2], -1.0);
  int flag = 7;
  gnorfaeps_(0, c, r, m, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_DOUBLE_EQ(m[2], -1.0);
  gnorfapeps_(c.col(1), c.col(2), c.col(3), m, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_DOUBLE_EQ(m[2], 1.0);
  gnorfa2_(0, c, t, n, cen, area);
  EXPECT_DOUBLE_EQ(area, 6.0);
  EXPECT_DOUBLE_EQ(cen[0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(cen[1], 1.0);
}

TEST(FaceNormals, DegenerateTriangles) {
  std::vector<double> xyz = {0, 0, 0, 1, 1, 1, 2, 2, 2};  // collinear
  Cols<const double> c(xyz.data(), 3);
  for (const auto& t : std::vector<std::vector<int>>{{1, 2, 3}, {1, 1, 2}}) {
    double n[3] = {9, 9, 9}, cen[3], area = 5;
    gnorfa_(0, c, t.data(), n);
    EXPECT_EQ(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 0.0);
    int flag = 0;
    n[0] = 9;
    gnorfaeps_(0, c, t.data(), n, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(n[0], 0.0);
    double keep[3] = {7, 8, 9};
    gnorfapeps_(c.col(t[0]), c.col(t[1]), c.col(t[2]), keep, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(keep[0], 7.0);  // left as it was
    gnorfa2_(0, c, t.data(), n, cen, area);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(n[2], 0.0);
    EXPECT_DOUBLE_EQ(cen[0], (xyz[std::size_t(t[0] - 1) * 3] + xyz[std::size_t(t[1] - 1) * 3] +
                              xyz[std::size_t(t[2] - 1) * 3]) / 3.0);
  }
}

TEST(Predicates, AreaCoordinatesFacesHalfLinesAndLines) {
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  Cols<const double> c(xyz.data(), 3);
  const int t[3] = {1, 2, 3};
  const double n[3] = {0, 0, 1};
  const double x[3] = {0.25, 0.25, 0}, out[3] = {1, 1, 0};
  double b[3];
  bafa_(0, c, t, n, 1.0, x, b);
  EXPECT_NEAR(b[0] + b[1] + b[2], 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(b[1], 0.25);
  bafa_(0, c, t, n, 1.0, out, b);
  EXPECT_LT(b[0], 0.0);  // outside across the edge (2,3)

  const int tet[4] = {10, 20, 30, 40};
  int f = -1;
  fiface_(10, 20, tet, 0, f);  // faces holding 10 and 20: 3 (2,1,4) and 4 (1,2,3)
  EXPECT_EQ(f, 3);
  fiface_(10, 20, tet, 3, f);
  EXPECT_EQ(f, 4);
  fiface_(10, 99, tet, 0, f);
  EXPECT_EQ(f, 0);

  struct Case {
    double q0[3], q1[3];
    int inside;
  };
  const Case cases[] = {
      {{0.2, 0.2, 1}, {0.2, 0.2, 0.5}, 1},  // down through the inside
      {{0.2, 0.2, 1}, {0.2, 0.2, 2}, 0},    // pointing away
      {{0.2, 0.2, 1}, {0.2, 0.2, 1}, 0},    // q1 = q0
      {{-1, 0.2, 0}, {0, 0.2, 0}, 0},       // in the plane
      {{1, 0, 1}, {1, 0, 0.5}, 1},          // through a vertex
      {{0.5, 0.5, 1}, {0.5, 0.5, 0}, 1},    // through an edge
  };
  for (const auto& k : cases) {
    int in = -1;
    isabinface_(0, c, t, n, k.q0, k.q1, in);
    EXPECT_EQ(in, k.inside) << k.q0[0] << " " << k.q1[2];
  }
  const double nrev[3] = {0, 0, -1};
  int in = -1;
  isabinface_(0, c, t, nrev, cases[0].q0, cases[0].q1, in);
  EXPECT_EQ(in, 0);

  const double a[3] = {0, 0, 0}, u[3] = {1, 0, 0}, bb[3] = {3, 5, 2}, v[3] = {0, 0, 1}, u2[3] = {2, 0, 0};
  double s = 11, tt = 12;
  int flag = 0;
  lineline2_(a, u, bb, v, s, tt, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(s, 3.0, 1e-14);
  EXPECT_NEAR(tt, -2.0, 1e-14);
  s = 11;
  tt = 12;
  lineline2_(a, u, bb, u2, s, tt, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(s, 11.0);
  lineline2_(a, u, a, u, s, tt, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(tt, 12.0);
}

TEST(Predicates, EdgeSortCarriesItems) {
  double k[3] = {0.2, 0.7, 0.5};
  int it[3] = {1, 2, 3};
  edgsort_(0, 3, k, it);
  EXPECT_EQ(k[0], 0.7);
  EXPECT_EQ(k[2], 0.2);
  EXPECT_EQ(it[0], 2);
  EXPECT_EQ(it[1], 3);
  EXPECT_EQ(it[2], 1);
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> d(0, 1);
  for (int order : {0, 1}) {
    std::vector<double> keys(1000), orig;
    std::vector<int> items(1000);
    for (int i = 0; i < 1000; ++i) {
      keys[std::size_t(i)] = std::floor(d(gen) * 50);  // many equal keys
      items[std::size_t(i)] = i;
    }
    orig = keys;
    edgsort_(order, 1000, keys.data(), items.data());
    for (int i = 1; i < 1000; ++i)
      EXPECT_TRUE(order ? keys[std::size_t(i - 1)] <= keys[std::size_t(i)] : keys[std::size_t(i - 1)] >= keys[std::size_t(i)]);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(orig[std::size_t(items[std::size_t(i)])], keys[std::size_t(i)]);
  }
}

TEST(Predicates, HalfLineLeavesTheBallOfAVertex) {
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<int> tet = {1, 2, 3, 4}, esuel = {-1, -2, -3, -4}, base = {1, 1, 1, 1}, stamp = {0};
  Cols<const double> c(xyz.data(), 3);
  MarkCounter cnt;
  auto run = [&](int ip, int iq, std::vector<double> d) {
    HalfLineExit out;
    gettet1_(c, Cols<const int>(tet.data(), 4), Cols<const int>(esuel.data(), 4), Vec1<const int>(base.data()),
             Vec1<int>(stamp.data()), cnt, ip, iq, d.data(), out);
    return out;
  };
  HalfLineExit e = run(1, 0, {1, 1, 1});
  EXPECT_EQ(e.code, 1);  // through the inside of the face (2,3,4)
  EXPECT_EQ(e.tet, 1);
  EXPECT_EQ(e.pos, 1);
  EXPECT_NEAR(e.t, 1.0 / 3.0, 1e-14);
  EXPECT_NEAR(e.x[0], 1.0 / 3.0, 1e-14);
  e = run(1, 0, {0, 0, 1});
  EXPECT_EQ(e.code, 3);  // through the vertex 4 (the third of the exit face (3,2,4))
  EXPECT_EQ(e.vert, 4);
  e = run(1, 0, {1, 1, 0});
  EXPECT_EQ(e.code, 2);  // through the edge (2,3)
  EXPECT_TRUE((e.edge[0] == 2 && e.edge[1] == 3) || (e.edge[0] == 3 && e.edge[1] == 2));
  e = run(1, 3, {1, 1, 1});
  EXPECT_EQ(e.code, 4);
  e = run(1, 0, {-1, -1, -1});
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.ierr, 1);
  base[0] = 0;
  auto r = captured([&] { e = run(1, 0, {1, 1, 1}); });
  EXPECT_EQ(e.ierr, 1);
  EXPECT_TRUE(has(r.first, "GETTET1: BALL3 FAILS"));
  int outs[5] = {1, 2, 3, 4, 5}, ierr = 0;
  r = captured([&] { gettet3_(7, 2, outs, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(outs[4], 0);
  EXPECT_TRUE(has(r.first, "*** GETETN3: UNKNOWN CONFIGURATION"));
}

TEST(VertexNormals, CubeNormalsPointOutAndAreUnit) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 2);
  auto r = captured([&] {
    am_cheapnor2_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.refs(), db.nrm(), db.bci(), db.bcr(), db.ipmark,
                  Vec1<int>(db.pmark.data()), db.lpb());
  });
  EXPECT_EQ(r.first, "");
  EXPECT_EQ(db.ipmark, 1);
  for (int f = 1; f <= db.nf; ++f) {
    const double* n = db.nrm().col(f);
    const double* p = db.xyz().col(db.tris()(1, f));
    const double out = n[0] * (p[0] - 1) + n[1] * (p[1] - 1) + n[2] * (p[2] - 1);
    EXPECT_GT(out, 0.0);
  }
  for (int ib = 1; ib <= db.npoib; ++ib) {
    const double* n = db.bcr().col(ib) + 2;
    const double* p = db.xyz().col(db.bci()(1, ib));
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-14);
    EXPECT_GT(n[0] * (p[0] - 1) + n[1] * (p[1] - 1) + n[2] * (p[2] - 1), 0.0);
  }
  // Area weights: the centre of a cube side has the side's normal either way.
  am_cheapnor3_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.nrm(), db.bci(), db.bcr(), db.ipmark,
                Vec1<int>(db.pmark.data()), db.lpb());
  const int centre = 1 + 1 + 3 * (1 + 3 * 0);  // (1,1,0)
  EXPECT_NEAR(db.bcr()(5, db.lpoib[centre - 1]), -1.0, 1e-14);
}

TEST(VertexNormals, BackgroundWeightsFavourTheNearTriangleAndAreExactOnASphere) {
  fixtures::SurfDB db;
  // A large triangle in z = 0 and a small one in x = 0 sharing the vertex 1.
  fixtures::build_surface(db, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 1}, {0, 1, 0}},
                          {{1, 3, 2, 1}, {1, 4, 5, 1}});
  auto normal_of_1 = [&](bool weighted) {
    if (weighted)
      am_cheapnor3_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.nrm(), db.bci(), db.bcr(), db.ipmark,
                    Vec1<int>(db.pmark.data()), db.lpb());
    else
      am_cheapnor2_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.refs(), db.nrm(), db.bci(), db.bcr(), db.ipmark,
                    Vec1<int>(db.pmark.data()), db.lpb());
    const double* n = db.bcr().col(db.lpoib[0]) + 2;
    return std::vector<double>(n, n + 3);
  };
  const auto plain = normal_of_1(false), area = normal_of_1(true);
  EXPECT_NEAR(plain[0], -std::sqrt(0.5), 1e-14);
  EXPECT_NEAR(plain[2], -std::sqrt(0.5), 1e-14);
  // Twice the area over the squared lengths of the two edges at vertex 1: 16 / 16^2 and 1 / 1.
  const double w = 1.0 / 16.0, s = 1.0;
  EXPECT_NEAR(area[0], -s / std::hypot(w, s), 1e-14);
  EXPECT_NEAR(area[2], -w / std::hypot(w, s), 1e-14);

  // A vertex of a sphere among neighbours of very different distances and angles on the same
  // sphere: the weighted normal is the sphere's, where the plain sum leans by degrees.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    const double r = 0.5 + 2.0 * u(gen);
    std::vector<std::array<double, 3>> pts = {{0, 0, r}};
    std::vector<std::array<int, 4>> tris;
    const int n = 5 + trial % 4;
    double phi = 0.0;
    for (int k = 0; k < n; ++k) {
      phi += (0.5 + u(gen)) * 2.0 * M_PI / (n + 0.5 * n);
      const double th = 0.15 + 0.4 * u(gen);
      pts.push_back({r * std::sin(th) * std::cos(phi), r * std::sin(th) * std::sin(phi), r * std::cos(th)});
    }
    // scale the angular steps to one full turn
    const double turn = phi;
    for (int k = 1; k <= n; ++k) {
      const double th = std::acos(pts[std::size_t(k)][2] / r), ph = std::atan2(pts[std::size_t(k)][1], pts[std::size_t(k)][0]);
      const double a = (ph < 0 ? ph + 2 * M_PI : ph) * 2.0 * M_PI / turn;
      pts[std::size_t(k)] = {r * std::sin(th) * std::cos(a), r * std::sin(th) * std::sin(a), r * std::cos(th)};
    }
    for (int k = 1; k <= n; ++k) tris.push_back({1, k + 1, k % n + 2, 1});
    fixtures::SurfDB sp;
    fixtures::build_surface(sp, pts, tris);
    am_cheapnor3_(sp.np, sp.nf, sp.npoib, sp.xyz(), sp.tris(), sp.nrm(), sp.bci(), sp.bcr(), sp.ipmark,
                  Vec1<int>(sp.pmark.data()), sp.lpb());
    const double* nn = sp.bcr().col(sp.lpoib[0]) + 2;
    EXPECT_NEAR(nn[2], 1.0, 1e-12) << trial;
  }
}

TEST(VertexNormals, ReportsRepairsAndChecks) {
  // Point 5 sits on two triangles folded onto each other: its sum is zero, and the repair gives it
  // the normals of its neighbours 1 and 2 in those triangles.
  fixtures::SurfDB db;
  fixtures::build_surface(db, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, -1, 0}},
                          {{1, 2, 3, 1}, {2, 4, 3, 1}, {1, 5, 2, 1}, {1, 2, 5, 1}}, 6);
  auto run2 = [&] {
    am_cheapnor2_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.refs(), db.nrm(), db.bci(), db.bcr(), db.ipmark,
                  Vec1<int>(db.pmark.data()), db.lpb());
  };
  auto r = captured(run2);
  EXPECT_TRUE(has(r.first, "  ## WARNING: AM_CHEAPNOR2: FOR POINT          5 TYPE    2 CANNOT FIND A VALID NORMAL \n"));
  EXPECT_TRUE(has(r.first, " ## ERROR: AM_CHEAPNOR2: "));
  EXPECT_TRUE(has(r.first, " normal(s) corrected "));
  EXPECT_FALSE(has(r.first, "INVALID/SLIVER FACE"));
  EXPECT_NEAR(db.bcr()(5, db.lpoib[4]), 1.0, 1e-14);
  EXPECT_EQ(db.pmark[4], db.ipmark);

  // Six boundary points no triangle touches: five warnings, the cut line, nothing corrected.
  for (int i = 0; i < 6; ++i) {
    const int ib = ++db.npoib;
    const int rec[6] = {100 + i, 0, 0, 2, 1, 0};
    for (int c = 1; c <= 6; ++c) db.bci()(c, ib) = rec[c - 1];
  }
  db.bci()(4, db.npoib) = -1;  // a negative type is skipped silently
  db.pmark.resize(200, 0);
  r = captured(run2);
  EXPECT_EQ(count_of(r.first, "CANNOT FIND A VALID NORMAL"), 5);
  EXPECT_TRUE(has(r.first, " --- NO MORE WARNINGS PRINTED "));
  EXPECT_TRUE(has(r.first, "           6 WARNINGS DETECTED "));
  EXPECT_TRUE(has(r.first, "           1 normal(s) corrected "));

  // A degenerate triangle: zero normal, reported, and the run goes on.
  fixtures::SurfDB d;
  fixtures::build_surface(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{1, 2, 3, 1}, {1, 4, 2, 1}});
  r = captured([&] {
    am_cheapnor2_(d.np, d.nf, d.npoib, d.xyz(), d.tris(), d.refs(), d.nrm(), d.bci(), d.bcr(), d.ipmark,
                  Vec1<int>(d.pmark.data()), d.lpb());
  });
  EXPECT_EQ(r.second, -1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: AM_CHEAPNORM2: INVALID/SLIVER FACE"));
  EXPECT_TRUE(has(r.first, " INVALID FACES DETECTED "));
  EXPECT_EQ(d.norfa[0], 0.0);

  // No boundary triangle at all.
  r = captured([&] {
    am_cheapnor2_(d.np, 0, d.npoib, d.xyz(), d.tris(), d.refs(), d.nrm(), d.bci(), d.bcr(), d.ipmark,
                  Vec1<int>(d.pmark.data()), d.lpb());
  });
  EXPECT_TRUE(has(r.first, "  ## WARNING: NO BOUNDARY FACE: NORMALS COMPUTATION SKIPPED "));
  for (int ib = 1; ib <= d.npoib; ++ib) EXPECT_EQ(d.bcr()(5, ib), 0.0);
  r = captured([&] { am_cheapnor_(d.np, 0, d.npoib, d.xyz(), d.tris(), d.bci(), d.bcr(), d.lpb()); });
  EXPECT_TRUE(has(r.first, "NORMALS COMPUTATION SKIPPED"));
}

TEST(VertexNormals, InterpolatedNormalAndTangent) {
  std::vector<int> lpoib = {1, 2, 3};
  std::vector<int> bconi = {1, 0, 0, 2, 1, 0, 2, 0, 0, 2, 1, 0, 3, 0, 0, 0, 1, 0};
  std::vector<double> bconr = {0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 9, 9, 9};
  const int tri[3] = {1, 2, 3};
  const double w[3] = {0.25, 0.25, 0.5}, fn[3] = {0, 0, 1};
  double n[3];
  am_finormal_(Vec1<const int>(lpoib.data()), Cols<const int>(bconi.data(), 6), Cols<const double>(bconr.data(), 5),
               tri, w, fn, n);
  // Vertex 3 is a corner: the triangle normal counts in place of its own.
  EXPECT_NEAR(n[0], 0.5 / std::sqrt(0.5), 1e-14);
  EXPECT_NEAR(n[2], 0.5 / std::sqrt(0.5), 1e-14);
  const double t[3] = {3, 0, 4}, nz[3] = {0, 0, 1};
  double o[3];
  gettang_(t, nz, o);
  EXPECT_NEAR(o[0], 5.0, 1e-14);
  EXPECT_NEAR(o[2], 0.0, 1e-14);
}

TEST(SectorNormals, OneNormalPerSectorAroundRidgesAndCorners) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 2, true);  // one surface: every cube edge is a ridge inside it
  fixtures::read_stage(db, 1, 160.0, 1);
  auto normals_at = [&](int ip, int mnor, int& ierr) {
    int germ = 0;
    for (int f = 1; f <= db.nf && germ == 0; ++f)
      for (int i = 1; i <= 3; ++i)
        if (db.tris()(i, f) == ip) germ = f;
    std::vector<double> nors(3 * std::size_t(mnor > 0 ? mnor : 1));
    int n = 0;
    srfpoinormal_(db.mesh, db.xyz(), db.tris(), db.refs(), db.neigh(), Vec1<int>(db.fmark.data()), db.fcount, ip,
                  germ, 1, mnor, n, nors.data(), ierr);
    nors.resize(3 * std::size_t(n));
    return nors;
  };
  int ierr = -1;
  const int mid_edge = 1 + 1 + 0;  // (1,0,0): on the cube edge y = z = 0
  auto n = normals_at(mid_edge, 64, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(n.size(), 6u);
  for (int s = 0; s < 2; ++s) {
    EXPECT_NEAR(std::fabs(n[3 * s + 1]) + std::fabs(n[3 * s + 2]), 1.0, 1e-12);  // -y or -z
    EXPECT_NEAR(n[3 * s], 0.0, 1e-12);
  }
  n = normals_at(1, 64, ierr);  // a cube corner: three sectors
  EXPECT_EQ(n.size(), 9u);
  n = normals_at(mid_edge, 1, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n.size(), 3u);
  n = normals_at(1 + 1 + 3 + 9, 64, ierr);  // a vertex inside a side?  (1,1,1) is not on the surface
  EXPECT_EQ(ierr, 1);

  // Six surfaces: at a corner, surface 1 (x = 0) forms one sector.
  fixtures::SurfDB six;
  fixtures::cube_surface(six, 1);
  fixtures::read_stage(six, 1, 160.0, 1);
  int germ = 0;
  for (int f = 1; f <= six.nf && germ == 0; ++f)
    if (six.lfasu[std::size_t(f - 1)] == 1 &&
        (six.tris()(1, f) == 1 || six.tris()(2, f) == 1 || six.tris()(3, f) == 1))
      germ = f;
  double nor[3 * 4];
  int cnt = 0;
  srfpoinormal_(six.mesh, six.xyz(), six.tris(), six.refs(), six.neigh(), Vec1<int>(six.fmark.data()), six.fcount, 1,
                germ, 1, 4, cnt, nor, ierr);
  EXPECT_EQ(cnt, 1);
  EXPECT_NEAR(nor[0], -1.0, 1e-12);

  // The normal seen from one triangle, and from the sector of a germ bounded by caller's lines.
  srfsidepoinormal_(six.mesh, six.xyz(), six.tris(), six.neigh(), Vec1<int>(six.fmark.data()), six.fcount, 1, germ,
                    nor, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(nor[0], -1.0, 1e-12);
  srfsidepoinormal_(six.mesh, six.xyz(), six.tris(), six.neigh(), Vec1<int>(six.fmark.data()), six.fcount, 1, 0,
                    nor, ierr);
  EXPECT_EQ(ierr, 1);
  std::vector<int> ball(64), sector(64);
  // The caller's line edges: the typed edges of the surface, keyed smaller vertex first.
  HybridHashTable* typed = nullptr;
  utif_newhybridhashtable_(&typed, 64, 64, ierr);
  ASSERT_EQ(ierr, 0);
  for (std::size_t f = 1; f <= six.lfasu.size(); ++f)
    for (int j = 1; j <= 3; ++j) {
      const int a = six.tris()(j, int(f)), b = six.tris()(j % 3 + 1, int(f));
      const int key[2] = {std::min(a, b), std::max(a, b)};
      int found = 0;
      utif_hybridhashtabfind_(&typed, 0, 2, 2, key, found, nullptr, ierr);
      if (!found && six.edge_type(a, b) > 0) utif_addhybridhashtab_(&typed, 5, 2, 2, key, ierr);
    }
  double h[3] = {5, 5, 5};
  srfpoinormalhsh_(&typed, six.xyz(), six.tris(), six.refs(), six.neigh(), Vec1<int>(six.fmark.data()), six.fcount, 1,
                   germ, 1, 64, Vec1<int>(ball.data()), Vec1<int>(sector.data()), h, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(h[0], -1.0, 1e-12);
  double untouched[3] = {5, 5, 5};
  srfpoinormalhsh_(&typed, six.xyz(), six.tris(), six.refs(), six.neigh(), Vec1<int>(six.fmark.data()), six.fcount, 1,
                   germ, 2, 64, Vec1<int>(ball.data()), Vec1<int>(sector.data()), untouched, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(untouched[0], 5.0);  // the germ is not on surface 2
  utif_freehybridhashtable_(&typed, ierr);

  // One surface with typed cube edges: the table's keys bound the sector at corner 1 to one side;
  // an empty table lets the sector take every triangle around the corner.
  HybridHashTable* lines = nullptr;
  HybridHashTable* none = nullptr;
  utif_newhybridhashtable_(&lines, 64, 64, ierr);
  utif_newhybridhashtable_(&none, 64, 64, ierr);
  for (int f = 1; f <= db.nf; ++f)
    for (int j = 1; j <= 3; ++j) {
      const int a = db.tris()(j, f), b = db.tris()(j % 3 + 1, f);
      const int key[2] = {std::min(a, b), std::max(a, b)};
      int found = 0;
      utif_hybridhashtabfind_(&lines, 0, 2, 2, key, found, nullptr, ierr);
      if (!found && db.edge_type(a, b) > 0) utif_addhybridhashtab_(&lines, 3, 2, 2, key, ierr);
    }
  int g1 = 0;
  for (int f = 1; f <= db.nf && g1 == 0; ++f)
    for (int i = 1; i <= 3; ++i)
      if (db.tris()(i, f) == 1) g1 = f;
  double side[3], all[3];
  srfpoinormalhsh_(&lines, db.xyz(), db.tris(), db.refs(), db.neigh(), Vec1<int>(db.fmark.data()), db.fcount, 1, g1,
                   1, 64, Vec1<int>(ball.data()), Vec1<int>(sector.data()), side, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(std::fabs(side[0]) + std::fabs(side[1]) + std::fabs(side[2]), 1.0, 1e-12);  // one axis
  srfpoinormalhsh_(&none, db.xyz(), db.tris(), db.refs(), db.neigh(), Vec1<int>(db.fmark.data()), db.fcount, 1, g1,
                   1, 64, Vec1<int>(ball.data()), Vec1<int>(sector.data()), all, ierr);
  EXPECT_EQ(ierr, 0);
  for (int c = 0; c < 3; ++c) EXPECT_LT(all[c], -0.1) << c;  // between the three sides
  utif_freehybridhashtable_(&lines, ierr);
  utif_freehybridhashtable_(&none, ierr);
}

// The normal of a sector is its most visible direction, not the mean of its triangles' normals: at
// the apex of a cone whose fan crowds narrow triangles on one side, the mean leans to the crowded
// side and sees the wide triangles worse than the sector normal, which no direction beats.
TEST(SectorNormals, SectorNormalIsTheMostVisibleDirection) {
  fixtures::SurfDB db;
  const double rim[] = {0, 40, 80, 120, 240};
  std::vector<std::array<double, 3>> pts = {{0, 0, 0.5}};
  for (double a : rim) pts.push_back({std::cos(a * M_PI / 180), std::sin(a * M_PI / 180), 0});
  std::vector<std::array<int, 4>> tris;
  for (int i = 0; i < 5; ++i) tris.push_back({1, 2 + i, 2 + (i + 1) % 5, 1});
  fixtures::build_surface(db, pts, tris);
  double nor[3];
  int n = 0, ierr = -1;
  srfpoinormal_(db.mesh, db.xyz(), db.tris(), db.refs(), db.neigh(), Vec1<int>(db.fmark.data()), db.fcount, 1, 1, 1,
                1, n, nor, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(nor[0] * nor[0] + nor[1] * nor[1] + nor[2] * nor[2], 1.0, 1e-14);
  double fn[15], mean[3] = {0, 0, 0};
  for (int f = 1; f <= 5; ++f) {
    gnorfa_(0, db.xyz(), db.tris().col(f), fn + 3 * (f - 1));
    for (int c = 0; c < 3; ++c) mean[c] += fn[3 * (f - 1) + c];
  }
  auto smallest_dot = [&](const double* d) {
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double m = 2.0;
    for (int f = 0; f < 5; ++f) m = std::fmin(m, (fn[3 * f] * d[0] + fn[3 * f + 1] * d[1] + fn[3 * f + 2] * d[2]) / l);
    return m;
  };
  const double best = smallest_dot(nor);
  EXPECT_GT(best, smallest_dot(mean) + 0.01);
  std::mt19937 gen(7);
  std::normal_distribution<double> g;
  for (int k = 0; k < 5000; ++k) {
    const double d[3] = {g(gen), g(gen), g(gen)};
    ASSERT_GE(best, smallest_dot(d) - 1e-9);
  }
}

TEST(Ridges, CubeEdgesAreRidgesAndItsCornersCorners) {
  for (bool one_ref : {true, false}) {
    fixtures::SurfDB db;
    fixtures::cube_surface(db, 1, one_ref);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1);
    EXPECT_EQ(c.nadd, 12);
    EXPECT_EQ(c.nline_edges, 12);
    int ndiag = 0, nridge = 0;
    for (int f = 1; f <= db.nf; ++f)
      for (int j = 0; j < 3; ++j) {
        const int a = db.tris()(1 + j, f), b = db.tris()(1 + (j + 1) % 3, f);
        const double* pa = db.xyz().col(a);
        const double* pb = db.xyz().col(b);
        int ndiff = 0;
        for (int k = 0; k < 3; ++k) ndiff += pa[k] != pb[k];
        (ndiff == 1 ? nridge : ndiag) += 1;
        EXPECT_EQ(db.edge_type(a, b), ndiff == 1 ? 1 : 0);
      }
    EXPECT_EQ(nridge, 24);  // each cube edge seen from its two triangles
    for (int v = 1; v <= 8; ++v) EXPECT_EQ(db.type_of_vertex(v), 0);
  }
}

TEST(Ridges, RegistrationOfLineEnds) {
  std::vector<int> lpoib(5, 0), bconi(6 * 3, 0);
  Cols<int> b(bconi.data(), 6);
  Vec1<int> lp(lpoib.data());
  int npoib = 0, ierr = -1;
  am_edgbconi_(2, npoib, 4, 7, lp, b, ierr);  // a new line point
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(npoib, 1);
  EXPECT_EQ(std::vector<int>(bconi.begin(), bconi.begin() + 6), (std::vector<int>{4, 1, 0, 1, 7, 0}));
  am_edgbconi_(2, npoib, 4, 7, lp, b, ierr);  // same reference, two edges: still a line point
  EXPECT_EQ(b(4, 1), 1);
  am_edgbconi_(2, npoib, 4, 0, lp, b, ierr);  // a ridge of reference 0 reaches it: corner
  EXPECT_EQ(b(4, 1), 0);
  am_edgbconi_(2, npoib, 2, 0, lp, b, ierr);
  am_edgbconi_(2, npoib, 3, 0, lp, b, ierr);  // table full
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(npoib, 2);
  EXPECT_EQ(lpoib[2], 0);
  b(4, 2) = 2;  // a surface point becomes a line point
  am_edgbconi_(2, npoib, 2, 5, lp, b, ierr);
  EXPECT_EQ(b(4, 2), 1);
  EXPECT_EQ(b(5, 2), 5);
  am_edgbconi_(2, npoib, 2, 5, lp, b, ierr);
  am_edgbconi_(2, npoib, 2, 5, lp, b, ierr);  // a third edge: corner
  EXPECT_EQ(b(4, 2), 0);
}

TEST(Ridges, DegenerateNeighbourAndBrokenLinks) {
  fixtures::SurfDB db;
  fixtures::build_surface(db, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 0, 0}}, {{1, 2, 3, 1}, {2, 1, 4, 1}});
  auto r = captured([&] { fixtures::read_stage(db, 1, 160.0, 1); });
  EXPECT_EQ(db.edge_type(1, 2), 1);  // zero normal: 90 or 270 degrees

  fixtures::SurfDB bad;
  fixtures::hinge(bad, 30, false);
  for (int i = 1; i <= 3; ++i)
    if (bad.neigh()(i, 2) == 1) bad.neigh()(i, 2) = 0;
  r = captured([&] { fixtures::read_stage(bad, 1, 160.0, 1); });
  EXPECT_EQ(r.second, 13);
  EXPECT_TRUE(has(r.first, "  ## ERROR: ADDRIDGE: WRONG LINKK TO FACE "));
  EXPECT_TRUE(has(r.first, " VOIS "));
}

TEST(Ridges, KeptRidgesFollowTheInputChains) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 1, true);
  fixtures::read_stage(db, 1, 160.0, 1);
  // The bottom side's boundary 1-2-4-3-1 as a closed chain of input edges.
  std::vector<int> edges = {1, 2, 4, 2, 2, 4, 1, 3, 4, 3, 2, 4, 3, 1, 3, 1}, marks(4, 0);
  Hash3Table* priv = nullptr;
  int count = 0;
  auto r = captured([&] {
    am_hshridge_(db.mesh, &priv, db.nf, db.nsurf, db.xyz(), db.tris(), db.neigh(), db.refs(), db.nrm(),
                 Vec1<const int>(db.tagsurf.data()), 4, Cols<const int>(edges.data(), 4), Vec1<int>(marks.data()), count,
                 160.0);
  });
  EXPECT_EQ(count, 12 + 4);
  EXPECT_TRUE(has(r.first, " nridge "));
  EXPECT_TRUE(has(r.first, "  KEPT AMONG "));
  EXPECT_EQ(marks, (std::vector<int>{1, 1, 1, 1}));
  int found = 0, type = 0;
  uti_fndhashefr_(&priv, 1, 2, found, type);
  EXPECT_EQ(found, 1);
  uti_freehashefr_(&priv);
}

TEST(Ridges, DeviationFromTheCubicOfTheEndNormals) {
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0};
  std::vector<int> lpoib = {1, 2};
  std::vector<double> bconr = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double dev = -1;
  edgdev0_(Cols<const double>(xyz.data(), 3), Cols<const double>(bconr.data(), 5), Vec1<const int>(lpoib.data()), 1,
           2, dev);
  EXPECT_NEAR(dev, 0.0, 1e-30);
  const double s = std::sqrt(0.5);
  bconr = {0, 0, -s, 0, s, 0, 0, s, 0, s};  // normals tilted outwards: a bulging arc
  edgdev0_(Cols<const double>(xyz.data(), 3), Cols<const double>(bconr.data(), 5), Vec1<const int>(lpoib.data()), 1,
           2, dev);
  // Tangents (s, 0, s)*... : the mid deviation is (T1 - T2)/8 with T1 = (1,0,1)/sqrt2*1, T2 = (1,0,-1)/sqrt2.
  EXPECT_NEAR(dev, std::pow(2 * s / 8, 2), 1e-14);
}

TEST(VertexNormals, SimpleFormsAgreeWithTheReadingForm) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 1);
  am_cheapnor2_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.refs(), db.nrm(), db.bci(), db.bcr(), db.ipmark,
                Vec1<int>(db.pmark.data()), db.lpb());
  const auto norfa = db.norfa;
  const auto bconr = db.bconr;
  std::fill(db.norfa.begin(), db.norfa.end(), 0.0);
  am_norfa_(db.np, db.nf, db.xyz(), db.tris(), db.nrm());
  EXPECT_EQ(db.norfa, norfa);
  std::fill(db.bconr.begin(), db.bconr.end(), 3.0);
  am_cheapnor_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.bci(), db.bcr(), db.lpb());
  for (std::size_t i = 0; i < bconr.size(); ++i) EXPECT_NEAR(db.bconr[i], bconr[i], 1e-15);
  // A boundary point without a triangle is an error of the plain form, without repair.
  fixtures::SurfDB o;
  fixtures::build_surface(o, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3, 1}}, 1);
  const int ib = ++o.npoib;
  o.bci()(1, ib) = 3;
  o.bci()(4, ib) = 2;
  auto r = captured([&] { am_cheapnor_(o.np, o.nf, o.npoib, o.xyz(), o.tris(), o.bci(), o.bcr(), o.lpb()); });
  EXPECT_TRUE(has(r.first, "  ## ERROR: AM_CHEAPNOR: UNCONNECTED BOUNDARY POINT ? "));
  EXPECT_TRUE(has(r.first, "  => CHECK SURFACE MESH ? "));
}

TEST(SectorNormals, NonManifoldEdgeSeparatesSectors) {
  // Three triangles on the edge (1,2): two of surface 1 on either side, one of surface 2.
  fixtures::SurfDB db;
  fixtures::build_surface(db, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0.2}, {0.5, 0, 1}},
                          {{1, 2, 3, 1}, {2, 1, 4, 1}, {1, 2, 5, 2}});
  fixtures::read_stage(db, 1, 160.0, 1);
  EXPECT_EQ(db.edge_type(1, 2), 2);
  double nors[3 * 8];
  int n = 0, ierr = -1;
  srfpoinormal_(db.mesh, db.xyz(), db.tris(), db.refs(), db.neigh(), Vec1<int>(db.fmark.data()), db.fcount, 1, 3, 1,
                8, n, nors, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 2);
  srfpoinormal_(db.mesh, db.xyz(), db.tris(), db.refs(), db.neigh(), Vec1<int>(db.fmark.data()), db.fcount, 1, 3, 2,
                8, n, nors, ierr);
  EXPECT_EQ(n, 1);
  EXPECT_NEAR(nors[1], -1.0, 1e-12);  // (1,2,5) faces -y
}

// A fine sphere: every vertex normal lies within a small angle of the exact one (the position
// vector), and the reading stage finds no ridge, no line and no corner.
TEST(VertexNormals, FineSphereIsSmoothWithoutRidges) {
  fixtures::SurfDB db;
  fixtures::sphere_surface(db, 3);  // 642 vertices, 1280 triangles
  ASSERT_EQ(db.np, 642);
  const auto c = fixtures::read_stage(db, 1, 160.0, 1);
  EXPECT_EQ(c.nadd, 0);
  EXPECT_EQ(c.nline_edges, 0);
  EXPECT_EQ(c.ncor, 0);
  double worst = 1.0;
  for (int v = 1; v <= db.np; ++v) {
    const double* x = db.xyz().col(v);
    const double* n = db.bcr().col(db.lpb()[v]) + 2;
    worst = std::fmin(worst, x[0] * n[0] + x[1] * n[1] + x[2] * n[2]);
    EXPECT_EQ(db.type_of_vertex(v), 2) << v;  // a plain surface point
  }
  EXPECT_GT(worst, std::cos(1.0 * M_PI / 180.0));  // within one degree everywhere
  for (int f = 1; f <= db.nf; ++f)
    for (int j = 0; j < 3; ++j) EXPECT_LE(db.edge_type(db.tris()(1 + j, f), db.tris()(1 + (j + 1) % 3, f)), 0);
}

// A triangle that names the point twice has all three edges through it: the side normal takes the
// triangle and its three neighbours, and keeps its list in bounds.
TEST(SectorNormals, SideNormalOfATriangleRepeatingThePoint) {
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};
  // Triangle 1 = (1, 1, 2), degenerate; its neighbours 2, 3, 4 lie in the plane z = 0, normal +z.
  std::vector<int> bface = {1, 1, 2, 0, 1, 2, 3, 0, 2, 5, 3, 0, 1, 2, 5, 0};
  std::vector<int> fsufa = {2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<int> fmark(5, 0);
  MarkCounter counter;
  SurfMesh none;  // no edge table: every edge is an ordinary surface edge
  double nor[3];
  int ierr = -1;
  srfsidepoinormal_(none, Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4),
                    Cols<const int>(fsufa.data(), 4), Vec1<int>(fmark.data()), counter, 1, 1, nor, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(nor[2], 1.0, 1e-14);
}

namespace {

// A cylinder of radius 1 around the z axis: rings of n points at the heights z (each ring turned
// by half a step from the one below when staggered), joined ring to ring by triangles of reference
// 1; with caps, a fan from a centre point closes each end (reference 1 too, so that the rims are
// ridges by angle only). Triangles point outwards. `move`, when given, shifts each point along the
// wall: it gets the ring and the point's angle and height to change.
void cylinder(fixtures::SurfDB& db, int n, const std::vector<double>& z, bool staggered, bool caps,
              const std::function<void(int, double&, double&)>& move = {}) {
  std::vector<std::array<double, 3>> p;
  std::vector<std::array<int, 4>> t;
  const int nr = int(z.size());
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < n; ++j) {
      double a = 2.0 * M_PI * (j + (staggered ? 0.5 * (i % 2) : 0.0)) / n, h = z[std::size_t(i)];
      if (move) move(i, a, h);
      p.push_back({std::cos(a), std::sin(a), h});
    }
  auto v = [n](int i, int j) { return i * n + (j % n + n) % n + 1; };
  for (int i = 0; i + 1 < nr; ++i)
    for (int j = 0; j < n; ++j) {
      if (staggered && i % 2 == 1) {  // ring i+1 sits half a step behind ring i
        t.push_back({v(i, j), v(i, j + 1), v(i + 1, j + 1), 1});
        t.push_back({v(i, j), v(i + 1, j + 1), v(i + 1, j), 1});
      } else {
        t.push_back({v(i, j), v(i, j + 1), v(i + 1, j), 1});
        t.push_back({v(i, j + 1), v(i + 1, j + 1), v(i + 1, j), 1});
      }
    }
  if (caps) {
    p.push_back({0, 0, z.front()});
    p.push_back({0, 0, z.back()});
    const int c0 = int(p.size()) - 1, c1 = int(p.size());
    for (int j = 0; j < n; ++j) {
      t.push_back({c0, v(0, j + 1), v(0, j), 1});
      t.push_back({c1, v(nr - 1, j), v(nr - 1, j + 1), 1});
    }
  }
  fixtures::build_surface(db, p, t);
}

// Edges of the table that are typed 1 (ridges and open edges), as (smaller, larger) pairs.
std::vector<std::pair<int, int>> typed_edges(fixtures::SurfDB& db) {
  std::vector<std::pair<int, int>> out;
  for (int f = 1; f <= db.nf; ++f)
    for (int i = 1; i <= 3; ++i) {
      const int a = db.tris()(i, f), b = db.tris()(i % 3 + 1, f);
      if (a < b && db.edge_type(a, b) == 1) out.emplace_back(a, b);
    }
  return out;
}

}  // namespace

// A wall of thin triangles laid around a cylinder, as an anisotropic adaptation leaves it: each
// facet leans far from the surface (the sag of its long side over its small height) and two
// stacked facets fold by tens of degrees, but the vertex normals are those of the cylinder. Read
// back, the wall gains no ridge edge; the rims of a closed cylinder and the edges of a cube are
// still ridges.
TEST(CurvedWalls, ThinTrianglesOfASmoothWallAreNoRidges) {
  for (const int n : {16, 24}) {
    std::vector<double> z;
    for (int i = 0; i <= 20; ++i) z.push_back(0.01 * i);
    fixtures::SurfDB db;
    cylinder(db, n, z, true, false);
    double fold = 0.0;  // the largest facet fold of the wall, to show the case is a hard one
    for (int f = 1; f <= db.nf; ++f)
      for (int i = 1; i <= 3; ++i) {
        const int g = db.neigh()(i, f);
        if (g <= 0) continue;
        double nf[3], ng[3];
        gnorfa_(3, db.xyz(), &db.tris()(1, f), nf);
        gnorfa_(3, db.xyz(), &db.tris()(1, g), ng);
        fold = std::max(fold, std::acos(std::clamp(nf[0] * ng[0] + nf[1] * ng[1] + nf[2] * ng[2], -1.0, 1.0)));
      }
    EXPECT_GT(fold * 180.0 / M_PI, 60.0) << n;
    fixtures::read_stage(db, 1, 160.0, 1);
    // Away from the open rims (whose vertex normals see one row of triangles only) no edge is a line.
    for (const auto& [a, b] : typed_edges(db)) {
      const double za = db.coord[std::size_t(a - 1) * 3 + 2], zb = db.coord[std::size_t(b - 1) * 3 + 2];
      for (const double zz : {za, zb}) EXPECT_TRUE(zz <= z[1] || zz >= z[z.size() - 2]) << a << " " << b << " " << n;
    }
  }
  {
    // Closed cylinder of one reference, plain rings: the two rims, and nothing else, are ridges.
    fixtures::SurfDB db;
    const int n = 24;
    cylinder(db, n, {0.0, 0.3, 0.6, 0.9}, false, true);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1);
    EXPECT_EQ(c.nadd, 2 * n);
    for (const auto& [a, b] : typed_edges(db)) {
      const double za = db.coord[std::size_t(a - 1) * 3 + 2], zb = db.coord[std::size_t(b - 1) * 3 + 2];
      EXPECT_TRUE(za == zb && (za == 0.0 || za == 0.9)) << a << " " << b;
    }
  }
  {
    fixtures::SurfDB db;
    fixtures::cube_surface(db, 3, true);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1);
    EXPECT_EQ(c.nadd, 12 * 3);
  }
}

// A flat face of thin triangles that cross a right-angled fold of the same surface: the fold is a
// ridge whatever the shape of the triangles next to it.
TEST(CurvedWalls, ThinTrianglesAcrossARidgeKeepIt) {
  // Two unit squares folded at x = 0 (the plane z = 0 for x < 0, the plane x = 0 for z > 0), each cut
  // into strips of height 0.01 along y, perpendicular to the fold.
  std::vector<std::array<double, 3>> p;
  std::vector<std::array<int, 4>> t;
  const int ny = 40;
  for (int i = 0; i <= ny; ++i) {
    const double y = 0.01 * i;
    p.push_back({-1, y, 0});
    p.push_back({0, y, 0});
    p.push_back({0, y, 1});
  }
  auto v = [](int i, int k) { return 3 * i + k + 1; };
  for (int i = 0; i < ny; ++i)
    for (int k = 0; k < 2; ++k) {
      t.push_back({v(i, k), v(i, k + 1), v(i + 1, k + 1), 1});
      t.push_back({v(i, k), v(i + 1, k + 1), v(i + 1, k), 1});
    }
  fixtures::SurfDB db;
  fixtures::build_surface(db, p, t);
  const auto c = fixtures::read_stage(db, 1, 160.0, 1);
  EXPECT_EQ(c.nadd, ny);
  for (int i = 0; i < ny; ++i) EXPECT_EQ(db.edge_type(v(i, 1), v(i + 1, 1)), 1) << i;
}

// A closed cylinder of 8 or 12 points a ring, each ring turned by half a step, with a thin layer
// across its middle (rings 0.001 apart), as an anisotropic adaptation leaves a coarse curved wall:
// each triangle of the layer spans an eighth (a twelfth) of the circle and is 0.001 high, so it
// stands across the wall (its long side sags by 0.076 (0.034) on the wall, its facet turns by about
// 89 degrees from the wall's normal) and two stacked ones fold by nearly a full turn, while every
// vertex lies on the cylinder. Read back, the layer gains no ridge edge; the two rims, where the
// caps meet the wall, are the only ridges.
TEST(CurvedWalls, ThinLayerStandingAcrossACoarseWallGainsNoRidges) {
  std::vector<double> z = {0.0, 0.25, 0.45};
  for (int i = 0; i <= 10; ++i) z.push_back(0.5 + 0.001 * i);
  for (const double zz : {0.55, 0.75, 1.0}) z.push_back(zz);
  for (const int n : {8, 12}) {
    SCOPED_TRACE(n);
    fixtures::SurfDB db;
    cylinder(db, n, z, true, true);
    double fold = 0.0;
    for (int f = 1; f <= db.nf; ++f)
      for (int i = 1; i <= 3; ++i) {
        const int g = db.neigh()(i, f);
        if (g <= 0) continue;
        double nf[3], ng[3];
        gnorfa_(3, db.xyz(), &db.tris()(1, f), nf);
        gnorfa_(3, db.xyz(), &db.tris()(1, g), ng);
        fold = std::max(fold, std::acos(std::clamp(nf[0] * ng[0] + nf[1] * ng[1] + nf[2] * ng[2], -1.0, 1.0)));
      }
    EXPECT_GT(fold * 180.0 / M_PI, 150.0);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1);
    EXPECT_EQ(c.nadd, 2 * n);
    for (const auto& [a, b] : typed_edges(db)) {
      const double za = db.coord[std::size_t(a - 1) * 3 + 2], zb = db.coord[std::size_t(b - 1) * 3 + 2];
      EXPECT_TRUE(za == zb && (za == 0.0 || za == 1.0)) << a << " " << b << " at " << za << " " << zb;
    }
  }
}

// A step of height h across a unit plane (z = 0 for x < 0, the riser x = 0 for 0 < z < h, z = h for
// x > 0), the riser one row of triangles 0.1 long and h high: the thin riser triangles have their
// apex on the other line of the step, whose normal leans from them by what its fan gives the flat
// sides. Both lines of the step are ridges, edge by edge.
TEST(CurvedWalls, ThinRiserBetweenTwoRidgesKeepsBoth) {
  for (const double h : {0.01, 0.001}) {
    SCOPED_TRACE(h);
    std::vector<std::array<double, 3>> p;
    std::vector<std::array<int, 4>> t;
    const int ny = 10;
    for (int i = 0; i <= ny; ++i) {
      const double y = 0.1 * i;
      for (const auto& q : {std::array<double, 3>{-1, y, 0}, {0, y, 0}, {0, y, h}, {1, y, h}}) p.push_back(q);
    }
    auto v = [](int i, int k) { return 4 * i + k + 1; };
    for (int i = 0; i < ny; ++i)
      for (int k = 0; k < 3; ++k) {
        t.push_back({v(i, k), v(i, k + 1), v(i + 1, k + 1), 1});
        t.push_back({v(i, k), v(i + 1, k + 1), v(i + 1, k), 1});
      }
    fixtures::SurfDB db;
    fixtures::build_surface(db, p, t);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1);
    EXPECT_EQ(c.nadd, 2 * ny);
    for (int i = 0; i < ny; ++i)
      for (const int k : {1, 2}) EXPECT_EQ(db.edge_type(v(i, k), v(i + 1, k)), 1) << i << " " << k;
  }
}

// A cylinder of radius 1 whose wall is a stack of thin rows (about `step` high, 12 to 24 points a
// ring), its points jittered along the wall (by up to `jitter` of a step round the ring, and in
// height off the rims), as an anisotropic adaptation leaves a curved wall read back: every point
// lies on the cylinder and the facets lean to either side of the wall by tens of degrees, so that
// the weighted normal of a fan of thin triangles alone turns towards some of them. Open at both
// ends, the wall gains no ridge edge, not even next to its rims, where the fans are thinnest.
// Closed by two caps, with a row of fat triangles at each rim (where a thin one would stand across
// the wall), the two rims are ridges edge by edge and nothing else is.
TEST(CurvedWalls, JitteredThinWallGainsNoRidgesAndKeepsItsRims) {
  struct Case {
    int n;
    double step, jitter;
    unsigned seed;
  };
  for (const Case& cs : {Case{12, 0.04, 0.1, 4}, Case{16, 0.02, 0.1, 4}, Case{16, 0.02, 0.3, 3}, Case{24, 0.01, 0.2, 5},
                         Case{24, 0.005, 0.4, 4}})
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << cs.n << " " << cs.step << " " << cs.jitter << " " << cs.seed << " " << closed);
      unsigned st = cs.seed * 2654435761u;
      auto rnd = [&st]() {  // in [-0.5, 0.5)
        st = st * 1664525u + 1013904223u;
        return double(st >> 8) / double(1u << 24) - 0.5;
      };
      const int n = cs.n, nr = 14;
      std::vector<double> z = {0.0};
      for (int i = 1; i < nr; ++i)
        z.push_back(z.back() + (closed && (i == 1 || i == nr - 1) ? 0.3 : cs.step * (1.0 + 0.8 * rnd())));
      fixtures::SurfDB db;
      cylinder(db, n, z, true, closed, [&](int i, double& a, double& h) {
        a += 2.0 * M_PI * cs.jitter * rnd() / n;
        if (i != 0 && i != nr - 1) h += 0.3 * cs.jitter * cs.step * rnd();
      });
      auto v = [n](int i, int j) { return i * n + (j % n + n) % n + 1; };
      const auto c = fixtures::read_stage(db, 1, 160.0, 1);
      if (closed) {
        EXPECT_EQ(c.nadd, 2 * n);
        for (const int i : {0, nr - 1})
          for (int j = 0; j < n; ++j) EXPECT_EQ(db.edge_type(v(i, j), v(i, j + 1)), 1) << i << " " << j;
      }
      for (const auto& [a, b] : typed_edges(db)) {
        const int ra = (a - 1) / n, rb = (b - 1) / n;  // the rings of the two ends (the centres count as rims)
        EXPECT_TRUE((ra == 0 && rb == 0) || (ra >= nr - 1 && rb >= nr - 1)) << a << " " << b;
      }
    }
}

// The ridge detection's account of walls faceted too coarsely for its fits: a torus of ring radius
// twice its tube's, n points round the tube and 2n round the ring, each ring of the tube turned by
// half a step from the last, at 8 and 10 points round the tube (its edges fold by up to about 45
// and 36 degrees, each about as much as the edges beside it, and no quadric holds its two rings of
// triangles) has the folds it took as ridges or kept smooth counted; at 32 points it has none, and
// neither do a plate folded once by 30 or 45 degrees and a cube of one reference; a closed cylinder
// of 8 points a ring has none of its rims counted.
TEST(Ridges, CoarseWallFoldsAreToldFromCreases) {
  for (const int n : {8, 10, 32}) {
    SCOPED_TRACE(n);
    const int m = 2 * n;
    std::vector<std::array<double, 3>> p;
    std::vector<std::array<int, 4>> t;
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        const double ph = 2.0 * M_PI * i / m, th = 2.0 * M_PI * (j + 0.5 * (i % 2)) / n, w = 2.0 + std::cos(th);
        p.push_back({w * std::cos(ph), w * std::sin(ph), std::sin(th)});
      }
    auto v = [n, m](int i, int j) { return ((i % m + m) % m) * n + (j % n + n) % n + 1; };
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        if (i % 2 == 1) {  // ring i+1 sits half a step behind ring i
          t.push_back({v(i, j), v(i + 1, j + 1), v(i, j + 1), 1});
          t.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1), 1});
        } else {
          t.push_back({v(i, j), v(i + 1, j), v(i, j + 1), 1});
          t.push_back({v(i, j + 1), v(i + 1, j), v(i + 1, j + 1), 1});
        }
      }
    fixtures::SurfDB db;
    fixtures::build_surface(db, p, t);
    std::vector<CoarseWallFolds> coarse(std::size_t(db.nsurf) + 1);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1, coarse.data());
    const CoarseWallFolds& w = coarse[1];
    std::printf("  torus of %d points round its tube: %d ridges, %d of them and %d kept smooth told as coarse folds\n",
                n, c.nadd, w.ridges, w.kept);
    if (n < 32) {
      EXPECT_GT(w.ridges + w.kept, n);
      EXPECT_LE(w.ridges, c.nadd);
      EXPECT_LE(std::max(w.ridge_fold, w.kept_fold), 60.0);
    } else {
      EXPECT_EQ(w.ridges + w.kept, 0);
    }
  }
  {
    // the wall's own edges beside the rims, whose fits take in the caps, are ridges counted as
    // coarse folds; the rims (90 degrees) are not
    fixtures::SurfDB db;
    cylinder(db, 8, {0.0, 0.7, 1.4, 2.1}, false, true);
    std::vector<CoarseWallFolds> coarse(std::size_t(db.nsurf) + 1);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1, coarse.data());
    EXPECT_LE(coarse[1].ridges, c.nadd - 2 * 8);
    EXPECT_LE(std::max(coarse[1].ridge_fold, coarse[1].kept_fold), 45.0 + 1e-9);
  }
  for (const double fold : {30.0, 45.0}) {
    SCOPED_TRACE(fold);
    // the planes z = 0 (x < 0) and z = -tan(fold) x (x > 0), each cut into squares of 0.1 halved
    std::vector<std::array<double, 3>> p;
    std::vector<std::array<int, 4>> t;
    const int nx = 10, ny = 10;
    const double s = std::tan(fold * M_PI / 180.0);
    for (int j = 0; j <= ny; ++j)
      for (int i = -nx; i <= nx; ++i) p.push_back({0.1 * i, 0.1 * j, i > 0 ? -s * 0.1 * i : 0.0});
    auto v = [](int i, int j) { return j * (2 * nx + 1) + (i + nx) + 1; };
    for (int j = 0; j < ny; ++j)
      for (int i = -nx; i < nx; ++i) {
        t.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1), 1});
        t.push_back({v(i, j), v(i + 1, j + 1), v(i, j + 1), 1});
      }
    fixtures::SurfDB db;
    fixtures::build_surface(db, p, t);
    std::vector<CoarseWallFolds> coarse(std::size_t(db.nsurf) + 1);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1, coarse.data());
    EXPECT_EQ(c.nadd, ny);
    EXPECT_EQ(coarse[1].ridges + coarse[1].kept, 0);
  }
  {
    fixtures::SurfDB db;
    fixtures::cube_surface(db, 3, true);
    std::vector<CoarseWallFolds> coarse(std::size_t(db.nsurf) + 1);
    fixtures::read_stage(db, 1, 160.0, 1, coarse.data());
    EXPECT_EQ(coarse[1].ridges + coarse[1].kept, 0);
  }
  // Walls that bend both ways, z = 0.03 sin(4 pi x) (a wave) and z = 0.03 sin(4 pi x) sin(4 pi y)
  // (an egg crate, its saddles between the crests and hollows), on squares halved of 3.5 and 4.5
  // a period (8 and 10.5 round the smallest curvature circle): the folds the detection took or kept
  // are counted, each crest's next to a trough's the other way; the fold of a crease stands alone,
  // on a plate that steps down by a ramp of 30 degrees over 3 and 5 squares between two creases the
  // other way: none is counted.
  auto grid = [](int nx, int ny, double h, const std::function<double(double, double)>& z) {
    std::vector<std::array<double, 3>> p;
    std::vector<std::array<int, 4>> t;
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) p.push_back({h * i, h * j, z(h * i, h * j)});
    auto v = [nx](int i, int j) { return j * (nx + 1) + i + 1; };
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        t.push_back({v(i, j), v(i + 1, j), v(i + 1, j + 1), 1});
        t.push_back({v(i, j), v(i + 1, j + 1), v(i, j + 1), 1});
      }
    fixtures::SurfDB db;
    fixtures::build_surface(db, p, t);
    std::vector<CoarseWallFolds> coarse(std::size_t(db.nsurf) + 1);
    const auto c = fixtures::read_stage(db, 1, 160.0, 1, coarse.data());
    return std::make_pair(c.nadd, coarse[1]);
  };
  const double k = 4.0 * M_PI;
  for (const double per : {3.5, 4.5})
    for (const bool egg : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (egg ? "egg crate, " : "wave, ") << per << " a period");
      const double h = 0.5 / per;
      const auto [nadd, w] = grid(int(1.0 / h), int(1.0 / h), h, [&](double x, double y) {
        return 0.03 * std::sin(k * x) * (egg ? std::sin(k * y) : 1.0);
      });
      std::printf("  %s at %.1f squares a period: %d ridges, %d of them and %d kept smooth told as coarse folds\n",
                  egg ? "egg crate" : "wave", per, nadd, w.ridges, w.kept);
      EXPECT_GT(w.ridges + w.kept, 0);
      EXPECT_LE(w.ridges, nadd);
    }
  for (const int ramp : {3, 5}) {
    SCOPED_TRACE(::testing::Message() << "a ramp of " << ramp);
    const double s = std::tan(30.0 * M_PI / 180.0), h = 0.1;
    const auto [nadd, w] = grid(20, 10, h, [&](double x, double) {
      return -s * std::clamp(x - 0.5, 0.0, ramp * h);
    });
    EXPECT_EQ(nadd, 2 * 10);
    EXPECT_EQ(w.ridges + w.kept, 0);
  }
}
