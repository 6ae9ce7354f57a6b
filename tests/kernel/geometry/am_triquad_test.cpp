#include "kernel/geometry/am_triquad.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Triangles with their neighbours found by brute force, in arrays of 4 words per triangle; the
// quadrilaterals go into the columns past the last triangle, as the surface road hands them out.
struct TriMesh {
  std::vector<double> xyz;
  std::vector<std::array<int, 3>> tris;
  std::vector<int> refs;
  int room = -1;  // quadrilateral room; -1: the triangle count

  struct Out {
    int nquad = -1;
    std::vector<int> bface, lfasu, map;
    std::string log;
    std::array<int, 4> quad(int q) const {
      const std::size_t n = lfasu.size() - std::size_t(room);
      const std::size_t o = 4 * (n + std::size_t(q) - 1);
      return {bface[o], bface[o + 1], bface[o + 2], bface[o + 3]};
    }
    int qref(int q) const { return lfasu[lfasu.size() - std::size_t(room) + std::size_t(q) - 1]; }
    int room = 0;
  };

  Out run() const {
    const int nf = int(tris.size()), mq = room >= 0 ? room : nf;
    Out o;
    o.room = mq;
    o.bface.assign(4 * std::size_t(nf + mq), -7);
    o.lfasu.assign(std::size_t(nf + mq), -7);
    std::vector<int> fsufa(4 * std::size_t(nf), 0);
    for (int i = 0; i < nf; ++i) {
      for (int k = 0; k < 3; ++k) o.bface[4 * std::size_t(i) + std::size_t(k)] = tris[std::size_t(i)][std::size_t(k)];
      o.bface[4 * std::size_t(i) + 3] = 0;
      o.lfasu[std::size_t(i)] = refs.empty() ? 1 : refs[std::size_t(i)];
      for (int k = 0; k < 3; ++k) {
        const int a = tris[std::size_t(i)][std::size_t((k + 1) % 3)], b = tris[std::size_t(i)][std::size_t((k + 2) % 3)];
        for (int j = 0; j < nf; ++j) {
          if (j == i) continue;
          int hit = 0;
          for (int v : tris[std::size_t(j)]) hit += v == a || v == b;
          if (hit == 2) fsufa[4 * std::size_t(i) + std::size_t(k)] = j + 1;
        }
      }
    }
    std::vector<int> front(std::size_t(nf) + 1), state(std::size_t(nf) + 1), map(std::size_t(nf) + 1, -5);
    const std::vector<int> tri0(o.bface.begin(), o.bface.begin() + 4 * nf), ref0(o.lfasu.begin(), o.lfasu.begin() + nf);
    o.log = capture::output_of([&] {
      bltriquad_(3, 4, 4, 0, 0, mq, nf, int(xyz.size() / 3), 0, o.nquad, o.bface.data(), o.lfasu.data(),
                 o.bface.data() + 4 * nf, o.lfasu.data() + nf, front.data(), fsufa.data(), 0, state.data(), map.data(),
                 xyz.data());
    });
    o.map.assign(map.begin(), map.begin() + nf);
    EXPECT_EQ(std::vector<int>(o.bface.begin(), o.bface.begin() + 4 * nf), tri0) << "the triangles changed";
    EXPECT_EQ(std::vector<int>(o.lfasu.begin(), o.lfasu.begin() + nf), ref0) << "the references changed";
    return o;
  }
};

// Two triangles c, d, e and e, d, f across the edge d-e: c = (0, -hc), d = (a, 0), e = (-a, 0), f
// given; vertices 1 to 4 are c, d, e, f.
TriMesh pair_of(double a, double hc, std::array<double, 3> f) {
  TriMesh m;
  m.xyz = {0, -hc, 0, a, 0, 0, -a, 0, 0, f[0], f[1], f[2]};
  m.tris = {{1, 2, 3}, {3, 2, 4}};
  return m;
}

std::string counts(int nf, int npair, int ndeg, int nq) {
  char b[256];
  std::snprintf(b, sizeof b,
                " nr. of triangles in orig. mesh:%10d\n nr. of regular quads formed   :%10d\n"
                " nr. of degenerate quads left  :%10d\n total nr. of quads formed     :%10d\n",
                nf, npair, ndeg, nq);
  return b;
}

}  // namespace

