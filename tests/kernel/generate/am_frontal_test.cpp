/*
 * Checks the frontal placement of points in a cube meshed with tetrahedra: one candidate per
 * boundary triangle, either inserted into the mesh or rejected. owned_cube gives the triangles
 * their owners, Frontal keeps that cube with the options and work arrays, and run hands a view of
 * it to am_frontvol_ and copies the result back. The tests then compare the counts, the log, the
 * written files and base, where a point's entry is a tetrahedron holding it, or 0. The first test
 * calls the placer faoptpoi0_ directly. Points, triangles and tetrahedra are numbered from 1 in
 * arrays that start at 0.
 */
#include "kernel/generate/am_frontal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

// A cube [0,n]^3 (unit metric) whose boundary triangles carry their owning tetrahedron in slot 4.
std::unique_ptr<cavfix::Cube> owned_cube(int n, int extra_points) {
  auto c = cavfix::make_cube(n, extra_points, 40 * n * n * n + 2000, 16);
  // The keys are sorted vertex triples, so a triangle finds its tetrahedron whatever order either
  // lists the vertices in: (7, 2, 5) and (5, 7, 2) both become (2, 5, 7).
  std::map<std::array<int, 3>, int> owner;
  for (int t = 1; t <= c->ne; ++t)
    for (int k = 0; k < 4; ++k)
      if (c->esuel[std::size_t(t - 1) * 4 + std::size_t(k)] <= 0) {
        // Face k is the one opposite vertex k, so it takes the three other vertices.
        std::array<int, 3> f;
        int m = 0;
        for (int i = 0; i < 4; ++i)
          if (i != k) f[std::size_t(m++)] = c->intmat[std::size_t(t - 1) * 4 + std::size_t(i)];
        std::sort(f.begin(), f.end());
        owner[f] = t;
      }
  for (int f = 1; f <= c->nf; ++f) {
    int* b = &c->bface[std::size_t(f - 1) * 4];
    // The sort works on a copy: reordering bface itself could reverse the triangle, and its
    // candidate would then fall outside the cube. owner.at throws if no tetrahedron has this face
    // on the boundary.
    std::array<int, 3> key{b[0], b[1], b[2]};
    std::sort(key.begin(), key.end());
    b[3] = owner.at(key);
  }
  return c;
}

// c has to stay declared before base: members are initialised in that order, and base takes its
// length from c->mpoin.
struct Frontal {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> base;
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  std::unique_ptr<CavWork> w = std::make_unique<CavWork>();
  StampCounter counter;
  FrontalCounts out;
  explicit Frontal(int n, int extra) : c(owned_cube(n, extra)), base(std::size_t(c->mpoin), 0) {
    // io and ro have no initialiser, so inssetopt_ runs first and the setters then adjust single
    // options.
    inssetopt_(0, io, ro);
    inssetiblsrf_(0, io, ro, 1);
    insseticol_(0, io, ro, 1);
    inssetivolonly_(0, io, ro, 1);
    inssethtar2_(0, io, ro, -1.0);
    inssetgeoapp_(0, io, ro, -1.0);
  }
  // The counts in the view m can change during the call, so sync and np carry them back before a
  // test reads the cube.
  std::string run(int mesul, int& ierr) {
    CavMesh m = c->view();
    const std::string log = capture::output_of(
        [&] { am_frontvol_(m, io, ro, *w, c->mpoin, Vec1<int>(base.data()), counter, mesul, out, ierr); });
    c->sync(m);
    c->np = m.npoin;
    return log;
  }
  // Six times the signed volume of tetrahedron e, as (u0 x u1) . u2 with the edges from its first
  // vertex; a negative value means an inverted tetrahedron.
  double vol6(int e) const {
    const int* t = &c->intmat[std::size_t(e - 1) * 4];
    const double* a = &c->coord[std::size_t(t[0] - 1) * 3];
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = c->coord[std::size_t(t[s + 1] - 1) * 3 + std::size_t(q)] - a[q];
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  }
};

TEST(FrontalPlacer, CandidateIsTheApexOfTheIdealTetrahedron) {
  const double s3 = std::sqrt(3.0);
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0.5, s3 / 2, 0};
  struct Case {
    double scale;  // the metric scale * identity: unit length 1 / sqrt(scale)
    bool flip;     // the triangle ordered the other way round
  } cases[] = {{1.0, false}, {4.0, false}, {1.0, true}};
  for (const Case& cs : cases) {
    std::vector<double> met;
    for (int p = 0; p < 3; ++p) met.insert(met.end(), {cs.scale, 0, 0, cs.scale, 0, cs.scale});
    const int tri[3] = {1, cs.flip ? 3 : 2, cs.flip ? 2 : 3};
    double x[3], m[6];
    faoptpoi0_(Cols<const double>(xyz.data(), 3), tri, Cols<const double>(met.data(), 6), x, m);
    // The regular tetrahedron of side 1 has height sqrt(2/3), about 0.816; scale 4 halves the unit
    // length and so the height, to 0.408. The foot stays at the triangle's centroid.
    const double h = std::sqrt(2.0 / 3.0) / std::sqrt(cs.scale);
    EXPECT_NEAR(x[0], 0.5, 1e-14);
    EXPECT_NEAR(x[1], s3 / 6, 1e-14);
    EXPECT_NEAR(x[2], cs.flip ? h : -h, 1e-14);  // opposite the right-hand normal
    EXPECT_NEAR(m[0], cs.scale, 1e-12);
    // with the unit side the apex is at unit distance from the three vertices
    for (int v = 0; v < 3 && cs.scale == 1.0; ++v) {
      // The squared distance is 1/3 in the plane plus 2/3 for the height, so 1.
      double d2 = 0;
      for (int a = 0; a < 3; ++a) d2 += (x[a] - xyz[std::size_t(3 * v + a)]) * (x[a] - xyz[std::size_t(3 * v + a)]);
      EXPECT_NEAR(cs.scale * d2, 1.0, 1e-12);
    }
  }
}

