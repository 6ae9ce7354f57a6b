/*
 * Measures the edges of a list of tetrahedra in the metric and proposes where vertices should be
 * added or removed. Long edges get new vertices, placed by a search that asks the background mesh
 * for the metric at each trial point; short edges only become records. Both walks share the pmark
 * stamps and restart the lists and records of the LongEdges they are given, so its records must be
 * used before the next walk on the same store. The closing routines turn tetrahedra or records
 * into vertex lists and walk starts.
 */
#include "kernel/adapt/am_londge.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "metric/vardoa_usrmet.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr double kFirstEstimate = 1.41;  // edges at most this long (end metrics) are not re-measured
// A placement is accepted within 10 percent of its target: for a target of 1, from 0.9 to 1.1.
constexpr double kWinLo = 0.9, kWinHi = 1.1;
constexpr int kRecentBits = 12;  // slots of the short-edge list's memo of listed pairs
// The listed tetrahedra of a refinement lie all over the arrays: the long-edge visit asks for the
// rows of the one kListAhead further on (and the edge marks of its vertices half as far), so that
// the misses overlap. A prefetch changes no result.
constexpr int kListAhead = 8;
// 4096 slots of 8 bytes, so the memo takes 32 KiB of the stack of shodge3_el_.
constexpr std::size_t kRecentSlots = std::size_t(1) << kRecentBits;

// Metric of a point located in background tetrahedron `host` with the walk weights w (4): the
// weights divided by the sum of their magnitudes (`absolute`: their magnitudes are used).
void back_metric(const VolBack& bk, int host, double* w, bool absolute, double* res) {
  // Weights (0.6, 0.5, 0.1, -0.2) have the magnitude sum 1.4. With `absolute` they become positive
  // and add up to 1; without it they keep their signs and add up to 1.0 / 1.4. The array is
  // overwritten, so the caller goes on with the scaled weights.
  const double s = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
  for (int i = 0; i < 4; ++i) w[i] = (absolute ? std::fabs(w[i]) : w[i]) / s;
  interpmetlog_(4, bk.walk.intmat.col(host), bk.logmet, w, res);
}

}  // namespace

bool locate_backmetric(msh* mesh, VolBack& bk, const double* p, int& host, double* met) {
  int ielem = 0, iface = 0, ierr = 0;
  double w[4];
  am_search1_(1, p, host, bk.walk, bk.tstamp, *bk.counter, *bk.rng, ielem, w, iface, ierr);
  if (ierr != 0) return false;
  // The host changes only once the walk has succeeded, and before back_metric, which reads the
  // four vertices of that tetrahedron. The next call then starts its walk from here.
  host = ielem;
  back_metric(bk, host, w, true, met);
  vardoa_srcvolmet_(mesh, p, met, host, w);
  return true;
}

void am_finddx1_(double a, double b, double c, double& s) {
  // Nearly equal ends would make log(r) vanish in the divisor below, so the size is taken as
  // constant.
  if (double(1e-6f) * std::fabs(a) >= std::fabs(a - b)) {
    s = c / a;
    return;
  }
  const double r = b / a;
  const double k = a / std::log(r);
  double lo = 0.0, hi = 1.0;
  // When c exceeds the whole length no trial overshoots, and s ends just below 1.
  for (int it = 0; it < 21; ++it) {
    s = 0.5 * (lo + hi);
    const double f = k * (std::pow(r, s) - 1.0);
    if (std::fabs(f - c) <= 1e-4 * c) return;
    if (f > c)
      hi = s;
    else
      lo = s;
  }
}

