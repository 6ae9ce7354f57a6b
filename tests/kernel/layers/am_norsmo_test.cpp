// The normal smoothing of a layer front and the length smoothing of its normals, on small fronts
// made here: a grid of (n+1)^2 points, two triangles a cell, at heights z(x, y).
#include "kernel/layers/am_norsmo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/vardoa_msh.hpp"

namespace {

struct Front {
  msh m{};
  BlTables t;
  std::vector<double> coord;
  std::vector<double> visib;
  std::vector<int> itsmo, nneig;
  int n = 0;
  int point(int i, int j) const { return 1 + i + (n + 1) * j; }
};

// The front of the grid, one record and one normal per point (the normalised sum of its faces'
// normals unless `nor` gives it), mpoin slots for the tables.
void make_front(Front& s, int n, const std::function<double(double, double)>& z, int mpoin,
                const std::function<void(int, double*)>& nor = nullptr) {
  s.n = n;
  const int np = (n + 1) * (n + 1);
  s.coord.assign(3 * std::size_t(mpoin) + 3, 0.0);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double* x = &s.coord[3 * std::size_t(s.point(i, j) - 1)];
      x[0] = double(i) / n, x[1] = double(j) / n, x[2] = z(x[0], x[1]);
    }
  s.m.coord = blmesh::heap(s.coord);  // the record frees its arrays
  s.m.npoin = np;
  BlTables& t = s.t;
  t.allocate(2 * n * n, mpoin, 1);
  const Cols<int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
  const Cols<double> fn = t.fabnor.c(3), vn = t.vnor.c(3);
  int f = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = s.point(i, j), b = s.point(i + 1, j), c = s.point(i + 1, j + 1), d = s.point(i, j + 1);
      ++f, bf(1, f) = a, bf(2, f) = b, bf(3, f) = c;
      ++f, bf(1, f) = a, bf(2, f) = c, bf(3, f) = d;
    }
  t.nfabo = f;
  std::map<std::pair<int, int>, std::pair<int, int>> edges;
  for (int g = 1; g <= f; ++g)
    for (int k = 1; k <= 3; ++k) {
      const int a = bf(kTriEdge[k - 1][0], g), b = bf(kTriEdge[k - 1][1], g);
      auto it = edges.find({b, a});
      if (it != edges.end()) {
        lv(k, g) = it->second.first, lv(it->second.second, it->second.first) = g;
      } else {
        edges[{a, b}] = {g, k};
      }
    }
  const Cols<const double> x(s.coord.data(), 3);
  std::vector<double> sum(3 * std::size_t(np) + 3, 0.0);
  for (int g = 1; g <= f; ++g) {
    double u[3], w[3], c[3];
    for (int d = 0; d < 3; ++d) u[d] = x(d + 1, bf(2, g)) - x(d + 1, bf(1, g)), w[d] = x(d + 1, bf(3, g)) - x(d + 1, bf(1, g));
    c[0] = u[1] * w[2] - u[2] * w[1], c[1] = u[2] * w[0] - u[0] * w[2], c[2] = u[0] * w[1] - u[1] * w[0];
    const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int d = 0; d < 3; ++d) {
      fn(d + 1, g) = c[d] / l;
      for (int k = 1; k <= 3; ++k) sum[3 * std::size_t(bf(k, g)) + std::size_t(d)] += c[d] / l;
    }
  }
  const Cols<int> lp = t.lplay.c(kBlPlayLd), ln = t.lnor.c(lnorw::size);
  for (int p = 1; p <= np; ++p) {
    lp(lplayw::point, p) = p, lp(lplayw::face, p) = 1, lp(lplayw::count, p) = 1, lp(lplayw::normal, p) = p;
    t.iplay.v()[p] = p;
    ln(lnorw::base, p) = p;
    double* v = vn.col(p);
    for (int d = 0; d < 3; ++d) v[d] = sum[3 * std::size_t(p) + std::size_t(d)];
    if (nor) nor(p, v);
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int d = 0; d < 3; ++d) v[d] /= l;
    t.hnor.v()[p] = 0.1;
  }
  t.nplay = t.nlnor = np;
  s.visib.assign(std::size_t(mpoin) + 1, 0.0);
  s.itsmo.assign(std::size_t(np) + 1, 0), s.nneig.assign(std::size_t(np) + 1, 0);
}

std::string smooth(Front& s) {
  return capture::output_of([&] {
    norsmo_(s.m, s.t, Vec1<double>(s.visib.data()), Vec1<int>(s.itsmo.data()), Vec1<int>(s.nneig.data()));
  });
}

double flat(double, double) { return 0.0; }

}  // namespace

TEST(NormalSmoothing, TooFewNormalSlotsSkipAndChangeNothing) {
  Front s;
  make_front(s, 2, flat, 17, [](int p, double* v) { v[0] = 0.1 * p; });  // mlnor = 2 nlnor - 1
  const std::vector<double> before(s.t.vnor.data(), s.t.vnor.data() + 3 * 9);
  const std::string out = smooth(s);
  EXPECT_TRUE(capture::has(out, "  ## WARNING : SMOOTHING SKIP ")) << out;
  EXPECT_EQ(std::vector<double>(s.t.vnor.data(), s.t.vnor.data() + 3 * 9), before);
  Front r;
  make_front(r, 2, flat, 18, [](int p, double* v) { v[0] = 0.1 * p; });  // mlnor = 2 nlnor: runs
  EXPECT_FALSE(capture::has(smooth(r), "SMOOTHING SKIP"));
}

