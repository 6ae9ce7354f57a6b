#include "kernel/topo/am_mesh_sort.hpp"

#include <cstddef>
#include <utility>

#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// ---- one quicksort for every key type --------------------------------------------------------
// An entry view A gives, for positions numbered from 1: key(i), swap(i, j), and a held entry
// (Held get(i), put(i, Held), copy(dst, src), hkey(Held)).

constexpr int kInsertion = 7;     // ranges with r - l < 7 go to straight insertion
constexpr int kStackRanges = 512; // 1024 integers of pending ranges

template <class A>
void heapsort_range(A& a, int l, int r) {
  // Max-heap on positions l..r, then repeated extraction to the back.
  const int n = r - l + 1;
  auto sift = [&](int root, int len) {  // root and children relative to l, from 0
    for (;;) {
      int c = 2 * root + 1;
      if (c >= len) return;
      if (c + 1 < len && a.key(l + c) < a.key(l + c + 1)) ++c;
      if (!(a.key(l + root) < a.key(l + c))) return;
      a.swap(l + root, l + c);
      root = c;
    }
  };
  for (int s = n / 2 - 1; s >= 0; --s) sift(s, n);
  for (int len = n - 1; len > 0; --len) {
    a.swap(l, l + len);
    sift(0, len);
  }
}

template <class A>
void quicksort(int n, A& a) {
  struct Range {
    int l, r, depth;
  };
  Range stack[kStackRanges];
  int top = 0;
  // Partition depth beyond which a range is finished by heapsort (about 2 log2 n).
  int limit = 4;
  for (int m = n; m > 1; m >>= 1) limit += 2;

  int l = 1, r = n, depth = 0;
  for (;;) {
    if (r - l < kInsertion || depth > limit) {
      if (r - l < kInsertion) {
        for (int j = l + 1; j <= r; ++j) {
          const auto held = a.get(j);
          int i = j - 1;
          for (; i >= l; --i) {
            if (!(a.hkey(held) < a.key(i))) break;
            a.copy(i + 1, i);
          }
          a.put(i + 1, held);
        }
      } else {
        heapsort_range(a, l, r);
      }
      if (top == 0) return;
      --top;
      l = stack[top].l;
      r = stack[top].r;
      depth = stack[top].depth;
      continue;
    }
    // Median of three: key(l) <= key(l + 1) <= key(r), the pivot at l + 1.
    const int k = (l + r) / 2;
    a.swap(k, l + 1);
    if (a.key(r) < a.key(l)) a.swap(l, r);
    if (a.key(r) < a.key(l + 1)) a.swap(l + 1, r);
    if (a.key(l + 1) < a.key(l)) a.swap(l, l + 1);
    int i = l + 1, j = r;
    const auto pivot = a.get(l + 1);
    for (;;) {
      do ++i;
      while (a.key(i) < a.hkey(pivot));
      do --j;
      while (a.hkey(pivot) < a.key(j));
      if (j < i) break;
      a.swap(i, j);
    }
    a.copy(l + 1, j);
    a.put(j, pivot);
    ++depth;
    if (top >= kStackRanges) {
      kline(" NSTACK too small in sort2");
      return;
    }
    // Keep the larger part for later and go on with the smaller one.
    if (r - i + 1 >= j - l) {
      stack[top++] = Range{i, r, depth};
      r = j - 1;
    } else {
      stack[top++] = Range{l, j - 1, depth};
      l = i;
    }
  }
}

// Key with one integer tag.
template <class K>
struct KeyTag {
  K* k;
  int* t;
  struct Held {
    K k;
    int t;
  };
  K key(int i) const { return k[i - 1]; }
  K hkey(const Held& h) const { return h.k; }
  void swap(int i, int j) const {
    std::swap(k[i - 1], k[j - 1]);
    std::swap(t[i - 1], t[j - 1]);
  }
  Held get(int i) const { return {k[i - 1], t[i - 1]}; }
  void put(int i, const Held& h) const {
    k[i - 1] = h.k;
    t[i - 1] = h.t;
  }
  void copy(int d, int s) const {
    k[d - 1] = k[s - 1];
    t[d - 1] = t[s - 1];
  }
};

// Real key with a column of W doubles (keyed by `kd` when the key lives in the column) and an
// optional column of WI integers.
template <int W, int WI, bool KeyInColumn>
struct KeyColumns {
  double* k;   // separate keys (unused when KeyInColumn)
  double* c;   // W doubles per entry (may be null when W = 0)
  int* t;      // WI integers per entry
  struct Held {
    double k;
    double c[W > 0 ? W : 1];
    int t[WI > 0 ? WI : 1];
  };
  double key(int i) const { return KeyInColumn ? c[std::size_t(i - 1) * W] : k[i - 1]; }
  double hkey(const Held& h) const { return KeyInColumn ? h.c[0] : h.k; }
  void swap(int i, int j) const {
    if (!KeyInColumn) std::swap(k[i - 1], k[j - 1]);
    for (int m = 0; m < W; ++m) std::swap(c[std::size_t(i - 1) * W + m], c[std::size_t(j - 1) * W + m]);
    for (int m = 0; m < WI; ++m) std::swap(t[std::size_t(i - 1) * WI + m], t[std::size_t(j - 1) * WI + m]);
  }
  Held get(int i) const {
    Held h{};
    if (!KeyInColumn) h.k = k[i - 1];
    for (int m = 0; m < W; ++m) h.c[m] = c[std::size_t(i - 1) * W + m];
    for (int m = 0; m < WI; ++m) h.t[m] = t[std::size_t(i - 1) * WI + m];
    return h;
  }
  void put(int i, const Held& h) const {
    if (!KeyInColumn) k[i - 1] = h.k;
    for (int m = 0; m < W; ++m) c[std::size_t(i - 1) * W + m] = h.c[m];
    for (int m = 0; m < WI; ++m) t[std::size_t(i - 1) * WI + m] = h.t[m];
  }
  void copy(int d, int s) const {
    if (!KeyInColumn) k[d - 1] = k[s - 1];
    for (int m = 0; m < W; ++m) c[std::size_t(d - 1) * W + m] = c[std::size_t(s - 1) * W + m];
    for (int m = 0; m < WI; ++m) t[std::size_t(d - 1) * WI + m] = t[std::size_t(s - 1) * WI + m];
  }
};

