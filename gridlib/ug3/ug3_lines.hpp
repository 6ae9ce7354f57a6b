// Formatted progress and error lines of the 3-D grid layer, and the small vector helpers its
// geometric routines share. Private to the folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_print.hpp"

namespace ug3 {

using ugl::error;
using ugl::fail;
using ugl::message;

// The file's name without its directory, at most 50 characters, as the summary lines show it.
inline std::string display_name(const std::string& name) {
  std::size_t slash = name.rfind('/');
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  return base.substr(0, 50);
}

// Grows a caller's list to total + 1 entries when its capacity is short; the capacity is raised
// only once the list was grown, so a refused growth leaves the old block and capacity together.
inline bool grow_list(int total, int* capacity, int** list) {
  if (*list && *capacity >= total) return true;
  int err = 0;
  void* grown = ug_realloc(&err, *list, std::size_t(total + 1) * sizeof(int));
  if (err > 0 || !grown) return false;
  *list = static_cast<int*>(grown);
  *capacity = total;
  return true;
}

struct V3 {
  double x = 0, y = 0, z = 0;
};
inline V3 node(const double* x, int i) { return {x[3 * i], x[3 * i + 1], x[3 * i + 2]}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm2(V3 a) { return dot(a, a); }
inline V3 unit(V3 a) {
  double l = std::sqrt(norm2(a));
  return l > 0 ? (1.0 / l) * a : a;
}
// Numbers the faces 1..nbface by pieces: a face that `seeds(f)` accepts and that has no number yet
// starts a piece (numbers first + 1, first + 2, ...), which grows across the neighbour map ibfibf
// (three a face, from index 3) to each neighbour g of a face f, across f's edge k, with
// `joins(f, k, g, seed)`. Faces reached by no piece keep 0. list: a work list of nbface + 1 entries.
// Returns the last number given (first when none).
template <class Seeds, class Joins>
int number_pieces(int nbface, const int* ibfibf, int* list, int* id, int first, Seeds&& seeds, Joins&& joins) {
  std::fill(id + 1, id + std::max(nbface, 0) + 1, 0);
  int count = first;
  for (int seed = 1; seed <= nbface; ++seed) {
    if (id[seed] || !seeds(seed)) continue;
    id[seed] = ++count;
    int head = 0, tail = 0;
    list[++tail] = seed;
    while (head < tail) {
      const int f = list[++head];
      for (int k = 0; k < 3; ++k) {
        const int g = ibfibf[3 * f + k];
        if (g <= 0 || id[g] || !joins(f, k, g, seed)) continue;
        id[g] = count;
        list[++tail] = g;
      }
    }
  }
  return count;
}
// The signed squared cosine of an angle given in degrees.
inline double ssq_cos(double degrees) {
  double c = std::cos(degrees * (std::atan(1.0) / 45.0));
  return c * std::fabs(c);
}
// Area vector (P2 - P1) x (P3 - P1) of face f.
inline V3 face_normal(const int* inibf, const double* x, int f) {
  V3 p1 = node(x, inibf[3 * f]), p2 = node(x, inibf[3 * f + 1]), p3 = node(x, inibf[3 * f + 2]);
  return cross(p2 - p1, p3 - p1);
}
// Whether face f and its neighbour g across f's edge k meet at a dihedral angle whose signed squared
// cosine is above -cc (cc: ssq_cos of the threshold angle): their normals, each taken with the
// shared edge (a, d), make a positive enough product.
inline bool smooth_across(const int* inibf, const double* x, int f, int k, int g, double cc) {
  const int a = inibf[3 * f + (k + 1) % 3], d = inibf[3 * f + (k + 2) % 3];
  int q = 0;
  for (int v = 0; v < 3; ++v)
    if (inibf[3 * g + v] != a && inibf[3 * g + v] != d) q = inibf[3 * g + v];
  const V3 pp = node(x, inibf[3 * f + k]), pa = node(x, a), pd = node(x, d);
  const V3 n1 = cross(pa - pp, pd - pp), n2 = cross(node(x, q) - pa, pd - pa);
  const double dd = dot(n1, n2);
  return dd * std::fabs(dd) + cc * norm2(n1) * norm2(n2) > 0;
}
// Local position of node n in face f, or -1.
inline int position(const int* inibf, int f, int n) {
  for (int k = 0; k < 3; ++k)
    if (inibf[3 * f + k] == n) return k;
  return -1;
}

}  // namespace ug3
