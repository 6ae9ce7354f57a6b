#include "metric/am_hessrec_lsq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

using capture::captured;

// Vertex 1 at (0.2, -0.1, 0.3) with neighbours 2..n; two fields per vertex: a linear one and another
// linear one, fitted together.
struct Stencil {
  std::vector<double> coord;
  std::vector<double> field;  // 2 per vertex
  std::vector<int> ring;

  explicit Stencil(const std::vector<std::vector<double>>& offsets) {
    add(0, 0, 0);
    for (const auto& o : offsets) {
      add(o[0], o[1], o[2]);
      ring.push_back(int(coord.size() / 3));
    }
  }
  void add(double dx, double dy, double dz) {
    const double x = 0.2 + dx, y = -0.1 + dy, z = 0.3 + dz;
    for (double c : {x, y, z}) coord.push_back(c);
    field.push_back(1.0 + 2.0 * x - 3.0 * y + 0.5 * z);
    field.push_back(-x + 4.0 * z);
  }
  std::vector<double> fit(int iwei) const {
    std::vector<double> r(6, NAN);
    zub_compgralst_(iwei, 2, {coord.data(), 3}, {field.data(), 2}, 1, int(ring.size()), ring.data(), r.data());
    return r;
  }
};

const std::vector<double> kExact = {2.0, -3.0, 0.5, -1.0, 0.0, 4.0};

}  // namespace

TEST(LeastSquares, LinearFieldsAreFittedExactlyWithEveryWeight) {
  const Stencil s({{1, 0, 0}, {0, 2, 0}, {0, 0, 0.5}, {-1, -1, 0.3}, {0.4, -0.7, -2}});
  for (int iwei : {kLsqUnit, kLsqInvDist, kLsqInvDist2}) {
    const std::vector<double> r = s.fit(iwei);
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(r[std::size_t(q)], kExact[std::size_t(q)], 1e-12) << iwei;
  }
  // No neighbour: zeros.
  const Stencil none({});
  EXPECT_EQ(none.fit(kLsqInvDist), std::vector<double>(6, 0.0));
}

TEST(LeastSquares, DegenerateNeighboursAreHandled) {
  // A neighbour on the vertex itself is reported and left out.
  Stencil dup({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}});
  std::vector<double> r;
  const auto [out, code] = captured([&] { r = dup.fit(kLsqInvDist); });
  EXPECT_EQ(code, -1);
  EXPECT_NE(out.find("  ** internal : invalid wei in zub_compgralst : "), std::string::npos);
  EXPECT_NE(out.find("  point ipoin "), std::string::npos);
  EXPECT_NE(out.find("  point ipvoi "), std::string::npos);
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(r[std::size_t(q)], kExact[std::size_t(q)], 1e-12);
  // Neighbours along one line through the vertex: the derivative along it only.
  const Stencil line({{1, 1, 0}, {-2, -2, 0}, {0.5, 0.5, 0}});
  r = line.fit(kLsqInvDist);
  for (int c = 0; c < 2; ++c) {
    const double along = (kExact[3 * std::size_t(c)] + kExact[3 * std::size_t(c) + 1]) / 2.0;
    EXPECT_NEAR(r[3 * std::size_t(c)], along, 1e-12);
    EXPECT_NEAR(r[3 * std::size_t(c) + 1], along, 1e-12);
    EXPECT_NEAR(r[3 * std::size_t(c) + 2], 0.0, 1e-12);
  }
}

