// The element tables of the measures of a mixed volume grid (edges, outward faces and the split into
// tetrahedra of each kind, local nodes from 0) and the small helpers the measures share. Private to
// the folder.
#pragma once

#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_lines.hpp"

namespace ug3e {

using ug3::V3;

enum Kind { tet = 0, pyramid = 1, prism = 2, hex = 3 };
inline constexpr int nodes_of[4] = {4, 5, 6, 8};
inline constexpr int edges_of[4] = {6, 8, 9, 12};
inline constexpr int faces_of[4] = {4, 5, 5, 6};

// Edges in the order the dihedral angles are given.
inline constexpr int edges[4][12][2] = {
    {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}},
    {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {2, 3}, {1, 4}, {2, 4}, {3, 4}},
    {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 4}, {3, 4}, {2, 5}, {3, 5}, {4, 5}},
    {{0, 1}, {1, 2}, {0, 3}, {2, 3}, {0, 4}, {1, 5}, {4, 5}, {2, 6}, {5, 6}, {3, 7}, {4, 7}, {6, 7}}};

// Faces whose area vector points out of a positive element; -1 closes a triangle.
inline constexpr int faces[4][6][4] = {
    {{0, 1, 3, -1}, {0, 2, 1, -1}, {0, 3, 2, -1}, {1, 2, 3, -1}},
    {{0, 2, 1, -1}, {0, 3, 2, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {0, 1, 4, 3}},
    {{0, 2, 1, -1}, {3, 4, 5, -1}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}},
    {{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}}};

// The tetrahedra of each kind, all from local node 0, whose W sum to the element's.
inline constexpr int nsplit[4] = {1, 2, 3, 6};
inline constexpr int split[4][6][3] = {{{1, 2, 3}},
                                       {{1, 2, 4}, {2, 3, 4}},
                                       {{1, 2, 5}, {1, 5, 4}, {3, 4, 5}},
                                       {{1, 2, 6}, {2, 3, 6}, {3, 7, 6}, {7, 4, 6}, {4, 5, 6}, {5, 1, 6}}};

struct EdgeFaces {
  int f[12][2];
};
// The two faces that hold each edge of a kind.
constexpr EdgeFaces edge_faces(int kind) {
  EdgeFaces t{};
  for (int e = 0; e < edges_of[kind]; ++e) {
    int n = 0;
    for (int f = 0; f < faces_of[kind]; ++f) {
      bool a = false, b = false;
      for (int v = 0; v < 4; ++v) {
        a = a || faces[kind][f][v] == edges[kind][e][0];
        b = b || faces[kind][f][v] == edges[kind][e][1];
      }
      if (a && b && n < 2) t.f[e][n++] = f;
    }
  }
  return t;
}
inline constexpr EdgeFaces edge_face[4] = {edge_faces(0), edge_faces(1), edge_faces(2), edge_faces(3)};

// The points of element e of a kind (row at conn[n * e]).
inline void load(int kind, const int* conn, int e, const double* x, V3* p) {
  const int n = nodes_of[kind];
  for (int k = 0; k < n; ++k) p[k] = ug3::node(x, conn[std::size_t(n) * e + k]);
}

// The points of the given nodes.
template <int N>
inline void points(const int (&n)[N], const double* x, V3* p) {
  for (int k = 0; k < N; ++k) p[k] = ug3::node(x, n[k]);
}

inline double det(V3 a, V3 b, V3 c) { return ug3::dot(a, ug3::cross(b, c)); }

// W of an element from its points.
inline double volume(int kind, const V3* p) {
  double w = 0;
  for (int t = 0; t < nsplit[kind]; ++t)
    w += det(p[split[kind][t][0]] - p[0], p[split[kind][t][1]] - p[0], p[split[kind][t][2]] - p[0]);
  return w;
}

