/*
 * Moves one mesh vertex by emptying a cavity of tetrahedra around it and refilling the cavity with
 * tetrahedra that all have the vertex as apex. movgeogen_ drives this: it puts the trial position
 * in the slot after the last point, grows the cavity until adpsurf_ accepts the boundary patch,
 * then overwrites the coordinates and has creasurf_ rebuild the triangles and creavolu_ the
 * tetrahedra. creasurf_ reads the local patch that adpsurf_ left in CavWork and passes its
 * triangles on through the face hash, so the three depend on that order. Failures before the
 * coordinates change are returned in ierr; later ones go to vardoa_internalexit_. remblsrf_ and
 * simuswca_ stand apart from this sequence.
 */
#include "kernel/legacy/am_genlocmov.hpp"

#include <algorithm>

#include "kernel/topo/am_lnum.hpp"
#include "kernel/cavity/am_genloc.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_genswp.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include <vector>

#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/cavity/am_insropt.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"
#include "support/tetface.hpp"

namespace {

// A positive e names a tetrahedron and k its face, 1 to 4; a negative e names triangle -e of
// bface, and k is then not read. This sign convention lets both kinds of element share one face
// hash.
void hash_face_of(Cols<const int> intmat, Cols<const int> bface, int e, int k, int v[3]) {
  if (e > 0) {
    for (int j = 0; j < 3; ++j) v[j] = intmat(kTetFace[k - 1][j], e);
  } else {
    for (int j = 0; j < 3; ++j) v[j] = bface(j + 1, -e);
  }
}

// Works on sorted copies, so orientation and starting vertex do not matter: (4, 9, 7) equals (9,
// 4, 7). Two elements sharing a face generally list it in different orders.
bool hash_same_face(const int a[3], const int b[3]) {
  int x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
  std::sort(x, x + 3);
  std::sort(y, y + 3);
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
}

int hash_full(const char* first, int mhash) {
  kprint(first, mhash);
  kline("  RE-COMPILATION NEEDED ");
  return kHashFull;
}

// Bucket b, from 1 to mhash, owns the mhash columns starting at (b - 1) * mhash + 1, so records
// needs mhash * mhash columns. With mhash 1024, bucket 3 starts at column 2049, and a 1025th entry
// in it is refused with a nonzero code.
int hash_append(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2, const char* message) {
  if (counts[b] >= mhash) return hash_full(message, mhash);
  const int i = ++counts[b];
  const int r = (b - 1) * mhash + i;
  records(1, r) = v1;
  records(2, r) = v2;
  return 0;
}

constexpr const char* kHashFaceFull = "  ## ERROR: ADDFACHASH: INCREASE MHASH ";
constexpr const char* kHashEdgeFull = "  ## ERROR: ADDEDGHASH: INCREASE MHASH ";

}  // namespace

// Clearing the counts is enough to empty the table: a bucket is read only up to its count, so old
// records may stay.
void inifachash_(int n, Vec1<int> counts) {
  for (int b = 1; b <= n; ++b) counts[b] = 0;
}

void iniedghash_(int n, Vec1<int> counts) { inifachash_(n, counts); }

// Finds or adds. On a match the stored entry is returned and stays in place, and the face asked
// about is not stored. Without a match efound is 0 and the face itself is stored, waiting for the
// element on its other side. The return value is nonzero only when the bucket is full.
int fndfachash_(Cols<const int> intmat, Cols<const int> bface, int mhash, Vec1<int> counts, Cols<int> records, int t,
                int k, int& efound, int& kfound) {
  int v[3];
  hash_face_of(intmat, bface, t, k, v);
  // The sum is the same for every vertex order. Vertices 5, 9 and 12 with mhash 1024 give 26 %
  // 1024 + 1 = 27. Entries hold element numbers, not vertices, so the vertices of a stored element
  // must not change while the table is in use.
  const int b = (v[0] + v[1] + v[2]) % mhash + 1;
  for (int i = 1; i <= counts[b]; ++i) {
    const int r = (b - 1) * mhash + i;
    int w[3];
    hash_face_of(intmat, bface, records(1, r), records(2, r), w);
    if (hash_same_face(v, w)) {
      efound = records(1, r);
      kfound = records(2, r);
      return 0;
    }
  }
  efound = 0;
  kfound = 0;
  return hash_append(mhash, counts, records, b, t, k, kHashFaceFull);
}

// Same find-or-add contract as fndfachash_, for edge l of triangle f. Edge (1020, 9) with mhash
// 1024 falls in bucket 1029 % 1024 + 1 = 6.
int fndedghash_(Cols<const int> tria, int mhash, Vec1<int> counts, Cols<int> records, int f, int l, int& ffound,
                int& lfound) {
  const int a = tria(kTriEdge[l - 1][0], f), c = tria(kTriEdge[l - 1][1], f);
  const int b = (a + c) % mhash + 1;
  for (int i = 1; i <= counts[b]; ++i) {
    const int r = (b - 1) * mhash + i;
    const int g = records(1, r), m = records(2, r);
    const int x = tria(kTriEdge[m - 1][0], g), y = tria(kTriEdge[m - 1][1], g);
    // Two consistently oriented neighbours run along their common edge in opposite directions, so
    // both orders have to match.
    if ((x == a && y == c) || (x == c && y == a)) {
      ffound = g;
      lfound = m;
      return 0;
    }
  }
  ffound = 0;
  lfound = 0;
  return hash_append(mhash, counts, records, b, f, l, kHashEdgeFull);
}

// Adds without looking for an equal face. The caller supplies the bucket, which must be the vertex
// sum % mhash + 1, or fndfachash_ will search elsewhere and miss the entry.
int addfachash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2) {
  return hash_append(mhash, counts, records, b, v1, v2, kHashFaceFull);
}

