#include "kernel/cavity/am_movpt.hpp"
#include "kernel/locate/am_locsurf.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_cavvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// The trials of the first two moves.
constexpr int kTrials = 5;
// The start of the nearest-triangle search of movptoemet_: 1e38 in single precision.
constexpr double kFarAway = double(1e38f);
// The degenerate-triangle bound of isinface_: 1e-12 in single precision.
constexpr double kFlatTri = double(1e-12f);
// The surface ball of the layer move.
constexpr int kLayerBall = 1024;
constexpr int kLayerMoveBall2 = 300;       // surface ball of movptoemetbl2_
constexpr int kLayerMoveTracePoint = 402;  // whose refused surface ball movptoemetbl2_ writes

bool live_tet(const MoveMesh& m, int t) { return t >= 1 && t <= m.nelem && m.intmat(1, t) > 0; }
bool live_tri(const MoveMesh& m, int f) { return f >= 1 && f <= m.nface && m.bface(1, f) > 0; }

void copy3(const double* a, double* b) {
  for (int q = 0; q < 3; ++q) b[q] = a[q];
}
void copy6(const double* a, double* b) {
  for (int q = 0; q < 6; ++q) b[q] = a[q];
}

// Clamps n weights at 0 and divides them by their sum; false when nothing is left.
bool normalise(int n, double* w) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) {
    if (!(w[k] > 0.0)) w[k] = 0.0;
    s += w[k];
  }
  if (!(s > 0.0)) return false;
  for (int k = 0; k < n; ++k) w[k] /= s;
  return true;
}

// The vertices of element `e` (n of them in `cols`) with `ip` replaced by `by`.
void replaced(Cols<const int> cols, int n, int e, int ip, int by, int* v) {
  for (int k = 0; k < n; ++k) {
    const int p = cols(k + 1, e);
    v[k] = p == ip ? by : p;
  }
}

// Measures trial tetrahedron j of the ball into the trial arrays; returns the quality flag.
// `qdecided` as for qualtet0_: a trial refused by any quality worse than it may say so.
int measure_tet(MoveMesh& m, MoveBall& b, int j, int ip, int scratch, double hthr, int icrit,
                double qdecided = kQualInvalid) {
  int v[4];
  replaced(m.intmat, 4, b.esup[j], ip, scratch, v);
  b.hgt[j] = 0.0;
  int flag = 0;
  qualtet0_(v[0], v[1], v[2], v[3], m.coord, m.met, b.vol[j], b.qua[j], b.hgt[j], flag, icrit, hthr, b.logs,
            qdecided);
  return flag;
}

// The 6V and quality of trial tetrahedron j, as measure_tet gives them, without the squared height:
// the volume move reads the height of an accepted trial only (heights_of_trial).
void measure_tet_vq(MoveMesh& m, MoveBall& b, int j, int ip, int scratch, int icrit, double qdecided) {
  if (icrit != 1) {
    measure_tet(m, b, j, ip, scratch, -1.0, icrit, qdecided);
    return;
  }
  int v[4];
  replaced(m.intmat, 4, b.esup[j], ip, scratch, v);
  qualtet0vq_(v[0], v[1], v[2], v[3], m.coord, m.met, b.vol[j], b.qua[j], b.logs, qdecided);
}

// The squared heights of the accepted trial's tetrahedra (6V positive in b.vol), computed as the
// quality routine computes them (criterion 1; the other criterion has none).
void heights_of_trial(const MoveMesh& m, MoveBall& b, int ip, int scratch, int icrit) {
  for (int j = 1; j <= b.nesup; ++j) {
    b.hgt[j] = 0.0;
    if (icrit != 1) continue;
    int v[4];
    replaced(m.intmat, 4, b.esup[j], ip, scratch, v);
    const double* p1 = m.coord.col(v[0]);
    const cavvol::V3 a = cavvol::sub(m.coord.col(v[1]), p1), c2 = cavvol::sub(m.coord.col(v[2]), p1),
                     c3 = cavvol::sub(m.coord.col(v[3]), p1);
    b.hgt[j] = cavvol::h2_of(a, c2, c3, b.vol[j]);
  }
}

void measure_tri(MoveMesh& m, MoveBall& b, int j, int ip, int scratch, int icrit) {
  int v[3];
  replaced(m.bface, 3, b.fsup[j], ip, scratch, v);
  qualfa0_(v[0], v[1], v[2], m.coord, m.met, b.area[j], b.fqua[j], icrit);
}

// min and max for the ball scans and the gain and normal tests, which only compare their results: like std::fmin and
// std::fmax, a NaN operand is passed over.
inline double lower(double a, double b) { return b < a || a != a ? b : a; }
inline double upper(double a, double b) { return b > a || a != a ? b : a; }

// The height threshold of the trials: min(hfac, smallest helem of the ball) when hfac > 0, else -1.
double height_threshold(const MoveMesh& m, const MoveBall& b, double hfac) {
  if (!(hfac > 0.0)) return -1.0;
  double h = hfac;
  for (int j = 1; j <= b.nesup; ++j) h = lower(h, m.helem[b.esup[j]]);
  return h;
}

// The trial measures become the stored measures of the ball's tetrahedra.
void store_tets(MoveMesh& m, const MoveBall& b) {
  for (int j = 1; j <= b.nesup; ++j) {
    const int t = b.esup[j];
    m.velem[t] = b.vol[j];
    m.vele1[t] = b.qua[j];
    m.helem[t] = b.hgt[j];
  }
}

