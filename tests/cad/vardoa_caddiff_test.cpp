// Derivatives of every order of CAD geometry against OpenCASCADE's own, and the inverse series.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>
#include <array>
#include <thread>

#include "cad/vardoa_caddiff.hpp"
#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_faadidbruno.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

// Index n of an array holds the coefficient of s^n, not the n-th derivative. The caller supplies
// the linear term of the inverse (r[1], q[1]) and the call fills in the terms from order 2 up.
TEST(InverseSeries, OneVariable) {
  // f(s) = s: the inverse has no term beyond the linear one.
  double a[7] = {0, 1, 0, 0, 0, 0, 0}, r[7] = {0, 1, 9, 9, 9, 9, 9};
  // The 9s in r are markers: they must be overwritten by exact zeros, so a term that was merely
  // left alone would fail.
  ASSERT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives1D(6, a, r), 1);
  for (int n = 2; n <= 6; ++n) EXPECT_EQ(r[n], 0.0) << n;
  // f(s) = s + s^2: the signed Catalan numbers.
  double b[7] = {0, 1, 1, 0, 0, 0, 0}, q[7] = {0, 1, 0, 0, 0, 0, 0};
  ASSERT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives1D(6, b, q), 1);
  // Substituting s = y - y^2 into s + s^2 leaves y - 2y^3 + y^4, so the next term of the inverse
  // must be +2y^3, which is catalan[3]. The sign alternates from there.
  const double catalan[7] = {0, 1, -1, 2, -5, 14, -42};
  for (int n = 2; n <= 6; ++n) EXPECT_NEAR(q[n], catalan[n], 1e-12) << n;
  // Refusals: order 7 (with the message), a vanishing slope; order 1 touches nothing.
  double keep[7] = {0, 1, 5, 5, 5, 5, 5};
  const std::string out =
      capture::output_of([&] { EXPECT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives1D(7, b, keep), 0); });
  EXPECT_EQ(out, "faa di Bruno formula not implemented for deg 7\n");
  EXPECT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives1D(1, b, keep), 1);
  EXPECT_EQ(keep[2], 5.0);
  // The slope need not be exactly zero to be refused: 1e-7 already counts as vanishing.
  double flat[7] = {0, 1e-7, 1, 0, 0, 0, 0};
  EXPECT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives1D(3, flat, keep), 0);
}

namespace {
// Position of the x^p y^q term in a triangular table: the terms of order d = p + q start at
// d(d+1)/2 and are sorted by growing q. So tri(1,0) = 1, tri(0,1) = 2, tri(1,1) = 4 and tri(0,3) =
// 6 + 3 = 9.
int tri(int p, int q) { return (p + q) * (p + q + 1) / 2 + q; }
// Evaluates a triangular series pair at (x, y) to order m.
void eval2(const double* t, int m, double x, double y, double* out) {
  for (int c = 0; c < 2; ++c) {
    // Component c starts at 36c. A block of 36 entries has room for orders 0 to 7 (8 * 9 / 2), and
    // order 6 uses the first 28.
    out[c] = 0.0;
    for (int d = 0; d <= m; ++d)
      for (int q = 0; q <= d; ++q) out[c] += t[36 * c + tri(d - q, q)] * std::pow(x, d - q) * std::pow(y, q);
  }
}
}  // namespace

