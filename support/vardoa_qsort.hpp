// Sorting routines: a three-way quicksort written once per element shape (keys with the companion
// arrays that travel with them), small sorts of permutations and lengths, and the boundary-point
// classification kept beside them.
//
// Positions count from 0 inside the sorts; the permutations they return hold numbers from 1.
// Every sort is deterministic: equal keys always come out in the same order for the same input,
// and the work is O(n log n) in the worst case.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Engineered quicksort. Companions follow every exchange of their keys.
// Keys doubles, decreasing / increasing, 2 int32 per element in `pairs`.
void c_sortlen_dec_(double* keys, int* pairs, const int& n);
void c_sortlen_inc_(double* keys, int* pairs, const int& n);
void vardoa_sortLenDec(double* keys, int* pairs, int n);
void vardoa_sortLenInc(double* keys, int* pairs, int n);
// Unsigned 64-bit keys, increasing; 3 doubles per element in `points`, 1 int32 in `ids`.
void vardoa_sortRank(std::uint64_t* keys, double* points, int* ids, int n);
// Records of 4 int32 ordered by their first entry (signed), increasing; the whole record moves.
void vardoa_qsortTet2(int* records, int* first, int* second, int n);
// The same order sorted on at most `threads` threads of a pool of its own (one below 40,000 records).
void vardoa_qsortTet2(int* records, int* first, int* second, int n, int threads);
void vardoa_qsortEdg4(int* records, int* ids, int n);
void vardoa_qsortTet(int* records, int* ids, int n);
// Edge records of 2 int32 ordered by their first entry (signed), increasing; the whole record moves
// (kernel-callable: the count by reference).
void vardoa_qsortedge_(const int& n, int* records);

// Comparators of the work records {number from 1, value} used by the permutation sorts.
struct SortRec {
  int num;
  double val;
};
int cmp_double_inc(const void* a, const void* b);
int cmp_double_dec(const void* a, const void* b);  // increasing too, traces every comparison
int cmp_bucket(const void* a, const void* b);
int cmp_len(const void* a, const void* b);

// perm(i) = number of the i-th value in increasing order; mode 1 traces every comparison.
void rsort_(const int& mode, const int& n, const double* values, int* perm);
// As rsort_ without trace; error 1 when the work array cannot be allocated (perm untouched).
void c_sort_inc_(const int& n, int* perm, const double* values, int& error);
// Lengths other than exactly 1.0, below 1 increasing then above 1 decreasing, written to the front
// of lengths with their numbers in perm; kept = their count.
void c_sort_len_(const int& n, int* perm, double* lengths, int& kept, int& error);
// Pairs of int32 ordered by their first entry, increasing (equal first entries keep their order).
void c_sort_int2_(int* pairs, const int& n);
// Values in decreasing order.
void sortlen_(double* values, const int& n);
// perm(i) = number of the i-th element by key decreasing, then value increasing; n at most 12.
void mersort12_(const int& n, const int* keys, const double* values, int* perm);

// Rows of 4 int32 in the order `before(a, b)` gives (a and b the rows' first entries), rows that
// tie in the order they came. That is the order of the C library's qsort here, a merge sort, which
// other libraries need not keep; a stable sort of a copy of the rows gives it everywhere, at a
// fraction of the cost of qsort's calls through the comparator. Without room for the copy qsort
// sorts them with `cmp`, the same order.
template <class Before>
void vardoa_stableSortRows4(int32_t* rows, std::size_t n, Before before, int (*cmp)(const void*, const void*)) {
  using Row = std::array<int32_t, 4>;
  if (n < 2) return;
  std::vector<Row> copy;
  try {
    copy.resize(n);
  } catch (const std::bad_alloc&) {
    std::qsort(rows, n, sizeof(Row), cmp);
    return;
  }
  std::memcpy(copy.data(), rows, sizeof(Row) * n);
  std::stable_sort(copy.begin(), copy.end(), [&](const Row& a, const Row& b) { return before(a.data(), b.data()); });
  std::memcpy(rows, copy.data(), sizeof(Row) * n);
}

// Marks the boundary points where two or more surface references meet as line points.
void c_setbconi4_(const int& unused, const int& nbpoi, const int& nface, const int* lpoib,
                  const int* bface, const int* lfasu, int* bconi);

namespace vardoa_qsort_detail {
using std::size_t;

// Three-way quicksort (Bentley and McIlroy) over one element shape. `S` gives
//   before(i, j): element i must come strictly before element j (keys alone);
//   swap(i, j):   exchanges elements i and j with all their companions.
// Two guards keep the worst case at O(n log n): a range whose split made no exchange is finished by
// insertion only while that stays within 2n exchanges (otherwise it is split again), and past a
// depth of 2 log2 n the range is finished by a heap sort.
template <class S>
class Engine {
 public:
  explicit Engine(S& s) : s_(s) {}

