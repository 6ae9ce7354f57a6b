/*
 * Adapts the edges of a chosen set of boundary triangles, the front, by repeated cycles of
 * collapse, split, swap and smoothing. am_adapsurfmain_ gathers the front from one fixed surface
 * and calls am_adapsurffront_unused_, which runs the cycles through a FrontLoop and then reports.
 * A listing of long and short edges comes before each cycle, since the cycle works from those
 * lists. The stop flag is shared by reference across all of this and ends the loop once raised.
 */
#include "kernel/adapt/zub_hlfunc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/adapt/am_adapsurf.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/am_chrono.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The two length bounds are reciprocal, and halving an edge at the long bound gives the short one:
// 1.41421 / 2 = 0.70711. A split at the midpoint of a longer edge thus does not create edges that
// call for collapse, as long as the metric is constant along it.
constexpr double kFrontLong = 1.4142135623730951;
constexpr double kFrontShort = 0.7071067811865475;
constexpr double kFrontTol2 = 166.66666666666669;
constexpr double kTriScale = 0.28867513459481287;  // 1 / (2 sqrt(3)): stored to printed triangle quality
constexpr double kMaxShownQuality = 10000.0;
constexpr int kFrontSurface = 6;  // the surface of the test entry

// Holds references to the caller's mesh, lists, flags and stop, which must outlive it. The totals
// in tot and in the base's records add up over the cycles, so the summary covers the whole run.
struct FrontLoop : SrfCycleWork {
  msh* mesh;
  SrfEdgeMesh& m;
  int verb;
  Vec1<const int> tagsurf;
  Vec1<int> fxsurf;
  SrfEdgeLists& el;
  SrfFront& lists;
  int& stop;
  SrfCycleTotals tot;

  FrontLoop(msh* h, SrfEdgeMesh& em, int v, Vec1<const int> tags, Vec1<int> fx, SrfEdgeLists& e, SrfFront& l,
            int& st)
      : SrfCycleWork(kFrontCodes), mesh(h), m(em), verb(v), tagsurf(tags), fxsurf(fx), el(e), lists(l), stop(st) {
    // The per-code error counts are written through raw pointers into this object's own vectors; a
    // copy of the object would still count into the original's.
    col.ncode = ins.ncode = kFrontCodes;
    col.bycode = errcol.data();
    ins.bycode = errins.data();
  }

  // A state is built afresh for each listing or cycle, so it picks up the current mesh. Without a
  // dopt array the geometric tolerance is 0.8.
  SrfCycleState state(SrfFront* restriction) {
    return SrfCycleWork::state(mesh, m, tagsurf, Vec1<const int>(fxsurf.data()), verb,
                               m.dopt != nullptr ? at(m.dopt, Dopt::geoapp) : 0.8, el, restriction);
  }

  // The long and short edges of the front triangles (compacting the front).
  void list_front(int kind, int& nfront, int* front) {
    // The caller's array is wrapped, not copied: the listing shortens it in place and the new
    // length comes back through n1.
    SrfFront f{nfront, front, 0, nullptr};
    SrfCycleState s = state(&f);
    am_adapsurflist_(s, kind, kFrontLong, kFrontShort, stop);
    nfront = f.n1;
  }

  // The long and short edges of every accepted boundary triangle.
  void list_all(int kind) {
    // A count of zero makes the listing cover the whole boundary instead of a front. It is cleared
    // again afterwards so that the next cycle starts from empty lists, as the first one does.
    lists.n1 = 0;
    SrfCycleState s = state(&lists);
    am_adapsurflist_(s, kind, kFrontLong, kFrontShort, stop);
    lists.n1 = 0;
  }

  // One cycle of the enabled operators; the number of changes it made. A stop flag already raised
  // by the listing ends the cycle after the first of the collapse, split and swaps that runs.
  int cycle(int kind, bool split, bool collapse, bool swap, bool smooth) {
    // stop is left raised here, so the caller leaves its loop after this shortened cycle.
    if (stop == 1) {
      smooth = false;
      if (collapse) split = swap = false;
      else if (split) swap = false;
    }
    // The counters are running totals, so the cycle's share is a difference: 120 before and 135
    // after means 15 changes. Both sums must name the same four counters, or the loop's test for
    // zero changes fails.
    const int before = col.changes + ins.changes + tot.swapped + tot.moved;
    SrfCycleState s = state(&lists);
    int status = 0;
    am_adapsurffront_(s, kind, kFrontLong, kFrontShort, split, collapse, swap, smooth, -1, tot, status);
    if (status != 0) stop = 1;
    return col.changes + ins.changes + tot.swapped + tot.moved - before;
  }

