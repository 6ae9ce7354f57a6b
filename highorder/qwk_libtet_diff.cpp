// Derivatives of a degree-k solution on one element from linear fits on the straight sub-elements
// of its node lattice, its element differentials of any order, and the least-squares polynomial of
// a sampled curve on an interval.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_nodes.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Nearest integer, a tie going up.
int rnd(double t) {
  // The floor is kept only when it is strictly nearer, so 2.5 gives 3 and -0.5 gives 0. A product
  // such as 1.9999999 still lands on 2, which lets lattice indices survive the rounding error in
  // the reference coordinates.
  const double f = std::floor(t);
  return std::fabs(f - t) < std::fabs(f + 1.0 - t) ? static_cast<int>(f) : static_cast<int>(f) + 1;
}

// The lattice slot (from 0) of a solution node of degree k, -1 when it rounds outside the lattice.
int lattice_slot(int dim, int k, const double* ref) {
  // The value for vertex 0 (ref[0]) is not read; it is implied by the others. In 2-D the third
  // index is 0, so a triangle uses the first layer of the tetrahedral numbering. For k = 2 the
  // node (0.5, 0.5, 0) gives a = 1, b = 0 and slot 1.
  const int a = rnd(k * ref[1]), b = rnd(k * ref[2]), c = dim == 3 ? rnd(k * ref[3]) : 0;
  // Tested before the numbering formula is applied, since indices outside the simplex could yield
  // the number of some other node.
  if (a < 0 || b < 0 || c < 0 || a + b + c > k) return -1;
  return IdxRefTetMsh(k, a, b, c) - 1;
}

// Lattice slot of every solution node, or the refusal of nodes that are not the distinct lattice
// points of degree k.
bool solution_slots(const char* name, int dim, int k, int n, const double* solRef, std::vector<int>& slot,
                    std::vector<int>& owner) {
  // The two arrays are inverse to each other: slot goes from the caller's node to the lattice,
  // owner from the lattice back to the node. In owner, -1 marks a slot not yet taken.
  slot.assign(static_cast<std::size_t>(n), -1);
  owner.assign(static_cast<std::size_t>(n), -1);
  for (int o = 0; o < n; ++o) {
    const int s = lattice_slot(dim, k, solRef + std::size_t(o) * (dim + 1));
    // Three cases are refused: a node off the lattice, a slot beyond the n nodes given, and a slot
    // already taken. As n distinct slots within 0..n-1 fill that range, success means that slot is
    // a permutation and that owner has no -1 left.
    if (s < 0 || s >= n || owner[std::size_t(s)] >= 0) {
      kprintf("  ## ERROR: %s: solution node %d is not a distinct lattice point of degree %d\n", name, o, k);
      return false;
    }
    slot[std::size_t(o)] = s, owner[std::size_t(s)] = o;
  }
  return true;
}

}  // namespace

int qwk_RefEntVertexOrder(int dim, int k, int nbrSolNod, const double* solRef, const double* solVal, double* ordVal,
                          int* ordIdx) {
  if (dim != 2 && dim != 3) {
    kline("  ##ERROR: qwkRefEntVertexOrder: invalid dimension");
    return 0;
  }
  std::vector<int> slot, owner;
  // The permutation is complete before the first write to the outputs, so a refusal leaves them as
  // they were.
  if (!solution_slots("qwk_RefEntVertexOrder", dim, k, nbrSolNod, solRef, slot, owner)) return 0;
  for (int s = 0; s < nbrSolNod; ++s) ordVal[s] = 0.0;
  for (int o = 0; o < nbrSolNod; ++o) {
    // ordIdx takes a lattice slot to the caller's node, numbered from 0, whereas the lattice
    // numbering itself starts at 1.
    ordIdx[slot[std::size_t(o)]] = o;
    ordVal[slot[std::size_t(o)]] = solVal[o];
  }
  return 1;
}

