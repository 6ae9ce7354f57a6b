#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_edit.hpp"

using fixtures::VolumeGrid;

namespace interp3_test {

// The nodes of a jittered cube of n^3 cells scaled per direction.
std::vector<double> cloud(int n, double sx, double sy, double sz, double jitter = 0.2) {
  VolumeGrid g = fixtures::cube_six(n, jitter);
  for (int i = 1; i <= g.nnode; ++i) g.x[3 * i] *= sx, g.x[3 * i + 1] *= sy, g.x[3 * i + 2] *= sz;
  return g.x;
}

struct Lattice {
  int code = 0, nb[3] = {0, 0, 0};
  std::vector<int> sorted, offset, ibox;
  double s[3] = {0, 0, 0}, lo[3] = {0, 0, 0};
};

Lattice inix(int groups, const std::vector<double>& x, double tol = 1e-6) {
  const int nnode = int(x.size() / 3) - 1;
  Lattice l;
  l.sorted.assign(nnode + 1, 0);
  l.offset.assign(groups + 2, -1);
  l.ibox.assign(nnode + 1, 0);
  l.code = ug3_inix(groups, nnode, &l.nb[0], &l.nb[1], &l.nb[2], l.sorted.data(), tol, l.offset.data(),
                    l.ibox.data(), &l.s[0], &l.s[1], &l.s[2], &l.lo[0], &l.lo[1], &l.lo[2], x.data());
  return l;
}

// Source grid with its neighbour map and marks.
struct Source {
  VolumeGrid g;
  std::vector<int> ieliel, marks;
  explicit Source(VolumeGrid grid) : g(std::move(grid)), marks(g.nelem + 1, 0) {
    int* n = nullptr;
    EXPECT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &n), 0);
    ieliel.assign(n, n + 4 * g.nelem + 4);
    ug_free(n);
  }
};

struct Transfer {
  int result = 0;
  std::vector<int> host;
  std::vector<double> scalar, vector;  // two scalars; one vector
};

template <class F>
Transfer transfer(Source& s, const VolumeGrid& t, F&& f, int mmsg = 0) {
  const int ns = s.g.nnode, nt = t.nnode;
  std::vector<double> ss(2 * (ns + 1)), vs(3 * (ns + 1));
  for (int i = 1; i <= ns; ++i) {
    const double v = f(s.g.x[3 * i], s.g.x[3 * i + 1], s.g.x[3 * i + 2]);
    ss[i] = v, ss[ns + 1 + i] = -2 * v;
    vs[3 * i] = v, vs[3 * i + 1] = 1 - v, vs[3 * i + 2] = 3 * v;
  }
  Transfer r;
  r.host.assign(nt + 1, -7);
  r.scalar.assign(2 * (nt + 1), 9);
  r.vector.assign(3 * (nt + 1), 9);
  r.result = ug3_interp(mmsg, s.g.nelem, t.nelem, ns, nt, 2, 1e-9, 1e-3, 1, s.ieliel.data(), s.g.iniel.data(),
                        t.iniel.data(), r.host.data(), s.marks.data(), ss.data(), r.scalar.data(), vs.data(),
                        r.vector.data(), s.g.x.data(), t.x.data());
  return r;
}

// Every value of node i of the target as the field gives it.
void expect_field(const Transfer& r, const VolumeGrid& t, int i, double v, double tol) {
  const int nt = t.nnode;
  EXPECT_NEAR(r.scalar[i], v, tol) << i;
  EXPECT_NEAR(r.scalar[nt + 1 + i], -2 * v, 2 * tol) << i;
  EXPECT_NEAR(r.vector[3 * i], v, tol) << i;
  EXPECT_NEAR(r.vector[3 * i + 1], 1 - v, tol) << i;
  EXPECT_NEAR(r.vector[3 * i + 2], 3 * v, 3 * tol) << i;
}

double linear(double x, double y, double z) { return 1 + 2 * x - 3 * y + 0.5 * z; }

void move(VolumeGrid& g, double scale, double shift) {
  for (int i = 1; i <= g.nnode; ++i)
    for (int c = 0; c < 3; ++c) g.x[3 * i + c] = g.x[3 * i + c] * scale + shift;
}

}  // namespace interp3_test

using namespace interp3_test;

