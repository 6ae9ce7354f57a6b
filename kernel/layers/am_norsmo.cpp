/*
 * Smooths the primary normals of the front in direction (norsmo_) and in height (blsmoo_). norsmo_
 * has blinitsmo_ build the list of front faces around each point record, then repeats passes of
 * two loops: the first sums the neighbours' normals into the upper half of vnor, the second turns
 * each normal towards its sum as far as its faces allow. blsmoo_ works in the same way on hnor,
 * gathering proposals in the slots above nlnor before it changes a height. Both therefore need
 * table capacity beyond nlnor and check it before they write anything.
 */
#include "kernel/layers/am_norsmo.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/uti_vec3.hpp"
#include "support/vardoa_msh.hpp"

namespace {

bool finite3(const double* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A boundary triangle of reference `ref` around the boundary point v (0 for none).
int imprint_triangle(const msh& m, BlTables& t, int v, int ref) {
  // Faces around a boundary point are walked from the germ face stored under its boundary number,
  // so a point without a number or a germ has no triangle to offer.
  const int ib = m.lpoib[v - 1];
  if (ib < 1) return 0;
  const int germ = t.fbase.v()[ib];
  if (germ < 1) return 0;
  std::vector<int> ball(kSmoMball + 2, 0), pos(kSmoMball + 2, 0);
  int n = 0, ierr = 0;
  ballfr_(Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), t.fstamp.v(), t.counter, v, germ, kSmoMball, n,
          Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
  // A failed walk counts as no triangle found; norsmo_ then reports the point and leaves its
  // normal alone.
  if (ierr != 0) return 0;
  for (int i = 0; i < std::min(n, kSmoMball); ++i)
    if (m.lfasu[ball[std::size_t(i)] - 1] == ref) return ball[std::size_t(i)];
  return 0;
}

}  // namespace

void blinitsmo_(BlTables& t, int mesup, Vec1<int> esup1, Vec1<int> esup2) {
  const Cols<const int> bf = t.bfabo.c(4), lv = t.levoi.c(4), lp = t.lplay.c(kBlPlayLd);
  for (int i = 1; i <= t.nplay + 1; ++i) esup1[i] = 0;
  // A fresh stamp marks the points of live faces, so pstamp needs no clearing. It also guards
  // germ, which is read only for points stamped here.
  const int stamp = t.counter.fresh();
  LazyArray<int> germ(std::size_t(t.mpoin) + 1);  // touched as far as the front goes
  // The last live face that holds a point becomes its germ; any face of the ball would do to start
  // the walk.
  for (int f = 1; f <= t.nfabo; ++f)
    if (bf(1, f) > 0)
      for (int k = 1; k <= 3; ++k) t.pstamp.v()[bf(k, f)] = stamp, germ[std::size_t(bf(k, f))] = f;
  std::vector<int> ball(kSmoMball + 2, 0), pos(kSmoMball + 2, 0);
  // Offsets start at 1 and each entry is the previous one plus the ball size: balls of 5, 0 and 6
  // faces give esup1 = 1, 6, 6, 12.
  esup1[1] = 1;
  for (int i = 1; i <= t.nplay; ++i) {
    const int v = lp(lplayw::point, i);
    if (v < 1 || t.pstamp.v()[v] != stamp) {
      esup1[i + 1] = esup1[i];
      continue;
    }
    const int g = germ[std::size_t(v)];
    int nfsup = 0, ierr = 0;
    ballfr_(bf, lv, t.bstamp.v(), t.counter, v, g, kSmoMball, nfsup, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
            ierr);
    if (ierr != 0 || nfsup > kSmoMball) {
      kprint("  ## ERROR: BLINITSMO: BALLFR FAILS ");
      kprint("  POINT ", v, " F-BASE ", g);
      vardoa_internalexit_();
    }
    // esup1[i] - 1 entries are already used. With esup1[i] = 7 and a ball of 6 faces, mesup must
    // be at least 12. The test precedes the copy, so esup2 is not overrun.
    if (esup1[i] - 1 + nfsup > mesup) {
      kprint("  ## ERROR: BLINITSMO: INCREASE MESUP ", mesup);
      kprint("  IP LAYER ", i, " NLAYER ", t.nplay);
      kprint("  NFSUP  ", nfsup, " ESUP2 ", esup1[i]);
      vardoa_internalexit_();
    }
    for (int k = 0; k < nfsup; ++k) esup2[esup1[i] + k] = ball[std::size_t(k)];
    esup1[i + 1] = esup1[i] + nfsup;
  }
}

void norsmo_(const msh& m, BlTables& t, Vec1<double> visib, Vec1<int> itsmo, Vec1<int> nneig) {
  kprint("  Normal smoothing ");
  const int nlnor = t.nlnor, np = t.nplay;
  // The sum for normal n is stored at nlnor + n, so the table has to hold every normal twice.
  // Skipping leaves the normals as they were, and visib, itsmo and nneig unset.
  if (t.mlnor < 2 * nlnor) {
    kprint("  ## WARNING : SMOOTHING SKIP ");
    kprint("=> INCREASE MLNOR ", t.mlnor);
    kprint("  NEEDED ", 2 * nlnor);
    return;
  }
  const Cols<const int> bf = t.bfabo.c(4), lv = t.levoi.c(4), lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size);
  const Cols<const double> fn = t.fabnor.c(3);
  const Cols<double> vn = t.vnor.c(3);
  const Vec1<const int> iblpt = t.iplay.v(), tag4 = t.nconv.v(), tag5 = t.nconc.v();
  // The face lists, at their exact size.
  long long count = 0;
  // Each corner of a live face whose point has a record stands for one entry of that point's list,
  // which sizes esup2 before the balls are walked.
  for (int f = 1; f <= t.nfabo; ++f)
    if (bf(1, f) > 0)
      for (int k = 1; k <= 3; ++k)
        if (iblpt[bf(k, f)] >= 1) ++count;
  const int nesup = int(1 + count);
  std::vector<int> e1(std::size_t(np) + 2, 0), e2(std::size_t(nesup) + 1, 0);
  const Vec1<int> esup1(e1.data()), esup2(e2.data());
  blinitsmo_(t, nesup, esup1, esup2);
  kprint(" nesup ", nesup);
  for (int i = 1; i <= np; ++i) nneig[i] = 0, itsmo[i] = 1;
  // Gives 0 for a record without normals, so callers can test a single value.
  auto primary = [&](int i) { return lp(lplayw::count, i) >= 1 ? lp(lplayw::normal, i) : 0; };
  // Reference visibilities.
  double vmono = 1.0, vmulti = 1.0;
  for (int i = 1; i <= np; ++i) {
    const int v = lp(lplayw::point, i), p = primary(i), nn = lp(lplayw::count, i);
    for (int q = esup1[i]; q < esup1[i + 1]; ++q) {
      const int f = esup2[q];
      if (f <= 0) continue;
      if (p <= 0) {
        visib[v] = 1.0;
        continue;
      }
      const double d = dot3(vn.col(p), fn.col(f));
      visib[v] = std::min(1.0, d);
      vmono = std::min(vmono, d);
      for (int k = 2; k <= nn; ++k) {
        const int o = lp(lplayw::count + k, i);
        if (o > 0) vmulti = std::min(vmulti, dot3(vn.col(o), fn.col(f)));
      }
    }
  }
  kprint("  Minimal visibility Mono-normal  ", vmono);
  kprint("  Minimal visibility Multi-normal ", vmulti);
  // The symmetry triangle of every point of kind 2 (its imprint plane), once for the call.
  std::vector<int> symtri(std::size_t(np) + 1, 0);
  for (int i = 1; i <= np; ++i) {
    const int n = primary(i);
    // Only kind 2 gets past this test: free normals have no plane to stay in, and kind 1 is never
    // moved.
    if (n <= 0 || ln(lnorw::kind, n) < 2) continue;
    const int w = ln(lnorw::imprint, n);
    if (w <= 0) continue;
    symtri[std::size_t(i)] = imprint_triangle(m, t, lp(lplayw::point, i), w);
  }
  const Cols<const int> bface(m.bface, 4);
  // Only ever lowered, so the visibility printed after a pass is the worst value met so far, not
  // that of the pass alone.
  double vmin = vmono;
  for (int cycle = 0; cycle < 4; ++cycle) {
    for (int s = 0; s <= 10; ++s) {
      // Mean normals.
      for (int i = 1; i <= np; ++i) {
        const int n = primary(i);
        if (n <= 0 || ln(lnorw::kind, n) == 1) {
          // A zero count makes the correction loop pass over this record.
          nneig[i] = 0;
          continue;
        }
        int c = ln(lnorw::kind, n);
        bool sym = false;
        if (c >= 1) {
          const int w = ln(lnorw::imprint, n);
          if (w <= 0) {
            kprint(" ** internal : smoonor : invalid symmetry face ", w);
            // Without a usable imprint reference the normal is smoothed as a free one for this
            // pass.
            c = 0;
          } else {
            sym = c >= 2;
          }
        }
        nneig[i] = 0;
        // The sums read only the primary slots, and those change only in the correction loop. All
        // means of a pass thus use the normals as they stood at its start, whatever the order of
        // the points.
        double* S = vn.col(nlnor + n);
        S[0] = S[1] = S[2] = 0.0;
        if (sym) {
          const int w = symtri[std::size_t(i)];
          if (w < 1 || bface(1, w) <= 0) {
            kprint(" ****** internal : check invalid symmetric face provided for smoothing ");
            if (w >= 1) kprint(" bface ", bface(1, w), bface(2, w), bface(3, w), bface(4, w));
            // nneig is still 0 here, so the point keeps its normal.
            continue;
          }
          if (bface(1, w) == bface(2, w)) continue;
        }
        const int v = lp(lplayw::point, i);
        for (int q = esup1[i]; q < esup1[i + 1]; ++q) {
          const int f = esup2[q];
          if (f <= 0) continue;
          for (int k = 1; k <= 3; ++k) {
            const int a = bf(kTriEdge[k - 1][0], f), b = bf(kTriEdge[k - 1][1], f);
            if (a != v && b != v) continue;
            const int g = lv(k, f);
            // An edge between two faces of the ball is met twice and counted from the lower face
            // number: for faces 12 and 30, face 12 adds the neighbour and face 30 skips it. An
            // open edge (g of 0) is counted by its only face.
            if (g > 0 && g < f) continue;
            const int u = a == v ? b : a, j = iblpt[u];
            if (j < 1) continue;
            const int mj = primary(j);
            // A neighbour is admitted only if neither of its ridge counts is below that of the
            // point. A point with nconv 2 ignores a neighbour with nconv 1, while the latter does
            // take the former into its own sum, so influence runs from ridges outwards.
            if (mj <= 0 || tag4[j] < tag4[i] || tag5[j] < tag5[i]) continue;
            const int cj = ln(lnorw::kind, mj);
            if (sym) {
              // A free neighbour's normal may lean out of the imprint plane and would pull this
              // one out with it.
              if (c == 2 && cj == 0) continue;
              nneig[i] += 2;
            } else {
              if (cj < c) continue;
              nneig[i] += 1;
            }
            // S stays an undivided sum, as the blend is normalised later.
            for (int d = 0; d < 3; ++d) S[d] += vn(d + 1, mj);
          }
        }
        if (nneig[i] > 0 && !finite3(S)) {
          kprint("  ** internal : invalid mean normal found ! ");
          kprint("  at point ", v);
          kprint(" initial normal  ", n, " bdry ", ln(lnorw::kind, n));
          kprint(" initial normal blnor ", vn(1, n), vn(2, n), vn(3, n));
          kprint(" mean normal     ", nlnor + n, " bdry ");
          kprint(" mean normal    blnor ", S[0], S[1], S[2]);
          vardoa_internalexit_();
        }
      }
      // Corrections.
      int ncor = 0;
      double resid = 0.0;
      for (int i = 1; i <= np; ++i) {
        const int n = primary(i);
        if (nneig[i] == 0 || n <= 0 || ln(lnorw::kind, n) == 1) continue;
        const int v = lp(lplayw::point, i);
        const double old[3] = {vn(1, n), vn(2, n), vn(3, n)};
        const double* S = vn.col(nlnor + n);
        double z = 1.0, a[3] = {0, 0, 0}, amin = 1.0;
        bool ok = false;
        while (true) {
          // The first trial, z = 1, takes the direction of the sum alone. Each refusal shrinks z
          // by a tenth, so at most 22 trials are made (0.9 to the power 21 is about 0.109, the
          // next is below 0.1). S is not of unit length: at z = 0.5 a sum of length 5 still weighs
          // five times the old normal.
          for (int d = 0; d < 3; ++d) a[d] = z * S[d] + (1.0 - z) * old[d];
          const double l2 = dot3(a, a);
          // Neighbours that cancel out leave no direction to normalise. The negated test also
          // stops on a value that is not a number.
          if (!(l2 > 1e-14)) break;
          const double l = std::sqrt(l2);
          for (double& x : a) x /= l;
          amin = 1.0;
          bool seen = true;
          if (esup1[i + 1] > esup1[i]) {
            // The trial may lose some visibility but not more than 40 percent of the reference:
            // with visib 0.5, the cosine to every face must reach 0.3.
            const double r = 0.6 * visib[v];
            for (int q = esup1[i]; q < esup1[i + 1] && seen; ++q) {
              const int f = esup2[q];
              if (f <= 0) continue;
              const double d = dot3(a, fn.col(f));
              if (r > d) seen = false;
              amin = std::min(amin, d);
            }
          }
          if (seen) {
            ok = true;
            break;
          }
          z *= 0.9;
          if (!(z > 0.1)) break;
        }
        // When no blend is accepted, the old normal and its itsmo value are kept.
        if (!ok) continue;
        for (int d = 0; d < 3; ++d) vn(d + 1, n) = a[d];
        itsmo[i] = s + 1;
        // One minus the cosine of the turn: a normal turned by 60 degrees adds 0.5, an unchanged
        // one 0.
        resid += std::fabs(1.0 - dot3(old, a));
        ++ncor;
        vmin = std::min(vmin, amin);
        if (!finite3(S) || !finite3(a)) {
          kprint("  ** internal : invalid mean normal found ! ");
          kprint("  at point ", v);
          kprint(" number of neigb. ", nneig[i]);
          kprint(" ifsym ", ln(lnorw::kind, n));
          kprint(" corrected normal  ", n, " bdry ", ln(lnorw::kind, n));
          kprint(" corrected normal blnor ", a[0], a[1], a[2]);
          kprint(" mean normal       ", nlnor + n, " bdry ");
          kprint(" mean normal      blnor ", S[0], S[1], S[2]);
          vardoa_internalexit_();
        }
      }
      // Leaves the current cycle only, and comes before the print so that resid is never divided
      // by a zero count.
      if (ncor == 0) break;
      if (s == 0 || s == 10)
        kprintf("%10d  CORRECTED    RESIDUAL  %12.8f VISIBILITY %12.6f\n", ncor, resid / ncor, vmin);
    }
  }
}