// interpmet_ of the stencil into res, through the mesh's memo of the logarithms when it has one.
void interpolate(MoveMesh& m, int n, const int* ip, const double* w, double* res) {
  if (m.logs != nullptr)
    m.logs->interpmet(n, ip, Cols<const double>(m.met.data(), 6), w, res);
  else
    interpmet_(n, ip, Cols<const double>(m.met.data(), 6), w, res);
}

// The scratch vertex's position and metric become the vertex's.
void take_scratch(MoveMesh& m, int ip, int scratch) {
  copy3(m.coord.col(scratch), m.coord.col(ip));
  copy6(m.met.col(scratch), m.met.col(ip));
}

// Halving: the scratch vertex moves to the midpoint of the vertex and itself.
void halve(MoveMesh& m, int ip, int scratch) {
  const double* v = m.coord.col(ip);
  double* x = m.coord.col(scratch);
  for (int q = 0; q < 3; ++q) x[q] = 0.5 * (v[q] + x[q]);
}

// The vertices joined to ip by an edge of its ball, for the length guard of the volume move, with
// the lengths of those edges before the move, measured when a trial first needs them: most trials
// only need the new lengths, which pass while they stay in range. The edge that refused the last
// trial is kept first, as the next (shorter) trial most often fails on it again; the guard's answer
// does not depend on the order of the edges.
struct VertexEdges {
  static constexpr int kMax = 256;
  int n = 0;
  bool full = false;
  int v[kMax];
  double len[kMax];  // before the move; NaN until measured
  double worst = 0.0;  // the largest off_range of the lengths before the move; 0 until measured
};

// The vertices are told apart through a small open-addressing table of at least twice as many
// slots as the ball can have vertices (at most twice the list's capacity), so a ball of many
// tetrahedra does not scan the list once per vertex of each of them; only the slots a ball can use
// are cleared. `surface`: the edges of the ball's boundary triangles instead of those of its
// tetrahedra.
void gather_edges(const MoveMesh& m, const MoveBall& b, int ip, VertexEdges& e, bool surface = false) {
  constexpr int kSlots = 2 * VertexEdges::kMax;
  static_assert((kSlots & (kSlots - 1)) == 0, "the table size is a power of two");
  const int nel = surface ? b.nfsup : b.nesup, nk = surface ? 3 : 4;
  const long most = 2L * nk * nel;  // at least twice the ball's vertices: probes always end
  unsigned slots = 16;
  while (slots < unsigned(kSlots) && long(slots) < most) slots *= 2;
  const unsigned mask = slots - 1;
  int seen[kSlots];
  std::fill(seen, seen + slots, 0);
  e.n = 0;
  e.full = false;
  e.worst = 0.0;
  for (int j = 1; j <= nel && !e.full; ++j)
    for (int k = 1; k <= nk; ++k) {
      const int w = surface ? m.bface(k, b.fsup[j]) : m.intmat(k, b.esup[j]);
      if (w == ip) continue;
      unsigned h = (unsigned(w) * 2654435761u) & mask;
      while (seen[h] != 0 && seen[h] != w) h = (h + 1) & mask;
      if (seen[h] == w) continue;
      if (e.n == VertexEdges::kMax) {
        e.full = true;
        break;
      }
      seen[h] = w;
      e.v[e.n] = w;
      e.len[e.n] = NAN;
      ++e.n;
    }
}

// How far a metric length lies outside [lmin, lmax], as a ratio: 1 inside.
double off_range(double l, const MoveLimits& lim) { return l > lim.lmax ? l / lim.lmax : l < lim.lmin ? lim.lmin / l : 1.0; }

// The length of edge i before the move.
double length_before(const MoveMesh& m, VertexEdges& e, int ip, int i) {
  if (e.len[i] != e.len[i]) e.len[i] = getlenedg3_(m.coord.col(ip), m.met.col(ip), m.coord.col(e.v[i]), m.met.col(e.v[i]), 1);
  return e.len[i];
}

// The squared end lengths of an edge (its length in the metric of either end) between which its
// metric length surely lies well inside [lmin, lmax]: the length, between the two end lengths, is
// then in range to far more than its rounding, and need not be measured.
struct SafeRange {
  double lo = 0.0, hi = 0.0;
  explicit SafeRange(const MoveLimits& lim) {
    const double a = lim.lmin * (1.0 + 1e-6), b = lim.lmax * (1.0 - 1e-6);
    lo = a * a, hi = b * b;
  }
  bool holds(double q) const { return q > lo && q < hi; }
};

// Whether the vertex at the scratch position keeps its edges as they were: each edge in range
// stays in it, and none goes further out of range than the worst edge of the vertex was.
bool lengths_kept(const MoveMesh& m, VertexEdges& e, int ip, int scratch, const MoveLimits& lim,
                  const SafeRange& safe) {
  const double* ps = m.coord.col(scratch);
  const double* ms = m.met.col(scratch);
  for (int i = 0; i < e.n; ++i) {
    const int w = e.v[i];
    const double* pw = m.coord.col(w);
    const double* mw = m.met.col(w);
    const double x[3] = {ps[0] - pw[0], ps[1] - pw[1], ps[2] - pw[2]};
    if (safe.holds(tumu3_(x, ms)) && safe.holds(tumu3_(x, mw))) continue;
    const double d = off_range(getlenedg3_(ps, ms, pw, mw, 1), lim);
    if (!(d > 1.0)) continue;
    const double before = off_range(length_before(m, e, ip, i), lim);
    if (before != 1.0) {
      if (e.worst == 0.0) {
        e.worst = 1.0;
        for (int k = 0; k < e.n; ++k) e.worst = upper(e.worst, off_range(length_before(m, e, ip, k), lim));
      }
      if (!(d > e.worst)) continue;
    }
    std::swap(e.v[0], e.v[i]);
    std::swap(e.len[0], e.len[i]);
    return false;
  }
  return true;
}

