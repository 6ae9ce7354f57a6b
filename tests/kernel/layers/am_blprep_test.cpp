// The front of a layer: wall triangles at layer 1, the interface of the last layer afterwards.
#include "kernel/layers/am_blprep.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"

namespace {

using fixtures::patch::PatchMesh;

struct PrepFront {
  int nfabo = -1, nbledg = -1, mfabo = 200;
  std::vector<int> bfabo = std::vector<int>(800), levoi = std::vector<int>(800), fabref = std::vector<int>(200);
  std::vector<int> bf2fabo = std::vector<int>(200), bledg = std::vector<int>(2000), bledtyp = std::vector<int>(1000),
                   fabedg = std::vector<int>(600);
  BlFrontView view() { return {mfabo, nfabo, {bfabo.data(), 4}, {levoi.data(), 4}, Vec1<int>(fabref.data())}; }
  BlEdgeView edges() { return {1000, nbledg, {bledg.data(), 2}, Vec1<int>(bledtyp.data()), {fabedg.data(), 3}}; }
  int w(int k, int f) const { return bfabo[4 * std::size_t(f - 1) + std::size_t(k - 1)]; }
  int nb(int k, int f) const { return levoi[4 * std::size_t(f - 1) + std::size_t(k - 1)]; }
};

constexpr int kTriEdgeTest[3][2] = {{2, 3}, {3, 1}, {1, 2}};  // side k opposite vertex k

double z(const PatchMesh& m, int v) { return m.coord[3 * std::size_t(v - 1) + 2]; }

}  // namespace

TEST(LayerFront, WallTrianglesWithTheirNeighbours) {
  const PatchMesh c = fixtures::patch::structured_cube(2);
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed wall" : "z = 0 alone");
    std::vector<int> iblref(6, closed ? 1 : 0);
    iblref[4] = 1;
    PrepFront f;
    blbodysrf_(4, c.nf, c.tris(), c.links(), Vec1<const int>(c.lfasu.data()), 6, Vec1<const int>(iblref.data()),
               f.view(), Vec1<int>(f.bf2fabo.data()));
    EXPECT_EQ(f.nfabo, closed ? c.nf : 8);
    int open = 0;
    for (int i = 1; i <= f.nfabo; ++i) {
      const int t = -f.w(4, i);
      ASSERT_GE(t, 1);
      EXPECT_EQ(f.fabref[std::size_t(i - 1)], c.lfasu[std::size_t(t - 1)]);
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(f.w(k, i), c.bface[4 * std::size_t(t - 1) + std::size_t(k - 1)]);
      for (int k = 1; k <= 3; ++k) {
        const int g = f.nb(k, i);
        if (g == 0) {
          ++open;
          continue;
        }
        int back = 0;  // the neighbour points back
        for (int j = 1; j <= 3; ++j) back += f.nb(j, g) == i;
        EXPECT_EQ(back, 1);
      }
    }
    EXPECT_EQ(open, closed ? 0 : 8);  // the border of z = 0 against the sides
  }
}

TEST(LayerFront, InterfaceOfTheLastLayerSeenFromIt) {
  const PatchMesh c = fixtures::patch::structured_cube(2);
  // Layer 2: the tetrahedra under z = 1/2; point layer 3 on the plane but at (1/2, 1/2, 1/2).
  std::vector<int> laytet(std::size_t(c.ne)), laypoi(std::size_t(c.np), 0);
  for (int e = 1; e <= c.ne; ++e) {
    double zc = 0;
    for (int k = 1; k <= 4; ++k) zc += z(c, c.tet(k, e)) / 4;
    laytet[std::size_t(e - 1)] = zc < 0.5 ? 2 : 0;
  }
  const int centre = PatchMesh::node(2, 1, 1, 1);
  for (int v = 1; v <= c.np; ++v) laypoi[std::size_t(v - 1)] = z(c, v) == 0.5 && v != centre ? 3 : 1;
  PrepFront f;
  blbodyvol_(2, c.ne, c.tets(), c.neigh(), Vec1<const int>(laytet.data()), Vec1<const int>(laypoi.data()), f.view(),
             f.edges());
  EXPECT_EQ(f.nfabo, 8);
  std::set<std::vector<int>> seen;
  for (int i = 1; i <= f.nfabo; ++i) {
    std::vector<int> key = {f.w(1, i), f.w(2, i), f.w(3, i)};
    bool has_centre = false;
    double nz;
    {
      const double* a = &c.coord[3 * std::size_t(key[0] - 1)];
      const double* b = &c.coord[3 * std::size_t(key[1] - 1)];
      const double* d = &c.coord[3 * std::size_t(key[2] - 1)];
      nz = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);  // right-hand normal, z
    }
    for (int v : key) {
      EXPECT_EQ(z(c, v), 0.5);
      has_centre = has_centre || v == centre;
    }
    EXPECT_LT(nz, 0);  // into the last layer
    EXPECT_EQ(f.w(4, i), 0);
    EXPECT_EQ(f.fabref[std::size_t(i - 1)], has_centre ? 0 : 1);
    std::sort(key.begin(), key.end());
    EXPECT_TRUE(seen.insert(key).second);  // each face once
  }
  int linked = 0;
  for (int i = 1; i <= f.nfabo; ++i)
    for (int k = 1; k <= 3; ++k) linked += f.nb(k, i) > 0;
  EXPECT_EQ(linked, 2 * f.nbledg);
  EXPECT_EQ(f.nbledg, 8);  // the interior edges of the 2 x 2 plane
}

