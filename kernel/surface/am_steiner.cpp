#include "kernel/surface/am_steiner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/geometry/am_mostnormal.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srfvolcav.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"

using volmark::with_counter;

namespace {

// Steps of the pull-back of a Steiner point towards its boundary point (0.8^200 is far below any
// size a metric can prescribe).
constexpr int kMaxPullBack = 200;

WalkMesh walk_of(const CavMesh& m) {
  WalkMesh w;
  w.npoin = m.npoin;
  w.nface = m.nface;
  w.nelem = m.nelem;
  w.coord = Cols<const double>(m.coord, m.ndimn);
  w.intmat = Cols<const int>(m.intmat, m.nnode);
  w.esuel = Cols<const int>(m.esuel, m.nnode);
  w.bface = Cols<const int>(m.bface, m.nnode);
  w.fsufa = Cols<const int>(m.fsufa, m.nnode);
  return w;
}

// The metric at a point of the background tetrahedron `host` with the walk's weights w: the
// log-Euclidean mean of its vertex metrics with the absolute weights scaled to sum 1.
void background_metric(const VolBack& bk, int host, const double* w, double* met) {
  double a[4], sum = 0.0;
  for (int k = 0; k < 4; ++k) sum += a[k] = std::fabs(w[k]);
  for (double& v : a) v = sum > 0.0 ? v / sum : 0.25;
  interpmetlog_(4, bk.walk.intmat.col(host), bk.logmet, a, met);
}

double quad_form(const double* m, const double* d) {
  return m[0] * d[0] * d[0] + m[3] * d[1] * d[1] + m[5] * d[2] * d[2] +
         2.0 * (m[1] * d[0] * d[1] + m[2] * d[0] * d[2] + m[4] * d[1] * d[2]);
}

// The squared height bound of a cavity: the smallest of `bound` and helem over the cavity when
// bound > 0 and the cavity is not empty, else -1.
double height_cap(const CavMesh& m, double bound, int nesup, Vec1<const int> elsup) {
  if (!(bound > 0.0) || nesup < 1) return -1.0;
  double h = bound;
  for (int i = 1; i <= nesup; ++i) h = std::min(h, m.helem[elsup[i] - 1]);
  return h;
}

bool copy_list(int n, Vec1<const int> from, int cap, int* to) {
  if (n > cap) return false;
  std::copy(from.data(), from.data() + n, to);
  return true;
}

void capacity_error(const char* routine, const char* what) {
  kprint("  ## ERROR: ", routine, ": INCREASE ", what);
  kline("  RE-COMPILATION NEEDED");
}

}  // namespace

SteinerWork::SteinerWork()
    : faces(new int[kSteinerFaces]),
      faces2(new int[kSteinerFaces]),
      tets(new int[kSteinerTets]),
      recs(new int[4 * kSteinerCavFaces]),
      nors(new double[3 * kSteinerCavFaces]) {}

bool steiner_beyond_background(SteinerWork& sw, const VolBack& bk, const double* x) {
  const WalkMesh& w = bk.walk;
  if (w.npoin < 1 || w.coord.data() == nullptr) return false;
  if (sw.box_coord != w.coord.data() || sw.box_npoin != w.npoin) {
    const double* c = w.coord.col(1);
    for (int k = 0; k < 3; ++k) sw.box[k] = sw.box[3 + k] = c[k];
    for (int v = 2; v <= w.npoin; ++v) {
      c = w.coord.col(v);
      for (int k = 0; k < 3; ++k) {
        sw.box[k] = std::min(sw.box[k], c[k]);
        sw.box[3 + k] = std::max(sw.box[3 + k], c[k]);
      }
    }
    sw.box_coord = w.coord.data();
    sw.box_npoin = w.npoin;
  }
  // A point is taken as inside a tetrahedron when no weight is below -1e-8 times the sum of their
  // absolute values: its coordinates are then within a few 1e-8 of the tetrahedron's extent beyond
  // its vertices. The margin is far wider than that and than the rounding of the weights.
  const double side = std::max({sw.box[3] - sw.box[0], sw.box[4] - sw.box[1], sw.box[5] - sw.box[2]});
  const double margin = 1e-6 * side;
  for (int k = 0; k < 3; ++k)
    if (x[k] < sw.box[k] - margin || x[k] > sw.box[3 + k] + margin) return true;
  return false;
}

