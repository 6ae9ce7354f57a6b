// The normal smoothing and the layer interface optimisation of the boundary-layer road: the
// program grows three boundary layers from the wall z = 0 of the unit cube of n^3 cells (six
// tetrahedra each, 2 n^2 wall triangles) under a uniform metric of half the cells' size (so that
// the interface edges are long and get split), the sides as symmetry planes:
//   vardo.a -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4
//           -bl-max-layer 3 -bl-initial-spacing <0.1/n> -bl-no-swap [-v 3]
// in a scratch directory, once at the default verbosity and once at verbosity 3 (where every
// collapse attempt also writes its interface and cavity dumps). The lines of the run are
// time-stamped as they arrive: the smoothing from "  Normal smoothing " to the front files that
// follow it, with the front points of the layer ("vertex" count of the body normals), and the
// optimisation from the first "### nelon, nesho" of a layer to "smoo_2.meshb", with the interface
// edges listed by its scans.
//   bench_layer_optimisation [vardo.a] [n]   (default: the vardo.a next to the bench folder; n = 60;
//                                             n = 316 gives a front of about 200,000 triangles)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"

namespace {

void run(const std::string& exe, int n, const char* extra) {
  const double h = 1.0 / n;
  char cmd[4096];
  std::snprintf(cmd, sizeof cmd,
                "%s -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4 -bl-max-layer 3 "
                "-bl-initial-spacing %g -bl-no-swap %s 2>&1",
                exe.c_str(), 0.1 * h, extra);
  std::FILE* p = popen(cmd, "r");
  if (!p) return;
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  auto since = [](clock::time_point t) { return std::chrono::duration<double>(clock::now() - t).count(); };
  char line[8192];
  clock::time_point start;
  bool smoothing = false, optimising = false;
  long long points = 0, spoints = 0, edges = 0;
  double ss = 0, os = 0;
  while (std::fgets(line, sizeof line, p)) {
    if (std::strstr(line, " vertex ") && std::strstr(line, " triangles ")) {
      points = std::atoll(line);
    } else if (std::strstr(line, "  Normal smoothing ")) {
      start = clock::now(), smoothing = true;
    } else if (smoothing && std::strstr(line, "intsurf-ini.meshb")) {
      ss += since(start), spoints += points, smoothing = false;
    } else if (std::strstr(line, "### nelon, nesho")) {
      if (!optimising) start = clock::now(), optimising = true;
      long long a = 0, b = 0;
      if (std::sscanf(std::strstr(line, "nesho") + 5, "%lld %lld", &a, &b) == 2) edges += a + b;
    } else if (optimising && std::strstr(line, "smoo_2.meshb")) {
      os += since(start), optimising = false;
    }
  }
  const int status = pclose(p);
  std::printf("%-10s smoothing %10lld front points %8.3f s %12.0f points/s | optimisation %10lld listed edges "
              "%8.3f s %12.0f edges/s   (run %.1f s, status %d)\n",
              extra[0] ? extra : "default", spoints, ss, ss > 0 ? double(spoints) / ss : 0.0, edges, os,
              os > 0 ? double(edges) / os : 0.0, since(t0), WEXITSTATUS(status));
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = argc > 1 ? argv[1] : bench::exe_beside();
  if (char* full = realpath(exe.c_str(), nullptr)) exe = full, std::free(full);
  const int n = argc > 2 ? bench::int_arg(argv[2], "cells per side") : 60;
  char dir[] = "/tmp/bench_layer_optimisationXXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  bench::write_kuhn_cube("box.meshb", n);
  const double h = 0.5 / n;
  bench::write_cube_metric("box.solb", n, [h](int, int, int, double* m) {
    m[0] = m[2] = m[5] = 1 / (h * h), m[1] = m[3] = m[4] = 0;
  });
  std::printf("bench_layer_optimisation: %d^3 cells, %lld tetrahedra, %d wall triangles\n", n,
              static_cast<long long>(bench::tetrahedra("box.meshb")), 2 * n * n);
  run(exe, n, "");
  run(exe, n, "-v 3");
  return 0;
}
