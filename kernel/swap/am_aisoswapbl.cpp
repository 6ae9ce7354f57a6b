/*
 * Replaces the tetrahedra around an edge by the tabulated triangulation of their ring whose
 * candidates score best in a replaceable layer test, with smallest volume as tie-breaker. swapbl_
 * turns two vertex numbers into a local edge and calls aisoswap3defbl_, which gathers the shell of
 * an edge and passes it to aisoswap3dgebl_ for scoring and rebuilding. New tetrahedra go after
 * nelem, and swapbl_ then relinks the boundary triangles that touch them. The scores live in qlay,
 * so a later swap compares against what an earlier one stored.
 */
#include "kernel/swap/am_aisoswapbl.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/quality/am_isinbl.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// isinbl_ over the swap's arrays (triangles with 4 words each, vertex arrays from 1).
void isinbl_test(int, int, int, int, int, const double*, const int* tet, const int* bface, const int* fsufa,
                 const int*, const int*, const int* vface, const int* laynum, const int* laylink, int ilay1, int ilay2,
                 int& result) {
  isinbl_(Cols<const int>(bface, 4), Cols<const int>(fsufa, 4), tet, Vec1<const int>(vface), Vec1<const int>(laynum),
          Vec1<const int>(laylink), ilay1, ilay2, result);
}

// Atomic, so the test can be exchanged while another thread evaluates a shell; isinbl_test serves
// until something else is registered.
std::atomic<LayerTestFn> layer_test{isinbl_test};

}  // namespace

// A null pointer brings back isinbl_test, so the stored pointer is never null and callers need no
// check for it.
void register_layer_test(LayerTestFn fn) { layer_test.store(fn != nullptr ? fn : isinbl_test); }

// Gives 6V of each candidate as a triple product of the edge vectors from its first vertex, and
// flag 1 when that is negative or lost in rounding. cand is read with stride nnode, so a caller
// with packed groups of four must pass 4.
void isoquavolbl_(int ndim, int nnode, int, int n, int, const int* cand, int, const double* coord, double* vol,
                  int* iflag) {
  const Cols<const int> cl(cand, nnode);
  const Cols<const double> xyz(coord, ndim);
  for (int i = 1; i <= n; ++i) {
    const double *p1 = xyz.col(cl(1, i)), *p2 = xyz.col(cl(2, i)), *p3 = xyz.col(cl(3, i)), *p4 = xyz.col(cl(4, i));
    double a[3], b[3], c[3], w[3];
    for (int j = 0; j < 3; ++j) {
      a[j] = p2[j] - p1[j];
      b[j] = p3[j] - p1[j];
      c[j] = p4[j] - p1[j];
    }
    crosprd_(w, a, b);
    const double v6 = dot3(w, c);
    // S adds the same six products as the determinant but with absolute values, so it measures the
    // size of the terms that cancel and the threshold scales with the coordinates. For the unit
    // corner tetrahedron v6 = 1 and S = 1, flag 0. If all four points coincide, S = 0 and the
    // strict comparison also leaves flag 0, so a caller must test the volume itself too.
    const double S = (std::fabs(a[1] * b[2]) + std::fabs(a[2] * b[1])) * std::fabs(c[0]) +
                     (std::fabs(a[2] * b[0]) + std::fabs(a[0] * b[2])) * std::fabs(c[1]) +
                     (std::fabs(a[0] * b[1]) + std::fabs(a[1] * b[0])) * std::fabs(c[2]);
    vol[i - 1] = v6;
    iflag[i - 1] = v6 < 1.4000000000000022e-15 * S ? 1 : 0;
  }
}

