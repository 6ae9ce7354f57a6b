#include "kernel/adapt/am_lpadap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/adapt/am_blmain.hpp"
#include "kernel/adapt/am_inibak.hpp"
#include "kernel/adapt/am_lpadap_pk.hpp"
#include "kernel/adapt/am_lpadap_stages.hpp"
#include "kernel/adapt/am_paraitf.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "cad/vardoa_cubicsupport.hpp"
#include "cad/vardoa_supportio.hpp"
#include "kernel/generate/zub_reeb_road.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/curved/pk_report.hpp"
#include "kernel/optim/am_optimsrf.hpp"
#include "kernel/optim/am_runtimer.hpp"
#include "kernel/optim/am_srfpass.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/optim/am_optimvol_lbfgs.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_metric_src.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/zub_quaface.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/surface/am_srfnewpt.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_statfiles.hpp"

namespace lpadap {

// The quality summary of the current mesh (criterion 1), which also refreshes the per-element
// volumes, qualities, heights, areas and triangle qualities.
void quality(msh& m) {
  double volmin = 0, volmax = 0, quamin = 0, quamax = 0, airmin = 0, airmax = 0, qfmin = 0, qfmax = 0;
  am_quality_(1, Vec1<const int>(m.iopt), m.nelem, m.nface, Cols<const double>(m.coord, 3),
              Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib),
              Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5), Cols<const double>(m.usrmet1, 6),
              Vec1<double>(m.velem), Vec1<double>(m.vele1), Vec1<double>(m.helem), Vec1<double>(m.hface1),
              Vec1<double>(m.hface2), volmin, volmax, quamin, quamax, airmin, airmax, qfmin, qfmax);
}

void curved_quality(msh& m, Cols<const int> bfaho) {
  double range[8];
  am_quality_p2_(Vec1<const int>(m.iopt), 1, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                 Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), bfaho, Cols<const double>(m.usrmet1, 6),
                 Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5),
                 Vec1<double>(m.velem), Vec1<double>(m.vele1), Vec1<double>(m.helem), Vec1<double>(m.hface1),
                 Vec1<double>(m.hface2), Cols<double>(m.nrmfa, 3), range);
}

// The background volume of the run becomes a copy of the current mesh and its metric.
void background(msh& m) {
  int status = 0;
  am_inibak_(m, status);
}

// The metric of the faces shared with other subdomains, frozen before remeshing (weights: the
// volumes of the tetrahedra) and restored from the background after it.
void freeze_interface(msh& m, int itfref) {
  const std::size_t np = std::size_t(std::max(m.npoin, 1)), ne = std::size_t(std::max(m.nelem, 1));
  std::vector<double> logsum(6 * np), wsum(np), weight(ne);
  const Cols<const double> x(m.coord, 3);
  const Cols<const int> tets(m.intmat, 4);
  for (int t = 1; t <= m.nelem; ++t) {
    const int* e = tets.col(t);
    if (e[0] < 1) continue;
    double u[3], v[3], w[3];
    for (int k = 1; k <= 3; ++k) {
      u[k - 1] = x(k, e[1]) - x(k, e[0]);
      v[k - 1] = x(k, e[2]) - x(k, e[0]);
      w[k - 1] = x(k, e[3]) - x(k, e[0]);
    }
    weight[std::size_t(t - 1)] = std::fabs(u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                                           u[2] * (v[0] * w[1] - v[1] * w[0])) / 6.0;
  }
  am_parasetitfmet_(itfref, m.nbpoi, m.nelem, x, Cols<double>(m.usrmet1, 6), Cols<double>(logsum.data(), 6),
                    Cols<const int>(m.bconi, 6), Vec1<double>(wsum.data()), tets, Vec1<const double>(weight.data()),
                    m.stamp, Vec1<int>(m.pmark));
}

void restore_interface(msh& m, int itfref) {
  am_pararesitfmet_(itfref, m.nbpoi, Cols<const double>(m.coord, 3), Cols<double>(m.usrmet1, 6),
                    Cols<const int>(m.bconi, 6), Cols<const double>(m.coobk, 3), Cols<const double>(m.metbk, 6),
                    Cols<const int>(m.bfabk, 4));
}

