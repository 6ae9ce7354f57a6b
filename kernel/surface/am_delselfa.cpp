#include "kernel/surface/am_delselfa.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/fatal.hpp"

#include "kernel/geometry/am_normal.hpp"
#include "kernel/surface/am_srfcrit.hpp"
#include "kernel/surface/am_srfvolcav.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {


int edge_end(Cols<const int> bface, int f, int k, int e) { return bface(kTriEdge[k - 1][e], f); }

// Grows the stamped cavity (stamp s) breadth first: the list is walked in order while it grows, so
// the triangles appended by one wave are the next wave. False when the list would overflow (nfac
// then stays at mfac).
bool grow(msh* mesh, const SrfBoundary& m, const SrfFan& sf, int ip, int s, Vec1<int> fstamp, int mfac, int& nfac,
          Vec1<int> lfac) {
  const double* p = m.coord.col(ip);
  const double* metp = sf.met.col(ip);
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    if (f <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int t = sf.fsufa(k, f);
      if (t <= 0 || fstamp[t] == s || sf.lfasu[t] != sf.lfasu[f]) continue;
      if (isridge_(mesh, m.bconi.ld(), m.lpoib, m.bconi, edge_end(sf.bface, f, k, 0), edge_end(sf.bface, f, k, 1)) !=
          0)
        continue;
      const int* tri = sf.bface.col(t);
      double n[3];
      int flag = 0;
      gnorfaeps_(0, m.coord, tri, n, flag);
      const double* a = m.coord.col(tri[0]);
      const double h = (p[0] - a[0]) * n[0] + (p[1] - a[1]) * n[1] + (p[2] - a[2]) * n[2];
      const double q[3] = {p[0] - h * n[0], p[1] - h * n[1], p[2] - h * n[2]};
      int conflict = 0;
      dslcrit_(m.coord, sf.met, q, metp, n, tri, conflict);
      if (conflict != -1) continue;
      if (nfac + 1 > mfac) return false;
      fstamp[t] = s;
      lfac[++nfac] = t;
    }
  }
  return true;
}

// The reduction of a grown cavity. The cavity triangles carry stamp s (checked) or s + 1 (to be
// checked by the geometric test); a triangle that leaves gets stamp 0. `bad(f, u, v)` tells whether
// the new triangle (u, v, p) on the border edge (u, v) of f removes f. Since a triangle's border only
// grows as others leave, the triangles that stay are the same whatever order they are checked in:
// only the cavity neighbours of a triangle that leaves are checked again.
template <class Bad>
void reduce(msh* mesh, const SrfBoundary& m, const SrfFan& sf, Vec1<const int> protect, int ip,
            StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int& nfac, Vec1<int> lfac, Vec1<int> work,
            Bad bad, int debug = 0) {
  const int s = counter.take(2);
  const int todo = s + 1;
  auto member = [&](int g) { return g > 0 && (fstamp[g] == s || fstamp[g] == todo); };
  for (int j = 1; j <= nfac; ++j)
    if (lfac[j] > 0) fstamp[lfac[j]] = s;
  // Border vertices and p.
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    if (f <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      if (member(sf.fsufa(k, f))) continue;
      pstamp[edge_end(sf.bface, f, k, 0)] = s;
      pstamp[edge_end(sf.bface, f, k, 1)] = s;
    }
  }
  pstamp[ip] = s;
  // Protected vertices inside the cavity.
  for (int j = nfac; j >= 1; --j) {
    const int f = lfac[j];
    if (!member(f)) continue;
    for (int i = 1; i <= 3; ++i) {
      const int v = sf.bface(i, f);
      if (pstamp[v] == s || protect[v] == 0) continue;
      if (debug == 1) kprint(" removed(1) face ", f, v);
      fstamp[f] = 0;
      lfac[j] = 0;
      pstamp[v] = s;
      break;
    }
  }
  // Ridge edges inside the cavity.
  for (int j = nfac; j >= 1; --j) {
    const int f = lfac[j];
    if (!member(f)) continue;
    for (int k = 1; k <= 3; ++k) {
      if (!member(sf.fsufa(k, f))) continue;
      if (isridge_(mesh, m.bconi.ld(), m.lpoib, m.bconi, edge_end(sf.bface, f, k, 0), edge_end(sf.bface, f, k, 1)) !=
          0) {
        fstamp[f] = 0;
        lfac[j] = 0;
        break;
      }
    }
  }
  // The new triangles on the border, checked from a stack of the triangles to check.
  int nstack = 0;
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    if (!member(f)) continue;
    fstamp[f] = todo;
    work[++nstack] = f;
  }
  while (nstack > 0) {
    const int f = work[nstack--];
    if (fstamp[f] != todo) continue;
    fstamp[f] = s;
    bool leaves = false;
    for (int k = 1; k <= 3 && !leaves; ++k) {
      if (member(sf.fsufa(k, f))) continue;
      const int u = edge_end(sf.bface, f, k, 0), v = edge_end(sf.bface, f, k, 1);
      if (u == ip || v == ip) continue;
      leaves = bad(f, u, v);
    }
    if (!leaves) continue;
    fstamp[f] = 0;
    for (int k = 1; k <= 3; ++k) {
      const int g = sf.fsufa(k, f);
      if (g > 0 && fstamp[g] == s) {
        fstamp[g] = todo;
        work[++nstack] = g;
      }
    }
  }
  // Compaction in list order.
  int n = 0;
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    if (member(f)) lfac[++n] = f;
  }
  nfac = n;
}

