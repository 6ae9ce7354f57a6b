/*
 * Measures tetrahedra by signed volume and height, and replaces two tetrahedra on a common face by
 * three around a new edge. One measuring routine serves both the bulk evaluation and the swap, so
 * both judge shape by the same rule. The swap runs in fixed stages: match the vertices of the
 * pair, measure the three candidates, save the rows it will touch, rewrite them and check the
 * neighbours. Only then does it either restore the rows or update marks, germs and boundary
 * owners.
 */
#include "kernel/swap/am_swap23geo.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// V6, H and the flag of the tetrahedron of points p[0..3].
void geo_measure(const double* const* p, int mode, double thr, double& v6, double& h, int& flag) {
  double a[3], b[3], c[3], w[3];
  for (int j = 0; j < 3; ++j) {
    a[j] = p[1][j] - p[0][j];
    b[j] = p[2][j] - p[0][j];
    c[j] = p[3][j] - p[0][j];
  }
  crosprd_(w, a, b);
  v6 = dot3(w, c);
  // Sums the absolute products of the determinant that gives v6, so the tolerance scales with the
  // size of the tetrahedron. If all products are zero the bound is zero too and a zero volume
  // keeps flag 0, which is why the swap also asks for vmin > 0.
  const double bound = 1.4000000000000022e-15 * ((std::fabs(a[1] * b[2]) + std::fabs(a[2] * b[1])) * std::fabs(c[0]) +
                                                 (std::fabs(a[2] * b[0]) + std::fabs(a[0] * b[2])) * std::fabs(c[1]) +
                                                 (std::fabs(a[0] * b[1]) + std::fabs(a[1] * b[0])) * std::fabs(c[2]));
  h = 0.0;
  flag = 0;
  if (mode >= 1) {
    double m = dot3(w, w), x[3], y[3];
    crosprd_(w, a, c);
    m = std::max(m, dot3(w, w));
    crosprd_(w, b, c);
    m = std::max(m, dot3(w, w));
    for (int j = 0; j < 3; ++j) {
      x[j] = b[j] - a[j];
      y[j] = c[j] - a[j];
    }
    crosprd_(w, x, y);
    m = std::max(m, dot3(w, w));
    // For the corner (0,0,0), (1,0,0), (0,1,0), (0,0,1), v6 is 1 and the largest squared cross
    // product is 3, from the slanted face, so h is 1/3. Squaring loses the sign: an inverted but
    // tall tetrahedron passes the height test and is left to the bound below.
    h = v6 * v6 / std::max(m, 1e-30);
    if (thr > h) {
      flag = 2;
      return;
    }
  }
  if (v6 < bound) flag = 1;
}

void geo_lines(Cols<const int> tm, int ielem, int jelem) {
  kprintf(" IELEM,IP1-4= %10d%10d%10d%10d%10d\n", ielem, tm(1, ielem), tm(2, ielem), tm(3, ielem), tm(4, ielem));
  kprintf(" IELEM,IP1-4= %10d%10d%10d%10d%10d\n", jelem, tm(1, jelem), tm(2, jelem), tm(3, jelem), tm(4, jelem));
}

}  // namespace

void qgeo_(int mode, int ldc, int ld, int, int n, int s, const int* tets, const double* coord, double* res, int* flag,
           double thr) {
  const Cols<const int> tm(tets, ld);
  const Cols<const double> xyz(coord, ldc);
  const Cols<double> out(res, 2);
  // A step of 0 would never end, hence the floor of 1. With s = 2 and n = 5 the order is 1, 3, 5,
  // 2, 4.
  const int strands = std::max(s, 1);
  for (int st = 1; st <= strands; ++st)
    for (int i = st; i <= n; i += strands) {
      const double* p[4] = {xyz.col(tm(1, i)), xyz.col(tm(2, i)), xyz.col(tm(3, i)), xyz.col(tm(4, i))};
      geo_measure(p, mode, thr, out(1, i), out(2, i), flag[i - 1]);
    }
}

