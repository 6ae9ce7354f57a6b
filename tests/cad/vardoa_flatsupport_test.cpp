/*
 * Builds cubic control points over small flat surfaces and checks where they land, then feeds them
 * to the projection, conversion and writing routines. Support owns the surface and the arrays; its
 * constructor sizes and binds them, build() fills them and raises np, and the later calls read
 * them through column views. Tests that need curved patches call bend() after build(), since a
 * flat support cannot tell a converted node from an unconverted control point. The last test
 * stands apart: it runs the inverse evaluation on one patch written out in code. Point, face and
 * edge numbers start at 1, while the vectors behind them start at 0.
 */
#include "cad/vardoa_flatsupport.hpp"
#include "cad/vardoa_supportio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <algorithm>
#include <map>
#include <random>

#include "fixtures/backloc.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "support/fatal.hpp"
#include "support/uti_vec3.hpp"
#include "tests/cad/support_arrays.hpp"

using fixtures::backloc::Surf;

namespace {

// A surface with its support arrays sized as the background reader sizes them.
struct Support : support_arrays::Arrays {
  Surf s;
  // np0 keeps the vertex count from before the build, so np0 + 1 to np are the control points
  // afterwards. ierr starts at -1 so that a build that never sets it cannot pass for a success.
  int np0 = 0, np = 0, nedg = 0, stamp = 0, ierr = -1;
  std::vector<int> ledge;
  SupportBuild sb;

  // The arguments are moved into the members first, so the body has to read s and ledge, not surf
  // and lines. extra_room is added to the default room for points and may be negative, to provoke
  // the shortage error.
  Support(Surf surf, std::vector<int> lines, int extra_room = 0) : s(std::move(surf)), ledge(std::move(lines)) {
    np0 = np = s.np;
    nedg = int(ledge.size() / 4);
    // every point of the surface a boundary point
    size(s.coord.data(), s.np, nullptr, 1, s.nf, nedg, extra_room);
    // Raw pointers into s and ledge are handed over here, so neither vector may be resized between
    // construction and build().
    bind(sb, s.np, s.nf, s.faces.data(), s.fsufa.data(), ledge.data(), nedg);
  }
  // np goes in as the vertex count and comes out as the count with control points, so a Support is
  // meant to be built once.
  void build() { am_cadp1_(sb, np, stamp, ierr); }
  const double* x(int p) const { return &coord[std::size_t(p - 1) * 3]; }
  // The views are taken from the current data pointers: ask for them after build(), and do not
  // keep them longer than the Support.
  SupportSurface surface() const {
    return {Cols<const double>(coord.data(), 3), Cols<const int>(s.faces.data(), 4), Cols<const int>(s.fsufa.data(), 4),
            Cols<const double>(norfa.data(), 3), Cols<const int>(bfap3.data(), 7)};
  }
};

// The open line along y = 0 of a plane grid of n squares: edges (i, i + 1), linked in a chain.
std::vector<int> bottom_line(int n) {
  std::vector<int> l(std::size_t(n) * 4);
  for (int i = 1; i <= n; ++i) {
    // A row holds the two end vertices, then the edge continuing the line at each end, 0 where the
    // line stops. For n = 3 the rows are (1, 2, 0, 2), (2, 3, 1, 3) and (3, 4, 2, 0).
    int* r = &l[std::size_t(i - 1) * 4];
    r[0] = i;
    r[1] = i + 1;
    r[2] = i - 1;
    r[3] = i < n ? i + 1 : 0;
  }
  return l;
}

// wa is the weight of a, so 2/3 means the point one third of the way from a to b.
void expect_at(const double* p, const double* a, const double* b, double wa) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], wa * a[i] + (1 - wa) * b[i], 1e-14);
}

}  // namespace

