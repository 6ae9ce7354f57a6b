// Bisector directions at a point on the boundary of a curved cavity: right angles, aligned edges
// with the perpendicular into the mesh, the record counts, and the stops on degenerate data.
#include "kernel/curved/pk_bisec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "pkfix.hpp"
#include "support/fatal.hpp"

namespace {

// The 2 x 2 grid of [0, 1]^2: vertex 1 + i + 3 j at (i/2, j/2).
struct Bisec {
  pkfix::Fix f;
  Bisec() { f.square(2); }
  // The point form with the two targets a and b.
  int at_point(int ipins, int a, int b, int nwipo, int& flag, double* dir) {
    const int wipo[4] = {a, a, b, b};
    int ierro = -5;
    flag = -5;
    aux_getbissecipins_(f.m, f.back, *f.w, 1, nwipo, wipo, ipins, 0, flag, dir, ierro);
    return ierro;
  }
  // The node form: two star triangles (ipins, a, x) and (ipins, x, b) sharing the node 99 of
  // their edge (x, ipins), the other edges through ipins carrying the nodes a and b.
  int at_node(int ipins, int a, int b, double* dir) {
    const int x = ipins == 5 ? 9 : 5;
    const int tri[6] = {ipins, a, x, ipins, x, b};
    const int ho[6] = {a, 7, 99, 99, 8, b};
    const int ftri[2] = {1, 2};
    int ierro = -5;
    aux_getbisseccav_(f.m, f.back, *f.w, 1, 2, ipins, 99, ftri, Cols<const int>(tri, 3), Cols<const int>(ho, 3), 0,
                      dir, ierro);
    return ierro;
  }
};

int stop_code(const std::function<void()>& fn, std::string& out) {
  int code = 0;
  out = capture::output_of([&] {
    try {
      fn();
    } catch (const FatalExit& e) {
      code = e.code;
    }
  });
  return code;
}

}  // namespace

TEST(Bisector, RightAngleAndAlignedEdges) {
  Bisec b;
  const double r = 1.0 / std::sqrt(2.0);
  // {ipins, target a, target b, expected direction}: the corner (0, 0) between the two sides, the
  // middle of the lower side between its ends in both orders (the perpendicular into the mesh), the
  // middle of the left side
  struct Case {
    int p, a, b;
    double dx, dy;
  } cases[] = {{1, 2, 4, r, r}, {2, 1, 3, 0, 1}, {2, 3, 1, 0, 1}, {4, 1, 7, 1, 0}, {3, 2, 6, -r, r}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << " " << c.a << " " << c.b);
    double dir[2] = {9, 9};
    int flag = 0;
    const int ierro = b.at_point(c.p, c.a, c.b, 2, flag, dir);
    EXPECT_EQ(flag, 1);
    // a chosen perpendicular is a success, whichever probe was localised last
    EXPECT_EQ(ierro, 0);
    EXPECT_NEAR(dir[0], c.dx, 1e-12);
    EXPECT_NEAR(dir[1], c.dy, 1e-12);
    double nd[2] = {9, 9};
    EXPECT_EQ(b.at_node(c.p, c.a, c.b, nd), 0);
    EXPECT_NEAR(nd[0], c.dx, 1e-12);
    EXPECT_NEAR(nd[1], c.dy, 1e-12);
  }
  // the targets are the mid-edge nodes, wherever they lie: a node moved along its edge's circle
  // keeps the right angle's diagonal at the corner when both move alike
  const int na = b.f.add_point(0.5 * std::cos(0.3), 0.5 * std::sin(0.3));
  const int nb = b.f.add_point(0.5 * std::sin(0.3), 0.5 * std::cos(0.3));
  double dir[2];
  int flag = 0;
  EXPECT_EQ(b.at_point(1, na, nb, 2, flag, dir), 0);
  EXPECT_NEAR(dir[0], r, 1e-12);
  EXPECT_NEAR(dir[1], r, 1e-12);
}

TEST(Bisector, RecordCountsAndPerpendicularsOutsideTheMesh) {
  Bisec b;
  double dir[2] = {9, 9};
  int flag = 0;
  // no record: no bisector; one record: code 9 and no bisector
  EXPECT_EQ(b.at_point(1, 2, 4, 0, flag, dir), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(dir[0], 9.0);
  EXPECT_EQ(b.at_point(1, 2, 4, 1, flag, dir), 9);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(dir[0], 9.0);
  // a straight run of three points below the mesh: neither perpendicular stays in it
  const int p = b.f.add_point(0.5, -1.0), a = b.f.add_point(0.0, -1.0), c = b.f.add_point(1.0, -1.0);
  EXPECT_EQ(b.at_point(p, a, c, 2, flag, dir), 8);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(std::fabs(dir[1]), 1.0, 1e-12);
  EXPECT_NEAR(dir[0], 0.0, 1e-12);
  double nd[2];
  EXPECT_EQ(b.at_node(p, a, c, nd), 8);
  // the trace names the case
  const int wipo[4] = {a, a, c, c};
  int ierro = 0;
  const std::string out =
      capture::output_of([&] { aux_getbissecipins_(b.f.m, b.f.back, *b.f.w, 1, 2, wipo, p, 1, flag, dir, ierro); });
  EXPECT_TRUE(capture::has(out, " -- Couldnt keep ipins + hbissec in cav !!"));
  EXPECT_TRUE(capture::has(out, " case of almost alignment, take orthogonal instead"));
}

TEST(Bisector, DegenerateDataStopsTheRun) {
  readers::InDir dir("bisector_stops");
  ASSERT_TRUE(dir.ok());
  Bisec b;
  double d[2];
  int flag = 0, ierro = 0;
  std::string out;
  // an interior point between two aligned edges: both perpendiculars stay in the mesh
  const int wipo[4] = {4, 4, 6, 6};
  EXPECT_EQ(stop_code([&] { aux_getbissecipins_(b.f.m, b.f.back, *b.f.w, 1, 2, wipo, 5, 0, flag, d, ierro); }, out),
            13);
  EXPECT_TRUE(capture::has(out, " ##### !!!! THIS SHOULD NOT HAPPEN -> CHECK aux_getbissecipins (1)"));
  EXPECT_FALSE(readers::slurp("dbgbissec.meshb").empty());
  double nd[2];
  EXPECT_EQ(stop_code([&] { b.at_node(5, 4, 6, nd); }, out), 13);
  EXPECT_TRUE(capture::has(out, "CHECK aux_getbissecipins (2)"));
  // a target on the point itself
  const int same[4] = {1, 1, 4, 4};
  EXPECT_EQ(stop_code([&] { aux_getbissecipins_(b.f.m, b.f.back, *b.f.w, 1, 2, same, 1, 0, flag, d, ierro); }, out),
            13);
  EXPECT_TRUE(capture::has(out, "!!! an edge proposed by proto_p2etoil2d has 0 length !!!"));
  // no live background triangle
  b.f.back.surf.nface = 0;
  EXPECT_EQ(stop_code([&] { aux_getbissecipins_(b.f.m, b.f.back, *b.f.w, 1, 0, wipo, 1, 0, flag, d, ierro); }, out),
            13);
  EXPECT_TRUE(capture::has(out, " ## empty backmesh caught by aux_getbissecipins"));
}
