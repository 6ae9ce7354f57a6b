/*
 * Runs getmetlp_ on small meshes with known fields and checks the metrics, gradients, Hessians,
 * weights and notices it produces. A FieldRun owns the mesh and the arrays of one call: its
 * constructor sizes them and samples the field, a test then changes switches, targets or the mesh,
 * go hands everything over, and the results are read from the same object. The arrays are not
 * resized after construction, so a later change of the mesh may only shrink it and has to bring
 * the field and the normals into line by hand.
 */
#include "metric/am_getmetlp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/uti_liblapack.hpp"

namespace {

using capture::captured;
using capture::has;

// Everything getmetlp_ is handed for one field on a tetrahedral mesh without boundary layers.
struct FieldRun {
  fixtures::TetMesh m;
  // none backs the integer lists that are empty in these runs; its one entry gives them a valid
  // address.
  std::vector<int> iopt = std::vector<int>(500, 0), lpoib, edges, base, stamps, none = {0}, bconi;
  std::vector<double> field, grad, hes, met, weight, work, fnor, dist, bconr, grad2, hes2;
  StampCounter stamp;
  // Method 1 is the L2 recovery, 2 the Green formula and 3 least squares.
  int method = 1, aniso = 1;
  // A negative err sets no error target, so by default the complexity ct steers the sizes.
  double p = 2.0, err = -1.0, ct = 1000.0, hmax = 1.0;
  std::string out;
  int code = -1;

  // The mesh is moved into m before the body runs, so everything below has to read m and not the
  // parameter.
  FieldRun(fixtures::TetMesh mesh, const std::function<double(const double*)>& f) : m(std::move(mesh)) {
    const std::size_t np = std::size_t(m.np);
    at(iopt.data(), Iopt::boundary_hessian) = 1;  // boundary correction on
    lpoib.assign(np, 0);
    // bface holds four integers per triangle, the first three being vertex numbers counted from 1,
    // hence the - 1.
    for (int t = 0; t < m.nf; ++t)
      for (int k = 0; k < 3; ++k) lpoib[std::size_t(m.bface[4 * t + k] - 1)] = 1;
    // A mesh without boundary triangles: the vertices on the sides of its box.
    if (m.nf == 0) {
      // The bounds end up as copies of coordinates, so the exact comparisons below find the
      // vertices on the sides without a tolerance.
      double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
      for (std::size_t i = 0; i < np; ++i)
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::fmin(lo[a], m.coord[3 * i + a]);
          hi[a] = std::fmax(hi[a], m.coord[3 * i + a]);
        }
      for (std::size_t i = 0; i < np; ++i)
        for (int a = 0; a < 3; ++a)
          if (m.coord[3 * i + a] == lo[a] || m.coord[3 * i + a] == hi[a]) lpoib[i] = 1;
    }
    edges = fixtures::edge_list(m);
    for (std::size_t i = 0; i < np; ++i) field.push_back(f(&m.coord[3 * i]));
    // NaN marks entries not yet written. It fails equality, nearness and isfinite checks, so a
    // vertex that getmetlp_ skips shows up wherever a test looks at it.
    grad.assign(3 * np, NAN);
    hes.assign(6 * np, NAN);
    met.assign(6 * np, NAN);
    weight.assign(np, 0.0);
    work.assign(np, 0.0);
    // A nonzero start lets the linear test see that base really comes back as 0.
    base.assign(np, 7);
    stamps.assign(np, 0);
    dist.assign(np, 1.0);
    // Three spare entries keep this array non-empty for a mesh without triangles.
    fnor.assign(3 * std::size_t(m.nf) + 3, 0.0);
    bconi.assign(6 * np, 0);
    bconr.assign(5 * np, 0.0);
    grad2.assign(3 * np, 0.0);
    hes2.assign(6 * np, 0.0);
  }

  // ntet is a parameter so that a test can pass 0 and take the surface road while m still holds
  // its tetrahedra. np and nf are read from m at the time of the call, so changes made after
  // construction take effect. edges is a flat list of pairs, hence half its length as the count.
  void go(int ntet) {
    std::tie(out, code) = captured([&] {
      getmetlp_(Vec1<const int>(iopt.data()), method, p, err, ct, hmax, aniso, ntet, m.np, m.nf,
                int(edges.size() / 2), {m.coord.data(), 3}, Vec1<const int>(lpoib.data()), {bconi.data(), 6},
                {bconr.data(), 5}, {m.intmat.data(), 4}, {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()),
                {fnor.data(), 3}, {edges.data(), 2}, Vec1<const double>(field.data()), {grad.data(), 3},
                {hes.data(), 6}, {met.data(), 6}, Vec1<double>(weight.data()), Vec1<double>(work.data()),
                Vec1<int>(base.data()), stamp, Vec1<int>(stamps.data()), 0, Vec1<const int>(none.data()), 0,
                {none.data(), 2}, Vec1<const double>(dist.data()), Vec1<const int>(none.data()), {grad2.data(), 3},
                {hes2.data(), 6});
    });
  }
  void go() { go(m.ne); }
  void set(Iopt slot, int v) { at(iopt.data(), slot) = v; }
};

