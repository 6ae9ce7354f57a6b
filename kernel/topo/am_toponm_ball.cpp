// Balls of a vertex, shells of an edge, surface balls and the multi-component patches.
#include "kernel/topo/am_toponm.hpp"
#include "kernel/topo/am_lnum.hpp"

#include "kernel/topo/am_hashefr.hpp"
#include "kernel/topo/am_toponm_ballwalk.hpp"

#include "meshio/am_inout_conv.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <vector>

namespace {

// Local edges of a tetrahedron and the two faces through each (faces opposite the other vertices).
constexpr int kEdgeV[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
// Rows follow kEdgeV, and face m is the one opposite vertex m: edge 1 joins vertices 1 and 2, so
// it lies on faces 3 and 4. Reordering one table without the other would send the shell walks
// through faces that do not hold the edge.
constexpr int kFafre[6][2] = {{3, 4}, {2, 4}, {2, 3}, {1, 4}, {1, 3}, {1, 2}};
// Triangle edge k (opposite vertex k) joins these positions.
constexpr const auto& kTriE = kTriEdge;

// Sizes the chain buffers kept in the walks' frames. The count includes the starting triangle, so
// a chain that needs a 129th triangle ends with status 2.
constexpr int kChainMax = 128;

// Finds the edge in either order and returns its number 1 to 6, or 0 when it is absent. Callers
// index kFafre with the result minus 1, so a 0 has to be caught first.
int tet_edge(Cols<const int> intmat, int e, int a, int b) {
  for (int k = 0; k < 6; ++k) {
    const int u = intmat(kEdgeV[k][0], e), v = intmat(kEdgeV[k][1], e);
    if ((u == a && v == b) || (u == b && v == a)) return k + 1;
  }
  return 0;
}


// Edge of triangle f joining a and b (either order), 0 when absent.
int tri_edge(Cols<const int> bface, int f, int a, int b) {
  for (int k = 0; k < 3; ++k) {
    const int u = bface(kTriE[k][0], f), v = bface(kTriE[k][1], f);
    // Edge k lies opposite vertex k, so the returned number is also the row of fsufa that holds
    // the neighbour across this edge.
    if ((u == a && v == b) || (u == b && v == a)) return k + 1;
  }
  return 0;
}

// Prints the two tetrahedra with their neighbours and ends the run. Because it does not return,
// shell_edge hands its callers nothing but numbers from 1 to 6.
[[noreturn]] void wrong_shell_base(Cols<const int> intmat, Cols<const int> esuel, int e, int t,
                                   int a, int b, const char* head) {
  kprint(head);
  kprint(" TET  = [", intmat(1, e), intmat(2, e), intmat(3, e), intmat(4, e), "] num ", e);
  kprint(" VOI  = [ ", esuel(1, e), esuel(2, e), esuel(3, e), esuel(4, e), "]");
  kprint(" NEIG. ", t, " DOES NOT CONTAIN EDGE ", a, b);
  kprint(" TET  = [", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t), "] num ", t);
  kprint(" VOI  = [ ", esuel(1, t), esuel(2, t), esuel(3, t), esuel(4, t), "]");
  vardoa_internalexit_();
}

// The local edge (a, b) of tetrahedron t, a neighbour of e in the shell of the edge; a neighbour
// without the edge means a corrupt mesh: fatal, with `head` first.
int shell_edge(Cols<const int> intmat, Cols<const int> esuel, int e, int t, int a, int b, const char* head) {
  const int k = tet_edge(intmat, t, a, b);
  if (k == 0) wrong_shell_base(intmat, esuel, e, t, a, b, head);
  return k;
}

// Appends to esup[nesup + 1..], each once and stamped with s, the tetrahedra on the two sides of
// the listed faces; false, nesup left at mesup, when they do not fit.
bool tets_beside(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> tstamp, int s, int nfac,
                 Vec1<const int> lfac, int mesup, int& nesup, Vec1<int> esup) {
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    // Row 4 of bface and row 4 of fsufa hold the tetrahedra on the two sides of the triangle; a
    // value that is not positive means there is none on that side.
    const int cand[2] = {bface(4, f), fsufa(4, f)};
    for (int t : cand) {
      // A tetrahedron that touches several of the listed faces comes up once per face; the stamp
      // keeps it to one entry. The value s must be fresh, or marks of an earlier walk would hide
      // tetrahedra.
      if (t <= 0 || tstamp[t] == s) continue;
      if (nesup + 1 > mesup) {
        nesup = mesup;
        return false;
      }
      tstamp[t] = s;
      esup[++nesup] = t;
    }
  }
  return true;
}

// Appends to lref the surface references of the faces face(0..nf-1) not listed yet, lfac the
// first face of each; false when they are more than mref (nref then mref).
template <class Face>
bool distinct_refs(Vec1<const int> lfasu, int nf, Face face, int mref, int& nref, Vec1<int> lref,
                   Vec1<int> lfac) {
  // nref is continued, not reset, so the caller sets it to 0 first. Faces with references 7, 7, 3
  // and room for two give lref 7, 3 and lfac the first and the third face.
  for (int j = 0; j < nf; ++j) {
    const int t = face(j), r = lfasu[t];
    bool seen = false;
    for (int i = 1; i <= nref && !seen; ++i) seen = lref[i] == r;
    if (seen) continue;
    // Tested before anything is written, so on overflow the lists keep the first mref references,
    // complete with their faces.
    if (nref + 1 > mref) return false;
    ++nref;
    lref[nref] = r;
    lfac[nref] = t;
  }
  return true;
}

void ball_lines(Cols<const int> intmat, int germ, int ip, const char* name) {
  kprint("  ## ERROR: ", name, ": ELEMENT ", germ, " DOES NOT CONTAIN POINT ", ip);
  kprint(" TET  = [", intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ), "] num ",
         germ);
  kprint(" TEMPORARY STOP BUT MAY CONTINUE BALL3 (AM_TOPO)");
}

void ballfr_lines(Cols<const int> bface, int germ, int ip) {
  kprint("  ## ERROR: BALLFR: FACE ", germ, " DOES NOT CONTAIN POINT ", ip);
  kprint("  FACE  = [", bface(1, germ), bface(2, germ), bface(3, germ), "] num ", germ);
}

