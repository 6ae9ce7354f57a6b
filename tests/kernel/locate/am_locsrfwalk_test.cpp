#include "kernel/locate/am_locsrfwalk.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "fixtures/backloc.hpp"
#include "fixtures/readers.hpp"
#include "kernel/locate/am_locsurf.hpp"

using fixtures::backloc::Surf;

namespace {

struct Loc {
  int ifclo = -1, ierro = -1;
  double bary[3] = {}, copro[3] = {}, dist = -1;
};

enum class Kind { W0, W1, W1q0, Plain };

Loc run(Kind k, Surf& s, const double* p, const double* nor, int iref, int ifage) {
  Loc r;
  const LocSurface m = s.view();
  switch (k) {
    case Kind::W0: am_surloc0_(m, s.counter, s.stamps(), p, nor, iref, ifage, r.ifclo, r.bary, r.copro, r.dist, 0, r.ierro); break;
    case Kind::W1: am_surloc1_(m, s.counter, s.stamps(), p, nor, iref, ifage, r.ifclo, r.bary, r.copro, r.dist, 0, r.ierro); break;
    case Kind::W1q0: am_surloc1q0_(m, s.counter, s.stamps(), p, nor, iref, ifage, r.ifclo, r.bary, r.copro, r.dist, 0, r.ierro); break;
    case Kind::Plain: am_surloc_(m, s.counter, s.stamps(), p, s.faces[std::size_t(ifage - 1) * 4], iref, ifage, r.ifclo, r.bary, r.copro, r.dist, 0, r.ierro); break;
  }
  return r;
}

// Nearest distance over every triangle (brute force).
double brute(const Surf& s, const double* p) {
  double best = 1e300;
  for (int f = 1; f <= s.nf; ++f) {
    double d = 0, b[3], q[3];
    int ans = 0, ic = 0;
    isinface2loc_(3, s.np, s.coord.data(), &s.faces[std::size_t(f - 1) * 4], &s.rface[std::size_t(f - 1) * 3], p, d, b, q, ans, ic);
    best = std::min(best, d);
  }
  return best;
}

const double kUp[3] = {0, 0, 1};
const double kZero[3] = {0, 0, 0};

}  // namespace

TEST(SurfaceWalk, EveryVertexOfAPlaneFoundFromAFarGerm) {
  Surf s = fixtures::backloc::plane_grid(8);
  for (Kind k : {Kind::W0, Kind::W1, Kind::W1q0, Kind::Plain}) {
    for (int v = 1; v <= s.np; ++v) {
      const double* p = &s.coord[std::size_t(v - 1) * 3];
      const Loc r = run(k, s, p, kUp, 0, 1);
      ASSERT_EQ(r.ierro, 0) << int(k) << " v " << v;
      ASSERT_GE(r.ifclo, 1);
      EXPECT_LT(r.dist, 1e-12) << int(k) << " v " << v;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.copro[i], p[i], 1e-12);
    }
  }
}

TEST(SurfaceWalk, PerturbedPointProjectsOrthogonally) {
  Surf s = fixtures::backloc::plane_grid(8);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(0.05, 7.95), h(-0.4, 0.4);
  for (int t = 0; t < 200; ++t) {
    const double p[3] = {u(gen), u(gen), h(gen)};
    const Loc r = run(Kind::W0, s, p, kUp, 0, 1 + (t * 37) % s.nf);
    ASSERT_EQ(r.ierro, 0);
    EXPECT_NEAR(r.dist, std::fabs(p[2]), 1e-12);
    EXPECT_NEAR(r.copro[0], p[0], 1e-12);
    EXPECT_NEAR(r.copro[1], p[1], 1e-12);
    EXPECT_NEAR(r.copro[2], 0.0, 1e-12);
    // The weights of the found triangle rebuild the foot.
    const double sum = r.bary[0] + r.bary[1] + r.bary[2];
    double q[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) q[i] += r.bary[k] / sum * s.coord[std::size_t(s.faces[std::size_t(r.ifclo - 1) * 4 + k] - 1) * 3 + i];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], r.copro[i], 1e-12);
  }
}

