// Times the forced layer mesher's two compactions (by the merge map, with the layer fields) beside
// the kernel's full and fast compactions on the same structured cube of about a million
// tetrahedra, spread over its arrays with one point, element and triangle slot in ten deleted.
// Usage: bench_forced_layer_out [cells per side, default 55]
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_hull.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_time.hpp"
#include "kernel/legacy/am_force_out.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

// Every array of the data base and of the layers, in the spread layout.
struct Base {
  // np, ne and nf count slots, dead ones included, until a compaction updates them; nb counts
  // boundary points.
  int np = 0, ne = 0, nf = 0, nb = 0;
  std::vector<double> coord, met, met2, sol, bldist, bldgrad, velem, vele1, farea, fqual, bconr;
  std::vector<int> intmat, esuel, bface, fsufa, lfasu, lpoib, bconi, lpoin, pmark, lelem, lface, base;
  std::vector<int> ptmap, blcol, tetcon, swpmrk;
  // The views are built from the vectors' data pointers. Call this once the vectors have their
  // final size, and on the very copy that is to be compacted, since a later resize would leave the
  // views dangling.
  CompactArrays arrays() {
    CompactArrays a;
    a.coord = Cols<double>(coord.data(), 3), a.intmat = Cols<int>(intmat.data(), 4);
    a.esuel = Cols<int>(esuel.data(), 4), a.bface = Cols<int>(bface.data(), 4), a.fsufa = Cols<int>(fsufa.data(), 4);
    a.lfasu = Vec1<int>(lfasu.data()), a.lpoib = Vec1<int>(lpoib.data()), a.bconi = Cols<int>(bconi.data(), 6);
    a.bconr = Cols<double>(bconr.data(), 5), a.lpoin = Vec1<int>(lpoin.data()), a.pmark = Vec1<int>(pmark.data());
    a.lelem = Vec1<int>(lelem.data()), a.lface = Vec1<int>(lface.data()), a.base = Vec1<int>(base.data());
    a.met = Cols<double>(met.data(), 6), a.velem = Vec1<double>(velem.data()), a.vele1 = Vec1<double>(vele1.data());
    a.farea = Vec1<double>(farea.data()), a.fqual = Vec1<double>(fqual.data());
    return a;
  }
};

// The structured cube (n cells per side, Kuhn split) with a dead slot after every nine live ones.
Base spread_cube(int n) {
  // the shared bench cube: Kuhn tetrahedra, all positive
  bench::KuhnCube cube = bench::kuhn_cube(n);
  const int np = cube.np, ne = cube.ne;
  const std::vector<double>& xyz = cube.coord;
  std::vector<int>& im0 = cube.tets;
  std::vector<int> es0(std::size_t(ne) * 4, 0);
  const Cols<int> im(im0.data(), 4), es(es0.data(), 4);
  std::vector<int> bf0, fs0;
  int nf = bench::tet_hull(np, ne, im, es, bf0, fs0);
  // Maps the numbers 1 to n0 to slots and returns the last slot used. One slot is skipped before
  // each multiple of nine: 1 to 8 keep their places, 9 goes to 10 and 18 to 20, which leaves 9 and
  // 19 dead. Entry 0 stays unused.
  auto slots = [](int n0, std::vector<int>& map) {
    map.assign(std::size_t(n0) + 1, 0);
    int k = 0;
    for (int i = 1; i <= n0; ++i) {
      if (i % 9 == 0) ++k;
      map[std::size_t(i)] = ++k;
    }
    return k;
  };
  std::vector<int> pn, en, fn;
  Base b;
  b.np = slots(np, pn), b.ne = slots(ne, en), b.nf = slots(nf, fn);
  const auto P = std::size_t(b.np), E = std::size_t(b.ne), F = std::size_t(b.nf);
  // These fills are what the dead slots keep, as the loops below write only live ones. A dead
  // tetrahedron or triangle is thus left with vertex numbers of 0.
  b.coord.assign(3 * P, 9.0), b.met.assign(6 * P, 1.0), b.met2.assign(6 * P, 1.0), b.sol.assign(P, 0.0);
  b.bldist.assign(P, 0.0), b.bldgrad.assign(3 * P, 0.0), b.lpoib.assign(P, 0), b.lpoin.assign(P, 0);
  b.pmark.assign(P, 0), b.base.assign(P, 0), b.ptmap.assign(P, 1), b.blcol.assign(P, 0);
  b.intmat.assign(4 * E, 0), b.esuel.assign(4 * E, 0), b.velem.assign(E, 1.0), b.vele1.assign(E, 1.0);
  b.lelem.assign(E, 0), b.tetcon.assign(E, 0), b.swpmrk.assign(E, 1);
  b.bface.assign(4 * F, 0), b.fsufa.assign(4 * F, 0), b.lfasu.assign(F, 1), b.lface.assign(F, 0);
  b.farea.assign(F, 0.0), b.fqual.assign(F, 0.0);
  for (int v = 1; v <= np; ++v) {
    const auto w = std::size_t(pn[std::size_t(v)] - 1);
    for (int j = 0; j < 3; ++j) b.coord[3 * w + j] = xyz[3 * std::size_t(v - 1) + j];
    // A live point maps to itself, while a dead slot keeps the fill value 1. The two fields carry
    // the vertex's number before spreading, so values differ from point to point.
    b.ptmap[w] = int(w + 1), b.sol[w] = v, b.bldist[w] = v;
  }
  // The sign tells which map applies: a positive reference is a tetrahedron, a negative one a hull
  // triangle, and 0 stays 0. So 9 becomes 10 through en, and -9 becomes -10 through fn.
  auto tref = [&](int r) { return r > 0 ? en[std::size_t(r)] : r < 0 ? -fn[std::size_t(-r)] : 0; };
  for (int e = 1; e <= ne; ++e) {
    const auto w = std::size_t(en[std::size_t(e)] - 1), i = std::size_t(e - 1);
    for (int k = 0; k < 4; ++k) {
      b.intmat[4 * w + k] = pn[std::size_t(im0[4 * i + k])];
      b.esuel[4 * w + k] = tref(es0[4 * i + k]);
    }
    b.tetcon[w] = e % 3;
  }
  for (int f = 1; f <= nf; ++f) {
    const auto w = std::size_t(fn[std::size_t(f)] - 1), i = std::size_t(f - 1);
    for (int k = 0; k < 3; ++k) {
      b.bface[4 * w + k] = pn[std::size_t(bf0[4 * i + k])];
      const int g = fs0[4 * i + k];
      // Triangle neighbours go through fn whatever their sign, and the sign is kept.
      b.fsufa[4 * w + k] = g > 0 ? fn[std::size_t(g)] : g < 0 ? -fn[std::size_t(-g)] : 0;
    }
    // The fourth entry names a tetrahedron, not a vertex, so it needs en rather than pn.
    b.bface[4 * w + 3] = en[std::size_t(bf0[4 * i + 3])];
  }
  // Numbers the boundary points in the order the live triangles first meet them. The vertices read
  // here are already slots, and a zero in lpoib means not yet numbered. Each new point appends one
  // record of six integers and one of five reals, so record lpoib belongs to that point.
  for (int f = 0; f < nf; ++f)
    for (int k = 0; k < 3; ++k) {
      const int v = b.bface[4 * std::size_t(fn[std::size_t(f + 1)] - 1) + std::size_t(k)];
      if (b.lpoib[std::size_t(v - 1)] != 0) continue;
      b.lpoib[std::size_t(v - 1)] = ++b.nb;
      b.bconi.insert(b.bconi.end(), {v, 0, 0, 2, 1, 0});
      b.bconr.insert(b.bconr.end(), {0, 0, 0, 0, 0});
    }
  return b;
}

