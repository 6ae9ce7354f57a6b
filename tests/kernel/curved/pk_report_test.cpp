/*
 * Checks the printed reports on curved meshes: the histogram of edge lengths and gains, and the
 * quality summary. The histogram tests run histlenedgp2_ through report(), which captures standard
 * output, and then look up single class lines by their label. Class bounds are tested directly on
 * the classifying functions, without a mesh. The quality test calls am_quality_p2_ itself and
 * compares the stored face values and the range array as well as the text.
 */
#include "kernel/curved/pk_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "pkfix.hpp"

namespace pkreport_test {

using pkfix::Fix;

// The report's output, and its class line of `label` ("" when absent).
struct Report {
  std::string out;
  int nedge = 0;
  // The leading newline makes the label match only at the start of a line, so the very first line
  // of the output cannot be found. If no newline closes the line, e is npos and substr simply runs
  // to the end of the text.
  std::string line(const std::string& label) const {
    const size_t p = out.find("\n" + label);
    if (p == std::string::npos) return "";
    const size_t e = out.find('\n', p + 1);
    return out.substr(p + 1, e - p - 1);
  }
};
Report report(Fix& fx) {
  Report r;
  // The capture must open before the call and be read after it, which also ends it; otherwise the
  // report would go to the console and r.out would miss it.
  testing::internal::CaptureStdout();
  r.nedge = histlenedgp2_(fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.fsufa, fx.m.fmark, fx.mark, fx.m.coord, fx.m.met,
                          fx.back);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// The count of a class line (0 when absent).
int count_of(const Report& r, const char* label) {
  const std::string l = r.line(label);
  // The count is right-aligned in the 15 columns after the label, so the window stops before the
  // percentage. With 16 edges it holds 13 blanks and "16", and stoi skips the blanks. The label
  // must be given with its own trailing blanks, or the window shifts.
  return l.empty() ? 0 : std::stoi(l.substr(std::string(label).size(), 15));
}

TEST(Histlenedgp2, StraightNodesInAConstantMetricGainNothing) {
  Fix fx;
  fx.square(2, 0.9);  // 16 edges: 12 sides of 0.45, 4 diagonals of 0.636
  const Report r = report(fx);
  EXPECT_EQ(r.nedge, 16) << "each edge once";
  // Whole lines are compared, so column widths and blanks are part of what is checked. The shares
  // are taken over the 16 edges: 12 / 16 is 75 % and 4 / 16 is 25 %.
  EXPECT_EQ(r.line("    -1e-12 < G < 0.04  "), "    -1e-12 < G < 0.04               16       100.00 %");
  EXPECT_EQ(r.line("      0.20 < L < 0.50"), "      0.20 < L < 0.50             12        75.00 %");
  EXPECT_EQ(r.line("      0.50 < L < 0.71"), "      0.50 < L < 0.71              4        25.00 %");
  EXPECT_EQ(r.line("      0.71 < L < 1.41"), "      0.71 < L < 1.41              0         0.00 %") << "always printed";
  EXPECT_EQ(r.line("      0.90 < L < 1.11"), "") << "empty classes are left out";
  EXPECT_EQ(r.line("      0 < (Ls-LP2)/L2"), "      0 < (Ls-LP2)/L2             16       100.00 %");
}

TEST(Histlenedgp2, ClassBoundsAreInclusive) {
  struct Case {
    double len;
    const char* label;
  };
  // An upper bound belongs to the class below it, and the bounds are floats widened to double. The
  // float 0.71 is slightly less than the double 0.71, so the cast is needed to hit the bound
  // itself; nextafter then gives the first double above it.
  const Case lens[] = {{double(0.71f), "      0.50 < L < 0.71"},
                       {std::nextafter(double(0.71f), 1.0), "      0.71 < L < 0.90"},
                       {5.0, "      2.00 < L < 5.00"},
                       {5.000001, "      5.   < L       "},
                       {0.0, "      0.00 < L < 0.20"}};
  for (const Case& c : lens) EXPECT_STREQ(p2_len_label(p2_len_class(c.len)), c.label) << c.len;
  // Here len holds a gain. The value -1e-12 is itself an upper bound and so falls in the negative
  // class, while 0 falls in the class above.
  const Case gains[] = {{0.0, "    -1e-12 < G < 0.04  "}, {-1e-12, "     -0.20 < G < -1e-12"},
                        {double(0.04f), "    -1e-12 < G < 0.04  "}, {-0.9, "             G < -0.80  "},
                        {0.9, "      0.80 < G         "}};
  for (const Case& c : gains) EXPECT_STREQ(p2_gain_label(p2_gain_class(c.len)), c.label) << c.len;
}

TEST(Histlenedgp2, ABentNodeChangesTheGainOfItsEdgeOnly) {
  // Size growing fast in y: the bottom side's node moved up changes that edge's length alone.
  Fix fx;
  fx.square(1, 1.0, [](double, double y, double* m) {
    // The size is 0.2 on the bottom side and 0.4 at y = 0.1, so lifting the node to that height
    // leads the edge through larger sizes and shortens it in the metric.
    const double h = 0.2 + 2.0 * y;
    const double v[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)};
    std::copy(v, v + 6, m);
  });
  const Report straight = report(fx);
  EXPECT_EQ(count_of(straight, "    -1e-12 < G < 0.04  "), 5);
  const int node = fx.bfaho[3 * 0 + kTriEdgeHo[2]];  // edge 3 (1, 2) of triangle 1
  fx.x(node)[1] = 0.1;
  const Report bent = report(fx);
  EXPECT_EQ(count_of(bent, "    -1e-12 < G < 0.04  "), 4);
  int others = 0;
  // The sum runs over every gain class, the unchanged one included: 4 edges there and 1 elsewhere
  // make 5. The bent edge has thus changed class and not dropped out of the report.
  for (int c = 0; c < kP2GainClasses; ++c) others += count_of(bent, p2_gain_label(c));
  EXPECT_EQ(others, 5);
}

TEST(AmQualityP2, IdealFaceScoresOneAndASurfaceMeshPrintsSurfaceLinesOnly) {
  // One equilateral triangle with straight nodes in the unit metric, and a right one.
  Fix fx;
  fx.square(1);
  fx.x(4)[0] = 0.5, fx.x(4)[1] = std::sqrt(3.0) / 2;  // triangle 1 = (1, 2, 4) equilateral
  for (int f = 1; f <= 2; ++f)
    for (int k = 1; k <= 3; ++k) {
      // Moving vertex 4 left the mid-edge nodes where they were, so each is put back on the middle
      // of its edge; otherwise the edges at that vertex would be curved. The vertex table counts
      // from 0 and fx.tri from 1, hence the + 1.
      const double* a = fx.x(fx.tri(kTriEdgeVerts[k - 1][0] + 1, f));
      const double* b = fx.x(fx.tri(kTriEdgeVerts[k - 1][1] + 1, f));
      double* q = fx.x(fx.bfaho[3 * (f - 1) + kTriEdgeHo[k - 1]]);
      q[0] = (a[0] + b[0]) / 2, q[1] = (a[1] + b[1]) / 2;
    }
  std::vector<int> iopt(400, 0);
  std::vector<double> fnorm(3 * fx.mface, 0.0);
  // The first four entries hold a mark that must survive, which the sum of -20 checks below. The
  // last four start at 0, yet the smallest area must come out as 0.25, so the call has to
  // overwrite them and not take a minimum with the old value.
  double range[8] = {-5, -5, -5, -5, 0, 0, 0, 0};
  for (int icrit : {1, 2}) {
    at(iopt.data(), Iopt::verbosity) = 1;
    testing::internal::CaptureStdout();
    am_quality_p2_(Vec1<const int>(iopt.data()), icrit, 0, fx.m.nface, fx.m.coord, Cols<const int>(nullptr, 4),
                   fx.m.bface, fx.m.bfaho, fx.m.met, Vec1<const int>(fx.lpoib.data()),
                   Cols<const int>(fx.bconi.data(), 4), Cols<const double>(fx.bconr.data(), 3),
                   Vec1<double>(nullptr), Vec1<double>(nullptr), Vec1<double>(nullptr), fx.m.farea, fx.m.fqual,
                   Cols<double>(fnorm.data(), 3), range);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(fx.fqual[0], 1.0, 1e-12) << "the ideal triangle";
    EXPECT_GT(fx.fqual[1], 1.0);
    EXPECT_DOUBLE_EQ(range[6], fx.fqual[0]);
    EXPECT_DOUBLE_EQ(range[7], fx.fqual[1]);
    // Triangle 2 keeps its side of length 1 on x = 0 and has its third corner at x = 0.5, so its
    // area is 0.25. The equilateral triangle of side 1 gives the maximum, sqrt(3) / 4.
    EXPECT_NEAR(range[4], 0.25, 1e-15);
    EXPECT_NEAR(range[5], std::sqrt(3.0) / 4, 1e-15);
    EXPECT_EQ(range[0] + range[1] + range[2] + range[3], -20) << "no element: their ranges left alone";
    EXPECT_NE(out.find(icrit == 1 ? " -- Input mesh quality " : "  Mesh quality "), std::string::npos);
    EXPECT_NE(out.find("Surface quality ["), std::string::npos);
    EXPECT_EQ(out.find("Volume  quality"), std::string::npos);
    EXPECT_EQ(out.find("Height"), std::string::npos);
  }
}

}  // namespace pkreport_test
