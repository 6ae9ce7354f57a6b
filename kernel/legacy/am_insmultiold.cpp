#include "kernel/legacy/am_insmultiold.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "support/kprint.hpp"

// ---------------------------------------------------------------------------------------------
// 64-bucket keyed tables

namespace {

int bucket_of(int sum) { return int(unsigned(sum) & 63u); }
bool occupied(std::uint64_t occ, int b) { return ((occ >> b) & 1u) != 0; }

// Appends one record (keys nk of them, then info; an edge record's insertion count 1).
int append64(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, const int* keys, int nk, int info,
             std::string_view full) {
  const int n = ++nrec;
  if (n > mhash) {
    kprint(full, mhash);
    kprint("  INCREASE MHASH ");
    return 0;
  }
  int sum = 0;
  for (int k = 0; k < nk; ++k) sum += keys[k];
  const int b = bucket_of(sum);
  for (int k = 0; k < nk; ++k) rec(k + 1, n) = keys[k];
  rec(nk + 1, n) = info;
  if (nk == 2) rec(4, n) = 1;
  rec(5, n) = occupied(occ, b) ? head[b] : 0;
  head[b] = n;
  occ |= std::uint64_t(1) << b;
  return n;
}

int find64(std::uint64_t occ, const int* head, Cols<const int> rec, const int* keys, int nk) {
  int sum = 0;
  for (int k = 0; k < nk; ++k) sum += keys[k];
  const int b = bucket_of(sum);
  if (!occupied(occ, b)) return 0;
  for (int r = head[b]; r != 0; r = rec(5, r)) {
    bool same = true;
    for (int k = 0; k < nk && same; ++k) same = rec(k + 1, r) == keys[k];
    if (same) return r;
  }
  return 0;
}

}  // namespace

void addhsh64_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int info,
               int& irec) {
  const int keys[2] = {k1, k2};
  irec = find64(occ, head, rec, keys, 2);
  if (irec != 0) {
    ++rec(4, irec);
    return;
  }
  irec = append64(occ, head, mhash, nrec, rec, keys, 2, info, "  ## ERROR: ADDHSH64: HASH TAB FULL ");
}

void addhsh64nchk_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int info,
                   int& irec) {
  const int keys[2] = {k1, k2};
  irec = append64(occ, head, mhash, nrec, rec, keys, 2, info, "  ## ERROR: ADDHSH64NCHK: HASH TAB FULL ");
}

void inhsh64_(const std::uint64_t& occ, const int* head, int, int, Cols<const int> rec, int k1, int k2, int& irec) {
  const int keys[2] = {k1, k2};
  irec = find64(occ, head, rec, keys, 2);
}

void addhshifo64_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int k3,
                  int info, int& irec) {
  const int keys[3] = {k1, k2, k3};
  irec = append64(occ, head, mhash, nrec, rec, keys, 3, info, "  ## ERROR: ADDHSHIFO64: HASH TAB FULL ");
}

void addhifo64nchk_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int k3,
                    int info, int& irec) {
  const int keys[3] = {k1, k2, k3};
  irec = append64(occ, head, mhash, nrec, rec, keys, 3, info, "  ## ERROR: ADDHSH64NCHK: HASH TAB FULL ");
}

void inhshifo64_(const std::uint64_t& occ, const int* head, int, int, Cols<const int> rec, int k1, int k2, int k3,
                 int& info) {
  const int keys[3] = {k1, k2, k3};
  const int r = find64(occ, head, rec, keys, 3);
  info = r != 0 ? rec(4, r) : 0;
}

void sortifo3_(int& a, int& b, int& c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
}

// ---------------------------------------------------------------------------------------------
// Lists of tetrahedra