TEST(InverseSeries, TwoVariables) {
  // A map with a linear part and terms up to order 3; its inverse composed with it is the identity
  // to order 6, so the round trip of a small point errs by O(|x|^7).
  double f[72] = {}, g[72] = {};
  f[tri(1, 0)] = 2.0, f[tri(0, 1)] = 0.5, f[tri(2, 0)] = 0.3, f[tri(1, 1)] = -0.2, f[tri(0, 3)] = 0.1;
  f[36 + tri(1, 0)] = -0.4, f[36 + tri(0, 1)] = 1.5, f[36 + tri(0, 2)] = 0.25, f[36 + tri(2, 1)] = 0.05;
  const double det = 2.0 * 1.5 - 0.5 * -0.4;
  // The linear part of g is the inverse of the matrix (2, 0.5; -0.4, 1.5), whose determinant is
  // 3.2. It has to be in place before the call, as in one variable.
  g[tri(1, 0)] = 1.5 / det, g[tri(0, 1)] = -0.5 / det, g[36 + tri(1, 0)] = 0.4 / det, g[36 + tri(0, 1)] = 2.0 / det;
  double linear[72];
  // Copied before the call adds the higher orders to g, so that the linear map below can start
  // from the same order 1 entries.
  for (int i = 0; i < 72; ++i) linear[i] = g[i];
  ASSERT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives2D(6, f, g), 1);
  // Two sizes test the rate as well as the error: halving h divides the bound by 2^7 = 128, from
  // 5e-13 to about 3.9e-15. A wrong coefficient of low order would shrink too slowly to stay under
  // both.
  for (const double h : {1e-2, 5e-3}) {
    double y[2], x[2];
    eval2(f, 6, h, -0.7 * h, y);
    eval2(g, 6, y[0], y[1], x);
    EXPECT_LT(std::abs(x[0] - h) + std::abs(x[1] + 0.7 * h), 50 * std::pow(h, 7)) << h;
  }
  // A linear map: nothing beyond order 1.
  double fl[72] = {}, gl[72];
  for (int i = 0; i < 72; ++i) gl[i] = linear[i];
  for (int i : {tri(1, 0), tri(0, 1), 36 + tri(1, 0), 36 + tri(0, 1)}) fl[i] = f[i];
  ASSERT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives2D(5, fl, gl), 1);
  // Entries 3 to 20 are orders 2 to 5, since order 2 starts at 3 and order 6 would start at 21.
  for (int c = 0; c < 2; ++c)
    for (int e = 3; e < 21; ++e) EXPECT_EQ(gl[36 * c + e], 0.0);
  // A singular linear part.
  double fs[72] = {}, gs[72] = {};
  // The linear rows are (1, 0) and (2, 0), so the determinant is 0 although neither row vanishes.
  fs[tri(1, 0)] = 1.0, fs[36 + tri(1, 0)] = 2.0, fs[tri(2, 0)] = 1.0;
  EXPECT_EQ(vardoa_ComputeInverseFunctionHighOrderDerivatives2D(2, fs, gs), 0);
}

