// The preprocessing stages of the numerical driver on the bundled cube read as a run reads it:
// the files of each mode and the layer metric of the flat-wall law.
#include "kernel/adapt/am_prepro.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/am_main.hpp"
#include "driver/vardoa_back.hpp"
#include "driver/vardoa_prepro.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sizing.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

using readers::read_kwd;

namespace {

bool ap_exists(const char* f) { return std::ifstream(f).good(); }

// The bundled cube [0,1]^3 (27 vertices) read into a record in the current directory.
struct CubeRecord {
  Parser o{};
  std::unique_ptr<msh> m = std::make_unique<msh>();
  std::vector<double> met;
  CubeRecord() {
    std::ifstream src(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh");
    std::ofstream("c.mesh") << src.rdbuf();
    vardoa_IniParser(&o);
    o.in = static_cast<char*>(std::malloc(2));
    std::strcpy(o.in, "c");
    o.verbosity = 0;
    MeshSizing sz;
    sz.imem = 1;
    sz.verbosity = 0;
    testing::internal::CaptureStdout();
    vardoa_IniMesh(&sz, MeshInputCounts{}, m.get());
    vardoa_ReadMesh(&o, m.get(), 0, nullptr);
    testing::internal::GetCapturedStdout();
    met.assign(6 * std::size_t(m->npoin + 1), 0.0);
  }
  ~CubeRecord() { vardoa_FreeParser(&o); }
  Cols<double> metric() { return Cols<double>(met.data(), 6); }
  double& dopt(Dopt k) { return at(m->dopt, k); }
  // The metric of vertex p.
  const double* at_vertex(int p) const { return met.data() + 6 * std::size_t(p - 1); }
};

}  // namespace

TEST(PreproStage, ModeTwoWritesOnlyTheSurfaceBackground) {
  readers::InDir dir("prepro_mode2");
  ASSERT_TRUE(dir.ok());
  CubeRecord c;
  ASSERT_EQ(c.m->npoin, 27);
  at(Vec1<int>(c.m->iopt), Iopt::driver_mode) = 2;
  at(Vec1<int>(c.m->iopt), Iopt::surface_adaptation) = 0;
  bool ok = false;
  const std::string out = readers::captured([&] { ok = am_prepro_(*c.m, c.metric()); });
  EXPECT_TRUE(ok) << out;
  EXPECT_TRUE(ap_exists("back.surf.meshb"));
  EXPECT_TRUE(ap_exists("back.surf.solb"));
  for (const char* f : {"dist.solb", "back.meshb", "back.solb"}) EXPECT_FALSE(ap_exists(f)) << f;
  EXPECT_EQ(out.find("please enter"), std::string::npos);
  EXPECT_EQ(at(Vec1<int>(c.m->iopt), Iopt::surface_adaptation), 1);
  EXPECT_EQ(read_kwd("back.surf.meshb", GmfTetrahedra).count, read_kwd("c.mesh", GmfTetrahedra).count);
  EXPECT_EQ(read_kwd("back.surf.solb", GmfSolAtVertices).count, 27);
}

TEST(PreproStage, ModeOneBuildsTheLayerMetricWithinTheThickness) {
  readers::InDir dir("prepro_mode1");
  ASSERT_TRUE(dir.ok());
  CubeRecord c;
  at(Vec1<int>(c.m->iopt), Iopt::driver_mode) = 1;
  const double a = 0.01, v = 0.5;
  c.dopt(Dopt::bl_initial_spacing) = a;
  c.dopt(Dopt::bl_layer_growth) = 1.2;
  c.dopt(Dopt::normal_size) = v;
  // The layer metric is written as "back.solb" before the surface metric takes the array: read it
  // back from the file.
  const std::string out = readers::captured([&] { am_prepro_(*c.m, c.metric(), 0.3); });
  for (const char* f : {"dist.solb", "back.meshb", "back.solb", "back.surf.meshb", "back.surf.solb"})
    EXPECT_TRUE(ap_exists(f)) << f;
  EXPECT_NE(out.find("  --> distance "), std::string::npos);
  EXPECT_EQ(out.find("INVALID METRIC PARAMETER"), std::string::npos) << out;
  const auto dist = read_kwd("dist.solb", GmfSolAtVertices), met = read_kwd("back.solb", GmfSolAtVertices);
  const auto xyz = read_kwd("back.meshb", GmfVertices);
  ASSERT_EQ(dist.count, 27);
  ASSERT_EQ(met.count, 27);
  int inner = 0;
  for (std::size_t i = 0; i < 27; ++i) {
    const double d = dist.reals[i][0], z = xyz.reals[i][2];
    const auto& m = met.reals[i];  // file order m11 m12 m22 m13 m23 m33
    EXPECT_NEAR(m[0], 1.0 / (v * v), 1e-9) << i;  // the tangential size everywhere
    if (d > 0.3) {
      ++inner;
      EXPECT_NEAR(m[5], 1.0 / (v * v), 1e-9) << "beyond the thickness: isotropic";
    } else if (z == 0.0) {
      EXPECT_NEAR(m[5], 1.0 / (a * a), 1e-6) << "on the wall z = 0 the normal size is the first spacing";
    }
  }
  EXPECT_EQ(inner, 1);  // only the centre lies farther than 0.3 from the walls

  // Invalid parameters: the skip line and the isotropic metric of the maximal size.
  c.dopt(Dopt::bl_layer_growth) = 1.0;
  const std::string bad = readers::captured([&] { am_prepro_(*c.m, c.metric(), 0.3); });
  EXPECT_NE(bad.find("  ## ERROR: INVALID METRIC PARAMETER => SKIPPED "), std::string::npos);
  const auto iso = read_kwd("back.solb", GmfSolAtVertices);
  ASSERT_EQ(iso.count, 27);
  for (const auto& m : iso.reals) {
    EXPECT_NEAR(m[0], 4.0, 1e-12);
    EXPECT_NEAR(m[1], 0.0, 1e-12);
    EXPECT_NEAR(m[5], 4.0, 1e-12);
  }
}

TEST(PreproStage, LayerPreprocessingParametersAndWallSize) {
  readers::InDir dir("prepro_bl");
  ASSERT_TRUE(dir.ok());
  CubeRecord c;
  const double a = 0.02, v = 0.25;
  c.dopt(Dopt::bl_cut) = 1.0;
  c.dopt(Dopt::bl_initial_spacing) = a;
  c.dopt(Dopt::bl_layer_growth) = 1.0;
  c.dopt(Dopt::normal_size) = v;
  std::string out = readers::captured([&] { EXPECT_TRUE(am_preprobl_(*c.m, c.metric())); });
  for (const char* label : {" cut-off distance  ", " BL minimal size   ", " BL growing factor ", " Maximal size      ",
                            "  ## ERROR: INVALID METRIC PARAMETER => SKIPPED "})
    EXPECT_NE(out.find(label), std::string::npos) << label;
  EXPECT_FALSE(ap_exists("dist.solb"));
  for (int p = 1; p <= 27; ++p) {
    const double* m = c.at_vertex(p);
    EXPECT_DOUBLE_EQ(m[0], 1.0 / (v * v));
    EXPECT_DOUBLE_EQ(m[3], 1.0 / (v * v));
    EXPECT_DOUBLE_EQ(m[5], 1.0 / (v * v));
    EXPECT_DOUBLE_EQ(m[1], 0.0);
  }
  c.dopt(Dopt::bl_layer_growth) = 1.2;
  out = readers::captured([&] { EXPECT_TRUE(am_preprobl_(*c.m, c.metric())); });
  EXPECT_EQ(out.find("INVALID METRIC PARAMETER"), std::string::npos);
  EXPECT_NE(out.find("  computing distance map from the bodies "), std::string::npos);
  EXPECT_TRUE(ap_exists("dist.solb"));
  const Cols<const double> x(c.m->coord, 3);
  for (int p = 1; p <= c.m->npoin; ++p) {
    const double* m = c.at_vertex(p);
    EXPECT_NEAR(m[0], 1.0 / (v * v), 1e-9);
    if (x(3, p) == 0.0) {
      EXPECT_NEAR(m[5], 1.0 / (a * a), 1e-6) << p;
    }
    EXPECT_GE(m[5], m[0] - 1e-9) << "the normal size is never above the tangential one";
  }
}

TEST(PreproStageDeathTest, LayerHandOverEndsTheProcessWithStatusOne) {
  readers::InDir dir("prepro_handover");
  ASSERT_TRUE(dir.ok());
  CubeRecord c;
  c.dopt(Dopt::normal_size) = 0.5;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vardoa_PrepoBL(nullptr, nullptr, c.m.get()), testing::ExitedWithCode(1), "");
}

