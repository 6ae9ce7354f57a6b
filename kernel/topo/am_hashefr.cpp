/*
 * Looks up and inserts vertex numbers, edges and triangles in chained hash tables held wholly in
 * arrays the caller passes in. An insertion reduces the key to a bucket, walks that bucket's chain
 * for an equal key and, when it finds none, takes the next free record and puts it at the head of
 * the chain. The matching initialisation routine has to run first, since a walk ends only at a
 * zero link and heads left from earlier use would lead into old records. Refused insertions come
 * back through ierr, so callers test it before they rely on the result.
 */
#include "kernel/topo/am_hashefr.hpp"

#include "support/kprint.hpp"

#include <cstdint>
#include <utility>

namespace {

// Keys are integer sums that wrap in 32 bits.
int key_sum(int a, int b) { return int(std::uint32_t(a) + std::uint32_t(b)); }
// The sum does not depend on the order of its terms: (3, 8, 2) and (8, 2, 3) both give 13 and
// share a bucket. The walks rely on this, as they search one bucket only.
int key_sum(int a, int b, int c) { return int(std::uint32_t(a) + std::uint32_t(b) + std::uint32_t(c)); }

// Bucket of a key; nhash < 1 has no bucket (0).
int bucket_of(int key, int nhash) {
  // Without this test nhash = 0 would give a mask of all ones and an index far outside the heads.
  if (nhash < 1) return 0;
  // With nhash = 8 and key 17 the mask is 7, 17 AND 7 is 1 and the bucket is 2. A size that is not
  // a power of two stays within 1 .. nhash but leaves buckets unreached: nhash = 6 has mask 5,
  // which yields only buckets 1, 2, 5 and 6.
  return 1 + int(std::uint32_t(key) & std::uint32_t(nhash - 1));
}

bool same_edge(int r1, int r2, int ip1, int ip2) { return (r1 == ip1 && r2 == ip2) || (r1 == ip2 && r2 == ip1); }

// Accepts all six orders of the three vertices, so two triangles of opposite orientation are equal
// here. The first vertex picks the branch and the other two are then compared both ways round.
bool same_triangle(int r1, int r2, int r3, int a, int b, int c) {
  if (r1 == a) return (r2 == b && r3 == c) || (r2 == c && r3 == b);
  if (r1 == b) return (r2 == a && r3 == c) || (r2 == c && r3 == a);
  if (r1 == c) return (r2 == a && r3 == b) || (r2 == b && r3 == a);
  return false;
}

// Takes the next record of a list of at most mlist: false, after the lines of the full list (the
// bucket already chained or still empty) and of the key, when there is none left.
template <class... Key>
bool take_record(const char* full_chained, const char* full_empty, bool chained, int mlist, int& nlist,
                 Key... key) {
  // The count is raised before the test and is not lowered on a refusal: with mlist = 100 and 100
  // records in use, the next call leaves nlist at 101. On success the new nlist is the number of
  // the record to fill.
  nlist += 1;
  if (nlist <= mlist) return true;
  kprint(chained ? full_chained : full_empty, mlist);
  kprint("  EDGE ", key...);
  kprint("  RE-COMPILATION NEEDED ");
  return false;
}

// The record of bucket ib holding the edge (ip1, ip2) in either order, 0 when there is none.
template <class Heads, class Records>
int edge_record(const Heads& heads, int ib, const Records& records, int ip1, int ip2) {
  for (int r = heads[ib]; r != 0; r = records(6, r))
    if (same_edge(records(1, r), records(2, r), ip1, ip2)) return r;
  return 0;
}

void clear_heads(int nhash, Vec1<int> heads) {
  for (int k = 1; k <= nhash; ++k) heads[k] = 0;
}

void print_stats(const char* const labels[5], int nhash, int nlist, Vec1<const int> heads,
                 Cols<const int> records, int next_field) {
  int nempty = 0, maxcol = 0;
  long long total = 0;
  for (int k = 1; k <= nhash; ++k) {
    int len = 0;
    for (int r = heads[k]; r != 0; r = records(next_field, r)) ++len;
    // Empty buckets are kept out of the mean: four buckets with chains of 3, 0, 1 and 0 records
    // give two empty ones, a longest chain of 3 and a mean of 4 / 2 = 2.
    if (len == 0) {
      ++nempty;
    } else {
      if (len > maxcol) maxcol = len;
      total += len;
    }
  }
  kprint(labels[0], nhash);
  kprint(labels[1], nlist);
  kprint(labels[2], nempty);
  kprint(labels[3], maxcol);
  // Every bucket empty gives 0/0, printed as not a number.
  const double denom = double(nhash - nempty);
  kprint(labels[4], double(total) / denom);
}

}  // namespace