TEST(CadDerivatives, BinomialsAndBasisFunctions) {
  for (int a = 0; a <= 30; ++a)
    for (int b = 0; b <= 30; ++b) {
      // The product gives C(a + b, b), so the function's arguments are the two parts of the sum
      // and not the usual "a choose b". For a = 2, b = 3 it runs 1, 3, 6, 10, and C(5, 3) = 10.
      double c = 1.0;
      for (int i = 1; i <= b; ++i) c = c * (a + i) / i;
      // The tolerance is relative because the values reach C(60, 30), about 1.2e17, beyond the
      // integers a double holds exactly.
      EXPECT_NEAR(BinomialCoefficient(a, b), c, 1e-9 * c) << a << " " << b;
    }
  EXPECT_EQ(BinomialCoefficient(-1, 3), 0.0);
  // The basis of a cubic span sums to one and its derivatives to zero.
  const double U[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  double t[4][26], *rows[4] = {t[0], t[1], t[2], t[3]};
  // The knots U[3] = 0 and U[4] = 1 bound the single non-empty span, which contains 0.3. Row k
  // receives the k-th derivatives of the four cubic basis functions.
  DersBasisFuns(3, 3, 0.3, U, 3, rows);
  for (int k = 0; k <= 3; ++k) {
    double s = 0.0;
    for (int j = 0; j <= 3; ++j) s += rows[k][j];
    EXPECT_NEAR(s, k == 0 ? 1.0 : 0.0, 1e-12) << k;
  }
  // Bezier curves of 1 or 26 control points are refused with their message.
  const int h1[3] = {0, 0, 1}, h26[3] = {0, 25, 26};
  std::vector<double> pts(26 * 3, 0.0), deriv(3 * 7);
  std::string out = capture::output_of([&] { EXPECT_EQ(EG_bezier1dDeriv(4, h1, pts.data(), 0.5, deriv.data()), -23); });
  EXPECT_EQ(out, " EG_bezier1dDeriv: degree 0 <= 0!\n");
  out = capture::output_of([&] { EXPECT_EQ(EG_bezier1dDeriv(4, h26, pts.data(), 0.5, deriv.data()), -23); });
  EXPECT_EQ(out, " EG_bezier1dDeriv: degree 25 >= 25!\n");
  // Degree 3, 4 control points and 8 = 4 + 3 + 1 knots agree with each other and with U, so the
  // leading flag is what causes the refusal.
  const int bad[4] = {1, 3, 4, 8};
  out = capture::output_of([&] { EXPECT_EQ(EG_spline1dDeriv(4, bad, U, 0.5, deriv.data()), -21); });
  EXPECT_EQ(out, " EG_spline1dDeriv: flag = 1!\n");
}

#ifdef VARDO_HAS_OCCT
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

namespace {

// One shape in a BREP file, linked into a record.
struct OneShape {
  msh mesh;
  // The shape goes through a file because the record is filled by the CAD reader. The tests
  // therefore exercise the geometry as it is read back, and compare it with the shape still in
  // memory.
  explicit OneShape(const TopoDS_Shape& s, const std::string& path) {
    mesh.self = &mesh;
    EXPECT_TRUE(BRepTools::Write(s, path.c_str()));
    capture::output_of([&] { vardoa_openCAD(path.c_str(), &mesh); });
  }
  // k counts from 1 while the lists start at 0. The result is the surface or curve under the face
  // or edge, which is what EG_evaluatePk takes; EG_curvaturePk is given the face or edge itself.
  ego geometry(bool face, int k = 1) {
    void** list = face ? mesh.cad.faces : mesh.cad.edges;
    ego g = nullptr;
    EG_getTopology(static_cast<ego>(list[k - 1]), &g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return g;
  }
};

// The shape must have more than `skip` faces, because Current() needs a face to stand on.
TopoDS_Face first_face(const TopoDS_Shape& s, int skip = 0) {
  TopExp_Explorer x(s, TopAbs_FACE);
  for (int i = 0; i < skip; ++i) x.Next();
  return TopoDS::Face(x.Current());
}

// A clamped cubic with one inner knot at 0.4: the multiplicities 4 + 1 + 4 = 9 match 5 poles +
// degree 3 + 1. The poles lie in the plane y = 0 with x >= 1, so the curve stays clear of the z
// axis it is revolved about.
Handle(Geom_BSplineCurve) profile() {
  TColgp_Array1OfPnt p(1, 5);
  p(1) = gp_Pnt(1, 0, 0), p(2) = gp_Pnt(1.5, 0, 0.5), p(3) = gp_Pnt(1.2, 0, 1), p(4) = gp_Pnt(2, 0, 1.5);
  p(5) = gp_Pnt(1.7, 0, 2.2);
  TColStd_Array1OfReal k(1, 3);
  k(1) = 0, k(2) = 0.4, k(3) = 1;
  TColStd_Array1OfInteger m(1, 3);
  m(1) = 4, m(2) = 1, m(3) = 4;
  return new Geom_BSplineCurve(p, k, m, 3);
}

// Makes a tolerance relative for vectors longer than 1 and absolute for shorter ones, so a
// derivative that vanishes can still be compared.
double scale(const gp_Vec& v) { return std::max(1.0, v.Magnitude()); }

}  // namespace

TEST(CadDerivatives, SurfacesMatchTheKernelToOrderSix) {
  readers::InDir dir("pk_surfaces");  // the model files of the tests, which run at the same time
  // A bicubic surface without weights, with one span in u and two in v that meet at 0.5. Having
  // unequal pole counts, 4 and 5, makes a mix-up of the two directions show.
  TColgp_Array2OfPnt poles(1, 4, 1, 5);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 5; ++j) poles(i, j) = gp_Pnt(i, j, std::sin(i * 1.3 + j * 0.7));
  TColStd_Array1OfReal ku(1, 2), kv(1, 3);
  ku(1) = 0, ku(2) = 1, kv(1) = 0, kv(2) = 0.5, kv(3) = 1;
  TColStd_Array1OfInteger mu(1, 2), mv(1, 3);
  mu(1) = mu(2) = 4, mv(1) = 4, mv(2) = 1, mv(3) = 4;
  Handle(Geom_BSplineSurface) bs = new Geom_BSplineSurface(poles, ku, kv, mu, mv, 3, 3);
  // The latitude stops at 1.2, short of the poles at about 1.57, where the u derivative vanishes.
  const TopoDS_Shape sphere = BRepBuilderAPI_MakeFace(new Geom_SphericalSurface(gp_Ax2(gp_Pnt(1, 2, 3), gp_Dir(0.3, 0.4, 1)), 2.0),
                                                      0.1, 5.0, -1.2, 1.2, 1e-7).Face();
  const struct {
    const char* name;
    TopoDS_Face face;
  } cases[] = {
      {"torus", first_face(BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(0.5, 0, 1), gp_Dir(1, 1, 0)), 3.0, 1.0).Shape())},
      {"cone", first_face(BRepPrimAPI_MakeCone(2.0, 1.0, 3.0).Shape())},
      {"revolution", first_face(BRepPrimAPI_MakeRevol(BRepBuilderAPI_MakeEdge(profile()).Edge(),
                                                      gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2.0).Shape())},
      {"bspline", BRepBuilderAPI_MakeFace(bs, 1e-7).Face()},
      {"rational", first_face(BRepBuilderAPI_NurbsConvert(sphere).Shape())},
      {"sphere", TopoDS::Face(sphere)},
  };
  // The fixed seed makes a failure repeatable: the same points are drawn again on the next run.
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    OneShape s(c.face, std::string("pk_") + c.name + ".brep");
    ASSERT_EQ(s.mesh.cad.nface, 1) << c.name;
    const ego g = s.geometry(true);
    Handle(Geom_Surface) surf = BRep_Tool::Surface(c.face);
    double u0, u1, v0, v1;
    BRepTools::UVBounds(c.face, u0, u1, v0, v1);
    std::uniform_real_distribution<double> U(u0, u1), V(v0, v1);
    for (int trial = 0; trial < 5; ++trial) {
      const double uv[2] = {U(rng), V(rng)};
      double low[18], d2[18], deriv[108];
      ASSERT_EQ(EG_evaluate(g, uv, low), 0);
      ASSERT_EQ(EG_evaluatePk(2, g, uv, d2), 0);
      // The comparison is exact: up to order 2 both calls must return the same 18 reals, that is
      // the point, two first and three second derivatives.
      for (int i = 0; i < 18; ++i) EXPECT_EQ(d2[i], low[i]);
      ASSERT_EQ(EG_evaluatePk(6, g, uv, deriv), 0) << c.name;
      // Orders 0 to 3 against the kernel's own evaluation (its DN is wrong on some cone and torus
      // entries in this version); from order 4 on, splines against its DN and every surface against
      // central differences of its order below.
      gp_Pnt P;
      gp_Vec D[9];
      surf->D3(uv[0], uv[1], P, D[0], D[1], D[2], D[3], D[4], D[5], D[6], D[7], D[8]);
      // D3 returns the pure second and third derivatives before the mixed ones. They are put here
      // in the order of EG_evaluatePk, by growing count of v derivatives: uu, uv, vv, then uuu,
      // uuv, uvv, vvv.
      const gp_Vec low3[10] = {gp_Vec(P.XYZ()), D[0], D[1], D[2], D[4], D[3], D[5], D[7], D[8], D[6]};
      const bool spline = std::string(c.name) == "bspline" || std::string(c.name) == "rational";
      const double h = 1e-4;
      double up[108], um[108], vp[108], vm[108];
      const double uvs[4][2] = {{uv[0] + h, uv[1]}, {uv[0] - h, uv[1]}, {uv[0], uv[1] + h}, {uv[0], uv[1] - h}};
      ASSERT_EQ(EG_evaluatePk(6, g, uvs[0], up), 0);
      ASSERT_EQ(EG_evaluatePk(6, g, uvs[1], um), 0);
      ASSERT_EQ(EG_evaluatePk(6, g, uvs[2], vp), 0);
      ASSERT_EQ(EG_evaluatePk(6, g, uvs[3], vm), 0);
      for (int d = 0; d <= 6; ++d)
        for (int j = 0; j <= d; ++j) {
          // Entry j of order d is derived d - j times in u and j times in v. Order 3, entry 1
          // (uuv) is vector 6 + 1 = 7 and starts at real 21.
          const double* e = deriv + 3 * (d * (d + 1) / 2 + j);
          if (d <= 3 || spline) {
            const gp_Vec ref = d <= 3 ? low3[d * (d + 1) / 2 + j] : surf->DN(uv[0], uv[1], d - j, j);
            const double tol = 1e-8 * scale(ref);
            for (int k = 0; k < 3; ++k)
              EXPECT_NEAR(e[k], ref.Coord(k + 1), tol) << c.name << " order " << d << " entry " << j;
          }
          if (d >= 1) {
            // d/du of entry j of order d - 1, or d/dv of entry j - 1 for the pure v derivative.
            const bool inu = j < d;
            // For uuv (d = 3, j = 1) this is real 12, the uv entry, differenced in u. For vvv (j =
            // 3) it is real 15, the vv entry, differenced in v. Since each order is tested against
            // the one below it, the orders above 3 of the surfaces that are not splines rest on
            // the orders checked against the kernel.
            const int at = 3 * ((d - 1) * d / 2 + (inu ? j : j - 1));
            const double* p = inu ? up : vp;
            const double* m = inu ? um : vm;
            for (int k = 0; k < 3; ++k) {
              const double fd = (p[at + k] - m[at + k]) / (2 * h);
              EXPECT_NEAR(e[k], fd, 1e-5 * std::max(1.0, std::abs(fd))) << c.name << " order " << d << " entry " << j;
            }
          }
        }
    }
    // A polynomial spline has nothing beyond its degree (3 in u and v: orders 7 and up, and order
    // 4 up to the mixed terms above 3 in one direction).
    if (std::string(c.name) == "bspline") {
      const double uv[2] = {0.3, 0.6};
      double deriv[108];
      ASSERT_EQ(EG_evaluatePk(7, g, uv, deriv), 0);
      // Seven derivatives shared between u and v leave at least four in one direction, one more
      // than a cubic has. Order 7 occupies vectors 28 to 35 and so fills the 108 reals of deriv
      // exactly.
      for (int j = 0; j <= 7; ++j) EXPECT_EQ(deriv[3 * (28 + j)], 0.0);
      EXPECT_EQ(deriv[3 * (10 + 0)], 0.0);  // order 4, four times in u
    }
  }
}

