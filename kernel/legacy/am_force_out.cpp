#include "kernel/legacy/am_force_out.hpp"

#include <algorithm>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

using namespace compact_steps;

namespace {

// The lines of one compaction form.
struct BlCompactForm {
  const char* lost;   // a boundary-point record of point 0, and its second line
  const char* lost2;
  const char* range;  // a renumbered element vertex above the new point count
};

constexpr BlCompactForm kFullForm{"  ## ERROR: BLCMPMSH: END-POINT DELETED", "  ==> TOPPLOGY MAY HAVE CHANGED ! ",
                                  "  ## ERROR: BLCMPMSH: COMPRESSION ERROR "};
constexpr BlCompactForm kFastForm{"  ## ERROR: CMPMSH: END-POINT DELETED", " => TOPOLOGY MAY HAVE CHANGED ! ",
                                  "  ## ERROR: CMPMSH: COMPRESSION ERROR "};

// The live elements and triangles whose points the merge map moved, printed and mapped; whether
// one was found.
bool merged_points(int ne0, int nf0, const CompactArrays& a, Vec1<const int> ptmap) {
  bool bad = false;
  for (int e = 1; e <= ne0; ++e) {
    if (a.intmat(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = a.intmat(k, e);
      if (ptmap[v] == v) continue;
      kprint("  ## ERROR: BLCMPMSH: INVALID POINT POINTER");
      kprint("  TET = [", a.intmat(1, e), a.intmat(2, e), a.intmat(3, e), a.intmat(4, e), "], num = ", e);
      kprint("  THE UNDELETED POINTS ID GIVES TET = [", ptmap[a.intmat(1, e)], ptmap[a.intmat(2, e)],
             ptmap[a.intmat(3, e)], ptmap[a.intmat(4, e)], "]");
      a.intmat(k, e) = ptmap[v];
      bad = true;
    }
  }
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = a.bface(k, f);
      if (ptmap[v] == v) continue;
      kprint("  ## ERROR: BLCMPMSH: INVALID POINT POINTER");
      kprint(" FACE = [", a.bface(1, f), a.bface(2, f), a.bface(3, f), "]");
      kprint("  POINTER ", v, " <> ", ptmap[v]);
      a.bface(k, f) = ptmap[v];
      bad = true;
    }
  }
  return bad;
}