// One trial of the volume move at the scratch position: 0 or the trial's code. The tetrahedron
// that refused the last trial (`lead`, 1..nesup; 1 keeps the ball's order) is measured first, as
// the next (shorter) trial most often fails on it again, and with `lead_first` before the edge
// lengths: whether a trial passes does not depend on the order of its tests, only its code does,
// which the last trial takes in the ball's order after the lengths.
// The acceptance of a trial's tetrahedra: the quality above which one is refused and the gain bound.
struct TrialBounds {
  double cap, qfail, qdecided;
  bool gain;
};

int volume_trial(int ip, int scratch, MoveMesh& m, const MoveBack& bk, const MoveLimits& lim, MoveBall& b,
                 const TrialBounds& tb, VertexEdges* edges, const SafeRange& safe, int& host, int& lead,
                 bool lead_first) {
  double w[4];
  int iface = 0, serr = 0;
  host = 0;
  am_search0_(1, m.coord.col(scratch), m.gerbk[ip], bk.walk, bk.tstamp, *bk.counter, *bk.rng, host, w, iface, serr);
  if (serr != 0 || host < 1 || !normalise(4, w)) return 10;
  interpmetlog_(4, bk.walk.intmat.col(host), bk.logmet, w, m.met.col(scratch));
  auto refused = [&](int j) {
    measure_tet_vq(m, b, j, ip, scratch, lim.icrit, tb.qdecided);
    const double q = b.qua[j];
    return !(b.vol[j] > 0.0) ? 7 : q > tb.cap ? 8 : tb.gain && q >= tb.qfail ? 9 : 0;
  };
  int i0 = 0;
  if (lead_first && b.nesup >= 1) {
    if (const int code = refused(lead)) return code;
    i0 = 1;
  }
  // the edge lengths are the cheaper test and the one most trials fail: they go first otherwise
  if (edges && !lengths_kept(m, *edges, ip, scratch, lim, safe)) return 11;
  for (int i = i0; i < b.nesup; ++i) {
    const int j = i == 0 ? lead : i < lead ? i : i + 1;
    if (const int code = refused(j)) {
      lead = j;
      return code;
    }
  }
  return 0;
}

// One trial of the surface move: the scratch position is put onto the background surface first.
int surface_trial(int ip, int gface, int scratch, MoveMesh& m, const MoveBack& bk, const MoveLimits& lim,
                  MoveBall& b, double qold, double hthr, int& host) {
  const int ib = m.lpoib[ip];
  double bary[3], proj[3], dist = 0.0;
  int serr = 0;
  host = 0;
  am_surloc0_(bk.surf, *bk.counter, bk.fstamp, m.coord.col(scratch), &m.bconr(3, ib), m.lfasu[gface], m.bconi(6, ib),
              host, bary, proj, dist, 0, serr);
  if (serr != 0 || host < 1 || !normalise(3, bary)) return 10;
  interpmetlog_(3, bk.surf.faces.col(host), bk.logmet, bary, m.met.col(scratch));
  copy3(proj, m.coord.col(scratch));
  for (int j = 1; j <= b.nesup; ++j) {
    measure_tet(m, b, j, ip, scratch, hthr, lim.icrit);
    if (!(b.vol[j] > 0.0)) return 7;
  }
  double qnew = 0.0;
  for (int j = 1; j <= b.nfsup; ++j) {
    measure_tri(m, b, j, ip, scratch, lim.icrit);
    if (b.fqua[j] > lim.cap) return 8;
    qnew = std::fmax(qnew, b.fqua[j]);
    if (lim.gain > 0.0 && qnew >= lim.gain * qold) return 9;
    const int f = b.fsup[j];
    int v[3], f0 = 0, f1 = 0;
    double n0[3], n1[3];
    gnorfaeps_(3, m.coord, m.bface.col(f), n0, f0);
    replaced(m.bface, 3, f, ip, scratch, v);
    gnorfaeps_(3, m.coord, v, n1, f1);
    if (dot3(n0, n1) <= 0.5) return 10;
  }
  return 0;
}

// The plane part of isinface_: false for a degenerate triangle (nothing written), else the unit
// normal n of triangle f, the distance of point ip to its plane and the projection onto it.
bool face_plane(Cols<const double> coord, Cols<const int> bface, int ip, int f, double* n, double& dist,
                double* proj) {
  const double* a = coord.col(bface(1, f));
  const double* b = coord.col(bface(2, f));
  const double* c = coord.col(bface(3, f));
  const double* x = coord.col(ip);
  double u[3], v[3];
  for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], v[q] = c[q] - a[q];
  crosprod3_(u, v, n);
  const double nn = std::sqrt(dot3(n, n));
  if (!(nn > kFlatTri)) return false;
  for (int q = 0; q < 3; ++q) n[q] /= nn;
  double d[3];
  for (int q = 0; q < 3; ++q) d[q] = x[q] - a[q];
  const double e = dot3(d, n);
  dist = std::fabs(e);
  for (int q = 0; q < 3; ++q) proj[q] = x[q] - e * n[q];
  return true;
}

