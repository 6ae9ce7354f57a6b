/*
 * Checks the map between two periodic sides, the pairing of triangles and vertices across them,
 * the walks along chains of periodic records, and the ordering of a tetrahedron's edges by length.
 * map() wraps periocrd_ and is tested first, on hand-computed images, on its own inverse and on
 * rigidity. The pairing test then uses it as the yardstick for the partners that am_setpsfcdt_
 * returns, on meshes from twin_grids. captured() hands back the printed text with a code, so a
 * call that ends the run can be tested too.
 */
#include "kernel/geometry/am_periosrf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"

namespace {

using capture::captured;
using capture::has;

// condi holds the first side's reference, the second side's and the type, 1 for a translation and
// 2 for a rotation. condr holds the shift in its first three reals, or for a rotation a fixed
// point there and the angles about x, y and z, in radians, in the last three.
struct Cdt {
  int condi[3];
  double condr[6];
};

// The seeds -7 and -1 expose a call that writes nothing: ierr must come back as 0, and an
// untouched q misses the expected image.
std::array<double, 3> map(const Cdt& c, int ref, std::array<double, 3> p) {
  std::array<double, 3> q{-7, -7, -7};
  int ierr = -1;
  periocrd_(3, 6, c.condi, c.condr, ref, p.data(), q.data(), ierr);
  EXPECT_EQ(ierr, 0);
  return q;
}

double dist(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

TEST(PerioSrf, QualityNormaliserTurnsTheRegularTetQualityIntoOne) {
  double f = 0.0;
  am_invquaelem_(f);
  // 1 / (12 * sqrt(3)) = 1 / 20.7846 = 0.0481125, compared exactly here and against its formula
  // below.
  EXPECT_EQ(f, 0.048112522432468816);
  EXPECT_NEAR(f * 12.0 * std::sqrt(3.0), 1.0, 1e-15);
}

TEST(PeriodicMap, TranslationsAndRotationsOnBothSides) {
  // On the first side a positive angle turns x towards -y about z and y towards -z about x, but z
  // towards +x about y. Off the origin, (2, 1) about (1, 1) has the offset (1, 0), which turns to
  // (0, -1) and lands on (1, 0).
  const double h = M_PI / 2;
  struct Case {
    const char* what;
    Cdt c;
    int ref;
    std::array<double, 3> p, q;
  } cases[] = {
      {"translation, first side", {{4, 9, 1}, {1, 0, 0, 0, 0, 0}}, 4, {0.2, 0.3, 0}, {1.2, 0.3, 0}},
      {"translation, second side", {{4, 9, 1}, {1, 0, 0, 0, 0, 0}}, 9, {0.2, 0.3, 0}, {-0.8, 0.3, 0}},
      {"rotation about z, first side", {{4, 9, 2}, {0, 0, 0, 0, 0, h}}, 4, {1, 0, 0}, {0, -1, 0}},
      {"rotation about z, second side", {{4, 9, 2}, {0, 0, 0, 0, 0, h}}, 9, {1, 0, 0}, {0, 1, 0}},
      {"rotation about z off the origin", {{4, 9, 2}, {1, 1, 0, 0, 0, h}}, 4, {2, 1, 5}, {1, 0, 5}},
      {"rotation about x, first side", {{4, 9, 2}, {0, 0, 0, h, 0, 0}}, 4, {0, 1, 0}, {0, 0, -1}},
      {"rotation about y, first side", {{4, 9, 2}, {0, 0, 0, 0, h, 0}}, 4, {0, 0, 1}, {1, 0, 0}},
      {"zero rotation, first side", {{4, 9, 2}, {3, -1, 2, 0, 0, 0}}, 4, {0.7, -2, 9}, {0.7, -2, 9}},
      {"zero rotation, second side", {{4, 9, 2}, {3, -1, 2, 0, 0, 0}}, 9, {0.7, -2, 9}, {0.7, -2, 9}},
  };
  for (const auto& k : cases) {
    const auto q = map(k.c, k.ref, k.p);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], k.q[i], 1e-15) << k.what;
  }
}

