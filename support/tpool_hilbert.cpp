// Hilbert renumbering on the thread pool.
#include "support/tpool_hilbert.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "support/tpool.hpp"

namespace {

// ---- curve tables --------------------------------------------------------------------------------
// The curve is a state machine: a state maps the cell of a point at one level (b = x bit + 2 y bit
// + 4 z bit) to the digit of the code, and each digit d turns every entry s of the state into
// kHilCod3[d][s]. The states that can occur are enumerated once at compile time, so that a level
// costs two table look-ups.
constexpr int kHilCod3[8][8] = {{0, 7, 6, 1, 2, 5, 4, 3}, {0, 3, 4, 7, 6, 5, 2, 1}, {0, 3, 4, 7, 6, 5, 2, 1},
                                {2, 3, 0, 1, 6, 7, 4, 5}, {2, 3, 0, 1, 6, 7, 4, 5}, {6, 5, 2, 1, 0, 3, 4, 7},
                                {6, 5, 2, 1, 0, 3, 4, 7}, {4, 3, 2, 5, 6, 1, 0, 7}};
constexpr int kGeoCod3[8] = {0, 3, 7, 4, 1, 2, 6, 5};
constexpr int kHilCod2[4][4] = {{0, 3, 2, 1}, {0, 1, 2, 3}, {0, 1, 2, 3}, {2, 1, 0, 3}};
constexpr int kGeoCod2[4] = {1, 2, 0, 3};

template <int K, int M>
struct Machine {
  int count = 0;
  std::array<std::array<int, K>, M> digit{};  // digit[state][cell]
  std::array<std::array<int, K>, M> next{};   // next[state][digit]
};

template <int K, int M>
constexpr Machine<K, M> buildMachine(const int (&hil)[K][K], const int (&geo)[K]) {
  Machine<K, M> m;
  std::array<std::array<int, K>, M> seen{};
  for (int k = 0; k < K; ++k) seen[0][k] = geo[k];
  m.count = 1;
  for (int s = 0; s < m.count; ++s) {
    m.digit[size_t(s)] = seen[size_t(s)];
    for (int d = 0; d < K; ++d) {
      std::array<int, K> t{};
      for (int k = 0; k < K; ++k) t[size_t(k)] = hil[d][seen[size_t(s)][size_t(k)]];
      int found = -1;
      for (int r = 0; r < m.count; ++r)
        if (seen[size_t(r)] == t) found = r;
      if (found < 0) {
        if (m.count == M) return Machine<K, M>{};  // more states than room: count 0 fails below
        seen[size_t(m.count)] = t;
        found = m.count++;
      }
      m.next[size_t(s)][size_t(d)] = found;
    }
  }
  return m;
}

constexpr auto kCurve3 = buildMachine<8, 64>(kHilCod3, kGeoCod3);
constexpr auto kCurve2 = buildMachine<4, 64>(kHilCod2, kGeoCod2);
static_assert(kCurve3.count > 0 && kCurve2.count > 0, "the curve's states fit their tables");

// (v - lo) * scale as an unsigned integer, clamped to 0 .. top.
uint64_t scaled(double v, double lo, double scale, double limit, uint64_t top) {
  const double t = (v - lo) * scale;
  if (!(t > 0)) return 0;
  if (t >= limit) return top;
  return uint64_t(t);
}

double scaleOf(double lo, double hi, double limit) {
  const double s = limit / (hi - lo);
  return hi > lo && s > 0 && s < 1e300 ? s : 0.0;
}

constexpr double k2p64 = 18446744073709551616.0;
constexpr double k2p62 = 4611686018427387904.0;

struct Coder3 {
  double lo[3], sc[3];
  explicit Coder3(const double box[6]) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = box[k];
      sc[k] = scaleOf(box[k], box[k + 3], k2p64);
    }
  }
  uint64_t operator()(const double* p) const {
    uint64_t X = scaled(p[0], lo[0], sc[0], k2p64, UINT64_MAX);
    uint64_t Y = scaled(p[1], lo[1], sc[1], k2p64, UINT64_MAX);
    uint64_t Z = scaled(p[2], lo[2], sc[2], k2p64, UINT64_MAX);
    uint64_t code = 0;
    int s = 0;
    for (int level = 0; level < 21; ++level) {
      const int b = int((X >> 63) | ((Y >> 63) << 1) | ((Z >> 63) << 2));
      X <<= 1;
      Y <<= 1;
      Z <<= 1;
      const int d = kCurve3.digit[size_t(s)][size_t(b)];
      code = (code << 3) | uint64_t(d);
      s = kCurve3.next[size_t(s)][size_t(d)];
    }
    return code;
  }
};