// The solution is replaced by its linear interpolant on each straight sub-element of the lattice,
// which has one constant gradient there. A node's gradient is the mean of those around it,
// weighted by their signed measures. Results go to work arrays first and reach the caller only
// once nothing can fail.
int qwk_GradEntPk(int dim, int geoDeg, int, const double* refNod, const int* eleNod, const double* nodCrd, int solDeg,
                  int nbrSolNod, const double* solRef, const double* solVal, double* nodGrd, double* subGrd,
                  double* subVol) {
  if (dim != 2 && dim != 3) {
    kline("  ##ERROR: qwk_GradEntPk: invalid dimension");
    return 0;
  }
  const int k = solDeg;
  if (k < 1) {
    kprintf("  ## ERROR: qwk_GradEntPk: invalid solution degree %d\n", k);
    return 0;
  }
  // With the exact monomial count, the permutation found below covers the whole lattice, so each
  // sub-mesh vertex has a solution value.
  if (nbrSolNod != qwk_NodeCount(dim, k)) {
    kprintf("## ERROR : wrong number of nodes for a P%d solution\n", k);
    return 0;
  }
  std::vector<int> slot, owner;
  if (!solution_slots("qwk_GradEntPk", dim, k, nbrSolNod, solRef, slot, owner)) return 0;
  const std::size_t N = static_cast<std::size_t>(nbrSolNod);
  // The sub-mesh names its vertices by lattice number, so the values are put in that order once
  // instead of being looked up through owner for each vertex.
  std::vector<double> value(N);
  for (std::size_t o = 0; o < N; ++o) value[std::size_t(slot[o])] = solVal[o];

  // the sub-mesh of the lattice
  const int nsub = dim == 2 ? k * k : k * k * k, nv = dim + 1;
  std::vector<double> crd(3 * N);
  std::vector<int> sub(std::size_t(nv) * std::size_t(nsub));
  int nn = 0, ns = 0;
  // For k = 2 this gives 4 triangles over 6 nodes or 8 tetrahedra over 10 nodes. It runs before
  // the polynomials are allocated, so this early return has nothing to release.
  if (dim == 2 ? !qwk_RefTriMsh(k, nn, crd.data(), ns, sub.data()) : !qwk_RefTetMshTetras(k, nn, crd.data(), ns, sub.data()))
    return 0;

  // From here on the routine leaves by its last line only, because these polynomials must be freed
  // by hand; failures are carried in ok.
  Polynomial map[3] = {}, fit = AllocPol(dim, 1);
  for (int c = 0; c < dim; ++c) map[c] = AllocPol(dim, geoDeg);
  int ok = MapRef2Pk(dim, geoDeg, refNod, nodCrd, eleNod, map);
  std::vector<double> measure(N, 0.0), sum(3 * N, 0.0), grd(3 * std::size_t(ns)), vol(static_cast<std::size_t>(ns));
  for (int s = 0; ok && s < ns; ++s) {
    const int* v = &sub[std::size_t(nv) * std::size_t(s)];
    // Three doubles a vertex in both dimensions, as qwk_makePoly expects; in 2-D the third stays
    // 0.
    double P[12] = {}, val[4];
    for (int a = 0; a < nv; ++a) {
      const double* xi = &crd[3 * std::size_t(v[a] - 1)];
      // The curved map is evaluated at the lattice nodes alone. Between them the sub-element is
      // straight, so the curvature of the geometry enters through the positions of its vertices.
      for (int d = 0; d < dim; ++d) P[3 * a + d] = EvalPolHorner(dim, geoDeg, map[d], xi);
      val[a] = value[std::size_t(v[a] - 1)];
    }
    // the signed measure of the straight sub-element
    double m = 0.0;
    if (dim == 2) {
      // Half the cross product of the two edges from vertex 0, positive when counter-clockwise:
      // (0,0), (1,0), (0,1) gives 0.5.
      m = ((P[3] - P[0]) * (P[7] - P[1]) - (P[4] - P[1]) * (P[6] - P[0])) / 2.0;
    } else {
      const double u[3] = {P[3] - P[0], P[4] - P[1], P[5] - P[2]}, w[3] = {P[6] - P[0], P[7] - P[1], P[8] - P[2]},
                   z[3] = {P[9] - P[0], P[10] - P[1], P[11] - P[2]};
      m = (u[0] * (w[1] * z[2] - w[2] * z[1]) - u[1] * (w[0] * z[2] - w[2] * z[0]) + u[2] * (w[0] * z[1] - w[1] * z[0])) / 6.0;
    }
    // dim + 1 vertices fix a linear polynomial exactly. A flat sub-element has no such fit and
    // stops the routine here.
    ok = qwk_makePoly(dim, 1, nv, P, val, fit);
    if (!ok) break;
    // The slopes sit at different indices in the two dimensions: the x coefficient is fit[0][1][0]
    // in 2-D, where the first index is always 0, and fit[1][0][0] in 3-D. The z slope is 0 in 2-D.
    const double g[3] = {dim == 2 ? fit[0][1][0] : fit[1][0][0], dim == 2 ? fit[0][0][1] : fit[0][1][0],
                         dim == 2 ? 0.0 : fit[0][0][1]};
    vol[std::size_t(s)] = m;
    for (int d = 0; d < 3; ++d) grd[3 * std::size_t(s) + d] = g[d];
    for (int a = 0; a < nv; ++a) {
      const std::size_t n = std::size_t(v[a] - 1);
      // Each vertex collects the measure and the gradient times the measure. Slopes 1 and 3 on
      // areas 0.25 and 0.75 give (0.25 + 2.25) / 1 = 2.5. On an element of reversed orientation
      // both sums change sign and the quotient is the same.
      measure[n] += m;
      for (int d = 0; d < 3; ++d) sum[3 * n + d] += g[d] * m;
    }
  }
  // The measures are signed, so on a folded element they can cancel about a node; the division
  // below needs a sum other than 0.
  for (std::size_t n = 0; ok && n < N; ++n)
    if (measure[n] == 0.0) {
      kprintf("  ## ERROR: qwk_GradEntPk: zero measure about lattice node %d\n", static_cast<int>(n) + 1);
      ok = 0;
    }
  if (ok) {
    // The sums are in lattice order and owner takes them back to the order of solRef.
    // ElementDifferential relies on this when it feeds the result in again as a solution.
    for (std::size_t n = 0; n < N; ++n)
      for (int d = 0; d < 3; ++d) nodGrd[3 * std::size_t(owner[n]) + d] = sum[3 * n + d] / measure[n];
    for (int s = 0; s < ns; ++s) {
      subVol[s] = vol[std::size_t(s)];
      for (int d = 0; d < 3; ++d) subGrd[3 * std::size_t(s) + d] = grd[3 * std::size_t(s) + d];
    }
  }
  // Reached on success and on failure alike, so the maps and the fit are released on both paths.
  for (int c = 0; c < dim; ++c) FreePol(dim, geoDeg, map[c]);
  FreePol(dim, 1, fit);
  return ok;
}