// The kernel's vertex set (am_addhshmrk_) over the caller's key and link arrays, its bucket heads
// in the walk's frame.
template <int NB>
struct MarkSet {
  // Keeps views of the caller's arrays and copies nothing, so the keys array doubles as the result
  // list: entries 1..n are the members in the order they were added.
  MarkSet(Vec1<int> keys, Vec1<int> links, int capacity) : key(keys), next(links), cap(capacity) {}
  int head[NB + 1] = {};
  Vec1<int> key, next;
  int cap = 0;
  int n = 0;
  // 0 added or present, 101 when full (the set prints its line).
  int add(int v) {
    int ierr = 0;
    // Vec1 numbers from 1, so a view that starts at head + 1 has head[i] as its element i. That
    // makes index 0 usable as well, which is why the array has NB + 1 slots.
    am_addhshmrk_(v, NB, Vec1<int>(head + 1), cap, n, key, next, ierr);
    return ierr;
  }
};

// Follows the non-manifold chain of edge (a, b) from triangle f whose entry is -g.
// Fills chain (chain[0] = f), returns 0 closed/ended, 1 broken, 2 more than `lim` triangles.
int follow_chain(Cols<const int> bface, Cols<const int> fsufa, int f, int g, int a, int b,
                 int* chain, int lim, int& nchain) {
  nchain = 1;
  chain[0] = f;
  // Here g is the entry with its sign already removed. Example with f 5: the entry of 5 is -8,
  // that of 8 is -9 and that of 9 is -5. The loop stores 8, then 9, comes back to 5 and returns 0
  // with the chain 5, 8, 9.
  int h = g;
  for (;;) {
    const int k = tri_edge(bface, h, a, b);
    // A triangle that does not hold the edge ends the chain without an error; what was gathered up
    // to there stands.
    if (k == 0) return 0;
    const int v = fsufa(k, h);
    // Each link of a chain must be negative. A zero or positive entry means the triangles around
    // the edge disagree on whether it is non-manifold.
    if (v >= 0) return 1;
    // Closure is tested before the limit, so a ring of exactly `lim` triangles still succeeds.
    if (h == f) return 0;
    if (nchain >= lim) return 2;
    chain[nchain++] = h;
    h = -v;
  }
}

}  // namespace

// Attaching an array again just replaces its count pointer and uses no second slot. Both pointers
// are kept, so the array and the count must stay valid as long as they are attached; an array that
// has moved must be attached anew after detach_all().
void StampCounter::attach(int* slots, const int* count) {
  for (int i = 0; i < narr_; ++i)
    if (arr_[i] == slots) {
      cnt_[i] = count;
      return;
    }
  if (narr_ == kMaxArrays) {
    kprint("  ## ERROR: STAMPCOUNTER: INCREASE ATTACHED ARRAYS ", kMaxArrays);
    kprint("  RE-COMPILATION NEEDED");
    vardoa_internalexit_();
  }
  arr_[narr_] = slots;
  cnt_[narr_] = count;
  ++narr_;
}

void StampCounter::wrap() {
  if (narr_ == 0) {
    kprint("  ## ERROR: STAMPCOUNTER: COUNTER WRAPS WITHOUT ATTACHED STAMP ARRAYS ");
    vardoa_internalexit_();
  }
  for (int i = 0; i < narr_; ++i) {
    // The count is read through its pointer now, so entities added since the attachment are
    // covered. Index j runs from 0 because the raw pointer addresses slot 1 at offset 0.
    const std::size_t n = *cnt_[i] > 0 ? std::size_t(*cnt_[i]) : 0;
    for (std::size_t j = 0; j < n; ++j) arr_[i][j] = 0;
  }
  // The next value taken is 1, which differs from the 0 just written into the slots.
  value = 0;
}

// ---------------------------------------------------------------------------------------------

void ball3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter,
            int ip, int germ, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos, int& ierr) {
  if (germ <= 0) {
    nesup = 0;
    ierr = 1;
    return;
  }
  // The position is needed beyond the test: it is stored with the germ and tells the walk which
  // face of it to leave out.
  const int i = findintmatpos_(intmat.col(germ), ip);
  if (i == 0) {
    ball_lines(intmat, germ, ip, "BALL3");
    nesup = 0;
    ierr = 1;
    return;
  }
  if (mesup < 1) {  // no room even for the germ
    nesup = 0;
    ierr = 1;
    return;
  }
  toponm_walk::Grown g{esup, ipos, stamp, counter.take(1), mesup, nesup};
  g.start(germ, i);
  // Each listed tetrahedron e is visited with its stored position p of ip. A return value other
  // than 0 stops the walk and becomes ierr.
  ierr = toponm_walk::walk(g, [&](int e, int p) {
    for (int m = 1; m <= 4; ++m) {
      // Face m is opposite vertex m, so the face with m == p is the one that does not touch ip.
      // The three others contain it, and the tetrahedra behind them belong to the ball.
      if (m == p) continue;
      const int t = esuel(m, e);
      // An entry that is not positive has no tetrahedron number in it, so this ball does not pass
      // through surface triangles; ball3mc_ does.
      if (t <= 0 || g.met(t)) continue;
      if (!g.offer(t, findintmatpos_(intmat.col(t), ip))) return 1;
    }
    return 0;
  });
}

void ball3nm_(Cols<const int> intmat, Cols<const int> esuel, int ip, int germ, int mesup, int& nesup,
              Vec1<int> esup, Vec1<int> link, int& ierr) {
  nesup = 0;
  if (germ <= 0) {
    ierr = 1;
    return;
  }
  if (findintmatpos_(intmat.col(germ), ip) == 0) {
    ball_lines(intmat, germ, ip, "BALL3");
    ierr = 1;
    return;
  }
  // The set writes its keys straight into esup, so the ball needs no copying at the end.
  MarkSet<32> set(esup, link, mesup);
  set.add(germ);
  nesup = set.n;
  if (set.n < 1) {
    ierr = 101;
    return;
  }
  // set.n is read again on each pass: tetrahedra added inside the loop lengthen it, which makes
  // esup the queue of the walk as well as its result.
  for (int j = 1; j <= set.n; ++j) {
    const int e = esup[j];
    for (int m = 1; m <= 4; ++m) {
      if (intmat(m, e) == ip) continue;
      const int t = esuel(m, e);
      if (t > 0) set.add(t);
    }
  }
  nesup = set.n;
  ierr = 0;
}

