// Step 3 of the cavity operator: the re-meshing of a corrected cavity as the ball of its vertex,
// with the edge services it uses (links of new boundary triangles across their edges, chains of
// non-manifold edges, local lookups).
#include <algorithm>
#include <cstdlib>

#include "support/vardoa_msh.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_local.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"

using namespace genins;

// Edge slot i of a triangle lies opposite its vertex i, so the edge joining the first two vertices
// is slot 3. Direction does not matter. For t = (5, 8, 2) and edge (2, 8) the answer is 1. An edge
// that is not in the triangle prints a message and gives 0, which callers test before using the
// result as an index.
int getvoyedg_(const int* t, const int* e) {
  const int a = e[0], b = e[1];
  auto is = [&](int x, int y) { return (x == a && y == b) || (x == b && y == a); };
  if (is(t[0], t[1])) return 3;
  if (is(t[1], t[2])) return 1;
  if (is(t[2], t[0])) return 2;
  kprint("  ## ERROR: GETVOYEDG FACE ", t[0], t[1], t[2]);
  kprint("  DOES NOT CONTAIN EDGE ", a, b);
  return 0;
}

// Gives the 1-based position of the first vertex of T that is missing from f. When f is a face of
// T this is the opposite vertex, whose number is also the neighbour slot of that face in the
// tetrahedron links. For T = (4, 9, 6, 30) and f = (30, 4, 9) the result is 3.
int getvoyfac_(const int* T, const int* f) {
  for (int i = 0; i < 4; ++i)
    if (T[i] != f[0] && T[i] != f[1] && T[i] != f[2]) return i + 1;
  kprint("  ## ERROR: GETVOYFAC TET ", T[0], T[1], T[2], T[3]);
  kprint("  DOES NOT CONTAIN FACE ", f[0], f[1], f[2]);
  return 0;
}

// Finds through which slot a tetrahedron's neighbour list V refers to t. The position is 1-based,
// so 0 is free to mean that t is not listed.
int getvoyele_(const int* V, int t) {
  for (int i = 0; i < 4; ++i)
    if (V[i] == t) return i + 1;
  kprint("  ## ERROR: GETVOYELE ESUEL ", V[0], V[1], V[2], V[3]);
  kprint("  DOES NOT CONTAIN ELEM ", t);
  return 0;
}

// Picks the side of a two-sided triangle that carries the mark imark. With t1 = 7 marked and t2 =
// 9 unmarked it gives 7, and with both marked it gives 0 because no single side exists. A missing
// side (0) or an unmarked t1 hands back the other side without testing that one's mark, so the
// caller must pass the current cavity mark.
int chkitfielem_(int imark, Vec1<const int> lelem, int t1, int t2) {
  if (t2 == 0) return t1;
  if (t1 == 0 || lelem[t1] != imark) return t2;
  return lelem[t2] == imark ? 0 : t1;
}

// Turns around c through the cavity's local surface, starting at face g, and looks for the border
// edge that joins c to ipoi1. A positive link in fvl is another local face, a negative one is
// minus the global triangle beyond the border, and 0 is an open edge. On an exit h keeps that
// negative value. Reaching no exit is a valid result, with iexit 0 and ierro 0.
void fndedgvoi_(int ipoi1, int c, int g, Cols<const int> fa, Cols<const int> fvl, int mwalk, int& iexit, int& h,
                int& ierro) {
  iexit = 0;
  h = 0;
  ierro = 1;
  if (g < 1) {
    kprint("  ## ERROR: FNDEDGVOI: INVALID FACE ", g);
    return;
  }
  // The edge through c on each walking side: direction 1 takes the first, direction 2 the second
  // edge of the pair that belongs to the local index of c.
  const auto& kSide = kEdge;
  // The count runs over both directions and is not reset between them, so g is counted again when
  // the second walk starts. It also bounds the loop if the links form a cycle that never returns
  // to g.
  int nvis = 0;
  for (int dir = 1; dir <= 2; ++dir) {
    int cur = g;
    for (;;) {
      int i = 0;
      for (int q = 1; q <= 3; ++q)
        if (fa(q, cur) == c) i = q;
      if (i == 0) {
        kprint("  ## ERROR: FNDEDGVOI: FACE ", cur, " DOES NOT CONTAIN POINT ", c);
        kprint("  FACE  = [", fa(1, cur), fa(2, cur), fa(3, cur), "] num ", g);
        return;
      }
      if (++nvis > mwalk) {
        kline("  ## WARNING: FNDEDGVOI: NUMBERS OF FACES SURR. ");
        kline("  POINTS TOO LARGE");
        kprint("  INCREASE MFSUP, CURRENT VALUE ", mwalk);
        stop();
      }
      // The two edges through local vertex i are those opposite the other two vertices, so the
      // pair stored for edge i also serves as the slot numbers of the edges through vertex i.
      const int e = kSide[i - 1][dir - 1];
      const int n = fvl(e, cur);
      if (n == g) {  // closed around c: no exit on either side
        ierro = 0;
        return;
      }
      if (n > 0) {
        cur = n;
        continue;
      }
      const int x = fa(kEdge[e - 1][0], cur), y = fa(kEdge[e - 1][1], cur);
      if (x == ipoi1 || y == ipoi1) {
        if (n != 0) {
          iexit = 1;
          h = n;
        }
        ierro = 0;
        return;  // an exit, or none (a 0 there) for both sides
      }
      break;  // left the cavity elsewhere: the other side
    }
  }
  ierro = 0;
}

// Among the new faces recorded on edge (a, b), returns the first boundary triangle that belongs to
// a face other than k. The flag found tells two zero results apart: an edge absent from the hash,
// and an edge present with no other triangle on it.
int am_fndvoihash_(int a, int b, int k, const CavWork& w, int& found) {
  const int r = hash_find(w, a, b);
  found = r != 0 ? 1 : 0;
  if (r == 0) return 0;
  const FaceRecs fr = w.frec();
  for (int l = w.erec().first(r); l != 0; l = fr.next(l)) {
    const int p = fr.pos(l);
    if (p != k && w.bfnew[p - 1] > 0) return w.bfnew[p - 1];
  }
  return 0;
}

