// The bench programs' input cube: the unit cube cut into n^3 cells of six Kuhn tetrahedra (all
// positively oriented), with two triangles per boundary square (references 1 to 6, x-, x+, y-, y+,
// z-, z+), written as a GMF mesh.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meshio/gmflib.hpp"

namespace bench {

// Tetrahedra of a mesh file (0 when it cannot be opened).
inline std::int64_t tetrahedra(const char* name) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (!h) return 0;
  const std::int64_t n = GmfStatKwd(h, GmfTetrahedra);
  GmfCloseMesh(h);
  return n;
}

// The six Kuhn tetrahedra of a unit cell, positively oriented: corner offsets (i, j, k) of their
// vertices, all around the diagonal from (0, 0, 0) to (1, 1, 1).
inline constexpr int kKuhn[6][4][3] = {
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}},
    {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}},
    {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {1, 1, 1}}};

inline int vid(int n, int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); }

// The 6 n^3 tetrahedra of the cube of n^3 cells into out (4 vertex numbers each, as vid numbers
// them), cell after cell in x, then y, then z.
inline void kuhn_tets(int n, int* out) {
  std::size_t t = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& d : kKuhn)
          for (const auto& o : d) out[t++] = vid(n, i + o[0], j + o[1], k + o[2]);
}

// A metric at the vertices of the cube of write_kuhn_cube(n): metric(i, j, k, m) fills the six values
// (m11 m12 m22 m13 m23 m33) at vertex (i, j, k).
template <class F>
void write_cube_metric(const char* name, int n, F metric) {
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  const int type = GmfSymMat;
  GmfSetKwd(h, GmfSolAtVertices, std::int64_t(n + 1) * (n + 1) * (n + 1), 1, &type);
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        double m[6];
        metric(i, j, k, m);
        GmfSetLin(h, GmfSolAtVertices, m);
      }
  GmfCloseMesh(h);
}

// The isotropic metric of the domain-split benches: sizes from h0 at x = 0 to 2 h0 at x = 1.
inline void write_graded_metric(const char* name, int n, double h0) {
  write_cube_metric(name, n, [n, h0](int i, int, int, double* m) {
    const double s = h0 * (1.0 + double(i) / n), q = 1 / (s * s);
    m[0] = q, m[1] = 0, m[2] = q, m[3] = 0, m[4] = 0, m[5] = q;
  });
}

// The program beside the bench folder: <bench dir>/../vardo.a ("" when the bench's path is unknown).
inline std::string exe_beside() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  const std::string path(self);
  return path.substr(0, path.rfind('/')) + "/../vardo.a";
}

// The cube of n^3 cells in memory: 3 coordinates per vertex, 4 vertex numbers per tetrahedron and
// 4 integers per triangle (three vertices counter-clockwise from outside, then the reference).
struct KuhnCube {
  int np = 0, ne = 0, nf = 0;
  std::vector<double> coord;
  std::vector<int> tets, tris;
};

inline KuhnCube kuhn_cube(int n) {
  KuhnCube c;
  c.np = (n + 1) * (n + 1) * (n + 1);
  c.coord.reserve(3 * std::size_t(c.np));
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) c.coord.insert(c.coord.end(), {double(i) / n, double(j) / n, double(k) / n});
  c.ne = 6 * n * n * n;
  c.tets.resize(4 * std::size_t(c.ne));
  kuhn_tets(n, c.tets.data());
  auto quad = [&](int a, int b, int cc, int d, int ref) {  // counter-clockwise from outside
    c.tris.insert(c.tris.end(), {a, b, cc, ref, a, cc, d, ref});
  };
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q) {
      quad(vid(n, 0, p, q), vid(n, 0, p, q + 1), vid(n, 0, p + 1, q + 1), vid(n, 0, p + 1, q), 1);
      quad(vid(n, n, p, q), vid(n, n, p + 1, q), vid(n, n, p + 1, q + 1), vid(n, n, p, q + 1), 2);
      quad(vid(n, p, 0, q), vid(n, p + 1, 0, q), vid(n, p + 1, 0, q + 1), vid(n, p, 0, q + 1), 3);
      quad(vid(n, p, n, q), vid(n, p, n, q + 1), vid(n, p + 1, n, q + 1), vid(n, p + 1, n, q), 4);
      quad(vid(n, p, q, 0), vid(n, p, q + 1, 0), vid(n, p + 1, q + 1, 0), vid(n, p + 1, q, 0), 5);
      quad(vid(n, p, q, n), vid(n, p + 1, q, n), vid(n, p + 1, q + 1, n), vid(n, p, q + 1, n), 6);
    }
  c.nf = int(c.tris.size() / 4);
  return c;
}

// The cube of n^3 cells written as a GMF mesh, scaled to the side `side`.
inline void write_kuhn_cube(const char* name, int n, double side = 1.0) {
  const KuhnCube c = kuhn_cube(n);
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  GmfSetKwd(h, GmfVertices, std::int64_t(c.np));
  for (int v = 0; v < c.np; ++v) {
    const double* x = &c.coord[3 * std::size_t(v)];
    GmfSetLin(h, GmfVertices, side * x[0], side * x[1], side * x[2], 0);
  }
  GmfSetKwd(h, GmfTetrahedra, std::int64_t(c.ne));
  for (int e = 0; e < c.ne; ++e) {
    const int* t = &c.tets[4 * std::size_t(e)];
    GmfSetLin(h, GmfTetrahedra, t[0], t[1], t[2], t[3], 1);
  }
  GmfSetKwd(h, GmfTriangles, std::int64_t(c.nf));
  for (int f = 0; f < c.nf; ++f) {
    const int* t = &c.tris[4 * std::size_t(f)];
    GmfSetLin(h, GmfTriangles, t[0], t[1], t[2], t[3]);
  }
  GmfCloseMesh(h);
}

}  // namespace bench
