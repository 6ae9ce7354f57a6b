// Small meshes for the tests of the older isotropic swaps: the anisotropic swaps' shell mesh rated by
// a shape measure instead of the metric quality, and a Kuhn cube with perturbed inner points.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "kernel/swap/am_swapqual.hpp"
#include "aiso_fixture.hpp"

namespace isofix {

// Rates tetrahedra 1..ne of m by criterion icrit (1 edge-to-inradius, 2 circumcentre, 3/4 dihedral).
inline void rate(aisofix::AisoMesh& m, int icrit = 1) {
  const double none[1] = {0.0};
  if (icrit == 1)
    isoquaelet_(3, 4, 1, 0, m.ne, m.intmat.data(), m.coord.data(), none, m.vol.data(), m.qua.data(), 1);
  else if (icrit == 2)
    isoqccelet_(3, 4, 1, 0, m.ne, m.intmat.data(), m.coord.data(), none, m.vol.data(), m.qua.data(), 1);
  else
    isoqmmelet_(3, 4, 1, 0, m.ne, icrit == 3 ? 1 : 2, m.intmat.data(), m.coord.data(), none, m.vol.data(),
                m.qua.data(), 1);
}

// The quality of criterion 1 of one tetrahedron (V6 into v6).
inline double quality(const std::vector<double>& coord, const std::array<int, 4>& t, double& v6) {
  const double none[1] = {0.0};
  double q = 0.0;
  isoquaelel_(3, 4, 1, 0, 1, 1, t.data(), 0, coord.data(), none, 1e300, &v6, &q);
  return q;
}

// The unit cube of n^3 cells of six Kuhn tetrahedra, inner points moved by up to amp cell sizes
// (a fixed pseudo-random sequence).
struct Cube {
  int np = 0, ne = 0;
  std::vector<double> coord;
  std::vector<int> tets;
};

inline Cube perturbed_cube(int n, double amp) {
  Cube c;
  auto vid = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  unsigned s = 12345u;
  auto rnd = [&s] {
    s = s * 1103515245u + 12345u;
    return double((s >> 8) & 0xffff) / 65535.0 - 0.5;
  };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        double x[3] = {double(i) / n, double(j) / n, double(k) / n};
        const bool inner = i > 0 && i < n && j > 0 && j < n && k > 0 && k < n;
        for (double& v : x) v += inner ? amp * rnd() / n : 0.0;
        c.coord.insert(c.coord.end(), {x[0], x[1], x[2]});
      }
  c.np = (n + 1) * (n + 1) * (n + 1);
  static const int kuhn[6][4][3] = {
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}},
      {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}},
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1}}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& t : kuhn)
          for (int q = 0; q < 4; ++q) c.tets.push_back(vid(i + t[q][0], j + t[q][1], k + t[q][2]));
  c.ne = 6 * n * n * n;
  return c;
}

}  // namespace isofix
