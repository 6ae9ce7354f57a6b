// The volume swap passes: pools of bad tetrahedra improved by the generic swap or the best
// tabulated edge swap, pass after pass, the work following the new bad tetrahedra and their worse
// neighbours.
//
// Qualities are the unnormalised values of the quality routines (larger is worse); option
// thresholds are normalised (1 for the regular tetrahedron) and divided by kQualScale
// before they are compared with them. Swap marks: 0 may be swapped, -2 frozen (domain not adapted).
#pragma once
#include <memory>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/swap/am_swap.hpp"

struct msh;

// Work lists of the passes, allocated once per call of am_swapvol_ (never on the stack): the
// cavity operator's lists, the three cavity lists of one generic swap and the sort keys of a sweep
// (mkeys entries, the largest list a sweep may be given).
struct SwapWork {
  explicit SwapWork(int mkeys);
  CavWork cav;
  CavEdgeWork lengths;
  bool keeplen = false;
  std::unique_ptr<int[]> elsup, fasup, best;  // kSwapCav each
  std::unique_ptr<double[]> keys;
  int mkeys;
};

// The insertion options of the volume swaps for strategy istra (0-3), written with the dummy
// length insdum: collapses allowed, 10 growth steps and point removal (istra >= 2: 30 steps, no
// removal), no geometric approximation, volume only.
void am_volswapinsopt_(int istra, int insdum, int* insiopt, double* insropt);

// The volume swap passes. Arguments in order (counts by reference where the passes change them):
//  1 mesh (global edge table, passed to the cavity operator); 2 option context; 3 iopt; 4 dopt;
//  5 ndimn; 6 nnode; 7 nbcoi; 8 nbcor; 9 mpoin (not read); 10 melem, the tetrahedron capacity, also
//  the capacity of the hole list and of each pool buffer; 11 mface; 12 not read; 13 npoin; 14 nelem;
//  15 nface; 16 nbpoi; 17 coord; 18 intmat; 19 esuel; 20 bface; 21 lfasu; 22 fsufa; 23 bconi;
//  24 bconr; 25 surface flags per reference (null: none blocked); 26 not read; 27 per-vertex
//  constraint flags (null: none); 28 not read; 29 tagvol, per domain 1 when the domain is adapted;
//  30 lpoib; 31 base (germs); 32 not read; 33 pmark; 34 lelem; 35 lface (vertex, tetrahedron and
//  triangle stamps); 36 imark (stamp counter); 37 met; 38 velem (6V); 39 vele1 (quality); 40 helem
//  (squared minimal height); 41 facare; 42 facqua; 43 not read; 44 coltet; 45 not read; 46 hole
//  list; 47 swap marks; 48, 49 the two pool buffers; 50 front mode (1 or more on); 51 front
//  capacity; 52 front count; 53 front list; 54 not read; 55 counters (out, six: rejected,
//  face-swap, edge-swap, cavity-swap, tested, removed; summed over all sweeps).
// Options: iopt(200) swaps on when >= 1; iopt(201) strategy (1 cavity swap with 10 growing steps
// and no point removal, 2 or more 30 steps with point removal; 0 or below the best tabulated edge
// swap, swapallbest2_);
// dopt(200) unchecked-quality threshold; dopt(1) the squared height target; iopt(71) verbosity.
// At most 19 passes; a pass whose second sweep lists nothing ends the call. The deleted
// tetrahedra of the last compaction onwards stay in the arrays (the caller compacts).
// keeplen 1 (the optimisation of an adapted mesh): the generic swaps keep the adapted edge lengths
// (am_cavkeeplen_ over the unit range: no new edge longer than sqrt(2) unless a longer one goes, no
// vertex removed that does not crowd its cavity), with the generic swaps' allowance for slivers
// (kSwapSliverLongEdge). fmark: the caller's front mark, the position that separates the entries it
// started with; every compaction of the front list moves it with the entries (null: none).
void am_swapvol_(msh* mesh, int optctx, const int* iopt, const double* dopt, int ndimn, int nnode, int nbcoi,
                 int nbcor, int mpoin, int melem, int mface, int size12, int& npoin, int& nelem, int& nface,
                 int& nbpoi, double* coord, int* intmat, int* esuel, int* bface, int* lfasu, int* fsufa, int* bconi,
                 double* bconr, int* srfflag, int* unused26, int* poiflag, int* unused28, const int* tagvol,
                 int* lpoib, int* base, int* unused32, int* pmark, int* lelem, int* lface, int& imark, double* met,
                 double* velem, double* vele1, double* helem, double* facare, double* facqua, int* unused43,
                 int* coltet, int unused45, int* lhole, int* mark, int* pool1, int* pool2, int ifro, int mfro,
                 int& nfro, int* lfro, int unused54, int* counters, int keeplen = 0, int* fmark = nullptr);

// One sweep: the live listed tetrahedra of adapted domains worse than thr, from the worst to the
// best (lin is sorted in place), each given to the generic swap (istra >= 1) or to the best
// tabulated edge swap (istra <= 0; it leaves the tetrahedra marked negative alone). The new
// tetrahedra worse than thr go to lout, get mark 0 and become the germs of their vertices; the
// deleted ones go to the hole list. When the swap runs out of capacity the arrays are compacted (cmprestetfast_:
// the marks move with their tetrahedra; the unvisited part of lin, lout and the hole list are
// renumbered) and the same tetrahedron is tried again, at most twice; at 98 % of melem, or when a
// compaction frees nothing, "  ## ERROR: AM_SWAPLIST: AM_SWAPGEN: NO MORE AVAILABLE SPACE " ends
// the sweep. mlist: the capacity of lout and of the hole list (a full one ends the run, code 13).
// counters (six, zeroed on entry): rejected, edge-swap (every swap made) and removed are counted.
// nfro, lfro: the caller's front list, renumbered by the compactions too (null: none), and fmark
// its front mark, moved with the compactions (null: none). w.keeplen: the generic swaps keep the
// adapted edge lengths (am_cavkeeplen_), with their allowance for slivers.
void am_swaplist_(int optctx, const int* iopt, int istra, CavMesh& m, int insdum, int* insiopt, double* insropt,
                  int* base, const int* tagvol, double dopt1, double thr, int* mark, int nin, int* lin, int& nout,
                  int* lout, int& nhole, int* lhole, int mlist, int* counters, int* memspace, int& ifull,
                  SwapWork& w, int* nfro = nullptr, int* lfro = nullptr, int* fmark = nullptr);
