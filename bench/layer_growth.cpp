// The layer library's growth: 20 layers grown from a geodesic sphere of about the given number of
// faces inside a box, a caller placing every proposed node where it was proposed; once with the
// layers parked in named temporary data ("mw_bl" 1) and once kept in memory ("mw_bl" 0), each in
// a process of its own so that its peak resident memory is its own. BL nodes made per second
// (set-up of the surface and library included) and the peak.
//   bench_layer_growth [faces (default 50000)]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_layers.hpp"
#include "bench/bench_time.hpp"

namespace {

int run(int m, int mw_bl) {
  const auto t0 = std::chrono::steady_clock::now();
  int levels = 0;
  const int err = bench::grow_sphere_layers("bench_layer_growth", m, mw_bl, {}, &levels);
  const double s = bench::seconds_since(t0);
  const VRENT3_Mesh_Struct* mesh = vrent3_get_mesh_struct(1);
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  const long made = bl ? long(bl->nblnb_total) - bl->nblnb : 0;
  std::printf("%9d faces  mw_bl %d  %2d levels  %10ld BL nodes  %8.3f s  %10.0f BL nodes/s  peak %8ld KiB%s\n",
              mesh ? mesh->nbface : 0, mw_bl, levels, made, s, made / std::max(s, 1e-9), bench::peak_kib(),
              err ? "  (failed)" : "");
  std::fflush(stdout);
  vrent3_cleanup();
  return err ? 13 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long faces = argc > 1 ? std::atol(argv[1]) : 50000;
  if (faces < 100) {
    std::fprintf(stderr, "bench_layer_growth: at least 100 faces\n");
    return 13;
  }
  const int m = std::max(2, int(std::lround(std::sqrt(double(faces) / 20))));
  int status = 0;
  for (int mw_bl : {1, 0}) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return 13;
    if (pid == 0) _exit(run(m, mw_bl));
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 13;
  }
  return status;
}
