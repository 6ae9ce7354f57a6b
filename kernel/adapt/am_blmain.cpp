/*
 * Prepares the walls, grows the boundary layers from them and writes the layered mesh. The wall
 * property lives in bsurf, so bodies are grown first, then the wall references are checked against
 * the live triangles, then the wall faces are collected. The generation receives its limits and
 * its optional log through a BlRun and returns the new domain count, from which the domain map and
 * the caller's book are extended. The two checks end the run on input that cannot give layers.
 */
#include "kernel/adapt/am_blmain.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel/layers/am_bdyfrface.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_chrono.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_ownfiles.hpp"

namespace {

// Needs a non-null bsurf, which the caller tests; the range test on r comes first so that no
// column outside 1..nsurf is read.
bool is_wall_ref(const msh& m, int r) {
  const Cols<const int> bs(m.bsurf, 4);
  return r >= 1 && r <= m.nsurf && bs(1, r) != 10 && bs(3, r) > 0;
}

// The seed walls grow over their bodies: every reference reached becomes a wall.
void grow_bodies(msh& m) {
  const int nf = m.nface;
  // These arrays are scratch, sized for the case where all nf triangles are reached. The face list
  // in bfabo is dropped on return; what lasts is the change in bsurf, which is_wall_ref reads
  // afterwards.
  std::vector<int> stamp(std::size_t(nf) + 1, 0), bfabo(4 * std::size_t(nf) + 4), stack(3 * std::size_t(nf) + 3);
  int nstamp = nf, nfabo = 0;
  StampCounter counter;
  counter.attach(stamp.data(), &nstamp);
  bdyfrface_(nf, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), counter,
             Vec1<int>(stamp.data()), nf, nfabo, Cols<int>(bfabo.data(), 4), m.nsurf, Cols<int>(m.bsurf, 4),
             3 * nf + 3, stack.data());
}

// The layer domains get output references after the largest one of the map, in layer order.
void extend_domain_map(msh& m) {
  // Example: a map {3, 7} with ndom 4 becomes {3, 7, 8, 9}. The block is resized with realloc, so
  // domap has to come from the malloc family. m.ndom must already hold the new count.
  if (m.domap == nullptr || m.ndom <= m.ndomap) return;
  auto* grown = static_cast<int32_t*>(std::realloc(m.domap, sizeof(int32_t) * std::size_t(m.ndom)));
  if (grown == nullptr) vardoa_memoryexit_();
  m.domap = grown;
  int top = 0;
  for (int d = 0; d < m.ndomap; ++d) top = std::max(top, m.domap[d]);
  for (int d = m.ndomap; d < m.ndom; ++d) m.domap[d] = ++top;
  m.ndomap = m.ndom;
}

}  // namespace

void am_blcheckwalls_(const msh& m, const int* ids, int count) {
  if (ids == nullptr || count <= 0) return;
  int top = 0;
  // The largest reference is taken over all triangles, live or not, as it just sizes the table;
  // the marks below are set by live ones.
  for (int f = 1; f <= m.nface; ++f) top = std::max(top, m.lfasu[f - 1]);
  std::vector<char> used(std::size_t(std::max(top, 0)) + 1, 0);
  const Cols<const int> bf(m.bface, 4);
  for (int f = 1; f <= m.nface; ++f) {
    const int r = m.lfasu[f - 1];
    if (bf(1, f) > 0 && r >= 1) used[std::size_t(r)] = 1;
  }
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    const int r = ids[i];
    // The bound on r is tested before the table is read. All missing references are printed before
    // the run ends, so one run shows the whole list.
    if (r >= 1 && r <= top && used[std::size_t(r)]) continue;
    kprint("  ## ERROR: AM_BLMAIN: NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE ", r, " (-bl-surf-ids)");
    ++missing;
  }
  if (missing > 0) vardoa_invalidusage_();
}

void am_blcheckspacing_(const msh& m, double ds, const char* source) {
  // Written as a negation so that a NaN spacing returns here too.
  if (!(ds > 0.0) || m.npoin < 1 || m.coord == nullptr) return;
  const Cols<const double> x(m.coord, 3);
  double lo[3], hi[3];
  for (int k = 1; k <= 3; ++k) lo[k - 1] = hi[k - 1] = x(k, 1);
  for (int p = 2; p <= m.npoin; ++p)
    for (int k = 1; k <= 3; ++k) lo[k - 1] = std::min(lo[k - 1], x(k, p)), hi[k - 1] = std::max(hi[k - 1], x(k, p));
  const double d = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  // A unit cube has the diagonal 1.73: a spacing of 1.5 passes, 2 is refused, and so is one equal
  // to the diagonal.
  if (ds < d) return;
  kprintf("  ## ERROR: AM_BLMAIN: THE INITIAL SPACING %g (%s) IS NOT BELOW THE EXTENT %g OF THE MESH: NO LAYER CAN BE "
          "BUILT WITH IT \n",
          ds, source ? source : "-bl-initial-spacing", d);
  vardoa_invalidusage_();
}

