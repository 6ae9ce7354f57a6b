/*
 * Tests mostnormal_, which looks for the unit direction whose smallest cosine with a set of
 * normals is largest, and reports status 1 when some normal is not seen at a positive cosine. Sets
 * are flat lists of three doubles per normal, built by add and in_plane and passed through most,
 * which presets the outputs with marker values. Results are compared with known directions, or
 * judged by smallest_dot against random rivals.
 */
#include "kernel/geometry/am_mostnormal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

using Normals = std::vector<double>;  // 3 per normal

// Normalises before storing, so it cannot take a null vector: the division would give NaN. A null
// normal has to be inserted directly, as SetsBeyondAHemisphere does.
void add(Normals& s, double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y + z * z);
  s.insert(s.end(), {x / r, y / r, z / r});
}

Normals in_plane(std::initializer_list<double> degrees) {
  Normals s;
  for (double a : degrees) add(s, std::cos(a * M_PI / 180), std::sin(a * M_PI / 180), 0);
  return s;
}

struct Result {
  // Values the routine would not produce, so a test can tell an output left alone from one that
  // was written.
  double dir[3] = {7, 7, 7};
  int unseen = -5, status = -5;
};

Result most(const Normals& s, int ip = 1) {
  Result r;
  mostnormal_(ip, int(s.size() / 3), {s.data(), 3}, r.dir, r.unseen, r.status);
  return r;
}

double smallest_dot(const Normals& s, const double* d) {
  // Starts above any cosine; an empty set would therefore return 2.
  double m = 2.0;
  for (std::size_t i = 0; i < s.size(); i += 3) m = std::fmin(m, s[i] * d[0] + s[i + 1] * d[1] + s[i + 2] * d[2]);
  return m;
}

}  // namespace

