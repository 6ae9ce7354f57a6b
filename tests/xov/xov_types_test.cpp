/*
 * Checks the node counts and node orders of the element families at degrees 1 to 10. Counts are
 * compared with fixed values and closed formulas, and orders are checked by structure: each row
 * must be a lattice point of its element, no row may repeat, and the vertices come first. As the
 * number of distinct rows equals the lattice size, these checks together prove that an order is a
 * complete permutation. Selected rows are then compared literally, because the structural checks
 * cannot tell one arrangement of the inner nodes from another.
 */
#include "xov/xov_types.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(XovTypes, NodeCountsOfTheElementCodes) {
  struct Case {
    int type, nodes;
  };
  const Case cases[] = {{3, 2},    {4, 3},     {7, 4},   {11, 3},  {12, 6},   {14, 10},  {19, 10},
                        {21, 20},  {26, 15},   {28, 35}, {32, 6},  {33, 21},  {35, 56},  {40, 7},
                        {41, 28},  {43, 84},   {68, 11}, {69, 66}, {71, 286}, {70, 121}, {73, 506},
                        {74, 726}, {72, 1331}, {15, 27}, {16, 14}, {17, 18},  {8, 5},    {10, 8}};
  // A null status is accepted by xov_Typ2Siz for valid codes, and callers that need no message
  // rely on it.
  for (const Case& c : cases) EXPECT_EQ(xov_Typ2Siz(c.type, nullptr), c.nodes) << c.type;
  for (int type : {1, 39, 0, 128, 75, -1}) {
    char status[kXovStatusLen] = {};
    EXPECT_EQ(xov_Typ2Siz(type, status), 0);
    EXPECT_EQ(std::string(status), " xov_Typ2Siz is undefined for Typ " + std::to_string(type) + " !\n");
  }
  // Closed formulas for the simplex families; at k = 10 they give 11, 66 and 286, the same values
  // as codes 68, 69 and 71 in the table.
  for (int k = 2; k <= 10; ++k) {
    EXPECT_EQ(xov_Typ2Siz(xov_EdgeType(k), nullptr), k + 1);
    EXPECT_EQ(xov_Typ2Siz(xov_TriangleType(k), nullptr), (k + 1) * (k + 2) / 2);
    EXPECT_EQ(xov_Typ2Siz(xov_TetrahedronType(k), nullptr), (k + 1) * (k + 2) * (k + 3) / 6);
  }
}

