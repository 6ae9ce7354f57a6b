// The boundary-layer run of the library edition against the layer library: a spherical shell
// between the radii 1 and 3 (a cube-sphere grid of n x n cells a cube side and `across` cells
// across, each cell cut about its centre into twelve tetrahedra; about 10^6 tetrahedra by default)
// grows its layers on the inner sphere, the cavity operator placing every wall vertex, then the
// outer volume is re-adapted and the layers merged. Seconds per layer (growth, placement and
// commit), the whole run and the peak resident memory. The run works in a scratch directory of its
// own under /tmp, removed at the end.
//   bench_layer_run [n (default 30)] [across (default 15)] [layers (default 10)]
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"
#include "gridlib/vrent3/vrent3.hpp"
#include "library/vardoa_vrent.hpp"
#include "library/zub_local.hpp"
#include "meshio/gmflib.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<Clock::time_point> layer_start, layer_end;

// The shell written as a GMF mesh: inner sphere reference 1, outer 2, triangles outwards. The
// number of tetrahedra.
std::int64_t write_shell(const char* name, int n, int across) {
  const int side = n + 1;
  std::vector<double> x(3, 0.0);  // 1-based
  std::vector<int> id(std::size_t(side) * side * side * (across + 1), 0);
  auto at = [&](int i, int j, int k, int r) -> int& {
    return id[((std::size_t(r) * side + k) * side + j) * side + i];
  };
  auto add = [&](double a, double b, double c) {
    x.insert(x.end(), {a, b, c});
    return int(x.size() / 3 - 1);
  };
  const double pi4 = 0.78539816339744830962;
  for (int r = 0; r <= across; ++r) {
    const double radius = 1.0 + 2.0 * r / across;
    for (int k = 0; k <= n; ++k)
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
          if (!(i == 0 || i == n || j == 0 || j == n || k == 0 || k == n)) continue;
          const int c[3] = {i, j, k};
          double p[3];
          for (int d = 0; d < 3; ++d)
            p[d] = c[d] == 0 ? -1.0 : c[d] == n ? 1.0 : std::tan(pi4 * (2.0 * c[d] / n - 1));
          const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
          at(i, j, k, r) = add(radius * p[0] / len, radius * p[1] / len, radius * p[2] / len);
        }
  }
  auto X = [&](int v) { return &x[3 * std::size_t(v)]; };
  auto det6 = [&](int a, int b, int c, int d) {
    const double *pa = X(a), *pb = X(b), *pc = X(c), *pd = X(d);
    double u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) u[k] = pb[k] - pa[k], v[k] = pc[k] - pa[k], w[k] = pd[k] - pa[k];
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
  };
  std::vector<std::array<int, 4>> tets;
  std::vector<std::array<int, 4>> tris;
  // the two triangles of a quadrilateral (cyclic) cut through its smallest node, so that the two
  // cells on it agree
  auto split = [](const std::array<int, 4>& q) {
    const int s = int(std::min_element(q.begin(), q.end()) - q.begin());
    const int a = q[std::size_t(s)], b = q[std::size_t((s + 1) % 4)], c = q[std::size_t((s + 2) % 4)],
              d = q[std::size_t((s + 3) % 4)];
    return std::array<std::array<int, 3>, 2>{{{a, b, c}, {a, c, d}}};
  };
  // a boundary triangle turned so that its normal runs along `sign` times the radius
  auto boundary = [&](std::array<int, 3> t, double sign, int ref) {
    double m[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) m[d] += X(t[std::size_t(k)])[d];
    const double *a = X(t[0]), *b = X(t[1]), *c = X(t[2]);
    double u[3], v[3];
    for (int d = 0; d < 3; ++d) u[d] = b[d] - a[d], v[d] = c[d] - a[d];
    const double nn[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    if (sign * (nn[0] * m[0] + nn[1] * m[1] + nn[2] * m[2]) < 0) std::swap(t[1], t[2]);
    tris.push_back({t[0], t[1], t[2], ref});
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int end : {0, n})
      for (int p = 0; p < n; ++p)
        for (int q = 0; q < n; ++q)
          for (int r = 0; r < across; ++r) {
            auto lattice = [&](int a, int b, int level) {
              int c[3];
              c[axis] = end, c[(axis + 1) % 3] = a, c[(axis + 2) % 3] = b;
              return at(c[0], c[1], c[2], level);
            };
            const std::array<int, 4> lo = {lattice(p, q, r), lattice(p + 1, q, r), lattice(p + 1, q + 1, r),
                                           lattice(p, q + 1, r)};
            const std::array<int, 4> hi = {lattice(p, q, r + 1), lattice(p + 1, q, r + 1),
                                           lattice(p + 1, q + 1, r + 1), lattice(p, q + 1, r + 1)};
            double cx[3] = {0, 0, 0};
            for (int t = 0; t < 4; ++t)
              for (int d = 0; d < 3; ++d) cx[d] += (X(lo[std::size_t(t)])[d] + X(hi[std::size_t(t)])[d]) / 8;
            const int centre = add(cx[0], cx[1], cx[2]);
            std::array<std::array<int, 4>, 6> sides = {lo, hi};
            for (int t = 0; t < 4; ++t)
              sides[std::size_t(2 + t)] = {lo[std::size_t(t)], lo[std::size_t((t + 1) % 4)],
                                           hi[std::size_t((t + 1) % 4)], hi[std::size_t(t)]};
            for (const auto& s : sides)
              for (const auto& tr : split(s)) {
                std::array<int, 4> t = {tr[0], tr[1], tr[2], centre};
                if (det6(t[0], t[1], t[2], t[3]) < 0) std::swap(t[2], t[3]);
                tets.push_back(t);
              }
            if (r == 0)
              for (const auto& tr : split(lo)) boundary(tr, -1.0, 1);
            if (r == across - 1)
              for (const auto& tr : split(hi)) boundary(tr, 1.0, 2);
          }
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  if (h == 0) return 0;
  const std::int64_t nnode = std::int64_t(x.size() / 3 - 1);
  GmfSetKwd(h, GmfVertices, nnode);
  for (std::int64_t v = 1; v <= nnode; ++v) GmfSetLin(h, GmfVertices, X(int(v))[0], X(int(v))[1], X(int(v))[2], 0);
  GmfSetKwd(h, GmfTetrahedra, std::int64_t(tets.size()));
  for (const auto& t : tets) GmfSetLin(h, GmfTetrahedra, t[0], t[1], t[2], t[3], 1);
  GmfSetKwd(h, GmfTriangles, std::int64_t(tris.size()));
  for (const auto& t : tris) GmfSetLin(h, GmfTriangles, t[0], t[1], t[2], t[3]);
  GmfCloseMesh(h);
  return std::int64_t(tets.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "n", 2, 400) : 30;
  const int across = argc > 2 ? bench::int_arg(argv[2], "across", 1, 400) : 15;
  const int layers = argc > 3 ? bench::int_arg(argv[3], "layers", 1, 1000) : 10;
  const bench::Scratch scratch;
  const std::int64_t ntet = write_shell("shell.meshb", n, across);
  if (ntet == 0) {
    std::fprintf(stderr, "bench_layer_run: cannot write %s\n", scratch.file("shell.meshb").c_str());
    return 1;
  }
  VrentCalls calls = vardoa_vrentcalls();
  calls.grow_bl = [](int p) {
    layer_start.push_back(Clock::now());
    return vrent3_grow_bl(p);
  };
  calls.set_bl = [] {
    const int r = vrent3_set_bl();
    layer_end.push_back(Clock::now());
    return r;
  };
  const std::string cmd = "-in shell -out layers.meshb -bl-surf-ids 1 -bl-initial-spacing 0.002 -bl-grow-factor 1.2 "
                          "-bl-max-layer " +
                          std::to_string(layers) + " -bl-hybrid";
  ParserRecord record(cmd.c_str());
  Parser opt{};
  vardoa_CloneParser(&opt, &record.p);
  // the run's own lines go to a log file beside the meshes
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  if (!std::freopen("run.log", "w", stdout)) return 1;
  const auto t0 = Clock::now();
  const int result = vardoa_runvrentwith(opt, calls);
  const double total = bench::seconds_since(t0);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::printf("bench_layer_run: shell of %lld tetrahedra (n %d, %d across), %d layers asked, result %d\n",
              (long long)ntet, n, across, layers, result);
  const std::size_t made = std::min(layer_start.size(), layer_end.size());
  const double first = made > 0 ? std::chrono::duration<double>(layer_end[0] - layer_start[0]).count() : 0.0;
  double worst = 0;
  for (std::size_t L = 0; L < made; ++L) {
    const double s = std::chrono::duration<double>(layer_end[L] - layer_start[L]).count();
    worst = std::max(worst, s);
    std::printf("  layer %3zu : %8.3f s\n", L + 1, s);
  }
  if (made > 0) {
    std::printf("  slowest layer / first : %.2f\n", first > 0 ? worst / first : 0.0);
    std::printf("  before the layers (reading, set-up) %.3f s, after them (re-adaptation, merge, output) %.3f s\n",
                std::chrono::duration<double>(layer_start.front() - t0).count(),
                total - std::chrono::duration<double>(layer_end[made - 1] - t0).count());
  }
  std::printf("  whole run %.3f s, peak resident memory %.1f MiB\n", total, double(bench::peak_kib()) / 1024.0);
  // the run's layer history
  if (std::FILE* log = std::fopen("run.log", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, log))
      if (std::strstr(line, "BL progression") || std::strstr(line, "     Layer ")) std::fputs(line, stdout);
    std::fclose(log);
  }
  return result == 0 ? 0 : 1;
}
