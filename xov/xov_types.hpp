// Entity type codes of the display interface: the node count of a type and the node orders of the
// edges, triangles, quadrilaterals, tetrahedra, hexahedra, pyramids and prisms of degree 1 to 10 that
// degree-k meshes, solutions and node placements share.
//
// Node order of a family at degree k: its vertices; the inner nodes of each edge, walked from its
// first vertex; the inner nodes of each face (a triangular face holds the triangle order of degree
// k - 3, a quadrilateral face the quadrilateral order of degree k - 2, both raised by one step from
// the face's first vertex); then the interior: the order of the same family at a lower degree raised
// by one step in every coordinate (triangle k - 3, quadrilateral and hexahedron k - 2, tetrahedron
// k - 4, pyramid k - 3), the prism's layers 1, k - 1, 2, k - 2, ... each holding the raised triangle
// order of degree k - 3. Degree 0 is the single node at the origin.
//   edge: one integer i per node (the node at (k - i, i)); triangle, tetrahedron: barycentric
//   integers; quadrilateral, hexahedron: (i, j[, l]) in 0..k; pyramid (i, j, l), apex (0, 0, k);
//   prism (a, b, c, h), a triangle's barycentric integers and a layer.
#pragma once

#include <array>
#include <cstddef>

// Size of the status buffers of the interface's operations.
inline constexpr int kXovStatusLen = 512;

