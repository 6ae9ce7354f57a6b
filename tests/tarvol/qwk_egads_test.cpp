#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "highorder/qwk_simplex.hpp"
#include "meshio/gmflib.hpp"
#include "tarvol/qwk_adap.hpp"
#include "tarvol/qwk_egads.hpp"
#include "tarvol/qwk_parser.hpp"
#include "tarvol_meshes.hpp"
#ifdef VARDO_HAS_OCCT
#include "fixtures/cadmodels.hpp"
#endif

namespace fs = std::filesystem;

namespace {

// A ball of six triangles around vertex 1 at (uc, vc) with radius r in the parameter plane, its
// directions turned by angle a; vertex records (u, v, 0) and triangle records of 3 vertices.
struct Ball {
  std::vector<double> ver;
  std::vector<int> tri;
  std::vector<int> ball{1, 2, 3, 4, 5, 6};
};
Ball ball(double uc, double vc, double r, double a = 0.0) {
  Ball b;
  b.ver = {uc, vc, 0};
  for (int i = 0; i < 6; ++i) {
    // an irregular hexagon, so that no symmetry hides a fault
    const double t = a + i * M_PI / 3 + 0.1 * std::sin(3.0 * i), ri = r * (1 + 0.2 * std::cos(2.0 * i));
    b.ver.insert(b.ver.end(), {uc + ri * std::cos(t), vc + ri * std::sin(t), 0});
  }
  for (int i = 0; i < 6; ++i) b.tri.insert(b.tri.end(), {1, 2 + i, 2 + (i + 1) % 6});
  return b;
}

std::pair<double, double> eig(const double* m) {
  double l[2], v[4];
  qwk_Eigen(2, m, l, v);
  return {std::min(l[0], l[1]), std::max(l[0], l[1])};
}

void metric_at(const QwkSurface& s, const Ball& b, int k, double* m) {
  const int nv = static_cast<int>(b.ver.size() / 3), nt = static_cast<int>(b.tri.size() / 3);
  capture::output_of([&] {
    qwk_GetLocalPkAdapMetSurf(&s, 0, nv, &b.ver[0], &b.ver[3 * (nv - 1)], nt, &b.tri[0], &b.tri[3 * (nt - 1)], 6,
                              b.ball.data(), 2.0, 100.0, 1e6, k, m);
  });
}

// z = u^2 + 3 v^2 over the plane, its parameters turned by angle rot: (u, v) = R(rot) (u', v').
struct Turned {
  double c, s;
};
int paraboloid(const void* face, const double* p, double* r) {
  const auto* t = static_cast<const Turned*>(face);
  const double u = t->c * p[0] - t->s * p[1], v = t->s * p[0] + t->c * p[1];
  const double su[3] = {1, 0, 2 * u}, sv[3] = {0, 1, 6 * v};
  r[0] = u, r[1] = v, r[2] = u * u + 3 * v * v;
  for (int i = 0; i < 3; ++i) {
    r[3 + i] = t->c * su[i] + t->s * sv[i];
    r[6 + i] = -t->s * su[i] + t->c * sv[i];
  }
  for (int i = 9; i < 18; ++i) r[i] = 0;
  return 0;
}


}  // namespace

TEST(TarvolCad, TurnedParametersKeepTheEigenvalues) {
  for (int k : {1, 2}) {
    double m0[3], m1[3];
    Turned t0{1, 0}, t1{std::cos(0.7), std::sin(0.7)};
    const QwkSurface s0{&t0, paraboloid}, s1{&t1, paraboloid};
    // the same physical ball: the parameters of the turned surface turned back
    const double uc = 0.3, vc = -0.2;
    metric_at(s0, ball(uc, vc, 0.05), k, m0);
    metric_at(s1, ball(t1.c * uc + t1.s * vc, -t1.s * uc + t1.c * vc, 0.05, -0.7), k, m1);
    const auto e0 = eig(m0), e1 = eig(m1);
    EXPECT_GT(e0.first, 0);
    // k 1 takes the absolute Hessian: exact; above, the simplex samples fixed directions of the
    // tangent plane (every 9 degrees), which the turned frame meets at other angles
    const double tol = k == 1 ? 1e-6 : 0.2;
    EXPECT_NEAR(e0.first, e1.first, tol * e0.second) << k;
    EXPECT_NEAR(e0.second, e1.second, tol * e0.second) << k;
    if (k == 1) {
      EXPECT_GT(std::fabs(m0[1] - m1[1]), 1e-3 * e0.second);  // the components turn
    }
    EXPECT_GT(e0.second / e0.first, 1.5) << k;  // the curvatures 2 and 6 differ
  }
}

