/*
 * Places new surface points on background surfaces and slides them along an edge until its metric
 * length fits. am_cresurfpoin_ fills the candidate's rows, updatesrfpos_ projects them first on
 * the metric background and then on the geometric one, and adapsrflen2_ repeats that projection at
 * trial points. A SrfCandidate carries only pointers, so these routines write straight into the
 * caller's rows, even in trials that fail. The links one placement leaves in bconi are the start
 * triangles of the next, so adapsrflen2_ can move only a candidate that was placed before.
 */
#include "kernel/surface/am_srfplace.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/geometry/am_subline.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kFar = double(1e20f);
constexpr int kBallCap = 2056;

// Locates x on background s (reference iref) from triangle `from`: the host (0 when none) with its
// absolute weights scaled to sum 1 and the closest point.
int locate(const SrfBackground& s, const double* x, const double* nor, int iref, int from, double* w, double* foot) {
  // A search needs a start triangle and the stamp counter of the background; lacking either, it
  // counts as not located.
  if (from < 1 || s.counter == nullptr) return 0;
  const LocSurface l = loc_surface_of(s);
  int host = 0, ierr = 0;
  double dist = kFar;
  am_surloc0_(l, *s.counter, s.fmark, x, nor, iref, from, host, w, foot, dist, 0, ierr);
  if (ierr != 0 || host < 1) return 0;
  const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]);
  // Absolute values keep the weights usable for blending when x lies slightly outside its host:
  // (0.6, 0.5, -0.1) has sum 1.2 and becomes about (0.5, 0.417, 0.083). If all are zero, the three
  // vertices share equally.
  for (int k = 0; k < 3; ++k) w[k] = sum > 0.0 ? std::fabs(w[k]) / sum : 1.0 / 3.0;
  return host;
}

void tiny_metric(double* met) {
  // Entries 0, 3 and 5 are the diagonal of the symmetric matrix. Lengths measured in it are 1e-15
  // times the Euclidean ones, so it asks for practically no refinement while staying positive
  // definite.
  met[0] = met[3] = met[5] = 1e-30;
  met[1] = met[2] = met[4] = 0.0;
}

// The candidate's rows saved and put back.
struct Saved {
  // Copies of the values, not of the pointers: the candidate's rows are overwritten by each trial
  // placement.
  double x[3], met[6], bconr[5];
  int bconi[6];
  void take(const SrfCandidate& c) {
    std::memcpy(x, c.x, sizeof x), std::memcpy(met, c.met, sizeof met);
    std::memcpy(bconr, c.bconr, sizeof bconr), std::memcpy(bconi, c.bconi, sizeof bconi);
  }
  void give(const SrfCandidate& c) const {
    std::memcpy(c.x, x, sizeof x), std::memcpy(c.met, met, sizeof met);
    std::memcpy(c.bconr, bconr, sizeof bconr), std::memcpy(c.bconi, bconi, sizeof bconi);
  }
};

}  // namespace

SrfPlaceCtx srfplace_of(const SrfEdgeMesh& m) {
  SrfPlaceCtx p;
  // geomet is not set here and stays null, so without a metric background updatesrfpos_ leaves the
  // candidate's metric as it was.
  p.geo = m.place.srf;
  p.metsrf = m.place.metsrf;
  p.logmet = m.place.logmet;
  p.mesh = m.cav.mesh;
  p.sizes = m.sizes;
  return p;
}

