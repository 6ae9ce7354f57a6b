/*
 * Finds the triangle that hosts a point, with a distance and three vertex weights. One route walks
 * from a start face through the neighbour table, for a batch of points in ficrf3v_ or a single one
 * in ficrf3_. The other scans faces exhaustively, with ficrf3bf_ cutting the range into blocks for
 * ficrf3bf_p_. Both judge a face through evaluate. When no face holds the point, the batch walk
 * projects onto the sides of its last face, while the others fall back on a vertex. Nothing is
 * kept between calls; results go into the caller's arrays.
 */
#include "kernel/locate/am_hostface.hpp"

#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Doubles as the distance reported when no face qualifies and as the half-width of an unrestricted
// search box.
constexpr double kFar = 1e12;
constexpr int kMaxBlocks = 512;
constexpr int kSingleWalkTries = 40;

// One face seen from a point: signed distance s, normalised distance and the weights of the foot.
struct FaceEval {
  // s is the distance times the length of the face normal, so only its sign compares between
  // faces; dist has that length divided out.
  double s = 0, dist = 0, w[3] = {0, 0, 0};
  bool inside = false;
};

FaceEval evaluate(const Cols<const double>& x, const Cols<const int>& fa, int type, int f, const double* p,
                  double sigma, double eps) {
  const double *p1 = x.col(fa(1, f)), *p2 = x.col(fa(2, f)), *p3 = x.col(fa(3, f));
  double a[3], b[3], r[3];
  for (int i = 0; i < 3; ++i) a[i] = p2[i] - p1[i], b[i] = p3[i] - p1[i], r[i] = p[i] - p1[i];
  // Type 1 faces are flattened into the x-z plane and placed at their highest vertex, so the
  // distance is purely vertical. With vertices at y = 1, 2 and 3 and the point at y = 5, the
  // offset is 2.
  if (type == 1) {
    a[1] = b[1] = 0.0;
    r[1] = p[1] - std::max({p1[1], p2[1], p3[1]});
  }
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  FaceEval e;
  e.s = sigma * (n[0] * r[0] + n[1] * r[1] + n[2] * r[2]);
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  const double aa = dot(a, a), bb = dot(b, b), ab = dot(a, b), ra = dot(r, a), rb = dot(r, b);
  // The floor keeps the divisions finite for a degenerate triangle, whose determinant is 0.
  const double det = std::max(aa * bb - ab * ab, eps);
  e.w[1] = (bb * ra - ab * rb) / det;
  e.w[2] = (aa * rb - ab * ra) / det;
  e.w[0] = 1.0 - e.w[1] - e.w[2];
  e.inside = std::min({e.w[0], e.w[1], e.w[2]}) >= 0.0 && std::max({e.w[0], e.w[1], e.w[2]}) <= 1.0;
  e.dist = e.s / std::max(std::sqrt(dot(n, n)), eps);
  return e;
}

// The edge opposite the most negative weight, lowest edge number first within the tolerance.
int next_edge(const double* w, double tol) {
  const double m = std::min({w[0], w[1], w[2]}) + tol;
  return w[0] < m ? 1 : (w[1] < m ? 2 : 3);
}

// Distance to the nearest vertex of face f and the weight 1 there: vertex 1 when strictly nearer than
// both others, else vertex 2 when strictly nearer than both others, else vertex 3. y_only: only the
// y differences count.
double nearest_vertex(const Cols<const double>& x, const Cols<const int>& fa, int f, const double* p, bool y_only,
                      double* fshap) {
  double d2[3];
  for (int k = 0; k < 3; ++k) {
    const double* q = x.col(fa(k + 1, f));
    d2[k] = 0.0;
    for (int i = 0; i < 3; ++i)
      if (!y_only || i == 1) d2[k] += (p[i] - q[i]) * (p[i] - q[i]);
  }
  const int k = (d2[0] < d2[1] && d2[0] < d2[2]) ? 0 : ((d2[1] < d2[0] && d2[1] < d2[2]) ? 1 : 2);
  fshap[0] = fshap[1] = fshap[2] = 0.0;
  fshap[k] = 1.0;
  return std::sqrt(d2[k]);
}