// Collects the new boundary triangles around edge (a, b), with t0 of face k in front. A result of
// exactly two means that list[1] is the single partner of t0. ierro stays 1 for an unknown edge, a
// bad t0 or a list that is too short, so a truncated list is not taken for a complete one.
void am_statvoihash_(int a, int b, int k, int t0, const CavWork& w, int mlist, int* list, int& nlist, int& ierro) {
  nlist = 0;
  ierro = 1;
  const int r = hash_find(w, a, b);
  if (r == 0 || t0 <= 0 || mlist < 1) return;
  list[nlist++] = t0;
  const FaceRecs fr = w.frec();
  for (int l = w.erec().first(r); l != 0; l = fr.next(l)) {
    const int p = fr.pos(l);
    if (p == k || w.bfnew[p - 1] <= 0) continue;
    if (nlist >= mlist) return;
    list[nlist++] = w.bfnew[p - 1];
  }
  ierro = 0;
}

namespace {

// Shared state of the steps of one cavity. The mesh, lists and work arrays are references, so
// changes made by one step are seen by the next and remain in the caller's data. Only the two
// counters belong to the object, and they start at 0 for a new cavity.
struct Cav {
  int ipoi1;
  CavMesh& m;
  CavLists& cav;
  CavWork& w;
  int nnm = 0, nfa = 0;  // non-manifold lists

  // Column k of these tables is 1-based. Rows 1 to 3 of cfaloc and cfanew hold vertices, and those
  // of cfvoloc and cfvonew hold the neighbours across the matching edge. Row 4 of cfaloc is the
  // global triangle. Row 4 of cfanew is a local surface face when positive and minus an old
  // tetrahedron when negative. Row 4 of cfvonew is minus the tetrahedron outside.
  Cols<int> fl() const { return w.cfaloc(); }
  Cols<int> fv() const { return w.cfvoloc(); }
  Cols<int> fn() const { return w.cfanew(); }
  Cols<int> fo() const { return w.cfvonew(); }
  // For new face k, bfnew is its boundary triangle and elnew the new tetrahedron attached to it.
  // In both, 0 means none, and several faces may share one tetrahedron.
  int& bfnew(int k) const { return w.bfnew[k - 1]; }
  int& elnew(int k) const { return w.elnew[k - 1]; }

  // The ridge table is asked with the smaller endpoint first, so (9, 4) and (4, 9) reach the same
  // entry.
  void fnd(int a, int b, int& found, int& type) const {
    glofndhashefr_(m.mesh, a < b ? a : b, a < b ? b : a, found, type);
  }

  // Slot of edge (a, b) in boundary triangle f (0 with a message).
  int slot(int f, int a, int b) const {
    const int e[2] = {a, b};
    return getvoyedg_(m.tris().col(f), e);
  }

  // Links the boundary triangle of new face k to what lies across edge (a, b). An edge away from
  // ipoi1 is an edge of the old local face g, so its old neighbour is read directly. An edge
  // through ipoi1 is new to g, and the exit is searched by walking around its other end. The
  // triangle of face k must already be in bfnew.
  void setextedg_(int k, int a, int b, int type, int& ierro) {
    Cols<int> fa = fl(), fvl = fv(), fs = m.fsu(), nw = fn();
    const int t0 = bfnew(k);
    const int g = nw(4, k);
    // Failure is the default, so each early return below reports an error without setting the flag
    // again. The successful paths clear it.
    ierro = 1;
    if (g < 1) {
      kline("  ## ERROR: SETEXTEDG(1): FANEW IS AN INTERNAL FACE ");
      kprint("  FANEW ", k, "=", nw(1, k), nw(2, k), nw(3, k));
      kprint("  FROM TET ", -g);
      return;
    }
    int h = 0;
    if (a != ipoi1 && b != ipoi1) {
      const int e[2] = {a, b};
      const int ie = getvoyedg_(fa.col(g), e);
      if (ie == 0) {
        kline("  ## ERROR: SETEXTEDGE(3): INVALID EXT. EDGE ");
        kprint("  FANEW ", k, "=", nw(1, k), nw(2, k), nw(3, k));
        kprint("  FROM EDGE ", a, b);
        kprint("  SEEN IE = ", 0, " should be [1,3]");
        kprint("  LOCAL FACE ", fa(1, g), fa(2, g), fa(3, g));
        kprint("             ", fvl(1, g), fvl(2, g), fvl(3, g));
        return;
      }
      const int hh = fvl(ie, g);
      // A positive neighbour is itself a cavity face and may have been replaced, so its old number
      // is of no use. The new triangle that now holds this edge is looked up in the edge hash
      // instead.
      if (hh > 0) {
        auto report = [&]() {
          kline("  ## ERROR: SETEXTEDGE(4): INVALID EXT. EDGE ");
          kprint("  FANEW ", k, "=", nw(1, k), nw(2, k), nw(3, k));
          kprint("  LOCAL FACE SEEN ", fa(1, hh), fa(2, hh), fa(3, hh), fvl(1, hh), fvl(2, hh), fvl(3, hh));
          kprint("  LOCAL FACE SEEN ", fa(1, g), fa(2, g), fa(3, g), fvl(1, g), fvl(2, g), fvl(3, g));
          kprint("  FROM EDGE ", a, b);
          kprint("  SEEN ", ie, " face ", hh);
        };
        int found = 0;
        const int t1 = am_fndvoihash_(a, b, k, w, found);
        if (found == 0) {
          report();
          return;
        }
        const int s0 = slot(t0, a, b);
        if (s0 == 0) {
          report();
          return;
        }
        if (t1 > 0) {
          const int s1 = slot(t1, a, b);
          if (s1 == 0) {
            report();
            return;
          }
          fs(s0, t0) = t1;
          fs(s1, t1) = t0;
          ierro = 0;
          return;
        }
        // The edge is known but no other new face on it has a triangle, so the slot is left open.
        fs(s0, t0) = 0;
        ierro = 0;
        return;
      }
      h = hh;
    } else {
      const int c = a == ipoi1 ? b : a;
      int iexit = 0, e = 0;
      fndedgvoi_(ipoi1, c, g, Cols<const int>(fa.data(), fa.ld()), Cols<const int>(fvl.data(), fvl.ld()), w.caps.walk,
                 iexit, h, e);
      if (e != 0) return;
      if (iexit == 0) {
        h = 0;
        // With no exit on the old surface, the partner can still be another new triangle on the
        // same edge. It is accepted when exactly one exists. The minus sign gives h the same
        // meaning as a border link, so the code below treats both cases alike.
        if (type == 0) {
          int list[64], nlist = 0;
          am_statvoihash_(a, b, k, t0, w, 64, list, nlist, e);
          if (e != 0) {
            ierro = 1;
            return;
          }
          if (nlist == 2) h = -list[1];
        }
      }
    }
    // Here h is 0 or negative. For h = -57 triangle 57 lies across the edge, and both triangles
    // receive each other. For h = 0 there is no back link to write and t0 gets an open slot.
    const int t1 = -h;
    const int s0 = slot(t0, a, b);
    if (s0 == 0) return;
    if (t1 > 0) {
      const int s1 = slot(t1, a, b);
      if (s1 == 0) return;
      fs(s1, t1) = t0;
    }
    fs(s0, t0) = t1;
    ierro = 0;
  }

