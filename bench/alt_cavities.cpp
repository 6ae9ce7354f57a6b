// The older cavity operators beside the live ones on a cube of about 100,000 tetrahedra:
//  - boundary insertions: a point near the centre of every boundary triangle, just inside its owner
//    tetrahedron, inserted by the surface-only operator (the triangle and its owner as the cavity)
//    and by the live operator (the owner as the cavity), each on its own copy of the cube;
//  - edge swaps over the interior edges of the cube with its inner vertices shaken: the combinatorial
//    swap (quality criterion, the six edges of every tetrahedron of the start) beside the live best
//    tabulated swap (every tetrahedron of the start).
// Prints operations per second and the surface-only operator's rate as a share of the live one's.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_genswp.hpp"
#include "kernel/swap/zub_swap1.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Inserts {
  int nok = 0, nref = 0;
  double seconds = 0.0;
};

// The boundary triangles of the cube as it was made, each with its point: 0.9 of the triangle's
// centre and 0.1 of its owner's.
std::vector<std::array<double, 4>> boundary_points(const cavfix::Cube& c) {
  std::vector<std::array<double, 4>> out;
  for (int f = 1; f <= c.nf; ++f) {
    const int* t = &c.bface[std::size_t(f - 1) * 4];
    const auto g = cavfix::tet_centre(c, t[3]);
    std::array<double, 4> p{0, 0, 0, double(f)};
    for (int k = 0; k < 3; ++k)
      for (int q = 0; q < 3; ++q) p[std::size_t(q)] += 0.3 * c.coord[std::size_t(t[k] - 1) * 3 + std::size_t(q)];
    for (int q = 0; q < 3; ++q) p[std::size_t(q)] += 0.1 * g[std::size_t(q)];
    out.push_back(p);
  }
  return out;
}

