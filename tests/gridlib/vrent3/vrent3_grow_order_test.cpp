/*
 * Tests the set-up of layer growth: the order in which BL nodes are processed, periodic partners
 * set side by side in that order, and the columns as they stand before the first level. The
 * fixture configures parameters, hands over a surface and checks it; a test then calls vrent3_inl
 * or a growth call and reads the library's shared structs, or calls the ordering routines directly
 * on small arrays. iblord (position to node) and iblmap2 (node to position) have to stay inverse
 * to each other, and a refused reordering has to leave the order untouched.
 */
#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3OrderSetup : public vrent3t::Lib {
 protected:
  // Parameters go first, then the surface, then its check. more runs inside configure ahead of
  // vrent3_check_param, so what it sets is already there when the cross-rules run.
  void start(const fixtures::LayerSurface& s, std::vector<std::pair<const char*, int>> ints = {},
             const std::function<void()>& more = {}) {
    // Goes in front so that a caller's own nbl is set after this default: SetUpState passes 20,
    // which is set after the 10.
    ints.insert(ints.begin(), {{"nbl", 10}});
    ASSERT_EQ(vrent3t::configure({ints, {{"dsdef", 0.001}, {"cbldsm", 0}}, more}), 0);
    ASSERT_EQ(vrent3t::set_layer_surface(s), 0);
    ASSERT_EQ(vrent3_check_bsurf(), 0);
  }
  // Builds the callback that enters one periodic pair. It holds the two node numbers by value, so
  // it can outlive the grid, and it serves both as more in start and called directly after the
  // set-up.
  static std::function<void()> periodic(const fixtures::Grid& g, int shift = 0) {
    const auto [parent, child] = fixtures::periodic_nodes(g);
    // shift: the child node taken one up the side x = 0 instead (not the parent's image)
    int c = child;
    // Only zero or non-zero matters, not the size of shift. The node sought is (0, 1, 0.25), one
    // cell up in a channel of 4 cells; without a match c stays the true child.
    if (shift)
      for (int i = 1; i <= g.nnode; ++i)
        if (g.x[3 * i] == 0 && g.x[3 * i + 1] == 1 && std::fabs(g.x[3 * i + 2] - 0.25) < 1e-12) c = i;
    return [parent, c] {
      const int ids[] = {2, 3}, nodes[] = {parent, c};
      vrent3_set_int_param_vector("PS_IDs", 2, ids);
      vrent3_set_int_param_vector("PS_Nodes", 2, nodes);
    };
  }
};

// Unit normal sums at the nodes of a surface.
std::vector<double> node_normals(const fixtures::Grid& g) {
  // Nodes count from 1, so node i owns v[3 * i] to v[3 * i + 2] and the first triple is a spare.
  std::vector<double> v(3 * (g.nnode + 1), 0.0);
  for (int f = 1; f <= g.nbface; ++f) {
    const double *a = &g.x[3 * g.node(f, 0)], *b = &g.x[3 * g.node(f, 1)], *c = &g.x[3 * g.node(f, 2)];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // Dividing by l gives each face the same weight whatever its area.
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) v[3 * g.node(f, k) + j] += n[j] / l;
  }
  for (int i = 1; i <= g.nnode; ++i) {
    double* p = &v[3 * i];
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int j = 0; j < 3; ++j) p[j] /= l;
  }
  return v;
}

