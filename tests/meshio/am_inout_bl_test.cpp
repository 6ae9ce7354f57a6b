// The boundary-layer debug writers: every file reads back with the counts its header declares, and
// the lines that show the layer points, normals and typed edges hold what a viewer colours by.
#include "meshio/am_inout_bl.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "meshio/am_inout.hpp"

using readers::captured;
using readers::read_kwd;

namespace {

// The unit cube of 6 tetrahedra and 12 triangles, with three layer points on it:
//  record 1: vertex 1, class 2, normals 1 and 2 (2 chained after 1);
//  record 2: vertex 2, class 0, no normals;
//  record 3: vertex 3, class 5, normal 3 and an inactive entry 0.
// Normal 3 has no end point yet. Four typed edges of codes 2, 0, 1 (outside the table) and 5.
struct Layer {
  fixtures::TetMesh m = fixtures::cube(1);
  // The third array colours the tetrahedra. Its three nonzero entries are why the tetrahedron
  // writer is expected to keep 3 of the 6.
  std::vector<int> vref = std::vector<int>(8, 0), tref = std::vector<int>(12, 3), tcol = {1, 0, 2, 0, 3, 0};
  int nplay = 3, nlnor = 3, nedge = 4;
  // Nine fields per record: vertex, class, number of normals, then the normal entries. The number
  // counts slots, not active normals: record 3 says 2 but holds normal 3 and a 0, so the three
  // records give 2 + 0 + 2 = 4 slots, of which 3 are active.
  std::vector<int> lplay = {1, 2, 2, 1, 2, 0, 0, 0, 0,  //
                            2, 0, 0, 0, 0, 0, 0, 0, 0,  //
                            3, 5, 2, 3, 0, 0, 0, 0, 0};
  // Six fields per normal. The last one is the end point that the layer segments run to: 5 for
  // normal 1, 6 for normal 2 and 0 for normal 3, which has none yet.
  std::vector<int> lnor = {7, 0, 1, 0, 0, 5,  //
                           8, 0, 0, 1, 0, 6,  //
                           9, 0, 3, 0, 0, 0};
  std::vector<double> vec = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  // The two factor arrays multiply the directions in the normals that are written: 2 * 0.5 = 1 for
  // normal 1 and 2 * 3 = 6 for normal 2. The lengths scale the tips instead, and their distinct
  // values show which normal a tip came from.
  std::vector<double> fa = {2, 2, 2}, fb = {0.5, 3, 1}, len = {0.1, 0.2, 0.3};
  // The second edge has code 0 and is left out of the files, so the four edges here count as three
  // in the expectations. Only normal 2 has a nonzero flag, which lets a test tell a flag from the
  // class used in its place.
  std::vector<int> edges = {1, 2, 2, 3, 3, 4, 4, 1}, codes = {2, 0, 1, 5}, nflags = {0, 7, 0};
  // Vertex to record, with a negative entry for vertex 3 to show that the sign is dropped when the
  // record is looked up. The surface flags are 1 on every second surface and cut the 12 triangles
  // to 6 where a writer uses them.
  std::vector<int> v2r = {1, 2, -3, 0, 0, 0, 0, 0}, sflags = {1, 0, 1, 0, 1, 0};
  // Older records: vertex 1 with pairs (1, chain from 5) and (0, chain from 0).
  std::vector<int> recs = {1, 2, 1, 5, 0, 0, 0, 0, 0};
  // Entries are 1-based, so the chain that starts at 5 runs 5, 6, 7 and ends at the 0 stored for
  // 7. The two nonzero vertex flags are the 2 corners expected of the gmfwrtmshbl_ writers.
  std::vector<int> next = {0, 0, 0, 0, 6, 7, 0, 0}, vflags = {1, 0, 0, 0, 0, 0, 0, 2};
  // Two layer points over vertices 1 and 2, linked; one surface triangle over vertices 1, 2, 1.
  std::vector<double> blcoo = {0, 0, -0.1, 1, 0, -0.1};
  std::vector<int> blrec = {1, 2}, links = {1, 2}, v2bl = {1, 2, 0, 0, 0, 0, 0, 0}, stris = {1, 2, 1};
  std::vector<double> vals = std::vector<double>(8, 1.5);

