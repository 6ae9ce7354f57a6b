// The cavity operator's steps with every work list in storage the caller owns: one integer array
// cut into sections by a size unit (the single work array `inswrk`), or a local record whose tail
// is a stack beside three integer arrays (the local work record, am_genins_locwk.cpp). A caller per
// thread can so re-mesh cavities without a work record of the operator's own.
//
// The single work array, words numbered from 1: words 1 to 23 hold the capacities (mfacel, medgl,
// mhash, mcomp, mneg, mfvoi, mednm, mfanm, mfsul, mfsul2, mfvoi2, mridge, mipcmp, mremed, madded,
// mtyped, mlist, mneg2, merng, mernl, mver, mstack, mridp1), word 24 is not used, and from word 25
// the 44 sections follow without gaps, each a fixed multiple of the unit n (the last, lridp1,
// mridp1 words): the array is at least 24 + 1744 n + mridp1 words long.
//
// The `_full_` steps are the operator's own steps (am_genins.hpp) run on a work record whose lists
// are views of the caller's sections (inswrk_cavwork_, locwk_cavwork_), with the rules of
// CavRules that set these variants apart.
#pragma once
#include <cstdint>

#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// ---- the single work array -------------------------------------------------------------------

// Capacity accessors: the header word of each capacity (1 .. 23), whatever the arguments.
#define VARDO_INSWRK_ACCESSOR(name) void name(const int* inswrk, const int& nwkunit, int& word);
VARDO_INSWRK_ACCESSOR(getinswrkmfacel_)
VARDO_INSWRK_ACCESSOR(getinswrkmedgl_)
VARDO_INSWRK_ACCESSOR(getinswrkmhash_)
VARDO_INSWRK_ACCESSOR(getinswrkmcomp_)
VARDO_INSWRK_ACCESSOR(getinswrkmneg_)
VARDO_INSWRK_ACCESSOR(getinswrkmfvoi_)
VARDO_INSWRK_ACCESSOR(getinswrkmednm_)
VARDO_INSWRK_ACCESSOR(getinswrkmfanm_)
VARDO_INSWRK_ACCESSOR(getinswrkmfsul_)
VARDO_INSWRK_ACCESSOR(getinswrkmfsul2_)
VARDO_INSWRK_ACCESSOR(getinswrkmfvoi2_)
VARDO_INSWRK_ACCESSOR(getinswrkmridge_)
VARDO_INSWRK_ACCESSOR(getinswrkmipcmp_)
VARDO_INSWRK_ACCESSOR(getinswrkmremed_)
VARDO_INSWRK_ACCESSOR(getinswrkmadded_)
VARDO_INSWRK_ACCESSOR(getinswrkmtyped_)
VARDO_INSWRK_ACCESSOR(getinswrkmlist_)
VARDO_INSWRK_ACCESSOR(getinswrkmneg2_)
VARDO_INSWRK_ACCESSOR(getinswrkmerng_)
VARDO_INSWRK_ACCESSOR(getinswrkmernl_)
VARDO_INSWRK_ACCESSOR(getinswrkmver_)
VARDO_INSWRK_ACCESSOR(getinswrkmstack_)
VARDO_INSWRK_ACCESSOR(getinswrkmridp1_)
// Section accessors: the first word of each section, 25 + k nwkunit (inswrk is not read).
VARDO_INSWRK_ACCESSOR(getinswrkbfacel_)
VARDO_INSWRK_ACCESSOR(getinswrkfsufal_)
VARDO_INSWRK_ACCESSOR(getinswrklfasul_)
VARDO_INSWRK_ACCESSOR(getinswrkfmarkl_)
VARDO_INSWRK_ACCESSOR(getinswrklflpo1_)
VARDO_INSWRK_ACCESSOR(getinswrkfanew_)
VARDO_INSWRK_ACCESSOR(getinswrkfsnew_)
VARDO_INSWRK_ACCESSOR(getinswrklfnew_)
VARDO_INSWRK_ACCESSOR(getinswrkmknew_)
VARDO_INSWRK_ACCESSOR(getinswrkfmnew_)
VARDO_INSWRK_ACCESSOR(getinswrklfacn_)
VARDO_INSWRK_ACCESSOR(getinswrklelen_)
VARDO_INSWRK_ACCESSOR(getinswrkhead_)
VARDO_INSWRK_ACCESSOR(getinswrkledge_)
VARDO_INSWRK_ACCESSOR(getinswrklifa_)
VARDO_INSWRK_ACCESSOR(getinswrkcmpco_)
VARDO_INSWRK_ACCESSOR(getinswrkcmpge_)
VARDO_INSWRK_ACCESSOR(getinswrkcmpip_)
VARDO_INSWRK_ACCESSOR(getinswrknegfac_)
VARDO_INSWRK_ACCESSOR(getinswrklfvoi_)
VARDO_INSWRK_ACCESSOR(getinswrkedgnm_)
VARDO_INSWRK_ACCESSOR(getinswrkfacnm_)
VARDO_INSWRK_ACCESSOR(getinswrkfasul_)
VARDO_INSWRK_ACCESSOR(getinswrkfasul2_)
VARDO_INSWRK_ACCESSOR(getinswrkilsul2_)
VARDO_INSWRK_ACCESSOR(getinswrklfvoi2_)
VARDO_INSWRK_ACCESSOR(getinswrkridge_)
VARDO_INSWRK_ACCESSOR(getinswrkipcomp_)
VARDO_INSWRK_ACCESSOR(getinswrkremedg_)
VARDO_INSWRK_ACCESSOR(getinswrkaddedg_)
VARDO_INSWRK_ACCESSOR(getinswrktypedg_)
VARDO_INSWRK_ACCESSOR(getinswrkltri_)
VARDO_INSWRK_ACCESSOR(getinswrknegedg_)
VARDO_INSWRK_ACCESSOR(getinswrklerng_)
VARDO_INSWRK_ACCESSOR(getinswrklefwd_)
VARDO_INSWRK_ACCESSOR(getinswrkbsfwd_)
VARDO_INSWRK_ACCESSOR(getinswrkbffwd_)
VARDO_INSWRK_ACCESSOR(getinswrklebak_)
VARDO_INSWRK_ACCESSOR(getinswrkbsbak_)
VARDO_INSWRK_ACCESSOR(getinswrkbfbak_)
VARDO_INSWRK_ACCESSOR(getinswrklver_)
VARDO_INSWRK_ACCESSOR(getinswrklfer_)
VARDO_INSWRK_ACCESSOR(getinswrkstack_)
VARDO_INSWRK_ACCESSOR(getinswrklridp1_)
#undef VARDO_INSWRK_ACCESSOR