int addedghash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2) {
  return hash_append(mhash, counts, records, b, v1, v2, kHashEdgeFull);
}

namespace {

constexpr int kPatchFull = 10;

// The flag set by trisli_ is dropped here; adpsurf_ tests for degenerate triangles separately,
// through gnorfaeps_.
double largest_angle(Cols<const double> xyz, int a, int b, int c) {
  double ang[3];
  int flag = 0;
  trisli_(xyz, a, b, c, ang, flag);
  return std::max(ang[0], std::max(ang[1], ang[2]));
}

// The volume test of (a, b, c, d): positive six-fold volume, not flat, squared height not below htar2.
bool patch_volume_ok(Cols<const double> xyz, int a, int b, int c, int d, double htar2) {
  // The four vertices form a one-column table, so the mesh routine can be run on the range 1 to 1
  // for a tetrahedron that is not in the mesh.
  int tet[4] = {a, b, c, d};
  double vol = 0.0, hlast = 0.0;
  int iflag = 0, nneg = 0;
  voltetloc3_(1, 1, Cols<const int>(tet, 4), xyz, Vec1<double>(&vol), iflag, nneg, hlast, htar2);
  return vol > 0.0 && iflag == 0;
}

}  // namespace

// Builds and tests the trial surface seen from npoi1, whose coordinates must already be written.
// An ierr of 0 with irest 0 means acceptance; irest 1, set by addedge_, makes movgeogen_ collect
// the cavity faces again and repeat the call. Codes 2 to 9 name the geometric test that failed,
// and kPatchFull a table that is too small. The patch copy, neighbours and component fates left in
// w are what creasurf_ later works from, so w must stay untouched in between.
void adpsurf_(int ip, int npoi1, int ikeepsrf, int kind, Vec1<const int> lkeepsrf, CavMesh& m, CavLists& cav,
              CavWork& w, int mnew, int& nsrnew, Cols<int> lsrnew, Vec1<int> lrfnew, double htar2, double angmax,
              double dotm, int& irest, int& ierr) {
  ierr = 0;
  irest = 0;
  nsrnew = 0;
  const Cols<const double> xyz = m.xyz();
  const Cols<const int> bf = m.tris(), fs = m.fsu(), tm = m.tets(), vs = m.vois();
  Vec1<int> lface(m.lface), fasup(cav.fasup);
  Vec1<const int> lfasu(m.lfasu), elsup(cav.elsup), lelem(m.lelem);
  const Cols<int> fl = w.cfaloc(), fv = w.cfvoloc();
  const int mk = m.imark, nloc = cav.nfsup;
  // The queue serves two purposes at once, hence twice the patch size. With 30 triangles,
  // positions 0 to 29 hold the component walk and 30 to 59 the sorted index. The walk enters a
  // triangle at most once, so it cannot run into the upper half.
  if (nloc > w.caps.loc || 2 * nloc > w.caps.queue) {
    ierr = kPatchFull;
    return;
  }
  // Copy and stamp.
  for (int i = 1; i <= nloc; ++i) {
    const int f = fasup[i];
    for (int r = 1; r <= 3; ++r) fl(r, i) = bf(r, f);
    fl(4, i) = f;
    lface[f] = mk;
    w.refloc[std::size_t(i - 1)] = lfasu[f];
    w.icomp[std::size_t(i - 1)] = 0;
  }
  w.nfacel = nloc;
  // Local index of a patch triangle: the local faces sorted by triangle number, searched (the upper
  // half of the queue; the component walk uses the lower one).
  int* byf = w.queue.get() + nloc;
  for (int i = 1; i <= nloc; ++i) byf[i - 1] = i;
  std::sort(byf, byf + nloc, [&](int x, int y) { return fl(4, x) < fl(4, y); });
  for (int i = 1; i <= nloc; ++i) {
    for (int l = 1; l <= 3; ++l) {
      const int g = fs(l, fl(4, i));
      // Encodes the neighbour: positive is a local index inside the patch, negative is the number
      // of a triangle outside it, 0 is no neighbour. creasurf_ finds the rim of the patch by the
      // negative values. The search result is used directly, which relies on the stamp mk marking
      // patch triangles only.
      if (g > 0 && lface[g] == mk) {
        fv(l, i) = *std::lower_bound(byf, byf + nloc, g, [&](int x, int f) { return fl(4, x) < f; });
      } else {
        fv(l, i) = g > 0 ? -g : 0;
      }
    }
  }
  // Components in the order of their first local face, grown breadth-first over one reference.
  int nc = 0;
  for (int seed = 1; seed <= nloc; ++seed) {
    if (w.icomp[std::size_t(seed - 1)] != 0) continue;
    if (nc >= w.caps.comp) {
      ierr = kPatchFull;
      return;
    }
    const int c = ++nc;
    const bool kept = ikeepsrf == 1 && lkeepsrf[w.refloc[std::size_t(seed - 1)]] == 1;
    // Fate 0 leaves the component as it is, 1 replaces it by a fan around the moved vertex because
    // it contains ip, and 2 keeps its connectivity because lkeepsrf lists its reference. A
    // component that starts at 0 turns to 1 as soon as the walk meets ip.
    int fate = kept ? 2 : 0, touch = 0;
    w.icomp[std::size_t(seed - 1)] = c;
    w.germ[std::size_t(c - 1)] = seed;
    int head = 0, tail = 0;
    w.queue[std::size_t(tail++)] = seed;
    while (head < tail) {
      const int i = w.queue[std::size_t(head++)];
      const int ref = w.refloc[std::size_t(i - 1)];
      for (int r = 1; r <= 3; ++r) {
        if (fl(r, i) != ip) continue;
        touch = 1;
        fate = (ikeepsrf == 1 && lkeepsrf[ref] == 1) ? 2 : 1;
      }
      for (int l = 1; l <= 3; ++l) {
        const int j = fv(l, i);
        // Stopping at a change of reference gives a component a single reference, so one fate can
        // hold for all its triangles.
        if (j < 1 || w.refloc[std::size_t(j - 1)] != ref || w.icomp[std::size_t(j - 1)] != 0) continue;
        w.icomp[std::size_t(j - 1)] = c;
        w.queue[std::size_t(tail++)] = j;
      }
    }
    w.typcomp[std::size_t(c - 1)] = fate;
    w.ipcomp[std::size_t(c - 1)] = touch;
  }
  w.ncomp = nc;

  // The fan edges are repaired against the trial position.
  addedge_(npoi1, kind, 1, 0, nullptr, angmax, m, cav, w, irest, ierr, 0);
  // No record has been pushed yet, so a restart leaves with nsrnew at 0.
  if (ierr != 0 || irest == 1) return;

  auto fate_of = [&](int i) { return w.typcomp[std::size_t(w.icomp[std::size_t(i - 1)] - 1)]; };
  auto push = [&](int a, int b, int c, int from, int ref) {
    if (nsrnew >= mnew) return false;
    ++nsrnew;
    lsrnew(1, nsrnew) = a;
    lsrnew(2, nsrnew) = b;
    lsrnew(3, nsrnew) = c;
    lsrnew(4, nsrnew) = from;
    lrfnew[nsrnew] = ref;
    return true;
  };
  for (int i = 1; i <= nloc; ++i) {
    const int fate = fate_of(i), ref = w.refloc[std::size_t(i - 1)];
    const int tri[3] = {fl(1, i), fl(2, i), fl(3, i)};
    if (fate == 1) {
      double a[3];
      gnorfa_(0, xyz, tri, a);
      for (int l = 1; l <= 3; ++l) {
        const int u = fl(kTriEdge[l - 1][0], i), v = fl(kTriEdge[l - 1][1], i);
        // Only the outline of the fan region yields triangles. For (ip, 4, 7) the edges through ip
        // are passed over, and edge 4-7 gives (4, 7, npoi1) unless the triangle across it has fate
        // 1 too.
        if (u == ip || v == ip) continue;
        const int j = fv(l, i);
        if (j >= 1 && fate_of(j) == 1) continue;
        if (!push(u, v, npoi1, fl(4, i), ref)) {
          ierr = kPatchFull;
          return;
        }
        if (largest_angle(xyz, u, v, npoi1) >= angmax) {
          ierr = 2;
          return;
        }
        const int fan[3] = {u, v, npoi1};
        double b[3];
        int deg = 0;
        gnorfaeps_(0, xyz, fan, b, deg);
        if (deg != 0) {
          ierr = 3;
          return;
        }
        // A fan triangle may turn by up to a right angle from the one it replaces; for kept
        // triangles through ip the limit is dotm instead.
        if (dot3(a, b) < 0.0) {
          ierr = 4;
          return;
        }
      }
    } else {
      int moved[3] = {tri[0], tri[1], tri[2]};
      bool through = false;
      // A kept triangle through ip follows the vertex, so ip is replaced by npoi1 in the copy
      // while the mesh still holds the old triangle.
      if (fate == 2)
        for (int& p : moved)
          if (p == ip) p = npoi1, through = true;
      if (!push(moved[0], moved[1], moved[2], fl(4, i), ref)) {
        ierr = kPatchFull;
        return;
      }
      if (!through) {
        // A triangle away from ip will be the base of a tetrahedron with the moved vertex as apex.
        // Vertices 2 and 3 are exchanged just as creavolu_ does, so the volume tested has the same
        // sign. A triangle through ip already contains the apex and would give no volume, so it
        // gets the angle and normal tests instead.
        if (!patch_volume_ok(xyz, tri[0], tri[2], tri[1], npoi1, htar2)) {
          ierr = fate == 2 ? 5 : 9;
          return;
        }
      } else {
        if (largest_angle(xyz, moved[0], moved[1], moved[2]) >= angmax) {
          ierr = 6;
          return;
        }
        double a[3], b[3];
        int deg = 0;
        gnorfa_(0, xyz, tri, a);
        gnorfaeps_(0, xyz, moved, b, deg);
        if (deg != 0) {
          ierr = 7;
          return;
        }
        if (dot3(a, b) < dotm) {
          ierr = 8;
          return;
        }
      }
    }
  }
  // The faces to the tetrahedra left outside, reversed.
  for (int q = 1; q <= cav.nesup; ++q) {
    const int t = elsup[q];
    for (int k = 1; k <= 4; ++k) {
      const int n = vs(k, t);
      // Only faces shared with a live neighbour outside the cavity count here; boundary faces were
      // handled above. Row 4 receives -t, which tells these records from those carrying a triangle
      // number.
      if (n <= 0 || lelem[n] == mk) continue;
      if (!push(tm(kTetFaceOutward[k - 1][0], t), tm(kTetFaceOutward[k - 1][1], t), tm(kTetFaceOutward[k - 1][2], t),
                -t, 0)) {
        ierr = kPatchFull;
        return;
      }
    }
  }
}

