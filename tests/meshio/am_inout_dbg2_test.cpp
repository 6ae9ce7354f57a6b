// The boundary, patch, cavity and construction dumps: each file reads back in the numbering and
// with the lines its caller relies on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "meshio/am_inout_dbg2.hpp"

using readers::captured;
using readers::read_kwd;

namespace {

// Two tetrahedra (1, 2, 3, 4) and (5, 3, 2, 4) with six boundary triangles; the boundary points
// number the vertices backwards (point k is vertex 6 - k), so a writer that forgets the
// translation is caught.
struct Surf {
  // All five vertices lie on the boundary, so npoin and nbp agree in value, although they count
  // different numberings.
  int npoin = 5, nface = 6, nbp = 5;
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  std::vector<int> bface = {1, 3, 2, 0, 1, 2, 4, 0, 1, 4, 3, 0, 2, 3, 5, 0, 2, 5, 4, 0, 3, 4, 5, 0};
  std::vector<int> lfasu = {1, 1, 2, 3, 3, 3};
  // Distinct from every vertex and surface number, so a reference taken from the wrong array shows
  // up.
  std::vector<int> vref = {11, 12, 13, 14, 15};
  // Rows: vertex, -, -, type, line or surface number, -; point 1 (vertex 5) is a corner.
  std::vector<int> bconi = {5, 0, 0, 0, 9, 0, 4, 0, 0, 1, 4, 0, 3, 0, 0, 2, 6, 0, 2, 0, 0, 2, 7, 0, 1, 0, 0, 2, 8, 0};
  // The normal of boundary point k is (k, 0, 1). Its x component therefore tells which boundary
  // point a normal in a file came from.
  std::vector<double> bconr;
  // Leads from vertex to boundary point, while the first entry of a bconi row leads back. Vertex 2
  // gives point 4, and row 4 of bconi begins with 2.
  std::vector<int> lpoib = {5, 4, 3, 2, 1};
  Surf() {
    for (int k = 1; k <= 5; ++k) bconr.insert(bconr.end(), {0, 0, double(k), 0, 1});
  }
  Cols<const double> xyz() const { return Cols<const double>(coord.data(), 3); }
  Cols<const int> tris() const { return Cols<const int>(bface.data(), 4); }
  Vec1<const int> refs() const { return Vec1<const int>(lfasu.data()); }
  Cols<const int> bi() const { return Cols<const int>(bconi.data(), 6); }
  Cols<const double> br() const { return Cols<const double>(bconr.data(), 5); }
  Vec1<const int> lp() const { return Vec1<const int>(lpoib.data()); }
};

// Returns the first four numbers of a file line. It also serves edges, which fill three numbers
// and are expected to show 0 in the fourth place.
std::vector<int> tri_line(const readers::Kwd& k, std::size_t i) {
  return {int(k.ints[i][0]), int(k.ints[i][1]), int(k.ints[i][2]), int(k.ints[i][3])};
}

}  // namespace

TEST(BoundaryDumps, SurfaceAndPatchAreInBoundaryPointNumbering) {
  readers::InDir dir("dbg2_surf");
  ASSERT_TRUE(dir.ok());
  const Surf s;
  bool ok1 = false, ok2 = false;
  const std::string out = captured([&] {
    ok1 = gmfwrtsurf_("d_cad.meshb", 0, s.nbp, s.nface, s.bi(), s.lp(), s.xyz(), s.tris(), s.refs(), 0, 0, 0);
    ok2 = gmfwrtisurf_("patch.meshb", 3, s.nbp, s.nface, s.bi(), s.lp(), s.xyz(), Vec1<const int>(s.vref.data()),
                       s.tris(), s.refs(), 3);
  });
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
  EXPECT_EQ(out.find("d_cad"), std::string::npos) << "the surface writer prints no header";
  EXPECT_NE(out.find("  % dumping surf mesh :  patch.meshb Mesh ndimn=3, mpoin=5 surf=3\n"), std::string::npos) << out;
  const auto v = read_kwd("d_cad.meshb", GmfVertices);
  ASSERT_EQ(v.count, 5);
  EXPECT_DOUBLE_EQ(v.reals[0][0], 1.0);  // point 1 is vertex 5 at (1, 1, 1)
  EXPECT_DOUBLE_EQ(v.reals[4][0], 0.0);
  const int wantRef[5] = {0, 4, 6, 7, 8};  // the corner takes 0, the others their number
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(v.ints[k][0], wantRef[k]) << k;
  const auto t = read_kwd("d_cad.meshb", GmfTriangles);
  ASSERT_EQ(t.count, 6);
  // Vertices 2, 3 and 5 become points 4, 3 and 1, and the surface number 3 follows unchanged.
  EXPECT_EQ(tri_line(t, 3), (std::vector<int>{4, 3, 1, 3}));  // (2, 3, 5) through lpoib
  // The patch: the three triangles of surface 3 only, vertices with their vertex references.
  const auto pv = read_kwd("patch.meshb", GmfVertices);
  ASSERT_EQ(pv.count, 5);
  // Point 1 is vertex 5, so its reference comes from vref[4], which is 15, and not from vref[0].
  EXPECT_EQ(pv.ints[0][0], 15);
  EXPECT_EQ(pv.ints[4][0], 11);
  const auto pt = read_kwd("patch.meshb", GmfTriangles);
  ASSERT_EQ(pt.count, 3);
  // The third triangle of surface 3 is triangle 6, (3, 4, 5), which turns into (3, 2, 1).
  EXPECT_EQ(tri_line(pt, 2), (std::vector<int>{3, 2, 1, 3}));
}

