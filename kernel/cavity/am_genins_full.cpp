// The single work array of the cavity operator: its layout, accessors and check, the operator's work
// record on its sections, and the steps run on a caller's work store.
#include "kernel/cavity/am_genins_full.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernel/cavity/am_genloc.hpp"
#include "support/kprint.hpp"

namespace {

// The sections in array order: room in units of n (lridp1: mridp1 words), words per entry and the
// header word of the capacity bounding it.
struct Section {
  int units, per, cap;
};
constexpr Section kSections[kInsWrkSections] = {
    {128, 4, 1}, {128, 4, 1}, {32, 1, 1}, {32, 1, 1}, {32, 1, 1}, {128, 4, 1}, {128, 4, 1}, {32, 1, 1},
    {32, 1, 1},  {32, 1, 1},  {32, 1, 1}, {32, 1, 1}, {32, 1, 3}, {96, 6, 2},  {192, 3, 2}, {32, 1, 4},
    {32, 1, 4},  {32, 1, 4},  {32, 2, 5}, {64, 1, 6}, {4, 3, 7},  {12, 3, 8},  {12, 1, 9},  {16, 1, 10},
    {4, 1, 10},  {4, 1, 11},  {4, 4, 12}, {16, 1, 13}, {4, 4, 14}, {64, 4, 15}, {64, 4, 16}, {64, 1, 17},
    {16, 2, 18}, {64, 1, 19}, {4, 1, 20}, {4, 1, 20}, {8, 1, 20}, {40, 1, 20}, {4, 1, 20},  {8, 1, 20},
    {40, 1, 21}, {4, 1, 21},  {4, 1, 22}, {0, 1, 23}};

// The section numbers (1-based, array order).
enum Sec {
  kBfacel = 1, kFsufal, kLfasul, kFmarkl, kLflpo1, kFanew, kFsnew, kLfnew, kMknew, kFmnew, kLfacn, kLelen,
  kHead, kLedge, kLifa, kCmpco, kCmpge, kCmpip, kNegfac, kLfvoi, kEdgnm, kFacnm, kFasul, kFasul2, kIlsul2,
  kLfvoi2, kRidge, kIpcomp, kRemedg, kAddedg, kTypedg, kLtri, kNegedg, kLerng, kLefwd, kBsfwd, kBffwd, kLebak,
  kBsbak, kBfbak, kLver, kLfer, kStack, kLridp1
};

// Units of n before section j.
constexpr int units_before(int j) {
  int u = 0;
  for (int i = 1; i < j; ++i) u += kSections[i - 1].units;
  return u;
}
static_assert(units_before(kLridp1) == kInsWrkUnits);

// Units of n before each section, 1 .. kLridp1.
struct UnitsBefore {
  int u[kInsWrkSections + 1] = {};
  constexpr UnitsBefore() {
    for (int j = 1; j <= kInsWrkSections; ++j) u[j] = units_before(j);
  }
};
constexpr UnitsBefore kUnitsBefore;

// First word of section j in 32 bits, as the accessors give it (a unit too large for 32-bit word
// numbers, which the check refuses, wraps instead of overflowing).
int first_word(int j, int n) { return int(25u + unsigned(kUnitsBefore.u[j]) * unsigned(n)); }

// For each header word, the section it bounds with the least room per entry (units / per; per 0:
// none): a capacity that fits it fits all of its sections.
struct Tightest {
  Section s[23] = {};
  constexpr Tightest() {
    for (int j = 1; j < kLridp1; ++j) {
      const Section& c = kSections[j - 1];
      Section& t = s[c.cap - 1];
      if (t.per == 0 || c.units * t.per < t.units * c.per) t = c;
    }
  }
};
constexpr Tightest kTightest;

// The capacity names of the header words, for the check's message.
constexpr const char* kCapName[23] = {"MFACEL", "MEDGL", "MHASH", "MCOMP", "MNEG",  "MFVOI",  "MEDNM", "MFANM",
                                      "MFSUL",  "MFSUL2", "MFVOI2", "MRIDGE", "MIPCMP", "MREMED", "MADDED", "MTYPED",
                                      "MLIST",  "MNEG2", "MERNG", "MERNL", "MVER",  "MSTACK", "MRIDP1"};

}  // namespace

#define VARDO_INSWRK_CAP(name, w) \
  void name(const int*, const int&, int& word) { word = w; }
