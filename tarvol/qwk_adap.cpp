/*
 * Builds metric fields for mesh adaptation: one symmetric matrix per vertex whose eigenvalues are
 * 1/h^2 for the wanted sizes h. qwk_ComputePkMet recovers the derivatives of order k and k+1 of a
 * degree-k solution, turns the latter into a metric at each vertex, then scales it locally by its
 * determinant and globally to reach the complexity c. qwk_GetLocalPkAdapMetSurf does the local
 * part for one vertex of a CAD face, from the height of the surface over the tangent plane, while
 * qwk_NormalizePkMet applies a global scaling alone. Matrices are stored as packed upper
 * triangles, 3 numbers in 2-D and 6 in 3-D. Unusable metrics print their details and end in
 * qwk_exit.
 */
#include "tarvol/qwk_adap.hpp"

#include "tarvol/qwk_files.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_nodes.hpp"
#include "highorder/qwk_simplex.hpp"
#include "support/tpool.hpp"
#include "tarvol/qwk_egads.hpp"
#include "tarvol/qwk_files.hpp"
#include "tarvol/qwk_parser.hpp"

namespace {

[[noreturn]] void bad_dimension() {
  std::printf("  ##ERROR: qwk_EvalPol: invalid dimension\n");
  qwk_exit(1);
}

// Callers may use lambda and vec without a test, since a wrong dimension or a failed decomposition
// ends in qwk_exit. Their arrays need room for 3 eigenvalues and 9 vector entries in 3-D.
void eigen_or_exit(int dim, const double* metric, double* lambda, double* vec) {
  if (dim != 2 && dim != 3) {
    std::printf("  ##ERROR : qwk_Eigen : invalid dimension");
    qwk_exit(1);
  }
  if (!qwk_Eigen(dim, metric, lambda, vec)) {
    std::printf("  ## ERROR: qwk_Eigen: the eigen-decomposition of a metric failed\n");
    qwk_exit(1);
  }
}

// Every eigenvalue replaced by max(|lambda|, 1e-12) times scale, the metric rebuilt.
void abs_floor(int dim, double* metric) {
  double l[3], v[9];
  eigen_or_exit(dim, metric, l, v);
  // The floor keeps each eigenvalue strictly positive, so a later 1/sqrt(l) or power of the
  // determinant does not divide by zero. 1e-12 corresponds to a size of 1e6.
  for (int i = 0; i < dim; ++i) l[i] = std::fmax(std::fabs(l[i]), 1e-12);
  qwk_GetMetric(dim, l, v, metric);
}

void scale(int n, double* m, double f) {
  for (int i = 0; i < n; ++i) m[i] *= f;
}

// The polynomial with the coefficient of x^i y^j (z^l) at a given position of the dense record.
template <class F>
void each_coef(int dim, int d, Polynomial P, F f) {
  // A 2-D polynomial lives in the single plane P[0], with x^i y^j at P[0][i][j]; a 3-D one uses
  // all three indices. The callback gets the coefficient by reference and its total degree.
  if (dim == 2) {
    for (int i = 0; i <= d; ++i)
      for (int j = 0; i + j <= d; ++j) f(P[0][i][j], i + j);
  } else {
    for (int i = 0; i <= d; ++i)
      for (int j = 0; i + j <= d; ++j)
        for (int l = 0; i + j + l <= d; ++l) f(P[i][j][l], i + j + l);
  }
}

const char* responsible(int dim) {
  return dim == 2 ? "  Responsible polynomial: P(x,y) = " : "  Responsible polynomial: P(x,y,z) = ";
}

// The packed order is m00, m01, m11 in 2-D and m00, m01, m02, m11, m12, m22 in 3-D, so the
// mirrored entries are printed twice.
void print_matrix(int dim, const double* m, bool hessian) {
  if (dim == 2)
    std::printf("  m = [%le %le\n       %le %le]\n ", m[0], m[1], m[1], m[2]);
  else if (hessian)
    std::printf("  m = [ %le %le %le\n       %le %le %le \n       %le %le %le]\n ", m[0], m[1], m[2], m[1], m[3],
                m[4], m[2], m[4], m[5]);
  else
    std::printf(" m = [ %le %le %le \n%le %le %le \n%le %le %le]\n ", m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4],
                m[5]);
}

// Sum over the elements of |K_e| / (dim + 1) times the densities of their vertex metrics.
template <class Vol, class Nod, class Met>
double complexity(int dim, int nbrElt, Vol vol, Nod nod, Met metOf) {
  double c = 0;
  // Elements and vertices are numbered from 1 here, and the callbacks do the shift their storage
  // needs. A triangle of area 0.5 with the identity at its three vertices adds 0.5 / 3 * (1 + 1 +
  // 1) = 0.5.
  for (int e = 1; e <= nbrElt; ++e) {
    const double v = std::fabs(vol(e));
    const int* n = nod(e);
    double d = 0;
    for (int j = 0; j <= dim; ++j) d += qwk_GetDens(dim, metOf(n[j]));
    c += v / (dim + 1) * d;
  }
  return c;
}

[[noreturn]] void null_complexity(const char* who) {
  std::printf("  ## ERROR: %s: the complexity of the metric field is 0, it cannot be normalised\n", who);
  qwk_exit(1);
}

}  // namespace

