#include "kernel/swap/am_swap.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_mshgen.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh0_ring.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Capacity of each auxiliary list of the ring walk.
constexpr int kRing = 124;

// Every candidate takes a few fresh stamps: far from the end of the 32-bit range the stamps are
// cleared and the counter starts again, as the cavity operator does.
void stamp_room(CavMesh& m) {
  if (m.imark < INT_MAX - (1 << 20)) return;
  kline(" ## INFO : RESETTING MARK OF POINTS/ELEMENTS/FACES ");
  m.imark = 0;
  for (int i = 0; i < m.npoin; ++i) m.pmark[i] = 0;
  for (int i = 0; i < m.nelem; ++i) m.lelem[i] = 0;
  for (int i = 0; i < m.nface; ++i) m.lface[i] = 0;
}

bool has(const int* f3, int p) { return f3[0] == p || f3[1] == p || f3[2] == p; }

// 6V, quality and flag of (a, b, c, apex) in the metric, without height test.
void measure(const CavMesh& m, const int* f3, int apex, double& v, double& q, double& h, int& flag) {
  flag = 0;
  qualtet0_(f3[0], f3[1], f3[2], apex, Cols<const double>(m.coord, m.ndimn), Cols<const double>(m.met, 6), v, q, h,
            flag, 1, -1.0);
}

[[noreturn]] void invalid_base(const CavMesh& m, int t) {
  Cols<const int> tm = m.tets(), vs = m.vois();
  kline("  ## ERROR: ADDFACE: INVALID DATA BASE ");
  kprint("  TET ", t, tm(1, t), tm(2, t), tm(3, t), tm(4, t));
  kprint("  VOI ", t, vs(1, t), vs(2, t), vs(3, t), vs(4, t));
  vardoa_internalexit_();
}

// Face k of cavity tetrahedron t for the apex: a boundary triangle joins the face list (after its
// test when it applies), a negative face towards a tetrahedron outside the cavity joins neg.
// The options the face test reads, taken once per cavity.
struct FaceTest {
  int icol, ivolonly, debug;
  FaceTest(int insdum, const int* insiopt, const double* insropt)
      : icol(insgeticol_(insdum, insiopt, insropt)),
        ivolonly(insgetivolonly_(insdum, insiopt, insropt)),
        debug(insgetdebug_(insdum, insiopt, insropt)) {}
};

// 6V and quality of (a, b, c, apex) in the metric; flag 1 when 6V <= 0.
void measure_vq(const CavMesh& m, const int* f3, int apex, double& v, double& q, int& flag,
                MetLogMemo* logs = nullptr, double qdecided = kQualInvalid) {
  flag = qualtet0vq_(f3[0], f3[1], f3[2], apex, Cols<const double>(m.coord, m.ndimn), Cols<const double>(m.met, 6), v,
                     q, logs, qdecided);
}

// Slots of the measure memo, and the most one call fills before it measures without keeping.
constexpr int kMemoBits = 10;
constexpr int kMemoSlots = 1 << kMemoBits;
constexpr int kMemoFill = kMemoSlots / 2;

// The measures of (face, apex) tetrahedra taken within one generic swap. Its candidates meet the
// same tetrahedra again (a face candidate and the edge candidates with the same apex, the worst of
// a cavity after its face tests), and no vertex moves and no metric changes within the call. The
// key is the four vertices in order, since the measure's rounding follows that order.
class MeasureMemo {
 public:
  explicit MeasureMemo(CavWork& w) : w_(w) {
    if (!w_.swap_memo) {
      w_.swap_memo = std::make_unique<CavWork::MeasureSlot[]>(kMemoSlots);
      for (int i = 0; i < kMemoSlots; ++i) w_.swap_memo[i].stamp = 0;
      w_.swap_memo_stamp = 0;
    }
    if (w_.swap_memo_stamp == INT_MAX) {
      for (int i = 0; i < kMemoSlots; ++i) w_.swap_memo[i].stamp = 0;
      w_.swap_memo_stamp = 0;
    }
    ++w_.swap_memo_stamp;
    w_.swap_memo_used = 0;
  }

