#include "kernel/surface/am_srfgeoapp.hpp"

#include <algorithm>
#include <memory>

#include "kernel/geometry/am_normal.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

double am_rprtgeoapp_(int nface, Cols<const int> bface, Vec1<const int> lfasu, int ns, Vec1<const int> surflags,
                      const SrfBoundary& m, const SrfBackground& back, int* worst) {
  // Each vertex is asked once for each of its triangles: a background without a memo of its
  // searches has one for the report (the background does not change meanwhile).
  std::unique_ptr<SrfNormalCache> memo;
  SrfBackground b = back;
  if (b.normals == nullptr) {
    memo = std::make_unique<SrfNormalCache>(b.npoib);
    b.normals = memo.get();
  }
  double cmin = 1.0;
  int tworst = 0, unchecked = 0;
  for (int t = 1; t <= nface; ++t) {
    if (bface(1, t) <= 0) continue;
    const int s = lfasu[t];
    if (!(ns <= 0 || s > ns || surflags[s] > 0)) continue;
    const int* v = bface.col(t);
    double n[3];
    int flag = 0;
    gnorfaeps_(0, m.coord, v, n, flag);
    if (m.lpoib[v[0]] <= 0 || m.lpoib[v[1]] <= 0 || m.lpoib[v[2]] <= 0) {
      kprint(" ** internal error: invalid surface points !  ");
      kprint(" FACE  ", t, "=", v[0], v[1], v[2], v[3]);
      kprint(" LPOIB ", m.lpoib[v[0]], m.lpoib[v[1]], m.lpoib[v[2]]);
      vardoa_internalexit_();
    }
    double n1[3], n2[3], n3[3];
    int ierr = 0;
    getfacenormalp3_(s, v, n, m, b, n1, n2, n3, ierr);
    if (ierr != 0) {
      // A vertex without a background normal: the triangle is left unmeasured.
      ++unchecked;
      continue;
    }
    auto dot = [&](const double* a) { return n[0] * a[0] + n[1] * a[1] + n[2] * a[2]; };
    const double c = std::min({1.0, dot(n1), dot(n2), dot(n3)});
    if (c < cmin) tworst = t;
    cmin = std::min(cmin, c);
  }
  kprint("  ");
  kprint("  -- Geometric deviation  ", cmin);
  if (tworst > 0) kprint("     for face ", tworst, "=", bface(1, tworst), bface(2, tworst), bface(3, tworst));
  kprint(unchecked, " un-checked face ");
  if (worst) *worst = tworst;
  return cmin;
}
