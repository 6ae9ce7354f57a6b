// The final mesh and the geometry-tagged mesh writers, the plain mesh readers and the numbered
// file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/am_inout.hpp"
#include "support/vardoa_hash.hpp"

using readers::captured;
using readers::count_of;
using readers::has_kwd;
using readers::read_kwd;

namespace {

// Two tetrahedra sharing face (2, 3, 4), a deleted third, the six boundary triangles, tagged
// boundary points.
struct Mesh {
  // The arrays are flat, and each call states the row length: 3 for coord, 4 for intmat, bface,
  // esuel and fsufa, 6 for bconi, 5 for bconr, 2 for domtab. Vertex, triangle and tetrahedron
  // numbers start at 1, so row i of an array belongs to number i + 1. Changing a count means
  // resizing the arrays that go with it, since the writers receive bare pointers.
  int npoin = 5, nelem = 3, nface = 6, nboun = 5;
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  // A negative first vertex marks a deleted tetrahedron, as in the third row. nelem still counts
  // that slot, so the final mesh is expected to hold 2 tetrahedra, not 3.
  std::vector<int> intmat = {1, 2, 3, 4, 2, 3, 5, 4, -1, 0, 0, 0};
  // The fourth entry of each row does not reach the files: the reference written with a triangle
  // comes from lfasu. These rows are already in ascending order of lfasu, so the file order equals
  // the storage order in the checks.
  std::vector<int> bface = {1, 3, 2, 0, 1, 2, 4, 0, 1, 4, 3, 0, 2, 3, 5, 0, 2, 5, 4, 0, 3, 4, 5, 0};
  std::vector<int> lfasu = {1, 1, 2, 3, 3, 3};
  std::vector<int> colpoi = {10, 20, 30, 40, 50};
  // Domain number of each tetrahedron. In the final mesh it selects a row of domtab, whose first
  // entry becomes the reference: tetrahedron 2 has domain 2, and row 2 starts with 9.
  std::vector<int> coltet = {1, 2, 1};
  std::vector<int> domtab = {7, 0, 9, 0};  // input references 7 and 9
  // Rows: vertex, lines met, -, type, number, -.
  std::vector<int> bconi = {1, 0, 0, 0, 0, 0,   // corner
                            2, 0, 0, -1, 0, 0,  // required
                            3, 0, 0, -2, 0, 0,  // required corner
                            4, 0, 0, 1, 5, 0,   // line point
                            5, 0, 0, 2, 3, 0};  // surface point
  std::vector<int> lpoib = {1, 2, 3, 4, 5};
  std::vector<int> esuel = {2, -3, -2, -1, -4, -5, -6, 1, 0, 0, 0, 0};
  std::vector<int> fsufa = std::vector<int>(24, 0);
  // Five values for each of the five boundary points.
  std::vector<double> bconr = std::vector<double>(25, 0.0);
};

// A negative nelem or nboun stands for the count held in the mesh. Zero is passed on unchanged,
// which lets a test ask for a file without tetrahedra or without boundary points while the arrays
// stay filled.
void write_final(const msh* rec, const std::string& name, const Mesh& m, int ndimn = 3, int nelem = -1,
                 int nboun = -1) {
  gmfwrtmshgeo2final_(rec, name, ndimn, m.npoin, nelem < 0 ? m.nelem : nelem, m.nface, {m.coord.data(), 3},
                      Vec1<const int>(m.lpoib.data()), {m.intmat.data(), 4}, {m.esuel.data(), 4},
                      {m.bface.data(), 4}, {m.fsufa.data(), 4}, Vec1<const int>(m.lfasu.data()),
                      nboun < 0 ? m.nboun : nboun, {m.bconi.data(), 6}, {m.bconr.data(), 5},
                      Vec1<const int>(m.colpoi.data()), Vec1<const int>(m.coltet.data()), {m.domtab.data(), 2}, 2);
}

// Takes column j of the integer part of every row. For vertices the coordinates are in reals, so
// column 0 is the reference; for tetrahedra the reference is column 4, for triangles 3 and for
// edges 2.
std::vector<std::int64_t> col(const readers::Kwd& k, std::size_t j) {
  std::vector<std::int64_t> v;
  for (const auto& l : k.ints) v.push_back(l[j]);
  return v;
}

}  // namespace

