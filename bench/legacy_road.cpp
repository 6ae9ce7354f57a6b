// Speed of the older grid-generation road's files: the flow-solver domain file written in both
// forms, beside a GMF binary mesh write of the same mesh, and the sizing pass and reader of a
// surface definition file.
// Usage: bench_legacy_road [number of tetrahedra, default 1000000] [definition points, default 100000]
// Builds a structured grid of cubes cut into six tetrahedra, with every hull vertex a boundary
// point; in a scratch directory (removed at the end) writes vardo.out.domn.0000 unformatted
// (oufielu_) and formatted (oufielf_), and bench.meshb (GmfSetBlock, version 2: vertices and
// tetrahedra); then writes a definition of that many points (and half as many two-point lines) and
// reads it with arr_sizeqorm_ and inbound_. Each write is timed three times, the best counting.
// Prints the megabytes per second of each transfer and the ratio of the unformatted write to the
// GMF write.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "kernel/legacy/am_outvardo.hpp"
#include "kernel/legacy/am_restart.hpp"
#include "meshio/gmflib.hpp"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double file_mb(const std::string& name) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(name, ec);
  return ec ? 0.0 : static_cast<double>(n) / 1e6;
}

struct Grid {
  int np = 0, ne = 0, nb = 0;
  std::vector<double> crd, bconr;
  std::vector<int> tet, bconi;
};

Grid make_grid(long long want) {
  Grid g;
  const int n = std::max(1, static_cast<int>(std::cbrt(static_cast<double>(want) / 6.0)));
  g.np = (n + 1) * (n + 1) * (n + 1);
  g.ne = 6 * n * n * n;
  auto id = [&](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  g.crd.resize(3 * std::size_t(g.np));
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const std::size_t p = std::size_t(id(i, j, k) - 1);
        g.crd[3 * p] = double(i) / n;
        g.crd[3 * p + 1] = double(j) / n;
        g.crd[3 * p + 2] = double(k) / n;
        if (i == 0 || j == 0 || k == 0 || i == n || j == n || k == n) {
          ++g.nb;
          for (int x : {id(i, j, k), 3, 0, 2, 1, 1}) g.bconi.push_back(x);
          for (int x = 0; x < 5; ++x) g.bconr.push_back(0.25 * x);
        }
      }
  static const int cut[6][4] = {{0, 1, 3, 7}, {0, 1, 7, 5}, {0, 2, 7, 3}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 7, 6}};
  g.tet.reserve(4 * std::size_t(g.ne));
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int c[8];
        for (int q = 0; q < 8; ++q) c[q] = id(i + (q & 1), j + ((q >> 1) & 1), k + ((q >> 2) & 1));
        for (const auto& t : cut)
          for (int q = 0; q < 4; ++q) g.tet.push_back(c[t[q]]);
      }
  return g;
}

