/*
 * Adapts a tetrahedral mesh to a metric in repeated passes of three phases: edge splits and
 * merges, swaps, then moves of interior vertices. The phases share a per-tetrahedron flag, raised
 * where an operator changed the mesh and cleared by a refused split or merge until the next pass.
 * When an operator runs short of room, icomp is raised, the phase is left, the mesh is compacted,
 * and the phase goes on from the number it had reached. The loop ends on a pass without
 * topological change, on the pass limit or on full arrays, then prints its statistics.
 */
#include "kernel/optim/am_adapvol0.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/cavity/am_locsplit.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/geometry/am_periosrf.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_swapall.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Stored qualities are unscaled and grow as the shape worsens. The regular tetrahedron has 12
// sqrt(3), about 20.785, so this bound is four times that value.
constexpr double kSwapQuality = 83.13843876330611;  // 4.0 once normalised
constexpr int kMaxPasses = 20;
constexpr int kCodes = 21;

// An accumulating processor-time timer of the loop's phases.
class PhaseTimer {
 public:
  PhaseTimer() {
    for (int code : {-2, 0}) fchrono2_(&code, &h_);
  }
  ~PhaseTimer() {
    const int code = -1;
    fchrono2_(&code, &h_);
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;
  void start() {
    const int code = 1;
    fchrono2_(&code, &h_);
  }
  void stop() {
    const int code = 2;
    fchrono2_(&code, &h_);
  }
  void print(const char* label) { fprinttime2_(label, &h_, 30); }

 private:
  int64_t h_ = 0;
};

// Working limits on points and tetrahedra, held at or below the real capacities mpoin and melem.
// The operators are given these limits instead of the capacities.
struct Limits {
  int np = 0, ne = 0;
};

void bad_layer(int color, int limit, int t) {
  kprint("  ## ERROR: AM_ADAPVOL: WRONG BL TET COLOR ", color);
  kprint("  MAX COLOR ", limit);
  kprint("  ITET = ", t);
  vardoa_internalexit_();
}

}  // namespace

// The same edge vector is measured in the metric of each end, giving l1 at p and l2 at q. s stays
// untouched when false is returned, so the caller has to test the result first.
bool adapvol0_unitpos(const double* xp, const double* mp, const double* xq, const double* mq, double& s) {
  const double e[3] = {xq[0] - xp[0], xq[1] - xp[1], xq[2] - xp[2]};
  const double q1 = tumu3_(e, mp), q2 = tumu3_(e, mq);
  if (!(q1 > 0.0) || !(q2 > 0.0)) return false;
  const double l1 = std::sqrt(q1), l2 = std::sqrt(q2);
  // Nearly equal lengths would make r almost 0 and the general formula a ratio of two vanishing
  // numbers, so the limit is used: a length of 2 gives s = 0.5, a length of 0.5 gives s = -1.
  if (std::fabs(l1 - l2) <= 1e-6 * l1) {
    s = 1.0 - 1.0 / l1;
    return true;
  }
  const double r = std::log(l1 / l2);
  // l1 - r has to stay positive for the logarithm below.
  if (!(r < l1)) return false;
  s = 1.0 - std::log(l1 / (l1 - r)) / r;
  return true;
}

