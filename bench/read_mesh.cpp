// Reads a binary mesh of a structured cube (n^3 cells of 6 tetrahedra, default n = 80: 3,072,000
// tetrahedra) through the whole reading stage (sizing, vertices, renumbering, elements, linking,
// surface features, metric and kernel options) and prints the time per tetrahedron and the peak
// resident memory per tetrahedron of the reading process.
//   bench_read_mesh [n]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_sizing.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "meshio/gmflib.hpp"
#include "support/fatal.hpp"

namespace {

// Writes the cube with its 12 n^2 boundary triangles (each boundary square cut through its smallest
// and largest corners, as the Kuhn cells cut it).
bool write_cube(const std::string& name, int n) {
  const int n1 = n + 1;
  // 1-based vertex number with i fastest; for n = 80 the last corner gets 81^3 = 531441.
  auto id = [n1](int i, int j, int k) { return 1 + i + n1 * (j + n1 * k); };
  const int64_t np = int64_t(n1) * n1 * n1, ne = 6 * int64_t(n) * n * n, nf = 12 * int64_t(n) * n;
  std::vector<double> xyz(3 * std::size_t(np));
  std::vector<int> ref(std::size_t(np), 0);
  for (int k = 0; k < n1; ++k)
    for (int j = 0; j < n1; ++j)
      for (int i = 0; i < n1; ++i) {
        const std::size_t p = std::size_t(id(i, j, k) - 1);
        xyz[3 * p] = double(i) / n, xyz[3 * p + 1] = double(j) / n, xyz[3 * p + 2] = double(k) / n;
      }
  std::vector<int> tet;
  tet.reserve(5 * std::size_t(ne));
  // Each row is an order in which to step along the axes from a cell's lowest corner to its
  // highest. The four corners met on the way form one tetrahedron, and the six share that
  // diagonal.
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // Parity of the rows above. An odd order gives a negative volume: {0, 2, 1} has edge vectors
  // (1,0,0), (1,0,1), (1,1,1) with determinant -1, hence the swap of two corners.
  static const bool odd[6] = {false, true, true, false, false, true};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (int q = 0; q < 6; ++q) {
          int x[3] = {i, j, k};
          int v[4];
          v[0] = id(x[0], x[1], x[2]);
          for (int s = 0; s < 3; ++s) {
            x[perms[q][s]] += 1;
            v[s + 1] = id(x[0], x[1], x[2]);
          }
          if (odd[q]) std::swap(v[2], v[3]);  // positive orientation
          tet.insert(tet.end(), {v[0], v[1], v[2], v[3], 1});
        }
  std::vector<int> tri;
  tri.reserve(4 * std::size_t(nf));
  for (int side = 0; side < 6; ++side) {
    const int axis = side / 2, at = (side % 2) ? n : 0;
    for (int b = 0; b < n; ++b)
      for (int a = 0; a < n; ++a) {
        auto pt = [&](int da, int db) {
          int x[3];
          x[axis] = at;
          x[(axis + 1) % 3] = a + da;
          x[(axis + 2) % 3] = b + db;
          return id(x[0], x[1], x[2]);
        };
        // The diagonal must run from lo to hi: the other one is no edge of any tetrahedron, so the
        // triangles would not be faces of the mesh. The six sides get references 1 to 6.
        const int lo = pt(0, 0), hi = pt(1, 1);
        tri.insert(tri.end(), {lo, pt(1, 0), hi, side + 1, lo, hi, pt(0, 1), side + 1});
      }
  }
  // Version 2 of the format stores reals in double precision, matching xyz, and integers in 32
  // bits.
  const int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 3);
  if (!h) return false;
  // A block is described by the addresses of its first and last entries, so the arrays must stay
  // contiguous and non-empty.
  bool ok = GmfSetKwd(h, GmfVertices, np) == 1 &&
            GmfSetBlock(h, GmfVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 3, &xyz[0],
                        &xyz[3 * std::size_t(np - 1)], GmfInt, &ref[0], &ref[std::size_t(np - 1)]) == 1;
  ok = ok && GmfSetKwd(h, GmfTetrahedra, ne) == 1 &&
       GmfSetBlock(h, GmfTetrahedra, 1, ne, 0, nullptr, nullptr, GmfIntVec, 5, &tet[0], &tet[5 * std::size_t(ne - 1)]) == 1;
  ok = ok && GmfSetKwd(h, GmfTriangles, nf) == 1 &&
       GmfSetBlock(h, GmfTriangles, 1, nf, 0, nullptr, nullptr, GmfIntVec, 4, &tri[0], &tri[4 * std::size_t(nf - 1)]) == 1;
  // The close comes first in the test so that the file is closed even after a failed write.
  return GmfCloseMesh(h) == 1 && ok;
}

