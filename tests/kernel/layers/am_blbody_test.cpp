// Body normals of a front: ridge types, one normal per point, symmetry planes.
#include "kernel/layers/am_blbody.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/topo/am_iopt.hpp"

namespace {

// Builds small fronts by hand, either two hinged triangles or the wall z = 0 of a meshed cube, and
// checks the normals computed for their points. The hinge fills the tables itself, while the cube
// tests call am_blprep_ first because am_blbody_ and am_symface_ read the tables it leaves in the
// mesh and in BlTables. Results are then read back from those shared tables: edges with their
// ridge types, layer points, normals with their heights and kinds. Printed messages are captured
// as text, since several error cases are reported without stopping. Mirroring, plane search and
// height correction are also called directly on plain arrays.
constexpr double kPi = 3.14159265358979323846;

// Two front triangles hinged on the edge (1, 2) along x, the mesh on the side -z of the first; the
// second makes the angle A (degrees) with the first, measured through the mesh.
struct Hinge {
  // Starts with points only; the case that needs a tetrahedron adds nelem, intmat, esuel and
  // coltet before it calls run().
  msh m;
  BlTables t;
  std::vector<double> hlay = std::vector<double>(101, 0.05);
  // The first entry of coltyp belongs to colour 0. run() passes data() + 1 to a one-based view, so
  // colour 1 reads coltyp[1] and colour 0 stays readable.
  std::vector<int> iopt = std::vector<int>(501, 0), iblref = std::vector<int>(2, 0), coltyp = {0, 1, 2};
  explicit Hinge(double a) {
    const double r = a * kPi / 180;
    // Point 4 turns about the x axis from the direction of point 3 down through -z: 90 degrees
    // puts it at (0.5, 0, -1), 180 at (0.5, -1, 0), which is flat, and 270 at (0.5, 0, 1).
    const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, std::cos(r), -std::sin(r)};
    m.npoin = 4;
    m.coord = blmesh::heap(x);
    m.iopt = blmesh::heap(std::vector<int>(), 501);
    at(m.iopt, Iopt::verbosity) = kBlDebugMeshVerbosity;  // a failing face check writes its dump
    t.allocate(2, 4, 1);
    // Four words per face. The third neighbour word belongs to the edge (1, 2), so the two faces
    // name each other there, and the zeros leave the outer edges open. A negative fourth word in
    // faces is a wall triangle, a positive one a tetrahedron.
    const int faces[8] = {1, 2, 3, -1, 2, 1, 4, -2}, neigh[8] = {0, 0, 2, 0, 0, 0, 1, 0};  // on wall triangles 1, 2
    std::copy(faces, faces + 8, t.bfabo.data());
    std::copy(neigh, neigh + 8, t.levoi.data());
    t.fabref.data()[0] = t.fabref.data()[1] = 1;
    t.nfabo = 2;
  }
  // Returns the printed text and leaves the results in t. It can be called again on the same
  // hinge, as the negative layer test does; il is the layer number and the 3 after it the last
  // layer.
  std::string run(int il = 1) {
    return capture::output_of([&] {
      am_blbody_(m, Vec1<const int>(iopt.data()), t, Vec1<const int>(iblref.data()), 1, il, 3,
                 Vec1<const double>(hlay.data()), Vec1<const int>(coltyp.data() + 1));
    });
  }
};

}  // namespace

// Two faces give five edges, the hinge plus four open ones. The hinge gets type 4 at a wide angle,
// 5 at a narrow one and 0 in between, and its end points count it in nconv or nconc.
TEST(BodyNormals, RidgesByDihedralAngle) {
  struct Case {
    double angle;
    int type, nconv, nconc;
  };
  for (const Case& c : std::vector<Case>{{270, 4, 1, 0}, {160, 5, 0, 1}, {240, 4, 1, 0}, {200, 0, 0, 0}, {90, 5, 0, 1}, {180, 0, 0, 0}}) {
    SCOPED_TRACE(c.angle);
    Hinge h(c.angle);
    const std::string out = h.run();
    int interior = 0;
    // The order and direction in which edges are stored are not assumed, so the hinge is found by
    // its two end points in either order.
    for (int e = 1; e <= h.t.nbledg; ++e) {
      const int a = h.t.bledg.data()[2 * (e - 1)], b = h.t.bledg.data()[2 * (e - 1) + 1];
      if ((a == 1 && b == 2) || (a == 2 && b == 1)) {
        EXPECT_EQ(h.t.bledtyp.data()[e - 1], c.type);
        ++interior;
      } else {
        EXPECT_EQ(h.t.bledtyp.data()[e - 1], kBlEdgeOpen);
      }
    }
    EXPECT_EQ(interior, 1);
    EXPECT_EQ(h.t.nbledg, 5);
    // iplay leads from a mesh point to its one-based layer point, which indexes the counters. One
    // end of the hinge is read for nconv and the other for nconc.
    EXPECT_EQ(h.t.nconv.data()[h.t.iplay.data()[0] - 1], c.nconv);
    EXPECT_EQ(h.t.nconc.data()[h.t.iplay.data()[1] - 1], c.nconc);
    // an internal line: with the traces only
    EXPECT_FALSE(capture::has(out, "multi-normal deactivated in mulnor0")) << out;
  }
}

