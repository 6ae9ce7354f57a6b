// Insertion of random points into a cube mesh through the cavity operator (isotropic metric):
// each point's host tetrahedron is found by a walk and handed to the operator as the initial
// cavity. Prints insertions per second of the operator alone and of the whole loop. A third
// argument "store" runs the operator with its work lists in a caller's single work array.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_full.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

double side(const cavfix::Cube& c, int e, int k, const double* p) {
  const int* t = &c.intmat[std::size_t(e - 1) * 4];
  const double* a = &c.coord[std::size_t(t[kTetFace[k][0] - 1] - 1) * 3];
  const double* b = &c.coord[std::size_t(t[kTetFace[k][1] - 1] - 1) * 3];
  const double* d = &c.coord[std::size_t(t[kTetFace[k][2] - 1] - 1) * 3];
  double u[3], v[3], x[3];
  for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], v[q] = d[q] - a[q], x[q] = p[q] - a[q];
  return (u[1] * v[2] - u[2] * v[1]) * x[0] + (u[2] * v[0] - u[0] * v[2]) * x[1] + (u[0] * v[1] - u[1] * v[0]) * x[2];
}

// Host of p by a walk from `start` (0 when the walk leaves the mesh).
int locate(const cavfix::Cube& c, const double* p, int start) {
  int e = start;
  for (int step = 0; step < 100000 && e > 0; ++step) {
    int out = 0;
    double worst = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double s = side(c, e, k, p);
      if (s < worst) worst = s, out = k + 1;
    }
    if (out == 0) return e;
    e = c.esuel[std::size_t(e - 1) * 4 + std::size_t(out - 1)];
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 10;
  const int npts = argc > 2 ? bench::int_arg(argv[2], "points") : 100000;
  auto c = cavfix::make_cube(n, npts + 10, 12 * npts, 10);
  // the operator's own work record, or one on a caller's work array of unit 256 (8192 local faces)
  const bool store = argc > 3 && std::string(argv[3]) == "store";
  CavWork own(4), on_store{CavWork::Unowned{}};
  std::vector<int> inswrk;
  if (store) {
    const int unit = 256, mridp1 = 1024;
    const auto h = cavfix::inswrk_header(unit, mridp1);
    inswrk.assign(std::size_t(24 + 1744 * unit + mridp1), 0);
    std::copy(h.begin(), h.end(), inswrk.begin());
    int ierro = 0;
    chkinswrk_(inswrk.data(), std::int64_t(inswrk.size()), unit, ierro);
    if (ierro != 0) return 1;
    inswrk_cavwork_(inswrk.data(), unit, on_store);
    // the measures and the direct re-meshing of the operator's own callers have no section
    const std::size_t loc = std::size_t(on_store.caps.loc);
    on_store.kept_tet.own(4 * loc);
    on_store.kept_meas.own(3 * loc);
    on_store.hull_slots.own(4 * std::size_t(kMHull));
    on_store.hull_edges.own(15 * std::size_t(kMHull));
  }
  CavWork& w = store ? on_store : own;
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(0, iopt, ropt);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.001, n - 0.001);
  std::vector<int> elsup(5001), fasup(5001);
  int last = 1, nok = 0, nref = 0;
  double top = 0.0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < npts; ++i) {
    double x[3] = {u(rng), u(rng), u(rng)};
    const int host = locate(*c, x, last);
    if (host == 0) continue;
    const int p = c->add_point(x[0], x[1], x[2]);
    CavLists cav;
    cav.mesup = 5000;
    cav.nesup = 1;
    cav.elsup = elsup.data();
    elsup[0] = host;
    cav.mfsup = 5000;
    cav.nfsup = 0;
    cav.fasup = fasup.data();
    CavMesh m = c->view();
    int ifull = 0, ierro = 0, iinfo[7] = {};
    double rinfo[3] = {};
    const auto a = std::chrono::steady_clock::now();
    insmetgen_(m, iopt, ropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    top += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    c->sync(m);
    if (ierro == 0) {
      ++nok;
      last = c->ne;
    } else {
      --c->np;
      ++nref;
    }
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("cube n=%d: %d points inserted, %d refused, %d tetrahedra slots\n", n, nok, nref, c->ne);
  std::printf("operator: %.0f insertions per second (%.3f us each)\n", nok / top, 1e6 * top / nok);
  std::printf("with the host walk: %.0f insertions per second\n", nok / total);
  return 0;
}
