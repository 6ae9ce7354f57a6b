// The older edge-based volume stages on cubes of about 100,000 and 1,000,000 tetrahedra in a
// graded isotropic metric (sizes 1.0 to 1.3 cell widths along x): the edge scan lonedgvo_ and the
// edge report edgreportv_ over every tetrahedron (interior edges measured per second), then one
// split pass insvoledge_ over the long edges of the scan (insertions per second, with the refusals
// of the cavity operator and their most frequent code). The figure to
// put beside them is bench_adapt_volume on its own cube.
//   bench_edge_stages [n...]   (cells per side, default 26 55)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/legacy/am_locvol_edge.hpp"
#include "kernel/quality/am_qual.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Standard output sent nowhere while f runs (the stages print their lines).
template <class F>
void quietly(F&& f) {
  std::fflush(stdout);
  const int saved = dup(1);
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) dup2(fileno(sink), 1);
  f();
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, 1), close(saved);
  if (sink != nullptr) std::fclose(sink);
}

void run(int n) {
  const int ncell = n * n * n;
  auto c = cavfix::make_cube(n, 2 * ncell, 16 * ncell, 4 * n * n);
  for (int v = 1; v <= c->np; ++v) {
    const double h = 1.0 + 0.3 * c->coord[std::size_t(3 * (v - 1))] / n, q = 1.0 / (h * h);
    double* m = &c->met[std::size_t(6 * (v - 1))];
    m[0] = m[3] = m[5] = q;
    m[1] = m[2] = m[4] = 0.0;
  }
  int flag = 0;
  qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
           Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
           Vec1<double>(c->helem.data()), flag, 1, -1.0);
  const int ne0 = c->ne;
  const int medge = 8 * ne0;
  std::vector<int> tags(static_cast<std::size_t>(c->melem), 0), list(static_cast<std::size_t>(ne0));
  for (int e = 1; e <= ne0; ++e) list[std::size_t(e - 1)] = e;
  const std::size_t me = static_cast<std::size_t>(medge);
  std::vector<int> lp(2 * me), sp(2 * me);
  std::vector<double> ll(me), sl(me);
  EdgeList lng{0, lp.data(), ll.data()}, sht{0, sp.data(), sl.data()};
  int tagc = 0, counts[4] = {}, nmeas = 0, ierr = 0, rep[10] = {};
  double lst[4], rrep[10];
  const Cols<const double> xyz(c->coord.data(), 3), met(c->met.data(), 6);
  const Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4);

  auto t0 = std::chrono::steady_clock::now();
  quietly([&] {
    lonedgvo_(xyz, met, tm, vs, counts, lst, tagc, Vec1<int>(tags.data()), 1.41, 0.0, medge, nmeas, lng, sht, ne0,
              list.data(), ierr);
  });
  const double t_scan = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  edgreportv_(ne0, xyz, met, tm, vs, rep, rrep, tagc, Vec1<int>(tags.data()), 1.41, 0.71);
  const double t_rep = seconds_since(t0);

  // one split pass over the long edges
  CavWork w;
  CavMesh cm = c->view();
  const std::size_t mp = static_cast<std::size_t>(c->mpoin);
  std::vector<int> lpoin(mp), gerbk(mp, 0), fill(static_cast<std::size_t>(c->melem), 0);
  for (int v = 1; v <= c->mpoin; ++v) lpoin[std::size_t(v - 1)] = v;
  std::vector<int> stats(kEdgeStageCodes, 0);
  int memspace[8];
  inimemspace_(c->nbp, c->np, c->ne, c->nf, memspace);
  EdgeStage s;
  s.m = &cm;
  s.w = &w;
  s.mpoin = c->mpoin;
  s.fill = Vec1<int>(fill.data());
  s.gerbk = Vec1<int>(gerbk.data());
  s.lng = &lng;
  s.sht = &sht;
  s.stats = Vec1<int>(stats.data());
  s.memspace = memspace;
  CompactArrays& a = s.comp;
  a.coord = Cols<double>(c->coord.data(), 3), a.intmat = Cols<int>(c->intmat.data(), 4);
  a.esuel = Cols<int>(c->esuel.data(), 4), a.bface = Cols<int>(c->bface.data(), 4);
  a.fsufa = Cols<int>(c->fsufa.data(), 4), a.lfasu = Vec1<int>(c->lfasu.data()), a.lpoib = Vec1<int>(c->lpoib.data());
  a.bconi = Cols<int>(c->bconi.data(), 6), a.bconr = Cols<double>(c->bconr.data(), 5);
  a.lpoin = Vec1<int>(lpoin.data()), a.pmark = Vec1<int>(c->pmark.data()), a.lelem = Vec1<int>(c->lelem.data());
  a.lface = Vec1<int>(c->lface.data()), a.coltet = Vec1<int>(c->coltet.data()), a.met = Cols<double>(c->met.data(), 6);
  a.velem = Vec1<double>(c->velem.data()), a.vele1 = Vec1<double>(c->vele1.data());
  a.helem = Vec1<double>(c->helem.data()), a.farea = Vec1<double>(c->facare.data());
  a.fqual = Vec1<double>(c->facqua.data()), a.bgerm = Vec1<int>(gerbk.data());
  const int nlong = lng.n;
  t0 = std::chrono::steady_clock::now();
  quietly([&] { insvoledge_(s); });
  const double t_ins = seconds_since(t0);
  int top = 0;  // the most frequent refusal code
  for (int k = 1; k <= kEdgeStageCodes; ++k)
    if (stats[std::size_t(k - 1)] > (top > 0 ? stats[std::size_t(top - 1)] : 0)) top = k;
  std::printf("%6d %10d %10d %14.0f %14.0f %10d %10d %10d %6d %14.0f\n", n, ne0, nmeas, nmeas / t_scan, rep[0] / t_rep,
              nlong, s.nins, s.nfail, top, s.nins / t_ins);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {26, 55};
  std::printf("%6s %10s %10s %14s %14s %10s %10s %10s %6s %14s\n", "cells", "tets", "edges", "scan edges/s",
              "report edges/s", "long", "inserted", "refused", "code", "inserts/s");
  for (const int n : sizes) run(n);
  return 0;
}
