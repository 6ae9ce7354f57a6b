/*
 * Tests in-place quicksorts that carry tags or records along with their keys, a binary heap with
 * the smallest key at the root, a selection of the smallest keys, and small swap and copy helpers.
 * The sort tests number the entries from 1 before sorting and use the moved numbers to look up the
 * original key, which proves both the order and that nothing was lost or doubled. The heap tests
 * check the parent rule after each removal and compare random work with a plain list. Positions
 * and tags count from 1, the arrays from 0.
 */
#include "kernel/topo/am_mesh_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/fatal.hpp"

namespace {

// Keys of the shapes that break naive quicksorts, with many ties in most.
std::vector<double> pattern(int kind, int n, std::mt19937& rng) {
  std::vector<double> k(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      case 0: k[i] = double(rng() % 1000); break;           // random, many ties
      case 1: k[i] = i; break;                               // sorted
      case 2: k[i] = n - i; break;                           // reversed
      case 3: k[i] = 4.0; break;                             // all equal
      // Rises, then falls: for n = 9 the keys are 0, 1, 2, 3, 5, 4, 3, 2, 1.
      case 4: k[i] = i < n / 2 ? i : n - i; break;           // organ pipe
      case 5: k[i] = i % 17; break;                          // saw tooth
      // Odd places hold small keys and even places large ones: for n = 9 they start 9, 1, 11, 3.
      default: k[i] = (i % 2) ? i : n + i; break;            // interleaved runs
    }
  }
  return k;
}

// The sort moved each tag with its key: keys ascend and (key, tag) is a permutation of the input.
void expect_sorted_with_tags(const std::vector<double>& in, const std::vector<double>& keys,
                             const std::vector<int>& tags) {
  // A failing ASSERT leaves only this helper, so the calling test continues. The tags must have
  // been 1 to n in input order before the sort.
  ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::vector<int> seen(in.size(), 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int t = tags[i];
    ASSERT_GE(t, 1);
    ASSERT_LE(t, int(in.size()));
    ASSERT_EQ(in[std::size_t(t - 1)], keys[i]);
    // The count is read before it is raised, so a tag met a second time shows up as 1 and fails.
    ASSERT_EQ(seen[std::size_t(t - 1)]++, 0);
  }
}

}  // namespace

TEST(QuickSort, EmptyAndSingleUnchanged) {
  // The two keys are out of order on purpose: a sort that looked past n = 1 would exchange them,
  // and the checks below would see it.
  double k[2] = {5.0, 1.0};
  int t[2] = {8, 9};
  std::int64_t lk[2] = {7, 3};
  int ik[2] = {7, 3};
  double rec[8] = {2, 1, 1, 1, 1, 1, 1, 1};
  int pairs[4] = {1, 2, 3, 4};
  for (int n : {0, 1}) {
    qsortri_(n, k, t);
    qsortii_(n, ik, t);
    qsortlii_(n, lk, t);
    qsortr3ri_(n, k, rec, t);
    qsortr4ri_(n, rec, t);
    qsortrii_(n, k, pairs);
  }
  EXPECT_EQ(k[0], 5.0);
  EXPECT_EQ(k[1], 1.0);
  EXPECT_EQ(t[0], 8);
  EXPECT_EQ(ik[0], 7);
  EXPECT_EQ(lk[0], 7);
  EXPECT_EQ(rec[0], 2);
  EXPECT_EQ(pairs[0], 1);
}

