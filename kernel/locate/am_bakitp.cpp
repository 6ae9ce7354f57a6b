/*
 * Carries values from a background mesh to vertices of the current one in two steps per vertex: a
 * host element is found from the stored germ, then the values at the host's corners are mixed with
 * weights that are non-negative and add up to 1. Boundary vertices take the surface walk and
 * interior ones the tetrahedron walk, while the list form measures on the germ triangle itself.
 * Both walks draw stamps from the one counter of the BakVolume, which must be set beforehand. An
 * unusable germ does not end a call: the vertex gets a default value and is counted.
 */
#include "kernel/locate/am_bakitp.hpp"

#include <cmath>

#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/kprint.hpp"

namespace {

// Clips the n weights at 0 and divides them by their sum; equal weights when all are clipped.
void clip_normalise(int n, double* w) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    // The negated test also turns a NaN weight into 0, which a test for w[i] <= 0 would let
    // through. Weights (0.7, 0.5, -0.2) become (0.7, 0.5, 0) with s = 1.2, then about (0.583,
    // 0.417, 0).
    if (!(w[i] > 0.0)) w[i] = 0.0;
    s += w[i];
  }
  for (int i = 0; i < n; ++i) w[i] = s > 0.0 ? w[i] / s : 1.0 / n;
}

void mix(int nfld, int n, const int* verts, const double* w, Cols<const double> fldin, double* out) {
  for (int k = 1; k <= nfld; ++k) {
    double v = 0.0;
    for (int i = 0; i < n; ++i) v += w[i] * fldin(k, verts[i]);
    out[k - 1] = v;
  }
}

struct ErrorLog {
  int count = 0;
  template <class... A>
  void report(const A&... items) {
    // With the limit 11, counts 0 to 10 print; later reports only raise the count, so the total
    // stays exact.
    if (count <= kItpMaxMessages - 1) kprint(items...);
    ++count;
  }
};

LocSurface surface_of(const BakVolume& bk) {
  LocSurface s;
  s.npoin = bk.npoin;
  s.nface = bk.nface;
  s.coord = bk.coobk;
  s.faces = bk.bfabk;
  s.fsufa = bk.fsubk;
  s.lfasu = bk.lfabk;
  s.rface = bk.fmrbk;
  return s;
}

// The range tests come first, so the table is read only for a valid index; a first vertex of 0 or
// less marks a deleted element.
bool live_face(const BakVolume& bk, int f) { return f >= 1 && f <= bk.nface && bk.bfabk(1, f) > 0; }
bool live_tet(const BakVolume& bk, int t) { return t >= 1 && t <= bk.nelem && bk.intbk(1, t) > 0; }

// Locates p on the background surface from germ f0: three walks from the vertices of f0, then f0
// itself. Writes the host triangle and the clipped, normalised weights. False when f0 is not a live
// triangle.
bool locate_on_surface(BakVolume& bk, int ib, int v, const double* p, int f0, int iref, int& host, double* w) {
  if (!live_face(bk, f0)) return false;
  const LocSurface s = surface_of(bk);
  // The walks share the germ f0 and differ only in the start vertex; the first that succeeds gives
  // the host.
  for (int k = 1; k <= 3; ++k) {
    int ifclo = 0, ierro = 0;
    double bary[3], copro[3], dist;
    am_surloc_(s, *bk.counter, bk.rfabk, p, bk.bfabk(k, f0), iref, f0, ifclo, bary, copro, dist, 0, ierro);
    if (ierro == 0 && ifclo >= 1) {
      host = ifclo;
      for (int i = 0; i < 3; ++i) w[i] = bary[i];
      clip_normalise(3, w);
      return true;
    }
  }
  // Fallback when the three walks fail: f0 becomes the host whatever the distance, which only
  // decides the warning. The point may project outside f0, so the clipping below keeps the mix
  // within the range of the vertex values.
  double d = kDistUnset, bary[3] = {1.0, 0.0, 0.0}, copro[3];
  int ans = 0, icase = 0;
  isinface2loc_(3, bk.npoin, bk.coobk.data(), bk.bfabk.col(f0), bk.fmrbk.col(f0), p, d, bary, copro, ans, icase);
  if (d > 1e-6) {
    kprint("  ## warning ib = ", ib, " pb point fr = ", v, "dist = ", d, icase);
    kprint("  face found, iface = ", f0);
  }
  host = f0;
  for (int i = 0; i < 3; ++i) w[i] = bary[i];
  clip_normalise(3, w);
  return true;
}

WalkMesh walk_mesh_of(const BakVolume& bk) {
  WalkMesh m;
  m.npoin = bk.npoin;
  m.nface = bk.nface;
  m.nelem = bk.nelem;
  m.coord = bk.coobk;
  m.intmat = bk.intbk;
  m.esuel = bk.esubk;
  m.bface = bk.bfabk;
  m.fsufa = bk.fsubk;
  return m;
}

}  // namespace

