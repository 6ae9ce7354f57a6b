/*
 * Checks the Hilbert codes first, on box corners, flat boxes and regular grids, then relies on
 * them to judge the renumbering of points. Curve prepares the weights and cube corners that
 * Hilbert3d needs, and the later tests recompute codes through it as the reference order. The
 * renumbering calls permute coordinates in place and fill two 1-based maps that invert each other,
 * lpoin from file number to new number and lpold back, so the tests keep a copy of the input to
 * compare with. The last two tests cover the vertex order inside single tetrahedra and triangles.
 */
#include "support/vardoa_renum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"

namespace {

// Bundles the two tables that a code depends on: the weights, where w[15] is 8^15, and the eight
// corners of the box as 24 doubles. Both are filled in the constructor, so code() can be called at
// once.
struct Curve {
  uint64_t w[16];
  double cube[24];
  explicit Curve(const double box[6]) {
    vardoa_hilbertWeights(w);
    vardoa_hilbertCube(box, cube);
  }
  // The code starts at 0 and gains one base-8 digit per level, so a depth of d gives values from 0
  // to 8^d - 1. The default of 15 is the depth whose order the renumbering is held to below.
  uint64_t code(double x, double y, double z, int depth = 15) const {
    const double p[3] = {x, y, z};
    return Hilbert3d(p, cube, 0, depth, w);
  }
};

// Bounds come in pairs, low then high, for x, y and z in turn.
const double kBox[6] = {0, 2, -1, 3, 10, 11};  // a box of unequal sides

}  // namespace

TEST(Hilbert, CornerCodesAndFirstDigit) {
  const Curve c(kBox);
  EXPECT_EQ(c.w[15], uint64_t(35184372088832));  // 8^15
  EXPECT_EQ(c.code(0, -1, 10), 0u);                              // corner c0
  EXPECT_EQ(c.code(0, 3, 10), uint64_t(35184372088831));         // corner c7: 8^15 - 1
  // Dividing by w[14], which is 8^14, leaves the leading digit of a 15-digit code, that is, the
  // octant chosen at the first level. Here x and y lie in their lower halves and z in its upper
  // half, giving digit 1.
  EXPECT_EQ(c.code(0.1, -0.8, 10.9) / c.w[14], 1u);              // the octant of c1
  EXPECT_EQ(c.code(1.9, 2.9, 10.1) / c.w[14], 4u);               // the octant of c4
  EXPECT_EQ(c.code(1, 1, 10.5, 0), 0u);                          // no level left
  // The start value is added to the result: corner c7 gives digit 7 at the single level, and 5 + 7
  // is 12.
  EXPECT_EQ(Hilbert3d(std::array<double, 3>{0, 3, 10}.data(), c.cube, 5, 1, c.w), 5u + 7u);

  // The kernel-callable entry gives the same codes.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 200; ++i) {
    const double p[3] = {2 * u(rng), -1 + 4 * u(rng), 10 + u(rng)};
    // The start passed by address is 3, so each result must exceed the plain code by 3.
    const uint64_t zero = 3;
    const int32_t depth = 15;
    EXPECT_EQ(f_hilbert3d_(p, c.cube, &zero, &depth, c.w), 3 + Hilbert3d(p, c.cube, 0, 15, c.w));
  }
}

TEST(Hilbert, FlatBoxStillOrders) {
  const double box[6] = {0, 1, 0, 1, 5, 5};  // every point on z = 5
  const Curve c(box);
  // Near side of the plane of c3 (x < 1/2): octants 2 and 7; far side: 4 and 5.
  EXPECT_EQ(c.code(0.2, 0.2, 5) / c.w[14], 1u);
  // Digits count from 0, so octants 2 and 7 of the note above appear as 1 and 6, and 4 and 5 as 3
  // and 4. The four quadrants keep distinct digits although z cannot separate them.
  EXPECT_EQ(c.code(0.2, 0.8, 5) / c.w[14], 6u);
  EXPECT_EQ(c.code(0.8, 0.2, 5) / c.w[14], 3u);
  EXPECT_EQ(c.code(0.8, 0.8, 5) / c.w[14], 4u);
}

