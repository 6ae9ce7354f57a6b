/*
 * Packs the layer mesher's arrays, splits the finished mesh into a layer part and a remaining
 * surface, forces missing boundary edges by swaps, and counts the work that edge lengths near the
 * wall call for. Both compactions run through bl_pack, where ptmap turns from a merge map into the
 * old-to-new point numbering. transblmsh_ has to run before tagpart2_, because it builds the table
 * of interface edges that stops the flood there; forandexit_ ends in tagpart2_ once its edges
 * exist. Element neighbours, triangle links and owners are plain numbers into each other's arrays,
 * with a negative esuel entry naming a boundary triangle, so they have to be renumbered together.
 * Point and element stamps are shared between routines and stay valid only while their counter is
 * carried along.
 */
#include "kernel/legacy/am_force_out.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/geometry/am_selfcross.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "kernel/optim/am_optdeg.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_swapall.hpp"
#include "kernel/swap/am_swapfr.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_conv.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "meshio/am_inout_side.hpp"
#include "metric/am_blmet.hpp"
#include "support/am_chrono.hpp"
#include "support/am_hash.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/uti_vec3.hpp"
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
// Only the message texts differ between the two forms; what is packed is chosen by the separate
// `full` argument of bl_pack, so the two have to be passed as a matching pair.
constexpr BlCompactForm kFastForm{"  ## ERROR: CMPMSH: END-POINT DELETED", " => TOPOLOGY MAY HAVE CHANGED ! ",
                                  "  ## ERROR: CMPMSH: COMPRESSION ERROR "};

// The live elements and triangles whose points the merge map moved, printed and mapped; whether
// one was found.
bool merged_points(int ne0, int nf0, const CompactArrays& a, Vec1<const int> ptmap) {
  // A point is alive exactly when ptmap[v] == v. With ptmap[7] = 4, a live element still holding 7
  // is printed, its entry becomes 4 and the scan goes on, so the log shows the whole extent of the
  // damage before bl_cmpmsh4_ ends the run on the returned flag.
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
  // Triangles get the same test as elements, since a merge could have updated one table and left a
  // dead point in the other.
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
  // The old counts are kept because npoin, nboun, nelem and nface are overwritten on the way,
  // while later steps still have to walk the old ranges: the element and triangle loops below run
  // after npoin has already shrunk.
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
    // Records of merged points are dropped here. This test has to come before the point step,
    // because afterwards ptmap[v] holds a new number and no longer tells whether v is alive.
    if (v < 0 || v > np0 || l.ptmap[v] != v) continue;
    ++nb;
    // Copying in place is sound because nb never exceeds b: a record only moves down, onto a slot
    // that has already been read.
    copy_bpoint(a, b, nb);
    a.lpoib[v] = nb;
  }
  // points, with their fields
  int np = 0;
  // Survivors are numbered in ascending order, so k <= v and no unread point is overwritten. With
  // five points and ptmap = 1, 2, 2, 4, 5, point 3 is skipped, 4 becomes 3 and 5 becomes 4,
  // leaving ptmap = 1, 2, 2, 3, 4 and npoin = 4.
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
        // The slot k may still carry the stamp of the point that lived there before; 0 makes the
        // moved point count as unvisited in the next walk. The full form hands pstamp to the
        // packing as pmark instead.
        l.pstamp[k] = 0;
      }
    }
    // lpoib is still indexed by the old number v at this point, and its value is already the
    // packed record number, so the record can be pointed at the new point k directly.
    if (a.lpoib[v] > 0) a.bconi(1, a.lpoib[v]) = k;
  }
  npoin = np, nboun = nb;
  // element, triangle and auxiliary vertices
  for (int e = 1; e <= ne0; ++e) {
    if (a.intmat(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int v = a.intmat(k, e), w = l.ptmap[v];
      a.intmat(k, e) = w;
      // A vertex above the new count means that the numbering and the elements disagree. It is
      // reported and the packing continues, so a message here does not stop the run by itself.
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
  // Riding as extra element integers keeps the layer colour and the swap mark attached to their
  // element while it moves, so a loop that compacts between two passes finds its marks on the
  // right elements.
  ex.tint1 = l.tetcon, ex.tint2 = l.swpmrk;
  CompactArrays at = a;
  at.helem = {}, at.coltet = {};
  nelem = compact_tets(ne0, at, false, &ex);
  // Positive entries are neighbouring elements and can be mapped as soon as lelem is filled.
  // Negative ones name triangles and have to wait until compact_faces has filled lface.
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j)
      if (a.esuel(j, e) > 0) a.esuel(j, e) = a.lelem[a.esuel(j, e)];
  // Lets a caller hold on to one element through the renumbering; a null pointer or a value
  // outside 1..ne0 leaves it alone.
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
      // The sign of a link carries meaning and is preserved: with lface[12] = 9, a link 12 becomes
      // 9 and a link -12 becomes -9. A zero link stays zero.
      const int g = a.fsufa(k, f);
      if (g > 0) a.fsufa(k, f) = a.lface[g];
      else if (g < 0) a.fsufa(k, f) = -a.lface[-g];
    }
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j)
      if (a.esuel(j, e) < 0) a.esuel(j, e) = -a.lface[-a.esuel(j, e)];
  // The reset may draw new stamp values, so the counter starts from l.istamp and is written back.
  // Without the write-back a later walk could reuse a value that is already present in the stamp
  // arrays.
  StampCounter counter(l.istamp);
  fastcmpreset_(np0, ne0, nf0, npoin, nboun, a, counter);
  l.istamp = counter.value;
}

void check_all(const char* label, int npoin, int nelem, int nface, const CompactArrays& a) {
  chkvoi_all_(label, npoin, nelem, nface, a.coord, a.intmat, a.esuel, a.bface, a.fsufa, a.lfasu);
}

}  // namespace

