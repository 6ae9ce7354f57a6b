#include "kernel/swap/am_swapqual.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Points 1-4: the regular tetrahedron of unit edges; 5-8: the corner tetrahedron; 9-12: the regular
// tetrahedron stretched by 2 along x.
std::vector<double> qual_points() {
  const double s3 = std::sqrt(3.0);
  const double reg[4][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, s3 / 2, 0}, {0.5, s3 / 6, std::sqrt(2.0 / 3.0)}};
  const double cor[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<double> xyz;
  for (auto& p : reg) xyz.insert(xyz.end(), {p[0], p[1], p[2]});
  for (auto& p : cor) xyz.insert(xyz.end(), {p[0], p[1], p[2]});
  for (auto& p : reg) xyz.insert(xyz.end(), {2 * p[0], p[1], p[2]});
  return xyz;
}

// Stretching records of the 12 points: no stretching (factors 1) at 1-8, factor 2 along x (first
// axis alternately (1, 0, 0) and (-1, 0, 0)) at 9-12.
std::vector<double> qual_stretch(double s10 = 1.0) {
  std::vector<double> v(13 * 12, 0.0);
  for (int p = 0; p < 12; ++p) {
    double* r = &v[std::size_t(13 * p)];
    r[0] = (p % 2 == 0) ? 1.0 : -1.0;
    r[4] = 1.0;
    r[9] = p >= 8 ? s10 : 1.0;
    r[10] = p >= 8 ? 2.0 : 1.0;
    r[11] = 1.0;
    r[12] = 5.0;
  }
  return v;
}

enum Form { kInradius, kDihedral1, kDihedral2, kCircum };

// One candidate measured by its candidate form.
void candidate(Form f, const std::vector<int>& tets, int m, int lds, const std::vector<double>& vs, double qmax,
               std::vector<double>& vol, std::vector<double>& q) {
  const std::vector<double> xyz = qual_points();
  const int n = int(tets.size() / 4);
  switch (f) {
    case kInradius: isoquaelel_(3, 4, lds, 0, n, m, tets.data(), 0, xyz.data(), vs.data(), qmax, vol.data(), q.data()); break;
    case kDihedral1: isoqmmelel_(3, 4, lds, 0, n, m, tets.data(), 0, xyz.data(), vs.data(), qmax, 1, vol.data(), q.data()); break;
    case kDihedral2: isoqmmelel_(3, 4, lds, 0, n, m, tets.data(), 0, xyz.data(), vs.data(), qmax, 2, vol.data(), q.data()); break;
    case kCircum: isoqccelel_(3, 4, lds, 0, n, m, tets.data(), 0, xyz.data(), vs.data(), qmax, vol.data(), q.data()); break;
  }
}

// The mesh (nblock > 0) or range form (nblock 0, range 1..n, inverted value 1e16) of a measure.
void meshform(Form f, const std::vector<int>& tets, int lds, const std::vector<double>& vs, int nblock,
              std::vector<double>& vol, std::vector<double>& q) {
  const std::vector<double> xyz = qual_points();
  const int n = int(tets.size() / 4);
  const double* x = xyz.data();
  const int* t = tets.data();
  if (nblock > 0) {
    switch (f) {
      case kInradius: isoquaelet_(3, 4, lds, 0, n, t, x, vs.data(), vol.data(), q.data(), nblock); break;
      case kDihedral1: isoqmmelet_(3, 4, lds, 0, n, 1, t, x, vs.data(), vol.data(), q.data(), nblock); break;
      case kDihedral2: isoqmmelet_(3, 4, lds, 0, n, 2, t, x, vs.data(), vol.data(), q.data(), nblock); break;
      case kCircum: isoqccelet_(3, 4, lds, 0, n, t, x, vs.data(), vol.data(), q.data(), nblock); break;
    }
    return;
  }
  switch (f) {
    case kInradius: isoquaelet_p_(3, 4, lds, 0, 0, 1, n, t, x, vs.data(), 1e16, vol.data(), q.data()); break;
    case kDihedral1: isoqmmelet_p_(3, 4, lds, 1, 0, 0, 1, n, t, x, vs.data(), 1e16, vol.data(), q.data()); break;
    case kDihedral2: isoqmmelet_p_(3, 4, lds, 2, 0, 0, 1, n, t, x, vs.data(), 1e16, vol.data(), q.data()); break;
    case kCircum: isoqccelet_p_(3, 4, lds, 0, 0, 1, n, t, x, vs.data(), 1e16, vol.data(), q.data()); break;
  }
}

