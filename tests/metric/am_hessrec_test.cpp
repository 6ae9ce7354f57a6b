#include "metric/am_hessrec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "metric/am_hessbdry.hpp"
#include "metric/am_hessrec_l2.hpp"
#include "metric/am_hessrec_lsq.hpp"

namespace {

using capture::captured;
using fixtures::TetMesh;

// A quadratic field 1/2 x^T H x + b . x + c, with its exact derivatives.
struct Field {
  double H[6];  // h11 h12 h13 h22 h23 h33
  double b[3];
  double c;

  double value(const double* x) const {
    return 0.5 * (H[0] * x[0] * x[0] + H[3] * x[1] * x[1] + H[5] * x[2] * x[2]) + H[1] * x[0] * x[1] +
           H[2] * x[0] * x[2] + H[4] * x[1] * x[2] + b[0] * x[0] + b[1] * x[1] + b[2] * x[2] + c;
  }
  void grad(const double* x, double* g) const {
    g[0] = H[0] * x[0] + H[1] * x[1] + H[2] * x[2] + b[0];
    g[1] = H[1] * x[0] + H[3] * x[1] + H[4] * x[2] + b[1];
    g[2] = H[2] * x[0] + H[4] * x[1] + H[5] * x[2] + b[2];
  }
};

const Field kLinear = {{0, 0, 0, 0, 0, 0}, {0.7, -1.3, 2.1}, 0.4};
const Field kQuadratic = {{2.0, 0.5, -0.3, -1.0, 0.7, 3.0}, {1.0, 0.0, -0.5}, 0.2};

// Arrays of one recovery on a mesh.
struct Result {
  std::vector<double> f, grad, hess, weight, work;
  std::string out;
  int code = -1;
};

// Runs the dispatch with the given method and mode on the field (gradients preset to `g0` when
// given, else NaN so that anything left unwritten shows).
Result recover(int method, int mode, TetMesh& m, const Field& fld, const std::vector<double>* g0 = nullptr) {
  Result r;
  const std::size_t np = std::size_t(m.np);
  r.f.resize(np);
  for (std::size_t i = 0; i < np; ++i) r.f[i] = fld.value(&m.coord[3 * i]);
  r.grad = g0 ? *g0 : std::vector<double>(3 * np, NAN);
  r.hess.assign(6 * np, NAN);
  r.weight.assign(np, NAN);
  r.work.assign(np, 0.0);
  const std::vector<int> edges = fixtures::edge_list(m);
  const std::vector<int> lpoib(np, 0);
  auto run = [&] {
    hessrcvy_(method, mode, m.ne, m.np, int(edges.size() / 2), m.nf, {m.intmat.data(), 4}, {edges.data(), 2},
              {m.bface.data(), 4}, {m.coord.data(), 3}, Vec1<const double>(r.f.data()),
              Vec1<const int>(lpoib.data()), {r.grad.data(), 3}, {r.hess.data(), 6}, Vec1<double>(r.weight.data()),
              Vec1<double>(r.work.data()));
  };
  std::tie(r.out, r.code) = captured(run);
  return r;
}

struct Method {
  const char* name;
  int id;
};
const Method kMethods[] = {{"L2", kHessL2}, {"Green", kHessGreen}, {"LSQ", kHessLsq}};

TetMesh unit_cube(int n) {
  TetMesh m = fixtures::cube(n);
  for (double& x : m.coord) x /= n;
  return m;
}

bool on_side(const double* x) {
  for (int a = 0; a < 3; ++a)
    if (x[a] <= 1e-12 || x[a] >= 1.0 - 1e-12) return true;
  return false;
}

// Boundary marks of the unit cube: 1 on its sides.
std::vector<int> sides_of(const TetMesh& m) {
  std::vector<int> b(std::size_t(m.np), 0);
  for (int i = 0; i < m.np; ++i) b[std::size_t(i)] = on_side(&m.coord[3 * std::size_t(i)]) ? 1 : 0;
  return b;
}

// The boundary correction as the metric pipeline applies it after each method: to every boundary
// vertex after the Green formula, which leaves out the boundary term, else to the boundary vertices
// next to interior ones.
void correct(int method, const TetMesh& m, Result& r) {
  const std::vector<int> edges = fixtures::edge_list(m), lpoib = sides_of(m);
  capture::output_of([&] {
    hessrbdry_(0, m.ne, m.np, int(edges.size() / 2), {m.intmat.data(), 4}, {edges.data(), 2},
               Vec1<const int>(lpoib.data()), {r.grad.data(), 3}, {r.hess.data(), 6}, Vec1<double>(r.weight.data()),
               Vec1<double>(r.work.data()), method == kHessGreen);
  });
}

// Absolute entry errors of the Hessians against the constant H of the field, over the vertices at
// least `depth` away from every side: their mean and their largest.
struct Error {
  double mean = 0.0, max = 0.0;
};
Error hessian_error(const TetMesh& m, const Result& r, const Field& fld, double depth) {
  Error e;
  int n = 0;
  for (int i = 0; i < m.np; ++i) {
    const double* x = &m.coord[3 * std::size_t(i)];
    if (*std::min_element(x, x + 3) < depth - 1e-12 || *std::max_element(x, x + 3) > 1.0 - depth + 1e-12) continue;
    for (int q = 0; q < 6; ++q) {
      const double d = std::fabs(r.hess[6 * std::size_t(i) + q] - fld.H[q]);
      e.mean += d;
      e.max = std::max(e.max, d);
      ++n;
    }
  }
  if (n > 0) e.mean /= n;
  return e;
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

}  // namespace

// A linear field: every method gives its gradient at every vertex; the L2 projection and the least
// squares give a zero Hessian at every vertex, the Green formula at the interior ones only (it
// leaves out the boundary term). After the boundary correction the Hessian is zero everywhere.
TEST(HessRecovery, LinearFieldGivesItsGradientAndNoCurvature) {
  for (const Method& meth : kMethods) {
    for (int mesh = 0; mesh < 2; ++mesh) {
      TetMesh m = mesh == 0 ? unit_cube(3) : fixtures::irregular_cube(3, 0, 11);
      Result r = recover(meth.id, 1, m, kLinear);
      ASSERT_EQ(r.code, -1) << meth.name;
      EXPECT_NE(r.out.find("  Recovering Gradiants/hessian cpu"), std::string::npos) << meth.name;
      double boundary = 0.0;
      for (int i = 0; i < m.np; ++i) {
        const std::size_t v = std::size_t(i);
        for (int a = 0; a < 3; ++a)
          EXPECT_NEAR(r.grad[3 * v + a], kLinear.b[a], 1e-12) << meth.name << " mesh " << mesh << " vertex " << i + 1;
        for (int q = 0; q < 6; ++q) {
          if (meth.id == kHessGreen && on_side(&m.coord[3 * v])) {
            boundary = std::max(boundary, std::fabs(r.hess[6 * v + q]));
            continue;
          }
          EXPECT_NEAR(r.hess[6 * v + q], 0.0, 1e-10) << meth.name << " mesh " << mesh << " vertex " << i + 1;
        }
      }
      if (meth.id == kHessGreen) {
        EXPECT_GT(boundary, 1.0) << "mesh " << mesh;
      }
      correct(meth.id, m, r);
      for (int i = 0; i < m.np; ++i) {
        for (int q = 0; q < 6; ++q) {
          EXPECT_NEAR(r.hess[6 * std::size_t(i) + q], 0.0, 1e-10)
              << meth.name << " corrected, mesh " << mesh << " vertex " << i + 1;
        }
      }
    }
  }
}

// A quadratic field. On the structured cube every vertex sees a stencil symmetric through it, so
// each method recovers the Hessian exactly at the vertices two cells or more from the sides (one
// cell for the Green formula). On unstructured meshes the errors of these first-order recoveries
// are measured in absolute value, mean and largest over the inner vertices.
TEST(HessRecovery, QuadraticFieldErrors) {
  for (const Method& meth : kMethods) {
    for (int n : {4, 8}) {
      TetMesh m = unit_cube(n);
      const Result r = recover(meth.id, 1, m, kQuadratic);
      ASSERT_TRUE(all_finite(r.hess)) << meth.name;
      const Error e = hessian_error(m, r, kQuadratic, (meth.id == kHessGreen ? 1.0 : 2.0) / n);
      EXPECT_LT(e.max, 1e-9) << meth.name << " n " << n;
    }
    // Unstructured, refined: the mean error falls with the size of the cells; the largest stays
    // below the size of the Hessian itself (a recovery with a wrong sign or scale exceeds it).
    double prev = 0.0;
    for (int level = 0; level <= 2; ++level) {
      TetMesh m = fixtures::irregular_cube(2, level, 5);
      const Result r = recover(meth.id, 1, m, kQuadratic);
      ASSERT_TRUE(all_finite(r.hess)) << meth.name;
      const Error e = hessian_error(m, r, kQuadratic, 0.25);
      EXPECT_LT(e.max, 3.0) << meth.name << " level " << level;
      if (level > 0) {
        EXPECT_LT(e.mean, 0.8 * prev) << meth.name << " level " << level;
      }
      prev = e.mean;
    }
  }
}

TEST(HessRecovery, DispatchRunsTheChosenMethodOnly) {
  TetMesh m = unit_cube(2);
  // Unknown methods end the run with the error line; the arrays are not touched.
  for (int method : {0, 5, -1}) {
    const Result r = recover(method, 1, m, kQuadratic);
    EXPECT_EQ(r.code, 13) << method;
    EXPECT_NE(r.out.find("  ## ERROR: HESSRCVY: WRONG METHOD CHOICE "), std::string::npos) << method;
    EXPECT_TRUE(std::all_of(r.hess.begin(), r.hess.end(), [](double x) { return std::isnan(x); }));
  }
  // Hessians read with the solution are kept exactly, NaN included.
  const Result r = recover(kHessRead, 1, m, kQuadratic);
  EXPECT_EQ(r.code, -1);
  EXPECT_NE(r.out.find(" imet "), std::string::npos);
  EXPECT_NE(r.out.find("  Hessian read from solution file "), std::string::npos);
  EXPECT_TRUE(std::all_of(r.hess.begin(), r.hess.end(), [](double x) { return std::isnan(x); }));
  EXPECT_TRUE(std::all_of(r.grad.begin(), r.grad.end(), [](double x) { return std::isnan(x); }));
}

TEST(HessRecovery, ZienkiewiczZhuStopsWithItsBanner) {
  TetMesh m = unit_cube(2);
  for (int mode : {1, 0}) {
    const Result r = recover(kHessZZ, mode, m, kQuadratic);
    EXPECT_EQ(r.code, 13);
    const std::size_t banner = r.out.find("  Hessian recovery by ZZ ");
    const std::size_t fatal = r.out.find("  FATAL NOT IMPLEMENTED ");
    ASSERT_NE(banner, std::string::npos);
    ASSERT_NE(fatal, std::string::npos);
    EXPECT_LT(banner, fatal);
    EXPECT_NE(r.out.find("  (Smooth-shock-recovery)"), std::string::npos);
    EXPECT_EQ(r.out.find("  Using exact gradiant ") != std::string::npos, mode == 0);
    EXPECT_TRUE(std::all_of(r.hess.begin(), r.hess.end(), [](double x) { return std::isnan(x); }));
  }
}

// Given exact gradients of a quadratic field, the L2 projection and the least squares differentiate
// them: the Hessian is exact at every vertex and the gradients are kept as given. Mode 0 says so, any
// other value but 1 keeps them silently in the least squares.
TEST(HessRecovery, GivenGradientsAreKept) {
  TetMesh m = fixtures::irregular_cube(2, 1, 3);
  std::vector<double> g0(3 * std::size_t(m.np));
  for (int i = 0; i < m.np; ++i) kQuadratic.grad(&m.coord[3 * std::size_t(i)], &g0[3 * std::size_t(i)]);
  struct Case {
    int method, mode;
    bool says;
  };
  for (const Case& c : {Case{kHessL2, 0, true}, Case{kHessLsq, 0, true}, Case{kHessLsq, 2, false}}) {
    const Result r = recover(c.method, c.mode, m, kQuadratic, &g0);
    EXPECT_EQ(r.grad, g0) << c.method << " " << c.mode;
    EXPECT_EQ(r.out.find("  Using exact gradiant ") != std::string::npos, c.says) << c.method << " " << c.mode;
    EXPECT_EQ(r.out.find("IS NOT CONNECTED"), std::string::npos);
    for (int i = 0; i < m.np; ++i)
      for (int q = 0; q < 6; ++q)
        ASSERT_NEAR(r.hess[6 * std::size_t(i) + q], kQuadratic.H[q], 1e-9) << c.method << " vertex " << i + 1;
  }
  // The Green formula builds its Hessian from the field itself.
  const Result r = recover(kHessGreen, 0, m, kLinear, &g0);
  EXPECT_EQ(r.grad, g0);
  EXPECT_NE(r.out.find("  Using exact gradiants"), std::string::npos);
}

// Stencils without volume or without three directions: a vertex joined to the mesh by a flat
// tetrahedron only (its four vertices in the plane z = 0), and vertices that lie in no tetrahedron.
// Nothing turns into NaN; the other vertices keep the exact result of a linear field.
TEST(HessRecovery, DegenerateStencilsGiveFiniteResults) {
  for (const Method& meth : kMethods) {
    TetMesh m = unit_cube(2);
    const int np0 = m.np;
    const int p = m.add_vertex(-0.5, -0.5, 0.0);
    m.add_tet(p, 1, 2, 4);  // (0,0,0), (1/2,0,0), (0,1/2,0): flat
    for (int k = 0; k < 12; ++k) m.add_vertex(2.0 + k, 0.0, 0.0);
    const Result r = recover(meth.id, 1, m, kLinear);
    ASSERT_EQ(r.code, -1) << meth.name;
    EXPECT_TRUE(all_finite(r.grad)) << meth.name;
    EXPECT_TRUE(all_finite(r.hess)) << meth.name;
    for (int i = 0; i < np0; ++i) {
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.grad[3 * std::size_t(i) + a], kLinear.b[a], 1e-12) << meth.name;
      if (on_side(&m.coord[3 * std::size_t(i)])) continue;
      for (int q = 0; q < 6; ++q) EXPECT_NEAR(r.hess[6 * std::size_t(i) + q], 0.0, 1e-10) << meth.name;
    }
    const double* gp = &r.grad[3 * std::size_t(p - 1)];
    if (meth.id == kHessLsq) {
      // Its ring spans the plane only: the fit is exact in the plane and silent across it.
      EXPECT_NEAR(gp[0], kLinear.b[0], 1e-12);
      EXPECT_NEAR(gp[1], kLinear.b[1], 1e-12);
      EXPECT_NEAR(gp[2], 0.0, 1e-12);
    } else {
      EXPECT_NE(r.out.find("IS NOT CONNECTED"), std::string::npos) << meth.name;
    }
    for (int i = p + 1; i <= m.np; ++i) {
      for (int a = 0; a < 3; ++a) EXPECT_EQ(r.grad[3 * std::size_t(i - 1) + a], 0.0) << meth.name;
      for (int q = 0; q < 6; ++q) EXPECT_EQ(r.hess[6 * std::size_t(i - 1) + q], 0.0) << meth.name;
    }
  }
}