  // Saves, before the surface is altered, the full ring of triangles around each non-manifold edge
  // (type 2) of the cavity surface. The ring also holds triangles outside the cavity, which
  // updatenmedge_ needs to close the cycle again. It writes to the work arrays and leaves the mesh
  // unchanged.
  void recordnmedge_(int& ierro) {
    Cols<int> fa = fl();
    Cols<const int> bf = m.tris(), fs = m.fsu();
    nnm = nfa = 0;
    ierro = 0;
    int chain[64];
    // the table entries of the edges asked of the memory ahead, the chains' heads of all, then
    // their first items (changes nothing)
    const Hash3Table* table = hashefr_table(m.mesh);
    for (int stage = 1; stage <= 2 && table != nullptr; ++stage)
      for (int q = 1; q <= w.nfacel; ++q)
        for (int j = 1; j <= 3; ++j) {
          const int a = fa(kEdge[j - 1][0], q), b = fa(kEdge[j - 1][1], q);
          vardoa_prefetchHash3Table(table, std::min(a, b), std::max(a, b), stage);
        }
    for (int q = 1; q <= w.nfacel; ++q) {
      const int f = fa(4, q);
      for (int j = 1; j <= 3; ++j) {
        const int a = fa(kEdge[j - 1][0], q), b = fa(kEdge[j - 1][1], q);
        int found = 0, type = 0;
        fnd(a, b, found, type);
        if (found == 0 || type != 2) continue;
        // Two or more cavity faces can share the edge, possibly in opposite directions. A second
        // record would split its triangles over two chains, so both directions are compared.
        bool known = false;
        for (int e = 0; e < nnm && !known; ++e) {
          const int* r = &w.ednm[3 * e];
          known = (r[0] == a && r[1] == b) || (r[0] == b && r[1] == a);
        }
        if (known) continue;
        const int le = slot(f, a, b);
        int nlist = 0, status = 0;
        shellhe_(bf, fs, f, le, 64, nlist, Vec1<int>(chain), status);
        if (status != 0 || le == 0) {
          kprint("  ## ERROR: RECORDNMEDGE: SHELLHE FAILS ON EDGE ", a, b);
          ierro = status != 0 ? status : 1;
          return;
        }
        // Both capacities are tested before the first write for this edge, so a failure does not
        // leave a half-recorded ring.
        if (nnm + 1 > w.caps.ednm) {
          kprint("  ## ERROR: RECORDNMEDGE: INCREASE MEDNM ", w.caps.ednm);
          ierro = 1;
          return;
        }
        if (nfa + nlist > w.caps.fanm) {
          kprint("  ## ERROR: RECORDNMEDGE: INCREASE MFANM ", w.caps.fanm);
          ierro = 1;
          return;
        }
        // Ring items form a linked list of 1-based records, each pointing to the one before, with
        // 0 as the end. Three triangles put in an empty pool become records 1, 2 and 3 with links
        // 0, 1 and 2, and the edge keeps 3 as its head.
        int prev = 0;
        for (int i = 0; i < nlist; ++i) {
          int* r = &w.fanm[3 * nfa];
          r[0] = chain[i];
          r[1] = slot(chain[i], a, b);
          r[2] = prev;
          prev = ++nfa;
        }
        int* e = &w.ednm[3 * nnm++];
        e[0] = a;
        e[1] = b;
        e[2] = prev;
      }
    }
  }

  // Puts triangle t, with le as its slot for the edge, at the head of the chain of (a, b), or
  // opens a chain if the edge has none yet. The same triangle may be added twice, since a kept one
  // was already recorded from the old surface. updatenmedge_ skips such repeats.
  void addnmedge_(int a, int b, int t, int le, int& ierro) {
    ierro = 0;
    for (int e = 0; e < nnm; ++e) {
      int* r = &w.ednm[3 * e];
      if (!((r[0] == a && r[1] == b) || (r[0] == b && r[1] == a))) continue;
      if (nfa >= w.caps.fanm) {
        kprint("  ## ERROR: ADDNMEDGE: INCREASE MFANM ", w.caps.fanm);
        ierro = 1;
        return;
      }
      int* f = &w.fanm[3 * nfa];
      f[0] = t;
      f[1] = le;
      // The new record must take over the old head before the head is moved, or the rest of the
      // chain would be lost.
      f[2] = r[2];
      r[2] = ++nfa;
      return;
    }
    // A new edge needs room in both arrays, so both are tested before either is written.
    if (nnm == w.caps.ednm) {
      kprint("  ## ERROR: ADDNMEDGE: INCREASE MEDNM ", w.caps.ednm);
      ierro = 1;
      return;
    }
    if (nfa >= w.caps.fanm) {
      kprint("  ## ERROR: ADDNMEDGE: INCREASE MFANM ", w.caps.fanm);
      ierro = 1;
      return;
    }
    int* f = &w.fanm[3 * nfa];
    f[0] = t;
    f[1] = le;
    f[2] = 0;
    ++nfa;
    int* r = &w.ednm[3 * nnm++];
    r[0] = a;
    r[1] = b;
    r[2] = nfa;
  }

