/*
 * Turns the diagonal signs of a layer prism into one of six configurations, cuts the prism into
 * three tetrahedra by table, and reads such tetrahedra back from a cut mesh. Sign triples are
 * matched in config_of, whose number from 1 then picks rows of the shell, turn and split tables,
 * so these must keep one common order. On the way back, subtet_ collects the tetrahedra of an
 * element by colour, ordtet_ and ordtetgen_ sort them by their counts of lower and upper points,
 * and subtet2_ rebuilds the prism points while walking up from the wall triangle. No state is kept
 * between calls.
 */
#include "kernel/legacy/am_prismcfg.hpp"

#include <algorithm>
#include <cstdlib>

#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {

// The side signs of each configuration, the tetrahedra holding each side's diagonal, and the prism
// numbering each configuration turns to (its tetrahedra are those of configuration 1 or 4 in it).
constexpr int kValid[6][3] = {{1, 1, -1}, {1, -1, 1}, {-1, 1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}};
// Each row adds up to 7: one diagonal lies in all three tetrahedra, the other two in two each.
// Configuration 1 splits into (1,2,3,6), (1,5,2,6), (1,5,6,4), where 1-5 occurs twice, 2-6 twice
// and 1-6 three times, hence 2, 2, 3.
constexpr int kShell[6][3] = {{2, 2, 3}, {2, 3, 2}, {3, 2, 2}, {3, 2, 2}, {2, 2, 3}, {2, 3, 2}};
constexpr int kTurn[3][6] = {{1, 2, 3, 4, 5, 6}, {3, 1, 2, 6, 4, 5}, {2, 3, 1, 5, 6, 4}};
// Tetrahedra of configurations 1-3 and 4-6 in the turned numbering (a..f = 1..6).
constexpr int kSplit[2][3][4] = {{{1, 2, 3, 6}, {1, 5, 2, 6}, {1, 5, 6, 4}}, {{1, 2, 3, 5}, {1, 5, 3, 6}, {1, 5, 6, 4}}};
// Bottom edge of side face k from position kLnoEdPri[k][0] to kLnoEdPri[k][1] of the triangle.
constexpr int kLnoEdPri[3][2] = {{1, 3}, {3, 2}, {2, 1}};

int config_of(const int* o) {
  for (int c = 0; c < 6; ++c)
    if (o[0] == kValid[c][0] && o[1] == kValid[c][1] && o[2] == kValid[c][2]) return c + 1;
  return 0;
}

void tet_line(Cols<const int> intmat, int t) {
  kprint(" TET ", t, "=", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t));
}

void prism_line(const int* prism) {
  kprint("  CURRENT PRISM ", prism[0], prism[1], prism[2], prism[3], prism[4], prism[5]);
}

// The lower-to-upper order of a layer element's tetrahedra from their (lower, upper) counts: first
// the most lower points, last the most upper points, the middle the first other of entries 1-3.
void order_by_counts(int ntet, int* list, const int* nlow, const int* nup) {
  // With lower counts 2, 1, 3 and upper counts 2, 3, 1, first becomes 2 and last 1, which leaves
  // entry 0 for the middle.
  int first = 0, last = 0;
  for (int i = 1; i < ntet; ++i) {
    if (nlow[i] > nlow[first]) first = i;
    if (nup[i] > nup[last]) last = i;
  }
  // The numbers are read out before the first write because the list is reordered in place.
  const int f = list[first], l = list[last];
  if (ntet == 2) {
    list[0] = f, list[1] = l;
    return;
  }
  int mid = -1;
  for (int i = 0; i < 3 && mid < 0; ++i)
    if (i != first && i != last) mid = i;
  if (mid < 0) {
    kline("  ## ERROR: ORDTET: PLEASE REPORT ");
    stop_gen_();
  }
  const int m = list[mid];
  list[0] = f, list[1] = m, list[2] = l;
}

