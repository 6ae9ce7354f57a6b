// The generators on random point sets: the planar generator ("-gen2d") inside the unit square (the
// square's sides as edges, the other points as free surface points) and the volume generator
// ("-gen3d") in the box around random points of the unit cube. For each size the table gives the
// wall time and the points inserted per second. The kernel's log goes to /dev/null and the volume
// generator's stage files to a scratch directory of its own, removed at the end
// (BENCH_GENERATION_LOG names a file for the log).
//   bench_generation [n]...     (default 10000 100000 1000000)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "kernel/generate/am_mshgen.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

std::unique_ptr<msh> record(int n) {
  auto m = std::make_unique<msh>();
  MeshCapacities cap;
  cap.npmax = 2 * n + 1000, cap.nbpmax = n + 1000, cap.nfamax = 4 * n + 1000, cap.nemax = 16 * n + 1000;
  cap.nwmax = 4 * n + 1000;
  vardoa_SetCapacities(m.get(), cap);
  vardoa_AllocMesh(m.get());
  m->dim = 3;
  am_setopt_(3, 0, m->coord, m->nopt, m->iopt, m->dopt, 0);
  at(Vec1<int>(m->iopt), Iopt::verbosity) = 0;
  gloinihashefr_(m.get(), 1000, 1000);
  return m;
}

int add_point(msh& m, double x, double y, double z, int type) {
  const int v = ++m.npoin;
  m.coord[3 * (v - 1)] = x, m.coord[3 * (v - 1) + 1] = y, m.coord[3 * (v - 1) + 2] = z;
  if (type > 0) {
    const int b = ++m.nbpoi;
    m.lpoib[v - 1] = b;
    int* bi = m.bconi + std::size_t(b - 1) * 6;
    bi[0] = v, bi[3] = type, bi[4] = 1;
  }
  return v;
}

// Runs f with the standard output sent to the file log (/dev/null when it is empty); returns the wall
// seconds.
template <class F>
double quiet(const std::string& log, F f) {
  std::fflush(stdout);
  const int keep = dup(1), null = open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  dup2(null, 1);
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  dup2(keep, 1);
  close(null), close(keep);
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "tetrahedra"));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  // the kernel's log, when wanted, where the bench was started
  std::string log;
  if (const char* named = std::getenv("BENCH_GENERATION_LOG"); named != nullptr && *named != '\0') {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(named, ec);
    log = ec ? std::string(named) : full.string();
  }
  const bench::Scratch scratch;
  std::printf("%-10s %10s %12s %14s\n", "generator", "points", "wall (s)", "points / s");
  for (const int n : sizes) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    {
      auto m = record(n);
      const int side = std::max(4, n / 100);  // points a side of the square
      const int first = m->npoin + 1;
      for (int s = 0; s < 4; ++s)
        for (int i = 0; i < side; ++i) {
          const double t = double(i) / side;
          const double p[4][2] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
          add_point(*m, p[s][0], p[s][1], 0.0, 1);
        }
      for (int v = first; v <= m->npoin; ++v) {
        const int rec[4] = {v, v == m->npoin ? first : v + 1, 1, 1};
        int ierr = 0;
        glovaddhashefr_(m.get(), rec, ierr);
      }
      while (m->npoin < n) add_point(*m, 0.001 + 0.998 * u(rng), 0.001 + 0.998 * u(rng), 0.0, 2);
      int status = 0, mem = 0;
      const double t = quiet(log, [&] { am_mshgenfr_(*m, 0, status, mem); });
      std::printf("%-10s %10d %12.3f %14.0f%s\n", "planar", n, t, n / t, status == 0 ? "" : "  (failed)");
    }
    {
      auto m = record(n);
      while (m->npoin < n) add_point(*m, u(rng), u(rng), u(rng), 0);
      int code = 0;
      const double t = quiet(log, [&] { code = am_mshgen_(*m); });
      std::printf("%-10s %10d %12.3f %14.0f%s\n", "box", n, t, n / t, code == 0 ? "" : "  (failed)");
    }
    std::fflush(stdout);
  }
  return 0;
}
