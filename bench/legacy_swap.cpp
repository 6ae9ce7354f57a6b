// Times the legacy volume swap pass (am_swapvol0_ over swapall_) on perturbed Kuhn cubes of about
// a hundred thousand and a million tetrahedra, and prints the tetrahedra tested per second (every
// pass looks at each tetrahedron once; the rate should not fall as the mesh grows). The pass lines
// go to "bench_legacy_swap.log" in a scratch directory, removed at the end.
// Usage: bench_legacy_swap [cells per side ...] (default 26 55)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_hull.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_swapall.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

// Builds the mesh and everything the swap needs outside the timed section, so the rate covers
// am_swapvol0_ alone. The pass count comes from the text the swap prints, which is why stdout is
// diverted around the call.
void run(int n) {
  const int n1 = n + 1;
  // Vertex numbers start at 1 with i running fastest: for n = 2, node(1, 1, 1) = 1 + 1 + 3 * (1 +
  // 3) = 14.
  auto node = [&](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  const int np = n1 * n1 * n1, ne0 = 6 * n * n * n;
  // Capacity of the per-tetrahedron arrays, above the starting count so that swaps have spare
  // slots.
  const int melem = 3 * ne0 + 1000;
  std::vector<double> coord(std::size_t(np) * 3);
  unsigned long long s = 12345;
  // The fixed seed gives the same mesh on each run. The top 53 bits over 2^52 lie in [0, 2), and
  // subtracting 1 centres them.
  auto rnd = [&s] {  // in [-1, 1)
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((s >> 11) & ((1ULL << 53) - 1)) / double(1ULL << 52) - 1.0;
  };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const std::size_t v = std::size_t(node(i, j, k) - 1);
        // Hull vertices stay put, so the cube keeps flat sides; inner ones move by at most 15% of
        // a cell along each axis.
        const bool inner = i > 0 && i < n && j > 0 && j < n && k > 0 && k < n;
        const double a = inner ? 0.15 / n : 0.0;
        coord[3 * v] = double(i) / n + a * rnd();
        coord[3 * v + 1] = double(j) / n + a * rnd();
        coord[3 * v + 2] = double(k) / n + a * rnd();
      }
  std::vector<int> intmat(std::size_t(melem) * 4, 0), esuel(std::size_t(melem) * 4, 0);
  bench::kuhn_tets(n, intmat.data());
  int ne = ne0;
  const Cols<int> im(intmat.data(), 4), es(esuel.data(), 4);
  std::vector<int> bface, fsufa;
  // The boundary arrays further down are sized from nf, so the hull has to come first.
  int nf = bench::tet_hull(np, ne, im, es, bface, fsufa);
  const std::size_t E = std::size_t(melem), F = std::size_t(nf);
  std::vector<int> lfasu(F, 1), stamp(E, 0), mark(E, 0), mask(E, 0);
  std::vector<double> met(std::size_t(np) * 6, 0.0), vol(E), qua(E), hgt(E), area(F), fqua(F);
  // Entries 0, 3 and 5 are the diagonal of the symmetric metric, which makes it the identity.
  for (int v = 0; v < np; ++v) met[6 * std::size_t(v)] = met[6 * std::size_t(v) + 3] = met[6 * std::size_t(v) + 5] = 1.0;
  int flag = 0;
  qualtet_(1, ne, im, Cols<const double>(coord.data(), 3), Cols<const double>(met.data(), 6), Vec1<double>(vol.data()),
           Vec1<double>(qua.data()), Vec1<double>(hgt.data()), flag, 1, -1.0);
  qualfa_(1, nf, Cols<const int>(bface.data(), 4), Cols<const double>(coord.data(), 3),
          Cols<const double>(met.data(), 6), Vec1<double>(area.data()), Vec1<double>(fqua.data()), 1);
  double qmax0 = 0.0;
  for (int e = 0; e < ne; ++e) qmax0 = std::max(qmax0, qua[std::size_t(e)]);
  std::vector<int> iopt(kAmNopt + 1, 0);
  at(iopt.data(), Iopt::geometric_swaps) = 1;
  at(iopt.data(), Iopt::volume_adaptation) = 1;
  at(iopt.data(), Iopt::verbosity) = 1;
  SwapVol0Ranges r;
  // The pass lines go to a file, counted afterwards: each pass scans every tetrahedron.
  const char* log = "bench_legacy_swap.log";
  // Text still buffered here would otherwise end up in the log once descriptor 1 is redirected.
  std::fflush(stdout);
  const int saved = dup(1), fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) dup2(fd, 1);
  const auto t0 = std::chrono::steady_clock::now();
  am_swapvol0_(0, iopt.data(), 3, 4, melem, np, ne, nf, coord.data(), met.data(), intmat.data(), esuel.data(), bface.data(),
               fsufa.data(), lfasu.data(), stamp.data(), vol.data(), qua.data(), hgt.data(), area.data(), fqua.data(), 0,
               mask.data(), mark.data(), 1, 0.0, r);
  const double dt = bench::seconds_since(t0);
  // Pushes the last pass lines into the log before descriptor 1 points back to the real output.
  std::fflush(stdout);
  if (fd >= 0) {
    dup2(saved, 1);
    close(fd);
  }
  close(saved);
  int passes = 0;
  {
    std::ifstream in(log);
    // Adds one for each line containing the word. If the log could not be opened, the count and
    // the printed rate are 0.
    for (std::string line; std::getline(in, line);) passes += line.find(" swapped ") != std::string::npos;
  }
  std::remove(log);
  int live = 0;
  // Slots up to ne whose first vertex is not positive are left out of the live count.
  for (int e = 1; e <= ne; ++e) live += im(1, e) > 0;
  // The rate uses the starting count: n = 26 gives 105456 tetrahedra, so 10 passes in 0.5 s print
  // 2109120 per second.
  std::printf("cells %3d  tetrahedra %9d -> %9d live  worst quality %6.2f -> %6.2f  %2d passes  %7.3f s  %11.0f "
              "tetrahedra tested/s\n",
              n, ne0, live, qmax0 * 0.048112522432468816, r.qmax * 0.048112522432468816, passes, dt,
              double(passes) * ne0 / dt);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "cells per side"));
  if (sizes.empty()) sizes = {26, 55};
  // Must outlive the loop, as each run writes its log under a relative name.
  const bench::Scratch scratch;
  // Sizes below 1 are skipped, since run divides by n.
  for (int n : sizes)
    if (n >= 1) run(n);
  return 0;
}
