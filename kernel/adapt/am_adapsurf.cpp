/*
 * Drives the surface adaptation with edge lists and a front of triangles. A front is selected, its
 * long and short edges are listed, and a cycle loop applies collapses, splits and swaps, recording
 * the triangles they touch for the next listing. Driver takes this through the phases, then
 * smoothing, geometric swaps and closing splits, and compacts the mesh even when the adaptation is
 * skipped. Counters accumulate in SrfCycleWork, which hands out pointers to them in a
 * SrfCycleState, and failures end up in one status flag held by reference.
 */
#include "kernel/adapt/am_adapsurf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/surface/am_srfsmoo.hpp"
#include "kernel/surface/am_srfswap.hpp"
#include "kernel/surface/am_testbdry.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

SrfCycleWork::SrfCycleWork(int ncodes)
    : errins(std::size_t(ncodes), 0),
      errcol(std::size_t(ncodes), 0),
      errswp(std::size_t(ncodes), 0),
      ops(std::make_unique<SrfEdgeWork>()),
      swaps(std::make_unique<FaceSwapWork>()) {}

// Defined here rather than in the header because unique_ptr needs the complete FaceSwapWork where
// it destroys it, and the header itself declares that struct only forward.
SrfCycleWork::~SrfCycleWork() = default;

// The result is a view: it points into this object and at the arguments, so it must not outlive
// them. Counters are reached by pointer, so two views made from the same work add to the same
// counts. The default null front is no valid choice for the lister or the cycle loop, which both
// dereference it.
SrfCycleState SrfCycleWork::state(msh* mesh, SrfEdgeMesh& m, Vec1<const int> tagsurf, Vec1<const int> fxsurf,
                                  int verb, double geo, SrfEdgeLists& el, SrfFront* front) {
  SrfCycleState s;
  s.mesh = mesh;
  s.m = &m;
  s.insiopt = insiopt;
  s.insropt = insropt;
  s.tagsurf = tagsurf;
  s.fxsurf = fxsurf;
  s.verb = verb;
  s.geo = geo;
  s.el = &el;
  s.front = front;
  s.ops = ops.get();
  s.swaps = swaps.get();
  s.col = &col;
  s.ins = &ins;
  s.nswap = &nswap;
  s.nswrej = &nswrej;
  s.swperr = SrfErrTable{int(errswp.size()), errswp.data()};
  s.irep = irep;
  s.rrep = rrep;
  return s;
}

namespace {

constexpr int kInsDum = 0;
constexpr int kCavityNeighbours = 128;  // border vertices of a cavity listed by the length filter
// The edges the closing splits look at: those longer than the unit in the metric. By the chord rule
// a shorter edge sags less than the tolerance the metric was built from; the closing splits take,
// among the longer ones, those whose sag is beyond it (the metric interpolated over coarse facets
// of a curved wall is a few per cent loose, and the long bound is further than the unit).
constexpr double kClosingLong = 1.0;
constexpr double kFaceScale = 0.28867513459481287;  // 1 / (2 sqrt(3)): stored to printed triangle quality

// ---- proximity tests of the new points

bool near_feature(const SrfEdgeMesh& m, int p, int n, const int* list) {
  // The three tests return the ok flag, which starts true and is left for the callee to clear, so
  // true stands for a point that passes, not for one that is near.
  bool ok = true;
  testonedbdrylst_(m.cav.mesh, Cols<const double>(m.cav.coord, 3), Cols<const double>(m.cav.met, 6),
                   Cols<const int>(m.cav.bface, 4), p, n, Vec1<const int>(list), ok);
  return ok;
}

bool near_cavity(SrfEdgeMesh& m, int p, int n, const int* lfac) {
  // Local room for the listed vertices; its size goes along as the capacity. The list is dropped
  // on return and just the verdict is kept.
  int voi[kCavityNeighbours];
  int nvoi = 0;
  bool ok = true;
  srfop::Marks marks(m);
  filterlenvoi_(p, n, Vec1<const int>(lfac), Cols<const int>(m.cav.bface, 4), Cols<const int>(m.cav.fsufa, 4),
                Cols<const double>(m.cav.coord, 3), Cols<const double>(m.cav.met, 6), marks.counter(),
                Vec1<int>(m.cav.pmark), Vec1<int>(m.cav.lface), kCavityNeighbours, nvoi, Vec1<int>(voi), ok);
  return ok;
}

bool near_line(const SrfEdgeMesh& m, int p, int n, const int* edges) {
  bool ok = true;
  filterlenlin_(p, n, Cols<const int>(edges, 2), Cols<const double>(m.cav.coord, 3), Cols<const double>(m.cav.met, 6),
                ok);
  return ok;
}

// ---- the driver's state

struct Driver : SrfCycleWork {
  Driver(msh* h, int* io, SrfEdgeMesh& em, int ns, Vec1<const int> tags, Vec1<int> fx, SrfEdgeLists& lists,
         SrfFront& fr, int& st)
      : SrfCycleWork(kAdapCodes), mesh(h), iopt(io), m(em), nsurf(ns), tagsurf(tags), fxsurf(fx), el(lists), front(fr), status(st) {}
  msh* mesh;
  int* iopt;
  SrfEdgeMesh& m;
  int nsurf;
  Vec1<const int> tagsurf;
  Vec1<int> fxsurf;
  SrfEdgeLists& el;
  SrfFront& front;
  // Bound to the caller's status, so a 1 written in a phase is what am_adapsurf_ tests at the end.
  int& status;
  int verb = 0;
  double htar2 = -1.0, geo = 0.8;
  SrfCycleTotals tot;

