/*
 * Checks that both source calls, given a null mesh record, return with the six metric entries
 * exactly as they were, off-diagonal terms included.
 */
#include "metric/vardoa_usrmet.hpp"

#include <gtest/gtest.h>

TEST(UserMetric, VolumeSourcesLeaveTheMetricAsItIsWithoutSources) {
  double m[6] = {4, 0.5, 0, 3, 0, 2};
  const double xyz[3] = {0.1, 0.2, 0.3}, bary[4] = {0.25, 0.25, 0.25, 0.25};
  vardoa_srcvolmet_(nullptr, xyz, m, 1, bary);
  const double want[6] = {4, 0.5, 0, 3, 0, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], want[i]);
  vardoa_srcsrfmet_(nullptr, 3, xyz, m);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], want[i]);
}
