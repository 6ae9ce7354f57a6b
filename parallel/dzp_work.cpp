#include "parallel/dzp_work.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "kernel/quality/am_elmet.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/am_chrono.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/lazy_array.hpp"
#include "support/tpool.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The least work of a tetrahedron, in units of its share sK v of the input. Where the target
// coarsens the mesh, (2 sR - sK) v falls towards 0.3 sK v, yet removing the input's elements costs
// about the same wherever they are: in a coarsening to 2.2 to 3.7 times the input's sizes, the
// cost per input tetrahedron of the four workers differed by a tenth where the formula's weight
// varied 2.4 times (and gave the coarse end's pieces a fifth more tetrahedra). A tetrahedron the
// target keeps as it is weighs 3.56 sK v and one it refines more: refinements keep the formula.
constexpr double kRemovalWork = 2.0;

double det6(const double* m) {
  return m[0] * (m[3] * m[5] - m[4] * m[4]) + m[1] * (m[4] * m[2] - m[1] * m[5]) + m[2] * (m[1] * m[4] - m[3] * m[2]);
}

double tet_volume(Cols<const double> x, const int* t) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = x(k + 1, t[1]) - x(k + 1, t[0]);
    v[k] = x(k + 1, t[2]) - x(k + 1, t[0]);
    w[k] = x(k + 1, t[3]) - x(k + 1, t[0]);
  }
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

// The metric in which tetrahedron t is regular with unit edges, in closed form: with the edges
// e1, e2, e3 from its first vertex and D = e1 . (e2 x e3), the rows of the inverse edge matrix are
// r1 = e2 x e3 / D, r2 = e3 x e1 / D, r3 = e1 x e2 / D, and M = (R^T R + s s^T) / 2 with
// s = r1 + r2 + r3 (the edge Gram matrix of the unit regular tetrahedron is (I + 1 1^T) / 2). The
// same tensor as btetmet_'s 6 x 6 solve at a fraction of its cost; a flat tetrahedron goes to
// btetmet_, which reports it.
void unit_metric(Cols<const double> x, const int* t, double* mk) {
  double e[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) e[i][k] = x(k + 1, t[i + 1]) - x(k + 1, t[0]);
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    const double* a = e[(i + 1) % 3];
    const double* b = e[(i + 2) % 3];
    r[i][0] = a[1] * b[2] - a[2] * b[1];
    r[i][1] = a[2] * b[0] - a[0] * b[2];
    r[i][2] = a[0] * b[1] - a[1] * b[0];
  }
  const double d = e[0][0] * r[0][0] + e[0][1] * r[0][1] + e[0][2] * r[0][2];
  if (!(std::fabs(d) > 0) || !std::isfinite(d)) {
    int ierr = 0;
    btetmet_(x, t, mk, ierr);
    return;
  }
  double s[3];
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) r[i][k] /= d;
    s[k] = r[0][k] + r[1][k] + r[2][k];
  }
  static constexpr int ij[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int c = 0; c < 6; ++c) {
    const int a = ij[c][0], b = ij[c][1];
    mk[c] = 0.5 * (r[0][a] * r[0][b] + r[1][a] * r[1][b] + r[2][a] * r[2][b] + s[a] * s[b]);
  }
}

// Ends the run when the pool cannot be had: the estimate cannot be made otherwise.
ParallelContext* pool_or_exit(int threads) {
  ParallelContext* pool = InitParallel(threads);
  if (pool == nullptr) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: CANNOT START THE THREAD POOL OF THE WORK ESTIMATE \n");
    vardoa_internalexit_();
  }
  return pool;
}

void print_census(const ItfReport& r) {
  std::printf("  %10d FACES AT INTERFACE   %10d PREVIOUS FACES AT INTERFACES\n", r.atItf, r.prevItf);
  std::printf("  %10d KEPT                 %10d REMOVED  \n", r.kept, r.removed);
}

}  // namespace

void vardoa_logmet_p(int begin, int end, int thread, void* records) {
  MetWork& w = static_cast<MetWork*>(records)[thread];
  const Cols<const double> met(w.mesh->usrmet1, 6);
  const Cols<double> log(w.logmet, 6);
  for (int v = begin; v <= end; ++v) {
    double lam[3], r[9];
    eigen3_(met.col(v), lam, r);
    double mu[3];
    for (int k = 0; k < 3; ++k) mu[k] = std::log(std::fabs(lam[k]));
    double* l = log.col(v);
    const int ij[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int e = 0; e < 6; ++e) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += mu[k] * r[3 * k + ij[e][0]] * r[3 * k + ij[e][1]];
      l[e] = s;
    }
  }
}