void bl_cmpmsh4_(int& npoin, int& nboun, int& nelem, int& nface, const ForceCompact& s, ForceLayers& l) {
  const CompactArrays& a = s.a;
  const int np0 = npoin, nb0 = nboun, ne0 = nelem, nf0 = nface;
  check_all("BL CMPMSH4 IN", npoin, nelem, nface, a);
  // Ends the run even though merged_points has mapped the entries: an element using a merged point
  // shows that an earlier merge left the topology inconsistent, and packing it would hide that.
  if (merged_points(ne0, nf0, a, l.ptmap)) vardoa_internalexit_();
  bl_pack(kFullForm, true, npoin, nboun, nelem, nface, s, l, nullptr);
  // Packing moves both points and elements, so the point germs are derived again from the packed
  // connectivity.
  if (has(a.base)) setbase_(npoin, nelem, a.intmat, a.base);
  check_all("BL CMPMSH4 OUT", npoin, nelem, nface, a);
  double smin = 0.0, smax = 0.0;
  if (has(s.extra.pval) && npoin > 0) {
    smin = smax = s.extra.pval[1];
    // Both extremes start from point 1, so this loop begins at 2; without a solution field or
    // without points the printed range is 0 to 0.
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
  // The light form for use inside a loop: it makes neither the chkvoi_all_ checks nor the
  // merge-map check, does not call setbase_, and lets the caller follow one element through
  // `itet`.
  bl_pack(kFastForm, false, npoin, nboun, nelem, nface, s, l, &itet);
}

// ---- the two-part output ------------------------------------------------------------------------

namespace {

// The edge k (1..3) of a triangle: its points in the edge's order (2,3), (3,1), (1,2).
void tri_edge(Cols<const int> bface, int f, int k, int* e) {
  // Edge k lies opposite point k and is the one fsufa(k, f) links across. For k = 2 the indices
  // are 2 % 3 + 1 = 3 and 3 % 3 + 1 = 1, which gives the cyclic order (3,1).
  e[0] = bface(k % 3 + 1, f);
  e[1] = bface((k + 1) % 3 + 1, f);
}

// Whether reference r is a wall with layers (the flag array covers the references 1..nref).
bool flagged(const ForceOutMesh& m, int r) { return r >= 1 && r <= m.nref && m.rflag[r] == 1; }

// A new triangle on the top of the layers.
bool top_face(const ForceOutMesh& m, int f) {
  // A top triangle carries its wall's reference shifted by irefnew: with irefnew 100, the top
  // above wall 3 has reference 103, and 103 - 100 = 3 is looked up in rflag. The first nfr0
  // triangles are never top faces, whatever their reference.
  return f > m.nfr0 && m.lfasu[f] > m.irefnew && flagged(m, m.lfasu[f] - m.irefnew);
}

// Reports edge k of triangle f, which has no single triangle across it (link g).
void report_open(Cols<const int> bface, int f, int k, int g) {
  int e[2];
  tri_edge(bface, f, k, e);
  kprint("  ## ERROR: OPEN OR NON-MANIFOLD EDGE ", e[0], e[1], " OF TRIANGLE ", f, " LINK ", g);
}

// Whether triangle f has an edge without a single triangle across it (reported).
bool open_edge(const ForceOutMesh& m, int f) {
  // All three edges are looked at before returning, so a triangle with several open edges has each
  // of them reported.
  bool bad = false;
  for (int k = 1; k <= 3; ++k) {
    if (m.fsufa(k, f) > 0) continue;
    report_open(m.bface, f, k, m.fsufa(k, f));
    bad = true;
  }
  return bad;
}

void close_time() {
  fchrono_();
  kprint(" ");
  kprint("  cpu time for boundary-layer mesh generation ");
  std::fflush(stdout);
  fprinttime_();
}

}  // namespace

// Writes part 1 (the layer elements with their surface) and prepares the interface edges for
// tagpart2_. Returns 0 when done, 1 for an open surface with nothing written, 2 when the file
// could not be written. In the last case the edge list and its hash table are still built.
int transblmsh_(const ForceOutMesh& m, ForceParts& p) {
  // both parts are read across every edge of the surface (the top faces here, the flood and part 2
  // after): a surface that is not closed and manifold gets no output at all
  bool bad = false;
  // open_edge stands on the left of || so that it runs for each live triangle; the other order
  // would stop reporting after the first open one.
  for (int f = 1; f <= m.nface; ++f)
    if (m.bface(1, f) >= 1) bad = open_edge(m, f) || bad;
  if (bad) {
    kprint("  ## ERROR: TRANSBLMESH: SURFACE NOT CLOSED, NO OUTPUT ");
    return 1;
  }
  // ptnum serves twice: first as a 0/1 mark of the points that part 1 uses, then as their part-1
  // number. If only points 2, 5 and 7 are marked, they become 1, 2 and 3 and the others stay 0.
  for (int v = 1; v <= m.npoin; ++v) p.ptnum[v] = 0;
  p.nf1 = 0;
  for (int f = 1; f <= m.nface; ++f) {
    p.facnum[f] = 0;
    // Of the first nfr0 triangles only the flagged walls belong to part 1; live triangles after
    // nfr0 are taken whatever their reference.
    if (m.bface(1, f) < 1 || (f <= m.nfr0 && !flagged(m, m.lfasu[f]))) continue;
    p.facnum[f] = ++p.nf1;
    for (int k = 1; k <= 3; ++k) p.ptnum[m.bface(k, f)] = 1;
  }
  p.ne1 = 0;
  // Elements up to nelem0 are not part of the layers; elnum is written only above that bound, so
  // entries below it hold no part-1 number.
  for (int e = m.nelem0 + 1; e <= m.nelem; ++e) {
    p.elnum[e] = 0;
    if (m.intmat(1, e) < 1) continue;
    p.elnum[e] = ++p.ne1;
    for (int k = 1; k <= 4; ++k) p.ptnum[m.intmat(k, e)] = 1;
  }
  p.np1 = 0;
  for (int v = 1; v <= m.npoin; ++v)
    if (p.ptnum[v] != 0) p.ptnum[v] = ++p.np1;
  kprint(" irefnew ", m.irefnew);
  const bool written = gmfwrtblmshpart12_("blmesh.part1.meshb", 3, m.npoin, p.np1, m.nelem, m.nelem0, m.nface, m.nfr0,
                                          m.coord, p.ptnum, m.intmat, 4, m.tetref, m.bface, 4, m.lfasu, m.rflag,
                                          m.irefnew);
  // the interface edges of the top surface
  p.nedge = 0;
  for (int f = m.nfr0 + 1; f <= m.nface; ++f) {
    if (m.bface(1, f) < 1 || !top_face(m, f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = m.fsufa(k, f);
      const bool inner = top_face(m, g);
      // An edge between two top triangles is seen from both and kept from the one with the larger
      // number: between 812 and 840 it is stored while f is 840. An edge whose other side is no
      // top triangle is seen once from the top and is stored at once with etype 1, marking the
      // rim.
      if (inner && g >= f) continue;
      // The capacity is tested before the count is raised, because the two points are written
      // straight into column nedge of the caller's array.
      if (p.nedge >= m.medge) {
        kprint("  ## ERROR: TRASNBLMESH: INCREASE medge ", m.medge);
        vardoa_internalexit_();
      }
      ++p.nedge;
      tri_edge(m.bface, f, k, &p.edges(1, p.nedge));
      p.etype[p.nedge] = inner ? 0 : 1;
    }
  }
  // at least one bucket (and one item) however few the edges
  allochash_(p.hslot, std::max(1, p.nedge / 10), 2, std::max(1, p.nedge));
  if (p.hslot < 0) {
    kprint("  ## ERROR: TRANSBLMESH: CANNOT ALLOCATE");
    kprint("            EDGE HASH TAB ");
    vardoa_internalexit_();
  }
  // The item stored is the edge number i, which starts at 1. tagpart2_ relies on this: an id of 0
  // from findhash_ means that the edge is not an interface edge.
  for (int i = 1; i <= p.nedge; ++i) {
    int ierr = 0;
    addhash_(p.hslot, i, &p.edges(1, i), ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: TRANSBLMESH:");
      kprint(" CANNOT ADD EDGE TO HASHTAB  ", ierr);
      vardoa_internalexit_();
    }
  }
  return written ? 0 : 2;
}

// Selects, checks and writes part 2, using the edge table transblmsh_ left in p. Returns 0 when
// written, 1 when the flood meets an open edge, 2 when the surface crosses itself or the crossing
// check fails, 3 when the file could not be written.
int tagpart2_(const ForceOutMesh& m, ForceParts& p) {
  // A fresh stamp value for each call spares clearing fstamp: a triangle counts as visited only
  // when its stamp equals s.
  const int s = ++p.fcount;
  for (int f = 1; f <= m.nface; ++f) p.p2flag[f] = 1;
  // flood from the walls, never across an interface edge
  int next = 1;
  for (;;) {
    // `next` only moves forward. A wall already swept from an earlier seed carries the stamp s and
    // is passed over, so each separate patch of flagged walls starts one flood and the search for
    // seeds stays linear.
    while (next <= m.nfr0 &&
           (m.bface(1, next) < 1 || !flagged(m, m.lfasu[next]) || p.fstamp[next] == s))
      ++next;
    if (next > m.nfr0) break;
    int ns = 0;
    p.stack[++ns] = next;
    while (ns > 0) {
      const int f = p.stack[ns--];
      // A triangle can be put on the stack by several neighbours before it is first taken off; the
      // stamp is set on removal, so the later copies are dropped here.
      if (p.fstamp[f] == s) continue;
      p.fstamp[f] = s;
      p.p2flag[f] = 0;
      // Has to precede the loop over the neighbours: a link of 0 or below would be used as an
      // index into fstamp and lfasu.
      if (open_edge(m, f)) {
        kprint("  ## ERROR: TAGPART2: SURFACE NOT CLOSED, PART 2 NOT WRITTEN ");
        return 1;
      }
      for (int k = 1; k <= 3; ++k) {
        const int g = m.fsufa(k, f);
        if (p.fstamp[g] == s) continue;
        // Flagged walls are entered without a lookup. Only an unflagged neighbour can be cut off
        // by an interface edge, so side surfaces are swept, and leave part 2, up to the rim of the
        // layer top and no further.
        if (!flagged(m, m.lfasu[g])) {
          int e[2], id = 0, ierr = 0;
          tri_edge(m.bface, f, k, e);
          findhash_(p.hslot, e, id, 2, p.edges.data(), ierr);
          if (id != 0) continue;
        }
        if (ns >= m.medge) {
          kprint("  ## ERROR: TAGPART2: INCREASE MEDGE ", m.medge);
          vardoa_internalexit_();
        }
        p.stack[++ns] = g;
      }
    }
  }
  // the part-2 triangles and their points
  for (int v = 1; v <= m.npoin; ++v) p.p2num[v] = 0;
  auto mark = [&](int f) {
    for (int k = 1; k <= 3; ++k) p.p2num[m.bface(k, f)] = -1;
  };
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) < 1) {
      p.p2flag[f] = 0;
      continue;
    }
    const int r = m.lfasu[f];
    // The reference decides for new triangles at or above irefnew, overriding the flood: a top
    // above a flagged wall is in part 2 and other references in that range are out. New triangles
    // below irefnew keep what the flood gave them.
    if (f > m.nfr0 && r >= m.irefnew) p.p2flag[f] = flagged(m, r - m.irefnew) ? 1 : 0;
    if (p.p2flag[f] == 1) mark(f);
  }
  p.nf2 = 0;
  for (int f = 1; f <= m.nface; ++f) p.nf2 += p.p2flag[f];
  if (p.nf2 > m.mpoin) {
    kprint("  ## ERROR: TAGPART2: IINCREASE MPOIN ", m.mpoin);
    kprint("  NEEDED  ", p.nf2);
    kprint("  RE-COMPILATION NEEDED ");
    vardoa_internalexit_();
  }
  // Four integers per triangle: its points and then its number in the full mesh. The crossing
  // check works with positions in this list, and the fourth entry lets its messages name the real
  // triangle.
  std::vector<int> list(4 * std::size_t(std::max(1, p.nf2)));
  {
    int n = 0;
    for (int f = 1; f <= m.nface; ++f) {
      if (p.p2flag[f] != 1) continue;
      for (int k = 1; k <= 3; ++k) list[std::size_t(4 * n + k - 1)] = m.bface(k, f);
      list[std::size_t(4 * n + 3)] = f;
      ++n;
    }
  }
  // the crossing check of the part-2 surface
  {
    // The work sizes grow with the surface but have floors: for 100 triangles they are 2000, 4000
    // and 200, for 1000 triangles 4000, 4000 and 1000.
    const int nf = p.nf2, mocta = std::max(2000, 4 * nf), mclof = std::max(4000, 4 * nf), mcloo = std::max(200, nf);
    std::vector<int> lcros(std::size_t(nf) + 1), locfa(std::size_t(kLdFaceOct) * std::size_t(mocta)),
        lcloo(static_cast<std::size_t>(mcloo)), lclof(static_cast<std::size_t>(mclof)),
        lcomp(static_cast<std::size_t>(mclof)), lflag(std::size_t(nf) + 1);
    std::vector<double> boxoc(6 * std::size_t(mocta)), boxfa(6 * std::size_t(nf) + 6);
    int nfacr = 0, ierro = 0;
    slfintrsctfa_(3, 4, kLdFaceOct, 6, 6, mocta, mcloo, mclof, nf, m.npoin, list.data(), m.coord.data(), nfacr,
                  lcros.data(), locfa.data(), lcloo.data(), lclof.data(), lcomp.data(), lflag.data(), boxoc.data(),
                  boxfa.data(), ierro);
    if (nfacr > 0 || ierro != 0) {
      for (int i = 1; i <= nf; ++i) {
        const int j = lcros[std::size_t(i - 1)];
        // lcros holds one partner per triangle, so a mutual pair would show up twice. With 3
        // pointing at 8 and 8 at 3, only i = 3 prints. If 8 points at 5 while 5 points elsewhere,
        // the pair (8, 5) is printed as well, because no other entry would report it.
        if (j > i || (j > 0 && lcros[std::size_t(j - 1)] != i))
          kprint("  ## ERROR: TAGPART2: CROSSING FACES ", list[std::size_t(4 * (i - 1) + 3)],
                 list[std::size_t(4 * (j - 1) + 3)]);
      }
      if (ierro != 0) kprint("  ## ERROR: TAGPART2: CROSSING CHECK INCOMPLETE ");
      kprint("  ## PART 2 NOT WRITTEN (blmesh.part1.meshb KEPT) ");
      close_time();
      return 2;
    }
  }
  // part-2 numbers: the top faces' points first
  p.np2 = 0;
  // Gives a number only to a point marked -1, so repeated calls for a shared point do nothing.
  // p2list is kept as the inverse, with p2list[p2num[v]] == v.
  auto number = [&](int v) {
    if (p.p2num[v] != -1) return;
    p.p2num[v] = ++p.np2;
    p.p2list[p.np2] = v;
  };
  for (int f = m.nfr0 + 1; f <= m.nface; ++f)
    if (p.p2flag[f] == 1 && m.lfasu[f] >= m.irefnew)
      for (int k = 1; k <= 3; ++k) number(m.bface(k, f));
  // Picks up the remaining marked points in mesh order after the top faces have taken the lowest
  // numbers. Points outside part 2 still hold 0 and are ignored by `number`.
  for (int v = 1; v <= m.npoin; ++v) number(v);
  kprint(" npoint part 2 ", m.npoin, p.np2);
  // the surface metric of the part-2 points
  std::vector<double> met(6 * std::size_t(m.npoin) + 6), facmet(6 * std::size_t(p.nf2) + 6),
      weight(std::size_t(m.npoin) + 1);
  {
    std::vector<int> one(std::size_t(m.nface) + 1, 1), zero(std::size_t(m.npoin) + 1, 0);
    int ierr = 0;
    am_iblsurfmet_(m.npoin, p.nf2, m.coord, Vec1<const int>(one.data()), Cols<const int>(list.data(), 4),
                   Vec1<const int>(zero.data()), Vec1<const int>(zero.data()), Vec1<const int>(zero.data()), 0,
                   Cols<double>(met.data(), 6), Cols<double>(facmet.data(), 6), Vec1<double>(weight.data()), ierr);
  }
  const bool written = gmfwrtblmshpart2_("blmesh.part2.meshb", 3, m.npoin, p.np2, m.nface, 4, m.coord, p.p2num,
                                         p.p2list, 4, m.bface, m.lfasu, p.p2flag, Cols<const double>(met.data(), 6));
  close_time();
  return written ? 0 : 3;
}

