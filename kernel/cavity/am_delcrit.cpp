// Metric Delaunay criterion, cavity selection by it, and the empty-sphere check of a mesh.
#include "kernel/cavity/am_delcrit.hpp"

#include <cmath>
#include <memory>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 1};
constexpr int kMBall = 16384;  // ball of a vertex added in the Cartesian mode
constexpr int kMFsup = 1000;   // boundary triangles of the Cartesian correction
constexpr int kSeenSpan = 2048;  // Delaunay cavities of delselvoseen_ beyond this size grow seen from ip

// The circumsphere of (a, b, c, d) in M: centre x and squared radius r2 (not finite when the
// tetrahedron is degenerate).
void circumsphere(const double* a, const double* b, const double* c, const double* d, const double* m, double* x,
                  double& r2) {
  const double g = tumu3_(a, m);
  const double* v[3] = {b, c, d};
  double row[3][3], rhs[3];
  for (int j = 0; j < 3; ++j) {
    const double e[3] = {v[j][0] - a[0], v[j][1] - a[1], v[j][2] - a[2]};
    mu3_(e, m, row[j]);
    rhs[j] = tumu3_(v[j], m) - g;
  }
  double c12[3], c20[3], c01[3];
  crosprd_(c12, row[1], row[2]);
  crosprd_(c20, row[2], row[0]);
  crosprd_(c01, row[0], row[1]);
  const double f = 1.0 / (2.0 * dot3(row[0], c12));
  for (int i = 0; i < 3; ++i) x[i] = f * (rhs[0] * c12[i] + rhs[1] * c20[i] + rhs[2] * c01[i]);
  const double ax[3] = {a[0] - x[0], a[1] - x[1], a[2] - x[2]};
  r2 = tumu3_(ax, m);
}

// |p - x|^2_M / R^2 of the circumsphere of (i1, i2, i3, i4) in M.
double ratio(Cols<const double> coord, const double* m, const double* p, int i1, int i2, int i3, int i4) {
  double x[3], r2 = 0.0;
  circumsphere(coord.col(i1), coord.col(i2), coord.col(i3), coord.col(i4), m, x, r2);
  const double px[3] = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
  return tumu3_(px, m) / r2;
}

}  // namespace

void delcrit_(Cols<const double> coord, Cols<const double> met, const double* p, const double* mp, int i1, int i2,
              int i3, int i4, int& flag) {
  flag = 0;
  double m[6];
  for (int k = 0; k < 6; ++k) m[k] = mp[k] + met(k + 1, i1) + met(k + 1, i2) + met(k + 1, i3) + met(k + 1, i4);
  if (ratio(coord, m, p, i1, i2, i3, i4) <= 1.00000001) flag = -1;
}

void delmeas_(Cols<const double> coord, const double* m, const int* tet, double* centre, double& r2) {
  circumsphere(coord.col(tet[0]), coord.col(tet[1]), coord.col(tet[2]), coord.col(tet[3]), m, centre, r2);
}

