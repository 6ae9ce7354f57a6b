/*
 * Turns a polynomial error model into a symmetric metric whose unit ball is made as large as a set
 * of sampled directions allows. qwk_simplex scales the model, samples it along fixed directions
 * and makes each sample a linear constraint on the logarithm of the metric. Simplexe solves that
 * linear program, the exponential of its result updates the metric, and the next round samples in
 * the space where the new metric is round. Metrics pass between the helpers as packed upper
 * triangles, (xx, xy, yy) or (xx, xy, xz, yy, yz, zz).
 */
#include "highorder/qwk_simplex.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

// Directions (cos a, sin a) for a from 0 to 180 degrees in steps of 9. The row count is tied to m
// = 21 in qwk_simplex.
const double qwk_msh_crd2[21][2] = {{1, 0},
                                    {0.9876883, 0.1564345},
                                    {0.9510565, 0.309017},
                                    {0.8910065, 0.4539905},
                                    {0.809017, 0.5877853},
                                    {0.7071068, 0.7071068},
                                    {0.5877853, 0.809017},
                                    {0.4539905, 0.8910065},
                                    {0.309017, 0.9510565},
                                    {0.1564345, 0.9876883},
                                    {6.123234e-17, 1},
                                    {-0.1564345, 0.9876883},
                                    {-0.309017, 0.9510565},
                                    {-0.4539905, 0.8910065},
                                    {-0.5877853, 0.809017},
                                    {-0.7071068, 0.7071068},
                                    {-0.809017, 0.5877853},
                                    {-0.8910065, 0.4539905},
                                    {-0.9510565, 0.309017},
                                    {-0.9876883, 0.1564345},
                                    {-1, 1.224647e-16}};

// Directions of nearly unit length spread around the sphere; the row count is tied to m = 60 in
// qwk_simplex, which measures the norm of each scaled sample instead of taking the length as 1.
const double qwk_msh_crd[60][3] = {
    {-0.4607407983348, -0.1922228510291, -0.8651278780883},  {-0.2604860367643, -0.6303956241945, -0.7302200504553},
    {-0.03696031840786, -0.9216064030306, -0.3841341909167}, {-0.496997945977, -0.8011787369838, -0.330310182953},
    {-0.8504954648229, -0.5031660626632, -0.1497338575219},  {-0.6049746349398, -0.7817880851993, 0.142795843011},
    {-0.6241181496657, -0.275835690901, 0.7296913171956},    {-0.801897019144, -0.4812559258823, 0.3530774882443},
    {-0.9792532521102, -0.1759957465711, 0.09229504283265},  {-0.2268628094681, -0.2269182357851, 0.9463878798131},
    {-0.3871081575001, -0.6844597749328, 0.6161539055657},   {0.1685653827249, -0.9839765727621, 0.03311923986496},
    {0.09279993335636, -0.5997344807904, 0.7932317056304},   {0.7919859183291, -0.4875166044503, 0.3646725015794},
    {0.9562278044249, -0.1873922634679, 0.2199015447258},    {0.4843530153937, -0.2509068971119, 0.8370569827845},
    {0.1589290303216, -0.6054178915755, -0.7787205035061},   {0.4488929530487, -0.3033241576306, -0.8394758601473},
    {0.1089433423976, -0.10775959684, -0.9872027558084},     {0.6069953529769, 0.1183286131096, -0.7844898490168},
    {0.7252922641738, -0.4228895307172, -0.5418523345012},   {0.8285501677868, -0.5487608556198, -0.1003190890948},
    {0.9869449644209, 0.02682764159171, -0.1507672856094},   {0.8027866864879, 0.4651300608913, -0.3701764612699},
    {0.4791550063806, 0.656992621508, -0.580220186752},      {0.2821944297931, 0.4057283222163, -0.8682118499922},
    {-0.03799569474064, 0.7665761499622, -0.6396452090452},  {0.3949378422796, 0.9059435156782, -0.1483259995441},
    {0.386232399187, 0.4598959694809, 0.7986881306463},      {0.9242218625644, 0.2347667035464, 0.2994509072974},
    {0.7805772129962, 0.6200874920268, 0.06234644340076},    {0.3446586304681, 0.8300773941009, 0.4368587497802},
    {-0.0313532830546, 0.9494740048073, 0.3087540940381},    {-0.4076968877469, 0.8975625324197, 0.1623424070539},
    {-0.4508365847436, 0.6999526839626, 0.55390668354},      {-0.1243840144741, 0.5996954958685, 0.7891611245478},
    {-0.8667683797307, 0.02766464048892, 0.4956013134388},   {-0.7657998847048, 0.6202328172654, 0.1626974396085},
    {-0.5163084418226, 0.8312687122903, -0.2059561139418},   {-0.9105877581747, -0.05844088351276, -0.4068137159707},
    {-0.8431875755936, 0.4555760265518, -0.2824529287094},   {-0.3828164406296, 0.3887023296224, -0.8367932598015},
    {-0.7143092860219, 0.2064653829523, -0.6674134913511},   {-0.5206756257337, 0.6474132878077, -0.5560888924988},
    {0.4571464330488, -0.8199060670315, -0.3411226228335},   {-0.06783725343132, 0.977752107124, -0.1960913595607},
    {0.06147755372701, -0.8770096279364, 0.4744781973839},   {0.8579281272921, -0.00158895339383, -0.5125910505963},
    {0.1483016397175, 0.1528802683129, 0.9758172874701},     {-0.1125668795849, 0.2417801528688, -0.9627067312044},
    {-0.4436416658294, 0.1779653298988, 0.8774004525792},    {-0.6920032098621, -0.4367152189117, -0.5736979004001},
    {0.6849630267271, 0.5202885458646, 0.5082210851908},     {0.7250200915906, -0.002332760737899, 0.6871867349598},
    {-0.712782726492, 0.4140081091912, 0.5651401398171},     {-0.2545259778367, -0.9588249505843, 0.1166367377302},
    {0.1475675735225, -0.2359416012642, 0.959415692234},     {0.5089470506663, -0.5979521837227, 0.6177943214928},
    {-0.9706164699264, 0.2272957943527, 0.06814891619827},   {0.5176047822591, -0.8321360700479, 0.1972206974681},
};