// ---- boundary edge forcing ----------------------------------------------------------------------

namespace {

// kForceBallFr and kForceShell size the work lists of forbdryedg_. The tries are counted per
// starting end, so an edge that forandexit_ attempts from both ends can take up to 40 rounds.
constexpr int kForceTries = 20, kForceBallFr = 300, kForceShell = 1000;

void fo_cross(const double* u, const double* v, double* w) {
  w[0] = u[1] * v[2] - u[2] * v[1];
  w[1] = u[2] * v[0] - u[0] * v[2];
  w[2] = u[0] * v[1] - u[1] * v[0];
}

// Whether the segment (c, d) crosses (a, b): each separates the other's ends.
bool segments_cross(Cols<const double> x, int a, int b, int c, int d) {
  // For a = (0,0,0), b = (2,0,0), c = (1,-1,0), d = (1,1,0) the first two products are (0,0,-2)
  // and (0,0,2), with dot product -4, so c and d lie on opposite sides of ab; the second pair
  // gives -4 too and the answer is true. An end lying on the other line gives 0 and counts as no
  // crossing, so edges that merely share a point are not swapped.
  double u[3], v[3], w[3], s1[3], s2[3];
  sub3(&x(1, b), &x(1, a), u);
  sub3(&x(1, d), &x(1, c), v);
  sub3(&x(1, c), &x(1, a), w), fo_cross(u, w, s1);
  sub3(&x(1, d), &x(1, a), w), fo_cross(u, w, s2);
  if (dot3(s1, s2) >= 0.0) return false;
  sub3(&x(1, a), &x(1, c), w), fo_cross(v, w, s1);
  sub3(&x(1, b), &x(1, c), w), fo_cross(v, w, s2);
  return dot3(s1, s2) < 0.0;
}

bool has_points(Cols<const int> bface, int f, int a, int b) {
  int n = 0;
  for (int k = 1; k <= 3; ++k) n += bface(k, f) == a || bface(k, f) == b;
  return n == 2;
}

// The new elements ne0 + 1..nelem: free, measured, germs of their points, their boundary triangles
// germs of their boundary points. Whether one of those triangles holds (a, b). The swaps on the
// volume criterion leave the quality of their new elements unset, and the edge swap refuses a
// shell with an element worse than the one it starts from, which after a first swap is a new one:
// without its quality every later swap at a's fan would be refused.
bool adopt_new(ForceEdgeMesh& g, int ne0, int a, int b) {
  // The loop never stops early once the edge is found, because each new element still needs its
  // mark, quality and germs. The later swaps and the ball walks of forbdryedg_ read them.
  bool made = false;
  for (int e = ne0 + 1; e <= g.nelem; ++e) {
    g.swpmrk[e] = 1;
    if (g.intmat(1, e) <= 0) continue;
    int flag = 0;
    qualtet_(e, e, g.intmat, g.coord, g.met, g.volel, g.quael, g.hgt, flag, 1, -1.0);
    for (int k = 1; k <= 4; ++k) g.base[g.intmat(k, e)] = e;
    for (int j = 1; j <= 4; ++j) {
      // Negating turns a boundary link into a triangle number and a neighbouring element into a
      // negative value, which the next test discards.
      const int f = -g.esuel(j, e);
      if (f <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        const int ib = g.lpoib[g.bface(k, f)];
        if (ib > 0) g.fbase[ib] = f;
      }
      made = made || has_points(g.bface, f, a, b);
    }
  }
  return made;
}

}  // namespace

