// Layer size limits and gradation on small walls made here: a chain of wall points, single faces
// with their normals, a table of layer heights.
#include "kernel/layers/am_blsiz.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_qual.hpp"

namespace blsiz_test {

constexpr int kSizLd = 9;

// Wall points with one normal each (normal i of record i of vertex i), room for scratch points.
struct Wall {
  std::vector<double> coord, nor, hgt;
  std::vector<int> bldat, blprv;
  int np = 0;
  explicit Wall(const std::vector<std::vector<double>>& pts, int extra = 3) : np(int(pts.size())) {
    coord.assign(3 * std::size_t(np + extra), 0.0);
    nor.assign(3 * std::size_t(np), 0.0);
    hgt.assign(std::size_t(np), 0.0);
    bldat.assign(std::size_t(kSizLd * np), 0);
    blprv.assign(std::size_t(np + extra), 0);
    for (int i = 0; i < np; ++i) {
      for (int d = 0; d < 3; ++d) coord[3 * std::size_t(i) + d] = pts[std::size_t(i)][std::size_t(d)];
      nor[3 * std::size_t(i) + 2] = -1.0;
      bldat[kSizLd * std::size_t(i)] = i + 1, bldat[kSizLd * std::size_t(i) + 2] = 1, bldat[kSizLd * std::size_t(i) + 3] = i + 1;
      blprv[std::size_t(i)] = i + 1;
    }
  }
  Cols<double> c() { return Cols<double>(coord.data(), 3); }
  Cols<const double> n() const { return Cols<const double>(nor.data(), 3); }
};

// Six times the volumes of the three tetrahedra of the prism of (p, q, r) with the given tops.
bool prism_ok(const Wall& w, int p, int q, int r) {
  auto top = [&](int v, std::vector<double>& o) {
    for (int d = 0; d < 3; ++d)
      o[std::size_t(d)] = w.coord[3 * std::size_t(v - 1) + d] + w.hgt[std::size_t(v - 1)] * w.nor[3 * std::size_t(v - 1) + d];
  };
  std::vector<double> P(3), Q(3), R(3);
  top(p, P), top(q, Q), top(r, R);
  auto x = [&](int v) { return &w.coord[3 * std::size_t(v - 1)]; };
  return volsimp_(x(p), x(r), x(q), P.data()) > 0 && volsimp_(R.data(), x(q), P.data(), Q.data()) > 0 &&
         volsimp_(P.data(), x(r), x(q), R.data()) > 0;
}

TEST(BlSiz, RangeAndIntervalLookUp) {
  const std::vector<double> t = {0.1, 0.3, 0.6, 1.0};
  const Vec1<const double> T(t.data());
  struct Case {
    double x;
    int k, flag;
  } cases[] = {{0.1, 1, 1}, {0.3, 2, 0}, {0.6, 3, 0}, {1.0, 4, 0}, {0.05, 1, 1}, {0.2, 1, 0}, {0.45, 2, 0}, {7.0, 4, 0}};
  for (const Case& c : cases) {
    int k = 0, flag = -1;
    getblsiz_(4, T, c.x, k, flag);
    EXPECT_EQ(k, c.k) << c.x;
    EXPECT_EQ(flag, c.flag) << c.x;
    EXPECT_EQ(isinrange_(4, T, c.x, k), 1) << c.x;
  }
  EXPECT_EQ(isinrange_(4, T, -5.0, 1), 1);  // interval 1 takes everything below t(2)
  EXPECT_EQ(isinrange_(4, T, 0.3, 1), 0);
  EXPECT_EQ(isinrange_(1, T, 0.1, 1), 1);
  EXPECT_EQ(isinrange_(1, T, 0.05, 1), 0);
  int k = 0, flag = -1;
  getblsiz_(1, T, 0.1, k, flag);  // a single layer: at t(1) is above the top
  EXPECT_EQ(k, 1);
  EXPECT_EQ(flag, 0);
}

TEST(BlSiz, MaximumAndMinimumOfAPoint) {
  const std::vector<int> bldat = {1, 0, 3, 1, 2, 3, 0, 0, 0};
  std::vector<double> h = {0.5, -1.0, 2.0};
  int nchg = 4;
  blsesiz_(kSizLd, Vec1<const int>(bldat.data()), Vec1<double>(h.data()), 1, 5.0, nchg);
  EXPECT_EQ(nchg, 4);
  blsesiz_(kSizLd, Vec1<const int>(bldat.data()), Vec1<double>(h.data()), 1, 1.0, nchg);
  EXPECT_EQ(nchg, 5);
  EXPECT_EQ(h, (std::vector<double>{0.5, -1.0, 1.0}));
  double hmin = 0.7;
  blmnsiz_(kSizLd, Vec1<const int>(bldat.data()), Vec1<const double>(h.data()), 1, hmin);
  EXPECT_EQ(hmin, 0.5);
}

TEST(BlSiz, LongestWallEdgePerSurface) {
  // two faces of wall 1, one of surface 2 (not a wall); vertex 5 has no layer point
  Wall w({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3}, {5, 5, 5}});
  w.blprv[4] = 0;
  const std::vector<int> fa = {1, 2, 3, 1, 3, 4, 2, 4, 5};
  const std::vector<int> ref = {1, 1, 2}, code = {1, 0};
  std::vector<double> work(2);
  const std::string out = capture::output_of([&] {
    blsizmax_(3, 3, Vec1<const int>(fa.data()), Vec1<const int>(ref.data()), Vec1<const int>(code.data()), 2,
              Cols<const double>(w.coord.data(), 3), kSizLd, Vec1<const int>(w.bldat.data()),
              Vec1<const int>(w.blprv.data()), Vec1<double>(w.hgt.data()), Vec1<double>(work.data()));
  });
  const double l = std::sqrt(10.0);  // edge (3, 4), the longest of the two wall faces
  for (int v : {1, 2, 3, 4}) EXPECT_DOUBLE_EQ(w.hgt[std::size_t(v - 1)], l) << v;
  EXPECT_EQ(w.hgt[4], 0.0);
  EXPECT_TRUE(capture::has(out, "  Setting maximum layer size "));
  EXPECT_TRUE(capture::has(out, "  MinSize "));
}

