/*
 * Checks dihedral angles, sliver reports, quality and connectivity checks, edge lengths and
 * element marking of the 3-D grid library. Single elements are compared with values known from
 * geometry; cubes cut into tetrahedra are compared with a plain search over all elements. Lists
 * count from 1, so tetrahedron e has its nodes from iniel[4 * e], and pyramids, prisms and
 * hexahedra use 5, 6 and 8 in the same way. Neighbour lists come from tet_neighbours_of and feed
 * the sliver walk and the connectivity check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "gridlib/ug3/ug3_qualtest.hpp"

using fixtures::VolumeGrid;

namespace {

// The cosines of every dihedral angle of element 1 of a one-element grid.
std::vector<double> dihedral_cosines_of(const VolumeGrid& g, int kind) {
  // 9.0 is no cosine, so a slot the library fails to fill cannot match an expected value. The list
  // is then cut to the element's edge count: 6, 8, 9 or 12.
  std::vector<double> c(12, 9.0);
  const double* x = g.x.data();
  double* o = c.data();
  if (kind == 0) {
    const int* n = &g.iniel[4];
    ug3_tet_dh_ang_w(n[0], n[1], n[2], n[3], o, o + 1, o + 2, o + 3, o + 4, o + 5, x);
    c.resize(6);
  } else if (kind == 1) {
    const int* n = &g.inielc5[5];
    ug3_pyramid_dh_ang_w(n[0], n[1], n[2], n[3], n[4], o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, x);
    c.resize(8);
  } else if (kind == 2) {
    const int* n = &g.inielc6[6];
    ug3_prism_dh_ang_w(n[0], n[1], n[2], n[3], n[4], n[5], o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8,
                       x);
    c.resize(9);
  } else {
    const int* n = &g.inielc8[8];
    ug3_hex_dh_ang_w(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6,
                     o + 7, o + 8, o + 9, o + 10, o + 11, x);
  }
  return c;
}

// Copies the list the library allocated, including the four padding entries, and frees the
// original. It uses EXPECT because a gtest ASSERT cannot be used in a function that returns a
// value.
std::vector<int> tet_neighbours_of(const VolumeGrid& g) {
  int* ieliel = nullptr;
  EXPECT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &ieliel), 0);
  std::vector<int> out(ieliel, ieliel + 4 * g.nelem + 4);
  ug_free(ieliel);
  return out;
}

}  // namespace

TEST(Ug3AnglesSizes, DihedralAnglesOfEachKind) {
  // These are the cosines of 45 degrees and of about 54.74 degrees.
  const double r2 = std::sqrt(0.5), r3 = 1.0 / std::sqrt(3.0);
  struct Case {
    const char* what;
    VolumeGrid g;
    int kind;
    // Expected cosines in the order of the function's outputs. In the pyramid, 1 / sqrt(3) belongs
    // to the base edges and -1/3, about 109.47 degrees, to the edges between side faces. The flat
    // box must give the same right angles as the cube although its height is 1e-6.
    std::vector<double> cosines;
  };
  const std::vector<Case> cases = {
      {"regular tetrahedron", fixtures::regular_tet(), 0, std::vector<double>(6, 1.0 / 3.0)},
      {"unit tetrahedron", fixtures::unit_tet(), 0, {0, 0, r3, 0, r3, r3}},
      {"pyramid of eight equal edges", fixtures::unit_pyramid(std::sqrt(0.5)), 1,
       {r3, -1.0 / 3, -1.0 / 3, r3, -1.0 / 3, r3, -1.0 / 3, r3}},
      {"unit right prism", fixtures::unit_prism(1.0), 2, {0, 0, 0, 0, r2, 0, r2, 0, 0}},
      {"cube", fixtures::unit_hex(1.0), 3, std::vector<double>(12, 0.0)},
      {"flat box", fixtures::unit_hex(1e-6), 3, std::vector<double>(12, 0.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> got = dihedral_cosines_of(c.g, c.kind);
    ASSERT_EQ(got.size(), c.cosines.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.cosines[k], 1e-12) << "edge " << k;
    // the element turned inside out has the same angles
    VolumeGrid inv = c.g;
    // rows hands out a const pointer, but inv is a local copy that is not const, so writing
    // through it is allowed. The offset skips the padding and lands on element 1.
    int* r = const_cast<int*>(ug3qual::rows(inv, c.kind)) + (c.kind == 0 ? 4 : c.kind == 1 ? 5 : c.kind == 2 ? 6 : 8);
    if (c.kind == 0) std::swap(r[2], r[3]);
    if (c.kind == 1) std::swap(r[1], r[3]);
    if (c.kind == 2)
      for (int k = 0; k < 3; ++k) std::swap(r[k], r[k + 3]);
    if (c.kind == 3)
      for (int k = 0; k < 4; ++k) std::swap(r[k], r[k + 4]);
    if (c.kind == 0) continue;  // the tetrahedron's edges are renumbered by the swap
    const std::vector<double> back = dihedral_cosines_of(inv, c.kind);
    // Turning the element inside out changes the order of the edges, so the angles are compared as
    // sets. Rounding to whole multiples of 1e-9 makes nearly equal values count as equal.
    std::multiset<long> a, b;
    for (double v : got) a.insert(std::lround(v * 1e9));
    for (double v : back) b.insert(std::lround(v * 1e9));
    EXPECT_EQ(a, b);
  }
  // the signed squares of the regular tetrahedron and its largest angle
  const VolumeGrid t = fixtures::regular_tet();
  auto p = [&](int n, int c) { return t.x[3 * t.iniel[4 + n] + c]; };
  double s[6];
  ug3_dh_ang_w(p(0, 0), p(0, 1), p(0, 2), p(1, 0), p(1, 1), p(1, 2), p(2, 0), p(2, 1), p(2, 2), p(3, 0), p(3, 1),
               p(3, 2), s, s + 1, s + 2, s + 3, s + 4, s + 5);
  // The outputs are squared cosines with a sign: the cosine 1/3 gives -1/9, so a negative value is
  // an angle below 90 degrees.
  for (double v : s) EXPECT_NEAR(v, -1.0 / 9.0, 1e-14);
  EXPECT_NEAR(ug3_angmax(1, 1, t.iniel.data(), t.x.data()), 70.52877936550931, 1e-9);
  // From 2 to 1 is an empty range, whose largest angle is 0.
  EXPECT_EQ(ug3_angmax(2, 1, t.iniel.data(), t.x.data()), 0.0);
  // a face of no area gives an angle of 180 degrees, not a NaN
  VolumeGrid flat = fixtures::unit_tet();
  // Node 3 moves onto node 2, so the two faces that hold both nodes lose their area.
  flat.x[3 * 3 + 0] = flat.x[3 * 2 + 0];
  flat.x[3 * 3 + 1] = flat.x[3 * 2 + 1];
  flat.x[3 * 3 + 2] = flat.x[3 * 2 + 2];
  EXPECT_DOUBLE_EQ(ug3_angmax(1, 1, flat.iniel.data(), flat.x.data()), 180.0);
  for (double c : dihedral_cosines_of(flat, 0)) EXPECT_FALSE(std::isnan(c));
}

TEST(Ug3AnglesSizes, SliverAndNeedleReports) {
  struct Case {
    const char* what;
    VolumeGrid g;
    double report;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"flat sliver", fixtures::sliver_tet(1e-3), 160.0,
       {"Sliver Info        : Sliver Elem Index =         1", "Sliver Info        : Elements at Edge 1= B-Faces",
        "Sliver Info        : Elements at Edge 2= B-Faces"}},
      {"needle", fixtures::needle_tet(1e-3), 80.0, {"Sliver Info        : Bad Elem Index    =         1"}},
      {"regular", fixtures::regular_tet(), 80.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeros mean no neighbour on any face, so the walk around an edge meets the boundary at once
    // and reports B-Faces instead of a count.
    std::vector<int> ieliel(8, 0);
    uglines::Capture capture;
    ug3_sliver_info(170.0, c.report, 1, 1, ieliel.data(), c.g.iniel.data(), c.g.x.data());
    EXPECT_TRUE(uglines::messages().empty());  // only mmsg 2 reports
    ug3_sliver_info(170.0, c.report, 2, 1, ieliel.data(), c.g.iniel.data(), c.g.x.data());
    for (const auto& l : c.lines) EXPECT_TRUE(ug3qual::has_line(l)) << l;
    // A report has one more message than the lines listed in the case; the regular element, at
    // about 70.5 degrees, stays below 80 and has none.
    EXPECT_EQ(uglines::messages().size(), c.lines.empty() ? 0u : c.lines.size() + 1);
    EXPECT_EQ(ug3qual::printed().find("nan"), std::string::npos);
  }
  // every element of a grid reported: the walk counts the tetrahedra around each interior edge of
  // a pair (the Kuhn tetrahedra have opposite edges of 90 degrees each)
  VolumeGrid g = fixtures::cube_six(2);
  const std::vector<int> ieliel = tet_neighbours_of(g);
  uglines::Capture capture;
  // A right angle exceeds both limits, 89 and 80, so all tetrahedra in the cube are reported as
  // slivers.
  ug3_sliver_info(89.0, 80.0, 2, g.nelem, ieliel.data(), g.iniel.data(), g.x.data());
  const std::vector<std::string>& lines = uglines::messages();
  // Edges in the order of the ug3_dh_ang_w outputs. Each entry of pairs names two edges with no
  // node in common: 0 and 5 are (0, 1) and (2, 3). The order within a pair decides which is
  // reported as Edge 1.
  static const int tet_edges[6][2] = {{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}};
  static const int pairs[3][2] = {{0, 5}, {1, 4}, {3, 2}};
  std::size_t at = 0;
  int counted = 0;
  for (int e = 1; e <= g.nelem; ++e) {
    const int* n = &g.iniel[4 * e];
    auto p = [&](int k, int c) { return g.x[3 * n[k] + c]; };
    double s[6];
    ug3_dh_ang_w(p(0, 0), p(0, 1), p(0, 2), p(1, 0), p(1, 1), p(1, 2), p(2, 0), p(2, 1), p(2, 2), p(3, 0), p(3, 1),
                 p(3, 2), s, s + 1, s + 2, s + 3, s + 4, s + 5);
    int pair = -1;
    // The first pair with both angles at 90 degrees or more is the one expected in the report. The
    // small tolerance lets through a right angle that rounding has made slightly acute.
    for (int q = 0; q < 3 && pair < 0; ++q)
      if (s[pairs[q][0]] > -1e-9 && s[pairs[q][1]] > -1e-9) pair = q;
    ASSERT_GE(pair, 0) << e;
    ASSERT_LT(at + 3, lines.size());
    EXPECT_EQ(lines[at], ug3qual::line("Sliver Info        : Sliver Elem Index =%10i", e));
    // Four messages belong to an element: its index, one that is not compared here, and one for
    // each of the two edges.
    at += 2;
    for (int w = 0; w < 2; ++w) {
      const int a = n[tet_edges[pairs[pair][w]][0]], b = n[tet_edges[pairs[pair][w]][1]];
      int around = 0;
      for (int h = 1; h <= g.nelem; ++h) {
        const int* m = &g.iniel[4 * h];
        // Counts the tetrahedra that hold both ends of the edge, which is what a closed walk
        // around it must find.
        around += std::count(m, m + 4, a) && std::count(m, m + 4, b);
      }
      // an edge inside the cube has no boundary face: the walk closes around it
      const auto on_side = [&](int v, int c) { return g.x[3 * v + c] == 0.0 || g.x[3 * v + c] == 1.0; };
      bool boundary = false;
      for (int c = 0; c < 3; ++c)
        boundary = boundary || (on_side(a, c) && on_side(b, c) && g.x[3 * a + c] == g.x[3 * b + c]);
      const std::string& l = lines[at++];
      if (boundary) {
        EXPECT_TRUE(l.find("B-Face") != std::string::npos) << l;
      } else {
        EXPECT_EQ(l, ug3qual::line("Sliver Info        : Elements at Edge %i=%10i", w + 1, around));
        ++counted;
      }
    }
  }
  // No message may be left over, and at least one interior edge must have been met; otherwise the
  // walk would have gone untested.
  EXPECT_EQ(at, lines.size());
  EXPECT_GT(counted, 0);
}

TEST(Ug3AnglesSizes, QualityAndConnectivityChecks) {
  VolumeGrid g = fixtures::cube_six(2, 0.2);
  // limit 0: no check, whatever the grid (no mark array is read)
  EXPECT_EQ(ug3_chkq(0.0, 1, 1, 2, g.nelem, g.iniel.data(), nullptr, g.x.data()), 0);
  // The value 5 differs from the -1 given to bad elements, so it shows which entries were left
  // alone.
  std::vector<int> marks(g.nelem + 1, 5);
  {
    uglines::Capture capture;
    EXPECT_EQ(ug3_chkq(179.0, 1, 1, 2, g.nelem, g.iniel.data(), marks.data(), g.x.data()), 0);
    EXPECT_TRUE(ug3qual::has_line("Checking Quality   : Quality OK"));
  }
  // A limit a hair below the largest angle makes the worst element fail and leaves nearly all
  // margin to the rest.
  const double worst = ug3_angmax(1, g.nelem, g.iniel.data(), g.x.data());
  {
    uglines::Capture capture;
    // The third argument decides how a bad element is reported: with 0 the result is -1 and no
    // error is printed, with 1 it is 317 with a message.
    EXPECT_EQ(ug3_chkq(worst - 1e-6, 1, 0, 2, g.nelem, g.iniel.data(), marks.data(), g.x.data()), -1);
    EXPECT_TRUE(uglines::errors().empty());
    EXPECT_EQ(ug3_chkq(worst - 1e-6, 1, 1, 2, g.nelem, g.iniel.data(), marks.data(), g.x.data()), 317);
    EXPECT_TRUE(capture.error_has("*** ERROR 317 : element found with dihedral angle above maximum allowable ***"));
  }
  for (int e = 1; e <= g.nelem; ++e) {
    const bool bad = ug3_angmax(e, e, g.iniel.data(), g.x.data()) > worst - 1e-6;
    EXPECT_EQ(marks[e], bad ? -1 : 5) << e;  // good marks untouched
  }

  std::vector<int> ieliel = tet_neighbours_of(g);
  // With the first argument 0 the check is skipped. With 1 it refuses the 0 entries that still
  // stand for faces without a neighbour.
  EXPECT_EQ(ug3_chk(0, 1, 0, g.nelem, g.nnode, ieliel.data(), g.iniel.data(), g.x.data(), 1e-12), 0);
  EXPECT_EQ(ug3_chk(1, 0, 0, g.nelem, g.nnode, ieliel.data(), g.iniel.data(), g.x.data(), 1e-12), 315);
  for (int& n : ieliel)
    if (n == 0) n = -1;
  // The loop above also turned the padding entries into -1, so they are set back to 0.
  ieliel[0] = ieliel[1] = ieliel[2] = ieliel[3] = 0;
  {
    uglines::Capture capture;
    EXPECT_EQ(ug3_chk(1, 1, 2, g.nelem, g.nnode, ieliel.data(), g.iniel.data(), g.x.data(), 1e-12), 0);
    EXPECT_TRUE(ug3qual::has_line("Checking           : Connectivity OK"));
  }
  // faults: a neighbour that does not point back, one that does not hold the face, an inverted element
  int e = 0, k = 0;
  for (int f = 1; f <= g.nelem && !e; ++f)
    for (int m = 0; m < 4 && !e; ++m)
      if (ieliel[4 * f + m] > 0) e = f, k = m;
  {
    std::vector<int> bad = ieliel;
    // Only the neighbour's link back is cut; e still points to n, and this one-sided link is the
    // fault.
    const int n = bad[4 * e + k];
    for (int m = 0; m < 4; ++m)
      if (bad[4 * n + m] == e) bad[4 * n + m] = -1;
    uglines::Capture capture;
    EXPECT_EQ(ug3_chk(1, 0, 0, g.nelem, g.nnode, bad.data(), g.iniel.data(), g.x.data(), 1e-12), 303);
    EXPECT_TRUE(capture.error_has("*** ERROR 303 : element connectivity not valid ***"));
  }
  {
    VolumeGrid t = g;
    // Neighbour k lies across the face without node k, so both swapped nodes are on the shared
    // face. The swap also inverts the element, so either of two codes may come first.
    std::swap(t.iniel[4 * e + (k + 1) % 4], t.iniel[4 * e + (k + 2) % 4]);  // the shared face turned
    const int code = ug3_chk(1, 0, 0, t.nelem, t.nnode, ieliel.data(), t.iniel.data(), t.x.data(), 1e-12);
    EXPECT_TRUE(code == 301 || code == 302) << code;
    EXPECT_EQ(ug3_chk(1, 1, 0, g.nelem, g.nnode, ieliel.data(), t.iniel.data(), t.x.data(), 1e-12) != 0, true);
  }
}

TEST(Ug3AnglesSizes, SizesAndEdgeLengths) {
  VolumeGrid t = fixtures::unit_tet();
  double r2 = 0, xc = 0, yc = 0, zc = 0;
  ug3_dv(1, t.iniel.data(), &r2, &xc, &yc, &zc, t.x.data());
  // The centre (0.5, 0.5, 0.5) is equally far from all four nodes, and the squared radius is 3 *
  // 0.25 = 0.75.
  EXPECT_NEAR(r2, 0.75, 1e-15);
  EXPECT_NEAR(xc, 0.5, 1e-15);
  EXPECT_NEAR(yc, 0.5, 1e-15);
  EXPECT_NEAR(zc, 0.5, 1e-15);
  VolumeGrid flat = fixtures::unit_tet();
  // Four nodes in one plane have no finite sphere through them, so the radius must become infinite
  // while the centre stays free of NaN. Setting x to 0.3 keeps node 4 from landing on node 1.
  flat.x[3 * 4 + 2] = 0.0;  // node 4 into the plane of the others
  flat.x[3 * 4 + 0] = 0.3;
  ug3_dv(1, flat.iniel.data(), &r2, &xc, &yc, &zc, flat.x.data());
  EXPECT_TRUE(std::isinf(r2));
  EXPECT_FALSE(std::isnan(xc) || std::isnan(yc) || std::isnan(zc));

  EXPECT_DOUBLE_EQ(ug3_dx(4, t.x.data()), 1.0);
  EXPECT_DOUBLE_EQ(ug3_dx(1, t.x.data()), 0.0);
  const int list[2] = {2, 3};
  EXPECT_DOUBLE_EQ(ug3_dxref(2, list, t.x.data()), 1.0);
  EXPECT_DOUBLE_EQ(ug3_dxref(1, list, t.x.data()), 0.0);
  // This is the squared distance: nodes 2 and 3 are sqrt(2) apart.
  EXPECT_DOUBLE_EQ(ug3_dxs(2, 3, t.x.data()), 2.0);
  EXPECT_DOUBLE_EQ(ug3_tet_dxmins(1, 2, 3, 4, t.x.data()), 1.0);

  // a hexahedron of shortest edge 1 and extent 100
  VolumeGrid h = fixtures::unit_hex(1.0);
  for (int i = 1; i <= 8; ++i) h.x[3 * i] *= 100, h.x[3 * i + 1] *= 100;
  double dxmin = 0, dxref = 0;
  // The reference length is the extent times the factor, 100 * 0.02 = 2. The shortest edge, 1, is
  // below it, so the result is 1. With 0.005 the reference is 0.5 and the element passes with 0.
  EXPECT_EQ(ug3_hex_dxchk(1, h.inielc8.data(), &dxmin, &dxref, h.x.data(), 0.02), 1);
  EXPECT_DOUBLE_EQ(dxmin, 1.0);
  EXPECT_DOUBLE_EQ(dxref, 2.0);
  EXPECT_EQ(ug3_hex_dxchk(1, h.inielc8.data(), &dxmin, &dxref, h.x.data(), 0.005), 0);
  const int* n8 = &h.inielc8[8];
  EXPECT_DOUBLE_EQ(ug3_hex_dxmins(n8[0], n8[1], n8[2], n8[3], n8[4], n8[5], n8[6], n8[7], h.x.data()), 1.0);
  VolumeGrid p = fixtures::unit_prism(0.01);
  EXPECT_EQ(ug3_prism_dxchk(1, p.inielc6.data(), &dxmin, &dxref, p.x.data(), 0.02), 1);
  EXPECT_NEAR(dxmin, 0.01, 1e-15);
  VolumeGrid y = fixtures::unit_pyramid(1.0);
  EXPECT_EQ(ug3_pyramid_dxchk(1, y.inielc5.data(), &dxmin, &dxref, y.x.data(), 0.5), 0);
  EXPECT_DOUBLE_EQ(dxmin, 1.0);

  // two coincident nodes: the smallest relative edge length is 0
  VolumeGrid c = fixtures::unit_tet();
  // Node 2 drops onto node 1. The spacing is 1 everywhere, so the relative lengths equal the real
  // ones.
  c.x[3 * 2] = 0.0;
  std::vector<double> df(5, 1.0);
  double lmax = -1, lmin = -1;
  ug3_edge_length(c.nelem, c.iniel.data(), &lmax, &lmin, df.data(), c.x.data());
  EXPECT_EQ(lmin, 0.0);
  EXPECT_NEAR(lmax, std::sqrt(2.0), 1e-15);
  double ratio = -1;
  EXPECT_EQ(ug3_lrmin(1, 1, c.iniel.data(), &ratio, c.x.data()), 0.0);
  // The ratio of shortest to longest edge, 1 / sqrt(2). The empty range below gives 1, the value a
  // minimum over such ratios starts from.
  EXPECT_NEAR(ug3_lrmin(1, 1, t.iniel.data(), &ratio, t.x.data()), std::sqrt(0.5), 1e-15);
  EXPECT_EQ(ug3_lrmin(2, 1, t.iniel.data(), &ratio, t.x.data()), 1.0);

  // the largest angle and edge length by group; no spacing leaves the lengths alone
  VolumeGrid g = fixtures::cube_six(2);
  std::vector<int> group(g.nelem + 1, 0);
  // Tetrahedron 3 is group 1 by itself and the others are group 0. The lengths start at -7, which
  // shows whether they were written.
  group[3] = 1;
  double a0 = 0, a1 = 0, l0 = -7, l1 = -7;
  ug3_angmax2(g.nelem, g.iniel.data(), group.data(), &a0, &a1, &l0, &l1, nullptr, g.x.data());
  EXPECT_NEAR(a0, 90.0, 1e-9);
  EXPECT_NEAR(a1, 90.0, 1e-9);
  EXPECT_EQ(l0, -7);
  EXPECT_EQ(l1, -7);
  std::vector<double> spacing(g.nnode + 1, 0.5);
  ug3_angmax2(g.nelem, g.iniel.data(), group.data(), &a0, &a1, &l0, &l1, spacing.data(), g.x.data());
  EXPECT_NEAR(l0, std::sqrt(3.0), 1e-12);  // the cell diagonal in units of the spacing 0.5
}

TEST(Ug3AnglesSizes, ElementsMarkedAroundBadOnesAndSelectedFaces) {
  VolumeGrid g = fixtures::cube_six(3, 0.35);
  const double worst = ug3_angmax(1, g.nelem, g.iniel.data(), g.x.data());
  const double limit = worst - 3.0;
  // The expected marks are built independently: gather the nodes of the bad elements, then take
  // any element that touches one of them.
  std::set<int> bad_nodes;
  for (int e = 1; e <= g.nelem; ++e)
    if (ug3_angmax(e, e, g.iniel.data(), g.x.data()) > limit)
      for (int k = 0; k < 4; ++k) bad_nodes.insert(g.iniel[4 * e + k]);
  ASSERT_FALSE(bad_nodes.empty());
  int* marks = nullptr;
  ASSERT_EQ(ug3_mq_elem(g.nelem, g.nnode, 0, g.iniel.data(), &marks, g.x.data(), limit), 0);
  int marked = 0;
  for (int e = 1; e <= g.nelem; ++e) {
    bool near = false;
    for (int k = 0; k < 4; ++k) near = near || bad_nodes.count(g.iniel[4 * e + k]);
    EXPECT_EQ(marks[e], near ? 1 : 0) << e;
    marked += marks[e];
  }
  ug_free(marks);
  marks = nullptr;
  // With 1 as the third argument the marks spread one step further, so more elements must be
  // marked than before.
  ASSERT_EQ(ug3_mq_elem(g.nelem, g.nnode, 1, g.iniel.data(), &marks, g.x.data(), limit), 0);
  int wider = 0;
  for (int e = 1; e <= g.nelem; ++e) wider += marks[e];
  EXPECT_GT(wider, marked);
  ug_free(marks);
  marks = nullptr;
  // With no element above 179.9 degrees the result is -1 and no mark array is allocated, so there
  // is nothing to free.
  EXPECT_EQ(ug3_mq_elem(g.nelem, g.nnode, 1, g.iniel.data(), &marks, g.x.data(), 179.9), -1);
  EXPECT_EQ(marks, nullptr);

  // faces of value 1 seed the marks; from element first on only
  std::vector<int> values(g.nbface + 1, 0);
  values[1] = 1;
  int mielin = 0;
  int *ielin = nullptr, *jelin = nullptr;
  ASSERT_EQ(ug3_msd_elem(1, 1, g.nbface, g.nelem, 0, g.nnode, &mielin, g.inibf.data(), g.iniel.data(),
                         values.data(), &ielin, &jelin, &marks),
            0);
  EXPECT_EQ(ielin, nullptr);
  EXPECT_EQ(jelin, nullptr);
  // Boundary face 1 has its three nodes at inibf[3] to inibf[5]; elements touching one of them are
  // expected to be marked.
  std::set<int> seed(&g.inibf[3], &g.inibf[3] + 3);
  for (int e = 1; e <= g.nelem; ++e) {
    bool near = false;
    for (int k = 0; k < 4; ++k) near = near || seed.count(g.iniel[4 * e + k]);
    EXPECT_EQ(marks[e], near ? 1 : 0) << e;
  }
  // Starting past the last element leaves nothing to mark. The array still holds the marks of the
  // previous call, so the zeros below also show that old marks are cleared.
  ASSERT_EQ(ug3_msd_elem(g.nelem + 1, 1, g.nbface, g.nelem, 2, g.nnode, &mielin, g.inibf.data(), g.iniel.data(),
                         values.data(), &ielin, &jelin, &marks),
            0);
  for (int e = 1; e <= g.nelem; ++e) EXPECT_EQ(marks[e], 0);
  ug_free(marks);
}
