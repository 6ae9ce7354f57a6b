/*
 * Measures boundary edges in the metric, either to fill the sorted work lists of long and short
 * edges (lonedgfr_) or only to count them (edgreports_). Both walk the triangles, drop deleted
 * ones and those on surfaces that are not adapted, and use the neighbour table fsufa to avoid
 * measuring a shared edge from both sides. lonedgfr_ can also work on a restriction list, whose
 * members it recognises by a fresh stamp in fstamp. The lists belong to the caller and are
 * refilled from empty at each call.
 */
#include "kernel/surface/am_srfedge.hpp"

#include <cmath>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_qsort.hpp"

namespace {

// Whether the domain of tetrahedron t (0 or less: none) is adapted.
bool domain_adapted(Vec1<const int> coltet, Vec1<const int> tagvol, int t) {
  // No tetrahedron on this side, which must not exclude the triangle: only an existing tetrahedron
  // in a domain that is not adapted does.
  if (t < 1) return true;
  const int c = coltet[t];
  return c >= 1 && tagvol[c] == 1;
}

// A vertex without a boundary record counts as type 2, like a surface point, so it never makes a
// triangle qualify in mode kEdgeNearLines.
int point_type(Vec1<const int> lpoib, Cols<const int> bconi, int v) {
  const int ib = lpoib[v];
  return ib >= 1 ? bconi(4, ib) : 2;
}

}  // namespace

void lonedgfr_(msh*, int mode, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
               Cols<const double> met, int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
               Vec1<const int> srfadap, Vec1<const int> coltet, Vec1<const int> tagvol, int* irep, double* rrep,
               int& nlist, Vec1<int> list, StampCounter& counter, Vec1<int> fstamp, double hlong, double hshort,
               SrfEdgeLists& el, int& nedge, int& ierr) {
  ierr = 0;
  nedge = 0;
  for (int i = 0; i < 4; ++i) irep[i] = 0;
  rrep[0] = 0.0, rrep[1] = 1e25, rrep[2] = 0.0, rrep[3] = 0.0;
  el.nlong = el.nshort = 0;
  Cols<int> lrec = el.longs(), srec = el.shorts();

  // Settled before the compaction, which may shrink nlist: a restriction that compacts to nothing
  // then measures nothing, instead of falling back to every triangle.
  const bool restricted = nlist > 0;
  int stamp = 0;
  if (restricted) {
    cmparray_(nface, nlist, bface, list);
    // Stamped after the compaction, so only triangles still listed carry the stamp; older values
    // in fstamp need no clearing.
    stamp = counter.fresh();
    for (int i = 1; i <= nlist; ++i) fstamp[list[i]] = stamp;
  } else {
    stamp = counter.fresh();
  }
  const int ntri = restricted ? nlist : nface;
  // What triangle i + kAhead reads asked of the memory ahead: its vertices and neighbours; then
  // for triangle i + kAhead / 2 its vertices' positions and metrics, its tetrahedra's domain
  // colours and its neighbours' surface references (changes nothing). Inlined by force: a routine
  // that only asks for memory has no effect the compiler keeps, so it drops a call it does not inline.
  constexpr int kAhead = 8;
  auto ahead = [&](int i, int stage) __attribute__((always_inline)) {
    if (i > ntri) return;
    const int f = restricted ? list[i] : i;
    if (f < 1 || f > nface) return;
    if (stage == 1) {
      __builtin_prefetch(&bface(1, f));
      __builtin_prefetch(&fsufa(1, f));
      return;
    }
    // The vertex numbers of a deleted triangle cannot be used as column numbers.
    if (bface(1, f) <= 0) return;
    for (int k = 1; k <= 3; ++k) {
      __builtin_prefetch(coord.col(bface(k, f)));
      __builtin_prefetch(met.col(bface(k, f)));
      // A metric takes 48 bytes and can straddle two cache lines, so its last value is asked for
      // too.
      __builtin_prefetch(met.col(bface(k, f)) + 5);
      const int g = fsufa(k, f);
      if (g >= 1 && g <= nface) __builtin_prefetch(&lfasu[g]);
    }
    if (coltet.data() != nullptr)
      for (const int t : {bface(4, f), fsufa(4, f)})
        if (t >= 1) __builtin_prefetch(&coltet[t]);
  };
  bool full = false;
  for (int i = 1; i <= ntri && !full; ++i) {
    ahead(i + kAhead, 1);
    ahead(i + kAhead / 2, 2);
    const int f = restricted ? list[i] : i;
    if (bface(1, f) <= 0) continue;
    if (!domain_adapted(coltet, tagvol, bface(4, f)) || !domain_adapted(coltet, tagvol, fsufa(4, f))) continue;
    const int ref = lfasu[f];
    // The reference is tested first because srfadap is indexed from 1.
    if (ref < 1 || srfadap[ref] != 1) continue;
    if (mode == kEdgeNearLines && point_type(lpoib, bconi, bface(1, f)) >= 2 &&
        point_type(lpoib, bconi, bface(2, f)) >= 2 && point_type(lpoib, bconi, bface(3, f)) >= 2)
      continue;
    for (int k = 1; k <= 3 && !full; ++k) {
      const int g = fsufa(k, f);
      if (g <= 0) {
        if (mode == kEdgeOneSurface) continue;
      } else {
        const int rg = lfasu[g];
        if (rg < 1 || srfadap[rg] != 1) continue;
        if (mode == kEdgeOneSurface && rg != ref) continue;
        // The smaller triangle owns a shared edge. If 5 and 9 share one, it is measured at 5 and
        // skipped at 9; with a restriction list holding 9 but not 5, fstamp[5] differs from stamp
        // and 9 measures it.
        if (g < f && (!restricted || fstamp[g] == stamp)) continue;
      }
      int a = 0, b = 0;
      srf_edge_ends(bface, f, k, a, b);
      const double* pa = coord.col(a);
      const double* pb = coord.col(b);
      const double d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
      const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      double len = 0.0;
      // Ends closer than 1e-15 are taken as coincident: len stays 0 and the metric length is not
      // computed.
      if (d2 < 1e-30) {
        kline("  ## WARNING: LONEDGFR: INVALID TRIANGLES ");
        kprint("  EDGE SIZE IS ", std::sqrt(d2));
        kline("  REPORT CASE ");
      } else {
        len = getlenedg_(d, met.col(a), met.col(b), 1);
      }
      ++nedge;
      // Tallied before the edge is stored, so irep also counts the edge that finds its list full.
      const int kind = tallyedge_(len, hlong, hshort, irep, rrep);
      // Appends edge k of f with its length to one list; false when the list is full.
      auto push = [&](Cols<int> rec, double* lens, int& n) {
        // Tested before anything is written, so a full list is left intact. The records count from
        // 1 and the lengths from 0: edge n is at rec(., n) and lens[n - 1].
        if (n >= el.medge) return false;
        ++n;
        rec(1, n) = f, rec(2, n) = k;
        lens[n - 1] = len;
        return true;
      };
      if (kind > 0) {
        if (!push(lrec, el.llen, el.nlong)) {
          full = true;
          break;
        }
      } else if (kind < 0) {
        if (!push(srec, el.slen, el.nshort)) {
          full = true;
          break;
        }
      }
    }
  }
  // A full list does not skip the sorting below, so the caller can still work on the edges found
  // so far.
  if (full) {
    ierr = 1;
    kprint("  ## ERROR: LONEDGFR: INCREASE MEDGE ", el.medge);
  }
  // Lengths and records are handed over together, since entry n of one describes entry n of the
  // other.
  if (el.nlong > 1) c_sortlen_dec_(el.llen, el.lrec, el.nlong);
  if (el.nshort > 1) c_sortlen_inc_(el.slen, el.srec, el.nshort);
}

