/*
 * Checks the length of quadratic edges in a metric, first as plain quadrature, then as a cost
 * whose free variable is the edge's mid node. Quadrature results are held against closed forms:
 * the metric norm of a chord and the arc length of a parabola. The node cost is then tested for
 * derivatives, for continuity between background triangles and for its penalty outside the grid.
 * An optimiser run and a cavity sum follow, the sum being compared with the single-edge cost.
 * Symmetric 2x2 tensors are packed as (11, 12, 22), and it matters at each call whether a metric
 * or its logarithm is passed.
 */
#include "kernel/curved/p2_len.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/curved/aux_matexp.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "tests/kernel/curved/curvedfix.hpp"

namespace {

// The result only points into the arrays of g, so g has to outlive it and its vectors must not be
// reallocated meanwhile.
LocSurface surface_of(const curvedfix::Grid& g) {
  return LocSurface{g.npoin, g.nface, {g.coord.data(), 3}, {g.faces.data(), 3}, Vec1<const int>(g.lfasu.data()),
                    {g.fsufa.data(), 3}, Cols<const double>()};
}

// A log-metric varying over the plane.
void varying(double x, double y, double* L) {
  // Linear in x and y; at (0.1, 0.2) it gives (0.13, 0.015, 0.01).
  L[0] = 0.3 * x + 0.1;
  L[1] = 0.1 * y - 0.05 * x;
  L[2] = -0.2 * x + 0.15 * y;
}

// An edge from a to b with fixed ends over a 4 by 4 grid of unit cells. g is declared before s
// because members are initialised in that order and s points into g; a copied Mover would still
// point into the source's grid.
struct Mover {
  curvedfix::Grid g;
  LocSurface s;
  StampCounter counter;
  P2NodeHost cache;
  double La[3], Lb[3], Lm[3];
  double a[2] = {0.1, 0.2}, b[2] = {1.3, 0.5};
  Mover() : g(curvedfix::grid(4, -1.0, -1.0, 1.0, varying)), s(surface_of(g)) {
    varying(a[0], a[1], La);
    varying(b[0], b[1], Lb);
    cache.host = 1;
  }
  // Evaluates the cost with the mid node at x. The cache and the stamps live on between calls, so
  // a call starts from the host triangle left by the one before it.
  double cost(const double* x, double* grad, double* hess, int& ierr, double& dist, double pen = 1.0) {
    double f = 0.0;
    fgh_p2len2d_(s, counter, Vec1<int>(g.stamp.data()), {g.logmet.data(), 6}, a, x, b, La, Lm, Lb, cache, pen, 8, 1,
                 1, 0, f, grad, hess, dist, ierr);
    return f;
  }
};

}  // namespace

TEST(P2Len, StraightEdgeInAConstantMetricForEveryEntry) {
  // m is the exact midpoint of a and b, so the edge is traversed at constant speed and any
  // positive number of quadrature points gives the same length.
  const double a[2] = {0.2, -0.4}, b[2] = {1.5, 0.8}, m[2] = {0.85, 0.2};
  const double M[3] = {3.0, 0.7, 1.5};
  double L[3];
  logmet2d_(M, L);
  const double d[2] = {b[0] - a[0], b[1] - a[1]};
  // With d = (1.3, 1.2) this is sqrt(5.07 + 2.184 + 2.16), about 3.068.
  const double want = std::sqrt(M[0] * d[0] * d[0] + 2 * M[1] * d[0] * d[1] + M[2] * d[1] * d[1]);
  std::vector<double> coord = {a[0], a[1], 0, m[0], m[1], 0, b[0], b[1], 0};
  std::vector<double> met, lmet;
  for (int i = 0; i < 3; ++i) {
    // Six-component storage with a unit third axis: 1 in the metric becomes 0 in its logarithm.
    met.insert(met.end(), {M[0], M[1], 0, M[2], 0, 1});
    lmet.insert(lmet.end(), {L[0], L[1], 0, L[2], 0, 0});
  }
  for (int n : {1, 2, 7}) {
    SCOPED_TRACE(n);
    // The lag and 0 variants take logarithms, the loglag and log variants take the metrics
    // themselves.
    EXPECT_NEAR(quadra_lenp2_lag_(a, m, b, L, L, L, n), want, 1e-13);
    EXPECT_NEAR(quadra_lenp2_loglag_(a, m, b, M, M, M, n), want, 1e-13);
    EXPECT_NEAR(quadra_lenp2_0_(a, m, b, L, L, L, n), want, 1e-13);  // the midpoint is its own control point
    EXPECT_NEAR(quadra_lenp2_log_(a, m, b, M, M, M, n), want, 1e-13);
    EXPECT_NEAR(quadra_lenp2_({coord.data(), 3}, {met.data(), 6}, 1, 2, 3, 1, 0, n), want, 1e-13);
    EXPECT_NEAR(quadra_lenp2_({coord.data(), 3}, {lmet.data(), 6}, 1, 2, 3, 0, 1, n), want, 1e-13);
  }
  // With no quadrature point the sum is empty, hence the exact comparison with zero.
  EXPECT_EQ(quadra_lenp2_lag_(a, m, b, L, L, L, 0), 0.0);
  EXPECT_EQ(quadra_lenp2_loglag_(a, m, b, M, M, M, 0), 0.0);
  EXPECT_EQ(quadra_lenp2_({coord.data(), 3}, {met.data(), 6}, 1, 2, 3, 1, 0, 0), 0.0);
}

