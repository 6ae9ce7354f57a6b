/*
 * Swaps tetrahedra to improve a mesh: it removes an edge by re-meshing the ring of tetrahedra
 * around it, or replaces two tetrahedra on a common face by three around a new edge. For an edge,
 * the shell is collected, an open ring is closed, each tabulated triangulation of the ring gives
 * two tetrahedra per triangle, and the chosen one is appended and linked. For a face, the three
 * candidates are built and judged directly. Both paths share the caller's arrays, in which
 * entities count from 1 and a larger quality value is worse. Links of outer neighbours are saved
 * before they are changed, and put back when the new tetrahedra fail the neighbour check.
 */
#include "kernel/swap/am_aisoswap.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "kernel/swap/am_swapqual.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// 6V, the rounding flag and the squared height of the tetrahedron of points p1..p4.
void aiso_volume(const double* p1, const double* p2, const double* p3, const double* p4, double& v6, bool& round,
                 double& h2) {
  // The edge vectors from p1 give v6 = (a x b) . c, positive when p4 lies on the side of triangle
  // p1 p2 p3 its normal points to. Swapping two points therefore flips the sign, and the
  // tetrahedron is flagged.
  double a[3], b[3], c[3], w[3];
  for (int j = 0; j < 3; ++j) {
    a[j] = p2[j] - p1[j];
    b[j] = p3[j] - p1[j];
    c[j] = p4[j] - p1[j];
  }
  crosprd_(w, a, b);
  v6 = dot3(w, c);
  // S adds the absolute values of the products whose signed sum is v6, so it measures the size of
  // the terms before they cancel. A volume below about 1.4e-15 of S is indistinguishable from
  // rounding: with S = 1000, anything under 1.4e-12 is flagged, as is any zero or negative volume.
  const double S = (std::fabs(a[1] * b[2]) + std::fabs(a[2] * b[1])) * std::fabs(c[0]) +
                   (std::fabs(a[2] * b[0]) + std::fabs(a[0] * b[2])) * std::fabs(c[1]) +
                   (std::fabs(a[0] * b[1]) + std::fabs(a[1] * b[0])) * std::fabs(c[2]);
  round = v6 <= 0.0 || v6 < 1.4000000000000022e-15 * S;
  double cb[3], ba[3], ca[3], n = dot3(w, w);
  for (int j = 0; j < 3; ++j) {
    cb[j] = c[j] - b[j];
    ba[j] = b[j] - a[j];
    ca[j] = c[j] - a[j];
  }
  crosprd_(w, b, cb);
  n = std::max(n, dot3(w, w));
  crosprd_(w, ba, ca);
  n = std::max(n, dot3(w, w));
  crosprd_(w, c, a);
  n = std::max(n, dot3(w, w));
  // n is the largest squared normal of the four faces, so the quotient is the square of the
  // smallest height, the one over the largest face. For the corner (0,0,0), (1,0,0), (0,1,0),
  // (0,0,1): v6 = 1, the squared normals are 1, 1, 1 and 3, and h2 = 1/3. The floor of 1e-30
  // avoids a division by zero when the points coincide or are aligned.
  h2 = v6 * v6 / std::max(n, 1e-30);
}

// Ends the run through stop_gen_, which must not return because the callers go on as if nothing
// follows this call.
[[noreturn]] void aiso_stop() { stop_gen_(); }

// Same three vertices as (x, y, z) up to a cyclic rotation.
bool same_cyclic(int a, int b, int c, int x, int y, int z) {
  // Orientation counts: (2,3,1) matches (1,2,3), but the mirrored (2,1,3) does not.
  return (a == x && b == y && c == z) || (a == y && b == z && c == x) || (a == z && b == x && c == y);
}

}  // namespace

// Makes the neighbour slots of outer tetrahedron o that hold `old` point to `ne`; o = 0 is a
// boundary face and has nothing to update. When `twice` is set, one outer tetrahedron touches the
// swapped region through several faces, so the value `old` alone does not identify the slot, and
// the face must also have the three vertices f.
void swap23_repoint_(Cols<const int> tm, Cols<int> vs, int o, int old, int ne, const int* f, bool twice) {
  if (o <= 0) return;
  for (int k = 1; k <= 4; ++k) {
    if (vs(k, o) != old) continue;
    if (twice) {
      int hit = 0;
      for (int j = 0; j < 3; ++j) {
        const int v = tm(kTetFace[k - 1][j], o);
        hit += v == f[0] || v == f[1] || v == f[2];
      }
      if (hit != 3) continue;
    }
    vs(k, o) = ne;
  }
}