inline constexpr int kInsWrkHeader = 24;    // header words
inline constexpr int kInsWrkSections = 44;  // sections
inline constexpr int kInsWrkUnits = 1744;   // units of n before lridp1

// Codes of the layout checks (this file and am_genins_locwk.cpp).
inline constexpr int kWrkBadUnit = 1;   // nwkunit not positive, or too large for 32-bit word numbers
inline constexpr int kWrkShort = 2;     // the array is shorter than its layout needs
inline constexpr int kWrkCapacity = 10; // + header word w: that capacity is negative or does not fit

// The layout check of a caller's single work array of nwords words and unit nwkunit, to be run
// before anything uses it: nwkunit positive, every capacity of the header at least 0 (mhash at
// least 1) and times its words per entry within its section's room, the array at least 24 + 1744 n
// + mridp1 words. ierro 0, or the code above of the first fault with a line naming it; nothing is
// written.
void chkinswrk_(const int* inswrk, std::int64_t nwords, int nwkunit, int& ierro);

// The operator's work record w (made as CavWork(CavWork::Unowned{})) on the sections of a checked
// single work array: each list of the steps points into inswrk with the capacity of its header word,
// the rules of the work-store variants are on; the counts start at 0. The lists of the operator's
// own shortcuts and of step 3 that have no section stay empty.
void inswrk_cavwork_(int* inswrk, int nwkunit, CavWork& w);

// ---- the steps on a caller's work store (w from inswrk_cavwork_ or locwk_cavwork_) -----------

// Step 1: inccavvol_ with the face list and its capacity of the caller's store; with mdomn 0 the
// initial cavity lies in one domain for a boundary vertex too (1003).
void inccavvol_full_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, CavMesh& m, CavLists& cav,
                     CavWork& w, int& ierro);
// Components of the local surface (w.nfacel faces; nfsup0: faces beyond it are blocked):
// am_cavcomps_, with iblsrf 1 a component keeping its seed's type unless a face holds the vertex
// or lies on a constrained surface. Codes 0, 113, 114, 502; iblsrf 0 ends the run.
void am_cavcomps_full_(int& debug, int ipoi1, int nfexc, const int* lfexc, int iblsrf, int nfsup0, CavMesh& m,
                       const CavLists& cav, CavWork& w, int& ierro);
// Line edges between starred components (w.ridge, w.nridge; those through the vertex in w.ridp1)
// and the border edges through the vertex re-typed (w.typed): extedgtype_.
void extedgtype_full_(int ipoi1, const CavMesh& m, CavWork& w, int& ierro);
// Growth of the surface cavity across its bad border edges and the shells of the edges between the
// added triangles: addedge_, with the pair list and the shell list of the caller's store.
void addedge_full_(int ipoi1, int kind, int icol, int nedg, const int* edges, double angm, CavMesh& m, CavLists& cav,
                   CavWork& w, int& irestart, int& ierro, int debug);