// Modes 2 and 3 sum n quadratics, each weighted by powers of |x|, |y| and |z| from its exponent
// triple. The quadratics keep their sign, so the sum can be negative. These modes read x[2] even
// for dim 2, so x needs three values. With exponents (1, 0, 0) and the quadratic y^2, the point
// (-2, 3, 0) gives 2 * 9 = 18.
double qwk_evalf(int dim, int mode, const double* x, int k, int n, const int* exponents, const Polynomial* polys) {
  if (mode == 0) return std::abs(EvalPolHorner(dim, k, polys[0], x));
  if (mode != 2 && mode != 3) {
    kline("  ## ERROR: qwk_evalf: invalid polynomial mode");
    return 0.0;
  }
  const double ax = std::abs(x[0]), ay = std::abs(x[1]), az = std::abs(x[2]);
  double s = 0.0;
  for (int f = 0; f < n; ++f) {
    double w = 1.0;
    for (int e = 0; e < exponents[3 * f]; ++e) w *= ax;
    for (int e = 0; e < exponents[3 * f + 1]; ++e) w *= ay;
    for (int e = 0; e < exponents[3 * f + 2]; ++e) w *= az;
    s += w * EvalPolHorner(dim, 2, polys[f], x);
  }
  return s;
}

int qwk_Eigen(int dim, const double* metric, double* eigenvalues, double* eigenvectors) {
  if (dim == 2) return eigen2_(metric, eigenvalues, eigenvectors) == 0 ? 1 : 0;
  if (dim == 3) {
    int ierr = 0;
    eigen3e_(metric, eigenvalues, eigenvectors, ierr);
    return ierr == 0 ? 1 : 0;
  }
  kprintf("  ##ERROR : qwk_Eigen : invalid dimension");
  return 0;
}