TEST(PeriodicMap, BackwardIsTheExactInverseOfForwardForCombinedRotations) {
  // With several non-zero angles the order of the turns matters, so the second side has to undo
  // them in reverse; negating the angles in the same order would not bring p back in general.
  const Cdt cdts[] = {
      {{1, 2, 2}, {0.5, -1, 2, 0.3, -0.7, 1.1}},
      {{1, 2, 2}, {0, 0, 0, 2.9, 0.4, -2.2}},
      {{1, 2, 2}, {1, 1, 1, 0.01, 1.5, 0.02}},
      {{1, 2, 1}, {0.25, -3, 7, 0, 0, 0}},
  };
  const std::array<double, 3> pts[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.5, 2}, {10, -10, 0.1}};
  for (const auto& c : cdts) {
    for (const auto& p : pts) {
      const auto f = map(c, 1, p), b = map(c, 2, p);
      const auto bf = map(c, 2, f), fb = map(c, 1, b);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(bf[i], p[i], 1e-13);
        EXPECT_NEAR(fb[i], p[i], 1e-13);
      }
      // Swapping the two references of the record exchanges the maps.
      const Cdt sw{{c.condi[1], c.condi[0], c.condi[2]}, {c.condr[0], c.condr[1], c.condr[2], c.condr[3],
                                                          c.condr[4], c.condr[5]}};
      // In sw reference 1 stands second, so mapping with 1 must now give b, which the unswapped
      // record gives for reference 2.
      const auto s = map(sw, 1, p);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[i], b[i], 1e-15);
    }
    // The map is rigid and keeps orientation: distances and the sign of a volume are kept.
    const auto a = map(c, 1, pts[0]), b = map(c, 1, pts[1]), d = map(c, 1, pts[2]), e = map(c, 1, pts[3]);
    EXPECT_NEAR(dist(a, b), dist(pts[0], pts[1]), 1e-12);
    EXPECT_NEAR(dist(d, e), dist(pts[2], pts[3]), 1e-12);
    // Six times the signed volume of a tetrahedron, 165.85 for the four points. A mirror image
    // would keep both distances above but flip this sign.
    auto vol = [](const std::array<double, 3>& o, const std::array<double, 3>& x, const std::array<double, 3>& y,
                  const std::array<double, 3>& z) {
      const double u[3] = {x[0] - o[0], x[1] - o[1], x[2] - o[2]}, v[3] = {y[0] - o[0], y[1] - o[1], y[2] - o[2]},
                   w[3] = {z[0] - o[0], z[1] - o[1], z[2] - o[2]};
      return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
             u[2] * (v[0] * w[1] - v[1] * w[0]);
    };
    EXPECT_NEAR(vol(a, b, d, e), vol(pts[0], pts[1], pts[2], pts[3]), 1e-9);
  }
}

TEST(PeriodicMap, BadTypeAndForeignReference) {
  // The two failures end differently: an unknown type sets ierr to 1 and leaves q at its seed,
  // with code -1 as for a call that returns, while a reference on neither side (5 against 1 and 2)
  // gives code 13.
  Cdt bad{{1, 2, 3}, {1, 0, 0, 0, 0, 0}};
  double p[3] = {1, 2, 3}, q[3] = {-7, -7, -7};
  int ierr = 0;
  auto [out, code] = captured([&] { periocrd_(3, 6, bad.condi, bad.condr, 1, p, q, ierr); });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(q[0], -7.0);
  EXPECT_TRUE(has(out, "  ## ERROR: PERIOCRD: INVALID PERIODICITY TYPE ")) << out;

  Cdt ok{{1, 2, 1}, {1, 0, 0, 0, 0, 0}};
  auto [out2, code2] = captured([&] { periocrd_(3, 6, ok.condi, ok.condr, 5, p, q, ierr); });
  EXPECT_EQ(code2, 13);
  EXPECT_TRUE(has(out2, "  ## ERROR: PERIOCRD: INVALID SURFACE/LINE ")) << out2;
}

namespace {

// Two n x n grids: surface 1 in the plane z = 0, surface 2 its image by `shift`, built with its
// vertices and triangles in reverse order and rotated vertex lists, so that nothing lines up by
// numbering.
fixtures::backloc::Surf twin_grids(int n, int n2, const double* shift) {
  fixtures::backloc::Surf s;
  auto grid = [&](int m, bool second) {
    const int base = s.np;
    std::vector<std::array<int, 3>> tris;
    auto id = [&](int i, int j) {
      const int k = i + (m + 1) * j;
      return base + 1 + (second ? (m + 1) * (m + 1) - 1 - k : k);
    };
    std::vector<std::array<double, 3>> pts((m + 1) * (m + 1));
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= m; ++i) {
        std::array<double, 3> p{double(i), double(j), 0.0};
        if (second)
          for (int c = 0; c < 3; ++c) p[c] += shift[c];
        // Points are first placed by their id and added in that order afterwards, so the numbers
        // they get match those the triangles use.
        pts[std::size_t(id(i, j) - base - 1)] = p;
      }
    for (const auto& p : pts) s.add_point(p[0], p[1], p[2]);
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
        tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      }
    if (second) {
      std::reverse(tris.begin(), tris.end());
      // A cyclic turn changes the first vertex but keeps the orientation; swapping two vertices
      // would flip the normal.
      for (auto& t : tris) t = {t[1], t[2], t[0]};
    }
    for (const auto& t : tris) s.add_tri(t[0], t[1], t[2], second ? 2 : 1);
  };
  grid(n, false);
  grid(n2, true);
  s.finish();
  return s;
}