// The inverse of a metric (6 values m11, m12, m13, m22, m23, m33) up to its positive determinant:
// its adjugate, in the same layout. false when the metric is not positive definite.
bool metric_adjugate(const double* m, double* w) {
  metadj_(m, w);
  return m[0] > 0.0 && w[5] > 0.0 && m[0] * w[0] + m[1] * w[1] + m[2] * w[2] > 0.0;
}

}  // namespace

void delselfa_(msh* mesh, double geo, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface,
               int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip,
               StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac,
               Vec1<int> lfac, Vec1<int> work, int mesup, int& nesup, Vec1<int> esup, int& ierr,
               const double* metric) {
  ierr = 0;
  nesup = 0;
  // With the metric of p, a new triangle's agreement with the surface normals is measured in the
  // space where the metric is the identity (normals map by the inverse square root of the metric,
  // so their dot products by its inverse): a triangle that is thin across a fine direction of the
  // metric on a curved wall leans in space by the sag of its long edges over its small height,
  // but is as flat as a unit triangle of the wall in the metric.
  double w[6];
  const bool scaled = metric != nullptr && metric_adjugate(metric, w);
  auto agreement = [&](const double* n, const double* v) { return scaled ? unitspace_cosine(n, w, v) : dot3(n, v); };
  am_marksrfcav_(counter, fstamp, nfac, Vec1<const int>(lfac.data()));
  const int s0 = counter.value;
  double c0 = 1.0;
  am_chkgeoapp0_(nfac, Vec1<const int>(lfac.data()), s.bface, s.lfasu, m, b, c0);
  const double bound = std::min(geo, c0);
  if (!grow(mesh, m, s, ip, s0, fstamp, mfac, nfac, lfac)) {
    ierr = 1;
    return;
  }
  if (nfac > 1) {
    reduce(mesh, m, s, protect, ip, counter, pstamp, fstamp, nfac, lfac, work, [&](int f, int u, int v) {
      const int tri[3] = {u, v, ip};
      double n[3], cen[3], area = 0.0;
      gnorfa2_(0, m.coord, tri, n, cen, area);
      if (area <= 1e-15) return true;
      double nu[3] = {0, 0, 0}, nv[3] = {0, 0, 0}, np[3] = {0, 0, 0};
      int jerr = 0;
      getfacenormalp3_(s.lfasu[f], tri, n, m, b, nu, nv, np, jerr);
      return std::min({1.0, agreement(n, nu), agreement(n, nv), agreement(n, np)}) < bound;
    });
  }
  // The volume cavity reads the cavity by a fresh stamp: the normal searches may share the counter.
  am_marksrfcav_(counter, fstamp, nfac, Vec1<const int>(lfac.data()));
  am_srf2volcav_(nface, nelem, s.bface, s.fsufa, intmat, esuel, counter, fstamp, tstamp, nfac,
                 Vec1<const int>(lfac.data()), mesup, nesup, esup, ierr);
  if (ierr != 0) {
    kprint(" ** ERROR: am_srf2volcav FAILED IN delselfa ");
    ierr = 1;
  }
}

