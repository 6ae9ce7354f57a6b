// UGRID files and point location of the grid suite's 3-D layer on a cube of about the given
// number of tetrahedra (each of n^3 cells cut into six): MB/s of the whole and the streamed write
// and of the read, in plain (".b8") and record-framed (".lr8") binary; then points per second of
// the tetrahedron search for two point counts, each search starting where the last one ended.
// Figures at the two counts that agree show the search free of per-point set-up.
//   bench_gridlib_ugrid_io [tetrahedra (default 5000000)] [directory]
// (the files go to the directory named, where each is removed after its figures, else to a scratch
// directory under /tmp, removed at the end)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

namespace {

struct Cube {
  int n = 0, nnode = 0, nbface = 0, nelem = 0;
  std::vector<double> x{0, 0, 0};
  std::vector<int> iniel{0, 0, 0, 0}, inibf{0, 0, 0}, idibf{0}, idiel{0};
};

Cube make_cube(int n) {
  Cube c;
  c.n = n;
  auto id = [n](int i, int j, int k) { return (k * (n + 1) + j) * (n + 1) + i + 1; };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) c.x.insert(c.x.end(), {double(i) / n, double(j) / n, double(k) / n});
  c.nnode = (n + 1) * (n + 1) * (n + 1);
  static const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perm) {
          int q[3] = {i, j, k}, t[4];
          t[0] = id(q[0], q[1], q[2]);
          for (int s = 0; s < 3; ++s) {
            ++q[p[s]];
            t[s + 1] = id(q[0], q[1], q[2]);
          }
          // even permutations are positive, odd ones are turned
          const bool odd = (p[0] == 0 && p[1] == 2) || (p[0] == 1 && p[1] == 0) || (p[0] == 2 && p[1] == 1);
          if (odd) std::swap(t[2], t[3]);
          c.iniel.insert(c.iniel.end(), {t[0], t[1], t[2], t[3]});
          ++c.nelem;
        }
  // two triangles on each boundary square of the z = 0 side stand in for the surface
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      c.inibf.insert(c.inibf.end(), {id(i, j, 0), id(i + 1, j + 1, 0), id(i + 1, j, 0)});
      c.inibf.insert(c.inibf.end(), {id(i, j, 0), id(i, j + 1, 0), id(i + 1, j + 1, 0)});
      c.nbface += 2;
    }
  c.idibf.assign(c.nbface + 1, 1);
  c.idiel.assign(c.nelem + 1, 1);
  return c;
}

double file_mb(const std::string& name) {
  struct stat s {};
  return stat(name.c_str(), &s) == 0 ? double(s.st_size) / 1e6 : 0.0;
}

int write_whole(const std::string& name, Cube& c) {
  return ug3_write_grid_file(name.c_str(), 0, 1, 0, c.nnode, 0, c.nbface, 0, 0, 0, c.nelem, c.idibf.data(), nullptr,
                             c.inibf.data(), nullptr, c.idiel.data(), nullptr, nullptr, c.iniel.data(), c.x.data());
}