void forbdryedg_(ForceEdgeMesh& g, int a, int b, int& ierr) {
  // Failure is the preset answer; it becomes 0 only where the edge (a, b) has actually been seen,
  // in the ball of a or among the triangles of a swap.
  ierr = 1;
  if (g.lpoib[a] == 0 || g.lpoib[b] == 0) {
    kprint("  ## ERROR: BL_FORCE: WRONG BOUNDARY EDGES ", a, b);
    vardoa_internalexit_();
  }
  double u[3];
  sub3(&g.coord(1, b), &g.coord(1, a), u);
  // Coincident points give no direction to test crossings with, so the run ends here. This also
  // catches a == b.
  if (dot3(u, u) <= 0.0) {
    kprint("  ## ERROR: FORBDRYEDGE: POINTS TO CLOSE ", dot3(u, u));
    vardoa_internalexit_();
  }
  std::vector<int> fsup(kForceBallFr + 1), ipos(kForceBallFr + 1), esue(kForceShell + 1), ledg(kForceShell + 1);
  // Each accepted swap changes the triangles around a, so every attempt starts from the current
  // germ and gathers the ball anew instead of patching the old lists.
  for (int attempt = 1; attempt <= kForceTries; ++attempt) {
    const int germ = g.fbase[g.lpoib[a]];
    int nfsup = 0, berr = 0;
    ballfr_(g.bface, g.fsufa, g.fstamp, *g.counter, a, germ, kForceBallFr, nfsup, Vec1<int>(fsup.data()),
            Vec1<int>(ipos.data()), berr);
    if (berr != 0) {
      kprint("  ## ERROR: BL_FORCE: BALLFR FAILS ON POINT ", a);
      kprint("  FACE ", germ, "=", g.bface(1, germ), g.bface(2, germ), g.bface(3, germ));
      vardoa_internalexit_();
    }
    for (int i = 1; i <= nfsup; ++i)
      if (has_points(g.bface, fsup[std::size_t(i - 1)], a, b)) {
        ierr = 0;
        return;
      }
    bool swapped = false;
    for (int i = 1; i <= nfsup && !swapped; ++i) {
      const int t = fsup[std::size_t(i - 1)], ka = ipos[std::size_t(i - 1)];
      // ka is the place of a in t, so (c, d) is the edge opposite a. The wanted edge leaves the
      // fan of a through such an edge, and swapping that one away brings the surface closer to
      // holding (a, b).
      const int c = g.bface(ka % 3 + 1, t), d = g.bface((ka + 1) % 3 + 1, t);
      if (!segments_cross(g.coord, a, b, c, d)) continue;
      // Remembers where the new elements will start: the swap appends them after nelem, and
      // adopt_new treats exactly the range above this count.
      const int ne0 = g.nelem;
      int icrit = 0, nerng = 0, serr = 0;
      swapfr_(3, 4, g.melem, 0, 0, 0, c, d, t, g.npoin, g.nelem, g.nface, g.coord.data(), g.intmat.data(),
              g.esuel.data(), g.bface.data(), g.fsufa.data(), g.lfasu.data(), g.estamp.data(), g.volel.data(),
              g.quael.data(), g.hgt.data(), g.swpmrk.data(), icrit, -1.0, nerng, serr);
      if (serr == 0) {
        if (adopt_new(g, ne0, a, b)) {
          ierr = 0;
          return;
        }
        swapped = true;
        break;
      }
      // the swap is blocked: edge swaps in the shell of (c, d) when the triangle across it ends at a or b
      const int tn = g.fsufa(ka, t);
      if (tn <= 0) continue;
      int e2 = 0;
      for (int k = 1; k <= 3; ++k)
        if (g.bface(k, tn) != c && g.bface(k, tn) != d) e2 = g.bface(k, tn);
      // When the triangle across ends at b, replacing (c, d) would give (a, b) directly, so
      // changing the elements around (c, d) to unblock that swap is worth a try. For another far
      // point the search goes on with the next triangle of the fan.
      if (e2 != a && e2 != b) continue;
      int nesue = 0, herr = 0, open = 0, sidetet[2] = {0, 0}, sidefac[2] = {0, 0};
      shell3_(g.intmat, g.esuel, g.estamp, *g.counter, c, d, g.bface(4, t), kForceShell, nesue,
              Vec1<int>(esue.data()), Vec1<int>(ledg.data()), herr, 0, open, sidetet, sidefac);
      if (herr != 0) {
        kprint("  ## ERROR: FORBDRYEDG: SHELL3 FAILS ON ", c, d);
        vardoa_internalexit_();
      }
      // Elements are drawn at random with repetition, so nesue tries need not reach the whole
      // shell. The first accepted swap ends the drawing, because the shell list then no longer
      // describes the mesh.
      for (int tries = 1; tries <= nesue && !swapped; ++tries) {
        const int e = esue[std::size_t(myirand_(*g.rng, 1, nesue) - 1)];
        if (g.intmat(1, e) <= 0) continue;
        const int ne1 = g.nelem;
        int nerng2 = 0, werr = 0;
        swapalle_(3, 4, g.melem, 0, 0, 0, e, g.npoin, g.nelem, g.nface, g.coord.data(), g.met.data(),
                  g.intmat.data(), g.esuel.data(), g.bface.data(), g.fsufa.data(), g.lfasu.data(), g.estamp.data(),
                  g.volel.data(), g.quael.data(), g.hgt.data(), g.swpmrk.data(), 0, -1.0, nerng2, werr);
        if (werr == 0) {
          // The result is not needed here: the next attempt gathers the ball of a again and finds
          // the edge there if the swap produced it.
          adopt_new(g, ne1, a, b);
          swapped = true;
        }
      }
    }
    // No swap was accepted in the whole fan, so the surface around a is unchanged and the
    // remaining attempts are given up with ierr 1.
    if (!swapped) return;
  }
}

