/*
 * Builds the lists of elements around each point and, from them, the links between elements that
 * share a face or an edge. The elements around point p are esup1(esup2(p) + 1 .. esup2(p + 1)), so
 * esup2 needs one entry more than there are points. The lists come either from one count, prefix
 * sum and fill, or from the elsuploop stages, which work by blocks through a table of counts per
 * point and block. The neighbour searches need finished lists: they mark the points of a face or
 * edge and scan the elements around one of them.
 */
#include "kernel/topo/am_elsup.hpp"

#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo_local.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Block k (1-based) of b blocks over e items: items first .. last (empty when first > last).
void block_range(int k, int b, int e, int& first, int& last) {
  // The step is larger than e / b, so the last blocks may be short or empty: 10 items in 4 blocks
  // give 1-3, 4-6, 7-9 and 10-10, while 8 items give 1-3, 4-6, 7-8 and the empty 9-8. b must not
  // be 0.
  const std::int64_t s = e / b + 1;
  first = int(std::min<std::int64_t>((k - 1) * s + 1, std::int64_t(e) + 1));
  last = int(std::min<std::int64_t>(k * s, e));
}

// A vertex entry outside 1 .. np ends the run before it is used as an offset.
inline void check_vertex(const char* routine, int e, int v, int np) {
  if (v < 1 || v > np) topo_local::bad_input(routine, "INVALID VERTEX NUMBER IN ELEMENT ", e, v);
}

// Counts the entries of every point into esup2(p + 1) (esup2 cleared first) and returns the total;
// with skip, entries below 1 are left out.
std::int64_t count_entries(const char* routine, int nvert, const Cols<const int>& el, int nelem, int n, bool skip,
                           Vec1<int> esup2) {
  for (int i = 1; i <= n; ++i) esup2[i] = 0;
  std::int64_t total = 0;
  for (int e = 1; e <= nelem; ++e)
    for (int k = 1; k <= nvert; ++k) {
      const int v = el(k, e);
      if (skip && v < 1) continue;
      check_vertex(routine, e, v, n - 1);
      esup2[v + 1] += 1;
      ++total;
    }
  return total;
}

void report_list_capacity(const char* first_line, std::int64_t needed, int current) {
  kline(first_line);
  kprintf(" needed:%10lld current:%10d\n", static_cast<long long>(needed), current);
}

// The two list builders after their count: prefix sum, fill in increasing element order, shift.
void fill_lists(int nvert, const Cols<const int>& el, int nelem, int n, bool skip, Vec1<int> esup1, Vec1<int> esup2,
                int& nesup) {
  // For the tetrahedra (1, 2, 3, 4) and (2, 3, 4, 5) with n = 6, the counts 0 1 2 2 2 1 become the
  // offsets 0 1 3 5 7 8.
  for (int i = 2; i <= n; ++i) esup2[i] += esup2[i - 1];
  for (int e = 1; e <= nelem; ++e)
    for (int k = 1; k <= nvert; ++k) {
      const int v = el(k, e);
      if (skip && v < 1) continue;
      esup2[v] += 1;
      esup1[esup2[v]] = e;
    }
  // The fill has moved each offset to the end of its list, which is where the next list starts: 1
  // 3 5 7 8 8 in the same example. Shifting up by one slot restores 0 1 3 5 7 8; the loop runs
  // downwards so that no value is overwritten before it is copied.
  for (int i = n; i >= 2; --i) esup2[i] = esup2[i - 1];
  if (n >= 1) esup2[1] = 0;
  nesup = n >= 1 ? esup2[n] : 0;
}

// The three vertices of a face held in a small table indexed by vertex number modulo m, so that
// "is v one of them" is one look-up. m starts at 1000 and is lowered until the three residues differ.
class FaceMarks {
 public:
  void clear() { std::fill(slot_, slot_ + kSize, 0); }
  void set(int a, int b, int c) {
    // Vertices 5, 1005 and 7 collide modulo 1000 (5, 5, 7) but fit modulo 999 (5, 6, 7). Two equal
    // vertices collide at each modulus, and then nothing is stored.
    for (m_ = kSize; m_ >= 3; --m_) {
      const int sa = a % m_, sb = b % m_, sc = c % m_;
      if (sb == sa || sc == sa || sc == sb) continue;
      slot_[sa] = a, slot_[sb] = b, slot_[sc] = c;
      return;
    }
  }
  // The full number is compared because other vertices share the residue; v >= 1 keeps 0 from
  // matching an empty slot.
  bool marked(int v) const { return v >= 1 && slot_[v % m_] == v; }
  // Uses the modulus of the last set, so it needs the same three vertices and must come before the
  // next set.
  void unset(int a, int b, int c) { slot_[a % m_] = slot_[b % m_] = slot_[c % m_] = 0; }

