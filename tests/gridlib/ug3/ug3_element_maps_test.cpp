#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_files.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

using fixtures::VolumeGrid;

namespace {

// ieliel of a tetrahedral grid, from the node-to-element map.
std::vector<int> neighbours(VolumeGrid& g) {
  int* ieliel = nullptr;
  EXPECT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &ieliel), 0);
  std::vector<int> out(ieliel, ieliel + 4 * g.nelem + 4);
  ug_free(ieliel);
  return out;
}

// The boundary-face search over the grid's triangles; its result, with ielibf filled.
int find_faces(VolumeGrid& g, int mode, std::vector<int>& ieliel, std::vector<int>& ielibf, const int* ibcibf,
               int* marks = nullptr, int* left_out = nullptr) {
  std::vector<int> face(g.nbface + 1), node(g.nnode + 1);
  ielibf.assign(g.nbface + 1, 0);
  int left = -1;
  int code = ug3_ielibf(mode, 0, g.nbface, g.nelem, g.nnode, &left, ibcibf, ieliel.data(), g.inibf.data(),
                        g.iniel.data(), face.data(), node.data(), ielibf.data(), marks);
  if (left_out) *left_out = left;
  return code;
}

std::set<int> nodes_of(const int* row, int n) { return std::set<int>(row, row + n); }

}  // namespace

TEST(Ug3ElementMaps, NeighboursAcrossSharedFaces) {
  for (VolumeGrid g : {fixtures::two_tetrahedra(), fixtures::cube_six(3, 0.3)}) {
    std::vector<int> ieliel = neighbours(g);
    int boundary = 0;
    for (int e = 1; e <= g.nelem; ++e)
      for (int k = 0; k < 4; ++k) {
        const int h = ieliel[4 * e + k];
        if (h <= 0) {
          ++boundary;
          continue;
        }
        // h holds the three nodes of the face opposite local node k, and points back at e
        std::set<int> face = nodes_of(&g.iniel[4 * e], 4);
        face.erase(g.iniel[4 * e + k]);
        std::set<int> other = nodes_of(&g.iniel[4 * h], 4);
        for (int n : face) EXPECT_TRUE(other.count(n));
        EXPECT_EQ(std::count(&ieliel[4 * h], &ieliel[4 * h] + 4, e), 1);
      }
    EXPECT_EQ(boundary, g.nbface);
  }
  // two tetrahedra: each across the face opposite its unshared node
  VolumeGrid two = fixtures::two_tetrahedra();
  std::vector<int> ieliel = neighbours(two);
  const int k1 = int(std::find(&two.iniel[4], &two.iniel[8], 1) - &two.iniel[4]);
  const int k2 = int(std::find(&two.iniel[8], &two.iniel[12], 5) - &two.iniel[8]);
  EXPECT_EQ(ieliel[4 + k1], 2);
  EXPECT_EQ(ieliel[8 + k2], 1);
  // a single tetrahedron shares its nodes with itself only
  VolumeGrid one = two;
  one.nelem = 1;
  std::vector<int> jelin(one.nnode + 2), jeljel(3), work(2);
  int *ielin = nullptr, *ieljel = nullptr, mielin = 0, nelin = 0, mieljel = 0;
  ASSERT_EQ(ug3_ielin(1, 1, &mielin, one.nnode, &nelin, one.iniel.data(), nullptr, &ielin, jelin.data()), 0);
  ASSERT_EQ(ug3_ieljel(1, &mieljel, &ieljel, ielin, one.iniel.data(), jeljel.data(), jelin.data(), work.data()), 0);
  EXPECT_EQ(jeljel[1], 1);
  EXPECT_EQ(jeljel[2], 2);
  EXPECT_EQ(ieljel[1], 1);
  ug_free(ielin);
  ug_free(ieljel);
}