// The position also names the opposite face, which is how the ball walks know the face to skip.
int findintmatpos_(const int* tet, int ip) {
  for (int i = 0; i < 4; ++i)
    if (tet[i] == ip) return i + 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The shell walk shared by shell3_ and shell3nmmc_. With `cross` the walk goes through internal
// surface triangles (bface/fsufa entry 4) and counts sides in nside; otherwise it records at most
// two boundary sides.
void shell_walk(bool cross, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter, int ip1, int ip2,
                int germ, int mesue, int& nesue, Vec1<int> esue, Vec1<int> ledg, int& ierr,
                int iprt, int& open, int* sidetet, int* sidefac, int& nside) {
  const int k0 = tet_edge(intmat, germ, ip1, ip2);
  if (k0 == 0) {
    kprint(cross ? "  ## ERROR: SHELL3NMMC: EDGE=[" : "  ## ERROR: SHELL3: EDGE=[", ip1, ip2, "]");
    kprint("  NOT CONTAINED IN ELEM ", germ);
    kprint("  TET = [", intmat(1, germ), intmat(2, germ), intmat(3, germ), intmat(4, germ), "]");
    nesue = 0;
    ierr = 1;
    return;
  }
  if (mesue < 1) {  // no room even for the germ: the count reports one more than the capacity
    nesue = 1;
    ierr = 1;
    return;
  }
  ierr = 0;
  // The walk keeps the local edge number of each tetrahedron beside it in ledg, so a visit can
  // look up the two faces through the edge without searching again.
  toponm_walk::Grown g{esue, ledg, stamp, counter.take(1), mesue, nesue};
  g.start(germ, k0);
  int nb = 0;
  const int st = toponm_walk::walk(g, [&](int e, int k) {
    for (int w = 0; w < 2; ++w) {
      const int f = kFafre[k - 1][w];
      int t = esuel(f, e);
      if (t <= 0) {
        if (!cross) {
          ++nb;
          open = 1;
          // Tested before the write below, because sidetet and sidefac have two slots each. A
          // single shell cannot end on a third boundary face.
          if (nb > 2) {
            kprint("  ## ERROR: SHELL3: NON-MANIFOLD EDGES !");
            kprint("  MORE THAN 2 BOUNDARY FACES ");
            ierr = 1;
            return 1;
          }
          sidetet[nb - 1] = e;
          sidefac[nb - 1] = f;
          continue;
        }
        // Counts visits, not distinct triangles: an internal triangle met from the tetrahedra on
        // both of its sides adds 2.
        ++nside;
        if (t == 0) continue;
        // The triangle names its two tetrahedra, and the walk goes on with the one that is not e.
        // With e 12, o 12 and wt 30, t becomes 30. If the far side is empty, or e is neither of
        // the two, the walk stops at this face.
        const int o = bface(4, -t), wt = fsufa(4, -t);
        if (o == e && wt != 0) {
          t = wt;
        } else if (wt == e && o != 0) {
          t = o;
        } else {
          continue;
        }
        if (t < 0) {
          kprint(" INTERNAL ERROR tmark received ", t);
          vardoa_internalexit_();
        }
      }
      if (g.met(t)) continue;
      // Looked up before the tetrahedron is marked or listed, so a neighbour without the edge ends
      // the run before it gets into the shell.
      const int kt = shell_edge(intmat, esuel, e, t, ip1, ip2,
                                " ## ERROR: SHELL3: FATAL: WRONG MESH DATA BASE ");
      g.mark(t);
      if (!g.add(t, kt)) {
        // One more than the capacity tells the caller that the list overflowed, as opposed to a
        // shell that fills it exactly.
        nesue = mesue + 1;
        ierr = 1;
        if (iprt > 0) {
          kprint("  ## WARNING: SHELL3: NUMBERS OF ELM. SURR. ");
          kprint("  EDGES TOO LARGE");
          kprint("  Increase mesue, Current value ", mesue);
        }
        return 1;
      }
    }
    return 0;
  });
  // A walk that was cut short has set ierr and may have seen one side so far, so the check below
  // applies to finished shells only.
  if (st != 0) return;
  // A finished shell is either closed, with no boundary side, or open with two. One side alone
  // means the neighbour tables contradict each other.
  if (!cross && nb == 1) {
    kprint("  ## ERROR: SHELL3: WRONG MESH DATA BASE NOPEN ", 1);
    kprint("  BOUDARY EDGE WITH ONLY ONE BOUNDARY FACE ");
    kprint("  ELEMS IN SHELL ");
    vardoa_internalexit_();
  }
}

}  // namespace

void shell3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter,
             int ip1, int ip2, int germ, int mesue, int& nesue, Vec1<int> esue, Vec1<int> ledg,
             int& ierr, int iprt, int& open, int* sidetet, int* sidefac) {
  open = 0;
  if (germ <= 0) {
    ierr = 1;
    return;
  }
  // Cleared first, so that for a closed shell both slots read 0.
  sidetet[0] = sidetet[1] = sidefac[0] = sidefac[1] = 0;
  int nside = 0;
  // The surface tables are passed empty: the walk reads them in its crossing mode only. nside is
  // likewise just a placeholder here.
  shell_walk(false, Cols<const int>(), Cols<const int>(), intmat, esuel, stamp, counter, ip1, ip2,
             germ, mesue, nesue, esue, ledg, ierr, iprt, open, sidetet, sidefac, nside);
}

void shell3nmmc_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                 Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter, int ip1, int ip2,
                 int germ, int mesue, int& nesue, Vec1<int> esue, Vec1<int> ledg, int& ierr, int iprt,
                 int& nside) {
  nside = 0;
  if (germ <= 0) {
    ierr = 1;
    return;
  }
  // Placeholders: in crossing mode the walk writes neither the open flag nor the boundary sides.
  int open = 0, st[2], sf[2];
  shell_walk(true, bface, fsufa, intmat, esuel, stamp, counter, ip1, ip2, germ, mesue, nesue, esue,
             ledg, ierr, iprt, open, st, sf, nside);
}

