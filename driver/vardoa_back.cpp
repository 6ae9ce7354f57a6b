/*
 * Sets up and releases the background data of a run, orders boundary faces by their references and
 * reports mesh quality. Two kinds of background are kept: the surface record BackMsh, with its own
 * arrays, and a volume block held inside msh, which is either owned or borrowed from another mesh.
 * The flag ownbk tells the two apart and decides whether the block may be freed. vardoa_iniBakVol
 * must come before vardoa_setBakVol, which hands the mesh to am_inibak_. The quality report is an
 * end of the run, not a step within it.
 */
#include "driver/vardoa_back.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_lines.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/adapt/am_inibak.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "support/am_hash.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_qsort.hpp"

namespace {

// Frees and clears the pointer, so releasing the same member twice does nothing the second time.
template <class T>
void release(T*& p) {
  std::free(p);
  p = nullptr;
}

// Zeroed array of n * per entries. At least one entry is requested, so an empty mesh still gets a
// real pointer and null can be read as a failed allocation.
template <class T>
T* take(std::size_t n, std::size_t per = 1) {
  return static_cast<T*>(std::calloc(std::max<std::size_t>(n * per, 1), sizeof(T)));
}

// Only for a block with ownbk 1: on a borrowed block this would free the arrays of the source
// mesh. The counts and ownbk are left as they are, so the caller sets them next.
void free_block(msh& m) {
  release(m.coobk), release(m.metbk), release(m.lpobk), release(m.lpibk), release(m.bcibk);
  release(m.bcrbk), release(m.bfabk), release(m.fsubk), release(m.lfabk), release(m.rfabk);
  release(m.fmrbk), release(m.intbk), release(m.esubk), release(m.tmrbk), release(m.dirbk);
}

}  // namespace

// Overwrites the whole record without freeing anything, so a record that already holds arrays must
// go through vardoa_FreeBackMsh first or they leak.
void vardoa_IniBackMsh(BackMsh* bak) {
  if (!bak) return;
  *bak = BackMsh{};
  bak->mdimb = 3, bak->mfacb = 4, bak->mmetb = 6, bak->mbonib = 6, bak->mbonrb = 5;
  bak->mcompb = kBackCompCapacity;
  bak->ccomp = static_cast<int32_t*>(std::calloc(kBackCompBytes, 1));
  if (!bak->ccomp) vardoa_checkAlloc("ccomp", nullptr);
}

// Releases the arrays but not the record itself, whose counts keep their old values.
void vardoa_FreeBackMsh(BackMsh* bak) {
  if (!bak) return;
  BackMsh& b = *bak;
  release(b.coorb), release(b.bfasb), release(b.fsufb), release(b.lfasb), release(b.lfdob), release(b.lpobb);
  release(b.bboni), release(b.bbonr), release(b.lpnew), release(b.fmark), release(b.pmark), release(b.base);
  release(b.emark), release(b.rfacb), release(b.met), release(b.inpoeb), release(b.ledgb), release(b.lp2ed);
  release(b.hp2ed), release(b.hshed), release(b.hshln), release(b.ccomp), release(b.bedp3), release(b.bfap3);
}