TEST(P2Len, CurvedEdgeTendsToItsArcLength) {
  // a = (0,0), b = (1,0), node (0.5, d): the parabola y = 4 d x (1 - x)
  const double d = 0.3, a[2] = {0, 0}, b[2] = {1, 0}, m[2] = {0.5, d};
  // The slope runs from u to -u, which gives this closed form; for d = 0.3, u is 1.2 and the arc
  // about 1.2043.
  const double u = 4 * d, arc = (u * std::sqrt(1 + u * u) + std::asinh(u)) / (2 * u);
  // A zero logarithm is the identity metric, so the length is the Euclidean one.
  const double Z[3] = {0, 0, 0};
  double prev = 1e9;
  for (int n : {4, 16, 64, 256}) {
    const double err = std::fabs(quadra_lenp2_lag_(a, m, b, Z, Z, Z, n) - arc);
    EXPECT_LT(err, prev);
    prev = err;
  }
  EXPECT_LT(prev, 1e-5);
  // Twice the node minus the mean of the ends: (1 - 0.5, 0.6 - 0) = (0.5, 0.6).
  const double c[2] = {0.5, 2 * d};  // its control point
  EXPECT_NEAR(quadra_lenp2_0_(a, c, b, Z, Z, Z, 64), quadra_lenp2_lag_(a, m, b, Z, Z, Z, 64), 1e-15);
  // metrics and their logarithms agree
  const double Ma[3] = {2, 0.3, 1}, Mm[3] = {1.5, -0.2, 3}, Mb[3] = {4, 0, 0.5};
  double La[3], Lm[3], Lb[3];
  logmet2d_(Ma, La);
  logmet2d_(Mm, Lm);
  logmet2d_(Mb, Lb);
  EXPECT_NEAR(quadra_lenp2_loglag_(a, m, b, Ma, Mm, Mb, 10), quadra_lenp2_lag_(a, m, b, La, Lm, Lb, 10), 1e-13);
}

TEST(P2Len, NodeMoverDerivativesMatchDifferenceQuotients) {
  Mover mv;
  // The node is well away from the sides of its triangle, so steps of 1e-6 do not change its host.
  const double x[2] = {0.75, 0.65};
  double g[2], h[3], dist = 0;
  int ierr = 0;
  mv.cost(x, g, h, ierr, dist);
  ASSERT_EQ(ierr, 0);
  const double eps = 1e-6;
  for (int k = 0; k < 2; ++k) {
    double xp[2] = {x[0], x[1]}, xm[2] = {x[0], x[1]}, gp[2], gm[2], hp[3], hm[3];
    xp[k] += eps;
    xm[k] -= eps;
    const double fp = mv.cost(xp, gp, hp, ierr, dist), fm = mv.cost(xm, gm, hm, ierr, dist);
    EXPECT_NEAR(g[k], (fp - fm) / (2 * eps), 1e-7);
    // Hessian column k from the gradients
    EXPECT_NEAR(h[k], (gp[0] - gm[0]) / (2 * eps), 1e-6);
    // h is packed as (xx, xy, yy): k = 0 checks entries 0 and 1, k = 1 entries 1 and 2, so the
    // mixed term is tested from both directions.
    EXPECT_NEAR(h[k + 1], (gp[1] - gm[1]) / (2 * eps), 1e-6);
  }
  // a straight edge in a constant metric has no gradient in its node
  Mover flat;
  // The end logarithms were set from the varying field by the constructor and have to be cleared
  // along with the grid.
  for (double& l : flat.g.logmet) l = 0.0;
  for (double& l : flat.La) l = 0.0;
  for (double& l : flat.Lb) l = 0.0;
  const double mid[2] = {0.5 * (flat.a[0] + flat.b[0]), 0.5 * (flat.a[1] + flat.b[1])};
  const double f = flat.cost(mid, g, h, ierr, dist);
  EXPECT_NEAR(f, std::hypot(flat.b[0] - flat.a[0], flat.b[1] - flat.a[1]), 1e-14);
  EXPECT_NEAR(g[0], 0.0, 1e-14);
  EXPECT_NEAR(g[1], 0.0, 1e-14);
}