void am_inihshefr_(int nhash, int& nlist, Vec1<int> heads) {
  nlist = 0;
  clear_heads(nhash, heads);
}

void am_addhshefr_(int ip1, int ip2, int iatt1, int iatt2, int nhash, int mlist, int& nlist,
                   Vec1<int> heads, Cols<int> records, int& irec, int& ierr) {
  ierr = 0;
  irec = 0;
  const int ib = bucket_of(key_sum(ip1, ip2), nhash);
  if (ib == 0) {
    ierr = 101;
    return;
  }
  // A known edge only has its count raised; its attributes stay those of the first insertion, and
  // iatt1 and iatt2 of this call are dropped.
  if (const int r = edge_record(heads, ib, records, ip1, ip2); r != 0) {
    records(3, r) += 1;
    irec = r;
    return;
  }
  if (!take_record("  ## ERROR: AM_ADDHSHEFR: INCREASE MLIST(2) ", "  ## ERROR: AM_ADDHSHEFR: INCREASE MLIST(1) ",
                   heads[ib] != 0, mlist, nlist, ip1, ip2)) {
    ierr = 101;
    return;
  }
  const int r = nlist;
  records(1, r) = ip1;
  records(2, r) = ip2;
  records(3, r) = 1;
  records(4, r) = iatt1;
  records(5, r) = iatt2;
  // The old head has to be saved as the link before the head is replaced, or the rest of the chain
  // would be lost.
  records(6, r) = heads[ib];
  heads[ib] = r;
  irec = r;
}

void am_findhshefr_(int ip1, int ip2, int nhash, Vec1<const int> heads, Cols<const int> records,
                    int& irec, int& ierr) {
  ierr = 0;
  irec = 0;
  const int ib = bucket_of(key_sum(ip1, ip2), nhash);
  // A lookup without a bucket is simply "not found", irec = 0 with ierr = 0, whereas an insertion
  // reports 101.
  if (ib == 0) return;
  irec = edge_record(heads, ib, records, ip1, ip2);
}

void am_prthshefr_(int nhash, Vec1<const int> heads, Cols<const int> records) {
  for (int k = 1; k <= nhash; ++k) {
    if (heads[k] == 0) continue;
    kprint("hash ", k);
    for (int r = heads[k]; r != 0; r = records(6, r))
      kprint("(", records(1, r), ",", records(2, r), ")", records(3, r));
  }
}

void am_stathshefr_(int nhash, int nlist, Vec1<const int> heads, Cols<const int> records) {
  static const char* const labels[5] = {"  hash-efr nhash ", "  nbr of edges ", "  empty box    ",
                                        "  max -col      ", "  mean-col     "};
  print_stats(labels, nhash, nlist, heads, records, 6);
}

void am_inihshefr2_(int nhash, int& nlist, int& nocc, Vec1<int> heads) {
  nlist = 0;
  nocc = 0;
  clear_heads(nhash, heads);
}

void am_addhshefr2_(int ip1, int ip2, int iatta, int iattb, int iflag, int nhash, int mlist,
                    int& nlist, int& nocc, Vec1<int> heads, Cols<int> records, Cols<int> occurrences,
                    int& irec, int& ierr) {
  ierr = 0;
  irec = 0;
  const int ib = bucket_of(key_sum(ip1, ip2), nhash);
  if (ib == 0) {
    ierr = 101;
    return;
  }
  if (const int r = edge_record(heads, ib, records, ip1, ip2); r != 0) {
    // Field 3 counts only the calls with iflag = 0, field 4 counts every call for this edge.
    if (iflag == 0) records(3, r) += 1;
    records(4, r) += 1;
    nocc += 1;
    if (nocc > mlist) {
      ierr = 101;
      return;
    }
    occurrences(1, nocc) = iatta;
    occurrences(2, nocc) = iattb;
    // The new occurrence goes in front of the older ones. An edge whose occurrences got the
    // numbers 1, 4 and 9 has field 5 equal to 9, and the links then run 9, 4, 1, 0.
    occurrences(3, nocc) = records(5, r);
    records(5, r) = nocc;
    irec = r;
    return;
  }
  if (!take_record("  ## ERROR: AM_ADDHSHEFR2: INCREASE MLIST(2) ", "  ## ERROR: AM_ADDHSHEFR2: INCREASE MLIST(1) ",
                   heads[ib] != 0, mlist, nlist, ip1, ip2)) {
    ierr = 101;
    return;
  }
  const int r = nlist;
  records(1, r) = ip1;
  records(2, r) = ip2;
  // Expects iflag to be 0 or 1, so that the count starts at 1 for an unflagged first occurrence
  // and at 0 for a flagged one.
  records(3, r) = 1 - iflag;
  records(4, r) = 1;
  records(6, r) = heads[ib];
  nocc += 1;
  // The record is not yet in its chain at this point, so a return here leaves no half-written
  // record for later walks to meet. This is why the head is set last.
  if (nocc > mlist) {
    ierr = 101;
    return;
  }
  records(5, r) = nocc;
  occurrences(1, nocc) = iatta;
  occurrences(2, nocc) = iattb;
  occurrences(3, nocc) = 0;
  heads[ib] = r;
  irec = r;
}

