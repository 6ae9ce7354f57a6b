#include "kernel/optim/am_movvol.hpp"
#include "kernel/optim/am_moveviews.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/swap/am_swap.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr double kQualTwo = 41.569219381653056;      // 24 sqrt(3): the normalised quality 2
// A wall point changes the surface mesh too: it slides only for a candidate worse than the
// normalised quality 2.5 (30 sqrt(3)), and only when the worst tetrahedron of its ball gets better
// by 5 % at least.
constexpr double kWallSlide = 51.96152422706632;
constexpr double kWallGain = 0.95;
// The unit range of the length tables (0.71 < L <= 1.41, the bounds in single precision): a fair
// ball's move keeps its edges in that range rather than in the wider one of the swaps, so that the
// share the tables count holds.
constexpr double kTableShortEdge = double(0.71f);
constexpr double kTableLongEdge = double(1.41f);

bool live(const msh& m, int t) { return t >= 1 && t <= m.nelem && m.intmat[std::size_t(t - 1) * 4] > 0; }

bool selected(const msh& m, int ndom, Vec1<const int> tagvol, int t) {
  const int d = m.coltet[t - 1];
  return d >= 1 && d <= ndom && tagvol[d] == 1;
}

// Faces of t on the boundary or on an interface with another domain.
int constrained_faces(const msh& m, int t) {
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    const int nb = m.esuel[std::size_t(t - 1) * 4 + std::size_t(k)];
    n += nb < 1 || m.coltet[nb - 1] != m.coltet[t - 1];
  }
  return n;
}

// Metric length of edge d from a vertex of metric ma to one of metric mb: the mean of the two.
double edge_length(const double* d, const double* ma, const double* mb) {
  return 0.5 * (std::sqrt(std::max(tumu3_(d, ma), 0.0)) + std::sqrt(std::max(tumu3_(d, mb), 0.0)));
}

// How far a length lies outside the unit range [kSwapShortEdge, kSwapLongEdge] (1 inside).
double off_unit(double l) {
  return l > kSwapLongEdge ? l / kSwapLongEdge : l < kSwapShortEdge ? kSwapShortEdge / std::max(l, 1e-300) : 1.0;
}

// The unit normal of boundary triangle f; false for a flat one.
bool triangle_normal(const MoveMesh& mm, int f, double* n) {
  gnorfa_(0, mm.coord, mm.bface.col(f), n);
  return dot3(n, n) > 0.0;
}

// Cosine above which two triangle normals count as one plane.
constexpr double kFlatCosine = 1.0 - 1e-10;