// Gives the mesh its background volume block and returns 1, or 0 with nothing done when the
// options or the mesh are null. With a source the block only points at that mesh's arrays; without
// one, new arrays are allocated to the mesh's present counts.
int32_t vardoa_iniBakVol(const Parser* options, msh* mesh, msh* source) {
  if (!options || !mesh) return 0;
  msh& m = *mesh;
  if (source) {
    // An owned block has to go before its pointers are overwritten below, or it could no longer be
    // freed.
    if (m.ownbk == 1) free_block(m);
    const msh& s = *source;
    m.npobk = s.npoin, m.nbpbk = s.nbpoi, m.nelbk = s.nelem, m.nfabk = s.nface;
    m.coobk = s.coord, m.lpobk = s.lpoin, m.rfabk = s.hface1, m.metbk = s.usrmet1;
    m.intbk = s.intmat, m.esubk = s.esuel, m.bfabk = s.bface, m.fsubk = s.fsufa, m.lfabk = s.lfasu;
    m.tmrbk = s.lelem, m.fmrbk = s.lface, m.lpibk = s.lpoib, m.bcibk = s.bconi, m.bcrbk = s.bconr;
    // Unlike the others, this array comes from the source's own background block, so the source
    // must already have one.
    m.dirbk = s.dirbk;
    // Borrowed: the source must outlive this use and must not reallocate its arrays meanwhile.
    m.ownbk = 0;
  } else {
    if (m.ownbk == 1) free_block(m);
    m.npobk = m.npoin, m.nbpbk = m.nbpoi, m.nfabk = m.nface, m.nelbk = m.nelem;
    // Clamped before the cast, since a negative count would turn into a huge unsigned size.
    const std::size_t nv = std::size_t(std::max(m.npobk, 0)), nb = std::size_t(std::max(m.nbpbk, 0));
    const std::size_t nf = std::size_t(std::max(m.nfabk, 0)), ne = std::size_t(std::max(m.nelbk, 0));
    m.coobk = take<double>(nv, 3);
    m.metbk = take<double>(nv, 6);
    m.lpobk = take<int32_t>(nv);
    m.lpibk = take<int32_t>(nv);
    m.bcibk = take<int32_t>(nb, 6);
    m.bcrbk = take<double>(nb, 5);
    m.bfabk = take<int32_t>(nf, 4);
    m.fsubk = take<int32_t>(nf, 4);
    m.lfabk = take<int32_t>(nf);
    m.rfabk = take<double>(nf, 3);
    m.fmrbk = take<int32_t>(nf);
    m.intbk = take<int32_t>(ne, 4);
    m.esubk = take<int32_t>(ne, 4);
    m.tmrbk = take<int32_t>(ne);
    m.dirbk = take<double>(nv, 6);
    // Only the point list is copied here; the other new arrays are still zero when the function
    // returns.
    if (m.lpobk && m.lpoin) std::copy(m.lpoin, m.lpoin + nv, m.lpobk);
    m.ownbk = 1;
  }
  vardoa_checkAlloc("coobk", m.coobk);
  vardoa_checkAlloc("metbk", m.metbk);
  vardoa_checkAlloc("lpobk", m.lpobk);
  // Two arrays are tested under one name: a null lpibk is also reported as bcibk.
  vardoa_checkAlloc("bcibk", (m.lpibk && m.bcibk) ? m.bcibk : nullptr);
  vardoa_checkAlloc("bcrbk", m.bcrbk);
  vardoa_checkAlloc("bfabk", m.bfabk);
  vardoa_checkAlloc("fsubk", m.fsubk);
  vardoa_checkAlloc("lfabk", m.lfabk);
  vardoa_checkAlloc("fmrbk", m.fmrbk);
  vardoa_checkAlloc("rfabk", m.rfabk);
  vardoa_checkAlloc("intbk", m.intbk);
  vardoa_checkAlloc("esubk", m.esubk);
  vardoa_checkAlloc("tmrbk", m.tmrbk);
  vardoa_checkAlloc("dirbk", m.dirbk);
  if (options->verbosity > 3) {
    // Bytes per entity, summed over the arrays above: a vertex takes 15 doubles and 2 integers,
    // 128 bytes; a boundary point 24 + 40 = 64; a face 10 integers and 3 doubles, 64; a
    // tetrahedron 9 integers, 36. So 8192 vertices alone count for 1 Mo.
    const double mo = (128.0 * m.npobk + 64.0 * m.nbpbk + 64.0 * m.nfabk + 36.0 * m.nelbk) / 1048576.0;
    std::printf("\n  background surface-volume information  : %6.1lf Mo allocated \n", mo);
  }
  return 1;
}

// A second mesh is refused with exit code 15, even when the first is null. Otherwise the result is
// the status of am_inibak_, or 0 for a null mesh.
int32_t vardoa_setBakVol(const Parser* options, msh* mesh, msh* other) {
  (void)options;
  if (other) {
    std::printf(". ## ERROR: NOT IMPLEMENTED : BACK MESH DIFFERENT FROM FRONT MESH \n");
    vardoa_exit(15);
  }
  if (!mesh) return 0;
  msh& m = *mesh;
  int status = 0;
  am_inibak_(m, status);
  return status;
}

int32_t vardoa_TopoBack(BackMsh* bak) {
  if (!bak || !bak->bfasb || !bak->fsufb) return 0;
  int32_t nopen = 0, nmulti = 0;
  vardoa_TopoSurf(bak->npoib, bak->nfacb, Cols<const int32_t>(bak->bfasb, 4), Cols<int32_t>(bak->fsufb, 4), nopen,
                  nmulti);
  // Means only that the routine was called: the two counts it gives back are not passed on.
  return 1;
}

// Brings the faces whose reference is in either boundary-layer list to the front. The sign of the
// reference serves as a temporary mark, so references should come in non-negative. Rows move, so
// anything indexed by face number has to be built afterwards. With references 3, 5, 2 and 5
// listed, the marks give 3, -5, 2; the face of 5 goes first and the last loop restores 5.
void vardoa_vrentfaceordering(const Parser* options, int32_t nface, int32_t* faces) {
  if (!faces || nface < 1) return;
  Cols<int32_t> f(faces, 4);
  int32_t R = 0;
  for (int32_t t = 1; t <= nface; ++t) R = std::max(R, f(4, t));
  std::vector<int32_t> flag(std::size_t(std::max(R, 0)) + 1, 0);
  if (options) {
    for (int32_t i = 0; i < options->blSurfIdsCount; ++i) {
      const int32_t r = options->blSurfIds[i];
      // Listed references the mesh does not have are skipped, which also keeps the index inside
      // flag.
      if (r >= 1 && r <= R) flag[std::size_t(r)] = 1;
    }
    for (int32_t i = 0; i < options->blSymIdsCount; ++i) {
      const int32_t r = options->blSymIds[i];
      // The value differs from the one above, but only being nonzero counts later, so both lists
      // mark alike.
      if (r >= 1 && r <= R) flag[std::size_t(r)] = -1;
    }
  }
  for (int32_t t = 1; t <= nface; ++t)
    if (f(4, t) >= 1 && f(4, t) <= R && flag[std::size_t(f(4, t))] != 0) f(4, t) = -f(4, t);
  // the marked faces first, each group by first vertex, faces that tie in the order they came
  vardoa_stableSortRows4(
      faces, std::size_t(nface),
      [](const int32_t* a, const int32_t* b) { return (a[3] < 0) != (b[3] < 0) ? a[3] < 0 : a[0] < b[0]; },
      cmp_idx_fasu);
  for (int32_t t = 1; t <= nface; ++t) f(4, t) = std::abs(f(4, t));
}

