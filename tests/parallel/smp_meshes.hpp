// Meshes on the partitioner's 1-based arrays (row 0 unused) for the parallel tests, built from the
// shared fixture cubes or in code, with their neighbours, and the test's own checks of a partition.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "fixtures/meshes.hpp"

namespace smptest {

struct PMesh {
  int dim = 3, nodes = 4, np = 0, ne = 0;
  std::vector<double> crd{0, 0, 0};  // 3 per vertex, vertex 0 unused
  std::vector<int32_t> elem{0, 0, 0, 0}, neigh{0, 0, 0, 0};
  int add_vertex(double x, double y, double z) {
    crd.insert(crd.end(), {x, y, z});
    return ++np;
  }
  int add_elem(int a, int b, int c, int d = 0) {
    elem.insert(elem.end(), {a, b, c, d});
    neigh.insert(neigh.end(), {0, 0, 0, 0});
    return ++ne;
  }
  const int32_t* row(int e) const { return &elem[4 * std::size_t(e)]; }
  int32_t& nb(int e, int j) { return neigh[4 * std::size_t(e) + std::size_t(j)]; }
};

// Face neighbours of tetrahedra (face j opposite vertex j); a face on the boundary gets 0, or -f
// with f counting the boundary faces from 1 when `numbered`.
inline void tet_neighbours(PMesh& m, bool numbered = false) {
  std::vector<std::pair<std::array<int, 3>, int>> faces;  // sorted vertices, 4 e + j
  for (int e = 1; e <= m.ne; ++e)
    for (int j = 0; j < 4; ++j) {
      std::array<int, 3> f;
      for (int i = 0, n = 0; i < 4; ++i)
        if (i != j) f[std::size_t(n++)] = m.row(e)[i];
      std::sort(f.begin(), f.end());
      faces.push_back({f, 4 * e + j});
    }
  std::sort(faces.begin(), faces.end());
  int nbdy = 0;
  for (std::size_t i = 0; i < faces.size();) {
    if (i + 1 < faces.size() && faces[i].first == faces[i + 1].first) {
      m.neigh[std::size_t(faces[i].second)] = faces[i + 1].second / 4;
      m.neigh[std::size_t(faces[i + 1].second)] = faces[i].second / 4;
      i += 2;
    } else {
      m.neigh[std::size_t(faces[i].second)] = numbered ? -(++nbdy) : 0;
      i += 1;
    }
  }
}

// Edge neighbours of triangles (edge j opposite vertex j): a shared edge names the other triangle,
// an edge of three or more triangles the next one of its cycle, negated (in triangle order).
inline void tri_neighbours(PMesh& m) {
  std::map<std::pair<int, int>, std::vector<int>> edges;  // 4 e + j per edge
  for (int e = 1; e <= m.ne; ++e)
    for (int j = 0; j < 3; ++j) {
      const int a = m.row(e)[(j + 1) % 3], b = m.row(e)[(j + 2) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back(4 * e + j);
    }
  for (const auto& [key, list] : edges) {
    if (list.size() == 2) {
      m.neigh[std::size_t(list[0])] = list[1] / 4;
      m.neigh[std::size_t(list[1])] = list[0] / 4;
    } else if (list.size() > 2) {
      for (std::size_t i = 0; i < list.size(); ++i)
        m.neigh[std::size_t(list[i])] = -(list[(i + 1) % list.size()] / 4);
    }
  }
}

// The fixture cube [0,n]^3 (6 n^3 tetrahedra), shifted by `dx` along x, appended to m.
inline void add_cube(PMesh& m, int n, double dx = 0) {
  const fixtures::TetMesh c = fixtures::cube(n);
  const int base = m.np;
  for (int v = 0; v < c.np; ++v)
    m.add_vertex(c.coord[3 * std::size_t(v)] + dx, c.coord[3 * std::size_t(v) + 1], c.coord[3 * std::size_t(v) + 2]);
  for (int e = 0; e < c.ne; ++e) {
    const int* t = &c.intmat[4 * std::size_t(e)];
    m.add_elem(base + t[0], base + t[1], base + t[2], base + t[3]);
  }
}

inline PMesh cube(int n) {
  PMesh m;
  add_cube(m, n);
  tet_neighbours(m);
  return m;
}

// Two cubes [0,n]^3 that do not touch.
inline PMesh two_cubes(int n) {
  PMesh m;
  add_cube(m, n);
  add_cube(m, n, 2.0 * n);
  tet_neighbours(m);
  return m;
}

// The unstructured fixture cube (6 or 12 tetrahedra per cell, refined `levels` times).
inline PMesh irregular_cube(int n, int levels, unsigned seed) {
  const fixtures::TetMesh c = fixtures::irregular_cube(n, levels, seed);
  PMesh m;
  for (int v = 0; v < c.np; ++v)
    m.add_vertex(c.coord[3 * std::size_t(v)], c.coord[3 * std::size_t(v) + 1], c.coord[3 * std::size_t(v) + 2]);
  for (int e = 0; e < c.ne; ++e) {
    const int* t = &c.intmat[4 * std::size_t(e)];
    m.add_elem(t[0], t[1], t[2], t[3]);
  }
  tet_neighbours(m);
  return m;
}

// A chain of n tetrahedra (i, i+1, i+2, i+3): tetrahedron i shares one face with i - 1 and i + 1.
inline PMesh chain(int n) {
  PMesh m;
  for (int i = 0; i < n + 3; ++i) m.add_vertex(i, (i % 2) * 1.0, (i % 3) * 1.0);
  for (int i = 1; i <= n; ++i) m.add_elem(i, i + 1, i + 2, i + 3);
  tet_neighbours(m);
  return m;
}

// A square grid of n x n cells cut into 2 n^2 triangles in the plane z = 0 (dimension dim).
inline PMesh square(int n, int dim = 2) {
  PMesh m;
  m.dim = dim;
  m.nodes = 3;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m.add_vertex(i, j, 0);
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      m.add_elem(id(i, j), id(i + 1, j), id(i + 1, j + 1));
      m.add_elem(id(i, j), id(i + 1, j + 1), id(i, j + 1));
    }
  tri_neighbours(m);
  return m;
}

// Three sheets of 2 n triangles each (dimension 3) meeting along the edge (1, 2): sheet s leaves
// the edge in its own direction, n cells deep.
inline PMesh three_sheets(int n) {
  PMesh m;
  m.dim = 3;
  m.nodes = 3;
  const int a = m.add_vertex(0, 0, 0), b = m.add_vertex(0, 0, 1);
  const double dirs[3][2] = {{1, 0}, {-0.5, 0.8}, {-0.5, -0.8}};
  for (const auto& d : dirs) {
    int pa = a, pb = b;
    for (int c = 1; c <= n; ++c) {
      const int qa = m.add_vertex(c * d[0], c * d[1], 0), qb = m.add_vertex(c * d[0], c * d[1], 1);
      m.add_elem(pa, qa, qb);
      m.add_elem(pa, qb, pb);
      pa = qa;
      pb = qb;
    }
  }
  tri_neighbours(m);
  return m;
}

// Number of face-connected pieces of partition k (the walk of the test, by face neighbours and
// non-manifold cycles alike: every non-zero entry links two elements).
inline int pieces(const PMesh& m, const std::vector<int32_t>& part, int k) {
  std::vector<char> seen(std::size_t(m.ne) + 1, 0);
  std::vector<int> stack;
  int count = 0;
  const int nf = m.nodes == 3 ? 3 : 4;
  for (int s = 1; s <= m.ne; ++s) {
    if (part[std::size_t(s)] != k || seen[std::size_t(s)]) continue;
    ++count;
    seen[std::size_t(s)] = 1;
    stack.assign(1, s);
    while (!stack.empty()) {
      const int e = stack.back();
      stack.pop_back();
      for (int j = 0; j < nf; ++j) {
        int n = m.neigh[4 * std::size_t(e) + std::size_t(j)];
        if (n < 0 && m.nodes == 3) n = -n;
        if (n <= 0 || part[std::size_t(n)] != k || seen[std::size_t(n)]) continue;
        seen[std::size_t(n)] = 1;
        stack.push_back(n);
      }
    }
  }
  return count;
}

// Positive random works, the same for the same seed; entry 0 unused.
inline std::vector<double> random_work(int ne, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(0.5, 2.0);
  std::vector<double> w(std::size_t(ne) + 1, 0.0);
  for (int e = 1; e <= ne; ++e) w[std::size_t(e)] = d(gen);
  return w;
}

}  // namespace smptest
