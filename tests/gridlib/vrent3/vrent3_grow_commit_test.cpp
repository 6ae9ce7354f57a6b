#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3CommitStep : public vrent3t::Lib {
 protected:
  // The library configured with the given extra ints and doubles on top of a plain geometric law.
  void start(const fixtures::LayerSurface& s, std::vector<std::pair<const char*, int>> ints = {},
             std::vector<std::pair<const char*, double>> doubles = {}) {
    ints.insert(ints.begin(), {{"nbl", 20}, {"iblri", 20}});
    doubles.insert(doubles.begin(), {{"dsdef", 0.001}, {"cdfrbl", 1.2}, {"cbldsm", 0}});
    ASSERT_EQ(vrent3t::configure({ints, doubles}), 0);
    ASSERT_EQ(vrent3t::set_layer_surface(s), 0);
    ASSERT_EQ(vrent3_check_bsurf(), 0);
  }
  static double param(const char* name) {
    double v = 0;
    vrent3_get_double_param(name, &v);
    return v;
  }
};

TEST_F(Vrent3CommitStep, ALevelOverThreeSubLevelsStoresTwoInterpolatedNodesPerColumn) {
  start(fixtures::sphere_in_box(1), {{"mw_bl", 0}});
  ASSERT_EQ(vrent3t::one_level(), 0);
  ASSERT_EQ(vrent3_grow_bl(1), 0);
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  // This level reaches three sub-levels at once: its steps go to the law's distance three on.
  const int k = bl->ibl, a = w->iblsl[k - 1];
  w->iblsl[k] = a + 3;
  const double cblmnr = param("cblmnr"), cblsmax = param("cblsmax");
  auto law = [&](int b, int j) {
    double s = 0, d = 0;
    bl1_ds(j, 0, &s, &d, nullptr, w->delbl[b], w->ds0bl[b], cblmnr * w->dfbl[b], cblsmax * w->delbl[b]);
    return d;
  };
  int na = 0;
  for (int b = 1; b <= bl->nblnb; ++b) {
    if (bl->iblstat[b] != k) continue;
    ++na;
    w->dstep[b] = law(b, a + 3) - w->dbl[b];
    for (int c = 0; c < 3; ++c) w->xbl_new[3 * b + c] = bl->xbl[3 * b + c] + w->bvbl[3 * b + c] * w->dstep[b];
  }
  ASSERT_GT(na, 0);
  const std::vector<double> low(bl->xbl, bl->xbl + 3 * (bl->nblnb + 1));
  const std::vector<double> d0(w->dbl, w->dbl + bl->nblnb + 1);
  const int total = bl->nblnb_total;
  vrent3_xb_new(1);
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  std::copy(m->xb, m->xb + 3 * (m->nnodeb + 1), m->x);
  vrent3_reset_bl(1);
  EXPECT_EQ(vrent3_set_bl(), 0);
  ASSERT_EQ(bl->nblnb_total, total + 3 * na);
  // Stored after the earlier layers: sub-level a + 1, a + 2 (interpolated), then the top, each in
  // BL node order.
  int j = 0;
  for (int sub = 1; sub <= 3; ++sub)
    for (int b = 1; b <= bl->nblnb; ++b) {
      if (bl->iblstat[b] != k) continue;
      const double* p = bl->xbl_all + 3 * (total + (++j));
      double along = 0, off = 0;
      const double* top = bl->xbl + 3 * b;
      double seg[3], rel[3];
      for (int c = 0; c < 3; ++c) {
        seg[c] = top[c] - low[3 * b + c];
        rel[c] = p[c] - low[3 * b + c];
        along += rel[c] * seg[c];
      }
      const double len = std::sqrt(seg[0] * seg[0] + seg[1] * seg[1] + seg[2] * seg[2]);
      along /= len;
      for (int c = 0; c < 3; ++c) off += std::pow(rel[c] - along * seg[c] / len, 2);
      EXPECT_NEAR(along, law(b, a + sub) - d0[b], 1e-12) << b << " " << sub;
      EXPECT_LT(std::sqrt(off), 1e-12);
    }
}