void am_inihshbfa_(int nhash, int& nlist, Vec1<int> heads) {
  nlist = 0;
  clear_heads(nhash, heads);
}

void am_addhshbfa_(int ipa, int ipb, int ipc, int iatt1, int iatt2, int nhash, int mlist, int& nlist,
                   Vec1<int> heads, Cols<int> records, int& irec, int& ierr) {
  ierr = 0;
  irec = 0;
  const int ib = bucket_of(key_sum(ipa, ipb, ipc), nhash);
  if (ib == 0) {
    ierr = 101;
    return;
  }
  // A triangle already present returns its record with ierr = 0 and nothing changed, attributes
  // included. A caller that must tell old from new can compare nlist before and after.
  for (int r = heads[ib]; r != 0; r = records(6, r)) {
    if (same_triangle(records(1, r), records(2, r), records(3, r), ipa, ipb, ipc)) {
      irec = r;
      return;
    }
  }
  if (!take_record("  ## ERROR: AM_ADDHSHBFA: INCREASE MLIST(2) ", "  ## ERROR: AM_ADDHSHBFA: INCREASE MLIST(1) ",
                   heads[ib] != 0, mlist, nlist, ipa, ipb, ipc)) {
    ierr = 101;
    return;
  }
  const int r = nlist;
  records(1, r) = ipa;
  records(2, r) = ipb;
  records(3, r) = ipc;
  records(4, r) = iatt1;
  records(5, r) = iatt2;
  records(6, r) = heads[ib];
  heads[ib] = r;
  irec = r;
}

void am_prthshbfa_(int nhash, Vec1<const int> heads, Cols<const int> records) {
  for (int k = 1; k <= nhash; ++k) {
    if (heads[k] == 0) continue;
    kprint("hash ", k);
    for (int r = heads[k]; r != 0; r = records(6, r))
      kprint("(", records(1, r), ",", records(2, r), records(3, r), ")");
  }
}

void am_stathshbfa_(int nhash, int nlist, Vec1<const int> heads, Cols<const int> records) {
  static const char* const labels[5] = {"  hash-bfa nhash ", "  nbr of edges   ", "  empty box      ",
                                        "  max -col       ", "  mean-col       "};
  print_stats(labels, nhash, nlist, heads, records, 6);
}

// Clears the heads but not the caller's entry count. The two are reset together, because old heads
// would lead into entries that are being overwritten.
void am_inihshmrk_(int nhash, Vec1<int> heads) { clear_heads(nhash, heads); }

void am_addhshmrk_(int ip, int nhash, Vec1<int> heads, int mesup, int& n, Vec1<int> keys,
                   Vec1<int> nexts, int& ierr) {
  ierr = 0;
  const int ib = bucket_of(ip, nhash);
  if (ib == 0) {
    ierr = 101;
    return;
  }
  for (int e = heads[ib]; e != 0; e = nexts[e])
    if (keys[e] == ip) return;
  // Tested before the count is raised, so n stays within mesup after a refusal, unlike nlist of
  // the record tables. A number already in the set returns earlier and succeeds even when the set
  // is full.
  if (n + 1 > mesup) {
    kprint("  ## ERROR: AM_ADDHSHMRK: INCREASE MESUP(1) ", mesup);
    ierr = 101;
    return;
  }
  n += 1;
  keys[n] = ip;
  nexts[n] = heads[ib];
  heads[ib] = n;
}

void hshsort2_(int& a, int& b) {
  if (a > b) std::swap(a, b);
}

// The first two exchanges bring the largest value to c, the third orders what is left: (3, 2, 1)
// becomes (2, 3, 1), (2, 1, 3) and then (1, 2, 3).
void hshsort3_(int& a, int& b, int& c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
}