void updatesrfpos_(const SrfPlaceCtx& p, SrfCandidate c, int ifmet, int ipgeo, int& ifgeo, int& ierr) {
  // Failure is assumed until the last line, so each early return reports it. A failure on the
  // geometric background comes after the metric step has already changed x, met and bconi[5]; a
  // caller that tries again must restore the rows first.
  ierr = 1;
  const bool metric_back = p.metsrf != nullptr && p.logmet.data() != nullptr && p.metsrf->nfacb > 0;
  if (p.geo == nullptr || ipgeo < 1 || c.bconi[3] != 2 || (metric_back && ifmet < 1)) return;
  const int iref = c.bconi[4];
  const double* nor = c.bconr + 2;
  double w[3], foot[3];
  if (metric_back) {
    const SrfBackground& ms = *p.metsrf;
    const int host = locate(ms, c.x, nor, iref, ifmet, w, foot);
    if (host < 1) return;
    interpmetlog_(3, ms.bfasb.col(host), p.logmet, w, c.met);
    if (p.sizes != nullptr) p.sizes(p.mesh, iref, foot, c.met);
    // The geometric search below starts from this projected point, not from the incoming one.
    for (int q = 0; q < 3; ++q) c.x[q] = foot[q];
    c.bconi[5] = host;
  }
  const SrfBackground& g = *p.geo;
  // A start triangle given by the caller wins; the germ of ipgeo is the fallback, which is why
  // ipgeo was checked before.
  if (ifgeo <= 0) ifgeo = g.fagermb[ipgeo];
  const int host = locate(g, c.x, nor, iref, ifgeo, w, foot);
  if (host < 1) return;
  if (!metric_back && p.geomet.data() != nullptr) interpmet_(3, g.bfasb.col(host), p.geomet, w, c.met);
  int index = 1, jerr = 0;
  double blend[3];
  projnormal_(6, 5, g.npoib, 4, g.lpobb, g.bboni, g.bbonr, g.bfasb.col(host), g.rfacb.col(host), w, index, blend, jerr);
  if (jerr != 0) {
    ierr = jerr;
    return;
  }
  // The normal is replaced only now because nor points into this same row and both searches had to
  // use the incoming one.
  for (int q = 0; q < 3; ++q) c.x[q] = foot[q], c.bconr[2 + q] = blend[q];
  c.bconi[1] = g.bfasb(index, host);
  c.bconi[2] = host;
  ifgeo = host;
  ierr = 0;
}

void adapsrflen2_(const SrfPlaceCtx& p, double target, const double* p0, const double* m0, SrfCandidate c, int& ierr) {
  ierr = 0;
  Saved first;
  first.take(c);
  double l1 = 0.0, l2 = 0.0;
  double len = getlenedg4_(p0, m0, c.x, c.met, l1, l2);
  const double lo_len = 0.9 * target, hi_len = 1.1 * target;
  if (len >= lo_len && len <= hi_len) return;
  // the placement of a point of the segment from the saved rows
  auto place_at = [&](const Saved& from, const double* x) {
    // Each trial starts again from the same saved rows, so its start triangles and metric do not
    // depend on the trial before.
    from.give(c);
    for (int q = 0; q < 3; ++q) c.x[q] = x[q];
    int ifgeo = from.bconi[2], jerr = 0;
    updatesrfpos_(p, c, from.bconi[5], from.bconi[1], ifgeo, jerr);
    return jerr == 0;
  };
  Saved base = first;  // the far end of the segment
  if (len < lo_len) {
    // Aiming at twice the target makes the point overshoot, which gives the bisection a far end.
    // With target 1 and both end lengths 0.5, t is 4 and the length becomes 2 if the metric is
    // constant. The floor 1e-300 avoids a division by zero.
    const double t = 2.0 * target / std::max(std::min(l1, l2), 1e-300);
    double x[3];
    for (int q = 0; q < 3; ++q) x[q] = p0[q] + t * (first.x[q] - p0[q]);
    if (!place_at(first, x)) {
      ierr = 1;
      return;
    }
    len = getlenedg4_(p0, m0, c.x, c.met, l1, l2);
    if (len < lo_len) {
      ierr = 2;
      return;
    }
    if (len <= hi_len) return;
    base.take(c);
  }
  // The parameter runs from p0 at 0 to base at 1, and base is too long here, so the wanted point
  // is bracketed. For a length of 2 in a constant metric and target 1, t = 0.5 hits at once.
  double lo = 0.0, hi = 1.0, t = 0.0;
  am_finddx_(l1, l2, target, t);
  if (!(t > 0.0 && t < 1.0)) t = 0.5;
  for (int step = 0; step < 30; ++step) {
    double x[3];
    for (int q = 0; q < 3; ++q) x[q] = (1.0 - t) * p0[q] + t * base.x[q];
    if (!place_at(base, x)) {
      ierr = 3;
      return;
    }
    const double lt = getlenedg4_(p0, m0, c.x, c.met, l1, l2);
    if (lt < lo_len) {
      lo = t;
      t = 0.5 * (hi + t);
    } else if (lt > hi_len) {
      hi = t;
      t = 0.5 * (lo + t);
    } else {
      // The accepted trial is already in the caller's rows, so nothing is copied back.
      return;
    }
  }
  ierr = 10;
}

