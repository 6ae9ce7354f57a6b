// The 4-4 swap of a split layer quadrilateral: refusals that leave the mesh as it was, the closed
// and open (boundary) swaps, and the face lookup.
#include "kernel/layers/am_swap44bl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using fixtures::patch::PatchMesh;

// The quadrilateral of the plane y = 0: A = 1 and 2 on the lower point layer (z = 0), B = 3 and 4
// on the upper one (z = 1), split by the diagonal (1, 3); apex 5 at y = 1, apex 6 at y = -1. The
// tetrahedra at y > 0 have colour 1, those at y < 0 colour 2 (all of one domain for the links).
struct Layers {
  PatchMesh m;
  // Indexed by point number minus one. The links mirror each other: lower gives 2 for point 3 and
  // 1 for point 4, upper gives 4 for point 1 and 3 for point 2. A 0 means no partner, as for the
  // apexes.
  std::vector<int> colpoi = {1, 1, 2, 2, 3, 3, 3}, lower = {0, 0, 2, 1, 0, 0, 0}, upper = {4, 3, 0, 0, 0, 0, 0};
  std::vector<int> stamp;
  std::vector<double> vol6, tetmark, facmark;
  StampCounter counter;
  int nstamp = 0;

  Layers(std::vector<double> coord, std::vector<int> tets, std::vector<int> colours,
         int (*ref)(const double*) = nullptr)
      : m(fixtures::patch::build_patch_mesh(std::move(coord), std::move(tets),
                                            std::vector<int>(colours.size(), 1), ref)) {
    // The real colours go in only after the build, which was given colour 1 throughout, so
    // tetrahedra on both sides of y = 0 are linked as neighbours.
    m.coltet = colours;
    stamp.assign(std::size_t(m.ne), 0);
    vol6.assign(std::size_t(m.ne), 0.0);
    tetmark.assign(std::size_t(m.ne), 0.0);
    facmark.assign(std::size_t(m.nf), 0.0);
    nstamp = m.ne;
    // The counter is handed the addresses of this object's stamp data and nstamp, so both must
    // stay in place while it is in use.
    counter.attach(stamp.data(), &nstamp);
  }
  // The first tetrahedron holding both points, or 0. The points must differ, because two separate
  // vertices have to match. It gives swap() a starting element of the shell.
  int tet_with(int a, int b) const {
    for (int e = 1; e <= m.ne; ++e) {
      int hit = 0;
      for (int k = 1; k <= 4; ++k) hit += m.tet(k, e) == a || m.tet(k, e) == b;
      if (hit == 2) return e;
    }
    return 0;
  }
  // Runs the swap on this mesh and returns its code. ip1 and ip2 are passed by reference and may
  // come back exchanged; list gets four slots, the number of new tetrahedra in a closed shell.
  int swap(int& ip1, int& ip2, int& nnew, std::vector<int>& list) {
    int ierr = -1;
    list.assign(4, 0);
    swap44bl_(m.np, m.nf, m.ne, {m.coord.data(), 3}, {m.bface.data(), 4}, {m.fsufa.data(), 4},
              Vec1<const int>(m.lfasu.data()), {m.intmat.data(), 4}, {m.esuel.data(), 4},
              Vec1<const int>(colpoi.data()), Vec1<const int>(m.coltet.data()), counter, Vec1<int>(stamp.data()),
              Vec1<double>(vol6.data()), Vec1<double>(tetmark.data()), Vec1<double>(facmark.data()),
              Vec1<const int>(lower.data()), Vec1<const int>(upper.data()), ip1, ip2, tet_with(ip1, ip2), nnew,
              list.data(), ierr);
    return ierr;
  }
  // Six times the signed volume, from the three edge vectors that leave the first vertex; positive
  // for a correctly oriented tetrahedron.
  double det(int e) const {
    const double* p = &m.coord[3 * std::size_t(m.tet(1, e) - 1)];
    double d[3][3];
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) d[k][c] = m.coord[3 * std::size_t(m.tet(k + 2, e) - 1) + std::size_t(c)] - p[c];
    return d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
           d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
  }
};

std::vector<double> quad_coords(double ax = 0.0, double az = 0.0) {
  // Only point 1 can be moved, and only within y = 0. Point 7 serves the open shell of three
  // alone.
  return {ax, 0, az, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0.5, 1, 0.5, 0.5, -1, 0.5, 0.2, 1, 0.5};
}
// The tuples name vertices, not an orientation: as written, (5, 1, 3, 2) has determinant -1 and
// (5, 1, 3, 4) has +1.
const std::vector<int> kClosed = {5, 1, 3, 2, 5, 1, 3, 4, 6, 1, 3, 2, 6, 1, 3, 4};
const std::vector<int> kOpen = {5, 1, 3, 2, 5, 1, 3, 4};

