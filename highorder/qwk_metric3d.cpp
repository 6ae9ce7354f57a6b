/*
 * Builds, combines and measures 3-D metrics, symmetric matrices whose unit ball sets the allowed
 * size in each direction. The main drivers sample directions, find how far each may reach, and
 * turn those reaches into linear constraints on the logarithm L of a metric. A linear program
 * gives L, its exponential updates the metric, and the next pass starts from the new square root.
 * qwk_RandomSimplex repeats this for several random draws and passes the results to
 * qwk_MetricIntersect, while qwk_simplexP1 uses fixed directions. Metrics travel packed as xx, xy,
 * xz, yy, yz, zz and are expanded to nine values for products.
 */
#include "highorder/qwk_metric3d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "highorder/qwk_matrix.hpp"
#include "highorder/qwk_nodes.hpp"
#include "highorder/qwk_simplex.hpp"
#include "highorder/qwk_visu.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

void full(const double* p, double* a) {
  a[0] = p[0], a[1] = p[1], a[2] = p[2];
  a[3] = p[1], a[4] = p[3], a[5] = p[4];
  a[6] = p[2], a[7] = p[4], a[8] = p[5];
}

void packed(const double* a, double* p) {
  // Reads the lower triangle; the matrix is taken as symmetric, and any rounding difference in the
  // upper one is dropped.
  p[0] = a[0], p[1] = a[3], p[2] = a[6], p[3] = a[4], p[4] = a[7], p[5] = a[8];
}

// Eigen-decomposition into the full matrix R of unit eigenvectors (columns) and the eigenvalues.
bool eigen_full(const double* met, double* val, double* R) {
  double vec[9];
  int ierr = 0;
  eigen3e_(met, val, vec, ierr);
  if (ierr != 0) return false;
  for (int q = 0; q < 3; ++q)
    for (int r = 0; r < 3; ++r) R[3 * r + q] = vec[3 * q + r];
  return true;
}

// R diag(f) R^-1 (R^-1 by InvMat3D), false when R cannot be inverted.
bool rebuild(const double* R, const double* f, double* out) {
  double Ri[9], RD[9];
  // out is written only after the inversion has succeeded, so on failure the caller keeps its
  // previous matrix; qwk_MetricPush relies on this.
  if (!InvMat3D(R, Ri)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) RD[3 * r + c] = R[3 * r + c] * f[c];
  MatProd3D(RD, Ri, out);
  return true;
}

double frob(const double* a, const double* b) {
  double s = 0.0;
  for (int i = 0; i < 9; ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s);
}

double max_coef(int k, const Polynomial P) {
  // Visits exponents of total degree up to k, the part of the array that the polynomial uses.
  double c = 0.0;
  for (int i = 0; i <= k; ++i)
    for (int j = 0; j <= k - i; ++j)
      for (int l = 0; l <= k - i - j; ++l) c = std::max(c, std::abs(P[i][j][l]));
  return c;
}

}  // namespace

int EvalConstraintLog(const double* X, const double* points, int n, double* values) {
  for (int i = 0; i < n; ++i) {
    const double* p = points + 3 * i;
    // Left side of the log constraint for X = log M. By convexity, u^T exp(X) u is at least
    // exp(u^T X u) for a unit u, so a value of 0 or more puts p at length 1 or more in M. Points
    // must be nonzero because of the logarithm.
    double s = 0.0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s += p[r] * X[3 * r + c] * p[c];
    const double n2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    values[i] = s + n2 * std::log(n2);
  }
  return 1;
}