  Cols<const int> bface() const { return Cols<const int>(m.cav.bface, 4); }

  // The lister mode: 2 without line adaptation, 1 with lines only, else 0.
  int mode() const { return at(iopt, Iopt::line_adaptation) < 1 ? 2 : at(iopt, Iopt::lines_only) == 1 ? 1 : 0; }

  // The triangles of the adapted surfaces and domains (with `lines`, those with a corner or a line
  // point) into the first front list.
  void select(bool lines) {
    const Cols<const int> tri = bface();
    const Cols<const int> fsu(m.cav.fsufa, 4), bconi(m.cav.bconi, 6);
    front.n1 = 0;
    // A side without a tetrahedron (t <= 0) counts as adapted, so a triangle on the outer skin
    // depends on its one real neighbour. Tetrahedra are numbered from 1, hence the t - 1.
    auto adapted_domain = [&](int t) { return t <= 0 || m.tagvol[m.cav.coltet[t - 1]] == 1; };
    for (int f = 1; f <= m.cav.nface; ++f) {
      // A first vertex of 0 or less marks a triangle slot that is not in use.
      if (tri(1, f) <= 0) continue;
      const int r = m.cav.lfasu[f - 1];
      if (r < 1 || r > nsurf || tagsurf[r] != 1) continue;
      if (lines) {
        bool touch = false;
        for (int k = 1; k <= 3; ++k) {
          // lpoib gives a vertex's index among the boundary points, 0 or less when it has none.
          // That must be tested before bconi is read, since the index selects its column.
          const int ib = m.cav.lpoib[tri(k, f) - 1];
          touch = touch || (ib > 0 && bconi(4, ib) < 2);
        }
        if (!touch) continue;
      }
      // Both sides must pass: a triangle between an adapted and an unadapted domain stays out of
      // the front.
      if (!adapted_domain(tri(4, f)) || !adapted_domain(fsu(4, f))) continue;
      front.l1[front.n1++] = f;
    }
  }

  // The state the cycles share.
  SrfCycleState state() {
    return SrfCycleWork::state(mesh, m, tagsurf, Vec1<const int>(fxsurf.data()), verb, geo, el, &front);
  }

  void list_edges(int mode) {
    SrfCycleState s = state();
    am_adapsurflist_(s, mode, kAdapLong, kAdapShort, status);
  }

  // The cycles of one phase.
  void cycles(int mode, bool collapse, bool split, bool swap) {
    SrfCycleState s = state();
    // The loop takes split before collapse, the reverse of this method's own order. For example
    // cycles(mode, true, false, true) arrives as split false, collapse true, swap true; the last
    // false keeps smoothing out of the phases.
    am_adapsurffront_(s, mode, kAdapLong, kAdapShort, split, collapse, swap, false, kAdapCycles, tot, status);
  }

