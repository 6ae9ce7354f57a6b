/*
 * Checks the reading and writing of mesh files through an interface object. A small writer
 * produces files with chosen elements, references and node orderings; the tests open them and look
 * into the object's arrays, where entities count from 1 and slot 0 is unused. A refused file must
 * leave the object as the last good read left it, so some tests keep one object across several
 * failures. Round trips cover text, binary and permuted node orders, and the last tests look at
 * declared orderings, the printed summary and normals.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "meshio/gmflib.hpp"
#include "fixtures/readers.hpp"
#include "xov/xov_kinds.hpp"
#include "xov/xov_object.hpp"

namespace {

struct MeshObj {
  // The buffer carries two texts: the message at its start and, from kXovStatusLen on, the name of
  // the file that was used.
  XovObject* o = nullptr;
  char st[kXovStatusBufLen] = {};
  // EXPECT is used because a fatal ASSERT contains a return statement that a constructor does not
  // accept. The destructor releases the object, so a MeshObj must not be copied.
  MeshObj() { EXPECT_EQ(xov_NewInterface(&o), 0); }
  ~MeshObj() { xov_FreeInterface(&o); }
  std::string message() const { return std::string(st); }
  std::string info() const { return std::string(st + kXovStatusLen); }
};

// Writes a file with n vertices (x = i, y = 2i, z = 3i, reference i) and, per element keyword, its
// lines (k vertex numbers and a reference) and an optional ordering keyword.
struct KwdLines {
  int kwd;
  // Corners use 0, which leaves one integer per line: the vertex number itself.
  int nodes;
  std::vector<int> lines;  // nodes + 1 integers per line
  // With 0 no ordering keyword is written, and coords, the number of integers per ordering row, is
  // then not used as a divisor.
  int ordering;
  int coords;
  std::vector<int> rows;
};
// An ASSERT that fails in here leaves this function but not the calling test, which goes on with
// whatever file exists.
void write_mesh(const char* name, int dim, int nv, const std::vector<KwdLines>& kws, int version = 2) {
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, version, dim);
  ASSERT_NE(h, 0);
  ASSERT_TRUE(GmfSetKwd(h, GmfVertices, nv));
  for (int i = 1; i <= nv; ++i) {
    // Values that differ by axis and grow with i make each coordinate recognisable: vertex 4 is
    // (4, 8, 12). With dim = 2 the third value is not written.
    const double x[3] = {double(i), 2. * i, 3. * i};
    const std::int64_t r = i;
    ASSERT_TRUE(GmfSetLinVal(h, GmfVertices, &r, 1, x, dim, nullptr, 0));
  }
  for (const KwdLines& k : kws) {
    if (k.ordering) {
      const int n = static_cast<int>(k.rows.size()) / k.coords;
      ASSERT_TRUE(GmfSetKwd(h, k.ordering, n));
      for (int i = 0; i < n; ++i) {
        std::vector<std::int64_t> v(k.rows.begin() + k.coords * i, k.rows.begin() + k.coords * (i + 1));
        ASSERT_TRUE(GmfSetLinVal(h, k.ordering, v.data(), k.coords, nullptr, 0, nullptr, 0));
      }
    }
    // Four integers with nodes = 3 make one line: {1, 2, 3, 7} is a triangle on vertices 1, 2, 3
    // with reference 7.
    const int n = static_cast<int>(k.lines.size()) / (k.nodes + 1);
    ASSERT_TRUE(GmfSetKwd(h, k.kwd, n));
    for (int i = 0; i < n; ++i) {
      std::vector<std::int64_t> v(k.lines.begin() + (k.nodes + 1) * i, k.lines.begin() + (k.nodes + 1) * (i + 1));
      ASSERT_TRUE(GmfSetLinVal(h, k.kwd, v.data(), k.nodes + 1, nullptr, 0, nullptr, 0));
    }
  }
  GmfCloseMesh(h);
}

}  // namespace

TEST(XovMeshIO, FindingTheFileAndReadingVertices) {
  readers::InDir dir("xov_meshio_find");
  write_mesh("cube.mesh", 3, 4, {{GmfTriangles, 3, {1, 2, 3, 7}, 0, 0, {}}});
  write_mesh("flat.mesh", 2, 3, {});
  MeshObj m;
  // The name is given without a suffix, and the second text tells which file was found.
  EXPECT_EQ(xov_OpenMesh(m.o, "cube", m.st), 0) << m.message();
  EXPECT_EQ(m.info(), "cube.mesh");
  EXPECT_EQ(m.o->Dim, 3);
  EXPECT_EQ(m.o->Nbr[XovVertex], 4);
  EXPECT_EQ(m.o->Nbr[XovTriangle], 1);
  EXPECT_EQ(m.o->Ref[XovTriangle][1], 7);
  EXPECT_DOUBLE_EQ(m.o->Crd[3 * 4 + 2], 12.);
  EXPECT_EQ(m.o->Nbr[XovTetrahedron], 0);
  EXPECT_NE(m.o->Nod[XovTetrahedron], nullptr);  // one unused slot
  EXPECT_EQ(xov_OpenMesh(m.o, "flat", m.st), 0);
  EXPECT_EQ(m.o->Dim, 2);
  // A flat file has no z, yet the array keeps three coordinates per vertex, with z set to 0.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(m.o->Crd[3 * i + 2], 0.);
  EXPECT_DOUBLE_EQ(m.o->Crd[3 * 3 + 1], 6.);
  // The older reader keeps single precision.
  EXPECT_EQ(xov_OpenMeshV1(m.o, "cube.mesh", m.st), 0);
  // The coordinates are now in FltCrd and Crd is null, so code using the object must know which of
  // the two is filled.
  EXPECT_EQ(m.o->Crd, nullptr);
  EXPECT_FLOAT_EQ(m.o->FltCrd[3 * 2 + 1], 4.f);
  EXPECT_EQ(m.o->Nbr[XovCorner], 0);
  struct Missing {
    const char* name;
    const char* message;
  };
  // A name that already contains .mesh is reported as given; a bare name is reported with the
  // pattern of suffixes.
  for (const Missing& c : {Missing{"x.meshb", "Cannot open mesh file x.meshb\n"},
                           Missing{"a.mesh.old", "Cannot open mesh file a.mesh.old\n"},
                           Missing{"none", "Cannot open mesh file none.[mesh[b]]\n"}}) {
    EXPECT_EQ(xov_OpenMesh(m.o, c.name, m.st), 2);
    EXPECT_EQ(m.message(), c.message);
    EXPECT_EQ(m.o->Nbr[XovVertex], 4);  // the object as it was
  }
  EXPECT_EQ(xov_OpenMesh(m.o, nullptr, m.st), 2);
  EXPECT_EQ(m.message(), "NULL (MshFile)   parameter on input\n");
}

TEST(XovMeshIO, FileOrderingIsDeliveredInTheObjectsOrderAndCornersTakeVertexReferences) {
  readers::InDir dir("xov_meshio_order");
  // Stored as v1, v2, v3, mid 3-1, mid 1-2, mid 2-3.
  KwdLines p2{GmfTrianglesP2, 6, {1, 2, 3, 6, 4, 5, 9}, GmfTrianglesP2Ordering, 3,
              {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 0, 1, 1, 1, 0, 0, 1, 1}};
  // Corner lines have no reference of their own. Vertex i has reference i, so corners on vertices
  // 2 and 5 must carry 2 and 5.
  write_mesh("p2.meshb", 3, 6, {p2, {GmfCorners, 0, {2, 5}, 0, 0, {}}});
  MeshObj m;
  ASSERT_EQ(xov_OpenMesh(m.o, "p2.meshb", m.st), 0) << m.message();
  // The fourth stored node, 6, is declared at (1, 0, 1), the middle of 3-1, which the object keeps
  // last. Node 4, declared at (1, 1, 0), moves up to fourth place. Without the reordering the row
  // would read 1, 2, 3, 6, 4, 5. Element 1 starts at index 6.
  EXPECT_EQ(std::vector<int>(m.o->Nod[XovP2Triangle] + 6, m.o->Nod[XovP2Triangle] + 12),
            (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(m.o->Ref[XovP2Triangle][1], 9);
  ASSERT_EQ(m.o->Nbr[XovCorner], 2);
  EXPECT_EQ(m.o->Ref[XovCorner][1], 2);
  EXPECT_EQ(m.o->Ref[XovCorner][2], 5);
}

TEST(XovMeshIO, RefusedFilesLeaveTheObjectAsItWas) {
  readers::InDir dir("xov_meshio_bad");
  write_mesh("good.mesh", 3, 3, {{GmfTriangles, 3, {1, 2, 3, 1}, 0, 0, {}}});
  const std::vector<int> rows = {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 1, 0, 0, 1, 1, 1, 0, 1};
  // 15 integers make 5 rows of 3, one fewer than the 6 nodes of the element.
  std::vector<int> short_rows(rows.begin(), rows.begin() + 15), dup_rows = rows;
  dup_rows[15] = 1, dup_rows[16] = 1, dup_rows[17] = 0;  // node (1,1,0) twice
  const std::vector<int> tri = {1, 2, 3, 4, 5, 6, 1};
  write_mesh("short.mesh", 3, 6, {{GmfTrianglesP2, 6, tri, GmfTrianglesP2Ordering, 3, short_rows}});
  write_mesh("dup.mesh", 3, 6, {{GmfTrianglesP2, 6, tri, GmfTrianglesP2Ordering, 3, dup_rows}});
  // Both this file and the next have 3 vertices, so 4 and 0 lie just past the two ends of the
  // range.
  write_mesh("outside.mesh", 3, 3, {{GmfTriangles, 3, {1, 2, 4, 1}, 0, 0, {}}});
  write_mesh("zero.mesh", 3, 3, {{GmfEdges, 2, {0, 2, 1}, 0, 0, {}}});
  const std::string longname(1100, 'n');
  struct Case {
    std::string name;
    const char* message;
  };
  const Case cases[] = {
      {"short.mesh", "Node ordering TrianglesP2Ordering has 5 lines, 6 expected\n"},
      {"dup.mesh", "Node ordering TrianglesP2Ordering is no permutation of the element's nodes\n"},
      {"outside.mesh", "Triangles 1 names vertex 4, outside 1 to 3\n"},
      {"zero.mesh", "Edges 1 names vertex 0, outside 1 to 3\n"},
      {longname, "Mesh file name too long (more than 1023 characters)\n"},
  };
  MeshObj m;
  ASSERT_EQ(xov_OpenMesh(m.o, "good.mesh", m.st), 0);
  for (const Case& c : cases) {
    // All cases run on the same object, so harm done by one refusal would also show in the checks
    // of the next.
    EXPECT_EQ(xov_OpenMesh(m.o, c.name.c_str(), m.st), 2) << c.name;
    EXPECT_EQ(m.message(), c.message);
    EXPECT_EQ(m.o->Nbr[XovVertex], 3);
    EXPECT_EQ(m.o->Nbr[XovTriangle], 1);
    EXPECT_EQ(m.o->Nod[XovTriangle][5], 3);
  }
}

TEST(XovMeshIO, SubMeshRenumbersIntoTheVertexRangeAndChecksRanges) {
  readers::InDir dir("xov_meshio_sub");
  // Triangle 1 uses vertices 1 to 3, while triangles 2 and 3 lie within 101 to 200.
  write_mesh("big.meshb", 3, 250, {{GmfTriangles, 3, {1, 2, 3, 1, 101, 150, 200, 4, 120, 130, 140, 5}, 0, 0, {}}});
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh("big.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  MeshObj m;
  // Both ends belong to a range: 101 to 200 gives 100 vertices and 2 to 3 gives 2 triangles.
  // Vertex numbers drop by 100, so 101, 150, 200 become 1, 50, 100, while coordinates and
  // references keep the file's values.
  const int vr[2] = {101, 200}, tr[2] = {2, 3};
  ASSERT_EQ(xov_OpenSubMeshV1(m.o, h, vr, tr, nullptr, m.st), 0) << m.message();
  EXPECT_EQ(m.o->Nbr[XovVertex], 100);
  EXPECT_EQ(m.o->Nbr[XovTriangle], 2);
  EXPECT_EQ(std::vector<int>(m.o->Nod[XovTriangle] + 3, m.o->Nod[XovTriangle] + 6), (std::vector<int>{1, 50, 100}));
  EXPECT_EQ(m.o->Ref[XovTriangle][1], 4);
  EXPECT_FLOAT_EQ(m.o->FltCrd[3 * 1], 101.f);
  EXPECT_EQ(m.o->Ref[XovVertex][100], 200);
  struct Case {
    int v0, v1, t0, t1;
  };
  // In turn: a vertex range past 250, one starting below 1, a triangle range past 3, and a
  // triangle with vertices outside the vertex range. The last case must stay last, because the
  // check after the loop expects its message.
  for (const Case& c : {Case{101, 251, 2, 3}, Case{0, 10, 1, 1}, Case{101, 200, 2, 4}, Case{101, 200, 1, 2}}) {
    const int v[2] = {c.v0, c.v1}, t[2] = {c.t0, c.t1};
    EXPECT_EQ(xov_OpenSubMeshV1(m.o, h, v, t, nullptr, m.st), 2) << c.v0 << " " << c.t1;
    EXPECT_EQ(m.o->Nbr[XovTriangle], 2);
  }
  EXPECT_EQ(m.message(), "Triangle 1 names a vertex outside lines 101 to 200\n");
  // The handle serves the five calls above and stays open between them; closing it is left to the
  // test.
  GmfCloseMesh(h);
}

TEST(XovMeshIO, EveryKindAndDegreeReadsBackIdenticalAsciiBinaryAndPermuted) {
  readers::InDir dir("xov_meshio_round");
  std::mt19937 rng(5);
  for (int type = 3; type <= 31; ++type) {
    if (type == 5) continue;
    const int k = xov_Typ2Siz(type, nullptr);
    // k vertices and two elements of this kind over them.
    MeshObj src;
    XovObject* o = src.o;
    o->Dim = 3;
    o->Nbr[XovVertex] = k;
    // The arrays come from malloc and are handed to the object. The extra entry is slot 0; in the
    // same way the 3 * k node numbers below hold slot 0 and two elements.
    o->Crd = static_cast<double*>(std::malloc(sizeof(double) * 3 * (k + 1)));
    o->Ref[XovVertex] = static_cast<int*>(std::malloc(sizeof(int) * (k + 1)));
    for (int i = 1; i <= k; ++i) {
      for (int c = 0; c < 3; ++c) o->Crd[3 * i + c] = std::uniform_real_distribution<double>(-1, 1)(rng);
      o->Ref[XovVertex][i] = i % 3;
    }
    o->Nbr[type] = 2;
    o->Nod[type] = static_cast<int*>(std::malloc(sizeof(int) * 3 * k));
    o->Ref[type] = static_cast<int*>(std::malloc(sizeof(int) * 3));
    for (int e = 1; e <= 2; ++e) {
      // Each element uses all k vertices in a shuffled order, so a node that changes its place
      // shows up in the array.
      std::vector<int> p(k);
      for (int i = 0; i < k; ++i) p[i] = i + 1;
      std::shuffle(p.begin(), p.end(), rng);
      std::copy(p.begin(), p.end(), o->Nod[type] + e * k);
      o->Ref[type][e] = 10 + e;
    }
    // A failed ASSERT in here leaves the lambda alone, so the loop over the types goes on.
    auto same = [&](const XovObject* r, const char* what) {
      ASSERT_EQ(r->Nbr[XovVertex], k) << what << type;
      ASSERT_EQ(r->Nbr[type], 2) << what << type;
      // Coordinates are compared exactly for the text file too, so the writer must print enough
      // digits to restore each double. The index starts at 3 to pass over slot 0.
      for (int i = 3; i < 3 * (k + 1); ++i) EXPECT_EQ(r->Crd[i], o->Crd[i]) << what << type;
      for (int i = 1; i <= k; ++i) EXPECT_EQ(r->Ref[XovVertex][i], o->Ref[XovVertex][i]);
      EXPECT_EQ(std::vector<int>(r->Nod[type] + k, r->Nod[type] + 3 * k), std::vector<int>(o->Nod[type] + k, o->Nod[type] + 3 * k))
          << what << type;
      EXPECT_EQ(r->Ref[type][2], 12);
    };
    for (const char* name : {"one.mesh", "one.meshb"}) {
      ASSERT_EQ(xov_WriteMesh(o, name, src.st), 0) << src.message();
      MeshObj back;
      ASSERT_EQ(xov_OpenMesh(back.o, name, back.st), 0) << back.message() << type;
      same(back.o, name);
    }
    if (type < 11) continue;
    // The same elements stored under a permuted order.
    const XovKindInfo& ki = kXovKindInfo[type];
    int fam = 0, deg = 0;
    ASSERT_TRUE(xov_TypeFamily(type, fam, deg));
    const int nc = xov_detail::coords(fam);
    const int* own = xov_FamilyOrdering(fam, deg);
    std::vector<int> perm(k);
    for (int i = 0; i < k; ++i) perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    KwdLines kl{ki.keyword, k, {}, ki.ordering, nc, {}};
    // Row j declares the position of the object's node perm[j], and column j of the element lines
    // below holds that same node. With perm[0] = 2, each line starts with node 2, and the reader
    // must put it back in place 2. Using perm in just one of the two would describe a different
    // element.
    for (int j = 0; j < k; ++j) kl.rows.insert(kl.rows.end(), own + nc * perm[j], own + nc * (perm[j] + 1));
    for (int e = 1; e <= 2; ++e) {
      for (int j = 0; j < k; ++j) kl.lines.push_back(o->Nod[type][e * k + perm[j]]);
      kl.lines.push_back(10 + e);
    }
    // write_mesh stores its own coordinates, not those of src, so the comparison below is limited
    // to node numbers.
    write_mesh("perm.meshb", 3, k, {kl});
    MeshObj back;
    ASSERT_EQ(xov_OpenMesh(back.o, "perm.meshb", back.st), 0) << back.message() << type;
    EXPECT_EQ(std::vector<int>(back.o->Nod[type] + k, back.o->Nod[type] + 3 * k),
              std::vector<int>(o->Nod[type] + k, o->Nod[type] + 3 * k))
        << type;
  }
}

TEST(XovMeshIO, WriterDeclaresOrdersAndSummaryPrintsPresentKinds) {
  readers::InDir dir("xov_meshio_write");
  MeshObj m;
  // An empty object writes only "Vertices" with count 0; its summary shows a zero box.
  ASSERT_EQ(xov_WriteMesh(m.o, "empty.mesh", m.st), 0);
  EXPECT_EQ(m.info(), "empty.mesh");
  int ver = 0, dim = 0;
  std::int64_t h = GmfOpenMesh("empty.mesh", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  EXPECT_EQ(ver, 3);
  int present = 0;
  // Keywords up to GmfVertices are passed over, so the vertices are checked on their own below.
  // The sum stays 0 when no element or ordering keyword has lines.
  for (const XovKindInfo& ki : kXovKindInfo)
    if (ki.keyword > GmfVertices) present += (GmfStatKwd(h, ki.keyword) > 0) + (GmfStatKwd(h, ki.ordering) > 0);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(GmfStatKwd(h, GmfVertices), 0);
  GmfCloseMesh(h);
  testing::internal::CaptureStdout();
  EXPECT_EQ(xov_PrintMeshInfo(m.o, m.st), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Dimension 0  \n  x:[0 0] y:[0 0] z:[0 0]\n\n");
  // Triangles and P2 tetrahedra: each followed by its ordering keyword.
  write_mesh("mixed.mesh", 3, 10,
             {{GmfTriangles, 3, {1, 2, 3, 4}, 0, 0, {}}, {GmfTetrahedraP2, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2}, 0, 0, {}}});
  ASSERT_EQ(xov_OpenMesh(m.o, "mixed.mesh", m.st), 0);
  ASSERT_EQ(xov_WriteMesh(m.o, "mixed.o.mesh", m.st), 0);
  h = GmfOpenMesh("mixed.o.mesh", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  // The source file declares no ordering, so these come from the writer, with one row per node: 3
  // for a triangle and 10 for a P2 tetrahedron.
  EXPECT_EQ(GmfStatKwd(h, GmfTrianglesP1Ordering), 3);
  EXPECT_EQ(GmfStatKwd(h, GmfTetrahedraP2Ordering), 10);
  EXPECT_EQ(GmfStatKwd(h, GmfTetrahedra), 0);
  GmfCloseMesh(h);
  testing::internal::CaptureStdout();
  EXPECT_EQ(xov_PrintMeshInfo(m.o, m.st), 0);
  // The box follows from vertices 1 to 10 at (i, 2i, 3i).
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  Dimension 3  \n  Number Of Vertices                     10 \n"
            "  Number Of Triangles                     1 \n  Number Of P2-Tetrahedra                 1 \n"
            "  x:[1 10] y:[2 20] z:[3 30]\n\n");
  // The folder is not there, so the file cannot be created and the call gives result 2.
  EXPECT_EQ(xov_WriteMesh(m.o, "nodir/x.mesh", m.st), 2);
  EXPECT_EQ(m.message(), "Cannot open mesh file nodir/x.mesh\n");
}

TEST(XovMeshIO, OlderReaderTakesTheNormalsOfVersionOneFiles) {
  readers::InDir dir("xov_meshio_v1");
  // Both files get the same vertex and normals, so the count of 2 or 0 depends on the file version
  // alone.
  for (int version : {1, 2}) {
    const std::string name = "n" + std::to_string(version) + ".mesh";
    const std::int64_t h = GmfOpenMesh(name.c_str(), GmfWrite, version, 3);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(GmfSetKwd(h, GmfVertices, 1));
    const double x[3] = {1, 2, 3};
    const std::int64_t r = 4;
    ASSERT_TRUE(GmfSetLinVal(h, GmfVertices, &r, 1, x, 3, nullptr, 0));
    ASSERT_TRUE(GmfSetKwd(h, GmfNormals, 2));
    const double n[6] = {0, 0, 1, 0, 1, 0};
    ASSERT_TRUE(GmfSetLinVal(h, GmfNormals, nullptr, 0, n, 3, nullptr, 0));
    ASSERT_TRUE(GmfSetLinVal(h, GmfNormals, nullptr, 0, n + 3, 3, nullptr, 0));
    GmfCloseMesh(h);
    MeshObj m;
    ASSERT_EQ(xov_OpenMeshV1(m.o, name.c_str(), m.st), 0) << m.message();
    EXPECT_EQ(m.o->NbrNor, version == 1 ? 2 : 0);
    if (version == 1) {
      // Normal 1 starts at index 3, after the unused slot, so the two normals fill entries 3 to 8.
      EXPECT_EQ(std::vector<float>(m.o->Nor + 3, m.o->Nor + 9), (std::vector<float>{0, 0, 1, 0, 1, 0}));
    }
    EXPECT_FLOAT_EQ(m.o->FltCrd[5], 3.f);
  }
}