TEST(LayerFront, FacesBeyondTwoOnAnEdgeAreReportedAndLeftOpen) {
  // Four tetrahedra around the edge (1, 2), layer 1 and unlayered in turn: four interface faces on
  // that edge. The first two are linked across it; the others are reported and keep it open.
  const PatchMesh c = fixtures::patch::build_patch_mesh({0, 0, -1, 0, 0, 1, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0},
                                                        {1, 2, 3, 4, 1, 2, 4, 5, 1, 2, 5, 6, 1, 2, 6, 3}, {1, 1, 1, 1});
  const std::vector<int> laytet = {1, 0, 1, 0}, laypoi(6, 2);
  PrepFront f;
  const std::string out = capture::output_of([&] {
    blbodyvol_(1, c.ne, c.tets(), c.neigh(), Vec1<const int>(laytet.data()), Vec1<const int>(laypoi.data()), f.view(),
               f.edges());
  });
  ASSERT_EQ(f.nfabo, 4);
  EXPECT_EQ(capture::count_of(out, "  non manifold "), 2) << out;
  int across = 0;
  for (int i = 1; i <= 4; ++i)
    for (int k = 1; k <= 3; ++k) {
      const int a = f.w(kTriEdgeTest[k - 1][0], i), b = f.w(kTriEdgeTest[k - 1][1], i), g = f.nb(k, i);
      const bool axis = (a == 1 && b == 2) || (a == 2 && b == 1);
      if (!axis || g == 0) continue;
      ++across;
      int back = 0;  // a link made is never overwritten: it still points back
      for (int j = 1; j <= 3; ++j) back += f.nb(j, g) == i;
      EXPECT_EQ(back, 1);
    }
  EXPECT_EQ(across, 2);
}

TEST(LayerFront, AFaceTheLayeredSideDoesNotHoldIsReportedAndNotAdded) {
  // Two tetrahedra on the face (1, 2, 3): the unlayered one sees the layered one, which has lost its
  // link back (a damaged neighbour table).
  const PatchMesh c = fixtures::patch::build_patch_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1},
                                                        {1, 2, 3, 4, 1, 2, 3, 5}, {1, 1});
  std::vector<int> esuel = c.esuel;
  for (int k = 0; k < 4; ++k)
    if (esuel[4 + std::size_t(k)] == 1) esuel[4 + std::size_t(k)] = 0;
  const std::vector<int> laytet = {0, 1}, laypoi(5, 2);
  PrepFront f;
  const std::string out = capture::output_of([&] {
    blbodyvol_(1, c.ne, c.tets(), Cols<const int>(esuel.data(), 4), Vec1<const int>(laytet.data()),
               Vec1<const int>(laypoi.data()), f.view(), f.edges());
  });
  EXPECT_EQ(capture::count_of(out, "  ## ERROR: BLBODYVOL: WRONG TOPOLOGY "), 1) << out;
  EXPECT_EQ(f.nfabo, 0);
  EXPECT_EQ(f.nbledg, 0);

  // With the link back the same face is the front, seen from the layer.
  PrepFront g;
  blbodyvol_(1, c.ne, c.tets(), c.neigh(), Vec1<const int>(laytet.data()), Vec1<const int>(laypoi.data()), g.view(),
             g.edges());
  ASSERT_EQ(g.nfabo, 1);
  EXPECT_EQ(std::set<int>({g.w(1, 1), g.w(2, 1), g.w(3, 1)}), std::set<int>({1, 2, 3}));
}
