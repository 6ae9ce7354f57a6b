// Set-up check of the edges where an intersecting surface meets the BL surface: columns at an
// included angle above the limit never grow.
#include <cmath>
#include <cstdio>

#include "gridlib/vrent3/vrent3_lines.hpp"

// Looks at each edge shared by an intersecting face and a generating face and compares the angle
// between the two faces with angblisimx, in degrees. When it is too large, the BL nodes at both
// ends of the edge get status 0, so no column starts there. A limit of 0, or a surface without
// intersecting faces, leaves iblstat untouched.
void vrent3_chkblis(int mmsg, int nbface, int* iblstat, const int* iblnbinb, const int* ibcibf, const int* ibfibf,
                    double angblisimx, const int* inibf, const double* x) {
  if (angblisimx == 0) return;
  bool any = false;
  for (int f = 1; f <= nbface && !any; ++f) any = vrent3l::intersecting(ibcibf[f]);
  if (!any) return;
  const double c = std::cos(angblisimx * 3.14159265358979323846 / 180.0);
  auto sub = [x](int i, int j, double* d) {
    for (int k = 0; k < 3; ++k) d[k] = x[3 * i + k] - x[3 * j + k];
  };
  auto cross = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  int count = 0;
  for (int f = 1; f <= nbface; ++f) {
    if (!vrent3l::intersecting(ibcibf[f])) continue;
    for (int k = 0; k < 3; ++k) {
      // The neighbour in slot k lies across the edge opposite node k, so the edge's ends are the
      // other two nodes.
      const int g = ibfibf[3 * f + k];
      if (g <= 0 || !vrent3l::generating(ibcibf[g])) continue;
      const int a = inibf[3 * f + (k + 1) % 3], b = inibf[3 * f + (k + 2) % 3], p = inibf[3 * f + k];
      int d = 0;
      for (int j = 0; j < 3; ++j) {
        const int v = inibf[3 * g + j];
        if (v != a && v != b) d = v;
      }
      // No third node was found in the neighbour, so there is no second plane to measure.
      if (!d) continue;
      double ap[3], bp[3], da[3], ba[3], n1[3], n2[3];
      sub(a, p, ap);
      sub(b, p, bp);
      sub(d, a, da);
      sub(b, a, ba);
      cross(ap, bp, n1);
      cross(da, ba, n2);
      const double q = dot(n1, n2);
      // Comparing signed squares avoids square roots and keeps the sign of the cosine. Faces in
      // one plane have parallel normals and an included angle of 180. For a limit of 120, c is
      // -0.5 and the factor 0.25, so the edge fails once the normals are less than 60 degrees
      // apart.
      const bool fails = dot(n1, da) < 0 || q * std::fabs(q) > -c * std::fabs(c) * dot(n1, n1) * dot(n2, n2);
      if (!fails) continue;
      ++count;
      // A boundary node without a BL number has no column to stop.
      if (iblnbinb[a] > 0) iblstat[iblnbinb[a]] = 0;
      if (iblnbinb[b] > 0) iblstat[iblnbinb[b]] = 0;
    }
  }
  if (mmsg == 2 && count) {
    char line[96];
    std::snprintf(line, sizeof line, "Checking BLIS Faces: Large Included Ang=%10i", count);
    ug_message(line);
  }
}