  // `qdecided` as for qualtet0vq_: a kept value cut short at a bound (worse than its bound) serves a
  // caller whose bound it is still worse than; any other caller gets a fresh measure.
  void measure(const CavMesh& m, const int* f3, int apex, double& v, double& q, int& flag, MetLogMemo* logs,
               double qdecided) {
    const int key[4] = {f3[0], f3[1], f3[2], apex};
    std::uint32_t h = std::uint32_t(key[0]) * 0x9e3779b1u;
    h = (h ^ std::uint32_t(key[1])) * 0x85ebca77u;
    h = (h ^ std::uint32_t(key[2])) * 0xc2b2ae3du;
    h = (h ^ std::uint32_t(key[3])) * 0x27d4eb2fu;
    const int stamp = w_.swap_memo_stamp;
    for (std::uint32_t i = h >> (32 - kMemoBits);; i = (i + 1) & (kMemoSlots - 1)) {
      CavWork::MeasureSlot& s = w_.swap_memo[i];
      if (s.stamp != stamp) {
        measure_vq(m, f3, apex, v, q, flag, logs, qdecided);
        if (w_.swap_memo_used >= kMemoFill) return;
        ++w_.swap_memo_used;
        s = {{key[0], key[1], key[2], key[3]}, stamp, flag, v, q, qdecided};
        return;
      }
      if (s.v[0] == key[0] && s.v[1] == key[1] && s.v[2] == key[2] && s.v[3] == key[3]) {
        if (s.qua > s.qdecided && !(s.qua > qdecided)) {
          measure_vq(m, f3, apex, v, q, flag, logs, qdecided);
          s.flag = flag;
          s.vol = v;
          s.qua = q;
          s.qdecided = qdecided;
          return;
        }
        v = s.vol;
        q = s.qua;
        flag = s.flag;
        return;
      }
    }
  }

 private:
  CavWork& w_;
};

// Through the memo when the caller keeps one.
void measure_vq(const CavMesh& m, const int* f3, int apex, double& v, double& q, int& flag, MeasureMemo* memo,
                MetLogMemo* logs, double qdecided = kQualInvalid) {
  if (memo != nullptr)
    memo->measure(m, f3, apex, v, q, flag, logs, qdecided);
  else
    measure_vq(m, f3, apex, v, q, flag, logs, qdecided);
}

int examine(const FaceTest& opt, int ipoi, int ibou, int t, int k, bool growth, CavMesh& m, CavLists& cav,
            Cols<int> neg, int mneg, int& nneg, double qbest, double q0, MeasureMemo* memo) {
  const int icol = opt.icol, ivolonly = opt.ivolonly, debug = opt.debug;
  Cols<const int> tm = m.tets(), vs = m.vois();
  Vec1<int> fasup(cav.fasup), lface(m.lface);
  Vec1<const int> lelem(m.lelem), coltet(m.coltet);
  Vec1<const double> quael(m.vele1);
  const int mk = m.imark;
  const int e = vs(k, t);
  const int f3[3] = {tm(kTetFace[k - 1][0], t), tm(kTetFace[k - 1][1], t), tm(kTetFace[k - 1][2], t)};
  if (e == 0) invalid_base(m, t);
  double v = 0.0, q = 0.0;
  int flag = 0;
  if (e < 0) {
    const int f = -e;
    if (lface[f] == mk) return 0;
    if ((ibou == 0 || ivolonly > 0) && !has(f3, ipoi)) {
      measure_vq(m, f3, ipoi, v, q, flag, memo, cav.logs, qbest);
      if (debug == 1) kprint(" testing face ", f3[0], f3[1], f3[2], " volum ", v, " iroff ", flag);
      if (!(v > 0.0) || flag != 0) return 52;
      if (q > qbest) return 62;
    }
    if (cav.nfsup + 1 > cav.mfsup) return growth ? 104 : 103;
    fasup[++cav.nfsup] = f;
    lface[f] = mk;
    return 0;
  }
  if (has(f3, ipoi) || lelem[e] == mk) return 0;
  // (a quality worse than both qbest and the tetrahedron's own is refused whatever its value)
  measure_vq(m, f3, ipoi, v, q, flag, memo, cav.logs, std::fmax(qbest, quael[t]));
  if (debug == 1) kprint(" testing face ", f3[0], f3[1], f3[2], " volum ", v, " iroff ", flag);
  if (v > 0.0 && flag == 0) {
    if (q >= qbest && !(quael[t] > q && quael[t] > q0)) return 62;
    return 0;
  }
  if (icol != 0 && coltet[t] != coltet[e]) return growth ? 1001 : 1000;
  if (nneg + 1 > mneg) {
    kprint(growth ? "  ## ERROR: ADDFACE: INCREASE MENEG " : "  ## ERROR: ADDFACE0: INCREASE MENEG ", mneg);
    kline("  RE-COMPILATION NEEDED ");
    return 100;
  }
  ++nneg;
  neg(1, nneg) = t;
  neg(2, nneg) = k;
  return 0;
}

}  // namespace