 private:
  static constexpr int kSize = 1000;
  int slot_[kSize];
  int m_ = kSize;
};

// Writes links only for elements first to last, so blocks do not touch each other's columns; a
// pair split between two blocks is found once from each side. Positive entries are skipped and a
// face without a partner is not written, so nb has to be zeroed beforehand.
void tet_neighbours_block(const Cols<const int>& el, Vec1<const int> esup1, Vec1<const int> esup2, Cols<int> nb,
                          int first, int last, FaceMarks& marks) {
  for (int e = first; e <= last; ++e)
    for (int j = 1; j <= 4; ++j) {
      if (nb(j, e) > 0) continue;
      const int a = el(kTetFace[j - 1][0], e), b = el(kTetFace[j - 1][1], e), c = el(kTetFace[j - 1][2], e);
      marks.set(a, b, c);
      int found = 0, free_vertex = 0;
      for (int i = esup2[a] + 1; i <= esup2[a + 1]; ++i) {
        const int f = esup1[i];
        if (f == e) continue;
        int nmark = 0, unmarked = 0;
        for (int k = 1; k <= 4; ++k) {
          if (marks.marked(el(k, f)))
            ++nmark;
          else
            unmarked = k;
        }
        // The scan does not stop at a match: if several elements share the face, the last one in
        // the list is taken.
        if (nmark == 3) found = f, free_vertex = unmarked;
      }
      if (found > 0) {
        nb(j, e) = found;
        // The face of the neighbour through the three marked vertices is the one opposite its free
        // vertex; the pair is then not searched again from the other side.
        if (found >= first && found <= last) nb(free_vertex, found) = e;
      }
      marks.unset(a, b, c);
    }
}

constexpr int kMtrel = 2001;   // triangles around one point in fiesue2_
constexpr int kMprol = 512;    // blocks of the prefix stage

// The lists of the elements around the points in esup1, their bounds in esup2 and their total in
// nesup; more entries than cap end the run after the lines starting with too_small.
void build_lists(const char* routine, const char* too_small, int nvert, const Cols<const int>& el, int nelem, int n,
                 bool skip, int cap, int* esup1, int* esup2, int& nesup) {
  // Counting comes first so that esup1 is not written unless the whole list fits; the offsets
  // formed afterwards are at most cap and so fit an int.
  const std::int64_t total = count_entries(routine, nvert, el, nelem, n, skip, Vec1<int>(esup2));
  if (total > cap) {
    report_list_capacity(too_small, total, cap);
    vardoa_internalexit_();
  }
  fill_lists(nvert, el, nelem, n, skip, Vec1<int>(esup1), Vec1<int>(esup2), nesup);
}

// Counts of the elements around each point and cleared marks for the triangle searches.
void point_counts(int npoin, Vec1<const int> esup2, Vec1<int> count, Vec1<int> mark) {
  for (int p = 1; p <= npoin; ++p) {
    count[p] = esup2[p + 1] - esup2[p];
    mark[p] = 0;
  }
}

}  // namespace

void fcntsup1_(int nvert, int ld, int nelem, int, int n, const int* elements, int* esup2, int& nesup) {
  const Vec1<int> s2(esup2);
  count_entries("FCNTSUP1", nvert, Cols<const int>(elements, ld), nelem, n, false, s2);
  for (int i = 2; i <= n; ++i) s2[i] += s2[i - 1];
  nesup = n >= 1 ? s2[n] : 0;
}

void fielsup_(int nvert, int nelem, int, int n, int mxsto, const int* elements, int* esup1, int* esup2, int& nesup) {
  build_lists("FIELSUP", " please increase mxsto in sub fielsup", nvert, Cols<const int>(elements, nvert), nelem, n,
              true, mxsto, esup1, esup2, nesup);
}

