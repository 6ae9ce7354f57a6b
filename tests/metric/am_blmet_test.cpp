// Boundary-layer metrics: the geometric law, the flat-wall and distance-field layers, the
// surface-driven layer and the averaged surface metrics.
#include "metric/am_blmet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/uti_liblapack.hpp"

namespace {

using fixtures::TetMesh;

// A metric written for a wall normal to z: diag(1/ht^2, 1/ht^2, 1/hn^2).
void expect_flat(const double* m, double ht, double hn) {
  EXPECT_NEAR(m[0], 1.0 / (ht * ht), 1e-9 / (ht * ht));
  EXPECT_NEAR(m[3], 1.0 / (ht * ht), 1e-9 / (ht * ht));
  EXPECT_NEAR(m[5], 1.0 / (hn * hn), 1e-9 / (hn * hn));
  EXPECT_EQ(m[1], 0.0);
  EXPECT_EQ(m[2], 0.0);
  EXPECT_EQ(m[4], 0.0);
}

// The cube [0,2]^3 of 2 cells a side, scaled by s and shifted by dz along z.
TetMesh layer_cube(double s, double dz) {
  TetMesh m = fixtures::cube(2);
  for (int v = 0; v < m.np; ++v) {
    for (int c = 0; c < 3; ++c) m.coord[3 * std::size_t(v) + c] *= s;
    m.coord[3 * std::size_t(v) + 2] += dz;
  }
  return m;
}

struct Arrays {
  std::vector<int> edges, lpoib;
  std::vector<double> met, grad, work, weight;
  explicit Arrays(const TetMesh& m)
      : edges(fixtures::edge_list(m)), lpoib(std::size_t(m.np), 0), met(6 * std::size_t(m.np), NAN),
        grad(3 * std::size_t(m.np), NAN), work(std::size_t(m.np), 0.0), weight(std::size_t(m.np), 0.0) {}
  int nedge() const { return int(edges.size() / 2); }
  const double* at(int v) const { return met.data() + 6 * std::size_t(v - 1); }
};

}  // namespace

TEST(LayerLaw, LayerIndexAndNormalSize) {
  struct Case {
    double d, h0, g;
    int k;
    double hn;
  };
  const std::vector<Case> cases = {
      {0.0, 0.001, 1.2, 0, 0.001},        // on the wall
      {0.0021, 0.001, 1.2, 0, 0.001},     // inside the second layer
      {0.003, 0.001, 1.2, 1, 0.0012},
      {0.004, 0.001, 1.2, 2, 0.00144},
      {0.5, 0.001, 1.0, 0, 0.001},        // no growth: no layer law
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(am_bllayer_(c.d, c.h0, c.g), c.k);
    EXPECT_NEAR(am_blsize_(c.d, c.h0, c.g), c.hn, 1e-15);
  }
}

TEST(LayerMetric, FlatWallIsSymmetricInZAndStartsAtTheFirstSpacing) {
  TetMesh m = layer_cube(0.004, -0.004);  // z in {-0.004, 0, 0.004}
  Arrays a(m);
  std::vector<double> field(std::size_t(m.np));
  for (int v = 0; v < m.np; ++v) field[std::size_t(v)] = m.coord[3 * std::size_t(v) + 2];
  const double h0 = 0.001, g = 1.2, ht = 0.1;
  capture::output_of([&] {
    am_iblmet2_(m.np, m.nf, m.ne, a.nedge(), m.xyz(), m.tris(), m.tets(), {a.edges.data(), 2}, Vec1<const double>(field.data()),
                {a.met.data(), 6}, {a.grad.data(), 3}, h0, g, ht, Vec1<double>(a.work.data()), Vec1<double>(a.weight.data()));
  });
  // The recovery leaves the gradient of z in the gradient array.
  EXPECT_NEAR(a.grad[2], 1.0, 1e-9);
  for (int v = 1; v <= m.np; ++v) {
    const double z = m.coord[3 * std::size_t(v - 1) + 2];
    expect_flat(a.at(v), ht, std::fabs(z) < 1e-12 ? h0 : 0.00144);
    const int mirror = v + (z < 0 ? 18 : z > 0 ? -18 : 0);  // the vertex at -z
    for (int c = 0; c < 6; ++c) EXPECT_DOUBLE_EQ(a.at(v)[c], a.at(mirror)[c]);
  }
}

