#include "kernel/layers/am_blfindditw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/locate/am_hostface.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kBatch = 1280;      // points of one batch
constexpr int kBatchFull = 1276;  // a batch beyond this is located at once
constexpr double kFar = 1e12;
constexpr int kWalkSteps = 40;

// The points of one batch and the arrays of the local search.
struct Batch {
  int n = 0;
  int point[kBatch], start[kBatch], face[kBatch], face2[kBatch], stat[kBatch], prev[kBatch];
  double xyz[3 * kBatch], shape[3 * kBatch], dist[kBatch], last[kBatch];
};

// Squared distance from p to the triangle (a, b, c) and the barycentric weights of its nearest
// point, by the Voronoi regions of the vertices, edges and face.
double closest_on_triangle(const double* p, const double* a, const double* b, const double* c, double* w) {
  double ab[3], ac[3], ap[3];
  for (int i = 0; i < 3; ++i) ab[i] = b[i] - a[i], ac[i] = c[i] - a[i], ap[i] = p[i] - a[i];
  auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  auto set = [&](double u, double v) {  // weights (1 - u - v, u, v), squared distance
    w[0] = 1.0 - u - v, w[1] = u, w[2] = v;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double q = a[i] + u * ab[i] + v * ac[i] - p[i];
      d2 += q * q;
    }
    return d2;
  };
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0) return set(0.0, 0.0);
  double bp[3], cp[3];
  for (int i = 0; i < 3; ++i) bp[i] = p[i] - b[i], cp[i] = p[i] - c[i];
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3) return set(1.0, 0.0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return set(d1 / (d1 - d3), 0.0);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6) return set(0.0, 1.0);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return set(0.0, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
    const double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return set(1.0 - t, t);
  }
  const double den = va + vb + vc;
  if (!(den > 0.0)) return set(0.0, 0.0);  // a flat triangle: its first vertex
  return set(vb / den, vc / den);
}

// A bounding-box tree over the wall faces for the nearest face of a point: the walk over the wall
// ends at a face whose plane holds the point's foot, which on a curved or cornered wall need not
// be the nearest; the tree search started from the walk's distance settles the nearest one.
class WallTree {
 public:
  WallTree(Cols<const double> x, Cols<const int> wall, int nw) : x_(x), wall_(wall), faces_(std::size_t(nw)) {
    if (nw <= 0) return;
    std::vector<double> centre(3 * std::size_t(nw) + 3);
    for (int f = 1; f <= nw; ++f) {
      faces_[std::size_t(f - 1)] = f;
      for (int i = 0; i < 3; ++i)
        centre[3 * std::size_t(f) + i] = (x(i + 1, wall(1, f)) + x(i + 1, wall(2, f)) + x(i + 1, wall(3, f))) / 3.0;
    }
    nodes_.reserve(2 * std::size_t(nw) / kLeaf + 4);
    nodes_.emplace_back();
    build(0, 0, nw, centre);
  }

  // The nearest face to p when nearer than sqrt(best2): face, weights and best2 updated.
  void nearest(const double* p, int& face, double* w, double& best2) const {
    if (nodes_.empty()) return;
    int stack[kDepth], n = 0;
    stack[n++] = 0;
    while (n > 0) {
      const Node& nd = nodes_[std::size_t(stack[--n])];
      if (box_dist2(nd, p) > best2) continue;
      if (nd.left < 0) {
        for (int k = nd.first; k < nd.last; ++k) {
          const int f = faces_[std::size_t(k)];
          double wf[3];
          const double d2 = closest_on_triangle(p, x_.col(wall_(1, f)), x_.col(wall_(2, f)), x_.col(wall_(3, f)), wf);
          if (d2 < best2 || (d2 == best2 && f < face)) best2 = d2, face = f, std::copy(wf, wf + 3, w);
        }
        continue;
      }
      const Node &l = nodes_[std::size_t(nd.left)], &r = nodes_[std::size_t(nd.left + 1)];
      const bool left_first = box_dist2(l, p) <= box_dist2(r, p);
      if (n + 2 > kDepth) continue;  // deeper than any tree of int-sized walls
      stack[n++] = left_first ? nd.left + 1 : nd.left;
      stack[n++] = left_first ? nd.left : nd.left + 1;
    }
  }

  // Squared distance from p to face f and its weights.
  double to_face(const double* p, int f, double* w) const {
    return closest_on_triangle(p, x_.col(wall_(1, f)), x_.col(wall_(2, f)), x_.col(wall_(3, f)), w);
  }