double qwk_EvalMetric(int k, const Polynomial P, const double* M) {
  double val[3], R[9];
  // The eigenvalues come in rising order, so testing the first covers all three. Without a
  // positive metric there is no closed unit surface to integrate over.
  if (!eigen_full(M, val, R) || !(val[0] > 0.0)) return 0.0;
  // Nodes are read from index 1, hence the spare entry for 64 * 64 = 4096 weights.
  std::vector<double> pts(2 * 4097 + 2), wgt(4097);
  int np = 0;
  ini_square_prod(64, np, pts.data(), wgt.data(), 0.0, 6.2831853072, -1.5707963268, 1.5707963268);
  const double s1 = 1 / std::sqrt(val[0]), s2 = 1 / std::sqrt(val[1]), s3 = 1 / std::sqrt(val[2]);
  double A = 0.0, S = 0.0;
  for (int p = 1; p <= np; ++p) {
    const double th = pts[2 * p], ph = pts[2 * p + 1];
    const double ct = std::cos(th), st = std::sin(th), cp = std::cos(ph), sp = std::sin(ph);
    // Point of the unit ellipsoid in the eigenvector frame, with semi-axes 1/sqrt(eigenvalue),
    // followed by its derivatives in the two angles.
    const double l[3] = {ct * cp * s1, st * cp * s2, sp * s3};
    const double lt[3] = {-st * cp * s1, ct * cp * s2, 0.0};
    const double lp[3] = {-ct * sp * s1, -st * sp * s2, cp * s3};
    double x[3], xt[3], xp[3];
    for (int r = 0; r < 3; ++r) {
      x[r] = xt[r] = xp[r] = 0.0;
      for (int c = 0; c < 3; ++c)
        x[r] += R[3 * r + c] * l[c], xt[r] += R[3 * r + c] * lt[c], xp[r] += R[3 * r + c] * lp[c];
    }
    // The length of the cross product of the tangents is the local area factor that turns angle
    // weights into surface weights.
    const double cr[3] = {xt[1] * xp[2] - xt[2] * xp[1], xt[2] * xp[0] - xt[0] * xp[2], xt[0] * xp[1] - xt[1] * xp[0]};
    const double a = std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]);
    A += wgt[p] * a;
    S += wgt[p] * a * std::abs(EvalPolHorner(3, k, P, x));
  }
  // Dividing by the area gives the mean of |P| over the surface, so a constant polynomial c
  // returns |c|.
  return A > 0.0 ? S / A : 0.0;
}

double qwk_compareMetric(int n, const double* metrics) {
  if (n < 2) return 0.0;
  std::vector<double> H(9 * static_cast<std::size_t>(n)), Hi(H.size()), Mf(H.size());
  for (int i = 0; i < n; ++i) {
    double val[3], R[9];
    full(metrics + 6 * i, &Mf[9 * i]);
    if (!eigen_full(metrics + 6 * i, val, R)) return 0.0;
    // Slightly negative eigenvalues are raised to 0 to keep the root real; a root matrix that
    // becomes singular this way is refused by the inversion below.
    const double sq[3] = {std::sqrt(std::max(val[0], 0.0)), std::sqrt(std::max(val[1], 0.0)),
                          std::sqrt(std::max(val[2], 0.0))};
    if (!rebuild(R, sq, &H[9 * i]) || !InvMat3D(&H[9 * i], &Hi[9 * i])) return 0.0;
  }
  double sum = 0.0;
  int pairs = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      double a[9], b[9], t[9];
      MatProd3D(&H[9 * i], &Mf[9 * j], t);
      MatProd3D(t, &Hi[9 * i], a);
      MatProd3D(&H[9 * j], &Mf[9 * i], t);
      MatProd3D(t, &Hi[9 * j], b);
      double d = 0.0;
      for (int e = 0; e < 9; ++e) {
        // Entries 0, 4 and 8 are the diagonal, where the identity is subtracted.
        const double v = 0.5 * (a[e] + b[e]) - (e % 4 == 0 ? 1.0 : 0.0);
        d += v * v;
      }
      sum += std::sqrt(d);
      ++pairs;
    }
  return sum / pairs;
}

int comp_cont(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  // Larger values compare as first, so qsort with this function orders doubles from high to low.
  return x > y ? -1 : x < y ? 1 : 0;
}