void delselfa2_(msh* mesh, const SrfBoundary& m, const SrfFan& s, Vec1<const int> protect, int ip,
                StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int mfac, int& nfac, Vec1<int> lfac,
                Vec1<int> work, int& ierr) {
  ierr = 0;
  am_marksrfcav_(counter, fstamp, nfac, Vec1<const int>(lfac.data()));
  if (!grow(mesh, m, s, ip, counter.value, fstamp, mfac, nfac, lfac)) {
    ierr = 1;
    return;
  }
  if (nfac <= 1) return;
  auto stored = [&](int w, double* n) {
    const int ib = m.lpoib[w];
    for (int c = 0; c < 3; ++c) n[c] = ib > 0 ? m.bconr(3 + c, ib) : 0.0;
  };
  reduce(mesh, m, s, protect, ip, counter, pstamp, fstamp, nfac, lfac, work, [&](int f, int u, int v) {
    const int tri[3] = {u, v, ip};
    double n[3];
    int flag = 0;
    gnorfaeps_(0, m.coord, tri, n, flag);
    double n1[3], n2[3], n3[3];
    stored(s.bface(1, f), n1);
    stored(s.bface(2, f), n2);
    stored(s.bface(3, f), n3);
    return std::min({1.0, dot3(n, n1), dot3(n, n2), dot3(n, n3)}) < 0.0;
  });
}

namespace {

// The stored normal of a vertex as the reference of the stand-alone reductions' debug lines.
void debug_face(const SrfFan& s, int f, int ierr, const double* n, const double* x, const double* nu,
                const double* nv, const double* np) {
  kprint(" --- face ", f, s.bface(1, f), s.bface(2, f), s.bface(3, f));
  kprint(" ierr ", ierr);
  kprint("     normal ", n[0], n[1], n[2]);
  kprint("     point ", x[0], x[1], x[2]);
  kprint(" n = ", nu[0], nu[1], nu[2]);
  kprint(" n = ", nv[0], nv[1], nv[2]);
  kprint(" n = ", np[0], np[1], np[2]);
}

}  // namespace

void am_fredcav_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, Vec1<const int> protect,
                 int ip, double bound, StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int mfac, int& nfac,
                 Vec1<int> lfac, Vec1<int> work, int debug, int& ierr) {
  ierr = 0;
  nfac = std::min(nfac, mfac);
  reduce(
      mesh, m, s, protect, ip, counter, pstamp, fstamp, nfac, lfac, work,
      [&](int f, int u, int v) {
        const int tri[3] = {u, v, ip};
        double c[3];
        gnorfa_un_(0, m.coord, tri, c);
        if (0.5 * std::sqrt(dot3(c, c)) <= 1e-15) return true;
        double n[3], nu[3] = {0, 0, 0}, nv[3] = {0, 0, 0}, np[3] = {0, 0, 0};
        int flag = 0, jerr = 0;
        gnorfaeps_(0, m.coord, tri, n, flag);
        getfacenormal_(s.lfasu[f], tri, n, m, b, nu, nv, np, jerr);
        if (debug == 1) debug_face(s, f, jerr, n, m.coord.col(ip), nu, nv, np);
        if (debug == 1) kprint(" dot ", dot3(n, nu), dot3(n, nv), dot3(n, np));
        return std::min({1.0, dot3(n, nu), dot3(n, nv), dot3(n, np)}) < bound;
      },
      debug);
}

void am_fredcavp3_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, Vec1<const int> protect,
                   int ip, double bound, StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int mfac,
                   int& nfac, Vec1<int> lfac, Vec1<int> work, int debug, int& ierr) {
  ierr = 0;
  nfac = std::min(nfac, mfac);
  reduce(
      mesh, m, s, protect, ip, counter, pstamp, fstamp, nfac, lfac, work,
      [&](int f, int u, int v) {
        const int tri[3] = {u, v, ip};
        double n[3], cen[3], area = 0.0;
        gnorfa2_(0, m.coord, tri, n, cen, area);
        if (area <= 1e-15) return true;
        double nu[3] = {0, 0, 0}, nv[3] = {0, 0, 0}, np[3] = {0, 0, 0};
        int jerr = 0;
        getfacenormalp3_(s.lfasu[f], tri, n, m, b, nu, nv, np, jerr);
        if (debug == 1) debug_face(s, f, jerr, n, m.coord.col(ip), nu, nv, np);
        if (debug == 1) kprint(" dot ", dot3(n, nu), dot3(n, nv), dot3(n, np));
        return std::min({1.0, dot3(n, nu), dot3(n, nv), dot3(n, np)}) < bound;
      },
      debug);
}