// The same mesh and edge table go through the ASCII and the binary form, chosen by the ending
// .mesh or .meshb, and both must give the same content when read back.
TEST(FinalMesh, RoundTripAsciiAndBinaryWithEveryTag) {
  Mesh m;
  msh rec;
  rec.efr = vardoa_newHash3Table(16, 16);
  ASSERT_NE(rec.efr, nullptr);
  // Each entry holds the two end vertices, a mark and a reference. The entries with mark 1 come
  // back as Edges with references 5 and 6, while edge (2, 3) with mark 0 is dropped.
  vardoa_addHash3Table(rec.efr, 1, 2, 1, 5);
  vardoa_addHash3Table(rec.efr, 2, 3, 0, 0);  // not a feature edge
  vardoa_addHash3Table(rec.efr, 3, 4, 1, 6);
  for (const std::string name : {"final.mesh", "final.meshb"}) {
    const std::string out = captured([&] { write_final(&rec, name, m); });
    EXPECT_NE(out.find("  % Output " + name + " Mesh ndimn=3, mpoin=5, melem=3, mface=6 filver=2 \n"),
              std::string::npos) << out;
    EXPECT_NE(out.find(" 2 tetrahedra with a > 0 refs \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("CANNOT SORT"), std::string::npos) << out;  // the triangles are sorted
    // Three tagged points give counts of 2 and 2 because vertex 3, of type -2, is counted both as
    // a corner and as required. The line point and the surface point are in neither count.
    EXPECT_NE(out.find(" NbrCor 2 NbrRed 2 \n"), std::string::npos);

    const auto v = read_kwd(name, GmfVertices);
    ASSERT_EQ(v.count, 5);
    EXPECT_EQ(v.dim, 3);
    EXPECT_EQ(v.reals[4][0], 1.0);
    EXPECT_EQ(col(v, 0), (std::vector<std::int64_t>{10, 20, 30, 40, 50}));
    // Live tetrahedra only, with the input reference of their domain.
    const auto t = read_kwd(name, GmfTetrahedra);
    ASSERT_EQ(t.count, 2);
    // The second live tetrahedron keeps its stored vertex order 2, 3, 5, 4, followed by reference
    // 9 from the domain table.
    EXPECT_EQ(std::vector<std::int64_t>(t.ints[1].begin(), t.ints[1].begin() + 5),
              (std::vector<std::int64_t>{2, 3, 5, 4, 9}));
    EXPECT_EQ(col(t, 4), (std::vector<std::int64_t>{7, 9}));
    const auto f = read_kwd(name, GmfTriangles);
    ASSERT_EQ(f.count, 6);
    EXPECT_EQ(col(f, 3), (std::vector<std::int64_t>{1, 1, 2, 3, 3, 3}));
    // The first triangle is stored as (1, 3, 2), so a second vertex of 3 shows that the
    // orientation was kept.
    EXPECT_EQ(f.ints[0][1], 3);
    const auto e = read_kwd(name, GmfEdges);
    ASSERT_EQ(e.count, 2);
    std::vector<std::int64_t> refs = col(e, 2);
    // Sorting makes the check independent of the order in which the hash table hands out its
    // edges.
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::int64_t>{5, 6}));
    // Corners: types 0 and -2; required vertices: -1 and -2.
    EXPECT_EQ(col(read_kwd(name, GmfCorners), 0), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(col(read_kwd(name, GmfRequiredVertices), 0), (std::vector<std::int64_t>{2, 3}));
    // The record has no CAD model here, so no bytes are embedded.
    EXPECT_FALSE(has_kwd(name, GmfByteFlow));
  }
}

// Another GMF reader (Python's meshio) reads the final mesh back, ASCII and binary. Skipped where
// that reader is not installed.
TEST(FinalMesh, AnotherReaderReadsItBack) {
  std::string py;
  // The interpreter found on the path is tried first, then the fixed location, and the first one
  // that can import meshio is kept. With -c, Python searches the current directory for modules, so
  // starting in / keeps a local directory called meshio from being imported in place of the
  // package.
  for (const char* p : {"python3", "/usr/bin/python3"})
    if (py.empty() && std::system(("cd / && " + std::string(p) + " -c 'import meshio' >/dev/null 2>&1").c_str()) == 0)
      py = p;
  if (py.empty()) GTEST_SKIP() << "no python3-meshio";
  readers::InDir dir("final_meshio");
  ASSERT_TRUE(dir.ok());
  Mesh m;
  msh rec;
  rec.efr = vardoa_newHash3Table(16, 16);
  ASSERT_NE(rec.efr, nullptr);
  vardoa_addHash3Table(rec.efr, 1, 2, 1, 5);
  vardoa_addHash3Table(rec.efr, 3, 4, 1, 6);
  char cwd[4096];
  // The shell command starts in /, so the mesh and both output files must be given by absolute
  // path. The directory is therefore read after dir has been set up and before the command is
  // built.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  for (const std::string name : {"final.mesh", "final.meshb"}) {
    captured([&] { write_final(&rec, name, m); });
    // Counts per cell type, the tetrahedra's references and the coordinates of vertex 5 (the reader
    // says on its standard error that it skips Corners and RequiredVertices).
    const std::string cmd = "cd / && " + py + " -c \"import meshio,sys\n"
                                        "m = meshio.read(sys.argv[1])\n"
                                        "n = {b.type: len(b.data) for b in m.cells}\n"
                                        "r = [int(x) for x in m.cell_data_dict['medit:ref']['tetra']]\n"
                                        "print(len(m.points), n.get('tetra'), n.get('triangle'), n.get('line'), r, "
                                        "list(m.points[4]))\" " +
                            cwd + "/" + name + " > " + cwd + "/meshio.out 2> " + cwd + "/meshio.err";
    // The exit status is checked before the output, so a failed import or read shows the reader's
    // own error text instead of a bare mismatch of strings.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readers::slurp("meshio.err");
    // In order: 5 points, 2 tetrahedra, 6 triangles, 2 feature edges, then the two domain
    // references and vertex 5.
    EXPECT_EQ(readers::slurp("meshio.out"), "5 2 6 2 [7, 9] [1.0, 1.0, 1.0]\n") << name;
  }
}

