/*
 * Improves the boundary triangles of the selected surfaces by alternating smoothing and edge swaps
 * until a pass changes nothing or the pass limit is reached. Selection is carried by stamps: the
 * chosen triangles get a fresh stamp value, and the length and quality tables look at that value
 * alone. The stamping is repeated after the final compaction, before the closing tables. A
 * separate routine turns the same selection into 0/1 flags and can clear those next to marked
 * tetrahedra.
 */
#include "kernel/optim/am_optimsrf.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kernel/optim/am_moveviews.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/optim/am_srfpass.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kPasses = 20;
const char* const kSep = " -------------------------------------- ";
const char* const kDashes = "  ---------------------------------------";
const char* const kBar = " |                                       |";

void box(const char* middle) {
  kline(kDashes);
  kline(kBar);
  kline(middle);
  kline(kBar);
  kline(kDashes);
}

void title(const char* text) {
  kline("   ");
  kline(kSep);
  kline(text);
  kline(kSep);
}

// A mesh or metric file that cannot be written is reported and the optimisation goes on.
void debug_dump(msh& m, const char* mesh, const char* met) {
  if (!gmfwrtmshgeo_(&m, mesh, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                     Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                     Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten(mesh);
  if (!gmfwrtmet_(met, 3, m.npoin, Cols<const double>(m.usrmet1, 6))) gmf_debug_unwritten(met);
}

// Stamps every live triangle of a selected surface with a fresh value of the record's counter.
int stamp_selection(msh& m, Vec1<const int> selected) {
  // A fresh value makes all older stamps in lface stale at once, so no clearing loop is needed.
  const int s = fresh_mesh_stamp(m);
  for (int f = 1; f <= m.nface; ++f) {
    const int r = m.lfasu[f - 1];
    // The first vertex of a triangle is positive while it is live. The range test on r must come
    // before selected[r], since a surface number outside 1..nsurf has no entry there.
    if (m.bface[std::size_t(f - 1) * 4] > 0 && r >= 1 && r <= m.nsurf && selected[r] == 1) m.lface[f - 1] = s;
  }
  return s;
}

// The edge-length table (with its statistics when stat is given) and the quality table of the
// stamped triangles.
void tables(msh& m, int stamp, const char* length_title, const char* quality_title, double* stat) {
  // An edge takes two integers in ledge, so nwmax entries hold nwmax / 2 edges.
  const int medge = std::max(m.nwmax / 2, 1);
  std::vector<int> head(std::size_t(std::max(m.npoin, 1)) + 1, 0);
  int nedge = 0, ierr = 0;
  getedgfr_famrk_(m.npoin, m.nface, medge, nedge, Cols<const int>(m.bface, 4), stamp, Vec1<const int>(m.lface),
                  Cols<int>(m.ledge, 2), Vec1<int>(head.data()), ierr);
  nedge = std::min(nedge, medge);
  title(length_title);
  if (stat)
    histlenedgstat_(nedge, Cols<const double>(m.coord, 3), Cols<const double>(m.usrmet1, 6),
                    Cols<const int>(m.ledge, 2), 1, stat);
  else
    histlenedg_(nedge, Cols<const double>(m.coord, 3), Cols<const double>(m.usrmet1, 6), Cols<const int>(m.ledge, 2),
                1);
  title(quality_title);
  histfacquamrk_(m.nface, Vec1<const double>(m.hface2), Cols<const int>(m.bface, 4), stamp, Vec1<const int>(m.lface));
}

}  // namespace

void am_optimsrf_(msh& m, Vec1<const int> selected, Vec1<const int> tagvol, SrfPassWork& w, double* qstat, int nqstat,
                  double* estat, int nestat) {
  RunTimer timer;
  std::fill(qstat, qstat + std::max(nqstat, 0), 0.0);
  std::fill(estat, estat + std::max(nestat, 0), 0.0);
  // The statistics are already zeroed here, so the caller reads zeros, not old values, when there
  // is no boundary.
  if (m.nface <= 0) return;
  const int verb = at(m.iopt, Iopt::verbosity);
  box(" |         SURFACE OPTIMIZATION          |");
  if (verb >= 2) {
    title("           SURFACE INPUT          ");
    debug_dump(m, "dbg_optsrf_in.meshb", "dbg_optsrf_in.solb");
  }
  // The swap pass takes the excluded surfaces.
  const int nsurf = std::max(m.nsurf, 0);
  // The extra entry keeps the array non-empty when there are no surfaces.
  std::vector<int> excluded(std::size_t(nsurf) + 1, 1);
  int nsel = 0;
  for (int r = 1; r <= nsurf; ++r) {
    // The sense is reversed for the swap pass: selected 1, 0, 1 becomes excluded 0, 1, 0. Any
    // value of selected other than 1 excludes the surface.
    excluded[std::size_t(r - 1)] = selected[r] == 1 ? 0 : 1;
    nsel += selected[r] == 1;
  }
  kline("   ");
  kprint(nsel, " surfaces selected for optimization ");
  if (nsel == 0) {
    kprint("  ## WARNING: NO DOMAIN SET FOR OPTIMIZATION ");
    kprint("  ... OPTIMIZATION SKIPPED ");
  } else {
    const int s = stamp_selection(m, selected);
    tables(m, s, "           INITIAL LENGTH              ", "           INITIAL QUALITY              ", nullptr);
    title("           OPTIMIZING                   ");
    double qsmo = 0.0, qswp = 0.0;
    int smo = 0, swp = 0;
    am_getsrfsmooqunchk_(0, m.iopt, m.dopt, qsmo);
    am_getsrfswapqunchk_(0, m.iopt, m.dopt, qswp);
    am_getsrfsmoo_(0, m.iopt, m.dopt, smo);
    am_getsrfswap_(0, m.iopt, m.dopt, swp);
    kprint(" dosmo ", smo, swp);
    // The defaults are written into dopt, not into qswp and qsmo, because the passes receive the
    // mesh record and not these locals. A threshold of exactly 0 is replaced for swaps but kept
    // for smoothing.
    if (qswp <= 0.0) am_setsrfswapqunchk_(0, m.iopt, m.dopt, 2.0);
    if (qsmo < 0.0) am_setsrfsmooqunchk_(0, m.iopt, m.dopt, 1.0);
    // Declared outside the loop so that both kinds of pass, and successive iterations, work on the
    // same front count.
    int nfront = 0;
    const Vec1<const int> excl(excluded.data());
    for (int pass = 1; pass <= kPasses; ++pass) {
      // Reset in each iteration: a pass that is switched off then counts as no change and cannot
      // keep the loop running.
      int moves = 0, swaps = 0, rejected = 0;
      if (smo != 0) {
        int result[20];
        am_movsrf_(m, selected, tagvol, w, nfront, result, 20);
        moves = result[0];
      }
      kprint(" global front ", nfront, " stat_move ", moves);
      kprint(" global front ", nfront);
      // The two switches differ for negative values: a negative smo still runs the smoothing, a
      // negative swp turns the swaps off.
      if (swp > 0) {
        int result[6];
        am_swpsrf_(m, excl, tagvol, w, nfront, result);
        swaps = result[0];
        rejected = result[1];
      }
      kprint(" global front ", nfront);
      kprintf("    Iteration %4d      %10d swap performed %10d swap rejected %10d smoothed \n", pass, swaps, rejected,
              moves);
      // Rejected swaps do not count as progress: 0 swaps, 12 rejected and 0 moves end the loop,
      // while a single move earns another iteration.
      if (swaps == 0 && moves == 0) break;
    }
  }
  // Runs even when no surface was selected, so the caller must expect renumbered entities whenever
  // the mesh has boundary triangles.
  am_cmpmshrec_(m);
  // The stamp taken before the passes no longer describes the selection once triangles have been
  // swapped and compacted, so the live ones are stamped anew.
  const int s = stamp_selection(m, selected);
  // The statistics need at least four entries; with a shorter estat the null pointer selects the
  // plain length table and the zeros set at the start remain.
  tables(m, s, "          FINAL LENGTH              ", "           FINAL QUALITY              ",
         nestat >= 4 ? estat : nullptr);
  if (verb >= 2) {
    title("           OPTIMIZATION OUTPUT          ");
    debug_dump(m, "dbg_optsrf_out.meshb", "dbg_optsrf_out.solb");
  }
  const int stop = 2;
  fchrono2_(&stop, &timer.h);
  char text[256];
  int len = int(sizeof text);
  fchrono2_prttimes_(&timer.h, text, &len, long(sizeof text));
  kline(" ");
  kprint("  cpu surface optimization ", std::string_view(text, std::size_t(std::max(len, 0))));
  kline(" ");
  box(" |        END SURFACE OPTIMIZATION       |");
}

// Works in two sweeps: the first writes every flag from the surface selection, the second only
// clears, so a triangle of an unselected surface can never gain a flag from a marked tetrahedron.
void am_rsttagsrf_(int iswitch, int nface, int nelem, Cols<const int> intmat, Cols<const int> esuel,
                   Vec1<const int> mark, Cols<const int> bface, Vec1<const int> lfasu, int nsurf,
                   Vec1<const int> selected, Vec1<int> flag) {
  for (int f = 1; f <= nface; ++f) {
    const int r = lfasu[f];
    flag[f] = bface(1, f) > 0 && r >= 1 && r <= nsurf && selected[r] == 1 ? 1 : 0;
  }
  if (iswitch <= 0) return;
  for (int t = 1; t <= nelem; ++t) {
    if (intmat(1, t) <= 0 || mark[t] <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      // A negative neighbour entry encodes a boundary triangle: -15 stands for triangle 15, whose
      // flag is cleared. Positive entries and 0 are passed over, and the bound keeps the index
      // within flag.
      const int g = esuel(k, t);
      if (g < 0 && -g <= nface) flag[-g] = 0;
    }
  }
}