TEST(HessRecovery, UnconnectedVerticesAreReportedAtMostTenTimes) {
  TetMesh m = unit_cube(1);
  for (int k = 0; k < 11; ++k) m.add_vertex(3.0 + k, 0.0, 0.0);
  const Result r = recover(kHessL2, 1, m, kLinear);
  std::size_t pairs = 0;
  for (std::size_t at = r.out.find("  ## ERROR: HESSRCVYL2: POINT ("); at != std::string::npos;
       at = r.out.find("  ## ERROR: HESSRCVYL2: POINT (", at + 1)) {
    ++pairs;
    EXPECT_EQ(r.out.compare(r.out.find('\n', at) + 1, 31, "             IS NOT CONNECTED !"), 0);
  }
  EXPECT_EQ(pairs, 10u);
  const std::size_t warn = r.out.find("  ## WARNING ");
  ASSERT_NE(warn, std::string::npos);
  const std::string line = r.out.substr(warn, r.out.find('\n', warn) - warn);
  EXPECT_NE(line.find(" 11 UN-CONNECTED POINTS FOUND "), std::string::npos) << line;
  for (int i = 9; i <= m.np; ++i) {
    EXPECT_EQ(r.weight[std::size_t(i - 1)], 0.0);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(r.grad[3 * std::size_t(i - 1) + a], 0.0);
  }
  // The connected vertices hold the reciprocal weight sums.
  for (int i = 1; i <= 8; ++i) EXPECT_GT(r.weight[std::size_t(i - 1)], 0.0);
}