// Two arrays of one (key, item) entry each: 1-based views of the heap.
struct Heap {
  Vec1<int> it;
  Vec1<double> ke;
};

void heap_insert(int& nhefa, int item, double key, int* items, double* keys) {
  const Heap h{Vec1<int>(items), Vec1<double>(keys)};
  int p = ++nhefa;
  while (p > 1) {
    const int q = p / 2;
    if (key > h.ke[q]) break;
    h.it[p] = h.it[q];
    h.ke[p] = h.ke[q];
    p = q;
  }
  h.it[p] = item;
  h.ke[p] = key;
}

void heap_remove(int& nhefa, int position, int* items, double* keys) {
  if (position < 1 || position > nhefa) return;
  const Heap h{Vec1<int>(items), Vec1<double>(keys)};
  const int item = h.it[nhefa];
  const double key = h.ke[nhefa];
  --nhefa;
  if (position > nhefa) return;  // the last entry itself was removed
  int p = position;
  // The moved entry may be smaller than its new parent when an inner position is removed: lift it
  // first, so that the heap order holds for every position.
  while (p > 1 && key < h.ke[p / 2]) {
    h.it[p] = h.it[p / 2];
    h.ke[p] = h.ke[p / 2];
    p /= 2;
  }
  if (p == position) {
    while (2 * p <= nhefa) {
      int c = 2 * p;
      if (c + 1 <= nhefa && h.ke[c] > h.ke[c + 1]) ++c;
      if (h.ke[c] > key) break;
      h.it[p] = h.it[c];
      h.ke[p] = h.ke[c];
      p = c;
    }
  }
  h.it[p] = item;
  h.ke[p] = key;
}

}  // namespace

// ---- quicksorts ------------------------------------------------------------------------------

void qsortri_(int n, double* keys, int* tags) {
  KeyTag<double> a{keys, tags};
  quicksort(n, a);
}

void qsortii_(int n, int* keys, int* tags) {
  KeyTag<int> a{keys, tags};
  quicksort(n, a);
}

void qsortlii_(int n, std::int64_t* keys, int* tags) {
  KeyTag<std::int64_t> a{keys, tags};
  quicksort(n, a);
}

void qsortr3ri_(int n, double* keys, double* triplets, int* tags) {
  KeyColumns<3, 1, false> a{keys, triplets, tags};
  quicksort(n, a);
}

void qsortr4ri_(int n, double* records, int* tags) {
  KeyColumns<4, 1, true> a{nullptr, records, tags};
  quicksort(n, a);
}

void qsortrii_(int n, double* keys, int* pairs) {
  KeyColumns<0, 2, false> a{keys, nullptr, pairs};
  quicksort(n, a);
}

// ---- heap ------------------------------------------------------------------------------------

void adhefa_(int mhefa, int& nhefa, int item, double key, int* items, double* keys) {
  if (nhefa >= mhefa) {
    kprint(" error in adhefa: please increase mhefa,");
    kprint(" current: mhefa");
    kprint(" ==> stopped");
    vardoa_internalexit_();
  }
  heap_insert(nhefa, item, key, items, keys);
}

void adhefat_(int, int& nhefa, int item, double key, int* items, double* keys) {
  heap_insert(nhefa, item, key, items, keys);
}

void rordvadhefa_(int, int& nhefa, int item, double key, int* items, double* keys) {
  heap_insert(nhefa, item, key, items, keys);
}

void rehefa_(int, int& nhefa, int position, int* items, double* keys) {
  heap_remove(nhefa, position, items, keys);
}

void rehefat_(int, int& nhefa, int position, int* items, double* keys) {
  heap_remove(nhefa, position, items, keys);
}

void rordvrehefa_(int, int& nhefa, int position, int* items, double* keys) {
  heap_remove(nhefa, position, items, keys);
}

void rordv_(int n, int nsel, const double* keys, int* order, int* hitems, double* hkeys) {
  int nh = 0;
  for (int j = 1; j <= n; ++j) heap_insert(nh, j, keys[j - 1], hitems, hkeys);
  const int m = nsel < n ? nsel : n;
  for (int j = 1; j <= m; ++j) {
    order[j - 1] = hitems[0];
    heap_remove(nh, 1, hitems, hkeys);
  }
}

// ---- swaps and copies ------------------------------------------------------------------------

void swr_(double& a, double& b) { std::swap(a, b); }

void swi_(int& a, int& b) { std::swap(a, b); }

void swrtab_(double* a, double* b, int n) {
  for (int i = 0; i < n; ++i) std::swap(a[i], b[i]);
}

void switab_(int* a, int* b, int n) {
  for (int i = 0; i < n; ++i) std::swap(a[i], b[i]);
}

void rto3r_(int ldim, int, const double* array, int idx, double* out) {
  const Cols<const double> x(array, ldim);
  out[0] = x(1, idx);
  out[1] = x(2, idx);
  out[2] = x(3, idx);
}