Inserts insert(int n, bool surface_only) {
  auto c = cavfix::make_cube(n, 12 * n * n + 10, 60 * n * n, 10);
  // one domain of colour 0: the surface-only step traces every tetrahedron of another colour
  std::fill(c->coltet.begin(), c->coltet.end(), 0);
  const auto pts = boundary_points(*c);
  cavfix::Opts o;
  CavWork w;
  std::vector<int> elsup(5001), fasup(5001);
  Inserts r;
  for (const auto& pt : pts) {
    const int f = int(pt[3]);
    const int owner = c->bface[std::size_t(f - 1) * 4 + 3];
    const int p = c->add_point(pt[0], pt[1], pt[2]);
    CavLists cav;
    cav.mesup = 5000;
    cav.nesup = 1;
    cav.elsup = elsup.data();
    elsup[0] = owner;
    cav.mfsup = 5000;
    cav.nfsup = 0;
    cav.fasup = fasup.data();
    CavMesh m = c->view();
    int ifull = 0, ierro = 0, iinfo[7] = {};
    double rinfo[3] = {};
    const auto a = Clock::now();
    if (surface_only) {
      cav.nfsup = 1;
      fasup[0] = f;
      insmetgens_(m, p, 1, 0.0, 0.0, 0.0, 1, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    } else {
      insmetgen_(m, o.iopt, o.ropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    }
    r.seconds += since(a);
    c->sync(m);
    if (ierro == 0) {
      ++r.nok;
    } else {
      --c->np;
      ++r.nref;
    }
  }
  return r;
}

struct Swaps {
  int visits = 0, swaps = 0;
  double seconds = 0.0;
};

std::unique_ptr<cavfix::Cube> shaken(int n) {
  auto c = cavfix::make_cube(n, 0, 40 * n * n * n, 0);
  cavfix::shake_inner_vertices(*c, n, 0.3, 12345);
  return c;
}

// Standard output sent to the null device while the combinatorial swap traces its steps.
struct Quiet {
  int saved = -1;
  Quiet() {
    std::fflush(stdout);
    saved = dup(1);
    const int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      close(fd);
    }
  }
  ~Quiet() {
    std::fflush(stdout);
    if (saved < 0) return;
    dup2(saved, 1);
    close(saved);
  }
};

Swaps combinatorial(int n) {
  auto c = shaken(n);
  const int ne0 = c->ne;
  // its own arrays: neighbours with 0 across the boundary, six-fold volumes and qualities
  std::vector<int> esuel(c->esuel), mark(std::size_t(c->melem), 0);
  for (int& v : esuel) v = std::max(v, 0);
  std::vector<double> vol(std::size_t(c->melem), 0.0), qua(vol), h2(vol);
  int flag = 0;
  qualtet_(1, ne0, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
           Cols<const double>(c->met.data(), 6), Vec1<double>(vol.data()), Vec1<double>(qua.data()),
           Vec1<double>(h2.data()), flag, 1, -1.0);
  Swaps r;
  int lring[8];
  const Quiet q;
  const auto a = Clock::now();
  for (int e = 1; e <= ne0; ++e) {
    if (c->intmat[std::size_t(4 * (e - 1))] <= 0) continue;
    ++r.visits;
    for (int k = 1; k <= 6 && c->intmat[std::size_t(4 * (e - 1))] > 0; ++k) {
      int iswap = 0, nerng = 0, iopen = 0, icmax = 0, nside = 0, ifull = 0;
      swpedge_(3, 4, 6, c->melem, c->ne, c->np, e, k, 0, 0, 1, -1.0, c->intmat.data(), esuel.data(), mark.data(),
               c->coord.data(), c->met.data(), vol.data(), qua.data(), iswap, nerng, iopen, icmax, nside, 0, lring,
               ifull);
      if (ifull != 0) break;
      r.swaps += iswap > 0;
    }
  }
  r.seconds = since(a);
  return r;
}

Swaps live(int n) {
  auto c = shaken(n);
  const int ne0 = c->ne;
  std::vector<int> mark(std::size_t(c->melem), 0), freed(kSwapShell, 0);
  Swaps r;
  const auto a = Clock::now();
  for (int e = 1; e <= ne0; ++e) {
    if (c->intmat[std::size_t(4 * (e - 1))] <= 0) continue;
    ++r.visits;
    int iswap = 0, nfree = 0, ifull = 0, ierr = 0;
    CavMesh cm = c->view();
    swapallbest2_(cm, Vec1<const int>(mark.data()), e, iswap, kSwapShell, nfree, freed.data(), 1, -1.0, ifull, ierr);
    c->sync(cm);
    if (ifull != 0) break;
    r.swaps += iswap == 2;
  }
  r.seconds = since(a);
  return r;
}

}  // namespace

// Arguments: cells per side (26: 105,456 tetrahedra), rounds of the insertions (3, the median kept).
int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side", 2) : 26;
  const int rounds = argc > 2 ? bench::int_arg(argv[2], "rounds") : 3;
  std::printf("cube n=%d: %d tetrahedra, %d boundary triangles\n", n, 6 * n * n * n, 12 * n * n);
  std::vector<double> srf, liv;
  Inserts s, l;
  for (int i = 0; i < rounds; ++i) {
    s = insert(n, true);
    l = insert(n, false);
    srf.push_back(s.nok / s.seconds);
    liv.push_back(l.nok / l.seconds);
  }
  std::sort(srf.begin(), srf.end());
  std::sort(liv.begin(), liv.end());
  const double rs = srf[srf.size() / 2], rl = liv[liv.size() / 2];
  std::printf("insmetgens_ %8d inserted %6d refused %12.0f insertions per second (median of %d)\n", s.nok, s.nref,
              rs, rounds);
  std::printf("insmetgen_  %8d inserted %6d refused %12.0f insertions per second (median of %d)\n", l.nok, l.nref,
              rl, rounds);
  std::printf("surface-only rate: %.3f of the live operator's\n", rs / rl);
  const Swaps a = combinatorial(n), b = live(n);
  std::printf("swpedge_      %8d tetrahedra visited %8d swaps %12.0f visits per second %12.0f swaps per second\n",
              a.visits, a.swaps, a.visits / a.seconds, a.swaps / a.seconds);
  std::printf("swapallbest2_ %8d tetrahedra visited %8d swaps %12.0f visits per second %12.0f swaps per second\n",
              b.visits, b.swaps, b.visits / b.seconds, b.swaps / b.seconds);
  return 0;
}
