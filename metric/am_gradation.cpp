#include "metric/am_gradation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/quality/am_growmetric.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_qsort.hpp"

namespace {

constexpr int kMaxGradThreads = 32;
constexpr int kDefaultPasses = 50;

void print_metric(int t, const char* label, int ip, const double* m) {
  kprint("  THREAD ", t, label, ip, "=", m[0], m[1], m[2], m[3], m[4], m[5]);
}

[[gnu::cold]] void report_first_end(int t, int i1, int i2, int ierr, const double* m1, const double* m2) {
  kprint("  THREAD ", t, " ## ERROR:  INVALID METRIC AT POINT ", i1, " IERRO ", ierr);
  kprint("  THREAD ", t, " EDGE   ", i1, i2);
  print_metric(t, " METRIC ", i1, m1);
  print_metric(t, " METRIC ", i2, m2);
}

[[gnu::cold]] void report_second_end(int t, int i1, int i2, const double* m1, const double* m2) {
  kprint("  THREAD ", t, " ## ERROR: INVALID METRIC AT POINT ", i2);
  kprint("  THREAD ", t, "  EDGE   ", i1, i2);
  print_metric(t, "  METRIC ", i1, m1);
  print_metric(t, "  METRIC ", i2, m2);
}

// The intersection of the first end's metric with the metric grown from the second end failed:
// the gradation cannot go on. The worker's exception reaches the launching thread through the pool.
[[noreturn]] [[gnu::cold]] void stop_on_first_end(int t, int i1, int i2, const double* m1, const double* m2,
                                                  const double* g2) {
  kprint("  THREAD ", t, "  ## ERROR: CANNOT PERFORM GRADATION ");
  kprint("  THREAD ", t, "  EDGE   ", i1, i2);
  print_metric(t, "  METRIC ", i1, m1);
  print_metric(t, "  METRIC ", i2, m2);
  print_metric(t, "  METBIG ", i2, g2);
  vardoa_internalexit_();
}

[[gnu::cold]] void report_second_intersection(int t, int i1, int i2, const double* m1, const double* m2,
                                              const double* g1) {
  kprint("  THREAD ", t, "  ## ERROR: CANNOT PERFORM GRADATION ");
  kprint("  THREAD ", t, "  EDGE   ", i1, i2);
  print_metric(t, "  METRIC ", i1, m1);
  print_metric(t, "  METBIG ", i1, g1);
  print_metric(t, "  METRIC ", i2, m2);
}

[[noreturn]] void stage_failure(const char* what) {
  kprint("  ## ERROR: GRADATION3_TP: ", what);
  vardoa_internalexit_();
}

// The timer, the pool and its two loop-index types of one gradation, released on every way out.
struct GradationStage {
  int64_t timer = 0;
  int64_t pool = 0;
  int vertices = 0, edges = 0;

  GradationStage() {
    const int create = -2, reset = 0, start = 1;
    fchrono2_(&create, &timer);
    fchrono2_(&reset, &timer);
    fchrono2_(&start, &timer);
  }
  ~GradationStage() {
    if (edges) freetype_(pool, edges);
    if (vertices) freetype_(pool, vertices);
    if (pool) stopparallel_(pool);
    const int release = -1;
    fchrono2_(&release, &timer);
  }
  GradationStage(const GradationStage&) = delete;
  GradationStage& operator=(const GradationStage&) = delete;
};

// The decomposition of the metric of vertex p: made at its first use after a change, kept
// otherwise. False when the metric cannot be decomposed (the decomposition said so once).
bool decomposed(int p, const double* m, Cols<double> decomp, Vec1<int> state) {
  if (state[p] == 0) {
    double* d = decomp.col(p);
    int ierr = 0;
    eigen3e_(m, d, d + 3, ierr);
    state[p] = ierr == 0 ? 1 : 2;
  }
  return state[p] == 1;
}

void print_law(int law) {
  if (law == 1) kprint("  * Isotropic-law gradation ");
  if (law == 2) kprint("  * Anisotropic-law gradation ");
  if (law == 3) kprint("  * Mixed-Space  law gradation ");
}

}  // namespace

