/*
 * Checks the evaluation of quadratic triangles and edges, with their derivatives, normals, sample
 * points and conversion to control points. Expected values come from closed forms on straight
 * triangles or from central differences on curved ones. A flag selects how the mid-edge data are
 * read: 1 takes them as nodes on the curve (Lagrange), 0 as Bezier control points. Several outputs
 * are filled with odd values before a call, so that the checks can tell written entries from
 * untouched ones.
 */
#include "kernel/curved/p2_eval.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "tests/kernel/curved/curvedfix.hpp"

TEST(P2Eval, StraightMapIsAffineAndBothFormsAgree) {
  const double a[2] = {0.2, 0.1}, b[2] = {1.7, 0.3}, c[2] = {0.5, 0.9};
  curvedfix::OneTri t = curvedfix::straight(a, b, c);
  const double* n = t.coord.data();
  const double ls[][3] = {{1, 0, 0}, {0.5, 0.5, 0}, {0.2, 0.3, 0.5}, {0.7, 0.1, 0.2}};
  for (const auto& l : ls) {
    double xl[2], xb[2];
    // The two forms can agree here because a node at the edge midpoint is its own control point: 2
    // N12 - (V1 + V2)/2 gives N12 back.
    evalp2topo_(t.c(), 2, t.t(), t.h(), 1, 1, l, xl);
    evalp2topo_(t.c(), 2, t.t(), t.h(), 1, 0, l, xb);  // the midpoints serve as control points
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(xl[k], xb[k], 1e-15);
      EXPECT_NEAR(xl[k], l[0] * a[k] + l[1] * b[k] + l[2] * c[k], 1e-15);
    }
    double x[2], xu[2], xv[2], xuu[2], xuv[2], xvv[2];
    // u and v are l1 and l2, with l3 = 1 - u - v. Raising u therefore moves weight from c to a,
    // which makes the first derivatives a - c and b - c on a straight triangle.
    evalp2deriv_(2, n, n + 3, n + 6, n + 9, n + 12, n + 15, l, x, xu, xv, xuu, xuv, xvv);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(xuu[k], 0.0, 1e-15);
      EXPECT_NEAR(xuv[k], 0.0, 1e-15);
      EXPECT_NEAR(xvv[k], 0.0, 1e-15);
      EXPECT_NEAR(xu[k], a[k] - c[k], 1e-15);
      EXPECT_NEAR(xv[k], b[k] - c[k], 1e-15);
    }
  }
  // a curved node: at (1/2, 1/2, 0) the Lagrange form passes through it, the Bezier form through
  // (V1 + V2)/4 + C12/2
  t.node(4)[1] = -0.4;
  const double half[3] = {0.5, 0.5, 0};
  double xl[3] = {0, 0, 7}, xb[2];
  evalp2topo_(t.c(), 2, t.t(), t.h(), 1, 1, half, xl);
  evalp2topo_(t.c(), 2, t.t(), t.h(), 1, 0, half, xb);
  // The same stored y of -0.4 gives two curves: the Lagrange form returns -0.4 itself, the Bezier
  // form (0.1 + 0.3)/4 - 0.2 = -0.1.
  EXPECT_NEAR(xl[1], -0.4, 1e-15);
  EXPECT_NEAR(xb[1], (a[1] + b[1]) / 4 - 0.2, 1e-15);
  double nor[3] = {9, 9, 9};
  // In two dimensions the normal is the z axis. nor starts at 9, so its zero has to be written by
  // the call.
  evalp2nortopo_(t.c(), 2, t.t(), t.h(), 1, 1, half, xl, nor);
  EXPECT_EQ(nor[2], 1.0);
  EXPECT_EQ(nor[0], 0.0);
}

