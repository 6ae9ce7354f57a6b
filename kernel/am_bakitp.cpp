/*
 * Carries fields and metrics from a background mesh to the vertices of another mesh: it finds a
 * background triangle or tetrahedron for a vertex and mixes the values at its corners. Boundary
 * vertices go through locate_on_surface, the others through tet_walk, both from a germ element
 * given by the caller. Weights are clipped and normalised before mixing, so a field value stays
 * between the corner values even when the point lies outside its host. The walks share the stamp
 * counter and the tetrahedron marks of BakVolume, so two of them must not run at once on one
 * volume.
 */
#include "kernel/am_bakitp.hpp"

#include <cmath>

#include "kernel/am_locsrfwalk.hpp"
#include "kernel/am_locsurf.hpp"
#include "kernel/am_metric.hpp"
#include "support/kprint.hpp"

namespace {

inline double det3(const double* a, const double* b, const double* c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Clips the n weights at 0 and divides them by their sum; equal weights when all are clipped.
void clip_normalise(int n, double* w) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    // The negated test also turns a NaN into 0. Weights (-0.25, 0.5, 0.75) sum to 1.25 after
    // clipping and become (0, 0.4, 0.6).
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

// Counts each failure but prints only the first kItpMaxMessages of them; the count is what the
// callers return.
struct ErrorLog {
  int count = 0;
  template <class... A>
  void report(const A&... items) {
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

bool live_face(const BakVolume& bk, int f) { return f >= 1 && f <= bk.nface && bk.bfabk(1, f) > 0; }
bool live_tet(const BakVolume& bk, int t) { return t >= 1 && t <= bk.nelem && bk.intbk(1, t) > 0; }

// Locates p on the background surface from germ f0: three walks from the vertices of f0, then f0
// itself. Writes the host triangle and the clipped, normalised weights. False when f0 is not a live
// triangle.
bool locate_on_surface(BakVolume& bk, int ib, int v, const double* p, int f0, int iref, int& host, double* w) {
  if (!live_face(bk, f0)) return false;
  const LocSurface s = surface_of(bk);
  // A walk may fail from one vertex of f0 and succeed from another; the first one that ends
  // without error on a triangle decides.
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
  // No walk succeeded, so f0 itself becomes the host. The distance only triggers a warning: the
  // result is still true and the caller interpolates with the clipped weights.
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

// Tetrahedron walk from t0 across the faces the point lies beyond (the most negative first among
// the tetrahedra not yet visited). Returns 0 when a tetrahedron holds the point (`tet`), 1 when the
// walk left the mesh (`tet` the last tetrahedron, `iface` the boundary triangle), 2 at a dead end or
// after more steps than there are tetrahedra.
int tet_walk(BakVolume& bk, const double* p, int t0, int& tet, int& iface) {
  // Marks equal to this stamp mean "visited by this walk", which spares clearing tmrbk between
  // walks.
  const int st = bk.counter->take(1);
  iface = 0;
  tet = t0;
  for (long long step = 0; step <= bk.nelem; ++step) {
    const int* v = bk.intbk.col(tet);
    double w[4];
    int neg[4];
    const int nneg = bakitp_tet_weights(bk.coobk.col(v[0]), bk.coobk.col(v[1]), bk.coobk.col(v[2]), bk.coobk.col(v[3]), p, w, neg);
    if (nneg == 0) return 0;
    bk.tmrbk[tet] = st;
    int next = 0;
    double most = 0.0;
    for (int j = 0; j < nneg; ++j) {
      const int k = neg[j];
      const int n = bk.esubk(k, tet);
      // A negative neighbour is minus a boundary triangle. It is noted only while this step has no
      // candidate tetrahedron, and iface keeps its value through later steps.
      if (n < 0) {
        if (next == 0) iface = -n;
        continue;
      }
      if (n == 0 || bk.tmrbk[n] == st || !live_tet(bk, n)) continue;
      if (next == 0 || w[k - 1] < most) {
        next = n;
        most = w[k - 1];
      }
    }
    if (next == 0) return iface != 0 ? 1 : 2;
    tet = next;
  }
  return 2;
}

}  // namespace

// Each weight is six times the signed volume of the tetrahedron with p in place of one vertex. For
// the tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) and p = (0.5,0.5,0.5) they are (-0.5, 0.5,
// 0.5, 0.5), so neg holds 1 alone and a walk looks across the face opposite p1.
int bakitp_tet_weights(const double* p1, const double* p2, const double* p3, const double* p4, const double* p, double* w,
                int* neg) {
  double a[3], b[3], c[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = p2[i] - p[i];
    b[i] = p3[i] - p[i];
    c[i] = p4[i] - p[i];
  }
  w[0] = det3(a, b, c);
  double e2[3], e3[3], e4[3], d[3];
  for (int i = 0; i < 3; ++i) {
    e2[i] = p2[i] - p1[i];
    e3[i] = p3[i] - p1[i];
    e4[i] = p4[i] - p1[i];
    d[i] = p[i] - p1[i];
  }
  w[1] = det3(d, e3, e4);
  w[2] = det3(e2, d, e4);
  w[3] = det3(e2, e3, d);
  // The tolerance scales with the weights, so a point on a face counts as inside whatever the
  // element size.
  const double t = -1e-8 * (std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]));
  int n = 0;
  for (int k = 0; k < 4; ++k)
    if (w[k] < t) neg[n++] = k + 1;
  return n;
}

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
    // Only a point of type 2 carries a surface reference for the walk; other types pass 0.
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
  for (int ip = 1; ip <= npoin; ++ip) {
    // Vertices with a boundary record were handled by the loop above.
    if (lpoib[ip] != 0) continue;
    const int t0 = gerbk[ip];
    if (!live_tet(bk, t0)) {
      log.report("  ## ERROR: AM_ITPBAK: INVALID (VOLUME) BACK GERM ", t0);
      zero(ip);
      continue;
    }
    const double* p = coord.col(ip);
    int tet = t0, iface = 0;
    int st = tet_walk(bk, p, t0, tet, iface);
    if (st == 1) {
      // The walk left the background: restart from the tetrahedra around the vertices reached.
      const int last = tet;
      int ball[kItpBallCap], pos[kItpBallCap];
      for (int k = 1; k <= 4 && st != 0; ++k) {
        int n = 0, ierr = 0;
        ball3_(bk.intbk, bk.esubk, bk.tmrbk, *bk.counter, bk.intbk(k, last), last, kItpBallCap, n, Vec1<int>(ball),
               Vec1<int>(pos), ierr);
        // Each tetrahedron around the vertex is a new start; the first walk that ends inside one
        // stops both loops.
        for (int j = 0; j < n && st != 0; ++j) {
          int t = 0, f = 0;
          if (tet_walk(bk, p, ball[j], t, f) == 0) {
            st = 0;
            tet = t;
          }
        }
      }
      // No restart reached the point: the tetrahedron where the first walk left the mesh is used,
      // with clipped weights.
      if (st != 0) tet = last;
    }
    const int* v = bk.intbk.col(tet);
    double w[4];
    int neg[4];
    const int nneg = bakitp_tet_weights(bk.coobk.col(v[0]), bk.coobk.col(v[1]), bk.coobk.col(v[2]), bk.coobk.col(v[3]), p, w, neg);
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
      double* m = met.col(v);
      // Entries 0, 3 and 5 are the diagonal of the symmetric tensor. A failed vertex gets the
      // identity, since a zero tensor would not be a metric.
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

// No walk here: the germ of a vertex is taken as its host, and the distance to it is not tested.
int am_itp_(int nlist, Vec1<const int> list, int nfld, Cols<const double> coord, Cols<double> fldout,
            Vec1<const int> germ, const BakVolume& bk, Cols<const double> fldin) {
  ErrorLog log;
  for (int i = 1; i <= nlist; ++i) {
    const int v = list[i];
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
