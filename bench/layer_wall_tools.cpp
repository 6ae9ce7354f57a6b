// Wall points per second of the layer wall tools and rays per second of the normals rebuilt from a
// wall distance, on the unit cube of n^3 cells (six tetrahedra each, the inner vertices moved off
// the grid planes by up to a tenth of a cell). Its faces y = 0, y = 1, x = 1 and z = 0 are layer
// walls, x = 0 a symmetry plane, z = 1 a plain surface; each wall point starts with the mean inward
// normal of its wall triangles. Stages: the edge and point tags of the walls (blcad_), the boundary
// conditions on the normals (bcnorm_), and the normals rebuilt from the exact distance to the walls
// by rays shot from the iso-surface at X = 4.5 cells (distnorm_, whole call: gradient, edge list,
// rays), then the same rays through the pipe walk alone (am_pipevolsh_) with the tetrahedra crossed
// per ray and the rays that failed (they start on a side face and point out of the mesh). The
// distance X is fixed in cells, so a ray's length in tetrahedra does not change with n: the rays per
// second of the walk should stay flat as the cube grows, and the failures rare. The time of blcad_
// includes its debug mesh "bcpoint2.meshb" (every vertex of the mesh), which dominates on the
// larger cubes.
//   bench_layer_wall_tools [n...]      (n from 12 to 120; default 30 55: 162 thousand and a million tetrahedra)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench/bench_time.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/layers/am_bcnorm.hpp"
#include "kernel/layers/am_blcad.hpp"
#include "kernel/layers/am_distnorm.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

constexpr int kLd = 9, kStLd = 4;

// A cell count from the command line: a whole number from 12 to 120 (the iso-surface at 4.5 cells
// stays below the half width of the cube), else 0.
int cells(const char* arg) {
  char* end = nullptr;
  const long v = std::strtol(arg, &end, 10);
  return end != arg && *end == '\0' && v >= 12 && v <= 120 ? int(v) : 0;
}

// Standard output goes to /dev/null while one lives: the routines print lines of their own.
struct Silence {
  int saved = -1;
  Silence() {
    std::fflush(stdout);
    saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), close(null);
  }
  ~Silence() {
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, 1), close(saved);
  }
};

struct Row {
  int nbl = 0, rays = 0, failed = 0;
  double tcad = 0, tbc = 0, tdist = 0, twalk = 0, per_ray = 0;
  bool inverted = false;  // the moved cube has an inverted tetrahedron: no figures
};

