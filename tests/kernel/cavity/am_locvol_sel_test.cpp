#include "kernel/cavity/am_locvol_sel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_lenselvo.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_lnum.hpp"

using capture::captured;
using fixtures::patch::PatchMesh;

namespace {

// A structured cube [0,1]^3 with an isotropic metric s I at every vertex, room for one more vertex
// (an off-grid centre), and the stamps and lists of an enlargement.
struct SelCube {
  PatchMesh m;
  int np = 0;
  std::vector<double> xyz, met;
  std::vector<int> flag1, flag2, nocross, vst, tst, list;
  StampCounter counter;
  RemSelWork work;
  int n = 0;
  SelCube(int cells, double s) : m(fixtures::patch::structured_cube(cells)), np(m.np) {
    xyz = m.coord;
    xyz.resize(3 * std::size_t(np + 1), 0.0);
    met.assign(6 * std::size_t(np + 1), 0.0);
    for (int v = 1; v <= np + 1; ++v) set_met(v, s);
    flag1.assign(std::size_t(np + 1), 0);
    flag2 = flag1;
    vst = flag1;
    nocross.assign(std::size_t(m.ne), 0);
    tst = nocross;
    list.assign(2 * std::size_t(m.ne), 0);
  }
  void set_met(int v, double s) {
    double* q = &met[6 * std::size_t(v - 1)];
    q[0] = q[3] = q[5] = s;
    q[1] = q[2] = q[4] = 0.0;
  }
  RemSelMesh view() {
    RemSelMesh r;
    r.coord = Cols<const double>(xyz.data(), 3);
    r.intmat = m.tets();
    r.esuel = m.neigh();
    r.met = Cols<const double>(met.data(), 6);
    r.flag1 = Vec1<const int>(flag1.data());
    r.flag2 = Vec1<const int>(flag2.data());
    r.nocross = Vec1<const int>(nocross.data());
    r.vstamp = Vec1<int>(vst.data());
    r.tstamp = Vec1<int>(tst.data());
    r.counter = &counter;
    return r;
  }
  std::vector<int> ball(int v) const {
    std::vector<int> b;
    for (int t = 1; t <= m.ne; ++t)
      for (int k = 1; k <= 4; ++k)
        if (m.tet(k, t) == v) b.push_back(t);
    return b;
  }
  void start(const std::vector<int>& tets) {
    n = 0;
    for (int t : tets) list[std::size_t(n++)] = t;
  }
  int run(int ip, int cap = -1) {
    RemSelMesh r = view();
    int ierr = -1;
    remselvo_(r, work, ip, cap < 0 ? int(list.size()) : cap, n, Vec1<int>(list.data()), ierr);
    return ierr;
  }
  std::set<int> cavity() const { return std::set<int>(list.begin(), list.begin() + n); }
  bool holds_ball(int v) const {
    const std::set<int> c = cavity();
    for (int t : ball(v))
      if (!c.count(t)) return false;
    return true;
  }
  // Every boundary face of the cavity that does not hold ip forms a positive tetrahedron with it.
  bool star(int ip) const {
    const std::set<int> c = cavity();
    for (int t : c)
      for (int k = 1; k <= 4; ++k) {
        const int g = m.neigh()(k, t);
        if (g > 0 && c.count(g)) continue;
        int f[3];
        for (int q = 0; q < 3; ++q) f[q] = m.tet(kTetFace[k - 1][q], t);
        if (f[0] == ip || f[1] == ip || f[2] == ip) continue;
        const double* a = &xyz[3 * std::size_t(f[0] - 1)];
        double u[3][3];
        for (int s = 0; s < 3; ++s)
          for (int q = 0; q < 3; ++q)
            u[s][q] = (s < 2 ? xyz[3 * std::size_t(f[s + 1] - 1) + std::size_t(q)] : xyz[3 * std::size_t(ip - 1) + std::size_t(q)]) - a[q];
        const double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                           u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                           u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
        if (!(det > 0.0)) return false;
      }
    return true;
  }
};

}  // namespace

