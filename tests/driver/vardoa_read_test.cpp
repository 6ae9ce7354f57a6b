// The reading stage end to end: the program reads small meshes written here and ends with the
// codes and messages of its input errors; the output step writes the metric, then the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_sizing.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/patches.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"

using fixtures::run_vardo;
using fixtures::slurp;

// These runs test the reading stage: nothing is remeshed, the mesh goes out as it was read.
const std::string kReadOnly = "-nosurf -novol ";

namespace {

void write(const std::string& name, const std::string& text) {
  std::ofstream f(name);
  f << text;
}

// One tetrahedron with its four faces; `tets`, `tris` and `more` add lines and sections.
std::string one_tet(const std::string& tets = "", int ntets = 0, const std::string& tris = "", int ntris = 0,
                    const std::string& more = "", int tri_ref = 1) {
  std::ostringstream s;
  s << "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n";
  s << "Tetrahedra\n" << 1 + ntets << "\n1 2 3 4 1\n" << tets;
  s << "Triangles\n" << 4 + ntris << "\n";
  s << "1 3 2 " << tri_ref << "\n1 2 4 1\n1 4 3 1\n2 3 4 1\n" << tris;
  s << more << "End\n";
  return s.str();
}

using capture::count_of;

// A fixture mesh as an ASCII GMF file.
std::string mesh_text(const fixtures::TetMesh& m) {
  std::ostringstream s;
  s.precision(17);
  s << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << m.np << "\n";
  for (int i = 0; i < m.np; ++i) s << m.coord[3 * i] << " " << m.coord[3 * i + 1] << " " << m.coord[3 * i + 2] << " 0\n";
  s << "Tetrahedra\n" << m.ne << "\n";
  for (int e = 0; e < m.ne; ++e)
    s << m.intmat[4 * e] << " " << m.intmat[4 * e + 1] << " " << m.intmat[4 * e + 2] << " " << m.intmat[4 * e + 3] << " "
      << m.coltet[e] << "\n";
  s << "Triangles\n" << m.nf << "\n";
  for (int f = 0; f < m.nf; ++f)
    s << m.bface[4 * f] << " " << m.bface[4 * f + 1] << " " << m.bface[4 * f + 2] << " " << m.bface[4 * f + 3] << "\n";
  s << "End\n";
  return s.str();
}

// 6 times the signed volumes of the tetrahedra of an ASCII mesh file.
std::vector<double> signed_volumes(const std::string& text);

// The numbers after a keyword line of an ASCII GMF file: count, then `width` numbers per line.
// A solution keyword has a header of two numbers (one field and its type) after the count.
std::vector<double> section(const std::string& file, const std::string& kwd, int width) {
  std::istringstream in(file);
  std::string line;
  std::vector<double> v;
  while (std::getline(in, line))
    if (line == kwd) {
      long long n = 0;
      in >> n;
      if (kwd.rfind("SolAt", 0) == 0) {
        double header[2];
        in >> header[0] >> header[1];
      }
      v.resize(std::size_t(n * width));
      for (double& x : v) in >> x;
      break;
    }
  return v;
}

}  // namespace