void am_adapvol0_(Vec1<const int> iopt, AdapVol0Mesh& m, AdapVol0Ctl& c) {
  if (at(iopt, Iopt::mode) == 1 || m.nelem <= 0) {
    kline("  Volume mesh adaptation skipped ");
    return;
  }
  kline(" lonedgvo done. ");
  kline("  Volume Mesh adaptation ");
  PhaseTimer tcomp, ttotal, tins, tsmoo, tswap;
  ttotal.start();
  c.icomp = 0;
  const int maxcolor = at(iopt, Iopt::boundary_layer_count);
  const int icrit = at(iopt, Iopt::quality_criterion) > 0 ? at(iopt, Iopt::quality_criterion) : 1;
  const int verb = at(iopt, Iopt::verbosity);
  // About 20 percent of growth is allowed between compactions, with a floor for small meshes: 5000
  // points give 10000 and 20000 give 24000, both cut to mpoin.
  Limits lim{std::min(m.mpoin, std::max(10000, int(1.2 * m.npoin))), std::min(m.melem, std::max(66000, int(1.2 * m.nelem)))};
  for (int t = 0; t < m.nelem; ++t) m.flag[t] = 1;
  Cols<double> xyz(m.coord, 3), met(m.met, 6);
  Cols<int> tm(m.intmat, 4), vs(m.esuel, 4);
  Vec1<int> flag(m.flag), blnum(m.blnum), blmark(m.blmark), lpoib(m.lpoib);
  Vec1<double> vele1(m.vele1), pval(m.pval);
  int ins[kCodes] = {}, mer[kCodes] = {};
  int nins = 0, ncol = 0, nswp = 0, nmov = 0, nchg = 0, ncomp = 0;
  // phase and resume say where an interrupted pass goes on: phase 1 splits and merges, 2 swaps, 3
  // moves, and resume is the first tetrahedron to look at.
  int pass = 1, phase = 1, resume = 1;
  // work of the operators, allocated once
  SplitWork sw;
  std::vector<int> lesup(10001), lnsup(10001);
  std::vector<double> wv(10001), wq(10001), wh(10001);
  std::vector<int> esup(2057), ipos(2057), lnei(10001), lflg(10001), ltet(10001);
  MoveBallStore store;
  std::vector<int> pmark2(std::size_t(m.mpoin) + 2, 0);
  // A fresh view is built for each operator call because the counts in m change between calls. The
  // counts are copies, so a split's new npoin and nelem have to be written back by hand.
  auto split_mesh = [&]() {
    SplitMesh s;
    s.melem = lim.ne, s.mpoin = lim.np, s.npoin = m.npoin, s.nelem = m.nelem, s.nface = m.nface;
    s.coord = xyz, s.met = met, s.intmat = tm, s.esuel = vs;
    s.bface = Cols<int>(m.bface, 4), s.fsufa = Cols<int>(m.fsufa, 4);
    s.lfasu = Vec1<const int>(m.lfasu), s.lpoib = lpoib, s.lpoin = Vec1<int>(m.lpoin), s.pmark = Vec1<int>(m.pmark);
    s.pmark2 = Vec1<int>(pmark2.data());
    s.emark = Vec1<int>(m.lelem), s.kmark = m.counter;
    s.elvol = Vec1<double>(m.velem), s.elqua = vele1, s.elhgt = Vec1<double>(m.helem);
    return s;
  };
  auto pass_line = [&]() {
    double vmin = 0, vmax = 0, qmin = 0, qmax = 0, hmin = 0, amin = 0, amax = 0, fmin = 0, fmax = 0;
    am_prtqua_(m.nelem, 0, Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), 0, Vec1<const int>(),
               Vec1<const double>(m.velem), vele1, Vec1<const double>(m.helem), vmin, vmax, qmin, qmax, hmin,
               Vec1<const double>(), Vec1<const double>(), amin, amax, fmin, fmax);
    kprintf("%10d inserted %10d removed %10d swapped%10d moved        volume %12.1f%12.1f     height %12.4f\n", nins, ncol,
            nswp, nmov, qmin * kQualScale, std::min(qmax * kQualScale, 10000.0), std::sqrt(std::max(hmin, 0.0)));
  };
  // Squeezes out deleted entities and renumbers the rest. Per-vertex or per-tetrahedron data that
  // must survive has to be handed over here, as pval, blnum, flag and blmark are. Returns false
  // when points or tetrahedra still fill the whole capacity afterwards, with icomp left at 1.
  auto compact = [&]() {
    tcomp.start();
    if (verb > 0) kprint(nins, " inserted ", ncol, " collapses ", m.nelem);
    CompactArrays a;
    a.coord = xyz, a.intmat = tm, a.esuel = vs, a.bface = Cols<int>(m.bface, 4), a.fsufa = Cols<int>(m.fsufa, 4);
    a.lfasu = Vec1<int>(m.lfasu), a.lpoib = lpoib, a.bconi = Cols<int>(m.bconi, 6), a.bconr = Cols<double>(m.bconr, 5);
    a.lpoin = Vec1<int>(m.lpoin), a.pmark = Vec1<int>(m.pmark), a.lelem = Vec1<int>(m.lelem), a.lface = Vec1<int>(m.lface);
    a.colpoi = blmark, a.coltet = Vec1<int>(m.coltet), a.met = met;
    a.velem = Vec1<double>(m.velem), a.vele1 = vele1, a.helem = Vec1<double>(m.helem);
    CompactExtras x;
    x.pval = pval, x.tint1 = blnum, x.tint2 = flag;
    int itet = 0;
    fastmsh4_(m.efr, m.npoin, m.nbpoi, m.nelem, m.nface, a, *m.counter, itet, &x);
    // The germs hold tetrahedron numbers, so they are rebuilt once the numbering has changed.
    setbase_(m.npoin, m.nelem, Cols<const int>(m.intmat, 4), Vec1<int>(m.base));
    ++ncomp;
    lim = Limits{std::min(int(1.2 * m.npoin), m.mpoin), std::min(int(1.2 * m.nelem), m.melem)};
    tcomp.stop();
    if (m.npoin == m.mpoin || m.nelem == m.melem) {
      if (m.npoin == m.mpoin)
        kprint("  ## ERROR: AM_ADAPVOL: CANNOT INSERT NEW POINT ", m.npoin);
      else
        kprint("  ## ERROR: AM_ADAPVOL: CANNOT CREATE NEW ELEM ", m.nelem);
      pass_line();
      c.icomp = 1;
      return false;
    }
    return true;
  };
  bool capacity_error = false;
  while (true) {
    bool left = false;  // a phase was left on a compaction request
    if (phase != 2) {
      tins.start();
      // Tetrahedra appended after this snapshot, and edges to points inserted after it, are left
      // alone by this sweep, so fresh edges are not split or merged again at once.
      const int ne0 = m.nelem, np0 = m.npoin;
      for (int t = resume; t <= ne0 && !left; ++t) {
        if (tm(1, t) <= 0 || flag[t] <= 0) continue;
        if (c.ibl > 0 && blnum[t] > 0) {
          if (blnum[t] > maxcolor) bad_layer(blnum[t], maxcolor, t);
          // -2 keeps the layer element out of this sweep in later passes too, since the reset
          // between passes touches just the zeros.
          flag[t] = -2;
          continue;
        }
        if (c.ibl == 4 && blmark[tm(1, t)] == 0 && blmark[tm(2, t)] == 0 && blmark[tm(3, t)] == 0 &&
            blmark[tm(4, t)] == 0)
          continue;
        const int tet[4] = {tm(1, t), tm(2, t), tm(3, t), tm(4, t)};
        double len[6];
        int pairs[12];
        clasedg_(Cols<const double>(m.coord, 3), Cols<const double>(m.met, 6), tet, len, pairs, 1);
        for (int k = 0; k < 6; ++k) {
          const int p = tet[pairs[2 * k] - 1], q = tet[pairs[2 * k + 1] - 1];
          if (p > np0 || q > np0) continue;
          if (p == 0 || q == 0) {
            kline("  ## ERROR: AM_UNITMSH: WRONG VERTICES INDEX ");
            kprint("  is ", p, q);
            kprint("   TET = [", tet[0], tet[1], tet[2], tet[3], "], num = ", t);
            vardoa_internalexit_();
          }
          // The two length bounds are kept apart: in a constant metric an edge of 1.5 becomes two
          // of 0.75, above 0.71, so the halves are not merged back.
          if (at(iopt, Iopt::surface_split_phases) == 1 && len[k] > 1.41) {
            SplitMesh s = split_mesh();
            SplitBounds b;
            b.icrit = icrit, b.ratvol = c.ratvol, b.maxvol = c.maxvol;
            int nesup = 0, iopen = 0, ierr = 0, iabort = 0;
            newptovemet2_(s, p, q, t, 0.5, b, 10000, nesup, Vec1<int>(lesup.data()), Vec1<int>(lnsup.data()), sw, iopen,
                          ierr, iabort);
            m.npoin = s.npoin, m.nelem = s.nelem;
            ++ins[std::min(std::max(ierr, 0), kCodes - 1)];
            if (iabort == 1) c.icomp = 1;
            if (ierr == 0) {
              ++nins, ++nchg;
              blmark[m.npoin] = 0;
              pval[m.npoin] = 0.5 * (pval[p] + pval[q]);
              for (int i = 0; i < nesup; ++i) flag[lesup[std::size_t(i)]] = 1, blnum[lesup[std::size_t(i)]] = 0;
              m.base[m.npoin - 1] = lesup[0];
              // The corners and lengths gathered for t are stale after a change, so its other
              // edges wait.
              break;
            }
            // A refused operation marks t as tried, which also keeps it out of this pass's swaps
            // and moves unless a later success nearby raises the flag again.
            flag[t] = 0;
            if (c.icomp == 1) {
              resume = t;
              left = true;
              break;
            }
          } else if (at(iopt, Iopt::surface_collapse_phase) == 1 && len[k] < 0.71 && (lpoib[p] == 0 || lpoib[q] == 0)) {
            SplitMesh s = split_mesh();
            MergeBounds b;
            b.icrit = icrit, b.ratvol = c.ratvol, b.maxvol = c.maxvol;
            int nball = 0, ndel = 0, ierr = 0;
            merptovemet_(s, p, q, t, b, 10000, nball, Vec1<int>(lesup.data()), Vec1<int>(lnsup.data()),
                         Vec1<double>(wv.data()), Vec1<double>(wq.data()), Vec1<double>(wh.data()), ndel, ierr);
            ++mer[std::min(std::max(ierr, 0), kCodes - 1)];
            if (ierr == 0) {
              ++ncol, ++nchg;
              for (int i = 0; i < nball; ++i) {
                const int e = lesup[std::size_t(i)];
                // Some tetrahedra of the ball were deleted by the merge. The survivors are due
                // again and become the germs of their corners, so none of those corners keeps
                // pointing at a deleted one.
                if (tm(1, e) > 0) {
                  flag[e] = 1;
                  for (int j = 1; j <= 4; ++j) m.base[tm(j, e) - 1] = e;
                }
              }
              break;
            }
            flag[t] = 0;
          }
        }
      }
      tins.stop();
      if (!left) phase = 2, resume = 1;
    }
    if (!left && phase == 2) {
      if (at(iopt, Iopt::geometric_swaps) > 0) {
        tswap.start();
        const int ne0 = m.nelem;
        for (int t = resume; t <= ne0 && !left; ++t) {
          if (tm(1, t) <= 0 || !(vele1[t] > kSwapQuality) || flag[t] == 0) continue;
          if (c.ibl > 0 && blnum[t] >= 1) {
            if (blnum[t] > maxcolor) bad_layer(blnum[t], maxcolor, t);
            flag[t] = -2;
            continue;
          }
          const int nold = m.nelem;
          int mode = 1, lnew[3] = {0, 0, 0}, ifull = 0, ierr = 0;
          swapall_(3, 4, lim.ne, 0, 0, 0, t, m.npoin, m.nelem, m.nface, m.coord, m.met, m.intmat, m.esuel, m.bface,
                   m.fsufa, m.lfasu, m.lelem, m.velem, m.vele1, m.helem, m.flag, mode, lnew, icrit, -1.0, ifull, ierr);
          if (ifull != 0) c.icomp = 1;
          if (ierr == 0) {
            ++nswp, ++nchg;
            // Mode 2 appended its tetrahedra past the old count; otherwise the changed ones are
            // listed in lnew, with 0 for an empty place.
            if (mode == 2) {
              for (int e = nold + 1; e <= m.nelem; ++e) flag[e] = 1, blnum[e] = 0;
            } else {
              for (const int e : lnew)
                if (e > 0) flag[e] = 1;
            }
          }
          if (c.icomp == 1) {
            resume = t;
            left = true;
          }
        }
        tswap.stop();
      }
      if (!left) phase = 3, resume = 1;
    }
    if (!left && phase == 3) {
      if (at(iopt, Iopt::surface_smoothing) > 0) {
        tsmoo.start();
        // A vertex whose stamp reaches ps counts as dealt with in this phase; comparing with the
        // rising counter spares a clearing of pstamp.
        const int ps = m.counter->value + 1;
        const int ne0 = m.nelem;
        MoveMesh mm;
        mm.npoin = m.npoin, mm.mpoin = m.mpoin, mm.nelem = m.nelem, mm.nface = m.nface;
        mm.coord = xyz, mm.met = met;
        mm.intmat = Cols<const int>(m.intmat, 4), mm.esuel = Cols<const int>(m.esuel, 4);
        mm.bface = Cols<const int>(m.bface, 4), mm.fsufa = Cols<const int>(m.fsufa, 4);
        mm.lfasu = Vec1<const int>(m.lfasu), mm.coltet = Vec1<const int>(m.coltet), mm.lpoib = Vec1<const int>(m.lpoib);
        mm.bconi = Cols<int>(m.bconi, 6), mm.bconr = Cols<double>(m.bconr, 5);
        mm.velem = Vec1<double>(m.velem), mm.vele1 = vele1, mm.helem = Vec1<double>(m.helem);
        mm.tstamp = Vec1<int>(m.lelem), mm.fstamp = Vec1<int>(m.lface), mm.counter = m.counter;
        // The move takes the loop's two quality factors as the split and the merge do: a move may
        // not make the worst tetrahedron of the ball ratvol times worse, nor worse than maxvol.
        MoveTargetLimits tl;
        tl.icrit = icrit;
        tl.tgain = c.ratvol, tl.tcap = c.maxvol;
        for (int t = 1; t <= ne0; ++t) {
          if (tm(1, t) <= 0 || flag[t] == 0) continue;
          for (int k = 1; k <= 4; ++k) {
            if (tm(1, t) <= 0) break;
            const int v = tm(k, t);
            if (m.pstamp[v - 1] >= ps) continue;
            m.pstamp[v - 1] = ps;
            if (lpoib[v] != 0) continue;
            if (c.ibl > 0 && blmark[v] != 0) break;
            int nesup = 0, nedg2 = 0, nbedg = 0, nedg = 0, ierr = 0;
            edge3_(Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Vec1<int>(m.pstamp), Vec1<int>(m.lelem),
                   *m.counter, v, t, 2056, nesup, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), nedg2, nbedg, 10000,
                   nedg, Vec1<int>(lnei.data()), Vec1<int>(lflg.data()), Vec1<int>(ltet.data()), ierr);
            if (ierr != 0 || nedg < 1) continue;
            double sum[3] = {0, 0, 0};
            int kc = 0;
            for (int i = 0; i < nedg; ++i) {
              const int n = lnei[std::size_t(i)];
              double s = 0.0;
              if (!adapvol0_unitpos(xyz.col(v), met.col(v), xyz.col(n), met.col(n), s)) continue;
              // Clamping keeps one neighbour from pulling v onto itself or pushing it away by a
              // full edge length: s = 0.5 aims at mid-edge, s = -1 becomes -0.9.
              s = std::clamp(s, -0.9, 0.9);
              for (int q = 1; q <= 3; ++q) sum[q - 1] += xyz(q, v) + s * (xyz(q, n) - xyz(q, v));
              ++kc;
            }
            if (kc == 0) continue;
            double target[3], d[3];
            for (int q = 0; q < 3; ++q) target[q] = sum[q] / kc, d[q] = xyz(q + 1, v) - target[q];
            // The squared metric length is compared with 0.0025, so a move shorter than about 0.05
            // is not tried.
            if (tumu3_(d, met.col(v)) < double(0.0025f)) continue;
            int merr = 0, noroom = 0;
            mm.npoin = m.npoin, mm.nelem = m.nelem;
            movptoemet_(v, target, nullptr, 0, t, 0, mm, Vec1<const int>(m.lpoin), tl, store.ball, merr, noroom);
            if (merr == 0) ++nmov, flag[t] = 1;
          }
        }
        tsmoo.stop();
      }
    }
    if (!left) {
      pass_line();
      // The quality factor shrinks once per finished pass, for example 2.0, 1.9, 1.805; an
      // interrupted pass does not count.
      c.ratvol *= 0.95;
      ++pass;
    }
    // Fewer than 10 percent free tetrahedron slots also calls for a compaction: with melem
    // 1000000, from 900001 on.
    const bool crowded = (m.melem - m.nelem) * 100.0 / m.melem < 10.0;
    if (left || c.icomp == 1 || crowded) {
      if (!compact()) {
        capacity_error = true;
        break;
      }
      if (!left) c.icomp = 0;
    }
    if (left) {
      c.icomp = 0;
      continue;  // the interrupted pass resumes where it was left
    }
    phase = 1, resume = 1;
    // pass was already advanced, so 20 is reached after 19 finished passes. Moves do not enter
    // nchg: a pass that just moved vertices ends the loop.
    if (pass >= kMaxPasses || nchg == 0) break;
    nins = ncol = nswp = nmov = nchg = 0;
    // Refused tetrahedra get another chance next pass; the -2 of layer elements stays.
    for (int t = 1; t <= m.nelem; ++t)
      if (flag[t] == 0) flag[t] = 1;
  }
  ttotal.stop();
  kprint("  Number of mesh compression ", ncomp);
  myflush_(6);
  tcomp.print("   compression cpu time       ");
  ttotal.print("   Volume adaptation cpu time ");
  tins.print("     -insertion/collapse      ");
  tsmoo.print("     -point smoothing         ");
  tswap.print("     -swaps                   ");
  int si = 0, sm = 0;
  // The reject lines below name some of the codes, so they need not add up to the number of calls.
  for (int k = 0; k < kCodes; ++k) si += ins[k], sm += mer[k];
  kprint("  Number of insertion  calls ", si);
  kprint("     success                 ", ins[0]);
  kprint("     reject quality max      ", ins[6]);
  kprint("     reject quality global   ", ins[5]);
  kprint("     reject volume           ", ins[4]);
  kprint("     reject others           ", ins[1] + ins[2] + ins[3]);
  kprint("  Number of collapse  calls  ", sm);
  kprint("     success                 ", mer[0]);
  kprint("     reject volume           ", mer[4]);
  kprint("     reject quality max      ", mer[6]);
  kprint("     reject quality global   ", mer[5]);
  kprint("     reject topology         ", mer[7] + mer[8]);
  kprint("     reject others   (fast)  ", mer[1] + mer[2] + mer[3]);
  // Tells the caller the arrays are full; the other way out of the loop leaves icomp at 0.
  if (capacity_error) c.icomp = 1;
}
