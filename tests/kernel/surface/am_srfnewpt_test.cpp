#include "kernel/surface/am_srfnewpt.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cad/vardoa_flatsupport.hpp"
#include "cad/vardoa_ucad.hpp"
#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/srfback.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"

namespace {

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void set_size(std::vector<double>& met, int v, double h) {
  double* m = &met[std::size_t(v - 1) * 6];
  m[0] = m[3] = m[5] = 1.0 / (h * h);
  m[1] = m[2] = m[4] = 0.0;
}

// The logarithms of the metrics of vertices 1..np.
std::vector<double> logs_of(const std::vector<double>& met, int np) {
  std::vector<double> out(std::size_t(np) * 6, 0.0);
  for (int p = 1; p <= np; ++p) {
    double lam[3], vec[9];
    eigen3_(&met[std::size_t(p - 1) * 6], lam, vec);
    for (double& l : lam) l = std::log(l);
    getmet3_(lam, vec, &out[std::size_t(p - 1) * 6]);
  }
  return out;
}

// The square [0,2]^2 of surface 1 as two triangles, with room for one more point (vertex 5,
// boundary point 5) and the background that is its snapshot.
struct Flat {
  fixtures::SrfCase s;
  std::vector<double> logmet;
  std::vector<int> iopt = std::vector<int>(kAmNopt, 0), bakref = std::vector<int>(5, 0);
  std::vector<double> dopt = std::vector<double>(kAmNopt, 0.0);
  SrfPlaceBack pb;
  double nor[3] = {0, 0, 0};
  int ierr = -1;

  Flat() { s.flat({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 2, 3, 1}, {1, 3, 4, 1}}, 1); }
  void finish() {
    logmet = logs_of(s.met, s.db.np);
    pb.srf = &s.back.b;
    pb.logmet = Cols<const double>(logmet.data(), 6);
  }
  const double* x(int v) const { return &s.db.coord[std::size_t(v - 1) * 3]; }
  const double* m(int v) const { return &s.met[std::size_t(v - 1) * 6]; }
  std::string place(int ip1, int ip2, int mpoin = 5, int mboun = 5) {
    const double up[3] = {0, 0, 1};
    return capture::output_of([&] {
      edgnewpsurf_(iopt.data(), dopt.data(), mpoin, mboun, s.db.xyz(), s.db.lpb(), s.db.bci(),
                   Cols<double>(s.met.data(), 6), ip1, ip2, 1, 1, up, up, 5, 5, nor, pb, Vec1<int>(bakref.data()),
                   ierr);
    });
  }
};

}  // namespace

// Where the new point goes and which metric it takes: the metric middle of the edge (half its
// length from each end, the size varying geometrically), the log-Euclidean interpolation of the
// two end metrics without a background germ, of the host background triangle with one, and the
// intersection of the grown end metrics with the insertion gradation.
TEST(NewSurfacePoint, PlaceAndMetric) {
  struct Case {
    const char* name;
    double h1, h2;
    bool germ, grad;
  };
  const std::vector<Case> cases = {
      {"equal sizes: the midpoint", 0.5, 0.5, false, false},
      {"sizes 0.2 and 1: nearer the fine end", 0.2, 1.0, false, false},
      {"host background triangle", 0.2, 1.0, true, false},
      {"insertion gradation", 0.2, 1.0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flat f;
    for (int v = 1; v <= 4; ++v) set_size(f.s.met, v, v == 2 ? c.h2 : c.h1);
    if (c.germ) {
      f.s.db.bci()(6, 1) = 1;  // the background triangle of vertex 1
      f.s.back.bfasb[3] = 77;  // the reference the background triangle carries
    }
    if (c.grad) am_setsrfinsgrad_(0, f.iopt.data(), f.dopt.data(), 1);
    f.finish();
    EXPECT_EQ(f.place(1, 2), "");
    ASSERT_EQ(f.ierr, 0);
    const double* x = f.x(5);
    EXPECT_EQ(x[1], 0.0);
    EXPECT_EQ(x[2], 0.0);
    EXPECT_NEAR(f.nor[2], 1.0, 1e-15);
    const double t = x[0] / 2.0;
    // the length from vertex 1 is half the edge's, by the geometric law of the sizes
    const double a = 2.0 / c.h1, b = 2.0 / c.h2, L = c.h1 == c.h2 ? a : (a - b) / std::log(a / b);
    const double from1 = c.h1 == c.h2 ? a * t : a * (std::pow(b / a, t) - 1.0) / std::log(b / a);
    EXPECT_NEAR(from1, 0.5 * L, 1e-4 * 0.5 * L);
    if (c.h1 == c.h2) {
      EXPECT_EQ(t, 0.5);
    }
    const double* m = f.m(5);
    double want = 0.0;  // the isotropic metric value expected
    if (c.grad) {
      const double g1 = c.h1 + x[0] * std::log(1.5), g2 = c.h2 + (2.0 - x[0]) * std::log(1.5);
      want = 1.0 / std::pow(std::fmin(g1, g2), 2);
    } else if (c.germ) {
      // weights of x in triangle 1 = (v1, v2, v3): (1 - t, t, 0)
      want = std::exp((1.0 - t) * std::log(1.0 / (c.h1 * c.h1)) + t * std::log(1.0 / (c.h2 * c.h2)));
      EXPECT_EQ(f.s.db.bci()(6, 5), 1);
      EXPECT_EQ(f.bakref[4], 77);
    } else {
      want = std::exp((1.0 - t) * std::log(1.0 / (c.h1 * c.h1)) + t * std::log(1.0 / (c.h2 * c.h2)));
      EXPECT_EQ(f.s.db.bci()(6, 5), 0);
    }
    EXPECT_NEAR(m[0], want, 1e-9 * want);
    EXPECT_NEAR(m[3], want, 1e-9 * want);
    EXPECT_NEAR(m[5], want, 1e-9 * want);
    EXPECT_NEAR(m[1], 0.0, 1e-9 * want);
  }
}

// Refusals write nothing: an edge without length, a metric that gives no place, and a point or
// boundary point beyond its capacity (which the placement as first written went on to write past).
TEST(NewSurfacePoint, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    int mpoin, mboun;
    bool degenerate, zero_metric;
    int ierr;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"edge without length", 5, 5, true, false, kNewPtDegenerate, "  ## ERROR: EDGNEWPSURF: INVALID TRIANGLES "},
      {"metric without length", 5, 5, false, true, kNewPtDegenerate, "  **** invalid bary "},
      {"no room for the point", 4, 5, false, false, kNewPtCapacity, "  *** error inserting surface point "},
      {"no room for the boundary point", 5, 4, false, false, kNewPtCapacity, "  *** error inserting surface point "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flat f;
    if (c.degenerate) f.s.place(2, 0, 0);
    if (c.zero_metric)
      for (double& v : f.s.met) v = 0.0;
    f.finish();
    f.s.place(5, -9, -9, -9);
    f.s.met[24] = -9.0;
    const std::string out = f.place(1, 2, c.mpoin, c.mboun);
    EXPECT_EQ(f.ierr, c.ierr);
    EXPECT_TRUE(capture::has(out, c.line)) << out;
    EXPECT_EQ(f.x(5)[0], -9.0);
    EXPECT_EQ(f.s.met[24], -9.0);
  }
}

