#include "kernel/cavity/am_delcrit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kernel/adapt/am_volmesh_fixture.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using volfix::Cube;

// Tetrahedron (0,0,0), (2,0,0), (0,2,0), (0,0,2): circumcentre (1,1,1), R^2 = 3; a fifth point p.
struct Five {
  double xyz[15] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  double met[30] = {};
  Five() {
    for (int v = 0; v < 5; ++v) met[6 * v] = met[6 * v + 3] = met[6 * v + 5] = 1.0;
  }
  Cols<const double> coord() const { return {xyz, 3}; }
  Cols<const double> mets() const { return {met, 6}; }
};

int crit(const Five& f, const double* p) {
  int flag = 7;
  delcrit_(f.coord(), f.mets(), p, f.met + 24, 1, 2, 3, 4, flag);
  return flag;
}
int iso(const Five& f, const double* p) {
  int flag = 7;
  delcritiso_(f.coord(), p, 1, 2, 3, 4, flag);
  return flag;
}

// The host tetrahedron of a point of the cube (barycentric coordinates all positive).
int host(const Cube& c, const double* p) {
  for (int e = 1; e <= c.ne; ++e) {
    if (!volfix::alive(c, e)) continue;
    static constexpr int f[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
    bool in = true;
    for (int k = 0; k < 4 && in; ++k) {
      const double* a = &c.coord[std::size_t(volfix::tv(c, e, f[k][0]) - 1) * 3];
      const double* b = &c.coord[std::size_t(volfix::tv(c, e, f[k][1]) - 1) * 3];
      const double* d = &c.coord[std::size_t(volfix::tv(c, e, f[k][2]) - 1) * 3];
      double u[3], v[3], w[3];
      for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], v[q] = d[q] - a[q], w[q] = p[q] - a[q];
      const double det = (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] +
                         (u[0] * v[1] - u[1] * v[0]) * w[2];
      in = det > 0.0;
    }
    if (in) return e;
  }
  return 0;
}

struct Select {
  std::vector<int> el;
  int ierr = -1;
};

Select select(Cube& c, int ip, std::vector<int> init, int idelau, int mesup = 1000, const int* iopt = nullptr,
              const std::vector<int>* sliver = nullptr, bool seen = false) {
  volfix::Opts o;
  if (iopt != nullptr)
    for (int i = 0; i < kInsIoptLen; ++i) o.iopt[i] = iopt[i];
  CavWork w;
  Select r;
  r.el = init;
  r.el.resize(std::size_t(mesup) + 1);
  std::vector<int> fasup(100), fixpoi(std::size_t(c.mpoin), 0);
  std::vector<int> none(std::size_t(c.melem), 0);
  CavLists cav;
  cav.mesup = mesup;
  cav.nesup = int(init.size());
  cav.elsup = r.el.data();
  cav.mfsup = 100;
  cav.fasup = fasup.data();
  CavMesh m = c.view();
  (seen ? delselvoseen_ : delselvo_)(0, o.iopt, o.ropt, m, ip, Vec1<const int>(fixpoi.data()),
                                      Vec1<const int>(sliver != nullptr ? sliver->data() : none.data()), idelau,
                                      cav, w, r.ierr);
  c.sync(m);
  r.el.resize(std::size_t(cav.nesup));
  return r;
}