  int np() const { return m.np; }
  // The views get a pointer and a stride but no length, so each writer depends on the counts
  // passed beside them. They point into the vectors of this object, which must outlive them and
  // must not be resized while they are in use.
  Cols<const double> xyz() const { return Cols<const double>(m.coord.data(), 3); }
  // Triangles have a stride of 4 although they have three vertices; the stride must match the
  // fixture's layout or every triangle after the first is read shifted.
  Cols<const int> tris() const { return Cols<const int>(m.bface.data(), 4); }
  Cols<const int> tets() const { return Cols<const int>(m.intmat.data(), 4); }
  Cols<const int> lp() const { return Cols<const int>(lplay.data(), 9); }
  Cols<const int> ln() const { return Cols<const int>(lnor.data(), 6); }
  Cols<const double> v() const { return Cols<const double>(vec.data(), 3); }
  Cols<const int> e() const { return Cols<const int>(edges.data(), 2); }
  static Vec1<const int> I(const std::vector<int>& x) { return Vec1<const int>(x.data()); }
  static Vec1<const double> D(const std::vector<double>& x) { return Vec1<const double>(x.data()); }
};

// One row of the read-back table: how to call a writer, which file to open afterwards and what to
// find in it. The layer data comes in as an argument, so the row itself holds none.
struct Case {
  const char* label;
  std::string file;  // the file the writer writes from the name n
  std::function<bool(const Layer&, const std::string&)> write;
  std::map<int, int> counts;  // keyword: lines
};

// The expected counts follow from the Layer data: 8 mesh vertices, 12 triangles, 3 edges with a
// nonzero code, 3 layer points and 3 active normals. A change to Layer has to be carried through
// these rows.
std::vector<Case> cases() {
  using L = Layer;
  return {
      {"gmfwrtblnorbody_", "b.meshb",
       [](const L& d, const std::string& n) {
         // Edges are 3 typed ones plus one segment per layer point, 6 in all. The point without
         // normals still gets its segment and its corner, but no line among the normals at
         // vertices.
         return gmfwrtblnorbody_(n, 0, d.np(), 12, d.xyz(), L::I(d.vref), d.tris(), d.nplay, d.lp(), d.nlnor,
                                 L::D(d.fa), L::D(d.fb), d.v(), d.ln(), d.nedge, d.e(), L::I(d.codes));
       },
       {{GmfVertices, 8}, {GmfTriangles, 12}, {GmfNormals, 3}, {GmfNormalAtVertices, 4}, {GmfEdges, 6},
        {GmfCorners, 3}}},
      {"gmfwrtblnorbodyfull_", "f.meshb",
       [](const L& d, const std::string& n) {
         // With the same points as the row before, this writer adds neither segments nor corners:
         // the 3 edges are the typed ones alone.
         return gmfwrtblnorbodyfull_(n, 0, d.np(), 12, d.xyz(), L::I(d.vref), d.tris(), L::I(d.tref), d.nplay, d.lp(),
                                     d.nlnor, L::D(d.fa), L::D(d.fb), d.v(), d.ln(), d.nedge, d.e(), L::I(d.codes));
       },
       {{GmfVertices, 8}, {GmfTriangles, 12}, {GmfNormals, 3}, {GmfNormalAtVertices, 4}, {GmfEdges, 3},
        {GmfCorners, 0}}},
      {"gmfwrtblnorbodyfulliv_", "iv.meshb",
       [](const L& d, const std::string& n) {
         // The layer point count is 0, yet two lines of normals at vertices are expected, the
         // number of slots in record 3. The trailing 3 is both a record number and a vertex number
         // in this data, so the row does not tell the two apart.
         return gmfwrtblnorbodyfulliv_(n, 0, d.np(), 12, d.xyz(), L::I(d.vref), d.tris(), L::I(d.tref), 0, d.lp(),
                                       d.nlnor, L::D(d.fa), L::D(d.fb), d.v(), d.ln(), d.nedge, d.e(), L::I(d.codes), 3);
       },
       {{GmfVertices, 8}, {GmfNormals, 3}, {GmfNormalAtVertices, 2}, {GmfEdges, 3}}},
      {"gmfwrtblnorbodyfull2_", "f2.mesh",
       [](const L& d, const std::string& n) {
         // Null factors and directions must not change the counts: the 3 normals and their 4 lines
         // at vertices are still written. The extension .mesh makes this one a text file, so the
         // ASCII form is read back too.
         return gmfwrtblnorbodyfull2_(n, 0, d.np(), 5, 12, d.xyz(), L::I(d.vref), d.tris(), L::I(d.tref), d.nplay,
                                      d.lp(), d.nlnor, 0, 0, 0, d.ln(), d.nedge, d.e(), L::I(d.codes));
       },
       {{GmfVertices, 8}, {GmfNormals, 3}, {GmfNormalAtVertices, 4}, {GmfEdges, 3}, {GmfCorners, 3}}},
      {"gmfwrtbltet_", "t.meshb",
       [](const L& d, const std::string& n) {
         // Only tetrahedra with a nonzero colour are expected, 3 of the 6, while the boundary
         // triangles are all written.
         return gmfwrtbltet_(n, 0, d.np(), 12, d.xyz(), 6, d.tets(), L::I(d.tcol), d.tris(), d.nplay, d.lp(),
                             d.nlnor, 0, 0, 0, d.ln(), d.nedge, d.e(), L::I(d.codes));
       },
       {{GmfVertices, 8}, {GmfTriangles, 12}, {GmfNormals, 3}, {GmfEdges, 3}, {GmfTetrahedra, 3}}},
      {"gmfwrtblnor_", "n.meshb",
       [](const L& d, const std::string& n) {
         // Every active normal adds a tip vertex and a segment to it: 8 + 3 = 11 vertices and 3
         // edges. The inactive slot of record 3 adds nothing.
         return gmfwrtblnor_(n, 0, d.np(), 12, d.xyz(), 0, d.tris(), L::I(d.tref), d.nplay, d.lp(), L::D(d.len),
                             d.v(), L::I(d.nflags));
       },
       {{GmfVertices, 11}, {GmfTriangles, 12}, {GmfEdges, 3}}},
      {"gmfwrtblnor2_", "n2.meshb",
       [](const L& d, const std::string& n) {
         // Without lengths and directions there are no tips, so the vertices stay at 8 and the
         // edges are the 3 typed ones. The surface flags leave 6 of the 12 triangles.
         return gmfwrtblnor2_(n, 0, d.np(), 12, d.xyz(), 0, d.tris(), Vec1<const int>(d.m.lfasu.data()),
                              d.sflags.data(), d.nplay, d.lp(), 0, 0, 0, 0, L::I(d.v2r), d.nedge, d.e(), L::I(d.codes));
       },
       {{GmfVertices, 8}, {GmfTriangles, 6}, {GmfEdges, 3}}},
      {"gmfwrtblnor21_", "n21.meshb",
       [](const L& d, const std::string& n) {
         // A null flag array means no selection by surface: all 12 triangles are expected, against
         // 6 in the row above.
         return gmfwrtblnor21_(n, 0, d.np(), 12, d.xyz(), 0, d.tris(), Vec1<const int>(d.m.lfasu.data()), nullptr,
                               d.nplay, d.lp(), 0, 0, 0, L::I(d.v2r), d.nedge, d.e(), L::I(d.codes));
       },
       {{GmfVertices, 8}, {GmfTriangles, 12}, {GmfEdges, 3}}},
      {"gmfwrtblnor2vol_", "n2v.meshb",
       [](const L& d, const std::string& n) {
         // Lengths and directions are given here, so tips appear beside the typed edges: 8 + 3
         // vertices and 3 + 3 edges. The flags thin out the triangles only; all 6 tetrahedra are
         // kept.
         return gmfwrtblnor2vol_(n, 0, d.np(), 12, 6, d.xyz(), 0, d.tris(), Vec1<const int>(d.m.lfasu.data()),
                                 d.sflags.data(), d.tets(), d.nplay, d.lp(), L::D(d.len), d.v(), 0, L::I(d.v2r),
                                 d.nedge, d.e(), L::I(d.codes));
       },
       {{GmfVertices, 11}, {GmfTetrahedra, 6}, {GmfTriangles, 6}, {GmfEdges, 6}}},
      {"gmfwrtblnor3_", "n3.meshb",
       [](const L& d, const std::string& n) {
         return gmfwrtblnor3_(n, 0, d.np(), 12, d.xyz(), 0, d.tris(), Vec1<const int>(d.m.lfasu.data()), L::I(d.tref),
                              d.sflags.data(), d.nplay, d.lp(), L::D(d.len), d.v(), 0, L::I(d.v2r), d.nedge, d.e(),
                              L::I(d.codes));
       },
       {{GmfVertices, 11}, {GmfTetrahedra, 0}, {GmfTriangles, 6}, {GmfEdges, 6}}},
      {"gmfwrtblpoint_", "p.meshb",
       [](const L& d, const std::string& n) {
         // One record with two pairs, of which one gives a tip: 8 + 1 vertices and a single edge.
         return gmfwrtblpoint_(n, 0, d.np(), 12, d.xyz(), d.tris(), 0, 0, 1, Cols<const int>(d.recs.data(), 9),
                               L::I(d.next), L::I(d.vflags), d.v(), L::D(d.len));
       },
       {{GmfVertices, 9}, {GmfTriangles, 12}, {GmfEdges, 1}, {GmfRequiredVertices, 2}}},
      {"gmfwrtblcoo_", "c.surf.meshb",
       [](const L& d, const std::string& n) {
         // The name passed in is a stem, and the writer makes several files from it. This row
         // checks the surface file; the full mesh and its solution file are checked after the
         // loop, as a row can name only one file.
         return gmfwrtblcoo_(n, 0, d.np(), 12, 1, d.xyz(), 0, d.tris(), L::I(d.tref), Cols<const int>(d.stris.data(), 3),
                             2, Cols<const int>(d.blrec.data(), 1), Cols<const double>(d.blcoo.data(), 3), 1,
                             Cols<const int>(d.links.data(), 2), L::I(d.v2bl), L::D(d.vals));
       },
       {{GmfVertices, 2}, {GmfTriangles, 1}}},
      {"gmfwrtmshbl_", "m.meshb",
       [](const L& d, const std::string& n) {
         return gmfwrtmshbl_(n, 3, d.np(), 6, 12, d.xyz(), d.tets(), d.tris(), L::I(d.vflags));
       },
       {{GmfVertices, 8}, {GmfTriangles, 12}, {GmfTetrahedra, 6}, {GmfCorners, 2}}},
      {"gmfwrtmshbl2_", "m2.mesh",
       [](const L& d, const std::string& n) {
         return gmfwrtmshbl2_(n, 3, d.np(), 6, 12, d.xyz(), d.tets(), d.tris(), L::I(d.tref), L::I(d.vflags));
       },
       {{GmfVertices, 8}, {GmfTriangles, 12}, {GmfTetrahedra, 6}, {GmfCorners, 2}}},
      {"gmfwrtmshblpbc_", "pbc.meshb",
       [](const L& d, const std::string& n) {
         // The classes of the three points are 2, 0 and 5. Class 2 gives the one corner, and no
         // point has class 1, the class that makes a vertex required.
         return gmfwrtmshblpbc_(n, 3, d.np(), 6, 12, d.xyz(), d.tets(), d.tris(), L::I(d.tref), d.nplay, d.lp());
       },
       {{GmfVertices, 8}, {GmfTetrahedra, 6}, {GmfCorners, 1}, {GmfRequiredVertices, 0}}},
      {"gmfwrtpath_", "w.meshb",
       [](const L& d, const std::string&) {
         // The entry 0 stands for no element, so a list of three gives two tetrahedra. The point p
         // is appended as vertex 9 and marked as a corner.
         const int list[] = {0, 6, 2};
         const double p[3] = {0.5, 0.5, 0.5};
         // The path writers add the extension themselves, so the name is fixed here and the
         // argument n is ignored. The 0 before the list length means no starting vertex, hence no
         // edge.
         return gmfwrtpath_("w", 3, d.np(), 0, d.xyz(), p, d.tets(), 0, 3, Vec1<const int>(list));
       },
       {{GmfVertices, 9}, {GmfTetrahedra, 2}, {GmfCorners, 1}, {GmfEdges, 0}}},
      {"gmfwrtpath2_", "w2.meshb",
       [](const L& d, const std::string&) {
         // These are triangle numbers, not tetrahedra. This writer is expected to give one edge
         // even though the argument before the list length is 0.
         const int list[] = {3, 4};
         const double p[3] = {0.5, 0.5, 0.5};
         return gmfwrtpath2_("w2", 3, d.np(), 0, d.xyz(), p, d.tris(), 0, 2, Vec1<const int>(list));
       },
       {{GmfVertices, 9}, {GmfTriangles, 2}, {GmfCorners, 1}, {GmfEdges, 1}}},
  };
}

}  // namespace

