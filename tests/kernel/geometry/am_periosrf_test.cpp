#include "kernel/geometry/am_periosrf.hpp"

#include <gtest/gtest.h>

#include <cmath>

TEST(PerioSrf, QualityNormaliserTurnsTheRegularTetQualityIntoOne) {
  double f = 0.0;
  am_invquaelem_(f);
  EXPECT_EQ(f, 0.048112522432468816);
  EXPECT_NEAR(f * 12.0 * std::sqrt(3.0), 1.0, 1e-15);
}
