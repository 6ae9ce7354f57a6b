#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gridlib/ug/ug_scratch.hpp"
#include "gridlib/ug3/ug3_qualtest.hpp"

using fixtures::VolumeGrid;

namespace {

// The face map of a grid and its lists, freed at the end.
struct FaceMapBuild {
  int ntface = 0, nqface = 0;
  int *tface = nullptr, *qface = nullptr;
  FaceMapBuild() = default;
  FaceMapBuild(const FaceMapBuild&) = delete;
  FaceMapBuild& operator=(const FaceMapBuild&) = delete;
  ~FaceMapBuild() {
    ug_free(tface);
    ug_free(qface);
  }
  int build(const VolumeGrid& g, const std::vector<int>& ibcibf = {}, int split = 0) {
    return ug3_face_map(g.nbface, g.nquad, g.nelem, g.nelemc5, g.nelemc6, g.nelemc8, split, &ntface, &nqface,
                        ibcibf.empty() ? nullptr : ibcibf.data(), g.inibf.data(), g.iniq.data(), g.iniel.data(),
                        g.inielc5.data(), g.inielc6.data(), g.inielc8.data(), nullptr, nullptr, &tface, &qface);
  }
  const int* t(int f) const { return tface + 6 * f; }
  const int* q(int f) const { return qface + 7 * f; }
};

// The faces of a side (element number in the map's numbering, or -f for a boundary face), each in
// the side's own order.
std::vector<std::vector<int>> side_faces(const VolumeGrid& g, int side, bool quad) {
  if (side < 0) {
    const int f = -side;
    if (quad) return {{g.iniq[4 * f], g.iniq[4 * f + 1], g.iniq[4 * f + 2], g.iniq[4 * f + 3]}};
    return {{g.inibf[3 * f], g.inibf[3 * f + 1], g.inibf[3 * f + 2]}};
  }
  VolumeGrid one;
  int e = side;
  if (e <= g.nelem) {
    one.iniel.insert(one.iniel.end(), &g.iniel[4 * e], &g.iniel[4 * e] + 4), one.nelem = 1;
  } else if ((e -= g.nelem) <= g.nelemc5) {
    one.inielc5.insert(one.inielc5.end(), &g.inielc5[5 * e], &g.inielc5[5 * e] + 5), one.nelemc5 = 1;
  } else if ((e -= g.nelemc5) <= g.nelemc6) {
    one.inielc6.insert(one.inielc6.end(), &g.inielc6[6 * e], &g.inielc6[6 * e] + 6), one.nelemc6 = 1;
  } else {
    e -= g.nelemc6;
    one.inielc8.insert(one.inielc8.end(), &g.inielc8[8 * e], &g.inielc8[8 * e] + 8), one.nelemc8 = 1;
  }
  fixtures::mixed_boundary(one);  // its faces, reversed: turn them back
  std::vector<std::vector<int>> out;
  for (int f = 1; f <= one.nbface; ++f)
    if (!quad) out.push_back({one.inibf[3 * f], one.inibf[3 * f + 2], one.inibf[3 * f + 1]});
  for (int f = 1; f <= one.nquad; ++f)
    if (quad) out.push_back({one.iniq[4 * f], one.iniq[4 * f + 3], one.iniq[4 * f + 2], one.iniq[4 * f + 1]});
  return out;
}

// +1 when the side side_holds_face the face in the given order (up to rotation), -1 reversed, 0 not at all.
int side_holds_face(const VolumeGrid& g, int side, const std::vector<int>& face) {
  for (std::vector<int> f : side_faces(g, side, face.size() == 4)) {
    for (int turn = 0; turn < 2; ++turn) {
      for (std::size_t r = 0; r < f.size(); ++r) {
        if (f == face) return turn == 0 ? 1 : -1;
        std::rotate(f.begin(), f.begin() + 1, f.end());
      }
      std::reverse(f.begin(), f.end());
    }
  }
  return 0;
}

// Every face of a grid given its whole boundary is paired: each side side_holds_face it, entry 3 in the
// stored order and entry 4 reversed; each element has all its faces and each boundary face one.
void expect_every_face_paired(const VolumeGrid& g, const FaceMapBuild& m) {
  std::map<int, int> uses, quad_uses;  // boundary triangles and quads are both numbered from -1
  for (int f = 1; f <= m.ntface; ++f) {
    const int* r = m.t(f);
    std::vector<int> nodes(r, r + 3);
    EXPECT_TRUE(nodes[0] < nodes[1] && nodes[1] < nodes[2]) << "face " << f;
    EXPECT_EQ(side_holds_face(g, r[3], nodes), 1) << "face " << f;
    EXPECT_EQ(side_holds_face(g, r[4], nodes), -1) << "face " << f;
    EXPECT_EQ(r[5], 0);
    ++uses[r[3]], ++uses[r[4]];
  }
  for (int f = 1; f <= m.nqface; ++f) {
    const int* r = m.q(f);
    std::vector<int> nodes(r, r + 4);
    EXPECT_TRUE(nodes[0] < std::min({nodes[1], nodes[2], nodes[3]}) && nodes[1] < nodes[3]) << "quad " << f;
    EXPECT_EQ(side_holds_face(g, r[4], nodes), 1) << "quad " << f;
    EXPECT_EQ(side_holds_face(g, r[5], nodes), -1) << "quad " << f;
    ++(r[4] < 0 ? quad_uses : uses)[r[4]], ++(r[5] < 0 ? quad_uses : uses)[r[5]];
  }
  const int nfaces[4] = {4, 5, 5, 6};
  int e = 0;
  for (int kind = 0; kind < 4; ++kind)
    for (int k = 1; k <= ug3qual::count(g, kind); ++k) EXPECT_EQ(uses[++e], nfaces[kind]) << "element " << e;
  for (int f = 1; f <= g.nbface; ++f) EXPECT_EQ(uses[-f], 1) << "triangle " << f;
  for (int f = 1; f <= g.nquad; ++f) EXPECT_EQ(quad_uses[-f], 1) << "quad " << f;
}

}  // namespace