TEST(LayerWriters, EveryFileReadsBackWithItsCounts) {
  // The writers get bare file names, so this object is made before the first write and kept until
  // the last file has been read.
  readers::InDir dir("bl_readback");
  ASSERT_TRUE(dir.ok());
  for (const Case& c : cases()) {
    // Fresh data for each row, so no writer's result can depend on the rows before it.
    const Layer d;
    // The gmfwrtblcoo_ row gets the stem "c", because its file name c.surf.meshb is already
    // something the writer derives. The other rows pass the file name itself.
    const std::string name = std::string(c.label) == "gmfwrtblcoo_" ? "c" : c.file;
    bool ok = false;
    const std::string out = captured([&] { ok = c.write(d, name); });
    EXPECT_TRUE(ok) << c.label << "\n" << out;
    // A keyword that is missing from the file also reads as a count of 0, as with the edges of
    // w.meshb, so a 0 in the table does not prove that an empty section was written.
    for (const auto& [code, n] : c.counts)
      EXPECT_EQ(read_kwd(c.file, code).count, n) << c.label << " keyword " << code << "\n" << out;
  }
  // The full mesh has the 8 mesh vertices followed by the 2 layer points, and the solution file
  // must have one entry for each of these 10.
  EXPECT_EQ(read_kwd("c.meshb", GmfVertices).count, 10);
  EXPECT_EQ(read_kwd("c.meshb", GmfEdges).count, 4);
  EXPECT_EQ(read_kwd("c.solb", GmfSolAtVertices).count, 10);
}