// Counts, among the `per` tetrahedra of one triangulation, the faces equal to (f, l, ip2) and (f,
// ip1, l) with that orientation. These are the two triangles that become boundary when a boundary
// edge ip1-ip2 is replaced by f-l. The counts are added to icfa1 and icfa2, so the caller must set
// them to zero first; a match on two faces of a single tetrahedron stops the run.
void aisoswap_openfaces_(const char* who, const int* cand, int i0, int per, int f, int l, int ip1, int ip2, int& icfa1,
                         int& icfa2) {
  for (int i = i0; i < i0 + per; ++i) {
    int c1 = 0, c2 = 0;
    const int* x = &cand[4 * i];
    for (int k = 0; k < 4; ++k) {
      const int u = x[kTetFace[k][0] - 1], v = x[kTetFace[k][1] - 1], w = x[kTetFace[k][2] - 1];
      c1 += same_cyclic(u, v, w, f, l, ip2);
      c2 += same_cyclic(u, v, w, f, ip1, l);
    }
    if (c1 > 1 || c2 > 1) {
      kprint("error in ", who, ":");
      kprint("icou1,icou2= ", c1, c2);
      kline(" ==> stopped");
      aiso_stop();
    }
    icfa1 += c1;
    icfa2 += c2;
  }
}

void isoquavol_(int ndim, int nnode, int, int n, int, const int* cand, int, const double* coord, double* vol,
                int* iroff, double hthr) {
  const Cols<const int> cl(cand, nnode);
  const Cols<const double> xyz(coord, ndim);
  for (int i = 1; i <= n; ++i) {
    bool round = false;
    double h2 = 0.0;
    aiso_volume(xyz.col(cl(1, i)), xyz.col(cl(2, i)), xyz.col(cl(3, i)), xyz.col(cl(4, i)), vol[i - 1], round, h2);
    iroff[i - 1] = round ? 1 : 0;
    // The height flag 2 replaces the rounding flag 1, so a caller sees one reason only; hthr <= 0
    // switches the height test off.
    if (hthr > 0.0 && h2 < hthr) iroff[i - 1] = 2;
  }
}

// Turns the ring into a list of candidate tetrahedra, grouped by triangulation, and leaves the
// sizes in k. False comes only with ifull = 1; an oversized list or an undefined criterion stops
// the run.
bool aisoswap_ringcands_(int iopen, int icrit, int melem, int nelem, int nerng, int ip1, int ip2, int& nside,
                         int& nface, Cols<int> sd, Cols<int> fc, int* cand, AisoCands& k, int& ifull) {
  ifull = 0;
  if (iopen != 0) {
    // An open ring is a chain of sides, closed here by a side from its last vertex back to its
    // first: sides (8,5), (5,9) gain (9,8). The two face records of that side are zero, which
    // later gives the new tetrahedra on it no outer neighbour, that is, a boundary face.
    const int first = sd(1, 1), last = sd(2, nside);
    ++nside;
    sd(1, nside) = last;
    sd(2, nside) = first;
    nface += 2;
    for (int j = 1; j <= 5; ++j) fc(j, nface - 1) = fc(j, nface) = 0;
  }
  // A polygon of nside sides is cut into nside - 2 triangles, and the tables are indexed from the
  // 3-sided ring, hence blk = nside - 3. With 5 sides: 3 triangles, per = 6 tetrahedra in each
  // triangulation, blk = 2.
  k.ntria = nside - 2, k.blk = nside - 3, k.ncomb = LNCOMB[k.blk], k.per = 2 * k.ntria, k.nelel = k.ncomb * k.per;
  // The room asked for covers all candidates, not just the `per` tetrahedra that a swap appends.
  if (melem < nelem + k.nelel) {
    ifull = 1;
    return false;
  }
  // The caller's cand array has a fixed size of kAisoMaxCand tetrahedra, so a larger list would be
  // written past its end.
  if (k.nelel > kAisoMaxCand) {
    kline(" error in isoswap3dge:");
    kprint("please increase melel, needed: ", k.nelel);
    kprint("nerng,nside,nface= ", nerng, nside, nface);
    kprint("ntria,ncomb,nelel= ", k.ntria, k.ncomb, k.nelel);
    kline(" ==> stopped");
    aiso_stop();
  }
  if (icrit > 4) {
    kprint("error in isoswap3dge: icrit= ", icrit);
    kline(" undefined ==> stopped");
    aiso_stop();
  }
  for (int c = 1; c <= k.ncomb; ++c)
    for (int t = 1; t <= k.ntria; ++t) {
      const int* tri = &LCTRIA[k.blk][c - 1][3 * t - 3];
      const int a = sd(1, tri[0]), b = sd(1, tri[1]), c3 = sd(1, tri[2]);
      // Each ring triangle gives a tetrahedron with ip1 and one with ip2, at consecutive places.
      // They lie on opposite sides of the triangle, so the first takes its vertices in reverse
      // order to keep both volumes of the same sign. The edge end is vertex 4 in both, which makes
      // their common face number 4; aisoswap_rebuild_ relies on this layout.
      int* x = &cand[4 * ((c - 1) * k.per + 2 * t - 2)];
      x[0] = a, x[1] = c3, x[2] = b, x[3] = ip1;
      x[4] = a, x[5] = b, x[6] = c3, x[7] = ip2;
    }
  return true;
}

