#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3Quadratic : public vrent3t::Lib {};

// One quadratic BL face: corners 1, 2, 3, mid-edge nodes 4 (on 2-3), 5 (on 3-1), 6 (on 1-2); its
// four linear triangles in the order-1 record; every node a BL node of its own number.
void quadratic_face() {
  const std::vector<double> x = {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  int* flags2 = vrent3t::block(std::vector<int>{0, -1});
  double *ds = nullptr, *del = nullptr, *xb = nullptr;
  ASSERT_EQ(vrent3_set_mesh_data(1, 0, 0, 0, 0, 0, 6, 2, &flags2, vrent3t::block(std::vector<int>{0, 1}), nullptr,
                                 vrent3t::block(std::vector<int>{0, 0, 0, 1, 2, 3}), nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, &ds, &del, vrent3t::block(x), &xb, nullptr),
            0);
  int* flags1 = vrent3t::block(std::vector<int>{0, -1, -1, -1, -1});
  ds = del = xb = nullptr;
  ASSERT_EQ(vrent3_set_mesh_data(4, 0, 0, 0, 0, 0, 6, 1, &flags1, vrent3t::block(std::vector<int>(5, 1)), nullptr,
                                 vrent3t::block(std::vector<int>{0, 0, 0, 1, 6, 5, 6, 2, 4, 5, 4, 3, 4, 5, 6}),
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ds, &del, vrent3t::block(x),
                                 &xb, nullptr),
            0);
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(vrent3t::block(std::vector<int>{0, 0, 0, 4, 5, 6}), nullptr, nullptr,
                                         nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(vrent3_malloc_bl_data(4, 6, 2), 0);
  ASSERT_EQ(vrent3_malloc1_bl_work_data(), 0);
  ASSERT_EQ(vrent3_malloc2_bl_work_data(), 0);
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  for (int n = 1; n <= 6; ++n) {
    w->iblnbinb[n] = bl->inbiblnb[n] = bl->iblord[n] = w->iblmap2[n] = n;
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
    std::copy(c.before.begin(), c.before.end(), bl->iblstat + 1);
    vrent3_p2_blchk(c.step);
    EXPECT_EQ(std::vector<int>(bl->iblstat + 1, bl->iblstat + 7), c.after);
  }
}

}  // namespace