// The tetrahedra whose circumsphere holds ip that are reached from the initial cavity through such
// tetrahedra of the same domain (a brute-force scan of the whole mesh).
std::set<int> expected(const Cube& c, int ip, const std::vector<int>& init, int idelau) {
  Cols<const double> xyz(c.coord.data(), 3), met(c.met.data(), 6);
  const double* p = xyz.col(ip);
  std::vector<char> holds(std::size_t(c.ne) + 1, 0);
  for (int e = 1; e <= c.ne; ++e) {
    int flag = 0;
    if (idelau == 1)
      delcrit_(xyz, met, p, met.col(ip), volfix::tv(c, e, 1), volfix::tv(c, e, 2), volfix::tv(c, e, 3),
               volfix::tv(c, e, 4), flag);
    else
      delcritiso_(xyz, p, volfix::tv(c, e, 1), volfix::tv(c, e, 2), volfix::tv(c, e, 3), volfix::tv(c, e, 4), flag);
    holds[std::size_t(e)] = flag == -1;
  }
  std::set<int> s(init.begin(), init.end());
  std::vector<int> todo(init.begin(), init.end());
  while (!todo.empty()) {
    const int t = todo.back();
    todo.pop_back();
    for (int k = 1; k <= 4; ++k) {
      const int j = volfix::tn(c, t, k);
      if (j <= 0 || s.count(j) != 0 || !holds[std::size_t(j)] ||
          c.coltet[std::size_t(j - 1)] != c.coltet[std::size_t(t - 1)])
        continue;
      s.insert(j);
      todo.push_back(j);
    }
  }
  return s;
}

// The set am_vredcav_ leaves of the cavity `el` of ip under the insertion's options, the first entry
// protected; ierro its code.
std::set<int> reduced(Cube& c, int ip, std::vector<int> el, int& ierro) {
  volfix::Opts o;
  inssetnorempts_(0, o.iopt, o.ropt, 0);
  inssetnoremconspts_(0, o.iopt, o.ropt, 1);
  std::vector<int> colpoi(std::size_t(c.mpoin), 0);
  int nesup = int(el.size());
  CavMesh m = c.view();
  am_vredcav_(0, o.iopt, o.ropt, m, Vec1<const int>(colpoi.data()), ip, -1.0, 1, nesup, Vec1<int>(el.data()),
              ierro);
  c.sync(m);
  return std::set<int>(el.begin(), el.begin() + nesup);
}

}  // namespace

TEST(DelaunayCriterion, PointsInsideOnAndOutsideTheCircumsphere) {
  Five f;
  struct Case {
    double p[3];
    int metric, identity;
  };
  const Case cases[] = {
      {{2, 2, 0}, -1, 0},   // on the sphere (ratio 1 exactly): inside for the metric test only
      {{0, 2, 2}, -1, 0},   // another point on it
      {{1, 1, 1}, -1, -1},  // the centre
      {{0.5, 0.5, 0.5}, -1, -1},
      {{3, 3, 3}, 0, 0},
      {{-1, 0, 0}, 0, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(crit(f, k.p), k.metric) << k.p[0] << " " << k.p[1] << " " << k.p[2];
    EXPECT_EQ(iso(f, k.p), k.identity) << k.p[0] << " " << k.p[1] << " " << k.p[2];
  }
  // A flat tetrahedron holds no point.
  f.xyz[11] = 0.0;
  const double c[3] = {0.5, 0.5, 0.0};
  EXPECT_EQ(crit(f, c), 0);
  EXPECT_EQ(iso(f, c), 0);
}

TEST(DelaunayCriterion, UniformMetricIsTheIdentityTestInMappedCoordinates) {
  // M = diag(4, 1, 9) at all five points: the metric test is the identity test of the coordinates
  // mapped by M^(1/2) = diag(2, 1, 3).
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int inside = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Five f, g;
    for (int v = 0; v < 5; ++v) {
      f.met[6 * v] = 4.0, f.met[6 * v + 3] = 1.0, f.met[6 * v + 5] = 9.0;
      for (int q = 0; q < 3; ++q) {
        f.xyz[3 * v + q] = u(rng);
        g.xyz[3 * v + q] = f.xyz[3 * v + q] * (q == 0 ? 2.0 : q == 1 ? 1.0 : 3.0);
      }
    }
    const int a = crit(f, f.xyz + 12), b = iso(g, g.xyz + 12);
    EXPECT_EQ(a, b) << "trial " << trial;
    inside += a == -1 ? 1 : 0;
  }
  EXPECT_GT(inside, 20);
  EXPECT_LT(inside, 380);
}