  // Rebuilds the cycles of the recorded edges from their live triangles. An edge left with a single
  // live triangle gets an open slot (0).
  void updatenmedge_() {
    Cols<int> bf = m.tris(), fs = m.fsu();
    Vec1<int> lface(m.lface);
    for (int e = 0; e < nnm; ++e) {
      // A triangle can lie on more than one recorded edge, so every edge needs its own stamp. With
      // a shared one, the triangle would be skipped at its second edge and that cycle would miss
      // it.
      const int s = ++m.imark;
      int first = 0, lefirst = 0, last = 0, n = 0;
      for (int r = w.ednm[3 * e + 2]; r != 0; r = w.fanm[3 * (r - 1) + 2]) {
        const int t = w.fanm[3 * (r - 1)], le = w.fanm[3 * (r - 1) + 1];
        // Drops deleted triangles, recognised by a first vertex of 0, and repeats within the
        // chain. Deletion must therefore come before this pass.
        if (t <= 0 || bf(1, t) <= 0 || lface[t] == s) continue;
        lface[t] = s;
        ++n;
        if (first == 0) {
          first = t;
          lefirst = le;
        } else {
          // Links around a non-manifold edge are stored as minus the triangle number. Live
          // triangles 12, 15 and 20 met in this order give 15 the link -12 and 20 the link -15,
          // and the last line closes the cycle by giving 12 the link -20.
          fs(le, t) = -last;
        }
        last = t;
      }
      if (first != 0) fs(lefirst, first) = n > 1 ? -last : 0;
    }
  }

  // Prints the state reached at the failure and writes the old and new local surfaces to files. It
  // undoes nothing, so the mesh keeps the changes made up to that point.
  void report() {
    kprint("  ## ERROR: INSCAVITY: FOR POINT IP ", ipoi1);
    kprint("     LPOIB(IP) ", m.lpoib[ipoi1 - 1]);
    kprint(" nfacel ", w.nfacel, " nesup ", cav.nesup);
    kprint(" nfnew  ", w.nfnew, " surface ", w.nfnews);
    write_local_surface(m, w, "locsurf1.meshb", "locsurf1.new.meshb");
    Cols<const int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
    kline(" final cavity topology ");
    for (int k = 1; k <= w.nfnew; ++k) {
      const int f = bfnew(k);
      if (f <= 0) continue;
      kprintf("  bface  %10d = %8d%8d%8d%8d\n", f, bf(1, f), bf(2, f), bf(3, f), bf(4, f));
      kprintf("  fsufa  %10d = %8d%8d%8d%8d\n", f, fs(1, f), fs(2, f), fs(3, f), fs(4, f));
    }
    for (int k = 1; k <= w.nfnew; ++k) {
      const int t = elnew(k);
      if (t <= 0) continue;
      kprintf("  intmat %10d = %8d%8d%8d%8d\n", t, tm(1, t), tm(2, t), tm(3, t), tm(4, t));
      kprintf("  esuel  %10d = %8d%8d%8d%8d\n", t, vs(1, t), vs(2, t), vs(3, t), vs(4, t));
    }
  }

  // A new boundary triangle from new face k (owner 0 for now).
  int new_triangle(int k) {
    Cols<int> bf = m.tris(), fs = m.fsu(), nw = fn();
    // The counter grows without a test, so room must exist before the call. run compares the
    // number of new triangles with m.mface beforehand.
    const int f = ++m.nface;
    for (int i = 1; i <= 3; ++i) bf(i, f) = nw(i, k);
    bf(4, f) = 0;
    // A 0 in slot 4 means that no second tetrahedron touches the triangle. The owner links of run
    // read it to recognise a one-sided triangle.
    for (int i = 1; i <= 4; ++i) fs(i, f) = 0;
    // The reference is copied from the local surface face this one derives from, so row 4 of the
    // new face must be positive here.
    m.lfasu[f - 1] = w.refloc[nw(4, k) - 1];
    m.lface[f - 1] = 0;
    return f;
  }

  // The two-face cavity: the wall between the cavity and the tetrahedron behind the second face
  // becomes a boundary triangle; no tetrahedron is created.
  void two_face(int& ierro) {
    Cols<int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois(), nw = fn(), nwo = fo(), fa = fl();
    Vec1<int> elsup(cav.elsup), lfasu(m.lfasu);
    ierro = 0;
    auto fail = [&]() {
      ierro = 1;
      report();
    };
    auto new_tri = [&](int k) { return new_triangle(k); };
    const int f = new_tri(1);
    // Row 4 of cfvonew holds the outside tetrahedron with a minus sign. A value below 1 after the
    // change of sign means there is no tetrahedron to own the triangle.
    const int t = -nwo(4, 2);
    if (t < 1) return fail();
    const int i = getvoyfac_(tm.col(t), nw.col(1));
    if (i == 0) return fail();
    bf(4, f) = t;
    vs(i, t) = -f;
    // setextedg_ reads its triangle from bfnew, so this must be stored before the edge loop.
    bfnew(1) = f;
    for (int j = 1; j <= 3; ++j) {
      const int a = nw(kEdge[j - 1][0], 1), b = nw(kEdge[j - 1][1], 1);
      int found = 0, type = 0;
      fnd(a, b, found, type);
      int e = 0;
      setextedg_(1, a, b, type, e);
      if (e != 0) return fail();
    }
    // The old surface triangles and tetrahedra are deleted by zeroing their first vertex, once the
    // new triangle has its links. The checks below then see the final state.
    for (int i2 = 1; i2 <= w.nfacel; ++i2) bf(1, fa(4, i2)) = 0;
    for (int i2 = 1; i2 <= cav.nesup; ++i2) tm(1, elsup[i2]) = 0;
    int e = 0;
    chkvoi_("INSCAVITY3Done0", m.npoin, m.nelem, m.nface, m.xyz(), tm, vs, bf, fs, lfasu, t, e);
    if (e == 0) chkitface_(f, f, bf, fs, m.nelem, tm, vs, e);
    if (e == 0) {
      SurfMesh sm = srfmesh(m);
      checkhashefr_(sm, 0, ipoi1, f, f, bf, fs, lfasu, e);
    }
    if (e != 0) return fail();
  }