// Applies qwk_GradEntPk again and again: the nodal gradient components of one order become the
// solution fields of the next. After derOrd rounds there are 3^derOrd ordered derivatives,
// constant on each sub-element; their averages over the element are summed into the coefficients
// of dif.
int qwk_ElementDifferential(int dim, int derOrd, int geoDeg, int unused, const double* refNod, const int* eleNod,
                            const double* nodCrd, int solDeg, int nbrSolNod, const double* solRef,
                            const double* solVal, Polynomial dif) {
  if (dim != 2 && dim != 3) {
    kline("  ##ERROR: qwk_ElementDifferential: invalid dimension");
    return 0;
  }
  if (derOrd < 1) {
    kprintf("  ## ERROR: qwk_ElementDifferential: invalid order %d\n", derOrd);
    return 0;
  }
  const int k = solDeg, n = derOrd;
  const int nsub = dim == 2 ? k * k : k * k * k;
  if (dim == 2) kprintf("  nbrTri %d\n", nsub);
  if (k < 1 || nbrSolNod < 1) {
    kprintf("  ## ERROR: qwk_ElementDifferential: invalid solution degree %d\n", k);
    return 0;
  }
  // S = 3^n is the number of ordered derivatives of order n, 9 for n = 2. The work arrays grow by
  // the same factor with each order.
  std::size_t S = 1;
  for (int a = 0; a < n; ++a) S *= 3;
  const std::size_t N = static_cast<std::size_t>(nbrSolNod), E = static_cast<std::size_t>(nsub);
  // cur and next hold one block of N nodal values for each derivative; last holds one block of E
  // sub-element values for each derivative of the final order.
  std::vector<double> cur(S * N), next(S * N), last(S * E), nodGrd(3 * N), subGrd(3 * E), subVol(E);
  std::vector<int> idx(3 * S, 0), nidx(3 * S, 0);
  // Order 0 is the solution itself, a single field with exponents (0, 0, 0).
  for (std::size_t o = 0; o < N; ++o) cur[o] = solVal[o];
  std::size_t count = 1;
  for (int a = 1; a <= n; ++a) {
    for (std::size_t q = 0; q < count; ++q) {
      if (!qwk_GradEntPk(dim, geoDeg, unused, refNod, eleNod, nodCrd, k, nbrSolNod, solRef, &cur[q * N], nodGrd.data(),
                         subGrd.data(), subVol.data()))
        return 0;
      for (int d = 0; d < 3; ++d) {
        // The derivative number is read in base 3, the latest direction being the last digit. x
        // then y is 3 * 0 + 1 = 1 and y then x is 3 * 1 + 0 = 3; both carry the exponents (1, 1,
        // 0).
        const std::size_t child = 3 * q + std::size_t(d);
        // nodGrd interleaves the three components by node, while the next round needs each
        // component as a contiguous field.
        for (std::size_t j = 0; j < N; ++j) next[child * N + j] = nodGrd[3 * j + std::size_t(d)];
        for (int e = 0; e < 3; ++e) nidx[3 * child + std::size_t(e)] = idx[3 * q + std::size_t(e)] + (e == d ? 1 : 0);
        // The final order is averaged from the sub-element gradients, without the smoothing that
        // the nodal mean brings; for lower orders they are not needed.
        if (a == n)
          for (std::size_t s = 0; s < E; ++s) last[child * E + s] = subGrd[3 * s + std::size_t(d)];
      }
    }
    count *= 3;
    std::swap(cur, next);
    std::swap(idx, nidx);
  }
  // subVol depends on the geometry and the lattice alone, so the values left by the last gradient
  // call serve for all the derivatives.
  double total = 0.0;
  for (std::size_t s = 0; s < E; ++s) total += subVol[s];
  // Tested before dif is cleared, so an element without measure leaves the caller's polynomial
  // intact.
  if (total == 0.0) {
    kline("  ## ERROR: qwk_ElementDifferential: the element has no measure");
    return 0;
  }
  // every coefficient up to degree n, then the averages at the multi-indices of degree n
  if (dim == 2) {
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n - i; ++j) dif[0][i][j] = 0.0;
  } else {
    for (int i = 0; i <= n; ++i)
      for (int j = 0; j <= n - i; ++j)
        for (int l = 0; l <= n - i - j; ++l) dif[i][j][l] = 0.0;
  }
  // Derivatives that differ only in the order of their directions add up in one coefficient. If xy
  // and yx are both 1 on each sub-element, the coefficient of xy becomes 2, and an xx derivative
  // of 2 gives x^2 the coefficient 2. No division by n! takes place.
  for (std::size_t s = 0; s < E; ++s)
    for (std::size_t q = 0; q < count; ++q) {
      const int* m = &idx[3 * q];
      const double v = last[q * E + s] * subVol[s] / total;
      if (dim == 2) {
        // In 2-D a derivative with a z direction has no coefficient to go to and is left out.
        if (m[2] == 0) dif[0][m[0]][m[1]] += v;
      } else {
        dif[m[0]][m[1]][m[2]] += v;
      }
    }
  return 1;
}