[[noreturn]] void wrong_colour(Cols<const int> intmat, Vec1<const int> col, int t) {
  kline("  ## ERROR: ORDTET: WRONG POINT COLOR IN BL-TET ");
  kprint("  TET ", t, "=", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t));
  kprint("  COLOR ", col[intmat(1, t)], col[intmat(2, t)], col[intmat(3, t)], col[intmat(4, t)]);
  stop_gen_();
}

}  // namespace

void getconfig_(const int* orient, int& iconf) { iconf = config_of(orient); }

void getshellconfig_(const int* orient, int& iconf, int* nsh) {
  iconf = config_of(orient);
  if (iconf == 0) {
    kline("  ## ERROR: GETSHELLCONFIG: INVALID DECOMPOSITION ");
    kprint("  CONFIG ", 0, " ORIENTATION ", orient[0], orient[1], orient[2]);
    stop_gen_();
  }
  for (int k = 0; k < 3; ++k) nsh[k] = kShell[iconf - 1][k];
}

void getorien_(int nedge, const int* face, const int* esufa, const int* edge, const int* ldiag, int* orient) {
  const Cols<const int> ed(edge, 2);
  for (int i = 0; i < 3; ++i) {
    // Side 1 stands on t1-t3, so it reads esufa entry 2, the edge opposite t2.
    const int e = esufa[kEdgPri[i] - 1];
    if (e < 1 || e > nedge) {
      kprint("  ## ERROR: GETORIEN: INVALID EDGE NUMBER ", e);
      kprint("  FACE     ", face[0], face[1], face[2]);
      kprint("  ESUFA    ", esufa[0], esufa[1], esufa[2]);
      stop_gen_();
    }
    const int u = face[kLnoEdPri[i][0] - 1], w = face[kLnoEdPri[i][1] - 1];
    // The stored sign belongs to the edge's own direction. A diagonal from u to the top of w is +1
    // read from u and -1 read from w, so an edge kept as (w, u) has its sign flipped.
    if (ed(1, e) == u) {
      orient[i] = ldiag[e - 1];
    } else if (ed(1, e) == w) {
      orient[i] = -ldiag[e - 1];
    } else {
      kline("  ## ERROR:  GETORIEN: INVALID EDGE ");
      kprint("  EDGE IN PRISM  ", u, w);
      kprint("  EDGE FROM FACE ", ed(1, e), ed(2, e));
      stop_gen_();
    }
  }
}

void isvalid_(int ld, int, int, int iface, const int* bface, const int* esufa, const int* edge, const int* ldiag,
              int& iconf) {
  // Edge k runs here from vertex k + 1 to vertex k + 2, the reverse of the sides in getorien_. The
  // numbers therefore differ: signs (1, 1, -1), configuration 1 here, are (-1, -1, 1) there,
  // configuration 5. Only a zero means the same in both, so this number does not fit pris2tet_
  // with a prism numbered as in getorien_.
  static constexpr int kFirst[3] = {2, 3, 1};
  const Cols<const int> bf(bface, ld), es(esufa, ld), ed(edge, 2);
  int s[3];
  for (int k = 1; k <= 3; ++k) {
    const int e = es(k, iface);
    s[k - 1] = ed(1, e) == bf(kFirst[k - 1], iface) ? ldiag[e - 1] : -ldiag[e - 1];
  }
  iconf = config_of(s);
}

