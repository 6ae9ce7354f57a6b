/*
 * Replaces the tetrahedra around one edge by another filling of the same ring when the criterion
 * allows it. swpedge_ gathers the shell and the ring into local arrays, refuses shells that must
 * not change and hands the rest to tryswpedge_. There the old shell sets the quality limit, the
 * candidates of the triangulations are rated in one go and a selection loop keeps one
 * triangulation. Its volumes and qualities are stored past nelem before the rebuild; test mode
 * stops after the selection, before the mesh arrays are written.
 */
#include "kernel/swap/am_genswp.hpp"

#include <algorithm>

#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "kernel/swap/am_swapqual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

void swpedge_(int ndimn, int nnode, int nmet, int melem, int& nelem, int npoin, int ielem, int iedge, int itest,
              int iopsw, int icrit, double htar2, int* intmat, int* esuel, int* mark, const double* coord,
              const double* met, double* volel, double* quael, int& iswap, int& nerng, int& iopen, int& icmax,
              int& nside, int trace, int* lring, int& ifull) {
  // The outputs are cleared before the range test, so an iedge outside 1 to 6 returns with zeros;
  // lring is left as it was.
  iswap = 0;
  icmax = 0;
  ifull = 0;
  nerng = 0;
  iopen = 0;
  nside = 0;
  if (iedge < 1 || iedge > 6) return;
  const Cols<const int> tm(intmat, nnode);
  const int* row = kTetEdgeOther[iedge - 1];
  const int ip1 = tm(row[0], ielem), ip2 = tm(row[1], ielem);
  int ip3 = tm(row[2], ielem), ip4 = tm(row[3], ielem);
  // One side and two faces more than the capacities passed below: closing an open ring adds that
  // many records, so a full ring still fits.
  int shell[kIsoRingCap], sides[2 * (kIsoRingCap + 1)], faces[5 * (2 * kIsoRingCap + 2)];
  int nface = 0, endb = 0, endf = 0, ierr = 0;
  isoswapring_(nnode, nelem, npoin, ielem, ip1, ip2, ip3, ip4, intmat, esuel, mark, kIsoRingCap, kIsoRingCap,
               2 * kIsoRingCap, nerng, nside, nface, shell, sides, faces, endb, endf, iopen, ierr);
  if (ierr != 0 || nerng > 7 || (iopen != 0 && iopsw == 0)) return;
  for (int s = 0; s < nerng; ++s)
    if (mark[shell[s] - 1] == -1 || mark[shell[s] - 1] == -2) return;
  int done = 0;
  tryswpedge_(ndimn, nnode, nmet, icrit, htar2, melem, nelem, npoin, ip1, ip2, iopen, intmat, esuel, mark, coord,
              met, volel, quael, kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, nerng, nside, nface, shell, sides, faces,
              icmax, trace, lring, itest, done, ifull);
  if (done == 1) iswap = iedge;
}

