#include "kernel/surface/am_srfsmoo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "cad/vardoa_ucad.hpp"
#include "fixtures/capture.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"
#include "tests/kernel/surface/srfops_fixture.hpp"

namespace {

using srfharness::Harness;

double* point(cavfix::Cube& c, int v) { return &c.coord[std::size_t(v - 1) * 3]; }
int btype(const cavfix::Cube& c, int v) {
  const int ib = c.lpoib[std::size_t(v - 1)];
  return ib > 0 ? c.bconi[std::size_t(ib - 1) * 6 + 3] : -1;
}

// The cube [0,4]^3 with the inner vertices of its side z = 0 pushed around in that side, or the box
// with a spherical hole with some vertices of the hole turned along the sphere. Every boundary
// point takes its own vertex as background vertex and a triangle around it as host. `size`: the
// isotropic size of the metric at every vertex (the fixtures' own metric when 0).
std::unique_ptr<Harness> rough(bool sphere, double size = 0.0) {
  auto h = std::make_unique<Harness>();
  h->c = sphere ? srfharness::sphere_in_box(8, 2, 6, 2000) : cavfix::make_cube(4, 400, 4000, 4000);
  cavfix::Cube& c = *h->c;
  if (size > 0.0)
    for (int v = 1; v <= c.np; ++v) {
      double* mv = &c.met[std::size_t(v - 1) * 6];
      mv[0] = mv[3] = mv[5] = 1.0 / (size * size);
      mv[1] = mv[2] = mv[4] = 0.0;
    }
  if (!sphere) {
    for (int i = 1; i < 4; ++i)
      for (int j = 1; j < 4; ++j) {
        double* x = point(c, c.vid(i, j, 0));
        x[0] += (i + j) % 2 == 0 ? 0.25 : -0.2;
        x[1] += i % 2 == 0 ? 0.2 : -0.15;
      }
  } else {
    int pushed = 0;
    for (int v = 1; v <= c.np && pushed < 6; ++v) {
      double* x = point(c, v);
      const double d[3] = {x[0] - 4.0, x[1] - 4.0, x[2] - 4.0};
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (std::fabs(r - 2.0) > 1e-9 || btype(c, v) != 2 || (v % 3) != 0) continue;
      const double e[3] = {d[0] + 0.2 * (pushed % 2 ? 1 : -1), d[1] + 0.15, d[2] - 0.1};
      const double s = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      double* n = &c.bconr[std::size_t(c.lpoib[std::size_t(v - 1)] - 1) * 5 + 2];
      for (int q = 0; q < 3; ++q) x[q] = 4.0 + 2.0 * e[q] / s, n[q] = -e[q] / s;
      ++pushed;
    }
  }
  h->prepare();
  for (int ib = 1; ib <= c.nbp; ++ib) {
    int* bi = &c.bconi[std::size_t(ib - 1) * 6];
    bi[1] = bi[0];
    bi[2] = h->back.germ[std::size_t(bi[0] - 1)];
  }
  return h;
}

// Distance from x to triangle (a, b, c).
double to_triangle(const double* x, const double* a, const double* b, const double* c) {
  auto sub = [](const double* p, const double* q, double* r) { r[0] = p[0] - q[0], r[1] = p[1] - q[1], r[2] = p[2] - q[2]; };
  auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  auto seg = [&](const double* p, const double* q) {
    double d[3], e[3];
    sub(q, p, d);
    sub(x, p, e);
    const double t = std::clamp(dot(e, d) / dot(d, d), 0.0, 1.0);
    for (int k = 0; k < 3; ++k) e[k] -= t * d[k];
    return std::sqrt(dot(e, e));
  };
  double u[3], v[3], w[3], n[3];
  sub(b, a, u);
  sub(c, a, v);
  sub(x, a, w);
  n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
  const double nn = dot(n, n), h = dot(w, n) / nn;
  double p[3];
  for (int k = 0; k < 3; ++k) p[k] = w[k] - h * n[k];
  // barycentric coordinates of the projection
  const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), pu = dot(p, u), pv = dot(p, v);
  const double den = uu * vv - uv * uv, s = (vv * pu - uv * pv) / den, t = (uu * pv - uv * pu) / den;
  if (s >= -1e-12 && t >= -1e-12 && s + t <= 1.0 + 1e-12) return std::fabs(h) * std::sqrt(nn);
  return std::min({seg(a, b), seg(b, c), seg(c, a)});
}