TEST(CadDerivatives, CurvesLinesAndPlanes) {
  readers::InDir dir("pk_curves");
  const Handle(Geom_Ellipse) ell = new Geom_Ellipse(gp_Ax2(gp_Pnt(1, 0, 2), gp_Dir(0, 1, 1)), 3.0, 1.0);
  // The conversion turns the ellipse into a spline with weights, which takes the rational
  // formulas, whereas profile() has none.
  TopoDS_Shape ellnurbs = BRepBuilderAPI_NurbsConvert(BRepBuilderAPI_MakeEdge(ell).Edge()).Shape();
  const struct {
    const char* name;
    TopoDS_Edge edge;
  } cases[] = {
      {"circle", BRepBuilderAPI_MakeEdge(new Geom_Circle(gp_Ax2(gp_Pnt(0, 1, 0), gp_Dir(1, 2, 3)), 2.5)).Edge()},
      {"ellipse", BRepBuilderAPI_MakeEdge(ell).Edge()},
      {"bspline", BRepBuilderAPI_MakeEdge(profile()).Edge()},
      {"rational", TopoDS::Edge(TopExp_Explorer(ellnurbs, TopAbs_EDGE).Current())},
      {"line", BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 2, 3)).Edge()},
  };
  for (const auto& c : cases) {
    OneShape s(BRepBuilderAPI_MakeWire(c.edge).Wire(), std::string("pk_") + c.name + ".brep");
    ASSERT_EQ(s.mesh.cad.nedge, 1) << c.name;
    const ego g = s.geometry(false);
    double t0, t1;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(c.edge, t0, t1);
    // On the spline, whose parameter runs from 0 to 1, these fractions fall on both sides of the
    // knot at 0.4 and never on it, where the third derivative may jump.
    for (const double f : {0.1, 0.45, 0.8}) {
      const double t = t0 + f * (t1 - t0);
      double deriv[3 * 9];
      ASSERT_EQ(EG_evaluatePk(8, g, &t, deriv), 0) << c.name;
      for (int d = 0; d <= 8; ++d) {
        // The kernel's DN accepts orders from 1 up, so the point itself comes from Value.
        const gp_Vec ref = d == 0 ? gp_Vec(curve->Value(t).XYZ()) : curve->DN(t, d);
        const double tol = 1e-8 * scale(ref);
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(deriv[3 * d + k], ref.Coord(k + 1), tol) << c.name << " order " << d;
        if (std::string(c.name) == "line" && d >= 2) {
          EXPECT_EQ(deriv[3 * d] + deriv[3 * d + 1] + deriv[3 * d + 2], 0.0);
        }
        if (std::string(c.name) == "bspline" && d >= 4) {
          EXPECT_EQ(deriv[3 * d], 0.0);
        }
      }
    }
  }
  // A plane: nothing from order 2 on.
  OneShape p(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 1), gp_Dir(1, 1, 1)), -1, 1, -1, 1).Face(), "pk_plane.brep");
  const double uv[2] = {0.2, -0.4};
  double deriv[108];
  ASSERT_EQ(EG_evaluatePk(6, p.geometry(true), uv, deriv), 0);
  // The first 9 reals are the point and its two first derivatives; orders 2 to 6 end at 3 * 28 =
  // 84.
  for (int i = 9; i < 84; ++i) EXPECT_EQ(deriv[i], 0.0) << i;
  // A Bezier curve of 26 control points is refused.
  TColgp_Array1OfPnt poles(1, 26);
  // With 26 poles the degree is 25, the highest the kernel builds for a Bezier curve and the first
  // one EG_bezier1dDeriv refuses.
  for (int i = 1; i <= 26; ++i) poles(i) = gp_Pnt(i, std::sin(i), 0);
  OneShape bz(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(new Geom_BezierCurve(poles)).Edge()).Wire(), "pk_bez.brep");
  const double t = 0.5;
  const std::string out = capture::output_of([&] { EXPECT_EQ(EG_evaluatePk(4, bz.geometry(false), &t, deriv), -23); });
  EXPECT_EQ(out, " EG_bezier1dDeriv: degree 25 >= 25!\n");
}

