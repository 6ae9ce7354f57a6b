/*
 * Checks the box of 8 corners, 6 tetrahedra and 12 boundary triangles that am_mshbox_ builds
 * around a point set. BoxCase owns the arrays, their capacities and the record with the edge
 * table; its constructor copies in the points, and build, called once the capacities are final,
 * makes the box and keeps the printed text. One test goes through a finished box from coordinates
 * to edge types, the other makes a capacity one too small and expects the counts to stay put.
 * Points, tetrahedra, faces and boundary records are numbered from 1.
 */
#include "kernel/generate/am_mshbox.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The arrays of a box built around a given point set, with a record for the edge table.
struct BoxCase {
  std::unique_ptr<msh> m = std::make_unique<msh>();
  // These limits are kept apart from the array lengths, so a test can lower one before build
  // without touching the storage.
  int mpoin, mboun, melem;
  int npoin = 0, nboun = 0, nelem = 0, ierr1 = 0, ierr2 = 0;
  std::vector<double> coord, bconr, met;
  std::vector<int> lpoib, bconi, intmat, esuel;
  BoxFaces box;
  std::string out;

  // room counts the free points beyond the given ones; the default 8 just holds the corners.
  BoxCase(const std::vector<std::array<double, 3>>& pts, int room = 8)
      : mpoin(int(pts.size()) + room), mboun(8), melem(6) {
    m->self = m.get();
    gloinihashefr_(m.get(), 100, 100);
    const std::size_t np = std::size_t(mpoin) + 1;
    coord.assign(3 * np, 0.0), met.assign(6 * np, 0.0), lpoib.assign(np, 0);
    // The fill values make unwritten slots show: the test expects 0 where bconi starts at -1, and
    // non-zero neighbours where esuel starts at 0.
    bconi.assign(6 * 9, -1), bconr.assign(5 * 9, -1.0), intmat.assign(4 * 7, 0), esuel.assign(4 * 7, 0);
    for (const auto& p : pts) {
      ++npoin;
      for (int k = 0; k < 3; ++k) coord[std::size_t(3 * (npoin - 1) + k)] = p[std::size_t(k)];
    }
  }
  void build() {
    out = capture::output_of([&] {
      am_mshbox_(*m, mpoin, mboun, melem, npoin, nboun, nelem, Cols<double>(coord.data(), 3),
                 Vec1<int>(lpoib.data()), Cols<int>(bconi.data(), 6), Cols<double>(bconr.data(), 5),
                 Cols<double>(met.data(), 6), Cols<int>(intmat.data(), 4), Cols<int>(esuel.data(), 4), box, ierr1,
                 ierr2);
    });
  }
  const double* x(int p) const { return coord.data() + 3 * (p - 1); }
};

// Six times the signed volume, u . (v x w), positive when d lies on the side of the right-hand
// normal of a, b, c. The origin with the three unit axis points gives 1, a volume of 1/6.
double vol6(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]},
               w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