// The late mend and the optimisation after it run once in a serial run. A subdomain run (an
// interface reference given) repeats them: kSubdomainMendRounds rounds while a round changes the
// mesh, then, up to kSubdomainMendMost, while a round also leaves the mend's tetrahedra better
// than any round before (a worst element lower than the lowest yet, or at no higher a worst fewer
// tetrahedra worse than the mend's bound than the fewest yet). A subdomain's kept part is final
// and the next pass builds on its frozen faces, which cross the thin layers of an anisotropic
// metric and its walls: a worst tetrahedron one round leaves there stays. Three rounds gave the
// split's worst element on the "linear" metric 0.92 to 1.21 times the serial one where one gave
// 0.65 to 1.1, but stopped workers whose rounds still lifted their worst element (the single worker
// of the last pass of the 1M cube at four workers, still moving points in its third round, where
// six rounds lifted the split's worst element from 0.34 to 0.46); a plain larger count lets the
// subdomains whose wall points go back and forth every round (6 to 9 moved each time) run every
// round for nothing, while a round that sets no record ends the mend.
constexpr int kSubdomainMendRounds = 3;
constexpr int kSubdomainMendMost = 12;

// Whether the standing `now` after a round of the late mend is a record against `best`, which it
// then becomes.
bool mend_record(const MendStanding& now, MendStanding& best) {
  const bool record = now.worst < best.worst || (now.worst <= best.worst && now.bad < best.bad);
  if (record) best = now;
  return record;
}

// A subdomain run holds out of its volume optimisation and of the mending of its worst
// tetrahedra those round its frozen interface, which it leaves to the next pass, and which that
// pass remeshes anyway (am_paraholdzone_): while the guard lives the run's flags are those of the
// held domains; on leaving the zone gets its domains back and the run its own flags.
class HeldInterfaceZone {
 public:
  HeldInterfaceZone(msh& m, AdaptRun& run) : m_(m), run_(run), tagvol_(run.tagvol) {
    const int itfref = at(Vec1<const int>(m.iopt), Iopt::interface_ref);
    if (itfref <= 0 || run.ndom < 1 || m.nelem < 1) return;
    held_.assign(2 * std::size_t(run.ndom), 0);
    std::vector<int> vmark(std::size_t(std::max(m.npoin, 1)), 0);
    am_paraholdzone_(itfref, run.ndom, m.nface, m.nelem, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu),
                     Cols<const int>(m.intmat, 4), Vec1<int>(m.coltet), run.tagvol, Vec1<int>(held_.data()),
                     Vec1<int>(vmark.data()));
    run.tagvol = Vec1<const int>(held_.data());
  }
  ~HeldInterfaceZone() {
    if (held_.empty()) return;
    am_pararelzone_(run_.ndom, m_.nelem, Vec1<int>(m_.coltet));
    run_.tagvol = tagvol_;
  }
  HeldInterfaceZone(const HeldInterfaceZone&) = delete;
  HeldInterfaceZone& operator=(const HeldInterfaceZone&) = delete;

 private:
  msh& m_;
  AdaptRun& run_;
  Vec1<const int> tagvol_;
  std::vector<int> held_;
};

void deviation(msh& m, AdaptRun& run) {
  SrfBoundary sb{Cols<const double>(m.coord, 3), Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
                 Cols<const double>(m.bconr, 5)};
  am_rprtgeoapp_(m.nface, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), 0, Vec1<const int>(nullptr), sb,
                 run.back);
}

