// The debug mesh writers: each file reads back with the keyword counts it declares.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "fixtures/readers.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"

using readers::captured;
using readers::has_kwd;
using readers::read_kwd;

namespace {

// Two tetrahedra sharing face (2, 3, 4), the second with a negated (deleted-marked) first vertex,
// six boundary triangles; coordinates have room for a next vertex slot (vertex 6).
struct Mesh {
  // Vertex 6 has coordinates but lies beyond npoin, so a writer given 5 vertices must not output
  // it unless it deliberately reads the next slot.
  int npoin = 5, nelem = 2, nface = 6;
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0.5, 0.5, 0.5};
  // The sign on the 5 marks the second tetrahedron as deleted while keeping its vertex number
  // recoverable.
  std::vector<int> intmat = {1, 2, 3, 4, -5, 3, 2, 4};
  std::vector<int> bface = {1, 3, 2, 0, 1, 2, 4, 0, 1, 4, 3, 0, 2, 3, 5, 0, 2, 5, 4, 0, 3, 4, 5, 0};
  std::vector<int> lfasu = {1, 1, 2, 3, 3, 3};
  std::vector<int> coltet = {7, 8};
  // Rows: vertex, -, -, type, line number, -.
  std::vector<int> bconi = {1, 0, 0, 0, 0, 0, 2, 0, 0, 1, 4, 0, 3, 0, 0, 1, 6, 0, 4, 0, 0, 2, 0, 0, 5, 0, 0, 2, 0, 0};
  std::vector<int> lpoib = {1, 2, 3, 4, 5};
  Cols<const double> xyz() const { return Cols<const double>(coord.data(), 3); }
  Cols<const int> tets() const { return Cols<const int>(intmat.data(), 4); }
  Cols<const int> tris() const { return Cols<const int>(bface.data(), 4); }
  Vec1<const int> refs() const { return Vec1<const int>(lfasu.data()); }
};

// A count of 0 is returned both for an empty keyword and for one that the file lacks, and -1 when
// there is no readable file. Tests that must tell the first two apart use has_kwd as well.
std::int64_t cnt(const std::string& f, int code) { return read_kwd(f, code).count; }

struct Expect {
  int code;
  std::int64_t count;
};

// Reports the file and keyword code with each mismatch, since many files go through the same line
// of code.
void check(const std::string& file, std::initializer_list<Expect> e) {
  for (const Expect& x : e) EXPECT_EQ(cnt(file, x.code), x.count) << file << " keyword " << x.code;
}

}  // namespace