void isbdryed_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp, StampCounter& counter,
               int ip1, int ip2, int ie, int& ibdry, int& iface, int& ierr) {
  const int k0 = tet_edge(intmat, ie, ip1, ip2);
  if (k0 == 0) {
    ibdry = iface = 0;
    ierr = 1;
    return;
  }
  ierr = 0;
  // The shell is kept in the frame and is not returned. A shell with more than 1000 tetrahedra and
  // no boundary found by then ends with ierr 1.
  constexpr int kQueue = 1000;
  int qt[kQueue], qk[kQueue], nq = 0;
  toponm_walk::Grown g{Vec1<int>(qt), Vec1<int>(qk), stamp, counter.take(1), kQueue, nq};
  g.start(ie, k0);
  // A boundary face through the edge in tetrahedron t (edge k) ends the walk.
  auto boundary_face = [&](int t, int k) {
    for (int w = 0; w < 2; ++w) {
      const int v = esuel(kFafre[k - 1][w], t);
      // A negative entry carries the triangle number with its sign changed: -17 gives iface 17. A
      // 0 is no triangle and is left to the walk below.
      if (v < 0) {
        ibdry = 1;
        iface = -v;
        return true;
      }
    }
    return false;
  };
  // The germ is tested on its own because the walk tests just the tetrahedra it newly meets.
  if (boundary_face(ie, k0)) return;
  ibdry = iface = 0;
  toponm_walk::walk(g, [&](int e, int k) {
    for (int w = 0; w < 2; ++w) {
      const int t = esuel(kFafre[k - 1][w], e);
      // Tetrahedra are tested for negative entries before they are queued, so what arrives here is
      // a 0: the edge is reported as boundary, with iface left at 0 because there is no triangle
      // to name.
      if (t <= 0) {
        ibdry = 1;
        return 1;
      }
      if (g.met(t)) continue;
      const int kt = shell_edge(intmat, esuel, e, t, ip1, ip2,
                                " ## ERROR: SHELL3: FATAL: WRONG MESH DATA BASE ");
      g.mark(t);
      // Comes before the queue is extended, so a boundary triangle is still found when the queue
      // has no room left.
      if (boundary_face(t, kt)) return 1;
      if (!g.add(t, kt)) {
        ierr = 1;
        return 1;
      }
    }
    return 0;
  });
}

// ---------------------------------------------------------------------------------------------

namespace {

enum class FrMode { Chains, Walls, Patch };

// The default test of ballfr_walk, for the modes that cross each manifold edge. It is not
// consulted for non-manifold edges.
struct CrossAll {
  bool operator()(int, int, int) const { return true; }
};

// The surface-ball walk. Walls: non-manifold edges stop it; Patch: as Walls, and a manifold edge
// is crossed only when `cross`(f, g, k) holds.
template <class Cross = CrossAll>
void ballfr_walk(FrMode mode, Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp,
                 StampCounter& counter, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup,
                 Vec1<int> ipos, int& ierr, Cross cross = Cross()) {
  const bool walls = mode == FrMode::Walls;
  const bool chains = mode == FrMode::Chains;
  if (germ <= 0) {
    nfsup = 0;
    ierr = 1;
    return;
  }
  const int i = tri_vertex_pos(bface, germ, ip);
  if (i == 0) {
    ballfr_lines(bface, germ, ip);
    nfsup = 0;
    ierr = 1;
    return;
  }
  if (mfsup < 1) {  // no room even for the germ
    // Walls reports an overflow as the capacity plus one, hence 1 for a capacity of 0. The other
    // modes report the number of triangles stored.
    nfsup = walls ? 1 : 0;
    ierr = 1;
    return;
  }
  toponm_walk::Grown w{fsup, ipos, stamp, counter.take(1), mfsup, nfsup};
  w.start(germ, i);
  auto full = [&]() {
    if (walls) nfsup = mfsup + 1;
    ierr = 1;
    kprint("  ## WARNING: BALLFR: NUMBERS OF FACES SURR. ");
    kprint("  POINTS TOO LARGE");
    if (walls)
      kprint("  Increase mfsup, Current value ", mfsup);
    else
      kprint("  INCREASE MFSUP, CURRENT VALUE ", mfsup);
  };
  // Offers the unmet face h; false once the list is full.
  auto offer = [&](int h) {
    // A triangle already met counts as success, so callers may offer the same one repeatedly;
    // false is left to mean a full list.
    if (w.met(h) || w.offer(h, tri_vertex_pos(bface, h, ip))) return true;
    full();
    return false;
  };
  int chain[kChainMax];
  const int st = toponm_walk::walk(w, [&](int f, int p) {
    for (int k = 1; k <= 3; ++k) {
      // Edge k is opposite vertex k, so skipping k == p leaves the two edges that contain ip. The
      // neighbours across them share ip.
      if (k == p) continue;
      const int g = fsufa(k, f);
      if (g == 0) continue;
      if (g > 0) {
        // A first vertex of 0 marks a deleted triangle. A neighbour entry that leads to one would
        // bring a dead triangle into the ball, so the walk stops with ierr 1.
        if (bface(1, g) == 0) {
          kprint(walls ? " ## ERROR: BALLFRI: VOIS DATA BASE FALSE:"
                       : " ## ERROR: BALLFR: VOIS DATA BASE FALSE:",
                 " POINTER TO A DELETED FACE");
          kprint("  Face = [", bface(1, f), bface(2, f), bface(3, f), "], num ", f);
          kprint("  Voi  = [", fsufa(1, f), fsufa(2, f), fsufa(3, f), "]");
          kprint("  Face = [", bface(1, g), bface(2, g), bface(3, g), bface(4, g), "], num ", g);
          kprint("  Voi  = [", fsufa(1, g), fsufa(2, g), fsufa(3, g), fsufa(4, g), "]");
          ierr = 1;
          return 1;
        }
        // A triangle refused by `cross` is not marked, so it can still join the patch through
        // another edge that may be crossed.
        if (w.met(g) || !cross(f, g, k)) continue;
        if (!offer(g)) return 1;
        continue;
      }
      // From here on the entry is negative, a non-manifold edge. Walls and Patch stop at it;
      // Chains goes on to all triangles around it.
      if (!chains) continue;
      const int a = bface(kTriE[k - 1][0], f), b = bface(kTriE[k - 1][1], f);
      int nc = 0;
      const int cst = follow_chain(bface, fsufa, f, -g, a, b, chain, kChainMax, nc);
      if (cst != 0) {
        // The chain status is passed on as ierr: 1 for a broken chain, 2 for one that is too long.
        ierr = cst;
        kprint("  ## ERROR: BALLFR: NON-MANIFOLD EDGE FAILS ");
        return 1;
      }
      // chain[0] is f itself, which is already met, so offering it changes nothing.
      for (int c = 0; c < nc; ++c)
        if (!offer(chain[c])) return 1;
    }
    return 0;
  });
  // Each failing path has set ierr already. On success it must be cleared here, since nothing
  // earlier in this routine gives it a value.
  if (st != 0) return;
  ierr = 0;
}

}  // namespace

