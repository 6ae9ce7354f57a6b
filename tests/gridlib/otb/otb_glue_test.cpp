#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/otb/otb.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

namespace {

template <class T>
T* block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, std::max<std::size_t>(v.size(), 1) * sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

// A grid as otb_glue takes it: counts and ug_malloc blocks, boundary nodes numbered first.
struct Grid {
  int nbface = 0, nnode = 0, nquad = 0, nel[4] = {0, 0, 0, 0};
  int* fa[4] = {nullptr, nullptr, nullptr, nullptr};
  int *inibf = nullptr, *iniq = nullptr, *el[4] = {nullptr, nullptr, nullptr, nullptr};
  double *db[2] = {nullptr, nullptr}, *df = nullptr, *d6 = nullptr, *x = nullptr;

  explicit Grid(fixtures::VolumeGrid v) {
    int mode = 0;
    ug3_reorderb2(v.nbface, v.nelem, v.nelemc5, v.nelemc6, v.nelemc8, v.nnode, &mode, v.nquad, v.inibf.data(),
                  v.iniel.data(), v.inielc5.data(), v.inielc6.data(), v.inielc8.data(), v.iniq.data(), nullptr,
                  nullptr, v.x.data());
    nbface = v.nbface;
    nnode = v.nnode;
    nquad = v.nquad;
    nel[0] = v.nelem;
    nel[1] = v.nelemc5;
    nel[2] = v.nelemc6;
    nel[3] = v.nelemc8;
    inibf = block(v.inibf);
    iniq = block(v.iniq);
    el[0] = block(v.iniel);
    el[1] = block(v.inielc5);
    el[2] = block(v.inielc6);
    el[3] = block(v.inielc8);
    x = block(v.x);
  }
  ~Grid() {
    for (int* p : {fa[0], fa[1], fa[2], fa[3], inibf, iniq, el[0], el[1], el[2], el[3]}) ug_free(p);
    for (double* p : {db[0], db[1], df, d6, x}) ug_free(p);
  }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  int node(int f, int k) const { return inibf[3 * f + k]; }
  double volume() const {
    double sum = 0;
    for (int e = 1; e <= nel[0]; ++e) sum += volume6(e) / 6.0;
    return sum;
  }
  double volume6(int e) const {
    const double* p[4];
    for (int k = 0; k < 4; ++k) p[k] = x + 3 * el[0][4 * e + k];
    double a[3], b[3], c[3];
    for (int i = 0; i < 3; ++i) a[i] = p[1][i] - p[0][i], b[i] = p[2][i] - p[0][i], c[i] = p[3][i] - p[0][i];
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  // The faces holding the nodes at these three points, in face order.
  std::vector<int> faces_at(const std::array<std::array<double, 3>, 3>& points) const {
    auto at = [&](int n, const std::array<double, 3>& q) {
      return std::abs(x[3 * n] - q[0]) + std::abs(x[3 * n + 1] - q[1]) + std::abs(x[3 * n + 2] - q[2]) < 1e-12;
    };
    std::vector<int> found;
    for (int f = 1; f <= nbface; ++f) {
      bool all = true;
      for (const auto& q : points)
        all = all && (at(node(f, 0), q) || at(node(f, 1), q) || at(node(f, 2), q));
      if (all) found.push_back(f);
    }
    return found;
  }
};

int glue(Grid& a, Grid& b, int mmatch, int mface, int* nnodeb, int mfree2 = 0, int mmsg = 0) {
  return otb_glue(mfree2, mmatch, mface, mmsg, &a.nbface, &a.nnode, 1.0, 0.1, nnodeb, &a.nquad, &a.nel[0], &a.nel[1],
                  &a.nel[2], &a.nel[3], &b.nbface, &b.nnode, &b.nquad, &b.nel[0], &b.nel[1], &b.nel[2], &b.nel[3], 10,
                  &a.fa[0], &a.fa[1], &a.fa[2], &a.fa[3], &a.inibf, &a.iniq, &a.el[0], &a.el[1], &a.el[2], &a.el[3],
                  &b.fa[0], &b.fa[1], &b.fa[2], &b.fa[3], &b.inibf, &b.iniq, &b.el[0], &b.el[1], &b.el[2], &b.el[3],
                  &a.db[0], &a.db[1], &a.df, &a.d6, &a.x, &b.db[0], &b.db[1], &b.df, &b.d6, &b.x);
}

fixtures::VolumeGrid shifted(fixtures::VolumeGrid v, double dx) {
  for (int i = 1; i <= v.nnode; ++i) v.x[3 * i] += dx;
  return v;
}

// The cube mirrored in y and moved to [1, 2] x [0, 1]^2, turned outwards again: its side x = 1
// holds the nodes of the unit cube's side x = 1 with the other diagonals.
fixtures::VolumeGrid mirrored_cube() {
  fixtures::VolumeGrid v = shifted(fixtures::cube_six(2), 1.0);
  for (int i = 1; i <= v.nnode; ++i) v.x[3 * i + 1] = 1.0 - v.x[3 * i + 1];
  for (int e = 1; e <= v.nelem; ++e) std::swap(v.iniel[4 * e], v.iniel[4 * e + 1]);
  for (int f = 1; f <= v.nbface; ++f) std::swap(v.inibf[3 * f], v.inibf[3 * f + 1]);
  return v;
}

fixtures::VolumeGrid one_tet(double apex_x) {
  fixtures::VolumeGrid v;
  v.add_node(0, 0, 0);
  v.add_node(0, 1, 0);
  v.add_node(0, 0, 1);
  v.add_node(apex_x, 0.2, 0.3);
  v.add_tet(1, 2, 3, 4);
  v.tet_boundary();
  return v;
}

// Boundary nodes first (every face node at most nnodeb and every node up to nnodeb on a face),
// positive tetrahedra, and the boundary closed: every directed edge met once, its reverse once.
void expect_sound(const Grid& g, int nnodeb) {
  std::vector<int> on_face(g.nnode + 1, 0);
  std::map<std::pair<int, int>, int> edges;
  for (int f = 1; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(g.node(f, k), nnodeb);
      on_face[g.node(f, k)] = 1;
      ++edges[{g.node(f, k), g.node(f, (k + 1) % 3)}];
    }
  for (int i = 1; i <= nnodeb; ++i) EXPECT_EQ(on_face[i], 1) << "node " << i;
  for (const auto& [e, count] : edges) {
    EXPECT_EQ(count, 1);
    EXPECT_EQ(edges.count({e.second, e.first}), 1u) << e.first << "-" << e.second;
  }
  for (int e = 1; e <= g.nel[0]; ++e) EXPECT_GT(g.volume6(e), 0.0);
}

}  // namespace

// Appending keeps both grids whole; data a grid lacks takes its default, a six-real array given
// for one grid gets zeros for the other's nodes, and grids apart glue to the same result.
TEST(OtbGlue, AppendAndDefaults) {
  uglines::Capture capture;
  for (int mmatch : {0, 1}) {
    SCOPED_TRACE(mmatch);
    Grid a(fixtures::cube_six(2, 0.2)), b(shifted(fixtures::cube_six(2, 0.2), 3.0));
    const int nt1 = a.nbface, nt2 = b.nbface, nn1 = a.nnode, nn2 = b.nnode, ne = a.nel[0] + b.nel[0];
    int nb1 = 0, nb2 = 0;
    ug3_nnodeb(a.nbface, 0, &nb1, a.inibf, nullptr);
    ug3_nnodeb(b.nbface, 0, &nb2, b.inibf, nullptr);
    a.fa[0] = block(std::vector<int>(nt1 + 1, 7));
    b.fa[1] = block(std::vector<int>(nt2 + 1, 9));
    std::vector<double> d6(6 * (nn1 + 1), 0.0);
    for (int i = 1; i <= nn1; ++i) d6[6 * i] = a.x[3 * i] + 1.0;
    a.d6 = block(d6);
    b.db[0] = block(std::vector<double>(nb2 + 1, 5.0));
    const double volume = a.volume() + b.volume();
    int nnodeb = 0;
    ASSERT_EQ(glue(a, b, mmatch, 0, &nnodeb), 0);
    EXPECT_EQ(a.nbface, nt1 + nt2);
    EXPECT_EQ(a.nnode, nn1 + nn2);
    EXPECT_EQ(a.nel[0], ne);
    EXPECT_EQ(nnodeb, nb1 + nb2);
    expect_sound(a, nnodeb);
    EXPECT_NEAR(a.volume(), volume, 1e-12);
    for (int f = 1; f <= a.nbface; ++f) {
      const bool first = f <= nt1;
      EXPECT_EQ(a.fa[0][f], first ? 7 : 1);
      EXPECT_EQ(a.fa[1][f], first ? 1 : 9);
    }
    EXPECT_EQ(a.fa[2], nullptr);
    EXPECT_EQ(a.fa[3], nullptr);
    for (int i = 1; i <= a.nnode; ++i) {
      const bool first = a.x[3 * i] < 2.0;
      EXPECT_EQ(a.d6[6 * i], first ? a.x[3 * i] + 1.0 : 0.0) << i;
    }
    for (int i = 1; i <= nnodeb; ++i) EXPECT_EQ(a.db[0][i], a.x[3 * i] < 2.0 ? 0.0 : 5.0);
    EXPECT_EQ(a.db[1], nullptr);
    EXPECT_EQ(a.df, nullptr);  // the spacings were computed here
  }
  EXPECT_TRUE(uglines::errors().empty());
}

// Two grids sharing one triangle: the second grid's three nodes go; mface 0 keeps the second
// grid's copy of the face, mface 1 drops both.
TEST(OtbGlue, SharedTriangle) {
  uglines::Capture capture;
  const std::array<std::array<double, 3>, 3> shared{{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  for (int mface : {0, 1}) {
    SCOPED_TRACE(mface);
    Grid a(one_tet(1.0)), b(one_tet(-1.0));
    a.fa[1] = block(std::vector<int>(a.nbface + 1, 1));  // the second grid's default: 2
    int nnodeb = 0;
    ASSERT_EQ(glue(a, b, 1, mface, &nnodeb), 0);
    EXPECT_EQ(a.nnode, 5);
    EXPECT_EQ(nnodeb, 5);
    EXPECT_EQ(a.nbface, mface ? 6 : 7);
    const std::vector<int> left = a.faces_at(shared);
    if (mface == 0) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(a.fa[1][left[0]], 2);  // the second grid's copy
    } else {
      EXPECT_TRUE(left.empty());
      expect_sound(a, nnodeb);
    }
    EXPECT_NEAR(a.volume(), 1.0 / 3.0, 1e-12);
  }
  EXPECT_TRUE(uglines::errors().empty());
}

// Two cubes side by side glued on their common side with both copies dropped: one closed box
// whose freed interface node is numbered after the boundary nodes; the second grid released.
TEST(OtbGlue, CubesSideBySide) {
  uglines::Capture capture;
  ug_memory_monitor("on");
  {
    Grid a(fixtures::cube_six(2)), b(shifted(fixtures::cube_six(2), 1.0));
    const int nn = a.nnode + b.nnode;
    int nnodeb = 0;
    ASSERT_EQ(glue(a, b, 2, 1, &nnodeb, 1, 1), 0);
    EXPECT_EQ(a.nnode, nn - 9);
    const auto& lines = uglines::messages();
    const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("OTB      : COMBINE GRIDS"));
    EXPECT_TRUE(has("OTB      : Nodes             =        27        27"));
    EXPECT_TRUE(has("OTB      : Nodes             =        45"));
    EXPECT_EQ(nnodeb, a.nnode - 3);  // two cube centres and the middle of the interface
    expect_sound(a, nnodeb);
    EXPECT_NEAR(a.volume(), 2.0, 1e-12);
    bool freed = false;
    for (int i = nnodeb + 1; i <= a.nnode; ++i)
      freed = freed || (a.x[3 * i] == 1.0 && a.x[3 * i + 1] == 0.5 && a.x[3 * i + 2] == 0.5);
    EXPECT_TRUE(freed);
    EXPECT_EQ(b.x, nullptr);
    EXPECT_EQ(b.inibf, nullptr);
    EXPECT_EQ(b.nnode, 0);
    EXPECT_EQ(b.nbface, 0);
  }
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  EXPECT_TRUE(uglines::errors().empty());
}

// Faces whose nodes all match but that have no coincident partner stay boundary faces.
TEST(OtbGlue, MatchedNodesWithoutPartnerFace) {
  uglines::Capture capture;
  Grid a(fixtures::cube_six(2)), b(mirrored_cube());
  const int nt = a.nbface + b.nbface, nn = a.nnode + b.nnode;
  int nnodeb = 0;
  ASSERT_EQ(glue(a, b, 1, 1, &nnodeb), 0);
  EXPECT_EQ(a.nnode, nn - 9);
  EXPECT_EQ(a.nbface, nt);
  for (int e = 1; e <= a.nel[0]; ++e) EXPECT_GT(a.volume6(e), 0.0);
  EXPECT_NEAR(a.volume(), 2.0, 1e-12);
  EXPECT_TRUE(uglines::errors().empty());
}

// Two boundary nodes of the first grid near one node of the second: the later match wins whole
// and no element of the first grid loses a node, whichever node is kept.
TEST(OtbGlue, TwoNodesMatchingOne) {
  uglines::Capture capture;
  for (int mmatch : {1, 2}) {
    SCOPED_TRACE(mmatch);
    fixtures::VolumeGrid close = one_tet(0.03);
    close.x[3 * 4 + 1] = close.x[3 * 4 + 2] = 0.0;  // the apex at (0.03, 0, 0), beside node 1
    Grid a(close), b(one_tet(-1.0));
    int nnodeb = 0;
    ASSERT_EQ(glue(a, b, mmatch, 0, &nnodeb), 0);
    EXPECT_EQ(a.nnode, 5);  // three pairs merged: the shared side, node 1 or the apex
    for (int e = 1; e <= a.nel[0]; ++e) {
      std::vector<int> n(a.el[0] + 4 * e, a.el[0] + 4 * e + 4);
      std::sort(n.begin(), n.end());
      EXPECT_EQ(std::unique(n.begin(), n.end()), n.end()) << "element " << e;
    }
  }
}

// Two prisms sharing a quadrilateral side: mface 0 keeps the second grid's copy, mface 1 drops
// both and leaves one closed boundary of triangles and quadrilaterals.
TEST(OtbGlue, SharedQuadrilateral) {
  uglines::Capture capture;
  for (int mface : {0, 1}) {
    SCOPED_TRACE(mface);
    fixtures::VolumeGrid mirror = fixtures::prism_layer();
    for (int i = 1; i <= mirror.nnode; ++i) mirror.x[3 * i] = -mirror.x[3 * i];
    for (int f = 1; f <= mirror.nbface; ++f) std::swap(mirror.inibf[3 * f], mirror.inibf[3 * f + 1]);
    for (int q = 1; q <= mirror.nquad; ++q) std::swap(mirror.iniq[4 * q], mirror.iniq[4 * q + 2]);
    Grid a(fixtures::prism_layer()), b(mirror);
    a.fa[1] = block(std::vector<int>(a.nbface + a.nquad + 1, 1));
    int nnodeb = 0;
    ASSERT_EQ(glue(a, b, 1, mface, &nnodeb), 0);
    EXPECT_EQ(a.nnode, 8);
    EXPECT_EQ(nnodeb, 8);
    EXPECT_EQ(a.nbface, 4);
    EXPECT_EQ(a.nel[2], 2);
    int on_side = 0, side_owner = 0;
    std::map<std::pair<int, int>, int> edges;
    for (int q = 1; q <= a.nquad; ++q) {
      bool side = true;
      for (int k = 0; k < 4; ++k) {
        side = side && a.x[3 * a.iniq[4 * q + k]] == 0.0;
        ++edges[{a.iniq[4 * q + k], a.iniq[4 * q + (k + 1) % 4]}];
      }
      if (side) ++on_side, side_owner = a.fa[1][a.nbface + q];
    }
    EXPECT_EQ(on_side, mface ? 0 : 1);
    if (mface == 0) {
      EXPECT_EQ(side_owner, 2);
      continue;
    }
    for (int f = 1; f <= a.nbface; ++f)
      for (int k = 0; k < 3; ++k) ++edges[{a.node(f, k), a.node(f, (k + 1) % 3)}];
    for (const auto& [e, count] : edges) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(edges.count({e.second, e.first}), 1u) << e.first << "-" << e.second;
    }
  }
  EXPECT_TRUE(uglines::errors().empty());
}

// A refused allocation leaves both grids as they were.
TEST(OtbGlue, AllocationFailure) {
  uglines::Capture capture;
  Grid a(one_tet(1.0)), b(one_tet(-1.0));
  const std::vector<int> faces(a.inibf, a.inibf + 3 * (a.nbface + 1));
  int nnodeb = -1;
  ug_malloc_fail_from(1);
  EXPECT_EQ(glue(a, b, 1, 0, &nnodeb), 101904);
  ug_malloc_fail_from(0);
  ASSERT_EQ(uglines::errors().size(), 1u);
  EXPECT_EQ(uglines::errors()[0], "*** ERROR 101904 : unable to allocate required memory ***");
  EXPECT_EQ(a.nnode, 4);
  EXPECT_EQ(a.nbface, 4);
  EXPECT_EQ(std::vector<int>(a.inibf, a.inibf + 3 * (a.nbface + 1)), faces);
  EXPECT_EQ(b.nnode, 4);
}
