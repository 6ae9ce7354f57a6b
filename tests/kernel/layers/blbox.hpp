// A one-layer box on a wall for the tests of the layer swaps and the layer adaptation: its mesh,
// layer colours and interface made in code.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "blmesh.hpp"
#include "fixtures/patches.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_msh.hpp"

namespace blmesh {

// A box on a wall of 2 x 2 squares (z = 0, each square cut into two triangles): one
// layer up to z = 0.5 whose top points are shifted by `shear` along x, then the volume up to z =
// 1.5 (shifted alike). Each triangular prism is cut into three tetrahedra, the diagonal of each
// side quadrilateral through its lowest-numbered corner; the layer is colour 2, the volume above
// colour 3, the interface the tops of the layer's prisms. Points: the wall 1..9, the layer's top
// 10..18 (10 + k above 1 + k), the top of the box 19..27.
struct LayeredBox {
  msh m;
  BlTables t;
  BlRun run;
  BlInsCtx c;
  std::vector<int> iblref = {0, 1, 0, 0, 0, 0, 0};
  int nlayer = 0;  // tetrahedra 1..nlayer are the layer's

  // The wall 1, the sides y = 0 and y = 2 references 2 and 3, the top 4, the (sheared) sides of
  // the smaller and the larger x 5 and 6: their meeting edges are ridges.
  static int side_ref(const double* g) {
    return g[2] < 1e-9 ? 1 : g[1] < 1e-9 ? 2 : g[1] > 2 - 1e-9 ? 3 : g[2] > 1.5 - 1e-9 ? 4 : g[0] < 1 ? 5 : 6;
  }
  static int node(int i, int j, int level) { return 1 + i + 3 * j + 9 * level; }

