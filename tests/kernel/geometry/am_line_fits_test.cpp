// The other fits of a line (segment, parabola, polyline, Bezier curve), the dispatcher by segment
// type, the sampling of a Bezier curve and the closest-point searches.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/geometry/am_line.hpp"

namespace {

constexpr int kLfLd = 13;  // 3 coordinates

// Columns with the given points in their last three rows.
std::vector<double> lf_columns(const std::vector<std::array<double, 3>>& pts, int extra = 0) {
  std::vector<double> c(std::size_t(kLfLd) * (pts.size() + std::size_t(extra)), 0.0);
  for (std::size_t j = 0; j < pts.size(); ++j)
    for (int k = 0; k < 3; ++k) c[j * kLfLd + 10 + std::size_t(k)] = pts[j][std::size_t(k)];
  return c;
}
double lf_row(const std::vector<double>& c, int r, int j) { return c[std::size_t(j - 1) * kLfLd + std::size_t(r - 1)]; }

std::array<double, 3> lf_at(const std::vector<double>& c, int np, double t) {
  std::array<double, 3> x{};
  cotpara_(0, kLfLd, np, c.data(), x.data(), t);
  return x;
}

}  // namespace

TEST(LineFits, SegmentParabolaPolyline) {
  // Two coincident points: a zero direction and a parameter range of 0.
  auto s = lf_columns({{1, 2, 3}, {1, 2, 3}});
  strlin_(3, kLfLd, 0, s.data());
  EXPECT_EQ(lf_row(s, 1, 2), 0.0);
  for (int r : {4, 8, 12}) EXPECT_EQ(lf_row(s, r, 1), 0.0);
  EXPECT_EQ(lf_row(s, 5, 1), 1.0);
  EXPECT_EQ(lf_row(s, 13, 1), 3.0);
  // A proper segment: parameter = length, the end point at s = L.
  s = lf_columns({{0, 0, 0}, {3, 4, 0}});
  strlin_(3, kLfLd, 0, s.data());
  EXPECT_DOUBLE_EQ(lf_row(s, 1, 2), 5.0);
  const auto e = lf_at(s, 2, 5.0);
  EXPECT_NEAR(e[0], 3.0, 1e-14);
  EXPECT_NEAR(e[1], 4.0, 1e-14);

  // Three collinear evenly spaced points: a2 = 0 and S = L.
  auto p = lf_columns({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}});
  parabo_(3, kLfLd, 0, p.data());
  for (int r : {3, 7, 11}) EXPECT_NEAR(lf_row(p, r, 1), 0.0, 1e-15);
  EXPECT_NEAR(lf_row(p, 1, 2), 2.0 * std::sqrt(2.0), 1e-14);
  // A bent parabola passes through its three points, the parameter running to S (above the chord).
  p = lf_columns({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  parabo_(3, kLfLd, 0, p.data());
  const double S = lf_row(p, 1, 2);
  EXPECT_GT(S, 2.0);
  const auto m = lf_at(p, 2, 0.5 * S), z = lf_at(p, 2, S);
  EXPECT_NEAR(m[0], 1.0, 1e-12);
  EXPECT_NEAR(m[1], 1.0, 1e-12);
  EXPECT_NEAR(z[0], 2.0, 1e-12);
  EXPECT_NEAR(z[1], 0.0, 1e-12);

  // A single point: only (0, 0, 0, P1).
  auto one = lf_columns({{4, 5, 6}});
  psplin_(3, kLfLd, 1, one.data());
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(lf_row(one, 4 * k + 2, 1), 0.0);
    EXPECT_EQ(lf_row(one, 4 * k + 3, 1), 0.0);
    EXPECT_EQ(lf_row(one, 4 * k + 4, 1), 0.0);
    EXPECT_EQ(lf_row(one, 4 * k + 5, 1), 4.0 + k);
  }
  EXPECT_EQ(lf_row(one, 1, 1), 0.0);
  // A polyline: cumulative chord parameters, through every point.
  auto pl = lf_columns({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}});
  psplin_(3, kLfLd, 3, pl.data());
  EXPECT_DOUBLE_EQ(lf_row(pl, 1, 3), 3.0);
  const auto c = lf_at(pl, 3, 2.0);
  EXPECT_NEAR(c[0], 1.0, 1e-14);
  EXPECT_NEAR(c[1], 1.0, 1e-14);
}

