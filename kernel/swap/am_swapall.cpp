/*
 * Drives the face swap and the edge swap from a single tetrahedron up to a list or a whole mesh.
 * Each single driver packs its arguments into one view, calls an operator, repairs the links from
 * boundary triangles to tetrahedra, and checks the result. The repair has to come before the
 * check, since the operators are not given the boundary arrays. The list and mesh loops go through
 * the driver that tries faces before edges, and steer it with the swap marks, where a negative
 * value means skip.
 */
#include "kernel/swap/am_swapall.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_mesh0_qual.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

namespace {

// Edge k of a tetrahedron (the edge swap's table): its two local vertices.
constexpr int kSwapAllEdge[6][2] = {{1, 2}, {2, 3}, {3, 1},
                                    {1, 4}, {2, 4}, {3, 4}};

// The mesh arguments every driver hands to the operators and the checks.
struct SwapAllMesh {
  int ndim, nnode, melem, npoin, nface;
  // A reference to the caller's count, because the operators append tetrahedra. After a call
  // d.nelem already holds the new count, so a driver must copy the old one beforehand to know
  // which tetrahedra are new.
  int &nelem;
  const double *coord;
  const double *met;
  int *intmat, *esuel, *bface, *fsufa;
  const int *lfasu;
  int *stamp;
  double *volel, *quael, *hgt;
  int *mark;

  Cols<int> tm() const { return Cols<int>(intmat, nnode); }
  Cols<int> vs() const { return Cols<int>(esuel, nnode); }
  Cols<int> bf() const { return Cols<int>(bface, nnode); }
  Cols<int> fs() const { return Cols<int>(fsufa, nnode); }

