// Times the lines-only discrete CAD extraction (boundary point classification and line walks) on
// the closed surface of a cube with n x n squares per side (12 n^2 triangles), every side cut into
// 7 x 7 blocks of their own reference (294 references), for two sizes: about 100,000 and about
// 1,000,000 triangles. Prints triangles per second of each and the ratio of the larger's rate to
// the smaller's. The extraction's own lines go to /dev/null.
// Usage: bench_discrete_cad [squares per side of the small case, default 91] [of the large, default 289]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/legacy/am_dcad.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

struct Result {
  int nf = 0, nboun = 0, nline = 0, ierr = 0;
  double seconds = 0;
};

Result run(int n) {
  constexpr int kBlocks = 7;
  const int n1 = n + 1;
  std::vector<int> id(std::size_t(n1) * n1 * n1, 0);
  std::vector<double> coord;
  std::vector<int> faces, lfasu;
  int np = 0, nf = 0;
  auto vid = [&](int i, int j, int k) {
    int& v = id[std::size_t(i) + std::size_t(n1) * (std::size_t(j) + std::size_t(n1) * std::size_t(k))];
    if (v == 0) {
      coord.insert(coord.end(), {double(i) / n, double(j) / n, double(k) / n});
      v = ++np;
    }
    return v;
  };
  for (int side = 0; side < 6; ++side) {
    const int axis = side / 2, hi = side % 2;
    for (int b = 0; b < n; ++b)
      for (int a = 0; a < n; ++a) {
        auto node = [&](int u, int v) {
          int c[3];
          c[axis] = hi ? n : 0;
          c[(axis + 1) % 3] = u;
          c[(axis + 2) % 3] = v;
          return vid(c[0], c[1], c[2]);
        };
        const int ref = 1 + side * kBlocks * kBlocks + (b * kBlocks / n) * kBlocks + a * kBlocks / n;
        const int p00 = node(a, b), p10 = node(a + 1, b), p11 = node(a + 1, b + 1), p01 = node(a, b + 1);
        const int t[2][3] = {{p00, hi ? p10 : p11, hi ? p11 : p10}, {p00, hi ? p11 : p01, hi ? p01 : p11}};
        for (const auto& tri : t) {
          faces.insert(faces.end(), {tri[0], tri[1], tri[2], 0});
          lfasu.push_back(ref);
          ++nf;
        }
      }
  }
  std::vector<int>().swap(id);
  std::vector<int> fsufa(std::size_t(nf) * 4, 0), open_edges, multi;
  link_surface_edges(np, nf, Cols<const int>(faces.data(), 4), Cols<int>(fsufa.data(), 4), open_edges, multi);
  std::vector<int> pmark(std::size_t(np), 0), fmark(std::size_t(nf), 0);
  StampCounter kmark;
  const LineQuery q{Cols<const int>(faces.data(), 4), Cols<const int>(fsufa.data(), 4),
                    Vec1<const int>(lfasu.data()), Vec1<int>(pmark.data()), Vec1<int>(fmark.data()), kmark};
  const int mboun = 2 * np, mline = 20000, medge = 6 * kBlocks * kBlocks;
  std::vector<int> lpoib(static_cast<std::size_t>(np)), bconi(6 * std::size_t(mboun)), dlin(4 * std::size_t(mline)),
      lplin(static_cast<std::size_t>(mboun)), psur2(2 * std::size_t(medge)), dsur2(static_cast<std::size_t>(mline)),
      dsur(2 * std::size_t(medge));
  Result r;
  r.nf = nf;
  int ntplin = 0, nsurf = 0, ntsur2 = 0;
  std::fflush(stdout);
  const int saved = dup(1), null = ::open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const auto t0 = std::chrono::steady_clock::now();
  am_dcad_(q, np, nf, Cols<const double>(coord.data(), 3), Vec1<int>(lpoib.data()), mboun, r.nboun,
           Cols<int>(bconi.data(), 6), mline, r.nline, ntplin, Cols<int>(dlin.data(), 4), Vec1<int>(lplin.data()), 0,
           nsurf, ntsur2, Cols<int>(psur2.data(), 2), Vec1<int>(dsur2.data()), medge, Cols<int>(dsur.data(), 2),
           r.ierr);
  std::fflush(stdout);
  r.seconds = bench::seconds_since(t0);
  dup2(saved, 1);
  close(saved);
  close(null);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? bench::int_arg(argv[1], "squares per side (small)") : 91;
  const int large = argc > 2 ? bench::int_arg(argv[2], "squares per side (large)") : 289;
  if (small < 7 || large < 7 || small > 2000 || large > 2000) return 1;
  double rate[2] = {0, 0};
  int k = 0;
  for (const int n : {small, large}) {
    const Result r = run(n);
    if (r.ierr != 0) {
      std::printf(" extraction failed on %d squares per side\n", n);
      return 13;
    }
    rate[k] = r.nf / r.seconds;
    std::printf(" %9d triangles  %8d boundary points  %5d lines  %8.3f s  %12.0f triangles/s\n", r.nf, r.nboun,
                r.nline, r.seconds, rate[k]);
    ++k;
  }
  std::printf(" rate of the larger / rate of the smaller: %.2f\n", rate[1] / rate[0]);
  return 0;
}
