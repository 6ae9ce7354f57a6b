// Surface topology: edge links with non-manifold chains, components and their orientation,
// internal surfaces, surface and volume patches.
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_lines.hpp"
#include "kernel/topo/am_topo_local.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <new>
#include <utility>

using namespace topo_local;

namespace {

void face_and_vois(int f, Cols<const int> bface, Cols<const int> fsufa) {
  kprint("  FACE ", f, "=", bface(1, f), bface(2, f), bface(3, f));
  kprint("  VOIS ", f, "=", fsufa(1, f), fsufa(2, f), fsufa(3, f));
}

// Floods one component from the seed already numbered icomp and pushed; turns every triangle
// reached to agree with the seed. Returns the number turned.
// `cross(f, k)` says whether edge k of f may be crossed; `turn(g, kg)` follows the turn of g whose
// vertices of edge kg were exchanged.
template <class Cross, class Turn>
int flood_orient(const char* name, int icomp, int nface, Cols<int> bface, Cols<int> fsufa, int mstack,
                 Vec1<int> stack, int nstack, Vec1<int> ledge, Cross cross, Turn turn) {
  int nturn = 0;
  bool reported = false;
  while (nstack > 0) {
    const int f = stack[nstack--];
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      // A zero or negative link names no neighbour, so the flood stops at that edge.
      if (g <= 0) continue;
      if (g > nface) bad_input(name, "NEIGHBOUR OUT OF RANGE FOR FACE ", f, g);
      if (!cross(f, k)) continue;
      // Finds the side of g that links back to f. Links must be mutual; a one-way link leaves kg
      // at 0 and ends the run.
      int kg = 0;
      for (int kk = 1; kk <= 3; ++kk)
        if (fsufa(kk, g) == f) {
          kg = kk;
          break;
        }
      if (kg == 0) {
        kprint("  ## ERROR: ", name, ": INVALID DATA BASE ");
        face_and_vois(f, bface, fsufa);
        face_and_vois(g, bface, fsufa);
        vardoa_invalidtopoexit_();
      }
      // p, q is the shared edge as f runs along it and r, s the same edge as g does. Two triangles
      // agree when they run it in opposite directions: if f goes from 5 to 8, g must go from 8 to
      // 5, and a g that also goes from 5 to 8 has to be turned.
      const int p = bface(kTriEdge[k - 1][0], f), q = bface(kTriEdge[k - 1][1], f);
      const int ig1 = kTriEdge[kg - 1][0], ig2 = kTriEdge[kg - 1][1];
      const int r = bface(ig1, g), s = bface(ig2, g);
      if (r == p && s == q) {
        // g already belongs to this component, so it was made to agree with another neighbour;
        // turning it now would break that agreement. It is left as it is, the error is printed
        // once per flood and the walk goes on.
        if (ledge[g] == icomp) {
          if (!reported) kprint("  ## ERROR: THE SURFACE IS NOT ORIENTABLE ");
          reported = true;
        } else {
          // Exchanging two vertices reverses the triangle. The links at the same two places are
          // exchanged with them so that each stays with its edge; otherwise a later step from g
          // would compare the wrong edges and end the run.
          std::swap(bface(ig1, g), bface(ig2, g));
          std::swap(fsufa(ig1, g), fsufa(ig2, g));
          turn(g, kg);
          ++nturn;
        }
      } else if (!(r == q && s == p)) {
        for (int twice = 0; twice < 2; ++twice) {
          kprint("  ## ERROR: ", name, ": INVALID DATA BASE ");
          face_and_vois(f, bface, fsufa);
          face_and_vois(g, bface, fsufa);
        }
        vardoa_invalidtopoexit_();
      }
      // A triangle is numbered when it is pushed, not when it is popped, so it enters the stack at
      // most once per flood and a stack of nface entries is enough.
      if (ledge[g] != icomp) {
        ledge[g] = icomp;
        if (nstack >= mstack) {
          kprint("  ## ERROR: ", name, ": INCREASE MSTACK ", mstack);
          kprint("  RE-COMPILAITON NEEDED ");
          vardoa_memoryexit_();
        }
        stack[++nstack] = g;
      }
    }
  }
  return nturn;
}

// Decides only where a component may start. A triangle of a switched-off surface can still be
// reached, numbered and turned by a flood that began elsewhere.
bool seed_allowed(int f, Vec1<const int> lfasu, int nsurf, Vec1<const int> tagsurf) {
  if (nsurf <= 0) return true;
  const int r = lfasu[f];
  // The range tests come first because tagsurf has no entry for such references; triangles without
  // a switch may be seeds.
  return r <= 0 || r > nsurf || tagsurf[r] == 1;
}

