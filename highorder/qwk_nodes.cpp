/*
 * Produces the barycentric coordinates of the degree k nodes of an edge, triangle or tetrahedron,
 * and Gauss-Legendre product rules on a rectangle. qwk_CreatePkGeometry counts the nodes and hands
 * over to qwk_setGeometry, which checks that count, then scales a xov table for degrees 2 to 10 or
 * calls lexicographic_set for the others. ini_square_prod checks the order, takes the
 * one-dimensional rule from qwk_legendre and forms its products. Results go to arrays the caller
 * must have sized; no state is kept.
 */
#include "highorder/qwk_nodes.hpp"

#include <cmath>
#include <numbers>

#include "support/kprint.hpp"
#include "xov/xov_types.hpp"

int qwk_NodeCount(int dim, int k) {
  if (k < 0) return 0;
  if (dim == 1) return k + 1;
  if (dim == 2) return (k + 1) * (k + 2) / 2;
  return (k + 1) * (k + 2) * (k + 3) / 6;
}

namespace {

// Vertices, then the lattice points with no integer equal to k, lexicographically; degree 0 the
// barycentre.
void lexicographic_set(int dim, int k, double* coords) {
  const int w = dim + 1;
  if (k == 0) {
    for (int v = 0; v < w; ++v) coords[v] = 1.0 / w;
    return;
  }
  const int n = qwk_NodeCount(dim, k);
  for (int i = 0; i < n * w; ++i) coords[i] = 0.0;
  for (int v = 0; v < w; ++v) coords[v * w + v] = 1.0;
  int node = w;
  const double dk = static_cast<double>(k);
  // Points with an integer equal to k are the vertices already written in front, and would
  // otherwise appear twice. For a triangle with k = 2 the rows after the vertices come from
  // (0,1,1), (1,0,1) and (1,1,0).
  auto put = [&](const int* idx) {
    for (int v = 0; v < w; ++v)
      if (idx[v] == k) return;
    for (int v = 0; v < w; ++v) coords[node * w + v] = idx[v] / dk;
    ++node;
  };
  int idx[4] = {0, 0, 0, 0};
  for (idx[0] = 0; idx[0] <= k - 1; ++idx[0]) {
    if (dim == 1) {
      idx[1] = k - idx[0];
      put(idx);
      continue;
    }
    for (idx[1] = 0; idx[1] <= k - idx[0]; ++idx[1]) {
      if (dim == 2) {
        idx[2] = k - idx[0] - idx[1];
        put(idx);
        continue;
      }
      for (idx[2] = 0; idx[2] <= k - idx[0] - idx[1]; ++idx[2]) {
        idx[3] = k - idx[0] - idx[1] - idx[2];
        put(idx);
      }
    }
  }
}

}  // namespace

int qwk_setGeometry(int dim, int k, int count, double* coords) {
  if (k < 0) {
    kprintf("  invalid solution degree %d ! \n", k);
    return 0;
  }
  const int kind = dim == 1 ? 1 : dim == 2 ? 2 : 3;
  const int w = kind + 1;
  int expected = qwk_NodeCount(kind, k);
  if (k >= 2 && k <= 10) {
    char status[kXovStatusLen];
    const int type = kind == 1 ? xov_EdgeType(k) : kind == 2 ? xov_TriangleType(k) : xov_TetrahedronType(k);
    expected = xov_Typ2Siz(type, status);
  }
  if (count != expected) {
    static constexpr const char* name[4] = {"", "Edg", "Tri", "Tet"};
    kprintf(" Incompatible size for P%d %s \n", k, name[kind]);
    return 0;
  }
  if (k > 10) kprintf(" Using pk tarvol ordering for order > 10  %d \n", k);
  if (k < 2 || k > 10) {
    lexicographic_set(kind, k, coords);
    return 1;
  }
  const double f = 1.0 / k;
  const int* table = xov_NodeOrdering(kind, k);
  for (int n = 0; n < count; ++n) {
    if (kind == 1) {
      // An edge table holds one integer per node, the share of the second vertex: k = 4 with entry
      // 1 gives (0.75, 0.25).
      coords[2 * n] = (k - table[n]) * f;
      coords[2 * n + 1] = table[n] * f;
    } else {
      for (int v = 0; v < w; ++v) coords[n * w + v] = table[n * w + v] * f;
    }
  }
  return 1;
}

int qwk_CreatePkGeometry(int dim, int k, double* coords) {
  if (k < 0) {
    kprintf("  invalid solution degree %d ! \n", k);
    return 0;
  }
  // A dimension outside 1 to 3 is passed on with count 0, leaving the refusal to the size check.
  const int count = dim >= 1 && dim <= 3 ? qwk_NodeCount(dim, k) : 0;
  return qwk_setGeometry(dim, k, count, coords);
}

void qwk_legendre(int n, double* x, double* w) {
  // Newton's iteration on P_n from the Chebyshev-like first guesses; symmetric pairs.
  for (int i = 0; i < (n + 1) / 2; ++i) {
    // For n = 2 the first guess is cos(0.3 pi) = 0.588, near the root 0.577.
    double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), dp = 1.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = 0.0;
      for (int j = 1; j <= n; ++j) {
        const double p2 = p1;
        p1 = p0;
        p0 = ((2.0 * j - 1.0) * z * p1 - (j - 1.0) * p2) / j;
      }
      dp = n * (z * p0 - p1) / (z * z - 1.0);
      const double z1 = z;
      z = z1 - p0 / dp;
      if (std::abs(z - z1) <= 1e-16) break;
    }
    // Final derivative at the converged root.
    double p0 = 1.0, p1 = 0.0;
    for (int j = 1; j <= n; ++j) {
      const double p2 = p1;
      p1 = p0;
      p0 = ((2.0 * j - 1.0) * z * p1 - (j - 1.0) * p2) / j;
    }
    dp = n * (z * p0 - p1) / (z * z - 1.0);
    const double wt = 2.0 / ((1.0 - z * z) * dp * dp);
    x[i] = -z, x[n - 1 - i] = z;
    w[i] = w[n - 1 - i] = wt;
  }
  // For odd n the middle pair shares one slot, where rounding can leave a tiny value; the exact
  // root is 0.
  if (n % 2 == 1) x[n / 2] = 0.0;
}

int ini_square_prod(int order, int& count, double* points, double* weights, double a, double b, double c, double d) {
  if (!((order >= 1 && order <= 20) || order == 32 || order == 64)) {
    kprintf("Illegal value of NORDER = %d \n", order);
    kline("Legal values are 1 to 20, 32 or 64 ");
    return 0;
  }
  double xi[64], wi[64];
  qwk_legendre(order, xi, wi);
  count = order * order;
  // The one-dimensional weights sum to 2, so this factor makes the products sum to the rectangle's
  // area: on [0, 2] x [0, 1] it is 0.5 and the weights sum to 2.
  const double area = (b - a) * (d - c) / 4.0;
  for (int i = 0; i < order; ++i)
    for (int j = 0; j < order; ++j) {
      // Numbering starts at 1: order 2 fills p = 1 to 4 and leaves slot 0 alone, so points needs 2
      // (count + 1) doubles and weights count + 1.
      const int p = i * order + j + 1;
      points[2 * p] = (b - a) / 2.0 * xi[i] + (a + b) / 2.0;
      points[2 * p + 1] = (d - c) / 2.0 * xi[j] + (c + d) / 2.0;
      weights[p] = wi[i] * wi[j] * area;
    }
  return 1;
}