TEST(P2Len, NodeMoverIsContinuousAcrossHostsAndPenalisedOutside) {
  Mover mv;
  double g[2], h[3], dist = 0;
  int ierr = 0;
  // the diagonal x = y of the square [0,1]^2 separates two triangles
  const double d = 1e-9, x1[2] = {0.6 + d, 0.6 - d}, x2[2] = {0.6 - d, 0.6 + d};
  const double f1 = mv.cost(x1, g, h, ierr, dist);
  // Read before the second call, which overwrites the cached host.
  const int host1 = mv.cache.host;
  const double f2 = mv.cost(x2, g, h, ierr, dist);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(mv.cache.host, host1);
  EXPECT_NEAR(f1, f2, 1e-7);
  // outside the background [-1, 3]^2
  const double out[2] = {3.5, 1.0};
  // The point is 0.5 beyond the side x = 3: the cost is (0.5 * 0.5 + 1) * 2 = 2.5 and its x
  // derivative 2 * 2 * 0.5 = 2. The positive penalty goes with code 3, the negative one below with
  // code 1.
  const double fo = mv.cost(out, g, h, ierr, dist, 2.0);
  EXPECT_EQ(ierr, 3);
  EXPECT_NEAR(dist, 0.5, 1e-12);
  EXPECT_NEAR(fo, (0.25 + 1.0) * 2.0, 1e-12);
  EXPECT_NEAR(g[0], 2 * 2.0 * 0.5, 1e-12);
  EXPECT_EQ(h[0], 2.0);
  EXPECT_EQ(h[1], 0.0);
  EXPECT_EQ(h[2], 2.0);
  mv.cost(out, g, h, ierr, dist, -1.0);
  EXPECT_EQ(ierr, 1);
  // back inside: blended from the vertices of the triangle it is in
  const double in[2] = {2.9, 1.0};
  const double fi = mv.cost(in, g, h, ierr, dist);
  EXPECT_EQ(ierr, 0);
  // A new Mover has no trace of the outside positions, so equal costs show that the cache carries
  // nothing over from them.
  Mover fresh;
  EXPECT_NEAR(fi, fresh.cost(in, g, h, ierr, dist), 1e-13);
}

TEST(P2Len, OptimisingTheNodeStraightensTheEdgeInAConstantMetric) {
  const double M[3] = {2.0, 0.4, 1.0};
  double L[3];
  logmet2d_(M, L);
  curvedfix::Grid g = curvedfix::grid(4, -1.0, -1.0, 1.0, [&](double, double, double* l) {
    l[0] = L[0];
    l[1] = L[1];
    l[2] = L[2];
  });
  const LocSurface s = surface_of(g);
  StampCounter counter;
  const double a[2] = {0.1, 0.2}, b[2] = {1.3, 0.5}, M6[6] = {M[0], M[1], 0, M[2], 0, 1};
  // a node on the bisector of the edge, 0.3 off its chord
  const double nrm = std::hypot(b[1] - a[1], b[0] - a[0]);
  // Starts near (0.627, 0.641), while the chord's midpoint is (0.7, 0.35).
  double x[2] = {0.5 * (a[0] + b[0]) - 0.3 * (b[1] - a[1]) / nrm, 0.5 * (a[1] + b[1]) + 0.3 * (b[0] - a[0]) / nrm};
  double f = 0;
  int host = 1, ierr = 0;
  // x is updated in place. The end and node metrics go in as metrics, the background as
  // logarithms.
  p2_optimlenedge2d_topo_(s, counter, Vec1<int>(g.stamp.data()), {g.logmet.data(), 6}, host, a, x, b, M6, M6, M6,
                          50, 6, f, 0, ierr);
  EXPECT_EQ(ierr, 0);
  const double d[2] = {b[0] - a[0], b[1] - a[1]};
  // With d = (1.2, 0.3) the expected length is sqrt(2.88 + 0.288 + 0.09), about 1.805.
  EXPECT_NEAR(f, std::sqrt(M[0] * d[0] * d[0] + 2 * M[1] * d[0] * d[1] + M[2] * d[1] * d[1]), 1e-9);
  // the node ends on the chord, inside the middle half of the edge (the length is flat there)
  EXPECT_NEAR(((x[0] - a[0]) * d[1] - (x[1] - a[1]) * d[0]) / std::hypot(d[0], d[1]), 0.0, 1e-4);
  // Position along the chord as a fraction, 0 at a and 1 at b. A quadratic edge with its node on
  // the chord at fraction s has end speeds proportional to 4s - 1 and 3 - 4s; outside 0.25 to 0.75
  // one is negative, the edge doubles back and gets longer than the chord.
  const double along = ((x[0] - a[0]) * d[0] + (x[1] - a[1]) * d[1]) / (d[0] * d[0] + d[1] * d[1]);
  EXPECT_GT(along, 0.25);
  EXPECT_LT(along, 0.75);
}

