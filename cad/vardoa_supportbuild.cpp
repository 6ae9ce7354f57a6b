/*
 * Completes a cubic support over the surface triangles once the line edges have their two control
 * points. finish_build lists the boundary edges, takes the points of a line edge from ledgp3
 * through LineEdgeTable, asks the EdgeRule for those of the other edges, gives both to the
 * triangles around the edge in bfap3, and adds one interior point per triangle. line_edge_between
 * and add_line_points serve the earlier walk of the lines. elink changes meaning in between: a
 * line edge by point during the walk, a negated triangle by edge after getedge3_elf_, so the line
 * steps must come first.
 */
#include <cstddef>
#include <initializer_list>

#include "cad/vardoa_cubicsupport.hpp"
#include "cad/vardoa_support_local.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/uti_tool.hpp"

namespace support_local {

namespace {

constexpr int kShellCap = 128;
constexpr int kLineType = 1;

// Local vertex (1..3) of triangle t opposite its edge (a, b); 0 when t does not hold the edge.
int opposite_vertex(const int* t, int a, int b) {
  for (int k = 0; k < 3; ++k) {
    const int x = t[(k + 1) % 3], y = t[(k + 2) % 3];
    if ((x == a && y == b) || (x == b && y == a)) return k + 1;
  }
  return 0;
}

}  // namespace

LineEdgeTable::LineEdgeTable(int nedg, Cols<const int> ledge) {
  int ierr = 0;
  utif_newhybridhashtable_(&t_, nedg > 0 ? nedg : 1, nedg > 0 ? 4 * nedg : 1, ierr);
  if (ierr != 0 || t_ == nullptr) {
    kprint("  ## ERROR: SUPPORT: CANNOT CREATE THE LINE-EDGE TABLE ");
    vardoa_memoryexit_();
  }
  for (int e = 1; e <= nedg; ++e) {
    const int a = ledge(1, e), b = ledge(2, e);
    // The smaller vertex goes first, as in find, so the direction of the edge does not matter:
    // edge 7 joining 9 and 4 is stored as (4, 9, 7).
    const int rec[3] = {a < b ? a : b, a < b ? b : a, e};
    utif_addhybridhashtab_(&t_, kLineType, 3, 2, rec, ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: SUPPORT: CANNOT STORE A LINE EDGE ", e);
      vardoa_memoryexit_();
    }
  }
}

LineEdgeTable::~LineEdgeTable() {
  int ierr = 0;
  utif_freehybridhashtable_(&t_, ierr);
}

int LineEdgeTable::find(int a, int b) const {
  const int key[2] = {a < b ? a : b, a < b ? b : a};
  const HybridHashItem* it = uti_HybridHashTabFind(t_, kLineType, 2, key);
  return it != nullptr ? it->vals[2] : 0;
}

bool append_point(SupportBuild& sb, int& np, const double* p) {
  if (np + 1 > sb.mpoin) return false;
  ++np;
  double* q = sb.coord.col(np);
  for (int i = 0; i < 3; ++i) q[i] = p[i];
  sb.lpoib[np] = 0;
  sb.pmark[np] = 0;
  return true;
}

int line_edge_between(const SupportBuild& sb, int a, int b) {
  const int ea = sb.elink[a], eb = sb.elink[b];
  int e = eb, ierr = 1;
  // ierr starts at 1, so an edge number out of range, which must not index ledge, counts as a
  // failed try and the search goes on from the edge of a.
  if (e >= 1 && e <= sb.nedg) am_edgeinline_(b, a, sb.ledge, e, ierr);
  if (ierr != 0) {
    e = ea;
    if (e >= 1 && e <= sb.nedg) am_edgeinline_(b, a, sb.ledge, e, ierr);
  }
  if (ierr == 0) return e;
  kprint(" cannot find an edge sharing ipoi1,ipoi2 ", b, a);
  for (const int s : {ea, eb}) {
    const bool in = s >= 1 && s <= sb.nedg;
    kprint(" starting edge ", s, " bline ", in ? sb.ledge(1, s) : 0, in ? sb.ledge(2, s) : 0);
  }
  vardoa_internalexit_();
}

bool add_line_points(SupportBuild& sb, int& np, int e, const double* c1, const double* c2) {
  if (!append_point(sb, np, c1)) return false;
  sb.ledgp3(1, e) = np;
  if (!append_point(sb, np, c2)) return false;
  sb.ledgp3(2, e) = np;
  return true;
}

void capacity_error(const char* name, int mpoin, long long need, int& ierr) {
  kprint("  ## ERROR: ", name, ": NOT ENOUGH POINTS MPOIN ", mpoin);
  kprint("  NEEDED ", need);
  ierr = 1;
}

bool finish_build(SupportBuild& sb, int& np, StampCounter& counter, int s1, const char* name, EdgeRule& rule,
                  int& ierr) {
  LineEdgeTable table(sb.nedg, sb.ledge);
  // Stamped before the test on nfa, so the line points carry s1 even in a build without triangles;
  // control points keep the mark 0 given by append_point.
  for (int e = 1; e <= sb.nedg; ++e) {
    sb.pmark[sb.ledge(1, e)] = s1;
    sb.pmark[sb.ledge(2, e)] = s1;
  }
  if (sb.nfa < 1) return false;
  int nse = 0, jerr = 0;
  getedge3_elf_(np, sb.nfa, 0, sb.medge, nse, sb.bface, Cols<const int>(), sb.edges, sb.elink, sb.heads, jerr);
  if (jerr != 0) {
    ierr = 1;
    return false;
  }
  // An upper bound, since nse includes line edges whose points already exist: 4 triangles, 6 edges
  // and 4 points need 4 + 12 + 4 = 20. It is what lets the later appends go unchecked.
  const long long need = (long long)sb.nfa + 2LL * nse + np;
  if (need > sb.mpoin) {
    capacity_error(name, sb.mpoin, need, ierr);
    return false;
  }
  rule.edges_listed(nse);
  for (int f = 1; f <= sb.nfa; ++f) {
    for (int k = 1; k <= 7; ++k) sb.bfap3(k, f) = 0;
    if (sb.bface(1, f) > 0) gnorfa_(0, sb.coord, sb.bface.col(f), sb.norfa.col(f));
  }
  const int np0 = np;
  // Control points of the boundary edges, shared by every triangle around the edge.
  for (int i = 1; i <= nse; ++i) {
    const int a = sb.edges(1, i), b = sb.edges(2, i);
    const int f0 = -sb.elink[i];
    int ca = 0, cb = 0;
    const int e = table.find(a, b);
    if (e != 0) {
      // edges may list the pair in the other direction than ledge; ca has to be the control point
      // next to a, so the two are swapped then.
      const bool same = sb.ledge(1, e) == a;
      ca = same ? sb.ledgp3(1, e) : sb.ledgp3(2, e);
      cb = same ? sb.ledgp3(2, e) : sb.ledgp3(1, e);
      if (ca == 0 || cb == 0) {
        kprint(" an edge with invalid high-order points ...", ca, cb);
        kprint(" edge id ", e, "  bline ", sb.ledge(1, e), sb.ledge(2, e));
        vardoa_internalexit_();
      }
    } else {
      double pa[3], pb[3];
      rule.edge_points(a, b, f0 > 0 ? f0 : 0, table, pa, pb);
      append_point(sb, np, pa);  // within the capacity tested above
      ca = np;
      append_point(sb, np, pb);
      cb = np;
    }
    if (f0 < 1) continue;
    int shell[kShellCap];
    int nsh = 1;
    shell[0] = f0;
    const int k0 = opposite_vertex(sb.bface.col(f0), a, b);
    // A positive neighbour is the one other triangle on the edge, 0 leaves f0 alone, and a
    // negative value has shellhe_ collect the triangles around it.
    const int nb = k0 > 0 ? sb.fsufa(k0, f0) : 0;
    if (nb > 0) {
      shell[nsh++] = nb;
    } else if (nb < 0) {
      int status = 0;
      shellhe_(sb.bface, sb.fsufa, f0, k0, kShellCap, nsh, Vec1<int>(shell), status);
    }
    for (int j = 0; j < nsh; ++j) {
      const int g = shell[j];
      const int* t = sb.bface.col(g);
      const int k = opposite_vertex(t, a, b);
      if (k == 0) {
        kprint(" ** internal : invalid edge number found for p3 triangles ");
        continue;
      }
      // Side (1,2) fills slots 1 and 2, side (2,3) slots 3 and 4, side (3,1) slots 5 and 6, in the
      // triangle's own direction. For t = (5, 8, 9), a = 9, b = 8: k = 1, slot 3, first = 8, so
      // slot 3 gets cb and slot 4 gets ca.
      const int slot = k == 3 ? 1 : (k == 1 ? 3 : 5);
      const int first = t[k == 3 ? 0 : (k == 1 ? 1 : 2)];
      sb.bfap3(slot, g) = first == a ? ca : cb;
      sb.bfap3(slot + 1, g) = first == a ? cb : ca;
    }
  }
  // Interior control points: (b1 + ... + b6)/4 - (V1 + V2 + V3)/6, the centroid when the edge
  // points lie at the thirds.
  for (int f = 1; f <= sb.nfa; ++f) {
    // A triangle with no first vertex still takes a number, its point left at the origin, so the
    // interior point of f is always the f-th after the edge points.
    ++np;
    sb.bfap3(7, f) = np;
    sb.lpoib[np] = 0;
    sb.pmark[np] = 0;
    double* p = sb.coord.col(np);
    for (int i = 0; i < 3; ++i) p[i] = 0.0;
    if (sb.bface(1, f) <= 0) continue;
    bool set = true;
    for (int k = 1; k <= 6; ++k) set = set && sb.bfap3(k, f) > 0;
    for (int i = 0; i < 3; ++i) {
      double v = 0.0;
      if (set) {
        for (int k = 1; k <= 6; ++k) v += sb.coord(i + 1, sb.bfap3(k, f));
        v *= 0.25;
      }
      double c = 0.0;
      for (int k = 1; k <= 3; ++k) c += sb.coord(i + 1, sb.bface(k, f));
      // With edge points at the thirds the six sum to 2S, S being the sum of the vertices, and
      // 2S/4 - S/6 = S/3. If an edge point is missing, the centroid is used directly.
      p[i] = set ? v - c / 6.0 : c / 3.0;
    }
  }
  // Checks: every entry set, every created point used.
  for (int f = 1; f <= sb.nfa; ++f) {
    if (sb.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 7; ++k)
      if (sb.bfap3(k, f) == 0) kprint("  ** internal : ho-face not set ", f, k);
  }
  // This stamp replaces s1 on the triangles' vertices. The checks print and do not change the
  // result.
  const int s3 = counter.fresh();
  for (int f = 1; f <= sb.nfa; ++f) {
    for (int k = 1; k <= 3; ++k)
      if (sb.bface(k, f) > 0) sb.pmark[sb.bface(k, f)] = s3;
    for (int k = 1; k <= 7; ++k)
      if (sb.bfap3(k, f) > 0) sb.pmark[sb.bfap3(k, f)] = s3;
  }
  for (int p = np0 + 1; p <= np; ++p)
    if (sb.pmark[p] != s3) kprint("  ** internal : created point ", p, " not found in p3 element !!!! ");
  return true;
}

}  // namespace support_local