int am_itpbk_(int npoin, int nbpoi, int nfld, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
              Cols<double> fldout, Vec1<const int> gerbk, BakVolume& bk, Cols<const double> fldin) {
  ErrorLog log;
  auto zero = [&](int v) {
    for (int k = 1; k <= nfld; ++k) fldout(k, v) = 0.0;
  };
  for (int ib = 1; ib <= nbpoi; ++ib) {
    const int v = bconi(1, ib);
    if (v < 1 || v > npoin) continue;
    const int f0 = bconi(6, ib);
    // Entry 5 is used as a surface reference only for type 2; other types pass 0, so that a line
    // reference is not taken for a surface.
    const int iref = bconi(4, ib) == 2 ? bconi(5, ib) : 0;
    int host = 0;
    double w[3];
    if (!locate_on_surface(bk, ib, v, coord.col(v), f0, iref, host, w)) {
      log.report("  ## ERROR: AM_ITPBAK: INVALID (SURFACE) BACK GERM ", f0);
      zero(v);
      continue;
    }
    const int verts[3] = {bk.bfabk(1, host), bk.bfabk(2, host), bk.bfabk(3, host)};
    mix(nfld, 3, verts, w, fldin, fldout.col(v));
  }
  const WalkMesh wm = walk_mesh_of(bk);
  WalkRandom rng;  // the walks' face choices: the same for every call
  for (int ip = 1; ip <= npoin; ++ip) {
    if (lpoib[ip] != 0) continue;
    const int t0 = gerbk[ip];
    if (!live_tet(bk, t0)) {
      log.report("  ## ERROR: AM_ITPBAK: INVALID (VOLUME) BACK GERM ", t0);
      zero(ip);
      continue;
    }
    const double* p = coord.col(ip);
    double w[4];
    int nneg = 0, neg[4];
    int tet = t0, iface = 0;
    isinbaktet_(p, bk.coobk, bk.intbk.col(t0), w, nneg, neg);
    if (nneg != 0) {
      int ierr = 0;
      am_search0_(1, p, t0, wm, bk.tmrbk, *bk.counter, rng, tet, w, iface, ierr);
      if (tet < 1 || tet > bk.nelem) tet = t0;  // a walk that could not start keeps its germ
    }
    const int* v = bk.intbk.col(tet);
    // The weights are computed again because tet may just have been reset to t0. If some are still
    // negative the element stays the host: (0.6, 0.5, 0.1, -0.2) is clipped to a sum of 1.2 and
    // mixed as about (0.5, 0.417, 0.083, 0).
    isinbaktet_(p, bk.coobk, v, w, nneg, neg);
    if (nneg != 0) {
      kprint("  ## warning ip ", ip, iface, nneg, w[0], w[1], w[2], w[3]);
      kprint(" ielem ", tet, " = ", v[0], v[1], v[2], v[3]);
    }
    clip_normalise(4, w);
    mix(nfld, 4, v, w, fldin, fldout.col(ip));
  }
  if (log.count > 0) kprint(" total error   ", log.count, npoin);
  return log.count;
}

int am_itpbksrfmet_(int nbpoi, Cols<const double> coord, Cols<const int> bconi, Cols<double> met, BakVolume& bk,
                    Cols<const double> logmetb) {
  ErrorLog log;
  for (int ib = 1; ib <= nbpoi; ++ib) {
    const int v = bconi(1, ib);
    if (v < 1) continue;
    const int f0 = bconi(6, ib);
    const int iref = bconi(4, ib) == 2 ? bconi(5, ib) : 0;
    int host = 0;
    double w[3];
    if (!locate_on_surface(bk, ib, v, coord.col(v), f0, iref, host, w)) {
      log.report("  ## ERROR: AM_ITPBAK: INVALID BACK GERM ", f0);
      // The six entries are one triangle of the symmetric matrix, with the diagonal at 0, 3 and 5.
      // The identity keeps the metric positive definite, which zeros would not.
      double* m = met.col(v);
      m[0] = m[3] = m[5] = 1.0;
      m[1] = m[2] = m[4] = 0.0;
      continue;
    }
    const int verts[3] = {bk.bfabk(1, host), bk.bfabk(2, host), bk.bfabk(3, host)};
    interpmetlog_(3, verts, logmetb, w, met.col(v));
  }
  if (log.count > 0) kprint(" total error   ", log.count, nbpoi);
  return log.count;
}

int am_itp_(int nlist, Vec1<const int> list, int nfld, Cols<const double> coord, Cols<double> fldout,
            Vec1<const int> germ, const BakVolume& bk, Cols<const double> fldin) {
  ErrorLog log;
  for (int i = 1; i <= nlist; ++i) {
    const int v = list[i];
    // The germ is looked up by vertex number, not by position in the list, and list entries are
    // not range-tested.
    const int f0 = germ[v];
    if (!live_face(bk, f0)) {
      log.report("  ## ERROR: AM_ITPBAK: INVALID (SURFACE) BACK GERM ", f0);
      for (int k = 1; k <= nfld; ++k) fldout(k, v) = 0.0;
      continue;
    }
    double d = kDistUnset, w[3] = {1.0, 0.0, 0.0}, copro[3];
    int ans = 0, icase = 0;
    isinface2loc_(3, bk.npoin, bk.coobk.data(), bk.bfabk.col(f0), bk.fmrbk.col(f0), coord.col(v), d, w, copro, ans,
                  icase);
    clip_normalise(3, w);
    const int verts[3] = {bk.bfabk(1, f0), bk.bfabk(2, f0), bk.bfabk(3, f0)};
    mix(nfld, 3, verts, w, fldin, fldout.col(v));
  }
  return log.count;
}
