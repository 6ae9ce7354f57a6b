#include "kernel/legacy/am_movie.hpp"

#include <algorithm>

#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/kprint.hpp"

namespace {

// The crossed edges of the marked live elements; false when medge was too small. While it is built,
// ledge(1, e) is the next edge of the same smaller vertex and ledge(2, e) the larger vertex; at the
// end ledge(1, e) becomes the smaller vertex, also after an overflow (the list then stops at medge).
bool crossed_edges(int npoin, int nelem, int medge, int& nedge, Vec1<const double> fplane, Cols<const int> intmat,
                   Vec1<const int> mark, Cols<int> eledge, Cols<int> ledge, Vec1<int> head) {
  bool full = false;
  for (int e = 1; e <= nelem && !full; ++e) {
    if (intmat(1, e) <= 0 || mark[e] != 1) continue;
    for (int k = 0; k < 6 && !full; ++k) {
      int p = intmat(kTetEdgeOther[k][0], e), q = intmat(kTetEdgeOther[k][1], e);
      if (!(fplane[p] * fplane[q] < 0.0)) continue;
      if (p > q) std::swap(p, q);
      int g = head[p];
      while (g != 0 && ledge(2, g) != q) g = ledge(1, g);
      if (g == 0) {
        if (nedge >= medge) {
          kprint("  ## ERROR: GETEDGE3_EL: INCREASE MEDGE ", medge);
          full = true;
          break;
        }
        g = ++nedge;
        ledge(1, g) = head[p];
        ledge(2, g) = q;
        head[p] = g;
      }
      eledge(k + 1, e) = e;
    }
  }
  for (int p = 1; p <= npoin; ++p)
    for (int g = head[p]; g != 0;) {
      const int next = ledge(1, g);
      ledge(1, g) = p;
      g = next;
    }
  return !full;
}

}  // namespace

void capplan_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat, Vec1<int> mark,
              Cols<int> eledge, Vec1<double> fplane, const double* plane, int medge, int& nedge, Cols<int> ledge,
              Vec1<int> head, int memcap) {
  for (int p = 1; p <= npoin; ++p) {
    const double* x = coord.col(p);
    fplane[p] = ((plane[0] * x[0] + plane[3]) + plane[1] * x[1]) + plane[2] * x[2];
  }
  for (int e = 1; e <= nelem; ++e) {
    mark[e] = 0;
    if (intmat(1, e) <= 0) continue;
    int npos = 0, nneg = 0;
    for (int i = 1; i <= 4; ++i) (fplane[intmat(i, e)] > 0.0 ? npos : nneg)++;
    mark[e] = npos > 0 && nneg > 0 ? 1 : 0;
  }
  nedge = 0;
  ifilvc_(npoin, head.data(), 0);
  crossed_edges(npoin, nelem, medge, nedge, fplane, intmat, mark, eledge, ledge, head);
  if (nedge > memcap) kline("  ## ERROR: AM_CAPLA: NOT ENOUGH MEMORY ");
}

void edgelem_(int npoin, int nelem, int medge, int& nedge, Vec1<const double> fplane, Cols<const int> intmat,
              Vec1<const int> mark, Cols<int> eledge, Cols<int> ledge, Vec1<int> head, int& status) {
  status = 0;
  nedge = 0;
  ifilvc_(npoin, head.data(), 0);
  if (!crossed_edges(npoin, nelem, medge, nedge, fplane, intmat, mark, eledge, ledge, head)) status = 1;
}
