#include "metric/am_gradation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/quality/am_growmetric.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"

namespace {

using capture::captured;
using capture::has;

// A field to grade: coordinates, metrics and edges, with the option array of a run.
struct Field {
  int np = 0;
  std::vector<double> coord, met;
  std::vector<int> edges, stamps, iopt = std::vector<int>(500, 0);
  int nedge() const { return int(edges.size() / 2); }
};

struct Graded {
  std::string out;
  int code = -1;
  int maxpass = 0;
};

Graded grade(Field& f, double beta, int law, int maxpass, double inc, int threads) {
  at(f.iopt.data(), Iopt::thread_count) = threads;  // iopt(26)
  f.stamps.assign(std::size_t(std::max(f.np, 1)), -7);
  Graded r;
  r.maxpass = maxpass;
  auto [out, code] = captured([&] {
    gradation3_tp_(0, Vec1<const int>(f.iopt.data()), 3, f.np, f.nedge(), beta, law, r.maxpass, inc,
                   Cols<const double>(f.coord.data(), 3), Cols<int>(f.edges.data(), 2), Cols<double>(f.met.data(), 6),
                   Vec1<int>(f.stamps.data()));
  });
  r.out = out;
  r.code = code;
  return r;
}

// The (count, factor) of every pass line.
struct Pass {
  long long count;
  double factor;
};
std::vector<Pass> passes(const std::string& out) {
  std::vector<Pass> p;
  std::istringstream in(out);
  std::string line;
  const std::string key = " corrections done, size grad ";
  while (std::getline(in, line)) {
    const auto at = line.find(key);
    if (at == std::string::npos) continue;
    p.push_back({std::stoll(line.substr(0, at)), std::stod(line.substr(at + key.size()))});
  }
  return p;
}

void iso(double h, double* m) {
  m[0] = m[3] = m[5] = 1.0 / (h * h);
  m[1] = m[2] = m[4] = 0.0;
}

// The size of an isotropic metric.
double size_of(const double* m) { return 1.0 / std::sqrt(m[0]); }

// A field on an irregular cube with a sharp layer: sizes of 0.002 across the plane z = 0.5 and
// 0.2 elsewhere, turning anisotropic frames that vary with the position.
Field layer_field(int cells, unsigned seed) {
  const fixtures::TetMesh m = fixtures::irregular_cube(cells, 1, seed);
  Field f;
  f.np = m.np;
  f.coord = m.coord;
  f.edges = fixtures::edge_list(m);
  f.met.resize(6 * std::size_t(m.np));
  for (int p = 0; p < m.np; ++p) {
    const double* x = &m.coord[3 * std::size_t(p)];
    const double nor[3] = {std::sin(3 * x[0]), std::cos(2 * x[1]), 1.0 + x[2]};
    double frame[9];
    frenet3_(nor, frame);
    const double hz = std::fabs(x[2] - 0.5) < 0.05 ? 0.002 : 0.2;
    const double h[3] = {hz, 0.05 + 0.1 * x[0], 0.3};
    const double lam[3] = {1 / (h[0] * h[0]), 1 / (h[1] * h[1]), 1 / (h[2] * h[2])};
    getmet3_(lam, frame, &f.met[6 * std::size_t(p)]);
  }
  return f;
}

// 1 when M lies inside the metric grown from N along u, by the inclusion test of the gradation.
int meets_law(const double* m, const double* n, const double* u, double beta, int law) {
  const double lnb = std::log(beta);
  const double r = lnb * std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  double evn[3], vn[9], g[6], gv[3], evm[3], vm[9];
  int ierr = 0;
  am_growmetric_(law, lnb, 0.0, r, u, n, evn, vn, g, gv, ierr);
  EXPECT_EQ(ierr, 0);
  eigen3_(m, evm, vm);
  int flag = 0;
  metincl_g_(m, evm, vm, g, gv, vn, flag);
  return flag;
}

// The smallest eigenvalue of after - before relative to the largest of after: never much below 0
// when no size has grown.
double growth(const double* before, const double* after) {
  double d[6], ev[3], vec[9], ea[3], va[9];
  for (int k = 0; k < 6; ++k) d[k] = after[k] - before[k];
  eigen3_(d, ev, vec);
  eigen3_(after, ea, va);
  return ev[0] / ea[2];
}

}  // namespace