// The closing tables of a run: edge lengths, face and element qualities, heights.
void mesh_tables(msh& m, double htar, int listed) {
  const int medge = std::max(m.nwmax / 2, 1);
  std::vector<int> head(std::size_t(std::max(m.npoin, 1)) + 1), count(head.size());
  int nedge = 0, ierr = 0;
  // The optimisation's list of the same mesh, when it has one, saves the scan of the elements.
  if (listed > 0 && listed <= medge &&
      getedge3_el_from_tets_(m.npoin, m.nface, m.nelem, listed, Cols<const int>(m.bface, 4),
                             Cols<const int>(m.intmat, 4), Cols<int>(m.ledge, 2), Vec1<int>(count.data()))) {
    nedge = listed;
  } else {
    getedge3_el_(m.npoin, m.nface, m.nelem, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
                 Cols<int>(m.ledge, 2), Vec1<int>(head.data()), Vec1<int>(count.data()), ierr);
    nedge = std::min(nedge, medge);
  }
  histlenedg_(nedge, Cols<const double>(m.coord, 3), Cols<const double>(m.usrmet1, 6), Cols<const int>(m.ledge, 2), 1);
  kline("  ");
  histfacqua_(m.nface, Vec1<const double>(m.hface2), Cols<const int>(m.bface, 4));
  kline("  ");
  histelmqua_(m.nelem, Vec1<const double>(m.vele1), Cols<const int>(m.intmat, 4));
  kline("  ");
  histelmquaint_(m.nelem, Vec1<const int>(m.lpoib), Vec1<const double>(m.vele1), Cols<const int>(m.intmat, 4));
  kline("  ");
  statmesh_(Vec1<const int>(m.iopt), 1, 1, m.nelem, Cols<const int>(m.intmat, 4), Vec1<const int>(m.lpoib),
            Vec1<const double>(m.helem), htar);
}

void final_statistics(msh& m, AdaptRun& run, double htar, int listed) {
  deviation(m, run);
  mesh_tables(m, htar, listed);
}

// ---- special roads ------------------------------------------------------------------------------

void optimisation_road(msh& m, std::string_view name, AdaptRun& run, bool curved) {
  const Vec1<int> iopt(m.iopt);
  const Vec1<double> dopt(m.dopt);
  const int v = at(iopt, Iopt::verbosity);
  if (curved) {
    kline("-----------------------------------------------------  ");
    kline("--- standalone volume optim module calling sequence    ");
    kline("-----------------------------------------------------  ");
  }
  quality(m);
  RunTimer timer;
  // A curved boundary keeps the background it came with.
  if (!curved || at(iopt, Iopt::curved_degree) <= 0) background(m);
  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
  if (v > 0) {
    kprint(" Volume metric min size  ", hmin);
    kprint(" Volume height target    ", htar);
    kprint(" Surface metric min size ", hminb);
    kprint(" Surface height target   ", htarb);
  }
  if (!(at(dopt, Dopt::height_target2) > 0.0)) at(dopt, Dopt::height_target2) = htar * htar;
  if (!curved) deviation(m, run);
  {
    std::vector<int> selected(std::size_t(std::max(m.nsurf, 1)) + 1, 1);
    for (int s = 0; s < m.nsurf && m.tagsurf; ++s) selected[std::size_t(s)] = m.tagsurf[s] != 0 ? 1 : 0;
    SrfPassWork work(m.nfamax, m.npmax);
    double qstat[20] = {}, estat[20] = {};
    am_optimsrf_(m, Vec1<const int>(selected.data()), run.tagvol, work, qstat, 20, estat, 20);
  }
  OptimStats stats;
  if (curved) {
    double qstat[10] = {}, lstat[10] = {};
    am_optimvol_lbfgs_(m, run.ndom, run.tagvol, 10, qstat, 10, lstat);
    std::copy(qstat, qstat + 8, stats.quality);
    std::copy(lstat, lstat + 8, stats.length);
  } else {
    am_optimvol_(m, run.ndom, run.tagvol, stats, run.book);
  }
  const int stop = 2;
  fchrono2_(&stop, &timer.h);
  if (!curved) deviation(m, run);
  quality(m);
  vardoa_voloptimnoreg_(&m, name, &timer.h, stats.quality, stats.length);
}

// The line references of the mesh from its feature edges, in the record's work arrays (4 integers
// per line edge in ledge, the marks, references and types in ledg1..3). An overflowing listing
// ends the run (code 13) with the mesh unchanged.
void reference_line_road(msh& m) {
  SurfMesh edges = surf_mesh_of(m);
  const int medge = std::max(m.nwmax / 4, 1);
  int nedge = 0, ierr = 0;
  zub_setrefline_(edges, m.npoin, 0, medge, nedge, Cols<const int>(m.bconi, 6), Vec1<const int>(m.lpoib),
                  Cols<int>(m.ledge, 4), Vec1<int>(m.ledg1), Vec1<int>(m.ledg2), Vec1<int>(m.ledg3), ierr);
  if (ierr != 0) vardoa_internalexit_();
}