TEST(Hilbert, CurveRunsThroughNeighbouringCells) {
  // The cells of a regular grid of 8^L cells, ordered by code, follow one another face to face.
  const double box[6] = {0, 1, 0, 1, 0, 1};
  // Cell centres are used so that no sample lies on a plane between cells, where the choice of
  // octant would be a tie.
  const Curve c(box);
  for (int L = 1; L <= 3; ++L) {
    const int n = 1 << L;
    std::vector<std::pair<uint64_t, std::array<int, 3>>> cells;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
          cells.push_back({c.code((i + 0.5) / n, (j + 0.5) / n, (k + 0.5) / n, L), {i, j, k}});
    std::sort(cells.begin(), cells.end());
    // After sorting, the code must equal the position. This proves that no two cells share a code
    // and none is skipped; at level 3 the 512 cells take exactly 0 to 511.
    for (std::size_t q = 0; q < cells.size(); ++q) ASSERT_EQ(cells[q].first, q) << "level " << L;
    for (std::size_t q = 1; q < cells.size(); ++q) {
      const auto& a = cells[q - 1].second;
      const auto& b = cells[q].second;
      // A sum of index differences of 1 means the two cells share a face; an edge neighbour would
      // give 2.
      EXPECT_EQ(std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]), 1)
          << "level " << L << " step " << q;
    }
  }
}

TEST(Hilbert, RenumberingMovesPointsAlongTheCurve) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 500;
  std::vector<double> coord(3 * n);
  for (int i = 0; i < n; ++i) {
    coord[3 * i] = 2 * u(rng);
    coord[3 * i + 1] = -1 + 4 * u(rng);
    coord[3 * i + 2] = 10 + u(rng);
  }
  // Indices 7 and 8 are file points 8 and 9. Their codes are certain to tie, which the check on
  // lpoin[8] - lpoin[7] relies on.
  coord[3 * 7] = coord[3 * 8];  // two points at one place
  coord[3 * 7 + 1] = coord[3 * 8 + 1];
  coord[3 * 7 + 2] = coord[3 * 8 + 2];
  const std::vector<double> file = coord;
  std::vector<int32_t> lpoin(n), lpold(n);
  vardoa_HilbertReo(kBox, n, coord.data(), lpoin.data(), lpold.data());

  const Curve c(kBox);
  uint64_t last = 0;
  std::vector<int> seen(n + 1, 0);
  for (int j = 1; j <= n; ++j) {
    const int f = lpold[j - 1];
    // The range is asserted before f indexes seen, lpoin and file.
    ASSERT_GE(f, 1);
    ASSERT_LE(f, n);
    ++seen[f];
    EXPECT_EQ(lpoin[f - 1], j);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(coord[3 * (j - 1) + k], file[3 * (f - 1) + k]);
    const uint64_t code = c.code(coord[3 * (j - 1)], coord[3 * (j - 1) + 1], coord[3 * (j - 1) + 2]);
    EXPECT_GE(code, last);
    last = code;
  }
  EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), n);
  EXPECT_EQ(lpoin[8] - lpoin[7], 1);  // equal codes keep their file order

  // One point; no point.
  double one[3] = {0.5, 0.5, 10.5};
  int32_t a = 0, b = 0;
  vardoa_HilbertReo(kBox, 1, one, &a, &b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  // With no points the arrays may be null.
  vardoa_HilbertReo(kBox, 0, nullptr, nullptr, nullptr);
}

// The renumbering's order is that of the corner form of the codes (Hilbert3d on the cube of the
// box), ties in file order, bit for bit: on points strewn in a box of unequal sides, on a dyadic
// lattice whose points lie on the cells' mid-planes at every level, and in flat boxes.
TEST(Hilbert, RenumberingFollowsTheCornerFormExactly) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  struct Case {
    const char* name;
    std::array<double, 6> box;
    std::vector<double> points;
  };
  std::vector<Case> cases;
  {
    Case c{"strewn", {0, 2, -1, 3, 10, 11}, {}};
    for (int i = 0; i < 3000; ++i) {
      c.points.push_back(2 * u(rng));
      c.points.push_back(-1 + 4 * u(rng));
      c.points.push_back(10 + u(rng));
    }
    cases.push_back(c);
  }
  {
    Case c{"lattice", {-0.3, 0.7, 0.1, 1.7, 2, 2.5}, {}};
    // Seventeen positions per direction give 4913 points at sixteenths of the box. Bounds such as
    // -0.3 are not exact in binary, so a calculation that rounds differently could put a mid-plane
    // point in another octant and change the order.
    const int n = 16;
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n; ++j)
        for (int k = 0; k <= n; ++k) {
          c.points.push_back(c.box[0] + (c.box[1] - c.box[0]) * i / n);
          c.points.push_back(c.box[2] + (c.box[3] - c.box[2]) * j / n);
          c.points.push_back(c.box[4] + (c.box[5] - c.box[4]) * k / n);
        }
    cases.push_back(c);
  }
  for (int flat = 0; flat < 3; ++flat) {
    Case c{"flat", {0, 1, 0, 1, 0, 1}, {}};
    // Moves the upper bound of one axis down onto its lower bound of 0. The points then take
    // multiples of 1/8 on the other two axes, so 1000 points share at most 64 places and many
    // codes tie.
    c.box[std::size_t(2 * flat + 1)] = 0;
    for (int i = 0; i < 1000; ++i)
      for (int k = 0; k < 3; ++k) c.points.push_back(k == flat ? 0.0 : std::floor(8 * u(rng)) / 8);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    const int n = int(c.points.size() / 3);
    std::vector<double> coord = c.points;
    std::vector<int32_t> lpoin(n), lpold(n);
    vardoa_HilbertReo(c.box.data(), n, coord.data(), lpoin.data(), lpold.data());
    const Curve curve(c.box.data());
    std::vector<uint64_t> code(n);
    // Codes are taken from c.points, still in file order, because coord has been permuted by now.
    for (int i = 0; i < n; ++i) code[i] = Hilbert3d(&c.points[3 * std::size_t(i)], curve.cube, 0, 15, curve.w);
    std::vector<int32_t> want(n);
    std::iota(want.begin(), want.end(), 1);
    // Stability keeps equal codes in file order, and want lists file numbers by new position, just
    // as lpold does.
    std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) { return code[a - 1] < code[b - 1]; });
    EXPECT_EQ(lpold, want) << c.name;
  }
}