void ballfr_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp, StampCounter& counter,
             int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& ierr) {
  ballfr_walk(FrMode::Chains, bface, fsufa, stamp, counter, ip, germ, mfsup, nfsup, fsup, ipos, ierr);
}

void ballfri_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp, StampCounter& counter,
              int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& ierr) {
  ballfr_walk(FrMode::Walls, bface, fsufa, stamp, counter, ip, germ, mfsup, nfsup, fsup, ipos, ierr);
}

namespace {

// The hashed surface walk of ballfr_nm_ and srfspoin_; returns 0, 1, 2 or 101.
int ballfr_set_walk(Cols<const int> bface, Cols<const int> fsufa, int ip, MarkSet<64>& set) {
  int chain[kChainMax];
  // As in ball3nm_, the key list is both queue and result, and its growing count keeps the loop
  // going until no new triangle turns up.
  for (int j = 1; j <= set.n; ++j) {
    const int f = set.key[j];
    for (int k = 1; k <= 3; ++k) {
      if (bface(k, f) == ip) continue;
      const int g = fsufa(k, f);
      if (g == 0) continue;
      if (g > 0) {
        // Adding a triangle that is already in the set returns 0 and does not lengthen the list,
        // which is what ends the walk without any stamps.
        if (set.add(g) != 0) {
          kprint("  ## ERROR: BALLFR_NM: AM_ADDHSHMRK FAILED ");
          return 101;
        }
        continue;
      }
      const int a = bface(kTriE[k - 1][0], f), b = bface(kTriE[k - 1][1], f);
      int nc = 0;
      const int st = follow_chain(bface, fsufa, f, -g, a, b, chain, kChainMax, nc);
      if (st != 0) {
        kprint("  ## ERROR: BALLFR_NM: NON-MANIFOLD EDGE FAILS ");
        return st;
      }
      for (int c = 0; c < nc; ++c)
        if (set.add(chain[c]) != 0) {
          kprint("  ## ERROR: BALLFR_NM: AM_ADDHSHMRK FAILED ");
          return 101;
        }
    }
  }
  return 0;
}

}  // namespace

void ballfr_nm_(Cols<const int> bface, Cols<const int> fsufa, int ip, int germ, int mesup, int& n,
                Vec1<int> fsup, Vec1<int> link, int& ierr) {
  // Preset for the two early returns; the later paths overwrite it.
  ierr = 1;
  if (germ <= 0) {
    n = 0;
    return;
  }
  if (tri_vertex_pos(bface, germ, ip) == 0) {
    ballfr_lines(bface, germ, ip);
    n = 0;
    return;
  }
  MarkSet<64> set(fsup, link, mesup);
  n = 0;
  if (set.add(germ) != 0) {
    kprint("  ## ERROR: BALLFR_NM: AM_ADDHSHMRK FAILED ");
    ierr = 101;
    return;
  }
  ierr = ballfr_set_walk(bface, fsufa, ip, set);
  // Set whether or not the walk succeeded, so after a failure n counts the triangles found until
  // then.
  n = set.n;
}

void srfspoin_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int ip, int germ,
               int mref, int& nref, Vec1<int> lref, Vec1<int> lfac, int& ierr) {
  if (germ <= 0) {
    ierr = 1;
    nref = 0;
    return;
  }
  ierr = 1;
  if (tri_vertex_pos(bface, germ, ip) == 0) {
    ballfr_lines(bface, germ, ip);
    nref = 0;
    return;
  }
  // The ball is kept in the frame, so at most 2056 triangles can be examined; a larger ball makes
  // the set report 101.
  constexpr int kList = 2056;
  int keys[kList], links[kList];
  MarkSet<64> set(Vec1<int>(keys), Vec1<int>(links), kList);
  if (set.add(germ) != 0) {
    kprint("  ## ERROR: BALLFR_NM: AM_ADDHSHMRK FAILED ");
    ierr = 101;
  } else {
    ierr = ballfr_set_walk(bface, fsufa, ip, set);
  }
  nref = 0;
  // distinct_refs counts faces from 0 while the keys are numbered from 1, hence j + 1. It also
  // runs after a failed walk, over the triangles gathered so far; ierr then keeps the code of the
  // walk unless the references overflow, which turns it into 2.
  if (!distinct_refs(lfasu, set.n, [&](int j) { return set.key[j + 1]; }, mref, nref, lref, lfac)) {
    ierr = 2;
    nref = mref;
  }
}

