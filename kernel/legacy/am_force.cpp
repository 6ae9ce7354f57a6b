#include "kernel/legacy/am_force.hpp"

#include <cmath>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

void sub(const double* a, const double* b, double* c) {
  for (int q = 0; q < 3; ++q) c[q] = a[q] - b[q];
}
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// The weight of the corner opposite (a, b) at x: |(a - x) x (b - x)| / area, negative when the
// cross product points against the unit normal.
double weight(const double* a, const double* b, const double* x, const double* nrm, double area) {
  double u[3], v[3], c[3];
  sub(a, x, u);
  sub(b, x, v);
  cross(u, v, c);
  const double w = std::sqrt(dot(c, c)) / area;
  return dot(c, nrm) < 0.0 ? -w : w;
}

}  // namespace

void edgefa_(const double* p0, const double* d, int t1, int t2, int t3, Cols<const double> coord, int& itype,
             int* iedge, int& ivert, double* bary, double* x, double& t, double& area, double* nrm, int& ierr) {
  const double* a = coord.col(t1);
  const double* b = coord.col(t2);
  const double* c = coord.col(t3);
  double u[3], v[3], n[3];
  sub(b, a, u);
  sub(c, a, v);
  cross(u, v, n);
  itype = 0;
  const double n2 = dot(n, n);
  if (!(n2 > 0.0)) {
    for (int q = 0; q < 3; ++q) nrm[q] = n[q];
    area = 0.0;
    ierr = 1;
    return;
  }
  ierr = 0;
  area = std::sqrt(n2);
  for (int q = 0; q < 3; ++q) nrm[q] = n[q] / area;
  const double cd = dot(d, nrm);
  if (std::fabs(cd) < kForceParallel) return;
  double e[3];
  sub(a, p0, e);
  t = dot(e, nrm) / cd;
  for (int q = 0; q < 3; ++q) x[q] = p0[q] + t * d[q];
  if (t <= 0.0) return;
  const double b1 = weight(b, c, x, nrm, area), b2 = weight(c, a, x, nrm, area), b3 = weight(a, b, x, nrm, area);
  bary[0] = b1, bary[1] = b2, bary[2] = b3;
  const double s = std::fabs(b1) + std::fabs(b2) + std::fabs(b3);
  const double eps = s * double(1e-14f), neg = -1e-12 * s;
  auto set_edge = [&](int p, int q) { iedge[0] = p, iedge[1] = q; };
  bool held = false;
  if (std::fabs(1.0 - b1) < eps) ivert = t1, itype = 3, held = true;
  if (std::fabs(b1) < eps) set_edge(t2, t3), itype = 2, held = true;
  if (std::fabs(1.0 - b2) < eps) ivert = t2, itype = 3, held = true;
  if (std::fabs(b2) < eps) set_edge(t1, t3), itype = 2, held = true;
  if (std::fabs(1.0 - b3) < eps) {
    ivert = t3;
    if (std::fabs(b3) >= eps) {
      itype = 3;
    } else {
      itype = 2;
      set_edge(t1, t2);
    }
  } else if (std::fabs(b3) < eps) {
    itype = 2;
    set_edge(t1, t2);
  } else if (held || b1 < neg || b2 < neg || b3 < neg) {
    // the type found so far
  } else {
    double keys[3] = {b1, b2, b3};
    int verts[3] = {t1, t2, t3};
    edgsort_(0, 3, keys, verts);
    ivert = verts[0];
    set_edge(verts[0], verts[1]);
    itype = 1;
    if (keys[2] < 0.02) itype = 2;
    if (keys[1] < 0.02) itype = 1;
  }
}

void lineface_(const double* p0, const double* d, const double* q, const double* n, double& t, int& ierr) {
  const double c = dot(d, n);
  if (std::fabs(c) < kForceParallel) {
    ierr = 1;
    t = 0.0;
    return;
  }
  double e[3];
  sub(q, p0, e);
  ierr = 0;
  t = dot(e, n) / c;
}

