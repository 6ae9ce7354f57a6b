/*
 * Fills one metric tensor per vertex in stages, each working on what the previous one left: a
 * uniform base, quadric fits on approximated surfaces, averaged triangle metrics on recovered
 * ones, then gradation and propagation into the volume. Both public entry points run the same body
 * and differ by one switch, which drops the last two stages for curved boundaries. The work arrays
 * X, Y and own are shared between the stages, and X changes meaning from deviation to area weight
 * to distance, so the stages cannot be reordered freely. The propagation loop is a separate
 * function so that it can run in index ranges on a thread pool.
 */
#include "metric/am_surfm.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geometry/am_surfqm.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_elmet.hpp"
#include "kernel/quality/am_growmetric.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_gradation.hpp"
#include "metric/am_metexp.hpp"
#include "metric/am_walldist.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"
#include "support/uti_liblapack.hpp"

namespace {

constexpr double kSrfGrowth = 0.4054651081081644;  // ln 1.5, the growth of the volume propagation
constexpr int kSrfInvalidShown = 5;                // invalid face metrics reported one by one
constexpr double kSrfLongEdge = 0.5;               // 1 / (the remesher's longest edge, sqrt 2)^2

// The flag acts as two bits: 1 asks for recovery, 2 for approximation, and 3 for both, so a
// surface with flag 3 passes both tests.
bool srf_approximated(int flag) { return flag >= 2; }
bool srf_recovered(int flag) { return flag == 1 || flag == 3; }

// One line per run of consecutive flagged references (list-directed, or with `fixed` the numbers in
// columns of 10); the number of flagged references.
int srf_report_runs(const std::vector<int>& flag, bool (*flagged)(int), const char* what, bool fixed) {
  // Flags 1 1 0 1 tested for recovery print one line for 1-2 and one for 4, and return 3. Setting
  // s to the end of the run lets the loop go on after it.
  int count = 0;
  const int n = int(flag.size());
  for (int s = 1; s <= n; ++s) {
    if (!flagged(flag[std::size_t(s - 1)])) continue;
    int e = s;
    while (e < n && flagged(flag[std::size_t(e)])) ++e;
    if (fixed && e > s)
      kprintf("  surfaces %10d%10s%10d%10s%s\n", s, "-", e, "", what);
    else if (fixed)
      kprintf("  surface  %10d%30s%s\n", s, "", what);
    else if (e > s)
      kprint("  surfaces ", s, "-", e, what);
    else
      kprint("  surface  ", s, what);
    count += e - s + 1;
    s = e;
  }
  return count;
}

// A tensor entry scales as one over a length squared, so dividing by f^2 multiplies the sizes by
// f: f = 2 quarters the entries and doubles the sizes.
void srf_scale(double* m, double f) {
  const double d = 1.0 / (f * f);
  for (int k = 0; k < 6; ++k) m[k] *= d;
}

// The factor of the surface of owner s (1 for an owner outside the references).
double srf_factor(const std::vector<double>& factor, int s) {
  return s >= 1 && s <= int(factor.size()) ? factor[std::size_t(s - 1)] : 1.0;
}

// The pool of the propagation and its loop-index type, released on every way out.
struct SrfPool {
  // The index type belongs to the pool, so the destructor frees it before stopping the pool. A
  // type of 0 means that none was created.
  ParallelContext* pool = nullptr;
  int type = 0;
  ~SrfPool() {
    if (type) FreeType(pool, type);
    StopParallel(pool);
  }
};

}  // namespace

void am_propalsrfmet_(int first, int last, int, Cols<const double> coord, Cols<double> srfmet, Vec1<const int> lpoib,
                      Cols<const int> bface, Cols<const double> norfa, Vec1<const int> nearest, int law,
                      double lnbeta) {
  for (int i = first; i <= last; ++i) {
    const int e = nearest[i];
    // Boundary vertices are skipped because their metrics are the input of the interpolation. As
    // each call writes inner vertices of its own range, ranges can run at the same time without
    // one reading what another writes.
    if (lpoib[i] != 0 || e <= 0) continue;
    const double* x = coord.col(i);
    double dist = 0.0, bary[3] = {0, 0, 0}, foot[3] = {0, 0, 0};
    int ans = 0, icase = 0;
    isinface2loc_(3, 4, coord.data(), bface.col(e), norfa.col(e), x, dist, bary, foot, ans, icase);
    double sum = 0.0;
    // A foot outside the triangle gives negative weights, which are cut to 0 before the rest is
    // rescaled to sum 1: (-0.2, 0.7, 0.5) becomes about (0, 0.583, 0.417). The interpolation
    // therefore never extrapolates beyond the three vertex metrics.
    for (double& b : bary) sum += (b = std::max(b, 0.0));
    // When no weight is positive, or the sum is NaN, the three vertices count equally, which also
    // avoids a division by zero.
    if (!(sum > 0.0)) bary[0] = bary[1] = bary[2] = 1.0, sum = 3.0;
    for (double& b : bary) b /= sum;
    double* m = srfmet.col(i);
    interpmet_(3, bface.col(e), srfmet, bary, m);
    const double d[3] = {x[0] - foot[0], x[1] - foot[1], x[2] - foot[2]};
    const double r = lnbeta * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double ev[3], evec[9], grown[6], gv[3];
    int ierr = 0;
    // The result goes to a separate array, so when the growth fails the vertex keeps the
    // interpolated metric without growth.
    am_growmetric_(law, lnbeta, 0.0, r, d, m, ev, evec, grown, gv, ierr);
    if (ierr == 0)
      for (int k = 0; k < 6; ++k) m[k] = grown[k];
  }
}

