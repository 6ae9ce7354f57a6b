/*
 * Limits how fast sizes grow along mesh edges, on one thread, by shrinking a metric field in
 * place. Each entry point packs its variant into a Setup and hands over to one shared routine,
 * which sweeps the edge list pass after pass until a pass corrects nothing or the pass limit is
 * reached. For an edge, both end metrics are grown across it, then each end is intersected with
 * the metric grown from the other. Corrections show at once to the edges that follow, so the
 * result depends on the order of the list. Vertex marks carry from pass to pass which vertices
 * changed.
 */
#include "metric/am_gradation_serial.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/vardoa_intermet.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Selects the variant: `p` reports the vertex of a failed decomposition and is timed, `bl` grades
// only near small distances, `sd` filters corrections by boundary data and uses another isotropic
// step.
enum class Member { plain, p, bl, sd };

// `dist` and `threshold` are read only for `bl`, `lpoib` and `bconi` only for `sd`; the other
// variants leave them empty.
struct Setup {
  Member member;
  Vec1<const double> dist;
  double threshold = 0.0;
  Vec1<const int> lpoib;
  Cols<const int> bconi;
};

// Decomposes the metric of vertex v: the fatal solver, or for gradation3_p_ the reporting one
// followed by the vertex.
void decompose(const Setup& s, int v, const double* m, double* lam, double* vec) {
  if (s.member != Member::p) {
    eigen3_(m, lam, vec);
    return;
  }
  int ierr = 0;
  eigen3e_(m, lam, vec, ierr);
  if (ierr != 0) {
    kprint(" ## ERROR: INVALID METRIC AT POINT ", v);
    vardoa_internalexit_();
  }
}

// The metric of vertex v grown along e (squared length e2).
void grow(const Setup& s, int v, const double* m, const double* e, double e2, int law, double lnb, double* out) {
  double lam[3], vec[9];
  decompose(s, v, m, lam, vec);
  if (law == 2) {
    // Dividing every eigenvalue by the same factor enlarges all three sizes in one proportion, so
    // the metric keeps its shape as well as its directions.
    const double a = 1.0 + std::sqrt(tumu3_(e, m)) * lnb;
    for (double& l : lam) l /= a * a;
  } else {
    // With size h = 1/sqrt(l), the squared length gives h + sqrt(lnb)|e|, while `sd` gives h +
    // sqrt(lnb |e|). For lnb = 1, |e| = 4 and l = 1, the factor is 5 (size 5) against 3 (size 3).
    const double step = lnb * (s.member == Member::sd ? std::sqrt(e2) : e2);
    for (double& l : lam) {
      // `p` carries on with the magnitude of a negative eigenvalue, which keeps the root real.
      const double x = s.member == Member::p ? std::fabs(l) : l;
      const double coef = 1.0 + std::sqrt(step * x);
      if (s.member == Member::p && !(coef > 0.0)) kprint("  ** internal : invalid coef ! ", l, step);
      l = x / (coef * coef);
    }
  }
  getmet3_(lam, vec, out);
}

// May vertex a take a correction from vertex b?
bool may_correct(const Setup& s, int a, int b) {
  // Under `sd`, a vertex with `lpoib` zero accepts from any neighbour, but a boundary vertex
  // accepts nothing from such a vertex. Between two boundary vertices the lower entry 4 accepts
  // from the higher: 1 takes from 2, not 2 from 1. Equal entries 4 need equal entries 5, and then
  // both directions are open.
  if (s.member != Member::sd) return true;
  const int ba = s.lpoib[a], bb = s.lpoib[b];
  if (ba == 0) return true;
  if (bb == 0) return false;
  const int ta = s.bconi(4, ba), tb = s.bconi(4, bb);
  return ta < tb || (ta == tb && s.bconi(5, ba) == s.bconi(5, bb));
}

[[noreturn]] void stop(int i, int j, const double* mi, const double* g) {
  kprint("  ## ERROR: GRADATION3: CANNOT PERFORM GRADATION ");
  kprint("  EDGE   ", i, j);
  kprint("  METRIC ", i, "=", mi[0], mi[1], mi[2], mi[3], mi[4], mi[5]);
  kprint("  METBIG ", j, "=", g[0], g[1], g[2], g[3], g[4], g[5]);
  vardoa_internalexit_();
}

// The correction of the metric m of vertex i by the metric g grown from j into out; true when it
// changed (out = m otherwise).
bool correct(int i, int j, const double* m, const double* g, double* out) {
  double ev1[3], r1[9], ev2[3], r2[9];
  int incl = 0;
  // The inclusion test comes first so that a metric already within the grown one counts as no
  // correction; otherwise the passes might not settle.
  metincl_(m, ev1, r1, g, ev2, r2, incl);
  std::memcpy(out, m, 6 * sizeof(double));
  if (incl == 1) return false;
  int ierr = 0;
  vardoa_intermet_(m, g, out, ierr);
  if (ierr != 0) stop(i, j, m, g);
  return true;
}