void adaplen2_(msh* mesh, VolBack& bk, double t, const double* p0, const double* m0, double* p1, double* m1,
               int& host, int& ierr) {
  // Failure is set first, so each early return reports it; P1 and M1 are written only where ierr
  // goes back to 0.
  ierr = 1;
  double l1 = 0.0, l2 = 0.0;
  double len = getlenedg4_(p0, m0, p1, m1, l1, l2);
  if (len >= kWinLo * t && len <= kWinHi * t) {
    ierr = 0;
    return;
  }
  // the far end of the search segment and its metric
  double far[3] = {p1[0], p1[1], p1[2]};
  double mfar[6] = {m1[0], m1[1], m1[2], m1[3], m1[4], m1[5]};
  double p[3], mp[6];
  // The segment is too short for the target, so it is stretched beyond P1. Dividing by the smaller
  // of the two end lengths gives the larger stretch: for t = 1 with lengths 0.5 and 0.8 the far
  // end moves to twice the distance.
  if (len < t) {
    const double lmin = std::fmin(l1, l2);
    if (!(lmin > 0.0)) return;
    const double f = t / lmin;
    for (int q = 0; q < 3; ++q) p[q] = p0[q] + f * (far[q] - p0[q]);
    if (!locate_backmetric(mesh, bk, p, host, mp)) return;
    // This also renews l1 and l2 for the stretched segment, which am_finddx1_ needs below.
    len = getlenedg4_(p0, m0, p, mp, l1, l2);
    if (len < kWinLo * t) return;
    for (int q = 0; q < 3; ++q) far[q] = p[q];
    for (int q = 0; q < 6; ++q) mfar[q] = mp[q];
    if (len <= kWinHi * t) {
      for (int q = 0; q < 3; ++q) p1[q] = far[q];
      for (int q = 0; q < 6; ++q) m1[q] = mfar[q];
      ierr = 0;
      return;
    }
  }
  // From here the segment is longer than 1.1 t, so the wanted point lies between its ends. The
  // geometric estimate gives the first trial, and bisection corrects it with the metric really
  // found at each point.
  double s = 0.0;
  am_finddx1_(l1, l2, t, s);
  double lo = 0.0, hi = 1.0;
  for (int trial = 0; trial < 20; ++trial) {
    for (int q = 0; q < 3; ++q) p[q] = (1.0 - s) * p0[q] + s * far[q];
    // `host` carries over from trial to trial, so each walk starts where the previous one ended.
    if (!locate_backmetric(mesh, bk, p, host, mp)) return;
    len = getlenedg4_(p0, m0, p, mp, l1, l2);
    if (len < kWinLo * t) {
      lo = s;
      s = 0.5 * (s + hi);
    } else if (len > kWinHi * t) {
      hi = s;
      s = 0.5 * (s + lo);
    } else {
      for (int q = 0; q < 3; ++q) p1[q] = p[q];
      for (int q = 0; q < 6; ++q) m1[q] = mp[q];
      ierr = 0;
      return;
    }
  }
}

void badedgelist_(int head, int a, int stamp, int mark) {
  kprint(" invalid iedge ", head);
  kprint(" ip ", a);
  kprint(" mark ", stamp, mark);
  vardoa_internalexit_();
}