// Runs the front check on a sound front, on a one-sided neighbour link, and on a face carried by a
// tetrahedron of the right or the wrong colour type.
TEST(BodyNormals, EveryFrontFaceIsCheckedAsAnInterfaceFace) {
  readers::InDir dir("body_normals_front_check");  // a failing face writes "debug.meshb"
  {
    Hinge h(200);
    const std::string out = h.run();
    EXPECT_FALSE(capture::has(out, "CHKITF")) << out;
    EXPECT_FALSE(std::filesystem::exists("debug.meshb"));
  }
  {
    Hinge h(200);
    // Index 2 is the third neighbour word of face 1, its link across the edge (1, 2).
    h.t.levoi.data()[2] = 0;  // face 2 still names face 1 across (1, 2), face 1 no longer names it
    const std::string out = h.run();
    EXPECT_TRUE(capture::has(out, "  ## ERROR: CHKITF: A NEIG. FOUND BUT NOT IN RIGHT PLACE ")) << out;
    EXPECT_EQ(capture::count_of(out, "  ## ERROR CATCHED BY CHKITF (BLOCKING) blbody"), 1) << out;
    EXPECT_TRUE(capture::has(out, " multi-normals")) << out;  // reported, the normals are all there
    EXPECT_EQ(h.t.nlnor, 4);
    EXPECT_TRUE(std::filesystem::exists("debug.meshb"));
    std::filesystem::remove("debug.meshb");
  }
  // Face 1 on the tetrahedron (1, 2, 3, 4) of colour 1 (its local face 4): accepted when colour 1
  // is of the layer type (2), reported otherwise.
  for (const int type : {2, 1}) {
    SCOPED_TRACE(type);
    Hinge h(200);
    // A single tetrahedron is enough: its local face 4, opposite vertex 4, is the triangle (1, 2,
    // 3), the same as front face 1.
    h.m.nelem = 1;
    h.m.intmat = blmesh::heap(std::vector<int>{1, 2, 3, 4});
    h.m.esuel = blmesh::heap(std::vector<int>{0, 0, 0, 0});
    h.m.coltet = blmesh::heap(std::vector<int>{1});
    // The positive fourth word now names tetrahedron 1 in place of wall triangle 1, and the fourth
    // neighbour word says which of its local faces carries the front face.
    h.t.bfabo.data()[3] = 1, h.t.levoi.data()[3] = 4;
    h.coltyp[1] = type;
    const std::string out = h.run();
    EXPECT_EQ(capture::has(out, "  ## ERROR: CHKITF: WRONG TET COLOR FOR FACE "), type != 2) << out;
    EXPECT_EQ(capture::has(out, "  ## ERROR CATCHED BY CHKITF (BLOCKING) blbody"), type != 2) << out;
    std::filesystem::remove("debug.meshb");
  }
}

