// The curved road of the adaptation run.
#include "kernel/adapt/am_lpadap_pk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/adapt/am_inibak.hpp"
#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/adapt/am_lpadap_stages.hpp"
#include "kernel/adapt/am_unitmsh.hpp"
#include "kernel/curved/ho_edges.hpp"
#include "kernel/curved/pk_mesh.hpp"
#include "kernel/curved/pk_report.hpp"
#include "kernel/curved/p2_validity.hpp"
#include "kernel/curved/pk_toposubs.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_metric_src.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srfgeoapp.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "meshio/run_files.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"
#include "support/vardoa_msh.hpp"

namespace {

void statistics(msh& m, double htar) {
  statmesh_(Vec1<const int>(m.iopt), 1, 1, m.nelem, Cols<const int>(m.intmat, 4), Vec1<const int>(m.lpoib),
            Vec1<const double>(m.helem), htar);
}

}  // namespace

bool am_lpadap_pk_(msh& m, std::string_view name, AdaptRun& run) {
  const Vec1<int> iopt(m.iopt);
  if (!((at(iopt, Iopt::volume_adaptation) > 0 && m.nelem >= 1) || at(iopt, Iopt::surface_adaptation) > 0))
    return false;
  const int v = at(iopt, Iopt::verbosity);
  // The straight mesh written at the end keeps the orientation of the input.
  const int orient = p2_planar_orientation_(m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4));
  am_lpadapmet_(m, name, run.srfmet, run.nblend, run.book, run.hessread);
  geteffidx_();
  am_metcapacity_(m, false);
  const double htar = lpadap::remeshing_sizes(m, "  Volume height target    ");
  {
    int status = 0;
    am_inibak_(m, status);
  }

  // The mid-edge nodes of every triangle.
  const std::size_t mf = std::size_t(std::max(m.nfamax, 1));
  // by the triangle and point capacities, touched as far as the triangles and points go
  LazyArray<int> bfaho(3 * mf), germ(std::size_t(std::max(m.npmax, 1)));
  std::vector<int> shell(10000, 0);
  const Cols<int> ho(bfaho.data(), 3);
  // Cleared over their capacities, writing only the entries an earlier stage set: the pages the run
  // never reached stay untouched.
  for (int i = 0; i < m.nfamax; ++i)
    if (m.lface[i] != 0) m.lface[i] = 0;
  for (int i = 0; i < m.npmax; ++i)
    if (m.pmark[i] != 0) m.pmark[i] = 0;
  m.stamp = 1;
  {
    StampCounter counter(m.stamp);
    int ierro = 0;
    c2d_inihonodes_(m.npmax, m.nbpmax, m.npoin, m.nbpoi, m.nface, Cols<double>(m.coord, 3),
                    Cols<double>(m.usrmet1, 6), Cols<const int>(m.bface, 4), ho, Cols<const int>(m.fsufa, 4),
                    Cols<int>(m.bconi, 6), Cols<double>(m.bconr, 5), Vec1<int>(m.lpoib), Vec1<int>(m.lface), counter,
                    int(shell.size()), Vec1<int>(shell.data()), ierro);
    m.stamp = counter.value;
    if (ierro != 0) {
      kprint("  ## ERROR: VARDO.A: NO ROOM FOR THE MID-EDGE NODES: POINTS ", m.npoin, " OF ", m.npmax,
             " BOUNDARY POINTS ", m.nbpoi, " OF ", m.nbpmax);
      vardoa_memoryexit_();
    }
  }
  lpadap::curved_quality(m, ho);

  // The curved remeshing loop, twice, around a compaction.
  StampCounter bkcounter(m.bkcount);
  if (m.fmrbk) bkcounter.attach(m.fmrbk, &m.nfabk);
  const SrfBackground msrf = am_srfmetback_(m, bkcounter);
  P2LoopEnv env;
  env.bfaho = ho;
  env.srf = &msrf;
  env.place = am_srfplacement_(m, run, &msrf);
  env.ndom = run.ndom;
  env.tagvol = run.tagvol;
  int istra = 0, istop = 0;
  p2_unitmsh2d_(m, istra, env, 0, istop);
  p2_compact_record_(m, ho, Vec1<int>(germ.data()), 0);
  statistics(m, htar);
  p2_unitmsh2d_(m, istra, env, 0, istop);
  const int onlines = p2_honodes_on_lines_(m, ho, env);
  if (v > 0) kprint("  ", onlines, " boundary mid-edge nodes on the boundary lines ");

  // The open curved edges, the length report and the curved mesh.
  const int medge = 3 * std::max(m.nface, 1);
  std::vector<int> edges(4 * std::size_t(medge), 0), enode(std::size_t(medge), 0), eref;
  int nedge = 0, ierr = 0;
  aux_rebuildedgesho_(4, 3, 4, 1, m.nface, Cols<const int>(m.bface, 4), ho, Cols<const int>(m.fsufa, 4), medge, nedge,
                      Cols<int>(edges.data(), 4), Vec1<int>(enode.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: VARDO.A: THE OPEN CURVED EDGES DO NOT FIT IN THEIR LIST ", medge);
    vardoa_internalexit_();
  }
  eref.assign(std::size_t(std::max(nedge, 1)), 1);
  {
    const P2Back back = p2_back_of(msrf, Cols<const double>(m.metbk, 6));
    StampCounter counter(m.stamp);
    histlenedgp2_(m.nface, Cols<const int>(m.bface, 4), ho, Cols<const int>(m.fsufa, 4), Vec1<int>(m.lface), counter,
                  Cols<const double>(m.coord, 3), Cols<const double>(m.usrmet1, 6), back);
    m.stamp = counter.value;
  }
  const int ninv =
      am_p2trivalidity_(m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4), Cols<const int>(ho));
  if (ninv > 0) {
    kprint("  ## ERROR: VARDO.A: THE CURVED MESH HAS ", ninv, " INVALID P2 TRIANGLES: cunit.meshb NOT WRITTEN ");
    vardoa_invalidtopoexit_();
  }
  std::fflush(stdout);
  // An output of the road, not a debug dump: it replaces the file of an earlier run, and appears
  // whole or not at all, once the straight mesh has been checked too (the compaction below drops
  // the mid-edge nodes, so the curved mesh is written now, under temporary names, and named after
  // the check; a failed check removes it).
  // Fixed names, the run's own files: never written through a link or over a file the user has there.
  StagedOutputs staged("VARDO.A");
  if (!gmfwrtmshho_("cunit.meshb", 2, 2, m.npoin, nedge, m.nface, Cols<const double>(m.coord, 3),
                    Cols<const int>(edges.data(), 4), Cols<const int>(enode.data(), 1), Vec1<const int>(eref.data()),
                    Cols<const int>(m.bface, 4), Cols<const int>(ho), Vec1<const int>(m.lfasu)) ||
      !gmfwrtmet_("cunit.solb", 2, m.npoin, Cols<const double>(m.usrmet1, 6))) {
    kline("  ## ERROR: VARDO.A: THE CURVED MESH cunit.meshb / cunit.solb CANNOT BE WRITTEN ");
    vardoa_outputerror_();
  }
  m.bkcount = bkcounter.value;

  // The straight mesh goes on without its mid-edge nodes.
  am_cmpmshrec_(m);
  OptimStats stats;
  am_optimvol_(m, run.ndom, run.tagvol, stats, run.book);
  {
    int first = 0;
    const int nbad =
        p2_straight_invalid_(m.nface, Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4), orient, first);
    if (nbad > 0) {
      kprint("  ## ERROR: VARDO.A: THE STRAIGHT MESH HAS ", nbad, " FLAT OR INVERTED TRIANGLES, FIRST ", first, " = ",
             m.bface[std::size_t(first - 1) * 4], m.bface[std::size_t(first - 1) * 4 + 1],
             m.bface[std::size_t(first - 1) * 4 + 2], ": NO OUTPUT MESH WRITTEN ");
      vardoa_invalidtopoexit_();
    }
  }
  // named with the run's other outputs when the run holds them, so that a run whose output fails
  // leaves no curved mesh beside it
  if (!staged.commit_with_run()) {
    kline("  ## ERROR: VARDO.A: THE CURVED MESH cunit.meshb / cunit.solb CANNOT BE WRITTEN ");
    vardoa_outputerror_();
  }
  if (v >= 3) lpadap::debug_files(m, run);
  if (v > 0) {
    const SrfBoundary sb{Cols<const double>(m.coord, 3), Vec1<const int>(m.lpoib), Cols<const int>(m.bconi, 6),
                         Cols<const double>(m.bconr, 5)};
    am_rprtgeoapp_(m.nface, Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), 0, Vec1<const int>(nullptr), sb,
                   run.back);
    statistics(m, htar);
  }
  if (at(iopt, Iopt::curved_degree) == 2) {
    kline(" disabled am_curvep2 call");
    kline(" Call to am_unitmshp2");
  }
  return true;
}