TEST(ReadMesh, BundledExampleIsReadAndWrittenBack) {
  write("ex_cube.mesh", slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh"));
  std::remove("ex_cube.o.mesh");
  std::remove("ex_cube.o.sol");
  const auto r = run_vardo(kReadOnly + "-in ex_cube.mesh -hmax 0.5 -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {"  Bounding box : 0 1 0 1 0 1 \n", "  Points          :         27\n",
                           "  Boundary points :         26\n", "  Tetrahedra      :         48\n",
                           "  Triangles       :         48\n", "  Surface ids     :          6\n",
                           "  Line    ids     :          0\n", "  Ridge detection : 24 edges added \n",
                           "  Corner detection : 8 corners/end-points added\n", "  Metric set to size 0.5 \n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // The metric is written first, then the mesh.
  const auto met = r.out.find("  % Output ex_cube.o.sol Mesh");
  const auto msh = r.out.find("  % Output ex_cube.o.mesh Mesh");
  ASSERT_NE(met, std::string::npos);
  ASSERT_NE(msh, std::string::npos);
  EXPECT_LT(met, msh);
  const std::string out = slurp("ex_cube.o.mesh");
  valid::expect_valid("ex_cube.o.mesh");
  EXPECT_EQ(section(out, "Vertices", 4).size(), 27u * 4);
  EXPECT_EQ(section(out, "Tetrahedra", 5).size(), 48u * 5);
  EXPECT_EQ(section(out, "Triangles", 4).size(), 48u * 4);
  EXPECT_EQ(section(out, "Edges", 3).size(), 24u * 3);
  // The corners are the eight corners of the cube.
  const auto corners = section(out, "Corners", 1);
  const auto xyz = section(out, "Vertices", 4);
  ASSERT_EQ(corners.size(), 8u);
  for (double c : corners) {
    const std::size_t p = std::size_t(c) - 1;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(xyz[4 * p + k] == 0.0 || xyz[4 * p + k] == 1.0);
  }
  // The metric of size 0.5 at every vertex.
  const auto m = section(slurp("ex_cube.o.sol"), "SolAtVertices", 6);
  ASSERT_EQ(m.size(), 27u * 6);
  for (std::size_t i = 0; i < 27; ++i) EXPECT_EQ(m[6 * i], 4.0);
}

TEST(ReadMesh, InputErrorsEndTheRunWithTheirCodes) {
  // Missing file.
  auto r = run_vardo(kReadOnly + "-in err_nothing_here -imem 1");
  EXPECT_EQ(r.status, 14);
  EXPECT_NE(r.err.find("  ## ERROR: MESH DATA FILE err_nothing_here.mesh[b] NOT FOUND ! \n"), std::string::npos);
  // An unreadable file (no valid header).
  write("err_garbage.mesh", "this is no mesh\n");
  r = run_vardo(kReadOnly + "-in err_garbage.mesh -imem 1");
  EXPECT_EQ(r.status, 14);
  // A triangle of reference 0.
  write("err_ref0.mesh", one_tet("", 0, "", 0, "", 0));
  r = run_vardo(kReadOnly + "-in err_ref0.mesh -imem 1");
  EXPECT_EQ(r.status, 7) << r.out << r.err;
  EXPECT_NE(r.err.find("  FACE 1 = ["), std::string::npos);
  // ... accepted with "-noref" or "-ignore-negative-surf".
  EXPECT_EQ(run_vardo(kReadOnly + "-in err_ref0.mesh -imem 1 -noref").status, 0);
  // A hull face without a triangle.
  {
    std::string text = one_tet();
    const auto k = text.find("Triangles\n4\n");
    text = text.substr(0, k) + "Triangles\n1\n1 3 2 1\nEnd\n";
    write("err_hull.mesh", text);
    r = run_vardo(kReadOnly + "-in err_hull.mesh -imem 1");
    EXPECT_EQ(r.status, 8) << r.out;
    EXPECT_NE(r.out.find("  ## ERROR: VARDO.A: 3 BOUNDARY FACES ARE MISSING \n"), std::string::npos);
  }
  // Counts beyond the capacities: 10,001 separate tetrahedra without triangles fit one memory unit,
  // their 40,004 free faces do not (40,000 triangles).
  {
    std::ostringstream s;
    const int n = 10001;
    s << "MeshVersionFormatted 2\nDimension 3\nVertices\n" << 4 * n << "\n";
    for (int i = 0; i < n; ++i) s << 2 * i << " 0 0 0\n" << 2 * i + 1 << " 0 0 0\n" << 2 * i << " 1 0 0\n" << 2 * i << " 0 1 0\n";
    s << "Tetrahedra\n" << n << "\n";
    for (int i = 0; i < n; ++i) s << 4 * i + 1 << " " << 4 * i + 2 << " " << 4 * i + 3 << " " << 4 * i + 4 << " 1\n";
    s << "End\n";
    write("err_big.mesh", s.str());
    r = run_vardo(kReadOnly + "-in err_big.mesh -imem 1");
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.out.find("  ## ERROR: VARDO.A: NOT ENOUGH MEMORY TO READ MESH \n"), std::string::npos);
  }
}

TEST(ReadMesh, ErrorFloodsAreCutAfterFifteenLines) {
  std::string tets, tris;
  for (int i = 0; i < 20; ++i) tets += "1 2 3 " + std::to_string(100 + i) + " 1\n";
  for (int i = 0; i < 20; ++i) tris += "1 2 " + std::to_string(200 + i) + " 1\n";
  write("flood.mesh", one_tet(tets, 20, tris, 20));
  const auto r = run_vardo(kReadOnly + "-in flood.mesh -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Tetrahedra and triangles: 15 lines each on standard error, then the cut-off line of each reader.
  EXPECT_EQ(count_of(r.err, "  ## ERROR: VARDO.A: TETRAHEDRON "), 15);
  EXPECT_EQ(count_of(r.err, "  --- NO MORE ERRORS PRINTED \n"), 1);
  EXPECT_NE(r.err.find("  ## ERROR: VARDO.A: TETRAHEDRON 2 = [1 2 3 100 ] HAS OUT OF BOUND VERTICES \n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  ## 20 TETRAHEDRA DISCARDED \n"), std::string::npos);
  EXPECT_EQ(count_of(r.err, "  ## ERROR: VARDO.A: TRIANGLE "), 15);
  EXPECT_EQ(count_of(r.err, "  --- NO MORE ERROR PRINTED \n"), 1);
  EXPECT_NE(r.err.find("  ## 20 TRIANGLE(S) DISCARDED \n"), std::string::npos);
}

TEST(ReadMesh, IdsOfRequiredVerticesAndCornersAreRangeChecked) {
  write("ids.mesh", one_tet("", 0, "", 0, "RequiredVertices\n3\n0\n2\n99\nCorners\n2\n-5\n4\n"));
  const auto r = run_vardo(kReadOnly + "-in ids.mesh -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  ## WARNING : INVALID CORNERS ID -5 MUST BE IN [1,4] \n"), std::string::npos);
  EXPECT_EQ(count_of(r.out, "INVALID REQUIRED VERTEX ID"), 2);
  EXPECT_NE(r.out.find("           1 Points required  \n"), std::string::npos);
  const std::string out = slurp("ids.o.mesh");
  EXPECT_EQ(section(out, "RequiredVertices", 1).size(), 1u);
}

TEST(ReadMesh, MetricFilesAreReadThroughTheRenumbering) {
  // A grid of 3 x 3 x 3 points in shuffled file order: the Hilbert order moves them.
  const std::string cube = slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh");
  write("met_cube.mesh", cube);
  const auto xyz = section(cube, "Vertices", 4);
  const int nv = int(xyz.size() / 4);
  // Type 1: h = 0.1 + x + 2y + 4z; type 3: a diagonal made of the coordinates.
  std::ostringstream s1, s3;
  s1 << "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" << nv << "\n1 1\n";
  s3 << "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" << nv << "\n1 3\n";
  for (int i = 0; i < nv; ++i) {
    const double x = xyz[4 * i], y = xyz[4 * i + 1], z = xyz[4 * i + 2];
    s1 << 0.1 + x + 2 * y + 4 * z << "\n";
    s3 << 1 + x << " 0.5 " << 2 + y << " 0 0 " << 3 + z << "\n";
  }
  s1 << "End\n";
  s3 << "End\n";
  write("met_iso.sol", s1.str());
  write("met_ani.sol", s3.str());
  for (int type : {1, 3}) {
    const std::string met = type == 1 ? "met_iso.sol" : "met_ani.sol";
    const auto r = run_vardo(kReadOnly + "-in met_cube.mesh -met " + met + " -imem 1 -hmax 1000 -out met_out" + std::to_string(type) + ".mesh");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto v = section(slurp("met_out" + std::to_string(type) + ".mesh"), "Vertices", 4);
    const auto m = section(slurp("met_out" + std::to_string(type) + ".sol"), "SolAtVertices", 6);
    ASSERT_EQ(v.size(), std::size_t(4 * nv));
    ASSERT_EQ(m.size(), std::size_t(6 * nv));
    bool moved = false;
    for (int i = 0; i < nv; ++i) {
      const double x = v[4 * i], y = v[4 * i + 1], z = v[4 * i + 2];
      moved = moved || x != xyz[4 * i] || y != xyz[4 * i + 1] || z != xyz[4 * i + 2];
      const double* w = &m[6 * std::size_t(i)];
      if (type == 1) {
        const double h = 0.1 + x + 2 * y + 4 * z;
        EXPECT_NEAR(w[0], 1 / (h * h), 1e-9 / (h * h));
        EXPECT_EQ(w[1], 0.0);
        EXPECT_NEAR(w[5], 1 / (h * h), 1e-9 / (h * h));
      } else {
        EXPECT_DOUBLE_EQ(w[0], 1 + x);
        EXPECT_DOUBLE_EQ(w[1], 0.5);
        EXPECT_DOUBLE_EQ(w[2], 2 + y);
        EXPECT_DOUBLE_EQ(w[5], 3 + z);
      }
    }
    EXPECT_TRUE(moved);
  }
  // A metric of the wrong vertex count is refused with code 11.
  write("met_short.sol", "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n2\n1 1\n1\n1\nEnd\n");
  const auto r = run_vardo(kReadOnly + "-in met_cube.mesh -met met_short.sol -imem 1");
  EXPECT_EQ(r.status, 11);
  EXPECT_NE((r.out + r.err).find("  ## ERROR: INVALID INPUT METRIC FILE met_short.sol \n"), std::string::npos);
}

TEST(ReadMesh, HmaxAloneSetsTheConstantMetric) {
  write("hmax.mesh", one_tet());
  const auto r = run_vardo(kReadOnly + "-in hmax.mesh -hmax 0.1 -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  Metric set to size 0.1 \n"), std::string::npos);
  const auto m = section(slurp("hmax.o.sol"), "SolAtVertices", 6);
  ASSERT_EQ(m.size(), 4u * 6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m[6 * i], 99.99999999999999);
    EXPECT_EQ(m[6 * i + 2], 99.99999999999999);
    EXPECT_EQ(m[6 * i + 5], 99.99999999999999);
    EXPECT_EQ(m[6 * i + 1], 0.0);
  }
}

TEST(ReadMesh, BinaryInputIsPreferredAndNamesSettle) {
  write("names.mesh", one_tet());
  // Output without a mesh ending gets the input's; the metric is named after it.
  auto r = run_vardo(kReadOnly + "-in names -out names_res -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" Name names_res.mesh \n"), std::string::npos);
  EXPECT_NE(r.out.find("  % Output names_res.sol Mesh"), std::string::npos);
  // A binary output read back: binary before ASCII under the same name.
  r = run_vardo(kReadOnly + "-in names.mesh -out names_bin.meshb -imem 1");
  ASSERT_EQ(r.status, 0);
  r = run_vardo(kReadOnly + "-in names_bin -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  names_bin.meshb opened\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Name names_bin.o.meshb \n"), std::string::npos);
  EXPECT_NE(r.out.find("  Tetrahedra      :          1\n"), std::string::npos);
}

