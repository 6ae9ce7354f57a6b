/*
 * Looks for swaps that strictly lower the worst shape measure of a small group of tetrahedra, and
 * either reports them (itest 1) or writes them into the shared element arrays. For edges,
 * isoswap3def_ has isoswapring_ collect the shell, and isoswap3dge_ measures all tabulated
 * triangulations of its ring at once, picks one and hands it to aisoswap_rebuild_. For faces,
 * isoswap3d23_ measures the three tetrahedra around the new edge and rewires the tables itself,
 * with copies kept for an undo. Both roads rate candidates through iso_measure, and open shells
 * must also pass chknormsuswi_. Nothing in the element arrays is written before a swap has been
 * chosen.
 */
#include "kernel/swap/am_isoswap.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "kernel/swap/am_swapqual.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

[[noreturn]] void iso_bad_crit(const char* who, int icrit) {
  kprint(who, icrit);
  kline(" undefined ==> stopped");
  stop_gen_();
}

// The candidate form of the measure of criterion icrit (checked by the caller) over ntot
// candidates in groups of m.
void iso_measure(int icrit, int ldc, int lds, int ntot, int m, const int* cand, const double* coord,
                 const double* vstre, double qmax, double* vol, double* qual) {
  // The default branch takes 3 and 4 and passes them on as variants 1 and 2. Any other number
  // would also land there as variant 2, so icrit has to be checked before the call.
  switch (icrit) {
    case 1: isoquaelel_(ldc, 4, lds, 0, ntot, m, cand, 0, coord, vstre, qmax, vol, qual); break;
    case 2: isoqccelel_(ldc, 4, lds, 0, ntot, m, cand, 0, coord, vstre, qmax, vol, qual); break;
    default: isoqmmelel_(ldc, 4, lds, 0, ntot, m, cand, 0, coord, vstre, qmax, icrit == 3 ? 1 : 2, vol, qual);
  }
}

void iso_sub(double* w, const double* a, const double* b) {
  for (int j = 0; j < 3; ++j) w[j] = a[j] - b[j];
}

}  // namespace

void chknormsuswi_(int ldc, int, int ia, int ib, int ie, int iff, const double* coord, double cosmin,
                   int& rejected) {
  const Cols<const double> xyz(coord, ldc);
  const double *A = xyz.col(ia), *B = xyz.col(ib), *E = xyz.col(ie), *F = xyz.col(iff);
  double ea[3], ba[3], fa[3], fb[3], eb[3], g[4][3];
  iso_sub(ea, E, A);
  iso_sub(ba, B, A);
  iso_sub(fa, F, A);
  iso_sub(fb, F, B);
  iso_sub(eb, E, B);
  // g[0] and g[1] are the normals of the old triangles, g[2] and g[3] those of the new ones, with
  // the factors ordered so that all four point to the same side on a flat surface.
  crosprd_(g[0], ea, ba);
  crosprd_(g[1], ba, fa);
  crosprd_(g[2], ea, fa);
  crosprd_(g[3], fb, eb);
  double len[4];
  for (int k = 0; k < 4; ++k) len[k] = std::sqrt(dot3(g[k], g[k]));
  const double sum = len[0] + len[1] + len[2] + len[3];
  // The limit is taken from all four lengths, so it is about 10 % of the area of one pair. Old
  // lengths 1, 1 and new 0.9, 0.9 differ by 0.2 against a limit of 0.19 and are rejected; new
  // 0.95, 0.95 differ by 0.1 against 0.195 and pass.
  if (std::fabs(len[0] + len[1] - len[2] - len[3]) > 0.05 * sum) {
    rejected = 1;
    return;
  }
  // The floor avoids a division by zero. The normal of a triangle without area stays zero, gives
  // cosine 0 with the others and so fails a positive cosmin.
  for (int k = 0; k < 4; ++k) {
    const double l = std::max(len[k], 1e-12);
    for (int j = 0; j < 3; ++j) g[k][j] /= l;
  }
  double cmin = 1e300;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) cmin = std::min(cmin, dot3(g[i], g[j]));
  rejected = cmin < cosmin ? 1 : 0;
}