// A triangle outside the selection stays in the file as a line of zeros, so line numbers keep
// matching triangle numbers.
TEST(BoundaryDumps, CavitiesKeepOneLinePerTriangle) {
  readers::InDir dir("dbg2_cav");
  ASSERT_TRUE(dir.ok());
  const Surf s;
  const std::vector<int> marks = {7, 0, 7, 7, 0, 7};  // triangles 1, 3, 4 and 6 stamped with 7
  const Vec1<const int> tm(marks.data());
  // Surface numbers compared with the triangle references. Triangle 3 is stamped but lies on
  // surface 2, so it becomes a line of zeros in this dump.
  const int lines[2] = {1, 3};
  captured([&] {
    // The last argument picks one surface, and 0 stands for all of them. The 7 before the marks is
    // the stamp that a triangle must carry to belong to the cavity.
    gmfwrtisurfcav_("all.meshb", 3, s.npoin, 2, s.nbp, s.nface, s.bi(), s.br(), 0, s.xyz(), s.tris(), s.refs(), 7,
                    tm, 0);
    gmfwrtisurfcav_("s3.meshb", 3, s.npoin, 2, s.nbp, s.nface, s.bi(), s.br(), 0, s.xyz(), s.tris(), s.refs(), 7, tm,
                    3);
    gmfwrtilinecav_("line.meshb", 3, s.npoin, 2, s.nbp, s.nface, s.bi(), s.br(), 0, s.xyz(), s.tris(), s.refs(), 7,
                    tm, 2, Vec1<const int>(lines));
    gmfwrtilinecav_("none.meshb", 3, s.npoin, 2, s.nbp, s.nface, s.bi(), s.br(), 0, s.xyz(), s.tris(), s.refs(), 7,
                    tm, 0, Vec1<const int>(lines));
  });
  // Reference of each file line, -1 for a line of zeros.
  auto refs_of = [](const std::string& f) {
    const auto t = read_kwd(f, GmfTriangles);
    std::vector<int> r;
    for (std::size_t i = 0; i < t.ints.size(); ++i) r.push_back(t.ints[i][0] == 0 ? -1 : int(t.ints[i][3]));
    return r;
  };
  // A stamped triangle gets 10000 plus its surface number, so triangle 3 on surface 2 reads 10002.
  EXPECT_EQ(refs_of("all.meshb"), (std::vector<int>{10001, -1, 10002, 10003, -1, 10003}));
  EXPECT_EQ(refs_of("s3.meshb"), (std::vector<int>{-1, -1, -1, 10003, -1, 10003}));
  // Triangles 2 and 5 lie on the listed surfaces 1 and 3 without a stamp. Here they are written
  // with their plain reference, where the dumps above blank them.
  EXPECT_EQ(refs_of("line.meshb"), (std::vector<int>{10001, 1, -1, 10003, 3, 10003}));
  EXPECT_EQ(refs_of("none.meshb"), (std::vector<int>(6, -1)));
  EXPECT_EQ(read_kwd("all.meshb", GmfVertices).count, 5);
  const auto c = read_kwd("all.meshb", GmfCorners);
  ASSERT_EQ(c.count, 1);
  // The vertex number passed right after the vertex count is marked as the corner.
  EXPECT_EQ(c.ints[0][0], 2);
  // Boundary point k's normal sits at its vertex.
  const auto nav = read_kwd("all.meshb", GmfNormalAtVertices), nr = read_kwd("all.meshb", GmfNormals);
  ASSERT_EQ(nav.count, 5);
  ASSERT_EQ(nr.count, 5);
  EXPECT_EQ(nav.ints[0][0], 1);
  EXPECT_EQ(nav.ints[0][1], 5);
  EXPECT_DOUBLE_EQ(nr.reals[1][0], 2.0);
}