TEST(QuickSort, PairsMoveWithTheirKeys) {
  double k[3] = {2.0, 1.0, 2.0};
  // Each key owns two neighbouring entries. The letters only make it easy to see which pair went
  // where; the order of the two equal keys is left open.
  int pairs[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  qsortrii_(3, k, pairs);
  EXPECT_EQ(std::vector<double>(k, k + 3), (std::vector<double>{1.0, 2.0, 2.0}));
  EXPECT_EQ(pairs[0], 'c');
  EXPECT_EQ(pairs[1], 'd');
  // The two others keep their pairs together.
  EXPECT_TRUE((pairs[2] == 'a' && pairs[3] == 'b' && pairs[4] == 'e' && pairs[5] == 'f') ||
              (pairs[2] == 'e' && pairs[3] == 'f' && pairs[4] == 'a' && pairs[5] == 'b'));
}

TEST(QuickSort, InsertionRangeKeepsTiesInOrderAndEightPartitions) {
  // Seven entries go to straight insertion alone, which keeps equal keys in their order.
  double k7[7] = {3, 1, 3, 2, 1, 3, 0};
  int t7[7] = {1, 2, 3, 4, 5, 6, 7};
  qsortri_(7, k7, t7);
  EXPECT_EQ(std::vector<double>(k7, k7 + 7), (std::vector<double>{0, 1, 1, 2, 3, 3, 3}));
  // The tags show the tie order: key 1 stood at places 2 and 5, key 3 at places 1, 3 and 6, and
  // both groups keep that sequence.
  EXPECT_EQ(std::vector<int>(t7, t7 + 7), (std::vector<int>{7, 2, 5, 4, 1, 3, 6}));
  // Eight entries: one median-of-three partition, then insertion.
  const std::vector<double> in8 = {5, 7, 1, 8, 2, 8, 0, 3};
  std::vector<double> k8 = in8;
  std::vector<int> t8 = {1, 2, 3, 4, 5, 6, 7, 8};
  qsortri_(8, k8.data(), t8.data());
  // Key 8 occurs twice, as tags 4 and 6. The helper accepts either order, since past seven entries
  // ties are not expected to stay in sequence.
  expect_sorted_with_tags(in8, k8, t8);
}

TEST(QuickSort, LargeInputsOfEveryShape) {
  // A fixed seed makes the keys the same on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int kind = 0; kind < 7; ++kind) {
    for (int n : {9, 100, 20000}) {
      const auto in = pattern(kind, n, rng);
      std::vector<double> k = in;
      std::vector<int> t(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) t[i] = i + 1;
      qsortri_(n, k.data(), t.data());
      expect_sorted_with_tags(in, k, t);

      // The 32- and 64-bit integer members on the same keys.
      std::vector<int> ik(static_cast<std::size_t>(n)), it(static_cast<std::size_t>(n));
      std::vector<std::int64_t> lk(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        // Taking off 500 brings negative keys into the integer sort.
        ik[i] = int(in[i]) - 500;
        // The shift puts the differences between keys above bit 32. A sort that cut the keys to 32
        // bits would see them all as equal and fail.
        lk[i] = (std::int64_t(in[i]) << 33) - 7;
        it[i] = i + 1;
      }
      // Copied before the first sort, which reorders it; the second sort needs tags that are still
      // 1 to n.
      std::vector<int> lt = it;
      qsortii_(n, ik.data(), it.data());
      qsortlii_(n, lk.data(), lt.data());
      ASSERT_TRUE(std::is_sorted(ik.begin(), ik.end()));
      ASSERT_TRUE(std::is_sorted(lk.begin(), lk.end()));
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(ik[i], int(in[std::size_t(it[i] - 1)]) - 500);
        ASSERT_EQ(lk[i], (std::int64_t(in[std::size_t(lt[i] - 1)]) << 33) - 7);
      }
    }
  }
}