void edgreports_(Cols<const double> coord, Cols<const double> met, int nface, Cols<const int> bface,
                 Cols<const int> fsufa, Vec1<const int> lfasu, Vec1<const int> srfadap, int* irep, double* rrep,
                 double hlong, double hshort) {
  // Clears all ten slots; those not assigned at the end stay 0.
  for (int i = 0; i < 10; ++i) irep[i] = 0, rrep[i] = 0.0;
  // Starting values that any measured edge replaces; they are returned unchanged when no edge
  // qualifies.
  double shortest = 1e30, longest = -1.0;
  int nall = 0, nshort = 0, nlong = 0, nbetween = 0, nunit = 0;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int ref = lfasu[f];
    if (ref < 1 || srfadap[ref] != 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      // The test g > 0 comes first because open edges have no neighbour to look up; such edges are
      // counted from f. Otherwise the smaller triangle counts the edge, provided both surfaces are
      // adapted.
      if (g > 0 && (g < f || lfasu[g] < 1 || srfadap[lfasu[g]] != 1)) continue;
      int a = 0, b = 0;
      srf_edge_ends(bface, f, k, a, b);
      const double* pa = coord.col(a);
      const double* pb = coord.col(b);
      const double d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
      const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      const double len = d2 < 1e-30 ? 0.0 : getlenedg_(d, met.col(a), met.col(b), 1);
      ++nall;
      if (len <= hshort) ++nshort;
      // Strict here, whereas tallyedge_ takes len >= hlong: an edge of exactly hlong is neither
      // long nor between in this report and appears only in the total.
      if (len > hlong) ++nlong;
      if (len > hshort && len < hlong) ++nbetween;
      // Independent of the three classes above: with the usual bounds an edge of length 1 counts
      // both as between and as near unit.
      if (len >= 0.9 && len <= 1.1) ++nunit;
      if (len < shortest) shortest = len;
      if (len > longest) longest = len;
    }
  }
  // The slots differ from those of lonedgfr_: the shortest length is in rrep[2] here and in
  // rrep[1] there.
  irep[0] = nall, irep[2] = nshort, irep[3] = nlong, irep[4] = nbetween, irep[5] = nunit;
  rrep[2] = shortest, rrep[3] = longest;
}