// Numbers the components of the live cells among 1..ncell (first entry of `cells` positive) in
// lcomp, comp(1..2, c) holding component c and its seed (the first mcomp of them when mcomp is
// positive: more set ierr 2, reported once by `routine`). `step(c, k)` is the neighbour across side
// k of c that joins the component of c, 0 for none. A full stack of mstack: ierr 1 and the end.
template <class Step>
void flood_components(const char* routine, int ncell, Cols<const int> cells, int nside, int mstack, Vec1<int> stack,
                      int mcomp, int& ncomp, Cols<int> comp, Vec1<int> lcomp, int& ierr, Step step) {
  ierr = 0;
  ncomp = 0;
  // lcomp is both the result and the visited mark, so it must be 0 throughout before the first
  // seed.
  for (int c = 1; c <= ncell; ++c) lcomp[c] = 0;
  bool reported = false;
  for (int seed = 1; seed <= ncell; ++seed) {
    if (cells(1, seed) <= 0 || lcomp[seed] != 0) continue;
    ++ncomp;
    // A component beyond the list is still counted and flooded: with mcomp = 2 and three
    // components, comp holds two, lcomp is complete, ncomp is 3 and ierr 2. The caller can thus
    // read the needed size from ncomp.
    if (mcomp > 0 && ncomp > mcomp) {
      if (!reported) {
        kprint("  ## ERROR: ", routine, ": INCREASE MCOMP ", mcomp);
        kprint("  RE-COMPILATION NEEDED ");
      }
      reported = true;
      ierr = 2;
    } else {
      comp(1, ncomp) = ncomp;
      comp(2, ncomp) = seed;
    }
    if (mstack < 1) {
      ierr = 1;
      return;
    }
    int nstack = 0;
    // The number is set before the walk starts, since the step functions recognise visited cells
    // by a nonzero lcomp and would otherwise return the seed again.
    lcomp[seed] = ncomp;
    stack[++nstack] = seed;
    while (nstack > 0) {
      const int c = stack[nstack--];
      for (int k = 1; k <= nside; ++k) {
        const int g = step(c, k);
        if (g == 0) continue;
        // A full stack abandons the numbering at this point: lcomp covers only the cells reached
        // so far and must not be used as a full partition.
        if (nstack >= mstack) {
          ierr = 1;
          return;
        }
        lcomp[g] = ncomp;
        stack[++nstack] = g;
      }
    }
  }
}

// Generic surface flood: `cross(f, g, k)` says whether the edge k of f towards g may be crossed.
template <class Cross>
void flood_patches(const char* routine, int nface, Cols<const int> bface, Cols<const int> fsufa, int mstack,
                   Vec1<int> stack, int& ncall, int mcomp, int& ncomp, Cols<int> comp, Vec1<int> lcomp, int& ierr,
                   Cross cross) {
  ++ncall;
  // The step function reads the lcomp that flood_components is filling, which is how a triangle
  // numbered a moment ago is refused at the next edge.
  flood_components(routine, nface, bface, 3, mstack, stack, mcomp, ncomp, comp, lcomp, ierr, [&](int f, int k) {
    const int g = fsufa(k, f);
    if (g <= 0 || lcomp[g] != 0) return 0;
    if (g > nface) bad_input(routine, "NEIGHBOUR OUT OF RANGE FOR FACE ", f, g);
    return cross(f, g, k) ? g : 0;
  });
}

// Gives the smaller vertex first, so that both triangles of an edge ask for it under the same key:
// 9, 4 and 4, 9 both become 4, 9.
void sorted_edge(Cols<const int> bface, int f, int k, int& i1, int& i2) {
  i1 = bface(kTriEdge[k - 1][0], f);
  i2 = bface(kTriEdge[k - 1][1], f);
  if (i1 > i2) std::swap(i1, i2);
}