namespace {

int add_first(const FaceTest& opt, int ipoi, int ibou, int t, CavMesh& m, CavLists& cav, Cols<int> neg, int mneg,
              int& nneg, double qbest, double q0, MeasureMemo* memo = nullptr) {
  int ierro = 0;
  for (int k = 1; k <= 4 && ierro == 0; ++k)
    ierro = examine(opt, ipoi, ibou, t, k, false, m, cav, neg, mneg, nneg, qbest, q0, memo);
  return ierro;
}

int add_grown(const FaceTest& opt, int ipoi, int ibou, int e, CavMesh& m, CavLists& cav, Cols<int> neg, int mneg,
              int& nneg, double qbest, double q0, MeasureMemo* memo = nullptr) {
  Vec1<int>(m.lelem)[e] = m.imark;  // its faces towards the cavity are inner faces now
  int ierro = 0;
  for (int k = 1; k <= 4 && ierro == 0; ++k)
    ierro = examine(opt, ipoi, ibou, e, k, true, m, cav, neg, mneg, nneg, qbest, q0, memo);
  if (ierro != 0) return ierro;
  if (cav.nesup + 1 > cav.mesup) return 105;
  Vec1<int>(cav.elsup)[++cav.nesup] = e;
  return 0;
}

void negative_faces(const FaceTest& opt, int ipoi, int ibou, CavMesh& m, CavLists& cav, Cols<int> neg, int mneg,
                    int& nneg, double qbest, double q0, int& ierro, MeasureMemo* memo = nullptr) {
  Cols<const int> tm = m.tets();
  Vec1<int> elsup(cav.elsup), fasup(cav.fasup), lelem(m.lelem), lface(m.lface);
  const int mk = ++m.imark;
  for (int i = 1; i <= cav.nesup; ++i) lelem[elsup[i]] = mk;
  for (int i = 1; i <= cav.nfsup; ++i) lface[fasup[i]] = mk;
  ierro = 0;
  nneg = 0;
  const int n0 = cav.nesup;
  for (int i = 1; i <= n0 && ierro == 0; ++i) {
    const int t = elsup[i];
    if (tm(1, t) > 0) ierro = add_first(opt, ipoi, ibou, t, m, cav, neg, mneg, nneg, qbest, q0, memo);
  }
  if (opt.debug == 1) kprint(" nesup ", cav.nesup, " nneg ", nneg);
}

}  // namespace

void addface0swp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, int t, CavMesh& m,
                  CavLists& cav, Cols<int> neg, int mneg, int& nneg, double qbest, double q0, int& ierro) {
  ierro = add_first(FaceTest(insdum, insiopt, insropt), ipoi, ibou, t, m, cav, neg, mneg, nneg, qbest, q0);
}