// The weights part of isinface_: the areas of the sub-triangles with the projection in place of A,
// B and C in turn; false at the first reversed one.
bool face_weights(Cols<const double> coord, Cols<const int> bface, int f, const double* n, const double* proj,
                  double* w) {
  const double* pts[3] = {coord.col(bface(1, f)), coord.col(bface(2, f)), coord.col(bface(3, f))};
  for (int k = 0; k < 3; ++k) {
    const double* s[3] = {pts[0], pts[1], pts[2]};
    s[k] = proj;
    double su[3], sv[3], sn[3];
    for (int q = 0; q < 3; ++q) su[q] = s[1][q] - s[0][q], sv[q] = s[2][q] - s[0][q];
    crosprod3_(su, sv, sn);
    if (dot3(sn, n) < 0.0) return false;
    w[k] = 0.5 * std::sqrt(dot3(sn, sn));
  }
  return true;
}

// The host search of movptoemet_: among the ball triangles of positive area whose plane projection
// of the target lies inside them, the first nearest to it. A triangle no nearer than the best so
// far is not tested for inclusion, and the search ends at a distance of zero, which no later
// triangle can beat. Returns the host (0 for none) with its weights and the projection.
int host_face(const MoveMesh& m, const MoveBall& b, int scratch, double* w, double* proj) {
  int host = 0;
  double best = kFarAway;
  for (int j = 1; j <= b.nfsup; ++j) {
    const int f = b.fsup[j];
    if (!(m.facare[f] > 0.0)) continue;
    double n[3], dist = 0.0, wj[3], pj[3];
    if (!face_plane(m.coord, m.bface, scratch, f, n, dist, pj) || !(dist < best)) continue;
    if (!face_weights(m.coord, m.bface, f, n, pj, wj)) continue;
    best = dist;
    host = f;
    copy3(wj, w);
    copy3(pj, proj);
    if (best == 0.0) break;
  }
  return host;
}

// The least agreement of a ball triangle's normal with the normals of its surface points, before
// the move (1 when there is none to compare; NaN passed over as by lower).
double old_agreement(const MoveMesh& m, const MoveBall& b) {
  double dold = 1.0;
  for (int j = 1; j <= b.nfsup; ++j) {
    const int f = b.fsup[j];
    int f0 = 0;
    double n0[3];
    gnorfaeps_(3, m.coord, m.bface.col(f), n0, f0);
    for (int k = 1; k <= 3; ++k) {
      const int q = m.lpoib[m.bface(k, f)];
      if (q > 0 && m.bconi(4, q) == 2) dold = lower(dold, dot3(&m.bconr(3, q), n0));
    }
  }
  return dold;
}

}  // namespace

MoveBallStore::MoveBallStore(int mesup, int mfsup)
    : ints_(std::size_t(2) * std::size_t(mesup + mfsup)),
      reals_(std::size_t(3) * std::size_t(mesup) + std::size_t(2) * std::size_t(mfsup)),
      logs_(std::make_unique<MetLogMemo>(12)) {
  int* i = ints_.data();
  double* r = reals_.data();
  ball.mesup = mesup;
  ball.mfsup = mfsup;
  ball.esup = Vec1<int>(i), i += mesup;
  ball.epos = Vec1<int>(i), i += mesup;
  ball.fsup = Vec1<int>(i), i += mfsup;
  ball.fpos = Vec1<int>(i);
  ball.vol = Vec1<double>(r), r += mesup;
  ball.qua = Vec1<double>(r), r += mesup;
  ball.hgt = Vec1<double>(r), r += mesup;
  ball.area = Vec1<double>(r), r += mfsup;
  ball.fqua = Vec1<double>(r);
  ball.logs = logs_.get();
}

void movptoemetvol_(int ip, int germ, int scratch, MoveMesh& m, const MoveBack& bk, const MoveLimits& lim,
                    MoveBall& b, int& ierr) {
  b.nesup = b.nfsup = 0;
  ierr = 1;
  if (!live_tet(m, germ) || m.lpoib[ip] != 0) return;
  copy6(m.met.col(ip), m.met.col(scratch));
  ierr = 2;
  const int dom = m.coltet[germ];
  if (m.tagvol[dom] != 1) return;
  int werr = 0;
  ball3mc_(m.bface, m.fsufa, m.intmat, m.esuel, m.fstamp, m.tstamp, *m.counter, ip, 0, germ, b.mesup, b.nesup,
           b.esup, b.epos, b.mfsup, b.nfsup, b.fsup, b.fpos, werr);
  if (werr != 0) {
    ierr = werr;
    return;
  }
  ierr = 3;
  double qold = 0.0;
  for (int j = 1; j <= b.nesup; ++j) {
    if (m.coltet[b.esup[j]] != dom) return;
    qold = upper(qold, m.vele1[b.esup[j]]);
  }
  ierr = 4;
  if (qold < lim.qthr) return;
  // The memory is asked at once for what the move reads and writes of its ball, so that the reads
  // overlap instead of waiting one after the other: the positions and metrics of the ball's
  // vertices (the target and every trial read them) and the stored measures of its tetrahedra
  // (which an accepted move writes), and the vertex's background host, which every trial reads.
  // (In the body of the move: the compiler drops the call of a routine that only prefetches.)
  __builtin_prefetch(&m.gerbk[ip]);
  for (int j = 1; j <= b.nesup; ++j) {
    const int t = b.esup[j];
    __builtin_prefetch(&m.velem[t], 1);
    __builtin_prefetch(&m.helem[t], 1);
    for (int k = 1; k <= 4; ++k) {
      const int v = m.intmat(k, t);
      __builtin_prefetch(m.coord.col(v));
      const double* mv = m.met.col(v);
      __builtin_prefetch(mv);
      __builtin_prefetch(mv + 5);
    }
  }
  // The target goes into the scratch vertex; a ball that gives nothing to average has nothing to do.
  int flag = 0;
  am_optimsmooqua_(ip, b.nesup, b.esup.data(), b.epos.data(), m.intmat, m.coord, m.met, m.vele1,
                   m.coord.col(scratch), flag);
  if (flag != 0) return;
  // (the height threshold of the trials decides only the low-height flag of the quality routine,
  // which the acceptance of this move does not read: it is not taken)
  // a quality worse than the cap or the gain ends the trial whatever its value
  const bool gain = lim.gain > 0.0;
  const TrialBounds tb{lim.cap, lim.gain * qold, gain ? lower(lim.cap, lim.gain * qold) : lim.cap, gain};
  const SafeRange safe(lim);
  VertexEdges edges;
  if (lim.lmax > 0.0) {
    gather_edges(m, b, ip, edges);
    if (edges.full) {
      ierr = 11;
      return;
    }
  }
  int host = 0, lead = 1;
  for (int trial = 1; trial <= kTrials; ++trial) {
    if (trial > 1) halve(m, ip, scratch);
    // (a quality refusal names the lead; the last trial keeps the order of the tests)
    const bool lead_first = trial > 1 && trial < kTrials && ierr >= 7 && ierr <= 9;
    if (trial == kTrials) lead = 1;
    ierr = volume_trial(ip, scratch, m, bk, lim, b, tb, lim.lmax > 0.0 ? &edges : nullptr, safe, host, lead,
                        lead_first);
    if (ierr == 0) break;
  }
  if (ierr != 0) return;
  heights_of_trial(m, b, ip, scratch, lim.icrit);
  take_scratch(m, ip, scratch);
  m.gerbk[ip] = host;
  store_tets(m, b);
}