TEST(LocWorkSize, SizesAndCapacitiesOfTheRecord) {
  struct Case {
    int b, c, c_out;
    long long s1, s2, s3, s4;
  };
  const Case cases[] = {{20000, 0, 1048576, 5040016, 6400000, 7040000, 288LL * 20000 + 1048576},
                        {20000, 100, 100, 5040016, 6400000, 7040000, 288LL * 20000 + 100},
                        {1, 0, 32, 268, 320, 352, 320}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.b * 1000 + k.c);
    int s[4] = {}, caps[16] = {}, c = k.c;
    deflocwksize_(s[0], s[1], s[2], s[3], c, k.b, caps);
    EXPECT_EQ(c, k.c_out);
    EXPECT_EQ(s[0], k.s1);
    EXPECT_EQ(s[1], k.s2);
    EXPECT_EQ(s[2], k.s3);
    EXPECT_EQ(s[3], k.s4);
    const int want[16] = {32, 32, 4, 4, 4, 16, 16, 16, 16, 16, 32, 4, 4, 4, 4, 4};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(caps[i], want[i] * k.b) << i;
  }
  const LocWork w;
  EXPECT_EQ(w.hash, 1048576);
  EXPECT_EQ(w.caps[0], 640000);
  // the record the callers' operator runs on: its head holds the capacities, its layout passes the
  // operator's check, and the callers' own face list is the record's stack bottom with mneg pairs
  for (int i = 0; i < 16; ++i) EXPECT_EQ(w.rec[std::size_t(i)], w.caps[i]) << i;
  int e = -1;
  chklocwk_(w.rec.get(), w.size[0], w.size[1], w.size[2], w.size[3], w.hash, e);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(w.cav.neg.get(), w.rec.get() + kLocWkHeader);
  EXPECT_EQ(w.cav.caps.eneg, w.caps[1]);
  EXPECT_LE(kLocWkHeader + 2 * std::int64_t(w.caps[1]), std::int64_t(w.size[0]));
}

TEST(CollapseTools, FastRejectionByTheBoundaryFaces) {
  SelCube c(1, 1.0);
  std::vector<int> all(std::size_t(c.m.ne));
  for (int t = 1; t <= c.m.ne; ++t) all[std::size_t(t - 1)] = t;
  const Cols<const double> x(c.xyz.data(), 3);
  int answer = -1;
  // A corner of the cube: every boundary face without it sees it.
  fastrejsurf_(x, c.m.tets(), c.m.neigh(), 1, int(all.size()), Vec1<const int>(all.data()), answer);
  EXPECT_EQ(answer, 0);
  // A point outside, beyond the face x = 1.
  const int out = c.np + 1;
  c.xyz[3 * std::size_t(out - 1)] = 2.0, c.xyz[3 * std::size_t(out - 1) + 1] = 0.5, c.xyz[3 * std::size_t(out - 1) + 2] = 0.5;
  fastrejsurf_(x, c.m.tets(), c.m.neigh(), out, int(all.size()), Vec1<const int>(all.data()), answer);
  EXPECT_EQ(answer, 52);
  // A non-positive entry is reported and skipped.
  all.insert(all.begin(), 0);
  const auto r = captured(
      [&] { fastrejsurf_(x, c.m.tets(), c.m.neigh(), 1, int(all.size()), Vec1<const int>(all.data()), answer); });
  EXPECT_EQ(answer, 0);
  EXPECT_NE(r.first.find("  ## internal invalid element "), std::string::npos);
  EXPECT_EQ(r.second, -1);
}

TEST(CollapseTools, EnlargementAbsorbsTheVerticesWithinPointSevenOne) {
  // Cells of 0.5: the six axis neighbours of the centre lie at metric length exactly 0.71 under
  // s = 4 * 0.71^2, a little more under the next larger s.
  const double s = 4.0 * (0.71 * 0.71);
  const int centre = PatchMesh::node(2, 1, 1, 1);
  const int axis[6] = {PatchMesh::node(2, 0, 1, 1), PatchMesh::node(2, 2, 1, 1), PatchMesh::node(2, 1, 0, 1),
                       PatchMesh::node(2, 1, 2, 1), PatchMesh::node(2, 1, 1, 0), PatchMesh::node(2, 1, 1, 2)};
  {
    SelCube c(2, s);
    c.start(c.ball(centre));
    ASSERT_EQ(c.run(centre), 0);
    for (int v : axis) EXPECT_TRUE(c.holds_ball(v)) << v;
    EXPECT_TRUE(c.star(centre));
    EXPECT_EQ(c.cavity().size(), std::size_t(c.n));
    for (int t : c.cavity()) EXPECT_EQ(c.tst[std::size_t(t - 1)], c.counter.value);
  }
  {
    SelCube c(2, std::nextafter(s, 10.0));
    const std::vector<int> b = c.ball(centre);
    c.start(b);
    ASSERT_EQ(c.run(centre), 0);
    EXPECT_EQ(c.cavity(), std::set<int>(b.begin(), b.end()));  // nobody farther
  }
  {
    // A flagged vertex keeps its ball out; so does a tetrahedron marked not to cross.
    SelCube c(2, s);
    c.flag2[std::size_t(axis[0] - 1)] = 1;
    for (int t : c.ball(axis[1])) c.nocross[std::size_t(t - 1)] = 1;
    c.start(c.ball(centre));
    ASSERT_EQ(c.run(centre), 0);
    EXPECT_FALSE(c.holds_ball(axis[0]));
    EXPECT_FALSE(c.holds_ball(axis[1]));
    for (int k = 2; k < 6; ++k) EXPECT_TRUE(c.holds_ball(axis[k])) << k;
  }
}