VARDO_INSWRK_CAP(getinswrkmfacel_, 1)
VARDO_INSWRK_CAP(getinswrkmedgl_, 2)
VARDO_INSWRK_CAP(getinswrkmhash_, 3)
VARDO_INSWRK_CAP(getinswrkmcomp_, 4)
VARDO_INSWRK_CAP(getinswrkmneg_, 5)
VARDO_INSWRK_CAP(getinswrkmfvoi_, 6)
VARDO_INSWRK_CAP(getinswrkmednm_, 7)
VARDO_INSWRK_CAP(getinswrkmfanm_, 8)
VARDO_INSWRK_CAP(getinswrkmfsul_, 9)
VARDO_INSWRK_CAP(getinswrkmfsul2_, 10)
VARDO_INSWRK_CAP(getinswrkmfvoi2_, 11)
VARDO_INSWRK_CAP(getinswrkmridge_, 12)
VARDO_INSWRK_CAP(getinswrkmipcmp_, 13)
VARDO_INSWRK_CAP(getinswrkmremed_, 14)
VARDO_INSWRK_CAP(getinswrkmadded_, 15)
VARDO_INSWRK_CAP(getinswrkmtyped_, 16)
VARDO_INSWRK_CAP(getinswrkmlist_, 17)
VARDO_INSWRK_CAP(getinswrkmneg2_, 18)
VARDO_INSWRK_CAP(getinswrkmerng_, 19)
VARDO_INSWRK_CAP(getinswrkmernl_, 20)
VARDO_INSWRK_CAP(getinswrkmver_, 21)
VARDO_INSWRK_CAP(getinswrkmstack_, 22)
VARDO_INSWRK_CAP(getinswrkmridp1_, 23)
#undef VARDO_INSWRK_CAP

#define VARDO_INSWRK_SEC(name, j) \
  void name(const int*, const int& nwkunit, int& word) { word = first_word(j, nwkunit); }
VARDO_INSWRK_SEC(getinswrkbfacel_, kBfacel)
VARDO_INSWRK_SEC(getinswrkfsufal_, kFsufal)
VARDO_INSWRK_SEC(getinswrklfasul_, kLfasul)
VARDO_INSWRK_SEC(getinswrkfmarkl_, kFmarkl)
VARDO_INSWRK_SEC(getinswrklflpo1_, kLflpo1)
VARDO_INSWRK_SEC(getinswrkfanew_, kFanew)
VARDO_INSWRK_SEC(getinswrkfsnew_, kFsnew)
VARDO_INSWRK_SEC(getinswrklfnew_, kLfnew)
VARDO_INSWRK_SEC(getinswrkmknew_, kMknew)
VARDO_INSWRK_SEC(getinswrkfmnew_, kFmnew)
VARDO_INSWRK_SEC(getinswrklfacn_, kLfacn)
VARDO_INSWRK_SEC(getinswrklelen_, kLelen)
VARDO_INSWRK_SEC(getinswrkhead_, kHead)
VARDO_INSWRK_SEC(getinswrkledge_, kLedge)
VARDO_INSWRK_SEC(getinswrklifa_, kLifa)
VARDO_INSWRK_SEC(getinswrkcmpco_, kCmpco)
VARDO_INSWRK_SEC(getinswrkcmpge_, kCmpge)
VARDO_INSWRK_SEC(getinswrkcmpip_, kCmpip)
VARDO_INSWRK_SEC(getinswrknegfac_, kNegfac)
VARDO_INSWRK_SEC(getinswrklfvoi_, kLfvoi)
VARDO_INSWRK_SEC(getinswrkedgnm_, kEdgnm)
VARDO_INSWRK_SEC(getinswrkfacnm_, kFacnm)
VARDO_INSWRK_SEC(getinswrkfasul_, kFasul)
VARDO_INSWRK_SEC(getinswrkfasul2_, kFasul2)
VARDO_INSWRK_SEC(getinswrkilsul2_, kIlsul2)
VARDO_INSWRK_SEC(getinswrklfvoi2_, kLfvoi2)
VARDO_INSWRK_SEC(getinswrkridge_, kRidge)
VARDO_INSWRK_SEC(getinswrkipcomp_, kIpcomp)
VARDO_INSWRK_SEC(getinswrkremedg_, kRemedg)
VARDO_INSWRK_SEC(getinswrkaddedg_, kAddedg)
VARDO_INSWRK_SEC(getinswrktypedg_, kTypedg)
VARDO_INSWRK_SEC(getinswrkltri_, kLtri)
VARDO_INSWRK_SEC(getinswrknegedg_, kNegedg)
VARDO_INSWRK_SEC(getinswrklerng_, kLerng)
VARDO_INSWRK_SEC(getinswrklefwd_, kLefwd)
VARDO_INSWRK_SEC(getinswrkbsfwd_, kBsfwd)
VARDO_INSWRK_SEC(getinswrkbffwd_, kBffwd)
VARDO_INSWRK_SEC(getinswrklebak_, kLebak)
VARDO_INSWRK_SEC(getinswrkbsbak_, kBsbak)
VARDO_INSWRK_SEC(getinswrkbfbak_, kBfbak)
VARDO_INSWRK_SEC(getinswrklver_, kLver)
VARDO_INSWRK_SEC(getinswrklfer_, kLfer)
VARDO_INSWRK_SEC(getinswrkstack_, kStack)
VARDO_INSWRK_SEC(getinswrklridp1_, kLridp1)
#undef VARDO_INSWRK_SEC

