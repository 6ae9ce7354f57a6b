// Surface IDs split at sharp edges and flag changes, and the groups of BL-intersecting or fixed
// faces.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

void ug3_idibf(int mmsg, int embedded_type, int nbface, const int* ibcibf, const int* ibfibf, int* idibf,
               double angle, const int* inibf, int* list, const double* x) {
  if (embedded_type == 0 || !idibf || nbface < 1) return;
  int idmin = idibf[1], idmax = idibf[1], bcmin = 0, bcmax = 0;
  for (int f = 1; f <= nbface; ++f) {
    idmin = std::min(idmin, idibf[f]);
    idmax = std::max(idmax, idibf[f]);
  }
  if (ibcibf) {
    bcmin = bcmax = ibcibf[1];
    for (int f = 1; f <= nbface; ++f) {
      bcmin = std::min(bcmin, ibcibf[f]);
      bcmax = std::max(bcmax, ibcibf[f]);
    }
  }
  if (idmin != idmax) return;
  if (idmin == 0) std::fill(idibf + 1, idibf + nbface + 1, 1);
  if (angle == 0 && bcmin == bcmax) return;
  double c = std::cos(angle * (std::atan(1.0) / 45.0));
  const double cc = c * std::fabs(c);
  std::fill(idibf + 1, idibf + nbface + 1, 0);
  auto flag = [ibcibf](int f) { return ibcibf ? ibcibf[f] : 0; };
  int count = 0;
  for (int seed = 1; seed <= nbface; ++seed) {
    if (idibf[seed]) continue;
    idibf[seed] = ++count;
    int head = 0, tail = 0;
    list[++tail] = seed;
    while (head < tail) {
      int f = list[++head];
      for (int k = 0; k < 3; ++k) {
        int g = ibfibf[3 * f + k];
        if (g <= 0 || idibf[g] || flag(g) != flag(seed)) continue;
        int a = inibf[3 * f + (k + 1) % 3], d = inibf[3 * f + (k + 2) % 3];
        ug3::V3 pp = ug3::node(x, inibf[3 * f + k]), pa = ug3::node(x, a), pd = ug3::node(x, d);
        int q = 0;
        for (int v = 0; v < 3; ++v)
          if (inibf[3 * g + v] != a && inibf[3 * g + v] != d) q = inibf[3 * g + v];
        ug3::V3 n1 = ug3::cross(pa - pp, pd - pp), n2 = ug3::cross(ug3::node(x, q) - pa, pd - pa);
        double dd = ug3::dot(n1, n2);
        if (dd * std::fabs(dd) + cc * ug3::norm2(n1) * ug3::norm2(n2) <= 0) continue;
        idibf[g] = count;
        list[++tail] = g;
      }
    }
  }
  if (mmsg == 2) ug3::message("Boundary ID        : IDs               =%10i", count);
}

void ug3_iblisibf(int mode, int nbface, int* ngroup, const int* ibcibf, const int* ibfibf, const int* idibf,
                  int* list, int* iblisibf) {
  std::fill(iblisibf + 1, iblisibf + std::max(nbface, 0) + 1, 0);
  auto qualifies = [&](int f) { return mode == 1 ? ug3_bl_intersecting_flag(ibcibf[f]) : ibcibf[f] == 7; };
  int count = 0;
  for (int seed = 1; seed <= nbface; ++seed) {
    if (iblisibf[seed] || !qualifies(seed)) continue;
    iblisibf[seed] = ++count;
    int head = 0, tail = 0;
    list[++tail] = seed;
    while (head < tail) {
      int f = list[++head];
      for (int k = 0; k < 3; ++k) {
        int g = ibfibf[3 * f + k];
        if (g <= 0 || iblisibf[g] || !qualifies(g) || (idibf && idibf[g] != idibf[seed])) continue;
        iblisibf[g] = count;
        list[++tail] = g;
      }
    }
  }
  *ngroup = count;
  if (mode == 1)
    for (int f = 1; f <= nbface; ++f)
      if (ug3_bl_generating_flag(ibcibf[f])) iblisibf[f] = -1;
}
