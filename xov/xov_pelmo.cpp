// High-order fields moved from the node positions a solution file gives to the display nodes: the
// degree-p interpolant of the file's values is evaluated at the uniform lattice nodes, through one
// matrix per keyword applied to every entity and component.
#include <cmath>
#include <cstdio>
#include <vector>

#include "meshio/gmflib.hpp"
#include "support/uti_liblapack.hpp"
#include "xov/xov_object.hpp"

namespace {

using xov_detail::coords;
using xov_detail::node_count;
namespace xd = xov_detail;

// Family and reals per position line of a node-position keyword (163..190); false outside.
bool position_family(int keyword, int& fam, int& reals) {
  if (keyword < GmfHOSolAtEdgesP1NodesPositions || keyword > GmfHOSolAtHexahedraQ4NodesPositions) return false;
  // The keywords run edges, triangles, quadrilaterals, tetrahedra, pyramids, prisms, hexahedra.
  constexpr int fams[7] = {xd::kEdge, xd::kTri, xd::kQuad, xd::kTet, xd::kPyr, xd::kPrism, xd::kHex};
  constexpr int nr[7] = {2, 3, 2, 4, 3, 4, 3};
  const int i = (keyword - GmfHOSolAtEdgesP1NodesPositions) / 4;
  fam = fams[i], reals = nr[i];
  return true;
}

// Simplex basis over barycentric coordinates: prod_k prod_{m < a_k} (p l_k - m) / a_k!.
double simplex(const int* a, const double* l, int n, int p) {
  double v = 1.;
  for (int k = 0; k < n; ++k) {
    for (int m = 0; m < a[k]; ++m) v *= p * l[k] - m;
    v /= factorial(a[k]);
  }
  return v;
}

// One-dimensional equispaced Lagrange polynomial of node a at degree p.
double lagrange(int a, double x, int p) {
  double v = 1.;
  for (int m = 0; m <= p; ++m)
    if (m != a) v *= (p * x - m) / (a - m);
  return v;
}

// Display basis function of the node whose lattice row is r, at the position x.
double basis(int fam, const int* r, const double* x, int p) {
  switch (fam) {
    case xd::kEdge: {
      const int a[2] = {p - r[0], r[0]};
      return simplex(a, x, 2, p);
    }
    case xd::kTri: return simplex(r, x, 3, p);
    case xd::kTet: return simplex(r, x, 4, p);
    case xd::kQuad: return lagrange(r[0], x[0], p) * lagrange(r[1], x[1], p);
    case xd::kHex: return lagrange(r[0], x[0], p) * lagrange(r[1], x[1], p) * lagrange(r[2], x[2], p);
    case xd::kPrism: return simplex(r, x, 3, p) * lagrange(r[3], x[3], p);
    default: return 0.;
  }
}

// Rational monomial of a pyramid node (a, b, c): (x/(1-z))^a (y/(1-z))^b (1-z)^c; at the apex the
// quotients take their value along the axis, 0.
double pyramid_monomial(const int* r, const double* x) {
  const double w = 1. - x[2];
  const double X = w != 0. ? x[0] / w : 0., Y = w != 0. ? x[1] / w : 0.;
  return std::pow(X, r[0]) * std::pow(Y, r[1]) * std::pow(w, r[2]);
}

// Inverts the n x n matrix m in place (stored row by row); false when it is singular.
bool invert(std::vector<double>& m, int n) {
  std::vector<int> piv(static_cast<std::size_t>(n));
  std::vector<double> work(static_cast<std::size_t>(n));
  int info = 0;
  dgetrf_(&n, &n, m.data(), &n, piv.data(), &info);
  if (info != 0) return false;
  dgetri_(&n, m.data(), &n, piv.data(), work.data(), &n, &info);
  if (info != 0) return false;
  for (double v : m)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

int factorial(int n) {
  if (n < 0) {
    std::fprintf(stderr, "No negative factorial !\n");
    return 0;
  }
  int f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

double* GetCrdNodRef(int keyword, int degree) {
  int fam = 0, nr = 0;
  if (degree < 1 || degree > 4 || !position_family(keyword, fam, nr)) return nullptr;
  const int n = node_count(fam, degree), nc = coords(fam);
  const int* rows = xov_FamilyOrdering(fam, degree);
  auto* out = new double[static_cast<std::size_t>(n * nr)];
  const double p = degree;
  for (int j = 0; j < n; ++j) {
    if (fam == xd::kEdge) {
      out[2 * j] = (degree - rows[j]) / p, out[2 * j + 1] = rows[j] / p;
    } else {
      for (int c = 0; c < nc; ++c) out[nr * j + c] = rows[nc * j + c] / p;
    }
  }
  return out;
}

void xov_ConvertHOSolutionInPelmoBasis(std::int64_t mesh, int keyword, XovSolution* list) {
  if (!list) return;
  const int p = list->Degree, n = list->NbrNod;
  if (p < 1 || p > 10) return;
  int fam = 0, nr = 0;
  if (!position_family(keyword, fam, nr)) {
    std::printf("Wrong keyword for HO solution Nodes positions conversion\n");
    return;
  }
  if (n != node_count(fam, p) || (fam == xd::kPyr && p > 4)) {
    std::printf("HO solution Nodes positions conversion skipped: %d nodes at degree %d (display nodes %d%s)\n", n, p,
                node_count(fam, p), fam == xd::kPyr && p > 4 ? ", pyramids up to degree 4" : "");
    return;
  }
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> x(N * static_cast<std::size_t>(nr));
  if (GmfGetBlock(mesh, keyword, 1, n, 0, nullptr, nullptr, GmfDoubleVec, nr, &x[0], &x[static_cast<std::size_t>(nr) * (N - 1)]) != 1) {
    std::printf("HO solution Nodes positions conversion failed: cannot read %s\n", GmfKwdFmt[keyword][0]);
    return;
  }
  const int* rows = xov_FamilyOrdering(fam, p);
  const int nc = coords(fam);
  // m(j, k): the value at display node j is sum over k of m(j, k) times the value at file node k.
  std::vector<double> m(N * N);
  if (fam != xd::kPyr) {
    for (std::size_t i = 0; i < N; ++i)
      for (std::size_t j = 0; j < N; ++j) m[i * N + j] = basis(fam, rows + nc * j, &x[i * static_cast<std::size_t>(nr)], p);
    if (!invert(m, n)) {
      std::printf("HO solution Nodes positions conversion failed as the matrix cannot be inverted. Display of the nodes in pelmo uniform nodes distribution \n");
      return;
    }
  } else {
    double* ref = GetCrdNodRef(keyword, p);
    std::vector<double> v(N * N), r(N * N);
    for (std::size_t i = 0; i < N; ++i)
      for (std::size_t j = 0; j < N; ++j) {
        v[i * N + j] = pyramid_monomial(rows + 3 * j, &x[3 * i]);
        r[i * N + j] = pyramid_monomial(rows + 3 * j, &ref[3 * i]);
      }
    delete[] ref;
    if (!invert(v, n)) {
      std::printf("HO solution Nodes positions conversion failed for pyramid as the matrix cannot be inverted. Display of the nodes in pelmo uniform nodes distribution \n");
      return;
    }
    for (std::size_t j = 0; j < N; ++j)
      for (std::size_t k = 0; k < N; ++k) {
        double s = 0.;
        for (std::size_t l = 0; l < N; ++l) s += r[j * N + l] * v[l * N + k];
        m[j * N + k] = s;
      }
  }
  std::vector<double> u(N);
  for (XovSolution* s = list; s; s = s->Next) {
    if (s->Kind < 1 || s->Kind > 4 || s->Degree != p || s->NbrNod != n || !s->Values) continue;
    const std::size_t w = static_cast<std::size_t>(xov_solwidth(s->Kind, s->Dim));
    for (std::size_t e = 1; e <= static_cast<std::size_t>(s->NbrEnt); ++e) {
      double* val = s->Values + e * N * w;
      for (std::size_t c = 0; c < w; ++c) {
        for (std::size_t k = 0; k < N; ++k) u[k] = val[k * w + c];
        for (std::size_t j = 0; j < N; ++j) {
          double sum = 0.;
          const double* row = &m[j * N];
          for (std::size_t k = 0; k < N; ++k) sum += row[k] * u[k];
          val[j * w + c] = sum;
        }
      }
    }
  }
}