// The codes computed on several threads give the order one thread gives, equal codes included.
TEST(Hilbert, ThreadsGiveTheSameOrder) {
  // The count does not divide evenly by four threads. The last 300 points copy the first 300 in
  // reverse, so equal codes come from opposite ends of the list.
  const int n = 90001;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> coord(3 * std::size_t(n));
  for (double& x : coord) x = u(rng);
  // Points closer than the finest cell share their code.
  for (int i = 0; i < 300; ++i)
    for (int k = 0; k < 3; ++k) coord[3 * std::size_t(n - 1 - i) + std::size_t(k)] = coord[3 * std::size_t(i) + std::size_t(k)];
  const double box[6] = {0, 1, 0, 1, 0, 1};
  std::vector<double> one = coord, many = coord;
  std::vector<int32_t> lpoin1(n), lpold1(n), lpoin4(n), lpold4(n);
  vardoa_HilbertReo(box, n, one.data(), lpoin1.data(), lpold1.data());
  vardoa_HilbertReo(box, n, many.data(), lpoin4.data(), lpold4.data(), 4);
  EXPECT_EQ(lpold4, lpold1);
  EXPECT_EQ(lpoin4, lpoin1);
  EXPECT_EQ(many, one);
}

TEST(Hilbert, BoundaryVerticesFirst) {
  // Points 1..6; triangles on references 2 (vertices 5, 6, 1), 3 (vertices 2, 5, 4) and 1 (3, 4, 6);
  // point 7 is interior.
  const int n = 8;
  std::vector<double> coord;
  for (int i = 0; i < n; ++i) coord.insert(coord.end(), {0.1 * i, 0.05 * i, 0.5});
  const std::vector<double> file = coord;
  // Each row holds three vertices and then the surface reference.
  const int32_t tria[] = {5, 6, 1, 2, 2, 5, 4, 3, 3, 4, 6, 1};
  int32_t bl[] = {3, 99};
  int32_t blCount = 2;
  // The absent id comes first here, so dropping it must also move 2 to the front and lower the
  // count.
  int32_t sym[] = {0, 2};
  int32_t symCount = 2;
  std::vector<int32_t> lpoin(n), lpold(n);
  const double box[6] = {0, 1, 0, 1, 0, 1};
  testing::internal::CaptureStdout();
  vardoa_putBoundaryVerticesFirst(tria, 3, box, bl, blCount, sym, symCount, n, coord.data(), lpoin.data(),
                                  lpold.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " ## WARNING : BL-LAYER SURFACE 99 NOT PRESENT IN THE MESH (MAX SURFACE ID 3) \n"
            " ## WARNING : SYMMETRY BL-LAYER SURFACE 0 NOT PRESENT IN THE MESH (MAX SURFACE ID 3)\n");
  EXPECT_EQ(blCount, 1);
  EXPECT_EQ(bl[0], 3);
  EXPECT_EQ(symCount, 1);
  EXPECT_EQ(sym[0], 2);
  // Boundary-layer surface first (2, 5, 4), then symmetry (6, 1), then the rest (3), then the
  // interior points 7 and 8 in curve order.
  EXPECT_EQ(std::vector<int32_t>(lpold.begin(), lpold.begin() + 6), (std::vector<int32_t>{2, 5, 4, 6, 1, 3}));
  const Curve c(box);
  // The <= sends a tie to point 7, the earlier in the file.
  const bool sevenFirst = c.code(file[18], file[19], file[20]) <= c.code(file[21], file[22], file[23]);
  EXPECT_EQ(lpold[6], sevenFirst ? 7 : 8);
  EXPECT_EQ(lpold[7], sevenFirst ? 8 : 7);
  // The x values 0.1 * i all differ, so comparing x alone identifies the point.
  for (int j = 1; j <= n; ++j) {
    EXPECT_EQ(lpoin[lpold[j - 1] - 1], j);
    EXPECT_EQ(coord[3 * (j - 1)], file[3 * (lpold[j - 1] - 1)]);
  }
}