// Rewrites the patch in the mesh with ip as fan vertex, so ip must already have its new
// coordinates. It cuts the patch loose and stores the rim edges in the edge hash, then joins each
// triangle to whatever already waits on its edges. Resulting triangles, new and kept, are listed
// in lfsup and entered in the face hash for creavolu_. Both hashes must be empty on entry.
void creasurf_(int ip, Cols<const double> coord, int mface, int& nface, Cols<int> bface, Cols<int> fsufa,
               Vec1<int> lfasu, Vec1<double> faare, Vec1<int> fmark, int& nfsup, Vec1<int> lfsup, const CavWork& w,
               int mhash, Vec1<int> fcounts, Cols<int> frecords, Vec1<int> ecounts, Cols<int> erecords, int& ierr) {
  ierr = 0;
  nfsup = 0;
  const int nloc = w.nfacel;
  if (nloc < 1) return;
  const Cols<const int> fl = w.cfaloc(), fv = w.cfvoloc();
  auto fate_of = [&](int i) { return w.typcomp[std::size_t(w.icomp[std::size_t(i - 1)] - 1)]; };
  // Detach the patch from the triangles around it.
  for (int k = 1; k <= nloc; ++k) {
    for (int l = 1; l <= 3; ++l) {
      if (fv(l, k) >= 0) continue;
      const int f = -fv(l, k), g = fl(4, k);
      const int a = fl(kTriEdge[l - 1][0], k), b = fl(kTriEdge[l - 1][1], k);
      int i = 0;
      // Finds the slot through which the outside triangle f points back at patch triangle g; that
      // slot is the one to reopen.
      for (int j = 1; j <= 3 && i == 0; ++j)
        if (fsufa(j, f) == g) i = j;
      if (i == 0) {
        kline("  # ERROR: CREASURF: CANNOT FIND EDGE ");
        kprint("  EDGE ", a, b);
        kprint("  EXT.  FACE  ", f, bface(1, f), bface(2, f), bface(3, f));
        kprint("  EXT.  FACE  ", f, fsufa(1, f), fsufa(2, f), fsufa(3, f));
        kprint("  LOCAL FACE  ", fl(1, k), fl(2, k), fl(3, k), fl(4, k));
        kprint("  ORIG. FACE  ", g, bface(1, g), bface(2, g), bface(3, g));
        kprint("  ORIG. FACE  ", g, fsufa(1, g), fsufa(2, g), fsufa(3, g));
        vardoa_internalexit_();
      }
      if (addedghash_(mhash, ecounts, erecords, (a + b) % mhash + 1, f, i) != 0) vardoa_internalexit_();
      // Zero marks the edge as open. link reads a nonzero slot as an edge already joined, so
      // without this reset the rim would be reported as seen twice.
      fsufa(i, f) = 0;
    }
  }
  const Cols<const int> tri = bface;
  // Links the edges of triangle t through the edge hash; fan: its base edge for the message.
  auto link = [&](int t, bool fan, int a, int b) {
    for (int e = 1; e <= 3; ++e) {
      fsufa(e, t) = 0;
      int f2 = 0, e2 = 0;
      if (fndedghash_(tri, mhash, ecounts, erecords, t, e, f2, e2) != 0) vardoa_internalexit_();
      // Nobody waits on this edge yet. The lookup has just stored it, and a triangle linked later
      // will fill both sides.
      if (f2 <= 0) continue;
      // The waiting triangle already has a partner here, so this would be a third triangle on one
      // edge.
      if (fsufa(e2, f2) != 0) {
        kline("  ## ERROR: CREASURF: TOPOLOGY ISSUES ");
        kprint("  POINT ", ip);
        if (fan) {
          kline("  BDRY EDGE SEEN TWICE ");
          kprint("  EDGE ", a, b);
        } else {
          kline("  BDRY EDGES SEEN TWICE ");
          kprint("  EDGE ", bface(kTriEdge[e - 1][0], t), bface(kTriEdge[e - 1][1], t));
        }
        ierr = 1;
      }
      fsufa(e2, f2) = t;
      fsufa(e, t) = f2;
    }
    const int sum = bface(1, t) + bface(2, t) + bface(3, t);
    // The negative number marks a boundary triangle, which fndfachash_ returns as a negative
    // efound.
    if (addfachash_(mhash, fcounts, frecords, sum % mhash + 1, -t, 0) != 0) vardoa_internalexit_();
    lfsup[++nfsup] = t;
  };
  for (int k = 1; k <= nloc; ++k) {
    const int fate = fate_of(k);
    if (fate == 1) {
      for (int l = 1; l <= 3; ++l) {
        const int a = fl(kTriEdge[l - 1][0], k), b = fl(kTriEdge[l - 1][1], k);
        if (a == ip || b == ip) continue;
        const int j = fv(l, k);
        // Must stay the same selection as in adpsurf_, or triangles would be created that were
        // never tested.
        if (j >= 1 && fate_of(j) == 1) continue;
        const int n = nface + 1;
        if (n > mface) {
          kprint("  ## ERROR: CREASURF: INCREASE MFACE ", mface);
          vardoa_internalexit_();
        }
        fmark[n] = 0;
        nface = n;
        bface(1, n) = a;
        bface(2, n) = b;
        bface(3, n) = ip;
        // Row 4 holds the adjacent tetrahedron. Zero means none yet: creavolu_ reports a triangle
        // claimed twice as well as one still at zero when it ends.
        bface(4, n) = 0;
        lfasu[n] = w.refloc[std::size_t(k - 1)];
        double amin = 1e300, amax = 0.0;
        airfa_(n, n, tri, coord, faare, amin, amax);
        link(n, true, a, b);
      }
      // A zero first vertex marks the triangle as dead. Its number is not reused here, as fan
      // triangles are appended after nface.
      bface(1, fl(4, k)) = 0;
    } else if (fate == 0 || fate == 2) {
      const int g = fl(4, k);
      bface(4, g) = 0;
      link(g, false, 0, 0);
    }
  }
  for (int q = 1; q <= nfsup; ++q) {
    const int t = lfsup[q];
    for (int e = 1; e <= 3; ++e) {
      // After the last link each edge must have a neighbour, so a patch with an open border is
      // reported as an error.
      if (fsufa(e, t) > 0) continue;
      kline("  ## ERROR: CREASURF: MOVGEOGEN: WRONG TOPOLOGY ");
      kprint("  FACE ", bface(1, t), bface(2, t), bface(3, t));
      ierr = 1;
    }
  }
}