// The lines of the internal-surface check: in the run's numbering, or with a file numbering the
// vertices and tetrahedra as the file numbers them and a triangle by its vertices (the file's
// triangle lines are not kept).
struct CheckLines {
  // Held by reference, so the numbering must outlive this object; the callers keep both in the
  // same scope.
  const FileNumbering& num;
  Cols<const int> bface, intmat, esuel;
  bool file() const { return num.known(); }
  void face(int f) const {
    if (!file()) {
      kprint(" FACE ", f, "=", bface(1, f), bface(2, f), bface(3, f), bface(4, f));
      return;
    }
    // The conversion works in place on the array it is given, so a copy is passed and the mesh
    // keeps the run's numbers.
    int v[3] = {bface(1, f), bface(2, f), bface(3, f)};
    num.vertices(v, 3);
    kprint(" FACE =", v[0], v[1], v[2], num.tet(bface(4, f)));
  }
  void tet_and_vois(int ie, bool vois) const {
    int v[4] = {intmat(1, ie), intmat(2, ie), intmat(3, ie), intmat(4, ie)};
    num.vertices(v, 4);
    kprint(" TET  ", num.tet(ie), "=", v[0], v[1], v[2], v[3]);
    // Only positive entries are tetrahedra. A negative one is minus a triangle number and is
    // printed unchanged, as is 0.
    auto voi = [&](int k) { return esuel(k, ie) > 0 ? num.tet(esuel(k, ie)) : esuel(k, ie); };
    if (vois) kprint(" VOI  ", num.tet(ie), "=", voi(1), voi(2), voi(3), voi(4));
  }
  void orientation(int k, const int* a) const {
    int v[3] = {a[0], a[1], a[2]};
    num.vertices(v, 3);
    kprint(" ORIENTATION FOR ", k, v[0], v[1], v[2]);
  }
  void reassigned(int f) const {
    if (!file()) {
      kprint("  ## WARNING : CHKITFACE: RE-ASSIGNING TET FOR INTERNAL SURFACE ", f);
      return;
    }
    int v[3] = {bface(1, f), bface(2, f), bface(3, f)};
    num.vertices(v, 3);
    kprint("  ## WARNING : CHKITFACE: RE-ASSIGNING TET FOR INTERNAL SURFACE =", v[0], v[1], v[2]);
  }
};

// 0 continue with the next triangle, 1 return from the check.
int check_internal(int f, Cols<int> bface, Cols<int> fsufa, int nelem, Cols<const int> intmat,
                   Cols<const int> esuel, int& ierr, int& nswap, const CheckLines& out) {
  if (bface(1, f) <= 0) return 0;
  // A triangle keeps its first tetrahedron in bface(4, f) and the second in fsufa(4, f); the
  // second is 0 when there is volume on one side only.
  const int t1 = bface(4, f);
  if (t1 == 0) {
    kprint("  ## ERROR: CHKITFACE: AN ACTIVE FACE IS NOT CONNECTED TO VOLUME ");
    out.face(f);
    ierr = 1;
    return 1;
  }
  // Finds the local face of t holding -f, or reports; -1 means return, 0 go on, k the face.
  auto local_face = [&](int t) -> int {
    // The range is tested before intmat is read at t, and a dead tetrahedron is refused before its
    // neighbours are looked at.
    if (t < 1 || t > nelem) {
      kprint("  ## ERROR: CHKITFACE: INVALID TET-FACE TOPOLOGY ");
      kprint("  OUT OF BOUND TET FOR FACE ", f, " NELEM = ", nelem);
      out.face(f);
      ierr = 1;
      return -1;
    }
    if (intmat(1, t) <= 0) {
      kprint("  ## ERROR: CHKITFACE: INVALID TET-FACE TOPOLOGY ");
      out.face(f);
      out.tet_and_vois(t, false);
      ierr = 1;
      return -1;
    }
    // A side of a tetrahedron covered by a triangle holds minus the triangle's number, so triangle
    // 12 is found as -12.
    for (int k = 1; k <= 4; ++k)
      if (esuel(k, t) == -f) return k;
    kprint("  ## ERROR: CHKITFACE: INVALID TET-FACE TOPOLOGY  ");
    out.face(f);
    out.tet_and_vois(t, true);
    // ierr is set but the caller goes on with the next triangle, so several missing links can be
    // reported in one check. An out-of-range or dead tetrahedron stops the check instead.
    ierr = 1;
    return 0;
  };
  const int k1 = local_face(t1);
  if (k1 < 0) return 1;
  if (k1 == 0) return 0;
  const int t2 = fsufa(4, f);
  // With one tetrahedron there is no pair to put in order, and the link on its side has just been
  // verified.
  if (t2 == 0) return 0;
  const int k2 = local_face(t2);
  if (k2 < 0) return 1;
  if (k2 == 0) return 0;
  int a1[3], a2[3];
  face_vertices(intmat, t1, k1, a1[0], a1[1], a1[2]);
  face_vertices(intmat, t2, k2, a2[0], a2[1], a2[2]);
  const int tri[3] = {bface(1, f), bface(2, f), bface(3, f)};
  int same1, ori1, same2, ori2;
  chkfa2_(a1, tri, same1, ori1);
  chkfa2_(a2, tri, same2, ori2);
  if (same1 == 0 || same2 == 0) {
    kprint("  ## ERROR: CHKITFACE: INVALID TET-FACE TOPOLOGY FOR INTERNAL FACE   ");
    out.face(f);
    out.tet_and_vois(t1, true);
    out.tet_and_vois(t2, true);
    ierr = 1;
    return 1;
  }
  // This is the order the check keeps: the first tetrahedron sees the triangle with orientation 0
  // and the second with 1.
  if (ori1 == 0 && ori2 == 1) return 0;
  // The pair is consistent but stored the other way round. The two tetrahedra are exchanged and
  // the triangle's vertices left alone. This can follow a turn by flood_orient, which reverses the
  // vertices without touching these two entries.
  if (ori1 == 1 && ori2 == 0) {
    bface(4, f) = t2;
    fsufa(4, f) = t1;
    ++nswap;
    // Details are printed for the first 15 exchanges only; nswap goes on counting for the summary
    // of report_swaps.
    if (nswap <= 15) out.reassigned(f);
    return 0;
  }
  // Both tetrahedra see the triangle with the same orientation, so exchanging them would change
  // nothing.
  kprint("  ## ERROR: CHKITFACE: INVALID TET-FACE TOPOLOGY FOR INTERNAL FACE   ");
  kprint("  TETRAHEDRA ARE MIS-ORIENTED ");
  out.face(f);
  out.tet_and_vois(t1, true);
  out.orientation(k1, a1);
  out.tet_and_vois(t2, true);
  out.orientation(k2, a2);
  ierr = 1;
  return 1;
}