  // The internal triangles among the surface-derived new faces get the two new tetrahedra on their
  // sides; a triangle that no new tetrahedron face matches is a failure.
  void insitface(int& ierro) {
    Cols<int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
    Vec1<int> lface(m.lface), pmark(m.pmark);
    const int nfnew = w.nfnew, nfnews = w.nfnews;
    ierro = 0;
    auto fail = [&]() {
      ierro = 1;
      report();
    };
    // Lists the triangles that lie inside the volume, with a tetrahedron on either side. The marks
    // array is scratch space, and run uses it again later for another purpose.
    int nitfa = 0;
    for (int k = 1; k <= nfnews; ++k)
      if (w.itfnew[k - 1] == 1) w.marks[nitfa++] = bfnew(k);
    if (nitfa > 0) {
      // Stamping the vertices of these triangles gives a cheap filter: a tetrahedron face with an
      // unstamped vertex cannot match, so the full comparison is made for few faces.
      const int s = ++m.imark;
      for (int q = 0; q < nitfa; ++q)
        for (int i = 1; i <= 3; ++i) pmark[bf(i, w.marks[q])] = s;
      for (int k = 1; k <= nfnew; ++k) {
        const int t = elnew(k);
        if (t <= 0) continue;
        for (int j = 1; j <= 4; ++j) {
          // A negative link already leads to a boundary triangle. This also skips the second side
          // of an internal triangle, because the match from the first side sets both links.
          if (vs(j, t) < 0) continue;
          const int f3[3] = {tm(kFace[j - 1][0], t), tm(kFace[j - 1][1], t), tm(kFace[j - 1][2], t)};
          if (pmark[f3[0]] != s || pmark[f3[1]] != s || pmark[f3[2]] != s) continue;
          for (int q = 0; q < nitfa; ++q) {
            const int f = w.marks[q];
            int same = 0, ori = 0;
            chkfa2_(f3, bf.col(f), same, ori);
            if (same == 0) continue;
            // The neighbour across the face comes from the links between new tetrahedra, so this
            // step must follow the edge pass that calls setintfac_.
            const int e = vs(j, t);
            if (e < 1) {  // the other side of an internal triangle must be a tetrahedron
              kprint(" ## missing internal face ", f, " = ", bf(1, f), bf(2, f), bf(3, f));
              return fail();
            }
            {
              for (int i = 1; i <= 4; ++i)
                if (vs(i, e) == t) vs(i, e) = -f;
            }
            vs(j, t) = -f;
            // The orientation of the face as seen from t decides which tetrahedron goes in row 4
            // of the triangle and which in slot 4 of its links. A swap would put the two sides the
            // wrong way round for code that relies on the triangle's direction.
            if (ori != 0) {
              bf(4, f) = e;
              fs(4, f) = t;
            } else {
              bf(4, f) = t;
              fs(4, f) = e;
            }
            lface[f] = s;
            break;
          }
        }
      }
      for (int q = 0; q < nitfa; ++q) {
        const int f = w.marks[q];
        if (lface[f] != s) {
          kprint(" nitfa = ", nitfa);
          kprint(" ## missing internal face ", f, " = ", bf(1, f), bf(2, f), bf(3, f));
          return fail();
        }
      }
    }
  }