namespace {

// Cuts every line of a keyword to its first width integers, so that rows can be compared whole.
// The width must not exceed the integers a line has, as the end iterator is not checked: 3 for an
// edge is two vertices and the reference.
std::vector<std::vector<std::int64_t>> lines(const std::string& f, int code, std::size_t width) {
  std::vector<std::vector<std::int64_t>> out;
  for (auto l : read_kwd(f, code).ints) out.emplace_back(l.begin(), l.begin() + std::ptrdiff_t(width));
  return out;
}

using Rows = std::vector<std::vector<std::int64_t>>;

}  // namespace

TEST(LayerWriters, PerLayerFilesShowPointsNormalsAndTypedEdges) {
  readers::InDir dir("bl_layer_files");
  ASSERT_TRUE(dir.ok());
  const Layer d;
  std::string out = captured([&] {
    EXPECT_TRUE(gmfwrtblnorbody_("intsurf.1.meshb", 0, d.np(), 12, d.xyz(), Layer::I(d.vref), d.tris(), d.nplay,
                                 d.lp(), d.nlnor, Layer::D(d.fa), Layer::D(d.fb), d.v(), d.ln(), d.nedge, d.e(),
                                 Layer::I(d.codes)));
  });
  // An edge code outside the table is reported and written as its own reference; the run goes on.
  EXPECT_EQ(out, "   % Output intsurf.1.meshb  \n  ## ERROR: GMFWRTBLNOR2: UNKNOWN REFERENCES FOR EDGE 1 \n ");
  // The point without normals adds nothing, its segment is (1, 1) and its corner vertex 1.
  EXPECT_EQ(lines("intsurf.1.meshb", GmfNormalAtVertices, 2), (Rows{{1, 1}, {2, 1}, {3, 3}, {0, 3}}));
  // Typed edges come first, their codes turned into references by the table: 2 gives 4, 5 gives 1,
  // and the unknown 1 stays 1. Then follows one segment per layer point with reference 0, ending
  // at the last field of its first normal: 5 for vertex 1, and 0 for vertex 3, whose normal has no
  // end.
  EXPECT_EQ(lines("intsurf.1.meshb", GmfEdges, 3),
            (Rows{{1, 2, 4}, {3, 4, 1}, {4, 1, 1}, {1, 5, 0}, {1, 1, 0}, {3, 0, 0}}));
  EXPECT_EQ(lines("intsurf.1.meshb", GmfCorners, 1), (Rows{{1}, {1}, {3}}));
  // This writer takes no triangle references and puts 1 on the triangle; the full writer below
  // takes them and shows the 3 of the input.
  EXPECT_EQ(lines("intsurf.1.meshb", GmfTriangles, 4)[0][3], 1);

  out = captured([&] {
    EXPECT_TRUE(gmfwrtblnorbodyfull_("intsurfnor.meshb", 0, d.np(), 12, d.xyz(), Layer::I(d.vref), d.tris(),
                                     Layer::I(d.tref), d.nplay, d.lp(), d.nlnor, Layer::D(d.fa), Layer::D(d.fb),
                                     d.v(), d.ln(), d.nedge, d.e(), Layer::I(d.codes)));
  });
  // The whole output is compared, which also shows that code 1 raises no complaint here: this
  // writer puts the codes out as they are, without the table.
  EXPECT_EQ(out, "  % Output intsurfnor.meshb  \n");
  const auto nor = read_kwd("intsurfnor.meshb", GmfNormals).reals;
  // Stops the test on a wrong count, since the lines below index the rows directly.
  ASSERT_EQ(nor.size(), 3u);
  EXPECT_EQ((std::vector<double>(nor[0].begin(), nor[0].begin() + 3)), (std::vector<double>{0, 0, 1}));
  // Direction (0, 1, 0) times both factors, 2 * 3 = 6. Normal 3 would come out as (2, 0, 0) by the
  // same rule, but without an end point it is written as zero.
  EXPECT_EQ((std::vector<double>(nor[1].begin(), nor[1].begin() + 3)), (std::vector<double>{0, 6, 0}));
  EXPECT_EQ((std::vector<double>(nor[2].begin(), nor[2].begin() + 3)), (std::vector<double>{0, 0, 0}));  // no end
  EXPECT_EQ(lines("intsurfnor.meshb", GmfEdges, 3), (Rows{{1, 2, 2}, {3, 4, 1}, {4, 1, 5}}));
  EXPECT_EQ(lines("intsurfnor.meshb", GmfTriangles, 4)[0][3], 3);
}

