#include "kernel/swap/am_remrksmal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// The regular tetrahedron of unit edges, x scaled by sx, with a stretching record per vertex:
// axes (1, 0, 0) and (0, 1, 0), length scale h(v), factors f11 and 1.
struct Regular {
  std::vector<double> coord, vstre;
  std::vector<int> tets;
  Regular(std::vector<double> h, double sx = 1.0, double f11 = 1.0) {
    const double r3 = std::sqrt(3.0);
    coord = {0, 0, 0, sx, 0, 0, 0.5 * sx, r3 / 2, 0, 0.5 * sx, r3 / 6, std::sqrt(2.0 / 3.0)};
    for (int v = 0; v < 4; ++v) {
      std::vector<double> rec(13, 0.0);
      rec[0] = 1.0;
      rec[4] = 1.0;
      rec[9] = h[std::size_t(v)];
      rec[10] = f11;
      rec[11] = 1.0;
      rec[12] = 1.0;
      vstre.insert(vstre.end(), rec.begin(), rec.end());
    }
    tets = {1, 2, 3, 4};
  }
  double small(double* vol = nullptr) {
    double v = 0.0, s = 0.0;
    lremrksmal_(3, 4, 13, 0, 1, tets.data(), coord.data(), vstre.data(), &v, &s, 1);
    if (vol != nullptr) *vol = v;
    return s;
  }
};

TEST(Smallness, RegularTetrahedronAgainstItsLengthScale) {
  struct Case {
    std::vector<double> h;
    double sx, f11, small;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 1.0, 1.0, 0.7071067811865475},
      {{2, 1, 1, 1}, 1.0, 1.0, 0.7071067811865475},  // the smallest length scale counts
      {{2, 2, 2, 2}, 1.0, 1.0, 0.08838834764831843},
      {{1, 1, 1, 1}, 2.0, 2.0, 0.7071067811865475},  // stretched by 2 along x, mapped back
  };
  for (const Case& c : cases) {
    Regular t(c.h, c.sx, c.f11);
    double vol = 0.0;
    EXPECT_NEAR(t.small(&vol), c.small, 1e-15) << c.h[0] << " " << c.sx;
    if (c.sx == 2.0) {
      EXPECT_NEAR(vol, 0.7071067811865475, 1e-15);
    }
  }
  // Inverted: negative volume and the inverted value of each form.
  Regular inv({1, 1, 1, 1});
  inv.tets = {2, 1, 3, 4};
  double vol = 0.0;
  EXPECT_EQ(inv.small(&vol), 1e-12);
  EXPECT_LT(vol, 0.0);
  double s = 0.0;
  lremrksmal_p_(3, 4, 13, 0, 0, 1, 1, inv.tets.data(), inv.coord.data(), inv.vstre.data(), -5.0, &vol, &s);
  EXPECT_EQ(s, -5.0);
}

TEST(Smallness, BlocksGiveTheSameValues) {
  Regular t({1, 1.5, 0.8, 1.2});
  // Seven tetrahedra over the same points in several vertex orders, one of them inverted.
  const std::vector<int> tets = {1, 2, 3, 4, 2, 3, 1, 4, 3, 1, 2, 4, 1, 3, 4, 2, 2, 1, 3, 4, 1, 4, 2, 3, 4, 3, 2, 1};
  const int n = int(tets.size() / 4);
  const std::size_t len = std::size_t(n);
  std::vector<double> v1(len), s1(len), v3(len), s3(len);
  lremrksmal_(3, 4, 13, 0, n, tets.data(), t.coord.data(), t.vstre.data(), v1.data(), s1.data(), 1);
  lremrksmal_(3, 4, 13, 0, n, tets.data(), t.coord.data(), t.vstre.data(), v3.data(), s3.data(), 3);
  EXPECT_EQ(v1, v3);
  EXPECT_EQ(s1, s3);
}

TEST(Smallness, ZeroLengthScaleOrNoRecordEndsTheRun) {
  Regular t({1, 0, 1, 1});
  const auto [out, code] = capture::captured([&] { t.small(); });
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("smallest length scale not positive"), std::string::npos) << out;
  double v = 0.0, s = 0.0;
  EXPECT_EQ(capture::fatal_code([&] {
              lremrksmal_(3, 4, 1, 0, 1, t.tets.data(), t.coord.data(), t.vstre.data(), &v, &s, 1);
            }),
            13);
}

}  // namespace