namespace {

constexpr std::size_t kFoundSlots = std::size_t(1) << 12;

SteinerWork::Found& found_slot(SteinerWork& sw, const VolBack& bk, int start, const double* x) {
  if (sw.found.empty()) sw.found.resize(kFoundSlots);
  if (sw.found_tets != bk.walk.intmat.data() || sw.found_nelem != bk.walk.nelem) {
    std::fill(sw.found.begin(), sw.found.end(), SteinerWork::Found{});
    sw.found_tets = bk.walk.intmat.data();
    sw.found_nelem = bk.walk.nelem;
  }
  std::uint64_t h = std::uint64_t(std::uint32_t(start)) * 0x9E3779B97F4A7C15ull;
  for (int c = 0; c < 3; ++c) {
    std::uint64_t b = 0;
    std::memcpy(&b, x + c, sizeof b);
    h = (h ^ b) * 0xC2B2AE3D27D4EB4Full;
  }
  return sw.found[std::size_t(h >> 52) & (kFoundSlots - 1)];
}

}  // namespace

bool steiner_found(SteinerWork& sw, const VolBack& bk, int start, const double* x, int& host, double* w) {
  const SteinerWork::Found& f = found_slot(sw, bk, start, x);
  if (f.host < 1 || f.start != start || std::memcmp(f.x, x, sizeof f.x) != 0) return false;
  host = f.host;
  std::copy(f.w, f.w + 4, w);
  return true;
}

void steiner_keep(SteinerWork& sw, const VolBack& bk, int start, const double* x, int host, const double* w) {
  SteinerWork::Found& f = found_slot(sw, bk, start, x);
  f.start = start;
  f.host = host;
  std::copy(x, x + 3, f.x);
  std::copy(w, w + 4, f.w);
  f.has_met = false;
}

bool steiner_missed(SteinerWork& sw, const VolBack& bk, int start, const double* x) {
  const SteinerWork::Found& f = found_slot(sw, bk, start, x);
  return f.host == -1 && f.start == start && std::memcmp(f.x, x, sizeof f.x) == 0;
}

void steiner_miss(SteinerWork& sw, const VolBack& bk, int start, const double* x) {
  SteinerWork::Found& f = found_slot(sw, bk, start, x);
  f = SteinerWork::Found{};
  f.start = start;
  f.host = -1;
  std::copy(x, x + 3, f.x);
}

void steiner_metric(SteinerWork& sw, const VolBack& bk, int start, const double* x, int host, const double* w,
                    double* met) {
  SteinerWork::Found& f = found_slot(sw, bk, start, x);
  const bool same = f.host == host && f.start == start && std::memcmp(f.x, x, sizeof f.x) == 0 &&
                    std::memcmp(f.w, w, sizeof f.w) == 0;
  if (same && f.has_met) {
    std::copy(f.met, f.met + 6, met);
    return;
  }
  background_metric(bk, host, w, met);
  if (!same) return;
  std::copy(met, met + 6, f.met);
  f.has_met = true;
}

void steiner_locate(SteinerWork& sw, const VolBack& bk, int start, const double* x, int& host, double* w, int& ierr) {
  if (!sw.grid.matches(bk.walk)) walk_grid_build(bk.walk, sw.grid);
  int iface = 0;
  const int near = walk_grid_start(sw.grid, x);
  if (near >= 1) {
    am_search1_(1, x, near, bk.walk, bk.tstamp, *bk.counter, *bk.rng, host, w, iface, ierr);
    if (ierr == 0 && host >= 1) return;
  }
  am_search0_(1, x, start, bk.walk, bk.tstamp, *bk.counter, *bk.rng, host, w, iface, ierr);
}

// ---------------------------------------------------------------------------------------------
// Steiner point under an operation refused by the cavity operator

