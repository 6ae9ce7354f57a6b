#include "cad/vardoa_cubicsupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/surf.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/vardoa_hash.hpp"
#include "tests/cad/support_arrays.hpp"

namespace {

using capture::captured;
using fixtures::SurfDB;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const double* a) { return std::sqrt(dot(a, a)); }

// A support over the surface of `db` with its line rows, its arrays sized as the background reader
// sizes them (extra_room more or fewer points), built flat or cubic.
struct Support : support_arrays::Arrays {
  int np0 = 0, np = 0, nf = 0, nedg = 0, stamp = 0, ierr = -1;
  std::vector<int> ledge, bface, fsufa;
  CubicSupportBuild cb;
  std::string out;

  Support(SurfDB& db, std::vector<int> rows, bool cubic, int extra_room = 0) : ledge(std::move(rows)) {
    np0 = np = db.np;
    nf = db.nf;
    nedg = int(ledge.size() / 4);
    size(db.coord.data(), np, db.lpoib.data(), 0, nf, nedg, extra_room);
    bface = db.bface;
    fsufa = db.fsufa;
    bind(cb, db.npoib, nf, bface.data(), fsufa.data(), ledge.data(), nedg);
    cb.bconi = Cols<const int>(db.bconi.data(), 6);
    cb.bconr = Cols<const double>(db.bconr.data(), 5);
    cb.lfasu = Vec1<const int>(db.lfasu.data());
    cb.fmark = Vec1<int>(fmark.data());
    out = support_arrays::run_build([&] {
      if (cubic)
        am_cadp3_(cb, np, stamp, ierr);
      else
        am_cadp1_(cb, np, stamp, ierr);
    });
  }
  Cols<const double> x() const { return Cols<const double>(coord.data(), 3); }
  const int* tri(int f) const { return &bface[std::size_t(f - 1) * 4]; }
  const int* cp(int f) const { return &bfap3[std::size_t(f - 1) * 7]; }
  // The patch of f at the weights.
  std::array<double, 3> at(int f, double w1, double w2, double w3) const {
    std::array<double, 3> p;
    double n[3];
    am_p3eval_(w1, w2, w3, x(), tri(f), cp(f), p.data(), n);
    return p;
  }
  // The distinct boundary edges.
  int edge_count() const {
    int open = 0;
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) open += fsufa[std::size_t(f) * 4 + std::size_t(k)] == 0;
    return (3 * nf + open) / 2;
  }
};

// Over the triangles of the support `s` of the unit sphere whose vertices `keep` takes: the largest
// sag of a flat triangle (one less the distance of its centroid to the centre) in `sag`, and the
// largest gap between the sphere and the support's point at the triangle's centre in `gap`.
template <class Keep>
void sphere_sag_and_gap(const Support& s, Keep keep, double& sag, double& gap) {
  for (int f = 1; f <= s.nf; ++f) {
    const int* tri = s.tri(f);
    if (!keep(tri)) continue;
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) c[i] += s.x()(i + 1, tri[k]) / 3.0;
    sag = std::fmax(sag, 1.0 - norm(c));
    const auto q = s.at(f, 1.0 / 3, 1.0 / 3, 1.0 / 3);
    gap = std::fmax(gap, std::fabs(norm(q.data()) - 1.0));
  }
}

// The line rows of the surface as the background reader leaves them before its support: cut at
// the corners and, for the cubic road, where the line turns sharply.
std::vector<int> reader_rows(SurfDB& db) {
  std::vector<int> rows = fixtures::line_rows(db, true);
  int ncut = 0;
  if (!rows.empty())
    am_splitlinsmoo_(int(rows.size() / 4), db.xyz(), db.lpb(), db.bci(), Cols<int>(rows.data(), 4), ncut);
  return rows;
}

// Every pair of triangles across an edge evaluates to the same curve along it.
double largest_gap_along_shared_edges(const Support& s) {
  double gap = 0.0;
  for (int f = 1; f <= s.nf; ++f)
    for (int j = 1; j <= 3; ++j) {
      const int g = s.fsufa[std::size_t(f - 1) * 4 + std::size_t(j - 1)];
      if (g <= 0) continue;
      const int a = s.tri(f)[kTriEdge[j - 1][0] - 1], b = s.tri(f)[kTriEdge[j - 1][1] - 1];
      for (int i = 1; i <= 9; ++i) {
        const double t = 0.1 * i;
        double wf[3] = {0, 0, 0}, wg[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
          if (s.tri(f)[k] == a) wf[k] = 1 - t;
          if (s.tri(f)[k] == b) wf[k] = t;
          if (s.tri(g)[k] == a) wg[k] = 1 - t;
          if (s.tri(g)[k] == b) wg[k] = t;
        }
        const auto pf = s.at(f, wf[0], wf[1], wf[2]), pg = s.at(g, wg[0], wg[1], wg[2]);
        for (int c = 0; c < 3; ++c) gap = std::fmax(gap, std::fabs(pf[size_t(c)] - pg[size_t(c)]));
      }
    }
  return gap;
}

