/*
 * Improves the tetrahedra of the flagged domains in up to five cycles, with am_optimvol_lbfgs_ as
 * the driver and the other functions as its marking, collecting and reporting steps. They
 * communicate through the mesh record: pmark holds the stamps of frozen vertices, lelem those of
 * selected tetrahedra, and a raised counter takes the place of clearing either array. The worst
 * quality of the latest table feeds forward, since it sets the power and the threshold of the next
 * cycle's moves. Swaps and moves draw on the same stamps and change the tetrahedra, so the marks
 * are renewed before a step that reads them.
 */
#include "kernel/optim/am_optimvol_lbfgs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "kernel/optim/am_bloboptim.hpp"
#include "kernel/optim/am_lbfgsopt.hpp"
#include "kernel/optim/am_moveviews.hpp"
#include "kernel/optim/am_movvol.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/optim/am_optsubs1.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr const char* kLbRule = " -------------------------------------- ";
// Length of both option arrays, handed to each lbfgsopset_ setter along with them, so the arrays
// and this number must change together.
constexpr int kLbSlots = 20;
// Counted in doubles, not bytes: ten million entries of 8 bytes ask for 80 MB of address space.
constexpr long long kLbMinWork = 10000000;

void lb_title(const char* lead, const char* text) {
  kline(lead);
  kline(kLbRule);
  kline(text);
  kline(kLbRule);
}

// A dead tetrahedron keeps its slot with a first vertex of zero or less, so a loop up to nelem has
// to ask this before it uses the other vertices.
bool lb_live(const msh& m, int t) { return m.intmat[std::size_t(t - 1) * 4] > 0; }

// The range test comes first, so that a domain number outside 1..ndom counts as not selected and
// never indexes tagvol.
bool lb_selected(const msh& m, int ndom, Vec1<const int> tagvol, int t) {
  const int d = m.coltet[t - 1];
  return d >= 1 && d <= ndom && tagvol[d] == 1;
}

// Marks the optimised tetrahedra (and freezes the vertices of the others) with a fresh stamp.
int lb_mark(msh& m, Vec1<const int> tagvol) {
  // The counter goes in by reference and comes back raised, so the value returned below is the
  // stamp just written.
  mrkoptimdomn_(m.nelem, Cols<const int>(m.intmat, 4), Vec1<int>(m.lelem), Vec1<int>(m.pmark), m.stamp,
                Vec1<const int>(m.coltet), tagvol);
  return m.stamp;
}

// The quality table of the tetrahedra stamped `stamp`; returns the worst normalised quality.
double lb_quality(msh& m, int stamp, double* stat) {
  // Stands in when the caller passes a null stat and wants only the worst value, which is entry 1
  // counted from zero.
  double local[8] = {};
  histelmquamrk_(m.nelem, Vec1<const double>(m.velem), Vec1<const double>(m.vele1), Vec1<const double>(m.helem),
                 Cols<const int>(m.intmat, 4), stamp, Vec1<const int>(m.lelem), stat ? stat : local);
  return stat ? stat[1] : local[1];
}

// Writes the mesh and then its metric; the two are independent, so a mesh that cannot be written
// is reported and the metric is still tried.
void lb_debug(msh& m, const char* mesh, const char* met) {
  if (!gmfwrtmshgeo_(&m, mesh, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                     Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten(mesh);
  if (!gmfwrtmet_(met, 3, m.npoin, Cols<const double>(m.usrmet1, 6))) gmf_debug_unwritten(met);
}

// A calloc'd array released on every way out (pages only touched where used).
template <class T>
struct LbArray {
  std::unique_ptr<T, decltype(&std::free)> p{nullptr, &std::free};
  // At least one element is requested because calloc of zero bytes may return null, which would
  // read as a failed allocation. A second call frees the earlier array.
  bool make(std::size_t n) {
    p.reset(static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T))));
    return p != nullptr;
  }
  T* get() const { return p.get(); }
};