void am_insteiner3_(CavMesh& m, int* insiopt, double* insropt, int mpoin, Vec1<int> fagerm, const VolBack& bk,
                    Vec1<int> gerbk, int p, double hglob, CavLists& cav, CavWork& w, SteinerWork& sw, int& ierr) {
  ierr = 1;
  int own_i[kInsIoptLen];
  double own_r[kInsRoptLen];
  inssetopt_(0, own_i, own_r);
  inssetivolonly_(0, own_i, own_r, 1);
  const int nfac = cav.nfsup;
  const double H = height_cap(m, hglob, cav.nesup, Vec1<const int>(cav.elsup));
  const int S = m.npoin < p ? m.npoin + 2 : m.npoin + 1;
  if (S > mpoin) {
    ierr = 100;
    return;
  }
  if (p < 1 || p > mpoin) return;
  if (!copy_list(nfac, Vec1<const int>(cav.fasup), kSteinerFaces, sw.faces.get())) {
    capacity_error("AM_INSTEINER3", "MFSUP");
    return;
  }
  Vec1<const int> lfac(sw.faces.get());
  Cols<double> coord(m.coord, m.ndimn);
  Cols<double> met(m.met, 6);
  Cols<const int> bface(m.bface, m.nnode), intmat(m.intmat, m.nnode), esuel(m.esuel, m.nnode);
  Vec1<int> lelem(m.lelem), lface(m.lface);

  if (fagerm.data() != nullptr) fagerm[S] = 0;
  m.lpoib[S - 1] = 0;
  m.pmark[S - 1] = 0;
  if (m.poiflag != nullptr) m.poiflag[S - 1] = 0;
  with_counter(m, [&](StampCounter& sc) {
    const int st = sc.fresh();
    for (int i = 1; i <= nfac; ++i) lface[lfac[i]] = st;
  });

  const int ib = m.lpoib[p - 1];
  if (ib <= 0) {
    kprint(" steiner3 : not inserting a surface points ", p, ib);
    return;
  }
  const double* xp = coord.col(p);
  // The most visible direction of the normals of (at most the first kSteinerNormals) surface-cavity
  // triangles, reversed; false when there is none.
  auto visible_inward = [&](double* d) {
    const int nn = std::min(nfac, kSteinerNormals);
    Cols<double> nors(sw.nors.get(), 3);
    for (int i = 1; i <= nn; ++i) gnorfa_(3, coord, bface.col(lfac[i]), nors.col(i));
    double dir[3];
    int unseen = 0, status = 0;
    mostnormal_(p, nn, nors, dir, unseen, status);
    for (int c = 0; c < 3; ++c) d[c] = -dir[c];
    return status == 0;
  };
  // A surface point goes in along its normal first; a line point or a corner has none (the slots
  // hold other data), so it starts from the most visible direction.
  double d[3];
  bool fallback = false;
  if (m.bconi[std::size_t(ib - 1) * m.nbcoi + 3] >= 2) {
    for (int c = 0; c < 3; ++c) d[c] = -m.bconr[std::size_t(ib - 1) * m.nbcor + 2 + std::size_t(c)];
  } else {
    fallback = true;
    if (!visible_inward(d)) return;
  }

  const int np0 = m.npoin;
  bool inserted = false;
  // The last trial point located: a refused operation doubles the step back to it. Locations are
  // kept in sw (the background does not change meanwhile).
  struct Located {
    bool valid = false;
    double x[3] = {};
    int start = 0;
    int refused = 0;  // the operator's code for S there, 0 when not tried
  } located;
  while (!inserted) {
    const double q = quad_form(met.col(p), d);
    const double h = q > 0.0 ? 1.0 / std::sqrt(q) : 0.0;
    const double r = H > 0.0 ? std::sqrt(H) : 0.0;
    const double lo = std::min(h, r), hi = std::max(h, r);
    double t = 1.0;
    int tries = 0;
    gerbk[S] = gerbk[p];
    bool blocked = false;
    while (!inserted && !blocked) {
      if (++tries > 499) return;
      const double step = hi * t;
      if (step < 0.5 * lo) {
        kprint(" ** steiner3: hmin reached, hlen ", step, " hmin ", lo, p);
        return;
      }
      double* xs = coord.col(S);
      for (int c = 0; c < 3; ++c) xs[c] = xp[c] + step * d[c];
      // every surface-cavity triangle must see S well enough
      for (int i = 1; i <= nfac && !blocked; ++i) {
        const int f = lfac[i];
        double vol = 0.0, hgt = 0.0;
        int flag = 0;
        voltetloc0_(bface(1, f), bface(3, f), bface(2, f), S, coord, vol, hgt, flag);
        blocked = !(vol > 0.0) || hgt < H;
      }
      if (blocked) break;
      // A trial point beyond the background fails its search: it is not walked to (the first step,
      // the height cap, often crosses the whole domain, and the failed walk restarts from every
      // tetrahedron around the boundary triangle it reached).
      if (steiner_beyond_background(sw, bk, xs)) {
        t *= 0.5;
        continue;
      }
      int host = 0, jerr = 0;
      double wts[4];
      const bool again = located.valid && located.start == gerbk[p] && located.x[0] == xs[0] &&
                         located.x[1] == xs[1] && located.x[2] == xs[2];
      if (steiner_missed(sw, bk, gerbk[p], xs)) {
        jerr = 1;
      } else if (!steiner_found(sw, bk, gerbk[p], xs, host, wts)) {
        steiner_locate(sw, bk, gerbk[p], xs, host, wts, jerr);
        if (jerr == 0 && host >= 1)
          steiner_keep(sw, bk, gerbk[p], xs, host, wts);
        else
          steiner_miss(sw, bk, gerbk[p], xs);
      }
      if (jerr != 0 || host < 1) {
        t *= 0.5;
        continue;
      }
      if (again && located.refused != 0) {
        // The operator refused S there already, on the same mesh and the same cavity: it refuses again.
        gerbk[S] = host;
        if (tries > 5) {
          ierr = located.refused;
          return;
        }
        t *= 2.0;
        continue;
      }
      located.refused = 0;
      located.valid = true;
      located.start = gerbk[p];
      std::copy(xs, xs + 3, located.x);
      steiner_metric(sw, bk, gerbk[p], xs, host, wts, met.col(S));
      gerbk[S] = host;
      inssethtar2_(0, own_i, own_r, H);
      // S's cavity: the tetrahedra that own the surface-cavity triangles, each once
      int n = 0;
      with_counter(m, [&](StampCounter& sc) {
        const int st = sc.fresh();
        for (int i = 1; i <= nfac; ++i) {
          const int e = bface(4, lfac[i]);
          if (e < 1 || lelem[e] == st) continue;
          lelem[e] = st;
          sw.tets[std::size_t(n++)] = e;
        }
      });
      CavLists sc;
      sc.mesup = kSteinerTets;
      sc.nesup = n;
      sc.elsup = sw.tets.get();
      sc.mfsup = kSteinerFaces;
      sc.nfsup = 0;
      sc.fasup = sw.faces2.get();
      int ifull = 0, code = 0, iinfo[7] = {};
      double rinfo[3] = {};
      m.npoin = S;
      insmetgen_(m, own_i, own_r, S, 0, nullptr, sc, w, ifull, iinfo, rinfo, code);
      if (code == 0) {
        inserted = true;
        break;
      }
      m.npoin = np0;
      located.refused = code;
      if (tries > 5) {
        ierr = code;
        return;
      }
      t *= 2.0;
    }
    if (inserted) break;
    // the inward normal sees the cavity badly: once, the most visible direction of its normals
    if (fallback) return;
    fallback = true;
    if (!visible_inward(d)) return;
  }

  // The volume cavity of the operation, rebuilt around S.
  int nesup = 0, jerr = 0;
  with_counter(m, [&](StampCounter& sc) {
    am_shellcavvol_(m.nface, m.nelem, bface, Cols<const int>(m.fsufa, m.nnode), intmat, esuel, sc, lface, lelem, nfac,
                    lfac, cav.mesup, nesup, Vec1<int>(cav.elsup), jerr);
  });
  if (jerr != 0) {
    kprint(" steiner3:  am_shellcavvol fails ", jerr);
    ierr = jerr;
    return;
  }
  // Every face on the hull of the rebuilt cavity must see p.
  Vec1<const int> elsup(cav.elsup);
  bool sees = true;
  with_counter(m, [&](StampCounter& sc) {
    const int st = sc.fresh();
    for (int i = 1; i <= nesup; ++i) lelem[elsup[i]] = st;
    for (int i = 1; i <= nfac; ++i) lface[lfac[i]] = st;
    for (int i = 1; i <= nesup && sees; ++i) {
      const int e = elsup[i];
      for (int k = 1; k <= 4 && sees; ++k) {
        const int nb = esuel(k, e);
        if ((nb > 0 && lelem[nb] == st) || (nb < 0 && lface[-nb] == st)) continue;
        const int f3[3] = {intmat(kTetFace[k - 1][0], e), intmat(kTetFace[k - 1][1], e), intmat(kTetFace[k - 1][2], e)};
        if (f3[0] == p || f3[1] == p || f3[2] == p) continue;
        double vol = 0.0, hgt = 0.0;
        int flag = 0;
        voltetloc0_(f3[0], f3[1], f3[2], p, coord, vol, hgt, flag);
        if (!(vol > 0.0) || hgt < 0.25 * H) {
          kprint("  ** steiner ", p, m.bconi[std::size_t(ib - 1) * m.nbcoi + 3],
                 " negative after blinding point inserted ", hgt, H);
          sees = false;
        }
      }
    }
  });
  if (!sees) return;

  // The operation again, with its surface cavity and the rebuilt volume cavity.
  if (nfac > cav.mfsup) {
    capacity_error("AM_INSTEINER3", "MFSUP");
    return;
  }
  const int nbpoi0 = m.nbpoi;
  m.nbpoi = std::max(m.nbpoi, ib);
  inssetdebug_(0, insiopt, insropt, 0);
  std::copy(sw.faces.get(), sw.faces.get() + nfac, cav.fasup);
  cav.nfsup = nfac;
  cav.nesup = nesup;
  inssethtar2_(0, insiopt, insropt, 0.25 * H);
  int ifull = 0, code = 0, iinfo[7] = {};
  double rinfo[3] = {};
  insmetgen_(m, insiopt, insropt, p, nfac, sw.faces.get(), cav, w, ifull, iinfo, rinfo, code);
  if (code != 0) {
    kprint("  ** steiner ", p, " insertion rejected after blinding point inserted ", code);
    m.nbpoi = nbpoi0;
    return;
  }
  ierr = 0;
}

