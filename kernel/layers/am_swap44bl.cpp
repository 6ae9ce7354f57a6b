/*
 * Flips the diagonal of one quadrilateral inside the tetrahedral mesh by rewriting two or four
 * tetrahedra in their own slots. swap44bl_ gathers the shell of the old diagonal, sorts it by side
 * and refuses unsuitable cases through an error code; sw44topo_ then works out the new vertices
 * and neighbours in local arrays while the mesh still holds the old state. The mesh arrays are
 * written only after the new volumes pass: first the tetrahedra, next the links back from their
 * neighbours, last the boundary triangles through sw44topofa_. Topology that contradicts itself
 * ends the run instead of returning a code.
 */
#include "kernel/layers/am_swap44bl.hpp"

#include <algorithm>
#include <array>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Partner of each new tetrahedron and the old tetrahedra of its side, by list position.
constexpr int kOther[4] = {2, 1, 4, 3};
// Both tables rest on the list order: positions 1 and 2 lie on one side of the quadrilateral, 3
// and 4 on the other. An open shell uses the first two rows only.
constexpr int kSide[4][2] = {{1, 2}, {1, 2}, {3, 4}, {3, 4}};
constexpr int kShellCap = 1000;

bool same_edge(int a, int b, int u, int v) { return (a == u && b == v) || (a == v && b == u); }

// Whether the three vertices v occur among the three of w.
bool same_triple(const int* v, const int* w) {
  // One-way inclusion is enough because the vertices of a face are distinct. A degenerate v such
  // as (5, 5, 7) would wrongly match (5, 7, 9).
  for (int i = 0; i < 3; ++i)
    if (v[i] != w[0] && v[i] != w[1] && v[i] != w[2]) return false;
  return true;
}

void face_of(const int* tet, int k, int* f) {
  for (int i = 0; i < 3; ++i) f[i] = tet[kTetFace[k - 1][i] - 1];
}

[[noreturn]] void stop_topo(const int* q, int n, const int* list, Cols<const int> intmat) {
  kline("  ## ERROR : SW44TOPO: UNKNOWN CONFIG ");
  kprint("  QUAD ", q[0], q[1], q[2], q[3]);
  for (int i = 0; i < n; ++i)
    kprint("  ELEM ", list[i], " = ", intmat(1, list[i]), intmat(2, list[i]), intmat(3, list[i]), intmat(4, list[i]));
  vardoa_internalexit_();
}

}  // namespace

void findface_(const int* tet, const int* fval, const int* tri, int& val, int& k) {
  for (int f = 1; f <= 4; ++f) {
    int v[3];
    face_of(tet, f, v);
    if (same_triple(v, tri)) {
      val = fval[f - 1];
      k = f;
      return;
    }
  }
  // A matched face may itself carry the value 0, as with the zero fval that sw44topo_ passes, so k
  // is what tells a miss from a match.
  val = 0;
  k = 0;
}

