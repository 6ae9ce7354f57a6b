#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/legacy/am_prismchk.hpp"

namespace pct {

using A6 = std::array<int, 6>;

// Points 1..6 of the right prism over (0,0,0), (1,0,0), (0,1,0) with its top one above; points 7 on.
std::vector<double> points(std::vector<std::array<double, 3>> extra = {}) {
  std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
  for (const auto& p : extra) x.insert(x.end(), p.begin(), p.end());
  return x;
}

}  // namespace pct

TEST(PrismChk, Cases) {
  using pct::A6;
  // a valid prism passes unchanged, no candidate written
  {
    for (int d = 1; d <= 6; ++d) std::filesystem::remove("prism." + std::to_string(d) + ".meshb");
    const auto x = pct::points();
    A6 prism{1, 2, 3, 4, 5, 6};
    int top[3] = {4, 5, 6}, free[3] = {1, 1, 1}, flag = -1;
    capture::output_of([&] { chkprism3_(Cols<const double>(x.data(), 3), 6, top, free, prism.data(), flag); });
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(prism, (A6{1, 2, 3, 4, 5, 6}));
    for (int d = 1; d <= 6; ++d) EXPECT_FALSE(std::filesystem::exists("prism." + std::to_string(d) + ".meshb"));
  }
  // top normals that cross: the tops of 2 and 3 exchanged
  {
    const auto x = pct::points({{1, 0, 1}, {0, 1, 1}});
    const A6 twisted{1, 2, 3, 4, 8, 7};
    // no free point: no repair
    {
      A6 prism = twisted;
      int top[3] = {4, 8, 7}, free[3] = {0, 0, 0}, flag = -1;
      const auto o = capture::output_of([&] { chkprism3_(Cols<const double>(x.data(), 3), 8, top, free, prism.data(), flag); });
      EXPECT_EQ(flag, 1);
      EXPECT_NE(o.find(" no merge leads to valid solutions ! "), std::string::npos) << o;
      EXPECT_NE(o.find(" nvali            0           0           0           0           0           0"), std::string::npos) << o;
    }
    // free points: a kept merge is a valid element whose top points follow it
    {
      A6 prism = twisted;
      int top[3] = {4, 8, 7}, free[3] = {1, 1, 1}, flag = -1;
      const auto o = capture::output_of([&] { chkprism3_(Cols<const double>(x.data(), 3), 8, top, free, prism.data(), flag); });
      if (flag == 0) {
        // kept in pyramid form, valid, one top point merged onto another
        EXPECT_EQ(prism[5], 0) << o;
        EXPECT_NE(o.rfind("  chkprism3: iroff            0 typ             2"), std::string::npos) << o;
        EXPECT_TRUE(top[0] == top[1] || top[1] == top[2] || top[0] == top[2]);
        EXPECT_TRUE(std::filesystem::exists("prism.opt.meshb"));
      } else {
        EXPECT_NE(o.find(" iemin "), std::string::npos) << o;
      }
    }
  }
  // side flatness: sides 1 and 2 flat, side 3 warped (the top of 1 moved off the plane y = 0)
  {
    auto x = pct::points();
    x[3 * 3 + 1] = 0.2;
    const A6 prism{1, 2, 3, 4, 5, 6};
    double q[3];
    int imin = 0;
    capture::output_of([&] { deviaface_(Cols<const double>(x.data(), 3), prism.data(), q, imin); });
    EXPECT_NEAR(q[0], 0.0, 1e-12);
    EXPECT_NEAR(q[1], 0.0, 1e-12);
    EXPECT_GT(q[2], 1e-3);
    EXPECT_EQ(imin, 2);
  }
  // a merge whose two trials are equally flat keeps prism21: position j takes the point of i
  {
    const auto x = pct::points({{0.5, 0, 1}});
    A6 prism{1, 2, 3, 4, 5, 7};
    int nrm[3] = {11, 12, 13}, top[3] = {4, 5, 7}, flag = -1;
    const auto o = capture::output_of([&] { pmergedg_(Cols<const double>(x.data(), 3), nrm, top, prism.data(), 5, 6, flag); });
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(prism, (A6{1, 2, 3, 4, 5, 5})) << o;
    EXPECT_EQ(nrm[2], 12);
    EXPECT_EQ(top[2], 5);
    // base positions are refused
    const auto [o2, code] = capture::captured([&] { pmergedg_(Cols<const double>(x.data(), 3), nrm, top, prism.data(), 3, 6, flag); });
    EXPECT_EQ(code, 13);
    EXPECT_NE(o2.find("  ## ERROR: PMEREDG: MERGING LOWER EDGES ! "), std::string::npos);
  }
}

TEST(PrismChk, FromTopPoints) {
  using pct::A6;
  // face (1, 3, 2) gives the prism (1, 2, 3, ...); the top of 2 at x = 0.25 makes the top edge over
  // (1, 2) exactly a quarter of it, at 0.24 shorter
  const std::vector<int> faces = {1, 3, 2};
  const std::vector<int> nordat = {0, 4, 0, 0, 5, 0, 0, 6, 0};
  struct Case {
    double x5;
    int code;
  };
  for (const Case c : {Case{1.0, -1}, Case{0.25, -1}, Case{0.24, 13}}) {
    std::filesystem::remove("prism1.meshb");
    auto x = pct::points();
    x[3 * 4] = c.x5;
    int nrm[3] = {1, 3, 2}, top[3] = {4, 6, 5}, flag = -1;
    A6 prism{};
    const auto [o, code] = capture::captured([&] {
      chkprism1_(Cols<const double>(x.data(), 3), 6, Cols<const int>(faces.data(), 3), 1,
                 Cols<const int>(nordat.data(), 3), nrm, top, prism.data(), flag);
    });
    EXPECT_EQ(code, c.code) << c.x5 << o;
    if (code == 13) {
      EXPECT_NE(o.find(" alpha < 1/4 => merge todo "), std::string::npos) << o;
      continue;
    }
    EXPECT_EQ(flag, 0) << o;
    EXPECT_EQ(prism, (A6{1, 2, 3, 4, 5, 6})) << o;
    EXPECT_TRUE(std::filesystem::exists("prism1.meshb"));
  }
}
