// Point reinsertion on a cube of about N tetrahedra (first argument, default 100000) whose interior
// vertices are moved at random by up to 0.3 of a cell: prints the vertices reinserted per second of
// the whole run (five passes, Euclidean criterion).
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

int main(int argc, char** argv) {
  const int ntet = argc > 1 ? bench::int_arg(argv[1], "tetrahedra") : 100000;
  const int n = std::max(2, int(std::lround(std::cbrt(ntet / 6.0))));
  const int ne0 = 6 * n * n * n;
  auto c = cavfix::make_cube(n, 16, ne0 + 100000, 16);
  cavfix::shake_inner_vertices(*c, n, 0.3, 3);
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
  std::printf("reinsertion: %d tetrahedra (n %d), %d reinserted, %d rejected in %.3f s: %.0f vertices/s\n", ne0, n,
              out.reinserted, out.rejected, s, out.reinserted / std::max(s, 1e-9));
  return 0;
}