void expect_point_count(const Support& s) {
  EXPECT_EQ(s.ierr, 0);
  EXPECT_EQ(s.np, s.np0 + 2 * s.nedg + 2 * (s.edge_count() - s.nedg) + s.nf);
  for (int p = s.np0 + 1; p <= s.np; ++p) {
    EXPECT_EQ(s.lpoib[std::size_t(p - 1)], 0);
    for (int c = 1; c <= 3; ++c) ASSERT_TRUE(std::isfinite(s.x()(c, p))) << p;
  }
}

// The cubic support of `db` on its reader rows, over the normals the reader computes first; it adds
// the points it should.
Support cubic_support(SurfDB& db) {
  am_cheapnor3_(db.np, db.nf, db.npoib, db.xyz(), db.tris(), db.nrm(), db.bci(), db.bcr(), db.ipmark,
                Vec1<int>(db.pmark.data()), db.lpb());
  Support s(db, reader_rows(db), true);
  expect_point_count(s);
  return s;
}

// Three rings of n points, the middle one turned by half a step, ring i at radius r[i] about the z
// axis and at height z[i], joined by two rows of long triangles of reference 1: the points appended
// to p (point j of ring i the vertex i n + j + 1 of an empty p), the triangles to t.
void ring_rows(int n, const double (&r)[3], const double (&z)[3], std::vector<std::array<double, 3>>& p,
               std::vector<std::array<int, 4>>& t) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < n; ++j) {
      const double a = 2 * M_PI * (j + 0.5 * (i == 1)) / n;
      p.push_back({r[i] * std::cos(a), r[i] * std::sin(a), z[i]});
    }
  auto v = [n](int i, int j) { return i * n + (j % n) + 1; };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == 0) {
        t.push_back({v(0, j), v(0, j + 1), v(1, j), 1});
        t.push_back({v(0, j + 1), v(1, j + 1), v(1, j), 1});
      } else {
        t.push_back({v(1, j), v(2, j + 1), v(2, j), 1});
        t.push_back({v(1, j), v(1, j + 1), v(2, j + 1), 1});
      }
    }
}

}  // namespace

TEST(CubicSupport, CubeIsItsFlatSupport) {
  SurfDB db;
  fixtures::cube_surface(db, 3);
  fixtures::read_stage(db, 0, 0.0, 1);
  const std::vector<int> rows = reader_rows(db);
  ASSERT_EQ(rows.size(), 12u * 3 * 4);
  const Support flat(db, rows, false), cubic(db, rows, true);
  expect_point_count(cubic);
  ASSERT_EQ(cubic.np, flat.np);
  EXPECT_EQ(cubic.bfap3, flat.bfap3);
  EXPECT_EQ(cubic.ledgp3, flat.ledgp3);
  EXPECT_EQ(cubic.out.find("FAULTY P3"), std::string::npos) << cubic.out;
  for (int p = cubic.np0 + 1; p <= cubic.np; ++p)
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(cubic.x()(c, p), flat.x()(c, p), 1e-12) << p;
  // The flat support: thirds of the edges, b7 at the centroid.
  for (int f = 1; f <= cubic.nf; ++f) {
    const int* t = cubic.tri(f);
    for (int c = 1; c <= 3; ++c)
      EXPECT_NEAR(cubic.x()(c, cubic.cp(f)[6]), (cubic.x()(c, t[0]) + cubic.x()(c, t[1]) + cubic.x()(c, t[2])) / 3,
                  1e-12);
    for (int k = 0; k < 3; ++k)
      for (int c = 1; c <= 3; ++c)
        EXPECT_NEAR(cubic.x()(c, cubic.cp(f)[2 * k]), (2 * cubic.x()(c, t[k]) + cubic.x()(c, t[(k + 1) % 3])) / 3, 1e-12);
  }
  EXPECT_LT(largest_gap_along_shared_edges(cubic), 1e-12);
}

