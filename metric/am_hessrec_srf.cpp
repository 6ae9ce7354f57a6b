/*
 * Recovers tangential gradients and Hessians on a triangulated surface as area-weighted vertex
 * means. A first loop over the live triangles sums areas and, in mode 1, gradients; invert_weights
 * then turns the area sums into reciprocals and the gradient sums into means; a second loop
 * differentiates the vertex gradients and sums the Hessians, which are scaled at the end. The
 * order matters, since the second loop reads finished gradients and the last scaling needs the
 * reciprocals. Both loops skip the same triangles, so sums and weights match.
 */
#include "metric/am_hessrec_srf.hpp"

#include <cmath>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_subs.hpp"
#include "metric/am_hessrec_sums.hpp"
#include "support/kprint.hpp"

namespace {

// w = a x b; w must not overlap a or b, whose entries are still read after w[0] is written.
void cross(const double* a, const double* b, double* w) {
  w[0] = a[1] * b[2] - a[2] * b[1];
  w[1] = a[2] * b[0] - a[0] * b[2];
  w[2] = a[0] * b[1] - a[1] * b[0];
}

// One live triangle: its points, area and unit normal.
struct Tri {
  // Points into bface, whose storage must stay in place while the Tri is used.
  const int* v;
  double p[9];
  double area = 0.0;
  double nor[3];

  Tri(Cols<const int> bface, Cols<const double> coord, int f) : v(bface.col(f)) {
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) p[3 * k + a] = coord(a + 1, v[k]);
    // A one-column view that starts at triangle f lets airfaloc_ run for index 1 alone and write
    // the area straight into the member.
    airfaloc_(1, 1, Cols<const int>(bface.col(f), bface.ld()), coord, Vec1<double>(&area));
    gnorfa_(0, coord, v, nor);
  }
};

}  // namespace