void londge3_el_(const int* iopt, VolMesh& m, int nlist, const int* list, double thresh, LongEdges& le,
                 VolBack& bk, int& ierr) {
  CavMesh& c = m.cav;
  // A fresh stamp makes all edge lists count as not started, without clearing `heads`.
  const int imark = ++c.imark;
  ierr = 0;
  le.nedge = 0;
  le.nlong = 0;
  const Cols<int> tets = c.tets(), vois = c.vois();
  const Cols<double> xyz = c.xyz(), met = m.mets();
  const Cols<const int> bconi(c.bconi, c.nbcoi);
  const int ifrozen = at(iopt, Iopt::interface_ref);
  int ninterp = 0, nunsplit = 0;
  bool full_warned = false;

  // An lpoib entry of 0 means the vertex has no boundary record, so bconi must not be read for it.
  auto frozen = [&](int v) {
    const int ib = c.lpoib[v - 1];
    return ib != 0 && bconi(4, ib) == 2 && bconi(5, ib) == ifrozen;
  };

  for (int i = 0; i < nlist; ++i) {
    if (i + kListAhead < nlist) {
      const int ta = list[i + kListAhead];
      if (ta > 0 && ta <= c.nelem) {
        __builtin_prefetch(tets.col(ta));
        __builtin_prefetch(vois.col(ta));
      }
      const int tb = list[i + kListAhead / 2];
      // A deleted tetrahedron has a first entry that is not positive, so its row must not be used
      // to index pmark.
      if (tb > 0 && tb <= c.nelem && tets(1, tb) > 0)
        for (int k = 1; k <= 4; ++k) __builtin_prefetch(&c.pmark[tets(k, tb) - 1]);
    }
    const int t = list[i];
    if (t <= 0 || tets(1, t) <= 0) continue;
    for (int j = 0; j < 6; ++j) {
      // The edge is passed over here before it is listed, so another tetrahedron of the list that
      // holds it can still offer it.
      if (vois(kLnoed3[j][2], t) <= 0 || vois(kLnoed3[j][3], t) <= 0) continue;
      int a = tets(kLnoed3[j][0], t), b = tets(kLnoed3[j][1], t);
      // Ordering the ends gives an edge the same list and the same starting end from whichever
      // tetrahedron it is reached.
      if (a > b) std::swap(a, b);
      // Two boundary ends do not make a surface edge: the edge may run through the interior, and
      // then it can be split. Only the hash lookup tells.
      if (c.lpoib[a - 1] != 0 && c.lpoib[b - 1] != 0) {
        int found = 0, type = 0;
        glofndhashefr_(c.mesh, a, b, found, type);
        if (found != 0) continue;
      }
      if (frozen(a) || frozen(b)) continue;
      // This stamps a new vertex with an empty list, and badedgelist_ ends the run if a stamped
      // vertex is met without an entry. No other exit than the full return may therefore stand
      // between this call and listedge_.
      if (edgelisted_(le, c.pmark, imark, a, b)) continue;
      if (le.nedge + 1 > le.medge) {
        kprint("  ## ERROR: SHODGE3_EL: INCREASE MEDGE ", le.medge);
        ierr |= kLongEdgeStoreFull;
        return;
      }
      listedge_(le, a, b);

      double len = getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1);
      if (!(len > kFirstEstimate)) continue;
      // re-measure through the metric at the midpoint
      const double* pa = xyz.col(a);
      const double* pb = xyz.col(b);
      const double pm[3] = {0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2])};
      int km = 0, jerr = 1;
      double w[4];
      q0search_(1, pm, m.gerbk[a - 1], bk.walk, bk.fstamp, bk.tstamp, *bk.counter, *bk.rng, km, w, jerr);
      // The second walk starts from the other end's host; with equal hosts it would only repeat
      // the first.
      if (jerr != 0 && m.gerbk[b - 1] != m.gerbk[a - 1])
        q0search_(1, pm, m.gerbk[b - 1], bk.walk, bk.fstamp, bk.tstamp, *bk.counter, *bk.rng, km, w, jerr);
      if (jerr != 0) {
        ++ninterp;
        continue;
      }
      double mm[6];
      back_metric(bk, km, w, false, mm);
      // Measuring the two halves through the midpoint metric catches a size change inside the edge
      // that the end metrics do not show.
      len = getlenedg3_(pa, met.col(a), pm, mm, 1) + getlenedg3_(pm, mm, pb, met.col(b), 1);
      if (!(len > thresh)) continue;

      // one placement from end s at metric distance target; false when it failed
      auto place = [&](int s, double target) {
        if (c.npoin + 1 > m.mpoin) {
          if (!full_warned) {
            kprint("  ## WARNING: LONDGE3_EL: VERTEX CAPACITY REACHED ", m.mpoin);
            kline("  LONG EDGES ARE LEFT UNSPLIT ");
            full_warned = true;
          }
          ierr |= kLongVertexFull;
          return false;
        }
        if (le.nlong + 1 > le.mlong) {
          kprint("  ## ERROR: SHODGE3_EL: INCREASE MEDGE ", le.mlong);
          ierr |= kLongEdgeStoreFull;
          return false;
        }
        // The vertex is built in the slot after the last one and counted only after success, so a
        // failed placement leaves nothing behind and the next one reuses the slot.
        const int np = c.npoin + 1;
        double* p1 = xyz.col(np);
        double* m1 = met.col(np);
        // The midpoint serves as far point: for a length of 2.5 and target 1 the search runs
        // between the end and the midpoint, while a target beyond the midpoint makes adaplen2_
        // stretch the segment.
        for (int q = 0; q < 3; ++q) p1[q] = pm[q];
        for (int q = 0; q < 6; ++q) m1[q] = mm[q];
        // A copy, because adaplen2_ moves its host and the other placements on this edge start
        // again from the midpoint's.
        int host = km, perr = 1;
        adaplen2_(c.mesh, bk, target, xyz.col(s), met.col(s), p1, m1, host, perr);
        if (perr != 0) return false;
        c.npoin = np;
        c.lpoib[np - 1] = 0;
        c.pmark[np - 1] = 0;
        m.gerbk[np - 1] = host;
        ++le.nlong;
        le.recs[2 * (le.nlong - 1)] = t;
        le.recs[2 * (le.nlong - 1) + 1] = j + 1;
        le.len[le.nlong - 1] = len;
        return true;
      };
      const int nlong0 = le.nlong;
      // A length of 1.8 gives one vertex at 0.9. A length of 3.4 gives one at 1 from each end,
      // leaving 1.4 between them. A length of 5 adds the middle one, for gaps of about 1, 1.5, 1.5
      // and 1.
      const bool ok1 = place(a, len < 2.0 ? 0.5 * len : 1.0);
      bool tried2 = false, ok2 = false;
      if ((ierr & kLongEdgeStoreFull) == 0 && (len > 3.0 || !ok1)) {
        tried2 = true;
        ok2 = place(b, 1.0);
      }
      if ((ierr & kLongEdgeStoreFull) == 0 && (len >= 4.0 || (tried2 && !ok2))) place(b, 0.5 * len);
      if ((ierr & kLongEdgeStoreFull) != 0) return;
      // An edge that got at least one vertex before the capacity ran out is not counted as
      // unsplit.
      if (le.nlong == nlong0 && (ierr & kLongVertexFull) != 0) ++nunsplit;
    }
  }
  if (at(iopt, Iopt::verbosity) >= 1) {
    kprint(" number of interpolation error  ", ninterp);
    kprint(" number of created       points ", le.nlong);
  }
  if (nunsplit > 0) kprint("  ## WARNING: LONDGE3_EL: LONG EDGES LEFT UNSPLIT ", nunsplit);
}