// The swap pass on a front list (capacity mfro, count nfro, list lfro).
void lb_swap(msh& m, Vec1<const int> tagvol, int* srfflags, int* lists, std::size_t n, int mfro, int& nfro, int* lfro,
             int* counts) {
  // `lists` is cut into four consecutive work lists of n entries, so the caller must supply 4 * n
  // integers. nfro and the mesh counts are handed over as the record's own variables, and callers
  // take nfro as changed afterwards.
  am_swapvol_(&m, 0, m.iopt, m.dopt, 3, 4, 6, 5, m.npmax, m.nemax, m.nfamax, 0, m.npoin, m.nelem, m.nface, m.nbpoi,
              m.coord, m.intmat, m.esuel, m.bface, m.lfasu, m.fsufa, m.bconi, m.bconr, srfflags, nullptr, nullptr,
              nullptr, tagvol.data(), m.lpoib, m.base, nullptr, m.pmark, m.lelem, m.lface, m.stamp, m.usrmet1,
              m.velem, m.vele1, m.helem, m.hface1, m.hface2, nullptr, m.coltet, 0, lists, lists + n, lists + 2 * n,
              lists + 3 * n, 1, mfro, nfro, lfro, 20, counts, 1);
}

// clock() measures processor time of the process, not elapsed time, and its origin is arbitrary;
// only differences between two calls mean anything.
double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

void mrkoptimdomn_(int ne, Cols<const int> intmat, Vec1<int> estamp, Vec1<int> vstamp, int& counter,
                   Vec1<const int> coltet, Vec1<const int> tagvol) {
  // Raising the counter first makes every older stamp smaller than s: with the counter at 7, the
  // new marks are 8 and whatever held 7 or less no longer counts.
  const int s = ++counter;
  for (int t = 1; t <= ne; ++t) {
    if (intmat(1, t) <= 0) continue;
    if (tagvol[coltet[t]] == 1) {
      estamp[t] = s;
    } else {
      // A vertex shared with a selected tetrahedron is stamped too, which is how the interface
      // between a selected domain and its neighbour becomes frozen. The domain number of a live
      // tetrahedron must be a valid index of tagvol.
      for (int k = 1; k <= 4; ++k) vstamp[intmat(k, t)] = s;
    }
  }
}

bool iscst_(Cols<const int> intmat, Vec1<const int> lpoib, Vec1<const int> vstamp, int stamp, int t) {
  for (int k = 1; k <= 4; ++k) {
    const int v = intmat(k, t);
    // One free vertex settles it: three boundary vertices and a fourth with a current stamp make a
    // constrained tetrahedron, while an interior fourth vertex with an older stamp does not.
    if (!(lpoib[v] > 0 || vstamp[v] >= stamp)) return false;
  }
  return true;
}

void frocst_(int ne, Cols<const int> intmat, Vec1<const int> lpoib, Vec1<int> vstamp, Vec1<int> estamp, int& counter,
             Vec1<const int> coltet, Vec1<const int> tagvol, int mlist, int& nlist, int* list, int& ierr) {
  // The step of 2 leaves s - 1 unused, and both the marks below and the test in the second loop
  // use s alone.
  counter += 2;
  const int s = counter;
  for (int t = 1; t <= ne; ++t) {
    if (intmat(1, t) <= 0) continue;
    if (tagvol[coltet[t]] == 1) {
      estamp[t] = s;
    } else {
      for (int k = 1; k <= 4; ++k) vstamp[intmat(k, t)] = s;
    }
  }
  ierr = 0;
  nlist = 0;
  // This has to be a second loop: a vertex may be frozen by a tetrahedron with a higher number, so
  // iscst_ gives a final answer only when all the marks are set.
  for (int t = 1; t <= ne; ++t) {
    if (intmat(1, t) <= 0 || estamp[t] < s || !iscst_(intmat, lpoib, Vec1<const int>(vstamp.data()), s, t)) continue;
    if (nlist >= mlist) {
      // On overflow nlist is one more than the entries stored: with mlist 3, the fourth hit gives
      // nlist 4 and ierr 1 while list holds three. A caller must look at ierr before it walks the
      // list.
      nlist = mlist + 1;
      ierr = 1;
      return;
    }
    list[nlist++] = t;
  }
}