  // With iface 0 the operator picks the face itself; itest 1 only evaluates, 0 performs the swap.
  // iswap returns the face used, or 0 when there is none, and q the worst quality of the result.
  void face(int ielem, int iface, int itest, int icrit, double hthr, int *lnew,
            int &iswap, double &q, int &ifull) const {
    aisoswap3d23_(ndim, nnode, 6, melem, nelem, npoin, ielem, iface, itest,
                  icrit, hthr, intmat, esuel, mark, coord, met, volel, quael,
                  hgt, lnew, iswap, q, ifull);
  }
  void edge(int ielem, int iedge, int itest, int icrit, double hthr, int &iswap,
            double &q, int &nerng, int &ifull) const {
    aisoswap3def_(ndim, nnode, 6, melem, nelem, npoin, ielem, iedge, itest, 0,
                  icrit, hthr, intmat, esuel, mark, coord, met, volel, quael,
                  hgt, iswap, q, nerng, ifull);
  }
  void check(const char *name, int t, int &ierr) const {
    chkvoi_(name, npoin, nelem, nface, Cols<const double>(coord, ndim), tm(),
            vs(), bf(), fs(), Vec1<const int>(lfasu), t, ierr);
  }
};

[[noreturn]] void swapall_stop() {
  bystep_();
  stop_gen_();
}

// After an edge swap: the new tetrahedra nold+1..nelem get stamp 0 and own (or,
// on an internal surface whose owner survived, are the second tetrahedron of)
// their boundary triangles.
void swapall_repair_edge(const SwapAllMesh &d, int nold) {
  // The order of the new tetrahedra matters when two of them lie on the two sides of one internal
  // triangle whose former holders are gone: the first becomes the owner, and the second then finds
  // a living owner and goes into fsufa.
  const Cols<int> tm = d.tm(), vs = d.vs(), bf = d.bf(), fs = d.fs();
  for (int K = nold + 1; K <= d.nelem; ++K) {
    d.stamp[K - 1] = 0;
    for (int j = 1; j <= 4; ++j) {
      if (vs(j, K) >= 0)
        continue;
      const int t = -vs(j, K), o = bf(4, t);
      // A removed tetrahedron is known by its first vertex being 0, so a stale owner can be
      // replaced at once. If owner 15 is removed and K is 40, the entry becomes 40; if owner 12 is
      // alive, it stays and the second entry is looked at instead.
      if (o <= 0 || tm(1, o) <= 0) {
        bf(4, t) = K;
        continue;
      }
      const int s = fs(4, t);
      // The owner is alive and no second tetrahedron was ever recorded, so the triangle has no
      // free side for K.
      if (s <= 0) {
        kline("  ## ERROR: SWAPALL (INTERNAL 2) FACE-TET ");
        kprint("face ", o, s, " ie ", K);
        kprint("tet ", o, "  = ", tm(1, o));
        swapall_stop();
      }
      // Both sides are held by living tetrahedra, and K would be a third.
      if (tm(1, s) != 0) {
        kline("  ## ERROR: SWAPALL (INTERNAL 1) FACE-TET ");
        kprint("face ", t, " tets = ", o, s, " ie ", K);
        kprint("tet ", o, "  = ", tm(1, o));
        kprint("tet ", s, "  = ", tm(1, s));
        swapall_stop();
      }
      fs(4, t) = K;
    }
  }
}

// After a face swap of swapall_ and swapallbest_: the boundary triangles of the
// three tetrahedra, owned (or held second) by one of the old pair, now name the
// tetrahedron that holds them.
void swapall_repair_face(const SwapAllMesh &d, const int *lnew) {
  // The first two entries of lnew are the slots of the old pair, reused by the swap, so a triangle
  // that still names either of them is one to update. With pair 7 and 9 and new slot 30, a
  // triangle owned by 9 that now lies on 30 gets owner 30, and one that stays on 9 is rewritten
  // with the same value.
  const Cols<int> vs = d.vs(), bf = d.bf(), fs = d.fs();
  for (int i = 0; i < 3; ++i) {
    const int K = lnew[i];
    for (int j = 1; j <= 4; ++j) {
      if (vs(j, K) >= 0)
        continue;
      const int t = -vs(j, K);
      if (bf(4, t) == lnew[0] || bf(4, t) == lnew[1])
        bf(4, t) = K;
      else if (fs(4, t) == lnew[0] || fs(4, t) == lnew[1])
        fs(4, t) = K;
      else {
        kline("  ## ERROR: AM_SWAP23 INTENRAL(2) TET-FACE ");
        swapall_stop();
      }
    }
  }
}

// Stamp 0 and plain ownership of every boundary triangle on tetrahedron K.
void swapall_repair_plain(const SwapAllMesh &d, int K) {
  // Takes ownership without looking at the former owner or at fsufa, unlike the repairs above.
  const Cols<int> vs = d.vs(), bf = d.bf();
  d.stamp[K - 1] = 0;
  for (int j = 1; j <= 4; ++j)
    if (vs(j, K) < 0)
      bf(4, -vs(j, K)) = K;
}

void swapall_check_range(const SwapAllMesh &d, const char *name, int from,
                         int to, int &ierr) {
  // An empty range, when no tetrahedron was appended, runs no check and leaves ierr as it was.
  for (int K = from; K <= to; ++K)
    d.check(name, K, ierr);
}

void swapall_check_three(const SwapAllMesh &d, const int *lnew, int &ierr) {
  for (int i = 0; i < 3; ++i)
    d.check("SWAPALL23", lnew[i], ierr);
}

} // namespace

