// Grid BC flag rules: valid flags, the neighbours of fixed faces, closed embedded layer-generating
// objects, the inclusion angle of BL-intersecting faces, and groups that touch no layer.
#include <algorithm>
#include <vector>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

bool ug3_valid_bc_flag(int flag) {
  if (flag >= 990) return true;
  switch (flag) {
    case -306: case -305: case -206: case -205: case -106: case -105: case -100: case -6: case -5: case -2:
    case -1: case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 100: case 105: case 106:
      return true;
    default:
      return false;
  }
}

bool ug3_bl_generating_flag(int flag) {
  switch (flag) {
    case -1: case -5: case -6: case -100: case -105: case -106: case -205: case -206: case -305: case -306:
      return true;
    default:
      return false;
  }
}

bool ug3_bl_intersecting_flag(int flag) { return flag == 2 || flag == 4 || flag == -2; }

namespace {

bool embedded_bl_generating(int flag) { return flag == -5 || flag == -6 || flag == -105 || flag == -106; }

bool fixed_neighbour_allowed(int flag) {
  return flag == 0 || flag == 1 || flag == 7 || flag == 100 || flag == -100 || flag == -1;
}

}  // namespace

int ug3_chkbc0(int mark_flag, int nbface, const int* ibcibf, int* ierribf) {
  if (!ibcibf) return 0;
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  bool bad = false;
  for (int f = 1; f <= nbface; ++f) {
    if (ug3_valid_bc_flag(ibcibf[f])) continue;
    if (!mark_flag) return ug3::fail(343, "surface grid BC flags are not all set to valid values");
    ierribf[f] = -1;
    bad = true;
  }
  return bad ? ug3::fail(200307, "surface grid BC flags are not all set to valid values") : 0;
}

int ug3_chkbc(int mark_flag, int nbface, int nbo, const int* ibcibf, const int* ibfibf, const int* iboibf,
              int* ierribf) {
  if (!ibcibf) return 0;
  if (int code = ug3_chkbc0(mark_flag, nbface, ibcibf, ierribf)) return code;
  bool bad = false;
  for (int f = 1; f <= nbface; ++f) {
    if (ibcibf[f] != 7) continue;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g <= 0 || fixed_neighbour_allowed(ibcibf[g])) continue;
      if (!mark_flag) return ug3::fail(342, "fixed surface that intersects BL found adjacent to an invalid grid BC");
      ierribf[f] = ierribf[g] = -1;
      bad = true;
    }
  }
  if (bad) {
    ug3::fail(200305, "fixed surface that intersects BL found adjacent to an invalid grid BC");
    ug_error_message("*** neighbors of fixed surfaces may only be another fixed surface that ***");
    ug_error_message("*** intersects the BL region, a standard solid BL generating surface, or a ***");
    ug_error_message("*** standard solid surface ***");
    return 200305;
  }
  if (!iboibf || nbo < 1) return 0;
  // an object is closed and embedded layer-generating when none of its faces breaks the rule
  std::vector<char> has_faces(nbo + 1, 0), closed(nbo + 1, 1);
  for (int f = 1; f <= nbface; ++f) {
    int o = iboibf[f];
    if (o < 1 || o > nbo) continue;
    has_faces[o] = 1;
    bool ok = embedded_bl_generating(ibcibf[f]);
    for (int k = 0; k < 3 && ok; ++k) {
      int g = ibfibf[3 * f + k];
      ok = g > 0 && iboibf[g] == o && embedded_bl_generating(ibcibf[g]);
    }
    if (!ok) closed[o] = 0;
  }
  bool found = false;
  for (int o = 1; o <= nbo; ++o) {
    if (!has_faces[o] || !closed[o]) continue;
    if (!mark_flag) return ug3::fail(345, "closed embedded transparent BL generating surface found");
    found = true;
  }
  if (!found) return 0;
  for (int f = 1; f <= nbface; ++f) {
    int o = iboibf[f];
    if (o >= 1 && o <= nbo && has_faces[o] && closed[o]) ierribf[f] = -1;
  }
  return ug3::fail(200316, "closed embedded transparent BL generating surface found");
}

