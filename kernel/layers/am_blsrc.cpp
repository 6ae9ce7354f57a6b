/*
 * Derives metrics from surface triangles and combines them with the wall distance to size boundary
 * layers. Each triangle's metric is the one that gives its three edges unit length, and it is
 * handled as a logarithm so that values can be averaged linearly. am_blsrcmetsurf_ averages these
 * logarithms at the vertices after turning each normal onto e_z, and am_setblmet_ interpolates
 * such a field and turns the result to the wall direction. am_hnormetbak_ works on plain metrics
 * instead, and am_bldir_ yields only a direction.
 */
#include "kernel/layers/am_blsrc.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_gauss.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_gradrec.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/uti_vec3.hpp"

namespace {

// The implied metric of triangle (p1, p2, p3) (unit edges): the logs of its eigenvalues and its
// frame (E1, E2, N), and its area; false for a degenerate triangle or a system the solver refuses.
bool implied_log_frame(const double* p1, const double* p2, const double* p3, double* lam, double* frame,
                       double& area) {
  double u[3], v[3], w[3], g[3], t1[3], t2[3], cr[3];
  for (int i = 0; i < 3; ++i) u[i] = p2[i] - p1[i], v[i] = p3[i] - p1[i], w[i] = p3[i] - p2[i];
  crosprd_(cr, u, v);
  area = 0.5 * std::sqrt(dot3(cr, cr));
  const double uu = dot3(u, u);
  // g is uu times the part of v orthogonal to u, which avoids a division before the degeneracy
  // test. For u = (2, 0, 0) and v = (1, 3, 0) it is (0, 12, 0), so t2 becomes (0, 1, 0).
  for (int i = 0; i < 3; ++i) g[i] = uu * v[i] - dot3(u, v) * u[i];
  const double lu = std::sqrt(uu), lg = std::sqrt(dot3(g, g));
  // Negated comparisons let NaN coordinates fail here as well, before any division by the lengths.
  if (!(area > 0) || !(lu > 0) || !(lg > 0)) return false;
  for (int i = 0; i < 3; ++i) t1[i] = u[i] / lu, t2[i] = g[i] / lg;
  // The unknowns are m11, m12 and m22 in the plane basis (t1, t2), with one equation x^2 m11 + 2xy
  // m12 + y^2 m22 = 1 per edge. An equilateral triangle of side 2 gives m11 = m22 = 0.25 and m12 =
  // 0.
  double a[9], b[3] = {1, 1, 1}, m[3];
  const double* edges[3] = {u, v, w};
  for (int r = 0; r < 3; ++r) {
    const double x = dot3(edges[r], t1), y = dot3(edges[r], t2);
    a[r] = x * x, a[3 + r] = 2 * x * y, a[6 + r] = y * y;  // column-major rows (a^2, 2ab, b^2)
  }
  int ierr = 0;
  gauss_(3, a, b, m, ierr);
  if (ierr != 0) return false;
  double ev[2], vec[4];
  // Both eigenvalues must be positive for the logarithms that follow.
  if (eigen2_(m, ev, vec) != 0 || !(ev[0] > 0) || !(ev[1] > 0)) return false;
  lam[0] = std::log(ev[0]), lam[1] = std::log(ev[1]), lam[2] = 0.0;
  for (int i = 0; i < 3; ++i) {
    frame[i] = vec[0] * t1[i] + vec[1] * t2[i];
    frame[3 + i] = vec[2] * t1[i] + vec[3] * t2[i];
  }
  // The normal comes from the two eigenvectors, not from the vertex order, so the frame is
  // right-handed.
  crosprd_(frame + 6, frame, frame + 3);
  return true;
}

// The logarithm of the implied metric in the flat frame (the normal turned onto e_z).
bool flat_log_metric(const double* p1, const double* p2, const double* p3, double* logm, double& area) {
  double lam[3], frame[9];
  if (!implied_log_frame(p1, p2, p3, lam, frame, area)) return false;
  const double ez[3] = {0, 0, 1};
  am_rotmet_(ez, frame + 6, frame, frame);
  // The eigenvalues passed are logarithms, so the rebuilt matrix is the logarithm of the metric
  // and can be summed over triangles.
  getmet3_(lam, frame, logm);
  return true;
}

}  // namespace