TEST(FrontalPlacer, TooFewPointsIsReported) {
  // Even two triangles per side of the cube ask for 12 candidates, more than the 5 extra points.
  Frontal f(2, 5);
  int ierr = 0;
  const int np0 = f.c->np;
  const std::string log = f.run(kFrontalMesul, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(log, "  ## ERROR: AM_FRONTAL: NOT ENOUGH MEMORY ")) << log;
  EXPECT_TRUE(capture::has(log, "  INCREASE MPOIN ")) << log;
  EXPECT_TRUE(capture::has(log, "  NEEDED         ")) << log;
  EXPECT_EQ(f.c->np, np0);
}

TEST(FrontalPlacer, FullCavityListReturnsWithTheFlag) {
  readers::InDir dir("frontal_full");
  ASSERT_TRUE(dir.ok());
  Frontal f(2, 200);
  int ierr = 0;
  const std::string log = f.run(3, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(log, "  ## ERROR: ADDSHELL: INCREASE MESUL ")) << log;
  EXPECT_TRUE(capture::has(log, "  RE-COMPILATION NEEDED ")) << log;
}

TEST(FrontalPlacer, CandidatesAreWrittenAndInsertedValidly) {
  readers::InDir dir("frontal_cube");
  ASSERT_TRUE(dir.ok());
  Frontal f(3, 200);
  const int np0 = f.c->np, nf = f.c->nf;
  int ierr = 0;
  const std::string log = f.run(kFrontalMesul, ierr);
  ASSERT_EQ(ierr, 0) << log;
  // Rejected candidates keep their point number too, so candidate k is always point np0 + k.
  EXPECT_EQ(f.c->np, np0 + nf);
  const readers::Kwd v = readers::read_kwd("frontal0.meshb", GmfVertices);
  ASSERT_EQ(v.count, np0 + nf);
  EXPECT_EQ(readers::read_kwd("frontal0.meshb", GmfCorners).count, nf);
  for (int k = 1; k <= nf; ++k) {  // each candidate one cell unit inside, above its triangle
    const int* t = &f.c->bface[std::size_t(k - 1) * 4];
    double x[3];
    faoptpoi0_(Cols<const double>(f.c->coord.data(), 3), t, Cols<const double>(f.c->met.data(), 6), x);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(v.reals[std::size_t(np0 + k - 1)][std::size_t(a)], x[a], 1e-12);
    for (int a = 0; a < 3; ++a) {
      EXPECT_GT(x[a], 0.0);
      EXPECT_LT(x[a], 3.0);
    }
  }
  EXPECT_GT(f.out.inserted, 0) << log;
  EXPECT_TRUE(capture::has(log, "  rejected ")) << log;
  double sum = 0.0;
  for (int e = 1; e <= f.c->ne; ++e) {
    // A first vertex of 0 or less marks a slot with no live tetrahedron.
    if (f.c->intmat[std::size_t(e - 1) * 4] <= 0) continue;
    EXPECT_GT(f.vol6(e), 0.0) << e;
    sum += f.vol6(e) / 6;
    for (int k = 0; k < 4; ++k) {
      const int nb = f.c->esuel[std::size_t(e - 1) * 4 + std::size_t(k)];
      if (nb <= 0) continue;
      const int* u = &f.c->esuel[std::size_t(nb - 1) * 4];
      EXPECT_EQ(std::count(u, u + 4, e), 1) << e << " " << nb;
    }
  }
  // Positive volumes adding up to 3^3 show that the insertions left the cube filled.
  EXPECT_NEAR(sum, 27.0, 1e-9);
  // an inserted candidate is a vertex of a live tetrahedron, its germ among them
  int inmesh = 0;
  for (int k = 1; k <= nf; ++k) {
    const int p = np0 + k, g = f.base[std::size_t(p - 1)];
    // A rejected candidate still has the 0 that base started with.
    if (g == 0) continue;
    ++inmesh;
    ASSERT_GT(f.c->intmat[std::size_t(g - 1) * 4], 0);
    EXPECT_EQ(std::count(&f.c->intmat[std::size_t(g - 1) * 4], &f.c->intmat[std::size_t(g - 1) * 4] + 4, p), 1);
  }
  EXPECT_EQ(inmesh, f.out.inserted);
  EXPECT_TRUE(readers::read_kwd("frontal1.meshb", GmfVertices).present());
}

}  // namespace