namespace {

// Whether header word w (1 .. 23) of value cap fits its room for unit n: at least 0 (mhash at least
// 1), times its words per entry within its tightest section, and for mridp1 an array end that word
// numbers of 32 bits still reach.
bool cap_fits(int w, std::int64_t cap, std::int64_t n) {
  const Section& t = kTightest.s[w - 1];
  bool fits = cap >= (w == 3 ? 1 : 0) && (t.per == 0 || cap * t.per <= t.units * n);
  if (w == 23) fits = fits && kInsWrkHeader + kInsWrkUnits * n + cap <= INT_MAX;
  return fits;
}

// The bounds of header words 1 .. 22 as one table, for the single pass over the header: cap fits
// when 0 <= cap (mhash: 1 <= cap) and cap * per <= units * n.
struct HeaderBounds {
  std::int64_t per[22] = {}, units[22] = {};
  constexpr HeaderBounds() {
    for (int w = 1; w <= 22; ++w) {
      per[w - 1] = kTightest.s[w - 1].per;
      units[w - 1] = kTightest.s[w - 1].units;
    }
  }
};
constexpr HeaderBounds kBounds;
static_assert([] {
  for (int w = 1; w <= 22; ++w)
    if (kTightest.s[w - 1].per == 0) return false;  // every capacity but mridp1 bounds a section
  return kTightest.s[22].per == 0;
}());

// Whether header words 1 .. 22 overflow their rooms, W their indices: the words and rooms as unsigned
// 64-bit numbers, so that a negative word (above 2^31 as unsigned) overflows every room (at most
// 1744 n, within 32 bits); one pass without a branch per word.
template <std::size_t... W>
bool header_over(const int* h, std::uint64_t n, std::index_sequence<W...>) {
  return ((std::uint64_t(std::uint32_t(h[W])) * std::uint64_t(kBounds.per[W]) >
           std::uint64_t(kBounds.units[W]) * n) |
          ...);
}

// Whether every header word fits (cap_fits).
bool header_fits(const int* h, std::int64_t n) {
  bool bad = header_over(h, std::uint64_t(n), std::make_index_sequence<22>{});
  bad |= h[2] < 1;  // mhash
  const std::int64_t last = h[22];
  bad |= (last < 0) | (kInsWrkHeader + kInsWrkUnits * n + last > INT_MAX);
  return !bad;
}

}  // namespace

void chkinswrk_(const int* inswrk, std::int64_t nwords, int nwkunit, int& ierro) {
  ierro = 0;
  // every word number, up to the end of lridp1, must be a 32-bit integer
  const std::int64_t n = nwkunit;
  if (n < 1 || kInsWrkHeader + kInsWrkUnits * n > INT_MAX) {
    kprint("  ## ERROR: INSWRK: BAD SIZE UNIT ", nwkunit);
    ierro = kWrkBadUnit;
    return;
  }
  if (inswrk == nullptr || nwords < kInsWrkHeader) {
    kprint("  ## ERROR: INSWRK: ARRAY SHORTER THAN ITS HEADER ", nwords);
    ierro = kWrkShort;
    return;
  }
  if (!header_fits(inswrk, n)) {
    // the first word at fault, named in the line
    for (int w = 1; w <= 23; ++w)
      if (!cap_fits(w, inswrk[w - 1], n)) {
        kprint("  ## ERROR: INSWRK: CAPACITY DOES NOT FIT ITS SECTION ", kCapName[w - 1], inswrk[w - 1]);
        ierro = kWrkCapacity + w;
        return;
      }
  }
  const std::int64_t need = kInsWrkHeader + kInsWrkUnits * n + inswrk[22];
  if (nwords < need) {
    kprint("  ## ERROR: INSWRK: ARRAY TOO SHORT ", nwords, " NEEDED ", need);
    ierro = kWrkShort;
  }
}

