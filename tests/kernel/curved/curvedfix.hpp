// Small curved meshes made in code for the tests of the curved geometry: straight and curved
// quadratic triangles, and a planar annulus of quadratic triangles with its neighbour table.
#pragma once
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "support/cols.hpp"

namespace curvedfix {

// One quadratic triangle: points 1-3 the vertices, 4-6 the mid-edge nodes of edges (1,2), (2,3),
// (3,1) (3 doubles a point), with a 6-value metric a point.
struct OneTri {
  std::vector<double> coord;
  std::vector<double> met;
  int tri[3] = {1, 2, 3};
  int ho[3] = {4, 5, 6};
  Cols<const double> c() const { return {coord.data(), 3}; }
  Cols<const double> m() const { return {met.data(), 6}; }
  Cols<const int> t() const { return {tri, 3}; }
  Cols<const int> h() const { return {ho, 3}; }
  double* node(int i) { return coord.data() + 3 * (i - 1); }
};

// Straight triangle (mid-edge nodes at the midpoints) with a constant metric (m11, m12, m22).
inline OneTri straight(const double* a, const double* b, const double* c, double m11 = 1, double m12 = 0,
                       double m22 = 1) {
  OneTri t;
  const double* p[3] = {a, b, c};
  t.coord.assign(18, 0.0);
  for (int v = 0; v < 3; ++v)
    for (int k = 0; k < 2; ++k) {
      t.coord[3 * v + k] = p[v][k];
      t.coord[3 * (v + 3) + k] = 0.5 * (p[v][k] + p[(v + 1) % 3][k]);
    }
  t.met.clear();
  for (int i = 0; i < 6; ++i) t.met.insert(t.met.end(), {m11, m12, 0.0, m22, 0.0, 1.0});
  return t;
}

// A planar annulus 1 <= r <= 2 of quadratic triangles: nsec sectors, nlay layers, mid-edge nodes of
// the circular edges on their circle (curved), of the other edges at their midpoints; counter-
// clockwise triangles. fsufa(k, f) is the face across edge k (opposite vertex k), 0 on the boundary.
struct Annulus {
  int npoin = 0, nface = 0;
  std::vector<double> coord;  // 3 a point, z = 0
  std::vector<int> bface, bfaho, fsufa, lfasu;
  Cols<const double> c() const { return {coord.data(), 3}; }
  Cols<const int> f() const { return {bface.data(), 3}; }
  Cols<const int> ho() const { return {bfaho.data(), 3}; }
  Cols<const int> nb() const { return {fsufa.data(), 3}; }
};

inline Annulus annulus(int nsec, int nlay) {
  Annulus a;
  const double pi = std::acos(-1.0);
  auto add = [&a](double x, double y) {
    a.coord.insert(a.coord.end(), {x, y, 0.0});
    return ++a.npoin;
  };
  auto vid = [&](int i, int j) { return 1 + (i % nsec) + nsec * j; };  // sector i, ring j
  for (int j = 0; j <= nlay; ++j)
    for (int i = 0; i < nsec; ++i) {
      const double r = 1.0 + double(j) / nlay, t = 2 * pi * i / nsec;
      add(r * std::cos(t), r * std::sin(t));
    }
  std::map<std::pair<int, int>, int> mids;
  auto mid = [&](int p, int q, bool circular) {
    const auto key = std::make_pair(std::min(p, q), std::max(p, q));
    auto it = mids.find(key);
    if (it != mids.end()) return it->second;
    const double* x = &a.coord[3 * (p - 1)];
    const double* y = &a.coord[3 * (q - 1)];
    double mx = 0.5 * (x[0] + y[0]), my = 0.5 * (x[1] + y[1]);
    if (circular) {
      const double r = std::hypot(x[0], x[1]), s = std::hypot(mx, my);
      mx *= r / s;
      my *= r / s;
    }
    const int id = add(mx, my);
    mids[key] = id;
    return id;
  };
  auto face = [&](int p, int q, int r, bool c12, bool c23, bool c31) {
    a.bface.insert(a.bface.end(), {p, q, r});
    a.bfaho.insert(a.bfaho.end(), {mid(p, q, c12), mid(q, r, c23), mid(r, p, c31)});
    a.lfasu.push_back(1);
    ++a.nface;
  };
  for (int j = 0; j < nlay; ++j)
    for (int i = 0; i < nsec; ++i) {
      const int p00 = vid(i, j), p10 = vid(i + 1, j), p01 = vid(i, j + 1), p11 = vid(i + 1, j + 1);
      face(p00, p11, p10, false, false, true);
      face(p00, p01, p11, false, true, false);
    }
  a.fsufa.assign(3 * std::size_t(a.nface), 0);
  std::map<std::pair<int, int>, std::pair<int, int>> edges;
  for (int f = 1; f <= a.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int p = a.bface[3 * (f - 1) + k % 3], q = a.bface[3 * (f - 1) + (k + 1) % 3];
      const auto key = std::make_pair(std::min(p, q), std::max(p, q));
      auto it = edges.find(key);
      if (it == edges.end()) {
        edges[key] = {f, k};
      } else {
        a.fsufa[3 * (f - 1) + k - 1] = it->second.first;
        a.fsufa[3 * (it->second.first - 1) + it->second.second - 1] = f;
      }
    }
  return a;
}

// The Lagrange map of face f of the annulus at barycentric l.
inline void annulus_point(const Annulus& a, int f, const double* l, double* x) {
  const int* v = &a.bface[3 * (f - 1)];
  const int* h = &a.bfaho[3 * (f - 1)];
  for (int k = 0; k < 2; ++k) {
    auto c = [&](int p) { return a.coord[3 * (p - 1) + k]; };
    x[k] = c(v[0]) * l[0] * (2 * l[0] - 1) + c(v[1]) * l[1] * (2 * l[1] - 1) + c(v[2]) * l[2] * (2 * l[2] - 1) +
           4 * (c(h[0]) * l[0] * l[1] + c(h[1]) * l[1] * l[2] + c(h[2]) * l[0] * l[2]);
  }
}

}  // namespace curvedfix