void delcritfull_(Cols<const double> coord, Cols<const double> met, const double* p, const double* mp,
                  const int* tet, double& ratio, double* centre, double& r2, double* msum, int& answer) {
  answer = 0;
  for (int k = 0; k < 6; ++k)
    msum[k] = mp[k] + met(k + 1, tet[0]) + met(k + 1, tet[1]) + met(k + 1, tet[2]) + met(k + 1, tet[3]);
  delmeas_(coord, msum, tet, centre, r2);
  const double pz[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  ratio = tumu3_(pz, msum) / r2;
  if (ratio <= 1.00000001) answer = -1;
}

void delcritiso_(Cols<const double> coord, const double* p, int i1, int i2, int i3, int i4, int& flag) {
  flag = 0;
  if (ratio(coord, kIdentity, p, i1, i2, i3, i4) <= 0.99999999) flag = -1;
}

namespace {

// p lies clearly beyond the plane of face k of t, on the side away from t: the segment from p to a point
// of the neighbour across that face does not enter it there. A point on the plane, or beyond it by a
// relative 1e-12 or less, counts as on t's side.
bool beyond_face(Cols<const double> xyz, Cols<const int> tm, int t, int k, const double* p) {
  const double* a = xyz.col(tm(kTetFace[k - 1][0], t));
  const double* b = xyz.col(tm(kTetFace[k - 1][1], t));
  const double* c = xyz.col(tm(kTetFace[k - 1][2], t));
  const double* v = xyz.col(tm(k, t));
  const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double av[3] = {v[0] - a[0], v[1] - a[1], v[2] - a[2]};
  double n[3];
  crosprd_(n, ab, ac);
  const double dp = dot3(n, ap), dv = dot3(n, av);
  if (!(dp * dv < 0.0)) return false;
  return dp * dp > 1e-24 * dot3(n, n) * dot3(ap, ap);
}

// The selection of delselvo_. With span > 0, once the layers reach span tetrahedra the selection starts
// again from the initial cavity and reaches a neighbour only through a face that ip does not lie clearly
// beyond (it may still be reached through another face).
void grow_cavity(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ip,
                 Vec1<const int> fixpoi, Vec1<const int> sliver, int idelau, int span, CavLists& cav, CavWork& w,
                 int& ierr) {
  ierr = 0;
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> el(cav.elsup), lelem(m.lelem), pmark(m.pmark);
  Vec1<const int> coltet(m.coltet), lpoib(m.lpoib);
  const int addsliver = insgetaddsliver_(insdum, insiopt, insropt);

  // An initial cavity may carry a non-positive entry (the outside of a boundary face): it is
  // dropped, never used as an index.
  int kept = 0;
  for (int i = 1; i <= cav.nesup; ++i)
    if (el[i] > 0) el[++kept] = el[i];
  cav.nesup = kept;
  for (int i = 2; i <= cav.nesup; ++i)
    if (coltet[el[i]] != coltet[el[1]]) {
      ierr = 1;
      int out = 0;
      volmark::with_counter(m, [&](StampCounter& sc) { out = sc.take(2); });
      for (int q = 1; q <= cav.nesup; ++q) lelem[el[q]] = out + 1;
      return;
    }

  // Layers of neighbours whose circumsphere holds ip. mk marks the cavity (the later value, the
  // mesh's running mark after the call); out marks the neighbours already tested and left out, whose
  // test would give the same answer again; when seen, pass marks a tetrahedron whose sphere holds ip
  // that is not (yet) in the cavity. 0: done, 1: the list is full, 2: start again seen.
  const double* p = xyz.col(ip);
  const double* mp = met.col(ip);
  const int ninit = cav.nesup;
  bool seen = false;
  int mk = 0;
  auto holds = [&](int j) {
    if (addsliver == 1 && sliver[j] == 1) return true;
    int flag = 0;
    if (idelau == 1)
      delcrit_(xyz, met, p, mp, tm(1, j), tm(2, j), tm(3, j), tm(4, j), flag);
    else
      delcritiso_(xyz, p, tm(1, j), tm(2, j), tm(3, j), tm(4, j), flag);
    return flag == -1;
  };
  auto layers = [&]() {
    int out = 0;
    volmark::with_counter(m, [&](StampCounter& sc) { out = sc.take(seen ? 3 : 2); });
    const int pass = seen ? out + 1 : 0;
    mk = seen ? out + 2 : out + 1;
    for (int i = 1; i <= cav.nesup; ++i) lelem[el[i]] = mk;
    pmark[ip] = mk;
    // Seen, the tetrahedra across the faces of j that ip lies clearly beyond lie between ip and j: a
    // reduced cavity holding j holds them too, so they must be in the cavity or hold ip.
    auto fronts_hold = [&](int j, int from) {
      for (int g = 1; g <= 4; ++g) {
        const int u = vs(g, j);
        if (u == from || !beyond_face(xyz, tm, j, g, p)) continue;
        if (u <= 0 || coltet[u] != coltet[j] || lelem[u] == out) return false;
        if (lelem[u] == mk || lelem[u] == pass) continue;
        if (!holds(u)) {
          lelem[u] = out;
          return false;
        }
        lelem[u] = pass;
      }
      return true;
    };
    int first = 1, last = cav.nesup;
    while (first <= last) {
      for (int i = first; i <= last; ++i) {
        const int t = el[i];
        for (int k = 1; k <= 4; ++k) {
          const int j = vs(k, t);
          if (j <= 0 || lelem[j] == mk || lelem[j] == out || coltet[j] != coltet[t]) continue;
          if (seen && beyond_face(xyz, tm, t, k, p)) continue;
          if (!((seen && lelem[j] == pass) || holds(j)) || (seen && !fronts_hold(j, t))) {
            lelem[j] = out;
            continue;
          }
          if (!seen && span > 0 && cav.nesup >= span) return 2;
          if (cav.nesup + 1 > cav.mesup) return 1;
          el[++cav.nesup] = j;
          lelem[j] = mk;
        }
      }
      first = last + 1;
      last = cav.nesup;
    }
    return 0;
  };
  int grown = layers();
  if (grown == 2) {
    seen = true;
    cav.nesup = ninit;
    grown = layers();
  }
  if (grown == 1) {
    ierr = 1;
    return;
  }
  if (insgeticart_(insdum, insiopt, insropt) != 1) return;

  // Cartesian mode: the balls of the free interior vertices very close to ip join the cavity (the
  // examined tetrahedra stay in place; the balls are appended), then the cavity is corrected.
  std::unique_ptr<int[]> ball(new int[kMBall]), pos(new int[kMBall]), fasup(new int[kMFsup]);
  const int vm = volmark::fresh_mark(m);
  const int n0 = cav.nesup;
  for (int i = 1; i <= n0; ++i) {
    const int t = el[i];
    for (int q = 1; q <= 4; ++q) {
      const int r = tm(q, t);
      if (fixpoi[r] != 0 || lpoib[r] != 0 || pmark[r] == vm) continue;
      const double len = getlenedg3_(p, mp, xyz.col(r), met.col(r), 1);
      if (len < 0.1) {
        kprint(" ipnew ", ip, " adding ", r, " len ", len);
        int nb = 0, berr = 0;
        volmark::with_counter(m, [&](StampCounter& sc) {
          ball3_(tm, vs, lelem, sc, r, t, kMBall, nb, Vec1<int>(ball.get()), Vec1<int>(pos.get()), berr);
        });
        const int tmk = volmark::fresh_mark(m);
        for (int j = 1; j <= cav.nesup; ++j) lelem[el[j]] = tmk;
        for (int b = 0; b < nb && berr == 0; ++b) {
          const int e = ball[std::size_t(b)];
          if (lelem[e] == tmk) continue;
          if (cav.nesup + 1 > cav.mesup) {
            ierr = 1;
            break;
          }
          el[++cav.nesup] = e;
          lelem[e] = tmk;
        }
      }
      pmark[r] = vm;
    }
  }
  CavLists corr = cav;
  corr.mfsup = kMFsup;
  corr.nfsup = 0;
  corr.fasup = fasup.get();
  int code = 0;
  inccavvol_(insiopt, insropt, ip, lpoib[ip], m, corr, w, code);
  cav.nesup = corr.nesup;
}

}  // namespace

void delselvo_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ip, Vec1<const int> fixpoi,
               Vec1<const int> sliver, int idelau, CavLists& cav, CavWork& w, int& ierr) {
  grow_cavity(insdum, insiopt, insropt, m, ip, fixpoi, sliver, idelau, 0, cav, w, ierr);
}