void cubic_support_road(msh& m, bool curved) {
  if (curved) {
    const char* dashes = "----------------------------------------------";
    kline(dashes);
    kline("------------- P2/P3 Reference Mesh GENERATION ");
    kline(dashes);
  }
  SurfMesh edges = surf_mesh_of(m);
  int nline = 0, ierr = 0;
  glogetnbrdlines_(&edges, nline, ierr);
  const std::size_t nl = std::size_t(std::max(nline, 0)) + 1, nf = std::size_t(std::max(m.nface, 0)) + 1;
  std::vector<int> ledge(4 * nl, 0), ledgp3(2 * nl, 0), emark(nl, 0), erefs(nl, 0), etypes(nl, 0), bfap3(7 * nf, 0);
  int nedg = 0;
  glogetdlines_(&edges, m.npoin, nline, nedg, ledge.data(), erefs.data(), etypes.data(), ierr);
  am_splitlin_(nedg, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6), Cols<int>(ledge.data(), 4));
  kprint(" nline ", nedg);
  kprint(" launching am_cadp3 ! ");
  const int medge = 3 * m.nface + nedg + m.npoin;
  // by the point capacity, touched as far as the points go
  LazyArray<int> pmark(std::size_t(std::max(m.npmax, 1))), heads(pmark.size());
  std::vector<int> fmark(nf, 0);
  std::vector<int> work(2 * (std::size_t(medge) + 1), 0), link(std::size_t(medge) + 1, 0);
  std::vector<double> norfa(3 * nf, 0.0);
  CubicSupportBuild sb;
  sb.mpoin = m.npmax;
  sb.mpoib = m.nbpmax;
  sb.nfa = m.nface;
  sb.nedg = nedg;
  sb.coord = Cols<double>(m.coord, 3);
  sb.lpoib = Vec1<int>(m.lpoib);
  sb.bface = Cols<const int>(m.bface, 4);
  sb.fsufa = Cols<const int>(m.fsufa, 4);
  sb.norfa = Cols<double>(norfa.data(), 3);
  sb.bfap3 = Cols<int>(bfap3.data(), 7);
  sb.ledge = Cols<const int>(ledge.data(), 4);
  sb.ledgp3 = Cols<int>(ledgp3.data(), 2);
  sb.pmark = Vec1<int>(pmark.data());
  sb.emark = Vec1<int>(emark.data());
  sb.medge = medge;
  sb.edges = Cols<int>(work.data(), 2);
  sb.elink = Vec1<int>(link.data());
  sb.heads = Vec1<int>(heads.data());
  sb.bconi = Cols<const int>(m.bconi, 6);
  sb.bconr = Cols<const double>(m.bconr, 5);
  sb.lfasu = Vec1<const int>(m.lfasu);
  sb.fmark = Vec1<int>(fmark.data());
  int np = m.npoin, stamp = 0;
  ierr = 0;
  am_cadp3_(sb, np, stamp, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: VARDO.A: THE CUBIC SUPPORT OF THE BOUNDARY CANNOT BE BUILT ");
    // On a curved boundary the support lacks room for its points: nothing is written.
    if (curved) vardoa_memoryexit_();
    vardoa_internalexit_();
  }
  const Cols<const double> x(m.coord, 3);
  const Cols<const int> le(ledge.data(), 4), lp(ledgp3.data(), 2), bf(m.bface, 4), bp(bfap3.data(), 7);
  const Vec1<const int> er(erefs.data()), tr(m.lfasu);
  std::fflush(stdout);
  const bool ok = gmfwrtmshp3_("meshp3.meshb", 3, np, nedg, m.nface, x, le, lp, er, bf, bp, tr) &&
                  gmfwrtmshp3p2_("meshp2.meshb", 3, np, np, nedg, m.nface, x, le, lp, er, bf, bp, tr) &&
                  gmfwrtmshp3control_("meshp3c.meshb", 3, np, m.nface, x, bf, bp, tr);
  if (!ok) vardoa_outputerror_();
  if (!curved) vardoa_normalexit_();
}