// The packing shared by both compactions (boundary points, points, references, elements,
// triangles and the reset); `full` carries the whole point table and the auxiliary list. ptmap is
// the vertex map of `a` (lpoin) from the point step on.
void bl_pack(const BlCompactForm& form, bool full, int& npoin, int& nboun, int& nelem, int& nface,
             const ForceCompact& s, ForceLayers& l, int* itet) {
  const int np0 = npoin, nb0 = nboun, ne0 = nelem, nf0 = nface;
  CompactArrays a = s.a;
  a.lpoin = l.ptmap;
  a.pmark = full ? l.pstamp : Vec1<int>{};
  const CompactExtras& x = s.extra;
  // boundary points of surviving points, in order (lpoib rebuilt from them: a stale entry must not
  // steer the renumbering of bconi)
  for (int v = 1; v <= np0; ++v) a.lpoib[v] = 0;
  int nb = 0;
  for (int b = 1; b <= nb0; ++b) {
    const int v = a.bconi(1, b);
    if (v == 0) {
      kprint(form.lost);
      kprint(form.lost2);
      continue;
    }
    if (v < 0 || v > np0 || l.ptmap[v] != v) continue;
    ++nb;
    copy_bpoint(a, b, nb);
    a.lpoib[v] = nb;
  }
  // points, with their fields
  int np = 0;
  for (int v = 1; v <= np0; ++v) {
    if (l.ptmap[v] != v) continue;
    const int k = ++np;
    l.ptmap[v] = k;
    if (k != v) {
      for (int j = 1; j <= a.coord.ld(); ++j) a.coord(j, k) = a.coord(j, v);
      if (has(a.met))
        for (int j = 1; j <= 6; ++j) a.met(j, k) = a.met(j, v);
      if (has(x.pval)) x.pval[k] = x.pval[v];
      if (has(l.blcol)) l.blcol[k] = l.blcol[v];
      if (full) {
        if (has(x.met2))
          for (int j = 1; j <= 6; ++j) x.met2(j, k) = x.met2(j, v);
        if (has(l.bldist)) l.bldist[k] = l.bldist[v];
        if (has(l.bldgrad))
          for (int j = 1; j <= 3; ++j) l.bldgrad(j, k) = l.bldgrad(j, v);
      } else if (has(l.pstamp)) {
        l.pstamp[k] = 0;
      }
    }
    if (a.lpoib[v] > 0) a.bconi(1, a.lpoib[v]) = k;
  }
  npoin = np, nboun = nb;
  // element, triangle and auxiliary vertices
  for (int e = 1; e <= ne0; ++e) {
    if (a.intmat(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = a.intmat(k, e), w = l.ptmap[v];
      a.intmat(k, e) = w;
      if (w > npoin) {
        kprint(form.range);
        kprint("  NEW VERTEX ID(", v, ") = ", w, " > ", npoin);
      }
    }
  }
  for (int f = 1; f <= nf0; ++f)
    if (a.bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) a.bface(k, f) = l.ptmap[a.bface(k, f)];
  if (full && has(s.auxtri))
    for (int t = 1; t <= s.naux; ++t)
      for (int k = 1; k <= 3; ++k)
        if (s.auxtri(k, t) > 0) s.auxtri(k, t) = l.ptmap[s.auxtri(k, t)];
  // elements: tetcon and swpmrk ride as the two integers per element
  CompactExtras ex;
  ex.tint1 = l.tetcon, ex.tint2 = l.swpmrk;
  CompactArrays at = a;
  at.helem = {}, at.coltet = {};
  nelem = compact_tets(ne0, at, false, &ex);
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j)
      if (a.esuel(j, e) > 0) a.esuel(j, e) = a.lelem[a.esuel(j, e)];
  if (itet != nullptr && *itet > 0 && *itet <= ne0) *itet = a.lelem[*itet];
  // the owners of the live triangles, both sides of an internal surface
  for (int f = 1; f <= nf0; ++f) {
    if (a.bface(1, f) <= 0) continue;
    const int o = a.bface(4, f), w = a.fsufa(4, f);
    if (o > 0 && o <= ne0) a.bface(4, f) = a.lelem[o];
    if (w > 0 && w <= ne0) a.fsufa(4, f) = a.lelem[w];
  }
  nface = compact_faces(nf0, a, [](int, int) {});
  for (int f = 1; f <= nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = a.fsufa(k, f);
      if (g > 0) a.fsufa(k, f) = a.lface[g];
      else if (g < 0) a.fsufa(k, f) = -a.lface[-g];
    }
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j)
      if (a.esuel(j, e) < 0) a.esuel(j, e) = -a.lface[-a.esuel(j, e)];
  StampCounter counter(l.istamp);
  fastcmpreset_(np0, ne0, nf0, npoin, nboun, a, counter);
  l.istamp = counter.value;
}

void check_all(const char* label, int npoin, int nelem, int nface, const CompactArrays& a) {
  for (int e = 1; e <= nelem; ++e) {
    int ierr = 0;
    chkvoi_(label, npoin, nelem, nface, a.coord, a.intmat, a.esuel, a.bface, a.fsufa, a.lfasu, e, ierr);
  }
}

}  // namespace

void bl_cmpmsh4_(int& npoin, int& nboun, int& nelem, int& nface, const ForceCompact& s, ForceLayers& l) {
  const CompactArrays& a = s.a;
  const int np0 = npoin, nb0 = nboun, ne0 = nelem, nf0 = nface;
  check_all("BL CMPMSH4 IN", npoin, nelem, nface, a);
  if (merged_points(ne0, nf0, a, l.ptmap)) vardoa_internalexit_();
  bl_pack(kFullForm, true, npoin, nboun, nelem, nface, s, l, nullptr);
  if (has(a.base)) setbase_(npoin, nelem, a.intmat, a.base);
  check_all("BL CMPMSH4 OUT", npoin, nelem, nface, a);
  double smin = 0.0, smax = 0.0;
  if (has(s.extra.pval) && npoin > 0) {
    smin = smax = s.extra.pval[1];
    for (int v = 2; v <= npoin; ++v) smin = std::min(smin, s.extra.pval[v]), smax = std::max(smax, s.extra.pval[v]);
  }
  kline(" ");
  kprint("  BL  Compressing data base");
  kprint("  BL  Solution min-max ", smin, smax);
  kprint("  BL  Nbr BL-tets. ", 0);
  kprintf("   BL   npoi0 %12d nbou0 %10d nfac0 %10d nele0  %13d\n", np0, nb0, nf0, ne0);
  kprintf("   BL   npoin %12d nboun %10d nface %10d nelem  %13d\n", npoin, nboun, nface, nelem);
  myflush_(6);
}

void bl_fastmsh4_(int& npoin, int& nboun, int& nelem, int& nface, const ForceCompact& s, ForceLayers& l, int& itet) {
  bl_pack(kFastForm, false, npoin, nboun, nelem, nface, s, l, &itet);
}