TEST(SurfaceWalk, PointBeyondAnOpenSideStopsOnTheSide) {
  Surf s = fixtures::backloc::plane_grid(4);
  const double p[3] = {-1.0, 2.5, 0.0};
  for (Kind k : {Kind::W0, Kind::W1, Kind::Plain}) {
    const Loc r = run(k, s, p, kUp, 0, s.nf);
    EXPECT_EQ(r.ierro, 0);
    EXPECT_NEAR(r.dist, 1.0, 1e-12);
    EXPECT_NEAR(r.copro[0], 0.0, 1e-12);
    EXPECT_NEAR(r.copro[1], 2.5, 1e-12);
  }
}

TEST(SurfaceWalk, RidgeBetweenReferences) {
  Surf s = fixtures::backloc::folded_grid(8, 1.0);
  // Above the rising half, nearest point on reference 2; germ on reference 1.
  const double p[3] = {6.0, 4.5, 2.5};
  const double nor[3] = {-std::sqrt(0.5), 0, std::sqrt(0.5)};
  int germ = 0;
  for (int f = 1; f <= s.nf && germ == 0; ++f)
    if (s.lfasu[f - 1] == 1 && s.faces[std::size_t(f - 1) * 4] == 3 + 9 * 3) germ = f;
  ASSERT_GT(germ, 0);
  const Loc r0 = run(Kind::W0, s, p, kZero, 1, germ);
  EXPECT_EQ(r0.ierro, 1);
  const Loc rp = run(Kind::Plain, s, p, kZero, 0, germ);
  EXPECT_EQ(rp.ierro, 0);
  EXPECT_NEAR(rp.dist, brute(s, p), 1e-12);
  EXPECT_EQ(s.lfasu[rp.ifclo - 1], 2);
  const Loc r1 = run(Kind::W0, s, p, nor, 0, germ);
  EXPECT_EQ(r1.ierro, 0);
  EXPECT_NEAR(r1.dist, brute(s, p), 1e-12);
}

// A line point lies on the border of its surface: its foot on the surface is on a side towards
// another reference, and round-off puts it a few 1e-15 of the side beyond. The walk of its own
// surface ends there with success; a point a real distance beyond keeps the flag.
TEST(SurfaceWalk, PointOnTheBorderOfItsSurfaceIsFoundOnIt) {
  // The fold x = 4 of a grid turned to a slant frame, so that points on it carry round-off.
  Surf s = fixtures::backloc::folded_grid(8, 0.7);
  const double c1 = std::cos(0.3), s1 = std::sin(0.3), c2 = std::cos(1.1), s2 = std::sin(1.1);
  auto turn = [&](const double* p, double* q) {
    const double x = c1 * p[0] - s1 * p[1], y = s1 * p[0] + c1 * p[1];
    q[0] = c2 * x - s2 * p[2];
    q[1] = y;
    q[2] = s2 * x + c2 * p[2];
  };
  for (int v = 0; v < s.np; ++v) {
    double q[3];
    turn(&s.coord[std::size_t(v) * 3], q);
    for (int i = 0; i < 3; ++i) s.coord[std::size_t(v) * 3 + i] = q[i];
  }
  s.finish();
  const double up[3] = {0, 0, 1};
  double nor[3];
  turn(up, nor);
  int germ = 0;  // a triangle of reference 1 away from the fold
  for (int f = 1; f <= s.nf && germ == 0; ++f)
    if (s.lfasu[f - 1] == 1 && s.faces[std::size_t(f - 1) * 4] == 1 + 9 * 2) germ = f;
  ASSERT_GT(germ, 0);
  // Across the fold: the direction of reference 2 in the plane of reference 1.
  const double across[3] = {1, 0, 0};
  double out[3];
  turn(across, out);
  struct Case {
    double y, beyond;
    int ierro;
  };
  const Case cases[] = {{2.5, 0.0, 0}, {2.5, 3e-15, 0}, {5.25, 1e-14, 0}, {0.37, 0.0, 0},
                        {3.0, 0.0, 0}, {6.9, -1e-3, 0}, {4.5, 1e-3, 1},   {1.2, 0.05, 1}};
  for (const Case& c : cases) {
    for (int t = 0; t < 25; ++t) {
      const double y = c.y + 0.01 * t;
      const double p0[3] = {4.0, y, 0.0};
      double p[3];
      turn(p0, p);
      for (int i = 0; i < 3; ++i) p[i] += c.beyond * out[i];
      const Loc r = run(Kind::W0, s, p, nor, 1, germ);
      ASSERT_EQ(r.ierro, c.ierro) << "y " << y << " beyond " << c.beyond;
      ASSERT_GE(r.ifclo, 1);
      EXPECT_EQ(s.lfasu[r.ifclo - 1], 1);
      // the foot is the nearest point of reference 1: on the fold
      EXPECT_NEAR(r.dist, std::fmax(c.beyond, 0.0), 1e-12) << "y " << y;
      double pf[3];
      turn(p0, pf);
      if (c.beyond >= 0.0) {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.copro[i], pf[i], 1e-12);
      }
      // a point a real distance beyond is nearer to reference 2
      if (c.ierro == 1) {
        EXPECT_LT(brute(s, p), r.dist);
      }
    }
  }
}

