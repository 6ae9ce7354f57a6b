#include "kernel/curved/pk_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pkfix.hpp"

namespace pkreport_test {

using pkfix::Fix;

// The report's output, and its class line of `label` ("" when absent).
struct Report {
  std::string out;
  int nedge = 0;
  std::string line(const std::string& label) const {
    const size_t p = out.find("\n" + label);
    if (p == std::string::npos) return "";
    const size_t e = out.find('\n', p + 1);
    return out.substr(p + 1, e - p - 1);
  }
};
Report report(Fix& fx) {
  Report r;
  testing::internal::CaptureStdout();
  r.nedge = histlenedgp2_(fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.fsufa, fx.m.fmark, fx.mark, fx.m.coord, fx.m.met,
                          fx.back);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// The count of a class line (0 when absent).
int count_of(const Report& r, const char* label) {
  const std::string l = r.line(label);
  return l.empty() ? 0 : std::stoi(l.substr(std::string(label).size(), 15));
}

TEST(Histlenedgp2, StraightNodesInAConstantMetricGainNothing) {
  Fix fx;
  fx.square(2, 0.9);  // 16 edges: 12 sides of 0.45, 4 diagonals of 0.636
  const Report r = report(fx);
  EXPECT_EQ(r.nedge, 16) << "each edge once";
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
  const Case lens[] = {{double(0.71f), "      0.50 < L < 0.71"}, {std::nextafter(double(0.71f), 1.0), "      0.71 < L < 0.90"},
                       {5.0, "      2.00 < L < 5.00"},           {5.000001, "      5.   < L       "},
                       {0.0, "      0.00 < L < 0.20"}};
  for (const Case& c : lens) EXPECT_STREQ(p2_len_label(p2_len_class(c.len)), c.label) << c.len;
  const Case gains[] = {{0.0, "    -1e-12 < G < 0.04  "}, {-1e-12, "     -0.20 < G < -1e-12"},
                        {double(0.04f), "    -1e-12 < G < 0.04  "}, {-0.9, "             G < -0.80  "},
                        {0.9, "      0.80 < G         "}};
  for (const Case& c : gains) EXPECT_STREQ(p2_gain_label(p2_gain_class(c.len)), c.label) << c.len;
}

TEST(Histlenedgp2, ABentNodeChangesTheGainOfItsEdgeOnly) {
  // Size growing fast in y: the bottom side's node moved up changes that edge's length alone.
  Fix fx;
  fx.square(1, 1.0, [](double, double y, double* m) {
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
  for (int c = 0; c < kP2GainClasses; ++c) others += count_of(bent, p2_gain_label(c));
  EXPECT_EQ(others, 5);
}

}  // namespace pkreport_test