  void histogram() { histfacqua_(m.cav.nface, Vec1<const double>(m.cav.facqua), Cols<const int>(m.cav.bface, 4)); }

  void error_block(const char* title, const std::vector<int>& t) {
    kline(title);
    // Codes count from 1 while the vector counts from 0; codes that did not occur are left out,
    // though the title is printed regardless.
    for (int e = 1; e <= kFrontCodes; ++e)
      if (t[std::size_t(e - 1)] > 0) kprint("    error ", e, ": ", t[std::size_t(e - 1)]);
  }

  void summary() {
    double v[5] = {}, area[2] = {}, qf[2] = {};
    am_prtqua_(m.cav.nelem, m.cav.nface, Cols<const int>(m.cav.intmat, 4), Cols<const int>(m.cav.bface, 4), 0,
               Vec1<const int>(nullptr), Vec1<const double>(m.cav.velem), Vec1<const double>(m.cav.vele1),
               Vec1<const double>(m.cav.helem), v[0], v[1], v[2], v[3], v[4], Vec1<const double>(m.cav.facare),
               Vec1<const double>(m.cav.facqua), area[0], area[1], qf[0], qf[1]);
    // With irep[3] = 150 and irep[0] = 200 this prints 75.00 %. The divisor is held at 1 or more,
    // so an empty count gives no division by zero.
    const double unit = 100.0 * double(irep[3]) / double(std::max(irep[0], 1));
    // A stored quality of 3.4641 prints as 1.0; the cap on the worst value keeps it within its
    // column.
    const double qmin = qf[0] * kTriScale, qmax = std::min(qf[1] * kTriScale, kMaxShownQuality);
    // Clamped at zero first, because a negative v[4] would print as NaN.
    const double height = std::sqrt(std::max(v[4], 0.0));
    if (verb < 1) return;
    kprintf("%10d inserted %10d removed  %10d swapped  %10d moved  unit %6.2f%%   quality%12.1f%12.1f  height %12.4E\n",
            tot.inserted, tot.removed, tot.swapped, tot.moved, unit, qmin, qmax, height);
    error_block("  --- insertion error ", errins);
    error_block("  --- collaspe error ", errcol);
    histogram();
    if (verb < 3) return;
    histogram();
    std::fflush(stdout);
    if (!gmfwrtmet_("surf.solb", 3, m.cav.npoin, Cols<const double>(m.cav.met, 6))) gmf_debug_unwritten("surf.solb");
    kprint(" ifea ", mesh != nullptr ? mesh->dim : 0);
    if (!gmfwrtmshgeo_(mesh, "surf.meshb", 3, m.cav.npoin, m.cav.nelem, m.cav.nface, Cols<const double>(m.cav.coord, 3),
                       Cols<const int>(m.cav.intmat, 4), Cols<const int>(m.cav.bface, 4), Vec1<const int>(m.cav.lfasu),
                       m.cav.nbpoi, Cols<const int>(m.cav.bconi, 6)))
      gmf_debug_unwritten("surf.meshb");
  }

  // Called on each way out of the loop routine, the refused kind included. At verbosity 1 or more
  // m.place.srf must be set, since it is dereferenced here.
  void end_reports() {
    if (verb < 1) return;
    am_rprtgeoapp_(m.cav.nface, Cols<const int>(m.cav.bface, 4), Vec1<const int>(m.cav.lfasu), 0,
                   Vec1<const int>(nullptr), m.boundary(), *m.place.srf);
    histogram();
  }
};

}  // namespace

