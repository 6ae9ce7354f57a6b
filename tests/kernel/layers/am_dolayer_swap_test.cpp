// The swaps between layers on a real mesh and interface: each re-connection goes through the
// layer cavity insertion.
#include "kernel/layers/am_dolayer_swap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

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
    for (int e = 1; e <= m.nelem; ++e) m.coltet[e - 1] = e <= nlayer ? 2 : 3;
    run.coltyp = {0, 1, 2, 1};
    run.reflay[1] = 2;
    t.allocate(64, m.npmax, m.nfamax);
    for (int p = 1; p <= 9; ++p) t.laypoi.v()[p] = 1, t.laypoi.v()[p + 9] = 2, t.iparent.v()[p + 9] = p;
    // the interface: the top of each layer prism on its third tetrahedron, linked across its edges
    const Cols<int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
    t.nfabo = int(tops.size());
    for (int f = 1; f <= t.nfabo; ++f) {
      for (int k = 1; k <= 3; ++k) bf(k, f) = tops[std::size_t(f - 1)][std::size_t(k - 1)], t.fagerm.v()[bf(k, f)] = f;
      bf(4, f) = 3 * f;
      lv(4, f) = face_of(3 * f, f);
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

}  // namespace

TEST(LayerSwapWiring, LongDiagonalsAreReconnectedThroughTheLayerCavity) {
  readers::InDir dir("layer_swap_wiring");  // a failing check writes its debug mesh
  LayeredBox q(0.6);
  const double v0 = q.volume(), h0 = q.layer_hmin();
  const int nelem0 = q.m.nelem, nfabo0 = q.t.nfabo;
  ASSERT_NEAR(v0, 6.0, 1e-12);
  const auto [out, code] = capture::captured([&] { am_dolayerswap_(q.c, q.run, 1); });
  ASSERT_EQ(code, -1) << out;
  // each diagonal re-connected (the insertion accepted it) gives way to the other diagonal of its
  // quadrilateral; a refused one stays
  const std::string key = "am_swapbllay : this edge is a candidate : ";
  int nswap = 0;
  for (std::size_t p = out.find(key); p != std::string::npos;) {
    const std::size_t next = out.find(key, p + 1);
    const std::string block = out.substr(p, next == std::string::npos ? std::string::npos : next - p);
    p = next;
    if (!capture::has(block, "insblcavity done. ierro           0")) continue;
    std::istringstream in(block.substr(key.size()));
    int a = 0, b = 0;
    in >> a >> b;
    const int w = std::min(a, b), top = std::max(a, b);  // a wall point and a point of the layer's top
    EXPECT_FALSE(q.edge(a, b)) << a << " " << b;
    EXPECT_TRUE(q.edge(w + 9, top - 9)) << a << " " << b;
    ++nswap;
  }
  EXPECT_GT(nswap, 0) << out;
  EXPECT_EQ(nswap, capture::count_of(out, "insblcavity done. ierro")) << out;  // none refused
  EXPECT_FALSE(capture::has(out, "inconsistent colpoi")) << out;
  EXPECT_FALSE(capture::has(out, "does not belong to same BL layer")) << out;
  EXPECT_GT(q.m.nelem, nelem0);
  EXPECT_NEAR(q.volume(), v0, 1e-12);
  EXPECT_GE(q.layer_hmin(), h0);  // every swap thickens its shell, the others are untouched
  for (int e = 1; e <= q.m.nelem; ++e) {  // new tetrahedra of the layer's colour, neighbours alive and pointing back
    if (q.tet(e)[0] <= 0) continue;
    if (e > nelem0) {
      EXPECT_EQ(q.m.coltet[e - 1], 2) << e;
    }
    for (int j = 0; j < 4; ++j) {
      const int g = q.m.esuel[4 * std::size_t(e - 1) + std::size_t(j)];
      if (g <= 0) continue;
      EXPECT_GT(q.tet(g)[0], 0) << e << " " << g;
      EXPECT_EQ(std::count(q.m.esuel + 4 * std::size_t(g - 1), q.m.esuel + 4 * std::size_t(g), e), 1) << e << " " << g;
    }
  }
  // the interface keeps its faces, each on a live layer tetrahedron facing the volume above
  EXPECT_EQ(q.t.nfabo, nfabo0);
  const Cols<const int> bf = q.t.bfabo.c(4), lv = q.t.levoi.c(4);
  const BlItfMesh view = itfmesh_(q.m, Vec1<const int>(q.run.coltyp.data() + 1));
  for (int f = 1; f <= q.t.nfabo; ++f) {
    int ierr = -1;
    chkitffa_("test", view, q.c.itf, f, ierr);
    EXPECT_EQ(ierr, 0) << f;
    const int e = bf(4, f);
    ASSERT_GT(e, 0) << f;
    EXPECT_EQ(lv(4, f), q.face_of(e, f)) << f;
    const int across = q.m.esuel[4 * std::size_t(e - 1) + std::size_t(lv(4, f) - 1)];
    ASSERT_GT(across, 0) << f;
    EXPECT_EQ(q.m.coltet[across - 1], 3) << f;
  }
}