// Slides surface point v (germ tetrahedron `germ`) of a flat wall in its plane: the tetrahedra of
// v's ball lie in one selected domain, its boundary triangles on one surface that may change
// (tagsurf, nsurf entries, 1; null: every surface), none on an internal surface, all in one plane
// that the surface normals of their surface points are normal to.
// The target is that of the volume move (the weighted mean of the regular-height apices over the
// faces opposite v) less its normal part; the move goes all of the way, then half, a quarter, an
// eighth and a sixteenth of it, through the target move movptoemet_ (which puts it back onto the
// plane of the triangle that hosts it and gives it the metric interpolated there) under the volume
// move's tests: every ball tetrahedron valid and not worse than `lim.cap`, the worst better than
// min(lim.gain, kWallGain) times the old worst, and the length guard over every edge of v (lengths
// in the mean of the two ends' metrics). The vertex keeps its background germs (gerbk, bconi 6) as
// starts of later walks. Returns the move's code (0 moved).
int slide_wall_point(int v, int germ, MoveMesh& mm, const int* tagsurf, int nsurf, const MoveLimits& lim,
                     MovVolWork& w) {
  const int ib = mm.lpoib[v];
  if (ib <= 0 || mm.bconi(4, ib) != 2 || germ < 1 || germ > mm.nelem || mm.intmat(1, germ) <= 0) return 1;
  const int dom = mm.coltet[germ];
  if (mm.tagvol[dom] != 1) return 2;
  MoveBall& b = w.ball.ball;
  b.given = false;
  int werr = 0;
  ball3mc_(mm.bface, mm.fsufa, mm.intmat, mm.esuel, mm.fstamp, mm.tstamp, *mm.counter, v, 0, germ, b.mesup, b.nesup,
           b.esup, b.epos, b.mfsup, b.nfsup, b.fsup, b.fpos, werr);
  if (werr != 0 || b.nfsup < 1 || b.nfsup > b.mfsup) return 1;
  double qold = 0.0;
  for (int j = 1; j <= b.nesup; ++j) {
    if (mm.coltet[b.esup[j]] != dom) return 3;
    qold = std::max(qold, mm.vele1[b.esup[j]]);
  }
  if (qold < lim.qthr) return 4;
  double n0[3];
  const int ref = mm.lfasu[b.fsup[1]];
  if (ref < 1 || ref > nsurf || (tagsurf && tagsurf[ref - 1] != 1)) return 2;
  if (!triangle_normal(mm, b.fsup[1], n0)) return 3;
  for (int j = 1; j <= b.nfsup; ++j) {
    const int f = b.fsup[j];
    double n[3];
    if (mm.lfasu[f] != ref || mm.fsufa(4, f) > 0 || !triangle_normal(mm, f, n) || dot3(n, n0) < kFlatCosine) return 3;
    // the plane is the wall's own only where the surface normals of its surface points are the plane's
    if (!surface_normals_along(f, n0, mm.bface, mm.lpoib, mm.bconi, mm.bconr,
                               kFlatCosine))
      return 3;
  }
  double pos[3];
  int flag = 0;
  am_optimsmooqua_(v, b.nesup, b.esup.data(), b.epos.data(), mm.intmat, mm.coord, mm.met, mm.vele1, pos, flag);
  if (flag != 0) return 4;
  const double* x = mm.coord.col(v);
  double d[3];
  sub3(pos, x, d);
  const double dn = dot3(d, n0);
  for (int r = 0; r < 3; ++r) d[r] -= dn * n0[r];
  if (!(dot3(d, d) > 0.0)) return 4;
  // The neighbours of v and how far out of the unit range its edges lie now.
  w.nbrs.clear();
  for (int j = 1; j <= b.nesup; ++j)
    for (int k = 1; k <= 4; ++k) {
      const int n = mm.intmat(k, b.esup[j]);
      if (n != v && std::find(w.nbrs.begin(), w.nbrs.end(), n) == w.nbrs.end()) w.nbrs.push_back(n);
    }
  double worst = 1.0;
  w.inside.clear();
  for (const int n : w.nbrs) {
    double e[3];
    sub3(mm.coord.col(n), x, e);
    const double off = off_unit(edge_length(e, mm.met.col(v), mm.met.col(n)));
    worst = std::max(worst, off);
    w.inside.push_back(off <= 1.0);
  }
  if (std::size_t(mm.npoin) + 1 > w.self.size()) {
    w.self.resize(std::size_t(mm.npoin) + 1);
    for (std::size_t i = 0; i < w.self.size(); ++i) w.self[i] = int(i) + 1;
  }
  MoveTargetLimits tl;
  tl.tgain = lim.gain > 0.0 ? std::min(lim.gain, kWallGain) : kWallGain;
  tl.tcap = lim.cap;
  tl.hfac = lim.hfac;
  tl.icrit = lim.icrit;
  const double normal[3] = {mm.bconr(3, ib), mm.bconr(4, ib), mm.bconr(5, ib)};
  const double x0[3] = {x[0], x[1], x[2]};
  int ierr = 9;
  double step = 1.0;
  for (int trial = 1; trial <= 5; ++trial, step *= 0.5) {
    const double target[3] = {x0[0] + step * d[0], x0[1] + step * d[1], x0[2] + step * d[2]};
    bool kept = true;
    for (std::size_t i = 0; i < w.nbrs.size() && kept; ++i) {
      const int n = w.nbrs[i];
      double e[3];
      sub3(mm.coord.col(n), target, e);
      const double off = off_unit(edge_length(e, mm.met.col(v), mm.met.col(n)));
      kept = off <= (w.inside[i] ? 1.0 : worst);
    }
    if (!kept) {
      ierr = 11;
      continue;
    }
    b.given = true;
    int noroom = 0;
    movptoemet_(v, target, normal, 1, germ, b.fsup[1], mm, Vec1<const int>(w.self.data()), tl, b, ierr, noroom);
    if (noroom != 0 || ierr == 0) break;
  }
  b.given = false;
  return ierr;
}

}  // namespace

MovVolWork::MovVolWork(int melem)
    : tags(static_cast<int*>(std::calloc(std::size_t(std::max(melem, 1)), sizeof(int))), &std::free),
      mtags(std::max(melem, 1)) {
  if (!tags) vardoa_memoryexit_();
}