// The mesh is consistent: neighbours symmetric across shared faces, boundary owners right.
void expect_linked(const PatchMesh& m) {
  for (int e = 1; e <= m.ne; ++e)
    for (int j = 1; j <= 4; ++j) {
      // A positive entry is the tetrahedron across face j; a negative one is minus the number of a
      // boundary triangle. Zero is neither and fails below.
      const int u = m.esuel[4 * std::size_t(e - 1) + std::size_t(j - 1)];
      int f[3];
      for (int i = 0; i < 3; ++i) f[i] = m.tet(kTetFace[j - 1][i], e);
      if (u < 0) {
        const int* t = &m.bface[4 * std::size_t(-u - 1)];
        EXPECT_TRUE(std::is_permutation(f, f + 3, t)) << "tet " << e << " face " << j;
        // The fourth entry of a boundary triangle is the tetrahedron that owns it, which the swap
        // has to keep up to date.
        EXPECT_EQ(t[3], e);
        continue;
      }
      ASSERT_GT(u, 0);
      int back = 0;
      // Exactly one link must lead back: 0 would be a one-sided link, 2 a neighbour joined to e
      // twice.
      for (int k = 1; k <= 4; ++k) back += m.esuel[4 * std::size_t(u - 1) + std::size_t(k - 1)] == e;
      EXPECT_EQ(back, 1) << "tet " << e << " neighbour " << u;
    }
}

bool has_edge(const PatchMesh& m, int e, int a, int b) {
  int hit = 0;
  for (int k = 1; k <= 4; ++k) hit += m.tet(k, e) == a || m.tet(k, e) == b;
  return hit == 2;
}

}  // namespace

TEST(LayerSwap44, RefusalsLeaveTheMeshAsItWas) {
  struct Case {
    const char* what;
    std::vector<double> coord;
    std::vector<int> tets, colours;
    int (*ref)(const double*);
    int ip1, ip2, code;
  };
  // Gives the wall y = 0 two references, split at x = 0.5. The centroid of (1, 2, 3) has x = 2/3
  // and gets 2, that of (1, 3, 4) has x = 1/3 and gets 3, so the diagonal separates two surfaces.
  auto split_wall = +[](const double* c) { return std::fabs(c[1]) < 1e-12 ? (c[0] > 0.5 ? 2 : 3) : 1; };
  // Each case breaks one condition. In the last, point 1 moves to (0.6, 0, 0.6), past the line x +
  // z = 1 through points 2 and 4, so the diagonal (2, 4) leaves the quadrilateral and a new
  // tetrahedron would be inverted.
  const std::vector<Case> cases = {
      {"same point layer", quad_coords(), kClosed, {1, 1, 2, 2}, nullptr, 2, 1, kSwap44SameLayer},
      {"four of one colour", quad_coords(), kClosed, {1, 1, 1, 1}, nullptr, 1, 3, kSwap44Colours},
      {"open shell of three", quad_coords(), {1, 3, 2, 5, 1, 3, 5, 7, 1, 3, 7, 4}, {1, 1, 1}, nullptr, 3, 1,
       kSwap44ShellSize},
      {"open shell of two colours", quad_coords(), kOpen, {1, 2}, nullptr, 1, 3, kSwap44Colours},
      {"two wall surfaces", quad_coords(), kOpen, {1, 1}, split_wall, 1, 3, kSwap44Surfaces},
      {"other diagonal outside", quad_coords(0.6, 0.6), kClosed, {1, 1, 2, 2}, nullptr, 1, 3, kSwap44Volume},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layers l(c.coord, c.tets, c.colours, c.ref);
    const PatchMesh before = l.m;
    int ip1 = c.ip1, ip2 = c.ip2, nnew = -1;
    std::vector<int> list;
    EXPECT_EQ(l.swap(ip1, ip2, nnew, list), c.code);
    // The count starts at -1, so a refusal has to set it to 0 itself.
    EXPECT_EQ(nnew, 0);
    EXPECT_EQ(l.m.intmat, before.intmat);
    EXPECT_EQ(l.m.esuel, before.esuel);
    EXPECT_EQ(l.m.bface, before.bface);
    EXPECT_EQ(l.m.fsufa, before.fsufa);
    // The ends are put in order, lower layer first, before the other refusals are decided: the
    // open shell of three goes in as (3, 1) and comes back as (1, 3). With both ends on one layer
    // there is no lower end, so they stay as given.
    if (c.code == kSwap44SameLayer) {
      EXPECT_EQ(ip1, c.ip1);
      EXPECT_EQ(ip2, c.ip2);
    } else {
      EXPECT_EQ(ip1, 1);  // A, the lower end
      EXPECT_EQ(ip2, 3);
    }
  }
}

