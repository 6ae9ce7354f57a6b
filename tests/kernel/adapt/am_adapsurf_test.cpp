// The edge-based surface adaptation on the cube [0,4]^3 of the cavity tests: its phases bring the
// boundary edges towards unit length while the mesh stays valid and on the cube's sides; the roads
// that skip it (no surface to adapt, a bad surface reference, line adaptation off, the
// optimisation-only option) and a phase that finds nothing to do.
#include "kernel/adapt/am_adapsurf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_srfsplit.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_hash.hpp"
#include "tests/kernel/adapt/srfstage_fixture.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

using srfstage::Stage;

constexpr const char* kPhase1 = "                               ** PHASE 1.  ";
constexpr const char* kPhase2 = "                               ** PHASE 2.  \n";
constexpr const char* kPhase2Skipped = "                               ** PHASE 2. SKIPPED  ";
constexpr const char* kPhase3 = "                               ** PHASE 3.  ";

// The stage fixture with the operators' record over it: surface germs, lines, the metric and the
// Steiner backgrounds, the proximity tests of the run.
struct Adapt {
  Stage s;
  std::unique_ptr<srfedgefix::Ops> ops;
  std::vector<int> fgerm;
  SrfBackground metric;  // the boundary snapshot as metric background
  std::vector<double> logmet;
  std::vector<int> tagsurf, fxsurf;
  std::vector<int> iopt = std::vector<int>(kAmNopt, 0);
  std::vector<double> dopt = std::vector<double>(kAmNopt, 0.0);
  double qf = 0, qe = 0;
  int status = -1;

  explicit Adapt(double size) : s(4, size) {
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
    // the metric background: the boundary snapshot with the logarithms of the metric
    logmet.assign(6 * std::size_t(c.np), 0.0);
    for (int v = 1; v <= c.np; ++v) {
      const double l = std::log(c.met[std::size_t(v - 1) * 6]);
      double* q = &logmet[std::size_t(v - 1) * 6];
      q[0] = q[3] = q[5] = l;
    }
    metric = s.h.back.b;
    m.place.srf = &s.h.back.b;
    m.place.metsrf = &metric;
    m.place.logmet = Cols<const double>(logmet.data(), 6);
    m.place.lines = &s.lines.b;
    m.place.lcounter = &s.h.back.counter;
    m.place.lvstamp = Vec1<int>(s.lines.vstamp.data());
    m.place.lemark = Vec1<int>(s.lines.emark.data());
    m.filters = am_adapfilters_();
    m.hbound = -1.0;
    tagsurf.assign(8, 1);
    fxsurf.assign(8, 0);
    for (Iopt slot : {Iopt::surface_split_phases, Iopt::surface_collapse_phase, Iopt::geometric_swaps,
                       Iopt::surface_smoothing, Iopt::quality_criterion, Iopt::surface_adaptation,
                       Iopt::line_adaptation})
      at(iopt.data(), slot) = 1;
    at(iopt.data(), Iopt::verbosity) = 1;
    at(dopt.data(), Dopt::height_target2) = -1.0, at(dopt.data(), Dopt::geoapp) = 0.8;
  }
  std::string run() {
    SrfEdgeMesh& m = ops->m;
    m.cav = s.h.c->view();
    testing::internal::CaptureStdout();
    am_adapsurf_(s.h.c->mesh.get(), iopt.data(), dopt.data(), m, 6, Vec1<const int>(tagsurf.data()),
                 Vec1<int>(fxsurf.data()), ops->el, ops->front, qf, qe, status);
    const std::string out = testing::internal::GetCapturedStdout();
    ops->sync();
    return out;
  }
};

// Share of the surface edges of metric length strictly between 0.71 and 1.41.
double unit_share(const cavfix::Cube& c) {
  int n = 0, in = 0;
  for (int f = 1; f <= c.nf; ++f) {
    if (!srfops::tri_alive(c, f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int a = srfops::fv(c, f, k), b = srfops::fv(c, f, k % 3 + 1);
      if (a > b) continue;
      const double* m = &c.met[std::size_t(a - 1) * 6];
      const double* x = srfops::xyz(c, a);
      const double* y = srfops::xyz(c, b);
      const double d2 = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
      const double l = std::sqrt(d2 * m[0]);
      ++n;
      in += l > 0.71 && l < 1.41;
    }
  }
  return n > 0 ? double(in) / n : 0.0;
}

void expect_on_cube(const cavfix::Cube& c, double side) {
  for (int f = 1; f <= c.nf; ++f) {
    ASSERT_TRUE(srfops::tri_alive(c, f)) << "the mesh is compacted";
    for (int k = 1; k <= 3; ++k) {
      const double* x = srfops::xyz(c, srfops::fv(c, f, k));
      double off = 1e30;
      for (int d = 0; d < 3; ++d) off = std::min({off, std::fabs(x[d]), std::fabs(x[d] - side)});
      EXPECT_LE(off, 1e-12);
    }
  }
  for (int e = 1; e <= c.ne; ++e) ASSERT_TRUE(srfops::tet_alive(c, e));
}

}  // namespace

