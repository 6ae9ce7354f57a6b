#include "kernel/curved/p2_surloc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fixtures/capture.hpp"
#include "tests/kernel/curved/curvedfix.hpp"

namespace {

struct Loc {
  curvedfix::Annulus a;
  P2SurfMesh m;
  StampCounter counter;
  std::vector<int> marks, stack, cav;
  std::unique_ptr<InvP2Work> work = std::make_unique<InvP2Work>();
  explicit Loc(int nsec = 16, int nlay = 2) : a(curvedfix::annulus(nsec, nlay)) {
    m = P2SurfMesh{a.npoin, a.nface, a.c(), a.f(), a.nb(), a.ho(), Vec1<const int>(a.lfasu.data())};
    marks.assign(std::size_t(a.nface), 0);
    stack.assign(600, 0);
    cav.assign(64, 0);
  }
  // Locates p from `face`; returns the error code.
  int locate(const double* p, int& face, double* coor, double& dist, int allowance, int ncav = 0, int mcav = 64) {
    int ierr = 0;
    am_p2surloc2d_(m, counter, Vec1<int>(marks.data()), int(stack.size()), stack.data(), mcav, ncav, cav.data(), p,
                   face, coor, dist, 0, allowance, *work, ierr);
    last_ncav = ncav;
    return ierr;
  }
  int last_ncav = 0;
};

}  // namespace

TEST(P2SurLoc, PointsInsideEveryCurvedTriangleAreFoundInIt) {
  Loc L;
  const double ls[][3] = {{0.2, 0.3, 0.5}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.6, 0.2, 0.2}, {0.05, 0.9, 0.05}};
  for (int f = 1; f <= L.a.nface; ++f)
    for (const auto& l : ls) {
      double p[2];
      curvedfix::annulus_point(L.a, f, l, p);
      // from the face itself without the straight pre-localisation, and from another face with it
      for (int start : {f, f % L.a.nface + 1}) {
        const int allowance = start == f ? 1 : 0;
        int face = start;
        double coor[3], dist = 0;
        const int ierr = L.locate(p, face, coor, dist, allowance);
        SCOPED_TRACE(testing::Message() << "face " << f << " start " << start);
        EXPECT_LE(ierr, 0);
        EXPECT_EQ(face, f);
        EXPECT_LT(dist, 1e-8);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(coor[k], l[k], 1e-6);
      }
    }
}

TEST(P2SurLoc, ErrorCodesOfTheSearch) {
  Loc L;
  const double pi = std::acos(-1.0);
  // face 4 of the outer layer, sector 0: (p00, p11, p01) with its edge 1 on the outer circle
  const int outer = 2 * 16 + 2;
  double mid[2];
  const double lm[3] = {0.0, 0.5, 0.5};
  curvedfix::annulus_point(L.a, outer, lm, mid);
  const double beyond[2] = {mid[0] * 1.15, mid[1] * 1.15};
  int face = outer;
  double coor[3], dist = 0;
  EXPECT_EQ(L.locate(beyond, face, coor, dist, 1), 3);
  EXPECT_GT(dist, 0.2);
  // a point on the far side of the annulus: ten trials are not enough
  const double far[2] = {1.5 * std::cos(0.5 * pi), 1.5 * std::sin(0.5 * pi)};  // a quarter turn along the ring
  Loc big(96, 2);
  face = 1;
  EXPECT_EQ(big.locate(far, face, coor, dist, 1), 4);
  // the neighbour across an edge, with a full cavity list
  const int start = 1;
  const int across = L.a.fsufa[0] > 0 ? L.a.fsufa[0] : L.a.fsufa[1];
  const double lc[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
  double p[2];
  curvedfix::annulus_point(L.a, across, lc, p);
  L.cav[0] = start;
  face = start;
  EXPECT_EQ(L.locate(p, face, coor, dist, 5, 1, 1), 6);
  EXPECT_GT(L.last_ncav, 1);
  // with room in the list the neighbour is found and appended
  face = start;
  EXPECT_LE(L.locate(p, face, coor, dist, 5, 1, 8), 0);
  EXPECT_EQ(face, across);
  EXPECT_EQ(L.last_ncav, 2);
  EXPECT_EQ(L.cav[1], across);
  // a wrong distance scale
  double found[2];
  int ierr = 0, ncav = 0;
  face = 1;
  const std::string out = capture::output_of([&] {
    am_ginvp2eval_bktrk_(L.m, 2, L.counter, Vec1<int>(L.marks.data()), 600, L.stack.data(), 10, 64, ncav, L.cav.data(),
                         p, face, coor, found, -1.0, 1e-16, 1, 0, *L.work, ierr);
  });
  EXPECT_EQ(ierr, 5);
  EXPECT_TRUE(capture::has(out, " ## ginvp2eval_bktrk given wrong nrm0 : ")) << out;
}

TEST(P2SurLoc, BallOfFacesAroundAVertex) {
  Loc L;
  // a vertex of the middle ring (sector 3, ring 1) has six faces
  const int v = 1 + 3 + 16;
  int germ = 0;
  for (int f = 1; f <= L.a.nface && germ == 0; ++f)
    for (int k = 0; k < 3; ++k)
      if (L.a.bface[3 * (f - 1) + k] == v) germ = f;
  const int stamp0 = L.counter.fresh();
  int nnew = 0, nball = 0, ierr = 5, newf[16], ballf[16];
  ballfr_mar0_(L.a.f(), L.a.nb(), Vec1<int>(L.marks.data()), L.counter, stamp0, v, germ, 16, nnew, nball, newf, ballf,
               ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nball, 6);
  EXPECT_EQ(nnew, 6);
  for (int i = 0; i < nball; ++i) EXPECT_GT(L.marks[std::size_t(ballf[i] - 1)], stamp0);
  // faces reached by this search are not new again
  ballfr_mar0_(L.a.f(), L.a.nb(), Vec1<int>(L.marks.data()), L.counter, stamp0, v, germ, 16, nnew, nball, newf, ballf,
               ierr);
  EXPECT_EQ(nball, 6);
  EXPECT_EQ(nnew, 0);
  // too small a capacity, a germ without the vertex
  const std::string o1 = capture::output_of([&] {
    ballfr_mar0_(L.a.f(), L.a.nb(), Vec1<int>(L.marks.data()), L.counter, stamp0, v, germ, 3, nnew, nball, newf, ballf,
                 ierr);
  });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(o1, "  INCREASE MFSUP, CURRENT VALUE "));
  int other = germ == 1 ? 2 : 1;
  while (L.a.bface[3 * (other - 1)] == v || L.a.bface[3 * (other - 1) + 1] == v || L.a.bface[3 * (other - 1) + 2] == v)
    ++other;
  const std::string o2 = capture::output_of([&] {
    ballfr_mar0_(L.a.f(), L.a.nb(), Vec1<int>(L.marks.data()), L.counter, stamp0, v, other, 16, nnew, nball, newf,
                 ballf, ierr);
  });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(o2, " DOES NOT CONTAIN POINT ")) << o2;
}
