// The Delaunay cavity of a vertex to reinsert.
#include "kernel/swap/am_swap2.hpp"

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_delcrit.hpp"

void delselvoswp_(CavMesh& m, int ip, int icrit, CavLists& cav, int& iflag, int& ierr) {
  iflag = 0;
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> el(cav.elsup), lelem(m.lelem), pmark(m.pmark);
  Vec1<const int> coltet(m.coltet);
  // A fresh mark lets one comparison tell the gathered tetrahedra from the rest, with no array to
  // clear first.
  const int mk = volmark::fresh_mark(m);
  for (int i = 1; i <= cav.nesup; ++i) {
    lelem[el[i]] = mk;
    if (coltet[el[i]] != coltet[el[1]]) {
      ierr = 1;
      return;
    }
  }
  ierr = 0;
  pmark[ip] = mk;

  const double* p = xyz.col(ip);
  const double* mp = met.col(ip);
  int first = 1, last = cav.nesup;
  while (first <= last) {
    // last stays fixed while nesup grows, so the tetrahedra appended here form the next layer. The
    // walk ends when a layer adds none, and with no seeds it does not start.
    for (int i = first; i <= last; ++i) {
      const int h = el[i];
      for (int k = 1; k <= 4; ++k) {
        const int l = vs(k, h);
        if (l <= 0 || lelem[l] == mk || coltet[l] != coltet[h]) continue;
        int flag = 0;
        if (icrit == 1)
          delcrit_(xyz, met, p, mp, tm(1, l), tm(2, l), tm(3, l), tm(4, l), flag);
        else
          delcritiso_(xyz, p, tm(1, l), tm(2, l), tm(3, l), tm(4, l), flag);
        if (flag != -1) continue;
        // Tested before the store, so the list cannot pass mesup and nesup still counts exactly
        // what was stored.
        if (cav.nesup >= cav.mesup) {
          ierr = 1;
          return;
        }
        el[++cav.nesup] = l;
        lelem[l] = mk;
      }
    }
    first = last + 1;
    last = cav.nesup;
  }
}