// Scores every triangulation of one ring against the old shell and, unless itest is 1, builds the
// winner. volel and qlay must already hold the values of the shell tetrahedra, because they set
// the mark to beat. iflag 0 with ifull 0 means no swap was found or the rebuild failed.
void aisoswap3dgebl_(int ndim, int nnode, int, int icrit, int isel, int melem, int& nelem, int npoin, int nface,
                     int ip1, int ip2, int iopen, int* intmat, int* esuel, int* mark, const double* coord,
                     const double*, double* volel, double* qlay, const int* laynum, int* elstamp, const int* laylink,
                     int ilay1, int ilay2, const int* vface, const int* bface, const int* fsufa, const int* surf1,
                     const int* surf2, int, int, int, int nerng, int& nside, int& nfacr, const int* shell, int* sides,
                     int* faces, int itest, int& iflag, int& ifull) {
  iflag = 0;
  ifull = 0;
  if (icrit != 0 && icrit != -1) {
    kprint("error in isoswap3dgeBL: icrit= ", icrit);
    kline(" undefined ==> stopped");
    stop_gen_();
  }
  // An open shell of n tetrahedra has n + 1 ring points, so 2 to 6 open and 3 to 7 closed both
  // give polygons of 3 to 7 points, the sizes the tables are indexed for.
  if (iopen == 0 ? (nerng < 3 || nerng > 7) : (nerng < 2 || nerng > 6)) return;
  const bool trace = icrit == -1;
  if (trace) kprint("size ring ok, icrit ", icrit);
  const Cols<int> sd(sides, 2), fc(faces, 5);
  const Vec1<const int> sh(shell);
  const Vec1<double> vol(volel), ql(qlay);
  const int nside0 = nside;
  const int F = sd(1, 1), L = sd(2, nside);
  // In trace mode the ring and its triangulations are just listed and the function returns; a
  // shell of two tetrahedra skips the listing and goes on to the evaluation.
  if (trace && nerng != 2) {
    KLine line;
    kprint_item(line, "lpoin ");
    for (int s = 1; s <= nside; ++s) kprint_item(line, sd(1, s));
    if (iopen != 0) kprint_item(line, L);
    line.flush_line();
    const int ring = nside + (iopen != 0 ? 1 : 0), blk = ring - 3;
    // The sides store their first points, so the last point of an open ring appears in none of
    // them and index nside + 1 has to yield L.
    auto rv = [&](int i) { return i <= nside ? sd(1, i) : L; };
    for (int c = 1; c <= LNCOMB[blk]; ++c) {
      KLine tri;
      kprint_item(tri, "tri : ");
      for (int t = 1; t <= ring - 2; ++t)
        for (int j = 0; j < 3; ++j) kprint_item(tri, rv(LCTRIA[blk][c - 1][3 * t - 3 + j]));
      tri.flush_line();
      bystep_();
    }
    return;
  }

  double vols0 = 0.0, vmin0 = 1e300, qsum0 = 0.0;
  for (int s = 1; s <= nerng; ++s) {
    vols0 += vol[sh[s]];
    vmin0 = std::min(vmin0, vol[sh[s]]);
    qsum0 += ql[sh[s]];
  }
  // Closes the open polygon with the side (L, F). nside and nfacr belong to the caller, so each
  // exit below without a swap calls restore first.
  if (iopen != 0) {
    ++nside;
    sd(1, nside) = L;
    sd(2, nside) = F;
    nfacr += 2;
    for (int j = 1; j <= 5; ++j) fc(j, nfacr - 1) = fc(j, nfacr) = 0;
  }
  // Example: a closed ring of 7 gives ntria 5 and per 10; with 35 triangulations nelel is 350,
  // exactly kAisoMaxCand.
  const int ntria = nside - 2, blk = nside - 3, ncomb = LNCOMB[blk], per = 2 * ntria, nelel = ncomb * per;
  auto restore = [&] {
    if (iopen != 0) {
      nside = nside0;
      nfacr -= 2;
    }
  };
  if (melem < nelem + nelel) {
    ifull = 1;
    restore();
    return;
  }
  if (nelel > kAisoMaxCand) {
    kline(" error in isoswap3dgeBL:");
    kprint("please increase melel, needed: ", nelel);
    kprint("nerng,nside,nface= ", nerng, nside, nfacr);
    kprint("ntria,ncomb,nelel= ", ntria, ncomb, nelel);
    kline(" ==> stopped");
    stop_gen_();
  }
  int cand[4 * kAisoMaxCand], iflg[kAisoMaxCand];
  double cvol[kAisoMaxCand], crat[kAisoMaxCand];
  for (int c = 1; c <= ncomb; ++c)
    for (int t = 1; t <= ntria; ++t) {
      // The two ends of the edge lie on opposite sides of the ring, so b and c3 trade places for
      // ip1 to give both tetrahedra the same orientation. With per = 6, triangulation 2 starts at
      // candidate 6, that is cand[24].
      const int* tri = &LCTRIA[blk][c - 1][3 * t - 3];
      const int a = sd(1, tri[0]), b = sd(1, tri[1]), c3 = sd(1, tri[2]);
      int* x = &cand[4 * ((c - 1) * per + 2 * t - 2)];
      x[0] = a, x[1] = c3, x[2] = b, x[3] = ip1;
      x[4] = a, x[5] = b, x[6] = c3, x[7] = ip2;
    }
  isoquavolbl_(ndim, 4, 0, nelel, per, cand, 0, coord, cvol, iflg);
  // Loaded once per shell, so all its candidates are scored by the same function even if another
  // is registered meanwhile. With icrit -1 there is no test and all scores stay 0.
  const LayerTestFn test = icrit == 0 ? layer_test.load() : nullptr;
  for (int i = 0; i < nelel; ++i) {
    int r = 0;
    if (test != nullptr)
      test(ndim, nnode, npoin, nelem, nface, coord, &cand[4 * i], bface, fsufa, surf1, surf2, vface, laynum,
           laylink, ilay1, ilay2, r);
    crat[i] = r;
  }

  int icmax = 0;
  // The old shell is the starting mark. Sums are compared, not means, so the number of tetrahedra
  // counts: with score 1 everywhere, a closed ring of 5 offers 6 against 5 and wins, while a ring
  // of 3 offers 2 against 3 and loses.
  double bestq = qsum0, bestv = vmin0;
  for (int c = 1; c <= ncomb; ++c) {
    const int i0 = (c - 1) * per;
    bool ok = true;
    double qsum = 0.0, vmin = 1e300, vtot = 0.0;
    for (int i = i0; i < i0 + per; ++i) {
      if (cvol[i] <= 0.0 || iflg[i] == 1) ok = false;
      qsum += crat[i];
      vmin = std::min(vmin, cvol[i]);
      vtot += cvol[i];
    }
    if (!ok) {
      if (trace) kprint("                comb # ", c, " rejected for neg. volume ");
      continue;
    }
    // The two surface triangles on side (F, L) must each belong to exactly one candidate,
    // otherwise the new shell would not close the surface; such a triangulation is reported and
    // passed over.
    if (iopen != 0) {
      int icfa1 = 0, icfa2 = 0;
      aisoswap_openfaces_("isoswap3dgeBL", cand, i0, per, F, L, ip1, ip2, icfa1, icfa2);
      if (icfa1 != 1 || icfa2 != 1) {
        kprintf(" warning: icfa1,icfa2= %10d%10d\n", icfa1, icfa2);
        kprintf(" warning: vols0,vols1= %15.5f%15.5f\n", vols0, vtot);
        for (int s = 1; s <= nerng; ++s) kprint("original: ielem,volel,quael= ", sh[s], vol[sh[s]], ql[sh[s]]);
        for (int i = i0; i < i0 + per; ++i) kprint("new     : ielem,volel,quael= ", i + 1, cvol[i], crat[i]);
        continue;
      }
    }
    if (trace)
      kprint("Total volume of comb # ", c, " = ", vtot, " Qsum ", qsum, " VolMin ", vmin, " ini", vols0, bestq);
    bool take;
    // isel -1 ignores scores: the first valid triangulation is taken whatever its volume, later
    // ones need a larger smallest volume. Otherwise the larger sum wins and volume breaks ties.
    // isel 1 also lets the first choice merely equal the old sum: with old sum 4 and smallest
    // volume 0.2, a candidate with 4 and 0.1 is taken, but refused under isel 0.
    if (isel == -1)
      take = vmin > bestv || icmax == 0;
    else
      take = qsum > bestq || (qsum == bestq && vmin > bestv) || (isel == 1 && icmax == 0 && qsum >= bestq);
    if (take) {
      icmax = c;
      bestq = qsum;
      bestv = vmin;
    }
    if (trace) {
      kprint(" Current optimal config ", icmax);
      kprint("with Quality ", bestq);
      kprint("with Min Vol ", bestv);
    }
  }
  if (icmax == 0) {
    restore();
    return;
  }
  if (itest == 1) {
    iflag = 1;
    restore();
    return;
  }
  // The measures are written before the rebuild raises nelem; if it fails they just remain in
  // slots beyond nelem. vol and ql count from 1, elstamp from 0.
  const int nold = nelem, i0 = (icmax - 1) * per;
  for (int i = 0; i < per; ++i) {
    const int e = nold + 1 + i;
    vol[e] = cvol[i0 + i];
    ql[e] = crat[i0 + i];
    elstamp[e - 1] = 0;
  }
  if (aisoswap_rebuild_(nnode, nelem, intmat, esuel, mark, nerng, nside0, nside, shell, faces, icmax, &cand[4 * i0],
                        0)) {
    iflag = 1;
    return;
  }
  restore();
}