void srfsedge_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
               StampCounter& counter, Vec1<int> stamp, int ip1, int ip2, int germ, int mref,
               int& nref, Vec1<int> lref, Vec1<int> lfac, int& ierr) {
  if (germ <= 0) {
    ierr = 1;
    nref = 0;
    return;
  }
  ierr = 0;
  nref = 0;
  int ip = 0;
  // The germ needs to hold just one end of the edge. The ball around that end then contains the
  // triangles on the edge, wherever the germ lies in it.
  for (int i = 1; i <= 3 && ip == 0; ++i) {
    if (bface(i, germ) == ip1) ip = ip1;
    else if (bface(i, germ) == ip2) ip = ip2;
  }
  if (ip == 0) {
    kprint("  ** internal: srfsedge  : face ", germ, " does not contain point ");
    ierr = 1;
    return;
  }
  constexpr int kList = 2056;
  int fs[kList], fp[kList];
  int nf = 0, jerr = 0;
  ballfr_(bface, fsufa, stamp, counter, ip, germ, kList, nf, Vec1<int>(fs), Vec1<int>(fp), jerr);
  int d = 0;
  // Any triangle with both ends will do, as the walk around the edge starts afresh from it. fs is
  // read here as a plain array, so its entries start at 0.
  for (int j = 0; j < nf && d == 0; ++j)
    if (tri_edge(bface, fs[j], ip1, ip2) != 0) d = fs[j];
  if (d == 0) {
    kprint("  ** internal: srfsedge  : cannot find a face containing ", ip1, ip2);
    ierr = 1;
    return;
  }
  const int k = tri_edge(bface, d, ip1, ip2);
  const int g = fsufa(k, d);
  int* around = fs;  // reuse the ball list: it is no longer needed
  int na = 0;
  // An entry that is not negative means an open edge, with one triangle, or a manifold edge, with
  // two. No chain has to be followed.
  if (g >= 0) {
    around[na++] = d;
    if (g > 0) around[na++] = g;
  } else {
    // The chain goes into the large ball buffer, so its limit here is 2056 triangles and not
    // kChainMax.
    const int st = follow_chain(bface, fsufa, d, -g, ip1, ip2, around, kList, na);
    if (st != 0) {
      ierr = st;
      return;
    }
  }
  ierr = 0;
  if (!distinct_refs(lfasu, na, [&](int j) { return around[j]; }, mref, nref, lref, lfac)) ierr = 2;
}

int getpoinface_(const int* tri, int ip, int& ierr) {
  for (int i = 0; i < 3; ++i)
    if (tri[i] == ip) {
      ierr = 0;
      return i + 1;
    }
  ierr = 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------

void shellhe_(Cols<const int> bface, Cols<const int> fsufa, int ifac, int k, int mlist, int& nlist,
              Vec1<int> list, int& status) {
  const int v = fsufa(k, ifac);
  const int a = bface(kTriE[k - 1][0], ifac), b = bface(kTriE[k - 1][1], ifac);
  nlist = 0;
  if (mlist < 1) {
    status = 2;
    return;
  }
  list[++nlist] = ifac;
  status = 0;
  // No chain to follow: the list is ifac alone when the edge is open (0), else ifac and its
  // neighbour.
  if (v >= 0) {
    if (v > 0) {
      if (nlist + 1 > mlist) {
        status = 2;
        return;
      }
      list[++nlist] = v;
    }
    return;
  }
  // The same steps as follow_chain, written directly into the caller's list and bounded by its
  // capacity. ifac is already listed, so the loop starts with the next triangle.
  int g = -v;
  for (;;) {
    const int kg = tri_edge(bface, g, a, b);
    if (kg == 0) return;
    const int w = fsufa(kg, g);
    if (w >= 0) {
      status = 1;
      return;
    }
    // Tested before the capacity, so a ring of three triangles fits a list of three: the return to
    // ifac ends the walk with status 0.
    if (g == ifac) return;
    if (nlist + 1 > mlist) {
      status = 2;
      return;
    }
    list[++nlist] = g;
    g = -w;
  }
}

void ballnvoi_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp, StampCounter& counter,
               int ifac, int nring, int mlist, int& nlist, Vec1<int> list, Vec1<int> ring,
               int& status) {
  const int s = counter.take(1);
  status = 0;
  if (bface(1, ifac) <= 0) {
    status = 1;
    kprint("  ## ERROR: BALLNVOI: INVALID STARTINF FACE ");
    kprint("  FACE ", ifac, "=", bface(1, ifac), bface(2, ifac), bface(3, ifac));
  }
  nlist = 0;
  if (mlist < 1) {
    status = 2;
    return;
  }
  stamp[ifac] = s;
  list[1] = ifac;
  ring[1] = 0;
  nlist = 1;
  int chain[kChainMax];
  auto push = [&](int g, int r) {
    // The capacity is tested before the stamp is written, so a triangle that does not fit is
    // neither listed nor marked.
    if (nlist + 1 > mlist) return false;
    stamp[g] = s;
    ++nlist;
    list[nlist] = g;
    ring[nlist] = r;
    return true;
  };
  for (int j = 1; j <= nlist; ++j) {
    const int r = ring[j];
    // Rings never decrease along the list, so the first triangle on ring nring can end the whole
    // loop. With nring 2, triangles on ring 1 still add their neighbours and those on ring 2 add
    // none. The start triangle is expanded whatever nring is.
    if (j > 1 && r + 1 > nring) break;
    const int f = list[j];
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      if (g > 0) {
        if (stamp[g] == s) continue;
        if (!push(g, r + 1)) {
          nlist = mlist;
          status = 2;
          return;
        }
        continue;
      }
      // An open or non-manifold edge: examine it as a chain from f.
      const int a = bface(kTriE[k - 1][0], f), b = bface(kTriE[k - 1][1], f);
      int nc = 1, st = 0;
      chain[0] = f;
      // For an open edge the chain stays at f alone, which is already stamped, so the loop below
      // adds nothing.
      if (g < 0) st = follow_chain(bface, fsufa, f, -g, a, b, chain, kChainMax, nc);
      for (int c = 0; c < nc; ++c) {
        const int h = chain[c];
        if (stamp[h] == s) continue;
        if (!push(h, r + 1)) {
          nlist = mlist;
          status = 2;
          return;
        }
      }
      status = st;
    }
  }
}

namespace {

// ballnvoi_ on arrays of its own, for the surface debug dump.
void collect_face_rings(Cols<const int> bface, Cols<const int> fsufa, int start, int nlevel, int cap, int& n,
                        Vec1<int> list, int& status) {
  // stamp is indexed by triangle number and ring by list position, so cap has to cover the highest
  // triangle number the walk can reach as well as the length of the list.
  std::vector<int> stamp(std::size_t(std::max(cap, 0)) + 1, 0), ring(std::size_t(std::max(cap, 0)) + 1, 0);
  // A new counter gives 1 as its first value, which differs from the zeroed stamps. One value is
  // taken, so it cannot wrap and needs no attached array.
  StampCounter counter;
  ballnvoi_(bface, fsufa, Vec1<int>(stamp.data()), counter, start, nlevel, cap, n, list, Vec1<int>(ring.data()),
            status);
}

}  // namespace

void am_register_face_rings() { register_face_rings(&collect_face_rings); }

