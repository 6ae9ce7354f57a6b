// The layer merge on a latitude-longitude sphere of about the given number of triangles: 20 layers
// over every node (columns filled as the layer commit leaves them, nodes along the radius at a
// geometric spacing, coordinates saved layer by layer), merged without outer elements, once in
// memory ("mw_merged" 0) and once streamed to a UGRID file ("mw_merged" 1), each in its own process.
// Prints elements per second and the peak resident memory of each.
//   bench_layer_merge [triangles (default 50000)]
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/vrent3/vrent3.hpp"

namespace {

constexpr int layers = 20;

template <class T>
T* block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, std::max<std::size_t>(v.size(), 1) * sizeof(T)));
  if (p) std::copy(v.begin(), v.end(), p);
  return p;
}

// The library with the sphere and its columns, as growth would leave them.
int set_up(int m, int mw_merged, const char* name) {
  vrent3_set_mode(1);
  ug_set_prog_param_function2(vrent3_initialize_param);
  char prog[] = "bench_layer_merge";
  char* argv[] = {prog, nullptr};
  if (int err = vrent3_set_param(1, argv, 0)) return err;
  vrent3_check_param();
  vrent3_set_int_param("mmsg", 0);
  vrent3_set_int_param("mblelc", 1);
  vrent3_set_int_param("mw_merged", mw_merged);
  vrent3_set_char_param("Output_Grid_File_Name", name);
  // m latitude rings of 2m nodes between the poles, faces outwards
  const double pi = std::acos(-1.0);
  const int n = 2 * m;
  std::vector<double> x{0, 0, 0};
  std::vector<int> inibf{0, 0, 0};
  int nnode = 0, nbface = 0;
  auto add = [&](double a, double b, double c) {
    x.insert(x.end(), {a, b, c});
    return ++nnode;
  };
  auto face = [&](int a, int b, int c) {
    inibf.insert(inibf.end(), {a, b, c});
    ++nbface;
  };
  const int south = add(0, 0, -1);
  for (int r = 1; r < m; ++r) {
    const double t = pi * r / m - pi / 2;
    for (int j = 0; j < n; ++j)
      add(std::cos(t) * std::cos(2 * pi * j / n), std::cos(t) * std::sin(2 * pi * j / n), std::sin(t));
  }
  const int north = add(0, 0, 1);
  auto ring = [&](int r, int j) { return 2 + (r - 1) * n + (j % n); };
  for (int j = 0; j < n; ++j) face(south, ring(1, j + 1), ring(1, j));
  for (int r = 1; r + 1 < m; ++r)
    for (int j = 0; j < n; ++j) {
      face(ring(r, j), ring(r, j + 1), ring(r + 1, j + 1));
      face(ring(r, j), ring(r + 1, j + 1), ring(r + 1, j));
    }
  for (int j = 0; j < n; ++j) face(north, ring(m - 1, j), ring(m - 1, j + 1));
  std::vector<int> ibcibf(nbface + 1, -1), idibf(nbface + 1, 1);
  int* flags = block(ibcibf);
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  if (int err = vrent3_set_mesh_data(nbface, 0, 0, 0, 0, 0, nnode, 1, &flags, block(idibf), nullptr, block(inibf),
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dsb, &delb, block(x), &xb,
                                     nullptr))
    return err;
  // every node a column of 21 nodes, BL node b over boundary node b
  if (int err = vrent3_malloc_bl_data(nbface, nnode, 1)) return err;
  if (int err = vrent3_malloc1_bl_work_data()) return err;
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  for (int b = 1; b <= nnode; ++b) {
    bl->iblstat[b] = layers + 1;
    bl->iblord[b] = b;
    bl->inbiblnb[b] = b;
  }
  if (int err = vrent3_realloc_bl_data(nnode * (layers + 1))) return err;
  std::vector<double> level(3 * (std::size_t(nnode) + 1), 0.0);
  for (int j = 0; j <= layers; ++j) {
    const double d = 1e-3 * (std::pow(1.2, j) - 1) / 0.2;
    for (int b = 1; b <= nnode; ++b)
      for (int k = 0; k < 3; ++k) level[3 * b + k] = x[3 * b + k] * (1 + d);
    if (int err = ug_save_double_data("BL_xbl_Data+", 3, nnode, nnode, &level[3])) return err;
  }
  if (int err = ug_save_double_data("BL_xbl_Data+", 3, 0, 0, &level[0])) return err;
  std::copy(level.begin(), level.end(), bl->xbl);
  return 0;
}

// One merge in this process: its elements per second and peak memory on one line.
int run(int m, int mw_merged, const std::string& dir) {
  const std::string name = dir + "/merged.b8.ugrid";
  if (set_up(m, mw_merged, name.c_str())) return 13;
  const auto t0 = std::chrono::steady_clock::now();
  if (vrent3_merge_bl()) return 13;
  const double s = bench::seconds_since(t0);
  const VRENT3_Mesh_Struct* r = vrent3_get_mesh_struct(1);
  const long elements = long(r->ntet) + r->npyr + r->nprism + r->nhex;
  std::printf("mw_merged %d: %ld elements, %.3f s, %.0f elements/s, peak %ld KiB\n", mw_merged, elements, s,
              elements / s, bench::peak_kib());
  vrent3_cleanup();
  std::remove(name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::atol(argv[1]) : 50000;
  int m = int(std::lround(std::sqrt(double(wanted) / 4.0)));
  if (m < 3) m = 3;
  char dir[] = "/tmp/bench_layer_merge_XXXXXX";
  if (!mkdtemp(dir)) return 13;
  std::printf("sphere of %d triangles, %d layers\n", 4 * m * (m - 1), layers);
  std::fflush(stdout);
  int status = 0;
  for (int mw_merged : {0, 1}) {
    const pid_t child = fork();
    if (child == 0) {
      const int code = run(m, mw_merged, dir);
      std::fflush(stdout);
      std::_Exit(code);
    }
    int s = 0;
    if (child < 0 || waitpid(child, &s, 0) < 0 || !WIFEXITED(s) || WEXITSTATUS(s) != 0) status = 13;
  }
  rmdir(dir);
  return status;
}