// With 1, 2 and 8 threads (the mixed law; the two others with 8), the graded field meets the
// growth law on every edge, no size has grown, and the gradation ran until a pass made no
// correction; a maximum of 0 passes means 50 and is written back.
TEST(Gradation, GradedFieldMeetsTheLawOnEveryEdgeWithAnyThreadCount) {
  const Field input = layer_field(8, 3);
  ASSERT_GT(input.np, 4096);  // enough vertices for several groups per thread with 8 threads
  const double beta = 1.4;
  struct Case {
    int law, threads;
  };
  // Instrumented by the address sanitizer, two threads are left to the plain and thread-sanitized
  // builds: they run the threaded passes that eight threads run.
  std::vector<Case> cases{{3, 1}, {3, 8}, {1, 8}, {2, 8}};
  if (!vardo_test_sanitized()) cases.insert(cases.begin() + 1, {3, 2});
  for (const Case c : cases) {
    const int law = c.law, threads = c.threads;
    SCOPED_TRACE("law " + std::to_string(law) + ", threads " + std::to_string(threads));
    Field f = input;
    const Graded r = grade(f, beta, law, 0, 0.0, threads);
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(r.maxpass, 50);
    EXPECT_TRUE(has(r.out, "  # proc = "));
    EXPECT_TRUE(has(r.out, "   Mesh gradation cpu time "));
    const auto p = passes(r.out);
    ASSERT_GE(p.size(), 2u);
    EXPECT_GT(p.front().count, 0);
    ASSERT_EQ(p.back().count, 0) << "not converged in 50 passes";
    for (std::size_t k = 0; k + 1 < p.size(); ++k) EXPECT_GT(p[k].count, 0);

    int broken = 0, grown = 0;
    for (int e = 0; e < f.nedge(); ++e) {
      const int i1 = f.edges[2 * std::size_t(e)], i2 = f.edges[2 * std::size_t(e) + 1];
      if (e > 0) {
        ASSERT_LE(f.edges[2 * std::size_t(e) - 2], i1);
      }
      const double* a = &f.coord[3 * std::size_t(i1 - 1)];
      const double* b = &f.coord[3 * std::size_t(i2 - 1)];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double* m1 = &f.met[6 * std::size_t(i1 - 1)];
      const double* m2 = &f.met[6 * std::size_t(i2 - 1)];
      broken += !meets_law(m1, m2, u, beta, law) + !meets_law(m2, m1, u, beta, law);
    }
    for (int q = 0; q < f.np; ++q)
      grown += growth(&input.met[6 * std::size_t(q)], &f.met[6 * std::size_t(q)]) < -1e-9;
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(grown, 0);
    for (int q = 0; q < f.np; ++q) ASSERT_GE(f.stamps[std::size_t(q)], 1);
  }
}

// The graded field, its stamps and its pass lines are the same, bit for bit, whatever the number
// of threads and however the pool schedules them (each count graded twice).
TEST(Gradation, SameFieldForEveryThreadCount) {
  const Field input = layer_field(8, 5);
  Field ref = input;
  const Graded r1 = grade(ref, 1.3, 3, 0, 0.0, 1);
  ASSERT_EQ(r1.code, -1) << r1.out;
  ASSERT_GT(passes(r1.out).front().count, 0);
  for (const int threads : {2, 3, 8, 8, 3}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Field f = input;
    const Graded r = grade(f, 1.3, 3, 0, 0.0, threads);
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(f.met, ref.met);
    EXPECT_EQ(f.stamps, ref.stamps);
    const auto p = passes(r.out), p1 = passes(r1.out);
    ASSERT_EQ(p.size(), p1.size());
    for (std::size_t k = 0; k < p.size(); ++k) EXPECT_EQ(p[k].count, p1[k].count);
  }
}