void am_movvol_(msh& m, int ndom, Vec1<const int> tagvol, MovVolWork& w, int ifront, int mfront, int& nfront,
                int* front, int* counts) {
  std::fill(counts, counts + 6, 0);
  int smoo = 0;
  am_getvolsmoo_(0, m.iopt, m.dopt, smoo);
  if (m.nelem <= 0 || smoo < 1) return;
  double t = 0.0, tol = 0.0;
  am_getvolsmooqunchk_(0, m.iopt, m.dopt, t);
  am_getvolsmootolqua_(0, m.iopt, m.dopt, tol);
  const int icrit = at(m.iopt, Iopt::quality_criterion), verb = at(m.iopt, Iopt::verbosity);
  const double dopt1 = at(m.dopt, Dopt::height_target2);
  const double U = t < 1.0 ? kQualTwo : t / kQualScale;
  if (m.nelem > w.mtags) {
    kprint("  ## ERROR: AM_MOVVOL: INCREASE THE SWEEP TAGS ", w.mtags);
    vardoa_internalexit_();
  }
  const Vec1<int> tag(w.tags.get());
  const Cols<const int> intmat(m.intmat, 4);

  MoveCounters c(m);
  WalkRandom rng(1);
  MoveMesh mm = move_mesh(m, tagvol, c.mesh);
  const MoveBack bk = move_back(m, c.back, rng);
  MoveBall& ball = w.ball.ball;

  // Candidates, each once.
  const int s = c.mesh.fresh();
  w.cand.clear();
  w.candq.clear();
  double gqmax = 0.0;
  const int nlook = ifront >= 1 ? std::min(nfront, mfront) : m.nelem;
  for (int i = 1; i <= nlook; ++i) {
    const int e = ifront >= 1 ? front[i - 1] : i;
    if (!live(m, e)) continue;
    tag[e] = 0;
    if (!selected(m, ndom, tagvol, e) || m.vele1[e - 1] < U || m.lelem[e - 1] == s) continue;
    m.lelem[e - 1] = s;
    w.cand.push_back(e);
    w.candq.push_back(m.vele1[e - 1]);
    gqmax = std::max(gqmax, m.vele1[e - 1]);
  }
  const std::size_t ninit = w.cand.size();

  std::size_t first = 0;
  for (int sweep = 1; first < w.cand.size(); ++sweep) {
    const std::size_t last = w.cand.size();
    qsortri_(int(last - first), &w.candq[first], &w.cand[first]);
    // The points of the sweep, from the worst candidate to the best.
    const int ps = c.mesh.fresh();
    w.points.clear();
    w.walls.clear();
    int nconst = 0;
    for (std::size_t i = last; i-- > first;) {
      const int e = w.cand[i];
      nconst += constrained_faces(m, e) >= 2;
      for (int k = 1; k <= 4; ++k) {
        const int v = intmat(k, e);
        if (m.pmark[v - 1] == ps) continue;
        if (m.lpoib[v - 1] != 0) {
          if (w.slide_walls && m.vele1[e - 1] >= kWallSlide) {
            m.pmark[v - 1] = ps;
            w.walls.push_back({v, e});
          }
          continue;
        }
        m.pmark[v - 1] = ps;
        w.points.push_back(v);
        m.base[v - 1] = e;
      }
    }
    if (verb >= 2) kprint(nconst, " constrained tetra(s) on surface/domain ");
    const MoveLimits lim{U, tol, gqmax, dopt1, icrit, kSwapShortEdge, kSwapLongEdge};
    // A point of a fair candidate in a pass that takes them (w.resweep above 0) moves at its first
    // trial that keeps every ball tetrahedron valid and better than w.resweep, whether or not its
    // worst gets better: the target makes the ball as regular as it can, and five halvings for a
    // gain of the worst that a fair ball seldom shows cost more than the others together. Its
    // edges stay in the tables' unit range. A candidate with a boundary vertex keeps the gain rule
    // and the swaps' range: moved without them, the points next to a faceted cylinder's wall left
    // the later wall splits thin wall triangles 3.5 long (tetrahedra of mean ratio 0.08 on them).
    MoveLimits fair = lim;
    fair.gain = 0.0;
    fair.cap = std::min(gqmax, w.resweep);
    fair.lmin = kTableShortEdge;
    fair.lmax = kTableLongEdge;
    int moves = 0;
    for (const int v : w.points) {
      const int germ = m.base[v - 1];
      if (!live(m, germ)) continue;
      if (m.npoin + 1 > m.npmax) {
        kline(" ** warning : not enough memory to perform point smoothing ");
        c.store(m);
        return;
      }
      int ierr = 0;
      const bool fair_germ = m.vele1[germ - 1] < w.resweep && m.lpoib[intmat(1, germ) - 1] == 0 &&
                             m.lpoib[intmat(2, germ) - 1] == 0 && m.lpoib[intmat(3, germ) - 1] == 0 &&
                             m.lpoib[intmat(4, germ) - 1] == 0;
      movptoemetvol_(v, germ, m.npoin + 1, mm, bk, fair_germ ? fair : lim, ball, ierr);
      if (ierr != 0) continue;
      ++moves;
      for (int j = 1; j <= ball.nesup; ++j) tag[ball.esup[j]] = sweep;
    }
    for (const auto& [v, germ] : w.walls) {
      if (!live(m, germ)) continue;
      if (m.npoin + 1 > m.npmax) break;
      if (slide_wall_point(v, germ, mm, m.tagsurf, m.nsurf, lim, w) != 0) continue;
      ++moves;
      for (int j = 1; j <= ball.nesup; ++j) tag[ball.esup[j]] = sweep;
    }
    if (verb >= 2)
      kprint(int(last), int(w.points.size()), " nmov ", moves, " tolqua ", tol, " gqmax ", gqmax);
    counts[0] += moves;
    // The candidates of the sweep still bad; those of a moved ball go on to the next sweep.
    double worst = 0.0;
    for (std::size_t i = first; i < last; ++i) {
      const int e = w.cand[i];
      if (!live(m, e) || !selected(m, ndom, tagvol, e) || m.vele1[e - 1] < U) continue;
      worst = std::max(worst, m.vele1[e - 1]);
      if (tag[e] != sweep || m.vele1[e - 1] < w.resweep) continue;
      w.cand.push_back(e);
      w.candq.push_back(m.vele1[e - 1]);
    }
    gqmax = worst;
    if (tol > 1.0) tol *= 0.9;
    if (tol < 0.99) tol = 0.99;
    first = last;
    if (moves == 0) break;
  }

  // The tetrahedra that went on to a later sweep and are still worse than U join the front list.
  const int s2 = c.mesh.fresh();
  for (std::size_t i = ninit; i < w.cand.size(); ++i) {
    const int e = w.cand[i];
    if (!live(m, e) || m.lelem[e - 1] == s2) continue;
    m.lelem[e - 1] = s2;
    if (m.vele1[e - 1] > U && nfront < mfront) front[nfront++] = e;
  }
  c.store(m);
}