TEST(LayerWriters, WithoutLayerPointsTheFilesSaySo) {
  readers::InDir dir("bl_empty");
  ASSERT_TRUE(dir.ok());
  const Layer d;
  captured([&] {
    // The layer point records are still passed, with only their count set to 0, so the count alone
    // must decide what is written.
    gmfwrtblnorbody_("e.meshb", 0, d.np(), 12, d.xyz(), Layer::I(d.vref), d.tris(), 0, d.lp(), d.nlnor,
                     Layer::D(d.fa), Layer::D(d.fb), d.v(), d.ln(), d.nedge, d.e(), Layer::I(d.codes));
    gmfwrtblnorbodyfull_("ef.meshb", 0, d.np(), 12, d.xyz(), Layer::I(d.vref), d.tris(), Layer::I(d.tref), 0, d.lp(),
                         d.nlnor, Layer::D(d.fa), Layer::D(d.fb), d.v(), d.ln(), d.nedge, d.e(), Layer::I(d.codes));
  });
  for (const char* f : {"e.meshb", "ef.meshb"}) {
    EXPECT_EQ(read_kwd(f, GmfNormalAtVertices).count, 0) << f;
    EXPECT_EQ(read_kwd(f, GmfEdges).count, 3) << f;  // the typed edges alone
    EXPECT_EQ(read_kwd(f, GmfCorners).count, 0) << f;
  }
}