void swapall_(int ndim, int nnode, int melem, int, int, int, int ielem,
              int npoin, int &nelem, int nface, const double *coord,
              const double *met, int *intmat, int *esuel, int *bface,
              int *fsufa, const int *lfasu, int *stamp, double *volel,
              double *quael, double *hgt, int *mark, int &mode, int *lnew,
              int icrit, double hthr, int &ifull, int &ierr) {
  const SwapAllMesh d{ndim,  nnode, melem,  npoin, nface, nelem,
                      coord, met,   intmat, esuel, bface, fsufa,
                      lfasu, stamp, volel,  quael, hgt,   mark};
  ierr = 0;
  // mode is both request and result, so the request must be copied before the next line overwrites
  // it.
  const int m = mode;
  mode = 1;
  ifull = 0;
  int iswap = 0;
  double q = 0.0;
  d.face(ielem, 0, 0, icrit, hthr, lnew, iswap, q, ifull);
  if (iswap != 0) {
    swapall_repair_face(d, lnew);
    swapall_check_three(d, lnew, ierr);
    return;
  }
  if (m == 1) {
    ierr = 1;
    return;
  }
  mode = 2;
  const int nold = nelem;
  int nerng = 0;
  d.edge(ielem, 0, 0, icrit, hthr, iswap, q, nerng, ifull);
  // The repair depends on appended tetrahedra, not on iswap. The count was taken just before the
  // call, so the range covers exactly what this edge swap added.
  if (nelem > nold) {
    swapall_repair_edge(d, nold);
    swapall_check_range(d, "SWAPALL", nold + 1, nelem, ierr);
  }
  // Comes after the checks, so a refused swap is reported as 1 whatever they left in ierr.
  if (iswap == 0)
    ierr = 1;
}

void swapallbest_(int ndim, int nnode, int melem, int, int, int, int ielem,
                  int npoin, int &nelem, int nface, const double *coord,
                  const double *met, int *intmat, int *esuel, int *bface,
                  int *fsufa, const int *lfasu, int *stamp, double *volel,
                  double *quael, double *hgt, int *mark, int &iop, int *lnew,
                  int &nerng, int icrit, double hthr, int &ifull, int &ierr) {
  const SwapAllMesh d{ndim,  nnode, melem,  npoin, nface, nelem,
                      coord, met,   intmat, esuel, bface, fsufa,
                      lfasu, stamp, volel,  quael, hgt,   mark};
  ierr = 0;
  iop = 0;
  ifull = 0;
  // Lower quality values are better here, so the tetrahedron's own value is the one to beat.
  double best = quael[ielem - 1];
  int choice = 0;
  for (int k = 1; k <= 4; ++k) {
    int iswap = 0;
    double q = 0.0;
    d.face(ielem, k, 1, icrit, hthr, lnew, iswap, q, ifull);
    if (iswap == k && q < best) {
      best = q;
      // The sign tells the operators apart: -1 to -4 is a face, 1 to 6 an edge, 0 nothing.
      // Starting from 8.0, if faces 2 and 3 both give 5.0 and edge 4 gives 4.5, choice becomes -2,
      // stays there at the tie, and ends at 4.
      choice = -k;
    }
  }
  for (int k = 1; k <= 6; ++k) {
    int iswap = 0;
    double q = 0.0;
    d.edge(ielem, k, 1, icrit, hthr, iswap, q, nerng, ifull);
    if (iswap == k && q < best) {
      best = q;
      choice = k;
    }
  }
  if (choice == 0) {
    ierr = 1;
    return;
  }
  // The evaluations changed nothing, so the chosen operator is called again with itest 0. It may
  // still refuse, and then ierr is 1 although iop already names the operator tried.
  int iswap = 0;
  double q = 0.0;
  if (choice < 0) {
    iop = 1;
    d.face(ielem, -choice, 0, icrit, hthr, lnew, iswap, q, ifull);
    if (iswap != 0) {
      swapall_repair_face(d, lnew);
      swapall_check_three(d, lnew, ierr);
    } else {
      ierr = 1;
    }
    return;
  }
  iop = 2;
  const int nold = nelem;
  d.edge(ielem, choice, 0, icrit, hthr, iswap, q, nerng, ifull);
  if (nelem > nold) {
    swapall_repair_edge(d, nold);
    swapall_check_range(d, "SWAPALL", nold + 1, nelem, ierr);
  }
  if (iswap == 0)
    ierr = 1;
}