void fielsup1_(int nvert, int ld, int nelem, int, int n, int mesup, const int* elements, int* esup1, int* esup2,
               int& nesup) {
  build_lists("FIELSUP1", " please increase mesup in sub fielsup1", nvert, Cols<const int>(elements, ld), nelem, n,
              false, mesup, esup1, esup2, nesup);
}

void fielsuep_(int ld, int nelem, int, int, int, const int* elements, const int* esup1, const int* esup2, int* esuel,
               int nprol) {
  const Cols<int> nb(esuel, ld);
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= 4; ++j) nb(j, e) = 0;
  if (nprol < 1) return;
  FaceMarks marks;
  for (int k = 1; k <= nprol; ++k) {
    int first = 0, last = 0;
    block_range(k, nprol, nelem, first, last);
    if (first > last) continue;
    marks.clear();
    tet_neighbours_block(Cols<const int>(elements, ld), Vec1<const int>(esup1), Vec1<const int>(esup2), nb, first,
                         last, marks);
  }
}

// Runs one range of the search and does not clear esuel, unlike fielsuep_; the caller has to zero
// it first.
void fielsuep_p_(int ld, int, int, int, int, const int* elements, const int* esup1, const int* esup2, int* esuel,
                 int first, int last) {
  FaceMarks marks;
  marks.clear();
  tet_neighbours_block(Cols<const int>(elements, ld), Vec1<const int>(esup1), Vec1<const int>(esup2),
                       Cols<int>(esuel, ld), first, last, marks);
}

// Links elements across edges without regard to direction: the first other element in the list
// that holds both end points is taken. During a search mark is 1 at the two end points and 0
// elsewhere, so a partner's three marks add up to 2; both are reset before the next edge.
void fiese2b_(int ld, int nedge, int nelem, int npoin, int, int, const int* elements, const int* esup1,
              const int* esup2, int* neigh, int* count, int* mark) {
  // The end points of edge j are the first two entries of row j.
  static constexpr int kLhelp[4][3] = {{2, 3, 4}, {3, 1, 4}, {1, 2, 4}, {1, 3, 2}};
  const Cols<const int> el(elements, ld);
  const Cols<int> nb(neigh, nedge);
  const Vec1<const int> s1(esup1), s2(esup2);
  const Vec1<int> cnt(count), mk(mark);
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= nedge; ++j) nb(j, e) = 0;
  point_counts(npoin, s2, cnt, mk);
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= std::min(nedge, 4); ++j) {
      if (nb(j, e) != 0) continue;
      const int a = el(kLhelp[j - 1][0], e), b = el(kLhelp[j - 1][1], e);
      mk[a] = 1;
      const int p = cnt[b] < cnt[a] ? b : a;
      if (cnt[p] == 0) {
        mk[a] = 0;
        continue;
      }
      mk[b] = 1;
      for (int i = s2[p] + 1; i <= s2[p + 1]; ++i) {
        const int f = s1[i];
        if (f == e || mk[el(1, f)] + mk[el(2, f)] + mk[el(3, f)] != 2) continue;
        nb(j, e) = f;
        for (int k = 1; k <= 3; ++k)
          if (nb(k, f) == 0 && mk[el(kLhelp[k - 1][0], f)] == 1 && mk[el(kLhelp[k - 1][1], f)] == 1) {
            nb(k, f) = e;
            break;
          }
        break;
      }
      mk[a] = 0, mk[b] = 0;
    }
}

