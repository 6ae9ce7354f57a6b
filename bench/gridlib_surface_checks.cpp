// The boundary-surface maps and the check chain of the grid suite's 3-D layer on a latitude-longitude
// sphere of about the given number of triangles: faces per second of the node-to-face and
// face-neighbour maps, and of the whole chain (node, map, object, orientation, connectivity and
// dihedral checks). Figures at two sizes that agree show the maps linear.
//   bench_gridlib_surface_checks [triangles (default 100000)]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_time.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3.hpp"

namespace {

struct Sphere {
  int nnode = 0, nbface = 0;
  std::vector<double> x{0, 0, 0};
  std::vector<int> inibf{0, 0, 0};
};

// m latitude rings of 2m nodes between the poles, faces outwards: 4m(m - 1) triangles.
Sphere lat_long(int m) {
  Sphere s;
  const double pi = std::acos(-1.0);
  const int n = 2 * m;
  auto add = [&](double a, double b, double c) {
    s.x.insert(s.x.end(), {a, b, c});
    return ++s.nnode;
  };
  auto face = [&](int a, int b, int c) {
    s.inibf.insert(s.inibf.end(), {a, b, c});
    ++s.nbface;
  };
  int south = add(0, 0, -1);
  for (int r = 1; r < m; ++r) {
    double t = pi * r / m - pi / 2;
    for (int j = 0; j < n; ++j)
      add(std::cos(t) * std::cos(2 * pi * j / n), std::cos(t) * std::sin(2 * pi * j / n), std::sin(t));
  }
  int north = add(0, 0, 1);
  auto ring = [&](int r, int j) { return 2 + (r - 1) * n + (j % n); };
  for (int j = 0; j < n; ++j) face(south, ring(1, j + 1), ring(1, j));
  for (int r = 1; r + 1 < m; ++r)
    for (int j = 0; j < n; ++j) {
      face(ring(r, j), ring(r, j + 1), ring(r + 1, j + 1));
      face(ring(r, j), ring(r + 1, j + 1), ring(r + 1, j));
    }
  for (int j = 0; j < n; ++j) face(north, ring(m - 1, j), ring(m - 1, j + 1));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::atol(argv[1]) : 100000;
  int m = int(std::lround(std::sqrt(double(wanted) / 4.0)));
  if (m < 3) m = 3;
  Sphere s = lat_long(m);

  auto t0 = std::chrono::steady_clock::now();
  std::vector<int> jbfin(s.nnode + 2), ibfibf(3 * s.nbface + 3), stack(s.nbface + 1), flags(s.nbface + 1);
  int* ibfin = nullptr;
  int mbfin = 0, nbfin = 0;
  int code = ug3_ibfin(s.nbface, &mbfin, s.nnode, &nbfin, s.inibf.data(), &ibfin, jbfin.data());
  if (code == 0)
    code = ug3_ibfibf(0, 0, 0, 1, s.nbface, nullptr, ibfin, s.inibf.data(), nullptr, nullptr, jbfin.data(),
                      stack.data(), flags.data(), ibfibf.data(), nullptr, s.x.data());
  double maps = bench::seconds_since(t0);
  ug_free(ibfin);
  if (code != 0) return 13;

  t0 = std::chrono::steady_clock::now();
  int* marks = nullptr;
  code = ug3_chkbsurf0(0, 1, 0, 0, 0, 1, 0.0, 180.0, 0.0, 5.0, s.nbface, s.nnode, nullptr, &marks, s.inibf.data(),
                       nullptr, s.x.data());
  double chain = bench::seconds_since(t0);
  ug_free(marks);
  if (code != 0) return 13;

  std::printf("%-26s %12s %10s %14s\n", "case", "triangles", "seconds", "faces/s");
  std::printf("%-26s %12d %10.3f %14.0f\n", "maps", s.nbface, maps, s.nbface / maps);
  std::printf("%-26s %12d %10.3f %14.0f\n", "ug3_chkbsurf0", s.nbface, chain, s.nbface / chain);
  return 0;
}
