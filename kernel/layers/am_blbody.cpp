#include "kernel/layers/am_blbody.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "kernel/geometry/am_mstnrmal.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_hshnor.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_fvcell.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kMaxDirections = 800;  // directions gathered for one point
constexpr int kMaxPlanes = 100;      // imprint planes kept at one point
constexpr int kMaxBall = 5000;       // front faces around one point
constexpr int kMaxSurfBall = 1000;   // boundary triangles around one point
constexpr double kPi = 3.14159265358979;

double signed_volume(Cols<const double> coord, int a, int b, int c, int d) {
  const int tet[4] = {a, b, c, d};
  return fvoltet_(coord, tet);
}

[[noreturn]] void wrong_topology(const BlTables& t, int f, int g) {
  const Cols<const int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
  kprint("  ## ERROR: BLBODY: WRONG TOPOLOGY ");
  for (int x : {f, g}) {
    kprint("  FACE ", x, " = ", bf(1, x), bf(2, x), bf(3, x));
    kprint("  VOIS ", x, " = ", lv(1, x), lv(2, x), lv(3, x));
  }
  vardoa_internalexit_();
}

int side_towards(Cols<const int> levoi, int g, int f) {
  for (int k = 1; k <= 3; ++k)
    if (levoi(k, g) == f) return k;
  return 0;
}

// The corner of a wall face at a wall point, opened out to the whole angle between its two edges:
// near the point, where the first layer stands, it is the wall itself.
struct WallSector {
  double e1[3], e2[3], nrm[3];  // the unit edges from the point and the unit normal of their plane
  int ref;                      // the wall's reference (0: a degenerate corner)
};

void cross3(const double* a, const double* b, double* r) {
  r[0] = a[1] * b[2] - a[2] * b[1], r[1] = a[2] * b[0] - a[0] * b[2], r[2] = a[0] * b[1] - a[1] * b[0];
}

// The distance from the offset d (from the point) to the sector, and its gradient in d.
double sector_distance(const WallSector& w, const double* d, double* grad) {
  const double h = dot3(d, w.nrm);
  double dt[3], c1[3], c2[3], c12[3];
  for (int k = 0; k < 3; ++k) dt[k] = d[k] - h * w.nrm[k];
  cross3(w.e1, dt, c1), cross3(dt, w.e2, c2), cross3(w.e1, w.e2, c12);
  double foot[3];
  if (dot3(c1, c12) >= 0.0 && dot3(c2, c12) >= 0.0) {
    for (int k = 0; k < 3; ++k) foot[k] = dt[k];
  } else {
    const double t1 = std::max(0.0, dot3(d, w.e1)), t2 = std::max(0.0, dot3(d, w.e2));
    double f1[3], f2[3], l1 = 0.0, l2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      f1[k] = t1 * w.e1[k], f2[k] = t2 * w.e2[k];
      l1 += (d[k] - f1[k]) * (d[k] - f1[k]), l2 += (d[k] - f2[k]) * (d[k] - f2[k]);
    }
    for (int k = 0; k < 3; ++k) foot[k] = l1 <= l2 ? f1[k] : f2[k];
  }
  double r[3];
  for (int k = 0; k < 3; ++k) r[k] = d[k] - foot[k];
  const double l = std::sqrt(dot3(r, r));
  for (int k = 0; k < 3; ++k) grad[k] = l > 0.0 ? r[k] / l : w.nrm[k];
  return l;
}

// The distances from the offset d to each wall of the sectors (the nearest sector of each
// reference) with their gradients; `refs` lists the references. Returns how far the farthest
// strays from 1.
double wall_distances(const WallSector* ws, int nws, const int* refs, int nref, const double* d, double* dist,
                      double* grad) {
  double worst = 0.0;
  for (int i = 0; i < nref; ++i) {
    dist[i] = 1e300;
    for (int j = 0; j < nws; ++j) {
      if (ws[j].ref != refs[i]) continue;
      double g[3];
      const double l = sector_distance(ws[j], d, g);
      if (l < dist[i]) {
        dist[i] = l;
        for (int k = 0; k < 3; ++k) grad[3 * i + k] = g[k];
      }
    }
    worst = std::max(worst, std::fabs(dist[i] - 1.0));
  }
  return worst;
}