void getnegfacswp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, CavMesh& m,
                   CavLists& cav, Cols<int> neg, int mneg, int& nneg, double qbest, double q0, int& ierro) {
  negative_faces(FaceTest(insdum, insiopt, insropt), ipoi, ibou, m, cav, neg, mneg, nneg, qbest, q0, ierro);
}

void addfaceswp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, int e, CavMesh& m,
                 CavLists& cav, Cols<int> neg, int mneg, int& nneg, double qbest, double q0, int& ierro) {
  ierro = add_grown(FaceTest(insdum, insiopt, insropt), ipoi, ibou, e, m, cav, neg, mneg, nneg, qbest, q0);
}

namespace {

// The cavity growth of inccavvolswp_, its measures through the memo when one is given.
void grow_swap_cavity(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, CavMesh& m,
                      CavLists& cav, Cols<int> neg, int mneg, double qbest, double q0, int& ierro, MeasureMemo* memo) {
  const int ngwstp = insgetngwstp_(insdum, insiopt, insropt);
  const int iblkel = insgetiblkel_(insdum, insiopt, insropt);
  Cols<const int> tm = m.tets(), vs = m.vois();
  Vec1<const int> lelem(m.lelem);
  ierro = 0;
  if (cav.nesup > cav.mesup || cav.nfsup > cav.mfsup) {
    ierro = 100;
    return;
  }
  const FaceTest opt(insdum, insiopt, insropt);
  int nneg = 0;
  negative_faces(opt, ipoi, ibou, m, cav, neg, mneg, nneg, qbest, q0, ierro, memo);
  if (ierro != 0 || nneg == 0) return;
  if (iblkel == 1 || ngwstp < 1) {
    ierro = 81;
    return;
  }
  const int mk = m.imark;
  int first = 1, last = nneg;
  for (int step = 1;; ++step) {
    for (int i = first; i <= last; ++i) {
      const int e = vs(neg(2, i), neg(1, i));
      if (e < 0) {
        ierro = 8;
        return;
      }
      if (e == 0) invalid_base(m, neg(1, i));
      if (lelem[e] == mk || tm(1, e) <= 0) continue;
      ierro = add_grown(opt, ipoi, ibou, e, m, cav, neg, mneg, nneg, qbest, q0, memo);
      if (ierro != 0) return;
    }
    if (nneg == last) return;
    if (step > ngwstp) {
      ierro = 200;
      return;
    }
    first = last + 1;
    last = nneg;
  }
}

}  // namespace

void inccavvolswp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, CavMesh& m,
                   CavLists& cav, Cols<int> neg, int mneg, double qbest, double q0, int& ierro) {
  grow_swap_cavity(insdum, insiopt, insropt, ipoi, ibou, m, cav, neg, mneg, qbest, q0, ierro, nullptr);
}

namespace {

// The worst quality over the cavity (qold) and over the new tetrahedra of apex ipoi (qnew), with
// their smallest height when `heights`; ifail 1 (qnew huge, hnew 0) on a sliver or inverted one.
void cavity_worst(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ipoi, int nesup,
                  const int* elsup, double& qnew, double& hnew, double& qold, int& ifail, bool heights,
                  MeasureMemo* memo = nullptr, MetLogMemo* logs = nullptr) {
  ifail = 0;
  const int mk = ++m.imark;
  qold = 0.0;
  qnew = 0.0;
  hnew = 1e30;
  if (nesup < 1) return;
  Cols<const int> tm = m.tets(), vs = m.vois();
  Vec1<int> lelem(m.lelem);
  Vec1<const double> quael(m.vele1);
  for (int i = 0; i < nesup; ++i)
    if (elsup[i] > 0) {
      lelem[elsup[i]] = mk;
      if (quael[elsup[i]] > qold) qold = quael[elsup[i]];
    }
  for (int i = 0; i < nesup; ++i) {
    const int t = elsup[i];
    if (t <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int nb = vs(k, t);
      if (nb > 0 && lelem[nb] == mk) continue;
      const int tet[4] = {tm(kTetFace[k - 1][0], t), tm(kTetFace[k - 1][1], t), tm(kTetFace[k - 1][2], t), ipoi};
      if (has(tet, ipoi)) continue;
      int sliver = 0, n33 = 0, n42 = 0;
      am_flagsliver_(insdum, insiopt, insropt, m.ndimn, 4, m.npoin, 1, m.coord, tet, &sliver, n33, n42, 1, 1);
      double v = 0.0, q = 0.0, h = 0.0;
      int flag = 0;
      if (heights)
        measure(m, tet, ipoi, v, q, h, flag);
      else
        measure_vq(m, tet, ipoi, v, q, flag, memo, logs);
      if (n33 + n42 != 0 || flag != 0 || !(v > 0.0)) {
        ifail = 1;
        qnew = 1e30;
        hnew = 0.0;
        return;
      }
      if (q > qnew) qnew = q;
      if (heights && h < hnew) hnew = h;
    }
  }
}

}  // namespace