void gradation3_thread_(int first, int last, int thread, int /*ldc*/, int /*npoin*/, int /*nedge*/, double beta,
                        int law, int pass, double /*inc*/, Cols<const double> coord, Cols<const int> edges,
                        Cols<double> met, Vec1<int> stamps, int /*nthread*/, int* counters, Cols<double> decomp,
                        Vec1<int> state) {
  const double lnb = std::log(beta);
  int corrections = 0;
  for (int e = first; e <= last; ++e) {
    const int i1 = edges(1, e), i2 = edges(2, e);
    if (stamps[i1] < pass && stamps[i2] < pass) continue;
    double* m1 = met.col(i1);
    double* m2 = met.col(i2);
    if (!decomposed(i1, m1, decomp, state)) {
      report_first_end(thread, i1, i2, 1, m1, m2);
      continue;
    }
    if (!decomposed(i2, m2, decomp, state)) {
      report_second_end(thread, i1, i2, m1, m2);
      continue;
    }
    const double* ev1 = decomp.col(i1);
    const double* vec1 = ev1 + 3;
    const double* ev2 = decomp.col(i2);
    const double* vec2 = ev2 + 3;

    // The same step u serves both ends: the growth depends on its length only.
    const double* p1 = coord.col(i1);
    const double* p2 = coord.col(i2);
    const double u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double r = lnb * std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    double g1[6], gv1[3], g2[6], gv2[3];
    am_growmetricdec_(law, lnb, r, u, m1, ev1, vec1, g1, gv1);
    am_growmetricdec_(law, lnb, r, u, m2, ev2, vec2, g2, gv2);

    // Both intersections see the metrics as they were before this edge; the grown metric of an end
    // keeps the eigenvectors of that end's metric.
    double res1[6], res2[6];
    int in1 = 1, in2 = 1, ierr = 0;
    intermet3_g_(m1, ev1, vec1, g2, gv2, vec2, res1, in1, ierr);
    if (ierr != 0) stop_on_first_end(thread, i1, i2, m1, m2, g2);
    intermet3_g_(m2, ev2, vec2, g1, gv1, vec1, res2, in2, ierr);
    if (ierr != 0) {
      report_second_intersection(thread, i1, i2, m1, m2, g1);
      continue;
    }
    if (in1 == 0) {
      std::memcpy(m1, res1, sizeof res1);
      stamps[i1] = pass + 1;
      state[i1] = 0;
      ++corrections;
    }
    if (in2 == 0) {
      std::memcpy(m2, res2, sizeof res2);
      stamps[i2] = pass + 1;
      state[i2] = 0;
      ++corrections;
    }
  }
  counters[thread] += corrections;
}