TEST(TriQuad, Pairs) {
  const double deg40 = 40.0 * std::acos(-1.0) / 180.0;
  struct Case {
    const char* name;
    TriMesh mesh;
    bool paired;
  };
  TriMesh refs2 = pair_of(0.5, 0.5, {0, 0.5, 0});
  refs2.refs = {1, 2};
  const Case cases[] = {
      {"a square of two right triangles", pair_of(0.5, 0.5, {0, 0.5, 0}), true},
      {"a rhombus of diagonal ratio 1.7 (pass 4)", pair_of(0.85, 0.5, {0, 0.5, 0}), true},
      {"a diagonal ratio of exactly 1.25 (pass 2)", pair_of(0.625, 0.5, {0, 0.5, 0}), true},
      {"a diagonal ratio of 2 (no pass)", pair_of(1.0, 0.5, {0, 0.5, 0}), false},
      {"a fold of 40 degrees", pair_of(0.5, 0.5, {0, 0.5 * std::cos(deg40), 0.5 * std::sin(deg40)}), false},
      {"a dart, reflex at d", pair_of(0.85, 0.5, {1.5, 0.2, 0}), false},
      {"two references", refs2, false},
  };
  for (const Case& c : cases) {
    const TriMesh::Out o = c.mesh.run();
    if (c.paired) {
      EXPECT_EQ(o.nquad, 1) << c.name;
      EXPECT_EQ(o.quad(1), (std::array<int, 4>{3, 1, 2, 4})) << c.name;  // (e, c, d, f)
      EXPECT_EQ(o.qref(1), 1) << c.name;
      EXPECT_EQ(o.map, (std::vector<int>{1, 1})) << c.name;
      EXPECT_EQ(o.log, counts(2, 1, 0, 1)) << c.name;
    } else {
      EXPECT_EQ(o.nquad, 2) << c.name;
      EXPECT_EQ(o.quad(1), (std::array<int, 4>{1, 2, 3, 3})) << c.name;
      EXPECT_EQ(o.quad(2), (std::array<int, 4>{3, 2, 4, 4})) << c.name;
      EXPECT_EQ(o.qref(2), c.mesh.refs.empty() ? 1 : 2) << c.name;
      EXPECT_EQ(o.map, (std::vector<int>{0, 0})) << c.name;
      EXPECT_EQ(o.log, counts(2, 0, 2, 2)) << c.name;
    }
  }
  // no triangle: the four lines with 0
  const TriMesh none;
  EXPECT_EQ(none.run().log, counts(0, 0, 0, 0));
  // one triangle: one degenerate quadrilateral
  TriMesh one = pair_of(0.5, 0.5, {0, 0.5, 0});
  one.tris.pop_back();
  const TriMesh::Out o1 = one.run();
  EXPECT_EQ(o1.quad(1), (std::array<int, 4>{1, 2, 3, 3}));
  EXPECT_EQ(o1.map, (std::vector<int>{0}));
  EXPECT_EQ(o1.log, counts(1, 0, 1, 1));
  // room below half the triangles: nothing written or printed
  TriMesh small = pair_of(0.5, 0.5, {0, 0.5, 0});
  small.room = 0;
  const TriMesh::Out o0 = small.run();
  EXPECT_EQ(o0.nquad, 0);
  EXPECT_EQ(o0.log, "");
}

// The pair of pair_of(a, hc, (0, hc, 0)) (triangles A = c, d, e and B = e, d, f, of diagonal ratio
// 2a / 2hc) with a third triangle C = d, g, f across B's side d-f, g on the line from e through the
// middle of d-f so that B and C make a convex quadrilateral of diagonal ratio |e - g| / |d - f| =
// sigma. Triangle 1 is C, 2 is B, 3 is A: the first seed is C.
TriMesh strip_of(double a, double hc, double sigma) {
  TriMesh m = pair_of(a, hc, {0, hc, 0});
  const double df = std::hypot(a, hc), me = std::hypot(1.5 * a, 0.5 * hc);
  const double t = sigma * df / me;
  m.xyz.insert(m.xyz.end(), {-a + t * 1.5 * a, t * 0.5 * hc, 0});
  m.tris = {{2, 5, 4}, {3, 2, 4}, {1, 2, 3}};
  return m;
}

