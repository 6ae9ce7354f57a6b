// The complete background reader: orders, renumbering and the topology it builds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "kernel/topo/am_inout_full.hpp"
#include "meshio/am_inout.hpp"
#include "support/fatal.hpp"

using readers::captured;

namespace {

// A unit cube cut into six tetrahedra around the diagonal (1, 7), with its twelve boundary
// triangles listed outward except the two of the bottom face.
struct Cube {
  // Vertices count from 1 in the connectivity, three coordinates each: vertex 1 is the origin and
  // vertex 7, at offset 18, is (1, 1, 1).
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  std::vector<std::array<int, 4>> tets = {{1, 2, 3, 7}, {1, 3, 4, 7}, {1, 4, 8, 7},
                                          {1, 8, 5, 7}, {1, 5, 6, 7}, {1, 6, 2, 7}};
  // The fourth number is the reference, 1 to 6, shared by the two triangles of one cube face. It
  // lets the test recognise the triangles after they have been reordered.
  std::vector<std::array<int, 4>> tris = {{1, 2, 3, 1}, {1, 3, 4, 1}, {5, 6, 7, 2}, {5, 7, 8, 2},
                                          {1, 2, 6, 3}, {1, 6, 5, 3}, {4, 7, 3, 4}, {4, 8, 7, 4},
                                          {1, 8, 4, 5}, {1, 5, 8, 5}, {2, 3, 7, 6}, {2, 7, 6, 6}};
};

// Six times the signed volume of (a, b, c, d). It is positive when d lies on the side that the
// normal (b - a) x (c - a) points to: the origin with the three unit points in order gives 1.
double det(const double* a, const double* b, const double* c, const double* d) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k], w[k] = d[k] - a[k];
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

void write_cube(const std::string& name, const Cube& c) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 3);
  // A failed assertion in this helper only leaves the helper, so the calling test would go on
  // without a complete file.
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, 8);
  for (int i = 0; i < 8; ++i) GmfSetLin(h, GmfVertices, c.coord[3 * i], c.coord[3 * i + 1], c.coord[3 * i + 2], 0);
  GmfSetKwd(h, GmfTetrahedra, (std::int64_t)c.tets.size());
  for (const auto& t : c.tets) GmfSetLin(h, GmfTetrahedra, t[0], t[1], t[2], t[3], 1);
  GmfSetKwd(h, GmfTriangles, (std::int64_t)c.tris.size());
  for (const auto& t : c.tris) GmfSetLin(h, GmfTriangles, t[0], t[1], t[2], t[3]);
  GmfCloseMesh(h);
}

}  // namespace

TEST(FullBackground, CanonicalOrders) {
  // The tetrahedra a and b differ by one swap of 5 and 7, so they have opposite orientations and
  // must not end up equal. The smallest vertex goes first and the largest last, and the middle
  // pair carries the orientation: 7 5 for a, 5 7 for b. The triangles t and u are rotations of one
  // another and do end up equal.
  int a[4] = {7, 3, 9, 5}, b[4] = {5, 3, 9, 7}, t[3] = {8, 2, 5}, u[3] = {5, 8, 2};
  gmf_canonical_tet(a);
  gmf_canonical_tet(b);
  gmf_rotate_triangle(t);
  gmf_rotate_triangle(u);
  EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{3, 7, 5, 9}));
  EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{3, 5, 7, 9}));
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(std::vector<int>(u, u + 3), (std::vector<int>{2, 5, 8}));
}