TEST(Hilbert, MeshInRecordKeepsReferencesWithPoints) {
  msh m;
  const int n = 50;
  m.npoin = n;
  m.coord = static_cast<double*>(std::calloc(3 * n, sizeof(double)));
  m.colpoi = static_cast<int32_t*>(std::calloc(n, sizeof(int32_t)));
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int i = 0; i < 3 * n; ++i) m.coord[i] = u(rng);
  // Each reference encodes its point's file index, so after the reordering new point j must carry
  // 100 + f.
  for (int i = 0; i < n; ++i) m.colpoi[i] = 100 + i;
  const std::vector<double> file(m.coord, m.coord + 3 * n);
  std::vector<int32_t> lpoin(n), lpold(n);
  testing::internal::CaptureStdout();
  vardoa_processVertex(0, 1, &m, lpold.data(), lpoin.data());
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("  Bounding box : ", 0), 0u);
  for (int j = 0; j < n; ++j) {
    const int f = lpold[j] - 1;
    EXPECT_EQ(m.colpoi[j], 100 + f);
    EXPECT_EQ(m.coord[3 * j + 2], file[3 * f + 2]);
  }
  // With these flags lpold must come out as the identity, replacing the permutation left by the
  // call before. The call after it has both flags 0 and passes no mesh.
  vardoa_processVertex(1, 0, &m, lpold.data(), lpoin.data());
  for (int j = 0; j < n; ++j) EXPECT_EQ(lpold[j], j + 1);
  vardoa_processVertex(0, 0, nullptr, lpold.data(), lpoin.data());
}

TEST(ElementOrder, TetrahedraSmallestFirstLargestLastOrientationKept) {
  int32_t out[4];
  const int32_t a[4] = {7, 3, 9, 5};
  switchTetIdx(a, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{3, 7, 5, 9}));
  const int32_t b[4] = {2, 1, 3, 4};
  switchTetIdx(b, out);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{1, 3, 2, 4}));

  // Every order of one tetrahedron keeps the sign of its volume.
  const double x[5][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The determinant of the three edges leaving the first vertex is six times the signed volume;
  // just its sign is compared.
  auto vol = [&](const int32_t* t) {
    double e[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) e[r][k] = x[t[r + 1]][k] - x[t[0]][k];
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  };
  int32_t p[4] = {1, 2, 3, 4};
  // p starts sorted, so the loop visits all 24 orders. With both ends fixed, orientation alone
  // decides the order of the middle two.
  do {
    switchTetIdx(p, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(vol(out) > 0, vol(p) > 0);
    int32_t same[4] = {p[0], p[1], p[2], p[3]};
    // Input and output are the same array, so no entry may be overwritten before its value has
    // been used.
    switchTetIdx(same, same);  // in place
    EXPECT_TRUE(std::equal(same, same + 4, out));
  } while (std::next_permutation(p, p + 4));
}

TEST(ElementOrder, TrianglesSmallestFirstCyclicOrderKept) {
  struct Case {
    std::array<int32_t, 3> in, out;
  };
  // The result is a rotation, not a sort: 3, 2, 1 becomes 1, 3, 2. When the smallest vertex occurs
  // twice, the rotation starts at its first occurrence, so 4, 2, 2 gives 2, 2, 4 and not 2, 4, 2.
  const Case cases[] = {{{1, 2, 3}, {1, 2, 3}}, {{2, 3, 1}, {1, 2, 3}}, {{3, 1, 2}, {1, 2, 3}},
                        {{3, 2, 1}, {1, 3, 2}}, {{5, 5, 2}, {2, 5, 5}}, {{4, 2, 2}, {2, 2, 4}}};
  for (const Case& c : cases) {
    std::array<int32_t, 3> out{};
    switchTriIdx(c.in.data(), out.data());
    EXPECT_EQ(out, c.out) << c.in[0] << c.in[1] << c.in[2];
  }
}