TEST(CubicSupport, SphereProjectsCloserThanItsFlatSupport) {
  SurfDB db;
  fixtures::sphere_surface(db, 2);
  fixtures::read_stage(db, 0, 0.0, 1);
  const Support flat(db, {}, false), cubic(db, {}, true);
  expect_point_count(cubic);
  EXPECT_EQ(cubic.nedg, 0);
  EXPECT_EQ(cubic.out.find("FAULTY P3"), std::string::npos) << cubic.out;
  EXPECT_LT(largest_gap_along_shared_edges(cubic), 1e-12);
  std::vector<int> stamp(std::size_t(db.nf), 0);
  StampCounter counter;
  std::mt19937 gen(3);
  std::normal_distribution<double> g;
  double worst[2] = {0.0, 0.0}, turn[2] = {0.0, 0.0};
  for (int n = 0; n < 2000; ++n) {
    double u[3] = {g(gen), g(gen), g(gen)};
    const double l = norm(u);
    for (double& v : u) v /= l;
    // The flat triangle the radius through u crosses, with the weights of the crossing.
    int hit = 0;
    double w[3] = {0, 0, 0};
    for (int f = 1; f <= db.nf && hit == 0; ++f) {
      const double* v[3];
      for (int k = 0; k < 3; ++k) v[k] = db.xyz().col(db.tris()(k + 1, f));
      double det = 0, b[3];
      for (int k = 0; k < 3; ++k) {
        const double *p = v[(k + 1) % 3], *q = v[(k + 2) % 3];
        b[k] = u[0] * (p[1] * q[2] - p[2] * q[1]) + u[1] * (p[2] * q[0] - p[0] * q[2]) + u[2] * (p[0] * q[1] - p[1] * q[0]);
        det += b[k];
      }
      if (det > 0 && b[0] >= 0 && b[1] >= 0 && b[2] >= 0) {
        hit = f;
        for (int k = 0; k < 3; ++k) w[k] = b[k] / det;
      }
    }
    ASSERT_GT(hit, 0);
    const Support* sup[2] = {&flat, &cubic};
    for (int k = 0; k < 2; ++k) {
      const SupportSurface s{sup[k]->x(), Cols<const int>(sup[k]->bface.data(), 4),
                             Cols<const int>(sup[k]->fsufa.data(), 4), Cols<const double>(sup[k]->norfa.data(), 3),
                             Cols<const int>(sup[k]->bfap3.data(), 7)};
      int itri = hit, ierr = -1;
      double w1 = w[0], w2 = w[1], w3 = w[2], xyz[3], nor[3];
      for (int c = 0; c < 3; ++c) nor[c] = sup[k]->norfa[std::size_t(hit - 1) * 3 + std::size_t(c)];
      am_ginvp3eval_(s, counter, Vec1<int>(stamp.data()), u, itri, w1, w2, w3, xyz, nor, ierr);
      ASSERT_EQ(ierr, 0);
      worst[k] = std::fmax(worst[k], std::fabs(norm(xyz) - 1.0));
      turn[k] = std::fmax(turn[k], 1.0 - dot(nor, u));
    }
  }
  EXPECT_GT(worst[0], 1e-3);
  EXPECT_LE(worst[1], 0.5 * worst[0]) << worst[1] << " flat " << worst[0];
  EXPECT_LE(turn[1], 0.5 * turn[0]) << turn[1] << " flat " << turn[0];  // the normals follow the sphere too
}

TEST(CubicSupport, PatchesAcrossAFoldAreFlattenedFromTheThreshold) {
  // A fan of four triangles around the boundary corner V = (0,0,0): two in the plane z = 0, two
  // folded about the y axis by theta. At V the one-sided normal bisects the two sheets, so the two
  // triangles along the fold, whose both edges at V are surface edges, have their patch normal at V
  // turned by theta/2 from their own normal: flat from theta = 2 arccos(0.8) = 73.74 degrees.
  for (const double deg : {60.0, 72.0, 76.0, 90.0}) {
    SCOPED_TRACE(deg);
    const double th = deg * M_PI / 180.0, c = std::cos(th), s = std::sin(th);
    SurfDB db;
    fixtures::build_surface(db, {{0, 0, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, 1, 0}, {c, 1, s}, {c, 0, s}},
                            {{1, 2, 3, 1}, {1, 3, 4, 1}, {1, 4, 5, 1}, {1, 5, 6, 1}});
    fixtures::read_stage(db, 0, 0.0, 1);
    const Support sup(db, reader_rows(db), true);
    expect_point_count(sup);
    const bool flattened = deg > 73.74;
    EXPECT_EQ(sup.out.find("  ## INVALID P3 MESH : NEGATIVE GEOMETRIC APPROXIMATION FOUND ") != std::string::npos, flattened)
        << sup.out;
    if (flattened) {
      EXPECT_NE(sup.out.find("  FAULTY P3 - FACES CORRECTED "), std::string::npos);
    }
    for (int f = 2; f <= 3; ++f) {
      const int* t = sup.tri(f);
      double centroid[3], gap = 0;
      for (int k = 1; k <= 3; ++k) {
        centroid[k - 1] = (sup.x()(k, t[0]) + sup.x()(k, t[1]) + sup.x()(k, t[2])) / 3;
        gap = std::fmax(gap, std::fabs(sup.x()(k, sup.cp(f)[6]) - centroid[k - 1]));
      }
      if (flattened) {
        EXPECT_LT(gap, 1e-15) << f;
      } else {
        EXPECT_GT(gap, 1e-3) << f;
      }
      // Whatever the angle, the patch keeps the orientation of its triangle at every vertex.
      double n[3], xyz[3];
      am_p3eval_(1, 0, 0, sup.x(), t, sup.cp(f), xyz, n);
      EXPECT_GT(dot(n, &sup.norfa[std::size_t(f - 1) * 3]), 0.8);
    }
    EXPECT_LT(largest_gap_along_shared_edges(sup), 1e-12);
  }
}

