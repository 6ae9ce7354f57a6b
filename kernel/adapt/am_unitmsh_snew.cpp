/*
 * Remeshes the boundary surface in steps that share one set of per-surface flags, built once by
 * am_surfacetags_, so a surface switched off there is held by the operators that follow. The mesh
 * is reached through the two callbacks of SnewStage: each with_mesh call hands out an operators'
 * mesh whose counts go back into the record, so the line pass is settled in the record before the
 * global loop starts. Failures travel through status; a stop of the global loop or of the closing
 * swaps also raises r.incomplete.
 */
#include "kernel/adapt/am_unitmsh_snew.hpp"

#include <algorithm>
#include <memory>

#include "kernel/adapt/am_lpadap.hpp"
#include "kernel/geometry/am_triquad.hpp"
#include "kernel/surface/am_fradapline.hpp"
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/surface/am_srfglo.hpp"
#include "kernel/surface/am_srfsmoo.hpp"
#include "kernel/surface/am_srfswap.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The entries are left uninitialised for plain types, so the receiver must write before it reads.
// At least one is allocated, which keeps the pointer usable for an empty mesh.
template <class T>
std::unique_ptr<T[]> block(std::size_t n) {
  return std::unique_ptr<T[]>(new T[std::max<std::size_t>(n, 1)]);
}

// The boundary triangles paired into quadrilaterals in the free columns of bface and lfasu (the
// triangles untouched), for the log and, at verbosity 2 or more, the debug file "quad.meshb".
void am_recombine_(const CavMesh& m, int verbosity) {
  // The quadrilaterals go right behind the last triangle: with nnode 4 and nface 100, quads starts
  // at bface + 400 (column 101) and qrefs at lfasu + 100. The room passed on is mface - nface - 1
  // columns, which keeps them inside the arrays. nface is not raised, so they are scratch that a
  // later operator adding triangles may overwrite.
  const std::size_t nf = std::size_t(std::max(m.nface, 0));
  auto front = block<int>(nf + 1), state = block<int>(nf), tmap = block<int>(nf);
  int* quads = m.bface + std::size_t(m.nnode) * nf;
  int* qrefs = m.lfasu + nf;
  int nquad = 0;
  bltriquad_(m.ndimn, m.nnode, m.nnode, 0, 0, m.mface - m.nface - 1, m.nface, m.npoin, 0, nquad, m.bface, m.lfasu,
             quads, qrefs, front.get(), m.fsufa, 0, state.get(), tmap.get(), m.coord);
  if (verbosity >= 2 && !gmfwrtquad_("quad.meshb", m.ndimn, m.npoin, nquad, Cols<const double>(m.coord, m.ndimn),
                                     Cols<int>(quads, m.nnode), Vec1<const int>(qrefs)))
    gmf_debug_unwritten("quad.meshb");
}

}  // namespace

std::vector<int> am_surfacetags_(const msh& r) {
  const int ns = std::max(r.nsurf, 0);
  // One entry more than there are surfaces, so data() stays a valid pointer when the record has
  // none.
  std::vector<int> tags(std::size_t(ns) + 1, 1);
  if (r.tagsurf)
    for (int s = 0; s < ns; ++s) tags[std::size_t(s)] = r.tagsurf[s];
  // The first call gives the number of conditions, which sizes the buffers of the second: three
  // integers and six reals for each. The first two integers are the surfaces of the pair, and both
  // are switched off: a condition on surfaces 2 and 4 clears tags[1] and tags[3]. References
  // outside 1..ns are passed over.
  int nper = 0;
  getnumberofperiodiccdt_(&r, 1, nper);
  if (nper > 0 && ns > 0) {
    std::vector<int> rec(std::size_t(ns) * 4), ci(std::size_t(nper) * 3);
    std::vector<double> cr(std::size_t(nper) * 6);
    getperiodiccdt_(&r, 1, ns, Cols<int>(rec.data(), 4), nper, Cols<int>(ci.data(), 3), Cols<double>(cr.data(), 6));
    for (int k = 0; k < nper; ++k)
      for (int j = 0; j < 2; ++j) {
        const int s = ci[std::size_t(k) * 3 + std::size_t(j)];
        if (s >= 1 && s <= ns) tags[std::size_t(s - 1)] = 0;
      }
  }
  return tags;
}