void movptoemetsrf_(int ip, int gface, int scratch, MoveMesh& m, const MoveBack& bk, const MoveLimits& lim,
                    MoveBall& b, int& ierr) {
  b.nesup = b.nfsup = 0;
  ierr = 1;
  if (!live_tri(m, gface) || m.lpoib[ip] <= 0) return;
  copy6(m.met.col(ip), m.met.col(scratch));
  ierr = 2;
  const int ref = m.lfasu[gface];
  if (m.tagsurf[ref] != 1) return;
  int werr = 0;
  ball3mc_(m.bface, m.fsufa, m.intmat, m.esuel, m.fstamp, m.tstamp, *m.counter, ip, gface, 0, b.mesup, b.nesup,
           b.esup, b.epos, b.mfsup, b.nfsup, b.fsup, b.fpos, werr);
  if (werr != 0) {
    ierr = werr;
    return;
  }
  ierr = 2;
  if (b.nesup > 0) {
    const int owner = m.bface(4, gface);
    if (owner < 1 || m.tagvol[m.coltet[owner]] != 1) return;
  }
  ierr = 3;
  double qold = 0.0;
  for (int j = 1; j <= b.nfsup; ++j) {
    if (m.lfasu[b.fsup[j]] != ref) return;
    qold = std::fmax(qold, m.facqua[b.fsup[j]]);
  }
  ierr = 4;
  if (qold < lim.qthr) return;
  int flag = 0;
  am_optimsmooquasrf_(ip, b.nfsup, b.fsup.data(), b.fpos.data(), m.bface, m.coord, m.met, m.facnor, m.facqua,
                      m.coord.col(scratch), flag);
  if (flag != 0) return;
  const double hthr = height_threshold(m, b, lim.hfac);
  const int ib = m.lpoib[ip];
  int host = 0;
  for (int trial = 1; trial <= kTrials; ++trial) {
    if (trial > 1) halve(m, ip, scratch);
    if (m.bconi(6, ib) < 1) {
      kline("  ## invalid surface normal ! ");
      ierr = 5;
      return;
    }
    ierr = surface_trial(ip, gface, scratch, m, bk, lim, b, qold, hthr, host);
    if (ierr == 0) break;
  }
  if (ierr != 0) return;
  take_scratch(m, ip, scratch);
  m.bconi(6, ib) = host;
  m.gerbk[ip] = bk.walk.bface(4, host);
  store_tets(m, b);
  for (int j = 1; j <= b.nfsup; ++j) {
    const int f = b.fsup[j];
    m.facare[f] = b.area[j];
    m.facqua[f] = b.fqua[j];
    gnorfa_(3, m.coord, m.bface.col(f), m.facnor.col(f));
  }
}