TEST(CollapseTools, EnlargementUndoesWhatBreaksTheStarAndStopsWhenFull) {
  // Two tetrahedra on the face (J, a, b): t0 above it holds the centre ip, t1 below it reaches
  // out so far that its face (a, b, d) hides ip from J's side. Every vertex is within 0.71 of ip,
  // so the ball of each vertex of the shared face would bring t1 in: each time it is taken back.
  const std::vector<double> pts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.7, 0.7, -0.2};
  SelCube c(1, 0.5);
  c.m = fixtures::patch::build_patch_mesh(pts, {1, 2, 3, 4, 1, 2, 3, 5}, {});
  c.np = c.m.np;
  c.xyz = c.m.coord;
  c.xyz.insert(c.xyz.end(), {0.1, 0.1, 0.7});
  const int ip = c.np + 1;
  c.met.assign(6 * std::size_t(ip), 0.0);
  for (int v = 1; v <= ip; ++v) c.set_met(v, 0.5);
  c.flag1.assign(std::size_t(ip), 0), c.flag2 = c.flag1, c.vst = c.flag1;
  c.nocross.assign(std::size_t(c.m.ne), 0), c.tst = c.nocross;
  int t0 = 0;
  for (int t = 1; t <= 2; ++t) {
    c.start({t});
    if (c.star(ip)) t0 = t;
  }
  ASSERT_GT(t0, 0);
  const int t1 = 3 - t0;
  c.start({t0});
  ASSERT_EQ(c.run(ip), 0);
  EXPECT_EQ(c.n, 1);  // the count back to what it was
  EXPECT_EQ(c.list[0], t0);
  EXPECT_EQ(c.tst[std::size_t(t1 - 1)], 0);  // the tetrahedron taken back out carries stamp 0
  EXPECT_EQ(c.tst[std::size_t(t0 - 1)], c.counter.value);
  // Without the reaching vertex d the same ball is kept.
  c.xyz[3 * 4 + 0] = 0.2, c.xyz[3 * 4 + 1] = 0.2, c.xyz[3 * 4 + 2] = -0.5;
  c.start({t0});
  c.vst.assign(c.vst.size(), 0);
  ASSERT_EQ(c.run(ip), 0);
  EXPECT_EQ(c.n, 2);
  EXPECT_TRUE(c.star(ip));

  // A full list: the error, with the list and its stamps consistent.
  SelCube f(2, 4.0 * (0.71 * 0.71));
  const int centre = PatchMesh::node(2, 1, 1, 1);
  const std::vector<int> b = f.ball(centre);
  f.start(b);
  EXPECT_EQ(f.run(centre, int(b.size()) + 3), 1);
  EXPECT_EQ(f.n, int(b.size()) + 3);
  EXPECT_EQ(f.cavity().size(), std::size_t(f.n));
  for (int t : f.cavity()) EXPECT_EQ(f.tst[std::size_t(t - 1)], f.counter.value);
}