TEST(BoxMesh, SpansThreeTimesThePointsWithPositiveTetsAndOutwardFaces) {
  BoxCase b({{0, 0, 0}, {1, 1, 1}, {0.5, 0.2, 0.7}});
  b.build();
  ASSERT_EQ(b.ierr1, 0) << b.out;
  EXPECT_NE(b.out.find(" npoin "), std::string::npos);
  EXPECT_EQ(b.npoin, 11);
  EXPECT_EQ(b.nboun, 8);
  EXPECT_EQ(b.nelem, 6);
  EXPECT_EQ(b.box.nfacg, 12);
  // The corners follow the three given points, as points 4 to 11. The points span 0 to 1 on each
  // axis, so the box reaches 1.5 either side of 0.5, from -1 to 2.
  const double* p1 = b.x(4);
  const double* p6 = b.x(9);
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(p1[k], -1.0);
    EXPECT_DOUBLE_EQ(p6[k], 2.0);
  }
  for (int p = 4; p <= 11; ++p) {
    const double* mt = b.met.data() + 6 * (p - 1);
    // Places 0, 3 and 5 are the diagonal of the packed metric; 1 / 3^2 makes the box side of 3 one
    // unit long.
    for (int k : {0, 3, 5}) EXPECT_NEAR(mt[k], 1.0 / 9, 1e-15);
    for (int k : {1, 2, 4}) EXPECT_EQ(mt[k], 0.0);
    // Point and record name each other: lpoib leads to the record, and its first bconi entry leads
    // back to the point.
    const int ib = b.lpoib[std::size_t(p - 1)];
    ASSERT_GE(ib, 1);
    EXPECT_EQ(b.bconi[std::size_t(6 * (ib - 1))], p);
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(b.bconi[std::size_t(6 * (ib - 1) + k - 1)], 0);
    // the corner's normal points away from the centre (0.5, 0.5, 0.5) and has length 1
    const double* n = b.bconr.data() + 5 * (ib - 1) + 2;
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
    EXPECT_GT(n[0] * (b.x(p)[0] - 0.5) + n[1] * (b.x(p)[1] - 0.5) + n[2] * (b.x(p)[2] - 0.5), 0.0);
  }
  double vol = 0.0;
  for (int e = 1; e <= 6; ++e) {
    const int* t = b.intmat.data() + 4 * (e - 1);
    const double v = vol6(b.x(t[0]), b.x(t[1]), b.x(t[2]), b.x(t[3]));
    EXPECT_GT(v, 0.0) << e;
    vol += v / 6.0;
    for (int k = 0; k < 4; ++k) {
      const int nb = b.esuel[std::size_t(4 * (e - 1) + k)];
      if (nb > 0) {  // symmetric
        const int* u = b.esuel.data() + 4 * (nb - 1);
        EXPECT_TRUE(u[0] == e || u[1] == e || u[2] == e || u[3] == e);
      } else {
        EXPECT_LT(nb, 0);  // a boundary face
      }
    }
  }
  EXPECT_NEAR(vol, 27.0, 1e-12);
  std::array<int, 7> perref{};
  for (int f = 1; f <= 12; ++f) {
    const int* t = b.box.faces.data() + 4 * (f - 1);
    const int ref = b.box.fref[std::size_t(f - 1)];
    ASSERT_TRUE(ref >= 1 && ref <= 6);
    ++perref[std::size_t(ref)];
    // outward: the centre lies behind the face
    const double c[3] = {0.5, 0.5, 0.5};
    // The face's right-hand normal points out of the box, so the centre gives a negative volume.
    EXPECT_LT(vol6(b.x(t[0]), b.x(t[1]), b.x(t[2]), c), 0.0) << f;
    EXPECT_GE(t[3], 1);  // the owning tetrahedron
    // The box surface is closed, so no face may lack a neighbour across an edge.
    for (int k = 0; k < 3; ++k) EXPECT_GE(b.box.fnei[std::size_t(4 * (f - 1) + k)], 1);
  }
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(perref[std::size_t(r)], 2);
  // the twelve box edges are typed 1, the face diagonals 0
  int typed = 0, plain = 0;
  for (int f = 1; f <= 12; ++f) {
    const int* t = b.box.faces.data() + 4 * (f - 1);
    for (int k = 0; k < 3; ++k) {
      // The lookup gets the smaller vertex first, whichever way the face runs along the edge. The
      // 12 faces make 36 lookups, which split into 24 and 12.
      const int a = std::min(t[k], t[(k + 1) % 3]), c = std::max(t[k], t[(k + 1) % 3]);
      int found = 0, type = -1;
      glofndhashefr_(b.m.get(), a, c, found, type);
      ASSERT_EQ(found, 1);
      (type == 1 ? typed : plain) += 1;
    }
  }
  EXPECT_EQ(typed, 24);  // each box edge seen from its two faces
  EXPECT_EQ(plain, 12);  // each diagonal seen from its two faces
}

TEST(BoxMesh, CapacityErrorsBuildNothing) {
  // Two points and 7 free places make 9, one short of the 10 needed.
  BoxCase b({{0, 0, 0}, {1, 1, 1}}, 7);
  b.build();
  EXPECT_EQ(b.ierr1, 1);
  EXPECT_EQ(b.ierr2, 1);
  EXPECT_NE(b.out.find("  ## ERROR: AM_MSHBOX: INCREASE MPOIN "), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("  NEEDED           10"), std::string::npos) << b.out;
  EXPECT_EQ(b.npoin, 2);
  EXPECT_EQ(b.nboun, 0);
  EXPECT_EQ(b.nelem, 0);
  EXPECT_EQ(b.box.nfacg, 0);
  // Entry 2 belongs to point 3, which would have been the first corner.
  EXPECT_EQ(b.lpoib[2], 0);
  BoxCase e({{0, 0, 0}, {1, 1, 1}});
  // The points have enough room here, so only the limit on tetrahedra, 5 where the box takes 6,
  // can stop the build.
  e.melem = 5;
  e.build();
  EXPECT_EQ(e.ierr1, 1);
  EXPECT_NE(e.out.find("INCREASE MELEM"), std::string::npos);
  EXPECT_EQ(e.nelem, 0);
}

}  // namespace
