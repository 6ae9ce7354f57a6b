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
// Consecutive edges graded as one block, in list order, by one thread.
constexpr int kBlockEdges = 1024;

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

// The timer, the pool and its loop-index type of one gradation, released on every way out.
struct GradationStage {
  int64_t timer = 0;
  int64_t pool = 0;
  int edges = 0;

  GradationStage() {
    const int create = -2, reset = 0, start = 1;
    fchrono2_(&create, &timer);
    fchrono2_(&reset, &timer);
    fchrono2_(&start, &timer);
  }
  ~GradationStage() {
    if (edges) freetype_(pool, edges);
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

namespace {

// One edge of pass `pass`: each end's metric is intersected with the metric grown from the other
// end; returns the number of ends corrected. Reads and writes only the entries of its two vertices.
int grade_edge(int e, int thread, double lnb, int law, int pass, Cols<const double> coord, Cols<const int> edges,
               Cols<double> met, Vec1<int> stamps, Cols<double> decomp, Vec1<int> state) {
  const int i1 = edges(1, e), i2 = edges(2, e);
  if (stamps[i1] < pass && stamps[i2] < pass) return 0;
  double* m1 = met.col(i1);
  double* m2 = met.col(i2);
  if (!decomposed(i1, m1, decomp, state)) {
    report_first_end(thread, i1, i2, 1, m1, m2);
    return 0;
  }
  if (!decomposed(i2, m2, decomp, state)) {
    report_second_end(thread, i1, i2, m1, m2);
    return 0;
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
    return 0;
  }
  int corrections = 0;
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
  return corrections;
}

// The edges in blocks of consecutive edges of the sorted list, and the blocks in colour classes:
// no two blocks of a class share a vertex, so the blocks of a class can be graded in any order and
// on any number of threads with the same result, each block running its edges in list order (the
// order keeps the vertices a block reads close in memory). Each block takes the smallest colour
// that no earlier block of its vertices has, in the order of the list, so the classes depend on the
// edges alone. `blocks` receives the block numbers (from 0) class by class, `start` the first
// position of each class (one entry more than the classes).
void colour_blocks(int npoin, int nedge, Cols<const int> edges, std::vector<int>& blocks, std::vector<int>& start) {
  const int nblock = (nedge + kBlockEdges - 1) / kBlockEdges;
  const std::size_t np = std::size_t(std::max(npoin, 0)) + 1;
  std::size_t words = 1;  // colour bits per vertex, in 64-bit words
  std::vector<uint64_t> used(np * words, 0);
  std::vector<int> colour(std::size_t(nblock), 0);
  std::vector<uint64_t> taken;
  int ncolour = 0;
  for (int b = 0; b < nblock; ++b) {
    const int e0 = b * kBlockEdges + 1, e1 = std::min(nedge, e0 + kBlockEdges - 1);
    int c = -1;
    while (c < 0) {
      taken.assign(words, 0);
      for (int e = e0; e <= e1; ++e)
        for (int k = 1; k <= 2; ++k) {
          const uint64_t* u = &used[std::size_t(edges(k, e)) * words];
          for (std::size_t w = 0; w < words; ++w) taken[w] |= u[w];
        }
      for (std::size_t w = 0; w < words && c < 0; ++w)
        if (~taken[w] != 0) c = int(64 * w) + __builtin_ctzll(~taken[w]);
      if (c < 0) {  // every colour of the current width is taken around the block: widen
        std::vector<uint64_t> wider(np * 2 * words, 0);
        for (std::size_t p = 0; p < np; ++p)
          std::copy_n(&used[p * words], words, &wider[p * 2 * words]);
        used.swap(wider);
        words *= 2;
      }
    }
    for (int e = e0; e <= e1; ++e)
      for (int k = 1; k <= 2; ++k) used[std::size_t(edges(k, e)) * words + std::size_t(c) / 64] |= uint64_t(1) << (c % 64);
    colour[std::size_t(b)] = c;
    ncolour = std::max(ncolour, c + 1);
  }
  start.assign(std::size_t(ncolour) + 1, 0);
  for (int b = 0; b < nblock; ++b) ++start[std::size_t(colour[std::size_t(b)]) + 1];
  for (int c = 0; c < ncolour; ++c) start[std::size_t(c) + 1] += start[std::size_t(c)];
  blocks.assign(std::size_t(nblock), 0);
  std::vector<int> next(start.begin(), start.end() - 1);
  for (int b = 0; b < nblock; ++b) blocks[std::size_t(next[std::size_t(colour[std::size_t(b)])]++)] = b;
}

// Slices a class is cut into on the pool, per thread.
constexpr int kSlicesPerThread = 4;

}  // namespace

void gradation3_thread_(int first, int last, int thread, int /*ldc*/, int /*npoin*/, int /*nedge*/, double beta,
                        int law, int pass, double /*inc*/, Cols<const double> coord, Cols<const int> edges,
                        Cols<double> met, Vec1<int> stamps, int /*nthread*/, int* counters, Cols<double> decomp,
                        Vec1<int> state) {
  const double lnb = std::log(beta);
  int corrections = 0;
  for (int e = first; e <= last; ++e)
    corrections += grade_edge(e, thread, lnb, law, pass, coord, edges, met, stamps, decomp, state);
  counters[thread] += corrections;
}

void gradation3_tp_(int /*ignored*/, Vec1<const int> iopt, int /*ldc*/, int npoin, int nedge, double beta, int law,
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

  // The edge blocks graded class by class, the blocks of a class shared among the pool's threads:
  // the result does not depend on the thread count or on the schedule.
  std::vector<int> order, start;
  try {
    colour_blocks(npoin, nedge, edges, order, start);
  } catch (const std::bad_alloc&) {
    kprint("  ## ERROR: GRADATION3_TP: CANNOT ALLOCATE THE EDGE CLASSES OF ", nedge, " EDGES ");
    vardoa_memoryexit_();
  }
  const int nslice = nthread * kSlicesPerThread;
  if (nedge > 0) {
    stage.edges = newtype_(stage.pool, nslice);
    if (!stage.edges) stage_failure("CANNOT DECLARE THE EDGE SLICES ");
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
    const double lnbk = std::log(betak);
    for (std::size_t k = 0; k + 1 < start.size(); ++k) {
      const int* cls = order.data() + start[k];
      const int size = start[k + 1] - start[k];
      auto slice = [&](int b, int e, int thread) {
        const int from = int(int64_t(size) * (b - 1) / nslice), to = int(int64_t(size) * e / nslice);
        int corrections = 0;
        for (int j = from; j < to; ++j) {
          const int e0 = cls[j] * kBlockEdges + 1, e1 = std::min(nedge, e0 + kBlockEdges - 1);
          for (int edge = e0; edge <= e1; ++edge)
            corrections += grade_edge(edge, thread, lnbk, law, pass, coord, list, met, stamps, decomp, state);
        }
        counts[thread] += corrections;
      };
      try {
        if (size == 1 || nthread == 1)
          slice(1, nslice, 0);
        else
          tpool::launch(reinterpret_cast<ParallelContext*>(stage.pool), stage.edges, 0, tpool::bodyOf(slice));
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
