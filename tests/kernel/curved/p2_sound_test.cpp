// The curved road's checks give no result they cannot stand for: a quadratic triangle with a
// Jacobian control coefficient that is zero (a flat curved triangle, or a corner where the two
// edge tangents line up) is invalid, and a curved run that fails its checks leaves no curved file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/curved/p2_validity.hpp"

namespace {

// One quadratic triangle of the plane: its three vertices, then the nodes of edges (1,2), (2,3),
// (3,1).
struct P2Tri {
  const char* what;
  std::array<double, 12> xy;
  bool valid;
};

// The straight right triangle (0,0), (1,0), (0,1) scaled by s, with the node of edge (1,2) at m.
P2Tri right(const char* what, double s, double mx, double my, bool valid) {
  return {what, {0, 0, s, 0, 0, s, s * mx, s * my, 0.5 * s, 0.5 * s, 0, 0.5 * s}, valid};
}

// The verdicts of the mesh report and of the single-element check (plain and refined).
void expect_verdict(const P2Tri& c) {
  SCOPED_TRACE(c.what);
  std::vector<double> xyz;
  for (int i = 0; i < 6; ++i) xyz.insert(xyz.end(), {c.xy[std::size_t(2 * i)], c.xy[std::size_t(2 * i + 1)], 0.0});
  const std::vector<int> tri = {1, 2, 3}, ho = {4, 5, 6};
  int ninv = -1;
  capture::output_of([&] { ninv = am_p2trivalidity_(1, {xyz.data(), 3}, {tri.data(), 3}, {ho.data(), 3}); });
  EXPECT_EQ(ninv, c.valid ? 0 : 1);
  for (const int16_t flag : {int16_t(0), int16_t(1)}) {
    int verdict = -1;
    am_checkval_p2tri_(xyz.data(), tri.data(), ho.data(), flag, verdict);
    EXPECT_EQ(verdict, c.valid ? 0 : 1) << "flag " << flag;
  }
}

}  // namespace

TEST(SoundResults, QuadraticTrianglesWithAZeroControlCoefficientAreInvalid) {
  for (const P2Tri& c : {
           right("straight", 1.0, 0.5, 0.0, true),
           right("straight and tiny", 1e-6, 0.5, 0.0, true),
           right("bent a little", 1.0, 0.5, 0.1, true),
           // the node of edge (1,2) at (1/4, 1/10): at vertex 1 the tangents of edges (1,2) and
           // (1,3) line up, the corner coefficient is zero
           right("a zero corner", 1.0, 0.25, 0.1, false),
           right("a zero corner, tiny", 1e-6, 0.25, 0.1, false),
           right("a negative corner", 1.0, 0.2, 0.1, false),
           // three collinear vertices, nodes at the midpoints: every coefficient zero
           P2Tri{"flat", {0, 0, 1, 0, 0.5, 0, 0.5, 0, 0.75, 0, 0.25, 0}, false},
       })
    expect_verdict(c);
}

// The element verdict from the coefficients: a zero corner coefficient is a zero Jacobian at the
// vertex (invalid, refined or not); a zero edge coefficient beside positive corners keeps the
// Jacobian positive along the edge (valid).
TEST(SoundResults, AZeroCornerCoefficientIsInvalidAZeroEdgeOneIsNot) {
  std::vector<double> coef(6, 1.0);
  double work[3];
  coef[std::size_t(posTri(2, 1, 1, 0))] = 0.0;
  for (const int16_t flag : {int16_t(0), int16_t(1)}) EXPECT_EQ(CheckTriangleValidity(2, coef.data(), work, flag), 0);
  coef.assign(6, 1.0);
  coef[std::size_t(posTri(2, 2, 0, 0))] = 0.0;
  for (const int16_t flag : {int16_t(0), int16_t(1)}) EXPECT_EQ(CheckTriangleValidity(2, coef.data(), work, flag), 1);
}

// A curved run that ends with the topology code leaves neither "cunit.meshb" nor "cunit.solb" (nor
// the output mesh): the unit square with a flat triangle along its lower side on a surface kept as
// it is, so that the curved road keeps it.
TEST(SoundResults, AFailedCurvedRunLeavesNoCurvedFile) {
  readers::InDir dir("sound_curved");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream f("sq.mesh");
    f << "MeshVersionFormatted 2\nDimension 2\nVertices\n5\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n0.5 0 1\n"
      << "Triangles\n4\n1 5 4 1\n5 2 3 1\n5 3 4 1\n1 2 5 2\nEnd\n";
    std::ofstream m("sq.sol");
    m << "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n5\n1 3\n";
    for (int i = 0; i < 5; ++i) m << "4 0 4\n";
    m << "End\n";
  }
  const auto r = fixtures::run_vardo("-in sq -met sq -pk 2 -keep-surf-ids 2 -out sq.o");
  EXPECT_EQ(r.status, 8) << r.out;
  for (const char* f : {"cunit.meshb", "cunit.solb", "sq.o.meshb", "sq.o.solb", "sq.o.mesh", "sq.o.sol"})
    EXPECT_TRUE(readers::slurp(f).empty()) << f << " left by a failed run";
  // without the flat triangle the run writes both curved files
  {
    std::ofstream f("ok.mesh");
    f << "MeshVersionFormatted 2\nDimension 2\nVertices\n5\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n0.5 0 1\n"
      << "Triangles\n3\n1 5 4 1\n5 2 3 1\n5 3 4 1\nEnd\n";
  }
  std::ofstream("ok.sol") << readers::slurp("sq.sol");
  const auto ok = fixtures::run_vardo("-in ok -met ok -pk 2 -out ok.o");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_FALSE(readers::slurp("cunit.meshb").empty() || readers::slurp("cunit.solb").empty());
}