void aisoswap3dge_(int ndim, int nnode, int nmet, int icrit, double htheff, int melem, int& nelem, int /*npoin*/,
                   int ip1, int ip2, int iopen, int /*itrace*/, int* intmat, int* esuel, int* mark,
                   const double* coord, const double* met, double* volel, double* quael, double* hgt, int /*mring*/,
                   int /*mside*/, int /*mface*/, int nerng, int& nside, int& nface, const int* shell, int* sides,
                   int* faces, int itest, int& iflag, double& qbest, int& ifull) {
  (void)nmet;
  iflag = 0;
  ifull = 0;
  qbest = 0.0;
  // An open ring gains a side when closed, so its limits are one lower than those of a closed
  // ring.
  if (iopen == 0 ? (nerng < 3 || nerng > 7) : (nerng < 2 || nerng > 6)) return;
  const Cols<int> tm(intmat, nnode), vs(esuel, nnode), sd(sides, 2), fc(faces, 5);
  const Cols<const double> xyz(coord, ndim);
  const Vec1<int> mk(mark);
  const Vec1<double> vol(volel), qua(quael), h2(hgt);
  const Vec1<const int> sh(shell);

  // qmax is the worst quality of the present shell, the value a swap has to beat or respect; vols0
  // serves the warning further down only.
  double vols0 = 0.0, qmax = 0.0;
  for (int s = 1; s <= nerng; ++s) {
    vols0 += vol[sh[s]];
    if (icrit >= 1) qmax = std::max(qmax, qua[sh[s]]);
  }
  const int nside0 = nside;
  // F and L must be read before the ring is closed: afterwards the last side ends at the first
  // vertex, and L would equal F.
  const int F = sd(1, 1), L = sd(2, nside);
  int cand[4 * kAisoMaxCand];
  AisoCands k;
  if (!aisoswap_ringcands_(iopen, icrit, melem, nelem, nerng, ip1, ip2, nside, nface, sd, fc, cand, k, ifull)) return;
  const int ncomb = k.ncomb, per = k.per, nelel = k.nelel;
  double cvol[kAisoMaxCand], cqua[kAisoMaxCand], ch2[kAisoMaxCand], mvol[kAisoMaxCand];
  int iroff[kAisoMaxCand];
  // Every candidate gets its volume, flag and squared height; the criterion adds its quality.
  for (int i = 0; i < nelel; ++i) {
    const int* x = &cand[4 * i];
    bool round = false;
    aiso_volume(xyz.col(x[0]), xyz.col(x[1]), xyz.col(x[2]), xyz.col(x[3]), cvol[i], round, ch2[i]);
    iroff[i] = round ? 1 : 0;
    if (htheff > 0.0 && ch2[i] < htheff) iroff[i] = 2;
    cqua[i] = 0.0;
  }
  if (icrit == 1) {
    qualtetswap_(1, nelel, Cols<const int>(cand, 4), xyz, Cols<const double>(met, 6), Vec1<double>(cvol),
                 Vec1<double>(cqua), Vec1<double>(ch2), Vec1<int>(iroff), 1, htheff);
  } else if (icrit >= 2) {
    const double none[1] = {0.0};
    if (icrit == 2)
      isoqccelel_(ndim, 4, 1, 0, nelel, per, cand, 0, coord, none, qmax, mvol, cqua);
    else
      isoqmmelel_(ndim, 4, 1, 0, nelel, per, cand, 0, coord, none, qmax, icrit == 3 ? 1 : 2, mvol, cqua);
  }

  int icmax = 0;
  // A negative icrit imposes triangulation -icrit directly. No volume, height or quality test is
  // applied to it, so the caller answers for its validity.
  if (icrit < 0) {
    icmax = -icrit;
    if (icmax > ncomb) {
      kprint(" ## ERROR: WRONG ICMAX IN SWAP ", icmax);
      aiso_stop();
    }
  } else {
    // With icrit 1, `best` tightens as better triangulations are found, and the winner has the
    // smallest worst quality. With the other criteria it stays at qmax, as a limit, and the winner
    // has the largest smallest volume.
    double best = qmax, bestv = 0.0;
    for (int c = 1; c <= ncomb; ++c) {
      const int i0 = (c - 1) * per;
      bool ok = true;
      double q = 0.0, vmin = 1e300;
      for (int i = i0; i < i0 + per && ok; ++i) {
        // One flat, inverted or too low tetrahedron rules out the whole triangulation.
        if (cvol[i] <= 0.0 || iroff[i] > 0) ok = false;
        if (icrit >= 1) {
          q = std::max(q, cqua[i]);
          // The quality cut applies to closed rings only; on an open ring, a criterion of 2 or
          // more is decided by volume alone, while criterion 1 still needs q < best below.
          if (iopen == 0 && q > best) ok = false;
        }
        vmin = std::min(vmin, cvol[i]);
      }
      if (!ok) continue;
      if (iopen != 0) {
        int icfa1 = 0, icfa2 = 0;
        aisoswap_openfaces_("isoswap3dge", cand, i0, per, F, L, ip1, ip2, icfa1, icfa2);
        // Removing a boundary edge must leave each of the two new boundary triangles exactly once.
        // A triangulation that does not is reported with its volumes and passed over.
        if (icfa1 != 1 || icfa2 != 1) {
          double vols1 = 0.0;
          for (int i = i0; i < i0 + per; ++i) vols1 += cvol[i];
          kprintf(" warning: icfa1,icfa2= %10d%10d\n", icfa1, icfa2);
          kprintf(" warning: vols0,vols1= %15.5f%15.5f\n", vols0, vols1);
          for (int s = 1; s <= nerng; ++s) kprint("original: ielem,volel,quael= ", sh[s], vol[sh[s]], qua[sh[s]]);
          for (int i = i0; i < i0 + per; ++i) kprint("new     : ielem,volel,quael= ", i + 1, cvol[i], cqua[i]);
          continue;
        }
      }
      // Starting from qmax = 5, worst qualities 4, 4.5 and 3 select the first, then the third, and
      // qbest ends at 3. Equal quality is no gain, so it is not taken.
      if (icrit == 1) {
        if (q < best) {
          icmax = c;
          best = q;
          qbest = q;
        }
      } else if (vmin >= bestv) {
        icmax = c;
        bestv = vmin;
      }
    }
    // No triangulation qualifies: the side added to an open ring is dropped from the count, and
    // iflag stays 0.
    if (icmax == 0) {
      nside = nside0;
      return;
    }
  }
  // In test mode the answer and qbest are returned with the tetrahedra and their links untouched.
  if (itest == 1) {
    iflag = 1;
    return;
  }

  // Rebuild with triangulation icmax.
  const int nold = nelem;
  // The values go to slots beyond nelem, which aisoswap_rebuild_ raises only on success; after a
  // failure they lie outside the mesh and can be overwritten.
  const int i0 = (icmax - 1) * per;
  for (int i = 0; i < per; ++i) {
    const int e = nold + 1 + i;
    vol[e] = cvol[i0 + i];
    h2[e] = ch2[i0 + i];
    if (icrit >= 1) qua[e] = cqua[i0 + i];
  }
  iflag = aisoswap_rebuild_(nnode, nelem, intmat, esuel, mark, nerng, nside0, nside, shell, faces, icmax,
                            &cand[4 * i0], 1)
              ? 1
              : 0;
  if (iflag == 0) nside = nside0;
}