void am_blsrcmetsurf_(int, int, int, int npoin, int nfabo, Cols<const double> coord, Cols<const int> bfabo,
                      StampCounter& counter, Vec1<int> tags, Cols<double> blmet) {
  std::vector<double> asum(std::size_t(std::max(npoin, 1)), 0.0);
  for (int p = 1; p <= npoin; ++p)
    for (int k = 1; k <= 6; ++k) blmet(k, p) = 0.0;
  for (int f = 1; f <= nfabo; ++f) {
    if (bfabo(1, f) <= 0) continue;
    double logm[6], area = 0;
    if (!flat_log_metric(coord.col(bfabo(1, f)), coord.col(bfabo(2, f)), coord.col(bfabo(3, f)), logm, area))
      continue;
    for (int k = 1; k <= 3; ++k) {
      const int p = bfabo(k, f);
      // Sums are gathered first and divided later: areas 1 and 3 with entries 2 and 6 give 20,
      // then 20 / 4 = 5.
      for (int c = 1; c <= 6; ++c) blmet(c, p) += area * logm[c - 1];
      asum[std::size_t(p - 1)] += area;
    }
  }
  // The second sweep meets a vertex once per triangle around it. The stamp lets the division
  // happen a single time; without it an area sum of 4 met twice would divide by 16.
  const int c = counter.fresh();
  for (int f = 1; f <= nfabo; ++f) {
    if (bfabo(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int p = bfabo(k, f);
      if (tags[p] == c) continue;
      tags[p] = c;
      const double s = asum[std::size_t(p - 1)];
      // The sum is zero when every triangle around the vertex was refused, and its entries then
      // stay zero.
      if (s > 0)
        for (int j = 1; j <= 6; ++j) blmet(j, p) /= s;
    }
  }
}

int am_bllayerindex_(double d, double h0, double r) {
  // Layers of heights h0, h0 r, h0 r^2 and so on reach d after n of them when r^n = (d (r - 1) +
  // h0) / h0; the division by r takes one off n. With h0 = 1, r = 2 and d = 10 the value is ln 5.5
  // / ln 2 = 2.46, so the index is 2. At d = 0 it is -1 and is raised to 0. h0 must be positive
  // and r above 1, as ln r divides.
  const double x = std::log(((d * (r - 1) + h0) / h0) / r) / std::log(r);
  return std::max(static_cast<int>(x), 0);
}

void am_hnormetbak_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat, Vec1<const double> dist,
                    Cols<double> met, Cols<double> grad, double h0, double r, Cols<const int> baktri,
                    Cols<const double> bakmet, Cols<double> local, Vec1<const int> host, Vec1<double> work) {
  // The gradients of all points are recovered before the loop, which reads one column per point.
  gradrcvy_(0, nelem, npoin, 0, intmat, 0, coord, dist, grad, work);
  for (int i = 1; i <= npoin; ++i) {
    const int t = host[i];
    if (t <= 0) continue;  // never reached: the metric stays as it is
    double* w = local.col(i);
    // Clipping keeps the interpolation inside the triangle: weights (-0.25, 0.25, 1) become (0,
    // 0.2, 0.8).
    for (int k = 0; k < 3; ++k) w[k] = std::max(w[k], 0.0);
    const double s = w[0] + w[1] + w[2];
    if (s > 0)
      for (int k = 0; k < 3; ++k) w[k] /= s;
    else
      w[0] = 1.0, w[1] = w[2] = 0.0;  // every weight clipped: the first vertex's value
    const int ip[3] = {baktri(1, t), baktri(2, t), baktri(3, t)};
    double m[6], ev[3], vec[9];
    interpmet_(3, ip, bakmet, w, m);
    eigen3_(m, ev, vec);
    // The frame turned onto the direction of the gradient: a rotation needs a unit target.
    const double ez[3] = {0, 0, 1};
    const double* g = grad.col(i);
    const double gl = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (gl > 0.0) {
      const double u[3] = {g[0] / gl, g[1] / gl, g[2] / gl};
      am_rotmet_(u, ez, vec, vec);
    }
    const int n = am_bllayerindex_(dist[i], h0, r);
    const double h = h0 * std::pow(r, n);
    // Taking the maximum keeps the size across the layers no larger than the two other sizes. With
    // h0 = 0.1, r = 1.2 and N = 2, h is 0.144 and 1/h^2 about 48.2, so another eigenvalue of 100
    // would win.
    ev[0] = std::max({1.0 / (h * h), ev[1], ev[2]});
    double layer[6], res[6];
    getmet3_(ev, vec, layer);
    int incl = 0;
    // met is replaced only after a successful intersection; otherwise the point keeps its incoming
    // metric.
    if (intermet3_(met.col(i), layer, res, incl) == 0)
      for (int k = 1; k <= 6; ++k) met(k, i) = res[k - 1];
  }
}

