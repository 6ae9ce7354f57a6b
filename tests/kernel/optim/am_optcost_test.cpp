// The quality costs of the point optimisers and the best position of one vertex: the values of
// regular tetrahedra, the gradients against finite differences of the costs on a perturbed ball in
// a varying anisotropic metric, fixed vertices, strict evaluation of inverted elements, the empty
// list, and the minimisation of one element's cost.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/optim/am_bestpos.hpp"
#include "kernel/optim/am_optcost.hpp"

namespace {

const double kQreg = 72.0 * std::sqrt(3.0);  // cost term of a regular tetrahedron of unit edges

// Tetrahedra listed for the cost with their moved points: positions and metrics of the mesh, the
// moved points' own copies and the local tables.
struct CostSet {
  std::vector<double> coord, met;
  std::vector<int> intmat;
  std::vector<int> lel, lv;
  std::vector<double> xopt, metopt, vol;
  int neopt = 0, npopt = 0;

  Cols<const double> xyz() const { return {coord.data(), 3}; }
  Cols<const double> mets() const { return {met.data(), 6}; }
  Cols<const int> tets() const { return {intmat.data(), 4}; }
  void eval(double& f, std::vector<double>& g, bool grad, bool inv, bool dev, double a, double b, int& ierr) {
    g.assign(3 * std::size_t(std::max(npopt, 1)), 99.0);
    vol.assign(std::size_t(std::max(neopt, 1)), 0.0);
    const auto call = [&] {
      optimcostgrad_(xyz(), tets(), mets(), neopt, Vec1<const int>(lel.data()), npopt, Cols<const int>(lv.data(), 4),
                     Cols<const double>(xopt.data(), 3), Cols<const double>(metopt.data(), 6),
                     Vec1<double>(vol.data()), f, Cols<double>(g.data(), 3), grad, true, inv, dev, a, b, ierr);
    };
    capture::output_of(call);
  }
};

// Three regular tetrahedra of unit edges sharing the vertex 1 at the origin (rotated about z),
// identity metric; vertex 1 is the one moved point.
CostSet regular_fan() {
  CostSet s;
  s.coord = {0, 0, 0};
  const double c[3][3] = {{1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, {0.5, std::sqrt(3.0) / 6, std::sqrt(2.0 / 3.0)}};
  for (int r = 0; r < 3; ++r) {
    const double t = r * 2.0 * M_PI / 3.0 + 0.4;
    for (const auto& p : c) {
      s.coord.push_back(std::cos(t) * p[0] - std::sin(t) * p[1]);
      s.coord.push_back(std::sin(t) * p[0] + std::cos(t) * p[1]);
      s.coord.push_back(p[2]);
    }
    // (O, A, B, C) is positive: B x C . A > 0 for the coordinates above.
    s.intmat.insert(s.intmat.end(), {1, 2 + 3 * r, 3 + 3 * r, 4 + 3 * r});
    s.lel.push_back(r + 1);
    s.lv.insert(s.lv.end(), {1, 0, -1, 0});
  }
  for (int p = 0; p < 10; ++p) s.met.insert(s.met.end(), {1, 0, 0, 1, 0, 1});
  s.neopt = 3;
  s.npopt = 1;
  s.xopt = {0, 0, 0};
  s.metopt = {1, 0, 0, 1, 0, 1};
  return s;
}

// The unit cube of 2^3 cells: the interior vertex (1/2,1/2,1/2) and the boundary vertex
// (1/2,1/2,0) moved, every tetrahedron around either of them listed; anisotropic metrics that vary
// from vertex to vertex; the moved points shifted off the grid.
CostSet perturbed_ball() {
  const auto m = fixtures::patch::structured_cube(2);
  CostSet s;
  s.coord = m.coord;
  s.intmat = m.intmat;
  for (int p = 0; p < m.np; ++p) {
    const double* x = &m.coord[3 * std::size_t(p)];
    const double a = 4.0 * (1.0 + x[0]), b = 9.0 * (1.0 + 0.5 * x[1]), c = 16.0 * (1.0 + x[2] * x[0]);
    s.met.insert(s.met.end(), {a, 0.3 * x[2], 0.1, b, -0.2 * x[0], c});
  }
  const int moved[2] = {fixtures::patch::PatchMesh::node(2, 1, 1, 1), fixtures::patch::PatchMesh::node(2, 1, 1, 0)};
  s.npopt = 2;
  const double shift[2][3] = {{0.06, -0.04, 0.03}, {-0.05, 0.07, 0.0}};
  for (int i = 0; i < 2; ++i) {
    for (int q = 0; q < 3; ++q) s.xopt.push_back(m.coord[3 * std::size_t(moved[i] - 1) + std::size_t(q)] + shift[i][q]);
    for (int q = 0; q < 6; ++q) s.metopt.push_back(s.met[6 * std::size_t(moved[i] - 1) + std::size_t(q)] * 1.1);
  }
  for (int e = 1; e <= m.ne; ++e) {
    int loc[4] = {0, 0, 0, 0};
    bool listed = false;
    for (int k = 1; k <= 4; ++k)
      for (int i = 0; i < 2; ++i)
        if (m.tet(k, e) == moved[i]) loc[k - 1] = i + 1, listed = true;
    if (!listed) continue;
    s.lel.push_back(e);
    s.lv.insert(s.lv.end(), loc, loc + 4);
  }
  s.neopt = int(s.lel.size());
  return s;
}

TEST(OptCost, RegularTetrahedraOfUnitEdges) {
  CostSet s = regular_fan();
  double f = 0.0;
  std::vector<double> g;
  int ierr = 0;
  s.eval(f, g, true, false, false, 1, 0, ierr);
  EXPECT_NEAR(f, 3 * kQreg, 1e-9);
  for (int e = 0; e < 3; ++e) EXPECT_NEAR(s.vol[std::size_t(e)], std::sqrt(2.0) / 12.0, 1e-14);
  // The regular position is a stationary point of each term.
  for (int q = 0; q < 3; ++q) EXPECT_NEAR(g[std::size_t(q)], 0.0, 1e-9);
  s.eval(f, g, false, true, false, 1, 0, ierr);
  EXPECT_NEAR(f, -1.0 / (3 * kQreg), 1e-15);
  EXPECT_EQ(g, std::vector<double>(3, 0.0));  // no gradient wanted: zeros
  // Deviation form, b = 0: the mean quality.
  s.eval(f, g, true, false, true, 1, 0, ierr);
  EXPECT_NEAR(f, kQreg, 1e-9);
}

TEST(OptCost, GradientsAgreeWithFiniteDifferences) {
  struct Case {
    const char* name;
    bool inv, dev;
    double a, b;
  };
  const Case cases[] = {{"plain", false, false, 1, 0},
                        {"plain inverted", true, false, 1, 0},
                        {"deviation", false, true, 1, 0.5},
                        {"deviation inverted", true, true, 2, 1e-3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CostSet s = perturbed_ball();
    double f = 0.0;
    std::vector<double> g, gd;
    int ierr = 0;
    s.eval(f, g, true, c.inv, c.dev, c.a, c.b, ierr);
    for (int i = 0; i < 3 * s.npopt; ++i) {
      const double h = 1e-6, x = s.xopt[std::size_t(i)];
      double fp = 0.0, fm = 0.0;
      s.xopt[std::size_t(i)] = x + h;
      s.eval(fp, gd, false, c.inv, c.dev, c.a, c.b, ierr);
      s.xopt[std::size_t(i)] = x - h;
      s.eval(fm, gd, false, c.inv, c.dev, c.a, c.b, ierr);
      s.xopt[std::size_t(i)] = x;
      const double fd = (fp - fm) / (2 * h);
      EXPECT_NEAR(g[std::size_t(i)], fd, 1e-6 * std::max(1.0, std::fabs(fd))) << "component " << i;
    }
  }
}

TEST(OptCost, FixedVerticesInvertedElementsAndEmptyLists) {
  // Only moved points carry a gradient: with every vertex fixed (entries 0 and -1) it stays zero.
  {
    CostSet s = perturbed_ball();
    for (int& v : s.lv) v = v >= 1 ? 0 : -1;
    for (bool dev : {false, true}) {
      double f = 0.0;
      std::vector<double> g;
      int ierr = 0;
      s.eval(f, g, true, false, dev, 1, 1, ierr);
      EXPECT_GT(f, 0.0);
      for (double v : g) EXPECT_EQ(v, 0.0);
    }
  }
  // A flat element: strict evaluation stops with ierr 1; otherwise its term is infinite.
  {
    CostSet s = regular_fan();
    s.xopt = {s.coord[3], s.coord[4], s.coord[5]};  // vertex 1 onto vertex 2 of the first tetrahedron
    double f = 0.0;
    std::vector<double> g;
    int ierr = -1;
    s.eval(f, g, false, false, false, 1, 0, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(f, 0.0);  // the sum before the flat element
    ierr = 0;
    s.eval(f, g, false, false, false, 1, 0, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(std::isinf(f));
  }
  // An inverted element weighs a large negative term.
  {
    CostSet s = regular_fan();
    s.neopt = 1;  // vertex 1 mirrored through the opposite face of the first tetrahedron
    for (int q = 0; q < 3; ++q) s.xopt[std::size_t(q)] = 2.0 * (s.coord[std::size_t(3 + q)] + s.coord[std::size_t(6 + q)] + s.coord[std::size_t(9 + q)]) / 3.0;
    double f = 0.0;
    std::vector<double> g;
    int ierr = 0;
    s.eval(f, g, false, false, false, 1, 0, ierr);
    EXPECT_LT(f, -1e4);
  }
  // Empty lists: plain 0 (and -1/0 inverted); deviation 0 with a zero gradient either way.
  {
    CostSet s = regular_fan();
    s.neopt = 0;
    double f = 5.0;
    std::vector<double> g;
    int ierr = 0;
    s.eval(f, g, true, false, false, 1, 0, ierr);
    EXPECT_EQ(f, 0.0);
    s.eval(f, g, true, true, false, 1, 0, ierr);
    EXPECT_TRUE(std::isinf(f) && f < 0.0);
    for (bool inv : {false, true}) {
      s.eval(f, g, true, inv, true, 1, 1, ierr);
      EXPECT_EQ(f, 0.0);
      EXPECT_EQ(g, std::vector<double>(3, 0.0));
    }
  }
}

TEST(OptCost, DeviationFormPrintsItsCost) {
  CostSet s = regular_fan();
  std::vector<double> g(3), vol(3);
  double f = 0.0;
  int ierr = 0;
  const std::string out = capture::output_of([&] {
    optimcostgrad_(s.xyz(), s.tets(), s.mets(), 3, Vec1<const int>(s.lel.data()), 1, Cols<const int>(s.lv.data(), 4),
                   Cols<const double>(s.xopt.data(), 3), Cols<const double>(s.metopt.data(), 6),
                   Vec1<double>(vol.data()), f, Cols<double>(g.data(), 3), false, false, false, true, 2.0, 0.0, ierr);
  });
  EXPECT_TRUE(capture::has(out, "Computing cost func with std div a,b"));
  EXPECT_TRUE(capture::has(out, "fopt avgsd"));
  EXPECT_NEAR(f, 2.0 * kQreg, 1e-9);
}

// ---- best position of one vertex -----------------------------------------------------------

struct OneTet {
  std::vector<double> coord, met;
  std::vector<int> intmat{1, 2, 3, 4};
  explicit OneTet(double lambda = 1.0) {
    coord = {0, 0, 0, 1, 0, 0, 0.5, std::sqrt(3.0) / 2, 0, 0.5, std::sqrt(3.0) / 6, std::sqrt(2.0 / 3.0)};
    for (int p = 0; p < 4; ++p) met.insert(met.end(), {lambda, 0, 0, lambda, 0, lambda});
  }
  Cols<const double> xyz() const { return {coord.data(), 3}; }
  Cols<const double> mets() const { return {met.data(), 6}; }
  Cols<const int> tets() const { return {intmat.data(), 4}; }
};

TEST(BestPosition, ElementCostOfRegularAndFlatPositions) {
  for (double lambda : {1.0, 0.01, 25.0}) {
    SCOPED_TRACE(lambda);
    const OneTet t(lambda);
    double J = 0, Q = 0, h2 = 0, f = 0, g[3];
    int iout = 0, hflag = 9, ierr = 0;
    avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, t.coord.data() + 9, J, Q, h2, -1.0, f, g, iout, 1, hflag, ierr);
    EXPECT_NEAR(Q, 12.0 * std::sqrt(3.0), 1e-12);
    EXPECT_EQ(iout, -1);
    EXPECT_EQ(hflag, 0);
    EXPECT_EQ(ierr, 0);
    for (double v : g) EXPECT_NEAR(v, 0.0, 1e-12);
  }
  const OneTet t;
  double J = 0, Q = 0, h2 = 0, f = 0, g[3];
  int iout = 0, hflag = 0, ierr = 0;
  // Vertex 4 on the opposite face: J = 0, the factor -1000 (f is -1/(-1000 Q) with Q infinite).
  const double onface[3] = {0.4, 0.3, 0.0};
  avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, onface, J, Q, h2, -1.0, f, g, iout, 0, hflag, ierr);
  EXPECT_EQ(J, 0.0);
  EXPECT_EQ(f, 0.0);
  // Mirrored below the face: a thousand times the mirrored valid quality.
  const double below[3] = {t.coord[9], t.coord[10], -t.coord[11]};
  double fv = 0, Qv = 0;
  avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, t.coord.data() + 9, J, Qv, h2, -1.0, fv, g, iout, 0, hflag, ierr);
  avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, below, J, Q, h2, -1.0, f, g, iout, 0, hflag, ierr);
  EXPECT_LT(J, 0.0);
  EXPECT_NEAR(f, fv / 1000.0, 1e-15);
  // Height flag exactly when htar2 > h2.
  avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, t.coord.data() + 9, J, Q, h2, -1.0, f, g, iout, 0, hflag, ierr);
  const double h2reg = h2;
  for (auto [htar2, flag] : {std::pair{h2reg * 1.01, 2}, std::pair{h2reg, 0}, std::pair{0.0, 0}}) {
    const std::string out = capture::output_of([&] {
      avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, t.coord.data() + 9, J, Q, h2, htar2, f, g, iout, 0, hflag, ierr);
    });
    EXPECT_EQ(hflag, flag);
    EXPECT_EQ(capture::has(out, "hopt, htar2"), flag == 2);
  }
  // A vertex not in the element.
  ierr = 0;
  avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 7, onface, J, Q, h2, -1.0, f, g, iout, 0, hflag, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(BestPosition, GradientAgreesWithFiniteDifferences) {
  OneTet t;
  t.met = {4, 0.5, 0.2, 2, -0.3, 3, 5, 0.1, 0, 2.5, 0.2, 3.5, 4.5, 0, 0.3, 1.5, 0, 2, 3, 0.2, 0.1, 2, 0.4, 4};
  const double x[3] = {0.55, 0.2, 0.7};
  double J, Q, h2, f, g[3], gd[3];
  int iout, hflag, ierr = 0;
  avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, x, J, Q, h2, -1.0, f, g, iout, 1, hflag, ierr);
  for (int i = 0; i < 3; ++i) {
    double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]}, fp, fm;
    xp[i] += 1e-7;
    xm[i] -= 1e-7;
    avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, xp, J, Q, h2, -1.0, fp, gd, iout, 0, hflag, ierr);
    avgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, xm, J, Q, h2, -1.0, fm, gd, iout, 0, hflag, ierr);
    EXPECT_NEAR(g[i], (fp - fm) / 2e-7, 1e-7 * std::max(1.0, std::fabs(g[i])));
  }
}