TEST(FinalMesh, EmptyKeywordsDimensionNullRecordAndCadBytes) {
  Mesh m;
  // 2-D: dimension 2 and x, y with the reference.
  captured([&] { write_final(nullptr, "final2d.meshb", m, 2); });
  auto v = read_kwd("final2d.meshb", GmfVertices);
  EXPECT_EQ(v.dim, 2);
  EXPECT_EQ(col(v, 0)[1], 20);
  EXPECT_EQ(v.reals[1][0], 1.0);
  // A null record: no Edges, no ByteFlow.
  EXPECT_FALSE(has_kwd("final2d.meshb", GmfEdges));
  // nelem 0: no Tetrahedra; every tetrahedron deleted: Tetrahedra with 0 lines.
  captured([&] { write_final(nullptr, "final0.meshb", m, 3, 0); });
  EXPECT_FALSE(has_kwd("final0.meshb", GmfTetrahedra));
  // Entries 0 and 4 are the first vertices of tetrahedra 1 and 2. With the third already deleted,
  // no live one is left although nelem is still 3. The keyword depends on nelem and its line count
  // on the live tetrahedra, hence a keyword with 0 lines. Both -1 and -2 count as deleted.
  m.intmat[0] = -1, m.intmat[4] = -2;
  const std::string out = captured([&] { write_final(nullptr, "finaldel.meshb", m, 3, -1, 0); });
  EXPECT_TRUE(has_kwd("finaldel.meshb", GmfTetrahedra));
  EXPECT_EQ(read_kwd("finaldel.meshb", GmfTetrahedra).count, 0);
  // nboun 0: no count line, neither keyword.
  EXPECT_EQ(out.find("NbrCor"), std::string::npos);
  EXPECT_FALSE(has_kwd("finaldel.meshb", GmfCorners));
  EXPECT_FALSE(has_kwd("finaldel.meshb", GmfRequiredVertices));

  // A record without feature edges: Edges with 0 lines; with a CAD model its bytes as ByteFlow.
  Mesh m2;
  msh rec;
  char* bytes = static_cast<char*>(std::malloc(8));
  // The eight characters are copied without a terminating zero, so the length must travel with
  // them: nbytes on the way out and n on the way back.
  std::memcpy(bytes, "CADBYTES", 8);
  int dummy = 0;
  // A non-null pointer is enough to stand for a model in this call; what ends up in the file is
  // the content of rec.cad.bytes.
  rec.cad.model = &dummy;
  rec.cad.nbytes = 8;
  rec.cad.bytes = bytes;
  const std::string o2 = captured([&] { write_final(&rec, "finalcad.meshb", m2); });
  EXPECT_NE(o2.find(" cadbytes 8 bytes "), std::string::npos);
  EXPECT_TRUE(has_kwd("finalcad.meshb", GmfEdges));
  EXPECT_EQ(read_kwd("finalcad.meshb", GmfEdges).count, 0);
  int ver = 0, dim = 0, n = 0;
  const std::int64_t h = GmfOpenMesh("finalcad.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  // The returned buffer belongs to the caller. It stays valid after the file is closed and is
  // released with free below.
  char* back = GmfReadByteFlow(h, &n);
  GmfCloseMesh(h);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back, std::size_t(n)), "CADBYTES");
  std::free(back);
  // Both pointers are cleared before rec goes out of scope, so it is not left holding the address
  // of a local int or of memory that this test frees itself.
  rec.cad.model = nullptr;  // not a real model
  rec.cad.bytes = nullptr;
  std::free(bytes);
  // A domain number outside the table is written as reference 0 with a warning.
  m2.coltet[1] = 5;
  const std::string o3 = captured([&] { write_final(nullptr, "finalbad.meshb", m2); });
  EXPECT_NE(o3.find("1 TETRAHEDRA WITHOUT A VALID DOMAIN"), std::string::npos);
  EXPECT_EQ(col(read_kwd("finalbad.meshb", GmfTetrahedra), 4), (std::vector<std::int64_t>{7, 0}));
  // A file that cannot be created: the error line and nothing else.
  const std::string o4 = captured([&] { write_final(nullptr, "no_dir/x.meshb", m2); });
  EXPECT_NE(o4.find("  ## ERROR: CANNOT CREATE FILE \n"), std::string::npos);
  EXPECT_EQ(o4.find("CANNOT SORT"), std::string::npos);
}