// Gives 0 when the clock shows no elapsed time, which avoids a division by zero.
double rate(int ne, double s) { return s > 0.0 ? ne / s : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 55;
  if (n < 1) return 1;
  // Built once and never changed: each form below compacts its own copy, so all four start from
  // the same mesh, and the copying stays outside the timed section.
  const Base ref = spread_cube(n);
  std::printf("  spread cube %d^3: %d vertex, %d tetrahedron and %d triangle slots, one in ten deleted\n", n, ref.np,
              ref.ne, ref.nf);
  std::vector<int> iopt(500, 0);
  double r[4] = {};
  // The order must match the cases of the switch and the ratios printed at the end, which pair
  // entries 0 with 1 and 2 with 3.
  const char* names[4] = {"bl_cmpmsh4_", "cmpmsh4_", "bl_fastmsh4_", "fastmsh4_"};
  for (int form = 0; form < 4; ++form) {
    Base b = ref;
    CompactArrays a = b.arrays();
    ForceCompact s;
    s.a = a;
    // The second metric and the solution reach only the bl_ forms, through s; the kernel's forms
    // get a alone and so have fewer fields to move.
    s.extra.met2 = Cols<double>(b.met2.data(), 6), s.extra.pval = Vec1<double>(b.sol.data());
    ForceLayers l;
    l.ptmap = Vec1<int>(b.ptmap.data()), l.blcol = Vec1<int>(b.blcol.data()), l.tetcon = Vec1<int>(b.tetcon.data());
    l.swpmrk = Vec1<int>(b.swpmrk.data()), l.bldist = Vec1<double>(b.bldist.data());
    l.bldgrad = Cols<double>(b.bldgrad.data(), 3), l.pstamp = Vec1<int>(b.pmark.data());
    // pstamp above and pmark in a share the same storage, so stamps written through one show in
    // the other.
    StampCounter counter(1);
    int itet = 1;
    // Kept before the call because b.ne holds the compacted count afterwards. The rate is per slot
    // read, dead ones included: 998250 tetrahedra at 55 cells per side fill 1109166 slots.
    const int ne0 = b.ne;
    // the kernel's forms keep the vertices of the live tetrahedra: the same marks
    const auto t0 = std::chrono::steady_clock::now();
    // The full forms are 0 and 1, the fast ones 2 and 3; only the fast ones also take itet.
    switch (form) {
      case 0: bl_cmpmsh4_(b.np, b.nb, b.ne, b.nf, s, l); break;
      case 1: cmpmsh4_(Vec1<const int>(iopt.data()), nullptr, TopoChecks{}, b.np, b.nb, b.ne, b.nf, a, counter); break;
      case 2: bl_fastmsh4_(b.np, b.nb, b.ne, b.nf, s, l, itet); break;
      default: fastmsh4_(nullptr, b.np, b.nb, b.ne, b.nf, a, counter, itet); break;
    }
    const double sec = bench::seconds_since(t0);
    r[form] = rate(ne0, sec);
    std::printf("  %-13s %.3f s, %.0f element slots/s -> %d vertices, %d tetrahedra, %d triangles\n", names[form], sec,
                r[form], b.np, b.ne, b.nf);
  }
  // Ratios of rates, not of times: above 1 the bl_ form is the faster of its pair.
  std::printf("  bl_cmpmsh4_ / cmpmsh4_ %.2f   bl_fastmsh4_ / fastmsh4_ %.2f\n", r[0] / r[1], r[2] / r[3]);
  return 0;
}