void lineline_(const double* p1, const double* d1, const double* p2, const double* d2, double& s, double& t,
               int& ierr) {
  const double e = dot(d1, d2);
  if (std::fabs(e * e - dot(d1, d1) * dot(d2, d2)) < kForceLineDet) {
    ierr = 1;
    return;
  }
  lineline2_(p1, d1, p2, d2, s, t, ierr);
}

void blminedg_(int iv, int k, double dev, double len, Vec1<const int> ledel, ForceCandidate& best,
               ForceCandidate& second) {
  second = best;
  best = ForceCandidate{iv, k, len, dev, ledel[k]};
}

void newptgeo_(SplitMesh& m, int p1, int p2, int ielem, const double* x, int mball, int& nball, Vec1<int> lball,
               Vec1<int> lnball, SplitWork& w, int& imem, int& ierr) {
  imem = 0;
  int iopen = 0;
  newptovepos_(m, p1, p2, ielem, x, mball, nball, lball, lnball, w, iopen, ierr, imem);
}

namespace {

// The edges of ip into f.lnei / f.ltet (f.nedg); false when the walk fails.
bool point_edges(ForceMesh& f, int ip) {
  SplitMesh& m = f.m;
  int nesup = 0, nedg2 = 0, nbedg = 0, ierr = 0;
  edge3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), f.pstamp, m.emark, *m.kmark, ip,
         f.base[ip], kForceBall, nesup, Vec1<int>(f.esup.data()), Vec1<int>(f.ipos.data()), nedg2, nbedg, kForceEdges,
         f.nedg, Vec1<int>(f.lnei.data()), Vec1<int>(f.lflg.data()), Vec1<int>(f.ltet.data()), ierr);
  return ierr == 0;
}

// Splits (a, b), held by element e, at t P(a) + (1 - t) P(b); on success the new point is free, the
// germs and germ faces of its ball point into the ball and the ball's elements are outside the
// layers (no other element's colour changes).
bool split_edge(ForceMesh& f, ForceLayers& l, int a, int b, int e, double t) {
  SplitMesh& m = f.m;
  const SplitBounds none;
  int iopen = 0, ierr = 0, iabort = 0;
  newptovemet_(m, a, b, e, t, none, kForceBall, f.nball, Vec1<int>(f.lball.data()), Vec1<int>(f.lnball.data()),
               f.split, iopen, ierr, iabort);
  if (ierr != 0) return false;
  l.blcol[m.npoin] = 0;
  for (int i = 1; i <= f.nball; ++i) {
    const int el = f.lball[std::size_t(i - 1)];
    for (int k = 1; k <= 4; ++k) {
      f.base[m.intmat(k, el)] = el;
      const int nb = m.esuel(k, el);
      if (nb >= 0) continue;
      for (int q = 1; q <= 3; ++q) {
        const int ib = m.lpoib[m.bface(q, -nb)];
        if (ib > 0) l.fbase[ib] = -nb;
      }
    }
    l.tetcon[el] = 0;
  }
  return true;
}

// The pass start of both routines: their title and fresh germs and germ faces.
void pass_start(ForceMesh& f, ForceLayers& l, const char* title) {
  kline("");
  kline(title);
  SplitMesh& m = f.m;
  setbase_(m.npoin, m.nelem, Cols<const int>(m.intmat.data(), 4), f.base);
  setfbase_(f.nbpoi, m.nface, Vec1<const int>(m.lpoib.data()), Cols<const int>(m.bface.data(), 4), l.fbase);
}

void edges_or_stop(ForceMesh& f, int ip, int which) {
  if (point_edges(f, ip)) return;
  kprint(which == 1 ? "  ## ERROR: BLPREP: EDGE3 (1) FAILS FOR POINT " : "  ## ERROR: BLPREP: EDGE3 (2) FAILS FOR POINT ", ip);
  vardoa_internalexit_();
}

}  // namespace

