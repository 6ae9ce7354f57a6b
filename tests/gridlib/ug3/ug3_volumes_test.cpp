/*
 * Tests the volume checks on single elements, on whole grids and on neighbouring pairs. The value
 * compared is six times the volume, so the unit cube measures 6. Elements are inverted by
 * exchanging nodes in a way that changes the sign and keeps the size. An element of status 0 or 2
 * passes the grid check, while status 1 makes it return 325. Kinds 0 to 3 are tetrahedra,
 * pyramids, prisms and hexahedra, and the helpers turn that number into the matching call and row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gridlib/ug3/ug3_qualtest.hpp"

using fixtures::VolumeGrid;

namespace {

// The element-volume test of element 1 of a one-element grid of the given kind.
int element_volume_status(const VolumeGrid& g, int kind, double tol, double* w) {
  const double* x = g.x.data();
  // The offset is the node count of the kind, which skips the unused row 0 and leaves n at element
  // 1.
  const int* n = ug3qual::rows(g, kind) + (kind == 0 ? 4 : kind == 1 ? 5 : kind == 2 ? 6 : 8);
  switch (kind) {
    case 0: return ug3_chk_tet_vol(n[0], n[1], n[2], n[3], w, x, tol);
    case 1: return ug3_chk_pyramid_vol(n[0], n[1], n[2], n[3], n[4], w, x, tol);
    case 2: return ug3_chk_prism_vol(n[0], n[1], n[2], n[3], n[4], n[5], w, x, tol);
    default: return ug3_chk_hex_vol(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], w, x, tol);
  }
}

// Casting const away is allowed here because g itself is not const.
int* mutable_rows(VolumeGrid& g, int kind) { return const_cast<int*>(ug3qual::rows(g, kind)); }

int run_chkvolm(int mmsg, const VolumeGrid& g, double tol) {
  return ug3_chkvolm(mmsg, g.nelem, g.nelemc5, g.nelemc6, g.nelemc8, g.iniel.data(), g.inielc5.data(),
                     g.inielc6.data(), g.inielc8.data(), g.x.data(), tol);
}

}  // namespace

TEST(Ug3Volumes, ElementsOfEachKind) {
  struct Case {
    const char* what;
    VolumeGrid g;
    int kind;
    double w;
  };
  // A pyramid of height 1 on the unit square has volume 1/3 and so w = 2; a prism of height 0.5 on
  // half that square has volume 0.25 and w = 1.5.
  const std::vector<Case> cases = {
      {"unit tetrahedron", fixtures::unit_tet(), 0, 1.0},
      {"unit-square pyramid of height 1", fixtures::unit_pyramid(1.0), 1, 2.0},
      {"unit right prism", fixtures::unit_prism(1.0), 2, 3.0},
      {"unit cube", fixtures::unit_hex(1.0), 3, 6.0},
      {"pyramid of height 3", fixtures::unit_pyramid(3.0), 1, 6.0},
      {"prism of height 0.5", fixtures::unit_prism(0.5), 2, 1.5},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    const int nn = c.kind == 0 ? 4 : c.kind == 1 ? 5 : c.kind == 2 ? 6 : 8;
    EXPECT_NEAR(ug3qual::element_w(c.g, c.kind, 1), c.w, 1e-14);
    double w = 0;
    EXPECT_EQ(element_volume_status(c.g, c.kind, 1e-12, &w), 0);
    EXPECT_NEAR(w, c.w, 1e-14);
    // the sum over all kinds, the list and the check agree
    EXPECT_NEAR(ug3_tvolm(c.g.nelem, c.g.nelemc5, c.g.nelemc6, c.g.nelemc8, c.g.iniel.data(), c.g.inielc5.data(),
                          c.g.inielc6.data(), c.g.inielc8.data(), c.g.x.data()),
                c.w, 1e-14);
    // Null makes ug3_volm allocate the list, which the test then owns and frees.
    double* list = nullptr;
    ASSERT_EQ(ug3_volm(c.g.nelem, c.g.nelemc5, c.g.nelemc6, c.g.nelemc8, c.g.iniel.data(), c.g.inielc5.data(),
                       c.g.inielc6.data(), c.g.inielc8.data(), &list, c.g.x.data()),
              0);
    EXPECT_NEAR(list[1], c.w, 1e-14);
    double* kept = list;
    ASSERT_EQ(ug3_volm(c.g.nelem, c.g.nelemc5, c.g.nelemc6, c.g.nelemc8, c.g.iniel.data(), c.g.inielc5.data(),
                       c.g.inielc6.data(), c.g.inielc8.data(), &list, c.g.x.data()),
              0);
    EXPECT_EQ(list, kept);  // an existing list is filled in place
    ug_free(list);
    {
      uglines::Capture capture;
      EXPECT_EQ(run_chkvolm(2, c.g, 1e-12), 0);
      EXPECT_TRUE(ug3qual::has_line("Checking           : Volume OK"));
    }
    // two nodes swapped: inverted, status 1 for any tolerance of 0 or more
    VolumeGrid bad = c.g;
    // r is the row of element 1. The exchange depends on the kind because the solid must stay the
    // same with its sign reversed: a pyramid base (a, b, c, d) becomes (a, d, c, b), while
    // swapping any two nodes of a prism or cube could twist it.
    int* r = mutable_rows(bad, c.kind) + nn;
    if (c.kind == 0)
      std::swap(r[2], r[3]);
    else if (c.kind == 1)
      std::swap(r[1], r[3]);  // the base turned the other way
    else
      for (int k = 0; k < nn / 2; ++k) std::swap(r[k], r[k + nn / 2]);  // the two ends exchanged
    for (double tol : {0.0, 1e-12, 0.1}) {
      double wb = 0;
      EXPECT_EQ(element_volume_status(bad, c.kind, tol, &wb), 1) << tol;
      EXPECT_NEAR(wb, -c.w, 1e-14);
    }
    // with a negative tolerance an inverted element within it has status 2 and passes
    double wb = 0;
    // For the unit tetrahedron both w and the tolerance are -1: the element is inverted but
    // accepted, and the grid check passes too. Tolerance 0 gives 325 for the same grid.
    EXPECT_EQ(element_volume_status(bad, c.kind, -c.w, &wb), 2);
    EXPECT_EQ(run_chkvolm(0, bad, -c.w), 0);
    EXPECT_EQ(run_chkvolm(0, bad, 0.0), 325);
  }
}

TEST(Ug3Volumes, GridChecksListEveryFailureAndScanTheWholeGrid) {
  VolumeGrid g = fixtures::cube_six(2, 0.2);
  // Exchanging two nodes inverts a tetrahedron. Elements 3 and 40 are both expected below, so the
  // scan must go on after its first failure.
  std::swap(g.iniel[4 * 3 + 1], g.iniel[4 * 3 + 2]);
  std::swap(g.iniel[4 * 40 + 0], g.iniel[4 * 40 + 3]);
  {
    uglines::Capture capture;
    EXPECT_EQ(ug3_chkvol(2, g.nelem, g.iniel.data(), g.x.data(), 1e-12), 325);
    EXPECT_TRUE(ug3qual::has_line("Checking Tets      : Elements          =        48"));
    EXPECT_TRUE(ug3qual::has_line("VOL CHECK          : Tet Vol<0         @3         "));
    EXPECT_TRUE(ug3qual::has_line("VOL CHECK          : Tet Vol<0         @40        "));
    EXPECT_FALSE(ug3qual::has_line("Checking           : Volume OK"));
    EXPECT_TRUE(capture.error_has("*** ERROR 325 : found element with negative volume ***"));
  }
  {
    // every kind with its header, failures numbered within the kind
    VolumeGrid m = fixtures::block_grid(6, 1);
    // The hexahedron borrowed from h is measured with the coordinates of m, so both blocks have to
    // number their nodes alike.
    VolumeGrid h = fixtures::block_grid(8, 1);
    m.inielc8 = h.inielc8;
    m.nelemc8 = h.nelemc8;
    // The same two corners are exchanged in both end triangles, so prism 2 is inverted without
    // being twisted.
    std::swap(m.inielc6[6 * 2 + 1], m.inielc6[6 * 2 + 2]);
    std::swap(m.inielc6[6 * 2 + 4], m.inielc6[6 * 2 + 5]);
    uglines::Capture capture;
    EXPECT_EQ(run_chkvolm(2, m, 1e-12), 325);
    EXPECT_TRUE(ug3qual::has_line("Checking Prisms    : Elements          =         2"));
    EXPECT_TRUE(ug3qual::has_line("Checking Hexs      : Elements          =         1"));
    EXPECT_FALSE(ug3qual::printed().find("Checking Tets") != std::string::npos);
    EXPECT_TRUE(ug3qual::has_line("VOL CHECK          : Prism Vol<0       @2         "));
    EXPECT_EQ(uglines::errors().size(), 1u);
  }
  {
    // mmsg 1: nothing printed, the code alone
    uglines::Capture capture;
    EXPECT_EQ(ug3_chkvol(1, g.nelem, g.iniel.data(), g.x.data(), 1e-12), 325);
    EXPECT_TRUE(uglines::messages().empty() && uglines::errors().empty());
  }
  // a flat element of positive volume below tol L^3 fails
  VolumeGrid s = fixtures::sliver_tet(1e-3);
  double w = 0;
  // The bound grows with the size of the element, so a positive volume can still give status 1.
  // Tolerance 1e-12 accepts the same element below.
  EXPECT_EQ(ug3_chk_tet_vol(s.iniel[4], s.iniel[5], s.iniel[6], s.iniel[7], &w, s.x.data(), 1e-2), 1);
  EXPECT_GT(w, 0.0);
  EXPECT_EQ(ug3_chkvol(0, s.nelem, s.iniel.data(), s.x.data(), 1e-2), 325);
  EXPECT_EQ(ug3_chkvol(0, s.nelem, s.iniel.data(), s.x.data(), 1e-12), 0);
}

TEST(Ug3Volumes, SignTurnsAnAllInvertedGridAndRefusesAMixedOne) {
  VolumeGrid g = fixtures::cube_six(2, 0.2);
  const double total = ug3_tvol(g.nelem, g.iniel.data(), g.x.data());
  // Moving the interior node does not change the sum: the tetrahedra still fill the unit cube, 6 *
  // 1.
  EXPECT_NEAR(total, 6.0, 1e-12);
  for (int e = 1; e <= g.nelem; ++e) std::swap(g.iniel[4 * e + 2], g.iniel[4 * e + 3]);
  const std::vector<int> inverted = g.iniel;
  ASSERT_EQ(ug3_sign(g.nelem, g.iniel.data(), g.x.data()), 0);
  for (int e = 1; e <= g.nelem; ++e) {
    // ug3_sign exchanges the first and third nodes. A tetrahedron (a, b, c, d) was inverted to (a,
    // b, d, c) and ends as (d, b, a, c), so its sign is restored but not its node order.
    EXPECT_EQ(g.iniel[4 * e], inverted[4 * e + 2]);
    EXPECT_EQ(g.iniel[4 * e + 2], inverted[4 * e]);
    EXPECT_GT(g.tet_volume6(e), 0.0);
  }
  EXPECT_EQ(ug3_sign(g.nelem, g.iniel.data(), g.x.data()), 0);  // positive already: unchanged
  // One inverted element among positive ones: exchanging nodes throughout would invert the others,
  // so the call refuses and must leave the list as it was.
  std::swap(g.iniel[4 * 7 + 2], g.iniel[4 * 7 + 3]);
  const std::vector<int> mixed = g.iniel;
  uglines::Capture capture;
  EXPECT_EQ(ug3_sign(g.nelem, g.iniel.data(), g.x.data()), 316);
  EXPECT_EQ(g.iniel, mixed);
  EXPECT_TRUE(capture.error_has("*** ERROR 316 : found element with negative volume ***"));
}

TEST(Ug3Volumes, NeighbourVolumeRatio) {
  VolumeGrid g = fixtures::cube_six(2, 0.3);
  int* ieliel = nullptr;
  ASSERT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &ieliel), 0);
  std::vector<int> flags(g.nelem + 1, 0);
  // r = 0 fails only pairs with a negative volume
  EXPECT_EQ(ug3_volrchk(g.nelem, ieliel, g.iniel.data(), flags.data(), g.x.data(), 0.0), 0);
  // The neighbour map is older than this swap, but the element keeps its four faces and so the
  // same set of neighbours.
  std::swap(g.iniel[4 * 5 + 2], g.iniel[4 * 5 + 3]);
  // Counts the neighbours of element 5. These are the pairs that now contain a negative volume,
  // and so the expected result.
  int across = 0;
  for (int k = 0; k < 4; ++k) across += ieliel[4 * 5 + k] > 0;
  EXPECT_EQ(ug3_volrchk(g.nelem, ieliel, g.iniel.data(), flags.data(), g.x.data(), 0.0), across);
  EXPECT_EQ(flags[5], 1);
  for (int k = 0; k < 4; ++k) {
    const int n = ieliel[4 * 5 + k];
    EXPECT_TRUE(n <= 0 || flags[n] == 1) << n;
  }
  // r = 1 fails every pair of unequal volumes, r = 0.5 those below half; each pair counted once
  for (double r : {1.0, 0.5}) {
    // Clears the flags of the last run. Element 5 is still inverted, so its pairs count here as
    // well.
    std::fill(flags.begin(), flags.end(), 0);
    int pairs = 0;
    for (int e = 1; e <= g.nelem; ++e)
      for (int k = 0; k < 4; ++k) {
        const int n = ieliel[4 * e + k];
        // An entry of 0 or less is no element, so its volume is not looked up, and the test on n
        // below keeps the substitute 0 out of the count.
        const double w1 = g.tet_volume6(e), w2 = n > 0 ? g.tet_volume6(n) : 0;
        // n < e takes a pair from one side only. With r = 0.5, volumes 0.4 and 1 fail because 0.4
        // < 0.5, while 0.6 and 1 pass.
        pairs += n > 0 && n < e && std::min(w1, w2) < r * std::max(w1, w2);
      }
    EXPECT_GT(pairs, 0);
    EXPECT_EQ(ug3_volrchk(g.nelem, ieliel, g.iniel.data(), flags.data(), g.x.data(), r), pairs) << r;
  }
  ug_free(ieliel);
}