// ---------------------------------------------------------------------------------------------
// Re-meshing of a locked volume cavity

void extfacav_(Cols<const double> coord, int n, Vec1<const int> list, Cols<const int> intmat, Cols<const int> esuel,
               StampCounter& counter, Vec1<int> lelem, int mfac, int& nfac, Cols<int> recs, Cols<double> nors,
               int& ierr) {
  ierr = 0;
  nfac = 0;
  const int st = counter.fresh();
  for (int i = 1; i <= n; ++i) lelem[list[i]] = st;
  for (int i = 1; i <= n; ++i) {
    const int t = list[i];
    for (int k = 1; k <= 4; ++k) {
      const int nb = esuel(k, t);
      if (nb > 0 && lelem[nb] == st) continue;
      if (nfac >= mfac) {
        ierr = 1;
        return;
      }
      ++nfac;
      for (int j = 1; j <= 3; ++j) recs(j, nfac) = intmat(kTetFace[k - 1][j - 1], t);
      recs(4, nfac) = t;
      qvolnor_(coord, recs.col(nfac), nors.col(nfac));
    }
  }
}

double qvoltet_(Cols<const double> coord, const int* tet) {
  const double *a = coord.col(tet[0]), *b = coord.col(tet[1]), *c = coord.col(tet[2]), *d = coord.col(tet[3]);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return (d[0] - a[0]) * x[0] + (d[1] - a[1]) * x[1] + (d[2] - a[2]) * x[2];
}

