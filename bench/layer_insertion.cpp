// Layer points inserted per second: the program grows five boundary layers from the wall z = 0 of
// the unit cube of n^3 cells (six tetrahedra each, 2 n^2 wall triangles) under a uniform metric of
// the cells' size, the sides as symmetry planes:
//   vardo.a -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4
//           -bl-max-layer 5 -bl-initial-spacing <0.1/n> -bl-no-optim -bl-no-swap -bl-no-normal-smoothing
// in a scratch directory. The lines of the run are time-stamped as they arrive: for each layer the
// time from "--- (V) Calling am_dolayer" to its statistics (the insertion passes, the debug files
// and the statistics) and the points it inserted, then the total. The whole-interface check after
// every boundary-layer cavity call is reached only through the swaps between layers, which this
// build does not carry: its share is reported as such.
//   bench_layer_insertion [vardo.a] [n]   (default: the vardo.a next to the bench folder; n = 60,
//                                          about 1.3 million tetrahedra and 7200 wall triangles)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"

int main(int argc, char** argv) {
  std::string exe = argc > 1 ? argv[1] : bench::exe_beside();
  if (char* full = realpath(exe.c_str(), nullptr)) exe = full, std::free(full);
  const int n = argc > 2 ? bench::int_arg(argv[2], "cells per side") : 60;
  char dir[] = "/tmp/bench_layer_insertionXXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  bench::write_kuhn_cube("box.meshb", n);
  const double h = 1.0 / n;
  bench::write_cube_metric("box.solb", n, [h](int, int, int, double* m) {
    m[0] = m[2] = m[5] = 1 / (h * h), m[1] = m[3] = m[4] = 0;
  });
  char cmd[4096];
  std::snprintf(cmd, sizeof cmd,
                "%s -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4 -bl-max-layer 5 "
                "-bl-initial-spacing %g -bl-no-optim -bl-no-swap -bl-no-normal-smoothing 2>&1",
                exe.c_str(), 0.1 * h);
  std::printf("bench_layer_insertion: %d^3 cells, %lld tetrahedra, %d wall triangles\n", n,
              static_cast<long long>(bench::tetrahedra("box.meshb")), 2 * n * n);
  std::FILE* p = popen(cmd, "r");
  if (!p) return 1;
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  auto since = [&](clock::time_point t) { return std::chrono::duration<double>(clock::now() - t).count(); };
  char line[8192];
  clock::time_point start;
  bool in_layer = false;
  long long inserted = 0, total = 0;
  double total_s = 0;
  int layer = 0;
  std::printf("%6s %12s %10s %14s\n", "layer", "inserted", "seconds", "points/second");
  while (std::fgets(line, sizeof line, p)) {
    if (std::strstr(line, "--- (V) Calling am_dolayer")) {
      start = clock::now(), in_layer = true, inserted = 0, ++layer;
    } else if (in_layer && std::strstr(line, " inserted ") && std::strstr(line, " rejected ")) {
      inserted += std::atoll(line);
    } else if (in_layer && std::strstr(line, "Histogram of angles of BL interface")) {
      const double s = since(start);
      in_layer = false, total += inserted, total_s += s;
      std::printf("%6d %12lld %10.3f %14.0f\n", layer, inserted, s, s > 0 ? double(inserted) / s : 0.0);
    }
  }
  const int status = pclose(p);
  std::printf("%6s %12lld %10.3f %14.0f   (run %.1f s, status %d)\n", "all", total, total_s,
              total_s > 0 ? double(total) / total_s : 0.0, since(t0), WEXITSTATUS(status));
  std::printf("share of the whole-interface checks: none on this road (they follow the layer swaps, not built)\n");
  return 0;
}