// Sums val[q] times the outer product of vector q with itself, vector q starting at vec[dim * q].
// With orthonormal eigenvectors, passing the exp or sqrt of the eigenvalues gives the exponential
// or square root of the matrix, which is how qwk_simplex uses it. Another dimension leaves metric
// untouched.
void qwk_GetMetric(int dim, const double* val, const double* vec, double* metric) {
  if (dim == 2) {
    metric[0] = metric[1] = metric[2] = 0.0;
    for (int q = 0; q < 2; ++q) {
      const double a = vec[2 * q], b = vec[2 * q + 1];
      metric[0] += val[q] * a * a, metric[1] += val[q] * a * b, metric[2] += val[q] * b * b;
    }
  } else if (dim == 3) {
    constexpr int pr[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int e = 0; e < 6; ++e) {
      metric[e] = 0.0;
      for (int q = 0; q < 3; ++q) metric[e] += val[q] * vec[3 * q + pr[e][0]] * vec[3 * q + pr[e][1]];
    }
  }
}

namespace {

void full3(const double* p, double* a) {
  a[0] = p[0], a[1] = p[1], a[2] = p[2];
  a[3] = p[1], a[4] = p[3], a[5] = p[4];
  a[6] = p[2], a[7] = p[4], a[8] = p[5];
}

}  // namespace

// Computes A B A, which is symmetric, so three values describe it. The inputs are copied first, so
// out may be A or B. A = (2, 0, 1) and B = (1, 3, 5) give (4, 6, 5).
void qwk_MetProd2(const double* A, const double* B, double* out) {
  const double a[2][2] = {{A[0], A[1]}, {A[1], A[2]}}, b[2][2] = {{B[0], B[1]}, {B[1], B[2]}};
  double ab[2][2] = {};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) ab[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
  out[0] = out[1] = out[2] = 0.0;
  out[0] = ab[0][0] * a[0][0] + ab[0][1] * a[1][0];
  out[1] = ab[0][0] * a[0][1] + ab[0][1] * a[1][1];
  out[2] = ab[1][0] * a[0][1] + ab[1][1] * a[1][1];
}

void qwk_MetProd3(const double* A, const double* B, double* out) {
  double a[9], b[9], ab[9];
  full3(A, a), full3(B, b);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ab[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  constexpr int pr[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
  for (int e = 0; e < 6; ++e) {
    const int i = pr[e][0], j = pr[e][1];
    out[e] = ab[3 * i] * a[j] + ab[3 * i + 1] * a[3 + j] + ab[3 * i + 2] * a[6 + j];
  }
}

// Sets up the minimum of c.x under A x >= b, with x = x0 + p - q and p, q >= 0 because simplex
// variables cannot be negative. Each constraint becomes A (p - q) - s = r with r = b - A x0. As r
// <= 0, the choice p = q = 0, s = -r is a ready starting point, which is why an inadmissible x0 is
// refused.
int qwk_simplextableau(int m, int u, const double* A, const double* b, const double* c, const double* x0,
                       std::vector<double>& t, std::vector<int>& basic) {
  std::vector<double> r(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    double s = b[i];
    for (int j = 0; j < u; ++j) s -= A[static_cast<std::size_t>(i) * u + j] * x0[j];
    r[i] = s;
    if (s > 0.0) {
      kprintf("##ERROR : constraint1 %4d x0 is not an admissible point1 %lg must be <= 0 \n", i, s);
      return 0;
    }
  }
  // Tableau of m + 1 rows: (A | -A | -I | r), the reduced costs (c | -c | 0 | 0) last.
  const int nc = 2 * u + m, w = nc + 1;
  t.assign(static_cast<std::size_t>(m + 1) * w, 0.0);
  basic.assign(static_cast<std::size_t>(m), 0);
  auto at = [&](int i, int j) -> double& { return t[static_cast<std::size_t>(i) * w + j]; };
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < u; ++j) {
      at(i, j) = A[static_cast<std::size_t>(i) * u + j];
      at(i, u + j) = -A[static_cast<std::size_t>(i) * u + j];
    }
    // A starting basic variable has coefficient -1, so its value is rhs / coefficient: r = -2
    // means a surplus of 2. The sign test in Simplexe's choice of row depends on this.
    at(i, 2 * u + i) = -1.0;
    at(i, nc) = r[i];
    basic[i] = 2 * u + i;
  }
  for (int j = 0; j < u; ++j) at(m, j) = c[j], at(m, u + j) = -c[j];
  return 1;
}

