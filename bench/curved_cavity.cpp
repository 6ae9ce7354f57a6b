// Curved cavity operations per second: random points inserted one by one into a planar quadratic
// square (a triangle and its neighbours as the cavity, the nodes relocated in a metric that varies
// across the square), at two mesh sizes (a flat figure means a cost per operation bounded by its
// cavity, independent of the mesh size).
// Run: build/bench/bench_curved_cavity
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "kernel/curved/pk_toposubs.hpp"
#include "metric/am_metexp.hpp"
#include "support/vardoa_hash.hpp"

namespace {

// Fills the six entries of a symmetric 3 x 3 metric, stored as the rows of its upper triangle, so
// the diagonal sits at 0, 3 and 5. The size h along x grows from 0.004 at (0, 0) to 0.01 at (1,
// 1); the factor 2 makes the size along y h / sqrt(2).
void metric(double x, double y, double* m) {
  const double h = 0.004 * (1.0 + x + 0.5 * y);
  const double v[6] = {1 / (h * h), 0, 0, 2 / (h * h), 0, 1};
  for (int i = 0; i < 6; ++i) m[i] = v[i];
}

// The mesh, its background and the edge table are built before the clock starts, so the timed loop
// holds just the drawing of points and their insertion. Points and triangles are numbered from 1,
// hence the - 1 in the raw array offsets.
void run(int n, int nins) {
  const int nv = (n + 1) * (n + 1), nt = 2 * n * n;
  // Capacities are settled here because the views made below point into these vectors, which must
  // not be resized afterwards. The term 3 * nt bounds the mid-edge nodes, at most three per
  // triangle; n = 70 gives nv = 5041 and nt = 9800.
  const int mpoin = nv + 3 * nt + 4 * nins + 16, mface = nt + 8 * nins + 16;
  std::vector<double> coord(3 * std::size_t(mpoin), 0.0), met(6 * std::size_t(mpoin), 0.0);
  std::vector<int> bface(4 * std::size_t(mface), 0), fsufa(4 * std::size_t(mface), 0);
  std::vector<int> bfaho(3 * std::size_t(mface), 0), lfasu(mface, 1), fmark(mface, 0), pmark(mpoin, 0),
      germ(mpoin, 0), lpoib(mpoin, 0), bconi(4 * std::size_t(mpoin), 0), lshell(10000);
  std::vector<double> bconr(3 * std::size_t(mpoin), 0.0), farea(mface, 0.0), fqual(mface, 0.0);
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const int p = id(i, j);
      coord[3 * (p - 1)] = double(i) / n;
      coord[3 * (p - 1) + 1] = double(j) / n;
      metric(double(i) / n, double(j) / n, &met[6 * (p - 1)]);
      lpoib[p - 1] = p;
      bconi[4 * (p - 1)] = p;
    }
  int nface = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      const int t[6] = {a, b, c, a, c, d};
      for (int r = 0; r < 3; ++r) bface[4 * nface + r] = t[r];
      ++nface;
      for (int r = 0; r < 3; ++r) bface[4 * nface + r] = t[3 + r];
      ++nface;
    }
  std::map<std::pair<int, int>, std::pair<int, int>> seen;
  // Row k is the edge opposite vertex k, so slot k of fsufa names the triangle across that edge.
  static const int e[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (int f = 1; f <= nface; ++f)
    for (int k = 0; k < 3; ++k) {
      const int a = bface[4 * (f - 1) + e[k][0]], b = bface[4 * (f - 1) + e[k][1]];
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      const auto it = seen.find(key);
      if (it == seen.end()) {
        seen[key] = {f, k};
      } else {
        // The second triangle to meet an edge links both sides; an edge met once keeps its initial
        // 0, which marks the border of the square.
        fsufa[4 * (f - 1) + k] = it->second.first;
        fsufa[4 * (it->second.first - 1) + it->second.second] = f;
      }
    }
  // Background: the straight square with the logarithm of its metric.
  std::vector<double> bcoord(coord.begin(), coord.begin() + 3 * nv), blog(met.begin(), met.begin() + 6 * nv);
  // Converts the copy, since met must stay a plain metric: the loop below appends plain metrics to
  // it.
  getlogmet_(nv, Cols<double>(blog.data(), 6));
  // The background needs its own triangles and neighbours, because m holds writable views of bface
  // and fsufa.
  std::vector<int> bfaces(bface.begin(), bface.begin() + 4 * nface), bfsufa(fsufa.begin(), fsufa.begin() + 4 * nface),
      blfasu(nface, 1), bstamp(nface, 0);
  StampCounter mark(1), bcounter(1);
  int npoin = nv, nboun = nv, ierro = 0;
  c2d_inihonodes_(mpoin, mpoin, npoin, nboun, nface, Cols<double>(coord.data(), 3), Cols<double>(met.data(), 6),
                  Cols<const int>(bface.data(), 4), Cols<int>(bfaho.data(), 3), Cols<const int>(fsufa.data(), 4),
                  Cols<int>(bconi.data(), 4), Cols<double>(bconr.data(), 3), Vec1<int>(lpoib.data()),
                  Vec1<int>(fmark.data()), mark, 10000, Vec1<int>(lshell.data()), ierro);
  Hash3Table* edges = vardoa_newHash3Table(2 * (nface + 4 * nins), 2 * (nface + 4 * nins));
  // The map holds one entry per edge, keyed with the smaller number first, so no edge is added
  // twice.
  for (const auto& kv : seen) vardoa_addHash3Table(edges, kv.first.first, kv.first.second, 0, 0);
  P2CavMesh m;
  m.mpoin = mpoin;
  m.npoin = npoin;
  m.mface = mface;
  m.nface = nface;
  m.coord = Cols<double>(coord.data(), 3);
  m.met = Cols<double>(met.data(), 6);
  m.bface = Cols<int>(bface.data(), 4);
  m.bfaho = Cols<int>(bfaho.data(), 3);
  m.fsufa = Cols<int>(fsufa.data(), 4);
  m.lfasu = Vec1<int>(lfasu.data());
  m.farea = Vec1<double>(farea.data());
  m.fqual = Vec1<double>(fqual.data());
  m.mark = &mark;
  m.fmark = Vec1<int>(fmark.data());
  m.pmark = Vec1<int>(pmark.data());
  m.germ = Vec1<int>(germ.data());
  m.nboun = nboun;
  m.lpoib = Vec1<const int>(lpoib.data());
  m.bconi = Cols<const int>(bconi.data(), 4);
  m.edges = edges;
  P2Back back;
  back.surf = LocSurface{nv,
                         nface,
                         Cols<const double>(bcoord.data(), 3),
                         Cols<const int>(bfaces.data(), 4),
                         Vec1<const int>(blfasu.data()),
                         Cols<const int>(bfsufa.data(), 4),
                         Cols<const double>()};
  back.logmet = Cols<const double>(blog.data(), 6);
  back.counter = &bcounter;
  back.stamp = Vec1<int>(bstamp.data());
  auto work = std::make_unique<P2CavWork>();
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0.05, 0.95);
  int ok = 0, tried = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (tried < nins) {
    const int f = 1 + int(rng() % unsigned(m.nface));
    // A slot without a positive first vertex is not a usable triangle; the draw is repeated and
    // not counted as tried.
    if (m.bface(1, f) <= 0) continue;
    double l1 = u(rng), l2 = u(rng);
    // Folds the pair back so that the third weight stays above 0.05: 0.7 and 0.5 become 0.25 and
    // 0.45, which leaves 0.30.
    if (l1 + l2 > 0.95) {
      l1 = 0.95 - l1;
      l2 = 0.95 - l2;
    }
    // Folding can push a weight too low (0.93 becomes 0.02), which would put the point almost on
    // an edge, so such a pair is drawn again.
    if (l1 < 0.05 || l2 < 0.05) continue;
    const double l3 = 1.0 - l1 - l2;
    ++tried;
    const int p = m.npoin + 1;
    if (p + 8 > mpoin || m.nface + 8 > mface) break;
    for (int r = 0; r < 2; ++r)
      coord[3 * (p - 1) + r] = l1 * m.coord(r + 1, m.bface(1, f)) + l2 * m.coord(r + 1, m.bface(2, f)) +
                               l3 * m.coord(r + 1, m.bface(3, f));
    metric(coord[3 * (p - 1)], coord[3 * (p - 1) + 1], &met[6 * (p - 1)]);
    // The new point is counted before the call that inserts it; on a nonzero code the count is put
    // back and the next attempt reuses the same slot.
    m.npoin = p;
    // The cavity starts with f and takes the neighbours that exist, so nc is 4 inside the square
    // and less for a triangle on its border.
    int cav[4] = {f, 0, 0, 0}, nc = 1;
    for (int k = 1; k <= 3; ++k)
      if (m.fsufa(k, f) > 0) cav[nc++] = m.fsufa(k, f);
    int lv = 0, code = 0;
    proto_p2inser2d_(m, back, *work, p, nc, cav, 0, nullptr, 0, nullptr, &lv, 1, 0, 1.0, 1.0, 0, 1, code);
    if (code == 0) {
      ++ok;
    } else {
      m.npoin = p - 1;
    }
  }
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The rate divides all attempts by the time, refused ones included; ok shows how many succeeded.
  std::printf("%10d %10d %10d %14.0f\n", nface, tried, ok, tried / t);
  vardoa_freeHash3Table(edges);
}

}  // namespace

int main() {
  std::printf("%10s %10s %10s %14s\n", "triangles", "tried", "done", "operations/s");
  run(70, 3000);   // about 10,000 triangles
  run(224, 3000);  // about 100,000 triangles
  return 0;
}
