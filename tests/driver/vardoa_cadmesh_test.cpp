// The CAD-model mesher: "-cad" without "-in" on models the tests write through OpenCASCADE.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

namespace {

using fixtures::run_vardo;

// The written surface mesh: vertices and triangles with references.
struct Written {
  std::vector<std::array<double, 3>> x;
  std::vector<std::array<int, 4>> t;
  explicit Written(const std::string& name) {
    const auto v = readers::read_kwd(name, GmfVertices);
    for (const auto& r : v.reals) x.push_back({r[0], r[1], r[2]});
    const auto f = readers::read_kwd(name, GmfTriangles);
    for (const auto& r : f.ints) t.push_back({int(r[0]), int(r[1]), int(r[2]), int(r[3])});
  }
};

// Every edge shared by exactly two triangles that run it in opposite directions.
void expect_closed_and_oriented(const Written& w) {
  std::map<std::pair<int, int>, int> dir;
  for (const auto& t : w.t)
    for (int k = 0; k < 3; ++k) ++dir[{t[std::size_t(k)], t[std::size_t((k + 1) % 3)]}];
  int bad = 0;
  for (const auto& [e, n] : dir)
    if (n != 1 || dir.count({e.second, e.first}) == 0 || dir.at({e.second, e.first}) != 1) ++bad;
  EXPECT_EQ(bad, 0);
}

TEST(CadMesher, BoxIsClosed) {
  ASSERT_TRUE(cadmodels::box("part.step"));
  auto r = run_vardo("-cad part.step -out part");
  EXPECT_EQ(r.status, 0) << r.out;
  Written w("part.meshb");
  ASSERT_GT(w.t.size(), 12u) << r.out;
  expect_closed_and_oriented(w);
}

}  // namespace
#endif
