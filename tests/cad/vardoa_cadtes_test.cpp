// Tessellation of CAD faces in their parameter plane.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_cadtes.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/capture.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Writes the shape to a BREP file and reads it back through vardoa_openCAD, so each test works on
// a face as the library loads it. mesh.self holds the address of the member mesh and is set before
// the open; a copied Face would still point at the source's mesh.
struct Face {
  msh mesh;
  Face(const TopoDS_Shape& s, const std::string& path) {
    mesh.self = &mesh;
    EXPECT_TRUE(BRepTools::Write(s, path.c_str()));
    capture::output_of([&] { vardoa_openCAD(path.c_str(), &mesh); });
    EXPECT_EQ(mesh.cad.nface, 1);
  }
  ego face() { return static_cast<ego>(mesh.cad.faces[0]); }
};

// The patch spans the angle 0 to u1 in radians and the height 0 to v1, so (2, 4, 3) gives an arc
// of length 8 and height 3.
TopoDS_Shape cylinder_patch(double R, double u1, double v1) {
  return BRepBuilderAPI_MakeFace(new Geom_CylindricalSurface(gp_Ax3(gp::XOY()), R), 0.0, u1, 0.0, v1, 1e-7).Face();
}

// The sag of a quad: its centre's distance to the mean of its corners.
double sag(const CadTess& t, int q) {
  // Quad and vertex numbers start at 1: quad 2 has its corners at quads[4] to quads[7], and vertex
  // n has its coordinates from xyz[3 * (n - 1)].
  const int* c = t.quads + 4 * (q - 1);
  const double* x = t.xyz + 3 * (t.qcentre[q - 1] - 1);
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    double m = 0.0;
    for (int j = 0; j < 4; ++j) m += 0.25 * t.xyz[3 * (c[j] - 1) + i];
    d2 += (m - x[i]) * (m - x[i]);
  }
  return std::sqrt(d2);
}

// Every triangle positive in (u,v), and no vertex of the tessellation at the middle of a side.
void expect_conforming(const CadTess& t) {
  // Keyed by the integer parameters, so the midpoint lookup below is exact and needs no tolerance.
  std::map<std::pair<uint32_t, uint32_t>, int> at;
  for (int v = 0; v < t.nvert; ++v) at[{t.iuv[2 * v], t.iuv[2 * v + 1]}] = v + 1;
  for (int i = 0; i < t.ntri; ++i) {
    const int* r = t.tris + 4 * i;
    auto g = [&](int v, int c) { return static_cast<double>(t.iuv[2 * (v - 1) + c]); };
    // Twice the signed area. The coordinates become doubles first because differences of uint32_t
    // would wrap instead of going negative.
    const double area = (g(r[1], 0) - g(r[0], 0)) * (g(r[2], 1) - g(r[0], 1)) -
                        (g(r[1], 1) - g(r[0], 1)) * (g(r[2], 0) - g(r[0], 0));
    EXPECT_GT(area, 0.0) << "triangle " << i + 1;
    for (int e = 0; e < 3; ++e) {
      const int a = r[e], b = r[(e + 1) % 3];
      const uint64_t su = uint64_t(t.iuv[2 * (a - 1)]) + t.iuv[2 * (b - 1)];
      const uint64_t sv = uint64_t(t.iuv[2 * (a - 1) + 1]) + t.iuv[2 * (b - 1) + 1];
      // An odd sum puts the midpoint between two integer coordinates, where no vertex can be: 3
      // and 4 sum to 7, while 2 and 4 give 3, which is looked up.
      if (su % 2 || sv % 2) continue;
      EXPECT_EQ(at.count({uint32_t(su / 2), uint32_t(sv / 2)}), 0u) << "triangle " << i + 1 << " spans a vertex";
    }
  }
}

}  // namespace

TEST(CadTess, PlanarFaceIsTheRootQuad) {
  Face f(BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), 0.0, 2.0, 0.0, 1.0).Face(), "tess_plane.brep");
  CadTess t;
  ASSERT_EQ(vardoa_CadTess(1, f.face(), 1, &t, 1e-3, 0.01, -1, 10.0, -1), 0);
  // Four corners and the centre; joining the centre to the four sides then gives the four
  // triangles.
  EXPECT_EQ(t.nvert, 5);
  ASSERT_EQ(vardoa_GenTessMesh(&t), 0);
  EXPECT_EQ(t.ntri, 4);
  expect_conforming(t);
  EXPECT_EQ(vardoa_FreeCadTess(&t), 0);
  EXPECT_EQ(t.nvert, 0);
  // tol = 0 is refused.
  CadTess z;
  EXPECT_EQ(vardoa_CadTess(1, f.face(), 1, &z, 0.0, 0.01, -1, 10.0, -1), 1);
  vardoa_FreeCadTess(&z);
}