void report_swaps(int nswap) {
  if (nswap > 0) kprint("  ## WARNING: ", nswap, " INTERNAL SURFACES - TETRAHEDRA REASSIGNED ");
}

}  // namespace

namespace {

template <class Cross, class Turn>
void orient_components(const char* name, const char* routine, int nface, Cols<int> bface, Cols<int> fsufa,
                       Vec1<const int> lfasu, int mstack, Vec1<int> stack, int nsurf, Vec1<const int> tagsurf,
                       int mcomp, int& ncomp, Cols<int> ccomp, Vec1<int> ledge, int& nturn, int& iflag, Cross cross,
                       Turn turn) {
  for (int f = 1; f <= nface; ++f) ledge[f] = 0;
  ncomp = 0;
  nturn = 0;
  iflag = 0;
  for (int seed = 1; seed <= nface; ++seed) {
    // Seeds are taken in increasing triangle number, so component numbers follow the lowest
    // allowed triangle not yet reached. Live triangles that no flood reaches keep ledge 0.
    if (bface(1, seed) <= 0 || ledge[seed] != 0 || !seed_allowed(seed, lfasu, nsurf, tagsurf)) continue;
    const int c = ++ncomp;
    // The component is still flooded and turned when the list is full; iflag tells the caller that
    // ccomp lacks entries although ncomp counts them.
    if (c > mcomp) {
      if (iflag == 0) {
        kprint("  ## ERROR: ", routine, ": INCREASE MCOMP ", mcomp);
        kprint("  INCOMPLETE LIST OF SUBDOMAIN  ");
      }
      iflag = 1;
    } else {
      ccomp(1, c) = c;
      ccomp(2, c) = seed;
    }
    if (mstack < 1) {
      kprint("  ## ERROR: ", name, ": INCREASE MSTACK ", mstack);
      kprint("  RE-COMPILAITON NEEDED ");
      vardoa_memoryexit_();
    }
    // flood_orient expects its seed numbered and pushed already, since it only numbers the
    // neighbours it reaches.
    ledge[seed] = c;
    stack[1] = seed;
    const int n = flood_orient(name, c, nface, bface, fsufa, mstack, stack, 1, ledge, cross, turn);
    nturn += n;
    if (n != 0) kprint("  sub-domain ", c, " wrong oriented ", n);
  }
}

const auto kCrossAll = [](int, int) { return true; };
const auto kNoTurn = [](int, int) {};

// Crosses an edge unless the global edge table types it multi-connected (2).
struct CrossManifold {
  const EdgeTypeLookup* edge_type;
  Cols<const int> bface;
  // Without a lookup every edge may be crossed. An edge of type 2 is a barrier, so the parts that
  // meet there are oriented independently unless another path joins them.
  bool operator()(int f, int k) const {
    if (edge_type == nullptr || !*edge_type) return true;
    int i1, i2;
    sorted_edge(bface, f, k, i1, i2);
    return (*edge_type)(i1, i2) != 2;
  }
};

// Turns the curved nodes of a triangle with its vertices.
struct TurnNodes {
  int degree;
  Cols<int> nodes;
  const HoNodeFlip* flip;
  void operator()(int g, int kg) const {
    if (degree <= 1) return;
    // The number of nodes of a triangle of this degree less its three vertices: degree 2 gives 4 *
    // 3 / 2 - 3 = 3, degree 3 gives 5 * 4 / 2 - 3 = 7.
    const int nn = (degree + 2) * (degree + 1) / 2 - 3;
    int old[64];
    // The former order is saved first, because the column itself is passed to the flip together
    // with this copy.
    for (int i = 0; i < nn; ++i) old[i] = nodes(i + 1, g);
    (*flip)(degree, kg, nodes.col(g), old);
  }
};

// Must run before a flood that uses TurnNodes, which neither tests the flip nor bounds its copy.
// Degree 10 needs 63 entries and fits in the 64 of old; degree 11 would need 75 and is refused.
// The leading dimension must hold them as well.
void check_degree(const char* name, int degree, Cols<int> nodes, const HoNodeFlip& flip) {
  if (degree > 1 && (!flip || (degree + 2) * (degree + 1) / 2 - 3 > 64 || nodes.ld() < (degree + 2) * (degree + 1) / 2 - 3))
    bad_input(name, "INVALID CURVED NODE DATA, DEGREE ", degree, nodes.ld());
}

}  // namespace

