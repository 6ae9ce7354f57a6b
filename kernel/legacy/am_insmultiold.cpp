/*
 * Builds, from tetrahedra and wall triangles around a point with several layer normals, the cavity
 * in which one normal's point can be inserted. Small keyed tables hold edges and faces, list
 * helpers gather balls and shells of tetrahedra, and the interface routines extract the front
 * between coloured and uncoloured tetrahedra. redublgerm_ prepares the seed points and surface
 * faces, then creablcavity_ filters the region, extracts its interface, tests visibility and
 * writes the result into BlCavity. blinterface_ must run before blassignface_, which reads the
 * faces and normals it assigned. Membership tests share one StampCounter, so a fresh value
 * invalidates old marks without clearing arrays.
 */
#include "kernel/legacy/am_insmultiold.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "kernel/cavity/am_addshltet.hpp"
#include "kernel/geometry/am_mstnrmal.hpp"
#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_hshnor.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/legacy/am_blgerm.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

// ---------------------------------------------------------------------------------------------
// 64-bucket keyed tables

namespace {

// The conversion to unsigned keeps the bucket in 0..63 even for a negative sum. Keys 5 and 70 sum
// to 75 and land in bucket 11.
int bucket_of(int sum) { return int(unsigned(sum) & 63u); }
// A head entry means something only while its bit in occ is set, so an emptied occ is enough to
// forget all chains, and head needs no initial values.
bool occupied(std::uint64_t occ, int b) { return ((occ >> b) & 1u) != 0; }

// Appends one record (keys nk of them, then info; an edge record's insertion count 1).
int append64(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, const int* keys, int nk, int info,
             std::string_view full) {
  // nrec is raised before the capacity test and is not lowered again, so after an overflow it
  // exceeds mhash. Loops over the records must therefore stop at min(nrec, mhash), and a return of
  // 0 tells the caller that nothing was stored.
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
  // Row 4 is the insertion count for a two-key record, but already holds info for a three-key one.
  // An edge and a face table thus share the layout only in rows 1, 2 and 5.
  if (nk == 2) rec(4, n) = 1;
  // The new record goes in front of its bucket's chain, so a search meets the newest record first.
  // An unoccupied bucket has an undefined head, hence the explicit 0 that ends the chain.
  rec(5, n) = occupied(occ, b) ? head[b] : 0;
  head[b] = n;
  occ |= std::uint64_t(1) << b;
  return n;
}

// Keys are compared position by position although the bucket depends only on their sum. (5, 70)
// and (70, 5) share bucket 11 but do not match, so callers must store and query keys in the same
// order, normally sorted.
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

// Adds an edge or counts a repeat. A repeat raises row 4 and keeps the info of the first
// insertion; irec becomes 0 if a new record does not fit.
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

// Skips the search for an existing record, so a duplicate key gets a second record, with its own
// count of 1, that hides the older one from later searches.
void addhsh64nchk_(std::uint64_t& occ, int* head, int mhash, int& nrec, Cols<int> rec, int k1, int k2, int info,
                   int& irec) {
  const int keys[2] = {k1, k2};
  irec = append64(occ, head, mhash, nrec, rec, keys, 2, info, "  ## ERROR: ADDHSH64NCHK: HASH TAB FULL ");
}

// Returns the record number rather than the stored info, with 0 for an absent pair.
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

// Returns the stored info itself, with 0 for an absent triple. A face entered with info 0 could
// not be told from a missing one, so entries need a nonzero info.
void inhshifo64_(const std::uint64_t& occ, const int* head, int, int, Cols<const int> rec, int k1, int k2, int k3,
                 int& info) {
  const int keys[3] = {k1, k2, k3};
  const int r = find64(occ, head, rec, keys, 3);
  info = r != 0 ? rec(4, r) : 0;
}

// Three compare-and-swap steps put the triple in ascending order: 9, 5, 2 becomes 5, 9, 2, then 5,
// 2, 9, then 2, 5, 9. Face keys need this because lookup depends on the order.
void sortifo3_(int& a, int& b, int& c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
}

// ---------------------------------------------------------------------------------------------
// Lists of tetrahedra

void addbaltet_(int ip, int germ, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                Vec1<int> tstamp, int cap, int& n, Vec1<int> list, int& ierr) {
  // Merges the ball of ip into list without duplicates. If cap is reached, ierr is 1 and the
  // tetrahedra appended up to then stay in the list with n counting them.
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
  // ball3_ works with the same counter and tstamp, so the stamp is drawn after it and the existing
  // list is marked only then. Non-positive entries are skipped because they cannot index tstamp.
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
  // Tests whether the listed tetrahedra are connected through shared faces, by a flood fill from
  // the first. ires is 0 for connected or empty, 1 when the stack is full, and 10 when some member
  // was not reached. Entries must be positive, as they index tstamp unchecked.
  ires = 0;
  if (n <= 0) return;
  // Two consecutive stamps separate the states: m is a listed tetrahedron not yet reached, v one
  // already reached. Neighbours outside the list carry neither and stop the fill.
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
      // Marking at the push, not at the pop, keeps a tetrahedron from entering the stack twice
      // through different neighbours.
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
  // Returns the first listed tetrahedron that has a, b and c among its vertices. iface is the
  // local position of its remaining vertex: for tetrahedron (7, 4, 9, 2) and face 4, 9, 2 it is 1.
  // On failure the result is 0 and iface is left unchanged.
  const int s = counter.fresh();
  pstamp[a] = pstamp[b] = pstamp[c] = s;
  for (int i = 1; i <= n; ++i) {
    const int t = list[i];
    // Entries can be negated in the list or have a non-positive first vertex in intmat; either
    // kind is passed over before its vertices index pstamp.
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
  // Maps a pair of local vertices to the local edge number, with zeros on the diagonal. In
  // tetrahedron (7, 4, 9, 2), edge 4-2 joins local vertices 2 and 4, so row 2, column 4 gives edge
  // 5.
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

// ---------------------------------------------------------------------------------------------
// The layer interface inside a set of tetrahedra

namespace {

// Appends interface face (a, b, c) found through t with code -k: its number, 0 past mitfa (the
// message `full` with mitfa once, ierr kItfFull).
int add_itface(int mitfa, int& nitface, Cols<int> itfa, Vec1<int> itcod, int a, int b, int c, int t, int k,
               std::string_view full, int& ierr) {
  // The message appears once because ierr is still 0 at the first overflow only. Later faces are
  // dropped silently while ierr stays set, so callers must treat the list as truncated.
  if (nitface >= mitfa) {
    if (ierr == 0) kprint(full, mitfa);
    ierr = kItfFull;
    return 0;
  }
  const int n = ++nitface;
  itfa(1, n) = a, itfa(2, n) = b, itfa(3, n) = c, itfa(4, n) = t;
  // The negative code records the local face k and also means that the face is not yet selected.
  // creablcavity_ reads k back from it, or replaces it with 1 to select the face.
  itcod[n] = -k;
  return n;
}

// The interface faces of tetrahedron t: fn(a, b, c, k) for each; wall triangles of an uncoloured t
// only when `wall_ok` accepts their sorted triple.
template <class Wall, class Face>
void itfaces_of(const LayerItfMesh& m, int t, Wall wall_ok, Face fn) {
  const bool coloured = m.coltet[t] >= 1;
  for (int k = 1; k <= 4; ++k) {
    const int nb = m.esuel(k, t);
    const int a = m.intmat(kTetFace[k - 1][0], t), b = m.intmat(kTetFace[k - 1][1], t), c = m.intmat(kTetFace[k - 1][2], t);
    if (!coloured) {
      // A negative neighbour is minus the number of a boundary triangle, whose surface reference
      // decides through wall whether it belongs to the layer wall.
      if (nb >= 0 || m.wall[m.lfasu[-nb]] != 1) continue;
      int s1 = a, s2 = b, s3 = c;
      sortifo3_(s1, s2, s3);
      if (wall_ok(s1, s2, s3)) fn(a, b, c, k);
    } else if (nb > 0 && m.coltet[nb] == 0) {
      // Swapping two vertices orients the face as seen from the uncoloured neighbour, matching the
      // wall triangles taken from uncoloured tetrahedra. The front between coloured and uncoloured
      // is reported from the coloured side only, so it is not entered twice.
      fn(a, c, b, k);
    }
  }
}

}  // namespace

void getblinter0_(const LayerItfMesh& m, int nset, Vec1<const int> set, int mitfa, int& nitface, Cols<int> itfa,
                  Vec1<int> itcod, int& ierr) {
  // Takes wall triangles without comparing them with the base faces, and builds no edge table.
  nitface = 0, ierr = 0;
  for (int i = 1; i <= nset; ++i) {
    const int t = set[i];
    if (t <= 0) continue;
    itfaces_of(m, t, [](int, int, int) { return true; }, [&](int a, int b, int c, int k) {
      add_itface(mitfa, nitface, itfa, itcod, a, b, c, t, k, "  ## ERROR: GETBLINTER0: INCREASE MITFA ", ierr);
    });
  }
}

void getblinter_(int debug, const LayerItfMesh& m, int nset, Vec1<const int> set, const Hsh64Tab& basefa, int mitfa,
                 int& nitface, Cols<int> itfa, Vec1<int> itcod, Hsh64Tab& edges, Cols<int> links, int& ierr) {
  // Collects the interface faces and, through an edge table, which faces meet at an edge. A wall
  // triangle counts only if its sorted triple is in basefa; faces between coloured and uncoloured
  // tetrahedra need no such entry.
  nitface = 0, ierr = 0;
  edges.clear();
  auto is_base = [&](int s1, int s2, int s3) {
    int info = 0;
    inhshifo64_(basefa.occ, basefa.head, basefa.mhash, basefa.nrec, basefa.rec(), s1, s2, s3, info);
    return info != 0;
  };
  for (int i = 1; i <= nset; ++i) {
    const int t = set[i];
    if (t <= 0) continue;
    itfaces_of(m, t, is_base, [&](int a, int b, int c, int k) {
      const int n = add_itface(mitfa, nitface, itfa, itcod, a, b, c, t, k, "  ## ERROR: GETBLINTER: INCREASE MITFA ",
                               ierr);
      if (n == 0) return;
      const int v[3] = {a, b, c};
      static constexpr int kEd[3][2] = {{1, 2}, {0, 2}, {0, 1}};  // (2,3), (1,3), (1,2)
      for (const auto& e : kEd) {
        // Sorting the ends makes the two faces at an edge produce the same key although they may
        // run along it in opposite directions.
        const int p = std::min(v[e[0]], v[e[1]]), q = std::max(v[e[0]], v[e[1]]);
        int r = 0;
        addhsh64_(edges.occ, edges.head, edges.mhash, edges.nrec, edges.rec(), p, q, t, r);
        if (r == 0) continue;
        // The first face at edge record r goes to links(1, r) and a later one to links(2, r). A
        // third face overwrites the second, so the pair is complete and unambiguous only when the
        // count in row 4 is exactly 2.
        links(edges.rec()(4, r) == 1 ? 1 : 2, r) = n;
      }
    });
  }
  if (debug == 1)
    for (int r = 1; r <= std::min(edges.nrec, edges.mhash); ++r)
      kprint(" edge ", edges.rec()(1, r), edges.rec()(2, r), edges.rec()(3, r), edges.rec()(4, r));
}

void getbasedg_(int ld, int nlnor, Cols<const int> lnor, int a, int b, Vec1<const int> vnor, int mp, int& n1, int* l1,
                int& n2, int* l2, int& ierr) {
  // Expands both ends of an edge: an end with a normal gets the list from normalverlst_, any other
  // end stands for itself. l1 and l2 must each have room for mp entries.
  ierr = 0;
  const int v[2] = {a, b};
  int* n[2] = {&n1, &n2};
  int* l[2] = {l1, l2};
  for (int i = 0; i < 2; ++i) {
    if (vnor[v[i]] >= 1) {
      normalverlst_(ld, nlnor, lnor, vnor[v[i]], mp, *n[i], l[i], ierr);
      if (ierr != 0) return;
    } else {
      *n[i] = 1, l[i][0] = v[i];
    }
  }
}

void isinterfa_(int ld, int nlnor, Cols<const int> lnor, int a, int b, int c, Vec1<const int> vnor, int stamp,
                Vec1<const int> pstamp, const Hsh64Tab& edges, const Hsh64Tab& faces, int& ierr, int& ires) {
  constexpr int kMp = 100;
  // Checks a triangle by replacing its corners with their lists of points and testing the
  // combinations against the tables. ires is 1 when nothing is missing, 0 when a marked edge or
  // face is absent, and 3 when a combination collapses to one point. The first deciding
  // combination ends the search; ires means nothing if ierr is set.
  ires = 1, ierr = 0;
  const int v[3] = {a, b, c};
  std::array<std::array<int, kMp>, 3> img;
  int n[3] = {};
  static const char* const kNames[3][2] = {{" ip1 ", " np1 "}, {" ip2 ", " np2 "}, {" ip3 ", " np3 "}};
  for (int i = 0; i < 3; ++i) {
    if (vnor[v[i]] >= 1) {
      normalverlst_(ld, nlnor, lnor, vnor[v[i]], kMp, n[i], img[std::size_t(i)].data(), ierr);
      if (ierr != 0) return;
    } else {
      n[i] = 1, img[std::size_t(i)][0] = v[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    KLine line;
    line.text(kNames[i][0]);
    line.integer(v[i]);
    line.text(kNames[i][1]);
    line.integer(n[i]);
    line.text(" list ");
    for (int j = 0; j < n[i]; ++j) line.integer(img[std::size_t(i)][std::size_t(j)]);
    line.flush_line();
  }
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k) {
        int s1 = img[0][std::size_t(i)], s2 = img[1][std::size_t(j)], s3 = img[2][std::size_t(k)];
        sortifo3_(s1, s2, s3);
        kprint(" checking ", s1, s2, s3);
        // After sorting, equal first and last values mean that all three are equal.
        if (s1 == s3) {
          ires = 3;
          return;
        }
        if (s1 == s2 || s2 == s3) {
          // With two values equal, the smallest and largest are the ends of the remaining edge:
          // both (4, 4, 9) and (4, 9, 9) give edge 4-9. Combinations with an unmarked point are
          // skipped, not counted as missing.
          const int p = s1, q = s3;
          if (pstamp[p] != stamp || pstamp[q] != stamp) continue;
          int r = 0;
          inhsh64_(edges.occ, edges.head, edges.mhash, edges.nrec, edges.rec(), p, q, r);
          kprint(" checking edge ", p, q, r);
          if (r == 0) {
            ires = 0;
            return;
          }
        } else {
          if (pstamp[s1] != stamp || pstamp[s2] != stamp || pstamp[s3] != stamp) continue;
          int info = 0;
          inhshifo64_(faces.occ, faces.head, faces.mhash, faces.nrec, faces.rec(), s1, s2, s3, info);
          kprint(" checking face ", s1, s2, s3, info);
          if (info == 0) {
            ires = 0;
            return;
          }
        }
      }
}

int noripnxt_(Vec1<const int> mark, Cols<const int> lnor, int inor, int def) {
  // The point in row 3 of the normal replaces def only if it is positive and marked. An absent
  // normal, an absent point and an unmarked point all fall back to def.
  if (inor < 1) return def;
  const int p = lnor(3, inor);
  return p > 0 && mark[p] != 0 ? p : def;
}

void debug_wedg_seq_(msh& m, int& n, int* list, int ld, int nlnor, Cols<int> lnor, Vec1<const int> prio, int nsrc,
                     Vec1<const int> src, int& ierr) {
  static constexpr int kPick[10] = {1, 2, 17, 450, 13, 9, 12, 513, 470, 459};
  ierr = 0;
  // The largest index in kPick is 513, so a shorter source list would be read past its end. The
  // test comes before any table or normal is changed.
  if (nsrc < 513) {
    kprint("  ## ERROR: DEBUG_WEDG_SEQ: SOURCE LIST SHORTER THAN 513 ", nsrc);
    ierr = 1;
    return;
  }
  static constexpr int kBefore[8][2] = {{10, 102}, {10, 13}, {10, 9}, {10, 8}, {11, 8}, {11, 10}, {11, 11}, {11, 105}};
  static constexpr int kAfter[4][2] = {{74, 108}, {74, 109}, {71, 103}, {71, 109}};
  int e = 0;
  // Replays a fixed sequence whose order matters: mergenormal_ changes lnor between the two groups
  // of insertions. list must have room for ten entries.
  for (const auto& pr : kBefore) am_hshadfa_(m, pr[0], pr[1], e);
  mergenormal_(0, 0, 0, ld, nlnor, lnor, prio, 70, 10);
  mergenormal_(0, 0, 0, ld, nlnor, lnor, prio, 2, 1);
  for (const auto& pr : kAfter) am_hshadfa_(m, pr[0], pr[1], e);
  n = 10;
  for (int i = 0; i < 10; ++i) list[i] = src[kPick[i]];
}

// ---------------------------------------------------------------------------------------------
// The cavity of a multi-normal point

namespace {

void seeds_line(const BlCavity& c) {
  KLine p;
  p.text("  POINT(s)  ");
  for (int i = 0; i < c.npoil; ++i) p.integer(c.lpoil[i]);
  p.flush_line();
  KLine q;
  q.text(" NORMAL(S) ");
  for (int i = 0; i < c.npoil; ++i) q.integer(c.lnors[i]);
  q.flush_line();
}

// 6V of (a, b, c, apex) and the flag of voltetloc3_.
void apex_volume(Cols<const double> coord, int a, int b, int c, int apex, double& vol, int& flag) {
  const int tet[4] = {a, b, c, apex};
  double v[1] = {0.0}, hlast = 0.0;
  int nneg = 0;
  voltetloc3_(1, 1, Cols<const int>(tet, 4), coord, Vec1<double>(v), flag, nneg, hlast, -1.0);
  vol = v[0];
}

// The visibility test of face f from the apex: false after its lines.
bool sees(const BlCavity& c, int f, int apex) {
  double vol = 0.0;
  int flag = 0;
  apex_volume(c.m.coord, c.itfa(1, f), c.itfa(2, f), c.itfa(3, f), apex, vol, flag);
  // Both conditions are required: a positive volume with a nonzero flag still counts as not
  // visible.
  if (vol > 0.0 && flag == 0) return true;
  kprint(" creablcavity: face  ", c.itfa(1, f), c.itfa(2, f), c.itfa(3, f));
  kprint(" volum ", vol, " iroff ", flag);
  return false;
}

}  // namespace

void creablcavity_(BlCavity& c, int& ierro) {
  // Computes the tetrahedra and wall triangles of the cavity into c.lesup and c.lfsup. The caller
  // must have set the seed points with their normals and the base faces and edges. ierro is 10
  // when a front face is not visible from the apex and 100 when the ends of an edge cannot be
  // expanded; other failures pass on the helper's code or 1.
  if (c.npoil < 1) {
    ierro = 1;
    kprint("  ## ERROR: CREABLCAVITY: ERROR NPOIL ", c.npoil);
    return;
  }
  ierro = 0;
  const LayerItfMesh& m = c.m;
  StampCounter& counter = *c.counter;
  // 2. the search region
  std::array<int, kCavRegion + 1> region{}, rpos{};
  int nreg = 0, ierr = 0;
  const int ip0 = c.lpoil[0], germ0 = m.base[ip0];
  ball3_(m.intmat, m.esuel, c.tstamp, counter, ip0, germ0, kCavRegion, nreg, Vec1<int>(region.data()),
         Vec1<int>(rpos.data()), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: CREABLCAVITY: BALL3 FAILS , POINT ", ip0);
    if (germ0 >= 1)
      kprint("  IELEM ", germ0, m.intmat(1, germ0), m.intmat(2, germ0), m.intmat(3, germ0), m.intmat(4, germ0));
    else
      kprint("  IELEM ", germ0);
    stop_gen_();
  }
  // The balls of the remaining seeds are merged into the same region. A failure is only reported
  // here, and the work goes on with what was gathered.
  for (int i = 1; i < c.npoil; ++i) {
    const int p = c.lpoil[i];
    addbaltet_(p, m.base[p], m.intmat, m.esuel, counter, c.tstamp, kCavRegion, nreg, Vec1<int>(region.data()), ierr);
    if (ierr != 0) {
      kline("  ## ERROR: CREABLCAVITY: ADDBALTET FAILS");
      kprint("  POINT ", p);
    }
  }
  // All visibility tests use one apex, the point in row 3 of the first seed's normal.
  const int apex = c.lnor(3, c.lnors[0]);
  // reg is a one-based view of region, not a copy. The entries negated by the filter below are
  // therefore seen as removed by getblinter_.
  const Vec1<const int> reg(region.data());
  // 3. the preview of the whole region
  if (c.debug == 1) {
    // The preview uses itfa and itcod as scratch space; the real extraction later restarts from
    // face 0 and overwrites them.
    int n0 = 0, e0 = 0;
    getblinter0_(m, nreg, reg, c.mitfa, n0, c.itfa, c.itcod, e0);
    for (int k = 0; k < c.nbfa; ++k) {
      const int f = c.lbfa[k];
      kprint(" base face ", m.bface(1, f), m.bface(2, f), m.bface(3, f), m.bface(4, f));
    }
    for (int f = 1; f <= n0; ++f) {
      kprint(" inter-face ", c.itfa(1, f), c.itfa(2, f), c.itfa(3, f), c.itfa(4, f));
      double vol = 0.0;
      int flag = 0;
      apex_volume(m.coord, c.itfa(1, f), c.itfa(2, f), c.itfa(3, f), apex, vol, flag);
      kprint(" volum ", vol, " iroff ", flag);
    }
  }
  // 4. marks and tables
  const int mk = counter.fresh();
  Hsh64Tab basefa, based, itfed;
  for (int k = 1; k <= c.nbfa; ++k) {
    const int f = c.lbfa[k - 1];
    int s[3] = {m.bface(1, f), m.bface(2, f), m.bface(3, f)};
    for (int v : s) c.pstamp[v] = mk;
    sortifo3_(s[0], s[1], s[2]);
    int r = 0;
    // The face number f is stored as info. Being a positive index, it satisfies the nonzero test
    // by which getblinter_ recognises a base face.
    addhifo64nchk_(basefa.occ, basefa.head, basefa.mhash, basefa.nrec, basefa.rec(), s[0], s[1], s[2], f, r);
    for (int j = 1; j <= 3; ++j) {
      const int inor = c.cornor(j, f);
      if (inor < 1 || inor > c.nlnor) {
        kprint("  ## ERROR : NORMAL INOR > NLNOR ", inor, c.nlnor);
        continue;
      }
      const int q = c.lnor(3, inor);
      // Points in row 3 of the corner normals are marked along with the corners, provided they
      // have a base tetrahedron. The filter can then accept edges between such points too.
      if (q > 0 && m.base[q] != 0) c.pstamp[q] = mk;
    }
  }
  for (int k = 1; k <= c.nbed; ++k) {
    int r = 0;
    // The pair is stored as given, while base_edge looks it up with the smaller end first. The
    // entries of lbed must therefore already be in ascending order within a pair.
    addhsh64nchk_(based.occ, based.head, based.mhash, based.nrec, based.rec(), c.lbed[2 * (k - 1)],
                  c.lbed[2 * (k - 1) + 1], k, r);
  }
  auto base_edge = [&](int p, int q) {
    int r = 0;
    inhsh64_(based.occ, based.head, based.mhash, based.nrec, based.rec(), std::min(p, q), std::max(p, q), r);
    return r;
  };
  // 5. the filter
  static constexpr int kEdges[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int i = 1; i <= nreg; ++i) {
    const int t = region[std::size_t(i - 1)];
    if (t <= 0) continue;
    int ns = 0;
    for (int k = 1; k <= 4; ++k) ns += c.pstamp[m.intmat(k, t)] == mk;
    bool keep = false;
    // A tetrahedron stays in the region only if one of its edges is a base edge. Counting marked
    // vertices first avoids table searches where fewer than two could match; two marked vertices
    // alone are not enough, since they need not form a base edge.
    if (ns >= 2)
      for (const auto& e : kEdges) {
        const int p = m.intmat(e[0], t), q = m.intmat(e[1], t);
        if (c.pstamp[p] == mk && c.pstamp[q] == mk && base_edge(p, q) != 0) {
          keep = true;
          break;
        }
      }
    if (keep)
      c.tstamp[t] = mk;
    else
      region[std::size_t(i - 1)] = -t;
  }
  // 6. the interface
  std::array<int, 2 * kHsh64Mhash> links{};
  getblinter_(c.debug, m, nreg, reg, basefa, c.mitfa, c.nitface, c.itfa, c.itcod, itfed, Cols<int>(links.data(), 2),
              ierr);
  if (ierr != 0) {  // nothing from a truncated front
    kline("  ## ERROR: CREABLCAVITY: INTERFACE FACES BEYOND MITFA ");
    seeds_line(c);
    ierro = ierr;
    return;
  }
  if (c.debug == 1) {
    kprint(" nitface ", c.nitface);
    if (!gmfwrtmshballcolnor_("ballsearch.meshb", 3, m.npoin, m.coord, m.intmat, nreg, reg, m.coltet, ip0, apex))
      gmf_debug_unwritten("ballsearch.meshb");
    kprint(" ip ", ip0, " nesup after => ", nreg);
  }
  std::array<int, kCavRegion + 1> cav{};
  int ncav = 0;
  // cav is a local array sized by kCavRegion, so the caller's larger limit must not be passed on
  // to the shell search.
  const int mesul = std::min(c.mesul, kCavRegion);
  if (c.nitface == 1) {  // 7. one face
    const int g = c.itfa(4, 1);
    if (g <= 0) {
      kline("  ## ERROR: CREABLCAVITY: CANNOT FIND INITIAL CAVITY ");
      seeds_line(c);
      ierro = 1;
      return;
    }
    // A single face has no second face to share an edge with, so its own tetrahedron starts the
    // cavity. If that one is coloured and icolc is 1, the neighbour across the face is used
    // instead: a code of -3 leads to the neighbour across local face 3.
    int t = g;
    if (m.coltet[g] != 0 && c.icolc == 1) {
      t = m.esuel(-c.itcod[1], g);
      if (t <= 0 || m.coltet[t] != 0) {
        kline("  ## ERROR: CREABLCAVITY: INTIAL TET CONTRAINED ");
        kline("  NEIGBORS IS A BDRY FACE ");
        seeds_line(c);
        ierro = 1;
        return;
      }
    }
    cav[std::size_t(ncav++)] = t;
    if (!sees(c, 1, apex)) {
      ierro = 10;
      return;
    }
  } else {  // 8. the shells of the interface edges over base edges
    std::array<int, kCavMp> l1{}, l2{};
    for (int r = 1; r <= std::min(itfed.nrec, itfed.mhash); ++r) {
      const Cols<const int> rec = itfed.rec();
      // Only an edge shared by exactly two interface faces is used, because links then names both.
      // An empty interface also takes this branch and adds nothing.
      if (rec(4, r) != 2) continue;
      ierro = 0;
      int n1 = 0, n2 = 0;
      getbasedg_(c.ld, c.nlnor, c.lnor, rec(1, r), rec(2, r), c.vnor, kCavMp, n1, l1.data(), n2, l2.data(), ierr);
      if (ierr != 0) {
        ierro = 100;
        return;
      }
      // The ends of the interface edge may be points belonging to normals, so their expanded lists
      // are searched for a pair that is a base edge. The search stops at the first hit, and equal
      // points are skipped because they form no edge.
      int found = 0, pa = 0, pb = 0;
      for (int i = 0; i < n1 && found == 0; ++i)
        for (int j = 0; j < n2 && found == 0; ++j)
          if (l1[std::size_t(i)] != l2[std::size_t(j)] && (found = base_edge(l1[std::size_t(i)], l2[std::size_t(j)])) != 0)
            pa = l1[std::size_t(i)], pb = l2[std::size_t(j)];
      if (found == 0) continue;
      if (c.debug == 1) {
        kprint(" edge   ", rec(1, r), rec(2, r));
        kprint(" base   ", pa, pb);
        kprint(" exist ", found);
      }
      // In zero-based storage, entries 2(r - 1) and 2(r - 1) + 1 are the two faces of record r;
      // for r = 3 these are entries 4 and 5. A positive code protects a face from being dropped
      // after the loop.
      c.itcod[links[std::size_t(2 * (r - 1))]] = 1;
      c.itcod[links[std::size_t(2 * (r - 1) + 1)]] = 1;
      addshltet3_(rec(1, r), rec(2, r), rec(3, r), m.intmat, m.esuel, counter, c.tstamp, mesul, ncav,
                  Vec1<int>(cav.data()), ierr);
      if (ierr != 0) {
        kline("  ## ERROR: CREABLCAVITY: ADDSHLTET2 FAILS ");
        ierro = ierr;
        return;
      }
    }
    // This runs after all edges because a face may be selected by any one of them. Faces still
    // holding a negative code are voided by a zero first vertex, and only the selected ones must
    // be visible from the apex.
    for (int f = 1; f <= c.nitface; ++f) {
      if (c.itcod[f] < 1) {
        c.itfa(1, f) = 0;
        continue;
      }
      if (!sees(c, f, apex)) {
        ierro = 10;
        return;
      }
    }
    if (c.debug == 1) {
      std::vector<int> tris, refs;
      for (int f = 1; f <= c.nitface; ++f)
        if (c.itfa(1, f) > 0) tris.insert(tris.end(), {c.itfa(1, f), c.itfa(2, f), c.itfa(3, f), 0}), refs.push_back(c.itcod[f]);
      if (!gmfwrtmshsurfref_("interface.meshb", 3, m.npoin, int(refs.size()), m.coord, Cols<const int>(tris.data(), 4),
                             Vec1<const int>(refs.data())))
        gmf_debug_unwritten("interface.meshb");
    }
  }
  // 10. the coloured tetrahedra
  if (c.icolc == 1) {
    // take(2) reserves two consecutive stamps, and remcoltet_ receives the value just below the
    // first of them.
    int st = counter.take(2) - 1;
    remcoltet_(m.esuel, st, c.tstamp, m.coltet, ncav, Vec1<int>(cav.data()), ierr);
    if (ierr != 0) {
      kline("  ## ERROR: CREABLCAVITY: REMCOLTET FAILS ");
      seeds_line(c);
      ierro = ierr;
      return;
    }
  }
  // 11. the output
  c.nesup = 0, c.nfsup = 0;
  // Only positive entries are copied, which closes any gaps. The wall triangles are collected
  // afterwards, so they belong to the tetrahedra that remain.
  for (int i = 0; i < ncav; ++i)
    if (cav[std::size_t(i)] > 0) c.lesup[++c.nesup] = cav[std::size_t(i)];
  for (int i = 1; i <= c.nesup; ++i)
    for (int k = 1; k <= 4; ++k) {
      const int nb = m.esuel(k, c.lesup[i]);
      if (nb >= 0) continue;
      if (c.nfsup >= c.mfsup) {
        kprint("  ## ERROR: CREABLCAVITY: INCREASE MFSUP ", c.mfsup);
        kline("  RE-COMPILATION NEEDED ");
        stop_gen_();
      }
      c.lfsup[++c.nfsup] = -nb;
    }
}

void redublgerm_(BlCavity& c, int ip, int inor, int npoi1, Cols<const int> fsufa, Vec1<const int> lpoib,
                 Vec1<const int> fbase, Vec1<int> fstamp, int& ierro) {
  std::array<int, kCavMpoil> lpoil{}, lnors{};
  int npoil = 0;
  // Runs creablcavity_ for one normal of ip after collecting its seed points and the surface faces
  // around ip. The base edges in c.nbed and c.lbed are not set here and must be ready beforehand.
  // A failed step skips the following ones, and its code is returned in ierro.
  findnorpoin_(c.ld, c.nlnor, c.lnor, inor, kCavMpoil, npoil, lpoil.data(), lnors.data(), ierro);
  std::array<int, kBlGermBall + 1> fsup{}, fpos{};
  int nfsup = 0;
  if (ierro == 0) {
    // lpoib turns the volume point into its surface index, which selects the starting face for
    // ballfr_. A point without a surface index passes 0.
    const int fb = lpoib[ip] > 0 ? fbase[lpoib[ip]] : 0;
    ballfr_(c.m.bface, fsufa, fstamp, *c.counter, ip, fb, kBlGermBall, nfsup, Vec1<int>(fsup.data()),
            Vec1<int>(fpos.data()), ierro);
    if (ierro != 0) kprint("  ## ERROR: REDUBLGERM: BALLFR FAILS FOR ", ip, " FROM FACE ", fb);
  }
  if (ierro == 0) {
    if (c.debug == 1) {
      kline(" **************************************");
      kprint(" redublgerm : ip ", ip, " normal ", inor, " npoi1 ", npoi1);
      for (int k = 0; k < c.nbed; ++k) kprint(" edge ", c.lbed[2 * k], c.lbed[2 * k + 1]);
      if (!gmfwrtmshballfrbl_("ballfr.meshb", 3, c.m.npoin, c.m.nface, c.m.coord, c.m.bface, c.m.lfasu, nfsup,
                              Vec1<const int>(fsup.data()), 0, 0))
        gmf_debug_unwritten("ballfr.meshb");
    }
    c.npoil = npoil, c.lpoil = lpoil.data(), c.lnors = lnors.data();
    c.nbfa = nfsup, c.lbfa = fsup.data();
    creablcavity_(c, ierro);
    if (c.debug == 1) {
      if (!gmfwrtmshballcol_("balldbg_out.mesh", 3, c.m.npoin, c.m.coord, c.m.intmat, c.nesup,
                             Vec1<const int>(c.lesup.data()), c.m.coltet))
        gmf_debug_unwritten("balldbg_out.mesh");
      kprint(" nesup after => ", c.nesup);
      kline(" ******************************");
    }
    // These pointers lead to arrays local to this call, so they must not survive it. The counts
    // keep their values and must not be used with the null pointers.
    c.lpoil = c.lnors = c.lbfa = nullptr;
  }
  if (c.debug == 1) {
    kprint(" leaving redublgerm: ierro ", ierro, " point ", ip, " normal ", inor);
    bystep_();
  }
}

// ---------------------------------------------------------------------------------------------
// Interface faces around a multi-normal point and the cavity of each normal

namespace {

void ball_or_stop(const LayerItfMesh& m, StampCounter& counter, Vec1<int> tstamp, int ip, int germ, int mball,
                  int& nball, Vec1<int> ball, Vec1<int> pos) {
  int ierr = 0;
  ball3_(m.intmat, m.esuel, tstamp, counter, ip, germ, mball, nball, ball, pos, ierr);
  if (ierr == 0) return;
  kprint("  ## ERROR: BALL3 FAILS IN BLINTERFACE, POINT ", ip);
  if (germ >= 1)
    kprint("  IELEM ", germ, "=", m.intmat(1, germ), m.intmat(2, germ), m.intmat(3, germ), m.intmat(4, germ));
  else
    kprint("  IELEM ", germ);
  stop_gen_();
}

}  // namespace

void blinterface_(int limit, const LayerItfMesh& m, StampCounter& counter, Vec1<int> tstamp, int ip, int germ,
                  int nnor, const int* lnors, Cols<const double> blnor, int mball, int& nball, Vec1<int> ball,
                  Vec1<int> pos, BlItfFaces& f, int& ierr) {
  ierr = 0;
  // Lists the front faces that touch ip, links them across shared edges and gives each the normal
  // it sees best. Row 4 of itfa is a positive tetrahedron or minus a wall triangle, and row 4 of
  // itfv is the local face, 0 for a wall triangle.
  ball_or_stop(m, counter, tstamp, ip, germ, mball, nball, ball, pos);
  f.nitface = 0;
  auto add = [&](int a, int b, int c, int w4, int k) {
    if (f.nitface >= f.mitfa) {
      if (ierr == 0) {
        kprint("  ## ERROR: BLINTERFACE: INCREASE MITFA ", f.mitfa);
        kline("  RE-COMPILATION NEEDED ");
      }
      ierr = kItfFull;
      return;
    }
    const int n = ++f.nitface;
    f.itfa(1, n) = a, f.itfa(2, n) = b, f.itfa(3, n) = c, f.itfa(4, n) = w4;
    f.itfv(4, n) = k;
    const int v[3] = {a, b, c};
    for (int i = 1; i <= 3; ++i) {
      const int p = v[kTriEdge[i - 1][0] - 1], q = v[kTriEdge[i - 1][1] - 1];
      f.itfv(i, n) = 0;
      // Earlier faces are searched for the same edge in either direction, and the link is written
      // on both sides: itfv(i, n) = j and itfv(e, j) = n. A zero means that no neighbour is known.
      // A nonzero entry already present shows a further face at that edge and triggers the
      // warning.
      for (int j = 1; j < n && f.itfv(i, n) == 0; ++j)
        for (int e = 1; e <= 3; ++e) {
          const int r = f.itfa(kTriEdge[e - 1][0], j), s = f.itfa(kTriEdge[e - 1][1], j);
          if (!((r == p && s == q) || (r == q && s == p))) continue;
          f.itfv(i, n) = j;
          if (f.itfv(e, j) != 0) kline("  ## WARNING : NOT MANIFOLD INTERFACE ");
          f.itfv(e, j) = n;
          break;
        }
    }
    f.itfx[n] = 0, f.itfn[n] = 0;
    gnorfa_out_(0, m.coord, a, b, c, &f.itnr(1, n));  // an outward wall triangle: into the domain
  };
  for (int j = 1; j <= nball && ierr == 0; ++j) {
    const int w = ball[j], l = pos[j];
    for (int k = 1; k <= 4; ++k) {
      // pos gives the place of ip in the tetrahedron, and the face with that number lies opposite
      // ip. It does not contain the point and is not part of the front around it.
      if (k == l) continue;
      const int nb = m.esuel(k, w);
      if (nb < 0) {
        const int tri = -nb;
        if (m.wall[m.lfasu[tri]] == 1) add(m.bface(1, tri), m.bface(2, tri), m.bface(3, tri), -tri, 0);
      } else if (nb > 0 && m.coltet[nb] != 0 && m.coltet[nb] != m.coltet[w] && m.coltet[nb] < limit) {
        add(m.intmat(kTetFace[k - 1][0], w), m.intmat(kTetFace[k - 1][1], w), m.intmat(kTetFace[k - 1][2], w), w, k);
      }
    }
  }
  if (ierr != 0) return;
  for (int n = 1; n <= f.nitface; ++n) {
    // The starting value is also the threshold: a normal must exceed a dot product of 0.1 to be
    // assigned. Products 0.05, 0.6 and 0.8 select the third normal; a tie keeps the earlier one.
    // If none qualifies, itfn stays 0 and itdot holds 0.1.
    double best = 0.1;
    f.itfn[n] = 0;
    for (int i = 0; i < nnor; ++i) {
      const double* v = &blnor(1, lnors[i]);
      const double d = f.itnr(1, n) * v[0] + f.itnr(2, n) * v[1] + f.itnr(3, n) * v[2];
      if (d > best) best = d, f.itfn[n] = lnors[i];
    }
    f.itdot[n] = best;
    if (f.itfn[n] == 0) {
      kline("  ## WARNING: A FACE WITH NO VISIBILITY ");
      kprint(" FACE ", f.itfa(1, n), f.itfa(2, n), f.itfa(3, n));
      kprint(" DOT-MAX ", best);
      kline("  => CHECK ! ");
    }
  }
}

void blassignface_(const LayerItfMesh& m, StampCounter& counter, Vec1<int> tstamp, int ip, int inor,
                   const BlItfFaces& f, int mesul, int& nesup, Vec1<int> lesup, int& flag) {
  nesup = 0, flag = 0;
  std::array<int, kBlGermBall + 1> ball{}, pos{};
  int nball = 0;
  ball_or_stop(m, counter, tstamp, ip, m.base[ip], kBlGermBall, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()));
  flag = 1;
  // The ball is built first because it uses the same stamps; s then marks what has been appended
  // to lesup. A full list makes append ignore further tetrahedra without setting an error.
  const int s = counter.fresh();
  auto append = [&](int t, int room) {
    if (t <= 0 || tstamp[t] == s || nesup >= room) return;
    tstamp[t] = s;
    lesup[++nesup] = t;
  };
  for (int n = 1; n <= f.nitface; ++n) {
    if (f.itfn[n] != inor) continue;
    const int w4 = f.itfa(4, n);
    if (w4 < 0) {
      append(m.bface(4, -w4), mesul - 1);
    } else {
      append(w4, mesul);
      // For a face between tetrahedra both sides are taken. The neighbour is found through the
      // local face number kept in itfv(4, n).
      if (w4 > 0 && f.itfv(4, n) >= 1) append(m.esuel(f.itfv(4, n), w4), mesul);
    }
  }
  for (int l = 1; l <= f.nitface; ++l) {
    if (f.itfn[l] != inor) continue;
    for (int e = 1; e <= 3; ++e) {
      const int n = f.itfv(e, l);
      // The links are symmetric, so n > l handles a pair of adjacent faces once and also rejects a
      // missing neighbour, which is 0. Both faces must belong to this normal.
      if (n <= l || f.itfn[n] != inor) continue;
      const int a = f.itfa(kTriEdge[e - 1][0], l), b = f.itfa(kTriEdge[e - 1][1], l);
      int germ = 0;
      // The shell search needs a starting tetrahedron that contains both ends of the edge. Both
      // faces touch ip, so their common edge does too, and the ball of ip is the place to look.
      for (int j = 0; j < nball && germ == 0; ++j) {
        const int t = ball[std::size_t(j)];
        int hit = 0;
        for (int k = 1; k <= 4; ++k) hit += m.intmat(k, t) == a || m.intmat(k, t) == b;
        if (hit == 2) germ = t;
      }
      if (germ == 0) continue;
      int ierr = 0;
      addshltetx_(a, b, 0, Vec1<const int>(), germ, "  ## ERROR: ADDSHLTET: INCREASE MESUL ", m.intmat, m.esuel,
                  counter, tstamp, mesul, nesup, lesup, ierr);
    }
  }
}

void revalnor0_(Cols<const double> coord, Cols<const int> bface, int nface, const int* lface, int isym,
                const BlSymPlanes* sym, double* nor, double& qual, int& ifail) {
  constexpr int kMnor = 512, kMsym = 100;
  ifail = 1;
  // Too many faces would overrun the direction array, so the call returns with ifail at 1 and
  // leaves nor and qual untouched.
  if (nface > kMnor) return;
  std::array<double, 3 * (kMnor + kMsym)> dirs{};
  for (int i = 0; i < nface; ++i) {
    const int f = lface[i];
    gnorfa_out_(0, coord, bface(1, f), bface(2, f), bface(3, f), &dirs[3 * std::size_t(i)]);
  }
  int ndir = nface;
  // Symmetry-plane directions are appended after those of the faces. They influence the computed
  // normal, but the quality loop below leaves them out.
  if (isym != 0 && sym != nullptr && sym->t != nullptr) {
    int is = 0, nsym = 0;
    std::array<int, kMsym> symref{}, symtri{};
    std::array<double, 3 * kMsym> symnor{};
    am_symplane_(coord, sym->nface, bface, sym->fsufa, sym->lfasu, sym->nref, sym->iblref, *sym->t, sym->p, sym->fb,
                 kMnor + kMsym, ndir, dirs.data(), is, kMsym, nsym, symref.data(), symtri.data(), symnor.data());
  }
  double d[3] = {};
  mstnrmal_(Cols<const double>(dirs.data(), 3), ndir, d, ifail);
  for (int k = 0; k < 3; ++k) nor[k] = d[k];
  if (ifail != 0) {
    qual = -1.0;
    return;
  }
  qual = 1.0;
  // Quality is the smallest dot product between the normal and a face direction, capped at 1:
  // products 0.9 and 0.7 give 0.7. A failed computation gives -1 instead, although nor has then
  // been overwritten already.
  for (int i = 0; i < nface; ++i)
    qual = std::min(qual, d[0] * dirs[3 * std::size_t(i)] + d[1] * dirs[3 * std::size_t(i) + 1] + d[2] * dirs[3 * std::size_t(i) + 2]);
}

void prtbase_(Cols<const int> intmat, int germ, int ip) {
  if (germ > 0)
    kprint("point ", ip, " base ", germ, "=", intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ));
  else
    kprint("point ", ip, " base ", germ);
}

void updatebasemulti_(int mark, int mode, int nelem0, int nelem, int nface0, int nface, int nlist,
                      Cols<const int> faces, Vec1<const int> lpoib, Vec1<int> base, Vec1<int> fbase,
                      Cols<const int> intmat, Vec1<int> tmark, Cols<const int> bface, Vec1<int> colfac,
                      StampCounter& counter, Vec1<int> pstamp) {
  BlColour c;
  c.intmat = intmat;
  int nball = 0;
  // The base arrays are refreshed in all modes; marking the new tetrahedra that carry a listed
  // face follows only for mode 0. The local colour record has just intmat filled in.
  updatebase_(c, 0, 1, nelem0, nelem, nface0, nface, 0, lpoib, base, fbase, bface, colfac, Vec1<int>(), counter, 0,
              nball, Vec1<int>(), Vec1<int>());
  if (mode != 0) return;
  const int s = counter.fresh();
  for (int l = 1; l <= nlist; ++l)
    if (faces(1, l) > 0)
      for (int k = 1; k <= 3; ++k) pstamp[faces(k, l)] = s;
  if (nlist <= 0) return;
  for (int e = nelem0 + 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0) continue;
    int ns = 0;
    for (int k = 1; k <= 4; ++k) ns += pstamp[intmat(k, e)] == s;
    // This is a quick rejection, not proof: the three stamped vertices may come from different
    // faces. With faces (1, 2, 3) and (3, 4, 5), tetrahedron (1, 2, 4, 9) passes with three
    // stamps, yet shares only two vertices with the first face and one with the second, so the
    // exact comparison leaves it unmarked.
    if (ns < 3) continue;
    for (int l = 1; l <= nlist; ++l) {
      if (faces(1, l) <= 0) continue;
      int in = 0;
      for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= 4; ++k) in += intmat(k, e) == faces(j, l);
      if (in == 3) {
        tmark[e] = mark;
        break;
      }
    }
  }
}