double remeshing_sizes(msh& m, const char* heightLabel) {
  const Vec1<int> iopt(m.iopt);
  const Vec1<double> dopt(m.dopt);
  const int v = at(iopt, Iopt::verbosity);
  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
  if (v > 0) {
    kprint("  Unit length target      ", at(dopt, Dopt::unit_length_target));
    kprint("  Volume metric min size  ", hmin);
    kprint(heightLabel, htar);
    kprint("  Surface metric min size ", hminb);
    kprint("  Surface height target   ", htarb);
  }
  if (at(iopt, Iopt::height_control) < 1) {
    at(dopt, Dopt::height_target2) = -1.0;
    if (v > 0) kprint("  No control of tet heights");
  } else {
    if (at(iopt, Iopt::height_control) == 1) at(dopt, Dopt::height_target2) = htar * htar;
    if (v > 0) kprint("  Tet heights are controlled. Target : ", std::sqrt(at(dopt, Dopt::height_target2)));
  }
  if (v > 0) kline("  ");
  return htar;
}

double prepare_remeshing(msh& m) {
  const double htar = remeshing_sizes(m, "  Volume height target    ");
  background(m);
  if (at(Vec1<int>(m.iopt), Iopt::interface_ref) > 0) freeze_interface(m, at(Vec1<int>(m.iopt), Iopt::interface_ref));
  quality(m);
  return htar;
}


void LayerDomains::after_layers(const msh& m) {
  if (m.ndom <= run_.ndom) return;
  std::vector<int> f(std::size_t(m.ndom), 0);
  for (int d = 1; d <= run_.ndom; ++d) f[std::size_t(d - 1)] = run_.tagvol[d];
  flags_ = std::move(f);
  run_.tagvol = Vec1<const int>(flags_.data()), run_.ndom = m.ndom;
}

void layer_run(msh& m, std::string_view name, AdaptRun& run) {
  const SrfPlaceBack place = am_srfplacement_(m, run, nullptr);
  am_blmain_(m, name, run.book, run.back.nfacb > 0 ? &place : nullptr);
}

}  // namespace lpadap

void am_lpadap_(msh& m, std::string_view name, AdaptRun& run) {
  using namespace lpadap;
  LayerDomains layers(run);
  const Vec1<int> iopt(m.iopt);
  const Vec1<double> dopt(m.dopt);
  if (m.nelem < 1 && m.nface < 1) {
    // Only elements kept apart from the kernel (a hybrid part): there is nothing to adapt.
    kprint("  ## WARNING: NO TETRAHEDRON AND NO TRIANGLE: NOTHING TO ADAPT ");
    return;
  }
  if (at(iopt, Iopt::optimisation_only) > 0) return optimisation_road(m, name, run, false);
  const int v = at(iopt, Iopt::verbosity);
  if (at(iopt, Iopt::reference_lines_only) == 1) return reference_line_road(m);
  if (at(iopt, Iopt::cubic_support) == 1) cubic_support_road(m);
  if (at(iopt, Iopt::iso_lines) == 1) zub_reebroad_(m), vardoa_normalexit_();
  if (at(iopt, Iopt::curved_degree) >= 1 && am_lpadap_pk_(m, name, run)) return;

  am_lpadapmet_(m, name, run.srfmet, run.nblend, run.book, run.hessread);
  geteffidx_();

  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  if ((at(iopt, Iopt::volume_adaptation) > 0 && m.nelem >= 1) || at(iopt, Iopt::surface_adaptation) > 0) {
    // A metric the memory unit cannot hold is refused before any remeshing.
    am_metcapacity_(m, at(iopt, Iopt::volume_adaptation) > 0 && m.nelem >= 1);
    htar = prepare_remeshing(m);
    int status = 0;
    am_unitmsh_(m, 1, 1, run, status);
    layer_run(m, name, run);
    layers.after_layers(m);
    am_cmpmshrec_(m);
    statmesh_(Vec1<const int>(m.iopt), 1, 1, m.nelem, Cols<const int>(m.intmat, 4), Vec1<const int>(m.lpoib),
              Vec1<const double>(m.helem), htar);
    am_unitmsh_(m, 2, 0, run, status);
    OptimStats stats;
    // The edges the last optimisation listed of the mesh as it stands (0: none, or the mesh changed).
    int listed = 0;
    {
      const HeldInterfaceZone held(m, run);
      am_optimvol_(m, run.ndom, run.tagvol, stats, run.book);
      listed = stats.listed_edges;
      // The worst tetrahedra the optimisation leaves with a short edge: collapsed where that mends
      // them, and the mesh optimised again from the tetrahedra made and those still bad.
      int nseed = 0;
      if (at(iopt, Iopt::volume_adaptation) > 0) {
        listed = 0;
        const bool subdomain = at(iopt, Iopt::interface_ref) > 0;
        MendStanding best = subdomain ? am_unitmshworststanding_(m, run.tagvol) : MendStanding{};
        for (int round = 1; round <= (subdomain ? kSubdomainMendMost : 1); ++round) {
          if (am_unitmshworst_(m, run, nseed) <= 0) break;
          am_optimvol_(m, run.ndom, run.tagvol, stats, run.book, nseed);
          listed = stats.listed_edges;
          if (subdomain && !mend_record(am_unitmshworststanding_(m, run.tagvol), best) &&
              round >= kSubdomainMendRounds)
            break;
        }
      }
    }
    if (v >= 3) debug_files(m, run);
    if (v > 0) final_statistics(m, run, htar, listed);
  } else {
    // Nothing is remeshed, but the background volume is still the copy of the mesh, so that the
    // driver interpolates onto the mesh from a filled background.
    background(m);
    quality(m);
    statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
    if (v > 0) {
      kprint("Unit length target      ", at(dopt, Dopt::unit_length_target));
      kprint("Volume metric min size  ", hmin);
      kprint("Volume height target    ", htar);
      kprint("Surface metric min size ", hminb);
      kprint("Surface height target   ", htarb);
    }
    if (at(iopt, Iopt::height_control) >= 1) {
      if (v > 0) kprint("EXPLICIT CONTROL OF TETS HEIGHT.");
      if (at(iopt, Iopt::height_control) == 1) at(dopt, Dopt::height_target2) = htar * htar;
      if (v > 0) kprint(" HEIGHT TARGET IS ", std::sqrt(at(dopt, Dopt::height_target2)));
    } else {
      if (v > 0) kprint(" NO CONTROL OF TETS HEIGHT.");
      at(dopt, Dopt::height_target2) = -1.0;
    }
    deviation(m, run);
    if (v > 0) {
      kline("  ");
      final_statistics(m, run, htar);
    }
  }
  if (at(iopt, Iopt::interface_ref) > 0) restore_interface(m, at(iopt, Iopt::interface_ref));
}

