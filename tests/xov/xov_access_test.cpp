/*
 * Pins down what the mesh object's queries return for elements, vertices, counts and bounding
 * boxes, and how they refuse bad requests. A table pairs each element kind's code with its getters
 * and message words, and the first three tests loop over it, on objects filled with values that
 * can be computed from kind and index. Getter calls there go through a small record whose outputs
 * start as sentinels, so a refusal that still wrote something is caught. The remaining tests cover
 * vertices and their box, vertex lists, a mesh read back from a file and the longest message.
 * Indices are one-based throughout, so 0 is out of range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "meshio/gmflib.hpp"
#include "tests/xov/xov_query_fixture.hpp"
#include "xov/xov_object.hpp"

namespace {

using XovDataGetter = int (*)(XovObject*, int, int*, int*, int*, char*);
using XovCountGetter = int (*)(XovObject*, int*, char*);

// The element kinds with their getters and the words of their messages.
struct XovAccessKind {
  // Also the index into the object's Nbr, Nod and Ref arrays, which the tests below use directly.
  int code;
  XovDataGetter data;
  XovCountGetter count;
  // The lower-case form appears in the out-of-bound message, the capitalised one below in the
  // message about missing arrays.
  const char* word;
  const char* Word;
};
// The codes can't be derived from a row's position or from one offset for each degree. Pyramid,
// prism and hexahedron are 8, 9 and 10 when linear, but at degree 2 the hexahedron comes first,
// with 15, then 16 and 17. Within each shape the rows go up by degree, and the counting test
// relies on that order.
const XovAccessKind kAccessKinds[] = {
    {3, xov_GetEdgeData, xov_GetNumberOfEdges, "edge", "Edge"},
    {11, xov_GetP2EdgeData, xov_GetNumberOfP2Edges, "P2-edge", "P2-Edge"},
    {18, xov_GetP3EdgeData, xov_GetNumberOfP3Edges, "P3-edge", "P3-Edge"},
    {25, xov_GetP4EdgeData, xov_GetNumberOfP4Edges, "P4-edge", "P4-Edge"},
    {4, xov_GetTriangleData, xov_GetNumberOfTriangles, "triangle", "Triangle"},
    {12, xov_GetP2TriangleData, xov_GetNumberOfP2Triangles, "P2-triangle", "P2-Triangle"},
    {19, xov_GetP3TriangleData, xov_GetNumberOfP3Triangles, "P3-triangle", "P3-Triangle"},
    {26, xov_GetP4TriangleData, xov_GetNumberOfP4Triangles, "P4-triangle", "P4-Triangle"},
    {6, xov_GetQuadrilateralData, xov_GetNumberOfQuadrilaterals, "quadrilateral", "Quadrilateral"},
    {13, xov_GetQ2QuadrilateralData, xov_GetNumberOfQ2Quadrilaterals, "Q2-quadrilateral", "Q2-Quadrilateral"},
    {20, xov_GetQ3QuadrilateralData, xov_GetNumberOfQ3Quadrilaterals, "Q3-quadrilateral", "Q3-Quadrilateral"},
    {27, xov_GetQ4QuadrilateralData, xov_GetNumberOfQ4Quadrilaterals, "Q4-quadrilateral", "Q4-Quadrilateral"},
    {7, xov_GetTetrahedronData, xov_GetNumberOfTetrahedra, "tetrahedron", "Tetrahedron"},
    {14, xov_GetP2TetrahedronData, xov_GetNumberOfP2Tetrahedra, "P2-tetrahedron", "P2-Tetrahedron"},
    {21, xov_GetP3TetrahedronData, xov_GetNumberOfP3Tetrahedra, "P3-tetrahedron", "P3-Tetrahedron"},
    {28, xov_GetP4TetrahedronData, xov_GetNumberOfP4Tetrahedra, "P4-tetrahedron", "P4-Tetrahedron"},
    {8, xov_GetPyramidData, xov_GetNumberOfPyramids, "pyramid", "Pyramid"},
    {16, xov_GetP2PyramidData, xov_GetNumberOfP2Pyramids, "P2-pyramid", "P2-Pyramid"},
    {23, xov_GetP3PyramidData, xov_GetNumberOfP3Pyramids, "P3-pyramid", "P3-Pyramid"},
    {30, xov_GetP4PyramidData, xov_GetNumberOfP4Pyramids, "P4-pyramid", "P4-Pyramid"},
    {9, xov_GetPrismData, xov_GetNumberOfPrisms, "prism", "Prism"},
    {17, xov_GetP2PrismData, xov_GetNumberOfP2Prisms, "P2-prism", "P2-Prism"},
    {24, xov_GetP3PrismData, xov_GetNumberOfP3Prisms, "P3-prism", "P3-Prism"},
    {31, xov_GetP4PrismData, xov_GetNumberOfP4Prisms, "P4-prism", "P4-Prism"},
    {10, xov_GetHexahedronData, xov_GetNumberOfHexahedra, "hexahedron", "Hexahedron"},
    {15, xov_GetQ2HexahedronData, xov_GetNumberOfQ2Hexahedra, "Q2-hexahedron", "Q2-Hexahedron"},
    {22, xov_GetQ3HexahedronData, xov_GetNumberOfQ3Hexahedra, "Q3-hexahedron", "Q3-Hexahedron"},
    {29, xov_GetQ4HexahedronData, xov_GetNumberOfQ4Hexahedra, "Q4-hexahedron", "Q4-Hexahedron"},
};

// For example, ("edge", 4, 3) gives "Index-out-of-bound for edge 4, must be in [1 3]" and a
// newline. With a count of 0 the range reads [1 0].
std::string out_of_bound(const char* word, int index, int count) {
  return "Index-out-of-bound for " + std::string(word) + " " + std::to_string(index) + ", must be in [1 " +
         std::to_string(count) + "]\n";
}

// One call of a data getter into outputs filled with -7 and a status buffer filled with '#'.
struct XovDataCall {
  // None of the expected results is -7, so a value still at -7 shows that the getter did not write
  // it.
  int rc = 0, nbrNod = -7, ref = -7;
  // Longer than the largest entity, the Q4 hexahedron with 125 nodes, so the slot just past the
  // last node can be read to check for overrun.
  std::vector<int> nodes = std::vector<int>(130, -7);
  char st[kXovStatusBufLen];
  // The fill leaves no terminating zero in the buffer, so it must not be read as a string until a
  // call has written one.
  XovDataCall() { std::memset(st, '#', sizeof st); }
  // A first character still '#' means no message was written. Returning an empty string then
  // avoids reading an unterminated buffer.
  std::string message() const { return st[0] == '#' ? "" : std::string(st); }
};

}  // namespace

// Takes each kind through three situations: an index outside the range, a valid index, and a valid
// index with one of the two arrays missing. An object without elements is tried first.
TEST(XovAccess, EveryDataGetterChecksItsIndexAndArrays) {
  {
    XovTestObject none;
    XovDataCall c;
    c.rc = xov_GetP3TriangleData(none.o, 1, &c.nbrNod, c.nodes.data(), &c.ref, c.st);
    EXPECT_EQ(c.rc, 2);
    EXPECT_EQ(c.message(), "Index-out-of-bound for P3-triangle 1, must be in [1 0]\n");
  }
  XovTestObject h;
  // All kinds are filled before any is read, so a getter that looked into another kind's arrays
  // would find data there. The reference, 100 times the code plus the index, tells the kinds
  // apart: tetrahedron 3 has reference 703 and nodes 3001 to 3004.
  for (const XovAccessKind& k : kAccessKinds) h.numbered(k.code, 3);
  for (const XovAccessKind& k : kAccessKinds) {
    const int n = xov_Typ2Siz(k.code, nullptr);
    int count = -1;
    char st[kXovStatusBufLen] = {};
    ASSERT_EQ(k.count(h.o, &count, st), 0);
    EXPECT_EQ(count, 3) << k.word;
    // The values just below and just above the range of 1 to 3, and a negative one.
    for (int index : {0, 4, -1}) {
      XovDataCall c;
      c.rc = k.data(h.o, index, &c.nbrNod, c.nodes.data(), &c.ref, c.st);
      EXPECT_EQ(c.rc, 2);
      EXPECT_EQ(c.message(), out_of_bound(k.word, index, 3));
      EXPECT_TRUE(c.nbrNod == -7 && c.ref == -7 && c.nodes[0] == -7) << k.word;
    }
    // The first and last entity, where an offset mistake would show.
    for (int index : {1, 3}) {
      XovDataCall c;
      c.rc = k.data(h.o, index, &c.nbrNod, c.nodes.data(), &c.ref, c.st);
      ASSERT_EQ(c.rc, 0) << c.st;
      EXPECT_EQ(c.message(), "");
      EXPECT_EQ(c.nbrNod, n);
      EXPECT_EQ(c.ref, 100 * k.code + index);
      for (int p = 0; p < n; ++p) EXPECT_EQ(c.nodes[p], 1000 * index + p + 1) << k.word << " node " << p;
      EXPECT_EQ(c.nodes[n], -7) << k.word;  // nothing beyond the entity's nodes
    }
  }
  // Either array missing: the capitalised word and the index.
  for (const XovAccessKind& k : kAccessKinds)
    for (int which = 0; which < 2; ++which) {
      // A new object for each round, because the test removes one of its arrays.
      XovTestObject m;
      m.numbered(k.code, 2);
      // A reference to the object's own pointer, so clearing it below changes the object. Freed
      // without being cleared, it would still look like a present array to the getter.
      int*& gone = which ? m.o->Ref[k.code] : m.o->Nod[k.code];
      std::free(gone);
      gone = nullptr;
      XovDataCall c;
      // Index 2 is within the count, so the range check passes and the call reaches the check of
      // the arrays.
      c.rc = k.data(m.o, 2, &c.nbrNod, c.nodes.data(), &c.ref, c.st);
      EXPECT_EQ(c.rc, 2);
      EXPECT_EQ(c.message(), std::string(k.Word) + " arrays are wrongly allocated, cannot access 2\n");
      EXPECT_TRUE(c.nbrNod == -7 && c.ref == -7 && c.nodes[0] == -7);
    }
}

// Calls the kind's own getter and the generic one with the same index and requires the same
// result, message and outputs.
TEST(XovAccess, TheGenericGetterIsEachKindsGetter) {
  XovTestObject h;
  for (const XovAccessKind& k : kAccessKinds) h.numbered(k.code, 2);
  // Makes the prism calls fail with valid indices too, so the missing-array refusal is compared
  // along with the range refusals at 0 and 3.
  std::free(h.o->Ref[9]);  // prisms without references
  h.o->Ref[9] = nullptr;
  for (const XovAccessKind& k : kAccessKinds)
    for (int index : {0, 1, 2, 3}) {
      XovDataCall a, b;
      a.rc = k.data(h.o, index, &a.nbrNod, a.nodes.data(), &a.ref, a.st);
      b.rc = xov_GetEntityData(h.o, k.code, index, &b.nbrNod, b.nodes.data(), &b.ref, b.st);
      EXPECT_EQ(a.rc, b.rc) << k.code;
      EXPECT_EQ(a.message(), b.message()) << k.code;
      EXPECT_TRUE(a.nbrNod == b.nbrNod && a.ref == b.ref && a.nodes == b.nodes) << k.code << " " << index;
    }
  // Types outside the element kinds. Type 0 is accepted without a message, the others are refused,
  // and vertices and corners have a wording of their own.
  const struct {
    int type;
    int rc;
    std::string message;
  } others[] = {{0, 0, ""},
                {1, 2, "Vertex type is not allowed for generic function Xov_GetEntityData \n"},
                {2, 2, "Corner type is not allowed for generic function Xov_GetEntityData \n"},
                {5, 2, "xov_GetEntityData is undefined for Typ 5 !\n"},
                {32, 2, "xov_GetEntityData is undefined for Typ 32 !\n"},
                {128, 2, "xov_GetEntityData is undefined for Typ 128 !\n"},
                {-4, 2, "xov_GetEntityData is undefined for Typ -4 !\n"}};
  for (const auto& t : others) {
    XovDataCall c;
    c.rc = xov_GetEntityData(h.o, t.type, 1, &c.nbrNod, c.nodes.data(), &c.ref, c.st);
    EXPECT_EQ(c.rc, t.rc) << t.type;
    EXPECT_EQ(c.message(), t.message);
    // Holds for type 0 as well: its result is success, yet no output is written.
    EXPECT_TRUE(c.nbrNod == -7 && c.ref == -7 && c.nodes[0] == -7) << t.type;
  }
}

TEST(XovAccess, CountsOfEveryKindAndTheNormals) {
  XovTestObject h;
  h.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
  int c = 0;
  // The count cycles through 1, 2, 3, 4 and each shape has four rows ordered by degree, so the
  // count equals the degree: 1 for a triangle, 4 for a P4 triangle. A getter that mixed up the
  // degrees of one shape would return a wrong count.
  for (const XovAccessKind& k : kAccessKinds) h.numbered(k.code, 1 + (c++ % 4));
  h.o->Nbr[XovCorner] = 2;
  // Set up by hand, with room for one entry more than the count. The normals below likewise get 9
  // floats, three for each of 2 + 1 entries.
  h.o->Nod[XovCorner] = static_cast<int*>(std::calloc(3, sizeof(int)));
  h.o->NbrNor = 2;
  h.o->Nor = static_cast<float*>(std::calloc(9, sizeof(float)));
  char st[kXovStatusBufLen] = {};
  int n = -1;
  for (const XovAccessKind& k : kAccessKinds) {
    int generic = -1;
    ASSERT_EQ(k.count(h.o, &n, st), 0);
    ASSERT_EQ(xov_GetNumberOfEntities(h.o, k.code, &generic, st), 0);
    EXPECT_EQ(n, h.o->Nbr[k.code]);
    EXPECT_EQ(generic, n) << k.code;
  }
  const struct {
    XovCountGetter getter;
    int expected;
  } own[] = {{xov_GetNumberOfVertices, 3}, {xov_GetNumberOfCorners, 2}, {xov_GetNumberOfNormals, 2}};
  for (const auto& g : own) {
    ASSERT_EQ(g.getter(h.o, &n, st), 0);
    EXPECT_EQ(n, g.expected);
  }
  // The normals have a count and an array but no place in the generic count.
  int k = 0;
  EXPECT_EQ(xov_GetIndicesArray(h.o, XovNormal, &n, &k, st), static_cast<void*>(h.o->Nor));
  EXPECT_TRUE(n == 2 && k == 1);
  // Refused although the array query just above accepts the same type, so a caller has to count
  // normals through their own getter.
  EXPECT_EQ(xov_GetNumberOfEntities(h.o, XovNormal, &n, st), 2);
  EXPECT_EQ(std::string(st), "xov_GetNumberOfEntities is undefined for Typ 128 !\n");
  EXPECT_EQ(xov_GetIndicesArray(h.o, XovCorner, &n, &k, st), static_cast<void*>(h.o->Nod[XovCorner]));
  EXPECT_TRUE(n == 2 && k == 1);
  EXPECT_EQ(xov_GetIndicesArray(h.o, 29, &n, &k, st), static_cast<void*>(h.o->Nod[29]));
  // The second output is the number of nodes of one entity: 5 x 5 x 5 = 125 for the Q4 hexahedron.
  EXPECT_TRUE(n == h.o->Nbr[29] && k == 125);
  int d = -1;
  ASSERT_EQ(xov_GetDimension(h.o, &d, st), 0);
  EXPECT_EQ(d, 3);
}

TEST(XovAccess, VerticesAndTheirBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<double> xyz;
    // Ordered as minimum and maximum of x, then of y, then of z.
    double box[6];
  } boxes[] = {
      {"one", {1, -2, 3}, {1, 1, -2, -2, 3, 3}},
      {"spread", {0, 0, 0, 4, -1, 2, -3, 5, 1}, {-3, 4, -1, 5, 0, 2}},
      {"NaN inside", {0, 0, 0, nan, 7, nan, 1, 1, 1}, {0, 1, 0, 7, 0, 1}},
      {"NaN first", {nan, 2, 2, 5, nan, 3, -1, 4, nan}, {-1, 5, 2, 4, 2, 3}},
  };
  // NaN is skipped one coordinate at a time: in "NaN inside" the second vertex still raises the y
  // maximum to 7. In "NaN first" the starting value matters, since comparisons with NaN are false
  // and a minimum that began as NaN would stay NaN.
  for (const auto& b : boxes) {
    XovTestObject h;
    h.vertices(b.xyz);
    // No expected box contains a 9, so an entry left unwritten would show.
    double box[6] = {9, 9, 9, 9, 9, 9};
    char st[kXovStatusBufLen] = {};
    ASSERT_EQ(xov_GetMeshBoundingBox(h.o, box, st), 0) << b.what;
    for (int c = 0; c < 6; ++c) EXPECT_EQ(box[c], b.box[c]) << b.what << " " << c;
  }
  {
    // Without vertices the query succeeds and writes zeros, unlike the last case of this test,
    // where vertices exist but their coordinates are gone.
    XovTestObject empty;
    double box[6] = {9, 9, 9, 9, 9, 9};
    char st[kXovStatusBufLen] = {};
    ASSERT_EQ(xov_GetMeshBoundingBox(empty.o, box, st), 0);
    for (double v : box) EXPECT_EQ(v, 0.0);
  }
  // Single precision only: the box from the floats, no double coordinates to hand out.
  XovTestObject t;
  char st[kXovStatusBufLen] = {};
  // These values are exact in single precision, so the box can be compared with equality after the
  // conversion to float.
  const double crd[] = {0.5, 0, -1, 2, 1, 0, 0, 3, 0.25};
  const int tri[] = {1, 2, 3};
  ASSERT_EQ(xov_CreateTessMeshFromArrays(t.o, 4, crd, nullptr, 3, tri, 1, st), 0);
  double box[6];
  ASSERT_EQ(xov_GetMeshBoundingBox(t.o, box, st), 0);
  const double want[6] = {0, 2, 0, 3, -1, 0.25};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(box[c], want[c]);
  int nc = -7, ref = -7;
  double x[3] = {-7, -7, -7};
  // The index is valid. The refusal comes from the missing double coordinates, and the outputs
  // stay as they were.
  EXPECT_EQ(xov_VertexData(t.o, 1, &nc, x, &ref, st), 2);
  EXPECT_EQ(std::string(st), "Vertex arrays are wrongly allocated, cannot access 1\n");
  EXPECT_TRUE(nc == -7 && ref == -7 && x[0] == -7);
  int n = 0, k = 0;
  EXPECT_EQ(xov_GetIndicesArray(t.o, XovVertex, &n, &k, st), static_cast<void*>(t.o->FltCrd));
  EXPECT_TRUE(n == 3 && k == 1);
  // Vertices without any coordinates have no box: a failure, the box untouched.
  std::free(t.o->FltCrd);
  // Cleared after the free so that the object reads as having no coordinates, while its vertex
  // count stays at 3.
  t.o->FltCrd = nullptr;
  double kept[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(xov_GetMeshBoundingBox(t.o, kept, st), 2);
  EXPECT_EQ(std::string(st), "Vertex arrays are wrongly allocated, cannot access 1\n");
  for (double v : kept) EXPECT_EQ(v, 9.0);
}

TEST(XovAccess, VertexDataAndListsStopAtTheFirstBadEntry) {
  XovTestObject h;
  h.vertices({1, 2, 3, 4, 5, 6, 7, 8, 9});
  char st[kXovStatusBufLen] = {};
  int nc = 0, ref = 0;
  double x[3];
  ASSERT_EQ(xov_VertexData(h.o, 3, &nc, x, &ref, st), 0);
  // The fixture gives vertex i the reference 10 + i, hence 13 here and 12 and 11 in the list
  // below.
  EXPECT_TRUE(nc == 3 && x[0] == 7 && x[1] == 8 && x[2] == 9 && ref == 13);
  EXPECT_EQ(xov_VertexData(h.o, 4, &nc, x, &ref, st), 2);
  EXPECT_EQ(std::string(st), "Index-out-of-bound for vertex 4, must be in [1 3]\n");

  // Vertices 2 and 1 are copied in list order, then the 0 stops the walk. The valid 3 after it is
  // not reached, so its slots keep -7.
  const int list[] = {2, 1, 0, 3};
  std::vector<double> crd(12, -7);
  std::vector<int> refs(4, -7);
  int nval = -1;
  EXPECT_EQ(xov_VertexDataList(h.o, 4, list, &nval, crd.data(), refs.data(), st), 2);
  EXPECT_EQ(std::string(st), "Index-out-of-bound for vertex 0, must be in [1 3]\n");
  // Counts coordinates, not vertices: two vertices of three before the stop.
  EXPECT_EQ(nval, 6);
  EXPECT_EQ(crd, (std::vector<double>{4, 5, 6, 1, 2, 3, -7, -7, -7, -7, -7, -7}));
  EXPECT_EQ(refs, (std::vector<int>{12, 11, -7, -7}));
  // An empty list is a success and resets the count from 6 to 0.
  EXPECT_EQ(xov_VertexDataList(h.o, 0, list, &nval, crd.data(), refs.data(), st), 0);
  EXPECT_EQ(nval, 0);
  // Starts at the third entry, so the list is {0, 3} and fails before anything is copied.
  EXPECT_EQ(xov_VertexDataList(h.o, 2, list + 2, &nval, crd.data(), refs.data(), st), 2);
  EXPECT_EQ(nval, 0);
}

// Writes a two-dimensional mesh, opens it through the object and checks that the missing third
// coordinate reads as 0 in both the vertex and the box.
TEST(XovAccess, AFlatMeshReadFromItsFile) {
  const char* name = "xov_access_flat.mesh";
  const std::int64_t f = GmfOpenMesh(name, GmfWrite, 2, 2);
  ASSERT_NE(f, 0);
  const double xy[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0.5, 1.5}};
  ASSERT_TRUE(GmfSetKwd(f, GmfVertices, 4));
  for (int i = 0; i < 4; ++i) {
    const std::int64_t r = i + 1;
    // Two coordinates for each vertex, with the reference i + 1 passed separately as an integer.
    ASSERT_TRUE(GmfSetLinVal(f, GmfVertices, &r, 1, xy[i], 2, nullptr, 0));
  }
  ASSERT_TRUE(GmfSetKwd(f, GmfTriangles, 2));
  // Three node numbers, then the reference.
  const std::int64_t tris[2][4] = {{1, 2, 3, 7}, {1, 3, 4, 8}};
  for (const auto& t : tris) ASSERT_TRUE(GmfSetLinVal(f, GmfTriangles, t, 4, nullptr, 0, nullptr, 0));
  // The file has to be closed before it is opened again below, so that its whole content is there
  // to read.
  GmfCloseMesh(f);

  XovTestObject h;
  char st[kXovStatusBufLen] = {};
  ASSERT_EQ(xov_OpenMesh(h.o, name, st), 0) << st;
  int dim = 0;
  ASSERT_EQ(xov_GetDimension(h.o, &dim, st), 0);
  EXPECT_EQ(dim, 2);
  double box[6];
  ASSERT_EQ(xov_GetMeshBoundingBox(h.o, box, st), 0);
  const double want[6] = {0, 2, 0, 1.5, 0, 0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(box[c], want[c]) << c;
  int nc = 0, ref = 0, nn = 0;
  double x[3];
  ASSERT_EQ(xov_VertexData(h.o, 4, &nc, x, &ref, st), 0);
  EXPECT_TRUE(x[0] == 0.5 && x[1] == 1.5 && x[2] == 0 && ref == 4);
  int nodes[3];
  ASSERT_EQ(xov_GetTriangleData(h.o, 2, &nn, nodes, &ref, st), 0);
  EXPECT_TRUE(nn == 3 && nodes[0] == 1 && nodes[1] == 3 && nodes[2] == 4 && ref == 8);
}

TEST(XovAccess, AHalfStatusBufferTakesTheLongestMessageWhole) {
  XovTestObject h;
  h.numbered(27, 1);
  // Only kXovStatusLen characters, where the other tests use kXovStatusBufLen. The message must
  // fit here with its terminating zero.
  char st[kXovStatusLen];
  int n = 0, ref = 0;
  std::vector<int> nodes(25);
  // Combines the longest kind word in the table with an index of eleven characters, the most an
  // int can take in decimal.
  EXPECT_EQ(xov_GetQ4QuadrilateralData(h.o, -2147483647, &n, nodes.data(), &ref, st), 2);
  EXPECT_EQ(std::string(st), out_of_bound("Q4-quadrilateral", -2147483647, 1));
}