// Tries the chosen edges of ielem in table order and stops at the first that swaps, or could swap
// with itest 1. nerng keeps the shell size of the last edge tried.
void aisoswap3defbl_(int ndim, int nnode, int nmet, int melem, int& nelem, int npoin, int nface, int ielem, int iedge,
                     int itest, int iopsw, int icrit, int isel, int* intmat, int* esuel, int* mark,
                     const double* coord, const double* met, const int* laynum, int* elstamp, const int* laylink,
                     int ilay1, int ilay2, const int* vface, const int* bface, const int* fsufa, const int* surf1,
                     const int* surf2, double* volel, double* qlay, int& iswap, int& nerng, int& ifull) {
  iswap = 0;
  ifull = 0;
  nerng = 0;
  const bool trace = icrit == -1;
  const int k1 = iedge == 0 ? 1 : iedge, k2 = iedge == 0 ? 6 : iedge;
  if (trace) {
    kprint("iedel ", k1, k2);
    kprint("surface swap ", iopsw);
    kprint("icrit ", icrit);
  }
  const Cols<const int> tm(intmat, nnode);
  const Vec1<const int> mk(mark);
  int shell[kIsoRingCap], sides[2 * kIsoRingCap], faces[5 * 2 * kIsoRingCap + 10];
  for (int k = k1; k <= k2; ++k) {
    const int* r = kTetEdgeOther[k - 1];
    const int ip1 = tm(r[0], ielem), ip2 = tm(r[1], ielem);
    int ip3 = tm(r[2], ielem), ip4 = tm(r[3], ielem);
    int nside = 0, nfacr = 0, endb = 0, endf = 0, iopen = 0, ierr = 0;
    nerng = 0;
    isoswapring_(nnode, nelem, npoin, ielem, ip1, ip2, ip3, ip4, intmat, esuel, mark, kIsoRingCap, kIsoRingCap,
                 2 * kIsoRingCap, nerng, nside, nfacr, shell, sides, faces, endb, endf, iopen, ierr);
    if (trace) {
      kprint("Ring formation ", ierr, " 0=Ok, 1=fail");
      kprint("Nside ", nside, " Nface ", nfacr, " Nelem ", nerng, " iopen ", iopen);
      if (ierr == 0 && nerng != 2 && nerng != 4) {
        kline(" tet in ring are ");
        for (int s = 0; s < nerng; ++s) {
          const int e = shell[s];
          kprint("Tet = [", tm(1, e), tm(2, e), tm(3, e), tm(4, e), "] Num = ", e);
        }
      }
    }
    // Shells too large for the tables and failed rings cost just this edge; the loop goes on to
    // the next one.
    if (nerng >= 8 || ierr != 0) continue;
    if (iopen != 0 && iopsw == 0) {
      if (trace) kline(" Swap rejected => surface edges swap forbiden  !");
      continue;
    }
    int marked = 0;
    // One tetrahedron marked -1 or -2 anywhere in the shell rules the edge out, since the swap
    // would remove it.
    for (int s = 1; s <= nerng; ++s) marked += mk[shell[s - 1]] == -1 || mk[shell[s - 1]] == -2;
    if (marked > 0) {
      if (trace) kline(" Swap rejected => constrained tet ou un-swapble tets ! ");
      continue;
    }
    int iflag = 0;
    aisoswap3dgebl_(ndim, nnode, nmet, icrit, isel, melem, nelem, npoin, nface, ip1, ip2, iopen, intmat, esuel, mark,
                    coord, met, volel, qlay, laynum, elstamp, laylink, ilay1, ilay2, vface, bface, fsufa, surf1,
                    surf2, kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, nerng, nside, nfacr, shell, sides, faces, itest,
                    iflag, ifull);
    // The loop must end after a swap: ielem was part of the shell, so its slot is now emptied and
    // its other edges are gone.
    if (iflag != 0) {
      iswap = k;
      return;
    }
    if (ifull != 0) return;
  }
}

