/*
 * Computes distances from the points of a background mesh to a surface or a line, and recovers the
 * gradient of a field on a surface mesh. Both distance fields grow from seeds: points near the
 * target are localised by a walk, then a heap spreads the front, a popped point lending its
 * closest triangle or edge as the start of its neighbours' walks. Line walks rely on a fresh stamp
 * from the shared counter to end. One composite routine chains the line distance, its gradient and
 * the inversion of that gradient; the last two helpers fill start triangles.
 */
#include "metric/am_impdist.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "metric/am_frontheap.hpp"
#include "metric/am_walldist.hpp"
#include "support/kprint.hpp"

namespace {

// Start value of a walk's best distance: a line candidate must be smaller to be taken, and a line
// walk that finds none returns it with edge 0.
constexpr double kWalkStart = 1e25;

// The localisation of p on the surface from triangle `germ` (left where the walk ended): true with
// the distance, local coordinates and triangle reached when the walk succeeded.
bool locate(const LocSurface& s, StampCounter& counter, Vec1<int> fstamp, const double* p, int& germ, double& d,
            double* w, int& found) {
  double q[3];
  // ierr and found are preset to failure, so a return of distsurf_ that sets neither is not taken
  // for a hit.
  int ierr = 1;
  found = 0;
  d = kWalkStart;
  distsurf_(s, counter, fstamp, germ, p, d, w, q, found, ierr);
  return ierr == 0 && found > 0;
}

// The walk along the line from `edge` (see distline0_): best distance, edge, vertex, weights, foot.
struct LineFoot {
  double dist = kWalkStart;
  int edge = 0, vert = 0;
  double w[2] = {0, 0}, q[3] = {0, 0, 0};
};

// Follows the line from the start edge towards p. iend names the end beyond which p projects, and
// the walk moves to the neighbour across it: if edge 1 answers 2, the next edge is ledge(4, 1). An
// answer of 0 means that the foot lies inside, and the walk stops. The search is local, so the
// result depends on the start edge.
void walk_line(Cols<const double> coorl, Cols<const int> ledge, StampCounter& counter, Vec1<int> estamp,
               const double* p, int edge, int idebug, LineFoot& best) {
  const int st = counter.fresh();
  int prev = 0;
  int e = edge;
  while (e > 0) {
    // Ends the walk on a closed line, or when two edges send it back to each other.
    if (estamp[e] == st) break;
    estamp[e] = st;
    const int ends[2] = {ledge(1, e), ledge(2, e)};
    double d = 0, w[2] = {0, 0}, q[3];
    int ans = 0, iend = 0;
    isinedge2loc_(3, 0, coorl.data(), ends, p, d, w, q, ans, iend);
    const double* a = coorl.col(ends[0]);
    const double* b = coorl.col(ends[1]);
    const bool zero = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    if (idebug == 1) {
      kprint(" checking edge ", ends[0], ends[1]);
      kprint(" dist ", d);
      kprint(" icase ", iend);
    }
    if (zero) {
      // No candidate, and no direction of its own: go on away from the edge the walk came from.
      const int n1 = ledge(3, e), n2 = ledge(4, e);
      // With no edge behind it, a walk that starts on a zero-length edge ends at once with
      // best.edge still 0.
      const int next = prev == 0 ? 0 : (n1 == prev ? n2 : n1);
      prev = e;
      e = next;
      continue;
    }
    // Strict, so on a tie, as at a shared end point, the edge met first is kept.
    if (d < best.dist) {
      best.dist = d;
      best.edge = e;
      best.vert = w[0] > w[1] ? ends[0] : ends[1];
      best.w[0] = w[0], best.w[1] = w[1];
      for (int k = 0; k < 3; ++k) best.q[k] = q[k];
    }
    if (iend == 0) break;
    // When p projects beyond an end of the best edge, that end is the closest vertex and replaces
    // the choice by weights.
    if (best.edge == e) best.vert = ends[iend - 1];
    prev = e;
    e = ledge(iend == 1 ? 3 : 4, e);
  }
}

}  // namespace