// Forces the listed edges and then goes on to part 2. Returns 4 when edges remain missing, and
// otherwise the code of tagpart2_, whose values 0 to 3 do not clash with it.
int forandexit_(ForceEdgeMesh& g, const ForceEdgeList& list, ForceOutMesh& m, ForceParts& p) {
  if (list.hslot < 0) {
    kprint("  ## ERROR: FORANDEXIT: BOUNDARY-LAYER EDGES");
    kprint("     NOT IN HASH TAB ");
    vardoa_internalexit_();
  }
  for (int e = 1; e <= g.nelem; ++e) g.swpmrk[e] = 1;
  int forced = 0, missing = 0;
  for (int i = 1; i <= list.nedge; ++i) {
    if (list.flag[i] != 1) continue;
    const int a = list.edges(1, i), b = list.edges(2, i);
    int ierr = 0;
    forbdryedg_(g, a, b, ierr);
    // The fan of b meets different edges than the fan of a, so a blocked edge may still be
    // reachable from its other end. Swaps made by the first call stay in the mesh.
    if (ierr != 0) forbdryedg_(g, b, a, ierr);
    if (ierr != 0) {
      ++missing;
      kprint(" missing edge ", a, b);
    } else {
      ++forced;
    }
  }
  kprint(forced, " recovered ", missing, " missing ");
  if (missing != 0) {
    kprint("  EDGE RECOVERY FAILS, TEMPORARY STOP ", missing);
    return 4;
  }
  kprint(" here ");
  // The swaps can change the counts held in g, while tagpart2_ takes its loop ranges from m.
  // Without this copy it would walk the ranges from before the forcing.
  m.nelem = g.nelem, m.nface = g.nface;
  return tagpart2_(m, p);
}

// ---- the layer surface scan ---------------------------------------------------------------------

namespace {
constexpr int kLayerMsurf = 2000, kLayerBall = 3000, kLayerEdges = 500, kLayerPasses = 9;
}  // namespace

// Scans the selected surfaces for points not yet constrained, then compacts the mesh and writes it
// with its colours. Returns 0 when done, 1 at a wrongly coloured point, which is before any
// compaction, and 2 when a file could not be written. A skipped scan still leads to the compaction
// and the files.
int bl_layersurf_(int& npoin, int& nboun, int& nelem, int& nface, int nsurf, const ForceCompact& s, ForceLayers& l,
                  Vec1<const int> iopt, int& ierr) {
  ierr = 0;
  const CompactArrays& a = s.a;
  const int mode = at(iopt, Iopt::surface_adaptation);
  bool scan = mode > 0 || mode == -7;
  if (!scan) {
    kprint("  BL  Surface Mesh adaptation skipped ");
  } else if (nsurf > kLayerMsurf) {
    kprint("  ## WARNING: INCREASE MSURF IN AM_UNITMSH");
    kprint("  NEEDED ", nsurf);
    kprint("CURRENT VALUE", kLayerMsurf);
    kprint("  => Surface Mesh adaptation skipped ");
    scan = false;
  }
  if (scan) {
    std::vector<int> flags(std::size_t(std::max(1, nsurf)), 0);
    readsurf_(0, nsurf, Vec1<int>(flags.data()));
    kprint("  BL  Surface Mesh adaptation, Layer distance ", l.sizlay);
    kprint("  Threshold move ", 0.8 * l.sizlay, 1.2 * l.sizlay);
    std::vector<int> esup(kLayerBall), ipos(kLayerBall), lnei(kLayerEdges), lflg(kLayerEdges), ltet(kLayerEdges),
        tstamp(std::size_t(nelem) + 1, 0);
    // edge3_ marks points in l.pstamp, which outlives this call, so the counter continues from
    // l.istamp and has to be stored back on each way out, including the early return below.
    StampCounter counter(l.istamp);
    for (int pass = 1; pass <= kLayerPasses; ++pass) {
      for (int e = 1; e <= nelem; ++e) l.swpmrk[e] = 1;
      kprint(" sizlay ", l.sizlay);
      kprint(" nplay  ", l.nplay);
      for (int f = 1; f <= nface; ++f) {
        const int e = a.bface(4, f);
        const int r = a.lfasu[f];
        // A zero in skpsrf leaves the surface out of this scan. The range test on r comes first,
        // so that a reference outside 1..nsurf is never used as an index.
        if (a.bface(1, f) == 0 || e < 1 || e > nelem || l.swpmrk[e] <= 0 || r < 1 || r > nsurf || l.skpsrf[r] == 0)
          continue;
        for (int k = 1; k <= 3; ++k) {
          const int v = a.bface(k, f);
          // On a surface that takes part in the scan, each triangle point has to be constrained
          // already (colour 1); another colour means that the marks and the surface disagree.
          if (l.blcol[v] != 1) {
            kprint("  ## ERROR: WRONG POINT COLOR ");
            kprint("  COLOR ", l.blcol[v]);
            kprint("  POINT ", v, " ON FACE ");
            kprint("  FACE = ", a.bface(1, f), a.bface(2, f), a.bface(3, f));
            l.istamp = counter.value;
            return 1;
          }
          int nesup = 0, nedg2 = 0, nbedg = 0, nedg = 0, eerr = 0;
          edge3_(a.intmat, a.esuel, l.pstamp, Vec1<int>(tstamp.data()), counter, v, e, kLayerBall, nesup,
                 Vec1<int>(esup.data()), Vec1<int>(ipos.data()), nedg2, nbedg, kLayerEdges, nedg,
                 Vec1<int>(lnei.data()), Vec1<int>(lflg.data()), Vec1<int>(ltet.data()), eerr);
          if (eerr != 0) {
            kprint("  ## ERROR: EDGE3 FAILED ON POINT ");
            kprint("  IP = ", v);
            vardoa_internalexit_();
          }
          for (int j = 0; j < nedg; ++j) {
            const int w = lnei[std::size_t(j)];
            if (l.blcol[w] != 1) kprint(" scanning ", v, w, " size ", l.sizlay);
          }
        }
      }
    }
    l.istamp = counter.value;
  }
  bl_cmpmsh4_(npoin, nboun, nelem, nface, s, l);
  bool written = gmfwrtmsh3_("color.meshb", 3, npoin, nelem, nface, a.coord, l.blcol, a.intmat, l.tetcon, a.bface,
                             a.lfasu);
  // The write stands on the left of && so that the distance file is attempted even when the mesh
  // file failed.
  if (has(l.bldist)) written = gmfwrtsol_("color.solb", 3, 1, npoin, Cols<const double>(l.bldist.data(), 1)) && written;
  return written ? 0 : 2;
}