// The same count gives the nodes of a degree-d simplex and the coefficients of a degree-d
// polynomial, which makes interpolation a square system. For d = 2 it is 3, 6 and 10 in dimensions
// 1, 2 and 3; a negative degree or another dimension gives 0.
int qwk_NbrNodePk(int dim, int d) {
  if (d < 0) return 0;
  if (dim == 1) return d + 1;
  if (dim == 2) return (d + 1) * (d + 2) / 2;
  if (dim == 3) return (d + 1) * (d + 2) * (d + 3) / 6;
  return 0;
}

// Returns the mean absolute coefficient, not a value at a point; the callers use it as a measure
// of how far P is from zero. For x^2 + 3xy in 2-D with d = 2 it is (1 + 3) / 6 = 0.667. A NaN or
// infinite coefficient makes the result non-finite, which the surface routine relies on as a test.
double qwk_EvalPol(int dim, int d, const Polynomial P) {
  if (dim != 2 && dim != 3) bad_dimension();
  double s = 0;
  int n = 0;
  each_coef(dim, d, P, [&](double& c, int) {
    s += std::fabs(c);
    ++n;
  });
  return n ? s / n : 0.0;
}

// Gives the multiple of the identity that asks for size h in every direction; h must not be 0.
// With h = 1e6 the diagonal is 1e-12, the same value as the floor in abs_floor.
void qwk_IsoMet(int dim, double* metric, double h) {
  if (dim != 2 && dim != 3) bad_dimension();
  const double l = 1.0 / (h * h);
  if (dim == 2) {
    metric[0] = l, metric[1] = 0, metric[2] = l;
  } else {
    metric[0] = l, metric[1] = metric[2] = 0, metric[3] = l, metric[4] = 0, metric[5] = l;
  }
}

// Writes the quadratic form as a matrix with x^T M x = P, so cross terms are halved and squares
// are kept. For 3x^2 + 4xy + 5y^2 the result is 3, 2, 5. Terms of degree 0 and 1 are ignored, and
// m is left as it was for another dimension.
void qwk_HesToMat(int dim, const Polynomial P, double* m) {
  if (dim == 2) {
    m[0] = P[0][2][0], m[1] = 0.5 * P[0][1][1], m[2] = P[0][0][2];
  } else if (dim == 3) {
    m[0] = P[2][0][0], m[1] = 0.5 * P[1][1][0], m[2] = 0.5 * P[1][0][1];
    m[3] = P[0][2][0], m[4] = 0.5 * P[0][1][1], m[5] = P[0][0][2];
  }
}

double qwk_GetDet(int dim, const double* m) {
  if (dim == 2) return m[0] * m[2] - m[1] * m[1];
  if (dim == 3)
    return m[0] * (m[3] * m[5] - m[4] * m[4]) - m[1] * (m[1] * m[5] - m[4] * m[2]) +
           m[2] * (m[1] * m[4] - m[3] * m[2]);
  return 0;
}

// The absolute value keeps the root real for an indefinite matrix. Multiplying m by f multiplies
// the density by f^(dim/2), the law the global normalisations invert.
double qwk_GetDens(int dim, const double* m) {
  if (dim != 2 && dim != 3) return 0;
  return std::sqrt(std::fabs(qwk_GetDet(dim, m)));
}

// Caps the anisotropy first, then the size, and returns 0 when nothing changed, 3 when only the
// ratio acted and 2 when hmax acted. With eigenvalues 1 and 1e-4, ratio 10 and hmax 5, the sizes 1
// and 100 become 1 and 10, then 1 and 5, and the result is 2. Capping at hmax cannot raise the
// ratio again, so one pass is enough.
int qwk_boundMetric(int dim, double* metric, double hmax, double ratio) {
  double l[3], v[9], h[3];
  eigen_or_exit(dim, metric, l, v);
  for (int i = 0; i < dim; ++i)
    if (!(l[i] > 0)) {
      // The negated test above also catches NaN, which a plain l[i] <= 0 would let through.
      std::printf("  ## ERROR: qwk_boundMetric: non positive eigenvalue %lg\n", l[i]);
      qwk_exit(1);
    }
  double hmin = 1e300;
  for (int i = 0; i < dim; ++i) {
    h[i] = 1.0 / std::sqrt(l[i]);
    hmin = std::fmin(hmin, h[i]);
  }
  bool anis = false, size = false;
  for (int i = 0; i < dim; ++i)
    if (h[i] / hmin > ratio) {
      h[i] = ratio * hmin;
      l[i] = 1.0 / (h[i] * h[i]);
      anis = true;
    }
  const double lmin = 1.0 / (hmax * hmax);
  for (int i = 0; i < dim; ++i)
    if (l[i] < lmin) {
      l[i] = lmin;
      size = true;
    }
  // An unchanged metric is left untouched, which spares it the rounding of a rebuild.
  if (!anis && !size) return 0;
  qwk_GetMetric(dim, l, v, metric);
  return size ? 2 : 3;
}

