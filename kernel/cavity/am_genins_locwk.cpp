// The local work record of the cavity operator: its accessors, its check and the operator's work
// record on it.
#include "kernel/cavity/am_genins_locwk.hpp"

#include <algorithm>
#include <cstdint>

#include "support/kprint.hpp"

// Lets the cavity operator run on arrays the caller owns, cutting them into the lists of a CavWork
// instead of allocating those lists. Control runs in a fixed order: chklocwk_ checks header and
// lengths, locwk_cavwork_ lays out the lists with fixed places, locwk_placestack_ overlays the
// stage lists on the tail of inslocwk, and then the operator's driver runs. A refusal at any of
// these steps returns ierro 1 and ifull 1 before the driver is called. The one-shot entries cut a
// fresh record on each call, while the entry taking a LocWkRecord reuses its cut as long as
// arrays, sizes and header words match.
#define VARDO_LOCWK_ACCESSOR(name, w) \
  void name(const int* inslocwk, int& value) { value = inslocwk[(w) - 1]; }
VARDO_LOCWK_ACCESSOR(getinslocwkmfacel_, 1)
VARDO_LOCWK_ACCESSOR(getinslocwkmneg_, 2)
VARDO_LOCWK_ACCESSOR(getinslocwkmfvoi_, 3)
VARDO_LOCWK_ACCESSOR(getinslocwkmednm_, 4)
VARDO_LOCWK_ACCESSOR(getinslocwkmfanm_, 5)
VARDO_LOCWK_ACCESSOR(getinslocwkmfsul_, 6)
VARDO_LOCWK_ACCESSOR(getinslocwkmremed_, 7)
VARDO_LOCWK_ACCESSOR(getinslocwkmadded_, 8)
VARDO_LOCWK_ACCESSOR(getinslocwkmtyped_, 9)
VARDO_LOCWK_ACCESSOR(getinslocwkmlist_, 10)
VARDO_LOCWK_ACCESSOR(getinslocwkmneg2_, 11)
VARDO_LOCWK_ACCESSOR(getinslocwkmerng_, 12)
VARDO_LOCWK_ACCESSOR(getinslocwkmernl_, 13)
VARDO_LOCWK_ACCESSOR(getinslocwkmver_, 14)
VARDO_LOCWK_ACCESSOR(getinslocwkmstack_, 15)
VARDO_LOCWK_ACCESSOR(getinslocwkmridp1_, 16)
#undef VARDO_LOCWK_ACCESSOR

void chklocwk_(const int* inslocwk, int nlocwk, int nwksrf, int nwknew, int nwkhsh, int mhash, int& ierro) {
  ierro = 0;
  // The length test comes before any header word is read, since the loops below read all
  // kLocWkHeader of them.
  if (inslocwk == nullptr || nlocwk < kLocWkHeader + 1) {
    kprint("  ## ERROR: INSLOCWK: RECORD SHORTER THAN ITS HEADER ", nlocwk);
    ierro = kWrkShort;
    return;
  }
  // one pass over the capacities: a negative one sets the sign bit
  int sign = 0;
  // The OR of the words is negative exactly when at least one is, for example 5 | -1 = -1, so the
  // search for the word to name runs only on a fault.
  for (int w = 0; w < kLocWkHeader; ++w) sign |= inslocwk[w];
  if (sign < 0)
    for (int w = 1; w <= kLocWkHeader; ++w)
      if (inslocwk[w - 1] < 0) {
        kprint("  ## ERROR: INSLOCWK: NEGATIVE CAPACITY ", w, inslocwk[w - 1]);
        // The code carries the word number counted from 1: a negative mneg, word 2, gives 10 + 2 =
        // 12.
        ierro = kWrkCapacity + w;
        return;
      }
  // mhash is an argument and not a header word, so a fault here returns the bare kWrkCapacity. It
  // is tested first, so locwkmedgl is not called with a bucket count below 1.
  if (mhash < 1 || locwkmedgl(nwkhsh, mhash) < 1) {
    kprint("  ## ERROR: INSLOCWK: BAD HASH SIZES ", nwkhsh, mhash);
    ierro = kWrkCapacity;
    return;
  }
  const std::int64_t nf = inslocwk[0], mneg = inslocwk[1];
  // The multiples must match the cuts in locwk_cavwork_: wksrf holds 4 + 4 + 1 + 1 = 10 words per
  // face, wknew 4 + 4 + 1 + 1 + 1 = 11, and wkhsh the bucket heads plus 9 words per edge record.
  // The products are 64-bit because 11 nf passes the int range from about 195 million faces. The
  // stack's own need is tested later, by locwk_placestack_.
  const std::int64_t need[4] = {kLocWkHeader + 2 * mneg, 10 * nf, 11 * nf, mhash + 9 * std::int64_t(locwkmedgl(nwkhsh, mhash))};
  const std::int64_t have[4] = {nlocwk, nwksrf, nwknew, nwkhsh};
  if ((have[0] < need[0]) | (have[1] < need[1]) | (have[2] < need[2]) | (have[3] < need[3])) {
    const char* name[4] = {"INSLOCWK", "WKSRF", "WKNEW", "WKHSH"};
    for (int i = 0; i < 4; ++i)
      if (have[i] < need[i]) {
        kprint("  ## ERROR: INSLOCWK: ARRAY TOO SHORT ", name[i], have[i], " NEEDED ", need[i]);
        ierro = kWrkShort;
        return;
      }
  }
}

