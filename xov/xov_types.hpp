// Entity type codes of the display interface: the node count of a type and the node orders of the
// degree-2 to degree-10 edges, triangles and tetrahedra that degree-k meshes, solutions and node
// placements share.
//
// Node order (each integer k times a barycentric coordinate, the integers of a node summing to k):
//   edge: vertex 1, vertex 2, then the inner nodes from vertex 1 towards vertex 2 (one integer i per
//         node, the node being (k - i, i));
//   triangle: the vertices, the inner nodes of the edges (1,2), (2,3), (3,1), each walked from its
//         first vertex, then the triangle of degree k - 3 in this same order with 1 added to each entry;
//   tetrahedron: the vertices, the inner nodes of the edges (1,2), (2,3), (3,1), (1,4), (2,4), (3,4),
//         the faces (1,2,3), (1,2,4), (2,3,4), (3,1,4) each holding the triangle of degree k - 3 raised
//         by 1, then the tetrahedron of degree k - 4 raised by 1.
#pragma once

#include <array>
#include <cstddef>

// Size of the status buffers of the interface's operations.
inline constexpr int kXovStatusLen = 512;

// Writes a message into a caller's status buffer of kXovStatusLen bytes (null: nothing).
void xov_writestatus(char* status, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Node count of an entity type code: P2 to P10 edges 11, 18, 25, 32, 40, 47, 54, 61, 68 give 3 to 11;
// triangles 12, 19, 26, 33, 41, 48, 55, 62, 69 give 6 to 66; tetrahedra 14, 21, 28, 35, 43, 50, 57,
// 64, 71 give 10 to 286; the quadrilaterals, pyramids, prisms and hexahedra of degree 1 to 10 by
// their kind's count. Another code (vertex, reference, normals and the unused codes) writes
// " xov_Typ2Siz is undefined for Typ %d !\n" into status and returns 0.
int xov_Typ2Siz(int type, char* status);

// Entity type codes of the degree-k edge, triangle and tetrahedron (k = 1..10); 0 outside.
int xov_EdgeType(int k);
int xov_TriangleType(int k);
int xov_TetrahedronType(int k);

namespace xov_detail {

constexpr int tri_count(int k) { return k < 0 ? 0 : (k + 1) * (k + 2) / 2; }
constexpr int tet_count(int k) { return k < 0 ? 0 : (k + 1) * (k + 2) * (k + 3) / 6; }

// Appends the triangle order of degree k, every entry raised by `add`, at out[3n...]; returns the
// new node count.
constexpr int tri_order(int k, int add, int* out, int n) {
  if (k < 0) return n;
  auto put = [&](int a, int b, int c) {
    out[3 * n] = a + add, out[3 * n + 1] = b + add, out[3 * n + 2] = c + add;
    ++n;
  };
  if (k == 0) {
    put(0, 0, 0);
    return n;
  }
  put(k, 0, 0), put(0, k, 0), put(0, 0, k);
  for (int i = 1; i < k; ++i) put(k - i, i, 0);
  for (int i = 1; i < k; ++i) put(0, k - i, i);
  for (int i = 1; i < k; ++i) put(i, 0, k - i);
  return tri_order(k - 3, add + 1, out, n);
}

constexpr int tet_order(int k, int add, int* out, int n) {
  if (k < 0) return n;
  auto put = [&](const int* v) {
    for (int c = 0; c < 4; ++c) out[4 * n + c] = v[c] + add;
    ++n;
  };
  if (k == 0) {
    const int z[4] = {0, 0, 0, 0};
    put(z);
    return n;
  }
  for (int v = 0; v < 4; ++v) {
    int e[4] = {0, 0, 0, 0};
    e[v] = k;
    put(e);
  }
  constexpr int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  for (const auto& ed : edges)
    for (int i = 1; i < k; ++i) {
      int e[4] = {0, 0, 0, 0};
      e[ed[0]] = k - i, e[ed[1]] = i;
      put(e);
    }
  constexpr int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
  if (k >= 3) {
    int tri[3 * tri_count(7)] = {};
    const int nt = tri_order(k - 3, 1, tri, 0);
    for (const auto& f : faces)
      for (int t = 0; t < nt; ++t) {
        int e[4] = {0, 0, 0, 0};
        for (int c = 0; c < 3; ++c) e[f[c]] = tri[3 * t + c];
        put(e);
      }
  }
  return tet_order(k - 4, add + 1, out, n);
}

template <int K>
constexpr std::array<int, K + 1> edge_table() {
  std::array<int, K + 1> t{};
  t[0] = 0, t[1] = K;
  for (int i = 1; i < K; ++i) t[i + 1] = i;
  return t;
}
template <int K>
constexpr std::array<int, 3 * tri_count(K)> tri_table() {
  std::array<int, 3 * tri_count(K)> t{};
  tri_order(K, 0, t.data(), 0);
  return t;
}
template <int K>
constexpr std::array<int, 4 * tet_count(K)> tet_table() {
  std::array<int, 4 * tet_count(K)> t{};
  tet_order(K, 0, t.data(), 0);
  return t;
}

}  // namespace xov_detail

// The 27 node-order tables (read-only): one integer per edge node, three per triangle node, four per
// tetrahedron node.
#define VARDO_XOV_ORDERING(K)                                                                      \
  inline constexpr auto P##K##EdgesOrdering = xov_detail::edge_table<K>();                         \
  inline constexpr auto P##K##TrianglesOrdering = xov_detail::tri_table<K>();                      \
  inline constexpr auto P##K##TetrahedraOrdering = xov_detail::tet_table<K>();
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

// The node-order table of the degree-k (2..10) edge (kind 1), triangle (2) or tetrahedron (3);
// null for another kind or degree.
const int* xov_NodeOrdering(int kind, int k);