TEST(CubicSupport, ClosedLineFollowsItsCircle) {
  // A flat disc: 16 points on the unit circle around a centre; its border is one closed line.
  const int n = 16;
  std::vector<std::array<double, 3>> pts = {{0, 0, 0}};
  std::vector<std::array<int, 4>> tris;
  for (int i = 0; i < n; ++i) {
    pts.push_back({std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0});
    tris.push_back({1, 2 + i, 2 + (i + 1) % n, 1});
  }
  SurfDB db;
  fixtures::build_surface(db, pts, tris);
  fixtures::read_stage(db, 0, 0.0, 1);
  const std::vector<int> rows = reader_rows(db);
  ASSERT_EQ(int(rows.size()), 4 * n);
  const Support sup(db, rows, true);
  expect_point_count(sup);
  const Cols<const int> le(sup.ledge.data(), 4), lp(sup.ledgp3.data(), 2);
  double worst = 0.0;
  for (int e = 1; e <= n; ++e) {
    const int ends[2] = {le(1, e), le(2, e)}, cps[2] = {lp(1, e), lp(2, e)};
    double g[3], t[3];
    am_p3evallin_(0.5, 0.5, sup.x(), ends, cps, g, t);
    worst = std::fmax(worst, std::fabs(norm(g) - 1.0));
    EXPECT_NEAR(g[2], 0.0, 1e-15);
    // The border triangle's patch along its line edge is the line's curve.
    for (int f = 1; f <= sup.nf; ++f) {
      double w[3] = {0, 0, 0};
      int found = 0;
      for (int k = 0; k < 3; ++k) {
        if (sup.tri(f)[k] == ends[0]) w[k] = 0.3, ++found;
        if (sup.tri(f)[k] == ends[1]) w[k] = 0.7, ++found;
      }
      if (found != 2) continue;
      const auto p = sup.at(f, w[0], w[1], w[2]);
      am_p3evallin_(0.3, 0.7, sup.x(), ends, cps, g, t);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[std::size_t(c)], g[c], 1e-14);
    }
  }
  const double sag = 1.0 - std::cos(M_PI / n);  // of the straight edges
  EXPECT_LT(worst, 0.05 * sag) << worst;
}

// A new line point goes on the curve the line samples, far closer than the chord: the point of the
// chord projected onto the line's cubic (as the surface point creation places it) against the
// circle the line's points lie on. Flat fans of radius 0.25: a half circle of 7 equal edges (the
// seam of a coarse sphere, from pole to pole), one of 7 edges of growing length, and a whole circle
// of 12 edges as one closed line. The cubics along the mean of the two unit edge directions, with
// handles of a third of the chord's projection on the tangent and the parabola fit at the ends,
// left such points 4 % (equal edges) and 18 % (growing edges) of the chord's sag inside, and 5 % off
// next to the start of the closed line, where the two parabola fits met at a kink.
TEST(CubicSupport, LinePointsFollowTheCircleTheLineSamples) {
  constexpr double R = 0.25;
  struct Case {
    const char* name;
    int n;
    double span, grow;  // the angles span (i/n)^grow
  };
  for (const Case& c : {Case{"half circle", 7, M_PI, 1.0}, Case{"half circle, edges growing", 7, M_PI, 1.4},
                        Case{"whole circle", 12, 2 * M_PI, 1.0}}) {
    SCOPED_TRACE(c.name);
    const bool closed = c.span > M_PI;
    const int na = closed ? c.n : c.n + 1;  // points on the circle
    std::vector<std::array<double, 3>> pts = {{0, 0, 0}};
    std::vector<std::array<int, 4>> tris;
    for (int i = 0; i < na; ++i) {
      const double a = c.span * std::pow(double(i) / c.n, c.grow);
      pts.push_back({R * std::cos(a), R * std::sin(a), 0});
    }
    for (int i = 0; i < c.n; ++i) tris.push_back({1, 2 + i, 2 + (i + 1) % na, 1});
    SurfDB db;
    fixtures::build_surface(db, pts, tris);
    fixtures::read_stage(db, 0, 0.0, 1);
    const Support sup(db, reader_rows(db), true);
    ASSERT_EQ(sup.ierr, 0) << sup.out;
    expect_point_count(sup);
    const Cols<const int> le(sup.ledge.data(), 4), lp(sup.ledgp3.data(), 2);
    const Cols<const double> x = sup.x();
    int arcs = 0;
    double worst = 0.0;  // off the circle, as a share of the edge's sag
    for (int e = 1; e <= sup.nedg; ++e) {
      const double* a = x.col(le(1, e));
      const double* b = x.col(le(2, e));
      if (std::fabs(norm(a) - R) > 1e-12 || std::fabs(norm(b) - R) > 1e-12) continue;
      ++arcs;
      const double mid[3] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0.0};
      const double sag = R - norm(mid);
      for (const double t : {0.25, 0.5, 0.75}) {
        const double X[3] = {(1 - t) * a[0] + t * b[0], (1 - t) * a[1] + t * b[1], 0.0};
        double wa = 1 - t, wb = t, p[3], tan[3];
        int ierr = -1;
        am_ginvp3evallin_(x, le, lp, X, e, wa, wb, p, tan, ierr);
        ASSERT_EQ(ierr, 0) << e;
        EXPECT_NEAR(p[2], 0.0, 1e-15);
        worst = std::fmax(worst, std::fabs(norm(p) - R) / sag);
      }
    }
    EXPECT_EQ(arcs, c.n);
    EXPECT_LT(worst, 0.002);
  }
}