TEST(FinalMesh, MetricNextToTheMeshAndNumberedNames) {
  // The ending of the solution name follows the mesh: .meshb gives .solb, .mesh gives .sol, and a
  // name with neither gets .solb added. The flag puts .bl in front of the ending.
  EXPECT_EQ(gmf_metite_name("out.o.meshb", false), "out.o.solb");
  EXPECT_EQ(gmf_metite_name("out.o.mesh", false), "out.o.sol");
  EXPECT_EQ(gmf_metite_name("out.o", false), "out.o.solb");
  EXPECT_EQ(gmf_metite_name("run.meshb", true), "run.bl.solb");
  EXPECT_EQ(gmf_metite_name("run.mesh", true), "run.bl.sol");
  EXPECT_EQ(gmf_metite_name("run", true), "run.bl.solb");
  // Only the ending counts: ".mesh" in a directory name stays.
  EXPECT_EQ(gmf_metite_name("a.mesh/out", false), "a.mesh/out.solb");
  EXPECT_EQ(gmf_mshite_name("x.mesh", false), "x.mesh");
  EXPECT_EQ(gmf_mshite_name("x", false), "x.meshb");
  EXPECT_EQ(gmf_mshite_name("x.meshb", true), "x.bl.meshb");
  EXPECT_EQ(gmf_mshite_name("x.mesh", true), "x.bl.mesh");
  // Without an ending the flag also decides the format: the plain name above became binary, and
  // the .bl name becomes ASCII.
  EXPECT_EQ(gmf_mshite_name("x", true), "x.bl.mesh");
  EXPECT_EQ(gmf_solitefull_name("sol", 7, 12), "sol7.12.solb");
  // A number above 9999 is not written, and the name stops at the dot before it, losing the ending
  // too. The largest number that still fits, 9999, appears in the field names below.
  EXPECT_EQ(gmf_solitefull_name("sol", 7, 10000), "sol7.");
  EXPECT_EQ(gmf_field_name("sol", 4, 3), "sol.pres.3.solb");
  // Kinds 1 to 10 have a text tag. Outside that range the number itself is used, as here for 11
  // and below for 0.
  EXPECT_EQ(gmf_field_name("sol", 11, 3), "sol.11.3.solb");
  EXPECT_EQ(gmf_field_name("sol", 10, 9999), "sol.eps.9999.solb");
  const char* const kinds[] = {".dens", ".vit", ".ener", ".pres", ".entr", ".mach", ".tmp", ".vort", ".k", ".eps"};
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(gmf_field_name("f", k, 0), std::string("f") + kinds[k - 1] + ".0.solb");
  EXPECT_EQ(gmf_field_name("f", 0, 1), "f.0.1.solb");
  EXPECT_EQ(gmf_field_name("f", 10000, 1), "f.");

  const std::vector<double> met = {1, 2, 3, 4, 5, 6};
  const std::string out = captured([&] { gmfwrtmetite_("ite.o.meshb", 0, 3, 1, {met.data(), 6}); });
  EXPECT_NE(out.find("  % Output ite.o.solb Mesh ndimn=3, netot=1, mpoin=1\n"), std::string::npos);
  auto k = read_kwd("ite.o.solb", GmfSolAtVertices);
  ASSERT_EQ(k.count, 1);
  // The input lists the symmetric tensor by rows of its upper triangle: xx, xy, xz, yy, yz, zz.
  // The file format wants the lower triangle, xx, xy, yy, xz, yz, zz, so the third and fourth
  // values change places.
  EXPECT_EQ(std::vector<double>(k.reals[0].begin(), k.reals[0].begin() + 6), (std::vector<double>{1, 2, 4, 3, 5, 6}));
  captured([&] { gmfwrtmetite_("ite2d.mesh", 0, 2, 1, {met.data(), 6}); });
  k = read_kwd("ite2d.sol", GmfSolAtVertices);
  EXPECT_EQ(k.dim, 2);
  // In 2-D the input still has six values per point, and xx, xy and yy are picked from places 1, 2
  // and 4. Taking the first three would wrongly write xz.
  EXPECT_EQ(std::vector<double>(k.reals[0].begin(), k.reals[0].begin() + 3), (std::vector<double>{1, 2, 4}));

  // Three values: three scalars next to a mesh, one vector in a numbered file.
  const std::vector<double> sol = {1, 2, 3};
  captured([&] { gmfwrtsolite_("s3.meshb", 0, 3, 3, 1, {sol.data(), 3}); });
  // In the list of field types, 1 means a scalar and 2 a vector. The same three numbers are thus
  // declared as three separate fields here and as one vector in the numbered file.
  EXPECT_EQ(read_kwd("s3.solb", GmfSolAtVertices).types, (std::vector<int>{1, 1, 1}));
  captured([&] { gmfwrtsolitefull_("sf", 7, 12, 3, 3, 1, {sol.data(), 3}, 4, 1.5); });
  EXPECT_EQ(read_kwd("sf7.12.solb", GmfSolAtVertices).types, (std::vector<int>{2}));
  EXPECT_EQ(read_kwd("sf7.12.solb", GmfIterations).ints[0][0], 4);

  // The iteration-numbered mesh keeps the final layout without the domain table.
  Mesh m;
  captured([&] {
    gmfwrtmshgeo2ite_(nullptr, "itemesh", 0, 3, m.npoin, m.nelem, m.nface, {m.coord.data(), 3}, {m.intmat.data(), 4},
                      {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()), m.nboun, {m.bconi.data(), 6},
                      Vec1<const int>(m.colpoi.data()), Vec1<const int>(m.coltet.data()));
  });
  // With no domain table the references are the raw domain numbers 1 and 2 instead of 7 and 9. The
  // deleted tetrahedron is still left out.
  EXPECT_EQ(col(read_kwd("itemesh.meshb", GmfTetrahedra), 4), (std::vector<std::int64_t>{1, 2}));
}