// Distance from boundary vertex v to the background surface of its triangles' reference.
double to_background(const Harness& h, int v, int ref) {
  const SrfBackground& b = h.back.b;
  double best = 1e30;
  for (int t = 1; t <= b.nfacb; ++t) {
    if (b.lfasb[t] != ref) continue;
    best = std::min(best, to_triangle(&h.c->coord[std::size_t(v - 1) * 3], b.coorb.col(b.bfasb(1, t)),
                                      b.coorb.col(b.bfasb(2, t)), b.coorb.col(b.bfasb(3, t))));
  }
  return best;
}

double worst_face(const cavfix::Cube& c, int ref) {
  double q = 0.0;
  for (int f = 1; f <= c.nf; ++f)
    if (srfops::tri_alive(c, f) && c.lfasu[std::size_t(f - 1)] == ref) q = std::max(q, c.facqua[std::size_t(f - 1)]);
  return q;
}

int surface_of(const cavfix::Cube& c, int v) {
  for (int f = 1; f <= c.nf; ++f)
    for (int k = 1; k <= 3; ++k)
      if (srfops::fv(c, f, k) == v) return c.lfasu[std::size_t(f - 1)];
  return 0;
}

// What a smoothing must keep: every tetrahedron valid, corners and line points where they were,
// every surface point on the background surface (exactly in the plane of a flat side).
void expect_kept(const Harness& h, const std::vector<double>& x0, bool sphere) {
  const cavfix::Cube& c = *h.c;
  EXPECT_EQ(srfharness::faults(c), "");
  srfops::expect_valid(c);
  const double side = sphere ? 8.0 : 4.0;
  for (int v = 1; v <= c.np; ++v) {
    const int t = btype(c, v);
    if (t < 0) continue;
    const double* x = &c.coord[std::size_t(v - 1) * 3];
    const double* y = x0.empty() ? x : &x0[std::size_t(v - 1) * 3];
    if (t < 2) {
      if (x0.empty()) continue;
      EXPECT_TRUE(x[0] == y[0] && x[1] == y[1] && x[2] == y[2]) << "line point or corner " << v << " moved";
      continue;
    }
    const int ref = surface_of(c, v);
    if (ref <= 6) {
      const int axis = (ref - 1) / 2;
      EXPECT_NEAR(x[axis], ref % 2 == 1 ? 0.0 : side, 1e-12) << "vertex " << v << " left its side";
    } else {
      EXPECT_LT(to_background(h, v, ref), 1e-9) << "vertex " << v << " left the background";
    }
  }
}

std::vector<int> identity(const cavfix::Cube& c) {
  std::vector<int> map(std::size_t(c.mpoin));
  std::iota(map.begin(), map.end(), 1);
  return map;
}

int moved_points(const cavfix::Cube& c, const std::vector<double>& x0) {
  int n = 0;
  for (int v = 1; v <= c.np; ++v)
    for (int q = 0; q < 3; ++q)
      if (c.coord[std::size_t(v - 1) * 3 + std::size_t(q)] != x0[std::size_t(v - 1) * 3 + std::size_t(q)]) {
        ++n;
        break;
      }
  return n;
}

struct EdgeRun {
  std::vector<int> list, list2, map;
  int nlist = 0, nlist2 = 0, nmoved = 0, nrej = 0, moved = 0;
  explicit EdgeRun(const cavfix::Cube& c) : list(std::size_t(c.mface)), list2(std::size_t(c.mface)), map(identity(c)) {
    for (int f = 1; f <= c.nf; ++f) list[std::size_t(nlist++)] = f;
  }
  void smooth(Harness& h, int iproj = 0) {
    cavfix::Cube& c = *h.c;
    SrfSmoothWork w(c.mpoin);
    CavMesh m = c.view();
    SrfTouched t{&nlist, list.data(), &nlist2, list2.data()};
    moved = movsrfedge_(m, c.mpoin, iproj, h.back.b, Vec1<const int>(map.data()), w, nmoved, nrej, t);
    c.sync(m);
  }
};

