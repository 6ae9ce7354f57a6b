// The lazy work array: zero entries, growth keeping what it holds, and a capacity that costs
// resident memory only where it is written.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "support/lazy_array.hpp"

TEST(LazyArray, EntriesStartAtZeroAndGrowthKeepsThem) {
  // below and above the size from which the block is mapped from the system
  for (const std::size_t n : {std::size_t(0), std::size_t(7), std::size_t(1000), std::size_t(3) << 20}) {
    SCOPED_TRACE(n);
    LazyArray<std::int32_t> a(n);
    ASSERT_NE(a.data(), nullptr);
    EXPECT_EQ(a.size(), n);
    const std::size_t live = n == 0 ? 1 : n;
    for (const std::size_t i : {std::size_t(0), live / 2, live - 1}) EXPECT_EQ(a[i], 0) << i;
    for (std::size_t i = 0; i < n; i += 97) a[i] = std::int32_t(i % 1000 + 1);
    const std::size_t wider = 2 * live + (std::size_t(1) << 19);  // may cross into the mapped form
    a.grow(wider);
    EXPECT_EQ(a.size(), wider);
    for (std::size_t i = 0; i < n; i += 97) ASSERT_EQ(a[i], std::int32_t(i % 1000 + 1)) << i;
    EXPECT_EQ(a[n], 0);
    EXPECT_EQ(a[wider - 1], 0);
    a.grow(live);  // never shrinks
    EXPECT_EQ(a.size(), wider);
    LazyArray<std::int32_t> b(std::move(a));
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b[0], n > 0 ? 1 : 0);
    b.reset(5);
    EXPECT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0], 0);
  }
}

TEST(LazyArray, AnUntouchedCapacityTakesNoResidentMemory) {
  if (vardo_test_sanitized()) GTEST_SKIP() << "the sanitizer's allocator touches what it hands out";
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  {
    LazyArray<double> a(std::size_t(64) << 20);  // 512 MB of capacity, as a large memory unit gives
    LazyArray<double> b(std::size_t(16) << 20);
    b.grow(std::size_t(32) << 20);
    a[0] = 1.0, a[a.size() - 1] = 2.0, b[b.size() - 1] = 3.0;
    EXPECT_EQ(a[0] + a[a.size() - 1] + b[b.size() - 1], 6.0);
  }
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);  // kilobytes
}
