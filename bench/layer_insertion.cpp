// Cost of the boundary layers per wall triangle at two wall sizes: the program grows five layers
// from the wall z = 0 of a slab [0,1]^2 x [0, 4/n] of n x n x 4 cells (six tetrahedra each,
// 2 n^2 wall triangles) under a uniform metric of the cells' size, the sides as symmetry planes,
// with the swaps between the layers (each swap re-connects through the layer cavity and checks the
// interface faces it made or touched):
//   vardo.a -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4
//           -bl-max-layer 5 -bl-initial-spacing <0.1/n> -bl-no-optim -bl-no-normal-smoothing
// in a scratch directory (removed after the run), its output line-buffered (stdbuf -oL). The lines
// of the run are time-stamped as they arrive: for each layer the time from
// "--- (V) Calling am_dolayer" to its statistics, then the total of the layers and its microseconds
// per wall triangle. With the cost linear in the wall's size the figure stays flat from the smaller
// wall to the larger.
//   bench_layer_insertion [vardo.a] [n1 n2]   (default: the vardo.a next to the bench folder;
//                                              n1 = 71, n2 = 224: about 10,000 and 100,000 wall
//                                              triangles, 121 thousand and 1.2 million tetrahedra)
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
#include "bench/bench_scratch.hpp"

namespace {

constexpr int kDepth = 4;  // cells across the slab

int slab_vid(int n, int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); }

// The slab of n x n x kDepth Kuhn cells of side 1/n, references as the bench cube's.
void write_slab(const char* name, int n) {
  const int nz = kDepth;
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  GmfSetKwd(h, GmfVertices, std::int64_t(n + 1) * (n + 1) * (nz + 1));
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) GmfSetLin(h, GmfVertices, double(i) / n, double(j) / n, double(k) / n, 0);
  GmfSetKwd(h, GmfTetrahedra, std::int64_t(6) * n * n * nz);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& t : bench::kKuhn) {
          int v[4];
          for (int q = 0; q < 4; ++q) v[q] = slab_vid(n, i + t[q][0], j + t[q][1], k + t[q][2]);
          GmfSetLin(h, GmfTetrahedra, v[0], v[1], v[2], v[3], 1);
        }
  std::vector<int> tris;
  auto quad = [&](int a, int b, int c, int d, int ref) { tris.insert(tris.end(), {a, b, c, ref, a, c, d, ref}); };
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < nz; ++q) {  // the sides, counter-clockwise from outside
      quad(slab_vid(n, 0, p, q), slab_vid(n, 0, p, q + 1), slab_vid(n, 0, p + 1, q + 1), slab_vid(n, 0, p + 1, q), 1);
      quad(slab_vid(n, n, p, q), slab_vid(n, n, p + 1, q), slab_vid(n, n, p + 1, q + 1), slab_vid(n, n, p, q + 1), 2);
      quad(slab_vid(n, p, 0, q), slab_vid(n, p + 1, 0, q), slab_vid(n, p + 1, 0, q + 1), slab_vid(n, p, 0, q + 1), 3);
      quad(slab_vid(n, p, n, q), slab_vid(n, p, n, q + 1), slab_vid(n, p + 1, n, q + 1), slab_vid(n, p + 1, n, q), 4);
    }
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q) {  // the wall z = 0 and the top
      quad(slab_vid(n, p, q, 0), slab_vid(n, p, q + 1, 0), slab_vid(n, p + 1, q + 1, 0), slab_vid(n, p + 1, q, 0), 5);
      quad(slab_vid(n, p, q, nz), slab_vid(n, p + 1, q, nz), slab_vid(n, p + 1, q + 1, nz), slab_vid(n, p, q + 1, nz),
           6);
    }
  GmfSetKwd(h, GmfTriangles, std::int64_t(tris.size() / 4));
  for (std::size_t f = 0; f < tris.size(); f += 4) GmfSetLin(h, GmfTriangles, tris[f], tris[f + 1], tris[f + 2], tris[f + 3]);
  GmfCloseMesh(h);
}

void write_slab_metric(const char* name, int n) {
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  const int type = GmfSymMat;
  GmfSetKwd(h, GmfSolAtVertices, std::int64_t(n + 1) * (n + 1) * (kDepth + 1), 1, &type);
  const double q = double(n) * n, m[6] = {q, 0, q, 0, 0, q};
  for (std::int64_t v = 0; v < std::int64_t(n + 1) * (n + 1) * (kDepth + 1); ++v) GmfSetLin(h, GmfSolAtVertices, m);
  GmfCloseMesh(h);
}

// One run, in a scratch directory of its own: the seconds of its layers (0 when none ended).
double run(const std::string& exe, int n) {
  const bench::Scratch scratch;
  write_slab("box.meshb", n);
  write_slab_metric("box.solb", n);
  char cmd[4096];
  std::snprintf(cmd, sizeof cmd,
                "stdbuf -oL %s -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4 -bl-max-layer 5 "
                "-bl-initial-spacing %g -bl-no-optim -bl-no-normal-smoothing 2>&1",
                exe.c_str(), 0.1 / n);
  const int nwall = 2 * n * n;
  std::printf("%d x %d x %d cells, %lld tetrahedra, %d wall triangles\n", n, n, kDepth,
              static_cast<long long>(bench::tetrahedra("box.meshb")), nwall);
  std::FILE* p = popen(cmd, "r");
  if (!p) return 0;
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
  std::printf("layers: %.2f microseconds per wall triangle\n\n", 1e6 * total_s / nwall);
  return total_s / nwall;
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = argc > 1 ? argv[1] : bench::exe_beside();
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  const int n1 = argc > 2 ? bench::int_arg(argv[2], "cells per side") : 71;
  const int n2 = argc > 3 ? bench::int_arg(argv[3], "cells per side") : 224;
  const double small = run(exe, n1), large = run(exe, n2);
  if (!(small > 0 && large > 0)) {
    std::fprintf(stderr, "bench_layer_insertion: a run timed no layer\n");
    return 1;
  }
  std::printf("time per wall triangle, %d over %d wall triangles: %.2f\n", 2 * n2 * n2, 2 * n1 * n1, large / small);
  return 0;
}