void delselvoseen_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ip,
                   Vec1<const int> fixpoi, Vec1<const int> sliver, int idelau, CavLists& cav, CavWork& w,
                   int& ierr) {
  grow_cavity(insdum, insiopt, insropt, m, ip, fixpoi, sliver, idelau, kSeenSpan, cav, w, ierr);
}

void am_delchk_(int nelem, Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel) {
  int nchk = 0, nviol = 0;
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) < 1) continue;
    ++nchk;
    double x[3], r2 = 0.0;
    circumsphere(coord.col(intmat(1, e)), coord.col(intmat(2, e)), coord.col(intmat(3, e)), coord.col(intmat(4, e)),
                 kIdentity, x, r2);
    for (int k = 1; k <= 4; ++k) {
      const int n = esuel(k, e);
      if (n < 1 || n > nelem || intmat(1, n) < 1) continue;
      int j = 0;
      for (int q = 1; q <= 4 && j == 0; ++q)
        if (esuel(q, n) == e) j = q;
      if (j == 0) continue;
      const double* v = coord.col(intmat(j, n));
      const double d[3] = {v[0] - x[0], v[1] - x[1], v[2] - x[2]};
      if (std::sqrt(dot3(d, d) / r2) <= 0.95) ++nviol;
    }
  }
  kline("  -------------------------------- ");
  kline("       DELAUNAY CHECK              ");
  kline("  -------------------------------- ");
  kprint(nchk, "  elements checked ");
  kprint(nviol, "  points found violating delaunay ");
  kline("  -------------------------------- ");
}