TEST(Ug3ElementMaps, NodeMapsGrowOnlyWhenTheyCan) {
  uglines::Capture capture;
  VolumeGrid g = fixtures::cube_six(2);
  g.add_prism(1, 2, 3, 4, 5, 6);
  std::vector<int> jelin(g.nnode + 2);
  int* ielin = nullptr;
  int capacity = 0, n = 0;
  ug_malloc_fail_from(1);
  EXPECT_EQ(ug3_ielinm(g.nelem, 0, 1, 0, &capacity, g.nnode, &n, g.iniel.data(), nullptr, g.inielc6.data(), nullptr,
                       &ielin, jelin.data()),
            100303);
  ug_malloc_fail_from(0);
  EXPECT_EQ(capacity, 0);
  EXPECT_EQ(ielin, nullptr);
  ASSERT_EQ(ug3_ielinm(g.nelem, 0, 1, 0, &capacity, g.nnode, &n, g.iniel.data(), nullptr, g.inielc6.data(), nullptr,
                       &ielin, jelin.data()),
            0);
  EXPECT_EQ(n, 4 * g.nelem + 6);
  EXPECT_EQ(capacity, n);
  EXPECT_EQ(jelin[1], 1);
  EXPECT_EQ(jelin[g.nnode + 1], n + 1);
  // every element listed at each of its nodes, in increasing number; the prism numbered after the tets
  for (int i = 1; i <= g.nnode; ++i)
    EXPECT_TRUE(std::is_sorted(ielin + jelin[i], ielin + jelin[i + 1])) << i;
  EXPECT_EQ(ielin[jelin[2 + 1] - 1], g.nelem + 1);
  // flagged elements only, from the first given
  std::vector<int> flags(g.nelem + 1, 0);
  flags[3] = flags[5] = 1;
  ASSERT_EQ(ug3_ielin(2, g.nelem, &capacity, g.nnode, &n, g.iniel.data(), flags.data(), &ielin, jelin.data()), 0);
  EXPECT_EQ(n, 8);
  ug_free(ielin);
}

TEST(Ug3ElementMaps, BoundaryFaces) {
  uglines::Capture capture;
  // found as given, and given reversed: found by the second pass and every face turned back
  for (bool reversed : {false, true}) {
    VolumeGrid g = fixtures::cube_six(2, 0.25);
    const std::vector<int> inward = g.inibf;
    if (reversed)
      for (int f = 1; f <= g.nbface; ++f) std::swap(g.inibf[3 * f + 1], g.inibf[3 * f + 2]);
    std::vector<int> ieliel = neighbours(g), ielibf;
    ASSERT_EQ(find_faces(g, 0, ieliel, ielibf, nullptr), 0);
    EXPECT_EQ(g.inibf, inward);
    for (int f = 1; f <= g.nbface; ++f) {
      ASSERT_GT(ielibf[f], 0);
      EXPECT_EQ(std::count(&ieliel[4 * ielibf[f]], &ieliel[4 * ielibf[f]] + 4, -f), 1);
    }
    std::vector<int> back(g.nbface + 1);
    EXPECT_EQ(ug3_ielibf2(g.nbface, g.nelem, ieliel.data(), back.data()), 0);
    EXPECT_EQ(back, ielibf);
  }
  // the shared face of two tetrahedra as a boundary face, transparent or not, in mode 1
  for (int flag : {3, 1}) {
    SCOPED_TRACE(flag);
    VolumeGrid g = fixtures::two_tetrahedra();
    const int f = g.add_tria(2, 3, 4);
    std::vector<int> bc(g.nbface + 1, 1);
    bc[f] = flag;
    std::vector<int> ieliel = neighbours(g), ielibf;
    ASSERT_EQ(find_faces(g, 1, ieliel, ielibf, bc.data()), 0);
    const int owner = ielibf[f], other = 3 - owner;
    ASSERT_GT(owner, 0);
    EXPECT_EQ(std::count(&ieliel[4 * owner], &ieliel[4 * owner] + 4, -f), 1);
    EXPECT_EQ(std::count(&ieliel[4 * other], &ieliel[4 * other] + 4, flag == 3 ? -f : 0), 1);
    EXPECT_EQ(std::count(&ieliel[4 * other], &ieliel[4 * other] + 4, owner), 0);
  }
  // mode 0 with a face no element has: 300 without marks, nothing marked; 200306 with marks
  VolumeGrid g = fixtures::two_tetrahedra();
  const int stray = g.add_tria(1, 2, 5);
  std::vector<int> ieliel = neighbours(g), ielibf;
  const std::vector<int> before = ieliel;
  EXPECT_EQ(find_faces(g, 0, ieliel, ielibf, nullptr), 300);
  EXPECT_TRUE(capture.error_has("*** ERROR 300 : unable to find a boundary element for each boundary face ***"));
  EXPECT_EQ(ieliel, before);
  std::vector<int> marks(g.nbface + 1, 5);
  EXPECT_EQ(find_faces(g, 0, ieliel, ielibf, nullptr, marks.data()), 200306);
  for (int f = 1; f <= g.nbface; ++f) EXPECT_EQ(marks[f], f == stray ? -1 : 0);
  // mode 2 leaves it out and marks the others
  int left = 0;
  EXPECT_EQ(find_faces(g, 2, ieliel, ielibf, nullptr, nullptr, &left), 0);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(ielibf[stray], 0);
  // a face naming a node no element reaches is left without element (and ends the sweeps)
  const int beyond = g.add_tria(1, 2, 99);
  ieliel = neighbours(g);
  EXPECT_EQ(find_faces(g, 2, ieliel, ielibf, nullptr, nullptr, &left), 0);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(ielibf[beyond], 0);
  EXPECT_GT(ielibf[1], 0);
}