// Writes x only after a pivot whose point passes the check at the end of the loop, so x holds the
// latest such point. If x0 is already optimal, x keeps what the caller put there and the return is
// still 1; 0 comes only from a refused x0.
int Simplexe(int m, int u, const double* A, const double* b, const double* c, const double* x0, double* x) {
  const int nc = 2 * u + m, w = nc + 1;
  std::vector<double> t;
  std::vector<int> basic;
  if (!qwk_simplextableau(m, u, A, b, c, x0, t, basic)) return 0;
  auto at = [&](int i, int j) -> double& { return t[static_cast<std::size_t>(i) * w + j]; };

  auto entering = [&](double& d) {
    int col = -1;
    d = 0.0;
    for (int j = 0; j < nc; ++j) {
      const double v = at(m, j);
      // Picks the most negative reduced cost, the lowest column on a tie. The -1e-7 margin keeps
      // rounding noise from starting another pivot, and a NaN fails the comparisons.
      if (v > -1e40 && v < -1e-7 && (col < 0 || v < d)) col = j, d = v;
    }
    return col;
  };
  std::vector<double> trial(static_cast<std::size_t>(u));
  std::vector<int> nzcol(static_cast<std::size_t>(w));
  double d = 0.0;
  int col = entering(d);
  // The limit of 200 ends a degenerate program that would otherwise cycle.
  for (int pivots = 0; col >= 0 && pivots < 200; ++pivots) {
    // Leaving row. Entries below 1e-13 of the column's largest are rounding residues (samples along
    // an axis carry them): taken as 0, so that no such entry becomes a pivot.
    double colmax = 0.0;
    for (int i = 0; i < m; ++i) colmax = std::max(colmax, std::abs(at(i, col)));
    const double tiny = 1e-13 * colmax;
    auto entry = [&](int i) {
      const double e = at(i, col);
      return std::abs(e) <= tiny ? 0.0 : e;
    };
    int row = -1;
    double best = 0.0;
    auto ratio = [&](int i) {
      const double e = entry(i), rhs = at(i, nc);
      return (e == 0.0 || rhs == 0.0) ? 0.0 : rhs / e;
    };
    // Starts from the largest ratio so that the next loop has a bound to lower towards the
    // smallest positive one: ratios 3, -1, 2 give 3 here and 2 there.
    for (int i = 0; i < m; ++i) {
      const double q = ratio(i);
      if (row < 0 || q > best) row = i, best = q;
    }
    for (int i = 0; i < m; ++i) {
      const double q = ratio(i), e = entry(i);
      if (q > 0.0 && q < best && e != 0.0) row = i, best = q;
      // A gain |d| * q below 1e-7 counts as a zero step. The first such row whose entry shares the
      // sign of its basic coefficient leaves at once, since its basic variable would turn negative
      // as the entering one grows.
      if (std::abs(d) * q < 1e-7 && e != 0.0 && ((e > 0.0) == (at(i, basic[i]) > 0.0))) {
        row = i, best = q;
        break;
      }
    }
    const double piv = entry(row);
    if (piv == 0.0) break;  // unbounded program: nothing left to gain safely
    // The pivot row's non-zero entries only: most of the tableau's columns are unit columns.
    int nnz = 0;
    for (int j = 0; j <= nc; ++j) {
      // The pivot entry becomes exactly 1, so subtracting f times this row clears the column in
      // the other rows, cost row m included.
      at(row, j) /= piv;
      if (at(row, j) != 0.0) nzcol[nnz++] = j;
    }
    for (int i = 0; i <= m; ++i) {
      if (i == row) continue;
      const double f = at(i, col);
      if (f == 0.0) continue;
      double* ri = &at(i, 0);
      const double* rp = &at(row, 0);
      for (int q = 0; q < nnz; ++q) ri[nzcol[q]] -= f * rp[nzcol[q]];
    }
    basic[row] = col;
    col = entering(d);
    // Current point: basic variables at rhs / coefficient, the others 0.
    for (int j = 0; j < u; ++j) trial[j] = x0[j];
    for (int i = 0; i < m; ++i) {
      const int v = basic[i];
      if (v >= 2 * u) continue;
      const double val = at(i, nc) / at(i, v);
      if (v < u)
        trial[v] += val;
      else
        trial[v - u] -= val;
    }
    // Tests the point against the caller's A and b and not the tableau, where rounding builds up
    // from pivot to pivot. The negated comparison also rejects NaN.
    bool admissible = true;
    for (int i = 0; i < m && admissible; ++i) {
      double s = b[i];
      for (int j = 0; j < u; ++j) s -= A[static_cast<std::size_t>(i) * u + j] * trial[j];
      if (!(s <= 1e-10)) admissible = false;
    }
    if (!admissible) break;
    for (int j = 0; j < u; ++j) x[j] = trial[j];
  }
  return 1;
}