TEST(DelaunaySelection, GrowsToTheTetrahedraWhoseSphereHoldsThePoint) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.05, 2.95);
  for (int idelau : {0, 1}) {
    for (int trial = 0; trial < 20; ++trial) {
      auto c = cavfix::make_cube(3, 1, 0, 0);
      if (idelau == 1)  // a metric that varies over the cube
        for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 1.0 + c->coord[std::size_t(v - 1) * 3]);
      const double p[3] = {u(rng), u(rng), u(rng)};
      const int ip = c->add_point(p[0], p[1], p[2]);
      volfix::set_iso(*c, ip, idelau == 1 ? 1.0 + p[0] : 1.0);
      const int h = host(*c, p);
      ASSERT_NE(h, 0);
      const Select s = select(*c, ip, {h}, idelau);
      EXPECT_EQ(s.ierr, 0);
      EXPECT_EQ(s.el[0], h);
      const std::set<int> got(s.el.begin(), s.el.end());
      EXPECT_EQ(got.size(), s.el.size());  // each tetrahedron once
      EXPECT_EQ(got, expected(*c, ip, {h}, idelau)) << "mode " << idelau << " trial " << trial;
    }
  }
}

TEST(DelaunaySelection, DomainsListCapacityAndSlivers) {
  // Two domains split at x = 1 (cube of 2^3 cells); a point near the interface in domain 1.
  auto c = cavfix::make_cube(2, 1, 0, 0, true);
  const double p[3] = {0.9, 1.4, 0.6};
  const int ip = c->add_point(p[0], p[1], p[2]);
  const int h = host(*c, p);
  ASSERT_NE(h, 0);
  ASSERT_EQ(c->coltet[std::size_t(h - 1)], 1);
  const Select s = select(*c, ip, {h}, 0);
  EXPECT_EQ(s.ierr, 0);
  for (int t : s.el) EXPECT_EQ(c->coltet[std::size_t(t - 1)], 1) << t;
  // some tetrahedron of domain 2 holds the point in its sphere, but is never added
  bool across = false;
  for (int e = 1; e <= c->ne; ++e) {
    int flag = 0;
    delcritiso_(Cols<const double>(c->coord.data(), 3), p, volfix::tv(*c, e, 1), volfix::tv(*c, e, 2),
                volfix::tv(*c, e, 3), volfix::tv(*c, e, 4), flag);
    across = across || (flag == -1 && c->coltet[std::size_t(e - 1)] == 2);
  }
  EXPECT_TRUE(across);

  // An initial cavity over both domains: flag 1, no growth.
  int other = 0;
  for (int e = 1; e <= c->ne && other == 0; ++e)
    if (c->coltet[std::size_t(e - 1)] == 2) other = e;
  const Select mixed = select(*c, ip, {h, other}, 0);
  EXPECT_EQ(mixed.ierr, 1);
  EXPECT_EQ(mixed.el, (std::vector<int>{h, other}));

  // The outside of a boundary face in the initial cavity is dropped.
  const Select outside = select(*c, ip, {h, -1}, 0);
  EXPECT_EQ(outside.ierr, 0);
  EXPECT_EQ(outside.el, s.el);

  // A full list: flag 1, the list keeps what it had.
  const Select full = select(*c, ip, {h}, 0, 2);
  EXPECT_EQ(full.ierr, 1);
  EXPECT_EQ(full.el.size(), 2u);

  // A neighbour marked as a sliver joins with addsliver 1 even when its sphere misses the point.
  volfix::Opts o;
  inssetaddsliver_(0, o.iopt, o.ropt, 1);
  std::vector<int> sliver(std::size_t(c->melem), 0);
  int far = 0;
  for (int k = 1; k <= 4 && far == 0; ++k) {
    const int j = volfix::tn(*c, h, k);
    if (j <= 0 || c->coltet[std::size_t(j - 1)] != 1) continue;
    if (std::find(s.el.begin(), s.el.end(), j) == s.el.end()) far = j;
  }
  ASSERT_NE(far, 0);
  sliver[std::size_t(far - 1)] = 1;
  const Select with = select(*c, ip, {h}, 0, 1000, o.iopt, &sliver);
  EXPECT_NE(std::find(with.el.begin(), with.el.end(), far), with.el.end());
}