namespace {

// The body of both surface metrics; `curved` selects the differences of am_surfmp2_.
int surfm_body(const RefOptions* opts, Vec1<const int> iopt, Vec1<double> dopt, const SurfmMesh& mesh,
               Cols<double> srfmet, SurfmOut out, bool curved) {
  // A negative surface count is taken as 0, since it sizes the flag and factor vectors below.
  const int npoin = mesh.npoin, nface = mesh.nface, nsurf = std::max(mesh.nsurf, 0);
  const Cols<const double> coord = mesh.coord;
  const Cols<const int> bface = mesh.bface;
  const Vec1<const int> lfasu = mesh.lfasu;
  if (curved && !gmfwrtmsh_("bkdbg.meshb", 3, npoin, 0, nface, coord, mesh.intmat, bface))
    gmf_debug_unwritten("bkdbg.meshb");

  // 1. Surface flags, size factors, the extent of the boundary vertices.
  std::vector<int> flag(std::size_t(nsurf), 0);
  // With null opts the flags stay 0, so both surface stages are skipped, nflag stays 0 and the
  // field remains the base metric.
  if (opts && nsurf > 0) zub_tagsurfmetric_(opts, nsurf, flag.data());
  // Triangle references outside 1..nsurf count as not flagged, which keeps every lookup inside the
  // vector.
  auto flag_of = [&](int r) { return r >= 1 && r <= nsurf ? flag[std::size_t(r - 1)] : 0; };
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int b = 1; b <= mesh.nbpoi; ++b) {
    const double* x = coord.col(mesh.bconi(1, b));
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], x[k]), hi[k] = std::max(hi[k], x[k]);
  }
  double extent = 0.0;
  for (int k = 0; k < 3 && mesh.nbpoi > 0; ++k) extent = std::max(extent, hi[k] - lo[k]);
  // The ratio is copied here, before the recovery stage resets the slot in dopt to 1; both stages
  // scale with this copy.
  const std::vector<double> factor(std::size_t(nsurf), at(dopt, Dopt::size_ratio));

  // 2. The base metric everywhere.
  const double hmax = at(dopt, Dopt::hmax) > 0.0 ? at(dopt, Dopt::hmax) : extent;
  if (!(hmax > 0.0)) {
    kprint("  ## ERROR: AM_SURFM: NO MAXIMAL SIZE: THE BOUNDARY HAS NO EXTENT ");
    vardoa_internalexit_();
  }
  const double m0 = 1.0 / (hmax * hmax);
  // X and Y start at 0 and own at 0, which means that no flagged surface has claimed the vertex
  // yet.
  std::vector<double> wx(std::size_t(std::max(npoin, 0)), 0.0), wy(wx.size(), 0.0);
  std::vector<int> owner(std::size_t(std::max({npoin, nface, 1})), 0);
  const Vec1<double> X(wx.data()), Y(wy.data());
  const Vec1<int> own(owner.data());
  for (int p = 1; p <= npoin; ++p) sethmax3_(srfmet.col(p), m0);

  // 3, 4. Banner and tolerance.
  kline("   ");
  kprint("  Surface metric estimate ");
  kprint("  Metric-growth factor   ", at(dopt, Dopt::size_ratio));
  const double t = at(dopt, Dopt::geometric_tolerance), a = at(dopt, Dopt::angular_tolerance);
  if (t > 0.0) kprint("  global tolerance  used  ", t);
  if (a > 0.0) kprint("  angular tolerance  used ", a);
  double eps = std::min(1.0, t * t);
  // The smaller of the two tolerances wins. An angle of 20 gives 0.25 (1 - 0.9398), about 0.015,
  // so it overrides a global tolerance of 0.2 (eps 0.04) but not one of 0.1 (eps 0.01).
  if (a > 0.0) eps = std::min(eps, 0.25 * (1.0 - std::fabs(std::cos(3.14 * a / 180.0))));
  // The chord rule keeps the middle of a unit edge within eps R of the surface, but the remesher
  // keeps edges up to sqrt 2 in the metric, and the centre of a triangle sags a third further than
  // the middles of its edges: an adapted sphere sagged by twice eps R. A given tolerance is
  // therefore asked of the longest edge kept: the fits get the tolerance e whose chord size is that
  // of eps divided by sqrt 2 (e (2 - e) = eps (2 - eps) / 2), so that a triangle whose edges are at
  // most sqrt 2 in the metric keeps its centre within 4/3 eps R, and a unit one within 2/3 eps R.
  // No tolerance (eps 1) stays as it is.
  if (eps < 1.0) eps = 1.0 - std::sqrt(1.0 - kSrfLongEdge * eps * (2.0 - eps));

  // 5, 6. Approximation surfaces.
  int nflag = 0;
  const int napp = srf_report_runs(flag, srf_approximated, " surface-approximation ", curved);
  nflag += napp;
  std::vector<int> pstamp, fstamp;
  StampCounter counter;
  if (napp == 0) {
    kprint("  no surface flagged for surface approximation ");
  } else {
    pstamp.assign(std::size_t(std::max(npoin, 1)), 0);
    fstamp.assign(std::size_t(std::max(nface, 1)), 0);
    counter.attach(pstamp.data(), &mesh.npoin);
    counter.attach(fstamp.data(), &mesh.nface);
    SurfqmLaw law;
    law.m0 = m0;
    law.eps = eps;
    law.hmin = at(dopt, Dopt::hmin);
    law.hmax = at(dopt, Dopt::hmax) > 0.0 ? at(dopt, Dopt::hmax) : hmax;
    law.law = at(iopt, Iopt::anisotropic);
    law.ratio = at(dopt, Dopt::rmax);
    int nwarn = 0;
    for (int k = 1; k <= nface; ++k) {
      if (bface(1, k) <= 0 || !srf_approximated(flag_of(lfasu[k]))) continue;
      for (int j = 1; j <= 3; ++j) {
        const int v = bface(j, k);
        // A vertex is fitted once, from the first approximated triangle that reaches it, and that
        // triangle's surface becomes its owner. It is marked whatever ierr says, so a fit that
        // fails is not tried again from the next triangle.
        if (own[v] != 0) continue;
        double dev = 0.0, hgt = 0.0;
        int ierr = 0;
        surfqm0_(*mesh.edges, coord, bface, lfasu, mesh.fsufa, mesh.norfa, mesh.lpoib, Vec1<int>(pstamp.data()),
                 Vec1<int>(fstamp.data()), counter, nsurf, Vec1<const int>(flag.data()), v, k, law, srfmet.col(v), dev,
                 hgt, nwarn, ierr);
        Y[v] = hgt;
        X[v] = dev;
        own[v] = lfasu[k];
      }
    }
    for (int p = 1; p <= npoin; ++p)
      if (own[p] > 0) srf_scale(srfmet.col(p), srf_factor(factor, own[p]));
  }

  // 7, 8. Recovery surfaces.
  kline("    ");
  kprint("  Recovering surface metric ");
  kprint("  Metric-growth factor   ", at(dopt, Dopt::size_ratio));
  // The sign selects the rule: a positive value is the normal size itself, and the others choose a
  // mean, maximal or minimal size by threshold. For example -2.5 is above -3 and not above -2, so
  // it reports the maximal size; 0 and -1 report the minimal one.
  const double hn = at(dopt, Dopt::normal_size);
  if (hn > 0.0)
    kprint(" Normal size ", hn);
  else if (hn <= -3.0)
    kprint("  Mean size on normal direction ");
  else if (hn <= -2.0)
    kprint("  Maximal size on normal direction ");
  else
    kprint("  Minimal size on normal direction ");
  const int nrec = srf_report_runs(flag, srf_recovered, " recovered ", curved);
  nflag += nrec;
  if (nrec == 0) {
    kprint("  no surface flagged for surface metric recovery  ");
  } else {
    std::vector<double> face(6 * std::size_t(std::max(nface, 1)), 0.0);
    std::vector<double> acc(6 * std::size_t(std::max(npoin, 1)), 0.0);
    const Cols<double> fmet(face.data(), 6), lacc(acc.data(), 6);
    int ninv = 0;
    if (curved) kprint(" call to bfacemet have nface = ", nface);
    bfacemet_(nface, coord, bface, fmet, hn, ninv);
    if (curved && ninv > 0) {
      kprint(" BFACEMET IERRO > 0 ", ninv);
      vardoa_internalexit_();
    }
    // The count restarts because the loop below tests each face again and does its own counting;
    // keeping the count of bfacemet_ would mix the two.
    ninv = 0;
    if (curved) {
      kprint(" pre here ");
      getlogmet_(nface, fmet);
      kprint(" post here ");
    }
    // Does face by face what getlogmet_ does for the curved case, so that an invalid face can be
    // reported by number and the run can go on.
    for (int k = 1; k <= nface && !curved; ++k) {
      if (bface(1, k) <= 0) continue;
      double* m = fmet.col(k);
      double ev[3], evec[9];
      int ierr = 0;
      eigen3e_(m, ev, evec, ierr);
      const double bad = ierr != 0 ? -1.0 : std::min({ev[0], ev[1], ev[2]});
      // The logarithm needs three positive eigenvalues. The negated test also rejects NaN, and the
      // -1 set after a failed decomposition is just the value printed.
      if (ierr != 0 || !(bad > 0.0)) {
        if (++ninv <= kSrfInvalidShown) {
          kprint("  ## ERROR: GETLOGMET: INVALID METRIC FIELD AT FACE ", k);
          kprint("            EIG-VAL < 0 ", bad);
        }
        // Zero in logarithms is the identity tensor, not an absent one: the triangle still adds
        // its area to the weights of its vertices below.
        for (int c = 0; c < 6; ++c) m[c] = 0.0;
        continue;
      }
      for (double& l : ev) l = std::log(l);
      getmet3_(ev, evec, m);
    }
    if (ninv > 0) kprint("  ## WARNING : AM_SURF: ", ninv, " INVALID/SLIVER TRIANGLE DETECTED");
    // X still holds the deviations of the approximation stage; left in place they would be counted
    // as area and mark vertices that no recovered triangle touches.
    std::fill(wx.begin(), wx.end(), 0.0);
    for (int k = 1; k <= nface; ++k) {
      if (bface(1, k) <= 0 || !srf_recovered(flag_of(lfasu[k]))) continue;
      const double w = airtri3_(coord, bface.col(k));
      const double* m = fmet.col(k);
      for (int j = 1; j <= 3; ++j) {
        const int v = bface(j, k);
        double* l = lacc.col(v);
        for (int c = 0; c < 6; ++c) l[c] += w * m[c];
        X[v] += w;
        // The last recovered triangle visited sets the owner, replacing one left by the
        // approximation stage.
        own[v] = lfasu[k];
      }
    }
    for (int p = 1; p <= npoin; ++p) {
      // A vertex without recovered area is left as it is, with its fitted or base metric, and no
      // division by zero occurs.
      if (!(X[p] > 0.0)) continue;
      double* l = lacc.col(p);
      for (int c = 0; c < 6; ++c) l[c] /= X[p];
      getexpmet_(1, Cols<double>(l, 6));
      double* m = srfmet.col(p);
      // The mean replaces the tensor instead of adding to it, so a size factor already applied by
      // the approximation stage is dropped and the one below is not applied twice.
      for (int c = 0; c < 6; ++c) m[c] = l[c];
      srf_scale(m, srf_factor(factor, own[p]));
    }
    // This writes to the caller's array: a second call with the same dopt would find a factor of 1
    // and not scale the sizes again.
    if (at(dopt, Dopt::size_ratio) != 1.0) at(dopt, Dopt::size_ratio) = 1.0;
  }

  // 9. Gradation along the surface edges, then the propagation into the volume; none on a curved
  // boundary.
  if (nflag > 0 && curved) kprint(" *********************** GRADATION REMOVED ***************** ");
  if (nflag > 0 && !curved) {
    setbase_(npoin, mesh.nelem, mesh.intmat, mesh.base);
    // At most three edges a triangle: the list cannot overflow.
    const int medge = 3 * std::max(nface, 1);
    std::vector<int> edges(2 * std::size_t(medge), 0), head(std::size_t(std::max(npoin, 1)), 0);
    int nedge = 0, ierr = 0;
    getedgfr_fa_(npoin, nface, medge, nedge, bface, Cols<int>(edges.data(), 2), Vec1<int>(head.data()), ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: AM_SURFM: THE EDGE LIST OF THE SURFACE OVERFLOWS ", medge);
      vardoa_internalexit_();
    }
    kprint("  am_surf: gradation of surface metric  ", nedge);
    int maxpass = 50;
    gradation3_tp_(0, iopt, 3, npoin, nedge, 2.0, kGrowMixed, maxpass, 0.1, coord, Cols<int>(edges.data(), 2),
                   srfmet, own);
    int prop = 0;
    am_getpropasrfmet_(0, iopt.data(), dopt.data(), prop);
    // The propagation has to follow the gradation, since the inner vertices interpolate the
    // boundary metrics as they stand at that moment.
    if (prop >= 1) {
      kprint("  propagating surface metric to volume ");
      std::vector<int> fflag(std::size_t(std::max(nface, 1)), 0);
      // Either kind of flag makes a triangle a candidate for the nearest search.
      for (int k = 1; k <= nface; ++k) fflag[std::size_t(k - 1)] = flag_of(lfasu[k]) > 0 ? 1 : 0;
      kprint("  implicit distance ");
      std::vector<int> nearest(std::size_t(std::max(npoin, 1)), 0), w1(nearest.size()), w2(nearest.size());
      std::vector<int> pmark(std::size_t(std::max(npoin, 1)), 0), fmark(std::size_t(std::max(nface, 1)), 0);
      StampCounter dcount;
      dcount.attach(pmark.data(), &mesh.npoin);
      dcount.attach(fmark.data(), &mesh.nface);
      int status = 0;
      // From here X holds distances; its area weights are no longer needed once the recovery stage
      // is over.
      impdistface_(3, 4, npoin, mesh.nelem, nface, coord, mesh.intmat, 0, bface, mesh.fsufa, Vec1<const int>(),
                   mesh.norfa, Vec1<const int>(fflag.data()), dcount, Vec1<int>(pmark.data()),
                   Vec1<int>(fmark.data()), 0.0, X, Vec1<int>(nearest.data()), 0, nullptr, Vec1<int>(w1.data()),
                   Vec1<int>(w2.data()), status);
      kprint("  volume propagation  ");
      const int threads = at(iopt, Iopt::thread_count);
      SrfPool sp;
      sp.pool = InitParallel(threads >= 1 ? threads : 0);
      if (sp.pool) sp.type = NewType(sp.pool, npoin);
      const Vec1<const int> near(nearest.data());
      // The type stays 0 both when there is no pool and when the type could not be created, so one
      // test covers the two failures.
      if (sp.type) {
        auto body = [&](int b, int e, int th) {
          am_propalsrfmet_(b, e, th, coord, srfmet, mesh.lpoib, bface, mesh.norfa, near, kGrowAnisotropic,
                           kSrfGrowth);
        };
        tpool::launch(sp.pool, sp.type, 0, tpool::bodyOf(body));
      } else {
        // No pool to be had: the same loop on the calling thread.
        am_propalsrfmet_(1, npoin, 0, coord, srfmet, mesh.lpoib, bface, mesh.norfa, near, kGrowAnisotropic,
                         kSrfGrowth);
      }
      // These copies are made inside the propagation branch, so without propagation the caller's
      // nearest and dist arrays are left untouched. The triangle numbers stay counted from 1,
      // while the output arrays are indexed from 0.
      if (out.nearest)
        for (int p = 1; p <= npoin; ++p) out.nearest[p - 1] = nearest[std::size_t(p - 1)];
      if (out.dist)
        for (int p = 1; p <= npoin; ++p) out.dist[p - 1] = X[p];
    }
  }
  // Vertices that were not fitted report a height of 0, the start value of Y.
  if (out.height)
    for (int p = 1; p <= npoin; ++p) out.height[p - 1] = Y[p];

  // 10.
  if (at(iopt, Iopt::anisotropic) == 0) aniso2iso_(npoin, srfmet);
  kprint("  am_surf: end of module ");
  kline("");
  return nflag;
}

}  // namespace

int am_surfm_(const RefOptions* opts, Vec1<const int> iopt, Vec1<double> dopt, const SurfmMesh& mesh,
              Cols<double> srfmet, SurfmOut out) {
  return surfm_body(opts, iopt, dopt, mesh, srfmet, out, false);
}

// Shares its body with am_surfm_, so a change to the fitting or averaging stages affects flat and
// curved boundaries alike.
int am_surfmp2_(const RefOptions* opts, Vec1<const int> iopt, Vec1<double> dopt, const SurfmMesh& mesh,
                Cols<double> srfmet, SurfmOut out) {
  return surfm_body(opts, iopt, dopt, mesh, srfmet, out, true);
}