TEST(CubicSupport, TangentThatIsNotANumberGivesTheStraightControlPoint) {
  // The line 1 - 2 - 3 turns back on itself at 2 (no corner there): the mean of its two edge
  // directions vanishes and the tangent at 2 is not a number.
  SurfDB db;
  fixtures::build_surface(db, {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{1, 2, 4, 1}, {2, 3, 4, 1}});
  captured([&] { fixtures::read_stage(db, 0, 0.0, 0); });  // the folded sheet has no vertex normals
  const Support sup(db, {1, 2, 0, 2, 2, 3, 1, 0}, true);
  EXPECT_NE(sup.out.find("  ## INTERNAL ERROR : INVALID TANGENT "), std::string::npos) << sup.out;
  expect_point_count(sup);
  const Cols<const int> lp(sup.ledgp3.data(), 2);
  EXPECT_NEAR(sup.x()(1, lp(2, 1)), 4.0 / 3.0, 1e-15);  // on edge (1,2), near 2
  EXPECT_NEAR(sup.x()(1, lp(1, 2)), 5.0 / 3.0, 1e-15);  // on edge (2,3), near 2
  for (int e = 1; e <= 2; ++e)
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(sup.x()(2, lp(k, e)), 0.0);
      EXPECT_EQ(sup.x()(3, lp(k, e)), 0.0);
    }
}

TEST(CubicSupport, TooFewPointsIsAnError) {
  SurfDB db;
  fixtures::cube_surface(db, 3);
  fixtures::read_stage(db, 0, 0.0, 1);
  const std::vector<int> rows = reader_rows(db);
  const Support whole(db, rows, true);
  ASSERT_EQ(whole.ierr, 0);
  const int room = whole.mpoin;
  const int lines = whole.np0 + 2 * whole.nedg;                            // after the line control points
  const int need = lines + 2 * whole.edge_count() + whole.nf;             // the whole support
  struct Case {
    int mpoin, needed;
  };
  for (const Case c : {Case{need - 1, need}, Case{lines - 1, lines}}) {
    const std::string needed = "  NEEDED " + std::string(12 - std::to_string(c.needed).size(), ' ') + std::to_string(c.needed);
    const Support sup(db, rows, true, c.mpoin - room);
    EXPECT_EQ(sup.ierr, 1);
    EXPECT_NE(sup.out.find("  ## ERROR: AM_CADP3: NOT ENOUGH POINTS MPOIN "), std::string::npos) << sup.out;
    EXPECT_NE(sup.out.find(needed), std::string::npos) << sup.out;
    for (int k : sup.bfap3) ASSERT_EQ(k, -1);  // not written
  }
}