TEST(P2Eval, DerivativesMatchDifferenceQuotients) {
  const double V[6][2] = {{0, 0}, {1.2, 0.1}, {0.1, 0.9}, {0.7, -0.2}, {0.8, 0.7}, {-0.1, 0.4}};
  const double l[3] = {0.3, 0.45, 0.25}, h = 1e-6;
  double x[2], xu[2], xv[2], xuu[2], xuv[2], xvv[2];
  evalp2deriv_(2, V[0], V[1], V[2], V[3], V[4], V[5], l, x, xu, xv, xuu, xuv, xvv);
  // l3 absorbs both moves, which keeps the sum of the coordinates at 1 as the derivative
  // convention requires.
  auto at = [&](double du, double dv, double* y) {
    const double ll[3] = {l[0] + du, l[1] + dv, l[2] - du - dv};
    evalp2geo_(2, V[0], V[1], V[2], V[3], V[4], V[5], ll, y);
  };
  double p[2], m[2];
  at(h, 0, p);
  at(-h, 0, m);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(xu[k], (p[k] - m[k]) / (2 * h), 1e-8);
  at(0, h, p);
  at(0, -h, m);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(xv[k], (p[k] - m[k]) / (2 * h), 1e-8);
  double pp[2], pm[2], mp[2], mm[2];
  // The second difference divides by 4 H^2, so rounding errors grow as H shrinks: 1e-6 would leave
  // errors near 1e-5. A larger H costs no accuracy, since the difference formula is exact for a
  // quadratic map.
  const double H = 1e-3;
  at(H, H, pp);
  at(H, -H, pm);
  at(-H, H, mp);
  at(-H, -H, mm);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(xuv[k], (pp[k] - pm[k] - mp[k] + mm[k]) / (4 * H * H), 1e-8);
  // the edge
  const double le[2] = {0.35, 0.65};
  double xe[2], xt[2], xtt[2], ep[2], em[2], a2[2], b2[2];
  // The control point goes between the two end points in this argument list, unlike the triangle
  // calls, where the vertices come first.
  evalp2derivedge_(2, V[0], V[3], V[1], le, xe, xt, xtt);
  // The edge derivative is taken with l1 growing and l2 shrinking by the same amount.
  const double lp[2] = {0.35 + h, 0.65 - h}, lm[2] = {0.35 - h, 0.65 + h};
  evalp2derivedge_(2, V[0], V[3], V[1], lp, ep, a2, b2);
  evalp2derivedge_(2, V[0], V[3], V[1], lm, em, a2, b2);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(xt[k], (ep[k] - em[k]) / (2 * h), 1e-8);
  // the Bezier edge of V1, V2 equals the triangle on l3 = 0
  const double lt[3] = {0.35, 0.65, 0};
  evalp2geo_(2, V[0], V[1], V[2], V[3], V[4], V[5], lt, x);
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(x[k], xe[k], 1e-15);
}

TEST(P2Eval, SamplesPolynomialsAndControlPoints) {
  double s[3 * 8];
  for (double& v : s) v = -5;
  genbarysample_(6, s);
  const double lattice[6][3] = {{0, 0, 1}, {0, 0.5, 0.5}, {0, 1, 0}, {0.5, 0, 0.5}, {0.5, 0.5, 0}, {1, 0, 0}};
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(s[3 * i + k], lattice[i][k]);
  EXPECT_EQ(s[18], -5.0);
  // Seven points do not fill a regular lattice, the nearest sizes being 6 and 10, so the extra
  // point is only required to lie in the triangle.
  genbarysample_(7, s);
  EXPECT_NEAR(s[18] + s[19] + s[20], 1.0, 1e-15);
  for (int k = 18; k < 21; ++k) {
    EXPECT_GE(s[k], 0.0);
    EXPECT_LE(s[k], 1.0);
  }
  for (int n : {1, 2}) {
    for (double& v : s) v = -5;
    genbarysample_(n, s);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(s[3 * i] + s[3 * i + 1] + s[3 * i + 2], 1.0, 1e-15);
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(s[3 * i + k] >= 0.0 && s[3 * i + k] <= 1.0);
    }
    // The first point of these small samples is the centroid.
    EXPECT_DOUBLE_EQ(s[0], 1.0 / 3.0);
    EXPECT_EQ(s[3 * n], -5.0);
  }
  genbarysample_(0, s);
  // The basis functions sum to 1, so equal coefficients return 2.5 in either order. This cannot
  // reveal a wrong ordering; the distinct coefficients below can.
  const double c[6] = {2.5, 2.5, 2.5, 2.5, 2.5, 2.5};
  EXPECT_NEAR(eval_polyp2_(c, 0.2, 0.3, 0.5, 1), 2.5, 1e-15);
  EXPECT_NEAR(eval_polyp2_(c, 0.2, 0.3, 0.5, 0), 2.5, 1e-15);
  // each coefficient belongs to its node: the value at V1 is the V1 coefficient in both orders
  const double jac[6] = {1, 2, 3, 4, 5, 6}, pos[6] = {2, 5, 3, 4, 6, 1};
  // jac lists the vertices, then edges 12, 23, 31; pos holds the same numbers in posTri order, so
  // the 6 of edge 31 sits at index 4. At (0.2, 0.5, 0.3) each basis function is nonzero, so a
  // misplaced coefficient changes the value.
  for (const auto& l : {std::vector<double>{1, 0, 0}, {0.2, 0.5, 0.3}})
    EXPECT_DOUBLE_EQ(eval_polyp2_(jac, l[0], l[1], l[2], 1), eval_polyp2_(pos, l[0], l[1], l[2], 0));
  EXPECT_EQ(eval_polyp2_(jac, 1, 0, 0, 1), 1.0);

  const double a[2] = {0, 0}, b[2] = {1, 0}, cc[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, cc);
  t.node(4)[1] = 0.1;
  double ctrl[12];
  tritobez_(t.t(), t.h(), t.c(), 2, 1, ctrl);
  // ctrl stores two numbers a point, vertices first, so C12 starts at index 6. Its x is 2*0.5 - (0
  // + 1)/2 = 0.5.
  EXPECT_DOUBLE_EQ(ctrl[6], 0.5);
  EXPECT_DOUBLE_EQ(ctrl[7], 0.2);  // 2 N12 - (V1 + V2)/2
  // A negative first vertex index makes the conversion skip the triangle, leaving ctrl as it was.
  t.tri[0] = -1;
  for (double& v : ctrl) v = 3.0;
  tritobez_(t.t(), t.h(), t.c(), 2, 1, ctrl);
  for (double v : ctrl) EXPECT_EQ(v, 3.0);
}

