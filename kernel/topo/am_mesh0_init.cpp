/*
 * Prepares a mesh for the kernel and rebuilds its adjacency from vertex lists alone. One routine
 * resets the work arrays, vertex marks and germs, and the other derives tetrahedron neighbours,
 * triangle owners and triangle neighbours in that order, each stage reading what the one before
 * wrote. In the neighbour table a positive entry is a tetrahedron and a negative one is minus a
 * boundary triangle. Inconsistent topology ends the run through plain_stop, while a
 * surface-reference conflict is only returned as a flag.
 */
#include "kernel/topo/am_mesh0_init.hpp"

#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_local.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace topo_local;

void am_inimsh_(int mpoin, int npoin, int nelem, int nface, int nbpoi, Cols<const int> intmat, Cols<int> bconi,
                Vec1<int> base, Vec1<int> lpoin, Vec1<int> work1, Vec1<int> work2, Vec1<int> work3, int& iflag) {
  // With mpoin = 100, npoin = 98 passes and npoin = 99 stops, so at least two slots stay free
  // above npoin.
  if (npoin + 1 >= mpoin) {
    // Checked before anything is written: the arrays hold mpoin entries.
    kprint("  ## ERROR: AM_INIMSH: NOT ENOUGH MEMORY");
    kprint("  INCREASE MPOIN ", mpoin);
    plain_stop();
  }
  for (int i = 1; i <= npoin; ++i) lpoin[i] = i;
  setbase_(npoin, nelem, intmat, base);
  // An out-of-range type is reported and overwritten with 2, and the run goes on with the repaired
  // value.
  for (int i = 1; i <= nbpoi; ++i) {
    const int type = bconi(4, i);
    if (type > 2 || type < -2) {
      kprint("  ## ERROR: AM_INIMSH: BOUNDARY POINT CDT INVALID ");
      kprint("  BCONI ", type, " FOR POINT ", i, " ip ", bconi(1, i));
      bconi(4, i) = 2;
    }
  }
  for (int i = 1; i <= npoin; ++i) work1[i] = 0;
  for (int i = 1; i <= nelem; ++i) work2[i] = 0;
  for (int i = 1; i <= nface; ++i) work3[i] = 0;
  iflag = 1;
}

namespace {

// The neighbour search links the last candidate of a face held by three tetrahedra, which leaves
// the table unsymmetric there: such a face ends the run.
void check_three_on_a_face(int nelem, Cols<const int> intmat, Cols<const int> esuel) {
  // A sound link is mutual. If A points to C across a face while C points to B across the same
  // face, the visit of A finds the mismatch.
  for (int ie = 1; ie <= nelem; ++ie)
    for (int k = 1; k <= 4; ++k) {
      const int it = esuel(k, ie);
      if (it <= 0) continue;
      int a, b, c;
      face_vertices(intmat, ie, k, a, b, c);
      for (int kk = 1; kk <= 4; ++kk) {
        int d, e, f;
        face_vertices(intmat, it, kk, d, e, f);
        if (cyclic_relation(a, b, c, d, e, f) == 0 || esuel(kk, it) == ie) continue;
        kprint("  ## ERROR: INVOIS3: FACE SHARED BY MORE THAN TWO TETRAHEDRA ");
        kprint("  FACE  [", a, b, c, "]");
        kprint("  TETRAHEDRA ", ie, it, esuel(kk, it));
        plain_stop();
      }
    }
}

// One edge from the current vertex to w, first met as side k of triangle f. State 1 means seen
// once, 2 means already paired.
struct LocalEdge {
  int w, state, f, k;
};
constexpr int MHASH = 2000;

}  // namespace

