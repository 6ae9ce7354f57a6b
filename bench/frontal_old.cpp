// The older frontal pass beside the live sorted frontal creation, from the boundary of Kuhn cubes
// of two sizes ten times apart in vertex count, in a uniform metric of size 1 / (2 n): points
// accepted per second; then the multilevel generator on the unit cube of 4^3 cells in uniform
// metrics of sizes h_small and h_large (about ten times more candidates): points inserted per
// second; peak resident memory.
//
//   build/bench/bench_frontal_old [n_small] [n_large] [1/h_small] [1/h_large]   (defaults 8 18 12 26)
//
// Runs in a scratch directory, removed at the end (the live creation writes its point files there).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"
#include "kernel/adapt/am_insvolpoin.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/legacy/am_frontal_old.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/kernel/adapt/volfix.hpp"

namespace {

// Two timing drivers share one shape: build every array the kernel needs, start the point filter,
// send standard output to /dev/null around the timed call, then restore it and count new points.
// The first rebuilds its mesh and background from scratch on each call, so the older and the live
// pass start from equal data. The second borrows its mesh from a test fixture and sizes the
// remaining work arrays itself. Kernel structures receive raw pointers into local vectors, which
// must therefore keep their size until the call returns. A filter that fails to start is passed up
// as a flag, and main then stops with exit code 1.
struct Run {
  int created = 0;
  double secs = 0.0;
  bool failed = false;  // the point filter did not start
};

// Point and element numbers are 1-based throughout, hence the "- 1" in the vector indexing. For n
// = 8 the size h is 1/16, so the metric's diagonal v is 256 and its logarithm l about 5.545.
Run run(int n, bool live) {
  const bench::KuhnCube c = bench::kuhn_cube(n);
  const double h = 1.0 / (2.0 * n), v = 1.0 / (h * h), l = std::log(v);
  const int np = c.np, ne = c.ne;
  // Room for created points grows with the surface, not the volume: n = 8 adds 240 * 81 = 19440
  // places to the np starting points.
  const int mp = np + 40 * 6 * (n + 1) * (n + 1);
  std::vector<double> coord(3 * std::size_t(mp)), met(6 * std::size_t(mp)), logmet(6 * std::size_t(np));
  std::copy(c.coord.begin(), c.coord.end(), coord.begin());
  for (int i = 0; i < np; ++i) {
    const double m[6] = {v, 0, 0, v, 0, v}, lm[6] = {l, 0, 0, l, 0, l};
    // Six entries hold a symmetric matrix, with the diagonal at 0, 3 and 5. Only the np starting
    // points get a metric here, and logmet has no room beyond them because the background does not
    // grow.
    for (int j = 0; j < 6; ++j) met[6 * std::size_t(i) + j] = m[j], logmet[6 * std::size_t(i) + j] = lm[j];
  }
  std::vector<int> tets = c.tets, esup1(c.tets.size()), esup2(std::size_t(np) + 1), esuel(c.tets.size(), 0);
  int nesup = 0;
  // The elements around each point come first: the neighbour search on the next line reads esup1
  // and esup2.
  fielsup1_(4, 4, ne, 0, np + 1, int(esup1.size()), tets.data(), esup1.data(), esup2.data(), nesup);
  fielsuep_(4, ne, 0, 0, 0, tets.data(), esup1.data(), esup2.data(), esuel.data(), 1);
  std::vector<int> base(mp, 0), gerbk(mp, 0), colpoi(mp, 0), lpoin(mp, 0), lpoib(mp, 0), pmark(mp, 0);
  std::vector<int> lelem(ne, 0), coltet(ne, 1), tstamp(ne, 0), tagvol(1, 1), bface(4, 0), fsufa(4, 0), lfasu(1, 0);
  std::vector<int> layer(mp), parent(mp, 0), a1(mp), a2(mp), flag(mp), fixpoi(mp, 0);
  // Each point keeps one tetrahedron that contains it; later elements overwrite earlier ones, so
  // the highest-numbered one remains.
  for (int e = 1; e <= ne; ++e)
    for (int k = 0; k < 4; ++k) base[std::size_t(tets[4 * std::size_t(e - 1) + k] - 1)] = e;
  gerbk = base;
  std::vector<int> front;
  for (int p = 1; p <= np; ++p) {
    const double* x = &coord[3 * std::size_t(p - 1)];
    bool on = false;
    // The comparison is exact, so a boundary point counts only if its coordinate is precisely 0 or
    // 1.
    for (int q = 0; q < 3; ++q) on = on || x[q] == 0.0 || x[q] == 1.0;
    if (on) front.push_back(p), lpoib[std::size_t(p - 1)] = 1;
  }
  msh mesh;
  VolMesh m;
  m.cav.mesh = &mesh;
  m.cav.npoin = np;
  m.cav.nelem = ne;
  // The capacity equals the count: tets and esuel have no room for another tetrahedron, and only
  // the point arrays can grow.
  m.cav.melem = ne;
  m.cav.coord = coord.data();
  m.cav.met = met.data();
  m.cav.intmat = tets.data();
  m.cav.esuel = esuel.data();
  m.cav.bface = bface.data();
  m.cav.fsufa = fsufa.data();
  m.cav.lfasu = lfasu.data();
  m.cav.lpoib = lpoib.data();
  m.cav.pmark = pmark.data();
  m.cav.lelem = lelem.data();
  m.cav.coltet = coltet.data();
  m.mpoin = mp;
  m.base = base.data();
  m.gerbk = gerbk.data();
  m.colpoi = colpoi.data();
  m.lpoin = lpoin.data();
  m.tagvol = tagvol.data();
  // The background walks over its own copy of the starting coordinates and over c.tets, apart from
  // the coord and tets arrays handed to the mesh.
  const std::vector<double> coobk(c.coord);
  StampCounter counter;
  counter.attach(tstamp.data(), &m.cav.nelem);
  // The fixed seed gives both passes the same random sequence to draw from.
  WalkRandom rng(3);
  VolBack bk;
  bk.walk.npoin = np;
  bk.walk.nelem = ne;
  bk.walk.coord = Cols<const double>(coobk.data(), 3);
  bk.walk.intmat = Cols<const int>(c.tets.data(), 4);
  bk.walk.esuel = Cols<const int>(esuel.data(), 4);
  bk.logmet = Cols<const double>(logmet.data(), 6);
  bk.tstamp = Vec1<int>(tstamp.data());
  bk.counter = &counter;
  bk.rng = &rng;
  PointFilter f;
  f.mocta = 4 * mp;
  // The widths 11 and 6 must match those passed to inipoifilter_ below, which also receives the np
  // starting points.
  std::vector<int> locta(11 * std::size_t(f.mocta));
  std::vector<double> bocta(6 * std::size_t(f.mocta));
  OctPointQueryWork qw;
  f.locta = locta.data();
  f.bocta = bocta.data();
  f.qwork = &qw;
  int ierr = 0;
  inipoifilter_(3, 11, 6, f.mocta, f.nocta, f.locta, f.bocta, np, coord.data(), ierr);
  // This return comes before the redirection, so standard output is still in place.
  if (ierr != 0) {
    std::fprintf(stderr, "the point filter of the cube of %d cells did not start (error %d)\n", n, ierr);
    return {0, 0.0, true};
  }
  // Text still buffered here would otherwise be flushed into /dev/null after the switch.
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  // the passes' own lines are not the bench's
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  if (live) {
    // These heap arrays are allocated after t0, so their cost is part of the live time. Each heap
    // entry takes four doubles in hrec and one int in hver.
    const int mheap = 12 * int(front.size()) + 6 * mp;
    std::vector<double> hrec(4 * std::size_t(mheap));
    std::vector<int> hver(mheap);
    DirHeap heap;
    heap.mheap = mheap;
    heap.rec = hrec.data();
    heap.ver = hver.data();
    int ifullp = 0;
    am_poifrontalsort_(1, int(front.size()), front.data(), heap, &mesh, m, bk, f, fixpoi.data(), parent.data(), ifullp);
  } else {
    // Of these five arrays only parent also serves the live pass.
    const FrontOldBook b{layer.data(), parent.data(), a1.data(), a2.data(), flag.data()};
    am_poifrontal_(&mesh, m, bk, f, b, int(front.size()), front.data(), ierr);
  }
  // The pass's buffered lines must leave while descriptor 1 still points to /dev/null, or they
  // would appear in the table.
  std::fflush(stdout);
  const double secs = bench::seconds_since(t0);
  dup2(saved, 1);
  close(null);
  close(saved);
  return {m.cav.npoin - np, secs};
}

// The multilevel generator on the unit cube of 4^3 cells in the uniform metric of size h: the
// points inserted and the seconds.
struct MultiRun {
  int candidates = 0, inserted = 0;
  double secs = 0.0;
  bool failed = false;  // the point filter did not start
};

// Capacity follows the expected count, which grows as 1 / h^3: h = 1/12 gives room for about 2 *
// 1728 + 2000 = 5456 points, and eight times that is passed as the last capacity.
MultiRun run_multilevel(double h) {
  const int room = int(2.0 / (h * h * h)) + 2000;
  auto v = volfix::make(4, volfix::iso(h), room, 8 * room);
  cavfix::Cube& c = *v->c;
  const std::size_t mp = std::size_t(c.mpoin), me = std::size_t(c.melem);
  std::fill(c.helem.begin(), c.helem.end(), 0.0);
  std::vector<int> keep(mp, 0), vmark(mp, 0), parent(mp, 0), ehead(mp + 1, 0), edges(16 * mp, 0), errs(kFailTab, 0);
  std::vector<int> lefro(me, 0), freed(me, 0), work(me, 0), fixpoi(mp, 0), stats(kInsStats, 0);
  std::vector<int> io2(kAmNopt, 0);
  std::vector<double> ro2(kAmNopt, 0.0);
  int memspace[8] = {}, io[kInsIoptLen] = {};
  double ro[kInsRoptLen] = {};
  inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
  VolBook book;
  book.lefro = {0, c.melem, lefro.data()};
  book.freed = {0, c.melem, freed.data()};
  book.memspace = memspace, book.work = work.data(), book.fixpoi = fixpoi.data(), book.stats = stats.data();
  MultilevBook b;
  b.keepmark = keep.data(), b.vmark = vmark.data(), b.parent = parent.data(), b.mheap = 20 * c.mpoin;
  // An edge takes two ints, so medge = 8 * mpoin matches the 16 * mp entries of edges; changing
  // one requires changing the other.
  b.medge = 8 * c.mpoin, b.edges = edges.data(), b.ehead = ehead.data(), b.nkind = kFailTab, b.errs = errs.data();
  PointFilter f;
  f.mocta = 8 * c.mpoin + 64;
  std::vector<int> locta(11 * std::size_t(f.mocta), 0);
  std::vector<double> bocta(6 * std::size_t(f.mocta), 0.0);
  OctPointQueryWork qw;
  f.locta = locta.data(), f.bocta = bocta.data(), f.qwork = &qw;
  // Taken before the run, since c.np is read again afterwards to count the candidates.
  const int np0 = c.np;
  int ierr = 0;
  inipoifilter_(3, 11, 6, f.mocta, f.nocta, f.locta, f.bocta, np0, c.coord.data(), ierr);
  if (ierr != 0) {
    std::fprintf(stderr, "the point filter of the multilevel cube did not start (error %d)\n", ierr);
    return {0, 0, 0.0, true};
  }
  v->bind();
  CavWork w;
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  // Here the clock starts after the redirection and stops before the flush, so neither is timed.
  const auto t0 = std::chrono::steady_clock::now();
  am_cart3d_multilev_(1, v->iopt.data(), v->dopt.data(), c.mesh.get(), 0, io, ro, io2.data(), ro2.data(), v->vm, v->bk,
                      f, b, w, book, ierr);
  const double secs = bench::seconds_since(t0);
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  close(saved);
  // Must precede the counts below, which read c.np and v->base from the fixture.
  v->sync();
  MultiRun r;
  r.candidates = c.np - np0, r.secs = secs;
  // A candidate counts as inserted when its base names a tetrahedron; a zero base leaves it among
  // the candidates only.
  for (int p = np0 + 1; p <= c.np; ++p) r.inserted += v->base[std::size_t(p - 1)] > 0 ? 1 : 0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int n1 = argc > 1 ? bench::int_arg(argv[1], "n_small", 2, 60) : 8;
  const int n2 = argc > 2 ? bench::int_arg(argv[2], "n_large", 2, 60) : 18;
  // The defaults 12 and 26 give 1728 and 17576 for 1 / h^3, a ratio of about 10.2.
  const int k1 = argc > 3 ? bench::int_arg(argv[3], "1/h_small", 4, 60) : 12;
  const int k2 = argc > 4 ? bench::int_arg(argv[4], "1/h_large", 4, 60) : 26;
  const bench::Scratch scratch;
  std::printf("# %6s %8s %10s %10s %14s\n", "n", "road", "created", "wall s", "points/s");
  for (const int n : {n1, n2})
    for (const bool live : {false, true}) {
      const Run r = run(n, live);
      if (r.failed) return 1;
      // The floor of 1e-9 seconds keeps the rate finite when the clock shows no elapsed time.
      std::printf("  %6d %8s %10d %10.4f %14.0f\n", n, live ? "live" : "older", r.created, r.secs,
                  r.created / std::max(r.secs, 1e-9));
      std::fflush(stdout);
    }
  std::printf("# multilevel %6s %10s %10s %10s %14s\n", "1/h", "candidates", "inserted", "wall s", "inserted/s");
  for (const int k : {k1, k2}) {
    const MultiRun r = run_multilevel(1.0 / k);
    if (r.failed) return 1;
    std::printf("  multilevel %6d %10d %10d %10.4f %14.0f\n", k, r.candidates, r.inserted, r.secs,
                r.inserted / std::max(r.secs, 1e-9));
    std::fflush(stdout);
  }
  // The peak belongs to the whole process, so it reflects the most demanding moment of all runs
  // above, not one row.
  std::printf("# peak resident memory %ld KiB\n", bench::peak_kib());
  return 0;
}
