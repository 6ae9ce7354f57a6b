#include "kernel/layers/am_blfindditw.hpp"

#include <algorithm>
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
    nearest[p] = face;
    for (int k = 1; k <= 3; ++k) shape(k, p) = sh[k - 1];
    if (face != 0) dist[p] = d;
  }
}