// Combines the in-plane duals of two edges. For the points (0,0,0), (1,0,0), (0,1,0) and u = (1,
// 3, 6): c = (0,0,1), cc = 1, a = (1,0,0), b = (0,1,0), d1 = 2, d2 = 5 and g = (2,5,0).
void gradsurf_(const double* p, const double* u, double* g) {
  const double e1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
  const double e2[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
  double c[3], a[3], b[3];
  cross(e1, e2, c);
  const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
  // cc is four times the squared area. The negated test also catches NaN, and an overflowed cc is
  // refused too.
  if (!(cc > 0.0) || !std::isfinite(cc)) {
    g[0] = g[1] = g[2] = 0.0;
    return;
  }
  // a = e2 x c and b = c x e1 are the in-plane duals of the edges: a . e1 = b . e2 = |c|^2,
  // a . e2 = b . e1 = 0.
  cross(e2, c, a);
  cross(c, e1, b);
  const double d1 = (u[1] - u[0]) / cc, d2 = (u[2] - u[0]) / cc;
  for (int q = 0; q < 3; ++q) g[q] = d1 * a[q] + d2 * b[q];
}

void hesssurf_(const double* p, const double* /*unused*/, const double* g, double* h) {
  double R[3][3];
  for (int a = 0; a < 3; ++a) {
    const double u[3] = {g[a], g[3 + a], g[6 + a]};
    gradsurf_(p, u, R[a]);
  }
  sympart3(R, h);
}

void det3_(const double* a, double& d) { d = getdet33_(a); }

void hessrcvyl2srf_(int imap, int mode, int np, int nface, Cols<const int> bface, Cols<const double> coord,
                    Vec1<const double> field, Vec1<const int> lpoib, Cols<const int> bconi,
                    Cols<const double> bconr, Cols<double> grad, Cols<double> hess, Vec1<double> weight) {
  const bool recover = mode == 1;
  kprint("  Hessian recovery by L2-Projection ");
  kprint("  (Smooth-shock-recovery)");
  if (mode == 0) kprint("  Using exact gradiant ");
  kprint(imap != 0 ? "  Tangent-plane mapping " : "  No tangent-plane mapping ");
  hessrec::clear_sums(np, grad, hess, weight, recover);
  myflush_(6);
  // The normal of a mapped vertex, else null.
  auto mapped_normal = [&](int v) -> const double* {
    if (imap == 0) return nullptr;
    const int ib = lpoib[v];
    if (ib <= 0 || bconi(4, ib) != 2) return nullptr;
    // Offset 2 is entry 3 of the record, counted from 1.
    return bconr.col(ib) + 2;
  };

  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const Tri t(bface, coord, f);
    if (!(t.area > 0.0)) continue;
    double g[3];
    if (recover) {
      const double u[3] = {field[t.v[0]], field[t.v[1]], field[t.v[2]]};
      gradsurf_(t.p, u, g);
    }
    for (int k = 0; k < 3; ++k) {
      const int v = t.v[k];
      // Summed in the other modes as well, since the Hessian scaling needs it.
      weight[v] += t.area;
      if (!recover) continue;
      double r[3] = {g[0], g[1], g[2]};
      // The normal of the plane to turn into comes first, the one to leave second; the second loop
      // swaps them to bring vertex gradients back.
      if (const double* nv = mapped_normal(v)) am_rotmetvec_(nv, t.nor, g, r);
      double* gv = grad.col(v);
      for (int a = 0; a < 3; ++a) gv[a] += t.area * r[a];
    }
  }
  // Areas 1 and 3 with x gradients 2 and 6 sum to 4 and 20: the weight becomes 0.25 and the
  // gradient 5. The sixteenth isolated vertex prints the closing line and later ones are silent.
  hessrec::invert_weights(np, grad, weight, recover, [](int i, int count) {
    if (count <= 15) {
      kprint("  ## ERROR: HESSRCVYL2SRF: POINT (", i, ")");
      kprint("            IS NOT CONNECTED !");
    } else if (count == 16) {
      kprint("  -- NO MORE ERRORS PRINTED ");
    }
  });

  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const Tri t(bface, coord, f);
    if (!(t.area > 0.0)) continue;
    // Vertex gradients in the triangle's plane, then the rows of their tangential gradient.
    double G[3][3];
    for (int k = 0; k < 3; ++k) {
      const int v = t.v[k];
      const double* gv = grad.col(v);
      for (int a = 0; a < 3; ++a) G[k][a] = gv[a];
      // Gradients from differently tilted vertex planes are brought into one plane before they are
      // differenced; otherwise the tilt of the surface itself would show up as second derivatives.
      if (const double* nv = mapped_normal(v)) am_rotmetvec_(t.nor, nv, gv, G[k]);
    }
    double R[3][3];
    for (int a = 0; a < 3; ++a) {
      const double u[3] = {G[0][a], G[1][a], G[2][a]};
      gradsurf_(t.p, u, R[a]);
    }
    for (int k = 0; k < 3; ++k) {
      const int v = t.v[k];
      double S[3][3];
      const double* nv = mapped_normal(v);
      for (int a = 0; a < 3; ++a) {
        if (nv) {
          am_rotmetvec_(nv, t.nor, R[a], S[a]);
        } else {
          S[a][0] = R[a][0];
          S[a][1] = R[a][1];
          S[a][2] = R[a][2];
        }
      }
      double* h = hess.col(v);
      const double A = t.area;
      h[0] += A * S[0][0];
      // The rows need not form a symmetric matrix, so the two mixed derivatives are averaged.
      h[1] += A * 0.5 * (S[0][1] + S[1][0]);
      h[2] += A * 0.5 * (S[0][2] + S[2][0]);
      h[3] += A * S[1][1];
      h[4] += A * 0.5 * (S[1][2] + S[2][1]);
      h[5] += A * S[2][2];
    }
  }
  hessrec::scale_by_weight(np, hess, weight);
  kprint("  Recovering Gradiants/hessian cpu");
  myflush_(6);
}
