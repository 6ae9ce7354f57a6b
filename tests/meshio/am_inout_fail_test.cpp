// Writers tell their caller: a file that cannot be created or written through is refused with a
// line naming it and the system's reason, and the same writer with a usable name says it wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bl.hpp"
#include "meshio/am_inout_conv.hpp"
#include "meshio/am_inout_dbg.hpp"

using readers::captured;

namespace {

// One tetrahedron with its four triangles; every other array a writer may read is zero-filled and
// wide enough for all of them.
struct Data {
  // The mesh behind the accessors below. Vertex and triangle numbers are 1-based while the vectors
  // holding them are indexed from 0, so vertex 1 has its coordinates at coord[0] to coord[2].
  fixtures::TetMesh t = fixtures::one_tet();
  // One zero buffer serves under many strides. The widest use is r(36) in the gmfwrtheight_ row:
  // four vertices at 36 values each reach 144 entries, well inside 512. A new row with a wider
  // stride or a larger count has to stay under the same bound.
  std::vector<double> reals = std::vector<double>(512, 0.0);
  std::vector<int> ints = std::vector<int>(512, 0);
  // A single record of width 4, read through e(): an edge between vertices 1 and 2 followed by two
  // zeros. Only an edge count of 0 or 1 fits it.
  std::vector<int> edge = {1, 2, 0, 0};
  // Doubles as a line through vertices 1, 2, 3 and as a list of element numbers. It holds three
  // entries, so a length passed along with l() must not exceed 3.
  std::vector<int> list = {1, 2, 3};
  // Four entries, enough for one reference per vertex or per triangle of the tetrahedron.
  std::vector<int> refs = {1, 1, 1, 1};
  int stamp = 0;
  // Handed to gmfwrtedgiref_ as a writable Vec1<int> together with stamp, so a call may leave
  // values behind. The test builds a new Data for each call, which keeps such leftovers away from
  // the next one.
  std::vector<int> marks = std::vector<int>(16, 0);
  // The extra point that the gmfwrtmshballmov_, gmfwrtpath_ and gmfwrtpath2_ rows pass; it is not
  // one of the mesh vertices.
  double p[3] = {0.1, 0.1, 0.1};