void sw44topo_(const int* q, Cols<const int> intmat, Cols<const int> esuel, int n, const int* list, int* nv, int* nn) {
  auto is_corner = [&](int v) { return v == q[0] || v == q[1] || v == q[2] || v == q[3]; };
  for (int i = 0; i < n; ++i) {
    const int t = list[i];
    const int* v = intmat.col(t);
    int* tv = nv + 4 * i;
    int* tn = nn + 4 * i;
    std::fill(tv, tv + 4, 0);
    std::fill(tn, tn + 4, 0);
    bool done = false;
    for (int k = 1; k <= 4 && !done; ++k) {
      const int* pos = kTetFace[k - 1];
      // The face with three corners lies in the quadrilateral; the vertex opposite to it is the
      // apex, which the swap keeps.
      if (!is_corner(v[pos[0] - 1]) || !is_corner(v[pos[1] - 1]) || !is_corner(v[pos[2] - 1])) continue;
      for (int e = 0; e < 3 && !done; ++e) {
        const int pa = pos[kTriEdge[e][0] - 1], pb = pos[kTriEdge[e][1] - 1], pc = pos[e];
        const int a = v[pa - 1], b = v[pb - 1], c = v[pc - 1];
        int repl = 0;
        // Each tetrahedron keeps its edge within one point layer and trades an end of the old
        // diagonal for the fourth corner. With q = (1, 2, 3, 4) and apex 9, {1, 2, 3, 9} keeps (1,
        // 2) and becomes {1, 2, 4, 9}, while {1, 3, 4, 9} keeps (3, 4) and becomes {2, 3, 4, 9}.
        if (same_edge(a, b, q[0], q[1])) repl = c == q[2] ? q[3] : c == q[3] ? q[2] : 0;
        else if (same_edge(a, b, q[2], q[3])) repl = c == q[0] ? q[1] : c == q[1] ? q[0] : 0;
        if (repl == 0) continue;
        for (int j = 0; j < 4; ++j) tv[j] = v[j];
        tv[pc - 1] = repl;
        // Two links carry over: that of the quadrilateral's face, as the slot beyond it keeps the
        // same point-layer edge, and that of the face opposite the replaced vertex, which has not
        // changed. The other two stay 0, the mark for the second loop.
        tn[k - 1] = esuel(k, t);
        tn[pc - 1] = esuel(pc, t);
        done = true;
      }
    }
    if (!done) stop_topo(q, n, list, intmat);
  }
  // Starts once nv is complete, since a face is first sought among the partner's new vertices. In
  // the example {2, 4, 9} is common to both new tetrahedra, while {1, 4, 9} of the first is found
  // in the old {1, 3, 4, 9} and takes its neighbour from there.
  for (int i = 0; i < n; ++i) {
    for (int j = 1; j <= 4; ++j) {
      if (nn[4 * i + j - 1] != 0) continue;
      int f[3];
      face_of(nv + 4 * i, j, f);
      const int o = kOther[i] - 1;
      int val = 0, m = 0;
      if (o < n) {
        const int none[4] = {0, 0, 0, 0};
        findface_(nv + 4 * o, none, f, val, m);
      }
      if (m != 0) {
        nn[4 * i + j - 1] = list[o];
        nn[4 * o + m - 1] = list[i];
        continue;
      }
      bool found = false;
      for (int s = 0; s < 2 && !found; ++s) {
        const int p = kSide[i][s] - 1;
        if (p >= n) continue;
        findface_(intmat.col(list[p]), esuel.col(list[p]), f, val, m);
        if (m != 0 && val != 0) {
          nn[4 * i + j - 1] = val;
          found = true;
        }
      }
      if (!found) {
        kline("  ## ERROR: SW44TOPOT: CANNOT FIND FACES ");
        kprint("  QUAD ", q[0], q[1], q[2], q[3]);
        kprint("  TET-LOC ", i + 1, "=", nv[4 * i], nv[4 * i + 1], nv[4 * i + 2], nv[4 * i + 3], " ifa ", j);
        kprint("  FACE    ", f[0], f[1], f[2]);
        kline("  CANNOT FIND FACE IN TETS = ");
        vardoa_internalexit_();
      }
    }
  }
}