void cavwork_clear_counts_(CavWork& w) {
  w.nfacel = w.nfacip = w.nfnew = w.nfnews = w.ncomp = 0;
  w.nbuck = w.nrec = w.nlink = 0;
  w.nrem = w.ntyp = w.nadd = w.nridge = w.nridp1 = w.nkept = 0;
}

void inswrk_cavwork_(int* inswrk, int nwkunit, CavWork& w) {
  auto at = [&](int j) { return inswrk + (std::int64_t(first_word(j, nwkunit)) - 1); };
  auto cap = [&](int word) { return inswrk[word - 1]; };
  w.nnode = 4;
  CavCaps& c = w.caps;
  c.loc = cap(1), c.hrec = cap(2), c.buck = cap(3), c.comp = cap(4), c.eneg = cap(5), c.ednm = cap(7),
  c.fanm = cap(8), c.walk = cap(9), c.ridge = cap(12), c.remed = cap(14), c.added = cap(15), c.typed = cap(16),
  c.queue = cap(17), c.pair = cap(18), c.shell = cap(19), c.ver = cap(21), c.stack = cap(22), c.ridp1 = cap(23);
  w.faloc.view(at(kBfacel));
  w.fvoloc.view(at(kFsufal));
  w.refloc.view(at(kLfasul));
  w.icomp.view(at(kFmarkl));
  w.lfacip.view(at(kLflpo1));
  w.fanew.view(at(kFanew));
  w.fvonew.view(at(kFsnew));
  w.itype.view(at(kLfnew));
  w.itfnew.view(at(kMknew));
  w.marks.view(at(kFmnew));
  w.bfnew.view(at(kLfacn));
  w.elnew.view(at(kLelen));
  w.heads.view(at(kHead));
  w.hrec.view(at(kLedge));
  w.hlink.view(at(kLifa));
  w.typcomp.view(at(kCmpco));
  w.germ.view(at(kCmpge));
  w.ipcomp.view(at(kCmpip));
  w.neg.view(at(kNegfac));
  w.ednm.view(at(kEdgnm));
  w.fanm.view(at(kFacnm));
  w.walk.view(at(kFasul));
  w.ridge.view(at(kRidge));
  w.remed.view(at(kRemedg));
  w.added.view(at(kAddedg));
  w.typed.view(at(kTypedg));
  w.queue.view(at(kLtri));
  w.pairs.view(at(kNegedg));
  w.shell.view(at(kLerng));
  w.lver.view(at(kLver));
  w.lfer.view(at(kLfer));
  w.stack.view(at(kStack));
  w.ridp1.view(at(kLridp1));
  // The hull lists of a cavity re-meshed directly, in sections no step uses (lfvoi; lefwd to
  // bfbak), when they are large enough; else the record has none and such a cavity takes the steps.
  const std::int64_t n = nwkunit;
  if (std::int64_t(kSections[kLfvoi - 1].units) * n >= 15 * std::int64_t(kMHull) &&
      std::int64_t(units_before(kLver) - units_before(kLefwd)) * n >= 4 * std::int64_t(kMHull)) {
    w.hull_edges.view(at(kLfvoi));
    w.hull_slots.view(at(kLefwd));
  }
  w.rules = CavRules{};
  w.rules.domains_always = w.rules.seed_typed = w.rules.floor_buckets = true;
  cavwork_clear_counts_(w);
}

// ---- the steps on a caller's work store ------------------------------------------------------

void inccavvol_full_(const int* insiopt, const double* insropt, int ipoi1, int ibou1, CavMesh& m, CavLists& cav,
                     CavWork& w, int& ierro) {
  cav.hull_tested = false;  // the shortcut of the operator's own callers
  inccavvol_(insiopt, insropt, ipoi1, ibou1, m, cav, w, ierro);
}