  int np() const { return t.np; }
  Cols<const double> xyz() const { return Cols<const double>(t.coord.data(), 3); }
  Cols<const int> tets() const { return Cols<const int>(t.intmat.data(), 4); }
  // The stride is 4 although a triangle has three vertices. The gmfwrtp2_ row reads slots 0 to 2
  // of each record as the vertex numbers, so triangle 2 starts at bface[4].
  Cols<const int> tris() const { return Cols<const int>(t.bface.data(), 4); }
  Vec1<const int> lfasu() const { return Vec1<const int>(t.lfasu.data()); }
  // Views the same zeros with ld values per column; the caller picks the width its writer expects.
  // Nothing checks the stride against the buffer size.
  Cols<const double> r(int ld) const { return Cols<const double>(reals.data(), ld); }
  Cols<const int> z(int ld) const { return Cols<const int>(ints.data(), ld); }
  Vec1<const int> z1() const { return Vec1<const int>(ints.data()); }
  Vec1<const int> one() const { return Vec1<const int>(refs.data()); }
  Cols<const int> e() const { return Cols<const int>(edge.data(), 4); }
  Vec1<const int> l() const { return Vec1<const int>(list.data()); }
  // One layer point at vertex 1 without normals.
  std::vector<int> layer = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  // The layer vector is exactly one record of nine values, so the layer point count passed next to
  // this view can be 0 or 1 and no more.
  Cols<const int> lay() const { return Cols<const int>(layer.data(), 9); }
  Vec1<const double> d1() const { return Vec1<const double>(reals.data()); }
};

// One row of the test table. The write function adapts a writer's own argument list to a common
// call, so the test can loop over writers with unrelated signatures. The label only identifies the
// row in assertion messages. A row that leaves out the last field gets the identity function,
// which suits writers that use the name as given.
struct Writer {
  const char* label;
  std::string ending;  // appended to the name the writer is given
  std::function<bool(Data&, const std::string&)> write;
  // The file whose failure the writer reports, from the name it was given.
  std::function<std::string(const std::string&)> file = [](const std::string& n) { return n; };
};

// Builds the table that the first test crosses with its places. Each lambda takes its arrays from
// the Data it is given and captures nothing, so rows are independent of each other. To add a
// writer, give it a row whose ending and file function together yield the exact name it opens,
// since the test looks for that name in the printed error and on disk.
std::vector<Writer> writers() {
  // For a writer that appends the extension itself: given "ok/w" it creates "ok/w.mesh". Such rows
  // leave the ending empty, otherwise the extension would appear twice.
  const auto as_mesh = [](const std::string& n) { return n + ".mesh"; };
  // The 3 is fixed here, so a row using this function must keep passing the arguments that make
  // its writer produce that number. Given "ok/w", the expected file is "ok/w.3.meshb".
  const auto numbered = [](const std::string& n) { return n + ".3.meshb"; };
  return {
      {"gmfwrtsolcfd_", ".solb",
       [](Data& d, const std::string& n) { return gmfwrtsolcfd_(n, 3, 1, d.np(), d.r(1), 4, 0.5); }},
      {"gmfwrtsolfull_", ".solb",
       [](Data& d, const std::string& n) { return gmfwrtsolfull_(n, 3, 3, d.np(), d.r(3), 4, 0.5); }},
      {"gmfwrtsolmov_", ".solb",
       [](Data& d, const std::string& n) { return gmfwrtsolmov_(n, 3, d.np(), d.xyz(), d.z1()); }},
      {"gmfwrtsolmov3_", ".solb",
       [](Data& d, const std::string& n) { return gmfwrtsolmov3_(n, 3, d.z(4), d.np(), d.xyz(), d.z1(), d.r(3)); }},
      {"gmfwrtisol_", ".solb", [](Data& d, const std::string& n) { return gmfwrtisol_(n, 3, 1, d.np(), d.z(1)); }},
      {"gmfwrtedg_", ".meshb",
       [](Data& d, const std::string& n) { return gmfwrtedg_(n, 3, d.np(), 1, d.xyz(), d.e(), d.one()); }},
      {"gmfwrtedgnoref_", ".mesh",
       [](Data& d, const std::string& n) { return gmfwrtedgnoref_(n, 3, d.np(), 1, d.xyz(), d.e()); }},
      {"gmfwrtedgiref_", ".meshb",
       [](Data& d, const std::string& n) {
         // Marks are passed writable and sized 16 for a mesh of four vertices.
         return gmfwrtedgiref_(n, 3, d.np(), 1, d.xyz(), d.stamp, Vec1<int>(d.marks.data()), d.e(), d.one(), 1,
                               d.one());
       }},
      {"gmfwrtlin_", ".meshb",
       [](Data& d, const std::string& n) { return gmfwrtlin_(n, 3, d.np(), 3, d.xyz(), d.l()); }},
      {"gmfwrt2lin_", ".meshb",
       [](Data& d, const std::string& n) { return gmfwrt2lin_(n, 3, d.np(), 3, 2, d.xyz(), d.l(), d.l()); }},
      {"gmfwrtlin2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtlin2_(n, 3, d.np(), d.t.nf, 3, d.xyz(), d.tris(), d.lfasu(), d.l());
       }},
      {"gmfwrtedg2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtedg2_(n, 3, d.np(), 1, d.t.nf, d.tris(), d.lfasu(), d.xyz(), d.e(),
                            Vec1<const double>(d.reals.data()));
       }},
      {"gmfwrtheight_", "",
       [](Data& d, const std::string& n) {
         // The four vertex numbers of the only tetrahedron, 1-based. The array is local to the
         // lambda, which is enough because the writer has returned before it goes away.
         const int tet[4] = {1, 2, 3, 4};
         // This writer produces a mesh and a metric file. The row tracks the mesh name only, so in
         // the full place the link to the device stands in for the mesh while the metric goes to
         // an ordinary file. The second test covers the two files separately.
         return gmfwrtheight_(n, 3, d.np(), tet, d.xyz(), d.r(36), d.reals.data());
       },
       as_mesh},
      {"gmfwrtmshgeo_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeo_(nullptr, n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.lfasu(), 0, d.z(6));
       }},
      {"gmfwrtmshgeo2col_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeo2col_(nullptr, n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.lfasu(), 0,
                                  d.z(6), d.z1(), d.z1());
       }},
      {"gmfwrtmshgeo4_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeo4_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.lfasu(), 0, d.z(6), 1,
                               d.e(), d.one());
       }},
      {"gmfwrtmshgeo2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeo2_(n, d.np(), d.t.ne, d.t.nf, d.xyz(), d.z1(), d.tets(), d.z(4), d.tris(), d.z(4),
                               d.lfasu(), 0, d.z(6));
       }},
      {"gmfwrtmshgeo3col_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeo3col_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.z(4), d.tris(), d.lfasu(), d.z1(),
                                  d.one());
       }},
      {"gmfwrtmshgeoline_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeoline_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.lfasu(), 3, d.l());
       }},
      {"gmfwrtmshpoi_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshpoi_(nullptr, n, 3, d.np(), 2, d.t.ne, d.t.nf, d.xyz(), d.one(), d.tets(), d.tris(), d.lfasu(),
                              0, d.z(6));
       }},
      {"gmfwrtmshcad_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshcad_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.z1(), d.tets(), d.tris(), d.lfasu(), 1, d.e(),
                              d.one(), 0, d.z(6), d.r(5));
       }},
      {"gmfwrtmshgeovrent_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeovrent_(nullptr, n, 3, d.np(), d.t.ne, 0, 0, 0, d.t.nf, 0, d.xyz(), d.z1(), d.tets(),
                                   d.one(), d.z(5), d.z1(), d.z(6), d.z1(), d.z(8), d.z1(), d.tris(), d.lfasu(), d.z(4),
                                   d.z1());
       }},
      {"gmfwrtmshgeo2coldbg_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeo2coldbg_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.z1(), d.tets(), d.tris(), d.z(4),
                                     d.lfasu(), 0, d.z(6), d.z1(), d.z1());
       }},
      {"gmfwrtmshgeo2ite_", "",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeo2ite_(nullptr, n, 1, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.lfasu(), 0,
                                  d.z(6), d.z1(), d.z1());
       },
       [](const std::string& n) { return n + ".meshb"; }},
      {"gmfwrtmshsurfref_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshsurfref_(n, 3, d.np(), d.t.nf, d.xyz(), d.tris(), d.lfasu());
       }},
      {"gmfwrtmsh63_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmsh63_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.one(), d.tris(), d.lfasu());
       }},
      {"gmfwrtmshoct_", ".meshb",
       [](Data& d, const std::string& n) { return gmfwrtmshoct_(n, 3, d.np(), d.xyz(), 0, d.r(6), d.z(11)); }},
      {"gmfwrtmshballfr_", ".meshb",  // no feature edge: the file ends after the triangles
       [](Data& d, const std::string& n) {
         return gmfwrtmshballfr_(n, 3, d.np(), d.t.nf, d.xyz(), d.tris(), d.lfasu(), d.z(6), d.z1(), 3, d.l());
       }},
      {"gmfwrtmshballmov_", ".meshb",
       [](Data& d, const std::string& n) {
         // The list length is 1, so of l() only the first entry counts: element 1, the tetrahedron
         // itself. The last pair passes one point, p.
         return gmfwrtmshballmov_(n, 3, d.np(), d.xyz(), d.tets(), 1, d.l(), 1, d.p);
       }},
      {"gmfwrtmshballedg_", ".meshb",
       [](Data& d, const std::string& n) {
         // The 1 and 2 after the coordinates are the end vertices of an edge of the tetrahedron.
         return gmfwrtmshballedg_(n, 3, d.np(), d.xyz(), 1, 2, d.tets(), 1, d.l(), 0, d.r(3));
       }},
      {"gmfwrtmsh_edg_ite_", "",
       [](Data& d, const std::string& n) {
         return gmfwrtmsh_edg_ite_(n, 3, 3, d.np(), 2, d.t.ne, d.t.nf, d.xyz(), d.one(), d.tets(), d.one(), d.tris(),
                                   d.lfasu(), 0);
       },
       numbered},
      {"gmfwrttriquad_", "",
       [](Data& d, const std::string& n) {
         return gmfwrttriquad_(n, 3, 3, d.np(), d.t.nf, 0, d.xyz(), 0, d.z(4), d.tris(), d.z(4));
       },
       numbered},
      {"gmfwrtmshtopoitf_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshtopoitf_(n, 3, d.np(), d.t.ne, d.t.nf, 1, d.xyz(), d.one(), d.tets());
       }},
      {"gmfwrtprism2_", ".meshb", [](Data& d, const std::string& n) { return gmfwrtprism2_(n, d.reals.data()); }},
      {"gmfwrtfaprismite_", "",
       [](Data& d, const std::string& n) {
         // The same triangle is passed for both records, so no second face has to be built.
         const int rec[3] = {1, 2, 3};
         return gmfwrtfaprismite_(n, 3, 3, d.np(), d.xyz(), rec, rec, Cols<const int>(d.list.data(), 1), 0.1, d.r(3));
       },
       numbered},
      {"gmfwrtmshho_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshho_(n, 3, 1, d.np(), 1, d.t.nf, d.xyz(), d.e(), d.z(1), d.one(), d.tris(), d.z(1), d.lfasu());
       }},
      {"gmfwrtmetmov_", ".solb",
       [](Data& d, const std::string& n) { return gmfwrtmetmov_(n, 3, d.np(), d.r(6), 0, d.reals.data()); }},
      // Layer writers: one layer point without normals, no normal, no typed edge.
      {"gmfwrtblnorbody_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnorbody_(n, 0, d.np(), d.t.nf, d.xyz(), d.z1(), d.tris(), 1, d.lay(), 0, d.d1(), d.d1(),
                                 d.r(3), d.z(6), 0, d.z(2), d.z1());
       }},
      {"gmfwrtblnorbodyfull_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnorbodyfull_(n, 0, d.np(), d.t.nf, d.xyz(), d.z1(), d.tris(), d.lfasu(), 1, d.lay(), 0,
                                     d.d1(), d.d1(), d.r(3), d.z(6), 0, d.z(2), d.z1());
       }},
      {"gmfwrtblnorbodyfulliv_", ".meshb",
       [](Data& d, const std::string& n) {
         // This row passes 0 ahead of lay(), where the neighbouring rows pass 1, so it runs with
         // an empty layer list.
         return gmfwrtblnorbodyfulliv_(n, 0, d.np(), d.t.nf, d.xyz(), d.z1(), d.tris(), d.lfasu(), 0, d.lay(), 0,
                                       d.d1(), d.d1(), d.r(3), d.z(6), 0, d.z(2), d.z1(), 1);
       }},
      {"gmfwrtblnorbodyfull2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnorbodyfull2_(n, 0, d.np(), 0, d.t.nf, d.xyz(), d.z1(), d.tris(), d.lfasu(), 1, d.lay(), 0, 0,
                                      0, 0, d.z(6), 0, d.z(2), d.z1());
       }},
      {"gmfwrtbltet_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtbltet_(n, 0, d.np(), d.t.nf, d.xyz(), d.t.ne, d.tets(), d.one(), d.tris(), 1, d.lay(), 0, 0, 0,
                             0, d.z(6), 0, d.z(2), d.z1());
       }},
      {"gmfwrtblnor_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnor_(n, 0, d.np(), d.t.nf, d.xyz(), 0, d.tris(), d.lfasu(), 1, d.lay(), d.d1(), d.r(3),
                             d.z1());
       }},
      {"gmfwrtblnor2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnor2_(n, 0, d.np(), d.t.nf, d.xyz(), 0, d.tris(), d.lfasu(), nullptr, 1, d.lay(), 0, 0, 0, 0,
                              d.z1(), 0, d.z(2), d.z1());
       }},
      {"gmfwrtblnor21_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnor21_(n, 0, d.np(), d.t.nf, d.xyz(), 0, d.tris(), d.lfasu(), nullptr, 1, d.lay(), 0, 0, 0,
                               d.z1(), 0, d.z(2), d.z1());
       }},
      {"gmfwrtblnor2vol_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnor2vol_(n, 0, d.np(), d.t.nf, d.t.ne, d.xyz(), 0, d.tris(), d.lfasu(), nullptr, d.tets(), 1,
                                 d.lay(), d.d1(), d.r(3), 0, d.z1(), 0, d.z(2), d.z1());
       }},
      {"gmfwrtblnor3_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblnor3_(n, 0, d.np(), d.t.nf, d.xyz(), 0, d.tris(), d.lfasu(), d.lfasu(), nullptr, 1, d.lay(),
                              d.d1(), d.r(3), 0, d.z1(), 0, d.z(2), d.z1());
       }},
      {"gmfwrtblpoint_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblpoint_(n, 0, d.np(), d.t.nf, d.xyz(), d.tris(), 0, 0, 1, d.lay(), d.z1(), d.z1(), d.r(3),
                               d.d1());
       }},
      {"gmfwrtblcoo_", "",
       [](Data& d, const std::string& n) {
         return gmfwrtblcoo_(n, 0, d.np(), d.t.nf, 0, d.xyz(), 0, d.tris(), d.lfasu(), d.z(3), 0, d.z(1), d.r(3), 0,
                             d.z(2), d.z1(), d.d1());
       },
       [](const std::string& n) { return n + ".meshb"; }},
      {"gmfwrtmshbl_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshbl_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.one());
       }},
      {"gmfwrtmshbl2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshbl2_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.lfasu(), d.one());
       }},
      {"gmfwrtmshblpbc_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshblpbc_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.tris(), d.lfasu(), 1, d.lay());
       }},
      {"gmfwrtpath_", "",
       [](Data& d, const std::string& n) {
         return gmfwrtpath_(n, 3, d.np(), 0, d.xyz(), d.p, d.tets(), 0, 1, d.l());
       },
       [](const std::string& n) { return n + ".meshb"; }},
      {"gmfwrtpath2_", "",
       [](Data& d, const std::string& n) {
         // Unlike the gmfwrtpath_ row above, the elements here are triangles, and the list is
         // passed with length 3 instead of 1.
         return gmfwrtpath2_(n, 3, d.np(), 0, d.xyz(), d.p, d.tris(), 1, 3, d.l());
       },
       [](const std::string& n) { return n + ".meshb"; }},
      // Prism writers: the tetrahedron as a layer element (e5 = e6 = 0), face neighbours -1.
      {"gmfwrtblpris_", ".meshb",
       [](Data& d, const std::string& n) { return gmfwrtblpris_(n, d.np(), 1, d.xyz(), d.z(6)); }},
      {"gmfwrtblprisite_", "",
       [](Data& d, const std::string& n) { return gmfwrtblprisite_(n, 3, d.np(), 1, d.xyz(), d.z(6)); }, numbered},
      {"gmfwrtblpriscol_", ".meshb",
       [](Data& d, const std::string& n) { return gmfwrtblpriscol_(n, d.np(), 1, d.xyz(), d.z(6), d.one()); }},
      {"gmfwrtblpriscol2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblpriscol2_(n, d.np(), 1, d.xyz(), d.z(6), d.z(6), d.one(), d.one());
       }},
      {"gmfwrtblmesh_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblmesh_(n, d.np(), 1, d.t.ne, d.t.nf, d.xyz(), d.z(6), d.tets(), d.tris(), d.lfasu(), d.z1());
       }},
      {"gmfwrtblprisfa_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblprisfa_(n, d.np(), 0, d.t.nf, d.xyz(), d.z(6), d.tris(), d.lfasu(), 0, d.z1(), 0);
       }},
      // Recovery dumps: the tetrahedron and the extra point in the zero-filled reals.
      {"gmfwrtblrecov_", ".meshb",
       [](Data& d, const std::string& n) {
         const int tri[3] = {1, 2, 3};
         return gmfwrtblrecov_(n, 3, 3, d.xyz(), d.tets(), tri, tri, 1, d.l());
       }},
      {"gmfwrtblrecov2_", ".meshb",
       [](Data& d, const std::string& n) {
         // The fifth argument is the raw start of the connectivity, thus the four vertices of the
         // first tetrahedron. The gmfwrtblrecov22_ and gmfwrtblrecov23_ rows pass zeros in the
         // same position.
         return gmfwrtblrecov2_(n, 3, 3, d.xyz(), d.t.intmat.data(), d.tris(), d.one(), d.one(), 1, d.l());
       }},
      {"gmfwrtblrecov22_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblrecov22_(n, 3, 3, d.xyz(), d.ints.data(), d.tris(), d.one(), d.one(), 1, d.l());
       }},
      {"gmfwrtblrecov23_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblrecov23_(n, 3, 3, d.xyz(), d.ints.data(), d.tris(), d.one(), d.one(), 1, d.l());
       }},
      {"gmfwrtblrecov2n_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblrecov2n_(n, 3, 3, d.xyz(), d.tets(), 1, d.l(), d.tris(), 2, d.one(), d.one(), 1, d.l());
       }},
      {"gmfwrtblshell_", ".meshb",
       [](Data& d, const std::string& n) { return gmfwrtblshell_(n, 3, 3, d.xyz(), d.tets(), 1, d.l(), d.one()); }},
      {"gmfwrtp2_", ".meshb",
       [](Data& d, const std::string& n) {
         // The tetrahedron's surface: across each edge the other triangle that holds it.
         std::vector<int> fsufa(16, 0);
         // Edge k of a triangle is the one opposite its slot k: edge 0 joins slots 1 and 2, edge 1
         // joins slots 0 and 2, edge 2 joins slots 0 and 1.
         const int ends[3][2] = {{1, 2}, {0, 2}, {0, 1}};
         // Compares each edge of each triangle with the edges of the three other triangles. On a
         // closed tetrahedron an edge belongs to exactly two triangles, so each of the twelve
         // slots is filled once. The fourth slot of each record stays 0. With four triangles the
         // brute force search costs 108 comparisons, so no edge table is needed.
         for (int t = 0; t < 4; ++t)
           for (int k = 0; k < 3; ++k)
             for (int g = 0; g < 4; ++g)
               for (int q = 0; q < 3 && g != t; ++q) {
                 // Pointers to the first vertex of triangles t and g, both counted from 0 here,
                 // hence the plain factor 4 without subtracting one.
                 const int* a = &d.t.bface[std::size_t(4 * t)];
                 const int* b = &d.t.bface[std::size_t(4 * g)];
                 const int x = a[ends[k][0]], y = a[ends[k][1]], u = b[ends[q][0]], v = b[ends[q][1]];
                 // Two triangles may list a shared edge in opposite directions, so both orders are
                 // accepted. The neighbour is stored 1-based, which leaves 0 free for "none": with
                 // t = 1, k = 2 and a match at g = 3, fsufa[6] becomes 4.
                 if ((x == u && y == v) || (x == v && y == u)) fsufa[std::size_t(4 * t + k)] = g + 1;
               }
         // Lists the four vertices in order, so entry i is vertex i. It is static because its
         // content never changes between calls.
         static const std::vector<int> lpoib = {1, 2, 3, 4};
         // Six values for each of the four triangles make 24, matching the stride of 6 used in the
         // call below.
         static const std::vector<int> bconi(24, 1);
         // The views hold plain pointers into fsufa, lpoib and bconi, so those vectors have to
         // outlive this call; fsufa is rebuilt each time the row runs.
         return gmfwrtp2_(n, 3, d.np(), d.t.nf, d.xyz(), Vec1<const int>(lpoib.data()), d.tris(),
                          Cols<const int>(fsufa.data(), 4), d.lfasu(), 0, Cols<const int>(bconi.data(), 6), d.r(5));
       }},
      {"gmfwrtmshgeogmsh_", ".msh",
       [](Data& d, const std::string& n) {
         return gmfwrtmshgeogmsh_(0, n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), 0, d.tets(), 0, d.tris(), 0, d.lfasu(), 0,
                                  0, 0, 0, d.one());
       }},
      {"gmfwrtblmshpart1_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblmshpart1_(n, 3, d.np(), 0, d.t.ne, d.t.nf, d.xyz(), d.z1(), d.d1(), d.tets(), 0, d.one(),
                                  d.tris(), 0, d.lfasu(), d.r(6));
       }},
      {"gmfwrtblmshpart12_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblmshpart12_(n, 3, d.np(), 0, d.t.ne, 0, d.t.nf, 0, d.xyz(), d.z1(), d.tets(), 0, d.one(),
                                   d.tris(), 0, d.lfasu(), d.z1(), 10);
       }},
      {"gmfwrtblmshpart2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtblmshpart2_(n, 3, d.np(), 0, d.t.nf, 0, d.xyz(), d.z1(), d.z1(), 0, d.tris(), d.lfasu(), d.z1(),
                                  d.r(6));
       }},
      {"gmfwrtmshloc_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshloc_(n, 3, d.np(), 2, d.t.ne, d.t.nf, d.xyz(), d.tets(), d.z(4), d.tris(), d.z(4), d.lfasu());
       }},
      {"gmfwrtmshloc2_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshloc2_(n, 3, d.np(), 2, d.t.ne, d.t.nf, d.xyz(), d.tets(), d.z(4), d.z1(), d.tris(), d.z(4),
                               d.lfasu());
       }},
      {"gmfwrtmshtas_", ".meshb",
       [](Data& d, const std::string& n) {
         return gmfwrtmshtas_(n, 3, d.np(), d.t.ne, d.t.nf, d.xyz(), d.tets(), d.z(4), d.tris(), d.z(4), d.lfasu(), 0,
                              d.z(6), 0);
       }},
      {"gmfwrtdebugsurf_", ".meshb",
       [](Data& d, const std::string& n) {
         // A stand-in collector: the start triangle alone.
         register_face_rings([](Cols<const int>, Cols<const int>, int start, int, int, int& k, Vec1<int> list,
                                int& status) {
           // The ring has length 1 and its entry goes to list[1], as Vec1 counts from 1. Status 0
           // is set explicitly because the collector answers through its reference arguments and
           // returns nothing.
           k = 1;
           list[1] = start;
           status = 0;
         });
         // The collector has to be registered before this call. Nothing here puts back an earlier
         // one, so a test in the same program that needs another collector must register its own.
         return gmfwrtdebugsurf_(0, n, 3, d.np(), d.t.nf, d.xyz(), d.tris(), d.z(4), d.lfasu(), 1, 1);
       }},
      {"gmfwrtinter_", ".inter",
       [](Data& d, const std::string& n) { return gmfwrtinter_(n.c_str(), 2, d.one(), d.one(), 0, d.one()); }},
  };
}