int SimplexeSAVE(int m, int u, const double* A, const double* b, const double* c, const double* x0, double* x) {
  // The tableau has u columns for increases of x, u for decreases and m more, then the right-hand
  // side at nc. Row m holds the reduced costs.
  const int nc = 2 * u + m, w = nc + 1;
  std::vector<double> t;
  std::vector<int> basic;
  if (!qwk_simplextableau(m, u, A, b, c, x0, t, basic)) return 0;
  auto at = [&](int i, int j) -> double& { return t[static_cast<std::size_t>(i) * w + j]; };
  std::vector<double> q(static_cast<std::size_t>(m));
  for (int pivots = 0; pivots < 200; ++pivots) {
    int col = 0;
    // The entering column is the most negative reduced cost, the first on ties. When none is
    // negative the loop ends.
    for (int j = 1; j < nc; ++j)
      if (at(m, j) < at(m, col)) col = j;
    if (!(at(m, col) < 0.0)) break;
    int row = -1;
    double best = 0.0;
    // Starts from the largest ratio so that the next loop can lower it to the smallest positive
    // one: ratios 4, -1, 2 select row 0 here and then row 2.
    for (int i = 0; i < m; ++i) {
      q[i] = at(i, col) != 0.0 ? at(i, nc) / at(i, col) : std::numeric_limits<double>::infinity();
      if (row < 0 || q[i] > best) row = i, best = q[i];
    }
    for (int i = 0; i < m; ++i) {
      if (q[i] > 0.0 && q[i] < best) row = i, best = q[i];
      if (q[i] == 0.0 && ((at(i, col) > 0.0) == (at(i, basic[i]) > 0.0))) {
        row = i;
        break;
      }
    }
    const double piv = at(row, col);
    if (piv == 0.0 || !std::isfinite(piv)) break;
    for (int j = 0; j <= nc; ++j) at(row, j) /= piv;
    // Row m is eliminated with the others, which keeps the reduced costs current for the next
    // choice of column.
    for (int i = 0; i <= m; ++i) {
      if (i == row) continue;
      const double f = at(i, col);
      if (f == 0.0) continue;
      for (int j = 0; j <= nc; ++j) at(i, j) -= f * at(row, j);
    }
    basic[row] = col;
  }
  // The tableau solves for the change from x0, so basic values are added to it, or subtracted for
  // a column of the second block. Nonbasic variables leave x0 as it is.
  for (int j = 0; j < u; ++j) x[j] = x0[j];
  for (int i = 0; i < m; ++i) {
    const int v = basic[i];
    if (v >= 2 * u) continue;
    const double val = at(i, nc) / at(i, v);
    if (v < u)
      x[v] += val;
    else
      x[v - u] -= val;
  }
  return 1;
}

// Runs a fixed binary cubic through factorisation, the simplex iteration and the surface writer,
// which is given the name IsoSurf.meshb. The 300 ints in triples are three for each of the 100
// factor slots.
int qwk_simplex_test() {
  std::vector<Polynomial> factors(100);
  for (auto& f : factors) f = AllocPol(2, 2);
  std::vector<int> triples(300, 0);
  Polynomial P = AllocPol(2, 3);
  P[0][3][0] = -15.5351, P[0][2][1] = -999.556, P[0][1][2] = 8028.82, P[0][0][3] = -12846.3;
  int count = 0;
  qwk_PolFactor2D(3, P, count, factors.data(), triples.data());
  double M[3] = {0, 0, 0};
  qwk_simplex(2, 3, count, factors.data(), M, 50, 10000.0, triples.data(), 2);
  kprintf("  Met %d: %lg %lg %lg\n", 50, M[0], M[1], M[2]);
  double val[2] = {0, 0}, vec[4];
  eigen2_(M, val, vec);
  kprintf("  Eig %lg %lg\n", val[0], val[1]);
  VisuMetSurf(2, 3, P, 1, M, 0, nullptr, "IsoSurf.meshb");
  FreePol(2, 3, P);
  for (auto& f : factors) FreePol(2, 2, f);
  return 0;
}