TEST(AdaptSurf, PhasesBringTheBoundaryEdgesToUnitLength) {
  Adapt a(0.5);  // every cube edge is 2 long in the metric
  const double before = unit_share(*a.s.h.c);
  const std::string out = a.run();
  ASSERT_EQ(a.status, 0) << out;
  for (const char* line : {"  Surface Mesh adaptation ", kPhase1, kPhase2, kPhase3, " in front ", " inserted ",
                           "  Frontal Surface Mesh optimisation ", "  -- Geometric deviation  "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  const cavfix::Cube& c = *a.s.h.c;
  srfops::expect_valid(c);
  EXPECT_EQ(srfharness::faults(c), "");
  EXPECT_NEAR(srfops::total_volume(c), 64.0, 1e-9);
  expect_on_cube(c, 4.0);
  const double after = unit_share(c);
  EXPECT_EQ(before, 0.0);
  EXPECT_GT(after, 0.8) << out;
  // the smoothing set the caller's pair to -1.0 and -1.0
  EXPECT_EQ(a.qf, -1.0);
  EXPECT_EQ(a.qe, -1.0);
}

TEST(AdaptSurf, RoadsThatSkipTheAdaptation) {
  struct Case {
    const char* what;
    int slot80;
    bool no_surface, bad_reference, optimisation_only;
    const char* line;
    int slot80_after;
  };
  const Case cases[] = {
      {"surface adaptation off", -1, false, false, false, "  Surface Mesh adaptation skipped ", -1},
      {"no surface flagged", 1, true, false, false, "  Surface Mesh adaptation skipped ", -1},
      {"bad surface reference", 1, false, true, false, "  ## ERROR: AM_ADAPSURF: INVALID SURFACE INDICATOR ", -1},
      {"optimisation only", 1, false, false, true, "  Frontal Surface Mesh optimisation ", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Adapt a(0.5);
    at(a.iopt.data(), Iopt::surface_adaptation) = k.slot80;
    if (k.no_surface) a.tagsurf.assign(8, 0);
    if (k.bad_reference) a.s.h.c->lfasu[7] = 0;
    if (k.optimisation_only) at(a.iopt.data(), Iopt::optimisation_only) = 1;
    const int nf0 = a.s.h.c->nf;
    const std::string out = a.run();
    EXPECT_EQ(a.status, 0);
    EXPECT_NE(out.find(k.line), std::string::npos) << out;
    EXPECT_EQ(out.find(kPhase1), std::string::npos);
    EXPECT_EQ(out.find(" inserted "), std::string::npos);
    EXPECT_EQ(a.s.h.c->nf, nf0);  // no triangle made or removed
    EXPECT_EQ(at(a.iopt.data(), Iopt::surface_adaptation), k.slot80_after);
    if (!k.optimisation_only) {
      EXPECT_EQ(a.qf, -1.9);
      EXPECT_EQ(a.qe, -1.0);
    }
    srfops::expect_valid(*a.s.h.c);
  }
}

TEST(AdaptSurf, LineAdaptationOffSkipsThePhaseAtTheLinesOnly) {
  Adapt a(0.5);
  at(a.iopt.data(), Iopt::line_adaptation) = -1;
  // the ridge edges before
  const cavfix::Cube& c = *a.s.h.c;
  std::vector<std::array<double, 6>> ridges;
  for (int e = 1; e <= a.s.lines.b.nedge; ++e) {
    const int* r = &a.s.lines.inpoeb[std::size_t(e - 1) * 4];
    const double* x = srfops::xyz(c, r[0]);
    const double* y = srfops::xyz(c, r[1]);
    ridges.push_back({x[0], x[1], x[2], y[0], y[1], y[2]});
  }
  const std::string out = a.run();
  ASSERT_EQ(a.status, 0);
  EXPECT_NE(out.find(kPhase2Skipped), std::string::npos);
  EXPECT_NE(out.find(kPhase3), std::string::npos);
  EXPECT_EQ(out.find(kPhase2), std::string::npos);
  // every ridge edge is still an edge of the boundary
  for (const auto& r : ridges) {
    bool found = false;
    for (int f = 1; f <= c.nf && !found; ++f)
      for (int k = 1; k <= 3 && !found; ++k) {
        const double* x = srfops::xyz(c, srfops::fv(c, f, k));
        const double* y = srfops::xyz(c, srfops::fv(c, f, k % 3 + 1));
        const bool same = (x[0] == r[0] && x[1] == r[1] && x[2] == r[2] && y[0] == r[3] && y[1] == r[4] && y[2] == r[5]);
        const bool swapped = (y[0] == r[0] && y[1] == r[1] && y[2] == r[2] && x[0] == r[3] && x[1] == r[4] && x[2] == r[5]);
        found = same || swapped;
      }
    EXPECT_TRUE(found);
  }
  expect_on_cube(c, 4.0);
}

TEST(AdaptSurf, PhasesWithNothingToDoPrintNoCycle) {
  Adapt a(1.05);  // sides 0.95 and diagonals 1.35 long in the metric: none listed
  at(a.iopt.data(), Iopt::surface_smoothing) = 0;
  at(a.iopt.data(), Iopt::geometric_swaps) = 0;
  const std::string out = a.run();
  ASSERT_EQ(a.status, 0);
  EXPECT_NE(out.find(kPhase3), std::string::npos);
  EXPECT_EQ(out.find(" in front "), std::string::npos) << out;
  EXPECT_NE(out.find("         0 inserted          0 removed           0 swapped           0 moved  unit 100.00%"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Frontal Surface Mesh optimisation"), std::string::npos);
}

namespace {

// Counts the lines of `out` that hold `what`.
int lines_with(const std::string& out, const std::string& what) {
  int n = 0;
  for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The cycle loop alone, on the lists of the whole surface of a cube whose edges are twice the unit:
// with every operator off one cycle changes nothing and the loop ends silently; a limit of 0 lets two
// cycles run (one cycle line); with the usual limit the splits go on until a cycle changes nothing,
// the totals follow the operators' own counters, and the mesh stays valid on the cube.
TEST(AdaptSurf, CycleLoopRunsTheOperatorsUntilNothingChanges) {
  struct Case {
    const char* name;
    bool split, swap;
    int limit;
    int lines;  // cycle lines printed; -1: at least two
  };
  const Case cases[] = {{"operators off", false, false, 2000, 0},
                        {"limit 0", true, true, 0, 1},
                        {"limit 2000", true, true, 2000, -1}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Adapt a(0.5);
    SrfEdgeMesh& m = a.ops->m;
    m.cav = a.s.h.c->view();
    for (int r = 1; r <= 6; ++r) a.fxsurf[std::size_t(r)] = 0;
    m.cav.srfflag = a.fxsurf.data();
    inimemspace_(m.cav.nbpoi, m.cav.npoin, m.cav.nelem, m.cav.nface, m.memspace);
    std::vector<int> errs(kAdapCodes, 0);
    SrfOpCounts col, ins;
    int nswap = 0, nswrej = 0, irep[10] = {}, insiopt[kInsIoptLen] = {};
    double rrep[10] = {}, insropt[kInsRoptLen] = {};
    auto swaps = std::make_unique<FaceSwapWork>();
    SrfCycleState st;
    st.mesh = a.s.h.c->mesh.get();
    st.m = &m;
    st.insiopt = insiopt;
    st.insropt = insropt;
    st.tagsurf = Vec1<const int>(a.tagsurf.data());
    st.fxsurf = Vec1<const int>(a.fxsurf.data());
    st.verb = 1;
    st.el = &a.ops->el;
    st.front = &a.ops->front;
    st.ops = a.ops->w.get();
    st.swaps = swaps.get();
    st.col = &col;
    st.ins = &ins;
    st.nswap = &nswap;
    st.nswrej = &nswrej;
    st.swperr = SrfErrTable{kAdapCodes, errs.data()};
    st.irep = irep;
    st.rrep = rrep;
    int status = 0;
    a.ops->front.n1 = a.ops->front.n2 = 0;
    am_adapsurflist_(st, kEdgeAll, kAdapLong, kAdapShort, status);
    ASSERT_EQ(status, 0);
    ASSERT_GT(a.ops->el.nlong, 0);
    a.ops->front.n1 = 0;
    SrfCycleTotals tot;
    testing::internal::CaptureStdout();
    am_adapsurffront_(st, kEdgeAll, kAdapLong, kAdapShort, cs.split, false, cs.swap, false, cs.limit, tot, status);
    const std::string out = testing::internal::GetCapturedStdout();
    a.ops->sync();
    EXPECT_EQ(status, 0);
    const int n = lines_with(out, " in front ");
    if (cs.lines >= 0)
      EXPECT_EQ(n, cs.lines) << out;
    else
      EXPECT_GE(n, 2) << out;
    EXPECT_EQ(tot.inserted, ins.done);
    EXPECT_EQ(tot.removed, 0);
    EXPECT_EQ(tot.swapped, nswap);
    EXPECT_EQ(tot.inserted > 0, cs.split);
    const cavfix::Cube& c = *a.s.h.c;
    srfops::expect_valid(c);
    EXPECT_NEAR(srfops::total_volume(c), 64.0, 1e-9);
  }
}

namespace {

// The cube [0,2]^3 of cells of size 1 under the constant metric of sizes (0.5, 1.6, 1.6): the sides
// z = 0, 2 and y = 0, 2 have edges 2 long along x (their ridges along x among them) and 0.625 across,
// so the triangles along each ridge form a strip 0.625 wide in the metric, narrower than the
// feature filter's bound. Line adaptation off: the ridges stay as they are.
struct NarrowStrip {
  srfharness::Harness h;
  std::unique_ptr<srfedgefix::Ops> ops;
  static constexpr double kSize[3] = {0.5, 1.6, 1.6};

  NarrowStrip() {
    h.c = cavfix::make_cube(2, 4000, 40000, 8000);
    cavfix::Cube& c = *h.c;
    for (int v = 1; v <= c.mpoin; ++v) {
      double* m = &c.met[std::size_t(v - 1) * 6];
      m[0] = 1.0 / (kSize[0] * kSize[0]), m[3] = 1.0 / (kSize[1] * kSize[1]), m[5] = 1.0 / (kSize[2] * kSize[2]);
      m[1] = m[2] = m[4] = 0.0;
    }
    srfedgefix::own_background(c);
    h.prepare();
    ops = std::make_unique<srfedgefix::Ops>(h);
    at(ops->iopt.data(), Iopt::line_adaptation) = 0;
    ops->m.filters = am_adapfilters_();
  }
  // The metric length of the longest edge of the live triangles that is not a ridge.
  double longest_plain_edge() const {
    const cavfix::Cube& c = *h.c;
    double worst = 0.0;
    for (int f = 1; f <= c.nf; ++f) {
      if (!srfops::tri_alive(c, f)) continue;
      for (int k = 1; k <= 3; ++k) {
        const int a = srfops::fv(c, f, k), b = srfops::fv(c, f, k % 3 + 1);
        int found = 0, type = 0;
        glofndhashefr_(c.mesh.get(), std::min(a, b), std::max(a, b), found, type);
        if (found != 0 && type != 0) continue;
        double l2 = 0.0;
        for (int d = 0; d < 3; ++d) {
          const double e = (srfops::xyz(c, b)[d] - srfops::xyz(c, a)[d]) / kSize[d];
          l2 += e * e;
        }
        worst = std::max(worst, std::sqrt(l2));
      }
    }
    return worst;
  }
};

}  // namespace

// The long edges of a strip along a ridge that is narrower than the feature filter's bound: every
// point on them lies nearer the ridge than 0.71, so the filter refused them all and left the
// strip's triangles with their edges of 2 (the needles next to a finely split cube edge). The
// filter now measures such a strip against its own width and lets the splits through; the mesh
// stays valid, on the cube, and its volume is kept.
TEST(AdaptSurf, SplitsInAStripNarrowerThanTheFeatureBound) {
  NarrowStrip s;
  cavfix::Cube& c = *s.h.c;
  srfedgefix::Ops& o = *s.ops;
  const double before = s.longest_plain_edge();
  EXPECT_GT(before, 2.0);
  o.list();
  ASSERT_GT(o.el.nlong, 0);
  const int np0 = c.np;
  const std::string out =
      capture::output_of([&] { inssrfedge_(o.m, o.insiopt, o.insropt, o.el, o.front, o.cnt, *o.w, o.ierr); });
  o.sync();
  ASSERT_EQ(o.ierr, 0) << out;
  EXPECT_GT(c.np, np0) << out;
  EXPECT_EQ(o.cnt.done, c.np - np0);
  EXPECT_LT(s.longest_plain_edge(), std::sqrt(2.0)) << out;  // 2.1 with the bound alone
  EXPECT_EQ(srfharness::faults(c), "") << out;
  srfops::expect_valid(c);
  EXPECT_NEAR(srfops::total_volume(c), 8.0, 1e-9);
  // every new point lies on a side, none on a ridge
  for (int v = np0 + 1; v <= c.np; ++v) EXPECT_EQ(srfedgefix::sides_of(srfops::xyz(c, v), 2.0), 1) << v;
}