  void banner(const char* text) {
    kline(" ");
    kline(text);
    kline(" ");
  }

  void phases() {
    // Phase 1: collapses.
    if (at(iopt, Iopt::surface_collapse_phase) == 1) {
      if (verb > 0) banner("                               ** PHASE 1.  ");
      select(mode() == 1);
      list_edges(mode());
      // The selection has served its purpose once the edges are listed. Emptying it lets the
      // operators fill the front with the triangles they touch; otherwise the next cycle would
      // list the whole selection again.
      front.n1 = 0;
      cycles(mode(), true, false, true);
    } else if (verb > 0) {
      kline(" ");
      kline("                               ** PHASE 1. SKIPPED ");
    }
    // Phase 2: splits on the triangles at the lines.
    if (at(iopt, Iopt::surface_split_phases) == 1 && mode() != 2) {
      if (verb > 0) banner("                               ** PHASE 2.  ");
      // iopt belongs to the caller and mode() reads it, so the flag is forced to 1 for this phase
      // only. Without the restore, a run with the flag at 0 would go into phase 3 in mode 1
      // instead of 0, and am_adapsurf_ would then skip the smoothing and the later stages.
      const int saved = at(iopt, Iopt::lines_only);
      at(iopt, Iopt::lines_only) = 1;
      select(true);
      list_edges(1);
      front.n1 = 0;
      cycles(1, false, true, true);
      at(iopt, Iopt::lines_only) = saved;
    } else if (verb > 0) {
      kline(" ");
      kline("                               ** PHASE 2. SKIPPED  ");
    }
    // Phase 3: splits everywhere.
    if (at(iopt, Iopt::surface_split_phases) == 1) {
      if (verb > 0) banner("                               ** PHASE 3.  ");
      select(mode() == 1);
      list_edges(mode());
      front.n1 = 0;
      cycles(mode(), false, true, true);
    } else if (verb > 0) {
      kline(" ");
      kline("                               ** PHASE 3. SKIPPED  ");
    }
  }

  // With the chord tolerance ("-geotol" t > 0, eps = min(1, t^2), lowered by an angular tolerance
  // as the surface metric lowers it), the splits of the curved-wall edges that sag beyond eps R at
  // their middle, on the surface the background's fits describe: the smoothing and the geometric
  // swaps after the last splits left a sphere a few edges 1.46 to 1.56 long in the metric, sagging
  // up to 1.08 eps R, and the splits had refused some of them for a middle near a feature or a
  // crowded cavity. These splits run after the last move and swap, and take such an edge whatever
  // those filters say; flat walls and runs without the tolerance are left as they are.
  void closing_splits(const double* dopt) {
    const double t = at(dopt, Dopt::geometric_tolerance), a = at(dopt, Dopt::angular_tolerance);
    // Written as a negated test so that a NaN tolerance leaves here too, along with zero and
    // negative ones.
    if (!(t > 0.0)) return;
    double eps = std::min(1.0, t * t);
    // The angle is in degrees. With t = 0.1 and a = 10, eps starts at 0.01, the angular bound is
    // 0.25 * (1 - 0.98482), about 0.0038, and the smaller value wins.
    if (a > 0.0) eps = std::min(eps, 0.25 * (1.0 - std::fabs(std::cos(3.14 * a / 180.0))));
    if (verb > 0) banner("                               ** CLOSING SPLITS  ");
    select(mode() == 1);
    SrfCycleState s = state();
    // The lower long bound is given here and again to the cycle loop, because the loop lists anew
    // after each cycle that goes on and must keep to the same bound.
    am_adapsurflist_(s, mode(), kClosingLong, kAdapShort, status);
    front.n1 = 0;
    // Set just around these splits and put back to 0 afterwards, so that the chord criterion does
    // not stay on in the mesh record for later users of it.
    m.chord_eps = eps;
    am_adapsurffront_(s, mode(), kClosingLong, kAdapShort, true, false, false, false, kAdapCycles, tot, status);
    m.chord_eps = 0.0;
  }

