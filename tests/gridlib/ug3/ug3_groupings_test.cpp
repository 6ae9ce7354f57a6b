#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"

using fixtures::VolumeGrid;

namespace groupings_test {

std::vector<int> neighbours(const VolumeGrid& g) {
  int* n = nullptr;
  EXPECT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &n), 0);
  std::vector<int> v(n, n + 4 * g.nelem + 4);
  ug_free(n);
  return v;
}

double centroid(const VolumeGrid& g, int e, int c) {
  double s = 0;
  for (int k = 0; k < 4; ++k) s += g.x[3 * g.iniel[4 * e + k] + c];
  return 0.25 * s;
}

// Two unit corner tetrahedra that share only the node at the origin.
VolumeGrid touching_tets() {
  VolumeGrid g;
  g.add_node(0, 0, 0);
  for (double s : {1.0, -1.0}) {
    const int a = g.add_node(s, 0, 0), b = g.add_node(0, s, 0), c = g.add_node(0, 0, s);
    g.add_tet(1, a, b, c);
  }
  return g;
}

// The triangles of the plane x = 0.5 inside cube_six(2), each once, run into the element on its low side.
void add_mid_plane(VolumeGrid& g) {
  static const int out[4][3] = {{1, 2, 3}, {2, 0, 3}, {0, 1, 3}, {2, 1, 0}};
  std::set<std::array<int, 3>> seen;
  for (int e = 1; e <= g.nelem; ++e) {
    if (centroid(g, e, 0) > 0.5) continue;
    for (const auto& f : out) {
      std::array<int, 3> t{g.iniel[4 * e + f[0]], g.iniel[4 * e + f[1]], g.iniel[4 * e + f[2]]};
      bool on = true;
      for (int n : t) on = on && std::fabs(g.x[3 * n] - 0.5) < 1e-12;
      std::array<int, 3> key = t;
      std::sort(key.begin(), key.end());
      if (on && seen.insert(key).second) g.add_tria(t[0], t[2], t[1]);
    }
  }
}

}  // namespace groupings_test

using namespace groupings_test;

// Region numbering over the neighbour map: volumes, objects and the mask.
TEST(Ug3Groupings, RegionsVolumesAndObjects) {
  struct Case {
    std::string name;
    VolumeGrid g;
    std::function<bool(const VolumeGrid&, int)> masked_out;  // null: no mask
    int regions;
  };
  std::vector<Case> cases;
  cases.push_back({"joined through a node", touching_tets(), nullptr, 2});
  cases.push_back({"one cube", fixtures::cube_six(2, 0.2), nullptr, 1});
  cases.push_back({"layer left out", fixtures::cube_six(3),
                   [](const VolumeGrid& g, int e) {
                     const double c = centroid(g, e, 0);
                     return c > 1.0 / 3 && c < 2.0 / 3;
                   },
                   2});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> ieliel = neighbours(c.g);
    std::vector<int> stack(c.g.nelem + 1), iviel(c.g.nelem + 1, 1), iobjiel(c.g.nelem + 1, 7);
    int nvol = c.masked_out ? 1 : 0;
    if (c.masked_out)
      for (int e = 1; e <= c.g.nelem; ++e) iviel[e] = c.masked_out(c.g, e) ? 0 : 1;
    ug3_iviel(c.g.nelem, &nvol, ieliel.data(), stack.data(), iviel.data());
    EXPECT_EQ(nvol, c.regions);
    // every neighbour pair in the same region shares its number; numbers follow the lowest element
    int seen = 0;
    for (int e = 1; e <= c.g.nelem; ++e) {
      if (c.masked_out && c.masked_out(c.g, e)) {
        EXPECT_EQ(iviel[e], -1);
        continue;
      }
      EXPECT_GE(iviel[e], 1);
      EXPECT_LE(iviel[e], seen + 1);
      seen = std::max(seen, iviel[e]);
      for (int k = 0; k < 4; ++k) {
        const int n = ieliel[4 * e + k];
        if (n > 0 && iviel[n] != -1) {
          EXPECT_EQ(iviel[n], iviel[e]);
        }
      }
    }
    if (c.masked_out) {
      int left = 0, right = 0;
      for (int e = 1; e <= c.g.nelem; ++e) {
        const double x = centroid(c.g, e, 0);
        int& side = x < 1.0 / 3 ? left : right;
        if (x > 1.0 / 3 && x < 2.0 / 3) continue;
        if (!side) side = iviel[e];
        EXPECT_EQ(iviel[e], side);
      }
      EXPECT_NE(left, right);
      continue;
    }
    int nobj = 0;
    ug3_iobjiel(0, c.g.nelem, &nobj, ieliel.data(), stack.data(), iobjiel.data());
    EXPECT_EQ(nobj, c.regions);
    iobjiel[0] = iviel[0];
    EXPECT_EQ(iobjiel, iviel);
  }
}

