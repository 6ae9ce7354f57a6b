// Private helpers of the octree (support/octmsh*.cpp): small vector algebra and the loading of items
// from the caller's tables.
#pragma once
#include <cstdint>
#include <cstring>

#include "support/octmsh.hpp"

namespace octmsh_local {

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void sub(const double* a, const double* b, double* r) {
  r[0] = a[0] - b[0], r[1] = a[1] - b[1], r[2] = a[2] - b[2];
}
inline void cross(const double* a, const double* b, double* r) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dist2(const double* a, const double* b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}
inline bool in_box(const double* p, const double* lo, const double* hi) {
  return lo[0] <= p[0] && p[0] <= hi[0] && lo[1] <= p[1] && p[1] <= hi[1] && lo[2] <= p[2] && p[2] <= hi[2];
}
// Squared distance from p to the closed box [lo, hi].
inline double box_dist2(const double* p, const double* lo, const double* hi) {
  double d = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double t = p[k] < lo[k] ? lo[k] - p[k] : (p[k] > hi[k] ? p[k] - hi[k] : 0.0);
    d += t * t;
  }
  return d;
}

// Item `i` (from 1) of a table, copied out (the stride need not keep doubles aligned).
inline void vertex(const OctTable& t, int i, double* x) {
  std::memcpy(x, t.base + std::ptrdiff_t(i - 1) * t.stride, 3 * sizeof(double));
}
template <int N>
inline void numbers(const OctTable& t, int i, int32_t* v) {
  std::memcpy(v, t.base + std::ptrdiff_t(i - 1) * t.stride, N * sizeof(int32_t));
}
inline void load_edge(const OctWork& w, int i, OctSeg& s) {
  int32_t v[2];
  numbers<2>(w.tab[1], i, v);
  double a[3], b[3];
  vertex(w.tab[0], v[0], a);
  vertex(w.tab[0], v[1], b);
  OctSetSeg(s, a, b);
}
inline void load_tri(const OctWork& w, int i, OctTri& t) {
  int32_t v[3];
  numbers<3>(w.tab[2], i, v);
  double p[3][3];
  for (int k = 0; k < 3; ++k) vertex(w.tab[0], v[k], p[k]);
  OctSetTri(t, p[0], p[1], p[2]);
}

inline OctMsh* record(int64_t handle) { return reinterpret_cast<OctMsh*>(static_cast<intptr_t>(handle)); }

}  // namespace octmsh_local