#ifdef VARDO_HAS_OCCT
TEST(TarvolCad, PlaneSphereAndMissingFace) {
  ASSERT_TRUE(cadmodels::box("tv_box.brep"));
  ASSERT_TRUE(cadmodels::sphere("tv_sphere.brep", 2.0));
  ego ctx = nullptr, face = nullptr;
  std::string s = capture::output_of([&] { EXPECT_NE(openCAD("tv_box.brep", 1, 99, &ctx, &face), 0); });
  EXPECT_NE(s.find("face 99"), std::string::npos) << s;
  EXPECT_EQ(ctx, nullptr);
  s = capture::output_of([&] { EXPECT_NE(openCAD("tv_box.brep", 3, 1, &ctx, &face), 0); });
  EXPECT_NE(s.find("body 3"), std::string::npos) << s;
  s = capture::output_of([&] { EXPECT_NE(openCAD("nosuch.brep", 1, 1, &ctx, &face), 0); });
  EXPECT_NE(s.find("nosuch.brep"), std::string::npos) << s;

  // a plane face: 1/hmax^2, then the local factor (lambda^2)^(-1/6) of k 1 and p 2
  ASSERT_EQ(openCAD("tv_box.brep", 1, 1, &ctx, &face), 0);
  double lim[4];
  ego geom = nullptr;
  int oc = 0, mt = 0, nch = 0;
  ego* ch = nullptr;
  int* sen = nullptr;
  ASSERT_EQ(EG_getTopology(face, &geom, &oc, &mt, lim, &nch, &ch, &sen), 0);
  QwkSurface surf = qwk_cadSurface(face);
  double m[3];
  metric_at(surf, ball(0.5 * (lim[0] + lim[1]), 0.5 * (lim[2] + lim[3]), 0.1), 1, m);
  const double l = 1e-4, expect = l * std::pow(l * l, -1.0 / 6.0);
  EXPECT_NEAR(m[0], expect, 1e-9 * expect);
  EXPECT_NEAR(m[1], 0, 1e-9 * expect);
  EXPECT_NEAR(m[2], expect, 1e-9 * expect);
  closeCAD(&ctx, &face);

  // the sphere of radius 2 at k 1: isotropic, about 1/(2R) before the local factor
  ASSERT_EQ(openCAD("tv_sphere.brep", 1, 1, &ctx, &face), 0);
  surf = qwk_cadSurface(face);
  metric_at(surf, ball(1.0, 0.2, 0.02), 1, m);
  const auto e = eig(m);
  const double ref = std::pow(0.25, 2.0 / 3.0);
  EXPECT_NEAR(e.first, ref, 0.05 * ref);
  EXPECT_NEAR(e.second, ref, 0.05 * ref);
  closeCAD(&ctx, &face);
}

