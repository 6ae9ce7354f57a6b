// Small meshes for the metric tool's tests, made in code and written as GMF files (straight P2
// triangles of a square with moved interior vertices, straight P2 tetrahedra of a cube), and the
// run of the tool's program in a folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "highorder/qwk_nodes.hpp"
#include "meshio/gmflib.hpp"

namespace tarvol_meshes {

struct Mesh {
  int dim = 2;
  std::vector<double> crd;  // vertex i at 3i (slot 0 unused)
  std::vector<int> lin;     // linear elements, element e at e (dim + 1)
  std::vector<int> p2;      // P2 elements, element e at e G
  int nv() const { return static_cast<int>(crd.size() / 3) - 1; }
  int ne() const { return static_cast<int>(lin.size()) / (dim + 1) - 1; }
};

// The square [0,1]^2 cut into n x n cells of two triangles, interior vertices moved by up to a
// quarter cell, with P2 nodes at the edge midpoints (display node order).
inline Mesh square(int n, bool jitter = true) {
  Mesh m;
  m.dim = 2;
  m.crd.assign(3, 0.0);
  auto id = [&](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double x = double(i) / n, y = double(j) / n;
      if (jitter && i > 0 && j > 0 && i < n && j < n) {
        x += 0.25 / n * std::sin(7.0 * i + 3.0 * j);
        y += 0.25 / n * std::cos(5.0 * i - 2.0 * j);
      }
      m.crd.insert(m.crd.end(), {x, y, 0.0});
    }
  m.lin.assign(3, 0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      m.lin.insert(m.lin.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      m.lin.insert(m.lin.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  return m;
}

// The cube [0,1]^3 cut into n^3 cells of six tetrahedra.
inline Mesh cube(int n) {
  Mesh m;
  m.dim = 3;
  m.crd.assign(3, 0.0);
  auto id = [&](int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); };
  for (int l = 0; l <= n; ++l)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) m.crd.insert(m.crd.end(), {double(i) / n, double(j) / n, double(l) / n});
  static const int tets[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
  m.lin.assign(4, 0);
  for (int l = 0; l < n; ++l)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int c[8];
        for (int q = 0; q < 8; ++q) c[q] = id(i + (q & 1), j + ((q >> 1) & 1), l + ((q >> 2) & 1));
        for (const auto& t : tets) m.lin.insert(m.lin.end(), {c[t[0]], c[t[1]], c[t[2]], c[t[3]]});
      }
  return m;
}

// Adds the P2 nodes (shared edge midpoints) in the display node order.
inline void add_p2(Mesh& m) {
  const int d = m.dim, G = d == 2 ? 6 : 10;
  std::vector<double> ref(static_cast<std::size_t>(G) * (d + 1));
  qwk_setGeometry(d, 2, G, ref.data());
  std::map<std::pair<int, int>, int> mid;
  m.p2.assign(G, 0);
  for (int e = 1; e <= m.ne(); ++e) {
    const int* v = &m.lin[static_cast<std::size_t>(e) * (d + 1)];
    for (int q = 0; q < G; ++q) {
      int a = -1, b = -1;
      for (int r = 0; r <= d; ++r)
        if (ref[q * (d + 1) + r] > 0.25) (a < 0 ? a : b) = r;
      if (b < 0) {
        m.p2.push_back(v[a]);
        continue;
      }
      const auto key = std::minmax(v[a], v[b]);
      auto it = mid.find(key);
      if (it == mid.end()) {
        it = mid.emplace(key, m.nv() + 1).first;
        for (int c = 0; c < 3; ++c) m.crd.push_back(0.5 * (m.crd[3 * v[a] + c] + m.crd[3 * v[b] + c]));
      }
      m.p2.push_back(it->second);
    }
  }
}

// Writes the vertices and the linear (p2 false) or P2 elements; true when the file closed whole.
inline bool write(const Mesh& m, const std::string& name, bool p2) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, m.dim);
  if (!h) return false;
  bool ok = GmfSetKwd(h, GmfVertices, m.nv());
  for (int i = 1; ok && i <= m.nv(); ++i)
    ok = m.dim == 2 ? GmfSetLin(h, GmfVertices, m.crd[3 * i], m.crd[3 * i + 1], 0)
                    : GmfSetLin(h, GmfVertices, m.crd[3 * i], m.crd[3 * i + 1], m.crd[3 * i + 2], 0);
  const int s = p2 ? (m.dim == 2 ? 6 : 10) : m.dim + 1;
  const int kw = m.dim == 2 ? (p2 ? GmfTrianglesP2 : GmfTriangles) : (p2 ? GmfTetrahedraP2 : GmfTetrahedra);
  const std::vector<int>& el = p2 ? m.p2 : m.lin;
  ok = ok && GmfSetKwd(h, kw, m.ne());
  std::vector<std::int64_t> l(s + 1, 0);
  for (int e = 1; ok && e <= m.ne(); ++e) {
    for (int j = 0; j < s; ++j) l[j] = el[static_cast<std::size_t>(e) * s + j];
    ok = GmfSetLinVal(h, kw, l.data(), s + 1, nullptr, 0, nullptr, 0);
  }
  return GmfCloseMesh(h) && ok;
}

// Runs the tool in folder dir with standard input closed; its output and exit status.
inline std::pair<std::string, int> tool(const std::string& dir, const std::string& args) {
  const std::string cmd = "cd " + dir + " && " + std::string(VARDO_TARVOL) + " " + args + " > tool.log 2>&1 0<&-";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(dir + "/tool.log");
  std::stringstream s;
  s << in.rdbuf();
  return {s.str(), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
}

}  // namespace tarvol_meshes