void am_finccav_(msh* mesh, const SrfBoundary& m, const SrfFan& s, StampCounter& counter, Vec1<int> fstamp, int ip,
                 int mfac, int& nfac, Vec1<int> lfac, int& ierr) {
  ierr = 0;
  const int st = counter.take(1);
  for (int j = 1; j <= nfac; ++j)
    if (lfac[j] > 0) fstamp[lfac[j]] = st;
  int first = 1;
  for (int wave = 1; wave <= 7 && first <= nfac; ++wave) {
    const int last = nfac;
    for (int j = first; j <= last; ++j) {
      const int f = lfac[j];
      if (f <= 0) continue;
      double nf[3];
      int flag = 0;
      gnorfaeps_(0, m.coord, s.bface.col(f), nf, flag);
      for (int k = 1; k <= 3; ++k) {
        const int t = s.fsufa(k, f);
        const int u = edge_end(s.bface, f, k, 0), v = edge_end(s.bface, f, k, 1);
        if (t <= 0 || fstamp[t] == st || s.lfasu[t] != s.lfasu[f] || u == ip || v == ip) continue;
        if (isridge_(mesh, m.bconi.ld(), m.lpoib, m.bconi, u, v) != 0) continue;
        const int tri[3] = {u, v, ip};
        double n[3];
        gnorfaeps_(0, m.coord, tri, n, flag);
        if (dot3(nf, n) > 0.0) continue;  // the new triangle does not fold over f
        if (nfac >= mfac) return;
        fstamp[t] = st;
        lfac[++nfac] = t;
      }
    }
    first = last + 1;
  }
}

void quaselfa_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface, int nelem,
               Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip, int grow_by_quality,
               int nedge, Cols<const int>, Vec1<int> edgework, StampCounter& counter, Vec1<int> pstamp,
               Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac, Vec1<int> lfac, Vec1<int> work, int mesup,
               int& nesup, Vec1<int> esup, double& qborder, int& ierr) {
  ierr = 0;
  nesup = 0;
  qborder = 0.0;
  const int st = counter.take(1);
  for (int j = 1; j <= nfac; ++j)
    if (lfac[j] > 0) fstamp[lfac[j]] = st;
  if (edgework.data() != nullptr)
    for (int e = 1; e <= nedge; ++e) edgework[e] = 0;
  auto quality = [&](int a, int c, int d) {
    double area = 0.0, q = 0.0;
    qualfa0_(a, c, d, m.coord, s.met, area, q, 1);
    return q;
  };
  if (grow_by_quality != 0 && nfac > 0) {
    const int seed = nfac;
    for (int j = 1; j <= seed; ++j) {
      const int f = lfac[j];
      if (f <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        const int t = s.fsufa(k, f);
        const int u = edge_end(s.bface, f, k, 0), v = edge_end(s.bface, f, k, 1);
        if (t <= 0 || fstamp[t] == st || u == ip || v == ip) continue;
        const int tri[3] = {ip, u, v};
        const double q = quality(ip, u, v);
        double n[3];
        gnorfa_(0, m.coord, tri, n);
        if (isridge_(mesh, m.bconi.ld(), m.lpoib, m.bconi, u, v) != 0) continue;
        int w = 0;
        for (int i = 1; i <= 3 && w == 0; ++i)
          if (s.fsufa(i, t) == f) w = s.bface(i, t);
        if (w == 0) {
          kprint("  ## ERROR: QUASELFA: INVALID TOPO ");
          kprint("  FACE ", f, "=", s.bface(1, f), s.bface(2, f), s.bface(3, f), s.bface(4, f));
          kprint("  VOI  ", f, "=", s.fsufa(1, f), s.fsufa(2, f), s.fsufa(3, f), s.fsufa(4, f));
          vardoa_internalexit_();
        }
        const int t1[3] = {ip, u, w}, t2[3] = {ip, w, v};
        double n1[3], n2[3];
        gnorfa_(0, m.coord, t1, n1);
        gnorfa_(0, m.coord, t2, n2);
        if (dot3(n1, n) <= 0.5 || dot3(n2, n) <= 0.5) continue;
        if (quality(ip, u, w) > q || quality(ip, w, v) > q) continue;
        if (nfac >= mfac) {  // the ring outgrows the list: the growth stops there
          ierr = 1;
          return;
        }
        fstamp[t] = st;
        lfac[++nfac] = t;
      }
    }
  }
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    if (f <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int t = s.fsufa(k, f);
      if (t <= 0 || fstamp[t] == st) continue;
      qborder = std::max(qborder, quality(ip, edge_end(s.bface, f, k, 0), edge_end(s.bface, f, k, 1)));
    }
  }
  kprint(" ** warning : geomin in am_quaselfa => update (todo)");
  am_fredcav_(mesh, m, s, b, protect, ip, 0.8, counter, pstamp, fstamp, mfac, nfac, lfac, work, 0, ierr);
  am_marksrfcav_(counter, fstamp, nfac, Vec1<const int>(lfac.data()));
  am_srf2volcav_(nface, nelem, s.bface, s.fsufa, intmat, esuel, counter, fstamp, tstamp, nfac,
                 Vec1<const int>(lfac.data()), mesup, nesup, esup, ierr);
  if (ierr != 0) {
    kprint(" ** ERROR: am_srf2volcav FAILED IN delselfa ");
    ierr = 1;
  }
}

