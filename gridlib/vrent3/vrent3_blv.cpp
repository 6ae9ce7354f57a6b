// The growth directions of the BL nodes: node normals of the current layer, smoothing near concave
// discontinuities and over the whole layer, and the projection that keeps nodes on the
// intersecting surfaces they slide along.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3.hpp"
#include "gridlib/vrent3/vrent3_lines.hpp"
#include "gridlib/vrent3/vrent3_walk.hpp"

namespace {

void normalise(double* v) {
  const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero instead of being divided by its length.
  if (s > 0)
    for (int c = 0; c < 3; ++c) v[c] /= s;
}

// The normalised (1 - w) a + w b into out.
void blend(double w, const double* a, const double* b, double* out) {
  for (int c = 0; c < 3; ++c) out[c] = (1 - w) * a[c] + w * b[c];
  normalise(out);
}

// min(d / scale, 1): 0 at the wall, 1 from the given height on.
double rise(double d, double scale) {
  // Without a positive scale the ramp becomes a step: 0 at the wall and 1 at any height above it.
  if (scale <= 0) return d > 0 ? 1.0 : 0.0;
  return std::min(d / scale, 1.0);
}

}  // namespace

// Removes from the direction of each node on an intersecting surface the part normal to that
// surface. Nodes with a status below level are left alone, so level 0 reaches all nodes with a
// status of 0 or more. A node that belongs to several such faces is projected once per face, in
// face order.
void vrent3_blvprojis(int level, int nbface, int nblnb, const int* iblstat, int* jbfis, const int* iblisibf,
                      const int* idefbn, const int* mprojbn, const int* iblnbinb, const int* inbiblnb,
                      const int* inibf0, double* v, const double* xbl) {
  (void)nblnb;
  (void)idefbn;
  (void)inbiblnb;
  for (int i = 1; i <= nbface; ++i) {
    const int s = iblisibf[i];
    if (s <= 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int node = inibf0[3 * i + k];
      const int b = iblnbinb[node];
      if (b <= 0 || iblstat[b] < level) continue;
      const double* p = xbl + 3 * b;
      // The last face found is the starting point of the search. It is stored back only when the
      // evaluation succeeds; on failure the direction stays as it is.
      int face = jbfis[i];
      double n[3] = {0, 0, 0};
      if (dgeom_eval_bv_at_xyz(&face, s, 1, n, p[0], p[1], p[2]) != 0) continue;
      double* vb = v + 3 * b;
      const double d = vb[0] * n[0] + vb[1] * n[1] + vb[2] * n[2];
      // With direction (0.6, 0, 0.8) and normal (0, 0, 1), this leaves (0.6, 0, 0), which is then
      // scaled to (1, 0, 0).
      for (int c = 0; c < 3; ++c) vb[c] -= d * n[c];
      // On an edge of the surface only the component along the tangent remains, so the node cannot
      // leave the edge sideways.
      if (mprojbn[node] > 0) {
        int edge_face = face;
        double t[3] = {0, 0, 0};
        if (dgeom_eval_tv_at_xyz_edge(&edge_face, s, 1, t, p[0], p[1], p[2]) == 0) {
          const double e = vb[0] * t[0] + vb[1] * t[1] + vb[2] * t[2];
          for (int c = 0; c < 3; ++c) vb[c] = e * t[c];
        }
      }
      // A unit direction again, so that the step along it keeps the law's length.
      normalise(vb);
      jbfis[i] = face;
    }
  }
}