TEST(XovTypes, NodeOrdersAreDistinctLatticePointsVerticesFirst) {
  for (int kind = 1; kind <= 3; ++kind)
    for (int k = 2; k <= 10; ++k) {
      // kind is the dimension of the simplex: 1 for the edge, 2 for the triangle, 3 for the
      // tetrahedron.
      const int n = kind == 1 ? k + 1 : kind == 2 ? (k + 1) * (k + 2) / 2 : (k + 1) * (k + 2) * (k + 3) / 6;
      const int* t = xov_NodeOrdering(kind, k);
      ASSERT_NE(t, nullptr);
      std::set<std::vector<int>> seen;
      for (int i = 0; i < n; ++i) {
        std::vector<int> b;
        // An edge order stores one int per node, while the other two store kind + 1 barycentric
        // values. Expanding t into {k - t, t} lets the same checks serve all three: at degree 4, t
        // = 1 becomes {3, 1}.
        if (kind == 1)
          b = {k - t[i], t[i]};
        else
          b.assign(t + (kind + 1) * i, t + (kind + 1) * (i + 1));
        int sum = 0;
        for (int v : b) {
          EXPECT_GE(v, 0);
          sum += v;
        }
        EXPECT_EQ(sum, k);
        if (i <= kind) {
          // Vertex i has the full degree k in coordinate i and zero elsewhere, so the vertices
          // must appear in their own order and not merely ahead of the other nodes.
          for (int v = 0; v <= kind; ++v) EXPECT_EQ(b[v], v == i ? k : 0) << kind << " " << k << " " << i;
        }
        // insert reports false for a row that is already present, which is how a duplicate is
        // caught.
        EXPECT_TRUE(seen.insert(b).second);
      }
    }
  EXPECT_EQ(xov_NodeOrdering(1, 11), nullptr);
  // Telling rows.
  const std::vector<int> tet3(P3TetrahedraOrdering.begin() + 16, P3TetrahedraOrdering.end());
  EXPECT_EQ(tet3, (std::vector<int>{2, 1, 0, 0, 1, 2, 0, 0, 0, 2, 1, 0, 0, 1, 2, 0, 1, 0, 2, 0, 2, 0,
                                    1, 0, 2, 0, 0, 1, 1, 0, 0, 2, 0, 2, 0, 1, 0, 1, 0, 2, 0, 0, 2, 1,
                                    0, 0, 1, 2, 1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1}));
  // Three ints per node: 3 vertices and 3 edges of 4 inner nodes make 15 nodes, so the interior
  // starts at int 45 and holds the last 6 nodes.
  const std::vector<int> tri5(P5TrianglesOrdering.begin() + 45, P5TrianglesOrdering.end());
  EXPECT_EQ(tri5, (std::vector<int>{3, 1, 1, 1, 3, 1, 1, 1, 3, 2, 2, 1, 1, 2, 2, 2, 1, 2}));
  // Nodes are counted from 1 here, while row() further down counts from 0.
  auto tet10 = [](int node) {
    return std::vector<int>(P10TetrahedraOrdering.begin() + 4 * (node - 1), P10TetrahedraOrdering.begin() + 4 * node);
  };
  // The picked nodes sit on the block borders at degree 10. Vertices and edges take 4 + 6 * 9 = 58
  // nodes, the four faces 4 * 36 = 144 more up to 202, and the interior runs from 203 to 286.
  EXPECT_EQ(tet10(58), (std::vector<int>{0, 0, 1, 9}));
  EXPECT_EQ(tet10(59), (std::vector<int>{8, 1, 1, 0}));
  EXPECT_EQ(tet10(202), (std::vector<int>{3, 0, 3, 4}));
  EXPECT_EQ(tet10(203), (std::vector<int>{7, 1, 1, 1}));
  EXPECT_EQ(tet10(286), (std::vector<int>{2, 2, 3, 3}));
  const std::vector<int> edge4(P4EdgesOrdering.begin(), P4EdgesOrdering.end());
  EXPECT_EQ(edge4, (std::vector<int>{0, 4, 1, 2, 3}));
}

namespace {

// Whether a row is a lattice node of the family at degree k.
bool on_lattice(int fam, const int* r, int k) {
  using namespace xov_detail;
  // The coordinates differ by family: one position along an edge, barycentric values for triangles
  // and tetrahedra, independent axes for quadrilaterals and hexahedra, and a barycentric triple
  // plus a height for prisms.
  switch (fam) {
    case kEdge: return r[0] >= 0 && r[0] <= k;
    case kTri:
    case kTet: {
      int s = 0;
      for (int c = 0; c < coords(fam); ++c) {
        if (r[c] < 0) return false;
        s += r[c];
      }
      return s == k;
    }
    case kQuad:
    case kHex:
      for (int c = 0; c < coords(fam); ++c)
        if (r[c] < 0 || r[c] > k) return false;
      return true;
    // The square at height r[2] has side k - r[2]. At degree 2 and height 1, both other
    // coordinates are limited to 0 or 1, and at the apex only 0 is left.
    case kPyr: return r[2] >= 0 && r[2] <= k && r[0] >= 0 && r[1] >= 0 && r[0] <= k - r[2] && r[1] <= k - r[2];
    default: return r[0] >= 0 && r[1] >= 0 && r[2] >= 0 && r[0] + r[1] + r[2] == k && r[3] >= 0 && r[3] <= k;
  }
}

std::vector<int> row(int fam, int k, int node) {
  const int nc = xov_detail::coords(fam);
  // Rows are packed without gaps, so node is a position from 0 and the row starts at nc * node.
  // The function does no range check; node must be below the family's node count.
  const int* t = xov_FamilyOrdering(fam, k);
  return std::vector<int>(t + nc * node, t + nc * (node + 1));
}

}  // namespace