// Minimises the integral of (c[0] + c[1] x + ... - L)^2, where L joins the samples by straight
// segments. Matrix and right-hand side are integrated exactly, interval by interval, so widely
// spaced samples weigh by the length they span.
int InterpLsquare1D(int k, int n, const double* x, const double* y, double* c) {
  if (k < 0 || n < 2) {
    kprintf("  ## ERROR: InterpLsquare1D: %d samples for degree %d\n", n, k);
    return 0;
  }
  const std::size_t K = static_cast<std::size_t>(k) + 1;
  std::vector<double> M(K * K, 0.0), r(K, 0.0);
  for (int u = 0; u + 1 < n; ++u) {
    const double x0 = x[u], x1 = x[u + 1], y0 = y[u], y1 = y[u + 1];
    if (x0 > x1) {
      kprintf("## ERROR : invalid integration interval");
      return 0;
    }
    if (x0 == x1) {
      kprintf("  ## ERROR: InterpLsquare1D: equal abscissas %g at samples %d and %d\n", x0, u, u + 1);
      return 0;
    }
    // The segment is al x + be. The samples (1, 2) and (3, 6) give al = 4 / 2 = 2 and be = (2 * 3
    // - 6 * 1) / 2 = 0. The division is why equal abscissas are refused above.
    const double al = (y1 - y0) / (x1 - x0), be = (y0 * x1 - y1 * x0) / (x1 - x0);
    // I(m) is the integral of x^(m-1), so the argument is one more than the power.
    auto I = [&](int m) { return IntegXk(m - 1, x0, x1); };
    for (int i = 0; i <= k; ++i) {
      r[std::size_t(i)] += al * I(i + 2) + be * I(i + 1);
      // Entry (p, q) of the normal matrix is the integral of x^(p+q), the same along an
      // anti-diagonal. This loop fills the anti-diagonals 0 to k together with the right-hand
      // side.
      for (int p = 0; p <= i; ++p) M[std::size_t(p) * K + std::size_t(i - p)] += I(i + 1);
    }
    // The remaining anti-diagonals, cut off by the matrix border: for k = 2, s = 3 fills (1,2) and
    // (2,1), and s = 4 fills (2,2).
    for (int s = k + 1; s <= 2 * k; ++s)
      for (int p = s - k; p <= k; ++p) M[std::size_t(p) * K + std::size_t(s - p)] += I(s + 1);
    // The system is printed after each interval as summed so far, so the last block printed is the
    // one solved.
    std::string dump = "Mat\n";
    char num[64];
    for (std::size_t i = 0; i < K; ++i) {
      for (std::size_t j = 0; j < K; ++j) {
        std::snprintf(num, sizeof num, "%lf ", M[i * K + j]);
        dump += num;
      }
      dump += "\n";
    }
    dump += "Vec ";
    for (std::size_t i = 0; i < K; ++i) {
      std::snprintf(num, sizeof num, "%lf ", r[i]);
      dump += num;
    }
    dump += "\n";
    kprintf("%s", dump.c_str());
  }
  // M is symmetric: its rows are its columns
  std::vector<int> ipiv(K);
  const int order = static_cast<int>(K), one = 1;
  int info = 0;
  // dgesv replaces M by its factors and r by the solution. It reads matrices by columns, which the
  // symmetry of M makes harmless.
  dgesv_(&order, &one, M.data(), &order, ipiv.data(), r.data(), &order, &info);
  bool finite = info == 0;
  // A nearly singular matrix can pass with info 0 and still give infinities or NaN, so the
  // solution itself is tested before c is written.
  for (std::size_t i = 0; finite && i < K; ++i) finite = std::isfinite(r[i]);
  if (!finite) {
    kline("  ## ERROR: InterpLsquare1D: singular normal system");
    return 0;
  }
  for (std::size_t i = 0; i < K; ++i) c[i] = r[i];
  return 1;
}

int qwk_libtet_test() { return 0; }