 private:
  static constexpr int kLeaf = 4, kDepth = 256;
  struct Node {
    double lo[3], hi[3];
    int left = -1, first = 0, last = 0;  // children left and left + 1, or the faces [first, last)
  };
  static double box_dist2(const Node& nd, const double* p) {
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double d = std::max({nd.lo[i] - p[i], 0.0, p[i] - nd.hi[i]});
      d2 += d * d;
    }
    return d2;
  }
  // Fills node `slot` over faces_[first, last) and, above a leaf's size, its two children split
  // at the median centre along the box's longest side.
  void build(int slot, int first, int last, const std::vector<double>& centre) {
    Node nd;
    nd.first = first, nd.last = last;
    for (int i = 0; i < 3; ++i) nd.lo[i] = 1e300, nd.hi[i] = -1e300;
    for (int k = first; k < last; ++k)
      for (int v = 1; v <= 3; ++v)
        for (int i = 0; i < 3; ++i) {
          const double c = x_(i + 1, wall_(v, faces_[std::size_t(k)]));
          nd.lo[i] = std::min(nd.lo[i], c), nd.hi[i] = std::max(nd.hi[i], c);
        }
    if (last - first <= kLeaf) {
      nodes_[std::size_t(slot)] = nd;
      return;
    }
    int axis = 0;
    for (int i = 1; i < 3; ++i)
      if (nd.hi[i] - nd.lo[i] > nd.hi[axis] - nd.lo[axis]) axis = i;
    const int mid = first + (last - first) / 2;
    std::nth_element(faces_.begin() + first, faces_.begin() + mid, faces_.begin() + last, [&](int a, int b) {
      return centre[3 * std::size_t(a) + std::size_t(axis)] < centre[3 * std::size_t(b) + std::size_t(axis)];
    });
    nd.left = int(nodes_.size());
    nodes_.emplace_back(), nodes_.emplace_back();
    nodes_[std::size_t(slot)] = nd;
    build(nd.left, first, mid, centre);
    build(nd.left + 1, mid, last, centre);
  }

  Cols<const double> x_;
  Cols<const int> wall_;
  std::vector<int> faces_;
  std::vector<Node> nodes_;
};

}  // namespace