TEST(TriQuad, EachDiagonalRatioPairsInItsOwnPass) {
  // The pass that pairs a ratio shows where a poorer partner is first in the seed order: C, seeded
  // first, can only pair with B at sigma; B pairs with A at rho as soon as a pass takes rho.
  // - rho exactly 1.25 (the second pass's bound, taken), sigma 1.4 (the third pass's): the second
  //   pass pairs B with A before the third could pair C with B;
  // - rho 1.7 and sigma 1.8 (both the fourth pass's only): the fourth pass seeds C first and pairs it
  //   with B; a third pass that took 1.7 would have paired B with A.
  struct Case {
    const char* name;
    double a, sigma;
    std::vector<int> map;          // triangle -> quadrilateral (0: left degenerate)
    std::array<int, 4> vertices;   // of the regular quadrilateral, sorted
  };
  const Case cases[] = {
      {"rho exactly 1.25, sigma 1.4", 0.625, 1.4, {0, 1, 1}, {1, 2, 3, 4}},
      {"rho 1.7, sigma 1.8", 0.85, 1.8, {1, 1, 0}, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TriMesh m = strip_of(c.a, 0.5, c.sigma);
    // the ratios as the pass bounds see them: squared lengths of the diagonals
    const auto d2 = [&](int p, int q) {
      double s = 0;
      for (int k = 0; k < 3; ++k) {
        const double d = m.xyz[std::size_t(3 * (p - 1) + k)] - m.xyz[std::size_t(3 * (q - 1) + k)];
        s += d * d;
      }
      return s;
    };
    EXPECT_NEAR(d2(3, 5) / d2(2, 4), c.sigma * c.sigma, 1e-12);
    EXPECT_EQ(d2(2, 3) / d2(1, 4), (2 * c.a) * (2 * c.a));
    const TriMesh::Out o = m.run();
    EXPECT_EQ(o.map, c.map);
    EXPECT_EQ(o.log, counts(3, 1, 1, 2));
    std::array<int, 4> v = o.quad(1);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, c.vertices);
  }
}

TEST(TriQuad, StripsOverAnUnstructuredPatch) {
  // A fan of eight triangles around a centre on a wavy plane: every quadrilateral keeps its first
  // triangle's orientation, is made of that triangle and a neighbour, and each triangle is in one.
  TriMesh m;
  const double pi = std::acos(-1.0);
  m.xyz = {0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const double t = 2 * pi * k / 8 + 0.1 * (k % 3);
    m.xyz.insert(m.xyz.end(), {std::cos(t), std::sin(t), 0.05 * (k % 2)});
  }
  for (int k = 0; k < 8; ++k) m.tris.push_back({1, 2 + k, 2 + (k + 1) % 8});
  const TriMesh::Out o = m.run();
  int npair = 0;
  for (int i = 1; i <= 8; ++i) {
    const int q = o.map[std::size_t(i - 1)];
    if (q == 0) continue;
    ++npair;
    const std::array<int, 4> v = o.quad(q);
    // the quadrilateral holds the triangle's three vertices in their cyclic order, or the other
    // triangle's
    int hits = 0;
    for (int a : m.tris[std::size_t(i - 1)])
      for (int b : v) hits += a == b;
    EXPECT_EQ(hits, 3) << "triangle " << i;
  }
  EXPECT_EQ(npair % 2, 0);
  EXPECT_GT(npair, 0);
  EXPECT_EQ(o.nquad, npair / 2 + (8 - npair));
}

TEST(TriQuad, BadInput) {
  // Triangle 2 repeats triangle 1 (turned): reported, both unpaired; the square 3, 4 pairs.
  TriMesh m;
  m.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 6, 1, 0, 5, 1, 0};
  m.tris = {{1, 2, 3}, {2, 3, 1}, {4, 5, 6}, {4, 6, 7}};
  const TriMesh::Out o = m.run();
  EXPECT_NE(o.log.find(" error in sub triquad: ielem"), std::string::npos) << o.log;
  EXPECT_EQ(o.map, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(o.nquad, 3);
  EXPECT_NE(o.log.find(counts(4, 1, 2, 3)), std::string::npos) << o.log;
  // Leftovers past the room are not stored: a warning gives their number.
  TriMesh three;
  three.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0};
  three.tris = {{1, 2, 3}, {2, 4, 3}, {2, 5, 4}};
  three.refs = {1, 2, 3};
  three.room = 1;
  const TriMesh::Out o3 = three.run();
  EXPECT_EQ(o3.nquad, 1);
  EXPECT_NE(o3.log.find("  ## WARNING: BLTRIQUAD:"), std::string::npos) << o3.log;
  EXPECT_NE(o3.log.find(counts(3, 0, 1, 1)), std::string::npos) << o3.log;
}