int qwk_MetricIntersect(int n, const double* metrics, double* out) {
  struct Sample {
    double w[3], p[3];
    int j;
  };
  std::vector<Sample> all, kept;
  std::vector<double> full_m(9 * static_cast<std::size_t>(std::max(n, 0)));
  for (int j = 0; j < n; ++j) full(metrics + 6 * j, &full_m[9 * j]);
  auto len2 = [&](int j, const double* p) {
    const double* a = &full_m[9 * j];
    double s = 0.0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) s += p[r] * a[3 * r + c] * p[c];
    return s;
  };
  for (int j = 0; j < n; ++j) {
    const double* Mj = metrics + 6 * j;
    double val[3], vec[9];
    int ierr = 0;
    eigen3e_(Mj, val, vec, ierr);
    if (ierr != 0) return 0;
    for (const auto& d : qwk_msh_crd) {
      Sample s{};
      // The directions are turned into the eigenvector frame of metric j, so they follow the axes
      // of its own ball.
      for (int c = 0; c < 3; ++c) s.w[c] = d[0] * vec[c] + d[1] * vec[3 + c] + d[2] * vec[6 + c];
      // A metric measures w and -w alike, so the half with z below 0 adds nothing.
      if (s.w[2] < 0.0) continue;
      const double q = len2(j, s.w);
      // Written as a negation so that a NaN length is refused along with zero and negative ones.
      if (!(q > 0.0)) {
        kline("  ## ERROR: cannot intersect metrics if one of them is not positive");
        kprintf("  ## metric %d: %lf %lf %lf %lf %lf %lf\n", j, Mj[0], Mj[1], Mj[2], Mj[3], Mj[4], Mj[5]);
        kprintf("  ## eigenvalues: %lf %lf %lf\n", val[0], val[1], val[2]);
        return 0;
      }
      // Scales the direction onto the unit surface of metric j.
      for (int c = 0; c < 3; ++c) s.p[c] = s.w[c] / std::sqrt(q);
      s.j = j;
      all.push_back(s);
      bool inside = true;
      for (int l = 0; l < n && inside; ++l)
        if (l != j && len2(l, s.p) >= 1.5) inside = false;
      // A sample is kept if each other metric gives it a squared length under 1.5, a length of
      // about 1.22. The margin above 1 keeps samples close to where two surfaces cross.
      if (inside) kept.push_back(s);
    }
  }
  // Every sample cut off by another metric: the samples of all the balls stand for the boundary.
  if (kept.empty()) kept = all;
  // Reached with n = 0, when there is nothing to intersect.
  if (kept.empty()) return 0;
  const int ns = static_cast<int>(kept.size());
  double G = std::numeric_limits<double>::infinity();
  for (const Sample& s : kept) G = std::min(G, s.p[0] * s.p[0] + s.p[1] * s.p[1] + s.p[2] * s.p[2]);
  double Mprev[9] = {}, T[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, Mnew[9] = {};
  // This isotropic metric only serves the change test of the first pass; the iteration itself
  // starts from T, the identity.
  for (int i = 0; i < 9; i += 4) Mprev[i] = 1.0 / G + 0.001;
  std::vector<double> rows(6 * static_cast<std::size_t>(ns)), bounds(static_cast<std::size_t>(ns));
  // The objective is the trace of L in packed order. It equals the logarithm of det exp(L), so a
  // lower trace means a unit ball of larger volume.
  const double cobj[6] = {1, 0, 0, 1, 0, 1};
  for (int pass = 1; pass <= 50; ++pass) {
    double Ti[9];
    if (!InvMat3D(T, Ti)) return 0;
    double Gp = std::numeric_limits<double>::infinity();
    for (int k = 0; k < ns; ++k) {
      const Sample& s = kept[k];
      double x[3], y[3];
      // T is the square root of the current metric. The direction is taken back to real space,
      // scaled to the unit surface of the metric it came from, and returned to the frame where the
      // current ball is the unit sphere.
      for (int r = 0; r < 3; ++r) x[r] = Ti[3 * r] * s.w[0] + Ti[3 * r + 1] * s.w[1] + Ti[3 * r + 2] * s.w[2];
      const double q = std::sqrt(len2(s.j, x));
      for (int r = 0; r < 3; ++r) y[r] = (T[3 * r] * x[0] + T[3 * r + 1] * x[1] + T[3 * r + 2] * x[2]) / q;
      double* row = &rows[6 * static_cast<std::size_t>(k)];
      // Coefficients of y^T L y for the six packed unknowns; mixed terms count twice.
      row[0] = y[0] * y[0], row[1] = 2 * y[0] * y[1], row[2] = 2 * y[0] * y[2];
      row[3] = y[1] * y[1], row[4] = 2 * y[1] * y[2], row[5] = y[2] * y[2];
      const double n2 = y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
      // For y = (0.5, 0, 0), n2 is 0.25 and the bound is about 0.3476, so L11 must reach 1.390.
      // Then exp(L11) is about 4.016 and y gets squared length 1.004, just outside the ball.
      bounds[k] = 0.001 - n2 * std::log(n2);
      Gp = std::min(Gp, n2);
    }
    // The start t times the identity meets each constraint: with n2 at least Gp, t * n2 is at
    // least 0.001 - n2 * log(n2).
    const double t = 0.001 / Gp + 0.001 - std::log(Gp);
    const double x0[6] = {t, 0, 0, t, 0, t};
    double L[6] = {};
    Simplexe(ns, 6, rows.data(), bounds.data(), cobj, x0, L);
    double val[3], R[9], E[9], TE[9];
    if (!eigen_full(L, val, R)) return 0;
    for (double& v : val) v = std::exp(v);
    if (!rebuild(R, val, E)) return 0;
    // Mnew = T exp(L) T brings the correction back to real space and stays symmetric.
    MatProd3D(T, E, TE);
    MatProd3D(TE, T, Mnew);
    double pm[6];
    packed(Mnew, pm);
    if (!eigen_full(pm, val, R) || !(val[0] > 0.0)) return 0;
    // The new square root becomes the frame of the next pass, which is why Mnew must be positive
    // definite.
    for (double& v : val) v = std::sqrt(v);
    if (!rebuild(R, val, T)) return 0;
    // Fifty passes count as success even if the last change is still above 0.001.
    if (pass == 50 || frob(Mnew, Mprev) <= 0.001) break;
    std::copy(Mnew, Mnew + 9, Mprev);
  }
  out[0] = Mnew[0], out[1] = Mnew[3], out[2] = Mnew[6], out[3] = Mnew[4], out[4] = Mnew[7], out[5] = Mnew[8];
  return 1;
}

