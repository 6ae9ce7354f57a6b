// Cost per element of the curved geometry kernels on planar annuli of quadratic triangles (curved
// along the circles, with a metric that varies around the ring): anisotropic qualities, curved edge
// lengths and localisations of points among the curved triangles, each per second, at two mesh
// sizes (a flat figure means a cost per element independent of the mesh size).
// Run: build/bench/bench_curved_geometry
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_time.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/curved/p2_surloc.hpp"

namespace {

// Flat arrays with three entries per point or triangle and six per metric, numbered from 1.
// Mid-edge nodes follow the vertices in coord and met and count in npoin. Slot k of bfaho is the
// node of the edge from vertex k to the next, while slot k of fsufa is the neighbour across the
// edge opposite vertex k, 0 on the border.
struct Mesh {
  int npoin = 0, nface = 0;
  std::vector<double> coord, met;
  std::vector<int> bface, bfaho, fsufa, lfasu;
};

// nsec sectors, nlay layers between the radii 1 and 2; mid-edge nodes of circular edges on their
// circle; counter-clockwise triangles.
Mesh annulus(int nsec, int nlay) {
  Mesh m;
  const double pi = std::acos(-1.0);
  // Appends a point with its metric and returns its number. The size h swings between 0.01 and
  // 0.03 three times around the ring, and the factor 4 halves it along y.
  auto add = [&m](double x, double y) {
    m.coord.insert(m.coord.end(), {x, y, 0.0});
    const double t = std::atan2(y, x), h = 0.02 + 0.01 * std::sin(3 * t);
    m.met.insert(m.met.end(), {1 / (h * h), 0.0, 0.0, 4 / (h * h), 0.0, 1.0});
    return ++m.npoin;
  };
  for (int j = 0; j <= nlay; ++j)
    for (int i = 0; i < nsec; ++i) {
      const double r = 1.0 + double(j) / nlay, t = 2 * pi * i / nsec;
      add(r * std::cos(t), r * std::sin(t));
    }
  // The modulo closes the ring: with nsec = 125, sector 125 is sector 0 again. The formula relies
  // on the vertices being added first, layer by layer, before any mid-edge node.
  auto vid = [&](int i, int j) { return 1 + (i % nsec) + nsec * j; };
  std::map<std::pair<int, int>, int> mids;
  // Returns the node shared by both triangles of an edge, making it at the first request. The flag
  // circ counts just then, so both triangles must pass the same value for their common edge.
  auto mid = [&](int p, int q, bool circ) {
    const auto key = std::make_pair(std::min(p, q), std::max(p, q));
    const auto it = mids.find(key);
    if (it != mids.end()) return it->second;
    const double *x = &m.coord[3 * (p - 1)], *y = &m.coord[3 * (q - 1)];
    double mx = 0.5 * (x[0] + y[0]), my = 0.5 * (x[1] + y[1]);
    if (circ) {
      // Pushes the chord's midpoint out to the circle, taking the radius from p alone, so p and q
      // must lie on the same circle. On radius 1 with 125 sectors the factor is about 1.000316.
      const double s = std::hypot(x[0], x[1]) / std::hypot(mx, my);
      mx *= s;
      my *= s;
    }
    // x and y point into coord, which add may reallocate, so they must not be used after this
    // call.
    return mids[key] = add(mx, my);
  };
  auto face = [&](int p, int q, int r, bool c12, bool c23, bool c31) {
    m.bface.insert(m.bface.end(), {p, q, r});
    m.bfaho.insert(m.bfaho.end(), {mid(p, q, c12), mid(q, r, c23), mid(r, p, c31)});
    m.lfasu.push_back(1);
    ++m.nface;
  };
  for (int j = 0; j < nlay; ++j)
    for (int i = 0; i < nsec; ++i) {
      face(vid(i, j), vid(i + 1, j + 1), vid(i + 1, j), false, false, true);
      face(vid(i, j), vid(i, j + 1), vid(i + 1, j + 1), false, true, false);
    }
  m.fsufa.assign(3 * std::size_t(m.nface), 0);
  std::map<std::pair<int, int>, std::pair<int, int>> edges;
  for (int f = 1; f <= m.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      // For k = 1 this gives vertices 2 and 3, for k = 3 vertices 1 and 2.
      const int p = m.bface[3 * (f - 1) + k % 3], q = m.bface[3 * (f - 1) + (k + 1) % 3];
      const auto key = std::make_pair(std::min(p, q), std::max(p, q));
      const auto it = edges.find(key);
      if (it == edges.end()) {
        edges[key] = {f, k};
      } else {
        m.fsufa[3 * (f - 1) + k - 1] = it->second.first;
        m.fsufa[3 * (it->second.first - 1) + it->second.second - 1] = f;
      }
    }
  return m;
}

void run(int nsec, int nlay) {
  const Mesh m = annulus(nsec, nlay);
  Cols<const double> coord(m.coord.data(), 3), met(m.met.data(), 6);
  Cols<const int> tri(m.bface.data(), 3), ho(m.bfaho.data(), 3);
  // qualities
  auto t0 = std::chrono::steady_clock::now();
  double qmax = 0.0;
  for (int k = 1; k <= m.nface; ++k) qmax = std::fmax(qmax, p2_triqualaniso_(m.nface, tri, ho, coord, met, k, 1, 0, 0, 0, 2));
  const double tq = bench::seconds_since(t0);
  // the lengths of edges (1,2) and (2,3) of every triangle, in their metrics
  t0 = std::chrono::steady_clock::now();
  double lsum = 0.0;
  for (int k = 1; k <= m.nface; ++k)
    for (int e = 0; e < 2; ++e) {
      const int a = m.bface[3 * (k - 1) + e], b = m.bface[3 * (k - 1) + e + 1], n = m.bfaho[3 * (k - 1) + e];
      double ma[3], mm[3], mb[3];
      // Reduces the six stored entries to the three of the planar metric that the length routine
      // takes.
      cpymet3d2d_(met.col(a), ma);
      cpymet3d2d_(met.col(n), mm);
      cpymet3d2d_(met.col(b), mb);
      lsum += quadra_lenp2_loglag_(coord.col(a), coord.col(n), coord.col(b), ma, mm, mb, 5);
    }
  const double tl = bench::seconds_since(t0);
  // localisations: a point inside each of nloc triangles, searched from a neighbour
  P2SurfMesh s{m.npoin, m.nface, coord, tri, {m.fsufa.data(), 3}, ho, Vec1<const int>(m.lfasu.data())};
  // Work arrays are allocated once, ahead of the clock, and reused by all the searches.
  std::vector<int> marks(std::size_t(m.nface), 0), stack(600), cav(64);
  StampCounter counter;
  auto work = std::make_unique<InvP2Work>();
  const int nloc = std::min(m.nface, 20000);
  int found = 0;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < nloc; ++i) {
    // 7919 shares no factor with 25000 or 100000, the two triangle counts, so the searches visit
    // distinct triangles scattered over the ring: 1, 7920, 15839 and so on.
    const int f = 1 + int((long(i) * 7919) % m.nface);
    const int* v = &m.bface[3 * (f - 1)];
    const int* h = &m.bfaho[3 * (f - 1)];
    const double l[3] = {0.2, 0.3, 0.5};
    double p[2];
    for (int c = 0; c < 2; ++c) {
      auto x = [&](int q) { return m.coord[3 * (q - 1) + c]; };
      // Quadratic shape functions at the weights l: -0.12, -0.12 and 0 for the vertices, 0.24, 0.6
      // and 0.4 for the mid-edge nodes, which sum to 1. The point thus lies on the curved
      // triangle, not on its straight version.
      p[c] = x(v[0]) * l[0] * (2 * l[0] - 1) + x(v[1]) * l[1] * (2 * l[1] - 1) + x(v[2]) * l[2] * (2 * l[2] - 1) +
             4 * (x(h[0]) * l[0] * l[1] + x(h[1]) * l[1] * l[2] + x(h[2]) * l[0] * l[2]);
    }
    // Starts across the edge opposite vertex 1, or in f itself when that edge is on the border.
    int face = m.fsufa[3 * (f - 1)] > 0 ? m.fsufa[3 * (f - 1)] : f, ncav = 0, ierr = 0;
    double coor[3], dist = 0.0;
    am_p2surloc2d_(s, counter, Vec1<int>(marks.data()), int(stack.size()), stack.data(), int(cav.size()), ncav,
                   cav.data(), p, face, coor, dist, 0, 1, *work, ierr);
    // A hit must come back to the very triangle the point was made from, at a negligible distance.
    if (ierr <= 0 && face == f && dist < 1e-8) ++found;
  }
  const double tloc = bench::seconds_since(t0);
  std::printf("%10d %14.0f %14.0f %14.0f %8d/%-8d %12.4g %12.6g\n", m.nface, m.nface / tq, 2.0 * m.nface / tl,
              nloc / tloc, found, nloc, qmax, lsum);
}

}  // namespace

int main() {
  std::printf("# curved annuli of quadratic triangles: rates per second\n");
  std::printf("%10s %14s %14s %14s %17s %12s %12s\n", "triangles", "qualities/s", "lengths/s", "locations/s",
              "found", "worst qual", "sum length");
  // Doubling both counts goes from 25000 to 100000 triangles, while the number of searches stays
  // capped at 20000.
  run(125, 100);
  run(250, 200);
  return 0;
}
