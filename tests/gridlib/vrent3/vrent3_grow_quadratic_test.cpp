#include <map>

#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3Quadratic : public vrent3t::Lib {};

// One quadratic BL face: corners c1, c2, c3 = nodes 1, 2, 6 (a corner numbered last, as a
// quadratic boundary numbers them), mid-edge nodes m1 = 3 (on c2-c3), m2 = 4 (on c3-c1), m3 = 5
// (on c1-c2); turned into its four linear triangles by the library; every node a BL node of its own
// number.
const int face_nodes[6] = {1, 2, 6, 3, 4, 5};  // c1, c2, c3, m1, m2, m3

void quadratic_face() {
  const std::vector<double> x = {0, 0, 0, 0, 0, 0, 2, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 2, 0};
  int* flags2 = vrent3t::block(std::vector<int>{0, -1});
  double *ds = nullptr, *del = nullptr, *xb = nullptr;
  ASSERT_EQ(vrent3_set_mesh_data(1, 0, 0, 0, 0, 0, 6, 2, &flags2, vrent3t::block(std::vector<int>{0, 1}), nullptr,
                                 vrent3t::block(std::vector<int>{0, 0, 0, 1, 2, 6}), nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, &ds, &del, vrent3t::block(x), &xb, nullptr),
            0);
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(vrent3t::block(std::vector<int>{0, 0, 0, 3, 4, 5}), nullptr, nullptr,
                                         nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(vrent3_p2_conv2_p1_bmesh(), 0);
  ASSERT_EQ(vrent3_get_mesh_struct(1)->nnodeb, 6);
  ASSERT_EQ(vrent3_malloc_bl_data(4, 6, 2), 0);
  ASSERT_EQ(vrent3_malloc1_bl_work_data(), 0);
  ASSERT_EQ(vrent3_malloc2_bl_work_data(), 0);
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  for (int n = 1; n <= 6; ++n) w->iblnbinb[n] = bl->inbiblnb[n] = n;
  // processing positions: c1, c2, c3 first, in this order
  for (int j = 0; j < 6; ++j) {
    bl->iblord[j + 1] = face_nodes[j];
    w->iblmap2[face_nodes[j]] = j + 1;
  }
}

TEST_F(Vrent3Quadratic, CornerAndMidEdgeColumnsStopTogether) {
  const int k = 3, v = 1 - k, u = 2 - k, a = k;  // a: active
  struct Case {
    const char* name;
    int step;
    std::vector<int> before, after;  // c1, c2, c3, m1, m2, m3
  };
  const std::vector<Case> cases = {
      {"step 1, m3 stopped: c1 and c2 stop", 1, {a, a, a, a, a, v}, {v, v, a, a, a, v}},
      {"step 1, c1 alone stopped: nothing", 1, {v, a, a, a, a, a}, {v, a, a, a, a, a}},
      {"step 1, c2 and c3 stopped: m1 stops", 1, {a, v, v, a, a, a}, {a, v, v, v, a, a}},
      {"step 2, m3 stopped: the later corner c2, then m1", 2, {a, a, a, a, a, v}, {a, u, a, v, a, v}},
      {"step 2, c2 at v: c2 at u, m1 and m3 at v", 2, {a, v, a, a, a, a}, {a, u, a, v, a, v}},
      {"step 2, a corner that never grew becomes u", 2, {0, v, a, a, a, a}, {u, u, a, v, v, u}},
      {"step 2, no node at v or u: nothing", 2, {0, a, a, a, a, a}, {0, a, a, a, a, a}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3_cleanup();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    quadratic_face();
    VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
    bl->ibl = k;
    for (int j = 0; j < 6; ++j) bl->iblstat[face_nodes[j]] = c.before[j];
    vrent3_p2_blchk(c.step);
    std::vector<int> after(6);
    for (int j = 0; j < 6; ++j) after[j] = bl->iblstat[face_nodes[j]];
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(Vrent3Quadratic, AQuadraticSphereGrowsTwoSubStepsALayer) {
  // The sphere in a box as quadratic faces: a mid-edge node on every edge (on the sphere for its
  // faces), handed over as order 2 and turned into the linear surface the growth works on.
  // The mid-edge nodes are numbered after every corner, the box's included: the linear surface then
  // reaches nodes above those of the quadratic one.
  const auto s = fixtures::sphere_in_box(1);
  std::vector<double> x = s.g.x;
  std::vector<int> mids(3 * (s.g.nbface + 1), 0);
  std::map<std::pair<int, int>, int> on_edge;
  for (int f = 1; f <= s.g.nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = s.g.node(f, (k + 1) % 3), b = s.g.node(f, (k + 2) % 3);
      const auto key = std::minmax(a, b);
      auto it = on_edge.find(key);
      if (it == on_edge.end()) {
        double p[3];
        for (int c = 0; c < 3; ++c) p[c] = (s.g.x[3 * a + c] + s.g.x[3 * b + c]) / 2;
        if (s.flags[f] == -1) {
          const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
          for (double& c : p) c /= l;
        }
        x.insert(x.end(), p, p + 3);
        it = on_edge.emplace(key, int(x.size() / 3) - 1).first;
      }
      mids[3 * f + k] = it->second;
    }
  const int nnode = int(x.size() / 3) - 1;
  ASSERT_EQ(vrent3t::configure({{{"nbl", 6}, {"iblri", 20}, {"p_order", 2}},
                                {{"dsdef", 0.001}, {"cdfrbl", 1.2}, {"cbldsm", 0}}}),
            0);
  int* flags = vrent3t::block(s.flags);
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  ASSERT_EQ(vrent3_set_mesh_data(s.g.nbface, 0, 0, 0, 0, 0, nnode, 2, &flags, vrent3t::block(s.ids), nullptr,
                                 vrent3t::block(s.g.inibf), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dsb,
                                 &delb, vrent3t::block(x), &xb, nullptr),
            0);
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(vrent3t::block(mids), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(vrent3_p2_conv2_p1_bmesh(), 0);
  ASSERT_EQ(vrent3_check_bsurf(), 0);
  int layers = 0, r = 0;
  while (r == 0 && layers < 20) {
    ASSERT_EQ(vrent3_grow_bl(2), 0);
    vrent3_xb_new(2);
    VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
    std::copy(m->xb, m->xb + 3 * (m->nnodeb + 1), m->x);
    vrent3_reset_bl(2);
    r = vrent3_set_bl();
    ++layers;
  }
  EXPECT_EQ(r, -1);
  EXPECT_GT(layers, 1);
  // Every quadratic face's six columns end with the same number of node layers, and every column
  // rose outwards.
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  const VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  for (int f = 1; f <= s.g.nbface; ++f) {
    if (s.flags[f] != -1) continue;
    const int c1 = w->iblnbinb[s.g.node(f, 0)];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(bl->iblstat[w->iblnbinb[s.g.node(f, k)]], bl->iblstat[c1]) << f;
      EXPECT_EQ(bl->iblstat[w->iblnbinb[mids[3 * f + k]]], bl->iblstat[c1]) << f;
    }
  }
  for (int b = 1; b <= bl->nblnb; ++b) {
    const double* p = bl->xbl + 3 * b;
    EXPECT_GT(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0) << b;
  }
}

}  // namespace