void am_remeshlines_(msh& r, AdaptRun& run, SrfEdgeMesh& em, const std::vector<int>& tags) {
  LinePassMesh lm;
  // The pass works on a copy of the cavity record. The arrays behind it are shared, but the counts
  // change in the copy and must be copied back at the end.
  lm.cav = em.cav;
  lm.mpoin = em.mpoin, lm.mboun = em.mboun;
  lm.base = r.base;
  lm.usrmet2 = r.usrmet2, lm.usrmet3 = r.usrmet3;
  lm.colpoi = r.colpoi, lm.gerbk = r.gerbk;
  lm.nsurf = r.nsurf, lm.tagsurf = tags.data();
  std::vector<int> taglin(std::size_t(std::max(r.nline, 0)) + 1, 1);
  lm.nline = r.nline, lm.taglin = taglin.data();
  // The line pass sees all-zero surface flags instead of those of em; held surfaces reach it
  // through tagsurf.
  std::vector<int> srfflag(std::size_t(std::max(r.nsurf, 0)) + 1, 0);
  lm.cav.srfflag = srfflag.data();
  LineBack bk;
  if (run.lines.nedge > 0) bk.lines = run.lines;
  bk.surf = loc_surface_of(run.back);
  bk.isurloc = run.back.nfacb > 0 ? 1 : 0;
  bk.counter = run.back.counter;
  bk.vstamp = run.lvstamp;
  bk.estamp = run.lemark;
  bk.fstamp = run.back.fmark;
  // Half of nwmax edges, at least one: nwmax 1000 gives 500 edges, so 2000 integers of rows and
  // 500 in each of the other lists.
  const int medge = std::max(r.nwmax / 2, 1);
  auto rows = block<int>(4 * std::size_t(medge));
  auto marks = block<int>(std::size_t(medge)), l1 = block<int>(std::size_t(medge)), l2 = block<int>(std::size_t(medge));
  LinePassRows lr{medge, rows.get(), marks.get(), l1.get(), l2.get()};
  am_fradapline_(&r, r.iopt, r.dopt, lm, bk, run.back, lr);
  // The caller's flag pointer has to be put back after the copy, because lm.cav.srfflag points
  // into a local vector that is freed on return.
  const int* keep = em.cav.srfflag;
  em.cav = lm.cav;
  em.cav.srfflag = const_cast<int*>(keep);
}