void chkdomorie_(int nface, Cols<int> bface, Cols<int> fsufa, Vec1<const int> lfasu, int mstack, Vec1<int> stack,
                 int nsurf, Vec1<const int> tagsurf, int mcomp, int& ncomp, Cols<int> ccomp, Vec1<int> ledge,
                 int& nturn, int& iflag) {
  orient_components("CHKFAORIEN", "CHKDOMORIE", nface, bface, fsufa, lfasu, mstack, stack, nsurf, tagsurf, mcomp,
                    ncomp, ccomp, ledge, nturn, iflag, kCrossAll, kNoTurn);
}

void chkdomorieho_(int degree, Cols<int> nodes, const EdgeTypeLookup& edge_type, const HoNodeFlip& flip, int nface,
                   Cols<int> bface, Cols<int> fsufa, Vec1<const int> lfasu, int mstack, Vec1<int> stack, int nsurf,
                   Vec1<const int> tagsurf, int mcomp, int& ncomp, Cols<int> ccomp, Vec1<int> ledge, int& nturn,
                   int& iflag) {
  check_degree("CHKDOMORIEHO", degree, nodes, flip);
  // CrossManifold looks at the same bface that the flood is turning. This does no harm, because
  // its key is the sorted vertex pair and a turn changes only the direction of an edge.
  orient_components("CHKFAORIENHO", "CHKDOMORIEHO", nface, bface, fsufa, lfasu, mstack, stack, nsurf, tagsurf, mcomp,
                    ncomp, ccomp, ledge, nturn, iflag, CrossManifold{&edge_type, bface},
                    TurnNodes{degree, nodes, &flip});
}

// Orients the one component around a given seed. ledge is not cleared here: triangles that already
// carry icomp count as reached, so the number must be unused. A seed out of range is reported and
// leaves everything unchanged, while an empty stack ends the run.
void chkfaorien_(int iseed, int icomp, int nface, Cols<int> bface, Cols<int> fsufa, int mstack, Vec1<int> stack,
                 Vec1<int> ledge, int& nturn) {
  nturn = 0;
  if (iseed < 1 || iseed > nface) {
    kprint("  ## ERROR: CHKFAORIEN: INVALID FACE");
    kprint(" GERM ", iseed, nface);
    return;
  }
  if (mstack < 1) {
    kprint("  ## ERROR: CHKFAORIEN: INCREASE MSTACK ", mstack);
    kprint("  RE-COMPILAITON NEEDED ");
    vardoa_memoryexit_();
  }
  ledge[iseed] = icomp;
  stack[1] = iseed;
  nturn = flood_orient("CHKFAORIEN", icomp, nface, bface, fsufa, mstack, stack, 1, ledge, kCrossAll, kNoTurn);
}