TEST(CadCurvature, EdgesAtDegreeTwoAndTheRefusals) {
  readers::InDir dir("pk_edge_curvature");
  const double R = 1.5;
  OneShape c(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(new Geom_Circle(gp_Ax2(gp_Pnt(1, 0, 0), gp_Dir(0, 1, 1)), R)).Edge()).Wire(),
             "pk_circle2.brep");
  const ego edge = static_cast<ego>(c.mesh.cad.edges[0]);
  const double t = 0.7;
  // Degrees 0 and 1: the plain curvature.
  for (int k : {0, 1}) {
    double a[4], b[4];
    // Both the status and the four values must match; the value 1/R checked next rules out two
    // calls that merely fail alike.
    ASSERT_EQ(EG_curvaturePk(k, edge, &t, a), EG_curvature(edge, &t, b));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]);
    EXPECT_NEAR(a[0], 1 / R, 1e-12);
  }
  // The circle's deviation series is that of R - sqrt(R^2 - x^2).
  double deriv[108], T[3], N[3], B[3], q[16] = {};
  ASSERT_EQ(EG_evaluatePk(4, c.geometry(false), &t, deriv), 0);
  const double l1 = std::sqrt(deriv[3] * deriv[3] + deriv[4] * deriv[4] + deriv[5] * deriv[5]);
  const double l2 = std::sqrt(deriv[6] * deriv[6] + deriv[7] * deriv[7] + deriv[8] * deriv[8]);
  // The circle is parametrized by its angle, so its second derivative is already perpendicular to
  // the first. Dividing by the lengths is enough to get an orthonormal pair.
  for (int i = 0; i < 3; ++i) T[i] = deriv[3 + i] / l1, N[i] = deriv[6 + i] / l2;  // towards the centre
  // This is N cross T, the reverse of the usual binormal. The circle is plane, so its deviation
  // along B is zero whichever way B points.
  B[0] = N[1] * T[2] - N[2] * T[1], B[1] = N[2] * T[0] - N[0] * T[2], B[2] = N[0] * T[1] - N[1] * T[0];
  ASSERT_EQ(vardoa_ComputeFrenetExpansion3D(4, T, N, B, deriv, q, t), 0);
  // Entry j of q is the coefficient of x^j in the deviation along N, and entry 8 + j the one along
  // B. With R = 1.5 the series is x^2/3 + x^4/27.
  EXPECT_NEAR(q[2], 1 / (2 * R), 1e-12);
  EXPECT_NEAR(q[3], 0.0, 1e-12);
  EXPECT_NEAR(q[4], 1 / (8 * R * R * R), 1e-12);
  for (int j = 0; j <= 4; ++j) EXPECT_NEAR(q[8 + j], 0.0, 1e-12);
  double res[4];
  ASSERT_EQ(EG_curvaturePk(2, edge, &t, res), 0);
  // The cubic term of the circle is zero, so a value based on that term alone would vanish. The
  // expected 1/sqrt(6.75), about 0.385, equals 2 sqrt(q[4]) = 2 sqrt(1/27) and so reflects the
  // quartic term. The three reals after it are the unit tangent.
  EXPECT_NEAR(res[0], 1 / std::sqrt(2 * R * R * R), 1e-10);
  EXPECT_NEAR(res[1] * T[0] + res[2] * T[1] + res[3] * T[2], 1.0, 1e-12);
  // A straight edge: no deviation, no degenerate point.
  OneShape l(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 2)).Edge()).Wire(), "pk_line2.brep");
  for (int k = 2; k <= 4; ++k) {
    const double s = 0.5;
    ASSERT_EQ(EG_curvaturePk(k, static_cast<ego>(l.mesh.cad.edges[0]), &s, res), 0) << k;
    EXPECT_EQ(res[0], 0.0);
    EXPECT_NEAR(res[3], 1.0, 1e-15);
  }
  // Degree 5 is refused with its message and the result untouched.
  double keep[4] = {7, 7, 7, 7};
  // The message names 7 because degree k needs derivatives up to order k + 2. Degree 4, accepted
  // above, stops at 6.
  const std::string out = capture::output_of([&] { EXPECT_NE(EG_curvaturePk(5, edge, &t, keep), 0); });
  EXPECT_EQ(out, "EG_curvaturePk : degree 7 is not supported\n Please increase MAXDER = 7\n");
  EXPECT_EQ(keep[0], 7.0);
}

