/*
 * Closes the holes that deleted tetrahedra leave in the element arrays and keeps every list and
 * link in step with the new numbers. A slot counts as live while its first vertex is positive. One
 * route fills holes with tetrahedra taken from the end and repairs just the links around each one
 * moved; the other slides all live ones down in order and renumbers through a map. Both clean the
 * caller's lists before moving anything, while the table still tells dead entries from live ones,
 * and renumber them afterwards.
 */
#include "kernel/cavity/am_locvol_cmp.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void cmparray_(int nnode, int n, int& count, const int* element, int* list) {
  if (count <= 0) return;
  Cols<const int> el(element, nnode);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const int e = list[i];
    // The range test must come first, since e indexes the table. Writing in place is sound because
    // kept never passes i.
    if (e >= 1 && e <= n && el(1, e) > 0) list[kept++] = e;
  }
  count = kept;
}

// The new position is the kept count as it stood at the last live entry within the old one. With
// list 5, 7, 9, 2, entry 7 dead and position 3, the list becomes 5, 9, 2 and position 2. An empty
// list leaves position untouched.
void cmparray1_(int n, int& position, int& count, Cols<const int> elem, Vec1<int> list) {
  if (count <= 0) return;
  int k = 0, kpos = 0;
  for (int i = 1; i <= count; ++i) {
    const int e = list[i];
    if (e >= 1 && e <= n && elem(1, e) > 0) {
      list[++k] = e;
      if (i <= position) kpos = k;
    }
  }
  count = k;
  position = kpos;
}

void cmparrayidx_(int n, int start, int& end, Cols<const int> elem, StampCounter& stamp, Vec1<int> marks,
                  Vec1<int> list) {
  if (end <= 0) return;
  const int mk = stamp.fresh();
  int k = 0;
  // Reading starts past the first start entries while writing starts at 1, so those entries are
  // overwritten. With start 2 and live entries 7, 7, 4 in positions 3 to 5, the list becomes 7, 4
  // and end 2.
  for (int i = std::max(start, 0) + 1; i <= end; ++i) {
    const int e = list[i];
    if (e < 1 || e > n || elem(1, e) <= 0 || marks[e] == mk) continue;
    marks[e] = mk;
    list[++k] = e;
  }
  end = k;
}

namespace {

// The moves of a long free list reach all over a large table, and each waits on its misses: the
// loop asks for the slot and the tetrahedron of the move kMoveAhead further on, and for the
// neighbours of the one half as far (its rows have come by then), so that the misses overlap. The
// look-ahead follows the lists as they stand (a skipped slot only wastes a request); a prefetch
// changes no result.
constexpr int kMoveAhead = 16;

// Copies element g (vertices, neighbours, its integer and three real attributes) into slot o.
void move_record(int nnode, int* intmat, int* esuel, int* coltet, double* velem, double* vele1, double* helem, int g,
                 int o) {
  // Links held by neighbours and boundary triangles still name g afterwards; the callers must
  // redirect them.
  Cols<int> tm(intmat, nnode), vs(esuel, nnode);
  for (int k = 1; k <= 4; ++k) {
    tm(k, o) = tm(k, g);
    vs(k, o) = vs(k, g);
  }
  velem[o - 1] = velem[g - 1];
  vele1[o - 1] = vele1[g - 1];
  helem[o - 1] = helem[g - 1];
  coltet[o - 1] = coltet[g - 1];
}

}  // namespace