TEST(BoundaryDumps, ListedCavityIsStampedAndPrinted) {
  readers::InDir dir("dbg2_cav2");
  ASSERT_TRUE(dir.ok());
  const Surf s;
  // The writer raises the stamp before it marks, so the old value 4 in these arrays no longer
  // means membership.
  std::vector<int> tmarks(6, 4), vmarks(5, 4);  // marks equal to the old stamp do not count
  int stamp = 4;
  // Only the first entry selects a triangle. A negated number is not read as its absolute value,
  // and a number beyond the mesh must not be used as an index.
  const int list[3] = {4, -2, 9};  // a live triangle, a negated one and one beyond the mesh
  bool ok = false;
  const std::string out = captured([&] {
    ok = gmfwrtisurfcav2_("cav2.meshb", 3, s.npoin, 1, 0, s.nface, 0, s.br(), s.lp(), s.xyz(), s.tris(), s.refs(),
                          stamp, Vec1<int>(tmarks.data()), Vec1<int>(vmarks.data()), 3, Vec1<const int>(list));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(stamp, 5);
  EXPECT_NE(out.find("  % dumping surf mesh :  cav2.meshb Mesh ndimn=3, npoin=5 nfsup=3\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" cavity =  4  -2  9 \n"), std::string::npos) << out;
  EXPECT_NE(out.find(" cavity triangle bface 2 3 5 3 \n"), std::string::npos) << out;
  EXPECT_EQ(tmarks, (std::vector<int>{4, 4, 4, 5, 4, 4}));
  // Vertices 2, 3 and 5 are those of triangle 4. The rest keep the old stamp.
  EXPECT_EQ(vmarks, (std::vector<int>{4, 5, 5, 4, 5}));
  const auto t = read_kwd("cav2.meshb", GmfTriangles);
  ASSERT_EQ(t.count, 6);
  EXPECT_EQ(tri_line(t, 3), (std::vector<int>{2, 3, 5, 3}));
  EXPECT_EQ(tri_line(t, 0), (std::vector<int>{0, 0, 0, 0}));
  // Normals: stamped vertices 2, 3, 5, then the vertex 1 (boundary points 4, 3, 1, 5).
  const auto nav = read_kwd("cav2.meshb", GmfNormalAtVertices), nr = read_kwd("cav2.meshb", GmfNormals);
  ASSERT_EQ(nav.count, 4);
  ASSERT_EQ(nr.count, 4);
  // Each boundary point is lpoib of its vertex, for instance 4 for vertex 2. Vertex 1 is not part
  // of triangle 4 and comes last, as the separately passed vertex.
  const int wantV[4] = {2, 3, 5, 1}, wantBp[4] = {4, 3, 1, 5};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(nav.ints[k][0], int(k) + 1);
    EXPECT_EQ(nav.ints[k][1], wantV[k]);
    EXPECT_DOUBLE_EQ(nr.reals[k][0], double(wantBp[k]));
  }
}

TEST(BoundaryDumps, ConstructionLinesAndBox) {
  readers::InDir dir("dbg2_lines");
  ASSERT_TRUE(dir.ok());
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, d[3] = {0, 0, 1};
  std::vector<double> box;
  // Corner k has x = k, so a swapped order of the eight corners would change the coordinates read
  // back.
  for (int k = 0; k < 8; ++k) box.insert(box.end(), {double(k), 0, 0});
  ASSERT_TRUE(gmfwrtdlin_("dlin.mesh", a, b, c, d));
  ASSERT_TRUE(gmfwrtboxtri_("box.meshb", 0, box.data(), a, b, c));
  EXPECT_EQ(read_kwd("dlin.mesh", GmfVertices).ver, 2);
  const auto e = read_kwd("dlin.mesh", GmfEdges);
  ASSERT_EQ(e.count, 2);
  EXPECT_EQ(tri_line(e, 0), (std::vector<int>{2, 3, 0, 0}));
  EXPECT_EQ(tri_line(e, 1), (std::vector<int>{1, 4, 1, 0}));
  EXPECT_EQ(read_kwd("dlin.mesh", GmfCorners).ints[0][0], 4);
  const auto v = read_kwd("box.meshb", GmfVertices);
  // Eight box corners with reference 0 come first, then the three triangle points with reference
  // 1, which is why the triangle uses vertices 9, 10 and 11.
  ASSERT_EQ(v.count, 11);
  EXPECT_EQ(v.ver, 2);
  EXPECT_DOUBLE_EQ(v.reals[7][0], 7.0);
  EXPECT_EQ(v.ints[7][0], 0);
  EXPECT_EQ(v.ints[8][0], 1);
  EXPECT_EQ(tri_line(read_kwd("box.meshb", GmfTriangles), 0), (std::vector<int>{9, 10, 11, 1}));
  const auto q = read_kwd("box.meshb", GmfQuadrilaterals);
  ASSERT_EQ(q.count, 6);
  EXPECT_EQ(q.ints[4][0], 3);
  EXPECT_EQ(q.ints[4][3], 4);
  EXPECT_EQ(q.ints[5][4], 2);
}

TEST(BoundaryDumps, UncreatableFileReturnsFalseWithTheLines) {
  const Surf s;
  std::vector<int> marks(6, 0), vmarks(5, 0);
  int stamp = 0;
  const double p[3] = {0, 0, 0};
  const std::vector<double> box(24, 0.0);
  const int list[1] = {1};
  // One row per writer, each reduced to a call that takes a file name. The arguments otherwise
  // describe a valid dump, so the failure can come just from the path.
  const std::vector<std::pair<const char*, std::function<bool(const char*)>>> writers = {
      {"surf", [&](const char* n) {
         return gmfwrtsurf_(n, 0, s.nbp, s.nface, s.bi(), s.lp(), s.xyz(), s.tris(), s.refs(), 0, 0, 0);
       }},
      {"isurf", [&](const char* n) {
         return gmfwrtisurf_(n, 3, s.nbp, s.nface, s.bi(), s.lp(), s.xyz(), Vec1<const int>(s.vref.data()), s.tris(),
                             s.refs(), 1);
       }},
      {"isurfcav", [&](const char* n) {
         return gmfwrtisurfcav_(n, 3, s.npoin, 1, s.nbp, s.nface, s.bi(), s.br(), 0, s.xyz(), s.tris(), s.refs(), 0,
                                Vec1<const int>(marks.data()), 0);
       }},
      {"ilinecav", [&](const char* n) {
         return gmfwrtilinecav_(n, 3, s.npoin, 1, s.nbp, s.nface, s.bi(), s.br(), 0, s.xyz(), s.tris(), s.refs(), 0,
                                Vec1<const int>(marks.data()), 1, Vec1<const int>(list));
       }},
      {"isurfcav2", [&](const char* n) {
         return gmfwrtisurfcav2_(n, 3, s.npoin, 1, 0, s.nface, 0, s.br(), s.lp(), s.xyz(), s.tris(), s.refs(), stamp,
                                 Vec1<int>(marks.data()), Vec1<int>(vmarks.data()), 1, Vec1<const int>(list));
       }},
      {"dlin", [&](const char* n) { return gmfwrtdlin_(n, p, p, p, p); }},
      {"boxtri", [&](const char* n) { return gmfwrtboxtri_(n, 0, box.data(), p, p, p); }},
  };
  for (const auto& [what, write] : writers) {
    bool ok = true;
    // The directory does not exist, so the file cannot be opened for writing.
    const std::string out = captured([&] { ok = write("no/such/dir/dump.meshb"); });
    EXPECT_FALSE(ok) << what;
    EXPECT_NE(out.find("  ## ERROR: CANNOT CREATE FILE \n"), std::string::npos) << what << ": " << out;
    EXPECT_EQ(out.find("dumping surf mesh"), std::string::npos) << what << ": the header follows the opening";
  }
  EXPECT_EQ(stamp, 0);  // a cavity dump that cannot open leaves the marks alone
}