// Appends the tetrahedra of triangulation icmax, links them to each other and to the outside, then
// clears the old shell. The shell is left intact until the links have passed their check, so
// undoing the swap needs just the outer rows and the old nelem. nside0 is the side count before
// closing, nside the count after it. False means the swap was undone.
bool aisoswap_rebuild_(int nnode, int& nelem, int* intmat, int* esuel, int* mark, int nerng, int nside0, int nside,
                       const int* shell, const int* faces, int icmax, const int* cand, int iprint) {
  const Cols<int> tm(intmat, nnode), vs(esuel, nnode);
  const Cols<const int> fc(faces, 5);
  const Vec1<int> mk(mark);
  const Vec1<const int> sh(shell);
  const int ntria = nside - 2, blk = nside - 3, per = 2 * ntria;
  const int nold = nelem;
  for (int i = 0; i < per; ++i) {
    const int e = nold + 1 + i;
    for (int j = 1; j <= 4; ++j) tm(j, e) = cand[4 * i + j - 1];
    mk[e] = 1;
  }
  nelem = nold + per;
  const int* ntri = LNTRIA[blk][icmax - 1];
  // Vertices 2 and 3 are exchanged between A (a,c,b,ip1) and B (a,b,c,ip2), so the same triangle
  // edge lies on faces 2 and 3 in opposite order.
  constexpr int kFaceA[3] = {1, 3, 2}, kFaceB[3] = {1, 2, 3};  // faces of A and B on triangle edges 1..3
  for (int t = 1; t <= ntria; ++t) {
    const int A = nold + 2 * t - 1, B = nold + 2 * t;
    vs(4, A) = B;
    vs(4, B) = A;
    for (int e = 1; e <= 3; ++e) {
      // A positive entry is a ring side, whose outer neighbours are in records 2s-1 (towards ip1)
      // and 2s (towards ip2). A negative entry is another triangle of the same triangulation: with
      // nold = 100, s = -3 gives tetrahedra 105 and 106.
      const int s = ntri[3 * (t - 1) + e - 1];
      int na = 0, nb = 0;
      if (s > 0) {
        na = fc(5, 2 * s - 1);
        nb = fc(5, 2 * s);
      } else if (s < 0) {
        na = nold + 2 * (-s) - 1;
        nb = nold + 2 * (-s);
      }
      vs(kFaceA[e - 1], A) = na;
      vs(kFaceB[e - 1], B) = nb;
    }
  }

  // Outer neighbours of the ring faces now face the new tetrahedra.
  const int nrec = 2 * nside0;
  int saved[4 * 14];
  bool twice = false;
  for (int f = 1; f <= nrec; ++f) {
    const int o = fc(5, f);
    for (int j = 1; j <= 4; ++j) saved[4 * (f - 1) + j - 1] = o > 0 ? vs(j, o) : 0;
    for (int g = 1; g < f && o > 0; ++g) twice = twice || fc(5, g) == o;
  }
  bool failed = false;
  for (int s = 1; s <= nside0; ++s) {
    const int t = LTRISI[blk][icmax - 1][s - 1];
    for (int r = 0; r < 2; ++r) {
      // LTRISI tells which triangle t carries ring side s. With nold = 100, s = 2, t = 3 and r =
      // 1: record f = 4, and the new neighbour is 106, the ip2 tetrahedron of triangle 3.
      const int f = 2 * s - 1 + r, o = fc(5, f), old = fc(4, f), ne = nold + 2 * t - 1 + r;
      if (o <= 0) continue;
      int replaced = 0;
      for (int k = 1; k <= 4; ++k) {
        if (vs(k, o) != old) continue;
        // When an outer tetrahedron appears in several records, the slot is accepted only if its
        // face has the record's three vertices and the vertex opposite is not one of the new
        // tetrahedron, which would otherwise overlap it.
        if (twice) {
          int hit = 0;
          for (int j = 0; j < 3; ++j) {
            const int v = tm(kTetFace[k - 1][j], o);
            hit += v == fc(1, f) || v == fc(2, f) || v == fc(3, f);
          }
          const int opp = tm(k, o);
          const bool in_new = opp == tm(1, ne) || opp == tm(2, ne) || opp == tm(3, ne) || opp == tm(4, ne);
          if (hit != 3 || in_new) continue;
        }
        vs(k, o) = ne;
        ++replaced;
      }
      // An outer tetrahedron that does not point back to the old one means the links disagree; the
      // swap is then undone as a whole after the loop.
      if (replaced == 0) {
        if ((r == 1 && iprint >= 1) || (r == 0 && iprint == 2)) {
          kline(" error in isoswap3dge:");
          kline(r == 1 ? " kerro=1 after 4850 ==> restored and skipped"
                       : " kerro=1 after 4650 ==> restored and skipped");
        }
        failed = true;
      }
    }
  }
  for (int e = nold + 1; e <= nelem && !failed; ++e) {
    int ierr = 0;
    chkesuen_(nnode, 0, 0, e, intmat, esuel, ierr, iprint >= 1 ? 1 : 0);
    if (ierr != 0) failed = true;
  }
  if (failed) {
    for (int f = nrec; f >= 1; --f) {
      const int o = fc(5, f);
      if (o > 0)
        for (int j = 1; j <= 4; ++j) vs(j, o) = saved[4 * (f - 1) + j - 1];
    }
    nelem = nold;
    return false;
  }
  // The old slots stay in the arrays as empty entries, with zero vertices, neighbours and mark;
  // nelem still counts them.
  for (int s = 1; s <= nerng; ++s) {
    const int e = sh[s];
    mk[e] = 0;
    for (int j = 1; j <= 4; ++j) tm(j, e) = vs(j, e) = 0;
  }
  return true;
}