TEST(MeshFiles, PlainReaderChecksCountsAndVertexNumbers) {
  Mesh m;
  captured([&] { write_final(nullptr, "plain.meshb", m); });
  // Starting from -1, a value the checks never expect, shows that the reader really set the
  // status.
  int nv = 0, nt = 0, nf = 0, status = -1;
  // The name is given without its ending, and the reader still finds plain.meshb.
  captured([&] { gmfmeshsize_("plain", nv, nt, nf, status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(nv, 5);
  EXPECT_EQ(nt, 2);
  EXPECT_EQ(nf, 6);
  std::vector<double> coord(15);
  // The arrays match the counts just read: 4 entries for each of 2 tetrahedra and 6 triangles. The
  // -5 filling makes an overwritten fourth triangle entry visible.
  std::vector<int> tets(8), tris(24, -5), refs(6);
  captured([&] {
    gmfreadmesh_("plain.meshb", 0, nv, nt, nf, {coord.data(), 3}, {tets.data(), 4}, {tris.data(), 4},
                 Vec1<int>(refs.data()), status);
  });
  EXPECT_EQ(status, 1);
  // Exact comparison of doubles works because the binary file stores them in double precision,
  // with no conversion to text.
  EXPECT_EQ(coord, m.coord);
  EXPECT_EQ(tets, (std::vector<int>{1, 2, 3, 4, 2, 3, 5, 4}));
  EXPECT_EQ(tris[3], -5);  // the fourth entry is left as it was
  EXPECT_EQ(refs, m.lfasu);
  const std::string out = captured([&] {
    // The caller announces 5 triangles while the file holds 6. The message gives the file's count
    // first, then the caller's.
    gmfreadmesh_("plain.meshb", 0, nv, nt, nf - 1, {coord.data(), 3}, {tets.data(), 4}, {tris.data(), 4},
                 Vec1<int>(refs.data()), status);
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("  ## ERROR: GMFREADMESH: WRONG NUMBER OF TRIANGLE 6 5\n"), std::string::npos);
  // A vertex number beyond the vertices is refused.
  Mesh bad;
  // Entry 6 is the third vertex of tetrahedron 2, so it becomes (2, 3, 9, 4) in a file of 5
  // vertices. The element counts still agree, which leaves the vertex number as the reason for the
  // refusal.
  bad.intmat[6] = 9;
  captured([&] { write_final(nullptr, "badvert.meshb", bad); });
  captured([&] {
    gmfreadmesh_("badvert.meshb", 0, nv, nt, nf, {coord.data(), 3}, {tets.data(), 4}, {tris.data(), 4},
                 Vec1<int>(refs.data()), status);
  });
  EXPECT_EQ(status, 0);
  // A 2-D file is refused by the 3-D readers.
  captured([&] { write_final(nullptr, "plain2d.meshb", m, 2); });
  testing::internal::CaptureStderr();
  gmfmeshsize_("plain2d.meshb", nv, nt, nf, status);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_NE(err.find("  ## ERROR: GMFREADMESH: WRONG DIMENSION NUMBER. IGNORED, 2\n"), std::string::npos);
}

TEST(MeshFiles, GeometryTaggedDumps) {
  Mesh m;
  msh rec;
  const std::string out = captured([&] {
    gmfwrtmshgeo_(&rec, "dump.meshb", 3, m.npoin, m.nelem, m.nface, {m.coord.data(), 3}, {m.intmat.data(), 4},
                  {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()), 0, {m.bconi.data(), 6});
  });
  EXPECT_NE(out.find(" Corners 0 Required 0 \n"), std::string::npos);
  EXPECT_EQ(read_kwd("dump.meshb", GmfTetrahedra).count, 3);  // every tetrahedron as stored
  // This writer keeps the keyword with 0 lines when there are no boundary points, where the final
  // mesh leaves it out.
  EXPECT_TRUE(has_kwd("dump.meshb", GmfCorners));
  EXPECT_EQ(read_kwd("dump.meshb", GmfCorners).count, 0);
  EXPECT_EQ(read_kwd("dump.meshb", GmfEdges).count, 0);

  // Boundary faces of the live tetrahedra and surface-boundary edges.
  Mesh s;
  // Triangle 2 (surface 1) meets triangle 5 (surface 3) across its edge 1, (2, 4); the rest open.
  s.fsufa = {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::string o2 = captured([&] {
    gmfwrtmshgeo2_("geo2.mesh", s.npoin, s.nelem, s.nface, {s.coord.data(), 3}, Vec1<const int>(s.lpoib.data()),
                   {s.intmat.data(), 4}, {s.esuel.data(), 4}, {s.bface.data(), 4}, {s.fsufa.data(), 4},
                   Vec1<const int>(s.lfasu.data()), s.nboun, {s.bconi.data(), 6});
  });
  // Here the vertex reference is the type of the boundary point, the fourth column of bconi, and
  // not its colour from colpoi.
  EXPECT_EQ(col(read_kwd("geo2.mesh", GmfVertices), 0), (std::vector<std::int64_t>{0, -1, -2, 1, 2}));
  EXPECT_EQ(read_kwd("geo2.mesh", GmfTriangles).count, 6);
  // Type 0 alone counts as a corner in this dump. Vertex 3, of type -2, is listed as a corner in
  // the final mesh but not here.
  EXPECT_EQ(col(read_kwd("geo2.mesh", GmfCorners), 0), (std::vector<std::int64_t>{1}));
  const auto e = read_kwd("geo2.mesh", GmfEdges);
  EXPECT_GT(e.count, 0);
  // That edge takes the line number of its line-point end (vertex 4, line 5).
  bool found = false;
  // The whole list is searched, so the position of the edge in the file does not matter, but its
  // ends must come as 2 then 4.
  for (const auto& l : e.ints)
    if (l[0] == 2 && l[1] == 4 && l[2] == 5) found = true;
  EXPECT_TRUE(found) << o2;
}

// The slots of replaced triangles (vertex 0, left by the kernel's insertions) never reach a file:
// the final mesh and its coloured and light dumps write the live triangles only, sorted by surface.
TEST(MeshFiles, DeletedTriangleSlotsAreLeftOut) {
  Mesh m;
  // a dead slot before, between and after the live triangles
  m.bface.insert(m.bface.begin(), {0, 0, 0, 0});
  m.bface.insert(m.bface.begin() + 4 * 4, {0, 0, 0, 0});
  m.bface.insert(m.bface.end(), {0, 0, 0, 0});
  // The dead slots carry references 9, 5 and 7, which no live triangle has, so one that slipped
  // into a file would show up in the reference column.
  m.lfasu = {9, 1, 1, 2, 5, 3, 3, 3, 7};
  m.nface = 9;
  // Exchanging the last two vertices turns (2, 3, 5, 4) into (2, 3, 4, 5) and flips the sign of
  // its volume, so both live tetrahedra count as positive in the volume check below.
  m.intmat[4 * 1 + 2] = 4, m.intmat[4 * 1 + 3] = 5;  // the second tetrahedron turned positive
  ASSERT_EQ(m.bface.size(), 4 * std::size_t(m.nface));
  ASSERT_EQ(m.lfasu.size(), std::size_t(m.nface));
  const std::vector<std::string> names = {"final.meshb", "col.mesh", "light.meshb"};
  captured([&] {
    write_final(nullptr, names[0], m);
    gmfwrtmshgeo2col_(nullptr, names[1], 3, m.npoin, m.nelem, m.nface, {m.coord.data(), 3}, {m.intmat.data(), 4},
                      {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()), m.nboun, {m.bconi.data(), 6},
                      Vec1<const int>(m.colpoi.data()), Vec1<const int>(m.coltet.data()));
    gmfwrtmshgeo2collight_(names[2], 3, m.npoin, m.nelem, m.nface, {m.coord.data(), 3}, {m.intmat.data(), 4},
                           {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()), Vec1<const int>(m.coltet.data()));
  });
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto f = read_kwd(name, GmfTriangles);
    EXPECT_EQ(f.count, 6);
    EXPECT_EQ(col(f, 3), (std::vector<std::int64_t>{1, 1, 2, 3, 3, 3}));
    // Tetrahedron 1 has volume 1/6 and tetrahedron 2 has 1/3, which add up to 0.5.
    EXPECT_NEAR(valid::expect_valid(name).volume, 0.5, 1e-12);
  }
}

TEST(EdgeFiles, LinesReferencesAndSelections) {
  Mesh m;
  const std::vector<int> list = {1, 2, 3, 4};
  captured([&] { gmfwrtlin_("lin.meshb", 3, m.npoin, 4, {m.coord.data(), 3}, Vec1<const int>(list.data())); });
  // Four listed points make a line of three segments. An empty list must give 0 edges, not one
  // less than the number of points.
  EXPECT_EQ(read_kwd("lin.meshb", GmfEdges).count, 3);
  EXPECT_EQ(read_kwd("lin.meshb", GmfCorners).count, 4);
  captured([&] { gmfwrtlin_("lin0.meshb", 3, m.npoin, 0, {m.coord.data(), 3}, Vec1<const int>(list.data())); });
  EXPECT_EQ(read_kwd("lin0.meshb", GmfEdges).count, 0);

  const std::vector<int> edges = {1, 2, 2, 3};
  const std::vector<double> val = {279.9, 280.0};
  captured([&] {
    gmfwrtedg2_("edg2.meshb", 3, m.npoin, 2, 6, {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()),
                {m.coord.data(), 3}, {edges.data(), 2}, Vec1<const double>(val.data()));
  });
  // The edge with value 279.9 gets reference 1 and the one with 280.0 gets 0, so the limit itself
  // already belongs to the upper side.
  EXPECT_EQ(col(read_kwd("edg2.meshb", GmfEdges), 2), (std::vector<std::int64_t>{1, 0}));

  // Each edge takes four integers, of which the first two are its ends. References 3 and 8 belong
  // to edges (1, 2) and (4, 5), so asking for 8 selects the second edge.
  const std::vector<int> e4 = {1, 2, 0, 0, 4, 5, 0, 0}, eref = {3, 8}, want = {8}, none = {99};
  std::vector<int> stamps(5, 0);
  int stamp = 4;
  captured([&] {
    gmfwrtedgiref_("iref.meshb", 3, m.npoin, 2, {m.coord.data(), 3}, stamp, Vec1<int>(stamps.data()),
                   {e4.data(), 4}, Vec1<const int>(eref.data()), 1, Vec1<const int>(want.data()));
  });
  // The stamp is passed by reference and comes back one higher after each call. The stamps array,
  // one entry per point, is reused by the next call without being cleared.
  EXPECT_EQ(stamp, 5);
  EXPECT_EQ(read_kwd("iref.meshb", GmfVertices).count, 2);
  const auto ie = read_kwd("iref.meshb", GmfEdges);
  ASSERT_EQ(ie.count, 1);
  // Only the two points of the selected edge are written, and they are renumbered from 1: edge (4,
  // 5) becomes (1, 2) in the file.
  EXPECT_EQ(ie.ints[0][0], 1);
  EXPECT_EQ(ie.ints[0][1], 2);
  EXPECT_EQ(ie.ints[0][2], 8);
  captured([&] {
    gmfwrtedgiref_("iref0.meshb", 3, m.npoin, 2, {m.coord.data(), 3}, stamp, Vec1<int>(stamps.data()),
                   {e4.data(), 4}, Vec1<const int>(eref.data()), 1, Vec1<const int>(none.data()));
  });
  EXPECT_EQ(stamp, 6);
  // When no edge has the wanted reference the file is still written, with no vertices and an empty
  // Edges keyword.
  EXPECT_EQ(read_kwd("iref0.meshb", GmfVertices).count, 0);
  EXPECT_TRUE(has_kwd("iref0.meshb", GmfEdges));
}

TEST(MeshFiles, FamilyMembersWhereTheyDiffer) {
  Mesh m;
  // Exchanged triangle orientation.
  captured([&] {
    gmfwrtmshgeoinvfac_(nullptr, "invfac.meshb", 3, m.npoin, m.nelem, m.nface, {m.coord.data(), 3},
                        {m.intmat.data(), 4}, {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()), m.nboun,
                        {m.bconi.data(), 6});
  });
  const auto t = read_kwd("invfac.meshb", GmfTriangles);
  // The stored triangle (1, 3, 2) comes out as (1, 2, 3): its last two vertices are exchanged.
  EXPECT_EQ(std::vector<std::int64_t>(t.ints[0].begin(), t.ints[0].begin() + 3), (std::vector<std::int64_t>{1, 2, 3}));

  // Normals of the boundary points and their links (normal number first).
  std::vector<double> bconr(25, 0.0);
  // The fifth value of a row is the z component of the normal. For i = 2 this sets bconr[14] to
  // 3.0, read back below as the third component of normal 3.
  for (int i = 0; i < 5; ++i) bconr[std::size_t(5 * i + 4)] = i + 1.0;
  captured([&] {
    gmfwrtmshbkg_(nullptr, "bkg.meshb", 3, m.npoin, m.nelem, m.nface, {m.coord.data(), 3},
                  Vec1<const int>(m.lpoib.data()), {m.intmat.data(), 4}, {m.bface.data(), 4},
                  Vec1<const int>(m.lfasu.data()), m.nboun, {m.bconi.data(), 6}, {bconr.data(), 5});
  });
  const auto n = read_kwd("bkg.meshb", GmfNormals);
  ASSERT_EQ(n.count, 5);
  EXPECT_EQ(n.reals[2][2], 3.0);
  const auto nv = read_kwd("bkg.meshb", GmfNormalAtVertices);
  EXPECT_EQ(nv.ints[4][0], 5);
  EXPECT_EQ(nv.ints[4][1], 5);

  // Coloured tetrahedra: tetrahedron 2 uncoloured, so the shared face of tetrahedron 1 is shown.
  const std::vector<int> colour = {4, 0, 0};
  captured([&] {
    gmfwrtmshgeo3col_("col.meshb", 3, m.npoin, m.nelem, m.nface, {m.coord.data(), 3}, {m.intmat.data(), 4},
                      {m.esuel.data(), 4}, {m.bface.data(), 4}, Vec1<const int>(m.lfasu.data()),
                      Vec1<const int>(m.colpoi.data()), Vec1<const int>(colour.data()));
  });
  const auto ct = read_kwd("col.meshb", GmfTetrahedra);
  // Colour 0 means not shown, so tetrahedron 1 with colour 4 is the one written, and its colour
  // becomes the reference.
  ASSERT_EQ(ct.count, 1);
  EXPECT_EQ(ct.ints[0][4], 4);
  const auto cf = read_kwd("col.meshb", GmfTriangles);
  // Three boundary triangles of tetrahedron 1 and the face it shares with tetrahedron 2 make four.
  ASSERT_EQ(cf.count, 4);
  // Face 1 of (1, 2, 3, 4) against the uncoloured neighbour: vertices 2, 4, 3, reference 0.
  EXPECT_EQ(std::vector<std::int64_t>(cf.ints[0].begin(), cf.ints[0].begin() + 4), (std::vector<std::int64_t>{2, 4, 3, 0}));

  // Mixed elements: pyramid order 1, 4, 5, 2, 3 and volume references minus 1.
  const std::vector<int> pyr = {1, 2, 3, 4, 5}, pref = {3}, tet = {1, 2, 3, 4}, tref = {1}, vref = {0, 0, 0, 0, 0};
  captured([&] {
    // One tetrahedron and one pyramid are passed. The four counts after them are zero, so the
    // remaining views can stay empty.
    gmfwrtmshgeovrent_(nullptr, "vrent.meshb", 3, 5, 1, 1, 0, 0, 0, 0, {m.coord.data(), 3}, Vec1<const int>(vref.data()),
                       {tet.data(), 4}, Vec1<const int>(tref.data()), {pyr.data(), 5}, Vec1<const int>(pref.data()),
                       {}, {}, {}, {}, {}, {}, {}, {});
  });
  const auto p = read_kwd("vrent.meshb", GmfPyramids);
  ASSERT_EQ(p.count, 1);
  // The last number is the volume reference, 3 - 1 = 2. The tetrahedron's reference 1 becomes 0 in
  // the same way.
  EXPECT_EQ(std::vector<std::int64_t>(p.ints[0].begin(), p.ints[0].begin() + 6), (std::vector<std::int64_t>{1, 4, 5, 2, 3, 2}));
  EXPECT_EQ(read_kwd("vrent.meshb", GmfTetrahedra).ints[0][4], 0);
  EXPECT_FALSE(has_kwd("vrent.meshb", GmfPrisms));
}
