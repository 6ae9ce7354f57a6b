// The cavity operator's steps in storage the caller owns: the single work array and the local work
// record (layouts, accessors, checks) and the steps run on their sections, against the operator's
// own steps on its own record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_genins_full.hpp"
#include "kernel/cavity/am_genins_locwk.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "fixtures/readers.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace genins_full_test {

using cavfix::Cube;
using cavfix::Opts;

using Accessor = void (*)(const int*, const int&, int&);

// The sections in array order with their rooms in units of n (lridp1: 0, its room is mridp1 words).
struct SectionCase {
  Accessor get;
  int first_n1, units;
};
const SectionCase kSections[] = {
    {getinswrkbfacel_, 25, 128},  {getinswrkfsufal_, 153, 128}, {getinswrklfasul_, 281, 32},
    {getinswrkfmarkl_, 313, 32},  {getinswrklflpo1_, 345, 32},  {getinswrkfanew_, 377, 128},
    {getinswrkfsnew_, 505, 128},  {getinswrklfnew_, 633, 32},   {getinswrkmknew_, 665, 32},
    {getinswrkfmnew_, 697, 32},   {getinswrklfacn_, 729, 32},   {getinswrklelen_, 761, 32},
    {getinswrkhead_, 793, 32},    {getinswrkledge_, 825, 96},   {getinswrklifa_, 921, 192},
    {getinswrkcmpco_, 1113, 32},  {getinswrkcmpge_, 1145, 32},  {getinswrkcmpip_, 1177, 32},
    {getinswrknegfac_, 1209, 32}, {getinswrklfvoi_, 1241, 64},  {getinswrkedgnm_, 1305, 4},
    {getinswrkfacnm_, 1309, 12},  {getinswrkfasul_, 1321, 12},  {getinswrkfasul2_, 1333, 16},
    {getinswrkilsul2_, 1349, 4},  {getinswrklfvoi2_, 1353, 4},  {getinswrkridge_, 1357, 4},
    {getinswrkipcomp_, 1361, 16}, {getinswrkremedg_, 1377, 4},  {getinswrkaddedg_, 1381, 64},
    {getinswrktypedg_, 1445, 64}, {getinswrkltri_, 1509, 64},   {getinswrknegedg_, 1573, 16},
    {getinswrklerng_, 1589, 64},  {getinswrklefwd_, 1653, 4},   {getinswrkbsfwd_, 1657, 4},
    {getinswrkbffwd_, 1661, 8},   {getinswrklebak_, 1669, 40},  {getinswrkbsbak_, 1709, 4},
    {getinswrkbfbak_, 1713, 8},   {getinswrklver_, 1721, 40},   {getinswrklfer_, 1761, 4},
    {getinswrkstack_, 1765, 4},   {getinswrklridp1_, 1769, 0}};

const Accessor kCapacities[23] = {
    getinswrkmfacel_, getinswrkmedgl_,  getinswrkmhash_,  getinswrkmcomp_,  getinswrkmneg_,   getinswrkmfvoi_,
    getinswrkmednm_,  getinswrkmfanm_,  getinswrkmfsul_,  getinswrkmfsul2_, getinswrkmfvoi2_, getinswrkmridge_,
    getinswrkmipcmp_, getinswrkmremed_, getinswrkmadded_, getinswrkmtyped_, getinswrkmlist_,  getinswrkmneg2_,
    getinswrkmerng_,  getinswrkmernl_,  getinswrkmver_,   getinswrkmstack_, getinswrkmridp1_};

std::int64_t needed(int n, int mridp1) { return 24 + 1744 * std::int64_t(n) + mridp1; }

// A caller's single work array of unit n with the largest capacities, and the operator's work record
// on it; `set` changes header words (word, value) first.
struct Store {
  std::vector<int> a;
  int n;
  CavWork w{CavWork::Unowned{}};
  explicit Store(int unit, std::vector<std::array<int, 2>> set = {}, int mridp1 = 16) : n(unit) {
    a.assign(std::size_t(needed(unit, mridp1)), -7);
    const auto h = cavfix::inswrk_header(unit, mridp1);
    std::copy(h.begin(), h.end(), a.begin());
    for (const auto& s : set) a[std::size_t(s[0] - 1)] = s[1];
    int ierro = -1;
    chkinswrk_(a.data(), std::int64_t(a.size()), n, ierro);
    EXPECT_EQ(ierro, 0);
    inswrk_cavwork_(a.data(), n, w);
  }
};

