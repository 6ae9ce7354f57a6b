// The front-driven surface remeshing loop on the cube [0,4]^3 of the cavity tests, whose boundary is
// coarse for its metric: the test entry on surface 6 brings that surface's edges towards unit
// length with the mesh kept valid; the roads that change nothing (all switches off, an invalid
// kind, no adapted surface) and the stop on a full edge list.
#include "kernel/adapt/zub_hlfunc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "kernel/adapt/am_adapsurf.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/adapt/srfstage_fixture.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

constexpr const char* kSummary = " inserted ";
constexpr const char* kInsertionErrors = "  --- insertion error \n";
constexpr const char* kCollapseErrors = "  --- collaspe error \n";
constexpr const char* kSurfaceQuality = "  -- Surface element quality";
constexpr const char* kInvalidKind = "  ## ERROR: INVALID TYPE : ADAPTATION SKIPPED \n";
constexpr const char* kValidKinds = " valid choices are  (0=all, 1=line, 2=surface only) \n";

// The cube of side 4 with the metric of size `size` everywhere, the operators' record over it with
// the cube's own boundary as background surface and its ridges as lines.
struct FrontRun {
  srfstage::Stage s;
  std::unique_ptr<srfedgefix::Ops> ops;
  std::vector<int> fgerm, front;
  std::vector<double> logmet;
  std::vector<int> tagsurf = std::vector<int>(8, 1), fxsurf = std::vector<int>(8, 0);
  std::vector<int> iopt = std::vector<int>(kAmNopt, 0);
  std::vector<double> dopt = std::vector<double>(kAmNopt, 0.0);
  int stop = -1;

  explicit FrontRun(double size) : s(4, size) {
    cavfix::Cube& c = *s.h.c;
    ops = std::make_unique<srfedgefix::Ops>(s.h, 7);
    SrfEdgeMesh& m = ops->m;
    fgerm.assign(std::size_t(c.mpoin), 0);
    setbasefr_(c.np, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(fgerm.data()));
    m.base = Vec1<int>(fgerm.data());
    m.comp.base = Vec1<int>(s.base.data());
    m.comp.bgerm = Vec1<int>(s.vol->gerbk.data());
    m.gerbk = Vec1<int>(s.vol->gerbk.data());
    m.vol = &s.vol->bk;
    m.iopt = iopt.data();
    m.dopt = dopt.data();
    logmet.assign(6 * std::size_t(c.np), 0.0);
    for (int v = 1; v <= c.np; ++v) {
      const double l = std::log(c.met[std::size_t(v - 1) * 6]);
      double* q = &logmet[std::size_t(v - 1) * 6];
      q[0] = q[3] = q[5] = l;
    }
    m.place.srf = &s.h.back.b;
    m.place.metsrf = &s.h.back.b;
    m.place.logmet = Cols<const double>(logmet.data(), 6);
    m.place.lines = &s.lines.b;
    m.place.lcounter = &s.h.back.counter;
    m.place.lvstamp = Vec1<int>(s.lines.vstamp.data());
    m.place.lemark = Vec1<int>(s.lines.emark.data());
    m.filters = am_adapfilters_();
    front.assign(std::size_t(c.mface), 0);
    at(iopt.data(), Iopt::verbosity) = 1;
    at(iopt.data(), Iopt::line_adaptation) = 1;
    at(dopt.data(), Dopt::geoapp) = 0.8;
  }
  cavfix::Cube& cube() { return *s.h.c; }
  // The triangles of surface 6 into the front.
  int surface_front() {
    int n = 0;
    for (int f = 1; f <= cube().nf; ++f)
      if (srfops::tri_alive(cube(), f) && cube().lfasu[std::size_t(f - 1)] == 6) front[std::size_t(n++)] = f;
    return n;
  }
  std::string main_entry(int& rc) {
    ops->m.cav = cube().view();
    testing::internal::CaptureStdout();
    rc = am_adapsurfmain_(cube().mesh.get(), ops->m, iopt.data(), 6, Vec1<const int>(tagsurf.data()),
                          Vec1<int>(fxsurf.data()), front.data(), ops->front, ops->el, stop);
    const std::string out = testing::internal::GetCapturedStdout();
    ops->sync();
    return out;
  }
  std::string loop(int kind, const int sw[4], int& nfront, double& tol2) {
    ops->m.cav = cube().view();
    testing::internal::CaptureStdout();
    am_adapsurffront_unused_(cube().mesh.get(), ops->m, iopt.data(), kind, 0.5, tol2, sw[0], sw[1], sw[2], sw[3],
                             nfront, front.data(), ops->front, ops->el, Vec1<const int>(tagsurf.data()),
                             Vec1<int>(fxsurf.data()), stop);
    const std::string out = testing::internal::GetCapturedStdout();
    ops->sync();
    return out;
  }
};

