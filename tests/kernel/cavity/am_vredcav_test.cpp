#include "kernel/cavity/am_vredcav.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"

namespace {

using cavfix::Cube;

int tv(const Cube& c, int t, int k) { return c.intmat[std::size_t(t - 1) * 4 + std::size_t(k - 1)]; }
int tn(const Cube& c, int t, int k) { return c.esuel[std::size_t(t - 1) * 4 + std::size_t(k - 1)]; }

// The new tetrahedra of t's hull faces (those whose neighbour is not in the cavity and that do not
// hold the apex) are all of positive volume with the apex.
bool hull_sees_apex(const Cube& c, const std::vector<char>& in, int t, int apex) {
  for (int k = 1; k <= 4; ++k) {
    const int u = tn(c, t, k);
    if (u > 0 && in[std::size_t(u)] != 0) continue;
    int f[3];
    for (int q = 0; q < 3; ++q) f[q] = tv(c, t, kTetFace[k - 1][q]);
    if (f[0] == apex || f[1] == apex || f[2] == apex) continue;
    const int tet[4] = {f[0], f[1], f[2], apex};
    double v = 0.0, h = 0.0;
    int flag = 0, nneg = 0;
    voltetloc3_(1, 1, Cols<const int>(tet, 4), Cols<const double>(c.coord.data(), 3), Vec1<double>(&v), flag,
                nneg, h, -1.0);
    if (!(v > 0.0) || flag != 0) return false;
  }
  return true;
}

// The reduction as its order is stated: the highest listed tetrahedron still to be checked is
// checked next; one that fails leaves the list, the last entry takes its place and its neighbours
// that had passed are to be checked again. ierro 1 when a protected position would have to go.
std::vector<int> reference(const Cube& c, std::vector<int> list, int apex, int nprot, int& ierro) {
  std::vector<char> in(std::size_t(c.ne) + 1, 0), passed(std::size_t(c.ne) + 1, 0);
  for (int t : list) in[std::size_t(t)] = 1;
  ierro = 0;
  for (;;) {
    int p = -1;
    for (int q = int(list.size()) - 1; q >= 0 && p < 0; --q)
      if (passed[std::size_t(list[std::size_t(q)])] == 0) p = q;
    if (p < 0) return list;
    const int t = list[std::size_t(p)];
    if (hull_sees_apex(c, in, t, apex)) {
      passed[std::size_t(t)] = 1;
      continue;
    }
    if (p < nprot) {
      ierro = 1;
      return list;
    }
    in[std::size_t(t)] = 0;
    for (int k = 1; k <= 4; ++k)
      if (tn(c, t, k) > 0) passed[std::size_t(tn(c, t, k))] = 0;
    list[std::size_t(p)] = list.back();
    list.pop_back();
    if (list.empty()) return list;
  }
}

TEST(CavityReduction, LargeCavitiesAreReducedInTheOrderOfThePlainRescan) {
  // Subsets of the tetrahedra of a cube of 6^3 cells, listed in a scrambled order, around a new
  // point (eight scramblings each): their holes and notches send many tetrahedra out, and each
  // removal sends neighbours back.
  constexpr int kAll = -1;  // every listed tetrahedron protected
  struct Case {
    int keep;  // per mille of the tetrahedra listed
    unsigned seed;
    double x, y, z;  // the apex
    int nprot;       // or kAll
  };
  const Case cases[] = {
      {1000, 1, 3.1, 2.9, 3.05, 1},  // the whole cube around an inner point: nothing leaves
      {700, 2, 3.1, 2.9, 3.05, 1},   {450, 3, 3.1, 2.9, 3.05, 0},  {850, 4, 0.4, 5.3, 0.2, 1},
      {600, 5, 5.9, 0.1, 3.0, 1},    {950, 6, 3.0, 3.0, 7.5, 0},   // an apex outside the cube
      {40, 7, 3.1, 2.9, 3.05, 0},    // a short list
      {700, 8, 3.1, 2.9, 3.05, 40},  // a protected entry must go
      // apexes just outside a face and beyond an edge: most tetrahedra leave, one after another,
      // and the ones sent back are checked again with some of their faces already passed
      {999, 9, 3.0, 3.0, -0.3, 0},   {900, 10, 6.4, 6.3, 3.0, 0},
      // every entry protected: the whole cube around an inner point passes; a notched cube, an apex
      // beyond a face and a short list each have a tetrahedron that must go
      {1000, 11, 3.1, 2.9, 3.05, kAll}, {850, 12, 3.1, 2.9, 3.05, kAll}, {999, 13, 3.0, 3.0, -0.3, kAll},
      {40, 14, 3.1, 2.9, 3.05, kAll},
  };
  for (const Case& k : cases) {
    for (unsigned run = 0; run < 8; ++run) {
      SCOPED_TRACE(testing::Message() << "keep " << k.keep << " seed " << k.seed << " run " << run);
      auto c = cavfix::make_cube(6, 1, 0, 0);
      const int apex = c->add_point(k.x, k.y, k.z);
      std::uint32_t r = (k.seed + 16 * run) * 2654435761u;
      auto next = [&]() { return r = r * 1664525u + 1013904223u; };
      std::vector<int> list;
      for (int t = 1; t <= c->ne; ++t)
        if (next() % 1000 < unsigned(k.keep)) list.push_back(t);
      for (std::size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[next() % i]);
      const int nprot = k.nprot == kAll ? int(list.size()) : k.nprot;
      int want_ierro = 0;
      const std::vector<int> want = reference(*c, list, apex, nprot, want_ierro);

      cavfix::Opts o;
      inssetqemax_(0, o.iopt, o.ropt, -1.0);
      inssetnorempts_(0, o.iopt, o.ropt, -1);
      inssetnoremconspts_(0, o.iopt, o.ropt, -1);
      inssetremsliver_(0, o.iopt, o.ropt, 0);
      inssetremhtar_(0, o.iopt, o.ropt, -1.0);
      std::vector<int> elsup = list, colpoi(std::size_t(c->mpoin), 0);
      int nesup = int(list.size()), ierro = -1;
      CavMesh m = c->view();
      am_vredcav_(0, o.iopt, o.ropt, m, Vec1<const int>(colpoi.data()), apex, -1.0, nprot, nesup,
                  Vec1<int>(elsup.data()), ierro);
      c->sync(m);
      EXPECT_EQ(ierro, want_ierro);
      if (k.nprot == 40 || (k.nprot == kAll && k.keep < 1000)) {
        EXPECT_EQ(ierro, 1);
      }
      if (ierro != 0) continue;
      ASSERT_EQ(nesup, int(want.size()));
      EXPECT_TRUE(std::equal(want.begin(), want.end(), elsup.begin()));
      // every tetrahedron kept sees the apex across its hull faces and carries the cavity's mark
      std::vector<char> in(std::size_t(c->ne) + 1, 0);
      for (int i = 0; i < nesup; ++i) in[std::size_t(elsup[std::size_t(i)])] = 1;
      for (int i = 0; i < nesup; ++i) {
        const int t = elsup[std::size_t(i)];
        EXPECT_TRUE(hull_sees_apex(*c, in, t, apex)) << "tetrahedron " << t;
        EXPECT_EQ(c->lelem[std::size_t(t - 1)], c->imark);
      }
      if (k.keep == 1000) {
        EXPECT_EQ(nesup, int(list.size()));
      }
    }
  }
}

}  // namespace

TEST(CavityReduction, TheFourTwoSliverTest) {
  // The one 4-2 sliver test of the cavity reductions: a flat tetrahedron over a square (the two
  // diagonals crossing) is one, a regular tetrahedron, a flat cap (one vertex near the opposite
  // face's centre) and a needle are not.
  struct Case {
    const char* name;
    double x[12];
    bool sliver;
  };
  const Case cases[] = {
      {"square sliver", {0, 0, 0, 1, 0, 0.02, 1, 1, 0, 0, 1, 0.02}, true},
      {"regular", {1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1}, false},
      {"cap", {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, 0.35, 0.01}, false},
      {"needle", {0, 0, 0, 0.01, 0, 0, 0, 0.01, 0, 0, 0, 1}, false},
  };
  for (const Case& k : cases) {
    const int tet[4] = {1, 2, 3, 4};
    EXPECT_EQ(tetsliver42_(Cols<const double>(k.x, 3), tet, 0.9), k.sliver) << k.name;
  }
}