void am_cavqmax0swp_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ipoi, int nesup,
                     const int* elsup, double& qnew, double& hnew, double& qold, int& ifail) {
  cavity_worst(insdum, insiopt, insropt, m, ipoi, nesup, elsup, qnew, hnew, qold, ifail, true);
}

namespace {

std::size_t set_slots(std::size_t n) {
  std::size_t s = 16;
  while (s < 2 * n) s *= 2;
  return s;
}

}  // namespace

CavEdgeWork::CavEdgeWork(int mtet)
    : cap(18 * std::size_t(std::max(mtet, 1))),
      keys(new std::uint64_t[cap]),
      hcap(set_slots(cap)),
      table(new std::uint64_t[hcap]) {}

namespace {

std::uint64_t edge_key(int a, int b) {
  if (a > b) std::swap(a, b);
  return std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b);
}

int first_of(std::uint64_t key) { return int(key >> 32); }
int second_of(std::uint64_t key) { return int(key & 0xffffffffu); }

// The set of the cavity's edges: each slot holds an edge key (0 when empty) with two flags, on a
// new face and already measured.
constexpr std::uint64_t kOnFace = std::uint64_t(1) << 63;
constexpr std::uint64_t kSeen = std::uint64_t(1) << 62;
constexpr std::uint64_t kKeyBits = kSeen - 1;

std::uint64_t* slot_of(std::uint64_t* table, std::size_t mask, std::uint64_t key) {
  std::size_t h = std::size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & mask;
  while (table[h] != 0 && (table[h] & kKeyBits) != key) h = (h + 1) & mask;
  return &table[h];
}

// The longest removed edge of the ball of ipoi over the cavity: the edges of the cavity on no new
// face (fac: the edges of the new faces), but those from ipoi to a vertex with the stamp `kept`.
// With `crowding`, it becomes false when a removed vertex (a cavity vertex without the stamp) has
// no removed edge shorter than lmin.
double longest_removed(CavMesh& m, int ipoi, int nesup, const int* elsup, const std::uint64_t* fac, std::size_t nfac,
                       int kept, CavEdgeWork& w, double lmin, bool* crowding) {
  Cols<const int> tm = m.tets();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> pmark(m.pmark);
  const std::size_t slots = set_slots(6 * std::size_t(nesup) + nfac);
  std::uint64_t* table = w.table.get();
  const std::size_t mask = slots - 1;
  std::fill(table, table + slots, std::uint64_t(0));
  for (std::size_t i = 0; i < nfac; ++i) *slot_of(table, mask, fac[i]) = fac[i] | kOnFace;
  const int close = ++m.imark;  // removed vertices with a short removed edge
  double longest = 0.0;
  for (int i = 0; i < nesup; ++i) {
    const int t = elsup[i];
    if (t <= 0) continue;
    for (int a0 = 1; a0 <= 4; ++a0)
      for (int b0 = a0 + 1; b0 <= 4; ++b0) {
        const std::uint64_t key = edge_key(tm(a0, t), tm(b0, t));
        std::uint64_t* s = slot_of(table, mask, key);
        if (*s & kSeen) continue;
        const bool onface = (*s & kOnFace) != 0;
        *s = key | kSeen | (onface ? kOnFace : 0);
        const int a = first_of(key), b = second_of(key);
        if (a == ipoi || b == ipoi) {
          if (pmark[a == ipoi ? b : a] == kept) continue;
        } else if (onface) {
          continue;
        }
        const double l = getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1);
        longest = std::max(longest, l);
        if (l < lmin) {
          if (pmark[a] != kept) pmark[a] = close;
          if (pmark[b] != kept) pmark[b] = close;
        }
      }
  }
  if (crowding)
    for (int i = 0; i < nesup && *crowding; ++i) {
      const int t = elsup[i];
      if (t <= 0) continue;
      for (int j = 1; j <= 4; ++j) {
        const int v = tm(j, t);
        if (pmark[v] != kept && pmark[v] != close) *crowding = false;
      }
    }
  return longest;
}

}  // namespace

