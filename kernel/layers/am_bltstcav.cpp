/*
 * Tries a cavity without changing the mesh: it stamps the cavity's tetrahedra and listed boundary
 * faces, then joins the outer faces to ip and measures the tetrahedra this would give. A failure
 * returns at once, leaving ntest and hemin as they stood at that moment.
 */
#include "kernel/layers/am_bltstcav.hpp"

#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void am_bltstcav_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> esuel,
                  Vec1<const int> coltet, StampCounter& counter, Vec1<int> fstamp, Vec1<int> tstamp,
                  Vec1<const int> colflg, int ip, int ncav, const int* cav, int ncavfa, const int* cavfa, int& ntest,
                  double& hemin, int& ierr) {
  ierr = kBlCavValid;
  ntest = 0;
  const int s = counter.fresh();
  int refcol = 0;
  for (int i = 0; i < ncav; ++i) {
    const int t = cav[i];
    tstamp[t] = s;
    // The last unflagged colour wins; the second loop then finds a tetrahedron that differs from
    // it.
    if (colflg[coltet[t]] != 1) refcol = coltet[t];
    if (intmat(1, t) < 1) {
      kline("  ## INVALID ELEMENTS IN TESTING CAVITY ");
      kprint(" intmat ", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t));
      vardoa_internalexit_();
    }
  }
  for (int i = 0; i < ncavfa; ++i) fstamp[cavfa[i]] = s;
  hemin = 1e30;
  for (int i = 0; i < ncav; ++i) {
    const int t = cav[i];
    if (colflg[coltet[t]] == 1) continue;
    if (coltet[t] != refcol) {
      ierr = kBlCavColours;
      return;
    }
    ++ntest;
    for (int k = 1; k <= 4; ++k) {
      const int e = esuel(k, t);
      // A positive neighbour is a tetrahedron and bounds the cavity when it lies outside; a
      // negative one is a boundary face number with its sign turned, and 0 means nothing across.
      const bool bounds = e > 0 ? tstamp[e] != s : (lpoib[ip] == 0 || e == 0 || fstamp[-e] != s);
      if (!bounds) continue;
      int tet[4];
      for (int j = 0; j < 3; ++j) tet[j] = intmat(kTetFace[k - 1][j], t);
      // A face that holds ip would make a flat tetrahedron with it.
      if (tet[0] == ip || tet[1] == ip || tet[2] == ip) continue;
      tet[3] = ip;
      double v6 = 0.0, h2 = -1.0;
      int flag = 0, nneg = 0;
      voltetloc3_(1, 1, Cols<const int>(tet, 4), coord, Vec1<double>(&v6), flag, nneg, h2, 0.0);
      // The negated test also refuses a NaN volume.
      if (flag != 0 || !(v6 > 0.0)) {
        ierr = kBlCavInvalid;
        return;
      }
      if (h2 < hemin) hemin = h2;
    }
  }
}
