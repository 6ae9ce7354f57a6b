/*
 * Checks the library's index maps on small grids whose answers can be worked out by hand: face
 * flags from ID lists and back, node and face numberings, side edges, smoothing levels, included
 * angles and surface ID indices. Each test calls single library steps and hands the result of one
 * to the next where needed. Grid and map arrays count from 1 with a filler at 0, and face f has
 * its corners or edges at 3f to 3f + 2.
 */
#include "vrent3_lib.hpp"

namespace {

class Vrent3Maps : public vrent3t::Lib {
 protected:
  // Lib::SetUp has to come first: its reset empties the library and drops the registered parameter
  // functions, which make_params then puts in. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    Lib::SetUp();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
  }
};

// The cube's faces carry the ID of their side, 1..6.
std::vector<int> side_ids(const fixtures::Grid& g) {
  // Integer division gives successive faces the same side: faces 1 and 2 get 1, faces 11 and 12
  // get 6. With more than 12 faces the IDs would run past 6.
  std::vector<int> ids(g.nbface + 1, 0);
  for (int f = 1; f <= g.nbface; ++f) ids[f] = (f + 1) / 2;
  return ids;
}

TEST_F(Vrent3Maps, FlagsFromTheIdVectors) {
  const auto g = fixtures::cube(1);
  const auto ids = side_ids(g);
  struct Case {
    const char* name;
    std::vector<int> bl_ids, int_ids, bc_ids, bc_flags;
    int start;
    std::vector<int> flag_by_id;  // expected flag of IDs 1..6
    int code;
  };
  // Pairs are applied after the lists: in the second case ID 5 is in BL_IDs, yet its pair (5, -5)
  // wins over -1. A given BL_IDs sets unlisted sides to 1; without one the start value stays, as
  // on sides 5 and 6 of the last case, where no flag is negative and 2704 results.
  const std::vector<Case> cases = {
      {"BL_IDs", {2, 5}, {}, {}, {}, -1, {1, -1, 1, 1, -1, 1}, 0},
      {"BL_IDs then Int_IDs and pairs", {2, 5}, {3}, {1, 5}, {7, -5}, -1, {7, -1, 2, 1, -5, 1}, 0},
      {"pairs of unequal length skipped", {}, {}, {1, 2, 3}, {0, 0}, -1, {-1, -1, -1, -1, -1, -1}, 0},
      {"only standard and intersecting", {}, {4}, {1, 2, 3}, {0, 1, 2}, 1, {0, 1, 2, 2, 1, 1}, 2704},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uglines::errors().clear();
    // The parameters outlive a case, so an empty vector has to clear the list set before it. The
    // third case would otherwise still see BL_IDs 2 and 5 and turn the other sides to 1.
    auto set = [](const char* n, const std::vector<int>& v) { vrent3_set_int_param_vector(n, int(v.size()), v.data()); };
    set("BL_IDs", c.bl_ids);
    set("Int_IDs", c.int_ids);
    set("BC_IDs", c.bc_ids);
    set("Grid_BC_Flag", c.bc_flags);
    std::vector<int> flags(g.nbface + 1, c.start);
    EXPECT_EQ(vrent3_set_ibcibf(g.nbface, 1, ids.data(), flags.data(), nullptr), c.code);
    for (int f = 1; f <= g.nbface; ++f) EXPECT_EQ(flags[f], c.flag_by_id[ids[f] - 1]) << "face " << f;
    EXPECT_EQ(errors_with("*** ERROR 2704 : no boundary faces were found with a mesh BC set for BL generation ***"),
              c.code ? 1 : 0);
  }
}