// The definition: np points, np / 2 lines of two points, no surface, one background tetrahedron.
void write_definition(int np) {
  std::FILE* f = std::fopen("vardo.inp.qorm", "w");
  std::fprintf(f, " bench definition\n ndimn npoli nline nsurf\n 3 %d %d 0\n points\n", np, np / 2);
  for (int p = 1; p <= np; ++p)
    std::fprintf(f, "%d %.15e %.15e %.15e\n", p, std::sin(p * 0.1), std::cos(p * 0.3), p * 1.0e-5);
  std::fprintf(f, " lines\n");
  for (int l = 1; l <= np / 2; ++l) std::fprintf(f, "%d 5 2 %d %d\n", l, 2 * l - 1, 2 * l);
  std::fprintf(f, " nbcol\n0\n nbcop\n0\n point sizes\n0\n line sizes\n0\n background\n neleb npoib\n1 4\n");
  std::fprintf(f, " elements\n1 1 2 3 4\n points\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n unknowns\n");
  for (int p = 1; p <= 4; ++p) std::fprintf(f, "%d 1 2 3 4 5 6 7 8 9 10 11 12 13\n", p);
  std::fprintf(f, " sources\n0\n");
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const long long want = argc > 1 ? bench::int_arg(argv[1], "tetrahedra", 6) : 1000000;
  const int npdef = argc > 2 ? bench::int_arg(argv[2], "definition points", 2) : 100000;
  const Grid g = make_grid(want);
  const bench::Scratch scratch;

  std::vector<int> iremv(std::size_t(g.ne), 0), ielem(std::size_t(g.ne), 1);
  std::vector<double> unkno(8 * std::size_t(g.np), 1.5), turb(2 * std::size_t(g.np), 0.0);
  const double diag = 0.0;
  // Each write is timed three times (the best counts: the machine may be shared).
  auto write = [&](auto writer) {
    double best = 1e30;
    for (int k = 0; k < 3; ++k) {
      LegacyRoad road;
      const double t0 = now();
      writer(road, 0, 3, 4, 1, 6, 5, 5, 8, 2, 2, 0, 1, 1, 0, 0, 0, 0, g.np, g.ne, g.nb, g.tet.data(), iremv.data(),
             ielem.data(), g.bconi.data(), g.crd.data(), unkno.data(), turb.data(), &diag, g.bconr.data(), 0, 0.0, 1,
             0);
      best = std::min(best, now() - t0);
    }
    return best;
  };
  const double tu = write(oufielu_);
  const double mu = file_mb("vardo.out.domn.0000");
  const double tf = write(oufielf_);
  const double mf = file_mb("vardo.out.domn.0000");

  std::vector<int> tet5(5 * std::size_t(g.ne)), vref(std::size_t(g.np), 0);
  for (std::size_t e = 0; e < std::size_t(g.ne); ++e) {
    for (int q = 0; q < 4; ++q) tet5[5 * e + std::size_t(q)] = g.tet[4 * e + std::size_t(q)];
    tet5[5 * e + 4] = 1;
  }
  const long long np = g.np, ne = g.ne;
  bool ok = true;
  double tg = 1e30;
  for (int k = 0; k < 3; ++k) {
    const double t0 = now();
    const std::int64_t w = GmfOpenMesh("bench.meshb", GmfWrite, 2, 3);
    bool done = w && GmfSetKwd(w, GmfVertices, np) &&
                GmfSetBlock(w, GmfVertices, 1, np, 0, nullptr, nullptr, GmfDoubleVec, 3, &g.crd[0],
                            &g.crd[3 * (np - 1)], GmfInt, &vref[0], &vref[np - 1]);
    done = done && GmfSetKwd(w, GmfTetrahedra, ne) &&
           GmfSetBlock(w, GmfTetrahedra, 1, ne, 0, nullptr, nullptr, GmfIntVec, 5, &tet5[0], &tet5[5 * (ne - 1)]);
    done = w && GmfCloseMesh(w) && done;
    ok = ok && done;
    tg = std::min(tg, now() - t0);
  }
  const double mg = file_mb("bench.meshb");

  write_definition(npdef);
  const double md = file_mb("vardo.inp.qorm");
  LegacyRoad road;
  int mpoli, mline, msurf, mtrsf, mfdsc, irans, nemsh, mpoib, msoub;
  const double t1 = now();
  arr_sizeqorm_(road, 0, mpoli, mline, msurf, mtrsf, mfdsc, irans, nemsh, 1, mpoib, msoub);
  const double t2 = now();
  QormDef q;
  q.mpoli = mpoli;
  q.mline = mline;
  q.msurf = msurf;
  q.mfdsc = mfdsc;
  q.mpoib = mpoib;
  q.msoub = msoub;
  q.allocate();
  inbound_(road, q);
  const double t3 = now();

  std::printf("\nlegacy road files: %d vertices, %d tetrahedra, %d boundary points; definition of %d points\n", g.np,
              g.ne, g.nb, q.npoli);
  std::printf("  domain file unformatted %8.1f MB: write %8.1f MB/s\n", mu, mu / tu);
  std::printf("  domain file formatted   %8.1f MB: write %8.1f MB/s\n", mf, mf / tf);
  std::printf("  GMF binary mesh         %8.1f MB: write %8.1f MB/s%s\n", mg, mg / tg, ok ? "" : "  (failed)");
  std::printf("  unformatted / GMF binary write rate: %.2f\n", (mu / tu) / (mg / tg));
  std::printf("  definition              %8.1f MB: sizing pass %8.1f MB/s  reader %8.1f MB/s\n", md, md / (t2 - t1),
              md / (t3 - t2));
  return ok ? 0 : 1;
}
