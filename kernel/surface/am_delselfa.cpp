#include "kernel/surface/am_delselfa.hpp"

#include <algorithm>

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
            Bad bad) {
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

}  // namespace

void delselfa_(msh* mesh, double geo, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface,
               int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip,
               StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac,
               Vec1<int> lfac, Vec1<int> work, int mesup, int& nesup, Vec1<int> esup, int& ierr) {
  ierr = 0;
  nesup = 0;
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
      return std::min({1.0, dot3(n, nu), dot3(n, nv), dot3(n, np)}) < bound;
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