void cmprestetfast_(msh*, int, int nnode, int, int, int, int& nelem, int, const double*, int* intmat, int* esuel,
                    int* bface, int* fsufa, const int*, int, int* lelem, int* coltet, int* base, double* velem,
                    double* vele1, double* helem, int& n1, int* list1, int& n2, int* list2, int iextra, int* extra,
                    int& nfree, int* lfree, int* memspace) {
  // Without a free slot the two lists are left as they are too.
  if (nfree < 1) return;
  Cols<int> tm(intmat, nnode), vs(esuel, nnode), bf(bface, nnode), fs(fsufa, nnode);
  cmparray_(nnode, nelem, n1, intmat, list1);
  cmparray_(nnode, nelem, n2, intmat, list2);
  const int nslots = nfree;
  bool internal = false;
  // Example: nelem 10, lfree 3, 9. Tetrahedron 10 moves to 9, then 9 moves on to 3, and nelem ends
  // at 8.
  int g = nelem;
  int top = nfree;  // free slots still to use: lfree[0 .. top-1]
  for (;;) {
    while (g >= 1 && tm(1, g) <= 0) --g;
    int o = 0;
    while (top > 0 && o == 0) {
      const int s = lfree[--top];
      // A slot at or above g lies past the new end and needs no filling. When g reaches 0 every
      // slot fails here, which ends the main loop.
      if (s >= g || s < 1) continue;
      if (tm(1, s) > 0) {
        kprint("  *** internal error replacing an existing tet ", s);
        internal = true;
        continue;
      }
      o = s;
    }
    if (o == 0) break;
    if (top >= kMoveAhead) {
      const int sa = lfree[top - kMoveAhead], ga = std::max(g - kMoveAhead, 1);
      if (sa >= 1) {
        __builtin_prefetch(tm.col(sa), 1);
        __builtin_prefetch(vs.col(sa), 1);
        __builtin_prefetch(&velem[sa - 1], 1);
        __builtin_prefetch(&vele1[sa - 1], 1);
        __builtin_prefetch(&helem[sa - 1], 1);
        __builtin_prefetch(&coltet[sa - 1], 1);
        __builtin_prefetch(&lelem[sa - 1], 1);
      }
      __builtin_prefetch(tm.col(ga));
      __builtin_prefetch(vs.col(ga));
      const int gb = std::max(g - kMoveAhead / 2, 1);
      for (int k = 1; k <= 4; ++k)
        if (vs(k, gb) > 0) __builtin_prefetch(vs.col(vs(k, gb)), 1);
    }
    move_record(nnode, intmat, esuel, coltet, velem, vele1, helem, g, o);
    // Links are repaired before the next move, so a neighbour moved later carries the right
    // numbers with it. A positive entry is a tetrahedron, a negative one the boundary triangle of
    // that number negated.
    for (int k = 1; k <= 4; ++k) {
      const int nb = vs(k, o);
      if (nb > 0) {
        bool found = false;
        for (int j = 1; j <= 4 && !found; ++j)
          if (vs(j, nb) == g) {
            vs(j, nb) = o;
            found = true;
          }
        if (!found) {
          kprint("  **** internal error : invalid data base volume ", g, nb);
          internal = true;
        }
      } else if (nb < 0) {
        const int f = -nb;
        if (bf(4, f) == g) {
          bf(4, f) = o;
        } else if (fs(4, f) == g) {
          fs(4, f) = o;
        } else {
          kprint("  **** internal error : invalid data base surface ", g, f);
          internal = true;
        }
      }
      base[tm(k, o) - 1] = o;
    }
    if (iextra > 0) extra[o - 1] = extra[g - 1];
    // The negative value both marks the slot as vacated and records where its tetrahedron went.
    tm(1, g) = -o;
    lelem[o - 1] = 0;
    --g;
  }
  // Entries of moved tetrahedra follow their forward links (a link always points lower).
  auto renumber = [&](int n, int* list) {
    // A tetrahedron may move more than once, hence the loop: in the example above, 10 leads to 9
    // and then to 3.
    for (int i = 0; i < n; ++i) {
      int e = list[i];
      while (tm(1, e) < 0) e = -tm(1, e);
      list[i] = e;
    }
  };
  renumber(n1, list1);
  renumber(n2, list2);
  nelem = g;
  // All listed slots are counted, including those skipped because they lay past the end.
  if (memspace != nullptr) rstmemtet_(memspace, nslots);
  nfree = 0;
  if (internal) vardoa_internalexit_();
}

