// Logarithm and exponential of metric tensors through their eigen-decomposition.
#include "metric/am_metexp.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "meshio/am_inout.hpp"
#include "support/uti_liblapack.hpp"
#include "support/kprint.hpp"

namespace {

// Applies f to the eigenvalues of entries 1..n and recomposes each entry in place.
template <class F>
void map_eigenvalues(int n, Cols<double> met, F f) {
  // Only the eigenvalues change; the eigenvectors are reused, so the tensor keeps its principal
  // directions. The entry number goes to f so that it can name the entry in a message.
  for (int i = 1; i <= n; ++i) {
    double* m = met.col(i);
    double lam[3], vec[9];
    eigen3_(m, lam, vec);
    for (int k = 0; k < 3; ++k) lam[k] = f(i, lam[k]);
    getmet3_(lam, vec, m);
  }
}

}  // namespace

void getlogmet_(int n, Cols<double> met) {
  map_eigenvalues(n, met, [](int i, double l) {
    // The negated test also catches NaN, for which fmax returns 1e-12. An eigenvalue of -4
    // continues as 4, and 0 continues as 1e-12, with logarithm about -27.6.
    if (!(l > 0.0)) {
      kprint("  ## ERROR: GETLOGMET: INVALID METRIC FIELD ", i);
      kprint("            EIG-VAL < 0 ", l);
      l = std::fmax(1e-12, std::fabs(l));
    }
    return std::log(l);
  });
}

void getexpmet_(int n, Cols<double> met) {
  map_eigenvalues(n, met, [](int, double l) { return std::exp(l); });
}

void getlogmet2_(int n, Cols<double> met) {
  map_eigenvalues(n, met, [](int, double l) { return l > 0.0 ? std::log(l) : l; });
}

void sethmax3_(double* met, double value) {
  met[0] = value;
  met[1] = 0.0;
  met[2] = 0.0;
  met[3] = value;
  met[4] = 0.0;
  met[5] = value;
}

bool gmfwrtmetlog_(std::string_view name, int ndim, int npoin, Cols<const double> logmet) {
  return gmfwrtmetfn_(name, ndim, npoin, [&](int k, double* m) {
    // Works on the writer's buffer m because the exponential is taken in place and logmet must
    // stay as logarithms.
    for (int j = 0; j < 6; ++j) m[j] = logmet(j + 1, k);
    getexpmet_(1, {m, 6});
  });
}
