// Edge-length table figures: the plain metric-length table (histlenedg_) and the table with every
// length sampled along the background metric at three interior points (histlenedg_samp_), over every
// edge of the Kuhn cube of bench_cube.hpp. The metric is isotropic with a size growing with x, so the
// lengths spread over several classes; the background is the mesh itself with the metric logarithm
// at its vertices. Both tables print, then the edges per second of each: the plain cost per edge is
// flat, the sampled one bounded by three walks per edge.
// Usage: bench_edge_lengths [n, default 80]   (n = 80: about 3.6 million edges)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "kernel/locate/am_lensamp.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

struct Cube {
  int np = 0, ne = 0;
  std::vector<double> coord;
  std::vector<int> tets;
};

// The vertices and tetrahedra of a mesh file.
bool read_cube(const char* name, Cube& c) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (!h) return false;
  c.np = int(GmfStatKwd(h, GmfVertices));
  c.ne = int(GmfStatKwd(h, GmfTetrahedra));
  c.coord.resize(3 * std::size_t(c.np));
  c.tets.resize(4 * std::size_t(c.ne));
  GmfGotoKwd(h, GmfVertices);
  for (int i = 0; i < c.np; ++i) {
    int ref = 0;
    double* x = &c.coord[3 * std::size_t(i)];
    GmfGetLin(h, GmfVertices, &x[0], &x[1], &x[2], &ref);
  }
  GmfGotoKwd(h, GmfTetrahedra);
  for (int e = 0; e < c.ne; ++e) {
    int ref = 0;
    int* v = &c.tets[4 * std::size_t(e)];
    GmfGetLin(h, GmfTetrahedra, &v[0], &v[1], &v[2], &v[3], &ref);
  }
  GmfCloseMesh(h);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side", 2, 200) : 80;
  Cube c;
  {  // the cube through its file, in a scratch directory of its own
    const bench::Scratch scratch;
    bench::write_kuhn_cube("cube.meshb", n);
    if (!read_cube("cube.meshb", c)) return 1;
  }

  // Size h = (1 + 2x) / (0.8 n): lengths from about 0.27 to 1.25 along the axes.
  std::vector<double> met(6 * std::size_t(c.np)), logmet(6 * std::size_t(c.np));
  for (int i = 0; i < c.np; ++i) {
    const double h = (1.0 + 2.0 * c.coord[3 * std::size_t(i)]) / (0.8 * n);
    const double v = 1.0 / (h * h), l = std::log(v);
    const double m[6] = {v, 0, 0, v, 0, v}, lm[6] = {l, 0, 0, l, 0, l};
    for (int j = 0; j < 6; ++j) met[6 * std::size_t(i) + j] = m[j], logmet[6 * std::size_t(i) + j] = lm[j];
  }

  std::vector<int> esup1(c.tets.size()), esup2(std::size_t(c.np) + 1), esuel(c.tets.size(), 0);
  int nesup = 0;
  fielsup1_(4, 4, c.ne, 0, c.np + 1, int(esup1.size()), c.tets.data(), esup1.data(), esup2.data(), nesup);
  fielsuep_(4, c.ne, 0, 0, 0, c.tets.data(), esup1.data(), esup2.data(), esuel.data(), 1);

  const int medge = 8 * c.np;
  std::vector<int> ledge(2 * std::size_t(medge)), head(std::size_t(c.np)), mark(std::size_t(c.ne), 0);
  int nedge = 0, ierr = 0;
  getedge3_elvomrk_(c.np, c.ne, medge, nedge, Cols<const int>(c.tets.data(), 4), Vec1<const int>(mark.data()), 0,
                    Cols<int>(ledge.data(), 2), Vec1<int>(head.data()), ierr);
  if (ierr != 0) return 1;

  // Each vertex starts its walks from a tetrahedron holding it.
  std::vector<int> start(std::size_t(c.np), 0), tst(std::size_t(c.ne), 0);
  for (int e = 1; e <= c.ne; ++e)
    for (int k = 0; k < 4; ++k) start[std::size_t(c.tets[4 * std::size_t(e - 1) + k] - 1)] = e;
  StampCounter counter;
  counter.attach(tst.data(), &c.ne);
  WalkRandom rng;
  VolBack back;
  back.walk.npoin = c.np;
  back.walk.nelem = c.ne;
  back.walk.coord = Cols<const double>(c.coord.data(), 3);
  back.walk.intmat = Cols<const int>(c.tets.data(), 4);
  back.walk.esuel = Cols<const int>(esuel.data(), 4);
  back.logmet = Cols<const double>(logmet.data(), 6);
  back.tstamp = Vec1<int>(tst.data());
  back.counter = &counter;
  back.rng = &rng;

  const Cols<const double> xyz(c.coord.data(), 3), m(met.data(), 6);
  const Cols<const int> edges(ledge.data(), 2);
  std::printf("# edge-length tables over %d edges (%d tetrahedra, %d vertices)\n", nedge, c.ne, c.np);
  std::fflush(stdout);
  auto t0 = std::chrono::steady_clock::now();
  histlenedg_(nedge, xyz, m, edges, 1);
  const double tplain = bench::seconds_since(t0);
  std::fflush(stdout);
  t0 = std::chrono::steady_clock::now();
  histlenedg_samp_(c.np, nedge, xyz, m, edges, back, Vec1<const int>(start.data()), 3, 1);
  const double tsamp = bench::seconds_since(t0);
  std::fflush(stdout);
  std::printf("# %12s %10s %14s\n", "table", "wall s", "edges/s");
  std::printf("  %12s %10.3f %14.0f\n", "plain", tplain, nedge / std::max(tplain, 1e-9));
  std::printf("  %12s %10.3f %14.0f\n", "sampled n=3", tsamp, nedge / std::max(tsamp, 1e-9));
  return 0;
}
