// Block write and read speed of GMF meshes and solutions of tetrahedra, binary and ASCII.
// Usage: bench_gmf_io [number of tetrahedra, default 3000000] [version 1..4, default 2]
// Builds a structured grid of cubes cut into six tetrahedra each, with a metric (a symmetric matrix
// per vertex); writes the vertices and tetrahedra with GmfSetBlock to a mesh file and the metric to
// a solution file in a scratch directory (removed at the end), in both forms, reads them back with
// GmfOpenMesh and GmfGetBlock (the opening indexes the file, so it is timed with the reading),
// checks that every value came back and prints the megabytes per second of each transfer.
#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "meshio/gmflib.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Grid {
  long long np = 0, ne = 0;
  std::vector<double> crd, met;
  std::vector<int> vref, tet;
};

Grid make_grid(long long want) {
  Grid g;
  const long long n = std::max(1LL, static_cast<long long>(std::cbrt(static_cast<double>(want) / 6.0)));
  g.np = (n + 1) * (n + 1) * (n + 1);
  g.ne = 6 * n * n * n;
  g.crd.resize(static_cast<std::size_t>(3 * g.np));
  g.met.resize(static_cast<std::size_t>(6 * g.np));
  g.vref.resize(static_cast<std::size_t>(g.np));
  g.tet.resize(static_cast<std::size_t>(5 * g.ne));
  auto id = [&](long long i, long long j, long long k) { return static_cast<int>(1 + i + (n + 1) * (j + (n + 1) * k)); };
  for (long long k = 0; k <= n; k++)
    for (long long j = 0; j <= n; j++)
      for (long long i = 0; i <= n; i++) {
        const std::size_t p = static_cast<std::size_t>(id(i, j, k) - 1);
        const double x = static_cast<double>(i) / n, y = static_cast<double>(j) / n, z = static_cast<double>(k) / n;
        g.crd[3 * p] = x;
        g.crd[3 * p + 1] = y;
        g.crd[3 * p + 2] = z;
        g.vref[p] = static_cast<int>(k % 7);
        const double h = 0.01 + 0.1 * (1.0 + std::sin(7.0 * x + 3.0 * y - 5.0 * z));
        const double a = 1.0 / (h * h), c = 0.25 * std::cos(11.0 * x * y);
        const double m[6] = {a, c * a, 2.0 * a, 0.0, 0.5 * c * a, 3.0 * a};
        for (int q = 0; q < 6; q++) g.met[6 * p + static_cast<std::size_t>(q)] = m[q];
      }
  static const int cut[6][4] = {{0, 1, 3, 7}, {0, 1, 7, 5}, {0, 2, 7, 3}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 7, 6}};
  std::size_t e = 0;
  for (long long k = 0; k < n; k++)
    for (long long j = 0; j < n; j++)
      for (long long i = 0; i < n; i++) {
        int c[8];
        for (int q = 0; q < 8; q++) c[q] = id(i + (q & 1), j + ((q >> 1) & 1), k + ((q >> 2) & 1));
        for (const auto& t : cut) {
          for (int q = 0; q < 4; q++) g.tet[5 * e + static_cast<std::size_t>(q)] = c[t[q]];
          g.tet[5 * e + 4] = 1;
          e++;
        }
      }
  return g;
}

double file_mb(const std::string& name) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(name, ec);
  return ec ? 0.0 : static_cast<double>(n) / 1e6;
}