void am_cavcomps_full_(int& debug, int ipoi1, int nfexc, const int* lfexc, int iblsrf, int nfsup0, CavMesh& m,
                       const CavLists& cav, CavWork& w, int& ierro) {
  am_cavcomps_(debug, ipoi1, nfexc, lfexc, iblsrf, nfsup0, m, cav, w, ierro);
}

void extedgtype_full_(int ipoi1, const CavMesh& m, CavWork& w, int& ierro) { extedgtype_(ipoi1, m, w, ierro); }

void addedge_full_(int ipoi1, int kind, int icol, int nedg, const int* edges, double angm, CavMesh& m, CavLists& cav,
                   CavWork& w, int& irestart, int& ierro, int debug) {
  addedge_(ipoi1, kind, icol, nedg, edges, angm, m, cav, w, irestart, ierro, debug);
}

namespace {

// The records of one direction from the walk's tetrahedra tets[0..n-1] (stepping by `step` in the
// shell list), the first entered with incoming ring vertex r: in each, the next ring vertex s is
// its vertex off the edge other than r, and r becomes s for the next. false when a tetrahedron
// lacks r or an edge end, or the records are full (the first mernl written).
bool shell_side(const int* tets, int n, int step, int a, int b, int r, Cols<const int> intmat,
                Cols<const int> esuel, ShellSide& side) {
  side.n = 0;
  for (int i = 0; i < n; ++i) {
    const int e = tets[std::ptrdiff_t(i) * step];
    int ka = 0, kb = 0, kr = 0, ks = 0;
    for (int k = 1; k <= 4; ++k) {
      const int v = intmat(k, e);
      if (v == a) ka = k;
      else if (v == b) kb = k;
      else if (v == r) kr = k;
      else ks = k;
    }
    if (ka == 0 || kb == 0 || kr == 0 || ks == 0) return false;
    if (side.n >= side.mernl) return false;
    const int s = intmat(ks, e);
    side.tets[side.n] = e;
    side.ring[2 * side.n] = r, side.ring[2 * side.n + 1] = s;
    int* f = side.faces + 10 * std::size_t(side.n);
    f[0] = s, f[1] = r, f[2] = a, f[3] = e, f[4] = esuel(kb, e);
    f[5] = r, f[6] = s, f[7] = b, f[8] = e, f[9] = esuel(ka, e);
    ++side.n;
    r = s;
  }
  return true;
}

}  // namespace

void shell3nm_full_(int start, int a, int b, int& c, int& d, Cols<const int> intmat, Cols<const int> esuel,
                    CavWork& w, int& nlist, int& face2, int& face1, int& iopen, int& ierr, ShellSide& fwd,
                    ShellSide& bak) {
  const int c0 = c;
  fwd.n = bak.n = 0;
  shell3nm_(start, a, b, c, d, intmat, esuel, w.caps.shell, nlist, Vec1<int>(w.shell.get()), face2, face1, iopen,
            ierr);
  if (ierr != 0) return;
  // the list is the backward walk reversed, then the forward one from the start
  const int* list = w.shell.get();
  int pos = 0;
  while (pos < nlist && list[pos] != start) ++pos;
  if (pos == nlist) {
    ierr = 1;
    return;
  }
  // both directions leave the start tetrahedron with c0 behind them: forward across (a, b, d),
  // backward across (a, b, c0), into a tetrahedron entered through c0
  if (!shell_side(list + pos, nlist - pos, 1, a, b, c0, intmat, esuel, fwd)) ierr = 1;
  if (pos > 0 && !shell_side(list + pos - 1, pos, -1, a, b, c0, intmat, esuel, bak)) ierr = 1;
}

void cavtopo_full_(int ipoi1, int nesup, CavWork& w, int& ierro) {
  cavtopo_(ipoi1, nesup, w.nfnew, w.cfanew(), w.cfvonew(), w.itfnew.get(), w, ierro);
}

void chkcavconn_full_(CavWork& w, int& ierro) {
  chkcavconn_(w.nfnews, w.cfvonew(), w.itype.get(), w.marks.get(), w.caps.stack, w.stack.get(), ierro);
}

// ---- the drivers on a caller's work store ------------------------------------------------------

void insmetgen_full_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                     CavLists& cav, CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro) {
  insmetgen_(m, insiopt, insropt, ipoi1, ngefa, lgefa, cav, w, ifull, iinfo, rinfo, ierro);
}