void qvolnor_(Cols<const double> coord, const int* tri, double* n) {
  const double *a = coord.col(tri[0]), *b = coord.col(tri[1]), *c = coord.col(tri[2]);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
}

void qvolpar_(const double* P, const double* Q, Cols<const double> coord, int p, const double* N, double* out) {
  const double* x = coord.col(p);
  out[0] = (P[0] - x[0]) * N[0] + (P[1] - x[1]) * N[1] + (P[2] - x[2]) * N[2];
  out[1] = Q[0] * N[0] + Q[1] * N[1] + Q[2] * N[2];
}

namespace {

// The boundary faces of the cavity into sw; false when there are more than kSteinerCavFaces.
bool cavity_faces(CavMesh& m, int nesup, Vec1<const int> elsup, SteinerWork& sw, int& nfac) {
  int jerr = 0;
  with_counter(m, [&](StampCounter& sc) {
    extfacav_(Cols<const double>(m.coord, m.ndimn), nesup, elsup, Cols<const int>(m.intmat, m.nnode),
              Cols<const int>(m.esuel, m.nnode), sc, Vec1<int>(m.lelem), kSteinerCavFaces, nfac,
              Cols<int>(sw.recs.get(), 4), Cols<double>(sw.nors.get(), 3), jerr);
  });
  return jerr == 0;
}

// The cavity handed to the operator: the caller's tetrahedra, no surface cavity.
bool load_cavity(int nesup, Vec1<const int> elsup, CavLists& ops) {
  if (!copy_list(nesup, elsup, ops.mesup, ops.elsup)) {
    capacity_error("AM_INSTEINER", "MESUL");
    return false;
  }
  ops.nesup = nesup;
  ops.nfsup = 0;
  return true;
}

// The reconnection: the cavity vertex whose tetrahedra with every cavity face not through it have
// the largest smallest six-fold volume, as the cavity operator's point. true when it was done.
bool reconnect(CavMesh& m, int m2, double hb, int nesup, Vec1<const int> elsup, int nfac, CavLists& ops, CavWork& w,
               SteinerWork& sw) {
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  inssetiblkfa_(0, io, ro, 1);
  Cols<const double> coord(m.coord, m.ndimn);
  Cols<const int> intmat(m.intmat, m.nnode), recs(sw.recs.get(), 4);
  Vec1<int> pmark(m.pmark);
  int best = 0;
  double best_score = 0.0;
  with_counter(m, [&](StampCounter& sc) {
    const int st = sc.fresh();
    for (int i = 1; i <= nesup; ++i)
      for (int q = 1; q <= 4; ++q) {
        const int z = intmat(q, elsup[i]);
        if (pmark[z] == st) continue;
        pmark[z] = st;
        double score = 1e15;
        bool ok = true;
        for (int j = 1; j <= nfac && ok; ++j) {
          if (recs(1, j) == z || recs(2, j) == z || recs(3, j) == z) continue;
          double vol = 0.0, hgt = 0.0;
          int flag = 0;
          voltetloc0_(recs(1, j), recs(2, j), recs(3, j), z, coord, vol, hgt, flag);
          ok = vol > 0.0 && !(m2 == 1 && vol < hb);
          score = std::min(score, vol);
        }
        if (ok && (best == 0 || score > best_score)) {
          best = z;
          best_score = score;
        }
      }
  });
  if (best == 0) return false;
  inssethtar2_(0, io, ro, m2 == 0 ? 0.9 * best_score : hb);
  if (!load_cavity(nesup, elsup, ops)) return false;
  int ifull = 0, code = 0, iinfo[7] = {};
  double rinfo[3] = {};
  insmetgen_(m, io, ro, best, 0, nullptr, ops, w, ifull, iinfo, rinfo, code);
  return code == 0;
}

// The Steiner-point attempt; returns the error code.
int steiner(CavMesh& m, int m2, int mpoin, int& started, int ib, double hb, int nesup, Vec1<const int> elsup,
            CavLists& ops, const VolBack& bk, Vec1<int> gerbk, CavWork& w, bool near_only) {
  started = 1;
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  const int P = ib == m.npoin + 1 ? m.npoin + 2 : m.npoin + 1;
  if (P > mpoin) return 100;
  m.lpoib[P - 1] = 0;
  m.pmark[P - 1] = 0;
  if (m.poiflag != nullptr) m.poiflag[P - 1] = 0;
  if (ib < 1 || ib > mpoin) return 1;
  gerbk[P] = gerbk[ib];
  const int b = m.lpoib[ib - 1];
  if (b <= 0) return 1;
  Cols<double> coord(m.coord, m.ndimn), met(m.met, 6);
  const double* n = m.bconr + std::size_t(b - 1) * m.nbcor + 2;
  const double* xb = coord.col(ib);
  const double q = quad_form(met.col(ib), n);
  const double h = q > 0.0 ? 1.0 / std::sqrt(q) : 0.0;
  double* xP = coord.col(P);
  double s = 1.0;
  for (int pull = 0;; ++pull) {
    if (pull > kMaxPullBack) return 1;
    for (int c = 0; c < 3; ++c) xP[c] = xb[c] - s * h * n[c];
    int host = 0, iface = 0, jerr = 0;
    double wts[4];
    am_search0_(1, xP, gerbk[ib], bk.walk, bk.tstamp, *bk.counter, *bk.rng, host, wts, iface, jerr);
    if (jerr != 0) return jerr;
    background_metric(bk, host, wts, met.col(P));
    gerbk[P] = host;
    const double e[3] = {xP[0] - xb[0], xP[1] - xb[1], xP[2] - xb[2]};
    if (!(getlenedg_(e, met.col(P), met.col(ib), 1) > 1.0)) break;
    s *= 0.800000011920929;
  }
  // The tetrahedron of the mesh holding P; an interior vertex of it is used instead when it has one
  // (with near_only, one within one metric unit of P, where it stands in for P).
  int host = 0, iface = 0, jerr = 0;
  double wts[4];
  const WalkMesh cur = walk_of(m);
  with_counter(m, [&](StampCounter& sc) {
    am_search0_(1, xP, elsup[1], cur, Vec1<int>(m.lelem), sc, *bk.rng, host, wts, iface, jerr);
  });
  if (jerr != 0) return jerr;
  int z = P;
  double wbest = 0.0;
  for (int k = 1; k <= 4; ++k) {
    const int v = m.intmat[std::size_t(host - 1) * m.nnode + std::size_t(k - 1)];
    if (m.lpoib[v - 1] != 0) continue;
    if (z == P || wts[k - 1] > wbest) {
      z = v;
      wbest = wts[k - 1];
    }
  }
  if (near_only && z != P) {
    const double* xz = coord.col(z);
    const double e[3] = {xz[0] - xP[0], xz[1] - xP[1], xz[2] - xP[2]};
    if (getlenedg_(e, met.col(z), met.col(P), 1) > 1.0) z = P;
  }
  inssethtar2_(0, io, ro, hb > 0.0 && m2 != 0 ? std::min(hb, m.helem[host - 1]) : -1.0);
  if (!load_cavity(nesup, elsup, ops)) return 1;
  const int np0 = m.npoin;
  if (z == P) m.npoin = P;
  int ifull = 0, code = 0, iinfo[7] = {};
  double rinfo[3] = {};
  insmetgen_(m, io, ro, z, 0, nullptr, ops, w, ifull, iinfo, rinfo, code);
  if (code != 0) {
    m.npoin = np0;
    return 1;
  }
  return 0;
}

}  // namespace