TEST(CollapseTools, GermSearchAlongTheLinks) {
  // Two tetrahedra; vertex 6 has no germ and links to 7, which links to 2 (germ 2).
  const std::vector<int> tets = {1, 2, 3, 4, 2, 3, 4, 5};
  const Cols<const int> intmat(tets.data(), 4);
  std::vector<int> link(9, 0), base(9, 0);
  base[2 - 1] = 2;
  int ig = -1, germ = -1;
  findvolgerm_(2, 6, Vec1<const int>(link.data()), Vec1<const int>(base.data()), intmat, ig, germ);
  EXPECT_EQ(ig, 0);
  EXPECT_EQ(germ, 0);
  link[6 - 1] = 7, link[7 - 1] = 2;
  findvolgerm_(2, 6, Vec1<const int>(link.data()), Vec1<const int>(base.data()), intmat, ig, germ);
  EXPECT_EQ(ig, 2);
  EXPECT_EQ(germ, 2);
  // A chain that ends without a germ.
  link[7 - 1] = 8;
  auto r = captured([&] {
    findvolgerm_(2, 6, Vec1<const int>(link.data()), Vec1<const int>(base.data()), intmat, ig, germ);
  });
  EXPECT_EQ(ig, 0);
  EXPECT_NE(r.first.find(" invalid curent germ ! => reject "), std::string::npos);
  // A longer cycle gives no germ; a self-linked vertex ends the run.
  link[7 - 1] = 8, link[8 - 1] = 7;
  r = captured([&] {
    findvolgerm_(2, 6, Vec1<const int>(link.data()), Vec1<const int>(base.data()), intmat, ig, germ);
  });
  EXPECT_EQ(r.second, -1);
  EXPECT_EQ(ig, 0);
  EXPECT_NE(r.first.find(" invalid curent germ ! => reject "), std::string::npos);
  link[7 - 1] = 7;
  r = captured([&] {
    findvolgerm_(2, 6, Vec1<const int>(link.data()), Vec1<const int>(base.data()), intmat, ig, germ);
  });
  EXPECT_EQ(r.second, 13);
  EXPECT_NE(r.first.find("  ## infinite loops in germs ! "), std::string::npos);
}

TEST(CollapseTools, NewPointCompaction) {
  // Three old vertices, four candidates 4..7; a filter octant holding 2, 5 and 7.
  const int npoi0 = 3;
  for (const int accepted : {0, 2, 4}) {
    SCOPED_TRACE(accepted);
    std::vector<double> coord(3 * 8), met(6 * 8);
    for (int p = 1; p <= 7; ++p) coord[3 * std::size_t(p - 1)] = p, met[6 * std::size_t(p - 1)] = 10 * p;
    std::vector<int> pairs = {1, 11, 2, 12, 3, 13, 4, 14}, travel = {0, 0, 0, 40, 50, 60, 70, 0};
    std::vector<int> c1(8, 9), c2(8, 9), one(8, 0), map(8, 0), stamp(8, 0);
    // accepted: 0 none, 2 the candidates 5 and 7, 4 all
    for (int p = 4; p <= 7; ++p)
      if (accepted == 4 || (accepted == 2 && (p == 5 || p == 7))) stamp[std::size_t(p - 1)] = 3;
    const int ld = 5;
    std::vector<int> oct = {2, 5, 7, 0, 3};
    int n = 4, npoin = 7;
    cmpnewpoint_(n, Cols<int>(pairs.data(), 2), npoin, npoi0, Cols<double>(coord.data(), 3),
                 Cols<double>(met.data(), 6), Vec1<int>(c1.data()), Vec1<int>(map.data()), Vec1<int>(travel.data()),
                 Vec1<int>(c2.data()), Vec1<int>(one.data()), 3, Vec1<const int>(stamp.data()), ld, 1, oct.data());
    EXPECT_EQ(n, accepted);
    EXPECT_EQ(npoin, npoi0 + accepted);
    if (accepted == 0) {
      EXPECT_EQ(oct, (std::vector<int>{2, 5, 7, 0, 3}));
    }
    if (accepted == 2) {
      EXPECT_EQ(coord[3 * 3], 5.0);  // 5 became 4, 7 became 5
      EXPECT_EQ(coord[3 * 4], 7.0);
      EXPECT_EQ(met[6 * 4], 70.0);
      EXPECT_EQ(travel[3], 50);
      EXPECT_EQ(travel[4], 70);
      EXPECT_EQ(pairs[0], 2);
      EXPECT_EQ(pairs[2], 4);
      std::vector<int> held(oct.begin(), oct.begin() + oct[std::size_t(ld - 1)]);
      std::sort(held.begin(), held.end());
      EXPECT_EQ(held, (std::vector<int>{2, 4, 5}));  // 2 is an old vertex and stays
    }
    if (accepted == 4) {
      for (int p = 4; p <= 7; ++p) {
        EXPECT_EQ(coord[3 * std::size_t(p - 1)], double(p));
        EXPECT_EQ(travel[std::size_t(p - 1)], 10 * p);
        EXPECT_EQ(map[std::size_t(p - 1)], p);
      }
      EXPECT_EQ(pairs, (std::vector<int>{1, 11, 2, 12, 3, 13, 4, 14}));
    }
    for (int p = npoi0 + 1; p <= npoin; ++p) {
      EXPECT_EQ(c1[std::size_t(p - 1)], 0);
      EXPECT_EQ(c2[std::size_t(p - 1)], 0);
      EXPECT_EQ(one[std::size_t(p - 1)], 1);
    }
  }
}