  void chkte2fanei(int& ierro);
  void run(int* iinfo, int& ierro, int& ifull);
};

// A face that already contains ipoi1 would give a tetrahedron with a repeated vertex, so such
// faces are told apart from those that get one.
bool has_vertex(const int* f3, int p) { return f3[0] == p || f3[1] == p || f3[2] == p; }

// Step 5: one new tetrahedron (face, ipoi1) on every new face that is neither a new triangle nor
// through ipoi1, oriented and coloured from the cavity side it replaces; the faces through ipoi1
// and the new triangles beside it take it as their tetrahedron. ierro 1 (its lines printed, the
// caller reports) when a kept internal triangle has no single cavity side.
void Cav::chkte2fanei(int& ierro) {
  Cols<int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois(), nw = fn(), nwo = fo();
  Vec1<int> coltet(m.coltet), fasup(cav.fasup);
  const int nfnew = w.nfnew;
  ierro = 0;
  // A mesh without tetrahedra is a pure surface, and then elnew stays 0 for all faces.
  if (m.nelem <= 0) return;
  for (int k = 1; k <= nfnew; ++k) {
    if (w.itype[k - 1] == 1 || has_vertex(nw.col(k), ipoi1)) continue;
    const int t = take_tet(m);
    const int P = nw(1, k), Q = nw(2, k), R = nw(3, k), tag = nw(4, k);
    // The face comes from old tetrahedron -tag. Its last two vertices are exchanged so that the
    // new tetrahedron lies on the right side, and it inherits the colour of the one it replaces.
    if (tag < 0) {
      tm(1, t) = P, tm(2, t) = R, tm(3, t) = Q, tm(4, t) = ipoi1;
      coltet[t] = coltet[-tag];
    } else {
      const int f = fasup[tag];
      const int t1 = bf(4, f), t2 = fs(4, f);
      // Compares lelem with the current m.imark, so no step before this one may raise the mark.
      // The sides t1 and t2 see the triangle in opposite directions, which is why the two branches
      // below use opposite vertex orders.
      const int cs = chkitfielem_(m.imark, Vec1<const int>(m.lelem), t1, t2);
      if (cs != 0 && cs == t1) {
        tm(1, t) = P, tm(2, t) = R, tm(3, t) = Q, tm(4, t) = ipoi1;
        coltet[t] = coltet[t1];
      } else if (cs != 0 && cs == t2) {
        tm(1, t) = P, tm(2, t) = Q, tm(3, t) = R, tm(4, t) = ipoi1;
        coltet[t] = coltet[t2];
      } else {
        kline("  ## ERROR: AM_INSCAVITY: INVALID TET FOR INTERNAL FACE");
        kprint("  FANEW ", k, "=", P, Q, R);
        kprint("  FROM FACE ", f, " = ", bf(1, f), bf(2, f), bf(3, f), bf(4, f));
        kprint("    ", f, " = ", fs(1, f), fs(2, f), fs(3, f), fs(4, f));
        kprint("  TYPE  ", w.itype[k - 1], " INTERNAL ", w.itfnew[k - 1]);
        kprint("  TETRAHEDRA ", t1, t2);
        ierro = 1;
        return;
      }
    }
    elnew(k) = t;
    for (int i = 1; i <= 4; ++i) vs(i, t) = 0;
    for (int j = 1; j <= 3; ++j) {
      const int n = nwo(j, k);
      // The first neighbour to create a tetrahedron supplies it to a face that gets none of its
      // own, and the test for 0 keeps later ones from replacing it. This relies on elnew being
      // cleared beforehand.
      if (n >= 1 && elnew(n) == 0 && (w.itype[n - 1] == 1 || has_vertex(nw.col(n), ipoi1))) elnew(n) = t;
    }
  }
}

// Runs the steps in a fixed order on the mesh in place. The capacity tests and the recording of
// non-manifold edges come first, because they can still fail with the mesh untouched. After them a
// failure prints a report and returns with the mesh partly changed.
void Cav::run(int* iinfo, int& ierro, int& ifull) {
  Cols<int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois(), nw = fn(), nwo = fo(), fa = fl();
  Vec1<int> lface(m.lface), lelem(m.lelem), pmark(m.pmark), coltet(m.coltet), lfasu(m.lfasu);
  Vec1<int> elsup(cav.elsup), fasup(cav.fasup);
  const int nfnew = w.nfnew, nfnews = w.nfnews;
  ierro = 0;
  // 1. capacities
  if (m.nelem > 0 && m.nelem + nfnew > m.melem) {
    kprint("  ## ERROR: INSCAVITY: INCREASE MELEM ", m.melem);
    kprint("  POINT ", ipoi1);
    kprint("  NEEDED ", m.nelem + nfnew);
    ierro = 1;
    ifull = 1;
    // The amount needed is passed back along with ifull, so a caller can tell a lack of room from
    // a bad cavity. The figure nfnew is an upper bound, since faces through ipoi1 take no
    // tetrahedron.
    iinfo[4] = nfnew;
    return;
  }
  int c = 0;
  // New triangles are counted exactly. With nface = 95, mface = 100 and c = 5 the arrays are just
  // filled and the step goes on, while c = 6 stops here.
  for (int k = 1; k <= nfnews; ++k) c += w.itype[k - 1] == 1 ? 1 : 0;
  if (m.nface + c > m.mface) {
    kprint("  ## ERROR: INSCAVITY: INCREASE MFACE ", m.mface);
    kprint("  POINT ", ipoi1);
    kprint("  NEEDED ", m.nface + c);
    ierro = 1;
    ifull = 1;
    iinfo[5] = c;
    return;
  }
  auto fail = [&]() {
    ierro = 1;
    report();
  };
  // 2. non-manifold edges of the old surface
  recordnmedge_(ierro);
  if (ierro != 0) return fail();

  auto new_tri = [&](int k) { return new_triangle(k); };

  // 3. two-face cavity
  if (nfnew == 2 && nfnews == 1) return two_face(ierro);

  // 4. surface part
  const NewTets made{m, m.nelem};
  // The zeros mark faces with nothing attached yet. The creation of tetrahedra and the association
  // check both depend on them.
  for (int k = 1; k <= nfnew; ++k) bfnew(k) = elnew(k) = 0;
  if (nfnew > 0) {
    for (int k = 1; k <= nfnews; ++k) {
      const int tag = nw(4, k);
      if (w.itype[k - 1] == 1) {
        bfnew(k) = new_tri(k);
      } else if (w.itype[k - 1] == 2 || tag >= 1) {
        // The face is kept from the old surface, so its global triangle is reused and keeps its
        // number.
        bfnew(k) = fa(4, tag);
      } else {
        kprint("  ## ERROR: INSCAVITY: UNKNOW TYPE ", w.itype[k - 1]);
        kprint("  ## ERROR: AM_GENINS: IPOI1 ", ipoi1);
        kprint("  NNFNEWS ", nfnews);
        kprint("  FANEW ", k, "=", nw(1, k), nw(2, k), nw(3, k));
        return fail();
      }
    }
    // 5. new tetrahedra
    chkte2fanei(ierro);
    if (ierro != 0) return fail();
    // 6. association check
    if (cav.nesup > 0)
      for (int k = 1; k <= nfnew; ++k) {
        if (elnew(k) != 0 || w.itfnew[k - 1] == 1) continue;
        const int tag = nw(4, k);
        kprint("  ## ERROR: INSCAVITY: FACE NOT ASSOCIATED TO TET ", k);
        kprint("  FACE TYPE ", w.itfnew[k - 1]);
        kprint("  FANEW ", k, "=", nw(1, k), nw(2, k), nw(3, k), nw(4, k));
        kprint("    ", k, "=", nwo(1, k), nwo(2, k), nwo(3, k), nwo(4, k));
        kprint("  itype ", w.itype[k - 1]);
        if (tag >= 1) kprint("  FALOC ", tag, "=", fa(1, tag), fa(2, tag), fa(3, tag), fa(4, tag));
        kprint("  ## ERROR: AM_GENINS: IPOI1 ", ipoi1);
        return fail();
      }
    // 7. exterior and owner links
    for (int k = 1; k <= nfnew; ++k) {
      const int t = elnew(k);
      if (t <= 0) continue;
      const int f = bfnew(k);
      // A face without a triangle separates the new tetrahedron from the one outside the cavity.
      // Both directions of the link are set, since the outer one still points to a tetrahedron
      // about to be deleted.
      if (f == 0) {
        const int e = -nwo(4, k), o = -nw(4, k);
        if (e == t) continue;
        if (e < 1 || o < 1) {
          kline("  ## ERROR: INSCAVITY: INVALID CAVITY EXTERIOR ");
          kprint("  FROM FACE ", k, "=", nw(1, k), nw(2, k), nw(3, k));
          kprint("  OLD ELEM ", o, " EXT NEIGH. ", e);
          return fail();
        }
        const int i = getvoyfac_(tm.col(e), nw.col(k));
        if (i == 0) {
          kprint(" a) FANEW    ", k, "=", nw(1, k), nw(2, k), nw(3, k));
          return fail();
        }
        vs(i, e) = t;
        const int i2 = getvoyfac_(tm.col(t), nw.col(k));
        if (i2 == 0) {
          kprint(" b) FANEW    ", k, "=", nw(1, k), nw(2, k), nw(3, k));
          return fail();
        }
        vs(i2, t) = e;
      } else {
        const int i = getvoyfac_(tm.col(t), nw.col(k));
        if (i == 0) return fail();
        vs(i, t) = -f;
        // A one-sided triangle simply takes the new owner. On a two-sided one the side whose old
        // tetrahedron is in the cavity is replaced and the other is kept. The test needs m.imark
        // to be still the cavity mark, so this must come before insitface raises it.
        if (fs(4, f) == 0) {
          bf(4, f) = t;
        } else if (bf(4, f) > 0 && lelem[bf(4, f)] == m.imark) {
          bf(4, f) = t;
        } else if (lelem[fs(4, f)] == m.imark) {
          fs(4, f) = t;
        } else {
          kline("  ## ERROR: INSCAVITY: INVALD TET-FACE ");
          kprint(" face  ", f, bf(1, f), bf(2, f), bf(3, f), bf(4, f));
          kprint(" ielem ", t, tm(1, t), tm(2, t), tm(3, t), tm(4, t), vs(1, t), vs(2, t), vs(3, t), vs(4, t));
          return fail();
        }
      }
    }
    // 8. edge pass
    for (int k = 1; k <= nfnew; ++k)
      for (int j = 1; j <= 3; ++j) {
        const int n = nwo(j, k);
        // An edge shared by two new faces is treated once, from the face with the lower number.
        // Faces 3 and 8 are handled at k = 3 and skipped at k = 8. An edge without a neighbour
        // face is handled from its own side.
        if (!(n < 1 || k <= n)) continue;
        const int a = nw(kEdge[j - 1][0], k), b = nw(kEdge[j - 1][1], k);
        int found = 0, type = 0;
        // Only an edge of a new boundary triangle reads the ridge table.
        if (bfnew(k) > 0 || (n >= 1 && bfnew(n) > 0)) fnd(a, b, found, type);
        int e = 0;
        if (found != 0 && type == 2 && bfnew(k) > 0) {
          addnmedge_(a, b, bfnew(k), slot(bfnew(k), a, b), e);
          if (e != 0) return fail();
        }
        if (n < 1) {
          if (bfnew(k) > 0) setextedg_(k, a, b, type, e);
        } else if (bfnew(k) == 0) {
          if (bfnew(n) > 0) setextedg_(n, a, b, type, e);
        } else if (bfnew(n) == 0) {
          setextedg_(k, a, b, type, e);
        } else {
          if (found == 0) {
            kprint("  ## ERROR: INSCAVITY: EDGE ", a, b);
            kline("  IS NOT FOUND ");
            kprint("  IPOI1 = ", ipoi1);
            return fail();
          }
          const int s1 = slot(bfnew(k), a, b), s2 = slot(bfnew(n), a, b);
          if (s1 == 0 || s2 == 0) return fail();
          // A non-manifold edge has more than two triangles to link, so its slots are only cleared
          // here and the cycle is built by updatenmedge_. Another edge type joins the two
          // triangles directly.
          if (type == 2) {
            fs(s1, bfnew(k)) = 0;
            fs(s2, bfnew(n)) = 0;
            addnmedge_(a, b, bfnew(n), s2, e);
          } else {
            fs(s1, bfnew(k)) = bfnew(n);
            fs(s2, bfnew(n)) = bfnew(k);
          }
        }
        if (e != 0) return fail();
        // The face (a, b, ipoi1) is the wall between the two new tetrahedra. An edge that contains
        // ipoi1 spans no such wall. Without a neighbour face the other side is passed as 0.
        if (a != ipoi1 && b != ipoi1) {
          setintfac_(a, b, ipoi1, elnew(k), n >= 1 ? elnew(n) : 0, tm, vs, e);
          if (e != 0) return fail();
        }
      }
  }
  // 9. internal triangles
  insitface(ierro);
  if (ierro != 0) return;
  // 10. deletion
  const int s2 = ++m.imark;
  for (int i = 1; i <= cav.nesup; ++i) tm(1, elsup[i]) = 0;
  iinfo[2] = cav.nesup;
  // Triangles still in use get the fresh mark, kept old ones included, so the loop below deletes
  // just the old cavity triangles that no new face refers to.
  for (int k = 1; k <= nfnew; ++k)
    if (bfnew(k) > 0) lface[bfnew(k)] = s2;
  int ndel = 0;
  for (int i = 1; i <= cav.nfsup; ++i) {
    const int f = fasup[i];
    if (lface[f] != s2) {
      bf(1, f) = 0;
      ++ndel;
    }
  }
  iinfo[3] = ndel;
  // 11. non-manifold chains
  updatenmedge_();
  // 12. local checks, each new tetrahedron once: the faces through ipoi1 and the new triangles
  // share the tetrahedron of a neighbour face, and a clean check changes nothing.
  int* checked = w.marks.get();
  // insitface has finished with the marks array, so it can now hold one flag for each tetrahedron
  // created here.
  std::fill(checked, checked + made.count(), 0);
  for (int k = 1; k <= nfnew; ++k) {
    const int t = elnew(k);
    if (t <= 0) continue;
    // The rank turns a tetrahedron created by this run into an index in the flags. A negative rank
    // has no flag, and the check then runs without the repeat test.
    if (const int r = made.rank(t); r >= 0) {
      if (checked[r] != 0) continue;
      checked[r] = 1;
    }
    int e = 0;
    chkvoi_("INSCAVITY", m.npoin, m.nelem, m.nface, m.xyz(), tm, vs, bf, fs, lfasu, t, e);
    if (e != 0) return fail();
  }
  // Gathers new and kept triangles of the final surface, so that the list check runs on all of
  // them before the edge table is checked one triangle at a time.
  int nl = 0;
  for (int k = 1; k <= nfnew; ++k)
    if (bfnew(k) > 0) w.queue[nl++] = bfnew(k);
  if (nl > 0) {
    int e = 0;
    chkitfacelst_(nl, Vec1<const int>(w.queue.get()), bf, fs, m.nelem, tm, vs, e);
    if (e != 0) return fail();
    SurfMesh sm = srfmesh(m);
    for (int q = 0; q < nl; ++q) {
      checkhashefr0_(sm, 0, ipoi1, w.queue[q], Vec1<const int>(m.lpoib), bf, fs, lfasu, e);
      if (e != 0) return fail();
    }
  }
}

}  // namespace