// Solves 3x3 a x = b by Cramer's rule; false when a is singular.
bool solve3(const double a[9], const double b[3], double x[3]) {
  const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                     a[2] * (a[3] * a[7] - a[4] * a[6]);
  if (!(std::fabs(det) > 1e-300)) return false;
  for (int c = 0; c < 3; ++c) {
    double m[9];
    for (int k = 0; k < 9; ++k) m[k] = a[k];
    for (int r = 0; r < 3; ++r) m[3 * r + c] = b[r];
    x[c] = (m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
            m[2] * (m[3] * m[7] - m[4] * m[6])) / det;
  }
  return true;
}

// Where walls of two or more references meet and the step d (in units of the layer height) stands
// off one of them by more than `tol` wrong, as at the end of a convex edge on a concave one, moves
// d by least squares (Gauss-Newton) towards the offset at distance 1 from every wall. Keeps the
// move only when it brings the walls closer to 1, the step stays within `dmax` and its direction
// sees every wall face by at least `cmin`. Returns whether d changed.
bool fit_wall_distances(const WallSector* ws, int nws, double tol, double dmax, double cmin, double* d) {
  constexpr int kMaxRefs = 16;
  int refs[kMaxRefs], nref = 0;
  for (int j = 0; j < nws; ++j) {
    bool seen = false;
    for (int i = 0; i < nref; ++i) seen = seen || refs[i] == ws[j].ref;
    if (seen) continue;
    if (nref == kMaxRefs) return false;  // too many walls at one point to fit: the step stays
    refs[nref++] = ws[j].ref;
  }
  if (nref < 2) return false;
  double dist[kMaxRefs], grad[3 * kMaxRefs];
  const double start = wall_distances(ws, nws, refs, nref, d, dist, grad);
  if (start <= tol) return false;
  double x[3] = {d[0], d[1], d[2]}, worst = start;
  for (int it = 0; it < 20 && worst > 1e-6; ++it) {
    double a[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}, b[3] = {0, 0, 0};
    for (int i = 0; i < nref; ++i)
      for (int r = 0; r < 3; ++r) {
        b[r] -= grad[3 * i + r] * (dist[i] - 1.0);
        for (int c = 0; c < 3; ++c) a[3 * r + c] += grad[3 * i + r] * grad[3 * i + c];
      }
    for (int r = 0; r < 3; ++r) a[4 * r] += 1e-8;  // walls along one line leave the step along it free
    double dx[3];
    if (!solve3(a, b, dx)) break;
    double y[3] = {x[0] + dx[0], x[1] + dx[1], x[2] + dx[2]};
    const double next = wall_distances(ws, nws, refs, nref, y, dist, grad);
    if (!(next < worst)) break;
    for (int k = 0; k < 3; ++k) x[k] = y[k];
    worst = next;
  }
  const double len = std::sqrt(dot3(x, x));
  if (!(worst < start) || !(len > 0.0) || len > dmax) return false;
  for (int j = 0; j < nws; ++j)
    if (dot3(x, ws[j].nrm) < cmin * len) return false;
  for (int k = 0; k < 3; ++k) d[k] = x[k];
  return true;
}

}  // namespace

double bldihedral_(const double* u, const double* w, double vol) {
  const double c = std::clamp(dot3(u, w), -1.0, 1.0);
  const double a = std::acos(c);
  return vol >= 0 ? 180.0 - a * 180.0 / kPi : (a + kPi) * 180.0 / kPi;
}