void pris2tet_(const int* prism, int ibot, int itop, int iconf, int t1, int* tet, int* neigh, int& ierr) {
  ierr = 1;
  if (iconf < 1 || iconf > 6) return;
  ierr = 0;
  // Configuration 5 takes turn row 1 and split 1: its first tetrahedron (1,2,3,5) in the turned
  // numbering becomes (P3, P1, P2, P4).
  const int* turn = kTurn[(iconf - 1) % 3];
  const int(*split)[4] = kSplit[(iconf - 1) / 3];
  for (int t = 0; t < 3; ++t)
    for (int j = 0; j < 4; ++j) tet[4 * t + j] = prism[turn[split[t][j] - 1] - 1];
  const int t2 = t1 + 1, t3 = t1 + 2;
  // Entry j is the neighbour across the face opposite vertex j. In configuration 1 the first
  // tetrahedron (1,2,3,6) has -ibot opposite 6 and t2 opposite 3, across (1,2,6). Turning renames
  // the points but keeps their slots, so one table serves three configurations; reordering
  // vertices in kSplit would need the same change here.
  const int n13[3][4] = {{0, 0, t2, -ibot}, {0, t1, t3, 0}, {-itop, 0, 0, t2}};
  const int n46[3][4] = {{0, t2, 0, -ibot}, {0, 0, t3, t1}, {-itop, 0, 0, t2}};
  const int(*n)[4] = iconf <= 3 ? n13 : n46;
  for (int t = 0; t < 3; ++t)
    for (int j = 0; j < 4; ++j) neigh[4 * t + j] = n[t][j];
}

void ppermut_(const int* prism, int* turned) {
  // The two arrays must not overlap, since entry 0 would be overwritten before entry 1 reads it.
  // One turn takes configuration 3 to 2, 2 to 1 and 1 to 3, and likewise 6 to 5, 5 to 4 and 4 to
  // 6.
  for (int j = 0; j < 6; ++j) turned[j] = prism[kTurn[1][j] - 1];
}

void subtet_(int ld, int, int itet, const int* intmat, const int* esuel, const int* lprism, int& nt, int* list) {
  const Cols<const int> tm(intmat, ld), ev(esuel, ld);
  const Vec1<const int> col(lprism);
  nt = 0;
  if (col[itet] < 1) return;
  list[0] = itet;
  nt = 1;
  auto gather = [&](int from) {
    for (int j = 1; j <= 4; ++j) {
      const int n = ev(j, from);
      // Values of 0 or below name no tetrahedron and must be dropped before n is used as an index.
      if (n <= 0 || col[n] != col[itet]) continue;
      bool seen = false;
      for (int i = 0; i < nt; ++i) seen = seen || list[i] == n;
      if (seen) continue;
      if (nt == 3) {
        kline("  ## ERROR: SUBTET: TOO MANY TETS FOR A PRISM ");
        for (int i = 0; i < nt; ++i)
          kprint(" TET ", list[i], "=", tm(1, list[i]), tm(2, list[i]), tm(3, list[i]), tm(4, list[i]), " COL ",
                 col[list[i]]);
        kprint("  ANOTHER TET FOUND ", n);
        kprint(" TET ", n, "=", tm(1, n), tm(2, n), tm(3, n), tm(4, n), " COL ", col[n]);
        stop_gen_();
      }
      list[nt++] = n;
    }
  };
  gather(itet);
  // From an end tetrahedron the first pass finds just the middle one, so a second pass goes on
  // from there and meets itet again, which the seen test drops. From the middle one both ends are
  // found at once.
  if (nt == 2) gather(list[1]);
}

void isvalidtet_(const int* v, int& flag) {
  flag = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      if (v[i] == v[j]) return;
  flag = 1;
}

void ordtetgen_(int ld, int, int, const int* blcol, const int* intmat, int ntet, int* list) {
  if (ntet < 2) return;
  const Cols<const int> tm(intmat, ld);
  const Vec1<const int> col(blcol);
  // Taking the lowest colour from the first tetrahedron lets this work between any two layers:
  // colours 4, 4, 4, 5 count as 3 lower and 1 upper.
  int c = col[tm(1, list[0])];
  for (int j = 2; j <= 4; ++j) c = std::min(c, col[tm(j, list[0])]);
  if (c < 1) wrong_colour(tm, col, list[0]);
  int nlow[3] = {0, 0, 0}, nup[3] = {0, 0, 0};
  const int n = std::min(ntet, 3);
  for (int i = 0; i < ntet; ++i) {
    int lo = 0, up = 0;
    for (int j = 1; j <= 4; ++j) {
      const int cj = col[tm(j, list[i])];
      if (cj < c) wrong_colour(tm, col, list[i]);
      lo += cj == c;
      up += cj > c;
    }
    if (i < n) nlow[i] = lo, nup[i] = up;
  }
  order_by_counts(n, list, nlow, nup);
}