bool am_cavkeeplen_(CavMesh& m, int ipoi, int nesup, const int* elsup, double lmin, double lmax, CavEdgeWork& w,
                    double lreconnect) {
  if (nesup < 1) return true;
  if (std::size_t(nesup) * 18 > w.cap) return false;
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  auto length = [&](int a, int b) { return getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1); };
  // Stamps afresh the vertices ipoi is joined to in the cavity (those of its tets) and gives the stamp.
  auto stamp_joined = [&] {
    const int joined = ++m.imark;
    for (int i = 0; i < nesup; ++i) {
      const int t = elsup[i];
      if (t <= 0 || !(tm(1, t) == ipoi || tm(2, t) == ipoi || tm(3, t) == ipoi || tm(4, t) == ipoi)) continue;
      for (int j = 1; j <= 4; ++j) pmark[tm(j, t)] = joined;
    }
    return joined;
  };
  // The vertices of the new faces stay (stamp `kept`); any other vertex of the cavity but ipoi
  // goes. The edges of the new faces are listed.
  const int kept = ++m.imark;
  for (int i = 0; i < nesup; ++i)
    if (elsup[i] > 0) lelem[elsup[i]] = kept;
  std::uint64_t* fac = w.keys.get() + 6 * std::size_t(nesup);
  std::size_t nfac = 0;
  for (int i = 0; i < nesup; ++i) {
    const int t = elsup[i];
    if (t <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int nb = vs(k, t);
      if (nb > 0 && lelem[nb] == kept) continue;
      const int f3[3] = {tm(kTetFace[k - 1][0], t), tm(kTetFace[k - 1][1], t), tm(kTetFace[k - 1][2], t)};
      if (has(f3, ipoi)) continue;
      for (int j = 0; j < 3; ++j) {
        pmark[f3[j]] = kept;
        fac[nfac++] = edge_key(f3[j], f3[(j + 1) % 3]);
      }
    }
  }
  pmark[ipoi] = kept;
  bool removes = false;
  for (int i = 0; i < nesup && !removes; ++i)
    if (elsup[i] > 0)
      for (int j = 1; j <= 4; ++j) removes = removes || pmark[tm(j, elsup[i])] != kept;
  // The new edges: from ipoi to each kept vertex it is not joined to in the cavity (stamp
  // `joined` on the vertices it is joined to, then on those measured). When nothing goes and no
  // new edge is longer than lmax, the reconnection keeps the lengths.
  double newlong = 0.0;
  if (!removes) {
    const int joined = stamp_joined();
    for (std::size_t i = 0; i < nfac; ++i)
      for (const int v : {first_of(fac[i]), second_of(fac[i])}) {
        if (pmark[v] == joined) continue;
        pmark[v] = joined;
        newlong = std::max(newlong, length(ipoi, v));
      }
    if (newlong <= std::max(lmax, lreconnect)) return true;
  }
  // The removed edges: those of the cavity on no new face, but the edges from ipoi to a kept
  // vertex (the stamps `kept` are gone from the vertices when nothing goes: they are set again).
  if (!removes) {
    const int k2 = ++m.imark;
    for (std::size_t i = 0; i < nfac; ++i) pmark[first_of(fac[i])] = pmark[second_of(fac[i])] = k2;
    pmark[ipoi] = k2;
    return longest_removed(m, ipoi, nesup, elsup, fac, nfac, k2, w, lmin, nullptr) >= newlong;
  }
  // Vertices go: each must crowd the cavity (a removed edge shorter than lmin), and no new edge
  // may be longer than lmax.
  bool crowding = true;
  longest_removed(m, ipoi, nesup, elsup, fac, nfac, kept, w, lmin, &crowding);
  if (!crowding) return false;
  const int joined = stamp_joined();
  for (std::size_t i = 0; i < nfac; ++i)
    for (const int v : {first_of(fac[i]), second_of(fac[i])}) {
      if (pmark[v] == joined) continue;
      pmark[v] = joined;
      if (length(ipoi, v) > lmax) return false;
    }
  return true;
}

