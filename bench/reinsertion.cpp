// Point reinsertion on a cube of about N tetrahedra (first argument, default 100000) whose interior
// vertices are moved at random by up to 0.3 of a cell, each tetrahedron the shake would turn inside
// out getting its vertices back, so that the run starts from a valid mesh: prints the vertices
// reinserted per second of the whole run (five passes, Euclidean criterion) and the tetrahedra
// inverted before and after (both 0 for a sound run).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/generate/am_reinsert.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

// Six times the volume of tetrahedron e (1 for a deleted one, which counts as valid).
double six_volume(const cavfix::Cube& c, int e) {
  const int* t = &c.intmat[std::size_t(e - 1) * 4];
  if (t[0] <= 0) return 1.0;
  const double* a = &c.coord[std::size_t(t[0] - 1) * 3];
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = c.coord[std::size_t(t[s + 1] - 1) * 3 + std::size_t(q)] - a[q];
  return u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
         u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
}

int inverted(const cavfix::Cube& c) {
  int n = 0;
  for (int e = 1; e <= c.ne; ++e) n += six_volume(c, e) <= 0.0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const int ntet = argc > 1 ? bench::int_arg(argv[1], "tetrahedra") : 100000;
  const int n = std::max(2, int(std::lround(std::cbrt(ntet / 6.0))));
  const int ne0 = 6 * n * n * n;
  auto c = cavfix::make_cube(n, 16, ne0 + 100000, 16);
  const std::vector<double> grid = c->coord;
  cavfix::shake_inner_vertices(*c, n, 0.3, 3);
  // A tetrahedron the shake turned inside out (or flat) gets its four vertices back; that may turn
  // a neighbour, whose vertices then come back too, until every one is valid.
  for (int round = 0; round < 100 && inverted(*c) > 0; ++round)
    for (int e = 1; e <= c->ne; ++e)
      if (six_volume(*c, e) <= 0.0)
        for (int k = 0; k < 4; ++k) {
          const std::size_t v = std::size_t(c->intmat[std::size_t(e - 1) * 4 + std::size_t(k)] - 1);
          for (int a = 0; a < 3; ++a) c->coord[3 * v + std::size_t(a)] = grid[3 * v + std::size_t(a)];
        }
  const int before = inverted(*c);
  int iflag = 0;
  qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
           Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
           Vec1<double>(c->helem.data()), iflag, 1, -1.0);
  std::vector<int> base(std::size_t(c->mpoin)), vstamp(std::size_t(c->mpoin)), tstamp(std::size_t(c->melem)),
      front(std::size_t(c->melem)), stack(std::size_t(c->mpoin)), sliver(std::size_t(c->melem)),
      deleted(std::size_t(c->melem));
  setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data()));
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  cavfix::volume_insertion_options(io, ro);
  auto w = std::make_unique<CavWork>();
  ReinsLists l;
  l.base = Vec1<int>(base.data()), l.vstamp = Vec1<int>(vstamp.data()), l.tstamp = Vec1<int>(tstamp.data());
  l.front = Vec1<int>(front.data()), l.mfront = c->melem, l.stack = Vec1<int>(stack.data());
  l.sliver = Vec1<int>(sliver.data()), l.deleted = Vec1<int>(deleted.data()), l.mdel = c->melem;
  CavMesh m = c->view();
  ReinsCounts out;
  const auto t0 = std::chrono::steady_clock::now();
  am_reinsert_(0, m, io, ro, *w, l, out);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  c->ne = m.nelem;
  std::printf("reinsertion: %d tetrahedra (n %d), %d reinserted, %d rejected in %.3f s: %.0f vertices/s\n", ne0, n,
              out.reinserted, out.rejected, s, out.reinserted / std::max(s, 1e-9));
  std::printf("inverted tetrahedra: %d before, %d after\n", before, inverted(*c));
  return 0;
}
