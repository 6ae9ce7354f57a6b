// The cavity tools on structured cubes: the layer-by-layer front sweep, the compaction of the
// tetrahedra created after a mark once a tenth of them are deleted, and the metric Delaunay test of
// a point against every tetrahedron. Prints tetrahedra (or evaluations) per second per size. The
// sweep runs on the cube in its row order and again renumbered as the mesh reader stores a mesh
// (vertices along the Hilbert curve, tetrahedra by their smallest vertex). The element rows, the
// neighbours and the element stamps are held as the mesh record holds them (on large pages where
// the system grants them). Each rate is the best of its runs, repeated until there are at least five
// adding up to a third of a second, over three rounds of the two sizes in turn: a run on the small
// cube lasts a few milliseconds, and five of them, taken first while the core was still clocking up,
// gave rates that moved by a half from one process to the next.
// Usage: bench_cavity_tools [cells per side of the small cube, default 26] [of the large, default 55]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_time.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/cavity/am_locvol_front.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/huge_pages.hpp"
#include "support/vardoa_qsort.hpp"
#include "support/vardoa_renum.hpp"

namespace {

constexpr int kRuns = 5;
constexpr double kMinSeconds = 0.33;
constexpr int kRounds = 3;

// Whether another run is wanted after `runs` runs that took `timed` seconds in all.
bool more_runs(int runs, double timed) { return runs < kRuns || timed < kMinSeconds; }

// n entries of a, or zeros, in a block taken as the mesh record takes its element tables.
std::vector<int> record_table(std::size_t n, const std::vector<int>* a = nullptr) {
  std::vector<int> v;
  v.reserve(n);
  hint_huge_pages(v.data(), n * sizeof(int));
  if (a)
    v.assign(a->begin(), a->end());
  else
    v.assign(n, 0);
  return v;
}

struct Rates {
  double sweep = 0.0, sweep_curve = 0.0, compact = 0.0, delaunay = 0.0;
  void best_of(const Rates& o) {
    sweep = std::max(sweep, o.sweep);
    sweep_curve = std::max(sweep_curve, o.sweep_curve);
    compact = std::max(compact, o.compact);
    delaunay = std::max(delaunay, o.delaunay);
  }
};

// The neighbours of the tetrahedra (a boundary face -f for the f-th boundary triangle) and the
// boundary triangles (three vertices seen from outside, then the owner).
struct Topo {
  std::vector<int> esuel, bface, fsufa;
  int nf = 0;
};

Topo topology(int np, int ne, std::vector<int>& intmat) {
  Topo t;
  t.esuel = record_table(4 * std::size_t(ne));
  const Cols<int> im(intmat.data(), 4), es(t.esuel.data(), 4);
  {
    std::vector<int> head(std::size_t(np) * 3 + 1), link(std::size_t(ne) * 4 + 1);
    int nopen = 0;
    invois_(int(head.size()), ne, int(link.size()), im, es, Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  }
  for (int e = 1; e <= ne; ++e)
    for (int f = 1; f <= 4; ++f)
      if (es(f, e) == 0) {
        ++t.nf;
        t.bface.insert(t.bface.end(),
                       {im(kTetFace[f - 1][0], e), im(kTetFace[f - 1][2], e), im(kTetFace[f - 1][1], e), e});
        es(f, e) = -t.nf;
      }
  t.fsufa.assign(t.bface.size(), 0);
  return t;
}

// Front entries per second of the whole sweep.
double sweep_rate(int np, int ne, const std::vector<int>& tets) {
  std::vector<int> intmat = record_table(tets.size(), &tets);
  const Topo t = topology(np, ne, intmat);
  const Cols<const int> im(intmat.data(), 4), es(t.esuel.data(), 4);
  std::vector<int> eflag(std::size_t(ne), 0), done(eflag), front(4 * std::size_t(ne));
  std::vector<int> tst = record_table(std::size_t(ne));
  std::vector<int> vst(std::size_t(np), 0), reach(vst), vert(vst);
  StampCounter counter;
  double best = 0.0, timed = 0.0;
  for (int rep = 0; more_runs(rep, timed); ++rep) {
    int nvert = 0, nfront = 0, ierr = 0;
    long long swept = 0;
    const auto t0 = std::chrono::steady_clock::now();
    findinifr_(t.nf, ne, Cols<const int>(t.bface.data(), 4), Cols<const int>(t.fsufa.data(), 4), im, es,
               Vec1<const int>(eflag.data()), Vec1<int>(done.data()), counter, Vec1<int>(vst.data()),
               Vec1<int>(tst.data()), np, nvert, Vec1<int>(vert.data()), int(front.size()), nfront,
               Vec1<int>(front.data()), ierr);
    while (nfront > 0 && ierr == 0) {
      swept += nfront;
      findnxtfr_(Vec1<int>(reach.data()), im, es, Vec1<const int>(eflag.data()), Vec1<int>(done.data()), counter,
                 Vec1<int>(vst.data()), Vec1<int>(tst.data()), np, nvert, Vec1<int>(vert.data()), int(front.size()),
                 nfront, Vec1<int>(front.data()), ierr);
    }
    const double dt = bench::seconds_since(t0);
    timed += dt;
    best = std::max(best, double(swept) / dt);
  }
  return best;
}

// The cube's tetrahedra renumbered as the mesh reader stores them.
std::vector<int> curve_order(const bench::KuhnCube& c) {
  std::vector<double> coord = c.coord;
  std::vector<int> lpoin(std::size_t(c.np)), lpold(lpoin), tets(c.tets.size()), first(std::size_t(c.ne)), second(first);
  const double box[6] = {0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  vardoa_HilbertReo(box, c.np, coord.data(), lpoin.data(), lpold.data());
  for (int e = 0; e < c.ne; ++e) {
    int in[4];
    for (int q = 0; q < 4; ++q) in[q] = lpoin[std::size_t(c.tets[4 * std::size_t(e) + std::size_t(q)] - 1)];
    switchTetIdx(in, &tets[4 * std::size_t(e)]);
    first[std::size_t(e)] = e + 1;
  }
  vardoa_qsortTet2(tets.data(), first.data(), second.data(), c.ne);
  return tets;
}

Rates run(int n) {
  const bench::KuhnCube c = bench::kuhn_cube(n);
  const int np = c.np, ne = c.ne;
  std::vector<int> intmat = record_table(c.tets.size(), &c.tets);
  Topo t = topology(np, ne, intmat);
  std::vector<int>&esuel = t.esuel, &bface = t.bface, &fsufa = t.fsufa;
  const Cols<int> im(intmat.data(), 4), es(esuel.data(), 4);
  Rates r;
  r.sweep = sweep_rate(np, ne, intmat);
  {
    std::vector<int> curve = curve_order(c);
    r.sweep_curve = sweep_rate(np, ne, curve);
  }
  {  // the Delaunay test of each tetrahedron's centroid, shifted, against it
    std::vector<double> met(6 * std::size_t(np), 0.0);
    for (int v = 0; v < np; ++v) met[6 * std::size_t(v)] = met[6 * std::size_t(v) + 3] = met[6 * std::size_t(v) + 5] = 1.0;
    const Cols<const double> x(c.coord.data(), 3), m(met.data(), 6);
    const double mp[6] = {1, 0, 0, 1, 0, 1};
    double timed = 0.0;
    for (int rep = 0; more_runs(rep, timed); ++rep) {
      long long inside = 0;
      const auto t0 = std::chrono::steady_clock::now();
      for (int e = 1; e <= ne; ++e) {
        double p[3] = {0.3 / n, 0.2 / n, 0.1 / n};
        for (int k = 1; k <= 4; ++k)
          for (int q = 0; q < 3; ++q) p[q] += 0.25 * x(q + 1, im(k, e));
        double ratio = 0.0, z[3], r2 = 0.0, msum[6];
        int answer = 0;
        delcritfull_(x, m, p, mp, im.col(e), ratio, z, r2, msum, answer);
        inside += answer != 0;
      }
      const double dt = bench::seconds_since(t0);
      timed += dt;
      r.delaunay = std::max(r.delaunay, double(ne) / dt);
      if (inside == 0) std::printf("  (no point inside?)\n");
    }
  }
  {  // the compaction after the mark ne / 2, a tenth of the later ones deleted
    const int mark = ne / 2;
    // Deleted as a cavity operator leaves them: nothing live points to them any more.
    for (int e = mark + 1; e <= ne; e += 10) {
      for (int k = 1; k <= 4; ++k) {
        const int g = es(k, e);
        if (g > 0) {
          for (int j = 1; j <= 4; ++j)
            if (es(j, g) == e) es(j, g) = 0;
        } else if (g < 0) {
          bface[4 * std::size_t(-g - 1) + 3] = 0;
        }
      }
      im(1, e) = 0;
    }
    // Each run compacts a fresh copy of that state.
    std::vector<int> im1 = record_table(intmat.size()), es1 = record_table(esuel.size()), bf1(bface.size()),
                     fs1(fsufa.size()), lelem = record_table(std::size_t(ne)), coltet(std::size_t(ne), 0),
                     base(std::size_t(np), 0);
    std::vector<double> velem(std::size_t(ne), 0.0), vele1(velem), helem(velem);
    double timed = 0.0;
    for (int rep = 0; more_runs(rep, timed); ++rep) {
      std::copy(intmat.begin(), intmat.end(), im1.begin());
      std::copy(esuel.begin(), esuel.end(), es1.begin());
      std::copy(bface.begin(), bface.end(), bf1.begin());
      std::copy(fsufa.begin(), fsufa.end(), fs1.begin());
      int nelem = ne, n1 = 0, n2 = 0;
      const auto t0 = std::chrono::steady_clock::now();
      cmprestet0_(4, mark, nelem, im1.data(), es1.data(), bf1.data(), fs1.data(), lelem.data(), coltet.data(),
                  base.data(), velem.data(), vele1.data(), helem.data(), n1, nullptr, n2, nullptr, nullptr);
      const double dt = bench::seconds_since(t0);
      timed += dt;
      r.compact = std::max(r.compact, double(ne - mark) / dt);
    }
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? bench::int_arg(argv[1], "cells per side of the small cube") : 26;
  const int large = argc > 2 ? bench::int_arg(argv[2], "cells per side of the large cube") : 55;
  Rates a, b;
  for (int round = 0; round < kRounds; ++round) {
    a.best_of(run(small));
    b.best_of(run(large));
  }
  std::printf(" tetrahedra      %12d %12d\n", 6 * small * small * small, 6 * large * large * large);
  std::printf(" sweep   tet/s   %12.0f %12.0f  ratio %.2f\n", a.sweep, b.sweep, b.sweep / a.sweep);
  std::printf(" (curve) tet/s   %12.0f %12.0f  ratio %.2f\n", a.sweep_curve, b.sweep_curve, b.sweep_curve / a.sweep_curve);
  std::printf(" compact tet/s   %12.0f %12.0f  ratio %.2f\n", a.compact, b.compact, b.compact / a.compact);
  std::printf(" delcritfull /s  %12.0f %12.0f  ratio %.2f\n", a.delaunay, b.delaunay, b.delaunay / a.delaunay);
  return 0;
}