TEST(XovTypes, EveryFamilyOrderHoldsEachLatticeNodeOnceVerticesFirst) {
  using namespace xov_detail;
  const int degree10[kFamilies] = {11, 66, 121, 286, 1331, 506, 726};
  for (int fam = 0; fam < kFamilies; ++fam)
    for (int k = 1; k <= 10; ++k) {
      const int n = node_count(fam, k), nc = coords(fam);
      if (k == 10) {
        EXPECT_EQ(n, degree10[fam]);
      }
      ASSERT_NE(xov_FamilyOrdering(fam, k), nullptr);
      std::set<std::vector<int>> seen;
      for (int i = 0; i < n; ++i) {
        const std::vector<int> r = row(fam, k, i);
        EXPECT_TRUE(on_lattice(fam, r.data(), k)) << fam << " " << k << " " << i;
        EXPECT_TRUE(seen.insert(r).second) << fam << " " << k << " " << i;
        // Edges are left out of this vertex check; the simplex test above checks their two end
        // nodes from degree 2 up.
        if (i < vertex_count(fam) && fam != kEdge) {
          for (int c = 0; c < nc; ++c) EXPECT_EQ(r[c], k * unit_vertex(fam, i, c)) << fam << " " << k << " " << i;
        }
      }
      EXPECT_EQ(static_cast<int>(seen.size()), n);
    }
  // Degrees outside 1 to 10 give null, and entry 0 of a pointer table is null too, so such a table
  // can be indexed directly by degree.
  EXPECT_EQ(xov_FamilyOrdering(kHex, 11), nullptr);
  EXPECT_EQ(xov_FamilyOrdering(kHex, 0), nullptr);
  EXPECT_EQ(EdgesOrderingPtr[0], nullptr);
  EXPECT_EQ(Q10HexahedraOrdering.size(), 3u * 1331);
}

TEST(XovTypes, TellingRowsOfTheOrders) {
  using namespace xov_detail;
  // The degree-2 tetrahedron's edge nodes: 1-2, 2-3, 1-3, 1-4, 2-4, 3-4.
  EXPECT_EQ(std::vector<int>(P2TetrahedraOrdering.begin() + 16, P2TetrahedraOrdering.end()),
            (std::vector<int>{1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1}));
  EXPECT_EQ(std::vector<int>(P2PyramidsOrdering.begin(), P2PyramidsOrdering.end()),
            (std::vector<int>{0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 2, 1, 0, 0, 2, 1, 0,
                              1, 2, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0}));
  // The first 12 rows are the 6 vertices and the 6 edge middles of the two triangles. What is
  // compared here is the middles of the three upright edges, then the centres of the three
  // quadrilateral faces.
  EXPECT_EQ(std::vector<int>(P2PrismsOrdering.begin() + 4 * 12, P2PrismsOrdering.end()),
            (std::vector<int>{2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1}));
  EXPECT_EQ(std::vector<int>(Q2QuadrilateralsOrdering.begin(), Q2QuadrilateralsOrdering.end()),
            (std::vector<int>{0, 0, 2, 0, 2, 2, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 1, 1}));
  // At degree 2 a hexahedron has 8 vertices and 12 edge nodes, so row 20 is the first face centre
  // and row 26, the last, is the body centre.
  EXPECT_EQ(row(kHex, 2, 20), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(row(kHex, 2, 26), (std::vector<int>{1, 1, 1}));
  // Prism interiors: degree 4 layers 1, 3, 2; degree 6 layers 1, 5, 2, 4, 3; degree 10 ends on 5.
  const int n4 = node_count(kPrism, 4);
  // A degree-4 triangle has 3 inner nodes, repeated on 3 inner layers: the last 9 rows.
  EXPECT_EQ(std::vector<int>(P4PrismsOrdering.begin() + 4 * (n4 - 9), P4PrismsOrdering.end()),
            (std::vector<int>{2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 3, 1, 2, 1, 3, 1, 1, 2, 3,
                              2, 1, 1, 2, 1, 2, 1, 2, 1, 1, 2, 2}));
  // The inner nodes of a degree-6 triangle form a degree-3 triangle of 10 nodes, so one row in
  // every ten is enough to read the height of each layer.
  const int n6 = node_count(kPrism, 6), per6 = node_count(kTri, 3);
  std::vector<int> layers;
  for (int i = n6 - 5 * per6; i < n6; i += per6) layers.push_back(row(kPrism, 6, i)[3]);
  EXPECT_EQ(layers, (std::vector<int>{1, 5, 2, 4, 3}));
  EXPECT_EQ(row(kPrism, 10, node_count(kPrism, 10) - 1)[3], 5);
  // Degree-3 tetrahedron faces.
  EXPECT_EQ(row(kTet, 3, 16), (std::vector<int>{1, 1, 1, 0}));
  // The face centres fill rows 16 to 19, after 4 vertices and 6 * 2 edge nodes.
  EXPECT_EQ(row(kTet, 3, 19), (std::vector<int>{1, 0, 1, 1}));
}
