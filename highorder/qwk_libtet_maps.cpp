// Reference-to-element maps of degree-k elements, their Jacobians, the Lagrange basis and reverse
// map of the tetrahedron, and the measures of curved elements by Gauss rules.
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_impl.hpp"
#include "highorder/qwk_nodes.hpp"
#include "support/kprint.hpp"

namespace {

// Builds polynomial maps between reference and physical elements by interpolation at the nodes,
// then differentiates them for Jacobians and integrates those for areas and volumes. The forward
// maps differ only in how a node's position is looked up and meet in one interpolation with a
// column per coordinate. The tetrahedron routines go through a Lagrange basis instead, which also
// serves the reverse map. Result polynomials must be allocated by the caller with the map's
// degree, while temporary ones are allocated and freed here with matching dimension and degree.
// The measures return NaN after a refusal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Interpolation nodes (layout of qwk_makePoly) from the reference coordinates of a node set.
std::vector<double> reference_nodes(int dim, int n, const double* refNod) {
  std::vector<double> crd(dim == 1 ? std::size_t(n) : 3 * std::size_t(n), 0.0);
  for (int i = 0; i < n; ++i) {
    // A reference node takes dim + 1 doubles, of which the first is skipped. The output is packed
    // for dimension 1 and three doubles a node otherwise, with the third left 0 in 2-D.
    const double* b = refNod + std::size_t(i) * (dim + 1);
    if (dim == 1) {
      crd[std::size_t(i)] = b[1];
    } else {
      for (int c = 0; c < dim; ++c) crd[3 * std::size_t(i) + c] = b[c + 1];
    }
  }
  return crd;
}

// The map from node positions given by a lookup pos(node, coordinate).
template <class Pos>
int build_map(int dim, int deg, const double* refNod, Pos pos, Polynomial* polMap) {
  if (dim < 1 || dim > 3) {
    kline("  ## ERROR: qwk_makePoly: invalid dimension");
    return 0;
  }
  if (deg < 0) {
    kline("  ## ERROR: qwk_makePoly: wrong number of nodes");
    return 0;
  }
  const int n = qwk_NodeCount(dim, deg);
  const std::vector<double> crd = reference_nodes(dim, n, refNod);
  std::vector<double> val(std::size_t(n) * std::size_t(dim));
  for (int c = 0; c < dim; ++c)
    for (int i = 0; i < n; ++i) val[std::size_t(c) * std::size_t(n) + std::size_t(i)] = pos(i, c);
  return qwk_interpolate(dim, deg, n, crd.data(), dim, val.data(), polMap, "qwk_makePoly");
}

// Every coefficient of total degree at most k of a 3-D polynomial.
template <class F>
void each3(int k, F&& f) {
  for (int i = 0; i <= k; ++i)
    for (int j = 0; j <= k - i; ++j)
      for (int l = 0; l <= k - i - j; ++l) f(i, j, l);
}

// polMap[c] = sum over the nodes of coef(n, c) basis[n].
template <class Coef>
void combine(int deg, int n, const Polynomial* basis, Coef coef, Polynomial* polMap) {
  // The sums below accumulate, so polMap has to be cleared first; its earlier content is lost.
  for (int c = 0; c < 3; ++c) each3(deg, [&](int i, int j, int l) { polMap[c][i][j][l] = 0.0; });
  for (int m = 0; m < n; ++m)
    for (int c = 0; c < 3; ++c) {
      const double w = coef(m, c);
      each3(deg, [&](int i, int j, int l) { polMap[c][i][j][l] += w * basis[m][i][j][l]; });
    }
}

// The Lagrange basis over nodes, combined with coef into polMap; 0 after a refused basis.
template <class Coef>
int basis_map(int deg, const double* nodes, Coef coef, Polynomial* polMap) {
  // A negative degree must stop here, before the node count becomes a vector size.
  if (deg < 0) return 0;
  const int n = qwk_NodeCount(3, deg);
  std::vector<Polynomial> basis(static_cast<std::size_t>(n));
  for (auto& b : basis) b = AllocPol(3, deg);
  const int ok = FuncFormPk(deg, nodes, basis.data());
  // The basis is freed whether or not it was built, and polMap is written only when it was.
  if (ok) combine(deg, n, basis.data(), coef, polMap);
  for (auto& b : basis) FreePol(3, deg, b);
  return ok;
}

// Owns the dim x dim derivative polynomials of a map.
struct MapDerivatives {
  int dim, k;
  Polynomial der[9] = {};
  MapDerivatives(int d, int deg, const Polynomial* map) : dim(d), k(deg) {
    for (int m = 0; m < dim * dim; ++m) der[m] = AllocPol(dim, k - 1);
    qwk_map_derivatives(dim, k, map, der);
  }
  ~MapDerivatives() {
    for (int m = 0; m < dim * dim; ++m) FreePol(dim, k - 1, der[m]);
  }
  MapDerivatives(const MapDerivatives&) = delete;
  MapDerivatives& operator=(const MapDerivatives&) = delete;
  double jacobian(const double* pnt) const { return qwk_map_jacobian(dim, k, der, pnt); }
};

}  // namespace