TEST(CubicSupport, EdgeOfALineOrOfItsNeighbours) {
  const std::vector<int> rows = {1, 2, 0, 2, 2, 3, 1, 3, 3, 4, 2, 0};
  const Cols<const int> le(rows.data(), 4);
  struct Case {
    int a, b, e0, ierr, e;
  };
  for (const Case c : {Case{2, 1, 1, 0, 1}, Case{3, 2, 1, 0, 2}, Case{1, 2, 2, 0, 1}, Case{3, 4, 2, 0, 3},
                       Case{4, 3, 1, 1, 1}, Case{1, 3, 2, 1, 2}}) {
    int e = c.e0, ierr = -1;
    am_edgeinline_(c.a, c.b, le, e, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.a << " " << c.b;
    EXPECT_EQ(e, c.e) << c.a << " " << c.b;
  }
}

// The cubic support of a faceted sphere lies near the sphere: at the centres of the facets, where
// the facets sag most, its distance to the sphere is a small part of the facets' own sag. The
// sphere's vertices are shaken along it so that its triangles differ in size and shape, and a
// closed line runs through it as a seam does (a line inside one smooth surface: five great-circle
// arcs meeting at corners), with the normals of the background surface.
TEST(CurvedWalls, SupportOfAFacetedSphereAtTheFacetCentres) {
  for (const int levels : {2, 3}) {
    SCOPED_TRACE(levels);
    SurfDB db;
    fixtures::sphere_surface(db, levels);
    // The arcs between the five neighbours of the first vertex of the icosahedron, in turn.
    const int ring[6] = {12, 6, 2, 8, 11, 12};
    std::vector<double> base(db.coord.begin(), db.coord.begin() + 36);
    auto on_arc = [&](int v, int k) {
      const double *p = &base[std::size_t(ring[k] - 1) * 3], *q = &base[std::size_t(ring[k + 1] - 1) * 3];
      const double* a = db.xyz().col(v);
      const double pq[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
      return std::fabs(dot(a, pq)) < 1e-9 && dot(a, p) >= dot(p, q) - 1e-9 && dot(a, q) >= dot(p, q) - 1e-9;
    };
    std::vector<char> seam(std::size_t(db.np) + 1, 0);
    for (int f = 1; f <= db.nf; ++f)
      for (int j = 1; j <= 3; ++j) {
        const int a = db.tris()(kTriEdge[j - 1][0], f), b = db.tris()(kTriEdge[j - 1][1], f);
        for (int k = 0; k < 5; ++k)
          if (a < b && on_arc(a, k) && on_arc(b, k)) {
            vardoa_addHash3Table(db.mesh.efr, a, b, 1, 7);
            seam[std::size_t(a)] = seam[std::size_t(b)] = 1;
          }
      }
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double shake = 0.25 * 1.1 / (1 << levels);  // a quarter of the edge length
    for (int v = 1; v <= db.np; ++v) {
      if (seam[std::size_t(v)]) continue;
      double* p = db.xyz().col(v);
      for (int c = 0; c < 3; ++c) p[c] += shake * u(gen);
      const double l = norm(p);
      for (int c = 0; c < 3; ++c) p[c] /= l;
    }
    const auto counts = fixtures::read_stage(db, 0, 0.0, 1);
    EXPECT_EQ(counts.nline_edges, 5 << levels);
    const Support cubic = cubic_support(db);
    EXPECT_EQ(cubic.out.find("FAULTY P3"), std::string::npos) << cubic.out;
    double sag = 0.0, dist = 0.0;
    sphere_sag_and_gap(cubic, [](const int*) { return true; }, sag, dist);
    std::printf("levels %d sag %g support %g\n", levels, sag, dist);
    EXPECT_LT(dist, 0.1 * sag) << "sag " << sag;
  }
}

// A seam (a line along a generator of a cylinder, inside its one smooth surface) between thin
// triangles, as a cylinder's wall meshed for a thin layer has: the support along the seam follows
// the cylinder as well as away from it; the normals on either side of the seam do not lean by half
// the thin fan's turn.
TEST(CurvedWalls, SupportAlongASeamOfThinTriangles) {
  const int n = 16, rings = 11;
  const double dz = 0.04;  // ten times thinner than the chord of a sixteenth of a turn
  std::vector<std::array<double, 3>> p;
  std::vector<std::array<int, 4>> t;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < n; ++j) p.push_back({std::cos(2 * M_PI * j / n), std::sin(2 * M_PI * j / n), dz * i});
  auto v = [n](int i, int j) { return i * n + (j % n) + 1; };
  for (int i = 0; i + 1 < rings; ++i)
    for (int j = 0; j < n; ++j) {
      t.push_back({v(i, j), v(i, j + 1), v(i + 1, j), 1});
      t.push_back({v(i, j + 1), v(i + 1, j + 1), v(i + 1, j), 1});
    }
  SurfDB db;
  fixtures::build_surface(db, p, t);
  for (int i = 0; i + 1 < rings; ++i) vardoa_addHash3Table(db.mesh.efr, v(i, 0), v(i + 1, 0), 1, 7);
  fixtures::read_stage(db, 0, 0.0, 1);
  const Support cubic = cubic_support(db);
  // the middle rows only: the open rims see one row of triangles
  double sag = 0.0, seam = 0.0, away = 0.0;
  for (int f = 1; f <= cubic.nf; ++f) {
    double c[3] = {0, 0, 0};
    bool touches = false;
    for (int k = 0; k < 3; ++k) {
      const int w = cubic.tri(f)[k];
      for (int i = 0; i < 3; ++i) c[i] += cubic.x()(i + 1, w) / 3.0;
      touches = touches || (w - 1) % n == 0;
    }
    if (c[2] < 2 * dz || c[2] > (rings - 3) * dz) continue;
    sag = std::fmax(sag, 1.0 - std::hypot(c[0], c[1]));
    const auto q = cubic.at(f, 1.0 / 3, 1.0 / 3, 1.0 / 3);
    double& d = touches ? seam : away;
    d = std::fmax(d, std::fabs(std::hypot(q[0], q[1]) - 1.0));
  }
  EXPECT_GT(seam, 0.0);
  EXPECT_LT(away, 0.1 * sag) << "sag " << sag;
  EXPECT_LT(seam, 0.1 * sag) << "sag " << sag << " away " << away;
}

// A closed cylinder of radius 1 and height 1 (wall reference 1, discs 2 and 3 fanned from their
// centres; the rims are lines where the wall folds square onto the discs), its wall cut into two
// rows of long triangles along the axis, the middle ring turned by half a step. The one-sided
// normals at the rims follow the wall, which does not bend along the axis: at the centres and at
// the edge middles of the wall triangles, the rim ones too, the support lies near the cylinder by
// a small part of the facets' sag, where a closing of the rim's fans as on a sphere tilted the
// normals there towards the discs and bulged the support off the wall by three times the sag.
TEST(CurvedWalls, SupportOfAFacetedCylinderAlongItsRims) {
  const int n = 24;
  std::vector<std::array<double, 3>> p;
  std::vector<std::array<int, 4>> t;
  ring_rows(n, {1, 1, 1}, {0, 0.5, 1}, p, t);
  p.push_back({0, 0, 0});
  p.push_back({0, 0, 1});
  auto v = [n](int i, int j) { return i * n + (j % n) + 1; };
  for (int j = 0; j < n; ++j) {
    t.push_back({3 * n + 1, v(0, j + 1), v(0, j), 2});
    t.push_back({3 * n + 2, v(2, j), v(2, j + 1), 3});
  }
  SurfDB db;
  fixtures::build_surface(db, p, t);
  const auto counts = fixtures::read_stage(db, 0, 0.0, 1);
  EXPECT_EQ(counts.nline_edges, 2 * n);
  const Support cubic = cubic_support(db);
  EXPECT_EQ(cubic.out.find("FAULTY P3"), std::string::npos) << cubic.out;
  double sag = 0.0, dist = 0.0;
  const double at[4][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
  for (int f = 1; f <= cubic.nf; ++f) {
    if (db.lfasu[std::size_t(f - 1)] != 1) continue;
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) c[i] += cubic.x()(i + 1, cubic.tri(f)[k]) / 3.0;
    sag = std::fmax(sag, 1.0 - std::hypot(c[0], c[1]));
    for (const auto& w : at) {
      const auto q = cubic.at(f, w[0], w[1], w[2]);
      dist = std::fmax(dist, std::fabs(std::hypot(q[0], q[1]) - 1.0));
    }
  }
  std::printf("cylinder sag %g support %g\n", sag, dist);
  EXPECT_LT(dist, 0.1 * sag) << "sag " << sag;
}

// A coarse sphere of radius 1 in the way a parametric mesher leaves it near its poles: a pole, a
// ring of three points 45 degrees below it, a second ring turned by half a step and the other
// pole, with a seam (a line inside the one smooth surface) from pole to pole, so that the poles
// are corners. The triangles at the poles lean from the sphere by 40 degrees at every vertex, as
// their chords sag: their patches stay curved and follow the sphere (at their centres within half
// the facets' sag), where the check of faulty patches, taking the triangle's own normal as the
// reference at a corner, flattened them.
TEST(CurvedWalls, SupportAtTheCornersOfACoarseSphere) {
  const int n = 3;
  const double polar = 45.0 * M_PI / 180.0;
  std::vector<std::array<double, 3>> p = {{0, 0, 1}, {0, 0, -1}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < n; ++j) {
      const double a = 2 * M_PI * (j + 0.5 * i) / n, z = i == 0 ? polar : M_PI - polar;
      p.push_back({std::sin(z) * std::cos(a), std::sin(z) * std::sin(a), std::cos(z)});
    }
  auto v = [n](int i, int j) { return 3 + i * n + (j % n); };
  std::vector<std::array<int, 4>> t;
  for (int j = 0; j < n; ++j) {
    t.push_back({1, v(0, j), v(0, j + 1), 1});
    t.push_back({v(0, j), v(1, j), v(0, j + 1), 1});
    t.push_back({v(0, j + 1), v(1, j), v(1, j + 1), 1});
    t.push_back({2, v(1, j + 1), v(1, j), 1});
  }
  SurfDB db;
  fixtures::build_surface(db, p, t);
  vardoa_addHash3Table(db.mesh.efr, 1, v(0, 0), 1, 7);
  vardoa_addHash3Table(db.mesh.efr, v(0, 0), v(1, 0), 1, 7);
  vardoa_addHash3Table(db.mesh.efr, 2, v(1, 0), 1, 7);
  fixtures::read_stage(db, 0, 0.0, 1);
  const Support cubic = cubic_support(db);
  EXPECT_EQ(cubic.out.find("FAULTY P3"), std::string::npos) << cubic.out;
  double sag = 0.0, dist = 0.0;
  // the triangles at the poles only
  sphere_sag_and_gap(cubic, [](const int* tri) { return tri[0] <= 2 || tri[1] <= 2 || tri[2] <= 2; }, sag, dist);
  std::printf("coarse sphere sag %g support %g\n", sag, dist);
  EXPECT_LT(dist, 0.5 * sag) << "sag " << sag;
}

// The rims of a coarse cylinder of radius 1 and height 1 closed by its discs (fans to their
// centres), faceted n = 8 and 9 times round (the line turns by 45 and 40 degrees at each rim
// vertex, every one a corner, the rim cut into single edges), its wall of two rows of long
// triangles, the middle ring turned by half a step, the whole turned about (1, 2, 3) by 0 and 0.8
// radians: the curve of every rim edge lies on the circle at its middle within a hundredth of the
// chord's sag, and the wall's patches along the rims, at the middles of their edges and at their
// centres, within a twentieth of it (1.2 % of it at 8 facets). The rim edges were the chords, and
// the wall beside them sagged by the chords' sag, 7.6 and 6.0 % of the radius. The same octagon and nonagon as the border of a flat
// plate, of a plate in a coplanar ring of another surface, as the open end of the wall alone, and
// as the rim of the cylinder whose wall's edges down from the rim are lines too (three line edges
// at each vertex, as the ridges of a prism's sides make), keep straight edges: a polygon drawn in a
// plane, the edge of an open surface and a corner of three lines are no turns of a circle; a
// hexagon's rim corners (60 degrees) are kept too.
TEST(CurvedWalls, SupportOfACoarseCylinderFollowsItsRims) {
  enum class Kind { kCylinder, kPlate, kPlateInRing, kOpenWall, kCylinderWithRidges };
  for (const int n : {6, 8, 9})
    for (const Kind kind :
         {Kind::kCylinder, Kind::kPlate, Kind::kPlateInRing, Kind::kOpenWall, Kind::kCylinderWithRidges})
      for (const double turn : {0.0, 0.8}) {
        SCOPED_TRACE(std::to_string(n) + " facets, kind " + std::to_string(int(kind)) + ", turned " +
                     std::to_string(turn));
        const bool cylinder = kind == Kind::kCylinder || kind == Kind::kCylinderWithRidges;
        const bool wall = cylinder || kind == Kind::kOpenWall;
        // the wall, or the rings 2 and 3 times as far round the plate in its plane
        std::vector<std::array<double, 3>> p;
        std::vector<std::array<int, 4>> t, rows;
        if (wall)
          ring_rows(n, {1, 1, 1}, {0, 0.5, 1}, p, rows);
        else
          ring_rows(n, {1, 2, 3}, {0, 0, 0}, p, rows);
        if (wall || kind == Kind::kPlateInRing) t = rows;
        p.push_back({0, 0, 0});
        p.push_back({0, 0, 1});
        const int c0 = 3 * n + 1, c1 = 3 * n + 2;
        auto v = [n](int i, int j) { return i * n + (j % n) + 1; };
        for (int j = 0; j < n; ++j) {
          if (kind != Kind::kOpenWall) t.push_back({c0, v(0, j + 1), v(0, j), 2});
          if (cylinder) t.push_back({c1, v(2, j), v(2, j + 1), 3});
        }
        // turned about (1, 2, 3) / |(1, 2, 3)| (Rodrigues' formula)
        const double k[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
        for (auto& q : p) {
          const double kq = k[0] * q[0] + k[1] * q[1] + k[2] * q[2], c = std::cos(turn), s = std::sin(turn);
          const double kx[3] = {k[1] * q[2] - k[2] * q[1], k[2] * q[0] - k[0] * q[2], k[0] * q[1] - k[1] * q[0]};
          for (std::size_t i = 0; i < 3; ++i) q[i] = q[i] * c + kx[i] * s + k[i] * kq * (1 - c);
        }
        // the distance of x from the axis (from the lower disc's centre to the upper's, of length
        // 1), less the radius
        const std::array<double, 3> o = p[std::size_t(c0 - 1)], top = p[std::size_t(c1 - 1)];
        const double z[3] = {top[0] - o[0], top[1] - o[1], top[2] - o[2]};
        auto off = [&](const double* x) {
          double d[3] = {x[0] - o[0], x[1] - o[1], x[2] - o[2]};
          const double h = dot(d, z);
          for (int c = 0; c < 3; ++c) d[c] -= h * z[c];
          return norm(d) - 1.0;
        };
        SurfDB db;
        fixtures::build_surface(db, p, t);
        // the wall's edges down from the upper rim typed as lines of their own, as ridges of a
        // prism's sides are
        const bool ridges = kind == Kind::kCylinderWithRidges;
        for (int j = 0; j < n && ridges; ++j) vardoa_addHash3Table(db.mesh.efr, v(0, j), v(1, j), 1, 7);
        fixtures::read_stage(db, 0, 0.0, 1);
        const Support cubic = cubic_support(db);
        const Cols<const int> le(cubic.ledge.data(), 4), lp(cubic.ledgp3.data(), 2);
        int more = 0;  // rim vertices that more than two line edges meet
        for (int w = 1; w <= n; ++w) {
          int at = 0;
          for (int e = 1; e <= cubic.nedg; ++e) at += le(1, e) == w || le(2, e) == w;
          more += at > 2;
        }
        EXPECT_EQ(more, ridges ? n : 0);
        const double sag = 1.0 - std::cos(M_PI / n);
        const bool rim = kind == Kind::kCylinder && n >= 8;
        int rims = 0;
        double worst = 0.0, straight = 0.0;
        for (int e = 1; e <= cubic.nedg; ++e) {
          const int ends[2] = {le(1, e), le(2, e)}, cps[2] = {lp(1, e), lp(2, e)};
          if (ends[0] > n || ends[1] > n) continue;  // the lower rim, the ring's border
          ++rims;
          double g[3], tan[3];
          am_p3evallin_(0.5, 0.5, cubic.x(), ends, cps, g, tan);
          worst = std::fmax(worst, std::fabs(off(g)));
          // the control points at the thirds of the chord
          for (int s = 0; s < 2; ++s)
            for (int c = 1; c <= 3; ++c) {
              const double third = (2.0 - s) / 3.0 * cubic.x()(c, ends[0]) + (1.0 + s) / 3.0 * cubic.x()(c, ends[1]);
              straight = std::fmax(straight, std::fabs(cubic.x()(c, cps[s]) - third));
            }
        }
        EXPECT_EQ(rims, n);
        if (!rim) {
          EXPECT_LT(straight, 1e-14);
          continue;
        }
        EXPECT_LT(worst, 0.01 * sag);
        // the wall's patches along the upper rim
        double wall_off = 0.0;
        for (int f = 1; f <= cubic.nf; ++f) {
          if (db.lfasu[std::size_t(f - 1)] != 1) continue;
          const int* tri = cubic.tri(f);
          if (tri[0] > n && tri[1] > n && tri[2] > n) continue;
          const double at[4][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
          for (const auto& w : at) {
            const auto q = cubic.at(f, w[0], w[1], w[2]);
            wall_off = std::fmax(wall_off, std::fabs(off(q.data())));
          }
        }
        std::printf("  %d facets, turned %.1f: rim edges %.2e, wall along them %.2e off, the chords' sag %.2e\n", n,
                    turn, worst, wall_off, sag);
        EXPECT_LT(wall_off, 0.05 * sag);
      }
}