TEST(DebugWriters, SurfaceAndBackgroundFamilyReadBack) {
  readers::InDir dir("dbg_surface");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  const double p[3] = {0.2, 0.2, -1}, q[3] = {0.2, 0.2, 0}, nv[3] = {0, 0, 1};
  // Only positive entries name a triangle, so four entries lead to two written triangles.
  const int list[4] = {0, 2, -1, 4};  // 0, a live triangle, a negative number, a live one
  const std::vector<int> vref = {1, 2, 3, 4, 5};
  const std::vector<double> vnor(15, 1.0);
  const int cor[2] = {3, 4};
  captured([&] {
    gmfwrtmshsurfref_("surfref.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs());
    gmfwrtmshsurf_("surf.mesh", 3, m.npoin, m.nface, m.xyz(), m.tris());
    gmfwrtmshsurfref2_("surfref2.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs(), 4);
    gmfwrtmshfrosurf_("frosurf.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs(), 4, Vec1<const int>(list));
    // Without listed vertices the Edges keyword has to be missing altogether, while Corners is
    // present and empty.
    gmfwrtmshbak_("bak0.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs(), p, 0, Vec1<const int>(cor));
    gmfwrtmshbak_("bak2.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs(), p, 2, Vec1<const int>(cor));
    gmfwrtmshvbak_("vbak.meshb", 3, m.npoin, m.nface, m.nelem, m.xyz(), m.tris(), m.refs(), m.tets(), p, 2,
                   Vec1<const int>(cor));
    gmfwrtmshedgbak_("edgbak.meshb", 3, m.npoin, 3, m.xyz(), m.tris(), m.refs(), p, q);
    gmfwrtmshbakfndnrm_("fndnrm.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs(), p, nv, q);
    gmfwrtmshbakfnd_("fnd.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs(), p, q);
    gmfwrtmshbak2_("bak2l.meshb", 3, m.npoin, m.nface, m.xyz(), m.tris(), 0, p, 2, Vec1<const int>(cor));
  });
  check("surfref.meshb", {{GmfVertices, 5}, {GmfTriangles, 6}});
  EXPECT_EQ(read_kwd("surfref.meshb", GmfTriangles).ints[3][3], 3);
  check("surf.mesh", {{GmfVertices, 5}, {GmfTriangles, 6}});
  check("surfref2.meshb", {{GmfTriangles, 6}, {GmfCorners, 1}});
  EXPECT_EQ(read_kwd("surfref2.meshb", GmfCorners).ints[0][0], 4);
  check("frosurf.meshb", {{GmfVertices, 5}, {GmfTriangles, 2}});
  // ncor = 0: no Edges, one required vertex, an empty Corners section.
  check("bak0.meshb", {{GmfVertices, 6}, {GmfTriangles, 6}, {GmfEdges, 0}, {GmfRequiredVertices, 1}});
  EXPECT_TRUE(has_kwd("bak0.meshb", GmfCorners));
  EXPECT_FALSE(has_kwd("bak0.meshb", GmfEdges));
  check("bak2.meshb", {{GmfEdges, 1}, {GmfCorners, 2}});
  EXPECT_EQ(read_kwd("bak2.meshb", GmfEdges).ints[0][2], 100);
  check("vbak.meshb", {{GmfVertices, 6}, {GmfTetrahedra, 2}, {GmfCorners, 2}});
  // The two points p and q are appended to the five mesh vertices, which keep their numbers.
  check("edgbak.meshb", {{GmfVertices, 7}, {GmfEdges, 4}, {GmfRequiredVertices, 2}});
  check("fndnrm.meshb", {{GmfVertices, 8}, {GmfRequiredVertices, 1}, {GmfCorners, 1}, {GmfEdges, 1}});
  const auto v = read_kwd("fndnrm.meshb", GmfVertices);
  // The appended points are p, q and p + n. The last has z = -1 + 1 = 0, which a writer that
  // stored the bare normal would miss, as it would give 1.
  EXPECT_DOUBLE_EQ(v.reals[7][2], 0.0);  // p + n
  check("fnd.meshb", {{GmfVertices, 7}, {GmfRequiredVertices, 1}, {GmfCorners, 2}});
  check("bak2l.meshb", {{GmfVertices, 6}, {GmfTriangles, 2}, {GmfRequiredVertices, 1}});
  EXPECT_EQ(read_kwd("bak2l.meshb", GmfTriangles).ints[1][3], 10000);
}

// Two calls share one stamp and one mark array. The second call must not count vertices that were
// marked by the first.
TEST(DebugWriters, StampedNormalsFollowTheSecondCall) {
  readers::InDir dir("dbg_blsurf");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  const std::vector<int> vref = {1, 2, 3, 4, 5};
  const std::vector<double> vnor(15, 1.0);
  std::vector<int> marks(5, 0);
  // Passed by reference and raised by each call, so it must survive between the two calls along
  // with the marks.
  int stamp = 0;
  std::vector<int> first = m.bface, second = m.bface;
  // A first vertex of 0 makes a triangle dead. Triangle 1 alone remains, so vertices 1, 2 and 3
  // are the ones that may get a normal.
  for (int t = 1; t < 6; ++t) second[4 * std::size_t(t)] = 0;  // second call: only triangle 1 live
  captured([&] {
    gmfwrtmshblsurfref_("bl1.meshb", 3, 5, 6, m.xyz(), Vec1<const int>(vref.data()), Cols<const double>(vnor.data(), 3),
                        stamp, Vec1<int>(marks.data()), Cols<const int>(first.data(), 4), m.refs());
    gmfwrtmshblsurfref_("bl2.meshb", 3, 5, 6, m.xyz(), Vec1<const int>(vref.data()), Cols<const double>(vnor.data(), 3),
                        stamp, Vec1<int>(marks.data()), Cols<const int>(second.data(), 4), m.refs());
  });
  EXPECT_EQ(stamp, 2);
  check("bl1.meshb", {{GmfVertices, 5}, {GmfNormals, 5}, {GmfNormalAtVertices, 5}});
  // Three normals, but still five vertices: the dead triangles affect the normals and not the
  // vertex section. Had the marks of the first call still counted, five normals would be expected
  // again.
  check("bl2.meshb", {{GmfVertices, 5}, {GmfNormals, 3}, {GmfNormalAtVertices, 3}});
  const auto nav = read_kwd("bl2.meshb", GmfNormalAtVertices);
  EXPECT_EQ(nav.ints[0][0], 1);
  EXPECT_EQ(nav.ints[0][1], 1);
  EXPECT_EQ(read_kwd("bl2.meshb", GmfVertices).ints[3][0], 4);  // vertex references kept
}

// The lists hold pairs of a triangle and one of its edges, where edge k lies opposite vertex k.
TEST(DebugWriters, EdgeListsAndP2) {
  readers::InDir dir("dbg_len");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  // The first list has one pair, triangle 5 with edge 1, and the second has two. Edges from the
  // first list get reference 1 and those from the second get 2.
  const int l1[2] = {5, 1}, l2[4] = {1, 3, 2, 2};
  // Three mid-side nodes for each of six triangles. All name vertex 1, as the test looks at counts
  // and not at shape.
  const std::vector<int> mid(18, 1);
  const std::string out = captured([&] {
    gmfwrtmshsurflen_("len.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), 1, 2, Cols<const int>(l1, 2),
                      Cols<const int>(l2, 2));
    gmfwrtmshp2_("p2.meshb", 3, 5, 6, m.xyz(), m.tris(), Cols<const int>(mid.data(), 3), m.refs());
    // A dimension of 1 is refused with the same message as a file that cannot be opened, and no
    // file appears.
    gmfwrtmshp2_("p2bad.meshb", 1, 5, 6, m.xyz(), m.tris(), Cols<const int>(mid.data(), 3), m.refs());
  });
  const auto e = read_kwd("len.meshb", GmfEdges);
  ASSERT_EQ(e.count, 3);
  EXPECT_EQ(e.ints[0][0], 5);  // (5, 1): vertices 2 and 3 of triangle 5 = (5, 4)
  EXPECT_EQ(e.ints[0][1], 4);
  EXPECT_EQ(e.ints[0][2], 1);
  EXPECT_EQ(e.ints[2][2], 2);
  check("p2.meshb", {{GmfVertices, 5}, {GmfTrianglesP2, 6}});
  EXPECT_EQ(cnt("p2bad.meshb", GmfVertices), -1);
  EXPECT_NE(out.find("  ## ERROR: CANNOT CREATE FILE "), std::string::npos);
}

TEST(DebugWriters, VolumeAndEdgeMeshes) {
  readers::InDir dir("dbg_volume");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  const std::vector<int> vref = {1, 2, 3, 4, 5};
  // One value per tetrahedron. The negative one has to produce reference 1 and the positive one
  // reference 0.
  const std::vector<double> nor(15, 0.5), vals = {1.0, -1.0};
  const int edg[4] = {1, 2, 3, 4};
  const double pt[3] = {2, 2, 2};
  // Octants: entry 11 the point count; boxes of (xmin, xmax, ymin, ymax, zmin, zmax).
  std::vector<int> oct(33, 0);
  // With eleven entries per octant, indices 10, 21 and 32 hold the point counts 3, 0 and 1. One
  // writer outputs the two octants with points, the other the single one without.
  oct[10] = 3, oct[21] = 0, oct[32] = 1;
  // The empty octant is the second box, with x from 1 to 2 and y and z from 0 to 1.
  const std::vector<double> boxes = {0, 1, 0, 1, 0, 1, 1, 2, 0, 1, 0, 1, 0, 1, 1, 2, 0, 1};
  const Cols<const int> e2(edg, 2);
  captured([&] {
    gmfwrtmsh_("m.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), m.tris());
    gmfwrtmsh2_("m2.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), m.tris(), m.refs());
    gmfwrtmsh3_("m3.meshb", 3, 5, 2, 6, m.xyz(), Vec1<const int>(vref.data()), m.tets(),
                Vec1<const int>(m.coltet.data()), m.tris(), m.refs());
    gmfwrtmsh4_("m4.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), m.tris(), m.refs(), Cols<const double>(nor.data(), 3));
    gmfwrtmsh5_("m5.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), Vec1<const int>(m.coltet.data()), m.tris());
    gmfwrtmsh6_("m6.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), Vec1<const int>(m.coltet.data()), m.tris(), m.refs());
    gmfwrtmsh32_("m32.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), m.tris(), m.refs(), 2, e2);
    // The 3 after the vertex count separates old from new vertices, and 5 - 3 = 2 corners are
    // expected.
    gmfwrtmsh_cor_("mcor.meshb", 3, 5, 3, 2, 6, m.xyz(), m.tets(), Vec1<const int>(m.coltet.data()), m.tris(),
                   m.refs());
    gmfwrtmshneg_("mneg.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), Vec1<const double>(vals.data()));
    gmfwrtfindefr_("germ-efr.mesh", 0, 5, 2, m.xyz(), e2, pt);
    gmfwrtmshoct_("oct.meshb", 3, 5, m.xyz(), 3, Cols<const double>(boxes.data(), 6), Cols<const int>(oct.data(), 11));
    gmfwrtmshocte_("octe.meshb", 3, 5, m.xyz(), 3, Cols<const double>(boxes.data(), 6),
                   Cols<const int>(oct.data(), 11));
  });
  // These writers do not drop the deleted tetrahedron, so both tetrahedra must be present in each
  // of the nine files.
  for (const char* f : {"m.meshb", "m2.meshb", "m3.meshb", "m4.meshb", "m5.meshb", "m6.meshb", "m32.meshb",
                        "mcor.meshb", "mneg.meshb"})
    check(f, {{GmfVertices, 5}, {GmfTetrahedra, 2}});
  check("m2.meshb", {{GmfTriangles, 6}});
  EXPECT_EQ(read_kwd("m2.meshb", GmfTriangles).ints[2][3], 2);
  EXPECT_EQ(read_kwd("m3.meshb", GmfVertices).ints[4][0], 5);
  // The reference of the second tetrahedron is its entry in coltet, even though it is marked as
  // deleted.
  EXPECT_EQ(read_kwd("m3.meshb", GmfTetrahedra).ints[1][4], 8);
  check("m4.meshb", {{GmfNormals, 5}, {GmfNormalAtVertices, 5}});
  check("m32.meshb", {{GmfEdges, 2}});
  check("mcor.meshb", {{GmfCorners, 2}});
  const auto neg = read_kwd("mneg.meshb", GmfTetrahedra);
  EXPECT_EQ(neg.ints[0][4], 0);
  EXPECT_EQ(neg.ints[1][4], 1);
  check("germ-efr.mesh", {{GmfVertices, 6}, {GmfEdges, 2}, {GmfCorners, 1}});
  // Two octants with eight corners each add 16 vertices. They are not merged where the boxes
  // touch.
  check("oct.meshb", {{GmfVertices, 5 + 16}, {GmfHexahedra, 2}, {GmfCorners, 5}});
  check("octe.meshb", {{GmfVertices, 5 + 8}, {GmfHexahedra, 1}, {GmfCorners, 5}});
  const auto hv = read_kwd("octe.meshb", GmfVertices);
  // The five mesh vertices come first, so corner 7 of the hexahedron is at index 5 + 6 = 11.
  EXPECT_DOUBLE_EQ(hv.reals[5 + 6][0], 2.0);  // corner 7: (x max, y max, z max) of the empty octant
  EXPECT_DOUBLE_EQ(hv.reals[5 + 6][2], 1.0);
}

// The writers here output a listed subset of tetrahedra or triangles, but they write all five
// vertices, so the vertex numbers in a dump stay those of the mesh. Points that are not in the
// mesh follow from number 6 on.
TEST(DebugWriters, LocalPatchesKeepTheMeshNumbering) {
  readers::InDir dir("dbg_patch");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  const int tl[2] = {1, 2}, fl[3] = {4, 5, 6};
  const double p[3] = {0.3, 0.3, 0.3};
  // The value 0.0 for the first tetrahedron leads to reference 1 and 2.0 for the second to
  // reference 0.
  const std::vector<double> pts = {5, 5, 5, 6, 6, 6}, vals = {0.0, 2.0};
  const Vec1<const int> tlist(tl), flist(fl), colt(m.coltet.data());
  const Cols<const int> bconi(m.bconi.data(), 6);
  const Vec1<const int> lpoib(m.lpoib.data());
  const double bmin[3] = {0, 0, 0}, bmax[3] = {1, 1, 1};
  const std::string out = captured([&] {
    gmfwrtmshball_("ball.meshb", 3, 5, m.xyz(), m.tets(), 2, tlist);
    gmfwrtmshballmov_("ballmov.meshb", 3, 5, m.xyz(), m.tets(), 2, tlist, 1, p);
    gmfwrtmshballmovcol_("ballmovcol.meshb", 3, 5, m.xyz(), m.tets(), colt, 2, tlist, 1, p);
    gmfwrtmshballmovfr_("ballmovfr.meshb", 3, 5, m.xyz(), m.tris(), 3, flist, 2, p);
    gmfwrtmshballfr2_("ballfr2.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), bconi, lpoib, 3, flist, 5);
    gmfwrtmshballfr_("ballfr.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), bconi, lpoib, 3, flist);
    // The pointer starts at the third list entry, so the list is triangle 6 alone, (3, 4, 5). Only
    // vertex 3 of it is a line point, so no side joins two of them.
    gmfwrtmshballfr_("ballfr0.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), bconi, lpoib, 1, Vec1<const int>(fl + 2));
    gmfwrtmshlfa_("lfa.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), 3, flist);
    gmfwrtmshlfabox_("lfabox.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), 3, flist, bmin, bmax);
    gmfwrtmshdbgoct_("dbgoct.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), 1, 2);
    gmfwrtmshshellfr_("shellfr.meshb", 3, 5, 6, m.xyz(), m.tris());
    gmfwrtmshsteiner3_("steiner3.meshb", 3, 5, m.xyz(), m.tets(), m.tris(), m.refs(), 2, tlist, 3, flist, 2, 3);
    gmfwrtmshballcol_("ballcol.meshb", 3, 5, m.xyz(), m.tets(), 2, tlist, colt);
    gmfwrtmshballcolnor_("ballcolnor.meshb", 3, 5, m.xyz(), m.tets(), 2, tlist, colt, 1, 2);
    gmfwrtmshballcolv_("ballcolv.meshb", 3, 5, m.xyz(), m.tets(), 2, tlist, Vec1<const double>(vals.data()));
    gmfwrtmshballedg_("balledg.meshb", 3, 5, m.xyz(), 2, 3, m.tets(), 2, tlist, 2, Cols<const double>(pts.data(), 3));
    gmfwrtmshballfredg_("ballfredg.meshb", 3, 5, m.xyz(), 2, 3, m.tris(), 3, flist, 2,
                        Cols<const double>(pts.data(), 3));
    gmfwrtmshballfrmov_("ballfrmov.meshb", 3, 5, m.xyz(), 2, 3, m.tris(), m.refs(), 3, flist);
    gmfwrtmshballfrmovtyp_("ballfrmovtyp.meshb", 3, 5, m.xyz(), 2, 3, m.tris(), flist, 3, flist);
    gmfwrtmshball2_("ball2.meshb", 3, 5, m.xyz(), m.tets(), 2, tlist);
    gmfwrtmshball3_("ball3.meshb", 3, 5, 1, m.xyz(), m.tets(), 2, tlist);
    gmfwrtmshballbl_("ballbl.meshb", 3, 5, m.xyz(), m.tets(), 2, tlist, 1, 2);
    // Asks for the tetrahedra around the edge from 3 to 4. Both contain it, but the deleted one
    // must be left out.
    gmfwrtmshdebug_(0, "shell.meshb", 3, 5, 2, m.xyz(), m.tets(), 3, 4);
    // The same vertex given twice is no edge, so even the live tetrahedron must not match.
    gmfwrtmshdebug_(0, "shell0.meshb", 3, 5, 2, m.xyz(), m.tets(), 3, 3);
  });
  check("ball.meshb", {{GmfVertices, 5}, {GmfTetrahedra, 2}});
  EXPECT_EQ(read_kwd("ball.meshb", GmfTetrahedra).ints[1][0], 5);  // negated vertex written positive
  // The moved position becomes vertex 6, marked as a corner and joined by an edge to vertex 1, the
  // one that moves.
  check("ballmov.meshb", {{GmfVertices, 6}, {GmfTetrahedra, 2}, {GmfCorners, 1}, {GmfEdges, 1}});
  EXPECT_EQ(read_kwd("ballmov.meshb", GmfEdges).ints[0][1], 6);
  EXPECT_EQ(read_kwd("ballmovcol.meshb", GmfTetrahedra).ints[1][4], 8);
  check("ballmovfr.meshb", {{GmfVertices, 6}, {GmfTriangles, 3}, {GmfCorners, 1}, {GmfEdges, 1}});
  // The last argument, 5, is the vertex marked as the corner.
  check("ballfr2.meshb", {{GmfVertices, 5}, {GmfTriangles, 3}, {GmfCorners, 1}});
  EXPECT_NE(out.find("List : 4 5 6 \n"), std::string::npos);
  // Triangle 4 = (2, 3, 5): side (2, 3) joins two line points, line number of vertex 3.
  const auto be = read_kwd("ballfr.meshb", GmfEdges);
  ASSERT_EQ(be.count, 1);
  // The side runs from vertex 2 with line number 4 to vertex 3 with line number 6, and the second
  // end supplies the reference.
  EXPECT_EQ(be.ints[0][2], 6);
  EXPECT_FALSE(has_kwd("ballfr0.meshb", GmfEdges));
  check("lfa.meshb", {{GmfTriangles, 3}});
  // The box adds its eight corners to the five vertices, and its twelve sides are the edges.
  check("lfabox.meshb", {{GmfVertices, 13}, {GmfTriangles, 3}, {GmfEdges, 12}});
  check("dbgoct.meshb", {{GmfTriangles, 6}, {GmfEdges, 1}, {GmfCorners, 1}});
  check("shellfr.meshb", {{GmfTriangles, 6}});
  check("steiner3.meshb", {{GmfTetrahedra, 2}, {GmfTriangles, 3}, {GmfCorners, 2}, {GmfEdges, 1}});
  EXPECT_EQ(read_kwd("ballcol.meshb", GmfTetrahedra).ints[0][4], 7);
  check("ballcolnor.meshb", {{GmfTetrahedra, 2}, {GmfNormals, 1}, {GmfNormalAtVertices, 1}});
  const auto cv = read_kwd("ballcolv.meshb", GmfTetrahedra);
  EXPECT_EQ(cv.ints[0][4], 1);
  EXPECT_EQ(cv.ints[1][4], 0);
  check("balledg.meshb", {{GmfVertices, 7}, {GmfTetrahedra, 2}, {GmfEdges, 1}, {GmfCorners, 2}});
  // The reference is the position in the list and not a colour or a tetrahedron number.
  EXPECT_EQ(read_kwd("balledg.meshb", GmfTetrahedra).ints[1][4], 2);  // rank
  check("ballfredg.meshb", {{GmfVertices, 7}, {GmfTriangles, 3}, {GmfEdges, 1}, {GmfCorners, 2}});
  check("ballfrmov.meshb", {{GmfTriangles, 3}, {GmfEdges, 1}, {GmfCorners, 2}});
  EXPECT_EQ(read_kwd("ballfrmovtyp.meshb", GmfTriangles).ints[2][3], 6);
  check("ball2.meshb", {{GmfVertices, 6}, {GmfCorners, 1}});
  // No position is passed to this writer. It reads the coordinates at npoin + 1, so the caller
  // must have filled that slot.
  EXPECT_DOUBLE_EQ(read_kwd("ball2.meshb", GmfVertices).reals[5][0], 0.5);  // the next vertex slot
  check("ball3.meshb", {{GmfVertices, 6}, {GmfCorners, 1}, {GmfEdges, 1}});
  check("ballbl.meshb", {{GmfVertices, 6}, {GmfEdges, 3}});
  check("shell.meshb", {{GmfTetrahedra, 1}});  // the second tetrahedron is deleted
  check("shell0.meshb", {{GmfTetrahedra, 0}});
}

// Three cavity writers take the same stamp and mark arrays, and the metric writer adds one more
// vertex value after those of the mesh.
TEST(DebugWriters, CavitiesAndMetric) {
  readers::InDir dir("dbg_cavity");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  const int tl[1] = {2}, fl[1] = {3};
  const double p[3] = {0.3, 0.3, 0.3};
  std::vector<int> tmarks(2, 0), fmarks(6, 0);
  // Begins above the zeros in the marks, so nothing counts as marked before the first call.
  int stamp = 4;
  const std::vector<double> met(30, 1.0);
  const double extra[6] = {1, 2, 3, 4, 5, 6};
  captured([&] {
    // Mode 1 writes the whole mesh and uses the reference to show membership. Mode 0 in the next
    // call writes the listed tetrahedron alone.
    gmfwrtmshcavity_(1, "cav1.meshb", 3, 5, 2, m.xyz(), m.tets(), stamp, Vec1<int>(tmarks.data()), 0,
                     Vec1<const int>(tl), 0, p);
    gmfwrtmshcavity_(0, "cav0.meshb", 3, 5, 2, m.xyz(), m.tets(), stamp, Vec1<int>(tmarks.data()), 1,
                     Vec1<const int>(tl), 0, p);
    gmfwrtmshcavity1_(1, "cavf.meshb", 3, 5, 6, 2, m.xyz(), m.tris(), m.refs(), m.tets(),
                      Vec1<const int>(m.coltet.data()), stamp, Vec1<int>(tmarks.data()), Vec1<int>(fmarks.data()), 1,
                      Vec1<const int>(tl), 1, Vec1<const int>(fl), 0, p);
    gmfwrtmetmov_("mov.solb", 3, 5, Cols<const double>(met.data(), 6), 0, extra);
  });
  EXPECT_EQ(stamp, 6);
  // Mode 1, empty list: every tetrahedron, reference 0.
  const auto c1 = read_kwd("cav1.meshb", GmfTetrahedra);
  ASSERT_EQ(c1.count, 2);
  EXPECT_EQ(c1.ints[0][4] + c1.ints[1][4], 0);
  // The sixth vertex is the point p, which is also the corner.
  check("cav1.meshb", {{GmfVertices, 6}, {GmfCorners, 1}});
  check("cav0.meshb", {{GmfTetrahedra, 1}});
  const auto ct = read_kwd("cavf.meshb", GmfTetrahedra), cf = read_kwd("cavf.meshb", GmfTriangles);
  ASSERT_EQ(ct.count, 2);
  ASSERT_EQ(cf.count, 6);
  // Elements outside the cavity become zeros so that line numbers still match the mesh, and they
  // keep their reference.
  EXPECT_EQ(ct.ints[0][0], 0);  // outside the cavity: zeros, own reference
  EXPECT_EQ(ct.ints[0][4], 7);
  // Members are shifted by a fixed amount: 1000 + 8 for the tetrahedron and 10000 + 2 for triangle
  // 3, which lies on surface 2.
  EXPECT_EQ(ct.ints[1][4], 1008);
  EXPECT_EQ(cf.ints[2][3], 10002);
  EXPECT_EQ(cf.ints[0][1], 0);
  const auto s = read_kwd("mov.solb", GmfSolAtVertices);
  ASSERT_EQ(s.count, 6);
  // The extra metric was given as 1 to 6. Its entries 3 and 4 swap places in the file, so index 2
  // holds 4 and index 3 holds 3.
  EXPECT_DOUBLE_EQ(s.reals[5][2], 4.0);  // file order m11, m12, m22, ...
  EXPECT_DOUBLE_EQ(s.reals[5][3], 3.0);
}

// These writers print their header line even when the opening fails, so both headers must appear
// next to the two errors. The run simply continues afterwards.
TEST(DebugWriters, UncreatableFileIsReportedAndSkipped) {
  const Mesh m;
  const std::string out = captured([&] {
    gmfwrtmshsurfref_("no/such/dir/a.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs());
    gmfwrtmshballmov_("no/such/dir/b.meshb", 3, 5, m.xyz(), m.tets(), 0, Vec1<const int>(), 1, m.coord.data());
  });
  EXPECT_EQ(readers::count_of(out, "  ## ERROR: CANNOT CREATE FILE \n"), 2);
  EXPECT_NE(out.find("  % Output no/such/dir/a.meshb Mesh ndimn=3, mpoin=5,  mface=6  \n"), std::string::npos);
  EXPECT_NE(out.find("   % Output no/such/dir/b.meshb Mesh ndimn=3, mpoin=5, nlist=0\n"), std::string::npos);
}

// A hook that waited for input here would hang the test, so merely reaching the end is part of the
// check. The counters 3 and 4 differ, so the second hook must neither stop nor print.
TEST(StepHooks, ByStepReturnsAndByStepCptWaitsOnlyWhenEqual) {
  bystep_();
  const std::string out = captured([] { bystepcpt_(3, 4); });
  EXPECT_EQ(out, "");
}

TEST(DebugWriters, ColouredPartsInterfacesAndFrontalDumps) {
  readers::InDir dir("dbg_parts");
  ASSERT_TRUE(dir.ok());
  Mesh m;
  // The fixture marks this tetrahedron as deleted. Removing the sign makes the shared face an
  // interface between two live tetrahedra.
  m.intmat[4] = 5;  // both tetrahedra live
  // esuel: tetrahedron 1 (1,2,3,4): face 1 (2,3,4) against tetrahedron 2, the others boundary
  // triangles 1..3; tetrahedron 2: face 1 (3,2,4) against 1, the others triangles 4..6.
  const std::vector<int> esuel = {2, -1, -2, -3, 1, -4, -5, -6};
  // Tetrahedron 1 has colour 3 and tetrahedron 2 has none. In the vertex colours just vertex 5 is
  // uncoloured, so all faces of tetrahedron 1 qualify, but only one face of tetrahedron 2.
  const std::vector<int> col1 = {3, 0}, vcol = {1, 1, 1, 1, 0};
  // A nonzero origin gives an edge from the vertex to that origin: (4, 1) and (5, 2). The links
  // table has six entries per vertex, and its two nonzero ones, 3 and 4, belong to vertex 2.
  const std::vector<int> origin = {0, 0, 0, 1, 2}, links = {0, 0, 0, 0, 0, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Cols<const int> es(esuel.data(), 4);
  std::string out = captured([&] {
    gmfwrtmsh8_("col.meshb", 3, 5, 2, 6, m.xyz(), m.tets(), es, Vec1<const int>(col1.data()), 0, m.refs());
    gmfwrtmshtopoitf_("itf.meshb", 3, 5, 2, 6, 1, m.xyz(), Vec1<const int>(vcol.data()), m.tets());
    // The last argument filters triangles by reference. Reference 3 selects three of them, 9 none,
    // and 0, used in the next calls, switches the filter off.
    gmfwrtmsh_edg_("edg.meshb", 3, 5, 3, 2, 6, m.xyz(), Vec1<const int>(origin.data()), m.tets(),
                   Vec1<const int>(m.coltet.data()), m.tris(), m.refs(), 3);
    gmfwrtmsh_edg_("edg0.meshb", 3, 5, 3, 2, 6, m.xyz(), Vec1<const int>(origin.data()), m.tets(),
                   Vec1<const int>(m.coltet.data()), m.tris(), m.refs(), 9);
    // The iteration number is put between the name and the ending, giving front.7.meshb.
    gmfwrtmsh_edg_ite_("front", 7, 3, 5, 3, 2, 6, m.xyz(), Vec1<const int>(origin.data()), m.tets(),
                       Vec1<const int>(m.coltet.data()), m.tris(), m.refs(), 0);
    gmfwrtmsh_edg_l_("edgl.meshb", 3, 5, 3, 2, 6, m.xyz(), Cols<const int>(links.data(), 6), m.tets(),
                     Vec1<const int>(m.coltet.data()), m.tris(), m.refs(), 0);
  });
  // Tetrahedron 1 coloured: its three boundary faces and its face against the uncoloured one.
  const auto ct = read_kwd("col.meshb", GmfTetrahedra), cf = read_kwd("col.meshb", GmfTriangles);
  ASSERT_EQ(ct.count, 1);
  EXPECT_EQ(ct.ints[0][4], 3);
  ASSERT_EQ(cf.count, 4);
  // The face towards the uncoloured tetrahedron has no boundary triangle to take a reference from
  // and gets 10000. The boundary faces take theirs from lfasu.
  EXPECT_EQ(cf.ints[0][3], 10000);
  EXPECT_EQ(cf.ints[1][3], 1);  // lfasu of triangle 1
  EXPECT_NE(out.find("nface 4 \n"), std::string::npos);
  // Vertices 1..4 coloured: tetrahedron 1's four faces, and their shared face once more from 2.
  EXPECT_EQ(cnt("itf.meshb", GmfTriangles), 5);
  EXPECT_NE(out.find(" nface 5 \n"), std::string::npos);
  check("edg.meshb", {{GmfTriangles, 3}, {GmfTetrahedra, 2}, {GmfCorners, 2}, {GmfEdges, 2}});
  EXPECT_EQ(read_kwd("edg.meshb", GmfEdges).ints[1][1], 2);  // (5, origin 2)
  check("edg0.meshb", {{GmfTriangles, 0}});
  check("front.7.meshb", {{GmfTriangles, 6}, {GmfEdges, 2}});
  check("edgl.meshb", {{GmfEdges, 2}});
  EXPECT_EQ(read_kwd("edgl.meshb", GmfEdges).ints[1][2], 2);  // entry 3 of vertex 2
}

TEST(DebugWriters, RecombinedQuadsAndIsoLines) {
  readers::InDir dir("dbg_quads");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  // Rows of four vertices in which a repeated vertex makes the quadrilateral a triangle. The
  // writer rewrites the rows in place: (1, 2, 2, 3) and (1, 2, 3, 1) both become (1, 2, 3, 0),
  // while (1, 2, 3, 4) stays. The array must therefore be writable.
  std::vector<int> recs = {1, 2, 2, 3, 1, 2, 3, 1, 1, 2, 3, 4};
  const std::vector<int> rr = {5, 6, 7};
  // Lines (leading dimension 5): (1, 2, 3), (4) alone, an empty one.
  const std::vector<int> lines = {3, 1, 2, 3, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0};
  captured([&] {
    gmfwrtquad_("quad.meshb", 3, 5, 3, m.xyz(), Cols<int>(recs.data(), 4), Vec1<const int>(rr.data()));
    gmfwrttriquad_("reeb", 3, 2, 5, 6, 0, m.xyz(), 3, Cols<const int>(lines.data(), 5), m.tris(), m.tris());
  });
  EXPECT_EQ(recs, (std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 4}));
  check("quad.meshb", {{GmfQuadrilaterals, 1}, {GmfTriangles, 2}});
  // Triangles and quadrilaterals go to separate sections, but each keeps the reference of its own
  // row, 6 for the second.
  EXPECT_EQ(read_kwd("quad.meshb", GmfTriangles).ints[1][3], 6);
  // A line of three vertices yields two edges, and a line of a single vertex or of none adds no
  // edge.
  check("reeb.2.meshb", {{GmfTriangles, 6}, {GmfQuadrilaterals, 0}, {GmfEdges, 2}, {GmfCorners, 2}});
}

TEST(DebugWriters, PrismsAndSegments) {
  readers::InDir dir("dbg_prism");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  const int fl[2] = {1, 2};
  // Three normal numbers per listed triangle, one for each of its vertices. Triangle 1 uses the
  // upward normal throughout and triangle 2 the downward one.
  const std::vector<int> nrm = {1, 1, 1, 2, 2, 2};  // normal numbers per listed triangle vertex
  const std::vector<double> normals = {0, 0, 1, 0, 0, -1};
  std::vector<int> marks(5, 0);
  // The stamp lets the prism writer recognise a vertex it has already collected, so the marks must
  // hold one entry per mesh vertex.
  int stamp = 0;
  const std::vector<double> six = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
  const int tets3[12] = {1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6};
  const int verts6[6] = {1, 2, 3, 4, 5, 1};
  // Nine numbers per record, the first of which is the vertex. The arrays of three after it pick
  // records 1 to 3 and use normal 1 for each.
  const std::vector<int> records = {1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  const int rn[3] = {1, 2, 3}, nn[3] = {1, 1, 1}, v4[4] = {1, 2, 3, 4}, v3[3] = {2, 3, 4};
  const double P[3] = {0, 0, 0}, D[3] = {1, 1, 1}, s6[6] = {0, .1, .2, .3, .4, .5}, s4[4] = {.6, .7, .8, .9};
  const Cols<const double> nor(normals.data(), 3);
  const std::string out = captured([&] {
    gmfwrtptprism_("ptprism.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), Cols<const int>(nrm.data(), 3), nor, 0.5,
                   stamp, Vec1<int>(marks.data()), 2, Vec1<const int>(fl));
    gmfwrtprism1_("prisme1.meshb", six.data(), tets3);
    gmfwrtprism11_("optprism.mesh", m.xyz(), six.data(), verts6);
    gmfwrtprism2_("prism2.meshb", six.data());
    gmfwrtfaprism_("faprism.meshb", 3, 5, m.xyz(), rn, nn, Cols<const int>(records.data(), 9), 0.1, nor);
    gmfwrtfaprismite_("faprism", 7, 3, 5, m.xyz(), rn, nn, Cols<const int>(records.data(), 9), 0.1, nor);
    gmfwrtfaprismite_("faprism", 9999, 3, 5, m.xyz(), rn, nn, Cols<const int>(records.data(), 9), 0.1, nor);
    gmfwrtfaprismite_("faprism", 10000, 3, 5, m.xyz(), rn, nn, Cols<const int>(records.data(), 9), 0.1, nor);
    gmfwrtmshlineline_("ll.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), 0, 0, 2, Vec1<const int>(fl), P, D, 0.5, P,
                       D, P, D);
    gmfwrtmshlineline2_("ll2.meshb", 3, 5, 0, m.xyz(), m.tets(), 1, Vec1<const int>(fl), P, D, 0.5, P, D, P, D);
    gmfwrtmshintertet_("intertet.meshb", 3, 5, m.xyz(), v4, P, D, D, s6, s4);
    gmfwrtmshlineface_("lineface.meshb", 3, 5, m.xyz(), m.tets(), 1, 2, P, 0, 0, 3, D, D);
    gmfwrtlineplane_("lineplane.meshb", 0, m.xyz(), 5, P, v3, 0.5);
  });
  // Triangles 1 (1,3,2) and 2 (1,2,4): four distinct vertices, each risen along its first normal.
  check("ptprism.meshb", {{GmfVertices, 9}, {GmfTriangles, 2}, {GmfEdges, 4}});
  // Vertex 4 occurs in triangle 2 alone and so moves along normal 2: 1.0 + 0.5 * (-1) = 0.5.
  // Vertices 1 and 2 occur in both triangles and keep the normal met first.
  EXPECT_DOUBLE_EQ(read_kwd("ptprism.meshb", GmfVertices).reals[8][2], 1.0 - 0.5);  // vertex 4, normal 2
  EXPECT_NE(out.find("  gmfwrtptprism : nbr. ver.  4 \n"), std::string::npos);
  EXPECT_EQ(stamp, 1);
  check("prisme1.meshb", {{GmfVertices, 6}, {GmfTetrahedra, 3}});
  EXPECT_EQ(read_kwd("prisme1.meshb", GmfTetrahedra).ints[2][4], 2);
  check("optprism.mesh", {{GmfVertices, 10}, {GmfTetrahedra, 1}, {GmfEdges, 9}});
  check("prism2.meshb", {{GmfVertices, 6}, {GmfTetrahedra, 3}});
  // No call above passes this name. It is written as a side product under a fixed name, so two
  // such dumps in one directory would overwrite each other.
  check("quad.meshb", {{GmfVertices, 6}, {GmfTriangles, 2}});
  check("faprism.meshb", {{GmfVertices, 8}, {GmfTriangles, 1}, {GmfEdges, 6}});
  check("faprism.7.meshb", {{GmfEdges, 6}});
  check("faprism.9999.meshb", {{GmfEdges, 6}});
  check("faprism.10000.meshb", {{GmfEdges, 6}});  // the number stays in the name at any iteration
  // Three segments bring two end points each, which makes 5 + 6 = 11 vertices and 3 edges.
  check("ll.meshb", {{GmfVertices, 11}, {GmfTriangles, 2}, {GmfEdges, 3}});
  check("ll2.meshb", {{GmfVertices, 11}, {GmfTetrahedra, 1}, {GmfEdges, 3}});
  // The ten required vertices match the six values in s6 plus the four in s4.
  check("intertet.meshb", {{GmfVertices, 16}, {GmfTetrahedra, 1}, {GmfEdges, 1}, {GmfRequiredVertices, 10},
                           {GmfCorners, 2}});
  EXPECT_EQ(read_kwd("intertet.meshb", GmfVertices).ints[15][0], 4);
  check("lineface.meshb", {{GmfVertices, 8}, {GmfTetrahedra, 2}, {GmfEdges, 2}, {GmfCorners, 1}});
  check("lineplane.meshb", {{GmfVertices, 6}, {GmfTriangles, 1}, {GmfCorners, 1}, {GmfEdges, 1}});
  EXPECT_DOUBLE_EQ(read_kwd("lineplane.meshb", GmfVertices).reals[5][0], 0.5);
}

// The prism writer collects distinct vertices in a table of fixed size. Exceeding it must give a
// message and a false result, not an exception or a partial file.
TEST(DebugWriters, PrismPreviewRefusesMoreThanTwoHundredVertices) {
  readers::InDir dir("dbg_prism_cap");
  ASSERT_TRUE(dir.ok());
  // n disjoint triangles, 3n distinct vertices.
  auto run = [](int ntri) {
    const int np = 3 * ntri;
    // All points sit at the origin, since the number of distinct vertices is what counts and not
    // the geometry.
    std::vector<double> coord(3 * std::size_t(np), 0.0);
    std::vector<int> tris(4 * std::size_t(ntri)), list(std::size_t{0} + std::size_t(ntri)), nrm(3 * std::size_t(ntri), 1);
    std::vector<int> refs(std::size_t(ntri), 1), marks(std::size_t(np), 0);
    for (int t = 0; t < ntri; ++t) {
      // Triangle t uses vertices 3t + 1 to 3t + 3, so no vertex is shared and n triangles give
      // exactly 3n distinct ones.
      for (int k = 0; k < 3; ++k) tris[4 * std::size_t(t) + std::size_t(k)] = 3 * t + k + 1;
      list[std::size_t(t)] = t + 1;
    }
    const double n1[3] = {0, 0, 1};
    int stamp = 0;
    return gmfwrtptprism_("cap.meshb", 3, np, ntri, Cols<const double>(coord.data(), 3), Cols<const int>(tris.data(), 4),
                   Vec1<const int>(refs.data()), Cols<const int>(nrm.data(), 3), Cols<const double>(n1, 3), 1.0, stamp,
                   Vec1<int>(marks.data()), ntri, Vec1<const int>(list.data()));
  };
  std::string out;
  EXPECT_NO_THROW(out = captured([&] { run(66); }));  // 198 vertices
  // One edge per risen vertex, so 66 triangles give 198 edges, just below the limit of 200.
  EXPECT_EQ(cnt("cap.meshb", GmfEdges), 198);
  // 201 vertices: the preview writes nothing, says so and tells its caller; the run goes on.
  std::remove("cap.meshb");
  // The earlier dump was removed before this call, so a file found afterwards could not be
  // mistaken for the old one. The 67 triangles need 201 vertices.
  bool ok = true;
  EXPECT_NO_THROW(out = captured([&] { ok = run(67); }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(cnt("cap.meshb", GmfVertices), -1);
  EXPECT_NE(out.find("  ## ERROR: GMFWRTPTPRISM : INCREASE verlist TAB \n"), std::string::npos);
  EXPECT_NE(out.find("  ## WARNING: cap.meshb NOT WRITTEN \n"), std::string::npos) << out;
}

TEST(DebugWriters, HighOrderSurfacesAndControlNet) {
  readers::InDir dir("dbg_ho");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  // Large enough for the highest degree with its own keyword: twelve extra nodes per triangle, and
  // three per edge for two edges.
  const std::vector<int> tn(12 * 6, 2), en(3 * 6, 3);
  captured([&] {
    for (int deg : {1, 2, 3, 4, 5}) {
      const std::string f = "ho" + std::to_string(deg) + ".meshb";
      // An edge of degree d has d - 1 inner nodes. Triangles have 3 at degree 2, 6 + 1 = 7 at
      // degree 3 and 9 + 3 = 12 at degree 4. At degree 1 a stride of 1 stands in, because there
      // are no inner nodes. The triangle table doubles as the edge table, whose rows need two
      // vertices.
      gmfwrtmshho_(f, 3, deg, 5, 2, 6, m.xyz(), m.tris(), Cols<const int>(en.data(), deg > 1 ? deg - 1 : 1), m.refs(),
                   m.tris(), Cols<const int>(tn.data(), deg == 2 ? 3 : deg == 3 ? 7 : 12), m.refs());
    }
    gmfwrtmshp3control_("p3c.meshb", 3, 5, 2, m.xyz(), m.tris(), Cols<const int>(tn.data(), 7), m.refs());
  });
  check("ho1.meshb", {{GmfTriangles, 6}, {GmfEdges, 2}});
  check("ho2.meshb", {{GmfTrianglesP2, 6}, {GmfEdgesP2, 2}});
  check("ho3.meshb", {{GmfTrianglesP3, 6}, {GmfEdgesP3, 2}});
  check("ho4.meshb", {{GmfTrianglesP4, 6}, {GmfEdgesP4, 2}});
  const auto t4 = read_kwd("ho4.meshb", GmfTrianglesP4);
  EXPECT_EQ(t4.ints[2][15], 2);  // the reference after 3 vertices and 12 nodes
  // At degree 5 the vertices are still written, but no linear triangles take the place of the
  // missing elements.
  check("ho5.meshb", {{GmfVertices, 5}, {GmfTriangles, 0}});
  // The control net is written as plain linear triangles, one per curved triangle.
  check("p3c.meshb", {{GmfVertices, 5}, {GmfTriangles, 6}});
}

TEST(DebugWriters, ReebGraphReadAndWritten) {
  readers::InDir dir("dbg_reeb");
  ASSERT_TRUE(dir.ok());
  auto write = [](const char* text) {
    std::FILE* f = std::fopen("reeb.txt", "w");
    std::fputs(text, f);
    std::fclose(f);
  };
  // The vertex records are prefilled with 9, a value the reader does not assign, so an untouched
  // entry can be recognised.
  std::vector<int> vrec(2 * 8, 9), erec(2 * 8, 0);
  int nv = -1, ne = -1;
  // The two limits are passed per call so that overflow can be provoked without a large file. The
  // vertex records are refilled before each read, but the edge records are not.
  auto read = [&](int nvmax, int nemax) {
    vrec.assign(vrec.size(), 9);
    return captured([&] {
      read_reebgraph_("reeb.txt", nvmax, nv, nemax, ne, Cols<int>(vrec.data(), 2), Cols<int>(erec.data(), 2));
    });
  };
  // Line breaks do not matter: the text is read as a stream of words. It holds 4 vertices with a
  // number and a type each, then 3 edges with two ends each.
  write("4\n 1 Max 2 s\n3 Min 5 max\n 3\n1 2 2 3\n3 4\n");
  read(8, 8);
  EXPECT_EQ(nv, 4);
  EXPECT_EQ(ne, 3);
  // The types become numbers: Max gives 2, s gives 1 and Min gives 0. The comparison is
  // case-sensitive.
  EXPECT_EQ(vrec, (std::vector<int>{1, 2, 2, 1, 3, 0, 5, 9, 9, 9, 9, 9, 9, 9, 9, 9}));  // "max" keeps 9
  // Index 5 is the second end of the third edge, (3, 4).
  EXPECT_EQ(erec[5], 4);
  read(8, 2);  // too many edges: vertices kept
  EXPECT_EQ(nv, 4);
  EXPECT_EQ(ne, 0);
  // Four vertices do not fit a limit of three. In contrast to too many edges, this clears the
  // vertex count too.
  const std::string out = read(3, 8);
  EXPECT_EQ(nv, 0);
  EXPECT_NE(out.find("  ## WARNING: READ_REEBGRAPH: TOO MANY VERTICES ==> INCREASE LOCAL MEMORY \n"), std::string::npos);
  // Two vertices are announced, but the second has no type, so the data ends too early and nothing
  // is kept.
  write("2\n 1 Max 2");
  EXPECT_NE(read(8, 8).find("  ## ERROR: READ_REEBGRAPH: INCOMPLETE VERTEX DATA \n"), std::string::npos);
  EXPECT_EQ(nv, 0);
  write("0\n0\n");
  read(8, 8);
  EXPECT_EQ(nv, 0);
  EXPECT_EQ(ne, 0);
  // With no file to open, the count must be set to 0 and not keep a value from an earlier read.
  std::remove("reeb.txt");
  read(8, 8);
  EXPECT_EQ(nv, 0);

  const Mesh m;
  // Graph vertices are pairs of a mesh vertex and a type, and edges name graph vertices. Edge (2,
  // 3) therefore has to be translated through the first table to the mesh vertices 3 and 5.
  const std::vector<int> v = {1, 2, 3, 1, 5, 0}, e = {1, 2, 2, 3};
  captured([&] {
    gmfwrtmshreeb_("reeb-graph.meshb", 2, 5, 6, m.xyz(), m.tris(), 0, 3, 2, Cols<const int>(v.data(), 2),
                   Cols<const int>(e.data(), 2));
  });
  check("reeb-graph.meshb", {{GmfVertices, 5}, {GmfTriangles, 6}, {GmfCorners, 3}, {GmfEdges, 2}});
  const auto re = read_kwd("reeb-graph.meshb", GmfEdges);
  EXPECT_EQ(re.dim, 2);
  EXPECT_EQ(re.ints[1][0], 3);
  EXPECT_EQ(re.ints[1][1], 5);
  EXPECT_EQ(re.ints[1][2], 2);
}

TEST(DebugWriters, PlanarCoordinatesAndListsOutsideTheMesh) {
  readers::InDir dir("dbg_planar");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  // The stride passed along with these coordinates must be 2. With the usual 3, each vertex after
  // the first would be read from the wrong place.
  const std::vector<double> xy = {0, 0, 1, 0, 0, 1, 1, 1, 2, 2};  // two doubles per vertex
  // The same list serves both writers. For the cavity call only the first two entries count, and
  // there 7 lies beyond the two tetrahedra as well.
  const int list[3] = {2, 7, 0};                                  // 7 is beyond the six triangles
  std::vector<int> marks(2, 0);
  int stamp = 0;
  const double p[3] = {0, 0, 0};
  captured([&] {
    gmfwrtmshsurfref_("planar.meshb", 2, 5, 6, Cols<const double>(xy.data(), 2), m.tris(), m.refs());
    gmfwrtmshfrosurf_("fro.meshb", 3, 5, 6, m.xyz(), m.tris(), m.refs(), 3, Vec1<const int>(list));
    gmfwrtmshcavity_(1, "cav.meshb", 3, 5, 2, m.xyz(), m.tets(), stamp, Vec1<int>(marks.data()), 2,
                     Vec1<const int>(list), 0, p);
  });
  const auto v = read_kwd("planar.meshb", GmfVertices);
  ASSERT_EQ(v.count, 5);
  EXPECT_DOUBLE_EQ(v.reals[4][0], 2.0);
  // A planar file has no third coordinate, and it is expected to read back as 0.
  EXPECT_DOUBLE_EQ(v.reals[4][2], 0.0);
  EXPECT_EQ(cnt("fro.meshb", GmfTriangles), 1);
  const auto c = read_kwd("cav.meshb", GmfTetrahedra);
  // Mode 1 writes both tetrahedra, so membership must be read from the reference: 1 for the listed
  // tetrahedron 2.
  ASSERT_EQ(c.count, 2);
  EXPECT_EQ(c.ints[1][4], 1);  // tetrahedron 2 listed; 7 ignored
}

TEST(DebugWriters, FileThatCannotBeWrittenIsWarned) {
  // A debug file that opens but takes no byte (a full disk) is not skipped in silence: the run goes
  // on with a warning naming the file and the reason.
  const Mesh m;
  // Both endings are tried because binary and text output are separate formats, and a failed write
  // has to be noticed in each.
  for (const char* name : {"dbg_full.meshb", "dbg_full.mesh"}) {
    // symlink fails if the name already exists, so a leftover from an interrupted run is removed
    // first.
    std::remove(name);
    // On Linux this device can be opened for writing, but writes to it fail with "No space left on
    // device". Output may be buffered, so the failure can surface as late as the flush or close.
    ASSERT_EQ(symlink("/dev/full", name), 0);
    const std::string out =
        captured([&] { gmfwrtmshsurfref_(name, 3, m.npoin, m.nface, m.xyz(), m.tris(), m.refs()); });
    EXPECT_NE(out.find(std::string("  ## WARNING: CANNOT WRITE FILE ") + name + ": No space left on device\n"),
              std::string::npos)
        << out;
    // Removes the link and not the device it points to.
    std::remove(name);
  }
}

TEST(DebugWriters, OneLineOfALineTable) {
  readers::InDir dir("dbg_1lin");
  ASSERT_TRUE(dir.ok());
  const Mesh m;
  // Only positions 2 to 5, counted from 1, belong to the line. The 9 at either end is not a vertex
  // of the mesh, so reading one position too far would show in the edges.
  const int lplin[6] = {9, 2, 4, 5, 1, 9};  // the line lies at positions 2 to 5
  // The first two numbers are the first and last position of the line. In single they are equal,
  // which leaves one vertex and no edge.
  const int dlin[4] = {2, 5, 1, 3}, single[4] = {3, 3, 1, 3};
  const std::string out = captured([&] {
    gmfwrt1lin_("line.mesh", 0, 5, m.xyz(), dlin, lplin);
    gmfwrt1lin_("point.mesh", 0, 5, m.xyz(), single, lplin);
  });
  EXPECT_NE(out.find(" am_inout: dlin 2 5 1 3 \n"), std::string::npos) << out;
  EXPECT_EQ(cnt("line.mesh", GmfVertices), 5);
  const auto e = read_kwd("line.mesh", GmfEdges);
  ASSERT_EQ(e.count, 3);
  // Each consecutive pair of positions gives one edge, so the four vertices 2, 4, 5, 1 make three
  // edges, and the line is not closed.
  const int want[3][2] = {{2, 4}, {4, 5}, {5, 1}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(e.ints[std::size_t(k)][0], want[k][0]);
    EXPECT_EQ(e.ints[std::size_t(k)][1], want[k][1]);
    EXPECT_EQ(e.ints[std::size_t(k)][2], 0);
  }
  EXPECT_EQ(cnt("point.mesh", GmfEdges), 0);
  EXPECT_EQ(cnt("point.mesh", GmfVertices), 5);
}
