#include "dgeom_defs.hpp"

namespace {

using dgeomt::define;

class DgeomSelfTest : public dgeomt::Dgeom {};

int lines_starting(const char* prefix) {
  int n = 0;
  for (const auto& l : uglines::messages()) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST_F(DgeomSelfTest, FirstAndLastThreeItemsPrint) {
  const fixtures::Grid g = fixtures::sheet(4);  // 32 faces
  ASSERT_EQ(define(1, g), 0);
  for (int n : {5, 12}) {
    uglines::messages().clear();
    std::vector<double> u{0, 0}, x{0, 0, 0};
    for (int i = 1; i <= n; ++i) {
      const double a = 0.05 + 0.9 * i / (n + 1), b = 0.3 + 0.02 * i;
      u.insert(u.end(), {a, b});
      x.insert(x.end(), {a, b, 0.01});
    }
    ASSERT_EQ(dgeom_test_eval(1, n, n, u.data(), x.data()), 0);
    const int shown = n <= 6 ? n : 6;
    EXPECT_EQ(lines_starting("ibface="), 2 * shown + 6 * shown) << n;  // bfv, bv, then the start/end pairs
    // bv at uv, face at uv, the local uv and its answer, xyz at uv, bv at xyz, face at xyz, projection
    EXPECT_EQ(lines_starting("inode="), 8 * shown) << n;
    EXPECT_EQ(lines_starting("x_["), shown) << n;
    EXPECT_EQ(lines_starting("u_["), 2 * shown) << n;
    for (const auto& l : uglines::messages()) {
      if (l.rfind("inode=", 0) != 0) continue;
      const int item = std::atoi(l.c_str() + 6);
      EXPECT_TRUE(item <= 3 || item >= n - 2) << l;
    }
    // a discrete definition is not a composite
    EXPECT_EQ(lines_starting("inode=2 idef=1 NOT A COMPOSITE"), 1);
  }
  EXPECT_EQ(lines_starting("Testing DGEOM routines."), 1);
  EXPECT_EQ(lines_starting("dgeom_eval_xyz_at_xyz "), 1);
}

}  // namespace
