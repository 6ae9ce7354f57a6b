// Small volume meshes for the collapse, cavity-selection and cavity-reduction tests, built on the
// cavity operator's fixture (tests/kernel/cavity/am_genins_fixture.hpp), with the invariant checks
// that every volume change must keep.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/quality/am_qual.hpp"

namespace volfix {

using cavfix::Cube;

inline constexpr double kPi = 3.141592653589793;

// The working option set of the volume loop's collapse; `coarse` switches the operator's
// geometric-approximation test off, for the faceted hulls (bipyramids) whose vertex normals cannot
// match every triangle.
struct Opts {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  explicit Opts(bool coarse = true) {
    inssetopt_(0, iopt, ropt);
    if (coarse) inssetgeoapp_(0, iopt, ropt, -1.0);
    inssetiblsrf_(0, iopt, ropt, 1);
    insseticol_(0, iopt, ropt, 1);
    inssetivolonly_(0, iopt, ropt, 1);
    inssetngwstp_(0, iopt, ropt, 20);
    inssetnorempts_(0, iopt, ropt, -1);
    inssetqemax_(0, iopt, ropt, 10000.0 * 12.0 * std::sqrt(3.0));
  }
};

// Measures of every tetrahedron (6V, quality, squared height) as the operator keeps them.
inline void measure(Cube& c) {
  int flag = 0;
  qualtet_(1, c.ne, Cols<const int>(c.intmat.data(), 4), Cols<const double>(c.coord.data(), 3),
           Cols<const double>(c.met.data(), 6), Vec1<double>(c.velem.data()), Vec1<double>(c.vele1.data()),
           Vec1<double>(c.helem.data()), flag, 1, -1.0);
}

// A bipyramid: vertex 1 at the origin (interior), a ring of `ring` boundary points on the unit
// circle of the plane z = 0 (vertices 2..ring+1) and two apexes (0, 0, 1), (0, 0, -1); every
// tetrahedron holds vertex 1, every triangle lies on the hull (one surface). With ring 4 it is the
// regular octahedron, every edge at vertex 1 of length 1 exactly.
inline std::unique_ptr<Cube> bipyramid(int ring, int extra = 64) {
  std::vector<cavfix::FixPoint> pts;
  pts.push_back({0, 0, 0, -1, 0, 0, 0});
  for (int i = 0; i < ring; ++i) {
    double x = std::cos(2.0 * kPi * i / ring), y = std::sin(2.0 * kPi * i / ring);
    if (ring == 4) {
      const double ex[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
      x = ex[i][0], y = ex[i][1];
    }
    pts.push_back({x, y, 0, 2, x, y, 0});
  }
  const int top = ring + 2, bot = ring + 3;
  pts.push_back({0, 0, 1, 2, 0, 0, 1});
  pts.push_back({0, 0, -1, 2, 0, 0, -1});
  std::vector<std::array<int, 4>> tets, tris;
  for (int i = 0; i < ring; ++i) {
    const int a = 2 + i, b = 2 + (i + 1) % ring;
    tets.push_back({1, a, b, top});
    tets.push_back({1, b, a, bot});
    tris.push_back({a, b, top, 1});
    tris.push_back({b, a, bot, 1});
  }
  auto c = cavfix::make_mesh(pts, tets, tris, extra);
  measure(*c);
  return c;
}

inline void set_iso(Cube& c, int v, double a) {
  double* m = &c.met[std::size_t(v - 1) * 6];
  m[0] = m[3] = m[5] = a;
  m[1] = m[2] = m[4] = 0.0;
}

inline bool alive(const Cube& c, int e) { return c.intmat[std::size_t(e - 1) * 4] > 0; }
inline int tv(const Cube& c, int e, int k) { return c.intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
inline int tn(const Cube& c, int e, int k) { return c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }

inline double det6(const Cube& c, int e) {
  const double* a = &c.coord[std::size_t(tv(c, e, 1) - 1) * 3];
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = c.coord[std::size_t(tv(c, e, s + 2) - 1) * 3 + q] - a[q];
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}

inline double total_volume(const Cube& c) {
  double v = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (alive(c, e)) v += det6(c, e) / 6.0;
  return v;
}

inline int live_count(const Cube& c) {
  int n = 0;
  for (int e = 1; e <= c.ne; ++e) n += alive(c, e) ? 1 : 0;
  return n;
}

inline std::array<int, 3> sorted_face(const Cube& c, int e, int k) {
  static constexpr int f[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  std::array<int, 3> r = {tv(c, e, f[k - 1][0]), tv(c, e, f[k - 1][1]), tv(c, e, f[k - 1][2])};
  std::sort(r.begin(), r.end());
  return r;
}

// The live boundary triangles as sorted vertex triples.
inline std::set<std::array<int, 3>> boundary(const Cube& c) {
  std::set<std::array<int, 3>> s;
  for (int f = 1; f <= c.nf; ++f) {
    const int* b = &c.bface[std::size_t(f - 1) * 4];
    if (b[0] <= 0) continue;
    std::array<int, 3> r = {b[0], b[1], b[2]};
    std::sort(r.begin(), r.end());
    s.insert(r);
  }
  return s;
}

// Faults of the volume mesh: a live tetrahedron with 6V <= 0, a neighbour that is not live or does
// not hold the same face back, a boundary face whose triangle is not live or has other vertices, or
// a triangle whose owner does not hold it.
inline int faults(const Cube& c) {
  int bad = 0;
  for (int e = 1; e <= c.ne; ++e) {
    if (!alive(c, e)) continue;
    if (!(det6(c, e) > 0.0)) ++bad;
    for (int k = 1; k <= 4; ++k) {
      const int u = tn(c, e, k);
      const auto fe = sorted_face(c, e, k);
      if (u > 0) {
        if (u > c.ne || !alive(c, u)) {
          ++bad;
          continue;
        }
        int back = 0;
        for (int kk = 1; kk <= 4; ++kk)
          if (tn(c, u, kk) == e) back = kk;
        if (back == 0 || sorted_face(c, u, back) != fe) ++bad;
      } else if (u < 0) {
        const int* b = &c.bface[std::size_t(-u - 1) * 4];
        std::array<int, 3> r = {b[0], b[1], b[2]};
        std::sort(r.begin(), r.end());
        if (b[0] <= 0 || r != fe) ++bad;
      } else {
        ++bad;
      }
    }
  }
  for (int f = 1; f <= c.nf; ++f) {
    const int* b = &c.bface[std::size_t(f - 1) * 4];
    if (b[0] <= 0) continue;
    const int o = b[3];
    if (o < 1 || o > c.ne || !alive(c, o)) {
      ++bad;
      continue;
    }
    int hit = 0;
    for (int k = 1; k <= 4; ++k)
      if (tn(c, o, k) == -f) hit = 1;
    bad += hit == 0 ? 1 : 0;
  }
  return bad;
}

// Whether vertex v is a vertex of a live tetrahedron.
inline bool referenced(const Cube& c, int v) {
  for (int e = 1; e <= c.ne; ++e)
    if (alive(c, e))
      for (int k = 1; k <= 4; ++k)
        if (tv(c, e, k) == v) return true;
  return false;
}

// A live tetrahedron holding vertex v (0 when none).
inline int germ(const Cube& c, int v) {
  for (int e = 1; e <= c.ne; ++e)
    if (alive(c, e))
      for (int k = 1; k <= 4; ++k)
        if (tv(c, e, k) == v) return e;
  return 0;
}

}  // namespace volfix