struct Pairing {
  // bsurf is read in columns of four, one per surface, so surface 2 starts at index 4. The second
  // entry of a column receives the face count, 2 * 3 * 3 = 18 in the first pairing test.
  std::vector<int> bsurf = std::vector<int>(2 * 4, 0), pface, ppoin, front;
  Cdt c{{1, 2, 1}, {0, 0, 0, 0, 0, 0}};
};

}  // namespace

TEST(PeriodicFaces, TriangleAndVertexPartnersFollowTheTranslation) {
  const double shift[3] = {0.5, -2.0, 1.0};
  auto s = twin_grids(3, 3, shift);
  Pairing p;
  for (int c = 0; c < 3; ++c) p.c.condr[c] = shift[c];
  p.bsurf[0] = 1, p.bsurf[4] = 1;  // both sides carry the condition
  // Seeded with -1 so that a triangle or vertex left without a partner fails the tests for at
  // least 1.
  p.pface.assign(std::size_t(s.nf), -1);
  p.ppoin.assign(std::size_t(s.np), -1);
  p.front.assign(std::size_t(s.nf), 0);
  auto [out, code] = captured([&] {
    am_setpsfcdt_(s.view(), s.counter, s.stamps(), 2, Cols<int>(p.bsurf.data(), 4), 3, 6, 1, p.c.condi, p.c.condr,
                  Vec1<int>(p.pface.data()), Vec1<int>(p.ppoin.data()), Vec1<int>(p.front.data()));
  });
  ASSERT_EQ(code, -1) << out;
  EXPECT_FALSE(has(out, "WARNING")) << out;
  EXPECT_EQ(p.bsurf[1], 18);
  EXPECT_EQ(p.bsurf[5], 18);
  const auto v = s.view();
  // The centroid does not depend on which vertex is listed first, so partners can be compared
  // despite their turned vertex lists.
  auto centroid = [&](int f) {
    std::array<double, 3> g{0, 0, 0};
    for (int k = 1; k <= 3; ++k)
      for (int c = 0; c < 3; ++c) g[c] += v.coord(c + 1, v.faces(k, f)) / 3.0;
    return g;
  };
  std::vector<int> hit(std::size_t(s.nf) + 1, 0);
  for (int f = 1; f <= s.nf; ++f) {
    const int g = p.pface[std::size_t(f - 1)];
    ASSERT_GE(g, 1) << f;
    EXPECT_NE(v.lfasu[g], v.lfasu[f]);
    ++hit[std::size_t(g)];
    const auto img = map(p.c, v.lfasu[f], centroid(f));
    EXPECT_LT(dist(img, centroid(g)), 1e-12) << f;
  }
  for (int f = 1; f <= s.nf; ++f) EXPECT_EQ(hit[std::size_t(f)], 1) << f;  // a one-to-one pairing
  for (int q = 1; q <= s.np; ++q) {
    const int w = p.ppoin[std::size_t(q - 1)];
    ASSERT_GE(w, 1) << q;
    const int ref = q <= 16 ? 1 : 2;
    const std::array<double, 3> a{v.coord(1, q), v.coord(2, q), v.coord(3, q)};
    const std::array<double, 3> b{v.coord(1, w), v.coord(2, w), v.coord(3, w)};
    EXPECT_LT(dist(map(p.c, ref, a), b), 1e-12) << q;
  }
}