bool qwk_geometry_degree(const char* name, int deg) {
  // The measures use order deg / 2 + 1, so degree 17 needs order 9 and degree 18 would need 10.
  if (deg >= 1 && deg <= 17) return true;
  kprintf("  ## ERROR: %s: degree %d outside 1 to 17\n", name, deg);
  return false;
}

QwkElementMap::QwkElementMap(int dim, int k) : dim_(dim), k_(k) {
  for (int c = 0; c < dim; ++c) map_[c] = AllocPol(dim, k);
  // A map of degree 0 still gets derivative storage of degree 0, which build does not fill. The
  // destructor repeats the same choice of degree, so that each polynomial is freed as it was
  // allocated.
  for (int m = 0; m < dim * dim; ++m) der_[m] = AllocPol(dim, k > 0 ? k - 1 : 0);
}

QwkElementMap::~QwkElementMap() {
  for (int c = 0; c < dim_; ++c) FreePol(dim_, k_, map_[c]);
  for (int m = 0; m < dim_ * dim_; ++m) FreePol(dim_, k_ > 0 ? k_ - 1 : 0, der_[m]);
}

int QwkElementMap::build(const double* refNod, const double* eleCrd) {
  // After a refused interpolation the map and derivatives of the previous element are still in
  // place, so the return value must be tested before evaluating.
  if (!qwk_MapRef2Pk(dim_, k_, refNod, eleCrd, map_)) return 0;
  if (k_ > 0) qwk_map_derivatives(dim_, k_, map_, der_);
  return 1;
}

int QwkElementMap::build(const double* refNod, const double* nodCrd, const int* eleNod) {
  if (!MapRef2Pk(dim_, k_, refNod, nodCrd, eleNod, map_)) return 0;
  if (k_ > 0) qwk_map_derivatives(dim_, k_, map_, der_);
  return 1;
}

void QwkElementMap::image(const double* pnt, double* x) const {
  // Always writes three doubles, so x needs room for three even in 2-D.
  for (int c = 0; c < 3; ++c) x[c] = c < dim_ ? value(c, pnt) : 0.0;
}

QwkRule::QwkRule(int dim, int norder) {
  // Any dimension other than 2 takes the tetrahedron rule. After a refused order npts stays 0.
  ok = dim == 2 ? ini_tria_prod(norder, npts, pts, wgt) == 1 : ini_tetra_prod(norder, npts, pts, wgt) == 1;
}

void qwk_map_derivatives(int dim, int k, const Polynomial* map, Polynomial* der) {
  for (int r = 0; r < dim; ++r)
    for (int c = 0; c < dim; ++c) DerivPol(dim, c, k, map[r], der[r * dim + c]);
}