namespace {

// Tries edge iedge of ielem, or its six edges when iedge is 0, and stops at the first one that
// swaps, because ielem may no longer exist after it. iswap returns that edge's number, 0 if none.
// The new form also appends the shell to lrem from position *nrem, so the caller sets the count
// beforehand and provides the room.
void aiso_edges(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iedge, int itest,
                int iopsw, int icrit, double hthr, int* intmat, int* esuel, int* mark, const double* coord,
                const double* met, double* volel, double* quael, double* hgt, int& iswap, double& qbest,
                int& nerng, int& ifull, bool newform, int* nrem, int* lrem) {
  iswap = 0;
  ifull = 0;
  qbest = 0.0;
  const Cols<const int> tm(intmat, nnode), vs(esuel, nnode);
  const Vec1<const int> mk(mark);
  const Vec1<const double> qua(quael), h2(hgt);
  int shell[kIsoRingCap], sides[2 * (kIsoRingCap + 1)], faces[5 * (2 * kIsoRingCap + 2)];
  const int k1 = iedge == 0 ? 1 : iedge, k2 = iedge == 0 ? 6 : iedge;
  for (int k = k1; k <= k2; ++k) {
    const int* row = kTetEdgeOther[k - 1];
    const int ip1 = tm(row[0], ielem), ip2 = tm(row[1], ielem);
    int ip3 = tm(row[2], ielem), ip4 = tm(row[3], ielem);
    int nside = 0, nface = 0, endb = 0, endf = 0, iopen = 0, ierr = 0;
    isoswapring_(nnode, nelem, npoin, ielem, ip1, ip2, ip3, ip4, intmat, esuel, mark, kIsoRingCap, kIsoRingCap,
                 2 * kIsoRingCap, nerng, nside, nface, shell, sides, faces, endb, endf, iopen, ierr);
    // row[2] and row[3] are the two vertices off the edge, and the faces opposite them are the two
    // faces of ielem that contain it. If either has no neighbour, the edge is on the boundary,
    // whatever the ring search reported.
    if (vs(row[2], ielem) <= 0 || vs(row[3], ielem) <= 0) iopen = 1;
    if (ierr != 0 || nerng > 7 || (iopen != 0 && iopsw == 0)) continue;
    bool skip = false;
    // A tetrahedron marked -1 or -2 blocks the edge. The plain form also demands that ielem be the
    // worst of its shell and leaves at the first obstacle; the new form has no such quality
    // condition and scans on, so every blocking mark is printed.
    for (int s = 0; s < nerng && (newform || !skip); ++s) {
      const int e = shell[s];
      if (mk[e] == -1 || mk[e] == -2) {
        kline(mk[e] == -1 ? " reject previously swapped element " : " ***** Reject constraint tetra ");
        bystep_();
        skip = true;
      } else if (!newform && qua[e] > qua[ielem]) {
        skip = true;
      }
    }
    if (skip) continue;
    // The height limit is lowered to the smallest squared height already in the shell, so a bad
    // shell may be improved without reaching hthr. With hthr = 0.04 and a shell minimum of 0.01, a
    // candidate at 0.02 is accepted and one at 0.005 is not.
    double heff = -1.0;
    if (hthr > 0.0) {
      heff = hthr;
      for (int s = 0; s < nerng; ++s) heff = std::min(heff, h2[shell[s]]);
    }
    int iflag = 0;
    aisoswap3dge_(ndim, nnode, nmet, icrit, heff, melem, nelem, npoin, ip1, ip2, iopen, 0, intmat, esuel, mark,
                  coord, met, volel, quael, hgt, kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, nerng, nside, nface,
                  shell, sides, faces, itest, iflag, qbest, ifull);
    if (iflag == 1) {
      iswap = k;
      if (newform)
        for (int s = 0; s < nerng; ++s) lrem[(*nrem)++] = shell[s];
      return;
    }
    if (ifull != 0) return;
  }
}

}  // namespace