// Isotropic sizes h1 < h2 on an edge of length L: every law grows h1 to h1 + L ln beta; the
// second end is corrected to that size only when h2^2 > 1.01 (h1 + L ln beta)^2, whichever end
// comes first in the edge.
TEST(Gradation, IsotropicPairCorrectedOnlyBeyondTheTolerance) {
  const double beta = 1.5, L = 0.2, h1 = 0.1, g = h1 + L * std::log(beta);
  struct Case {
    const char* name;
    double h2;
    bool corrected;
  };
  const Case cases[] = {
      {"smaller than the grown size", 0.9 * g, false},
      {"within the tolerance", std::sqrt(1.005) * g, false},
      {"just beyond the tolerance", std::sqrt(1.02) * g, true},
      {"far beyond", 1.0, true},
  };
  for (const Case& c : cases) {
    for (int law : {1, 2, 3}) {
      for (bool smallFirst : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + ", law " + std::to_string(law) + (smallFirst ? "" : ", reversed"));
        Field f;
        f.np = 2;
        f.coord = {0.1, 0.2, 0.3, 0.1, 0.2, 0.3};
        f.coord[smallFirst ? 3 : 0] += L * 0.6;
        f.coord[smallFirst ? 4 : 1] += L * 0.8;
        f.met.resize(12);
        iso(smallFirst ? h1 : c.h2, &f.met[0]);
        iso(smallFirst ? c.h2 : h1, &f.met[6]);
        f.edges = {1, 2};
        const Graded r = grade(f, beta, law, 10, 0.0, 1);
        ASSERT_EQ(r.code, -1) << r.out;
        const double* small = &f.met[smallFirst ? 0 : 6];
        const double* large = &f.met[smallFirst ? 6 : 0];
        EXPECT_DOUBLE_EQ(size_of(small), h1);
        EXPECT_NEAR(size_of(large), c.corrected ? g : c.h2, 1e-12);
        EXPECT_NEAR(large[1], 0.0, 1e-9 * large[0]);
        const auto p = passes(r.out);
        ASSERT_EQ(p.size(), c.corrected ? 2u : 1u) << r.out;
        EXPECT_EQ(p.front().count, c.corrected ? 1 : 0);
        EXPECT_EQ(f.stamps[smallFirst ? 1 : 0], c.corrected ? 2 : 1);
        EXPECT_EQ(f.stamps[smallFirst ? 0 : 1], 1);
      }
    }
  }
}

// The printed lines: the settings and the law; each pass line shows the factor that pass used
// (1.5, then 1.55 with an increment of 0.05); the first pass that corrects nothing is the last.
TEST(Gradation, PassLinesShowTheFactorOfTheirPassAndStopAtNoCorrection) {
  struct Case {
    int law;
    const char* line;
  };
  for (const Case& c : {Case{1, "  * Isotropic-law gradation "}, Case{2, "  * Anisotropic-law gradation "},
                        Case{3, "  * Mixed-Space  law gradation "}, Case{4, nullptr}}) {
    SCOPED_TRACE(c.law);
    Field f = layer_field(2, 1);
    const Graded r = grade(f, 1.5, c.law, 50, 0.05, 2);
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_TRUE(has(r.out, " Mesh-Gradation "));
    EXPECT_TRUE(has(r.out, " iter. max. "));
    for (const char* l : {"  * Isotropic-law", "  * Anisotropic-law", "  * Mixed-Space"})
      EXPECT_EQ(has(r.out, l), c.line && std::string(c.line).rfind(l, 0) == 0) << l;
    const auto p = passes(r.out);
    ASSERT_GE(p.size(), 2u);
    EXPECT_DOUBLE_EQ(p[0].factor, 1.5);
    EXPECT_NEAR(p[1].factor, 1.55, 1e-12);
    for (std::size_t k = 0; k < p.size(); ++k) {
      EXPECT_NEAR(p[k].factor, 1.5 + 0.05 * double(k), 1e-9);
      EXPECT_EQ(p[k].count == 0, k + 1 == p.size());
    }
  }
}

// Law 4 grows by the isotropic formula: the same field as law 1 (one thread: the same order).
TEST(Gradation, UnknownLawGradesAsTheIsotropicOne) {
  Field a = layer_field(2, 2), b = a;
  ASSERT_EQ(grade(a, 1.3, 1, 50, 0.0, 1).code, -1);
  ASSERT_EQ(grade(b, 1.3, 4, 50, 0.0, 1).code, -1);
  EXPECT_EQ(a.met, b.met);
}