// Fills the cavity by joining ip to each face of its shell that does not contain ip. The shell
// consists of the triangles in lfsup and the faces shared with outside tetrahedra. Faces through
// ip are matched in the face hash, which must still hold the triangles entered by creasurf_. The
// cavity is recognised by emark equal to kmark, so these stamps must be intact.
void creavolu_(int ip, int npoi1, int npoin, Cols<const double> coord, int melem, int& nelem, Cols<int> intmat,
               Cols<int> esuel, Vec1<double> elvol, int nface, Cols<int> bface, Vec1<const int> lfasu, int kmark,
               Vec1<int> emark, int nesup, Vec1<const int> elsup, int& nnew, Vec1<int> lnew, int nfsup,
               Vec1<const int> lfsup, int mhash, Vec1<int> fcounts, Cols<int> frecords, double htar2, int& ierr) {
  ierr = 0;
  nnew = 0;
  const Cols<const int> tm = intmat, tri = bface;
  // Gives the neighbour across face k if it lies outside the cavity; a boundary face or an inner
  // neighbour gives 0.
  auto outer = [&](int t, int k) {
    const int n = esuel(k, t);
    return n > 0 && emark[n] != kmark ? n : 0;
  };
  auto holds_ip = [&](int t, int k) {
    for (int j = 0; j < 3; ++j)
      if (intmat(kTetFace[k - 1][j], t) == ip) return true;
    return false;
  };
  for (int q = 1; q <= nesup; ++q) {
    const int t = elsup[q];
    for (int k = 1; k <= 4; ++k) {
      const int n = outer(t, k);
      // A shell face that contains ip cannot be a base, since its tetrahedron would be flat. It is
      // stored with the outside neighbour and that neighbour's face number, so a new tetrahedron
      // having it as a side joins up through the hash. This must precede the calls to pair.
      if (n == 0 || !holds_ip(t, k)) continue;
      int j = 0;
      for (int i = 1; i <= 4 && j == 0; ++i)
        if (esuel(i, n) == t) j = i;
      if (j == 0) {
        kline("  ## ERROR: WRONG DATA BASE ");
        continue;
      }
      const int sum = intmat(kTetFace[k - 1][0], t) + intmat(kTetFace[k - 1][1], t) + intmat(kTetFace[k - 1][2], t);
      if (addfachash_(mhash, fcounts, frecords, sum % mhash + 1, n, j) != 0) vardoa_internalexit_();
    }
  }
  auto next = [&]() {
    const int n = nelem + 1;
    if (n > melem) {
      kprint("  ## ERROR: CREAVOLU: INCREASE MELEM ", melem);
      vardoa_internalexit_();
    }
    nelem = n;
    return n;
  };
  auto volume = [&](int n, int& iflag) {
    int nneg = 0;
    double hlast = 0.0;
    iflag = 0;
    voltetloc3_(n, n, tm, coord, elvol, iflag, nneg, hlast, htar2);
    return elvol[n] > 0.0 && iflag == 0;
  };
  // Pairs faces 1 to 3 of the new tetrahedron n; surface: the pass of the boundary triangles.
  auto pair = [&](int n, bool surface) {
    // Face 4 is the base and is linked by the caller. Faces 1 to 3 contain ip and are shared with
    // another new tetrahedron, a stored outside neighbour or a boundary triangle.
    for (int j = 1; j <= 3; ++j) {
      esuel(j, n) = 0;
      int e = 0, k = 0;
      if (fndfachash_(tm, tri, mhash, fcounts, frecords, n, j, e, k) != 0) vardoa_internalexit_();
      // A positive result links both elements at once. A zero leaves the face stored, and the new
      // tetrahedron behind it completes both links later.
      if (e > 0) {
        esuel(j, n) = e;
        esuel(k, e) = n;
      } else if (e < 0) {
        const int g = -e;
        if (bface(4, g) != 0) {
          kprint(surface ? "  ## ERROR: CREAVOLU(1): POINT " : "  ## ERROR: CREAVOLU(2): POINT ", ip);
          kline(surface ? "  TOPOLOGY ISSUE => FACE SEEN TWICE " : "  A TOPOLOGY ISSUE => FACE SEEN TWICE ");
          kprint("  FACE ", g, bface(1, g), bface(2, g), bface(3, g), bface(4, g));
          kprint("  PREVIOUS TET ", bface(4, g));
          kprint(surface ? "  CURRENT  TET " : "  CURRENT TET  ", n);
          kprint("  VOIS NBR. ", j);
          ierr = 10;
          if (!surface) vardoa_internalexit_();
        }
        bface(4, g) = n;
        esuel(j, n) = -g;
      }
    }
    lnew[++nnew] = n;
  };
  for (int q = 1; q <= nfsup; ++q) {
    const int f = lfsup[q];
    // Triangles through ip get no tetrahedron of their own; pair closes them when a side face
    // matches their entry.
    if (bface(1, f) == ip || bface(2, f) == ip || bface(3, f) == ip) continue;
    const int n = next();
    intmat(1, n) = bface(1, f);
    // Exchanging vertices 2 and 3 turns the triangle towards the inside, as required for a
    // positive volume with ip as fourth vertex.
    intmat(2, n) = bface(3, f);
    intmat(3, n) = bface(2, f);
    intmat(4, n) = ip;
    int iflag = 0;
    if (!volume(n, iflag)) {
      kprint("  ## ERROR: CREAVOLU: POINT ", ip);
      kprint("  FINAL CONFIGURATION IS NOT VALID ", elvol[n], iflag);
      kprint("  FROM FACE ", f, bface(1, f), bface(2, f), bface(3, f));
      kprint("  SRF REF ", lfasu[f]);
      vardoa_internalexit_();
    }
    bface(4, f) = n;
    emark[n] = 0;
    esuel(4, n) = -f;
    pair(n, true);
  }
  for (int q = 1; q <= nesup; ++q) {
    const int t = elsup[q];
    for (int k = 1; k <= 4; ++k) {
      const int nb = outer(t, k);
      if (nb == 0 || holds_ip(t, k)) continue;
      const int a = intmat(kTetFace[k - 1][0], t), b = intmat(kTetFace[k - 1][1], t),
                c = intmat(kTetFace[k - 1][2], t);
      const int n = next();
      intmat(1, n) = a;
      intmat(2, n) = b;
      intmat(3, n) = c;
      intmat(4, n) = ip;
      int iflag = 0;
      if (!volume(n, iflag)) {
        kprint("  ## ERROR: CREAVOLU: POINT ", ip);
        kprint("  FINAL CONFIGURATION IS NOT VALID ", elvol[n], iflag);
        kprint("  FROM INT. FACE ", a, b, c);
        kprint("  HTAR2 ", htar2);
        vardoa_internalexit_();
      }
      esuel(4, n) = nb;
      emark[n] = 0;
      // The outside neighbour still points at t, which is about to die, so its link is moved to n.
      for (int i = 1; i <= 4; ++i)
        if (esuel(i, nb) == t) {
          esuel(i, nb) = n;
          break;
        }
      pair(n, false);
    }
  }
  for (int q = 1; q <= nnew; ++q) {
    const int n = lnew[q];
    for (int k = 1; k <= 4; ++k) {
      // Zero survives only where a side face found no partner, meaning the cavity was not closed.
      // The lookup below just adds detail to the message.
      if (esuel(k, n) != 0) continue;
      ierr = 1;
      kline("  ## ERROR: CREAVOLU(3): INVALID VOLUME TOPOLOGY ");
      kprint("  TET ", n, intmat(1, n), intmat(2, n), intmat(3, n), intmat(4, n));
      kprint("  VOI ", n, esuel(1, n), esuel(2, n), esuel(3, n), esuel(4, n));
      int e = 0, kk = 0;
      if (fndfachash_(tm, tri, mhash, fcounts, frecords, n, k, e, kk) != 0) vardoa_internalexit_();
      kprint(" itetfnd,ifacfnd ", e, kk);
    }
  }
  for (int q = 1; q <= nfsup; ++q) {
    const int f = lfsup[q];
    if (bface(4, f) != 0) continue;
    ierr = 1;
    kline("  ## ERROR: CREAVOLU(4): INVALID SURFACE TOPOLOGY ");
    kprint("  POINT ", ip, npoi1);
    kprint("  FACE ", f, bface(1, f), bface(2, f), bface(3, f), bface(4, f));
  }
  if (ierr != 0) {
    for (int q = 1; q <= nfsup; ++q) {
      const int f = lfsup[q];
      kprint(" face ", f, bface(1, f), bface(2, f), bface(3, f), bface(4, f));
    }
    gmfwrtmsh2_("debug.meshb", 3, npoin, nelem, nface, coord, tm, tri, lfasu);
  }
  // Done last because the loops above read the vertices of the old tetrahedra. A zero first vertex
  // marks them dead, the same sign movgeogen_ checks on its germ; nelem does not shrink.
  for (int q = 1; q <= nesup; ++q) intmat(1, elsup[q]) = 0;
}