int qwk_MetricPush(int n, const Polynomial P, const double* Min, double* Mout, double hmax) {
  // Mout starts as a copy, so an early return or a loop that never runs hands back the input
  // metric.
  for (int e = 0; e < 6; ++e) Mout[e] = Min[e];
  std::vector<double> pts(3 * (201 * 200 + 2));
  std::vector<int> tri(3 * (2 * 201 * 200));
  int np = 0, nt = 0;
  const double id[6] = {1, 0, 0, 1, 0, 1};
  // The sphere mesh of the identity metric serves as a dense set of directions; tri is needed only
  // by the call.
  VisuMetric3(id, pts.data(), tri.data(), np, nt, 200, 200);
  for (int i = 0; i < np; ++i) {
    double* u = &pts[3 * i];
    const double e = EvalPolHorner(3, n, P, u);
    // P is treated as homogeneous of degree n, so this factor moves the point to where |P| = 1:
    // with n = 3 and a value of 8 it is 0.5. The cap keeps directions where P vanishes finite.
    const double f = e == 0.0 ? 2.0 * hmax : std::min(2.0 * hmax, std::pow(std::abs(e), -1.0 / n));
    for (int c = 0; c < 3; ++c) u[c] *= f;
  }
  double val[3], V[9];
  if (!eigen_full(Min, val, V) || !(val[0] > 0.0)) return 0;
  double h[3];
  for (int q = 0; q < 3; ++q) h[q] = 1.0 / std::sqrt(val[q]);
  double o = std::max({h[0], h[1], h[2]});
  // Index of the axis with the largest size, the only one changed below.
  const int push = (h[2] > h[0] && h[2] > h[1]) ? 2 : h[1] > h[0] ? 1 : 0;
  double M[9];
  full(Min, M);
  // Returns the smallest length of a surface point in the current M and stores its index. If no
  // length compares as smaller, infinity comes back and the loop below does not start.
  auto closest = [&](int& a) {
    double u = std::numeric_limits<double>::infinity();
    for (int i = 0; i < np; ++i) {
      const double* x = &pts[3 * i];
      double s = 0.0;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s += x[r] * M[3 * r + c] * x[c];
      const double L = std::sqrt(s);
      if (L < u) u = L, a = i;
    }
    return u;
  };
  int a = 0;
  double u = closest(a);
  bool ran = false;
  for (int pass = 0; pass < 1000 && u > 0.8 && u <= 1.001 && o < hmax; ++pass) {
    const double* xa = &pts[3 * a];
    // The step is negative when the closest point lies inside the ball and positive when outside.
    // A point at distance 2 with length 0.9 gives 2 * (1 - 1/0.9), about -0.22.
    const double step = std::sqrt(xa[0] * xa[0] + xa[1] * xa[1] + xa[2] * xa[2]) * (1.0 - 1.0 / u);
    // The size no longer changes (the closest point lies on the pushed axis at length 1): done.
    if (!(std::abs(step) > 1e-12 * o)) break;
    o += step;
    val[push] = 1.0 / (o * o);
    // A failed rebuild leaves M at the last good metric, which is then stored if any pass
    // succeeded.
    if (!rebuild(V, val, M)) break;
    ran = true;
    u = closest(a);
  }
  if (ran) packed(M, Mout);
  return 1;
}