TEST(LineFits, BezierEndsSamplesAndClosestPoints) {
  auto b = lf_columns({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 1}});
  bsplin_(3, kLfLd, 4, b.data());
  EXPECT_EQ(lf_row(b, 2, 1), 1.0);
  EXPECT_EQ(lf_row(b, 2, 2), 3.0);
  EXPECT_EQ(lf_row(b, 2, 4), 1.0);
  double x[3];
  bsplinep_(0, kLfLd, 4, b.data(), 0.0, x);
  EXPECT_EQ(x[0], 0.0);
  EXPECT_EQ(x[1], 0.0);
  bsplinep_(0, kLfLd, 4, b.data(), 1.0, x);
  EXPECT_EQ(x[0], 4.0);
  EXPECT_EQ(x[2], 1.0);
  EXPECT_EQ(lf_row(b, 3, 2), 0.0);
  EXPECT_EQ(lf_row(b, 4, 2), 0.0);
  // The closest-point search finds the parameter of a point of the curve.
  bsplinep_(0, kLfLd, 4, b.data(), 0.3, x);
  double t = -1.0;
  fitparab_(0, kLfLd, 4, b.data(), x, t);
  EXPECT_NEAR(t, 0.3, 1e-4);

  // Sampling: 2 np + 1 columns, the ends first and last; a capacity too small ends the run.
  std::vector<double> out(std::size_t(kLfLd) * 9, -1.0);
  int count = 4, ierr = -1;
  std::string log = capture::output_of([&] { bs2cspline_(0, kLfLd, 9, 4, count, b.data(), out.data(), ierr); });
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(count, 9);
  EXPECT_NE(log.find(" exiting bs2cspline: mstol,npol0,npoli= "), std::string::npos) << log;
  EXPECT_EQ(lf_row(out, 11, 1), 0.0);
  EXPECT_EQ(lf_row(out, 11, 9), 4.0);
  EXPECT_EQ(lf_row(out, 13, 9), 1.0);
  EXPECT_EQ(lf_row(out, 1, 5), 0.0);  // only the sample rows are written
  count = 4;
  EXPECT_EQ(capture::fatal_code([&] { bs2cspline_(0, kLfLd, 8, 4, count, b.data(), out.data(), ierr); }), 13);
  // A control polygon of zero length is refused.
  auto flat = lf_columns({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  bsplin_(3, kLfLd, 3, flat.data());
  count = 3;
  log = capture::output_of([&] { bs2cspline_(0, kLfLd, 7, 3, count, flat.data(), out.data(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(count, 3);
  EXPECT_NE(log.find("BS2CSPLINE"), std::string::npos) << log;

  // Closest points on a polyline: the sampling search and the local one from a node.
  auto pl = lf_columns({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  psplin_(3, kLfLd, 3, pl.data());
  const double q[3] = {2.5, 1.0, 0.0};
  double s = -1.0;
  fitpara_(3, kLfLd, 3, pl.data(), q, s);
  EXPECT_NEAR(s, 3.0, 1e-4);
  const double node[3] = {2.0, 0.0, 0.0};
  s = 2.0;
  fitpara2_(3, kLfLd, 3, pl.data(), node, s);
  EXPECT_EQ(s, 2.0);
}

TEST(LineFits, SegmentDispatcher) {
  // Vertices 1..5; segments: type 1 on (1, 2), type 6 on (3, 4), type 7 on (4, 5), type 4 on (1, 3, 5).
  const double coord[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0, 3, 3, 3};
  const int desc[] = {1, 2, 1, 2, 6, 2, 3, 4, 7, 2, 4, 5, 4, 3, 1, 3, 5};
  const int start[] = {5, 9, 13};  // positions of the types of segments 2, 3 and 4
  std::vector<double> c(std::size_t(kLfLd) * 17, -9.0);
  linseg_(3, kLfLd, 0, 4, 0, desc, start, coord, c.data());
  EXPECT_EQ(lf_row(c, 1, 4), 1.0);   // the straight segment's second node at s = 1
  EXPECT_EQ(lf_row(c, 1, 7), -9.0);  // type 6: untouched
  EXPECT_EQ(lf_row(c, 13, 7), -9.0);
  EXPECT_EQ(lf_row(c, 11, 11), 2.0);  // type 7: the points only
  EXPECT_EQ(lf_row(c, 1, 11), -9.0);
  EXPECT_DOUBLE_EQ(lf_row(c, 1, 17), std::sqrt(2.0) + std::sqrt(4.0 + 4.0 + 9.0));  // the polyline's third node
  std::vector<double> none(std::size_t(kLfLd), 5.0);
  linseg_(3, kLfLd, 0, 0, 0, desc, start, coord, none.data());
  for (double v : none) EXPECT_EQ(v, 5.0);
}
