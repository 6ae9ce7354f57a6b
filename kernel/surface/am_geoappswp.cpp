/*
 * Walks a list of boundary triangles and makes at most one edge swap for each, trying the
 * candidates that tryfacswp_ and the sort rule supply until dofaceswp_ accepts one. Accepted swaps
 * append to the same list, so the loop position, its end and the germs in base are kept in step
 * with it. The approximation setting of the operator is saved first and put back at the single
 * exit.
 */
#include "kernel/surface/am_geoappswp.hpp"

#include <algorithm>

#include "kernel/cavity/am_locvol_cmp.hpp"

void optsrfgapploc_(CavMesh& m, int* insiopt, double* insropt, Vec1<const int> fixed, Vec1<const int> tagvol,
                    const SrfBackground& b, FaceSwapWork& w, int mode, double qbound, int mlist, int& nlist,
                    Vec1<int> list, int start, Vec1<int> base, int& nswap, int& ierr) {
  const double geoapp = insgetgeoapp_(0, insiopt, insropt);
  inssetgeoapp_(0, insiopt, insropt, -1.0);
  nswap = 0;
  ierr = 0;
  const Cols<const int> bface(m.bface, m.nnode);
  auto live = [&](int f) { return f >= 1 && f <= m.nface && bface(1, f) > 0; };
  // The end is the count on entry, so triangles appended by a swap are not visited in this pass.
  int end = nlist;
  for (int i = std::max(start, 1); i <= end && ierr == 0; ++i) {
    const int f = list[i];
    if (!live(f) || (fixed.data() != nullptr && fixed[m.lfasu[f - 1]] != 0)) continue;
    FaceSwapEval ev;
    tryfacswp_(m, fixed, b, f, ev);
    int ncand = 0, cand[3];
    if (mode == 1)
      srtfacswpgapp_(ev, ncand, cand);
    else if (mode == 2)
      srtfacswpqgapp_(ev, ncand, cand);
    else
      srtfacswp_(qbound, ev, ncand, cand);
    for (int c = 0; c < ncand; ++c) {
      const int k = cand[c];
      int nelem0 = 0, nface0 = 0, err = 0;
      dofaceswp_(m, insiopt, insropt, fixed, tagvol, w, f, ev.g[2 * k - 2], k, -1.0, -1.0, nullptr, nelem0, nface0,
                 err);
      if (err != 0)
        dofaceswp_(m, insiopt, insropt, fixed, tagvol, w, f, ev.g[2 * k - 1], k, -1.0, -1.0, nullptr, nelem0, nface0,
                   err);
      if (err != 0) continue;
      ++nswap;
      const int nnew = m.nface - nface0;
      if (nlist + nnew > mlist) {
        // Keep the live triangles, in order, and find the current position and the end among them.
        int pos = 0, last = 0;
        // Both positions are counted before cmparray_ removes the dead entries, since they cannot
        // be recovered afterwards. With i = 5 and entries 2 and 5 dead, pos is 3 and the loop goes
        // on at 4, the former entry 6 if live.
        for (int j = 1; j <= nlist; ++j) {
          if (!live(list[j])) continue;
          if (j <= i) ++pos;
          if (j <= end) ++last;
        }
        cmparray_(m.nnode, m.nface, nlist, m.bface, list.data());
        i = pos, end = last;
      }
      if (nlist + nnew > mlist) {
        ierr = 1;
      } else {
        for (int g = nface0 + 1; g <= m.nface; ++g) list[++nlist] = g;
      }
      for (int g = nface0 + 1; g <= m.nface; ++g)
        for (int q = 1; q <= 3; ++q) base[bface(q, g)] = g;
      break;
    }
  }
  inssetgeoapp_(0, insiopt, insropt, geoapp);
}