int findfabb_(const SrfPlaceCtx& p, const double* nor, int ipgeo, int iref, const int* origin) {
  if (p.geo == nullptr) return 0;
  const SrfBackground& g = *p.geo;
  // The known triangle is returned as it is, without comparing its surface with iref.
  if (origin != nullptr && origin[3] == 2 && origin[2] > 0) return origin[2];
  if (ipgeo < 1) return 0;
  const int germ = g.fagermb[ipgeo];
  int fsup[kBallCap + 1], ipos[kBallCap + 1], n = 0, ierr = 0;
  ballfr_(g.bfasb, g.fsufb, g.fmark, *g.counter, ipgeo, germ, kBallCap, n, Vec1<int>(fsup), Vec1<int>(ipos), ierr);
  if (ierr != 0) {
    kprint(" ## ERROR: FINDFABB: FAILS FOR BACKGROUND POINT ", ipgeo, " WITH STARTING FACE ", germ);
    return 0;
  }
  int best = 0;
  // Below the smallest dot product of two unit vectors, -1, so the first triangle of surface iref
  // is taken even when its normal is opposite. On a tie the earlier one stays.
  double dbest = -1.1;
  for (int i = 0; i < n; ++i) {
    const int t = fsup[i];
    if (g.lfasb[t] != iref) continue;
    const double d = dot3(nor, g.rfacb.col(t));
    if (d > dbest) dbest = d, best = t;
  }
  return best;
}

void am_itpsrfmet_(const SrfPlaceCtx& p, const double* x, const double* nor, int iref, int ipgeo, double* met) {
  // Written first so that each way out below leaves a valid metric.
  tiny_metric(met);
  if (p.geo == nullptr || ipgeo < 1 || p.geomet.data() == nullptr) return;
  double w[3], foot[3];
  const int host = locate(*p.geo, x, nor, iref, p.geo->fagermb[ipgeo], w, foot);
  if (host >= 1) interpmet_(3, p.geo->bfasb.col(host), p.geomet, w, met);
}

void am_itpsrfbakdist_(const SrfPlaceCtx& p, const double* x, int ifmet, Cols<const double> values, double* out,
                       int& flag) {
  flag = 1;
  // On this exit out is left untouched, so the caller must test flag before reading it.
  if (ifmet < 1 || p.metsrf == nullptr) return;
  flag = 0;
  (void)x;  // the weights of x in the triangle do not change the value returned
  const double* v = values.col(p.metsrf->bfasb(1, ifmet));
  for (int q = 0; q < 3; ++q) out[q] = v[q];
}

void am_cresurfpoin_(const SrfPlaceCtx& p, int ip, int iref, const double* x, const double* nor, bool unit,
                     const double* p0, const double* m0, int ifmet, int ipgeo, SrfCandidate c, int& ierr) {
  // Type 2 must be in the row before the placement, which refuses other types. The three zero
  // links are filled in by it.
  const int row[6] = {ip, 0, 0, 2, iref, 0};
  std::memcpy(c.bconi, row, sizeof row);
  c.bconr[0] = c.bconr[1] = 0.0;
  for (int q = 0; q < 3; ++q) c.x[q] = x[q], c.bconr[2 + q] = nor[q];
  int ifgeo = 0;
  updatesrfpos_(p, c, ifmet, ipgeo, ifgeo, ierr);
  // The length is adjusted only after a successful placement, since it starts from the links found
  // there. Both steps can return 1, so that value does not tell which of them failed.
  if (ierr == 0 && unit) adapsrflen2_(p, 1.0, p0, m0, c, ierr);
}
