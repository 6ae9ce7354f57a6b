// Runs with a CAD model: "-cad" files of the three formats, the model's bytes carried by the
// output mesh and read back from it.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

using fixtures::run_vardo;
using fixtures::slurp;

namespace {

const std::string kNoRemesh = "-nosurf -novol ";

void one_tet(const std::string& name) {
  std::ofstream(name) << "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n"
                         "Tetrahedra\n1\n1 2 3 4 1\nTriangles\n4\n1 3 2 1\n1 2 4 2\n2 3 4 3\n1 4 3 4\nEnd\n";
}

// The ByteFlow of a mesh file, or "<none>".
std::string byte_flow(const std::string& path) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(path.c_str(), GmfRead, &ver, &dim);
  if (h == 0) return "<unreadable>";
  int n = 0;
  char* b = GmfReadByteFlow(h, &n);
  GmfCloseMesh(h);
  if (!b) return "<none>";
  std::string s(b, static_cast<std::size_t>(n));
  std::free(b);
  return s;
}

}  // namespace

TEST(CadRun, TheOutputCarriesTheModelWhichTheNextRunRebuilds) {
  for (const char* ext : {".step", ".iges", ".brep"}) {
    const std::string model = std::string("cr_box") + ext, in = std::string("cr_in") + ext + ".mesh";
    const std::string out1 = std::string("cr_a") + ext + ".meshb", out2 = std::string("cr_b") + ext + ".meshb";
    ASSERT_TRUE(cadmodels::box(model));
    one_tet(in);
    auto r = run_vardo(kNoRemesh + "-in " + in + " -cad " + model + " -out " + out1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  Number of patches : 6 \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Number of edges : 12 \n"), std::string::npos);
    const std::string bytes = slurp(model);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(byte_flow(out1), bytes) << ext;
    valid::expect_valid(out1);
    // Read again without "-cad": the model comes from the mesh and goes out again unchanged.
    r = run_vardo(kNoRemesh + "-in " + out1 + " -out " + out2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("  % cad model contained is mesh file opened"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Number of patches : 6 \n"), std::string::npos);
    EXPECT_NE(r.out.find("  Number of edges : 12 \n"), std::string::npos);
    EXPECT_EQ(byte_flow(out2), bytes) << ext;
    valid::expect_valid(out2);
  }
  // "-cad" wins over the bytes the input carries.
  ASSERT_TRUE(cadmodels::cylinder("cr_cyl.brep"));
  auto r = run_vardo(kNoRemesh + "-in cr_a.step.meshb -cad cr_cyl.brep -out cr_c.meshb");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(byte_flow("cr_c.meshb"), slurp("cr_cyl.brep"));
  valid::expect_valid("cr_c.meshb");
  EXPECT_NE(r.out.find("  Number of patches : 3 \n"), std::string::npos);
  // Neither: nothing printed about CAD, no ByteFlow.
  one_tet("cr_plain.mesh");
  r = run_vardo(kNoRemesh + "-in cr_plain.mesh -out cr_d.meshb");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Using the CAD layer"), std::string::npos);
  EXPECT_EQ(byte_flow("cr_d.meshb"), "<none>");
  valid::expect_valid("cr_d.meshb");
}

TEST(CadRun, ModelsThatCannotBeUsed) {
  one_tet("cb_in.mesh");
  // A named model that no reader accepts: the reading code, a line naming it, no output.
  {
    std::ofstream("cb_bad.iges") << "this is not IGES\n";
  }
  auto r = run_vardo(kNoRemesh + "-in cb_in.mesh -cad cb_bad.iges -out cb_o.meshb");
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_NE(r.out.find("CANNOT LOAD THE CAD MODEL cb_bad.iges"), std::string::npos) << r.out;
  EXPECT_TRUE(slurp("cb_o.meshb").empty() && slurp("cb_o.solb").empty());
  // Bytes in the mesh that no reader accepts: said, and the run goes on without CAD.
  {
    const std::int64_t h = GmfOpenMesh("cb_junk.meshb", GmfWrite, 2, 3);
    ASSERT_NE(h, 0);
    GmfSetKwd(h, GmfVertices, 4);
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& v : p) GmfSetLin(h, GmfVertices, v[0], v[1], v[2], 0);
    GmfSetKwd(h, GmfTetrahedra, 1);
    GmfSetLin(h, GmfTetrahedra, 1, 2, 3, 4, 1);
    GmfSetKwd(h, GmfTriangles, 4);
    const int t[4][3] = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}};
    for (int i = 0; i < 4; ++i) GmfSetLin(h, GmfTriangles, t[i][0], t[i][1], t[i][2], i + 1);
    GmfWriteByteFlow(h, "serialised model of another tool", 32);
    GmfCloseMesh(h);
  }
  r = run_vardo(kNoRemesh + "-in cb_junk.meshb -out cb_j.meshb");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" EG_importModel = "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("THE RUN GOES ON WITHOUT CAD"), std::string::npos);
  EXPECT_EQ(byte_flow("cb_j.meshb"), "<none>");
}
#endif