void consthistelmqua_(msh& m, double* stat) {
  const Cols<const int> intmat(m.intmat, 4);
  const int c = m.stamp;
  const Vec1<const int> lpoib(m.lpoib), vstamp(m.pmark);
  // Relies on lb_mark having just run, so that m.stamp is the stamp of both the frozen vertices
  // and the selected tetrahedra. Raising the constrained ones to c + 1 separates them from the
  // rest, which stay at c.
  for (int t = 1; t <= m.nelem; ++t)
    if (intmat(1, t) > 0 && m.lelem[t - 1] >= c && iscst_(intmat, lpoib, vstamp, c, t)) m.lelem[t - 1] = c + 1;
  // The counter must follow the stamp just handed out, or the next marking would reuse c + 1 and
  // mix with these tetrahedra.
  m.stamp = c + 1;
  lb_quality(m, c + 1, stat);
}

void swapcst_(msh& m, Vec1<const int> tagvol, int* srfflags, int mlist, int& nlist, int* list, double presence,
              int& removed, int& ierr) {
  removed = 0;
  const Cols<const int> intmat(m.intmat, 4);
  // Used before and after the swaps, since these replace tetrahedra and leave the first list and
  // its marks out of date.
  auto collect = [&] {
    frocst_(m.nelem, intmat, Vec1<const int>(m.lpoib), Vec1<int>(m.pmark), Vec1<int>(m.lelem), m.stamp,
            Vec1<const int>(m.coltet), tagvol, mlist, nlist, list, ierr);
    if (ierr == 1) kline(" swapmovcst error");
    return ierr == 0;
  };
  if (!collect()) return;
  const int before = nlist;
  bool bad = false;
  // Higher stored values are worse. With a presence of -1.0 the bound is -0.5, so a tetrahedron of
  // quality 0 already counts as bad; an empty list leaves `bad` false and takes the skip below.
  for (int i = 0; i < nlist && !bad; ++i) bad = m.vele1[list[i] - 1] > 0.5 * presence;
  if (!bad) {
    kline(" Skipped constrained removal for lack of bad cst. elements.");
    ierr = -1;
    return;
  }
  const std::size_t n = std::size_t(std::max<int64_t>(m.nemax, 1));
  LbArray<int> lists;
  if (!lists.make(4 * n)) vardoa_memoryexit_();
  int counts[6] = {};
  // nlist and list serve as the front of the swap pass and may come back altered, which is why the
  // first count was saved in `before`.
  lb_swap(m, tagvol, srfflags, lists.get(), n, mlist, nlist, list, counts);
  if (!collect()) return;
  kprintf("  %d ---> %d constrained tetrahedra.\n", before, nlist);
  // Negative when the swaps created more constrained tetrahedra than they took away, so callers
  // test for a value above zero.
  removed = before - nlist;
}