void movptoemet_(int ip, const double* target, const double* tnormal, int iproj, int gtet, int gface, MoveMesh& m,
                 Vec1<const int> map, const MoveTargetLimits& lim, MoveBall& b, int& ierr, int& noroom) {
  const bool given = b.given;
  b.given = false;
  if (!given) b.nesup = b.nfsup = 0;
  noroom = 0;
  ierr = 1;
  const int ib = m.lpoib[ip];
  if (map[ip] != ip) return;
  if (m.nelem > 0 && !live_tet(m, gtet)) return;
  if (ib > 0) {
    if (m.bconi(4, ib) != 2 || !live_tri(m, gface) || tri_vertex_pos(m.bface, gface, ip) == 0) return;
  } else if (m.nelem <= 0) {
    return;  // an interior vertex without tetrahedra has no ball
  }
  if (m.npoin >= m.mpoin) {
    noroom = 1;
    return;
  }
  const int scratch = m.npoin + 1;
  copy3(target, m.coord.col(scratch));
  if (!given) {
    int werr = 0;
    ball3mc_(m.bface, m.fsufa, m.intmat, m.esuel, m.fstamp, m.tstamp, *m.counter, ip, ib > 0 ? gface : 0, gtet,
             b.mesup, b.nesup, b.esup, b.epos, b.mfsup, b.nfsup, b.fsup, b.fpos, werr);
    if (werr != 0) {
      ierr = werr;
      return;
    }
  }
  if (ib > 0) {
    ierr = 3;
    if (b.nfsup == 0) return;
    double w[3] = {}, proj[3] = {};
    const int host = host_face(m, b, scratch, w, proj);
    if (host == 0) return;
    const double s = std::fabs(w[0] + w[1] + w[2]);
    for (double& x : w) x /= s;
    if (iproj == 1) copy3(proj, m.coord.col(scratch));
    interpolate(m, 3, m.bface.col(host), w, m.met.col(scratch));
    if (lim.lmax > 0.0) {
      MoveLimits guard;
      guard.lmin = lim.lmin, guard.lmax = lim.lmax;
      VertexEdges edges;
      gather_edges(m, b, ip, edges, true);
      if (edges.full || !lengths_kept(m, edges, ip, scratch, guard, SafeRange(guard))) {
        ierr = 11;
        return;
      }
    }
    // The worst quality and the least agreement of a triangle normal with the vertex normals (the
    // target normal at the moved vertex), after the move, and the worst quality before.
    double qold = 0.0, qnew = 0.0, dnew = 1.0;
    for (int j = 1; j <= b.nfsup; ++j) {
      const int f = b.fsup[j];
      qold = upper(qold, m.facqua[f]);
      measure_tri(m, b, j, ip, scratch, lim.icrit);
      qnew = upper(qnew, b.fqua[j]);
      int v[3], f1 = 0;
      double n1[3];
      replaced(m.bface, 3, f, ip, scratch, v);
      gnorfaeps_(3, m.coord, v, n1, f1);
      for (int k = 1; k <= 3; ++k) {
        const int p = m.bface(k, f);
        if (p == ip) {
          dnew = lower(dnew, dot3(tnormal, n1));
        } else {
          const int q = m.lpoib[p];
          if (q > 0 && m.bconi(4, q) == 2) dnew = lower(dnew, dot3(&m.bconr(3, q), n1));
        }
      }
    }
    if (lim.fgain > 0.0 && qnew >= lim.fgain * qold) {
      ierr = 4;
      return;
    }
    if (lim.fcap > 0.0 && qnew > lim.fcap) {
      ierr = 5;
      return;
    }
    // The normals degrade only when the least agreement after the move is below 0.8 and below the
    // least agreement before it, which is measured only then.
    if (dnew < 0.8 && dnew < old_agreement(m, b)) {
      ierr = 10;
      return;
    }
  }
  if (m.nelem > 0) {
    if (ib == 0) {
      ierr = 6;
      int host = 0;
      double w[4] = {};
      for (int j = 1; j <= b.nesup && host == 0; ++j) {
        const int t = b.esup[j];
        int inside = 0;
        isintet_(m.coord, m.intmat, scratch, t, inside, w);
        if (inside == 1 && m.velem[t] > 0.0) host = t;
      }
      if (host == 0) return;
      const double s = std::fabs(w[0] + w[1] + w[2] + w[3]);
      for (double& x : w) x /= s;
      interpolate(m, 4, m.intmat.col(host), w, m.met.col(scratch));
    }
    const double hthr = height_threshold(m, b, lim.hfac);
    // The gain is known to fail as soon as the worst quality so far reaches it: the trial stops
    // there (code 9, where a tetrahedron further on might have failed first with 7 or 8).
    double qold = 0.0, qnew = 0.0;
    for (int j = 1; j <= b.nesup; ++j) qold = upper(qold, m.vele1[b.esup[j]]);
    const double qgain = lim.tgain > 0.0 ? lim.tgain * qold : kQualInvalid;
    const double qdecided = lim.tcap > 0.0 ? std::fmin(qgain, lim.tcap) : qgain;
    for (int j = 1; j <= b.nesup; ++j) {
      const int flag = measure_tet(m, b, j, ip, scratch, hthr, lim.icrit, qdecided);
      if (!(b.vol[j] > 0.0) || flag != 0) {
        ierr = 7;
        return;
      }
      qnew = upper(qnew, b.qua[j]);
      if (lim.tcap > 0.0 && qnew > lim.tcap) {
        ierr = 8;
        return;
      }
      if (lim.tgain > 0.0 && qnew >= qgain) {
        ierr = 9;
        return;
      }
    }
  }
  ierr = 0;
  take_scratch(m, ip, scratch);
  if (ib > 0) {
    for (int j = 1; j <= b.nfsup; ++j) {
      m.facare[b.fsup[j]] = b.area[j];
      m.facqua[b.fsup[j]] = b.fqua[j];
    }
    copy3(tnormal, &m.bconr(3, ib));
  }
  store_tets(m, b);
}