TEST(LayerSwap44, ClosedShellTakesTheOtherDiagonalInTheSameSlots) {
  Layers l(quad_coords(), kClosed, {1, 1, 2, 2});
  int ip1 = 3, ip2 = 1, nnew = 0;
  std::vector<int> list;
  ASSERT_EQ(l.swap(ip1, ip2, nnew, list), kSwap44Done);
  EXPECT_EQ(ip1, 1);
  EXPECT_EQ(ip2, 3);
  ASSERT_EQ(nnew, 4);
  // by colour pairs: the two of the first shell tetrahedron's colour first
  EXPECT_EQ(l.m.coltet[std::size_t(list[0] - 1)], l.m.coltet[std::size_t(list[1] - 1)]);
  EXPECT_EQ(l.m.coltet[std::size_t(list[2] - 1)], l.m.coltet[std::size_t(list[3] - 1)]);
  // Four tetrahedra replace four, so sorting the list must give back exactly the old numbers, with
  // none repeated.
  std::vector<int> slots(list.begin(), list.end());
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, (std::vector<int>{1, 2, 3, 4}));
  for (int e = 1; e <= l.m.ne; ++e) {
    EXPECT_FALSE(has_edge(l.m, e, 1, 3));
    EXPECT_TRUE(has_edge(l.m, e, 2, 4));
    EXPECT_GT(l.det(e), 0.0);
    // vol6 stores six times the volume, which is why it is compared with the determinant directly.
    EXPECT_NEAR(l.vol6[std::size_t(e - 1)], l.det(e), 1e-12);
    EXPECT_EQ(l.tetmark[std::size_t(e - 1)], 1.0);
  }
  // the volume is kept: two pyramids of base 1 and height 1
  double v = 0;
  // Each new tetrahedron has determinant 1, so the sum is 4/6.
  for (int e = 1; e <= l.m.ne; ++e) v += l.det(e) / 6.0;
  EXPECT_NEAR(v, 2.0 / 3.0, 1e-12);
  expect_linked(l.m);
}

TEST(LayerSwap44, OpenShellSwapsItsTwoWallTriangles) {
  Layers l(quad_coords(), kOpen, {1, 1});
  int ip1 = 1, ip2 = 3, nnew = 0;
  std::vector<int> list;
  ASSERT_EQ(l.swap(ip1, ip2, nnew, list), kSwap44Done);
  ASSERT_EQ(nnew, 2);
  for (int e = 1; e <= l.m.ne; ++e) {
    EXPECT_TRUE(has_edge(l.m, e, 2, 4));
    EXPECT_GT(l.det(e), 0.0);
  }
  // the triangles of y = 0 now hold the diagonal (2, 4), marked
  int swapped = 0;
  for (int f = 1; f <= l.m.nf; ++f) {
    const int* t = &l.m.bface[4 * std::size_t(f - 1)];
    // Apex 5 belongs to each boundary triangle except the two in y = 0, so its absence picks out
    // the wall.
    const bool wall = std::count(t, t + 3, 5) == 0;
    if (!wall) continue;
    ++swapped;
    // A vertex occurs once in a triangle, so a sum of 2 means that both ends of the new diagonal
    // are present. The old triangles (1, 2, 3) and (1, 3, 4) would give 1.
    EXPECT_EQ(std::count(t, t + 3, 2) + std::count(t, t + 3, 4), 2);
    EXPECT_EQ(l.facmark[std::size_t(f - 1)], 1.0);
  }
  EXPECT_EQ(swapped, 2);
  expect_linked(l.m);
  // triangle links stay symmetric
  for (int f = 1; f <= l.m.nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = l.m.fsufa[4 * std::size_t(f - 1) + std::size_t(k - 1)];
      if (g <= 0) continue;
      int back = 0;
      for (int m = 1; m <= 3; ++m) back += l.m.fsufa[4 * std::size_t(g - 1) + std::size_t(m - 1)] == f;
      EXPECT_EQ(back, 1) << f << " -> " << g;
    }
}

TEST(LayerSwap44, FindFaceReturnsTheAttachedValue) {
  const int tet[4] = {10, 11, 12, 13}, vals[4] = {-1, 7, 8, 9};
  struct Case {
    std::vector<int> tri;
    int val, k;
  };
  // Face k is the one without vertex k, whatever the order of the triangle: (13, 10, 11) lacks 12,
  // the third vertex, so k is 3 and the value 8. Point 14 is not in the tetrahedron, so the last
  // case gives 0 for both.
  const std::vector<Case> cases = {{{12, 11, 13}, -1, 1}, {{13, 10, 11}, 8, 3}, {{12, 10, 11}, 9, 4}, {{10, 11, 14}, 0, 0}};
  for (const Case& c : cases) {
    // Both outputs start at a value no case expects, so the call has to write them even when
    // nothing matches. Since -1 is a legitimate attached value, k = 0 is the clear sign of no
    // match.
    int val = -5, k = -5;
    findface_(tet, vals, c.tri.data(), val, k);
    EXPECT_EQ(val, c.val);
    EXPECT_EQ(k, c.k);
  }
}
