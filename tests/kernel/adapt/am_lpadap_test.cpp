// The metric preparation of an adaptation pass: normalisation to a complexity, the maximal
// complexity, the size and anisotropy ratios of a given metric, the gradation, and the stops of
// the roads this build does not carry; and the volume optimisation of the remeshed cube, which
// keeps what the remeshing reached.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "metric/am_metric_dens.hpp"
#include "support/fatal.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/kernel/adapt/volcheck.hpp"
#include "tests/kernel/adapt/volrun.hpp"

namespace {

// A mesh record holding the cube [0,2]^3 of fixtures::cube(2) (or its triangles only) with an
// isotropic metric s I scaled so that its density is `density`.
struct Record {
  std::unique_ptr<msh> m = std::make_unique<msh>();
  double s = 1.0;  // the metric is s I

  Record(double density, bool triangles_only) {
    fixtures::TetMesh c = fixtures::cube(2);
    MeshCapacities cap;
    cap.npmax = 64, cap.nbpmax = 64, cap.nfamax = 128, cap.nemax = 128, cap.nwmax = 512;
    vardoa_SetCapacities(m.get(), cap);
    vardoa_AllocMesh(m.get());
    msh& r = *m;
    r.dim = 3;
    r.npoin = c.np;
    r.nelem = triangles_only ? 0 : c.ne;
    r.nface = c.nf;
    std::copy(c.coord.begin(), c.coord.end(), r.coord);
    std::copy(c.intmat.begin(), c.intmat.end(), r.intmat);
    std::copy(c.bface.begin(), c.bface.end(), r.bface);
    std::copy(c.lfasu.begin(), c.lfasu.end(), r.lfasu);
    am_setopt_(3, r.npoin, r.coord, r.nopt, r.iopt, r.dopt, 0);
    at(r.dopt, Dopt::hmax) = 1e3;  // no truncation at the maximal size
    at(r.iopt, Iopt::verbosity) = 1;
    set_metric(1.0);
    const double d1 = dens();
    // density scales as s^(3/2) with tetrahedra, as s without
    s = triangles_only ? density / d1 : std::pow(density / d1, 2.0 / 3.0);
    set_metric(s);
  }
  void set_metric(double v) {
    for (int p = 0; p < m->npoin; ++p) {
      double* q = m->usrmet1 + 6 * p;
      q[0] = q[3] = q[5] = v;
      q[1] = q[2] = q[4] = 0.0;
    }
  }
  double dens() const {
    return metdens_(Cols<const double>(m->coord, 3), m->nelem, m->nface, Cols<const int>(m->intmat, 4),
                    Cols<const int>(m->bface, 4), Cols<const double>(m->usrmet1, 6));
  }
  // The factor applied to the metric, read at every vertex (all equal).
  double factor() const {
    const double f = m->usrmet1[0] / s;
    for (int p = 0; p < m->npoin; ++p) {
      const double* q = m->usrmet1 + 6 * p;
      EXPECT_NEAR(q[0] / s, f, 1e-12 * f);
      EXPECT_NEAR(q[5] / s, f, 1e-12 * f);
      EXPECT_EQ(q[1], 0.0);
    }
    return f;
  }
  void set(Dopt slot, double v) { at(m->dopt, slot) = v; }
  // The metric from one solution field, a raw component: f at the vertices.
  void add_field(const std::function<double(const double*)>& f) {
    msh& r = *m;
    at(r.iopt, Iopt::metric_from_fields) = 1;
    r.nsolfld = 1;
    r.solvar = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
    r.solnrm = static_cast<double*>(std::calloc(1, sizeof(double)));
    r.solvar[0] = -1;
    r.solsiz[2] = 1;
    std::free(r.solval);
    r.solval = static_cast<double*>(std::calloc(std::size_t(r.npmax), sizeof(double)));
    for (int p = 0; p < r.npoin; ++p) r.solval[p] = f(r.coord + 3 * p);
  }
  std::string prepare(MetForm form = MetForm::straight) {
    testing::internal::CaptureStdout();
    am_lpadapmet_(*m, "", nullptr, 0, nullptr, nullptr, form);
    return testing::internal::GetCapturedStdout();
  }
};

int stop_code(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    f();
  } catch (const FatalExit& e) {
    code = e.code;
  }
  testing::internal::GetCapturedStdout();
  return code;
}

}  // namespace

