/*
 * Two families of sorts live here, and a classification of boundary points closes the code. The
 * in-place sorts wrap the caller's arrays in a small shape of pointers and hand it to the header's
 * Engine, which compares and exchanges by index only, so companions move with their keys. The
 * permutation sorts copy the values into numbered records, order those with a comparator and write
 * the numbers back. Nothing is kept between calls; the threaded sort alone shares state, a queue
 * of ranges under one lock.
 */
#include "support/vardoa_qsort.hpp"

#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <queue>
#include <vector>

namespace {

using std::size_t;
using vardoa_qsort_detail::Engine;

// The shape is passed by value but holds only pointers, so the exchanges act on the caller's
// arrays.
template <class S>
void engine_sort(S s, int n) {
  // This also stops a negative n, which the conversion to size_t below would turn into a huge
  // count.
  if (n < 2) return;
  Engine<S> e(s);
  e.sort(size_t(n));
}

// Fewest elements per thread of a sort on threads: below that starting the threads costs more.
constexpr int kSortPerThread = 20000;

// engine_sort on `threads` threads, in the same order: the ranges the sort's partitions leave are
// disjoint and each is sorted by the same steps whatever the others do. The threads take the
// largest range left, partition it while it is large against a thread's share and sort it whole
// once it is not.
template <class S>
void engine_sort_threads(S s, int n, int threads) {
  // Caps the threads by the work: 100,000 elements give at most 5 threads however many are asked
  // for, and below 40,000 the quotient is under 2, which leads to the plain sort.
  threads = std::min(threads, n / kSortPerThread);
  if (threads < 2) {
    engine_sort(s, n);
    return;
  }
  struct Range {
    size_t lo, n;
    int depth;
    // priority_queue hands out its greatest element, so the largest range comes first and, among
    // equal sizes, the one with the lower start.
    bool operator<(const Range& o) const { return n < o.n || (n == o.n && lo > o.lo); }
  };
  struct Work {
    S s;
    // Ranges of at most this many elements are sorted whole by one thread. With n = 100,000 and 5
    // threads it is 100,000 / 40 = 2,500, small enough that the last ranges even out the load.
    size_t small;
    std::mutex lock;
    std::condition_variable changed;
    std::priority_queue<Range> left;
    size_t busy = 0;  // ranges taken and not yet done
  } w{s, size_t(n) / (8 * size_t(threads)), {}, {}, {}, 0};
  // The depth travels with each range, so the heap sort guard trips at the same point as in the
  // sort on one thread.
  w.left.push({0, size_t(n), Engine<S>::start_depth(size_t(n))});
  const PlainBody body = [](int, int, int, void* arg) {
    Work& w = *static_cast<Work*>(arg);
    Engine<S> e(w.s);
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;) {
      // An empty queue alone does not mean the end, since a thread still holding a range may push
      // parts of it. The sort is finished only when the queue is empty and busy is 0.
      w.changed.wait(hold, [&w] { return !w.left.empty() || w.busy == 0; });
      if (w.left.empty()) return;
      Range r = w.left.top();
      w.left.pop();
      // Counted under the same lock as the pop, so no other thread can see an empty queue with
      // busy at 0 while this range is in hand.
      ++w.busy;
      hold.unlock();
      Range parts[2] = {};
      if (r.n > w.small) {
        // split lowers r.depth through its reference, so it has to run before the parts copy that
        // depth. A range it finished comes back with both counts 0 and adds nothing to the queue.
        const auto p = e.split(r.lo, r.n, r.depth);
        parts[0] = {r.lo, p.left_n, r.depth};
        parts[1] = {p.right_lo, p.right_n, r.depth};
      } else {
        e.run(r.lo, r.n, r.depth);
      }
      hold.lock();
      // Parts of 0 or 1 element are already in order. The others are pushed before busy drops, or
      // a waiting thread could take the sort for finished.
      for (const Range& q : parts)
        if (q.n > 1) w.left.push(q);
      --w.busy;
      // Wakes every waiter, because two new ranges may be ready or, at the end, all the loops have
      // to return.
      w.changed.notify_all();
    }
  };
  // One waiting loop per thread: a loop waits only while another one holds a range.
  if (!LaunchOnOwnPool(threads, threads, body, &w)) body(1, 1, 0, &w);
}