// Unlike fiese2b_, it accepts a partner only if it runs along the edge in the opposite direction,
// as neighbours on a consistently oriented surface do.
void fiesue2_(int nedge, int ld, int nelem, int npoin, int, int, const int* elements, const int* esup1,
              const int* esup2, int* neigh, int* count, int* mark) {
  const Cols<const int> el(elements, ld);
  const Cols<int> nb(neigh, nedge);
  const Vec1<const int> s1(esup1), s2(esup2);
  const Vec1<int> cnt(count), mk(mark);
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= nedge; ++j) nb(j, e) = 0;
  point_counts(npoin, s2, cnt, mk);
  int largest = 0;
  for (int p = 1; p <= npoin; ++p) largest = std::max(largest, cnt[p]);
  if (largest > kMtrel) {
    kprint(" error in fiesue2:");
    kprint(" please increase mtrel, needed: ", largest);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  int partners[kMtrel];
  int nmulti = 0;
  for (int e = 1; e <= nelem; ++e)
    for (int j = 1; j <= std::min(nedge, 3); ++j) {
      if (nb(j, e) != 0) continue;
      const int a = el(kTriEdge[j - 1][0], e), b = el(kTriEdge[j - 1][1], e);
      mk[a] = 1;
      const int p = cnt[b] < cnt[a] ? b : a;
      mk[b] = 1;
      int np = 0;
      for (int i = s2[p] + 1; i <= s2[p + 1]; ++i) {
        const int f = s1[i];
        if (f != e && mk[el(1, f)] + mk[el(2, f)] + mk[el(3, f)] == 2) partners[np++] = f;
      }
      // The first partner whose edge runs from b to a, edge numbers first, list order second.
      int pick = 0, pick_edge = 0, npairs = 0;
      // If triangle 7 stands first in partners and matches with its edge 3, while triangle 4
      // matches with its edge 1, triangle 4 is picked because edge 1 is tried first; the edge then
      // adds one to nmulti.
      for (int k = 1; k <= 3; ++k)
        for (int i = 0; i < np; ++i) {
          const int f = partners[i];
          if (el(kTriEdge[k - 1][0], f) != b || el(kTriEdge[k - 1][1], f) != a) continue;
          if (npairs++ == 0) pick = f, pick_edge = k;
        }
      if (npairs > 0) {
        nb(j, e) = pick;
        nb(pick_edge, pick) = e;
        if (npairs > 1) ++nmulti;
      }
      mk[a] = 0, mk[b] = 0;
    }
  if (nmulti > 0) kprint(" warning: faces with multiple neighbours= ", nmulti);
}

