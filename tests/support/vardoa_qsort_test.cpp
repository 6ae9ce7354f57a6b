#include "support/fatal.hpp"
#include "support/vardoa_qsort.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Input patterns that break naive quicksorts: sorted, reversed, organ pipe, all equal, few distinct
// values, blocks in order, splits already made around the median (the second one exactly where the
// median of medians lands, so that the first split exchanges nothing), random.
std::vector<int> pattern(int kind, int n, std::mt19937& rng) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      case 0: v[size_t(i)] = i; break;
      case 1: v[size_t(i)] = n - i; break;
      case 2: v[size_t(i)] = i < n / 2 ? i : n - i; break;
      case 3: v[size_t(i)] = 7; break;
      case 4: v[size_t(i)] = int(rng() % 4); break;
      case 5: v[size_t(i)] = (i % 1000) * 1000 + i / 1000; break;
      case 6: v[size_t(i)] = i < n / 2 ? n / 2 - i : i; break;
      case 7: v[size_t(i)] = i < n / 2 ? n / 2 - i : (i == n / 2 ? n / 2 + 1 : i + 1); break;
      default: v[size_t(i)] = int(rng() % 1000000); break;
    }
  }
  return v;
}

// A shape over int keys that counts its comparisons.
struct Counting {
  std::vector<int>* k;
  long long* cmps;
  bool before(size_t i, size_t j) const {
    ++*cmps;
    return (*k)[i] < (*k)[j];
  }
  void swap(size_t i, size_t j) { std::swap((*k)[i], (*k)[j]); }
};

// McIlroy's adversary: values are fixed only when a comparison needs them, always so as to make
// the current pivot candidate as bad as possible. The comparisons are consistent with the values
// that are fixed at the end, so their count is that of a real input.
struct Adversary {
  std::vector<int>* at;   // item at each position
  std::vector<int>* val;  // value of each item, gas while unfixed
  int gas;
  int* solid;
  int* candidate;
  long long* cmps;
  int cmp(int x, int y) const {
    ++*cmps;
    auto& v = *val;
    if (v[size_t(x)] == gas && v[size_t(y)] == gas) v[size_t(x == *candidate ? x : y)] = (*solid)++;
    if (v[size_t(x)] == gas) {
      *candidate = x;
    } else if (v[size_t(y)] == gas) {
      *candidate = y;
    }
    return v[size_t(x)] - v[size_t(y)];
  }
  bool before(size_t i, size_t j) const { return cmp((*at)[i], (*at)[j]) < 0; }
  void swap(size_t i, size_t j) { std::swap((*at)[i], (*at)[j]); }
};

}  // namespace

TEST(EngineeredSort, AdversaryMeetsTheDepthGuard) {
  const int n = 100000;
  std::vector<int> at(static_cast<size_t>(n)), val(static_cast<size_t>(n), n);
  for (int i = 0; i < n; ++i) at[size_t(i)] = i;
  int solid = 0, candidate = -1;
  long long cmps = 0;
  Adversary s{&at, &val, n, &solid, &candidate, &cmps};
  vardoa_qsort_detail::Engine<Adversary> e(s);
  e.sort(size_t(n));
  for (int i = 1; i < n; ++i) ASSERT_LE(val[size_t(at[size_t(i) - 1])], val[size_t(at[size_t(i)])]);
  EXPECT_LT(cmps, 8LL * n * 17);
}

TEST(EngineeredSort, NoPatternGoesQuadratic) {
  std::mt19937 rng(5);
  const int n = 200000;
  for (int kind = 0; kind < 9; ++kind) {
    auto v = pattern(kind, n, rng);
    long long cmps = 0;
    Counting s{&v, &cmps};
    vardoa_qsort_detail::Engine<Counting> e(s);
    e.sort(size_t(n));
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "pattern " << kind;
    EXPECT_LT(cmps, 4LL * n * 18) << "pattern " << kind;  // a few n log2 n
  }
}

TEST(EngineeredSort, CompanionsFollowAndTiesAreDeterministic) {
  std::mt19937 rng(11);
  for (int n : {0, 1, 2, 5, 6, 7, 8, 40, 41, 1000, 30000}) {
    for (int kind = 0; kind < 9; ++kind) {
      const auto src = pattern(kind, n, rng);
      std::vector<double> k(src.begin(), src.end());
      std::vector<int> p(2 * static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) p[2 * size_t(i)] = i, p[2 * size_t(i) + 1] = -i;
      auto k2 = k;
      auto p2 = p;
      vardoa_sortLenInc(k.data(), p.data(), n);
      vardoa_sortLenInc(k2.data(), p2.data(), n);
      EXPECT_EQ(p, p2);  // same input, same order of ties
      for (int i = 0; i < n; ++i) {
        const int orig = p[2 * size_t(i)];
        EXPECT_EQ(p[2 * size_t(i) + 1], -orig);
        EXPECT_EQ(k[size_t(i)], double(src[size_t(orig)]));
        if (i > 0) {
          EXPECT_LE(k[size_t(i) - 1], k[size_t(i)]);
        }
      }
      vardoa_sortLenDec(k.data(), p.data(), n);
      for (int i = 1; i < n; ++i) EXPECT_GE(k[size_t(i) - 1], k[size_t(i)]);
    }
  }
}

