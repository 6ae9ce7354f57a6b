// Step 1 of the surface-only cavity operator (inccavvols_) on the cube fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"

namespace {

using cavfix::Cube;

// The lists of a surface cavity (triangles) and a volume cavity (tetrahedra), with room to grow.
struct SrfLists {
  std::vector<int> elsup, fasup;
  CavLists cav;
  SrfLists(std::vector<int> tris, std::vector<int> tets) : elsup(1000), fasup(1000) {
    std::copy(tets.begin(), tets.end(), elsup.begin());
    std::copy(tris.begin(), tris.end(), fasup.begin());
    cav.mesup = 1000;
    cav.nesup = int(tets.size());
    cav.elsup = elsup.data();
    cav.mfsup = 1000;
    cav.nfsup = int(tris.size());
    cav.fasup = fasup.data();
  }
  std::vector<int> tets() const { return {elsup.begin(), elsup.begin() + cav.nesup}; }
  std::vector<int> tris() const { return {fasup.begin(), fasup.begin() + cav.nfsup}; }
};

const double* xyz(const Cube& c, int p) { return &c.coord[std::size_t(p - 1) * 3]; }
int tri(const Cube& c, int f, int k) { return c.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
int fsu(const Cube& c, int f, int k) { return c.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }

// Six-fold signed volume of (a, b, c, d).
double vol6(const Cube& c, const double* a, const double* b, const double* d3, const double* d) {
  double u[3], v[3], w[3];
  for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], v[q] = d3[q] - a[q], w[q] = d[q] - a[q];
  (void)c;
  return (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] + (u[0] * v[1] - u[1] * v[0]) * w[2];
}

bool has_vertex(const Cube& c, int e, int p) {
  for (int k = 1; k <= 4; ++k)
    if (cavfix::tet_vertex(c, e, k) == p) return true;
  return false;
}

int run(Cube& c, SrfLists& l, int ip, int icol = 0) {
  CavWork w;
  CavMesh m = c.view();
  int ierro = -1;
  inccavvols_(ip, icol, 0.0, m, l.cav, w, ierro);
  c.sync(m);
  return ierro;
}

// The face (k) of tetrahedron e, as the local numbering gives it, and its centre.
std::array<int, 3> face(const Cube& c, int e, int k) {
  return {cavfix::tet_vertex(c, e, kTetFace[k - 1][0]), cavfix::tet_vertex(c, e, kTetFace[k - 1][1]),
          cavfix::tet_vertex(c, e, kTetFace[k - 1][2])};
}

}  // namespace