namespace {

// The log-metric iteration shared by the random and degree-1 drivers, on the scaled polynomial Q
// (degree m, three variables) and K unit directions. `s_of` gives the start value of the program
// from rmin. Returns false when a decomposition fails.
struct LogIteration {
  int m;
  Polynomial Q;
  double hmax;
  double size(const double* w) const {
    const double e = std::abs(EvalPolHorner(3, m, Q, w));
    // Factor f for which |Q(f w)| = 1; w need not be a unit vector. Where Q vanishes the reach is
    // unlimited and hmax stands in.
    return e > 0.0 ? std::pow(e, -1.0 / m) : hmax;
  }
};

// One pass: from S (full, its square root metric) to Mnew, new S and the largest size h.
template <class SOf>
bool log_pass(const LogIteration& it, const std::vector<double>& dirs, double* S, double* Mnew, double& h, SOf s_of) {
  const int K = static_cast<int>(dirs.size() / 3);
  double T[9];
  // S is the square root of the current metric, T its inverse; the directions are drawn in the
  // frame of S and taken to real space by T.
  if (!InvMat3D(S, T)) return false;
  std::vector<double> w(dirs.size()), hw(static_cast<std::size_t>(K)), rows(6 * static_cast<std::size_t>(K)),
      bounds(static_cast<std::size_t>(K));
  double hmin = std::numeric_limits<double>::infinity();
  for (int i = 0; i < K; ++i) {
    for (int r = 0; r < 3; ++r)
      w[3 * i + r] = T[3 * r] * dirs[3 * i] + T[3 * r + 1] * dirs[3 * i + 1] + T[3 * r + 2] * dirs[3 * i + 2];
    hw[i] = it.size(&w[3 * i]);
    hmin = std::min(hmin, hw[i]);
  }
  // Reaches are cut at 1000 times the smallest one, so that nearly flat directions do not spread
  // the coefficients over too many magnitudes.
  const double thr = 1000.0 * hmin;
  double rmin = std::numeric_limits<double>::infinity();
  for (int i = 0; i < K; ++i) {
    const double f = std::min(hw[i], thr);
    double v[3];
    for (int r = 0; r < 3; ++r)
      v[r] = f * (S[3 * r] * w[3 * i] + S[3 * r + 1] * w[3 * i + 1] + S[3 * r + 2] * w[3 * i + 2]);
    const double nn = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    rmin = std::min(rmin, nn);
    double* row = &rows[6 * static_cast<std::size_t>(i)];
    // This program stores the diagonal first, unlike the packed metrics, so the objective and
    // start vector below are (1,1,1,0,0,0) and (s,s,s,0,0,0).
    row[0] = v[0] * v[0], row[1] = v[1] * v[1], row[2] = v[2] * v[2];
    row[3] = 2 * v[0] * v[1], row[4] = 2 * v[0] * v[2], row[5] = 2 * v[1] * v[2];
    // Same logarithmic bound as in qwk_MetricIntersect, written with the length instead of its
    // square, with a margin of 0.0001.
    bounds[i] = 0.0001 - 2.0 * nn * nn * std::log(nn);
  }
  // The start must satisfy the constraints at the shortest vector; each driver supplies its own
  // formula for that.
  const double s = s_of(rmin);
  const double x0[6] = {s, s, s, 0, 0, 0}, cobj[6] = {1, 1, 1, 0, 0, 0};
  double L[6] = {};
  Simplexe(K, 6, rows.data(), bounds.data(), cobj, x0, L);
  // L packed diagonal first: (L11, L22, L33, L12, L13, L23).
  const double lm[6] = {L[0], L[3], L[4], L[1], L[5], L[2]};
  double val[3], R[9], E[9], SE[9];
  if (!eigen_full(lm, val, R)) return false;
  for (double& v : val) v = std::exp(v);
  if (!rebuild(R, val, E)) return false;
  MatProd3D(S, E, SE);
  MatProd3D(SE, S, Mnew);
  double V[9], D[9];
  // D is ordered from low to high, so a positive first entry makes the roots and sizes below
  // valid.
  if (!Eig3DJacobi(Mnew, V, D) || !(D[0] > 0.0)) return false;
  const double mu[3] = {D[0], D[4], D[8]};
  h = 0.0;
  for (double x : mu) h = std::max(h, 1.0 / std::sqrt(x));
  const double sq[3] = {std::sqrt(mu[0]), std::sqrt(mu[1]), std::sqrt(mu[2])};
  return rebuild(V, sq, S);
}

void null3(double* out, double hmax) {
  // Isotropic metric whose size is hmax in each direction: hmax = 2 puts 0.25 on the diagonal.
  const double v = 1.0 / (hmax * hmax);
  out[0] = v, out[1] = out[2] = 0.0, out[3] = v, out[4] = 0.0, out[5] = v;
}

Polynomial scaled_copy(int m, const Polynomial Q, double maxc) {
  Polynomial c = AllocPol3D(m);
  for (int i = 0; i <= m; ++i)
    for (int j = 0; j <= m - i; ++j)
      for (int l = 0; l <= m - i - j; ++l) c[i][j][l] = Q[i][j][l] / maxc;
  return c;
}

// Frees its polynomial on each way out of the drivers. Copying it would free twice, so
// LogIteration takes the bare polynomial and must not outlive the holder.
struct Pol3 {
  int m;
  Polynomial p;
  ~Pol3() { FreePol3D(m, p); }
};

}  // namespace

