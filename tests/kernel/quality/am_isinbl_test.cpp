#include "kernel/quality/am_isinbl.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/quality/am_qual.hpp"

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

TEST(IsInBl, Table) {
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

TEST(IsInBl, CasesTheLayersCannotMakeEndTheRun) {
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

TEST(IsInBl, QualityMarksTheLayerTetrahedra) {
  // The cube [0,4]^3 as a stack: the points of the planes z = 0, 1, 2 of colours 1, 2, 3, each built
  // above the point below it, the others in no layer. Between the colours 2 and 3 (the lower layer's
  // triangles those of z = 1) exactly the tetrahedra between z = 1 and z = 2 are in the layer.
  const int n = 4, plane = (n + 1) * (n + 1);
  fixtures::TetMesh m = fixtures::cube(n);
  std::vector<int> blcol(std::size_t(m.np), 0), blnxt(std::size_t(m.np), 0), vface(std::size_t(m.np), 0);
  for (int v = 1; v <= m.np; ++v) {
    const int level = (v - 1) / plane;
    if (level <= 2) blcol[std::size_t(v - 1)] = level + 1;
    if (level <= 1) blnxt[std::size_t(v - 1)] = v + plane;
  }
  std::vector<int> tris;
  for (int f = 1; f <= m.nf; ++f)
    if (m.bface[std::size_t(4 * (f - 1) + 3)] == 5)
      tris.insert(tris.end(), {m.bface[std::size_t(4 * (f - 1))] + plane, m.bface[std::size_t(4 * (f - 1) + 1)] + plane,
                               m.bface[std::size_t(4 * (f - 1) + 2)] + plane, 0});
  const int nt = int(tris.size() / 4);
  std::vector<int> fsufa(tris.size(), 0);
  for (int i = 0; i < nt; ++i)
    for (int k = 0; k < 3; ++k) {
      const int a = tris[std::size_t(4 * i + (k + 1) % 3)], b = tris[std::size_t(4 * i + (k + 2) % 3)];
      vface[std::size_t(a - 1)] = i + 1;
      for (int j = 0; j < nt; ++j) {
        int hit = 0;
        for (int q = 0; q < 3; ++q) hit += tris[std::size_t(4 * j + q)] == a || tris[std::size_t(4 * j + q)] == b;
        if (j != i && hit == 2) fsufa[std::size_t(4 * i + k)] = j + 1;
      }
    }
  std::vector<int> mark(std::size_t(m.ne), 0);
  std::vector<double> qual(std::size_t(m.ne), -1.0);
  int count = -1;
  quabl_(1, m.ne, m.tets(), Cols<const int>(tris.data(), 4), Cols<const int>(fsufa.data(), 4),
         Vec1<const int>(vface.data()), Vec1<const int>(blcol.data()), Vec1<const int>(blnxt.data()), 2, 3,
         Vec1<int>(mark.data()), Vec1<double>(qual.data()), count);
  int expected = 0;
  for (int e = 1; e <= m.ne; ++e) {
    bool in = true;
    for (int j = 1; j <= 4; ++j) {
      const int level = (m.tets()(j, e) - 1) / plane;
      in = in && (level == 1 || level == 2);
    }
    expected += in;
    EXPECT_EQ(mark[std::size_t(e - 1)], in ? 1 : 0) << "tetrahedron " << e;
    EXPECT_EQ(qual[std::size_t(e - 1)], in ? 1.0 : 0.0) << "tetrahedron " << e;
  }
  EXPECT_EQ(count, expected);
  EXPECT_EQ(count, 6 * n * n);
}