Row run(int n) {
  const Silence quiet;
  Row r;
  bench::KuhnCube c = bench::kuhn_cube(n);
  const double h = 1.0 / n;
  for (int v = 0; v < c.np; ++v) {
    double* x = &c.coord[3 * std::size_t(v)];
    if (x[0] <= 0 || x[0] >= 1 || x[1] <= 0 || x[1] >= 1 || x[2] <= 0 || x[2] >= 1) continue;
    for (int i = 0; i < 3; ++i) x[i] += 0.1 * h * std::sin(7.3 * v + 2.1 * i);
  }
  const Cols<const double> xyz(c.coord.data(), 3);
  const Cols<const int> tets(c.tets.data(), 4);
  for (int e = 1; e <= c.ne; ++e)
    if (!(volsimp_(xyz.col(tets(1, e)), xyz.col(tets(2, e)), xyz.col(tets(3, e)), xyz.col(tets(4, e))) > 0)) {
      std::fprintf(stderr, "an inverted tetrahedron in the cube of %d cells\n", n);
      r.inverted = true;
      return r;
    }
  const std::size_t np = std::size_t(c.np), ne = std::size_t(c.ne), nf = std::size_t(c.nf);
  // the links: neighbours with the boundary triangles, triangle neighbours, germs
  std::vector<int> esuel(4 * ne, 0), bface(4 * nf), fsufa(4 * nf, 0), lfasu(nf), lface(nf), base(np, 0);
  for (std::size_t f = 0; f < nf; ++f) {
    for (std::size_t k = 0; k < 3; ++k) bface[4 * f + k] = c.tris[4 * f + k];
    lfasu[f] = c.tris[4 * f + 3];
  }
  int nface = c.nf;
  LinkCounts counts;
  link_fresh_mesh(c.np, c.ne, nface, tets, Cols<int>(esuel.data(), 4),
                  Cols<int>(bface.data(), 4), Cols<int>(fsufa.data(), 4), Vec1<int>(lfasu.data()),
                  Vec1<int>(lface.data()), 0, counts);
  {
    std::vector<int> head(2 * np + 1), link(3 * nf + 1);
    int nopen = 0;
    invoif_(int(head.size()), int(link.size()), c.nf, Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4),
            Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  }
  for (int e = 1; e <= c.ne; ++e)
    for (int k = 1; k <= 4; ++k) base[std::size_t(tets(k, e) - 1)] = e;
  const Cols<const int> tris(bface.data(), 4);
  std::vector<double> fanor(3 * nf);
  for (int f = 1; f <= c.nf; ++f) gnorfa_(c.np, xyz, tris.col(f), &fanor[3 * std::size_t(f - 1)]);

  // layer codes by reference: x = 0, x = 1, y = 0, y = 1, z = 0, z = 1
  std::vector<int> lcode = {-1, 1, 1, 1, 1, 0}, wall(6, 0), blprv(np, 0), bldat, germ(np, 0), ivgerm(np, 0);
  for (int ref = 1; ref <= 6; ++ref) wall[std::size_t(ref - 1)] = lcode[std::size_t(ref - 1)] == 1 ? 1 : 0;
  std::vector<double> mean(3 * np, 0.0);
  for (int f = 1; f <= c.nf; ++f) {
    for (int k = 1; k <= 3; ++k) germ[std::size_t(tris(k, f) - 1)] = f, ivgerm[std::size_t(tris(k, f) - 1)] = tris(k, f);
    if (lcode[std::size_t(lfasu[std::size_t(f - 1)] - 1)] != 1) continue;
    for (int k = 1; k <= 3; ++k)
      for (int i = 0; i < 3; ++i) mean[3 * std::size_t(tris(k, f) - 1) + std::size_t(i)] -= fanor[3 * std::size_t(f - 1) + std::size_t(i)];
  }
  std::vector<double> blnor, blhgt;
  for (int v = 1; v <= c.np; ++v) {
    const double* m = &mean[3 * std::size_t(v - 1)];
    const double l = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    if (l == 0.0) continue;
    ++r.nbl;
    bldat.insert(bldat.end(), {v, 0, 1, r.nbl, 0, 0, 0, 0, 0});
    blprv[std::size_t(v - 1)] = r.nbl;
    blnor.insert(blnor.end(), {m[0] / l, m[1] / l, m[2] / l});
    blhgt.push_back(h);
  }
  const int nbl = r.nbl;

  // the tags of the wall edges and points
  const int medge = 3 * c.nf;
  std::vector<int> edgvx(2 * std::size_t(medge)), edgtg(std::size_t(medge), 0), faedg(4 * nf);
  std::vector<double> edgan(std::size_t(medge), 0.0);
  int nedge = 0;
  auto t0 = std::chrono::steady_clock::now();
  blcad_(c.np, c.nf, xyz, tris, Cols<const int>(fsufa.data(), 4), Vec1<const int>(lfasu.data()), 6,
         Vec1<int>(lcode.data()), kLd, nbl, Vec1<int>(bldat.data()), Vec1<const int>(blprv.data()),
         Cols<const double>(fanor.data(), 3), medge, nedge, Cols<int>(edgvx.data(), 2), Vec1<int>(edgtg.data()),
         Cols<int>(faedg.data(), 4), Vec1<double>(edgan.data()));
  r.tcad = bench::seconds_since(t0);

  // the boundary conditions on the normals
  std::vector<int> nbcsta(kStLd * std::size_t(nbl), 0), fstamp(nf, 0);
  StampCounter fcounter;
  fcounter.attach(fstamp.data(), &c.nf);
  t0 = std::chrono::steady_clock::now();
  bcnorm_(xyz, tris, Vec1<const int>(lfasu.data()), Cols<const int>(fsufa.data(), 4), Vec1<const int>(ivgerm.data()),
          Vec1<const int>(germ.data()), Vec1<int>(fstamp.data()), fcounter, Vec1<const int>(edgtg.data()),
          Cols<const int>(faedg.data(), 4), kLd, kStLd, nbl, Vec1<const int>(bldat.data()), Cols<double>(blnor.data(), 3),
          Vec1<int>(nbcsta.data()), Vec1<const double>(blhgt.data()), Cols<const double>(fanor.data(), 3),
          Vec1<const int>(lcode.data()));
  r.tbc = bench::seconds_since(t0);

  // the normals from the exact distance to the walls
  std::vector<double> coord(c.coord);
  coord.resize(coord.size() + 3, 0.0);
  std::vector<double> field(np), grad(3 * np), weight(np);
  for (std::size_t v = 0; v < np; ++v) {
    const double* x = &c.coord[3 * v];
    field[v] = std::min({x[2], x[1], 1 - x[1], 1 - x[0]});
  }
  std::vector<int> tstamp(ne, 0), pstamp(np, 0), pipest(ne, 0), count(np, 0);
  const int mledge = 8 * c.np;
  std::vector<int> ledge(2 * std::size_t(mledge)), ltet(std::size_t(mledge), 0);
  StampCounter counter;
  counter.attach(tstamp.data(), &c.ne);
  counter.attach(pstamp.data(), &c.np);
  PipeMesh m;
  m.mpoin = c.np + 1, m.npoin = c.np, m.nelem = c.ne;
  m.coord = Cols<double>(coord.data(), 3);
  m.intmat = tets;
  m.esuel = Cols<const int>(esuel.data(), 4);
  m.base = Vec1<const int>(base.data());
  m.tstamp = Vec1<int>(tstamp.data()), m.pstamp = Vec1<int>(pstamp.data());
  m.counter = &counter;
  const double X = 4.5 * h;
  t0 = std::chrono::steady_clock::now();
  distnorm_(m, tris, Vec1<const int>(lfasu.data()), X, Vec1<const double>(field.data()), Cols<double>(grad.data(), 3),
            kLd, nbl, Vec1<const int>(bldat.data()), Vec1<const int>(blprv.data()), Cols<double>(blnor.data(), 3),
            Vec1<const int>(wall.data()), Vec1<double>(weight.data()), mledge, Cols<int>(ledge.data(), 2),
            Vec1<int>(ltet.data()), Vec1<int>(pipest.data()), Vec1<int>(count.data()));
  r.tdist = bench::seconds_since(t0);

  // the same rays through the pipe walk alone
  int nedges = 0;  // the list's length: the edges listed before the first empty slot
  while (nedges < mledge && ledge[2 * std::size_t(nedges)] != 0) ++nedges;
  PipeWork work;
  std::vector<int> pipe(kDistnormMpipe + 1);
  std::vector<double> dpipe(kDistnormMpipe + 1);
  std::fill(pipest.begin(), pipest.end(), 0);  // distnorm_'s stamps: a fresh counter starts again from 0
  StampCounter pcounter;
  pcounter.attach(pipest.data(), &c.ne);
  long crossed = 0;
  t0 = std::chrono::steady_clock::now();
  for (int e = 1; e <= nedges; ++e) {
    int a = ledge[2 * std::size_t(e - 1)], b = ledge[2 * std::size_t(e - 1) + 1];
    if (field[std::size_t(a - 1)] > field[std::size_t(b - 1)]) std::swap(a, b);
    const double fa = field[std::size_t(a - 1)], fb = field[std::size_t(b - 1)];
    if (!(fa <= X && X <= fb)) continue;
    const double j = fb - fa > 1e-6 ? (X - fa) / (fb - fa) : 0.0;
    double p[3], g[3], t[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const double* xa = &coord[3 * std::size_t(a - 1)];
      const double* xb = &coord[3 * std::size_t(b - 1)];
      p[i] = xa[i] + j * (xb[i] - xa[i]);
      g[i] = grad[3 * std::size_t(a - 1) + i] + j * (grad[3 * std::size_t(b - 1) + i] - grad[3 * std::size_t(a - 1) + i]);
    }
    const double gl = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (!(gl * gl > 1e-15)) continue;
    for (int i = 0; i < 3; ++i) t[i] = p[i] - 2 * X * g[i] / gl;
    int near = 0, npipe = 0, ifabo = 0, status = 0;
    double bary[4];
    am_pipevolsh_(m, work, a, b, ltet[std::size_t(e - 1)], p, t, near, bary, kDistnormMpipe, npipe,
                  Vec1<int>(pipe.data()), Vec1<double>(dpipe.data()), pcounter, Vec1<int>(pipest.data()), ifabo, status);
    ++r.rays;
    crossed += npipe;
    if (status != kPipeBoundary || ifabo == 0) ++r.failed;
  }
  r.twalk = bench::seconds_since(t0);
  r.per_ray = r.rays > 0 ? double(crossed) / r.rays : 0.0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const int n = cells(argv[i]);
    if (n == 0) {
      std::fprintf(stderr, "usage: %s [n...]   (cells per side, whole numbers from 12 to 120)\n", argv[0]);
      return 2;
    }
    sizes.push_back(n);
  }
  if (sizes.empty()) sizes = {30, 55};
  // blcad_ writes its debug mesh into the working directory: run in a scratch one
  const bench::Scratch scratch;
  std::printf("%5s %10s %8s %14s %14s %8s %14s %14s %10s %10s %10s\n", "n", "tets", "wall pts", "blcad pts/s",
              "bcnorm pts/s", "rays", "distnorm r/s", "pipe r/s", "tets/ray", "failed", "peak KiB");
  for (int n : sizes) {
    const Row r = run(n);
    if (r.inverted) return 1;
    std::printf("%5d %10d %8d %14.0f %14.0f %8d %14.0f %14.0f %10.1f %10d %10ld\n", n, 6 * n * n * n, r.nbl,
                r.nbl / r.tcad, r.nbl / r.tbc, r.rays, r.rays / r.tdist, r.rays / r.twalk, r.per_ray, r.failed,
                bench::peak_kib());
    std::fflush(stdout);
  }
  return 0;
}