// Runs f, which must end the run (code 13); its standard output.
template <class F>
std::string stops(F f) {
  testing::internal::CaptureStdout();
  try {
    f();
    ADD_FAILURE() << "the run went on";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  return testing::internal::GetCapturedStdout();
}

using Cavity = cavfix::CavityLists;

// Step 1 on the cube, on the operator's own record (full: false) or on a caller's store.
int step1(Cube& c, Cavity& s, const Opts& o, int ip, bool full, CavWork& w) {
  CavMesh m = c.view();
  int ierro = -1;
  if (full)
    inccavvol_full_(o.iopt, o.ropt, ip, m.lpoib[ip - 1], m, s.cav, w, ierro);
  else
    inccavvol_(o.iopt, o.ropt, ip, m.lpoib[ip - 1], m, s.cav, w, ierro);
  c.sync(m);
  return ierro;
}

// ---------------------------------------------------------------------------------------------

TEST(GeninsFull, Layout) {
  int w = 0;
  for (std::size_t j = 0; j < std::size(kSections); ++j) {
    kSections[j].get(nullptr, 1, w);
    EXPECT_EQ(w, kSections[j].first_n1) << "section " << j + 1;
  }
  for (const int n : {1, 7, 1000, 123456}) {
    getinswrkbfacel_(nullptr, n, w);
    EXPECT_EQ(w, 25);
  }
  const int junk[3] = {99, 98, 97};
  for (int k = 0; k < 23; ++k)
    for (const int n : {0, 1, 1000, -5}) {
      kCapacities[k](n == 0 ? nullptr : junk, n, w);
      EXPECT_EQ(w, k + 1);
    }
  // sections of any unit are disjoint, in order, and end within the array's bound
  const int mridp1 = 5;
  for (const int n : {1, 7, 1000}) {
    std::int64_t end = 25;  // first word after the sections so far
    for (std::size_t j = 0; j < std::size(kSections); ++j) {
      kSections[j].get(nullptr, n, w);
      EXPECT_EQ(w, end) << "unit " << n << " section " << j + 1;
      end = std::int64_t(w) + (kSections[j].units > 0 ? std::int64_t(kSections[j].units) * n : mridp1);
    }
    EXPECT_LE(end - 1, needed(n, mridp1));
  }
  // the work record's lists are those sections of the caller's array
  Store s(7);
  struct View {
    const int* list;
    Accessor get;
  } views[] = {{s.w.faloc.get(), getinswrkbfacel_}, {s.w.fvonew.get(), getinswrkfsnew_},
               {s.w.neg.get(), getinswrknegfac_},   {s.w.hlink.get(), getinswrklifa_},
               {s.w.pairs.get(), getinswrknegedg_}, {s.w.ridp1.get(), getinswrklridp1_},
               {s.w.lver.get(), getinswrklver_},    {s.w.stack.get(), getinswrkstack_}};
  for (const auto& v : views) {
    v.get(s.a.data(), 7, w);
    EXPECT_EQ(v.list, s.a.data() + (w - 1));
  }
  EXPECT_EQ(s.w.caps.loc, 32 * 7);
  EXPECT_EQ(s.w.caps.ridp1, 16);
  EXPECT_EQ(s.w.kept_tet.get(), nullptr);
}

TEST(GeninsLocwk, Record) {
  EXPECT_EQ(locwkmedgl(64 + 17, 64), 1);
  EXPECT_EQ(locwkmedgl(64 + 8, 64), 0);
  EXPECT_EQ(locwkmedgl(64 + 18, 64), 2);
  int nlocwk = 0, nwksrf = 0, nwknew = 0, nwkhsh = 0, mhash = 0, rec[16] = {};
  deflocwksize_(nlocwk, nwksrf, nwknew, nwkhsh, mhash, 1, rec);
  EXPECT_EQ(mhash, 32);
  EXPECT_EQ(nlocwk, 268);
  EXPECT_EQ(nwksrf, 320);
  EXPECT_EQ(nwknew, 352);
  EXPECT_EQ(nwkhsh, 320);
  const int want[16] = {32, 32, 4, 4, 4, 16, 16, 16, 16, 16, 32, 4, 4, 4, 4, 4};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rec[i], want[i]) << "word " << i + 1;
  // each accessor copies its own word
  using Get = void (*)(const int*, int&);
  const Get get[16] = {getinslocwkmfacel_, getinslocwkmneg_,   getinslocwkmfvoi_,  getinslocwkmednm_,
                       getinslocwkmfanm_,  getinslocwkmfsul_,  getinslocwkmremed_, getinslocwkmadded_,
                       getinslocwkmtyped_, getinslocwkmlist_,  getinslocwkmneg2_,  getinslocwkmerng_,
                       getinslocwkmernl_,  getinslocwkmver_,   getinslocwkmstack_, getinslocwkmridp1_};
  int words[17];
  for (int i = 0; i < 17; ++i) words[i] = 100 + i;
  for (int i = 0; i < 16; ++i) {
    int v = -1;
    get[i](words, v);
    EXPECT_EQ(v, 101 + i - 1) << "word " << i + 1;
  }
  // the record and arrays of base 3 pass the check and their sections never overlap
  mhash = 0;
  deflocwksize_(nlocwk, nwksrf, nwknew, nwkhsh, mhash, 3, rec);
  std::vector<int> record(static_cast<std::size_t>(nlocwk), 0), srf(static_cast<std::size_t>(nwksrf)),
      fnew(static_cast<std::size_t>(nwknew)), hsh(static_cast<std::size_t>(nwkhsh));
  std::copy(rec, rec + 16, record.begin());
  int ierro = -1;
  chklocwk_(record.data(), nlocwk, nwksrf, nwknew, nwkhsh, mhash, ierro);
  EXPECT_EQ(ierro, 0);
  CavWork w{CavWork::Unowned{}};
  locwk_cavwork_(srf.data(), fnew.data(), nwkhsh, mhash, hsh.data(), record.data(), w);
  const std::int64_t nf = rec[0], medgl = locwkmedgl(nwkhsh, mhash);
  struct Range {
    const int* p;
    std::int64_t len;
    const std::vector<int>* in;
  } ranges[] = {{w.faloc.get(), 4 * nf, &srf},   {w.fvoloc.get(), 4 * nf, &srf},  {w.refloc.get(), nf, &srf},
                {w.icomp.get(), nf, &srf},       {w.fanew.get(), 4 * nf, &fnew},  {w.fvonew.get(), 4 * nf, &fnew},
                {w.itype.get(), nf, &fnew},      {w.itfnew.get(), nf, &fnew},     {w.marks.get(), nf, &fnew},
                {w.heads.get(), mhash, &hsh},    {w.hrec.get(), 6 * medgl, &hsh}, {w.hlink.get(), 3 * medgl, &hsh},
                {w.neg.get(), 2 * rec[1], &record}};
  for (const auto& r : ranges) {
    EXPECT_GE(r.p, r.in->data());
    EXPECT_LE(r.p + r.len, r.in->data() + r.in->size());
    for (const auto& q : ranges)
      if (&q != &r && q.in == r.in) {
        EXPECT_TRUE(q.p + q.len <= r.p || r.p + r.len <= q.p);
      }
  }
  EXPECT_EQ(w.neg.get(), record.data() + 16);  // the stack starts at word 17
  EXPECT_EQ(w.caps.hrec, medgl);
  EXPECT_EQ(w.caps.buck, mhash);
  // step 1 with its face list at the bottom of the stack grows the cavity the operator's own does
  std::vector<int> got[2];
  int code[2];
  for (int full = 0; full < 2; ++full) {
    auto c = cavfix::make_cube(4, 4, 4000, 10);
    const int p = c->add_point(3.3, 3.4, 3.6), corner = c->vid(0, 0, 0);
    int t = 1;
    while (cavfix::tet_vertex(*c, t, 1) != corner && cavfix::tet_vertex(*c, t, 2) != corner) ++t;
    CavWork own;
    Opts o;
    Cavity cav({t});
    code[full] = step1(*c, cav, o, p, full == 1, full == 1 ? w : own);
    got[full] = cav.tets();
  }
  EXPECT_EQ(code[1], 0);
  EXPECT_EQ(code[0], code[1]);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_GT(got[1].size(), 1u);
}

TEST(GeninsFull, BadInput) {
  // single work array: each fault refused by its code, the array left as it was
  struct Case {
    int n;
    int word, value;       // header word changed (0: none)
    std::int64_t shorter;  // words fewer than the layout needs
    int code;
  } cases[] = {{1, 1, 33, 0, 11},  {7, 1, 32 * 7 + 1, 0, 11}, {7, 2, 16 * 7 + 1, 0, 12}, {7, 3, 0, 0, 13},
               {7, 5, 16 * 7 + 1, 0, 15}, {7, 7, 4 * 7 / 3 + 1, 0, 17}, {7, 8, 4 * 7 + 1, 0, 18},
               {7, 12, 8, 0, 22}, {7, 21, 4 * 7 + 1, 0, 31}, {7, 16, -1, 0, 26}, {7, 23, -2, 0, 33},
               {0, 0, 0, 0, kWrkBadUnit}, {-3, 0, 0, 0, kWrkBadUnit}, {7, 0, 0, 1, kWrkShort},
               {1000, 0, 0, 1, kWrkShort}, {2000000, 0, 0, 0, kWrkBadUnit}};
  for (const Case& k : cases) {
    const int unit = std::max(k.n, 1) > 100000 ? 1 : std::max(k.n, 1);
    std::vector<int> a(std::size_t(needed(unit, 4)), -7);
    const auto h = cavfix::inswrk_header(unit, 4);
    std::copy(h.begin(), h.end(), a.begin());
    if (k.word > 0) a[std::size_t(k.word - 1)] = k.value;
    const std::vector<int> before = a;
    int ierro = -1;
    chkinswrk_(a.data(), std::int64_t(a.size()) - k.shorter, k.n, ierro);
    EXPECT_EQ(ierro, k.code) << "unit " << k.n << " word " << k.word;
    EXPECT_EQ(a, before);
  }
  // the largest header of every unit passes; each capacity one above it, or negative, is refused by
  // its own code (mridp1 one above: the array too short), whatever the others hold
  for (const int n : {1, 7, 1000}) {
    std::vector<int> a(std::size_t(needed(n, 4)), 0);
    const auto h = cavfix::inswrk_header(n, 4);
    std::copy(h.begin(), h.end(), a.begin());
    int ierro = -1;
    chkinswrk_(a.data(), std::int64_t(a.size()), n, ierro);
    EXPECT_EQ(ierro, 0) << n;
    for (int w = 1; w <= 23; ++w)
      for (const int value : {h[std::size_t(w - 1)] + 1, -1, INT_MIN}) {
        a[std::size_t(w - 1)] = value;
        testing::internal::CaptureStdout();
        chkinswrk_(a.data(), std::int64_t(a.size()), n, ierro);
        const std::string line = testing::internal::GetCapturedStdout();
        const bool longer = w == 23 && value > 0;
        EXPECT_EQ(ierro, longer ? kWrkShort : kWrkCapacity + w) << "unit " << n << " word " << w << " " << value;
        EXPECT_NE(line.find(longer ? "ARRAY TOO SHORT" : "CAPACITY DOES NOT FIT ITS SECTION"), std::string::npos)
            << line;
        a[std::size_t(w - 1)] = h[std::size_t(w - 1)];
      }
  }
  // local record: too short, arrays shorter than the record says, bad hash sizes
  int nlocwk = 0, nwksrf = 0, nwknew = 0, nwkhsh = 0, mhash = 0, rec[16] = {};
  deflocwksize_(nlocwk, nwksrf, nwknew, nwkhsh, mhash, 2, rec);
  struct LocCase {
    int nlocwk, nwksrf, nwknew, nwkhsh, mhash, word, value, code;
  } lcases[] = {{16, nwksrf, nwknew, nwkhsh, mhash, 0, 0, kWrkShort},
                {nlocwk, nwksrf - 1, nwknew, nwkhsh, mhash, 0, 0, kWrkShort},
                {nlocwk, nwksrf, nwknew - 1, nwkhsh, mhash, 0, 0, kWrkShort},
                {nlocwk, nwksrf, nwknew, mhash + 8, mhash, 0, 0, kWrkCapacity},
                {nlocwk, nwksrf, nwknew, nwkhsh, 0, 0, 0, kWrkCapacity},
                {nlocwk, nwksrf, nwknew, nwkhsh, mhash, 1, rec[0] + 1, kWrkShort},
                {nlocwk, nwksrf, nwknew, nwkhsh, mhash, 2, nlocwk, kWrkShort},
                {nlocwk, nwksrf, nwknew, nwkhsh, mhash, 9, -1, kWrkCapacity + 9},
                {nlocwk, nwksrf, nwknew, nwkhsh, mhash, 0, 0, 0}};
  for (const LocCase& k : lcases) {
    std::vector<int> record(std::size_t(std::max(k.nlocwk, 17)), 5);
    std::copy(rec, rec + 16, record.begin());
    if (k.word > 0) record[std::size_t(k.word - 1)] = k.value;
    const std::vector<int> before = record;
    int ierro = -1;
    chklocwk_(record.data(), k.nlocwk, k.nwksrf, k.nwknew, k.nwkhsh, k.mhash, ierro);
    EXPECT_EQ(ierro, k.code) << k.nlocwk << " " << k.nwksrf << " " << k.nwknew << " " << k.nwkhsh << " " << k.word;
    EXPECT_EQ(record, before);
  }
}