TEST_F(Vrent3OrderSetup, BendOrder) {
  // A floor z = 0 and a wall x = 0 over it, both facing the region x > 0, z > 0: a concave corner
  // along the y axis.
  const int n = 4;
  fixtures::Grid corner = fixtures::sheet(n);
  fixtures::Grid wall = fixtures::sheet(n);
  for (int i = 1; i <= wall.nnode; ++i) {  // (u, v, 0) -> (0, v, u)
    double* p = &wall.x[3 * i];
    // z has to take x before x is cleared. Exchanging the two axes is a mirror, which also
    // reverses the side the faces look to; the flip further down undoes that.
    p[2] = p[0];
    p[0] = 0;
  }
  corner.append(wall);
  // the wall's nodes at z = 0 are the floor's at x = 0
  std::vector<int> same(corner.nnode + 1);
  // same[i] becomes the lowest node number at that position, or i itself. Exact comparison works
  // because both sheets come from the same call and the wall's coordinates are only moved between
  // axes, not computed anew.
  for (int i = 1; i <= corner.nnode; ++i) {
    same[i] = i;
    for (int j = 1; j < i; ++j)
      if (corner.x[3 * i] == corner.x[3 * j] && corner.x[3 * i + 1] == corner.x[3 * j + 1] &&
          corner.x[3 * i + 2] == corner.x[3 * j + 2]) {
        same[i] = j;
        break;
      }
  }
  // After this no face refers to the wall's copies of the shared nodes, but the copies stay in the
  // node arrays and in nnode.
  for (int f = 1; f <= corner.nbface; ++f)
    for (int k = 0; k < 3; ++k) corner.inibf[3 * f + k] = same[corner.inibf[3 * f + k]];
  // orient the wall towards +x
  for (int f = fixtures::sheet(n).nbface + 1; f <= corner.nbface; ++f) corner.flip(f);
  struct Case {
    const char* name;
    fixtures::Grid g;
  };
  const std::vector<Case> cases = {{"flat sheet", fixtures::sheet(n)}, {"concave corner", corner}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bvbl = node_normals(c.g);
    std::vector<int> iblord(c.g.nnode + 1), iblmap2(c.g.nnode + 1);
    std::vector<double> work(c.g.nnode + 1);
    vrent3_blorder(c.g.nbface, c.g.nnode, iblord.data(), c.g.inibf.data(), iblmap2.data(), bvbl.data(),
                   c.g.x.data(), work.data());
    // Checks that the two results are inverse, which also proves that no node is missing or listed
    // twice.
    for (int k = 1; k <= c.g.nnode; ++k) EXPECT_EQ(iblmap2[iblord[k]], k);
    // The flat sheet is told apart by its face count, as the corner has twice as many. Without a
    // bend every node ranks the same, so the order must be the plain node order.
    if (c.g.nbface == fixtures::sheet(n).nbface) {
      for (int k = 1; k <= c.g.nnode; ++k) EXPECT_EQ(iblord[k], k);
      continue;
    }
    // The corner's nodes first (those used by faces), the flat parts keep node order.
    int used_corner = 0;
    // Without this filter the wall's unused copies on the corner line would be counted too: 10
    // nodes instead of the 5 that faces use.
    std::vector<int> used(c.g.nnode + 1, 0);
    for (int f = 1; f <= c.g.nbface; ++f)
      for (int k = 0; k < 3; ++k) used[c.g.node(f, k)] = 1;
    for (int i = 1; i <= c.g.nnode; ++i) used_corner += used[i] && c.g.x[3 * i] == 0 && c.g.x[3 * i + 2] == 0;
    for (int k = 1; k <= used_corner; ++k) {
      const double* p = &c.g.x[3 * iblord[k]];
      EXPECT_TRUE(p[0] == 0 && p[2] == 0) << k;
    }
    // two floor nodes in the middle of the floor with the same bend
    const int a = 1 + (n + 1) * 2 + 2, b = a + 1;
    EXPECT_LT(iblmap2[a], iblmap2[b]);
  }
}