TEST(DelaunayCheck, CountsViolationsFromBothSides) {
  // Two tetrahedra on the face (0,0,0), (1,0,0), (0,1,0), apexes above and below at height z.
  for (double z : {1.0, 0.1}) {
    const double xyz[15] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3, 0.3, z, 0.3, 0.3, -z};
    const int tets[8] = {1, 2, 3, 4, 1, 3, 2, 5};
    const int vois[8] = {-1, -2, -3, 2, -4, -5, -6, 1};
    testing::internal::CaptureStdout();
    am_delchk_(2, Cols<const double>(xyz, 3), Cols<const int>(tets, 4), Cols<const int>(vois, 4));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string dash = "  -------------------------------- \n";
    const std::string expect = dash + "       DELAUNAY CHECK              \n" + dash + "            2  elements checked \n" +
                               "            " + (z > 0.5 ? "0" : "2") + "  points found violating delaunay \n" + dash;
    EXPECT_EQ(out, expect) << z;
  }
  // A structured cube (all cell corners on one sphere) is Delaunay; deleted tetrahedra are skipped.
  auto c = cavfix::make_cube(2, 0, 0, 0);
  c->intmat[0] = 0;
  testing::internal::CaptureStdout();
  am_delchk_(c->ne, Cols<const double>(c->coord.data(), 3), Cols<const int>(c->intmat.data(), 4),
             Cols<const int>(c->esuel.data(), 4));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("           47  elements checked "), std::string::npos) << out;
  EXPECT_NE(out.find("            0  points found violating delaunay "), std::string::npos) << out;
}

TEST(DelaunaySelection, CartesianModeTakesTheBallsOfVeryClosePoints) {
  auto c = cavfix::make_cube(2, 1, 0, 0);
  const int centre = c->vid(1, 1, 1);
  const double p[3] = {1.02, 1.01, 0.995};
  const int ip = c->add_point(p[0], p[1], p[2]);
  const int h = host(*c, p);
  ASSERT_NE(h, 0);
  volfix::Opts o;
  insseticart_(0, o.iopt, o.ropt, 1);
  testing::internal::CaptureStdout();
  const Select s = select(*c, ip, {h}, 0, 1000, o.iopt);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.ierr, 0);
  EXPECT_NE(out.find(" ipnew "), std::string::npos);
  EXPECT_NE(out.find(" adding "), std::string::npos);
  ASSERT_FALSE(s.el.empty());
  EXPECT_EQ(s.el[0], h);  // the examined tetrahedra keep their places
  const std::set<int> got(s.el.begin(), s.el.end());
  EXPECT_EQ(got.size(), s.el.size());
  for (int e = 1; e <= c->ne; ++e) {
    if (findintmatpos_(&c->intmat[std::size_t(e - 1) * 4], centre) != 0) {
      EXPECT_EQ(got.count(e), 1u) << e;
    }
  }
}

