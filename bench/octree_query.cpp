// Build and query times of the point octree and of the face octree on a few million entities.
//   bench_octree_query [points] [queries]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_args.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/locate/am_octreefa.hpp"

namespace {

// Seconds on the steady clock, which never runs backwards; only differences between two calls mean
// anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// One process times four stages in order: point build, point queries, face build, face queries.
// The order matters, since the triangles are made from the leaves of the finished point octree,
// and ext is refilled for the second tree.
int main(int argc, char** argv) {
  const int n = argc > 1 ? bench::int_arg(argv[1], "points") : 3000000;
  const int nq = argc > 2 ? bench::int_arg(argv[2], "queries") : 1000000;
  std::mt19937 rng(1);
  // The range is off centre, so directions crowd towards positive coordinates: all three are
  // positive for about (3/4)^3 = 42% of the points, and the sphere is sampled unevenly.
  std::uniform_real_distribution<double> U(-10.0, 30.0);
  std::vector<double> x(std::size_t(3) * std::size_t(n));
  // Points near a sphere, as a boundary surface would be.
  for (int i = 0; i < n; ++i) {
    double p[3] = {U(rng), U(rng), U(rng)};
    // The tiny term keeps the division below defined for a point at the origin, which then stays
    // there.
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) + 1e-300;
    for (int k = 0; k < 3; ++k) x[std::size_t(3 * i + k)] = 10.0 * p[k] / r;
  }
  std::vector<int> marks(std::size_t(n), 1), lpoct(std::size_t(n), 0);
  const int mocta = 2 * n + 10;
  std::vector<int> locta(std::size_t(mocta) * kLdPointOct);
  std::vector<double> bocta(std::size_t(mocta) * kLdOctBox);

  double shift[3], scale;
  double t0 = now();
  // shift and scale hold nothing before this call; the same pair then goes to both octree builds
  // and to trabco_.
  scacof_(3, n, x.data(), shift, scale);
  int nocta = 0, ierro = 0;
  ocpoprback_(3, kLdPointOct, kLdOctBox, mocta, 0, nocta, n, locta.data(), lpoct.data(), marks.data(), x.data(),
              bocta.data(), shift, scale, ierro);
  double ext[3];
  // Fills ext, the unit of the query boxes below, and counts in the point build time.
  oct_box_(kLdPointOct, kLdOctBox, nocta, locta.data(), bocta.data(), ext);
  const double tb = now() - t0;
  std::printf("point octree: %d points, %d octants, ierro %d, build %.3f s (%.1f ns/point)\n", n, nocta, ierro, tb,
              1e9 * tb / n);

  // Nearest boundary vertex of random points near the surface: box grown by the smallest octant.
  OctPointQueryWork w;
  std::vector<int> cand(50000);
  std::uniform_real_distribution<double> V(0.05, 0.95);
  long long ncand = 0;
  t0 = now();
  for (int q = 0; q < nq; ++q) {
    const int ip = 1 + int(rng() % unsigned(n));
    double p[3];
    // Moves each coordinate by at most 4.5e-4, as V stays within 0.05 and 0.95.
    for (int k = 0; k < 3; ++k) p[k] = x[std::size_t(3 * (ip - 1) + k)] + 1e-3 * (V(rng) - 0.5);
    int nclop = 0;
    // The half-width is step times ext, so it grows linearly: ext, 2 ext, 3 ext. The search stops
    // at the first box with a candidate or after 999 steps, and a query that finds none adds 0 to
    // the sum.
    for (int step = 1; nclop == 0 && step < 1000; ++step) {
      const double lo[3] = {p[0] - step * ext[0], p[1] - step * ext[1], p[2] - step * ext[2]};
      const double hi[3] = {p[0] + step * ext[0], p[1] + step * ext[1], p[2] + step * ext[2]};
      closp30_(0, kLdPointOct, kLdOctBox, 50000, nclop, 0, cand.data(), locta.data(), bocta.data(), lo, hi, ierro, 0,
               &w);
    }
    ncand += nclop;
  }
  const double tq = now() - t0;
  std::printf("point octree: %d nearest-vertex queries, %.1f candidates each, %.3f us/query\n", nq,
              double(ncand) / nq, 1e6 * tq / nq);

