// The allowed fractions of a displacement field, measured before anything moves.
#include "kernel/layers/am_extrbl.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using fixtures::patch::PatchMesh;

// The first number after `key` in the text (NaN when the key is absent).
double after(const std::string& out, const std::string& key) {
  const auto at = out.find(key);
  if (at == std::string::npos) return NAN;
  std::istringstream in(out.substr(at + key.size()));
  double v = NAN;
  in >> v;
  return v;
}

}  // namespace

TEST(LayerExtrusionMeasure, FractionOfTheMoveBeforeABallTetrahedronFlattens) {
  PatchMesh m = fixtures::patch::structured_cube(2);
  const int centre = PatchMesh::node(2, 1, 1, 1), corner = 1;
  std::vector<double> vol(std::size_t(m.ne));
  for (int e = 1; e <= m.ne; ++e) {
    const double* a = &m.coord[3 * std::size_t(m.tet(1, e) - 1)];
    double d[3][3];
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) d[k][c] = m.coord[3 * std::size_t(m.tet(k + 2, e) - 1) + std::size_t(c)] - a[c];
    vol[std::size_t(e - 1)] = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                              d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                              d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
  }
  // the centre moves up by 1 and meets the faces of z = 1 half-way; the corner is at its target
  std::vector<int> blpts = {centre, 0, 0, 1, corner, 0, 0, 2};
  const std::vector<double> target = {0.5, 0.5, 1.5, 0, 0, 0};
  std::vector<int> base(std::size_t(m.np)), stamp(std::size_t(m.ne)), order(2);
  std::vector<double> frac(2), disp(2);
  StampCounter counter;
  int nt = m.ne;
  counter.attach(stamp.data(), &nt);
  const auto [out, code] = capture::captured([&] {
    am_extrbl_(m.np, m.ne, {m.coord.data(), 3}, m.tets(), m.neigh(), Vec1<int>(base.data()), counter,
               Vec1<int>(stamp.data()), Vec1<const double>(vol.data()), 2, {blpts.data(), 4}, {target.data(), 3},
               Vec1<double>(frac.data()), Vec1<double>(disp.data()), Vec1<int>(order.data()));
  });
  EXPECT_EQ(code, 0);  // the run ends there, normally
  EXPECT_NEAR(frac[0], 0.5, 1e-12);
  EXPECT_EQ(frac[1], 1.1);
  EXPECT_EQ(blpts[5], 1);  // the corner is flagged at its target
  EXPECT_NEAR(after(out, " Minimal Max-displacement "), 0.5, 1e-12);
  EXPECT_NEAR(after(out, " Maximal un-normalized displacement "), 1.0, 1e-12);
  // classes 5 and 11 hold one point each: 50 per cent
  std::istringstream lines(out);
  std::string line;
  int k = 0, count = 0, fifty = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string gap, perc;
    double pc = 0;
    if (in >> k >> count >> perc >> pc && perc == "perc" && count == 1) {
      EXPECT_TRUE(k == 5 || k == 11) << line;
      EXPECT_DOUBLE_EQ(pc, 50.0);
      ++fifty;
    }
  }
  EXPECT_EQ(fifty, 2);
  EXPECT_NE(out.find(" bl-point "), std::string::npos);
}

TEST(LayerExtrusionMeasure, OneTetrahedronFraction) {
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int tet[4] = {1, 2, 3, 4};
  struct Case {
    double x[3];
    int k;
    double frac;
    int flag;
  };
  // vertex 1 towards the face (2, 3, 4): the plane x + y + z = 1
  const std::vector<Case> cases = {{{0.5, 0.5, 0.5}, 1, 2.0 / 3.0, 0}, {{-1, 0, 0}, 1, -1.0, 1}, {{0, 0, 2}, 4, -1.0, 1}};
  for (const Case& c : cases) {
    double f = 0;
    int flag = -1;
    getmaxmov_({coord.data(), 3}, tet, 1.0, c.x, c.k, f, flag);
    EXPECT_NEAR(f, c.frac, 1e-12);
    EXPECT_EQ(flag, c.flag);
  }
}

TEST(LayerExtrusionMeasure, NoMovingPointKeepsTheBoundOfTheSmallestFraction) {
  PatchMesh m = fixtures::patch::structured_cube(1);
  std::vector<double> vol(std::size_t(m.ne), 1.0);
  // two points already at their target, the third without a target: none of them moves
  std::vector<int> blpts = {1, 0, 0, 1, 2, 0, 0, 2, 3, 0, 0, 0};
  std::vector<double> target;
  for (int p = 1; p <= 2; ++p) target.insert(target.end(), m.coord.begin() + 3 * (p - 1), m.coord.begin() + 3 * p);
  std::vector<int> base(std::size_t(m.np)), stamp(std::size_t(m.ne)), order(3);
  std::vector<double> frac(3), disp(3);
  StampCounter counter;
  int nt = m.ne;
  counter.attach(stamp.data(), &nt);
  const auto [out, code] = capture::captured([&] {
    am_extrbl_(m.np, m.ne, {m.coord.data(), 3}, m.tets(), m.neigh(), Vec1<int>(base.data()), counter,
               Vec1<int>(stamp.data()), Vec1<const double>(vol.data()), 3, {blpts.data(), 4}, {target.data(), 3},
               Vec1<double>(frac.data()), Vec1<double>(disp.data()), Vec1<int>(order.data()));
  });
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(after(out, " Minimal Max-displacement "), 1.2, 1e-15);
  EXPECT_EQ(capture::count_of(out, " bl-point "), 3) << out;
  for (int i = 0; i < 2; ++i) EXPECT_EQ(blpts[4 * std::size_t(i) + 1], 1);
  EXPECT_EQ(blpts[9], 0);  // not at a target it does not have
  EXPECT_TRUE(capture::has(out, "          11              3 perc ")) << out;
  EXPECT_EQ(m.coord[0], 0.0);  // nothing moved
}
