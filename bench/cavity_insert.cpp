// Insertion of random points into a cube mesh through the cavity operator (isotropic metric):
// each point's host tetrahedron is found by a walk and handed to the operator as the initial
// cavity. Prints insertions per second of the operator alone and of the whole loop. A third
// argument "store" runs the operator with its work lists in a caller's single work array, "all" the
// operator and its three drivers on caller's storage side by side (the work-array and local-record
// drivers on the work record a caller keeps for its storage); "insmetgen_work_/call" and
// "insmetgen_locwk_/call" run those two drivers alone on a record made at each call.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_full.hpp"
#include "kernel/cavity/am_genins_locwk.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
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

// The storage of the entries: the operator's own record, a record on a caller's work array, the
// work array itself and a local record with its arrays (8192 local faces each), each with the work
// record its caller keeps, or (the last two) with a record made at each call.
enum class Entry { live, full, work, locwk, work_call, locwk_call };
const char* const kEntryName[] = {"insmetgen_",      "insmetgen_full_",      "insmetgen_work_",
                                  "insmetgen_locwk_", "insmetgen_work_/call", "insmetgen_locwk_/call"};
constexpr int kEntries = 6;

struct Storage {
  static constexpr int kUnit = 256, kMridp1 = 1024;
  CavWork own{4};
  CavWork on_store{CavWork::Unowned{}};
  std::vector<int> inswrk;
  int nlocwk = 0, nwksrf = 0, nwknew = 0, nwkhsh = 0, mhash = 0;
  std::vector<int> rec, srf, nw, hsh;
  InsWrkRecord work_kept;
  LocWkRecord locwk_kept;
  bool ok = true;
  explicit Storage(bool keep_shortcuts) {
    const auto h = cavfix::inswrk_header(kUnit, kMridp1);
    inswrk.assign(std::size_t(24 + 1744 * kUnit + kMridp1), 0);
    std::copy(h.begin(), h.end(), inswrk.begin());
    int ierro = 0;
    chkinswrk_(inswrk.data(), std::int64_t(inswrk.size()), kUnit, ierro);
    ok = ierro == 0;
    inswrk_cavwork_(inswrk.data(), kUnit, on_store);
    if (keep_shortcuts) {
      // the measures and the direct re-meshing of the operator's own callers have no section
      const std::size_t loc = std::size_t(on_store.caps.loc);
      on_store.kept_tet.own(4 * loc);
      on_store.kept_meas.own(3 * loc);
      on_store.hull_slots.own(4 * std::size_t(kMHull));
      on_store.hull_edges.own(15 * std::size_t(kMHull));
    }
    int caps[16];
    deflocwksize_(nlocwk, nwksrf, nwknew, nwkhsh, mhash, kUnit, caps);
    rec.assign(std::size_t(nlocwk), 0);
    std::copy(caps, caps + 16, rec.begin());
    srf.assign(std::size_t(nwksrf), 0);
    nw.assign(std::size_t(nwknew), 0);
    hsh.assign(std::size_t(nwkhsh), 0);
  }
};

struct Rates {
  int nok = 0, nref = 0, slots = 0;
  double op = 0.0, loop = 0.0;  // insertions per second of the operator and of the whole loop
};

Rates insert_points(int n, int npts, Entry entry, Storage& s) {
  auto c = cavfix::make_cube(n, npts + 10, 12 * npts, 10);
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(0, iopt, ropt);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.001, n - 0.001);
  std::vector<int> elsup(5001), fasup(5001);
  int last = 1;
  Rates r;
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
    switch (entry) {
      case Entry::live:
        insmetgen_(m, iopt, ropt, p, 0, nullptr, cav, s.own, ifull, iinfo, rinfo, ierro);
        break;
      case Entry::full:
        insmetgen_full_(m, iopt, ropt, p, 0, nullptr, cav, s.on_store, ifull, iinfo, rinfo, ierro);
        break;
      case Entry::work:
        insmetgen_work_(m, iopt, ropt, p, 0, nullptr, cav, ifull, iinfo, rinfo, ierro, s.inswrk.data(),
                        std::int64_t(s.inswrk.size()), Storage::kUnit, s.work_kept);
        break;
      case Entry::locwk:
        insmetgen_locwk_(m, iopt, ropt, p, 0, nullptr, cav, ifull, iinfo, rinfo, ierro, s.nwksrf, s.nwknew,
                         s.srf.data(), s.nw.data(), s.nwkhsh, s.mhash, s.hsh.data(), s.rec.data(), s.nlocwk,
                         s.locwk_kept);
        break;
      case Entry::work_call:
        insmetgen_work_(m, iopt, ropt, p, 0, nullptr, cav, ifull, iinfo, rinfo, ierro, s.inswrk.data(),
                        std::int64_t(s.inswrk.size()), Storage::kUnit);
        break;
      case Entry::locwk_call:
        insmetgen_locwk_(m, iopt, ropt, p, 0, nullptr, cav, ifull, iinfo, rinfo, ierro, s.nwksrf, s.nwknew,
                         s.srf.data(), s.nw.data(), s.nwkhsh, s.mhash, s.hsh.data(), s.rec.data(), s.nlocwk);
        break;
    }
    top += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    c->sync(m);
    if (ierro == 0) {
      ++r.nok;
      last = c->ne;
    } else {
      --c->np;
      ++r.nref;
    }
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.slots = c->ne;
  r.op = r.nok / top;
  r.loop = r.nok / total;
  return r;
}

}  // namespace

// Arguments: cells per side (10), points (100000), then "store" to run the operator on a record on
// a caller's work array alone (with the shortcuts' lists of the operator's own callers), a driver's
// entry name to run that driver alone (on the work record kept for its storage; with "/call" after
// it, on a record made at each call), or "all" to run the operator and its three drivers on kept
// records in turn, three rounds interleaved, and print the median rate of each.
int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "cells per side") : 10;
  const int npts = argc > 2 ? bench::int_arg(argv[2], "points") : 100000;
  const std::string mode = argc > 3 ? argv[3] : "";
  Storage s(mode == "store");
  if (!s.ok) return 1;
  if (mode != "all") {
    // one entry alone: the operator, or a driver named by its entry
    Entry one = mode == "store" ? Entry::full : Entry::live;
    for (int e = 1; e < kEntries; ++e)
      if (mode == kEntryName[e]) one = Entry(e);
    const Rates r = insert_points(n, npts, one, s);
    std::printf("cube n=%d: %d points inserted, %d refused, %d tetrahedra slots\n", n, r.nok, r.nref, r.slots);
    std::printf("operator: %.0f insertions per second (%.3f us each)\n", r.op, 1e6 / r.op);
    std::printf("with the host walk: %.0f insertions per second\n", r.loop);
    return 0;
  }
  std::vector<double> rates[4];
  for (int round = 0; round < 3; ++round)
    for (int e = 0; e < 4; ++e) rates[e].push_back(insert_points(n, npts, Entry(e), s).op);
  for (int e = 0; e < 4; ++e) {
    std::sort(rates[e].begin(), rates[e].end());
    std::printf("%-18s %.0f insertions per second (median of 3), %.3f of insmetgen_\n", kEntryName[e], rates[e][1],
                rates[e][1] / rates[0][1]);
  }
  return 0;
}