// The largest of the three coordinate ranges of n points.
inline double extent(int n, const V3* p) {
  V3 lo = p[0], hi = p[0];
  for (int k = 1; k < n; ++k) {
    lo = {std::min(lo.x, p[k].x), std::min(lo.y, p[k].y), std::min(lo.z, p[k].z)};
    hi = {std::max(hi.x, p[k].x), std::max(hi.y, p[k].y), std::max(hi.z, p[k].z)};
  }
  return std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

// Volume status for a tolerance: 1 when W < tol * L^3, else 2 when W < 0, else 0.
inline int volume_status(int kind, const V3* p, double tol, double* w) {
  *w = volume(kind, p);
  const double l = extent(nodes_of[kind], p);
  if (!(*w >= tol * l * l * l)) return 1;
  return *w < 0 ? 2 : 0;
}

// Area vector of face f of a kind: (b - a) x (c - a) for a triangle, (c - a) x (d - b) for a quad.
inline V3 face_area(int kind, int f, const V3* p) {
  const int* v = faces[kind][f];
  if (v[3] < 0) return ug3::cross(p[v[1]] - p[v[0]], p[v[2]] - p[v[0]]);
  return ug3::cross(p[v[2]] - p[v[0]], p[v[3]] - p[v[1]]);
}

// Cosine of the dihedral angle between two outward area vectors, in [-1, 1]; -1 (180 degrees) when
// a face has no area.
inline double dihedral_cos(V3 a, V3 b) {
  const double d = ug3::norm2(a) * ug3::norm2(b);
  if (!(d > 0)) return -1.0;
  return std::clamp(-ug3::dot(a, b) / std::sqrt(d), -1.0, 1.0);
}

// Signed square s = -cos|cos| of the same angle, without a root; 1 when a face has no area.
inline double dihedral_ssq(V3 a, V3 b) {
  const double d = ug3::norm2(a) * ug3::norm2(b);
  if (!(d > 0)) return 1.0;
  const double c = ug3::dot(a, b);
  return std::clamp(c * std::fabs(c) / d, -1.0, 1.0);
}

// The cosines of every dihedral angle of an element, in edge order.
inline void dihedral_cosines(int kind, const V3* p, double* c) {
  V3 n[6];
  for (int f = 0; f < faces_of[kind]; ++f) n[f] = face_area(kind, f, p);
  for (int e = 0; e < edges_of[kind]; ++e) c[e] = dihedral_cos(n[edge_face[kind].f[e][0]], n[edge_face[kind].f[e][1]]);
}

// The six signed squares of a tetrahedron (edge order (1,2), (1,3), (2,3), (1,4), (2,4), (3,4)).
inline void tet_ssq(const V3* p, double* s) {
  V3 n[4];
  for (int f = 0; f < 4; ++f) n[f] = face_area(tet, f, p);
  for (int e = 0; e < 6; ++e) s[e] = dihedral_ssq(n[edge_face[tet].f[e][0]], n[edge_face[tet].f[e][1]]);
}
inline double tet_ssq_max(const V3* p) {
  double s[6];
  tet_ssq(p, s);
  return *std::max_element(s, s + 6);
}

// Degrees of an angle given by its signed square s: cos = -sign(s) min(1, sqrt|s|).
inline double ssq_degrees(double s) {
  const double r = std::min(1.0, std::sqrt(std::fabs(s)));
  const double c = s >= 0 ? -r : r;
  return std::acos(c) * 45.0 / 0.7853981633974483;
}
// The signed square s of an angle in degrees (the largest angle has the largest s).
inline double degrees_ssq(double degrees) { return -ug3::ssq_cos(degrees); }

// Smallest squared edge length of an element.
inline double min_edge2(int kind, const V3* p) {
  double m = ug3::norm2(p[edges[kind][0][1]] - p[edges[kind][0][0]]);
  for (int e = 1; e < edges_of[kind]; ++e) m = std::min(m, ug3::norm2(p[edges[kind][e][1]] - p[edges[kind][e][0]]));
  return m;
}

// The short-edge test: 1 when the shortest edge is below tol times the element's extent; both kept.
inline int short_edge(int kind, const V3* p, double tol, double* dxmin, double* dxref) {
  *dxref = tol * extent(nodes_of[kind], p);
  *dxmin = std::sqrt(min_edge2(kind, p));
  return *dxmin < *dxref ? 1 : 0;
}

}  // namespace ug3e
