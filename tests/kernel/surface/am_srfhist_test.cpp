// The per-surface quality table of the boundary triangles, on stored qualities made here.
#include "kernel/surface/am_srfhist.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

constexpr double kHistEquilateral = 3.4641016151377544;  // 2 sqrt 3, the stored quality of q = 1

// Triangles with the given stored qualities on surface 1, one on surface 2 and one deleted.
struct HistFaces {
  std::vector<int> bface, lfasu;
  std::vector<double> qual;
  explicit HistFaces(const std::vector<double>& q) {
    for (double v : q) add(v, 1);
    add(kHistEquilateral * 50.0, 2);  // another surface
    add(kHistEquilateral * 70.0, 1);
    bface[bface.size() - 4] = -1;  // deleted
  }
  void add(double q, int ref) {
    bface.insert(bface.end(), {1, 2, 3, 0});
    lfasu.push_back(ref);
    qual.push_back(q);
  }
  int n() const { return int(qual.size()); }
  std::string print(int iref, std::vector<int> list = {}) const {
    return capture::output_of([&] {
      histfacquaisurf_(n(), Vec1<const double>(qual.data()), Cols<const int>(bface.data(), 4),
                       Vec1<const int>(lfasu.data()), iref, int(list.size()), Vec1<const int>(list.data()));
    });
  }
};

double hist_value_after(const std::string& out, const std::string& key) {
  const auto p = out.find(key);
  if (p == std::string::npos) return -1.0;
  std::istringstream in(out.substr(p + key.size()));
  double v = -1.0;
  in >> v;
  return v;
}

TEST(SurfaceQualityTable, EquilateralTrianglesAreOneAndFillTheFirstBin) {
  const HistFaces f({kHistEquilateral, kHistEquilateral, kHistEquilateral});
  const std::string out = f.print(1);
  EXPECT_NEAR(hist_value_after(out, "     Maximum  "), 1.0, 1e-12) << out;
  EXPECT_NEAR(hist_value_after(out, "     Minimum  "), 1.0, 1e-12);
  EXPECT_NEAR(hist_value_after(out, "     Average  "), 1.0, 1e-12);
  EXPECT_TRUE(capture::has(out, "\n         1  < Q < 2                   3       100.00 %\n")) << out;
  EXPECT_EQ(capture::count_of(out, " < Q "), 1);  // the empty bins after the first are not printed
}

// Bin edges, a degenerate triangle and the list restriction, one case each.
TEST(SurfaceQualityTable, BinsCountsAndRestrictions) {
  {  // q = 2 exactly is in the first bin, slightly above in the second
    const std::string out = HistFaces({2.0 * kHistEquilateral, 2.0000001 * kHistEquilateral}).print(1);
    EXPECT_TRUE(capture::has(out, "         1  < Q < 2                   1        50.00 %")) << out;
    EXPECT_TRUE(capture::has(out, "         2  < Q < 3                   1        50.00 %")) << out;
  }
  {  // 10^6 < q <= 10^8 is one bin
    const std::string out = HistFaces({2e6 * kHistEquilateral, 9e7 * kHistEquilateral}).print(1);
    EXPECT_TRUE(capture::has(out, "      10^6  < Q < 10^8                2       100.00 %")) << out;
  }
  {  // a degenerate triangle counts in n only: not binned, not summed, not an extreme
    const std::string out = HistFaces({kHistEquilateral, 1e30}).print(1);
    EXPECT_NEAR(hist_value_after(out, "     Average  "), 0.5, 1e-12) << out;
    EXPECT_NEAR(hist_value_after(out, "     Maximum  "), 1.0, 1e-12);
    EXPECT_NEAR(hist_value_after(out, " Elem. "), 1.0, 0.0);
    EXPECT_TRUE(capture::has(out, "         1  < Q < 2                   1        50.00 %")) << out;
  }
  {  // only the listed triangles of the surface; another surface's and deleted ones are not seen
    const HistFaces f({kHistEquilateral, 5.5 * kHistEquilateral});
    const std::string out = f.print(1, {2, 3, 4});
    EXPECT_NEAR(hist_value_after(out, "     Average  "), 5.5, 1e-12) << out;
    EXPECT_TRUE(capture::has(out, "         5  < Q < 6                   1       100.00 %")) << out;
    EXPECT_EQ(f.print(3), "");  // no live triangle on surface 3
  }
}

}  // namespace