  explicit LayeredBox(double shear) {
    std::vector<double> coord;
    const double z[3] = {0.0, 0.5, 1.5};
    for (int level = 0; level < 3; ++level)
      for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i) coord.insert(coord.end(), {i + (level > 0 ? shear : 0.0), double(j), z[level]});
    std::vector<int> tets;
    std::vector<std::array<int, 3>> tops;
    for (int level = 0; level < 2; ++level)
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
          for (const auto& tri : {std::array<int, 3>{node(i, j, level), node(i + 1, j, level), node(i + 1, j + 1, level)},
                                  std::array<int, 3>{node(i, j, level), node(i + 1, j + 1, level), node(i, j + 1, level)}}) {
            std::array<int, 3> b = tri;
            std::sort(b.begin(), b.end());
            const int a = b[0], bb = b[1], cc = b[2], A = a + 9, B = bb + 9, C = cc + 9;
            tets.insert(tets.end(), {a, bb, cc, C, a, bb, B, C, a, A, B, C});
            if (level == 0) tops.push_back({A, B, C});
          }
    nlayer = int(tets.size()) / 8;
    blmesh::fill(m, fixtures::patch::build_patch_mesh(coord, tets, std::vector<int>(tets.size() / 4, 1), side_ref), 6,
                 1, 4);
    room();
    point_types();
    for (int e = 1; e <= m.nelem; ++e) m.coltet[e - 1] = e <= nlayer ? 2 : 3;
    run.coltyp = {0, 1, 2, 1};
    run.reflay[1] = 2;
    t.allocate(64, m.npmax, m.nfamax);
    for (int p = 1; p <= 9; ++p) t.laypoi.v()[p] = 1, t.laypoi.v()[p + 9] = 2, t.iparent.v()[p + 9] = p;
    // the interface: the top of each layer prism on its third tetrahedron (ordered as that
    // tetrahedron's local face), linked across its edges
    const Cols<int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
    t.nfabo = int(tops.size());
    for (int f = 1; f <= t.nfabo; ++f) {
      for (int k = 1; k <= 3; ++k) bf(k, f) = tops[std::size_t(f - 1)][std::size_t(k - 1)], t.fagerm.v()[bf(k, f)] = f;
      bf(4, f) = 3 * f;
      lv(4, f) = face_of(3 * f, f);
      for (int k = 1; k <= 3; ++k) bf(k, f) = tet(3 * f)[kTetFace[lv(4, f) - 1][k - 1] - 1];
    }
    for (int f = 1; f <= t.nfabo; ++f)
      for (int k = 1; k <= 3; ++k) {
        const int a = bf(k % 3 + 1, f), b = bf((k + 1) % 3 + 1, f);
        for (int g = 1; g <= t.nfabo; ++g)
          if (g != f && std::count(&bf(1, g), &bf(1, g) + 3, a) && std::count(&bf(1, g), &bf(1, g) + 3, b)) lv(k, f) = g;
      }
    const Vec1<const int> coltyp(run.coltyp.data() + 1);
    blsetbase_(m.npoin, coltyp, m.nelem, Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
               Vec1<const int>(m.coltet), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib), Vec1<int>(m.base),
               t.fbase.v());
    for (int e = 1; e <= m.nelem; ++e) m.helem[e - 1] = height(e);
    make_insctx_(c, m, t, coltyp, Vec1<const int>(iblref.data() + 1), 2, 1);
  }

  void room() { blmesh::room(m, 4); }
  // The type of every boundary point from the references of its triangles (one: surface point 2
  // with that side's unit normal (b - a) x (c - a) in its real record; two: line point 1; more:
  // corner 0).
  void point_types() {
    for (int p = 1; p <= m.npoin; ++p) {
      const int b = m.lpoib[p - 1];
      if (b <= 0) continue;
      std::vector<int> refs;
      double n[3] = {0, 0, 0};
      for (int f = 1; f <= m.nface; ++f) {
        const int* v = m.bface + 4 * std::size_t(f - 1);
        if (std::count(v, v + 3, p) == 0) continue;
        if (std::count(refs.begin(), refs.end(), m.lfasu[f - 1]) == 0) refs.push_back(m.lfasu[f - 1]);
        double e[2][3];
        for (int k = 0; k < 3; ++k)
          for (int j = 0; j < 2; ++j)
            e[j][k] = m.coord[3 * std::size_t(v[j + 1] - 1) + std::size_t(k)] -
                      m.coord[3 * std::size_t(v[0] - 1) + std::size_t(k)];
        n[0] = e[0][1] * e[1][2] - e[0][2] * e[1][1], n[1] = e[0][2] * e[1][0] - e[0][0] * e[1][2],
        n[2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
      }
      const int type = refs.size() == 1 ? 2 : refs.size() == 2 ? 1 : 0;
      m.bconi[6 * std::size_t(b - 1) + 3] = type;
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int k = 0; k < 3 && type == 2; ++k) m.bconr[5 * std::size_t(b - 1) + 2 + std::size_t(k)] = n[k] / len;
    }
  }

  const int* tet(int e) const { return m.intmat + 4 * std::size_t(e - 1); }
  bool has(int e, int p) const { return std::count(tet(e), tet(e) + 4, p) == 1; }
  // The local face of tetrahedron e that holds the vertices of interface face f (0 none).
  int face_of(int e, int f) const {
    const Cols<const int> bf = t.bfabo.c(4);
    for (int k = 1; k <= 4; ++k) {
      int in = 0;
      for (const int j : kTetFace[k - 1]) in += std::count(&bf(1, f), &bf(1, f) + 3, tet(e)[j - 1]) > 0;
      if (in == 3) return k;
    }
    return 0;
  }
  double height(int e) const {
    double v6 = 0.0, h2 = -1.0;
    int flag = 0, nneg = 0;
    voltetloc3_(1, 1, Cols<const int>(tet(e), 4), Cols<const double>(m.coord, 3), Vec1<double>(&v6), flag, nneg, h2,
                0.0);
    return h2;
  }
  // The smallest stored height of the live layer tetrahedra, and whether a live one holds (a, b).
  double layer_hmin() const {
    double h = 1e30;
    for (int e = 1; e <= m.nelem; ++e)
      if (tet(e)[0] > 0 && m.coltet[e - 1] == 2) h = std::min(h, m.helem[e - 1]);
    return h;
  }
  bool edge(int a, int b) const {
    for (int e = 1; e <= m.nelem; ++e)
      if (tet(e)[0] > 0 && has(e, a) && has(e, b)) return true;
    return false;
  }
  double volume() const { return blmesh::volume(m); }
};

}  // namespace blmesh