void sw44topofa_(Cols<const int> intmat, Cols<int> esuel, Cols<int> bface, Cols<int> fsufa, int a, int b, int f1,
                 int f2, int t1, int t2) {
  // Positions of A and B and the vertex opposite the edge (A, B) in each triangle.
  auto locate = [&](int f, int& pa, int& pb, int& px) {
    pa = pb = px = 0;
    for (int k = 1; k <= 3; ++k) {
      if (bface(k, f) == a) pa = k;
      if (bface(k, f) == b) pb = k;
      if (same_edge(bface(kTriEdge[k - 1][0], f), bface(kTriEdge[k - 1][1], f), a, b)) px = k;
    }
    return pa != 0 && pb != 0 && px != 0;
  };
  int a1, b1, x1, a2, b2, y2;
  if (!locate(f1, a1, b1, x1) || !locate(f2, a2, b2, y2)) {
    kline("  ## ERROR: SW44TOPOFA: INVALID FACES ");
    kprint("  CANNOT SWAP ", a, b);
    kprint("  FACE ", f1, "=", bface(1, f1), bface(2, f1), bface(3, f1), bface(4, f1));
    kprint("  FACE ", f2, "=", bface(1, f2), bface(2, f2), bface(3, f2), bface(4, f2));
    vardoa_internalexit_();
  }
  // Read before the slots are overwritten. fsufa(k, f) is the neighbour across the edge opposite
  // vertex k, so n1a lies across (B, X), n1b across (X, A), n2a across (B, Y) and n2b across (Y,
  // A).
  const int x = bface(x1, f1), y = bface(y2, f2);
  const int n1a = fsufa(a1, f1), n1b = fsufa(b1, f1), n2a = fsufa(a2, f2), n2b = fsufa(b2, f2);
  bface(a1, f1) = y;  // f1: (Y, B, X)
  bface(b2, f2) = x;  // f2: (A, X, Y)
  // The edge (B, Y) passes from f2 to f1 and (X, A) from f1 to f2. The slots of B in f1 and of A
  // in f2 now face the new diagonal, where the two triangles point at each other.
  fsufa(a1, f1) = n1a;
  fsufa(x1, f1) = n2a;
  fsufa(b1, f1) = f2;
  fsufa(b2, f2) = n2b;
  fsufa(y2, f2) = n1b;
  fsufa(a2, f2) = f1;
  // Only a neighbour whose edge changed owner still names the old triangle. Links of 0 or less
  // lead to no triangle, and f1 and f2 already hold their mutual links.
  auto relink = [&](int f, int from, int to) {
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      if (g <= 0 || g == f1 || g == f2) continue;
      for (int m = 1; m <= 3; ++m)
        if (fsufa(m, g) == from) fsufa(m, g) = to;
    }
  };
  relink(f1, f2, f1);
  relink(f2, f1, f2);
  // Needs the new vertices in intmat. The -f carried over can name the wrong triangle: when X is
  // lower(B), the tetrahedron that was on f1 now owns (A, X, Y), which is f2. Comparing vertices
  // settles it.
  for (int t : {t1, t2}) {
    for (int j = 1; j <= 4; ++j) {
      const int e = esuel(j, t);
      if (e != -f1 && e != -f2) continue;
      int fv[3];
      face_of(intmat.col(t), j, fv);
      const int g1[3] = {bface(1, f1), bface(2, f1), bface(3, f1)};
      const int g2[3] = {bface(1, f2), bface(2, f2), bface(3, f2)};
      if (same_triple(fv, g1)) {
        esuel(j, t) = -f1;
        bface(4, f1) = t;
      } else if (same_triple(fv, g2)) {
        esuel(j, t) = -f2;
        bface(4, f2) = t;
      } else {
        kline("  ## ERROR: SWTOPOFA: CANNOT ASSIGN");
        kline(" A BOUNDARY FACE ");
        kprint("  Tet ", t, "Face num. ", j);
        vardoa_internalexit_();
      }
    }
  }
}