TEST(LayerWriters, TipsRunOnFromTheLastVertex) {
  readers::InDir dir("bl_tips");
  ASSERT_TRUE(dir.ok());
  const Layer d;
  const std::string out = captured([&] {
    // Both writers run on the same data, so the two files can be compared: this one takes a
    // segment's reference from the normal's flag or the point's class, the next one from the table
    // of edge codes.
    gmfwrtblnor_("n.meshb", 0, d.np(), 12, d.xyz(), 0, d.tris(), Layer::I(d.tref), d.nplay, d.lp(), Layer::D(d.len),
                 d.v(), Layer::I(d.nflags));
    gmfwrtblnor2vol_("v.meshb", 0, d.np(), 12, 6, d.xyz(), 0, d.tris(), Vec1<const int>(d.m.lfasu.data()),
                     d.sflags.data(), d.tets(), d.nplay, d.lp(), Layer::D(d.len), d.v(), 0, Layer::I(d.v2r), d.nedge,
                     d.e(), Layer::I(d.codes));
  });
  // The first number is the sum of the slots in the records, 2 + 0 + 2 = 4; the second leaves out
  // the 0 entry of record 3.
  EXPECT_NE(out.find("   gmfwrtblnor: points in layer 3, normals 4 Active 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("                grey   : multi-nomal \n"), std::string::npos) << out;
  // Tip k of the active normals is vertex 8 + k; the segment reference is the normal's flag, else
  // the point's class (2 gives 1, 5 gives 0).
  EXPECT_EQ(lines("n.meshb", GmfEdges, 3), (Rows{{1, 9, 1}, {1, 10, 7}, {3, 11, 0}}));
  // The rows read back count from 0 and the vertex numbers in the file from 1, so vertex 9, the
  // first tip, is v[8].
  const auto v = read_kwd("n.meshb", GmfVertices).reals;
  ASSERT_EQ(v.size(), 11u);
  EXPECT_DOUBLE_EQ(v[8][2], 0.1);   // vertex 1 + 0.1 (0, 0, 1)
  EXPECT_DOUBLE_EQ(v[9][1], 0.2);   // vertex 1 + 0.2 (0, 1, 0)
  EXPECT_DOUBLE_EQ(v[10][0], 0.3);  // vertex 3 = (0, 1, 0) + 0.3 (1, 0, 0)
  // First normal of a record by its class through the table, further ones 20.
  EXPECT_EQ(lines("v.meshb", GmfEdges, 3),
            (Rows{{1, 2, 4}, {3, 4, 1}, {4, 1, 1}, {1, 9, 4}, {1, 10, 20}, {3, 11, 1}}));
  // Vertex references are the classes of the vertices' records.
  EXPECT_EQ(read_kwd("v.meshb", GmfVertices).ints[0][0], 2);
  // Vertex 3 is mapped to -3, and its reference is still class 5 of record 3, so the sign must not
  // lead to a lookup out of range.
  EXPECT_EQ(read_kwd("v.meshb", GmfVertices).ints[2][0], 5);
}

TEST(LayerWriters, VersionFollowsTheSizeEstimate) {
  // 16 bytes per triangle: exactly 1.5 GiB keeps version 2, one triangle more takes version 3.
  EXPECT_EQ(GetFilVer(0, 0, 100663296), 2);
  // Version 2 stores 32-bit file positions and cannot address a file past 2 GiB, while version 3
  // stores 64-bit ones. The switch at 1.5 GiB leaves room for what the estimate does not count.
  EXPECT_EQ(GetFilVer(0, 0, 100663297), 3);
}

TEST(WalkWriters, PathKeepsListPositionsAndSkipsEmptyEntries) {
  readers::InDir dir("bl_path");
  ASSERT_TRUE(dir.ok());
  // The finer cube is needed because the list names tetrahedron 17 and the unit cube has only 6.
  const fixtures::TetMesh m = fixtures::cube(2);
  const Cols<const double> xyz(m.coord.data(), 3);
  const Cols<const int> tets(m.intmat.data(), 4);
  const double p[3] = {0.25, 0.5, 0.75};
  const int list[] = {0, 17, 5};
  const std::string out = captured([&] {
    EXPECT_TRUE(gmfwrtpath_("path", 3, m.np, 0, xyz, p, tets, 0, 3, Vec1<const int>(list)));
  });
  EXPECT_EQ(out, " inpname path.meshb \n here \n here \n here \n 17 \n 5 \n --- here \n. --- here \n");
  const auto t = read_kwd("path.meshb", GmfTetrahedra);
  ASSERT_EQ(t.count, 2);
  // Tetrahedron 17 is 1-based and has four vertices, so it starts at 16 * 4 = 64 in the flat
  // array.
  EXPECT_EQ(t.ints[0][0], m.intmat[16 * 4]);
  // The reference is the 0-based position in the list, not a running count: the skipped entry 0
  // holds position 0, so 17 gets 1 and 5 gets 2.
  EXPECT_EQ(t.ints[0][4], 1);
  EXPECT_EQ(t.ints[1][4], 2);
  // With no starting vertex the section is absent altogether, which a count of 0 could not show.
  EXPECT_FALSE(readers::has_kwd("path.meshb", GmfEdges));
  const auto v = read_kwd("path.meshb", GmfVertices);
  ASSERT_EQ(v.count, m.np + 1);
  EXPECT_EQ(v.reals.back()[2], 0.75);
  EXPECT_EQ(v.ints.back()[0], 0);
  // A vertex gives the edge to the point; no positive entry still writes the corner.
  const int none[] = {0, -3};
  captured([&] { gmfwrtpath_("p2", 3, m.np, 0, xyz, p, tets, 4, 2, Vec1<const int>(none)); });
  EXPECT_EQ(read_kwd("p2.meshb", GmfTetrahedra).count, 0);
  EXPECT_EQ(read_kwd("p2.meshb", GmfCorners).ints[0][0], m.np + 1);
  EXPECT_EQ(lines("p2.meshb", GmfEdges, 3), (Rows{{4, m.np + 1, 0}}));
}

TEST(WalkWriters, LayerPointClassesAndInterfaceList) {
  readers::InDir dir("bl_inter");
  ASSERT_TRUE(dir.ok());
  // Not const, unlike in the other tests, because two classes are changed before the call. The
  // views read the vectors through pointers, so the writer sees the new values.
  Layer d;
  d.lplay[1] = 1;  // record 1 of class 1: required; record 3 of class 5: neither
  d.lplay[10] = 2;  // record 2 of class 2: corner
  captured([&] {
    gmfwrtmshblpbc_("pbc.meshb", 3, d.np(), 6, 12, d.xyz(), d.tets(), d.tris(), Layer::I(d.tref), d.nplay, d.lp());
  });
  EXPECT_EQ(lines("pbc.meshb", GmfCorners, 1), (Rows{{2}}));
  EXPECT_EQ(lines("pbc.meshb", GmfRequiredVertices, 1), (Rows{{1}}));

  // Each index goes through map2, then map1, then values, all 1-based, and gives 0 once a step is
  // not positive. Index 1 goes 1, 3, 30; index 2 stops at 0; index 3 stops at -1; index 4 goes 4,
  // 1, 10; index 5 stops in map2.
  const std::vector<int> map1 = {3, 0, -1, 1}, map2 = {1, 2, 3, 4, 0}, values = {10, 20, 30};
  EXPECT_TRUE(gmfwrtinter_("list.inter", 5, Layer::I(map1), Layer::I(map2), 0, Layer::I(values)));
  std::FILE* f = std::fopen("list.inter", "r");
  ASSERT_NE(f, nullptr);
  char buf[128] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "3 5\n30\n0\n0\n10\n0\n");
  // A null name makes the writer use its own default file name, and a count of 0 must still create
  // the file.
  EXPECT_TRUE(gmfwrtinter_(nullptr, 0, Layer::I(map1), Layer::I(map2), 0, Layer::I(values)));
  EXPECT_EQ(access("zub.inter", F_OK), 0);
}

namespace {

// A column of two prisms over the triangle (1, 2, 3) (vertices 4-6 at z = 1, 7-9 at z = 2), a
// tetrahedron and a pyramid on the apex 10 below it, and an element with e5 = 0, e6 not 0.
struct Column {
  int np = 10, ne = 5;
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 2, 1, 0, 2, 0, 1, 2,
                               0.3, 0.3, -1};
  // Six vertices per element, and the zeros tell the kinds apart: a prism has all six, a pyramid
  // ends in one 0 and a tetrahedron in two. The last element fits none of these and is never
  // counted, so five elements give 2 prisms, 1 pyramid and 1 tetrahedron.
  std::vector<int> el = {1, 2, 3, 4, 5, 6,  4, 5, 6, 7, 8, 9,  1, 2, 3, 10, 0, 0,  1, 2, 5, 4, 10, 0,
                         1, 2, 3, 4, 0, 9};
  // Prism 1 under prism 2, every other face on boundary triangle 1 or 2.
  std::vector<int> neigh = {-1, -1, -1, -1, 2, 0,  -2, -2, -2, 1, -2, 0,  -1, -1, -1, -1, 0, 0,
                            0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0};
  // Boundary triangle k is written in neigh as -k, so -1 leads to reference 11 and -2 to 12. The
  // colours differ for every element, which shows where each reference came from.
  std::vector<int> colour = {5, 6, 7, 8, 9}, trefs = {11, 12};
  // Two mesh triangles over the column's foot, the first on a flagged surface.
  std::vector<int> tris = {1, 2, 10, 0, 2, 4, 10, 0}, lfasu = {1, 2}, sflags = {1, 0}, status = {0, 2};
  // The second tetrahedron starts with a negative vertex and is not written. That leaves one mesh
  // tetrahedron beside the one among the elements, the 2 expected in m.meshb.
  std::vector<int> intmat = {1, 2, 3, 10, -1, 2, 3, 10};
  Cols<const double> xyz() const { return Cols<const double>(coord.data(), 3); }
  Cols<const int> e() const { return Cols<const int>(el.data(), 6); }
};

}  // namespace