// 2-D: the first level reads bit 62, which no clamped coordinate sets, so 30 levels order the points.
struct Coder2 {
  double lo[2], sc[2];
  explicit Coder2(const double box[4]) {
    for (int k = 0; k < 2; ++k) {
      lo[k] = box[k];
      sc[k] = scaleOf(box[k], box[k + 2], k2p62);
    }
  }
  uint64_t operator()(const double* p) const {
    const uint64_t top = (uint64_t(1) << 62) - 1;
    uint64_t X = scaled(p[0], lo[0], sc[0], k2p62, top);
    uint64_t Y = scaled(p[1], lo[1], sc[1], k2p62, top);
    uint64_t code = 0;
    int s = 0;
    for (int level = 0; level < 31; ++level) {
      const int b = int(((X >> 62) & 1) | (((Y >> 62) & 1) << 1));
      X <<= 1;
      Y <<= 1;
      const int d = kCurve2.digit[size_t(s)][size_t(b)];
      code = (code << 2) | uint64_t(d);
      s = kCurve2.next[size_t(s)][size_t(d)];
    }
    return code;
  }
};

struct Row {
  uint64_t code, index;
};
bool operator<(const Row& a, const Row& b) { return a.code != b.code ? a.code < b.code : a.index < b.index; }

// Codes of points 1..n (row 1 of `pts` at pts[0]) into rows[0..n-1] = (code, i), by a static launch.
template <class Coder>
bool codePass(ParallelContext* pool, int n, int dim, const Coder& coder, const double* pts, Row* rows) {
  const int type = NewType(pool, n);
  if (!type) return false;
  auto body = [&](int b, int e, int) {
    for (int i = b; i <= e; ++i) rows[i - 1] = {coder(pts + size_t(dim) * size_t(i - 1)), uint64_t(i)};
  };
  float r;
  try {
    r = tpool::launch(pool, type, 0, tpool::bodyOf(body));
  } catch (...) {
    FreeType(pool, type);
    throw;
  }
  FreeType(pool, type);
  return r >= 0;
}

// Sorted rows (j - 1 = new number j - 1) into the caller's table, row j at t1[2 (j - 1)].
void writeTable(int n, const Row* sorted, uint64_t* t1) {
  for (int k = 1; k <= n; ++k) {
    const uint64_t old = sorted[k - 1].index;
    t1[2 * size_t(k - 1) + 1] = old;
    t1[2 * size_t(old - 1)] = uint64_t(k);
  }
}

struct SliceSort {
  Row* base;
  size_t count;
};
void PipSrt(void* raw) {
  const SliceSort* s = static_cast<const SliceSort*>(raw);
  std::sort(s->base, s->base + s->count);
}

