#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/geometry/am_subline.hpp"

namespace {

// A polyline along x through the given abscissae, with the isotropic unit metric (so that metric
// length is Euclidean length), each vertex's parameter 10 times its abscissa, room for `room` more
// points, and output lists of mlinp entries.
struct Edge {
  int mpoin = 0, npoin = 0;
  std::vector<double> coord, t, met;
  std::vector<int> v, w, seg;

  Edge(const std::vector<double>& xs, int room, int mlinp) {
    npoin = int(xs.size());
    mpoin = npoin + room;
    coord.assign(std::size_t(mpoin) * 3, 0.0);
    t.assign(std::size_t(mpoin), 0.0);
    met.assign(std::size_t(mpoin) * 6, 0.0);
    for (int p = 0; p < mpoin; ++p) met[std::size_t(p) * 6] = met[std::size_t(p) * 6 + 3] = met[std::size_t(p) * 6 + 5] = 1;
    for (int p = 0; p < npoin; ++p) coord[std::size_t(p) * 3] = xs[std::size_t(p)], t[std::size_t(p)] = 10 * xs[std::size_t(p)];
    for (int p = 1; p <= npoin; ++p) v.push_back(p);
    w.assign(std::size_t(mlinp), 0);
    seg.assign(std::size_t(mlinp), 0);
  }
  // Runs the walk over v (closed: v(1) repeated last) with the given metric length.
  int run(int iclos, double lenlin, int& nlina, int& nnewp) {
    if (iclos == 1) v.push_back(v.front());
    int ierr = 0;
    nnewp = 0;
    am_sublineloc_(3, mpoin, npoin, Cols<double>(coord.data(), 3), Vec1<double>(t.data()), Cols<double>(met.data(), 6),
                   nnewp, int(v.size()), Vec1<const int>(v.data()), iclos, lenlin, 0, int(w.size()), nlina,
                   Vec1<int>(w.data()), Vec1<int>(seg.data()), ierr);
    return ierr;
  }
  double x(int p) const { return coord[std::size_t(p - 1) * 3]; }
};

TEST(SublineLoc, RoundingKeepsEndsAndParametersFollowTheWalk) {
  struct Case {
    double len;     // true length of the straight edge (0 .. len)
    int expect;     // entries of the new list
  };
  for (const Case c : {Case{1.4, 2}, Case{1.6, 3}, Case{4.0, 5}}) {
    Edge e({0.0, c.len}, 16, 16);
    int nlina = 0, nnewp = 0;
    ASSERT_EQ(e.run(0, c.len, nlina, nnewp), 0);
    ASSERT_EQ(nlina, c.expect) << c.len;
    EXPECT_EQ(e.w[0], 1);
    EXPECT_EQ(e.w[std::size_t(nlina - 1)], 2);
    for (int i = 2; i < nlina; ++i) {
      const int p = e.w[std::size_t(i - 1)];
      // evenly spaced, and the parameter interpolated from the two vertices' own (t = 10 x)
      EXPECT_NEAR(e.x(p), c.len * (i - 1) / (nlina - 1), 1e-9);
      EXPECT_NEAR(e.t[std::size_t(p - 1)], 10 * e.x(p), 1e-9);
    }
  }
}

TEST(SublineLoc, ClosedEdgeGetsFourPointsWithoutEndSubstitution) {
  // A closed "edge" 0 -> 1 -> 0 of length 2 (< 3.5): four new points; the first one lies between
  // v(1) and v(2) and takes its parameter from their own parameters.
  Edge e({0.0, 1.0}, 16, 16);
  int nlina = 0, nnewp = 0;
  std::string out = capture::output_of([&] { EXPECT_EQ(e.run(1, 2.0, nlina, nnewp), 0); });
  EXPECT_NE(out.find("ADDING POINTS TO CLOSED SURFACE"), std::string::npos);
  EXPECT_EQ(nnewp, 4);
  // the last of the four falls 0.4 from the end and is withdrawn
  ASSERT_EQ(nlina, 5);
  EXPECT_EQ(e.w[0], 1);
  EXPECT_EQ(e.w[4], 1);
  const int first = e.w[1];
  EXPECT_NEAR(e.x(first), 0.4, 1e-9);
  EXPECT_NEAR(e.t[std::size_t(first - 1)], 4.0, 1e-9);
}

TEST(SublineLoc, PointTooCloseToTheEndIsWithdrawn) {
  // Told the length is 2 while it is 2.6: dx = 1, the second new point would fall 0.6 (< 0.71)
  // from the end and is withdrawn, its number given back.
  Edge e({0.0, 2.6}, 16, 16);
  int nlina = 0, nnewp = 0;
  ASSERT_EQ(e.run(0, 2.0, nlina, nnewp), 0);
  ASSERT_EQ(nlina, 3);
  EXPECT_EQ(e.npoin, 3);
  EXPECT_NEAR(e.x(e.w[1]), 1.0, 1e-9);
  EXPECT_EQ(e.w[2], 2);
}

TEST(SublineLoc, CapacityFailuresSetTheErrorFlag) {
  struct Case {
    int room, mlinp;
    const char* message;
  };
  // no room for the new point; a list too short for the wanted points; a list that has room for
  // the new point but not for the final end (checked too)
  for (const Case c : {Case{0, 16, "INCREASE MPOIN"}, Case{16, 0, "INCREASE MLINE"}, Case{16, 2, "INCREASE MLINP"}}) {
    Edge e({0.0, 2.0}, c.room, c.mlinp);
    int nlina = 0, nnewp = 0, ierr = 0;
    const std::string out = capture::output_of([&] { ierr = e.run(0, 2.0, nlina, nnewp); });
    EXPECT_EQ(ierr, 1) << c.message;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_LE(nlina, c.mlinp);
  }
}

}  // namespace