TEST(SurfaceWalk, ZeroNormalAndBadGerms) {
  Surf s = fixtures::backloc::plane_grid(4);
  const double p[3] = {1.3, 1.6, 0.2};
  EXPECT_EQ(run(Kind::W0, s, p, kZero, 0, 5).ierro, 0);
  EXPECT_EQ(run(Kind::W1, s, p, kZero, 0, 5).ierro, 1);
  EXPECT_EQ(run(Kind::W1q0, s, p, kZero, 0, 5).ierro, 1);
  // Germ 0, a germ beyond the table and a deleted germ fail with ifclo 0 and dist 1e25.
  for (int g : {0, s.nf + 1}) {
    const Loc r = run(Kind::W0, s, p, kUp, 0, g);
    EXPECT_EQ(r.ierro, 1);
    EXPECT_EQ(r.ifclo, 0);
    EXPECT_EQ(r.dist, 1e25);
  }
  s.faces[4 * 4] = 0;  // triangle 5 deleted
  testing::internal::CaptureStdout();
  const Loc r = run(Kind::W1, s, p, kUp, 0, 5);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("WRONG INITIAL SURFACE"), std::string::npos);
  EXPECT_EQ(r.ierro, 1);
}

TEST(SurfaceWalk, ClosedCubeMatchesBruteForce) {
  Surf s = fixtures::backloc::cube_surface(6);
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  int checked = 0;
  for (int t = 0; t < 300; ++t) {
    const double p[3] = {u(gen), u(gen), u(gen)};
    const double d = brute(s, p);
    // The outward normal of the side holding the nearest point as the point's normal; germ: a
    // triangle of that side some distance away.
    int fbest = 1;
    double dbest = 1e300;
    for (int f = 1; f <= s.nf; ++f) {
      double df = 0, b[3], q[3];
      int ans = 0, ic = 0;
      isinface2loc_(3, s.np, s.coord.data(), &s.faces[std::size_t(f - 1) * 4], &s.rface[std::size_t(f - 1) * 3], p, df, b, q, ans, ic);
      if (df < dbest) { dbest = df; fbest = f; }
    }
    const int side = s.lfasu[fbest - 1] - 1;
    const double* nor = &s.rface[std::size_t(fbest - 1) * 3];
    const int germ = 1 + side * 72 + (t * 11) % 72;
    const Loc r = run(Kind::W0, s, p, nor, 0, germ);
    ASSERT_EQ(r.ierro, 0);
    EXPECT_NEAR(r.dist, d, 1e-12) << p[0] << " " << p[1] << " " << p[2] << " germ " << germ << " side " << side;
    ++checked;
  }
  EXPECT_EQ(checked, 300);
}