void swapalle_(int ndim, int nnode, int melem, int, int, int, int ielem,
               int npoin, int &nelem, int nface, const double *coord,
               const double *met, int *intmat, int *esuel, int *bface,
               int *fsufa, const int *lfasu, int *stamp, double *volel,
               double *quael, double *hgt, int *mark, int icrit, double hthr,
               int &nerng, int &ierr) {
  const SwapAllMesh d{ndim,  nnode, melem,  npoin, nface, nelem,
                      coord, met,   intmat, esuel, bface, fsufa,
                      lfasu, stamp, volel,  quael, hgt,   mark};
  ierr = 0;
  nerng = 0;
  const int nold = nelem;
  int iswap = 0, ifull = 0;
  double q = 0.0;
  d.edge(ielem, 0, 0, icrit, hthr, iswap, q, nerng, ifull);
  // When the swap is refused nelem equals nold, and both this loop and the check range are empty.
  for (int K = nold + 1; K <= nelem; ++K)
    swapall_repair_plain(d, K);
  swapall_check_range(d, "SWAPALL", nold + 1, nelem, ierr);
  if (iswap == 0)
    ierr = 1;
}

void swap_(int ndim, int nnode, int melem, int, int, int, int ip1, int ip2,
           int ielem, int npoin, int &nelem, int nface, const double *coord,
           const double *met, int *intmat, int *esuel, int *bface, int *fsufa,
           const int *lfasu, int *stamp, double *volel, double *quael,
           double *hgt, int *mark, int icrit, double hthr, int &ifull,
           int &ierr) {
  const SwapAllMesh d{ndim,  nnode, melem,  npoin, nface, nelem,
                      coord, met,   intmat, esuel, bface, fsufa,
                      lfasu, stamp, volel,  quael, hgt,   mark};
  ierr = 0;
  ifull = 0;
  int iedge = 0;
  // When either vertex is missing iedge stays 0, which asks the operator to try all the edges.
  if (ip1 > 0 && ip2 > 0) {
    const Cols<int> tm = d.tm();
    // Matches the edge in either direction. In the tetrahedron (10, 20, 30, 40), the vertices 10
    // and 30 give edge 3 in both orders, since that row of the table is {3, 1}.
    for (int k = 1; k <= 6 && iedge == 0; ++k) {
      const int a = tm(kSwapAllEdge[k - 1][0], ielem),
                b = tm(kSwapAllEdge[k - 1][1], ielem);
      if ((a == ip1 && b == ip2) || (a == ip2 && b == ip1))
        iedge = k;
    }
    if (iedge == 0) {
      kprint(" ## ERROR: SWAP: EDGE ", ip1, ip2, " NOT FOUND IN TET ", ielem);
      kprint(" TET = [", tm(1, ielem), tm(2, ielem), tm(3, ielem),
             tm(4, ielem), "]");
      swapall_stop();
    }
  }
  const int nold = nelem;
  int iswap = 0, nerng = 0;
  double q = 0.0;
  d.edge(ielem, iedge, 0, icrit, hthr, iswap, q, nerng, ifull);
  for (int K = nold + 1; K <= nelem; ++K)
    swapall_repair_plain(d, K);
  swapall_check_range(d, "SWAP", nold + 1, nelem, ierr);
  if (iswap == 0)
    ierr = 1;
}

void swapfa_(int ndim, int nnode, int melem, int, int, int, int iface,
             int ielem, int npoin, int &nelem, int nface, const double *coord,
             const double *met, int *intmat, int *esuel, int *bface, int *fsufa,
             const int *lfasu, int *stamp, double *volel, double *quael,
             double *hgt, int *mark, int *lnew, int icrit, double hthr,
             int &ifull, int &ierr) {
  const SwapAllMesh d{ndim,  nnode, melem,  npoin, nface, nelem,
                      coord, met,   intmat, esuel, bface, fsufa,
                      lfasu, stamp, volel,  quael, hgt,   mark};
  ierr = 0;
  ifull = 0;
  const int nold = nelem;
  int iswap = 0;
  double q = 0.0;
  d.face(ielem, iface, 0, icrit, hthr, lnew, iswap, q, ifull);
  if (iswap == 0) {
    ierr = 1;
    return;
  }
  // The two reused slots are repaired with the appended one, because a triangle of the old pair
  // may now lie on any of the three.
  for (int i = 0; i < 3; ++i)
    swapall_repair_plain(d, lnew[i]);
  swapall_check_range(d, "SWAPALL", nold + 1, nelem, ierr);
}

