#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "zub_fixture.hpp"

using zubtest::built_cube;
using zubtest::Handle;

namespace {

// A metric whose size jumps from 0.05 at the vertex 1 to 1 elsewhere.
void jump(msh& m) {
  for (int p = 1; p <= m.npoin; ++p) {
    const double d = p == 1 ? 400.0 : 1.0;
    const double v[6] = {d, 0, 0, d, 0, d};
    std::copy(v, v + 6, m.usrmet1 + 6 * std::size_t(p - 1));
  }
}

bool exists(const char* name) {
  std::ifstream f(name);
  return f.good();
}

}  // namespace

TEST(ZubMain, WithoutABackMeshOnlyTheLastLine) {
  ParserRecord opt;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_main(&opt.p), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " ****** end of zub_mesh \n");
  EXPECT_EQ(zub_main(nullptr), 1);
}

TEST(ZubMain, PreprocessingGradesOnlyAboveOne) {
  for (const double hgrad : {1.0, 1.5}) {
    Handle h = built_cube(2);
    msh& m = h->mesh;
    jump(m);
    ParserRecord opt;
    opt.p.hgrad = hgrad;
    opt.p.verbosity = 0;
    int changed = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zub_preprocessing(&opt.p, &m, &changed), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(changed, 0);
    // A neighbour of vertex 1 (vertex 2, one cell away) is graded down only with a factor above 1.
    const double size2 = 1.0 / std::sqrt(m.usrmet1[6]);
    if (hgrad > 1.0)
      EXPECT_LT(size2, 1.0);
    else
      EXPECT_EQ(size2, 1.0);
  }
  int changed = 0;
  EXPECT_EQ(zub_preprocessing(nullptr, nullptr, &changed), 0);
}

TEST(ZubMain, NormalisationNeedsAPositiveTarget) {
  Handle h = built_cube(1);
  msh& m = h->mesh;
  const std::vector<double> before(m.usrmet1, m.usrmet1 + 6 * 8);
  EXPECT_EQ(zub_normalizedensisty(&m, 0.0, m.usrmet1), 0);
  EXPECT_EQ(std::vector<double>(m.usrmet1, m.usrmet1 + 6 * 8), before);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_normalizedensisty(&m, 1000.0, m.usrmet1), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(m.usrmet1[0], before[0]);
  EXPECT_EQ(zub_compressmesh(nullptr), 0);
  EXPECT_EQ(zub_normalizedensisty(nullptr, 1.0, m.usrmet1), 0);
}

TEST(ZubMain, AFrontIdenticalToItsBackIsOnTheSurface) {
  Handle front = built_cube(2), back = built_cube(2);
  std::remove("dist.meshb");
  std::remove("dist.solb");
  std::vector<int> seeds(std::size_t(front->mesh.npoin), -1);
  int ierr = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_localize(&front->mesh, &back->mesh, &back->mesh, seeds.data(), &ierr), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(capture::has(out, "  number of edge front ")) << out;
  const msh& f = front->mesh;
  for (int b = 1; b <= f.nbpoi; ++b) {
    const int v = f.bconi[6 * std::size_t(b - 1)];
    EXPECT_GT(seeds[std::size_t(v - 1)], 0) << v;
    EXPECT_LE(f.dispw[v - 1], 1e-10) << v;
  }
  EXPECT_EQ(capture::count_of(out, " surface points localized "), 1) << out;
  EXPECT_TRUE(exists("dist.meshb"));
  EXPECT_TRUE(exists("dist.solb"));
  EXPECT_EQ(zub_localize(&front->mesh, &back->mesh, nullptr, seeds.data(), &ierr), 0);
}

TEST(ZubMain, StepsNotInThisBuildSayWhatIsMissing) {
  Handle h = built_cube(1);
  int a = 0, b = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_gensurfacemesh(&h->mesh, &a, &b), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(capture::has(out, "AM_MSHGENFR_")) << out;
  EXPECT_EQ(zub_localizebdry(nullptr, &h->mesh), 1);
}