// Makes t1 and t2 neighbours across face (a, b, ipoi1). In each one the slot is that of the vertex
// outside the face: for tetrahedron (4, 9, 6, 30), edge (4, 9) and ipoi1 = 30 it is slot 3. A side
// of 0 is skipped, and the other then receives 0. Equal sides need no link.
void setintfac_(int a, int b, int ipoi1, int t1, int t2, Cols<const int> intmat, Cols<int> esuel, int& ierro) {
  ierro = 0;
  if (t1 == t2) return;
  auto link = [&](int tt, int other) {
    if (tt <= 0) return true;
    for (int i = 1; i <= 4; ++i) {
      const int x = intmat(i, tt);
      if (x != a && x != b && x != ipoi1) {
        esuel(i, tt) = other;
        return true;
      }
    }
    kprint("  ## ERROR: GETVOYFAC TET ", intmat(1, tt), intmat(2, tt), intmat(3, tt), intmat(4, tt));
    kprint("  DOES NOT CONTAIN FACE ", a, b, ipoi1);
    return false;
  };
  if (!link(t1, t2) || !link(t2, t1)) ierro = 1;
}

// Runs the method on a temporary Cav. The empty lists are enough because the method works from the
// mesh and the work arrays alone.
void setextedg_(int ipoi1, int k, int a, int b, int type, CavMesh& m, CavWork& w, int& ierro) {
  CavLists none;
  Cav c{ipoi1, m, none, w};
  c.setextedg_(k, a, b, type, ierro);
}