void isoswap3dge_(int ldc, int lde, int lds, int icrit, int melem, int& nelem, int, int ip1, int ip2, int iopen,
                  int* intmat, int* esuel, int* mark, const double* coord, const double* vstre, double* volel,
                  double* quael, int, int, int, int nerng, int& nside, int& nface, const int* shell, int* sides,
                  int* faces, int itest, int& iswap, int& ifull) {
  iswap = 0;
  ifull = 0;
  // An open shell gains one side below, so both ranges lead to a ring of 3 to 7 points, the sizes
  // for which the table is used.
  if (iopen == 0 ? (nerng < 3 || nerng > 7) : (nerng < 2 || nerng > 6)) return;
  const Cols<int> sd(sides, 2), fc(faces, 5);
  const Vec1<double> vol(volel), qua(quael);
  const Vec1<const int> sh(shell);

  double vsum = 0.0, vminold = 1e300, qold = -1e300;
  for (int s = 1; s <= nerng; ++s) {
    vsum += vol[sh[s]];
    vminold = std::min(vminold, vol[sh[s]]);
    qold = std::max(qold, qua[sh[s]]);
  }
  // The tolerance follows the smallest tetrahedron, not the sum. If that volume is negative, so is
  // the tolerance, and no triangulation of an open shell passes.
  const double vtol = 1e-6 * vminold;
  const int nside0 = nside;
  // These are the two boundary ends of an open ring, and must be read before the closing side is
  // added. In a closed ring both are the same point and stay unused.
  const int A = sd(1, 1), B = sd(2, nside);
  // The added side (B, A) turns the open chain into a closed polygon, so that the same tables
  // serve both cases. nside and nface stay raised for the caller even when no swap follows.
  if (iopen != 0) {
    ++nside;
    sd(1, nside) = B;
    sd(2, nside) = A;
    nface += 2;
    for (int j = 1; j <= 5; ++j) fc(j, nface - 1) = fc(j, nface) = 0;
  }
  // A ring of n points has n - 2 triangles, each giving one tetrahedron towards ip1 and one
  // towards ip2. For n = 5 that is ntria = 3 and per = 6, so triangulation c fills the candidates
  // from (c - 1) * 6, counted from 0.
  const int n = nside, ntria = n - 2, blk = n - 2, ncomb = LNCOMB[blk - 1], per = 2 * ntria, nelel = ncomb * per;
  if (nelel > kIsoMaxCand) {
    kline(" error in isoswap3dge:");
    kprint("please increase melel, needed: ", nelel);
    kprint("nerng,nside,nface= ", nerng, nside, nface);
    kprint("ntria,ncomb,nelel= ", ntria, ncomb, nelel);
    kline(" ==> stopped");
    stop_gen_();
  }
  if (icrit < 1 || icrit > 4) iso_bad_crit("error in isoswap3dge: icrit= ", icrit);

  // Triangle t = ring positions (a, b, d) of triangulation c gives (a, d, b, ip1) and (a, b, d, ip2).
  int cand[4 * kIsoMaxCand];
  double cvol[kIsoMaxCand], cqua[kIsoMaxCand];
  for (int c = 1; c <= ncomb; ++c)
    for (int t = 1; t <= ntria; ++t) {
      const int a = sd(1, lctria(3 * t - 2, c, blk)), b = sd(1, lctria(3 * t - 1, c, blk));
      const int d = sd(1, lctria(3 * t, c, blk));
      int* x = &cand[4 * ((c - 1) * per + 2 * t - 2)];
      x[0] = a, x[1] = d, x[2] = b, x[3] = ip1;
      x[4] = a, x[5] = b, x[6] = d, x[7] = ip2;
    }
  // A volume the measure does not write stays 0 and fails the positive test below.
  std::fill(cvol, cvol + nelel, 0.0);
  iso_measure(icrit, ldc, lds, nelel, per, cand, coord, vstre, qold, cvol, cqua);

  int chosen = 0;
  double best = qold;
  for (int c = 1; c <= ncomb; ++c) {
    const int i0 = (c - 1) * per;
    bool ok = true;
    double qc = -1e300, vc = 0.0;
    for (int i = i0; i < i0 + per && ok; ++i) {
      // best falls with each accepted triangulation, so later ones drop out at their first
      // candidate that is worse than the best found so far, not just worse than the old shell.
      if (cqua[i] > best || !(cvol[i] > 0.0)) ok = false;
      qc = std::max(qc, cqua[i]);
      vc += cvol[i];
    }
    if (!ok) continue;
    if (iopen != 0) {
      // Replacing the boundary diagonal (ip1, ip2) by (A, B) changes the volume by that of the
      // tetrahedron (ip1, ip2, A, B), so this passes only if the four points are nearly coplanar.
      if (std::fabs(vc - vsum) > vtol) continue;
      int icfa1 = 0, icfa2 = 0;
      aisoswap_openfaces_("isoswap3dge", cand, i0, per, A, B, ip1, ip2, icfa1, icfa2);
      if (icfa1 != 1 || icfa2 != 1) {
        kprintf(" warning: icfa1,icfa2= %10d%10d\n", icfa1, icfa2);
        kprintf(" warning: vols0,vols1= %15.5e%15.5e\n", vsum, vc);
        for (int s = 1; s <= nerng; ++s)
          kprintf(" original: ielem,volel,quael= %10d%15.5e%15.5e\n", sh[s], vol[sh[s]], qua[sh[s]]);
        for (int i = i0; i < i0 + per; ++i)
          kprintf(" new     : ielem,volel,quael= %10d%15.5e%15.5e\n", i - i0 + 1, cvol[i], cqua[i]);
        continue;
      }
      int rej = 0;
      // The old surface triangles are (ip1, B, ip2) and (ip1, ip2, A). The arguments do not depend
      // on c, so a rejection holds for every triangulation of this shell.
      chknormsuswi_(ldc, 0, ip1, ip2, B, A, coord, 0.9, rej);
      if (rej != 0) {
        kprint("not switching as surface normals changed");
        continue;
      }
    }
    // Strict, so the first of equals wins: with a shell at 10 and triangulations whose worst
    // values are 9, 7 and 7, the second is chosen.
    if (qc < best) {
      chosen = c;
      best = qc;
    }
  }
  if (chosen == 0) return;
  // Returns ahead of the room test, so a swap found in test mode can still end with ifull 1 when
  // it is applied.
  if (itest == 1) {
    iswap = 1;
    return;
  }
  // Room for every candidate of the shell, although only those of one triangulation are written.
  if (std::int64_t(nelem) + nelel > melem) {
    ifull = 1;
    return;
  }
  // The values go to the slots just beyond nelem, in candidate order, so no live tetrahedron is
  // overwritten if the rebuild then fails.
  const int nold = nelem, i0 = (chosen - 1) * per;
  for (int i = 0; i < per; ++i) {
    vol[nold + 1 + i] = cvol[i0 + i];
    qua[nold + 1 + i] = cqua[i0 + i];
  }
  iswap = aisoswap_rebuild_(lde, nelem, intmat, esuel, mark, nerng, nside0, nside, shell, faces, chosen,
                            &cand[4 * i0], 2)
              ? 1
              : 0;
}