// Writes and reads back one mesh and one solution file; prints their figures. False on a failure.
bool run(const Grid& g, int ver, const std::filesystem::path& dir, bool binary) {
  const long long np = g.np, ne = g.ne;
  const std::string mesh = (dir / (binary ? "bench.meshb" : "bench.mesh")).string();
  const std::string sol = (dir / (binary ? "bench.solb" : "bench.sol")).string();
  const char* form = binary ? "binary" : "ASCII ";

  // Mesh: vertices and tetrahedra.
  const double t0 = now();
  const std::int64_t w = GmfOpenMesh(mesh.c_str(), GmfWrite, ver, 3);
  bool ok = w && GmfSetKwd(w, GmfVertices, np) &&
            GmfSetBlock(w, GmfVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 3, &g.crd[0], &g.crd[3 * (np - 1)],
                        GmfInt, &g.vref[0], &g.vref[np - 1]);
  ok = ok && GmfSetKwd(w, GmfTetrahedra, ne) &&
       GmfSetBlock(w, GmfTetrahedra, 1, ne, 0, nullptr, nullptr, GmfIntVec, 5, &g.tet[0], &g.tet[5 * (ne - 1)]);
  ok = w && GmfCloseMesh(w) && ok;
  const double t1 = now();
  if (!ok) {
    std::fprintf(stderr, "writing %s failed\n", mesh.c_str());
    return false;
  }
  std::vector<double> crd2(g.crd.size());
  std::vector<int> vref2(g.vref.size()), tet2(g.tet.size());
  int rver = 0, rdim = 0;
  const double t2 = now();
  std::int64_t r = GmfOpenMesh(mesh.c_str(), GmfRead, &rver, &rdim);
  ok = r && GmfStatKwd(r, GmfVertices) == np && GmfStatKwd(r, GmfTetrahedra) == ne &&
       GmfGetBlock(r, GmfVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 3, &crd2[0], &crd2[3 * (np - 1)], GmfInt,
                   &vref2[0], &vref2[np - 1]) &&
       GmfGetBlock(r, GmfTetrahedra, 1, ne, 0, nullptr, nullptr, GmfIntVec, 5, &tet2[0], &tet2[5 * (ne - 1)]);
  if (r) GmfCloseMesh(r);
  const double t3 = now();
  if (!ok || tet2 != g.tet || vref2 != g.vref || (ver > 1 && crd2 != g.crd)) {
    std::fprintf(stderr, "reading %s back failed or differs\n", mesh.c_str());
    return false;
  }
  const double mmb = file_mb(mesh);

  // Solution: one symmetric matrix per vertex.
  const int types[1] = {GmfSymMat};
  const double t4 = now();
  const std::int64_t s = GmfOpenMesh(sol.c_str(), GmfWrite, ver, 3);
  ok = s && GmfSetKwd(s, GmfSolAtVertices, np, 1, types) &&
       GmfSetBlock(s, GmfSolAtVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 6, &g.met[0], &g.met[6 * (np - 1)]);
  ok = s && GmfCloseMesh(s) && ok;
  const double t5 = now();
  if (!ok) {
    std::fprintf(stderr, "writing %s failed\n", sol.c_str());
    return false;
  }
  std::vector<double> met2(g.met.size());
  const double t6 = now();
  r = GmfOpenMesh(sol.c_str(), GmfRead, &rver, &rdim);
  int nf = 0, nv = 0, tp[1] = {0};
  ok = r && GmfStatKwd(r, GmfSolAtVertices, &nf, &nv, tp) == np && nv == 6 &&
       GmfGetBlock(r, GmfSolAtVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 6, &met2[0], &met2[6 * (np - 1)]);
  if (r) GmfCloseMesh(r);
  const double t7 = now();
  if (!ok || (ver > 1 && met2 != g.met)) {
    std::fprintf(stderr, "reading %s back failed or differs\n", sol.c_str());
    return false;
  }
  const double smb = file_mb(sol);
  std::printf("  %s mesh     %7.1f MB: write %8.1f MB/s  read %8.1f MB/s\n", form, mmb, mmb / (t1 - t0), mmb / (t3 - t2));
  std::printf("  %s solution %7.1f MB: write %8.1f MB/s  read %8.1f MB/s\n", form, smb, smb / (t5 - t4), smb / (t7 - t6));
  std::error_code ec;
  std::filesystem::remove(mesh, ec);
  std::filesystem::remove(sol, ec);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long long want = argc > 1 ? bench::int_arg(argv[1], "tetrahedra", 6) : 3000000;
  const int ver = argc > 2 ? bench::int_arg(argv[2], "version", 1, 4) : 2;
  if (want < 6 || ver < 1 || ver > 4) {
    std::fprintf(stderr, "usage: %s [tetrahedra >= 6] [version 1..4]\n", argv[0]);
    return 2;
  }
  const Grid g = make_grid(want);
  const bench::Scratch scratch;
  std::printf("GMF version %d: %lld vertices, %lld tetrahedra\n", ver, g.np, g.ne);
  const bool ok = run(g, ver, scratch.path(), true) && run(g, ver, scratch.path(), false);
  return ok ? 0 : 1;
}
