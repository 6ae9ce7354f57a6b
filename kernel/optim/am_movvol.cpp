#include "kernel/optim/am_movvol.hpp"
#include "kernel/optim/am_moveviews.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/swap/am_swap.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr double kQualTwo = 41.569219381653056;      // 24 sqrt(3): the normalised quality 2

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
    int nconst = 0;
    for (std::size_t i = last; i-- > first;) {
      const int e = w.cand[i];
      nconst += constrained_faces(m, e) >= 2;
      for (int k = 1; k <= 4; ++k) {
        const int v = intmat(k, e);
        if (m.lpoib[v - 1] != 0 || m.pmark[v - 1] == ps) continue;
        m.pmark[v - 1] = ps;
        w.points.push_back(v);
        m.base[v - 1] = e;
      }
    }
    if (verb >= 2) kprint(nconst, " constrained tetra(s) on surface/domain ");
    const MoveLimits lim{U, tol, gqmax, dopt1, icrit, kSwapShortEdge, kSwapLongEdge};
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
      movptoemetvol_(v, germ, m.npoin + 1, mm, bk, lim, ball, ierr);
      if (ierr != 0) continue;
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