void aisoswap3def_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iedge, int itest,
                   int iopsw, int icrit, double hthr, int* intmat, int* esuel, int* mark, const double* coord,
                   const double* met, double* volel, double* quael, double* hgt, int& iswap, double& qbest,
                   int& nerng, int& ifull) {
  aiso_edges(ndim, nnode, nmet, melem, nelem, npoin, ielem, iedge, itest, iopsw, icrit, hthr, intmat, esuel, mark,
             coord, met, volel, quael, hgt, iswap, qbest, nerng, ifull, false, nullptr, nullptr);
}

void aisoswap3defnew_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iedge,
                      int itest, int iopsw, int icrit, double hthr, int* intmat, int* esuel, int* mark,
                      const double* coord, const double* met, double* volel, double* quael, double* hgt,
                      int& iswap, double& qbest, int& nerng, int& nrem, int* lrem, int& ifull) {
  aiso_edges(ndim, nnode, nmet, melem, nelem, npoin, ielem, iedge, itest, iopsw, icrit, hthr, intmat, esuel, mark,
             coord, met, volel, quael, hgt, iswap, qbest, nerng, ifull, true, &nrem, lrem);
}

void swap23_skipped_(Cols<const int> tm, int ielem, int jelem) {
  kprintf(" ielem,ip1-4= %10d%10d%10d%10d%10d\n", ielem, tm(1, ielem), tm(2, ielem), tm(3, ielem), tm(4, ielem));
  kprintf(" ielem,ip1-4= %10d%10d%10d%10d%10d\n", jelem, tm(1, jelem), tm(2, jelem), tm(3, jelem), tm(4, jelem));
  kline(" ==> skipped");
}

