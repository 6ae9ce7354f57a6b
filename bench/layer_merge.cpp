// The layer merge after 20 layers grown by the library over a geodesic sphere of about the given
// number of faces inside a box (bench_layers.hpp), merged without outer elements, once in memory
// ("mw_merged" 0) and once streamed to a UGRID file ("mw_merged" 1), each in its own process.
// Prints the merge's elements per second and the peak resident memory of the merge alone (the
// high-water mark is reset after growth where the system allows it, else the process's peak).
//   bench_layer_merge [faces (default 50000)]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_layers.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"

namespace {

// Resets the resident high-water mark of this process; false when the system does not allow it.
bool reset_peak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// The resident high-water mark in KiB since the last reset (the process's peak without one).
long high_water_kib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return bench::peak_kib();
  char line[256];
  long kib = -1;
  while (kib < 0 && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib < 0 ? bench::peak_kib() : kib;
}

// Growth, then one merge in this process: its elements per second and peak memory on one line.
int run(int m, int mw_merged, const std::string& dir) {
  const std::string name = dir + "/merged.b8.ugrid";
  int levels = 0;
  const int err = bench::grow_sphere_layers("bench_layer_merge", m, 1, [&] {
    vrent3_set_int_param("mblelc", 1);
    vrent3_set_int_param("mw_merged", mw_merged);
    vrent3_set_char_param("Output_Grid_File_Name", name.c_str());
  }, &levels);
  if (err) {
    std::fprintf(stderr, "bench_layer_merge: growth failed with %d\n", err);
    return 13;
  }
  const bool own_peak = reset_peak();
  const auto t0 = std::chrono::steady_clock::now();
  if (int e = vrent3_merge_bl()) {
    std::fprintf(stderr, "bench_layer_merge: merge failed with %d\n", e);
    return 13;
  }
  const double s = bench::seconds_since(t0);
  const long peak = high_water_kib();
  const VRENT3_Mesh_Struct* r = vrent3_get_mesh_struct(1);
  const long elements = long(r->ntet) + r->npyr + r->nprism + r->nhex;
  std::printf("mw_merged %d: %d levels, %ld elements, %.3f s, %.0f elements/s, peak %ld KiB%s\n", mw_merged, levels,
              elements, s, elements / s, peak, own_peak ? " (merge alone)" : " (whole process)");
  vrent3_cleanup();
  std::remove(name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::atol(argv[1]) : 50000;
  if (wanted < 100) {
    std::fprintf(stderr, "bench_layer_merge: at least 100 faces\n");
    return 13;
  }
  const int m = std::max(2, int(std::lround(std::sqrt(double(wanted) / 20))));
  const bench::Scratch scratch;  // the streamed file's; the children end through _Exit and leave it
  std::printf("sphere of %d faces, 20 levels grown\n", 20 * m * m);
  std::fflush(stdout);
  int status = 0;
  for (int mw_merged : {0, 1}) {
    const pid_t child = fork();
    if (child == 0) {
      const int code = run(m, mw_merged, scratch.path());
      std::fflush(stdout);
      std::_Exit(code);
    }
    int s = 0;
    if (child < 0 || waitpid(child, &s, 0) < 0 || !WIFEXITED(s) || WEXITSTATUS(s) != 0) status = 13;
  }
  return status;
}