// Tries to move ip to newpos. Returning with nonzero ierr leaves ip, the triangles and the
// tetrahedra handled here unrebuilt and newpos unchanged; 500 covers bad input, lack of room and a
// failed ball search. On success newpos holds the previous position, germ names a new tetrahedron,
// and elsup still lists the dead cavity.
void movgeogen_(MovMesh& m, Vec1<const int> lpoin, int ip, int& germ, double* newpos, double htar2, double angmax,
                double dotm, int ikeepsrf, int kind, Vec1<const int> lkeepsrf, int mesup, int& nesup,
                Vec1<int> elsup, Vec1<int> ipos, int& nospare, int& ierr) {
  nospare = 0;
  ierr = 0;
  // ip must be its own entry in lpoin, and the germ must be a live tetrahedron, as dead ones have
  // a zero first vertex.
  if (lpoin[ip] != ip || germ <= 0 || m.intmat(1, germ) == 0) {
    ierr = 500;
    return;
  }
  const int npoi1 = m.npoin + 1;
  // The trial point borrows a slot without raising npoin. With mpoin 100, npoin 98 still passes
  // (slot 99), while 99 sets nospare.
  if (npoi1 >= m.mpoin) {
    kprint("  ## ERROR: MOVPTOE: CANNOT TRY NEW POINT ", m.npoin);
    nospare = 1;
    ierr = 500;
    return;
  }
  for (int d = 1; d <= 3; ++d) m.coord(d, npoi1) = newpos[d - 1];
  StampCounter counter(m.kmark);
  int berr = 0;
  ball3_(m.intmat, m.esuel, m.emark, counter, ip, germ, mesup, nesup, elsup, ipos, berr);
  // The ball search advances the stamp, and the value it ends on identifies the cavity in every
  // later step.
  m.kmark = counter.value;
  if (berr != 0) {
    ierr = 500;
    return;
  }

  CavMesh cm;
  cm.melem = m.melem;
  cm.mface = m.mface;
  cm.npoin = m.npoin;
  cm.nelem = m.nelem;
  cm.nface = m.nface;
  cm.coord = m.coord.data();
  cm.intmat = m.intmat.data();
  cm.esuel = m.esuel.data();
  cm.bface = m.bface.data();
  cm.fsufa = m.fsufa.data();
  cm.lfasu = m.lfasu.data();
  cm.lface = m.fmark.data();
  cm.lelem = m.emark.data();
  cm.coltet = m.coltet.data();
  cm.imark = m.kmark;
  // The volume test of the border faces (htar2); boundary triangles are tested for an interior
  // vertex only, those of a boundary vertex by the patch step.
  int iopt[kInsIoptLen] = {};
  double ropt[kInsRoptLen] = {};
  at(iopt, InsIopt::ivolonly) = 0;
  at(ropt, InsRopt::htar2) = htar2;
  const int ibou1 = kind == -1 ? 0 : 1;

  CavWork w(4);
  const int mlist = 5000;
  std::vector<int> fasup(std::size_t(mlist), 0), lsrnew(std::size_t(4 * mlist), 0), lrfnew(std::size_t(mlist), 0);
  CavLists cav;
  cav.mesup = mesup;
  cav.nesup = nesup;
  cav.elsup = elsup.data();
  cav.mfsup = mlist;
  cav.fasup = fasup.data();
  Cols<int> neg(w.neg.get(), 2);
  int nsrnew = 0;
  for (;;) {
    int nneg = 0;
    // The cavity may have grown since the last pass, so its boundary faces are collected from
    // scratch.
    cav.nfsup = 0;
    getnegfac_(iopt, ropt, npoi1, ibou1, cm, cav, neg, w.caps.eneg, nneg, ierr);
    if (ierr == 52) ierr = 8;  // a boundary triangle the new position does not see
    if (ierr != 0) break;
    // neg is a worklist: addface_ can append to it and raise nneg while the loop runs, so growth
    // continues until no unsuitable face is left. A face with no tetrahedron behind it ends the
    // attempt with 8.
    for (int q = 1; q <= nneg && ierr == 0; ++q) {
      const int t = neg(1, q), k = neg(2, q), e = m.esuel(k, t);
      if (e < 0) {
        ierr = 8;
        break;
      }
      // An earlier entry may already have brought this tetrahedron in. lelem is a plain pointer
      // here, hence e - 1, unlike the one-based views used elsewhere.
      if (cm.lelem[e - 1] == cm.imark) continue;
      addface_(iopt, ropt, npoi1, ibou1, e, cm, cav, neg, w.caps.eneg, nneg, ierr);
      if (ierr == 52) ierr = 8;
    }
    if (ierr != 0) break;
    int irest = 0;
    adpsurf_(ip, npoi1, ikeepsrf, kind, lkeepsrf, cm, cav, w, mlist, nsrnew, Cols<int>(lsrnew.data(), 4),
             Vec1<int>(lrfnew.data()), htar2, angmax, dotm, irest, ierr);
    if (ierr != 0 || irest != 1) break;
  }
  // creavolu_ compares emark with m.kmark, so the stamp has to be brought back from the cavity
  // structure.
  m.kmark = cm.imark;
  nesup = cav.nesup;
  if (ierr != 0) return;
  // Every new tetrahedron and triangle is one of the trial surface's records at most.
  if (m.nelem + nsrnew > m.melem || m.nface + nsrnew > m.mface) {
    if (m.nelem + nsrnew > m.melem) {
      kprint("  ## ERROR: MOVGEOGEN: INCREASE MELEM ", m.melem);
      kprint("  NEEDED ", m.nelem + nsrnew);
    }
    if (m.nface + nsrnew > m.mface) {
      kprint("  ## ERROR: MOVGEOGEN: INCREASE MFACE ", m.mface);
      kprint("  NEEDED ", m.nface + nsrnew);
    }
    ierr = 500;
    return;
  }

  double old[3];
  // Commits the move by exchanging both positions. The rebuilt elements use ip itself, so npoi1
  // never enters the mesh.
  for (int d = 1; d <= 3; ++d) {
    old[d - 1] = m.coord(d, ip);
    m.coord(d, ip) = newpos[d - 1];
    newpos[d - 1] = old[d - 1];
  }
  const int mhash = 1024;
  // Each record table takes 2 * 1024 * 1024 = 2097152 integers, allocated anew for every accepted
  // move.
  std::vector<int> fcount(mhash, 0), ecount(mhash, 0), frec(std::size_t(2) * mhash * mhash, 0),
      erec(std::size_t(2) * mhash * mhash, 0), lfsup(std::size_t(mlist), 0), lnew(std::size_t(mlist), 0);
  inifachash_(mhash, Vec1<int>(fcount.data()));
  iniedghash_(mhash, Vec1<int>(ecount.data()));
  int nfsup = 0;
  creasurf_(ip, m.coord, m.mface, m.nface, m.bface, m.fsufa, m.lfasu, m.faare, m.fmark, nfsup,
            Vec1<int>(lfsup.data()), w, mhash, Vec1<int>(fcount.data()), Cols<int>(frec.data(), 2),
            Vec1<int>(ecount.data()), Cols<int>(erec.data(), 2), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: FOR POINT IP ", ip);
    vardoa_internalexit_();
  }
  int nnew = 0;
  creavolu_(ip, npoi1, m.npoin, m.coord, m.melem, m.nelem, m.intmat, m.esuel, m.elvol, m.nface, m.bface, m.lfasu,
            m.kmark, m.emark, nesup, elsup, nnew, Vec1<int>(lnew.data()), nfsup, Vec1<const int>(lfsup.data()), mhash,
            Vec1<int>(fcount.data()), Cols<int>(frec.data(), 2), htar2, ierr);
  if (ierr != 0) {
    gmfwrtmshballmov_("ball3.meshb", 3, m.npoin, m.coord, m.intmat, nnew, Vec1<const int>(lnew.data()), ip, old);
    gmfwrtmshballfrmov_("ballfr3.meshb", 3, m.npoin, m.coord, ip, ip, m.bface, m.lfasu, nfsup,
                        Vec1<const int>(lfsup.data()));
    vardoa_internalexit_();
  }
  for (int q = 1; q <= nnew; ++q) {
    // The tetrahedra of the old cavity are dead by now, so germ must point to a new one; it ends
    // on the last one checked.
    germ = lnew[std::size_t(q - 1)];
    int cerr = 0;
    chkvoi2_("AM_GENLOC: MOVGEOGEN", m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.esuel, m.bface, m.fsufa,
             m.lfasu, germ, cerr);
    if (cerr != 0) {
      kprint("  ## ERROR: FOR POINT IP ", ip);
      vardoa_internalexit_();
    }
  }
  ierr = 0;
}

