/*
 * Gives the boundary nodes of small meshes a column height, merges the resulting layers into the
 * mesh and checks counts, closure, volume, numbering and messages. A merge test sets its
 * parameters, hands mesh and columns to set_columns(), runs vrent3_merge_bl() and reads the result
 * through merged(); the dimensioning test calls vrent3_blmdim() directly on hand-made arrays. The
 * parameters and the merged mesh live in the library, not in the test, so a loop that repeats a
 * merge calls restart() before it sets the next parameters. Arrays count from 1 with an unused
 * entry 0, so the coordinates of node v begin at 3 * v and the corners of tetrahedron e at 4 * e.
 */
#include "vrent3_bl_columns.hpp"

namespace {

using vrent3t::CallerMesh;
using vrent3t::ColumnSpec;

// Each test starts from a freshly built parameter record with messages off and writing of the
// merged mesh off. A test that wants either one sets it after start() or restart() has run,
// because both put them back to 0.
class Merge : public vrent3t::Lib {
 protected:
  void SetUp() override {
    Lib::SetUp();
    start();
  }
  static void start() {
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    vrent3_set_int_param("mmsg", 0);
    // This has to follow vrent3_check_param(), which derives mw_merged from the output file name
    // and would overwrite a value set earlier.
    vrent3_set_int_param("mw_merged", 0);
  }
  static void restart() {
    vrent3_cleanup();
    start();
  }
};
// The four empty classes share one fixture and only give each group of tests its own suite name to
// filter by.
class Vrent3MergeDims : public Merge {};
class Vrent3MergeBuild : public Merge {};
class Vrent3MergeNumbering : public Merge {};
class Vrent3MergeDriver : public Merge {};

// The unit cube of n^3 cells, six tetrahedra each, boundary nodes first: the bottom (z = 0)
// generates the layer (ID 1), the sides and the top are intersecting faces (ID 2). With `pairs` the
// two bottom triangles of each cell carry one pairing value.
CallerMesh box(int n, bool pairs = false) {
  const auto g = vrent3t::boundary_first(fixtures::cube_six(n));
  CallerMesh c = vrent3t::caller_mesh(g);
  // Sized for faces 1..nbface, with 0 meaning that a face has no partner; the sides and the top
  // keep the 0 when pairs are asked for.
  c.iqibf.assign(c.nbface + 1, 0);
  for (int f = 1; f <= c.nbface; ++f) {
    double z = 0, cx = 0, cy = 0;
    for (int k = 0; k < 3; ++k) {
      // Takes the largest |z| of the three corners, so a side triangle that merely touches the
      // bottom with one edge does not count as a bottom face.
      z = std::max(z, std::abs(c.x[3 * c.inibf[3 * f + k] + 2]));
      cx += c.x[3 * c.inibf[3 * f + k]] / 3;
      cy += c.x[3 * c.inibf[3 * f + k] + 1] / 3;
    }
    const bool bottom = z < 1e-12;
    c.ibcibf[f] = bottom ? -1 : 2;
    c.idibf[f] = bottom ? 1 : 2;
    // The centroid lies strictly inside its cell, so truncation finds the cell despite rounding,
    // and both triangles of a cell get the same value in 1..n*n. With n = 3, a centroid in column
    // 1 and row 2 gives 1 + 1 + 3 * 2 = 8.
    if (bottom && pairs) c.iqibf[f] = 1 + int(cx * n) + n * int(cy * n);
  }
  if (!pairs) c.iqibf.clear();
  return c;
}

// A height counts the nodes of a column including its foot, so height h means h - 1 layers and the
// top lies at step * (h - 1): height 3 with step 0.05 ends at 0.1. The step is captured by value
// because the returned spec outlives this call.
ColumnSpec steps(std::function<int(int)> height, double step = 0.02) {
  ColumnSpec s;
  s.height = std::move(height);
  s.distance = [step](int j) { return step * j; };
  return s;
}

// The merged node at the given place, 0 when none.
int node_at(const vrent3t::Merged& r, double px, double py, double pz) {
  // A linear scan that returns the lowest matching number. The tolerance applies to the sum of the
  // three coordinate differences, so the caller must pass the place to within rounding.
  for (int v = 1; v <= r.nnode; ++v)
    if (std::abs(r.x[3 * v] - px) + std::abs(r.x[3 * v + 1] - py) + std::abs(r.x[3 * v + 2] - pz) < 1e-12) return v;
  return 0;
}

// ---- dimensioning ---------------------------------------------------------------------------------

TEST_F(Vrent3MergeDims, CountsFollowTheColumnHeights) {
  // faces over nodes 1..4: face 1 (1, 2, 3), face 2 (3, 2, 4) sharing the edge (2, 3)
  struct Case {
    const char* name;
    int mblelc;
    std::vector<int> heights;  // nodes 1..4
    int nfaces;                // 1: face 1 alone, 2: both
    std::vector<int> pairing;  // per face, empty for none
    std::vector<int> side;     // one side edge (P, Q) with a bordering face, empty for none
    VRENT3_BLM_Dims want;      // tet, pyr, prism, hex, ndup, quad, tria
  };
  // An element's shape follows from how many of its triangle's nodes still advance in that layer:
  // three give a prism, two a pyramid, one a tetrahedron. Heights (2, 3, 4) thus give one of each,
  // or 3 + 2 + 1 = 6 tetrahedra when cut. Side edge (4, 2) has one layer where both ends advance
  // and two where one does: 1 quadrilateral and 2 triangles, or 2 + 2 = 4 triangles; its ndup of 4
  // equals the 3 + 1 nodes above the two feet.
  const std::vector<Case> cases = {
      {"(3, 3, 3) combined", 1, {3, 3, 3, 1}, 1, {}, {}, {0, 0, 2, 0, 0, 0, 0}},
      {"(3, 3, 3) in tetrahedra", 0, {3, 3, 3, 1}, 1, {}, {}, {6, 0, 0, 0, 0, 0, 0}},
      {"(2, 3, 4) combined", 1, {2, 3, 4, 1}, 1, {}, {}, {1, 1, 1, 0, 0, 0, 0}},
      {"(2, 3, 4) in tetrahedra", 0, {2, 3, 4, 1}, 1, {}, {}, {6, 0, 0, 0, 0, 0, 0}},
      {"a pair in hexahedra", 2, {3, 3, 3, 3}, 2, {0, 7, 7}, {}, {0, 0, 0, 2, 0, 0, 0}},
      {"a pair without hexahedra", 1, {3, 3, 3, 3}, 2, {0, 7, 7}, {}, {0, 0, 4, 0, 0, 0, 0}},
      {"a pair of one low node", 2, {3, 3, 3, 2}, 2, {0, 7, 7}, {}, {0, 1, 1, 1, 0, 0, 0}},
      {"a pairing value without partner", 2, {3, 3, 3, 3}, 2, {0, 7, 8}, {}, {0, 0, 4, 0, 0, 0, 0}},
      {"side edge (4, 2) combined", 1, {4, 2, 1, 1}, 1, {}, {1, 2}, {2, 1, 0, 0, 4, 1, 2}},
      {"side edge (4, 2) in tetrahedra", 0, {4, 2, 1, 1}, 1, {}, {1, 2}, {4, 0, 0, 0, 4, 0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int nbface = c.nfaces;
    std::vector<int> ibcibf(nbface + 1, -1), inibf = {0, 0, 0, 1, 2, 3, 3, 2, 4};
    // Cuts the connectivity down to the first face when a case uses one face; for two faces the
    // size stays 9 and nothing changes.
    inibf.resize(3 * (nbface + 1));
    // Entry k of a face holds the neighbour across the edge opposite its k-th node, and 0 where
    // there is none. With one face all three entries stay 0.
    std::vector<int> ibfibf(3 * (nbface + 1), 0);
    if (nbface == 2)
      ibfibf[3 * 1 + 0] = 2, ibfibf[3 * 2 + 2] = 1;  // edge (2, 3): opposite node 1 of face 1, 4 of face 2
    std::vector<int> iblstat = {0, c.heights[0], c.heights[1], c.heights[2], c.heights[3]};
    // The identity map makes BL node numbers equal to boundary node numbers, so the heights can be
    // listed directly by node.
    const std::vector<int> iblnbinb = {0, 1, 2, 3, 4};
    std::vector<int> iqibf = c.pairing;
    const int nblise = c.side.empty() ? 0 : 1;
    // The single side edge is number 1, so its two nodes sit at entries 2 and 3. Without a side
    // edge nblise is 0 and the zeros are mere filler.
    std::vector<int> iblise = {0, 0, c.side.empty() ? 0 : c.side[0], c.side.empty() ? 0 : c.side[1]};
    std::vector<int> ibfiblise = {0, 1};
    VRENT3_BLM_Dims d;
    vrent3_blmdim(c.mblelc, nbface, &d.ntet_new, &d.npyr_new, &d.nprism_new, &d.nhex_new, nblise, &d.ndup,
                  &d.nquad_new, &d.ntria_new, ibcibf.data(), ibfibf.data(), ibfiblise.data(), iblstat.data(),
                  iblise.data(), iblnbinb.data(), inibf.data(), iqibf.empty() ? nullptr : iqibf.data());
    EXPECT_EQ(d.ntet_new, c.want.ntet_new);
    EXPECT_EQ(d.npyr_new, c.want.npyr_new);
    EXPECT_EQ(d.nprism_new, c.want.nprism_new);
    EXPECT_EQ(d.nhex_new, c.want.nhex_new);
    EXPECT_EQ(d.nquad_new, c.want.nquad_new);
    EXPECT_EQ(d.ntria_new, c.want.ntria_new);
    // Rows without a side edge carry 0 for ndup as a filler in the table, so the count is compared
    // just for the rows that have one.
    if (!c.side.empty()) { EXPECT_EQ(d.ndup, c.want.ndup); }
    // the marks are gone
    EXPECT_EQ(iblstat, (std::vector<int>{0, c.heights[0], c.heights[1], c.heights[2], c.heights[3]}));
    // The pairing array is an input the caller goes on using; it has to come back with the values
    // it went in with.
    EXPECT_EQ(iqibf, c.pairing);
  }
}

// ---- element building -----------------------------------------------------------------------------

TEST_F(Vrent3MergeBuild, SideFacesCloseEveryLayerOfABox) {
  // columns of 2 to 4 nodes, processed from the last BL node down
  auto height = [](int v) { return 2 + (v * 5) % 3; };
  for (const int mblelc : {0, 1, 2}) {
    for (const bool pairs : {false, true}) {
      SCOPED_TRACE(std::to_string(mblelc) + (pairs ? " paired" : ""));
      restart();
      vrent3_set_int_param("mblelc", mblelc);
      const auto c = box(3, pairs);
      auto spec = steps(height);
      std::vector<int> order;
      // The bottom of a box of 3 x 3 cells has 4 x 4 = 16 nodes, which is the number of BL nodes
      // the order must name, each once.
      for (int k = 16; k >= 1; --k) order.push_back(k);
      spec.order = order;
      ASSERT_EQ(vrent3t::set_columns(c, spec), 0);
      ASSERT_EQ(vrent3_merge_bl(), 0);
      const auto r = vrent3t::merged();
      const auto m = vrent3t::check_mesh(r, 0, 0, 0, 0);
      EXPECT_GT(m.min_volume, 0);
      EXPECT_EQ(m.unpaired, 0);
      EXPECT_EQ(m.open, 0);
      EXPECT_EQ(m.boundary_off, 0);
      // The layers are carved out of the cube, not added to it: the outer elements move up to the
      // column tops, so layer and remainder must still fill a volume of 1. A gap or an overlap
      // would show here.
      EXPECT_NEAR(m.volume, 1.0, 1e-13);
      // With mblelc 0 the layers consist of tetrahedra alone, hence no quadrilateral side faces
      // either. Hexahedra need both mblelc 2 and pairing values, which the next two checks
      // separate.
      if (mblelc == 0) { EXPECT_EQ(r.npyr + r.nprism + r.nhex + r.nquad, 0); }
      if (mblelc == 2 && pairs) { EXPECT_GT(r.nhex, 0); }
      if (mblelc != 2 || !pairs) { EXPECT_EQ(r.nhex, 0); }
      // every boundary node lies on the cube's surface
      for (int v = 1; v <= r.nnodeb; ++v) {
        double gap = 1;
        // The distance to the nearest of the cube's six planes: the minimum of |x| and |x - 1|
        // over the three directions.
        for (int d = 0; d < 3; ++d) gap = std::min({gap, std::abs(r.x[3 * v + d]), std::abs(r.x[3 * v + d] - 1)});
        EXPECT_LT(gap, 1e-14) << "node " << v;
      }
    }
  }
}

TEST_F(Vrent3MergeBuild, LayersInsideAnUnstructuredBall) {
  // gmsh's ball: its whole sphere generates, columns of 1 to 4 nodes grow inwards
  const auto ball = fixtures::gmsh_ball(0.35);
  if (ball.nnode == 0) GTEST_SKIP() << "gmsh did not mesh the ball";
  const auto g = vrent3t::boundary_first(ball);
  double volume = 0;
  // The reference is the summed volume of the tetrahedra, not that of the ideal sphere, since the
  // mesh is a polyhedron inscribed in curved geometry. tet_volume6() gives six times a volume,
  // hence the division.
  for (int e = 1; e <= g.nelem; ++e) volume += g.tet_volume6(e) / 6;
  for (const int mblelc : {0, 1}) {
    SCOPED_TRACE(mblelc);
    restart();
    vrent3_set_int_param("mblelc", mblelc);
    CallerMesh c = vrent3t::caller_mesh(g);
    // With the whole surface generating, the layer has no border, so no side faces are involved in
    // closing this mesh.
    for (int f = 1; f <= c.nbface; ++f) c.ibcibf[f] = -1;
    // Node 1 gets height 4, node 2 height 3, node 3 height 2 and node 4 height 1, so columns that
    // do not advance at all stand among ones that do. The tallest reaches 3 * 0.005 = 0.015
    // inwards.
    ASSERT_EQ(vrent3t::set_columns(c, steps([](int v) { return 1 + (v * 7) % 4; }, 0.005)), 0);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    const auto m = vrent3t::check_mesh(r, 0, 0, 0, 0);
    EXPECT_GT(m.min_volume, 0);
    EXPECT_EQ(m.unpaired + m.open + m.boundary_off, 0);
    EXPECT_NEAR(m.volume, volume, 1e-12);
  }
}

TEST_F(Vrent3MergeBuild, NoAdvancingNodeEndsTheLoop) {
  const auto c = box(2);
  // Height 1 is the foot alone. The bottom faces still generate, yet no layer has an advancing
  // node, so the merge must stop without adding elements, faces or nodes.
  ASSERT_EQ(vrent3t::set_columns(c, steps([](int) { return 1; })), 0);
  ASSERT_EQ(vrent3_merge_bl(), 0);
  const auto r = vrent3t::merged();
  EXPECT_EQ(r.ntet, c.ntet);
  EXPECT_EQ(r.nbface, c.nbface);
  EXPECT_EQ(r.nquad + r.npyr + r.nprism + r.nhex, 0);
  EXPECT_EQ(r.nnode, c.nnode);
}

TEST_F(Vrent3MergeBuild, OneAdvancingNodeOfAFace) {
  // one tetrahedron; its bottom face generates, one node of that face advances once
  auto g = fixtures::unit_tet();
  g.tet_boundary();
  CallerMesh c = vrent3t::caller_mesh(g);
  int wall = 0;
  for (int f = 1; f <= c.nbface; ++f) {
    bool bottom = true;
    // The face counts as the bottom only if all three corners have z = 0; one corner off the plane
    // clears the flag for good.
    for (int k = 0; k < 3; ++k) bottom &= std::abs(c.x[3 * c.inibf[3 * f + k] + 2]) < 1e-12;
    c.ibcibf[f] = bottom ? -1 : 2;
    if (bottom) wall = f;
  }
  ASSERT_GT(wall, 0);
  int up = 0;  // the corner at the origin: its column runs up the two side walls through it
  for (int k = 0; k < 3; ++k) {
    const int v = c.inibf[3 * wall + k];
    if (std::abs(c.x[3 * v]) + std::abs(c.x[3 * v + 1]) < 1e-12) up = v;
  }
  ASSERT_GT(up, 0);
  // A single advancing node gives a tetrahedron whether or not elements are combined, so both
  // modes must produce the same counts: the original tetrahedron plus one in the layer.
  for (const int mblelc : {0, 1}) {
    SCOPED_TRACE(mblelc);
    restart();
    vrent3_set_int_param("mblelc", mblelc);
    ASSERT_EQ(vrent3t::set_columns(c, steps([&](int v) { return v == up ? 2 : 1; }, 0.1)), 0);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    EXPECT_EQ(r.ntet, 2);
    EXPECT_EQ(r.npyr + r.nprism, 0);
    EXPECT_EQ(r.nbface, c.nbface + 2);  // a side triangle on each side edge at the advancing node
    const auto m = vrent3t::check_mesh(r, 1, 0, 0, 0);
    EXPECT_GT(m.min_volume, 0);
    EXPECT_EQ(m.unpaired + m.open + m.boundary_off, 0);
    EXPECT_NEAR(m.volume, 1.0 / 6, 1e-15);
  }
}

TEST_F(Vrent3MergeBuild, NeighboursCutTheirQuadrilateralAlike) {
  // the two bottom triangles of a unit cube share the diagonal (P, Q); all columns of height 2
  const CallerMesh c = box(1);
  int f1 = 0, f2 = 0;
  // The conditional on the left picks the variable to fill: the first bottom triangle goes into f1
  // and the second into f2. The loop below sorts the two shared nodes into P and Q in the same
  // way.
  for (int f = 1; f <= c.nbface; ++f)
    if (c.ibcibf[f] == -1) (f1 ? f2 : f1) = f;
  int P = 0, Q = 0;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      if (c.inibf[3 * f1 + k] == c.inibf[3 * f2 + j]) (P ? Q : P) = c.inibf[3 * f1 + k];
  ASSERT_TRUE(P && Q);
  for (const bool p_first : {true, false}) {
    SCOPED_TRACE(p_first);
    restart();
    vrent3_set_int_param("mblelc", 0);
    auto spec = steps([](int) { return 2; }, 0.1);
    // BL nodes follow the boundary node numbers here (every boundary node of the bottom)
    std::vector<int> order = {1, 2, 3, 4};
    spec.order = order;
    // The expectations below are written for P as the node that advances first. Exchanging the two
    // names repeats the test with the opposite order on the same mesh, which shows that the cut
    // follows the order and not the node numbers.
    if (!p_first) std::swap(P, Q);
    ASSERT_EQ(vrent3t::set_columns(c, spec), 0);
    VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
    int bP = 0, bQ = 0;
    // Finds the BL numbers of P and Q through the map from BL node to boundary node. When neither
    // matches, the expression assigns b to itself and nothing changes.
    for (int b = 1; b <= bl->nblnb; ++b) (bl->inbiblnb[b] == P ? bP : bl->inbiblnb[b] == Q ? bQ : b) = b;
    // P first in the order
    std::vector<int> ord = {bP, bQ};
    for (int b = 1; b <= bl->nblnb; ++b)
      if (b != bP && b != bQ) ord.push_back(b);
    // The order is replaced in the library's own structure, so this must come after set_columns(),
    // which fills it, and before the merge, which reads it. The + 1 skips the unused entry 0.
    std::copy(ord.begin(), ord.end(), bl->iblord + 1);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    const int tP = node_at(r, c.x[3 * P], c.x[3 * P + 1], 0.1), tQ = node_at(r, c.x[3 * Q], c.x[3 * Q + 1], 0.1);
    ASSERT_TRUE(tP && tQ);
    // Counts the tetrahedra that have the three given nodes among their corners; the sort is there
    // because binary_search needs a sorted range.
    auto holders = [&](std::vector<int> t) {
      std::sort(t.begin(), t.end());
      int n = 0;
      for (int e = 1; e <= r.ntet; ++e) {
        int hit = 0;
        for (int k = 0; k < 4; ++k) hit += std::binary_search(t.begin(), t.end(), r.iniel[4 * e + k]);
        n += hit == 3;
      }
      return n;
    };
    // P advances first, so the quadrilateral over the edge is cut from Q to the top of P, giving
    // the triangles (P, Q, tP) and (tP, Q, tQ). A count of 2 means one tetrahedron from each
    // bottom triangle holds it. The triangle (P, Q, tQ) belongs to the other diagonal and must not
    // occur. P and Q serve as merged numbers too, because the feet keep theirs.
    EXPECT_EQ(holders({P, Q, tP}), 2);
    EXPECT_EQ(holders({tP, Q, tQ}), 2);
    EXPECT_EQ(holders({P, Q, tQ}), 0);
    const auto m = vrent3t::check_mesh(r, 0, 0, 0, 0);
    EXPECT_EQ(m.unpaired + m.open + m.boundary_off, 0);
    EXPECT_GT(m.min_volume, 0);
  }
}

TEST_F(Vrent3MergeBuild, HexahedraOverPairedTriangles) {
  const CallerMesh paired = box(1, true);
  int low = 0;  // a node of one bottom triangle only
  {
    // The two nodes on the shared diagonal are counted twice and the other two once, so the first
    // node with a count of 1 lies off the diagonal. Its number also holds for the unpaired box,
    // which differs in the pairing values alone.
    std::vector<int> seen(paired.nnode + 1, 0);
    for (int f = 1; f <= paired.nbface; ++f)
      if (paired.ibcibf[f] == -1)
        for (int k = 0; k < 3; ++k) ++seen[paired.inibf[3 * f + k]];
    for (int v = 1; v <= paired.nnode && !low; ++v)
      if (seen[v] == 1) low = v;
  }
  struct Case {
    const char* name;
    bool pairs;
    std::function<int(int)> height;
    int nhex, nprism, npyr;
  };
  // With one low node the first layer is a full hexahedron. In the second the pair splits: the
  // triangle without the low node gives a prism, the other, with two advancing nodes, a pyramid.
  // Without pairs, two triangles times two layers give 4 prisms.
  const std::vector<Case> cases = {
      {"(3, 3, 3, 2)", true, [&](int v) { return v == low ? 2 : 3; }, 1, 1, 1},
      {"(3, 3, 3, 3)", true, [](int) { return 3; }, 2, 0, 0},
      {"no pairs", false, [](int) { return 3; }, 0, 4, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    vrent3_set_int_param("mblelc", 2);
    ASSERT_EQ(vrent3t::set_columns(box(1, k.pairs), steps(k.height, 0.1)), 0);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    EXPECT_EQ(r.nhex, k.nhex);
    EXPECT_EQ(r.nprism, k.nprism);
    EXPECT_EQ(r.npyr, k.npyr);
    // base quadrilaterals (four feet) only under hexahedra
    int bases = 0;
    for (int q = 1; q <= r.nquad; ++q) {
      bool feet = true;
      for (int j = 0; j < 4; ++j) feet &= std::abs(r.x[3 * r.iniqf[4 * q + j] + 2]) < 1e-14;
      bases += feet;
    }
    // Under a hexahedron the two bottom triangles become one quadrilateral. Without hexahedra the
    // bottom stays triangular, and the remaining quadrilaterals are side faces that have corners
    // off z = 0.
    EXPECT_EQ(bases, k.nhex ? 1 : 0);
    const auto m = vrent3t::check_mesh(r, 0, 0, 0, 0);
    EXPECT_EQ(m.unpaired + m.open + m.boundary_off, 0);
    EXPECT_GT(m.min_volume, 0);
    EXPECT_NEAR(m.volume, 1.0, 1e-14);
  }
}

TEST_F(Vrent3MergeBuild, SideFacesOfAnOpenSheetTakeAPlainFlag) {
  // a sheet that generates everywhere, alone: its border has no face to take flag and ID from
  const auto g = fixtures::sheet(2);
  CallerMesh c;
  c.nnode = g.nnode;
  c.nbface = g.nbface;
  c.x = g.x;
  c.inibf = g.inibf;
  c.ibcibf.assign(g.nbface + 1, -1);
  c.idibf.assign(g.nbface + 1, 7);
  for (const int mblelc : {0, 1}) {
    SCOPED_TRACE(mblelc);
    restart();
    vrent3_set_int_param("mblelc", mblelc);
    ASSERT_EQ(vrent3t::set_columns(c, steps([](int) { return 3; })), 0);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    ASSERT_GT(r.nbface + r.nquad, c.nbface);
    // Triangles and quadrilaterals share one numbering for flags and IDs, triangles first. The
    // faces after the original ones are therefore all side faces, up to nbface + nquad.
    for (int f = c.nbface + 1; f <= r.nbface + r.nquad; ++f) {
      EXPECT_EQ(r.ibcibf[f], 1) << "side face " << f;
      EXPECT_EQ(r.idibf[f], 7) << "side face " << f;
    }
  }
}

TEST_F(Vrent3MergeBuild, SideFacesTakeTheBorderingFaceAndTheIdOffset) {
  // the box's sides carry ID 2, its bottom ID 1: side faces take flag 2 and ID 2, or 2 + 2 in every
  // layer with new IDs
  for (const int new_id : {0, 1}) {
    SCOPED_TRACE(new_id);
    restart();
    vrent3_set_int_param("mblelc", 1);
    vrent3_set_int_param("m_set_new_id", new_id);
    const CallerMesh c = box(2);
    // Heights run from 2 to 4 (node 1 gets 3, node 2 gets 4, node 3 gets 2), so each bottom node
    // advances and side faces arise in more than one layer.
    ASSERT_EQ(vrent3t::set_columns(c, steps([](int v) { return 2 + v % 3; })), 0);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    ASSERT_GT(r.nbface + r.nquad, c.nbface);
    for (int f = c.nbface + 1; f <= r.nbface + r.nquad; ++f) {
      EXPECT_EQ(r.ibcibf[f], 2) << "side face " << f;
      EXPECT_EQ(r.idibf[f], new_id ? 4 : 2) << "side face " << f;
    }
  }
}

TEST_F(Vrent3MergeBuild, StreamedLayersAreSavedBlockByBlock) {
  // the write fails at its header, after the layers were saved: their data sets are still there
  vrent3_set_int_param("mblelc", 1);
  // Set after the fixture's start(), which turned it off. The folder in the output name does not
  // exist, so the merge ends with the write error 340 instead of a file.
  vrent3_set_int_param("mw_merged", 1);
  vrent3_set_char_param("Output_Grid_File_Name", "no_such_folder/merged.b8.ugrid");
  const CallerMesh c = box(2);
  ASSERT_EQ(vrent3t::set_columns(c, steps([](int) { return 3; })), 0);
  ASSERT_EQ(vrent3_merge_bl(), 340);
  const int nblf = vrent3_get_bl_struct()->nblf;
  EXPECT_EQ(vrent3_get_mesh_struct(1)->mprism, 0);  // nothing appended to the element arrays
  std::vector<int> rows(6 * (nblf + 1)), sizes;
  // Repeated reads of the same name hand out one saved block after another until -1 reports that
  // none is left. The guard bounds the loop if that end is not reported.
  for (int guard = 0; guard < 10; ++guard) {
    int k = -1;
    const int err = ug_get_int_data("BL_inielc6_Data+", 6, &k, &rows[6]);
    if (err == -1) break;
    ASSERT_EQ(err, 0);
    sizes.push_back(k);
  }
  // Height 3 means two layers, and every bottom triangle gives one prism in each. The box has 2 *
  // 2 cells with two triangles, so two blocks of 8 are expected.
  EXPECT_EQ(sizes, (std::vector<int>{nblf, nblf}));  // one block a layer, then the empty one
}

// ---- numbering -------------------------------------------------------------------------------------

TEST_F(Vrent3MergeNumbering, HeightOneKeepsEverything) {
  const CallerMesh c = box(2);
  ASSERT_EQ(vrent3t::set_columns(c, steps([](int) { return 1; })), 0);
  ASSERT_EQ(vrent3_merge_bl(), 0);
  const auto r = vrent3t::merged();
  ASSERT_EQ(r.nnode, c.nnode);
  ASSERT_EQ(r.ntet, c.ntet);
  ASSERT_EQ(r.nbface, c.nbface);
  // The comparison starts after the unused first entry of each array. Coordinates are compared
  // exactly, as no node may move when nothing advances.
  EXPECT_TRUE(std::equal(c.iniel.begin() + 4, c.iniel.end(), r.iniel + 4));
  EXPECT_TRUE(std::equal(c.inibf.begin() + 3, c.inibf.end(), r.inibf + 3));
  EXPECT_TRUE(std::equal(c.x.begin() + 3, c.x.end(), r.x + 3));
}

TEST_F(Vrent3MergeNumbering, AttachedFacesAndOuterElementsTakeTheTop) {
  const CallerMesh c = box(2);
  ASSERT_EQ(vrent3t::set_columns(c, steps([](int) { return 3; }, 0.05)), 0);
  ASSERT_EQ(vrent3_merge_bl(), 0);
  const auto r = vrent3t::merged();
  int checked = 0;
  for (int v = 1; v <= c.nnode; ++v) {
    if (std::abs(c.x[3 * v + 2]) > 1e-12) continue;  // a foot
    // Height 3 and step 0.05 put each top at 0.1 above its foot, a place no node of the original
    // box occupies, as its next level lies at z = 0.5.
    const int topv = node_at(r, c.x[3 * v], c.x[3 * v + 1], 0.1);
    ASSERT_GT(topv, 0);
    // no outer tetrahedron and no flag-2 triangle keeps the foot; those that had it hold the top
    for (int f = 1; f <= c.nbface; ++f) {
      if (c.ibcibf[f] != 2) continue;
      for (int k = 0; k < 3; ++k)
        if (c.inibf[3 * f + k] == v) {
          EXPECT_EQ(r.inibf[3 * (f - 0) + k], topv);
          ++checked;
        }
    }
  }
  // Guards against a test that passes because its inner loop never met a matching face.
  EXPECT_GT(checked, 0);
  // outer tetrahedra follow the layer tetrahedra, in their order, at the tops
  const int nbl = r.ntet - c.ntet;
  for (int e = 1; e <= c.ntet; ++e)
    for (int k = 0; k < 4; ++k) {
      const int v = c.iniel[4 * e + k];
      const double* p = &c.x[3 * v];
      // A corner on the bottom must now be the top of its column, while any other corner keeps its
      // place and is looked up there.
      const int want = std::abs(p[2]) < 1e-12 ? node_at(r, p[0], p[1], 0.1) : node_at(r, p[0], p[1], p[2]);
      EXPECT_EQ(r.iniel[4 * (nbl + e) + k], want);
    }
}

TEST_F(Vrent3MergeNumbering, NodeMapGivesTheFoot) {
  // The map has to be requested before the merge that produces it.
  vrent3_set_int_param("m_get_inbin", 1);
  const CallerMesh c = box(2);
  ASSERT_EQ(vrent3t::set_columns(c, steps([](int v) { return 1 + v % 4; })), 0);
  ASSERT_EQ(vrent3_merge_bl(), 0);
  const auto r = vrent3t::merged();
  int* map = nullptr;
  vrent3_get_node_map(1, &map);
  ASSERT_NE(map, nullptr);
  for (int v = 1; v <= r.nnode; ++v) {
    const double* p = r.x + 3 * v;
    int foot = 0;
    // The tallest column has 4 nodes and ends at 0.06, while the next original nodes lie at z =
    // 0.5, so 0.1 separates the layer from the rest. Columns rise straight from the flat bottom,
    // so equal x and y identify the foot. A foot maps to itself and a node outside the layer to 0.
    if (p[2] < 0.1 - 1e-12)  // in the layer: the boundary node under it
      for (int u = 1; u <= c.nnode && !foot; ++u)
        if (std::abs(c.x[3 * u + 2]) < 1e-12 && std::abs(c.x[3 * u] - p[0]) + std::abs(c.x[3 * u + 1] - p[1]) < 1e-12)
          foot = u;
    EXPECT_EQ(map[v], foot) << "node " << v;
  }
  ug_free(map);  // handed over with the call
}

// ---- driver ----------------------------------------------------------------------------------------

TEST_F(Vrent3MergeDriver, NoLayerFaceKeepsTheMesh) {
  CallerMesh c = box(2);
  // Unlike the height 1 tests, no face generates here, so there are no BL nodes at all and the
  // driver has to pass the mesh through unchanged.
  for (int f = 1; f <= c.nbface; ++f) c.ibcibf[f] = 1;
  ASSERT_EQ(vrent3t::set_columns(c, steps([](int) { return 1; })), 0);
  ASSERT_EQ(vrent3_merge_bl(), 0);
  const auto r = vrent3t::merged();
  ASSERT_EQ(r.nnode, c.nnode);
  ASSERT_EQ(r.ntet, c.ntet);
  ASSERT_EQ(r.nbface, c.nbface);
  EXPECT_TRUE(std::equal(c.iniel.begin() + 4, c.iniel.end(), r.iniel + 4));
  EXPECT_TRUE(std::equal(c.inibf.begin() + 3, c.inibf.end(), r.inibf + 3));
}

TEST_F(Vrent3MergeDriver, MessagesFollowMmsg) {
  for (const int mmsg : {0, 1, 2}) {
    SCOPED_TRACE(mmsg);
    restart();
    // Clears the captured lines so that a match can come from this pass alone.
    uglines::messages().clear();
    vrent3_set_int_param("mmsg", mmsg);
    vrent3_set_int_param("mblelc", 1);
    ASSERT_EQ(vrent3t::set_columns(box(2), steps([](int) { return 3; })), 0);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    char line[120];
    // The text must match to the blank, including the count in a field of ten. Here 8 bottom
    // triangles times 2 layers give 16 prisms, printed after eight blanks. The levels are
    // exclusive, not cumulative: each value of mmsg brings its own lines and leaves out those of
    // the others.
    std::snprintf(line, sizeof line, "VRENT3 MM:        Prisms     =          %10i", r.nprism);
    EXPECT_EQ(printed(line), mmsg == 1);
    EXPECT_EQ(printed("VRENT3 MM: BL MESH MERGE"), mmsg == 1);
    std::snprintf(line, sizeof line, "BL Merge Grid      :        Prisms     =          %10i", r.nprism);
    EXPECT_EQ(printed(line), mmsg == 2);
    std::snprintf(line, sizeof line, "BL Merge Grid      : Nodes, Tets       =%10i%10i", r.nnode, r.ntet);
    EXPECT_EQ(printed(line), mmsg == 2);
    EXPECT_EQ(printed("VRENT3    : DONE"), mmsg == 0);
  }
}

}  // namespace