TEST(ReadMesh, TetrahedraWithoutTrianglesGetTheirFreeFaces) {
  std::string text = one_tet();
  text = text.substr(0, text.find("Triangles")) + "End\n";
  write("notri.mesh", text);
  const auto r = run_vardo(kReadOnly + "-in notri.mesh -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("   4 FACES CREATED  \n"), std::string::npos);
  EXPECT_EQ(section(slurp("notri.o.mesh"), "Triangles", 4).size(), 16u);
  valid::expect_valid("notri.o.mesh");
}

TEST(ReadMesh, GmshAsciiMeshIsRead) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  write("gmsh_box.geo", "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\nMesh.MeshSizeMax = 0.4;\n");
  ASSERT_EQ(std::system("gmsh -3 -format mesh gmsh_box.geo -o gmsh_box.mesh >/dev/null 2>&1"), 0);
  const auto r = run_vardo(kReadOnly + "-in gmsh_box.mesh -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  Bounding box : 0 1 0 1 0 1 \n"), std::string::npos);
  EXPECT_NE(r.out.find("  Surface ids     :          6\n"), std::string::npos);
  // The 12 curves of the box come as input edges; their ends are the 8 corners of the box.
  EXPECT_EQ(section(slurp("gmsh_box.o.mesh"), "Corners", 1).size(), 8u);
  EXPECT_GT(section(slurp("gmsh_box.o.mesh"), "Tetrahedra", 5).size(), 0u);
  valid::expect_valid("gmsh_box.o.mesh");
}