namespace {

// A small layer: wall vertices 1..4 (distance 0), off-wall layer vertex 5, outside vertices 6 and 7,
// vertex 8 on a wall triangle but outside the layer, and an isolated wall vertex 9 of the layer.
struct Layer {
  int np = 9;
  std::vector<int> edges = {5, 6, 1, 5, 1, 2, 2, 3, 3, 4, 4, 7};
  std::vector<int> tris = {1, 2, 8, 1, 2, 3, 4, 1};  // T1 = (1, 2, 8), T2 = (2, 3, 4)
  std::vector<int> list = {1, 2, 3, 4, 5, 9};
  std::vector<double> dist = {0, 0, 0, 0, 0.5, 1, 1, 0, 0};
  std::vector<int> facebl = {0, 0, 0, 0, 2, 1, 0, 0, 0};  // 6 -> T1, 5 -> T2
  std::vector<double> hess, marker, counter;
  std::vector<int> stamps = std::vector<int>(9, 0);
  StampCounter stamp{4};

  Layer() {
    for (int i = 1; i <= np; ++i)
      for (int q = 0; q < 6; ++q) hess.push_back(10.0 * i + q);
    marker.assign(std::size_t(np), 7.0);
    counter.assign(std::size_t(np), 0.0);
  }
  const double* h(int v) const { return &hess[6 * std::size_t(v - 1)]; }
  std::string run() {
    return capture::output_of([&] {
      hessblcor_(np, int(edges.size() / 2), {edges.data(), 2}, {tris.data(), 4}, int(list.size()),
                 Vec1<const int>(list.data()), {hess.data(), 6}, Vec1<double>(marker.data()),
                 Vec1<double>(counter.data()), Vec1<const double>(dist.data()), Vec1<const int>(facebl.data()),
                 stamp, Vec1<int>(stamps.data()));
    });
  }
};

// The integer printed just before `text` on its line.
long count_before(const std::string& out, const std::string& text, std::size_t from = 0) {
  const std::size_t at = out.find(text, from);
  if (at == std::string::npos) return -1;
  const std::size_t start = out.rfind('\n', at) + 1;
  return std::stol(out.substr(start, at - start));
}

}  // namespace