// The first variant is an open sheet with a line along one side, the second a cube without line
// edges, so both line and plain edges are numbered.
TEST(FlatSupport, ControlPointsAtTheThirdsSharedAcrossEdges) {
  for (int variant = 0; variant < 2; ++variant) {
    Support sup(variant == 0 ? fixtures::backloc::plane_grid(3) : fixtures::backloc::cube_surface(3),
                variant == 0 ? bottom_line(3) : std::vector<int>{});
    sup.build();
    ASSERT_EQ(sup.ierr, 0);
    const int nf = sup.s.nf;
    // Distinct boundary edges: (3 nf + open edges) / 2.
    int open = 0;
    // A 0 neighbour marks an open side. Interior sides are met from two triangles and open ones
    // from one, so adding the open sides once more makes every edge count twice.
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) open += sup.s.fsufa[std::size_t(f) * 4 + std::size_t(k)] == 0;
    const int nse = (3 * nf + open) / 2;
    // Line edges own their two points and the triangles beside them reuse these, hence the
    // subtraction. For the plane: nf = 18, open = 12, nse = 33, so np = 16 + 2 * 3 + 2 * 30 + 18 =
    // 100.
    EXPECT_EQ(sup.np, sup.np0 + 2 * sup.nedg + 2 * (nse - sup.nedg) + nf);
    for (int f = 1; f <= nf; ++f) {
      const int* t = &sup.s.faces[std::size_t(f - 1) * 4];
      const int* b = &sup.bfap3[std::size_t(f - 1) * 7];
      const double *v1 = sup.x(t[0]), *v2 = sup.x(t[1]), *v3 = sup.x(t[2]);
      // The first six entries are pairs for the sides V1V2, V2V3 and V3V1, in each pair the point
      // nearer the side's first vertex first.
      expect_at(sup.x(b[0]), v1, v2, 2.0 / 3);
      expect_at(sup.x(b[1]), v1, v2, 1.0 / 3);
      expect_at(sup.x(b[2]), v2, v3, 2.0 / 3);
      expect_at(sup.x(b[3]), v2, v3, 1.0 / 3);
      expect_at(sup.x(b[4]), v3, v1, 2.0 / 3);
      expect_at(sup.x(b[5]), v3, v1, 1.0 / 3);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(sup.x(b[6])[i], (v1[i] + v2[i] + v3[i]) / 3, 1e-14);
      // The centre points come last, one per face in face order: with np = 100 and 18 faces, face
      // 1 has point 83 and face 18 point 100.
      EXPECT_EQ(b[6], sup.np - nf + f);
      // A neighbour holds the same two points for the shared edge, in the order of its own vertices.
      const int g = sup.s.fsufa[std::size_t(f - 1) * 4 + 2];  // across side 3 = (V1, V2)
      // An open side has no neighbour to compare with. Across a shared side the two triangles run
      // in opposite directions, so the pair must appear swapped, and only once.
      if (g > 0) {
        const int* bg = &sup.bfap3[std::size_t(g - 1) * 7];
        int found = 0;
        for (int k = 0; k < 6; k += 2)
          if (bg[k] == b[1] && bg[k + 1] == b[0]) ++found;
        EXPECT_EQ(found, 1);
      }
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(sup.norfa[std::size_t(f - 1) * 3 + i], sup.s.rface[std::size_t(f - 1) * 3 + i], 1e-15);
    }
    for (int p = sup.np0 + 1; p <= sup.np; ++p) EXPECT_EQ(sup.lpoib[std::size_t(p - 1)], 0);
    for (int e = 1; e <= sup.nedg; ++e) {
      const int* le = &sup.ledge[std::size_t(e - 1) * 4];
      // The points of a line edge follow the direction of its row in ledge, which need not be that
      // of the triangle beside it.
      expect_at(sup.x(sup.ledgp3[std::size_t(e - 1) * 2]), sup.x(le[0]), sup.x(le[1]), 2.0 / 3);
      expect_at(sup.x(sup.ledgp3[std::size_t(e - 1) * 2 + 1]), sup.x(le[0]), sup.x(le[1]), 1.0 / 3);
    }
  }
}

TEST(FlatSupport, TooFewPointsIsAnError) {
  // 9 vertices, 8 triangles, 16 edges of which 2 line edges: 13 points after the line control
  // points, 8 + 2 * 16 + 13 = 53 needed; the default sizing gives 69.
  Support sup(fixtures::backloc::plane_grid(2), bottom_line(2), -17);
  // Taking 17 from the default 69 leaves 52, one point short of the 53 needed, so the test sits
  // right at the limit.
  testing::internal::CaptureStdout();
  sup.build();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sup.ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: AM_CADP1: NOT ENOUGH POINTS MPOIN "), std::string::npos);
  EXPECT_NE(out.find("  NEEDED "), std::string::npos);
  // The table still holds its fill value, so the room has to be checked before any patch is
  // numbered.
  for (int k : sup.bfap3) EXPECT_EQ(k, -1);  // not written
}