// A target folder and the outcome expected there. An empty reason selects the success checks in
// the test, any other text the failure checks.
struct Place {
  const char* label;
  std::string dir;     // the writer is given dir + "/w" + its ending
  std::string reason;  // strerror of the failure, empty for a place that takes the file
  bool full = false;   // the file is a link to a device that takes no byte
};

}  // namespace

// Runs each writer in each place and checks three things together: the returned flag, the printed
// text and, for the usable folder, the file on disk. Expectations do not stop the loop, so one run
// reports all the writers that disagree.
TEST(WriterFailures, EveryWriterTellsItsCallerWithTheFileAndTheReason) {
  // The names below are relative, so this guard must stay in scope until the last writer has run.
  // The assertion after it stops the test before anything is created if the folder could not be
  // set up.
  readers::InDir dir("writer_failures");
  ASSERT_TRUE(dir.ok());
  ::mkdir("ok", 0777);
  ::mkdir("full", 0777);
  // A plain file used where a folder is needed: opening "a_file/w.meshb" then fails with "Not a
  // directory". It is closed at once because only its existence matters.
  if (std::FILE* f = std::fopen("a_file", "w")) std::fclose(f);
  // The reasons are compared as text with what the system prints, so they depend on the platform's
  // wording. The 2100 letters form a single path component, far above the usual Linux limit of
  // 255, while the whole path stays below 4096; the component length is what gets refused. No step
  // creates "no_such_dir", and it must stay that way.
  const std::vector<Place> places = {
      {"usable folder", "ok", ""},
      {"missing folder", "no_such_dir", "No such file or directory"},
      {"path through a file", "a_file", "Not a directory"},
      {"name too long", std::string(2100, 'n'), "File name too long"},
      {"full disk", "full", "No space left on device", true},
  };
  for (const Writer& w : writers()) {
    for (const Place& p : places) {
      // Built anew for each pair of writer and place, so arrays a writer has changed are back to
      // their initial values.
      Data d;
      // The name is what the writer receives, the file is what it should open. For gmfwrtsolcfd_
      // in "ok" both are "ok/w.solb"; for gmfwrtheight_ they are "ok/w" and "ok/w.mesh".
      const std::string name = p.dir + "/w" + w.ending, file = w.file(name);
      if (p.full) {
        // Clears a leftover under this name, since symlink refuses an existing one. The result is
        // ignored because normally there is nothing to remove.
        std::remove(file.c_str());
        // Opening /dev/full succeeds and writing to it fails with "No space left on device". This
        // place therefore exercises errors that appear after the open, possibly only when buffered
        // data is flushed or the file is closed.
        ASSERT_EQ(symlink("/dev/full", file.c_str()), 0) << file;
      }
      // Starts as the opposite of the expected result: false for the usable folder, true for a
      // failing place. The check can only pass if the call really assigned the flag.
      bool ok = !p.reason.empty();
      const std::string out = captured([&] { ok = w.write(d, name); });
      // Takes away the link, not the device. It comes before the expectations so the name is free
      // for the next writer with the same ending.
      if (p.full) std::remove(file.c_str());
      if (p.reason.empty()) {
        EXPECT_TRUE(ok) << w.label << " " << p.label << "\n" << out;
        // A successful writer must not print an error either; a true result alone is not enough.
        EXPECT_EQ(out.find("## ERROR"), std::string::npos) << w.label << "\n" << out;
        EXPECT_EQ(access(file.c_str(), F_OK), 0) << w.label << " " << file;
        // The remaining checks describe a failure and would be wrong for the usable folder.
        continue;
      }
      EXPECT_FALSE(ok) << w.label << " " << p.label << "\n" << out;
      // File name and reason must stand next to each other, as in "a_file/w.meshb: Not a
      // directory", and the newline makes sure the reason ends the line. The message shows only
      // the first 600 characters because the overlong name would otherwise flood the report.
      EXPECT_NE(out.find(file + ": " + p.reason + "\n"), std::string::npos) << w.label << " " << p.label << "\n"
                                                                            << out.substr(0, 600);
    }
  }
}