// ---- the local-work run ---------------------------------------------------------------------------

namespace lpadap {

double effectivity(msh& m, bool volume) {
  const int medge = std::max(m.nwmax / 2, 1);
  std::vector<int> head(std::size_t(std::max(m.npoin, 1)) + 1), count(head.size());
  int nedge = 0, ierr = 0;
  getedge3_el_(m.npoin, volume ? 0 : m.nface, volume ? m.nelem : 0, medge, nedge, Cols<const int>(m.bface, 4),
               Cols<const int>(m.intmat, 4), Cols<int>(m.ledge, 2), Vec1<int>(head.data()), Vec1<int>(count.data()),
               ierr);
  nedge = std::min(nedge, medge);
  if (nedge < 1) return 0.0;
  const Cols<const double> x(m.coord, 3), met(m.usrmet1, 6);
  const Cols<const int> e(m.ledge, 2);
  const double lo = double(0.71f), hi = double(1.41f);
  int unit = 0;
  for (int k = 1; k <= nedge; ++k) {
    const int a = e(1, k), b = e(2, k);
    const double l = getlenedg3_(x.col(a), met.col(a), x.col(b), met.col(b), 1);
    unit += l >= lo && l <= hi;
  }
  return double(unit) / nedge;
}

double worst_quality(const msh& m) {
  double q = 0.0;
  for (int t = 0; t < m.nelem; ++t)
    if (m.intmat[4 * std::size_t(t)] > 0) q = std::max(q, m.vele1[t]);
  return q;
}

void debug_files(msh& m, AdaptRun& run) {
  std::fflush(stdout);
  if (!gmfwrtmet_("lpadap.out.met.solb", 3, m.npoin, Cols<const double>(m.usrmet1, 6)))
    gmf_debug_unwritten("lpadap.out.met.solb");
  if (!gmfwrtmshgeo2_("lpadap.out.meshb", m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                      Vec1<const int>(m.lpoib), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
                      Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                      Cols<const int>(m.bconi, 6)))
    gmf_debug_unwritten("lpadap.out.meshb");
  if (run.value && !gmfwrtsol_("lpadap.out.solb", 3, 1, m.npoin, Cols<const double>(run.value, 1)))
    gmf_debug_unwritten("lpadap.out.solb");
}

void locwk_statistics(msh& m, double htar, bool imapLine) {
  mesh_tables(m, htar);
  // One element entry per edge: at most three edges a triangle and six a tetrahedron (the record's
  // per-tetrahedron array is too short for the edges of a surface mesh).
  const long long most = 3LL * std::max(m.nface, 0) + 6LL * std::max(m.nelem, 0);
  const int medge = int(std::max(1LL, std::min<long long>(m.nwmax / 2, most)));
  std::vector<int> head(std::size_t(std::max(m.npoin, 1)) + 1), first(std::size_t(medge) + 1);
  int nedge = 0, ierr = 0;
  getedge3_elf_(m.npoin, m.nface, m.nelem, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
                Cols<int>(m.ledge, 2), Vec1<int>(first.data()), Vec1<int>(head.data()), ierr);
  nedge = std::min(nedge, medge);
  const Vec1<const int> iopt(m.iopt);
  const int imap = at(iopt, Iopt::surface_map_mode);
  if (imapLine) kprint(" imap ", imap);
  zub_histlenedgmap_(at(iopt, Iopt::surface_length_mode), imap, Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
                     Cols<const double>(m.bconr, 5), nedge, Cols<const double>(m.coord, 3),
                     Cols<const double>(m.usrmet1, 6), Cols<const int>(m.ledge, 2), Vec1<const int>(first.data()));
}

void report_unremeshed(msh& m, bool imapLine) {
  const Vec1<int> iopt(m.iopt);
  const Vec1<double> dopt(m.dopt);
  const int v = at(iopt, Iopt::verbosity);
  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  quality(m);
  statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
  if (v > 0) {
    kprint(" Unit length target      ", at(dopt, Dopt::unit_length_target));
    kprint(" Volume metric min size  ", hmin);
    kprint(" Volume height target    ", htar);
    kprint(" Surface metric min size ", hminb);
    kprint(" Surface height target   ", htarb);
  }
  if (at(iopt, Iopt::height_control) < 1) {
    at(dopt, Dopt::height_target2) = -1.0;
    if (v > 0) kprint("  NO CONTROL OF TETS HEIGHT.");
  } else {
    if (at(iopt, Iopt::height_control) == 1) at(dopt, Dopt::height_target2) = htar * htar;
    if (v > 0) {
      kprint(" EXPLICIT CONTROL OF TETS HEIGHT.");
      kprint("  HEIGHT TARGET IS ", std::sqrt(at(dopt, Dopt::height_target2)));
    }
  }
  if (v > 0) {
    kline("  ");
    locwk_statistics(m, htar, imapLine);
  }
}

void unit_passes(msh& m, std::string_view name, AdaptRun& run, LayerDomains& layers, PassSteps& steps, double htar) {
  const Vec1<int> iopt(m.iopt);
  const Vec1<double> dopt(m.dopt);
  const int v = at(iopt, Iopt::verbosity);
  const bool volume = at(iopt, Iopt::volume_adaptation) >= 1 && m.nelem >= 1;
  const bool surface = at(iopt, Iopt::surface_adaptation) >= 1 || at(iopt, Iopt::surface_adaptation) == -7;
  const int blmode = at(iopt, Iopt::boundary_layer_mode);
  int stop = 0;
  if (blmode == 3) {
    steps.surface_only(m, run);
    kline("--- (V) Building boundary layer mesh. (am_blmain)");
    layer_run(m, name, run);
    layers.after_layers(m);
    kprint("--- (V) Done uilding boundary layer mesh. Number of layers : ", at(iopt, Iopt::boundary_layer_count));
    am_cmpmshrec_(m);
  }
  statmesh_(Vec1<const int>(m.iopt), 1, 1, m.nelem, Cols<const int>(m.intmat, 4), Vec1<const int>(m.lpoib),
            Vec1<const double>(m.helem), htar);
  const bool lower_bound = at(dopt, Dopt::quality_bound) > 0.0;
  const double target = at(dopt, Dopt::unit_length_target);
  for (int k = 1;; ++k) {
    quality(m);
    if (k >= 2 && lower_bound)
      at(dopt, Dopt::quality_bound) = std::min(at(dopt, Dopt::quality_bound), worst_quality(m) * kQualScale);
    steps.pass(m, run, stop);
    if (k == 1 && blmode > 1 && blmode != 3) {
      steps.compact(m);
      kline("-V- CALL am_blmain here 2");
      layer_run(m, name, run);
      layers.after_layers(m);
      steps.after_layers(m, run, stop);
    }
    steps.compact(m);
    OptimStats stats;
    am_optimvol_(m, run.ndom, run.tagvol, stats, run.book);
    // The effectivity indices of the pass: the shares of unit edges of the volume and the surface.
    const double effvol = volume ? effectivity(m, true) : 1.0, effsrf = surface ? effectivity(m, false) : 1.0;
    if (v > 0 && steps.report_shares)
      kprintf("  pass %d: unit volume edges %.4f, unit surface edges %.4f\n", k, effvol, effsrf);
    const bool short_of = (volume && effvol < target) || (surface && effsrf < target);
    if (k + 1 > at(iopt, Iopt::unit_passes) || !short_of || stop == 1) break;
  }
  if (blmode > 1 && blmode != 3) {
    kline("-V- CALL am_blmain here 3");
    layer_run(m, name, run);
    layers.after_layers(m);
    steps.after_layers(m, run, stop);
    steps.compact(m);
  }
  if (v > 2) debug_files(m, run);
}

}  // namespace lpadap

