// The layer cavity test on the ball of the centre of a small cube.
#include "kernel/layers/am_bltstcav.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using fixtures::patch::PatchMesh;

// Runs the layer cavity test on the tetrahedra around the centre vertex of a small cube. The
// constructor gathers that ball and hands the two stamp arrays to the counter; test() then passes
// the mesh, the colour flags and the ball to am_bltstcav_. Each case builds its own Cavity and
// edits its mesh or flags before calling test(), so neither edits nor stamps leak between cases.
struct Cavity {
  PatchMesh m = fixtures::patch::structured_cube(2);
  int centre = PatchMesh::node(2, 1, 1, 1);
  std::vector<int> ball, tstamp, fstamp, colflg = {0, 0, 0};
  StampCounter counter;
  int nt = 0, nf = 0;
  Cavity() {
    for (int e = 1; e <= m.ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (m.tet(k, e) == centre) ball.push_back(e);
    // The stamp arrays get their full size before the counter receives their addresses, because a
    // later resize could move them.
    tstamp.assign(std::size_t(m.ne), 0);
    fstamp.assign(std::size_t(m.nf), 0);
    nt = m.ne, nf = m.nf;
    counter.attach(tstamp.data(), &nt);
    counter.attach(fstamp.data(), &nf);
  }
  int test(int ip, int& ntest, double& hemin) {
    // The code starts at -1, so a result the call never sets is not taken for one it returned.
    int ierr = -1;
    am_bltstcav_({m.coord.data(), 3}, Vec1<const int>(m.lpoib.data()), m.tets(), m.neigh(),
                 Vec1<const int>(m.coltet.data()), counter, Vec1<int>(fstamp.data()), Vec1<int>(tstamp.data()),
                 Vec1<const int>(colflg.data()), ip, int(ball.size()), ball.data(), 0, nullptr, ntest, hemin, ierr);
    return ierr;
  }
  double* x(int v) { return &m.coord[3 * std::size_t(v - 1)]; }
};

}  // namespace

TEST(LayerCavityTest, BallOfItsOwnCentreIsValidWithItsThinnestHeight) {
  Cavity c;
  int ntest = -1;
  double hemin = -1;
  ASSERT_EQ(c.test(c.centre, ntest, hemin), kBlCavValid);
  EXPECT_EQ(ntest, int(c.ball.size()));
  // The expected height is worked out apart from the cavity test, as the smallest height
  // voltetloc0_ gives over the ball.
  double want = 1e30;
  for (int e : c.ball) {
    double v = 0, h = 0;
    int flag = 0;
    voltetloc0_(c.m.tet(1, e), c.m.tet(2, e), c.m.tet(3, e), c.m.tet(4, e), {c.m.coord.data(), 3}, v, h, flag);
    want = std::min(want, h);
  }
  EXPECT_NEAR(hemin, want, 1e-12 * want);
}

TEST(LayerCavityTest, PointsThatBreakTheCavity) {
  struct Case {
    const char* what;
    double p[3];
    int code;
  };
  // the new point is the extra vertex 28: outside the ball, or on the face z = 0 of the cube (a
  // face of the cavity boundary there: flat)
  const std::vector<Case> cases = {{"inside", {0.45, 0.55, 0.52}, kBlCavValid},
                                   {"outside", {3, 3, 3}, kBlCavInvalid},
                                   {"on a boundary face", {0.3, 0.3, 0.0}, kBlCavInvalid}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Cavity c;
    // Growing the coordinates may move them in memory; that does no harm, since test() asks for
    // the data pointers at each call.
    c.m.coord.insert(c.m.coord.end(), k.p, k.p + 3);
    c.m.lpoib.push_back(0);
    int ntest = -1;
    double hemin = -1;
    // The mesh keeps its own point count; the new point is only named by its index, np + 1 = 28.
    EXPECT_EQ(c.test(c.m.np + 1, ntest, hemin), k.code);
  }
}

TEST(LayerCavityTest, ColoursOfTheCavity) {
  int ntest = -1;
  double hemin = -1;
  {
    Cavity c;
    // The ball was gathered earlier, so recolouring one of its members leaves the list as it is
    // and only mixes the colours.
    c.m.coltet[std::size_t(c.ball[3] - 1)] = 2;  // two unflagged colours
    EXPECT_EQ(c.test(c.centre, ntest, hemin), kBlCavColours);
  }
  {
    Cavity c;
    c.colflg = {1, 1, 1};  // every tetrahedron beyond the interface: nothing tested
    EXPECT_EQ(c.test(c.centre, ntest, hemin), kBlCavValid);
    EXPECT_EQ(ntest, 0);
    // With no tetrahedron tested the height comes back as 1e30, the start value of the minimum,
    // and not as the -1 set here.
    EXPECT_EQ(hemin, 1e30);
  }
  {
    Cavity c;
    // A first vertex of 0 marks the tetrahedron as deleted while the ball still lists it.
    c.m.intmat[4 * std::size_t(c.ball[0] - 1)] = 0;  // a deleted tetrahedron ends the run
    EXPECT_EQ(capture::fatal_code([&] { c.test(c.centre, ntest, hemin); }), 13);
  }
}
