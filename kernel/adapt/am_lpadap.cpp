#include "kernel/adapt/am_lpadap.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/adapt/am_blmain.hpp"
#include "kernel/adapt/am_inibak.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_metric_src.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

[[noreturn]] void not_in_build(const char* what) {
  kprint("  ## ERROR: VARDO.A: ", what, " IS NOT AVAILABLE IN THIS BUILD ");
  vardoa_internalexit_();
}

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

// The background volume of the run becomes a copy of the current mesh and its metric.
void background(msh& m) {
  int status = 0;
  am_inibak_(m, status);
}

void deviation(msh& m, AdaptRun& run) {
  SrfBoundary sb{Cols<const double>(m.coord, 3), Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
                 Cols<const double>(m.bconr, 5)};
  am_rprtgeoapp_(m.nface, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), 0, Vec1<const int>(nullptr), sb,
                 run.back);
}

void final_statistics(msh& m, AdaptRun& run, double htar) {
  deviation(m, run);
  const int medge = std::max(m.nwmax / 2, 1);
  std::vector<int> head(std::size_t(std::max(m.npoin, 1)) + 1), count(std::size_t(std::max(m.npoin, 1)) + 1);
  int nedge = 0, ierr = 0;
  getedge3_el_(m.npoin, m.nface, m.nelem, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
               Cols<int>(m.ledge, 2), Vec1<int>(head.data()), Vec1<int>(count.data()), ierr);
  nedge = std::min(nedge, medge);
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

}  // namespace

void am_lpadap_(msh& m, std::string_view name, AdaptRun& run) {
  const Vec1<int> iopt(m.iopt);
  const Vec1<double> dopt(m.dopt);
  if (m.nelem < 1 && m.nface < 1) {
    // Only elements kept apart from the kernel (a hybrid part): there is nothing to adapt.
    kprint("  ## WARNING: NO TETRAHEDRON AND NO TRIANGLE: NOTHING TO ADAPT ");
    return;
  }
  if (iopt[84] > 0) not_in_build("THE OPTIMISATION-ONLY ROAD");
  const int v = iopt[71];
  if (iopt[111] == 1) not_in_build("THE REFERENCE-LINE ROAD");
  if (iopt[115] == 1) not_in_build("THE CUBIC-SUPPORT ROAD");
  if (iopt[120] == 1) not_in_build("THE ISO-LINE ROAD");
  if (iopt[70] >= 1) not_in_build("THE CURVED-ELEMENT ROAD");

  am_lpadapmet_(m, name, run.srfmet, run.nblend, run.book, run.hessread);
  geteffidx_();

  double hmin = 0, htar = 0, hminb = 0, htarb = 0;
  if ((iopt[90] > 0 && m.nelem >= 1) || iopt[80] > 0) {
    // A metric the memory unit cannot hold is refused before any remeshing.
    am_metcapacity_(m, iopt[90] > 0 && m.nelem >= 1);
    statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
    if (v > 0) {
      kprint("  Unit length target      ", dopt[52]);
      kprint("  Volume metric min size  ", hmin);
      kprint("  Volume height target    ", htar);
      kprint("  Surface metric min size ", hminb);
      kprint("  Surface height target   ", htarb);
    }
    if (iopt[56] < 1) {
      dopt[1] = -1.0;
      if (v > 0) kprint("  No control of tet heights");
    } else {
      if (iopt[56] == 1) dopt[1] = htar * htar;
      if (v > 0) kprint("  Tet heights are controlled. Target : ", std::sqrt(dopt[1]));
    }
    if (v > 0) kline("  ");
    background(m);
    if (iopt[25] > 0) not_in_build("THE SUBDOMAIN INTERFACE METRIC");
    quality(m);
    int status = 0;
    am_unitmsh_(m, 1, 1, run, status);
    am_blmain_(m);
    am_cmpmshrec_(m);
    statmesh_(Vec1<const int>(m.iopt), 1, 1, m.nelem, Cols<const int>(m.intmat, 4), Vec1<const int>(m.lpoib),
              Vec1<const double>(m.helem), htar);
    am_unitmsh_(m, 2, 0, run, status);
    OptimStats stats;
    am_optimvol_(m, run.ndom, run.tagvol, stats, run.book);
    if (v >= 3) {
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
    if (v > 0) final_statistics(m, run, htar);
  } else {
    // Nothing is remeshed, but the background volume is still the copy of the mesh, so that the
    // driver interpolates onto the mesh from a filled background.
    background(m);
    quality(m);
    statmetric2_(m.npoin, Vec1<const int>(m.lpoib), Cols<const double>(m.usrmet1, 6), hmin, htar, hminb, htarb);
    if (v > 0) {
      kprint("Unit length target      ", dopt[52]);
      kprint("Volume metric min size  ", hmin);
      kprint("Volume height target    ", htar);
      kprint("Surface metric min size ", hminb);
      kprint("Surface height target   ", htarb);
    }
    if (iopt[56] >= 1) {
      if (v > 0) kprint("EXPLICIT CONTROL OF TETS HEIGHT.");
      if (iopt[56] == 1) dopt[1] = htar * htar;
      if (v > 0) kprint(" HEIGHT TARGET IS ", std::sqrt(dopt[1]));
    } else {
      if (v > 0) kprint(" NO CONTROL OF TETS HEIGHT.");
      dopt[1] = -1.0;
    }
    deviation(m, run);
    if (v > 0) {
      kline("  ");
      final_statistics(m, run, htar);
    }
  }
}