template <bool Decreasing>
struct LenShape {
  double* k;
  int* p;
  bool before(size_t i, size_t j) const { return Decreasing ? k[i] > k[j] : k[i] < k[j]; }
  void swap(size_t i, size_t j) {
    std::swap(k[i], k[j]);
    std::swap(p[2 * i], p[2 * j]);
    std::swap(p[2 * i + 1], p[2 * j + 1]);
  }
};

struct RankShape {
  std::uint64_t* k;
  double* xyz;
  int* id;
  bool before(size_t i, size_t j) const { return k[i] < k[j]; }
  void swap(size_t i, size_t j) {
    std::swap(k[i], k[j]);
    for (size_t c = 0; c < 3; ++c) std::swap(xyz[3 * i + c], xyz[3 * j + c]);
    std::swap(id[i], id[j]);
  }
};

// With one companion c2 is never touched, so vardoa_qsortTet can pass a null pointer for it.
template <int Companions>
struct RecShape {
  int* r;
  int* c1;
  int* c2;
  bool before(size_t i, size_t j) const { return r[4 * i] < r[4 * j]; }
  void swap(size_t i, size_t j) {
    for (size_t c = 0; c < 4; ++c) std::swap(r[4 * i + c], r[4 * j + c]);
    std::swap(c1[i], c1[j]);
    if constexpr (Companions == 2) std::swap(c2[i], c2[j]);
  }
};

struct EdgeShape {
  int* r;
  bool before(size_t i, size_t j) const { return r[2 * i] < r[2 * j]; }
  void swap(size_t i, size_t j) {
    std::swap(r[2 * i], r[2 * j]);
    std::swap(r[2 * i + 1], r[2 * j + 1]);
  }
};

// Orders doubles totally: the ordinary relations, a NaN after every number.
int order3(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  // Reached by equal numbers or when a NaN is involved: two NaNs tie, and a NaN against 5.0 gives
  // 1.
  const bool na = std::isnan(a), nb = std::isnan(b);
  return na == nb ? 0 : (na ? 1 : -1);
}

int increasing_then_number(const void* a, const void* b) {
  const auto& x = *static_cast<const SortRec*>(a);
  const auto& y = *static_cast<const SortRec*>(b);
  const int c = order3(x.val, y.val);
  if (c != 0) return c;
  return x.num < y.num ? -1 : (x.num > y.num ? 1 : 0);
}

// Sorts the work records with a comparator of the qsort form; ties are broken by number inside
// the comparators, so the order is total and the result does not depend on the algorithm.
void sort_recs(std::vector<SortRec>& w, int (*cmp)(const void*, const void*)) {
  std::sort(w.begin(), w.end(), [cmp](const SortRec& a, const SortRec& b) { return cmp(&a, &b) < 0; });
}

// The records carry the numbers 1..n, all different, which is what lets the comparators break
// every tie. n must not be negative; the callers return early below 1.
bool make_recs(std::vector<SortRec>& w, int n, const double* values) {
  try {
    w.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int i = 0; i < n; ++i) w[size_t(i)] = {i + 1, values[i]};
  return true;
}

}  // namespace

void vardoa_sortLenDec(double* keys, int* pairs, int n) { engine_sort(LenShape<true>{keys, pairs}, n); }
void vardoa_sortLenInc(double* keys, int* pairs, int n) { engine_sort(LenShape<false>{keys, pairs}, n); }
void c_sortlen_dec_(double* keys, int* pairs, const int& n) { vardoa_sortLenDec(keys, pairs, n); }
void c_sortlen_inc_(double* keys, int* pairs, const int& n) { vardoa_sortLenInc(keys, pairs, n); }

void vardoa_sortRank(std::uint64_t* keys, double* points, int* ids, int n) {
  engine_sort(RankShape{keys, points, ids}, n);
}