void cmprestet0_(int nnode, int ntet0, int& nelem, int* intmat, int* esuel, int* bface, int* fsufa, int* lelem,
                 int* coltet, int* base, double* velem, double* vele1, double* helem, int& n1, int* list1, int& n2,
                 int* list2, int* memspace) {
  if (nelem <= ntet0) return;
  Cols<const int> tm(intmat, nnode);
  std::vector<int> holes;
  for (int e = std::max(ntet0, 0) + 1; e <= nelem; ++e)
    if (tm(1, e) <= 0) holes.push_back(e);
  int nh = int(holes.size());
  if (nh == 0) return;
  // A tetrahedron moves only into a hole below it, and all holes lie above ntet0, so 1..ntet0 stay
  // in place. The count nh is a local that the call resets to 0.
  cmprestetfast_(nullptr, 3, nnode, 0, 0, 0, nelem, 0, nullptr, intmat, esuel, bface, fsufa, nullptr, 0, lelem, coltet,
                 base, velem, vele1, helem, n1, list1, n2, list2, 0, nullptr, nh, holes.data(), memspace);
}

void cmprestet_(int ndimn, int nnode, int npoin, int& ielem, int ntet0, int& nelem, int nface, const double* coord,
                int* intmat, int* esuel, int* bface, int* fsufa, const int* lfasu, int* lelem, int* coltet, int* base,
                double* velem, double* vele1, double* helem, int& n1, int* list1, int& n2, int* list2,
                int* memspace) {
  Cols<int> tm(intmat, nnode), vs(esuel, nnode), bf(bface, nnode), fs(fsufa, nnode);
  cmparray_(nnode, nelem, n1, intmat, list1);
  cmparray_(nnode, nelem, n2, intmat, list2);
  const int t0 = std::max(ntet0, 0);
  const int old = nelem;
  int j = t0, nd = 0;
  for (int e = t0 + 1; e <= old; ++e) {
    if (tm(1, e) <= 0) {
      lelem[e - 1] = 0;
      ++nd;
      continue;
    }
    // The new number j never exceeds e, so a move overwrites no row still to be read. With ntet0 2
    // and 4 dead among 3..6, the map sends 3, 4, 5, 6 to 3, 0, 4, 5.
    lelem[e - 1] = ++j;
    if (j != e) move_record(nnode, intmat, esuel, coltet, velem, vele1, helem, e, j);
  }
  auto map = [&](int e) { return e > t0 && e <= old ? lelem[e - 1] : e; };
  // This waits for the complete map, as a neighbour may have a higher number. It starts at 1
  // because elements up to ntet0 can also border renumbered ones.
  for (int e = 1; e <= j; ++e)
    for (int k = 1; k <= 4; ++k)
      if (vs(k, e) > 0) vs(k, e) = map(vs(k, e));
  for (int i = 0; i < n1; ++i) list1[i] = map(list1[i]);
  for (int i = 0; i < n2; ++i) list2[i] = map(list2[i]);
  for (int f = 1; f <= nface; ++f) {
    if (bf(4, f) > 0) bf(4, f) = map(bf(4, f));
    if (fs(4, f) > 0) fs(4, f) = map(fs(4, f));
  }
  // A deleted ielem becomes 0.
  if (ielem > 0) ielem = map(ielem);
  if (memspace != nullptr) rstmemtet_(memspace, nd);
  kprint(" tet compression ", old, j, " still free ", memspace != nullptr ? memspace[4] : 0);
  nelem = j;
  // The map is cleared only now, after its last use, and over the old range, beyond the new nelem.
  for (int e = t0 + 1; e <= old; ++e) lelem[e - 1] = 0;
  for (int e = t0 + 1; e <= j; ++e)
    for (int k = 1; k <= 4; ++k) base[tm(k, e) - 1] = e;
  int bad = 0;
  for (int e = t0 + 1; e <= j && bad == 0; ++e)
    chkvoi_("cmprestet", npoin, nelem, nface, Cols<const double>(coord, ndimn), Cols<const int>(intmat, nnode),
            Cols<const int>(esuel, nnode), Cols<const int>(bface, nnode), Cols<const int>(fsufa, nnode),
            Vec1<const int>(lfasu), e, bad);
  if (bad != 0) vardoa_internalexit_();
}