TEST_F(Vrent3Maps, IdListsFromTheFlags) {
  const auto g = fixtures::cube(1);
  const auto ids = side_ids(g);
  std::vector<int> flags(g.nbface + 1, 1);
  // One flagged face is enough to list an ID: 5 comes from face 9 alone, while face 10 keeps 1. ID
  // 2 has both its faces flagged and still appears once.
  for (int f : {3, 4, 9}) flags[f] = -1;
  flags[11] = 4;
  const int idl[] = {0, 1, 2, 3, 4, 5, 6};
  UG_Param_Struct* r = vrent3_get_param_struct();
  ASSERT_EQ(vrent3_set_BL_IDs(g.nbface, 6, flags.data(), ids.data(), idl, r), 0);
  ASSERT_EQ(vrent3_set_Int_IDs(g.nbface, 6, flags.data(), ids.data(), idl, r), 0);
  int n = 0;
  int* v = nullptr;
  vrent3_get_int_param_vector("BL_IDs", &n, &v);
  EXPECT_EQ(std::vector<int>(v, v + n), (std::vector<int>{2, 5}));
  vrent3_get_int_param_vector("Int_IDs", &n, &v);
  EXPECT_EQ(std::vector<int>(v, v + n), (std::vector<int>{6}));
  // A list the user gave is kept.
  flags[1] = -1;
  ASSERT_EQ(vrent3_set_BL_IDs(g.nbface, 6, flags.data(), ids.data(), idl, r), 0);
  vrent3_get_int_param_vector("BL_IDs", &n, &v);
  EXPECT_EQ(std::vector<int>(v, v + n), (std::vector<int>{2, 5}));
}

TEST_F(Vrent3Maps, NodeNumberingPutsFixedNodesLast) {
  const auto g = fixtures::sheet(2);
  // With flag 0 the three nodes of face 1 are fixed and take the last three numbers. With 7 or 2
  // no node is fixed, and ngen has to reach the full node count.
  for (const int other : {0, 7, 2}) {
    SCOPED_TRACE(other);
    std::vector<int> flags(g.nbface + 1, -1);
    flags[1] = other;
    // A node the call skips keeps -9, which the lower bound below catches before the value serves
    // as an index.
    std::vector<int> map(g.nnode + 1, -9);
    int nblnb = 0, ngen = 0;
    vrent3_iblnbinb(g.nbface, &nblnb, &ngen, g.nnode, flags.data(), map.data(), g.inibf.data());
    EXPECT_EQ(nblnb, g.nnode);
    std::vector<int> seen(nblnb + 1, 0);
    for (int i = 1; i <= g.nnode; ++i) {
      ASSERT_GE(map[i], 1);
      ++seen[map[i]];
      const bool on_face1 = g.node(1, 0) == i || g.node(1, 1) == i || g.node(1, 2) == i;
      // A node shared with a standard face is numbered after every generating node.
      if (other == 0 && on_face1) EXPECT_GT(map[i], ngen) << i;
      else EXPECT_LE(map[i], ngen) << i;
    }
    for (int b = 1; b <= nblnb; ++b) EXPECT_EQ(seen[b], 1);  // a numbering
  }
}

TEST_F(Vrent3Maps, OpenEdgesOfAnIntersectingSurface) {
  const auto g = fixtures::sheet(3);
  const auto ibfibf = vrent3t::neighbours(g);
  std::vector<int> iblisibf(g.nbface + 1, 1), iblnbinb(g.nnode + 1, 0), idefbn(g.nnode + 1), mprojbn(g.nnode + 1);
  // The whole sheet is intersecting and has no boundary-layer nodes, so open edges alone decide
  // mprojbn: 2 at both ends of an edge with neighbour 0, and 0 elsewhere.
  vrent3_iblisinb(1, g.nbface, 1, g.nnode, ibfibf.data(), iblisibf.data(), idefbn.data(), mprojbn.data(),
                  iblnbinb.data(), g.inibf.data());
  for (int i = 1; i <= g.nnode; ++i) {
    const double x = g.x[3 * i], y = g.x[3 * i + 1];
    const bool border = x < 1e-9 || y < 1e-9 || x > 1 - 1e-9 || y > 1 - 1e-9;
    EXPECT_EQ(mprojbn[i], border ? 2 : 0) << i;
    EXPECT_EQ(idefbn[i], 1);
  }
}