TEST(ReadMesh, HybridElementsAreKeptAsideAndWrittenBack) {
  write("hex.mesh",
        "MeshVersionFormatted 2\nDimension 3\nVertices\n8\n0 0 0 0\n1 0 0 0\n1 1 0 0\n0 1 0 0\n0 0 1 0\n1 0 1 0\n"
        "1 1 1 0\n0 1 1 0\nQuadrilaterals\n6\n1 4 3 2 1\n5 6 7 8 2\n1 2 6 5 3\n2 3 7 6 4\n3 4 8 7 5\n4 1 5 8 6\n"
        "Hexahedra\n1\n1 2 3 4 5 6 7 8 1\nEnd\n");
  const auto r = run_vardo(kReadOnly + "-in hex.mesh -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The mixed mesh goes to the output name, the metric and the tetrahedral part to "tmp_part".
  EXPECT_NE(r.out.find(" writing vcomplete mesh hex.o.mesh \n"), std::string::npos);
  EXPECT_NE(r.out.find(" Name tmp_part.meshb \n"), std::string::npos);
  EXPECT_NE(r.out.find("  % Output tmp_part.solb Mesh"), std::string::npos);
  EXPECT_EQ(section(slurp("hex.o.mesh"), "Hexahedra", 9).size(), 9u);
  EXPECT_EQ(section(slurp("hex.o.mesh"), "Quadrilaterals", 5).size(), 30u);
  valid::expect_valid("hex.o.mesh");
}

TEST(ReadMesh, FieldOptionsOfTheReadingStage) {
  write("fo.mesh", one_tet());
  auto r = run_vardo(kReadOnly + "-in fo.mesh -cad fo_model.egads -imem 1");
#ifdef VARDO_HAS_OCCT
  // A CAD model named and missing: the run ends as on a reading error, naming the file.
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_NE(r.out.find("CANNOT LOAD THE CAD MODEL fo_model.egads \n"), std::string::npos) << r.out;
#else
  // A CAD model named in a build without the CAD library: the run goes on without it.
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n  -- Method for geometrical projection\n  CAD reprojection not active.\n"), std::string::npos);
#endif
  // "-met-from" naming no file or an unreadable one: the reading error, code 14, no output.
  write("fo_bad.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 0\n1 0 0 0\n");
  for (const char* bk : {"fo_nothing", "fo_bad"}) {
    r = run_vardo(kReadOnly + "-in fo.mesh -met-from " + bk + " -hmax 0.5 -imem 1 -out fo_mf.mesh");
    EXPECT_EQ(r.status, 14) << bk << r.out << r.err;
    EXPECT_NE(r.out.find("CANNOT READ BACK.MESHB "), std::string::npos) << bk << r.out;
    EXPECT_TRUE(slurp("fo_mf.mesh").empty() && slurp("fo_mf.sol").empty()) << bk;
  }
  // A planar mesh: the partial-support warning, z read as 0.
  write("fo_2d.mesh", "MeshVersionFormatted 2\nDimension 2\nVertices\n3\n0 0 0\n1 0 0\n0 1 0\nTriangles\n1\n1 2 3 1\nEnd\n");
  r = run_vardo(kReadOnly + "-in fo_2d.mesh -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("  ## WARNING: 2D MESHES PARTIALLY SUPPORTED !\n"), std::string::npos);
  EXPECT_NE(r.out.find("  Bounding box : 0 1 0 1 0 0 \n"), std::string::npos);
  // "-hmsh": the implied metric of the mesh itself, in which the corner tetrahedron is unit
  // (eigenvalues 2, 1/2, 1/2 along (1, 1, 1) and across it), its sizes then bounded by the default
  // hmax 1 (eigenvalues 2, 1, 1), as the file stores it: m11, m12, m22, m13, m23, m33.
  r = run_vardo(kReadOnly + "-in fo.mesh -hmsh -imem 1 -out fo_hmsh.mesh");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  Metric set to current mesh size \n"), std::string::npos);
  const std::vector<double> implied = section(slurp("fo_hmsh.sol"), "SolAtVertices", 6);
  ASSERT_EQ(implied.size(), 24u);
  const double unit[6] = {4.0 / 3, 1.0 / 3, 4.0 / 3, 1.0 / 3, 1.0 / 3, 4.0 / 3};
  for (std::size_t i = 0; i < implied.size(); ++i) EXPECT_NEAR(implied[i], unit[i % 6], 1e-12) << i;
  // "-nordg" turns both detections off.
  r = run_vardo(kReadOnly + "-in fo.mesh -nordg -imem 1");
  EXPECT_NE(r.out.find("  Detection of corners is not active.\n"), std::string::npos);
  EXPECT_NE(r.out.find("  Detection of ridges is not active.\n"), std::string::npos);
}

TEST(ReadMesh, InsertedPointsAreAppendedWithoutBoundaryPointOrReference) {
  // The command-line road hands the run a copy of the options without the insertion name, so the
  // reader is called here directly.
  write("ins.mesh", one_tet());
  write("ins_pts.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n2\n0.2 0.2 0.2 5\n0.1 0.1 0.1 5\nEnd\n");
  Parser o{};
  vardoa_IniParser(&o);
  auto dup = [](const char* t) {
    char* p = static_cast<char*>(std::malloc(std::strlen(t) + 1));
    std::strcpy(p, t);
    return p;
  };
  o.in = dup("ins");
  o.insert = dup("ins_pts.mesh");
  o.verbosity = 0;
  auto m = std::make_unique<msh>();
  MeshSizing sz;
  sz.imem = 1;
  sz.verbosity = 0;
  vardoa_IniMesh(&sz, MeshInputCounts{}, m.get());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vardoa_ReadMesh(&o, m.get(), 0, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("           2 points added for insertions \n"), std::string::npos);
  ASSERT_EQ(m->npoin, 6);
  EXPECT_STREQ(o.out, "ins.o.mesh");
  for (int p = 5; p <= 6; ++p) {
    EXPECT_EQ(m->lpoib[p - 1], 0);
    EXPECT_EQ(m->colpoi[p - 1], 0);
    EXPECT_EQ(m->lpoin[p - 1], p);
    EXPECT_EQ(m->usrmet1[6 * (p - 1)], 1.0);
  }
  EXPECT_DOUBLE_EQ(m->coord[3 * 5], 0.1);
  vardoa_FreeParser(&o);
}

TEST(ReadMesh, PeriodicConditionFilesReachTheKernelRetrieval) {
  // Two surface references; the "-periodic-surf" file pairs them by a translation.
  write("peri.mesh", one_tet("", 0, "", 0, "", 2));
  write("peri.surf", "# surfaces 1 and 2\n1 2 1 0 0 1\n");
  Parser o{};
  vardoa_IniParser(&o);
  auto dup = [](const char* t) {
    char* p = static_cast<char*>(std::malloc(std::strlen(t) + 1));
    std::strcpy(p, t);
    return p;
  };
  o.in = dup("peri");
  o.periodicSurf = dup("peri.surf");
  o.verbosity = 0;
  auto m = std::make_unique<msh>();
  MeshSizing sz;
  sz.imem = 1;
  sz.verbosity = 0;
  vardoa_IniMesh(&sz, MeshInputCounts{}, m.get());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vardoa_ReadMesh(&o, m.get(), 0, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("  condition    1 : surfaces :      1      2       translation 0 0 1 \n"), std::string::npos) << out;
  ASSERT_EQ(m->nsurf, 2);
  int n = -1;
  getnumberofperiodiccdt_(m.get(), 1, n);
  EXPECT_EQ(n, 1);
  getnumberofperiodiccdt_(m.get(), 0, n);
  EXPECT_EQ(n, 0);
  std::vector<int> rec(8, -1), ci(6, -1);
  std::vector<double> cr(12, -1.0);
  getperiodiccdt_(m.get(), 1, 2, {rec.data(), 4}, 2, {ci.data(), 3}, {cr.data(), 6});
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[4], 1);
  EXPECT_EQ(std::vector<int>(ci.begin(), ci.begin() + 3), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(std::vector<double>(cr.begin(), cr.begin() + 3), (std::vector<double>{0.0, 0.0, 1.0}));
  vardoa_FreeParser(&o);
}

TEST(ReadMesh, InterpolatedSolutionFollowsTheOutputVertices) {
  const std::string cube = slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh");
  write("itp_cube.mesh", cube);
  const auto xyz = section(cube, "Vertices", 4);
  const int nv = int(xyz.size() / 4);
  std::ostringstream s;
  s << "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" << nv << "\n2 1 1\n";
  for (int i = 0; i < nv; ++i) s << xyz[4 * i] + 2 * xyz[4 * i + 1] + 4 * xyz[4 * i + 2] << " " << i << "\n";
  s << "Time\n3.5\nIterations\n100\nEnd\n";
  write("itp_flow.sol", s.str());
  const auto r = run_vardo(kReadOnly + "-in itp_cube.mesh -itp itp_flow.sol -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  interpolating solutions  \n"), std::string::npos);
  EXPECT_NE(r.out.find("  % itp_flow.itp.sol CREATED\n"), std::string::npos);
  const std::string itp = slurp("itp_flow.itp.sol");
  const auto v = section(slurp("itp_cube.o.mesh"), "Vertices", 4);
  std::istringstream in(itp.substr(itp.find("SolAtVertices")));
  std::string kwd;
  int n = 0, nf = 0, t1 = 0, t2 = 0;
  in >> kwd >> n >> nf >> t1 >> t2;
  ASSERT_EQ(n, nv);
  for (int i = 0; i < nv; ++i) {
    double a = 0, b = 0;
    in >> a >> b;
    EXPECT_NEAR(a, v[4 * i] + 2 * v[4 * i + 1] + 4 * v[4 * i + 2], 1e-12) << i;
  }
  EXPECT_NE(itp.find("Time\n3.5"), std::string::npos);
  EXPECT_NE(itp.find("Iterations\n100"), std::string::npos);
}

TEST(ReadMesh, SurfaceCheckRemovesDuplicatedTriangles) {
  // The face (1, 3, 2) given again the other way round: the triangle reader already drops it, so the
  // check meets a copy made by the free faces of a mesh without triangles instead.
  std::string text = one_tet("1 2 3 5 2\n", 1);
  text = text.substr(0, text.find("Vertices\n4\n")) + "Vertices\n5\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 -1 0\n" +
         text.substr(text.find("Tetrahedra"));
  text = text.substr(0, text.find("Triangles")) + "End\n";
  write("chk.mesh", text);
  // The second tetrahedron is inverted (which is what leaves the shared face unpaired): the mesh is
  // checked and written, then the final check refuses the run.
  const auto r = run_vardo(kReadOnly + "-in chk.mesh -check-surf -imem 1");
  ASSERT_EQ(r.status, 8) << r.out << r.err;
  EXPECT_NE(r.out.find("  ## ERROR: VARDOA: TETRAHEDRON 1 OF chk.o.mesh (VERTICES 1 4 2 5) HAS A NON-POSITIVE VOLUME"),
            std::string::npos);
  EXPECT_NE(r.out.find("   8 FACES CREATED  \n"), std::string::npos);
  EXPECT_NE(r.out.find("  ## INFO: SURFACE CHECKING :           0 POINTS MERGED          0 FACES REMOVED           1 DUPLICATED"),
            std::string::npos)
      << r.out;
  // A result that fails its final check is never left under the output name.
  EXPECT_FALSE(std::filesystem::exists("chk.o.mesh"));
  EXPECT_FALSE(std::filesystem::exists("chk.o.sol"));
}

TEST(ReadMesh, TheFileOpenedBySizingIsReadWithoutOpeningItAgain) {
  write("probed.mesh", one_tet());
  ProbedMesh pm;
  EXPECT_FALSE(vardoa_probeMesh("probed.meshb", pm));
  ASSERT_TRUE(vardoa_probeMesh("probed.mesh", pm));
  ASSERT_NE(pm.h, 0);
  EXPECT_EQ(pm.timer.stopCount, 2);  // both openings are timed
  // The file is gone from the disk: only the open handle can give its lines.
  ASSERT_EQ(std::remove("probed.mesh"), 0);
  Parser o{};
  vardoa_IniParser(&o);
  o.in = static_cast<char*>(std::malloc(8));
  std::strcpy(o.in, "probed");
  o.verbosity = 1;
  auto m = std::make_unique<msh>();
  MeshSizing sz;
  sz.imem = 1;
  sz.verbosity = 0;
  vardoa_IniMesh(&sz, MeshInputCounts{}, m.get());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vardoa_ReadMesh(&o, m.get(), 0, nullptr, &pm);
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(pm.h, 0);  // the reading took the handle and closed it
  EXPECT_EQ(m->npoin, 4);
  EXPECT_EQ(m->nelem, 1);
  EXPECT_NE(out.find("  probed.mesh opened\n"), std::string::npos) << out;
  // No byte flow: no bytes line; the reading's time includes the probe's.
  EXPECT_EQ(out.find("number of bytes read"), std::string::npos) << out;
  EXPECT_NE(out.find("  -- Time for IOs :"), std::string::npos) << out;
  vardoa_FreeParser(&o);
}

TEST(ReadMesh, TheRunTimesItsWriting) {
  write("tw_cube.mesh", slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh"));
  const auto r = run_vardo("-in tw_cube.mesh -hmax 0.5 -imem 1 -nosurf -novol");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto io = r.out.find("  -- Time for IOs :");
  const auto wr = r.out.find("  -- Time for writing :");
  ASSERT_NE(io, std::string::npos);
  ASSERT_NE(wr, std::string::npos);
  EXPECT_LT(r.out.find("  % Output tw_cube.o.mesh"), wr);
  EXPECT_EQ(r.out.find("(nil)"), std::string::npos);
}

TEST(ReadMesh, OutputThatCannotBeWrittenEndsTheRunWithItsReason) {
  write("out_fail.mesh", one_tet());
  struct Case {
    std::string out, file, reason;
  };
  std::vector<Case> cases = {
      {"no_such_dir/res.mesh", "no_such_dir/res.sol", "No such file or directory"},
      {std::string(300, 'n') + ".mesh", std::string(300, 'n') + ".sol", "File name too long"},
  };
  // A full disk: the metric goes to a device that takes no byte.
  std::remove("full_res.sol");
  if (symlink("/dev/full", "full_res.sol") == 0) cases.push_back({"full_res.mesh", "full_res.sol", "No space left on device"});
  for (const Case& c : cases) {
    const auto r = run_vardo(kReadOnly + "-in out_fail.mesh -imem 1 -out " + c.out);
    EXPECT_EQ(r.status, 14) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find(c.file + ": " + c.reason), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find("  ## ERROR: VARDOA: OUTPUT OF " + c.out + " FAILED"), std::string::npos)
        << r.out;
  }
  std::remove("full_res.sol");
  // The mesh itself on a full disk, the metric written.
  std::remove("full_msh.mesh");
  ASSERT_EQ(symlink("/dev/full", "full_msh.mesh"), 0);
  const auto r = run_vardo(kReadOnly + "-in out_fail.mesh -imem 1 -out full_msh.mesh");
  EXPECT_EQ(r.status, 14) << r.out;
  EXPECT_NE(r.out.find("  ## ERROR: CANNOT WRITE FILE full_msh.mesh: No space left on device\n"), std::string::npos)
      << r.out;
  std::remove("full_msh.mesh");
}

TEST(ReadMesh, DebugFilesThatCannotBeWrittenAreWarnedAndTheRunGoesOn) {
  // A high verbosity writes debug meshes and metrics of fixed names: a folder in the way, a full
  // disk. Each is said (the file, the reason, the run going on), the run still ends with its
  // result and status 0.
  readers::InDir dir("dbg_unwritten");
  ASSERT_TRUE(dir.ok());
  write("dbg_cube.mesh", slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh"));
  for (const char* folder : {"main.in.meshb", "back.meshb"}) ::mkdir(folder, 0777);
  std::remove("surf.solb");
  ASSERT_EQ(symlink("/dev/full", "surf.solb"), 0);
  const auto r = run_vardo(kReadOnly + "-in dbg_cube.mesh -hmax 0.5 -imem 1 -v 3");
  std::remove("surf.solb");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  struct Case {
    std::string file, reason;
  };
  for (const Case& c : {Case{"main.in.meshb", "Is a directory"}, Case{"back.meshb", "Is a directory"}}) {
    EXPECT_NE(r.out.find(c.file + ": " + c.reason + "\n"), std::string::npos) << c.file << "\n" << r.out;
    EXPECT_NE(r.out.find("  ## WARNING: VARDO.A: DEBUG FILE " + c.file + " NOT WRITTEN, THE RUN GOES ON \n"),
              std::string::npos)
        << c.file;
  }
  // a debug dump is never written through a link (here one to a full disk): its one line
  EXPECT_NE(r.out.find("  ## WARNING: VARDO.A: surf.solb IS A SYMBOLIC LINK: NOT WRITTEN THROUGH \n"), std::string::npos)
      << r.out;
  // The debug files that could be written are, and so is the result.
  for (const char* file : {"debug.cdl.meshb", "surf.meshb", "dbg_cube.o.mesh", "dbg_cube.o.sol"})
    EXPECT_EQ(access(file, F_OK), 0) << file;
}

TEST(ReadMesh, TemplateThatCannotBeWrittenEndsTheRun) {
  // "-wucad" hands over one file: when it cannot be written the run does not end as a success.
  readers::InDir dir("wucad_unwritten");
  ASSERT_TRUE(dir.ok());
  ::mkdir("vardoa_ucad.c", 0777);
  const auto r = run_vardo("-wucad");
  EXPECT_EQ(r.status, 14) << r.out;
  EXPECT_NE(r.out.find("  ## ERROR: vardoa_ucad.c: Is a directory\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  ## ERROR: VARDOA: OUTPUT OF vardoa_ucad.c FAILED"), std::string::npos) << r.out;
}

TEST(ReadMesh, MetricOrSolutionOfAnotherDimensionIsRefused) {
  write("dim_mesh.mesh", one_tet());
  // A 2-D metric (m11 m21 m22 per line) for a 3-D mesh: no third diagonal entry is made up.
  write("dim_met2.sol", "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n4\n1 3\n4 0 4\n4 0 4\n4 0 4\n4 0 4\nEnd\n");
  auto r = run_vardo("-in dim_mesh.mesh -met dim_met2.sol -imem 1");
  EXPECT_EQ(r.status, 11) << r.out << r.err;
  EXPECT_NE(r.out.find("  ## ERROR: GMFREADMET2: METRIC FILE dim_met2.sol OF DIMENSION 2 FOR A MESH OF DIMENSION 3 \n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  ## ERROR: INVALID INPUT METRIC FILE dim_met2.sol \n"), std::string::npos) << r.out;
  // A 2-D solution: the solution reader's own code, with both dimensions.
  write("dim_sol2.sol", "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n4\n1 1\n1\n2\n3\n4\nEnd\n");
  r = run_vardo("-in dim_mesh.mesh -sol dim_sol2.sol -imem 1");
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_NE(r.err.find("  ## ERROR: SOLUTION FILE dim_sol2.sol OF DIMENSION 2 FOR A MESH OF DIMENSION 3 \n"),
            std::string::npos)
      << r.err;
}

namespace {
std::vector<double> signed_volumes(const std::string& text) {
  const auto xyz = section(text, "Vertices", 4);
  const auto tet = section(text, "Tetrahedra", 5);
  std::vector<double> v;
  for (std::size_t e = 0; e + 5 <= tet.size(); e += 5) {
    const double* p[4];
    for (int k = 0; k < 4; ++k) p[k] = &xyz[4 * (std::size_t(tet[e + std::size_t(k)]) - 1)];
    double u[3], w[3], t[3];
    for (int j = 0; j < 3; ++j) u[j] = p[1][j] - p[0][j], w[j] = p[2][j] - p[0][j], t[j] = p[3][j] - p[0][j];
    v.push_back((u[1] * w[2] - u[2] * w[1]) * t[0] + (u[2] * w[0] - u[0] * w[2]) * t[1] + (u[0] * w[1] - u[1] * w[0]) * t[2]);
  }
  return v;
}
}  // namespace

TEST(ReadMesh, InvertedInputIsTurnedOverOrRefusedAfterTheWrite) {
  // Every tetrahedron negative: the opposite orientation convention, turned over as a whole.
  fixtures::TetMesh cube = fixtures::cube(2);
  for (int e = 0; e < cube.ne; ++e) std::swap(cube.intmat[4 * e + 2], cube.intmat[4 * e + 3]);
  write("inv_all.mesh", mesh_text(cube));
  auto r = run_vardo(kReadOnly + "-in inv_all.mesh -imem 1");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  ## WARNING: VARDO.A: 48 TETRAHEDRA FOUND WITH A NEGATIVE VOLUME \n  YOUR MESH MAY BE INVALID \n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  ## INFO: VARDO.A: 48/48 TETRAHEDRA REORIENTED \n"), std::string::npos) << r.out;
  EXPECT_EQ(signed_volumes(slurp("inv_all.o.mesh")).size(), 48u);
  valid::expect_valid("inv_all.o.mesh");

  // One negative tetrahedron among positive ones: the warning, the mesh written, then the final
  // check ends the run with the topology code and names it in the written file's numbering.
  fixtures::TetMesh two = fixtures::two_domains();
  std::swap(two.intmat[4 + 2], two.intmat[4 + 3]);
  write("inv_one.mesh", mesh_text(two));
  r = run_vardo(kReadOnly + "-in inv_one.mesh -imem 1");
  EXPECT_EQ(r.status, 8) << r.out << r.err;
  EXPECT_NE(r.out.find("  YOUR MESH MAY BE INVALID \n"), std::string::npos);
  const std::string msg = "  ## ERROR: VARDOA: TETRAHEDRON ";
  const auto at = r.out.find(msg);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OF inv_one.o.mesh (VERTICES ", at), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HAS A NON-POSITIVE VOLUME", at), std::string::npos) << r.out;
  // The tetrahedron is named in the numbering of the file the run would have written; a result that
  // fails its final check is not left under the output name.
  EXPECT_GE(std::atoi(r.out.c_str() + at + msg.size()), 1);
  EXPECT_FALSE(std::filesystem::exists("inv_one.o.mesh"));
  // "-orient-vol" turns it over, and the run ends normally.
  r = run_vardo(kReadOnly + "-in inv_one.mesh -imem 1 -orient-vol -out inv_fixed.mesh");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  valid::expect_valid("inv_fixed.mesh");
}

TEST(ReadMesh, AFileThatExistsButCannotBeReadSaysWhy) {
  auto bytes = [](const std::string& name, const std::vector<std::int32_t>& words) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(words.data(), 4, words.size(), f);
    std::fclose(f);
  };
  // A binary mesh cut short inside its tetrahedra.
  write("unr_full.mesh", one_tet());
  ASSERT_EQ(run_vardo(kReadOnly + "-in unr_full.mesh -imem 1 -out unr_cut.meshb").status, 0);
  struct stat st;
  ASSERT_EQ(::stat("unr_cut.meshb", &st), 0);
  bytes("unr_order.meshb", {7, 2, 3, 0, 3});
  bytes("unr_ver.meshb", {1, 9, 3, 0, 3});
  write("unr_ascii.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\nmany\n");
  write("unr_hdr.mesh", "MeshVersionFormatted 7\nDimension 3\nEnd\n");
  write("unr_empty.mesh", "");
  struct Case {
    std::string base, file, reason;
  } cases[] = {
      {"unr_order", "unr_order.meshb", "byte-order code 7 in the header, neither 1 nor its byte-swapped form"},
      {"unr_ver", "unr_ver.meshb", "version 9 in the header (1 to 4 are read)"},
      {"unr_ascii", "unr_ascii.mesh", "keyword Vertices at byte 35: its count is not a number"},
      {"unr_hdr", "unr_hdr.mesh", "version 7 in the header (1 to 4 are read)"},
      {"unr_empty", "unr_empty.mesh", "the file is empty"},
      {"unr_cut", "unr_cut.meshb", "keyword Tetrahedra at byte "},
  };
  // Cut the binary file in the middle of its tetrahedra: past the vertices, before the end.
  const std::string cut = slurp("unr_cut.meshb");
  const std::size_t tet = cut.find(std::string("\x08\0\0\0", 4), 28);
  ASSERT_NE(tet, std::string::npos);
  ASSERT_EQ(::truncate("unr_cut.meshb", off_t(tet + 20)), 0);
  for (const Case& c : cases) {
    const auto r = run_vardo(kReadOnly + "-in " + c.base + " -imem 1");
    EXPECT_EQ(r.status, 14) << c.base << r.out << r.err;
    // A file that is there is not said to be missing, and is named once.
    EXPECT_EQ(r.err.find("NOT FOUND"), std::string::npos) << r.err;
    const std::string line = "  ## ERROR: MESH DATA FILE " + c.file + " IS INVALID: " + c.reason;
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, r.err.find(line) + 1), std::string::npos) << r.err;
  }
  // A missing file says only that it is missing.
  const auto r = run_vardo(kReadOnly + "-in unr_nothing -imem 1");
  EXPECT_EQ(r.status, 14);
  EXPECT_EQ(r.err.find("IS INVALID"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  ## ERROR: MESH DATA FILE unr_nothing.mesh[b] NOT FOUND ! \n"), std::string::npos) << r.err;
}

TEST(ReadMesh, AnInfiniteCoordinateIsNotCalledNotANumber) {
  std::string text = one_tet();
  text.replace(text.find("1 0 0 0\n"), 8, "1e999 0 0 0\n");
  write("inf_coord.mesh", text);
  auto r = run_vardo("-in inf_coord.mesh -imem 1");
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_NE(r.out.find("  ## ERROR: VARDO.A: VERTEX 2 HAS A COORDINATE THAT IS INFINITE \n"), std::string::npos) << r.out;
  text = one_tet();
  text.replace(text.find("1 0 0 0\n"), 8, "nan 0 0 0\n");
  write("nan_coord.mesh", text);
  r = run_vardo("-in nan_coord.mesh -imem 1");
  EXPECT_EQ(r.status, 14) << r.out << r.err;
  EXPECT_NE(r.out.find("  ## ERROR: VARDO.A: VERTEX 2 HAS A COORDINATE THAT IS NOT A NUMBER \n"), std::string::npos) << r.out;
}

TEST(ReadMesh, ATetrahedronThatRepeatsAVertexIsNamedInTheFileNumbering) {
  // Vertex numbers as the file gives them, whatever the renumbering of the run.
  write("rep_vertex.mesh", one_tet("2 5 4 5 1\n", 1, "", 0, "").replace(
                               one_tet().find("Vertices\n4\n"), 11, "Vertices\n5\n1 1 1 0\n"));
  const auto r = run_vardo("-in rep_vertex.mesh -imem 1");
  EXPECT_EQ(r.status, 8) << r.out << r.err;
  EXPECT_NE(r.err.find("  ## ERROR: VARDO.A: TETRAHEDRON 2 = [2 5 4 5 ] REPEATS VERTEX 5 \n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("  ## ERROR: VARDO.A: 1 TETRAHEDRA WITH A REPEATED VERTEX \n"), std::string::npos) << r.err;
}

namespace {

// The cube of 2^3 cells (split in two domains with their interface triangles) with its vertices
// and tetrahedra listed in an order of no geometric meaning, so that the run's renumbering moves
// them: file vertex 1 + 7 (v - 1) mod 27 is cube vertex v, the tetrahedra are in reverse order.
fixtures::TetMesh scrambled_cube() {
  const fixtures::TetMesh c = fixtures::cube(2, true);
  auto to_file = [&](int v) { return 1 + (7 * (v - 1)) % c.np; };
  fixtures::TetMesh m = c;
  for (int v = 1; v <= c.np; ++v)
    for (int a = 0; a < 3; ++a) m.coord[3 * (to_file(v) - 1) + a] = c.coord[3 * (v - 1) + a];
  for (int e = 0; e < c.ne; ++e) {
    for (int k = 0; k < 4; ++k) m.intmat[4 * (c.ne - 1 - e) + k] = to_file(c.intmat[4 * e + k]);
    m.coltet[c.ne - 1 - e] = c.coltet[e];
  }
  for (int f = 0; f < c.nf; ++f)
    for (int k = 0; k < 3; ++k) m.bface[4 * f + k] = to_file(c.bface[4 * f + k]);
  return m;
}

// The first hull triangle of the scrambled cube (the interface triangles have reference 7).
int first_hull_triangle(const fixtures::TetMesh& m) {
  for (int f = 0; f < m.nf; ++f)
    if (m.bface[4 * f + 3] != 7) return f;
  return -1;
}

// Whether file tetrahedron t (1-based line) holds the vertices vs.
bool holds(const fixtures::TetMesh& m, int t, std::initializer_list<int> vs) {
  if (t < 1 || t > m.ne) return false;
  const int* v = &m.intmat[4 * std::size_t(t - 1)];
  for (int x : vs)
    if (std::find(v, v + 4, x) == v + 4) return false;
  return true;
}

}  // namespace

TEST(ReadMesh, TopologyDefectsAreNamedInTheFileNumbering) {
  // Every tetrahedron a message names holds, in the file, the vertices the message gives it.
  struct Case {
    const char* label;
    std::function<void(fixtures::TetMesh&)> damage;
    std::function<void(const fixtures::TetMesh&, const std::string&)> check;
    int status;
  };
  const std::vector<Case> cases = {
      {"a boundary triangle left out",
       [](fixtures::TetMesh& m) {
         const int f = first_hull_triangle(m);
         m.bface.erase(m.bface.begin() + 4 * f, m.bface.begin() + 4 * f + 4);
         m.lfasu.erase(m.lfasu.begin() + f);
         --m.nf;
       },
       [](const fixtures::TetMesh& m, const std::string& out) {
         const std::string line = "  ## ERROR : TETRAHEDRON  ";
         const auto at = out.find(line);
         ASSERT_NE(at, std::string::npos) << out;
         int t = 0, a = 0, b = 0, c = 0;
         ASSERT_EQ(std::sscanf(out.c_str() + at + line.size(), "%d BOUNDARY FACE %d %d %d", &t, &a, &b, &c), 4);
         const fixtures::TetMesh whole = scrambled_cube();
         const int f = first_hull_triangle(whole);
         std::vector<int> face = {a, b, c}, lost(whole.bface.begin() + 4 * f, whole.bface.begin() + 4 * f + 3);
         std::sort(face.begin(), face.end());
         std::sort(lost.begin(), lost.end());
         EXPECT_EQ(face, lost) << out.substr(at, 120);
         EXPECT_TRUE(holds(m, t, {a, b, c})) << out.substr(at, 120);
       },
       8},
      {"a tetrahedron turned over against the interface",
       [](fixtures::TetMesh& m) {
         // The file's first tetrahedron of domain 1 with a face on the interface x = 1.
         for (int e = 0; e < m.ne; ++e) {
           int on = 0;
           for (int k = 0; k < 4; ++k) on += m.coord[3 * (m.intmat[4 * e + k] - 1)] == 1.0;
           if (m.coltet[e] == 1 && on == 3) {
             std::swap(m.intmat[4 * e + 2], m.intmat[4 * e + 3]);
             return;
           }
         }
       },
       [](const fixtures::TetMesh& m, const std::string& out) {
         const auto at = out.find("  TETRAHEDRA ARE MIS-ORIENTED \n");
         ASSERT_NE(at, std::string::npos) << out;
         int named = 0;
         for (auto p = out.find(" TET  ", at); p != std::string::npos && named < 2; p = out.find(" TET  ", p + 1)) {
           int t = 0, v[4];
           ASSERT_EQ(std::sscanf(out.c_str() + p, " TET %d= %d %d %d %d", &t, &v[0], &v[1], &v[2], &v[3]), 5);
           EXPECT_TRUE(holds(m, t, {v[0], v[1], v[2], v[3]})) << out.substr(p, 80);
           ++named;
         }
         EXPECT_EQ(named, 2) << out;
       },
       8},
      {"a tetrahedron on a face of two others",
       [](fixtures::TetMesh& m) {
         // A face of the first tetrahedron that a second one shares, and a new vertex just across
         // it: the tetrahedron on that face and the new vertex overlaps the second one.
         const int t[4] = {m.intmat[0], m.intmat[1], m.intmat[2], m.intmat[3]};
         for (int skip = 0; skip < 4; ++skip) {
           int f[3], n = 0;
           for (int k = 0; k < 4; ++k)
             if (k != skip) f[n++] = t[k];
           bool shared = false;
           for (int e = 2; e <= m.ne && !shared; ++e) shared = holds(m, e, {f[0], f[1], f[2]});
           if (!shared) continue;
           double x[3] = {0, 0, 0};
           for (int k : f)
             for (int a = 0; a < 3; ++a) x[a] += m.coord[3 * (k - 1) + a] / 3.0;
           for (int a = 0; a < 3; ++a) x[a] += 0.01 * (x[a] - m.coord[3 * (t[skip] - 1) + a]);
           const int v = m.add_vertex(x[0], x[1], x[2]);
           m.add_tet(f[0], f[1], f[2], v, 1);
           return;
         }
       },
       [](const fixtures::TetMesh& m, const std::string& out) {
         const std::string line = "  ## ERROR: VARDO.A: FACE [";
         const auto at = out.find(line);
         ASSERT_NE(at, std::string::npos) << out;
         int a = 0, b = 0, c = 0, t[3] = {0, 0, 0};
         ASSERT_EQ(std::sscanf(out.c_str() + at + line.size(), "%d %d %d] IS SHARED BY THREE TETRAHEDRA %d %d %d", &a,
                               &b, &c, &t[0], &t[1], &t[2]),
                   6);
         for (int k : t) EXPECT_TRUE(holds(m, k, {a, b, c})) << out.substr(at, 120);
       },
       8},
  };
  for (const Case& c : cases) {
    fixtures::TetMesh m = scrambled_cube();
    c.damage(m);
    write("topo_file.mesh", mesh_text(m));
    const auto r = run_vardo(kReadOnly + "-in topo_file.mesh -imem 1");
    EXPECT_EQ(r.status, c.status) << c.label << "\n" << r.out << r.err;
    c.check(m, r.out);
  }
}

TEST(ReadMesh, AFaceSharedByThreeTetrahedraIsNamedAndRefused) {
  // The third tetrahedron overlaps the pair on face (1, 2, 3): not a mesh, whatever its volumes.
  write("three_on_face.mesh",
        "MeshVersionFormatted 2\nDimension 3\nVertices\n6\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 -1 0\n"
        "0.2 0.2 0.5 0\nTetrahedra\n3\n1 2 3 4 1\n1 3 2 5 1\n1 2 3 6 1\nEnd\n");
  const auto r = run_vardo("-in three_on_face.mesh -imem 1");
  EXPECT_EQ(r.status, 8) << r.out << r.err;
  const std::string line = "  ## ERROR: VARDO.A: FACE [";
  const auto at = r.out.find(line);
  ASSERT_NE(at, std::string::npos) << r.out;
  // The face and the tetrahedra in the file's own numbering.
  int a = 0, b = 0, c = 0, t[3] = {0, 0, 0};
  ASSERT_EQ(std::sscanf(r.out.c_str() + at + line.size(), "%d %d %d] IS SHARED BY THREE TETRAHEDRA %d %d %d", &a, &b,
                        &c, &t[0], &t[1], &t[2]),
            6)
      << r.out.substr(at, 120);
  std::vector<int> face = {a, b, c}, tets = {t[0], t[1], t[2]};
  std::sort(face.begin(), face.end());
  std::sort(tets.begin(), tets.end());
  EXPECT_EQ(face, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(tets, (std::vector<int>{1, 2, 3}));
}

TEST(ReadMesh, AnAddressSpaceLimitLowersTheMemoryUnit) {
  if (vardo_test_sanitized()) GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
  // Under "ulimit -v" the budget is a share of the address space left under the limit: the run
  // says so and ends normally on a small mesh.
  write("ulimit_cube.mesh", slurp(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh"));
  // (2.2 GB: the CAD kernel's libraries take about 100 MB of address space before the run starts.)
  const std::string cmd = std::string("ulimit -v 2200000; '") + VARDO_EXE +
                          "' -nosurf -novol -in ulimit_cube.mesh > ulimit_run.out 2>&1; echo $? > ulimit_run.status";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = slurp("ulimit_run.out");
  EXPECT_EQ(std::atoi(slurp("ulimit_run.status").c_str()), 0) << out;
  EXPECT_NE(out.find("OF ADDRESS SPACE LEFT UNDER ITS LIMIT: MEMORY BUDGET"), std::string::npos) << out;
  EXPECT_NE(out.find("  % Output ulimit_cube.o.mesh Mesh"), std::string::npos) << out;
}

TEST(ReadMesh, InputsThatCannotServeTheRunAreRefusedWithTheirReason) {
  const std::string verts = "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n";
  write("no_elem.mesh", verts + "End\n");
  write("edges_only.mesh", verts + "Edges\n2\n1 2 1\n2 3 1\nEnd\n");
  // A binary cube whose Dimension field says 2 while its vertices hold three coordinates.
  ASSERT_TRUE(fixtures::write_mesh("dim2.meshb", fixtures::cube(2)));
  {
    std::fstream f("dim2.meshb", std::ios::in | std::ios::out | std::ios::binary);
    const std::int32_t two = 2;
    f.seekp(16);  // byte-order word, version, Dimension code, its end position, then the dimension
    f.write(reinterpret_cast<const char*>(&two), 4);
  }
  // A metric whose tensor at vertex 3 has a positive diagonal but is indefinite (eigenvalues 2400,
  // 400 and -1600).
  write("pd.mesh", one_tet());
  readers::write_sol("pd.solb", 2, 3, {GmfSymMat},
                     {{1, 0, 1, 0, 0, 1}, {1, 0, 1, 0, 0, 1}, {400, 0, 400, 2000, 0, 400}, {1, 0, 1, 0, 0, 1}});
  struct Case {
    std::string args;
    int status;
    std::string line;
  } cases[] = {
      {"-in no_elem.mesh", 14, "  ## ERROR: VARDO.A: THE MESH no_elem.mesh HAS NO TETRAHEDRON AND NO TRIANGLE \n"},
      {"-in edges_only.mesh", 14, "  ## ERROR: VARDO.A: THE MESH edges_only.mesh HAS NO TETRAHEDRON AND NO TRIANGLE \n"},
      {"-in dim2.meshb", 14, "the header's Dimension is 2 while the Vertices hold 3 coordinates each: the dimension and the data disagree"},
      {"-in pd.mesh -met pd.solb", 11, "  ## WARNING: GMFREADMET2: INVALID METRIC AT VERTEX 3 \n"},
  };
  for (const Case& c : cases) {
    const auto r = run_vardo(c.args + " -gmem 0.25");
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.line), std::string::npos) << c.args << "\n" << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("NOT ENOUGH MEMORY"), std::string::npos) << c.args;
    for (const char* out : {"no_elem.o.mesh", "edges_only.o.mesh", "dim2.o.meshb", "pd.o.mesh"})
      EXPECT_FALSE(std::filesystem::exists(out)) << out;
  }
}

TEST(ReadMesh, MetricFromAFinerBackgroundIsInterpolatedAtEveryVertex) {
  const readers::InDir dir("read_metric_from");
  // A background cube of 6^3 cells over [-0.1, 1.1]^3 carrying the size h = 0.2 exp(0.5 x - 0.3 y +
  // 0.2 z): its metric logarithm is linear, so the log-Euclidean mix in the right host reproduces it.
  const fixtures::patch::PatchMesh b = fixtures::patch::structured_cube(6);
  auto size = [](const double* x) { return 0.2 * std::exp(0.5 * x[0] - 0.3 * x[1] + 0.2 * x[2]); };
  std::string mesh = "MeshVersionFormatted 2\nDimension 3\nVertices\n" + std::to_string(b.np) + "\n";
  std::string sol = "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" + std::to_string(b.np) + "\n1 1\n";
  char buf[128];
  for (int v = 0; v < b.np; ++v) {
    double x[3];
    for (int a = 0; a < 3; ++a) x[a] = -0.1 + 1.2 * b.coord[3 * std::size_t(v) + std::size_t(a)];
    std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g 0\n", x[0], x[1], x[2]);
    mesh += buf;
    std::snprintf(buf, sizeof buf, "%.17g\n", size(x));
    sol += buf;
  }
  mesh += "Tetrahedra\n" + std::to_string(b.ne) + "\n";
  for (int e = 1; e <= b.ne; ++e)
    mesh += std::to_string(b.tet(1, e)) + " " + std::to_string(b.tet(2, e)) + " " + std::to_string(b.tet(3, e)) + " " +
            std::to_string(b.tet(4, e)) + " 1\n";
  write("mf_back.mesh", mesh + "End\n");
  write("mf_back.sol", sol + "End\n");
  const std::string cube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";
  const auto r = run_vardo(kReadOnly + "-in " + cube + " -met-from mf_back -hmax 10 -hgrad 1 -imem 1 -out mf_out.mesh");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  after germs "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("           0 points outside the domain "), std::string::npos) << r.out;
  const auto xyz = section(slurp("mf_out.mesh"), "Vertices", 4);
  const auto met = section(slurp("mf_out.sol"), "SolAtVertices", 6);
  ASSERT_EQ(xyz.size() / 4, 27u);
  ASSERT_EQ(met.size() / 6, 27u);
  for (std::size_t v = 0; v < 27; ++v) {
    const double h = size(&xyz[4 * v]);
    // Isotropic: m11 = m22 = m33 = 1/h^2, no off-diagonal part.
    for (int d : {0, 2, 5}) EXPECT_NEAR(met[6 * v + std::size_t(d)] * h * h, 1.0, 1e-6) << v;
    for (int d : {1, 3, 4}) EXPECT_NEAR(met[6 * v + std::size_t(d)] * h * h, 0.0, 1e-6) << v;
  }
}

namespace {

// The mesh of `name` read with the reading's loops on `threads` threads.
std::unique_ptr<msh> read_on(const std::string& name, int threads) {
  Parser o{};
  vardoa_IniParser(&o);
  o.in = static_cast<char*>(std::malloc(name.size() + 1));
  std::strcpy(o.in, name.c_str());
  o.verbosity = 0;
  o.useTetRef = 1;
  auto m = std::make_unique<msh>();
  MeshSizing sz;
  // (one unit holds the cube under the sanitizers, whose shadow memory of 200 units costs seconds)
  sz.imem = vardo_test_sanitized() ? 1 : 200;
  sz.verbosity = 0;
  vardoa_IniMesh(&sz, MeshInputCounts{}, m.get());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vardoa_ReadMesh(&o, m.get(), 0, nullptr, nullptr, threads);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  vardoa_FreeParser(&o);
  return m;
}

}  // namespace

// The reading's loops on several threads give the mesh one thread gives: vertex order,
// tetrahedra, their references and file lines, links; a tetrahedron that repeats a vertex is still
// named in the file's numbering.
TEST(ReadMesh, ThreadsReadTheSameMesh) {
  fixtures::TetMesh c = fixtures::cube(20, true);
  ASSERT_GE(c.ne, 40000);
  // Tetrahedra in an order of no geometric meaning, so that the renumbering moves them.
  for (int e = 0; 2 * e < c.ne; e += 3)
    for (int k = 0; k < 4; ++k) std::swap(c.intmat[4 * e + k], c.intmat[4 * (c.ne - 1 - e) + k]);
  for (int e = 0; e < c.ne; ++e) c.coltet[e] = 1 + e % 3;
  write("threads_cube.mesh", mesh_text(c));
  const auto one = read_on("threads_cube", 1), many = read_on("threads_cube", 4);
  ASSERT_EQ(many->npoin, one->npoin);
  ASSERT_EQ(many->nelem, one->nelem);
  ASSERT_EQ(many->nface, one->nface);
  const std::size_t np = std::size_t(one->npoin), ne = std::size_t(one->nelem);
  EXPECT_TRUE(std::equal(one->coord, one->coord + 3 * np, many->coord));
  EXPECT_TRUE(std::equal(one->lpoin, one->lpoin + np, many->lpoin));
  EXPECT_TRUE(std::equal(one->intmat, one->intmat + 4 * ne, many->intmat));
  EXPECT_TRUE(std::equal(one->esuel, one->esuel + 4 * ne, many->esuel));
  EXPECT_TRUE(std::equal(one->coltet, one->coltet + ne, many->coltet));
  EXPECT_TRUE(std::equal(one->leold, one->leold + ne, many->leold));
  vardoa_FreeMesh(one.get());
  vardoa_FreeMesh(many.get());

  // Tetrahedron 30001 of the file repeats its vertex 7: the split's reading names it.
  c.intmat[4 * 30000 + 2] = c.intmat[4 * 30000 + 3] = 7;
  write("threads_rep.mesh", mesh_text(c));
  const auto r = run_vardo("-in threads_rep.mesh -parallel -npart 2 -nproc 4");
  EXPECT_EQ(r.status, 8) << r.out << r.err;
  EXPECT_NE(r.err.find(" = [" + std::to_string(c.intmat[4 * 30000]) + " " + std::to_string(c.intmat[4 * 30000 + 1]) +
                       " 7 7 ] REPEATS VERTEX 7 \n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("  ## ERROR: VARDO.A: TETRAHEDRON 30001 = ["), std::string::npos) << r.err;
}