// ---------------------------------------------------------------------------------------------

void shell3mc_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
               Cols<const int> esuel, Vec1<int> fstamp, Vec1<int> tstamp, StampCounter& counter,
               int ip1, int ip2, int gface, int gtet, int mesue, int& nesue, Vec1<int> esue,
               Vec1<int> ledg, int mfac, int& nfac, Vec1<int> lfac, int& ierr, int& isurf) {
  nesue = 0;
  // A surface germ takes precedence: gtet is read only when gface is below 1.
  if (gface >= 1) {
    if (bface(1, gface) < 1) {
      kprint("  ## ERROR: CALLING SHELL3NM FROM INVALID FACE ", gface);
      kprint("  FACE ", gface, "=", bface(1, gface), bface(2, gface), bface(3, gface));
      nfac = 0;
      isurf = 0;
      ierr = 1;
      return;
    }
    const int k = tri_edge(bface, gface, ip1, ip2);
    if (k == 0) {
      kprint("  ## ERROR: SHELL3MC: EDGE=[", ip1, ip2, "]");
      kprint("  NOT CONTAINED IN FACE ", gface);
      kprint("  FACE = [", bface(1, gface), bface(2, gface), bface(3, gface), "]");
      nfac = 0;
      isurf = 0;
      ierr = 1;
      return;
    }
    const int v = fsufa(k, gface);
    if (v < 0) {
      nfac = 0;
      ierr = 0;
      isurf = 0;
      // The status of shellhe_ becomes ierr directly, so a full triangle list gives 2 on this path
      // and a broken chain 1.
      shellhe_(bface, fsufa, gface, k, mfac, nfac, lfac, ierr);
      if (ierr != 0) {
        isurf = nfac >= 1 ? 1 : 0;
        return;
      }
    } else {
      // A manifold edge has two triangles and an open edge one. The need is compared with mfac
      // before anything is written, and nfac then reports the number wanted.
      const int want = v > 0 ? 2 : 1;
      if (want > mfac) {
        nfac = want;
        ierr = 1;
        isurf = 1;
        return;
      }
      nfac = 0;
      lfac[++nfac] = gface;
      if (v > 0) lfac[++nfac] = v;
      ierr = 0;
      isurf = 0;
    }
    if (mesue >= 1 && !tets_beside(bface, fsufa, tstamp, counter.take(1), nfac, lfac, mesue, nesue, esue)) {
      kprint("  ## WARNING: SHELL3MC: NUMBERS OF ELM. SURR.");
      kprint("  POINTS TOO LARGE");
      ierr = 1;
      isurf = 1;
      return;
    }
  } else {
    nfac = 0;
    isurf = 0;
    if (gtet < 1) {
      kprint("  ## ERROR: SHELL3MC : NO SURFACE/VOLUME GERM PROVIDED ", gface, gtet);
      nesue = 0;
      ierr = 1;
      return;
    }
    if (intmat(1, gtet) < 1) {
      kprint("  ## ERROR: CALLING SHELL3NM FROM INVALID TET ", gtet);
      kprint("  TET ", gtet, "=", intmat(1, gtet), intmat(2, gtet), intmat(3, gtet),
             intmat(4, gtet));
      nesue = 0;
      ierr = 1;
      return;
    }
    if (mesue < 1) {
      kprint("  ## WARNING: SHELL3MC: NUMBERS OF ELM. SURR.");
      kprint("  POINTS TOO LARGE");
      ierr = 1;
      return;
    }
    esue[1] = gtet;
    nesue = 1;
    ierr = 0;
  }
  // Walk.
  const int s = counter.take(1);
  // The seed triangles get the walk's own stamp, so meeting them again from a tetrahedron does not
  // list them twice. The same value serves for triangles and tetrahedra because each kind has its
  // own stamp array.
  for (int j = 1; j <= nfac; ++j) fstamp[lfac[j]] = s;
  for (int j = 1; j <= nesue; ++j) {
    const int t = esue[j];
    // Each seed must hold the edge, and its local number goes into ledg, since the walk reads that
    // number for every entry it visits.
    const int k = tet_edge(intmat, t, ip1, ip2);
    if (k == 0) {
      kprint("  ## ERROR: SHELL3MC: EDGE=[", ip1, ip2, "]");
      kprint("  NOT CONTAINED IN ELEM ", t);
      kprint("  TET = [", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t), "]");
      nesue = 0;
      nfac = 0;
      ierr = 1;
      return;
    }
    ledg[j] = k;
    tstamp[t] = s;
  }
  auto fail_cap = [&]() {
    ierr = 1;
    isurf = nfac > 0 ? 1 : 0;
  };
  const char* wrong = " ## ERROR: SHELL3MC: FATAL: WRONG MESH DATA BASE ";
  // No start() here: the list, the edge numbers and the stamps of the seeds are in place already,
  // so the walk can begin from several tetrahedra at once.
  toponm_walk::Grown g{esue, ledg, tstamp, s, mesue, nesue};
  const int st = toponm_walk::walk(g, [&](int e, int k) {
    for (int w = 0; w < 2; ++w) {
      const int nb = esuel(kFafre[k - 1][w], e);
      if (nb < 1) {
        if (nb == 0) continue;
        const int f = -nb;
        // Both sides of the triangle are tried. When e is one of them it is already met and drops
        // out, so the other side is what the walk gains by crossing the surface.
        const int cand[2] = {bface(4, f), fsufa(4, f)};
        for (int t : cand) {
          if (t <= 0 || g.met(t)) continue;
          if (!g.add(t, shell_edge(intmat, esuel, e, t, ip1, ip2, wrong))) {
            nesue = mesue + 1;
            fail_cap();
            return 1;
          }
          g.mark(t);
        }
        // An internal triangle is seen from each of its sides; the stamp makes the first sighting
        // the one that lists it.
        if (fstamp[f] != s) {
          if (nfac + 1 > mfac) {
            // Whichever count ends at its capacity plus one names the list that overflowed. It is
            // raised before fail_cap, which derives isurf from nfac.
            nfac = mfac + 1;
            fail_cap();
            return 1;
          }
          fstamp[f] = s;
          lfac[++nfac] = f;
        }
        continue;
      }
      if (g.met(nb)) continue;
      const int kt = shell_edge(intmat, esuel, e, nb, ip1, ip2, wrong);
      g.mark(nb);
      if (!g.add(nb, kt)) {
        nesue = mesue + 1;
        fail_cap();
        return 1;
      }
    }
    return 0;
  });
  if (st != 0) return;
  isurf = nfac > 0 ? 1 : 0;
  ierr = 0;
}