TEST(Ug3FaceMap, GridsWithTheirWholeBoundaryPairEveryFace) {
  struct Case {
    const char* what;
    VolumeGrid g;
  };
  std::vector<Case> cases = {
      {"two tetrahedra", fixtures::two_tetrahedra()},
      {"jittered cube of tetrahedra", fixtures::cube_six(3, 0.12)},
      {"hexahedra", fixtures::block_grid(8, 2)},
      {"prisms", fixtures::block_grid(6, 2)},
      {"pyramids", fixtures::block_grid(5, 2)},
  };
  {
    ugtest::Scratch scratch("Ug3FaceMap.Ball");
    VolumeGrid ball = fixtures::gmsh_ball(0.4);
    if (ball.nelem > 0) cases.push_back({"unstructured ball", ball});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaceMapBuild m;
    ASSERT_EQ(m.build(c.g), 0);
    const int all_t = 4 * c.g.nelem + 4 * c.g.nelemc5 + 2 * c.g.nelemc6 + c.g.nbface;
    const int all_q = c.g.nelemc5 + 3 * c.g.nelemc6 + 6 * c.g.nelemc8 + c.g.nquad;
    EXPECT_EQ(m.ntface, all_t / 2);
    EXPECT_EQ(m.nqface, all_q / 2);
    expect_every_face_paired(c.g, m);
  }
  // of two tetrahedra sharing a face, the one whose local order is a rotation of the increasing order
  // is entry 3
  VolumeGrid g = fixtures::two_tetrahedra();
  FaceMapBuild m;
  ASSERT_EQ(m.build(g), 0);
  int shared = 0;
  for (int f = 1; f <= m.ntface; ++f) {
    const int* r = m.t(f);
    if (r[3] <= 0 || r[4] <= 0) continue;
    ++shared;
    EXPECT_EQ(std::set<int>({r[3], r[4]}), std::set<int>({1, 2}));
    EXPECT_EQ(std::vector<int>(r, r + 3), std::vector<int>({2, 3, 4}));
    EXPECT_EQ(side_holds_face(g, r[3], {2, 3, 4}), 1);
  }
  EXPECT_EQ(shared, 1);
}

