/*
 * Rates tetrahedra by how small they are against the length scale held at their vertices. Both
 * entry points hand a range to small_range, which treats each live tetrahedron as plain or
 * stretched, maps the stretched ones into a space where the length scale is 1, and lets small_of
 * compute volume and rating. An unusable length record ends the run through stop_gen_.
 */
#include "kernel/swap/am_remrksmal.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/swap/am_swapqual.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

void small_stop_lines(const char* first, int e, const int* ip) {
  kline(first);
  kprint("   ie= ", e);
  kprintf("intmat= %12d%12d%12d%12d\n", ip[0], ip[1], ip[2], ip[3]);
}

// Smallness of the tetrahedron of points p[0..3] over the length scale h; V6 into v6.
double small_of(const double (*p)[3], double h, double qinv, double& v6) {
  double e[6][3];
  const int ends[6][2] = {{1, 0}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {3, 2}};
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 3; ++j) e[k][j] = p[ends[k][0]][j] - p[ends[k][1]][j];
  double w[3];
  crosprd_(w, e[0], e[1]);
  // e[0], e[1] and e[2] all start at P1, so this is six times the signed volume; a flat or
  // inverted tetrahedron leaves on the next line, before any root or division.
  v6 = dot3(w, e[2]);
  if (v6 <= 0.0) return qinv;
  double l2 = 1e300;
  for (auto& x : e) l2 = std::min(l2, dot3(x, x));
  // Faces (P1, P2, P3), (P1, P3, P4), (P2, P3, P4), (P1, P2, P4).
  double a2 = 1e300;
  crosprd_(w, e[0], e[3]);
  a2 = std::min(a2, dot3(w, w));
  crosprd_(w, e[1], e[5]);
  a2 = std::min(a2, dot3(w, w));
  crosprd_(w, e[3], e[4]);
  a2 = std::min(a2, dot3(w, w));
  crosprd_(w, e[0], e[2]);
  a2 = std::min(a2, dot3(w, w));
  // For unit legs along the axes the shortest edge, the least doubled face area and v6 are all 1;
  // with h = 2 the ratios are 1/2, 1/4 and 1/8, and 1/8 is returned.
  return std::min(std::sqrt(l2) / h, std::min(std::sqrt(a2) / (h * h), v6 / (h * h * h)));
}

void small_range(int ldc, int lde, int lds, int ibeg, int iend, const int* intmat, const double* coord,
                 const double* vstre, double qinv, double* vol, double* small) {
  if (iend < ibeg) return;
  if (lds < 13) {
    kprint(" error in lremrksmal_p: lds= ", lds);
    kline(" the stretching array holds no length scale ==> stopped");
    stop_gen_();
  }
  const Cols<const int> tm(intmat, lde);
  const Cols<const double> xyz(coord, ldc), vs(vstre, lds);
  for (int pass = 0; pass < 2; ++pass)
    for (int e = ibeg; e <= iend; ++e) {
      const int* ip = tm.col(e);
      if (ip[0] <= 0) continue;
      double smax = vs(11, ip[0]), h = vs(10, ip[0]);
      for (int i = 1; i < 4; ++i) {
        smax = std::max(smax, vs(11, ip[i]));
        h = std::min(h, vs(10, ip[i]));
      }
      const bool stretched = std::fabs(smax - 1.0) > 0.1;
      // Each live tetrahedron is rated in one pass only: a largest factor of 1.05 puts it in the
      // first, 1.3 in the second.
      if (stretched != (pass == 1)) continue;
      double p[4][3];
      if (!stretched) {
        if (!(h > 0.0)) {
          small_stop_lines(" error in lremrksmal_p: smallest length scale not positive:", e, ip);
          kprint("h= ", h);
          kline(" ==> stopped");
          stop_gen_();
        }
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 3; ++j) p[i][j] = xyz(j + 1, ip[i]);
        small[e - 1] = small_of(p, h, qinv, vol[e - 1]);
        continue;
      }
      double u[13];
      locelstr_(0, lds, 0, ip, vstre, u);
      // These three are the divisors of the mapping below, so they are checked first.
      if (u[9] < 1e-12 || u[10] < 1e-12 || u[11] < 1e-12) {
        small_stop_lines(" error in lremrksmal_p after locelstr:", e, ip);
        kprint("ustre= ", u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12]);
        kline(" ==> stopped");
        stop_gen_();
      }
      const double* p1 = xyz.col(ip[0]);
      p[0][0] = p[0][1] = p[0][2] = 0.0;
      for (int i = 1; i < 4; ++i) {
        double v[3];
        for (int j = 0; j < 3; ++j) v[j] = xyz(j + 1, ip[i]) - p1[j];
        // With u[9] = 0.5 and u[10] = 4, an offset of 2 along the first axis maps to 1; the third
        // axis is divided by u[9] alone, so there the same offset maps to 4.
        p[i][0] = dot3(v, u) / (u[9] * u[10]);
        p[i][1] = dot3(v, u + 3) / (u[9] * u[11]);
        p[i][2] = dot3(v, u + 6) / u[9];
      }
      // The mapping has already divided by the length scale, so h is 1 and the volume stored is
      // that of the mapped points, not of the real tetrahedron.
      small[e - 1] = small_of(p, 1.0, qinv, vol[e - 1]);
    }
}

}  // namespace

void lremrksmal_(int ldc, int lde, int lds, int, int n, const int* intmat, const double* coord, const double* vstre,
                 double* vol, double* small, int nblock) {
  // With nblock below 1 nothing is rated and both output arrays stay as they were.
  for (int k = 1; k <= nblock; ++k) {
    int ibeg = 0, iend = 0;
    isoqualblock_(n, nblock, k, ibeg, iend);
    small_range(ldc, lde, lds, ibeg, iend, intmat, coord, vstre, 1e-12, vol, small);
  }
}

void lremrksmal_p_(int ldc, int lde, int lds, int, int, int ibeg, int iend, const int* intmat, const double* coord,
                   const double* vstre, double qinv, double* vol, double* small) {
  small_range(ldc, lde, lds, ibeg, iend, intmat, coord, vstre, qinv, vol, small);
}
