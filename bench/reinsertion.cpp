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
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  for (int p = 1; p <= c->np; ++p) {
    double* x = &c->coord[std::size_t(p - 1) * 3];
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && x[a] > 0.5 && x[a] < n - 0.5;
    if (inside)
      for (int a = 0; a < 3; ++a) x[a] += u(rng);
  }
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
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  insseticol_(0, io, ro, 1);
  inssetivolonly_(0, io, ro, 1);
  inssetngwstp_(0, io, ro, 10);
  inssethtar2_(0, io, ro, -1.0);
  inssetgeoapp_(0, io, ro, -1.0);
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
