// Uniform high-order Lagrange shape functions of the element families.
#include <cstdio>

#include "xov/xov_solution.hpp"
#include "xov/xov_types.hpp"

namespace {

using xov_detail::coords;
using xov_detail::kEdge;
using xov_detail::kHex;
using xov_detail::kPrism;
using xov_detail::kPyr;
using xov_detail::kQuad;
using xov_detail::kTet;
using xov_detail::kTri;
using xov_detail::node_count;

// Product over the simplex coordinates of (p λ_k - i) for i < α_k, over α_k!.
double simplex(int p, const int* alpha, const double* lambda, int n) {
  // With α summing to p, the value is 1 at the node's own point, where the factors run α_k, ..., 1
  // and cancel the factorial, and 0 at the other nodes: p = 2, α = (1, 1) gives 1 at λ = (.5, .5)
  // and 0 at (1, 0).
  double v = 1.;
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < alpha[k]; ++i) v *= p * lambda[k] - i;
    v /= factorial(alpha[k]);
  }
  return v;
}

// One-dimensional equispaced Lagrange polynomial of node a at degree p.
double line(int p, int a, double x) {
  double v = 1.;
  for (int j = 0; j <= p; ++j)
    if (j != a) v *= j - p * x;
  v /= static_cast<double>(factorial(a)) * factorial(p - a);
  // At x = a / p the a factors with j < a are negative, so an odd a needs the flip: p = 2, a = 1,
  // x = .5 gives (0 - 1)(2 - 1) = -1, returned as 1.
  return a % 2 ? -v : v;
}

}  // namespace

double xov_UniformShapeFunctionEvaluation(int keyword, int degree, int node, const double* point) {
  if (keyword >= 179 && keyword <= 182) {
    std::printf(" ##ERROR, no proper definition of Pyramids HO shape functions\n");
    return 1.;
  }
  if (keyword < 163 || keyword > 190 || degree < 1 || degree > 10) return 0.;
  constexpr int fams[7] = {kEdge, kTri, kQuad, kTet, kPyr, kPrism, kHex};
  // Each family has four consecutive keywords: 168 gives 5 / 4 = 1, the triangle. The pyramid
  // entry only keeps the later families in place, since its keywords have returned above.
  const int fam = fams[(keyword - 163) / 4];
  const int p = degree;
  if (node < 0 || node >= node_count(fam, p)) return 0.;
  const int* o = xov_FamilyOrdering(fam, p) + coords(fam) * node;
  switch (fam) {
    case kEdge: {
      const int alpha[2] = {p - o[0], o[0]};
      return simplex(p, alpha, point, 2);
    }
    case kTri: return simplex(p, o, point, 3);
    case kTet: return simplex(p, o, point, 4);
    case kQuad: return line(p, o[0], point[0]) * line(p, o[1], point[1]);
    case kHex: return line(p, o[0], point[0]) * line(p, o[1], point[1]) * line(p, o[2], point[2]);
    case kPrism: return simplex(p, o, point, 3) * line(p, o[3], point[3]);
    default: return 0.;
  }
}