TEST(SurfaceWalk, GuessesPickAlignedOrNearTriangles) {
  Surf s = fixtures::backloc::folded_grid(4, 1.0);
  // A triangle touching the ridge x = 2 on the flat side.
  int germ = 0;
  for (int f = 1; f <= s.nf && germ == 0; ++f)
    if (s.lfasu[f - 1] == 1 && s.faces[std::size_t(f - 1) * 4 + 1] == 3 + 5 * 1) germ = f;
  ASSERT_GT(germ, 0);
  const double nor[3] = {-std::sqrt(0.5), 0, std::sqrt(0.5)};
  int g = 0, ierr = -1;
  am_guesssurloc1_(s.view(), nor, 0, germ, g, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(s.lfasu[g - 1], 2);
  const double p[3] = {1.5, 1.2, 0.1};
  am_guesssurloc2_(s.view(), s.counter, s.stamps(), p, kZero, 0, germ, g, ierr);
  EXPECT_EQ(ierr, 0);
  double d, b[3], q[3];
  int ans, ic;
  isinface2loc_(3, 0, s.coord.data(), &s.faces[std::size_t(g - 1) * 4], &s.rface[std::size_t(g - 1) * 3], p, d, b, q, ans, ic);
  EXPECT_NEAR(d, 0.1, 1e-12);
}

TEST(SurfaceWalk, NeighbourhoodWalkReachesAPointSeveralTrianglesAway) {
  Surf s = fixtures::backloc::plane_grid(10);
  // From triangle 1 at the corner (0, 0): points a few squares away, inside the 20-side
  // neighbourhood and beyond it.
  for (const double x : {2.3, 4.6, 9.4}) {
    const double p[3] = {x, x * 0.8, 0.05};
    const Loc r = run(Kind::W1q0, s, p, kUp, 0, 1);
    EXPECT_EQ(r.ierro, 0) << x;
    EXPECT_NEAR(r.dist, 0.05, 1e-12) << x;
    EXPECT_NEAR(r.copro[0], x, 1e-12);
  }
  // A reference restriction the walk would have to leave.
  Surf t = fixtures::backloc::plane_grid(6, 3);
  const double q[3] = {5.5, 2.2, 0.1};
  const Loc r = run(Kind::W1, t, q, kUp, 1, 1);
  EXPECT_EQ(r.ierro, 1);
  EXPECT_GE(r.ifclo, 1);
  EXPECT_EQ(t.lfasu[r.ifclo - 1], 1);  // the best triangle of reference 1 found before the stop
}

namespace {

// The live triangle of the grid whose centroid is nearest to (x, y, z).
int tri_at(const Surf& s, double x, double y, double z = 0.0) {
  int best = 0;
  double bd = 1e300;
  for (int f = 1; f <= s.nf; ++f) {
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) c[i] += s.coord[std::size_t(s.faces[std::size_t(f - 1) * 4 + k] - 1) * 3 + i] / 3;
    const double d = (c[0] - x) * (c[0] - x) + (c[1] - y) * (c[1] - y) + (c[2] - z) * (c[2] - z);
    if (d < bd) bd = d, best = f;
  }
  return best;
}

int vertex_at(const Surf& s, double x, double y, double z) {
  for (int v = 1; v <= s.np; ++v) {
    const double* c = &s.coord[std::size_t(v - 1) * 3];
    if (std::fabs(c[0] - x) + std::fabs(c[1] - y) + std::fabs(c[2] - z) < 1e-12) return v;
  }
  return 0;
}

}  // namespace