TEST(PrismWriters, EveryFileReadsBackWithItsKinds) {
  readers::InDir dir("bl_prisms");
  ASSERT_TRUE(dir.ok());
  const Column c;
  const Cols<const int> tr(c.tris.data(), 4), tm(c.intmat.data(), 4), nb(c.neigh.data(), 6);
  const Vec1<const int> col(c.colour.data()), tref(c.trefs.data());
  struct Row {
    const char* file;
    std::function<bool()> write;
    std::map<int, int> counts;
  };
  // The lambdas capture the column and the views by reference and are called only inside this
  // test, while those still exist.
  const std::vector<Row> rows = {
      {"p.meshb", [&] { return gmfwrtblpris_("p.meshb", c.np, c.ne, c.xyz(), c.e()); },
       {{GmfVertices, 10}, {GmfTetrahedra, 1}, {GmfPyramids, 1}, {GmfPrisms, 2}}},
      {"it.7.meshb", [&] { return gmfwrtblprisite_("it", 7, c.np, c.ne, c.xyz(), c.e()); },
       {{GmfTetrahedra, 1}, {GmfPyramids, 1}, {GmfPrisms, 2}}},
      {"c.mesh", [&] { return gmfwrtblpriscol_("c.mesh", c.np, c.ne, c.xyz(), c.e(), col); },
       {{GmfVertices, 10}, {GmfTetrahedra, 1}, {GmfPyramids, 1}, {GmfPrisms, 2}}},
      {"c2.meshb", [&] { return gmfwrtblpriscol2_("c2.meshb", c.np, c.ne, c.xyz(), c.e(), nb, col, tref); },
       {{GmfPrisms, 2}, {GmfTriangles, 6}, {GmfQuadrilaterals, 6}}},
      {"m.meshb",
       [&] {
         return gmfwrtblmesh_("m.meshb", c.np, c.ne, 2, 2, c.xyz(), c.e(), tm, tr, Vec1<const int>(c.lfasu.data()),
                              Vec1<const int>(c.status.data()));
       },
       {{GmfTriangles, 1}, {GmfTetrahedra, 2}, {GmfPyramids, 1}, {GmfPrisms, 2}}},
      {"fa.meshb",
       [&] {
         // Ten vertices go in and 8 come out, as only the used ones are written: 2, 4 and 10 from
         // the kept triangle, then 5 to 9 from the prism tops. The triangle on the flagged surface
         // 1 is dropped, and the 40 gives the tops reference 41.
         return gmfwrtblprisfa_("fa.meshb", c.np, 2, 2, c.xyz(), c.e(), tr, Vec1<const int>(c.lfasu.data()), 40,
                                Vec1<const int>(c.sflags.data()), 0);
       },
       {{GmfVertices, 8}, {GmfTriangles, 3}}},
  };
  for (const Row& r : rows) {
    bool ok = false;
    const std::string out = captured([&] { ok = r.write(); });
    EXPECT_TRUE(ok) << r.file << "\n" << out;
    for (const auto& [code, n] : r.counts) EXPECT_EQ(read_kwd(r.file, code).count, n) << r.file << " " << code;
  }
  // The pyramid only under Pyramids, the colours as references.
  EXPECT_EQ(lines("c.mesh", GmfPyramids, 6), (Rows{{1, 2, 5, 4, 10, 8}}));
  EXPECT_EQ(lines("c.mesh", GmfTetrahedra, 5), (Rows{{1, 2, 3, 10, 7}}));
  // Boundary faces: the tetrahedron's four, the bottom of prism 1 (triangle 1), the top of prism 2
  // (1000); the six sides 1001.
  EXPECT_EQ(lines("c2.meshb", GmfTriangles, 4),
            (Rows{{1, 2, 3, 11}, {7, 8, 9, 1000}, {2, 3, 10, 11}, {1, 3, 10, 11}, {1, 10, 2, 11}, {1, 2, 3, 11}}));
  // Three sides on each of two prisms make the 6 quadrilaterals. The face the prisms share has a
  // positive neighbour on both sides and is not written, which is why the triangles hold one
  // bottom and one top only.
  EXPECT_EQ(lines("c2.meshb", GmfQuadrilaterals, 5)[0], (std::vector<std::int64_t>{2, 5, 6, 3, 1001}));
  // The kept triangle (2, 4, 10) numbers its vertices first; vertex 4, shared with the top of prism
  // 1, keeps the number of its first use.
  EXPECT_EQ(lines("fa.meshb", GmfTriangles, 4), (Rows{{2, 4, 5, 41}, {6, 7, 8, 41}, {1, 2, 3, 2}}));
  // The reference of a renumbered vertex is its old number: new vertex 2 was vertex 4.
  EXPECT_EQ(read_kwd("fa.meshb", GmfVertices).ints[1][0], 4);
}