// Expects arrays that chklocwk_ has accepted, as it tests no length itself. The views point into
// the caller's arrays, which must outlive the use of w. It has to run before locwk_placestack_ and
// locwk_comps_, because it resets every capacity, including those that they set.
void locwk_cavwork_(int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk, CavWork& w) {
  const std::int64_t nf = inslocwk[0];
  const std::int64_t medgl = locwkmedgl(nwkhsh, mhash);
  w.nnode = 4;
  CavCaps& c = w.caps;
  c = CavCaps::none();
  // the lists with a place of their own; those on the stack keep capacity 0 until placed
  c.loc = inslocwk[0], c.eneg = inslocwk[1], c.buck = mhash, c.hrec = int(medgl);
  // With nf = 100 the four lists start at words 0, 400, 800 and 900 and end at 1000, the 10 nf
  // words checked.
  w.faloc.view(wksrf);
  w.fvoloc.view(wksrf + 4 * nf);
  w.refloc.view(wksrf + 8 * nf);
  w.icomp.view(wksrf + 9 * nf);
  w.fanew.view(wknew);
  w.fvonew.view(wknew + 4 * nf);
  w.itype.view(wknew + 8 * nf);
  w.itfnew.view(wknew + 9 * nf);
  w.marks.view(wknew + 10 * nf);
  // With mhash = 64 and medgl = 100 the heads take words 0 to 63, the records start at 64 and the
  // links at 664, ending at 64 + 900 = 964.
  w.heads.view(wkhsh);
  w.hrec.view(wkhsh + mhash);
  w.hlink.view(wkhsh + mhash + 6 * medgl);
  // This list starts on the same word as the stack, so it shares storage with lfacip and bfnew.
  // Its entries do not survive the filling of either.
  w.neg.view(inslocwk + kLocWkHeader);
  w.rules = CavRules{};
  // Only these three rules differ from the defaults here; no_logs is left to run_locwk and
  // locwk_ready.
  w.rules.domains_always = w.rules.seed_typed = w.rules.floor_buckets = true;
  cavwork_clear_counts_(w);
}

// ---- the local-record operator ---------------------------------------------------------------

