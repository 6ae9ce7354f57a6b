// Layers on real walls: the wall distance on a bumpy closed wall against the nearest face found by
// trying every face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/layers/am_blfindditw.hpp"

namespace {

using fixtures::patch::PatchMesh;

double dot(const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Distance from p to segment [a, b].
double to_segment(const double* p, const double* a, const double* b) {
  double e[3], r[3];
  for (int i = 0; i < 3; ++i) e[i] = b[i] - a[i], r[i] = p[i] - a[i];
  const double t = std::clamp(dot(r, e) / dot(e, e), 0.0, 1.0);
  double d2 = 0.0;
  for (int i = 0; i < 3; ++i) d2 += (r[i] - t * e[i]) * (r[i] - t * e[i]);
  return std::sqrt(d2);
}

// Distance from p to triangle (a, b, c): the foot on the plane when it falls inside, else the
// nearest of the three sides.
double to_triangle(const double* p, const double* a, const double* b, const double* c) {
  double u[3], v[3], r[3], n[3];
  for (int i = 0; i < 3; ++i) u[i] = b[i] - a[i], v[i] = c[i] - a[i], r[i] = p[i] - a[i];
  n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
  const double nn = dot(n, n), h = dot(r, n) / nn;
  double q[3];
  for (int i = 0; i < 3; ++i) q[i] = p[i] - h * n[i];
  const double* x[3] = {a, b, c};
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    const double *s = x[k], *t = x[(k + 1) % 3];
    double e[3], w[3], m[3];
    for (int i = 0; i < 3; ++i) e[i] = t[i] - s[i], w[i] = q[i] - s[i];
    m[0] = e[1] * w[2] - e[2] * w[1], m[1] = e[2] * w[0] - e[0] * w[2], m[2] = e[0] * w[1] - e[1] * w[0];
    inside = inside && dot(m, n) >= 0.0;
  }
  if (inside) return std::fabs(h) * std::sqrt(nn);
  return std::min({to_segment(p, a, b), to_segment(p, b, c), to_segment(p, c, a)});
}

double signed_volume(const PatchMesh& m, int e) {
  const double* x[4];
  for (int k = 0; k < 4; ++k) x[k] = &m.coord[3 * std::size_t(m.tet(k + 1, e) - 1)];
  double u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) u[i] = x[1][i] - x[0][i], v[i] = x[2][i] - x[0][i], w[i] = x[3][i] - x[0][i];
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

// The cube [0, 1]^3 of n^3 cells with every vertex moved at random by up to `amp` cells, the
// boundary ones too: its walls are bumpy and meet at crooked edges and corners.
PatchMesh bumpy_cube(int n, double amp, unsigned seed) {
  PatchMesh m = fixtures::patch::structured_cube(n);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-amp / n, amp / n);
  for (double& c : m.coord) c += u(rng);
  return m;
}

}  // namespace

TEST(LayerWalls, WallDistancesAreTheNearestFaceOnABumpyCube) {
  for (const unsigned seed : {1u, 7u, 23u}) {
    SCOPED_TRACE(seed);
    PatchMesh m = bumpy_cube(8, 0.15, seed);
    for (int e = 1; e <= m.ne; ++e) ASSERT_GT(signed_volume(m, e), 0.0) << e;
    // the whole boundary is the wall
    std::vector<int> wall;
    for (int f = 1; f <= m.nf; ++f) {
      wall.insert(wall.end(), m.bface.begin() + 4 * (f - 1), m.bface.begin() + 4 * (f - 1) + 3);
      wall.push_back(f);
    }
    const std::size_t np = std::size_t(m.np);
    std::vector<int> bconi, lfstart(np), nearest(np), status(np);
    std::vector<double> dist(np), shape(3 * np);
    const std::string out = capture::output_of([&] {
      blfindditw_(m.np, m.ne, m.tets(), {m.coord.data(), 3}, 0, {bconi.data(), 6}, m.nf, {wall.data(), 4},
                  Vec1<int>(lfstart.data()), Vec1<int>(nearest.data()), Vec1<double>(dist.data()), {shape.data(), 3},
                  Vec1<int>(status.data()));
    });
    auto x = [&](int v) { return &m.coord[3 * std::size_t(v - 1)]; };
    int checked = 0;
    for (int p = 1; p <= m.np; ++p) {
      double best = 1e300;
      for (int f = 1; f <= m.nf; ++f)
        best = std::min(best, to_triangle(x(p), x(wall[4 * std::size_t(f - 1)]), x(wall[4 * std::size_t(f - 1) + 1]),
                                          x(wall[4 * std::size_t(f - 1) + 2])));
      EXPECT_NEAR(dist[std::size_t(p - 1)], best, 1e-12) << "point " << p;
      // the foot the shape functions give on the nearest face lies at that distance
      const int f = nearest[std::size_t(p - 1)];
      ASSERT_GE(f, 1);
      ASSERT_LE(f, m.nf);
      double q[3] = {0, 0, 0}, w = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double s = shape[3 * std::size_t(p - 1) + std::size_t(k)];
        EXPECT_GE(s, -1e-12);
        w += s;
        for (int c = 0; c < 3; ++c) q[c] += s * x(wall[4 * std::size_t(f - 1) + std::size_t(k)])[c];
      }
      EXPECT_NEAR(w, 1.0, 1e-12);
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += (q[c] - x(p)[c]) * (q[c] - x(p)[c]);
      EXPECT_NEAR(std::sqrt(d2), best, 1e-12) << "point " << p;
      checked += best > 0.0;
    }
    EXPECT_GT(checked, 0);
  }
}