TEST(CadTess, CylinderIsSplitUntilEveryQuadIsFlatEnough) {
  const double R = 2.0, tol = 1e-3, eps = 0.01;
  Face f(cylinder_patch(R, 4.0, 3.0), "tess_cyl.brep");
  CadTess t;
  ASSERT_EQ(vardoa_CadTess(1, f.face(), 1, &t, tol, eps, -1, 10.0, -1), 0);
  EXPECT_GT(t.nquad, 1);
  for (int q = 1; q <= t.nquad; ++q) {
    const double d = sag(t, q);
    EXPECT_LE(d, tol * (1 + 1e-9)) << q;
    // With R = 2 this bound allows a sag of 0.02, so tol = 1e-3 is the tighter of the two here.
    EXPECT_LE(d / R, eps) << q;
  }
  // Every point lies on the cylinder.
  for (int v = 0; v < t.nvert; ++v)
    EXPECT_NEAR(std::hypot(t.xyz[3 * v], t.xyz[3 * v + 1]), R, 1e-12);
  ASSERT_EQ(vardoa_GenTessMesh(&t), 0);
  expect_conforming(t);
  EXPECT_EQ(vardoa_PrintCadTess(1, "tess_cyl_out", &t), 1);
  std::ifstream printed("tess_cyl_out.mesh");
  std::string head((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
  // rfind from position 0 matches only at the start, which makes this a prefix test.
  EXPECT_EQ(head.rfind("MeshVersionFormatted\n3\n\nDimension\n3\n\nVertices\n" + std::to_string(t.nvert) + "\n", 0), 0u);
  vardoa_FreeCadTess(&t);
  // A patch whose sag is below hmin/2 is not split, however curved.
  Face small(cylinder_patch(1.0, 0.5, 0.5), "tess_small.brep");
  CadTess s;
  ASSERT_EQ(vardoa_CadTess(1, small.face(), 1, &s, 1e-6, 1e-4, 0.2, 10.0, -1), 0);
  // The corners' mean lies at radius cos(0.25), about 0.969, so the sag is near 0.031: far above
  // tol, yet under hmin/2 = 0.1.
  ASSERT_LE(sag(s, 1), 0.1);
  EXPECT_EQ(s.nquad, 1);
  vardoa_FreeCadTess(&s);
  CadTess u;
  ASSERT_EQ(vardoa_CadTess(1, small.face(), 1, &u, 1e-6, 1e-4, -1, 10.0, -1), 0);
  EXPECT_GT(u.nquad, 1);  // without hmin the same patch is split
  ASSERT_EQ(vardoa_GenTessMesh(&u), 0);
  expect_conforming(u);
  vardoa_FreeCadTess(&u);
}

TEST(CadTess, HangingVerticesAreFannedAroundTheCoarseQuad) {
  // A bump: quads split deeper where it bends, so coarse quads meet finer ones.
  ASSERT_TRUE(cadmodels::bspline_face("tess_bump.brep"));
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD("tess_bump.brep", &m); });
  ASSERT_EQ(m.cad.nface, 1);
  CadTess t;
  ASSERT_EQ(vardoa_CadTess(1, static_cast<ego>(m.cad.faces[0]), 1, &t, 2e-3, 0.05, -1, 10.0, -1), 0);
  int lmin = 99, lmax = 0;
  for (int q = 0; q < t.nquad; ++q) lmin = std::min(lmin, t.qlevel[q]), lmax = std::max(lmax, t.qlevel[q]);
  // Without two different levels there would be no hanging vertices, and the checks below would
  // prove nothing about fans.
  ASSERT_LT(lmin, lmax);
  ASSERT_EQ(vardoa_GenTessMesh(&t), 0);
  // A quad without hanging vertices gives four triangles; one hanging vertex on a side splits that
  // side's triangle in two, making five.
  EXPECT_GT(t.ntri, 4 * t.nquad);  // some sides were fanned
  expect_conforming(t);
  // The triangles cover the parameter square once: their (u,v) areas add up to it.
  double area = 0.0;
  for (int i = 0; i < t.ntri; ++i) {
    const int* r = t.tris + 4 * i;
    // Parameters are integers on a grid of 2^30 steps, scaled here to the unit square.
    auto g = [&](int v, int c) { return static_cast<double>(t.iuv[2 * (v - 1) + c]) / (1u << 30); };
    area += 0.5 * ((g(r[1], 0) - g(r[0], 0)) * (g(r[2], 1) - g(r[0], 1)) - (g(r[1], 1) - g(r[0], 1)) * (g(r[2], 0) - g(r[0], 0)));
  }
  // expect_conforming has checked that each area is positive, so an overlap cannot cancel out: it
  // would push the sum above 1, and a gap would pull it below.
  EXPECT_NEAR(area, 1.0, 1e-12);
  vardoa_FreeCadTess(&t);
}
#endif