// Applies the ratio cap alone and does not check signs, so the eigenvalues must be positive on
// entry; the callers here run abs_floor beforehand. Long sizes are shortened to ratio * hmin, and
// the smallest size stays as it is.
void qwk_boundMetAnis(int dim, double* metric, double ratio) {
  double l[3], v[9], h[3];
  eigen_or_exit(dim, metric, l, v);
  double hmin = 1e300;
  for (int i = 0; i < dim; ++i) {
    h[i] = 1.0 / std::sqrt(l[i]);
    hmin = std::fmin(hmin, h[i]);
  }
  for (int i = 0; i < dim; ++i)
    if (h[i] / hmin > ratio) {
      h[i] = ratio * hmin;
      l[i] = 1.0 / (h[i] * h[i]);
    }
  qwk_GetMetric(dim, l, v, metric);
}

// Scales a whole field in place by one factor so that its complexity becomes c. The arrays are
// reached through their first and last entries, with qwk_getDouble and qwk_getIndex counting from
// 0, hence the shifts by one.
void qwk_NormalizePkMet(int dim, int g, const double* refNod, int nbrVer, const double* crdFirst,
                        const double* crdLast, double c, double /*p*/, int nbrElt, const int* eleFirst,
                        const int* eleLast, int /*k*/, double* metFirst, double* metLast) {
  const int G = qwk_NbrNodePk(dim, g);
  const int msz = 3 * dim - 3;
  std::vector<int> loc(G);
  for (int j = 0; j < G; ++j) loc[j] = j + 1;
  std::vector<double> lcrd(3 * static_cast<std::size_t>(G));
  auto nod = [&](int e) { return qwk_getIndex(nbrElt, eleFirst, eleLast, e - 1); };
  auto vol = [&](int e) {
    // The nodes of the element are copied into lcrd, and loc numbers them 1 to G, because
    // VolPkEntMsh wants one contiguous coordinate array. Each call overwrites lcrd, so two volumes
    // cannot be computed at once.
    qwk_getLocalCrd(nbrVer, crdFirst, crdLast, G, lcrd.data(), nod(e));
    return VolPkEntMsh(dim, g, refNod, lcrd.data(), loc.data());
  };
  auto metOf = [&](int v) { return qwk_getDouble(nbrVer, metFirst, metLast, v - 1); };
  const double c0 = complexity(dim, nbrElt, vol, nod, metOf);
  std::printf("  Complexity before normalization %lg \n", c0);
  if (!(c0 > 0) || !std::isfinite(c0)) null_complexity("qwk_NormalizePkMet");
  // Complexity grows as f^(dim/2), so the factor is the ratio raised to 2/dim. Going from 50 to
  // 200 in 2-D takes f = 4, which doubles each sqrt(l) and halves the sizes.
  const double f = std::pow(c / c0, 2.0 / dim);
  for (int v = 0; v < nbrVer; ++v) scale(msz, qwk_getDouble(nbrVer, metFirst, metLast, v), f);
  std::printf("  Complexity %lg \n", complexity(dim, nbrElt, vol, nod, metOf));
}

namespace {

// Per-vertex polynomial records, released with the owner.
struct PolSet {
  // The record of vertex v is at p[v - 1], while most other vertex arrays in qwk_ComputePkMet are
  // indexed from 1.
  int dim, deg;
  std::vector<Polynomial> p;
  PolSet(int dim_, int deg_, int n) : dim(dim_), deg(deg_), p(n) {
    for (auto& q : p) q = AllocPol(dim, deg);
  }
  ~PolSet() {
    for (auto q : p) FreePol(dim, deg, q);
  }
  // The records are raw allocations freed by the destructor, so a copy would free them twice.
  PolSet(const PolSet&) = delete;
  PolSet& operator=(const PolSet&) = delete;
};

void write_block(std::FILE* f, const char* head, const char* tag, const PolSet& s) {
  // A null file is accepted, so callers need no test of their own when debug output is off.
  if (!f) return;
  std::fprintf(f, "%s\n", head);
  for (std::size_t v = 0; v < s.p.size(); ++v) {
    std::fprintf(f, "  %s %d: ", tag, static_cast<int>(v + 1));
    fPrintPol(f, s.dim, s.deg, s.p[v]);
  }
}

[[noreturn]] void library_failure(const char* what) {
  std::printf("  ## ERROR: qwk_ComputePkMet: %s failed\n", what);
  qwk_exit(1);
}

}  // namespace