// The records of one direction of an edge-shell walk, in the caller's storage, with room for mernl
// tetrahedra: the tetrahedra met in walk order (tets), the ring edge (r, s) crossed in each (ring,
// two integers: the incoming ring vertex r, then the next one s, the fourth vertex) and its two
// outer faces (faces, two records of 5 integers: ring vertex, ring vertex, edge end, the
// tetrahedron, the neighbour across that face), (s, r, a, ...) for the face holding the edge's
// first end a, then (r, s, b, ...) for the one holding its second end b; n of them.
struct ShellSide {
  int mernl = 0, n = 0;
  int* tets = nullptr;
  int* ring = nullptr;
  int* faces = nullptr;
};

// The tetrahedra around edge (a, b) from tetrahedron start (a, b, c, d) into w.shell (capacity
// caps.shell; shell3nm_: the backward walk reversed, then the forward one), with the records of
// each direction: forward from start with incoming ring vertex c (the start first, the ring closed
// when the walk comes back to c), and, when that walk meets the boundary (iopen 1), backward from
// start with incoming vertex d, the start not listed again. ierr 1 when a direction holds more
// than mernl tetrahedra (its records hold the first mernl) or shell3nm_ fails (the records are
// then not written: n 0).
void shell3nm_full_(int start, int a, int b, int& c, int& d, Cols<const int> intmat, Cols<const int> esuel,
                    CavWork& w, int& nlist, int& face2, int& face1, int& iopen, int& ierr, ShellSide& fwd,
                    ShellSide& bak);
// Links of the new faces through the edge hash of the caller's store, with 2^floor(log2 nfnew)
// buckets at most caps.buck: cavtopo_ on w's new-face lists. Codes 0, 10, 91, 93, 102.
void cavtopo_full_(int ipoi1, int nesup, CavWork& w, int& ierro);
// Connectivity of the type-1 faces among the first w.nfnews new faces with the stack of the
// caller's store: chkcavconn_. Code 14.
void chkcavconn_full_(CavWork& w, int& ierro);

// ---- the drivers on a caller's work store ------------------------------------------------------

// The cavity operator (insmetgen_, the same steps, restarts, codes, reports and debug dumps) on a
// work record w whose lists lie in the caller's storage (inswrk_cavwork_, or the local record of
// am_genins_locwk.hpp), with the rules of the work-store variants. The twins insmetgen0_full_ and
// insmetgen00_full_ (one routine) take step 2's non-manifold switch, a value passed on unread and
// the caller's removed-edge pairs, keep the caller's nfsup for an interior vertex and print the
// switch in the entry report. Calls on one mesh are serialised by the caller: step 2 writes the
// global edge table, whatever records the calls hold.
void insmetgen_full_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                     CavLists& cav, CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro);
void insmetgen0_full_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                      const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav, CavWork& w,
                      int& ifull, int* iinfo, double* rinfo, int& ierro);
void insmetgen00_full_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                       const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav,
                       CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro);

// The work-array operator: the single work array inswrk of nwords words and unit nwkunit is
// checked (chkinswrk_), cut into its sections and handed to insmetgen_full_. A refused layout, or
// an array shorter than it needs, gives ierro 1 with ifull 1 before anything is touched (the mesh,
// the counts and the cavity lists as they were).
void insmetgen_work_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                     CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int* inswrk,
                     std::int64_t nwords, int nwkunit);

// The counts of a work record on a caller's store cleared, as a record just cut has them.
void cavwork_clear_counts_(CavWork& w);

// The work record of a caller that runs the work-array operator on one array call after call (one
// record per array and thread): the operator's record cut on the array, with the array, its length,
// its unit and the 23 header words of the last layout check that passed (inswrk null: none, or the
// last one failed). The caller keeps it and does not change it; it may change the array's header
// between calls, since a call compares the header with the one checked.
struct InsWrkRecord {
  CavWork w{CavWork::Unowned{}};
  const int* inswrk = nullptr;
  std::int64_t nwords = 0;
  int nwkunit = 0;
  int header[23] = {};
};

// insmetgen_work_ on a kept record: when the array, its length, its unit and every header word are
// those the record was checked with, the call runs on the record's cut (its counts cleared) without
// checking or cutting again; otherwise the array is checked and cut as insmetgen_work_ does and the
// record keeps what passed. A refusal is insmetgen_work_'s (the line, ierro 1 with ifull 1, nothing
// touched) and leaves the record unchecked, so that the next call checks again.
void insmetgen_work_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                     CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int* inswrk,
                     std::int64_t nwords, int nwkunit, InsWrkRecord& kept);

// Steps 2 and 3 and the rim-edge services on a caller's work store: the operator's own
// (adpsurf2_, inscavity_, recordnmedge_, setextedg_) on w.
void adpsurf2_full_(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc, int nmperm,
                    int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w, int& irestart,
                    int* iinfo, double* rinfo, int& ierro, int& ifull);
void inscavity_full_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int* iinfo, int& ierro, int& ifull);
void recordnmedge_full_(CavMesh& m, CavWork& w, int& nednm, int& nfanm, int& ierro);
void setextedg_full_(int ipoi1, int k, int a, int b, int type, CavMesh& m, CavWork& w, int& ierro);