void vardoa_qsortTet2(int* records, int* first, int* second, int n) {
  engine_sort(RecShape<2>{records, first, second}, n);
}
void vardoa_qsortTet2(int* records, int* first, int* second, int n, int threads) {
  engine_sort_threads(RecShape<2>{records, first, second}, n, threads);
}
void vardoa_qsortTet(int* records, int* ids, int n) { engine_sort(RecShape<1>{records, ids, nullptr}, n); }
void vardoa_qsortEdg4(int* records, int* ids, int n) { vardoa_qsortTet(records, ids, n); }
void vardoa_qsortedge_(const int& n, int* records) { engine_sort(EdgeShape{records}, n); }

int cmp_double_inc(const void* a, const void* b) { return increasing_then_number(a, b); }
int cmp_bucket(const void* a, const void* b) { return increasing_then_number(a, b); }

int cmp_double_dec(const void* a, const void* b) {
  const auto& x = *static_cast<const SortRec*>(a);
  const auto& y = *static_cast<const SortRec*>(b);
  const int r = increasing_then_number(a, b);
  kprintf(" val %8d %8d %lf %lf -> %d \n", x.num, y.num, x.val, y.val, r);
  return r;
}

// Lengths 2.0, 1.0, 0.5, 3.0 come out as 1.0, 0.5, 3.0, 2.0. Equal lengths, and all NaNs among
// themselves, fall through to the order of their numbers.
int cmp_len(const void* a, const void* b) {
  const auto& x = *static_cast<const SortRec*>(a);
  const auto& y = *static_cast<const SortRec*>(b);
  // Class 0: exactly 1; 1: below 1 (increasing); 2: above 1 (decreasing); 3: not a number.
  auto cls = [](double v) { return v == 1.0 ? 0 : (v < 1.0 ? 1 : (v > 1.0 ? 2 : 3)); };
  const int cx = cls(x.val), cy = cls(y.val);
  if (cx != cy) return cx < cy ? -1 : 1;
  if (cx == 1 && x.val != y.val) return x.val < y.val ? -1 : 1;
  if (cx == 2 && x.val != y.val) return x.val > y.val ? -1 : 1;
  return x.num < y.num ? -1 : (x.num > y.num ? 1 : 0);
}

void rsort_(const int& mode, const int& n, const double* values, int* perm) {
  if (n < 1) return;
  std::vector<SortRec> w;
  if (!make_recs(w, n, values)) return;
  // Both comparators give the same order, so the mode changes only what is printed. Values 3.0,
  // 1.0, 2.0 give perm 2, 3, 1.
  sort_recs(w, mode == 1 ? cmp_double_dec : cmp_double_inc);
  for (int i = 0; i < n; ++i) perm[i] = w[size_t(i)].num;
}

void c_sort_inc_(const int& n, int* perm, const double* values, int& error) {
  error = 0;
  if (n < 1) return;
  std::vector<SortRec> w;
  if (!make_recs(w, n, values)) {
    error = 1;
    return;
  }
  sort_recs(w, cmp_bucket);
  for (int i = 0; i < n; ++i) perm[i] = w[size_t(i)].num;
}

// Lengths is both input and output, which works because the records hold a copy. Lengths 2.0, 1.0,
// 0.5, 3.0 give kept = 3, perm 3, 4, 1 and lengths 0.5, 3.0, 2.0; the entries past kept are left
// as they were.
void c_sort_len_(const int& n, int* perm, double* lengths, int& kept, int& error) {
  error = 0;
  kept = 0;
  if (n < 1) return;
  std::vector<SortRec> w;
  if (!make_recs(w, n, lengths)) {
    error = 1;
    return;
  }
  sort_recs(w, cmp_len);
  for (const SortRec& r : w) {
    if (r.val == 1.0) continue;
    perm[kept] = r.num;
    lengths[kept] = r.val;
    ++kept;
  }
}

void c_sort_int2_(int* pairs, const int& n) {
  if (n < 2) return;
  struct P {
    int a, b;
  };
  std::vector<P> w(static_cast<size_t>(n));
  for (size_t i = 0; i < size_t(n); ++i) w[i] = {pairs[2 * i], pairs[2 * i + 1]};
  // The second entry takes no part in the comparison: (2,9), (1,5), (2,3) becomes (1,5), (2,9),
  // (2,3).
  std::stable_sort(w.begin(), w.end(), [](const P& x, const P& y) { return x.a < y.a; });
  for (size_t i = 0; i < size_t(n); ++i) {
    pairs[2 * i] = w[i].a;
    pairs[2 * i + 1] = w[i].b;
  }
}