// Projection of p onto the three sides of face f: the distance and the weights of the nearest.
double project_on_sides(const Cols<const double>& x, const Cols<const int>& fa, int type, int f, const double* p,
                        double* fshap) {
  const double* v[3] = {x.col(fa(1, f)), x.col(fa(2, f)), x.col(fa(3, f))};
  double t[3], d2[3];
  for (int s = 0; s < 3; ++s) {  // sides p1p2, p2p3, p3p1
    const double *q = v[s], *q2 = v[(s + 1) % 3];
    double e[3], r[3];
    for (int i = 0; i < 3; ++i) e[i] = q2[i] - q[i], r[i] = p[i] - q[i];
    if (type == 1) r[0] = r[2] = 0.0;
    const double ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    // Clamping keeps the foot on the side, and a side of zero length uses its first vertex.
    t[s] = ee > 0.0 ? std::clamp((r[0] * e[0] + r[1] * e[1] + r[2] * e[2]) / ee, 0.0, 1.0) : 0.0;
    d2[s] = 0.0;
    for (int i = 0; i < 3; ++i) d2[s] += (r[i] - t[s] * e[i]) * (r[i] - t[s] * e[i]);
  }
  if (d2[0] <= d2[1] && d2[0] <= d2[2]) {
    fshap[0] = 1.0 - t[0], fshap[1] = t[0], fshap[2] = 0.0;
  } else if (d2[1] <= d2[0] && d2[1] <= d2[2]) {
    fshap[0] = 0.0, fshap[1] = 1.0 - t[1], fshap[2] = t[1];
  } else {
    // The third side runs from vertex 3 to vertex 1, so t weighs vertex 1: t = 0.25 gives weights
    // 0.25, 0, 0.75.
    fshap[0] = t[2], fshap[1] = 0.0, fshap[2] = 1.0 - t[2];
  }
  return std::sqrt(std::min({d2[0], d2[1], d2[2]}));
}

// Must differ from the kHost codes, and is turned into kHostNotFound before ficrf3v_ returns, so
// callers do not see it.
constexpr int kInternalNegative = 5;  // negative distance without a positive one before

}  // namespace