void am_unitmsh_snew_(msh& r, AdaptRun& run, const SnewStage& stage, int& status) {
  const Vec1<int> iopt(r.iopt);
  const Vec1<double> dopt(r.dopt);
  const std::vector<int> tags = am_surfacetags_(r);
  // one collapse-only run of the edge-based adaptation, without smoothing or geometric swaps
  const int split = at(iopt, Iopt::surface_split_phases), collapse = at(iopt, Iopt::surface_collapse_phase);
  const int gswap = at(iopt, Iopt::geometric_swaps), smooth = at(iopt, Iopt::surface_smoothing);
  const double geoapp = at(dopt, Dopt::geoapp);
  // The switches are changed in the record itself, where the callback's run finds them. The
  // collapse switch keeps the caller's value during that run.
  at(iopt, Iopt::surface_split_phases) = 0, at(iopt, Iopt::geometric_swaps) = 0, at(iopt, Iopt::surface_smoothing) = 0;
  stage.collapse_run(tags);
  at(iopt, Iopt::surface_split_phases) = split, at(iopt, Iopt::surface_collapse_phase) = collapse;
  at(iopt, Iopt::geometric_swaps) = gswap, at(iopt, Iopt::surface_smoothing) = smooth;
  // The callback returns nothing, so its failure is seen through status alone. The test comes
  // after the switches are restored, so an early return leaves iopt as it was.
  if (status != 0) return;

  stage.with_mesh([&](SrfEdgeMesh& em) { am_remeshlines_(r, run, em, tags); });
  if (at(iopt, Iopt::lines_only) == 1) return;

  stage.with_mesh([&](SrfEdgeMesh& em) {
    const int ns = std::max(r.nsurf, 0);
    std::vector<int> blref(std::size_t(ns) + 1, 0), srfskip(std::size_t(ns) + 1, 1);
    int imem = 0;
    am_adapsrfglo_(em, ns, Vec1<const int>(tags.data()), Vec1<const int>(blref.data()), Vec1<int>(srfskip.data()),
                   std::max(r.nwmax / 2, 1), imem, status);
    // every stop of the surface remeshing is one for lack of room: the surface it leaves is not
    // finished
    if (status != 0) r.incomplete = 1;
    // full compaction, the germs rebuilt
    StampCounter c(em.cav.imark);
    // The counter continues from the mesh's current mark over the three mark arrays, and its final
    // value goes back into imark after the compaction. Without that, later stamps could equal ones
    // already in the arrays and old marks would pass for new. A stop of the global loop does not
    // skip this step: the surface is compacted as it stands.
    c.attach(em.cav.pmark, &em.cav.npoin);
    c.attach(em.cav.lelem, &em.cav.nelem);
    c.attach(em.cav.lface, &em.cav.nface);
    cmpmsh4_(Vec1<const int>(r.iopt), r.efr, TopoChecks{}, em.cav.npoin, em.cav.nbpoi, em.cav.nelem, em.cav.nface,
             em.comp, c);
    em.cav.imark = c.value;
    // Must follow the compaction, which can renumber the triangles that the germs refer to.
    if (em.base.data() != nullptr) setbasefr_(em.cav.npoin, em.cav.nface, Cols<const int>(em.cav.bface, 4), em.base);
    am_recombine_(em.cav, at(iopt, Iopt::verbosity));
    // Smoothing and swaps both dereference the placement surface. This return leaves the callback
    // alone, so the counts still reach the record.
    if (em.place.srf == nullptr) return;
    if (smooth == 1) {
      const SrfSmoothOptions o =
          SrfSmoothOptions::from_iopt(r.iopt, Vec1<const int>(tags.data()), em.tagvol, Vec1<const int>(em.lpoin));
      SrfSmoothWork w(em.cav.npoin + 1);
      double qf = -1.9, qe = -1.0;
      int ierr = 0;
      am_optimsurf_(em.cav, em.mpoin, o, *em.place.srf, w, qf, qe, ierr);
    }
    if (gswap == 1) {
      // The swaps take the opposite convention, 1 for a held surface: tags 1, 0, 1 become 0, 1, 0.
      std::vector<int> fxsurf(std::size_t(ns) + 1, 0);
      for (int s = 0; s < ns; ++s) fxsurf[std::size_t(s)] = tags[std::size_t(s)] == 0 ? 1 : 0;
      int gio[kInsIoptLen] = {};
      double gro[kInsRoptLen] = {};
      inssetopt_(0, gio, gro);
      inssetgeoapp_(0, gio, gro, -1.0);
      FaceSwapWork sw;
      int nlist = 0, nswap = 0;
      if (optsrfgapp_(em.cav, at(iopt, Iopt::verbosity), gio, gro, *em.place.srf, em.tagvol, sw, em.cav.mface, nlist,
                      nullptr, 1, Vec1<const int>(fxsurf.data()), GappMode::quality, geoapp,
                      at(dopt, Dopt::height_target2), em.base, nswap) != 0) {
        status = 1;  // the swaps ran out of room
        r.incomplete = 1;
      }
    }
  });
}