// Starts from yes and lets one absent vertex turn it to no. Triangle (5, 9, 2) against (2, 5, 7,
// 9) gives 1.
void cmpfaqua_(const int *tri, const int *quad, int &iflag) {
  iflag = 1;
  for (int i = 0; i < 3; ++i)
    if (std::find(quad, quad + 4, tri[i]) == quad + 4)
      iflag = 0;
}

// Containment is tested one way only, so a triangle with a repeated vertex, such as (2, 2, 5),
// also matches (2, 5, 9).
void cmpfafa_(const int *tri1, const int *tri2, int &iflag) {
  iflag = 1;
  for (int i = 0; i < 3; ++i)
    if (std::find(tri2, tri2 + 3, tri1[i]) == tri2 + 3)
      iflag = 0;
}

void am_swaploc_(int nlist, const int *list, int ndim, int nnode, int melem,
                 int npoin, int &nelem, int nface, const double *coord,
                 const double *met, int *intmat, int *esuel, int *bface,
                 int *fsufa, const int *lfasu, int *stamp, double *volel,
                 double *quael, double *hgt, int *mark, int icrit, double hthr,
                 int &nswap) {
  const Cols<const int> tm(intmat, nnode);
  nswap = 0;
  // Taken once for the whole list, so after each edge swap all tetrahedra added since entry are
  // marked 1 again. From 100, one swap that adds 101 to 104 and a later one that adds 105 and 106
  // leads to marking 101 to 106.
  const int ne0 = nelem;
  for (int j = 0; j < nlist; ++j) {
    const int ie = list[j];
    // Judged against the current state at each turn: an earlier swap may have removed a listed
    // tetrahedron or set its mark, and nelem may have grown enough to make an entry valid.
    if (ie < 1 || ie > nelem || tm(1, ie) <= 0 || mark[ie - 1] < 0)
      continue;
    // Reset at each turn because swapall_ overwrites mode; 0 allows the edge swap after the face
    // swap.
    int mode = 0, ifull = 0, ifail = 1;
    int lnew[3] = {0, 0, 0};
    swapall_(ndim, nnode, melem, 0, 0, 0, ie, npoin, nelem, nface, coord, met,
             intmat, esuel, bface, fsufa, lfasu, stamp, volel, quael, hgt, mark,
             mode, lnew, icrit, hthr, ifull, ifail);
    if (ifail != 0) {
      mark[ie - 1] = -1;
      continue;
    }
    ++nswap;
    if (mode == 2) {
      for (int e = ne0 + 1; e <= nelem; ++e)
        mark[e - 1] = 1;
    } else {
      for (int e : lnew)
        if (e > 0)
          mark[e - 1] = 1;
    }
  }
}