TEST(DelaunaySelection, LargeCavitiesGrowSeenFromThePointAndReduceAsTheWholeOne) {
  // Cubes of unit cells under a metric of size 1 across and hz along z: under a strong metric every cell
  // is a needle whose sphere reaches a point of its layer from far away. `ring` cells around the
  // point's column (Chebyshev radius ring, open at one cell on the +x side) belong to another domain, so
  // that the layer beyond them is reached only around them.
  struct Case {
    int n;
    double hz;
    int ring;
    double p[3];
  };
  const Case cases[] = {
      {3, 1.0, 0, {1.3, 1.6, 0.7}},  // small cavities
      {3, 0.05, 0, {1.3, 1.6, 0.2}},
      {24, 1e-3, 0, {12.3, 11.6, 0.05}},  // the whole bottom layer holds the point
      {24, 1e-3, 3, {12.3, 11.6, 0.05}},
      {24, 1e-3, 5, {12.3, 11.6, 12.5}},
      {32, 1e-3, 4, {16.3, 15.6, 0.02}},
  };
  for (const Case& k : cases) {
    auto c = cavfix::make_cube(k.n, 1, 0, 0);
    const int ci = int(k.p[0]), cj = int(k.p[1]);
    for (int e = 1; e <= c->ne; ++e) {
      double g[3] = {0, 0, 0};
      for (int q = 1; q <= 4; ++q)
        for (int d = 0; d < 3; ++d) g[d] += 0.25 * c->coord[std::size_t(volfix::tv(*c, e, q) - 1) * 3 + std::size_t(d)];
      const int di = int(g[0]) - ci, dj = int(g[1]) - cj;
      if (k.ring > 0 && std::max(std::abs(di), std::abs(dj)) == k.ring && !(di == k.ring && dj == 0))
        c->coltet[std::size_t(e - 1)] = 2;
    }
    for (int v = 1; v <= c->np; ++v) {
      double* m = &c->met[std::size_t(v - 1) * 6];
      m[0] = m[3] = 1.0, m[5] = 1.0 / (k.hz * k.hz);
    }
    volfix::measure(*c);
    const int ip = c->add_point(k.p[0], k.p[1], k.p[2]);
    double* mp = &c->met[std::size_t(ip - 1) * 6];
    mp[0] = mp[3] = 1.0, mp[5] = 1.0 / (k.hz * k.hz);
    const int h = host(*c, k.p);
    ASSERT_NE(h, 0);
    const Select all = select(*c, ip, {h}, 1, 50000), seen = select(*c, ip, {h}, 1, 50000, nullptr, nullptr, true);
    const std::string at = "n " + std::to_string(k.n) + " ring " + std::to_string(k.ring);
    ASSERT_EQ(all.ierr, 0) << at;
    ASSERT_EQ(seen.ierr, 0) << at;
    ASSERT_FALSE(seen.el.empty());
    EXPECT_EQ(seen.el[0], h) << at;
    const std::set<int> whole(all.el.begin(), all.el.end()), part(seen.el.begin(), seen.el.end());
    EXPECT_EQ(part.size(), seen.el.size()) << at;  // each tetrahedron once
    EXPECT_TRUE(std::includes(whole.begin(), whole.end(), part.begin(), part.end())) << at;
    if (all.el.size() <= 2048) {
      EXPECT_EQ(seen.el, all.el) << at;  // the same list, in the same order
    } else if (k.ring > 0) {
      EXPECT_LT(2 * part.size(), whole.size()) << at;  // the shadow of the other domain is left out
    }
    // Across each face of a listed tetrahedron that the point lies well beyond, the neighbour (between
    // the point and it) holds the point too.
    for (std::size_t i = 1; i < seen.el.size(); ++i) {
      const int t = seen.el[i];
      for (int f = 0; f < 4; ++f) {
        auto at_vertex = [&](int local) { return &c->coord[std::size_t(volfix::tv(*c, t, local) - 1) * 3]; };
        const double* x[4] = {at_vertex(kTetFace[f][0]), at_vertex(kTetFace[f][1]), at_vertex(kTetFace[f][2]),
                              at_vertex(f + 1)};
        double u[3], v[3], n[3], dp = 0, dv = 0, nn = 0, pp = 0;
        for (int d = 0; d < 3; ++d) u[d] = x[1][d] - x[0][d], v[d] = x[2][d] - x[0][d];
        crosprd_(n, u, v);
        for (int d = 0; d < 3; ++d) {
          dp += n[d] * (k.p[d] - x[0][d]), dv += n[d] * (x[3][d] - x[0][d]);
          nn += n[d] * n[d], pp += (k.p[d] - x[0][d]) * (k.p[d] - x[0][d]);
        }
        if (dp * dv < 0.0 && dp * dp > 1e-18 * nn * pp) {
          EXPECT_EQ(whole.count(volfix::tn(*c, t, f + 1)), 1u) << at << " tetrahedron " << t << " face " << f + 1;
        }
      }
    }
    int e1 = -1, e2 = -1;
    const std::set<int> r1 = reduced(*c, ip, all.el, e1), r2 = reduced(*c, ip, seen.el, e2);
    EXPECT_EQ(e1, e2) << at;
    EXPECT_EQ(r1, r2) << at;
    EXPECT_EQ(r1.count(h), 1u) << at;
  }
}