// ---- the adaptation loops near the wall -----------------------------------------------------------

namespace {

constexpr double kLoopLongEdge = 1.41, kLoopShortEdge = 0.71, kLoopSettledLow = 0.8, kLoopSettledHigh = 1.2;
constexpr double kLoopFaceQualScale = 0.28867513459481287;  // 1 / (2 sqrt(3)): the printed triangle quality
// Equals 4 x kLoopQualUnit (4 x 20.7846 = 83.1384) and is compared with the unscaled vele1 values,
// so the two constants have to change together.
constexpr double kLoopSwapQuality = 83.13843876330611;  // 4 once normalised
constexpr double kLoopQualUnit = 20.784609690826528;        // 12 sqrt(3)
constexpr int kLoopMsurf = 2000, kDegreeBall = 3000;

// What the edges of one iteration call for.
struct LoopCounts {
  int inserted = 0, removed = 0, swapped = 0, moved = 0, changed = 0;
};

// The metric length of the edge (p, q) in the length metric.
double loop_length(const CompactArrays& a, int p, int q) {
  double e[3];
  sub3(&a.coord(1, q), &a.coord(1, p), e);
  return getlenedg_(e, &a.met(1, p), &a.met(1, q), 1);
}

// The data an insertion at the middle of (p, q) would start from.
struct LoopMidpoint {
  double sol = 0.0, dist = 0.0, met[6] = {}, grad[3] = {};
};

// The midpoint of (p, q): the averages of the solution, the wall distance and its gradient (made
// unit), the insertion metric interpolated half and half. The loops make no insertion, so nothing
// keeps these; a gradient without direction there ends the run.
LoopMidpoint loop_midpoint(const ForceCompact& s, const ForceLayers& l, int p, int q, bool volume) {
  LoopMidpoint mid;
  const int ip[2] = {p, q};
  const double w[2] = {0.5, 0.5};
  if (has(s.extra.pval)) mid.sol = 0.5 * (s.extra.pval[p] + s.extra.pval[q]);
  // The two equal weights let interpmet_ combine the end metrics itself; unlike the distance and
  // the solution, the metric is not averaged entry by entry here.
  if (has(s.extra.met2)) interpmet_(2, ip, s.extra.met2, w, mid.met);
  if (has(l.bldist)) mid.dist = 0.5 * (l.bldist[p] + l.bldist[q]);
  if (!has(l.bldgrad)) return mid;
  for (int j = 1; j <= 3; ++j) mid.grad[j - 1] = 0.5 * (l.bldgrad(j, p) + l.bldgrad(j, q));
  const double n2 = dot3(mid.grad, mid.grad);
  // Written as !(n2 > 0) so that a NaN is caught as well as a zero. Gradients (1,0,0) and (-1,0,0)
  // average to zero and end the run; (1,0,0) and (0,1,0) give (0.5,0.5,0) with n2 = 0.5, scaled to
  // about (0.707,0.707,0).
  if (!(n2 > 0.0)) {
    if (volume) {
      kprint("  ## ERROR: BL_ADAPVOL: DISTANCE FUNCTION");
      kprint("            GRADIENT NULL ! ");
    } else {
      kprint("  ## ERROR: BL_ADAPSURF:");
      kprint("  DISTANCE FUNCTION GRADIANT NULL ! ");
    }
    kprint("  NORM ", n2);
    vardoa_internalexit_();
  }
  const double inv = 1.0 / std::sqrt(n2);
  for (double& g : mid.grad) g *= inv;
  return mid;
}

// A layer element above the largest layer number: its lines, then the end of the run.
void wrong_surface_colour(const char* head, const CompactArrays& a, int e, int colour, int limit) {
  kprint(head, colour);
  kprint("  MAX COLOR ", limit);
  kprint("  TET = [", a.intmat(1, e), a.intmat(2, e), a.intmat(3, e), a.intmat(4, e), "]", e);
  vardoa_internalexit_();
}
void wrong_volume_colour(const char* head, int e, int colour, int limit) {
  kprint(head, colour);
  kprint("  MAX COLOR ", limit);
  kprint("  ITET = ", e);
  vardoa_internalexit_();
}

// Edge k of a triangle in the loops' order (2,3), (1,3), (1,2).
void loop_tri_edge(Cols<const int> bface, int f, int k, int& p, int& q) {
  // The edge is the same one tri_edge gives for k, so fsufa(k, f) still links across it; only edge
  // 2 runs the other way, which does not matter to these loops because they use no orientation.
  p = bface(k == 1 ? 2 : 1, f);
  q = bface(k == 3 ? 2 : 3, f);
}

}  // namespace

void bl_unitmsh_(int npoin, int nelem, const ForceCompact& s, Vec1<const double> dopt, double qmax, int& ierr) {
  ierr = 0;
  const CompactArrays& a = s.a;
  std::vector<int> esup(kDegreeBall + 1), ipos(kDegreeBall + 1), tstamp(std::size_t(std::max(nelem, 0)) + 1, 0);
  StampCounter counter;
  DegreeWork w;
  w.mesup = kDegreeBall, w.esup = Vec1<int>(esup.data()), w.ipos = Vec1<int>(ipos.data());
  w.tstamp = Vec1<int>(tstamp.data()), w.counter = &counter;
  am_optdeg_(npoin, nelem, a.intmat, a.esuel, a.lpoib, a.base, w, kDegreeBall);
  kline(" ");
  const double given = at(dopt, Dopt::bl_loop_max_quality), tol = at(dopt, Dopt::bl_loop_quality_tolerance);
  // A zero option keeps the caller's qmax, which is already unscaled. A positive one is in
  // normalised units, so 4 becomes about 83.14, and a negative one lifts the limit to a million
  // units, which in practice means no limit.
  const double q = given == 0.0 ? qmax : given < 0.0 ? 1e6 * kLoopQualUnit : given * kLoopQualUnit;
  kprint("  BL  Quality tolerance ", tol > 0.0 ? tol : 1e6, " Maximal quality ", q * kQualScale);
  am_optdeg_(npoin, nelem, a.intmat, a.esuel, a.lpoib, a.base, w, kDegreeBall);
}