TEST(Ug3FaceMap, OpenFacesSplitQuadsAndTransparentFaces) {
  // element faces with no boundary face given stay single-sided, their flag as entry 4
  {
    VolumeGrid g = fixtures::two_tetrahedra();
    g.nbface = 0;
    FaceMapBuild m;
    ASSERT_EQ(m.build(g), 0);
    EXPECT_EQ(m.ntface, 7);
    int single = 0;
    for (int f = 1; f <= m.ntface; ++f) {
      const int* r = m.t(f);
      if (side_holds_face(g, r[3], {r[0], r[1], r[2]}) == 0) continue;
      if (r[4] == 0 || r[4] == 1) {
        ++single;
        EXPECT_EQ(side_holds_face(g, r[3], {r[0], r[1], r[2]}), r[4] == 0 ? 1 : -1);
      }
    }
    EXPECT_GE(single, 6);
  }
  // a pyramid base covered by two tetrahedron faces leaves the quad list; its triangles name it
  {
    VolumeGrid g = fixtures::unit_pyramid(1.0);
    const int below = g.add_node(0.5, 0.5, -1.0);
    g.add_tet(1, 2, 5, below);
    g.add_tet(1, 5, 4, below);
    FaceMapBuild m;
    ASSERT_EQ(m.build(g), 0);
    EXPECT_EQ(m.nqface, 0);
    int covering = 0;
    for (int f = 1; f <= m.ntface; ++f) {
      const int* r = m.t(f);
      if (r[4] != g.nelem + 1) continue;
      ++covering;
      EXPECT_TRUE(r[3] == 1 || r[3] == 2);
      EXPECT_EQ(r[0], std::min({r[0], r[1], r[2]}));
      EXPECT_EQ(side_holds_face(g, r[3], {r[0], r[1], r[2]}), 1);  // in its own element's order
    }
    EXPECT_EQ(covering, 2);
  }
  // prisms against tetrahedra: the side of the first prism on x = 1 covered by two tetrahedron faces
  {
    VolumeGrid g = fixtures::block_grid(6, 1);
    auto at = [&](int i, int j, int k) {
      if (i == 1) return (k * 2 + j) * 2 + 2;  // the prisms' nodes on x = 1
      for (int v = 9; v <= g.nnode; ++v)
        if (g.x[3 * v] == 2 && g.x[3 * v + 1] == j && g.x[3 * v + 2] == k) return v;
      return g.add_node(2, j, k);
    };
    static const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& p : perm) {
      int c[3] = {1, 0, 0}, path[4];
      path[0] = at(1, 0, 0);
      for (int s = 0; s < 3; ++s) {
        ++c[p[s]];
        path[s + 1] = at(c[0], c[1], c[2]);
      }
      g.add_tet(path[0], path[1], path[2], path[3]);
    }
    VolumeGrid all = g;
    all.nbface = all.nquad = 0;
    all.inibf.assign(3, 0), all.iniq.assign(4, 0), all.btri_id.assign(1, 0), all.bquad_id.clear();
    fixtures::mixed_boundary(all);
    g = all;
    g.nbface = g.nquad = 0;
    g.inibf.assign(3, 0), g.iniq.assign(4, 0), g.btri_id.assign(1, 0), g.bquad_id.clear();
    auto inner = [&](const int* n, int k) {  // a face on x = 1 lies between the prisms and the tetrahedra
      for (int v = 0; v < k; ++v)
        if (all.x[3 * n[v]] != 1.0) return false;
      return true;
    };
    for (int f = 1; f <= all.nbface; ++f)
      if (!inner(&all.inibf[3 * f], 3)) g.add_tria(all.inibf[3 * f], all.inibf[3 * f + 1], all.inibf[3 * f + 2]);
    for (int f = 1; f <= all.nquad; ++f)
      if (!inner(&all.iniq[4 * f], 4))
        g.add_quad(all.iniq[4 * f], all.iniq[4 * f + 1], all.iniq[4 * f + 2], all.iniq[4 * f + 3]);
    FaceMapBuild m;
    ASSERT_EQ(m.build(g), 0);
    int covering = 0;
    for (int f = 1; f <= m.ntface; ++f) {
      const int* r = m.t(f);
      EXPECT_EQ(side_holds_face(g, r[3], {r[0], r[1], r[2]}), 1) << f;
      if (!(r[3] >= 1 && r[3] <= g.nelem && r[4] > g.nelem)) {
        EXPECT_EQ(side_holds_face(g, r[4], {r[0], r[2], r[1]}), 1) << f;
        continue;
      }
      ++covering;  // a tetrahedron face against a prism side
      bool on_side = false;  // the prism's quadrilateral on x = 1 holds the triangle's nodes
      for (const auto& q : side_faces(g, r[4], true))
        on_side = on_side || (std::count(q.begin(), q.end(), r[0]) && std::count(q.begin(), q.end(), r[1]) &&
                              std::count(q.begin(), q.end(), r[2]));
      EXPECT_TRUE(on_side) << f;
    }
    EXPECT_EQ(covering, 2);
    for (int f = 1; f <= m.nqface; ++f) EXPECT_FALSE(inner(m.q(f), 4)) << f;
  }
  // a quad face with nothing behind it
  for (const VolumeGrid& g : {fixtures::unit_hex(1.0), fixtures::unit_prism(1.0), fixtures::unit_pyramid(1.0)}) {
    uglines::Capture capture;
    FaceMapBuild m;
    EXPECT_EQ(m.build(g), 365);
    EXPECT_TRUE(capture.error_has(
        "*** ERROR 365 : element connectivity found with non-matching element neighbor faces ***"));
  }
  // a transparent triangle between two tetrahedra: one face with both and entry 5 = +-f
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "as given");
    VolumeGrid g = fixtures::two_tetrahedra();
    const int f = turned ? g.add_tria(2, 4, 3) : g.add_tria(2, 3, 4);
    for (int flag : {3, 4, -5, 6, 105, -106}) {
      std::vector<int> ibcibf(g.nbface + 1, 1);
      ibcibf[f] = flag;
      FaceMapBuild m;
      ASSERT_EQ(m.build(g, ibcibf), 0);
      EXPECT_EQ(m.ntface, 7);
      int with_f = 0;
      for (int i = 1; i <= m.ntface; ++i) {
        const int* r = m.t(i);
        EXPECT_FALSE(r[3] < 0 && r[4] < 0);
        if (r[5] == 0) continue;
        ++with_f;
        EXPECT_EQ(r[5], turned ? -f : f);
        EXPECT_EQ(std::set<int>({r[3], r[4]}), std::set<int>({1, 2}));
      }
      EXPECT_EQ(with_f, 1);
    }
  }
  // a transparent quad between two hexahedra
  {
    VolumeGrid g = fixtures::unit_hex(1.0);
    for (int i = 5; i <= 8; ++i) g.add_node(g.x[3 * i], g.x[3 * i + 1], 2.0);
    fixtures::add_hex(g, 5, 6, 7, 8, 9, 10, 11, 12);
    fixtures::mixed_boundary(g);
    const int q = g.add_quad(5, 6, 7, 8);
    std::vector<int> ibcibf(g.nbface + g.nquad + 1, 1);
    ibcibf[g.nbface + q] = 5;
    FaceMapBuild m;
    ASSERT_EQ(m.build(g, ibcibf), 0);
    int with_q = 0;
    for (int i = 1; i <= m.nqface; ++i) {
      const int* r = m.q(i);
      EXPECT_FALSE(r[4] < 0 && r[5] < 0);
      if (r[6] == 0) continue;
      ++with_q;
      EXPECT_EQ(std::abs(r[6]), q);
      EXPECT_EQ(std::set<int>({r[4], r[5]}), std::set<int>({1, 2}));
    }
    EXPECT_EQ(with_q, 1);
  }
  // the split-hexahedra flag
  {
    uglines::Capture capture;
    FaceMapBuild m;
    EXPECT_EQ(m.build(fixtures::block_grid(8, 1), {}, 1), 399);
    EXPECT_TRUE(capture.error_has("*** ERROR 399 : split face hexes not allowed for face map data structure ***"));
    EXPECT_EQ(m.tface, nullptr);
  }
}

TEST(Ug3FaceMap, SortOrders) {
  const int a[5] = {1, 2, 3, -4, 9}, b[5] = {1, 2, 3, 2, 0}, c[5] = {1, 2, 4, -9, 0};
  EXPECT_LT(ug3_tface_sort(a, b), 0);  // a boundary face before an element on the same nodes
  EXPECT_GT(ug3_tface_sort(c, b), 0);
  EXPECT_EQ(ug3_tface_sort(a, a), 0);
  EXPECT_EQ(ug3_tria_sort(a, b), ug3_tface_sort(a, b));
  const int qa[6] = {1, 2, 3, 4, 5, 0}, qb[6] = {1, 2, 3, 4, 6, 0};
  EXPECT_LT(ug3_qface_sort(qa, qb), 0);
  EXPECT_EQ(ug3_quad_sort(qb, qa), ug3_qface_sort(qb, qa));
  int x = 1, y = 2;
  ug3_swap_int(&x, &y);
  EXPECT_EQ(x * 10 + y, 21);
}