// Callback for vardoa_sizingInput: takes the dimension and entity counts from the file without
// loading any entity. A keyword absent from the file counts 0; a file that cannot be opened gives
// false.
bool probe(const std::string& path, MeshFileCounts& c) {
  int version = 0, dim = 0;
  const int64_t h = GmfOpenMesh(path.c_str(), GmfRead, &version, &dim);
  if (!h) return false;
  c.dim = dim;
  c.vertices = GmfStatKwd(h, GmfVertices);
  c.tetrahedra = GmfStatKwd(h, GmfTetrahedra);
  c.triangles = GmfStatKwd(h, GmfTriangles);
  GmfCloseMesh(h);
  return true;
}

// Gives opt.in a writable malloc copy, terminator included, independent of the std::string it came
// from. The char pointer argument sets it apart from the dup(int) of unistd.h.
char* dup(const char* s) {
  char* p = static_cast<char*>(std::malloc(std::strlen(s) + 1));
  std::strcpy(p, s);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 80;
  const bench::Scratch scratch;  // the cube's file
  const std::string base = "bench_read_mesh";
  const std::string file = base + ".meshb";
  // The file is written by a child, so that its arrays do not count in the reader's peak memory.
  const pid_t child = fork();
  // _exit skips destructors and stdio flushing, so the child leaves the scratch directory it
  // shares with the parent alone.
  if (child == 0) _exit(write_cube(file, n) ? 0 : 1);
  int st = 0;
  waitpid(child, &st, 0);
  // A child killed by a signal, for instance when memory runs out, also counts as a failed write.
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  Parser opt{};
  // The defaults come first; the settings below would otherwise be at their mercy.
  vardoa_IniParser(&opt);
  opt.in = dup(base.c_str());
  opt.verbosity = 0;
  opt.imem = 0;
  int code = 0;
  double seconds = 0;
  int64_t nelem = 0;
  {
    auto mesh = std::make_unique<msh>();
    const auto t0 = std::chrono::steady_clock::now();
    // A fatal error in the reading stage arrives as an exception; keeping its code lets the
    // clean-up below still run.
    try {
      MeshSizing s;
      s.imem = -1;
      s.fitMemory = 1;
      s.verbosity = 0;
      const MeshInputCounts in = vardoa_sizingInput(opt.in, nullptr, 0, probe);
      vardoa_IniMesh(&s, in, mesh.get());
      vardoa_ReadMesh(&opt, mesh.get(), 0, nullptr);
    } catch (const FatalExit& e) {
      code = e.code;
    }
    // The mesh is released at the end of this block, so its element count is copied out first; the
    // release itself is not timed.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    nelem = mesh->nelem;
  }
  std::remove(file.c_str());
  vardoa_FreeParser(&opt);
  // Testing nelem as well keeps the divisions below away from zero.
  if (code != 0 || nelem == 0) {
    std::fprintf(stderr, "reading failed with code %d\n", code);
    return 1;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux reports ru_maxrss in KiB, and RUSAGE_SELF leaves the writing child out. A peak of
  // 3000000 KiB over 3072000 tetrahedra would print as 1000 bytes each.
  const double peak = double(ru.ru_maxrss) * 1024.0;
  std::printf("\nread_mesh: %lld tetrahedra read in %.3f s: %.1f ns per tetrahedron, peak resident %.1f bytes per "
              "tetrahedron (%.1f MiB)\n",
              (long long)nelem, seconds, 1e9 * seconds / double(nelem), peak / double(nelem), peak / 1048576.0);
  return 0;
}
