// The geodesic sphere of the bench programs: 20 m^2 faces of nearly equal size on the unit sphere.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace bench {

// A geodesic sphere: each face of an icosahedron cut into m x m triangles, every node pushed onto
// the unit sphere (20 m^2 faces of nearly equal size, outward).
inline void geodesic_sphere(int m, std::vector<int>& inibf, std::vector<double>& x, int* nbface, int* nnode) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  const double v[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int ico[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  x.assign(3, 0.0);
  inibf.assign(3, 0);
  // nodes shared along the icosahedron's edges and corners are found by their rounded position
  std::unordered_map<std::uint64_t, int> known;
  auto node = [&](const double* p) {
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double q[3] = {p[0] / l, p[1] / l, p[2] / l};
    std::uint64_t key = 0;
    for (double c : q) key = key * 2097143u + std::uint64_t(std::llround((c + 2) * 5e5));
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    x.insert(x.end(), {q[0], q[1], q[2]});
    const int id = int(x.size() / 3) - 1;
    known.emplace(key, id);
    return id;
  };
  std::vector<int> row((m + 1) * (m + 2) / 2 + 1);
  for (const auto& tri : ico) {
    const double *a = v[tri[0]], *b = v[tri[1]], *c = v[tri[2]];
    auto at = [&](int i, int j) { return i * (i + 1) / 2 + j; };  // row i from a, j steps towards c
    for (int i = 0; i <= m; ++i)
      for (int j = 0; j <= i; ++j) {
        const double wa = double(m - i) / m, wb = double(i - j) / m, wc = double(j) / m;
        const double p[3] = {wa * a[0] + wb * b[0] + wc * c[0], wa * a[1] + wb * b[1] + wc * c[1],
                             wa * a[2] + wb * b[2] + wc * c[2]};
        row[at(i, j)] = node(p);
      }
    for (int i = 0; i < m; ++i)
      for (int j = 0; j <= i; ++j) {
        inibf.insert(inibf.end(), {row[at(i, j)], row[at(i + 1, j)], row[at(i + 1, j + 1)]});
        if (j < i) inibf.insert(inibf.end(), {row[at(i, j)], row[at(i + 1, j + 1)], row[at(i, j + 1)]});
      }
  }
  *nnode = int(x.size() / 3) - 1;
  *nbface = int(inibf.size() / 3) - 1;
}

}  // namespace bench