// The numerical driver in a preprocessing mode writes the background files and adapts nothing.
TEST(PreproStage, TheDriverInModeTwoPreprocessesAndDoesNotAdapt) {
  readers::InDir dir("prepro_driver");
  ASSERT_TRUE(dir.ok());
  CubeRecord c;
  at(Vec1<int>(c.m->iopt), Iopt::driver_mode) = 2;
  const int npoin = c.m->npoin, nelem = c.m->nelem;
  BackMsh bak{};
  const std::string out = readers::captured([&] { am_main_(*c.m, c.o, 1, "c", bak); });
  EXPECT_TRUE(ap_exists("back.surf.meshb")) << out;
  EXPECT_TRUE(ap_exists("back.surf.solb")) << out;
  EXPECT_EQ(out.find("NOT AVAILABLE IN THIS BUILD"), std::string::npos) << out;
  EXPECT_EQ(c.m->npoin, npoin);
  EXPECT_EQ(c.m->nelem, nelem);
}

// The high-order twin of the driver on a straight boundary with nothing to remesh: the lines
// around the surface metric at verbosity 0, the straight surface metric for no high-order node and
// the curved one (its "bkdbg.meshb") otherwise, then the twin of the run, which ends normally and
// writes no curved mesh on a straight boundary.
TEST(PreproStage, TheHighOrderDriverRunsTheSurfaceMetricOfItsKind) {
  readers::InDir dir("mainp2");
  ASSERT_TRUE(dir.ok());
  for (int nhoface : {0, 1}) {
    std::remove("bkdbg.meshb");
    CubeRecord c;
    at(Vec1<int>(c.m->iopt), Iopt::verbosity) = 0;
    at(Vec1<int>(c.m->iopt), Iopt::surface_adaptation) = -1;
    at(Vec1<int>(c.m->iopt), Iopt::volume_adaptation) = -1;
    BackMsh bak{};
    int code = 0;
    const std::string out = readers::captured([&] {
      try {
        am_mainp2_(*c.m, c.o, 1, nhoface, "c", bak, nullptr);
      } catch (const FatalExit& e) {
        code = e.code;
      }
    });
    EXPECT_EQ(code, 0) << out;
    const std::size_t open = out.find("  this routine "), close = out.find(" end this routine ");
    ASSERT_NE(open, std::string::npos) << out;
    ASSERT_NE(close, std::string::npos) << out;
    EXPECT_LT(open, close);
    EXPECT_NE(out.find("  Surface metric estimate "), std::string::npos) << out;
    EXPECT_EQ(ap_exists("bkdbg.meshb"), nhoface == 1) << nhoface;
    EXPECT_FALSE(ap_exists("curved.meshb"));
    EXPECT_EQ(c.m->npoin, 27);
  }
}
