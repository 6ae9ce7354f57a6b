/*
 * Prepares a layered mesh for the extrusion measure and then hands over to it. The wall faces
 * chosen by am_blwall_ drive every step: distances are measured from them, their vertices get
 * colour 1, and those vertices are numbered 1 to nwp. That numbering ties the arrays together:
 * index goes from a point to its layer number, the 8-integer records go back to the point, and the
 * targets follow the same order. Colours must therefore be reset before tagging, and tagging must
 * be finished before anything is sized by nwp. Each failure on the way ends the run.
 */
#include "kernel/adapt/am_forbl.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernel/adapt/am_blmain.hpp"
#include "kernel/layers/am_blfindditw.hpp"
#include "kernel/layers/am_extrbl.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_side.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Layer-1 record of a wall point: the point, the at-target flag, whether its target was read, the
// target's slot, then four words for the extrusion.
constexpr int kLayerRec = 8;

void must_write(bool written, const char* name) {
  if (written) return;
  kprint("  ## ERROR: AM_FORBL: ", name, " COULD NOT BE WRITTEN ");
  vardoa_internalexit_();
}

}  // namespace

void am_forbl_(msh& m) {
  // Negative counts are clamped to 0 before they size vectors, and the one extra entry keeps the
  // arrays non-empty on an empty mesh.
  const int npoin = std::max(m.npoin, 0), nelem = std::max(m.nelem, 0), nface = std::max(m.nface, 0);
  const std::size_t nv = std::size_t(npoin) + 1;
  kline("    ");
  kline("    ");
  kline("  FORCE BOUNDARY LAYER MESH ");
  kline("  read body surfaces from qorm or file body.surf");
  int nread = 0;
  if (m.bsurf != nullptr) readbodysurf_(m.nsurf, Cols<int>(m.bsurf, 4), nread);

  // The wall faces carry the number of their boundary triangle in entry 4.
  const BlWallFaces wall = am_blwall_(m);
  if (wall.nwall == 0) {
    kline("  ## INFO: AM_MOVBL: NO BODY DEFINED: NO DISTANCE MAP COMPUTED ");
    kline("  MODIFY vardo.inp.qorm FILE WITH cad OR CREATE FILE body.surf ");
    kline("  AND RE-RUN ");
    vardoa_internalexit_();
  }
  // wf is only a view into wall.faces, so wall must stay alive as long as wf is used.
  const Cols<const int> wf(wall.faces.data(), 4);

  kline("  computing distance map from the bodies ");
  // When the record has its own dispw, the distances go straight into it and dist stays empty;
  // otherwise dist supplies the storage.
  std::vector<double> dist(m.dispw ? 0 : nv), shape(3 * nv, 0.0);
  double* const dw = m.dispw ? m.dispw : dist.data();
  std::vector<int> lfstart(nv, 0), nearest(nv, 0), status(nv, 0);
  blfindditw_(npoin, nelem, Cols<const int>(m.intmat, 4), Cols<const double>(m.coord, 3), m.nbpoi,
              Cols<const int>(m.bconi, 6), wall.nwall, wf, Vec1<int>(lfstart.data()), Vec1<int>(nearest.data()),
              Vec1<double>(dw), Cols<double>(shape.data(), 3), Vec1<int>(status.data()));
  must_write(gmfwrtsol_("dist.solb", 3, 1, npoin, Cols<const double>(dw, 1)), "dist.solb");

  kline("  resetting points and tets colors");
  std::fill(m.coltet, m.coltet + nelem, 0);
  std::fill(m.colpoi, m.colpoi + npoin, 0);
  kline("  tagging starting points");
  for (int f = 1; f <= wall.nwall; ++f)
    for (int k = 1; k <= 3; ++k) m.colpoi[wf(k, f) - 1] = 1;
  // Points are counted in a separate pass because neighbouring faces tag the same vertex
  // repeatedly: two triangles sharing an edge make 6 writes but only 4 points.
  int nwp = 0;
  for (int p = 1; p <= npoin; ++p) nwp += m.colpoi[p - 1] == 1;
  kprint("  ", nwp, " points in layer 1");

  kline("  allocating additional memory (optimal BL-Mesh)");
  kline("  5 normals per point maximum ");
  std::vector<int> layer(kLayerRec * std::size_t(nwp), 0);
  std::vector<double> targets(3 * 3 * std::size_t(nwp), 0.0), work(3 * std::size_t(nwp), 0.0);
  const Cols<int> rec(layer.data(), kLayerRec);
  std::vector<int> index(nv, 0);  // layer-1 index of each point, 0 off the wall
  // Builds the two inverse maps in increasing point order. With wall points 3, 7 and 9, index
  // holds 1, 2 and 3 at their places and rec(1, 2) is 7.
  for (int p = 1, k = 0; p <= npoin; ++p)
    if (m.colpoi[p - 1] == 1) {
      index[std::size_t(p - 1)] = ++k;
      rec(1, k) = p;
    }

  int counter = 0, ok = 0;
  gmfreaddisp_(npoin, Vec1<const int>(index.data()), rec, nwp, counter, Cols<double>(targets.data(), 3), ok);
  if (ok == 0) {
    kline("  ## ERROR: GFREADDISP: CANNOT READ TARGET SURFACE ");
    vardoa_internalexit_();
  }
  kprint("  Number of target points read ", counter);
  must_write(gmfwrtsolmov3_("nask-disp.solb", 3, Cols<const int>(layer.data(), kLayerRec), npoin,
                            Cols<const double>(m.coord, 3), Vec1<const int>(index.data()),
                            Cols<const double>(targets.data(), 3)),
             "nask-disp.solb");

  // Six times the signed volume of each tetrahedron: the volume value of the extrusion.
  std::vector<double> vol(std::size_t(nelem) + 1, 0.0), area(std::size_t(nface) + 1, 0.0);
  double vmin = 1e30, vmax = -1.0, amin = 1e30, amax = -1.0;
  int nneg = 0;
  voltet_(1, nelem, Cols<const int>(m.intmat, 4), Cols<const double>(m.coord, 3), Vec1<double>(vol.data()), vmin,
          vmax, 1, nneg);
  airfa_(1, nface, Cols<const int>(m.bface, 4), Cols<const double>(m.coord, 3), Vec1<double>(area.data()), amin,
         amax);
  kprint(" Volume min-max ", vmin, vmax, " Air ", amin, amax);

  std::vector<int> stamp(std::size_t(nelem) + 1, 0), order(std::size_t(nwp) + 1, 0);
  // The stamp counter is given the address of nstamp, so stamp and nstamp must both outlive the
  // extrusion call.
  int nstamp = nelem;
  StampCounter stamps;
  stamps.attach(stamp.data(), &nstamp);
  // This has to stay the last statement: the function is declared noreturn, so the extrusion ends
  // the run itself, while the local vectors it works on are still alive.
  am_extrbl_(npoin, nelem, Cols<const double>(m.coord, 3), Cols<const int>(m.intmat, 4),
             Cols<const int>(m.esuel, 4), Vec1<int>(m.base), stamps, Vec1<int>(stamp.data()),
             Vec1<const double>(vol.data()), nwp, rec, Cols<const double>(targets.data(), 3), Vec1<double>(work.data()),
             Vec1<double>(work.data() + nwp), Vec1<int>(order.data()));
}