TEST(SurfaceWalk, DebugSwitchWritesTheGermMesh) {
  readers::InDir dir("surfwalk_germ");
  ASSERT_TRUE(dir.ok());
  Surf s = fixtures::backloc::plane_grid(3);
  const LocSurface m = s.view();
  const double p[3] = {1.3, 1.6, 0.2};
  Loc r;
  auto walk = [&](Kind k, const double* nor) {
    std::remove("germ.meshb");
    readers::captured([&] {
      switch (k) {
        case Kind::W1: am_surloc1_(m, s.counter, s.stamps(), p, nor, 0, 1, r.ifclo, r.bary, r.copro, r.dist, 1, r.ierro); break;
        case Kind::W1q0: am_surloc1q0_(m, s.counter, s.stamps(), p, nor, 0, 1, r.ifclo, r.bary, r.copro, r.dist, 1, r.ierro); break;
        default: am_surloc_(m, s.counter, s.stamps(), p, s.faces[0], 0, 1, r.ifclo, r.bary, r.copro, r.dist, 1, r.ierro); break;
      }
    });
    return readers::read_kwd("germ.meshb", GmfVertices).count;
  };
  // The point-and-nearest-point form after every end of the plain walk.
  EXPECT_EQ(walk(Kind::Plain, kUp), s.np + 2);
  EXPECT_EQ(r.ierro, 0);
  EXPECT_EQ(readers::read_kwd("germ.meshb", GmfTriangles).count, s.nf);
  EXPECT_NEAR(readers::read_kwd("germ.meshb", GmfVertices).reals[std::size_t(s.np + 1)][2], 0.0, 1e-12);
  // The point, its normal and the nearest point: after every end of the neighbourhood walk...
  EXPECT_EQ(walk(Kind::W1q0, kUp), s.np + 3);
  EXPECT_EQ(readers::read_kwd("germ.meshb", GmfEdges).count, 1);
  // ... and after a failure only of the ball walk; the results stay those of the walk.
  EXPECT_EQ(walk(Kind::W1, kUp), -1);
  EXPECT_EQ(walk(Kind::W1, kZero), s.np + 3);
  EXPECT_EQ(r.ierro, 1);
}