TEST(BlSiz, ValidPrismsFromConvergingNormals) {
  // normals tilted hard towards the face's middle: the long prism inverts
  Wall w({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const double c[3] = {1.0 / 3, 1.0 / 3, 0.0};
  for (int v = 0; v < 3; ++v) {
    double n[3] = {c[0] - w.coord[3 * std::size_t(v)], c[1] - w.coord[3 * std::size_t(v) + 1], -0.3};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int d = 0; d < 3; ++d) w.nor[3 * std::size_t(v) + d] = n[d] / l;
    w.hgt[std::size_t(v)] = 3.0;
  }
  const std::vector<int> fa = {1, 2, 3}, ref = {1}, code = {1};
  ASSERT_FALSE(prism_ok(w, 1, 2, 3));
  int npass = 0;
  capture::output_of([&] {
    npass = blsizmax2_(3, 1, Vec1<const int>(fa.data()), Vec1<const int>(ref.data()), Vec1<const int>(code.data()),
                       w.c(), w.np + 3, w.np, kSizLd, Vec1<const int>(w.bldat.data()), w.n(),
                       Vec1<const int>(w.blprv.data()), Vec1<double>(w.hgt.data()));
  });
  EXPECT_TRUE(prism_ok(w, 1, 2, 3));
  EXPECT_GE(npass, 2);
  for (double h : w.hgt) EXPECT_LT(h, 3.0 * 0.8);

  // a flat face with small straight sizes: one pass, nothing changes
  Wall f({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  f.hgt = {0.01, 0.02, 0.01};
  capture::output_of([&] {
    npass = blsizmax2_(3, 1, Vec1<const int>(fa.data()), Vec1<const int>(ref.data()), Vec1<const int>(code.data()),
                       f.c(), f.np + 3, f.np, kSizLd, Vec1<const int>(f.bldat.data()), f.n(),
                       Vec1<const int>(f.blprv.data()), Vec1<double>(f.hgt.data()));
  });
  EXPECT_EQ(npass, 1);
  EXPECT_EQ(f.hgt, (std::vector<double>{0.01, 0.02, 0.01}));
}

TEST(BlSiz, ValidPrismsBadInput) {
  const std::vector<int> fa = {1, 2, 3}, ref = {1}, code = {1};
  // a face of zero area never gets a valid prism: reported and left, the passes end
  Wall z({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  z.hgt = {0.1, 0.1, 0.1};
  const std::string out = capture::output_of([&] {
    blsizmax2_(3, 1, Vec1<const int>(fa.data()), Vec1<const int>(ref.data()), Vec1<const int>(code.data()), z.c(),
               z.np + 3, z.np, kSizLd, Vec1<const int>(z.bldat.data()), z.n(), Vec1<const int>(z.blprv.data()),
               Vec1<double>(z.hgt.data()));
  });
  EXPECT_TRUE(capture::has(out, "  ## WARNING: BLSIZMAX2: INVALID PRISM LEFT "));
  EXPECT_EQ(z.hgt, (std::vector<double>{0.1, 0.1, 0.1}));
  // no room for the scratch points
  Wall s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const auto [msg, code13] = capture::captured([&] {
    blsizmax2_(3, 1, Vec1<const int>(fa.data()), Vec1<const int>(ref.data()), Vec1<const int>(code.data()), s.c(),
               s.np + 2, s.np, kSizLd, Vec1<const int>(s.bldat.data()), s.n(), Vec1<const int>(s.blprv.data()),
               Vec1<double>(s.hgt.data()));
  });
  EXPECT_EQ(code13, 13);
  EXPECT_TRUE(capture::has(msg, "  ## ERROR: BLSIZMAX2: INCREASE MPOIN "));
}

// The chain 1 - 2 - ... - 6 along x, sizes growing by 3, graded by g; vertex 7 has no layer point.
struct Chain {
  Wall w{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}}, 6};
  std::vector<int> edges = {1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7};
  std::vector<int> newpt;
  std::vector<int> tets;
  std::vector<double> vol = std::vector<double>(1);
  std::vector<double> thgt = {10.0, 50.0};
  Chain() {
    w.blprv[6] = 0;
    w.hgt = {1, 3, 9, 27, 81, 243, 7};
    newpt.assign(13, 0);
    for (int v = 1; v <= 6; ++v) newpt[std::size_t(v - 1)] = 7 + v;
    tets = {1, 2, 8, 3};  // a flat one: counted as negative
  }
  int run(double g) {
    return blgra_(g, 6, Cols<const int>(edges.data(), 2), Vec1<const double>(thgt.data()), 2, kSizLd, 6,
                  Vec1<const int>(w.bldat.data()), w.n(), Vec1<const int>(w.blprv.data()),
                  Vec1<const int>(newpt.data()), w.c(), Cols<const int>(tets.data(), 4), 1, 1,
                  Vec1<double>(w.hgt.data()), Vec1<double>(vol.data()));
  }
};

TEST(BlSiz, GradationAlongAChain) {
  Chain a;
  std::string out = capture::output_of([&] { a.run(1.0); });
  EXPECT_TRUE(capture::has(out, "  Normal size gration ignored "));
  EXPECT_EQ(a.w.hgt, (std::vector<double>{1, 3, 9, 27, 81, 243, 7}));

  Chain b;
  out = capture::output_of([&] { b.run(1.2); });
  const double H = 1.001 * 50.0;
  for (int v = 0; v < 6; ++v) EXPECT_LE(b.w.hgt[std::size_t(v)], H);
  for (int v = 0; v < 5; ++v) EXPECT_LE(b.w.hgt[std::size_t(v + 1)], 1.2 * b.w.hgt[std::size_t(v)] * (1 + 1e-12)) << v;
  EXPECT_EQ(b.w.hgt[6], 7.0);  // the vertex without a layer point is left alone
  EXPECT_TRUE(capture::has(out, "  Normal size gradation "));
  EXPECT_TRUE(capture::has(out, " NORMAL-SIZE CORRECTION(S) MinSize "));
  EXPECT_TRUE(capture::has(out, "  Number of negative tetraehdra "));
  // the layer points sit at the tips of the graded normals
  for (int v = 1; v <= 6; ++v)
    EXPECT_DOUBLE_EQ(b.w.coord[3 * std::size_t(6 + v) + 2], -b.w.hgt[std::size_t(v - 1)]);

  // equal sizes below the cap: no correction, one pass
  Chain c;
  c.w.hgt = {2, 2, 2, 2, 2, 2, 2};
  int npass = 0;
  out = capture::output_of([&] { npass = c.run(1.2); });
  EXPECT_EQ(npass, 1);
  EXPECT_TRUE(capture::has(out, "         0 NORMAL-SIZE CORRECTION(S) MinSize "));
}

}  // namespace blsiz_test