// ipoi1 plays no part in the recording, so 0 is passed. The two counts are handed back even on
// failure, and later calls need them to continue the lists.
void recordnmedge_(CavMesh& m, CavWork& w, int& nednm, int& nfanm, int& ierro) {
  CavLists none;
  Cav c{0, m, none, w};
  c.recordnmedge_(ierro);
  nednm = c.nnm;
  nfanm = c.nfa;
}

// The counts go in and come back out because the temporary object does not outlive the call.
// Passing stale counts would overwrite records already stored.
void addnmedge_(int a, int b, int t, int le, CavWork& w, int& nednm, int& nfanm, int& ierro) {
  CavMesh none_m;
  CavLists none;
  Cav c{0, none_m, none, w};
  c.nnm = nednm;
  c.nfa = nfanm;
  c.addnmedge_(a, b, t, le, ierro);
  nednm = c.nnm;
  nfanm = c.nfa;
}

// The number of edges is enough here, as each chain ends at a link of 0.
void updatenmedge_(CavMesh& m, CavWork& w, int nednm) {
  CavLists none;
  Cav c{0, m, none, w};
  c.nnm = nednm;
  c.updatenmedge_();
}

// Expects elnew to be zero for all new faces, as run leaves it before this step, because a nonzero
// entry is kept as already assigned.
void chkte2fanei_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int& ierro) {
  Cav c{ipoi1, m, cav, w};
  c.chkte2fanei(ierro);
}

// Works from bfnew, elnew and the links between new tetrahedra, so these must be complete before
// the call.
void insitface_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int& ierro) {
  Cav c{ipoi1, m, cav, w};
  c.insitface(ierro);
}

void cav3done0_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int& ierro) {
  Cav c{ipoi1, m, cav, w};
  c.two_face(ierro);
}

// A new Cav is built for each call, so the non-manifold lists start empty and nothing recorded for
// an earlier cavity is carried over.
void inscavity_(int ipoi1, CavMesh& m, CavLists& cav, CavWork& w, int* iinfo, int& ierro, int& ifull) {
  Cav c{ipoi1, m, cav, w};
  c.run(iinfo, ierro, ifull);
}