void isoswap3def_(int ldc, int lde, int lds, int melem, int& nelem, int npoin, int ielem, int iedge, int itest,
                  int iopsw, int icrit, int* intmat, int* esuel, int* mark, const double* coord, const double* vstre,
                  double* volel, double* quael, int& iswap, int& nerng, int& ifull) {
  iswap = 0;
  ifull = 0;
  const Cols<const int> tm(intmat, lde);
  int shell[kIsoRingCap], sides[2 * (kIsoRingCap + 1)], faces[5 * (2 * kIsoRingCap + 2)];
  const int k1 = iedge == 0 ? 1 : iedge, k2 = iedge == 0 ? 6 : iedge;
  for (int k = k1; k <= k2; ++k) {
    const int* row = kTetEdgeOther[k - 1];
    const int ip1 = tm(row[0], ielem), ip2 = tm(row[1], ielem);
    int ip3 = tm(row[2], ielem), ip4 = tm(row[3], ielem);
    // Reset for each edge, because isoswap3dge_ raises nside and nface for open shells.
    int nside = 0, nface = 0, endb = 0, endf = 0, iopen = 0, ierr = 0;
    isoswapring_(lde, nelem, npoin, ielem, ip1, ip2, ip3, ip4, intmat, esuel, mark, kIsoRingCap, kIsoRingCap,
                 2 * kIsoRingCap, nerng, nside, nface, shell, sides, faces, endb, endf, iopen, ierr);
    // ierr stays 1 when the walk meets a negative mark, finds no face holding the edge or runs out
    // of room; the edge is then passed over.
    if (ierr != 0 || (iopen != 0 && iopsw == 0)) continue;
    int found = 0;
    isoswap3dge_(ldc, lde, lds, icrit, melem, nelem, npoin, ip1, ip2, iopen, intmat, esuel, mark, coord, vstre,
                 volel, quael, kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, nerng, nside, nface, shell, sides, faces,
                 itest, found, ifull);
    // ielem belongs to the shell just replaced, so its remaining edges must not be tried after an
    // applied swap.
    if (found == 1) {
      iswap = k;
      return;
    }
    if (ifull != 0) return;
  }
}