// Step 2's lists through the vertex, then from o2 the lists of each stage of step 2 in turn (the
// component walk, the growth, the new-face topology, the edge-table change), and step 3's lists
// from the bottom with the check list of its new triangles above them and above o2.
bool locwk_placestack_(int* inslocwk, int nlocwk, CavWork& w) {
  // Words count from 1 as in the accessors, and widening to 64 bits keeps the sums below from
  // overflowing.
  auto cap = [&](int word) { return std::int64_t(inslocwk[word - 1]); };
  const std::int64_t nf = cap(1), mneg = cap(2), mednm = cap(4), mfanm = cap(5), mfsul = cap(6),
                     mremed = cap(7), madded = cap(8), mtyped = cap(9), mlist = cap(10), mneg2 = cap(11),
                     merng = cap(12), mver = cap(14), mstack = cap(15), mridp1 = cap(16);
  const std::int64_t o2 = nf + 1;
  // Step 3's lists in the order placed below: bfnew and elnew with nf words each, ednm and fanm
  // with 3 words per entry, then walk.
  const std::int64_t s3 = 2 * nf + 3 * mednm + 3 * mfanm + mfsul;
  // The queue serves both steps, so it starts above lfacip and above step 3's lists. With nf =
  // 100, mednm = mfanm = 20, mfsul = 50 and mlist = 80, o2 = 101 and s3 = 370, so it starts at 370
  // and takes max(80, 100) = 100 words, up to 470.
  const std::int64_t q0 = std::max(o2, s3), nq = std::max(mlist, nf);
  // A maximum and not a sum, because the stages reuse the same words from o2 on. A list that must
  // outlive its stage cannot be placed there.
  const std::int64_t need = std::max({2 * mneg, q0 + nq, o2 + 2 * mneg2 + merng, o2 + 2 * mver + mstack,
                                      o2 + 4 * (mremed + mtyped + madded + mridp1)});
  // Tested before any view or capacity is set, so a refusal leaves w as it was.
  if (kLocWkHeader + need > nlocwk) {
    kprint("  ## ERROR: INSLOCWK: WORK EXCEEDED !!! ", kLocWkHeader + need, nlocwk);
    return false;
  }
  int* s = inslocwk + kLocWkHeader;
  CavCaps& c = w.caps;
  // step 2: through the vertex, then its stages
  w.lfacip.view(s);
  w.queue.view(s + q0);
  c.queue = int(nq);
  // The pairs and the shell are placed one after the other because the growth uses both at once;
  // lver below starts again at o2 and overwrites them.
  w.pairs.view(s + o2);
  c.pair = int(mneg2);
  w.shell.view(s + o2 + 2 * mneg2);
  c.shell = int(merng);
  w.lver.view(s + o2);
  w.lfer.view(s + o2 + mver);
  c.ver = int(mver);
  w.stack.view(s + o2 + 2 * mver);
  c.stack = int(mstack);
  // Four words per entry in each of these lists: with mremed = 10 and mtyped = 20, typed starts at
  // o2 + 40 and added at o2 + 120.
  std::int64_t o = o2;
  w.remed.view(s + o), o += 4 * mremed, c.remed = int(mremed);
  w.typed.view(s + o), o += 4 * mtyped, c.typed = int(mtyped);
  w.added.view(s + o), o += 4 * madded, c.added = int(madded);
  w.ridge.view(s + o), c.ridge = int(mridp1);
  // step 3
  o = 0;
  w.bfnew.view(s + o), o += nf;
  w.elnew.view(s + o), o += nf;
  w.ednm.view(s + o), o += 3 * mednm, c.ednm = int(mednm);
  w.fanm.view(s + o), o += 3 * mfanm, c.fanm = int(mfanm);
  w.walk.view(s + o), c.walk = int(mfsul);
  // the hull lists of a cavity re-meshed directly (after step 1, in place of steps 2 and 3), above
  // step 3's lists when the stack holds them; else the record has none
  if (kLocWkHeader + s3 + 19 * std::int64_t(kMHull) <= nlocwk) {
    // These words are not part of need, so a short array loses only the hull lists and is not
    // refused. The slots take 4 kMHull words, which leaves 15 kMHull of the 19 for the edges.
    w.hull_slots.view(s + s3);
    w.hull_edges.view(s + s3 + 4 * kMHull);
  }
  return true;
}