TEST(GeninsFull, Growth) {
  Store s(100);
  {
    // every face passes: the cavity is left as it is
    auto c = cavfix::make_cube(2, 4, 10, 10);
    Opts o;
    const int t = cavfix::inner_tet(*c);
    const auto g = cavfix::tet_centre(*c, t);
    const int p = c->add_point(g[0], g[1], g[2]);
    Cavity cav({t});
    EXPECT_EQ(step1(*c, cav, o, p, true, s.w), 0);
    EXPECT_EQ(cav.tets(), std::vector<int>{t});
  }
  {
    // failing faces: no growth allowed (81), one growth step (200 on the third batch), or free;
    // the store's step and the operator's own alike
    auto c = cavfix::make_cube(4, 4, 4000, 10);
    const int far = c->add_point(3.3, 3.4, 3.6), corner = c->vid(0, 0, 0);
    int t = 1;
    while (cavfix::tet_vertex(*c, t, 1) != corner && cavfix::tet_vertex(*c, t, 2) != corner) ++t;
    CavWork own;
    const std::array<int, 3> bounds[] = {{1, 1000, 81}, {0, 0, 81}, {0, 1, 200}, {0, 1000, 0}};
    for (const auto& [iblkel, ngwstp, code] : bounds) {
      Opts o;
      inssetiblkel_(0, o.iopt, o.ropt, iblkel);
      inssetngwstp_(0, o.iopt, o.ropt, ngwstp);
      Cavity on_store({t}), on_own({t});
      EXPECT_EQ(step1(*c, on_store, o, far, true, s.w), code) << iblkel << " " << ngwstp;
      EXPECT_EQ(step1(*c, on_own, o, far, false, own), code);
      EXPECT_EQ(on_store.tets(), on_own.tets());
      std::vector<int> l = on_store.tets();
      std::sort(l.begin(), l.end());
      EXPECT_EQ(std::adjacent_find(l.begin(), l.end()), l.end());  // each tetrahedron once
      if (code == 81) {
        EXPECT_EQ(l.size(), 1u) << "no growth";
      }
      if (code == 200) {
        EXPECT_GT(l.size(), 1u) << "the batches within the bound ran";
      }
    }
  }
  {
    // two domains: refused before any face is tested while mdomn is 0, for a boundary vertex too
    auto c = cavfix::make_cube(2, 4, 10, 10);
    const int t = cavfix::inner_tet(*c);
    const int u = cavfix::tet_neighbour(*c, t, 1);
    const auto g = cavfix::tet_centre(*c, t);
    const int p = c->add_point(g[0], g[1], g[2]);
    const double nz[3] = {0, 0, -1};
    const int q = c->add_point(1.0, 0.9, 0.0, 2, nz);  // a point on the side z = 0
    c->coltet[std::size_t(u - 1)] = 2;
    for (const int ip : {p, q}) {
      Opts o;
      Cavity cav({t, u});
      const int mark0 = c->imark;
      EXPECT_EQ(step1(*c, cav, o, ip, true, s.w), 1003);
      EXPECT_EQ(c->imark, mark0);
      inssetmdomn_(0, o.iopt, o.ropt, 1);
      Cavity cav2({t, u});
      EXPECT_NE(step1(*c, cav2, o, ip, true, s.w), 1003);
    }
    // the operator's own step leaves that check to interior vertices
    CavWork own;
    Opts o;
    Cavity cav({t, u});
    EXPECT_NE(step1(*c, cav, o, q, false, own), 1003);
  }
  {
    // on the cube, the caller's store grows the same cavity as the operator's own record
    struct Case {
      double x, y, z, htar2;
    } cases[] = {{3.3, 3.4, 3.6, -1.0}, {0.7, 3.1, 2.2, -1.0}, {2.05, 1.95, 2.1, 1e-3}, {1.5, 2.5, 0.6, 1e-2}};
    for (const Case& k : cases) {
      std::vector<int> got[2];
      std::vector<int> tris[2];
      int code[2];
      for (int full = 0; full < 2; ++full) {
        auto c = cavfix::make_cube(4, 4, 4000, 10);
        cavfix::shake_inner_vertices(*c, 4, 0.15, 11);
        CavWork own;
        const int p = c->add_point(k.x, k.y, k.z);
        int germ = 0;
        for (int e = 1; e <= c->ne && germ == 0; ++e)
          for (int q = 1; q <= 4; ++q)
            if (cavfix::tet_vertex(*c, e, q) == c->vid(2, 2, 2)) germ = e;
        Opts o;
        inssethtar2_(0, o.iopt, o.ropt, k.htar2);
        Cavity cav({germ});
        code[full] = step1(*c, cav, o, p, full == 1, full == 1 ? s.w : own);
        got[full] = cav.tets();
        tris[full] = cav.tris();
      }
      EXPECT_EQ(code[0], code[1]) << k.x << " " << k.y << " " << k.z;
      EXPECT_EQ(got[0], got[1]);
      EXPECT_EQ(tris[0], tris[1]);
    }
  }
  {
    // a face list of the store's capacity: full at the first growth
    Store small(1, {{5, 2}});
    auto c = cavfix::make_cube(4, 4, 4000, 10);
    const int far = c->add_point(3.3, 3.4, 3.6);
    int t = 0;
    for (int e = 1; e <= c->ne && t == 0; ++e)
      if (cavfix::tet_vertex(*c, e, 1) == c->vid(0, 0, 0) || cavfix::tet_vertex(*c, e, 2) == c->vid(0, 0, 0)) t = e;
    Opts o;
    Cavity cav({t});
    EXPECT_EQ(step1(*c, cav, o, far, true, small.w), 100);
    EXPECT_EQ(small.a[std::size_t(needed(1, 16))- 1], -7);  // nothing past the array written
  }
}