// Fields that need nothing: a factor of 1 prints the skip line alone, leaves the metrics and sorts
// the edges; a constant field ends after one pass of 0 corrections; an empty edge list too.
TEST(Gradation, NothingToGrade) {
  Field f = layer_field(2, 4);
  std::reverse(f.edges.begin(), f.edges.end());
  const std::vector<double> before = f.met;
  Graded r = grade(f, 1.0, 3, 7, 0.0, 2);
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.out.rfind("   ## INFO : GRADATION SKIPPED  (SIZE GRADATION ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 2), ")\n");
  EXPECT_EQ(capture::count_of(r.out, "\n"), 1);
  EXPECT_EQ(f.met, before);
  EXPECT_EQ(r.maxpass, 7);
  for (int e = 1; e < f.nedge(); ++e) EXPECT_LE(f.edges[2 * std::size_t(e) - 2], f.edges[2 * std::size_t(e)]);

  for (double h : {0.01, 1.0}) {
    for (std::size_t p = 0; p < std::size_t(f.np); ++p) iso(h, &f.met[6 * p]);
    const std::vector<double> flat = f.met;
    r = grade(f, 2.0, 3, 50, 0.1, 8);
    const auto p = passes(r.out);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].count, 0);
    EXPECT_EQ(f.met, flat);
  }

  f.edges.clear();
  r = grade(f, 2.0, 3, 50, 0.0, 2);
  EXPECT_EQ(r.code, -1) << r.out;
  const auto p = passes(r.out);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].count, 0);
  EXPECT_TRUE(has(r.out, "   Mesh gradation cpu time "));
}

// Metrics that cannot be graded. A metric that cannot be decomposed skips its edge with the
// report of its end and the pass goes on. An intersection that fails at the second end skips the
// edge. An intersection that fails at the first end (a metric that is not invertible) stops the
// gradation from the worker: the launching thread says at which pass, the run ends with code 13
// (never a stop with status 0), whatever the thread count, and the pool is released.
TEST(Gradation, MetricsThatCannotBeGraded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    bool first;  // the bad metric at vertex 1 (first end of all its edges) or at the last vertex
    double value;
    int code;
    const char* line;
  };
  const Case cases[] = {
      {"first end not decomposable", true, nan, -1, " ## ERROR:  INVALID METRIC AT POINT "},
      {"second end not decomposable", false, nan, -1, " ## ERROR: INVALID METRIC AT POINT "},
      {"second end not invertible", false, 0.0, -1, "  METBIG "},
      {"first end not invertible", true, 0.0, 13, "  ## ERROR: CANNOT PERFORM GRADATION "},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      Field f = layer_field(4, 9);
      for (std::size_t p = 0; p < std::size_t(f.np); ++p) iso(0.5, &f.met[6 * p]);
      iso(0.01, &f.met[0]);  // vertex 1: a fine size that must spread
      const int bad = c.first ? 1 : f.np;
      double* m = &f.met[6 * std::size_t(bad - 1)];
      const double kept = m[3];
      m[0] = c.value;  // a zero eigenvalue along x, or a NaN
      f.edges.insert(f.edges.begin(), {1, f.np});
      const Graded r = grade(f, 1.2, 3, 50, 0.0, threads);
      EXPECT_EQ(r.code, c.code) << r.out;
      EXPECT_TRUE(has(r.out, c.line)) << r.out;
      if (c.code == 13) {
        EXPECT_TRUE(has(r.out, "  ## ERROR: GRADATION3_TP: GRADATION STOPPED AT PASS ")) << r.out;
        EXPECT_FALSE(has(r.out, "   Mesh gradation cpu time "));
      } else {
        const auto p = passes(r.out);
        ASSERT_FALSE(p.empty());
        if (!c.first) {
          EXPECT_GT(p.front().count, 0);  // the fine size spreads around the bad vertex
        }
        EXPECT_EQ(p.back().count, 0);
        EXPECT_TRUE(std::isnan(m[0]) || m[0] == 0.0);
        EXPECT_EQ(m[3], kept);
      }
    }
  }
}
