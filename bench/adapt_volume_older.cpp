// Times the older edge-length volume adaptation loop (am_adapvol0_) on the cube of n^3 unit cells in
// the isotropic metric 4 I (target size 0.5), for two sizes whose tetrahedron counts differ more than
// ten times, and prints the tetrahedra of the adapted mesh per second of adaptation (the rate should
// stay flat as the mesh grows), the worst quality of the result measured again from its vertices (1
// the regular tetrahedron) and its smallest volume. The loop's own lines are sent to /dev/null.
// Usage: bench_adapt_volume_older [cells per side ...] (default 4 10)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/optim/am_adapvol0.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

void run(int n) {
  const int room = 40 * n * n * n + 1000;
  auto c = cavfix::make_cube(n, room, 8 * room, 2 * room);
  for (int v = 1; v <= c->mpoin; ++v) {
    double* mm = &c->met[std::size_t(v - 1) * 6];
    mm[0] = mm[3] = mm[5] = 4.0;
    mm[1] = mm[2] = mm[4] = 0.0;
  }
  int f = 0;
  qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
           Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
           Vec1<double>(c->helem.data()), f, 1, -1.0);
  std::vector<int> base(std::size_t(c->mpoin), 0), lpoin(std::size_t(c->mpoin)), pstamp(std::size_t(c->mpoin), 0),
      blmark(std::size_t(c->mpoin), 0), flag(std::size_t(c->melem), 0), blnum(std::size_t(c->melem), 0);
  std::vector<double> pval(std::size_t(c->mpoin), 0.0);
  for (int v = 1; v <= c->mpoin; ++v) lpoin[std::size_t(v - 1)] = v;
  setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data()));
  std::vector<int> iopt(500, 0);
  at(iopt.data(), Iopt::surface_split_phases) = 1;
  at(iopt.data(), Iopt::surface_collapse_phase) = 1;
  at(iopt.data(), Iopt::geometric_swaps) = 1;
  at(iopt.data(), Iopt::surface_smoothing) = 1;
  at(iopt.data(), Iopt::quality_criterion) = 1;
  StampCounter counter;
  AdapVol0Mesh m;
  m.mpoin = c->mpoin, m.melem = c->melem, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf, m.nbpoi = c->nbp;
  m.coord = c->coord.data(), m.met = c->met.data(), m.intmat = c->intmat.data(), m.esuel = c->esuel.data();
  m.bface = c->bface.data(), m.fsufa = c->fsufa.data(), m.lfasu = c->lfasu.data(), m.lpoib = c->lpoib.data();
  m.coltet = c->coltet.data(), m.bconi = c->bconi.data(), m.bconr = c->bconr.data(), m.base = base.data();
  m.lpoin = lpoin.data(), m.pmark = c->pmark.data(), m.pstamp = pstamp.data(), m.lelem = c->lelem.data();
  m.lface = c->lface.data(), m.velem = c->velem.data(), m.vele1 = c->vele1.data(), m.helem = c->helem.data();
  m.pval = pval.data(), m.flag = flag.data(), m.blmark = blmark.data(), m.blnum = blnum.data();
  m.efr = c->mesh->efr, m.counter = &counter;
  AdapVol0Ctl ctl;
  ctl.ratvol = 2.0;  // a change may at most double the worst quality of its elements
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const auto t0 = std::chrono::steady_clock::now();
  am_adapvol0_(Vec1<const int>(iopt.data()), m, ctl);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  // the worst tetrahedron of the result, measured again from its vertices (1 the regular one)
  int live = 0, ff = 0;
  for (int e = 1; e <= m.nelem; ++e) live += c->intmat[std::size_t(e - 1) * 4] > 0 ? 1 : 0;
  double worst = 0.0, vmin = 1e300;
  for (int e = 1; e <= m.nelem; ++e) {
    const int* t = &c->intmat[std::size_t(e - 1) * 4];
    if (t[0] <= 0) continue;
    double v6 = 0, q = 0, h = 0;
    qualtet0_(t[0], t[1], t[2], t[3], Cols<const double>(c->coord.data(), 3), Cols<const double>(c->met.data(), 6), v6,
              q, h, ff, 1, -1.0);
    worst = std::max(worst, q * kQualScale), vmin = std::min(vmin, v6);
  }
  std::printf("%6d %12d %12d %10.3f %14.0f %14.4g %12.3g\n", n, 6 * n * n * n, live, s, live / s, worst, vmin / 6);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("cells   tets in     tets out    seconds     tets out/s  worst quality   min volume\n");
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) run(bench::int_arg(argv[i], "cells per side"));
  } else {
    run(4);
    run(10);
  }
  return 0;
}
