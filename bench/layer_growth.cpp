// The layer library's growth: 20 layers grown from a geodesic sphere of about the given number of
// faces inside a box, a caller placing every proposed node where it was proposed; once with the
// layers parked in named temporary data ("mw_bl" 1) and once kept in memory ("mw_bl" 0), each in
// a process of its own so that its peak resident memory is its own. BL nodes made per second
// (set-up included) and the peak.
//   bench_layer_growth [faces (default 50000)]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_sphere.hpp"
#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_param.hpp"
#include "gridlib/vrent3/vrent3.hpp"

namespace {

template <class T>
T* block(const std::vector<T>& v) {
  int err = 0;
  T* p = static_cast<T*>(ug_malloc(&err, std::max<std::size_t>(v.size(), 1) * sizeof(T)));
  if (!p) {
    std::fprintf(stderr, "bench_layer_growth: out of memory\n");
    std::exit(1);
  }
  std::copy(v.begin(), v.end(), p);
  return p;
}

// The sphere (flag -1, ID 1) and the box [-3, 3]^3 of two triangles a side facing it (flag 1, ID 2).
void surface(int m, std::vector<int>& inibf, std::vector<double>& x, std::vector<int>& ids, std::vector<int>& flags,
             int* nbface, int* nnode) {
  bench::geodesic_sphere(m, inibf, x, nbface, nnode);
  ids.assign(*nbface + 1, 1);
  flags.assign(*nbface + 1, -1);
  const int base = *nnode;
  for (int i = 0; i < 8; ++i) x.insert(x.end(), {i & 1 ? 3.0 : -3.0, i & 2 ? 3.0 : -3.0, i & 4 ? 3.0 : -3.0});
  // each side: four corners in an order whose normal points outwards, split in two and turned
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& s : sides) {
    const int a = base + 1 + s[0], b = base + 1 + s[1], c = base + 1 + s[2], d = base + 1 + s[3];
    inibf.insert(inibf.end(), {a, c, b, a, d, c});
    for (int k = 0; k < 2; ++k) {
      ids.push_back(2);
      flags.push_back(1);
    }
  }
  *nnode += 8;
  *nbface += 12;
}

int run(int m, int mw_bl) {
  std::vector<int> f, ids, flags;
  std::vector<double> x;
  int nbface = 0, nnode = 0;
  surface(m, f, x, ids, flags, &nbface, &nnode);
  const auto t0 = std::chrono::steady_clock::now();
  vrent3_set_mode(1);
  ug_set_prog_param_function2(vrent3_initialize_param);
  char prog[] = "bench_layer_growth";
  char* argv[] = {prog, nullptr};
  if (vrent3_set_param(1, argv, 0)) return 1;
  vrent3_set_int_param("mmsg", 0);
  vrent3_set_int_param("nbl", 20);
  vrent3_set_int_param("iblri", 20);
  vrent3_set_int_param("mw_bl", mw_bl);
  // a first spacing that scales with the faces, so that 20 layers stay below the aspect limit
  vrent3_set_double_param("dsdef", 0.01 / m);
  vrent3_set_double_param("cdfrbl", 1.2);
  vrent3_set_double_param("cbldsm", 0);
  vrent3_check_param();
  int* ibcibf = block(flags);
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  if (vrent3_set_mesh_data(nbface, 0, 0, 0, 0, 0, nnode, 1, &ibcibf, block(ids), nullptr, block(f), nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, &dsb, &delb, block(x), &xb, nullptr))
    return 1;
  int err = vrent3_check_bsurf();
  int levels = 0, r = 0;
  while (!err && r == 0) {
    if ((err = vrent3_grow_bl(1)) != 0) break;
    vrent3_xb_new(1);
    VRENT3_Mesh_Struct* mesh = vrent3_get_mesh_struct(1);
    std::copy(mesh->xb + 3, mesh->xb + 3 * (mesh->nnodeb + 1), mesh->x + 3);
    vrent3_reset_bl(1);
    r = vrent3_set_bl();
    if (r > 0) err = r;
    ++levels;
  }
  const double s = bench::seconds_since(t0);
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  const long made = bl ? long(bl->nblnb_total) - bl->nblnb : 0;
  std::printf("%9d faces  mw_bl %d  %2d levels  %10ld BL nodes  %8.3f s  %10.0f BL nodes/s  peak %8ld KiB%s\n", nbface,
              mw_bl, levels, made, s, made / std::max(s, 1e-9), bench::peak_kib(), err ? "  (failed)" : "");
  std::fflush(stdout);
  vrent3_cleanup();
  return err ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long faces = argc > 1 ? std::atol(argv[1]) : 50000;
  if (faces < 100) {
    std::fprintf(stderr, "bench_layer_growth: at least 100 faces\n");
    return 1;
  }
  const int m = std::max(2, int(std::lround(std::sqrt(double(faces) / 20))));
  int status = 0;
  for (int mw_bl : {1, 0}) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) _exit(run(m, mw_bl));
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) status = 1;
  }
  return status;
}