void fielsup1p_(int nvert, int ld, int nelem, int npoin, int n, int mstor, int mesup, const int* elements, int* esup1,
                int* esup2, int* lpoin, int& nesup, int nprol) {
  if (mstor < npoin) {
    kprint(" error in sub fielsup1p: please increase mstor,");
    kprint(" needed at least: ", npoin);
    kprint("         current: ", mstor);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  // lpoin needs a column of npoin counts per block, so its size limits the number of blocks: 100
  // points, mstor 350 and nprol 8 give 3.
  const int kproc = std::min(mstor / std::max(npoin, 1), nprol);
  kprint(" in sub fielsup1p: kproc,nprol= ", kproc, nprol);
  const Cols<const int> el(elements, ld);
  for (int e = 1; e <= nelem; ++e)
    for (int k = 1; k <= nvert; ++k) check_vertex("FIELSUP1P", e, el(k, e), std::min(npoin, n - 1));
  elsuploop1_(nvert, ld, nelem, npoin, 0, kproc, elements, lpoin, esup2);
  const Vec1<int> s2(esup2);
  std::int64_t total = 0;
  for (int i = 2; i <= n; ++i) total += s2[i];
  // The offsets are formed only if the total fits an int. A larger total also exceeds mesup, so
  // the run ends below before esup2 is used as offsets.
  if (total <= INT_MAX) elsuploop2_(n, esup2, nprol);
  nesup = total <= INT_MAX ? s2[n] : INT_MAX;
  if (total > mesup) {
    report_list_capacity(" please increase mesup in sub fielsup1p", total, mesup);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  elsuploop3_(nvert, ld, nelem, npoin, 0, 0, kproc, elements, esup1, esup2, lpoin);
}

void elsuploop1_(int nvert, int ld, int nelem, int npoin, int, int kproc, const int* elements, int* lpoin,
                 int* esup2) {
  const Cols<int> lp(lpoin, npoin);
  const Vec1<int> s2(esup2);
  ifilvc_(int(std::min<std::int64_t>(std::int64_t(npoin) * kproc, INT_MAX)), lpoin, 0);
  for (int k = 1; k <= kproc; ++k) {
    int first = 0, last = 0;
    block_range(k, kproc, nelem, first, last);
    if (first <= last)
      elsuploop1_p_(nvert, ld, last - first + 1, npoin, 0, Cols<const int>(elements, ld).col(first), lpoin, k);
  }
  s2[1] = 0;
  for (int p = 1; p <= npoin; ++p) s2[p + 1] = kproc >= 1 ? lp(p, 1) : 0;
  // Turns the block counts into running totals: a point with 2, 0 and 3 entries in three blocks
  // gets 2, 2, 5, and its esup2 slot gets 5. The slot is updated first, because the next statement
  // changes the block's own count.
  for (int k = 2; k <= kproc; ++k)
    for (int p = 1; p <= npoin; ++p) {
      s2[p + 1] += lp(p, k);
      lp(p, k) += lp(p, k - 1);
    }
}

void elsuploop1_p_(int nvert, int ld, int nelem, int npoin, int, const int* elements, int* lpoin, int block) {
  const Cols<const int> el(elements, ld);
  const Cols<int> lp(lpoin, npoin);
  for (int e = 1; e <= nelem; ++e)
    for (int k = 1; k <= nvert; ++k) lp(el(k, e), block) += 1;
}

// Prefix sum in two rounds. With 0 1 2 2 2 1 in two blocks, the first round gives 0 1 3 5 and 2 3,
// with totals 5 and 3; the second adds 5 to the later block, which becomes 7 8.
void elsuploop2_(int n, int* esup2, int nprol) {
  if (nprol > kMprol) {
    kprint(" error in elsuploop2:");
    kprint(" please increase mprol in elsuploop2,");
    kprint("  needed: ", nprol);
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  if (nprol < 1 || n < 1) return;
  int totals[kMprol];
  for (int k = 1; k <= nprol; ++k) {
    int first = 0, last = 0;
    block_range(k, nprol, n, first, last);
    totals[k - 1] = 0;
    if (first <= last) elsuploop2_p1_(last - first + 1, esup2 + (first - 1), totals[k - 1]);
  }
  int run = 0;
  for (int k = 1; k <= nprol; ++k) {
    int first = 0, last = 0;
    block_range(k, nprol, n, first, last);
    if (k >= 2 && first <= last) elsuploop2_p2_(last - first + 1, esup2 + (first - 1), run);
    run += totals[k - 1];
  }
}

void elsuploop2_p1_(int len, int* a, int& total) {
  for (int i = 1; i < len; ++i) a[i] += a[i - 1];
  total = len >= 1 ? a[len - 1] : 0;
}

void elsuploop2_p2_(int len, int* a, int value) {
  for (int i = 0; i < len; ++i) a[i] += value;
}

// kproc and nelem must be those given to elsuploop1_, since the columns of lpoin belong to that
// split. The fill uses lpoin up, so another one needs fresh counts.
void elsuploop3_(int nvert, int ld, int nelem, int npoin, int, int, int kproc, const int* elements, int* esup1,
                 const int* esup2, int* lpoin) {
  for (int k = 1; k <= kproc; ++k) {
    int first = 0, last = 0;
    block_range(k, kproc, nelem, first, last);
    if (first <= last) elsuploop3_p_(nvert, ld, 0, npoin, 0, 0, 0, first, last, elements, esup1, esup2, lpoin, k);
  }
}

void elsuploop3_p_(int nvert, int ld, int, int npoin, int, int, int, int first, int last, const int* elements,
                   int* esup1, const int* esup2, int* lpoin, int block) {
  const Cols<const int> el(elements, ld);
  const Cols<int> lp(lpoin, npoin);
  const Vec1<int> s1(esup1);
  const Vec1<const int> s2(esup2);
  for (int e = first; e <= last; ++e)
    for (int k = 1; k <= nvert; ++k) {
      const int v = el(k, e);
      // The running total is the block's last place in the list of v, and it counts down. With
      // totals 2, 2, 5, block 3 fills places 5, 4, 3 and block 1 places 2, 1, so elements of one
      // block stand in decreasing order, unlike in fill_lists.
      const int q = lp(v, block);
      lp(v, block) = q - 1;
      s1[s2[v] + q] = e;
    }
}

void ifilvc_s_(int n, int* a, int value) { ifilvc_(n, a, value); }