namespace {

// One copy of the caller's records, scaled by 1/cmax, released with the call.
struct ScaledModel {
  int dim, deg, n;
  std::vector<Polynomial> pol;
  ScaledModel(int d, int k, int cnt) : dim(d), deg(k), n(cnt), pol(static_cast<std::size_t>(cnt), nullptr) {
    for (auto& p : pol) p = AllocPol(dim, deg);
  }
  ~ScaledModel() {
    for (auto& p : pol) FreePol(dim, deg, p);
  }
  ScaledModel(const ScaledModel&) = delete;
  ScaledModel& operator=(const ScaledModel&) = delete;
};

// Passes coefficients by reference in one fixed order, so a callback may write them, or keep
// addresses that match a second walk entry for entry, as the scaled copy in qwk_simplex needs. A
// dim other than 2 is walked as 3.
template <class F>
void each_coef(int dim, int k, Polynomial P, F&& f) {
  if (dim == 2) {
    for (int i = 0; i <= k; ++i)
      for (int j = 0; j <= k - i; ++j) f(P[0][i][j]);
  } else {
    for (int i = 0; i <= k; ++i)
      for (int j = 0; j <= k - i; ++j)
        for (int l = 0; l <= k - i - j; ++l) f(P[i][j][l]);
  }
}

// Prints the caller's unscaled records. The entry-by-entry list in modes 2 and 3 also shows the
// small terms that PrintPol leaves out.
void dump_model(int dim, int k, int n, const Polynomial* polys, const int* exponents, int mode, const double* val,
                const double* metric) {
  const int nm = dim == 2 ? 3 : 6;
  char line[512];
  int p = std::snprintf(line, sizeof line, "  NEGATIVE EIGENVALUES ");
  for (int q = 0; q < dim; ++q) p += std::snprintf(line + p, sizeof line - p, "%lg ", val[q]);
  kprintf("%s\n", line);
  p = std::snprintf(line, sizeof line, "  Metric ");
  for (int e = 0; e < nm; ++e) p += std::snprintf(line + p, sizeof line - p, "%lg ", metric[e]);
  kprintf("%s\n", line);
  if (mode == 0) {
    kline("  Polynomial");
    PrintPol(dim, k, polys[0]);
    return;
  }
  kline("  Polynomials");
  for (int f = 0; f < n; ++f) PrintPol(dim, 2, polys[f]);
  kline("  DEBUG");
  for (int f = 0; f < n; ++f) {
    if (dim == 2) {
      constexpr int ij[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {2, 0}};
      for (const auto& e : ij) kprintf("  redPol[%d][0][%d][%d] = %lg;\n", f, e[0], e[1], polys[f][0][e[0]][e[1]]);
    } else {
      constexpr int ijl[10][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 0}, {0, 1, 1},
                                  {0, 2, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {2, 0, 0}};
      for (const auto& e : ijl)
        kprintf("  redPol[%d][%d][%d][%d] = %lg;\n", f, e[0], e[1], e[2], polys[f][e[0]][e[1]][e[2]]);
    }
  }
  kprintf("  int3d  powPol[%d] = {\n", n);
  for (int f = 0; f < n; ++f)
    kprintf(f + 1 < n ? "                      {%d, %d, %d},\n" : "                      {%d, %d, %d} };\n",
            exponents[3 * f], exponents[3 * f + 1], exponents[3 * f + 2]);
}

}  // namespace

