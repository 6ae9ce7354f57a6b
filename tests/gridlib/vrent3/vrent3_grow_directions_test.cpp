#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3Directions : public vrent3t::Lib {};

double norm(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The layer smoothing of a six-face fan whose centre leans over while its ring points up.
struct Smoothing {
  vrent3t::Fan fan{1.0, 0.0};
  std::vector<double> bvbl, wk, prev, df0bl, dbl;
  std::vector<int> iblsd, none;
  explicit Smoothing(double height, int centre_marker)
      : bvbl(fan.bvbl), wk(3 * 8, 0.0), prev(3 * 8, 0.0), df0bl(8, 1.0), dbl(8, 0.0), iblsd(8, 0), none(8, 0) {
    bvbl[3] = bvbl[5] = std::sqrt(0.5);
    dbl[1] = height;
    iblsd[1] = centre_marker;
  }
  void run(int nblsmth, double cblsmaxs = 0.5) {
    vrent3_blvm(cblsmaxs, 0.5, 0.5, 1, 0, fan.nblf, 0, fan.nblnb, nblsmth, fan.iblstat.data(), none.data(),
                none.data(), none.data(), none.data(), none.data(), fan.iniblf.data(), none.data(), none.data(),
                iblsd.data(), bvbl.data(), wk.data(), prev.data(), df0bl.data(), dbl.data(), fan.xbl.data());
  }
  const double* centre() const { return bvbl.data() + 3; }
};

TEST_F(Vrent3Directions, NormalsAndSmoothing) {
  const double lean = std::sqrt(0.5);
  struct Case {
    const char* name;
    double height;  // of the centre column, in length scales
    int marker;     // the centre's discontinuity marker
    int nblsmth;
    bool leans;     // the centre keeps its own direction
  };
  const std::vector<Case> cases = {
      {"no smoothing iterations: the direction as given", 5.0, 0, 0, true},
      {"at the wall the node normal stays", 0.0, 0, 5, true},
      {"at cblsmaxs length scales the smoothed direction takes over", 0.5, 0, 5, false},
      {"a concave discontinuity keeps its vector", 5.0, -1, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Smoothing s(c.height, c.marker);
    s.run(c.nblsmth);
    EXPECT_NEAR(norm(s.centre()), 1.0, 1e-12);
    if (c.leans) {
      EXPECT_NEAR(s.centre()[0], lean, 1e-12);
      EXPECT_NEAR(s.centre()[2], lean, 1e-12);
    } else {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.centre()[k], s.wk[3 + k] / norm(s.wk.data() + 3), 1e-12);
      EXPECT_LT(s.centre()[0], lean - 0.1);
    }
  }
}

TEST_F(Vrent3Directions, NodeNormalsOfTheLayer) {
  // A cone: the plain node normal at its apex is its axis, the same with every smoothing switched
  // off; a face whose node stopped keeps the normal of its last level with three active nodes.
  vrent3t::Fan fan(1.0, -0.4);
  std::vector<int> none(8, 0);
  std::vector<double> bfvbl(3 * 7, 0.0), bfv(3 * 7, 0.0), bvbl(3 * 8, 0.0), wk(3 * 8), prev(3 * 8), ones(8, 1.0);
  auto normals = [&](int level) {
    return vrent3_blv(level, 0, fan.nblf, 0, fan.nblnb, fan.iblfiblf.data(), fan.iblfiblnb.data(),
                      fan.iblstat.data(), none.data(), none.data(), none.data(), none.data(), none.data(),
                      fan.iniblf.data(), none.data(), none.data(), bfvbl.data(), bfv.data(), bvbl.data(),
                      fan.xbl.data());
  };
  ASSERT_EQ(normals(1), 0);
  vrent3_blvmd(1, 0, fan.nblf, 0, fan.nblnb, 0, fan.iblfiblf.data(), fan.iblfiblnb.data(), fan.iblstat.data(),
               none.data(), none.data(), none.data(), none.data(), none.data(), none.data(), fan.iniblf.data(),
               none.data(), none.data(), none.data(), bvbl.data(), fan.xbl.data());
  vrent3_blvm(0.5, 0.5, 0.5, 1, 0, fan.nblf, 0, fan.nblnb, 0, fan.iblstat.data(), none.data(), none.data(),
              none.data(), none.data(), none.data(), fan.iniblf.data(), none.data(), none.data(), none.data(),
              bvbl.data(), wk.data(), prev.data(), ones.data(), ones.data(), fan.xbl.data());
  EXPECT_NEAR(bvbl[3], 0, 1e-12);
  EXPECT_NEAR(bvbl[4], 0, 1e-12);
  EXPECT_NEAR(bvbl[5], 1, 1e-12);
  const std::vector<double> before = bfvbl;
  // Ring node 3 stops; the layer moves on and its apex rises.
  fan.iblstat.assign(8, 2);
  fan.iblstat[3] = -1;
  fan.xbl[5] = 0.5;
  ASSERT_EQ(normals(2), 0);
  for (int f = 1; f <= 6; ++f) {
    const bool has3 = fan.iniblf[3 * f + 1] == 3 || fan.iniblf[3 * f + 2] == 3;
    for (int k = 0; k < 3; ++k) {
      if (has3) EXPECT_EQ(bfvbl[3 * f + k], before[3 * f + k]) << f;
      else EXPECT_EQ(bfvbl[3 * f + k], bfv[3 * f + k]) << f;
    }
    if (!has3) {
      EXPECT_GT(std::fabs(bfvbl[3 * f + 2] - before[3 * f + 2]), 0.01) << f;
    }
  }
}

TEST_F(Vrent3Directions, OnASymmetryPlaneEveryDirectionIsTangent) {
  // The plate bends up away from the plane y = 0, so that its plain normals there lean off the
  // plane.
  auto s = fixtures::plate_with_symmetry(4);
  for (int i = 1; i <= s.g.nnode; ++i) {
    double* p = &s.g.x[3 * i];
    if (p[2] == 0) p[2] = 0.1 * std::sin(3.14159265358979323846 * p[0]) * p[1];
  }
  ASSERT_EQ(vrent3t::configure({{{"nbl", 5}}, {{"dsdef", 0.01}}}), 0);
  ASSERT_EQ(vrent3t::set_layer_surface(s), 0);
  ASSERT_EQ(vrent3_check_bsurf(), 0);
  ASSERT_EQ(vrent3_grow_bl(1), 0);
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  const VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  int on_plane = 0, leaning = 0;
  for (int b = 1; b <= bl->nblnb; ++b) {
    if (bl->iblstat[b] != bl->ibl) continue;
    const double* v = w->bvbl + 3 * b;
    EXPECT_NEAR(norm(v), 1.0, 1e-12) << b;
    if (w->idefbn[bl->inbiblnb[b]] > 0) {
      ++on_plane;
      EXPECT_NEAR(v[1], 0.0, 1e-9) << b;
      EXPECT_NEAR(w->xbl_new[3 * b + 1], 0.0, 1e-9) << b;
    } else {
      leaning += std::fabs(v[1]) > 1e-3;
    }
  }
  EXPECT_GT(on_plane, 0);
  EXPECT_GT(leaning, 0);
}

}  // namespace