TEST(PeriodicFaces, SurfacesOfDifferentSizesEndTheRun) {
  const double shift[3] = {0, 0, 1};
  auto s = twin_grids(3, 2, shift);
  Pairing p;
  p.c.condr[2] = 1.0;
  p.bsurf[0] = 1, p.bsurf[4] = 1;
  p.pface.assign(std::size_t(s.nf), 0);
  p.ppoin.assign(std::size_t(s.np), 0);
  p.front.assign(std::size_t(s.nf), 0);
  auto [out, code] = captured([&] {
    am_setpsfcdt_(s.view(), s.counter, s.stamps(), 2, Cols<int>(p.bsurf.data(), 4), 3, 6, 1, p.c.condi, p.c.condr,
                  Vec1<int>(p.pface.data()), Vec1<int>(p.ppoin.data()), Vec1<int>(p.front.data()));
  });
  EXPECT_EQ(code, 4);
  EXPECT_TRUE(has(out, "  DO NOT HAVE THE SAME NUMBER OF FACES ")) << out;
}

TEST(PeriodicFaces, ChainWalks) {
  // Records 1..5: the chain 1 -> 3 -> 2 -> 4 -> 1, record 5 outside it; values 10 * record.
  const std::vector<int> values = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0, 50, 0, 0, 0};
  // Columns of two with the next record in the second entry: column 1 holds 3 and column 3 holds
  // 2. Record 5 points to itself, a chain of one.
  const std::vector<int> chain = {0, 3, 0, 4, 0, 2, 0, 1, 0, 5};
  const Cols<const int> vals(values.data(), 4), ch(chain.data(), 2);
  struct Case {
    // s is the start record, e the end record for the line walk, and cap the room in the list. A
    // cap of 3 on the chain of four yields two values and code 1; an end record outside the chain
    // yields none, with code 0.
    int s, e, cap;
    bool line;
    int n, code;
    std::vector<int> list;
  } cases[] = {
      {1, 0, 10, false, 4, 0, {10, 30, 20, 40}},
      {2, 0, 10, false, 4, 0, {20, 40, 10, 30}},
      {1, 0, 3, false, 2, 1, {10, 30}},
      {5, 0, 10, false, 1, 0, {50}},
      {1, 4, 10, true, 4, 0, {10, 30, 20, 40}},
      {1, 1, 10, true, 4, 0, {10, 30, 20, 40}},
      {1, 5, 10, true, 0, 0, {}},
  };
  for (const auto& k : cases) {
    std::vector<int> list(10, 0);
    int n = -1, code = -1;
    if (k.line) persrfline_(vals, ch, k.s, k.e, k.cap, n, Vec1<int>(list.data()), code);
    else persrf_(vals, ch, k.s, k.cap, n, Vec1<int>(list.data()), code);
    EXPECT_EQ(n, k.n) << k.s << " " << k.e << " " << k.cap;
    EXPECT_EQ(code, k.code);
    for (std::size_t i = 0; i < k.list.size(); ++i) EXPECT_EQ(list[i], k.list[i]);
  }
}

TEST(PeriodicFaces, EdgesOfATetrahedronByDecreasingLength) {
  // Vertices (0,0,0), (3,0,0), (0,2,0) and (0,0,1) give six different lengths, sqrt(13), sqrt(10),
  // 3, sqrt(5), 2 and 1, so the order has no ties.
  const std::vector<double> x = {0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1};
  std::vector<double> met(4 * 6, 0.0);
  // Entries 0, 3 and 5 are the diagonal of a symmetric matrix packed in six reals: the identity
  // metric, under which lengths are the ordinary ones.
  for (int v = 0; v < 4; ++v) met[std::size_t(v) * 6] = met[std::size_t(v) * 6 + 3] = met[std::size_t(v) * 6 + 5] = 1.0;
  const int tet[4] = {1, 2, 3, 4};
  double len[6];
  int pairs[12];
  clasedg_(Cols<const double>(x.data(), 3), Cols<const double>(met.data(), 6), tet, len, pairs, 1);
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      EXPECT_GE(len[i - 1], len[i]);
    }
    const int a = pairs[2 * i] - 1, b = pairs[2 * i + 1] - 1;
    ASSERT_LT(a, b);
    double d2 = 0;
    for (int c = 0; c < 3; ++c) d2 += (x[std::size_t(3 * b + c)] - x[std::size_t(3 * a + c)]) * (x[std::size_t(3 * b + c)] - x[std::size_t(3 * a + c)]);
    EXPECT_NEAR(len[i], std::sqrt(d2), 1e-14);
  }
  EXPECT_EQ(pairs[0], 2);
  EXPECT_EQ(pairs[1], 3);  // the longest edge, of length sqrt(13)
}