void blprep_(ForceMesh& f, ForceLayers& l) {
  pass_start(f, l, "  -- Boundary layer pre-processing ");
  SplitMesh& m = f.m;
  for (int pass = 1;; ++pass) {
    int n = 0;
    for (int c = 1; c <= l.nplay; ++c) {
      const int ip = l.bldat(1, c);
      edges_or_stop(f, ip, 1);
      for (int j = 1; j <= f.nedg; ++j) {
        const int v = f.lnei[std::size_t(j - 1)], e = f.ltet[std::size_t(j - 1)];
        if (m.lpoib[v] != 0 && l.blcol[v] == 0) {
          if (split_edge(f, l, ip, v, e, 0.5)) ++n;
          break;
        }
        if (l.blcol[v] != 1) continue;
        if (!split_edge(f, l, ip, v, e, 2.0 / 3.0)) continue;
        ++n;
        const int q = m.npoin;
        edges_or_stop(f, q, 2);
        int k = 0;
        for (int i = 1; i <= f.nedg && k == 0; ++i)
          if (f.lnei[std::size_t(i - 1)] == v) k = i;
        if (k == 0) {
          kprint("  ## ERROR: CANNOT FIND EDGE ", q, v);
          vardoa_internalexit_();
        }
        if (split_edge(f, l, v, q, f.ltet[std::size_t(k - 1)], 0.5)) ++n;
        break;
      }
    }
    kprint(n, " INSERTED IN BL-PREPROCESSING ");
    if (pass > 10 || n == 0) break;
  }
  StampCounter& counter = *m.kmark;
  cmpmsh4_(f.iopt, f.efr, TopoChecks{}, m.npoin, f.nbpoi, m.nelem, m.nface, f.compact, counter);
}

void blcute_(ForceMesh& f, ForceLayers& l) {
  pass_start(f, l, "  -- Cuttin constrained edges ");
  for (int pass = 1; pass <= 6; ++pass) {
    int n = 0;
    for (int c = 1; c <= l.nplay; ++c) {
      const int ip = l.bldat(1, c);
      edges_or_stop(f, ip, 1);
      for (int j = 1; j <= f.nedg; ++j) {
        const int v = f.lnei[std::size_t(j - 1)];
        if (l.blcol[v] != 1) continue;
        if (split_edge(f, l, ip, v, f.ltet[std::size_t(j - 1)], 0.5)) ++n;
        break;
      }
    }
    kprint(n, " INSERTED IN BL-PREPROCESSING ");
    if (n == 0) break;
  }
}

void bllink_(ForceLayers& l, int inor, int iprv, int inxt, int& ierro) {
  ierro = 1;
  int w = iprv;
  while (l.blprv[w] > 0) w = l.blprv[w];
  const int c = -l.blprv[w];
  if (c < 1 || c > l.nplay || l.bldat(1, c) != w) {
    kprint("  ## ERROR: BLLINK: IV,IP ", c, w);
    if (c >= 1 && c <= l.nplay) kprint("  BLDAT ", l.bldat(1, c));
    return;
  }
  if (l.blprv[inxt] != 0) {
    kline("  ## ERROR: BLLINK: BLPRV ALREADY SET ");
    kprint("  INXT ", inxt, " BLPREV ", l.blprv[inxt]);
    return;
  }
  const int nnor = l.bldat(2, c);
  int j = 0;
  for (int k = 1; k <= nnor && j == 0; ++k)
    if (l.bldat(2 * k + 1, c) == inor) j = k;
  if (j == 0) {
    kline("  ## ERROR: BLLINK: WRONG NORMAL ");
    kprint("  POINT ", w, " NUM IN LAYER ", c);
    KLine line;
    kprint_item(line, "  NORMAL TAB ");
    for (int k = 1; k <= nnor; ++k) {
      kprint_item(line, l.bldat(2 * k + 1, c));
      kprint_item(line, l.bldat(2 * k + 2, c));
    }
    line.flush_line();
    return;
  }
  if (iprv == w) {
    if (l.bldat(2 * j + 2, c) != 0) {
      kline("  ## ERROR: BLLINK: BLDAT ALREADY SET ");
      kprint("  BLDAT ", l.bldat(2 * j + 2, c), " ASKS", inxt);
      return;
    }
    l.bldat(2 * j + 2, c) = inxt;
  } else {
    if (l.blnxt[iprv] != 0) {
      kline("  ## ERROR: BLLINK: BLNXT ALREADY SET ");
      kprint("  IPRV ", iprv, " BLNXT ", l.blnxt[iprv]);
      return;
    }
    l.blnxt[iprv] = inxt;
  }
  l.blprv[inxt] = iprv;
  ierro = 0;
}