void isoswap3d23_(int ldc, int lde, int lds, int, int& nelem, int, int ielem, int iface, int itest, int icrit,
                  int* intmat, int* esuel, int* mark, const double* coord, const double* vstre, double* volel,
                  double* quael, int& iswap) {
  iswap = 0;
  const Cols<int> tm(intmat, lde), vs(esuel, lde);
  const Cols<const int> ctm(intmat, lde);
  const Vec1<int> mk(mark);
  const Vec1<double> vol(volel), qua(quael);
  const int f1 = iface == 0 ? 1 : iface, f2 = iface == 0 ? 4 : iface;
  for (int f = f1; f <= f2; ++f) {
    const int jelem = vs(f, ielem);
    // Only the mark of the neighbour is tested here; that of ielem is left to the caller.
    if (jelem <= 0 || mk[jelem] < 0) continue;
    const int D = tm(kTetFace[f - 1][0], ielem), E = tm(kTetFace[f - 1][1], ielem), F = tm(kTetFace[f - 1][2], ielem);
    const int d = tm(f, ielem);
    int e = 0;
    int jD = 0, jE = 0, jF = 0;
    // Finds where the face vertices sit in jelem; the vertex matching none of them is e. If the
    // two do not share the whole face, at least one position stays 0.
    for (int k = 1; k <= 4; ++k) {
      const int v = tm(k, jelem);
      if (v == D)
        jD = k;
      else if (v == E)
        jE = k;
      else if (v == F)
        jF = k;
      else
        e = v;
    }
    if (e == 0 || jD == 0 || jE == 0 || jF == 0) {
      kprint("error in isoswap3d23: ielem= ", ielem);
      kprint("         not found in jelem= ", jelem);
      swap23_skipped_(ctm, ielem, jelem);
      continue;
    }
    // Both tetrahedra then have the same four vertices, and the new edge (e, d) would join a point
    // to itself.
    if (e == d) {
      kprint("error in isoswap3d23: ipoi4= ", d);
      kprint("                      ipoi5= ", e);
      kprint("for ielem,jelem= ", ielem, jelem);
      swap23_skipped_(ctm, ielem, jelem);
      continue;
    }
    const double qold = std::max(qua[ielem], qua[jelem]);
    if (icrit < 1 || icrit > 4) iso_bad_crit("error in isoswap3d23: icrit= ", icrit);
    const int cand[12] = {e, d, D, E, e, d, E, F, e, d, F, D};
    double cv[3] = {0.0, 0.0, 0.0}, cq[3];
    iso_measure(icrit, ldc, lds, 3, 3, cand, coord, vstre, qold, cv, cq);
    const double qw = std::max(cq[0], std::max(cq[1], cq[2]));
    // All three volumes are positive only if the line through e and d passes through the inside of
    // the face (D, E, F).
    if (!(qw < qold) || !(cv[0] > 0.0 && cv[1] > 0.0 && cv[2] > 0.0)) continue;

    // The six outer neighbours, across the faces opposite D, E, F in ielem and in jelem.
    const int iD = vs(tet_slot(ctm, ielem, D), ielem), iE = vs(tet_slot(ctm, ielem, E), ielem);
    const int iF = vs(tet_slot(ctm, ielem, F), ielem);
    const int oD = vs(jD, jelem), oE = vs(jE, jelem), oF = vs(jF, jelem);
    const int outer[6] = {iD, iE, iF, oD, oE, oF};
    // Notes whether one tetrahedron lies across two of the outer faces. Zeros are left out, since
    // several faces may lack a neighbour.
    bool twice = false;
    for (int i = 0; i < 6; ++i)
      for (int j = i + 1; j < 6; ++j) twice = twice || (outer[i] > 0 && outer[i] == outer[j]);
    iswap = f;
    if (itest == 1) return;

    int irow[8], jrow[8], srow[4][4] = {};
    // Only these four neighbours need a new entry. The faces towards iF and oD end up in T1 and
    // T2, which keep the numbers ielem and jelem.
    const int sav[4] = {iD, iE, oE, oF};
    for (int j = 1; j <= 4; ++j) {
      irow[j - 1] = tm(j, ielem), irow[j + 3] = vs(j, ielem);
      jrow[j - 1] = tm(j, jelem), jrow[j + 3] = vs(j, jelem);
    }
    for (int s = 0; s < 4; ++s)
      for (int j = 1; j <= 4 && sav[s] > 0; ++j) srow[s][j - 1] = vs(j, sav[s]);
    const double vi = vol[ielem], vj = vol[jelem], qi = qua[ielem], qj = qua[jelem];

    const int nw = ++nelem;
    const int nt[3] = {ielem, jelem, nw};
    // Entry j is the neighbour opposite vertex j. For T1 = (e, d, D, E): opposite e lies iF,
    // opposite d lies oF, opposite D is T2 in jelem and opposite E is T3 in nw.
    const int pattern[3][4] = {{iF, oF, jelem, nw}, {iD, oD, nw, ielem}, {iE, oE, ielem, jelem}};
    for (int i = 0; i < 3; ++i)
      for (int j = 1; j <= 4; ++j) {
        tm(j, nt[i]) = cand[4 * i + j - 1];
        vs(j, nt[i]) = pattern[i][j - 1];
      }
    // Each triple names the face shared with that outer neighbour, for example (d, E, F) opposite
    // D in ielem, which now belongs to T2.
    const int fiD[3] = {d, E, F}, fiE[3] = {d, D, F}, foE[3] = {e, D, F}, foF[3] = {e, D, E};
    swap23_repoint_(ctm, vs, iD, ielem, jelem, fiD, twice);
    swap23_repoint_(ctm, vs, iE, ielem, nw, fiE, twice);
    swap23_repoint_(ctm, vs, oE, jelem, nw, foE, twice);
    swap23_repoint_(ctm, vs, oF, jelem, ielem, foF, twice);
    for (int i = 0; i < 3; ++i) {
      mk[nt[i]] = 1;
      vol[nt[i]] = cv[i];
      qua[nt[i]] = cq[i];
    }
    int bad = 0;
    for (int i = 0; i < 3 && bad == 0; ++i) chkesuen_(lde, 0, 0, nt[i], intmat, esuel, bad, 1);
    if (bad == 0) return;
    kline(" ==> restored and skipped");
    // The appended slot is emptied before nelem drops back, so that no stale tetrahedron is left
    // behind the live range.
    for (int j = 1; j <= 4; ++j) tm(j, nw) = vs(j, nw) = 0;
    vol[nw] = qua[nw] = 0.0;
    mk[nw] = 0;
    --nelem;
    iswap = 0;
    for (int j = 1; j <= 4; ++j) {
      tm(j, ielem) = irow[j - 1], vs(j, ielem) = irow[j + 3];
      tm(j, jelem) = jrow[j - 1], vs(j, jelem) = jrow[j + 3];
    }
    // All rows were copied before the first write, so a neighbour standing twice in sav just
    // receives the same values again. The loop then goes on to the next face.
    for (int s = 3; s >= 0; --s)
      for (int j = 1; j <= 4 && sav[s] > 0; ++j) vs(j, sav[s]) = srow[s][j - 1];
    vol[ielem] = vi, vol[jelem] = vj, qua[ielem] = qi, qua[jelem] = qj;
  }
}