TEST(Ug3Groupings, VolumeIdsFromBoundaryFaces) {
  // IDs that already differ: count 0, nothing changes
  {
    VolumeGrid g = fixtures::cube_six(2);
    std::vector<int> idiel(g.nelem + 1, 1);
    idiel[5] = 3;
    const std::vector<int> before = idiel, faces = g.inibf;
    int nvol = -1;
    EXPECT_EQ(ug3_idiel(g.nbface, g.nelem, g.nnode, &nvol, idiel.data(), g.inibf.data(), g.iniel.data()), 0);
    EXPECT_EQ(nvol, 0);
    EXPECT_EQ(idiel, before);
    EXPECT_EQ(g.inibf, faces);
  }
  // a cube cut in two halves by an embedded sheet, all IDs 1: IDs 1 and 2 by side
  for (double jitter : {0.0, 0.2}) {
    SCOPED_TRACE(jitter);
    VolumeGrid g = fixtures::cube_six(2);
    if (jitter > 0)  // the inner nodes off the mid plane move; those on it stay (an unstructured half)
      for (int i = 1; i <= g.nnode; ++i)
        if (std::fabs(g.x[3 * i] - 0.5) > 1e-12 && g.x[3 * i + 1] > 0 && g.x[3 * i + 1] < 1)
          g.x[3 * i + 1] += jitter * 0.1 * std::sin(i);
    add_mid_plane(g);
    std::vector<int> idiel(g.nelem + 1, 1);
    int nvol = 0;
    ASSERT_EQ(ug3_idiel(g.nbface, g.nelem, g.nnode, &nvol, idiel.data(), g.inibf.data(), g.iniel.data()), 0);
    EXPECT_EQ(nvol, 2);
    const int low = idiel[1];
    for (int e = 1; e <= g.nelem; ++e) EXPECT_EQ(idiel[e], centroid(g, e, 0) < 0.5 ? low : 3 - low) << e;
  }
}

TEST(Ug3Groupings, PrismLayerTakesLargerIdThenFirstNode) {
  // tetrahedron of ID 2 under a prism, tetrahedron of ID 1 over it; then one more prism beside the
  // first that meets only the ID-2 side at its first node
  VolumeGrid g;
  g.add_node(0, 0, 0), g.add_node(1, 0, 0), g.add_node(0, 1, 0);
  g.add_node(0, 0, 1), g.add_node(1, 0, 1), g.add_node(0, 1, 1);
  g.add_node(0.3, 0.3, -1), g.add_node(0.3, 0.3, 2);
  g.add_tet(1, 2, 3, 7);
  g.add_tet(4, 5, 6, 8);
  g.add_prism(1, 2, 3, 4, 5, 6);
  std::vector<int> idiel(g.nelem + g.nelemc6 + 1, 0);
  idiel[1] = 2, idiel[2] = 1;
  ASSERT_EQ(ug3_idielm(g.nelem, 0, g.nelemc6, 0, g.nnode, idiel.data(), g.iniel.data(), g.inielc5.data(),
                       g.inielc6.data(), g.inielc8.data()),
            0);
  EXPECT_EQ(idiel[3], 2);
  EXPECT_EQ(idiel[1], 2);
  EXPECT_EQ(idiel[2], 1);
}

TEST(Ug3Groupings, CountsEstimatesAndFrames) {
  VolumeGrid g = fixtures::cube_six(1);
  std::vector<int> work(g.nnode + 1);
  EXPECT_EQ(ug3_nelpnmax(0, g.nelem, g.nnode, g.iniel.data(), work.data()), 6);  // the main diagonal's ends
  for (auto [n, jitter, spacing, expected] : {std::tuple{2, 0.0, 1.0, 6}, std::tuple{3, 0.25, 1.0, 6},
                                              std::tuple{2, 0.0, 0.5, 48}}) {
    VolumeGrid c = fixtures::cube_six(n, jitter);
    std::vector<double> df(c.nnode + 1, spacing);
    EXPECT_EQ(ug3_nelem_est(0, c.nelem, c.iniel.data(), df.data(), c.x.data()), expected);
  }
  double n[3] = {0, 0, 2}, s[3], t[3];
  ASSERT_EQ(ug3_nstv(&n[0], &n[1], &n[2], &s[0], &s[1], &s[2], 1e-12, &t[0], &t[1], &t[2]), 0);
  const double want[3][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  for (int c = 0; c < 3; ++c) {
    EXPECT_DOUBLE_EQ(n[c], want[0][c]);
    EXPECT_DOUBLE_EQ(t[c], want[1][c]);
    EXPECT_DOUBLE_EQ(s[c], want[2][c]);
  }
  // an oblique normal gives a right-handed orthonormal frame
  double m[3] = {0.3, -2, 1.1}, u[3], v[3];
  ASSERT_EQ(ug3_nstv(&m[0], &m[1], &m[2], &u[0], &u[1], &u[2], 1e-12, &v[0], &v[1], &v[2]), 0);
  EXPECT_NEAR(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], 0, 1e-14);
  EXPECT_NEAR(m[0] * u[0] + m[1] * u[1] + m[2] * u[2], 0, 1e-14);
  EXPECT_NEAR(u[1] * v[2] - u[2] * v[1], m[0], 1e-14);  // s x t = n
  double z[3] = {0, 0, 0}, a[3] = {9, 9, 9}, b[3] = {9, 9, 9};
  EXPECT_EQ(ug3_nstv(&z[0], &z[1], &z[2], &a[0], &a[1], &a[2], 1e-12, &b[0], &b[1], &b[2]), 329);
  EXPECT_EQ(a[0], 9);
}
