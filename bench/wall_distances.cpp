// Points per second of the two wall-distance fronts on a cube of n^3 cells (six tetrahedra each)
// whose face z = 0 is the one flagged surface: the front over the flagged triangles through the
// tetrahedra around the points (impdistsrf0_) and the distance to the wall with its batched local
// searches (blfindditw_), with the brute-force searches per million points the latter needed and
// the points its front left to the final search (" missing points ! "). Both
// fronts advance through a heap by increasing distance (n log n at worst): the figures should stay
// flat as the cube grows, and the brute-force searches rare.
//   bench_wall_distances [n...]      (default 40 60 80: 384 thousand to 3 million tetrahedra)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/layers/am_blfindditw.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_walldist.hpp"

namespace {

struct Cube {
  int np = 0, ne = 0, nf = 0;
  std::vector<double> xyz, nrm;
  std::vector<int> tets, tris, base, flag;
};

// Kuhn's six tetrahedra per cell, positive; the triangles of the face z = 0 (four entries each).
Cube cube(int n) {
  Cube c;
  auto id = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) c.xyz.insert(c.xyz.end(), {double(i) / n, double(j) / n, double(k) / n});
  c.np = (n + 1) * (n + 1) * (n + 1);
  const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perm) {
          int d[3] = {0, 0, 0}, v[4];
          v[0] = id(i, j, k);
          for (int s = 0; s < 3; ++s) {
            d[p[s]] = 1;
            v[s + 1] = id(i + d[0], j + d[1], k + d[2]);
          }
          const double* a = &c.xyz[3 * std::size_t(v[0] - 1)];
          double e[3][3];
          for (int s = 0; s < 3; ++s)
            for (int q = 0; q < 3; ++q) e[s][q] = c.xyz[3 * std::size_t(v[s + 1] - 1) + std::size_t(q)] - a[q];
          const double vol = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                             e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                             e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
          if (vol < 0) std::swap(v[2], v[3]);
          c.tets.insert(c.tets.end(), v, v + 4);
          if (k == 0 && p[2] == 2) c.tris.insert(c.tris.end(), {v[0], v[1], v[2], 0});
        }
  c.ne = int(c.tets.size() / 4), c.nf = int(c.tris.size() / 4);
  c.base.assign(std::size_t(c.np), 0);
  for (int t = 1; t <= c.ne; ++t)
    for (int q = 0; q < 4; ++q) c.base[std::size_t(c.tets[4 * std::size_t(t - 1) + std::size_t(q)] - 1)] = t;
  c.nrm.assign(3 * std::size_t(c.nf), 0.0);
  for (int f = 1; f <= c.nf; ++f)
    gnorfa_(c.np, Cols<const double>(c.xyz.data(), 3), &c.tris[4 * std::size_t(f - 1)], &c.nrm[3 * std::size_t(f - 1)]);
  c.flag.assign(std::size_t(c.nf), 1);
  return c;
}

// The routine's lines go to a scratch file; the number after `key` is read back.
struct Quiet {
  int saved = -1;
  std::FILE* tmp = std::tmpfile();
  Quiet() {
    std::fflush(stdout);
    saved = dup(1);
    dup2(fileno(tmp), 1);
  }
  std::string done() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string s;
    std::rewind(tmp);
    for (int ch; (ch = std::fgetc(tmp)) != EOF;) s.push_back(char(ch));
    std::fclose(tmp);
    return s;
  }
};

long number_after(const std::string& s, const std::string& key) {
  const auto at = s.find(key);
  return at == std::string::npos ? -1 : std::strtol(s.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int a = 1; a < argc; ++a) sizes.push_back(bench::int_arg(argv[a], "cells per side"));
  if (sizes.empty()) sizes = {40, 60, 80};
  std::printf("%6s %10s %10s %18s %18s %16s %16s\n", "n", "tets", "points", "impdistsrf0 pts/s",
              "blfindditw pts/s", "brute per Mpts", "missing points");
  for (int n : sizes) {
    Cube c = cube(n);
    const std::size_t nv = std::size_t(c.np);
    // The front over the flagged triangles.
    std::vector<double> dist(nv), loc(3 * nv);
    std::vector<int> closest(nv), pmark(nv, 0), fmark(std::size_t(c.nf), 0), esup2(nv + 2, 0);
    int nesup = 0;
    fcntsup1_(4, 4, c.ne, 0, c.np + 1, c.tets.data(), esup2.data(), nesup);
    std::vector<int> esup1(std::size_t(nesup) + 1);
    StampCounter counter;
    counter.attach(pmark.data(), &c.np);
    counter.attach(fmark.data(), &c.nf);
    int status = 0;
    const Cols<const double> xyz(c.xyz.data(), 3);
    Quiet q1;
    auto t0 = std::chrono::steady_clock::now();
    impdistsrf0_(3, 4, c.np, c.ne, nesup, nesup, xyz, Cols<const int>(c.tets.data(), 4), 0, 0, c.nf, xyz,
                 Vec1<const int>(c.base.data()), Cols<const int>(c.tris.data(), 4), 0,
                 Cols<const double>(c.nrm.data(), 3), counter, Vec1<int>(pmark.data()), Vec1<int>(fmark.data()),
                 Vec1<const int>(c.flag.data()), Vec1<double>(dist.data()), Cols<double>(loc.data(), 3),
                 Vec1<int>(closest.data()), Vec1<int>(esup1.data()), Vec1<int>(esup2.data()), status);
    const double s1 = bench::seconds_since(t0);
    q1.done();
    // The distance to the wall: the same triangles as wall records (vertices, then the triangle).
    std::vector<int> wall;
    for (int f = 1; f <= c.nf; ++f) {
      wall.insert(wall.end(), c.tris.begin() + 4 * (f - 1), c.tris.begin() + 4 * (f - 1) + 3);
      wall.push_back(f);
    }
    wall.resize(wall.size() + 4);
    std::vector<int> lfstart(nv), nearest(nv), wstatus(nv);
    std::vector<double> wdist(nv), shape(3 * nv);
    std::vector<int> bconi(6, 0);
    Quiet q2;
    t0 = std::chrono::steady_clock::now();
    blfindditw_(c.np, c.ne, Cols<const int>(c.tets.data(), 4), xyz, 0, Cols<const int>(bconi.data(), 6), c.nf,
                Cols<const int>(wall.data(), 4), Vec1<int>(lfstart.data()), Vec1<int>(nearest.data()),
                Vec1<double>(wdist.data()), Cols<double>(shape.data(), 3), Vec1<int>(wstatus.data()));
    const double s2 = bench::seconds_since(t0);
    const std::string log = q2.done();
    const long nbrute = number_after(log, " number of brute force searches         = ");
    int missing = 0;
    for (int s : wstatus) missing += s == kWallLocated ? 0 : 1;
    std::printf("%6d %10d %10d %18.0f %18.0f %16.1f %16d\n", n, c.ne, c.np, c.np / s1, c.np / s2,
                nbrute < 0 ? -1.0 : 1e6 * double(nbrute) / c.np, missing);
    std::fflush(stdout);
  }
  return 0;
}
