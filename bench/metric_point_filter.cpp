// Insertion and check rates of the metric point filter beside the live point filter, on points with
// anisotropic metrics whose sizes follow the point count, offered in random order and in a
// space-filling (Morton) order, as a generator that advances through the domain offers them.
//   bench_metric_point_filter [largest count]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <array>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_filpoimet.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// Stride of the octant table: loc holds N integers per octant and an holds N - 2, so the
// allocations and the filter calls must keep to this one constant.
constexpr int N = kLdPointOct;

// Sizes s (1 + x, 2, 3) turned about z by pi y.
void field(const double* x, double s, double* m) {
  const double h[3] = {s * (1 + x[0]), 2 * s, 3 * s}, a = 3.141592653589793 * x[1];
  // A direction of size h has eigenvalue 1/h^2, which gives an edge of length h along it the
  // metric length 1. With s = 0.1 and x[0] = 0.5 the sizes 0.15, 0.2, 0.3 give 44.4, 25 and 11.1.
  const double e[3] = {1 / (h[0] * h[0]), 1 / (h[1] * h[1]), 1 / (h[2] * h[2])};
  const double r[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
  getmet3_(e, r, m);
}

// Morton key of a point of the unit cube on a 2^10 grid per axis.
std::uint32_t morton(const double* x) {
  std::uint32_t k = 0;
  for (int a = 0; a < 3; ++a) {
    // The clamp keeps the cell within 10 bits: x = 1.0 would give 1024 and becomes 1023.
    const std::uint32_t c = std::uint32_t(std::min(1023.0, std::max(0.0, x[a] * 1024.0)));
    // Bit b of axis a lands at position 3b + a, so cell (1, 0, 1) gives 5 and cell (2, 0, 0) gives
    // 8. Three axes of 10 bits use 30 of the 32 bits.
    for (int b = 0; b < 10; ++b) k |= ((c >> b) & 1u) << (3 * b + a);
  }
  return k;
}

// Results of one filter; us_per_point is the time of one insertion plus one check.
struct Figures {
  double ins_per_s, chk_per_s, oct_per_point, us_per_point;
  int kept;
};

// Builds one set of points and puts both filters through it. The call with first = true stores its
// metric filter time in ratio_base, which later calls of the same order divide by, so it has to
// come first.
void run(int n, bool sorted, double& ratio_base, bool first) {
  // The fixed seed gives the random and the Morton run of a count the same points, so only the
  // order differs.
  std::mt19937 g(1);
  std::uniform_real_distribution<double> u(0, 1);
  // Sizes shrink like the mean spacing n^(-1/3), so a point has about as many neighbours in reach
  // at any count. For n = 1000 the spacing is 0.1 and s is 0.05.
  const double s = 0.5 / std::cbrt(double(n));
  const std::size_t np = 2 * std::size_t(n);  // n points, then n candidates
  std::vector<double> coord(3 * np), met(6 * np), ev(3 * np), vec(9 * np);
  std::vector<int> aniso(np, 1);
  for (std::size_t p = 0; p < np; ++p)
    for (int a = 0; a < 3; ++a) coord[3 * p + std::size_t(a)] = u(g);
  // Each half is sorted by itself: a sort over the whole array would mix candidates with inserted
  // points.
  if (sorted)
    for (std::size_t half = 0; half < 2; ++half) {
      std::vector<std::array<double, 3>> pts(static_cast<std::size_t>(n));
      for (std::size_t p = 0; p < std::size_t(n); ++p)
        std::copy_n(&coord[3 * (half * std::size_t(n) + p)], 3, pts[p].begin());
      std::sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return morton(a.data()) < morton(b.data()); });
      for (std::size_t p = 0; p < std::size_t(n); ++p)
        std::copy_n(pts[p].begin(), 3, &coord[3 * (half * std::size_t(n) + p)]);
    }
  // Metrics follow the sort because it moves coordinates alone. The decompositions are made here,
  // outside the timed loops.
  for (std::size_t p = 0; p < np; ++p) {
    field(&coord[3 * p], s, &met[6 * p]);
    eigen3_(&met[6 * p], &ev[3 * p], &vec[9 * p]);
  }
  const int mocta = n + n / 2 + 1000;
  const double box[6] = {0, 1, 0, 1, 0, 1};
  Figures fm{}, fl{};
  {  // metric filter
    std::vector<int> loc(std::size_t(mocta) * N, 0), an(std::size_t(mocta) * (N - 2), 0);
    std::vector<double> bx(std::size_t(mocta) * 6, 0.0), eq(std::size_t(mocta) * kLdEqMet, 0.0);
    // The root octant is written by hand, with nocta = 1 to match; the live filter below gets its
    // root from emptypoifilter_.
    for (int k = 0; k < 6; ++k) bx[std::size_t(k)] = box[k];
    int nocta = 1, ierr = 0, irebuild = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int p = 1; p <= n; ++p)
      inspoifileqmet_(3, N, 6, mocta, nocta, 0, p, coord.data(), ev.data(), vec.data(), loc.data(), bx.data(),
                      eq.data(), aniso.data(), an.data(), 0, 2, 1, ierr, irebuild);
    const double ti = bench::seconds_since(t0);
    FilMetWork work;
    int ncount = 0, nchk[2], ikeep = 0, kept = 0;
    t0 = std::chrono::steady_clock::now();
    // A kept candidate is not inserted, so every check meets the same n points and the result does
    // not depend on the candidates before it.
    for (int p = n + 1; p <= 2 * n; ++p) {
      keeppolocmet_(N, 6, 0, nocta, 0, coord.data(), met.data(), 0, ncount, &coord[3 * std::size_t(p - 1)],
                    &met[6 * std::size_t(p - 1)], 0, loc.data(), bx.data(), eq.data(), 0, an.data(), 2, 1, ikeep,
                    nchk, ierr, &work);
      kept += ikeep;
    }
    const double tc = bench::seconds_since(t0);
    fm = {n / ti, n / tc, double(nocta) / n, 1e6 * (ti + tc) / n, kept};
  }
  {  // live filter
    // Fresh arrays, but the same points and candidates as above, so the two kept counts can be
    // compared.
    std::vector<int> loc(std::size_t(mocta) * N, 0);
    std::vector<double> bx(std::size_t(mocta) * 6, 0.0);
    int nocta = 0, ierr = 0;
    emptypoifilter_(3, N, 6, mocta, nocta, loc.data(), bx.data(), box, ierr);
    auto t0 = std::chrono::steady_clock::now();
    for (int p = 1; p <= n; ++p) inspoifilter_(3, N, 6, mocta, nocta, n, p, coord.data(), loc.data(), bx.data(), ierr);
    const double ti = bench::seconds_since(t0);
    OctPointQueryWork work;
    int ikeep = 0, kept = 0;
    t0 = std::chrono::steady_clock::now();
    for (int p = n + 1; p <= 2 * n; ++p) {
      keeppoint_(3, N, 6, mocta, nocta, n, coord.data(), met.data(), &coord[3 * std::size_t(p - 1)],
                 &met[6 * std::size_t(p - 1)], loc.data(), bx.data(), ikeep, ierr, &work);
      kept += ikeep;
    }
    const double tc = bench::seconds_since(t0);
    fl = {n / ti, n / tc, double(nocta) / n, 1e6 * (ti + tc) / n, kept};
  }
  if (first) ratio_base = fm.us_per_point;
  std::printf("%s %8d points | metric: %10.0f ins/s %10.0f chk/s %.3f oct/pt kept %7d %.3f us/pt (x%.2f)"
              " | live: %10.0f ins/s %10.0f chk/s %.3f oct/pt kept %7d\n",
              sorted ? "morton" : "random", n, fm.ins_per_s, fm.chk_per_s, fm.oct_per_point, fm.kept, fm.us_per_point,
              fm.us_per_point / ratio_base, fl.ins_per_s, fl.chk_per_s, fl.oct_per_point, fl.kept);
}

}  // namespace

int main(int argc, char** argv) {
  const int nmax = argc > 1 ? bench::int_arg(argv[1], "largest count") : 1000000;
  for (const bool sorted : {false, true}) {
    // The base is reset for each order, so the first line of each shows x1.00 and a growing factor
    // means more than linear cost.
    double base = 0;
    bool first = true;
    for (int n = 10000; n <= nmax; n *= 10) {
      run(n, sorted, base, first);
      first = false;
    }
  }
  return 0;
}