TEST(TarvolSurfaces, BuildAndMeasureOnAPlaneFace) {
  const std::string d = fs::absolute("tv_surf").string();
  fs::remove_all(d);
  fs::create_directories(d);
  ASSERT_TRUE(cadmodels::box(d + "/box.brep"));
  ego ctx = nullptr, face = nullptr;
  ASSERT_EQ(openCAD((d + "/box.brep").c_str(), 1, 1, &ctx, &face), 0);
  double lim[4];
  ego geom = nullptr;
  int oc = 0, mt = 0, nch = 0;
  ego* ch = nullptr;
  int* sen = nullptr;
  ASSERT_EQ(EG_getTopology(face, &geom, &oc, &mt, lim, &nch, &ch, &sen), 0);
  auto p = tarvol_meshes::square(3);
  for (int i = 1; i <= p.nv(); ++i) {
    p.crd[3 * i] = lim[0] + (lim[1] - lim[0]) * p.crd[3 * i];
    p.crd[3 * i + 1] = lim[2] + (lim[3] - lim[2]) * p.crd[3 * i + 1];
  }
  ASSERT_TRUE(tarvol_meshes::write(p, d + "/p.meshb", false));

  // k 1: the face points of the input vertices and triangles; no parameter file
  auto [out, rc] = tarvol_meshes::tool(d, "-buildSurf box.brep -in p.meshb -pk 1 -par pp -out s1");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_FALSE(fs::exists(d + "/pp.meshb"));
  {
    int ver = 0, dim = 0;
    const std::int64_t h = GmfOpenMesh((d + "/s1.meshb").c_str(), GmfRead, &ver, &dim);
    ASSERT_NE(h, 0) << out;
    EXPECT_EQ(GmfStatKwd(h, GmfVertices), p.nv());
    EXPECT_EQ(GmfStatKwd(h, GmfTriangles), p.ne());
    GmfGotoKwd(h, GmfVertices);
    for (int i = 1; i <= p.nv(); ++i) {
      double x[3], r[18];
      std::int64_t ref = 0;
      GmfGetLinVal(h, GmfVertices, &ref, 1, x, 3, nullptr, 0);
      ASSERT_EQ(EG_evaluate(face, &p.crd[3 * i], r), 0);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(x[c], r[c], 1e-12);
    }
    GmfCloseMesh(h);
  }
  // k 2 with a parameter file: Vertices and TrianglesP2 only
  std::tie(out, rc) = tarvol_meshes::tool(d, "-buildSurf box.brep -in p.meshb -pk 2 -par pp -out s2");
  EXPECT_EQ(rc, 0) << out;
  {
    int ver = 0, dim = 0;
    const std::int64_t h = GmfOpenMesh((d + "/pp.meshb").c_str(), GmfRead, &ver, &dim);
    ASSERT_NE(h, 0) << out;
    EXPECT_EQ(dim, 2);
    EXPECT_GT(GmfStatKwd(h, GmfVertices), p.nv());
    EXPECT_EQ(GmfStatKwd(h, GmfTrianglesP2), p.ne());
    EXPECT_EQ(GmfStatKwd(h, GmfTriangles), 0);
    GmfCloseMesh(h);
  }
  // straight P2 triangles of a plane face match it: error 0, every reference 0
  tarvol_meshes::add_p2(p);
  ASSERT_TRUE(tarvol_meshes::write(p, d + "/p2.meshb", true));
  std::tie(out, rc) = tarvol_meshes::tool(d, "-in p2.meshb -solwrite -surf box.brep -out se.txt");
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("  Interpolation error             0\n"), std::string::npos) << out;
  {
    int ver = 0, dim = 0;
    const std::int64_t h = GmfOpenMesh((d + "/Test.meshb").c_str(), GmfRead, &ver, &dim);
    ASSERT_NE(h, 0);
    const std::int64_t n = GmfStatKwd(h, GmfTrianglesP2);
    EXPECT_EQ(n, p.ne());
    GmfGotoKwd(h, GmfTrianglesP2);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t l[7];
      GmfGetLinVal(h, GmfTrianglesP2, l, 7, nullptr, 0, nullptr, 0);
      EXPECT_EQ(l[6], 0);
    }
    GmfCloseMesh(h);
  }
  closeCAD(&ctx, &face);
}
#else
TEST(TarvolCad, PlaneSphereAndMissingFace) { GTEST_SKIP() << "this build has no CAD kernel"; }
TEST(TarvolSurfaces, BuildAndMeasureOnAPlaneFace) { GTEST_SKIP() << "this build has no CAD kernel"; }
#endif