// Share of the edges of the live triangles of surface 6 of metric length strictly between 0.71 and
// 1.41 (the metric is isotropic and uniform).
double surface6_unit_share(const cavfix::Cube& c) {
  int n = 0, in = 0;
  for (int f = 1; f <= c.nf; ++f) {
    if (!srfops::tri_alive(c, f) || c.lfasu[std::size_t(f - 1)] != 6) continue;
    for (int k = 1; k <= 3; ++k) {
      const int a = srfops::fv(c, f, k), b = srfops::fv(c, f, k % 3 + 1);
      const double* x = srfops::xyz(c, a);
      const double* y = srfops::xyz(c, b);
      const double d2 = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
      const double l = std::sqrt(d2 * c.met[std::size_t(a - 1) * 6]);
      ++n;
      in += l > 0.71 && l < 1.41;
    }
  }
  return n > 0 ? double(in) / n : 0.0;
}

int occurrences_of(const std::string& out, const std::string& what) {
  int n = 0;
  for (std::size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++n;
  return n;
}

// The number printed after `label` on its line.
double number_after(const std::string& out, const std::string& label) {
  const std::size_t p = out.find(label);
  return p == std::string::npos ? -1.0 : std::atof(out.c_str() + p + label.size());
}

}  // namespace

TEST(FrontSurfaceLoop, TestEntryBringsSurfaceSixTowardsUnitLength) {
  readers::InDir dir("zub_hlfunc_entry");
  ASSERT_TRUE(dir.ok());
  FrontRun l(0.5);  // every cube edge is 2 long in the metric
  const double before = l.surface_front() > 0 ? surface6_unit_share(l.cube()) : -1.0;
  int rc = -1;
  const std::string out = l.main_entry(rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(l.stop, 0);
  for (const char* line : {"nfabk ", " only surface edges are adapted (line kept unchanged) \n", " here ! \n", kSummary,
                           kInsertionErrors, kCollapseErrors, kSurfaceQuality, " new number of faces for surface iref "})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // summary, surface table, then the end reports' table again
  EXPECT_LT(out.find(kSummary), out.find(kInsertionErrors));
  EXPECT_LT(out.find(kInsertionErrors), out.find(kCollapseErrors));
  EXPECT_EQ(occurrences_of(out, kSurfaceQuality), 2);
  const cavfix::Cube& c = l.cube();
  srfops::expect_valid(c);
  EXPECT_EQ(srfharness::faults(c), "");
  EXPECT_NEAR(srfops::total_volume(c), 64.0, 1e-9);
  EXPECT_GT(surface6_unit_share(c), before + 0.3) << out;
  EXPECT_TRUE(std::filesystem::exists("front.meshb"));
  // the front returned keeps only the triangles of surface 6 still alive (the splits replace them)
  const double nfront = number_after(out, " new number of faces for surface iref ");
  EXPECT_GE(nfront, 0.0);
  EXPECT_LE(nfront, 32.0);
  for (int i = 0; i < int(nfront); ++i) {
    const int f = l.front[std::size_t(i)];
    ASSERT_TRUE(srfops::tri_alive(c, f));
    EXPECT_EQ(c.lfasu[std::size_t(f - 1)], 6);
  }
  // the second quality is capped
  const std::size_t q = out.find("quality", out.find(kSummary));
  ASSERT_NE(q, std::string::npos);
  double qmin = 0, qmax = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + q + 7, "%lf%lf", &qmin, &qmax), 2);
  EXPECT_GE(qmin, 1.0 - 1e-9);
  EXPECT_LE(qmax, 10000.0);
  if (HasFailure()) std::fputs(out.c_str(), stderr);
}