TEST(SwapQual, RegularCornerStretchedAndInvertedTetrahedra) {
  const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), r6 = std::sqrt(6.0);
  struct Case {
    Form f;
    double regular, corner;
  };
  const Case cases[] = {{kInradius, 2 * r6, r2 * (3 + r3)},
                        {kDihedral1, 1.0 / 3.0, 1.0 / r3},
                        {kDihedral2, -1.0 / 3.0, 0.0},
                        {kCircum, -r6 / 12, r2 / 6}};
  // regular, corner, corner with two vertices exchanged, stretched regular
  const std::vector<int> tets = {1, 2, 3, 4, 5, 6, 7, 8, 6, 5, 7, 8, 9, 10, 11, 12};
  for (const Case& c : cases)
    for (int lds : {1, 13})
      for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(testing::Message() << "measure " << c.f << " lds " << lds << " form " << form);
        const std::vector<double> vs = qual_stretch();
        std::vector<double> vol(4, -7.0), q(4, -7.0);
        const double qmax = 1e10;
        if (form == 0)
          candidate(c.f, tets, 1, lds, vs, qmax, vol, q);
        else
          meshform(c.f, tets, lds, vs, form == 1 ? 1 : 0, vol, q);
        const double inv = form == 0 ? 2 * qmax : 1e16;
        EXPECT_NEAR(vol[0], r2 / 2, 1e-15);
        EXPECT_NEAR(q[0], c.regular, 1e-14);
        EXPECT_NEAR(vol[1], 1.0, 1e-15);
        EXPECT_NEAR(q[1], c.corner, 1e-14);
        EXPECT_NEAR(vol[2], -1.0, 1e-15);
        EXPECT_EQ(q[2], inv);
        if (lds == 13 && c.f != kCircum) {
          // mapped back onto the regular tetrahedron, its volume written as the regular one's
          EXPECT_NEAR(vol[3], 0.7071067811865475, 1e-15);
          EXPECT_NEAR(q[3], c.regular, 1e-14);
        } else {
          EXPECT_NEAR(vol[3], r2, 1e-15);
        }
      }
}

TEST(SwapQual, CircumcentreIgnoresTheStretching) {
  const std::vector<int> tets = {9, 10, 11, 12, 5, 6, 7, 8};
  std::vector<double> v1(2), q1(2), v13(2), q13(2);
  candidate(kCircum, tets, 1, 1, qual_stretch(), 1e10, v1, q1);
  candidate(kCircum, tets, 1, 13, qual_stretch(), 1e10, v13, q13);
  EXPECT_EQ(q1, q13);
  EXPECT_EQ(v1, v13);
}

TEST(SwapQual, StretchingThreshold) {
  // the regular tetrahedron with a largest factor of exactly 1.1 is mapped (its volume changes),
  // with factors 0.9 it is plain
  const std::vector<int> tets = {1, 2, 3, 4};
  for (double f : {1.1, 0.9}) {
    std::vector<double> vs = qual_stretch();
    for (int p = 0; p < 4; ++p) vs[std::size_t(13 * p + 10)] = (f == 1.1 && p != 2) ? 1.0 : f;
    std::vector<double> vol(1), q(1);
    candidate(kInradius, tets, 1, 13, vs, 1e10, vol, q);
    if (f == 1.1) {
      EXPECT_LT(vol[0], std::sqrt(2.0) / 2 - 1e-3);
    } else {
      EXPECT_NEAR(vol[0], std::sqrt(2.0) / 2, 1e-15);
    }
  }
}

