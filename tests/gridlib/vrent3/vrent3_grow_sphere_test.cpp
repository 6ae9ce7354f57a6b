/*
 * Grows layers on a sphere inside a box until the library ends growth, and checks each level
 * against geometry and the spacing law. After each commit the new positions are compared with
 * those of the level before, which the test keeps itself, as are the path lengths summed per
 * column. At the end, open files and live memory must be back at their starting counts.
 */
#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3GrowSphere : public vrent3t::Lib {};

using ug3v = std::array<double, 3>;
ug3v pt(const double* x, int i) { return {x[3 * i], x[3 * i + 1], x[3 * i + 2]}; }
ug3v minus(ug3v a, ug3v b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(ug3v a, ug3v b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
ug3v cross(ug3v a, ug3v b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Six times the volume of the tetrahedron (a, b, c, d).
double vol6(ug3v a, ug3v b, ug3v c, ug3v d) { return dot(cross(minus(b, a), minus(c, a)), minus(d, a)); }

TEST_F(Vrent3GrowSphere, TwentyLevelsOutwardsAtTheLawsDistancesWithPositivePrisms) {
  ug_memory_monitor("on");
  const int live_before = ug_memory_monitor_state().live, files_before = vrent3t::open_files();
  ASSERT_EQ(vrent3t::configure({{{"nbl", 20}, {"iblri", 20}}, {{"dsdef", 0.001}, {"cdfrbl", 1.2}, {"cbldsm", 0}}}),
            0);
  const auto s = fixtures::sphere_in_box(2);
  ASSERT_EQ(vrent3t::set_layer_surface(s), 0);
  ASSERT_EQ(vrent3_check_bsurf(), 0);

  double cblmnr = 0, cblsmax = 0;
  vrent3_get_double_param("cblmnr", &cblmnr);
  vrent3_get_double_param("cblsmax", &cblsmax);
  std::vector<double> prev, path;
  int levels = 0, r = 0;
  while (levels < 40 && r == 0) {
    r = vrent3t::one_level();
    // 0 means go on and -1 that growth has ended. A positive error passes here but ends the loop,
    // and the check on r after it catches that.
    ASSERT_GE(r, -1) << "level " << levels;
    ++levels;
    const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
    const VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
    ASSERT_NE(bl, nullptr);
    const int nb = bl->nblnb;
    if (prev.empty()) {  // the wall
      prev.assign(3 * (nb + 1), 0.0);
      path.assign(nb + 1, 0.0);
      for (int b = 1; b <= nb; ++b)
        for (int c = 0; c < 3; ++c) prev[3 * b + c] = w->xbn0[3 * bl->inbiblnb[b] + c];
    }
    for (int b = 1; b <= nb; ++b) {
      const ug3v base = pt(w->xbn0, bl->inbiblnb[b]), top = pt(bl->xbl, b), low = pt(prev.data(), b);
      const ug3v step = minus(top, low);
      // The sphere is centred on the origin, so the wall position itself points outwards.
      EXPECT_GT(dot(step, base), 0) << "node " << b << " level " << levels;
      path[b] += std::sqrt(dot(step, step));
      double s1 = 0, d = 0;
      // levels is already raised, so the first pass asks for node layer 2, the first one above the
      // wall.
      bl1_ds(levels + 1, 0, &s1, &d, nullptr, w->delbl[b], w->ds0bl[b], cblmnr * w->dfbl[b],
             cblsmax * w->delbl[b]);
      EXPECT_NEAR(path[b], d, 1e-9 * (1 + d)) << "node " << b << " level " << levels;
    }
    for (int f = 1; f <= bl->nblf; ++f) {
      const int* n = w->iniblf + 3 * f;
      const ug3v a = pt(prev.data(), n[0]), b = pt(prev.data(), n[1]), c = pt(prev.data(), n[2]);
      const ug3v a2 = pt(bl->xbl, n[0]), b2 = pt(bl->xbl, n[1]), c2 = pt(bl->xbl, n[2]);
      // the prism as three tetrahedra
      const double v = vol6(a, b, c, a2) + vol6(b, c, a2, b2) + vol6(c, a2, b2, c2);
      // For a unit right-angled prism of height 1 the terms are 1 + 1 + 1 = 3, six times its
      // volume of 1/2. Only the sum has to be positive.
      EXPECT_GT(v, 0) << "face " << f << " level " << levels;
    }
    prev.assign(bl->xbl, bl->xbl + 3 * (nb + 1));
  }
  EXPECT_EQ(levels, 20);
  EXPECT_EQ(r, -1);
  // Must come before the two counts, as the library still holds its data until then.
  vrent3_cleanup();
  EXPECT_EQ(vrent3t::open_files(), files_before);
  EXPECT_EQ(ug_memory_monitor_state().live, live_before);
}

}  // namespace