TEST(BodyNormals, OneNormalPerPointAtTheLayerHeight) {
  Hinge h(180);  // flat: every normal the face normal, into the mesh
  // Layer 2 keeps 0.05 and layer 3 gets 0.03, so asking for layer 5 of 3 must give 0.03; a height
  // taken from any other layer would differ.
  h.hlay[0] = 0.01, h.hlay[2] = 0.03;  // layers 1 and 3 (one-based view)
  const std::string out = h.run(5);  // beyond the last layer: its height
  EXPECT_TRUE(capture::has(out, "         4 vertex          2 triangles          0 neg. visibility point          4 normals          0 multi-normals")) << out;
  EXPECT_EQ(h.t.nplay, 4);
  EXPECT_EQ(h.t.nlnor, 4);
  for (int n = 1; n <= 4; ++n) {
    const double* v = h.t.vnor.data() + 3 * (n - 1);
    EXPECT_NEAR(v[2], -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(h.t.hnor.data()[n - 1], 0.03);
    EXPECT_DOUBLE_EQ(h.t.wnor.data()[n - 1], 1.0);
    EXPECT_EQ(h.t.lnor.data()[6 * (n - 1) + lnorw::kind - 1], 0);
  }
  for (int k = 0; k < 6; ++k) EXPECT_GT(h.t.lfanor.data()[k], 0);
  // a negative layer changes nothing
  const int before = h.t.nlnor;
  // This second run uses tables that are already filled, so an unchanged nlnor shows that the call
  // gives up before it resets or adds normals.
  EXPECT_TRUE(capture::has(h.run(-1), "  ## ERROR: AM_BLBODY: INVALID LAYER NUMBER ")) ;
  EXPECT_EQ(h.t.nlnor, before);
}

// With normal updates switched off, a point of layer 2 that has a parent takes the direction from
// parent to point instead of the face normal.
TEST(BodyNormals, LaterLayersContinueTheParentDirection) {
  Hinge h(180);
  h.t.iparent.data()[2] = 1;  // point 3 came from point 1 (at 45 degrees)
  // Point 3 moves to (0, 1, -1) while its parent stays at the origin, so the expected unit
  // direction is (0, 0.7071, -0.7071). The face normal would have no such equal parts by chance of
  // the flat setup.
  h.m.coord[6] = 0.0, h.m.coord[7] = 1.0, h.m.coord[8] = -1.0;
  h.m.coord[3 * 0 + 1] = 0.0;
  at(h.iopt.data(), Iopt::bl_update_normals) = 0;
  h.run(2);
  // The normal is reached in two steps, mesh point to layer point through iplay, then the normal
  // word of that record. Zero means no normal, hence the assertion before it is used as an index.
  const int n = h.t.lplay.data()[kBlPlayLd * (h.t.iplay.data()[2] - 1) + lplayw::normal - 1];
  ASSERT_GT(n, 0);
  const double* v = h.t.vnor.data() + 3 * (n - 1);
  EXPECT_NEAR(v[0], 0.0, 1e-12);
  EXPECT_NEAR(v[1], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(v[2], -std::sqrt(0.5), 1e-12);
}

// The edge runs along y and p is (1, 0, 0); the mirror changes the sign of x alone, so the plane
// is x = 0. Each call doubles the list, which has room for four directions.
TEST(BodyNormals, MirrorsThroughASymmetryPlane) {
  std::vector<double> x = {0, 0, 0, 0, 1, 0};
  std::vector<double> dirs(3 * 4, 0.0);
  const double s = 1 / std::sqrt(3.0);
  dirs[0] = dirs[1] = dirs[2] = s;
  const double p[3] = {1, 0, 0};
  const int edge[2] = {1, 2};
  int n = 1;
  addsymnor0_(0, 3, Cols<const double>(x.data(), 3), edge, p, 4, n, dirs.data());
  ASSERT_EQ(n, 2);
  EXPECT_NEAR(dirs[3], -s, 1e-12);
  EXPECT_NEAR(dirs[4], s, 1e-12);
  EXPECT_NEAR(dirs[5], s, 1e-12);
  // The two directions are already mirror images of each other, yet the count goes from 2 to 4:
  // duplicates are not merged.
  addsymnor0_(0, 3, Cols<const double>(x.data(), 3), edge, p, 4, n, dirs.data());
  EXPECT_EQ(n, 4);
  const auto [out, code] =
      capture::captured([&] { addsymnor0_(0, 3, Cols<const double>(x.data(), 3), edge, p, 4, n, dirs.data()); });
  // Doubling 4 would need 8 places where only 4 exist, so the routine stops with exit code 13
  // before writing past dirs.
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: ADDSYMNOR0: INCREASE MNOR ")) << out;
  EXPECT_TRUE(capture::has(out, "  RECOMPILATION NEEDED ")) << out;
}

TEST(BodyNormals, PointsOnSymmetryPlanesKeepTheirNormalInThem) {
  // The unit cube of 2^3 cells: the wall z = 0 (reference 5), tilted by lifting its centre, so that
  // the face normals are not all vertical; x = 0 (reference 1) and y = 0 (reference 3) are planes.
  msh m;
  blmesh::fill(m, fixtures::patch::structured_cube(2), 6, 3);
  m.coord[3 * (fixtures::patch::PatchMesh::node(2, 1, 1, 0) - 1) + 2] = 0.2;
  // iblref is indexed by surface reference: 1 and 3 hold -1 for the planes, 5 holds 1 for the
  // wall, and the remaining sides hold 0.
  std::vector<int> iblref = {-1, 0, -1, 0, 1, 0}, coltyp(12, 0), iopt(501, 0);
  std::vector<double> hlay(101, 0.01);
  BlTables t;
  t.allocate(m.nface, m.npoin, m.nface);
  am_blprep_(m, t, Vec1<const int>(iblref.data()), 6, 1, Vec1<const int>(coltyp.data() + 1), 0);
  // The wall has 2 x 2 cells of two triangles, which makes 8 faces over 9 points.
  ASSERT_EQ(t.nfabo, 8);
  capture::output_of([&] {
    am_blbody_(m, Vec1<const int>(iopt.data()), t, Vec1<const int>(iblref.data()), 6, 1, 3,
               Vec1<const double>(hlay.data()), Vec1<const int>(coltyp.data() + 1));
  });
  EXPECT_EQ(t.nlnor, 9);
  for (int i = 1; i <= t.nplay; ++i) {
    const int p = t.lplay.data()[kBlPlayLd * (i - 1)], n = t.lplay.data()[kBlPlayLd * (i - 1) + 3];
    ASSERT_GT(n, 0);
    const double* x = m.coord + 3 * (p - 1);
    const double* v = t.vnor.data() + 3 * (n - 1);
    const int kind = t.lnor.data()[6 * (n - 1)], ref = t.lnor.data()[6 * (n - 1) + 1];
    const int planes = (x[0] == 0) + (x[1] == 0);
    // Kind 0 is a free normal, 2 a normal held in one plane and 1 a normal on the line of two
    // planes. Points on x = 1 or y = 1 count as free, because those sides have code 0.
    EXPECT_EQ(kind, planes == 0 ? 0 : planes == 1 ? 2 : 1) << p;
    if (planes == 1) {
      EXPECT_EQ(ref, x[0] == 0 ? 1 : 3);
    }
    if (x[0] == 0) {
      EXPECT_NEAR(v[0], 0.0, 1e-9) << p;
    }
    if (x[1] == 0) {
      EXPECT_NEAR(v[1], 0.0, 1e-9) << p;
    }
    EXPECT_GT(v[2], 0.5) << p;  // into the cube
  }
}

TEST(BodyNormals, HeightCorrectionOverInclinedFaces) {
  const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
  std::vector<double> fabnor = {s60, 0, c60, -s60, 0, c60, 0, 0, -1};  // two at 60 degrees, one away
  std::vector<int> flags = {1, 1, 1}, list = {1, 2, 3};
  const double n[3] = {0, 0, 1};
  double h = 0;
  int ierr = -1;
  corsiz0_(Cols<const double>(fabnor.data(), 3), Vec1<const int>(flags.data()), 7, 3, list.data(), n, 0.1, h, ierr);
  EXPECT_EQ(ierr, 0);
  // A face inclined at 60 degrees needs 0.1 / cos 60 = 0.2 along n to keep a height of 0.1 above
  // it. The third face looks away from n and does not spoil the result.
  EXPECT_NEAR(h, 0.2, 1e-12);
  const std::vector<int> away = {3};
  const std::string out = capture::output_of([&] {
    corsiz0_(Cols<const double>(fabnor.data(), 3), Vec1<const int>(flags.data()), 7, 1, away.data(), n, 0.1, h, ierr);
  });
  EXPECT_EQ(ierr, 1);
  // h still held 0.2 from the first call, so this shows that a failed correction hands back the
  // uncorrected height.
  EXPECT_EQ(h, 0.1);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: SIZCOR: A SIZE CORRECTION FAILED (1)")) << out;
}

TEST(BodyNormals, PlaneSearchWithoutMirroring) {
  msh m;
  blmesh::fill(m, fixtures::patch::structured_cube(2), 6, 3);
  std::vector<int> iblref = {-1, 0, -1, 0, 1, 0}, coltyp(12, 0);
  BlTables t;
  t.allocate(m.nface, m.npoin, m.nface);
  am_blprep_(m, t, Vec1<const int>(iblref.data()), 6, 1, Vec1<const int>(coltyp.data() + 1), 0);
  const int corner = fixtures::patch::PatchMesh::node(2, 0, 0, 0), middle = fixtures::patch::PatchMesh::node(2, 1, 1, 0);
  // The results start at -1 so that the zeros expected for the middle point must have been written
  // by the call.
  int isym = -1, nsym = -1, refs[4], tris[4];
  double nors[12];
  am_symface_(Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4),
              Vec1<const int>(m.lfasu), 6, Vec1<const int>(iblref.data()), t, corner,
              t.fbase.data()[m.lpoib[corner - 1] - 1], isym, 4, nsym, refs, tris, nors);
  EXPECT_EQ(isym, 1);
  ASSERT_EQ(nsym, 2);
  for (int k = 0; k < 2; ++k) {
    const double* nk = nors + 3 * k;
    // The planes may come in either order, so the reference picks the component to test. The
    // absolute value leaves the sign of the normal open.
    EXPECT_NEAR(std::fabs(refs[k] == 1 ? nk[0] : nk[1]), 1.0, 1e-12);  // x = 0 or y = 0, into the cube
  }
  am_symface_(Cols<const double>(m.coord, 3), Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4),
              Vec1<const int>(m.lfasu), 6, Vec1<const int>(iblref.data()), t, middle,
              t.fbase.data()[m.lpoib[middle - 1] - 1], isym, 4, nsym, refs, tris, nors);
  EXPECT_EQ(isym, 0);
  EXPECT_EQ(nsym, 0);
}

