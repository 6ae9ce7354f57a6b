#include "kernel/optim/am_optimvol.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/optim/am_movvol.hpp"
#include "kernel/optim/am_moveviews.hpp"
#include "kernel/optim/am_reinsopt.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Normalised smoothing thresholds: the bad tetrahedra (the pass threshold when none is set) and the
// fair ones the first pass of a whole-mesh optimisation takes as well (mean ratio below about 0.76).
constexpr double kBadSmoothing = 2.0;
constexpr double kFirstSmoothing = 1.5;

const char* const kSep = " -------------------------------------- ";

void banner(const char* middle) {
  kline("  ---------------------------------------");
  kline(" |                                       |");
  kline(middle);
  kline(" |                                       |");
  kline("  ---------------------------------------");
}

void title(const char* lead, const char* text) {
  kline(lead);
  kline(kSep);
  kline(text);
  kline(kSep);
}

// Marks with a fresh stamp every live tetrahedron of a selected domain; returns the stamp, and in
// `all` whether every live tetrahedron is marked.
int mark_selection(msh& m, int ndom, Vec1<const int> tagvol, bool* all = nullptr) {
  const int s = fresh_mesh_stamp(m);
  const Cols<const int> intmat(m.intmat, 4);
  bool every = true;
  for (int t = 1; t <= m.nelem; ++t) {
    if (intmat(1, t) <= 0) continue;
    const int d = m.coltet[t - 1];
    if (d >= 1 && d <= ndom && tagvol[d] == 1) m.lelem[t - 1] = s;
    else every = false;
  }
  if (all) *all = every;
  return s;
}

// Edge-length table of the marked tetrahedra, with or without its statistics; returns the number
// of edges listed, 0 when the list was full.
int length_table(msh& m, int stamp, std::vector<int>& head, double* stat) {
  bool full = false;
  const int nedge = marked_edges(m, stamp, head, full);
  if (stat)
    histlenedgstat_(nedge, Cols<const double>(m.coord, 3), Cols<const double>(m.usrmet1, 6),
                    Cols<const int>(m.ledge, 2), 1, stat);
  else
    histlenedg_(nedge, Cols<const double>(m.coord, 3), Cols<const double>(m.usrmet1, 6), Cols<const int>(m.ledge, 2),
                1);
  return full ? 0 : nedge;
}

void quality_table(msh& m, int stamp, double* stat) {
  double local[8] = {};
  histelmquamrk_(m.nelem, Vec1<const double>(m.velem), Vec1<const double>(m.vele1), Vec1<const double>(m.helem),
                 Cols<const int>(m.intmat, 4), stamp, Vec1<const int>(m.lelem), stat ? stat : local);
}