void ball3mc_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
              Cols<const int> esuel, Vec1<int> fstamp, Vec1<int> tstamp, StampCounter& counter,
              int ip, int gface, int gtet, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos,
              int mfac, int& nfac, Vec1<int> lfac, Vec1<int> fpos, int& ierr) {
  auto cap_warning = [&]() {
    kprint("  ## WARNING: BALL3MC: NUMBERS OF ELM. SURR.");
    kprint("  POINTS TOO LARGE");
  };
  nesup = 0;
  if (gface >= 1) {
    // The triangles come first, and the tetrahedra beside them become the seeds of the volume
    // walk. This way the components separated by internal surfaces around ip are entered together.
    ballfr_(bface, fsufa, fstamp, counter, ip, gface, mfac, nfac, lfac, fpos, ierr);
    if (ierr != 0) return;
    if (!tets_beside(bface, fsufa, tstamp, counter.take(1), nfac, lfac, mesup, nesup, esup)) {
      cap_warning();
      ierr = 1;
      return;
    }
  } else {
    nfac = 0;
    if (gtet < 1) {
      kprint("  ## ERROR: BALL3MC : NO SURFACE/VOLUME GERM PROVIDED ", gface, gtet);
      ierr = 1;
      return;
    }
    if (mesup < 1) {
      cap_warning();
      ierr = 1;
      return;
    }
    esup[1] = gtet;
    nesup = 1;
  }
  // A fresh value for the volume walk. The stamps left by the surface ball and by tets_beside are
  // not needed any more, because both seed lists are stamped again below.
  const int s = counter.take(1);
  for (int j = 1; j <= nesup; ++j) {
    const int t = esup[j];
    const int q = findintmatpos_(intmat.col(t), ip);
    if (q == 0) {
      ball_lines(intmat, t, ip, "BALL3MC");
      nesup = 0;
      nfac = 0;
      ierr = 1;
      vardoa_internalexit_();
    }
    ipos[j] = q;
    tstamp[t] = s;
  }
  for (int j = 1; j <= nfac; ++j) fstamp[lfac[j]] = s;
  toponm_walk::Grown g{esup, ipos, tstamp, s, mesup, nesup};
  const int st = toponm_walk::walk(g, [&](int e, int p) {
    for (int m = 1; m <= 4; ++m) {
      if (m == p) continue;
      const int nb = esuel(m, e);
      int cand = 0;
      if (nb < 1) {
        if (nb == 0) continue;
        const int f = -nb;
        // The triangle is recorded before its far side is examined, so an outer boundary triangle,
        // with nothing behind it, is listed as well.
        if (fstamp[f] != s) {
          if (nfac + 1 > mfac) {
            nfac = mfac + 1;
            return 1;
          }
          fstamp[f] = s;
          ++nfac;
          lfac[nfac] = f;
          fpos[nfac] = tri_vertex_pos(bface, f, ip);
        }
        const int o = bface(4, f), w = fsufa(4, f);
        // When e is one of the two sides it is already met, so at most one of them is left as a
        // candidate.
        if (o > 0 && !g.met(o)) cand = o;
        else if (w > 0 && !g.met(w)) cand = w;
      } else if (!g.met(nb)) {
        cand = nb;
      }
      if (cand == 0) continue;
      // Marked before it is offered: a candidate that does not fit stays marked.
      g.mark(cand);
      if (!g.offer(cand, findintmatpos_(intmat.col(cand), ip))) return 1;
    }
    return 0;
  });
  // 0 or 1. After a 1, nfac equal to mfac + 1 says that the triangle list was the one that
  // overflowed; otherwise it was the tetrahedron list.
  ierr = st;
}

void line3mc_(int ip, Cols<const int> bface, Cols<const int> fsufa, int nfac, Vec1<const int> lfac,
              int medg, int& nedg, Cols<int> ledg, int& ierr) {
  nedg = 0;
  ierr = 0;
  // An entry of 0 is an open edge and a negative one a non-manifold edge; a positive entry is an
  // ordinary neighbour, and its edge is left out.
  toponm_walk::edges_at(ip, bface, nfac, lfac, medg, nedg, ledg, ierr,
           [&](int f, int k, int, int) { return fsufa(k, f) <= 0; });
}

// ---------------------------------------------------------------------------------------------

void ballfrcon_(msh* mesh, Vec1<const int> lpoib, Cols<const int> bconi,
                Vec1<const int> lfasu, Cols<const int> bface, Cols<const int> fsufa, Vec1<int> stamp,
                StampCounter& counter, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup,
                Vec1<int> ipos, int& ierr) {
  auto cross = [&](int f, int g, int k) {
    // The references are compared first, so the edge table is searched just for edges inside one
    // surface reference.
    if (lfasu[g] != lfasu[f]) return false;
    return isridge_(mesh, bconi.ld(), lpoib, bconi, bface(kTriE[k - 1][0], f), bface(kTriE[k - 1][1], f)) == 0;
  };
  ballfr_walk(FrMode::Patch, bface, fsufa, stamp, counter, ip, germ, mfsup, nfsup, fsup, ipos, ierr,
              cross);
}

void lineedge_(msh* mesh, Cols<const int> bconi, Vec1<const int> lpoib,
               Cols<const int> bface, int ip, int nfac, Vec1<const int> lfac, int medg, int& nedg,
               Cols<int> ledg, int& ierr) {
  ierr = 0;
  nedg = 0;
  toponm_walk::edges_at(ip, bface, nfac, lfac, medg, nedg, ledg, ierr, [&](int, int, int a, int b) {
    // The status is taken in a local variable and ierr is only ever raised, so a later edge that
    // is found does not erase the report of a missing one.
    int jerr = 0;
    const int type = isridgedbg_(mesh, bconi.ld(), lpoib, bconi, a, b, jerr);
    if (jerr != 0) ierr = 1;
    return type != 0;
  });
}