// Swaps the edge (ipa, ipb) of ielem, or the first possible one of all six when either number is
// not positive. Open shells are refused, as iopsw is passed as 0. ierr is 1 when nothing was
// swapped; ifull tells lack of room apart.
void swapbl_(int ndim, int nnode, int melem, int, int, int, int ipa, int ipb, int ielem, int npoin, int& nelem,
             int nface, const double* coord, const double* met, int* intmat, int* esuel, int* bface, const int* fsufa,
             const int* lfasu, int* stamp, const int* surf1, const int* surf2, const int* laynum, int* elstamp,
             const int* laylink, int* vface, int ilay1, int ilay2, double* volel, double* qlay, int* mark, int icrit,
             int isel, int& ifull, int& ierr) {
  ierr = 0;
  // bf steps by nnode while isinbl_test reads the same triangles in steps of 4, so nnode has to be
  // 4.
  const Cols<int> tm(intmat, nnode), vs(esuel, nnode), bf(bface, nnode);
  int iedge = 0;
  if (ipa > 0 && ipb > 0) {
    for (int k = 1; k <= 6 && iedge == 0; ++k) {
      const int u = tm(kTetEdgeOther[k - 1][0], ielem), v = tm(kTetEdgeOther[k - 1][1], ielem);
      if ((u == ipa && v == ipb) || (u == ipb && v == ipa)) iedge = k;
    }
    if (iedge == 0) {
      ifull = 0;
      kprint(" ## ERROR: SWAPBL: EDGE ", ipa, ipb, " NOT FOUND IN TET ", ielem);
      kprint(" TET = [", tm(1, ielem), tm(2, ielem), tm(3, ielem), tm(4, ielem), "]");
      ierr = 1;
      return;
    }
  }
  const int nold = nelem;
  int iswap = 0, nerng = 0;
  aisoswap3defbl_(ndim, nnode, 6, melem, nelem, npoin, nface, ielem, iedge, 0, 0, icrit, isel, intmat, esuel, mark,
                  coord, met, laynum, elstamp, laylink, ilay1, ilay2, vface, bface, fsufa, surf1, surf2, volel, qlay,
                  iswap, nerng, ifull);
  if (nelem > nold) {
    for (int K = nold + 1; K <= nelem; ++K)
      for (int j = 1; j <= 4; ++j) {
        // A negative neighbour entry names a boundary triangle: -12 means triangle 12, whose
        // fourth word must now point to K instead of a removed tetrahedron. Its three vertices are
        // also given this triangle as their reference.
        if (vs(j, K) >= 0) continue;
        const int f = -vs(j, K);
        bf(4, f) = K;
        for (int i = 1; i <= 3; ++i) vface[bf(i, f) - 1] = f;
      }
    for (int K = nold + 1; K <= nelem; ++K) {
      stamp[K - 1] = 0;
      elstamp[K - 1] = 0;
    }
    // A separate loop, so that checking starts when all new tetrahedra have their triangles
    // relinked and stamps cleared.
    for (int K = nold + 1; K <= nelem; ++K)
      chkvoi_("SWAPBL", npoin, nelem, nface, Cols<const double>(coord, ndim), tm, vs, bf,
              Cols<const int>(fsufa, nnode), Vec1<const int>(lfasu), K, ierr);
  }
  if (iswap == 0) ierr = 1;
}

// Changes no array and answers as swapbl_ does when no edge could be swapped and room was not the
// cause.
void swapfrbl_(int, int, int, int, int, int, int, int, int, int, int&, int, const double*, const double*, int*, int*,
               int*, const int*, const int*, int*, const int*, const int*, const int*, int*, const int*, int*, int, int,
               double*, double*, int*, int, int, int& ifull, int& ierr) {
  ifull = 0;
  ierr = 1;
}
