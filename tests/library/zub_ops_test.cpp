/*
 * Runs the zub operations on small meshes whose answers are known in advance: metric grading and
 * intersection, edge extraction, size queries on files, then adaptation, smoothing, output and
 * interpolation through a handle. The free functions work on plain arrays, with vertices numbered
 * from 1 and six numbers per metric, the upper triangle row by row. The handle tests build a unit
 * cube, apply one or several operations to the same handle and then measure what must survive,
 * such as a total volume of 1. Success is 0, and a null handle or other refused argument gives 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "library/zub_local.hpp"
#include "meshio/gmflib.hpp"
#include "zub_fixture.hpp"

using zubtest::cube_handle;
using zubtest::Handle;

namespace {

// Runs f with both streams captured; returns f's result.
template <class F>
int quiet(F&& f) {
  // GoogleTest allows one capture per stream at a time, so f must not start a capture of its own.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int r = f();
  // Fetching the text is what ends the capture and restores the stream; the text itself is
  // dropped. A test that needs the output has to capture it itself.
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return r;
}

Handle spare_cube(int n) { return zubtest::built_cube(n, 4000); }

// The size of the isotropic metric of vertex 2 after grading the two-vertex segment with `options`.
double graded_size(const char* options) {
  // Two points at distance 1, so the allowed growth in size along the single edge depends on the
  // gradation factor alone.
  const double x[6] = {0, 0, 0, 1, 0, 0};
  // Size 0.1 at vertex 1, size 1 at vertex 2.
  double met[12] = {100, 0, 0, 100, 0, 100, 1, 0, 0, 1, 0, 1};
  // One edge, as a pair of vertex numbers counted from 1.
  int edges[2] = {1, 2};
  // The metrics are graded in place, which is why met is read again afterwards. A null options
  // string is a valid input here but cannot be streamed as text, hence the substitute word.
  EXPECT_EQ(quiet([&] { return zubilib_metricgradation(options, 2, x, met, 1, edges); }), 0) << (options ? options : "null");
  // Entry 6 is the first diagonal term of vertex 2. A size h is stored as 1/h², so 100 stands for
  // 0.1 and an untouched 1 gives back 1.
  return 1.0 / std::sqrt(met[6]);
}

}  // namespace

TEST(ZubOperations, GradationFactorComesFromTheString) {
  const double none = graded_size("-v 1");
  const double dflt = graded_size(nullptr);
  const double strict = graded_size("-hgrad 1.2");
  EXPECT_DOUBLE_EQ(none, 1.0);
  EXPECT_LT(dflt, 1.0);
  EXPECT_LT(strict, dflt);
  EXPECT_GT(strict, 0.1);
  const double x[3] = {0, 0, 0};
  double met[6] = {1, 0, 0, 1, 0, 1};
  int edges[2] = {1, 1};
  // Each of these three calls spoils one argument: no coordinates, no vertices, no edges.
  EXPECT_EQ(zubilib_metricgradation(nullptr, 1, nullptr, met, 1, edges), 1);
  EXPECT_EQ(zubilib_metricgradation(nullptr, 0, x, met, 1, edges), 1);
  EXPECT_EQ(zubilib_metricgradation(nullptr, 1, x, met, 0, edges), 1);
}

TEST(ZubOperations, IntersectionOfIdenticalMetricsIsThem) {
  // The first metric has off-diagonal terms and the second is diagonal with sizes 0.1, 1 and 10,
  // so both a rotated and a strongly stretched case must come back unchanged.
  const double m[12] = {4, 0.5, 0, 3, 0.25, 2, 100, 0, 0, 1, 0, 0.01};
  double r[12] = {};
  ASSERT_EQ(zubilib_metricintersection(2, m, m, r), 0);
  // One bound serves the twelve entries: 1e-9 times 104, about 1e-7, scaled to the largest terms.
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(r[k], m[k], 1e-9 * std::fabs(m[0] + m[6])) << k;
  EXPECT_EQ(zubilib_metricintersection(0, m, m, r), 1);
  EXPECT_EQ(zubilib_metricintersection(2, m, nullptr, r), 1);
  // An intersection keeps the smaller size in every direction.
  const double a[6] = {4, 0, 0, 1, 0, 1}, b[6] = {1, 0, 0, 9, 0, 1};
  // The inputs are diag(4, 1, 1) and diag(1, 9, 1), so the result is diag(4, 9, 1), with sizes
  // 1/2, 1/3 and 1. Only the first six entries of r matter here.
  ASSERT_EQ(zubilib_metricintersection(1, a, b, r), 0);
  EXPECT_NEAR(r[0], 4, 1e-9);
  EXPECT_NEAR(r[3], 9, 1e-9);
  EXPECT_NEAR(r[5], 1, 1e-9);
}

TEST(ZubOperations, EdgesOfOneTetrahedronAndItsFaces) {
  const int tet[4] = {1, 2, 3, 4};
  // Four numbers per triangle: three vertices and a reference. The faces name the same edges as
  // the tetrahedron, so 12 mentions from faces and 6 from the tetrahedron must reduce to 6
  // distinct edges.
  const int tris[16] = {2, 3, 4, 1, 1, 3, 4, 1, 1, 2, 4, 1, 1, 2, 3, 1};
  int edges[2 * 10] = {};
  int n = -1;
  ASSERT_EQ(quiet([&] { return zublib_getedges(4, 4, tris, 1, tet, 10, &n, edges); }), 0);
  ASSERT_EQ(n, 6);
  std::vector<std::pair<int, int>> got;
  // Neither the order of the edges nor the direction of a pair is part of the contract tested, so
  // pairs are put smaller vertex first and sorted before comparing.
  for (int e = 0; e < n; ++e) got.emplace_back(std::min(edges[2 * e], edges[2 * e + 1]), std::max(edges[2 * e], edges[2 * e + 1]));
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<int, int>> want = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  EXPECT_EQ(got, want);
  // Room for 5 edges is one short of the 6 there are, which is an error and not a truncated list.
  EXPECT_EQ(quiet([&] { return zublib_getedges(4, 0, nullptr, 1, tet, 5, &n, edges); }), 1);
  EXPECT_EQ(zublib_getedges(0, 0, nullptr, 1, tet, 10, &n, edges), 1);
  // The successful call had left 6 in n, so a refused call also clears the count.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(zublib_getedges(4, 0, nullptr, 1, tet, 10, &n, nullptr), 1);
}

TEST(ZubOperations, MeshSizeOfThreeAndTwoDimensionalFiles) {
  fixtures::TetMesh c = fixtures::cube(1);
  ASSERT_TRUE(fixtures::write_mesh("zub_size3.meshb", c));
  int nv = 0, nt = 0, ne = 0;
  // The name is given without its extension, and the .meshb file must still be found.
  ASSERT_EQ(zubilib_meshsize("zub_size3", &nv, &nt, &ne), 0);
  EXPECT_EQ(nv, 8);
  // Two triangles on each of the six sides of the cube, and six tetrahedra in its single cell.
  EXPECT_EQ(nt, 12);
  EXPECT_EQ(ne, 6);
  int version = 2;
  const int64_t h = GmfOpenMesh("zub_size2.mesh", GmfWrite, version, 2);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, 3);
  for (int i = 0; i < 3; ++i) GmfSetLin(h, GmfVertices, double(i), double(i * i), 0);
  GmfCloseMesh(h);
  // This file opens and holds three vertices, but its dimension is 2, and that is answered like a
  // missing file.
  EXPECT_EQ(quiet([&] { return zubilib_meshsize("zub_size2.mesh", &nv, &nt, &ne); }), 1);
  EXPECT_EQ(quiet([&] { return zubilib_meshsize("no_such_mesh", &nv, &nt, &ne); }), 1);
  EXPECT_EQ(zubilib_meshsize(nullptr, &nv, &nt, &ne), 1);
  std::remove("zub_size3.meshb");
  std::remove("zub_size2.mesh");
}

TEST(ZubOperations, EntriesNotProvidedSayOne) {
  // These entry points take no arguments here and do no work; the test pins the code a caller gets
  // from them.
  EXPECT_EQ(zubilib_readmesh(), 1);
  EXPECT_EQ(zubilib_writemesh(), 1);
  EXPECT_EQ(zubilib_readmetric(), 1);
  EXPECT_EQ(zubilib_writemetric(), 1);
  EXPECT_EQ(zubilib_readsolution(), 1);
  EXPECT_EQ(zubilib_writesolution(), 1);
}

TEST(ZubOperations, AdaptationWithDefaultsKeepsAValidCube) {
  Handle h = spare_cube(2);
  ASSERT_EQ(quiet([&] { return zubi_adapmesh(h.get(), nullptr); }), 0);
  const zubtest::Volumes v = zubtest::volumes(h.get());
  // Both checks are needed: an inverted tetrahedron could hide in a correct total, and positive
  // volumes alone would not show a lost piece of the cube.
  EXPECT_GT(v.smallest, 0);
  EXPECT_NEAR(v.total, 1.0, 1e-9);
  EXPECT_EQ(zubi_adapmesh(nullptr, nullptr), 1);
}

TEST(ZubOperations, AdaptationToASmallerSizeRefinesAndReadsBack) {
  Handle h = spare_cube(1);
  ASSERT_EQ(quiet([&] { return zubi_adapmesh(h.get(), "-hmax 0.3 -gmem 0.25"); }), 0);
  int ne = 0, np = 0;
  zubi_getnbrtetrahedra(h.get(), &ne);
  zubi_getnbrvertices(h.get(), &np);
  // The cube starts with 6 tetrahedra and edges of length 1, far above the 0.3 asked for, so the
  // mesh has to grow.
  EXPECT_GT(ne, 6);
  const zubtest::Volumes v = zubtest::volumes(h.get());
  EXPECT_GT(v.smallest, 0);
  EXPECT_NEAR(v.total, 1.0, 1e-9);
  // Every vertex lies in the cube.
  for (int p = 1; p <= np; ++p) {
    double x, y, z;
    int ref;
    zubi_getvertex(h.get(), p, &x, &y, &z, &ref);
    for (const double c : {x, y, z}) {
      EXPECT_GE(c, -1e-12);
      EXPECT_LE(c, 1 + 1e-12);
    }
  }
  ASSERT_EQ(quiet([&] { return zubi_writemesh(h.get(), "zub_adapted.meshb"); }), 0);
  ASSERT_EQ(quiet([&] { return zubi_writemetric(h.get(), "zub_adapted.solb"); }), 0);
  int nv = 0, nt = 0, ntet = 0;
  // The counts read from the file are compared with those the handle reported before writing.
  ASSERT_EQ(zubilib_meshsize("zub_adapted.meshb", &nv, &nt, &ntet), 0);
  EXPECT_EQ(nv, np);
  EXPECT_EQ(ntet, ne);
  valid::expect_valid("zub_adapted.meshb");
  std::remove("zub_adapted.meshb");
  std::remove("zub_adapted.solb");
}

TEST(ZubOperations, FilesNotWrittenAreSaid) {
  Handle h = spare_cube(1);
  // A file failure only has to give some nonzero code, while the null arguments below must give
  // exactly 1.
  EXPECT_NE(quiet([&] { return zubi_writemesh(h.get(), "no_such_dir/x.meshb"); }), 0);
  EXPECT_NE(quiet([&] { return zubi_writemetric(h.get(), "no_such_dir/x.solb"); }), 0);
  EXPECT_NE(quiet([&] { return zubi_interpolate(h.get(), "no_such_solution"); }), 0);
  EXPECT_EQ(zubi_writemesh(h.get(), nullptr), 1);
  EXPECT_EQ(zubi_writemetric(nullptr, "x.solb"), 1);
  EXPECT_EQ(zubi_interpolate(h.get(), nullptr), 1);
}

TEST(ZubOperations, SmoothingKeepsTheCubeAndRefusesAnInvertedOne) {
  Handle h = spare_cube(2);
  ASSERT_EQ(quiet([&] { return zubi_smoothvolumemesh(h.get(), nullptr); }), 0);
  zubtest::Volumes v = zubtest::volumes(h.get());
  EXPECT_GT(v.smallest, 0);
  EXPECT_NEAR(v.total, 1.0, 1e-9);
  ASSERT_EQ(quiet([&] { return zubi_smoothsurfacemesh(h.get(), "-v 0"); }), 0);
  v = zubtest::volumes(h.get());
  EXPECT_GT(v.smallest, 0);
  EXPECT_NEAR(v.total, 1.0, 1e-9);
  // A tetrahedron turned inside out stops both before they change anything.
  int* t = h->mesh.intmat;
  // Exchanging two vertices of a tetrahedron flips the sign of its volume and leaves its vertex
  // set alone.
  std::swap(t[2], t[3]);
  EXPECT_EQ(quiet([&] { return zubi_smoothvolumemesh(h.get(), nullptr); }), 4);
  // Getting 4 again relies on the volume call having left the inverted element as it was.
  EXPECT_EQ(quiet([&] { return zubi_smoothsurfacemesh(h.get(), nullptr); }), 4);
  EXPECT_EQ(zubi_smoothvolumemesh(nullptr, nullptr), 1);
}

TEST(ZubOperations, ABadMetricEndsTheCallWithItsCodeAndTheHandleStaysFreeable) {
  Handle h = spare_cube(1);
  const double bad[6] = {-1, 0, 0, -1, 0, -1};
  // The 8 vertices of the one-cell cube get a negative definite metric; the message must name the
  // first one.
  for (int p = 1; p <= 8; ++p) zubi_setithmetric(h.get(), p, bad);
  testing::internal::CaptureStderr();
  const int code = zubi_adapmesh(h.get(), nullptr);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, ZUB_ERROR_INVALID);
  EXPECT_NE(out.find("  ## ERROR: ZUB API: THE METRIC OF VERTEX 1 IS NOT POSITIVE DEFINITE \n"), std::string::npos) << out;
  // The handle is released first so that its owner does not free it a second time, and the code of
  // the free can be checked.
  EXPECT_EQ(zubi_free(h.release()), 0);
}

TEST(ZubOperations, TetrahedronReferencesAreTheCallersThroughBuildAdaptationAndSmoothing) {
  // The cube of 2^3 cells in two domains the caller numbers 7 (x < 1/2) and 3 (x > 1/2), with
  // the larger reference first.
  fixtures::TetMesh c = fixtures::cube(2);
  Handle h(zubi_new());
  zubi_setmaxsizes(h.get(), c.np + 4000, c.nf + 4000, c.ne + 4000);
  // The fixture's coordinates run from 0 to 2, so halving them gives the unit cube.
  for (int i = 0; i < c.np; ++i) zubi_addvertex(h.get(), c.coord[3 * i] / 2, c.coord[3 * i + 1] / 2, c.coord[3 * i + 2] / 2, 0);
  for (int f = 0; f < c.nf; ++f) zubi_addtriangle(h.get(), c.bface[4 * f], c.bface[4 * f + 1], c.bface[4 * f + 2], c.bface[4 * f + 3]);
  for (int e = 0; e < c.ne; ++e) {
    const int* t = &c.intmat[4 * e];
    double x = 0;
    // Dividing by 8 averages four vertices and halves the result: x values 0, 1, 1, 1 give 0.375,
    // which is the 7 side.
    for (int k = 0; k < 4; ++k) x += c.coord[3 * (t[k] - 1)] / 8;
    zubi_addtetrahedron(h.get(), t[0], t[1], t[2], t[3], x < 0.5 ? 7 : 3);
  }
  // The volume of each reference's tetrahedra: half of the cube each, whatever the step (the
  // interface between the domains carries no triangle, so its vertices may move a little: the
  // remeshing alone, without smoothing, leaves 0.4884).
  auto check = [&](const char* step) {
    int ne = 0;
    zubi_getnbrtetrahedra(h.get(), &ne);
    double vol[2] = {0, 0};
    for (int e = 1; e <= ne; ++e) {
      int t[4], ref, r;
      // A fatal assertion leaves only this lambda, so the test goes on to its next step after a
      // failure here.
      ASSERT_EQ(zubi_gettetrahedron(h.get(), e, &t[0], &t[1], &t[2], &t[3], &ref), 0);
      ASSERT_TRUE(ref == 7 || ref == 3) << step << ": tetrahedron " << e << " has reference " << ref;
      double x[4][3];
      for (int k = 0; k < 4; ++k) zubi_getvertex(h.get(), t[k], &x[k][0], &x[k][1], &x[k][2], &r);
      double u[3][3];
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) u[k][i] = x[k + 1][i] - x[0][i];
      // A signed volume, the determinant of the three edge vectors over 6, so an inverted
      // tetrahedron would subtract from its domain.
      vol[ref == 7 ? 0 : 1] += (u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                                u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0])) / 6;
    }
    EXPECT_NEAR(vol[0] + vol[1], 1.0, 1e-9) << step;
    // The tolerance admits 0.4884, which is 0.0116 away from one half.
    EXPECT_NEAR(vol[0], 0.5, 0.015) << step;
  };
  ASSERT_EQ(quiet([&] { return zubi_setdatastructure(h.get()); }), 0);
  check("built");
  ASSERT_EQ(quiet([&] { return zubi_adapmesh(h.get(), "-hmax 0.25"); }), 0);
  check("adapted");
  ASSERT_EQ(quiet([&] { return zubi_smoothvolumemesh(h.get(), nullptr); }), 0);
  check("smoothed");
  ASSERT_EQ(quiet([&] { return zubi_adapmesh(h.get(), "-hmax 0.35"); }), 0);
  check("adapted again");
}

TEST(ZubOperations, InterpolationFollowsEveryAdaptationAndSmoothingOfOneHandle) {
  readers::InDir dir_("zub_interpolation_follows_every_operation");
  ASSERT_TRUE(dir_.ok());
  Handle h = spare_cube(2);
  // A linear field on the current vertices, which every background interpolation keeps exactly.
  auto field = [](double x, double y, double z) { return x + 2 * y + 3 * z; };
  auto write_field = [&] {
    int np = 0, ref;
    zubi_getnbrvertices(h.get(), &np);
    std::vector<std::vector<double>> lines;
    for (int p = 1; p <= np; ++p) {
      double x, y, z;
      zubi_getvertex(h.get(), p, &x, &y, &z, &ref);
      lines.push_back({field(x, y, z)});
    }
    readers::write_sol("field.solb", 2, 3, {GmfSca}, lines);
  };
  const char* steps[] = {"adapt -hmax 0.3", "adapt -hmax 0.2", "smooth", "adapt -hmax 0.35"};
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    // The field must be written before the step, because the interpolation starts from values at
    // the vertices the mesh has at that moment.
    write_field();
    const bool adapt = step[0] == 'a';
    // Skipping the six characters of "adapt " leaves the option string, for example "-hmax 0.3".
    ASSERT_EQ(quiet([&] { return adapt ? zubi_adapmesh(h.get(), step + 6) : zubi_smoothvolumemesh(h.get(), nullptr); }), 0);
    testing::internal::CaptureStdout();
    const int itp = zubi_interpolate(h.get(), "field.solb");
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(itp, 0) << said;
    const readers::Kwd k = readers::read_kwd("field.itp.solb", GmfSolAtVertices);
    int np = 0, ref;
    zubi_getnbrvertices(h.get(), &np);
    // The result has one value per vertex of the new mesh, not of the mesh the field was written
    // on.
    ASSERT_EQ(k.count, np);
    for (int p = 1; p <= np; ++p) {
      double x, y, z;
      zubi_getvertex(h.get(), p, &x, &y, &z, &ref);
      ASSERT_NEAR(k.reals[std::size_t(p - 1)][0], field(x, y, z), 1e-9) << "vertex " << p;
    }
    // Removed so that the next step cannot pass by reading this step's result.
    std::remove("field.itp.solb");
  }
}