void shodge3_el_(VolMesh& m, int nlist, const int* list, double thresh, int* count, LongEdges& le, int& ierr) {
  CavMesh& c = m.cav;
  const Cols<const int> tets(c.intmat, 4);
  const Cols<const double> xyz(c.coord, 3), met(c.met, 6);
  ierr = 0;
  le.nedge = 0;
  le.nlong = 0;
  // The two passes use neighbouring stamps, cmark and cmark + 1, so the vertices marked by the
  // counting pass still look unvisited to the edge pass.
  const int cmark = c.imark + 1;
  for (int i = 0; i < nlist; ++i) {
    const int t = list[i];
    if (t <= 0 || tets(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = tets(k, t);
      if (c.pmark[v - 1] == cmark) {
        ++count[v - 1];
      } else {
        c.pmark[v - 1] = cmark;
        // Starting from 0 makes the count one less than the number of holders: a vertex in 5
        // listed tetrahedra ends with 4. Only the comparison between two ends matters.
        count[v - 1] = 0;
      }
    }
  }
  c.imark += 2;
  const int emark = c.imark;
  // The pairs (a, b) listed last, by a hash of the pair: the tetrahedra around an edge come close
  // together in the list, so most visits of a listed pair find it here without walking a's list.
  // A slot only ever holds a listed pair, so a match is a pair of the lists; any other visit walks.
  std::uint64_t recent[kRecentSlots] = {};
  auto recent_slot = [](std::uint64_t key) {
    // The top 12 bits of the product give a slot from 0 to 4095.
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits));
  };
  for (int i = 0; i < nlist; ++i) {
    const int t = list[i];
    if (t <= 0 || tets(1, t) <= 0) continue;
    for (int j = 0; j < 6; ++j) {
      int a = tets(kLnoed3[j][0], t), b = tets(kLnoed3[j][1], t);
      // Heading the list with the end that fewer tetrahedra hold keeps the lists to be walked
      // short.
      if (count[b - 1] < count[a - 1]) std::swap(a, b);
      if (c.lpoib[a - 1] != 0 && c.lpoib[b - 1] != 0) continue;
      bool seen = false;
      // Vertex numbers start at 1, so no key is 0 and the zeroed slots match nothing.
      const std::uint64_t key = std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b);
      std::uint64_t& slot = recent[recent_slot(key)];
      if (c.pmark[a - 1] != emark) {
        c.pmark[a - 1] = emark;
        le.heads[a - 1] = 0;
      } else if (slot == key) {
        seen = true;
      } else {
        for (int r = le.heads[a - 1]; r > 0 && !seen; r = le.edges[2 * (r - 1)]) seen = le.edges[2 * (r - 1) + 1] == b;
      }
      if (seen) continue;
      slot = key;
      // Both stores are checked before either is written, so a full record store stops the walk
      // even at an edge that would not have been short.
      if (le.nedge + 1 > le.medge || le.nlong + 1 > le.mlong) {
        kprint("  ## ERROR: SHODGE3_EL: INCREASE MEDGE ", le.medge);
        ierr = 1;
        return;
      }
      ++le.nedge;
      le.edges[2 * (le.nedge - 1)] = le.heads[a - 1];
      le.edges[2 * (le.nedge - 1) + 1] = b;
      le.heads[a - 1] = le.nedge;
      const double len = getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1);
      if (len < thresh) {
        le.recs[2 * le.nlong] = t;
        le.recs[2 * le.nlong + 1] = j + 1;
        le.len[le.nlong] = len;
        ++le.nlong;
      }
    }
  }
}