  void error_table(const char* title, const std::vector<int>& t) {
    kline(title);
    for (int e = 1; e <= kAdapCodes; ++e)
      if (t[std::size_t(e - 1)] > 0) kprint("    error ", e, ": ", t[std::size_t(e - 1)]);
  }

  void statistics() {
    // A fresh listing over the selected triangles: the last one made by the cycles covered just
    // the triangles they had touched, so its irep counts would not describe the whole adapted
    // surface.
    select(mode() == 1);
    list_edges(mode());
    front.n1 = 0;
    double v[6] = {}, area[2] = {}, qf[2] = {};
    am_prtqua_(m.cav.nelem, m.cav.nface, Cols<const int>(m.cav.intmat, 4), bface(), 0, Vec1<const int>(nullptr),
               Vec1<const double>(m.cav.velem), Vec1<const double>(m.cav.vele1), Vec1<const double>(m.cav.helem), v[0],
               v[1], v[2], v[3], v[4], Vec1<const double>(m.cav.facare), Vec1<const double>(m.cav.facqua), area[0],
               area[1], qf[0], qf[1]);
    if (verb <= 0) return;
    kline(" ");
    // Share of near-unit edges among those measured: 950 of 1000 gives 95.00%. The max avoids a
    // division by zero when no edge was measured.
    const double unit = 100.0 * double(irep[3]) / double(std::max(irep[0], 1));
    // The scale turns a stored quality of 3.4641 into a printed 1.0. The second value is capped at
    // 10000 to fit its column, and the height is clamped at 0 before the root to avoid a NaN. The
    // totals are those of the phases; the later stages have not run yet.
    kprintf("%10d inserted %10d removed  %10d swapped  %10d moved  unit %6.2f%%   quality%12.1f%12.1f  height %12.4E\n",
            tot.inserted, tot.removed, tot.swapped, tot.moved, unit, qf[0] * kFaceScale,
            std::min(qf[1] * kFaceScale, 10000.0), std::sqrt(std::max(v[4], 0.0)));
    if (verb >= 3) {
      error_table("  --- insertion error ", errins);
      error_table("  --- collaspe error ", errcol);
      error_table("  --- swaps error ", errswp);
    }
    kline(" ");
    histogram();
    if (verb >= 3) dump("surf-unit.meshb", "surf-unit.solb");
  }

  void histogram() { histfacqua_(m.cav.nface, Vec1<const double>(m.cav.facqua), bface()); }

  void dump(const char* meshname, const char* metname) {
    std::fflush(stdout);
    // A failed write is reported and nothing more: status is left alone, since these files are for
    // inspection.
    if (!gmfwrtmet_(metname, 3, m.cav.npoin, Cols<const double>(m.cav.met, 6))) gmf_debug_unwritten(metname);
    if (!gmfwrtmshgeo_(mesh, meshname, 3, m.cav.npoin, m.cav.nelem, m.cav.nface, Cols<const double>(m.cav.coord, 3),
                       Cols<const int>(m.cav.intmat, 4), bface(), Vec1<const int>(m.cav.lfasu), m.cav.nbpoi,
                       Cols<const int>(m.cav.bconi, 6)))
      gmf_debug_unwritten(meshname);
  }

  void deviation() {
    am_rprtgeoapp_(m.cav.nface, bface(), Vec1<const int>(m.cav.lfasu), 0, Vec1<const int>(nullptr), m.boundary(),
                   *m.place.srf);
  }

  void smoothing(double& qf, double& qe) {
    SrfSmoothOptions o;
    o.smoothing = at(iopt, Iopt::surface_smoothing);
    o.adapt = at(iopt, Iopt::surface_adaptation);
    o.newroad = at(iopt, Iopt::surface_road);
    o.iproj = at(iopt, Iopt::projection_plugin);
    o.verbosity = verb;
    o.tagsurf = tagsurf;
    o.tagvol = m.tagvol;
    o.map = Vec1<const int>(m.lpoin);
    SrfSmoothWork w(m.cav.npoin + 1);
    int ierr = 0;
    am_optimsurf_(m.cav, m.mpoin, o, *m.place.srf, w, qf, qe, ierr);
    if (verb >= 3) {
      histogram();
      dump("surf-smoo.meshb", "surf-smoo.solb");
    }
  }