void am_vredcavswp_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ipoi, int nesup,
                    const int* elsup, int& flag) {
  flag = 0;
  const int mk = ++m.imark;
  Cols<const int> tm = m.tets(), vs = m.vois();
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  for (int i = 0; i < nesup; ++i) lelem[elsup[i]] = mk;
  if (insgetnorempts_(insdum, insiopt, insropt) == 0) return;
  for (int i = 0; i < nesup; ++i) {
    const int t = elsup[i];
    for (int k = 1; k <= 4; ++k) {
      const int nb = vs(k, t);
      if (nb > 0 && lelem[nb] == mk) continue;
      for (int j = 0; j < 3; ++j) pmark[tm(kTetFace[k - 1][j], t)] = mk;
    }
  }
  pmark[ipoi] = mk;
  for (int i = 0; i < nesup && flag == 0; ++i)
    for (int j = 1; j <= 4; ++j)
      if (pmark[tm(j, elsup[i])] != mk) {
        flag = 1;
        break;
      }
}

void am_swapgen_(CavMesh& m, int insdum, int* insiopt, double* insropt, double dopt1, int ie, CavLists& cav,
                 int* elsupb, int* ipair, int& ierr, int& ifull, CavWork& w, CavEdgeWork* lw, bool sliver) {
  ierr = 1;
  ifull = 0;
  ipair[0] = 0;
  ipair[1] = 0;
  Cols<const int> tm = m.tets(), vs = m.vois();
  if (ie < 1 || tm(1, ie) < 1) return;
  stamp_room(m);
  Vec1<const int> coltet(m.coltet), lpoib(m.lpoib);
  Vec1<const double> quael(m.vele1);
  Vec1<int> elsup(cav.elsup);
  Cols<int> neg(w.neg.get(), 2);
  const int norempts = insgetnorempts_(insdum, insiopt, insropt);
  const double q0 = quael[ie];
  double qa = q0, qb = q0;  // old and new worst of the best candidate
  int best = 0, nbest = 0;
  // the allowance for a sliver: new edges up to kSwapSliverLongEdge for a candidate that makes only
  // tetrahedra better than the gain bound
  const bool is_sliver = sliver && q0 > kSwapSliverQuality / kQualScale;
  MeasureMemo memo(w);
  auto evaluate = [&](int apex) {
    cav.nfsup = 0;
    int code = 0;
    grow_swap_cavity(insdum, insiopt, insropt, apex, lpoib[apex], m, cav, neg, w.caps.eneg, qb, q0, code, &memo);
    if (code != 0) return;
    if (norempts != 0) {
      int flag = 0;
      am_vredcavswp_(insdum, insiopt, insropt, m, apex, cav.nesup, cav.elsup, flag);
      if (flag != 0) return;
    }
    double qnew = 0.0, hnew = 0.0, qold = 0.0;
    int fail = 0;
    cavity_worst(insdum, insiopt, insropt, m, apex, cav.nesup, cav.elsup, qnew, hnew, qold, fail, false, &memo, cav.logs);
    if (fail != 0) return;
    const bool same_old = std::fabs(qa - qold) <= 0.001 * qa;
    if (same_old ? !(qnew < 0.95 * qb) : !(qold > qb)) return;
    // the adapted edge lengths are kept: nothing coarsened, no new edge longer than the unit bound
    // unless a longer one goes (or, for a sliver, up to the allowance)
    if (lw && !am_cavkeeplen_(m, apex, cav.nesup, cav.elsup, kSwapShortEdge, kSwapLongEdge, *lw,
                              is_sliver && qnew < kSwapSliverGain / kQualScale ? kSwapSliverLongEdge : 0.0))
      return;
    if (!same_old) qa = qold;
    qb = qnew;
    best = apex;
    nbest = cav.nesup;
    for (int i = 0; i < nbest; ++i) elsupb[i] = cav.elsup[i];
  };

  // face candidates: the neighbour across each face, its opposite vertex as apex
  if (dopt1 > 0.0) inssethtar2_(insdum, insiopt, insropt, -1.0);
  for (int i = 1; i <= 4; ++i) {
    const int n = vs(i, ie);
    if (n <= 0 || coltet[n] != coltet[ie]) continue;
    int j = 0;
    for (int k = 1; k <= 4; ++k)
      if (vs(k, n) == ie) j = k;
    if (j == 0) {
      kline("  ## ERROR: WRONG TOPOLOGY ");
      kprint("  TET ", ie, " VOI ", n);
      vardoa_internalexit_();
    }
    if (quael[n] > q0) continue;
    cav.nesup = 2;
    elsup[1] = ie;
    elsup[2] = n;
    evaluate(tm(j, n));
  }

  // edge candidates: the shell of each edge, each ring vertex as apex
  int rtets[kRing], rpairs[2 * kRing], rfaces[5 * kRing];
  for (const auto& ed : kTetEdgeOther) {
    if (dopt1 > 0.0) inssethtar2_(insdum, insiopt, insropt, -1.0);
    const int ia = tm(ed[0], ie), ib = tm(ed[1], ie);
    int c = tm(ed[2], ie), d = tm(ed[3], ie);
    int ntet = 0, npair = 0, nface = 0, endf1 = 0, endf2 = 0, open = 0, rerr = 0;
    ring_(ie, ia, ib, c, d, tm, vs, kRing, kRing, kRing, ntet, npair, nface, Vec1<int>(rtets), Cols<int>(rpairs, 2),
          Cols<int>(rfaces, 5), endf2, endf1, open, rerr);
    if (rerr != 0 || ntet < 1 || ntet > cav.mesup) continue;
    bool usable = true;
    for (int s = 0; s < ntet && usable; ++s) {
      const int t = rtets[s];
      if (coltet[t] != coltet[ie] || (t != ie && quael[t] > q0)) usable = false;
    }
    if (!usable) continue;
    const int nring = open != 0 ? npair + 1 : npair;
    for (int r = 0; r < nring; ++r) {
      const int apex = r < npair ? rpairs[2 * r] : rpairs[2 * (npair - 1) + 1];
      cav.nesup = ntet;
      for (int s = 0; s < ntet; ++s) cav.elsup[s] = rtets[s];
      evaluate(apex);
    }
  }

  if (best == 0) {
    ierr = 1;
    return;
  }
  cav.nesup = nbest;
  for (int i = 0; i < nbest; ++i) cav.elsup[i] = elsupb[i];
  cav.nfsup = 0;
  inssethtar2_(insdum, insiopt, insropt, -1.0);
  int iinfo[7] = {0, 0, 0, 0, 0, 0, 0};
  double rinfo[3] = {0.0, 0.0, 0.0};
  const int nofaces[1] = {0};
  int ierro = 0;
  insmetgen_(m, insiopt, insropt, best, 0, nofaces, cav, w, ifull, iinfo, rinfo, ierro);
  ierr = ierro;
  if (ierro == 0) {
    ipair[0] = iinfo[2];
    ipair[1] = iinfo[0] + iinfo[1];
  }
}