void invois3_(int npoin, int nelem, int nface, int mesup_tet, int mesup_tri, Cols<const int> intmat, Cols<int> esuel,
              Cols<int> bface, Cols<int> fsufa, Vec1<const int> lfasu, Vec1<int> esup_tet, Vec1<int> esup_tri,
              Vec1<int> ptr, Vec1<int> visit, int& ierr) {
  ierr = 0;
  int nlist = 0;
  fielsup1_(4, intmat.ld(), nelem, 0, npoin + 1, mesup_tet, intmat.data(), esup_tet.data(), ptr.data(), nlist);
  // Must run before the triangle lists are built, because ptr is shared and the second fielsup1_
  // call overwrites the tetrahedron offsets.
  fielsuep_(esuel.ld(), nelem, 0, 0, 0, intmat.data(), esup_tet.data(), ptr.data(), esuel.data(), 1);
  check_three_on_a_face(nelem, intmat, esuel);
  fielsup1_(3, bface.ld(), nface, 0, npoin + 1, mesup_tri, bface.data(), esup_tri.data(), ptr.data(), nlist);

  // Boundary sides.
  for (int ie = 1; ie <= nelem; ++ie)
    for (int k = 1; k <= 4; ++k) {
      if (esuel(k, ie) > 0) continue;
      int a, b, c;
      face_vertices(intmat, ie, k, a, b, c);
      int hit = 0;
      // A matching triangle has to contain a, so the triangles around a are enough. With ptr[a] =
      // 12 and ptr[a + 1] = 17 they sit at positions 13 to 17.
      for (int i = ptr[a] + 1; i <= ptr[a + 1] && hit == 0; ++i) {
        const int f = esup_tri[i];
        if (cyclic_relation(a, b, c, bface(1, f), bface(2, f), bface(3, f)) != 0) hit = f;
      }
      if (hit == 0) {
        kprint("  ## ERROR: INVOIS3: A BOUNDARY FACE NOT FOUND ");
        kprint("  TETRAHEDRA ", ie, "[", intmat(1, ie), intmat(2, ie), intmat(3, ie), intmat(4, ie), "]");
        kprint("  FACE  ", k, "[", a, b, c, "]");
        kprint("  FACE SURR. ", a);
        for (int i = ptr[a] + 1; i <= ptr[a + 1]; ++i) {
          const int f = esup_tri[i];
          kprint("[", bface(1, f), bface(2, f), bface(3, f), "]");
        }
        plain_stop();
      }
      // The link is stored both ways: the tetrahedron side gets the negated triangle number and
      // the triangle gets its owner.
      esuel(k, ie) = -hit;
      bface(4, hit) = ie;
    }

  // Orientation.
  int nreor = 0;
  // Owners are not cleared on entry, so a triangle that no boundary side matched still holds the
  // caller's value. Hence both the range and the shared vertices are checked. This pass must
  // precede the edge search, since rewriting a triangle changes which side number k an edge has.
  for (int f = 1; f <= nface; ++f) {
    const int ie = bface(4, f);
    if (ie <= 0 || ie > nelem) {
      kprint("  ## ERROR: INVOIS3: A FACE WITH NO TET ");
      kprint("  FACE ", bface(1, f), bface(2, f), bface(3, f));
      plain_stop();
    }
    int rel = 0, a = 0, b = 0, c = 0;
    // The loop stops at the first match, leaving a, b, c as the vertices of the matching face for
    // the rewrite below.
    for (int k = 1; k <= 4 && rel == 0; ++k) {
      face_vertices(intmat, ie, k, a, b, c);
      rel = cyclic_relation(a, b, c, bface(1, f), bface(2, f), bface(3, f));
    }
    if (rel == 0) {
      kprint("  ## ERROR: INVOIS3: WRONG FACE-TET POINTER ");
      kprint("  FACE ", bface(1, f), bface(2, f), bface(3, f), " NOT IN ");
      kprint("  TET  ", intmat(1, ie), intmat(2, ie), intmat(3, ie), intmat(4, ie));
      plain_stop();
    }
    // Relation 1 means the triangle runs in the same cyclic order as the tetrahedron's face.
    // Stored triangles run the opposite way: for face (5, 8, 9), triangle (8, 9, 5) becomes (5, 9,
    // 8).
    if (rel == 1) {
      bface(1, f) = a;
      bface(2, f) = c;
      bface(3, f) = b;
      ++nreor;
    }
  }
  if (nreor > 0) kprint("  ## INFO: INVOIS3: ", nreor, " /", nface, " FACES RE-ORIENTED ");

  // Triangle neighbours across edges, vertex by vertex (the triangle lists are still valid: the
  // rewritten triangles kept their vertex sets).
  for (int f = 1; f <= nface; ++f) visit[f] = 0;
  std::vector<LocalEdge> local;
  local.reserve(MHASH);  // sized once: the vertex loop allocates nothing
  int nmulti = 0, nfloat = 0;
  for (int p = 1; p <= npoin; ++p) {
    local.clear();
    for (int i = ptr[p] + 1; i <= ptr[p + 1]; ++i) {
      const int f = esup_tri[i];
      // Two visits are enough. Triangle (3, 7, 9) gives edges 3-7 and 3-9 at vertex 3 and edge 7-9
      // at vertex 7, leaving nothing for vertex 9.
      if (visit[f] >= 2) continue;
      visit[f] += 1;
      for (int k = 1; k <= 3; ++k) {
        const int u = bface(kTriEdge[k - 1][0], f), v = bface(kTriEdge[k - 1][1], f);
        if (u != p && v != p) continue;
        const int w = u == p ? v : u;
        // Each edge is handled at its lower-numbered end, so it is not paired a second time from
        // the other end.
        if (w < p) continue;
        auto it = std::find_if(local.begin(), local.end(), [w](const LocalEdge& e) { return e.w == w; });
        if (it == local.end()) {
          if (int(local.size()) >= MHASH) {
            kprint("  ## ERROR: IVOIS3: INCREASE MHASH ", MHASH);
            kprint("  RE-COMPILATION REQUIRED ");
            plain_stop();
          }
          local.push_back({w, 1, f, k});
        } else if (it->state == 1) {
          // The second triangle on the edge completes the pair, and both sides are linked at once.
          it->state = 2;
          fsufa(k, f) = it->f;
          fsufa(it->k, it->f) = f;
          const int r1 = lfasu[it->f], r2 = lfasu[f];
          // Two different nonzero references may meet on an edge, such as 3 and 5. Only zero
          // against nonzero is a conflict, which sets ierr without stopping.
          if (r1 != r2 && (r1 == 0 || r2 == 0)) {
            kprint("  ## ERROR: INVOIS3: WRONG FACE REFERENCE ", it->f, f, " REFS ", r1, r2);
            kprint("  FACE  ", it->f, "[", bface(1, it->f), bface(2, it->f), bface(3, it->f), "] ");
            kprint("  FACE  ", f, "[", bface(1, f), bface(2, f), bface(3, f), "]");
            ierr = 1;
          }
        } else if (it->state == 2) {
          // A further triangle on a paired edge is not linked. The stop waits until the vertex
          // loop ends, so that all such edges are printed first.
          ++nmulti;
          kprint("  ## INFO: INVOIS3: EDGE ", p, w, " IS MULTI-CONNECTED FACES = ", f, it->f, fsufa(it->k, it->f));
        } else {
          kprint("  ## ERROR: INVOIS3: INVALID HASH TAB                       ENTRY (INTERNAL ERROR)");
          plain_stop();
        }
      }
    }
    // Entries still in state 1 found no partner, so their side is an open border and gets
    // neighbour 0. This is only warned about.
    for (const LocalEdge& e : local)
      if (e.state == 1) {
        fsufa(e.k, e.f) = 0;
        ++nfloat;
      }
  }
  if (nmulti > 0) {
    kprint("  ## WARNING: IVOIS3: NON MANIFOLD SURFACE ");
    kprint("  NUNBER OF EDGES ", nmulti);
    kprint("  CURRENT VERSION DOES NOT       ");
    kprint("  TAKE INTO ACCOUNT SUCH SURFACE ");
    plain_stop();
  }
  if (nfloat > 0) {
    kprint("  ## WARNING: IVOIS3: SOME FLOATING EDGES ");
    kprint("  NUNBER OF EDGES ", nfloat);
  }
  kprint("  neigh. data struct.");
  std::fflush(stdout);
}

// Applies the same turn as the orientation step to a single pair. Against t1 = (1, 2, 3), t2 = (2,
// 3, 1) gives same = 1, flip = 1 and becomes (1, 3, 2), while a t2 already in the opposite order
// gives flip = 0 and is left as it is.
void chkfa_(const int* t1, int* t2, int& same, int& flip) {
  const int rel = cyclic_relation(t1[0], t1[1], t1[2], t2[0], t2[1], t2[2]);
  same = rel != 0 ? 1 : 0;
  flip = rel == 1 ? 1 : 0;
  if (rel == 1) {
    t2[0] = t1[0];
    t2[1] = t1[2];
    t2[2] = t1[1];
  }
}
