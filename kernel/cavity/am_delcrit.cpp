// Metric Delaunay criterion, cavity selection by it, and the empty-sphere check of a mesh.
#include "kernel/cavity/am_delcrit.hpp"

#include <algorithm>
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

// The circumsphere of (a, b, c, d) in M: centre x and squared radius r2. A flat tetrahedron (a zero
// determinant) or a metric that is not finite has none: false, with the centroid as x and r2 0.
bool circumsphere(const double* a, const double* b, const double* c, const double* d, const double* m, double* x,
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
  // A centre that is not finite gives a radius that is not finite (every component of a - x enters
  // the form), so one test of the radius holds both.
  if (r2 > 0.0 && r2 < HUGE_VAL) return true;
  for (int i = 0; i < 3; ++i) x[i] = 0.25 * (a[i] + b[i] + c[i] + d[i]);
  r2 = 0.0;
  return false;
}

// |p - x|^2_M / R^2 of the circumsphere of (i1, i2, i3, i4) in M; HUGE_VAL (never inside) when the
// tetrahedron has no circumsphere in M.
double ratio(Cols<const double> coord, const double* m, const double* p, int i1, int i2, int i3, int i4) {
  double x[3], r2 = 0.0;
  if (!circumsphere(coord.col(i1), coord.col(i2), coord.col(i3), coord.col(i4), m, x, r2)) return HUGE_VAL;
  const double px[3] = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
  const double q = tumu3_(px, m) / r2;
  return std::isnan(q) ? HUGE_VAL : q;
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

void delmeas0_(Cols<const double> coord, const int* tet, double* centre, double& r2) {
  delmeas_(coord, kIdentity, tet, centre, r2);
}

void delcritfull_(Cols<const double> coord, Cols<const double> met, const double* p, const double* mp,
                  const int* tet, double& ratio, double* centre, double& r2, double* msum, int& answer) {
  answer = 0;
  for (int k = 0; k < 6; ++k)
    msum[k] = mp[k] + met(k + 1, tet[0]) + met(k + 1, tet[1]) + met(k + 1, tet[2]) + met(k + 1, tet[3]);
  if (!circumsphere(coord.col(tet[0]), coord.col(tet[1]), coord.col(tet[2]), coord.col(tet[3]), msum, centre, r2)) {
    ratio = HUGE_VAL;
    return;
  }
  const double pz[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
  ratio = tumu3_(pz, msum) / r2;
  if (std::isnan(ratio)) ratio = HUGE_VAL;
  if (ratio <= 1.00000001) answer = -1;
}

void delcrit0_(Cols<const double> coord, const double* p, const double* m, const int* tet, int& answer) {
  answer = 0;
  if (ratio(coord, m, p, tet[0], tet[1], tet[2], tet[3]) < 1.0) answer = -1;
}

void criani_(int ip, const int* tet, Cols<const double> coord, Cols<const double> met, int& answer) {
  answer = 0;
  double m[6];
  for (int k = 0; k < 6; ++k)
    m[k] = 0.2 * (met(k + 1, ip) + met(k + 1, tet[0]) + met(k + 1, tet[1]) + met(k + 1, tet[2]) + met(k + 1, tet[3]));
  double z[3], r2 = 0.0;
  if (!circumsphere(coord.col(tet[0]), coord.col(tet[1]), coord.col(tet[2]), coord.col(tet[3]), m, z, r2)) return;
  const double* x = coord.col(ip);
  const double pz[3] = {x[0] - z[0], x[1] - z[1], x[2] - z[2]};
  if (r2 >= tumu3_(pz, m)) answer = -1;
}

void sizecrit_(Cols<const double> coord, const int* tet, const double* p, const double* m, int& answer) {
  answer = 0;
  double g[3];
  for (int i = 0; i < 3; ++i)
    g[i] = 0.25 * (coord(i + 1, tet[0]) + coord(i + 1, tet[1]) + coord(i + 1, tet[2]) + coord(i + 1, tet[3]));
  const double d[3] = {g[0] - p[0], g[1] - p[1], g[2] - p[2]};
  if (tumu3_(d, m) < 1.0) answer = -1;
}

void am_deltag_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, int first, int last,
                Vec1<int> tag) {
  for (int i = first; i <= last; ++i) {
    tag[i] = 0;
    if (intmat(1, i) <= 0) continue;
    double z[3], r2 = 0.0;
    if (!circumsphere(coord.col(intmat(1, i)), coord.col(intmat(2, i)), coord.col(intmat(3, i)),
                      coord.col(intmat(4, i)), kIdentity, z, r2))
      continue;
    for (int j = 1; j <= 4; ++j) {
      const int n = esuel(j, i);
      if (n < 1) continue;
      int k = 0;
      for (int l = 1; l <= 4 && k == 0; ++l)
        if (esuel(l, n) == i) k = l;
      if (k == 0) continue;
      const double* v = coord.col(intmat(k, n));
      const double vz[3] = {v[0] - z[0], v[1] - z[1], v[2] - z[2]};
      if (dot3(vz, vz) / r2 <= 0.9999800001000001) {
        tag[i] = 1;
        break;
      }
    }
  }
}

void refineminmax1d_(double& mn, double& mx, double fa, double fm, double fb) {
  const double f = 0.5 * (fa + fb) - fm, g = 0.5 * (fb - fa);
  if (!(std::fabs(f) > 0.0)) return;
  const double s = -g / (2.0 * f);
  if (!(s * s <= 1.0)) return;
  const double value = fm + s * (g + f * s);
  if (mn >= value) mn = value;
  if (value > mx) mx = value;
}

void refineminmax2d_(double& mn, double& mx, double f0, double f1, double f2, double f01, double f02, double f12) {
  const double g = 2.0 * (f0 + f1 - 2.0 * f01), h = 2.0 * (f0 + f2 - 2.0 * f02), l = 4.0 * (f0 - f01 - f02 + f12);
  const double o = -3.0 * f0 - f1 + 4.0 * f01, e = -3.0 * f0 - f2 + 4.0 * f02;
  const double det = 4.0 * g * h - l * l;
  if (!(std::fabs(det) > 0.0)) return;
  const double u = (l * e - 2.0 * h * o) / det, v = (l * o - 2.0 * g * e) / det;
  if (!(u > 0.0 && v > 0.0 && u + v < 1.0)) return;
  const double value = f0 + u * (o + g * u + l * v) + v * (e + h * v);
  if (mn > value) mn = value;
  if (value > mx) mx = value;
}

void inserfac_(const double* z, const double* p1, const double* p2, const double* p3, const double* m, double r2,
               int& answer) {
  answer = 0;
  const double u1[3] = {p1[0] - z[0], p1[1] - z[1], p1[2] - z[2]};
  const double u2[3] = {p2[0] - z[0], p2[1] - z[1], p2[2] - z[2]};
  const double u3[3] = {p3[0] - z[0], p3[1] - z[1], p3[2] - z[2]};
  const double f1 = tumu3_(u1, m) - r2, f2 = tumu3_(u2, m) - r2, f3 = tumu3_(u3, m) - r2;
  double mn = std::min({f1, f2, f3}), mx = std::max({f1, f2, f3});
  if (mx < 0.0 || mn * mx < 0.0) {
    answer = -1;
    return;
  }
  auto mid = [&](const double* a, const double* b) {
    const double w[3] = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
    return tumu3_(w, m) - r2;
  };
  const double f12 = mid(u1, u2), f23 = mid(u2, u3), f13 = mid(u1, u3);
  refineminmax1d_(mn, mx, f1, f12, f2);
  refineminmax1d_(mn, mx, f2, f23, f3);
  refineminmax1d_(mn, mx, f1, f13, f3);
  if (mn * mx < 0.0) {
    answer = -1;
    return;
  }
  refineminmax2d_(mn, mx, f1, f2, f3, f12, f13, f23);
  if (mn * mx < 0.0) answer = -1;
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