namespace {

// The user plug-in of the tests: surface 7 is the sphere of radius 2 around (4, 4, 4) (normal into
// the hole); `mode` 1 answers, 0 declines, 2 answers with a zero normal. Lines: the point moved to
// z = 0.25 on line 5.
int g_mode = 1;
int g_calls = 0;
int sphere_plugin(int isurf, double* xyz, double*, double* xyzn, double* norn) {
  ++g_calls;
  if (g_mode == 0 || isurf != 7) return 0;
  double d[3] = {xyz[0] - 4.0, xyz[1] - 4.0, xyz[2] - 4.0};
  const double r = std::sqrt(dot3(d, d));
  for (int c = 0; c < 3; ++c) {
    xyzn[c] = 4.0 + 2.0 * d[c] / r;
    norn[c] = g_mode == 2 ? 0.0 : -d[c] / r;
  }
  return 1;
}
int line_plugin(int iline, double* xyz, double*, double* xyzn, double* norn) {
  ++g_calls;
  if (g_mode == 0 || iline != 5) return 0;
  xyzn[0] = xyz[0], xyzn[1] = 0.0, xyzn[2] = 0.25;
  norn[0] = 1, norn[1] = norn[2] = 0;
  return 1;
}

// Installs the test plug-in for the life of the object.
struct PlugIn {
  PlugIn() {
    am_ucadclose_();
    ucad = vardoa_newUCad();
    ucad->cadsurf = sphere_plugin;
    ucad->cadline = line_plugin;
    g_calls = 0;
  }
  ~PlugIn() { am_ucadclose_(); }
};

// The box with a spherical hole; every boundary point knows its background vertex (the background
// is the boundary's snapshot, so it is the vertex itself).
std::unique_ptr<srfharness::Harness> sphere_harness() {
  auto h = std::make_unique<srfharness::Harness>();
  h->c = srfharness::sphere_in_box(8, 2, 6, 400);
  for (int b = 1; b <= h->c->nbp; ++b) h->c->bconi[std::size_t(b - 1) * 6 + 1] = h->c->bconi[std::size_t(b - 1) * 6];
  h->prepare();
  return h;
}

// The distance from x to the background triangle t (its plane), and whether x lies inside it.
double off_triangle(const SrfBackground& b, int t, const double* x, bool& inside) {
  const double* a = b.coorb.col(b.bfasb(1, t));
  const double* n = b.rfacb.col(t);
  const double d[3] = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
  const double off = dot3(d, n);
  inside = true;
  for (int k = 1; k <= 3; ++k) {
    const double* p = b.coorb.col(b.bfasb(k % 3 + 1, t));
    const double* q = b.coorb.col(b.bfasb((k + 1) % 3 + 1, t));
    const double e[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, w[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    const double c[3] = {e[1] * w[2] - e[2] * w[1], e[2] * w[0] - e[0] * w[2], e[0] * w[1] - e[1] * w[0]};
    inside = inside && dot3(c, n) >= -1e-12;
  }
  return std::fabs(off);
}

}  // namespace

// A new surface point on an edge of the sphere, placed on the exact sphere at the middle of the
// edge: projected onto the background surface (in a background triangle of the sphere, normal of
// unit length facing the hole); with the plug-in on, onto the plug-in's exact sphere; a plug-in
// that declines leaves the background's answer; one that answers with a zero normal moves the
// point but keeps the unit normal; the plug-in is not asked in projection mode 0.
TEST(NewSurfacePoint, ProjectionOntoTheBackgroundAndThroughThePlugIn) {
  struct Case {
    const char* name;
    int ipmode, plugin_mode;
    bool on_sphere;
    int calls;
  };
  const std::vector<Case> cases = {
      {"background surface", 0, 1, false, 0},
      {"plug-in", 1, 1, true, 1},
      {"plug-in declines", 1, 0, false, 1},
      {"plug-in answers a zero normal", 1, 2, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = sphere_harness();
    cavfix::Cube& m = *h->c;
    PlugIn plug;
    g_mode = c.plugin_mode;
    int f = 0;
    for (int t = 1; t <= m.nf && f == 0; ++t)
      if (m.lfasu[std::size_t(t - 1)] == 7) f = t;
    const int ip1 = m.bface[std::size_t(f - 1) * 4], ip2 = m.bface[std::size_t(f - 1) * 4 + 1];
    const int ipnew = m.np + 1, ibnew = m.nbp + 1;
    double* x = &m.coord[std::size_t(ipnew - 1) * 3];
    double nor[3], radial[3];
    for (int q = 0; q < 3; ++q) {
      x[q] = 0.5 * (m.coord[std::size_t(ip1 - 1) * 3 + q] + m.coord[std::size_t(ip2 - 1) * 3 + q]);
      radial[q] = x[q] - 4.0;
    }
    const double r = std::sqrt(dot3(radial, radial));
    for (int q = 0; q < 3; ++q) x[q] = 4.0 + 2.0 * radial[q] / r, nor[q] = -radial[q] / r;
    SrfPlaceBack pb;
    pb.srf = &h->back.b;
    int status = -1;
    const std::string out = capture::output_of([&] {
      crenewpsurf_(m.mesh.get(), c.ipmode, m.mpoin, m.mbpoi, Cols<double>(m.coord.data(), 3), Vec1<int>(m.lpoib.data()),
                   Cols<int>(m.bconi.data(), 6), Cols<double>(m.bconr.data(), 5), pb, ip1, ip2, 2, 7, 7, -1, nor, ipnew,
                   ibnew, status);
    });
    EXPECT_EQ(out, "");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(m.lpoib[std::size_t(ipnew - 1)], ibnew);
    const int* rec = &m.bconi[std::size_t(ibnew - 1) * 6];
    EXPECT_EQ(rec[0], ipnew);
    EXPECT_EQ(rec[3], 2);
    EXPECT_EQ(rec[4], 7);
    const int host = rec[2];
    ASSERT_GE(host, 1);
    EXPECT_EQ(h->back.b.lfasb[host], 7);
    bool hostvertex = false;
    for (int k = 1; k <= 3; ++k) hostvertex = hostvertex || h->back.b.bfasb(k, host) == rec[1];
    EXPECT_TRUE(hostvertex);
    const double* n = &m.bconr[std::size_t(ibnew - 1) * 5 + 2];
    EXPECT_NEAR(dot3(n, n), 1.0, 1e-12);
    double d[3] = {x[0] - 4.0, x[1] - 4.0, x[2] - 4.0};
    const double rx = std::sqrt(dot3(d, d));
    if (c.on_sphere) {
      EXPECT_NEAR(rx, 2.0, 1e-12);
      if (c.plugin_mode == 1) {
        EXPECT_NEAR(dot3(n, d), -rx, 1e-12);
      }
    } else {
      bool inside = false;
      EXPECT_LT(off_triangle(h->back.b, host, x, inside), 1e-12);
      EXPECT_TRUE(inside);
      EXPECT_LT(rx, 2.0);
    }
    EXPECT_GT(-dot3(n, d) / rx, 0.9);
  }
}

// The refusals of a new surface point: an interpolated normal without length is never used to
// project (status 2), no background vertex at either end (status 4: the normal given is kept),
// and no room for the point or its boundary point (status 5, nothing written).
TEST(NewSurfacePoint, ProjectionRefusals) {
  struct Case {
    const char* name;
    bool zero_normal, no_germ;
    int mpoin_less, mboun_less, status;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"zero normal", true, false, 0, 0, kNewPtBadNormal, "INVALID INTERPOLTED NORMAL (2)"},
      {"no background vertex", false, true, 0, 0, kNewPtNoGerm, ""},
      {"no room for the point", false, false, 1, 0, kNewPtNoRoom, "  *** error inserting surface point "},
      {"no room for the boundary point", false, false, 0, 1, kNewPtNoRoom, "  *** error inserting surface point "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flat f;
    f.finish();
    if (!c.no_germ)
      for (int b = 1; b <= 4; ++b) f.s.db.bci()(2, b) = b;
    const double half[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
    f.s.place(5, 1.0, 0.5, 0.0);
    int status = -1;
    const int mpoin = 5 - c.mpoin_less, mboun = 5 - c.mboun_less;
    const std::string out = capture::output_of([&] {
      crenewpsurf_(nullptr, 0, mpoin, mboun, f.s.db.xyz(), f.s.db.lpb(), f.s.db.bci(), f.s.db.bcr(), f.pb, 1, 2, 2, 1,
                   1, -1, c.zero_normal ? zero : half, 5, 5, status);
    });
    EXPECT_EQ(status, c.status);
    if (*c.line != 0) {
      EXPECT_TRUE(capture::has(out, c.line)) << out;
    }
    if (c.status == kNewPtNoRoom) {
      EXPECT_EQ(f.s.db.lpoib[4], 0);
    }
    if (c.status == kNewPtNoGerm) {
      EXPECT_EQ(f.s.db.bcr()(5, 5), 1.0);
      EXPECT_EQ(f.s.db.bci()(3, 5), 0);
    }
  }
}

namespace {

// One background line along the x axis through vertices 1..4 (edges 1..3, line reference 5,
// between surfaces 1 and 2), which are also the mesh's vertices; vertex 5 is the new point. The
// background line points carry their direction `dir1` at vertices 1 and 2 and `dir2` beyond.
struct Line {
  std::vector<double> x = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0};
  std::vector<int> ed = {1, 2, 0, 2, 2, 3, 1, 3, 3, 4, 2, 0};
  std::vector<int> ledg = {5, 5, 5};
  std::vector<int> lpob = {1, 2, 3, 4, 0};
  std::vector<int> lbboni = std::vector<int>(4 * 6, 0), hp2ed = std::vector<int>(5, 0), lp2ed = std::vector<int>(12, 0);
  std::vector<int> vstamp = std::vector<int>(5, 0), emark = std::vector<int>(3, 0);
  std::vector<int> bconi = std::vector<int>(5 * 6, 0);
  std::vector<double> bconr = std::vector<double>(5 * 5, 0.0), bbonr = std::vector<double>(4 * 5, 0.0);
  std::vector<int> lpoib = {1, 2, 3, 4, 0};
  StampCounter counter;
  BackLines lines;
  SrfBackground srf;
  SrfPlaceBack pb;

  Line(const double* dir1, const double* dir2) {
    for (int v = 1; v <= 4; ++v) {
      int* r = &lbboni[std::size_t(v - 1) * 6];
      r[0] = v, r[1] = 1, r[2] = 2, r[3] = (v == 1 || v == 4) ? 0 : 1;
      int* mr = &bconi[std::size_t(v - 1) * 6];
      mr[0] = v, mr[1] = v, mr[2] = v < 4 ? v : 3, mr[3] = r[3], mr[4] = 5;
      for (int k = 0; k < 3; ++k) bbonr[std::size_t(v - 1) * 5 + 2 + std::size_t(k)] = v <= 2 ? dir1[k] : dir2[k];
    }
    setlp2edge_(4, 4, 3, Vec1<const int>(lpob.data()), Cols<int>(lbboni.data(), 6), Cols<const int>(ed.data(), 4), 12,
                Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    lines = fixtures::backloc::back_lines(4, 3, lbboni, lpob, ed, ledg, hp2ed, lp2ed);
    lines.coorb = Cols<const double>(x.data(), 3);
    srf.lpobb = Vec1<const int>(lpob.data());
    srf.bbonr = Cols<const double>(bbonr.data(), 5);
    pb.srf = &srf;
    pb.lines = &lines;
    pb.lcounter = &counter;
    pb.lvstamp = Vec1<int>(vstamp.data());
    pb.lemark = Vec1<int>(emark.data());
  }
  int run(int ipmode, int lineref, bool with_lines, std::string& out, msh* mesh = nullptr) {
    x[12] = 1.5, x[13] = 0.2, x[14] = 0.0;  // the placed point, off the line
    if (!with_lines) pb.lines = nullptr;
    const double nor[3] = {0, 0, 1};
    int status = -1;
    out = capture::output_of([&] {
      crenewpsurf_(mesh, ipmode, 5, 5, Cols<double>(x.data(), 3), Vec1<int>(lpoib.data()),
                   Cols<int>(bconi.data(), 6), Cols<double>(bconr.data(), 5), pb, 2, 3, 1, 1, 2, lineref, nor, 5, 5,
                   status);
    });
    return status;
  }
};

}  // namespace

// A new line point: its foot on the background line, its direction blended from the host edge's
// ends, its host edge and nearest end recorded; the line plug-in answers for a line with a
// reference only; without background lines, or with directions that cancel, it is refused.
TEST(NewSurfacePoint, LinePoints) {
  const double ex[3] = {1, 0, 0}, mex[3] = {-1, 0, 0};
  struct Case {
    const char* name;
    const double* dir2;
    int ipmode, lineref;
    bool lines;
    int status;
    double z;
  };
  const std::vector<Case> cases = {
      {"on the line", ex, 0, 5, true, 0, 0.0},
      {"plug-in", ex, 1, 5, true, 0, 0.25},
      {"plug-in not asked without a line reference", ex, 1, -1, true, 0, 0.0},
      {"no background lines", ex, 0, 5, false, kNewPtNotFound, 0.0},
      {"directions that cancel", mex, 0, 5, true, kNewPtBadNormal, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line l(ex, c.dir2);
    PlugIn plug;
    g_mode = 1;
    std::string out;
    const int status = l.run(c.ipmode, c.lineref, c.lines, out);
    EXPECT_EQ(status, c.status) << out;
    if (status == kNewPtNotFound) {
      // The caller rejects the point: the diagnostic is printed only at verbosity 3 and above.
      EXPECT_FALSE(capture::has(out, "interpolation failed on lines")) << out;
      std::vector<int> iopt(kAmNopt, 0);
      at(iopt.data(), Iopt::verbosity) = 3;
      msh verbose{};
      verbose.iopt = iopt.data();
      Line again(ex, c.dir2);
      EXPECT_EQ(again.run(c.ipmode, c.lineref, c.lines, out, &verbose), kNewPtNotFound);
      EXPECT_TRUE(capture::has(out, "interpolation failed on lines")) << out;
      verbose.iopt = nullptr;  // the test's array, not the record's to free
      continue;
    }
    if (status != 0) {
      EXPECT_TRUE(capture::has(out, "INVALID INTERPOLTED NORMAL(1)")) << out;
      continue;
    }
    EXPECT_EQ(out, "");
    EXPECT_NEAR(l.x[12], 1.5, 1e-15);
    EXPECT_NEAR(l.x[13], 0.0, 1e-15);
    EXPECT_NEAR(l.x[14], c.z, 1e-15);
    const int* rec = &l.bconi[4 * 6];
    EXPECT_EQ(rec[0], 5);
    EXPECT_EQ(rec[2], 2);  // host edge
    EXPECT_TRUE(rec[1] == 2 || rec[1] == 3);
    EXPECT_EQ(rec[3], 1);
    EXPECT_EQ(rec[4], c.lineref == -1 ? 1 : c.lineref);
    EXPECT_NEAR(l.bconr[4 * 5 + 2], 1.0, 1e-15);
  }
}

// With the flat support of the background (the support the linear projection builds), the new point
// goes through the support's evaluation: on a flat support it stays on the background facets, with
// a unit normal.
TEST(NewSurfacePoint, FlatSupportKeepsThePointOnTheFacets) {
  auto h = sphere_harness();
  cavfix::Cube& m = *h->c;
  auto fs = srfharness::flat_support(h->back.b, h->back.coorb);
  ASSERT_EQ(fs->ierr, 0);
  const SrfBackground& b = fs->b;

  int f = 0;
  for (int t = 1; t <= m.nf && f == 0; ++t)
    if (m.lfasu[std::size_t(t - 1)] == 7) f = t;
  const int ip1 = m.bface[std::size_t(f - 1) * 4], ip2 = m.bface[std::size_t(f - 1) * 4 + 2];
  const int ipnew = m.np + 1, ibnew = m.nbp + 1;
  double* x = &m.coord[std::size_t(ipnew - 1) * 3];
  double nor[3];
  for (int q = 0; q < 3; ++q) {
    x[q] = 0.5 * (m.coord[std::size_t(ip1 - 1) * 3 + q] + m.coord[std::size_t(ip2 - 1) * 3 + q]);
    nor[q] = 4.0 - x[q];
  }
  for (int q = 0; q < 3; ++q) x[q] -= 0.05 * nor[q];  // a little off the surface, into the domain
  SrfPlaceBack pb;
  pb.srf = &b;
  int status = -1;
  const std::string out = capture::output_of([&] {
    crenewpsurf_(m.mesh.get(), 0, m.mpoin, m.mbpoi, Cols<double>(m.coord.data(), 3), Vec1<int>(m.lpoib.data()),
                 Cols<int>(m.bconi.data(), 6), Cols<double>(m.bconr.data(), 5), pb, ip1, ip2, 2, 7, 7, -1, nor, ipnew,
                 ibnew, status);
  });
  EXPECT_EQ(status, 0) << out;
  const int host = m.bconi[std::size_t(ibnew - 1) * 6 + 2];
  ASSERT_GE(host, 1);
  bool inside = false;
  EXPECT_LT(off_triangle(h->back.b, host, x, inside), 1e-10);
  const double* n = &m.bconr[std::size_t(ibnew - 1) * 5 + 2];
  EXPECT_NEAR(dot3(n, n), 1.0, 1e-12);
}

namespace {

// The surfaces round a Loop's line in its background: none (the lines alone); the flat plate it
// bounds (a planar mesh's boundary); that plate inside a coplanar ring of another surface; the open
// wall of a tube hanging from it; or the closed prism whose top rim it is (its cap, its wall of
// one flat facet per edge, its bottom).
enum class Around { kNothing, kPlate, kPlateInRing, kOpenTube, kPrism };

// A closed boundary line of surfaces 1 and 2 (reference 5) through the points `pts` in z = 0, cut
// at the corners the corner detection marks (a turn above 37 degrees; with `own_refs` each edge a
// line of its own reference, as Gmsh writes a polygon's sides, so every vertex is a corner), with
// room for one new point (vertex and boundary point n + 1) placed between vertices 1 and 2, the
// whole turned by `turn` radians about the axis (1, 1, 1). The mesh's points are the background's;
// the background's triangles are those `around` gives, on further vertices from n + 2: the centre
// of the points, then a ring of vertices twice as far from it (the ring round the plate) or 0.3
// below the points (the tube's, the prism's), and the centre below them.
struct Loop {
  int n;
  std::vector<double> x;
  std::vector<int> ed, ledg, lpob, lbboni, hp2ed, lp2ed, vstamp, emark, bconi, lpoib, germ;
  std::vector<double> bconr, bbonr;
  fixtures::SurfDB tris;
  StampCounter counter;
  BackLines lines;
  SrfBackground srf;
  SrfPlaceBack pb;
  std::array<double, 3> centre{};

  explicit Loop(const std::vector<std::pair<double, double>>& pts, Around around = Around::kNothing,
                bool own_refs = false, double turn = 0.0)
      : n(int(pts.size())) {
    double cx = 0.0, cy = 0.0;
    for (const auto& p : pts) cx += p.first / n, cy += p.second / n;
    std::vector<std::array<double, 3>> v;
    for (const auto& p : pts) v.push_back({p.first, p.second, 0.0});
    v.push_back({0.0, 0.0, 0.0});  // the new point
    v.push_back({cx, cy, 0.0});
    const bool ring = around == Around::kPlateInRing, below = around == Around::kOpenTube || around == Around::kPrism;
    for (const auto& p : pts) {
      if (ring) v.push_back({cx + 2.0 * (p.first - cx), cy + 2.0 * (p.second - cy), 0.0});
      if (below) v.push_back({p.first, p.second, -0.3});
    }
    v.push_back({cx, cy, -0.3});
    // turned about (1, 1, 1) / sqrt(3) (Rodrigues' formula)
    const double k = 1.0 / std::sqrt(3.0), c = std::cos(turn), sn = std::sin(turn);
    for (auto& q : v) {
      const double kq = k * (q[0] + q[1] + q[2]);
      const std::array<double, 3> kx{k * (q[2] - q[1]), k * (q[0] - q[2]), k * (q[1] - q[0])};
      for (std::size_t i = 0; i < 3; ++i) q[i] = q[i] * c + kx[i] * sn + k * kq * (1.0 - c);
    }
    centre = v[std::size_t(n + 1)];
    x.clear();
    for (const auto& q : v) x.insert(x.end(), q.begin(), q.end());
    const std::size_t m = v.size();
    auto corner = [&](int w) {
      const auto& p = pts[std::size_t((w + n - 2) % n)];
      const auto& q = pts[std::size_t(w - 1)];
      const auto& r = pts[std::size_t(w % n)];
      const double ux = p.first - q.first, uy = p.second - q.second, wx = r.first - q.first, wy = r.second - q.second;
      return own_refs || (ux * wx + uy * wy) / std::hypot(ux, uy) / std::hypot(wx, wy) > -0.8;
    };
    ed.assign(4 * std::size_t(n), 0);
    ledg.assign(std::size_t(n), 5);
    for (int e = 1; e <= n; ++e) {
      int* r = &ed[4 * std::size_t(e - 1)];
      r[0] = e, r[1] = e % n + 1, r[2] = (e + n - 2) % n + 1, r[3] = e % n + 1;
      if (corner(r[0])) r[2] = -r[2];
      if (corner(r[1])) r[3] = -r[3];
      if (own_refs) ledg[std::size_t(e - 1)] = 4 + e;
    }
    lpob.assign(m, 0);
    lpoib.assign(m, 0);
    lbboni.assign(6 * std::size_t(n), 0);
    bconi.assign(6 * m, 0);
    bconr.assign(5 * m, 0.0);
    bbonr.assign(5 * std::size_t(n), 0.0);
    for (int w = 1; w <= n; ++w) {
      lpob[std::size_t(w - 1)] = lpoib[std::size_t(w - 1)] = w;
      int* r = &lbboni[6 * std::size_t(w - 1)];
      r[0] = w, r[1] = 1, r[2] = 2, r[3] = corner(w) ? 0 : 1;
      int* mr = &bconi[6 * std::size_t(w - 1)];
      mr[0] = w, mr[1] = w, mr[2] = w, mr[3] = r[3], mr[4] = 5;
      bbonr[5 * std::size_t(w - 1) + 4] = 1.0;
    }
    hp2ed.assign(m, 0);
    lp2ed.assign(4 * std::size_t(n), 0);
    vstamp.assign(m, 0);
    emark.assign(std::size_t(n), 0);
    setlp2edge_(n, n, n, Vec1<const int>(lpob.data()), Cols<int>(lbboni.data(), 6), Cols<const int>(ed.data(), 4),
                4 * n, Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    lines = fixtures::backloc::back_lines(n, n, lbboni, lpob, ed, ledg, hp2ed, lp2ed);
    lines.coorb = Cols<const double>(x.data(), 3);
    srf.lpobb = Vec1<const int>(lpob.data());
    srf.bbonr = Cols<const double>(bbonr.data(), 5);
    if (around != Around::kNothing) surround(around, v);
    pb.srf = &srf;
    pb.lines = &lines;
    pb.lcounter = &counter;
    pb.lvstamp = Vec1<int>(vstamp.data());
    pb.lemark = Vec1<int>(emark.data());
  }
  // The background triangles round the line, their neighbours, unit normals and germs.
  void surround(Around around, const std::vector<std::array<double, 3>>& v) {
    const int c = n + 2, far = n + 2, bottom = 2 * n + 3;  // far + i: the ring's or the lower vertex i
    std::vector<std::array<int, 4>> t;
    for (int i = 1; i <= n; ++i) {
      const int j = i % n + 1;
      if (around != Around::kOpenTube) t.push_back({c, i, j, 1});
      if (around == Around::kPlateInRing) {
        t.push_back({i, far + i, far + j, 2});
        t.push_back({i, far + j, j, 2});
      }
      if (around == Around::kOpenTube || around == Around::kPrism) {
        t.push_back({j, i, far + i, 2});
        t.push_back({j, far + i, far + j, 2});
      }
      if (around == Around::kPrism) t.push_back({bottom, far + j, far + i, 3});
    }
    fixtures::build_surface(tris, v, t);
    germ.assign(v.size(), 0);
    for (int f = 1; f <= tris.nf; ++f) {
      int flag = 0;
      gnorfaeps_(tris.np, tris.xyz(), tris.tris().col(f), tris.nrm().col(f), flag);
      for (int q = 1; q <= 3; ++q) germ[std::size_t(tris.tris()(q, f) - 1)] = f;
    }
    srf.npoib = int(v.size()), srf.nfacb = tris.nf;
    srf.coorb = Cols<const double>(x.data(), 3);
    srf.bfasb = tris.tris();
    srf.fsufb = tris.neigh();
    srf.lfasb = tris.refs();
    srf.rfacb = tris.nrm();
    srf.fagermb = Vec1<const int>(germ.data());
  }
  // The new point from the middle of the edge (1, 2): its place, status 0 expected.
  std::array<double, 3> place() {
    double* p = &x[3 * std::size_t(n)];
    for (int k = 0; k < 3; ++k) p[k] = 0.5 * (x[std::size_t(k)] + x[3 + std::size_t(k)]);
    const double nor[3] = {0, 0, 1};
    int status = -1;
    crenewpsurf_(nullptr, 0, n + 1, n + 1, Cols<double>(x.data(), 3), Vec1<int>(lpoib.data()),
                 Cols<int>(bconi.data(), 6), Cols<double>(bconr.data(), 5), pb, 1, 2, 1, 1, 2, 5, nor, n + 1, n + 1,
                 status);
    EXPECT_EQ(status, 0);
    return {p[0], p[1], p[2]};
  }
  // The middle of the edge (1, 2) as the line holds it.
  std::array<double, 3> chord_middle() const {
    return {0.5 * (x[0] + x[3]), 0.5 * (x[1] + x[4]), 0.5 * (x[2] + x[5])};
  }
};

}  // namespace

// A new line point between the two corners beside a sharp tip of a smooth curve that the line
// follows coarsely (an ellipse of semi-axes 0.3 and 0.05 in 24 points, the tip between two of
// them): on the fit through the corners, at least half nearer to the tip than the chord; between
// the corners of a polygon (a square, a rectangle whose sides hold more points) and beside the tip
// of a lens (two arcs of 4 edges meeting at a right angle, each as curved up to the tip as along
// it) on the chord.
TEST(NewSurfacePoint, LinePointsFollowASharpTipButNotAPolygonCorner) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> pts;
    double tip_x;  // the curve's point on the chord's bisector (x), or NAN for a polygon
  };
  std::vector<std::pair<double, double>> ellipse;
  for (int i = 0; i < 24; ++i) {
    // from the point just below the left tip, round it first
    const double t = M_PI + M_PI / 24 - 2 * M_PI * i / 24;
    ellipse.emplace_back(0.5 + 0.3 * std::cos(t), 0.3 + 0.05 * std::sin(t));
  }
  // from the left tip along the upper arc, about (0.5, 0.35), then back along the lower one
  std::vector<std::pair<double, double>> lens;
  const double r = 0.15 * std::sqrt(2.0);
  for (const auto& [cy, from] : {std::pair{0.35, 0.75 * M_PI}, std::pair{0.65, -0.25 * M_PI}})
    for (int i = 0; i < 4; ++i)
      lens.emplace_back(0.5 + r * std::cos(from - i * M_PI / 8), cy + r * std::sin(from - i * M_PI / 8));
  const std::vector<Case> cases = {
      {"ellipse tip", ellipse, 0.2},
      {"lens tip", lens, NAN},
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, NAN},
      {"rectangle with points on its sides",
       {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.25}, {1, 0.5}, {0.5, 0.5}, {0, 0.5}, {0, 0.25}},
       NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loop l(c.pts);
    const double mx = 0.5 * (c.pts[0].first + c.pts[1].first), my = 0.5 * (c.pts[0].second + c.pts[1].second);
    const auto [px, py, pz] = l.place();
    EXPECT_EQ(pz, 0.0);
    if (std::isnan(c.tip_x)) {
      EXPECT_NEAR(px, mx, 1e-15);
      EXPECT_NEAR(py, my, 1e-15);
    } else {
      const double chord = std::abs(mx - c.tip_x);
      EXPECT_LT(std::abs(px - c.tip_x), 0.5 * chord) << px << " " << py << ", chord at " << mx;
      EXPECT_NEAR(py, my, 1e-12);
    }
  }
}

// A new line point between two corners of a circle faceted at 8 and 9 points, at each of which the
// line turns by more than the corner detection's bound and alike, on the top rim of a prism whose
// wall folds at each of them: on the circle through them (within 0.1 % of its radius), not on the
// chord (7.6 and 6.0 % inside); between the corners of a hexagon, of a heptagon and of a chamfered
// square (an octagon of sides 0.6 and 0.2 turning by 45 degrees at each vertex) on such a rim, on
// the chord. A line that bounds a flat plate only (a planar mesh's boundary), a plate and a
// coplanar ring round it, or the open end of a tube is no rim: the same circles there, and regular
// polygons of 8, 10, 12 and 16 sides each a line of its own (every vertex a corner, as Gmsh writes
// a polygon drawn in a plane), keep their chords; each in the plane z = 0 and turned out of it.
// The circles' fit took every such polygon for a circle and rounded it, 7.6 % to 1.9 % inside.
TEST(NewSurfacePoint, LinePointsOfACoarseCircleLieOnItButNotAPolygons) {
  auto polygon = [](int n, double r) {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < n; ++i) p.emplace_back(0.5 + r * std::cos(2.0 * M_PI * i / n), 0.5 + r * std::sin(2.0 * M_PI * i / n));
    return p;
  };
  struct Case {
    std::string name;
    std::vector<std::pair<double, double>> pts;
    Around around;
    bool own_refs, circle;
  };
  std::vector<Case> cases = {
      {"hexagon rim", polygon(6, 0.3), Around::kPrism, false, false},
      {"chamfered square rim", {{0.2, 0}, {0.8, 0}, {1, 0.2}, {1, 0.8}, {0.8, 1}, {0.2, 1}, {0, 0.8}, {0, 0.2}},
       Around::kPrism, false, false},
      {"heptagon rim", polygon(7, 0.3), Around::kPrism, false, false},
  };
  const std::pair<const char*, Around> flat[] = {
      {"plate", Around::kPlate}, {"plate in a ring", Around::kPlateInRing}, {"open tube", Around::kOpenTube}};
  for (const int n : {8, 9}) {
    cases.push_back({"circle of " + std::to_string(n) + " points, prism rim", polygon(n, 0.3), Around::kPrism, false,
                     true});
    for (const auto& [where, around] : flat)
      cases.push_back({"circle of " + std::to_string(n) + " points, " + where, polygon(n, 0.3), around, false, false});
  }
  for (const int n : {8, 10, 12, 16})
    for (const auto& [where, around] : flat)
      if (around != Around::kOpenTube)
        cases.push_back({"polygon of " + std::to_string(n) + " sides, " + where, polygon(n, 0.3), around, true, false});
  for (const double turn : {0.0, 0.7})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (turn != 0.0 ? ", turned" : ""));
      Loop l(c.pts, c.around, c.own_refs, turn);
      const std::array<double, 3> mid = l.chord_middle(), p = l.place();
      if (c.circle) {
        const double r = std::hypot(p[0] - l.centre[0], p[1] - l.centre[1], p[2] - l.centre[2]);
        EXPECT_NEAR(r, 0.3, 0.001 * 0.3) << p[0] << " " << p[1] << " " << p[2];
      } else {
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(p[k], mid[k], 1e-14) << k;
      }
    }
}