TEST(SurfaceWalk, GuessOnOneBallPrefersTheAlignedNearPlane) {
  Surf s = fixtures::backloc::folded_grid(4, 1.0);  // fold along x = 2, the far half z = x - 2
  const int v = vertex_at(s, 2, 2, 0);
  ASSERT_GT(v, 0);
  int germ = 0;
  for (int f = 1; f <= s.nf && germ == 0; ++f)
    for (int k = 0; k < 3; ++k)
      if (s.faces[std::size_t(f - 1) * 4 + k] == v && s.lfasu[f - 1] == 1) germ = f;
  const double r2 = std::sqrt(0.5), n2[3] = {-r2, 0, r2};
  const double p[3] = {2.5 + 0.1 * n2[0], 2.0, 0.5 + 0.1 * n2[2]};
  int g = -1, ierr = -1;
  am_guesssurloc0_(s.view(), p, n2, 0, v, germ, g, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(s.lfasu[g - 1], 2);
  am_guesssurloc0_(s.view(), p, n2, 1, v, germ, g, ierr);  // restricted to reference 1
  EXPECT_EQ(s.lfasu[g - 1], 1);
  s.faces[std::size_t(germ - 1) * 4] = 0;
  am_guesssurloc0_(s.view(), p, n2, 0, v, germ, g, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(g, germ);
}

TEST(SurfaceWalk, NextFaceBySidesStampsAndReferences) {
  Surf s = fixtures::backloc::plane_grid(3, 2);
  const int f = tri_at(s, 1.5, 1.5);
  const Cols<const int> fs(s.fsufa.data(), 4);
  std::vector<int> stamp(std::size_t(s.nf), 0);
  std::uint64_t rng = 12345;
  int open_side = 0, inner[2] = {0, 0}, ni = 0;
  const int corner = tri_at(s, 0.2, 0.2);
  for (int k = 1; k <= 3; ++k) {
    if (fs(k, corner) < 1) open_side = k;
    if (fs(k, f) >= 1 && ni < 2) inner[ni++] = k;
  }
  ASSERT_GT(open_side, 0);
  ASSERT_EQ(ni, 2);
  auto next = [&](int from, int n, const int* sides, int iref, int& ierr) {
    int face = from;
    nextfac_(fs, Vec1<const int>(s.lfasu.data()), 7, Vec1<const int>(stamp.data()), iref, n, sides, face, ierr, rng);
    return face;
  };
  int ierr = -1;
  EXPECT_EQ(next(f, 1, inner, 0, ierr), fs(inner[0], f));
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(next(corner, 1, &open_side, 0, ierr), fs(open_side, corner));  // below 1: as it stands
  stamp[std::size_t(fs(inner[0], f) - 1)] = 7;
  EXPECT_EQ(next(f, 1, inner, 0, ierr), 0);
  EXPECT_EQ(next(f, 1, inner + 1, 3, ierr), 0);  // another reference
  // Two sides: with one stamped, always the other; with none, both come out over the draws.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(next(f, 2, inner, 0, ierr), fs(inner[1], f));
  stamp.assign(stamp.size(), 0);
  std::set<int> seen;
  for (int i = 0; i < 64; ++i) seen.insert(next(f, 2, inner, 0, ierr));
  EXPECT_EQ(seen, (std::set<int>{fs(inner[0], f), fs(inner[1], f)}));
  std::string out = readers::captured([&] { EXPECT_EQ(next(f, 3, inner, 0, ierr), 0); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find(" ## ERROR: NEXTFAC: STRANGE CONFIGURATION "), std::string::npos);
}

TEST(SurfaceWalk, GermOfAReferenceNearATriangle) {
  Surf s = fixtures::backloc::plane_grid(6, 3);  // reference 2 for x >= 3
  const int start = tri_at(s, 1.5, 2.5);
  ASSERT_EQ(s.lfasu[start - 1], 1);
  int found = -1;
  am_findfagerm_(s.view(), s.counter, s.stamps(), 0.5, start, 2, kUp, found);
  ASSERT_GE(found, 1);
  EXPECT_EQ(s.lfasu[found - 1], 2);
  const double down[3] = {0, 0, -1};
  am_findfagerm_(s.view(), s.counter, s.stamps(), 0.5, start, 2, down, found);
  EXPECT_EQ(found, 0);
  const int in2 = tri_at(s, 4.5, 2.5);
  am_findfagerm_(s.view(), s.counter, s.stamps(), 0.5, in2, 2, kUp, found);
  EXPECT_EQ(found, in2);
  // Beyond five rings there is nothing to find.
  Surf t = fixtures::backloc::plane_grid(12, 11);
  am_findfagerm_(t.view(), t.counter, t.stamps(), 0.5, tri_at(t, 0.2, 0.2), 2, kUp, found);
  EXPECT_EQ(found, 0);
}

TEST(SurfaceWalkThreshold, CallerThresholdInBallsAndSideSteps) {
  struct Case {
    const char* what;
    bool folded;
    double p[3];
    double dotmin;
    int ierro, lfasu;  // lfasu of the triangle found when ierro is 0
    double dist;       // expected distance, < 0 for not checked
  };
  const double up[3] = {0, 0, 1};
  const Case cases[] = {
      {"flat grid, usual threshold", false, {1.3, 1.6, 0.2}, 0.1, 0, 1, 0.2},
      {"no triangle passes 1.1", false, {1.3, 1.6, 0.2}, 1.1, 1, 0, -1},
      {"fold crossed under 0.5", true, {3.3, 1.6, 1.8}, 0.5, 0, 2, 0.5 / std::sqrt(2.0)},
      {"fold refused under 0.8", true, {3.3, 1.6, 1.8}, 0.8, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surf s = c.folded ? fixtures::backloc::folded_grid(4, 1.0) : fixtures::backloc::plane_grid(4);
    const LocSurface m = s.view();
    Loc r;
    am_surloc00_(m, s.counter, s.stamps(), c.p, 17, up, 0, 1, c.dotmin, r.ifclo, r.bary, r.copro, r.dist, 0,
                 r.ierro);
    ASSERT_EQ(r.ierro, c.ierro);
    if (c.ierro != 0) {
      EXPECT_EQ(r.ifclo, 0);
      continue;
    }
    ASSERT_GE(r.ifclo, 1);
    EXPECT_EQ(s.lfasu[std::size_t(r.ifclo - 1)], c.lfasu);
    double d2 = 0;
    for (int i = 0; i < 3; ++i) d2 += (c.p[i] - r.copro[i]) * (c.p[i] - r.copro[i]);
    EXPECT_NEAR(r.dist, std::sqrt(d2), 1e-12);
    if (c.dist >= 0) {
      EXPECT_NEAR(r.dist, c.dist, 1e-12);
    }
    // The walk never lands on a triangle the threshold refuses.
    const double* fn = &s.rface[std::size_t(r.ifclo - 1) * 3];
    EXPECT_GT(fn[2], c.dotmin);
  }
}

namespace {

enum class Older { W00, W0old, W01 };

Loc run_older(Older k, Surf& s, const double* p, const double* nor, int iref, int ifage, int idebug = 0) {
  Loc r;
  const LocSurface m = s.view();
  switch (k) {
    case Older::W00:
      am_surloc00_(m, s.counter, s.stamps(), p, 9, nor, iref, ifage, 0.1, r.ifclo, r.bary, r.copro, r.dist, idebug,
                   r.ierro);
      break;
    case Older::W0old:
      am_surloc0old_(m, s.counter, s.stamps(), p, 9, nor, iref, ifage, r.ifclo, r.bary, r.copro, r.dist, idebug,
                     r.ierro);
      break;
    case Older::W01:
      am_surloc01_(m, s.counter, s.stamps(), p, nor, iref, ifage, r.ifclo, r.bary, r.copro, r.dist, idebug, r.ierro);
      break;
  }
  return r;
}

// The foot that the weights of the found triangle rebuild.
void expect_consistent(const Surf& s, const Loc& r, const double* p) {
  ASSERT_GE(r.ifclo, 1);
  double d2 = 0;
  for (int i = 0; i < 3; ++i) d2 += (p[i] - r.copro[i]) * (p[i] - r.copro[i]);
  EXPECT_NEAR(r.dist, std::sqrt(d2), 1e-12);
  const double sum = r.bary[0] + r.bary[1] + r.bary[2];
  ASSERT_GT(std::fabs(sum), 0.0);
  double q[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i)
      q[i] += r.bary[k] / sum * s.coord[std::size_t(s.faces[std::size_t(r.ifclo - 1) * 4 + k] - 1) * 3 + i];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], r.copro[i], 1e-9);
}

}  // namespace

TEST(SurfaceWalkOlder, ListAndStackSearchesFindTheNearestPointOfAPlane) {
  Surf s = fixtures::backloc::plane_grid(8);
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(0.05, 7.95), h(-0.3, 0.3);
  for (Older k : {Older::W0old, Older::W01}) {
    for (int t = 0; t < 120; ++t) {
      const double p[3] = {u(gen), u(gen), h(gen)};
      const Loc r = run_older(k, s, p, t % 5 == 0 ? kZero : kUp, 0, 1 + (t * 37) % s.nf);
      ASSERT_EQ(r.ierro, 0) << int(k) << " t " << t;
      EXPECT_NEAR(r.dist, brute(s, p), 1e-12) << int(k) << " t " << t;
      expect_consistent(s, r, p);
    }
  }
}

TEST(SurfaceWalkOlder, GermsThatCannotStartTheWalk) {
  // A steep far half (slope 20): its normal has a dot of about 0.05 with the flat half's, below the
  // threshold 0.1 of the older forms.
  Surf f = fixtures::backloc::folded_grid(6, 20.0);
  const double r401 = std::sqrt(401.0);
  const double nfar[3] = {-20.0 / r401, 0.0, 1.0 / r401};
  const double p[3] = {3.02 + 0.01 * nfar[0], 2.5, 0.4 + 0.01 * nfar[2]};
  const int flat = tri_at(f, 1.5, 2.5);
  ASSERT_EQ(f.lfasu[flat - 1], 1);
  struct Case {
    const char* what;
    Older k;
    int ierro;
    bool found;  // a triangle of the far half at distance 0.01
  };
  const Case cases[] = {
      {"single walk: no ball triangle passes", Older::W00, 1, false},
      {"germ list: the neighbourhood of the germ gives a walk that succeeds", Older::W0old, 0, true},
      {"stack: the germ is replaced by a passing triangle within five sides", Older::W01, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loc r = run_older(c.k, f, p, nfar, 0, flat);
    EXPECT_EQ(r.ierro, c.ierro);
    if (!c.found) {
      EXPECT_EQ(r.ifclo, 0);
      continue;
    }
    expect_consistent(f, r, p);
    EXPECT_EQ(f.lfasu[r.ifclo - 1], 2);
    EXPECT_NEAR(r.dist, 0.01, 1e-9);
  }
  // A germ on another reference with no triangle of the reference within five sides: ierro 2.
  Surf t = fixtures::backloc::plane_grid(12, 11);
  const double q[3] = {11.5, 0.5, 0.1};
  const Loc r2 = run_older(Older::W01, t, q, kUp, 2, tri_at(t, 0.2, 0.2));
  EXPECT_EQ(r2.ierro, 2);
  EXPECT_EQ(r2.ifclo, 0);
  // Germ 0 and a deleted germ.
  for (Older k : {Older::W0old, Older::W01}) {
    EXPECT_EQ(run_older(k, t, q, kUp, 0, 0).ierro, 1);
    Surf d = fixtures::backloc::plane_grid(3);
    d.faces[0] = 0;
    std::string out;
    const Loc r = [&] {
      Loc x;
      out = readers::captured([&] { x = run_older(k, d, q, kUp, 0, 1); });
      return x;
    }();
    EXPECT_EQ(r.ierro, 1);
    EXPECT_EQ(r.ifclo, 0);
    EXPECT_NE(out.find("WRONG INITIAL SURFACE"), std::string::npos);
  }
}

TEST(SurfaceWalkOlder, GermListKeepsTheNearestResultWhenEveryWalkFails) {
  // Reference 2 for x >= 3; with iref 1 every walk towards a point above reference 2 ends on a side
  // step onto reference 2.
  Surf s = fixtures::backloc::plane_grid(6, 3);
  const double p[3] = {4.2, 2.5, 0.1};
  const int germ = tri_at(s, 0.6, 2.5);
  const Loc single = run_older(Older::W00, s, p, kUp, 1, germ);
  const Loc r = run_older(Older::W0old, s, p, kUp, 1, germ);
  EXPECT_EQ(single.ierro, 1);
  EXPECT_EQ(r.ierro, 1);
  expect_consistent(s, r, p);
  EXPECT_EQ(s.lfasu[r.ifclo - 1], 1);
  EXPECT_LE(r.dist, single.dist);
  EXPECT_NEAR(r.copro[0], 3.0, 1e-12);  // on the border of reference 1
  // With the debug switch: the entry and exit traces and the failure lines.
  const std::string out = readers::captured([&] { run_older(Older::W0old, s, p, kUp, 1, germ, 1); });
  for (const char* line : {" **** entering :  am_surloc0 ", " **** leaving am_surloc0 ", "  ip-ini ",
                           "  large distance found ", "  closer face ", " testing face "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

TEST(SurfaceWalkOlder, ClosedCubeFromAGermOfTheNearestSide) {
  Surf s = fixtures::backloc::cube_surface(6);
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (Older k : {Older::W0old, Older::W01}) {
    for (int t = 0; t < 150; ++t) {
      const double p[3] = {u(gen), u(gen), u(gen)};
      int fbest = 1;
      double dbest = 1e300;
      for (int f = 1; f <= s.nf; ++f) {
        double df = 0, b[3], q[3];
        int ans = 0, ic = 0;
        isinface2loc_(3, s.np, s.coord.data(), &s.faces[std::size_t(f - 1) * 4], &s.rface[std::size_t(f - 1) * 3], p,
                      df, b, q, ans, ic);
        if (df < dbest) dbest = df, fbest = f;
      }
      const int side = s.lfasu[fbest - 1] - 1;
      const Loc r = run_older(k, s, p, &s.rface[std::size_t(fbest - 1) * 3], 0, 1 + side * 72 + (t * 11) % 72);
      ASSERT_EQ(r.ierro, 0) << int(k) << " t " << t;
      EXPECT_NEAR(r.dist, dbest, 1e-12) << int(k) << " t " << t;
      expect_consistent(s, r, p);
    }
  }
}