double linear(const double* x) { return 0.7 * x[0] - 1.3 * x[1] + 2.1 * x[2] + 0.4; }
// The Hessian is diag(2, -2, 4) everywhere, the same as for analytic function 14. The negative y
// curvature brings the use of absolute values into play.
double quadratic(const double* x) { return x[0] * x[0] - x[1] * x[1] + 2 * x[2] * x[2]; }

}  // namespace

// A linear field: exact gradients, Hessians at rounding level taken as zero, and the metric of size
// hmax everywhere, on a structured and on an unstructured mesh, by every method (the Green formula
// leaves out the boundary term: the correction replaces all its boundary Hessians).
TEST(MetricFromHessians, LinearFieldGivesTheLargestSize) {
  struct Case {
    const char* what;
    bool irregular;
    int method;
  };
  const Case cases[] = {{"L2, structured", false, 1},
                        {"least squares, structured", false, 3},
                        {"Green, structured", false, 2},
                        {"L2, unstructured", true, 1},
                        {"least squares, unstructured", true, 3},
                        {"Green, unstructured", true, 2}};
  for (const auto& c : cases) {
    FieldRun r(c.irregular ? fixtures::irregular_cube(3, 1, 7) : fixtures::cube(3), linear);
    r.method = c.method;
    r.hmax = 0.8;
    r.go();
    ASSERT_EQ(r.code, -1) << c.what << r.out;
    EXPECT_TRUE(has(r.out, "     Constant or linear field detected \n")) << c.what << r.out;
    // Size 0.8 in every direction is 1/0.64 = 1.5625 times the identity, with the diagonal at
    // entries 0, 3 and 5. The comparison is exact because no rounding noise of the recovered
    // Hessians may reach the metric.
    const double a = 1 / (0.8 * 0.8);
    for (int i = 0; i < r.m.np; ++i) {
      for (int k = 0; k < 6; ++k) EXPECT_EQ(r.met[6 * i + k], (k == 0 || k == 3 || k == 5) ? a : 0.0) << c.what;
      if (r.lpoib[std::size_t(i)] == 0) {
        EXPECT_NEAR(r.grad[3 * i], 0.7, 1e-12) << c.what;
        EXPECT_NEAR(r.grad[3 * i + 1], -1.3, 1e-12) << c.what;
        EXPECT_NEAR(r.grad[3 * i + 2], 2.1, 1e-12) << c.what;
      }
      EXPECT_EQ(r.base[std::size_t(i)], 0);
    }
    // The weights are the dual volumes: they add up to the volume of the mesh.
    double v = 0.0, vol = 0.0;
    for (double w : r.weight) v += w;
    // det is six times the signed volume and elements are counted from 1; the absolute value keeps
    // a reversed element from being subtracted.
    for (int e = 1; e <= r.m.ne; ++e) vol += std::fabs(r.m.det(e)) / 6;
    EXPECT_NEAR(v, vol, 1e-12 * vol) << c.what;
  }

  // A quadratic field is no linear one, however small its curvature against its values.
  FieldRun q(fixtures::cube(3), [](const double* x) { return 1e6 + 1e-3 * x[0] * x[0]; });
  // The second derivative is 0.002 beside values near 1e6, a ratio of 2e-9 that must still be told
  // from rounding noise.
  q.go();
  EXPECT_FALSE(has(q.out, "     Constant or linear field detected ")) << q.out;
}

