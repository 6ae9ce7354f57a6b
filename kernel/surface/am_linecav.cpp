/*
 * Grows a surface cavity until the fan from the new point to its border follows the surface well
 * enough. Each sweep compares a cavity triangle with the fan triangles on its border edges and
 * adds the neighbour where the fan is worse. The stamp in fstamp tells cavity triangles from
 * outside ones, so it must be set together with each addition to lfac.
 */
#include "kernel/surface/am_linecav.hpp"

#include <algorithm>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {


// The approximation value of triangle v (3 vertices) on surface isurf; `lost` set when a surface
// normal could not be found.
double approximation(const int* v, int isurf, const SrfBoundary& m, const SrfBackground& b, bool& lost) {
  double n[3], n1[3] = {0, 0, 0}, n2[3] = {0, 0, 0}, n3[3] = {0, 0, 0};
  int flag = 0, ierr = 0;
  gnorfaeps_(0, m.coord, v, n, flag);
  getfacenormalp3_(isurf, v, n, m, b, n1, n2, n3, ierr);
  if (ierr != 0) lost = true;
  // The 1.0 caps a dot product that round-off lifts above 1.
  return std::min({1.0, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
}

bool is_line_edge(int u, int v, int nline, Cols<const int> lline) {
  for (int j = 1; j <= nline; ++j) {
    const int a = lline(1, j), c = lline(2, j);
    if ((a == u && c == v) || (a == v && c == u)) return true;
  }
  return false;
}

}  // namespace

void am_linecav_(msh* mesh, double tol, const SrfBoundary& m, Cols<const int> bface, Cols<const int> fsufa,
                 Vec1<const int> lfasu, StampCounter& counter, Vec1<int> fstamp, const SrfBackground& b, int ipnew,
                 int nline, Cols<const int> lline, int mfac, int& nfac, Vec1<int> lfac, int idebug, int& ierr) {
  ierr = 0;
  const int s = counter.fresh();
  for (int j = 1; j <= nfac; ++j)
    if (lfac[j] > 0) fstamp[lfac[j]] = s;
  auto type_of = [&](int p) {
    // A vertex without a boundary entry counts as a surface point, so its edges are never exempt
    // as line edges.
    const int ib = m.lpoib[p];
    return ib > 0 ? m.bconi(4, ib) : 2;
  };
  bool lost = false;
  int first = 1;
  for (int sweep = 0; sweep < kLineCavSweeps; ++sweep) {
    // Triangles added during this sweep wait for the next one.
    const int last = nfac;
    for (int j = first; j <= last; ++j) {
      const int f = lfac[j];
      if (f <= 0 || fstamp[f] != s) continue;
      double a0 = 0.0;
      bool measured = false;
      for (int k = 1; k <= 3; ++k) {
        const int g = fsufa(k, f);
        if (g > 0 && fstamp[g] == s) continue;
        const int u = bface(kTriEdge[k - 1][0], f), v = bface(kTriEdge[k - 1][1], f);
        if (type_of(u) < 2 && type_of(v) < 2 && is_line_edge(u, v, nline, lline)) continue;
        if (u == ipnew || v == ipnew) continue;
        const int isurf = lfasu[f];
        if (!measured) {
          a0 = approximation(bface.col(f), isurf, m, b, lost);
          measured = true;
        }
        const int fan[3] = {u, v, ipnew};
        const double a1 = approximation(fan, isurf, m, b, lost);
        if (idebug == 1) {
          kprint(" --- face ", u, v, ipnew);
          kprint(" dot0,dot,restart = ", a0, a1, sweep);
        }
        // Truncated hundredths are compared: 0.985 against 0.981 gives 98 and 98, no growth;
        // against 0.969 it gives 98 and 96, and the neighbour joins if 0.969 is below tol.
        if (!(int(100.0 * a0) > int(100.0 * a1) && a1 < tol)) continue;
        if (g <= 0) {
          ierr = 2;
          return;
        }
        if (isridge_(mesh, m.bconi.ld(), m.lpoib, m.bconi, u, v) != 0) {
          ierr = 3;
          return;
        }
        if (nfac + 1 > mfac) {
          ierr = 1;
          return;
        }
        // Stamped at once, so another cavity triangle cannot add it twice.
        fstamp[g] = s;
        lfac[++nfac] = g;
      }
    }
    if (nfac == last) {
      ierr = lost ? 1 : 0;
      return;
    }
    first = last + 1;
  }
  ierr = 5;
}
