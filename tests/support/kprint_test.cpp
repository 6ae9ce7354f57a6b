/*
 * Checks one-based, column-by-column indexing over a flat array, and the exact stdout text of the
 * three print calls.
 */
#include "support/cols.hpp"
#include "support/kprint.hpp"

#include <gtest/gtest.h>

TEST(Cols, ColumnsAreOneBased) {
  int a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Cols<int> c(a, 4);
  EXPECT_EQ(c(2, 1), 2);
  EXPECT_EQ(c(1, 2), 5);
  // The column pointer itself counts from zero: a[4 + 3] = 8.
  EXPECT_EQ(c.col(2)[3], 8);
}

TEST(KPrint, FreeFormatLine) {
  testing::internal::CaptureStdout();
  // Only kprint adds a leading blank; the integer fills 12 places.
  kprint(" NP", 12, 0.5);
  kline("  ## WARNING: X ");
  kprintf("%5d|\n", 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  NP          12      0.500000000000000\n  ## WARNING: X \n    7|\n");
}
