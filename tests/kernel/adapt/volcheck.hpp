// Invariants of a tetrahedral mesh after remeshing: positive volumes, conformity (every interior
// face shared by two tetrahedra that see each other, every boundary face a boundary triangle),
// the boundary triangles (compared by their vertex positions) and the volume; and the share of the
// edges between two interior vertices whose metric length lies in [0.71, 1.41].
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "tests/kernel/adapt/volfix.hpp"

namespace volfix {

using Tri = std::array<double, 9>;

// The boundary triangles as sorted vertex positions.
inline std::vector<Tri> boundary(const VolCube& v) {
  std::vector<Tri> out;
  for (int f = 1; f <= v.c->nf; ++f) {
    const int* b = &v.c->bface[std::size_t(f - 1) * 4];
    if (b[0] <= 0) continue;
    std::array<std::array<double, 3>, 3> pts;
    for (int i = 0; i < 3; ++i)
      for (int q = 0; q < 3; ++q) pts[i][q] = v.x(b[i])[q];
    std::sort(pts.begin(), pts.end());
    Tri t;
    for (int i = 0; i < 3; ++i)
      for (int q = 0; q < 3; ++q) t[3 * i + q] = pts[i][q];
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline double det6(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double z[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (w[1] * z[2] - w[2] * z[1]) - u[1] * (w[0] * z[2] - w[2] * z[0]) + u[2] * (w[0] * z[1] - w[1] * z[0]);
}

// Checks the invariants of the live tetrahedra among ne (raw arrays, 3 or 4 per entity, entities
// from 1; bface entries 1-3 the vertices); returns the volume.
inline double check_tets(int ne, const double* coord, const int* intmat, const int* esuel, const int* bface) {
  double vol = 0.0;
  int nbad = 0, nconf = 0;
  static constexpr int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  auto tet = [&](int t) { return intmat + std::size_t(t - 1) * 4; };
  auto x = [&](int p) { return coord + std::size_t(p - 1) * 3; };
  auto fkey = [&](int t, int k) {
    std::array<int, 3> f;
    for (int i = 0; i < 3; ++i) f[i] = tet(t)[face[k][i] - 1];
    std::sort(f.begin(), f.end());
    return f;
  };
  for (int t = 1; t <= ne; ++t) {
    const int* e = tet(t);
    if (e[0] <= 0) continue;
    const double d = det6(x(e[0]), x(e[1]), x(e[2]), x(e[3]));
    if (!(d > 0.0)) ++nbad;
    vol += d / 6.0;
    for (int k = 0; k < 4; ++k) {
      const int n = esuel[std::size_t(t - 1) * 4 + k];
      const auto f = fkey(t, k);
      if (n > 0) {
        bool back = false;
        if (n <= ne && tet(n)[0] > 0)
          for (int l = 0; l < 4; ++l)
            if (esuel[std::size_t(n - 1) * 4 + l] == t && fkey(n, l) == f) back = true;
        if (!back) ++nconf;
      } else {
        const int* b = n < 0 ? bface + std::size_t(-n - 1) * 4 : nullptr;
        std::array<int, 3> g = {b ? b[0] : 0, b ? b[1] : 0, b ? b[2] : 0};
        std::sort(g.begin(), g.end());
        if (n == 0 || g != f) ++nconf;
      }
    }
  }
  EXPECT_EQ(nbad, 0) << "tetrahedra without positive volume";
  EXPECT_EQ(nconf, 0) << "faces not shared by two tetrahedra or a boundary triangle";
  return vol;
}

// Checks the invariants; returns the volume.
inline double check_mesh(const VolCube& v) {
  const auto& c = *v.c;
  return check_tets(c.ne, c.coord.data(), c.intmat.data(), c.esuel.data(), c.bface.data());
}

// Share of the edges with two interior ends whose metric length lies in [0.71, 1.41].
inline double interior_share(const VolCube& v, int& nedges) {
  std::set<std::pair<int, int>> edges;
  static constexpr int ed[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int t = 1; t <= v.c->ne; ++t) {
    const int* e = v.tet(t);
    if (e[0] <= 0) continue;
    for (const auto& k : ed) {
      int a = e[k[0]], b = e[k[1]];
      if (v.c->lpoib[a - 1] != 0 || v.c->lpoib[b - 1] != 0) continue;
      if (a > b) std::swap(a, b);
      edges.emplace(a, b);
    }
  }
  int good = 0;
  for (const auto& [a, b] : edges) {
    const double l = getlenedg3_(v.x(a), v.m(a), v.x(b), v.m(b), 1);
    if (l >= 0.71 && l <= 1.41) ++good;
  }
  nedges = int(edges.size());
  return edges.empty() ? 0.0 : double(good) / double(edges.size());
}

}  // namespace volfix