void ordtet_(int ld, int, int, const int* blcol, const int* intmat, int ntet, int* tets) {
  if (ntet <= 1) return;
  const Cols<const int> tm(intmat, ld);
  const Vec1<const int> col(blcol);
  int nlow[3] = {0, 0, 0}, nup[3] = {0, 0, 0};
  const int n = std::min(ntet, 3);
  for (int i = 0; i < n; ++i)
    for (int j = 1; j <= 4; ++j) {
      const int cj = col[tm(j, tets[i])];
      if (cj != 1 && cj != 2) wrong_colour(tm, col, tets[i]);
      nlow[i] += cj == 1;
      nup[i] += cj == 2;
    }
  order_by_counts(n, tets, nlow, nup);
}

void subtet2_(int ld, int, int, int, int iface, int, const int* srfflag, const int* bface, int, const int* lfasu,
              int refoff, const int* intmat, const int* esuel, const int* lprism, const int* blcol, int& ntet,
              int* tets, int* prism, int* pyram, int& ierr) {
  const Cols<const int> bf(bface, ld), tm(intmat, ld), ev(esuel, ld);
  const Vec1<const int> ref(lfasu), flag(srfflag), pcol(lprism), col(blcol);
  const int k = iface;
  // A zero in P4..P6 marks an upper place still open; the pyramid and third-tetrahedron steps
  // below search for it.
  for (int j = 3; j < 6; ++j) prism[j] = 0;
  for (int j = 0; j < 4; ++j) pyram[j] = 0;
  auto face_line = [&](const char* head) { kprint(head, k, "=", bf(1, k), bf(2, k), bf(3, k)); };
  // The reference is compared with refoff before it indexes the surface flags, which keeps cap
  // references out of that lookup.
  if (bf(1, k) <= 0 || ref[k] >= refoff || flag[ref[k]] != 1) {
    prism[0] = prism[1] = prism[2] = 0;
    ntet = 0;
    ierr = 1;
    return;
  }
  const int t1 = bf(4, k);
  if (t1 < 1) {
    prism[0] = prism[1] = prism[2] = 0;
    ntet = 0;
    ierr = 2;
    return;
  }
  tets[0] = t1;
  ntet = 1;
  const int c = pcol[t1];
  int n1 = 0, n2 = 0, jt = 0, u = 0, jn = 0, w = 0;
  bool on = false;
  for (int j = 1; j <= 4; ++j) {
    const int v = tm(j, t1), n = ev(j, t1);
    n1 += col[v] == 1;
    if (col[v] == 2) ++n2, jt = j, u = v;
    if (n < 0 && -n == k) on = true;
    // jn is the slot of t1 whose opposite face leads into the same element, and w the wall point
    // in that slot.
    if (n > 0 && pcol[n] == c) jn = j, w = v;
  }
  // This exit leaves ntet at 1 and the owner in tets, so ierr has to be checked before the result
  // is used.
  if (!on) {
    prism[0] = prism[1] = prism[2] = 0;
    kline("  ## ERROR: SUBTET2: WRONG DATA BASE ");
    ierr = 3;
    return;
  }
  if (n1 != 3 || n2 != 1) {
    kline("  ## ERROR: SUBTET2: STRANGE CONFIGURATION ");
    kprint("  PLEASE REPORT ", t1, "=", tm(1, t1), tm(2, t1), tm(3, t1), tm(4, t1));
    kprint("  COLORS ", col[tm(1, t1)], col[tm(2, t1)], col[tm(3, t1)], col[tm(4, t1)]);
    kprint("  FACE NBR ", jt, " N-COLOR1 ", n1, " N-COLOR2 ", n2);
    prism_line(prism);
    tet_line(tm, t1);
    stop_gen_();
  }
  for (int q = 0; q < 3; ++q) prism[q] = tm(kTetFace[jt - 1][q], t1);
  if (jn == 0) {
    prism[3] = prism[4] = prism[5] = u;
    ierr = 0;
    return;
  }
  // The wall point that the next tetrahedron lacks is the one under u. In configuration 1, t1 is
  // (P1,P2,P3,P6) and shares (P1,P2,P6) with its neighbour, so w is P3 and u goes to P6.
  for (int i = 0; i < 3; ++i)
    if (prism[i] == w) prism[i + 3] = u;
  const int t2 = ev(jn, t1);
  if (tm(1, t2) <= 0 || pcol[t2] != c) {
    kprint("  ## ERROR: WRONG TET IN PRISM/PYRAMID ", t2);
    prism_line(prism);
    tet_line(tm, t1);
    stop_gen_();
  }
  tets[1] = t2;
  ntet = 2;
  int u2 = 0, jc = 0, t3 = 0;
  for (int j = 1; j <= 4; ++j) {
    const int v = tm(j, t2), n = ev(j, t2);
    if (col[v] == 2 && v != u) u2 = v;
    // The way out of t2 is either a cap face, which ends a pyramid, or a further tetrahedron of
    // the same colour other than t1; jc is the slot opposite that face.
    if (n < 0 && ref[-n] == ref[k] + refoff) jc = j, t3 = 0;
    if (n > 0 && pcol[n] == c && n != t1) jc = j, t3 = n;
  }
  if (u2 == 0 || jc == 0) {
    kline("  ## ERROR: SUBTET2; MISSING A TET ");
    face_line("  FACE ");
    prism_line(prism);
    tet_line(tm, t1);
    tet_line(tm, t2);
    stop_gen_();
  }
  // The same rule one step up: the point opposite the way out lies under the new upper point. For
  // t2 = (P1,P5,P2,P6) with t3 across (P1,P5,P6), opp is P2 and u2 goes to P5.
  const int opp = tm(jc, t2);
  int at = -1;
  for (int i = 0; i < 3 && at < 0; ++i)
    if (prism[i] == opp) at = i;
  if (at < 0) {
    kline("  ## ERROR: SUBTET2: NO NEIGBOR FOUND FOR PRISM ");
    prism_line(prism);
    face_line("  FROM FACE ");
    prism_line(prism);
    tet_line(tm, t1);
    tet_line(tm, t2);
    stop_gen_();
  }
  prism[at + 3] = u2;
  if (t3 == 0) {
    ierr = 0;
    // The row belongs to the wall point that has no upper point of its own, which becomes the
    // apex; with P4 open the pyramid is (P3,P2,P5,P6) with apex P1.
    static constexpr int kPyr[3][5] = {{3, 2, 5, 6, 1}, {1, 3, 6, 4, 2}, {2, 1, 4, 5, 3}};
    for (int e = 0; e < 3; ++e) {
      if (prism[e + 3] != 0) continue;
      for (int j = 0; j < 5; ++j) pyram[j] = prism[kPyr[e][j] - 1];
      prism[e + 3] = u2;
      break;
    }
    return;
  }
  tets[2] = t3;
  ntet = 3;
  for (int j = 1; j <= 4; ++j) {
    const int v = tm(j, t3);
    // Of the upper points of t3, two are already placed, so the remaining one fills the last open
    // place, P4 in the example of configuration 1.
    if (col[v] != 2 || v == u || v == u2) continue;
    for (int e = 3; e < 6; ++e)
      if (prism[e] == 0) {
        prism[e] = v;
        break;
      }
    ierr = 0;
    return;
  }
  kline("  ## ERROR: SUBTET3: CANNOT FIND LAST PRISM POINT ");
  face_line("  FROM FACE ");
  prism_line(prism);
  tet_line(tm, t1);
  tet_line(tm, t2);
  tet_line(tm, t3);
  stop_gen_();
}
