// The Newton solvers against their callers: a degree they cannot work with, or a null argument, is
// refused with a line and the result 0, never a crash; the start is handed back as the result.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/capture.hpp"
#include "highorder/qwk_newton.hpp"

TEST(EntriesHold, NewtonSolversRefuseDegreesTheyCannotDerive) {
  struct Case {
    int deg;
    const char* line;
  } sphere[] = {{1, "  ## ERROR: Newton2D: polynomial degree 1, at least 2 is needed\n"},
                {0, "  ## ERROR: Newton2D: polynomial degree 0, at least 2 is needed\n"},
                {-3, "  ## ERROR: Newton2D: polynomial degree -3, at least 2 is needed\n"}};
  for (const Case& c : sphere) {
    // a polynomial of degree 2 is allocated: the refusal must not read the degree it is told
    Polynomial p = AllocPol(3, 2);
    p[1][0][0] = 1.0;
    const double ang0[2] = {0.3, 0.2};
    double ang[2] = {-7, -7};
    int r = -1;
    const std::string out = capture::output_of([&] { r = Newton2D(p, c.deg, ang0, ang); });
    EXPECT_EQ(r, 0) << c.deg;
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(ang[0], 0.3);
    EXPECT_EQ(ang[1], 0.2);
    FreePol(3, 2, p);
  }
  // the patch x = u, y = v, z = 0 of degree 1 is served; degree 0 and below are refused
  Polynomial patch[3] = {AllocPol(2, 1), AllocPol(2, 1), AllocPol(2, 1)};
  patch[0][0][1][0] = 1.0;
  patch[1][0][0][1] = 1.0;
  const double uv0[2] = {0.1, 0.9}, xyz[3] = {0.25, 0.5, 3.0};
  double uv[2] = {0, 0};
  int r = -1;
  capture::output_of([&] { r = qwk_CADNewton(1, 0, 0, 0, patch, uv0, xyz, 0, uv); });
  EXPECT_EQ(r, 1);
  EXPECT_NEAR(uv[0], 0.25, 1e-12);
  EXPECT_NEAR(uv[1], 0.5, 1e-12);
  for (int deg : {0, -1}) {
    uv[0] = uv[1] = -7;
    const std::string out = capture::output_of([&] { r = qwk_CADNewton(deg, 0, 0, 0, patch, uv0, xyz, 0, uv); });
    EXPECT_EQ(r, 0) << deg;
    EXPECT_EQ(out, "  ## ERROR: qwk_CADNewton: patch degree " + std::to_string(deg) + ", at least 1 is needed\n");
    EXPECT_EQ(uv[0], 0.1);
    EXPECT_EQ(uv[1], 0.9);
  }
  // null arguments
  const Polynomial none[3] = {nullptr, nullptr, nullptr};
  std::string out = capture::output_of([&] {
    EXPECT_EQ(qwk_CADNewton(1, 0, 0, 0, nullptr, uv0, xyz, 0, uv), 0);
    EXPECT_EQ(qwk_CADNewton(1, 0, 0, 0, none, uv0, xyz, 0, uv), 0);
    EXPECT_EQ(qwk_CADNewton(1, 0, 0, 0, patch, uv0, xyz, 0, nullptr), 0);
    EXPECT_EQ(Newton2D(nullptr, 2, uv0, uv), 0);
    EXPECT_EQ(Newton2D(patch[0], 2, nullptr, uv), 0);
  });
  EXPECT_NE(out.find("qwk_CADNewton: a null"), std::string::npos) << out;
  EXPECT_NE(out.find("Newton2D: a null"), std::string::npos) << out;
  for (auto& q : patch) FreePol(2, 1, q);
}
