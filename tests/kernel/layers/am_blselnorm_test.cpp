// Normal selection, stretching factor and the two steps of a mean-normal move, on a fan of four
// triangles around the point 1 at the origin (points 2 .. 5 around it), made here.
#include "kernel/layers/am_blselnorm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"

namespace blselnorm_test {

constexpr int kSelLd = 9;

struct Pick {
  int k = -1, nrm = -1, tip = -1, code = -1;
  std::string out;
};

// Normals 1 .. n given, tips 0 unless set, sizes 1.
Pick pick(const std::vector<std::vector<double>>& normals, const double* u, std::vector<int> tips = {},
          std::vector<double> hgt = {}) {
  const int n = int(normals.size());
  std::vector<int> rec(kSelLd, 0);
  rec[0] = 1, rec[2] = n;
  for (int i = 0; i < n; ++i) rec[std::size_t(3 + i)] = i + 1;
  std::vector<double> nor, coord = {0, 0, 0, 0, 0, 2, 0, 0, -2};
  for (const auto& v : normals) nor.insert(nor.end(), v.begin(), v.end());
  std::vector<int> tab(2 * std::size_t(n), 0);
  for (std::size_t i = 0; i < tips.size(); ++i) tab[2 * i + 1] = tips[i];
  if (hgt.empty()) hgt.assign(std::size_t(n), 1.0);
  Pick p;
  auto r = capture::captured([&] {
    selecnorm_(1, rec.data(), u, 2, Cols<const int>(tab.data(), 2), Cols<const double>(nor.data(), 3),
               Vec1<const double>(hgt.data()), Cols<const double>(coord.data(), 3), p.k, p.nrm, p.tip);
  });
  p.out = r.first, p.code = r.second;
  return p;
}

TEST(BlSelNorm, ChoosesTheClosestNormal) {
  const double u[3] = {0, 0, 1};
  const double s = std::sqrt(0.5);
  Pick p = pick({{1, 0, 0}, {0, 0, 1}, {s, 0, s}}, u);
  EXPECT_EQ(p.k, 2);
  EXPECT_EQ(p.nrm, 2);
  p = pick({{s, 0, s}, {0, s, s}}, u);  // equally close: the first stays
  EXPECT_EQ(p.k, 1);
  // a normal with a tip: the extruded segment over the size (2 / 2 = 1 for normal 2)
  p = pick({{s, 0, s}, {1, 0, 0}}, u, {0, 2}, {1.0, 2.0});
  EXPECT_EQ(p.k, 2);
  EXPECT_EQ(p.tip, 2);
}

TEST(BlSelNorm, SelectionFailures) {
  const double u[3] = {0, 0, 1};
  Pick p = pick({{1, 0, 0}, {0, 0, -1}}, u);
  EXPECT_EQ(p.code, 13);
  EXPECT_TRUE(capture::has(p.out, "  ## ERROR: SELECNORM: CANNOT FIND A NORMAL "));
  p = pick({{0, 0, 1}}, u, {2}, {0.0});
  EXPECT_EQ(p.code, 13);
  EXPECT_TRUE(capture::has(p.out, "  ## ERROR: SELECNORM: NULL NORMAL SIZE "));
  p = pick({{0, 0, 1}}, u, {-1});
  EXPECT_EQ(p.code, 13);
  EXPECT_TRUE(capture::has(p.out, " ## INTERNAL ERROR: WRONG CODE IN BLDAT "));
}

TEST(BlSelNorm, StretchingFactor) {
  const double a = 0.3;
  struct Case {
    std::vector<double> fanor;
    double d[3];
    double fac;
  } cases[] = {
      {{0, 0, 1, 0, 0, 1}, {0, 0, 1}, 1.0},
      {{0, 0, 1, 0, 0, 1}, {std::sin(a), 0, std::cos(a)}, 1.0 / std::cos(a)},
      {{0, 0, 1, 0, 0, 1}, {0, 0, -1}, 1.0},  // sees no face
  };
  const std::vector<int> esup1 = {1, 3}, esup2 = {1, 2};
  for (const Case& c : cases) {
    double fac = 0.0;
    getblfac_(1, 0.5, c.d, Cols<const double>(c.fanor.data(), 3), Vec1<const int>(esup1.data()),
              Vec1<const int>(esup2.data()), fac);
    EXPECT_NEAR(fac, c.fac, 1e-14);
  }
}

TEST(BlSelNorm, BlendedCorrection) {
  // normal 1 straight up, target 2 tilted 60 degrees
  std::vector<double> nor = {0, 0, 1, std::sqrt(0.75), 0, 0.5};
  std::vector<int> itsmo = {0};
  double cmin = 0, change = 0;
  int ok = -1;
  const std::vector<double> fanor = {0, 0, 1};
  const std::vector<int> list = {1};
  setmeannorm_(Cols<double>(nor.data(), 3), 1, 2, 0, Vec1<const int>(list.data()), Cols<const double>(fanor.data(), 3),
               1.0, 4, 1, Vec1<int>(itsmo.data()), cmin, change, ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(cmin, 1.0);
  EXPECT_NEAR(change, 0.5, 1e-14);
  EXPECT_NEAR(nor[0], std::sqrt(0.75), 1e-14);
  EXPECT_EQ(itsmo[0], 5);

  // a face the target sees at cos 0.5 < 0.6 g: the move retreats towards the old normal
  nor = {0, 0, 1, std::sqrt(0.75), 0, 0.5};
  setmeannorm_(Cols<double>(nor.data(), 3), 1, 2, 1, Vec1<const int>(list.data()), Cols<const double>(fanor.data(), 3),
               1.0, 0, 1, Vec1<int>(itsmo.data()), cmin, change, ok);
  EXPECT_EQ(ok, 1);
  EXPECT_GE(cmin, 0.6);
  EXPECT_LT(cmin, 1.0);
  EXPECT_NEAR(nor[0] * nor[0] + nor[1] * nor[1] + nor[2] * nor[2], 1.0, 1e-14);
  // g too high for any blend: refused, normal unchanged
  nor = {0, 0, 1, std::sqrt(0.75), 0, 0.5};
  setmeannorm_(Cols<double>(nor.data(), 3), 1, 2, 1, Vec1<const int>(list.data()), Cols<const double>(fanor.data(), 3),
               1.66, 0, 1, Vec1<int>(itsmo.data()), cmin, change, ok);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(change, 0.0);
  EXPECT_EQ(nor[2], 1.0);
}

// The fan: faces (1,2,3), (1,3,4), (1,4,5), (1,5,2) with their neighbours; layer point i of vertex i,
// normal i of point i straight up.
struct Fan {
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0};
  std::vector<int> faces = {1, 2, 3, 1, 3, 4, 1, 4, 5, 1, 5, 2};
  std::vector<int> fvoi = {0, 2, 4, 0, 3, 1, 0, 4, 2, 0, 1, 3};
  std::vector<int> list = {1, 2, 3, 4}, iblpt = {1, 2, 3, 4, 5}, bldat, lnor, t4 = {0, 0, 0, 0, 0}, t5 = t4, nneig = t4;
  std::vector<double> nor;
  Fan() {
    bldat.assign(kSelLd * 5, 0);
    lnor.assign(6 * 5, 0);
    nor.assign(3 * 6, 0.0);
    for (int i = 0; i < 5; ++i) {
      bldat[kSelLd * std::size_t(i)] = i + 1, bldat[kSelLd * std::size_t(i) + 2] = 1, bldat[kSelLd * std::size_t(i) + 3] = i + 1;
      nor[3 * std::size_t(i) + 2] = 1.0;
    }
  }
  void run(int w = 0) {
    getmeannorm_(1, 1, 6, 4, Vec1<const int>(list.data()), Cols<const int>(faces.data(), 3),
                 Cols<const int>(fvoi.data(), 3), Cols<const double>(coord.data(), 3), Vec1<const int>(iblpt.data()),
                 kSelLd, Vec1<const int>(bldat.data()), 6, Vec1<const int>(lnor.data()), Vec1<const int>(t4.data()),
                 Vec1<const int>(t5.data()), w, Cols<const int>(faces.data(), 3), Cols<double>(nor.data(), 3),
                 Vec1<int>(nneig.data()));
  }
};

TEST(BlSelNorm, NeighbourSum) {
  Fan f;
  f.run();
  EXPECT_EQ(f.nneig[0], 4);  // each of the four edges at the point once
  EXPECT_EQ(f.nor[17], 4.0);
  // a neighbour of a lower code or fewer sharp edges is refused
  Fan g;
  g.lnor[0] = 1;  // code of normal 1
  g.lnor[6] = 1;  // normal 2 shares it
  g.t5[0] = 1, g.t5[1] = 1;
  g.run();
  EXPECT_EQ(g.nneig[0], 1);
  // neighbours without a first normal: nothing
  Fan h;
  for (int i = 1; i < 5; ++i) h.bldat[kSelLd * std::size_t(i) + 2] = 0;
  h.run();
  EXPECT_EQ(h.nneig[0], 0);
  EXPECT_EQ(h.nor[17], 0.0);
  // a symmetry face: each neighbour twice in the count, once in the sum
  Fan s;
  s.run(1);
  EXPECT_EQ(s.nneig[0], 8);
  EXPECT_EQ(s.nor[17], 4.0);
  // an invalid symmetry face is reported and gives nothing
  Fan b;
  b.faces[0] = 0;
  const std::string out = capture::output_of([&] { b.run(1); });
  EXPECT_TRUE(capture::has(out, " ****** internal : check invalid symmetric face provided for smoothing "));
  EXPECT_EQ(b.nneig[0], 0);
}

}  // namespace blselnorm_test
