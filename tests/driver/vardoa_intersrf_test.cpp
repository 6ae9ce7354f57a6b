/*
 * Checks that surface interpolation reproduces known values at the points of a sphere mesh, once
 * from a separate background and once from the mesh's own solution. SphereRun writes the sphere to
 * disk, reads it back and builds the background; each test then fills in nodal values,
 * interpolates and compares. It writes into the current directory, so a readers::InDir has to be
 * in place before it is constructed.
 */
#include "driver/vardoa_intersrf.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sizing.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/surf.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

namespace {

// Interpolation within a flat triangle reproduces a linear function up to rounding, so the tests
// can use tight tolerances.
double linear(const double* x) { return 1.0 + x[0] - 2.0 * x[1] + 0.5 * x[2]; }

// The unit sphere as a surface mesh, read as a run reads it, and its background.
struct SphereRun {
  Parser o{};
  std::unique_ptr<msh> m = std::make_unique<msh>();
  BackMsh bak;
  // Not filled by the constructor; the interpolation calls receive it as it is, and the destructor
  // frees it.
  PointOctree oct;
  std::string out;
  SphereRun() {
    fixtures::SurfDB db;
    fixtures::sphere_surface(db, 2);
    fixtures::TetMesh t;
    for (int i = 0; i < db.np; ++i)
      t.add_vertex(db.coord[3 * std::size_t(i)], db.coord[3 * std::size_t(i) + 1], db.coord[3 * std::size_t(i) + 2]);
    for (int f = 0; f < db.nf; ++f)
      t.add_tri(db.bface[4 * std::size_t(f)], db.bface[4 * std::size_t(f) + 1], db.bface[4 * std::size_t(f) + 2]);
    EXPECT_TRUE(fixtures::write_mesh("s.mesh", t));
    vardoa_IniParser(&o);
    // Two bytes hold the letter and its terminator; the name s refers to the s.mesh written above.
    o.in = static_cast<char*>(std::malloc(2));
    std::strcpy(o.in, "s");
    o.verbosity = 0;
    MeshSizing sz;
    sz.imem = 1;
    sz.verbosity = 0;
    testing::internal::CaptureStdout();
    // The order matters: the record is prepared, the mesh is read into it, and only then is the
    // background made, since that call takes the mesh.
    vardoa_IniMesh(&sz, MeshInputCounts{}, m.get());
    vardoa_ReadMesh(&o, m.get(), 0, nullptr);
    vardoa_IniBackMsh(&bak);
    vardoa_ReadBackMsh(&o, &bak, m.get());
    out = testing::internal::GetCapturedStdout();
  }
  ~SphereRun() {
    vardoa_FreeOctree(&oct);
    vardoa_FreeBackMsh(&bak);
    vardoa_FreeParser(&o);
  }
};

TEST(SurfaceInterpolation, BackgroundValuesReachTheBoundaryPoints) {
  readers::InDir dir("intersrf");
  ASSERT_TRUE(dir.ok());
  SphereRun r;
  ASSERT_GT(r.bak.nfacb, 0) << r.out;
  const int m = 2;
  std::vector<double> values(std::size_t(m) * std::size_t(r.bak.npoib));
  // Values are interleaved by vertex, so value k of vertex v sits at m * v + k. The constant
  // second value would reveal a wrong stride.
  for (int v = 0; v < r.bak.npoib; ++v) {
    values[std::size_t(m * v)] = linear(&r.bak.coorb[3 * std::size_t(v)]);
    values[std::size_t(m * v + 1)] = -7.0;
  }
  // Filled with 99 so that a point the interpolation never reaches fails the comparison.
  std::vector<double> out(std::size_t(m) * std::size_t(r.m->npoin), 99.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_interSrf(&r.oct, r.m.get(), &r.bak, m, out.data(), values.data()), 1);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("am_prjsurf: ierro"), std::string::npos) << log;
  for (int v = 1; v <= r.m->npoin; ++v) {
    EXPECT_NEAR(out[std::size_t(m * (v - 1))], linear(&r.m->coord[3 * std::size_t(v - 1)]), 1e-9) << v;
    EXPECT_NEAR(out[std::size_t(m * (v - 1) + 1)], -7.0, 1e-12) << v;
  }
  // A null octree or a null background is refused with 0 instead of the 1 of a successful call.
  EXPECT_EQ(vardoa_interSrf(nullptr, r.m.get(), &r.bak, m, out.data(), values.data()), 0);
  EXPECT_EQ(vardoa_interSrf(&r.oct, r.m.get(), nullptr, m, out.data(), values.data()), 0);
}

// Interpolates the mesh's own solval at its own points, so each point has to get its own value
// back.
TEST(SurfaceInterpolation, MeshValuesOnItsOwnBoundary) {
  readers::InDir dir("interpoisrf");
  ASSERT_TRUE(dir.ok());
  SphereRun r;
  msh& me = *r.m;
  // Replaces the solution with one value per point, releasing the old array first.
  std::free(me.solval);
  me.solval = static_cast<double*>(std::calloc(std::size_t(me.npoin), sizeof(double)));
  for (int v = 0; v < me.npoin; ++v) me.solval[v] = linear(&me.coord[3 * std::size_t(v)]);
  std::vector<double> out(std::size_t(me.npoin), 99.0);
  testing::internal::CaptureStdout();
  // The count stops two points short of the mesh, which leaves entries at the end of out to show
  // whether the limit is respected.
  EXPECT_EQ(vardoa_interPoiSrf(&r.oct, nullptr, 1, out.data(), &me, double(me.npoin - 2)), 1);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("am_prjsurf: ierro"), std::string::npos) << log;
  for (int v = 1; v <= me.npoin - 2; ++v) EXPECT_NEAR(out[std::size_t(v - 1)], me.solval[v - 1], 1e-9) << v;
  // beyond the count nothing is written
  EXPECT_EQ(out[std::size_t(me.npoin - 1)], 99.0);
  EXPECT_EQ(vardoa_interPoiSrf(&r.oct, nullptr, 1, out.data(), nullptr, 3.0), 0);
}

}  // namespace