TEST(CollapseTools, Cavities) {
  // Two tetrahedra on the face (1, 2, 3) of the unit sphere's points 1..4; t1 = the one holding 4.
  const std::vector<double> pts = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 1, 1, 1, 0, 0, 0};
  SelCube c(1, 1.0);
  c.m = fixtures::patch::build_patch_mesh(pts, {1, 2, 3, 4, 1, 2, 3, 5}, {});
  c.np = c.m.np;
  c.xyz = c.m.coord;
  c.vst.assign(std::size_t(c.np), 0), c.tst.assign(std::size_t(c.m.ne), 0);
  const int t1 = (c.m.tet(1, 1) == 4 || c.m.tet(2, 1) == 4 || c.m.tet(3, 1) == 4 || c.m.tet(4, 1) == 4) ? 1 : 2;
  const int t0 = 3 - t1;
  const double ident[6] = {1, 0, 0, 1, 0, 1};
  const int ip = 6;  // unlinked, moved around below
  auto grow = [&](double y, const double* m) {
    c.xyz[3 * std::size_t(ip - 1) + 1] = y;
    c.start({t0});
    int ierr = -1;
    delselvo0_(Cols<const double>(c.xyz.data(), 3), c.m.tets(), c.m.neigh(), ip, m, Vec1<int>(c.vst.data()),
               Vec1<int>(c.tst.data()), c.counter, int(c.list.size()), c.n, Vec1<int>(c.list.data()), ierr);
    EXPECT_EQ(ierr, 0);
    for (int t : c.cavity()) EXPECT_EQ(c.tst[std::size_t(t - 1)], c.counter.value);
    EXPECT_EQ(c.vst[std::size_t(ip - 1)], c.counter.value);
    return c.n;
  };
  {
    double x[3], r2 = 0.0;
    delmeas0_(Cols<const double>(c.xyz.data(), 3), c.m.tets().col(t1), x, r2);
    ASSERT_EQ(r2, 1.0);  // the unit sphere, so that (0, -1, 0) lies on it exactly
  }
  EXPECT_EQ(grow(-2.0, ident), 1);  // outside
  EXPECT_EQ(grow(-1.0, ident), 1);  // on the sphere: not added
  EXPECT_EQ(grow(-0.5, ident), 2);  // inside
  EXPECT_EQ(c.list[1], t1);
  // Measured in the caller's metric both ways: a metric stretching y keeps (0, -0.5, 0) outside.
  const double my[6] = {1, 0, 0, 16, 0, 1};
  EXPECT_EQ(grow(-0.5, my), 1);
  // A full list: the error, the appended entries kept.
  c.xyz[3 * std::size_t(ip - 1) + 1] = -0.5;
  c.start({t0});
  int ierr = 0;
  delselvo0_(Cols<const double>(c.xyz.data(), 3), c.m.tets(), c.m.neigh(), ip, ident, Vec1<int>(c.vst.data()),
             Vec1<int>(c.tst.data()), c.counter, 1, c.n, Vec1<int>(c.list.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(c.n, 1);

  // The star check alone: from (0.6, -0.1, 0.6) t1's boundary face on y = 0 is seen from behind, so
  // the addition t1 is undone with stamp 0 and t0 alone kept.
  c.start({t0, t1});
  const int s = c.counter.fresh();
  c.tst[std::size_t(t0 - 1)] = c.tst[std::size_t(t1 - 1)] = s;
  ierr = -1;
  c.xyz[3 * std::size_t(ip - 1)] = 0.6, c.xyz[3 * std::size_t(ip - 1) + 1] = -0.1, c.xyz[3 * std::size_t(ip - 1) + 2] = 0.6;
  am_vredcavimc_(Cols<const double>(c.xyz.data(), 3), c.m.tets(), c.m.neigh(), Vec1<int>(c.tst.data()), c.counter, ip,
                 1, c.n, Vec1<const int>(c.list.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(c.n, 1);
  EXPECT_EQ(c.tst[std::size_t(t1 - 1)], 0);
  EXPECT_EQ(c.tst[std::size_t(t0 - 1)], s);
  // A point inside t0 sees every boundary face of both: nothing undone.
  c.start({t0, t1});
  c.tst[std::size_t(t1 - 1)] = s;
  c.xyz[3 * std::size_t(ip - 1)] = 0.6, c.xyz[3 * std::size_t(ip - 1) + 1] = 0.6, c.xyz[3 * std::size_t(ip - 1) + 2] = 0.6;
  am_vredcavimc_(Cols<const double>(c.xyz.data(), 3), c.m.tets(), c.m.neigh(), Vec1<int>(c.tst.data()), c.counter, ip,
                 1, c.n, Vec1<const int>(c.list.data()), ierr);
  EXPECT_EQ(c.n, 2);
  EXPECT_TRUE(c.star(ip));
}

TEST(CollapseTools, BallAppends) {
  SelCube c(2, 1.0);
  const int v = PatchMesh::node(2, 1, 1, 1);
  const std::vector<int> b = c.ball(v);
  const std::set<int> want(b.begin(), b.end());
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    c.start({});
    for (int round = 0; round < 2; ++round) {  // the second time nothing is appended
      int germ = b[0], ierr = -1, stamp = 0;
      if (which == 0)
        addibaltet_(v, germ, c.m.tets(), c.m.neigh(), c.counter, Vec1<int>(c.tst.data()), c.work, int(c.list.size()),
                    c.n, Vec1<int>(c.list.data()), ierr);
      else
        addbaltetcav_(v, germ, c.m.tets(), c.m.neigh(), c.counter, Vec1<int>(c.tst.data()), c.work, stamp,
                      int(c.list.size()), c.n, Vec1<int>(c.list.data()), ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(c.n, int(b.size()));
      EXPECT_EQ(c.cavity(), want);
      EXPECT_TRUE(want.count(germ));
      if (which == 1) {
        EXPECT_EQ(stamp, c.counter.value);
      }
    }
  }
  // A full list: its message and error, the list consistent with its stamp.
  c.start({});
  int germ = b[0], ierr = 0, stamp = 0;
  const auto r = captured([&] {
    addbaltetcav_(v, germ, c.m.tets(), c.m.neigh(), c.counter, Vec1<int>(c.tst.data()), c.work, stamp, 5, c.n,
                  Vec1<int>(c.list.data()), ierr);
  });
  EXPECT_NE(r.first.find("  ## ERROR: ADDBALTET: INCREASE MESUL "), std::string::npos);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(c.n, 5);
  EXPECT_EQ(c.cavity().size(), 5u);
  for (int t : c.cavity()) EXPECT_EQ(c.tst[std::size_t(t - 1)], stamp);
  ierr = 0;
  addibaltet_(v, germ = b[0], c.m.tets(), c.m.neigh(), c.counter, Vec1<int>(c.tst.data()), c.work, 7, c.n,
              Vec1<int>(c.list.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(c.n, 7);
  // A germ without the vertex: ball3_ fails, reported, the list unchanged.
  int far = 0;
  for (int t = 1; t <= c.m.ne && far == 0; ++t)
    if (!want.count(t)) far = t;
  c.start({b[0]});
  germ = far;
  const auto r2 = captured([&] {
    addbaltetcav_(v, germ, c.m.tets(), c.m.neigh(), c.counter, Vec1<int>(c.tst.data()), c.work, stamp,
                  int(c.list.size()), c.n, Vec1<int>(c.list.data()), ierr);
  });
  EXPECT_NE(ierr, 0);
  EXPECT_EQ(c.n, 1);
  EXPECT_NE(r2.first.find("  ## ERROR: BALL3 FAILS IN ADDBALTETCAV, POINT "), std::string::npos);
}

TEST(CollapseTools, CloseAgainstLive) {
  // New points at the centroids of tetrahedra of a cube of 3 cells, each cavity its tetrahedron;
  // the metric puts the distances of the nearby vertices on both sides of 0.7.
  const double h = 1.0 / 3.0, s = std::pow(0.7 / (0.8 * h), 2);
  int total_rem = 0, total_live = 0;
  for (int t = 1; t <= 162; t += 11) {
    SCOPED_TRACE(t);
    SelCube a(3, s);
    const int ip = a.np + 1;
    for (int q = 0; q < 3; ++q) {
      double x = 0.0;
      for (int k = 1; k <= 4; ++k) x += 0.25 * a.xyz[3 * std::size_t(a.m.tet(k, t) - 1) + std::size_t(q)];
      a.xyz[3 * std::size_t(ip - 1) + std::size_t(q)] = x;
    }
    a.vst.resize(std::size_t(ip) + 1, 0);
    a.flag1.resize(std::size_t(ip) + 1, 0), a.flag2.resize(std::size_t(ip) + 1, 0);
    SelCube b(3, s);
    b.xyz = a.xyz, b.vst = a.vst, b.flag1 = a.flag1, b.flag2 = a.flag2;
    a.start({t});
    ASSERT_EQ(a.run(ip), 0);
    b.start({t});
    std::vector<int> work(b.list.size(), 0), coltet(std::size_t(b.m.ne), 1);
    int ierr = 0;
    lenselvo2_(Cols<const double>(b.xyz.data(), 3), b.m.tets(), b.m.neigh(), Vec1<const int>(b.flag1.data()),
               Cols<const double>(b.met.data(), 6), Vec1<const int>(b.flag2.data()), Vec1<int>(b.vst.data()),
               Vec1<int>(b.tst.data()), b.counter, Vec1<const int>(coltet.data()), int(b.list.size()), b.n,
               Vec1<int>(b.list.data()), Vec1<int>(work.data()), ip, 0, ierr);
    ASSERT_EQ(ierr, 0);
    // The vertices of tetrahedron t: both measure them first.
    for (int k = 1; k <= 4; ++k) {
      const int v = a.m.tet(k, t);
      const double len = getlenedgquiet_(&a.xyz[3 * std::size_t(v - 1)], &a.met[6 * std::size_t(v - 1)],
                                         &a.xyz[3 * std::size_t(ip - 1)], &a.met[6 * std::size_t(ip - 1)], 1);
      if (len <= kCloseLen) {
        EXPECT_TRUE(b.holds_ball(v)) << v << " " << len;
      }
      if (len <= 0.71 && a.star(ip)) {
        EXPECT_TRUE(a.holds_ball(v)) << v << " " << len;
      }
      if (len > 0.71) {
        EXPECT_FALSE(b.holds_ball(v)) << v << " " << len;
      }
    }
    EXPECT_TRUE(a.star(ip));
    EXPECT_TRUE(b.star(ip));
    total_rem += a.n, total_live += b.n;
  }
  std::printf("  absorbed tetrahedra: remselvo %d, lenselvo2 %d\n", total_rem, total_live);
}

TEST(DelCrit, BadInputLists) {
  // The Delaunay growth skips an entry that is not positive (a flat neighbour is never inside: delcrit0_).
  const std::vector<double> pts = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0.3, 0.3, 0.3};
  SelCube c(1, 1.0);
  c.m = fixtures::patch::build_patch_mesh(pts, {1, 2, 3, 5, 1, 2, 3, 4}, {});
  c.np = c.m.np;
  c.xyz = c.m.coord;
  c.vst.assign(std::size_t(c.np) + 1, 0), c.tst.assign(std::size_t(c.m.ne), 0);
  const double ident[6] = {1, 0, 0, 1, 0, 1};
  for (int t0 = 1; t0 <= 2; ++t0) {
    c.start({0, t0});
    int ierr = -1;
    delselvo0_(Cols<const double>(c.xyz.data(), 3), c.m.tets(), c.m.neigh(), 6, ident, Vec1<int>(c.vst.data()),
               Vec1<int>(c.tst.data()), c.counter, int(c.list.size()), c.n, Vec1<int>(c.list.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(c.list[0], 0);
    for (int i = 1; i < c.n; ++i) EXPECT_GE(c.list[std::size_t(i)], 1);
  }
  // A non-finite metric: no neighbour is inside.
  const double bad[6] = {NAN, 0, 0, 1, 0, 1};
  c.start({1});
  int ierr = -1;
  delselvo0_(Cols<const double>(c.xyz.data(), 3), c.m.tets(), c.m.neigh(), 6, bad, Vec1<int>(c.vst.data()),
             Vec1<int>(c.tst.data()), c.counter, int(c.list.size()), c.n, Vec1<int>(c.list.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(c.n, 1);
}

namespace {

// The centre vertex of a cube of 2 cells of side 1 under the isotropic metric s, with its germs.
struct Reloc {
  std::unique_ptr<cavfix::Cube> c = cavfix::make_cube(2, 0, 0, 0);
  std::vector<int> base;
  cavfix::Opts o;
  CavWork w;
  int ip = 0;
  explicit Reloc(double s) {
    ip = c->vid(1, 1, 1);
    for (int v = 1; v <= c->np; ++v) {
      double* m = &c->met[6 * std::size_t(v - 1)];
      m[0] = m[3] = m[5] = s;
    }
    regerm();
  }
  void regerm() {
    base.assign(std::size_t(c->np), 0);
    for (int e = 1; e <= c->ne; ++e)
      for (int k = 1; k <= 4; ++k) base[std::size_t(cavfix::tet_vertex(*c, e, k) - 1)] = e;
  }
  double* x(int v) { return &c->coord[3 * std::size_t(v - 1)]; }
  int run() {
    cavfix::CavityLists l({}, 1000);
    CavMesh m = c->view();
    int ierr = -1;
    lenselvo_(m, o.iopt, o.ropt, w, Vec1<const int>(base.data()), ip, l.cav, ierr);
    c->sync(m);
    return ierr;
  }
};

}  // namespace

TEST(CollapseTools, Relocation) {
  // The cavity grown from the germ T of ip stays T here; the other three vertices of T are collected.
  // Each is put on its edge from ip at the metric length of the case (unit metric): at 1.2 a vertex
  // leaves ip in place, at 0.5 it pushes ip away along their edge, at 2.0 its target lies one unit
  // towards it and at 1.99 0.79 units; ip moves by 0.8 of the weighted mean (weights 1 / L).
  struct Case {
    double la, lb, lc;
    double along;  // expected move along a's edge, away from a (negative: towards it)
  };
  auto w = [](double l) { return 1.0 / l; };
  auto share = [&](const Case& k) { return 0.8 * w(k.la) / (w(k.la) + w(k.lb) + w(k.lc)); };
  const Case cases[] = {{1.2, 1.2, 1.2, 0.0}, {0.5, 1.2, 1.2, 0.0}, {2.0, 1.2, 1.2, 0.0}, {1.99, 1.2, 1.2, 0.0}};
  for (Case k : cases) {
    SCOPED_TRACE(k.la);
    const double f = k.la < 2.0 ? 1.2 - k.la : -1.0;
    k.along = share(k) * f;
    Reloc r(1.0);
    const int t = r.base[std::size_t(r.ip - 1)];
    int abc[3], n = 0;
    for (int q = 1; q <= 4; ++q)
      if (cavfix::tet_vertex(*r.c, t, q) != r.ip) abc[n++] = cavfix::tet_vertex(*r.c, t, q);
    const double* xp = r.x(r.ip);
    const double len[3] = {k.la, k.lb, k.lc};
    double u[3];
    for (int j = 0; j < 3; ++j) {
      double* xv = r.x(abc[j]);
      const double d = std::hypot(xv[0] - xp[0], xv[1] - xp[1], xv[2] - xp[2]);
      for (int q = 0; q < 3; ++q) xv[q] = xp[q] + (xv[q] - xp[q]) / d * len[j];
      if (j == 0)
        for (int q = 0; q < 3; ++q) u[q] = (xp[q] - xv[q]) / len[0];  // unit, from a to ip
    }
    const std::array<double, 3> x0 = {xp[0], xp[1], xp[2]};
    ASSERT_EQ(r.run(), 0);
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(r.x(r.ip)[q], x0[q] + k.along * u[q], 1e-12) << q;
  }
  {  // vertices reached only through boundary faces are not collected: a lone tetrahedron gives 1
    using cavfix::FixPoint;
    const std::vector<FixPoint> pts = {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0},
                                       {0, 0, 1, 0, 0, 0, 0}};
    Reloc r(1.0);
    r.c = cavfix::make_mesh(pts, {{1, 2, 3, 4}}, {{1, 3, 2, 1}, {1, 2, 4, 2}, {1, 4, 3, 3}, {2, 3, 4, 4}}, 4);
    r.regerm();
    r.ip = 1;
    EXPECT_EQ(r.run(), 1);
    EXPECT_EQ(r.x(1)[0], 0.0);
    EXPECT_EQ(r.x(1)[1], 0.0);
    EXPECT_EQ(r.x(1)[2], 0.0);
  }
}