TEST(FlatSupport, ProjectionIsOrthogonalOntoTheFlatTriangles) {
  Support sup(fixtures::backloc::cube_surface(4), {});
  sup.build();
  ASSERT_EQ(sup.ierr, 0);
  std::mt19937 gen(11);
  // The margin of 0.02 keeps each foot inside its side, away from the cube's edges where two
  // normals meet; the small height keeps that side the nearest one.
  std::uniform_real_distribution<double> u(0.02, 0.98), h(-0.05, 0.05);
  for (int t = 0; t < 300; ++t) {
    // A point near side t % 6, localised on the flat surface, then projected on the support.
    const int side = t % 6, ax = side / 2;
    double p[3] = {u(gen), u(gen), u(gen)};
    p[ax] = (side % 2) + h(gen);
    double nor[3] = {0, 0, 0};
    nor[ax] = side % 2 ? 1 : -1;
    int ifclo = 0, ierro = 0;
    double bary[3], copro[3], dist;
    // A side of 4 x 4 squares has 32 triangles, so 1 + side * 32 gives the first number of each
    // block of 32: 1, 33, up to 161.
    am_surloc0_(sup.s.view(), sup.s.counter, sup.s.stamps(), p, nor, 0, 1 + side * 32, ifclo, bary, copro, dist, 0, ierro);
    ASSERT_EQ(ierro, 0);
    // The projection updates triangle, weights and normal in place, so it starts from copies of
    // what the localisation found.
    double w1 = bary[0], w2 = bary[1], w3 = bary[2], xyz[3], n[3] = {nor[0], nor[1], nor[2]};
    int itri = ifclo, ierr = -1;
    am_ginvp3eval_(sup.surface(), sup.s.counter, sup.s.stamps(), p, itri, w1, w2, w3, xyz, n, ierr);
    EXPECT_EQ(ierr, 0);
    // On a flat side the orthogonal foot differs from the point only in the coordinate across the
    // side.
    double foot[3] = {p[0], p[1], p[2]};
    foot[ax] = side % 2;
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(xyz[i], foot[i], 1e-12);
      EXPECT_NEAR(n[i], nor[i], 1e-12);
    }
    EXPECT_NEAR(w1 + w2 + w3, 1.0, 1e-14);
  }
}

