/*
 * Runs otb_reorder_bsurf on two surface meshes and checks that the first takes over the node
 * numbering of the second, or stays unchanged when the call is refused. Mesh adds a tetrahedron
 * and node values to a surface, permuted builds a second mesh with a known numbering, and reorder
 * hands both to the routine, which rewrites the first through raw pointers. Numbering starts at 1,
 * so node i has its coordinates from x[3 * i] on and entry 0 is a placeholder.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/otb/otb.hpp"
#include "gridlib/ug/ug_lines.hpp"

namespace {

// The first mesh: a surface with one tetrahedron reaching an interior node and one value a node.
struct Mesh {
  fixtures::Grid g;
  std::vector<int> iniel{0, 0, 0, 0};
  std::vector<double> values;
  explicit Mesh(const fixtures::Grid& surface) : g(surface) {
    g.add_node(0, 0, 0);  // interior
    // The interior node was added last, so its number is g.nnode. The tetrahedron sits at entries
    // 4 to 7, behind four zeros for element 0.
    iniel.insert(iniel.end(), {1, 2, 3, g.nnode});
    values.assign(g.nnode + 1, 0);
    // Each value names the node it started at: 30 found at entry 7 means that old node 3 became
    // node 7.
    for (int i = 1; i <= g.nnode; ++i) values[i] = 10.0 * i;
  }
};

int reorder(Mesh& a, const fixtures::Grid& b) {
  return otb_reorder_bsurf(0, a.g.nbface, 0, 1, 0, 0, 1.0, 0.1, 0, 0, b.nbface, 0, 10, a.g.inibf.data(), nullptr,
                           a.iniel.data(), nullptr, nullptr, nullptr, nullptr, b.inibf.data(), nullptr,
                           a.values.data(), nullptr, a.g.x.data(), b.x.data());
}

// The surface with its nodes numbered through a random permutation p (node i becomes p[i]).
fixtures::Grid permuted(const fixtures::Grid& s, std::vector<int>& p) {
  p.assign(s.nnode + 1, 0);
  std::iota(p.begin() + 1, p.end(), 1);
  std::mt19937 gen(5);
  std::shuffle(p.begin() + 1, p.end(), gen);
  fixtures::Grid t = s;
  // Coordinates move to the new number, while faces keep their order and corners. With p[1] = 4,
  // x[3..5] goes to t.x[12..14] and each 1 in inibf becomes 4.
  for (int i = 1; i <= s.nnode; ++i)
    for (int c = 0; c < 3; ++c) t.x[3 * p[i] + c] = s.x[3 * i + c];
  for (int f = 1; f <= s.nbface; ++f)
    for (int k = 0; k < 3; ++k) t.inibf[3 * f + k] = p[s.inibf[3 * f + k]];
  return t;
}

}  // namespace

TEST(OtbBins, ReorderBoundaryToMatchAnotherMesh) {
  uglines::Capture capture;
  const fixtures::Grid sphere = fixtures::sphere(2);
  {
    Mesh a(sphere);
    // The call writes into a's arrays, so the comparison needs a copy taken first.
    const Mesh before = a;
    ASSERT_EQ(reorder(a, sphere), 0);
    EXPECT_EQ(a.g.x, before.g.x);
    EXPECT_EQ(a.g.inibf, before.g.inibf);
    EXPECT_EQ(a.iniel, before.iniel);
    EXPECT_EQ(a.values, before.values);
  }
  {
    std::vector<int> p;
    const fixtures::Grid b = permuted(sphere, p);
    Mesh a(sphere);
    ASSERT_EQ(reorder(a, b), 0);
    EXPECT_EQ(a.g.inibf, b.inibf);
    for (int i = 1; i <= sphere.nnode; ++i) {
      EXPECT_EQ(a.values[p[i]], 10.0 * i);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(a.g.x[3 * i + c], b.x[3 * i + c]);
    }
    // The permutation covers surface nodes alone, so the three face corners change and the
    // interior node keeps its number.
    EXPECT_EQ(a.iniel, (std::vector<int>{0, 0, 0, 0, p[1], p[2], p[3], a.g.nnode}));
  }
  EXPECT_TRUE(uglines::errors().empty());
}

// Refusals leave the first mesh as it was: different boundary node counts, a node without a
// match, and two nodes matching one node of the second mesh.
TEST(OtbBins, ReorderRefusals) {
  uglines::Capture capture;
  const fixtures::Grid sphere = fixtures::sphere(1);
  fixtures::Grid far = sphere, doubled = sphere;
  far.x[3 * 5] += 0.5;
  for (int c = 0; c < 3; ++c) doubled.x[3 * 2 + c] = doubled.x[3 * 1 + c];
  struct Case {
    const char* what;
    fixtures::Grid first, second;
    int code;
    const char* line;
  };
  const Case cases[] = {
      {"counts", sphere, fixtures::sphere(0), 1902,
       "*** ERROR 1902 : number of boundary nodes in first and second mesh differ ***"},
      {"no match", far, sphere, 1903, "*** ERROR 1903 : unable to find matching boundary node ***"},
      {"two match one", doubled, sphere, 1903, "*** ERROR 1903 : unable to find matching boundary node ***"},
  };
  ug_memory_monitor("on");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one capture, so old lines must go before the count of one is checked.
    uglines::errors().clear();
    Mesh a(c.first);
    const Mesh before = a;
    EXPECT_EQ(reorder(a, c.second), c.code);
    ASSERT_EQ(uglines::errors().size(), 1u);
    EXPECT_EQ(uglines::errors()[0], c.line);
    EXPECT_EQ(a.g.x, before.g.x);
    EXPECT_EQ(a.g.inibf, before.g.inibf);
    EXPECT_EQ(a.iniel, before.iniel);
    EXPECT_EQ(a.values, before.values);
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
  // a refused work array
  uglines::errors().clear();
  Mesh a(sphere);
  ug_malloc_fail_from(1);
  EXPECT_EQ(reorder(a, sphere), 101905);
  ug_malloc_fail_from(0);
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
}