// Never returns to its caller: the run ends here even when the mesh or the metric is null and
// nothing was reported.
void vardoa_Quality(msh* mesh, const double* met) {
  if (mesh && met) {
    msh& m = *mesh;
    const std::size_t ne = std::size_t(std::max(m.nelem, 1)), nf = std::size_t(std::max(m.nface, 1));
    std::vector<double> vol(ne), qua(ne), hgt(ne), area(nf), quaf(nf);
    // A private copy, so that raising the verbosity does not touch the mesh's options; it is
    // brought to 500 entries, zeros filling a shorter or absent array.
    std::vector<int> iopt(m.iopt ? m.iopt : nullptr, m.iopt ? m.iopt + std::max(m.nopt, 0) : nullptr);
    iopt.resize(500, 0);
    at(iopt.data(), Iopt::verbosity) = std::max(at(iopt.data(), Iopt::verbosity), 1);  // the summary is printed
    double volmin = 0, volmax = 0, quamin = 0, quamax = 0, airmin = 0, airmax = 0, qfmin = 0, qfmax = 0;
    am_quality_(1, Vec1<const int>(iopt.data()), m.nelem, m.nface, Cols<const double>(m.coord, 3),
                Cols<const int>(m.intmat, 4), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib),
                Cols<const int>(m.bconi, 6), Cols<const double>(m.bconr, 5), Cols<const double>(met, 6),
                Vec1<double>(vol.data()), Vec1<double>(qua.data()), Vec1<double>(hgt.data()), Vec1<double>(area.data()),
                Vec1<double>(quaf.data()), volmin, volmax, quamin, quamax, airmin, airmax, qfmin, qfmax);
    // The edges of the tetrahedra and triangles, each once, then the three tables: edge lengths in
    // the metric (logarithmic mean), triangle qualities, tetrahedron qualities.
    const int64_t medge64 = 6 * int64_t(std::max(m.nelem, 0)) + 3 * int64_t(std::max(m.nface, 0));
    // Upper bound of 6 edges per tetrahedron and 3 per triangle, shared ones counted repeatedly.
    // It is formed in 64 bits because 400 million tetrahedra already give 2.4 billion, beyond an
    // int, and is then capped.
    const int medge = int(std::min<int64_t>(medge64, INT32_MAX - 1));
    const std::size_t np = std::size_t(std::max(m.npoin, 1));
    std::vector<int> ledge(2 * (std::size_t(medge) + 1)), head(np + 1), count(np + 1);
    int nedge = 0, ierr = 0;
    getedge3_el_(m.npoin, m.nface, m.nelem, medge, nedge, Cols<const int>(m.bface, 4), Cols<const int>(m.intmat, 4),
                 Cols<int>(ledge.data(), 2), Vec1<int>(head.data()), Vec1<int>(count.data()), ierr);
    // A failed edge list costs only the length table; the quality tables and files still follow.
    if (ierr == 0)
      histlenedg_(nedge, Cols<const double>(m.coord, 3), Cols<const double>(met, 6), Cols<const int>(ledge.data(), 2), 1);
    histfacqua_(m.nface, Vec1<const double>(quaf.data()), Cols<const int>(m.bface, 4));
    histelmqua_(m.nelem, Vec1<const double>(qua.data()), Cols<const int>(m.intmat, 4));
    // The two files are what the report hands over; the run ends with the same code either way,
    // but a file that is missing is said.
    if (!gmfwrtfasol_("quality.tri.solb", 3, 1, m.nface, Cols<const double>(quaf.data(), 1)))
      std::printf("  ## ERROR: VARDOA: OUTPUT OF quality.tri.solb FAILED \n");
    if (!gmfwrtelsol_("quality.tet.solb", 3, 1, m.nelem, Cols<const double>(qua.data(), 1)))
      std::printf("  ## ERROR: VARDOA: OUTPUT OF quality.tet.solb FAILED \n");
  }
  std::fflush(stdout);
  vardoa_internalexit_();
}