TEST_F(Vrent3CommitStep, LevelsAndStops) {
  struct Case {
    const char* name;
    int nbl;
    vrent3t::Place place;
    int levels, result, layers;
  };
  const std::vector<Case> cases = {
      {"nbl 10 ends after the tenth layer", 10, {}, 10, -1, 10},
      {"a caller that moves no node ends growth at once", 10,
       [](int, const double* old_x, double* x) { std::copy(old_x, old_x + 3, x); }, 1, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3_cleanup();
    start(fixtures::sphere_in_box(1), {{"nbl", c.nbl}});
    const auto [levels, r] = vrent3t::grow_all(40, c.place);
    EXPECT_EQ(levels, c.levels);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(vrent3_get_bl_layer_number(), c.layers);
  }
}

TEST_F(Vrent3CommitStep, FailedProjectionsStillAdvanceTheLevel) {
  start(fixtures::plate_with_symmetry(3));
  ASSERT_EQ(vrent3_inl(), 0);
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  // Every column made to slide on a surface that does not exist: no projection succeeds.
  for (int b = 1; b <= bl->nblnb; ++b) {
    w->idefbn[bl->inbiblnb[b]] = 99;
    w->mprojbn[bl->inbiblnb[b]] = 0;
  }
  uglines::errors().clear();
  EXPECT_EQ(vrent3_grow_bl(1), 0);
  EXPECT_EQ(bl->ibl, 2);
  // The geometry layer names the missing surface; the step itself fails nothing.
  EXPECT_EQ(errors_with("*** ERROR"), errors_with("*** ERROR 1801 "));
  for (int b = 1; b <= bl->nblnb; ++b) EXPECT_LE(bl->iblstat[b], 0) << b;
  EXPECT_EQ(vrent3_set_bl(), -1);
}

TEST_F(Vrent3CommitStep, HandOutAndTakeBack) {
  // A plate of squares a quarter long with a first spacing of 1/16, so that the steps are exact.
  start(fixtures::plate_with_symmetry(4), {{"nblsmth", 0}}, {{"dsdef", 0.0625}, {"cbldsmin", 0.5}});
  ASSERT_EQ(vrent3_grow_bl(1), 0);
  vrent3_xb_new(1);
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  const VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  std::vector<int> grew(m->nnodeb + 1, 0);
  for (int b = 1; b <= bl->nblnb; ++b)
    if (bl->iblstat[b] == bl->ibl) grew[bl->inbiblnb[b]] = b;
  int n_grew = 0;
  for (int i = 1; i <= m->nnodeb; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (grew[i]) EXPECT_EQ(m->xb[3 * i + c], w->xbl_new[3 * grew[i] + c]);
      else EXPECT_EQ(m->xb[3 * i + c], m->x[3 * i + c]);
    }
    n_grew += grew[i] > 0;
  }
  ASSERT_GT(n_grew, 2);
  // The caller places two of them short of the proposal: at half the step (the limit) and at
  // three quarters, the others at it.
  auto base = [&](double x, double y) {
    for (int i = 1; i <= m->nnodeb; ++i)
      if (m->x[3 * i] == x && m->x[3 * i + 1] == y && m->x[3 * i + 2] == 0) return i;
    return 0;
  };
  const int at_limit = base(0.5, 0.5), beyond = base(0.25, 0.5);
  ASSERT_TRUE(grew[at_limit] && grew[beyond]);
  for (int i = 1; i <= m->nnodeb; ++i) {
    const double t = i == at_limit ? 0.5 : i == beyond ? 0.75 : 1.0;
    for (int c = 0; c < 3; ++c) m->x[3 * i + c] += t * (m->xb[3 * i + c] - m->x[3 * i + c]);
  }
  vrent3_reset_bl(1);
  EXPECT_EQ(bl->iblstat[grew[at_limit]], 1 - bl->ibl);
  EXPECT_EQ(bl->iblstat[grew[beyond]], bl->ibl);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(w->xbl_new[3 * grew[beyond] + c], m->x[3 * beyond + c]);
}

}  // namespace