TEST_F(Vrent3Maps, IsolatedBlFace) {
  fixtures::Grid g = fixtures::sheet(1);
  std::vector<int> flags(g.nbface + 1, 1);
  flags[1] = -1;
  const auto ibfibf = vrent3t::neighbours(g);
  std::vector<int> iblnbinb(g.nnode + 1);
  int nblnb = 0, ngen = 0;
  vrent3_iblnbinb(g.nbface, &nblnb, &ngen, g.nnode, flags.data(), iblnbinb.data(), g.inibf.data());
  int nblf = 0;
  std::vector<int> ibfiblf(g.nbface + 1), iblfiblnb(nblnb + 1), ibnwk(g.nnode + 1), iniblf(3 * (g.nbface + 1));
  vrent3_iblnbiblf(g.nbface, &nblf, g.nnode, flags.data(), ibfiblf.data(), iblfiblnb.data(), ibnwk.data(),
                   iblnbinb.data(), iniblf.data(), g.inibf.data());
  ASSERT_EQ(nblf, 1);
  vrent3_iblnbiblf(g.nbface, &nblf, g.nnode, flags.data(), ibfiblf.data(), iblfiblnb.data(), ibnwk.data(),
                   iblnbinb.data(), iniblf.data(), g.inibf.data());
  // The other face is standard: its shared nodes are fixed BL nodes; the edge between is not open.
  std::vector<int> iblfibf(g.nbface + 1), iblfiblf(3 * (nblf + 1));
  vrent3_iblfiblf(g.nbface, nblf, ibfiblf.data(), ibfibf.data(), iblfibf.data(), iblfiblf.data());
  // ibfibf names face 2 across the shared edge, but that face has no boundary-layer number, so its
  // entry is 0 like those of the two open edges.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(iblfiblf[3 + k], 0);
  vrent3_iblfiblnb(nblf, iblfiblf.data(), iblfiblnb.data(), iniblf.data());
  for (int b = 1; b <= nblnb; ++b) EXPECT_EQ(iblfiblnb[b], 1);
  // Alone: every edge a side edge (the shared edge borders a standard face and is not one).
  g.remove_face(2);
  flags.resize(2);
  // The search is repeated because ibfibf still names the removed face across the shared edge.
  const auto lone = vrent3t::neighbours(g);
  int nblise = 0;
  int *ibfiblise = nullptr, *iblise = nullptr;
  ASSERT_EQ(vrent3_iblnbiblise(g.nbface, &nblise, flags.data(), lone.data(), &ibfiblise, &iblise, iblnbinb.data(),
                               g.inibf.data()),
            0);
  EXPECT_EQ(nblise, 3);
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(ibfiblise[e], 0);
  // Edge e keeps its two boundary-layer nodes at 2e and 2e + 1. The edge opposite corner 2 joins
  // corners 0 and 1 and fills entries 2 and 3.
  EXPECT_EQ(iblise[2], iblnbinb[g.node(1, 0)]);  // edge 3 first, in face order
  EXPECT_EQ(iblise[3], iblnbinb[g.node(1, 1)]);
  ug_free(ibfiblise);
  ug_free(iblise);
}

TEST_F(Vrent3Maps, SmoothingLevels) {
  const vrent3t::Fan fan(1, 0);
  for (const int nblsmthl : {1, 2}) {
    SCOPED_TRACE(nblsmthl);
    std::vector<int> iblsd(8, 0), isl(8, 99);
    iblsd[1] = -1;  // concave seed
    iblsd[2] = 1;   // convex seed on the fan's border
    int nslbl = 0;
    vrent3_isliblnb(fan.nblf, fan.nblnb, nblsmthl, &nslbl, fan.iblfiblf.data(), fan.iblfiblnb.data(),
                    fan.iniblf.data(), isl.data(), iblsd.data());
    // Each ring node shares a face with the concave seed at level 1, so one step gives the five
    // free ones level 2 and a second step finds nothing left. The convex seed is a neighbour too
    // but keeps its -1.
    EXPECT_EQ(nslbl, 2);
    EXPECT_EQ(isl[1], 1);
    EXPECT_EQ(isl[2], -1);
    for (int i = 3; i <= 7; ++i) EXPECT_EQ(isl[i], 2) << i;
  }
  std::vector<int> iblsd(8, 0), isl(8, 99);
  iblsd[2] = 1;
  // The 5 here and the 99s in isl have to be overwritten: a convex seed alone spreads no levels,
  // even with 10 steps allowed.
  int nslbl = 5;
  vrent3_isliblnb(fan.nblf, fan.nblnb, 10, &nslbl, fan.iblfiblf.data(), fan.iblfiblnb.data(), fan.iniblf.data(),
                  isl.data(), iblsd.data());
  EXPECT_EQ(nslbl, 0);
  for (int i = 1; i <= 7; ++i) EXPECT_EQ(isl[i], i == 2 ? -1 : 0);
}

