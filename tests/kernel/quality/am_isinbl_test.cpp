#include "kernel/quality/am_isinbl.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Two layers over the unit square of the lower layer, cut into the triangles (1,2,3) and (1,3,4);
// vertex i + 4 is built above vertex i (colour 2 over colour 1). Vertex 9 lies in no layer and
// vertex 10 in a third layer.
struct Layers {
  std::vector<int> bface = {1, 2, 3, 0, 1, 3, 4, 0};
  std::vector<int> fsufa = {0, 2, 0, 0, 0, 0, 1, 0};  // edge (3,1) of the first is edge (1,3) of the second
  std::vector<int> vface = {1, 1, 1, 2, 0, 0, 0, 0, 0, 0};
  std::vector<int> blcol = {1, 1, 1, 1, 2, 2, 2, 2, 0, 3};
  std::vector<int> blnxt = {5, 6, 7, 8, 0, 0, 0, 0, 0, 0};
  int test(const std::array<int, 4>& tet) const {
    int r = -1;
    isinbl_(Cols<const int>(bface.data(), 4), Cols<const int>(fsufa.data(), 4), tet.data(),
            Vec1<const int>(vface.data()), Vec1<const int>(blcol.data()), Vec1<const int>(blnxt.data()), 1, 2, r);
    return r;
  }
};

}  // namespace

TEST(LayerTest, AcceptsTheTetrahedraOfThePrismLayer) {
  struct Case {
    const char* name;
    std::array<int, 4> tet;
    int fits;
  };
  const Case cases[] = {
      {"a vertex in no layer", {1, 2, 3, 9}, 0},
      {"four bottom vertices", {1, 2, 3, 4}, 0},
      {"four top vertices", {5, 6, 7, 8}, 0},
      {"three bottom and a top above one of them", {1, 2, 3, 5}, 1},
      {"three bottom and the top of another vertex", {1, 2, 3, 8}, 0},
      {"one bottom and the tops of a triangle through it", {1, 5, 6, 7}, 1},
      {"one bottom and tops of no one triangle", {1, 6, 7, 8}, 0},
      {"an edge and tops over its triangle, one above the third vertex", {1, 3, 6, 7}, 1},
      {"an edge and the tops of its own two ends", {1, 3, 5, 7}, 0},
      {"an edge whose first triangle does not fit, the other does", {1, 3, 7, 8}, 1},
      {"two bottom vertices that share no triangle", {2, 4, 6, 8}, 0},
  };
  const Layers l;
  for (const Case& c : cases) EXPECT_EQ(l.test(c.tet), c.fits) << c.name;
  // The answer does not depend on the order of the tetrahedron's vertices.
  for (const Case& c : cases) {
    std::array<int, 4> t = {c.tet[3], c.tet[1], c.tet[2], c.tet[0]};
    EXPECT_EQ(l.test(t), c.fits) << c.name << " (reordered)";
  }
}

TEST(LayerTest, CasesTheLayersCannotMakeEndTheRun) {
  const Layers l;
  // no vertex of the lower colour
  const auto [out, code] = capture::captured([&] { l.test({5, 6, 7, 10}); });
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("  ## ERROR: THIS CASE SHOULD NOT EXIT "), std::string::npos) << out;
  // a bottom vertex whose germ triangle does not hold it
  Layers bad;
  bad.vface[0] = 0;
  const auto [out2, code2] = capture::captured([&] { bad.test({1, 3, 6, 7}); });
  EXPECT_EQ(code2, 13);
  EXPECT_NE(out2.find("  ## ERROR: ISINBL: CANNOT GET BALLFR OF POINT "), std::string::npos) << out2;
}