// Guards the way the two results are combined: success of the second file must not hide failure of
// the first, and failure of the first must not prevent the second.
TEST(WriterFailures, AWriterOfTwoFilesFailsWhenEitherFails) {
  // The mesh of gmfwrtheight_ cannot be created, its metric can: the metric is still written, the
  // writer reports the failure.
  readers::InDir dir("writer_two_files");
  ASSERT_TRUE(dir.ok());
  ::mkdir("h.mesh", 0777);  // a folder where the mesh file should go
  Data d;
  const int tet[4] = {1, 2, 3, 4};
  // Begins as true so that the false expected below has to come from the writer.
  bool ok = true;
  const std::string out = captured([&] { ok = gmfwrtheight_("h", 3, d.np(), tet, d.xyz(), d.r(36), d.reals.data()); });
  EXPECT_FALSE(ok);
  // Here the full line is checked, including the indentation and the "## ERROR" mark, which the
  // first test leaves out of its search for the failure line.
  EXPECT_NE(out.find("  ## ERROR: h.mesh: Is a directory\n"), std::string::npos) << out;
  EXPECT_EQ(access("h.sol", F_OK), 0);
}

// Checks that a name is cut at its first zero byte. The view is given 17 characters: 13 of
// "cavity0.meshb", the zero byte and the 3 of "pad". The explicit length matters, because a view
// built from the literal alone would already end at the zero byte and the cut would go untested.
TEST(WriterFailures, ADebugCallerSaysTheRunGoesOn) {
  const std::string out = captured([] { gmf_debug_unwritten(std::string_view("cavity0.meshb\0pad", 17)); });
  // Compared as a whole, so the space before the newline is part of the expected text, and any
  // trace of the padding would make it fail.
  EXPECT_EQ(out, "  ## WARNING: VARDO.A: DEBUG FILE cavity0.meshb NOT WRITTEN, THE RUN GOES ON \n");
}