void visselfa_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface, int nelem,
               Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip, StampCounter& counter,
               Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac, Vec1<int> lfac,
               Vec1<int> work, int mesup, int& nesup, Vec1<int> esup, int& ierr) {
  ierr = 0;
  nesup = 0;
  const int st = counter.take(1);
  for (int j = 1; j <= nfac; ++j)
    if (lfac[j] > 0) fstamp[lfac[j]] = st;
  // the vertices whose balls were swallowed carry the stamp too
  std::vector<int> ball(std::size_t(kSrfVolSrfBall) + 1), ipos(std::size_t(kSrfVolSrfBall) + 1);
  const double deg = 180.0 / 3.14159265358979;
  int first = 1;
  while (first <= nfac) {
    const int last = nfac;
    for (int j = first; j <= last; ++j) {
      const int f = lfac[j];
      if (f <= 0) continue;
      double nf[3];
      int flag = 0;
      gnorfaeps_(0, m.coord, s.bface.col(f), nf, flag);
      for (int k = 1; k <= 3; ++k) {
        const int t = s.fsufa(k, f);
        const int u = edge_end(s.bface, f, k, 0), v = edge_end(s.bface, f, k, 1);
        if (t <= 0 || fstamp[t] == st || s.lfasu[t] != s.lfasu[f]) continue;
        if (isridge_(mesh, m.bconi.ld(), m.lpoib, m.bconi, u, v) != 0) continue;
        double nt[3];
        gnorfaeps_(0, m.coord, s.bface.col(t), nt, flag);
        const double theta = std::acos(std::clamp(dot3(nf, nt), -1.0, 1.0)) * deg;
        int w = 0;
        for (int i = 1; i <= 3 && w == 0; ++i)
          if (s.fsufa(i, t) == f) w = s.bface(i, t);
        if (w == 0) continue;
        // the side of f's plane w lies on: the tetrahedron (1, 3, 2, w) of f
        const double* a = m.coord.col(s.bface(1, f));
        const double* c3 = m.coord.col(s.bface(3, f));
        const double* c2 = m.coord.col(s.bface(2, f));
        const double* x = m.coord.col(w);
        double e1[3], e2[3], e3[3], cr[3];
        for (int c = 0; c < 3; ++c) e1[c] = c3[c] - a[c], e2[c] = c2[c] - a[c], e3[c] = x[c] - a[c];
        crosprd_(cr, e1, e2);
        const double vol = dot3(cr, e3) / 6.0;
        const double A = vol >= 0.0 ? 180.0 - theta : 180.0 + theta;
        if (!(A > 160.0 && A < 240.0)) continue;
        if (nfac >= mfac) {
          ierr = 1;
          return;
        }
        fstamp[t] = st;
        lfac[++nfac] = t;
        // the surface balls of the crossed edge's ends
        for (const int q : {u, v}) {
          const int ib = m.lpoib[q];
          if (ib <= 0 || m.bconi(4, ib) != 2 || pstamp[q] == st || protect[q] != 0) continue;
          int nb = 0, jerr = 0;
          ballfri_nm_(s.bface, s.fsufa, q, t, kSrfVolSrfBall, nb, Vec1<int>(ball.data()), Vec1<int>(ipos.data()),
                      jerr);
          for (int i = 1; i <= nb && jerr == 0 && nfac < mfac; ++i) {
            const int g = ball[std::size_t(i)];
            if (g <= 0 || fstamp[g] == st) continue;
            fstamp[g] = st;
            lfac[++nfac] = g;
          }
          pstamp[q] = st;
        }
      }
    }
    first = last + 1;
  }
  kprint("  ** warning: geomin update in visselfa update (todo)");
  am_fredcav_(mesh, m, s, b, protect, ip, 0.8, counter, pstamp, fstamp, mfac, nfac, lfac, work, 0, ierr);
  am_marksrfcav_(counter, fstamp, nfac, Vec1<const int>(lfac.data()));
  am_srf2volcav_(nface, nelem, s.bface, s.fsufa, intmat, esuel, counter, fstamp, tstamp, nfac,
                 Vec1<const int>(lfac.data()), mesup, nesup, esup, ierr);
  if (ierr != 0) {
    kprint(" ** ERROR: am_srf2volcav FAILED IN visselfa ");
    ierr = 1;
  }
}
