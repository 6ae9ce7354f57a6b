#include "dgeom_defs.hpp"

namespace {

using dgeomt::define;

class DgeomNormalsHooks : public dgeomt::Dgeom {};

TEST_F(DgeomNormalsHooks, FlatPatchSmoothNormalsAreTheFaceNormal) {
  fixtures::Grid g = fixtures::rect_sheet(3, 2, 0, 0, 3, 2);
  // tilt the plane so no axis is special
  for (int i = 1; i <= g.nnode; ++i) g.x[3 * i + 2] = 0.3 * g.x[3 * i] - 0.2 * g.x[3 * i + 1];
  ASSERT_EQ(define(1, g), 0);
  const double coords[3][3] = {{1, 0, 0}, {0.2, 0.3, 0.5}, {0.0, 0.5, 0.5}};
  for (int f = 1; f <= g.nbface; ++f) {
    double bfv[3];
    ASSERT_EQ(dgeom_eval_bfv_at_ibf(1, f, bfv), 0);
    for (const auto& s : coords) {
      double bv[3];
      ASSERT_EQ(dgeom_eval_bv_at_ibf(1, f, bv, s[0], s[1], s[2]), 0);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(bv[c], bfv[c], 1e-12) << f;
    }
  }
  double bv[3];
  ASSERT_EQ(dgeom_eval_bv_at_uv(1, bv, 1.2, 0.7), 0);
  EXPECT_NEAR(bv[2], 1 / std::sqrt(1 + 0.09 + 0.04), 1e-12);
}

TEST_F(DgeomNormalsHooks, TangentOfAnOpenEdge) {
  ASSERT_EQ(define(1, fixtures::sheet(2)), 0);
  struct Case {
    double p[3];
    double given[3];
    int result;
    double tv[3];
  };
  const Case cases[] = {
      {{0.3, 0.15, 0.0}, {0.2, 0.3, 0.0}, -1, {0.2, 0.3, 0.0}},   // inside a face, no edge
      {{0.3, 0.0, 0.0}, {-1.0, 0.2, 0.0}, 0, {-1.0, 0.0, 0.0}},   // on the lower edge, turned along the vector
      {{0.3, 0.0, 0.0}, {1.0, 0.2, 0.0}, 0, {1.0, 0.0, 0.0}},
      {{1.0, 0.7, 0.0}, {0.1, 1.0, 0.0}, 0, {0.0, 1.0, 0.0}},     // on the right edge
      {{0.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, -1, {1.0, 1.0, 0.0}},    // a corner: no edge strictly between its ends
  };
  for (const Case& c : cases) {
    double tv[3] = {c.given[0], c.given[1], c.given[2]};
    int ibface = 0;
    EXPECT_EQ(dgeom_eval_tv_at_xyz_edge(&ibface, 1, 0, tv, c.p[0], c.p[1], c.p[2]), c.result) << c.p[0] << c.p[1];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(tv[k], c.tv[k], 1e-14) << c.p[0] << c.p[1];
  }
}

TEST_F(DgeomNormalsHooks, CurvatureNeedsItsData) {
  const fixtures::Grid g = fixtures::sheet(2);
  ASSERT_EQ(define(1, g), 0);
  double d1[3], d2[3], k1 = -5, k2 = -5;
  EXPECT_EQ(dgeom_eval_curv_at_uv(1, 0.3, 0.3, d1, d2, &k1, &k2), 1849);
  EXPECT_EQ(k1, -5);
  std::vector<double> curv(8 * (g.nnode + 1), 0.0);
  for (int i = 1; i <= g.nnode; ++i) {
    curv[8 * i] = g.x[3 * i];         // first curvature: x
    curv[8 * i + 4] = 2 * g.x[3 * i + 1];  // second: 2 y
  }
  ASSERT_EQ(dgeom_def_set_curv(1, dgeomt::block(curv)), 0);
  ASSERT_EQ(dgeom_eval_curv_at_uv(1, 0.3, 0.4, d1, d2, &k1, &k2), 0);
  EXPECT_NEAR(k1, 0.3, 1e-12);
  EXPECT_NEAR(k2, 0.8, 1e-12);
  EXPECT_EQ(d1[0], 1);
  EXPECT_EQ(d2[1], 0);
  // a composite of discrete parts has none to give
  ASSERT_EQ(define(2, g, 2, 5), 0);
  ASSERT_EQ(define(5, g, 3), 0);
  int *idefibf = nullptr, *jbfibf = nullptr;
  ASSERT_EQ(dgeom_def_get_idefibf(5, &idefibf, &jbfibf), 0);
  for (int f = 1; f <= g.nbface; ++f) idefibf[f] = 2, jbfibf[f] = f;
  EXPECT_EQ(dgeom_eval_curv_at_uv(5, 0.3, 0.4, d1, d2, &k1, &k2), 1849);
  EXPECT_TRUE(lines.error_has(
      "*** ERROR 1849 : evaluation of curvature on discrete surface definitions is not available ***"));
}

// ---- CAD definitions over an analytic surface -----------------------------------------------------

// The sphere patch x = (sin v cos u, sin v sin u, cos v) between its poles, v in [0, pi].
int sphere_xyz(int, void*, double* x, double* y, double* z, double u, double v) {
  *x = std::sin(v) * std::cos(u);
  *y = std::sin(v) * std::sin(u);
  *z = std::cos(v);
  return 0;
}

// A trapezoid in the plane z = 0 whose u lines shrink with v: width 1 - taper v (taper < 0 widens).
double taper = 0.9;
int trapezoid_xyz(int, void*, double* x, double* y, double* z, double u, double v) {
  const double w = taper >= 0 ? 1 - taper * v : 1 + taper * (1 - v);
  *x = (u - 0.5) * w;
  *y = v;
  *z = 0;
  return 0;
}

int failing_xyz(int, void*, double*, double*, double*, double, double) { return 3; }
int failing_curv(int, void*, double*, double*, double*, double*, double, double) { return 42; }

TEST_F(DgeomNormalsHooks, WithoutAHookTheCallThroughsSayNoRoutine) {
  ASSERT_EQ(dgeom_def_set(1, 1, 1), 0);
  double x, y, z, b[4], bv[3];
  EXPECT_EQ(dgeom_cad_eval_xyz_at_uv(1, &x, &y, &z, 0.5, 0.5), 1834);
  EXPECT_EQ(uglines::errors().back(), "*** ERROR 1834 : no external CAD evaluation routine registered ***");
  EXPECT_EQ(dgeom_cad_setup_uvmod(1, 5, 5, 0.0, 1e-6, 0.5, 0.0, 5.0), 1834);
  EXPECT_EQ(dgeom_eval_uv_bounds(1, &b[0], &b[1], &b[2], &b[3]), 1843);
  EXPECT_EQ(dgeom_eval_bv_at_xyz(nullptr, 1, 0, bv, 0, 0, 0), 1832);
  EXPECT_EQ(dgeom_eval_bedge(1, nullptr, nullptr, nullptr, nullptr), 1845);
  EXPECT_EQ(dgeom_regen_bedge(1, 2, nullptr, nullptr, nullptr, nullptr, 0, 1), 1845);
  // composites have no boundary-edge hook to call
  ASSERT_EQ(dgeom_def_set(2, 2, 3), 0);
  EXPECT_EQ(dgeom_eval_bedge(2, nullptr, nullptr, nullptr, nullptr), 0);
  // a failing hook: its failure number; the curvature hook's own number without a line
  dgeom_register_cad_eval_xyz_at_uv(failing_xyz);
  EXPECT_EQ(dgeom_eval_xyz_at_uv(1, &x, &y, &z, 0.5, 0.5), 1839);
  dgeom_register_cad_eval_curv_at_uv(failing_curv);
  const std::size_t before = uglines::errors().size();
  double d1[3], d2[3], k1, k2;
  EXPECT_EQ(dgeom_eval_curv_at_uv(1, 0.5, 0.5, d1, d2, &k1, &k2), 42);
  EXPECT_EQ(uglines::errors().size(), before);
}

TEST_F(DgeomNormalsHooks, SpherePatchBetweenItsPolesNarrowsUToZeroAtBothEnds) {
  dgeom_register_cad_eval_xyz_at_uv(sphere_xyz);
  ASSERT_EQ(dgeom_def_set(1, 1, 1), 0);
  const double pi = std::acos(-1.0);
  ASSERT_EQ(dgeom_def_set_uvmm(1, pi / 2, 0, pi, 0), 0);
  ASSERT_EQ(dgeom_cad_setup_uvmod(1, 9, 9, 0.0, 1e-9, 0.5, 0.0, 5.0), 0);
  int type = -9;
  dgeom_def_get_uvmod_type(1, &type);
  EXPECT_EQ(type, 3);
  const double uc = pi / 4;
  for (double v : {0.0, pi}) {
    std::vector<double> uv{0, 0, 0.3, v, 1.2, v};
    ASSERT_EQ(dgeom_cad_uv_to_uvm(1, 2, uv.data()), 0);
    EXPECT_NEAR(uv[2], 0.0, 1e-15);
    EXPECT_NEAR(uv[4], 0.0, 1e-15);
    ASSERT_EQ(dgeom_cad_uvm_to_uv(1, 2, uv.data()), 0);
    EXPECT_EQ(uv[2], uc);
    EXPECT_EQ(uv[5], v);
  }
  // between the poles the map goes there and back
  std::vector<double> uv{0, 0, 0.3, 1.0};
  dgeom_cad_uv_to_uvm(1, 1, uv.data());
  dgeom_cad_uvm_to_uv(1, 1, uv.data());
  EXPECT_NEAR(uv[2], 0.3, 1e-14);
}

TEST_F(DgeomNormalsHooks, UvModificationGoesThereAndBack) {
  dgeom_register_cad_eval_xyz_at_uv(trapezoid_xyz);
  ASSERT_EQ(dgeom_def_set(1, 1, 1), 0);
  struct Case {
    double taper;
    int type;
  };
  for (const Case c : {Case{0.0, 0}, Case{0.9, 1}, Case{-0.9, -1}}) {
    taper = c.taper;
    ASSERT_EQ(dgeom_cad_setup_uvmod(1, 6, 6, 0.0, 1e-9, 0.5, 0.0, 5.0), 0);
    int type = -9;
    dgeom_def_get_uvmod_type(1, &type);
    EXPECT_EQ(type, c.type) << c.taper;
    std::vector<double> uv{0, 0, 0.1, 0.2, 0.9, 0.95, 0.5, 0.5, 0.0, 1.0, 1.0, 0.0};
    const std::vector<double> start = uv;
    ASSERT_EQ(dgeom_cad_uv_to_uvm(1, 5, uv.data()), 0);
    if (c.type != 0) {
      EXPECT_NE(uv[4], start[4]);
    }
    ASSERT_EQ(dgeom_cad_uvm_to_uv(1, 5, uv.data()), 0);
    for (std::size_t k = 2; k < uv.size(); ++k) EXPECT_NEAR(uv[k], start[k], 1e-14) << c.taper << " " << k;
  }
  taper = 0.9;
}

}  // namespace

namespace {

// The plane z = 0 as a CAD surface, with u = x / 2 and v = y / 2; the hooks check the CAD data
// they are handed.
int plane_data = 0;
int plane_calls = 0;
int plane_xyz_at_uv(int, void* data, double* x, double* y, double* z, double u, double v) {
  ++plane_calls;
  if (data != &plane_data) return 1;
  *x = 2 * u, *y = 2 * v, *z = 0;
  return 0;
}
int plane_xyz_at_xyz(int, void* data, double* x, double* y, double* z, double x0, double y0, double) {
  ++plane_calls;
  if (data != &plane_data) return 1;
  *x = x0, *y = y0, *z = 0;
  return 0;
}
int plane_uv_at_xyz(int, void* data, double* u, double* v, double x, double y, double) {
  ++plane_calls;
  if (data != &plane_data) return 1;
  *u = x / 2, *v = y / 2;
  return 0;
}
int plane_bv_at_uv(int, void*, double* bv, double, double) {
  ++plane_calls;
  bv[0] = 0, bv[1] = 0, bv[2] = 1;
  return 0;
}

// A composite whose component is a CAD surface: what lies on the component goes to its hooks.
TEST_F(DgeomNormalsHooks, CompositeOfACadSurfaceCallsItsHooks) {
  dgeom_register_cad_eval_xyz_at_uv(plane_xyz_at_uv);
  dgeom_register_cad_eval_xyz_at_xyz(plane_xyz_at_xyz);
  dgeom_register_cad_eval_uv_at_xyz(plane_uv_at_xyz);
  dgeom_register_cad_eval_bv_at_uv(plane_bv_at_uv);
  fixtures::Grid g = fixtures::sheet(2);
  ASSERT_EQ(dgeom_def_set(10, 10, 3), 0);
  ASSERT_EQ(define(1, g, 1, 10), 0);  // uv: x and y; the hooks' own uv is half of it
  dgeomt::View cad;
  ASSERT_EQ(cad.get(1), 0);
  for (int i = 1; i <= cad.nnode; ++i) cad.uv[2 * i] /= 2, cad.uv[2 * i + 1] /= 2;
  ASSERT_EQ(dgeom_def_set_gen(1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(dgeom_def_set_ext_cad_data(1, &plane_data), 0);
  int nfree = 0;
  ASSERT_EQ(dgeom_add_and_glue_comp(0, 10, 0, &nfree), 0);
  plane_calls = 0;
  double x, y, z;
  ASSERT_EQ(dgeom_eval_xyz_at_xyz(10, 0, 0, &x, &y, &z, 0.3, 0.4, 0.2), 0);
  EXPECT_EQ(plane_calls, 1);
  EXPECT_EQ(z, 0.0);
  EXPECT_EQ(x, 0.3);
  // the composite's uv is the component's own (halved) uv; the hook gets it back
  ASSERT_EQ(dgeom_eval_xyz_at_uv(10, &x, &y, &z, 0.15, 0.2), 0);
  EXPECT_EQ(plane_calls, 2);
  EXPECT_NEAR(x, 0.3, 1e-14);
  EXPECT_NEAR(y, 0.4, 1e-14);
  int jdef = 0;
  double u, v, ul, vl, bv[3];
  ASSERT_EQ(dgeom_eval_uv_at_xyz(10, &jdef, &u, &v, &ul, &vl, 0.3, 0.4, 0.0), 0);
  EXPECT_EQ(jdef, 1);
  EXPECT_NEAR(u, 0.15, 1e-14);
  EXPECT_NEAR(ul, 0.15, 1e-14);
  ASSERT_EQ(dgeom_eval_bv_at_uv(10, bv, 0.15, 0.2), 0);
  EXPECT_EQ(bv[2], 1.0);
  EXPECT_EQ(plane_calls, 4);
  // the CAD surface itself: straight to its hooks
  ASSERT_EQ(dgeom_eval_xyz_at_uv(1, &x, &y, &z, 0.25, 0.5), 0);
  EXPECT_EQ(y, 1.0);
}

}  // namespace