void gradation3_tp_(int /*ignored*/, Vec1<const int> iopt, int ldc, int npoin, int nedge, double beta, int law,
                    int& maxpass, double inc, Cols<const double> coord, Cols<int> edges, Cols<double> met,
                    Vec1<int> stamps) {
  GradationStage stage;
  vardoa_qsortedge_(nedge, edges.data());
  if (!(beta > 1.0)) {
    kprint("  ## INFO : GRADATION SKIPPED  (SIZE GRADATION ", beta, ")");
    return;
  }
  if (maxpass < 1) maxpass = kDefaultPasses;
  kprint("  Mesh-Gradation ", beta, " law ", law, " iter. max. ", maxpass, " fac. ", inc);
  print_law(law);
  ifilvc_(npoin, stamps.data(), 1);

  int nthread = at(iopt, Iopt::thread_count) > 0 ? at(iopt, Iopt::thread_count) : getnumberofcores_();
  nthread = std::clamp(nthread, 1, kMaxGradThreads);
  stage.pool = initparallel_(nthread);
  if (!stage.pool) stage_failure("CANNOT START THE THREAD POOL ");
  kprint("  # proc = ", nthread);

  // Vertices and edges as loop-index types, the edges depending on both their vertices.
  if (nedge > 0) {
    stage.vertices = newtype_(stage.pool, npoin);
    stage.edges = newtype_(stage.pool, nedge);
    if (!stage.vertices || !stage.edges || !begindependency_(stage.pool, stage.edges, stage.vertices))
      stage_failure("CANNOT BUILD THE EDGE DEPENDENCY TABLE ");
    for (int e = 1; e <= nedge; ++e) {
      if (!adddependency_(stage.pool, e, edges(1, e)) || !adddependency_(stage.pool, e, edges(2, e))) {
        kprint("  ## ERROR: GRADATION3_TP: EDGE ", e, " = ", edges(1, e), edges(2, e), " OUT OF 1 ..", npoin);
        vardoa_internalexit_();
      }
    }
    float stats[2];
    enddependency_(stage.pool, stats);
  }

  std::vector<int> counters(std::size_t(nthread), 0);
  int* counts = counters.data();
  std::vector<double> decomposition;
  std::vector<int> decomposed;
  try {
    decomposition.resize(12 * std::size_t(std::max(npoin, 0)));
    decomposed.assign(std::size_t(std::max(npoin, 0)), 0);
  } catch (const std::bad_alloc&) {
    kprint("  ## ERROR: GRADATION3_TP: CANNOT ALLOCATE THE METRIC DECOMPOSITIONS OF ", npoin, " POINTS ");
    vardoa_memoryexit_();
  }
  const Cols<double> decomp(decomposition.data(), 12);
  const Vec1<int> state(decomposed.data());
  const Cols<const int> list = edges;
  double betak = beta;
  for (int pass = 1;; ++pass) {
    std::fill(counters.begin(), counters.end(), 0);
    if (nedge > 0) {
      try {
        launchparallel_(stage.pool, stage.edges, stage.vertices, gradation3_thread_, 15, ldc, npoin, nedge, betak,
                        law, pass, inc, coord, list, met, stamps, nthread, counts, decomp, state);
      } catch (const FatalExit&) {
        kprint("  ## ERROR: GRADATION3_TP: GRADATION STOPPED AT PASS ", pass, " SIZE GRAD ", betak);
        throw;
      }
    }
    long long c = 0;
    for (int k : counters) c += k;
    kprint(c, " corrections done, size grad ", betak);
    if (inc > 0.0) betak += inc;
    if (c == 0 || pass >= maxpass) break;
  }

  const int stop = 2;
  fchrono2_(&stop, &stage.timer);
  static const char label[] = "   Mesh gradation cpu time ";
  fprinttime2_(label, &stage.timer, long(sizeof label - 1));
}

namespace {

// The growth of the serial mapped gradation: law 1 squares the logarithm's root into the step
// (every size h grows to h + sqrt(ln beta) |u|); laws 2 and 3 are those of the parallel gradation.
void grow_mapped(int law, double lnb, const double* u, double u2, const double* m, const double* ev,
                 const double* vec, double* g, double* gv) {
  if (law == kGrowAnisotropic || law == kGrowMixed) {
    am_growmetricdec_(law, lnb, lnb * std::sqrt(u2), u, m, ev, vec, g, gv);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    const double d = 1.0 + std::sqrt(lnb * u2 * ev[k]);
    gv[k] = ev[k] / (d * d);
  }
  getmet3_(gv, vec, g);
}

bool has_direction(const double* n) { return n[0] != 0.0 || n[1] != 0.0 || n[2] != 0.0; }

}  // namespace

