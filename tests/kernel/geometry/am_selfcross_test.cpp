/*
 * Runs the search for crossing triangles on small hand-made surfaces and checks which faces are
 * reported. run() supplies the work arrays, calls slfintrsctfa_ and gathers the results: for each
 * face a crossing partner or 0, the number of crossing faces, the error flag, the printed text and
 * the coordinates. Faces that only share a vertex or an edge must not count as crossing.
 */
#include "kernel/geometry/am_selfcross.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/locate/am_octreefa.hpp"

namespace {

struct Check {
  std::vector<int> lcros;
  int nfacr = -1, ierro = -1;
  std::string out;
  std::vector<double> coord_after;
};

// xyz is a copy because the call gets a writable pointer; it is returned so that a test can
// compare it with the input. Passing mcloo = 0 leaves no room for leaves and forces the error
// path.
Check run(std::vector<double> xyz, const std::vector<int>& faces, int mcloo = 200) {
  const int nface = int(faces.size() / 3), npoin = int(xyz.size() / 3), mocta = 2000, mclof = 4000;
  std::vector<int> locfa(std::size_t(kLdFaceOct) * mocta), lcloo(static_cast<std::size_t>(mcloo)), lclof(mclof), lcomp(mclof),
      lflag(static_cast<std::size_t>(nface));
  std::vector<double> boxoc(6 * std::size_t(mocta)), boxfa(6 * std::size_t(nface));
  Check c;
  // The seed -1 keeps a face that was never written from passing as 0, no crossing.
  c.lcros.assign(std::size_t(nface), -1);
  c.out = capture::output_of([&] {
    slfintrsctfa_(3, 3, kLdFaceOct, 6, 6, mocta, mcloo, mclof, nface, npoin, faces.data(), xyz.data(), c.nfacr,
                  c.lcros.data(), locfa.data(), lcloo.data(), lclof.data(), lcomp.data(), lflag.data(), boxoc.data(),
                  boxfa.data(), c.ierro);
  });
  c.coord_after = xyz;
  return c;
}

}  // namespace

TEST(SelfIntersection, CrossingSharingAndCleanSurfaces) {
  // Faces 1 and 2 cross; face 3 overlaps face 1 in its plane but shares the edge (1,2); face 4
  // shares only the vertex 1 with face 1 and passes through it.
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0,         // 1 2 3
                                   0.2, 0.2, -1, 0.3, 0.2, 1, 0.4, 0.5, 0,  // 4 5 6: through face 1
                                   0.9, 0.05, 0,                      // 7: in face 1's plane
                                   -1, 0.3, 0.2, 0.5, 0.2, -0.3};     // 8 9
  const std::vector<int> faces = {1, 2, 3, 4, 5, 6, 2, 1, 7, 1, 8, 9};
  Check c = run(xyz, faces);
  EXPECT_EQ(c.ierro, 0);
  EXPECT_EQ(c.lcros[0], 2);
  EXPECT_TRUE(c.lcros[1] == 1 || c.lcros[1] == 4) << c.lcros[1];  // the last crossing it was in
  EXPECT_EQ(c.lcros[2], 0);
  EXPECT_TRUE(c.lcros[3] == 0 || c.lcros[3] == 2) << c.lcros[3];  // it may cross face 2, never face 1
  EXPECT_NE(c.lcros[0], 3);
  EXPECT_NE(c.lcros[0], 4);
  EXPECT_TRUE(capture::has(c.out, " calling ocfapr")) << c.out;
  for (std::size_t i = 0; i < xyz.size(); ++i) EXPECT_NEAR(c.coord_after[i], xyz[i], 1e-14);
  // Only the crossing pair.
  c = run(std::vector<double>(xyz.begin(), xyz.begin() + 18), {1, 2, 3, 4, 5, 6});
  // nfacr counts faces, not pairs, so one crossing gives 2.
  EXPECT_EQ(c.nfacr, 2);
  EXPECT_TRUE(capture::has(c.out, "  exiting  slfintrsctfa: nface,nfacr=          2         2\n")) << c.out;
  // A closed clean surface: the tetrahedron's four faces.
  c = run({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 3, 2, 1, 2, 4, 2, 3, 4, 1, 4, 3});
  EXPECT_EQ(c.nfacr, 0);
  for (int l : c.lcros) EXPECT_EQ(l, 0);
}

TEST(SelfIntersection, FullLeafListIsReportedAndBoundsOfVectors) {
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.2, 0.2, -1, 0.3, 0.2, 1, 0.4, 0.5, 0};
  Check c = run(xyz, {1, 2, 3, 4, 5, 6}, 0);
  EXPECT_EQ(c.ierro, 1);
  EXPECT_TRUE(capture::has(c.out, " warning: jerro=1 in slfintrsctfa after closoc30")) << c.out;
  double lo[3], hi[3];
  rmimxv1_(3, 2, lo, hi, xyz.data());
  EXPECT_EQ(lo[0], 0.0);
  EXPECT_EQ(hi[0], 1.0);
  // Only two vectors are read: the third, (0, 1, 0), would raise this to 1.
  EXPECT_EQ(hi[1], 0.0);
  // With no vectors the box stays inverted, lower bounds above upper ones, so it cannot be
  // mistaken for a point at the origin.
  rmimxv1_(3, 0, lo, hi, xyz.data());
  EXPECT_EQ(lo[2], DBL_MAX);
  EXPECT_EQ(hi[2], -DBL_MAX);
}