int qwk_RandomSimplex(int m, const Polynomial Q, double* out, int niter, int ntrials, double* trials, double hmax,
                      int K, std::uint32_t& seed) {
  const double maxc = max_coef(m, Q);
  // With no nonzero coefficient nothing limits the size, so the result is the isotropic metric of
  // size hmax and trials stays untouched.
  if (!(maxc > 0.0) || m < 1 || ntrials < 1 || K < 1) {
    null3(out, hmax);
    return std::isfinite(maxc) ? 1 : 0;
  }
  Pol3 q{m, scaled_copy(m, Q, maxc)};
  const LogIteration it{m, q.p, hmax};
  auto next = [&] {
    // The generator's state lives in the caller's seed: the same start value repeats the same
    // directions, and a later call continues the sequence.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed / 65536u) % 32768u);
  };
  std::vector<double> dirs(3 * static_cast<std::size_t>(K));
  for (int tr = 0; tr < ntrials; ++tr) {
    for (int i = 0; i < K; ++i) {
      const int r1 = next(), r2 = next();
      // The remainders pick one of 10000 steps over the full turn and over the half turn from pole
      // to pole: r1 = 2500 gives a quarter turn, r2 = 5000 the equator.
      const double th = (r1 % 10000) * 0.00062831853072, ph = (r2 % 10000) * 0.00031415926536 - 1.5707963268;
      dirs[3 * i] = std::cos(ph) * std::cos(th), dirs[3 * i + 1] = std::cos(ph) * std::sin(th),
               dirs[3 * i + 2] = std::sin(ph);
    }
    double h0 = std::numeric_limits<double>::infinity();
    for (int i = 0; i < K; ++i) h0 = std::min(h0, it.size(&dirs[3 * i]));
    double S[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, Mprev[9] = {}, Mnew[9] = {};
    for (int i = 0; i < 9; i += 4) Mprev[i] = 1.0 / (h0 * h0);
    double h = h0, change = 1.0;
    int passes = 0;
    auto s_of = [](double r) { return 0.0001 / (r * r) + 0.0001 - 2.0 * std::log(r); };
    // Stops once the largest size exceeds hmax, the passes run out or the metric settles. If the
    // first h0 is already too large no pass is made.
    while (h <= hmax && passes < niter && change > 1e-4) {
      if (!log_pass(it, dirs, S, Mnew, h, s_of)) return 0;
      ++passes;
      change = frob(Mprev, Mnew);
      std::copy(Mnew, Mnew + 9, Mprev);
    }
    double M[6];
    if (passes == 0) {
      null3(M, h0 > hmax ? hmax : h0);
    } else {
      packed(Mnew, M);
      if (h > hmax) {
        double val[3], R[9];
        if (!eigen_full(M, val, R)) return 0;
        // Raises the eigenvalues of axes that reach hmax or more, shortening those axes to hmax
        // and keeping the others.
        for (double& v : val)
          if (1.0 / std::sqrt(v) >= hmax) v = 1.0 / (hmax * hmax);
        double F[9];
        if (!rebuild(R, val, F)) return 0;
        packed(F, M);
      }
    }
    // Dividing Q by maxc stretches sizes by maxc^(1/m), and a metric goes as size^-2. With maxc =
    // 8 and m = 3 the factor is 4.
    const double back = std::pow(maxc, 2.0 / m);
    for (int e = 0; e < 6; ++e) trials[6 * tr + e] = M[e] * back;
  }
  // Each trial saw only its own K directions; the intersection combines the limits of all of them.
  // trials must hold 6 * ntrials doubles.
  return qwk_MetricIntersect(ntrials, trials, out);
}

int qwk_simplexP1(int m, const Polynomial H, double* out, int niter, double hmax) {
  // Symmetric matrix of the quadratic part of H. A mixed coefficient is split between two entries,
  // so 4xy gives 2 in each.
  const double A[9] = {H[2][0][0],     H[1][1][0] / 2, H[1][0][1] / 2, H[1][1][0] / 2, H[0][2][0],
                       H[0][1][1] / 2, H[1][0][1] / 2, H[0][1][1] / 2, H[0][0][2]};
  double V[9], D[9], absA[9];
  if (!Eig3DJacobi(A, V, D)) return 0;
  // Taking absolute eigenvalues turns an indefinite form into one that bounds it: 3, -2, 1 become
  // 3, 2, 1.
  const double ad[3] = {std::abs(D[0]), std::abs(D[4]), std::abs(D[8])};
  if (!rebuild(V, ad, absA)) return 0;
  Pol3 form{m, AllocPol3D(m)};
  if (m >= 2) {
    form.p[2][0][0] = absA[0], form.p[0][2][0] = absA[4], form.p[0][0][2] = absA[8];
    // Back to polynomial coefficients, where the two equal off-diagonal entries are joined again.
    form.p[1][1][0] = 2 * absA[1], form.p[1][0][1] = 2 * absA[2], form.p[0][1][1] = 2 * absA[5];
  }
  const double maxc = max_coef(m, form.p);
  if (!(maxc > 1e-300)) {
    null3(out, hmax);
    return std::isfinite(maxc) ? 1 : 0;
  }
  Pol3 q{m, scaled_copy(m, form.p, maxc)};
  const LogIteration it{m, q.p, hmax};
  std::vector<double> dirs;
  for (const auto& d : qwk_msh_crd)
    if (d[2] > 0.0) dirs.insert(dirs.end(), d, d + 3);
  const int K = static_cast<int>(dirs.size() / 3);
  double h0 = std::numeric_limits<double>::infinity();
  for (int i = 0; i < K; ++i) h0 = std::min(h0, it.size(&dirs[3 * i]));
  double S[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, Mprev[9] = {}, Mnew[9] = {};
  for (int i = 0; i < 9; i += 4) Mprev[i] = 1.0 / (h0 * h0);
  double M[6];
  null3(M, h0);  // the start metric, also the result without a pass
  if (h0 <= hmax) {
    double h = h0, change = 1.0;
    int passes = 0;
    // Evaluates the start at half the smallest length, which puts it further inside the
    // constraints than rmin itself would.
    auto s_of = [](double r) { return 0.0001 / (r * r / 4) - 2.0 * std::log(r / 2); };
    while (passes < niter && change > 1e-4) {
      if (!log_pass(it, dirs, S, Mnew, h, s_of)) return 0;
      ++passes;
      packed(Mnew, M);
      if (h < hmax) {
        // Mprev moves forward only while the sizes stay below hmax, so it holds the last metric
        // under the limit.
        change = frob(Mprev, Mnew);
        std::copy(Mnew, Mnew + 9, Mprev);
      } else {
        change = 0.0;
      }
    }
    // The pass that went beyond hmax is dropped in favour of that metric, or of the isotropic
    // start if it was the first pass.
    if (h > hmax) packed(Mprev, M);
  }
  const double back = std::pow(maxc, 2.0 / m);
  for (int e = 0; e < 6; ++e) out[e] = M[e] * back;
  return 1;
}
