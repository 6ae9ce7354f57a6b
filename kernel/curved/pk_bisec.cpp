// Bisector directions at a point on the boundary of a curved cavity.
#include "kernel/curved/pk_bisec.hpp"

#include <cmath>
#include <vector>

#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_surloc.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

constexpr double kAligned = 1e-12;  // squared length of a bisector below which the edges are aligned
constexpr double kOutside = 1e-12;  // distance to the mesh beyond which a probe is outside

// The whole curved mesh as a two-dimensional P2 mesh (the live triangles).
void dump_mesh(const char* name, const P2CavMesh& m) {
  std::vector<int> t, h, r;
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      t.push_back(m.bface(k, f));
      h.push_back(m.bfaho(k, f));
    }
    r.push_back(m.lfasu[f]);
  }
  gmfwrtmshho_(name, 2, 2, m.npoin, 0, int(r.size()), m.coord, Cols<const int>(), Cols<const int>(),
               Vec1<const int>(), Cols<const int>(t.data(), 3), Cols<const int>(h.data(), 3),
               Vec1<const int>(r.data()));
}

// The background must hold a live triangle.
void require_background(const P2Back& back) {
  for (int f = 1; f <= back.surf.nface; ++f)
    if (back.surf.faces(1, f) > 0) return;
  kline(" ## empty backmesh caught by aux_getbissecipins");
  vardoa_internalexit_();
}

// The probe p is inside the curved mesh: localised, and no farther than kOutside from it.
bool inside(const P2CavMesh& m, P2CavWork& w, int germ, const double* p, int iverb) {
  const P2SurfMesh sm{m.npoin, m.nface, m.coord, m.bface, m.fsufa, m.bfaho, m.lfasu};
  int face = germ, ncav = 0, code = 0;
  double coor[3] = {0, 0, 0}, dist = 1e30;
  am_p2surloc2d_(sm, *m.mark, m.fmark, P2CavWork::kMstack, w.stack, P2CavWork::kMcav, ncav, w.cav, p, face, coor,
                 dist, iverb - 1, 0, w.inv, code);
  return code <= 0 && dist <= kOutside;
}

enum class Which { point, node };

// The direction at P between the targets A and B (unit, into dir). Returns false when neither
// perpendicular stays in the mesh (ierro 8).
bool bisect(const P2CavMesh& m, P2CavWork& w, int germ, const double* P, const double* A, const double* B,
            int iverb, Which which, double* dir, int& ierro) {
  const double a[2] = {A[0] - P[0], A[1] - P[1]}, b[2] = {B[0] - P[0], B[1] - P[1]};
  const double la2 = a[0] * a[0] + a[1] * a[1], lb2 = b[0] * b[0] + b[1] * b[1];
  if (la2 <= kCurvedEps || lb2 <= kCurvedEps) {
    kline("!!! an edge proposed by proto_p2etoil2d has 0 length !!!");
    vardoa_internalexit_();
  }
  const double la = std::sqrt(la2), lb = std::sqrt(lb2);
  // the unit points A', B' relative to P, and the bisector
  const double ua[2] = {a[0] / la, a[1] / la}, ub[2] = {b[0] / lb, b[1] / lb};
  const double d[2] = {0.5 * (ua[0] + ub[0]), 0.5 * (ua[1] + ub[1])};
  dir[0] = d[0];
  dir[1] = d[1];
  const double d2 = d[0] * d[0] + d[1] * d[1];
  if (d2 > kAligned) {
    const double n = std::sqrt(d2);
    dir[0] = d[0] / n;
    dir[1] = d[1] / n;
    return true;
  }
  if (iverb >= 1) kline(" case of almost alignment, take orthogonal instead");
  const double t[2] = {-(ub[1] - ua[1]), ub[0] - ua[0]};
  const double s = 0.001 * std::fmin(la, lb);
  const double pp[2] = {P[0] + s * t[0], P[1] + s * t[1]}, pm[2] = {P[0] - s * t[0], P[1] - s * t[1]};
  const bool in_plus = inside(m, w, germ, pp, iverb);
  const bool in_minus = inside(m, w, germ, pm, iverb);
  // one perpendicular kept: a success, whatever the last localisation said of the other probe
  ierro = 0;
  bool kept = true;
  double sign = 1.0;
  if (in_plus && in_minus) {
    if (which == Which::point) {
      kline(" ##### !!!! THIS SHOULD NOT HAPPEN -> CHECK aux_getbissecipins (1)");
      dump_mesh("dbgbissec.meshb", m);
    } else {
      kline(" ##### !!!! THIS SHOULD NOT HAPPEN -> CHECK aux_getbissecipins (2)");
    }
    vardoa_internalexit_();
  }
  if (!in_plus && !in_minus) {
    if (iverb >= 1) kline(" -- Couldnt keep ipins + hbissec in cav !!");
    ierro = 8;
    kept = false;
  } else if (!in_plus) {
    sign = -1.0;
  }
  if (iverb >= 1) kline(" -- Only one possible direction possible for bisse0");
  const double n = std::hypot(t[0], t[1]);
  dir[0] = sign * t[0] / n;
  dir[1] = sign * t[1] / n;
  return kept;
}

}  // namespace

void aux_getbissecipins_(const P2CavMesh& m, const P2Back& back, P2CavWork& w, int germ, int nwipo, const int* wipo,
                         int ipins, int iverb, int& ibissec, double* dir, int& ierro) {
  require_background(back);
  if (nwipo <= 0) {
    ierro = 0;
    ibissec = 0;
    return;
  }
  ibissec = 1;
  if (nwipo == 1) {
    if (iverb >= 1) kline("proto_movehonodes case nwipo = 1 not manageable, stop");
    ierro = 9;
    ibissec = 0;  // nothing was computed
    return;
  }
  ierro = 0;
  if (iverb >= 1) {
    kline(" --- Point to start on the boundary of the cavity. ");
    kline("       -> get bissectrix, use for later intersections instead of optim");
  }
  if (!bisect(m, w, germ, m.coord.col(ipins), m.coord.col(wipo[1]), m.coord.col(wipo[3]), iverb, Which::point, dir,
              ierro))
    ibissec = 0;
}

void aux_getbisseccav_(const P2CavMesh& m, const P2Back& back, P2CavWork& w, int germ, int nwipo, int ipins,
                       int ipoho, const int* ftri, Cols<const int> bfacl, Cols<const int> bfahl, int iverb,
                       double* dir, int& ierro) {
  require_background(back);
  if (nwipo == 1) {
    if (iverb >= 1) kline("proto_movehonodes case nwipo = 1 not manageable, stop");
    ierro = 9;
    return;
  }
  ierro = 0;
  if (iverb >= 2) kline(" --- Get edge in bissectrix direction ");
  // in each triangle of the node, the node of the other edge through ipins (slot j: edge (j, j+1))
  int target[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const int f = ftri[i];
    for (int j = 1; j <= 3 && target[i] == 0; ++j) {
      const int node = bfahl(j, f);
      if (node == ipoho) continue;
      if (bfacl(j, f) == ipins || bfacl(j % 3 + 1, f) == ipins) target[i] = node;
    }
    if (target[i] < 1) {
      kprint(" ## aux_getbisseccav: no other edge through ipins in new triangle ", f, ipins);
      vardoa_internalexit_();
    }
  }
  bisect(m, w, germ, m.coord.col(ipins), m.coord.col(target[0]), m.coord.col(target[1]), iverb, Which::node, dir,
         ierro);
}