// A new line point on an edge between the sharp tip of a coarsely faceted ellipse (a corner the
// line turns through smoothly) and a vertex inside the line whose far neighbour is an open end of
// the line: the tangent beside the tip is fitted on the one side the line has, and the point lies
// on the edge's fit, in the plane, within the edge's reach; the tip at either end of the edge.
// The fit read the line edge 0 beyond the open end (the links of an edge hold 0 there) and walked to
// a vertex of whatever lay before the edges: a crash in a worker's piece whose lines end where the
// piece is cut.
TEST(NewSurfacePoint, LinePointBesideATipNextToAnOpenEndOfTheLine) {
  struct Case {
    const char* name;
    int tip;   // the vertex (1 or 2) at the tip
    int open;  // the vertex made an open end of the line (its two links cut to 0)
  };
  const Case cases[] = {{"tip at the edge's second end", 2, 24}, {"tip at the edge's first end", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<double, double>> ellipse;
    for (int i = 0; i < 24; ++i) {
      const double t = M_PI + (c.tip == 2 ? M_PI / 12 : 0.0) - 2 * M_PI * i / 24;
      ellipse.emplace_back(0.5 + 0.3 * std::cos(t), 0.3 + 0.05 * std::sin(t));
    }
    Loop l(ellipse);
    // the line open at c.open: the edge ending there and the edge starting there lose their links
    const int before = (c.open + l.n - 2) % l.n + 1;
    l.ed[4 * std::size_t(before - 1) + 3] = 0;
    l.ed[4 * std::size_t(c.open - 1) + 2] = 0;
    // the edges' table behind a block of vertex numbers no mesh holds: a read of edge 0 shows
    std::vector<int> padded(4, 1 << 28);
    padded.insert(padded.end(), l.ed.begin(), l.ed.end());
    l.lines.inpoeb = Cols<const int>(padded.data() + 4, 4);
    const std::array<double, 3> mid = l.chord_middle(), p = l.place();
    const double chord = std::hypot(l.x[3] - l.x[0], l.x[4] - l.x[1]);
    EXPECT_EQ(p[2], 0.0);
    EXPECT_LT(std::hypot(p[0] - mid[0], p[1] - mid[1]), 0.5 * chord) << p[0] << " " << p[1];
  }
}

// A new line point between the two corners beside the sharp tip of a coarsely faceted ellipse
// that bounds a plate inside a coplanar ring: on the fit through the corners while the ring is one
// surface, on the chord when the ring's triangles along the tip's edge are of a surface of their
// own, so that the lines meeting at each corner run between different surfaces (a corner of the
// model, however its edges turn).
TEST(NewSurfacePoint, LinePointsKeepTheChordBetweenLinesOfDifferentSurfaces) {
  std::vector<std::pair<double, double>> ellipse;
  for (int i = 0; i < 24; ++i) {
    const double t = M_PI + M_PI / 24 - 2 * M_PI * i / 24;
    ellipse.emplace_back(0.5 + 0.3 * std::cos(t), 0.3 + 0.05 * std::sin(t));
  }
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the ring's triangles at the tip of a surface of their own" : "one ring");
    Loop l(ellipse, Around::kPlateInRing);
    // the ring's two triangles on the edge (1, 2): the second and third of the surface
    if (own) l.tris.lfasu[1] = l.tris.lfasu[2] = 3;
    const std::array<double, 3> mid = l.chord_middle(), p = l.place();
    const double chord = std::abs(mid[0] - 0.2);
    if (own) {
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(p[k], mid[k], 1e-14) << k;
    } else {
      EXPECT_LT(std::abs(p[0] - 0.2), 0.5 * chord) << p[0] << " " << p[1];
    }
  }
}
