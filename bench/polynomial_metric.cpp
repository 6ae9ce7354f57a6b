// Surface points per second of the polynomial error metric of the CAD face metric at degrees 2 to 4:
// the factorisation of the error terms of orders k + 1 and k + 2, the log-metric simplex of each (50
// iterations, largest size 1e30) and the intersection of the two metrics, on local expansions of
// varied curvature and anisotropy. The figures are per point; 2000 and 20000 points show that the
// cost of a point does not depend on how many there are. Run: build/bench/bench_polynomial_metric
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "highorder/mtx_inter2d.hpp"
#include "highorder/qwk_pol.hpp"
#include "highorder/qwk_simplex.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Local expansion z(x, y) of orders k + 1 and k + 2: a principal-curvature part and a random tail.
void expansion(std::mt19937& gen, int k, Polynomial P) {
  std::uniform_real_distribution<double> U(-1.0, 1.0), L(-3.0, 1.0);
  const double k1 = std::pow(10.0, L(gen)), k2 = std::pow(10.0, L(gen));
  for (int d = k + 1; d <= k + 2; ++d)
    for (int i = 0; i <= d; ++i) P[0][i][d - i] = 0.2 * U(gen) * (i % 2 ? k1 : k2);
  P[0][k + 2][0] += k1, P[0][0][k + 2] += k2;
}

struct Figures {
  double factor = 0, simplex = 0, inter = 0;
};

Figures run(int k, int npts, double& sink) {
  std::mt19937 gen(1234 + k);
  std::vector<Polynomial> pols(npts);
  for (auto& p : pols) {
    p = AllocPol(2, k + 2);
    expansion(gen, k, p);
  }
  Polynomial f1[8], f2[8];
  for (int i = 0; i < 8; ++i) f1[i] = AllocPol(2, 2), f2[i] = AllocPol(2, 2);
  int e1[24], e2[24], n1 = 0, n2 = 0;
  Figures t;
  for (const Polynomial p : pols) {
    const auto t0 = Clock::now();
    qwk_PolFactor(2, k + 1, p, n1, f1, e1);
    qwk_PolFactor(2, k + 2, p, n2, f2, e2);
    const auto t1 = Clock::now();
    double M1[3], M2[3], M[3];
    qwk_simplex(2, k + 1, n1, f1, M1, 50, 1e30, e1, 2);
    qwk_simplex(2, k + 2, n2, f2, M2, 50, 1e30, e2, 2);
    const auto t2 = Clock::now();
    metIntersection(0, M1, M2, M);
    const auto t3 = Clock::now();
    t.factor += std::chrono::duration<double>(t1 - t0).count();
    t.simplex += std::chrono::duration<double>(t2 - t1).count();
    t.inter += std::chrono::duration<double>(t3 - t2).count();
    sink += M[0] + M[2];
  }
  for (int i = 0; i < 8; ++i) FreePol(2, 2, f1[i]), FreePol(2, 2, f2[i]);
  for (auto& p : pols) FreePol(2, k + 2, p);
  return t;
}

}  // namespace

int main() {
  double sink = 0.0;
  std::printf("%6s %8s %16s %16s %16s %16s\n", "degree", "points", "factor pts/s", "simplex pts/s", "intersect pts/s",
              "total pts/s");
  for (int k = 2; k <= 4; ++k)
    for (int n : {2000, 20000}) {
      const Figures t = run(k, n, sink);
      std::printf("%6d %8d %16.0f %16.0f %16.0f %16.0f\n", k, n, n / t.factor, n / t.simplex, n / t.inter,
                  n / (t.factor + t.simplex + t.inter));
    }
  std::printf("(checksum %g)\n", sink);
  return 0;
}
