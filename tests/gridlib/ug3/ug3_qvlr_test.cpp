/*
 * Checks the quality measure of single elements: 1 for the ideal shape of each kind, 0 for a flat
 * one, and the same value for either orientation. A helper picks the routine for the kind and
 * hands it the nodes of element 1, so the tests can treat all kinds alike. The second test
 * compares random elements with rotated, shifted and scaled copies of themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gridlib/ug3/ug3_qualtest.hpp"

using fixtures::VolumeGrid;

namespace {

// Reads element 1, whose row starts one row length into the array because row 0 is padding. The
// weight switches the scaling for thin layers and is not passed on for pyramids, so their result
// is the same with 0 and 1.
double qvlr_quality_of(const VolumeGrid& g, int kind, int weight) {
  const double* x = g.x.data();
  if (kind == 0) {
    const int* n = &g.iniel[4];
    return ug3_tet_qvlr(n[0], n[1], n[2], n[3], weight, x);
  }
  if (kind == 1) {
    const int* n = &g.inielc5[5];
    return ug3_pyramid_qvlr(n[0], n[1], n[2], n[3], n[4], x);
  }
  if (kind == 2) {
    const int* n = &g.inielc6[6];
    return ug3_prism_qvlr(n[0], n[1], n[2], n[3], n[4], n[5], weight, x);
  }
  const int* n = &g.inielc8[8];
  return ug3_hex_qvlr(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], weight, x);
}

// The element turned inside out (the other orientation of the same nodes).
VolumeGrid qvlr_reversed(VolumeGrid g, int kind) {
  int* r = const_cast<int*>(ug3qual::rows(g, kind)) + (kind == 0 ? 4 : kind == 1 ? 5 : kind == 2 ? 6 : 8);
  // Exchanging any two nodes of a tetrahedron reverses it; the other kinds need swaps that keep
  // their faces intact.
  if (kind == 0) std::swap(r[0], r[1]);
  if (kind == 1) std::swap(r[1], r[3]);
  if (kind == 2)
    for (int k = 0; k < 3; ++k) std::swap(r[k], r[k + 3]);
  if (kind == 3)
    for (int k = 0; k < 4; ++k) std::swap(r[k], r[k + 4]);
  return g;
}

}  // namespace

// Weighted quality forgives stretching across a layer, so the stretched and squeezed prisms and
// hexahedra score 1 with the weight and clearly less without it.
TEST(Ug3Qvlr, QualityOfEachKind) {
  struct Case {
    const char* what;
    VolumeGrid g;
    int kind;
    double plain, weighted;  // -1: below 1
  };
  // No quality expected here is negative, so -1 can stand for "between 0 and 0.9" in the table.
  const double below = -1;
  // The pyramid's height follows from its unit base: the apex is sqrt(0.5) above a centre that is
  // sqrt(0.5) from each corner, so the slanted edges have length sqrt(0.5 + 0.5) = 1, like the
  // base edges.
  const std::vector<Case> cases = {
      {"regular tetrahedron", fixtures::regular_tet(), 0, 1.0, 1.0},
      {"pyramid of eight equal edges", fixtures::unit_pyramid(std::sqrt(0.5)), 1, 1.0, 1.0},
      {"prism of nine equal edges", fixtures::unit_prism(1.0, true), 2, 1.0, 1.0},
      {"cube", fixtures::unit_hex(1.0), 3, 1.0, 1.0},
      {"prism stretched 20 times across the layer", fixtures::unit_prism(20.0, true), 2, below, 1.0},
      {"prism squeezed to a layer of 0.001", fixtures::unit_prism(1e-3, true), 2, below, 1.0},
      {"hexahedron stretched 20 times", fixtures::unit_hex(20.0), 3, below, 1.0},
      {"hexahedron squeezed to 0.001", fixtures::unit_hex(1e-3), 3, below, 1.0},
      {"flat tetrahedron", fixtures::sliver_tet(0.0), 0, 0.0, 0.0},
      {"flat pyramid", fixtures::unit_pyramid(0.0), 1, 0.0, 0.0},
      {"flat prism", fixtures::unit_prism(0.0, true), 2, 0.0, 0.0},
      {"flat hexahedron", fixtures::unit_hex(0.0), 3, 0.0, 0.0},
      {"needle with a zero-length edge", fixtures::needle_tet(0.0), 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int weight : {0, 1}) {
      const double q = qvlr_quality_of(c.g, c.kind, weight), want = weight ? c.weighted : c.plain;
      EXPECT_FALSE(std::isnan(q));
      if (want == below) {
        EXPECT_LT(q, 0.9);
        EXPECT_GT(q, 0.0);
      } else {
        EXPECT_NEAR(q, want, 1e-12) << "weight " << weight;
      }
      // Reversing must not change the value, which means this measure cannot reveal an inverted
      // element; the sign of the volume has to do that.
      const double back = qvlr_quality_of(qvlr_reversed(c.g, c.kind), c.kind, weight);
      EXPECT_NEAR(back, q, 1e-12) << "reversed, weight " << weight;
    }
  }
  // the four-point form of the tetrahedron
  const VolumeGrid t = fixtures::regular_tet();
  // Coordinate k of the n-th node of element 1, both counted from 0.
  auto p = [&](int n, int k) { return t.x[3 * t.iniel[4 + n] + k]; };
  EXPECT_NEAR(ug3_qvlr(0, p(0, 0), p(0, 1), p(0, 2), p(1, 0), p(1, 1), p(1, 2), p(2, 0), p(2, 1), p(2, 2), p(3, 0),
                       p(3, 1), p(3, 2)),
              1.0, 1e-12);
}

// Quality is a pure shape measure, so moving, turning or resizing an element must leave it alone,
// with or without the weight.
TEST(Ug3Qvlr, UnchangedByRotationTranslationAndScaling) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(116);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    // a random rotation (from a random unit quaternion), shift and scale
    double q[4] = {u(rng), u(rng), u(rng), u(rng)};
    // Without the division by the length, the matrix below would scale as well as rotate.
    const double nq = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& v : q) v /= nq;
    const double a = q[0], b = q[1], c = q[2], d = q[3];
    const double rot[3][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                              {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
                              {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}};
    // The scale runs from exp(-3), about 0.05, to exp(3), about 20, and is always positive, so the
    // copy is never mirrored.
    const double shift[3] = {10 * u(rng), 10 * u(rng), 10 * u(rng)}, scale = std::exp(3 * u(rng));
    for (int kind = 0; kind < 4; ++kind) {
      VolumeGrid g = kind == 0 ? fixtures::unit_tet()
                     : kind == 1 ? fixtures::unit_pyramid(1.0)
                     : kind == 2 ? fixtures::unit_prism(1.0)
                                 : fixtures::unit_hex(1.0);
      for (int i = 1; i <= g.nnode; ++i)
        for (int k = 0; k < 3; ++k) g.x[3 * i + k] += 0.3 * u(rng);  // a random element
      // Starts as a copy to keep the connectivity; its coordinates are then computed from g, which
      // stays unchanged for the comparison.
      VolumeGrid m = g;
      for (int i = 1; i <= g.nnode; ++i)
        for (int r = 0; r < 3; ++r) {
          double s = 0;
          for (int k = 0; k < 3; ++k) s += rot[r][k] * g.x[3 * i + k];
          m.x[3 * i + r] = scale * s + shift[r];
        }
      for (int weight : {0, 1}) {
        const double q0 = qvlr_quality_of(g, kind, weight), q1 = qvlr_quality_of(m, kind, weight);
        // Without this, two collapsed elements of quality 0 would agree and prove nothing.
        EXPECT_GT(q0, 0.0);
        // The tolerance is wider than the 1e-12 used above because rotating, scaling and shifting
        // add rounding of their own.
        EXPECT_NEAR(q1, q0, 1e-9) << "kind " << kind << " weight " << weight;
      }
    }
  }
}