// Sets with a known most visible direction.
TEST(MostNormal, KnownDirections) {
  const double r3 = 1 / std::sqrt(3.0), r2 = 1 / std::sqrt(2.0);
  Normals one, near, right, axes;
  add(one, 0.2, -0.5, 0.8);
  add(near, 1, 0.02, 0);
  add(near, 1, -0.02, 0.01);
  add(near, 1, 0, -0.01);
  add(right, 1, 0, 0);
  add(right, 0, 1, 0);
  add(axes, 1, 0, 0);
  add(axes, 0, 1, 0);
  add(axes, 0, 0, 1);
  double mean[3] = {near[0] + near[3] + near[6], near[1] + near[4] + near[7], near[2] + near[5] + near[8]};
  const double ml = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
  // The tight set is expected to give its normalised mean, not the exact best direction. Here the
  // centre of the smallest circle round the three tips lies near z = 0.005, while the mean is near
  // z = 0, so the 1e-14 tolerance tells the two apart.
  for (double& c : mean) c /= ml;
  struct Case {
    const char* name;
    const Normals* set;
    double want[3];
  };
  const Case cases[] = {
      {"one normal gives itself", &one, {one[0], one[1], one[2]}},
      {"a tight set gives its mean", &near, {mean[0], mean[1], mean[2]}},
      {"two at 90 degrees give their bisector", &right, {r2, r2, 0}},
      {"the three axes give the diagonal", &axes, {r3, r3, r3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Result r = most(*k.set);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.unseen, -5);  // written only for an unseen normal
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(r.dir[c], k.want[c], 1e-14) << c;
  }
}

// Sets that no direction sees: status 1 with the last normal seen at a non-positive cosine, a
// finite direction, never a NaN; this includes sets whose sum is null and opposite pairs.
TEST(MostNormal, SetsBeyondAHemisphere) {
  Normals opposite, six, zero = in_plane({0, 90});
  add(opposite, 0, 0, 1);
  add(opposite, 0, 0, -1);
  for (int c = 0; c < 3; ++c) {
    double e[3] = {0, 0, 0};
    e[c] = 1;
    add(six, e[0], e[1], e[2]);
    add(six, -e[0], -e[1], -e[2]);
  }
  zero.insert(zero.end(), {0, 0, 0});  // the normal of a degenerate triangle
  Normals tilted = in_plane({0, 100, 200});
  add(tilted, 0.3, -0.2, 1);
  struct Case {
    const char* name;
    Normals set;
  };
  const Case cases[] = {
      {"spanning 200 degrees", in_plane({0, 100, 200})},
      {"spanning 200 degrees, one out of the plane", tilted},
      {"120 degrees apart: null sum", in_plane({0, 120, 240})},
      {"two opposite normals", opposite},
      {"the six axis directions", six},
      {"a null normal", zero},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Result r = most(k.set);
    ASSERT_EQ(r.status, 1);
    int last = 0;
    for (std::size_t i = 0; i < k.set.size(); i += 3) {
      const double c = k.set[i] * r.dir[0] + k.set[i + 1] * r.dir[1] + k.set[i + 2] * r.dir[2];
      // Numbers normals from 1 and keeps the last failure. The negated test also counts a cosine
      // of zero or NaN: the null normal, third in its set, has cosine 0 with every direction, so 3
      // is expected there.
      if (!(c > 0.0)) last = int(i / 3) + 1;
    }
    EXPECT_EQ(r.unseen, last);
    for (double c : r.dir) EXPECT_TRUE(std::isfinite(c));
  }
  // the best direction is still returned: in a plane spanning 200 degrees, the plane's normal
  const Result r = most(in_plane({0, 100, 200}));
  // Within the plane the best choice is the bisector at 100 degrees, which sees the outer normals
  // at cos 100 = -0.17. The plane's normal sees the three at 0, which is better but still not
  // positive, hence status 1. Either side of the plane will do.
  EXPECT_NEAR(std::fabs(r.dir[2]), 1.0, 1e-14);
}

// The returned direction is the most visible one: no other unit direction sees the set better.
TEST(MostNormal, NoDirectionSeesTheSetBetter) {
  // A fixed seed keeps the sets the same from run to run, so a failing trial can be repeated.
  std::mt19937 gen(20240521);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto random_unit = [&](double* v) {
    double l2;
    do {
      for (int c = 0; c < 3; ++c) v[c] = u(gen);
      l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    } while (l2 > 1.0 || l2 < 1e-4);
    for (int c = 0; c < 3; ++c) v[c] /= std::sqrt(l2);
  };
  for (int trial = 0; trial < 40; ++trial) {
    // Sizes run from 2 to 8; trial 39 gives 2 + 4 + 70 = 76.
    const int n = 2 + trial % 7 + (trial == 39 ? 70 : 0);  // the last set exceeds the stack work space
    double axis[3];
    random_unit(axis);
    Normals s;
    while (int(s.size()) < 3 * n) {  // normals within 75 degrees of the axis
      double v[3];
      random_unit(v);
      // The axis sees each accepted normal at more than cos 75 = 0.26, so a direction with
      // positive cosines exists and status 0 can be required.
      if (v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2] > std::cos(75 * M_PI / 180)) add(s, v[0], v[1], v[2]);
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
    const Result r = most(s);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.dir[0] * r.dir[0] + r.dir[1] * r.dir[1] + r.dir[2] * r.dir[2], 1.0, 1e-14);
    const double best = smallest_dot(s, r.dir);
    // The axis is a known good candidate, a stronger rival than most random directions; the 1e-6
    // leaves room for an iterative or rounded result.
    EXPECT_GE(best, smallest_dot(s, axis) - 1e-6);
    for (int k = 0; k < 2000; ++k) {
      double v[3];
      random_unit(v);
      ASSERT_GE(best, smallest_dot(s, v) - 1e-6);
    }
  }
}

TEST(MostNormal, PointZeroPrintsTheVisibilities) {
  Normals right;
  add(right, 1, 0, 0);
  add(right, 0, 1, 0);
  // Point number 0 turns on the printout: one line per normal with its cosine to the result, the
  // result itself and the normal. Two axes at 90 degrees are each seen at cos 45 = 0.70710678.
  const std::string out = capture::output_of([&] { most(right, 0); });
  EXPECT_EQ(out,
            "  ## POINT          0 VISIBILITY   0.70710678   PT-NRM.   0.70710678  0.70710678  0.00000000   FA-NRM. "
            "  1.00000000  0.00000000  0.00000000\n"
            "  ## POINT          0 VISIBILITY   0.70710678   PT-NRM.   0.70710678  0.70710678  0.00000000   FA-NRM. "
            "  0.00000000  1.00000000  0.00000000\n");
  EXPECT_EQ(capture::output_of([&] { most(right, 5); }), "");
}