  void geometric_swaps() {
    for (int r = 1; r <= nsurf; ++r) fxsurf[r] = tagsurf[r] == 0 ? 1 : 0;
    int gio[kInsIoptLen];
    double gro[kInsRoptLen];
    inssetopt_(kInsDum, gio, gro);
    inssetgeoapp_(kInsDum, gio, gro, -1.0);
    // The list starts empty and front.l1 is lent as its storage, so l1 is no longer a front after
    // this call; closing_splits selects its own. These swaps are counted locally and do not enter
    // the totals.
    int nlist = 0, nswp = 0;
    if (optsrfgapp_(m.cav, verb, gio, gro, *m.place.srf, m.tagvol, *swaps, m.cav.mface, nlist, front.l1, 1,
                    Vec1<const int>(fxsurf.data()), GappMode::quality, geo, htar2, m.base, nswp) != 0)
      status = 1;
    if (verb >= 3) {
      histogram();
      dump("surf-swap.meshb", "surf-swap.solb");
    }
  }

  void compaction() {
    StampCounter c(m.cav.imark);
    // The counts are attached by address because cmpmsh4_ is given the same counts to update.
    c.attach(m.cav.pmark, &m.cav.npoin);
    c.attach(m.cav.lelem, &m.cav.nelem);
    c.attach(m.cav.lface, &m.cav.nface);
    cmpmsh4_(Vec1<const int>(iopt), mesh ? mesh->efr : nullptr, TopoChecks{}, m.cav.npoin, m.cav.nbpoi, m.cav.nelem,
             m.cav.nface, m.comp, c);
    // The stamp value is stored back so that later marking goes on from it; starting from the old
    // value could make marks left in the arrays look current.
    m.cav.imark = c.value;
    // The germs refer to the numbering before compaction, so they are rebuilt from the new
    // triangles, provided the mesh carries such a table.
    if (m.base.data() != nullptr) setbasefr_(m.cav.npoin, m.cav.nface, bface(), m.base);
  }
};

}  // namespace

void am_adapsurflist_(SrfCycleState& s, int mode, double hlong, double hshort, int& status) {
  SrfEdgeMesh& m = *s.m;
  int nedge = 0, ierr = 0;
  srfop::Marks marks(m);
  lonedgfr_(s.mesh, mode, Cols<const double>(m.cav.coord, 3), Vec1<const int>(m.cav.lpoib),
            Cols<const int>(m.cav.bconi, 6), Cols<const double>(m.cav.met, 6), m.cav.nface,
            Cols<const int>(m.cav.bface, 4), Cols<const int>(m.cav.fsufa, 4), Vec1<const int>(m.cav.lfasu), s.tagsurf,
            Vec1<const int>(m.cav.coltet), m.tagvol, s.irep, s.rrep, s.front->n1, Vec1<int>(s.front->l1),
            marks.counter(), Vec1<int>(m.cav.lface), hlong, hshort, *s.el, nedge, ierr);
  // Status is raised but never cleared here, so an earlier failure survives a later listing that
  // succeeds.
  if (ierr != 0) status = 1;
}