void addsymnor0_(int, int, Cols<const double> coord, const int edge[2], const double* p, int cap, int& n,
                 double* dirs) {
  double e[3], t[3];
  for (int i = 0; i < 3; ++i) e[i] = coord(i + 1, edge[1]) - coord(i + 1, edge[0]);
  const double len = std::sqrt(dot3(e, e));
  if (len > 0)
    for (double& x : e) x /= len;
  crosprd_(t, p, e);
  const int n0 = n;
  if (2 * n0 > cap) {
    kprint("  ## ERROR: ADDSYMNOR0: INCREASE MNOR ", cap);
    kprint("  RECOMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  for (int i = 0; i < n0; ++i) {
    const double* v = dirs + 3 * i;
    double* w = dirs + 3 * (n0 + i);
    const double ce = dot3(e, v), ct = dot3(t, v), cp = dot3(p, v);
    for (int k = 0; k < 3; ++k) w[k] = ce * e[k] + ct * t[k] - cp * p[k];
  }
  n = 2 * n0;
}

namespace {

// The distinct imprint references around p (first triangle met for each, at most msym); dead
// triangles are reported and get no normal when `report_dead`.
void imprint_planes(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                    int nref, Vec1<const int> iblref, BlTables& t, int p, int fb, int& isym, int msym, int& nsym,
                    int* symref, int* symtri, double* symnor, bool report_dead) {
  int* ball = t.wball.data();
  int nball = 0, ierr = 0;
  ballfr_(bface, fsufa, t.fstamp.v(), t.counter, p, fb, kMaxSurfBall, nball, Vec1<int>(ball), Vec1<int>(t.wpos.data()),
          ierr);
  if (ierr != 0 || nball > kMaxSurfBall) {
    kprint("  ## ERROR: AM_SYMPLANE: BALLFR FAILS ", p);
    if (fb >= 1) kprint(" FACE ", fb, bface(1, fb), bface(2, fb), bface(3, fb));
    vardoa_internalexit_();
  }
  isym = 0, nsym = 0;
  for (int i = 1; i <= nball; ++i) {
    const int tri = ball[i - 1], r = lfasu[tri];
    if (r < 1 || r > nref || iblref[r] != -1) continue;
    isym = 1;
    if (std::find(symref, symref + nsym, r) != symref + nsym || nsym >= msym) continue;
    symref[nsym] = r, symtri[nsym] = tri;
    if (report_dead && bface(1, tri) < 1) {
      kprint(" **** invalid symmetric face ", bface(1, tri));
      for (int c = 0; c < 3; ++c) symnor[3 * nsym + c] = 0.0;
    } else {
      gnorfa_out_(0, coord, bface(1, tri), bface(2, tri), bface(3, tri), symnor + 3 * nsym);
    }
    ++nsym;
  }
}

}  // namespace

void am_symplane_(Cols<const double> coord, int, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                  int nref, Vec1<const int> iblref, BlTables& t, int p, int fb, int cap, int& ndir, double* dirs,
                  int& isym, int msym, int& nsym, int* symref, int* symtri, double* symnor) {
  imprint_planes(coord, bface, fsufa, lfasu, nref, iblref, t, p, fb, isym, msym, nsym, symref, symtri, symnor, false);
  for (int k = 0; k < nsym; ++k) {
    const int tri = symtri[k];
    const int edge[2] = {bface(1, tri), bface(2, tri)};
    addsymnor0_(0, 3, coord, edge, symnor + 3 * k, cap, ndir, dirs);
  }
}

void am_symface_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                 int nref, Vec1<const int> iblref, BlTables& t, int p, int fb, int& isym, int msym, int& nsym,
                 int* symref, int* symtri, double* symnor) {
  imprint_planes(coord, bface, fsufa, lfasu, nref, iblref, t, p, fb, isym, msym, nsym, symref, symtri, symnor, true);
}

void corsiz0_(Cols<const double> fabnor, Vec1<const int> fabflg, int point, int nlist, const int* list,
              const double* n, double h, double& hcor, int& ierr) {
  double sum = 0;
  int count = 0;
  for (int i = 0; i < nlist; ++i) {
    const int f = list[i];
    if (fabflg[f] == 0) continue;
    const double c = dot3(fabnor.col(f), n);
    if (c <= 0) continue;
    sum += h / c;
    ++count;
  }
  if (count > 0) {
    hcor = sum / count, ierr = 0;
    return;
  }
  kprint("  ## ERROR: SIZCOR: A SIZE CORRECTION FAILED (1)");
  kprint("  POINT ", point, " NBR. FACES ", nlist);
  kprint("  NBR OF BL-FACES SCANNED ", count);
  hcor = h, ierr = 1;
}

void mulnorm0_() { kprint(" ** internal: multi-normal deactivated in mulnor0 "); }