// comps must hold 3 * kLocWkComp integers and stay alive as long as w uses the lists.
void locwk_comps_(int* comps, CavWork& w) {
  w.typcomp.view(comps);
  w.germ.view(comps + kLocWkComp);
  w.ipcomp.view(comps + 2 * kLocWkComp);
  w.caps.comp = kLocWkComp;
}

namespace {

// twin only selects the driver: null runs insmetgen_full_, non-null runs insmetgen0_full_ with
// nmperm, medg, nedg and edges. Its value is not read. When the layout is accepted, ierro is left
// to the driver.
void run_locwk(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
               const int* twin, int nmperm, int medg, int nedg, const int* edges, CavLists& cav, int& ifull,
               int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew, int* wksrf, int* wknew, int nwkhsh,
               int mhash, int* wkhsh, int* inslocwk, int nlocwk) {
  ifull = 0;
  int e = 0;
  chklocwk_(inslocwk, nlocwk, nwksrf, nwknew, nwkhsh, mhash, e);
  CavWork w{CavWork::Unowned{}};
  if (e == 0) {
    locwk_cavwork_(wksrf, wknew, nwkhsh, mhash, wkhsh, inslocwk, w);
    if (!locwk_placestack_(inslocwk, nlocwk, w)) e = 1;
  }
  // The detailed code of chklocwk_ stays in e; the caller sees 1 for any refusal and learns the
  // cause from the printed line.
  if (e != 0) {
    ierro = 1;
    ifull = 1;
    return;
  }
  // Local storage is enough here, since w lives no longer than this call.
  int comps[3 * kLocWkComp];
  locwk_comps_(comps, w);
  w.rules.no_logs = true;
  if (twin == nullptr)
    insmetgen_full_(m, insiopt, insropt, ipoi1, ngefa, lgefa, cav, w, ifull, iinfo, rinfo, ierro);
  else
    insmetgen0_full_(m, insiopt, insropt, ipoi1, ngefa, lgefa, nmperm, medg, nedg, edges, cav, w, ifull, iinfo,
                     rinfo, ierro);
}

}  // namespace

void insmetgen_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                      CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew,
                      int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk) {
  run_locwk(m, insiopt, insropt, ipoi1, ngefa, lgefa, nullptr, 0, 0, 0, nullptr, cav, ifull, iinfo, rinfo, ierro,
            nwksrf, nwknew, wksrf, wknew, nwkhsh, mhash, wkhsh, inslocwk, nlocwk);
}

void insmetgen0_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                       const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav, int& ifull,
                       int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew, int* wksrf, int* wknew,
                       int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk) {
  const int twin = 1;
  run_locwk(m, insiopt, insropt, ipoi1, ngefa, lgefa, &twin, nmperm, medg, nedg, edges, cav, ifull, iinfo, rinfo,
            ierro, nwksrf, nwknew, wksrf, wknew, nwkhsh, mhash, wkhsh, inslocwk, nlocwk);
}

void insmetgen00_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                        const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav, int& ifull,
                        int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew, int* wksrf, int* wknew,
                        int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk) {
  insmetgen0_locwk_(m, insiopt, insropt, ipoi1, ngefa, lgefa, nmperm, medg, nedg, edges, cav, ifull, iinfo, rinfo,
                    ierro, nwksrf, nwknew, wksrf, wknew, nwkhsh, mhash, wkhsh, inslocwk, nlocwk);
}