TEST(GenInSurf, Operator) {
  // empty lists, one triangle with no volume cavity: nothing to build
  {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    SrfLists none({}, {});
    EXPECT_EQ(run(*c, none, 1), 0);
    EXPECT_EQ(none.cav.nesup, 0);
    SrfLists one({1}, {});
    EXPECT_EQ(run(*c, one, tri(*c, 1, 1)), 0);
    EXPECT_EQ(one.cav.nesup, 0);
    EXPECT_EQ(one.tris(), std::vector<int>{1});
  }
  // two triangles sharing an edge: exactly the shell of that edge, each tetrahedron once, when the
  // new point is the edge's midpoint (every face of the shell sees it)
  for (int f = 1; f <= 6; ++f) {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    int k = 1;
    while (k <= 3 && fsu(*c, f, k) <= 0) ++k;
    ASSERT_LE(k, 3);
    const int g = fsu(*c, f, k);
    const int u = tri(*c, f, kTriEdge[k - 1][0]), v = tri(*c, f, kTriEdge[k - 1][1]);
    const double *pu = xyz(*c, u), *pv = xyz(*c, v);
    const int ip = c->add_point(0.5 * (pu[0] + pv[0]), 0.5 * (pu[1] + pv[1]), 0.5 * (pu[2] + pv[2]));
    SrfLists l({f, g}, {});
    ASSERT_EQ(run(*c, l, ip), 0) << f;
    std::vector<int> got = l.tets(), want;
    for (int e = 1; e <= c->ne; ++e)
      if (has_vertex(*c, e, u) && has_vertex(*c, e, v)) want.push_back(e);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << f;
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
  }
  // a tetrahedron with two boundary triangles f1, f2: with the surface cavity f1, f2 is appended
  // when the point sees it (just inside f1) and gives 52 when the point lies outside it
  {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    int t = 0, k1 = 0, k2 = 0;
    for (int e = 1; e <= c->ne && t == 0; ++e) {
      std::vector<int> ks;
      for (int k = 1; k <= 4; ++k)
        if (cavfix::tet_neighbour(*c, e, k) < 0) ks.push_back(k);
      if (ks.size() == 2) t = e, k1 = ks[0], k2 = ks[1];
    }
    ASSERT_GT(t, 0);
    const int f1 = -cavfix::tet_neighbour(*c, t, k1), f2 = -cavfix::tet_neighbour(*c, t, k2);
    const auto ct = cavfix::tet_centre(*c, t);
    auto centre = [&](int k) {
      std::array<double, 3> p{};
      for (int v : face(*c, t, k))
        for (int q = 0; q < 3; ++q) p[q] += xyz(*c, v)[q] / 3.0;
      return p;
    };
    const auto c1 = centre(k1), c2 = centre(k2);
    const int in = c->add_point(0.9 * c1[0] + 0.1 * ct[0], 0.9 * c1[1] + 0.1 * ct[1], 0.9 * c1[2] + 0.1 * ct[2]);
    const int out = c->add_point(1.2 * c2[0] - 0.2 * ct[0], 1.2 * c2[1] - 0.2 * ct[1], 1.2 * c2[2] - 0.2 * ct[2]);
    SrfLists seen({f1}, {t});
    EXPECT_EQ(run(*c, seen, in), 0);
    EXPECT_EQ(seen.tris(), (std::vector<int>{f1, f2}));
    EXPECT_EQ(seen.tets(), std::vector<int>{t});
    SrfLists unseen({f1}, {t});
    EXPECT_EQ(run(*c, unseen, out), 52);
  }
  // colours: a failing face between colours stops the first pass under icol 2 (1000) but a growth
  // pass only under icol 1 (1001)
  {
    auto c = cavfix::make_cube(3, 4, 10, 10);
    // t interior, n across its face k, m across face j of n: a point just inside m, beyond face k
    // of t only and beyond face j of n
    int t = 0, n = 0, mm = 0, ip = 0;
    for (int e = 1; e <= c->ne && t == 0; ++e) {
      bool inner = true;
      for (int k = 1; k <= 4; ++k) inner = inner && cavfix::tet_neighbour(*c, e, k) > 0;
      if (!inner) continue;
      for (int k = 1; k <= 4 && t == 0; ++k) {
        const int nb = cavfix::tet_neighbour(*c, e, k);
        for (int j = 1; j <= 4 && t == 0; ++j) {
          const int mb = cavfix::tet_neighbour(*c, nb, j);
          if (mb <= 0 || mb == e) continue;
          std::array<double, 3> p{};
          const auto cm = cavfix::tet_centre(*c, mb);
          for (int v : face(*c, nb, j))
            for (int q = 0; q < 3; ++q) p[q] += xyz(*c, v)[q] / 3.0;
          for (int q = 0; q < 3; ++q) p[q] = 0.95 * p[q] + 0.05 * cm[q];
          int fails_t = 0, fail_k = 0;
          for (int kk = 1; kk <= 4; ++kk) {
            const auto fc = face(*c, e, kk);
            if (vol6(*c, xyz(*c, fc[0]), xyz(*c, fc[1]), xyz(*c, fc[2]), p.data()) <= 0) ++fails_t, fail_k = kk;
          }
          if (fails_t != 1 || fail_k != k) continue;
          t = e, n = nb, mm = mb;
          ip = c->add_point(p[0], p[1], p[2]);
        }
      }
    }
    ASSERT_GT(t, 0);
    for (int e = 1; e <= c->ne; ++e) c->coltet[std::size_t(e - 1)] = (e == t || e == n) ? 0 : 1;
    SrfLists grow2({}, {t});
    EXPECT_EQ(run(*c, grow2, ip, 2), 0);
    const auto grown = grow2.tets();
    EXPECT_NE(std::find(grown.begin(), grown.end(), mm), grown.end());
    SrfLists grow1({}, {t});
    EXPECT_EQ(run(*c, grow1, ip, 1), 1001);
    c->coltet[std::size_t(n - 1)] = 1;
    SrfLists first2({}, {t});
    EXPECT_EQ(run(*c, first2, ip, 2), 1000);
    SrfLists plain({}, {t});
    EXPECT_EQ(run(*c, plain, ip, 0), 0);
  }
}