void optim_prints_(msh& m, int ndom, Vec1<const int> tagvol, int nstat, double* stat, int mode) {
  const bool in = mode == 0;
  if (at(Vec1<const int>(m.iopt), Iopt::verbosity) >= 2) {
    lb_title("     ", in ? "           OPTIMIZATION INPUT          " : "           OPTIMIZATION OUTPUT          ");
    if (in)
      lb_debug(m, "dbg_optvol_in.meshb", "dbg_optvol_in.solb");
    else
      lb_debug(m, "dbg_optvol_out.meshb", "dbg_optvol_out.solb");
  }
  kline("   ");
  // Only the tetrahedra are stamped here; the length and quality tables need no frozen vertices.
  const int s = ++m.stamp;
  for (int t = 1; t <= m.nelem; ++t)
    if (lb_live(m, t) && lb_selected(m, ndom, tagvol, t)) m.lelem[t - 1] = s;
  lb_title("   ", in ? "           INITIAL LENGTH              " : "           FINAL LENGTH              ");
  std::vector<int> head;
  bool full = false;
  // The three length tables share this one edge list and differ in how they use lpoib: the first
  // ignores it, the other two sort the edges by it.
  const int nedge = marked_edges(m, s, head, full);
  if (full) kline("  ## WARNING: EDGE LIST FULL: THE LENGTH TABLES BELOW ARE INCOMPLETE ");
  const Cols<const double> coord(m.coord, 3), met(m.usrmet1, 6);
  const Cols<const int> edges(m.ledge, 2);
  histlenedg_(nedge, coord, met, edges, 1);
  lb_title("   ", in ? "           INITIAL LENGTH   (vol)           " : "           FINAL LENGTH      (vol)       ");
  histlenedgvol_(m.npoin, nedge, coord, met, edges, Vec1<const int>(m.lpoib), 1);
  lb_title("   ", in ? "           INITIAL LENGTH   (srf)           " : "           FINAL LENGTH      (srf)       ");
  histlenedgsrf_(m.npoin, nedge, coord, met, edges, Vec1<const int>(m.lpoib), 1);
  lb_title("     ", in ? "           INITIAL QUALITY              " : "           FINAL QUALITY              ");
  double local[8] = {};
  // The quality table fills eight entries, so a shorter stat is never passed on; it receives just
  // the worst value, and only if it has room for two.
  double* st = nstat >= 8 ? stat : local;
  lb_quality(m, s, st);
  if (st == local && nstat >= 2) stat[1] = local[1];
  if (in) return;
  lb_title("     ", "           FINAL QUALITY (constrained)  ");
  // The constrained table needs frozen vertices, which the stamping above did not set. Its
  // statistics go to `local`, so that stat keeps the figures of all selected tetrahedra; the worst
  // value was copied out of `local` before this overwrites it.
  lb_mark(m, tagvol);
  consthistelmqua_(m, local);
}

