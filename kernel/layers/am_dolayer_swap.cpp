/*
 * Builds the per-point and per-colour tables that the swaps between layers read, and supplies the
 * callback through which each swap is carried out by insblcavity_. BlSwapLayers holds mostly views
 * of the mesh, the layer tables and this function's local arrays, so these must live until
 * am_swapbllay_ returns.
 */
#include "kernel/layers/am_dolayer_swap.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/layers/am_swapbllay.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

void am_dolayerswap_(BlInsCtx& c, const BlRun& run, int il) {
  msh& m = *c.mesh;
  BlTables& t = *c.t;
  const int npoin = m.npoin;
  const int maxlay = int(run.reflay.size()) - 1;
  std::vector<int> colpoi(std::size_t(std::max(npoin, 1)), 0), upper(std::size_t(std::max(npoin, 1)), 0);
  for (int p = 1; p <= npoin; ++p) {
    // The clip keeps reflay[L - 1] inside the table: with three layers, L = 2 reads reflay[1], and
    // L = 4 or more reads reflay[3]. Points of layer 0 or below get colour 0, those of layer 1 the
    // reference just under reflay[1].
    const int L = std::min(t.laypoi.v()[p], maxlay + 1);
    colpoi[std::size_t(p - 1)] = L <= 0 ? 0 : L == 1 ? run.reflay[1] - 1 : run.reflay[std::size_t(L - 1)];
  }
  const int ncol = std::max(int(run.coltyp.size()) - 1, 1);
  std::vector<int> colflg(std::size_t(ncol), 0);
  // Entry 0 of coltyp is unused, hence the shift; every colour whose type is not 2 is flagged.
  for (int k = 1; k < int(run.coltyp.size()); ++k) colflg[std::size_t(k - 1)] = run.coltyp[std::size_t(k)] != 2 ? 1 : 0;

  // Visit stamps of the tetrahedra and boundary triangles, at their capacities (the swaps add
  // tetrahedra); calloc leaves the pages a layer does not reach untouched.
  BlArray<int> tstamp(std::size_t(std::max({m.nemax, m.nelem, 1}))), fstamp(std::size_t(std::max({m.nfamax, m.nface, 1})));
  StampCounter counter;
  counter.attach(tstamp.data(), &m.nelem);
  counter.attach(fstamp.data(), &m.nface);

  BlSwapLayers lay;
  lay.npoin = npoin;
  lay.coord = Cols<const double>(m.coord, 3);
  lay.lpoib = Vec1<const int>(m.lpoib);
  lay.intmat = Cols<const int>(m.intmat, 4), lay.esuel = Cols<const int>(m.esuel, 4);
  lay.coltet = Vec1<const int>(m.coltet), lay.colpoi = Vec1<const int>(colpoi.data());
  lay.reflay = Vec1<const int>(run.reflay.data() + 1), lay.clayer = il;
  lay.lower = Vec1<const int>(t.iparent.data()), lay.upper = Vec1<int>(upper.data());
  // nitface keeps the face count on entry, while nitface_now follows t.nfabo as the insertions
  // change it.
  lay.nitface = t.nfabo, lay.nitface_now = &t.nfabo, lay.itffa = Cols<const int>(t.bfabo.data(), 4);
  lay.height = Vec1<const double>(m.helem);
  lay.colflg = Vec1<const int>(colflg.data());
  lay.counter = &counter;
  lay.tstamp = tstamp.v(), lay.fstamp = fstamp.v();
  lay.trace = bl_traces(bl_verbosity(m.iopt));

  // Allocated once and reused by every call of the callback.
  std::vector<int> elsup(static_cast<std::size_t>(kBlSwapInsertCap)), fasup(static_cast<std::size_t>(kBlSwapInsertCap));
  const BlCavityInsert insert = [&](const BlLayerCavity& k) {
    const int cap = std::min(k.capacity, kBlSwapInsertCap);
    // Refused before anything is copied or inserted, so the mesh is unchanged when this code is
    // returned.
    if (k.ncav > cap || k.ncavfa > cap) {
      kprint("  ## WARNING: AM_SWAPBLLAY: ", k.ncav, " TETRAHEDRA IN THE SHELL: SWAP NOT PERFORMED ");
      return kBlSwapShellTooLarge;
    }
    // The insertion works on copies, so whatever it does to its lists, the caller's cavity stays
    // as it was.
    std::copy(k.cav, k.cav + k.ncav, elsup.begin());
    std::copy(k.cavfa, k.cavfa + k.ncavfa, fasup.begin());
    CavLists cav;
    cav.mesup = cap, cav.nesup = k.ncav, cav.elsup = elsup.data();
    cav.mfsup = cap, cav.nfsup = k.ncavfa, cav.fasup = fasup.data();
    int ierro = 0;
    insblcavity_(c, k.insiopt, k.insropt, k.colour, k.ipins, cav, k.nitf, k.itf, 0, nullptr, 0, ierro);
    return ierro;
  };
  am_swapbllay_(lay, insert);
}