TEST(CadCurvature, SphereDeviationAndFacesAtHigherDegree) {
  readers::InDir dir("pk_sphere_deviation");
  const double R = 2.0;
  const TopoDS_Face f = BRepBuilderAPI_MakeFace(new Geom_SphericalSurface(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), R),
                                                0.0, 6.0, -1.0, 1.0, 1e-7).Face();
  OneShape s(f, "pk_sphere2.brep");
  const double uv[2] = {0.4, 0.3};
  double deriv[108];
  ASSERT_EQ(EG_evaluatePk(4, s.geometry(true), uv, deriv), 0);
  double d1[3], d2[3], n[3];
  const double lu = std::sqrt(deriv[3] * deriv[3] + deriv[4] * deriv[4] + deriv[5] * deriv[5]);
  const double lv = std::sqrt(deriv[6] * deriv[6] + deriv[7] * deriv[7] + deriv[8] * deriv[8]);
  // The sphere is centred at the origin, so the point divided by R is the outward unit normal.
  // Meridians and parallels cross at right angles, which makes d1 and d2 orthogonal without
  // further work.
  for (int i = 0; i < 3; ++i) d1[i] = deriv[3 + i] / lu, d2[i] = deriv[6 + i] / lv, n[i] = deriv[i] / R;
  Polynomial pol = AllocPol(2, 4);
  ASSERT_NE(pol, nullptr);
  ASSERT_EQ(vardoa_ComputeDarbouxExpansion(4, uv, d1, d2, n, deriv, pol), 0);
  // z = -(x^2 + y^2)/(2R) - (x^2 + y^2)^2/(8R^3) along the outward normal.
  EXPECT_NEAR(pol[0][2][0], -1 / (2 * R), 1e-10);
  EXPECT_NEAR(pol[0][0][2], -1 / (2 * R), 1e-10);
  EXPECT_NEAR(pol[0][1][1], 0.0, 1e-10);
  EXPECT_NEAR(pol[0][4][0], -1 / (8 * R * R * R), 1e-9);
  EXPECT_NEAR(pol[0][2][2], -1 / (4 * R * R * R), 1e-9);
  EXPECT_NEAR(pol[0][3][0], 0.0, 1e-9);
  FreePol(2, 4, pol);
}