// A box of 1 meshed by gmsh (unstructured), every vertex without a boundary type, tetrahedra made
// positive.
std::unique_ptr<Cube> gmsh_box(int extra) {
  if (!std::ifstream("box.mesh")) {
    std::ofstream("box.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                                "Mesh.CharacteristicLengthMax = 0.3;\n";
    EXPECT_EQ(std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1"), 0);
  }
  const auto v = readers::read_kwd("box.mesh", GmfVertices);
  const auto t = readers::read_kwd("box.mesh", GmfTetrahedra);
  const auto f = readers::read_kwd("box.mesh", GmfTriangles);
  std::vector<cavfix::FixPoint> pts;
  for (const auto& r : v.reals) pts.push_back({r[0], r[1], r[2], -1, 0, 0, 0});
  std::vector<std::array<int, 4>> tets, tris;
  for (const auto& r : t.ints) {
    std::array<int, 4> e = {int(r[0]), int(r[1]), int(r[2]), int(r[3])};
    auto at = [&](int k) { return std::array<double, 3>{pts[std::size_t(e[k] - 1)].x, pts[std::size_t(e[k] - 1)].y,
                                                       pts[std::size_t(e[k] - 1)].z}; };
    const auto a = at(0), b = at(1), c = at(2), d = at(3);
    double u[3][3];
    for (int q = 0; q < 3; ++q) u[0][q] = b[q] - a[q], u[1][q] = c[q] - a[q], u[2][q] = d[q] - a[q];
    const double det = (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] +
                       (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
                       (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
    if (det < 0) std::swap(e[1], e[2]);
    tets.push_back(e);
  }
  for (const auto& r : f.ints) tris.push_back({int(r[0]), int(r[1]), int(r[2]), int(r[3])});
  return cavfix::make_mesh(pts, tets, tris, extra);
}

// The tetrahedron holding x (0: none).
int host(const Cube& c, const std::array<double, 3>& x) {
  for (int e = 1; e <= c.ne; ++e) {
    bool in = true;
    for (int k = 0; k < 4 && in; ++k) {
      int f[3];
      for (int q = 0; q < 3; ++q) f[q] = cavfix::tet_vertex(c, e, kTetFace[k][q]);
      const double* a = &c.coord[std::size_t(f[0] - 1) * 3];
      const double* b = &c.coord[std::size_t(f[1] - 1) * 3];
      const double* d = &c.coord[std::size_t(f[2] - 1) * 3];
      double u[3], w[3], y[3];
      for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], w[q] = d[q] - a[q], y[q] = x[std::size_t(q)] - a[q];
      const double s = (u[1] * w[2] - u[2] * w[1]) * y[0] + (u[2] * w[0] - u[0] * w[2]) * y[1] +
                       (u[0] * w[1] - u[1] * w[0]) * y[2];
      in = s >= 0.0;
    }
    if (in) return e;
  }
  return 0;
}

TEST(GeninsFull, GrowthOnAnUnstructuredMesh) {
  // points far from the germ they are given: the store's step grows the cavity the operator's own
  // step grows, each hull face seeing the point
  readers::InDir dir("genins_full_box");
  Store s(100);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0.1, 0.9);
  int grown = 0;
  for (int i = 0; i < 6; ++i) {
    const std::array<double, 3> x = {u(rng), u(rng), u(rng)};
    const std::array<double, 3> y = {u(rng), u(rng), u(rng)};  // the germ's place
    std::vector<int> tets[2], tris[2];
    int code[2];
    for (int full = 0; full < 2; ++full) {
      auto c = gmsh_box(10);
      ASSERT_GT(c->ne, 20);
      const int germ = host(*c, y);
      ASSERT_GT(germ, 0);
      const int p = c->add_point(x[0], x[1], x[2]);
      CavWork own;
      Opts o;
      Cavity cav({germ});
      code[full] = step1(*c, cav, o, p, full == 1, full == 1 ? s.w : own);
      tets[full] = cav.tets();
      tris[full] = cav.tris();
    }
    EXPECT_EQ(code[0], code[1]);
    EXPECT_EQ(tets[0], tets[1]);
    EXPECT_EQ(tris[0], tris[1]);
    grown += code[1] == 0 && tets[1].size() > 1 ? 1 : 0;
  }
  EXPECT_GE(grown, 1);
}

// ---- new faces -------------------------------------------------------------------------------

// Faces with three vertices each into the store's new-face lists (origin 0, type 1, flag 0).
void new_faces(CavWork& w, const std::vector<std::array<int, 3>>& faces, std::vector<int> types = {}) {
  Cols<int> fn = w.cfanew();
  w.nfnew = w.nfnews = int(faces.size());
  for (int k = 1; k <= w.nfnew; ++k) {
    for (int i = 1; i <= 3; ++i) fn(i, k) = faces[std::size_t(k - 1)][std::size_t(i - 1)];
    fn(4, k) = 0;
    w.itfnew[std::size_t(k - 1)] = 0;
    w.itype[std::size_t(k - 1)] = types.empty() ? 1 : types[std::size_t(k - 1)];
  }
}

TEST(GeninsFull, Topology) {
  Store s(7);
  // buckets: 2^floor(log2 n), an exact power of two giving half of itself
  struct Buckets {
    int nfnew, nbuck;
  } buckets[] = {{1, 1}, {7, 4}, {8, 4}, {9, 8}};
  for (const auto& b : buckets) {
    std::vector<std::array<int, 3>> f;
    for (int k = 0; k < b.nfnew; ++k) f.push_back({10 * k + 1, 10 * k + 2, 10 * k + 3});
    new_faces(s.w, f);
    int ierro = -1;
    cavtopo_full_(1, 0, s.w, ierro);
    EXPECT_EQ(ierro, 0);
    EXPECT_EQ(s.w.nbuck, b.nbuck) << b.nfnew;
  }
  // the ball of a vertex 5 in a tetrahedron (1, 2, 3, 4): every edge linked once, both ways
  const std::vector<std::array<int, 3>> ball = {{1, 2, 3}, {1, 4, 2}, {2, 4, 3}, {3, 4, 1}};
  for (int owned = 0; owned < 2; ++owned) {
    CavWork own;
    CavWork& w = owned == 1 ? own : s.w;
    new_faces(w, ball);
    int ierro = -1;
    if (owned == 1)
      cavtopo_(5, 1, w.nfnew, w.cfanew(), w.cfvonew(), w.itfnew.get(), w, ierro);
    else
      cavtopo_full_(5, 1, w, ierro);
    EXPECT_EQ(ierro, 0);
    Cols<int> fo = w.cfvonew();
    Cols<int> fn = w.cfanew();
    for (int k = 1; k <= 4; ++k)
      for (int j = 1; j <= 3; ++j) {
        const int g = fo(j, k);
        ASSERT_GE(g, 1);
        int back = 0;
        for (int i = 1; i <= 3; ++i) back += fo(i, g) == k ? 1 : 0;
        EXPECT_EQ(back, 1);
        // g holds the edge (j) of k
        const int a = fn(kTriEdge[j - 1][0], k), b = fn(kTriEdge[j - 1][1], k);
        int hold = 0;
        for (int i = 1; i <= 3; ++i) hold += (fn(i, g) == a || fn(i, g) == b) ? 1 : 0;
        EXPECT_EQ(hold, 2);
      }
  }
  // free edges: accepted without a volume cavity, refused (91) with one
  {
    new_faces(s.w, {{1, 2, 3}});
    int ierro = -1;
    cavtopo_full_(9, 0, s.w, ierro);
    EXPECT_EQ(ierro, 0);
    cavtopo_full_(9, 1, s.w, ierro);
    EXPECT_EQ(ierro, 91);
  }
  // a third plain face on one edge of a closed ball: refused (10)
  {
    std::vector<std::array<int, 3>> f = ball;
    f.push_back({2, 1, 6});
    new_faces(s.w, f);
    int ierro = -1;
    cavtopo_full_(5, 1, s.w, ierro);
    EXPECT_EQ(ierro, 10);
  }
  // the faces of one edge with interface faces among them: their opposite vertices differ (0), one
  // repeats (93), or there are more than the store's mver holds (102)
  {
    struct Case {
      int mver, opposite, code;
    } cases[] = {{2, 4, 0}, {2, 3, 93}, {1, 4, 102}};
    for (const auto& k : cases) {
      Store few(7, {{21, k.mver}});
      new_faces(few.w, {{1, 2, 3}, {2, 1, k.opposite}});
      few.w.itfnew[0] = few.w.itfnew[1] = 1;
      int ierro = -1;
      cavtopo_full_(9, 0, few.w, ierro);
      EXPECT_EQ(ierro, k.code) << k.mver << " " << k.opposite;
    }
  }
  // connectivity of the starred faces among the first nfnews: two starred faces linked through a
  // kept face among them pass, separated by a face beyond them fail (14)
  {
    new_faces(s.w, {{1, 2, 3}, {3, 2, 4}, {4, 2, 5}}, {1, 0, 1});
    Cols<int> fo = s.w.cfvonew();
    for (int k = 1; k <= 3; ++k) fo(1, k) = fo(2, k) = fo(3, k) = 0;
    fo(1, 1) = 2, fo(3, 2) = 1, fo(1, 2) = 3, fo(3, 3) = 2;
    int ierro = -1;
    chkcavconn_full_(s.w, ierro);
    EXPECT_EQ(ierro, 0);
    std::swap(s.w.itype[1], s.w.itype[2]);  // face 3 kept, beyond the first 2
    s.w.nfnews = 2;
    s.w.itype[1] = 1;
    fo(1, 1) = 3, fo(3, 3) = 1, fo(1, 2) = 3, fo(3, 2) = 0;  // 1 - 3 - 2
    chkcavconn_full_(s.w, ierro);
    EXPECT_EQ(ierro, 14);
  }
}

// ---- components and edge types -----------------------------------------------------------------

// A local surface cavity of hand-made faces (three vertices, the global triangle, the reference,
// the local neighbours across edges 1-3) in a work record.
struct LocalFace {
  int v[3], g, ref, nb[3];
};
void local_surface(CavWork& w, const std::vector<LocalFace>& faces) {
  Cols<int> fl = w.cfaloc(), fv = w.cfvoloc();
  w.nfacel = int(faces.size());
  w.nfacip = 0;
  for (int k = 1; k <= w.nfacel; ++k) {
    const LocalFace& f = faces[std::size_t(k - 1)];
    for (int i = 1; i <= 3; ++i) fl(i, k) = f.v[i - 1], fv(i, k) = f.nb[i - 1];
    fl(4, k) = f.g;
    w.refloc[std::size_t(k - 1)] = f.ref;
    w.icomp[std::size_t(k - 1)] = 0;
  }
}

// The mesh view of a cube of 1 with no boundary points (no ridge tests) and an edge table of its own.
struct Plain {
  std::unique_ptr<Cube> c = cavfix::make_cube(1, 20, 10, 10);
  std::vector<int> nolpoib = std::vector<int>(40, 0);
  msh table;
  CavMesh m;
  Plain() {
    table.self = &table;
    gloinihashefr_(&table, 64, 0);
    m = c->view();
    m.lpoib = nolpoib.data();
    m.mesh = &table;
  }
  void edge(int a, int b, int type) {
    const int rec[4] = {std::min(a, b), std::max(a, b), type, 0};
    int ierr = 0;
    glovaddhashefr_(&table, rec, ierr);
  }
  int type(int a, int b) {
    int found = 0, t = -1;
    glofndhashefr_(&table, std::min(a, b), std::max(a, b), found, t);
    return found != 0 ? t : -1;
  }
};

int components(CavWork& w, Plain& p, int ipoi1, int iblsrf, int nfsup0, std::vector<int> lfexc = {}) {
  int debug = 0, ierro = -1;
  CavLists cav;
  am_cavcomps_full_(debug, ipoi1, int(lfexc.size()), lfexc.data(), iblsrf, nfsup0, p.m, cav, w, ierro);
  return ierro;
}

TEST(GeninsFull, Components) {
  Store s(7);
  Plain p;
  const int P = 1, A = 2, B = 3, C = 4;
  // two triangles of different references across a plain edge: two components
  local_surface(s.w, {{{P, A, B}, 1, 1, {0, 2, 0}}, {{P, B, C}, 2, 2, {0, 0, 1}}});
  EXPECT_EQ(components(s.w, p, 9, 1, 2), 0);
  EXPECT_EQ(s.w.ncomp, 2);
  // the same surface: one component
  local_surface(s.w, {{{P, A, B}, 1, 1, {0, 2, 0}}, {{P, B, C}, 2, 1, {0, 0, 1}}});
  EXPECT_EQ(components(s.w, p, 9, 1, 2), 0);
  EXPECT_EQ(s.w.ncomp, 1);
  // a face beyond nfsup0 seeds its own component: type 2 unless it holds the vertex or is starred
  struct Beyond {
    int ipoi1;
    bool starred;
    int type;
  } beyond[] = {{9, false, 2}, {C, false, 1}, {9, true, 1}};
  for (const auto& k : beyond) {
    local_surface(s.w, {{{P, A, B}, 1, 1, {2, 0, 0}}, {{A, C, B}, 2, 1, {0, 1, 0}}});
    p.c->lface[1] = p.m.imark;
    std::vector<int> lfexc;
    if (k.starred) lfexc.push_back(2);
    EXPECT_EQ(components(s.w, p, k.ipoi1, 1, 1, lfexc), 0);
    ASSERT_EQ(s.w.ncomp, 2);
    EXPECT_EQ(s.w.icomp[1], 2);
    EXPECT_EQ(s.w.germ[1], 2);
    EXPECT_EQ(s.w.typcomp[1], k.type) << k.ipoi1 << " " << k.starred;
    EXPECT_EQ(p.c->lface[1], p.m.imark);  // the starred mark is taken back
  }
  // the operator's own record retypes it by its place beyond the free faces
  {
    CavWork own;
    local_surface(own, {{{P, A, B}, 1, 1, {2, 0, 0}}, {{A, C, B}, 2, 1, {0, 1, 0}}});
    int debug = 0, ierro = -1;
    CavLists cav;
    am_cavcomps_(debug, C, 0, nullptr, 1, 1, p.m, cav, own, ierro);
    EXPECT_EQ(own.typcomp[1], 2);
  }
  // full lists: components (113) and the walk (114)
  {
    Store few(7, {{4, 1}});
    local_surface(few.w, {{{P, A, B}, 1, 1, {0, 0, 0}}, {{P, B, C}, 2, 1, {0, 0, 0}}});
    EXPECT_EQ(components(few.w, p, 9, 1, 2), 113);
    Store walk(7, {{17, 1}});
    local_surface(walk.w, {{{P, A, B}, 1, 1, {0, 2, 0}}, {{P, B, C}, 2, 1, {0, 0, 1}}});
    EXPECT_EQ(components(walk.w, p, 9, 1, 2), 114);
  }
  // iblsrf 0 stops the run
  local_surface(s.w, {{{P, A, B}, 1, 1, {0, 0, 0}}});
  EXPECT_NE(stops([&] { components(s.w, p, 9, 0, 1); }).find(" iblsrf "), std::string::npos);
}

TEST(GeninsFull, ComponentsEdgeTypes) {
  // P the vertex; F1 (P, A, B) and F2 (P, B, C) starred on two surfaces meet along (B, P); F4
  // (B, A, Q) starred on a third meets F1 along (A, B). Border edges through P: (P, A), type 0 and
  // its other end on a ridge: re-typed; (C, P), a ridge already: left.
  Store s(7);
  Plain p;
  const int P = 1, A = 2, B = 3, C = 4, Q = 5;
  p.edge(P, A, 0);
  p.edge(C, P, 1);
  p.edge(B, P, 0);
  p.edge(A, B, 0);
  local_surface(s.w, {{{P, A, B}, 1, 1, {3, 2, 0}}, {{P, B, C}, 2, 2, {0, 0, 1}}, {{B, A, Q}, 3, 3, {0, 0, 1}}});
  p.c->lface[2] = p.m.imark;
  ASSERT_EQ(components(s.w, p, P, 1, 3, {3}), 0);
  ASSERT_EQ(s.w.ncomp, 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(s.w.typcomp[std::size_t(c)], 1);
  s.w.nfacip = 2;
  s.w.lfacip[0] = 1, s.w.lfacip[1] = 2;
  s.w.ntyp = 0;
  int ierro = -1;
  extedgtype_full_(P, p.m, s.w, ierro);
  EXPECT_EQ(ierro, 0);
  ASSERT_EQ(s.w.nridge, 2);
  // one ridge through the vertex, its number kept in ridp1
  ASSERT_EQ(s.w.nridp1, 1);
  const int* r = &s.w.ridge[4 * std::size_t(s.w.ridp1[0] - 1)];
  EXPECT_TRUE((r[0] == B && r[1] == P) || (r[0] == P && r[1] == B));
  EXPECT_EQ(r[2], 1);
  EXPECT_EQ(r[3], 2);
  ASSERT_EQ(s.w.ntyp, 1);
  EXPECT_EQ(s.w.typed[0], P);
  EXPECT_EQ(s.w.typed[1], A);
  EXPECT_EQ(p.type(P, A), 1);
  EXPECT_EQ(p.type(C, P), 1);
  // more ridges through the vertex than the store keeps: the run stops
  Store few(7, {}, 0);
  local_surface(few.w, {{{P, A, B}, 1, 1, {0, 2, 0}}, {{P, B, C}, 2, 2, {0, 0, 1}}});
  ASSERT_EQ(components(few.w, p, P, 1, 2), 0);
  EXPECT_NE(stops([&] { extedgtype_full_(P, p.m, few.w, ierro); }).find("INCREASE MRIDP1"), std::string::npos);
}

// ---- growth across bad edges -------------------------------------------------------------------

// The boundary triangles `tris` of the cube as a starred local surface cavity in w (one component
// of type 1), and their owners as the volume cavity, all under a fresh mark.
struct SurfaceCavity {
  std::vector<int> elsup = std::vector<int>(200), fasup = std::vector<int>(200);
  CavLists cav;
  SurfaceCavity(Cube& c, CavWork& w, const std::vector<int>& tris, int mesup = 199) {
    const int mk = ++c.imark;
    cav = CavLists{mesup, 0, elsup.data(), 199, 0, fasup.data()};
    Cols<int> fl = w.cfaloc(), fv = w.cfvoloc();
    const int n = int(tris.size());
    for (int i = 1; i <= n; ++i) {
      const int g = tris[std::size_t(i - 1)];
      fasup[std::size_t(i - 1)] = g;
      c.lface[std::size_t(g - 1)] = mk;
      for (int k = 1; k <= 3; ++k) {
        fl(k, i) = c.bface[std::size_t(g - 1) * 4 + std::size_t(k - 1)];
        const int h = c.fsufa[std::size_t(g - 1) * 4 + std::size_t(k - 1)];
        const auto at = std::find(tris.begin(), tris.end(), h);
        fv(k, i) = at == tris.end() ? 0 : int(at - tris.begin()) + 1;
      }
      fl(4, i) = g;
      w.refloc[std::size_t(i - 1)] = c.lfasu[std::size_t(g - 1)];
      w.icomp[std::size_t(i - 1)] = 1;
      const int t = c.bface[std::size_t(g - 1) * 4 + 3];
      if (c.lelem[std::size_t(t - 1)] != mk) {
        c.lelem[std::size_t(t - 1)] = mk;
        elsup[std::size_t(cav.nesup++)] = t;
      }
    }
    cav.nfsup = n;
    w.nfacel = n;
    w.ncomp = 1;
    w.typcomp[0] = 1;
  }
};

// The boundary triangle of reference `ref` with the three vertices (0: the first with its first two).
int triangle(const Cube& c, int ref, int a, int b, int d = 0) {
  for (int q = 1; q <= c.nf; ++q) {
    const int* v = &c.bface[std::size_t(q - 1) * 4];
    if (c.lfasu[std::size_t(q - 1)] != ref) continue;
    int hit = 0;
    for (int k = 0; k < 3; ++k) hit += (v[k] == a || v[k] == b || (d != 0 && v[k] == d)) ? 1 : 0;
    if (hit == (d != 0 ? 3 : 2)) return q;
  }
  return 0;
}

// The split cube with its tetrahedra linked across the inner plane (the plane's triangles stay),
// so that the shells of the plane's inner edges close.
std::unique_ptr<Cube> linked_split_cube() {
  auto c = cavfix::make_cube(2, 4, 10, 10, true);
  for (int q = 1; q <= c->nf; ++q) {
    if (c->lfasu[std::size_t(q - 1)] != 7) continue;
    const int* v = &c->bface[std::size_t(q - 1) * 4];
    int side[2][2], n = 0;  // tetrahedron, local face
    for (int e = 1; e <= c->ne && n < 2; ++e) {
      int hit = 0, off = 0;
      for (int k = 1; k <= 4; ++k) {
        const int x = cavfix::tet_vertex(*c, e, k);
        if (x == v[0] || x == v[1] || x == v[2]) ++hit; else off = k;
      }
      if (hit == 3) side[n][0] = e, side[n][1] = off, ++n;
    }
    EXPECT_EQ(n, 2);
    c->esuel[std::size_t(side[0][0] - 1) * 4 + std::size_t(side[0][1] - 1)] = side[1][0];
    c->esuel[std::size_t(side[1][0] - 1) * 4 + std::size_t(side[1][1] - 1)] = side[0][0];
  }
  return c;
}

struct Grown {
  int code, irestart;
  std::vector<int> tets, tris;
  std::string out;
};
Grown grow(Cube& c, CavWork& w, const std::vector<int>& tris, const std::array<double, 3>& x, int icol,
           bool full = true, int mesup = 199) {
  const int p = c.add_point(x[0], x[1], x[2]);
  SurfaceCavity s(c, w, tris, mesup);
  CavMesh m = c.view();
  Grown g{-1, -1, {}, {}, {}};
  testing::internal::CaptureStdout();
  if (full)
    addedge_full_(p, 2, icol, 0, nullptr, 150.0, m, s.cav, w, g.irestart, g.code, 0);
  else
    addedge_(p, 2, icol, 0, nullptr, 150.0, m, s.cav, w, g.irestart, g.code, 0);
  g.out = testing::internal::GetCapturedStdout();
  c.sync(m);
  g.tets.assign(s.elsup.begin(), s.elsup.begin() + s.cav.nesup);
  g.tris.assign(s.fasup.begin(), s.fasup.begin() + s.cav.nfsup);
  --c.np;
  return g;
}

std::size_t count(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(GeninsFull, EdgeGrowth) {
  Store s(7);
  {
    // the fan of the face point (1, 1, 0): good border triangles with a point beside it
    auto c = cavfix::make_cube(2, 4, 10, 10);
    const int f = c->vid(1, 1, 0);
    std::vector<int> fan;
    for (int q = 1; q <= c->nf; ++q)
      for (int k = 0; k < 3; ++k)
        if (c->bface[std::size_t(q - 1) * 4 + std::size_t(k)] == f) fan.push_back(q);
    const Grown g = grow(*c, s.w, fan, {1.0, 1.05, 0.0}, 1);
    EXPECT_EQ(g.code, 0);
    EXPECT_EQ(g.irestart, 0);
    EXPECT_EQ(g.tris, fan);
  }
  {
    // a point beside a cube edge: its bad edge leads to the other side (40)
    auto c = cavfix::make_cube(2, 4, 10, 10);
    const int t = triangle(*c, 5, c->vid(0, 0, 0), c->vid(1, 0, 0));
    ASSERT_GT(t, 0);
    const Grown g = grow(*c, s.w, {t}, {0.5, 0.001, 0.0}, 1);
    EXPECT_EQ(g.code, 40);
  }
  // the split cube: a triangle of the inner plane x = 1 with the point beside its edge
  // (1,0,0)-(1,1,1): the triangle across joins, the closed shell of that edge joins the volume
  const std::array<double, 3> beside = {1.0, 0.48, 0.52};
  auto inner = [](const Cube& c) { return triangle(c, 7, c.vid(1, 0, 0), c.vid(1, 1, 1), c.vid(1, 1, 0)); };
  {
    auto c = linked_split_cube();
    const int t0 = inner(*c);
    const int t1 = triangle(*c, 7, c->vid(1, 0, 0), c->vid(1, 1, 1), c->vid(1, 0, 1));
    ASSERT_GT(t0, 0);
    ASSERT_GT(t1, 0);
    const Grown g = grow(*c, s.w, {t0}, beside, 0);
    EXPECT_EQ(g.code, 0);
    EXPECT_EQ(g.irestart, 1);
    EXPECT_EQ(g.tris, (std::vector<int>{t0, t1}));
    EXPECT_EQ(count(g.out, "  ## WARNING: ADDEDGE: SURFACE PART REMOVED "), 1u);
    // every tetrahedron around the edge is in the volume cavity, each once
    const int a = c->vid(1, 0, 0), b = c->vid(1, 1, 1);
    int around = 0;
    for (int e = 1; e <= c->ne; ++e) {
      int hit = 0;
      for (int k = 1; k <= 4; ++k) hit += (cavfix::tet_vertex(*c, e, k) == a || cavfix::tet_vertex(*c, e, k) == b);
      if (hit < 2) continue;
      ++around;
      EXPECT_EQ(std::count(g.tets.begin(), g.tets.end(), e), 1) << e;
    }
    EXPECT_GE(around, 4);
    // the operator's own record grows the same cavity
    auto c2 = linked_split_cube();
    CavWork own;
    const Grown h = grow(*c2, own, {inner(*c2)}, beside, 0, false);
    EXPECT_EQ(h.code, 0);
    EXPECT_EQ(h.tets, g.tets);
    EXPECT_EQ(h.tris, g.tris);
  }
  {
    // the shell crosses into the other domain (1002 with icol 1), is longer than the store's shell
    // list (109), or fills the volume cavity (110, nesup at its capacity)
    auto c = linked_split_cube();
    EXPECT_EQ(grow(*c, s.w, {inner(*c)}, beside, 1).code, 1002);
    Store shell(7, {{19, 2}});
    EXPECT_EQ(grow(*c, shell.w, {inner(*c)}, beside, 0).code, 109);
    const Grown g = grow(*c, s.w, {inner(*c)}, beside, 0, true, 2);
    EXPECT_EQ(g.code, 110);
    EXPECT_EQ(g.tets.size(), 2u);
  }
  {
    // shell3nm_full_ around the inner edge from one of its tetrahedra: the whole ring, closed
    auto c = linked_split_cube();
    const int a = c->vid(1, 0, 0), b = c->vid(1, 1, 1);
    int t = 0;
    for (int e = 1; e <= c->ne && t == 0; ++e) {
      int hit = 0;
      for (int k = 1; k <= 4; ++k) hit += (cavfix::tet_vertex(*c, e, k) == a || cavfix::tet_vertex(*c, e, k) == b);
      if (hit == 2) t = e;
    }
    std::vector<int> others;
    for (int k = 1; k <= 4; ++k)
      if (cavfix::tet_vertex(*c, t, k) != a && cavfix::tet_vertex(*c, t, k) != b) others.push_back(cavfix::tet_vertex(*c, t, k));
    int cc = others[0], d = others[1], n = 0, f2 = -1, f1 = -1, iopen = -1, ierr = -1;
    std::vector<int> room(2 * 13 * 101);
    ShellSide fwd{101, 0, room.data(), room.data() + 101, room.data() + 303};
    ShellSide bak{101, 0, room.data() + 1313, room.data() + 1414, room.data() + 1616};
    shell3nm_full_(t, a, b, cc, d, Cols<const int>(c->intmat.data(), 4), Cols<const int>(c->esuel.data(), 4), s.w,
                   n, f2, f1, iopen, ierr, fwd, bak);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(iopen, 0);
    EXPECT_GE(n, 4);
    EXPECT_EQ(std::count(s.w.shell.get(), s.w.shell.get() + n, t), 1);
  }
}

// A point of the wall of the cylinder of radius 0.25 about the z axis through (0.5, 0.5), at the
// given angle round it and height z, with the cylinder's normal as its stored normal.
cavfix::FixPoint on_wall(double angle, double z) {
  const double c = std::cos(angle), s = std::sin(angle);
  return cavfix::FixPoint{0.5 + 0.25 * c, 0.5 + 0.25 * s, z, 2, c, s, 0.0};
}

// Swaps the first two vertices of each tetrahedron of negative volume.
void orient_positive(const std::vector<cavfix::FixPoint>& pts, std::vector<std::array<int, 4>>& tets) {
  for (auto& t : tets) {
    double e[3][3];
    const auto& o = pts[std::size_t(t[0] - 1)];
    for (int i = 0; i < 3; ++i) {
      const auto& x = pts[std::size_t(t[std::size_t(i + 1)] - 1)];
      e[i][0] = x.x - o.x, e[i][1] = x.y - o.y, e[i][2] = x.z - o.z;
    }
    const double v = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                     e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) + e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    if (v < 0.0) std::swap(t[0], t[1]);
  }
}

// Three wall triangles of a cylinder of radius 0.25 about the z axis through (0.5, 0.5): the thin
// triangle k = (a, b, c) of a long horizontal edge ab (chord 0.2 at z = 0.5) and an apex c near its
// middle 0.0003 above it, which leans about 89 degrees off the wall in space; the triangle across
// ab (apex 0.0003 below) and the triangle across bc (apex further round the wall). Each
// tetrahedron is closed by a point on the axis; stored normals are the cylinder's.
std::unique_ptr<Cube> leaning_wall() {
  const double half = std::asin(0.4);
  const std::vector<cavfix::FixPoint> pts = {on_wall(-half, 0.5),     on_wall(half, 0.5),
                                             on_wall(0.05, 0.5003),   on_wall(-0.05, 0.4997),
                                             on_wall(0.6, 0.5006),    {0.5, 0.5, 0.5, 0, 0, 0, 0}};
  std::vector<std::array<int, 4>> tets = {{1, 2, 3, 6}, {1, 2, 4, 6}, {2, 3, 5, 6}};
  orient_positive(pts, tets);
  return cavfix::make_mesh(pts, tets,
                           {{1, 2, 3, 1}, {2, 1, 4, 1}, {3, 2, 5, 1}, {1, 3, 6, 2}, {1, 4, 6, 2}, {2, 4, 6, 2},
                            {3, 5, 6, 2}, {2, 5, 6, 2}},
                           10);
}


// A new point on the long edge of a triangle that leans off a curved wall, with the triangle across
// the short edge bc already in the cavity as a kept triangle: the new triangle (b, c, p) turns
// against the leaning triangle it replaces in space, though it lies along the wall; growth cannot
// help (the triangle across is in the cavity), so the fold is judged against the stored normals of
// the wall. A new triangle that turns against them is still a fold.
TEST(GeninsFull, LeaningTriangleJudgesTheFoldByTheWallNormals) {
  Store s(7);
  struct Case {
    const char* name;
    double angle, z;
    int irestart;
  };
  for (const Case& cs : {Case{"on the wall beside the middle", 0.15, 0.5, 0},
                         Case{"above the apex, folded over the wall", 0.15, 0.5009, 1}}) {
    SCOPED_TRACE(cs.name);
    auto c = leaning_wall();
    const int k = triangle(*c, 1, 1, 2, 3), kept = triangle(*c, 1, 2, 3, 5);
    ASSERT_GT(k, 0);
    ASSERT_GT(kept, 0);
    const double x[3] = {0.5 + 0.25 * std::cos(cs.angle), 0.5 + 0.25 * std::sin(cs.angle), cs.z};
    const int p = c->add_point(x[0], x[1], x[2]);
    SurfaceCavity sc(*c, s.w, {k, kept});
    s.w.icomp[1] = 2, s.w.typcomp[1] = 2, s.w.ncomp = 2;  // the triangle across bc is kept
    // the premise: (b, c, p) turns against k in space
    auto normal = [&](int u, int v, int w, double* n) {
      const double* pu = &c->coord[3 * std::size_t(u - 1)];
      const double* pv = &c->coord[3 * std::size_t(v - 1)];
      const double* pw = &c->coord[3 * std::size_t(w - 1)];
      const double e1[3] = {pv[0] - pu[0], pv[1] - pu[1], pv[2] - pu[2]};
      const double e2[3] = {pw[0] - pu[0], pw[1] - pu[1], pw[2] - pu[2]};
      n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    };
    const int* kv = &c->bface[4 * std::size_t(k - 1)];
    int b = 0, cc = 0;  // the ends of k's edge bc in k's order
    for (int i = 0; i < 3; ++i)
      if (kv[i] != 1 && kv[(i + 1) % 3] != 1) b = kv[i], cc = kv[(i + 1) % 3];
    double nk[3], nt[3];
    normal(kv[0], kv[1], kv[2], nk);
    normal(b, cc, p, nt);
    ASSERT_LT(nk[0] * nt[0] + nk[1] * nt[1] + nk[2] * nt[2], 0.0);
    CavMesh m = c->view();
    int irestart = -1, code = -1;
    testing::internal::CaptureStdout();
    addedge_(p, 2, 0, 0, nullptr, 179.0, m, sc.cav, s.w, irestart, code, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(irestart, cs.irestart);
    EXPECT_EQ(sc.cav.nfsup, 2);  // nothing grows: the triangle across is in the cavity
  }
}
// Two wall triangles of the same cylinder, along a thin layer across z = 0.5: k = (a, b, c) with
// its long edge ab (chord 0.2 at z = 0.5) and its apex c 0.005 above, round the wall towards b,
// which leans some 40 degrees off the wall; and the triangle across ca (apex further round the
// wall the other way). Closed by a point on the axis; stored normals are the cylinder's.
std::unique_ptr<Cube> thin_wall_pair() {
  const double half = std::asin(0.4);
  const std::vector<cavfix::FixPoint> pts = {on_wall(-half, 0.5), on_wall(half, 0.5), on_wall(0.3, 0.505),
                                             on_wall(-0.2, 0.51), {0.5, 0.5, 0.5, 0, 0, 0, 0}};
  std::vector<std::array<int, 4>> tets = {{1, 2, 3, 5}, {3, 1, 4, 5}};
  orient_positive(pts, tets);
  return cavfix::make_mesh(pts, tets,
                           {{1, 2, 3, 1}, {1, 3, 4, 1}, {1, 2, 5, 2}, {2, 3, 5, 2}, {3, 4, 5, 2}, {1, 4, 5, 2}}, 10);
}

// A new wall point inside k, 0.0005 above ab: its triangle (c, a, p) turns against k in space by
// some 107 degrees (the sag of the long sides over the small heights) while it agrees with the
// wall's normals, and in the unit space of a metric fine across the layer (sizes 0.1, 0.1 and
// 0.001 along z) it lies on the same side as k: no fold, the cavity stays k alone. With an
// isotropic metric the same turn is a fold (the triangle across ca joins the cavity), and so it
// is in any metric once the new triangle turns against the wall's normals, or stands across the
// wall: the new point's normal turned 1 rad round the axis meets the triangle at some 80 degrees
// (a cosine of 0.17), the tilt of a triangle standing on a long chord, whose pair across that
// chord folds back on it.
TEST(GeninsFull, ThinWallTriangleJudgesTheTurnInTheMetricOfTheNewPoint) {
  Store s(7);
  struct Case {
    const char* name;
    double met[6];  // m11 m12 m13 m22 m23 m33
    double lean;    // the new point's stored normal, turned round the axis by this angle (rad)
    int irestart;
  };
  for (const Case& cs : {Case{"fine across the layer", {100, 0, 0, 100, 0, 1e6}, 0.0, 0},
                         Case{"isotropic", {100, 0, 0, 100, 0, 100}, 0.0, 1},
                         Case{"fine across the layer, against the wall's normal", {100, 0, 0, 100, 0, 1e6}, M_PI, 1},
                         Case{"fine across the layer, standing across the wall", {100, 0, 0, 100, 0, 1e6}, 1.0, 1}}) {
    SCOPED_TRACE(cs.name);
    auto c = thin_wall_pair();
    const int k = triangle(*c, 1, 1, 2, 3);
    ASSERT_GT(k, 0);
    const double angle = 0.25, nrm[3] = {std::cos(angle + cs.lean), std::sin(angle + cs.lean), 0.0};
    const int p = c->add_point(0.5 + 0.25 * std::cos(angle), 0.5 + 0.25 * std::sin(angle), 0.5005, 2, nrm);
    std::copy(cs.met, cs.met + 6, &c->met[6 * std::size_t(p - 1)]);
    SurfaceCavity sc(*c, s.w, {k});
    CavMesh m = c->view();
    int irestart = -1, code = -1;
    testing::internal::CaptureStdout();
    addedge_(p, 2, 0, 0, nullptr, 179.0, m, sc.cav, s.w, irestart, code, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(irestart, cs.irestart);
    EXPECT_EQ(sc.cav.nfsup, 1 + cs.irestart);
  }
}
TEST(GeninsFull, ShellRecordsOfBothWalks) {
  // Every edge of every tetrahedron of a cube, from that tetrahedron: the records of the walks
  // describe the shell that the shell list holds (the backward walk reversed, then the forward
  // one), each ring edge starting where the one before ended, each outer face a face of its
  // tetrahedron with its true neighbour, a closed ring coming back to its first vertex and an open
  // one ending on boundary faces at both ends.
  Store s(7);
  auto c = cavfix::make_cube(3, 4, 10, 10);
  const Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4);
  constexpr int kRoom = 101;
  std::vector<int> room(2 * 13 * kRoom);
  int nclosed = 0, nopen = 0, inner_t = 0, inner_j = 0;
  for (int t = 1; t <= c->ne; ++t)
    for (int j = 0; j < 6; ++j) {
      const int a = tm(kTetEdgeOther[j][0], t), b = tm(kTetEdgeOther[j][1], t);
      int cc = tm(kTetEdgeOther[j][2], t), d = tm(kTetEdgeOther[j][3], t);
      const int c0 = cc;
      ShellSide side[2] = {{kRoom, -1, room.data(), room.data() + kRoom, room.data() + 3 * kRoom},
                           {kRoom, -1, room.data() + 13 * kRoom, room.data() + 14 * kRoom, room.data() + 16 * kRoom}};
      int n = 0, f2 = -1, f1 = -1, iopen = -1, ierr = -1;
      shell3nm_full_(t, a, b, cc, d, tm, vs, s.w, n, f2, f1, iopen, ierr, side[0], side[1]);
      ASSERT_EQ(ierr, 0) << t << " " << j;
      const ShellSide &fwd = side[0], &bak = side[1];
      std::vector<int> joined(bak.tets, bak.tets + bak.n);
      std::reverse(joined.begin(), joined.end());
      joined.insert(joined.end(), fwd.tets, fwd.tets + fwd.n);
      ASSERT_EQ(joined, std::vector<int>(s.w.shell.get(), s.w.shell.get() + n)) << t << " " << j;
      EXPECT_EQ(fwd.tets[0], t);
      for (const ShellSide* w : {&fwd, &bak}) {
        for (int i = 0; i < w->n; ++i) {
          const int e = w->tets[i], r = w->ring[2 * i], q = w->ring[2 * i + 1];
          EXPECT_EQ(r, i == 0 ? c0 : w->ring[2 * i - 1]);
          for (int h = 0; h < 2; ++h) {
            const int* f = w->faces + 10 * i + 5 * h;
            EXPECT_EQ(f[3], e);
            EXPECT_EQ(f[2], h == 0 ? a : b);
            EXPECT_EQ(f[0], h == 0 ? q : r);
            EXPECT_EQ(f[1], h == 0 ? r : q);
            // the face is the one opposite the other edge end, and its neighbour is what lies there
            int k = 1;
            while (tm(k, e) != (h == 0 ? b : a)) ++k;
            EXPECT_EQ(f[4], vs(k, e));
            if (f[4] > 0) {
              int shared = 0;
              for (int z = 1; z <= 4; ++z) shared += tm(z, f[4]) == f[0] || tm(z, f[4]) == f[1] || tm(z, f[4]) == f[2];
              EXPECT_EQ(shared, 3);
            }
          }
        }
      }
      // the end of a walk: the ring closes, or the face (a, b, s) of its last tetrahedron is a boundary face
      auto across_last = [&](const ShellSide& w) {
        const int e = w.tets[w.n - 1], q = w.ring[2 * w.n - 1];
        for (int k = 1; k <= 4; ++k)
          if (tm(k, e) != a && tm(k, e) != b && tm(k, e) != q) return vs(k, e);
        return 0;
      };
      if (iopen == 0) {
        ++nclosed;
        if (n >= 4) inner_t = t, inner_j = j;
        EXPECT_EQ(bak.n, 0);
        EXPECT_EQ(fwd.ring[2 * fwd.n - 1], c0);
      } else {
        ++nopen;
        EXPECT_LT(across_last(fwd), 0);
        if (bak.n > 0) {
          EXPECT_LT(across_last(bak), 0);
        }
      }
    }
  EXPECT_GT(nclosed, 0);
  EXPECT_GT(nopen, 0);
  // records with room for fewer tetrahedra than the walk round an inner edge meets: the error
  // flag, the first one kept
  {
    ASSERT_GT(inner_t, 0);
    const int t = inner_t, j = inner_j;
    const int a = tm(kTetEdgeOther[j][0], t), b = tm(kTetEdgeOther[j][1], t);
    int cc = tm(kTetEdgeOther[j][2], t), d = tm(kTetEdgeOther[j][3], t), n = 0, f2 = -1, f1 = -1, iopen = -1,
        ierr = -1;
    ShellSide fwd{1, -1, room.data(), room.data() + 2, room.data() + 4};
    ShellSide bak{1, -1, room.data() + 20, room.data() + 22, room.data() + 24};
    shell3nm_full_(t, a, b, cc, d, tm, vs, s.w, n, f2, f1, iopen, ierr, fwd, bak);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(fwd.n, 1);
    EXPECT_EQ(fwd.tets[0], t);
  }
}

}  // namespace genins_full_test
