// The evaluations on a definition's faces hold against the caller's face number, and the quiet
// projection stays quiet when the definition it names does not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dgeom_defs.hpp"

namespace {

class EntriesHold : public dgeomt::Dgeom {};

TEST_F(EntriesHold, FaceEvaluationsRefuseAFaceOutsideTheDefinition) {
  const fixtures::Grid g = fixtures::sphere(1);
  ASSERT_EQ(dgeomt::define(3, g), 0);
  for (int f : {0, -4, g.nbface + 1, 1 << 30}) {
    SCOPED_TRACE(f);
    const std::string face = "face " + std::to_string(f) + " of surface definition 3";
    double bfv[3] = {7, 7, 7}, bv[3] = {7, 7, 7};
    uglines::errors().clear();
    EXPECT_EQ(dgeom_eval_bfv_at_ibf(3, f, bfv), 1851);
    EXPECT_EQ(errors_with("*** ERROR 1851 : "), 1);
    EXPECT_EQ(errors_with(face.c_str()), 1);
    uglines::errors().clear();
    EXPECT_EQ(dgeom_eval_bv_at_ibf(3, f, bv, 1.0 / 3, 1.0 / 3, 1.0 / 3), 1851);
    EXPECT_EQ(errors_with(face.c_str()), 1);
    for (int c = 0; c < 3; ++c) {  // no result is written
      EXPECT_EQ(bfv[c], 7);
      EXPECT_EQ(bv[c], 7);
    }
  }
  // the first and the last face are evaluated: unit normals
  for (int f : {1, g.nbface}) {
    double bfv[3] = {0, 0, 0}, bv[3] = {0, 0, 0};
    ASSERT_EQ(dgeom_eval_bfv_at_ibf(3, f, bfv), 0);
    ASSERT_EQ(dgeom_eval_bv_at_ibf(3, f, bv, 1.0 / 3, 1.0 / 3, 1.0 / 3), 0);
    EXPECT_NEAR(bfv[0] * bfv[0] + bfv[1] * bfv[1] + bfv[2] * bfv[2], 1.0, 1e-12);
    EXPECT_NEAR(bv[0] * bv[0] + bv[1] * bv[1] + bv[2] * bv[2], 1.0, 1e-12);
  }
}

TEST_F(EntriesHold, QuietEvaluationsPrintNothingForAnUnknownDefinition) {
  double x = 9, y = 9, z = 9, bv[3] = {0, 0, 1};
  int f = 0;
  // an empty table, then a table without the definition asked for
  for (bool defined : {false, true}) {
    SCOPED_TRACE(defined);
    if (defined) {
      ASSERT_EQ(dgeomt::define(1, fixtures::sheet(1)), 0);
    }
    uglines::errors().clear();
    EXPECT_EQ(dgeom_eval_xyz_at_xyz(5, 0, 1, &x, &y, &z, 0.2, 0.2, 0.0), defined ? 1801 : 1800);
    EXPECT_EQ(dgeom_eval_bv_at_xyz(&f, 5, 1, bv, 0.2, 0.2, 0.0), defined ? 1801 : 1800);
    EXPECT_EQ(dgeom_eval_tv_at_xyz_edge(&f, 5, 1, bv, 0.2, 0.2, 0.0), defined ? 1801 : 1800);
    EXPECT_TRUE(uglines::errors().empty()) << uglines::errors().front();
    EXPECT_EQ(x, 9);
    // the same call not quiet says so
    EXPECT_EQ(dgeom_eval_xyz_at_xyz(5, 0, 0, &x, &y, &z, 0.2, 0.2, 0.0), defined ? 1801 : 1800);
    EXPECT_EQ(errors_with(defined ? "*** ERROR 1801 : " : "*** ERROR 1800 : "), 1);
  }
}

}  // namespace
