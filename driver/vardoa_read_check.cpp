// Surface check of the input: coincident points merged, collapsed and duplicated triangles removed,
// slivers cut, pass after pass until nothing changes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "kernel/geometry/am_testfun.hpp"
#include "support/am_hash.hpp"
#include "support/cols.hpp"

namespace {

// Largest angle of a triangle, in degrees (0 for a triangle with a side of length 0).
double largest_angle(Cols<const double> x, const int32_t* t) {
  double best = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double* a = x.col(t[k]);
    const double* b = x.col(t[(k + 1) % 3]);
    const double* c = x.col(t[(k + 2) % 3]);
    double u[3], v[3], lu = 0, lv = 0, d = 0;
    for (int i = 0; i < 3; ++i) {
      u[i] = b[i] - a[i], v[i] = c[i] - a[i];
      lu += u[i] * u[i], lv += v[i] * v[i], d += u[i] * v[i];
    }
    if (lu <= 0 || lv <= 0) return 0.0;
    best = std::max(best, std::acos(std::clamp(d / std::sqrt(lu * lv), -1.0, 1.0)) * 180.0 / M_PI);
  }
  return best;
}

// Removes the second copy of every triangle given twice (any order); with `lfasu` also sets the
// reference of every live triangle and counts the slivers (an angle above 179 degrees).
void duplicates(msh& m, bool pass, int64_t& dup, int64_t& slivers) {
  dup = slivers = 0;
  HashTable* t = vardoa_NewHashTable(std::max(m.nface, 1), std::max(m.nface, 1));
  vardoa_checkAlloc("surface check table", t);
  Cols<int32_t> bf(m.bface, 4);
  Cols<const double> x(m.coord, 3);
  for (int32_t f = 1; f <= m.nface; ++f) {
    if (bf(1, f) <= 0) continue;
    if (pass) m.lfasu[f - 1] = bf(4, f);
    if (vardoa_HashTabFindTetVoi(t, bf(1, f), bf(2, f), bf(3, f))) {
      ++dup;
      bf(1, f) = 0;
      continue;
    }
    vardoa_AddHashTabTetVoi(t, f, bf(1, f), bf(2, f), bf(3, f), 0);
    if (pass && largest_angle(x, bf.col(f)) > 179.0) ++slivers;
  }
  vardoa_FreeHashTable(t);
}

void info(int64_t merged, int64_t removed, int64_t dup, int64_t slivers, double lmin2) {
  std::printf("  ## INFO: SURFACE CHECKING :  %10d POINTS MERGED %10d FACES REMOVED  %10d DUPLICATED  %10d SLIVERS "
              "REMOVED    MINIMAL SIZE %lg \n",
              int(merged), int(removed), int(dup), int(slivers), std::sqrt(std::fabs(lmin2)));
}

}  // namespace

namespace {

// The triangles removed by the check (first vertex 0) leave the array, the others keep their order.
void squeeze(msh& m) {
  Cols<int32_t> bf(m.bface, 4);
  int32_t n = 0;
  for (int32_t f = 1; f <= m.nface; ++f) {
    if (bf(1, f) <= 0) continue;
    ++n;
    if (n != f) {
      for (int k = 1; k <= 4; ++k) bf(k, n) = bf(k, f);
      m.lfasu[n - 1] = m.lfasu[f - 1];
    }
  }
  m.nface = n;
}

}  // namespace

void vardoa_checksurface(const Parser& o, msh& m) {
  struct Squeeze {
    msh& m;
    ~Squeeze() { squeeze(m); }
  } at_end{m};
  const std::size_t n1 = std::size_t(std::max(m.npoin, 0)) + 1;
  std::vector<int> rep(n1), nref(n1), kref(3 * n1), mark(n1);
  Cols<double> x(m.coord, 3);
  Cols<int> bf(m.bface, 4);
  int nmerge = 0, nremov = 0;
  double lmin2 = 0.0;
  am_remsrfsliver0_(m.npoin, m.nface, x, bf, Vec1<int>(rep.data()), Vec1<int>(nref.data()), Cols<int>(kref.data(), 3),
                    o.checkSurfEps, nmerge, nremov, lmin2);
  int64_t dup = 0, slivers = 0;
  duplicates(m, false, dup, slivers);
  info(nmerge, nremov, dup, 0, lmin2);
  // The passes stop once one changes nothing; a cap keeps a surface that the cuts cannot settle from
  // looping.
  for (int pass = 0; pass < 50; ++pass) {
    int c1 = 0, c2 = 0, ierr = 0;
    am_remsrfsliver1_(m.npoin, m.nface, m.nfamax, x, bf, Vec1<int>(mark.data()), o.checkSurfEps, c1, c2, ierr);
    int merged = 0, removed = 0;
    am_remsrfsliver0_(m.npoin, m.nface, x, bf, Vec1<int>(rep.data()), Vec1<int>(nref.data()),
                      Cols<int>(kref.data(), 3), o.checkSurfEps, merged, removed, lmin2);
    removed += c1 + c2;
    duplicates(m, true, dup, slivers);
    info(merged, removed, dup, slivers, lmin2);
    if (slivers == 0 && merged == 0 && removed == 0) return;
  }
  std::printf("  ## WARNING: VARDO.A: THE SURFACE CHECK STOPPED AFTER 50 PASSES \n");
}

void vardoa_CheckSurf0(Parser* opt, msh* mesh) {
  if (!opt || !mesh) return;
  vardoa_checksurface(*opt, *mesh);
}
