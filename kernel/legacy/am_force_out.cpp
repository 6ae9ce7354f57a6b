#include "kernel/legacy/am_force_out.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/geometry/am_selfcross.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "kernel/swap/am_swapall.hpp"
#include "kernel/swap/am_swapfr.hpp"
#include "kernel/topo/am_toponm.hpp"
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

// ---- the two-part output ------------------------------------------------------------------------

namespace {

// The edge k (1..3) of a triangle: its points in the edge's order (2,3), (3,1), (1,2).
void tri_edge(Cols<const int> bface, int f, int k, int* e) {
  e[0] = bface(k % 3 + 1, f);
  e[1] = bface((k + 1) % 3 + 1, f);
}

bool flagged(const ForceOutMesh& m, int r) { return r >= 1 && m.rflag[r] == 1; }

// A new triangle on the top of the layers.
bool top_face(const ForceOutMesh& m, int f) {
  return f > m.nfr0 && m.lfasu[f] > m.irefnew && flagged(m, m.lfasu[f] - m.irefnew);
}

// Whether triangle f has an edge without a single triangle across it (reported).
bool open_edge(const ForceOutMesh& m, int f) {
  bool bad = false;
  for (int k = 1; k <= 3; ++k) {
    if (m.fsufa(k, f) > 0) continue;
    int e[2];
    tri_edge(m.bface, f, k, e);
    kprint("  ## ERROR: OPEN OR NON-MANIFOLD EDGE ", e[0], e[1], " OF TRIANGLE ", f, " LINK ", m.fsufa(k, f));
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

int transblmsh_(const ForceOutMesh& m, ForceParts& p) {
  bool bad = false;
  for (int f = m.nfr0 + 1; f <= m.nface; ++f)
    if (m.bface(1, f) >= 1 && top_face(m, f)) bad = open_edge(m, f) || bad;
  if (bad) {
    kprint("  ## ERROR: TRANSBLMESH: TOP SURFACE NOT CLOSED, NO OUTPUT ");
    return 1;
  }
  for (int v = 1; v <= m.npoin; ++v) p.ptnum[v] = 0;
  p.nf1 = 0;
  for (int f = 1; f <= m.nface; ++f) {
    p.facnum[f] = 0;
    if (m.bface(1, f) < 1 || (f <= m.nfr0 && !flagged(m, m.lfasu[f]))) continue;
    p.facnum[f] = ++p.nf1;
    for (int k = 1; k <= 3; ++k) p.ptnum[m.bface(k, f)] = 1;
  }
  p.ne1 = 0;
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
      if (inner && g >= f) continue;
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

int tagpart2_(const ForceOutMesh& m, ForceParts& p) {
  const int s = ++p.fcount;
  for (int f = 1; f <= m.nface; ++f) p.p2flag[f] = 1;
  // flood from the walls, never across an interface edge
  int next = 1;
  for (;;) {
    while (next <= m.nfr0 &&
           (m.bface(1, next) < 1 || !flagged(m, m.lfasu[next]) || p.fstamp[next] == s))
      ++next;
    if (next > m.nfr0) break;
    int ns = 0;
    p.stack[++ns] = next;
    while (ns > 0) {
      const int f = p.stack[ns--];
      if (p.fstamp[f] == s) continue;
      p.fstamp[f] = s;
      p.p2flag[f] = 0;
      if (open_edge(m, f)) {
        kprint("  ## ERROR: TAGPART2: SURFACE NOT CLOSED, PART 2 NOT WRITTEN ");
        return 1;
      }
      for (int k = 1; k <= 3; ++k) {
        const int g = m.fsufa(k, f);
        if (p.fstamp[g] == s) continue;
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
  auto number = [&](int v) {
    if (p.p2num[v] != -1) return;
    p.p2num[v] = ++p.np2;
    p.p2list[p.np2] = v;
  };
  for (int f = m.nfr0 + 1; f <= m.nface; ++f)
    if (p.p2flag[f] == 1 && m.lfasu[f] >= m.irefnew)
      for (int k = 1; k <= 3; ++k) number(m.bface(k, f));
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

constexpr int kForceTries = 20, kForceBallFr = 300, kForceShell = 1000;

void fo_cross(const double* u, const double* v, double* w) {
  w[0] = u[1] * v[2] - u[2] * v[1];
  w[1] = u[2] * v[0] - u[0] * v[2];
  w[2] = u[0] * v[1] - u[1] * v[0];
}

// Whether the segment (c, d) crosses (a, b): each separates the other's ends.
bool segments_cross(Cols<const double> x, int a, int b, int c, int d) {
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

// The new elements ne0 + 1..nelem: free, germs of their points, their boundary triangles germs of
// their boundary points. Whether one of those triangles holds (a, b).
bool adopt_new(ForceEdgeMesh& g, int ne0, int a, int b) {
  bool made = false;
  for (int e = ne0 + 1; e <= g.nelem; ++e) {
    g.swpmrk[e] = 1;
    if (g.intmat(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k) g.base[g.intmat(k, e)] = e;
    for (int j = 1; j <= 4; ++j) {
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
  ierr = 1;
  if (g.lpoib[a] == 0 || g.lpoib[b] == 0) {
    kprint("  ## ERROR: BL_FORCE: WRONG BOUNDARY EDGES ", a, b);
    vardoa_internalexit_();
  }
  double u[3];
  sub3(&g.coord(1, b), &g.coord(1, a), u);
  if (dot3(u, u) <= 0.0) {
    kprint("  ## ERROR: FORBDRYEDGE: POINTS TO CLOSE ", dot3(u, u));
    vardoa_internalexit_();
  }
  std::vector<int> fsup(kForceBallFr + 1), ipos(kForceBallFr + 1), esue(kForceShell + 1), ledg(kForceShell + 1);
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
      const int c = g.bface(ka % 3 + 1, t), d = g.bface((ka + 1) % 3 + 1, t);
      if (!segments_cross(g.coord, a, b, c, d)) continue;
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
      if (e2 != a && e2 != b) continue;
      int nesue = 0, herr = 0, open = 0, sidetet[2] = {0, 0}, sidefac[2] = {0, 0};
      shell3_(g.intmat, g.esuel, g.estamp, *g.counter, c, d, g.bface(4, t), kForceShell, nesue,
              Vec1<int>(esue.data()), Vec1<int>(ledg.data()), herr, 0, open, sidetet, sidefac);
      if (herr != 0) {
        kprint("  ## ERROR: FORBDRYEDG: SHELL3 FAILS ON ", c, d);
        vardoa_internalexit_();
      }
      for (int tries = 1; tries <= nesue && !swapped; ++tries) {
        const int e = esue[std::size_t(myirand_(*g.rng, 1, nesue) - 1)];
        if (g.intmat(1, e) <= 0) continue;
        const int ne1 = g.nelem;
        int nerng2 = 0, werr = 0;
        swapalle_(3, 4, g.melem, 0, 0, 0, e, g.npoin, g.nelem, g.nface, g.coord.data(), g.met.data(),
                  g.intmat.data(), g.esuel.data(), g.bface.data(), g.fsufa.data(), g.lfasu.data(), g.estamp.data(),
                  g.volel.data(), g.quael.data(), g.hgt.data(), g.swpmrk.data(), 0, -1.0, nerng2, werr);
        if (werr == 0) {
          adopt_new(g, ne1, a, b);
          swapped = true;
        }
      }
    }
    if (!swapped) return;
  }
}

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
  m.nelem = g.nelem, m.nface = g.nface;
  return tagpart2_(m, p);
}

// ---- the layer surface scan ---------------------------------------------------------------------

namespace {
constexpr int kLayerMsurf = 2000, kLayerBall = 3000, kLayerEdges = 500, kLayerPasses = 9;
}  // namespace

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
    StampCounter counter(l.istamp);
    for (int pass = 1; pass <= kLayerPasses; ++pass) {
      for (int e = 1; e <= nelem; ++e) l.swpmrk[e] = 1;
      kprint(" sizlay ", l.sizlay);
      kprint(" nplay  ", l.nplay);
      for (int f = 1; f <= nface; ++f) {
        const int e = a.bface(4, f);
        if (a.bface(1, f) == 0 || e < 1 || e > nelem || l.swpmrk[e] <= 0 || l.skpsrf[a.lfasu[f]] == 0) continue;
        for (int k = 1; k <= 3; ++k) {
          const int v = a.bface(k, f);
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
  if (has(l.bldist)) written = gmfwrtsol_("color.solb", 3, 1, npoin, Cols<const double>(l.bldist.data(), 1)) && written;
  return written ? 0 : 2;
}