void blfindditw_(int npoin, int ntet, Cols<const int> intmat, Cols<const double> coord, int nbpoi,
                 Cols<const int> bconi, int nwall, Cols<const int> wall, Vec1<int> lfstart, Vec1<int> nearest,
                 Vec1<double> dist, Cols<double> shape, Vec1<int> status) {
  const std::size_t np = std::size_t(std::max(npoin, 0));
  const int np1 = npoin + 1;
  // Wall faces around the points and their neighbours across their edges; tetrahedra around points.
  const int nw = std::max(nwall, 0);
  std::vector<int> wesup(3 * std::size_t(nw) + 1), wesupp(np + 2), fneigh(3 * std::size_t(nw) + 3), count(np + 1),
      mark(np + 1), ftype(std::size_t(nw) + 1, 0);
  int nwesup = 0;
  if (nw > 0) {
    fiesupb_(wall.ld(), 3, nw, 0, np1, 3 * nw, wall.data(), wesup.data(), wesupp.data(), nwesup);
    fiese2b_(wall.ld(), 3, nw, npoin, 0, 0, wall.data(), wesup.data(), wesupp.data(), fneigh.data(), count.data(),
             mark.data());
  }
  std::vector<int> esup(4 * std::size_t(std::max(ntet, 0)) + 1), esupp(np + 2);
  int nesup = 0;
  fielsup_(4, ntet, 0, np1, int(esup.size()), intmat.data(), esup.data(), esupp.data(), nesup);
  const Vec1<const int> around(esup.data()), aroundp(esupp.data());

  for (int p = 1; p <= npoin; ++p) {
    lfstart[p] = 1;
    status[p] = kWallUnvisited;
    dist[p] = 0.0;
    nearest[p] = 0;
    for (int k = 1; k <= 3; ++k) shape(k, p) = 0.0;
  }
  for (int b = 1; b <= nbpoi; ++b) {
    const int p = bconi(1, b);
    if (p >= 1 && p <= npoin && bconi(4, b) < 2) dist[p] = 1e-12;
  }
  for (int f = 1; f <= nw; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int v = wall(k, f);
      if (v < 1 || v > npoin || status[v] != kWallUnvisited) continue;
      status[v] = kWallLocated;
      nearest[v] = f;
      shape(k, v) = 1.0;
    }
  std::vector<int> hitems(np + 1);
  std::vector<double> hkeys(np + 1);
  int nhefa = 0;
  for (int p = 1; p <= npoin; ++p)
    if (status[p] != kWallUnvisited) adhefat_(0, nhefa, p, dist[p], hitems.data(), hkeys.data());

  // The nearest wall face of x from the face the searches found: face, shape and distance.
  const WallTree tree(coord, wall, nw);
  auto settle = [&](const double* x, int& face, double* sh, double& d) {
    double w[3] = {sh[0], sh[1], sh[2]}, best2 = std::numeric_limits<double>::infinity();
    if (face >= 1 && face <= nw)
      best2 = tree.to_face(x, face, w);
    else
      face = 0;
    tree.nearest(x, face, w, best2);
    if (face == 0) return;
    d = std::sqrt(best2);
    std::copy(w, w + 3, sh);
  };

  Batch batch;
  long found = 0, nbrute = 0, since = 0, batched = 0;
  auto brute = [&](const double* x, int guess, int& face, double* sh, double& d) {
    ficrf3bf_(3, 0, wall.ld(), 0, nw, 0, wall.data(), ftype.data(), guess, face, nullptr, coord.data(), x, sh, d, 1);
  };
  // Locates the batch and pushes its placed points on the heap.
  auto locate = [&]() {
    if (since > 5000) {
      kprint(" ninfo,nhefa,nbrtf= ", int(batched), nhefa, int(nbrute));
      since = 0;
    }
    ficrf3v_(3, 3, wall.ld(), kWalkSteps, -1, 0, 0, batch.n, batch.point, wall.data(), ftype.data(), fneigh.data(),
             coord.data(), batch.start, batch.face, batch.face2, batch.stat, batch.prev, batch.xyz, batch.shape,
             batch.dist, batch.last);
    for (int i = 0; i < batch.n; ++i) {
      const int p = batch.point[i];
      double* sh = batch.shape + 3 * i;
      if (batch.stat[i] == kHostNotFound) {
        ++nbrute;
        int face = 0;
        brute(coord.col(p), batch.start[i], face, sh, batch.dist[i]);
        if (face == 0) {
          kline(" error in sub findditw: could not find");
          kprint(" in brute force search a face for ipoin= ", p);
          kprint(" at x/y/z= =", coord(1, p), coord(2, p), coord(3, p));
          kline(" ==> should have stopped");
          batch.dist[i] = kFar;
          sh[0] = 1.0, sh[1] = 0.0, sh[2] = 0.0;
          face = batch.start[i];
        }
        batch.face[i] = face;
      }
      settle(coord.col(p), batch.face[i], sh, batch.dist[i]);
      status[p] = kWallLocated;
      nearest[p] = batch.face[i];
      for (int k = 1; k <= 3; ++k) shape(k, p) = sh[k - 1];
      dist[p] = std::clamp(batch.dist[i], 0.0, kFar);
      adhefat_(0, nhefa, p, dist[p], hitems.data(), hkeys.data());
    }
    found += batch.n;
    batch.n = 0;
  };
  // Adds the unvisited vertices of the tetrahedra around p to the batch; false when the batch
  // filled up before the last tetrahedron.
  auto gather = [&](int p) {
    for (int r = aroundp[p] + 1; r <= aroundp[p + 1]; ++r) {
      const int t = around[r];
      for (int k = 1; k <= 4; ++k) {
        const int q = intmat(k, t);
        if (q < 1 || q > npoin || status[q] != kWallUnvisited) continue;
        status[q] = kWallBatched;
        const int i = batch.n++;
        batch.point[i] = q;
        batch.start[i] = nearest[p] > 0 ? nearest[p] : 1;
        for (int c = 0; c < 3; ++c) batch.xyz[3 * i + c] = coord(c + 1, q);
        ++since, ++batched;
      }
      if (batch.n > kBatchFull) return false;
    }
    return true;
  };
  while (nhefa > 0 && nw > 0) {
    const double threshold = std::max(1.05 * hkeys[0], 1e-12);
    bool full = false;
    for (;;) {
      const int p = hitems[0];
      rehefat_(0, nhefa, 1, hitems.data(), hkeys.data());
      full = !gather(p);
      if (full || nhefa <= 1 || hkeys[0] > threshold) break;
    }
    if (batch.n == 0) continue;
    locate();
    if (nhefa <= 1) break;
  }
  kprint(" number of distance-to-wall points found= ", int(found));
  kprint(" number of brute force searches         = ", int(nbrute));
  kline(" exiting findditw");
  int missing = 0;
  for (int p = 1; p <= npoin; ++p)
    if (status[p] != kWallLocated) ++missing;
  kprint(missing, " missing points ! ");
  for (int p = 1; p <= npoin; ++p) {
    if (status[p] == kWallLocated) continue;
    status[p] = kWallUnvisited;
    dist[p] = 999999995904.0;
    double sh[3] = {1.0, 0.0, 0.0}, d = kFar;
    int face = 0;
    if (nw > 0) brute(coord.col(p), lfstart[p], face, sh, d);
    if (nw > 0) settle(coord.col(p), face, sh, d);
    nearest[p] = face;
    for (int k = 1; k <= 3; ++k) shape(k, p) = sh[k - 1];
    if (face != 0) dist[p] = d;
  }
}