// Spreads the surface distance over the vertices of a tetrahedral mesh. The corners of tetrahedron
// base[v] are the seeds for surface vertex v. Vertices the front does not reach keep kFarDistance
// and closest 0; status 1 means that no seed was found.
void impdistsrf_(int npoin, int nelem, int mesup, Cols<const double> coord, Cols<const int> intmat,
                 const LocSurface& s, Vec1<const int> base, StampCounter& counter, Vec1<int> pmark,
                 Vec1<int> fstamp, Vec1<double> dist, Cols<double> loc, Vec1<int> closest, Vec1<int> esup1,
                 Vec1<int> esup2, int& status) {
  status = 0;
  for (int v = 1; v <= npoin; ++v) {
    dist[v] = kFarDistance;
    closest[v] = 0;
    for (int k = 1; k <= 3; ++k) loc(k, v) = 0.0;
  }
  const int st = counter.fresh();
  for (int f = 1; f <= s.nface; ++f) {
    if (s.faces(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = s.faces(k, f);
      // The stamp lets a surface vertex seed once, however many triangles share it.
      if (v < 1 || v > npoin || pmark[v] == st) continue;
      pmark[v] = st;
      const int t = base[v];
      if (t <= 0 || t > nelem) continue;
      for (int j = 1; j <= 4; ++j) {
        const int w = intmat(j, t);
        if (w < 1 || w > npoin) continue;
        double d, bw[3];
        // g restarts at f for each corner, since locate moves it to where its walk ended.
        int found = 0, g = f;
        if (locate(s, counter, fstamp, coord.col(w), g, d, bw, found) && d < dist[w]) {
          dist[w] = d;
          closest[w] = found;
          for (int c = 1; c <= 3; ++c) loc(c, w) = bw[c - 1];
        }
      }
    }
  }
  FrontHeap heap(npoin);
  for (int v = 1; v <= npoin; ++v)
    if (closest[v] != 0) heap.push(v, dist[v]);
  if (heap.empty()) {
    kprint(" no point found ! on backgroud mesh ! ");
    kprint(" please report ");
    status = 1;
    return;
  }
  int nesup = 0;
  fielsup_(4, nelem, 0, npoin + 1, mesup, intmat.col(1), esup1.data(), esup2.data(), nesup);
  while (!heap.empty()) {
    const int p = heap.pop();
    // Carried from one neighbour to the next, because the end of the last walk is a near start for
    // another point close to p. Once it is no longer positive, the remaining neighbours of p are
    // skipped.
    int germ = closest[p];
    // The elements around p are entries esup2[p] + 1 to esup2[p + 1] of esup1.
    for (int r = esup2[p] + 1; r <= esup2[p + 1]; ++r) {
      const int t = esup1[r];
      for (int j = 1; j <= 4; ++j) {
        const int M = intmat(j, t);
        if (M < 1 || M > npoin || !(dist[M] > dist[p]) || germ <= 0) continue;
        double d, bw[3];
        int found = 0;
        // d is measured to the surface, not added up along mesh edges, so it may fall below
        // dist[p], and a vertex improved after its own pop is pushed again. A push needs a strict
        // decrease, which keeps the loop from cycling.
        if (locate(s, counter, fstamp, coord.col(M), germ, d, bw, found) && d < dist[M]) {
          dist[M] = d;
          closest[M] = found;
          for (int c = 1; c <= 3; ++c) loc(c, M) = bw[c - 1];
          heap.push(M, d);
        }
      }
    }
  }
}

// Measures p against triangle f alone, without a walk. f <= 0 returns ierr = 1 with the other
// outputs untouched.
void distsurf0_(Cols<const double> coorf, Cols<const int> faces, Cols<const double> nrm, StampCounter& counter,
                Vec1<int> fstamp, int f, const double* p, double& dist, double* w, double* q, int& found,
                int& ierr) {
  ierr = 1;
  if (f <= 0) return;
  fstamp[f] = counter.fresh();
  found = 0;
  dist = 1e30;
  double d = 0, bw[3], bq[3];
  int inside = 0, icase = 0;
  distface_(3, 0, coorf, faces.col(f), nrm.col(f), p, d, bw, bq, inside, icase);
  // A NaN distance fails this test: ierr still becomes 0, with found = 0 and dist = 1e30, so a
  // caller must look at found as well.
  if (d <= 1e30) {
    dist = d;
    found = f;
    for (int k = 0; k < 3; ++k) w[k] = bw[k], q[k] = bq[k];
  }
  ierr = 0;
}

// Takes the area-weighted mean of the constant triangle gradients around a vertex, working in a
// tangent frame of each live triangle.
void gradrcvysurf_(int npoin, int nface, Cols<const int> faces, Cols<const double> coord, Vec1<const double> field,
                   Cols<double> grad, Vec1<double> weight) {
  for (int v = 1; v <= npoin; ++v) {
    weight[v] = 0.0;
    for (int k = 1; k <= 3; ++k) grad(k, v) = 0.0;
  }
  for (int f = 1; f <= nface; ++f) {
    if (faces(1, f) <= 0) continue;
    const int* tri = faces.col(f);
    double n[3], cen[3], m = 0.0;
    gnorfa2_(0, coord, tri, n, cen, m);
    if (!(m > 0.0)) continue;
    double frame[9];
    frenet3_(n, frame);
    const double* f2 = frame + 3;
    const double* f3 = frame + 6;
    double x[3], y[3], fv[3];
    for (int k = 0; k < 3; ++k) {
      const double* p = coord.col(tri[k]);
      x[k] = p[0] * f2[0] + p[1] * f2[1] + p[2] * f2[2];
      y[k] = p[0] * f3[0] + p[1] * f3[1] + p[2] * f3[2];
      fv[k] = field[tri[k]];
    }
    // The constant gradient times the doubled area, in the tangent frame.
    const double gx = (y[1] - y[2]) * fv[0] + (y[2] - y[0]) * fv[1] + (y[0] - y[1]) * fv[2];
    // For frame coordinates (0,0), (1,0), (0,1) and values 1, 3, 6, gx = -1 + 3 = 2 and gy = -1 +
    // 6 = 5, with doubled area 1. The signs hold for a triangle that turns counter-clockwise in
    // (f2, f3), so the frame must be right-handed about n.
    const double gy = (x[2] - x[1]) * fv[0] + (x[0] - x[2]) * fv[1] + (x[1] - x[0]) * fv[2];
    for (int k = 0; k < 3; ++k) {
      const int v = tri[k];
      // Half of the doubled-area gradient is area times gradient; m is the doubled area, so 0.5 *
      // m is the matching weight.
      for (int c = 1; c <= 3; ++c) grad(c, v) += 0.5 * (gx * f2[c - 1] + gy * f3[c - 1]);
      weight[v] += 0.5 * m;
    }
  }
  // A vertex without weight keeps the zero gradient set at the start.
  for (int v = 1; v <= npoin; ++v)
    if (weight[v] > 0.0)
      for (int k = 1; k <= 3; ++k) grad(k, v) /= weight[v];
}

void distline0_(Cols<const double> coorl, Cols<const int> ledge, StampCounter& counter, Vec1<int> estamp,
                const double* p, int germ, int& closest, int& cvert, double* w, double* q, double& dist, int idebug,
                int& ierr) {
  // Stays 0 even when the walk finds no edge; closest = 0 tells that case, and w and q are then
  // left as they were.
  ierr = 0;
  LineFoot best;
  walk_line(coorl, ledge, counter, estamp, p, germ, idebug, best);
  dist = best.dist;
  closest = best.edge;
  cvert = best.vert;
  if (best.edge > 0) {
    w[0] = best.w[0], w[1] = best.w[1];
    for (int k = 0; k < 3; ++k) q[k] = best.q[k];
  }
}

void impdistlin0_(int npoin, int nface, int mesup, Cols<const double> coord, Cols<const int> faces,
                  Cols<const double> coorl, Vec1<const int> germ, int nedge, Cols<const int> ledge,
                  Vec1<const int> eflag, StampCounter& counter, Vec1<int> pmark, Vec1<int> estamp, Vec1<double> dist,
                  Vec1<int> closest, Vec1<int> esup1, Vec1<int> esup2, int& status) {
  status = 0;
  // Vertices on no live triangle keep distance 0 and closest 0. Since 0 fails dist[M] > dist[p],
  // the front does not enter them.
  for (int v = 1; v <= npoin; ++v) dist[v] = 0.0, closest[v] = 0;
  for (int f = 1; f <= nface; ++f)
    if (faces(1, f) > 0)
      for (int k = 1; k <= 3; ++k) dist[faces(k, f)] = kFarDistance;
  const int st = counter.fresh();
  for (int i = 1; i <= nedge; ++i) {
    if (eflag[i] != 1) continue;
    for (int k = 1; k <= 2; ++k) {
      const int v = ledge(k, i);
      if (v < 1 || v > npoin || pmark[v] == st) continue;
      pmark[v] = st;
      // The three corners of triangle germ[v] are the seeds; their walks start from edge i, which
      // brought v in.
      const int g = germ[v];
      if (g <= 0) continue;
      for (int j = 1; j <= 3; ++j) {
        const int J = faces(j, g);
        LineFoot best;
        walk_line(coorl, ledge, counter, estamp, coord.col(J), i, 0, best);
        if (best.edge > 0 && best.dist < dist[J]) dist[J] = best.dist, closest[J] = best.edge;
      }
    }
  }
  FrontHeap heap(npoin);
  for (int v = 1; v <= npoin; ++v)
    if (closest[v] != 0) heap.push(v, dist[v]);
  kprint(" nhefa ", heap.size(), " npobk ", npoin);
  if (heap.empty()) {
    kprint("  ## WARNING: NO INTERNAL SURFACE POINTS ");
    kprint("  DISCARDING COMPUTING DISTANCE QUALITY  ");
    status = 1;
    return;
  }
  int nesup = 0;
  fielsup1_(3, faces.ld(), nface, 0, npoin + 1, mesup, faces.col(1), esup1.data(), esup2.data(), nesup);
  while (!heap.empty()) {
    const int p = heap.pop();
    // Fixed while the neighbours of p are treated: p itself fails dist[M] > dist[p], so closest[p]
    // cannot change in these loops.
    const int K = closest[p];
    for (int r = esup2[p] + 1; r <= esup2[p + 1]; ++r) {
      const int f = esup1[r];
      for (int j = 1; j <= 3; ++j) {
        const int M = faces(j, f);
        if (M < 1 || M > npoin || !(dist[M] > dist[p])) continue;
        LineFoot best;
        walk_line(coorl, ledge, counter, estamp, coord.col(M), K, 0, best);
        if (best.edge > 0 && best.dist < dist[M]) {
          dist[M] = best.dist;
          closest[M] = best.edge;
          heap.push(M, best.dist);
        }
      }
    }
  }
}

void impdist_complin_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Cols<const double> coorl,
                      Vec1<const int> germ, int nedge, Cols<const int> ledge, Vec1<int> eflag, StampCounter& counter,
                      Vec1<int> pmark, Vec1<int> estamp, Vec1<double> dist, Cols<double> grad, Vec1<int> closest) {
  for (int i = 1; i <= nedge; ++i) eflag[i] = 1;
  const std::size_t nv = std::size_t(std::max(npoin, 0));
  std::vector<int> esup2(nv + 2, 0);
  int nesup = 0;
  // Counting comes first: the total in nesup sizes esup1 and is passed on as its capacity.
  fcntsup1_(3, faces.ld(), nface, 0, npoin + 1, faces.col(1), esup2.data(), nesup);
  // At least one entry, so that data() points to storage even when no triangle is counted.
  std::vector<int> esup1(std::size_t(std::max(nesup, 1)));
  int status = 0;
  impdistlin0_(npoin, nface, nesup, coord, faces, coorl, germ, nedge, ledge, Vec1<const int>(eflag.data()), counter,
               pmark, estamp, dist, closest, Vec1<int>(esup1.data()), Vec1<int>(esup2.data()), status);
  std::vector<double> weight(nv + 1);
  gradrcvysurf_(npoin, nface, faces, coord, Vec1<const double>(dist.data()), grad, Vec1<double>(weight.data()));
  impdist_invgrad_(npoin, grad);
}

