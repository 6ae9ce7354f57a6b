// The curved twin of the adaptation run.
#include "kernel/adapt/am_lpadap_p2.hpp"

#include <algorithm>
#include <vector>

#include "kernel/adapt/am_lpadap_stages.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/curved/ho_edges.hpp"
#include "kernel/curved/p2_validity.hpp"
#include "kernel/curved/pk_compact.hpp"
#include "kernel/curved/pk_mesh.hpp"
#include "kernel/curved/pk_report.hpp"
#include "kernel/curved/pk_toposubs.hpp"
#include "kernel/generate/zub_reeb_road.hpp"
#include "kernel/optim/am_moveviews.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_metric_src.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The debug level the run hands the curved loop and the curved compaction: 1 (its cycle dumps
// "p2_adap<N>.meshb" and its tables) at the verbosities that write the stage dumps, else 0, so that a
// run at the default verbosity leaves only its outputs.
int curved_debug(const msh& m) { return stage_dumps(m.iopt) ? 1 : 0; }

// Every live boundary triangle has three mid-edge nodes among the points; the first that has not
// is named and ends the run (code 13).
void check_nodes(const msh& m, const CurvedBoundary& p2) {
  const Cols<const int> tri(m.bface, 4), ho(p2.bfaho, 3);
  for (int f = 1; f <= m.nface; ++f) {
    if (tri(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int node = ho(k, f);
      if (node >= 1 && node <= m.npoin) continue;
      kprint("  ## ERROR: VARDO.A: BOUNDARY TRIANGLE ", f, " HAS NO MID-EDGE NODE ", k, ": ", node);
      vardoa_internalexit_();
    }
  }
}

// The full compaction of the record that keeps the mid-edge nodes.
void curved_compact(msh& m, CurvedBoundary& p2) {
  p2_compact_record_(m, Cols<int>(p2.bfaho, 3), Vec1<int>(m.base), curved_debug(m));
}

// Fresh straight mid-edge nodes for the triangles a straight step left: with `compact` first the
// full straight compaction, which drops the nodes of the old triangles (points of no triangle).
// Room for the nodes is checked against the point capacity; none left ends the run (code 5).
void fresh_nodes(msh& m, CurvedBoundary& p2, bool compact) {
  if (compact) am_cmpmshrec_(m);
  std::fill(p2.bfaho, p2.bfaho + 3 * std::size_t(std::max(m.nface, 0)), 0);
  StampCounter c = mesh_counter(m);
  constexpr int kShell = 64;
  int lshell[kShell];
  int ierr = 0;
  c2d_inihonodes_(m.npmax, m.nbpmax, m.npoin, m.nbpoi, m.nface, Cols<double>(m.coord, 3), Cols<double>(m.usrmet1, 6),
                  Cols<const int>(m.bface, 4), Cols<int>(p2.bfaho, 3), Cols<const int>(m.fsufa, 4),
                  Cols<int>(m.bconi, 6), Cols<double>(m.bconr, 5), Vec1<int>(m.lpoib), Vec1<int>(m.lface), c, kShell,
                  Vec1<int>(lshell), ierr);
  m.stamp = c.value;
  if (ierr != 0) {
    kprint("  ## ERROR: VARDO.A: NO ROOM FOR THE MID-EDGE NODES OF THE CURVED TRIANGLES ");
    vardoa_memoryexit_();
  }
}

// The curved surface loop of one pass on the run's background surface; returns its stop flag (1:
// it ran out of room).
int curved_loop(msh& m, AdaptRun& run, CurvedBoundary& p2) {
  // The curved operators walk the boundary of the background copy, whose vertices carry the
  // metric logarithms they interpolate.
  StampCounter bkcounter(m.bkcount);
  if (m.fmrbk) bkcounter.attach(m.fmrbk, &m.nfabk);
  const SrfBackground msrf = am_srfmetback_(m, bkcounter);
  P2LoopEnv env;
  env.bfaho = Cols<int>(p2.bfaho, 3);
  env.srf = &msrf;
  env.place = am_srfplacement_(m, run, &msrf);
  env.ndom = run.ndom;
  env.tagvol = run.tagvol;
  int istra = 0, istop = 0;
  p2_unitmsh2d_(m, istra, env, curved_debug(m), istop);
  m.bkcount = bkcounter.value;
  return istop;
}

// The steps of the passes: the curved loop and the curved compaction in curved mode, the straight
// remeshing otherwise; the layer steps remesh straight in both modes. A straight step changes the
// triangles without their mid-edge nodes, so in curved mode its triangles get fresh straight ones
// before the next curved step.
class CurvedSteps : public lpadap::PassSteps {
 public:
  CurvedSteps(bool curved, CurvedBoundary& p2) : curved_(curved), p2_(p2) {}
  void surface_only(msh& m, AdaptRun& run) override {
    int status = 0;
    am_unitmsh_(m, 1, 1, run, status);
    stale_ = curved_;  // the full straight compaction of the layer step follows
  }
  void pass(msh& m, AdaptRun& run, int& stop) override {
    stop = 0;
    if (!curved_) {
      int status = 0;
      am_unitmsh_(m, 0, 0, run, status);
      return;
    }
    if (stale_) fresh_nodes(m, p2_, false), stale_ = false;
    p2_.nhoface = 3;
    stop = curved_loop(m, run, p2_);
    lpadap::curved_quality(m, Cols<const int>(p2_.bfaho, 3));
  }
  void after_layers(msh& m, AdaptRun& run, int&) override {
    int status = 0;
    am_unitmsh_(m, 0, 0, run, status);
    if (curved_) fresh_nodes(m, p2_, true);
  }
  void compact(msh& m) override {
    if (curved_)
      curved_compact(m, p2_);
    else
      am_cmpmshrec_(m);
  }

 private:
  bool curved_;
  bool stale_ = false;
  CurvedBoundary& p2_;
};

}  // namespace