void am_adapsurffront_(SrfCycleState& s, int mode, double hlong, double hshort, bool split, bool collapse, bool swap,
                       bool smooth, int limit, SrfCycleTotals& tot, int& status) {
  SrfEdgeMesh& m = *s.m;
  SrfFront& front = *s.front;
  const SrfBackground& b = *m.place.srf;
  // Holds the addresses of the front's own counts and lists, so triangles recorded by swaps and
  // smoothing join those recorded by collapses and splits.
  SrfTouched touched{&front.n1, front.l1, &front.n2, front.l2};
  std::unique_ptr<SrfSmoothWork> smoo;
  // Sized by the point capacity and not the present count, because splits may add points while the
  // loop runs.
  if (smooth) smoo = std::make_unique<SrfSmoothWork>(m.mpoin + 1);
  for (int c = 0;;) {
    int changes = 0, rejected = 0, nrem = 0, nins = 0, nswp = 0, ierr = 0;
    if (collapse) {
      SrfOpCounts& col = *s.col;
      // The counters run on across cycles and phases, so a copy taken before the call gives this
      // cycle's share: done going from 120 to 150 means 30 removals.
      const SrfOpCounts before = col;
      double qworst = 0.0;
      remsrfedge_(m, s.insiopt, s.insropt, *s.el, front, col, *s.ops, qworst, ierr);
      nrem = col.done - before.done;
      changes += col.changes - before.changes;
      rejected += col.rejected - before.rejected;
      // Added before the error test, so that what was done before the operator stopped still
      // counts in the totals.
      tot.removed += nrem;
      if (ierr != 0) return void(status = 1);
    }
    if (split) {
      SrfOpCounts& ins = *s.ins;
      const SrfOpCounts before = ins;
      inssrfedge_(m, s.insiopt, s.insropt, *s.el, front, ins, *s.ops, ierr);
      nins = ins.done - before.done;
      changes += ins.changes - before.changes;
      rejected += ins.rejected - before.rejected;
      tot.inserted += nins;
      if (ierr != 0) return void(status = 1);
    }
    if (swap) {
      // The refusals accumulate in the shared counter and need the same difference, whereas the
      // number of swaps comes back per call.
      const int rej0 = *s.nswrej;
      nswp = swpsrfedge_(m.cav, s.verb, s.geo, b, s.fxsurf, m.tagvol, *s.swaps, *s.nswap, *s.nswrej, s.swperr, 1,
                         touched, m.memspace, ierr);
      changes += nswp;
      rejected += *s.nswrej - rej0;
      tot.swapped += nswp;
      if (ierr != 0) return void(status = 1);
    }
    if (smooth) {
      int nmoved = 0, nrej = 0;
      // The mesh record may come without options; the projection setting is then 0.
      const int iproj = m.iopt != nullptr ? at(m.iopt, Iopt::projection_plugin) : 0;
      const int moved = movsrfedge_(m.cav, m.mpoin, iproj, b, Vec1<const int>(m.lpoin), *smoo, nmoved, nrej, touched);
      changes += moved;
      rejected += nrej;
      tot.moved += moved;
    }
    if (changes < 1) return;
    // Tested after the work of the cycle and before c is raised. With limit 0, the first cycle
    // sees c = 0 and goes on, the second sees c = 1 and stops, hence limit + 2 cycles at most.
    if (c > limit) return;
    ++c;
    if (s.verb > 0)
      kprintf("  %10d in front %10d removed %10d inserted %10d swapped %10d rejected \n", front.n1, nrem, nins, nswp,
              rejected);
    am_adapsurflist_(s, mode, hlong, hshort, status);
    // Must follow the listing, which reads the front, and precede the next operators, which refill
    // it. It is also done before the status test, so a stop caused by a full list leaves the first
    // front list empty.
    front.n1 = 0;
    if (status == 1) return;
  }
}

// The tests are local to this source file, so other code reaches them through the pointers
// returned here.
SrfPointFilters am_adapfilters_() {
  SrfPointFilters f;
  f.boundary = near_feature;
  f.cavity = near_cavity;
  f.line = near_line;
  return f;
}