namespace {

// Replaces ielem and its neighbour across face iface (each face in turn when 0) by three
// tetrahedra around the edge joining their opposite vertices. The plain form reuses both slots and
// appends one; the new form appends three and lists the old two in lrem. The three new numbers go
// to lnew.
void face23(int ndim, int nnode, int melem, int& nelem, int ielem, int iface, int itest, int icrit, double hthr,
            int* intmat, int* esuel, int* mark, const double* coord, const double* met, double* volel,
            double* quael, double* hgt, int* lnew, int& iswap, double& qbest, int& ifull, bool newform, int* nrem,
            int* lrem) {
  iswap = 0;
  // With melem = 100 and nelem = 98, the new form is refused because it needs slot 101, while the
  // plain form needs only slot 99.
  if (newform ? melem < nelem + 3 : nelem >= melem) {
    ifull = 1;
    return;
  }
  ifull = 0;
  if (icrit > 4) {
    kprint("error in isoswap3d23: icrit= ", icrit);
    kline(" undefined ==> stopped");
    aiso_stop();
  }
  const Cols<int> tm(intmat, nnode), vs(esuel, nnode);
  const Cols<const int> ctm(intmat, nnode);
  const Cols<const double> xyz(coord, ndim);
  const Vec1<int> mk(mark);
  const Vec1<double> vol(volel), qua(quael), h2(hgt);
  const int k1 = iface == 0 ? 1 : iface, k2 = iface == 0 ? nnode : iface;
  for (int k = k1; k <= k2; ++k) {
    const int jelem = vs(k, ielem);
    // A pair is treated from its worse tetrahedron: a neighbour worse than ielem is left alone
    // here, as is one with a negative mark.
    if (jelem <= 0 || mk[jelem] < 0 || qua[jelem] > qua[ielem]) continue;
    const int a = tm(kTetFace[k - 1][0], ielem), b = tm(kTetFace[k - 1][1], ielem), c = tm(kTetFace[k - 1][2], ielem);
    const int d = tm(k, ielem);
    const int ja = tet_slot(ctm, jelem, a), jb = tet_slot(ctm, jelem, b), jc = tet_slot(ctm, jelem, c);
    if (ja == 0 || jb == 0 || jc == 0) {
      kprint("error in isoswap3d23: ielem= ", ielem);
      kprint("         not found in jelem= ", jelem);
      swap23_skipped_(ctm, ielem, jelem);
      continue;
    }
    // The four slot numbers add up to 10, so subtracting those of the shared vertices leaves the
    // fourth: slots 1, 2 and 4 give 3.
    const int e = tm(10 - ja - jb - jc, jelem);
    // Equal opposite vertices mean two tetrahedra on the same four points, between which no new
    // edge can be drawn.
    if (e == d) {
      kprint("error in isoswap3d23: ipoi4= ", d);
      kprint("                      ipoi5= ", e);
      kprint("for ielem,jelem= ", ielem, jelem);
      swap23_skipped_(ctm, ielem, jelem);
      continue;
    }
    const double qmax = icrit >= 1 ? std::max(qua[ielem], qua[jelem]) : 0.0;
    const double heff = hthr > 0.0 ? std::min(h2[ielem], h2[jelem]) : -1.0;

    // Candidates: every one gets its volume, flag and squared height, then the criterion's quality.
    const int cand[12] = {e, d, a, b, e, d, b, c, e, d, c, a};
    double cv[3], cq[3] = {0, 0, 0}, ch[3];
    int fl[3];
    for (int i = 0; i < 3; ++i) {
      bool round = false;
      aiso_volume(xyz.col(cand[4 * i]), xyz.col(cand[4 * i + 1]), xyz.col(cand[4 * i + 2]), xyz.col(cand[4 * i + 3]),
                  cv[i], round, ch[i]);
      fl[i] = round ? 1 : 0;
      if (heff > 0.0 && ch[i] < heff) fl[i] = 2;
    }
    if (icrit == 0) {
      // Criterion 0 does not decide on quality but still reports and stores it. The call writes to
      // scratch arrays so that the volumes, heights and flags computed above remain the ones used.
      double sv[3], sh[3];
      int sf[3];
      qualtetswap_(1, 3, Cols<const int>(cand, 4), xyz, Cols<const double>(met, 6), Vec1<double>(sv),
                   Vec1<double>(cq), Vec1<double>(sh), Vec1<int>(sf), 1, -1.0);
    } else if (icrit <= 2) {
      qualtetswap_(1, 3, Cols<const int>(cand, 4), xyz, Cols<const double>(met, 6), Vec1<double>(cv),
                   Vec1<double>(cq), Vec1<double>(ch), Vec1<int>(fl), icrit, heff);
    } else {
      const double none[1] = {0.0};
      double mv[3];
      isoqmmelel_(ndim, 4, 1, 0, 3, 3, cand, 0, coord, none, qmax, icrit == 3 ? 1 : 2, mv, cq);
    }
    if (fl[0] != 0 || fl[1] != 0 || fl[2] != 0) continue;
    const double qw = std::max(cq[0], std::max(cq[1], cq[2]));
    // Written as a negation so that an equal quality, or one that is not a number, is refused as
    // well.
    if (icrit >= 1 && !(qw < qmax)) continue;
    qbest = qw;
    iswap = k;
    if (itest == 1) return;

    // Outer neighbours of the pair, by the vertex their face is opposite to.
    const int pa = tet_slot(ctm, ielem, a), pb = tet_slot(ctm, ielem, b), pc = tet_slot(ctm, ielem, c);
    const int na = vs(pa, ielem), nb = vs(pb, ielem), nc = vs(pc, ielem);
    const int ma = vs(ja, jelem), mb = vs(jb, jelem), mc = vs(jc, jelem);
    const int outer[6] = {na, nb, nc, ma, mb, mc};
    // If one outer tetrahedron borders the pair through two faces, its slots must be told apart by
    // face vertices. In the plain form this also protects a slot just set to jelem, as T2, from
    // being taken for an old link to jelem and changed again.
    bool twice = false;
    for (int i = 0; i < 6; ++i)
      for (int j = i + 1; j < 6; ++j) twice = twice || (outer[i] > 0 && outer[i] == outer[j]);
    int srow[6][4] = {};
    const int sav[6] = {na, nb, nc, ma, mb, mc};
    int irow[8], jrow[8];
    for (int j = 1; j <= 4; ++j) {
      irow[j - 1] = tm(j, ielem), irow[j + 3] = vs(j, ielem);
      jrow[j - 1] = tm(j, jelem), jrow[j + 3] = vs(j, jelem);
    }
    for (int s = 0; s < 6; ++s)
      for (int j = 1; j <= 4 && sav[s] > 0; ++j) srow[s][j - 1] = vs(j, sav[s]);
    const double vi = vol[ielem], vj = vol[jelem], qi = qua[ielem], qj = qua[jelem];

    const int nold = nelem;
    int nt[3] = {ielem, jelem, nold + 1};  // T1, T2, T3
    if (newform) {
      nt[0] = nold + 2;
      nt[1] = nold + 1;
      nt[2] = nold + 3;
    }
    nelem = newform ? nold + 3 : nold + 1;
    // Entry j is the neighbour opposite vertex j. For T1 = (e,d,a,b): opposite e is face dab,
    // hence nc; opposite d is face eab, hence mc; the last two are T2 and T3, which share the new
    // edge.
    const int pattern[3][4] = {{nc, mc, nt[1], nt[2]}, {na, ma, nt[2], nt[0]}, {nb, mb, nt[0], nt[1]}};
    for (int i = 0; i < 3; ++i)
      for (int j = 1; j <= 4; ++j) {
        tm(j, nt[i]) = cand[4 * i + j - 1];
        vs(j, nt[i]) = pattern[i][j - 1];
      }
    const int fa[3] = {b, c, d}, fb[3] = {a, c, d}, fc[3] = {a, b, d};
    const int fma[3] = {b, c, e}, fmb[3] = {a, c, e}, fmc[3] = {a, b, e};
    // Four outer links change in both forms. The neighbours nc and ma need an update only in the
    // new form: in the plain one T1 keeps the number ielem and T2 the number jelem, so their links
    // already hold.
    swap23_repoint_(ctm, vs, na, ielem, nt[1], fa, twice);
    swap23_repoint_(ctm, vs, nb, ielem, nt[2], fb, twice);
    swap23_repoint_(ctm, vs, mb, jelem, nt[2], fmb, twice);
    swap23_repoint_(ctm, vs, mc, jelem, nt[0], fmc, twice);
    if (newform) {
      swap23_repoint_(ctm, vs, nc, ielem, nt[0], fc, twice);
      swap23_repoint_(ctm, vs, ma, jelem, nt[1], fma, twice);
    }
    for (int i = 0; i < 3; ++i) {
      lnew[i] = nt[i];
      mk[nt[i]] = 1;
      vol[nt[i]] = cv[i];
      qua[nt[i]] = cq[i];
      h2[nt[i]] = ch[i];
    }
    int bad = 0;
    for (int i = 0; i < 3 && bad == 0; ++i) chkesuen_(nnode, 0, 0, nt[i], intmat, esuel, bad, 0);
    if (bad == 0) {
      if (newform) {
        // A zero first vertex is what marks the two old tetrahedra as removed; their other entries
        // are kept.
        tm(1, ielem) = 0;
        tm(1, jelem) = 0;
        lrem[(*nrem)++] = ielem;
        lrem[(*nrem)++] = jelem;
      }
      return;
    }
    // A failed check takes back the appended tetrahedra and the changed vertices and links, and
    // the loop goes on with the next face.
    nelem = nold;
    iswap = 0;
    for (int j = 1; j <= 4; ++j) {
      tm(j, ielem) = irow[j - 1], vs(j, ielem) = irow[j + 3];
      tm(j, jelem) = jrow[j - 1], vs(j, jelem) = jrow[j + 3];
    }
    for (int s = 5; s >= 0; --s)
      for (int j = 1; j <= 4 && sav[s] > 0; ++j) vs(j, sav[s]) = srow[s][j - 1];
    vol[ielem] = vi, vol[jelem] = vj, qua[ielem] = qi, qua[jelem] = qj;
  }
}

}  // namespace

