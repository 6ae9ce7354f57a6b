/*
 * Runs cube meshes through the library's build step and checks the codes, the printed lines and
 * the mesh arrays that result. A handle is filled first, then built with zubi_setdatastructure,
 * and only then do zubi_meshvalidity and zubi_setmeshmetric answer with anything but their refusal
 * code. A second route hands plain arrays to vardoa_MeshFromArray, which fills the handle's mesh
 * record directly. The failing cases spoil one thing of a sound cube, such as a capacity, a
 * reference or a vertex order, so that the code and message can be put down to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "zub_fixture.hpp"

using zubtest::cube_handle;
using zubtest::Handle;

namespace {

// What f prints on the error stream, and its result.
template <class F>
std::pair<std::string, int> on_stderr(F&& f) {
  testing::internal::CaptureStderr();
  // Standard output is captured only to be dropped, so a caller that looks for a line here finds
  // it only if it went to the error stream.
  testing::internal::CaptureStdout();
  // The result is taken before the return statement ends the error capture; ending it earlier
  // would lose what f prints.
  const int r = f();
  testing::internal::GetCapturedStdout();
  return {testing::internal::GetCapturedStderr(), r};
}

}  // namespace

TEST(ZubDataStructure, CubeIsBuiltKeepingVertexNumbersWithTheBoxMetric) {
  Handle h = cube_handle(2);
  // A metric unlike the one expected after the build: 9 on the diagonal is a size of 1/3. Vertex 5
  // must come out with 1 there, which shows that the build overwrites metrics set before it.
  const double before[6] = {9, 0, 0, 9, 0, 9};
  zubi_setithmetric(h.get(), 5, before);
  double x0, y0, z0;
  int r0;
  zubi_getvertex(h.get(), 5, &x0, &y0, &z0, &r0);
  ASSERT_EQ(on_stderr([&] { return zubi_setdatastructure(h.get()); }).second, 0);
  int np = 0;
  zubi_getnbrvertices(h.get(), &np);
  EXPECT_EQ(np, 27);
  double x, y, z;
  int r;
  zubi_getvertex(h.get(), 5, &x, &y, &z, &r);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);
  EXPECT_EQ(z, z0);
  // Vertices are numbered from 1 through the interface, here up to 3^3 = 27.
  for (int p = 1; p <= np; ++p) {
    double m[6];
    ASSERT_EQ(zubi_getithmetric(h.get(), p, m), 0);
    const double want[6] = {1, 0, 0, 1, 0, 1};  // the box extent is 1
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(m[k], want[k]) << p;
  }
  EXPECT_EQ(zubi_meshvalidity(h.get()), 0);
  // Every triangle is attached to the tetrahedron it bounds.
  const msh& m = h->mesh;
  // The build puts a tetrahedron number in the fourth slot of each triangle's row. Triangle f
  // counts from 1 while the rows count from 0, hence f - 1.
  for (int f = 1; f <= m.nface; ++f) EXPECT_GT(m.bface[4 * (f - 1) + 3], 0) << f;
}

TEST(ZubDataStructure, TetrahedraWithoutTrianglesMissTheirFaces) {
  Handle h = cube_handle(1, true);
  const auto [err, code] = on_stderr([&] { return zubi_setdatastructure(h.get()); });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(capture::has(err, "  ## ERROR: ZUB API: 12 BOUNDARY FACES ARE MISSING \n")) << err;
  EXPECT_TRUE(capture::has(err, "  CHECK YOUR MESH \n"));
  // The handle must still be freed with code 0 after a failed build. release() gives up ownership
  // first, otherwise the unique_ptr would free it a second time.
  EXPECT_EQ(zubi_free(h.release()), 0);
}

TEST(ZubDataStructure, TrianglesAloneMakeASurfaceMesh) {
  Handle h = cube_handle(1, false, true);
  ASSERT_EQ(on_stderr([&] { return zubi_setdatastructure(h.get()); }).second, 0);
  const msh& m = h->mesh;
  ASSERT_EQ(m.nface, 12);
  EXPECT_EQ(m.nbpoi, 8);
  for (int f = 0; f < m.nface; ++f) {
    // With no tetrahedra there is none to attach, so the slot that is positive in a volume mesh
    // stays 0.
    EXPECT_EQ(m.bface[4 * f + 3], 0);
    EXPECT_EQ(m.fsufa[4 * f + 3], 0);
    for (int k = 0; k < 3; ++k) EXPECT_GT(m.fsufa[4 * f + k], 0) << "closed surface";
  }
  EXPECT_EQ(zubi_meshvalidity(h.get()), 0);
}

TEST(ZubDataStructure, TooManyBoundaryPointsAreRefused) {
  Handle h = cube_handle(1);
  // Lowered by hand below the 8 corners of the one-cell cube. The 5 in the expected message is
  // this capacity, not the number of vertices found.
  h->mesh.nbpmax = 5;
  const auto [err, code] = on_stderr([&] { return zubi_setdatastructure(h.get()); });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(capture::has(err, "  ## ERROR: ZUB API: NOT ENOUGH MEMORY TO READ MESH \n")) << err;
  EXPECT_TRUE(capture::has(err, "           5 Boundary Vertices   \n")) << err;
}

TEST(ZubDataStructure, NegativeTetrahedronIsReportedAndTurnedOnlyWhenAsked) {
  for (const int orient : {0, 1}) {
    Handle h = cube_handle(1, false, false, 0);
    // Exchange the last two vertices of tetrahedron 1.
    int* t = h->mesh.intmat;
    // Exchanging two vertices changes the sign of the volume, so exactly one of the six tetrahedra
    // is negative.
    std::swap(t[2], t[3]);
    h->options.orientVol = orient;
    const auto [err, code] = on_stderr([&] { return zubi_setdatastructure(h.get()); });
    EXPECT_TRUE(capture::has(err, "  ## WARNING: ZUB API: 1 TETRAHEDRA FOUND WITH A NEGATIVE VOLUME \n")) << err;
    EXPECT_TRUE(capture::has(err, "  YOUR MESH MAY BE INVALID \n"));
    // Asked to reorient, the build must succeed and leave a mesh that passes the validity check.
    // Not asked, its own code is left open, but if it is 0 the validity check must answer 4.
    if (orient == 1) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(capture::has(err, "  ## INFO: ZUB API: 1/6 TETRAHEDRA REORIENTED \n")) << err;
      EXPECT_EQ(on_stderr([&] { return zubi_meshvalidity(h.get()); }).second, 0);
    } else if (code == 0) {
      EXPECT_EQ(on_stderr([&] { return zubi_meshvalidity(h.get()); }).second, 4);
    }
  }
}

TEST(ZubDataStructure, ValidityNeedsABuiltHandle) {
  EXPECT_EQ(zubi_setdatastructure(nullptr), 1);
  EXPECT_EQ(zubi_meshvalidity(nullptr), 1);
  Handle h = cube_handle(1);
  // Filled but not yet built, the handle is refused like a null one. The null option string on the
  // next line fails for the same reason: on a built handle it returns 0, as the metric test shows.
  EXPECT_EQ(zubi_meshvalidity(h.get()), 1);
  EXPECT_EQ(zubi_setmeshmetric(h.get(), nullptr), 1);
}

TEST(ZubDataStructure, MetricFromAnOptionString) {
  Handle h = cube_handle(1);
  ASSERT_EQ(on_stderr([&] { return zubi_setdatastructure(h.get()); }).second, 0);
  EXPECT_EQ(capture::captured([&] { EXPECT_EQ(zubi_setmeshmetric(h.get(), "-hmax 0.5"), 0); }).second, -1);
  double m[6];
  zubi_getithmetric(h.get(), 3, m);
  // A size h gives 1/h^2 on the diagonal, so 0.5 gives 4. The diagonal sits at entries 0, 3 and 5
  // of the six.
  EXPECT_NEAR(m[0], 4.0, 1e-12);
  EXPECT_NEAR(m[3], 4.0, 1e-12);
  EXPECT_NEAR(m[5], 4.0, 1e-12);
  EXPECT_EQ(m[1], 0.0);
  // A named metric file that is not there is said.
  const auto out = capture::captured([&] { EXPECT_EQ(zubi_setmeshmetric(h.get(), "-met no_such_metric"), 1); });
  EXPECT_TRUE(capture::has(out.first, "no_such_metric")) << out.first;
  EXPECT_EQ(zubi_setmeshmetric(h.get(), nullptr), 0);
}

namespace {

// The unit cube of 2^3 cells in arrays, read into a handle's record sized with `room` to spare.
struct ArrayCube {
  fixtures::TetMesh c = fixtures::cube(2);
  std::vector<double> coord;
  std::vector<int> tets, tetRefs, tris, triRefs;
  ArrayCube() {
    // The fixture's coordinates run from 0 to 2 for two cells a side; halving them gives the unit
    // cube.
    for (const double x : c.coord) coord.push_back(x / 2);
    tets = c.intmat;
    tetRefs.assign(std::size_t(c.ne), 1);
    tris = c.bface;
    // References go in an array of their own, one per triangle, while tris keeps rows of four.
    // Changing triRefs alone is enough to make the reader refuse a face.
    for (int f = 0; f < c.nf; ++f) triRefs.push_back(c.bface[4 * std::size_t(f) + 3]);
  }
  // The code the reading ends with (0: read) and what it printed on both streams.
  std::pair<int, std::string> read(ZubHandle* h, int dim, int np, int ntri, bool withTets, int room = 0) {
    // A negative room makes each capacity too small: -1 leaves space for one vertex, triangle and
    // tetrahedron fewer than the arrays hold.
    zubi_setmaxsizes(h, c.np + room, c.nf + room, c.ne + room);
    ParserRecord opt("-gmem 0.25");
    opt.p.verbosity = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The lambda's 0 is reached only if the reader comes back; a reading that ends early gets its
    // code from zub_guarded.
    const int code = zub_guarded([&] {
      vardoa_MeshFromArray(&opt.p, &h->mesh, 0, nullptr, dim, np, ntri, withTets ? c.ne : 0, 0, 0, 0, coord.data(),
                           nullptr, ntri > 0 ? tris.data() : nullptr, triRefs.data(), withTets ? tets.data() : nullptr,
                           tetRefs.data(), nullptr, nullptr, nullptr);
      return 0;
    });
    std::string out = testing::internal::GetCapturedStdout();
    out += testing::internal::GetCapturedStderr();
    return {code, out};
  }
};

}  // namespace

TEST(ZubMeshFromArray, ArraysBecomeALinkedMeshOrEndWithTheReadersCodes) {
  readers::InDir dir("zub_meshfromarray");
  ASSERT_TRUE(dir.ok());
  ArrayCube a;
  {
    Handle h(zubi_new());
    const auto [code, out] = a.read(h.get(), 3, a.c.np, a.c.nf, true);
    ASSERT_EQ(code, 0) << out;
    const msh& m = h->mesh;
    EXPECT_EQ(m.npoin, a.c.np);
    EXPECT_EQ(m.nelem, a.c.ne);
    EXPECT_EQ(m.nface, a.c.nf);
    EXPECT_GT(m.nbpoi, 0);
    EXPECT_TRUE(std::filesystem::exists("subdom.meshb"));
    // Removed so that the surface reading below cannot find this volume reading's file and fail
    // its check that none was written.
    std::filesystem::remove("subdom.meshb");
  }
  {
    // A surface alone is read without the volume file.
    Handle h(zubi_new());
    const auto [code, out] = a.read(h.get(), 3, a.c.np, a.c.nf, false);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(h->mesh.nface, a.c.nf);
    EXPECT_FALSE(std::filesystem::exists("subdom.meshb"));
  }
  // Faults: dimension, no vertex, capacity, surface reference, half of the boundary missing.
  struct Case {
    int dim, np, room;
    bool badRef, half;
    int code;
    const char* said;
  };
  // Each row departs from a readable cube in one respect. The half row hands over 24 of the 48
  // boundary triangles with all the tetrahedra, so the others are missed.
  for (const Case& k : {Case{4, a.c.np, 0, false, false, 14, "WRONG DIMENSION NUMBER"},
                        Case{3, 0, 0, false, false, 14, "NO VERTEX"},
                        Case{3, a.c.np, -1, false, false, 5, "NOT ENOUGH MEMORY TO READ MESH"},
                        Case{3, a.c.np, 0, true, false, 7, "FACE 1 = ["},
                        Case{3, a.c.np, 0, false, true, 8, "BOUNDARY FACES ARE MISSING"}}) {
    // A fresh set of arrays for each case, so that a spoiled reference does not carry over to the
    // next.
    ArrayCube b;
    if (k.badRef) b.triRefs[0] = 0;
    Handle h(zubi_new());
    const auto [code, out] = b.read(h.get(), k.dim, k.np, k.half ? b.c.nf / 2 : b.c.nf, true, k.room);
    EXPECT_EQ(code, k.code) << k.said << "\n" << out;
    EXPECT_TRUE(capture::has(out, k.said)) << out;
    EXPECT_EQ(zubi_free(h.release()), 0);
  }
}

// A triangle reference far above what the mesh carries would size the tables by reference by its
// value alone: the build refuses it at once (an index out of range), naming it.
TEST(EntriesHold, LibraryBuildRefusesAReferenceFarAboveTheMesh) {
  // The bound is inclusive: 1000000 is built, 1000001 is refused with code 3, as is a value near
  // the top of int.
  for (const auto& [ref, expected] : {std::pair{2000000000, 3}, {1000001, 3}, {1000000, 0}}) {
    fixtures::TetMesh c = fixtures::cube(2);
    Handle h(zubi_new());
    zubi_setmaxsizes(h.get(), c.np, c.nf, c.ne);
    for (int i = 0; i < c.np; ++i) zubi_addvertex(h.get(), c.coord[3 * i] / 2, c.coord[3 * i + 1] / 2, c.coord[3 * i + 2] / 2, 0);
    for (int f = 0; f < c.nf; ++f)
      zubi_addtriangle(h.get(), c.bface[4 * f], c.bface[4 * f + 1], c.bface[4 * f + 2], f == 3 ? ref : c.bface[4 * f + 3]);
    for (int e = 0; e < c.ne; ++e)
      zubi_addtetrahedron(h.get(), c.intmat[4 * e], c.intmat[4 * e + 1], c.intmat[4 * e + 2], c.intmat[4 * e + 3], 1);
    const auto [err, code] = on_stderr([&] { return zubi_setdatastructure(h.get()); });
    EXPECT_EQ(code, expected) << ref;
    // Checked both ways: the message must appear when the build is refused and must be absent when
    // it succeeds.
    EXPECT_EQ(capture::has(err, "SURFACE REFERENCE " + std::to_string(ref) + " IS ABOVE 1000000"), expected != 0)
        << ref << "\n" << err;
  }
}