void zub_gradation3_p_(int verbosity, int mapped, int /*ldc*/, int npoin, int /*ignored*/, int nedge, double beta,
                       int law, int& maxpass, double inc, Cols<const double> coord, Cols<const int> edges,
                       Cols<double> met, Vec1<int> stamps, Cols<const double> dir) {
  if (!(beta > 1.0)) {
    if (verbosity > 0) kprint("  ## INFO : GRADATION SKIPPED  (SIZE GRADATION ", beta, ")");
    return;
  }
  if (maxpass < 1) maxpass = kDefaultPasses;
  if (verbosity > 0) {
    kprint("  Mesh-Gradation ", beta, " law ", law, " iter. max. ", maxpass, " fac. ", inc);
    if (law == kGrowAnisotropic)
      kprint("  Anisotropic-law gradation ");
    else if (law == kGrowMixed)
      kprint("  Mixed-Space  law gradation ");
    else
      kprint("  Isotropic-law gradation ");
  }
  ifilvc_(npoin, stamps.data(), 1);
  long long total = 0;
  double betak = beta;
  for (int pass = 1;; ++pass) {
    const double lnb = std::log(betak);
    long long c = 0;
    for (int e = 1; e <= nedge; ++e) {
      const int i1 = edges(1, e), i2 = edges(2, e);
      if (stamps[i1] < pass && stamps[i2] < pass) continue;
      const double* p1 = coord.col(i1);
      const double* p2 = coord.col(i2);
      const double u[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
      const double u2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
      double* m1 = met.col(i1);
      double* m2 = met.col(i2);
      // A and B: each end's metric in the other end's tangent plane. A vertex without direction (a
      // zero vector) meets no other at an angle: its edges are neither turned nor noticed.
      double A[6], B[6];
      std::memcpy(A, m1, sizeof A);
      std::memcpy(B, m2, sizeof B);
      const double* n1 = mapped > 0 ? dir.col(i1) : nullptr;
      const double* n2 = mapped > 0 ? dir.col(i2) : nullptr;
      const bool turned = n1 && has_direction(n1) && has_direction(n2);
      if (turned) {
        const double d = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
        if (d <= 0.7) kprint(" dot ", d);
        int ierr = 0;
        am_alignsurfmet2_(n1, n2, m1, A, ierr);
        am_alignsurfmet2_(n2, n1, m2, B, ierr);
      }
      double evA[3], vecA[9], evB[3], vecB[9], gA[6], gvA[3], gB[6], gvB[3];
      eigen3_(A, evA, vecA);
      eigen3_(B, evB, vecB);
      grow_mapped(law, lnb, u, u2, A, evA, vecA, gA, gvA);
      grow_mapped(law, lnb, u, u2, B, evB, vecB, gB, gvB);
      // The intersections take each end's own decomposition (that of A and B when not turned).
      double ev1[3], vec1[9], ev2[3], vec2[9];
      if (turned) {
        eigen3_(m1, ev1, vec1);
        eigen3_(m2, ev2, vec2);
      } else {
        std::memcpy(ev1, evA, sizeof ev1);
        std::memcpy(vec1, vecA, sizeof vec1);
        std::memcpy(ev2, evB, sizeof ev2);
        std::memcpy(vec2, vecB, sizeof vec2);
      }
      double r1[6], r2[6];
      int f1 = 1, f2 = 1, e1 = 0, e2 = 0;
      intermet3_g_(m1, ev1, vec1, gB, gvB, vecB, r1, f1, e1);
      if (e1 != 0) kprint("  ** internal: intermet3_g fails in zub_gradation3 ! ", e1);
      intermet3_g_(m2, ev2, vec2, gA, gvA, vecA, r2, f2, e2);
      if (e2 != 0) kprint("  ** internal: intermet3_g  fails in zub_gradation3 ! ", e2);
      if (e1 == 0 && f1 == 0) {
        std::memcpy(m1, r1, sizeof r1);
        stamps[i1] = pass + 1;
        ++c;
      }
      if (e2 == 0 && f2 == 0) {
        std::memcpy(m2, r2, sizeof r2);
        stamps[i2] = pass + 1;
        ++c;
      }
    }
    total += c;
    if (verbosity > 0) kprint(c, " corrections done, size grad ", betak);
    if (inc > 0.0) betak += inc;
    if (c == 0 || pass >= maxpass) break;
  }
  if (verbosity > 0) {
    kprint("  Gradation ", beta, " total corrections ", total);
    myflush_(6);
  }
}