namespace {

// Collects v into prem once per stamp `mark` when its exclusion entry is 0.
inline void collect(CavMesh& c, int v, int t, int mark, const int* excl, int* base, int& nprem, int* prem) {
  // The first tetrahedron that shows the vertex is the one kept in `base`; later ones meet the
  // stamp and change nothing.
  if (c.pmark[v - 1] == mark || excl[v - 1] != 0) return;
  c.pmark[v - 1] = mark;
  base[v - 1] = t;
  prem[nprem++] = v;
}

}  // namespace

void lefro2prem_(CavMesh& c, int nlist, const int* list, const int* excl, int* base, int& nprem, int* prem) {
  const Cols<const int> tets(c.intmat, 4);
  const int mark = ++c.imark;
  nprem = 0;
  for (int i = 0; i < nlist; ++i) {
    const int t = list[i];
    if (t <= 0 || tets(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) collect(c, tets(k, t), t, mark, excl, base, nprem, prem);
  }
}

// Unlike lefro2prem_, this does not test whether a tetrahedron is live, so the records must be
// used before their tetrahedra are deleted or renumbered.
void edge2prem_(CavMesh& c, int nrec, const int* recs, const int* excl, int* base, int& nprem, int* prem) {
  const Cols<const int> tets(c.intmat, 4);
  const int mark = ++c.imark;
  nprem = 0;
  for (int i = 0; i < nrec; ++i) {
    const int t = recs[2 * i], j = recs[2 * i + 1];
    for (int e = 0; e < 2; ++e) collect(c, tets(kLnoed3[j - 1][e], t), t, mark, excl, base, nprem, prem);
  }
}

// The records change meaning in place, so edge2prem_ must read them before this call, and a second
// call would take vertex numbers for tetrahedra.
void edgegermins0_(VolMesh& m, int nrec, int* recs, int offset, int* srcpoi) {
  const Cols<const int> tets(m.cav.intmat, 4);
  for (int k = 1; k <= nrec; ++k) {
    const int t = recs[2 * (k - 1)], j = recs[2 * (k - 1) + 1];
    const int p = tets(kLnoed3[j - 1][0], t), q = tets(kLnoed3[j - 1][1], t);
    recs[2 * (k - 1)] = p;
    recs[2 * (k - 1) + 1] = q;
    srcpoi[offset + k - 1] = p;
    // A vertex shared by several records keeps the tetrahedron of the last one, which also holds
    // it.
    m.base[p - 1] = m.base[q - 1] = t;
  }
}