// Counts the operations that the surface edges near the wall call for; coordinates and
// connectivity stay as they are, while the swap marks, the point stamps and `relax` change. An
// early return leaves `relax` untouched.
void bl_adapsurf_(int nelem, int nface, int nsurf, const ForceCompact& s, ForceLayers& l, Vec1<const int> iopt,
                  double& relax, int& ierr) {
  ierr = 0;
  const int mode = at(iopt, Iopt::surface_adaptation);
  if (mode <= 0 && mode != -7) {
    kprint("  BL  Surface Mesh adaptation skipped ");
    return;
  }
  if (nsurf > kLoopMsurf) {
    kprint("  ## WARNING: INCREASE MSURF IN AM_UNITMSH,");
    kprint("              NEEDED ", nsurf);
    kprint("CURRENT VALUE", kLoopMsurf);
    kprint("  => Surface Mesh adaptation skipped ");
    return;
  }
  const CompactArrays& a = s.a;
  std::vector<int> selected(std::size_t(std::max(nsurf, 1)), 0);
  readsurf_(0, nsurf, Vec1<int>(selected.data()));
  auto chosen = [&](int r) { return r >= 1 && r <= nsurf && selected[std::size_t(r - 1)] == 1; };
  auto skipped = [&](int r) { return r >= 1 && r <= nsurf && l.skpsrf[r] == 1; };
  kprint("  BL  Surface Mesh adaptation ", l.sizlay);
  const double size = l.sizlay, near = kLoopSettledLow * l.sizlay;
  // The marks steer the passes: -2 for elements out of play, 1 for those to examine, 0 for settled
  // ones. One point within the layer size of the wall is enough to put an element in play.
  for (int e = 1; e <= nelem; ++e) l.swpmrk[e] = -2;
  int ncons = 0;
  for (int e = 1; e <= nelem; ++e) {
    if (a.intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k)
        if (a.intmat(k, e) > 0 && l.bldist[a.intmat(k, e)] <= size) {
          l.swpmrk[e] = 1;
          break;
        }
    ncons += l.swpmrk[e] == -2;
  }
  if (ncons > 0) kprint("  Constraint tets. ", ncons);
  const int maxcol = at(iopt, Iopt::bl_loop_max_layer);
  for (int it = 1;;) {
    LoopCounts n;
    // the edges of the triangles near the wall
    for (int f = 1; f <= nface; ++f) {
      const int e = a.bface(4, f);
      if (a.bface(1, f) == 0 || e < 1 || e > nelem || l.swpmrk[e] <= 0 || skipped(a.lfasu[f])) continue;
      // A coloured element belongs to the layers and must keep its shape, so it is taken out for
      // the remaining passes. Its colour is checked first, because a value above the largest layer
      // number means corrupt data.
      if (l.tetcon[e] != 0) {
        if (l.tetcon[e] > maxcol)
          wrong_surface_colour("  ## ERROR: AM_ADAPSURF: WRONG BL TET COLOR ", a, e, l.tetcon[e], maxcol);
        l.swpmrk[e] = -2;
        continue;
      }
      for (int k = 1; k <= 3; ++k) {
        int p = 0, q = 0;
        loop_tri_edge(a.bface, f, k, p, q);
        if (p == 0 || q == 0) {
          kprint("  ## ERROR: BL_ADAPSURF: WRONG VERTICES INDEX ");
          kprint("  is ", p, q);
          kprint("  FACE = [", a.bface(1, f), a.bface(2, f), a.bface(3, f), a.bface(4, f), "], num = ", f);
          vardoa_internalexit_();
        }
        if (l.bldist[p] > size && l.bldist[q] > size) continue;
        const int g = a.fsufa(k, f);
        if (g <= 0) {
          report_open(a.bface, f, k, g);
          continue;
        }
        if (!chosen(a.lfasu[f]) || !chosen(a.lfasu[g])) continue;
        // An edge between two constrained points is left alone whatever its length.
        if (l.blcol[p] == 1 && l.blcol[q] == 1) continue;
        const bool both_near = l.bldist[p] < near && l.bldist[q] < near;
        const double len = loop_length(a, p, q);
        if (at(iopt, Iopt::bl_loop_insertion) == 1 && len > kLoopLongEdge) {
          ++n.inserted, ++n.changed;
          loop_midpoint(s, l, p, q, false);
          // One operation per triangle and pass: cutting or removing an edge would invalidate the
          // other two, so they wait. The mark stays at 1 unless an earlier edge of the triangle
          // has settled it.
          break;
        }
        // Two points both closer to the wall than 0.8 of the layer size call for a removal at any
        // length, even when collapsing is switched off by the option.
        if ((at(iopt, Iopt::bl_loop_collapse) == 1 && len < kLoopShortEdge) || both_near) {
          ++n.removed, ++n.changed;
          break;
        }
        if (len >= kLoopSettledLow && len <= kLoopSettledHigh) l.swpmrk[e] = 0;
      }
    }
    // the swap candidates: boundary edges near the wall inside one selected surface
    if (at(iopt, Iopt::bl_loop_swaps) > 0) {
      for (int f = 1; f <= nface; ++f) {
        const int e = a.bface(4, f);
        if (a.bface(1, f) <= 0 || e < 1 || e > nelem) continue;
        if (l.tetcon[e] > maxcol)
          wrong_surface_colour("  ## ERROR: BL_ADAPSURF: WRONG BL TET COLOR ", a, e, l.tetcon[e], maxcol);
        if (l.tetcon[e] != 0) continue;
        const int r = a.lfasu[f];
        for (int k = 1; k <= 3; ++k) {
          int p = 0, q = 0;
          loop_tri_edge(a.bface, f, k, p, q);
          if (p <= 0 || q <= 0 || !chosen(r) || skipped(r) || (l.bldist[p] > size && l.bldist[q] > size)) continue;
          const int g = a.fsufa(k, f);
          if (g <= 0) {
            report_open(a.bface, f, k, g);
            continue;
          }
          // Only an edge with the same reference on both sides qualifies, so lines between
          // surfaces are kept. Swaps are not added to n.changed here, so they do not by themselves
          // call for another pass.
          if (a.lfasu[g] == r) ++n.swapped;
        }
      }
    }
    // the points that would move: those near the wall, free and movable, off the auxiliary list
    if (at(iopt, Iopt::bl_loop_moves) > 0) {
      const int st = l.istamp + 1;
      // Stamping the points of the auxiliary triangles beforehand makes the loop below take them
      // for visited, which keeps them out of the count of moves.
      if (has(s.auxtri))
        for (int t = 1; t <= s.naux; ++t)
          for (int k = 1; k <= 3; ++k)
            if (s.auxtri(k, t) > 0) l.pstamp[s.auxtri(k, t)] = st;
      for (int f = 1; f <= nface; ++f) {
        const int e = a.bface(4, f);
        if (a.bface(1, f) <= 0 || e < 1 || e > nelem || l.swpmrk[e] != 1) continue;
        for (int k = 1; k <= 3; ++k) {
          const int v = a.bface(k, f);
          if (v <= 0 || l.pstamp[v] == st || l.bldist[v] > size) continue;
          l.pstamp[v] = st;
          const int b = a.lpoib[v];
          if (l.blcol[v] == 0 && (b == 0 || a.bconi(4, b) > 1)) ++n.moved;
        }
      }
    }
    double vmin = 0, vmax = 0, qmin = 0, qmax = 0, hmin = 0, amin = 0, amax = 0, fmin = 0, fmax = 0;
    am_prtqua_(0, nface, a.intmat, a.bface, 1, l.tetcon, {}, {}, {}, vmin, vmax, qmin, qmax, hmin, a.farea, a.fqual,
               amin, amax, fmin, fmax);
    if (at(iopt, Iopt::bl_loop_swaps) > 0 || at(iopt, Iopt::bl_loop_moves) != 0)
      kprintf("   BL %10d inserted %10d removed  %10d swapped %10d moved     surface%12.1f%12.1f\n", n.inserted,
              n.removed, n.swapped, n.moved, fmin * kLoopFaceQualScale, fmax * kLoopFaceQualScale);
    else
      kprintf("   BL %10d inserted %10d removed        surface%12.1f%12.1f\n", n.inserted, n.removed,
              fmin * kLoopFaceQualScale, fmax * kLoopFaceQualScale);
    ++it;
    relax *= 0.95;
    // `it` has already been raised, so an option value of 5 allows four passes and leaves `relax`
    // multiplied by 0.95^4, about 0.815; a value of 2 or less gives a single pass. A pass that
    // asks for no change ends the loop sooner.
    if (it >= at(iopt, Iopt::bl_loop_iterations) || n.changed == 0) return;
  }
}

