// The surface smoothing and swap passes on a cube whose side z = 0 has its inner vertices pushed
// around in the side: the invariants of each pass (points on their flat side, lines and corners in
// place, valid tetrahedra, no worse worst triangle), the switches and selections that leave
// everything, and the vertex capacity that stops the smoothing.
#include "kernel/optim/am_srfpass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/optimfix.hpp"
#include "tests/kernel/optim/pushed_cube.hpp"

namespace {

constexpr int kSide = 5;  // the reference of side z = 0

using optimfix::pushed_cube;

// Vertices and boundary points both count from 1. The type is at offset 3 of a boundary point's
// six entries; a vertex off the boundary gives -1, which matches none of the types 0, 1 and 2
// tested below.
int ptype(const msh& m, int v) {
  const int ib = m.lpoib[v - 1];
  return ib > 0 ? m.bconi[std::size_t(ib - 1) * 6 + 3] : -1;
}

// Reads the stored quality hface2, where larger is worse, so a pass has to refresh it for the
// triangles it changes. Slots whose first vertex is not positive are dead and skipped; with no
// live triangle the result is 0.
double worst_face(const msh& m) {
  double q = 0.0;
  for (int f = 1; f <= m.nface; ++f)
    if (m.bface[std::size_t(f - 1) * 4] > 0) q = std::max(q, m.hface2[f - 1]);
  return q;
}

// Every tetrahedron positive; surface points in the plane of their side; lines and corners where
// they were.
void expect_kept(const msh& m, const std::vector<double>& x0) {
  for (int e = 1; e <= m.nelem; ++e) {
    const int* v = m.intmat + std::size_t(e - 1) * 4;
    if (v[0] <= 0) continue;
    const double* a = m.coord + std::size_t(v[0] - 1) * 3;
    double u[3][3];
    for (int k = 0; k < 3; ++k)
      for (int q = 0; q < 3; ++q) u[k][q] = m.coord[std::size_t(v[k + 1] - 1) * 3 + std::size_t(q)] - a[q];
    // The determinant of the three edges from the first vertex is six times the signed volume, so
    // zero or less means a flat or inverted tetrahedron.
    const double d = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                     u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    EXPECT_GT(d, 0.0) << "tetrahedron " << e;
  }
  // The loop runs to the present npoin, so x0 must hold three values for each vertex the mesh has
  // after the pass.
  for (int v = 1; v <= m.npoin; ++v) {
    const int t = ptype(m, v);
    const double* x = m.coord + std::size_t(v - 1) * 3;
    const double* y = x0.data() + std::size_t(v - 1) * 3;
    if (t == 0 || t == 1) {
      EXPECT_TRUE(x[0] == y[0] && x[1] == y[1] && x[2] == y[2]) << "line point or corner " << v;
    } else if (t == 2) {
      // the coordinate that is 0 or 3 on its side stays exactly so
      int flat = 0;
      // Only coordinates that began on 0 or 3 count: for a start of (1.2, 1.7, 0) just z qualifies
      // and must still be within 1e-12 of 0, while x and y are free.
      for (int q = 0; q < 3; ++q) flat += (y[q] == 0.0 || y[q] == 3.0) && std::fabs(x[q] - y[q]) <= 1e-12;
      EXPECT_GE(flat, 1) << "surface point " << v << " left its side";
    }
  }
}

int moved(const msh& m, const std::vector<double>& x0) {
  int n = 0;
  // The comparison is exact, so a change in the last bit of one coordinate already counts the
  // vertex, and counts it once.
  for (int v = 1; v <= m.npoin; ++v)
    n += !std::equal(m.coord + std::size_t(v - 1) * 3, m.coord + std::size_t(v) * 3, x0.data() + std::size_t(v - 1) * 3);
  return n;
}

TEST(SurfaceSmoothingPass, MovesThePushedPointsBackAlongTheirSide) {
  auto r = pushed_cube();
  msh& m = *r;
  am_setsrfsmooqunchk_(0, m.iopt, m.dopt, 1.0);  // every triangle is bad
  const std::vector<double> x0(m.coord, m.coord + 3 * std::size_t(m.npoin));
  const double q0 = worst_face(m);
  const std::vector<int> all(8, 1);
  SrfPassWork w(m.nfamax, m.npmax);
  // nfront starts at -1 so that the check for zero or more below shows that the pass has set it.
  int nfront = -1, result[20];
  const std::string out = capture::output_of([&] {
    am_movsrf_(m, Vec1<const int>(all.data()), Vec1<const int>(all.data()), w, nfront, result, 20);
  });
  EXPECT_NE(out.find(" gqmax "), std::string::npos);
  EXPECT_NE(out.find(" npsmo "), std::string::npos);
  EXPECT_GT(result[0], 0);
  EXPECT_GT(moved(m, x0), 0);
  EXPECT_GE(nfront, 0);
  expect_kept(m, x0);
  // Equality is allowed, since the worst triangle may be one that smoothing could not improve.
  EXPECT_LE(worst_face(m), q0);
}

TEST(SurfaceSmoothingPass, NothingMovesWithoutSelectionOrWithoutAFreeVertexSlot) {
  struct Case {
    const char* name;
    bool select;
    bool full;
    const char* line;
  };
  const Case cases[] = {{"no surface selected", false, false, nullptr},
                        {"vertex capacity reached", true, true,
                         " ** warning : not enough memory to perform (surface) point smoothing "}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto r = pushed_cube();
    msh& m = *r;
    am_setsrfsmooqunchk_(0, m.iopt, m.dopt, 1.0);
    if (cs.full) m.npmax = m.npoin;
    const std::vector<double> x0(m.coord, m.coord + 3 * std::size_t(m.npoin));
    const std::vector<int> sel(8, cs.select ? 1 : 0), vol(8, 1);
    // Sized from npoin with room to spare, because in the full case npmax has just been lowered to
    // npoin.
    SrfPassWork w(m.nfamax, m.npoin + 64);
    int nfront = -1, result[20];
    // Starting from nines, the zeros expected at both ends of result prove that the pass clears it
    // even when it moves nothing.
    std::fill(result, result + 20, 9);
    const std::string out = capture::output_of(
        [&] { am_movsrf_(m, Vec1<const int>(sel.data()), Vec1<const int>(vol.data()), w, nfront, result, 20); });
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(result[19], 0);
    EXPECT_EQ(moved(m, x0), 0);
    if (cs.line) {
      EXPECT_NE(out.find(cs.line), std::string::npos);
    }
  }
}

TEST(SurfaceSwapPass, FlipsThinPairsAndKeepsTheMeshValid) {
  auto r = pushed_cube();
  msh& m = *r;
  am_setsrfswap_(0, m.iopt, m.dopt, 1);
  am_setsrfswapqunchk_(0, m.iopt, m.dopt, 1.0);
  const std::vector<double> x0(m.coord, m.coord + 3 * std::size_t(m.npoin));
  const double q0 = worst_face(m);
  const int nf0 = m.nface;
  // The first list means the reverse of the smoothing pass's: here a nonzero entry excludes a
  // surface, so zeros leave the sides open to swaps.
  const std::vector<int> none(8, 0), vol(8, 1);
  SrfPassWork w(m.nfamax, m.npmax);
  int nfront = -1, result[6];
  am_swpsrf_(m, Vec1<const int>(none.data()), Vec1<const int>(vol.data()), w, nfront, result);
  EXPECT_GT(result[0], 0);
  // nface counts slots, not live triangles: a flip turns two triangles into two others, but the
  // new ones take new slots, so 3 swaps raise nface by 6.
  EXPECT_EQ(m.nface - nf0, 2 * result[0]);  // two new triangles a swap
  EXPECT_LT(worst_face(m), q0);
  EXPECT_EQ(moved(m, x0), 0);
  expect_kept(m, x0);
  // every tetrahedron face on a live triangle or a live tetrahedron pointing back
  for (int e = 1; e <= m.nelem; ++e) {
    if (m.intmat[std::size_t(e - 1) * 4] <= 0) continue;
    for (int k = 0; k < 4; ++k) {
      // A positive link is the neighbouring tetrahedron, a negative one a triangle (-5 is triangle
      // 5), and 0 a face left unlinked, which must stop the test before it is used as a
      // tetrahedron number.
      const int g = m.esuel[std::size_t(e - 1) * 4 + std::size_t(k)];
      ASSERT_NE(g, 0);
      if (g < 0) {
        EXPECT_GT(m.bface[std::size_t(-g - 1) * 4], 0);
      } else {
        const int* nb = m.esuel + std::size_t(g - 1) * 4;
        EXPECT_TRUE(std::find(nb, nb + 4, e) != nb + 4) << "tetrahedron " << e;
      }
    }
  }
}

TEST(SurfaceSwapPass, SwitchedOffOrExcludedChangesNothing) {
  struct Case {
    const char* name;
    int swap;
    int excluded;
    int verbosity;
  };
  const Case cases[] = {{"switch off", 0, 0, 1}, {"every surface excluded", 1, 1, 0}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto r = pushed_cube();
    msh& m = *r;
    am_setsrfswap_(0, m.iopt, m.dopt, cs.swap);
    am_setsrfswapqunchk_(0, m.iopt, m.dopt, 1.0);
    at(m.iopt, Iopt::verbosity) = cs.verbosity;
    const std::vector<int> bface0(m.bface, m.bface + 4 * std::size_t(m.nface));
    const std::vector<int> excl(8, cs.excluded), vol(8, 1);
    SrfPassWork w(m.nfamax, m.npmax);
    int nfront = -1, result[6] = {7, 7, 7, 7, 7, 7};
    const std::string out = capture::output_of(
        [&] { am_swpsrf_(m, Vec1<const int>(excl.data()), Vec1<const int>(vol.data()), w, nfront, result); });
    EXPECT_EQ(out, "");
    for (int k : result) EXPECT_EQ(k, 0);
    // The second copy uses the current nface, so appended triangles would show as a different
    // length.
    EXPECT_EQ(std::vector<int>(m.bface, m.bface + 4 * std::size_t(m.nface)), bface0);
  }
}

}  // namespace