TEST(FrontSurfaceLoop, RoadsThatChangeNothing) {
  struct Case {
    const char* what;
    int kind;
    int sw[4];
    bool no_surface;
    bool summary;
    double unit;  // the unit percentage printed (-1: not printed)
  };
  const Case cases[] = {
      {"all switches off", kFrontAllEdges, {0, 0, 0, 0}, false, true, 0.0},
      {"invalid kind", 3, {1, 1, 1, 1}, false, false, -1.0},
      {"negative kind", -1, {1, 1, 1, 1}, false, false, -1.0},
      {"no adapted surface", kFrontSurfaceEdges, {1, 1, 1, 1}, true, true, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    FrontRun l(0.5);
    if (k.no_surface) l.tagsurf.assign(8, 0);
    int nfront = l.surface_front();
    const int nf0 = l.cube().nf, np0 = l.cube().np;
    const std::vector<double> xyz0 = l.cube().coord;
    double tol2 = 7.0;
    const std::string out = l.loop(k.kind, k.sw, nfront, tol2);
    EXPECT_EQ(l.stop, 0);
    EXPECT_EQ(l.cube().nf, nf0);
    EXPECT_EQ(l.cube().np, np0);
    EXPECT_EQ(l.cube().coord, xyz0);
    EXPECT_EQ(out.find(kInvalidKind) != std::string::npos, k.kind < 0 || k.kind > 2) << out;
    EXPECT_EQ(out.find(kValidKinds) != std::string::npos, k.kind < 0 || k.kind > 2);
    EXPECT_EQ(out.find(kSummary) != std::string::npos, k.summary) << out;
    EXPECT_EQ(tol2, k.summary ? 166.66666666666669 : 7.0);
    // the end reports come on every road at verbosity 1
    EXPECT_NE(out.find(kSurfaceQuality), std::string::npos);
    if (k.summary) {
      EXPECT_NEAR(number_after(out, " unit "), k.unit, 1e-9) << out;
      EXPECT_NE(out.find("         0 inserted          0 removed           0 swapped           0 moved "),
                std::string::npos);
    }
  }
}

TEST(FrontSurfaceLoop, AllSwitchesOffRunsOneCycleAndMeasuresTheFront) {
  FrontRun l(1.0);  // cube edges of length 1: every edge in the unit range but the diagonals
  int nfront = l.surface_front();
  const int n0 = nfront;
  double tol2 = 0.0;
  const int sw[4] = {0, 0, 0, 0};
  const std::string out = l.loop(kFrontAllEdges, sw, nfront, tol2);
  EXPECT_EQ(nfront, n0);  // nothing removed from the front
  // 32 triangles of surface 6 on a 4 x 4 grid: 40 unit sides measured with 16 diagonals of sqrt(2)
  const double unit = number_after(out, " unit ");
  EXPECT_GT(unit, 60.0) << out;
  EXPECT_LT(unit, 100.0);
  EXPECT_EQ(occurrences_of(out, " here ! \n"), 1);
}

TEST(FrontSurfaceLoop, FullEdgeListStopsWithoutTheSummary) {
  readers::InDir dir("zub_hlfunc_stop");
  ASSERT_TRUE(dir.ok());
  FrontRun l(0.5);
  l.ops->el.medge = 1;
  int rc = -1;
  const std::string out = l.main_entry(rc);
  EXPECT_EQ(l.stop, 1);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("  ## ERROR: LONEDGFR: INCREASE MEDGE "), std::string::npos) << out;
  EXPECT_EQ(out.find(kSummary), std::string::npos);
  EXPECT_NE(out.find(kSurfaceQuality), std::string::npos);
  srfops::expect_valid(l.cube());
  EXPECT_NEAR(srfops::total_volume(l.cube()), 64.0, 1e-9);
}

TEST(FrontSurfaceLoop, HighVerbosityWritesTheSurfaceFiles) {
  readers::InDir dir("zub_hlfunc_verbose");
  ASSERT_TRUE(dir.ok());
  FrontRun l(0.5);
  at(l.iopt.data(), Iopt::verbosity) = 3;
  int rc = -1;
  const std::string out = l.main_entry(rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find(" ifea "), std::string::npos);
  EXPECT_EQ(occurrences_of(out, kSurfaceQuality), 3);
  for (const char* f : {"surf.meshb", "surf.solb", "front.meshb"}) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  srfops::expect_valid(l.cube());
}