void am_adapsurf_(msh* mesh, int* iopt, double* dopt, SrfEdgeMesh& m, int nsurf, Vec1<const int> tagsurf,
                  Vec1<int> fxsurf, SrfEdgeLists& el, SrfFront& front, double& qf, double& qe, int& status) {
  qf = -1.9;
  qe = -1.0;
  status = 0;
  Driver d(mesh, iopt, m, nsurf, tagsurf, fxsurf, el, front, status);
  d.verb = at(iopt, Iopt::verbosity);
  // Only a tag of 0 fixes a surface, while select takes only a tag of 1. A surface with another
  // tag is therefore neither selected nor marked as fixed.
  for (int r = 1; r <= nsurf; ++r) fxsurf[r] = tagsurf[r] == 0 ? 1 : 0;
  // The cavity keeps a pointer to the caller's array, not a copy, so fxsurf must live as long as
  // the cavity data uses it.
  m.cav.srfflag = fxsurf.data();
  bool run = true;
  if (at(iopt, Iopt::surface_adaptation) < 1) {
    kprint("  Surface Mesh adaptation skipped ");
    run = false;
  } else {
    bool any = false;
    for (int r = 1; r <= nsurf; ++r) any = any || tagsurf[r] == 1;
    if (!any) {
      at(iopt, Iopt::surface_adaptation) = -1;
      kprint("  Surface Mesh adaptation skipped ");
      run = false;
    }
  }
  if (run) {
    if (d.verb > 0) kprint("  Surface Mesh adaptation ");
    const Cols<const int> tri(m.cav.bface, 4);
    for (int f = 1; f <= m.cav.nface && run; ++f) {
      // Unused slots are passed over. The first live triangle with a reference below 1 ends the
      // loop through run and calls off the adaptation.
      if (tri(1, f) <= 0 || m.cav.lfasu[f - 1] >= 1) continue;
      kprint("  ## ERROR: AM_ADAPSURF: INVALID SURFACE INDICATOR ");
      kprint("  FACE ", f, "=", tri(1, f), tri(2, f), tri(3, f));
      kprint("  SURFACE INDICATOR ", m.cav.lfasu[f - 1]);
      kprint("  MUST BE IN ", 1, nsurf);
      kprint("  SURFACE MESH ADAPTATION SKIPPED ");
      at(iopt, Iopt::surface_adaptation) = -1;
      run = false;
    }
  }
  if (run) {
    inimemspace_(m.cav.nbpoi, m.cav.npoin, m.cav.nelem, m.cav.nface, m.memspace);
    if (d.verb >= 3) d.dump("surf0.meshb", "surf0.solb");
    if (d.verb > 0) d.deviation();
    d.htar2 = at(dopt, Dopt::height_target2);
    d.geo = at(dopt, Dopt::geoapp);
    bool lines_only = false;
    if (at(iopt, Iopt::optimisation_only) != 1) {
      // The operators' counters are wired to the error tables before the phases start; the tables
      // live in d, and their length is the number of codes given here.
      d.col.ncode = d.ins.ncode = kAdapCodes;
      d.col.bycode = d.errcol.data();
      d.ins.bycode = d.errins.data();
      front.n2 = 0;
      d.phases();
      d.statistics();
      // In mode 1 just the lines were adapted, so the stages below, which work on whole surfaces,
      // are skipped. When the phases are bypassed the flag stays false and those stages can run.
      lines_only = d.mode() == 1;
    }
    if (!lines_only) {
      if (at(iopt, Iopt::surface_smoothing) == 1) d.smoothing(qf, qe);
      if (at(iopt, Iopt::geometric_swaps) == 1) d.geometric_swaps();
      if (at(iopt, Iopt::surface_split_phases) == 1) d.closing_splits(dopt);
    }
  }
  // Every stop of the stage is one for lack of room: the surface it leaves is not finished.
  if (status != 0 && mesh != nullptr) mesh->incomplete = 1;
  // Runs on the skipped and failed paths too, so the caller gets a compacted mesh in each case.
  // The reports and files below come after it and use the new numbering.
  d.compaction();
  if (d.verb > 0) {
    d.deviation();
    d.histogram();
  }
  if (d.verb >= 3) {
    std::fflush(stdout);
    if (!gmfwrtmet_("surf.solb", 3, m.cav.npoin, Cols<const double>(m.cav.met, 6))) gmf_debug_unwritten("surf.solb");
    if (!gmfwrtmshgeo2col_(mesh, "surf.meshb", 3, m.cav.npoin, m.cav.nelem, m.cav.nface,
                           Cols<const double>(m.cav.coord, 3), Cols<const int>(m.cav.intmat, 4), d.bface(),
                           Vec1<const int>(m.cav.lfasu), m.cav.nbpoi, Cols<const int>(m.cav.bconi, 6),
                           Vec1<const int>(m.colpoi), Vec1<const int>(m.cav.coltet)))
      gmf_debug_unwritten("surf.meshb");
  }
}