// Computes the directions for the current layer from face normals. The two smoothing routines
// below refine the same bvbl. An error from the node normal stops the loop, leaving later nodes
// with their previous directions.
int vrent3_blv(int level, int nbface, int nblf, int niblis, int nblnb, const int* iblfiblf, const int* iblfiblnb,
               const int* iblstat, int* jbfis, const int* iblisibf, const int* idefbn, const int* mprojbn,
               const int* iblnbinb, const int* iniblf, const int* inbiblnb, const int* inibf0, double* bfvbl,
               double* bfv, double* bvbl, const double* xbl) {
  ug3_bfv(nblf, iniblf, xbl, bfv);
  for (int f = 1; f <= nblf; ++f) {
    const int* n = iniblf + 3 * f;
    // A face's normal is renewed only while all three of its nodes are still at this level.
    // Otherwise bfvbl keeps the last one, so stopped nodes do not disturb their neighbours with a
    // distorted face.
    if (iblstat[n[0]] >= level && iblstat[n[1]] >= level && iblstat[n[2]] >= level)
      for (int c = 0; c < 3; ++c) bfvbl[3 * f + c] = bfv[3 * f + c];
  }
  for (int b = 1; b <= nblnb; ++b) {
    if (iblstat[b] < level || iblfiblnb[b] <= 0) continue;
    int start = iblfiblnb[b];
    const int err = ug3_bv_ls(&start, b, nblf, iblfiblf, iniblf, bvbl + 3 * b, bfvbl, xbl);
    if (err) return err;
  }
  if (niblis > 0)
    vrent3_blvprojis(level, nbface, nblnb, iblstat, jbfis, iblisibf, idefbn, mprojbn, iblnbinb, inbiblnb, inibf0,
                     bvbl, xbl);
  return 0;
}

// Spreads directions outwards from the discontinuities. isliblnb gives the ring of a node; rings 2
// to nslbl are changed in turn, and ring 1 acts as the source that smoothing leaves unaltered.
void vrent3_blvmd(int level, int nbface, int nblf, int niblis, int nblnb, int nslbl, const int* iblfiblf,
                  const int* iblfiblnb, const int* iblstat, int* jbfis, int* jbnis, const int* iblisibf,
                  const int* idefbn, const int* mprojbn, const int* iblnbinb, const int* iniblf, const int* inbiblnb,
                  const int* inibf0, const int* isliblnb, double* bvbl, const double* xbl) {
  if (nslbl == 0) return;
  // Directions are updated in place, so a ring already sees the new values of the ring before it.
  // The repeated passes let changes travel both ways.
  for (int it = 0; it < 4 * nslbl; ++it)
    for (int s = 2; s <= nslbl; ++s) {
      for (int b = 1; b <= nblnb; ++b) {
        if (iblstat[b] != level || isliblnb[b] != s) continue;
        double sum[3] = {0, 0, 0};
        const double* vb = bvbl + 3 * b;
        vrent3l::walk_around(b, iblfiblnb[b], nblf, iblfiblf, iniblf, [&](int, int p, int q) {
          // Each face counts the node twice and its two neighbours once, which damps the change
          // per pass.
          for (int c = 0; c < 3; ++c) sum[c] += bvbl[3 * p + c] + 2 * vb[c] + bvbl[3 * q + c];
        });
        const int i = inbiblnb[b];
        // At a node on a surface the sum lacks the faces beyond it, so its normal part is dropped
        // before scaling.
        if (niblis > 0 && idefbn[i] > 0) {
          const double* x = xbl + 3 * b;
          int face = jbnis[i];
          double n[3] = {0, 0, 0};
          if (dgeom_eval_bv_at_xyz(&face, idefbn[i], 1, n, x[0], x[1], x[2]) == 0) {
            jbnis[i] = face;
            const double d = sum[0] * n[0] + sum[1] * n[1] + sum[2] * n[2];
            for (int c = 0; c < 3; ++c) sum[c] = 2 * (sum[c] - d * n[c]);
          }
        }
        normalise(sum);
        for (int c = 0; c < 3; ++c) bvbl[3 * b + c] = sum[c];
      }
      // Projecting after each ring means the next one averages directions that already lie in the
      // surface.
      if (niblis > 0)
        vrent3_blvprojis(0, nbface, nblnb, iblstat, jbfis, iblisibf, idefbn, mprojbn, iblnbinb, inbiblnb, inibf0,
                         bvbl, xbl);
    }
}