void std_smoswap_(msh& m, int ndom, Vec1<const int> tagvol, int* srfflags, MovVolWork& w, int& ifront, int mfront,
                  int& nfront, int* front, int* smoost, int iswp, int* swapst, double thr1, double thr2, int ismoo,
                  int iswap, int& maxpass) {
  if (ismoo < 1 && iswap < 1) return;
  std::fill(srfflags, srfflags + std::max(m.nsurf, 0), 1);
  ifront = 1;
  std::fill(smoost, smoost + 6, 0);
  std::fill(swapst, swapst + 6, 0);
  const double thr = std::min(thr1, thr2);
  nfront = 0;
  for (int e = 1; e <= m.nelem && nfront < mfront; ++e)
    if (live(m, e) && selected(m, ndom, tagvol, e) && m.vele1[e - 1] > thr) front[nfront++] = e;
  int fmark = nfront;
  if (maxpass < 1) maxpass = 20;
  // The swap pass's work lists, one entry per tetrahedron of the capacity (mapped lazily).
  const std::size_t n = std::size_t(std::max(m.nemax, 1));
  std::unique_ptr<int, decltype(&std::free)> lists(static_cast<int*>(std::calloc(4 * n, sizeof(int))), &std::free);
  if (!lists) vardoa_memoryexit_();
  int* l = lists.get();
  for (int pass = 1; pass <= maxpass; ++pass) {
    if (iswap != 0)
      am_swapvol_(&m, 0, m.iopt, m.dopt, 3, 4, 6, 5, m.npmax, m.nemax, m.nfamax, 0, m.npoin, m.nelem, m.nface,
                  m.nbpoi, m.coord, m.intmat, m.esuel, m.bface, m.lfasu, m.fsufa, m.bconi, m.bconr, srfflags, nullptr,
                  nullptr, nullptr, tagvol.data(), m.lpoib, m.base, nullptr, m.pmark, m.lelem, m.lface, m.stamp,
                  m.usrmet1, m.velem, m.vele1, m.helem, m.hface1, m.hface2, nullptr, m.coltet, 0, l, l + n, l + 2 * n,
                  l + 3 * n, 1, mfront, nfront, front, iswp, swapst, 1, &fmark);
    // Drop the entries that are no longer live, moving the mark with them.
    const Cols<const int> elem(m.intmat, 4);
    cmparray1_(m.nelem, fmark, nfront, elem, Vec1<int>(front));
    if (ismoo != 0) am_movvol_(m, ndom, tagvol, w, 1, mfront, nfront, front, smoost);
    // The next front: the live entries appended during the pass, each once.
    StampCounter stamp = mesh_counter(m);
    cmparrayidx_(m.nelem, fmark, nfront, elem, stamp, Vec1<int>(m.lelem), Vec1<int>(front));
    m.stamp = stamp.value;
    fmark = nfront;
    kprint(" global front ", nfront);
    const int done = swapst[1] + swapst[2] + swapst[3];
    kprintf("    Iteration %4d      %10d swap performed %10d swap rejected %10d removed %10d smoothed \n", pass, done,
            swapst[0], swapst[5], smoost[0]);
    if (done == 0 && smoost[0] == 0) break;
  }
}