TEST(P2Eval, NormalsOfCurvedSurfaceTriangles) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  curvedfix::OneTri t = curvedfix::straight(a, b, c);
  const double l[3] = {0.2, 0.3, 0.5};
  double nor[3], tang[6], x[3], jac = 0;
  for (int form : {1, 0}) {
    // The Jacobian is the length of the cross product of the edges (1, 0) and (0, 1), which is 1,
    // twice the area.
    p2_evalnor_(t.c(), 6, t.tri, t.ho, nor, jac, tang, l, form, x);
    EXPECT_NEAR(nor[2], 1.0, 1e-15);
    EXPECT_NEAR(jac, 1.0, 1e-15);
    EXPECT_NEAR(x[0], 0.3, 1e-15);
  }
  // The third vertex repeats the first, so the area is zero and no normal exists; the call ends
  // with fatal code 13.
  curvedfix::OneTri flat = curvedfix::straight(a, b, a);
  const auto [out, code] = capture::captured([&] { p2_evalnor_(flat.c(), 3, flat.tri, flat.ho, nor, jac, tang, l, 1, x); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, " ## p2_evalnor called on face with nodes ")) << out;
  EXPECT_TRUE(capture::has(out, " !!!! "));

  // a flat square of two straight triangles: every boundary point gets the plane's normal
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5, 0, 0, 1, 0.5, 0, 0.5, 0.5, 0, 0.5, 1, 0, 0, 0.5, 0};
  const int bface[6] = {1, 2, 3, 1, 3, 4}, ho[6] = {5, 6, 7, 7, 8, 9};
  std::vector<int> bconi, lpoib(9), mark(9, 0);
  // Row i of bconi starts with point i and lpoib holds i for it, so point and row numbers
  // coincide.
  for (int i = 1; i <= 9; ++i) {
    bconi.insert(bconi.end(), {i, 0, 0, 1, 0, 0});
    lpoib[i - 1] = i;
  }
  std::vector<double> bconr(5 * 9, 7.0), facnor(3 * 2, 0.0);
  StampCounter counter;
  const std::string o = capture::output_of([&] {
    p2_cheapnor2_({coord.data(), 3}, {bface, 3}, {ho, 3}, 2, 9, {bconi.data(), 6}, {facnor.data(), 3},
                  {bconr.data(), 5}, counter, Vec1<int>(mark.data()), Vec1<const int>(lpoib.data()));
  });
  EXPECT_TRUE(o.empty()) << o;
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(bconr[5 * i + 4], 1.0, 1e-15);
    EXPECT_NEAR(bconr[5 * i + 2], 0.0, 1e-15);
  }
  // a point that no face touches keeps a zero normal and is reported
  coord.insert(coord.end(), {5, 5, 0});
  bconi.insert(bconi.end(), {10, 0, 0, 1, 0, 0});
  lpoib.push_back(10);
  mark.push_back(0);
  // resize keeps the first nine rows and fills only the new one with 7, so the zero checked below
  // was written by the call.
  bconr.resize(5 * 10, 7.0);
  const std::string o2 = capture::output_of([&] {
    p2_cheapnor2_({coord.data(), 3}, {bface, 3}, {ho, 3}, 2, 10, {bconi.data(), 6}, {facnor.data(), 3},
                  {bconr.data(), 5}, counter, Vec1<int>(mark.data()), Vec1<const int>(lpoib.data()));
  });
  EXPECT_TRUE(capture::has(o2, "CANNOT FIND A VALID NORMAL")) << o2;
  EXPECT_TRUE(capture::has(o2, " ## ERROR: AM_CHEAPNOR2: ")) << o2;
  EXPECT_EQ(bconr[5 * 9 + 4], 0.0);
}

TEST(P2Eval, DerivativesAlongADirection) {
  const double g[3] = {1, 2, 3}, d[3] = {0.5, -1, 2};
  // This packing runs column by column, unlike a row-wise one: 22 comes before 13. The second
  // derivative is 19.5 from the diagonal minus 3.5 from the mixed terms, giving 16.
  const double H[6] = {2, 0.5, 3, -1, 0.25, 4};  // 11, 12, 22, 13, 23, 33
  double d1 = 0, d2 = 0;
  get_line_deriv_(3, g, H, d1, d2, d);
  EXPECT_DOUBLE_EQ(d1, 0.5 - 2 + 6);
  const double full[3][3] = {{2, 0.5, -1}, {0.5, 3, 0.25}, {-1, 0.25, 4}};
  double want = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) want += d[i] * full[i][j] * d[j];
  EXPECT_DOUBLE_EQ(d2, want);
  // With no dimensions both sums are empty, and the earlier 4.5 and 16 must be overwritten by
  // zeros.
  get_line_deriv_(0, g, H, d1, d2, d);
  EXPECT_EQ(d1, 0.0);
  EXPECT_EQ(d2, 0.0);
}