void am_insteiner0_(CavMesh& m, int m2, double hbound, int nesup, Vec1<const int> elsup, CavLists& ops, CavWork& w,
                    SteinerWork& sw, int& ierr) {
  ierr = 1;
  if (m.nelem < 1 || nesup < 1) return;
  const double hb = height_cap(m, hbound, nesup, elsup);
  int nfac = 0;
  if (!cavity_faces(m, nesup, elsup, sw, nfac)) return;
  if (reconnect(m, m2, hb, nesup, elsup, nfac, ops, w, sw)) ierr = 0;
}

void am_insteiner1_(CavMesh& m, int m2, int mpoin, int& started, int ib, double hbound, int nesup,
                    Vec1<const int> elsup, CavLists& ops, const VolBack& bk, Vec1<int> gerbk, CavWork& w,
                    SteinerWork&, int& ierr, bool near_only) {
  ierr = 1;
  if (m.nelem < 1 || nesup < 1) return;
  const double hb = height_cap(m, hbound, nesup, elsup);
  ierr = steiner(m, m2, mpoin, started, ib, hb, nesup, elsup, ops, bk, gerbk, w, near_only);
}

void am_insteiner_(CavMesh& m, int m1, int m2, int mpoin, int& started, int ib, double hbound, int nesup,
                   Vec1<const int> elsup, CavLists& ops, const VolBack& bk, Vec1<int> gerbk, CavWork& w,
                   SteinerWork& sw, int& ierr, bool near_only) {
  ierr = 1;
  if (m.nelem < 1 || m1 < 1 || nesup < 1) return;
  ierr = 0;
  const double hb = height_cap(m, hbound, nesup, elsup);
  int nfac = 0;
  if (!cavity_faces(m, nesup, elsup, sw, nfac)) {
    ierr = 1;
    return;
  }
  if (reconnect(m, m2, hb, nesup, elsup, nfac, ops, w, sw)) return;
  if (m1 < 2) {
    ierr = 1;
    return;
  }
  ierr = steiner(m, m2, mpoin, started, ib, hb, nesup, elsup, ops, bk, gerbk, w, near_only);
}