// polys holds one record of degree k in mode 0, n quadratics in mode 2 and 3n in mode 3, where all
// 3n are scanned for the scale and the first n are evaluated. A refused dim or mode leaves metric
// as it was; a model that is not finite returns 0 with the isotropic hmax metric.
int qwk_simplex(int dim, int k, int n, const Polynomial* polys, double* metric, int niter, double hmax,
                const int* exponents, int mode) {
  if (dim != 2 && dim != 3) {
    kprintf("  ##ERROR : qwk_Eigen : invalid dimension");
    return 0;
  }
  const int nm = dim == 2 ? 3 : 6;
  const int u = nm;
  // Gives size hmax in every direction: hmax = 2 puts 0.25 on the diagonal. The yy entry sits at
  // index 2 of the packed form in 2D and at 3 in 3D.
  auto null_metric = [&](double* M) {
    const double v = 1.0 / (hmax * hmax);
    for (int e = 0; e < nm; ++e) M[e] = 0.0;
    M[0] = v, M[dim == 2 ? 2 : 3] = v;
    if (dim == 3) M[5] = v;
  };
  // Normalisation.
  int nrec = n, deg = 2;
  if (mode == 0) {
    if (n != 1) {
      kline("  ## ERROR: THERE MUST BE ONLY ONE POLYNOMIAL FOR THIS MODE");
      return 0;
    }
    deg = k;
  } else if (mode == 3) {
    if (dim == 3) {
      kline("  ## ERROR: qwk_simplex: The mode 3 is only valid in dimension 2");
      return 0;
    }
    nrec = 3 * n;
  } else if (mode != 2) {
    kline("  ##ERROR : qwk_simplex : invalid Option number");
    return 0;
  }
  if (k < 1 || n < 0) {
    null_metric(metric);
    return 1;
  }
  double cmax = 0.0;
  bool finite = true;
  for (int f = 0; f < nrec; ++f)
    each_coef(dim, deg, polys[f], [&](double c) {
      // The maximum alone would hide a NaN, because std::max(cmax, NaN) returns cmax; hence the
      // separate flag.
      if (!std::isfinite(c)) finite = false;
      cmax = std::max(cmax, std::abs(c));
    });
  if (!finite) {
    kline("  ## ERROR: qwk_simplex: the error model is not a number");
    null_metric(metric);
    return 0;
  }
  // So small a model sets no limit below hmax, and returning here also keeps the division by cmax
  // away from zero.
  if (cmax <= 1e-12) {
    null_metric(metric);
    return 1;
  }
  const int neval = mode == 0 ? 1 : n;
  ScaledModel model(dim, deg, neval);
  for (int f = 0; f < neval; ++f) {
    std::vector<double*> dst;
    each_coef(dim, deg, model.pol[f], [&](double& c) { dst.push_back(&c); });
    std::size_t e = 0;
    each_coef(dim, deg, polys[f], [&](double c) { *dst[e++] = c / cmax; });
  }
  const Polynomial* mp = model.pol.data();
  // For a model homogeneous of degree k, this is the distance along p at which the error reaches
  // 1: the error at h * p is h^k * e, so h = e^(-1/k). With k = 3 and e = 8 that is 0.5. A zero,
  // negative or NaN error gives hmax.
  auto size_at = [&](const double* p) {
    const double e = qwk_evalf(dim, mode, p, k, neval, exponents, mp);
    return e > 0.0 ? std::pow(e, -1.0 / k) : hmax;
  };

  const int m = dim == 2 ? 21 : 60;
  // Points are three wide in 2D too, with z = 0, because qwk_evalf reads x[2] in modes 2 and 3.
  std::vector<double> dirs(static_cast<std::size_t>(3) * m, 0.0), w(dirs.size()), hw(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i)
    for (int c = 0; c < dim; ++c) dirs[3 * i + c] = dim == 2 ? qwk_msh_crd2[i][c] : qwk_msh_crd[i][c];
  std::vector<double> rows(static_cast<std::size_t>(m) * u), bounds(static_cast<std::size_t>(m));

  // From the second round on, S is the symmetric square root of the current metric; the identity
  // makes the first round sample the plain directions.
  double S[6] = {1, 0, 0, 1, 0, 1};
  if (dim == 2) S[0] = 1, S[1] = 0, S[2] = 1;
  double h = std::numeric_limits<double>::infinity();
  for (int i = 0; i < m; ++i) h = std::min(h, size_at(&dirs[3 * i]));
  null_metric(metric);
  for (int e = 0; e < nm; ++e) metric[e] *= hmax * hmax / (h * h);
  double prev[6] = {};
  for (int e = 0; e < nm; ++e) prev[e] = metric[e];
  double step = 1.0;
  const double cscale = std::pow(cmax, -1.0 / k);
  bool last = false;
  for (int t = 0; t < niter && !last; ++t) {
    if (hmax < h || step <= 0.001) break;
    for (int e = 0; e < nm; ++e) prev[e] = metric[e];
    // T is the inverse of S and symmetric like it, so in 3D the lower entries of inv are neither
    // set nor read.
    double T[6];
    if (dim == 2) {
      const double det = S[0] * S[2] - S[1] * S[1];
      T[0] = S[2] / det, T[1] = -S[1] / det, T[2] = S[0] / det;
    } else {
      double a[9], inv[9];
      full3(S, a);
      const double det =
          a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
      inv[0] = (a[4] * a[8] - a[5] * a[7]) / det;
      inv[1] = (a[2] * a[7] - a[1] * a[8]) / det;
      inv[2] = (a[1] * a[5] - a[2] * a[4]) / det;
      inv[4] = (a[0] * a[8] - a[2] * a[6]) / det;
      inv[5] = (a[2] * a[3] - a[0] * a[5]) / det;
      inv[8] = (a[0] * a[4] - a[1] * a[3]) / det;
      T[0] = inv[0], T[1] = inv[1], T[2] = inv[2], T[3] = inv[4], T[4] = inv[5], T[5] = inv[8];
    }
    auto apply = [&](const double* Msym, const double* p, double* out) {
      if (dim == 2) {
        out[0] = Msym[0] * p[0] + Msym[1] * p[1];
        out[1] = Msym[1] * p[0] + Msym[2] * p[1];
        out[2] = 0.0;
      } else {
        out[0] = Msym[0] * p[0] + Msym[1] * p[1] + Msym[2] * p[2];
        out[1] = Msym[1] * p[0] + Msym[3] * p[1] + Msym[4] * p[2];
        out[2] = Msym[2] * p[0] + Msym[4] * p[1] + Msym[5] * p[2];
      }
    };
    double hmin = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m; ++i) {
      // The directions are even in the space where the current metric is round; T brings them back
      // to the model's own space, where the size is measured.
      apply(T, &dirs[3 * i], &w[3 * i]);
      hw[i] = size_at(&w[3 * i]);
      hmin = std::min(hmin, hw[i]);
    }
    // Where the model nearly vanishes the size grows without use and would badly scale the rows,
    // so it is held to 1000 times the smallest one.
    const double cap = 1000.0 * hmin;
    double rho = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m; ++i) {
      const double f = hw[i] < cap ? hw[i] : cap;
      for (int c = 0; c < 3; ++c) w[3 * i + c] *= f;
      double v[3];
      apply(S, &w[3 * i], v);
      const double nn = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      rho = std::min(rho, nn);
      double* row = &rows[static_cast<std::size_t>(i) * u];
      if (dim == 2) {
        // The row times the packed X equals v^T X v; an off-diagonal value stands for two matrix
        // entries, hence the factor 2.
        row[0] = v[0] * v[0], row[1] = 2.0 * v[0] * v[1], row[2] = v[1] * v[1];
      } else {
        row[0] = v[0] * v[0], row[1] = 2.0 * v[0] * v[1], row[2] = 2.0 * v[0] * v[2];
        row[3] = v[1] * v[1], row[4] = 2.0 * v[1] * v[2], row[5] = v[2] * v[2];
      }
      // X is the logarithm of the metric. As exp is convex, v^T X v >= -2 nn^2 log(nn) ensures v^T
      // exp(X) v >= 1, so the unit ball stops short of the sample; 0.001 is a margin. For nn = 0.5
      // the bound is 0.001 + 0.3466 = 0.3476, an isotropic X needs 0.3476 / 0.25 = 1.390, and its
      // exponential, about 4.02, is just over the required 1 / 0.25 = 4.
      bounds[i] = 0.001 - 2.0 * nn * nn * std::log(nn);
    }
    // The objective is the trace of X, which is the logarithm of the determinant of exp(X), so a
    // lower value means a larger unit ball.
    const double cobj[6] = {1, 0, dim == 2 ? 1.0 : 0.0, 1, 0, 1};
    // An isotropic X sized for half the shortest sample meets every constraint, since the diagonal
    // value a sample requires falls as its length grows. For rho = 1, t0 = 1.386 + 0.004 = 1.390,
    // where the shortest sample requires 0.001.
    const double r2 = rho / 2.0, t0 = -2.0 * std::log(r2) + 0.001 / (r2 * r2);
    // X needs a preset because Simplexe can return without writing it; at 0, E is the identity and
    // Mn is S S.
    double X0[6] = {}, X[6] = {};
    X0[0] = t0, X0[dim == 2 ? 2 : 3] = t0;
    if (dim == 3) X0[5] = t0;
    Simplexe(m, u, rows.data(), bounds.data(), cobj, X0, X);
    // E = exp(X), new metric S E S.
    double val[3], vec[9], E[6], Mn[6];
    // Leaving here keeps the metric of the round before, which is replaced only after both
    // decompositions succeed.
    if (!qwk_Eigen(dim, X, val, vec)) break;
    for (int q = 0; q < dim; ++q) val[q] = std::exp(val[q]);
    qwk_GetMetric(dim, val, vec, E);
    if (dim == 2)
      qwk_MetProd2(S, E, Mn);
    else
      qwk_MetProd3(S, E, Mn);
    if (!qwk_Eigen(dim, Mn, val, vec)) break;
    // Bounded anisotropy.
    double hq[3], H = 0.0;
    for (int q = 0; q < dim; ++q) H = std::max(H, hq[q] = 1.0 / std::sqrt(val[q]));
    bool changed = false;
    for (int q = 0; q < dim; ++q)
      if (H / hq[q] > 10000.0) {
        // Raises a size to a ten-thousandth of the longest: with H = 1, a size of 1e-5 becomes
        // 1e-4 and its eigenvalue 1e8. Mn is then rebuilt from the changed eigenvalues, and the
        // loop ends after this round.
        hq[q] = 0.0001 * H, val[q] = 1.0 / (hq[q] * hq[q]);
        changed = true;
      }
    if (changed) {
      last = true;
      qwk_GetMetric(dim, val, vec, Mn);
    }
    double hbig = 0.0;
    for (int q = 0; q < dim; ++q) hbig = std::max(hbig, 1.0 / std::sqrt(val[q]));
    // hbig belongs to the scaled model, and cscale converts it to the caller's units before the
    // comparison with hmax. For k = 2 and cmax = 16 the factor is 1/4.
    h = cscale * hbig;
    double sq[3];
    for (int q = 0; q < dim; ++q) sq[q] = std::sqrt(val[q]);
    qwk_GetMetric(dim, sq, vec, S);
    for (int e = 0; e < nm; ++e) metric[e] = Mn[e];
    // Stays 0 once h reaches hmax, which ends the loop; otherwise it becomes the distance between
    // the last two metrics, and 0.001 or less counts as converged.
    step = 0.0;
    if (h < hmax) {
      for (int e = 0; e < nm; ++e) step += (prev[e] - metric[e]) * (prev[e] - metric[e]);
      step = std::sqrt(step);
    }
  }
  // A round that grew past hmax is dropped for the metric before it; if no round ran, prev equals
  // the starting metric.
  if (h > hmax || std::isnan(h))
    for (int e = 0; e < nm; ++e) metric[e] = prev[e];
  // Sizes scale by cmax^(-1/k) and a metric holds inverse squared sizes, hence the exponent 2/k:
  // for k = 2 and cmax = 16 the factor is 16, matching the size factor 1/4.
  const double back = std::pow(cmax, 2.0 / k);
  for (int e = 0; e < nm; ++e) metric[e] *= back;
  double val[3] = {0, 0, 0}, vec[9];
  // An eigenvalue of 0 or below gives no finite size along its vector. On this failure metric
  // keeps the rejected values, so the caller must look at the return value.
  if (!qwk_Eigen(dim, metric, val, vec) || val[0] <= 0.0 || val[1] <= 0.0 || (dim == 3 && val[2] <= 0.0)) {
    dump_model(dim, k, n, polys, exponents, mode, val, metric);
    return 0;
  }
  return 1;
}
