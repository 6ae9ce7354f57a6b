// Small triangulated surfaces made in code for the surface-cavity insertion and the crossing repair:
// triangles with their edge links, references and stamps, with room for new points and triangles.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

namespace srfcav {

struct Srf {
  int np = 0, nf = 0, mpoin = 0, mface = 0;
  std::vector<double> coord;  // 3 per vertex
  std::vector<int> bface;     // 4 per triangle
  std::vector<int> fsufa;     // 4 per triangle
  std::vector<int> lfasu, stamp;
  StampCounter counter;

  int add_point(double x, double y, double z) {
    coord.insert(coord.end(), {x, y, z});
    return ++np;
  }
  int add_tri(int a, int b, int c, int ref = 1) {
    bface.insert(bface.end(), {a, b, c, 0});
    lfasu.push_back(ref);
    return ++nf;
  }
  // Links the edges and leaves room for `pts` more points and `tris` more triangles.
  void finish(int pts, int tris) {
    fsufa.assign(bface.size(), 0);
    std::vector<int> open, multi;
    link_surface_edges(np, nf, Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4), open, multi);
    mpoin = np + pts;
    mface = nf + tris;
    coord.resize(std::size_t(mpoin) * 3, 0.0);
    bface.resize(std::size_t(mface) * 4, 0);
    fsufa.resize(std::size_t(mface) * 4, 0);
    lfasu.resize(std::size_t(mface), 0);
    stamp.assign(std::size_t(mface), 0);
  }
  Cols<double> xyz() { return Cols<double>(coord.data(), 3); }
  Cols<int> faces() { return Cols<int>(bface.data(), 4); }
  Cols<int> links() { return Cols<int>(fsufa.data(), 4); }
  Vec1<int> refs() { return Vec1<int>(lfasu.data()); }
  Vec1<int> stamps() { return Vec1<int>(stamp.data()); }
  int v(int f, int k) const { return bface[std::size_t(4 * (f - 1) + k - 1)]; }
  int link(int f, int k) const { return fsufa[std::size_t(4 * (f - 1) + k - 1)]; }
  bool live(int f) const { return v(f, 1) > 0; }
  const double* p(int i) const { return &coord[std::size_t(3 * (i - 1))]; }

  // (P2 - P1) x (P3 - P1) of triangle f.
  void cross(int f, double* n) const {
    const double* a = p(v(f, 1));
    const double* b = p(v(f, 2));
    const double* c = p(v(f, 3));
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    n[0] = u[1] * w[2] - u[2] * w[1];
    n[1] = u[2] * w[0] - u[0] * w[2];
    n[2] = u[0] * w[1] - u[1] * w[0];
  }
  double area_sum() const {
    double s = 0;
    for (int f = 1; f <= nf; ++f) {
      if (!live(f)) continue;
      double n[3];
      cross(f, n);
      s += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return s;
  }
  int local_edge(int f, int a, int b) const {
    for (int k = 1; k <= 3; ++k) {
      const int x = v(f, kTriEdge[k - 1][0]), y = v(f, kTriEdge[k - 1][1]);
      if ((x == a && y == b) || (x == b && y == a)) return k;
    }
    return 0;
  }
  // The links agree with the live triangles: a positive link is answered by its neighbour, an open
  // side is held by one live triangle only, a negative link starts a cycle of live triangles that all
  // hold the edge and that holds every live triangle with that edge.
  void expect_consistent() const {
    for (int f = 1; f <= nf; ++f) {
      if (!live(f)) continue;
      for (int k = 1; k <= 3; ++k) {
        const int a = v(f, kTriEdge[k - 1][0]), b = v(f, kTriEdge[k - 1][1]);
        int holders = 0;
        for (int g = 1; g <= nf; ++g)
          if (live(g) && local_edge(g, a, b) != 0) ++holders;
        const int e = link(f, k);
        if (e > 0) {
          ASSERT_TRUE(live(e)) << f << " " << k;
          const int j = local_edge(e, a, b);
          ASSERT_GT(j, 0) << f << " " << k;
          EXPECT_EQ(link(e, j), f) << f << " " << k;
          EXPECT_EQ(holders, 2) << f << " " << k;
        } else if (e == 0) {
          EXPECT_EQ(holders, 1) << f << " " << k;
        } else {
          int n = 1, g = f, guard = 0;
          for (int x = -e; x != f && guard < 100; ++guard) {
            ASSERT_TRUE(live(x));
            const int j = local_edge(x, a, b);
            ASSERT_GT(j, 0);
            ASSERT_LT(link(x, j), 0);
            ++n;
            g = x;
            x = -link(x, j);
          }
          (void)g;
          EXPECT_EQ(n, holders) << f << " " << k;
        }
      }
    }
  }
};

// The unit square [0, n]^2 split into n x n squares, two triangles each, normals +z.
inline Srf grid(int n, int pts, int tris) {
  Srf s;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) s.add_point(i, j, 0);
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s.add_tri(id(i, j), id(i + 1, j), id(i + 1, j + 1));
      s.add_tri(id(i, j), id(i + 1, j + 1), id(i, j + 1));
    }
  s.finish(pts, tris);
  return s;
}

}  // namespace srfcav