TEST(LayerMetric, DistanceFieldCapsTheTangentialSizeAndKeepsTheNormalOneBelowIt) {
  TetMesh m = layer_cube(1.0, 0.0);
  Arrays a(m);
  const double h0 = 0.001, g = 1.2, hmax = 0.0015, ht0 = 0.0011, dt = 0.002;
  struct Case {
    double d, ht, hn;
  };
  // below dt: ht0, the normal size capped by it; beyond: the law from dt capped at hmax
  const std::vector<Case> cases = {{0.0, 0.0011, 0.001},       {0.0015, 0.0011, 0.001}, {0.004, 0.0011, 0.0011},
                                   {0.007, 0.0015, 0.0015}, {0.002 + 0.0025, 0.00132, 0.00132}};
  std::vector<double> dist(std::size_t(m.np), 0.0);
  for (std::size_t i = 0; i < cases.size(); ++i) dist[i] = cases[i].d;
  capture::output_of([&] {
    am_iblmet3_(m.np, m.nf, m.ne, a.nedge(), m.xyz(), Vec1<const int>(a.lpoib.data()), m.tris(), m.tets(),
                {a.edges.data(), 2}, Vec1<const double>(dist.data()), {a.met.data(), 6}, {a.grad.data(), 3}, h0, g, hmax, ht0,
                dt, Vec1<double>(a.work.data()), Vec1<double>(a.weight.data()));
  });
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].d);
    expect_flat(a.at(int(i) + 1), cases[i].ht, cases[i].hn);
  }
  for (int v = 1; v <= m.np; ++v) {
    EXPECT_GE(a.at(v)[0], 1.0 / (hmax * hmax) * (1 - 1e-12));  // ht <= hmax
    EXPECT_GE(a.at(v)[5], a.at(v)[0] * (1 - 1e-12));           // hn <= ht
  }
}

namespace {

// The unit square of z = 0 in two triangles (owning tetrahedra 1 and 2), a vertex 5 above its
// centre and vertex 6 at its centre; normals along z.
struct Patch {
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0.5, 0.01, 0.5, 0.5, 0};
  std::vector<int> faces = {1, 2, 4, 1, 2, 3, 4, 2};
  std::vector<double> nrm = std::vector<double>(18, 0.0);
  std::vector<double> met = std::vector<double>(36, NAN), facmet = std::vector<double>(12, NAN);
  std::vector<double> weight = std::vector<double>(6, 0.0);
  Patch() {
    for (int v = 0; v < 6; ++v) nrm[3 * std::size_t(v) + 2] = 1.0;
  }
  Cols<const double> xyz() const { return {coord.data(), 3}; }
  Cols<const int> tris() const { return {faces.data(), 4}; }
  const double* at(int v) const { return met.data() + 6 * std::size_t(v - 1); }
};

}  // namespace

TEST(LayerMetric, SurfaceDrivenTakesTheFaceInPlaneAndTheLayerSizeAcross) {
  struct Case {
    double hmax;
    double lbdmin;
  };
  for (const Case& c : std::vector<Case>{{0.0, 1.0}, {0.1, 100.0}}) {
    SCOPED_TRACE(c.hmax);
    Patch p;
    const std::vector<int> vface = {1, 1, 2, 1, 0, 7};  // 5 and 6 have no face
    double cutoff = 0.0;
    int ierr = -1;
    const std::string out = capture::output_of([&] {
      am_iblmet_(6, 2, p.xyz(), p.tris(), Vec1<const int>(vface.data()), {p.met.data(), 6}, {p.nrm.data(), 3},
                 {p.facmet.data(), 6}, 0.01, 1.2, c.hmax, cutoff, ierr);
    });
    EXPECT_DOUBLE_EQ(cutoff, 0.3);
    EXPECT_NE(out.find(" before getlogmet"), std::string::npos);
    EXPECT_EQ(ierr, 2);
    // in-plane: the face metric (both faces have m11 = m22 = 1, m12 = 0.5) read along the tangents
    // of the normal's frame, each at least lbdmin; across: blsiz
    const double g[6] = {1.0, 0.5, 0.0, 1.0, 0.0, 0.0}, iso[6] = {0, 0, 0, 0, 0, 0};
    double frame[9];
    const double z[3] = {0, 0, 1};
    frenet3_(z, frame);
    for (int v = 1; v <= 6; ++v) {
      SCOPED_TRACE(v);
      const double* face = v <= 4 ? g : iso;
      const double lam[3] = {1e4, std::max(tumu3_(frame + 3, face), c.lbdmin), std::max(tumu3_(frame + 6, face), c.lbdmin)};
      double want[6];
      getmet3_(lam, frame, want);
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(p.at(v)[k], want[k], 1e-9 * (1 + std::fabs(want[k])));
    }
  }
}