TEST(EngineeredSort, SmallAndSpecialCases) {
  // n 0 and 1 touch nothing.
  double one = 3.0;
  int pr[2] = {8, 9};
  c_sortlen_dec_(&one, pr, 1);
  EXPECT_EQ(pr[0], 8);
  c_sortlen_dec_(nullptr, nullptr, 0);

  double len[4] = {2, 5, 1, 5};
  int pairs[8] = {'a', 'a', 'b', 'b', 'c', 'c', 'd', 'd'};
  c_sortlen_dec_(len, pairs, 4);
  EXPECT_EQ(std::vector<double>(len, len + 4), (std::vector<double>{5, 5, 2, 1}));
  EXPECT_TRUE((pairs[0] == 'b' && pairs[2] == 'd') || (pairs[0] == 'd' && pairs[2] == 'b'));
  EXPECT_EQ(pairs[4], 'a');
  EXPECT_EQ(pairs[6], 'c');
  EXPECT_EQ(pairs[7], 'c');

  // Identical keys: finished by the first split.
  std::vector<double> same(100, 4.0);
  std::vector<int> sp(200);
  for (int i = 0; i < 200; ++i) sp[size_t(i)] = i;
  c_sortlen_inc_(same.data(), sp.data(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(sp[2 * size_t(i)] + 1, sp[2 * size_t(i) + 1]);
}

TEST(EngineeredSort, RankIsUnsignedAndCarriesPoints) {
  std::uint64_t k[3] = {std::uint64_t(1) << 63, 5, 2};
  double xyz[9] = {1, 1, 1, 5, 5, 5, 2, 2, 2};
  int ids[3] = {10, 50, 20};
  vardoa_sortRank(k, xyz, ids, 3);
  EXPECT_EQ(k[0], 2u);
  EXPECT_EQ(k[2], std::uint64_t(1) << 63);
  EXPECT_EQ((std::vector<int>(ids, ids + 3)), (std::vector<int>{20, 50, 10}));
  EXPECT_EQ(xyz[0], 2.0);
  EXPECT_EQ(xyz[8], 1.0);
}

TEST(EngineeredSort, RecordsBySignedFirstEntry) {
  int rec[12] = {3, 31, 32, 33, -1, 11, 12, 13, 2, 21, 22, 23};
  int a[3] = {300, 100, 200}, b[3] = {-300, -100, -200};
  vardoa_qsortTet2(rec, a, b, 3);
  EXPECT_EQ((std::vector<int>(rec, rec + 12)), (std::vector<int>{-1, 11, 12, 13, 2, 21, 22, 23, 3, 31, 32, 33}));
  EXPECT_EQ((std::vector<int>(a, a + 3)), (std::vector<int>{100, 200, 300}));
  EXPECT_EQ((std::vector<int>(b, b + 3)), (std::vector<int>{-100, -200, -300}));

  // Larger: every record keeps its entries and its companion.
  std::mt19937 rng(3);
  const int n = 5000;
  std::vector<int> r(4 * static_cast<size_t>(n)), id(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int key = int(rng() % 50) - 25;
    r[4 * size_t(i)] = key;
    r[4 * size_t(i) + 1] = i;
    r[4 * size_t(i) + 2] = key * 7;
    r[4 * size_t(i) + 3] = -i;
    id[size_t(i)] = i;
  }
  vardoa_qsortEdg4(r.data(), id.data(), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(r[4 * size_t(i) + 1], id[size_t(i)]);
    EXPECT_EQ(r[4 * size_t(i) + 2], 7 * r[4 * size_t(i)]);
    EXPECT_EQ(r[4 * size_t(i) + 3], -id[size_t(i)]);
    if (i > 0) {
      EXPECT_LE(r[4 * size_t(i) - 4], r[4 * size_t(i)]);
    }
  }
}

// Rows of 4 sorted stably: on every pattern (all ties, few values, reversed, random) and size the
// rows come out by their first entry, rows that tie in the order they came (their position rides
// in the second entry), and every row whole. The order a comparator's qsort need not keep.
TEST(StableRows, TiesKeepTheOrderTheyCameIn) {
  std::mt19937 rng(11);
  const auto first = [](const int32_t* a, const int32_t* b) { return a[0] < b[0]; };
  const auto cmp = [](const void* a, const void* b) {
    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  for (int n : {0, 1, 2, 17, 40, 300, 5000})
    for (int kind : {1, 3, 4, 8}) {
      SCOPED_TRACE("n " + std::to_string(n) + " pattern " + std::to_string(kind));
      const std::vector<int> key = pattern(kind, n, rng);
      std::vector<int32_t> rows(4 * size_t(n));
      for (int i = 0; i < n; ++i) {
        rows[4 * size_t(i)] = kind == 4 ? key[size_t(i)] - 2 : key[size_t(i)];  // negative keys too
        rows[4 * size_t(i) + 1] = i;
        rows[4 * size_t(i) + 2] = 3 * rows[4 * size_t(i)];
        rows[4 * size_t(i) + 3] = -i;
      }
      vardoa_stableSortRows4(rows.data(), size_t(n), first, +cmp);
      std::vector<int> seen(size_t(n), 0);
      for (int i = 0; i < n; ++i) {
        const int32_t* r = &rows[4 * size_t(i)];
        ASSERT_TRUE(r[1] >= 0 && r[1] < n);
        ++seen[size_t(r[1])];
        EXPECT_EQ(r[2], 3 * r[0]);
        EXPECT_EQ(r[3], -r[1]);
        if (i > 0) {
          const int32_t* q = r - 4;
          ASSERT_LE(q[0], r[0]);
          if (q[0] == r[0]) {
            ASSERT_LT(q[1], r[1]) << "rows of key " << r[0] << " out of their order";
          }
        }
      }
      for (int c : seen) EXPECT_EQ(c, 1);
    }
}

// The records sorted on threads come out in the serial sort's order, ties and companions included,
// on every pattern (the adversarial ones reach the depth guard and the second splits inside the
// threads' ranges), and below the threads' size as well.
TEST(EngineeredSort, ThreadsGiveTheSerialRecordOrder) {
  std::mt19937 rng(5);
  for (int n : {1000, 120001}) {
    for (int kind = 0; kind < 9; ++kind) {
      const auto keys = pattern(kind, n, rng);
      std::vector<int> rec(4 * static_cast<size_t>(n)), a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        rec[4 * size_t(i)] = keys[size_t(i)] % 5000 - 100;  // many ties
        rec[4 * size_t(i) + 1] = i;
        rec[4 * size_t(i) + 2] = -i;
        rec[4 * size_t(i) + 3] = keys[size_t(i)];
        a[size_t(i)] = 2 * i;
        b[size_t(i)] = 3 * i;
      }
      auto serial = rec;
      auto sa = a, sb = b;
      vardoa_qsortTet2(serial.data(), sa.data(), sb.data(), n);
      for (int threads : {2, 4}) {
        auto r = rec;
        auto ta = a, tb = b;
        vardoa_qsortTet2(r.data(), ta.data(), tb.data(), n, threads);
        EXPECT_EQ(r, serial) << "pattern " << kind << " n " << n << " threads " << threads;
        EXPECT_EQ(ta, sa) << "pattern " << kind;
        EXPECT_EQ(tb, sb) << "pattern " << kind;
      }
    }
  }
}

// Edge records by their first vertex: the four records of the example, then a large list whose
// records all survive with their pairs intact (the second entry travels with the first).
TEST(EngineeredSort, EdgeRecordsByFirstVertex) {
  int rec[8] = {5, 1, 2, 9, 5, 0, 1, 4};
  vardoa_qsortedge_(4, rec);
  EXPECT_EQ((std::vector<int>(rec, rec + 4)), (std::vector<int>{1, 4, 2, 9}));
  EXPECT_EQ(rec[4], 5);
  EXPECT_EQ(rec[6], 5);
  EXPECT_EQ((std::multiset<int>{rec[5], rec[7]}), (std::multiset<int>{0, 1}));

  std::mt19937 rng(5);
  for (int kind = 0; kind < 9; ++kind) {
    SCOPED_TRACE(kind);
    const int n = 20000;
    const std::vector<int> key = pattern(kind, n, rng);
    std::vector<int> r(2 * size_t(n));
    std::multiset<std::pair<int, int>> before;
    for (int i = 0; i < n; ++i) {
      r[2 * size_t(i)] = key[size_t(i)];
      r[2 * size_t(i) + 1] = key[size_t(i)] * 3 + i % 7;
      before.insert({r[2 * size_t(i)], r[2 * size_t(i) + 1]});
    }
    vardoa_qsortedge_(n, r.data());
    std::multiset<std::pair<int, int>> after;
    for (int i = 0; i < n; ++i) {
      after.insert({r[2 * size_t(i)], r[2 * size_t(i) + 1]});
      if (i > 0) {
        ASSERT_LE(r[2 * size_t(i) - 2], r[2 * size_t(i)]);
      }
    }
    EXPECT_EQ(after, before);
  }
  int none[2] = {7, 8};
  vardoa_qsortedge_(0, none);
  EXPECT_EQ(none[0], 7);
}

TEST(PermutationSorts, LengthFilterOrder) {
  double len[6] = {0.5, 1.0, 2.0, 0.3, 3.0, 1.0};
  int perm[6] = {0}, kept = -1, err = -1;
  c_sort_len_(6, perm, len, kept, err);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(kept, 4);
  EXPECT_EQ(std::vector<double>(len, len + 4), (std::vector<double>{0.3, 0.5, 3.0, 2.0}));
  EXPECT_EQ(std::vector<int>(perm, perm + 4), (std::vector<int>{4, 1, 5, 3}));
}

TEST(PermutationSorts, IncreasingWithTiesByNumberAndTrace) {
  const double v[5] = {3.0, 1.0, 3.0, std::nan(""), 1.0};
  int p0[5], p1[5], p2[5], err = -1;
  rsort_(0, 5, v, p0);
  c_sort_inc_(5, p2, v, err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(std::vector<int>(p0, p0 + 5), (std::vector<int>{2, 5, 1, 3, 4}));
  EXPECT_EQ(std::vector<int>(p2, p2 + 5), (std::vector<int>{2, 5, 1, 3, 4}));

  const double d[4] = {4.0, 2.0, 8.0, 1.0};
  int q0[4], q1[4];
  rsort_(0, 4, d, q0);
  testing::internal::CaptureStdout();
  rsort_(1, 4, d, q1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::vector<int>(q0, q0 + 4), (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(std::vector<int>(q1, q1 + 4), (std::vector<int>{4, 2, 1, 3}));
  EXPECT_GT(out.size(), 0u);
  EXPECT_EQ(out.rfind(" val ", 0), 0u);
  (void)p1;
}

TEST(PermutationSorts, PairsDecreasingAndMerSort) {
  int pairs[8] = {3, 30, 1, 10, 3, 31, 2, 20};
  c_sort_int2_(pairs, 4);
  EXPECT_EQ(std::vector<int>(pairs, pairs + 8), (std::vector<int>{1, 10, 2, 20, 3, 30, 3, 31}));

  double vals[5] = {1, 5, -2, 5, 3};
  sortlen_(vals, 5);
  EXPECT_EQ(std::vector<double>(vals, vals + 5), (std::vector<double>{5, 5, 3, 1, -2}));

  const int keys[3] = {1, 3, 3};
  const double kv[3] = {0.0, 2.0, 1.0};
  int perm[3];
  mersort12_(3, keys, kv, perm);
  EXPECT_EQ(std::vector<int>(perm, perm + 3), (std::vector<int>{3, 2, 1}));

  int big[13] = {0};
  double bv[13] = {0};
  int bp[13];
  testing::internal::CaptureStdout();
  try {
    mersort12_(13, big, bv, bp);
    ADD_FAILURE() << "no stop";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("MERSORT12: ARRAY TOO LARGE"), std::string::npos);
}

TEST(BoundaryClassification, TwoSurfacesMeetAlongTheEquator) {
  // Octahedron: equator 1..4, apex 5 (reference 1 above), apex 6 (reference 2 below).
  const int bface[32] = {1, 2, 5, 0, 2, 3, 5, 0, 3, 4, 5, 0, 4, 1, 5, 0,
                         2, 1, 6, 0, 3, 2, 6, 0, 4, 3, 6, 0, 1, 4, 6, 0};
  const int lfasu[8] = {1, 1, 1, 1, 2, 2, 2, 2};
  const int lpoib[6] = {1, 2, 3, 4, 5, 6};
  int bconi[36] = {0};
  for (int p = 0; p < 6; ++p) bconi[6 * p] = p + 1, bconi[6 * p + 3] = 2;
  testing::internal::CaptureStdout();
  c_setbconi4_(0, 6, 8, lpoib, bface, lfasu, bconi);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(bconi[6 * p + 3], 1);
    EXPECT_EQ(bconi[6 * p + 4], 1);
  }
  EXPECT_EQ(bconi[6 * 4 + 3], 2);
  EXPECT_EQ(bconi[6 * 5 + 3], 2);
  EXPECT_EQ(out, "           2 surface points \n           4 points on lines \n           0 corner points\n");

  // A point that no triangle reaches stops the run.
  int bc2[42] = {0};
  const int lp2[7] = {1, 2, 3, 4, 5, 6, 7};
  testing::internal::CaptureStdout();
  EXPECT_THROW(c_setbconi4_(0, 7, 8, lp2, bface, lfasu, bc2), FatalExit);
  testing::internal::GetCapturedStdout();
}