void bl_adapvol_(int& npoin, int mpoin, int& nboun, int& nelem, int melem, int& nface, const ForceCompact& s,
                 ForceLayers& l, Vec1<const int> iopt, double& relax, int& ierr) {
  ierr = 0;
  const CompactArrays& a = s.a;
  RunTimer tcomp, ttotal, tins, tsmoo, tswap;  // each started on creation; the passes accumulate theirs
  auto op = [](RunTimer& t, int code) { fchrono2_(&code, &t.h); };
  for (RunTimer* t : {&tcomp, &tins, &tsmoo, &tswap}) op(*t, 0);
  kprint("  BL  Volume Mesh adaptation ", l.sizlay);
  // Elements are selected out to 1.2 times the layer size, but edges are examined only when an end
  // is closer than the size itself, so the band includes elements just beyond the zone.
  const double size = l.sizlay, reach = kLoopSettledHigh * l.sizlay;
  for (int e = 1; e <= nelem; ++e) {
    l.swpmrk[e] = -2;
    if (a.intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k)
        if (a.intmat(k, e) > 0 && l.bldist[a.intmat(k, e)] <= reach) {
          l.swpmrk[e] = 1;
          break;
        }
  }
  const int maxcol = at(iopt, Iopt::bl_loop_max_layer);
  static constexpr int kEdge[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  int ncomp = 0;
  for (int it = 1;;) {
    LoopCounts n;
    op(tins, 1);
    for (int e = 1; e <= nelem; ++e) {
      if (a.intmat(1, e) == 0 || l.swpmrk[e] <= 0) continue;
      if (l.tetcon[e] >= 1) {
        if (l.tetcon[e] > maxcol)
          wrong_volume_colour("  ## ERROR: BL_ADAPVOL: WRONG BL TET COLOR ", e, l.tetcon[e], maxcol);
        l.swpmrk[e] = -2;
        continue;
      }
      for (const auto& ed : kEdge) {
        const int p = a.intmat(ed[0], e), q = a.intmat(ed[1], e);
        if (p == 0 || q == 0) {
          kprint("  ## ERROR: BL_ADAPVOL: WRONG VERTICES INDEX ");
          kprint("  is ", p, q);
          kprint("   TET = [", a.intmat(1, e), a.intmat(2, e), a.intmat(3, e), a.intmat(4, e), "], num = ", e);
          vardoa_internalexit_();
        }
        // Written with negated comparisons, so an end whose distance is NaN counts as far and
        // cannot bring the edge into play.
        if (!(l.bldist[p] < size) && !(l.bldist[q] < size)) continue;
        const double len = loop_length(a, p, q);
        if (at(iopt, Iopt::bl_loop_insertion) == 1 && len > kLoopLongEdge) {
          ++n.inserted, ++n.changed;
          loop_midpoint(s, l, p, q, true);
          break;
        }
        if (at(iopt, Iopt::bl_loop_collapse) == 1 && len < kLoopShortEdge) {
          ++n.removed, ++n.changed;
          break;
        }
        if (len > kLoopSettledLow && len <= kLoopSettledHigh) l.swpmrk[e] = 0;
      }
    }
    op(tins, 2);
    // Swaps and moves are looked at only in a pass where some edge asked for removal; otherwise
    // both counts stay 0.
    if (n.removed > 0) {
      if (at(iopt, Iopt::bl_loop_swaps) > 0) {
        op(tswap, 1);
        for (int e = 1; e <= nelem; ++e) {
          if (a.intmat(1, e) <= 0 || !(a.vele1[e] > kLoopSwapQuality)) continue;
          if (l.tetcon[e] >= 1) {
            if (l.tetcon[e] > maxcol)
              wrong_volume_colour("  ## ERROR: AM_ADAPVOL: WRONG BL TET COLOR ", e, l.tetcon[e], maxcol);
            l.swpmrk[e] = -2;
            continue;
          }
          // In contrast to the surface loop, a swap candidate counts as a change here and can
          // therefore keep the passes going.
          ++n.swapped, ++n.changed;
        }
        op(tswap, 2);
      }
      if (at(iopt, Iopt::bl_loop_moves) > 0) {
        op(tsmoo, 1);
        const int st = l.istamp + 1;
        for (int e = 1; e <= nelem; ++e) {
          if (a.intmat(1, e) <= 0 || l.swpmrk[e] == 0) continue;
          for (int k = 1; k <= 4; ++k) {
            const int v = a.intmat(k, e);
            if (v <= 0 || l.pstamp[v] >= st || l.bldist[v] > size) continue;
            l.pstamp[v] = st;
            if (a.lpoib[v] != 0) continue;
            if (l.blcol[v] != 0) break;
            ++n.moved;
            // Returns the element to the edge scan of the next pass, even when it had been marked
            // -2, since moving a point changes the lengths of its edges.
            l.swpmrk[e] = 1;
          }
        }
        op(tsmoo, 2);
      }
    }
    double vmin = 0, vmax = 0, qmin = 0, qmax = 0, hmin = 0, amin = 0, amax = 0, fmin = 0, fmax = 0;
    am_prtqua_(nelem, 0, a.intmat, a.bface, 1, l.tetcon, a.vele1, a.vele1, a.vele1, vmin, vmax, qmin, qmax, hmin, {},
               {}, amin, amax, fmin, fmax);
    if (at(iopt, Iopt::bl_loop_swaps) > 0)
      kprintf("   BL %10d inserted %10d removed %10d swapped%10d moved        volume %12.1f%12.1f\n", n.inserted,
              n.removed, n.swapped, n.moved, qmin * kQualScale, qmax * kQualScale);
    else
      kprintf("   BL %10d inserted %10d removed        volume %12.1f%12.1f\n", n.inserted, n.removed,
              qmin * kQualScale, qmax * kQualScale);
    ++it;
    relax *= 0.9;
    // Compacts when less than a tenth of the element room is free: with melem 1000000 and nelem
    // 950000 the value is 5. The 64-bit product avoids an overflow beyond about 21 million free
    // slots, and max(melem, 1) avoids a division by zero.
    if (std::int64_t(melem - nelem) * 100 / std::max(melem, 1) < 10) {
      op(tcomp, 1);
      // A zero means that there is no element to follow, so bl_pack leaves it alone.
      int itet = 0;
      bl_fastmsh4_(npoin, nboun, nelem, nface, s, l, itet);
      ++ncomp;
      op(tcomp, 2);
      bool full = false;
      // Tested right after packing: if the arrays are still full then, no room can be gained and
      // the loop stops with ierr 1. Leaving by break rather than return keeps the timing lines
      // below.
      if (npoin == mpoin) {
        kprint("  ## ERROR: BL_ADAPVOL: CANNOT INSERT");
        kprint("            NEW POINT ", npoin);
        full = true;
      }
      if (nelem == melem) {
        kprint("  ## ERROR: BL_ADAPVOL: CANNOT CREATE NEW ");
        kprint("            ELEMENT ", nelem);
        full = true;
      }
      if (full) {
        ierr = 1;
        break;
      }
    }
    if (it >= at(iopt, Iopt::bl_loop_iterations) || n.changed == 0) break;
  }
  kprint("  Number of mesh compression ", ncomp);
  myflush_(6);
  fprinttime2_("   compression cpu time       ", &tcomp.h, 30);
  ttotal.print("   volume adaptation cpu time ", 30);
  fprinttime2_("     -insertion/collapse      ", &tins.h, 30);
  fprinttime2_("     -point smoothing         ", &tsmoo.h, 30);
  fprinttime2_("     -swaps                   ", &tswap.h, 30);
}