// Fills met for vertices 1 to nbrVer. The arrays crd, eleNod, eleFlg and met leave entry 0 unused,
// but solVal starts at 0 with N values per element. eleFlg is read only when shkMod is 1; then
// vertices of elements with a positive flag take a metric from the Hessian of the linear
// interpolant instead of the degree k+1 polynomial. The result is 1, as failures go through
// qwk_exit.
int qwk_ComputePkMet(int dim, int g, int k, int nbrVer, const double* crd, int nbrElt, double p, double c,
                     double hmax, double ratio, const int* eleNod, const double* refG, const double* solVal,
                     const double* refK, double* met, int shkMod, const int* eleFlg, const char* debugName) {
  if (dim != 2 && dim != 3) {
    std::printf("  ## ERROR: qwk_ComputePkMet: invalid dimension\n");
    qwk_exit(1);
  }
  if (k < 1) {
    std::printf("  ## ERROR: qwk_ComputePkMet: invalid solution degree %d\n", k);
    qwk_exit(1);
  }
  const int N = qwk_NbrNodePk(dim, k), G = qwk_NbrNodePk(dim, g), msz = 3 * dim - 3;
  const std::size_t nv = static_cast<std::size_t>(nbrVer);
  // Field normalisation; a zero field stays zero and takes the uniform metric below.
  double smax = 0;
  const std::size_t nval = static_cast<std::size_t>(N) * nbrElt;
  // Dividing by the largest absolute value puts the field in [-1, 1], so the 1e-6 thresholds below
  // do not depend on its units.
  for (std::size_t i = 0; i < nval; ++i) smax = std::fmax(smax, std::fabs(solVal[i]));
  const double inv = smax > 0 ? 1.0 / smax : 0.0;
  // Undoes that division on the metric. A quadratic form must be raised to (k+1)/2 to match a
  // polynomial of degree k+1, so a field factor smax becomes smax^(2/(k+1)) on the matrix: for
  // smax = 8 and k = 2 it is 4. For k = 1 it is smax itself, as hessian_metric applies.
  const double s = std::pow(smax, 2.0 / (k + 1));

  const double t0 = GetWallClock();
  if (shkMod != 0 && shkMod != 1) {
    std::printf("  ## ERROR: qwk_ComputePkMet: invalid shock fitting mod\n");
    qwk_exit(1);
  }
  std::vector<double> val;
  std::vector<int> nodes;
  std::vector<char> verFlg(nv + 1, 0);
  std::vector<double> verVal;
  std::vector<int> verNod;
  int nbrUse = nbrElt;
  if (shkMod == 0) {
    val.resize(nval);
    for (std::size_t i = 0; i < nval; ++i) val[i] = solVal[i] * inv;
  } else {
    // Elements with flag 0 are packed for the degree-k recovery. Those with a positive flag are
    // left out of it and mark their vertices, so values across them do not enter the high-order
    // derivatives.
    nbrUse = 0;
    verVal.resize(static_cast<std::size_t>(dim + 1) * nbrElt);
    verNod.resize(static_cast<std::size_t>(dim + 1) * nbrElt);
    for (int e = 1; e <= nbrElt; ++e) {
      const double* sv = solVal + static_cast<std::size_t>(e - 1) * N;
      const int* en = eleNod + static_cast<std::size_t>(e) * G;
      if (eleFlg[e] == 0) {
        ++nbrUse;
        for (int j = 0; j < G; ++j) nodes.push_back(en[j]);
        for (int j = 0; j < N; ++j) val.push_back(sv[j] * inv);
      } else if (eleFlg[e] > 0) {
        for (int j = 0; j <= dim; ++j) verFlg[en[j]] = 1;
      }
      // The first dim+1 nodes of an element are taken as its vertices. Every element, flagged or
      // not, goes into this linear field, since the Hessian is recovered over the whole mesh.
      for (int j = 0; j <= dim; ++j) {
        verVal[static_cast<std::size_t>(e - 1) * (dim + 1) + j] = sv[j] * inv;
        verNod[static_cast<std::size_t>(e - 1) * (dim + 1) + j] = en[j];
      }
    }
  }
  // Both choices point at the first element: eleNod has an unused entry 0 of G integers to skip,
  // whereas nodes was packed from 0.
  const int* useNod = shkMod == 0 ? eleNod + G : nodes.data();
  const double* crd1 = crd + 3;

  // difK must be filled before difK1, which is obtained by differentiating it. Both recoveries are
  // skipped when no element is kept.
  PolSet difK(dim, k, nbrVer), difK1(dim, k + 1, nbrVer);
  if (nbrUse > 0 && !qwk_DiffSolPkMesh(dim, g, nbrVer, nbrUse, G, refG, crd1, useNod, k, N, refK, val.data(),
                                       difK.p.data(), 0, nullptr))
    library_failure("the k-th derivative recovery");
  std::FILE* dbg = debugName ? qwk_openFixed(debugName) : nullptr;
  write_block(dbg, "  polDifs", "ver", difK);

  std::unique_ptr<PolSet> grd, hes;
  std::vector<double> hesMet;
  // The linear field needs its own two steps, gradient then Hessian, independent of k. The first
  // dim+1 nodes of refK serve as the degree-1 reference element.
  if (shkMod == 1) {
    grd = std::make_unique<PolSet>(dim, 1, nbrVer);
    hes = std::make_unique<PolSet>(dim, 2, nbrVer);
    if (!qwk_DiffSolPkMesh(dim, 1, nbrVer, nbrElt, dim + 1, refK, crd1, verNod.data(), 1, dim + 1, refK, verVal.data(),
                           grd->p.data(), 0, nullptr))
      library_failure("the gradient recovery");
    write_block(dbg, "", "grd", *grd);
    if (!qwk_GradDiffMsh(dim, 1, nbrVer, nbrElt, dim + 1, refK, crd1, verNod.data(), 1, 0, grd->p.data(),
                         hes->p.data()))
      library_failure("the Hessian recovery");
    write_block(dbg, "", "hes", *hes);
    hesMet.assign(static_cast<std::size_t>(msz) * (nv + 1), 0.0);
  }
  std::printf("  Computing the k-th differential %lg (s)\n", GetWallClock() - t0);
  const double t1 = GetWallClock();
  if (nbrUse > 0 && !qwk_GradDiffMsh(dim, g, nbrVer, nbrUse, G, refG, crd1, useNod, k, 0, difK.p.data(),
                                     difK1.p.data()))
    library_failure("the k+1-th derivative recovery");
  write_block(dbg, "  polGrdDifs", "ver", difK1);
  if (dbg) std::fclose(dbg);
  std::printf("  Computing the k+1-th differential %lg (s)\n", GetWallClock() - t1);
  const double t2 = GetWallClock();

  // Local metrics.
  const int nfac = dim == 2 ? k : k * (k + 1) / 2;
  PolSet fac(dim, 2, nfac > 0 ? nfac : 1);
  std::vector<int> expo(3 * static_cast<std::size_t>(nfac > 0 ? nfac : 1));
  int nbrIso = 0;
  // A nearly zero Hessian gives a uniform metric of size 1e6, so flat regions ask for almost no
  // points. Otherwise the floor comes before the ratio cap, which needs positive eigenvalues, and
  // the factor smax restores the units of the field.
  auto hessian_metric = [&](const Polynomial H, double* m) {
    if (qwk_EvalPol(dim, 2, H) < 1e-6) {
      qwk_IsoMet(dim, m, 1000000.0);
      ++nbrIso;
      return;
    }
    qwk_HesToMat(dim, H, m);
    abs_floor(dim, m);
    scale(msz, m, smax);
    qwk_boundMetAnis(dim, m, ratio);
  };
  for (int v = 1; v <= nbrVer; ++v) {
    double* m = met + static_cast<std::size_t>(v) * msz;
    const Polynomial P = difK1.p[v - 1];
    // This test comes first so that a vanishing polynomial is never factorised.
    if (qwk_EvalPol(dim, k + 1, P) < 1e-6) {
      qwk_IsoMet(dim, m, 1000000.0);
      ++nbrIso;
    } else if (k == 1) {
      hessian_metric(P, m);
    } else {
      int cnt = 0;
      // A failed factorisation only warns: the run goes on with the cnt factors reported.
      if (!qwk_PolFactor(dim, k + 1, P, cnt, fac.p.data(), expo.data()))
        std::printf("  ## WARNING: qwk_ComputePkMet: factorisation failed at vertex %d\n", v);
      qwk_simplex(dim, k + 1, cnt, fac.p.data(), m, 50, hmax, expo.data(), 2);
      scale(msz, m, s);
      abs_floor(dim, m);
      qwk_boundMetAnis(dim, m, ratio);
    }
    // Computed at every vertex and not just at flagged ones, because the P1 complexity is summed
    // over the whole mesh.
    if (shkMod == 1) hessian_metric(hes->p[v - 1], hesMet.data() + static_cast<std::size_t>(v) * msz);
  }
  std::printf("  Computing optimal metric field %lg (s)\n", GetWallClock() - t2);
  std::printf("  Proportion of isotropic metrics: %lg\n", static_cast<double>(nbrIso) / nbrVer);

  auto vol = [&](int e) { return VolPkEntMsh(dim, g, refG, crd1, eleNod + static_cast<std::size_t>(e) * G); };
  if (shkMod == 1) {
    double v1 = 0, vall = 0;
    for (int e = 1; e <= nbrElt; ++e) {
      const double ve = std::fabs(vol(e));
      vall += ve;
      if (eleFlg[e] > 0) v1 += ve;
    }
    std::printf("  Volume of the P1 interpolated domain %lg\n", v1);
    std::printf("  Volume of the Pk interpolated domain %lg\n", vall - v1);
  }

  // Local normalisation.
  const double t3 = GetWallClock();
  for (int v = 1; v <= nbrVer; ++v) {
    double* m = met + static_cast<std::size_t>(v) * msz;
    double l[3], vec[9];
    eigen_or_exit(dim, m, l, vec);
    // Chosen for the error message alone, so that the polynomial printed matches the kind of
    // vertex. hes is null unless shkMod is 1, hence the test before it is used.
    const Polynomial bad = verFlg[v] && shkMod == 1 ? hes->p[v - 1] : difK1.p[v - 1];
    const int badDeg = verFlg[v] && shkMod == 1 ? 2 : k + 1;
    if (l[0] <= 0 || l[1] <= 0 || (dim == 3 && l[2] <= 0)) {
      std::printf("  ## ERROR: Metric %d has negative eigenvalues\n", v);
      std::printf("  Computed Metric ");
      for (int i = 0; i < msz; ++i) std::printf("%lg ", m[i]);
      std::printf("\n  Eigenvalues ");
      for (int i = 0; i < dim; ++i) std::printf("%lg ", l[i]);
      std::printf("\n%s", responsible(dim));
      PrintPol(dim, badDeg, bad);
      qwk_exit(1);
    }
    const double det = qwk_GetDet(dim, m);
    // The local factor is det^(-1/((k+1)p + dim)). With k = 1, p = 2 and dim = 2 the exponent is
    // 1/6: eigenvalues 16 and 4 have determinant 64, so f = 0.5 and they become 8 and 2. Strong
    // variations are damped and weak ones raised.
    const double f = 1.0 / std::pow(det, 1.0 / ((k + 1) * p + dim));
    // A determinant that underflowed to 0 gives an infinite f and a negative one gives NaN; both
    // stop here instead of spreading through the global sum.
    if (!(f > 0) || !std::isfinite(f)) {
      std::printf("  ## ERROR: Invalid complexity at vertex %d verFlg %d \n", v, verFlg[v]);
      std::printf("  Complexity %lg Determinant %lg \n", f, det);
      std::printf("  Computed Metric\n");
      print_matrix(dim, m, false);
      std::printf("\n  Eigenvalues ");
      for (int i = 0; i < dim; ++i) std::printf("%lg ", l[i]);
      std::printf("\n%s", responsible(dim));
      PrintPol(dim, k + 1, difK1.p[v - 1]);
      qwk_exit(1);
    }
    for (int i = 0; i < dim; ++i) l[i] = std::fabs(l[i]) * f;
    qwk_GetMetric(dim, l, vec, m);
    if (shkMod == 1) {
      double* h = hesMet.data() + static_cast<std::size_t>(v) * msz;
      const double dh = qwk_GetDet(dim, h);
      // The same formula with degree 2 in place of k+1, since this metric comes from a Hessian.
      // Its eigenvalues were not checked, so a bad determinant is caught by the test on f1.
      const double f1 = 1.0 / std::pow(dh, 1.0 / (2 * p + dim));
      if (!(f1 > 0) || !std::isfinite(f1)) {
        std::printf("  ## ERROR: Invalid Hessian complexity at vertex %d verFlg %d \n", v, verFlg[v]);
        std::printf("  Complexity %lg Determinant %lg \n", f1, dh);
        std::printf("  Computed Metric\n");
        print_matrix(dim, h, true);
        double lh[3], vh[9];
        eigen_or_exit(dim, h, lh, vh);
        std::printf("\n  Eigenvalues ");
        for (int i = 0; i < dim; ++i) std::printf("%lg ", lh[i]);
        std::printf("\n%s", responsible(dim));
        PrintPol(dim, 2, hes->p[v - 1]);
        qwk_exit(1);
      }
      scale(msz, h, f1);
    }
  }
  // The replacement waits until both fields have had their own local factor and precedes the
  // global one, so a single factor then fits the mixed field to c.
  if (shkMod == 1)
    for (int v = 1; v <= nbrVer; ++v)
      if (verFlg[v])
        for (int i = 0; i < msz; ++i)
          met[static_cast<std::size_t>(v) * msz + i] = hesMet[static_cast<std::size_t>(v) * msz + i];

  // Global normalisation.
  auto nod = [&](int e) { return eleNod + static_cast<std::size_t>(e) * G; };
  auto metOf = [&](int v) -> const double* { return met + static_cast<std::size_t>(v) * msz; };
  auto hesOf = [&](int v) -> const double* { return hesMet.data() + static_cast<std::size_t>(v) * msz; };
  // Reports inverted elements but returns the volume unchanged, as complexity takes its absolute
  // value. It is used for one pass only, so each inverted element is reported once.
  auto vol_warn = [&](int e) {
    const double ve = vol(e);
    if (ve < 0) {
      std::printf("  ## warning : negative volume for element %d\n  Volume %lg\n", e, ve);
      std::printf("  indices");
      for (int j = 0; j < G; ++j) std::printf(" %d", nod(e)[j]);
      std::printf("\n  ordMes %d\n  Geo\n", g);
      for (int j = 0; j < G; ++j) {
        std::printf(" ");
        for (int q = 0; q <= dim; ++q) std::printf(" %lg", refG[j * (dim + 1) + q]);
        std::printf("\n");
      }
    }
    return ve;
  };
  const double ch = complexity(dim, nbrElt, vol_warn, nod, metOf);
  std::printf("\n  Complexity before normalization %lg \n", ch);
  if (shkMod == 1) std::printf("  P1 complexity before normalization %lg \n", complexity(dim, nbrElt, vol, nod, hesOf));
  if (!(ch > 0) || !std::isfinite(ch)) null_complexity("qwk_ComputePkMet");
  const double f = std::pow(c / ch, 2.0 / dim);
  for (int v = 1; v <= nbrVer; ++v) scale(msz, met + static_cast<std::size_t>(v) * msz, f);
  std::printf("  Normalizing the metric field %lg (s)\n", GetWallClock() - t3);
  std::printf("  Complexity                   %lg \n", complexity(dim, nbrElt, vol, nod, metOf));
  if (shkMod == 1) std::printf("  P1 Complexity                %lg\n", complexity(dim, nbrElt, vol, nod, hesOf));
  return 1;
}