TEST(FlatSupport, VertexOfTheBoxIsReachedFromAnyTriangleAroundIt) {
  Support sup(fixtures::backloc::plane_grid(2), {});
  sup.build();
  // From triangle 1 at its vertex 1 = (0,0,0): a point beyond the grid's corner stays there; a
  // point just above triangle 2's interior moves there through the vertex ball.
  const double p[3] = {0.2, 0.7, 0.3};
  double w1 = 1.0, w2 = 0.0, w3 = 0.0, xyz[3], n[3] = {0, 0, 1};
  int itri = 1, ierr = -1;
  am_ginvp3eval_(sup.surface(), sup.s.counter, sup.s.stamps(), p, itri, w1, w2, w3, xyz, n, ierr);
  EXPECT_EQ(ierr, 0);
  // The foot just drops z; reaching it means leaving triangle 1, although the starting weights sit
  // exactly on its vertex.
  EXPECT_NEAR(xyz[0], 0.2, 1e-12);
  EXPECT_NEAR(xyz[1], 0.7, 1e-12);
  EXPECT_NEAR(xyz[2], 0.0, 1e-12);
  // Triangle numbers start at 1, so 0 is no valid start and must be reported through ierr.
  itri = 0;
  am_ginvp3eval_(sup.surface(), sup.s.counter, sup.s.stamps(), p, itri, w1, w2, w3, xyz, n, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(FlatSupport, LineEdgeProjectionIsTheStraightFoot) {
  Support sup(fixtures::backloc::plane_grid(3), bottom_line(3));
  sup.build();
  const Cols<const double> x(sup.coord.data(), 3);
  const Cols<const int> le(sup.ledge.data(), 4), lp(sup.ledgp3.data(), 2);
  const double p[3] = {1.3, 0.4, -0.2};
  double wa = 0.5, wb = 0.5, xyz[3], tan[3];
  int ierr = -1;
  am_ginvp3evallin_(x, le, lp, p, 2, wa, wb, xyz, tan, ierr);  // edge 2 = (1,0,0)-(2,0,0)
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(xyz[0], 1.3, 1e-12);
  EXPECT_NEAR(xyz[1], 0.0, 1e-12);
  EXPECT_NEAR(xyz[2], 0.0, 1e-12);
  // The weights reproduce the foot from the ends at x = 1 and x = 2: 0.7 * 1 + 0.3 * 2 = 1.3.
  EXPECT_NEAR(wa, 0.7, 1e-12);
  EXPECT_NEAR(wb, 0.3, 1e-12);
  EXPECT_NEAR(tan[0], -1.0, 1e-14);  // from Pb towards Pa
  // Beyond the edge's second end: clamped to it.
  const double q[3] = {2.6, 0.1, 0.0};
  // The first call left 0.7 and 0.3 here; the reset gives the second one the same neutral start.
  wa = wb = 0.5;
  am_ginvp3evallin_(x, le, lp, q, 2, wa, wb, xyz, tan, ierr);
  // x = 2.6 lies over edge 3, but the call works on the one edge it is given and does not walk
  // along the line. The weight is compared exactly because a clamp ends on 1.0 itself.
  EXPECT_NEAR(xyz[0], 2.0, 1e-12);
  EXPECT_EQ(wb, 1.0);
  am_ginvp3evallin_(x, le, lp, q, 0, wa, wb, xyz, tan, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(FlatSupport, InconsistentLineLinksStopTheRun) {
  // Edge 1 claims edge 3 continues it at vertex 2, but edge 3 does not hold vertex 2.
  std::vector<int> lines = bottom_line(3);
  // Entry 3 is the link at the second end of edge 1, which was 2. Edge 3 joins vertices 3 and 4.
  lines[3] = 3;
  Support sup(fixtures::backloc::plane_grid(3), lines);
  testing::internal::CaptureStdout();
  // The stop arrives as an exception, so a build that simply returns has to be turned into a
  // failure by hand.
  try {
    sup.build();
    ADD_FAILURE() << "no stop";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  // Read after the try block, so that the capture is ended whichever way the build leaves.
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" cannot find an edge sharing ipoi1,ipoi2 "), std::string::npos);
}

namespace {

// Lifts the control points of a support off its plane z = 0 (b7 and the interior edge points move
// up by a bump), so that its patches are curved; the vertices stay.
void bend(Support& sup) {
  // The range also holds the control points of line edges, so the lines bend together with the
  // patches beside them. Each point is moved once, by an amount taken from its own x and y, so
  // patches stay joined; a second call would lift them further.
  for (int p = sup.np0 + 1; p <= sup.np; ++p) {
    double* x = &sup.coord[std::size_t(p - 1) * 3];
    x[2] += 0.1 + 0.05 * x[0] - 0.03 * x[1] * x[1];
  }
}

// Largest difference over the three coordinates, so a tolerance holds for each of them.
double gap3(const double* a, const double* b) {
  return std::fmax(std::fabs(a[0] - b[0]), std::fmax(std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])));
}

}  // namespace

TEST(SupportConversions, CubicLagrangeNodesLieOnTheSupport) {
  for (const bool curved : {false, true}) {
    SCOPED_TRACE(curved);
    Support sup(fixtures::backloc::plane_grid(3), bottom_line(3));
    sup.build();
    ASSERT_EQ(sup.ierr, 0);
    if (curved) bend(sup);
    const Cols<const double> x(sup.coord.data(), 3);
    // The fill value lies far outside the grid, so a point the conversion forgets fails the
    // comparison.
    std::vector<double> out(sup.coord.size(), -999.0);
    std::vector<int> marks(std::size_t(sup.mpoin), 0);
    int stamp = 0;
    am_p3bez2p3lag_(sup.np, sup.nedg, sup.s.nf, x, Cols<const int>(sup.ledge.data(), 4),
                    Cols<const int>(sup.ledgp3.data(), 2), Cols<const int>(sup.s.faces.data(), 4),
                    Cols<const int>(sup.bfap3.data(), 7), Cols<double>(out.data(), 3), stamp, Vec1<int>(marks.data()));
    // The call takes the next stamp value itself; the marks start at 0, so none of them equals it
    // beforehand.
    EXPECT_EQ(stamp, 1);
    const Cols<const double> o(out.data(), 3);
    for (int p = 1; p <= sup.np; ++p) {
      // On a straight edge or flat patch the control points already sit at the thirds, so
      // conversion must leave them in place. Once bent, only the vertices stay.
      if (!curved || p <= sup.np0) {
        EXPECT_LT(gap3(o.col(p), x.col(p)), 1e-14) << p;  // the thirds of a straight cubic
      }
    }
    if (!curved) continue;
    // Each control point of a triangle went to its patch at its Lagrange position; a line-edge
    // control point to its curve.
    static const double lag[7][3] = {{2, 1, 0}, {1, 2, 0}, {0, 2, 1}, {0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {1, 1, 1}};
    // The rows of lag sum to 3, which works because the evaluation divides by the sum: (2, 1, 0)
    // stands for (2/3, 1/3, 0), the place of b1. Points on a shared side are checked from both
    // triangles, which must agree.
    for (int f = 1; f <= sup.s.nf; ++f)
      for (int k = 0; k < 7; ++k) {
        double s[3], n[3];
        am_p3eval_(lag[k][0], lag[k][1], lag[k][2], x, &sup.s.faces[std::size_t(f - 1) * 4],
                   &sup.bfap3[std::size_t(f - 1) * 7], s, n);
        EXPECT_LT(gap3(o.col(sup.bfap3[std::size_t(f - 1) * 7 + std::size_t(k)]), s), 1e-14) << f << " " << k;
      }
    for (int e = 1; e <= sup.nedg; ++e) {
      const int ends[2] = {sup.ledge[std::size_t(e - 1) * 4], sup.ledge[std::size_t(e - 1) * 4 + 1]};
      const int cps[2] = {sup.ledgp3[std::size_t(e - 1) * 2], sup.ledgp3[std::size_t(e - 1) * 2 + 1]};
      double g[3], t[3];
      am_p3evallin_(2.0 / 3.0, 1.0 / 3.0, x, ends, cps, g, t);
      EXPECT_LT(gap3(o.col(cps[0]), g), 1e-14);
      am_p3evallin_(1.0 / 3.0, 2.0 / 3.0, x, ends, cps, g, t);
      EXPECT_LT(gap3(o.col(cps[1]), g), 1e-14);
    }
  }
}

TEST(SupportConversions, QuadraticMeshSharesOneNodePerEdge) {
  // Two triangles sharing their diagonal; the bottom side is a line edge.
  Support sup(fixtures::backloc::plane_grid(1), bottom_line(1));
  sup.build();
  ASSERT_EQ(sup.ierr, 0);
  bend(sup);
  const Cols<const double> x(sup.coord.data(), 3);
  const int np1 = sup.np, nf = sup.s.nf;
  // Room for the worst case, where no side shares its node: 16 + 1 + 3 * 2 = 23 points, of which
  // 21 are used.
  std::vector<double> out(std::size_t(np1 + sup.nedg + 3 * nf) * 3, -999.0);
  std::vector<int> marks(std::size_t(sup.mpoin), 0), ednode(std::size_t(sup.nedg), 0), trinode(std::size_t(nf) * 3, 0);
  // Starting from 4 shows that the routine continues from the caller's stamp and does not restart
  // at 1.
  int stamp = 4, np2 = 0;
  am_p3bez2p2lag_(sup.nedg, nf, x, Cols<const int>(sup.ledge.data(), 4), Cols<const int>(sup.ledgp3.data(), 2),
                  Cols<const int>(sup.s.faces.data(), 4), Cols<const int>(sup.bfap3.data(), 7), np1, np2,
                  Cols<double>(out.data(), 3), Vec1<int>(ednode.data()), Cols<int>(trinode.data(), 3), stamp,
                  Vec1<int>(marks.data()));
  EXPECT_EQ(stamp, 5);
  // New nodes are numbered after np1, so here they are 17 to 21 and no existing point changes its
  // number.
  EXPECT_EQ(np2, np1 + 5);  // five distinct edges
  const Cols<const double> o(out.data(), 3);
  // Every node once, at the middle of its curve (the patch's edge middle); shared sides share it.
  std::map<std::pair<int, int>, int> node_of;
  static const double mid[3][3] = {{0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
  for (int f = 1; f <= nf; ++f) {
    const int* t = &sup.s.faces[std::size_t(f - 1) * 4];
    for (int k = 0; k < 3; ++k) {
      const int node = trinode[std::size_t(f - 1) * 3 + std::size_t(k)];
      EXPECT_GT(node, np1);
      EXPECT_LE(node, np2);
      // Sorting the ends gives both triangles the same key. minmax returns references, here into
      // the face table, which outlives the key; temporaries would leave it dangling.
      const auto key = std::minmax(t[k], t[(k + 1) % 3]);
      // emplace keeps an entry that is already there, so for the second triangle this yields the
      // node stored by the first, and the comparison proves the sharing.
      const auto it = node_of.emplace(key, node).first;
      EXPECT_EQ(it->second, node);
      double s[3], n[3];
      am_p3eval_(mid[k][0], mid[k][1], mid[k][2], x, t, &sup.bfap3[std::size_t(f - 1) * 7], s, n);
      EXPECT_LT(gap3(o.col(node), s), 1e-14);
    }
    for (int k = 0; k < 3; ++k) EXPECT_LT(gap3(o.col(t[k]), x.col(t[k])), 1e-15);
  }
  EXPECT_EQ(node_of.size(), 5u);
  // The line edge and the triangle side on it must name the same node, or the line would come
  // apart from the surface.
  EXPECT_EQ(node_of[std::minmax(sup.ledge[0], sup.ledge[1])], ednode[0]);
  for (int p = sup.np0 + 1; p <= np1; ++p) EXPECT_EQ(o(1, p), -999.0);  // control points are not nodes
}

TEST(SupportConversions, QuadraticTriangleMatchesTheCubicAtVerticesAndMidpoints) {
  Support sup(fixtures::backloc::plane_grid(2), {});
  sup.build();
  bend(sup);
  const Cols<const double> x(sup.coord.data(), 3);
  static const double at[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
  for (int f = 1; f <= sup.s.nf; ++f) {
    const int* t = &sup.s.faces[std::size_t(f - 1) * 4];
    const int* cp = &sup.bfap3[std::size_t(f - 1) * 7];
    double q[18];
    // q receives six points of three coordinates: the vertices as columns 1 to 3, the edge middles
    // as 4 to 6, matching tri and mids below.
    am_p3top2_(x, t, cp, q);
    const int tri[3] = {1, 2, 3}, mids[3] = {4, 5, 6};
    for (const auto& w : at) {
      double s[3], n[3], p[3], m[3] = {7, 7, 7};
      am_p3eval_(w[0], w[1], w[2], x, t, cp, s, n);
      // The quadratic evaluation is given weights that sum to 2: a vertex is (2, 0, 0) and an edge
      // middle (1, 1, 0).
      am_p2eval_(2 * w[0], 2 * w[1], 2 * w[2], Cols<const double>(q, 3), tri, mids, p, m);
      EXPECT_LT(gap3(p, s), 1e-14);
      // m starts at 7 in each entry, so zeros can only come from the call.
      EXPECT_EQ(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 0.0);
    }
  }
}

// ---- writers of the support --------------------------------------------------------------------

TEST(SupportWriters, CubicQuadraticAndControlMeshesReadBack) {
  readers::InDir dir("support_writers");
  ASSERT_TRUE(dir.ok());
  // Two triangles sharing their diagonal, the bottom side a line edge, the patches curved; one more
  // vertex that no edge or triangle reaches.
  Support sup(fixtures::backloc::plane_grid(1), bottom_line(1), 1);
  sup.build();
  ASSERT_EQ(sup.ierr, 0);
  bend(sup);
  // The lone vertex takes the number after the last control point: 4 vertices, 10 edge points and
  // 2 centres make 16, so it is 17.
  const int m = sup.np + 1, nf = sup.s.nf;
  double* lone = &sup.coord[std::size_t(m - 1) * 3];
  lone[0] = 5, lone[1] = 6, lone[2] = 7;
  const Cols<const double> x(sup.coord.data(), 3);
  const Cols<const int> edges(sup.ledge.data(), 4), enodes(sup.ledgp3.data(), 2), tris(sup.s.faces.data(), 4),
      tnodes(sup.bfap3.data(), 7);
  // Edges and triangles get different references, so a writer that mixes them up is caught below.
  const std::vector<int> erefs(std::size_t(sup.nedg), 4), trefs(std::size_t(nf), 2);
  const Vec1<const int> er(erefs.data()), tr(trefs.data());
  bool ok3 = false, ok2 = false, okc = false;
  capture::captured([&] {
    ok3 = gmfwrtmshp3_("meshp3.meshb", 3, m, sup.nedg, nf, x, edges, enodes, er, tris, tnodes, tr);
    ok2 = gmfwrtmshp3p2_("meshp2.meshb", 3, m, m, sup.nedg, nf, x, edges, enodes, er, tris, tnodes, tr);
    okc = gmfwrtmshp3control_("meshp3c.meshb", 3, m, nf, x, tris, tnodes, tr);
  });
  ASSERT_TRUE(ok3 && ok2 && okc);

  const auto v3 = readers::read_kwd("meshp3.meshb", GmfVertices);
  ASSERT_EQ(v3.count, m);
  for (int p = 1; p <= sup.np0; ++p)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v3.reals[std::size_t(p - 1)][std::size_t(k)], x(k + 1, p)) << p;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(v3.reals[std::size_t(m - 1)][std::size_t(k)], lone[k]);  // copied
  for (const auto& r : v3.reals)
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(r[std::size_t(k)]) && r[std::size_t(k)] != -999.0);
  const auto t3 = readers::read_kwd("meshp3.meshb", GmfTrianglesP3);
  ASSERT_EQ(t3.count, nf);
  for (int t = 1; t <= nf; ++t) {
    // A row holds three vertices, seven control nodes in the order of bfap3, then the reference at
    // index 10.
    const auto& l = t3.ints[std::size_t(t - 1)];
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(l[std::size_t(j - 1)], tris(j, t)) << t;  // the first vertex too
    for (int j = 1; j <= 7; ++j) EXPECT_EQ(l[std::size_t(j + 2)], tnodes(j, t));
    EXPECT_EQ(l[10], 2);
  }

  const auto v2 = readers::read_kwd("meshp2.meshb", GmfVertices);
  // All m points stay in the file with their numbers, and the edge nodes are appended, which is
  // why every node number below exceeds m.
  EXPECT_EQ(v2.count, m + 5);  // five distinct edges, one node each
  for (int k = 0; k < 3; ++k) EXPECT_EQ(v2.reals[std::size_t(m - 1)][std::size_t(k)], lone[k]);
  const auto t2 = readers::read_kwd("meshp2.meshb", GmfTrianglesP2);
  ASSERT_EQ(t2.count, nf);
  valid::expect_valid("meshp2.meshb", false);  // positive Jacobians, the diagonal's node shared
  std::map<std::pair<int, int>, std::int64_t> node_of;
  for (int t = 1; t <= nf; ++t) {
    const auto& l = t2.ints[std::size_t(t - 1)];
    for (int k = 0; k < 3; ++k) {
      const int a = int(l[std::size_t(k)]), b = int(l[std::size_t((k + 1) % 3)]);
      const std::pair<int, int> key(std::min(a, b), std::max(a, b));
      EXPECT_GT(l[std::size_t(3 + k)], m);
      node_of.emplace(key, l[std::size_t(3 + k)]);
    }
    EXPECT_EQ(l[6], 2);
  }
  EXPECT_EQ(node_of.size(), 5u);  // the shared diagonal has one node
  const auto e2 = readers::read_kwd("meshp2.meshb", GmfEdgesP2);
  ASSERT_EQ(e2.count, sup.nedg);
  const std::pair<int, int> line_key(std::min(sup.ledge[0], sup.ledge[1]), std::max(sup.ledge[0], sup.ledge[1]));
  // A quadratic edge row holds its two ends, the middle node and the reference; the node must be
  // the one the triangle on that side uses.
  EXPECT_EQ(e2.ints[0][2], node_of[line_key]);
  EXPECT_EQ(e2.ints[0][3], 4);

  EXPECT_EQ(readers::read_kwd("meshp3c.meshb", GmfVertices).count, m);
  EXPECT_EQ(readers::read_kwd("meshp3c.meshb", GmfTriangles).count, 3 * nf);
  valid::expect_valid("meshp3c.meshb", false);
}

TEST(SupportWriters, UnwritableFilesAreErrors) {
  readers::InDir dir("support_writers_fail");
  ASSERT_TRUE(dir.ok());
  Support sup(fixtures::backloc::plane_grid(1), bottom_line(1));
  sup.build();
  ASSERT_EQ(sup.ierr, 0);
  const Cols<const double> x(sup.coord.data(), 3);
  const Cols<const int> edges(sup.ledge.data(), 4), enodes(sup.ledgp3.data(), 2), tris(sup.s.faces.data(), 4),
      tnodes(sup.bfap3.data(), 7);
  // One array serves as edge and as triangle references; 16 entries are ample for one edge and two
  // triangles.
  const std::vector<int> refs(16, 1);
  const Vec1<const int> r(refs.data());
  const double a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
  auto write = [&](int which, const std::string& name) {
    switch (which) {
      case 0: return gmfwrtmshp3_(name, 3, sup.np, sup.nedg, sup.s.nf, x, edges, enodes, r, tris, tnodes, r);
      case 1: return gmfwrtmshp3p2_(name, 3, sup.np, sup.np, sup.nedg, sup.s.nf, x, edges, enodes, r, tris, tnodes, r);
      default: return gmfwrtmshp3loc_(name, 3, sup.np, sup.nedg, sup.s.nf, x, edges, enodes, r, tris, tnodes, r, a, b);
    }
  };
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    // a missing folder
    bool ok = true;
    // ok is true before the call, so only a writer that really reports the failure turns it false.
    std::string out = capture::captured([&] { ok = write(which, "no_such_folder/p3.meshb"); }).first;
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("no_such_folder/p3.meshb"), std::string::npos) << out;
    // a full disk
    std::remove("full.meshb");
    // /dev/full opens normally and refuses the data with "no space left", so this reaches errors
    // raised while writing or closing, which the missing folder cannot. The link gives it a name
    // with the mesh extension; an old file of that name would make symlink fail.
    ASSERT_EQ(symlink("/dev/full", "full.meshb"), 0);
    out = capture::captured([&] { ok = write(which, "full.meshb"); }).first;
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("  ## ERROR: CANNOT WRITE FILE full.meshb: No space left on device\n"), std::string::npos) << out;
    // Removing the link leaves the device alone and frees the name for the next writer.
    std::remove("full.meshb");
  }
  // The located form: the two points and their edge follow the converted vertices.
  ASSERT_TRUE(write(2, "loc.meshb"));
  // The points a and b become vertices np + 1 and np + 2. The line edges are stored as cubic
  // edges, so the single plain edge is the one joining a and b.
  EXPECT_EQ(readers::read_kwd("loc.meshb", GmfVertices).count, sup.np + 2);
  const auto e = readers::read_kwd("loc.meshb", GmfEdges);
  ASSERT_EQ(e.count, 1);
  EXPECT_EQ(e.ints[0][0], sup.np + 1);
  EXPECT_EQ(readers::read_kwd("loc.meshb", GmfCorners).count, 2);
  EXPECT_EQ(readers::read_kwd("loc.meshb", GmfEdgesP3).count, sup.nedg);
}