TEST(Ug3ElementMaps, MixedBoundaryFaces) {
  for (VolumeGrid g : {fixtures::prism_layer(), fixtures::pyramid_layer()}) {
    int *ilfibf = nullptr, *ielibf = nullptr;
    ASSERT_EQ(ug3_ielibfm(g.nbface, g.nelem, g.nelemc5, g.nelemc6, g.nelemc8, g.nquad, g.inibf.data(),
                          g.iniq.data(), g.iniel.data(), g.inielc5.data(), g.inielc6.data(), g.inielc8.data(),
                          &ilfibf, &ielibf),
              0);
    const bool prism = g.nelemc6 == 1;
    static const int pri[5][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}, {1, 3, 6, 4}, {1, 2, 3, 0}, {4, 5, 6, 0}};
    static const int pyr[5][4] = {{1, 2, 5, 4}, {1, 2, 3, 0}, {1, 3, 4, 0}, {3, 4, 5, 0}, {2, 3, 5, 0}};
    const int* row = prism ? &g.inielc6[6] : &g.inielc5[5];
    for (int f = 1; f <= g.nbface + g.nquad; ++f) {
      EXPECT_EQ(ielibf[f], 1);  // the first element after no tetrahedra
      const bool quad = f > g.nbface;
      std::set<int> face = quad ? nodes_of(&g.iniq[4 * (f - g.nbface)], 4) : nodes_of(&g.inibf[3 * f], 3);
      const int* lf = (prism ? pri : pyr)[ilfibf[f] - 1];
      std::set<int> local;
      for (int k = 0; k < (lf[3] ? 4 : 3); ++k) local.insert(row[lf[k] - 1]);
      EXPECT_EQ(face, local);
      if (prism && quad) {
        EXPECT_GE(ilfibf[f], 1);
        EXPECT_LE(ilfibf[f], 3);
      }
    }
    ug_free(ilfibf);
    ug_free(ielibf);
  }
  // a face that no element has: -1 and nothing handed back
  VolumeGrid g = fixtures::prism_layer();
  g.add_tria(1, 2, 6);
  int *ilfibf = nullptr, *ielibf = nullptr;
  EXPECT_EQ(ug3_ielibfm(g.nbface, 0, 0, 1, 0, g.nquad, g.inibf.data(), g.iniq.data(), nullptr, nullptr,
                        g.inielc6.data(), nullptr, &ilfibf, &ielibf),
            -1);
  EXPECT_EQ(ielibf, nullptr);
}

TEST(Ug3ElementMaps, UnstructuredBall) {
  ug3test::FileScratch scratch("Ug3ElementMaps.Ball");
  VolumeGrid g = fixtures::gmsh_ball(0.3);
  if (g.nelem == 0) GTEST_SKIP() << "gmsh did not mesh the ball";
  std::vector<int> ieliel = neighbours(g);
  int open = 0;
  for (int e = 1; e <= g.nelem; ++e)
    for (int k = 0; k < 4; ++k) {
      const int h = ieliel[4 * e + k];
      if (h <= 0) {
        ++open;
        continue;
      }
      EXPECT_EQ(std::count(&ieliel[4 * h], &ieliel[4 * h] + 4, e), 1);
    }
  EXPECT_EQ(open, g.nbface);
  // the boundary given outwards: found by the second pass, turned back, every face marked
  const std::vector<int> inward = g.inibf;
  for (int f = 1; f <= g.nbface; ++f) std::swap(g.inibf[3 * f + 1], g.inibf[3 * f + 2]);
  std::vector<int> ielibf;
  ASSERT_EQ(find_faces(g, 0, ieliel, ielibf, nullptr), 0);
  EXPECT_EQ(g.inibf, inward);
  for (int e = 1; e <= g.nelem; ++e)
    for (int k = 0; k < 4; ++k) EXPECT_NE(ieliel[4 * e + k], 0);
}