void am_optimvol_lbfgs_(msh& m, int ndom, Vec1<const int> tagvol_in, int nstat, double* stat, int nstat2,
                        double* stat2) {
  int iopt[kLbSlots] = {};
  double ropt[kLbSlots] = {};
  lbfgsopset_std_(kLbSlots, iopt, ropt);
  lbfgsopset_gtol_(kLbSlots, iopt, ropt, 0.01);
  lbfgsopset_ftol_(kLbSlots, iopt, ropt, 1e-5);
  lbfgsopset_ytol_(kLbSlots, iopt, ropt, 5e-5);
  lbfgsopset_doupdt_(kLbSlots, iopt, ropt, 1);
  lbfgsopset_iverb_(kLbSlots, iopt, ropt, 0);
  lbfgsopset_power_(kLbSlots, iopt, ropt, 6);
  lbfgsopset_maxit_(kLbSlots, iopt, ropt, 500);
  RunTimer timer;
  for (int i = 0; i < nstat; ++i) stat[i] = 0.0;
  for (int i = 0; i < nstat2; ++i) stat2[i] = 0.0;
  int swapst[6] = {}, smoost[6] = {};
  if (m.nelem <= 0) return;
  // The domain flags, one per domain (index 1 = domain 1).
  std::vector<int> flags(std::size_t(std::max(ndom, 0)) + 1, 0);
  // The copy is stored from zero and read through a view that counts from one, so domain 1 sits in
  // flags[0]. The extra entry keeps the vector non-empty when ndom is 0.
  for (int d = 1; d <= ndom; ++d) flags[std::size_t(d - 1)] = tagvol_in[d];
  const Vec1<const int> tagvol(flags.data());
  std::vector<int> srfflags(std::size_t(std::max(m.nsurf, 1)), 1);
  double qstat_local[8] = {};
  double* qstat = nstat >= 8 ? stat : qstat_local;

  int nsel = 0;
  for (int d = 1; d <= ndom; ++d)
    if (tagvol[d] == 1) {
      ++nsel;
      kprint(" domain ", d, " will be optimized ");
    }
  // Skips the cycles only: the compaction and the output tables at the end still run.
  if (nsel == 0) {
    kline("  ## WARNING: NO DOMAIN SET FOR OPTIMIZATION ");
    kline("  ... OPTIMIZATION SKIPPED ");
  } else {
    kline(" --------------------------------------- ");
    kline("|                                       |");
    kline("|         VOLUME OPTIMIZATION           |");
    kline("|                                       |");
    kline(" --------------------------------------- ");
    optim_prints_(m, ndom, tagvol, 8, qstat, 0);
    lb_title("   ", "           OPTIMIZING                   ");
    int swap = 1, smoo = 1;
    am_getvolswap_(0, m.iopt, m.dopt, swap);
    am_getvolsmoo_(0, m.iopt, m.dopt, smoo);
    double qswap = 0.0, qsmoo = 0.0;
    am_getvolswapqunchk_(0, m.iopt, m.dopt, qswap);
    am_getvolsmooqunchk_(0, m.iopt, m.dopt, qsmoo);
    // The values as first read are kept for the ordinary smoothing and swap passes, while the
    // defaults set below go into the options and into the threshold of the constrained phase.
    const double qswap0 = qswap, qsmoo0 = qsmoo;
    if (qswap <= 0.0) am_setvolswapqunchk_(0, m.iopt, m.dopt, qswap = 2.0);
    if (qsmoo < 0.0) am_setvolsmooqunchk_(0, m.iopt, m.dopt, qsmoo = 2.0);
    const int ne = m.nelem;
    const int mfront = std::max<int>(int(m.nwmax), 1);
    // The tetrahedron count must fit both npmax and the front list in m.ledg1; otherwise control
    // goes straight to the end phase.
    if (m.npmax >= ne && ne <= mfront) {
      const std::size_t T = std::size_t(std::max<int64_t>(m.nemax, 1)), P = std::size_t(std::max<int64_t>(m.npmax, 2));
      // The point banks are sized for half of npmax, and P is at least 2 so that half is never
      // zero. The coordinate and metric banks hold two sets of that size.
      const std::size_t half = P / 2;
      LbArray<int> blobdom, elim, leopt, lpopt, lconopt, germopt, estamp, cand, cstlist, lists;
      LbArray<double> xopt, metopt, qualopt, volopt, grad, diag, wopt, candq, work;
      // The chain stops at the first array that cannot be had, and those already made are freed
      // when they go out of scope.
      const bool ok = blobdom.make(T) && elim.make(std::max(P, T) + 2) && leopt.make(T) && lpopt.make(P) &&
                      lconopt.make(4 * T) && germopt.make(2 * half) && estamp.make(T) && cand.make(T) &&
                      cstlist.make(T) && lists.make(4 * T) && xopt.make(3 * 2 * half) && metopt.make(6 * 2 * half) &&
                      qualopt.make(2 * T) && volopt.make(2 * T) && grad.make(3 * half) && diag.make(3 * half) &&
                      wopt.make(T) && candq.make(T) && work.make(std::size_t(kLbMinWork));
      if (!ok) {
        kline("Could not allocate lBFGS arrays");
      } else {
        // blob and bk only view the arrays above, so they must not outlive them. blob also carries
        // its tetrahedron list from one iteration to the next, where the swap pass takes it up.
        BlobLists blob;
        blob.meopt = int(T), blob.mpopt = int(half);
        blob.leopt = Vec1<int>(leopt.get()), blob.lpopt = Vec1<int>(lpopt.get());
        blob.lconopt = Cols<int>(lconopt.get(), 4);
        BlobBanks bk;
        bk.mbank = int(half), bk.mbanke = int(T);
        bk.xopt = Cols<double>(xopt.get(), 3), bk.metopt = Cols<double>(metopt.get(), 6);
        bk.germopt = Vec1<int>(germopt.get());
        bk.volopt = Vec1<double>(volopt.get()), bk.qualopt = Vec1<double>(qualopt.get());
        bk.grad = Cols<double>(grad.get(), 3), bk.diag = diag.get();
        bk.nwork = kLbMinWork, bk.work = work.get();
        std::unique_ptr<MovVolWork> movwork;
        // Grows by 10 at the end of each cycle. The first cycle overrides it with 1, so the five
        // cycles work with 1, 15, 25, 35 and 45 blobs.
        int nblob_base = 5;
        double worst = qstat[1];
        for (int cycle = 1; cycle <= 5; ++cycle) {
          // a. Constrained tetrahedra.
          lb_title("                                        ", "   Breaking constrained elements        ");
          // The plain swap pass repeats as long as it removes something. Only when it stalls is
          // swapmovcst_ tried, and a success there starts the swaps again; the phase ends when
          // neither helps.
          for (;;) {
            int ncst = 0, removed = 0, ierr = 0;
            swapcst_(m, tagvol, srfflags.data(), int(T), ncst, cstlist.get(), -1.0, removed, ierr);
            // A full list ends the phase: its count says nothing of what was removed.
            if (ierr < 0 || ierr == 1) break;
            if (removed > 0) continue;
            // The treatment threshold on the stored scale, as every quality threshold of the options.
            const double tq = std::min(qsmoo, qswap);
            // A threshold below 1 is replaced by 2.0 before scaling: qsmoo 0 and qswap 2 give a
            // minimum of 0, hence 2.0 / kQualScale.
            swapmovcst_(m, tagvol, int(T), ncst, cstlist.get(), tq < 1.0 ? 2.0 / kQualScale : tq / kQualScale, -1.0,
                        removed, ierr);
            if (ierr < 0 || ierr == 1 || removed <= 0) break;
          }
          // The collecting passes above have drawn new stamps and changed tetrahedra, so the
          // frozen vertices are marked again before points are moved.
          lb_mark(m, tagvol);
          // b. L-BFGS moves of the worst blobs, alternating with swaps inside the last blobs.
          blob.neopt = 0;
          // Each round swaps inside the blobs left by the round before and then moves new ones.
          // The first round of a cycle has no blobs, since neopt was just cleared, and goes
          // directly to the moves.
          for (int it = 1;; ++it) {
            const double t0 = cpu_seconds();
            // Without this, a round that skips the swap pass would count the swaps of an earlier
            // one and miss the stopping test.
            std::fill(swapst, swapst + 6, 0);
            if (blob.neopt > 0) lb_swap(m, tagvol, srfflags.data(), lists.get(), T, int(T), blob.neopt,
                                        blob.leopt.data(), swapst);
            const double t1 = cpu_seconds(), t2 = t1;
            // The natural logarithm cut to an integer: a worst quality of 100 gives 4.6 and so
            // power 4, and a value from 1 up to 2.7 gives 0. `worst` is renewed only by the tables
            // between the phases, so the power stays the same throughout a cycle.
            const int pw = worst > 0.0 ? int(std::log(worst)) : 0;
            lbfgsopset_power_(kLbSlots, iopt, ropt, pw);
            int nblob = nblob_base;
            if (cycle == 1) {
              lbfgsopset_power_(kLbSlots, iopt, ropt, 1);
              nblob = 1;
            }
            kprint("-------------------------------------using power, nbalo", pw, nblob);
            MoveCounters counters(m);
            WalkRandom rng(1);
            const MoveBack mb = move_back(m, counters.back, rng);
            VolBack back;
            back.walk = mb.walk, back.logmet = mb.logmet, back.tstamp = mb.tstamp, back.fstamp = mb.fstamp;
            back.counter = mb.counter, back.rng = mb.rng;
            BlobMesh mesh;
            // The counts and views are taken from the record after the swap pass, so the mover
            // works on the mesh that pass left behind.
            mesh.np = m.npoin, mesh.ne = m.nelem;
            mesh.coord = Cols<double>(m.coord, 3), mesh.intmat = Cols<const int>(m.intmat, 4);
            mesh.met = Cols<double>(m.usrmet1, 6);
            mesh.vol = Vec1<double>(m.velem), mesh.qual = Vec1<double>(m.vele1), mesh.hgt = Vec1<double>(m.helem);
            mesh.germ = Vec1<int>(m.gerbk);
            WorstStepMesh w;
            w.mesh = &mesh, w.back = &back;
            w.esuel = Cols<const int>(m.esuel, 4);
            w.lpoib = Vec1<const int>(m.lpoib), w.base = Vec1<const int>(m.base);
            w.tagvol = tagvol, w.coltet = Vec1<const int>(m.coltet);
            w.cand = Vec1<int>(cand.get()), w.candq = Vec1<double>(candq.get());
            BlobStamps st;
            // The mover shares pmark and lelem with the record, and both go with the record's
            // counter; only estamp is an array of its own.
            st.vstamp = Vec1<int>(m.pmark), st.wstamp = Vec1<int>(m.lelem), st.estamp = Vec1<int>(estamp.get());
            st.counter = &counters.mesh;
            double avg = 0.0, dec = 0.0;
            int ierr = 0;
            opt_lbfgsworst_(kLbSlots, iopt, ropt, w, st, Vec1<int>(blobdom.get()), Vec1<int>(elim.get()), blob, bk,
                            Vec1<double>(wopt.get()), 0.5 * worst, nblob, avg, dec, ierr);
            // Must come before the next swap pass or lb_mark, which take their stamps from the
            // record and would otherwise repeat values the mover has used.
            counters.store(m);
            const double t3 = cpu_seconds();
            const int done = swapst[1] + swapst[2] + swapst[3];
            kprintf("    Iteration %4d      %10d swap performed %10d swap rejected %10d removed %10d smoothed \n", it,
                    done, swapst[0], swapst[5], blob.npopt);
            kprintf("average progress: %5.3f ; max Q decrease: %5.3f\n", avg, dec);
            kprintf("t(lBFGS) =       %5.2f s t(swap) =       %5.2f s\n", t3 - t2, t1 - t0);
            if (it >= 500) break;
            // The single-precision constant is slightly above 0.001 once widened. The loop ends
            // when no swap was done and both progress figures are below it, so a first round with
            // little progress ends it at once.
            const double tol = double(0.001f);
            if (done == 0 && avg < tol && dec < tol) break;
          }
          // c. Tables between the phases.
          int s = lb_mark(m, tagvol);
          lb_title("     ", "           lBFGS/swap out               ");
          worst = lb_quality(m, s, qstat);
          lb_title("     ", "           smoothing/swap in            ");
          worst = lb_quality(m, s, qstat);
          // d. The ordinary swap and smoothing passes.
          if (smoo != 0 || swap != 0) {
            // Built for nemax tetrahedra the first time smoothing is on, then reused by the later
            // cycles.
            if (smoo != 0 && !movwork) movwork = std::make_unique<MovVolWork>(int(m.nemax));
            MovVolWork* mw = movwork.get();
            std::unique_ptr<MovVolWork> none;
            // std_smoswap_ takes the work space by reference, so a run with swaps alone passes one
            // of size 1.
            if (!mw) mw = (none = std::make_unique<MovVolWork>(1)).get();
            // Set anew in every cycle, so each call starts with an empty front and the full pass
            // limit.
            int ifront = 1, nfront = 0, maxpass = 20;
            std_smoswap_(m, ndom, tagvol, srfflags.data(), *mw, ifront, mfront, nfront, m.ledg1, smoost, 0, swapst,
                         qsmoo0 / kQualScale, qswap0 / kQualScale, smoo, swap, maxpass);
          }
          // e. and f.
          s = lb_mark(m, tagvol);
          lb_title("     ", "           smoothing/swap out           ");
          worst = lb_quality(m, s, qstat);
          nblob_base += 10;
        }
      }
    }
  }
  // The end phase.
  am_cmpmshrec_(m);
  lb_mark(m, tagvol);
  optim_prints_(m, ndom, tagvol, 8, qstat, 1);
  if (qstat == qstat_local && nstat >= 2) stat[1] = qstat_local[1];
  {
    const int code = 2;
    fchrono2_(&code, &timer.h);
    char text[256];
    int len = int(sizeof text);
    // len goes in as the size of the buffer and comes back as the length of the text; the view is
    // built from it, with a negative length taken as empty.
    fchrono2_prttimes_(&timer.h, text, &len, long(sizeof text));
    kline(" ");
    kprint("  cpu volume optimization ", std::string_view(text, std::size_t(std::max(len, 0))));
    kline(" ");
  }
  kline("  ---------------------------------------");
  kline(" |                                       |");
  kline(" |         END VOLUME OPTIMIZATION       |");
  kline(" |                                       |");
  kline("  ---------------------------------------");
}