// The loop itself, run by am_adapsurfmain_ in spite of its name. On return nfront and front hold
// the shortened front, and stop is 1 after a fatal condition.
void am_adapsurffront_unused_(msh* mesh, SrfEdgeMesh& m, int* iopt, int kind, double tol1, double& tol2, int doins,
                              int dorem, int dowsw, int domov, int& nfront, int* front, SrfFront& lists,
                              SrfEdgeLists& el, Vec1<const int> tagsurf, Vec1<int> fxsurf, int& stop) {
  finittime_();
  stop = 0;
  FrontLoop l(mesh, m, at(iopt, Iopt::verbosity), tagsurf, fxsurf, el, lists, stop);
  // The flags stay installed in the mesh after the return, so the storage of fxsurf must live as
  // long as m is used with them.
  m.cav.srfflag = fxsurf.data();
  if (kind == kFrontAllEdges) {
    kprint(" all edges are adapted (line and surface) ");
  } else if (kind == kFrontSurfaceEdges) {
    kprint(" only surface edges are adapted (line kept unchanged) ");
  } else if (kind == kFrontLineEdges) {
    kprint(" only lines edges are adapted  ");
  } else {
    // A refused kind leaves the mesh, the front and tol2 as they came, with stop at 0.
    kprint("  ## ERROR: INVALID TYPE : ADAPTATION SKIPPED ");
    kprint(" valid choices are  (0=all, 1=line, 2=surface only) ");
    l.end_reports();
    return;
  }
  kprint(nfront, " triangles in front ");
  kprint(" doins,dorem,dowsw,domov =  ", doins, dorem, dowsw, domov);
  kprint(" quality tolerances         ", tol2, tol1);
  // tol2 is replaced after the incoming value has been printed, so the log shows the caller's
  // number and the caller gets this constant back.
  tol2 = kFrontTol2;
  inimemspace_(m.cav.nbpoi, m.cav.npoin, m.cav.nelem, m.cav.nface, m.memspace);
  lists.n1 = 0;
  // The given front limits the first cycle's lists alone; later cycles list edges over the whole
  // boundary through list_all.
  l.list_front(kind, nfront, front);
  fchrono_();
  for (int cycles = 1;; ++cycles) {
    const int changes = l.cycle(kind, doins == 1, dorem == 1, dowsw == 1, domov == 1);
    // This exit skips the closing listing and the summary, so nfront keeps its value from the
    // first listing.
    if (stop == 1) {
      l.end_reports();
      return;
    }
    // At least one cycle runs. The loop ends at the first that changes nothing, or at the cap, and
    // in both cases before a further listing is made.
    if (changes == 0 || cycles >= kFrontCycles) break;
    l.list_all(kind);
  }
  kprint(" here ! ");
  // Brings the front up to date with the changed mesh, because am_adapsurfmain_ prints its length
  // and writes it to file.
  l.list_front(kind, nfront, front);
  l.summary();
  l.end_reports();
}

int am_adapsurfmain_(msh* mesh, SrfEdgeMesh& m, int* iopt, int nsurf, Vec1<const int> tagsurf, Vec1<int> fxsurf,
                     int* front, SrfFront& lists, SrfEdgeLists& el, int& stop) {
  const Cols<const int> tri(m.cav.bface, 4);
  int nfront = 0;
  // Takes live triangles (first vertex positive) of the test surface; the stored triangle numbers
  // count from 1.
  for (int f = 1; f <= m.cav.nface && nfront < m.cav.mface; ++f)
    if (tri(1, f) > 0 && m.cav.lfasu[f - 1] == kFrontSurface) front[nfront++] = f;
  const int nfacb = m.place.srf != nullptr ? m.place.srf->nfacb : 0;
  kprint("nfabk ", nfacb, m.cav.npoin, nsurf, 0, nfront, m.cav.nface);
  // Adapted surfaces are freed, while the others keep the caller's flag: tagsurf 1, 0 with fxsurf
  // 1, 1 gives fxsurf 0, 1.
  for (int r = 1; r <= nsurf; ++r)
    if (tagsurf[r] == 1) fxsurf[r] = 0;
  // Captures by reference, so the second call writes the counts and the front as the loop left
  // them.
  const auto write_front = [&] {
    std::fflush(stdout);
    if (!gmfwrtmshfrosurf_("front.meshb", 3, m.cav.npoin, m.cav.nface, Cols<const double>(m.cav.coord, 3), tri,
                           Vec1<const int>(m.cav.lfasu), nfront, Vec1<const int>(front)))
      gmf_debug_unwritten("front.meshb");
    bystep_();
  };
  write_front();
  double tol2 = 0.0;
  // Surface edges alone, with insertion, removal and swaps on and point moves off. tol2 is a local
  // whose returned value is dropped.
  am_adapsurffront_unused_(mesh, m, iopt, kFrontSurfaceEdges, 0.0, tol2, 1, 1, 1, 0, nfront, front, lists, el, tagsurf,
                           fxsurf, stop);
  kprint(" new number of faces for surface iref ", nfront);
  write_front();
  return stop == 1 ? 1 : 0;
}