void chkfaorienho_(int degree, Cols<int> nodes, const EdgeTypeLookup& edge_type, const HoNodeFlip& flip, int iseed,
                   int icomp, int nface, Cols<int> bface, Cols<int> fsufa, int mstack, Vec1<int> stack,
                   Vec1<int> ledge, int& nturn) {
  nturn = 0;
  check_degree("CHKFAORIENHO", degree, nodes, flip);
  if (iseed < 1 || iseed > nface) {
    kprint("  ## ERROR: CHKFAORIENHO: INVALID FACE GERM ", iseed, nface);
    return;
  }
  if (mstack < 1) {
    kprint("  ## ERROR: CHKFAORIENHO: INCREASE MSTACK ", mstack);
    kprint("  RE-COMPILAITON NEEDED ");
    vardoa_memoryexit_();
  }
  ledge[iseed] = icomp;
  stack[1] = iseed;
  nturn = flood_orient("CHKFAORIENHO", icomp, nface, bface, fsufa, mstack, stack, 1, ledge,
                       CrossManifold{&edge_type, bface}, TurnNodes{degree, nodes, &flip});
}

void chkitface_(int ifirst, int ilast, Cols<int> bface, Cols<int> fsufa, int nelem, Cols<const int> intmat,
                Cols<const int> esuel, int& ierr, const FileNumbering* file) {
  ierr = 0;
  // A mesh without tetrahedra has nothing to compare the triangles with and passes with ierr 0.
  if (nelem <= 0) return;
  int nswap = 0;
  const FileNumbering run;
  const CheckLines out{file != nullptr ? *file : run, bface, intmat, esuel};
  // A return from inside the loop skips the summary, and triangles after the failing one are
  // neither checked nor reassigned.
  for (int f = ifirst; f <= ilast; ++f)
    if (check_internal(f, bface, fsufa, nelem, intmat, esuel, ierr, nswap, out) != 0) return;
  report_swaps(nswap);
}

// Same check for the listed triangles; entries of 0 or less are skipped, and messages use the
// run's numbering because no file numbering is taken.
void chkitfacelst_(int nlist, Vec1<const int> list, Cols<int> bface, Cols<int> fsufa, int nelem,
                   Cols<const int> intmat, Cols<const int> esuel, int& ierr) {
  ierr = 0;
  if (nelem <= 0) return;
  int nswap = 0;
  const FileNumbering run;
  const CheckLines out{run, bface, intmat, esuel};
  for (int i = 1; i <= nlist; ++i) {
    const int f = list[i];
    if (f <= 0) continue;
    if (check_internal(f, bface, fsufa, nelem, intmat, esuel, ierr, nswap, out) != 0) return;
  }
  report_swaps(nswap);
}

void subdomsrf_(const EdgeTypeLookup& edge_type, int nface, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, int mstack, Vec1<int> stack, int& ncall, int mcomp, int& ncomp,
                Cols<int> comp, Vec1<int> lcomp, int& ierr) {
  flood_patches("SUBDOMSRF", nface, bface, fsufa, mstack, stack, ncall, mcomp, ncomp, comp, lcomp, ierr,
                [&](int f, int g, int k) {
                  if (lfasu[f] != lfasu[g]) return false;
                  if (!edge_type) return true;
                  int i1, i2;
                  sorted_edge(bface, f, k, i1, i2);
                  // Only edges of type 0 are crossed, so open (1) and multi-connected (2) edges
                  // both bound a patch, where CrossManifold stops at type 2 alone.
                  return edge_type(i1, i2) == 0;
                });
}

void hshdomsrf_(const std::function<bool(int i1, int i2)>& in_table, int nface, Cols<const int> bface,
                Cols<const int> fsufa, int mstack, Vec1<int> stack, int& ncall, int mcomp, int& ncomp,
                Cols<int> comp, Vec1<int> lcomp, int& ierr) {
  flood_patches("HSHDOMSRF", nface, bface, fsufa, mstack, stack, ncall, mcomp, ncomp, comp, lcomp, ierr,
                [&](int f, int, int k) {
                  int i1, i2;
                  sorted_edge(bface, f, k, i1, i2);
                  // An edge present in the table bounds the patch. Triangle references play no
                  // part here, and without a table the flood follows every link.
                  return !in_table || !in_table(i1, i2);
                });
}