// Checks that p sees the listed triangles whose reference is kept in lkeep and which do not
// contain ip. It stops at the first failure with ierr 2, so later triangles are then neither
// stamped nor tested.
void remblsrf_(Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu, int ip, int p, double htar2,
               Vec1<int> fmark, int kmark, Vec1<const int> lkeep, int nlist, Vec1<const int> list, int& ierr) {
  ierr = 0;
  for (int q = 1; q <= nlist; ++q) {
    const int f = list[q];
    const int r = lfasu[f];
    // The sign test comes first because r is the index into lkeep.
    if (r <= 0 || lkeep[r] != 1) continue;
    if (bface(1, f) == ip || bface(2, f) == ip || bface(3, f) == ip) continue;
    // Stamped before the test, so the triangle that fails carries the stamp as well.
    fmark[f] = kmark;
    if (!patch_volume_ok(coord, bface(1, f), bface(3, f), bface(2, f), p, htar2)) {
      ierr = 2;
      return;
    }
  }
}

// Looks for an edge of T, outside face F, whose swap gives tetrahedra that form valid volumes with
// p. The first acceptable edge is swapped and 0 returned; if all fail, bystep_ is called and 1
// returned.
int simuswca_(int ndimn, int nnode, int melem, int& nelem, int npoin, const double* coord, int* intmat, int* esuel,
              Cols<const int> bface, int p, int T, int F, double* volel, double* quael, int* mark, double htar2,
              Vec1<int> lwork, int nlist, Vec1<const int> list) {
  const Cols<const int> tm(intmat, nnode);
  const Cols<const double> xyz(coord, ndimn);
  auto in_f = [&](int v) { return bface(1, F) == v || bface(2, F) == v || bface(3, F) == v; };
  int lring[8];
  for (int e = 1; e <= 6; ++e) {
    const int i1 = tm(kTetEdgeOther[e - 1][0], T), i2 = tm(kTetEdgeOther[e - 1][1], T);
    // side records which end of the edge lies in F: 1 when i1 is off F, 2 when i1 is on it and i2
    // is not. The orientation of the volume test below depends on it.
    int side = 1;
    if (in_f(i1)) {
      if (in_f(i2)) continue;  // the edge lies in F
      side = 2;
    }
    kprint(" trying swap ", i1, i2);
    int iswap = 0, nerng = 0, iopen = 0, icmax = 0, nside = 0, ifull = 0;
    swpedge_(ndimn, nnode, 6, melem, nelem, npoin, T, e, 1, 1, 0, htar2, intmat, esuel, mark, coord, nullptr, volel,
             quael, iswap, nerng, iopen, icmax, nside, 0, lring, ifull);
    kprint(" iswap ", iswap, "nenrg ", nerng, "icomb ", icmax);
    kprint(" isid  ", side, "iopen ", iopen);
    if (iswap == 0) continue;
    bool ok = true;
    if (icmax > 0) {
      kprint(" ntria ", nside - 2);
      for (int t = 1; t <= nside - 2; ++t) {
        const int u1 = lring[lctria(3 * t - 2, icmax, nside - 2) - 1],
                  u2 = lring[lctria(3 * t - 1, icmax, nside - 2) - 1], u3 = lring[lctria(3 * t, icmax, nside - 2) - 1];
        // A ring of nside vertices splits into nside - 2 triangles, three lctria entries each:
        // with nside 5, t = 3 reads entries 7, 8 and 9. For side 2 the last two vertices are kept
        // in order, for side 1 exchanged, so that the volume with p is positive on the side in
        // question.
        const int tet[4] = {u1, side == 1 ? u3 : u2, side == 1 ? u2 : u3, p};
        double vol = 0.0, hlast = 0.0;
        int iflag = 0, nneg = 0;
        voltetloc3_(1, 1, Cols<const int>(tet, 4), xyz, Vec1<double>(&vol), iflag, nneg, hlast, htar2);
        kprint(" volum ", vol, " iroff ", iflag);
        if (!(vol > 0.0 && iflag == 0)) ok = false;
      }
    }
    if (!ok) continue;
    kline(" *** attempt swap to block face ");
    const int nelem0 = nelem;
    // Same call as the trial above except for the 0 in place of 1 after e. nelem was saved just
    // before, so numbers above nelem0 are the tetrahedra it appended, and their lwork entries
    // start at 0.
    swpedge_(ndimn, nnode, 6, melem, nelem, npoin, T, e, 0, 1, 0, htar2, intmat, esuel, mark, coord, nullptr, volel,
             quael, iswap, nerng, iopen, icmax, nside, 0, lring, ifull);
    kprint(" iswap ", iswap, " nelem ", nelem0, nelem);
    for (int q = nelem0 + 1; q <= nelem; ++q) lwork[q] = 0;
    for (int q = 1; q <= nlist; ++q) {
      const int t = list[q];
      kprint("  ", t, tm(1, t), tm(2, t), tm(3, t), tm(4, t));
    }
    return 0;
  }
  kline("  ## NO SOLUTION FOUND WITH SWAP/INSERTION ");
  bystep_();
  return 1;
}

int ballbdry_() { return 1; }