void insmetgen0_full_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                      const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav, CavWork& w,
                      int& ifull, int* iinfo, double* rinfo, int& ierro) {
  const bool keep = w.rules.keep_nfsup;
  w.rules.keep_nfsup = true;
  insmetgen0_(m, insiopt, insropt, ipoi1, ngefa, lgefa, nmperm, medg, nedg, edges, cav, w, ifull, iinfo, rinfo,
              ierro);
  w.rules.keep_nfsup = keep;
}

void insmetgen00_full_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa,
                       const int* lgefa, int nmperm, int medg, int nedg, const int* edges, CavLists& cav,
                       CavWork& w, int& ifull, int* iinfo, double* rinfo, int& ierro) {
  insmetgen0_full_(m, insiopt, insropt, ipoi1, ngefa, lgefa, nmperm, medg, nedg, edges, cav, w, ifull, iinfo, rinfo,
                   ierro);
}

void insmetgen_work_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                     CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int* inswrk,
                     std::int64_t nwords, int nwkunit) {
  ifull = 0;
  int e = 0;
  chkinswrk_(inswrk, nwords, nwkunit, e);
  if (e != 0) {
    ierro = 1;
    ifull = 1;
    return;
  }
  CavWork w{CavWork::Unowned{}};
  inswrk_cavwork_(inswrk, nwkunit, w);
  w.rules.no_logs = true;
  insmetgen_full_(m, insiopt, insropt, ipoi1, ngefa, lgefa, cav, w, ifull, iinfo, rinfo, ierro);
}

namespace {

// The kept record ready for a call on inswrk: still cut on this array, or checked and cut again.
// false (the record unchecked) when the check refuses the array.
bool inswrk_ready(int* inswrk, std::int64_t nwords, int nwkunit, InsWrkRecord& k) {
  // the header is read only once the array is the one checked, so at least its header long
  if (k.inswrk != nullptr && k.inswrk == inswrk && k.nwords == nwords && k.nwkunit == nwkunit &&
      std::equal(k.header, k.header + 23, inswrk)) {
    cavwork_clear_counts_(k.w);
    return true;
  }
  k.inswrk = nullptr;
  int e = 0;
  chkinswrk_(inswrk, nwords, nwkunit, e);
  if (e != 0) return false;
  k.w = CavWork{CavWork::Unowned{}};
  inswrk_cavwork_(inswrk, nwkunit, k.w);
  k.w.rules.no_logs = true;
  std::copy(inswrk, inswrk + 23, k.header);
  k.inswrk = inswrk, k.nwords = nwords, k.nwkunit = nwkunit;
  return true;
}

}  // namespace

void insmetgen_work_(CavMesh& m, const int* insiopt, const double* insropt, int ipoi1, int ngefa, const int* lgefa,
                     CavLists& cav, int& ifull, int* iinfo, double* rinfo, int& ierro, int* inswrk,
                     std::int64_t nwords, int nwkunit, InsWrkRecord& kept) {
  ifull = 0;
  if (!inswrk_ready(inswrk, nwords, nwkunit, kept)) {
    ierro = 1;
    ifull = 1;
    return;
  }
  insmetgen_full_(m, insiopt, insropt, ipoi1, ngefa, lgefa, cav, kept.w, ifull, iinfo, rinfo, ierro);
}

void adpsurf2_full_(const int* insiopt, const double* insropt, int ipoi1, int nfexc, const int* lfexc, int nmperm,
                    int nedg, const int* edges, int nfsup0, CavMesh& m, CavLists& cav, CavWork& w, int& irestart,
                    int* iinfo, double* rinfo, int& ierro, int& ifull) {
  adpsurf2_(insiopt, insropt, ipoi1, nfexc, lfexc, nmperm, nedg, edges, nfsup0, m, cav, w, irestart, iinfo, rinfo,
            ierro, ifull);
}

void inscavity_full_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int* iinfo, int& ierro, int& ifull) {
  inscavity_(ipoi1, m, cav, w, iinfo, ierro, ifull);
}

void recordnmedge_full_(CavMesh& m, CavWork& w, int& nednm, int& nfanm, int& ierro) {
  recordnmedge_(m, w, nednm, nfanm, ierro);
}

void setextedg_full_(int ipoi1, int k, int a, int b, int type, CavMesh& m, CavWork& w, int& ierro) {
  setextedg_(ipoi1, k, a, b, type, m, w, ierro);
}