// g / |g|^2 keeps the direction and inverts the length: (0,2,0) becomes (0,0.5,0). Its product
// with the old gradient is 1, so a step of t times the new vector changes the linearised field by
// t. A zero gradient stays zero.
void impdist_invgrad_(int npoin, Cols<double> grad) {
  for (int v = 1; v <= npoin; ++v) {
    double* g = grad.col(v);
    const double g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    if (g2 > 0.0)
      for (int k = 0; k < 3; ++k) g[k] /= g2;
  }
}

// A vertex shared by several live triangles keeps the last one; a vertex on none keeps 0, which
// impdistlin0_ passes over when seeding.
void impdist_gerlin_(int npoin, int nface, Cols<const int> faces, Vec1<int> germ) {
  for (int v = 1; v <= npoin; ++v) germ[v] = 0;
  for (int f = 1; f <= nface; ++f)
    if (faces(1, f) > 0)
      for (int k = 1; k <= 3; ++k) germ[faces(k, f)] = f;
}

// Entry 1 of a record is the vertex and entry 6 the start stored for it. With several records for
// one vertex the last wins, even if its entry 6 is 0; vertex numbers outside 1..npoin are ignored.
void impdist_gerbklin_(int npoin, int nrec, Cols<const int> bconi, Vec1<int> germ) {
  for (int v = 1; v <= npoin; ++v) germ[v] = 0;
  for (int r = 1; r <= nrec; ++r) {
    const int v = bconi(1, r);
    if (v >= 1 && v <= npoin) germ[v] = bconi(6, r);
  }
}
