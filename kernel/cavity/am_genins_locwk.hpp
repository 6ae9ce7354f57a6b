// The local work record of the cavity operator and its three arrays: a record `inslocwk` of
// nlocwk words whose words 1 to 16 are capacities (mfacel, mneg, mfvoi, mednm, mfanm, mfsul,
// mremed, madded, mtyped, mlist, mneg2, merng, mernl, mver, mstack, mridp1) and whose words 17 on
// are a stack, beside a surface array (bfacel 4 nf, fsufal 4 nf, lfasul nf, fmarkl nf: 10 nf words),
// a new-face array (fanew 4 nf, fsnew 4 nf, lfnew, mknew, fmnew nf each: 11 nf words) and a hash
// array (head mhash, ledge 6 medgl, lifa 3 medgl, medgl = (nwkhsh - mhash) / 9), nf = mfacel. The
// sizes of deflocwksize_ (kernel/cavity/am_locvol_sel.hpp) fit it.
#pragma once
#include "kernel/cavity/am_genins_full.hpp"

// The record word of each capacity copied into `value`.
#define VARDO_LOCWK_ACCESSOR(name) void name(const int* inslocwk, int& value);
VARDO_LOCWK_ACCESSOR(getinslocwkmfacel_)
VARDO_LOCWK_ACCESSOR(getinslocwkmneg_)
VARDO_LOCWK_ACCESSOR(getinslocwkmfvoi_)
VARDO_LOCWK_ACCESSOR(getinslocwkmednm_)
VARDO_LOCWK_ACCESSOR(getinslocwkmfanm_)
VARDO_LOCWK_ACCESSOR(getinslocwkmfsul_)
VARDO_LOCWK_ACCESSOR(getinslocwkmremed_)
VARDO_LOCWK_ACCESSOR(getinslocwkmadded_)
VARDO_LOCWK_ACCESSOR(getinslocwkmtyped_)
VARDO_LOCWK_ACCESSOR(getinslocwkmlist_)
VARDO_LOCWK_ACCESSOR(getinslocwkmneg2_)
VARDO_LOCWK_ACCESSOR(getinslocwkmerng_)
VARDO_LOCWK_ACCESSOR(getinslocwkmernl_)
VARDO_LOCWK_ACCESSOR(getinslocwkmver_)
VARDO_LOCWK_ACCESSOR(getinslocwkmstack_)
VARDO_LOCWK_ACCESSOR(getinslocwkmridp1_)
#undef VARDO_LOCWK_ACCESSOR

inline constexpr int kLocWkHeader = 16;  // capacity words of the record
inline constexpr int kLocWkComp = 100;   // components of the driver's own lists (mcomp)

// The edge records the hash array holds: (nwkhsh - mhash) / 9.
inline int locwkmedgl(int nwkhsh, int mhash) { return (nwkhsh - mhash) / 9; }

// The layout check of a local record and its arrays, to be run before anything uses them: every
// capacity at least 0, mhash and medgl at least 1, the record at least 17 words and long enough for
// the face list of step 1 (16 + 2 mneg), the three arrays at least 10 mfacel, 11 mfacel and
// mhash + 9 medgl words. ierro 0, or kWrkShort (a record or array too short) or kWrkCapacity + w (the
// capacity of record word w, or for w = 0 the hash sizes, does not fit), with a line naming it;
// nothing is written.
void chklocwk_(const int* inslocwk, int nlocwk, int nwksrf, int nwknew, int nwkhsh, int mhash, int& ierro);

// The operator's work record w (made as CavWork(CavWork::Unowned{})) on a checked local record: the
// local surface, new faces and edge hash in the three arrays, the face list of step 1 at the
// bottom of the stack (words 17 on), the capacities of the record; the rules of the work-store
// variants are on. The lists of step 2 that its stack holds are the surface step's to place.
void locwk_cavwork_(int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk, CavWork& w);

// The lists of the record's stack (words 17 on) placed in w (from locwk_cavwork_): step 1's face
// list at the bottom, then those of steps 2 and 3 as insmetgen_locwk_ lays them out. Only views and
// capacities are set, so it may run again between the steps. false, with a line, when the stack
// passes nlocwk.
bool locwk_placestack_(int* inslocwk, int nlocwk, CavWork& w);
// The component lists of w on comps (3 kLocWkComp words the caller keeps for the whole call).
void locwk_comps_(int* comps, CavWork& w);

// Steps 2 and 3 on a local record: the record's stack lists placed in w (from locwk_cavwork_, the
// components from locwk_comps_), then the operator's own step (adpsurf2_, inscavity_) on w. A stack
// past nlocwk gives ierro 1 with ifull 1 before anything is touched.
void adpsurf2_locwk_(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc, int nmperm,
                     int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w, int& irestart,
                     int* iinfo, double* rinfo, int& ierro, int& ifull, int* inslocwk, int nlocwk);
void inscavity_locwk_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int* iinfo, int& ierro, int& ifull,
                      int* inslocwk, int nlocwk);

// The local-record operator: the cavity operator (insmetgen_full_) on a local record inslocwk of
// nlocwk words and the arrays wksrf (nwksrf words), wknew (nwknew) and wkhsh (nwkhsh, mhash
// buckets), the components on the driver's own frame (kLocWkComp each). The record's stack (words
// 17 on) holds the face list of step 1, then step 2's lists through the vertex (mfacel + 1 words)
// followed by those of each of its stages in turn, and step 3's lists; the arrays are checked by
// chklocwk_ and the stack against nlocwk before anything is touched: a refusal gives ierro 1 with
// ifull 1, the mesh, the counts and the cavity lists as they were. The twins insmetgen0_locwk_ and
// insmetgen00_locwk_ (one routine) take step 2's four values as insmetgen0_full_ does. Calls on one
// mesh are serialised by the caller, whatever records they hold: step 2 writes the global edge
// table without a lock.
void insmetgen_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                      CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew,
                      int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk);
void insmetgen0_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                       const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav, int& ifull,
                       int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew, int* wksrf, int* wknew,
                       int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk);
void insmetgen00_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                        const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav, int& ifull,
                        int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew, int* wksrf, int* wknew,
                        int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk);

// The work record of a caller that runs the local-record operator on one local record and its three
// arrays call after call (one per record and thread): the operator's record cut on them, its
// component lists its own, with the arrays, their lengths, mhash and the 16 capacity words of the
// last layout check that passed (rec null: none, or the last one failed). The caller keeps it and
// does not change it; it may change the record's capacities between calls, since a call compares
// them with the ones checked.
struct LocWkRecord {
  CavWork w{CavWork::Unowned{}};
  const int *rec = nullptr, *srf = nullptr, *nw = nullptr, *hsh = nullptr;
  int nlocwk = 0, nwksrf = 0, nwknew = 0, nwkhsh = 0, mhash = 0;
  int header[kLocWkHeader] = {};
};

// insmetgen_locwk_ on a kept record: when the four arrays, their lengths, mhash and the record's 16
// capacities are those the record was checked with, the call runs on the record's cut (its counts
// cleared) without checking, cutting or placing the stack again; otherwise they are checked
// (chklocwk_, the stack against nlocwk) and cut as insmetgen_locwk_ does and the record keeps what
// passed. A refusal is insmetgen_locwk_'s (the line, ierro 1 with ifull 1, nothing touched) and
// leaves the record unchecked, so that the next call checks again.
void insmetgen_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                      CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew,
                      int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk,
                      LocWkRecord& kept);