namespace curvedfix {

// A structured planar triangulation of [x0, x0 + n h] x [y0, y0 + n h] (each square split along
// its diagonal, counter-clockwise triangles, reference 1) with its neighbour table and one 6-value
// log-metric per point from a callback.
struct Grid {
  int npoin = 0, nface = 0;
  std::vector<double> coord, logmet;
  std::vector<int> faces, fsufa, lfasu, stamp;
};

template <class LogMet>
Grid grid(int n, double x0, double y0, double h, LogMet lm) {
  Grid g;
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = x0 + i * h, y = y0 + j * h;
      g.coord.insert(g.coord.end(), {x, y, 0.0});
      double L[3];
      lm(x, y, L);
      g.logmet.insert(g.logmet.end(), {L[0], L[1], 0.0, L[2], 0.0, 0.0});
      ++g.npoin;
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      g.faces.insert(g.faces.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      g.faces.insert(g.faces.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      g.lfasu.insert(g.lfasu.end(), {1, 1});
      g.nface += 2;
    }
  g.fsufa.assign(3 * std::size_t(g.nface), 0);
  std::map<std::pair<int, int>, std::pair<int, int>> edges;
  for (int f = 1; f <= g.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int p = g.faces[3 * (f - 1) + k % 3], q = g.faces[3 * (f - 1) + (k + 1) % 3];
      const auto key = std::make_pair(std::min(p, q), std::max(p, q));
      auto it = edges.find(key);
      if (it == edges.end()) {
        edges[key] = {f, k};
      } else {
        g.fsufa[3 * (f - 1) + k - 1] = it->second.first;
        g.fsufa[3 * (it->second.first - 1) + it->second.second - 1] = f;
      }
    }
  g.stamp.assign(std::size_t(g.nface), 0);
  return g;
}

}  // namespace curvedfix