TEST_F(Vrent3OrderSetup, PeriodicPartnersFollowEachOther) {
  const auto s = fixtures::periodic_channel(4);
  start(s, {}, periodic(s.g));
  ASSERT_EQ(vrent3_inl(), 0);
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  const VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  // Finds a boundary node by its coordinates; 0 means none, as nodes count from 1.
  auto node = [&](double x, double y, double z) {
    for (int i = 1; i <= m->nnodeb; ++i)
      if (std::fabs(m->x[3 * i] - x) + std::fabs(m->x[3 * i + 1] - y) + std::fabs(m->x[3 * i + 2] - z) < 1e-12)
        return i;
    return 0;
  };
  // Walks the 5 node pairs along the floor's edges y = 0 and y = 1. iblnbinb turns a boundary node
  // into its BL node, and the order is kept in BL nodes.
  for (int i = 0; i <= 4; ++i) {
    const int p = w->iblnbinb[node(0.25 * i, 0, 0)], q = w->iblnbinb[node(0.25 * i, 1, 0)];
    ASSERT_TRUE(p > 0 && q > 0);
    // The absolute value leaves open which partner comes first; only their being neighbours
    // counts.
    EXPECT_EQ(std::abs(w->iblmap2[p] - w->iblmap2[q]), 1) << i;
  }
  for (int k = 1; k <= bl->nblnb; ++k) EXPECT_EQ(w->iblmap2[bl->iblord[k]], k);
  // The partners themselves: a node on an edge beside a standard face has none.
  std::vector<int> jnbinb(m->nnodeb + 1, 7);
  int nps = 0;
  int *ids = nullptr, *nodes = nullptr;
  ASSERT_EQ(vrent3_set_ps(&nps, &ids, &nodes, vrent3_get_param_struct()), 0);
  ASSERT_EQ(nps, 1);
  ASSERT_EQ(vrent3_jnbinb_ps(m->nbface, m->nnodeb, nps, ids, m->ibcibf, m->idibf, w->ibfibf, m->inibf, nodes,
                             jnbinb.data()),
            0);
  // The sign tells the sides apart: the node on the first ID of the pair holds its partner as a
  // positive number, the one on the second ID as a negative number.
  EXPECT_EQ(jnbinb[node(0.5, 0, 0)], node(0.5, 1, 0));
  EXPECT_EQ(jnbinb[node(0.5, 1, 0)], -node(0.5, 0, 0));
  // The vector was filled with 7, so a 0 here was written by the call and is not left over.
  EXPECT_EQ(jnbinb[node(0.5, 0, 1)], 0);
  EXPECT_EQ(jnbinb[node(0, 0, 0.5)], 0);
}