TEST(NormalSmoothing, AFrontAtEquilibriumRunsEveryPass) {
  Front s;
  make_front(s, 3, flat, 40);
  const std::string out = smooth(s);
  // pass 0 and pass 10 of each of the four cycles print their line, the residual 0
  EXPECT_EQ(capture::count_of(out, "  CORRECTED    RESIDUAL    0.00000000 VISIBILITY     1.000000"), 8) << out;
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(s.itsmo[std::size_t(i - 1)], 11) << i;
  for (int p = 1; p <= 16; ++p) EXPECT_NEAR(s.t.vnor.c(3)(3, p), 1.0, 1e-14);
}

TEST(NormalSmoothing, KindOneNeverMovesAndCurvedFrontsStaySeen) {
  // a tilted start on a curved front: every primary normal moves towards its neighbours but keeps
  // seeing each of its faces; a normal of kind 1 (two imprint planes) stays as it was
  auto dome = [](double x, double y) { return 0.3 * ((x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5)); };
  Front s;
  make_front(s, 4, dome, 60, [](int p, double* v) {
    if (p % 3 == 0) v[0] += 0.2 * v[2];
  });
  const int fixed = s.point(2, 2);
  s.t.lnor.c(lnorw::size)(lnorw::kind, fixed) = 1;
  s.t.lnor.c(lnorw::size)(lnorw::imprint, fixed) = 3;
  const Cols<double> vn = s.t.vnor.c(3);
  const std::vector<double> keep(vn.col(fixed), vn.col(fixed) + 3);
  const std::string out = smooth(s);
  EXPECT_TRUE(capture::has(out, "  CORRECTED    RESIDUAL  ")) << out;
  EXPECT_EQ(std::vector<double>(vn.col(fixed), vn.col(fixed) + 3), keep);
  EXPECT_EQ(s.nneig[std::size_t(fixed - 1)], 0);
  const Cols<const int> bf = s.t.bfabo.c(4);
  const Cols<const double> fn = s.t.fabnor.c(3);
  for (int f = 1; f <= s.t.nfabo; ++f)
    for (int k = 1; k <= 3; ++k) {
      const double* v = vn.col(bf(k, f));
      EXPECT_GT(v[0] * fn(1, f) + v[1] * fn(2, f) + v[2] * fn(3, f), 0.0) << f;
      EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12);
    }
}

TEST(NormalSmoothing, LengthsStayWithinTheirBounds) {
  Front s;
  make_front(s, 3, [](double x, double y) { return 0.2 * x * y; }, 40);
  for (int p = 1; p <= 16; ++p) s.t.hnor.v()[p] = 0.05 + 0.01 * (p % 5);
  const std::vector<double> h0(s.t.hnor.data(), s.t.hnor.data() + 16);
  double hmin = 1e30;
  for (double h : h0) hmin = std::fmin(hmin, h);
  std::vector<int> flag(std::size_t(s.t.nfabo) + 1, 1), work(41, 0);
  int ierr = 0;
  const std::string out = capture::output_of([&] {
    blsmoo_(Cols<const double>(s.coord.data(), 3), s.t, Vec1<const int>(flag.data()), Vec1<int>(work.data()), ierr);
  });
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(capture::has(out, " Number of corrections ")) << out;
  for (int p = 1; p <= 16; ++p) {
    const double h = s.t.hnor.v()[p], l = h0[std::size_t(p - 1)];
    EXPECT_LE(h, l) << p;
    EXPECT_GE(h, std::fmax(0.5 * l, hmin)) << p;
  }
  Front small;
  make_front(small, 3, flat, 31);  // mlnor below nplay + nlnor
  blsmoo_(Cols<const double>(small.coord.data(), 3), small.t, Vec1<const int>(flag.data()), Vec1<int>(work.data()), ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(NormalSmoothing, AnImprintNormalWithoutItsPlaneIsLeftAlone) {
  // kind 2 names an imprint reference: without a triangle of it around the point the normal is
  // reported and kept, never mirrored across an unrelated triangle; kind 0 neighbours still move
  Front s;
  make_front(s, 2, flat, 20, [](int p, double* v) { v[1] += 0.05 * p; });
  std::vector<int> lpoib(20, 0);
  s.m.lpoib = blmesh::heap(lpoib);
  const int p = s.point(1, 0);
  s.t.lnor.c(lnorw::size)(lnorw::kind, p) = 2;
  s.t.lnor.c(lnorw::size)(lnorw::imprint, p) = 4;
  const Cols<double> vn = s.t.vnor.c(3);
  const std::vector<double> keep(vn.col(p), vn.col(p) + 3);
  const std::string out = smooth(s);
  EXPECT_TRUE(capture::has(out, " ****** internal : check invalid symmetric face provided for smoothing ")) << out;
  EXPECT_EQ(std::vector<double>(vn.col(p), vn.col(p) + 3), keep);
  EXPECT_GT(s.itsmo[std::size_t(s.point(1, 1) - 1)], 1);
}
