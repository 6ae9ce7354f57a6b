/*
 * Checks the face and edge lists of volume elements and the number of distinct edges in a mesh.
 * The tests give elements node numbers that reveal their local positions, query them, and turn the
 * answers back into local nodes counted from 0. These are compared with written lists or placed on
 * the reference element, where inner edge nodes must be evenly spaced and face normals must point
 * outwards. Edge counts are compared with small meshes worked by hand and with Euler's relation on
 * a generated ball.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/xov/xov_query_fixture.hpp"
#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"
#include "xov/xov_types.hpp"

namespace {

using namespace xov_detail;

// An object holding one entity of `type` whose node p is p + 1 + offset.
void one_entity(XovTestObject& h, int type, int offset = 0) {
  // Node numbers are distinct and count from 1, so a returned number less 1 and the offset is the
  // local position. Type 14 with offset 100 holds 101 to 110.
  std::vector<int> nodes(xov_Typ2Siz(type, nullptr));
  for (std::size_t p = 0; p < nodes.size(); ++p) nodes[p] = static_cast<int>(p) + 1 + offset;
  h.elements(type, nodes);
}

// Point of the reference element (3 coordinates) of element node j of family fam at degree k.
std::array<double, 3> reference_point(int fam, int k, int j) {
  // Node j starts at nc * j in the flat ordering table. Tetrahedra and prisms carry an extra
  // leading entry, which is skipped. The values are lattice steps, not divided by k.
  const int* o = xov_FamilyOrdering(fam, k);
  const int nc = coords(fam);
  if (fam == kTet || fam == kPrism) return {double(o[nc * j + 1]), double(o[nc * j + 2]), double(o[nc * j + 3])};
  return {double(o[nc * j]), double(o[nc * j + 1]), double(o[nc * j + 2])};
}

// The edge test pairs index fi here with row fi of its vertex pairs, so the two orders must agree.
constexpr int kVolumeFamilies[4] = {kTet, kPyr, kPrism, kHex};

// Tests fill the buffer with '#' before a query, so a '#' still in front means that no message was
// written and reads as empty text.
std::string status_text(const char* st) { return st[0] == '#' ? "" : std::string(st); }

}  // namespace

TEST(XovEntityFaces, FacesOfElementsOfTheirNodes) {
  char st[kXovStatusBufLen];
  std::memset(st, '#', sizeof st);
  {
    XovTestObject h;
    one_entity(h, 14, 100);
    int nf = -1, nn[6] = {}, faces[150] = {};
    ASSERT_EQ(xov_GetEntityFaces(h.o, 1, 14, &nf, nn, faces, st), 0);
    EXPECT_EQ(nf, 4);
    EXPECT_EQ(nn[0], 6);
    EXPECT_EQ(std::vector<int>(faces, faces + 6), (std::vector<int>{102, 103, 104, 106, 110, 109}));
    int n = 0, one[25] = {};
    ASSERT_EQ(xov_GetIthEntityFace(h.o, 1, 14, 0, &n, one, st), 0);
    EXPECT_EQ(std::vector<int>(one, one + n), (std::vector<int>{102, 103, 104, 106, 110, 109}));
  }
  // Each face alone is the face of the whole list, for every kind and degree.
  for (int deg = 1; deg <= 4; ++deg)
    for (int fam : kVolumeFamilies) {
      const int type = xov_ElementType(fam, deg);
      XovTestObject h;
      h.numbered(type, 2);
      // Room for 6 faces of 25 nodes, as a degree 4 quadrilateral has 5 * 5. Face f starts at 25 *
      // f whatever nn[f] is.
      int nf = 0, nn[6], faces[150];
      ASSERT_EQ(xov_GetEntityFaces(h.o, 2, type, &nf, nn, faces, st), 0);
      EXPECT_EQ(nf, fam == kTet ? 4 : fam == kHex ? 6 : 5);
      for (int f = 0; f < nf; ++f) {
        int n = 0, one[25];
        ASSERT_EQ(xov_GetIthEntityFace(h.o, 2, type, f, &n, one, st), 0);
        EXPECT_EQ(n, nn[f]);
        EXPECT_EQ(std::vector<int>(one, one + n), std::vector<int>(faces + 25 * f, faces + 25 * f + n)) << type;
        for (int j = 0; j < n; ++j) EXPECT_GT(one[j], 2000) << type;  // entity 2's nodes
      }
    }
  // Expected faces in local nodes from 0. The results count from 1 and are lowered by 1 before the
  // comparison.
  const struct {
    int type, face;
    std::vector<int> local;
  } faces[] = {{8, 4, {0, 3, 2, 1}}, {9, 1, {3, 4, 5}}, {9, 4, {0, 3, 5, 2}}, {10, 0, {0, 3, 2, 1}}};
  for (const auto& f : faces) {
    XovTestObject h;
    one_entity(h, f.type);
    int n = 0, one[25];
    ASSERT_EQ(xov_GetIthEntityFace(h.o, 1, f.type, f.face, &n, one, st), 0);
    std::vector<int> got(one, one + n);
    for (int& g : got) --g;
    EXPECT_EQ(got, f.local) << f.type << " face " << f.face;
  }
  EXPECT_EQ(status_text(st), "");
}

TEST(XovEntityFaces, CodesAndFacesOutOfReach) {
  XovTestObject h;
  one_entity(h, 7);
  one_entity(h, 4);
  int n = -7, one[25] = {};
  const struct {
    int type, face;
  } silent[] = {{7, 4}, {7, -1}, {7, 100}};
  // A face index outside 0 to 3 of the stored tetrahedron gives result 2 without a message and
  // leaves n alone, whereas an unhandled type, below, gives 2 with a message.
  for (const auto& s : silent) {
    char st[kXovStatusBufLen];
    std::memset(st, '#', sizeof st);
    EXPECT_EQ(xov_GetIthEntityFace(h.o, 1, s.type, s.face, &n, one, st), 2) << s.face;
    EXPECT_EQ(status_text(st), "");
    EXPECT_EQ(n, -7);
  }
  // Type 4 is refused although the object holds a triangle, so the type decides and not the
  // presence of an entity. nf must still be set to 0, which keeps a loop up to nf empty.
  for (int type : {0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 18, 19, 20, 25, 26, 27, 32, 35, 39, 128, -7}) {
    char st[kXovStatusBufLen];
    int nf = -1, nn[6], faces[150], edges[60];
    EXPECT_EQ(xov_GetEntityFaces(h.o, 1, type, &nf, nn, faces, st), 2);
    EXPECT_EQ(std::string(st), "Type " + std::to_string(type) + " is not handled in GetEntityFaces ! \n");
    EXPECT_EQ(nf, 0);
    EXPECT_EQ(xov_GetIthEntityFace(h.o, 1, type, 0, &n, one, st), 2);
    EXPECT_EQ(std::string(st), "Type " + std::to_string(type) + " is not handled in GetEntityFaces ! \n");
    EXPECT_EQ(xov_GetEntityEdges(h.o, 1, type, &nf, edges, st), 2);
    EXPECT_EQ(std::string(st), "Type " + std::to_string(type) + " is not handled in GetEntityEdges ! \n");
  }
}

TEST(XovEntityFaces, EdgesRunFromTheirFirstVertexToTheirSecond) {
  // The vertex pairs of the edges, from 0.
  const std::vector<std::vector<int>> pairs[4] = {
      {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}},
      {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}},
      {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}},
      {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
  char st[kXovStatusBufLen] = {};
  for (int deg = 1; deg <= 4; ++deg)
    for (int fi = 0; fi < 4; ++fi) {
      const int fam = kVolumeFamilies[fi], type = xov_ElementType(fam, deg);
      XovTestObject h;
      one_entity(h, type);
      int ne = 0, edges[60];
      ASSERT_EQ(xov_GetEntityEdges(h.o, 1, type, &ne, edges, st), 0);
      ASSERT_EQ(ne, static_cast<int>(pairs[fi].size()));
      for (int e = 0; e < ne; ++e) {
        // Each edge takes 5 entries, of which deg + 1 are used: both end vertices, then the inner
        // nodes. At degree 2, edge e uses entries 5 * e to 5 * e + 2.
        std::vector<int> row(edges + 5 * e, edges + 5 * e + deg + 1);
        for (int& r : row) --r;  // local positions
        EXPECT_EQ(row[0], pairs[fi][e][0]) << type << " edge " << e;
        EXPECT_EQ(row[1], pairs[fi][e][1]) << type << " edge " << e;
        // Node i of the row (inner nodes from 2) sits at step i - 1 from A towards B.
        const auto a = reference_point(fam, deg, row[0]), b = reference_point(fam, deg, row[1]);
        // Both sides are multiplied by deg, so whole numbers are compared without a division. At
        // degree 3 between lattice values 0 and 3, node 2 sits at 1, and 1 * 3 equals 0 * 3 + 1 *
        // (3 - 0). At degree 1 the loop is empty.
        for (int i = 2; i <= deg; ++i) {
          const auto x = reference_point(fam, deg, row[i]);
          for (int c = 0; c < 3; ++c)
            EXPECT_EQ(x[c] * deg, a[c] * deg + (i - 1) * (b[c] - a[c])) << type << " edge " << e << " node " << i;
        }
        std::set<int> distinct(row.begin(), row.end());
        EXPECT_EQ(distinct.size(), row.size());
      }
    }
  const struct {
    int type, edge;
    std::vector<int> local;
  } rows[] = {{9, 8, {2, 5}}, {22, 11, {3, 7, 30, 31}}, {31, 0, {0, 1, 6, 7, 8}}, {16, 4, {4, 0, 9}}};
  for (const auto& r : rows) {
    XovTestObject h;
    one_entity(h, r.type);
    int ne = 0, edges[60];
    ASSERT_EQ(xov_GetEntityEdges(h.o, 1, r.type, &ne, edges, st), 0);
    std::vector<int> got(edges + 5 * r.edge, edges + 5 * r.edge + r.local.size());
    for (int& g : got) --g;
    EXPECT_EQ(got, r.local) << r.type;
  }
}

TEST(XovEntityFaces, FacesPointOutOfTheReferenceElement) {
  char st[kXovStatusBufLen] = {};
  for (int deg = 1; deg <= 10; ++deg)
    for (int fam : kVolumeFamilies) {
      // The average of the corners lies inside the convex reference element. The sum relies on the
      // vertices being the first nvert nodes of the ordering.
      const int nvert = vertex_count(fam);
      std::array<double, 3> mid{};
      for (int v = 0; v < nvert; ++v)
        for (int c = 0; c < 3; ++c) mid[c] += reference_point(fam, deg, v)[c] / nvert;
      // Local node lists of the faces: through an object up to degree 4, from the tables beyond.
      std::vector<std::vector<int>> faces;
      const int type = xov_ElementType(fam, deg);
      // A degree 5 quadrilateral has 36 nodes and would not fit the rows of 25. The tables read
      // instead already count from 0, so those lists are not lowered by 1.
      if (deg <= 4) {
        XovTestObject h;
        one_entity(h, type);
        int nf = 0, nn[6], list[150];
        ASSERT_EQ(xov_GetEntityFaces(h.o, 1, type, &nf, nn, list, st), 0);
        for (int f = 0; f < nf; ++f) {
          faces.emplace_back(list + 25 * f, list + 25 * f + nn[f]);
          for (int& p : faces.back()) --p;
        }
      } else {
        int n = 0;
        // There is no face count here: the loop ends when xov_FaceNodes returns null for the index
        // after the last face, and the size check below confirms where it stopped.
        for (int f = 0; const int* row = xov_FaceNodes(fam, deg, f, &n); ++f) faces.emplace_back(row, row + n);
      }
      ASSERT_EQ(faces.size(), fam == kTet ? 4u : fam == kHex ? 6u : 5u);
      for (std::size_t f = 0; f < faces.size(); ++f) {
        // The first three entries are corners, so they are not in line and span the face's plane.
        // Their order sets the direction of the normal: a face listed the wrong way round gives a
        // negative distance below.
        const auto p0 = reference_point(fam, deg, faces[f][0]), p1 = reference_point(fam, deg, faces[f][1]),
                   p2 = reference_point(fam, deg, faces[f][2]);
        const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double nrm[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        // from the element's middle to the face's plane, along the normal
        const double out = nrm[0] * (p0[0] - mid[0]) + nrm[1] * (p0[1] - mid[1]) + nrm[2] * (p0[2] - mid[2]);
        EXPECT_GT(out, 0) << "family " << fam << " degree " << deg << " face " << f;
      }
    }
}

namespace {

// Distinct edges of the volume elements of an object.
int volume_edges(XovObject* o, XovEdgeTableMaker make = nullptr, std::string* message = nullptr) {
  char st[kXovStatusBufLen];
  std::memset(st, '#', sizeof st);
  int n = -1;
  const int rc = xov_GetNumberOfVolumeEdges(o, &n, st, make);
  if (message) *message = status_text(st);
  // Packs result and count into one number. A failure with count 0 gives -100 and one that leaves
  // n at -1 gives -99, so neither can pass for a real count.
  return rc == 0 ? n : -100 - n;
}

// Returning null for any sizes drives the allocation failure path without using up memory.
HybridHashTable* refuse_table(int, int) { return nullptr; }

}  // namespace

TEST(XovVolumeEdges, DistinctEdgesOfSmallMeshes) {
  // Expected counts are the elements' own edges less the shared ones. Two tetrahedra share a
  // triangle: 6 + 6 - 3 = 9. The prism meets the hexahedron in edges 1-2, 2-6, 6-5 and 5-1, each
  // with its ends swapped, and a swapped pair must not count as a new edge.
  const struct {
    const char* what;
    std::vector<std::pair<int, std::vector<int>>> elements;
    int edges;
  } meshes[] = {
      {"two tetrahedra sharing a face", {{7, {1, 2, 3, 4, 2, 3, 4, 5}}}, 9},
      {"one hexahedron", {{10, {1, 2, 3, 4, 5, 6, 7, 8}}}, 12},
      {"a tetrahedron on a pyramid's side", {{7, {1, 2, 5, 6}}, {8, {1, 2, 3, 4, 5}}}, 11},
      {"one tetrahedron twice, reversed", {{7, {1, 2, 3, 4, 4, 3, 2, 1}}}, 6},
      {"a prism on a hexahedron's side, numbered backwards", {{10, {1, 2, 3, 4, 5, 6, 7, 8}}, {9, {6, 5, 9, 2, 1, 10}}}, 12 + 9 - 4},
      {"P2 tetrahedra alone", {{14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}, 0},
      {"triangles alone", {{4, {1, 2, 3, 2, 3, 4}}}, 0},
      {"nothing", {}, 0},
  };
  for (const auto& m : meshes) {
    XovTestObject h;
    for (const auto& [type, nodes] : m.elements) h.elements(type, nodes);
    std::string msg = "x";
    EXPECT_EQ(volume_edges(h.o, nullptr, &msg), m.edges) << m.what;
    EXPECT_EQ(msg, "") << m.what;
    // No volume element: no table is asked for, so a refusal does not matter.
    if (m.edges == 0) {
      EXPECT_EQ(volume_edges(h.o, refuse_table), 0) << m.what;
    }
  }
  XovTestObject h;
  h.elements(7, {1, 2, 3, 4});
  std::string msg;
  EXPECT_EQ(volume_edges(h.o, refuse_table, &msg), -100);  // result 2, count 0
  EXPECT_EQ(msg, "Allocation failed for the edge hash table of 1 volume elements\n");
  // Elements whose node array is missing take no part.
  std::free(h.o->Nod[7]);
  // The element count is not changed here, so the missing array alone brings the result to 0.
  h.o->Nod[7] = nullptr;
  EXPECT_EQ(volume_edges(h.o), 0);
}

TEST(XovVolumeEdges, AnUnstructuredBallKeepsEulersRelation) {
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  {
    FILE* f = std::fopen("xov_edges_ball.geo", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\nMesh.CharacteristicLengthMax = 0.25;\n", f);
    std::fclose(f);
  }
  ASSERT_EQ(std::system("gmsh -3 -format mesh xov_edges_ball.geo -o xov_edges_ball.mesh > xov_edges_ball.log 2>&1"), 0);
  XovTestObject h;
  char st[kXovStatusBufLen] = {};
  ASSERT_EQ(xov_OpenMesh(h.o, "xov_edges_ball.mesh", st), 0) << st;
  int nt = 0, k = 0;
  const int* tets = static_cast<const int*>(xov_GetIndicesArray(h.o, 7, &nt, &k, st));
  ASSERT_EQ(k, 4);
  ASSERT_NE(tets, nullptr);
  ASSERT_GT(nt, 500);
  std::set<int> verts;
  std::set<std::array<int, 3>> faces;
  for (int t = 1; t <= nt; ++t) {
    const int* v = tets + 4 * t;
    for (int a = 0; a < 4; ++a) verts.insert(v[a]);
    // Leaving out one vertex at a time gives the 4 faces. Sorting makes a face seen from its two
    // neighbours the same key; without it inner faces would count twice and F would be too large.
    for (int skip = 0; skip < 4; ++skip) {
      std::array<int, 3> f{};
      for (int a = 0, j = 0; a < 4; ++a)
        if (a != skip) f[j++] = v[a];
      std::sort(f.begin(), f.end());
      faces.insert(f);
    }
  }
  // A ball: V - E + F - T = 1.
  const long expected = 1 - static_cast<long>(verts.size()) - static_cast<long>(faces.size()) + nt;
  // Solved for the edges, E = V + F - T - 1, and expected holds -E, hence the sign. A single
  // tetrahedron gives 1 - 4 - 4 + 1 = -6 for its 6 edges.
  EXPECT_EQ(volume_edges(h.o), -expected);
}