TEST(HessBlCorrection, LayerTakesTheHessianCarriedFromOutside) {
  Layer l;
  const std::vector<double> before = l.hess;
  const std::string out = l.run();
  EXPECT_EQ(l.stamp.value, 5);
  for (int v : l.list) EXPECT_EQ(l.stamps[std::size_t(v - 1)], 5);
  // 6 reaches the layer through 5 and hands its Hessian to the layer vertices of T1, which spreads
  // along the wall to 3 and 4 and finally to 5 from its triangle T2.
  for (int v : {1, 2, 3, 4, 5})
    for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(l.h(v)[q], l.h(6)[q]) << v;
  // The isolated wall vertex has nothing to take: zero, still marked untreated.
  for (int q = 0; q < 6; ++q) EXPECT_EQ(l.h(9)[q], 0.0);
  EXPECT_GT(l.marker[8], 0.0);
  // Vertices outside the layer keep their Hessians, also the one on T1.
  for (int v : {6, 7, 8})
    for (int q = 0; q < 6; ++q) EXPECT_EQ(l.h(v)[q], before[6 * std::size_t(v - 1) + q]) << v;
  for (int v : {1, 2, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(l.marker[std::size_t(v - 1)], -1.0) << v;
  for (int v : l.list) EXPECT_EQ(l.counter[std::size_t(v - 1)], 0.0);

  EXPECT_NE(out.find("  BL Hessian correction "), std::string::npos);
  EXPECT_EQ(count_before(out, " hessian nullified  "), 6);
  EXPECT_EQ(count_before(out, " hessian corected on surface "), 2);
  EXPECT_EQ(count_before(out, " remaining on surface "), 3);
  // Rounds: 3 is treated, then 4, then a round treats nothing and the propagation ends.
  std::vector<long> rounds;
  for (std::size_t at = out.find(" ... remaining on surface "); at != std::string::npos;
       at = out.find(" ... remaining on surface ", at + 1))
    rounds.push_back(count_before(out, " ... remaining on surface ", at));
  EXPECT_EQ(rounds, (std::vector<long>{2, 1, 1}));
}

// Layer vertices left to the finish on the triangle (1, 2, 8) that two of them belong to: each takes a
// third of the Hessian of 8, whatever the order of the list (the finish reads the Hessians as they
// stood before it).
TEST(HessBlCorrection, FinishDoesNotDependOnTheListOrder) {
  for (const auto& order : {std::vector<int>{1, 2, 5}, std::vector<int>{5, 2, 1}}) {
    Layer l;
    l.list = order;
    l.edges.clear();
    l.facebl = {1, 1, 0, 0, 1, 0, 0, 0, 0};
    const std::vector<double> before = l.hess;
    l.run();
    for (int v : order)
      for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(l.h(v)[q], before[6 * 7 + std::size_t(q)] / 3.0) << v;
    for (int v : {3, 4, 6, 7, 8, 9})
      for (int q = 0; q < 6; ++q) EXPECT_EQ(l.h(v)[q], before[6 * std::size_t(v - 1) + q]) << v;
  }
}

TEST(HessBlCorrection, EmptyLayerOnlyResetsTheMarker) {
  Layer l;
  l.list.clear();
  const std::vector<double> before = l.hess;
  const std::string out = l.run();
  EXPECT_EQ(out, "   BL Hessian correction \n");
  EXPECT_EQ(l.hess, before);
  EXPECT_EQ(l.marker, std::vector<double>(9, -1.0));
  EXPECT_EQ(l.stamps, std::vector<int>(9, 0));
}
