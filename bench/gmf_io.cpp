// Block write and read speed of a binary GMF mesh of tetrahedra.
// Usage: bench_gmf_io [number of tetrahedra, default 3000000] [version 1..4, default 2]
// Builds a structured grid of cubes cut into six tetrahedra each, writes its vertices and
// tetrahedra with GmfSetBlock into a temporary directory, reads them back with GmfGetBlock and
// prints the megabytes per second of each transfer.
#include "meshio/gmflib.hpp"

#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
  const long long want = argc > 1 ? std::atoll(argv[1]) : 3000000;
  const int ver = argc > 2 ? std::atoi(argv[2]) : 2;
  if (want < 6 || ver < 1 || ver > 4) {
    std::fprintf(stderr, "usage: %s [tetrahedra >= 6] [version 1..4]\n", argv[0]);
    return 2;
  }
  const long long n = std::max(1LL, static_cast<long long>(std::cbrt(static_cast<double>(want) / 6.0)));
  const long long np = (n + 1) * (n + 1) * (n + 1), ne = 6 * n * n * n;
  std::vector<double> crd(static_cast<std::size_t>(3 * np));
  std::vector<int> vref(static_cast<std::size_t>(np));
  std::vector<int> tet(static_cast<std::size_t>(5 * ne));
  auto id = [&](long long i, long long j, long long k) { return static_cast<int>(1 + i + (n + 1) * (j + (n + 1) * k)); };
  for (long long k = 0; k <= n; k++)
    for (long long j = 0; j <= n; j++)
      for (long long i = 0; i <= n; i++) {
        const std::size_t p = static_cast<std::size_t>(id(i, j, k) - 1);
        crd[3 * p] = static_cast<double>(i) / n;
        crd[3 * p + 1] = static_cast<double>(j) / n;
        crd[3 * p + 2] = static_cast<double>(k) / n;
        vref[p] = static_cast<int>(k % 7);
      }
  static const int cut[6][4] = {{0, 1, 3, 7}, {0, 1, 7, 5}, {0, 2, 7, 3}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 7, 6}};
  std::size_t e = 0;
  for (long long k = 0; k < n; k++)
    for (long long j = 0; j < n; j++)
      for (long long i = 0; i < n; i++) {
        int c[8];
        for (int q = 0; q < 8; q++) c[q] = id(i + (q & 1), j + ((q >> 1) & 1), k + ((q >> 2) & 1));
        for (const auto& t : cut) {
          for (int q = 0; q < 4; q++) tet[5 * e + q] = c[t[q]];
          tet[5 * e + 4] = 1;
          e++;
        }
      }

  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path() / ("vardo_gmf_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir, ec);
  const std::string name = (dir / "bench.meshb").string();

  const double t0 = now();
  const std::int64_t w = GmfOpenMesh(name.c_str(), GmfWrite, ver, 3);
  if (!w) {
    std::fprintf(stderr, "cannot create %s\n", name.c_str());
    return 1;
  }
  bool ok = GmfSetKwd(w, GmfVertices, np) &&
            GmfSetBlock(w, GmfVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 3, &crd[0], &crd[3 * (np - 1)], GmfInt,
                        &vref[0], &vref[np - 1]);
  const double t1 = now();
  ok = ok && GmfSetKwd(w, GmfTetrahedra, ne) &&
       GmfSetBlock(w, GmfTetrahedra, 1, ne, 0, nullptr, nullptr, GmfIntVec, 5, &tet[0], &tet[5 * (ne - 1)]);
  ok = GmfCloseMesh(w) && ok;
  const double t2 = now();
  if (!ok) {
    std::fprintf(stderr, "writing %s failed\n", name.c_str());
    return 1;
  }
  const double mb = static_cast<double>(std::filesystem::file_size(name)) / 1e6;

  std::vector<double> crd2(crd.size());
  std::vector<int> vref2(vref.size()), tet2(tet.size());
  int rver = 0, rdim = 0;
  const double t3 = now();
  const std::int64_t r = GmfOpenMesh(name.c_str(), GmfRead, &rver, &rdim);
  ok = r && GmfStatKwd(r, GmfVertices) == np && GmfStatKwd(r, GmfTetrahedra) == ne &&
       GmfGetBlock(r, GmfVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 3, &crd2[0], &crd2[3 * (np - 1)], GmfInt,
                   &vref2[0], &vref2[np - 1]);
  const double t4 = now();
  ok = ok && GmfGetBlock(r, GmfTetrahedra, 1, ne, 0, nullptr, nullptr, GmfIntVec, 5, &tet2[0], &tet2[5 * (ne - 1)]);
  if (r) GmfCloseMesh(r);
  const double t5 = now();
  std::filesystem::remove_all(dir, ec);
  if (!ok || tet2 != tet || vref2 != vref || (ver > 1 && crd2 != crd)) {
    std::fprintf(stderr, "reading back failed or differs\n");
    return 1;
  }
  const double vmb = static_cast<double>(np) * (ver == 1 ? 16 : ver == 4 ? 32 : 28) / 1e6;
  const double tmb = mb - vmb;
  std::printf("GMF binary version %d: %lld vertices, %lld tetrahedra, %.1f MB\n", ver, np, ne, mb);
  std::printf("  block write: %8.1f MB/s  (vertices %8.1f MB/s, tetrahedra %8.1f MB/s)\n", mb / (t2 - t0),
              vmb / (t1 - t0), tmb / (t2 - t1));
  std::printf("  block read : %8.1f MB/s  (vertices %8.1f MB/s, tetrahedra %8.1f MB/s)\n", mb / (t5 - t3),
              vmb / (t4 - t3), tmb / (t5 - t4));
  return 0;
}