TEST(LeastSquares, InvalidKernelCallsEndTheRun) {
  const Stencil s({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  struct Case {
    int iwei, ncomp;
    const char* line;
  };
  for (const Case& c : {Case{3, 1, "  ## ERROR:  ZUB_COMPGRALST: INVALID WEIGHT CHOICE "},
                        Case{-1, 1, "  ## ERROR:  ZUB_COMPGRALST: INVALID WEIGHT CHOICE "},
                        Case{kLsqInvDist, kLsqMaxComp + 1, "INCREASE THE NUMBER OF COMPONENTS"}}) {
    std::vector<double> r(3 * 7, 0.0), f(7 * 4, 0.0);
    const auto [out, code] = captured([&] {
      zub_compgralst_(c.iwei, c.ncomp, {s.coord.data(), 3}, {f.data(), 7}, 1, 3, s.ring.data(), r.data());
    });
    EXPECT_EQ(code, 13) << c.iwei << " " << c.ncomp;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

namespace {

// An irregular ring around the origin (vertex 1) and a field known by its value and gradient at
// every vertex.
struct MapCase {
  std::vector<double> coord = {0, 0, 0};
  std::vector<double> value, grad;  // 1 and 3 per vertex
  std::vector<int> ring;

  template <class F, class G>
  MapCase(F&& f, G&& g) {
    const double offsets[][3] = {{0.9, 0.1, 0.2},  {-0.3, 0.8, -0.1}, {0.2, -0.6, 0.7}, {-0.7, -0.4, -0.5},
                                 {0.1, 0.3, -0.9}, {0.5, 0.6, 0.4},   {-0.2, 0.1, 0.8}, {0.6, -0.5, -0.3}};
    for (const auto& o : offsets) {
      coord.insert(coord.end(), {o[0], o[1], o[2]});
      ring.push_back(int(coord.size() / 3));
    }
    for (std::size_t i = 0; i < coord.size(); i += 3) {
      value.push_back(f(&coord[i]));
      double d[3];
      g(&coord[i], d);
      grad.insert(grad.end(), {d[0], d[1], d[2]});
    }
  }
  std::vector<double> plain(int ncomp) const {
    std::vector<double> r(3 * std::size_t(ncomp));
    const std::vector<double>& f = ncomp == 1 ? value : grad;
    zub_compgralst_(kLsqInvDist, ncomp, {coord.data(), 3}, {f.data(), ncomp}, 1, int(ring.size()), ring.data(),
                    r.data());
    return r;
  }
  std::vector<double> mapped(int ncomp, const double* g0, const double* h0) const {
    std::vector<double> r(3 * std::size_t(ncomp));
    const std::vector<double>& f = ncomp == 1 ? value : grad;
    zub_compgralstmap_(kLsqInvDist, ncomp, {coord.data(), 3}, {f.data(), ncomp}, 1, int(ring.size()),
                       ring.data(), r.data(), {g0, 3}, {h0, 6});
    return r;
  }
};

// u = z + (x^2 + y^2) / 2: its level surfaces are paraboloids, flat to first order at the origin.
double paraboloid(const double* x) { return x[2] + 0.5 * (x[0] * x[0] + x[1] * x[1]); }
void paraboloid_grad(const double* x, double* g) {
  g[0] = x[0];
  g[1] = x[1];
  g[2] = 1.0;
}

}  // namespace

TEST(CurvatureMapped, ChartFollowsTheLevelSurface) {
  const MapCase c(paraboloid, paraboloid_grad);
  const double g0[3] = {0, 0, 1}, h0[6] = {1, 0, 0, 1, 0, 0};
  // The ring is lopsided: the plain fit of the gradient feels the curvature, the mapped one sees a
  // linear function on its chart and recovers the gradient exactly.
  const std::vector<double> plain = c.plain(1), mapped = c.mapped(1, g0, h0);
  EXPECT_GT(std::fabs(plain[0]) + std::fabs(plain[1]) + std::fabs(plain[2] - 1.0), 1e-2);
  EXPECT_NEAR(mapped[0], 0.0, 1e-12);
  EXPECT_NEAR(mapped[1], 0.0, 1e-12);
  EXPECT_NEAR(mapped[2], 1.0, 1e-12);
  for (double x : c.mapped(3, g0, h0)) EXPECT_TRUE(std::isfinite(x));
}

TEST(CurvatureMapped, WithoutCurvatureItIsThePlainFit) {
  const MapCase c([](const double* x) { return 0.5 * x[0] * x[0] - x[1] * x[2] + 2.0 * x[2]; },
                  [](const double* x, double* g) {
                    g[0] = x[0];
                    g[1] = -x[2];
                    g[2] = 2.0 - x[1];
                  });
  const double h0[6] = {1.0, 0.3, -2.0, 0.5, 0.1, -1.0}, zero[6] = {};
  for (int ncomp : {1, 3}) {
    // A weak earlier gradient switches the chart off: the very same fit.
    const double weak[3] = {0.005, -0.007, 0.002};
    EXPECT_EQ(c.mapped(ncomp, weak, h0), c.plain(ncomp)) << ncomp;
    // A strong gradient with a zero Hessian: the chart is the plain frame, nothing turns.
    const double strong[3] = {0.3, -1.2, 0.8};
    const std::vector<double> p = c.plain(ncomp), m = c.mapped(ncomp, strong, zero);
    for (std::size_t q = 0; q < p.size(); ++q) EXPECT_NEAR(m[q], p[q], 1e-12) << ncomp;
  }
}

TEST(CurvatureMapped, RecoveryOfALinearFieldIsExact) {
  // Vertex 1 at the centre of a cube of 8 corners and 6 face centres, all joined to it.
  std::vector<double> coord = {0, 0, 0};
  std::vector<int> edges;
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      for (int k = -1; k <= 1; ++k) {
        const int n = std::abs(i) + std::abs(j) + std::abs(k);
        if (n == 0 || n == 2) continue;
        coord.insert(coord.end(), {double(i), double(j), double(k)});
        edges.insert(edges.end(), {1, int(coord.size() / 3)});
      }
  const int np = int(coord.size() / 3);
  const std::size_t n = std::size_t(np);
  std::vector<double> f(n), g(3 * n), h(6 * n), w(n, 1.0), g0(3 * n, 0.0), h0(6 * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    f[i] = 1.0 + 0.5 * coord[3 * i] - 2.0 * coord[3 * i + 2];
    g0[3 * i] = 0.5;
    g0[3 * i + 2] = -2.0;
  }
  const std::string out = capture::output_of([&] {
    hessrcvymaplsq_(1, np, int(edges.size() / 2), {edges.data(), 2}, {coord.data(), 3}, Vec1<const double>(f.data()),
                    {g.data(), 3}, {h.data(), 6}, Vec1<double>(w.data()), {g0.data(), 3}, {h0.data(), 6});
  });
  EXPECT_NE(out.find("  Hessian recovery by Least-square "), std::string::npos);
  EXPECT_NE(out.find("  Recovering Gradiants/hessian cpu"), std::string::npos);
  EXPECT_NEAR(g[0], 0.5, 1e-12);
  EXPECT_NEAR(g[1], 0.0, 1e-12);
  EXPECT_NEAR(g[2], -2.0, 1e-12);
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(h[std::size_t(q)], 0.0, 1e-12);
  EXPECT_EQ(w, std::vector<double>(n, 0.0));
}

namespace {

// Vertex 1 near the origin and the eight tetrahedra (1, +-x, +-y, +-z) of an octahedron whose
// corners are pulled off the axes, so that no symmetry of the patch hides a wrong fit; two linear
// fields per vertex.
struct LsqPatch {
  std::vector<double> coord = {0.05, -0.02, 0.03};
  std::vector<double> field;  // 2 per vertex
  std::vector<int> tets, list;

  LsqPatch() {
    const double corners[6][3] = {{1.0, 0.2, -0.1},  {-0.6, 0.3, 0.2}, {0.1, 1.3, 0.3},
                                  {-0.2, -0.7, 0.1}, {0.3, -0.1, 0.9}, {0.2, 0.4, -1.4}};
    for (const auto& c : corners) coord.insert(coord.end(), {c[0], c[1], c[2]});
    for (std::size_t i = 0; i < coord.size(); i += 3) {
      const double x = coord[i], y = coord[i + 1], z = coord[i + 2];
      field.push_back(1.0 + 2.0 * x - 3.0 * y + 0.5 * z);
      field.push_back(-x + 4.0 * z);
    }
    for (int a : {2, 3})
      for (int b : {4, 5})
        for (int c : {6, 7}) {
          tets.insert(tets.end(), {1, a, b, c});
          list.push_back(int(tets.size() / 4));
        }
  }
  std::vector<double> fit(int iwei) const {
    std::vector<double> r(6, NAN);
    zub_compgralstzz_(iwei, 2, {coord.data(), 3}, {field.data(), 2}, {tets.data(), 4}, 1, int(list.size()),
                      list.data(), r.data());
    return r;
  }
};

}  // namespace

TEST(ElementPatch, LinearFieldsAreFittedExactlyWithEveryWeight) {
  LsqPatch p;
  for (int iwei : {kLsqUnit, kLsqInvDist, kLsqInvDist2}) {
    const std::vector<double> r = p.fit(iwei);
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(r[std::size_t(q)], kExact[std::size_t(q)], 1e-12) << iwei;
  }
  // A flat tetrahedron in the list adds nothing.
  const int np = int(p.coord.size() / 3);
  p.coord.insert(p.coord.end(), {0.5, 0.5, 0.03});
  p.field.insert(p.field.end(), {7.0, -7.0});
  p.tets.insert(p.tets.end(), {1, np + 1, np + 1, 2});
  p.list.push_back(int(p.tets.size() / 4));
  const std::vector<double> r = p.fit(kLsqInvDist);
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(r[std::size_t(q)], kExact[std::size_t(q)], 1e-12) << q;
  // No tetrahedron: zeros.
  p.list.clear();
  EXPECT_EQ(p.fit(kLsqInvDist), std::vector<double>(6, 0.0));
  // A bad weight code ends the run with the kernel's line.
  const auto [out, code] = captured([&] { p.fit(3); });
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("  ## ERROR:  ZUB_COMPGRALSTZZ: INVALID WEIGHT CHOICE "), std::string::npos) << out;
}

TEST(CylinderDistance, GradientOfTheDistanceToTheUnitCylinder) {
  // Away from the axis the gradient of sqrt(y^2 + z^2) - 1 is (0, y, z) / r; the field plays no part.
  const double x0[3] = {0.3, 0.6, -0.8}, r0 = 1.0;
  std::vector<double> coord(x0, x0 + 3);
  const double offsets[][3] = {{0.1, 0, 0}, {0, 0.2, 0.05}, {0.02, -0.1, 0.3}, {-0.2, 0.1, -0.1}, {0, 0, 0}};
  std::vector<int> ring;
  for (const auto& o : offsets) {
    for (int a = 0; a < 3; ++a) coord.push_back(x0[a] + o[a]);
    ring.push_back(int(coord.size() / 3));
  }
  const double expect[3] = {0.0, x0[1] / r0, x0[2] / r0};
  for (int iwei : {kLsqUnit, kLsqInvDist, kLsqInvDist2}) {
    std::vector<double> r(6, NAN);
    zub_compgralstdist_(iwei, 2, {coord.data(), 3}, 1, int(ring.size()), ring.data(), r.data());
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(r[std::size_t(q)], expect[q % 3], 1e-5) << iwei << " " << q;
  }
  std::vector<double> r(3, NAN);
  zub_compgralstdist_(kLsqInvDist, 1, {coord.data(), 3}, 1, 0, ring.data(), r.data());
  EXPECT_EQ(r, std::vector<double>(3, 0.0));
  const auto [out, code] = captured(
      [&] { zub_compgralstdist_(-1, 1, {coord.data(), 3}, 1, int(ring.size()), ring.data(), r.data()); });
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("  ## ERROR:  ZUB_COMPGRALSTDIST: INVALID WEIGHT CHOICE "), std::string::npos) << out;
}