TEST(QuickSort, RecordMembersCarryTheirColumns) {
  std::mt19937 rng(3);
  const int n = 500;
  std::vector<double> keys(n), trip(3 * n), rec(4 * n), kp(n);
  std::vector<int> tags(n), tags4(n), pairs(2 * n);
  for (int i = 0; i < n; ++i) {
    keys[i] = double(rng() % 50);
    kp[i] = keys[i];
    for (int m = 0; m < 3; ++m) trip[3 * i + m] = 10.0 * i + m;
    // Here the key is the first entry of the record itself, so qsortr4ri_ gets no separate key
    // array. The other entries encode their origin: 72 is entry 2 of record 7.
    for (int m = 0; m < 4; ++m) rec[4 * i + m] = m == 0 ? keys[i] : 10.0 * i + m;
    tags[i] = tags4[i] = i + 1;
    pairs[2 * i] = i + 1;
    pairs[2 * i + 1] = -(i + 1);
  }
  // Kept because the sort overwrites keys, and the checks need the original order.
  const auto in = keys;
  qsortr3ri_(n, keys.data(), trip.data(), tags.data());
  qsortr4ri_(n, rec.data(), tags4.data());
  qsortrii_(n, kp.data(), pairs.data());
  expect_sorted_with_tags(in, keys, tags);
  for (int i = 0; i < n; ++i) {
    const int o = tags[i] - 1;
    for (int m = 0; m < 3; ++m) ASSERT_EQ(trip[3 * i + m], 10.0 * o + m);
    // With only 50 different keys among 500 entries, the three sorts may order ties differently,
    // so each result is checked through its own tags.
    const int o4 = tags4[i] - 1;
    ASSERT_EQ(rec[4 * i], in[o4]);
    if (i > 0) {
      ASSERT_LE(rec[4 * (i - 1)], rec[4 * i]);
    }
    for (int m = 1; m < 4; ++m) ASSERT_EQ(rec[4 * i + m], 10.0 * o4 + m);
    const int op = pairs[2 * i] - 1;
    ASSERT_EQ(pairs[2 * i + 1], -(op + 1));
    ASSERT_EQ(kp[i], in[op]);
    if (i > 0) {
      ASSERT_LE(kp[i - 1], kp[i]);
    }
  }
}

namespace {

void expect_heap_order(int nh, const std::vector<double>& keys) {
  // The parent of position p is p / 2, rounded down: position 5 is compared with position 2. With
  // fewer than two entries there is nothing to compare.
  for (int p = 2; p <= nh; ++p) ASSERT_LE(keys[p / 2 - 1], keys[p - 1]) << "position " << p;
}

}  // namespace

TEST(Heap, PopsInKeyOrderWithTies) {
  const double in[] = {5, 3, 3, 9, 1, 3, 7, 1, 0.5, 9};
  const int n = 10;
  std::vector<int> items(n);
  std::vector<double> keys(n);
  int nh = 0;
  for (int i = 0; i < n; ++i) adhefa_(n, nh, i + 1, in[i], items.data(), keys.data());
  EXPECT_EQ(nh, n);  // filled to capacity exactly
  expect_heap_order(nh, keys);
  std::vector<double> popped;
  std::vector<int> seen(n + 1, 0);
  while (nh > 0) {
    ASSERT_EQ(in[items[0] - 1], keys[0]);  // the item travels with its key
    seen[items[0]]++;
    popped.push_back(keys[0]);
    // Position 1 is the root, so this takes out the smallest key. The call also lowers nh, which
    // is what ends the loop.
    rehefa_(0, nh, 1, items.data(), keys.data());
    expect_heap_order(nh, keys);
  }
  EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
  EXPECT_EQ(popped.size(), std::size_t(n));
  for (int i = 1; i <= n; ++i) EXPECT_EQ(seen[i], 1);
}

TEST(Heap, EqualKeyRisesAboveItsParent) {
  int items[3];
  double keys[3];
  int nh = 0;
  adhefat_(0, nh, 1, 2.0, items, keys);
  // The new entry starts at position 2 and moves up past a parent with the same key, so among
  // equal keys the latest one comes to the root.
  adhefat_(0, nh, 2, 2.0, items, keys);
  EXPECT_EQ(items[0], 2);
  rordvadhefa_(0, nh, 3, 2.0, items, keys);
  EXPECT_EQ(items[0], 3);
}

TEST(Heap, FullCheckedHeapStops) {
  int items[2];
  double keys[2];
  int nh = 0;
  adhefa_(2, nh, 1, 1.0, items, keys);
  adhefa_(2, nh, 2, 0.5, items, keys);
  testing::internal::CaptureStdout();
  int code = -1;
  try {
    // A key of 0.25 would become the root. Finding item 2 still there and nh still 2 shows that
    // the capacity check comes before any change.
    adhefa_(2, nh, 3, 0.25, items, keys);
  } catch (const FatalExit& e) {
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 13);
  EXPECT_EQ(nh, 2);
  EXPECT_EQ(items[0], 2);
  EXPECT_EQ(out,
            "  error in adhefa: please increase mhefa,\n"
            "  current: mhefa\n"
            "  ==> stopped\n");
}