void grade(const Setup& s, int npoin, int nedge, double beta, int law, int& maxpass, double inc,
           Cols<const double> coord, Cols<const int> edges, Cols<double> met, Vec1<int> marks) {
  const bool p = s.member == Member::p, bl = s.member == Member::bl;
  // Written as a negation so that a NaN factor is skipped too. Past this point ln(beta) is
  // positive, which the roots in the growth need. `maxpass` is left as given on this way out.
  if (!(beta > 1.0)) {
    switch (s.member) {
      case Member::plain:
        kprint("  ## INFO : GRADATION SKIPPED ");
        kprint("  SIZE GRADATION ", beta, ")");
        break;
      case Member::p:
        kprint("  ## INFO : GRADATION SKIPPED  (SIZE GRADATION ", beta, ")");
        break;
      case Member::bl:
        kprint("  ## INFO : BL-GRADATION SKIPPED ");
        kprint("  SIZE GRADATION ", beta);
        break;
      case Member::sd:
        kprint("  ## WARNING : INVALID: SIZE GRADATION PARAMETER ", beta);
        break;
    }
    return;
  }
  int64_t timer = 0;
  if (p) {
    const int create = -2, reset = 0, start = 1;
    fchrono2_(&create, &timer);
    fchrono2_(&reset, &timer);
    fchrono2_(&start, &timer);
  }
  if (maxpass < 1) maxpass = 50;
  kprint(bl ? "  Mesh-Gradation BL" : "  Mesh-Gradation ", beta, " law ", law, " iter. max. ", maxpass, " fac. ", inc);
  if (p) kprint(law == 1 ? "  * Isotropic-law gradation " : "  * Anisotropic-law gradation ");
  // A start value of 1 lets pass 2 skip edges whose ends pass 1 left alone; a start value of 2
  // makes pass 2 visit the whole list again, and skipping begins at pass 3.
  if (npoin > 0) ifilvc_(npoin, marks.data(), p ? 1 : 2);
  const double beta0 = beta;
  long long total = 0;
  for (int pass = 1;; ++pass) {
    const double lnb = std::log(beta);
    int ncorr = 0;
    for (int k = 1; k <= nedge; ++k) {
      const int i = edges(1, k), j = edges(2, k);
      if (marks[i] < pass && marks[j] < pass) continue;
      // One end within the threshold is enough to grade the edge, so a vertex just beyond it can
      // still be corrected.
      if (bl && s.dist[i] > s.threshold && s.dist[j] > s.threshold) continue;
      double* mi = met.col(i);
      double* mj = met.col(j);
      const double* pi = coord.col(i);
      const double* pj = coord.col(j);
      const double e[3] = {pj[0] - pi[0], pj[1] - pi[1], pj[2] - pi[2]};
      const double e2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
      double gi[6], gj[6], ni[6], nj[6];
      // Both grown metrics are made before either end is written, so a correction of i cannot come
      // back to j through the same edge.
      grow(s, i, mi, e, e2, law, lnb, gi);
      grow(s, j, mj, e, e2, law, lnb, gj);
      const bool ci = may_correct(s, i, j) && correct(i, j, mi, gj, ni);
      // Since `gi` is already fixed, writing i early does not alter the correction of j. It shows
      // only if that second correction stops the run: i is then already changed, whereas `p` has
      // written neither end.
      if (ci && !p) std::memcpy(mi, ni, sizeof ni);
      const bool cj = may_correct(s, j, i) && correct(j, i, mj, gi, nj);
      if (ci) {
        if (p) std::memcpy(mi, ni, sizeof ni);
        // The value pass + 1 keeps the edges of this vertex active for the rest of this pass and
        // through the next one.
        marks[i] = pass + 1;
        ++ncorr;
      }
      if (cj) {
        std::memcpy(mj, nj, sizeof nj);
        marks[j] = pass + 1;
        ++ncorr;
      }
    }
    total += ncorr;
    kprint(ncorr, " corrections done, size grad ", beta);
    // The raised factor serves the next pass only: beta 1.2 with inc 0.1 grades at 1.2, 1.3, 1.4.
    // Later passes are therefore more lenient, and `beta0` keeps the first value for the summary.
    if (inc > 0.0) beta += inc;
    if (ncorr == 0 || pass >= maxpass) break;
  }
  if (p) {
    const int stop_code = 2, release = -1;
    fchrono2_(&stop_code, &timer);
    static const char label[] = "   Mesh gradation cpu time ";
    fprinttime2_(label, &timer, long(sizeof label - 1));
    fchrono2_(&release, &timer);
  } else {
    kprint(bl ? "  Gradation BL " : "  Gradation ", beta0, " total corrections ", total);
  }
  myflush_(6);
}

}  // namespace

void gradation3_(int npoin, int nedge, double beta, int law, int& maxpass, double inc, Cols<const double> coord,
                 Cols<const int> edges, Cols<double> met, Vec1<int> marks) {
  grade({Member::plain, {}, 0.0, {}, {}}, npoin, nedge, beta, law, maxpass, inc, coord, edges, met, marks);
}

void gradation3_p_(int npoin, int nedge, double beta, int law, int& maxpass, double inc, Cols<const double> coord,
                   Cols<const int> edges, Cols<double> met, Vec1<int> marks) {
  grade({Member::p, {}, 0.0, {}, {}}, npoin, nedge, beta, law, maxpass, inc, coord, edges, met, marks);
}

// `dist` is indexed by vertex number, like `marks`, and is compared directly with `threshold`.
void gradation3_pbl_(int npoin, int nedge, double beta, int law, int& maxpass, double inc,
                     Cols<const double> coord, Cols<const int> edges, Cols<double> met, Vec1<const double> dist,
                     double threshold, Vec1<int> marks) {
  grade({Member::bl, dist, threshold, {}, {}}, npoin, nedge, beta, law, maxpass, inc, coord, edges, met, marks);
}

// `lpoib` maps a vertex to its column in `bconi`, with zero for none, so `bconi` is read only for
// vertices that have a column.
void gradation3sd_(int npoin, int nedge, double beta, int law, int& maxpass, double inc, Cols<const double> coord,
                   Vec1<const int> lpoib, Cols<const int> bconi, Cols<const int> edges, Cols<double> met,
                   Vec1<int> marks) {
  grade({Member::sd, {}, 0.0, lpoib, bconi}, npoin, nedge, beta, law, maxpass, inc, coord, edges, met, marks);
}
