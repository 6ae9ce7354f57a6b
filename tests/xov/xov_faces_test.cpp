/*
 * Checks the tables that list the nodes of a volume element's faces, and the functions that use
 * them to carry a solution from volume elements to surface faces. Some lists are compared with
 * written ones, then the lists for degrees 1 to 10 are checked by integer geometry for
 * completeness and order. The solution tests use fields whose values spell out element and node,
 * so each result shows where it was taken from. Arrays returned by the solution functions are
 * freed by the caller.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "xov/xov_facetables.hpp"
#include "xov/xov_types.hpp"

namespace {

using namespace xov_detail;

TEST(XovFaces, TypesAndFaceLists) {
  // Code and degree together give the type: 103 and 110 at degree 2 both lead to 14. Degrees 0 and
  // 11 and the code 99 give 0.
  struct T {
    int sol, deg, type;
  } types[] = {{103, 2, 14}, {110, 2, 14}, {106, 5, 36}, {103, 11, 0}, {99, 1, 0}, {105, 10, 74}, {103, 0, 0}};
  for (const T& t : types) EXPECT_EQ(xov_SolTyp2EntTyp(t.sol, t.deg), t.type) << t.sol << " " << t.deg;
  char st[kXovStatusLen] = {};
  // A quadrilateral face of degree 10 has 11 * 11 = 121 nodes.
  int n = 0, nodes[121] = {};
  struct F {
    int type, face;
    std::vector<int> nodes;
  } lists[] = {
      {14, 0, {1, 2, 3, 5, 9, 8}},
      {14, 3, {1, 0, 2, 4, 6, 5}},
      {8, 4, {0, 3, 2, 1}},
      {16, 3, {0, 4, 3, 9, 12, 8}},
      {16, 4, {0, 3, 2, 1, 8, 7, 6, 5, 13}},
      {17, 0, {0, 2, 1, 8, 7, 6}},
      {17, 4, {0, 3, 5, 2, 12, 11, 14, 8, 17}},
      {15, 3, {6, 2, 3, 7, 18, 10, 19, 14, 24}},
      {15, 5, {6, 7, 4, 5, 14, 15, 12, 13, 21}},
  };
  for (const F& f : lists) {
    ASSERT_EQ(xov_GetIthEntityTypLocalId(f.type, f.face, &n, nodes, st), 0) << f.type;
    EXPECT_EQ(std::vector<int>(nodes, nodes + n), f.nodes) << f.type << " face " << f.face;
  }
  // Type 7 fails by its face index, 4 being one past its last face, while 4 and 39 fail by type.
  // The message is the same for both reasons.
  for (int bad : {7, 4, 39}) {
    EXPECT_EQ(xov_GetIthEntityTypLocalId(bad, 4, &n, nodes, st), 2);
    EXPECT_EQ(std::string(st), "Type " + std::to_string(bad) + " is not handled in GetEntityFaces ! \n");
  }
  EXPECT_EQ(xov_GetIthEntityTypLocalId(10, 6, &n, nodes, st), 2);
  EXPECT_EQ(xov_GetIthEntityTypLocalId(14, 0, &n, nodes, nullptr), 2);
}

// Three-dimensional lattice position of element node j of a family at degree p.
void position(int fam, const int* o, int j, long x[3]) {
  const int nc = coords(fam);
  if (fam == kTet) {
    for (int c = 0; c < 3; ++c) x[c] = o[nc * j + 1 + c];
  } else if (fam == kPrism) {
    x[0] = o[nc * j + 1], x[1] = o[nc * j + 2], x[2] = o[nc * j + 3];
  } else {
    for (int c = 0; c < 3; ++c) x[c] = o[nc * j + c];
  }
}

TEST(XovFaces, EveryFaceListLiesOnItsFaceWholeAndInOrder) {
  const int fams[] = {kTet, kPyr, kPrism, kHex};
  const int nfaces[] = {4, 5, 5, 6};
  for (int fi = 0; fi < 4; ++fi) {
    const int fam = fams[fi];
    const int* o1 = xov_FamilyOrdering(fam, 1);
    for (int p = 1; p <= 10; ++p) {
      const int* o = xov_FamilyOrdering(fam, p);
      const int ne = node_count(fam, p);
      for (int f = 0; f < nfaces[fi]; ++f) {
        int n = 0, n1 = 0;
        // list is the face at degree p and verts the same face at degree 1, which holds just its
        // corners: 3 for a triangle, 4 for a quadrilateral.
        const int* list = xov_FaceNodes(fam, p, f, &n);
        const int* verts = xov_FaceNodes(fam, 1, f, &n1);
        ASSERT_NE(list, nullptr);
        const bool tri = n1 == 3;
        ASSERT_EQ(n, tri ? node_count(kTri, p) : node_count(kQuad, p));
        // The face's plane through its first three vertices, at degree p.
        long v[3][3];
        for (int a = 0; a < 3; ++a) {
          position(fam, o1, verts[a], v[a]);
          // Degree 1 positions times p lie on the lattice of degree p: a corner at 1 moves to 3
          // when p = 3. Staying in integers lets the plane test below use exact equality.
          for (long& c : v[a]) c *= p;
        }
        long e1[3], e2[3];
        for (int c = 0; c < 3; ++c) e1[c] = v[1][c] - v[0][c], e2[c] = v[2][c] - v[0][c];
        const long nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        auto on = [&](int j) {
          long x[3];
          position(fam, o, j, x);
          return nrm[0] * (x[0] - v[0][0]) + nrm[1] * (x[1] - v[0][1]) + nrm[2] * (x[2] - v[0][2]) == 0;
        };
        std::set<int> seen;
        for (int k = 0; k < n; ++k) {
          // A fatal check, because list[k] is used next as an index into the ordering table.
          ASSERT_TRUE(list[k] >= 0 && list[k] < ne) << fam << " p" << p << " f" << f;
          EXPECT_TRUE(on(list[k])) << fam << " p" << p << " f" << f << " k" << k;
          seen.insert(list[k]);
        }
        EXPECT_EQ(static_cast<int>(seen.size()), n);
        int all = 0;
        // Counting the element's nodes on the plane completes the proof: n distinct listed nodes
        // lie there and no further ones exist, so the list is exactly the face.
        for (int j = 0; j < ne; ++j) all += on(j);
        EXPECT_EQ(all, n) << fam << " p" << p << " f" << f;  // no node of the face left out
        // The face's own order: its node k sits where the face family's node k maps.
        const int* fo = xov_FamilyOrdering(tri ? kTri : kQuad, p);
        long w[4][3];
        for (int a = 0; a < n1; ++a) position(fam, o1, verts[a], w[a]);
        for (int k = 0; k < n; ++k) {
          long x[3], want[3];
          position(fam, o, list[k], x);
          for (int c = 0; c < 3; ++c) {
            if (tri) {
              // The three entries add up to p, so the unscaled corners already give a degree p
              // position. At p = 2, (1, 1, 0) gives w[0] + w[1], halfway between 2 * w[0] and 2 *
              // w[1].
              want[c] = fo[3 * k] * w[0][c] + fo[3 * k + 1] * w[1][c] + fo[3 * k + 2] * w[2][c];
            } else {
              const long i = fo[2 * k], j = fo[2 * k + 1];
              // The four weights add up to p * p, and dividing by p leaves the lattice of degree
              // p. For p = 2 and i = j = 1 each weight is 1, so corner values 0, 1, 1, 0 give 2 /
              // 2 = 1, the middle of 0 to 2.
              want[c] = ((p - i) * (p - j) * w[0][c] + i * (p - j) * w[1][c] + i * j * w[2][c] + (p - i) * j * w[3][c]) / p;
            }
          }
          EXPECT_TRUE(x[0] == want[0] && x[1] == want[1] && x[2] == want[2]) << fam << " p" << p << " f" << f << " k" << k;
        }
      }
    }
  }
}

// A P2 tetrahedron field: element e's node k holds e * 100 + k.
std::vector<double> p2_tets(int count) {
  // Elements count from 1, so the first 10 values are an unused slot of zeros. The value 203 is
  // node 3 of element 2.
  std::vector<double> v(static_cast<std::size_t>((count + 1) * 10));
  for (int e = 1; e <= count; ++e)
    for (int k = 0; k < 10; ++k) v[static_cast<std::size_t>(e * 10 + k)] = e * 100 + k;
  return v;
}

TEST(XovSurfaceSolution, CreatedFacesTakeTheirElementsNodes) {
  char st[kXovStatusLen] = {};
  const std::vector<double> vol = p2_tets(2);
  // The results match reading this as triples with the element second and its local face third.
  // {0, 2, 0} fills face 1 from element 2's face 0, nodes 1, 2, 3, 5, 9, 8, hence 201, 202, 203,
  // 205, 209, 208.
  const int faces[] = {0, 2, 0, 0, 1, 3};
  double* r = xov_GetCreatedSurfaceSolutionFromVolumeSolution(2, 110, vol.data(), 12, 2, faces, st, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::vector<double>(r, r + 6), std::vector<double>(6, 0.));
  EXPECT_EQ(std::vector<double>(r + 6, r + 12), (std::vector<double>{201, 202, 203, 205, 209, 208}));
  EXPECT_EQ(std::vector<double>(r + 12, r + 18), (std::vector<double>{101, 100, 102, 104, 106, 105}));
  std::free(r);
  // At degree 0 an element has one value and its faces take it over: face 1 lies on element 2 and
  // gets 9.
  const double per_element[] = {0, 7, 9};
  r = xov_GetCreatedSurfaceSolutionFromVolumeSolution(0, 103, per_element, 4, 2, faces, st);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[1], 9.);
  EXPECT_EQ(r[2], 7.);
  std::free(r);
  EXPECT_EQ(xov_GetCreatedSurfaceSolutionFromVolumeSolution(11, 110, vol.data(), 12, 2, faces, st), nullptr);
  EXPECT_EQ(std::string(st), "wrong degree in input\n");
  EXPECT_EQ(xov_GetCreatedSurfaceSolutionFromVolumeSolution(2, 110, vol.data(), 6, 2, faces, st), nullptr);
  EXPECT_EQ(std::string(st), "incompatibility between surface and volume entities\n");
  EXPECT_EQ(xov_GetCreatedSurfaceSolutionFromVolumeSolution(2, 110, vol.data(), 12, 2, faces, st, 1), nullptr);
}

TEST(XovSurfaceSolution, OrientedFaces) {
  char st[kXovStatusLen] = {};
  const int p = 3;
  // A Q3 hexahedron field, node k of element 1 holding k.
  const int nh = node_count(kHex, p);
  std::vector<double> hex(static_cast<std::size_t>(2 * nh));
  for (int k = 0; k < nh; ++k) hex[static_cast<std::size_t>(nh + k)] = k;
  std::vector<double> tet = p2_tets(1);
  int n = 0;
  const int* hface = xov_FaceNodes(kHex, p, 1, &n);
  const int* qo = xov_FamilyOrdering(kQuad, p);
  // Finds the place in the quadrilateral's node order of lattice point (i, j). The result is used
  // directly as an index, so i and j must lie in 0 to p.
  auto qplace = [&](int i, int j) {
    for (int k = 0; k < n; ++k)
      if (qo[2 * k] == i && qo[2 * k + 1] == j) return k;
    return -1;
  };
  const int types[] = {120, 117};
  double* const vals[] = {hex.data()};
  const int ids[] = {5};
  // A record holds a field id, an element, a local face and three orientation numbers. For a
  // quadrilateral, 0, 1, 0 changes nothing, so face 1 must equal hface node by node.
  XovFaceOrigin rec[3] = {{0, 0, 0, 0, 0, 0}, {5, 1, 1, 0, 1, 0}, {4, 1, 1, 0, 1, 0}};
  double* r = xov_GetSurfaceSolutionFromVolumeSolution(p, types, vals, ids, 1, 20, 2, rec, st);
  ASSERT_NE(r, nullptr);
  for (int k = 0; k < n; ++k) EXPECT_EQ(r[n + k], hface[k]) << k;
  for (int k = 0; k < n; ++k) EXPECT_EQ(r[2 * n + k], 0.) << "no field has id 4";
  std::free(r);
  // A half turn: (i, j) takes the value at (p - i, p - j), so at p = 3 the point (1, 0) reads (2,
  // 3).
  rec[1].Ori2 = 2;
  r = xov_GetSurfaceSolutionFromVolumeSolution(p, types, vals, ids, 1, 20, 1, rec, st);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[n + qplace(0, 0)], hface[qplace(p, p)]);
  EXPECT_EQ(r[n + qplace(1, 0)], hface[qplace(p - 1, p)]);
  std::free(r);
  rec[1] = {5, 1, 1, 1, 0, 1};  // (1, 0), r = 1: (i, j) -> (p - i, j)
  r = xov_GetSurfaceSolutionFromVolumeSolution(p, types, vals, ids, 1, 20, 1, rec, st);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[n + qplace(0, 1)], hface[qplace(p, 1)]);
  std::free(r);

  // Triangles: (1, 0, 2) exchanges the first two barycentric coordinates.
  const int ttypes[] = {110};
  double* const tvals[] = {tet.data()};
  // Face 0 has nodes 1, 2, 3, 5, 9, 8. Exchanging its first two corners gives 2, 1, 3; node 5
  // between them stays, and the other two middle nodes trade places.
  XovFaceOrigin trec[2] = {{}, {5, 1, 0, 1, 0, 2}};
  r = xov_GetSurfaceSolutionFromVolumeSolution(2, ttypes, tvals, ids, 1, 12, 1, trec, st);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::vector<double>(r + 6, r + 12), (std::vector<double>{102, 101, 103, 105, 108, 109}));
  std::free(r);
  trec[1] = {5, 1, 0, 0, 1, 2};
  r = xov_GetSurfaceSolutionFromVolumeSolution(2, ttypes, tvals, ids, 1, 12, 1, trec, st);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::vector<double>(r + 6, r + 12), (std::vector<double>{101, 102, 103, 105, 109, 108}));
  std::free(r);

  // Every orientation fault returns null with its message.
  struct Bad {
    // Surface code 12 runs on the tetrahedron field and 20 on the hexahedron field. In the last
    // case there is no face 7, so its size is reported as 0 beside the 4 * 4 = 16 nodes of a
    // degree 3 quadrilateral.
    int stype, deg;
    XovFaceOrigin r;
    const char* msg;
  } bad[] = {
      {12, 2, {5, 1, 0, 3, 0, 1}, " #ERROR :posTri indices outside 0 to 2 or repeated\n"},
      {12, 2, {5, 1, 0, 0, 0, 1}, " #ERROR :posTri indices outside 0 to 2 or repeated\n"},
      {20, 3, {5, 1, 1, 1, 1, 0}, "invalid Qua2New !!\n"},
      {20, 3, {5, 1, 1, 0, 1, 4}, "invalid Qua2New !!\n"},
      {20, 3, {5, 2, 1, 0, 1, 0}, "element 2 is outside the volume field (1 elements)\n"},
      {20, 3, {5, 1, 7, 0, 1, 0}, "incompatibility between surface and volume entities sizFac 0 nbrNod 16 because deg is 3\n"},
  };
  // The number of elements in each field; given this, element 2 can be refused by its number.
  const int one[] = {1};
  for (const Bad& b : bad) {
    XovFaceOrigin br[2] = {{}, b.r};
    const bool quad = b.stype == 20;
    const int* ty = quad ? types : ttypes;
    double* const* va = quad ? vals : tvals;
    EXPECT_EQ(xov_GetSurfaceSolutionFromVolumeSolution(b.deg, ty, va, ids, 1, b.stype, 1, br, st, one), nullptr);
    EXPECT_EQ(std::string(st), b.msg);
  }
}

}  // namespace
