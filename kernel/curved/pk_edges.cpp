// The curved edge lists: long and short quadratic edges, line edges through a point.
#include "kernel/curved/pk_edges.hpp"

#include <cmath>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/topo/am_toponm_ballwalk.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_qsort.hpp"

namespace pkedges {

// The in-range interval of the report, in single precision as the reports count it.
constexpr double kUnitLow = double(0.71f);   // 0.7099999785423279
constexpr double kUnitHigh = double(1.41f);  // 1.409999966621399

// The range test comes first, so srfadap is not read for a reference of 0 or less; such a triangle
// counts as not adapted.
bool surface_adapted(Vec1<const int> srfadap, int ref) { return ref >= 1 && srfadap[ref] == 1; }

}  // namespace pkedges
using namespace pkedges;

// One sweep over the faces in which each edge passes the domain, surface, mode and ownership
// filters before its length is computed. The statistics cover the measured edges; the two lists
// receive only those beyond the limits.
void lonedgfrp2_(msh*, int mode, Cols<const double> coord, Cols<const double> met, int nface,
                 Cols<const int> bface, Cols<const int> bfaho, Cols<const int> fsufa, Vec1<const int> lfasu,
                 Vec1<const int> coltet, Vec1<const int> tagvol, Vec1<const int> srfadap, int* irep, double* rrep,
                 int& nlist, Vec1<int> list, StampCounter& counter, Vec1<int> fstamp, double hlong, double hshort,
                 SrfEdgeLists& el, int& nedge, int& nquad, int& istop) {
  nquad = 2;
  istop = 0;
  nedge = 0;
  for (int i = 0; i < 4; ++i) irep[i] = 0;
  rrep[0] = 0.0, rrep[1] = 1e25, rrep[2] = 0.0, rrep[3] = 0.0;
  el.nlong = el.nshort = 0;

  // An empty triangulation only gives the message. The sweep below then measures nothing, so nedge
  // stays 0 and rrep[1] keeps its starting value 1e25.
  bool any = false;
  for (int f = 1; f <= nface && !any; ++f) any = bface(1, f) > 0;
  if (!any) kline(" ## EMTPY BACKMESH CAUGHT BY lonedgfrp2");

  const bool restricted = nlist > 0;
  int stamp = 0;
  if (restricted) {
    // Dead entries leave the list before the stamp is drawn, so fstamp equals `stamp` exactly on
    // the triangles the sweep will visit. The ownership test below relies on that.
    cmparray_(nface, nlist, bface, list);
    stamp = counter.fresh();
    for (int i = 1; i <= nlist; ++i) fstamp[list[i]] = stamp;
  }
  Cols<int> lrec = el.longs(), srec = el.shorts();
  const int ntri = restricted ? nlist : nface;
  bool full = false;
  for (int i = 1; i <= ntri && !full; ++i) {
    const int f = restricted ? list[i] : i;
    if (bface(1, f) <= 0) continue;
    if (!p2_domain_adapted(coltet, tagvol, bface(4, f)) || !p2_domain_adapted(coltet, tagvol, fsufa(4, f))) continue;
    const int ref = lfasu[f];
    if (!surface_adapted(srfadap, ref)) continue;
    for (int k = 1; k <= 3 && !full; ++k) {
      const int g = fsufa(k, f);
      if (g < 1) {
        if (mode == kP2EdgeOneSurface) continue;
      } else {
        const int rg = lfasu[g];
        if (!surface_adapted(srfadap, rg)) continue;
        if (mode == kP2EdgeBetween && rg == ref) continue;
        if (mode == kP2EdgeOneSurface && rg != ref) continue;
        // The smaller triangle owns the edge. With f = 7 and g = 3 and no restriction, 7 skips it
        // and leaves it to 3; with a list holding 7 but not 3, fstamp[3] differs from the stamp
        // and 7 measures it.
        if (g < f && (!restricted || fstamp[g] == stamp)) continue;
      }
      const int a = bface(kTriEdgeVerts[k - 1][0] + 1, f), b = bface(kTriEdgeVerts[k - 1][1] + 1, f);
      const int mid = bfaho(kTriEdgeHo[k - 1] + 1, f);
      const double* pa = coord.col(a);
      const double* pb = coord.col(b);
      const double d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
      const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      double len = 0.0;
      // The bound is on the square, so it catches ends closer than 1e-15. The length then stays 0,
      // which makes rrep[1] 0 and sends the edge to the short list whenever hshort is not
      // negative.
      if (d2 < 1e-30) {
        kline("  ## WARNING: LONEDGFRP2: INVALID TRIANGLES ");
        kprint("  EDGE SIZE IS ", std::sqrt(d2));
        kline("  REPORT CASE ");
      } else {
        len = p2_edge_length_(coord, met, a, mid, b);
      }
      if (len > kUnitLow && len < kUnitHigh) ++irep[3];
      ++irep[0];
      ++nedge;
      if (len > rrep[0]) rrep[0] = len;
      if (len < rrep[1]) rrep[1] = len;
      // Appends edge k of f with its length to one list; false when the list is full.
      auto push = [&](Cols<int> rec, double* lens, int& n) {
        if (n >= el.medge) return false;
        ++n;
        rec(1, n) = f, rec(2, n) = k;
        lens[n - 1] = len;
        return true;
      };
      // The count in irep rises before the push, so with a full list it is one more than nlong. An
      // edge enters at most one list, and the long test has priority.
      if (len >= hlong) {
        ++irep[1];
        full = !push(lrec, el.llen, el.nlong);
      } else if (len <= hshort) {
        ++irep[2];
        full = !push(srec, el.slen, el.nshort);
      }
    }
  }
  if (full) {
    istop = 1;
    kprint("  ## ERROR: LONEDGFR: INCREASE MEDGE ", el.medge);
  }
  // The records are sorted together with their lengths, also after an overflow, so the callers can
  // treat the worst stored edges first.
  if (el.nlong > 1) c_sortlen_dec_(el.llen, el.lrec, el.nlong);
  if (el.nshort > 1) c_sortlen_inc_(el.slen, el.srec, el.nshort);
}

void lineedgep2_(msh* mesh, Cols<const int> bface, Cols<const int> bfaho, Vec1<const int> lpoib,
                 Cols<const int> bconi, int ip, int nfac, Vec1<const int> lfac, int medg, int& nedg,
                 Cols<int> ledg, Vec1<int> lho, int& ierr) {
  nedg = 0;
  ierr = 0;
  // The walk finds the candidate edges and two callbacks steer it: the first keeps an edge when
  // its type is not 0, the second stores the mid-edge node at the same index n as the edge. A
  // failed lookup raises ierr without changing how the type is judged.
  toponm_walk::edges_at(
      ip, bface, nfac, lfac, medg, nedg, ledg, ierr,
      [&](int, int, int a, int b) {
        int jerr = 0;
        const int type = isridgedbg_(mesh, bconi.ld(), lpoib, bconi, a, b, jerr);
        if (jerr != 0) ierr = 1;
        return type != 0;
      },
      [&](int f, int k, int n) { lho[n] = bfaho(kTriEdgeHo[k - 1] + 1, f); });
}