// Plain form: T1 and T2 take over the slots of ielem and its neighbour, so numbers held by the
// caller then refer to different tetrahedra.
void aisoswap3d23_(int ndim, int nnode, int, int melem, int& nelem, int, int ielem, int iface, int itest, int icrit,
                   double hthr, int* intmat, int* esuel, int* mark, const double* coord, const double* met,
                   double* volel, double* quael, double* hgt, int* lnew, int& iswap, double& qbest, int& ifull) {
  face23(ndim, nnode, melem, nelem, ielem, iface, itest, icrit, hthr, intmat, esuel, mark, coord, met, volel, quael,
         hgt, lnew, iswap, qbest, ifull, false, nullptr, nullptr);
}

// New form: the old numbers are never reused here, so a caller walking a list of tetrahedra can
// recognise the removed ones; nrem must be set before the call, since it is only increased.
void aisoswap3d23new_(int ndim, int nnode, int, int melem, int& nelem, int, int ielem, int iface, int itest,
                      int icrit, double hthr, int* intmat, int* esuel, int* mark, const double* coord,
                      const double* met, double* volel, double* quael, double* hgt, int* lnew, int& iswap,
                      double& qbest, int& nrem, int* lrem, int& ifull) {
  face23(ndim, nnode, melem, nelem, ielem, iface, itest, icrit, hthr, intmat, esuel, mark, coord, met, volel, quael,
         hgt, lnew, iswap, qbest, ifull, true, &nrem, lrem);
}