void swap23geo_(int ldc, int ld, int mel, int& ne, int, int npoin, int ielem, int ifac, int ieval, int mode,
                double thr, int* intmat, int* esuel, int* mark, int* base, int* bface, int, const double* coord,
                double* vol6, double& vmin, double& hmin, int& fmax, int* lnew, int& iok, int& ierr) {
  iok = 0;
  if (ne >= mel) {
    ierr = 1;
    return;
  }
  ierr = 0;
  const Cols<int> tm(intmat, ld), vs(esuel, ld), bf(bface, ld);
  const Cols<const int> ctm(intmat, ld);
  const Cols<const double> xyz(coord, ldc);
  const int jelem = vs(ifac, ielem);
  if (jelem <= 0) return;
  const int f1 = tm(kTetFace[ifac - 1][0], ielem), f2 = tm(kTetFace[ifac - 1][1], ielem);
  const int f3 = tm(kTetFace[ifac - 1][2], ielem), ip4 = tm(ifac, ielem);
  int j1 = 0, j2 = 0, j3 = 0, ip5 = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = tm(k, jelem);
    if (v == f1)
      j1 = k;
    else if (v == f2)
      j2 = k;
    else if (v == f3)
      j3 = k;
    else
      ip5 = v;
  }
  if (j1 == 0 || j2 == 0 || j3 == 0 || ip5 == 0) {
    kprint(" ## ERROR: SWAP23GEO: IELEM= ", ielem);
    kprint(" NOT FOUND IN JELEM= ", jelem);
    geo_lines(ctm, ielem, jelem);
    return;
  }
  if (ip5 == ip4) {
    kprint(" ## ERROR: SWAP23GEO: IPOI4= ", ip4);
    kprint("                     IPOI5= ", ip5);
    kprint(" FOR IELEM,JELEM= ", ielem, jelem);
    geo_lines(ctm, ielem, jelem);
    return;
  }

  const int nt[3][4] = {{ip5, ip4, f1, f2}, {ip5, ip4, f2, f3}, {ip5, ip4, f3, f1}};
  double v6[3], h[3];
  int fl[3];
  for (int i = 0; i < 3; ++i) {
    const double* p[4] = {xyz.col(nt[i][0]), xyz.col(nt[i][1]), xyz.col(nt[i][2]), xyz.col(nt[i][3])};
    geo_measure(p, mode, thr, v6[i], h[i], fl[i]);
  }
  vmin = std::min(v6[0], std::min(v6[1], v6[2]));
  if (mode >= 1) hmin = std::min(h[0], std::min(h[1], h[2]));
  fmax = std::max(fl[0], std::max(fl[1], fl[2]));
  if (!(vmin > 0.0) || fmax != 0) return;
  iok = ifac;
  if (ieval == 1) return;

  // Outer neighbours across the faces opposite f1, f2, f3 in ielem (A) and in jelem (B).
  const int a1 = vs(kTetFace[ifac - 1][0], ielem), a2 = vs(kTetFace[ifac - 1][1], ielem);
  const int a3 = vs(kTetFace[ifac - 1][2], ielem);
  const int b1 = vs(j1, jelem), b2 = vs(j2, jelem), b3 = vs(j3, jelem);
  const int outer[6] = {a1, a2, a3, b1, b2, b3};
  bool twice = false;
  for (int i = 0; i < 6; ++i)
    for (int j = i + 1; j < 6; ++j) twice = twice || (outer[i] > 0 && outer[i] == outer[j]);

  int irow[8], jrow[8], srow[4][4] = {};
  // Of the six outer neighbours only these four will face another slot. a3 still faces ielem and
  // b1 still faces jelem, so their rows need neither saving nor repointing.
  const int sav[4] = {a1, a2, b2, b3};
  for (int j = 1; j <= 4; ++j) {
    irow[j - 1] = tm(j, ielem), irow[j + 3] = vs(j, ielem);
    jrow[j - 1] = tm(j, jelem), jrow[j + 3] = vs(j, jelem);
  }
  for (int s = 0; s < 4; ++s)
    for (int j = 1; j <= 4 && sav[s] > 0; ++j) srow[s][j - 1] = vs(j, sav[s]);
  const double vi = vol6[ielem - 1], vj = vol6[jelem - 1];

  const int nw = ++ne;
  const int slot[3] = {ielem, jelem, nw};
  // Entry j is the neighbour opposite vertex j of the same row of nt. In the first row the face
  // opposite ip5 is (ip4, f1, f2), which was the face of ielem opposite f3, hence a3.
  const int nbr[3][4] = {{a3, b3, jelem, nw}, {a1, b1, nw, ielem}, {a2, b2, ielem, jelem}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 1; j <= 4; ++j) {
      tm(j, slot[i]) = nt[i][j - 1];
      vs(j, slot[i]) = nbr[i][j - 1];
    }
    vol6[slot[i] - 1] = v6[i];
    lnew[i] = slot[i];
  }
  const int fa1[3] = {ip4, f2, f3}, fa2[3] = {ip4, f1, f3}, fb2[3] = {ip5, f1, f3}, fb3[3] = {ip5, f1, f2};
  swap23_repoint_(ctm, vs, a1, ielem, jelem, fa1, twice);
  swap23_repoint_(ctm, vs, a2, ielem, nw, fa2, twice);
  swap23_repoint_(ctm, vs, b2, jelem, nw, fb2, twice);
  swap23_repoint_(ctm, vs, b3, jelem, ielem, fb3, twice);

  int bad = 0;
  for (int i = 0; i < 3 && bad == 0; ++i) chkesuen_(ld, npoin, 0, slot[i], intmat, esuel, bad, 1);
  // The saved rows all date from before the first write, so an outer tetrahedron listed twice is
  // restored correctly. Marks, germs and boundary owners are written only after this point and
  // need no undoing.
  if (bad != 0) {
    --ne;
    for (int j = 1; j <= 4; ++j) {
      tm(j, ielem) = irow[j - 1], vs(j, ielem) = irow[j + 3];
      tm(j, jelem) = jrow[j - 1], vs(j, jelem) = jrow[j + 3];
    }
    for (int s = 3; s >= 0; --s)
      for (int j = 1; j <= 4 && sav[s] > 0; ++j) vs(j, sav[s]) = srow[s][j - 1];
    for (int j = 1; j <= 4; ++j) tm(j, nw) = vs(j, nw) = 0;
    vol6[nw - 1] = 0.0;
    vol6[ielem - 1] = vi, vol6[jelem - 1] = vj;
    iok = 0;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    const int t = slot[i];
    mark[t - 1] = 0;
    for (int k = 1; k <= 4; ++k) {
      if (vs(k, t) < 0) bf(4, -vs(k, t)) = t;
      // Later slots overwrite earlier ones: f2 ends with jelem, the other four vertices with the
      // new tetrahedron.
      base[tm(k, t) - 1] = t;
    }
  }
}
