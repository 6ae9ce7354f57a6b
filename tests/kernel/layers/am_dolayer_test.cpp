// The lists of normals of the insertion passes.
#include "kernel/layers/am_dolayer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"

// The mode selects which records feed the list: 0 takes the unlinked normal of a one-normal
// record, 2 the head of a linked chain, 1 and 3 the first and second normal of a two-normal
// record. The dropped normal (number 0) and the frozen record (count -1) must show up in no list.
TEST(LayerPasses, NormalListsByMode) {
  // records: 1 one unlinked normal (1), 2 one linked normal (2, head of 2 -> 3), 3 two normals (4, 5),
  // 4 a dropped normal, 5 frozen (count -1)
  std::vector<int> lplay(kBlPlayLd * 5, 0), lnor(6 * 6, 0);
  Cols<int> lp(lplay.data(), kBlPlayLd), ln(lnor.data(), 6);
  auto rec = [&](int r, int count, int n1, int n2) {
    lp(lplayw::count, r) = count, lp(lplayw::normal, r) = n1, lp(lplayw::normal + 1, r) = n2;
  };
  rec(1, 1, 1, 0), rec(2, 1, 2, 0), rec(3, 2, 4, 5), rec(4, 1, 0, 0), rec(5, -1, 6, 0);
  // Normal 3 has a predecessor, so mode 2 lists only 2; the link also keeps 2 out of the mode 0
  // list.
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
    // Cutting the list to the returned count makes the comparison check both the count and the
    // entries.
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

// Closing the gap left by face 2 renumbers the faces 1, 3, 4 as 1, 2, 3, and each table that
// stores face numbers has to follow.
TEST(LayerPasses, InterfacePackedBetweenLayers) {
  // faces 1 (1, 2, 3), 2 deleted, 3 (1, 3, 4) linked to 1 across (1, 3), 4 (3, 5, 4) linked to 3
  BlTables t;
  t.allocate(8, 8, 4);
  const Cols<int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
  const int faces[4][4] = {{1, 2, 3, -1}, {0, 0, 0, 0}, {1, 3, 4, 7}, {3, 5, 4, 9}};
  for (int f = 1; f <= 4; ++f)
    for (int k = 1; k <= 4; ++k) bf(k, f) = faces[f - 1][k - 1];
  // Rows 1 to 3 hold the neighbour across the edge opposite that vertex; row 4 is no face number.
  lv(2, 1) = 3, lv(3, 3) = 1, lv(1, 3) = 4, lv(3, 4) = 3, lv(4, 4) = 2;
  t.fabref.v()[3] = 5, t.fabref.v()[4] = 6;
  t.fagerm.v()[5] = 4, t.fagerm.v()[2] = 1;
  t.bf2fabo.v()[1] = 1, t.bf2fabo.v()[2] = 2;
  t.nfabo = 4;
  EXPECT_EQ(am_itfcompact_(t), 3);
  EXPECT_EQ(t.nfabo, 3);
  EXPECT_EQ(bf(1, 2), 1);
  EXPECT_EQ(bf(4, 2), 7);
  EXPECT_EQ(bf(2, 3), 5);
  EXPECT_EQ(lv(2, 1), 2);
  EXPECT_EQ(lv(3, 2), 1);
  EXPECT_EQ(lv(1, 2), 3);
  EXPECT_EQ(lv(3, 3), 2);
  // Still 2: row 4 travels with its face but is not renumbered.
  EXPECT_EQ(lv(4, 3), 2);
  EXPECT_EQ(t.fabref.v()[2], 5);
  EXPECT_EQ(t.fabref.v()[3], 6);
  // Here the stored value is renumbered, 4 to 3, while the index 5 stays.
  EXPECT_EQ(t.fagerm.v()[5], 3);
  EXPECT_EQ(t.fagerm.v()[2], 1);
  // A reference to the deleted face becomes 0.
  EXPECT_EQ(t.bf2fabo.v()[2], 0);
  // The vacated last column is cleared.
  EXPECT_EQ(bf(1, 4), 0);
}
