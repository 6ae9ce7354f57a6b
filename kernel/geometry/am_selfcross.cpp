#include "kernel/geometry/am_selfcross.hpp"

#include "kernel/geometry/am_crossing.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/locate/am_octreefa.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <cfloat>

void rmimxv1_(int ndimn, int n, double* vmin, double* vmax, const double* v) {
  for (int k = 0; k < ndimn; ++k) vmin[k] = DBL_MAX, vmax[k] = -DBL_MAX;
  const Cols<const double> x(v, ndimn);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= ndimn; ++k) {
      vmin[k - 1] = std::min(vmin[k - 1], x(k, i));
      vmax[k - 1] = std::max(vmax[k - 1], x(k, i));
    }
}

namespace {

// Does an edge of face a cross face b (edges (1,2), (2,3), (3,1))?
bool edge_through(const Cols<const int>& fa, const Cols<const double>& x, int a, int b) {
  static constexpr int kEdge[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  for (const auto& e : kEdge) {
    int icross = 0;
    double t = 0.0;
    csd_volcros_(x.col(fa(1, b)), x.col(fa(2, b)), x.col(fa(3, b)), x.col(fa(e[0], a)), x.col(fa(e[1], a)), 0, icross,
                 t);
    if (icross == 1) return true;
  }
  return false;
}

}  // namespace

void slfintrsctfa_(int ndimn, int ldfac, int ldoct, int ldbox, int ldbfa, int mocta, int mcloo, int mclof, int nface,
                   int npoin, const int* faces, double* coord, int& nfacr, int* lcros, int* locfa, int* lcloo,
                   int* lclof, int* lcomp, int* lflag, double* boxoc, double* boxfa, int& ierro) {
  ierro = 0;
  for (int f = 0; f < nface; ++f) lcros[f] = 0;
  double shift[3] = {0, 0, 0}, scale = 1.0;
  scacof_(ndimn, npoin, coord, shift, scale);
  bounbxfa_(ndimn, ldfac, ldbfa, 0, nface, faces, coord, 0.1, boxfa);
  for (int f = 0; f < nface; ++f) lflag[f] = 1;
  kprint(" calling ocfapr");
  int nocta = 0, jerr = 0;
  ocfapr_(ndimn, ldbfa, ldoct, ldbox, mocta, 0, nocta, nface, locfa, lflag, boxfa, boxoc, shift, &scale, 1, jerr);
  const Cols<const int> fa(faces, ldfac);
  const Cols<const double> x(coord, ndimn);
  const Cols<const double> bf(boxfa, ldbfa);
  if (jerr != 0 || ndimn != 3) {
    kprint(" ==> no face-crossing checks");
  } else {
    for (int f = 0; f < nface; ++f) lflag[f] = 0;  // the marks of the repeat filter from here on
    for (int i = 1; i <= nface; ++i) {
      if (i % 50000 == 0) kprint(" now at face nr.: ", i);
      double lo[3], hi[3], h = 0.0;
      for (int k = 0; k < 3; ++k) h = std::max(h, bf(2 * k + 2, i) - bf(2 * k + 1, i));
      h *= 0.5;
      for (int k = 0; k < 3; ++k) {
        const double c = 0.5 * (bf(2 * k + 1, i) + bf(2 * k + 2, i));
        lo[k] = std::clamp(c - h, 0.0, 1.0);
        hi[k] = std::clamp(c + h, 0.0, 1.0);
      }
      int ncloo = 0, err = 0;
      closoc30_(0, ldoct, ldbox, mcloo, ncloo, 0, lcloo, locfa, boxoc, lo, hi, 0, err);
      if (err != 0) {
        kprint(" warning: jerro=1 in slfintrsctfa after closoc30");
        ierro = 1;
        continue;
      }
      if (ncloo == 0) {
        kprint(" warning: ncloo=0 in slfintrsctfa after closoc30");
        continue;
      }
      int nclof = 0;
      transfaoc_(ldoct, mclof, nclof, 0, ncloo, lclof, locfa, lcloo, err);
      if (err != 0) {
        kprint(" warning: jerro=1 in slfintrsctfa after transfaoc");
        ierro = 1;
        continue;
      }
      if (nclof == 0) {
        kprint(" warning: nclof=0 in slfintrsctfa after transfaoc");
        continue;
      }
      filtddfa_(0, nclof, 0, lclof, lflag);
      if (nclof > 0) filfaneigfa_(ldfac, 0, 0, nclof, i, faces, lclof, lcomp);
      if (nclof > 0) filfabbox_(ndimn, ldbfa, 0, nclof, lclof, lcomp, boxfa, lo, hi);
      for (int c = 0; c < nclof; ++c) {
        const int j = lclof[c];
        if (edge_through(fa, x, j, i) || edge_through(fa, x, i, j)) {
          lcros[i - 1] = j;
          lcros[j - 1] = i;
        }
      }
    }
  }
  trabco_(ndimn, npoin, coord, shift, scale);
  nfacr = 0;
  for (int f = 0; f < nface; ++f) nfacr += lcros[f] != 0 ? 1 : 0;
  kprintf("  exiting  slfintrsctfa: nface,nfacr= %10d%10d\n", nface, nfacr);
}
