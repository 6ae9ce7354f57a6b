// The normal smoothing and the layer interface optimisation of the boundary-layer road: the
// program grows three boundary layers from the wall z = 0 of the unit cube of n^3 cells (six
// tetrahedra each, 2 n^2 wall triangles) under an isotropic metric graded away from the wall: the
// cells' size on it, and on the next two grid planes 20 times smaller at x = 0 (the interface edges
// grow long there as the layers rise and get split) to 100 times larger at x = 1 (short there,
// collapsed), the cells' size again above them; the sides as symmetry planes:
//   vardo.a -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4
//           -bl-max-layer 3 -bl-initial-spacing <0.1/n> -bl-no-swap [-v 3]
// in a scratch directory (removed at the end), its output line-buffered (stdbuf -oL) and the run
// ended after its layers, once at the default verbosity and once at verbosity 3 (where every
// collapse attempt also writes its interface and cavity dumps).
// The lines of the run are time-stamped as they arrive: the smoothing from "  Normal smoothing "
// to the next " --- (V) Calling extrudelay", with the front points of the layer ("vertex" count of
// the body normals), and the optimisation from the first "### nelon, nesho" of a layer to its
// "Histogram of angles", with the interface edges its scans listed (long and short) and the
// operations it did (points inserted, points removed, faces swapped, and the refusals).
//   bench_layer_optimisation [vardo.a] [n]   (default: the vardo.a next to the bench folder; n = 60;
//                                             n = 316 gives a front of about 200,000 triangles)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"

namespace {

void run(const std::string& exe, int n, const char* extra) {
  const double h = 1.0 / n;
  char cmd[4096];
  // the shell prints the program's process number first, so that the run can be ended once its
  // layers are done (the volume remeshing under this metric is not what is timed)
  std::snprintf(cmd, sizeof cmd,
                "sh -c 'echo $$; exec stdbuf -oL %s -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 "
                "-bl-sym-ids 1,2,3,4 -bl-max-layer 3 -bl-initial-spacing %g -bl-no-swap %s' 2>&1",
                exe.c_str(), 0.1 * h, extra);
  std::FILE* p = popen(cmd, "r");
  if (!p) return;
  char first[64] = {0};
  const pid_t child = std::fgets(first, sizeof first, p) ? pid_t(std::atol(first)) : 0;
  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  auto since = [](clock::time_point t) { return std::chrono::duration<double>(clock::now() - t).count(); };
  char line[8192];
  clock::time_point start;
  bool smoothing = false, optimising = false, done_layers = false;
  long long points = 0, spoints = 0, longs = 0, shorts = 0;
  long long done[3] = {0, 0, 0}, refused[3] = {0, 0, 0};  // inserted, removed, swapped
  const char* kinds[3] = {" points inserted. in BL ", " points removed   in BL ", " faces swapped    in BL "};
  double ss = 0, os = 0;
  while (std::fgets(line, sizeof line, p)) {
    if (std::strstr(line, " vertex ") && std::strstr(line, " triangles ")) {
      points = std::atoll(line);
    } else if (std::strstr(line, "  Normal smoothing ")) {
      start = clock::now(), smoothing = true;
    } else if (smoothing && std::strstr(line, "--- (V) Calling extrudelay")) {
      ss += since(start), spoints += points, smoothing = false;
    } else if (std::strstr(line, "### nelon, nesho")) {
      if (!optimising) start = clock::now(), optimising = true;
      long long a = 0, b = 0;
      if (std::sscanf(std::strstr(line, "nesho") + 5, "%lld %lld", &a, &b) == 2) longs += a, shorts += b;
    } else if (optimising && std::strstr(line, "Histogram of angles of BL interface")) {
      os += since(start), optimising = false;
    } else if (std::strstr(line, "cpu time for prismatic layer creation/optimization")) {
      if (child > 0) kill(child, SIGTERM);
      done_layers = true;
      break;
    } else {
      for (int k = 0; k < 3; ++k)
        if (const char* at = std::strstr(line, kinds[k])) {
          done[k] += std::atoll(line);
          refused[k] += std::atoll(at + std::strlen(kinds[k]));
        }
    }
  }
  const int status = pclose(p);
  const long long edges = longs + shorts;
  std::printf("%-10s smoothing %10lld front points %8.3f s %12.0f points/s | optimisation %10lld listed edges "
              "(%lld long, %lld short) %8.3f s %12.0f edges/s   (run %.1f s, %s)\n",
              extra[0] ? extra : "default", spoints, ss, ss > 0 ? double(spoints) / ss : 0.0, edges, longs, shorts, os,
              os > 0 ? double(edges) / os : 0.0, since(t0), done_layers ? "ended after its layers" : (WEXITSTATUS(status) == 0 ? "status 0" : "failed"));
  std::printf("%-10s operations: %lld points inserted (%lld refused), %lld removed (%lld refused), %lld faces "
              "swapped (%lld refused)\n",
              "", done[0], refused[0], done[1], refused[1], done[2], refused[2]);
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = argc > 1 ? argv[1] : bench::exe_beside();
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  const int n = argc > 2 ? bench::int_arg(argv[2], "cells per side") : 60;
  const bench::Scratch scratch;
  bench::write_kuhn_cube("box.meshb", n);
  // the cells' size on the wall; on the next kBand grid planes 20 times smaller at x = 0 and 100
  // times larger at x = 1: the layer interface rises into sizes that split it on one side and
  // collapse it on the other. Above the band the cells' size again, so that the vertices the metric
  // asks for (over the whole cube) fit the memory the program takes by default.
  constexpr int kBand = 2;
  bench::write_cube_metric("box.solb", n, [n](int i, int, int k, double* m) {
    const double x = double(i) / n, f = std::pow(0.05, 1.0 - x) * std::pow(100.0, x);
    const double s = (k == 0 || k > kBand ? 1.0 : f) / n;
    m[0] = m[2] = m[5] = 1 / (s * s), m[1] = m[3] = m[4] = 0;
  });
  std::printf("bench_layer_optimisation: %d^3 cells, %lld tetrahedra, %d wall triangles\n", n,
              static_cast<long long>(bench::tetrahedra("box.meshb")), 2 * n * n);
  run(exe, n, "");
  run(exe, n, "-v 3");
  return 0;
}