void blsmoo_(Cols<const double> coord, BlTables& t, Vec1<const int> flag, Vec1<int> work, int& ierr) {
  ierr = 0;
  const int nlnor = t.nlnor, np = t.nplay;
  if (t.mlnor < np + nlnor) {
    kprint("  ## ERROR: BLSMOO: INCREASE MLNOR ", t.mlnor);
    kprint("  NEEDED ", np + nlnor);
    ierr = 1;
    return;
  }
  const Cols<const int> bf = t.bfabo.c(4), lp = t.lplay.c(kBlPlayLd);
  const Cols<const double> fn = t.fabnor.c(3), vn = t.vnor.c(3);
  const Vec1<double> h = t.hnor.v();
  for (int k = 1; k <= nlnor; ++k) work[k] = 0, h[nlnor + k] = 0.0;
  // The test on i covers front points without a record, for which iplay gives no valid index.
  auto primary = [&](int i) { return i >= 1 && lp(lplayw::count, i) >= 1 ? lp(lplayw::normal, i) : 0; };
  double hmin = 1e30;
  for (int i = 1; i <= np; ++i)
    if (const int n = primary(i)) hmin = std::min(hmin, h[n]);
  std::vector<double> lo(std::size_t(np) + 1, 0.0), hi(std::size_t(np) + 1, 0.0);
  // The bounds are fixed at entry, so repeated iterations cannot drift past them. With hmin 0.3 a
  // height of 1.0 may fall to 0.5; with hmin 0.7 it stops at 0.7. For the smallest height both
  // bounds coincide and it stays put.
  for (int i = 1; i <= np; ++i)
    if (const int n = primary(i)) lo[std::size_t(i)] = std::max(0.5 * h[n], hmin), hi[std::size_t(i)] = h[n];
  static constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {2, 3}, {2, 1}, {3, 1}, {3, 2}};
  for (int it = 1; it <= 11; ++it) {
    for (int f = 1; f <= t.nfabo; ++f) {
      if (bf(1, f) <= 0 || flag[f] != 1) continue;
      int nor[3];
      for (int k = 0; k < 3; ++k) nor[k] = primary(t.iplay.v()[bf(k + 1, f)]);
      for (const auto& pr : kPairs) {
        const int a = pr[0], b = pr[1], nb = nor[b - 1];
        if (nb <= 0) continue;
        double e[3];
        for (int d = 0; d < 3; ++d) e[d] = coord(d + 1, bf(a, f)) - coord(d + 1, bf(b, f));
        const double den = dot3(vn.col(nb), fn.col(f));
        // A normal lying in the plane of the face never leaves it, so there is no height to
        // propose and the division is skipped.
        if (den == 0.0) continue;
        const double D = dot3(e, fn.col(f)) / den;
        // Proposals above the current height are dropped, so the average can lower a height but
        // not raise it.
        if (h[nb] >= D) h[nlnor + nb] += D, work[nb] += 1;
      }
    }
    int moved = 0, blocked = 0;
    for (int i = 1; i <= np; ++i) {
      const int n = primary(i);
      if (n <= 0) continue;
      if (work[n] > 0) {
        // A height of 1.0 with proposals averaging 0.5 becomes 0.8 + 0.1 = 0.9. Heights change
        // only after all faces are visited, so the proposals of an iteration share the same state.
        const double cand = 0.8 * h[n] + 0.2 * h[nlnor + n] / work[n];
        if (cand <= lo[std::size_t(i)] || cand >= hi[std::size_t(i)]) {
          h[n] = cand <= lo[std::size_t(i)] ? lo[std::size_t(i)] : hi[std::size_t(i)];
          ++blocked;
        } else {
          h[n] = cand;
          ++moved;
        }
      }
      // Both accumulators must be empty before the next iteration adds to them.
      work[n] = 0, h[nlnor + n] = 0.0;
    }
    kprint(" Number of corrections ", moved, " nblocked ", blocked, " moved ", moved + blocked);
    // Heights set to a bound do not count as moved, so the loop ends once every corrected height
    // is blocked.
    if (it > 10 || moved == 0) break;
  }
}
