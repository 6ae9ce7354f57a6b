// The advancing-front splitting toolkit on a tetrahedral cube of about a million elements.
//
//   build/bench/bench_advancing_front [n] [ndomn]   (n cells a side, 6 n^3 tetrahedra; default 55
//                                                     and 16 domains)
//
// Splits the cube into ndomn domains of equal work with the advancing-front splitter, repairs the
// domains until they are contiguous, then balances their work by migration, on a work per
// tetrahedron that varies a hundredfold across the cube. Prints the elements per second of each
// routine and the largest deviation of a domain's work from the average before and after the
// balancing. The routines' logs go to "advfr.log" and "optisubd.log" in a scratch directory, removed at
// the end (kept, and named, when the split fails), the repair's lines to standard error (add
// 2>/dev/null).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"
#include "bench_cube.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "parallel/am_split.hpp"

namespace {

double largest_deviation(const std::vector<int>& dom, const std::vector<double>& work, int ndomn) {
  std::vector<double> w(std::size_t(ndomn) + 1, 0.0);
  double total = 0;
  for (std::size_t e = 0; e < dom.size(); ++e) {
    w[std::size_t(dom[e])] += work[e];
    total += work[e];
  }
  double dev = 0;
  for (int d = 1; d <= ndomn; ++d) dev = std::max(dev, std::fabs(w[std::size_t(d)] - total / ndomn));
  return dev;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 55;
  const int ndomn = argc > 2 ? bench::int_arg(argv[2], "domains") : 16;
  const bench::KuhnCube c = bench::kuhn_cube(n);
  const int ne = c.ne, np = c.np;
  const std::size_t NE = std::size_t(c.ne), NP = std::size_t(c.np), ND = std::size_t(ndomn);
  std::vector<int> esup1(4 * NE), esup2(NP + 1), neigh(4 * NE);
  int nesup = 0;
  fielsup_(4, ne, 0, np + 1, int(esup1.size()), c.tets.data(), esup1.data(), esup2.data(), nesup);
  fielsuep_(4, ne, 0, 0, 0, c.tets.data(), esup1.data(), esup2.data(), neigh.data(), 1);
  std::vector<double> work(NE);
  for (int e = 0; e < ne; ++e) {
    const double* x = &c.coord[3 * std::size_t(c.tets[4 * std::size_t(e)] - 1)];
    work[std::size_t(e)] = 1.0 + 99.0 * std::pow(std::sin(3.0 * x[0] + 2.0 * x[1] * x[2]), 2);
  }
  const Cols<const int> tets(c.tets.data(), 4), nbrs(neigh.data(), 4);
  std::printf("  %d tetrahedra, %d vertices, %d domains\n", ne, np, ndomn);

  bench::Scratch scratch;  // the routines' logs

  // Split.
  std::vector<int> dom(NE, 0), marks(NP), front(2 * NP + 1);
  std::vector<double> cppdo(ND, 1.0);
  const int logSplit[2] = {41, 0};
  if (opensubdio_(logSplit, "advfr.log") != 0) return 1;
  int nd = ndomn, ndobl = 0, nelbl = 0;
  auto t0 = std::chrono::steady_clock::now();
  const int rcSplit = spl_advfr_(41, 3, 4, ne, np, ne, np, int(front.size()), np + 1, tets,
                                 Vec1<const int>(esup1.data()), Vec1<const int>(esup2.data()), Vec1<int>(dom.data()),
                                 Vec1<int>(marks.data()), Vec1<int>(front.data()), 0, nd, ndobl, nelbl,
                                 Vec1<const double>(cppdo.data()), Cols<const double>(c.coord.data(), 3),
                                 Vec1<const double>(work.data()), 0.0);
  const double tSplit = bench::seconds_since(t0);
  closesubdio_(41);
  if (rcSplit != 0) {
    scratch.keep();
    std::printf("  the split failed (see %s)\n", scratch.file("advfr.log").c_str());
    return 1;
  }

  // Repair until contiguous.
  std::vector<int> nedom(ND), nbfac(ND), flag(ND),
      emark(NE), grup(NE), gptr(ND + 1), visit(NE),
      f1(NE), f2(NE);
  int calls = 0, irepar = 1;
  t0 = std::chrono::steady_clock::now();
  while (irepar == 1 && calls < 100) {
    ++calls;
    if (spl_avspltsd_(4, 0, 0, 0, ne, ndomn, ndomn + 1, nbrs, Vec1<int>(dom.data()), Vec1<int>(nedom.data()),
                      Vec1<int>(nbfac.data()), Vec1<int>(flag.data()), Vec1<int>(emark.data()),
                      Vec1<int>(grup.data()), Vec1<int>(gptr.data()), Vec1<int>(visit.data()), ne,
                      Vec1<int>(f1.data()), Vec1<int>(f2.data()), irepar) != 0)
      break;
  }
  const double tRepair = bench::seconds_since(t0);

  // Balance.
  const double before = largest_deviation(dom, work, ndomn);
  std::vector<int> pm(NP), key(NE), cent(NE), order(NE),
      list(NE);
  std::vector<double> wkdom(ND), spare(ND);
  const int logBal[2] = {42, 0};
  if (opensubdio_(logBal, "optisubd.log") != 0) return 1;
  int iconv = 0, niter = 0;
  t0 = std::chrono::steady_clock::now();
  const int rcBal = optisubd_(42, 4, 0, ne, 0, np, 0, ndomn, Vec1<const int>(esup1.data()),
                              Vec1<const int>(esup2.data()), tets, nbrs, Vec1<const double>(work.data()),
                              Vec1<int>(dom.data()), Vec1<int>(nedom.data()), 0, 0, iconv, niter, Vec1<int>(pm.data()),
                              Vec1<int>(key.data()), Vec1<int>(cent.data()), Vec1<int>(order.data()),
                              Vec1<int>(list.data()), 0, Vec1<double>(wkdom.data()), Vec1<const double>(cppdo.data()),
                              Vec1<double>(spare.data()));
  const double tBal = bench::seconds_since(t0);
  closesubdio_(42);
  const double after = largest_deviation(dom, work, ndomn);

  std::printf("\n  %-28s %12s %14s\n", "routine", "seconds", "elements/s");
  std::printf("  %-28s %12.3f %14.4g\n", "spl_advfr_ (split)", tSplit, ne / tSplit);
  std::printf("  %-28s %12.3f %14.4g   (%d calls)\n", "spl_avspltsd_ (repair)", tRepair, calls * double(ne) / tRepair,
              calls);
  std::printf("  %-28s %12.3f %14.4g   (%d steps, converged %d, status %d)\n", "optisubd_ (balance)", tBal,
              ne / tBal, niter, iconv, rcBal);
  const double avg = [&] {
    double t = 0;
    for (double w : work) t += w;
    return t / ndomn;
  }();
  std::printf("\n  largest work deviation: before balancing %.6g (%.3f %%), after %.6g (%.3f %%)\n", before,
              100 * before / avg, after, 100 * after / avg);
  return 0;
}