void rdgdomsrf_() {}

void subdomvol_(int nelem, Cols<const int> intmat, Cols<const int> esuel, int mstack, Vec1<int> stack, int mcomp,
                int& ncomp, Cols<int> comp, Vec1<int> lcomp, int& ierr) {
  flood_components("SUBDOMVOL", nelem, intmat, 4, mstack, stack, mcomp, ncomp, comp, lcomp, ierr, [&](int ie, int k) {
    const int w = esuel(k, ie);
    // A side covered by a triangle holds a negative number and stops the flood, so internal
    // surfaces separate volumes even where both sides have the same reference.
    if (w <= 0) return 0;
    if (w > nelem || intmat(1, w) <= 0) {
      kprint("  ## ERROR: SUBDOMVOL: INVALID NEIGHBOUR ", ie, k, w);
      plain_stop();
    }
    return lcomp[w] != 0 ? 0 : w;
  });
}

void remintfac_(int nface, Cols<int> bface, Cols<const int> fsufa, int nelem, Cols<int> esuel,
                Vec1<const int> coltet, int& ierr) {
  ierr = 0;
  int nrem = 0;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int t1 = bface(4, f), t2 = fsufa(4, f);
    // Triangles with volume on one side only are skipped, and the range tests protect the reads of
    // coltet and esuel below.
    if (t2 == 0 || t1 < 1 || t1 > nelem || t2 < 1 || t2 > nelem) continue;
    // Differing values mean that the triangle separates two domains, so it stays.
    if (coltet[t1] != coltet[t2]) continue;
    int k1 = 0, k2 = 0;
    for (int k = 1; k <= 4; ++k) {
      if (esuel(k, t1) == -f) k1 = k;
      if (esuel(k, t2) == -f) k2 = k;
    }
    // Nothing has been changed for this triangle yet, so it stays in place; the others are still
    // treated and ierr tells the caller.
    if (k1 == 0 || k2 == 0) {
      kprint("  ## ERROR: REMINTFAC: INVALID DATA BASE ", f);
      ierr = 1;
      continue;
    }
    // The two tetrahedra become direct neighbours: with triangle 12 between 3 and 7, the -12 on
    // the side of 3 becomes 7 and the -12 on the side of 7 becomes 3.
    esuel(k1, t1) = t2;
    esuel(k2, t2) = t1;
    // A first vertex of 0 marks a dead triangle. The array is not compacted, so the negative
    // numbers that other tetrahedra hold remain valid.
    bface(1, f) = 0;
    ++nrem;
  }
  kprint(" number of removed internal faces ", nrem);
}

void link_surface_edges(int npoin, int nface, Cols<const int> bface, Cols<int> fsufa, std::vector<int>& open_edges,
                        std::vector<int>& multi_edges) {
  open_edges.clear();
  multi_edges.clear();
  if (nface <= 0) return;
  // The callers index their vertex arrays by these numbers: a vertex out of range is bad input.
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      int i1, i2;
      sorted_edge(bface, f, k, i1, i2);
      // The pair is sorted, so testing the smaller against 1 and the larger against npoin covers
      // both vertices.
      if (i1 < 1 || i2 > npoin) bad_input("TOPOSURF", "INVALID VERTEX NUMBER IN TRIANGLE ", f, i1 < 1 ? i1 : i2);
    }
  }
  // The surface topology builder of the driver (edge hash over the live triangles).
  int32_t nopen = 0, nmulti = 0;
  int32_t *open = nullptr, *multi = nullptr;
  // The builder hands over two malloc blocks that belong to this routine from here on; they are
  // freed on failure too, where free accepts a null pointer.
  if (vardoa_TopoSurf2(npoin, nface, bface, fsufa, nopen, open, nmulti, multi) != 1) {
    std::free(open);
    std::free(multi);
    kline("  ## ERROR: VARDO.A: CANNOT ALLOCATE HASH TAB ");
    vardoa_memoryexit_();
  }
  // Each edge takes two consecutive entries, its two vertices, so the lists have twice the edge
  // count.
  open_edges.assign(open, open + 2 * std::size_t(nopen));
  multi_edges.assign(multi, multi + 2 * std::size_t(nmulti));
  std::free(open);
  std::free(multi);
}