  // Face octree over small surface-like triangles: each joins a point to two points of its leaf.
  const int nt = n / 3;
  std::vector<int> tri(std::size_t(4) * std::size_t(nt));
  for (int i = 0; i < nt; ++i) {
    // Point numbers start at 1, so a runs 1, 4, 7; with n = 10, nt is 3 and the last a is 7.
    const int a = 1 + 3 * i;
    const int o = lpoct[std::size_t(a - 1)];
    // The last entry of a leaf's row is used as its point count, and the modulo keeps both picks
    // inside it. With c = 2 the slots are 1 and 0; with c = 1 both are 0, so corners can coincide.
    const int c = locta[std::size_t(o - 1) * kLdPointOct + kLdPointOct - 1];
    const int b = locta[std::size_t(o - 1) * kLdPointOct + std::size_t((1 % c))];
    const int d = locta[std::size_t(o - 1) * kLdPointOct + std::size_t((2 % c))];
    tri[std::size_t(4 * i)] = a;
    tri[std::size_t(4 * i + 1)] = b;
    tri[std::size_t(4 * i + 2)] = d;
  }
  const int mfoct = 2 * nt + 1000;
  std::vector<int> locfa(std::size_t(mfoct) * kLdFaceOct), lflag(std::size_t(nt), 1);
  std::vector<double> boxoc(std::size_t(mfoct) * 6), boxfa(std::size_t(nt) * 6);
  // Times the face boxes and the tree, but neither the making of the triangles nor oct_box_.
  t0 = now();
  bounbxfa_(3, 4, 6, 0, nt, tri.data(), x.data(), 1e-4, boxfa.data());
  int nfoct = 0;
  ocfapr_(3, 6, kLdFaceOct, 6, mfoct, 0, nfoct, nt, locfa.data(), lflag.data(), boxfa.data(), boxoc.data(), shift,
          &scale, 1, ierro);
  const double tf = now() - t0;
  std::printf("face octree: %d triangles, %d octants, ierro %d, build %.3f s (%.1f ns/triangle)\n", nt, nfoct, ierro,
              tf, 1e9 * tf / nt);
  oct_box_(kLdFaceOct, 6, nfoct, locfa.data(), boxoc.data(), ext);
  std::vector<int> lcloo(10000), lclof(100000);
  long long nitems = 0;
  t0 = now();
  for (int q = 0; q < nq; ++q) {
    const int ip = 1 + int(rng() % unsigned(n));
    const double* p = &x[std::size_t(3 * (ip - 1))];
    const double lo[3] = {p[0] - ext[0], p[1] - ext[1], p[2] - ext[2]};
    const double hi[3] = {p[0] + ext[0], p[1] + ext[1], p[2] + ext[2]};
    int ncloo = 0, nclof = 0, jerro = 0;
    // Two steps per query: the octants meeting the box are listed in lcloo, then their items are
    // gathered in lclof. The limits 10000 and 100000 must match the sizes of those vectors.
    closoc30_(0, kLdFaceOct, 6, 10000, ncloo, 0, lcloo.data(), locfa.data(), boxoc.data(), lo, hi, 0, ierro);
    transfaoc_(kLdFaceOct, 100000, nclof, 0, ncloo, lclof.data(), locfa.data(), lcloo.data(), jerro);
    nitems += nclof;
  }
  const double tfq = now() - t0;
  std::printf("face octree: %d leaf queries, %.1f items each, %.3f us/query\n", nq, double(nitems) / nq,
              1e6 * tfq / nq);
  trabco_(3, n, x.data(), shift, scale);
  return 0;
}