TEST_F(Vrent3OrderSetup, RefusedPeriodicInput) {
  struct Case {
    const char* name;
    std::vector<int> ids, nodes;
    int code;
    const char* line;
  };
  // Four IDs make two pairs and so need four nodes, but the first case gives only two. The second
  // case never sets PS_Nodes at all.
  const std::vector<Case> cases = {
      {"four IDs, two nodes", {2, 3, 2, 3}, {1, 2}, 2707,
       "*** ERROR 2707 : number of periodic surface node pairs must equal twice that for the number of pairs ***"},
      {"IDs without nodes", {2, 3}, {}, 2706, "*** ERROR 2706 : no periodic surface node pairs input ***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3_cleanup();
    start(fixtures::periodic_channel(2), {}, [&] {
      vrent3_set_int_param_vector("PS_IDs", int(c.ids.size()), c.ids.data());
      if (!c.nodes.empty()) vrent3_set_int_param_vector("PS_Nodes", int(c.nodes.size()), c.nodes.data());
    });
    // Cleared after start, so the counts below cover the growth call alone. The input passes the
    // set-up steps and is refused only when growth begins.
    uglines::errors().clear();
    EXPECT_EQ(vrent3_grow_bl(1), c.code);
    EXPECT_EQ(errors_with(c.line), 1);
    EXPECT_EQ(errors_with("*** ERROR"), 1);
  }
}

TEST_F(Vrent3OrderSetup, PartnersThatAreNoColumnsLeaveTheOrderAsItWas) {
  // The child node one up the side: the partner of the last wall node is no BL node.
  const auto s = fixtures::periodic_channel(4);
  // Set up without periodic input, so that the plain order exists first; the shifted pair is
  // entered afterwards and reaches only the direct call below.
  start(s);
  ASSERT_EQ(vrent3_inl(), 0);
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  periodic(s.g, 1)();
  int nps = 0;
  int *ids = nullptr, *nodes = nullptr;
  ASSERT_EQ(vrent3_set_ps(&nps, &ids, &nodes, vrent3_get_param_struct()), 0);
  // Copies of both arrays, spare entry 0 included, to compare with after the refusal.
  const std::vector<int> order(bl->iblord, bl->iblord + bl->nblnb + 1), map(w->iblmap2, w->iblmap2 + bl->nblnb + 1);
  uglines::errors().clear();
  EXPECT_EQ(vrent3_blorder_ps(m->nbface, bl->nblnb, m->nnodeb, nps, w->iblnbinb, bl->iblord, ids, m->ibcibf,
                              m->idibf, w->ibfibf, bl->inbiblnb, m->inibf, nodes, w->iblmap2),
            2708);
  EXPECT_EQ(errors_with("*** ERROR 2708 : error modifying BL node quality re-ordering ***"), 1);
  EXPECT_EQ(std::vector<int>(bl->iblord, bl->iblord + bl->nblnb + 1), order);
  EXPECT_EQ(std::vector<int>(w->iblmap2, w->iblmap2 + bl->nblnb + 1), map);
}

// Checks the state vrent3_inl leaves for both ways of keeping layers, then grows three levels to
// see that fixed columns stay where they are.
TEST_F(Vrent3OrderSetup, SetUpState) {
  struct Case {
    const char* name;
    fixtures::LayerSurface s;
    int mw_bl;
  };
  const std::vector<Case> cases = {
      {"sphere in a box, layers kept in memory", fixtures::sphere_in_box(1), 0},
      {"plate beside a symmetry plane, layers parked", fixtures::plate_with_symmetry(6), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3_cleanup();
    start(c.s, {{"mw_bl", c.mw_bl}, {"nbl", 20}});
    ASSERT_EQ(vrent3_inl(), 0);
    const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
    const VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
    const bool any_intersecting = std::count(c.s.flags.begin(), c.s.flags.end(), 2) > 0;
    EXPECT_EQ(w->niblis > 0, any_intersecting);
    EXPECT_EQ(dgeom_def_get_ndef(), w->niblis);
    EXPECT_EQ(bl->ibl, 1);
    // iblsl holds running layer counts by level: nothing at 0, and the wall's own node layer at 1.
    EXPECT_EQ(w->iblsl[0], 0);
    EXPECT_EQ(w->iblsl[1], 1);
    // generating columns first with status 1, those touching a standard face after them at 0
    int fixed = 0;
    // Once one fixed column has been met, a later growing one fails, so this proves that the
    // growing columns form one block at the front.
    for (int b = 1; b <= bl->nblnb; ++b) {
      if (bl->iblstat[b] == 0) ++fixed;
      else EXPECT_EQ(fixed, 0) << "a growing column after a fixed one: " << b;
    }
    EXPECT_EQ(fixed > 0, any_intersecting);
    if (c.mw_bl) {
      EXPECT_EQ(bl->xbl_all, nullptr);
      // The stored record has no spare entry for node 0, so it is compared with xbl from its
      // second triple on.
      std::vector<double> saved(3 * bl->nblnb);
      int n = -1;
      ASSERT_EQ(ug_close_dataf("BL_xbl_Data+"), 0);
      ASSERT_EQ(ug_get_double_data("BL_xbl_Data+", 3, &n, saved.data()), 0);
      EXPECT_EQ(n, bl->nblnb);
      EXPECT_EQ(saved, std::vector<double>(bl->xbl + 3, bl->xbl + 3 * (bl->nblnb + 1)));
    } else {
      ASSERT_NE(bl->xbl_all, nullptr);
      EXPECT_EQ(std::vector<double>(bl->xbl_all + 3, bl->xbl_all + 3 * (bl->nblnb + 1)),
                std::vector<double>(bl->xbl + 3, bl->xbl + 3 * (bl->nblnb + 1)));
    }
    // Fixed columns never grow.
    std::vector<double> fixed_x;
    for (int b = 1; b <= bl->nblnb; ++b)
      if (bl->iblstat[b] == 0) fixed_x.insert(fixed_x.end(), bl->xbl + 3 * b, bl->xbl + 3 * b + 3);
    for (int level = 0, r = 0; level < 3 && r == 0; ++level) ASSERT_EQ(r = vrent3t::one_level(), 0);
    std::vector<double> after;
    // The columns are picked by their status after growth, so one that had lost its 0 would
    // shorten the list and fail the comparison as well.
    for (int b = 1; b <= bl->nblnb; ++b)
      if (bl->iblstat[b] == 0) after.insert(after.end(), bl->xbl + 3 * b, bl->xbl + 3 * b + 3);
    EXPECT_EQ(after, fixed_x);
  }
}

}  // namespace

namespace {

TEST_F(Vrent3OrderSetup, AnOrderThatWouldOverflowIsRefusedAndLeftAsItWas) {
  // Three lone triangles (IDs 2, 3, 4) every edge of which borders the generating face 4: pair
  // (2, 3) matches nodes 1-4, 2-6, 3-5; pair (4, 3) then gives nodes 7, 8, 9 partners on face 2
  // that already have theirs: 7 -> 4 while 4 -> 1.
  const std::vector<int> inibf = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 4, 7};
  // The three lone triangles carry flag 2 and face 4 the generating flag -1. In ibfibf each of
  // their edges has face 4 as its neighbour, which makes all of their nodes candidates for a
  // partner.
  const std::vector<int> idibf = {0, 2, 3, 4, 1}, ibcibf = {0, 2, 2, 2, -1};
  const std::vector<int> ibfibf = {0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0};
  const std::vector<int> ids = {2, 3, 4, 3}, nodes = {1, 4, 7, 4};
  std::vector<int> map(10), order(10), pos(10);
  // Identity maps: each node is its own BL node and stands at its own position, so map can serve
  // for both directions of the node numbering.
  for (int i = 0; i <= 9; ++i) map[i] = order[i] = pos[i] = i;
  std::vector<int> jnbinb(10);
  ASSERT_EQ(vrent3_jnbinb_ps(4, 9, 2, ids.data(), ibcibf.data(), idibf.data(), ibfibf.data(), inibf.data(),
                             nodes.data(), jnbinb.data()),
            0);
  EXPECT_EQ(jnbinb[1], 4);
  EXPECT_EQ(jnbinb[4], -1);
  // Node 4 keeps -1 from the first pair, so 7 points to a node that does not point back. Placing a
  // partner beside each of 1, 2, 3, 7, 8 and 9 would take 12 places where there are 9.
  EXPECT_EQ(jnbinb[7], 4);
  const auto before = order;
  uglines::errors().clear();
  EXPECT_EQ(vrent3_blorder_ps(4, 9, 9, 2, map.data(), order.data(), ids.data(), ibcibf.data(), idibf.data(),
                              ibfibf.data(), map.data(), inibf.data(), nodes.data(), pos.data()),
            2708);
  EXPECT_EQ(errors_with("*** ERROR 2708 : error modifying BL node quality re-ordering ***"), 1);
  EXPECT_EQ(order, before);
  // With the first pair alone every partner is mutual: each follows its node.
  EXPECT_EQ(vrent3_blorder_ps(4, 9, 9, 1, map.data(), order.data(), ids.data(), ibcibf.data(), idibf.data(),
                              ibfibf.data(), map.data(), inibf.data(), nodes.data(), pos.data()),
            0);
  // 1 is followed by 4, 2 by 6 and 3 by 5; 7, 8 and 9 have no partner in this pair and keep their
  // order at the end.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 4, 2, 6, 3, 5, 7, 8, 9}));
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(pos[order[k]], k);
}

}  // namespace