void edcase_(const SplitMesh& m, int ielem, int a, int b, int p, int q, const double* d, int& ncross, int& iswap,
             int& ierr) {
  // the six edges of a tetrahedron with their two other vertices, each an even order of the four
  static constexpr int kEdges[6][4] = {{1, 2, 3, 4}, {2, 3, 1, 4}, {3, 1, 2, 4},
                                       {1, 4, 2, 3}, {2, 4, 3, 1}, {3, 4, 1, 2}};
  ncross = 0;
  int ed = -1;
  for (int k = 0; k < 6 && ed < 0; ++k) {
    const int u = m.intmat(kEdges[k][0], ielem), v = m.intmat(kEdges[k][1], ielem);
    if ((u == a && v == b) || (u == b && v == a)) ed = k;
  }
  if (ed < 0) {
    kline(" edcase: internal error : edge not found => stop");
    vardoa_internalexit_();
  }
  int ip1 = m.intmat(kEdges[ed][0], ielem), ip2 = m.intmat(kEdges[ed][1], ielem);
  int ip3 = m.intmat(kEdges[ed][2], ielem), ip4 = m.intmat(kEdges[ed][3], ielem);
  constexpr int kCap = 2 * kIsoRingCap + 2;
  int shell[kCap], sides[2 * kCap], faces[5 * 2 * kCap];
  int nerng = 0, nside = 0, nface = 0, endb = 0, endf = 0, iopen = 0, jerr = 0;
  isoswapring_(4, m.nelem, m.npoin, ielem, ip1, ip2, ip3, ip4, m.intmat.data(), m.esuel.data(), m.emark.data(),
               kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, nerng, nside, nface, shell, sides, faces, endb, endf,
               iopen, jerr);
  if (jerr != 0) {
    ierr = 3;
    return;
  }
  if (iopen != 0) {
    kline("  ## ERROR: EDCASE: BOUNDARY EDGE FOR SWAP ");
    ierr = 1;
    iswap = 0;
    return;
  }
  if (nerng > kEdcaseShell) {
    kprint("  SHELL MUST BE REDUCED  ", nerng);
    kline("  TO DO ");
    ierr = 2;
    return;
  }
  ierr = 0;
  kprint(" nshell ", nerng);
  Cols<const double> xyz(m.coord.data(), 3);
  gmfwrtmshballedg_("shell.meshb", 3, m.npoin, xyz, p, q, Cols<const int>(m.intmat.data(), 4), nerng,
                    Vec1<const int>(shell), 0, Cols<const double>(nullptr, 3));
  int tris[3 * kEdcaseShell], list[kEdcaseShell];
  double cross_at[3 * kEdcaseShell];
  const double* p0 = xyz.col(p);
  for (int s = 1; s <= nside; ++s) {
    const int r = sides[2 * (s - 1)];
    tris[3 * (s - 1)] = a, tris[3 * (s - 1) + 1] = b, tris[3 * (s - 1) + 2] = r;
    list[s - 1] = s;
    int itype = 0, iedge[2] = {0, 0}, ivert = 0, jerr2 = 0;
    double bary[3], x[3], t = 0.0, area = 0.0, nrm[3];
    edgefa_(p0, d, a, b, r, xyz, itype, iedge, ivert, bary, x, t, area, nrm, jerr2);
    if (jerr2 != 0 || itype == 0) continue;
    for (int k = 0; k < 3; ++k) cross_at[3 * ncross + k] = x[k];
    ++ncross;
    kprint("  t ", t);
  }
  kprint(" number of internal face ", nside);
  kprint(" number of intersections ", ncross);
  gmfwrtmshballfredg_("shellfr.meshb", 3, m.npoin, xyz, p, q, Cols<const int>(tris, 3), nside, Vec1<const int>(list),
                      ncross, Cols<const double>(cross_at, 3));
}

