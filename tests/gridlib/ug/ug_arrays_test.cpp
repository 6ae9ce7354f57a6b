/*
 * Checks the base layer's array helpers on 1-based arrays, then its wrappers for directory and
 * file calls. Slot 0 is padding, so results are compared either whole, with that slot included, or
 * from begin() + 1. Lists a routine allocates for its caller go back through ug_free, and a live
 * count of 0 in the memory monitor shows that none was kept. The failure setting of
 * ug_malloc_fail_from outlasts the call that sets it, so it has to be switched off again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"

namespace {

// 1-based array of the given values (slot 0 unused).
std::vector<int> ints(std::initializer_list<int> v) {
  std::vector<int> a{0};
  a.insert(a.end(), v);
  return a;
}

TEST(UgArrays, RangesAndLimits) {
  std::vector<int> a = ints({4, 9, 2});
  // The range 3 to 2 is empty, so the value 7 must land nowhere.
  ug_set_int(3, 2, 7, a.data());
  EXPECT_EQ(a, ints({4, 9, 2}));
  // On an empty range the result is the element at the second index, a[2] = 9, not a[3] = 2.
  EXPECT_EQ(ug_max_int(3, 2, a.data()), a[2]);
  EXPECT_EQ(ug_max_int(1, 3, a.data()), 9);
  EXPECT_EQ(ug_min_int(1, 3, a.data()), 2);
  std::vector<double> d{0.0, 0.5, 2.0, 1.0, -3.0};
  ug_lim_max_double(1, 4, 1.0, d.data());
  EXPECT_EQ(d, (std::vector<double>{0.0, 0.5, 1.0, 1.0, -3.0}));
  ug_lim_min_double(2, 4, 0.0, d.data());
  EXPECT_EQ(d, (std::vector<double>{0.0, 0.5, 1.0, 1.0, 0.0}));
  // (0.5 + 1.0 + 1.0 + 0.0) / 4 = 0.625.
  EXPECT_DOUBLE_EQ(ug_avg_double(1, 4, d.data()), 0.625);
  double tol = 0;
  ug_round_off_error(&tol);
  // The tolerance still changes 1.0 when subtracted, while a tenth of it is lost in rounding.
  EXPECT_NE(1.0 - tol, 1.0);
  EXPECT_EQ(1.0 - tol * 0.1, 1.0);
}

TEST(UgArrays, MapsListsAndSorts) {
  uglines::Capture capture;
  ug_memory_monitor("on");
  {
    std::vector<int> keys = ints({2, 0, 2, 1, 3}), items(6, 0), start(5, 0);
    // List k holds the items with key k, at places start[k] to start[k + 1] - 1. Key 2 has items 1
    // and 3 at places 2 and 3; item 2 with key 0 is in no list. start therefore needs one entry
    // more than there are keys.
    ug_iaib(5, 3, keys.data(), items.data(), start.data());
    EXPECT_EQ(std::vector<int>(start.begin() + 1, start.end()), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(std::vector<int>(items.begin() + 1, items.begin() + 5), (std::vector<int>{4, 1, 3, 5}));
  }
  {
    // A key beyond m belongs to no list and writes nothing past the arrays.
    std::vector<int> keys = ints({2, 9, 2, 1, 3}), items(6, -1), start(5, 0);
    ug_iaib(5, 3, keys.data(), items.data(), start.data());
    EXPECT_EQ(std::vector<int>(start.begin() + 1, start.end()), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(std::vector<int>(items.begin() + 1, items.begin() + 5), (std::vector<int>{4, 1, 3, 5}));
    EXPECT_EQ(items[5], -1);
  }
  {
    std::vector<int> v = ints({5, 3, 5, 9});
    int count = 0;
    int* list = nullptr;
    ASSERT_EQ(ug_ivivm(4, &count, v.data(), &list), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(list + 1, list + 4), (std::vector<int>{3, 5, 9}));
    ug_free(list);
  }
  // Mode -1 numbers values by first appearance (7, 3, 5 become 1, 2, 3), mode 0 by size (3, 5, 7
  // become 1, 2, 3).
  struct Renumber {
    int mode;
    std::vector<int> expected;
  };
  for (const Renumber& r : {Renumber{-1, {1, 2, 1, 3}}, Renumber{0, {3, 1, 3, 2}}}) {
    std::vector<int> v = ints({7, 3, 7, 5}), out(5, 0);
    // mode_count carries the mode in and the number of distinct values out, so it is set anew for
    // each case.
    int mode_count = r.mode, max = 0, min = 0;
    int* map = nullptr;
    ASSERT_EQ(ug_renumber_int_values(4, &mode_count, &max, &min, v.data(), out.data(), &map), 0);
    EXPECT_EQ(std::vector<int>(out.begin() + 1, out.end()), r.expected) << r.mode;
    EXPECT_EQ(mode_count, 3);
    EXPECT_EQ(min, 3);
    EXPECT_EQ(max, 7);
    ug_free(map);
  }
  {
    std::vector<double> v{0.0, 0.3, 0.1, 0.2};
    std::vector<int> order(4, 0);
    ASSERT_EQ(ug_sort_double_list(1, 3, v.data(), order.data()), 0);
    // order[i] is the old place of the value now at i: 0.1 came from place 2.
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(v, (std::vector<double>{0.0, 0.1, 0.2, 0.3}));
    // equal values: no division by an empty range
    std::vector<double> same{0.0, 1.5, 1.5};
    ASSERT_EQ(ug_sort_double_list(0, 2, same.data(), order.data()), 0);
    // Equal values may come out in either order.
    EXPECT_EQ(order[1] + order[2], 3);
  }
  {
    std::vector<int> v = ints({30, -1, 20}), order(4, 0);
    ASSERT_EQ(ug_sort_int_list(1, 3, v.data(), order.data()), 0);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(v, ints({-1, 20, 30}));
  }
  {
    // Here places count from 0, and the strings are rows of 4 bytes in one block.
    char strings[2][4] = {"b", "a"};
    int order[2] = {-1, -1};
    ASSERT_EQ(ug_sort_string_list(1, 2, 4, &strings[0][0], order), 0);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 0);
    EXPECT_STREQ(strings[0], "a");
    EXPECT_STREQ(strings[1], "b");
  }
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  // the allocation failures give their numbers
  ug_malloc_fail_from(1);
  std::vector<int> v = ints({1, 2}), order(3, 0);
  int count = 0, mode_count = 0, max = 0, min = 0;
  int* list = nullptr;
  EXPECT_EQ(ug_ivivm(2, &count, v.data(), &list), 100412);
  EXPECT_EQ(ug_renumber_int_values(2, &mode_count, &max, &min, v.data(), nullptr, &list), 100410);
  EXPECT_EQ(ug_sort_int_list(0, 2, v.data(), order.data()), 100400);
  EXPECT_TRUE(capture.error_has("*** ERROR 100412 : unable to allocate space for sequential data ***"));
  ug_malloc_fail_from(0);
  // The failed calls must leave nothing allocated either.
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
}

TEST(UgArrays, DistinctValuesOfALargeSpreadArrayComeFromOneSort) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> spread(1, 1000000000);
  std::vector<int> v(1000001);
  for (int i = 1; i <= 1000000; ++i) v[std::size_t(i)] = spread(gen);
  int count = 0;
  int* list = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(ug_ivivm(1000000, &count, v.data(), &list), 0);
  // a scan per candidate value would take hours; this bound only catches that
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
  // A million draws from a billion values repeat only about 500 times, so this bound is loose.
  ASSERT_GT(count, 990000);
  // Strictly rising values are both sorted and distinct.
  for (int i = 2; i <= count; ++i) ASSERT_LT(list[i - 1], list[i]);
  ug_free(list);
}

TEST(UgArrays, FileSystemWrappers) {
  namespace fs = std::filesystem;
  fs::remove_all("ug_dir");
  EXPECT_EQ(ug_mkdir("ug_dir", 0755), 0);
  // A directory that already exists counts as success.
  EXPECT_EQ(ug_mkdir("ug_dir", 0755), 0);
  std::FILE* f = std::fopen("ug_dir/file", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(ug_mkdir("ug_dir/file", 0755), -1);
  EXPECT_EQ(ug_rmdir("ug_dir"), -2);
  EXPECT_EQ(ug_remove("ug_dir/missing"), -1);
  EXPECT_EQ(ug_rename("ug_dir/missing", "ug_dir/other"), -1);
  // The source exists but the target's directory does not: -2, where a missing source gives -1.
  EXPECT_EQ(ug_rename("ug_dir/file", "ug_dir/nowhere/other"), -2);
  EXPECT_EQ(ug_rename("ug_dir/file", "ug_dir/other"), 0);
  EXPECT_EQ(ug_remove("ug_dir/other"), 0);
  EXPECT_EQ(ug_rmdir("ug_dir"), 0);
  EXPECT_EQ(ug_rmdir("ug_dir"), -1);
}

}  // namespace
