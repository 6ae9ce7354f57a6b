// A small mesh for the tests of the older anisotropic swaps: the shell of one edge with optional caps.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"

namespace aisofix {

// A small mesh for the anisotropic swaps: the shell of the edge (1, 2) (vertex 1 at height h above a
// ring of n vertices 3..n+2, vertex 2 at depth h below; tetrahedra (1, 2, r(p), r(p+1)) first), and,
// with caps, a fan from an apex above (n + 3) over the top faces and one below (n + 4) under the
// bottom faces, so that the ring faces have outer tetrahedra. Neighbours found by face matching,
// faces without one stored as 0. Identity metric; qualities by criterion 1.
struct AisoMesh {
  int np = 0, ne = 0, melem = 0;
  std::vector<double> coord, met, vol, qua, h2;
  std::vector<int> intmat, esuel, mark;

  AisoMesh(int n, double h, bool closed, bool caps, int room = 400, std::vector<double> ring = {}) {
    const double pi = std::acos(-1.0);
    auto pt = [&](double x, double y, double z) { coord.insert(coord.end(), {x, y, z}); };
    pt(0.02, -0.01, h);
    pt(-0.01, 0.03, -h);
    for (int p = 1; p <= n; ++p) {
      const double t = -2.0 * pi * (p - 1) / n;
      const double r = ring.empty() ? 1.0 + 0.05 * std::sin(2.1 * p) : ring[std::size_t(p - 1)];
      pt(r * std::cos(t), r * std::sin(t), ring.empty() ? 0.02 * std::sin(1.7 * p) : 0.0);
    }
    pt(0.0, 0.0, 3 * h);
    pt(0.0, 0.0, -3 * h);
    np = n + 4;
    auto rv = [n](int p) { return 3 + (p - 1) % n; };
    std::vector<std::array<int, 4>> tets;
    const int nt = closed ? n : n - 1;
    for (int p = 1; p <= nt; ++p) tets.push_back({1, 2, rv(p), rv(p + 1)});
    if (caps)
      for (int p = 1; p <= nt; ++p) {
        tets.push_back({1, rv(p), rv(p + 1), n + 3});
        tets.push_back({2, rv(p), rv(p + 1), n + 4});
      }
    finish(tets, room);
  }
  // Any tetrahedra over the given points (reoriented to be positive).
  AisoMesh(std::vector<double> xyz, const std::vector<std::array<int, 4>>& tets, int room) : coord(std::move(xyz)) {
    np = int(coord.size() / 3);
    finish(tets, room);
  }
  void finish(const std::vector<std::array<int, 4>>& tets, int room) {
    ne = int(tets.size());
    melem = ne + room;
    intmat.assign(4 * std::size_t(melem), 0);
    esuel.assign(4 * std::size_t(melem), 0);
    mark.assign(std::size_t(melem), 0);
    vol.assign(std::size_t(melem), 0.0);
    qua.assign(std::size_t(melem), 0.0);
    h2.assign(std::size_t(melem), 0.0);
    met.assign(6 * std::size_t(np), 0.0);
    for (int v = 0; v < np; ++v) met[std::size_t(6 * v)] = met[std::size_t(6 * v + 3)] = met[std::size_t(6 * v + 5)] = 1.0;
    for (int e = 0; e < ne; ++e) {
      std::array<int, 4> t = tets[std::size_t(e)];
      if (v6(t) < 0) std::swap(t[2], t[3]);
      std::copy(t.begin(), t.end(), intmat.begin() + 4 * e);
    }
    for (int e = 1; e <= ne; ++e)
      for (int k = 1; k <= 4; ++k)
        for (int o = 1; o <= ne; ++o)
          if (o != e && holds(o, face(e, k))) esuel[std::size_t(4 * (e - 1) + k - 1)] = o;
    measure();
  }
  double v6(const std::array<int, 4>& t) const {
    const double* p[4];
    for (int i = 0; i < 4; ++i) p[i] = &coord[std::size_t(3 * (t[std::size_t(i)] - 1))];
    double a[3], b[3], c[3];
    for (int j = 0; j < 3; ++j) a[j] = p[1][j] - p[0][j], b[j] = p[2][j] - p[0][j], c[j] = p[3][j] - p[0][j];
    return (a[1] * b[2] - a[2] * b[1]) * c[0] + (a[2] * b[0] - a[0] * b[2]) * c[1] + (a[0] * b[1] - a[1] * b[0]) * c[2];
  }
  int v(int k, int e) const { return intmat[std::size_t(4 * (e - 1) + k - 1)]; }
  int nb(int k, int e) const { return esuel[std::size_t(4 * (e - 1) + k - 1)]; }
  std::array<int, 4> tet(int e) const { return {v(1, e), v(2, e), v(3, e), v(4, e)}; }
  std::set<int> face(int e, int k) const {
    return {v(kTetFace[k - 1][0], e), v(kTetFace[k - 1][1], e), v(kTetFace[k - 1][2], e)};
  }
  bool holds(int e, const std::set<int>& f) const {
    int n = 0;
    for (int k = 1; k <= 4; ++k) n += f.count(v(k, e)) ? 1 : 0;
    return n == 3;
  }
  void measure() {
    int flag = 0;
    qualtet_(1, ne, Cols<const int>(intmat.data(), 4), Cols<const double>(coord.data(), 3),
             Cols<const double>(met.data(), 6), Vec1<double>(vol.data()), Vec1<double>(qua.data()),
             Vec1<double>(h2.data()), flag, 1, -1.0);
  }
  double volume() const {
    double s = 0.0;
    for (int e = 1; e <= ne; ++e)
      if (v(1, e) > 0) s += v6(tet(e));
    return s;
  }
  // Every live tetrahedron positive with its stored 6V, every neighbour pointing back across the
  // same face.
  void expect_valid() const {
    for (int e = 1; e <= ne; ++e) {
      if (v(1, e) <= 0) continue;
      EXPECT_GT(v6(tet(e)), 0.0) << "tet " << e;
      EXPECT_NEAR(vol[std::size_t(e - 1)], v6(tet(e)), 1e-12) << "tet " << e;
      for (int k = 1; k <= 4; ++k) {
        const int o = nb(k, e);
        if (o <= 0) continue;
        ASSERT_GT(v(1, o), 0) << "tet " << e << " faces a removed tet " << o;
        EXPECT_TRUE(holds(o, face(e, k))) << "tets " << e << ", " << o;
        int back = 0;
        for (int j = 1; j <= 4; ++j) back += nb(j, o) == e;
        EXPECT_EQ(back, 1) << "tet " << o << " does not point back to " << e;
      }
    }
  }
  int live() const {
    int n = 0;
    for (int e = 1; e <= ne; ++e) n += v(1, e) > 0;
    return n;
  }
};

}  // namespace aisofix