// The smoothing keeps one mid-edge metric per edge whichever end asks for it: that holds only while
// the mean of two metrics with equal weights is the same, to the last bit, in either order.
TEST(SurfaceEdgeSmoothing, TheMidEdgeMetricDoesNotDependOnTheOrderOfTheEnds) {
  struct Pair {
    const char* name;
    double a[6], b[6];
  };
  const Pair pairs[] = {
      {"isotropic sizes 1 and 0.01", {1, 0, 0, 1, 0, 1}, {1e4, 0, 0, 1e4, 0, 1e4}},
      {"aspect ratio 10^6 against a rotated one", {1, 0, 0, 1, 0, 1e12}, {5e11, 4.9e11, 0, 5e11, 0, 3}},
      {"general anisotropic", {3.1, 0.7, -0.4, 2.2, 0.9, 5.3}, {11.0, -2.5, 1.25, 7.5, 0.3, 2.0}},
  };
  for (const Pair& pr : pairs) {
    SCOPED_TRACE(pr.name);
    double met[12];
    std::copy(pr.a, pr.a + 6, met);
    std::copy(pr.b, pr.b + 6, met + 6);
    const Cols<const double> m(met, 6);
    const double half[2] = {0.5, 0.5};
    const int ab[2] = {1, 2}, ba[2] = {2, 1};
    double x[6], y[6];
    interpmet_(2, ab, m, half, x);
    interpmet_(2, ba, m, half, y);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(x[c], y[c]) << c;
    // and it lies between the two: its size along z is between theirs
    EXPECT_GE(x[5], std::min(pr.a[5], pr.b[5]) * (1 - 1e-12));
    EXPECT_LE(x[5], std::max(pr.a[5], pr.b[5]) * (1 + 1e-12));
  }
}

TEST(SurfaceEdgeSmoothing, PointsStayOnTheBackgroundAndNothingInverts) {
  for (bool sphere : {false, true}) {
    SCOPED_TRACE(sphere ? "sphere in a box" : "cube");
    auto h = rough(sphere);
    cavfix::Cube& c = *h->c;
    ASSERT_EQ(srfharness::faults(c), "");
    const std::vector<double> x0 = c.coord;
    const int ref = sphere ? 7 : 5;
    const double q0 = worst_face(c, ref);
    EdgeRun r(c);
    r.smooth(*h);
    EXPECT_GT(r.moved, 0);
    EXPECT_EQ(r.nmoved, r.moved);
    EXPECT_EQ(moved_points(c, x0), r.moved);  // each point once per call
    expect_kept(*h, x0, sphere);
    EXPECT_LE(worst_face(c, ref), q0);
  }
}

TEST(SurfaceEdgeSmoothing, WithoutBackgroundNothingMoves) {
  auto h = rough(false);
  cavfix::Cube& c = *h->c;
  const std::vector<double> x0 = c.coord;
  EdgeRun r(c);
  SrfBackground none;
  SrfSmoothWork w(c.mpoin);
  CavMesh m = c.view();
  SrfTouched t{&r.nlist, r.list.data(), &r.nlist2, r.list2.data()};
  const std::string out = capture::output_of(
      [&] { r.moved = movsrfedge_(m, c.mpoin, 0, none, Vec1<const int>(r.map.data()), w, r.nmoved, r.nrej, t); });
  EXPECT_EQ(out, "  ## INFO: MOVSRFEDGE: NO BACK MESH PROVIDED, OPTIMIZATION SKIPPED  \n");
  EXPECT_EQ(r.moved, 0);
  EXPECT_EQ(c.coord, x0);
}

// A plug-in whose surface answer is the point it is given, with a normal and a result set by the
// test; it counts its calls.
struct PlugIn {
  static inline int answer = 1, calls = 0;
  static inline double normal[3] = {0, 0, 0};
  static int cadsurf(int, double* xyz, double*, double* xyzn, double* norn) {
    ++calls;
    for (int q = 0; q < 3; ++q) xyzn[q] = xyz[q], norn[q] = normal[q];
    return answer;
  }
};