void swap44bl_(int npoin, int nface, int nelem, Cols<const double> coord, Cols<int> bface, Cols<int> fsufa,
               Vec1<const int> lfasu, Cols<int> intmat, Cols<int> esuel, Vec1<const int> colpoi, Vec1<const int> coltet,
               StampCounter& counter, Vec1<int> stamp, Vec1<double> vol6, Vec1<double> tetmark, Vec1<double> facmark,
               Vec1<const int> lower, Vec1<const int> upper, int& ip1, int& ip2, int tet, int& nnew, int* newtet,
               int& ierr) {
  nnew = 0;
  ierr = kSwap44BadTet;
  if (tet < 1 || tet > nelem) return;
  bool has = false;
  for (int a = 1; a <= 4 && !has; ++a)
    for (int b = a + 1; b <= 4 && !has; ++b) has = same_edge(intmat(a, tet), intmat(b, tet), ip1, ip2);
  // The two points must form an edge of tet, or the run ends here; the refusals that follow return
  // a code instead.
  if (!has) {
    kprint("  ## ERROR: SWAP44BL: POINTS ", ip1, ip2, " MOT IN ELEMENT ", tet);
    kprint("  ELEM ", tet, "=", intmat(1, tet), intmat(2, tet), intmat(3, tet), intmat(4, tet));
    vardoa_internalexit_();
  }
  if (colpoi[ip1] == colpoi[ip2]) {
    ierr = kSwap44SameLayer;
    return;
  }
  if (colpoi[ip1] > colpoi[ip2]) std::swap(ip1, ip2);
  const int a = ip1, b = ip2;
  const int q[4] = {a, lower[b], b, upper[a]};
  // Both partners become vertices of the new tetrahedra, so a 0 or a negative marker has to stop
  // here.
  if (q[1] < 1 || q[1] > npoin || q[3] < 1 || q[3] > npoin) {
    ierr = kSwap44NoCorner;
    return;
  }
  int shell[kShellCap], ledg[kShellCap], nsh = 0, serr = 0, open = 0, st[2], sf[2];
  shell3_(intmat, esuel, stamp, counter, a, b, tet, kShellCap, nsh, Vec1<int>(shell), Vec1<int>(ledg), serr, 0, open,
          st, sf);
  if (serr != 0) {
    ierr = kSwap44ShellSize;
    return;
  }
  int list[4];
  int f1 = 0, f2 = 0;
  if (open == 0) {
    if (nsh != 4) {
      ierr = kSwap44ShellSize;
      return;
    }
    const int c0 = coltet[shell[0]];
    int n0 = 0, n1 = 0, other[4];
    // The pairs are told apart by colour: shell colours 5, 7, 7, 5 put shell positions 1, 4, 2, 3
    // into the list. Storing stops at two a group while counting goes on, so a split of 3 and 1 is
    // refused without overrunning the arrays.
    for (int i = 0; i < 4; ++i) {
      if (coltet[shell[i]] == c0) {
        if (n0 < 2) list[n0] = shell[i];
        ++n0;
      } else {
        if (n1 < 2) other[n1] = shell[i];
        ++n1;
      }
    }
    if (n0 != 2 || n1 != 2) {
      ierr = kSwap44Colours;
      return;
    }
    list[2] = other[0], list[3] = other[1];
  } else {
    if (nsh != 2) {
      ierr = kSwap44ShellSize;
      return;
    }
    if (coltet[shell[0]] != coltet[shell[1]]) {
      ierr = kSwap44Colours;
      return;
    }
    // The end tetrahedra hold -f, hence the change of sign; a link to another tetrahedron comes
    // out below 1 and is refused. Asking for one surface keeps an edge between two surfaces from
    // being swapped away.
    f1 = -esuel(sf[0], st[0]);
    f2 = -esuel(sf[1], st[1]);
    if (f1 < 1 || f1 > nface || f2 < 1 || f2 > nface || lfasu[f1] != lfasu[f2]) {
      ierr = kSwap44Surfaces;
      return;
    }
    list[0] = shell[0], list[1] = shell[1];
  }
  const int n = nsh;
  int nv[16], nn[16];
  sw44topo_(q, intmat, esuel, n, list, nv, nn);
  double v6[4];
  for (int i = 0; i < n; ++i) {
    double hgt = 0.0;
    int flag = 0;
    voltetloc0_(nv[4 * i], nv[4 * i + 1], nv[4 * i + 2], nv[4 * i + 3], coord, v6[i], hgt, flag);
    // All volumes are tested before the first write to the mesh, so a refusal has nothing to undo.
    // The negated comparison also refuses a NaN.
    if (flag != 0 || !(v6[i] > 0.0)) {
      ierr = kSwap44Volume;
      return;
    }
  }
  for (int i = 0; i < n; ++i) {
    const int t = list[i];
    for (int j = 1; j <= 4; ++j) {
      intmat(j, t) = nv[4 * i + j - 1];
      esuel(j, t) = nn[4 * i + j - 1];
    }
    vol6[t] = v6[i];
    tetmark[t] = 1.0;
  }
  // A loop of its own, because a neighbour may be another rewritten tetrahedron and must already
  // hold its new vertices. Outer neighbours can still name the old slot: the one across {1, 4, 9}
  // in the example named the second tetrahedron and must now name the first.
  for (int i = 0; i < n; ++i) {
    const int t = list[i];
    for (int j = 1; j <= 4; ++j) {
      const int u = esuel(j, t);
      if (u < 0) {
        bface(4, -u) = t;
        continue;
      }
      int fv[3], val = 0, m = 0;
      face_of(intmat.col(t), j, fv);
      if (u > 0) findface_(intmat.col(u), esuel.col(u), fv, val, m);
      if (m == 0 || val == 0) {
        kprint("  ## ERROR: SWAP44BL: CANNOT FIND FACE IN TET ", u);
        kprint("  FACE ", fv[0], fv[1], fv[2]);
        kprint("  FROM TET ", t);
        vardoa_internalexit_();
      }
      esuel(m, u) = t;
    }
  }
  if (open != 0) {
    // Runs after the loop above because it reads the new intmat and esuel, and it replaces the
    // bface(4, f) set there for f1 and f2.
    sw44topofa_(intmat, esuel, bface, fsufa, a, b, f1, f2, list[0], list[1]);
    facmark[f1] = 1.0;
    facmark[f2] = 1.0;
  }
  nnew = n;
  ierr = kSwap44Done;
  std::copy(list, list + n, newtet);
  // The check waits until all links are written, as they disagree with each other halfway through
  // the swap.
  for (int i = 0; i < n; ++i) {
    int cerr = 0;
    chkvoi2_("SWAP44BL", npoin, nelem, nface, coord, intmat, esuel, bface, fsufa, lfasu, list[i], cerr);
    if (cerr != 0) {
      ierr = kSwap44BadTet;
      kline("  ## ERROR: SWAP44BL: INVALID DATA BASE ");
      vardoa_internalexit_();
    }
  }
}