// Codes sorted: one slice per chunk of buckets (top 16 bits of the code) of about n / T points,
// every code of a slice below every code of the next, each slice sorted as a pipeline task.
void parallelSort(ParallelContext* pool, int n, const Row* coded, Row* work) {
  int T = 1;
  GetPoolInformation(pool, &T, nullptr);
  std::vector<int64_t> counts(65536, 0);
  for (int i = 0; i < n; ++i) ++counts[size_t(coded[i].code >> 48)];
  const int64_t target = std::max<int64_t>(1, n / T);
  std::vector<int> chunkOf(65536, 0);
  std::vector<int64_t> chunkCount(1, 0);
  for (size_t b = 0; b < counts.size(); ++b) {
    chunkOf[b] = int(chunkCount.size()) - 1;
    chunkCount.back() += counts[b];
    if (chunkCount.back() >= target && b + 1 < counts.size()) chunkCount.push_back(0);
  }
  std::vector<int64_t> fill(chunkCount.size(), 0);
  for (size_t c = 1; c < chunkCount.size(); ++c) fill[c] = fill[c - 1] + chunkCount[c - 1];
  std::vector<SliceSort> slices(chunkCount.size());
  for (size_t c = 0; c < chunkCount.size(); ++c) slices[c] = {work + fill[c], size_t(chunkCount[c])};
  for (int i = 0; i < n; ++i) work[fill[size_t(chunkOf[size_t(coded[i].code >> 48)])]++] = coded[i];
  for (SliceSort& s : slices) {
    if (s.count < 2) continue;
    if (!LaunchPipeline(pool, PipSrt, &s, 0, nullptr)) PipSrt(&s);  // no thread: sort it here
  }
  WaitPipeline(pool);
}

template <class Coder>
int renumber(ParallelContext* pool, int n, const Coder& coder, int dim, const double* p1, uint64_t* t1,
             bool parallel) {
  if (!pool || n < 1) return 0;
  std::vector<Row> rows, work;
  try {
    rows.resize(size_t(n));
    if (parallel) work.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!codePass(pool, n, dim, coder, p1, rows.data())) return 0;
  if (!parallel) {
    std::sort(rows.begin(), rows.end());
    writeTable(n, rows.data(), t1);
  } else {
    parallelSort(pool, n, rows.data(), work.data());
    writeTable(n, work.data(), t1);
  }
  return 1;
}

constexpr int kSerialBelow = 10000;

}  // namespace

int HilbertRenumbering(ParallelContext* pool, int n, const double box[6], const double* points, uint64_t* table) {
  if (!pool || n < 1 || !box || !points || !table) return 0;
  return renumber(pool, n, Coder3(box), 3, points + 3, table + 2, n >= kSerialBelow);
}

int HilbertRenumbering2D(ParallelContext* pool, int n, const double box[4], const double* points, uint64_t* table) {
  if (!pool || n < 1 || !box || !points || !table) return 0;
  return renumber(pool, n, Coder2(box), 2, points + 2, table + 2, false);
}

void ParallelQsort(ParallelContext*, void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  std::qsort(base, count, size, compare);
}

void hilbertrenumbering_(const int64_t& pool, const int& n, const double* box, const double* points, int64_t* perm) {
  ParallelContext* p = reinterpret_cast<ParallelContext*>(pool);
  if (!p || n < 1 || !box || !points || !perm) return;
  std::vector<uint64_t> table;
  try {
    table.resize(2 * (size_t(n) + 1));
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!renumber(p, n, Coder3(box), 3, points, table.data() + 2, n >= kSerialBelow)) return;
  for (int i = 1; i <= n; ++i) perm[i - 1] = int64_t(table[2 * size_t(i)]);
}

void hilbertrenumbering2d_(const int64_t& pool, const int& n, const double* box, const double* points,
                           int64_t* table) {
  ParallelContext* p = reinterpret_cast<ParallelContext*>(pool);
  if (!p || n < 1 || !box || !points || !table) return;
  std::vector<uint64_t> t;
  try {
    t.resize(2 * size_t(n));
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!renumber(p, n, Coder2(box), 2, points, t.data(), false)) return;
  for (size_t k = 0; k < 2 * size_t(n); ++k) table[k] = int64_t(t[k]);
}