void ficrf3v_(int ldc, int ldn, int ldf, int mtry, int iorient, int, int, int np, const int*, const int* faces,
              const int* ftype, const int* fneigh, const double* coord, const int* lfstart, int* lface, int* lface2,
              int* status, int* lfprev, const double* xp, double* fshap, double* dista, double* slast) {
  const Cols<const double> x(coord, ldc), pts(xp, ldc);
  const Cols<const int> fa(faces, ldf), nb(fneigh, ldn);
  // The weights use the column spacing of the neighbour table, ldn, not that of the coordinates.
  const Cols<double> sh(fshap, ldn);
  const Vec1<const int> typ(ftype), start(lfstart);
  const Vec1<int> cur(lface), two(lface2), st(status), prev(lfprev);
  const Vec1<double> dst(dista), last(slast);
  const double sigma = iorient == -1 ? -1.0 : 1.0;
  for (int i = 1; i <= np; ++i) {
    cur[i] = prev[i] = start[i];
    two[i] = 0;
    st[i] = kHostNotFound;
    last[i] = -1.0;
  }
  for (int itry = 1; itry <= mtry; ++itry) {
    bool open = false;
    for (int i = 1; i <= np && !open; ++i) open = st[i] == kHostNotFound;
    if (!open) break;
    for (int i = 1; i <= np; ++i) {
      if (st[i] != kHostNotFound) continue;
      if (cur[i] == 0 && prev[i] == 0) continue;  // no start face: left unfound, with the warning
      // two holds the face visited two steps back, so a match means the walk is bouncing between
      // two faces. From start 7 to 9 and back to 7, the third try finds two = 7 = cur and stops.
      if (two[i] == cur[i] && cur[i] != 0) {
        st[i] = kHostOscillated;
        continue;
      }
      // The last step crossed an edge without neighbour. Going back to prev gives the projection
      // below a valid face.
      if (cur[i] == 0) {
        st[i] = kHostOpenEdge;
        cur[i] = prev[i];
        continue;
      }
      const FaceEval e = evaluate(x, fa, typ[cur[i]], cur[i], pts.col(i), sigma, 1e-14);
      // The first three tries may cross faces that see the point on their negative side. From the
      // fourth on, the walk steps back, and last, the value from the preceding face, decides
      // whether a distance is still computed.
      if (iorient != 0 && e.s < 0.0 && itry > 3) {
        cur[i] = prev[i];
        st[i] = last[i] > 0.0 ? kHostTurnedNegative : kInternalNegative;
        continue;
      }
      if (e.inside && e.s >= 0.0) {
        st[i] = kHostInFace;
        dst[i] = e.dist;
        for (int k = 1; k <= 3; ++k) sh(k, i) = e.w[k - 1];
        continue;
      }
      last[i] = e.s;
      two[i] = prev[i];
      prev[i] = cur[i];
      cur[i] = nb(next_edge(e.w, 1e-14), cur[i]);
    }
  }
  bool open_end = false;
  // Catches points without a start face and walks whose very last try crossed an open edge. They
  // end as not found, with dista and fshap left as the caller passed them.
  for (int i = 1; i <= np; ++i)
    if (cur[i] == 0) {
      st[i] = kInternalNegative;
      open_end = true;
    }
  if (open_end) kprint(" warning in sub ficrf3, ifend=0 !");
  for (int i = 1; i <= np; ++i) {
    if (st[i] == kHostOscillated || st[i] == kHostOpenEdge || st[i] == kHostTurnedNegative)
      dst[i] = project_on_sides(x, fa, typ[cur[i]], cur[i], pts.col(i), sh.col(i));
    if (st[i] == kInternalNegative) st[i] = kHostNotFound;
  }
}

void ficrf3bf_p_(int ldc, int, int ldf, int, int, int tag, const int* faces, const int* ftype, int& iface,
                 const int* tags, const double* coord, const double* x, double* fshap, double& dista,
                 const double* box, int first, int last) {
  const Cols<const double> c(coord, ldc);
  const Cols<const int> fa(faces, ldf);
  const Vec1<const int> typ(ftype), tg(tags);
  iface = 0;
  dista = kFar;
  for (int f = first; f <= last; ++f) {
    // With a positive tag, all three vertices must carry it.
    if (tag > 0 && (tg[fa(1, f)] != tag || tg[fa(2, f)] != tag || tg[fa(3, f)] != tag)) continue;
    bool out = false;
    for (int i = 0; i < 3 && !out; ++i) {
      const double a = c(i + 1, fa(1, f)), b = c(i + 1, fa(2, f)), d = c(i + 1, fa(3, f));
      // Strict comparisons keep a face that merely touches the box, which matters when the box has
      // shrunk to a point.
      out = std::max({a, b, d}) < box[i] || std::min({a, b, d}) > box[i + 3];
    }
    if (out) continue;
    const FaceEval e = evaluate(c, fa, typ[f], f, x, -1.0, 1e-15);
    // Written as a negation so that a NaN is rejected along with zero and negative values.
    if (!(e.s > 0.0)) continue;
    double w[3] = {e.w[0], e.w[1], e.w[2]};
    const double d = e.inside ? e.dist : nearest_vertex(c, fa, f, x, false, w);
    // On equal distances the later face of the block wins, the reverse of the rule between blocks.
    if (d > dista) continue;
    dista = d;
    iface = f;
    std::copy(w, w + 3, fshap);
  }
}