TEST(Heap, RemovalAnywhereKeepsOrder) {
  int items[1] = {0};
  double keys[1] = {0};
  int nh = 0;
  adhefat_(0, nh, 4, 1.5, items, keys);
  rehefat_(0, nh, 1, items, keys);
  EXPECT_EQ(nh, 0);
  // Removing from an empty heap must leave the count at 0 and not make it negative.
  rehefat_(0, nh, 1, items, keys);  // nothing to remove
  EXPECT_EQ(nh, 0);

  // Random inserts and removals at any position against a reference multiset.
  std::mt19937 rng(11);
  const int cap = 300;
  std::vector<int> it(cap);
  std::vector<double> ke(cap);
  std::vector<std::pair<double, int>> ref;
  nh = 0;
  int next = 1;
  for (int step = 0; step < 4000; ++step) {
    // Adds about twice as often as it removes, so the heap fills up to cap and then moves around
    // it. An empty heap always gets an insert, which also keeps the modulo by nh below from
    // dividing by zero.
    if (nh < cap && (nh == 0 || rng() % 3 != 0)) {
      const double k = double(rng() % 40);
      adhefa_(cap, nh, next, k, it.data(), ke.data());
      // Item numbers are never reused, so a key and item pair names exactly one entry although
      // only 40 key values occur.
      ref.push_back({k, next++});
    } else {
      const int p = 1 + int(rng() % unsigned(nh));
      // Read before the call, because the removal moves other entries into this position.
      const std::pair<double, int> gone{ke[p - 1], it[p - 1]};
      rordvrehefa_(0, nh, p, it.data(), ke.data());
      auto f = std::find(ref.begin(), ref.end(), gone);
      ASSERT_NE(f, ref.end());
      ref.erase(f);
    }
    ASSERT_EQ(nh, int(ref.size()));
    expect_heap_order(nh, ke);
    if (nh > 0) {
      double lo = ref[0].first;
      for (const auto& r : ref) lo = std::min(lo, r.first);
      ASSERT_EQ(ke[0], lo);
    }
  }
}

TEST(Heap, OrderedSelection) {
  const double k[3] = {3, 1, 2};
  int order[3] = {0, 0, 0}, hi[3];
  double hk[3];
  // order receives the positions of the smallest keys in rising key order: of 3, 1, 2 the smallest
  // is at position 2, the next at 3. The third entry is not asked for and stays 0.
  rordv_(3, 2, k, order, hi, hk);
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 3);
  EXPECT_EQ(order[2], 0);
  // More asked than there are keys: only the keys there are.
  int order2[4] = {0, 0, 0, -1};
  rordv_(3, 4, k, order2, hi, hk);
  EXPECT_EQ(std::vector<int>(order2, order2 + 4), (std::vector<int>{2, 3, 1, -1}));
}

TEST(Swaps, ScalarsArraysAndColumnCopy) {
  double a = 1, b = 2;
  int i = 3, j = 4;
  swr_(a, b);
  swi_(i, j);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(j, 3);
  double x[3] = {1, 2, 3}, y[3] = {4, 5, 6};
  // Only the first two entries are exchanged; the third of each array shows that the length is
  // respected.
  swrtab_(x, y, 2);
  EXPECT_EQ(std::vector<double>(x, x + 3), (std::vector<double>{4, 5, 3}));
  EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{1, 2, 6}));
  int u[2] = {1, 2}, v[2] = {3, 4};
  switab_(u, v, 2);
  EXPECT_EQ(u[0], 3);
  EXPECT_EQ(v[1], 2);
  const double coor[8] = {0, 1, 2, 9, 3, 4, 5, 9};
  double out[3];
  // Column 2 of a table with four rows starts at index 4. Three values are copied and the 9 in the
  // fourth row is left out, so out needs room for three only.
  rto3r_(4, 0, coor, 2, out);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{3, 4, 5}));
}