void bfacemetlog_(int, int, int, int, int ntri, Cols<const double> coord, Cols<const int> tris, Cols<double> logs,
                  Cols<double> frames, int, int& ierr) {
  ierr = 0;
  for (int f = 1; f <= ntri; ++f) {
    double area = 0;
    const bool ok = implied_log_frame(coord.col(tris(1, f)), coord.col(tris(2, f)), coord.col(tris(3, f)), logs.col(f),
                                      frames.col(f), area);
    ierr = ok ? 0 : 1;
    if (!ok) {
      // The zero frame is what marks a refused triangle, since a valid frame has unit columns.
      // Zero logarithms alone would not, because a triangle with unit sizes has them too.
      for (int k = 1; k <= 3; ++k) logs(k, f) = 0.0;
      for (int k = 1; k <= 9; ++k) frames(k, f) = 0.0;
    }
  }
}

void am_blsrcfrontpoin_() {}
void am_blsrcmetpoin_() {}

void am_setblmet_(const LocSurface& wall, StampCounter& counter, Vec1<int> stamp, Cols<const double> blmet,
                  int& germ, int ip, const double* x, double& dist, int& tri, double* dir, double* met, int& ierr) {
  // The outputs are cleared first so that both failing returns leave defined values.
  dist = -1.0, tri = 0;
  for (int k = 0; k < 3; ++k) dir[k] = 0.0;
  for (int k = 0; k < 6; ++k) met[k] = 0.0;
  if (germ < 1 || germ > wall.nface) {
    kprint(" am_setblmet : invalid germ for ", ip, " ifoge ", germ);
    ierr = 1;
    return;
  }
  ierr = 1;
  int found = 0, lerr = 0;
  double bary[3], foot[3], d = 0;
  am_surloc_(wall, counter, stamp, x, wall.faces(1, germ), 0, germ, found, bary, foot, d, 0, lerr);
  if (lerr != 0 || found < 1) return;
  // The triangle found becomes the germ, so the search for a next point close by starts near its
  // goal.
  germ = found, tri = found, dist = d, ierr = lerr;
  double v[3];
  for (int k = 0; k < 3; ++k) v[k] = x[k] - foot[k];
  const double len = std::sqrt(dot3(v, v));
  for (int k = 0; k < 3; ++k) dir[k] = len > 0 ? v[k] / len : v[k];
  double s = 0;
  for (double& b : bary) s += (b = std::max(b, 0.0));
  double logm[6] = {0, 0, 0, 0, 0, 0};
  for (int j = 0; j < 3; ++j) {
    // If every weight was clipped to zero, the three vertices count equally, unlike
    // am_hnormetbak_, which then takes the first vertex.
    const double w = s > 0 ? bary[j] / s : 1.0 / 3;
    for (int k = 0; k < 6; ++k) logm[k] += w * blmet(k + 1, wall.faces(j + 1, found));
  }
  double ev[3], vec[9];
  eigen3_(logm, ev, vec);
  if (std::fabs(vec[2]) <= 0.01) kprint(std::fabs(vec[2]), std::fabs(vec[5]), std::fabs(vec[8]));
  // The field must still be in logarithmic form here; one already exponentiated would be
  // exponentiated twice. The fixed size 0.1 gives the eigenvalue 100.
  ev[0] = 1.0 / (0.1 * 0.1), ev[1] = std::exp(ev[1]), ev[2] = std::exp(ev[2]);
  const double ez[3] = {0, 0, 1};
  am_rotmet_(dir, ez, vec, vec);
  getmet3_(ev, vec, met);
}

void am_bldir_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const double> bconr, Cols<const double> bcoord,
               Cols<const int> btets, Vec1<const int> host, Cols<const double> dirbk, int ip, double* dir) {
  // A nonzero entry is the point's index in bconr and takes precedence, so host is not read for
  // boundary points.
  const int p = lpoib[ip];
  if (p != 0) {
    for (int k = 0; k < 3; ++k) dir[k] = bconr(3 + k, p);
    return;
  }
  for (int k = 0; k < 3; ++k) dir[k] = 0.0;
  const int t = host[ip];
  if (t <= 0) {
    kprint(" invalid back ", ip);
    return;
  }
  const int verts[4] = {btets(1, t), btets(2, t), btets(3, t), btets(4, t)};
  double w[4];
  int nneg = 0, neg[4];
  isinbaktet_(coord.col(ip), bcoord, verts, w, nneg, neg);
  double s = 0;
  // Absolute values give a blend without extrapolation when the point lies outside the
  // tetrahedron: (1.2, -0.2, 0, 0) becomes about (0.857, 0.143, 0, 0). The resulting direction is
  // not rescaled to unit length.
  for (double& x : w) s += (x = std::fabs(x));
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 3; ++k) dir[k] += (s > 0 ? w[j] / s : 0.25) * dirbk(k + 1, verts[j]);
}