namespace {

// The order of steps matters: the links come first because the orientation walks them, the edge
// types are set before orient because the curved variant may ask for them, and the tetrahedron
// pairs are checked last because turning triangles can reverse them. result receives the open
// edges, the multi-connected edges and the turned triangles.
template <class Orient>
int toposurf(SurfaceTopo& m, int result[3], Orient orient) {
  result[0] = result[1] = result[2] = 0;
  std::vector<int> open_edges, multi_edges;
  link_surface_edges(m.npoin, m.nface, m.bface, m.fsufa, open_edges, multi_edges);
  const int nopen = int(open_edges.size() / 2), nmulti = int(multi_edges.size() / 2);
  if (nopen != 0 || nmulti != 0) kprintf("   %d MULTI-CONNECTED %d OPENED EDGES DETECTED \n", nmulti, nopen);
  result[0] = nopen;
  result[1] = nmulti;
  if (m.set_edge_type) {
    for (std::size_t i = 0; i < open_edges.size(); i += 2) m.set_edge_type(open_edges[i], open_edges[i + 1], 1);
    for (std::size_t i = 0; i < multi_edges.size(); i += 2) m.set_edge_type(multi_edges[i], multi_edges[i + 1], 2);
  }
  std::vector<int>().swap(open_edges);
  std::vector<int>().swap(multi_edges);

  std::vector<int> stack;
  try {
    // One entry per triangle is enough for a flood; the minimum of one avoids an empty vector when
    // there are no triangles.
    stack.resize(std::size_t(std::max(m.nface, 1)));
  } catch (const std::bad_alloc&) {
    vardoa_checkAlloc("stack", nullptr);
  }
  if (m.nlface != nullptr) *m.nlface = 0;
  if (m.lface.data() != nullptr)
    for (int f = 1; f <= m.nface; ++f) m.lface[f] = 0;

  // For a subdomain the orientation is skipped, so result[2] stays 0 and the component arrays are
  // not touched.
  if (!m.subdomain) {
    int nturn = 0, iflag = 0;
    orient(Vec1<int>(stack.data()), nturn, iflag);
    // Turned triangles in a mesh with tetrahedra mean that the surface as given was not
    // consistently oriented; this is only a warning and the turned surface is kept.
    if (m.nelem > 0 && nturn > 0) {
      // stdout is flushed first so that the lines already printed come out before this one, which
      // goes to the other stream.
      std::fflush(stdout);
      std::fprintf(stderr, "  ## WARNING: VARDO.A:  NOT CONSISTANT VOLUME/SURFACE MESH => CHECK YOUR MESH \n");
    }
    if (m.verbosity >= 2) kprintf("  number of subdomain %d \n", m.ncomp);
    result[2] = nturn;
  }
  int ierr = 0;
  chkitface_(1, m.nface, m.bface, m.fsufa, m.nelem, m.intmat, m.esuel, ierr, m.file);
  // A failed check does not fail the routine: the warning is printed and 1 is still returned, so
  // callers cannot detect it from the return value.
  if (ierr != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "  ## WARNING: VARDO.A: INVALID TOPOLOGY FOR INTERNAL SURFACES \n");
  }
  return 1;
}

}  // namespace

int zub_toposurf(SurfaceTopo& m, int result[3]) {
  return toposurf(m, result, [&](Vec1<int> stack, int& nturn, int& iflag) {
    // The stack capacity passed is nface, matching the vector allocated in toposurf. With nface =
    // 0 there is no seed, so the test for an empty stack is not reached.
    chkdomorie_(m.nface, m.bface, m.fsufa, m.lfasu, m.nface, stack, m.nsurf, m.tagsurf, MCOMP, m.ncomp, m.ccomp,
                m.ledge, nturn, iflag);
  });
}

// Differs from zub_toposurf only in the orientation step, which stops at multi-connected edges and
// turns the curved nodes along with the vertices. edge_type is separate from the set_edge_type
// that records the types, so both should address the same table.
int zub_toposurfho(SurfaceTopo& m, int degree, Cols<int> nodes, const EdgeTypeLookup& edge_type,
                   const HoNodeFlip& flip, int result[3]) {
  return toposurf(m, result, [&](Vec1<int> stack, int& nturn, int& iflag) {
    chkdomorieho_(degree, nodes, edge_type, flip, m.nface, m.bface, m.fsufa, m.lfasu, m.nface, stack, m.nsurf,
                  m.tagsurf, MCOMP, m.ncomp, m.ccomp, m.ledge, nturn, iflag);
  });
}