TEST(SurfaceEdgeSmoothing, ThePlugInAnswerIsTakenOnlyWhenItSucceedsWithANormal) {
  struct Case {
    const char* name;
    int answer;
    double nz;
    bool taken;
  };
  // the side z = 0 faces -z; a tilted normal shows that the plug-in's normal was stored
  const double tilt = 0.1;
  const Case cases[] = {{"accepted", 1, -std::sqrt(1 - tilt * tilt), true},
                        {"zero normal", 1, 0.0, false},
                        {"declined", 0, -std::sqrt(1 - tilt * tilt), false},
                        {"failure code 2", 2, -std::sqrt(1 - tilt * tilt), false}};
  UCad* saved = ucad;
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    UCad rec;
    rec.cadsurf = &PlugIn::cadsurf;
    ucad = &rec;
    PlugIn::answer = cs.answer;
    PlugIn::calls = 0;
    PlugIn::normal[0] = cs.nz == 0.0 ? 0.0 : tilt, PlugIn::normal[1] = 0.0, PlugIn::normal[2] = cs.nz;
    auto h = rough(false);
    cavfix::Cube& c = *h->c;
    EdgeRun r(c);
    r.smooth(*h, 1);
    ucad = saved;
    EXPECT_GT(PlugIn::calls, 0);
    ASSERT_GT(r.moved, 0);
    int tilted = 0;
    for (int i = 1; i < 4; ++i)
      for (int j = 1; j < 4; ++j) {
        const int ib = c.lpoib[std::size_t(c.vid(i, j, 0) - 1)];
        tilted += c.bconr[std::size_t(ib - 1) * 5 + 2] == tilt;
      }
    EXPECT_EQ(tilted > 0, cs.taken);
    expect_kept(*h, std::vector<double>(), false);
  }
  // without the projection mode the plug-in is never asked
  UCad rec;
  rec.cadsurf = &PlugIn::cadsurf;
  ucad = &rec;
  PlugIn::calls = 0;
  auto h = rough(false);
  EdgeRun r(*h->c);
  r.smooth(*h, 0);
  ucad = saved;
  EXPECT_EQ(PlugIn::calls, 0);
}

// The best and worst triangle qualities of the last pass summary ("... moved     surface  best  worst ...").
bool last_summary(const std::string& out, double& best, double& worst) {
  const std::size_t at = out.rfind(" moved     surface");
  if (at == std::string::npos) return false;
  const std::size_t line = out.rfind('\n', at);
  int moved = 0;
  return std::sscanf(out.c_str() + (line == std::string::npos ? 0 : line + 1), "%d moved surface %lf %lf", &moved,
                     &best, &worst) == 3;
}

SrfSmoothOptions options(const std::vector<int>& flags, const std::vector<int>& map) {
  SrfSmoothOptions o;
  o.tagsurf = Vec1<const int>(flags.data());
  o.tagvol = Vec1<const int>(flags.data());
  o.map = Vec1<const int>(map.data());
  return o;
}

TEST(FrontalSmoothing, PointsStayOnTheBackgroundAndLinesAndCornersStay) {
  for (bool sphere : {false, true}) {
    SCOPED_TRACE(sphere ? "sphere in a box" : "cube");
    auto h = rough(sphere);
    cavfix::Cube& c = *h->c;
    const std::vector<double> x0 = c.coord;
    const std::vector<int> flags(8, 1), map = identity(c);
    SrfSmoothWork w(c.mpoin);
    CavMesh m = c.view();
    double qf = 0, qe = 0;
    int ierr = 5;
    const std::string out =
        capture::output_of([&] { am_optimsurf_(m, c.mpoin, options(flags, map), h->back.b, w, qf, qe, ierr); });
    c.sync(m);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(qf, -1.0);
    EXPECT_EQ(qe, -1.0);
    EXPECT_NE(out.find("  Frontal Surface Mesh optimisation \n"), std::string::npos);
    EXPECT_NE(out.find(" moved     surface"), std::string::npos);
    EXPECT_EQ(out.find("fixed-points"), std::string::npos);
    EXPECT_GT(moved_points(c, x0), 0);
    expect_kept(*h, x0, sphere);
    // the summary's worst triangle is the worst of the smoothed mesh (printed scale 1 / (2 sqrt 3))
    double best = 0, worst = 0, qworst = 0;
    ASSERT_TRUE(last_summary(out, best, worst)) << out;
    for (int f = 1; f <= c.nf; ++f)
      if (srfops::tri_alive(c, f)) qworst = std::max(qworst, c.facqua[std::size_t(f - 1)]);
    EXPECT_NEAR(worst, std::min(qworst * 0.28867513459481287, 10000.0), 0.051);
    EXPECT_GE(worst, best);
  }
}