// The same grid in chunks of `chunk` items passed from the grid's own arrays (entry 1 of a chunk at
// the entry before its first item).
int write_streamed(const std::string& name, Cube& c, int chunk) {
  const char* f = name.c_str();
  auto task = [&](int t, int nnode, int nbface, int nelem, int* ids, int* inibf, int* idiel, int* iniel, double* x) {
    return ug3_write_grid_file(f, 0, t, 0, nnode, 0, nbface, 0, 0, 0, nelem, ids, nullptr, inibf, nullptr, idiel,
                               nullptr, nullptr, iniel, x);
  };
  int code = task(-1, c.nnode, c.nbface, c.nelem, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int s = 1; s <= c.nnode && !code; s += chunk)
    code = task(-2, std::min(chunk, c.nnode - s + 1), 0, 0, nullptr, nullptr, nullptr, nullptr, c.x.data() + 3 * (s - 1));
  if (!code) code = task(-3, 0, c.nbface, 0, c.idibf.data(), c.inibf.data(), nullptr, nullptr, nullptr);
  for (int s = 1; s <= c.nelem && !code; s += chunk)
    code = task(-4, 0, 0, std::min(chunk, c.nelem - s + 1), nullptr, nullptr, nullptr, c.iniel.data() + 4 * (s - 1),
                nullptr);
  for (int t : {-5, -6, -7, -8})
    if (!code) code = task(t, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (int s = 1; s <= c.nelem && !code; s += chunk)
    code = task(-9, 0, 0, std::min(chunk, c.nelem - s + 1), nullptr, nullptr, c.idiel.data() + (s - 1), nullptr,
                nullptr);
  if (!code) code = task(-10, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  return code;
}

int read_back(const std::string& name) {
  int nnodeb = 0, nnode = 0, nquad = 0, nbface = 0, c8 = 0, c5 = 0, c6 = 0, nelem = 0;
  int *idibf = nullptr, *iniq = nullptr, *inibf = nullptr, *inielc8 = nullptr, *idiel = nullptr, *inielc5 = nullptr,
      *inielc6 = nullptr, *iniel = nullptr;
  double* x = nullptr;
  int code = ug3_read_grid_file(name.c_str(), 0, 1, &nnodeb, &nnode, &nquad, &nbface, &c8, &c5, &c6, &nelem, &idibf,
                                &iniq, &inibf, &inielc8, &idiel, &inielc5, &inielc6, &iniel, &x);
  for (int* p : {idibf, iniq, inibf, inielc8, idiel, inielc5, inielc6, iniel}) ug_free(p);
  ug_free(x);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const long target = argc > 1 ? std::atol(argv[1]) : 5000000;
  std::optional<bench::Scratch> scratch;  // the files' directory unless one is named
  if (argc <= 2) scratch.emplace();
  const std::string dir = argc > 2 ? argv[2] : scratch->path();
  const int n = std::max(1, int(std::lround(std::cbrt(double(target) / 6))));
  Cube c = make_cube(n);
  std::printf("UGRID files and tetrahedron search: %d tetrahedra, %d nodes (cube of %d^3 cells)\n", c.nelem, c.nnode,
              n);
  std::printf("%-6s %-10s %10s %10s %10s\n", "form", "task", "MB", "seconds", "MB/s");
  for (const char* infix : {".b8", ".lr8"}) {
    for (int streamed = 0; streamed <= 1; ++streamed) {
      const std::string name = dir + "/bench_ugrid" + infix + ".ugrid";
      auto t0 = std::chrono::steady_clock::now();
      int code = streamed ? write_streamed(name, c, 250000) : write_whole(name, c);
      double w = bench::seconds_since(t0);
      if (code) {
        std::printf("write of %s failed (%d)\n", name.c_str(), code);
        return 1;
      }
      const double mb = file_mb(name);
      std::printf("%-6s %-10s %10.1f %10.3f %10.1f\n", infix, streamed ? "streamed" : "whole", mb, w, mb / w);
      if (streamed) {
        t0 = std::chrono::steady_clock::now();
        code = read_back(name);
        const double r = bench::seconds_since(t0);
        if (code) {
          std::printf("read of %s failed (%d)\n", name.c_str(), code);
          return 1;
        }
        std::printf("%-6s %-10s %10.1f %10.3f %10.1f\n", infix, "read", mb, r, mb / r);
      }
      std::remove(name.c_str());
      std::remove((name + ".bak").c_str());
    }
  }
  int* ieliel = nullptr;
  if (ug3_ieliel2(c.nelem, c.nnode, c.iniel.data(), &ieliel) != 0) return 1;
  std::vector<int> tags(c.nelem + 1, 0);
  int tag = 0;
  std::printf("%-10s %10s %10s %12s %10s\n", "points", "seconds", "fallbacks", "points/s", "failed");
  std::srand(7);
  for (int count : {100000, 1000000}) {
    int e = 1, fallbacks = 0, failed = 0;
    double w[4];
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      const double px = (std::rand() + 0.5) / (RAND_MAX + 1.0), py = (std::rand() + 0.5) / (RAND_MAX + 1.0),
                   pz = (std::rand() + 0.5) / (RAND_MAX + 1.0);
      if (ug3_srch(&e, ++tag, 0, c.nelem, ieliel, c.iniel.data(), 1e-12, 1e-6, px, py, pz, tags.data(), &w[0], &w[1],
                   &w[2], &w[3], c.x.data()) == 0)
        continue;
      ++fallbacks;
      if (ug3_srch(&e, ++tag, 1, c.nelem, ieliel, c.iniel.data(), 1e-12, 1e-6, px, py, pz, tags.data(), &w[0],
                   &w[1], &w[2], &w[3], c.x.data()) != 0)
        ++failed;
    }
    const double s = bench::seconds_since(t0);
    std::printf("%-10d %10.3f %10d %12.0f %10d\n", count, s, fallbacks, count / s, failed);
  }
  ug_free(ieliel);
  std::printf("peak resident memory: %.1f MB\n", bench::peak_kib() / 1024.0);
  return 0;
}