void chkedg_(ForceMesh& f, int a, int b, int& ans, int& ierr) {
  SplitMesh& m = f.m;
  ans = 0;
  int nesup = 0;
  ierr = 0;
  ball3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), m.emark, *m.kmark, a, f.base[a],
         kForceBall, nesup, Vec1<int>(f.esup.data()), Vec1<int>(f.ipos.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: CHKEDG: BALL3 FAILS ON POINT ", a);
    return;
  }
  for (int i = 0; i < nesup && ans == 0; ++i) {
    const int e = f.esup[std::size_t(i)];
    int hit = 0;
    for (int k = 1; k <= 4; ++k) hit += m.intmat(k, e) == a || m.intmat(k, e) == b ? 1 : 0;
    if (hit == 2) ans = e;
  }
}

void blinfo_(const ForceLayers& l, int ip) {
  const int c = l.blprv[ip];
  if (c == 0) {
    kprint("  blinfo: point ip ", ip, " not in BL");
    return;
  }
  if (c < 0) {
    const int col = -c, nnor = l.bldat(2, col);
    int active = 0;
    for (int j = 1; j <= nnor; ++j) active += l.bldat(2 * j + 2, col) != 0 ? 1 : 0;
    kprintf("  blinfo : ip %10d nnor %5d active %5d\n", ip, nnor, active);
    for (int j = 1; j <= nnor; ++j) kprint("  normal ", j, l.bldat(2 * j + 1, col), l.bldat(2 * j + 2, col));
    return;
  }
  int low = ip;
  while (l.blprv[l.blprv[low]] > 0) low = l.blprv[low];
  const int w = l.blprv[low], col = -l.blprv[w];
  int jn = 0;
  for (int j = 1; j <= l.bldat(2, col) && jn == 0; ++j)
    if (l.bldat(2 * j + 2, col) == low) jn = j;
  if (jn == 0) kline("  ## ERROR: BLINFO: NO NORMAL FOUND ");
  kprintf("  blinfo: ip %10d --> from %10d normal %5d starting with %10d\n", ip, w, jn,
          jn > 0 ? l.bldat(2 * jn + 2, col) : 0);
}

