// Bad and degenerate input across the curved geometry: refused with the metric code, reported by a
// flag, or answered with defined, finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/curved/aux_matexp.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_eval.hpp"
#include "kernel/curved/p2_inveval.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "tests/kernel/curved/curvedfix.hpp"

// Runs a table of degenerate inputs through the curved-geometry kernels and checks how each call
// ends. Each case stores its call as a deferred function, so nothing runs until the loop at the
// end invokes it under capture. A case then either exits with its expected code and an "INVALID
// METRIC" message, or returns a value that must be finite. Cases that check a flag use the same
// channel by returning NaN when the check fails.
TEST(CurvedBadInput, RefusedReportedOrFinite) {
  const double a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
  // This metric is positive definite (determinant 2 * 1 - 0.3 * 0.3 = 1.91), so in the cases that
  // use it only the lattice order is degenerate.
  const curvedfix::OneTri t = curvedfix::straight(a, b, c, 2, 0.3, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string what;
    int code;                         // exit code expected, -1 for a normal return
    std::function<double()> result;   // a value that must be finite on a normal return
  };
  const std::vector<Case> cases = {
      {"log of a metric with a negative eigenvalue", 11,
       [] {
         // The matrix is diagonal, so its eigenvalues are 1 and -2, and -2 has no real logarithm.
         const double m[3] = {1, 0, -2};
         double l[3];
         logmet2d_(m, l);
         return l[0];
       }},
      {"log of a metric with a NaN entry", 11,
       [&] {
         const double m[3] = {nan, 0, 1};
         double l[3];
         logmet2d_(m, l);
         return l[0];
       }},
      {"length between metrics that are not positive definite", 11,
       [] {
         // M is the identity and Z the zero matrix, whose eigenvalues are both 0, so only the
         // metric Z is invalid.
         const double p[2] = {0, 0}, q[2] = {1, 0}, m[2] = {0.5, 0}, M[3] = {1, 0, 1}, Z[3] = {0, 0, 0};
         return quadra_lenp2_loglag_(p, m, q, M, Z, M, 4);
       }},
      {"singular symmetric 2x2 inverse: flag 2, output kept", -1,
       [] {
         // The determinant is 1 * 1 - 1 * 1 = 0. The 4s in the output are sentinels that reveal a
         // write.
         const double s[3] = {1, 1, 1};
         double out[3] = {4, 4, 4};
         int flag = 0;
         aux_invmat2dsym_(s, out, flag);
         // A wrong flag or an overwritten sentinel becomes NaN, which fails the finiteness check
         // in the loop.
         return flag == 2 && out[0] == 4 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
       }},
      {"singular general 3x3 inverse: flag 2, output kept", -1,
       [] {
         // Three equal rows give rank 1, so no inverse exists.
         const double s[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
         double out[9] = {4, 4, 4, 4, 4, 4, 4, 4, 4};
         int flag = 0;
         aux_invmat3d_(s, out, flag);
         return flag == 2 && out[8] == 4 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
       }},
      {"quality with lattice order 0", -1, [&] { return p2_triqualaniso_(1, t.t(), t.h(), t.c(), t.m(), 1, 1, 0, 0, 0, 0); }},
      {"quality mean of power 2 with lattice order -1", -1,
       [&] { return p2_triqualaniso_(1, t.t(), t.h(), t.c(), t.m(), 1, 1, 0, 2, 1, -1); }},
      {"metric area with lattice order 0", -1, [&] { return p2_triarea_mp2_(t.t(), t.h(), t.c(), t.m(), 1, 0); }},
      {"one and two sample points", -1,
       [] {
         double s[6];
         genbarysample_(1, s);
         genbarysample_(2, s);
         // The sum covers both points' three coordinates, since one non-finite term makes the
         // whole sum non-finite.
         return s[0] + s[1] + s[2] + s[3] + s[4] + s[5];
       }},
      {"integrand where the edge's tangent vanishes", -1,
       [] {
         const double p[2] = {1, 1}, L[3] = {0.1, 0, 0.2}, d[2] = {0.5, -0.5};
         double f, g[2], h[3];
         // All three control points are p, so the tangent is zero at every parameter, not just at
         // 0.25.
         quadra_lenp2fdiffhess0_(p, p, p, L, L, L, L, L, L, d, d, d, 0.25, 1, f, g, h);
         return f + g[0] + g[1] + h[0] + h[1] + h[2];
       }},
      {"cavity constraints of a flat triangle", -1,
       [] {
         // All six points have y = 0, so the triangle has zero area, with each mid-edge node
         // exactly halfway along its edge.
         std::vector<double> coord = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0.5, 0, 0, 1.5, 0, 0, 1, 0, 0};
         const int tri[3] = {1, 2, 3}, ho[3] = {4, 5, 6}, icons[6] = {1, 2, 3, 4, 5, 6};
         std::vector<int> ivar(6, 0), mark(1, 0);
         std::vector<double> CV(6, 0.0), CJ(12, 0.0);
         StampCounter counter;
         const double X[2] = {0, 0};
         cstr_p2valcavc2d_(2, {coord.data(), 3}, 0, Vec1<const int>(ivar.data()), 1, 1, {tri, 3}, {ho, 3}, {X, 2},
                           {icons, 6}, counter, Vec1<int>(mark.data()), Vec1<double>(CV.data()), CJ.data(), 1, 1e-3);
         double s = 0;
         for (double v : CV) s += v;
         return s;
       }},
      {"inverse evaluation of a triangle collapsed to a point", -1,
       [] {
         const double p[2] = {0.5, 0.5};
         // The midpoints coincide with the corners too, so the map is constant and its Jacobian is
         // zero everywhere. P lies at squared distance 0.25 + 2.25 = 2.5 from that point.
         const curvedfix::OneTri z = curvedfix::straight(p, p, p);
         auto w = std::make_unique<InvP2Work>();
         const double P[2] = {1, 2};
         double coor[3] = {0.2, 0.3, 0.5}, found[2], d2 = 0;
         int ierr = 0;
         am_invp2eval_newton_(z.c(), 2, z.tri, z.ho, P, found, d2, coor, 0, *w, ierr);
         return d2 + coor[0] + coor[1] + coor[2] + found[0] + found[1];
       }},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    double v = 0.0;
    // The value comes back through v because the capture itself yields only the output and the
    // exit code.
    const auto [out, code] = capture::captured([&] { v = cs.result(); });
    EXPECT_EQ(code, cs.code) << out;
    if (cs.code == -1) {
      EXPECT_TRUE(std::isfinite(v));
    } else {
      EXPECT_TRUE(capture::has(out, "INVALID METRIC")) << out;
    }
  }
}