void blcad0_(Cols<const double> coord, BlTables& t) {
  const Cols<const int> bf = t.bfabo.c(4), lv = t.levoi.c(4), fe = t.fabedg.c(3), be = t.bledg.c(2);
  const Cols<const double> fn = t.fabnor.c(3);
  const int nf = t.nfabo;
  auto live = [&](int f) { return bf(1, f) > 0; };
  for (int f = 1; f <= nf; ++f) {
    if (!live(f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = lv(k, f), e = fe(k, f);
      if (g <= 0 || e <= 0) continue;
      int kg = 0;
      for (int j = 1; j <= 3; ++j)
        if (fe(j, g) == e) kg = j;
      if (kg == 0) {
        kprint("  ## ERROR: BLCAD0: WRONG LINKK TO FACE ", f, g);
        wrong_topology(t, f, g);
      }
      const double vol = signed_volume(coord, bf(1, f), bf(3, f), bf(2, f), bf(kg, g));
      const double a = bldihedral_(fn.col(f), fn.col(g), vol);
      if (a <= 160.0)
        t.bledtyp.v()[e] = kBlEdgeConcave;
      else if (a >= 240.0)
        t.bledtyp.v()[e] = kBlEdgeConvex;
    }
  }
  for (int i = 1; i <= t.nplay; ++i) t.nconv.v()[i] = t.nconc.v()[i] = 0;
  for (int e = 1; e <= std::min(t.nbledg, t.mbledg); ++e) {
    const int type = t.bledtyp.v()[e];
    if (type != kBlEdgeConvex && type != kBlEdgeConcave) continue;
    for (int j = 1; j <= 2; ++j) {
      const int r = t.iplay.v()[be(j, e)];
      if (r > 0) ++(type == kBlEdgeConvex ? t.nconv : t.nconc).v()[r];
    }
  }
}

void am_blbody_(msh& m, Vec1<const int> iopt, BlTables& t, Vec1<const int> iblref, int nref, int il, int nl,
                Vec1<const double> hlay, Vec1<const int> coltyp) {
  if (il < 0) {
    kprint("  ## ERROR: AM_BLBODY: INVALID LAYER NUMBER ", il);
    return;
  }
  const Cols<const double> coord(m.coord, 3);
  const Cols<int> bf = t.bfabo.c(4), lv = t.levoi.c(4), fe = t.fabedg.c(3), be = t.bledg.c(2), lp = t.lplay.c(kBlPlayLd);
  const Cols<int> ln = t.lnor.c(lnorw::size), lfn = t.lfanor.c(3);
  const Cols<double> fn = t.fabnor.c(3), vn = t.vnor.c(3);
  const int nf = t.nfabo;
  const int stamp = t.counter.fresh();
  for (int i = 1; i <= t.nplay; ++i) t.iplay.v()[lp(lplayw::point, i)] = 0;
  t.nbledg = 0, t.nplay = 0;
  auto live = [&](int f) { return bf(1, f) > 0; };
  // Face normals, edges of the body surface and point records.
  for (int f = 1; f <= nf; ++f) {
    for (int k = 1; k <= 3; ++k) fe(k, f) = 0;
    if (live(f)) gnorfa_out_(0, coord, bf(1, f), bf(2, f), bf(3, f), fn.col(f));
  }
  auto add_edge = [&](int f, int k, int type) {
    if (++t.nbledg > t.mbledg) return 0;
    be(1, t.nbledg) = bf(kTriEdge[k - 1][0], f), be(2, t.nbledg) = bf(kTriEdge[k - 1][1], f);
    t.bledtyp.v()[t.nbledg] = type;
    fe(k, f) = t.nbledg;
    return t.nbledg;
  };
  for (int f = 1; f <= nf; ++f) {
    if (!live(f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = lv(k, f);
      if (g <= 0 || f >= g) continue;
      const int kg = side_towards(lv, g, f);
      if (kg == 0) wrong_topology(t, f, g);
      if (const int e = add_edge(f, k, kBlEdgeSmooth)) fe(kg, g) = e;
    }
  }
  for (int f = 1; f <= nf; ++f) {
    if (!live(f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int p = bf(k, f);
      if (t.pstamp.v()[p] == stamp) continue;
      if (t.nplay >= t.mplay) {
        kprint("  ## ERROR: AM_BLBODY: INCREASE MPLAY ", t.mplay);
        kprint("  RE-COMPILATION NEEDED ");
        vardoa_internalexit_();
      }
      ++t.nplay;
      t.iplay.v()[p] = t.nplay;
      for (int w = 1; w <= kBlPlayLd; ++w) lp(w, t.nplay) = 0;
      lp(lplayw::point, t.nplay) = p, lp(lplayw::face, t.nplay) = f;
      t.pstamp.v()[p] = stamp;
    }
  }
  for (int f = 1; f <= nf; ++f)
    if (live(f))
      for (int k = 1; k <= 3; ++k)
        if (lv(k, f) == 0) add_edge(f, k, kBlEdgeOpen);
  int ierr = 0;
  am_ininor2fa_(m, std::max(t.mlnor, 1), std::max(3 * nf, 1), ierr);
  // One normal per point record.
  t.nlnor = 0;
  int negative = 0;
  double* dirs = t.wdirs.data();
  // The interface ball of a point outlives the walk of its imprint planes, which uses t.wball.
  std::vector<int> own_ball(t.wball.size(), 0);
  int* ball = own_ball.data();
  int symref[kMaxPlanes], symtri[kMaxPlanes];
  double symnor[3 * kMaxPlanes];
  const int il_height = std::min(il, nl);
  for (int i = 1; i <= t.nplay; ++i) {
    const int p = lp(lplayw::point, i), f0 = lp(lplayw::face, i);
    const int parent = t.iparent.v()[p];
    int ndir = 0, nball = 0;
    bool border = false;
    if (il <= 1 || parent == 0 || at(iopt, Iopt::bl_update_normals) == 1) {
      int werr = 0;
      ballfri_(Cols<const int>(bf), Cols<const int>(lv), t.bstamp.v(), t.counter, p, f0, kMaxBall, nball,
               Vec1<int>(ball), Vec1<int>(t.wpos.data()), werr);
      nball = std::min(nball, kMaxBall);
      for (int j = 0; j < nball; ++j) {
        const int g = ball[j];
        if (t.fabref.v()[g] <= 0) {
          border = true;
          continue;
        }
        if (ndir >= kMaxDirections - 1) {
          kprint("  ## ERROR: AM_BLBODY: INCREASE MNOR ", kMaxDirections);
          kprint("  RECOMPILATION NEEDED ");
          vardoa_internalexit_();
        }
        for (int c = 0; c < 3; ++c) dirs[3 * ndir + c] = fn(c + 1, g);
        ++ndir;
        if (lv(1, g) <= 0 || lv(2, g) <= 0 || lv(3, g) <= 0) border = true;
      }
      if (ndir == 0) continue;
    } else {
      double d[3];
      for (int c = 0; c < 3; ++c) d[c] = coord(c + 1, p) - coord(c + 1, parent);
      const double len = std::sqrt(dot3(d, d));
      if (len <= 0) continue;
      for (int c = 0; c < 3; ++c) dirs[c] = d[c] / len;
      ndir = 1;
    }
    int nsym = 0;
    const int bp = m.lpoib ? m.lpoib[p - 1] : 0;
    if (bp != 0) {
      const int fb = bp > 0 ? t.fbase.v()[bp] : 0;
      if (fb < 1) {
        kprint("  ## ERROR: INVALD FBASE FOR POINT ", p);
        kprint("  LPOIB ", bp, " FACE = ", fb, " nnor = ", ndir);
      } else {
        int isym = 0;
        am_symplane_(coord, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4),
                     Vec1<const int>(m.lfasu), nref, iblref, t, p, fb, kMaxDirections, ndir, dirs, isym, kMaxPlanes,
                     nsym, symref, symtri, symnor);
      }
    }
    double dir[3];
    int status = 0;
    mstnrmal_(Cols<const double>(dirs, 3), ndir, dir, status);
    if (status != 0) {
      ++negative;
      lp(lplayw::count, i) = 0, lp(lplayw::normal, i) = 0;
      continue;
    }
    if (t.nlnor >= t.mlnor) {
      kprint("  ## ERROR: AM_BLBODY: INCREASE MLNOR ", t.mlnor);
      kprint("  RE-COMPILATION NEEDED ");
      vardoa_internalexit_();
    }
    const int n = ++t.nlnor;
    for (int c = 1; c <= 3; ++c) vn(c, n) = dir[c - 1];
    lp(lplayw::normal, i) = n, lp(lplayw::count, i) = 1;
    for (int w = 1; w <= lnorw::size; ++w) ln(w, n) = 0;
    ln(lnorw::base, n) = p;
    if (nsym > 0) ln(lnorw::imprint, n) = symref[0], ln(lnorw::kind, n) = nsym == 1 ? 2 : 1;
    t.hnor.v()[n] = hlay[std::max(il_height, 1)];
    t.wnor.v()[n] = 1.0;
    if (border)
      for (int j = 0; j < nball; ++j)
        if (t.fabref.v()[ball[j]] > 0) {
          am_hshadfa_(m, n, ball[j], ierr);
          if (ierr != 0) {
            kprint("  ## FATAL MEMORY ERROR: AM_HSHADFA ");
            vardoa_internalexit_();
          }
        }
  }
  for (int f = 1; f <= nf; ++f)
    if (live(f))
      for (int k = 1; k <= 3; ++k) {
        const int r = t.iplay.v()[bf(k, f)];
        if (r > 0) lfn(k, f) = lp(lplayw::normal, r);
      }
  blcad0_(coord, t);
  if (bl_traces(bl_verbosity(m.iopt))) mulnorm0_();
  kprintf("%10d vertex %10d triangles %10d neg. visibility point %10d normals %10d multi-normals\n", t.nplay, nf,
          negative, t.nlnor, 0);
  // The check of every front face reports what it finds; the front goes on.
  const BlItfMesh view = itfmesh_(m, coltyp);
  const BlItf itf = itf_of_(t);
  for (int f = 1; f <= nf; ++f) {
    int cerr = 0;
    chkitffa_("blbody", view, itf, f, cerr);
  }
}

namespace {

// The distance from the unit step v of a wall point to the wall faces around it, each face's
// corner opened out (sector_distance): near the point, the distance to the wall per unit of step.
double corner_distance(const WallSector* ws, std::size_t n, const double* v) {
  double dist = 1e300, grad[3];
  for (std::size_t s = 0; s < n; ++s)
    if (ws[s].ref != 0) dist = std::min(dist, sector_distance(ws[s], v, grad));
  return dist;
}

// The wall of the first layer, copied from its front: wall points keep their places, the front
// moves on.
void keep_wall(Cols<const double> coord, BlTables& t) {
  BlWall& w = t.wall;
  const Cols<const int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
  std::vector<int> to(std::size_t(t.nfabo) + 1, 0);  // front face -> wall triangle
  std::unordered_map<int, int> vertex;                // mesh point -> wall vertex
  w.nv = w.nf = 0, w.xyz.clear(), w.nrm.clear(), w.faces.clear(), w.next.clear();
  for (int f = 1; f <= t.nfabo; ++f) {
    if (bf(1, f) <= 0 || t.fabref.v()[f] <= 0) continue;
    to[std::size_t(f)] = ++w.nf;
    for (int k = 1; k <= 3; ++k) {
      const int p = bf(k, f);
      auto [it, fresh] = vertex.emplace(p, w.nv + 1);
      if (fresh) {
        ++w.nv;
        for (int d = 1; d <= 3; ++d) w.xyz.push_back(coord(d, p));
      }
      w.faces.push_back(it->second);
      if (p >= 1 && std::size_t(p) <= w.germ.size()) w.germ.v()[p] = w.nf;
    }
    // the right-hand normal of the vertices' order, which the measure of a triangle reads
    double n[3];
    gnorfa_out_(0, coord, bf(1, f), bf(3, f), bf(2, f), n);
    for (int d = 0; d < 3; ++d) w.nrm.push_back(n[d]);
  }
  for (int f = 1; f <= t.nfabo; ++f)
    if (to[std::size_t(f)] > 0)
      for (int k = 1; k <= 3; ++k) {
        const int g = lv(k, f);
        w.next.push_back(g >= 1 && g <= t.nfabo ? to[std::size_t(g)] : 0);
      }
  w.stamp.assign(std::size_t(w.nf), 0);
  w.counter = StampCounter();
  w.counter.attach(w.stamp.data(), &w.nf);
}

}  // namespace

double blwalldist_(BlWall& w, const double* x, int& germ) {
  constexpr int kMaxVisits = 4096;
  if (germ < 1 || germ > w.nf) return -1.0;
  const Cols<const double> xyz(w.xyz.data(), 3), nrm(w.nrm.data(), 3);
  const Cols<const int> faces(w.faces.data(), 3), next(w.next.data(), 3);
  const int s = w.counter.fresh();
  auto measure = [&](int f) {
    double d = 1e300, bary[3], foot[3];
    int ans = 0, icase = 0;
    isinface2loc_(3, w.nv, xyz.data(), faces.col(f), nrm.col(f), x, d, bary, foot, ans, icase);
    w.stamp[std::size_t(f - 1)] = s;
    return d;
  };
  auto later = [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first > b.first; };
  std::vector<std::pair<double, int>>& heap = w.heap;
  heap.clear();
  double best = measure(germ);
  heap.emplace_back(best, germ);
  for (int visits = 1; !heap.empty();) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const auto [d, f] = heap.back();
    heap.pop_back();
    if (d > best * (1.0 + 1e-12)) break;  // the rest lie farther
    if (d < best || f == germ) best = d, germ = f;
    for (int k = 1; k <= 3; ++k) {
      const int g = next(k, f);
      if (g < 1 || g > w.nf || w.stamp[std::size_t(g - 1)] == s || ++visits > kMaxVisits) continue;
      heap.emplace_back(measure(g), g);
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
  return best;
}

void am_blnorwgt_(Cols<const double> coord, BlTables& t, int il, int nl, Vec1<const double> hlay) {
  // Below this the step is left as it is: a tilt under 2.6 degrees thins a layer by less than
  // 0.1 %, and the heights of a flat wall keep their points exactly in their planes.
  constexpr double kBlHeightFactorTol = 1e-3;
  // A step standing off some wall by more than 5 % wrong is fitted to the walls; the fitted
  // direction still sees every wall face under it by at least this cosine (78 degrees).
  constexpr double kBlWallFitTol = 0.05, kBlWallFitCosine = 0.2;
  const double fmax = 1.0 / kBlMinHeightCosine;
  const Cols<const int> bf = t.bfabo.c(4), lp = t.lplay.c(kBlPlayLd);
  const Cols<const double> fn = t.fabnor.c(3);
  const Cols<const int> ln = t.lnor.c(lnorw::size);
  const Cols<double> vn = t.vnor.c(3);
  const Vec1<const int> iplay = t.iplay.v(), fabref = t.fabref.v(), parent = t.iparent.v(), level = t.laypoi.v();
  const Vec1<double> w = t.wnor.v();
  constexpr int kMaxNormals = lplayw::frozen - lplayw::normal;
  // The corners of the wall faces at each wall point, for the first layer.
  std::vector<std::size_t> first;
  std::vector<WallSector> sectors;
  if (il <= 1) {
    keep_wall(coord, t);
    first.assign(std::size_t(std::max(t.nplay, 0)) + 2, 0);
    auto corner = [&](int f, int k) {
      const int p = bf(k, f);
      const int r = p >= 1 && p <= t.mpoin ? iplay[p] : 0;
      return bf(1, f) > 0 && fabref[f] > 0 && r >= 1 && r <= t.nplay ? r : 0;
    };
    for (int f = 1; f <= t.nfabo; ++f)
      for (int k = 1; k <= 3; ++k)
        if (const int r = corner(f, k)) ++first[std::size_t(r) + 1];
    for (std::size_t r = 1; r < first.size(); ++r) first[r] += first[r - 1];
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    sectors.resize(first.back());
    for (int f = 1; f <= t.nfabo; ++f)
      for (int k = 1; k <= 3; ++k) {
        const int r = corner(f, k);
        if (r == 0) continue;
        WallSector& s = sectors[fill[std::size_t(r)]++];
        const int p = bf(k, f), a = bf(k % 3 + 1, f), b = bf((k + 1) % 3 + 1, f);
        for (int d = 0; d < 3; ++d) s.e1[d] = coord(d + 1, a) - coord(d + 1, p), s.e2[d] = coord(d + 1, b) - coord(d + 1, p);
        cross3(s.e1, s.e2, s.nrm);
        const double l1 = std::sqrt(dot3(s.e1, s.e1)), l2 = std::sqrt(dot3(s.e2, s.e2)), lnrm = std::sqrt(dot3(s.nrm, s.nrm));
        const double sn = dot3(s.nrm, fn.col(f)) < 0.0 ? -1.0 : 1.0;
        for (int d = 0; d < 3; ++d) {
          s.e1[d] = l1 > 0.0 ? s.e1[d] / l1 : 0.0, s.e2[d] = l2 > 0.0 ? s.e2[d] / l2 : 0.0;
          s.nrm[d] = lnrm > 0.0 ? sn * s.nrm[d] / lnrm : 0.0;
        }
        s.ref = lnrm > 0.0 ? fabref[f] : 0;
      }
  }
  const Vec1<int> germ = t.wall.germ.v();
  const int ngerm = int(t.wall.germ.size());
  for (int r = 1; r <= t.nplay; ++r) {
    const int p = lp(lplayw::point, r);
    if (p < 1 || p > t.mpoin) continue;
    const int nn = std::min(lp(lplayw::count, r), kMaxNormals);
    double factor = 1.0;
    if (il <= 1) {
      // The step along each normal is lengthened until its new point stands the layer's height off
      // the wall faces around the point: over a concave edge the step along the bisector is the
      // spacing over the cosine of the half-angle, a step leaning away from every face (across a
      // convex edge, round an apex) stays plain. The distance of a step from the point grows with
      // the step.
      const std::size_t b = first[std::size_t(r)], e = first[std::size_t(r) + 1];
      for (int j = 0; j < nn && e > b; ++j) {
        const int n = lp(lplayw::normal + j, r);
        if (n < 1 || n > t.nlnor) continue;
        const double dist = corner_distance(sectors.data() + b, e - b, vn.col(n));
        if (dist < 1e300) factor = std::max(factor, 1.0 / std::max(dist, kBlMinHeightCosine));
      }
    } else if (p <= ngerm) {
      // A later point steps so that its new point stands the layer's height farther off the wall
      // than the point itself, as far as the wall's triangles measure it: a column that the later
      // normals or their smoothing turn away from the nearest wall steps longer, at most fmax times
      // the layer's height.
      int g = germ[p] != 0 ? germ[p] : parent[p] >= 1 && parent[p] <= ngerm ? germ[parent[p]] : 0;
      const double h = hlay[std::clamp(level[p], 1, nl)];
      const double d0 = g != 0 ? blwalldist_(t.wall, coord.col(p), g) : -1.0;
      for (int j = 0; j < nn && d0 >= 0.0 && h > 0.0; ++j) {
        const int n = lp(lplayw::normal + j, r);
        if (n < 1 || n > t.nlnor) continue;
        auto reach = [&](double f) {
          int gf = g;
          const double x[3] = {coord(1, p) + f * h * vn(1, n), coord(2, p) + f * h * vn(2, n), coord(3, p) + f * h * vn(3, n)};
          return blwalldist_(t.wall, x, gf);
        };
        // a step that does not leave the nearest wall at all goes towards another wall (where the
        // layers of two walls meet): it stays plain
        const double asked = d0 + h, d1 = reach(1.0);
        if (d1 <= d0 || d1 >= asked) continue;
        const double d2 = reach(fmax);
        if (d2 < 0.0) continue;
        // between the plain and the longest step the distance is taken as growing steadily
        factor = std::max(factor, d2 <= asked ? fmax : 1.0 + (fmax - 1.0) * (asked - d1) / (d2 - d1));
      }
      if (g != 0) germ[p] = g;
    }
    if (factor < 1.0 + kBlHeightFactorTol) factor = 1.0;  // a plain step stays bit for bit plain
    const int n1 = lp(lplayw::normal, r);
    bool fitted = false;
    // A normal held in a symmetry plane keeps its direction: the fit sees the walls only.
    if (il <= 1 && nn == 1 && n1 >= 1 && n1 <= t.nlnor && ln(lnorw::kind, n1) == 0) {
      // Where a convex edge ends on a concave one, no height along the normal stands the point
      // off every wall: the step is moved, direction and height, to the spacing from each wall.
      const std::size_t b = first[std::size_t(r)], e = first[std::size_t(r) + 1];
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = factor * vn(k + 1, n1);
      if (e > b && fit_wall_distances(sectors.data() + b, int(e - b), kBlWallFitTol, fmax, kBlWallFitCosine, d)) {
        const double len = std::sqrt(dot3(d, d));
        for (int k = 0; k < 3; ++k) vn(k + 1, n1) = d[k] / len;
        w[n1] *= len;
        fitted = true;
      }
    }
    if (fitted) continue;
    for (int j = 0; j < nn; ++j) {
      const int n = lp(lplayw::normal + j, r);
      if (n >= 1 && n <= t.nlnor) w[n] *= factor;
    }
  }
}