// The inverse evaluation on one curved cubic patch made in code returns the patch's position and
// unit normal at the weights it returns, to the bit: targets above, below and beside the patch
// (clamped weights, steps that stop on a growing distance, fixed points), from three starts.
TEST(CubicPatch, InverseEvaluationReturnsThePatchAtItsWeights) {
  // vertices 1-3, control points 4-10 (b1 ... b7) lifted off the plane z = 0
  const double xyz[10][3] = {{0, 0, 0},       {1, 0, 0},        {0, 1, 0},          {1.0 / 3, 0, 0.1},
                             {2.0 / 3, 0, 0.05}, {2.0 / 3, 1.0 / 3, 0.2}, {1.0 / 3, 2.0 / 3, 0.15}, {0, 2.0 / 3, 0.05},
                             {0, 1.0 / 3, 0.1},  {1.0 / 3, 1.0 / 3, 0.3}};
  std::vector<double> c(&xyz[0][0], &xyz[0][0] + 30);
  const Cols<const double> coord(c.data(), 3);
  const int tri[3] = {1, 2, 3}, cp[7] = {4, 5, 6, 7, 8, 9, 10};
  // The starts are the centre, a place near vertex 1, and the middle of side V2V3, where w1 is
  // already at its bound of 0.
  const double starts[3][3] = {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.8, 0.1, 0.1}, {0.0, 0.5, 0.5}};
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-0.3, 1.3), h(-0.5, 0.8);
  int exact = 0;
  for (int i = 0; i < 3000; ++i) {
    // Braced initialisers are evaluated left to right, so the draws always fill x, y and z in that
    // order.
    const double X[3] = {u(gen), u(gen), h(gen)};
    for (const auto& st : starts) {
      // The weights are updated in place, so each start is copied afresh for every target.
      double w1 = st[0], w2 = st[1], w3 = st[2], p[3], n[3];
      int ierr = -1;
      am_invp3eval_(w1, w2, w3, coord, tri, cp, X, p, n, ierr);
      if (ierr != 0) continue;
      double q[3], m[3];
      // Evaluating again at the returned weights checks that position and normal belong to them;
      // it does not check that the foot is the nearest one.
      am_p3eval_(w1, w2, w3, coord, tri, cp, q, m);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(p[k], q[k], 1e-12) << i;
        EXPECT_NEAR(n[k], m[k], 1e-12) << i;
      }
      EXPECT_NEAR(dot3(n, n), 1.0, 1e-12);
      // If the sum is off by even one rounding step, the division changes the last bits, so the
      // bitwise comparison only applies when it is exactly 1.
      if (w1 + w2 + w3 != 1.0) continue;  // the plain evaluation divides by the sum
      ++exact;
      EXPECT_EQ(std::memcmp(p, q, sizeof p), 0) << i;
      EXPECT_EQ(std::memcmp(n, m, sizeof n), 0) << i;
    }
  }
  // Out of 3000 * 3 = 9000 runs more than a third must reach the bitwise comparison, so the two
  // skips above cannot quietly empty the test.
  EXPECT_GT(exact, 3000);
}