TEST(P2Len, CavityCostSumsPowersOfTheFreeEdgeLengths) {
  Mover mv;
  // one cavity triangle (a, b, c); only the node of edge (a, b) is free (variable 1)
  const double c[2] = {0.3, 1.4};
  std::vector<double> coordc = {mv.a[0], mv.a[1], 0, mv.b[0], mv.b[1], 0, c[0], c[1], 0, 0.75, 0.65, 0,
                                0.8, 0.95, 0, 0.2, 0.8, 0};
  std::vector<double> metc;
  for (int i = 0; i < 6; ++i) {
    double L[3], M[3];
    varying(coordc[3 * i], coordc[3 * i + 1], L);
    // The field gives logarithms, while the cavity stores metrics, so each one is exponentiated
    // first.
    am_matexp_2d_(L, M);
    metc.insert(metc.end(), {M[0], M[1], 0, M[2], 0, 1});
  }
  const int tri[3] = {1, 2, 3}, ho[3] = {4, 5, 6}, neigh[3] = {0, 0, 0};
  // A nonzero entry is the number of the variable that moves the point; here only point 4 moves.
  std::vector<int> ivar = {0, 0, 0, 1, 0, 0}, mark(1, 0);
  double X[2] = {0.75, 0.65}, F = 0, G[2] = {0, 0}, H[3] = {0, 0, 0};
  P2NodeHost hosts[1];
  hosts[0].host = 1;
  // Each counter belongs to one stamp array: this one to mark, mv.counter to the grid's stamps.
  StampCounter counter;
  int ncall = 0, ierr = 0;
  // Overwrites X, F, G and H at each call and returns the cost for exponent p.
  auto run = [&](const double* x, double p) {
    X[0] = x[0];
    X[1] = x[1];
    fgh_p2lencav2d_(2, {coordc.data(), 3}, {metc.data(), 6}, 0, Vec1<const int>(ivar.data()), mv.s, mv.counter,
                    Vec1<int>(mv.g.stamp.data()), {mv.g.logmet.data(), 6}, 1, {tri, 3}, {ho, 3}, {neigh, 3},
                    {X, 2}, counter, Vec1<int>(mark.data()), 1, 1, F, {G, 2}, {H, 3}, p, hosts, 8, 0, ncall, ierr);
    return F;
  };
  const double x0[2] = {0.75, 0.65};
  double g[2], h[3], dist;
  const double len = mv.cost(x0, g, h, ierr, dist);
  EXPECT_NEAR(run(x0, 3.0), std::pow(1 + len, 3.0), 1e-9);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ncall, 1);
  // Copied because the runs in the loop below overwrite G.
  const double G0[2] = {G[0], G[1]};
  const double e = 1e-6;
  for (int k = 0; k < 2; ++k) {
    double xp[2] = {x0[0], x0[1]}, xm[2] = {x0[0], x0[1]};
    xp[k] += e;
    xm[k] -= e;
    EXPECT_NEAR(G0[k], (run(xp, 3.0) - run(xm, 3.0)) / (2 * e), 1e-5 * (1 + std::fabs(G0[k])));
  }
  // a neighbour number beyond the cavity is an inconsistent cavity
  const int bad[3] = {0, 0, 5};
  const auto [out, code] = capture::captured([&] {
    fgh_p2lencav2d_(2, {coordc.data(), 3}, {metc.data(), 6}, 0, Vec1<const int>(ivar.data()), mv.s, mv.counter,
                    Vec1<int>(mv.g.stamp.data()), {mv.g.logmet.data(), 6}, 1, {tri, 3}, {ho, 3}, {bad, 3}, {X, 2},
                    counter, Vec1<int>(mark.data()), 1, 1, F, {G, 2}, {H, 3}, 1.0, hosts, 8, 0, ncall, ierr);
  });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, " WRONG IFVOI LOC IN cstr_p2valcavc2d"));
}