void tryswpedge_(int ndimn, int nnode, int nmet, int icrit, double htar2, int melem, int& nelem, int npoin, int ip1,
                 int ip2, int iopen, int* intmat, int* esuel, int* mark, const double* coord, const double* met,
                 double* volel, double* quael, int /*mring*/, int /*mside*/, int /*mface*/, int nerng, int& nside,
                 int& nface, const int* shell, int* sides, int* faces, int& icmax, int trace, int* lring,
                 int itest, int& iswap, int& ifull) {
  (void)nmet;
  iswap = 0;
  icmax = 0;
  ifull = 0;
  // Both ranges give a polygon of 3 to 7 sides: a closed shell has one side per tetrahedron, an
  // open one gains a closing side, so 6 open tetrahedra make 7 sides.
  if (iopen == 0 ? (nerng < 3 || nerng > 7) : (nerng < 2 || nerng > 6)) return;
  const Cols<int> sd(sides, 2), fc(faces, 5);
  const Vec1<double> vol(volel), qua(quael);
  const Vec1<const int> sh(shell);

  // The old shell.
  double vmin0 = 1e300, vols0 = 0.0, qmax0 = icrit >= 1 ? -1e300 : 0.0;  // measures 2 and 4 go below 0
  // qmax0, the worst old quality, is the limit for the candidates. vmin0 goes only to the trace
  // and vols0 only to the warning, so under icrit 0 the new smallest volume is not compared with
  // the old one.
  for (int s = 1; s <= nerng; ++s) {
    vmin0 = std::min(vmin0, vol[sh[s]]);
    vols0 += vol[sh[s]];
    if (icrit >= 1) qmax0 = std::max(qmax0, qua[sh[s]]);
  }
  if (trace != 0) {
    kline("");
    if (icrit == 0)
      kprintf("  swap %10d%10d vol min ini %10.3f\n", ip1, ip2, vmin0);
    else
      kprintf("  swap %10d%10d vol min ini %10.3f quality max %10.3f\n", ip1, ip2, vmin0, qmax0);
  }

  // nside0, F and L are read before aisoswap_ringcands_ closes an open ring and changes nside: F
  // and L are the two ends of the open chain, and the rebuild takes both side counts.
  const int nside0 = nside;
  const int F = sd(1, 1), L = sd(2, nside);
  // Every candidate of every triangulation: triangle t gives (a, c, b, ip1) then (a, b, c, ip2).
  int cand[4 * kAisoMaxCand], iroff[kAisoMaxCand];
  AisoCands k;
  const bool room =
      aisoswap_ringcands_(iopen, icrit, melem, nelem, nerng, ip1, ip2, nside, nface, sd, fc, cand, k, ifull);
  for (int i = 1; i <= nside; ++i) lring[i - 1] = sd(1, i);
  if (!room) return;
  const int ncomb = k.ncomb, per = k.per, nelel = k.nelel;
  double cvol[kAisoMaxCand], cqua[kAisoMaxCand], ch2[kAisoMaxCand], wvol[kAisoMaxCand];
  const Cols<const int> cl(cand, 4);
  const Cols<const double> xyz(coord, ndimn), mt(met, 6);
  std::fill(cqua, cqua + nelel, 0.0);
  if (icrit == 1) {
    std::fill(ch2, ch2 + nelel, 0.0);
    qualtetswap_(1, nelel, cl, xyz, mt, Vec1<double>(cvol), Vec1<double>(cqua), Vec1<double>(ch2),
                 Vec1<int>(iroff), 1, htar2);
  } else {
    isoquavol_(ndimn, 4, npoin, nelel, per, cand, 4, coord, cvol, iroff, htar2);
    if (icrit == 2) {
      // The flags are those of the volume and height test; the measure is the circumcentre one.
      for (int i = 1; i <= nelel; ++i) {
        int flag = 0;
        // wvol takes the volumes of this call so that cvol keeps those of isoquavol_, which the
        // sign test below reads and which are stored for the winner.
        qualtet_(i, i, cl, xyz, mt, Vec1<double>(wvol), Vec1<double>(cqua), Vec1<double>(ch2), flag, 2, -1.0);
      }
    } else if (icrit >= 3) {
      const double none[1] = {0.0};
      isoqmmelel_(ndimn, 4, 1, 0, nelel, per, cand, 0, coord, none, qmax0, icrit == 3 ? 1 : 2, wvol, cqua);
      std::fill(iroff, iroff + nelel, 0);
    }
  }

  if (icrit < 0) {
    if (-icrit > ncomb) {
      kprintf("  ## ERROR: WRONG ICMAX IN SWAP %10d\n", -icrit);
      return;
    }
    icmax = -icrit;
  } else {
    double bestv = 0.0, bestq = qmax0;
    for (int c = 1; c <= ncomb; ++c) {
      // Candidates lie in runs of per: a ring of 5 has 3 triangles and so 6 candidates per
      // triangulation, and triangulation 3 starts at index (3 - 1) * 6 = 12.
      const int i0 = (c - 1) * per;
      bool ok = true;
      double q = -1e300, vmin = 1e300;
      for (int i = i0; i < i0 + per && ok; ++i) {
        if (trace != 0 && icrit >= 1)
          kprintf("  swap %10d%10d ielel %4d comb # %4d vol %10.3f qua %10.3f iroff %3d\n", ip1, ip2, i + 1, c,
                  cvol[i], cqua[i], iroff[i]);
        else if (trace != 0)
          kprintf("  swap %10d%10d ielel %4d comb # %4d vol %10.3f iroff %3d\n", ip1, ip2, i + 1, c, cvol[i],
                  iroff[i]);
        vmin = std::min(vmin, cvol[i]);
        if (cvol[i] <= 0.0 || iroff[i] > 0) ok = false;
        if (icrit >= 1) {
          q = std::max(q, cqua[i]);
          // A quality equal to the old worst passes here. Under icrit 1 that is enough, while
          // icrit 2 and up must still beat bestq, which starts at qmax0.
          if (q > qmax0) ok = false;
        }
      }
      if (!ok) continue;
      if (trace != 0 && icrit >= 1)
        kprintf("  swap %10d%10d            comb # %4d vol min     %10.3f qmax %10.3f\n", ip1, ip2, c, vmin, q);
      else if (trace != 0)
        kprintf("  swap %10d%10d            comb # %4d vol min     %10.3f\n", ip1, ip2, c, vmin);
      if (iopen != 0) {
        int icfa1 = 0, icfa2 = 0;
        aisoswap_openfaces_("isoswap3dge", cand, i0, per, F, L, ip1, ip2, icfa1, icfa2);
        if (icfa1 == 0 || icfa2 == 0) {
          double vols1 = 0.0;
          for (int i = i0; i < i0 + per; ++i) vols1 += cvol[i];
          kprintf(" warning: icfa1,icfa2= %10d%10d\n", icfa1, icfa2);
          kprintf(" warning: vols0,vols1= %15.5f%15.5f\n", vols0, vols1);
          for (int s = 1; s <= nerng; ++s)
            kprintf(" original: ielem,volel,quael= %10d%15.5f%15.5f\n", sh[s], vol[sh[s]], qua[sh[s]]);
          for (int i = i0; i < i0 + per; ++i)
            kprintf(" new     : ielem,volel,quael= %10d%15.5f%15.5f\n", i + 1, cvol[i], cqua[i]);
          continue;
        }
      }
      if (icrit <= 1) {
        if (icmax == 0 || vmin >= bestv) {
          icmax = c;
          bestv = vmin;
        }
      } else if (q < bestq) {
        icmax = c;
        bestq = q;
      }
      // icmax is still 0 here when q merely equals qmax0 under icrit 2 and up; there is no best
      // yet to trace.
      if (icmax == 0) continue;
      if (trace != 0 && icrit <= 1)
        kprintf("  swap %10d%10d opt conf.         %4d vol min max %10.3f\n", ip1, ip2, icmax, bestv);
      else if (trace != 0)
        kprintf("  swap %10d%10d opt conf.         %4d qmax     %10.3f\n", ip1, ip2, icmax, bestq);
    }
    if (icmax == 0) return;
  }
  iswap = 1;
  if (itest == 1) return;

  const int i0 = (icmax - 1) * per;
  for (int i = 0; i < per; ++i) {
    // The new numbers follow the old nelem, so this must run before the rebuild; the earlier room
    // test has made sure that these entries exist.
    const int e = nelem + 1 + i;
    vol[e] = cvol[i0 + i];
    if (icrit > 0) qua[e] = cqua[i0 + i];
  }
  // cand holds four vertices per candidate, hence 4 * i0. A failed rebuild resets iswap, so the
  // caller sees no swap.
  if (!aisoswap_rebuild_(nnode, nelem, intmat, esuel, mark, nerng, nside0, nside, shell, faces, icmax, &cand[4 * i0],
                         1))
    iswap = 0;
}
