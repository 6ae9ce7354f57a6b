// The lists of normals of the insertion passes.
#include "kernel/layers/am_dolayer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"

TEST(LayerPasses, NormalListsByMode) {
  // records: 1 one unlinked normal (1), 2 one linked normal (2, head of 2 -> 3), 3 two normals (4, 5),
  // 4 a dropped normal, 5 frozen (count -1)
  std::vector<int> lplay(kBlPlayLd * 5, 0), lnor(6 * 6, 0);
  Cols<int> lp(lplay.data(), kBlPlayLd), ln(lnor.data(), 6);
  auto rec = [&](int r, int count, int n1, int n2) {
    lp(lplayw::count, r) = count, lp(lplayw::normal, r) = n1, lp(lplayw::normal + 1, r) = n2;
  };
  rec(1, 1, 1, 0), rec(2, 1, 2, 0), rec(3, 2, 4, 5), rec(4, 1, 0, 0), rec(5, -1, 6, 0);
  ln(lnorw::next, 2) = 3, ln(lnorw::prev, 3) = 2;
  const struct {
    int mode;
    std::vector<int> want;
    const char* line;
  } cases[] = {{2, {2}, "           1 merged-normals "},
               {0, {1}, nullptr},
               {1, {4}, nullptr},
               {3, {5}, "           1 multi-normals "}};
  for (const auto& c : cases) {
    int n = -1;
    std::vector<int> list(8, 0);
    const std::string out = capture::output_of([&] {
      am_norlist_(c.mode, kBlPlayLd, 5, Cols<const int>(lplay.data(), kBlPlayLd), 6, 6, Cols<const int>(lnor.data(), 6),
                  n, list.data(), 1);
    });
    list.resize(std::size_t(n));
    EXPECT_EQ(list, c.want) << c.mode;
    if (c.line) {
      EXPECT_TRUE(capture::has(out, c.line)) << out;
    } else {
      EXPECT_TRUE(out.empty()) << out;
    }
  }
  // with every normal unlinked the chain heads are none, still counted
  ln(lnorw::next, 2) = 0, ln(lnorw::prev, 3) = 0;
  int n = -1, list[8];
  const std::string out = capture::output_of([&] {
    am_norlist_(2, kBlPlayLd, 5, Cols<const int>(lplay.data(), kBlPlayLd), 6, 6, Cols<const int>(lnor.data(), 6), n,
                list, 1);
  });
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(capture::has(out, "           0 merged-normals ")) << out;
}