void debug_dump(msh& m, const char* mesh, const char* met) {
  if (!gmfwrtmshgeo_(&m, mesh, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                     Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten(mesh);
  if (!gmfwrtmet_(met, 3, m.npoin, Cols<const double>(m.usrmet1, 6))) gmf_debug_unwritten(met);
}

// Work lists of the swap pass, one entry per tetrahedron of the capacity (mapped lazily: only the
// part a run reaches is touched).
struct SwapLists {
  explicit SwapLists(int melem) : n(std::size_t(std::max(melem, 1))) {
    for (int*& p : lists) p = static_cast<int*>(std::calloc(n, sizeof(int)));
    for (int* p : lists)
      if (!p) vardoa_memoryexit_();
  }
  ~SwapLists() {
    for (int* p : lists) std::free(p);
  }
  SwapLists(const SwapLists&) = delete;
  SwapLists& operator=(const SwapLists&) = delete;
  std::size_t n;
  int* lists[4] = {};  // holes, marks, two pools
};

// The swap pass over the front list: swaps, rejections and removals in counts (six entries). The
// swaps keep the adapted lengths (keeplen 1), with the allowance for slivers (2) in the
// re-optimisation after the late mend.
void swap_pass(msh& m, Vec1<const int> tagvol, int* srfflags, int mfront, int& nfront, int* front, int& fmark,
               int* counts, SwapLists& w, int keeplen) {
  am_swapvol_(&m, 0, m.iopt, m.dopt, 3, 4, 6, 5, m.npmax, m.nemax, m.nfamax, 0, m.npoin, m.nelem, m.nface, m.nbpoi,
              m.coord, m.intmat, m.esuel, m.bface, m.lfasu, m.fsufa, m.bconi, m.bconr, srfflags, nullptr, nullptr,
              nullptr, tagvol.data(), m.lpoib, m.base, nullptr, m.pmark, m.lelem, m.lface, m.stamp, m.usrmet1,
              m.velem, m.vele1, m.helem, m.hface1, m.hface2, nullptr, m.coltet, 0, w.lists[0], w.lists[1],
              w.lists[2], w.lists[3], 1, mfront, nfront, front, 0, counts, keeplen, &fmark);
}

// Adds the wall time of its scope to a total.
class PassClock {
 public:
  explicit PassClock(double& total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~PassClock() { total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  PassClock(const PassClock&) = delete;
  PassClock& operator=(const PassClock&) = delete;

 private:
  double& total_;
  std::chrono::steady_clock::time_point start_;
};

bool live(const msh& m, int t) { return t >= 1 && t <= m.nelem && m.intmat[std::size_t(t - 1) * 4] > 0; }

bool selected(const msh& m, int ndom, Vec1<const int> tagvol, int t) {
  const int d = m.coltet[t - 1];
  return d >= 1 && d <= ndom && tagvol[d] == 1;
}

}  // namespace

void am_cmpmshrec_(msh& m) {
  StampCounter c = mesh_counter(m);
  CompactArrays a{Cols<double>(m.coord, 3),
                  Cols<int>(m.intmat, 4),
                  Cols<int>(m.esuel, 4),
                  Cols<int>(m.bface, 4),
                  Cols<int>(m.fsufa, 4),
                  Vec1<int>(m.lfasu),
                  Vec1<int>(m.lpoib),
                  Cols<int>(m.bconi, 6),
                  Cols<double>(m.bconr, 5),
                  Vec1<int>(m.lpoin),
                  Vec1<int>(m.pmark),
                  Vec1<int>(m.lelem),
                  Vec1<int>(m.lface),
                  Vec1<int>(m.base),
                  Vec1<int>(m.colpoi),
                  Vec1<int>(m.coltet),
                  Cols<double>(m.usrmet1, 6),
                  Vec1<double>(m.velem),
                  Vec1<double>(m.vele1),
                  Vec1<double>(m.helem),
                  Vec1<double>(m.hface1),
                  Vec1<double>(m.hface2),
                  Vec1<int>(m.ledge),
                  Vec1<int>(m.gerbk)};
  cmpmsh4_(Vec1<const int>(m.iopt), m.efr, TopoChecks{}, m.npoin, m.nbpoi, m.nelem, m.nface, a, c);
  m.stamp = c.value;
}

void am_optimvol_(msh& m, int ndom, Vec1<const int> tagvol, OptimStats& stats, const RefBook* book, int nseed) {
  RunTimer timer;
  stats = OptimStats{};
  const PassClock whole(stats.seconds[3]);
  int swapst[6] = {}, smoost[6] = {}, reinst[6] = {};
  if (m.nelem <= 0) return;
  const Vec1<const int> iopt(m.iopt);
  const int verb = at(iopt, Iopt::verbosity);
  std::vector<int> srfflags(std::size_t(std::max(m.nsurf, 1)), 1);
  std::vector<int> head;

  banner(" |         VOLUME OPTIMIZATION           |");
  if (verb >= 2) {
    title("     ", "           OPTIMIZATION INPUT          ");
    debug_dump(m, "dbg_optvol_in.meshb", "dbg_optvol_in.solb");
  }
  kline("   ");
  int nsel = 0;
  for (int d = 1; d <= ndom; ++d) {
    if (tagvol[d] != 1) continue;
    ++nsel;
    int ref = 0, ierr = 0;
    zub_getmapdomn_(book, &d, ref, ierr);
    kprint(" domain ", book && ierr == 0 ? ref : d, " will be optimized ");
  }
  if (nsel == 0) {
    kline("  ## WARNING: NO DOMAIN SET FOR OPTIMIZATION ");
    kline("  ... OPTIMIZATION SKIPPED ");
  } else {
    // A re-optimisation from seeds follows a whole-mesh one whose final tables differ from its
    // initial ones only around the seeds: it skips them, whose edge list costs as much as the
    // passes it runs.
    if (nseed < 0) {
      const int s0 = mark_selection(m, ndom, tagvol);
      title("   ", "           INITIAL LENGTH              ");
      length_table(m, s0, head, nullptr);
      title("     ", "           INITIAL QUALITY              ");
      quality_table(m, s0, nullptr);
    }
    title("   ", "           OPTIMIZING                   ");

    double qsmoo = 0.0, qswap = 0.0;
    am_getvolsmooqunchk_(0, m.iopt, m.dopt, qsmoo);
    am_getvolswapqunchk_(0, m.iopt, m.dopt, qswap);
    const double thr0 = std::min(qsmoo, qswap) / kQualScale;
    // Without a smoothing threshold of the user's, the first pass of a whole-mesh optimisation
    // smooths the fair tetrahedra too (kFirstSmoothing); the later passes keep to the bad ones.
    const bool first_fine = qsmoo < 1.0 && nseed < 0;
    const double qsmoo_run = qsmoo < 0.0 ? kBadSmoothing : qsmoo;
    if (qsmoo < 0.0) am_setvolsmooqunchk_(0, m.iopt, m.dopt, kBadSmoothing);
    if (qswap <= 0.0) am_setvolswapqunchk_(0, m.iopt, m.dopt, 2.0);
    int smoo = 0, swap = 0, reins = 0;
    am_getvolsmoo_(0, m.iopt, m.dopt, smoo);
    am_getvolswap_(0, m.iopt, m.dopt, swap);
    am_getvolreinsert_(0, m.iopt, m.dopt, reins);

    // The front list lives in the work list ledg1; the pass's own entries follow its mark.
    const int mfront = std::max(m.nwmax, 1);
    int* front = m.ledg1;
    int nfront = 0;
    if (nseed >= 0) {
      // the seeds are filtered in place
      for (int i = 0; i < std::min(nseed, mfront); ++i) {
        const int t = front[i];
        if (live(m, t) && selected(m, ndom, tagvol, t) && m.vele1[t - 1] > thr0) front[nfront++] = t;
      }
    } else {
      for (int t = 1; t <= m.nelem && nfront < mfront; ++t)
        if (live(m, t) && selected(m, ndom, tagvol, t) && m.vele1[t - 1] > thr0) front[nfront++] = t;
    }
    int fmark = nfront;
    SwapLists lists(m.nemax);
    const std::unique_ptr<MovVolWork> smoothing = smoo != 0 ? std::make_unique<MovVolWork>(m.nemax) : nullptr;
    // Wall points slide only where the run remeshes the surface: an optimisation alone keeps the
    // boundary as it was given.
    if (smoothing)
      smoothing->slide_walls = at(iopt, Iopt::surface_adaptation) >= 1 && at(iopt, Iopt::optimisation_only) != 1;

    for (int pass = 1; pass <= 20; ++pass) {
      if (reins != 0 && m.nelem > 0) {
        const PassClock clock(stats.seconds[0]);
        am_getvolswap_(0, m.iopt, m.dopt, swap);
        if (swap > 0)
          am_reinsopt_(m, tagvol, 1, mfront, nfront, front, int(lists.n), lists.lists[2], lists.lists[3], reinst,
                       &fmark);
      }
      std::fill(swapst, swapst + 6, 0);
      std::fill(smoost, smoost + 6, 0);
      if (swap != 0) {
        const PassClock clock(stats.seconds[1]);
        swap_pass(m, tagvol, srfflags.data(), mfront, nfront, front, fmark, swapst, lists, nseed >= 0 ? 2 : 1);
      }
      // Drop the entries that are no longer live, moving the mark with them.
      cmparray1_(m.nelem, fmark, nfront, Cols<const int>(m.intmat, 4), Vec1<int>(front));
      if (smoo != 0) {
        const PassClock clock(stats.seconds[2]);
        const bool fine = first_fine && pass == 1;
        if (fine) {
          am_setvolsmooqunchk_(0, m.iopt, m.dopt, kFirstSmoothing);
          smoothing->resweep = kBadSmoothing / kQualScale;
        }
        am_movvol_(m, ndom, tagvol, *smoothing, 1, mfront, nfront, front, smoost);
        if (fine) {
          am_setvolsmooqunchk_(0, m.iopt, m.dopt, qsmoo_run);
          smoothing->resweep = 0.0;
        }
      }
      // The next front: the live entries appended during the pass, each once.
      {
        StampCounter stamp = mesh_counter(m);
        cmparrayidx_(m.nelem, fmark, nfront, Cols<const int>(m.intmat, 4), stamp, Vec1<int>(m.lelem),
                     Vec1<int>(front));
        m.stamp = stamp.value;
        fmark = nfront;
      }
      const int done = swapst[1] + swapst[2] + swapst[3];
      kprintf("    Iteration %4d      %10d swap performed %10d swap rejected %10d removed %10d smoothed \n", pass,
              done, swapst[0], swapst[5], smoost[0]);
      if (done == 0 && smoost[0] == 0) break;
    }
  }
  am_cmpmshrec_(m);
  bool every = false;
  const int s1 = mark_selection(m, ndom, tagvol, &every);
  title("   ", "          FINAL LENGTH              ");
  const int listed = length_table(m, s1, head, stats.length);
  if (every) stats.listed_edges = listed;
  title("     ", "           FINAL QUALITY              ");
  quality_table(m, s1, stats.quality);
  if (verb >= 2) {
    title("     ", "           OPTIMIZATION OUTPUT          ");
    debug_dump(m, "dbg_optvol_out.meshb", "dbg_optvol_out.solb");
  }
  {
    const int code = 2;
    fchrono2_(&code, &timer.h);
    char text[256];
    int len = int(sizeof text);
    fchrono2_prttimes_(&timer.h, text, &len, long(sizeof text));
    kline(" ");
    kprint("  cpu volume optimization ", std::string_view(text, std::size_t(std::max(len, 0))));
    kline(" ");
  }
  banner(" |         END VOLUME OPTIMIZATION       |");
}

int marked_edges(msh& m, int stamp, std::vector<int>& head, bool& full) {
  const int medge = std::max(m.nwmax / 2, 1);
  int nedge = 0, ierr = 0;
  head.assign(std::size_t(std::max(m.npoin, 1)) + 1, 0);
  getedge3_elvomrk_(m.npoin, m.nelem, medge, nedge, Cols<const int>(m.intmat, 4), Vec1<const int>(m.lelem), stamp,
                    Cols<int>(m.ledge, 2), Vec1<int>(head.data()), ierr);
  full = ierr != 0;
  if (full) {
    // A full list is left as chains from each vertex's head.
    Cols<int> ledge(m.ledge, 2);
    for (int v = 1; v <= m.npoin; ++v)
      for (int e = head[std::size_t(v - 1)]; e != 0;) {
        const int next = ledge(1, e);
        ledge(1, e) = v;
        e = next;
      }
  }
  return std::min(nedge, medge);
}
