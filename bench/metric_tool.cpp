// The metric tool's optimal metric of a degree-2 field on straight P2 tetrahedra of the unit cube
// (six a cube cell), timed through its own entry. Run: build/bench/bench_metric_tool [elements]
// (default 50000); prints the case, the counts, the wall time and the vertices per second.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_nodes.hpp"
#include "tarvol/qwk_adap.hpp"

int main(int argc, char** argv) {
  const long want = argc > 1 ? std::atol(argv[1]) : 50000;
  const int n = std::max(1, static_cast<int>(std::lround(std::cbrt(want / 6.0))));
  const int nv1 = (n + 1) * (n + 1) * (n + 1);
  std::vector<double> crd(3 * (static_cast<std::size_t>(nv1) + 1));
  auto id = [&](int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); };
  for (int l = 0; l <= n; ++l)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        double* p = &crd[3 * static_cast<std::size_t>(id(i, j, l))];
        p[0] = double(i) / n, p[1] = double(j) / n, p[2] = double(l) / n;
      }
  // Six tetrahedra around the cell diagonal from corner 0 to corner 7, positively oriented.
  static const int tets[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
  double ref[40];
  qwk_setGeometry(3, 2, 10, ref);
  std::vector<int> ele(10);  // element 0 unused
  std::map<std::pair<int, int>, int> mid;
  int nv = nv1;
  for (int l = 0; l < n; ++l)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int c[8];
        for (int q = 0; q < 8; ++q) c[q] = id(i + (q & 1), j + ((q >> 1) & 1), l + ((q >> 2) & 1));
        for (const auto& t : tets) {
          int v[4] = {c[t[0]], c[t[1]], c[t[2]], c[t[3]]};
          for (int q = 0; q < 10; ++q) {
            // the two vertices a node lies between
            int a = -1, b = -1;
            for (int r = 0; r < 4; ++r)
              if (ref[4 * q + r] > 0.25) (a < 0 ? a : b) = r;
            if (b < 0) {
              ele.push_back(v[a]);
              continue;
            }
            const auto key = std::minmax(v[a], v[b]);
            auto it = mid.find(key);
            if (it == mid.end()) {
              it = mid.emplace(key, ++nv).first;
              for (int d = 0; d < 3; ++d) crd.push_back(0.5 * (crd[3 * std::size_t(v[a]) + d] + crd[3 * std::size_t(v[b]) + d]));
            }
            ele.push_back(it->second);
          }
        }
      }
  const int ne = 6 * n * n * n;
  std::vector<double> val(10 * static_cast<std::size_t>(ne)), met(6 * (static_cast<std::size_t>(nv) + 1));
  for (int e = 1; e <= ne; ++e)
    for (int q = 0; q < 10; ++q) {
      const double* p = &crd[3 * std::size_t(ele[10 * std::size_t(e) + q])];
      const double x[3] = {p[0], p[1], p[2]};
      val[10 * std::size_t(e - 1) + q] = qwk_anafun(3, 4, x, nullptr, nullptr) + std::sin(3 * x[0]) * x[1] * x[1] * x[2];
    }
  // the routine's progress lines go to /dev/null, the figures to standard output
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  const auto t0 = std::chrono::steady_clock::now();
  qwk_ComputePkMet(3, 2, 2, nv, crd.data(), ne, 2.0, 1000.0, 100.0, 1e6, ele.data(), ref, val.data(), ref, met.data(),
                   0, nullptr, nullptr);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, 1);
  if (null >= 0) close(null);
  std::printf("  case              P2 tetrahedra  vertices    wall (s)   vertices/s\n");
  std::printf("  metric k=2        %12d  %8d  %10.3f  %11.0f\n", ne, nv, s, nv / s);
  return 0;
}