TEST(MetricFromHessians, TargetsAndNorm) {
  struct Case {
    const char* what;
    double p, err, ct;
    // Each text must appear somewhere in the output. Adjacent literals without a comma form one
    // text, so those lines must also follow each other directly.
    std::vector<const char*> lines;
  };
  // An err above zero wins over ct: 0.001 is reported although ct is 5000. With both at 0 the
  // complexity falls back to 1000.
  const Case cases[] = {
      {"p = 0.5 is reported and taken as 2", 0.5, -1, 2000,
       {"  ## INFO: GETLPMET: LP NORM CHOICE ", " DOING L2 \n", "     LP norm    \t2.0 \n", "     Complexity \t2000\n"}},
      {"p = 1 stays", 1.0, -1, 2000, {"     LP norm    \t1.0 \n"}},
      {"the error governs", 2.0, 0.001, 5000, {"     Error      \t0.001\n"}},
      {"no target: complexity 1000", 2.0, 0.0, 0.0,
       {"   ## INFO: GETLPMET: LP NO COMPLEXITY/ERROR GIVEN \n   COMPLEXITY         0.00000000000000\n"
        "   ERROR LEVEL        0.00000000000000\n   COMPLEXITY SET TO        1000.00000000000\n",
        "     Complexity \t1000\n"}},
  };
  for (const auto& c : cases) {
    FieldRun r(fixtures::cube(3), quadratic);
    r.p = c.p;
    r.err = c.err;
    r.ct = c.ct;
    r.go();
    ASSERT_EQ(r.code, -1) << c.what << r.out;
    for (const char* l : c.lines) EXPECT_TRUE(has(r.out, l)) << c.what << " missing: " << l << r.out;
    EXPECT_TRUE(has(r.out, "  Hessian boundary correction ")) << c.what;
    EXPECT_TRUE(has(r.out, "  BL Hessian correction ")) << c.what;
    EXPECT_TRUE(has(r.out, "   Computing solution metric total cpu\n")) << c.what;
    for (double x : r.met) ASSERT_TRUE(std::isfinite(x)) << c.what;
  }
}

// Exact Hessians of the analytic functions: no recovery, yet the hook, the boundary-layer
// correction, the statistics and the normalisation run.
TEST(MetricFromHessians, ExactHessiansOfTheTestFunctions) {
  {
    FieldRun r(fixtures::cube(3), quadratic);
    r.set(Iopt::analytic_function, 14);
    r.set(Iopt::exact_hessian, 1);
    r.go();
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_TRUE(has(r.out, "  Using exact gradiant/hessian for function ")) << r.out;
    // The missing " imet " is how these tests see that the volume recovery did not run.
    EXPECT_FALSE(has(r.out, " imet ")) << r.out;
    EXPECT_FALSE(has(r.out, "  Hessian boundary correction ")) << r.out;
    EXPECT_TRUE(has(r.out, "  BL Hessian correction ")) << r.out;
    EXPECT_TRUE(has(r.out, "  Error on Hessian size ")) << r.out;
    EXPECT_TRUE(has(r.out, "   Build LP metric  \n")) << r.out;
    // One constant Hessian: every vertex gets the same metric, with the axes of diag(2, -2, 4).
    for (int i = 0; i < r.m.np; ++i) {
      // A tolerance of 0 asks for equality: these are constants of the function, not recovered
      // values.
      EXPECT_NEAR(r.hes[6 * i], 2, 0);
      EXPECT_NEAR(r.hes[6 * i + 3], -2, 0);
      EXPECT_NEAR(r.hes[6 * i + 5], 4, 0);
      for (int c = 0; c < 6; ++c) EXPECT_NEAR(r.met[6 * i + c], r.met[c], 1e-9 * r.met[0]);
    }
    // The absolute curvatures 2, 2 and 4 keep their proportions through the normalisation: xx
    // equals yy and zz is twice xx, whatever the common scale.
    EXPECT_NEAR(r.met[0], r.met[3], 1e-9 * r.met[0]);
    EXPECT_NEAR(r.met[5] / r.met[0], 2.0, 1e-9);
    EXPECT_EQ(r.met[1], 0.0);
  }
  {
    FieldRun r(fixtures::cube(2), quadratic);
    // Function 15 has a zero Hessian while the sampled field is quadratic, so finding a constant
    // field shows that the Hessians come from the function. The metric is then 1/hmax^2 = 1/4.
    r.set(Iopt::analytic_function, 15);
    r.set(Iopt::exact_hessian, 1);
    r.hmax = 2.0;
    r.go();
    EXPECT_TRUE(has(r.out, "     Constant or linear field detected \n")) << r.out;
    EXPECT_EQ(r.met[0], 0.25);
  }
}