void ficrf3bf_(int ldc, int, int ldf, int, int nface, int tag, const int* faces, const int* ftype, int guess,
               int& iface, const int* tags, const double* coord, const double* x, double* fshap, double& dista,
               int nprol) {
  double box[6] = {-kFar, -kFar, -kFar, kFar, kFar, kFar};
  if (guess > 0) {
    double w[3];
    // The guess only bounds the search: a point at distance 2 from its vertex gets a box reaching
    // 8 each way. It is not itself returned unless the scan selects it.
    const double h = 4.0 * nearest_vertex(Cols<const double>(coord, ldc), Cols<const int>(faces, ldf), guess, x,
                                          false, w);
    for (int i = 0; i < 3; ++i) box[i] = x[i] - h, box[i + 3] = x[i] + h;
  }
  iface = 0;
  dista = kFar;
  fshap[0] = 1.0, fshap[1] = fshap[2] = 0.0;
  const int nb = std::clamp(nprol, 1, kMaxBlocks);
  // Ten faces in 4 blocks give s = 3 and ranges 1-3, 4-6, 7-9, 10-10. With more blocks than faces
  // the surplus ranges come out empty and are skipped. The 64-bit type is needed because k * s can
  // pass the int range.
  const std::int64_t s = nface / nb + 1;
  for (int k = 1; k <= nb; ++k) {
    const int first = int(std::min<std::int64_t>((k - 1) * s + 1, std::int64_t(nface) + 1));
    const int last = int(std::min<std::int64_t>(k * s, nface));
    if (first > last) continue;
    int f = 0;
    double d = kFar, w[3];
    ficrf3bf_p_(ldc, 0, ldf, 0, 0, tag, faces, ftype, f, tags, coord, x, w, d, box, first, last);
    // The earlier block wins a tie.
    if (f > 0 && d < dista) {
      iface = f;
      dista = d;
      std::copy(w, w + 3, fshap);
    }
  }
}

void ficrf3_(int ldc, int ldn, int ldf, int, int, const int* faces, const int* ftype, const int* fneigh, int start,
             int& ifend, const double* coord, const double* x, double* fshap, double& dista) {
  const Cols<const double> c(coord, ldc);
  const Cols<const int> fa(faces, ldf), nb(fneigh, ldn);
  const Vec1<const int> typ(ftype);
  // fallback starts at -1 because 0 is a value it can really take, when there is no face.
  int cur = start, prev = start, two = 0, fallback = -1;
  double last = -1.0;
  for (int itry = 1; itry <= kSingleWalkTries && fallback < 0; ++itry) {
    ifend = cur;
    // A start of 0 also matches here, since two begins at 0, and then reaches the iface=0 error
    // below.
    if (cur == two) {
      kprint(" exited due to wobble");
      fallback = cur;
      break;
    }
    if (cur == 0) {
      ifend = prev;
      fallback = prev;
      break;
    }
    const int t = typ[cur];
    if (t != 0 && t != 1) {
      kprint(" error in sub ficrf3, iftyp= ", t);
      kprint(" undefined for iface= ", cur);
      kprint(" ==> stopped");
      vardoa_internalexit_();
    }
    const FaceEval e = evaluate(c, fa, t, cur, x, -1.0, 1e-15);
    if (e.s < 0.0) {
      dista = e.s;
      ifend = prev;
      // No preceding face saw the point on its positive side, so the call returns a negative dista
      // as the signal and leaves fshap unwritten.
      if (!(last > 0.0)) {
        kprint(" brute force due to dista < 0");
        return;
      }
      fallback = prev;
      break;
    }
    if (e.inside) {
      std::copy(e.w, e.w + 3, fshap);
      dista = e.dist;
      return;
    }
    dista = e.s;
    last = e.s;
    two = prev;
    prev = cur;
    cur = nb(next_edge(e.w, 1e-15), cur);
  }
  if (fallback < 0) {
    kprint(" exited due to ntry > mtry");
    fallback = cur;
  }
  if (fallback == 0) {
    kprint(" error in sub ficrf3, iface=0 !");
    vardoa_internalexit_();
  }
  // Replaces the value left in dista by the walk with a vertex distance; on a type 1 face only the
  // height difference counts.
  dista = nearest_vertex(c, fa, fallback, x, typ[fallback] == 1, fshap);
}