void vardoa_countwork_p(int begin, int end, int thread, void* records) {
  MetWork& w = static_cast<MetWork*>(records)[thread];
  msh& m = *w.mesh;
  const Cols<const double> coord(m.coord, 3), log(w.logmet, 6);
  const Cols<const int> intmat(m.intmat, 4);
  const double quarter[4] = {0.25, 0.25, 0.25, 0.25};
  // The thread's sums go on in locals (the same additions in the same order): written back to the
  // record once, they do not share its cache line with the other threads' records at every step.
  double worksum = w.worksum, cpxsum = w.cpxsum;
  for (int t = begin; t <= end; ++t) {
    m.coltet[t - 1] = 0;
    const int* tet = intmat.col(t);
    double mk[6] = {}, mi[6], mr[6];
    int flag = 0;
    unit_metric(coord, tet, mk);
    interpmetlog_(4, tet, log, quarter, mi);
    intermet3cheap_(mi, mk, mr, flag);
    const double sk = std::sqrt(std::fabs(det6(mk))), si = std::sqrt(std::fabs(det6(mi))),
                 sr = std::sqrt(std::fabs(det6(mr)));
    const double v = std::fabs(tet_volume(coord, tet));
    if (w.measures != nullptr) {
      double* meas = w.measures + 3 * std::size_t(t - 1);
      meas[0] = si * v;
      meas[1] = sk * v;
      meas[2] = sr * v;
    }
    w.work[t - 1] = std::max(2 * sr - sk, kRemovalWork * sk) * v;
    worksum += w.work[t - 1];
    cpxsum += si * v;
  }
  w.worksum = worksum;
  w.cpxsum = cpxsum;
}

namespace {

// The estimate, with the measures into `measures` (3 per tetrahedron) when it is not null.
double metwork(msh& m, double* measures, double& complexity, int threads) {
  complexity = 0;
  if (m.nelem < 1 || m.npoin < 1) return 0;
  // Written by the threads, each on its own vertices, before any is read.
  LazyArray<double> logmet(6 * std::size_t(m.npoin));
  ParallelContext* pool = pool_or_exit(threads);
  PoolStopper guard{pool};
  int nthreads = 0, ntypes = 0;
  GetPoolInformation(pool, &nthreads, &ntypes);
  std::vector<MetWork> recs(std::size_t(std::max(nthreads, 1)));
  for (MetWork& r : recs) r = MetWork{&m, logmet.data(), m.vedge, measures, 0, 0};
  const int tets = NewType(pool, m.nelem), verts = NewType(pool, m.npoin);
  if (tets == 0 || verts == 0 || LaunchParallel(pool, verts, 0, vardoa_logmet_p, recs.data()) < 0 ||
      LaunchParallel(pool, tets, 0, vardoa_countwork_p, recs.data()) < 0) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: THE WORK ESTIMATE COULD NOT BE LAUNCHED \n");
    vardoa_internalexit_();
  }
  double work = 0;
  for (const MetWork& r : recs) {
    work += r.worksum;
    complexity += r.cpxsum;
  }
  return work;
}

}  // namespace

double vardoa_metwork(msh& m, std::vector<double>& measures, double& complexity, int threads) {
  measures.assign(3 * std::size_t(std::max(m.nelem, 0)), 0.0);
  return metwork(m, measures.data(), complexity, threads);
}

double vardoa_metwork(msh& m, double& complexity, int threads) { return metwork(m, nullptr, complexity, threads); }

MetWork* vardoa_allocMetWork(int n) { return new MetWork[std::size_t(std::max(n, 1))](); }

void vardoa_freeMetWork(MetWork* records) {
  if (records == nullptr) return;
  delete[] records[0].logmet;
  delete[] records[0].measures;
  delete[] records;
}

void vardoa_countelem_p(int begin, int end, int thread, void* records) {
  MetWork& w = static_cast<MetWork*>(records)[thread];
  msh& m = *w.mesh;
  double worksum = w.worksum;  // in a local, as in vardoa_countwork_p
  for (int t = begin; t <= end; ++t) {
    m.coltet[t - 1] = 0;
    w.work[t - 1] = 1.0;
    worksum += 1.1;
  }
  w.worksum = worksum;
}