int am_wrtcurved_(msh& m, CurvedBoundary& p2) {
  p2.nhoedge = 1;
  // At most three open edges a triangle: the list holds them all.
  const int medge = 3 * std::max(m.nface, 1);
  std::vector<int> edges(4 * std::size_t(medge), 0), edho(std::size_t(medge), 0), refs(std::size_t(medge), 1);
  int nedge = 0, ierr = 0;
  aux_rebuildedgesho_(4, 3, 4, 1, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(p2.bfaho, 3),
                      Cols<const int>(m.fsufa, 4), medge, nedge, Cols<int>(edges.data(), 4), Vec1<int>(edho.data()),
                      ierr);
  p2.nlinedge = nedge;
  std::fflush(stdout);
  const Cols<const double> x(m.coord, 3);
  const bool mesh = gmfwrtmshho_("curved.meshb", 2, 2, m.npoin, nedge, m.nface, x, Cols<const int>(edges.data(), 4),
                                 Cols<const int>(edho.data(), 1), Vec1<const int>(refs.data()),
                                 Cols<const int>(m.bface, 4), Cols<const int>(p2.bfaho, 3), Vec1<const int>(m.lfasu));
  const bool met = gmfwrtmet_("curved.solb", 2, m.npoin, Cols<const double>(m.usrmet1, 6));
  return mesh && met ? 1 : 0;
}

void am_lpadap_p2_(msh& m, std::string_view name, AdaptRun& run, CurvedBoundary& p2) {
  using namespace lpadap;
  LayerDomains layers(run);
  const Vec1<int> iopt(m.iopt);
  if (m.nelem < 1 && m.nface < 1) {
    kprint("  ## WARNING: NO TETRAHEDRON AND NO TRIANGLE: NOTHING TO ADAPT ");
    return;
  }
  if (at(iopt, Iopt::optimisation_only) > 0) return optimisation_road(m, name, run, true);
  if (at(iopt, Iopt::reference_lines_only) == 1) return reference_line_road(m);
  if (at(iopt, Iopt::cubic_support) == 1) {
    p2.nhoface = 7, p2.nhoedge = 2, p2.nlinedge = 0;
    return cubic_support_road(m, true);
  }
  if (at(iopt, Iopt::iso_lines) == 1) zub_reebroad_(m), vardoa_normalexit_();
  const bool curved = at(iopt, Iopt::curved_degree) > 0;
  if (curved && (!p2.bfaho || m.nface < 1)) {
    kprint("  ## ERROR: VARDO.A: THE CURVED ADAPTATION NEEDS THE MID-EDGE NODES OF THE BOUNDARY TRIANGLES ");
    vardoa_internalexit_();
  }
  if (curved) check_nodes(m, p2);
  const int v = at(iopt, Iopt::verbosity);

  am_lpadapmet_(m, name, run.srfmet, run.nblend, run.book, run.hessread, MetForm::curved);
  geteffidx_();

  const bool volume = at(iopt, Iopt::volume_adaptation) >= 1 && m.nelem >= 1;
  const bool surface = at(iopt, Iopt::surface_adaptation) >= 1 || at(iopt, Iopt::surface_adaptation) == -7;
  if (!volume && !surface) {
    report_unremeshed(m, false);
  } else {
    const double htar = remeshing_sizes(m, "  Volume height targer    ");
    kline(" ----------------------------------");
    kline(" ----------------------------------");
    kline(" THIS CALL TO INIBAK");
    background(m);
    if (curved && (m.nfabk < 1 || m.npobk != m.npoin)) {
      // The curved operators walk the background copy: one sized for another mesh is refused.
      kprint("  ## ERROR: VARDO.A: THE BACKGROUND VOLUME DOES NOT HOLD THE CURVED MESH: VERTICES ", m.npoin,
             " FACES ", m.nface);
      vardoa_internalexit_();
    }
    if (at(iopt, Iopt::interface_ref) > 0) freeze_interface(m, at(iopt, Iopt::interface_ref));
    if (curved) {
      p2.nhoface = 3;
      curved_quality(m, Cols<const int>(p2.bfaho, 3));
    } else {
      quality(m);
    }
    CurvedSteps steps(curved, p2);
    unit_passes(m, name, run, layers, steps, htar);
    if (v > 0) locwk_statistics(m, htar, false);
  }
  if (at(iopt, Iopt::interface_ref) > 0) restore_interface(m, at(iopt, Iopt::interface_ref));
  if (at(iopt, Iopt::curved_degree) == 2) kprint(" skip iopt(70)");
  if (!curved) return;

  kprint(" outputing p2 mesh  ");
  const int ninv = am_p2trivalidity_(m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4),
                                     Cols<const int>(p2.bfaho, 3));
  // a mesh with invalid curved triangles is named and never written
  if (ninv > 0) {
    kprint("  ## ERROR: VARDO.A: THE CURVED MESH HAS ", ninv, " INVALID P2 TRIANGLES: curved.meshb NOT WRITTEN ");
    vardoa_invalidtopoexit_();
  }
  if (!am_wrtcurved_(m, p2)) vardoa_outputerror_();
}