// Smooths directions over the whole layer in bvbl_wk and blends them into bvbl only for nodes
// whose status equals level. Other nodes still take part in the averaging.
void vrent3_blvm(double cblsmaxs, double cblsmaxsd, double cblsmthd, int level, int nbface, int nblf, int niblis,
                 int nblnb, int nblsmth, const int* iblstat, int* jbfis, const int* iblisibf, const int* idefbn,
                 const int* mprojbn, const int* iblnbinb, const int* iniblf, const int* inbiblnb, const int* inibf0,
                 const int* iblsd, double* bvbl, double* bvbl_wk, double* bvbl_prev, const double* df0bl,
                 const double* dbl, const double* xbl) {
  if (nblsmth <= 0) return;
  std::copy(bvbl, bvbl + 3 * (nblnb + 1), bvbl_wk);
  for (int it = 0; it < nblsmth; ++it) {
    // Sums read the previous pass only, so the result does not depend on the order of the faces.
    std::copy(bvbl_wk, bvbl_wk + 3 * (nblnb + 1), bvbl_prev);
    for (int f = 1; f <= nblf; ++f) {
      const int* n = iniblf + 3 * f;
      double s[3];
      for (int c = 0; c < 3; ++c) s[c] = bvbl_prev[3 * n[0] + c] + bvbl_prev[3 * n[1] + c] + bvbl_prev[3 * n[2] + c];
      for (int k = 0; k < 3; ++k) {
        // A node on an intersecting surface has faces on one side only, so each counts double to
        // balance its own weight.
        const int times = niblis > 0 && idefbn[inbiblnb[n[k]]] > 0 ? 2 : 1;
        for (int c = 0; c < 3; ++c) bvbl_wk[3 * n[k] + c] += times * s[c];
      }
    }
    if (niblis > 0)
      vrent3_blvprojis(0, nbface, nblnb, iblstat, jbfis, iblisibf, idefbn, mprojbn, iblnbinb, inbiblnb, inibf0,
                       bvbl_wk, xbl);
    for (int j = 1; j <= nblnb; ++j) {
      double* wj = bvbl_wk + 3 * j;
      const double* pj = bvbl_prev + 3 * j;
      // Concave nodes get their old direction back, also undoing the projection just made, yet
      // they keep influencing their neighbours.
      if (iblsd[j] < 0) {
        for (int c = 0; c < 3; ++c) wj[c] = pj[c];
        continue;
      }
      normalise(wj);
      if (iblsd[j] > 0) {
        double out[3];
        // Convex nodes take up smoothing gradually with height. With dbl 0.5, df0bl 0.1, cblsmaxsd
        // 10 and cblsmthd 0.5 the weight is 0.25.
        blend(rise(dbl[j], df0bl[j] * cblsmaxsd) * cblsmthd, pj, wj, out);
        for (int c = 0; c < 3; ++c) wj[c] = out[c];
      }
    }
  }
  for (int j = 1; j <= nblnb; ++j) {
    if (iblstat[j] != level) continue;
    double out[3];
    // At the wall the unsmoothed direction is kept; the smoothed one takes over fully at height
    // df0bl times cblsmaxs.
    blend(rise(dbl[j], df0bl[j] * cblsmaxs), bvbl + 3 * j, bvbl_wk + 3 * j, out);
    for (int c = 0; c < 3; ++c) bvbl[3 * j + c] = out[c];
  }
  // Blending can tilt a direction off its surface again, so a last projection follows.
  if (niblis > 0)
    vrent3_blvprojis(0, nbface, nblnb, iblstat, jbfis, iblisibf, idefbn, mprojbn, iblnbinb, inbiblnb, inibf0, bvbl,
                     xbl);
}