TEST(Ug3Interp, LocationMapLattices) {
  {
    uglines::Capture capture;
    const Lattice l = inix(7, cloud(2, 1, 1, 1));
    EXPECT_EQ(l.code, 311);
    ASSERT_EQ(uglines::errors().size(), 1u);
    EXPECT_EQ(uglines::errors()[0], "*** ERROR 311 : physical location map requires 8 or more sorting groups ***");
    EXPECT_TRUE(std::all_of(l.offset.begin(), l.offset.end(), [](int v) { return v == -1; }));
  }
  struct Case {
    const char* name;
    int groups;
    std::vector<double> x;
    double tol;
    int nb[3];
  };
  const Case cases[] = {
      {"cube, 8 groups", 8, cloud(4, 1, 1, 1), 1e-6, {2, 2, 2}},
      {"cube, 1000 groups", 1000, cloud(6, 1, 1, 1), 1e-6, {10, 10, 10}},
      {"z leads", 1000, cloud(6, 0.99, 0.99, 1), 1e-6, {9, 9, 10}},
      {"x leads", 1000, cloud(6, 1, 0.99, 0.99), 1e-6, {10, 10, 10}},
      {"flat in z", 100, cloud(4, 3, 1, 0, 0), 1e-6, {0, 0, 2}},
      // y is degenerate for the tolerance yet spans 2 units: its index is clamped to the lattice
      {"thin in y", 200, cloud(4, 10, 2, 10, 0), 0.5, {0, 2, 0}},
      {"one point", 27, std::vector<double>{0, 0, 0, 1, 2, 3, 1, 2, 3}, 1e-6, {0, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lattice l = inix(c.groups, c.x, c.tol);
    ASSERT_EQ(l.code, 0);
    for (int d = 0; d < 3; ++d)
      if (c.nb[d]) {
        EXPECT_EQ(l.nb[d], c.nb[d]) << d;
      }
    const int nnode = int(c.x.size() / 3) - 1, nboxes = l.nb[0] * l.nb[1] * l.nb[2];
    EXPECT_LE(nboxes, c.groups);
    EXPECT_EQ(l.offset[1], 1);
    EXPECT_EQ(l.offset[nboxes + 1], nnode + 1);
    std::vector<int> seen(nnode + 1, 0);
    for (int b = 1; b <= nboxes; ++b) {
      ASSERT_LE(l.offset[b], l.offset[b + 1]);
      for (int p = l.offset[b]; p < l.offset[b + 1]; ++p) {
        const int i = l.sorted[p];
        ++seen[i];
        EXPECT_EQ(l.ibox[i], b);
        if (p > l.offset[b]) {
          EXPECT_LT(l.sorted[p - 1], i);  // increasing node order in a box
        }
      }
    }
    for (int i = 1; i <= nnode; ++i) {
      EXPECT_EQ(seen[i], 1) << i;
      // the box is the one of the nearest lattice point, within the lattice
      int b = 0;
      for (int d = 2; d >= 0; --d) {
        const int k = std::clamp(int(std::lround((c.x[3 * i + d] - l.lo[d]) * l.s[d])), 0, l.nb[d] - 1);
        b = b * l.nb[d] + k;
      }
      EXPECT_EQ(l.ibox[i], b + 1) << i;
    }
  }
}

TEST(Ug3Interp, TransfersNodalData) {
  Source s(fixtures::cube_six(3, 0.2));
  // the source itself: every node at a corner of a source tetrahedron
  {
    auto wavy = [](double x, double y, double z) { return std::sin(3 * x) * std::cos(2 * y) + z * z; };
    const Transfer r = transfer(s, s.g, wavy);
    EXPECT_EQ(r.result, 0);
    for (int i = 1; i <= s.g.nnode; ++i) expect_field(r, s.g, i, wavy(s.g.x[3 * i], s.g.x[3 * i + 1], s.g.x[3 * i + 2]), 1e-12);
  }
  // a linear field on unstructured targets inside the source, located from any start
  for (auto [n, jitter, scale, shift] : {std::tuple{4, 0.15, 0.9, 0.05}, std::tuple{2, 0.3, 1.0, 0.0}}) {
    VolumeGrid t = fixtures::cube_six(n, jitter);
    move(t, scale, shift);
    const Transfer r = transfer(s, t, linear);
    EXPECT_EQ(r.result, 0);
    for (int i = 1; i <= t.nnode; ++i) expect_field(r, t, i, linear(t.x[3 * i], t.x[3 * i + 1], t.x[3 * i + 2]), 1e-10);
  }
}

TEST(Ug3Interp, NodesOutsideTheSource) {
  Source s(fixtures::cube_six(3, 0.2));
  // a target reaching a quarter beyond the source on every side: the outer nodes take the mean of
  // their located neighbours, so a constant comes back everywhere and a linear field stays in range
  VolumeGrid t = fixtures::cube_six(4, 0.1);
  move(t, 1.5, -0.25);
  {
    uglines::Capture capture;
    const Transfer r = transfer(s, t, [](double, double, double) { return 4.0; }, 2);
    EXPECT_EQ(r.result, 0);
    for (int i = 1; i <= t.nnode; ++i) expect_field(r, t, i, 4.0, 1e-12);
    auto has = [&](const std::string& line) {
      return std::find(uglines::messages().begin(), uglines::messages().end(), line) != uglines::messages().end();
    };
    EXPECT_TRUE(has("UG3      : Interpolating Data"));
    EXPECT_TRUE(has("UG3      : Averaging Nearby Data"));
  }
  const Transfer r = transfer(s, t, linear);
  EXPECT_EQ(r.result, 0);
  for (int i = 1; i <= t.nnode; ++i) {
    EXPECT_GE(r.scalar[i], linear(0, 1, 0) - 1e-9);
    EXPECT_LE(r.scalar[i], linear(1, 0, 1) + 1e-9);
  }
  // a target wholly outside: 319, no node with a value
  VolumeGrid far = fixtures::cube_six(1);
  move(far, 1.0, 5.0);
  uglines::Capture capture;
  const Transfer w = transfer(s, far, linear);
  EXPECT_EQ(w.result, 319);
  for (int i = 1; i <= far.nnode; ++i) EXPECT_EQ(w.host[i], 0);
  ASSERT_FALSE(uglines::errors().empty());
  EXPECT_EQ(uglines::errors().back(), "*** ERROR 319 : interpolation error ***");
}