namespace {

// What the two layer moves do differently: their codes (by the code of the first form), the turn
// test of the surface ball, its capacity, the weights (normalised by their sum or divided by the
// stored measure), what the move carries (the distance gradient and a second metric, interpolated
// at the new position; kept_metric: the vertex keeps its own metric and gradient) and whether the
// rejected element is given by its ball position.
struct LayerMoveForm {
  const int* code;
  bool turn_test = true;
  int ballcap = kLayerBall;
  bool stored_weights = false, keep_metric = false, bad_by_position = false;
  const char* name = nullptr;
  Cols<double> grad{nullptr, 3}, met2{nullptr, 6};
};

// The linear mean of the distance gradients of the stencil at P, normalised; a zero mean is
// reported (the move goes on).
void carry_gradient(const LayerMoveForm& f, int P, int nst, const int* stencil, const double* wts) {
  double g[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < nst; ++k)
    for (int q = 0; q < 3; ++q) g[q] += wts[k] * f.grad(q + 1, stencil[k]);
  const double l2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
  if (l2 > 0.0) {
    const double l = std::sqrt(l2);
    for (int q = 0; q < 3; ++q) g[q] /= l;
  } else if (nst == 3) {
    kprint("  ## ERROR: MOVPTOEMETBL2:");
    kprint("     NULL DISTANCE FUNCTION GRADIANT ");
    kprint("     POINT ", P);
  } else {
    kprint("  ## ERROR: MOVPTOEMETBL2: NULL DISTANCE ");
    kprint("  FUNCTION GRADIANT ");
    kprint("  POINT ", P, " NRM ", l2);
    kprint("  DBARY ", wts[0], wts[1], wts[2], wts[3]);
    for (int k = 0; k < 4; ++k) kprint("  GRA   ", f.grad(1, stencil[k]), f.grad(2, stencil[k]), f.grad(3, stencil[k]));
  }
  for (int q = 0; q < 3; ++q) f.grad(q + 1, P) = g[q];
}

void layer_move(const LayerMoveForm& f, int ip, int ielem, int iface, const double* xnew, MoveMesh& m,
                Vec1<const int> lpoin, Vec1<double> dispw, Vec1<double> pfield, const MoveLayerLimits& lim,
                MoveBall& b, int& iabort, int& ierr, int& ielbad) {
  const int* code = f.code;
  ielbad = 0;
  iabort = 0;
  b.given = false;
  b.nesup = b.nfsup = 0;
  ierr = 1;
  if (lpoin[ip] != ip || !live_tet(m, ielem)) return;
  const int ib = m.lpoib[ip];
  if (ib != 0) {
    if (m.bconi(4, ib) != 2) {
      ierr = 2;
      return;
    }
    if (iface == 0) {
      if (f.name != nullptr) kprint(" mov fr eject 3 ", iface);
      ierr = 3;
      return;
    }
    if (!live_tri(m, iface)) {
      ierr = 4;
      return;
    }
    if (m.bface(1, iface) != ip && m.bface(2, iface) != ip && m.bface(3, iface) != ip) {
      ierr = 5;
      return;
    }
  }
  if (m.npoin >= m.mpoin) {
    ierr = 6;
    iabort = 1;
    return;
  }
  const int P = m.npoin + 1;
  if (f.name != nullptr && !(std::isfinite(xnew[0]) && std::isfinite(xnew[1]) && std::isfinite(xnew[2]))) {
    ierr = ib != 0 ? code[8] : code[12];  // a position that is not finite lies in no element
    return;
  }
  ierr = 1;
  copy3(xnew, m.coord.col(P));
  double wts[4] = {0, 0, 0, 0};
  const int* stencil = nullptr;
  int nst = 0;
  if (ib != 0) {
    // the surface ball: every triangle keeps its side within 10 degrees, and the target goes onto
    // the nearest triangle that holds its projection
    int werr = 0;
    ballfr_(m.bface, m.fsufa, m.fstamp, *m.counter, ip, iface, std::min(b.mfsup, f.ballcap), b.nfsup, b.fsup, b.fpos,
            werr);
    if (werr == 1) {
      ierr = code[16];
      return;
    }
    if (b.nfsup == 0) {
      ierr = code[8];
      return;
    }
    double best = kFarAway, proj[3] = {0, 0, 0};
    int host = 0;
    for (int j = 1; j <= b.nfsup; ++j) {
      const int t = b.fsup[j];
      if (f.turn_test) {
        int v[3];
        replaced(m.bface, 3, t, ip, P, v);
        double n0[3], n1[3], area = 0.0;
        int flag0 = 0, flag1 = 0;
        getnrm2_(m.coord, m.bface(1, t), m.bface(2, t), m.bface(3, t), n0, area, kFlatTri, flag0);
        getnrm2_(m.coord, v[0], v[1], v[2], n1, area, kFlatTri, flag1);
        if (flag1 != 0) {
          ierr = 1;
          return;
        }
        if (dot3(n1, n0) < 0.9848077297210693) {
          ierr = 7;
          return;
        }
      }
      ierr = 0;
      int inside = 0;
      double dist = 0.0, w[3], q[3];
      isinface_(m.coord, m.bface, P, t, inside, dist, w, q);
      if (inside == 1 && m.facare[t] > 0.0 && dist < best) {
        best = dist, host = t;
        copy3(w, wts);
        copy3(q, proj);
      }
    }
    if (host == 0) {
      if (f.name != nullptr && ip == kLayerMoveTracePoint &&
          !gmfwrtmshballfr2_("ballfr", 3, m.npoin, m.nface, m.coord, m.bface, m.lfasu, m.bconi, m.lpoib, b.nfsup,
                             b.fsup, 0))
        gmf_debug_unwritten("ballfr.meshb");
      ierr = code[8];
      return;
    }
    const double s = f.stored_weights ? m.facare[host] : wts[0] + wts[1] + wts[2];
    for (int k = 0; k < 3; ++k) wts[k] /= s;
    copy3(proj, m.coord.col(P));
    stencil = m.bface.col(host), nst = 3;
    interpolate(m, 3, stencil, wts, m.met.col(P));
    double qold = 0.0, qnew = 0.0;
    for (int j = 1; j <= b.nfsup; ++j) {
      qold = std::max(qold, m.facqua[b.fsup[j]]);
      measure_tri(m, b, j, ip, P, lim.icrit);
      qnew = std::max(qnew, b.fqua[j]);
    }
    if (lim.ratvol > 0.0 && qnew >= lim.ratvol * qold) {
      ierr = code[9];
      return;
    }
    if (lim.maxvol > 0.0 && qnew > lim.maxvol) {
      ierr = code[10];
      return;
    }
  }
  int werr = 0;
  ball3_(m.intmat, m.esuel, m.tstamp, *m.counter, ip, ielem, b.mesup, b.nesup, b.esup, b.epos, werr);
  if (werr != 0) {
    ierr = code[11];
    return;
  }
  if (ib == 0) {
    int host = 0;
    for (int j = 1; j <= b.nesup && host == 0; ++j) {
      const int t = b.esup[j];
      int inside = 0;
      double w[4];
      isintet_(m.coord, m.intmat, P, t, inside, w);
      if (inside == 1 && m.velem[t] > 0.0) {
        host = t;
        for (int k = 0; k < 4; ++k) wts[k] = (f.stored_weights ? std::fabs(w[k]) : w[k]) / m.velem[t];
      }
    }
    if (host == 0) {
      ierr = code[12];
      return;
    }
    stencil = m.intmat.col(host), nst = 4;
    interpolate(m, 4, stencil, wts, m.met.col(P));
  }
  dispw[P] = pfield[P] = 0.0;
  for (int k = 0; k < nst; ++k) dispw[P] += wts[k] * dispw[stencil[k]], pfield[P] += wts[k] * pfield[stencil[k]];
  if (f.met2.data() != nullptr) interpmet_(nst, stencil, Cols<const double>(f.met2.data(), 6), wts, f.met2.col(P));
  if (f.grad.data() != nullptr) carry_gradient(f, P, nst, stencil, wts);
  ierr = 1;
  double qold = 0.0, qnew = 0.0;
  for (int j = 1; j <= b.nesup; ++j) {
    const int t = b.esup[j];
    qold = std::max(qold, m.vele1[t]);
    const int flag = measure_tet(m, b, j, ip, P, lim.hgtmin, lim.icrit);
    if (!(b.vol[j] > 0.0) || flag != 0) {
      ierr = code[13], ielbad = f.bad_by_position ? j : t;
      return;
    }
    qnew = std::max(qnew, b.qua[j]);
    if (lim.maxvol > 0.0 && qnew > lim.maxvol) {
      ierr = code[14], ielbad = f.bad_by_position ? 0 : t;
      return;
    }
  }
  if (lim.ratvol > 0.0 && qnew >= lim.ratvol * qold) {
    ierr = code[15];
    return;
  }
  if (f.keep_metric)
    copy3(m.coord.col(P), m.coord.col(ip));
  else
    take_scratch(m, ip, P);
  dispw[ip] = dispw[P], pfield[ip] = pfield[P];
  for (int j = 1; j <= b.nfsup; ++j) {
    m.facare[b.fsup[j]] = b.area[j];
    m.facqua[b.fsup[j]] = b.fqua[j];
  }
  store_tets(m, b);
  ierr = 0;
}

}  // namespace