namespace {

// The axes must be orthonormal, as coordinates are plain dot products. x and y lie in the tangent
// plane and h is the signed height along n; the origin itself maps to 0, 0, 0.
struct Frame {
  double o[3], t1[3], t2[3], n[3];
  void local(const double* P, double& x, double& y, double& h) const {
    const double d[3] = {P[0] - o[0], P[1] - o[1], P[2] - o[2]};
    x = d[0] * t1[0] + d[1] * t1[1] + d[2] * t1[2];
    y = d[0] * t2[0] + d[1] * t2[1] + d[2] * t2[2];
    h = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
  }
};

double norm3(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// Fills r with the point in entries 0 to 2, the u derivative in 3 to 5 and the v derivative in 6
// to 8; the caller provides 18 entries. A missing surface or evaluator is treated like a failed
// evaluation.
void surf_eval(const QwkSurface* s, double u, double v, double* r) {
  const double uv[2] = {u, v};
  if (!s || !s->evaluate || s->evaluate(s->face, uv, r) != 0) {
    std::printf("  ## ERROR: qwk_GetLocalPkAdapMetSurf: cannot evaluate the surface at (%lg, %lg)\n", u, v);
    qwk_exit(1);
  }
}

}  // namespace

// Computes the locally normalised 2-D metric of one vertex, expressed in the tangent axes t1 and
// t2 built here. iv counts from 0, but the triangles in ball and their vertex numbers count from
// 1. Vertex coordinates are the parameters (u, v) of the face.
void qwk_GetLocalPkAdapMetSurf(const QwkSurface* surface, int iv, int nbrVer, const double* verFirst,
                               const double* verLast, int nbrTri, const int* triFirst, const int* triLast,
                               int ballSize, const int* ball, double p, double hmax, double ratio, int k,
                               double* metric) {
  const int deg = k + 1;
  const int N = qwk_NbrNodePk(2, deg);
  double r[18];
  const double* uv0 = qwk_getDouble(nbrVer, verFirst, verLast, iv);
  surf_eval(surface, uv0[0], uv0[1], r);
  Frame fr;
  for (int c = 0; c < 3; ++c) fr.o[c] = r[c];
  const double* Xu = r + 3;
  const double* Xv = r + 6;
  // The derivatives are copied because r is overwritten by each later evaluation, while the error
  // report still needs them.
  const double xu[3] = {Xu[0], Xu[1], Xu[2]}, xv[3] = {Xv[0], Xv[1], Xv[2]};
  const double lu = norm3(xu);
  if (lu > 1e-10) {
    for (int c = 0; c < 3; ++c) fr.t1[c] = xu[c] / lu;
    const double d = xv[0] * fr.t1[0] + xv[1] * fr.t1[1] + xv[2] * fr.t1[2];
    // Removes from Xv its part along t1, leaving a tangent direction orthogonal to t1.
    for (int c = 0; c < 3; ++c) fr.t2[c] = xv[c] - d * fr.t1[c];
    if (norm3(fr.t2) < 1e-10) {
      const double* t = fr.t1;
      // When Xv is null or parallel to Xu, any direction orthogonal to t1 will do. Each candidate
      // has a zero dot product with t1, but some can vanish: for t1 = (0, 0, 1) the first is null
      // and the second gives (0, -1, 0).
      const double cand[3][3] = {{-t[1], t[0], 0}, {0, -t[2], t[1]}, {-t[2], 0, t[0]}};
      for (int q = 0; q < 3; ++q) {
        for (int c = 0; c < 3; ++c) fr.t2[c] = cand[q][c];
        if (norm3(fr.t2) >= 1e-10) break;
      }
    }
    const double l2 = norm3(fr.t2);
    for (int c = 0; c < 3; ++c) fr.t2[c] /= l2;
  } else {
    fr.t1[0] = 1, fr.t1[1] = 0, fr.t1[2] = 0;
    fr.t2[0] = 0, fr.t2[1] = 1, fr.t2[2] = 0;
  }
  fr.n[0] = fr.t1[1] * fr.t2[2] - fr.t1[2] * fr.t2[1];
  fr.n[1] = fr.t1[2] * fr.t2[0] - fr.t1[0] * fr.t2[2];
  fr.n[2] = fr.t1[0] * fr.t2[1] - fr.t1[1] * fr.t2[0];

  std::vector<double> ref(3 * static_cast<std::size_t>(N)), pts(3 * static_cast<std::size_t>(N)), h(N);
  qwk_CreatePkGeometry(2, deg, ref.data());
  Polynomial err = AllocPol(2, deg), tri = AllocPol(2, deg);
  Polynomial map[2] = {AllocPol(2, 1), AllocPol(2, 1)};
  const double ref1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double area = 0;
  // Each triangle gets its own polynomial of the height, and their leading terms are averaged with
  // the areas as weights.
  for (int b = 0; b < ballSize; ++b) {
    const int t = ball[b];
    const int* tv = qwk_getIndex(nbrTri, triFirst, triLast, t - 1);
    double par[9];
    for (int j = 0; j < 3; ++j) {
      const double* uv = qwk_getDouble(nbrVer, verFirst, verLast, tv[j] - 1);
      for (int c = 0; c < 3; ++c) par[3 * j + c] = uv[c];
      surf_eval(surface, uv[0], uv[1], r);
      fr.local(r, pts[3 * j], pts[3 * j + 1], h[j]);
      pts[3 * j + 2] = 0;
    }
    qwk_MapRef2Pk(2, 1, ref1, par, map);
    // The remaining nodes are placed on the straight triangle in (u, v) by the linear map, then
    // evaluated on the surface. With k = 1 there are 6 samples: the three corners done above and j
    // = 3 to 5.
    for (int j = 3; j < N; ++j) {
      const double x[2] = {ref[3 * j + 1], ref[3 * j + 2]};
      surf_eval(surface, EvalPolHorner(2, 1, map[0], x), EvalPolHorner(2, 1, map[1], x), r);
      fr.local(r, pts[3 * j], pts[3 * j + 1], h[j]);
      pts[3 * j + 2] = 0;
    }
    // tri is shared by all triangles, so the coefficients of the previous one are cleared first.
    for (int i = 0; i <= deg; ++i)
      for (int j = 0; i + j <= deg; ++j) tri[0][i][j] = 0;
    const bool ok = qwk_makePoly(2, deg, N, pts.data(), h.data(), tri) != 0;
    if (!ok || !std::isfinite(qwk_EvalPol(2, deg, tri))) {
      std::printf("  Error in polynomial computation !\n");
      std::printf("  Triangle %d\n", t);
      std::printf("  Origin         %lg %lg %lg\n", fr.o[0], fr.o[1], fr.o[2]);
      std::printf("  1st derivative %lg %lg %lg\n", xu[0], xu[1], xu[2]);
      std::printf("  2nd derivative %lg %lg %lg\n", xv[0], xv[1], xv[2]);
      std::printf("  Frenet Basis U %lg %lg %lg\n", fr.t1[0], fr.t1[1], fr.t1[2]);
      std::printf("               V %lg %lg %lg\n", fr.t2[0], fr.t2[1], fr.t2[2]);
      std::printf("               N %lg %lg %lg\n", fr.n[0], fr.n[1], fr.n[2]);
      std::printf("  Origin         %lg %lg %lg\n", fr.o[0], fr.o[1], fr.o[2]);
      std::printf("  polTri[%d](x,y) = ", t);
      for (int i = 0; i <= deg; ++i)
        for (int j = 0; i + j <= deg; ++j) {
          const double cf = tri[0][i][j];
          // Written as a negated comparison so that NaN coefficients are printed too, while
          // negligible ones are skipped.
          if (!(std::fabs(cf) <= 1e-9)) {
            std::printf(cf > 0 ? " +%lg" : " %lg", cf);
            // The format without %d simply ignores the extra argument. A coefficient 2 at i = 2, j
            // = 1 prints as +2x^2y.
            if (i > 0) std::printf(i > 1 ? "x^%d" : "x", i);
            if (j > 0) std::printf(j > 1 ? "y^%d" : "y", j);
          }
        }
      std::printf("\n");
      FreePol(2, deg, err), FreePol(2, deg, tri), FreePol(2, 1, map[0]), FreePol(2, 1, map[1]);
      qwk_exit(1);
    }
    const double a = qwk_Aera3DPkTri(deg, ref.data(), pts.data());
    area += a;
    // Only terms with i + j = deg are kept, as they carry the derivatives of order k+1; the lower
    // entries of err are never written here. err is not cleared before the sum, so it relies on
    // AllocPol returning zeroed records.
    for (int i = 0; i <= deg; ++i) err[0][i][deg - i] += a * tri[0][i][deg - i];
  }
  if (area > 0)
    for (int i = 0; i <= deg; ++i) err[0][i][deg - i] /= area;
  // An empty ball or one of zero area counts as flat and takes the uniform size hmax, without a
  // division by zero.
  const double e = area > 0 ? qwk_EvalPol(2, deg, err) : 0.0;
  if (e < 1e-6) {
    qwk_IsoMet(2, metric, hmax);
  } else if (k == 1) {
    qwk_HesToMat(2, err, metric);
    double l[2], v[4];
    eigen_or_exit(2, metric, l, v);
    // A saddle gives eigenvalues of both signs; their absolute values turn curvature into a size
    // whichever way the surface bends.
    for (double& x : l) x = std::fabs(x);
    qwk_GetMetric(2, l, v, metric);
    qwk_boundMetric(2, metric, hmax, ratio);
  } else {
    std::vector<Polynomial> fac(k);
    for (auto& q : fac) q = AllocPol(2, 2);
    std::vector<int> expo(3 * static_cast<std::size_t>(k));
    int cnt = 0;
    qwk_PolFactor(2, deg, err, cnt, fac.data(), expo.data());
    qwk_simplex(2, deg, cnt, fac.data(), metric, 50, hmax, expo.data(), 2);
    for (auto q : fac) FreePol(2, 2, q);
    qwk_boundMetric(2, metric, hmax, ratio);
  }
  FreePol(2, deg, err), FreePol(2, deg, tri), FreePol(2, 1, map[0]), FreePol(2, 1, map[1]);
  double l[2], v[4];
  eigen_or_exit(2, metric, l, v);
  // The same local factor as in qwk_ComputePkMet with dim = 2; no global factor is applied. It
  // follows the bounds and scales both eigenvalues alike, so the ratio is kept but sizes move away
  // from hmax. A flat vertex with hmax = 10, k = 1 and p = 2 has determinant 1e-4, so f is about
  // 4.64 and the size becomes about 4.64.
  const double f = 1.0 / std::pow(metric[0] * metric[2] - metric[1] * metric[1], 1.0 / ((k + 1) * p + 2));
  if (!(f > 0) || !std::isfinite(f)) {
    std::printf("  ## ERROR: Invalid complexity at vertex %d\n", iv + 1);
    std::printf("  Complexity %lg\n", f);
    std::printf("  Computed Metric  %lg %lg %lg\n", metric[0], metric[1], metric[2]);
    std::printf("  Eigenvalues  %lg %lg", l[0], l[1]);
    qwk_exit(1);
  }
  for (double& x : l) x = std::fabs(x) * f;
  qwk_GetMetric(2, l, v, metric);
}