// The face metric of degrees 2 and 3: on a sphere of radius R the order-k+1 terms vanish or are
// bounded by the order-k+2 ones, whose metric is about 1/sqrt(2 R^3) in every direction; a plane has
// no error term and gets the null metric (1/hmax^2 with hmax 1e30, doubled). Eight threads at once
// give the same bits.
TEST(CadCurvature, FaceMetricsOfThePolynomialErrorModel) {
  readers::InDir dir("pk_face_metric");
  const double R = 2.0;
  OneShape sphere(BRepBuilderAPI_MakeFace(new Geom_SphericalSurface(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), R), 0.0,
                                          6.0, -1.0, 1.0, 1e-7).Face(),
                  "pk_sphere_metric.brep");
  OneShape plane(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0.2, 0.3, 1)), -1, 1, -1, 1).Face(),
                 "pk_plane_metric.brep");
  const double uv[2] = {0.4, 0.3};
  const ego sf = static_cast<ego>(sphere.mesh.cad.faces[0]), pf = static_cast<ego>(plane.mesh.cad.faces[0]);
  // For R = 2 this is 1/sqrt(16) = 0.25. The 10% margin below leaves room for the directions in
  // which the order k + 1 terms do not vanish.
  const double expect = 1.0 / std::sqrt(2 * R * R * R);
  for (int k = 2; k <= 3; ++k) {
    double res[8] = {};
    ASSERT_EQ(EG_curvaturePk(k, sf, uv, res), 0) << k;
    EXPECT_NEAR(res[0], expect, 0.1 * expect) << k;
    EXPECT_NEAR(res[4], expect, 0.1 * expect) << k;
    // unit directions across the normal
    const double* d[2] = {res + 1, res + 5};
    for (const double* v : d) EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-9);
    double pl[8] = {};
    ASSERT_EQ(EG_curvaturePk(k, pf, uv, pl), 0) << k;
    EXPECT_DOUBLE_EQ(pl[0], 2e-60);
    EXPECT_DOUBLE_EQ(pl[4], 2e-60);
    // Isotropic: two unit directions in the plane, across each other.
    const double nrm[3] = {0.2, 0.3, 1.0};
    for (const double* v : {pl + 1, pl + 5}) {
      EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12);
      EXPECT_NEAR(v[0] * nrm[0] + v[1] * nrm[1] + v[2] * nrm[2], 0.0, 1e-12);
    }
    EXPECT_NEAR(pl[1] * pl[5] + pl[2] * pl[6] + pl[3] * pl[7], 0.0, 1e-12);
  }
  for (int k = 2; k <= 4; ++k) {
    double ref[8] = {};
    // The reference is computed before any thread starts. The threads share the face and uv, so
    // state kept between calls or shared by them would show up as a differing value.
    const int st = EG_curvaturePk(k, sf, uv, ref);
    ASSERT_EQ(st, 0) << k;
    std::vector<std::array<double, 8>> got(8);
    std::vector<int> status(8, -1);
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t)
      pool.emplace_back([&, t] {
        double r[8] = {};
        // Each thread writes to its own slot of status and got, which needs no lock; the values
        // are read after all threads have been joined.
        status[t] = EG_curvaturePk(k, sf, uv, r);
        std::copy(r, r + 8, got[t].begin());
      });
    for (auto& th : pool) th.join();
    for (int t = 0; t < 8; ++t) {
      EXPECT_EQ(status[t], st);
      for (int c = 0; c < 8; ++c) EXPECT_EQ(got[t][c], ref[c]) << k << " " << t << " " << c;
    }
  }
}
#endif