void movptoemetbl_(int ip, int ielem, int iface, const double* xnew, MoveMesh& m, Vec1<const int> lpoin,
                   Vec1<double> dispw, Vec1<double> pfield, const MoveLayerLimits& lim, MoveBall& b, int& iabort,
                   int& ierr, int& ielbad) {
  static constexpr int codes[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
  const LayerMoveForm f{codes};
  layer_move(f, ip, ielem, iface, xnew, m, lpoin, dispw, pfield, lim, b, iabort, ierr, ielbad);
}

void movptoemetbl2_(int ip, int ielem, int iface, const double* xnew, MoveMesh& m, Vec1<const int> lpoin,
                    Vec1<double> dispw, Cols<double> grad, Cols<double> met2, Vec1<double> pfield,
                    const MoveLayerLimits& lim, MoveBall& b, int& iabort, int& ierr, int& kbad) {
  // codes by those of movptoemetbl_: 8 no host triangle, 9 and 10 the triangle bounds, 11 the ball
  // walk, 12 no host tetrahedron, 13 to 15 the tetrahedron tests, 16 the surface walk
  static constexpr int codes[17] = {0, 1, 2, 3, 4, 5, 6, 7, 40, 8, 9, 200, 50, 10, 11, 12, 100};
  LayerMoveForm f{codes};
  f.turn_test = false, f.ballcap = kLayerMoveBall2, f.stored_weights = f.keep_metric = f.bad_by_position = true;
  f.name = "MOVPTOEMETBL2", f.grad = grad, f.met2 = met2;
  layer_move(f, ip, ielem, iface, xnew, m, lpoin, dispw, pfield, lim, b, iabort, ierr, kbad);
}

void isinface_(Cols<const double> coord, Cols<const int> bface, int ip, int f, int& inside, double& dist, double* w,
               double* proj) {
  inside = 0;
  double n[3];
  if (!face_plane(coord, bface, ip, f, n, dist, proj)) return;
  if (face_weights(coord, bface, f, n, proj, w)) inside = 1;
}

void isintet_(Cols<const double> coord, Cols<const int> intmat, int ip, int t, int& inside, double* w) {
  inside = 0;
  const double* x = coord.col(ip);
  const double* p[4] = {coord.col(intmat(1, t)), coord.col(intmat(2, t)), coord.col(intmat(3, t)),
                        coord.col(intmat(4, t))};
  for (int k = 0; k < 4; ++k) {
    const double* s[4] = {p[0], p[1], p[2], p[3]};
    s[k] = x;
    double u[3], v[3], z[3], n[3];
    for (int q = 0; q < 3; ++q) u[q] = s[1][q] - s[0][q], v[q] = s[2][q] - s[0][q], z[q] = s[3][q] - s[0][q];
    crosprod3_(u, v, n);
    w[k] = dot3(n, z);
    if (w[k] < 0.0) return;
  }
  inside = 1;
}