TEST(FullBackground, CubeIsReadWithAConsistentTopology) {
  Cube c;
  write_cube("fullcube.meshb", c);
  const int nv = 8, nt = 6, nf = 12;
  std::vector<double> coord(3 * nv);
  // lpoin receives the new number of each file vertex; the coordinates of file vertex k + 1 are
  // later looked up at position lpoin[k].
  std::vector<int> lpoin(nv), intmat(4 * nt), esuel(4 * nt), bface(4 * nf), fsufa(4 * nf), lfasu(nf);
  int status = -1;
  const std::string out = captured([&] {
    // The name comes without an extension and the reader finds the .meshb file itself, as the
    // OPENED line shows.
    gmfreadmeshfull_("fullcube", 3, nv, nt, nf, {coord.data(), 3}, Vec1<int>(lpoin.data()), {intmat.data(), 4},
                     {esuel.data(), 4}, {bface.data(), 4}, {fsufa.data(), 4}, Vec1<int>(lfasu.data()), status);
  });
  ASSERT_EQ(status, 1) << out;
  EXPECT_NE(out.find("  %% fullcube.meshb OPENED\n"), std::string::npos);
  EXPECT_NE(out.find("  ## INFO: VARDO.A: "), std::string::npos);  // the inward triangles were turned
  // The renumbering moved every coordinate with its vertex.
  for (int k = 0; k < nv; ++k)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(coord[3 * std::size_t(lpoin[k] - 1) + j], c.coord[3 * std::size_t(k) + j]);
  // Tetrahedra: positive volume, increasing first vertex, smallest vertex first.
  for (int e = 0; e < nt; ++e) {
    const int* v = &intmat[4 * e];
    EXPECT_GT(det(&coord[3 * (v[0] - 1)], &coord[3 * (v[1] - 1)], &coord[3 * (v[2] - 1)], &coord[3 * (v[3] - 1)]), 0);
    EXPECT_LT(v[0], std::min({v[1], v[2], v[3]}));
    if (e > 0) {
      // Equal first vertices are allowed, since several tetrahedra share their smallest vertex.
      EXPECT_LE(intmat[4 * (e - 1)], v[0]);
    }
  }
  // Neighbours are symmetric; every boundary face names its triangle, whose owner is the tetrahedron.
  int nb = 0;
  for (int e = 1; e <= nt; ++e) {
    for (int j = 1; j <= 4; ++j) {
      // The sign tells what lies across a face: a positive entry is the neighbouring tetrahedron,
      // a negative one is minus the number of the boundary triangle. Zero would be a face that is
      // neither.
      const int w = esuel[4 * (e - 1) + (j - 1)];
      ASSERT_NE(w, 0);
      if (w > 0) {
        bool back = false;
        for (int q = 0; q < 4; ++q) back |= esuel[4 * (w - 1) + q] == e;
        EXPECT_TRUE(back);
      } else {
        ++nb;
        // For w = -3 the triangle is number 3, whose entries start at offset 8, so its owner is
        // read at offset 11.
        EXPECT_EQ(bface[4 * (-w - 1) + 3], e);
      }
    }
  }
  // Six tetrahedra have 24 faces: 12 on the boundary, and 6 inner ones seen from both sides.
  EXPECT_EQ(nb, nf);
  // Triangles: each face outward (the owner's fourth vertex behind it), references kept, two
  // neighbours per edge of the closed surface, symmetric.
  std::vector<int> refs(lfasu);
  // The reader may change the order of the triangles, so the references are compared as a sorted
  // list, two for each cube face.
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(refs, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
  for (int f = 1; f <= nf; ++f) {
    const int* t = &bface[4 * (f - 1)];
    const int* tet = &intmat[4 * (t[3] - 1)];
    // The owner's vertex that is not on the triangle lies inside the cube. With an outward normal
    // it is behind the triangle, hence the negative determinant below.
    int opp = 0;
    for (int q = 0; q < 4; ++q)
      if (tet[q] != t[0] && tet[q] != t[1] && tet[q] != t[2]) opp = tet[q];
    EXPECT_LT(det(&coord[3 * (t[0] - 1)], &coord[3 * (t[1] - 1)], &coord[3 * (t[2] - 1)], &coord[3 * (opp - 1)]), 0);
    for (int k = 0; k < 3; ++k) {
      const int g = fsufa[4 * (f - 1) + k];
      ASSERT_GT(g, 0);
      bool back = false;
      for (int q = 0; q < 3; ++q) back |= fsufa[4 * (g - 1) + q] == f;
      EXPECT_TRUE(back);
    }
  }
}

TEST(FullBackground, CountMismatchAndMissingFile) {
  Cube c;
  write_cube("fullcube2.mesh", c);
  std::vector<double> coord(24);
  // The -7 is a marker: if it is still there after the call, the reader stopped before it touched
  // the triangles.
  std::vector<int> lpoin(8), intmat(24), esuel(24), bface(48, -7), fsufa(48), lfasu(12);
  int status = -1;
  const std::string out = captured([&] {
    // The caller announces 11 triangles for a file with 12. The counts size the caller's arrays,
    // so a difference has to end the read before any data is stored.
    gmfreadmeshfull_("fullcube2.mesh", 3, 8, 6, 11, {coord.data(), 3}, Vec1<int>(lpoin.data()), {intmat.data(), 4},
                     {esuel.data(), 4}, {bface.data(), 4}, {fsufa.data(), 4}, Vec1<int>(lfasu.data()), status);
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("  ## ERROR: GMFREADMESH: WRONG NUMBER OF TRIANGLE 12 11\n"), std::string::npos);
  EXPECT_EQ(bface[0], -7);  // nothing read
  testing::internal::CaptureStderr();
  gmfreadmeshfull_("no_such_mesh", 3, 8, 6, 12, {coord.data(), 3}, Vec1<int>(lpoin.data()), {intmat.data(), 4},
                   {esuel.data(), 4}, {bface.data(), 4}, {fsufa.data(), 4}, Vec1<int>(lfasu.data()), status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "  ## ERROR: MESH DATA FILE no_such_mesh.mesh[b] NOT FOUND ! \n");
  EXPECT_EQ(status, 0);
}

namespace {

// The last value of each row is the reference. Vertex rows hold doubles, so theirs is cast back to
// an integer.
void write_part(const std::string& name, const std::vector<std::array<double, 4>>& verts,
                const std::vector<std::array<int, 5>>& tets, const std::vector<std::array<int, 4>>& tris) {
  const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, (std::int64_t)verts.size());
  for (const auto& v : verts) GmfSetLin(h, GmfVertices, v[0], v[1], v[2], int(v[3]));
  GmfSetKwd(h, GmfTetrahedra, (std::int64_t)tets.size());
  for (const auto& t : tets) GmfSetLin(h, GmfTetrahedra, t[0], t[1], t[2], t[3], t[4]);
  GmfSetKwd(h, GmfTriangles, (std::int64_t)tris.size());
  for (const auto& t : tris) GmfSetLin(h, GmfTriangles, t[0], t[1], t[2], t[3]);
  GmfCloseMesh(h);
}

}  // namespace

TEST(BoundaryLayerMerge, InterfaceVerticesAreShared) {
  // mergblmesh_ takes no file name; it looks for the two parts under fixed names, so they are
  // written in a directory of this test.
  readers::InDir here("bl_merge");
  ASSERT_TRUE(here.ok());
  // Layer part: one tetrahedron below the interface triangle (1, 2, 3).
  write_part("blmesh.part1.meshb", {{0, 0, 0, 11}, {1, 0, 0, 12}, {0, 1, 0, 13}, {0, 0, -1, 14}}, {{1, 2, 4, 3, 5}},
             {{1, 2, 3, 10000}, {1, 2, 4, 1}, {2, 3, 4, 1}, {3, 1, 4, 1}});
  // The rest: its vertices 2, 3, 4 are the first part's 11, 12, 13 (by reference); vertex 1 is new.
  write_part("blmesh.part2.o.meshb", {{0, 0, 1, 0}, {0, 0, 0, 11}, {1, 0, 0, 12}, {0, 1, 0, 13}}, {{2, 3, 4, 1, 0}},
             {{2, 3, 4, 10000}, {2, 3, 1, 2}, {3, 4, 1, 2}, {4, 2, 1, 2}});
  std::vector<double> coord(3 * 10);
  std::vector<int> labels(10, -1), tets(4 * 4), tref(4), tris(4 * 10), fref(10);
  int nv = 0, nt = 0, nf = 0, status = -1;
  const std::string out = captured([&] {
    mergblmesh_(3, 10, 4, 10, nv, nt, nf, {coord.data(), 3}, Vec1<int>(labels.data()), {tets.data(), 4},
                Vec1<int>(tref.data()), {tris.data(), 4}, Vec1<int>(fref.data()), status);
  });
  ASSERT_EQ(status, 1) << out;
  EXPECT_NE(out.find("  number of interface points : 3 \n"), std::string::npos);
  // Four vertices from each part less the three shared ones leave five.
  EXPECT_EQ(nv, 5);
  EXPECT_EQ(nt, 2);
  EXPECT_EQ(nf, 6);  // the interface triangles of both parts dropped
  // The second part's tetrahedron (2, 3, 4, 1) is renumbered through 2 to 1, 3 to 2, 4 to 3 and 1
  // to 5, which gives (1, 2, 3, 5).
  EXPECT_EQ(std::vector<int>(tets.begin() + 4, tets.begin() + 8), (std::vector<int>{1, 2, 3, 5}));
  EXPECT_EQ(tref[0], 5);
  EXPECT_EQ(tref[1], 0);
  // Offset 14 is the z coordinate of vertex 5: 3 * 4 + 2.
  EXPECT_EQ(coord[14], 1.0);  // the new vertex is the fifth
  // Vertex 1 had reference 11 in its file. That number only served to match the interface and
  // comes out as 0.
  EXPECT_EQ(labels[0], 0);

  // Capacities too small stop the run.
  testing::internal::CaptureStdout();
  try {
    // A capacity of 7 is refused although the merged mesh has only 5 vertices: the two parts bring
    // 4 + 4 = 8 before the shared ones are joined, and the arrays must have room for that.
    mergblmesh_(3, 7, 4, 10, nv, nt, nf, {coord.data(), 3}, Vec1<int>(labels.data()), {tets.data(), 4},
                Vec1<int>(tref.data()), {tris.data(), 4}, Vec1<int>(fref.data()), status);
    ADD_FAILURE() << "no stop";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: MERGBLMESH: INCREASE MPOIN 7 \n"), std::string::npos);
}