TEST(PrismWriters, IterationNamesAndPrismOnlyLayers) {
  readers::InDir dir("bl_prisite");
  ASSERT_TRUE(dir.ok());
  const Column c;
  // Numbers of one, two, three and five digits: the name takes the number as it is, without
  // padding and without a limit on its width.
  for (const auto& [it, file] : std::vector<std::pair<int, std::string>>{
           {7, "l.7.meshb"}, {42, "l.42.meshb"}, {123, "l.123.meshb"}, {10000, "l.10000.meshb"}}) {
    const std::string out = captured([&] { EXPECT_TRUE(gmfwrtblprisite_("l", it, c.np, 2, c.xyz(), c.e())); });
    EXPECT_EQ(out, "   % Output " + file + "  \n");
    EXPECT_EQ(read_kwd(file, GmfTetrahedra).count, 0) << file;  // prisms only
    EXPECT_EQ(read_kwd(file, GmfPyramids).count, 0) << file;
    EXPECT_EQ(read_kwd(file, GmfPrisms).count, 2) << file;
  }
  // A name with no room left for the number is refused, never cut.
  bool ok = true;
  const std::string out = captured([&] { ok = gmfwrtblprisite_(std::string(2048, 'l'), 7, c.np, 2, c.xyz(), c.e()); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("  ## ERROR: CANNOT CREATE FILE \n"), std::string::npos);
  // The output carries the 2048-character name, so a failure shows just its last 80 characters.
  EXPECT_NE(out.find(".7.meshb: File name too long\n"), std::string::npos) << out.substr(out.size() - 80);
}

TEST(RecoveryDumps, PrismsOverMarkedFacesAndTheExtraPointLast) {
  readers::InDir dir("bl_recov");
  ASSERT_TRUE(dir.ok());
  fixtures::TetMesh m = fixtures::cube(1);
  // The point must be added before the views below are made, as growing the vector can move its
  // data. The writers are still told 8 vertices and find the extra one right behind them.
  for (double x : {0.5, 0.5, 2.0}) m.coord.push_back(x);  // the extra point, vertex 9
  const Cols<const double> xyz(m.coord.data(), 3);
  const Cols<const int> tets(m.intmat.data(), 4), bf(m.bface.data(), 4);
  std::vector<int> marks(8, 1), map(8);
  marks[7] = 0;  // vertex 8 unmarked
  // Each vertex maps to the next and 8 wraps to 1: i = 0 gives 2, i = 6 gives 8, and i = 7 would
  // give 9 and so gives 1. Repeated steps therefore stay in the range 1 to 8.
  for (int i = 0; i < 8; ++i) map[std::size_t(i)] = i % 8 + 2 > 8 ? 1 : i + 2;  // i -> i + 1, 8 -> 1
  // A face of marked vertices only and one that touches vertex 8.
  int marked = 0, unmarked = 0;
  // Takes the first face without vertex 8 and the last one that touches it. Both are 1-based, so 0
  // means none was found, which the two assertions rule out before the numbers are used.
  for (int f = 1; f <= m.nf; ++f) {
    const bool touches = bf(1, f) == 8 || bf(2, f) == 8 || bf(3, f) == 8;
    if (touches) unmarked = f;
    else if (marked == 0) marked = f;
  }
  ASSERT_GT(unmarked, 0);
  ASSERT_GT(marked, 0);
  const std::vector<int> faces = {marked, unmarked}, list = {3, 1};
  const Vec1<const int> mk(marks.data()), mp(map.data()), fl(faces.data()), tl(list.data());
  const int bottom[3] = {1, 2, 3}, top[3] = {5, 6, 7};
  std::string out = captured([&] {
    EXPECT_TRUE(gmfwrtblrecov_("r.meshb", 3, 8, xyz, tets, bottom, top, 2, tl));
    // Of the two faces only the fully marked one gets a prism, so 9 edges are expected and not 18.
    // The three writers called with these same arguments differ in the tetrahedra they give: 1, 2
    // and 3.
    EXPECT_TRUE(gmfwrtblrecov2_("r2.meshb", 3, 8, xyz, m.intmat.data(), bf, mp, mk, 2, fl));
    EXPECT_TRUE(gmfwrtblrecov22_("r22.meshb", 3, 8, xyz, m.intmat.data(), bf, mp, mk, 2, fl));
    EXPECT_TRUE(gmfwrtblrecov23_("r23.meshb", 3, 8, xyz, m.intmat.data(), bf, mp, mk, 2, fl));
    // The tetrahedra here are the two from the list, and the 3 is the number of times the vertex
    // map is applied to get from the bottom of the prism to its top.
    EXPECT_TRUE(gmfwrtblrecov2n_("r2n.meshb", 3, 8, xyz, tets, 2, tl, bf, 3, mp, mk, 2, fl));
    EXPECT_TRUE(gmfwrtblshell_("sh.mesh", 3, 8, xyz, tets, 2, tl, mk));
  });
  const std::vector<std::pair<std::string, std::map<int, int>>> want = {
      {"r.meshb", {{GmfVertices, 9}, {GmfTetrahedra, 2}, {GmfEdges, 9}}},
      {"r2.meshb", {{GmfVertices, 9}, {GmfTetrahedra, 1}, {GmfEdges, 9}}},
      {"r22.meshb", {{GmfTetrahedra, 2}, {GmfEdges, 9}}},
      {"r23.meshb", {{GmfTetrahedra, 3}, {GmfEdges, 9}}},
      {"r2n.meshb", {{GmfTetrahedra, 2}, {GmfEdges, 9}}},
      {"sh.mesh", {{GmfVertices, 9}, {GmfTetrahedra, 2}, {GmfEdges, 0}}},
  };
  for (const auto& [file, counts] : want) {
    for (const auto& [code, n] : counts) EXPECT_EQ(read_kwd(file, code).count, n) << file << " " << code;
    const auto v = read_kwd(file, GmfVertices);
    EXPECT_DOUBLE_EQ(v.reals.back()[2], 2.0) << file;  // the extra point last, reference 0
    EXPECT_EQ(v.ints.back()[0], 0) << file;
  }
  EXPECT_EQ(read_kwd("r2.meshb", GmfVertices).ints[7][0], 0);  // the marks as references
  EXPECT_EQ(read_kwd("r2.meshb", GmfVertices).ints[0][0], 1);
  // The faces are printed counting from 0, and the one that gets no prism is printed as well. The
  // 9 after them is the edge count of a single prism.
  std::string faces_lines = " face " + std::to_string(marked - 1) + " \n face ";
  faces_lines += std::to_string(unmarked - 1);
  faces_lines += " \n Nbredg 9 \n";
  EXPECT_NE(out.find(faces_lines), std::string::npos) << out;
  // The first six edges are the bottom and top triangles, so the seventh is the first upright one,
  // from bottom vertex 1 to top vertex 5.
  EXPECT_EQ(lines("r.meshb", GmfEdges, 3)[6], (std::vector<std::int64_t>{1, 5, 0}));
  // Three layers up: a -> a + 3; the first listed tetrahedron has reference 0, the next 1.
  const auto e = lines("r2n.meshb", GmfEdges, 3);
  EXPECT_EQ(e[6][1], map[std::size_t(map[std::size_t(map[std::size_t(e[6][0] - 1)] - 1)] - 1)]);
  EXPECT_EQ(lines("sh.mesh", GmfTetrahedra, 5)[1][4], 1);
  // Tetrahedron 3 is the first in the list and starts at (3 - 1) * 4 = 8 in the flat array, so the
  // file keeps the order of the list and does not sort by number.
  EXPECT_EQ(lines("sh.mesh", GmfTetrahedra, 5)[0][0], m.intmat[8]);
}