TEST(BodyNormals, APointWithoutBaseFaceIsReportedAndSearchesNoPlane) {
  // The cube's wall z = 0 with the planes x = 0 and y = 0; the corner on both has lost its base face.
  msh m;
  blmesh::fill(m, fixtures::patch::structured_cube(2), 6, 3);
  std::vector<int> iblref = {-1, 0, -1, 0, 1, 0}, coltyp(12, 0), iopt(501, 0);
  std::vector<double> hlay(101, 0.01);
  BlTables t;
  t.allocate(m.nface, m.npoin, m.nface);
  am_blprep_(m, t, Vec1<const int>(iblref.data()), 6, 1, Vec1<const int>(coltyp.data() + 1), 0);
  const int corner = fixtures::patch::PatchMesh::node(2, 0, 0, 0);
  ASSERT_GT(m.lpoib[corner - 1], 0);
  // lpoib gives the one-based layer point of the corner. It is set by am_blprep_, so the base face
  // can only be cleared after that call.
  t.fbase.data()[m.lpoib[corner - 1] - 1] = 0;
  const std::string out = capture::output_of([&] {
    am_blbody_(m, Vec1<const int>(iopt.data()), t, Vec1<const int>(iblref.data()), 6, 1, 3,
               Vec1<const double>(hlay.data()), Vec1<const int>(coltyp.data() + 1));
  });
  EXPECT_EQ(capture::count_of(out, "  ## ERROR: INVALD FBASE FOR POINT "), 1) << out;
  // The point number is right-aligned in a field of 12 characters, so the padding depends on its
  // number of digits.
  EXPECT_TRUE(capture::has(out, "  ## ERROR: INVALD FBASE FOR POINT " + std::string(12 - std::to_string(corner).size(), ' ') +
                                    std::to_string(corner)))
      << out;
  EXPECT_EQ(t.nlnor, 9);  // every wall point still has its normal
  for (int i = 1; i <= t.nplay; ++i) {
    const int p = t.lplay.data()[kBlPlayLd * (i - 1)], n = t.lplay.data()[kBlPlayLd * (i - 1) + 3];
    ASSERT_GT(n, 0);
    const double* v = t.vnor.data() + 3 * (n - 1);
    // With its base face this corner would be on two planes and of kind 1; kind 0 shows that the
    // plane search was skipped for it. The wall is flat here, so its normal is still vertical.
    if (p == corner) {  // the face normal, on no plane
      EXPECT_EQ(t.lnor.data()[6 * (n - 1)], 0);
    }
    EXPECT_NEAR(v[2], 1.0, 1e-9) << p;
  }
}