TEST(BestPosition, MinimisationRestoresTheRegularTetrahedron) {
  OneTet t;
  t.coord[9] += 0.2, t.coord[10] -= 0.15, t.coord[11] *= 0.6;  // a flattened, sheared vertex 4
  double x[3], J, Q, h2;
  int hflag = 0, ierr = -5;
  capture::output_of([&] { am_bestposel_(t.xyz(), t.tets(), t.mets(), 1, 4, x, J, Q, h2, 0, -1.0, hflag, ierr); });
  EXPECT_EQ(ierr, 0);
  EXPECT_LT(Q, 12.0 * std::sqrt(3.0) * 1.01);
  EXPECT_NEAR(x[2], std::sqrt(2.0 / 3.0), 0.05);
  // tol 0 becomes 0.01; a start with a zero gradient (a regular tetrahedron of integer
  // coordinates, where the gradient vanishes exactly) is accepted at once.
  OneTet r;
  r.coord = {1, 1, 1, -1, 1, -1, 1, -1, -1, -1, -1, 1};
  double y[3] = {-1, -1, 1}, tol = 0.0;
  int maxit = 50, iout = 0;
  cgqualop0_(r.xyz(), r.tets(), r.mets(), 1, 4, y, J, Q, h2, maxit, tol, iout, 0, -1.0, hflag, ierr);
  EXPECT_EQ(tol, 0.01);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(maxit, 0);
  EXPECT_EQ(std::vector<double>(y, y + 3), (std::vector<double>{-1, -1, 1}));
  EXPECT_NEAR(Q, 12.0 * std::sqrt(3.0), 1e-12);
  // The iteration limit: ierr 1 after maxit + 1 calls.
  double z[3] = {t.coord[9], t.coord[10], t.coord[11]};
  tol = 1e-300;
  maxit = 3;
  const std::string out = capture::output_of(
      [&] { cgqualop0_(t.xyz(), t.tets(), t.mets(), 1, 4, z, J, Q, h2, maxit, tol, iout, 1, -1.0, hflag, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(maxit, 4);
  EXPECT_EQ(capture::count_of(out, " FINISH "), 4);
  EXPECT_TRUE(capture::has(out, "cgqualop0 maxit reached with grad norm, tol, g0"));
}

}  // namespace