// Where the support answers with a normal far from the background's vertex normals there (a
// patch flattened to its facet on a curved wall, whose facet leaves the wall by its sag) the move
// is not taken: with the flat support and the background normals of the hole turned 75 degrees
// from the facets', no point of the hole moves, while the box sides, whose facets are the
// background's normals, are still smoothed on their planes.
TEST(FrontalSmoothing, PointsStayWhereTheSupportTurnsFromTheBackgroundNormals) {
  auto h = rough(true);
  cavfix::Cube& c = *h->c;
  const SrfBackground& b0 = h->back.b;
  std::vector<char> turned(h->back.bbonr.size() / 5 + 1, 0);
  const double co = std::cos(75.0 * M_PI / 180.0), si = std::sin(75.0 * M_PI / 180.0);
  for (int t = 1; t <= b0.nfacb; ++t) {
    if (b0.lfasb[t] != 7) continue;
    for (int k = 1; k <= 3; ++k) {
      const int ib = b0.lpobb[b0.bfasb(k, t)];
      if (turned[std::size_t(ib)] != 0) continue;
      turned[std::size_t(ib)] = 1;
      // the normal turned by 75 degrees towards a unit vector across it
      double* n = &h->back.bbonr[std::size_t(ib - 1) * 5 + 2];
      const double a[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
      const double u[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
      const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      for (int q = 0; q < 3; ++q) n[q] = co * n[q] + si * u[q] / lu;
    }
  }
  auto fs = srfharness::flat_support(b0, h->back.coorb);
  ASSERT_EQ(fs->ierr, 0);
  const std::vector<double> x0 = c.coord;
  const std::vector<int> flags(8, 1), map = identity(c);
  SrfSmoothWork w(c.mpoin);
  CavMesh m = c.view();
  double qf = 0, qe = 0;
  int ierr = 5;
  const std::string out =
      capture::output_of([&] { am_optimsurf_(m, c.mpoin, options(flags, map), fs->b, w, qf, qe, ierr); });
  c.sync(m);
  EXPECT_EQ(ierr, 0);
  int hole = 0, box = 0;
  for (int v = 1; v <= c.np; ++v) {
    if (btype(c, v) != 2) continue;
    const double* x = &c.coord[std::size_t(v - 1) * 3];
    const double* y = &x0[std::size_t(v - 1) * 3];
    const bool moved = x[0] != y[0] || x[1] != y[1] || x[2] != y[2];
    (surface_of(c, v) == 7 ? hole : box) += moved;
  }
  EXPECT_EQ(hole, 0) << out;
  EXPECT_GT(box, 0) << out;
  expect_kept(*h, x0, true);
}

TEST(FrontalSmoothing, SwitchesAndFrozenParts) {
  struct Case {
    const char* name;
    int smoothing, adapt;
    bool freeze_side;  // side z = 0 not adapted
    bool freeze_domain;
    bool runs;
  };
  // "-nosmoothing" leaves slot 53 at 0, "-nosurf" slot 80 at -1
  const Case cases[] = {{"no smoothing", 0, 1, false, false, false},
                        {"no surface adaptation", 1, -1, false, false, false},
                        {"surface adaptation -7 still smooths", 1, -7, false, false, true},
                        {"side not adapted", 1, 1, true, false, true},
                        {"domain not adapted", 1, 1, false, true, true}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto h = rough(false);
    cavfix::Cube& c = *h->c;
    const std::vector<double> x0 = c.coord;
    std::vector<int> flags(8, 1), vol(3, 1);
    if (cs.freeze_side) flags[4] = 0;
    if (cs.freeze_domain) vol[0] = 0;
    const std::vector<int> map = identity(c);
    std::vector<int> iopt(300, 0);
    at(iopt.data(), Iopt::surface_smoothing) = cs.smoothing, at(iopt.data(), Iopt::surface_adaptation) = cs.adapt,
                    at(iopt.data(), Iopt::verbosity) = 1;
    const SrfSmoothOptions o = SrfSmoothOptions::from_iopt(iopt.data(), Vec1<const int>(flags.data()),
                                                           Vec1<const int>(vol.data()), Vec1<const int>(map.data()));
    SrfSmoothWork w(c.mpoin);
    CavMesh m = c.view();
    double qf = 0, qe = 0;
    int ierr = 5;
    const std::string out = capture::output_of([&] { am_optimsurf_(m, c.mpoin, o, h->back.b, w, qf, qe, ierr); });
    c.sync(m);
    EXPECT_EQ(out.find("skipped") != std::string::npos, !cs.runs);
    // the pushed side z = 0 stays where it is when it or its domain is frozen; the domain frozen,
    // nothing moves at all
    int side_moved = 0;
    for (int i = 1; i < 4; ++i)
      for (int j = 1; j < 4; ++j) {
        const int v = c.vid(i, j, 0);
        side_moved += c.coord[std::size_t(v - 1) * 3] != x0[std::size_t(v - 1) * 3] ||
                      c.coord[std::size_t(v - 1) * 3 + 1] != x0[std::size_t(v - 1) * 3 + 1];
      }
    EXPECT_EQ(side_moved > 0, cs.runs && !cs.freeze_side && !cs.freeze_domain);
    if (!cs.runs || cs.freeze_domain) {
      EXPECT_EQ(c.coord, x0);
    }
    expect_kept(*h, x0, false);
  }
}

// The surface edges of the live boundary triangles, each once, and their metric lengths.
std::vector<double> surface_edge_lengths(const cavfix::Cube& c) {
  std::vector<std::pair<int, int>> edges;
  for (int f = 1; f <= c.nf; ++f) {
    if (!srfops::tri_alive(c, f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int a = srfops::fv(c, f, k), b = srfops::fv(c, f, k % 3 + 1);
      edges.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<double> len;
  for (const auto& [a, b] : edges)
    len.push_back(getlenedg3_(&c.coord[std::size_t(a - 1) * 3], &c.met[std::size_t(a - 1) * 6],
                              &c.coord[std::size_t(b - 1) * 3], &c.met[std::size_t(b - 1) * 6], 1));
  return len;
}

// A coarsening to a size a little above the input's leaves the sides with edges just above the
// short bound 1/sqrt 2. The weights towards the fronts push each front of a side inwards: without a
// length guard the inner fronts pile up and edges fall below the bound (on this cube at the size
// 1.35, 21 lattice edges of length 0.74 went down to 0.70), and nothing after the surface stage
// collapses them. Every move now keeps the surface edges of its point from falling below the
// bound, while the pushed side is still smoothed.
TEST(FrontalSmoothing, SurfaceEdgesDoNotFallBelowTheShortBound) {
  for (const double size : {1.35, 1.2}) {
    SCOPED_TRACE(size);
    auto h = rough(false, size);
    cavfix::Cube& c = *h->c;
    const std::vector<double> before = surface_edge_lengths(c);
    const std::vector<double> x0 = c.coord;
    const std::vector<int> flags(8, 1), map = identity(c);
    SrfSmoothWork w(c.mpoin);
    CavMesh m = c.view();
    double qf = 0, qe = 0;
    int ierr = 0;
    capture::output_of([&] { am_optimsurf_(m, c.mpoin, options(flags, map), h->back.b, w, qf, qe, ierr); });
    c.sync(m);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(moved_points(c, x0), 0);
    expect_kept(*h, x0, false);
    const std::vector<double> after = surface_edge_lengths(c);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t e = 0; e < before.size(); ++e) {
      if (before[e] >= kSrfShortEdge) {
        EXPECT_GE(after[e], kSrfShortEdge) << "edge " << e << ": " << before[e] << " -> " << after[e];
      }
    }
  }
}

TEST(FrontalSmoothing, AnisotropicTangentMetricsFixTheirPoints) {
  struct Case {
    const char* name;
    double ratio;
    bool fixed;
  };
  const Case cases[] = {{"ratio 4", 4.0, true}, {"ratio 3.9", 3.9, false}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    // the size 1.2 keeps the lattice's diagonals (length sqrt 2 in the unit metric) inside the
    // unit range, which the moves keep their surface edges in
    auto h = rough(false, 1.2);
    cavfix::Cube& c = *h->c;
    // one pushed point of side z = 0 gets the tangent metric diag(1, ratio) / 1.44 in (x, y), like
    // every other point of the side with ratio 1
    const int v = c.vid(2, 2, 0);
    double* mv = &c.met[std::size_t(v - 1) * 6];
    mv[3] = cs.ratio * mv[0];
    const std::vector<double> x0 = c.coord;
    const std::vector<int> flags(8, 1), map = identity(c);
    SrfSmoothOptions o = options(flags, map);
    o.newroad = 1;
    SrfSmoothWork w(c.mpoin);
    CavMesh m = c.view();
    double qf = 0, qe = 0;
    int ierr = 0;
    const std::string out = capture::output_of([&] { am_optimsurf_(m, c.mpoin, o, h->back.b, w, qf, qe, ierr); });
    c.sync(m);
    EXPECT_NE(out.find((cs.fixed ? " 1" : " 0") + std::string("  fixed-points")), std::string::npos) << out;
    const double* x = &c.coord[std::size_t(v - 1) * 3];
    const double* y = &x0[std::size_t(v - 1) * 3];
    EXPECT_EQ(x[0] == y[0] && x[1] == y[1], cs.fixed);
  }
}

}  // namespace

namespace {

TEST(PointLists, KeptListsComeBackWholeAndApartUntilTheArrayIsFull) {
  // capacity 8 (a count and the neighbours a list): the lists of points 2 (3 neighbours) and 5 (none)
  // fit, then that of point 3 (6) does not, that of point 4 (2) fills the rest; a second list for
  // point 2 and points out of range are refused
  SrfPointLists kept(5, 8);
  const int a[3] = {7, 9, 11}, b[6] = {1, 2, 3, 4, 5, 6}, c[2] = {40, 41};
  struct Step {
    const char* name;
    int ib, n;
    const int* nei;
    bool kept;
  };
  const Step steps[] = {{"three neighbours", 2, 3, a, true},   {"no neighbour", 5, 0, nullptr, true},
                        {"too long for the rest", 3, 6, b, false}, {"point 2 again", 2, 2, c, false},
                        {"point 0", 0, 2, c, false},             {"beyond the points", 6, 2, c, false},
                        {"fills the rest", 4, 2, c, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(kept.keep(s.ib, s.n, s.nei), s.kept);
  }
  const int* nei = nullptr;
  ASSERT_EQ(kept.find(2, nei), 3);
  EXPECT_EQ(std::vector<int>(nei, nei + 3), std::vector<int>(a, a + 3));
  ASSERT_EQ(kept.find(4, nei), 2);
  EXPECT_EQ(std::vector<int>(nei, nei + 2), std::vector<int>(c, c + 2));
  EXPECT_EQ(kept.find(5, nei), 0);
  for (int ib : {0, 1, 3, 6}) EXPECT_EQ(kept.find(ib, nei), -1) << ib;
  SrfPointLists none(0, 0);
  EXPECT_FALSE(none.keep(1, 0, nullptr));
  EXPECT_EQ(none.find(1, nei), -1);
  // room filled in place: found as kept; no room for a list that does not fit or a second list
  SrfPointLists filled(2, 5);
  int* l = filled.room(2, 3);
  ASSERT_NE(l, nullptr);
  l[0] = 5, l[1] = 6, l[2] = 7;
  EXPECT_EQ(filled.room(1, 1), nullptr);
  EXPECT_EQ(filled.room(2, 0), nullptr);
  ASSERT_EQ(filled.find(2, nei), 3);
  EXPECT_EQ(std::vector<int>(nei, nei + 3), (std::vector<int>{5, 6, 7}));
  EXPECT_NE(filled.room(1, 0), nullptr);
  EXPECT_EQ(filled.find(1, nei), 0);
}

}  // namespace