BlWallFaces am_blwall_(msh& m) {
  BlWallFaces w;
  const int nf = m.nface;
  // Room for the worst case, all triangles being walls; the list is cut to nwall entries once the
  // count is known.
  w.faces.assign(4 * std::size_t(nf) + 4, 0);
  if (nf > 0 && m.bsurf != nullptr) {
    std::vector<int> marks(static_cast<std::size_t>(nf)), list(static_cast<std::size_t>(nf));
    ovl_fifabo_(4, 0, nf, w.nwall, m.bface, m.lfasu, w.faces.data(), marks.data(), list.data(), m.nsurf, m.bsurf);
    Cols<int> wf(w.faces.data(), 4);
    for (int i = 1; i <= w.nwall; ++i) wf(4, i) = list[std::size_t(i - 1)];
  }
  w.faces.resize(4 * std::size_t(w.nwall));
  if (m.colpoi == nullptr) return w;
  const Cols<const int> wf(w.faces.data(), 4);
  for (int i = 1; i <= w.nwall; ++i)
    for (int k = 1; k <= 3; ++k) m.colpoi[wf(k, i) - 1] = 1;
  // Counting over the points and not over the faces makes a vertex shared by several wall faces
  // count once.
  for (int p = 1; p <= m.npoin; ++p)
    if (m.colpoi[p - 1] == 1) ++w.nwp;
  return w;
}

void am_blmain_(msh& m, std::string_view name, RefBook* book, const SrfPlaceBack* place) {
  finittime_();
  fchrono_();
  if (at(m.iopt, Iopt::boundary_layer_mode) < 1) return;
  // A reference into iopt: the correction below is seen by whatever reads the option later. The
  // layer count is handled the same way.
  int& option = at(m.iopt, Iopt::boundary_layer_option);
  if (option < 0 || option > 2) {
    kprint("  ## WARNING: BL_INSERT: WRONG BL OPTION ", option);
    kprint("  POSSIBLE OPTIONS ARE {0:recovery,1:global,2:global (with layer) }");
    kprint("  STANDARD OPTION 0 PICKED ");
    option = 0;
  }
  int& nlay = at(m.iopt, Iopt::boundary_layer_count);
  nlay = am_blchecknlay_(nlay);
  if (m.nsurf > kBlMaxSurfaceRefs) {
    kprint("  ## ERROR: AM_BLMAIN: INCREASE MREF ", kBlMaxSurfaceRefs, " NEEDED ", m.nsurf);
    vardoa_internalexit_();
  }
  if (at(m.iopt, Iopt::bl_whole_bodies) == 1 && m.bsurf != nullptr) grow_bodies(m);
  if (m.bsurf != nullptr) {
    std::vector<int> walls;
    for (int r = 1; r <= m.nsurf; ++r)
      if (is_wall_ref(m, r)) walls.push_back(r);
    am_blcheckwalls_(m, walls.data(), int(walls.size()));
  }
  const BlWallFaces wall = am_blwall_(m);
  if (wall.nwall == 0) {
    kprint("  ## INFO: AM_BLMAIN: NO BODY DEFINED: NO DISTANCE MAP COMPUTED ");
    return;
  }
  // The domain count before the layers, needed at the end to tell the new domains from the old
  // ones.
  const int ndom0 = m.ndom;
  kprint("--- (V) Calling am_blprism");
  // The file is closed on all ways out, and a null pointer is never handed to fclose. run.bldata
  // merely borrows it and must not be used after the reset below.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> bldata(nullptr, &std::fclose);
  if (at(m.iopt, Iopt::bl_data_file) == 1) bldata.reset(run_files_open_own("BLData.txt", "AM_BLMAIN", "w", true));
  BlRun run;
  run.ndom = m.ndom;
  // Without a book, or with one of no capacity, the limit is the present domains plus one per
  // possible layer.
  run.mdomn = book != nullptr && book->mdom > 0 ? book->mdom : m.ndom + kBlMaxLayers;
  run.bldata = bldata.get();
  run.place = place;
  am_blprism_(m, run);
  m.ndom = run.ndom;
  extend_domain_map(m);
  bldata.reset();
  // The writer leaves out the slots of the triangles the insertions replaced. The layered mesh
  // takes a name made from the input's: the run's own file, and a second run replaces the first's.
  const OwnNamedFiles own("AM_BLMAIN");
  gmfwrtmshgeo2itebl_(&m, name, 0, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                      Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lfasu), m.nbpoi,
                      Cols<const int>(m.bconi, 6), Vec1<const int>(m.colpoi), Vec1<const int>(m.coltet));
  if (book != nullptr) {
    // The book counts the domains on the tetrahedra's colours: it reads them for this call only.
    auto* const coltet = book->coltet;
    const int nelem = book->nelem;
    // Without colours the count is set to 0, so that no tetrahedron is looked up in a null array.
    // Both fields get their old values back after the call.
    book->coltet = m.coltet, book->nelem = m.coltet != nullptr ? m.nelem : 0;
    zub_updatedomnsize_(book, ndom0);
    book->coltet = coltet, book->nelem = nelem;
    // Bounded by the book's domain count and by the size of tagvol, which may be the shorter of
    // the two.
    for (int d = ndom0 + 1; d <= book->ndom && std::size_t(d) <= book->tagvol.size(); ++d) book->tagvol[std::size_t(d - 1)] = 0;
  }
  fchrono_();
  kprint(" ");
  kprint("  cpu time for boundary-layer mesh generation ");
  std::fflush(stdout);
  fprinttime_();
}