double vardoa_unifwork(msh& m, int threads) {
  if (m.nelem < 1) return 0;
  const int n = threads > 0 ? threads : std::clamp(GetNumberOfCores(), 1, 32);
  ParallelContext* pool = pool_or_exit(n);
  PoolStopper guard{pool};
  std::vector<MetWork> recs(std::size_t(n), MetWork{&m, nullptr, m.vedge, nullptr, 0, 0});
  const int tets = NewType(pool, m.nelem);
  if (tets == 0 || LaunchParallel(pool, tets, 0, vardoa_countelem_p, recs.data()) < 0) {
    std::fprintf(stderr, "  ## ERROR: VARDO.A: THE WORK ESTIMATE COULD NOT BE LAUNCHED \n");
    vardoa_internalexit_();
  }
  double work = 0;
  for (const MetWork& r : recs) work += r.worksum;
  return work;
}

void vardoa_reportwork(const msh& m, const std::vector<double>& measures) {
  std::map<int, std::array<double, 3>> sums;
  for (int t = 1; t <= m.nelem && 3 * std::size_t(t) <= measures.size(); ++t) {
    auto& s = sums[m.coltet[t - 1]];
    for (int k = 0; k < 3; ++k) s[std::size_t(k)] += measures[3 * std::size_t(t - 1) + std::size_t(k)];
  }
  for (const auto& [id, s] : sums) {
    if (!(s[0] > 0)) continue;
    std::printf("  domain %4d  detM = %lg detK =  %lg detI =  %lg  => works without optim %lg  => works with optim %lg \n",
                id, s[0], s[1], s[2], 2 * s[2] - s[0] - s[1], 2 * s[2] - s[1]);
  }
}

void vardoa_reportitf_p(int begin, int end, int thread, void* records) {
  ItfReport& r = static_cast<ItfReport*>(records)[thread];
  const msh& m = *r.mesh;
  const Cols<const int> esuel(m.esuel, 4);
  // Counted in locals, written to the record once: the records of the threads share cache lines.
  int32_t atItf = r.atItf, prevItf = r.prevItf, kept = r.kept, removed = r.removed;
  for (int t = begin; t <= end; ++t) {
    for (int k = 1; k <= 4; ++k) {
      const int n = esuel(k, t);
      if (n <= 0 || n > t) continue;
      const bool now = m.coltet[t - 1] != m.coltet[n - 1];
      atItf += now;
      if (r.previous[t - 1] != r.previous[n - 1]) {
        ++prevItf;
        if (now) ++kept;
        else ++removed;
      }
    }
  }
  r.atItf = atItf;
  r.prevItf = prevItf;
  r.kept = kept;
  r.removed = removed;
}

ItfReport vardoa_reportitf(const msh& m, const int32_t* previous, int threads) {
  ItfReport sum{&m, previous, 0, 0, 0, 0};
  const int n = threads > 0 ? threads : std::clamp(GetNumberOfCores(), 1, 32);
  if (m.nelem >= 1) {
    ParallelContext* pool = pool_or_exit(n);
    PoolStopper guard{pool};
    std::vector<ItfReport> recs(std::size_t(n), ItfReport{&m, previous, 0, 0, 0, 0});
    const int tets = NewType(pool, m.nelem);
    if (tets == 0 || LaunchParallel(pool, tets, 0, vardoa_reportitf_p, recs.data()) < 0) {
      std::fprintf(stderr, "  ## ERROR: VARDO.A: THE INTERFACE CENSUS COULD NOT BE LAUNCHED \n");
      vardoa_internalexit_();
    }
    for (const ItfReport& r : recs) {
      sum.atItf += r.atItf;
      sum.prevItf += r.prevItf;
      sum.kept += r.kept;
      sum.removed += r.removed;
    }
  }
  std::printf(" NbrProc %d \n", n);
  print_census(sum);
  return sum;
}

ItfReport vardoa_matchitf(const msh& m, const int32_t* previous) {
  ItfReport sum{&m, previous, 0, 0, 0, 0};
  if (m.nelem >= 1) vardoa_reportitf_p(1, m.nelem, 0, &sum);
  print_census(sum);
  return sum;
}