namespace {

// The passes of the local-work run: every remeshing is its unit-length step, every compaction the
// full one of the record.
class LocwkSteps : public lpadap::PassSteps {
 public:
  LocwkSteps() { report_shares = true; }
  void surface_only(msh& m, AdaptRun& run) override { am_unitmsh_locwk_(m, counter_, 1, 1, run, stop_); }
  void pass(msh& m, AdaptRun& run, int& stop) override { am_unitmsh_locwk_(m, counter_, 0, 0, run, stop); }
  void after_layers(msh& m, AdaptRun& run, int& stop) override { am_unitmsh_locwk_(m, counter_, 0, 0, run, stop); }
  void compact(msh& m) override { am_cmpmshrec_(m); }

 private:
  int counter_ = 0, stop_ = 0;
};

}  // namespace

void am_lpadap_locwk_(msh& m, std::string_view name, AdaptRun& run) {
  using namespace lpadap;
  LayerDomains layers(run);
  const Vec1<int> iopt(m.iopt);
  if (m.nelem < 1 && m.nface < 1) {
    kprint("  ## WARNING: NO TETRAHEDRON AND NO TRIANGLE: NOTHING TO ADAPT ");
    return;
  }
  if (at(iopt, Iopt::optimisation_only) > 0) {
    quality(m);
    RunTimer timer;
    background(m);
    OptimStats stats;
    am_optimvol_(m, run.ndom, run.tagvol, stats, run.book);
    const int stop = 2;
    fchrono2_(&stop, &timer.h);
    vardoa_voloptimnoreg_(&m, name, &timer.h, stats.quality, stats.length);
    return;
  }
  const int v = at(iopt, Iopt::verbosity);
  if (at(iopt, Iopt::reference_lines_only) == 1) return reference_line_road(m);
  if (at(iopt, Iopt::cubic_support) == 1) cubic_support_road(m);
  if (at(iopt, Iopt::iso_lines) == 1) zub_reebroad_(m), vardoa_normalexit_();

  am_lpadapmet_(m, name, run.srfmet, run.nblend, run.book, run.hessread);
  const bool volume = at(iopt, Iopt::volume_adaptation) >= 1 && m.nelem >= 1;
  const bool surface = at(iopt, Iopt::surface_adaptation) >= 1 || at(iopt, Iopt::surface_adaptation) == -7;
  if (!volume && !surface) return report_unremeshed(m, true);
  const double htar = prepare_remeshing(m);
  LocwkSteps steps;
  unit_passes(m, name, run, layers, steps, htar);
  if (v > 0) locwk_statistics(m, htar, true);
  if (at(iopt, Iopt::interface_ref) > 0) restore_interface(m, at(iopt, Iopt::interface_ref));
  if (at(iopt, Iopt::gradation_passes) == 1) kprint(" am_curvep2 call disabled (2)");
}