void creafa_(ForceMesh& f, ForceLayers& l, int k, int ip, int inor, int& ierro) {
  static constexpr int kFace[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  ierro = 1;
  if (l.bdry[inor] != 0) return;
  SplitMesh& m = f.m;
  int nesup = 0, jerr = 0;
  ball3_(Cols<const int>(m.intmat.data(), 4), Cols<const int>(m.esuel.data(), 4), m.emark, *m.kmark, ip, f.base[ip],
         kForceBall, nesup, Vec1<int>(f.esup.data()), Vec1<int>(f.ipos.data()), jerr);
  if (jerr != 0) {
    kline("  ## ERROR: CREAFA: CANNOT COMPUTE ");
    kline("  SURRONDING ELEMENTS ");
    kprint("  IP ", ip);
    vardoa_internalexit_();
  }
  if (nesup == 0) {
    kline("  ## ERROR: CREAFA: POINT NOT CONNECTED ");
    kprint("  ip ", ip, " NESUP ", 0);
    vardoa_internalexit_();
  }
  const double* n = l.blnor.col(inor);
  const double* x0 = m.coord.col(ip);
  for (int i = 0; i < nesup; ++i) {
    const int ie = f.esup[std::size_t(i)], li = f.ipos[std::size_t(i)];
    int tri[3];
    for (int q = 0; q < 3; ++q) tri[q] = m.intmat(kFace[li - 1][q], ie);
    double nf[3];
    int flag = 0;
    getnrm_(3, 0, 0, m.coord.data(), tri, nf, 1e-12, flag);
    if (flag != 0) continue;
    const double dn = dot(n, nf);
    if (std::fabs(dn) < kForceParallel) continue;
    const int nb = m.esuel(li, ie);
    if (nb <= 0) return;
    double e[3];
    sub(m.coord.col(tri[0]), x0, e);
    const double t = dot(e, nf) / dn;
    const double p[3] = {x0[0] + t * n[0], x0[1] + t * n[1], x0[2] + t * n[2]};
    double dist = 0.0, areas[3], proj[3];
    isinface2_(3, 0, m.coord.data(), tri, p, flag, dist, areas, proj);
    if (flag == 0) continue;
    int j = 0;
    for (int q = 1; q <= 4 && j == 0; ++q)
      if (m.esuel(q, nb) == ie) j = q;
    if (j == 0) {
      kline("  ## ERROR: CREAFA: WRONG DATA BASE ");
      kprint("  LOOKING FOR ", ie, " IN VOI OF ", nb);
      kprint("  ESUEL ", ie, " = ", m.esuel(1, ie), m.esuel(2, ie), m.esuel(3, ie), m.esuel(4, ie));
      kprint("  ESUEL ", nb, " = ", m.esuel(1, nb), m.esuel(2, nb), m.esuel(3, nb), m.esuel(4, nb));
      vardoa_internalexit_();
    }
    const int iv = m.intmat(j, nb);
    if (l.blprv[iv] != 0) continue;
    int lnew[3] = {0, 0, 0}, iswap = 0, ifull = 0;
    double qbest = 0.0;
    aisoswap3d23_(3, 4, 6, m.melem, m.nelem, m.npoin, ie, li, 0, 0, -1.0, m.intmat.data(), m.esuel.data(),
                  l.swpmrk.data(), m.coord.data(), m.met.data(), m.elvol.data(), m.elqua.data(), m.elhgt.data(), lnew,
                  iswap, qbest, ifull);
    if (iswap == 0) return;
    for (const int el : lnew) {
      m.emark[el] = 0;
      l.swpmrk[el] = 1;
      l.tetcon[el] = 0;
      for (int q = 1; q <= 4; ++q) {
        f.base[m.intmat(q, el)] = el;
        const int fb = m.esuel(q, el);
        if (fb >= 0) continue;
        m.bface(4, -fb) = el;
        for (int r = 1; r <= 3; ++r) {
          const int ib = m.lpoib[m.bface(r, -fb)];
          if (ib > 0) l.fbase[ib] = -fb;
        }
      }
    }
    int lerr = 0;
    bllink_(l, inor, ip, iv, lerr);
    if (lerr != 0) {
      kline("  ## ERROR: CREAFA: BLLINK FAILS ");
      kprint("  POINT ", ip, " IN LAYER ", k);
      vardoa_internalexit_();
    }
    int ans = 0, cerr = 0;
    chkedg_(f, ip, iv, ans, cerr);
    if (ans == 0) {
      kline("  ## ERROR: CREAFA: EDGE NOT CREATED (VOL) ! ");
      kprint("  CHKEDG RETURNS ANS ", ans);
      kprint("  POINTS ", ip, iv);
      vardoa_internalexit_();
    }
    ierro = 0;
    return;
  }
}