int ug3_chkblis(int mark_flag, int embedded_type, int nbface, const int* ibcibf, const int* ibfibf,
                const int* ibfin, double angle, int* ierribf, const int* inibf, const int* jbfin, const double* x) {
  if (embedded_type == 1 || angle == 0 || angle >= 180 || !ibcibf) return 0;
  bool any = false;
  for (int f = 1; f <= nbface && !any; ++f) any = ug3_bl_intersecting_flag(ibcibf[f]);
  if (!any) return 0;
  if (mark_flag) std::fill(ierribf + 1, ierribf + nbface + 1, 0);
  const double s = ug3::ssq_cos(angle);
  auto wider = [s](ug3::V3 n, ug3::V3 m) {
    double d = ug3::dot(n, m);
    return d * std::fabs(d) > -s * ug3::norm2(n) * ug3::norm2(m);
  };
  bool bad = false;
  for (int f = 1; f <= nbface; ++f) {
    if (!ug3_bl_intersecting_flag(ibcibf[f])) continue;
    for (int k = 0; k < 3; ++k) {
      int g = ibfibf[3 * f + k];
      if (g <= 0 || !ug3_bl_generating_flag(ibcibf[g])) continue;
      int a = inibf[3 * f + (k + 1) % 3], d = inibf[3 * f + (k + 2) % 3];
      ug3::V3 pp = ug3::node(x, inibf[3 * f + k]), pa = ug3::node(x, a), pd = ug3::node(x, d);
      ug3::V3 n = ug3::cross(pa - pp, pd - pp);
      int q = 0;
      for (int v = 0; v < 3; ++v)
        if (inibf[3 * g + v] != a && inibf[3 * g + v] != d) q = inibf[3 * g + v];
      ug3::V3 pq = ug3::node(x, q);
      bool fails = ug3::dot(n, pq - pa) < 0 || wider(n, ug3::cross(pq - pa, pd - pa));
      for (int j = jbfin[a]; fails && j < jbfin[a + 1]; ++j) {
        int h = ibfin[j];
        if (h == f || h == g || !embedded_bl_generating(ibcibf[h])) continue;
        for (int v = 0; v < 3 && fails; ++v) {
          int r = inibf[3 * h + v];
          if (r == a || r == d) continue;
          if (!wider(n, ug3::cross(ug3::node(x, r) - pa, pd - pa))) fails = false;
        }
      }
      if (!fails) continue;
      if (!mark_flag) return ug3::fail(310, "surface that intersects BL found with a large included angle");
      ierribf[f] = ierribf[g] = -1;
      bad = true;
    }
  }
  return bad ? ug3::fail(200304, "surface that intersects BL found with a large included angle") : 0;
}

void ug3_chkblisbc(int mode, int nbface, int* ngroup, int nnode, int* ibcibf, int* node_work, const int* iblisibf,
                   const int* inibf, int* irfibf) {
  if (*ngroup == 0) return;
  if (mode == 2 && irfibf)
    for (int f = 1; f <= nbface; ++f)
      if (ibcibf[f] == 7) irfibf[f] = 7;
  std::fill(node_work, node_work + nnode + 1, 0);
  bool any = false;
  for (int f = 1; f <= nbface; ++f) {
    if (!ug3_bl_generating_flag(ibcibf[f])) continue;
    any = true;
    for (int k = 0; k < 3; ++k) node_work[inibf[3 * f + k]] = 1;
  }
  if (!any) return;
  int n = *ngroup;
  std::vector<char> touches(n + 1, 0);
  for (int f = 1; f <= nbface; ++f) {
    int g = iblisibf[f];
    if (g < 1 || g > n) continue;
    for (int k = 0; k < 3; ++k)
      if (node_work[inibf[3 * f + k]]) touches[g] = 1;
  }
  int kept = n;
  for (int g = 1; g <= n; ++g) kept -= !touches[g];
  for (int f = 1; f <= nbface; ++f) {
    int g = iblisibf[f];
    if (g < 1 || g > n || touches[g]) continue;
    if (mode == 1) {
      if (ibcibf[f] == 2) ibcibf[f] = 1;
      else if (ibcibf[f] == 4 || ibcibf[f] == -2) ibcibf[f] = 5;
    } else {
      ibcibf[f] = 1;
    }
  }
  *ngroup = kept;
}