TEST(SwapQual, GroupsStopAtTheFirstCandidateWorseThanQmax) {
  // groups of 4: (regular, corner, regular, regular) then (regular, regular): with qmax 5 the
  // corner tetrahedron (6.69) ends its group; the second group is measured whole
  const std::vector<int> tets = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
  std::vector<double> vol(6, -7.0), q(6, -7.0);
  candidate(kInradius, tets, 4, 1, qual_stretch(), 5.0, vol, q);
  EXPECT_NEAR(q[1], 6.692130429902463, 1e-14);
  EXPECT_EQ(q[2], 10.0);
  EXPECT_EQ(q[3], 10.0);
  EXPECT_EQ(vol[2], -7.0);
  EXPECT_EQ(vol[3], -7.0);
  EXPECT_NEAR(q[5], 4.898979485566356, 1e-14);
  // qmax -0.2 with variant 2: the marker -0.4 does not exceed qmax, so the next one is measured
  const std::vector<int> t2 = {1, 2, 3, 4, 5, 6, 7, 8, 2, 1, 3, 4, 1, 2, 3, 4};
  std::vector<double> v2(4, -7.0), q2(4, -7.0);
  candidate(kDihedral2, t2, 4, 1, qual_stretch(), -0.2, v2, q2);
  EXPECT_NEAR(q2[0], -1.0 / 3.0, 1e-14);
  EXPECT_NEAR(q2[1], 0.0, 1e-14);  // measured: the regular one is better than qmax
  EXPECT_EQ(q2[2], -0.4);          // skipped after the corner one
  EXPECT_EQ(v2[2], -7.0);
  EXPECT_NEAR(q2[3], -1.0 / 3.0, 1e-14);  // measured again
  // m = 0: nothing written
  std::vector<double> v0(1, -7.0), q0(1, -7.0);
  candidate(kInradius, {1, 2, 3, 4}, 0, 1, qual_stretch(), 5.0, v0, q0);
  EXPECT_EQ(q0[0], -7.0);
  EXPECT_EQ(v0[0], -7.0);
}

TEST(SwapQual, BlocksOfTheMeshForms) {
  struct Case {
    int n, nb;
    std::vector<int> bounds;  // ibeg, iend per block
  };
  const Case cases[] = {{10, 3, {1, 4, 5, 8, 9, 10}}, {2, 3, {1, 1, 2, 2, 3, 2}}, {0, 2, {1, 0, 2, 0}}};
  for (const Case& c : cases) {
    std::vector<int> got;
    for (int k = 1; k <= c.nb; ++k) {
      int b = 0, e = 0;
      isoqualblock_(c.n, c.nb, k, b, e);
      got.push_back(b);
      got.push_back(e);
    }
    EXPECT_EQ(got, c.bounds) << "n " << c.n << " blocks " << c.nb;
  }
  // ten tetrahedra, some stretched and one deleted: the same results in 1 and 3 blocks
  std::vector<int> tets;
  for (int e = 0; e < 10; ++e) {
    const int base = (e % 3 == 2) ? 9 : (e % 3 == 1 ? 5 : 1);
    tets.insert(tets.end(), {base, base + 1, base + 2, base + 3});
  }
  tets[4 * 6] = 0;
  for (Form f : {kInradius, kDihedral1, kCircum}) {
    std::vector<double> v1(10, -7.0), q1(10, -7.0), v3(10, -7.0), q3(10, -7.0);
    meshform(f, tets, 13, qual_stretch(), 1, v1, q1);
    meshform(f, tets, 13, qual_stretch(), 3, v3, q3);
    EXPECT_EQ(q1, q3);
    EXPECT_EQ(v1, v3);
    EXPECT_EQ(q1[6], -7.0);  // the deleted tetrahedron keeps its entries
  }
}

TEST(SwapQual, DegenerateStretchingRecordEndsTheRun) {
  const std::vector<int> tets = {9, 10, 11, 12};
  for (bool mesh : {false, true}) {
    std::vector<double> vol(1), q(1);
    const auto [out, code] = capture::captured([&] {
      if (mesh)
        meshform(kInradius, tets, 13, qual_stretch(0.0), 1, vol, q);
      else
        candidate(kDihedral1, tets, 1, 13, qual_stretch(0.0), 1e10, vol, q);
    });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(capture::has(out, mesh ? " error in isoquaelet_p after locelstr:\n" : " error in isoquaelel after locelstr:\n"));
    EXPECT_TRUE(capture::has(out, "    ie=            1\nintmat=            9          10          11          12\n ustre= "));
    EXPECT_TRUE(capture::has(out, " ==> stopped\n"));
  }
  // a second factor of 0 is refused the same way
  std::vector<double> vs = qual_stretch();
  for (int p = 8; p < 12; ++p) vs[std::size_t(13 * p + 11)] = 0.0;
  std::vector<double> vol(1), q(1);
  EXPECT_EQ(capture::fatal_code([&] { candidate(kInradius, tets, 1, 13, vs, 1e10, vol, q); }), 13);
}

TEST(SwapQual, ElementStretchingRecord) {
  const std::vector<double> vs = qual_stretch();
  const int ip[4] = {9, 10, 11, 12};
  double u[13];
  locelstr_(0, 13, 0, ip, vs.data(), u);
  const double want[13] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 1, 5};
  for (int k = 0; k < 13; ++k) EXPECT_NEAR(u[k], want[k], 1e-15) << "entry " << k + 1;
}

}  // namespace