void sortlen_(double* values, const int& n) {
  if (n < 2) return;
  // Decreasing; a NaN goes last.
  std::sort(values, values + n, [](double a, double b) { return order3(a, b) > 0; });
}

void mersort12_(const int& n, const int* keys, const double* values, int* perm) {
  if (n > 12) {
    kline("  ## ERROR: MERSORT12: ARRAY TOO LARGE MUST BE <= 12 ");
    vardoa_internalexit_();
  }
  struct R {
    int pos, key;
    double val;
  } w[12];
  // A negative n counts as 0, so the loops do nothing and perm is untouched.
  const int m = std::max(n, 0);
  for (int i = 0; i < m; ++i) w[i] = {i, keys[i], values[i]};
  // Key decreasing, then value increasing, then position (insertion: at most 12 records).
  auto before = [](const R& a, const R& b) {
    if (a.key != b.key) return a.key > b.key;
    const int c = order3(a.val, b.val);
    if (c != 0) return c < 0;
    return a.pos < b.pos;
  };
  // Each record moves down past those it must precede. Keys 1, 2, 2 with values 5, 7, 3 give perm
  // 3, 2, 1.
  for (int i = 1; i < m; ++i)
    for (int j = i; j > 0 && before(w[j], w[j - 1]); --j) std::swap(w[j], w[j - 1]);
  for (int i = 0; i < m; ++i) perm[i] = w[i].pos + 1;
}

// Counts the different surface references around each boundary point, then classes it by that
// count: triangles of references 7, 7 and 9 at a point give 2, a line point. No point is classed
// as a corner, so that total is printed as 0.
void c_setbconi4_(const int&, const int& nbpoi, const int& nface, const int* lpoib, const int* bface,
                  const int* lfasu, int* bconi) {
  if (nbpoi < 1) {
    kprintf("  %10d surface points \n", 0);
    kprintf("  %10d points on lines \n", 0);
    kprintf("  %10d corner points\n", 0);
    return;
  }
  std::vector<int> count(size_t(nbpoi), 0);
  // Three slots per point, filled in the order the references are met.
  std::vector<int> refs(3 * size_t(nbpoi), 0);
  Vec1<const int> lp(lpoib);
  Cols<const int> tri(bface, 4);
  Vec1<const int> ref(lfasu);
  Cols<int> bc(bconi, 6);
  for (int f = 1; f <= nface; ++f) {
    if (tri(1, f) < 1) continue;  // deleted triangle
    for (int k = 1; k <= 3; ++k) {
      const int v = tri(k, f);
      if (v < 1) continue;
      const int ip = lp[v];
      // Vertices that lpoib does not map into 1..nbpoi are passed over.
      if (ip < 1 || ip > nbpoi) continue;
      const size_t p = size_t(ip - 1);
      const int seen = std::min(count[p], 3);
      bool known = false;
      for (int s = 0; s < seen; ++s) known = known || refs[3 * p + size_t(s)] == ref[f];
      if (known) continue;
      // A fourth reference finds no slot and would be counted again if met again, so counts above
      // 3 are not exact; below, only 1 against 2 or more matters.
      if (count[p] < 3) refs[3 * p + size_t(count[p])] = ref[f];
      ++count[p];
    }
  }
  int nsurf = 0, nline = 0;
  for (int ip = 1; ip <= nbpoi; ++ip) {
    const int c = count[size_t(ip - 1)];
    if (c == 1) {
      ++nsurf;
    } else if (c >= 2) {
      // Only line points are written to; the bconi entries of surface points stay as the caller
      // set them.
      bc(4, ip) = 1;
      bc(5, ip) = 1;
      ++nline;
    } else {
      // A count of 0 means that no triangle kept above touches this point.
      kprintf("  ## ERROR c_setbconi4 : nref %d iVer %d\n", c, bc(1, ip));
      vardoa_internalexit_();
    }
  }
  kprintf("  %10d surface points \n", nsurf);
  kprintf("  %10d points on lines \n", nline);
  kprintf("  %10d corner points\n", 0);
}