// Writes a message into a caller's status buffer of kXovStatusLen bytes (null: nothing).
void xov_writestatus(char* status, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The failure of an operation given a null output (or input) argument: writes "NULL (<name>)
// parameter on input\n" (three blanks before "parameter") into status and returns 2.
int xov_nullparam(char* status, const char* name);

// Node count of an entity type code: P2 to P10 edges 11, 18, 25, 32, 40, 47, 54, 61, 68 give 3 to 11;
// triangles 12, 19, 26, 33, 41, 48, 55, 62, 69 give 6 to 66; tetrahedra 14, 21, 28, 35, 43, 50, 57,
// 64, 71 give 10 to 286; the quadrilaterals, pyramids, prisms and hexahedra of degree 1 to 10 by
// their kind's count. Another code (vertex, reference, normals and the unused codes) writes
// " xov_Typ2Siz is undefined for Typ %d !\n" into status and returns 0.
int xov_Typ2Siz(int type, char* status);

// n! as a 32-bit integer (exact up to 12); for n < 0 writes "No negative factorial !\n" on
// standard error and returns 0.
int factorial(int n);

// Entity type codes of the degree-k edge, triangle and tetrahedron (k = 1..10); 0 outside.
int xov_EdgeType(int k);
int xov_TriangleType(int k);
int xov_TetrahedronType(int k);

namespace xov_detail {

// Element families in the order of the type codes of one degree.
enum Family { kEdge, kTri, kQuad, kTet, kHex, kPyr, kPrism, kFamilies };

// Integers per node of a family's order table (an edge stores one, its distance from vertex 1).
constexpr int coords(int fam) {
  return fam == kEdge ? 1 : fam == kQuad ? 2 : (fam == kTet || fam == kPrism) ? 4 : 3;
}
constexpr int node_count(int fam, int k) {
  if (k < 0) return 0;
  switch (fam) {
    case kEdge: return k + 1;
    case kTri: return (k + 1) * (k + 2) / 2;
    case kQuad: return (k + 1) * (k + 1);
    case kTet: return (k + 1) * (k + 2) * (k + 3) / 6;
    case kHex: return (k + 1) * (k + 1) * (k + 1);
    case kPyr: return (k + 1) * (k + 2) * (2 * k + 3) / 6;
    default: return (k + 1) * (k + 1) * (k + 2) / 2;
  }
}
constexpr int vertex_count(int fam) {
  constexpr int n[kFamilies] = {2, 3, 4, 4, 8, 5, 6};
  return n[fam];
}
// Lattice coordinates of the vertices at degree 1.
constexpr int unit_vertex(int fam, int v, int c) {
  constexpr int tri[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr int quad[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  constexpr int tet[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  constexpr int hex[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  constexpr int pyr[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr int pri[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  switch (fam) {
    case kEdge: return v;
    case kTri: return tri[v][c];
    case kQuad: return quad[v][c];
    case kTet: return tet[v][c];
    case kHex: return hex[v][c];
    case kPyr: return pyr[v][c];
    default: return pri[v][c];
  }
}

struct Topology {
  int nedges;
  int edges[12][2];
  int ntri;  // triangular faces come first for the prism, after the quadrilateral for the pyramid
  int tri[4][3];
  int nquad;
  int quad[6][4];
  bool quad_first;
};
constexpr Topology topology(int fam) {
  switch (fam) {
    case kTri: return {3, {{0, 1}, {1, 2}, {2, 0}}, 0, {}, 0, {}, false};
    case kQuad: return {4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, 0, {}, 0, {}, false};
    case kTet:
      return {6, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}}, 4, {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}}, 0, {}, false};
    case kHex:
      return {12,
              {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}},
              0,
              {},
              6,
              {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
              false};
    case kPyr:
      return {8,
              {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}},
              4,
              {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}},
              1,
              {{0, 1, 2, 3}},
              true};
    case kPrism:
      return {9,
              {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}},
              2,
              {{0, 1, 2}, {3, 4, 5}},
              3,
              {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}},
              false};
    default: return {};
  }
}

// Writes the order of family fam at degree k at out[coords * n ...]; returns the new node count.
constexpr int family_order(int fam, int k, int* out, int n) {
  const int nc = coords(fam);
  if (k < 0) return n;
  if (k == 0) {
    for (int c = 0; c < nc; ++c) out[nc * n + c] = 0;
    return n + 1;
  }
  if (fam == kEdge) {
    out[n++] = 0, out[n++] = k;
    for (int i = 1; i < k; ++i) out[n++] = i;
    return n;
  }
  auto vtx = [&](int v, int c) { return unit_vertex(fam, v, c); };
  for (int v = 0; v < vertex_count(fam); ++v, ++n)
    for (int c = 0; c < nc; ++c) out[nc * n + c] = k * vtx(v, c);
  const Topology t = topology(fam);
  for (int e = 0; e < t.nedges; ++e)
    for (int i = 1; i < k; ++i, ++n)
      for (int c = 0; c < nc; ++c) out[nc * n + c] = (k - i) * vtx(t.edges[e][0], c) + i * vtx(t.edges[e][1], c);
  int tri[3 * 36] = {};    // triangle faces: degree k - 3 <= 7
  int quad[2 * 81] = {};   // quadrilateral faces: degree k - 2 <= 8
  const int ntn = k >= 3 ? family_order(kTri, k - 3, tri, 0) : 0;
  const int nqn = k >= 2 && t.nquad ? family_order(kQuad, k - 2, quad, 0) : 0;
  auto tri_faces = [&]() {
    for (int f = 0; f < t.ntri; ++f)
      for (int j = 0; j < ntn; ++j, ++n)
        for (int c = 0; c < nc; ++c) {
          int s = 0;
          for (int l = 0; l < 3; ++l) s += (tri[3 * j + l] + 1) * vtx(t.tri[f][l], c);
          out[nc * n + c] = s;
        }
  };
  auto quad_faces = [&]() {
    for (int f = 0; f < t.nquad; ++f)
      for (int j = 0; j < nqn; ++j, ++n)
        for (int c = 0; c < nc; ++c) {
          const int a = vtx(t.quad[f][0], c), b = vtx(t.quad[f][1], c), d = vtx(t.quad[f][3], c);
          out[nc * n + c] = k * a + (b - a) * (quad[2 * j] + 1) + (d - a) * (quad[2 * j + 1] + 1);
        }
  };
  if (t.quad_first) {
    quad_faces();
    tri_faces();
  } else {
    tri_faces();
    quad_faces();
  }
  if (fam == kPrism) {
    // Layers 1, k - 1, 2, k - 2, ... each holding the raised triangle order of degree k - 3.
    for (int lo = 1, hi = k - 1; lo <= hi; ++lo, --hi)
      for (int layer : {lo, hi}) {
        for (int j = 0; j < ntn; ++j, ++n) {
          for (int c = 0; c < 3; ++c) out[4 * n + c] = tri[3 * j + c] + 1;
          out[4 * n + 3] = layer;
        }
        if (lo == hi) break;
      }
    return n;
  }
  const int drop = fam == kTet ? 4 : (fam == kTri || fam == kPyr) ? 3 : 2;
  const int first = n;
  n = family_order(fam, k - drop, out, n);
  for (int i = nc * first; i < nc * n; ++i) out[i] += 1;
  return n;
}

template <int Fam, int K>
constexpr std::array<int, coords(Fam) * node_count(Fam, K)> order_table() {
  std::array<int, coords(Fam) * node_count(Fam, K)> t{};
  family_order(Fam, K, t.data(), 0);
  return t;
}

}  // namespace xov_detail