void addbaltet_(int ip, int germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                Vec1<int> tstamp, int cap, int& n, Vec1<int> list, int& ierr) {
  ierr = 0;
  std::array<int, kBalTetBall + 1> ball, pos;
  int nball = 0;
  ball3_(intmat, esuel, tstamp, counter, ip, germ, kBalTetBall, nball, Vec1<int>(ball.data()),
         Vec1<int>(pos.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: BALL3 FAILS IN ADDBALTET, POINT ", ip);
    if (germ >= 1)
      kprint("  IELEM ", germ, intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
    else
      kprint("  IELEM ", germ);
    return;
  }
  const int s = counter.fresh();
  for (int i = 1; i <= n; ++i)
    if (list[i] > 0) tstamp[list[i]] = s;
  for (int j = 0; j < nball; ++j) {
    const int t = ball[std::size_t(j)];
    if (tstamp[t] == s) continue;
    if (n + 1 > cap) {
      ierr = 1;
      return;
    }
    tstamp[t] = s;
    list[++n] = t;
  }
}

void chkconn_(Cols<const int> esuel, StampCounter& counter, Vec1<int> tstamp, int n, Vec1<const int> list,
              int& ires) {
  ires = 0;
  if (n <= 0) return;
  const int m = counter.take(2), v = m + 1;
  for (int i = 1; i <= n; ++i) tstamp[list[i]] = m;
  std::array<int, kConnStack> stack;
  int top = 0;
  tstamp[list[1]] = v;
  stack[std::size_t(top++)] = list[1];
  while (top > 0) {
    const int t = stack[std::size_t(--top)];
    for (int k = 1; k <= 4; ++k) {
      const int nb = esuel(k, t);
      if (nb <= 0 || tstamp[nb] != m) continue;
      if (top >= kConnStack) {
        ires = 1;
        return;
      }
      tstamp[nb] = v;
      stack[std::size_t(top++)] = nb;
    }
  }
  for (int i = 1; i <= n; ++i)
    if (tstamp[list[i]] != v) {
      ires = 10;
      return;
    }
}

int findfaceinel_(Cols<const int> intmat, int n, Vec1<const int> list, int a, int b, int c, StampCounter& counter,
                  Vec1<int> pstamp, int& iface) {
  const int s = counter.fresh();
  pstamp[a] = pstamp[b] = pstamp[c] = s;
  for (int i = 1; i <= n; ++i) {
    const int t = list[i];
    if (t <= 0 || intmat(1, t) <= 0) continue;
    int nst = 0, free = 0;
    for (int k = 1; k <= 4; ++k) {
      if (pstamp[intmat(k, t)] == s)
        ++nst;
      else
        free = k;
    }
    if (nst == 3) {
      iface = free;
      return t;
    }
  }
  kprint("  ## WARNING: FINDFACEINEL: CANNOT FIND FACE ");
  kprint("  FACE ", a, b, c);
  for (int i = 1; i <= n; ++i)
    if (const int t = list[i]; t > 0) kprint(" TET ", t, intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t));
  return 0;
}

int findedgeinel_(Cols<const int> intmat, int n, Vec1<const int> list, int a, int b, StampCounter& counter,
                  Vec1<int> pstamp, int& iedge) {
  static constexpr int kPoi2Edg[4][4] = {{0, 1, 3, 4}, {1, 0, 2, 5}, {3, 2, 0, 6}, {4, 5, 6, 0}};
  const int s = counter.fresh();
  pstamp[a] = pstamp[b] = s;
  for (int i = 1; i <= n; ++i) {
    const int t = list[i];
    if (t <= 0 || intmat(1, t) <= 0) continue;
    int loc[4], nst = 0;
    for (int k = 1; k <= 4; ++k)
      if (pstamp[intmat(k, t)] == s) loc[nst++] = k;
    if (nst == 2) {
      iedge = kPoi2Edg[loc[0] - 1][loc[1] - 1];
      return t;
    }
  }
  iedge = 0;
  kprint("  ## WARNING: FINDEDGEINEL: CANNOT FIND EDGE ");
  kprint("  EDGE ", a, b);
  return 0;
}
