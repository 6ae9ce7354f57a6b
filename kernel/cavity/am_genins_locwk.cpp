// The local work record of the cavity operator: its accessors, its check and the operator's work
// record on it.
#include "kernel/cavity/am_genins_locwk.hpp"

#include <cstdint>

#include "support/kprint.hpp"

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
  if (inslocwk == nullptr || nlocwk < kLocWkHeader + 1) {
    kprint("  ## ERROR: INSLOCWK: RECORD SHORTER THAN ITS HEADER ", nlocwk);
    ierro = kWrkShort;
    return;
  }
  for (int w = 1; w <= kLocWkHeader; ++w)
    if (inslocwk[w - 1] < 0) {
      kprint("  ## ERROR: INSLOCWK: NEGATIVE CAPACITY ", w, inslocwk[w - 1]);
      ierro = kWrkCapacity + w;
      return;
    }
  if (mhash < 1 || locwkmedgl(nwkhsh, mhash) < 1) {
    kprint("  ## ERROR: INSLOCWK: BAD HASH SIZES ", nwkhsh, mhash);
    ierro = kWrkCapacity;
    return;
  }
  const std::int64_t nf = inslocwk[0], mneg = inslocwk[1];
  const std::int64_t need[4] = {kLocWkHeader + 2 * mneg, 10 * nf, 11 * nf, mhash + 9 * std::int64_t(locwkmedgl(nwkhsh, mhash))};
  const std::int64_t have[4] = {nlocwk, nwksrf, nwknew, nwkhsh};
  const char* name[4] = {"INSLOCWK", "WKSRF", "WKNEW", "WKHSH"};
  for (int i = 0; i < 4; ++i)
    if (have[i] < need[i]) {
      kprint("  ## ERROR: INSLOCWK: ARRAY TOO SHORT ", name[i], have[i], " NEEDED ", need[i]);
      ierro = kWrkShort;
      return;
    }
}

void locwk_cavwork_(int* wksrf, int* wknew, int nwkhsh, int mhash, int* wkhsh, int* inslocwk, CavWork& w) {
  const std::int64_t nf = inslocwk[0];
  const std::int64_t medgl = locwkmedgl(nwkhsh, mhash);
  w.nnode = 4;
  CavCaps& c = w.caps;
  c = CavCaps::none();
  // the lists with a place of their own; those on the stack keep capacity 0 until placed
  c.loc = inslocwk[0], c.eneg = inslocwk[1], c.buck = mhash, c.hrec = int(medgl);
  w.faloc.view(wksrf);
  w.fvoloc.view(wksrf + 4 * nf);
  w.refloc.view(wksrf + 8 * nf);
  w.icomp.view(wksrf + 9 * nf);
  w.fanew.view(wknew);
  w.fvonew.view(wknew + 4 * nf);
  w.itype.view(wknew + 8 * nf);
  w.itfnew.view(wknew + 9 * nf);
  w.marks.view(wknew + 10 * nf);
  w.heads.view(wkhsh);
  w.hrec.view(wkhsh + mhash);
  w.hlink.view(wkhsh + mhash + 6 * medgl);
  w.neg.view(inslocwk + kLocWkHeader);
  w.rules = CavRules{true, true, true};
  w.nfacel = w.nfacip = w.nfnew = w.nfnews = w.ncomp = 0;
  w.nbuck = w.nrec = w.nlink = 0;
  w.nrem = w.ntyp = w.nadd = w.nridge = w.nridp1 = w.nkept = 0;
}
