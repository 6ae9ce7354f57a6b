#include "kernel/geometry/am_fbuck.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/fixtures/capture.hpp"

namespace {

// Faces over the unit cube cut into 4 x 4 x 4 cells.
struct Buckets {
  static constexpr int nb = 4;
  std::vector<double> coord;
  std::vector<int> faces;
  std::vector<int> grid = std::vector<int>(nb * nb * nb, -7);
  std::string out;

  void face(std::array<double, 3> p, std::array<double, 3> q, std::array<double, 3> r) {
    for (const auto& v : {p, q, r}) {
      coord.insert(coord.end(), v.begin(), v.end());
      faces.push_back(int(coord.size() / 3));
    }
  }
  int fill(int nbuk = nb) {
    const double d[3] = {1.0 / nb, 1.0 / nb, 1.0 / nb}, b[6] = {0, 1, 0, 1, 0, 1};
    int ierr = -1;
    out = capture::output_of([&] {
      am_fillbuk_(3, 3, 0, int(faces.size() / 3), coord.data(), faces.data(), 0, nbuk, d, b, grid.data(), 0, ierr);
    });
    return ierr;
  }
  // Count of cell (i, j, k), from 0.
  int at(int i, int j, int k) const { return grid[std::size_t(i + nb * (j + nb * k))]; }
  int total() const {
    int s = 0;
    for (int v : grid) s += v;
    return s;
  }
};

TEST(FBuck, Count) {
  {  // inside one cell
    Buckets b;
    b.face({0.3, 0.3, 0.3}, {0.4, 0.3, 0.3}, {0.3, 0.4, 0.35});
    ASSERT_EQ(b.fill(), 0);
    EXPECT_EQ(b.at(1, 1, 1), 1);
    EXPECT_EQ(b.total(), 1);
    EXPECT_TRUE(capture::has(b.out, " max faces in bucket "));
  }
  {  // a vertex on the bound of two cells, and one on the lowest bound
    Buckets b;
    b.face({0.5, 0.3, 0.3}, {0.3, 0.3, 0.3}, {0.3, 0.4, 0.3});
    b.face({0.0, 0.1, 0.1}, {0.1, 0.1, 0.1}, {0.1, 0.2, 0.1});
    ASSERT_EQ(b.fill(), 0);
    EXPECT_EQ(b.at(1, 1, 1), 1);
    EXPECT_EQ(b.at(2, 1, 1), 1);
    EXPECT_EQ(b.at(0, 0, 0), 1);
    EXPECT_EQ(b.total(), 3);
  }
  {  // a large face: every cell its footprint reaches in its slab, the inner ones by pierced cell edges
    Buckets b;
    b.face({0.01, 0.01, 0.6}, {0.9, 0.01, 0.6}, {0.01, 0.9, 0.6});
    ASSERT_EQ(b.fill(), 0);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b.at(i, j, k), k == 2 && i + j <= 3 ? 1 : 0) << i << j << k;
  }
  {  // a thin face through a row of cells, found by its own edges
    Buckets b;
    b.face({0.1, 0.37, 0.37}, {0.9, 0.37, 0.37}, {0.9, 0.371, 0.372});
    ASSERT_EQ(b.fill(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.at(i, 1, 1), 1) << i;
    EXPECT_EQ(b.total(), 4);
  }
  {  // a tilted face: only cells whose corners its plane separates, and the largest count printed
    Buckets b;
    b.face({0.8, 0.05, 0.05}, {0.05, 0.8, 0.05}, {0.05, 0.05, 0.8});
    b.face({0.3, 0.3, 0.3}, {0.4, 0.3, 0.3}, {0.3, 0.4, 0.35});
    ASSERT_EQ(b.fill(), 0);
    EXPECT_EQ(b.at(3, 3, 3), 0);
    EXPECT_EQ(b.at(1, 1, 1), 2);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
          if (b.at(i, j, k) > 0 && !(i == 1 && j == 1 && k == 1)) {
            const double lo = 0.25 * (i + j + k), hi = lo + 0.75;
            EXPECT_TRUE(lo <= 0.9 && 0.9 <= hi) << i << j << k;
          }
    EXPECT_TRUE(capture::has(b.out, " max faces in bucket "));
    EXPECT_EQ(b.out.substr(b.out.find_last_of(' ') + 1), "2\n");
  }
  {  // the corner order
    double c[24];
    gethexcrd_(c, 1, 2, 3, 4, 5, 6);
    const double want[24] = {1, 3, 6, 2, 3, 6, 2, 3, 5, 1, 3, 5, 1, 4, 6, 2, 4, 6, 2, 4, 5, 1, 4, 5};
    for (int k = 0; k < 24; ++k) EXPECT_EQ(c[k], want[k]) << k;
  }
}

TEST(FBuck, BadInput) {
  Buckets b;
  b.face({0.3, 0.3, 0.3}, {0.4, 0.3, 0.3}, {0.3, 0.4, 0.35});
  EXPECT_EQ(b.fill(0), 1);
  EXPECT_TRUE(capture::has(b.out, "ERROR"));
  for (int v : b.grid) EXPECT_EQ(v, -7);
}

}  // namespace