TEST(MetricPreparation, DensityFactorsFollowTheCases) {
  struct Case {
    const char* what;
    bool triangles;
    double c, cmax, cfac;
    double factor;
    const char* line;  // a line the preparation must print, or ""
  };
  const Case cases[] = {
      {"-c 10000 on tetrahedra", false, 10000, -1, 1, 0.25, "  normalized density"},
      {"-c 10000 on triangles only", true, 10000, -1, 1, 0.125, "  normalized density"},
      {"-cmax below the density, with -c", false, 10000, 20000, 1, std::pow(0.25, 2.0 / 3.0),
       "  maximal density reached"},
      {"-cmax below the density, alone", false, -1000, 10000, 1, 0.25, "  maximal density reached"},
      {"-cfac 2", false, -1000, -1, 2, 0.25, "  applying ratio"},
      {"-cfac 2 ignored with -c", false, 10000, -1, 2, 0.25, "  normalized density"},
      {"-cfac 1 does nothing", false, -1000, -1, 1, 1.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r(80000.0, c.triangles);
    r.set(Dopt::complexity, c.c);
    r.set(Dopt::max_complexity, c.cmax);
    r.set(Dopt::size_ratio, c.cfac);
    const std::string out = r.prepare();
    EXPECT_NEAR(r.factor(), c.factor, 1e-9);
    if (*c.line) {
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    if (c.cmax > 0) {
      EXPECT_NEAR(r.dens(), c.cmax, 1e-6 * c.cmax);
    }
  }
}

TEST(MetricPreparation, AnisotropicRatioShrinksTheLargestEigenvalue) {
  struct Case {
    double in[3], out[3];
  };
  const Case cases[] = {{{1, 4, 100}, {1, 4, 25}}, {{1, 50, 100}, {1, 25, 25}}, {{10, 10, 10}, {2.5, 2.5, 2.5}}};
  for (const Case& c : cases) {
    Record r(1000.0, false);
    // a rotated frame, so that the test does not lean on a diagonal metric
    const double a = 0.3, co = std::cos(a), si = std::sin(a);
    const double vec[9] = {co, si, 0, -si, co, 0, 0, 0, 1};
    for (int p = 0; p < r.m->npoin; ++p) getmet3_(c.in, vec, r.m->usrmet1 + 6 * p);
    am_metaniso_(*r.m, 2.0);
    for (int p = 0; p < r.m->npoin; ++p) {
      double lam[3], v[9];
      eigen3_(r.m->usrmet1 + 6 * p, lam, v);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(lam[k], c.out[k], 1e-9 * c.out[2]);
    }
  }
}

TEST(MetricPreparation, GradationAtMostOneIsSkippedSilently) {
  for (double beta : {-1.0, 0.5, 1.0}) {
    Record r(1000.0, false);
    r.set(Dopt::gradation, beta);
    const std::string out = r.prepare();
    EXPECT_EQ(out.find("computing edge"), std::string::npos) << out;
    EXPECT_EQ(out.find("hackmetgrad"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_NEAR(r.factor(), 1.0, 1e-12);
  }
}

// A factor above 1 grades the given metric before the bounds: a fine size at the centre of the
// cube reaches its neighbours along the edges by the growth law (within its 1 % tolerance), no size
// grows, the centre keeps its own. "-hgrad-map" on a given metric warns and grades the same way.
TEST(MetricPreparation, GradationAboveOneGradesTheGivenMetric) {
  for (int mapped : {0, 1}) {
    SCOPED_TRACE(mapped);
    Record r(1.0, false);  // sizes of 2 on the cube [0,2]^3, 0.2 at its centre
    const int centre = 14;  // (1, 1, 1)
    double* mc = r.m->usrmet1 + 6 * (centre - 1);
    for (int k : {0, 3, 5}) mc[k] *= 100.0;
    const double hc = 1.0 / std::sqrt(mc[0]), h = 1.0 / std::sqrt(r.s);
    r.set(Dopt::gradation, 1.5);
    r.set(Dopt::gradation_growth, 0.0);
    at(r.m->iopt, Iopt::gradation_passes) = 50;
    at(r.m->iopt, Iopt::gradation_law) = 1;
    at(r.m->iopt, Iopt::gradation_mapped) = mapped;
    at(r.m->iopt, Iopt::thread_count) = 2;
    const std::string out = r.prepare();
    EXPECT_NE(out.find("   Mesh gradation cpu time "), std::string::npos) << out;
    EXPECT_EQ(out.find("  ## WARNING: MAPPED GRADATION DEACTIVATED ! ERROR ESTIMATE SHOULD BE ACTIVATED ") !=
                  std::string::npos,
              mapped == 1)
        << out;
    int neighbours = 0;
    for (int p = 1; p <= r.m->npoin; ++p) {
      const double* q = r.m->usrmet1 + 6 * (p - 1);
      EXPECT_NEAR(q[1], 0.0, 1e-9 * q[0]);
      EXPECT_NEAR(q[3], q[0], 1e-9 * q[0]);
      const double hp = 1.0 / std::sqrt(q[0]);
      EXPECT_LE(hp, h * (1 + 1e-12));  // no size grows
      EXPECT_GE(hp, hc * (1 - 1e-12));
    }
    EXPECT_DOUBLE_EQ(1.0 / std::sqrt(mc[0]), hc);
    for (int e = 1; e <= r.m->nelem; ++e)
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          const int i = r.m->intmat[4 * (e - 1) + a], j = r.m->intmat[4 * (e - 1) + b];
          if (i != centre || j == centre) continue;
          double l2 = 0;
          for (int k = 0; k < 3; ++k) l2 += std::pow(r.m->coord[3 * (j - 1) + k] - r.m->coord[3 * (i - 1) + k], 2);
          const double grown = hc + std::sqrt(l2) * std::log(1.5);
          const double hj = 1.0 / std::sqrt(r.m->usrmet1[6 * (j - 1)]);
          EXPECT_LE(hj * hj, kInclTol * grown * grown * (1 + 1e-12)) << j;
          EXPECT_LT(hj, 0.5 * h) << j;
          ++neighbours;
        }
    EXPECT_GT(neighbours, 6);
  }
}

// Boundary-layer mode 1 grades over the edge list of the tetrahedra built by vertex walks (no
// tetrahedron of this build is a boundary-layer one): every edge once, the counts printed at
// verbosity 3, and the same graded metric as the ordinary road; a vertex outside every tetrahedron
// has no germ to walk from and stops the run with code 13.
TEST(MetricPreparation, GradationOutsideTheBoundaryLayersUsesTheTetrahedronEdges) {
  auto graded = [](int mode, std::string& out) {
    auto r = std::make_unique<Record>(1.0, false);
    msh& m = *r->m;
    std::vector<int> head(3 * std::size_t(m.npoin)), link(4 * std::size_t(m.nelem));
    int nfree = 0;
    invois_(int(head.size()), m.nelem, int(link.size()), Cols<const int>(m.intmat, 4), Cols<int>(m.esuel, 4),
            Vec1<int>(head.data()), Vec1<int>(link.data()), nfree);
    for (int k : {0, 3, 5}) m.usrmet1[6 * 13 + k] *= 100.0;  // fine at the centre (1, 1, 1)
    r->set(Dopt::gradation, 1.5);
    r->set(Dopt::gradation_growth, 0.0);
    at(m.iopt, Iopt::gradation_passes) = 50;
    at(m.iopt, Iopt::gradation_law) = 1;
    at(m.iopt, Iopt::boundary_layer_mode) = mode;
    at(m.iopt, Iopt::verbosity) = 3;
    out = r->prepare();
    return r;
  };
  std::string out0, out1;
  const auto r0 = graded(0, out0);
  const auto r1 = graded(1, out1);
  std::set<std::pair<int, int>> edges;
  const msh& m = *r1->m;
  for (int e = 1; e <= m.nelem; ++e)
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) {
        const int i = m.intmat[4 * (e - 1) + a], j = m.intmat[4 * (e - 1) + b];
        edges.insert({std::min(i, j), std::max(i, j)});
      }
  auto w12 = [](std::size_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%12zu", v);
    return std::string(b);
  };
  const std::string line = "   Gradation done on " + w12(edges.size()) + " edges only \n";
  EXPECT_NE(out1.find(line), std::string::npos) << out1;
  const auto pos = out1.find(" nedge ");
  ASSERT_NE(pos, std::string::npos) << out1;
  const int nedge0 = std::stoi(out1.substr(pos + 7));
  EXPECT_NE(out1.find(line + " " + w12(std::size_t(nedge0)) + " initially \n"), std::string::npos) << out1;
  EXPECT_EQ(out1.find(" (3) computing edge "), std::string::npos) << out1;
  EXPECT_NE(out0.find(" (3) computing edge "), std::string::npos) << out0;
  for (std::size_t k = 0; k < 6 * std::size_t(m.npoin); ++k)
    EXPECT_NEAR(r1->m->usrmet1[k], r0->m->usrmet1[k], 1e-9 * std::fabs(r0->m->usrmet1[0])) << k;
  EXPECT_GT(r1->m->usrmet1[0], r1->s * (1 + 1e-6));  // the grading reached the corner

  Record r(1.0, false);
  r.m->npoin += 1;  // a vertex of no tetrahedron
  r.set_metric(r.s);
  r.set(Dopt::gradation, 1.5);
  at(r.m->iopt, Iopt::boundary_layer_mode) = 1;
  EXPECT_EQ(stop_code([&] { am_lpadapmet_(*r.m, "", nullptr, 0); }), 13);
}

// The metric from solution fields: with no selected field the metric of the largest size; with a
// field its metric at the requested complexity (the density printed at verbosity 3), normalised
// again only for a target error or beyond the maximal complexity.
TEST(MetricPreparation, SolutionRoad) {
  {
    Record r(1000.0, false);
    at(r.m->iopt, Iopt::metric_from_fields) = 1;
    r.set(Dopt::hmax, 4.0);
    const std::string out = r.prepare();
    EXPECT_NE(out.find("  no solution field selected for adaptation "), std::string::npos) << out;
    for (int p = 0; p < r.m->npoin; ++p) {
      EXPECT_EQ(r.m->usrmet1[6 * p], 1.0 / 16.0);
      EXPECT_EQ(r.m->usrmet1[6 * p + 1], 0.0);
    }
  }
  struct Case {
    const char* what;
    double c, err, cmax;
    bool renormalised;
  };
  const Case cases[] = {{"complexity", 300.0, -1.0, -1.0, false},
                        {"complexity and error", 300.0, 0.05, -1.0, true},
                        {"maximal complexity", 300.0, -1.0, 150.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r(1000.0, false);
    r.add_field([](const double* x) { return x[0] * x[0] + 0.25 * x[1] * x[1] * x[1]; });
    r.set_metric(1e-4);
    at(r.m->iopt, Iopt::verbosity) = 3;
    r.set(Dopt::complexity, c.c);
    r.set(Dopt::target_error, c.err);
    r.set(Dopt::max_complexity, c.cmax);
    const std::string out = r.prepare();
    const auto at = out.find("  Metric density after error estimation : ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NE(out.find("  Solutions fields                1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("after error estimate: targetted compexity") != std::string::npos, c.renormalised) << out;
    const double d = r.dens();
    if (!c.renormalised) {
      EXPECT_NEAR(std::stod(out.substr(at + 42)), d, 1e-9 * d);
    } else {
      const double target = c.cmax > 0.0 ? c.cmax : c.c;
      EXPECT_NEAR(d, target, 1e-9 * target);
    }
  }
}

TEST(MetricPreparation, RoadsNotCarriedAndBadDensitiesStopWithCode13) {
  {
    // The metric from a solution field with the y+ discard of Hessians computes its wall distance
    // (no wall surface here: every vertex far) and goes on.
    Record r(1000.0, false);
    r.add_field([](const double* x) { return x[0] * x[0]; });
    r.set(Dopt::yplus, 1e-5);
    r.set(Dopt::yplus_discard, 10.0);
    EXPECT_EQ(stop_code([&] { am_lpadapmet_(*r.m, "", nullptr, 0); }), -1);
  }
  {
    // The mapped gradation of a solution road runs serially in the surface maps.
    Record r(1000.0, false);
    r.add_field([](const double* x) { return x[0] * x[0]; });
    r.set(Dopt::gradation, 1.5);
    at(r.m->iopt, Iopt::gradation_mapped) = 1;
    const auto [out, code] = capture::captured([&] { am_lpadapmet_(*r.m, "", nullptr, 0); });
    EXPECT_EQ(code, -1) << out;
    EXPECT_NE(out.find(" total corrections "), std::string::npos) << out;
    EXPECT_EQ(out.find("MAPPED GRADATION DEACTIVATED"), std::string::npos) << out;
  }
  {
    // Domains asked for blending without a domain table to flag them: nothing is blended and the
    // preparation goes on.
    Record r(1000.0, false);
    r.m->ndom = 1;
    EXPECT_EQ(stop_code([&] { am_lpadapmet_(*r.m, "", nullptr, 1); }), -1);
  }
  {
    Record r(1000.0, false);
    r.set_metric(0.0);  // density 0: no division by it
    r.set(Dopt::complexity, 10000);
    EXPECT_EQ(stop_code([&] { am_lpadapmet_(*r.m, "", nullptr, 0); }), 13);
  }
  {
    Record r(1000.0, false);
    at(r.m->iopt, Iopt::metric_from_fields) = 1;
    at(r.m->iopt, Iopt::metric_file_kind) = 3;  // a metric file that cannot be read
    EXPECT_EQ(stop_code([&] { am_lpadapmet_(*r.m, "no_such_metric_file", nullptr, 0); }), 13);
  }
  EXPECT_EQ(am_metdensfactor_(10000, 0.0, true), 0.0);
  EXPECT_EQ(am_metdensfactor_(10000, NAN, true), 0.0);
  EXPECT_NEAR(am_metdensfactor_(10000, 80000, true), 0.25, 1e-15);
}

// The metric stage of the curved run is this preparation: the same sources and ratios, the last
// bounds without their counts, and no feature edges when the edge list of the gradation is empty.
TEST(MetricPreparation, CurvedFormDiffersOnlyInItsBoundsAndEmptyEdgeLists) {
  const double diag[6] = {1, 0, 0, 1, 0, 100};
  auto eigen = [](const double* q) {
    double lam[3], v[9];
    eigen3_(q, lam, v);
    return std::vector<double>{lam[0], lam[1], lam[2]};
  };
  struct Case {
    const char* what;
    double c, cmax, cfac, aniso;
    std::vector<double> eig;  // of every vertex after the stage (empty: see the density)
  };
  const Case cases[] = {
      {"-cfacaniso 2", -1, -1, 1, 2, {1, 1, 25}},
      {"-cfac 2 wins over -cfacaniso 2", -1, -1, 2, 2, {0.25, 0.25, 25}},
      {"-c above -cmax ends at -cmax", 1e9, 500, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r(1000.0, false);
    for (int p = 0; p < r.m->npoin; ++p) std::copy(diag, diag + 6, r.m->usrmet1 + 6 * p);
    r.set(Dopt::complexity, c.c);
    r.set(Dopt::max_complexity, c.cmax);
    r.set(Dopt::size_ratio, c.cfac);
    r.set(Dopt::aniso_ratio, c.aniso);
    r.set(Dopt::hmin, 1e-6);
    const std::string out = r.prepare(MetForm::curved);
    EXPECT_EQ(out.find("truncated for"), std::string::npos) << out;
    if (c.eig.empty()) {
      EXPECT_NEAR(r.dens(), c.cmax, 1e-9 * c.cmax);
      continue;
    }
    for (int p = 0; p < r.m->npoin; ++p) {
      const std::vector<double> e = eigen(r.m->usrmet1 + 6 * p);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[std::size_t(k)], c.eig[std::size_t(k)], 1e-9 * c.eig[2]);
    }
  }
  {
    // The straight form prints the counts of its last bounds.
    Record r(1000.0, false);
    EXPECT_NE(r.prepare().find(" truncated for min size  "), std::string::npos);
  }
  {
    // No solution field selected: 1/hmax^2.
    Record r(1000.0, false);
    at(r.m->iopt, Iopt::metric_from_fields) = 1;
    r.set(Dopt::hmax, 4.0);
    r.prepare(MetForm::curved);
    for (int p = 0; p < r.m->npoin; ++p) EXPECT_EQ(r.m->usrmet1[6 * p], 1.0 / 16.0);
  }
  for (const double beta : {1.0, 1.5}) {
    // Points without a triangle or a tetrahedron: no edge to grade over, so a fine size stays put;
    // the mapped gradation of a given metric warns and grades plainly.
    SCOPED_TRACE(beta);
    Record r(1000.0, false);
    r.m->nelem = 0, r.m->nface = 0;
    for (int k : {0, 3, 5}) r.m->usrmet1[k] = 100.0 * r.s;
    r.set(Dopt::gradation, beta);
    at(r.m->iopt, Iopt::gradation_mapped) = 1;
    const std::string out = r.prepare(MetForm::curved);
    EXPECT_EQ(out.find("MAPPED GRADATION DEACTIVATED") != std::string::npos, beta > 1.0) << out;
    EXPECT_EQ(r.m->usrmet1[0], 100.0 * r.s);
    for (int p = 1; p < r.m->npoin; ++p) EXPECT_EQ(r.m->usrmet1[6 * p], r.s) << p;
  }
}

TEST(UnitLength, VolumeStageChecksTheWorkLength) {
  Record r(1000.0, false);
  AdaptRun run;
  at(r.m->iopt, Iopt::surface_adaptation) = -1;
  at(r.m->iopt, Iopt::volume_adaptation) = 1;
  at(r.m->iopt, Iopt::current_volume) = 1;
  r.m->nwmax = r.m->npmax + r.m->nemax - 1;  // one short
  int status = 0;
  EXPECT_EQ(stop_code([&] { am_unitmsh_(*r.m, 2, 0, run, status); }), 13);
}

// The cube [0,1]^3 remeshed by the volume loop to the "linear" metric with sizes twice those of the
// benchmark (a few thousand vertices), made once.
const volfix::VolCube& remeshed_cube() {
  static const std::unique_ptr<volfix::VolCube> v = [] {
    constexpr double f = 2.0;
    const double nv = 22000.0 / (f * f * f);
    auto c = volfix::make(4, volfix::linear(f), int(2 * nv) + 1000, int(9 * nv) + 10000);
    volfix::LoopRun loop(*c);
    testing::internal::CaptureStdout();
    loop.run(*c);
    testing::internal::GetCapturedStdout();
    return c;
  }();
  return *v;
}

// The optimisation of the remeshed cube as a run makes it (swaps that may remove vertices), with
// smoothing and reinsertion as asked; returns its log.
std::string optimise(msh& m, int smoothing, int reinsertion) {
  am_setvolswap_(0, m.iopt, m.dopt, 1);
  am_setvolswapstra_(0, m.iopt, m.dopt, 2);
  am_setvolsmoo_(0, m.iopt, m.dopt, smoothing);
  am_setvolreinsert_(0, m.iopt, m.dopt, reinsertion);
  const int tagvol[1] = {1};
  OptimStats stats;
  testing::internal::CaptureStdout();
  am_optimvol_(m, 1, Vec1<const int>(tagvol), stats);
  return testing::internal::GetCapturedStdout();
}

// The optimisation keeps the vertices of the adapted mesh (within 3 %) and its share of unit edges
// (within a point: the loop leaves few long edges, and a swap or a move that betters a tetrahedron
// may make an edge a little short), betters the mean quality without worsening the worst, settles
// before its last pass, and leaves a valid mesh of the same volume.
TEST(AdaptedCube, OptimisationKeepsTheVerticesAndTheUnitEdges) {
  struct Case {
    const char* name;
    int smoothing, reinsertion;
  };
  const Case cases[] = {{"swaps", 0, 0}, {"swaps and smoothing", 1, 0}, {"reinsertion too", 1, 1}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto m = volfix::optim_record(remeshed_cube());
    const volfix::MeshFigures before = volfix::figures(*m);
    const std::string out = optimise(*m, cs.smoothing, cs.reinsertion);
    const volfix::MeshFigures after = volfix::figures(*m);
    std::printf("[ %s ] vertices %d -> %d, unit edges %.2f -> %.2f %%, mean quality %.3f -> %.3f, worst %.1f -> %.1f\n",
                cs.name, before.vertices, after.vertices, before.unit, after.unit, before.mean, after.mean,
                before.worst, after.worst);
    EXPECT_GE(after.vertices, 0.97 * before.vertices);
    EXPECT_GE(after.unit, before.unit - 1.0);
    EXPECT_LT(after.mean, before.mean);
    EXPECT_LE(after.worst, before.worst);
    EXPECT_NE(out.find("    Iteration    1"), std::string::npos);
    EXPECT_EQ(out.find("    Iteration   20"), std::string::npos) << "the passes did not settle";
    EXPECT_NEAR(volfix::check_tets(m->nelem, m->coord, m->intmat, m->esuel, m->bface), 1.0, 1e-10);
  }
}

// A front list with little room beyond the first pass's tetrahedra: the swap pass drops its dead
// entries to append its own, and the second pass still gets the tetrahedra the first one left.
TEST(AdaptedCube, TightFrontListStillFeedsTheNextPass) {
  auto m = volfix::optim_record(remeshed_cube());
  m->nwmax = m->nelem + 64;  // the front list's capacity (and the edge tables', which then stop short)
  const std::string out = optimise(*m, 0, 0);
  const std::size_t at = out.find("    Iteration    2 ");
  ASSERT_NE(at, std::string::npos) << out;
  int done = 0, rejected = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "    Iteration %*d %d swap performed %d", &done, &rejected), 2);
  EXPECT_GT(done + rejected, 0) << "the second pass tried nothing";
  EXPECT_NEAR(volfix::check_tets(m->nelem, m->coord, m->intmat, m->esuel, m->bface), 1.0, 1e-10);
}