TEST_F(Vrent3Maps, IncludedAngleCheck) {
  // An intersecting face and a generating face in one plane: an included angle of 180 degrees.
  fixtures::Grid g;
  // The nodes are numbered 1 to 4 in this order. Face 1 (p, a, b) has (a - p) x (b - p) = (0, 0,
  // -1), so its normal points to negative z: the later fold to z = 1 lies behind it, the one to z
  // = -1 in front.
  const int a = g.add_node(0, 0, 0), b = g.add_node(1, 0, 0), p = g.add_node(0.5, -1, 0);
  const int flat = g.add_node(0.5, 1, 0);
  g.add_face(p, a, b);
  g.add_face(b, a, flat);
  const std::vector<int> flags{0, 2, -1};
  const auto ibfibf = vrent3t::neighbours(g);
  const std::vector<int> iblnbinb{0, 1, 2, 0, 3};
  for (const double limit : {0.0, 170.0}) {
    SCOPED_TRACE(limit);
    std::vector<int> stat{0, 1, 1, 1};
    uglines::messages().clear();
    vrent3_chkblis(2, g.nbface, stat.data(), iblnbinb.data(), flags.data(), ibfibf.data(), limit, g.inibf.data(),
                   g.x.data());
    // A limit of 0 switches the check off. With 170 the 180 degrees fail and both nodes of the
    // shared edge drop to 0, while node 3, away from that edge, keeps 1.
    EXPECT_EQ(stat[1], limit == 0 ? 1 : 0);
    EXPECT_EQ(stat[2], limit == 0 ? 1 : 0);
    EXPECT_EQ(stat[3], 1);
    EXPECT_EQ(printed("Checking BLIS Faces: Large Included Ang=         1"), limit != 0);
  }
  // Folded to a right angle on the side the intersecting face's normal points to, it passes; on
  // the other side the generating face lies behind the intersecting one and fails.
  g.x[3 * flat + 1] = 0;
  g.x[3 * flat + 2] = 1;
  std::vector<int> behind{0, 1, 1, 1};
  vrent3_chkblis(2, g.nbface, behind.data(), iblnbinb.data(), flags.data(), ibfibf.data(), 170, g.inibf.data(),
                 g.x.data());
  EXPECT_EQ(behind, (std::vector<int>{0, 0, 0, 1}));
  g.x[3 * flat + 2] = -1;
  std::vector<int> stat{0, 1, 1, 1};
  vrent3_chkblis(2, g.nbface, stat.data(), iblnbinb.data(), flags.data(), ibfibf.data(), 170, g.inibf.data(),
                 g.x.data());
  EXPECT_EQ(stat, (std::vector<int>{0, 1, 1, 1}));
}

}  // namespace

namespace {

TEST_F(Vrent3Maps, SurfaceIdIndexOfEveryNode) {
  // A sheet of two triangles: face 1 generating with ID 7, face 2 standard with ID 3.
  const auto g = fixtures::sheet(1);
  // The expected values are positions in idl, not IDs: ID 3 stands at 1 and ID 7 at 2.
  const std::vector<int> flags{0, -1, 1}, ids{0, 7, 3}, idl{0, 3, 7};
  std::vector<int> idminb(g.nnode + 1, -1);
  vrent3_idminb(g.nbface, 2, g.nnode, flags.data(), ids.data(), idl.data(), idminb.data(), g.inibf.data());
  for (int i = 1; i <= g.nnode; ++i) {
    const bool on_bl = g.node(1, 0) == i || g.node(1, 1) == i || g.node(1, 2) == i;
    EXPECT_EQ(idminb[i], on_bl ? 2 : 1) << i;  // a node of the generating face carries its ID
  }
  const std::vector<int> inbiblnb{0, g.node(1, 0), g.node(2, 0)};
  std::vector<int> idmiblnb(3, -1);
  vrent3_idmiblnb(2, idmiblnb.data(), idminb.data(), inbiblnb.data());
  EXPECT_EQ(idmiblnb[1], 2);
  EXPECT_EQ(idmiblnb[2], idminb[g.node(2, 0)]);
}

}  // namespace