// Entry r * dim + c is the derivative of component r by reference coordinate c. Any dim but 2 is
// taken as 3, and k must be at least 1. The sign is kept, so an element with reversed orientation
// gives a negative value.
double qwk_map_jacobian(int dim, int k, const Polynomial* der, const double* pnt) {
  double J[9];
  for (int m = 0; m < dim * dim; ++m) J[m] = EvalPolHorner(dim, k - 1, der[m], pnt);
  if (dim == 2) return J[0] * J[3] - J[1] * J[2];
  return (J[8] * J[4] - J[7] * J[5]) * J[0] + (J[5] * J[6] - J[8] * J[3]) * J[1] + (J[3] * J[7] - J[6] * J[4]) * J[2];
}

int MapRef2Pk(int dim, int deg, const double* refNod, const double* nodCrd, const int* eleNod, Polynomial* polMap) {
  return build_map(
      dim, deg, refNod, [&](int n, int c) { return nodCrd[3 * (std::size_t(eleNod[n]) - 1) + std::size_t(c)]; },
      polMap);
}

int qwk_MapRef2Pk(int dim, int deg, const double* refNod, const double* eleCrd, Polynomial* polMap) {
  return build_map(dim, deg, refNod, [&](int n, int c) { return eleCrd[3 * std::size_t(n) + std::size_t(c)]; }, polMap);
}

double JacPkEntPol(int dim, int deg, const Polynomial* polMap, const double* pnt) {
  if (dim != 2 && dim != 3) {
    kline("  ##ERROR : JacPkEntPol : invalid dimension");
    return 0.0;
  }
  if (deg < 1) return 0.0;  // a constant map
  // The derivatives are rebuilt on every call. For many points of one element, QwkElementMap keeps
  // them between evaluations.
  const MapDerivatives d(dim, deg, polMap);
  return d.jacobian(pnt);
}

int FuncFormPk(int deg, const double* crdNod, Polynomial* polBas) {
  if (deg < 0) {
    kline("  ## ERROR: FuncFormPk: invalid degree");
    return 0;
  }
  const int n = qwk_NodeCount(3, deg);
  std::vector<double> id(std::size_t(n) * std::size_t(n), 0.0);
  // Column m asks for a polynomial that is 1 at node m and 0 at the others, so the solution
  // columns are the Lagrange basis functions in node order.
  for (int m = 0; m < n; ++m) id[std::size_t(m) * std::size_t(n) + std::size_t(m)] = 1.0;
  return qwk_interpolate(3, deg, n, crdNod, n, id.data(), polBas, "FuncFormPk");
}

int MapTetRefTetPk(int deg, const double* refNod, const double* eleCrd, Polynomial* polMap) {
  const std::vector<double> ref = reference_nodes(3, qwk_NodeCount(3, deg), refNod);
  // The basis lives on the reference nodes and is weighted by the physical positions, giving the
  // map from reference to element.
  return basis_map(deg, ref.data(), [&](int n, int c) { return eleCrd[3 * std::size_t(n) + std::size_t(c)]; }, polMap);
}

// Here the roles are exchanged: the basis is built on the element's own nodes and weighted by
// their reference coordinates. The result sends every node to its reference position. For degree 1
// it is the exact inverse map; on a curved element it generally agrees with the inverse only at
// the nodes.
int MapTetPkTetRef(int deg, const double* refNod, const double* eleCrd, Polynomial* polMap) {
  return basis_map(deg, eleCrd, [&](int n, int c) { return refNod[4 * std::size_t(n) + std::size_t(c) + 1]; }, polMap);
}

int MapTetPkTetRefMsh(int deg, const double* refNod, const double* nodCrd, const int* eleNod, Polynomial* polMap) {
  const int n = qwk_NodeCount(3, deg);
  std::vector<double> crd(3 * std::size_t(n));
  // Gathers the element's nodes in local order, so that node i stays paired with reference node i.
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) crd[3 * std::size_t(i) + c] = nodCrd[3 * (std::size_t(eleNod[i]) - 1) + c];
  return MapTetPkTetRef(deg, refNod, crd.data(), polMap);
}

