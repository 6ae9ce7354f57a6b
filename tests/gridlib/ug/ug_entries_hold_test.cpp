// The base layer's list routines hold against their caller's sizes.
#include <gtest/gtest.h>

#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"

TEST(EntriesHold, RandomListRefusesAModulusBelowOne) {
  uglines::Capture capture;
  // The fill -5 is a value no accepted call produces, so a write by a refused call would show.
  std::vector<int> list(6, -5);
  for (int m : {0, -3}) {
    SCOPED_TRACE(m);
    uglines::errors().clear();
    EXPECT_EQ(ug_random_list(5, m, list.data()), 446);
    EXPECT_TRUE(capture.error_has("*** ERROR 446 : "));
    EXPECT_TRUE(capture.error_has("m=" + std::to_string(m)));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(list[i], -5);
  }
  // A null list is refused only when values are asked for: with a count of 0 the next call
  // succeeds despite its null list and zero modulus.
  EXPECT_EQ(ug_random_list(5, 3, nullptr), 446);
  EXPECT_EQ(ug_random_list(0, 0, nullptr), 0);  // nothing asked
  ASSERT_EQ(ug_random_list(5, 3, list.data()), 0);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(list[i] >= 0 && list[i] < 3) << list[i];
}