namespace {

// The kept record ready for a call on these arrays: still cut on them, or checked and cut again.
// false (the record unchecked) when the check or the stack refuses them.
bool locwk_ready(int nwksrf, int nwknew, int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk,
                 int nlocwk, LocWkRecord& k) {
  // the capacities are read only once the record is the one checked, so at least its header long
  const bool same_arrays =
      (k.rec != nullptr) & (k.rec == inslocwk) & (k.srf == wksrf) & (k.nw == wknew) & (k.hsh == wkhsh);
  // An XOR is 0 only for equal values (100 ^ 104 = 12), so the OR is 0 only when all five sizes
  // match.
  const int same_sizes = (k.nlocwk ^ nlocwk) | (k.nwksrf ^ nwksrf) | (k.nwknew ^ nwknew) | (k.nwkhsh ^ nwkhsh) |
                         (k.mhash ^ mhash);
  if (same_arrays && same_sizes == 0 && std::equal(k.header, k.header + kLocWkHeader, inslocwk)) {
    // The cut is still valid, but the counts are those the previous call left.
    cavwork_clear_counts_(k.w);
    return true;
  }
  // Cleared before the check, so that a refusal at either step below leaves a record that cannot
  // match on the next call.
  k.rec = nullptr;
  int e = 0;
  chklocwk_(inslocwk, nlocwk, nwksrf, nwknew, nwkhsh, mhash, e);
  if (e != 0) return false;
  // Starting from a new record drops the old views and capacities, such as hull lists that the new
  // array may have no room for.
  k.w = CavWork{CavWork::Unowned{}};
  locwk_cavwork_(wksrf, wknew, nwkhsh, mhash, wkhsh, inslocwk, k.w);
  if (!locwk_placestack_(inslocwk, nlocwk, k.w)) return false;
  // the component lists on the record's own storage, which a move of the record keeps
  k.w.typcomp.own(kLocWkComp);
  k.w.germ.own(kLocWkComp);
  k.w.ipcomp.own(kLocWkComp);
  k.w.caps.comp = kLocWkComp;
  k.w.rules.no_logs = true;
  // Saved only after both the check and the stack have passed, so a non-null rec means that the
  // cut in k.w belongs to these arrays and this header.
  std::copy(inslocwk, inslocwk + kLocWkHeader, k.header);
  k.rec = inslocwk, k.srf = wksrf, k.nw = wknew, k.hsh = wkhsh;
  k.nlocwk = nlocwk, k.nwksrf = nwksrf, k.nwknew = nwknew, k.nwkhsh = nwkhsh, k.mhash = mhash;
  return true;
}

}  // namespace

// Same contract as the one-shot entry, but the cut lives in kept, so one record must not serve two
// calls at the same time.
void insmetgen_locwk_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                      CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int nwksrf, int nwknew,
                      int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk, int nlocwk,
                      LocWkRecord& kept) {
  ifull = 0;
  if (!locwk_ready(nwksrf, nwknew, wksrf, wknew, nwkhsh, mhash, wkhsh, inslocwk, nlocwk, kept)) {
    ierro = 1;
    ifull = 1;
    return;
  }
  insmetgen_full_(m, insiopt, insropt, ipoi1, ngefa, lgefa, cav, kept.w, ifull, iinfo, rinfo, ierro);
}

// Expects w already cut by locwk_cavwork_ on the same inslocwk; only the stack lists are placed
// here, not the component lists. On refusal irestart, iinfo and rinfo are not written, and ifull
// is not cleared on the way in.
void adpsurf2_locwk_(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc, int nmperm,
                     int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w, int& irestart,
                     int* iinfo, double* rinfo, int& ierro, int& ifull, int* inslocwk, int nlocwk) {
  if (!locwk_placestack_(inslocwk, nlocwk, w)) {
    ierro = 1;
    ifull = 1;
    return;
  }
  adpsurf2_(insiopt, insropt, ipoi1, nfexc, lfexc, nmperm, nedg, edges, nfsup0, m, cav, w, irestart, iinfo, rinfo,
            ierro, ifull);
}

// Places the stack again, so it can be called without adpsurf2_locwk_ before it. With an unchanged
// header the offsets come out the same.
void inscavity_locwk_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int* iinfo, int& ierro, int& ifull,
                      int* inslocwk, int nlocwk) {
  if (!locwk_placestack_(inslocwk, nlocwk, w)) {
    ierro = 1;
    ifull = 1;
    return;
  }
  inscavity_(ipoi1, m, cav, w, iinfo, ierro, ifull);
}