// The node-order tables of the seven families at degrees 1 to 10 (read-only), one row of lattice
// coordinates per node: 1 integer per edge node, 3 per triangle, pyramid and hexahedron node, 2 per
// quadrilateral node, 4 per tetrahedron and prism node.
#define VARDO_XOV_ORDERING(K)                                                                         \
  inline constexpr auto P##K##EdgesOrdering = xov_detail::order_table<xov_detail::kEdge, K>();        \
  inline constexpr auto P##K##TrianglesOrdering = xov_detail::order_table<xov_detail::kTri, K>();     \
  inline constexpr auto Q##K##QuadrilateralsOrdering = xov_detail::order_table<xov_detail::kQuad, K>(); \
  inline constexpr auto P##K##TetrahedraOrdering = xov_detail::order_table<xov_detail::kTet, K>();    \
  inline constexpr auto Q##K##HexahedraOrdering = xov_detail::order_table<xov_detail::kHex, K>();     \
  inline constexpr auto P##K##PyramidsOrdering = xov_detail::order_table<xov_detail::kPyr, K>();      \
  inline constexpr auto P##K##PrismsOrdering = xov_detail::order_table<xov_detail::kPrism, K>();
VARDO_XOV_ORDERING(1)
VARDO_XOV_ORDERING(2)
VARDO_XOV_ORDERING(3)
VARDO_XOV_ORDERING(4)
VARDO_XOV_ORDERING(5)
VARDO_XOV_ORDERING(6)
VARDO_XOV_ORDERING(7)
VARDO_XOV_ORDERING(8)
VARDO_XOV_ORDERING(9)
VARDO_XOV_ORDERING(10)
#undef VARDO_XOV_ORDERING

// The tables by degree, one array per family; entry 0 is null.
#define VARDO_XOV_PTR(NAME, L)                                                                       \
  inline constexpr const int* NAME##OrderingPtr[11] = {                                             \
      nullptr,                 L##1##NAME##Ordering.data(), L##2##NAME##Ordering.data(),            \
      L##3##NAME##Ordering.data(), L##4##NAME##Ordering.data(), L##5##NAME##Ordering.data(),        \
      L##6##NAME##Ordering.data(), L##7##NAME##Ordering.data(), L##8##NAME##Ordering.data(),        \
      L##9##NAME##Ordering.data(), L##10##NAME##Ordering.data()};
VARDO_XOV_PTR(Edges, P)
VARDO_XOV_PTR(Triangles, P)
VARDO_XOV_PTR(Quadrilaterals, Q)
VARDO_XOV_PTR(Tetrahedra, P)
VARDO_XOV_PTR(Hexahedra, Q)
VARDO_XOV_PTR(Pyramids, P)
VARDO_XOV_PTR(Prisms, P)
#undef VARDO_XOV_PTR

// The order table of family fam (xov_detail::Family) at degree k (1..10); null outside.
const int* xov_FamilyOrdering(int fam, int k);

// Entity type codes by degree (1..10, row 0 unused) and family (xov_detail::Family order: edge,
// triangle, quadrilateral, tetrahedron, hexahedron, pyramid, prism). Code 39 (the reference) breaks
// the run between degrees 5 and 6.
inline constexpr int kXovTypeCodes[11][xov_detail::kFamilies] = {
    {0, 0, 0, 0, 0, 0, 0},        {3, 4, 6, 7, 10, 8, 9},       {11, 12, 13, 14, 15, 16, 17},
    {18, 19, 20, 21, 22, 23, 24}, {25, 26, 27, 28, 29, 30, 31}, {32, 33, 34, 35, 36, 37, 38},
    {40, 41, 42, 43, 44, 45, 46}, {47, 48, 49, 50, 51, 52, 53}, {54, 55, 56, 57, 58, 59, 60},
    {61, 62, 63, 64, 65, 66, 67}, {68, 69, 70, 71, 72, 73, 74}};
inline constexpr int kXovMaxElementType = 74;

// Family and degree of an entity type code; family -1 for a code that names no element.
struct XovTypeKind {
  int family;
  int degree;
};

namespace xov_detail {
constexpr std::array<XovTypeKind, kXovMaxElementType + 1> type_kinds() {
  std::array<XovTypeKind, kXovMaxElementType + 1> t{};
  for (XovTypeKind& e : t) e = {-1, 0};
  for (int k = 1; k <= 10; ++k)
    for (int f = 0; f < kFamilies; ++f) t[kXovTypeCodes[k][f]] = {f, k};
  return t;
}
}  // namespace xov_detail