  void sort(size_t n) { run(0, n, start_depth(n)); }

  static int start_depth(size_t n) {
    int depth = 0;
    for (size_t k = n; k > 1; k >>= 1) depth += 2;
    return depth;
  }

  // What one partition of a range left to sort: the ranges lo, n (the left one, with the depth the
  // split left) and right_lo, right_n (to be taken on with the same depth); nothing when the range
  // was finished. A range that needs a second split comes back whole as the right range.
  struct Split {
    size_t left_n = 0, right_lo = 0, right_n = 0;
  };

  // One partition of the range lo, n at `depth` (lowered as the whole sort lowers it), or its end.
  Split split(size_t lo, size_t n, int& depth) {
    if (n < 7) {
      insertion(lo, n);
      return {};
    }
    if (depth-- <= 0) {
      heapsort(lo, n);
      return {};
    }
    size_t pm = lo + n / 2;
    if (n > 7) {
      size_t pl = lo, pn = lo + n - 1;
      if (n > 40) {
        const size_t d = n / 8;
        pl = med3(pl, pl + d, pl + 2 * d);
        pm = med3(pm - d, pm, pm + d);
        pn = med3(pn - 2 * d, pn - d, pn);
      }
      pm = med3(pl, pm, pn);
    }
    swap(lo, pm);

    size_t pa = 1, pb = 1, pc = n - 1, pd = n - 1;
    bool swapped = false;
    for (;;) {
      while (pb <= pc && !before(lo, lo + pb)) {
        if (!before(lo + pb, lo)) {
          swap(lo + pa, lo + pb);
          ++pa;
          swapped = true;
        }
        ++pb;
      }
      while (pb <= pc && !before(lo + pc, lo)) {
        if (!before(lo, lo + pc)) {
          swap(lo + pc, lo + pd);
          --pd;
          swapped = true;
        }
        --pc;
      }
      if (pb > pc) break;
      swap(lo + pb, lo + pc);
      swapped = true;
      ++pb;
      --pc;
    }
    // No exchange: the range was already split around the pivot, most often because it was
    // nearly in order. Insertion finishes it when that takes a linear number of exchanges;
    // otherwise the range is split again (the depth guard bounds how often).
    if (!swapped) {
      if (bounded_insertion(lo, n, 2 * n)) return {};
      return {0, lo, n};
    }

    size_t s = std::min(pa, pb - pa);
    vecswap(lo, lo + pb - s, s);
    s = std::min(pd - pc, n - 1 - pd);
    vecswap(lo + pb, lo + n - s, s);

    const size_t right = pd - pc;
    return {pb - pa, lo + n - right, right};
  }

  // Sorts the range lo, n at `depth`: the sort's own recursion from that range on.
  void run(size_t lo, size_t n, int depth) {
    for (;;) {
      const Split s = split(lo, n, depth);
      if (s.left_n > 1) run(lo, s.left_n, depth);
      if (s.right_n <= 1) return;
      lo = s.right_lo;
      n = s.right_n;
    }
  }

 private:
  S& s_;

  bool before(size_t i, size_t j) const { return s_.before(i, j); }
  void swap(size_t i, size_t j) { s_.swap(i, j); }

  void insertion(size_t lo, size_t n) {
    for (size_t i = 1; i < n; ++i)
      for (size_t j = i; j > 0 && before(lo + j, lo + j - 1); --j) swap(lo + j, lo + j - 1);
  }

  size_t med3(size_t a, size_t b, size_t c) const {
    return before(a, b) ? (before(b, c) ? b : (before(a, c) ? c : a))
                        : (before(c, b) ? b : (before(a, c) ? a : c));
  }

  void vecswap(size_t a, size_t b, size_t k) {
    for (size_t i = 0; i < k; ++i) swap(a + i, b + i);
  }

  void sift(size_t lo, size_t root, size_t n) {
    for (;;) {
      size_t child = 2 * root + 1;
      if (child >= n) return;
      if (child + 1 < n && before(lo + child, lo + child + 1)) ++child;
      if (!before(lo + root, lo + child)) return;
      swap(lo + root, lo + child);
      root = child;
    }
  }

  void heapsort(size_t lo, size_t n) {
    for (size_t i = n / 2; i-- > 0;) sift(lo, i, n);
    for (size_t end = n - 1; end > 0; --end) {
      swap(lo, lo + end);
      sift(lo, 0, end);
    }
  }

  // Insertion within a budget of exchanges; false when the budget ran out (the range is then left
  // as some order of its elements).
  bool bounded_insertion(size_t lo, size_t n, size_t budget) {
    for (size_t i = 1; i < n; ++i)
      for (size_t j = i; j > 0 && before(lo + j, lo + j - 1); --j) {
        if (budget-- == 0) return false;
        swap(lo + j, lo + j - 1);
      }
    return true;
  }
};

}  // namespace vardoa_qsort_detail