TEST(LayerSurfaceMetric, LayerVertexTakesItsSpacingFromItsPreviousPoint) {
  struct Case {
    double height;  // of vertex 5 above vertex 6
    double lamn;
  };
  // 0.01: normal size 0.012; 1.0: 1/1.44 is below the tangential 1/E^2 = 1, which wins
  for (const Case& c : std::vector<Case>{{0.01, 1.0 / (0.012 * 0.012)}, {1.0, 1.0}}) {
    SCOPED_TRACE(c.height);
    Patch p;
    p.coord[14] = c.height;
    const std::vector<int> coltet = {2, 1};  // face 2's owner has the threshold colour: left out
    const std::vector<int> pcolor = {0, 0, 0, 0, 1, 0}, prev = {0, 0, 0, 0, 6, 0}, pflag = {0, 0, 0, 0, 1, 1};
    int ierr = -1;
    capture::output_of([&] {
      am_iblsurfmet_(6, 2, p.xyz(), Vec1<const int>(coltet.data()), p.tris(), Vec1<const int>(pcolor.data()),
                     Vec1<const int>(prev.data()), Vec1<const int>(pflag.data()), 1, {p.met.data(), 6},
                     {p.facmet.data(), 6}, Vec1<double>(p.weight.data()), ierr);
    });
    EXPECT_EQ(ierr, 0);
    const double e = std::max(1.0, c.height), lbd = 1.0 / (e * e);
    EXPECT_NEAR(p.at(5)[5], std::max(c.lamn, lbd), 1e-6);
    EXPECT_NEAR(p.at(5)[0], lbd, 1e-9);
    // vertex 3 lies on face 2 only, which does not take part: the default
    EXPECT_NEAR(p.at(3)[0], lbd, 1e-12);
    EXPECT_NEAR(p.at(3)[1], 0.0, 1e-12);
    // vertex 1 lies on face 1 only: its in-plane metric is face 1's (edges 1-2, 1-4 unit, 2-4 of sqrt 2)
    EXPECT_NEAR(p.at(1)[0], 1.0, 1e-9);
    EXPECT_NEAR(p.at(1)[1], 0.5, 1e-9);
    EXPECT_NEAR(p.at(1)[3], 1.0, 1e-9);
  }
}

TEST(LayerSurfaceMetric, BrokenLayerStacks) {
  Patch p;
  const std::vector<int> coltet = {2, 2}, pcolor = {0, 0, 0, 0, 3, 1}, pflag = {0, 0, 0, 0, 1, 1};
  int ierr = -1;
  // vertex 6 has no previous point: the run ends
  {
    const std::vector<int> prev = {0, 0, 0, 0, 6, 0};
    const auto [out, code] = capture::captured([&] {
      am_iblsurfmet_(6, 2, p.xyz(), Vec1<const int>(coltet.data()), p.tris(), Vec1<const int>(pcolor.data()),
                     Vec1<const int>(prev.data()), Vec1<const int>(pflag.data()), 1, {p.met.data(), 6},
                     {p.facmet.data(), 6}, Vec1<double>(p.weight.data()), ierr);
    });
    EXPECT_EQ(code, 13);
    EXPECT_NE(out.find(" WRONG PREVIOUS POINT "), std::string::npos);
    EXPECT_NE(out.find(" COLOR "), std::string::npos);
  }
  // vertex 5 on its previous point keeps its averaged metric, finite
  {
    p.coord[14] = 0.0;
    const std::vector<int> prev = {0, 0, 0, 0, 6, 5};
    const auto [out, code] = capture::captured([&] {
      am_iblsurfmet_(6, 2, p.xyz(), Vec1<const int>(coltet.data()), p.tris(), Vec1<const int>(pcolor.data()),
                     Vec1<const int>(prev.data()), Vec1<const int>(pflag.data()), 1, {p.met.data(), 6},
                     {p.facmet.data(), 6}, Vec1<double>(p.weight.data()), ierr);
    });
    EXPECT_EQ(code, -1);
    EXPECT_NE(out.find("PREVIOUS POINT"), std::string::npos);
    for (int c = 0; c < 6; ++c) EXPECT_TRUE(std::isfinite(p.at(5)[c]));
    EXPECT_NEAR(p.at(5)[0], 1.0, 1e-12);
  }
}

TEST(LayerSurfaceMetric, EveryFaceWithTheLargestVertexSizeAcross) {
  Patch p;
  const std::vector<double> size = {0.1, 0.2, 0.3, 0.05, 1, 1};
  int ierr = -1;
  capture::output_of([&] {
    am_iblsurfmet2_(6, 2, p.xyz(), p.tris(), {p.met.data(), 6}, {p.facmet.data(), 6}, Vec1<const double>(size.data()),
                    Vec1<double>(p.weight.data()), ierr);
  });
  EXPECT_EQ(ierr, 0);
  // vertex 1 on face 1 alone (sizes 0.1, 0.2, 0.05): across it 1/0.2^2
  EXPECT_NEAR(p.at(1)[5], 25.0, 1e-9);
  EXPECT_NEAR(p.at(1)[1], 0.5, 1e-9);
  // vertex 3 on face 2 alone (sizes 0.2, 0.3, 0.05)
  EXPECT_NEAR(p.at(3)[5], 1.0 / 0.09, 1e-9);
  // vertices 2 and 4 share both faces: the log-mean of two metrics of the same determinant
  double lam[3], vec[9];
  eigen3_(p.at(2), lam, vec);
  for (double l : lam) EXPECT_GT(l, 0.0);
  // vertices 5 and 6 touch no face: 1/E^2 on the diagonal
  EXPECT_NEAR(p.at(6)[0], 1.0, 1e-12);
  EXPECT_NEAR(p.at(6)[5], 1.0, 1e-12);
}