// The one map from an entity type code to its element family and degree (codes 3, 4, 6..38, 40..74).
inline constexpr auto kXovTypeKinds = xov_detail::type_kinds();

// Family and degree of an element type code; false (outputs untouched) for another code.
constexpr bool xov_ElementKind(int type, int& fam, int& degree) {
  if (type < 0 || type > kXovMaxElementType || kXovTypeKinds[type].family < 0) return false;
  fam = kXovTypeKinds[type].family;
  degree = kXovTypeKinds[type].degree;
  return true;
}
// Entity type code of family fam at degree 1..10; 0 outside.
constexpr int xov_ElementType(int fam, int degree) {
  if (fam < 0 || fam >= xov_detail::kFamilies || degree < 1 || degree > 10) return 0;
  return kXovTypeCodes[degree][fam];
}

// Element kinds an object stores (degree 1 to 4), as X(singular, plural, code): the names of their
// type, count and data getters (xov_GetP2TetrahedronType, xov_GetNumberOfP2Tetrahedra,
// xov_GetP2TetrahedronData, ...).
#define VARDO_XOV_ELEMENT_KINDS(X)                                                                      \
  X(Edge, Edges, 3) X(Triangle, Triangles, 4) X(Quadrilateral, Quadrilaterals, 6)                       \
  X(Tetrahedron, Tetrahedra, 7) X(Pyramid, Pyramids, 8) X(Prism, Prisms, 9) X(Hexahedron, Hexahedra, 10) \
  X(P2Edge, P2Edges, 11) X(P2Triangle, P2Triangles, 12) X(Q2Quadrilateral, Q2Quadrilaterals, 13)         \
  X(P2Tetrahedron, P2Tetrahedra, 14) X(Q2Hexahedron, Q2Hexahedra, 15) X(P2Pyramid, P2Pyramids, 16)       \
  X(P2Prism, P2Prisms, 17) X(P3Edge, P3Edges, 18) X(P3Triangle, P3Triangles, 19)                         \
  X(Q3Quadrilateral, Q3Quadrilaterals, 20) X(P3Tetrahedron, P3Tetrahedra, 21)                           \
  X(Q3Hexahedron, Q3Hexahedra, 22) X(P3Pyramid, P3Pyramids, 23) X(P3Prism, P3Prisms, 24)                 \
  X(P4Edge, P4Edges, 25) X(P4Triangle, P4Triangles, 26) X(Q4Quadrilateral, Q4Quadrilaterals, 27)         \
  X(P4Tetrahedron, P4Tetrahedra, 28) X(Q4Hexahedron, Q4Hexahedra, 29) X(P4Pyramid, P4Pyramids, 30)       \
  X(P4Prism, P4Prisms, 31)

// Type queries. The sizes are defined for the element codes (xov_Typ2SizElt for degrees 1 to 10,
// the others for degrees 1 to 4); another code writes " <routine> is undefined for Typ %d !\n" and
// gives 0 (null for the ordering).
int xov_Typ2SizElt(int type, char* status);     // vertices of the element: 2, 3, 4, 5, 6 or 8
int xov_Typ2NbrBezCoe(int type, char* status);  // integers per node of the order (2 for edges)
int xov_Typ2Deg(int type);                      // degree 1..4; 0 for every other code, silently
int xov_EntTyp2SolTyp(int type, char* status);  // solution code 100 + 7 (degree - 1) + kind
// Nodes of a degree-deg solution on the kind of solution code 100..127; 0 for another code.
int xov_SolTyp2NbrNod(int solutionType, int degree);
// Node order of an element code of degree 1..4 (read-only); null for a null status, always.
const int* xov_Typ2Ordering(int type, char* status);
// Printable 18-character name of a code, or "unknown type".
const char* xov_GetTypeString(int type);

// The codes by name.
int xov_GetAnyType();
int xov_GetVertexType();
int xov_GeRefType();
#define VARDO_XOV_TYPE_GETTER(S, P, C) int xov_Get##S##Type();
VARDO_XOV_ELEMENT_KINDS(VARDO_XOV_TYPE_GETTER)
#undef VARDO_XOV_TYPE_GETTER

// The node-order table of the degree-k (2..10) edge (kind 1), triangle (2) or tetrahedron (3);
// null for another kind or degree.
const int* xov_NodeOrdering(int kind, int k);