void am_swapvol0_(int imode, const int *iopt, int ndim, int nnode, int melem,
                  int npoin, int &nelem, int nface, const double *coord,
                  const double *met, int *intmat, int *esuel, int *bface,
                  int *fsufa, const int *lfasu, int *stamp, double *volel,
                  double *quael, double *hgt, const double *facare,
                  const double *facqua, int imask, int *mask, int *mark,
                  int icrit, double hthr, SwapVol0Ranges &r) {
  if (nelem <= 0)
    return;
  const Vec1<const int> io(iopt);
  if (at(io, Iopt::geometric_swaps) == 0 ||
      at(io, Iopt::volume_adaptation) < 1) {
    kline("");
    kline("  Volume swap improvements skipped ");
    return;
  }
  const bool verbose = at(io, Iopt::verbosity) > 0;
  if (verbose) {
    kline("");
    kline("  Volume swap improvements ");
  }
  const Cols<const int> tm(intmat, nnode);
  // Only tetrahedra marked 1 beforehand stay candidates, the value am_swaploc_ gives to new ones.
  // The two tests must be exclusive, or a mark turned from 1 to 0 would go straight on to -1.
  if (imode == 1)
    for (int e = 1; e <= nelem; ++e) {
      if (tm(1, e) <= 0)
        continue;
      if (mark[e - 1] == 1)
        mark[e - 1] = 0;
      else if (mark[e - 1] == 0)
        mark[e - 1] = -1;
    }
  // Normalised quality 2.
  constexpr double kBad = 2.0 / kQualScale;
  for (int sweep = 1; sweep <= 2; ++sweep) {
    if (imode < 1)
      for (int e = 1; e <= nelem; ++e)
        mark[e - 1] = 0;
    // Done after the clearing above, so that masked tetrahedra end up negative and are skipped by
    // the passes.
    if (imask > 0)
      for (int e = 1; e <= nelem; ++e)
        if (mask[e - 1] != 0)
          mark[e - 1] = -2;
    for (int pass = 1; pass <= 20; ++pass) {
      int nswap = 0;
      // Freezes the range of this pass. Tetrahedra appended during it are visited from the next
      // pass on, which keeps the loop from chasing its own output.
      const int nlast = nelem;
      for (int ie = 1; ie <= nlast; ++ie) {
        // The quality limit is divided by the scale instead of scaling each value, so the raw
        // quality is compared directly. The other two tests drop tetrahedra that an earlier swap
        // of the pass removed or marked.
        if (tm(1, ie) <= 0 || mark[ie - 1] < 0 || quael[ie - 1] <= kBad)
          continue;
        const int ne0 = nelem;
        // In the first sweep mode 1 stops swapall_ after the faces; in the second 0 lets it go on
        // to the edges.
        int mode = sweep == 1 ? 1 : 0, ifull = 0, ifail = 1;
        int lnew[3] = {0, 0, 0};
        swapall_(ndim, nnode, melem, 0, 0, 0, ie, npoin, nelem, nface, coord,
                 met, intmat, esuel, bface, fsufa, lfasu, stamp, volel, quael,
                 hgt, mark, mode, lnew, icrit, hthr, ifull, ifail);
        // This loop sets no mark on a failure, unlike am_swaploc_, so a tetrahedron whose mark
        // stays 0 or more is tried again in the next pass, when its neighbours may have changed.
        if (ifail != 0)
          continue;
        ++nswap;
        if (mode == 2) {
          // ne0 is read before each swap here, so only the tetrahedra of this one swap are freed
          // for later passes.
          for (int e = ne0 + 1; e <= nelem; ++e) {
            mark[e - 1] = 0;
            if (imask > 0)
              mask[e - 1] = 0;
          }
        } else {
          for (int e : lnew)
            mark[e - 1] = 0;
        }
      }
      // Also run after a pass without swaps, so the ranges describe the final mesh. The early
      // returns at the top leave them untouched.
      am_prtqua_(nelem, nface, tm, Cols<const int>(bface, nnode), imask,
                 Vec1<const int>(mask), Vec1<const double>(quael),
                 Vec1<const double>(volel), Vec1<const double>(hgt), r.qmin,
                 r.qmax, r.vmin, r.vmax, r.hmin, Vec1<const double>(facare),
                 Vec1<const double>(facqua), r.airmin, r.airmax, r.qfmin,
                 r.qfmax);
      if (verbose)
        kprintf("%10d swapped         volume%12.1f%12.1f  height %12.4E\n",
                nswap, r.qmin * kQualScale,
                std::min(r.qmax * kQualScale, 10000.0),
                std::sqrt(std::max(r.hmin, 0.0)));
      // Ends the current sweep only. The second sweep still runs after a first one that found
      // nothing, since it may also swap edges.
      if (nswap == 0)
        break;
    }
  }
  std::fflush(stdout);
}