// Sums the signed Jacobian times the Gauss weights. In 2-D only the first two coordinates of each
// node count. With reference corners (0,0), (1,0), (0,1), the straight triangle (0,0), (2,0),
// (0,1) has Jacobian 2 and weights adding up to 1/2, so area 1; swapping two nodes gives -1.
double VolPkEntMsh(int dim, int deg, const double* refNod, const double* nodCrd, const int* eleNod) {
  if (dim != 2 && dim != 3) {
    kline("  ## ERROR: VolPkEntMsh: invalid dimension");
    return kNaN;
  }
  if (!qwk_geometry_degree("VolPkEntMsh", deg)) return kNaN;
  const int norder = deg / 2 + 1;
  // Room for 9^3 points, the largest tetrahedron rule; the triangle rule fills at most 81 of them.
  std::vector<double> pts(3 * 729), wgt(729);
  int npts = 0;
  if (!(dim == 2 ? ini_tria_prod(norder, npts, pts.data(), wgt.data())
                 : ini_tetra_prod(norder, npts, pts.data(), wgt.data())))
    return kNaN;
  Polynomial map[3] = {};
  for (int c = 0; c < dim; ++c) map[c] = AllocPol(dim, deg);
  // Starting from NaN lets a failed map pass through the frees below and still report failure.
  double vol = kNaN;
  if (MapRef2Pk(dim, deg, refNod, nodCrd, eleNod, map)) {
    const MapDerivatives d(dim, deg, map);
    vol = 0.0;
    for (int p = 0; p < npts; ++p) vol += d.jacobian(&pts[std::size_t(dim) * std::size_t(p)]) * wgt[std::size_t(p)];
  }
  for (int c = 0; c < dim; ++c) FreePol(dim, deg, map[c]);
  return vol;
}

// Measures a curved triangle in space, so all three coordinates are interpolated over the two
// reference coordinates. The result is never negative, whatever the node order.
double qwk_Aera3DPkTri(int deg, const double* refNod, const double* eleCrd) {
  if (!qwk_geometry_degree("qwk_Aera3DPkTri", deg)) return kNaN;
  const int n = qwk_NodeCount(2, deg), norder = deg / 2 + 1;
  std::vector<double> pts(2 * 81), wgt(81);
  int npts = 0;
  if (!ini_tria_prod(norder, npts, pts.data(), wgt.data())) return kNaN;
  const std::vector<double> crd = reference_nodes(2, n, refNod);
  std::vector<double> val(3 * std::size_t(n));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < n; ++i) val[std::size_t(c) * std::size_t(n) + std::size_t(i)] = eleCrd[3 * std::size_t(i) + c];
  Polynomial X[3], D[6];
  for (auto& p : X) p = AllocPol(2, deg);
  for (auto& p : D) p = AllocPol(2, deg - 1);
  double area = kNaN;
  if (qwk_interpolate(2, deg, n, crd.data(), 3, val.data(), X, "qwk_makePoly")) {
    for (int c = 0; c < 3; ++c) {
      // D[0..2] are the derivatives by the first reference coordinate and D[3..5] those by the
      // second.
      DerivPol(2, 0, deg, X[c], D[c]);
      DerivPol(2, 1, deg, X[c], D[3 + c]);
    }
    area = 0.0;
    for (int p = 0; p < npts; ++p) {
      const double* q = &pts[2 * std::size_t(p)];
      double u[3], v[3];
      for (int c = 0; c < 3; ++c) u[c] = EvalPolHorner(2, deg - 1, D[c], q), v[c] = EvalPolHorner(2, deg - 1, D[3 + c], q);
      // The cross product of the two tangents; its length is the local area scale, and the weights
      // supply the factor 1/2. For reference corners (0,0), (1,0), (0,1) at (0,0,0), (3,0,0),
      // (0,0,4) it is (0, -12, 0), so the area is 12 / 2 = 6.
      const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - v[2] * u[0], cz = v[1] * u[0] - u[1] * v[0];
      area += wgt[std::size_t(p)] * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
  }
  for (auto& p : X) FreePol(2, deg, p);
  for (auto& p : D) FreePol(2, deg - 1, p);
  return area;
}