TEST(MetricFromHessians, SwitchesOfTheRecovery) {
  // The boundary correction switched off.
  FieldRun off(fixtures::cube(3), quadratic);
  // The constructor turns this switch on, so it has to be cleared before the run.
  off.set(Iopt::boundary_hessian, 0);
  off.go();
  EXPECT_TRUE(has(off.out, "  ## INFO: HESSIAN BOUNDARY CORRECTION SKIPPED \n")) << off.out;
  EXPECT_FALSE(has(off.out, "  Hessian boundary correction ")) << off.out;

  // Isotropic metrics with the anisotropy switch at 0.
  FieldRun iso(fixtures::cube(3), quadratic);
  iso.aniso = 0;
  iso.go();
  for (int i = 0; i < iso.m.np; ++i) {
    double ev[3], r[9];
    eigen3_(&iso.met[6 * i], ev, r);
    // An isotropic metric has three equal eigenvalues, so the first and the third must agree up to
    // rounding.
    EXPECT_NEAR(ev[0], ev[2], 1e-9 * ev[2]) << i;
  }

  // The curvature-mapped recomputation replaces the Hessians.
  FieldRun map(fixtures::cube(3), quadratic);
  map.set(Iopt::hessian_map, 1);
  map.go();
  ASSERT_EQ(map.code, -1) << map.out;
  EXPECT_TRUE(has(map.out, "  Re-computing the Hessian (curvature-based) \n")) << map.out;
  // Untouched arrays could not pass, since hes starts as NaN and NaN equals nothing.
  for (std::size_t k = 0; k < map.hes.size(); ++k) EXPECT_EQ(map.hes[k], map.hes2[k]);
}

// A mesh of boundary triangles only: the surface recovery and the surface normalisation, dual areas
// as weights, neither the volume recovery nor its boundary correction.
TEST(MetricFromHessians, SurfaceRoad) {
  FieldRun r(fixtures::cube(2), quadratic);
  // The shift puts the only interior vertex exactly at the origin, where the comparisons with 0
  // below find it.
  for (double& x : r.m.coord) x -= 1.0;
  // The constructor sampled the field before the shift, so it is sampled again at the new
  // positions.
  for (std::size_t i = 0; i < r.field.size(); ++i) r.field[i] = quadratic(&r.m.coord[3 * i]);
  // Drop the centre: it takes the place of the last vertex, and the surface mesh holds the 26 others.
  int centre = -1;
  for (int i = 0; i < r.m.np; ++i)
    if (r.m.coord[3 * i] == 0 && r.m.coord[3 * i + 1] == 0 && r.m.coord[3 * i + 2] == 0) centre = i + 1;
  ASSERT_GT(centre, 0);
  const int last = r.m.np;
  // Swapping with the last vertex keeps the numbering free of gaps. Both numbers count from 1, and
  // the field value has to move along with the coordinates.
  for (int k = 0; k < 3; ++k) std::swap(r.m.coord[3 * (centre - 1) + k], r.m.coord[3 * (last - 1) + k]);
  std::swap(r.field[std::size_t(centre - 1)], r.field[std::size_t(last - 1)]);
  // No boundary triangle uses the interior vertex, so giving its number to the former last vertex
  // cannot clash.
  for (int t = 0; t < r.m.nf; ++t)
    for (int k = 0; k < 3; ++k)
      if (r.m.bface[4 * t + k] == last) r.m.bface[4 * t + k] = centre;
  // Lowering np hides the dropped vertex, now in last place, from the call; the arrays keep their
  // length.
  r.m.np = last - 1;
  // The normals are read through bface, so this loop has to follow the swap and the renumbering.
  for (int t = 0; t < r.m.nf; ++t) {
    const double* a = &r.m.coord[3 * (r.m.bface[4 * t] - 1)];
    const double* b = &r.m.coord[3 * (r.m.bface[4 * t + 1] - 1)];
    const double* c = &r.m.coord[3 * (r.m.bface[4 * t + 2] - 1)];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // s is the length of the cross product, twice the triangle's area; dividing by it leaves a
    // unit normal.
    const double s = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k) r.fnor[3 * std::size_t(t) + std::size_t(k)] = n[k] / s;
  }
  // A tetrahedron count of 0 selects the surface road, although m.ne is unchanged.
  r.go(0);
  ASSERT_EQ(r.code, -1) << r.out;
  EXPECT_FALSE(has(r.out, " imet ")) << r.out;
  EXPECT_FALSE(has(r.out, "  Hessian boundary correction ")) << r.out;
  EXPECT_TRUE(has(r.out, "   Build LP surface metric  \n")) << r.out;
  EXPECT_FALSE(has(r.out, "IS NOT CONNECTED")) << r.out;
  double area = 0.0;
  for (int i = 0; i < r.m.np; ++i) area += r.weight[std::size_t(i)];
  // The block has six faces of 2 by 2, so the dual areas add up to 6 * 4 = 24.
  EXPECT_NEAR(area, 24.0, 1e-12);
  for (int i = 0; i < r.m.np; ++i) {
    double ev[3], rr[9];
    eigen3_(&r.met[6 * i], ev, rr);
    // A metric must be positive definite: an eigenvalue of 0 would stand for an unbounded size.
    EXPECT_GT(ev[0], 0.0) << i;
    EXPECT_TRUE(std::isfinite(ev[2])) << i;
  }
}
