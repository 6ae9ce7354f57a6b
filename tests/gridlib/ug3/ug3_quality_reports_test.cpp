/*
 * Checks the individual reports for angles, edges, volumes, quality and neighbour volume ratios,
 * both in their printed lines and in the statistics they share. The statistics live outside the
 * calls: mode 1 adds to them, mode 2 prints and resets them, and mode 3 does all of it at once.
 * Tests therefore begin from a reset or follow the gathering with a printing call. The ratio tests
 * first build a face map or a neighbour table, feed it to the report and free it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gridlib/ug3/ug3_qualtest.hpp"

using fixtures::VolumeGrid;

namespace {

// One report over elements [first, first + n) of every kind given (tetrahedra or hexahedra here).
using QualityReport = std::function<void(int mode, int first, int n, const VolumeGrid& g, int* bits)>;

// Shifting the rows by 4 * first and the marks by first makes the report's element 1 the grid's
// element first + 1. With first = 84 the report's elements 1, 2, ... are 85, 86, ... of the grid,
// and their marks land in the matching places of the full array.
void report_tet_angles(int mode, int first, int n, const VolumeGrid& g, int* bits) {
  ug3_write_angchk(1, n, 0, 0, 0, mode, 100.0, 120.0, g.iniel.data() + 4 * first, nullptr, nullptr, nullptr,
                   bits ? bits + first : nullptr, nullptr, nullptr, nullptr, g.x.data());
}
void report_tet_edges(int mode, int first, int n, const VolumeGrid& g, int* bits) {
  // The limit of 0.9 is chosen large so that the test grid has edges below it; the chunk test
  // requires some marks from each report.
  ug3_write_dxchk(1, n, 0, 0, 0, mode, 0.9, g.iniel.data() + 4 * first, nullptr, nullptr, nullptr,
                  bits ? bits + first : nullptr, nullptr, nullptr, nullptr, g.x.data());
}
void report_tet_volumes(int mode, int first, int n, const VolumeGrid& g, int* bits) {
  ug3_write_volchk(1, n, 0, 0, 0, mode, 0.5, g.iniel.data() + 4 * first, nullptr, nullptr, nullptr,
                   bits ? bits + first : nullptr, nullptr, nullptr, nullptr, g.x.data());
}
void report_tet_quality(int mode, int first, int n, const VolumeGrid& g, int* bits) {
  // The 0 after the message switch asks for quality without the layer scaling, and 0.7 and 0.5 are
  // the two quality limits.
  ug3_write_qvlrchk(1, 0, n, 0, 0, 0, 0.7, 0.5, mode, g.iniel.data() + 4 * first, nullptr, nullptr, nullptr,
                    bits ? bits + first : nullptr, nullptr, nullptr, nullptr, g.x.data());
}

// Tells whether all four kinds are back at their starting values, which is how the tests see that
// a report has cleaned up after printing.
bool quality_stats_at_start() {
  const Ug3QualityStats& s = ug3_quality_stats();
  // A freshly constructed object supplies the starting minimum angle, so that value is not
  // repeated here.
  const Ug3QualityStats start;
  for (int k = 0; k < 4; ++k) {
    if (s.ang[k].min != start.ang[k].min || s.ang[k].max != 0 || s.ang[k].sum != 0 || s.ang[k].n_qmax ||
        s.ang[k].n_qmax2)
      return false;
    if (s.n_dxmin[k] || s.vol[k].min != 0 || s.vol[k].sum != 0 || s.vol[k].n_bad) return false;
    // The minimum starts at 1 and the maximum at 0, the far ends of the quality range, so the
    // first element replaces them.
    if (s.q[k].min != 1 || s.q[k].max != 0 || s.q[k].sum != 0 || s.q[k].n_qmin || s.q[k].n_qmin2) return false;
  }
  return true;
}

// Returns a copy, which stays valid when the live message list is cleared or grows.
std::vector<std::string> report_lines_now() { return uglines::messages(); }

}  // namespace

// All dihedral angles of a regular tetrahedron are arccos(1/3) = 70.53 degrees, so minimum,
// maximum and average agree up to the digits printed.
TEST(Ug3QualityReports, RegularTetrahedronAngles) {
  ug3_quality_stats_reset();
  VolumeGrid t = fixtures::regular_tet();
  uglines::Capture capture;
  // Mode 3 gathers and prints; the null mark arrays show that marking is optional.
  ug3_write_angchk(1, 1, 0, 0, 0, 3, 160.0, 179.9, t.iniel.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, t.x.data());
  const std::vector<std::string> want = {"",
                                         "UG3      : DIHEDRAL ANGLE CHECK",
                                         "",
                                         "UG3      : No. Tet Elems     =         1",
                                         "UG3      : Min, Max Ang      =     70.53     70.53",
                                         "UG3      : Average Angle     =      70.5",
                                         "UG3      : No. Angle>160.0   =         0",
                                         "UG3      : No. Angle>179.9   =         0"};
  // The whole output is compared, blank lines and padding included, so any change of format shows
  // up here.
  EXPECT_EQ(report_lines_now(), want);
  EXPECT_TRUE(quality_stats_at_start());
  // mmsg 0 prints nothing but still resets
  uglines::messages().clear();
  ug3_write_angchk(0, 1, 0, 0, 0, 3, 160.0, 179.9, t.iniel.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, t.x.data());
  EXPECT_TRUE(uglines::messages().empty());
  EXPECT_TRUE(quality_stats_at_start());
}

// Splitting the elements over several gathering calls must give the same lines and marks as one
// call over all of them.
TEST(Ug3QualityReports, ChunksGatheredThenPrintedMatchOneCall) {
  VolumeGrid g = fixtures::cube_six(3, 0.3);
  // The offset of 3 makes the chunks unequal: 162 elements, for example, would split into 84 and
  // 78, so a mix-up of the two sizes would not go unnoticed.
  const int half = g.nelem / 2 + 3;
  struct Case {
    const char* what;
    QualityReport report;
  };
  const std::vector<Case> cases = {{"angles", report_tet_angles},
                                   {"short edges", report_tet_edges},
                                   {"volumes", report_tet_volumes},
                                   {"quality without rescaling", report_tet_quality}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ug3_quality_stats_reset();
    std::vector<int> bits1(g.nelem + 1, 0), bits2(g.nelem + 1, 0);
    uglines::Capture capture;
    // The reference run: gather, print and reset in one call over all elements.
    c.report(3, 0, g.nelem, g, bits1.data());
    const std::vector<std::string> whole = report_lines_now();
    uglines::messages().clear();
    // Mode 1 adds the chunk to the statistics and sets its marks without printing, which the check
    // after the second chunk confirms.
    c.report(1, 0, half, g, bits2.data());
    c.report(1, half, g.nelem - half, g, bits2.data());
    EXPECT_TRUE(uglines::messages().empty());
    // Mode 2 prints from what was gathered and needs no mark array, hence the null.
    c.report(2, 0, g.nelem, g, nullptr);
    std::vector<std::string> chunked = report_lines_now();
    EXPECT_FALSE(whole.empty());
    if (c.report.target<void (*)(int, int, int, const VolumeGrid&, int*)>() &&
        *c.report.target<void (*)(int, int, int, const VolumeGrid&, int*)>() == report_tet_quality) {
      // the printed maximum is that of the last chunk: compare the other lines
      for (auto* v : {&chunked, const_cast<std::vector<std::string>*>(&whole)})
        for (auto& l : *v)
          if (l.rfind("UG3      : Min, Max Q", 0) == 0) l = l.substr(0, 40);
    }
    EXPECT_EQ(chunked, whole);
    // An element's marks depend on the element alone, not on the chunk that held it.
    EXPECT_EQ(bits1, bits2);
    int marked = 0;
    for (int b : bits1) marked += b != 0;
    // Guards against two runs that agree only because nothing was marked.
    EXPECT_GT(marked, 0);
    EXPECT_TRUE(quality_stats_at_start());
    for (const auto& l : whole) EXPECT_EQ(l.find("nan"), std::string::npos) << l;
  }
}

// Follows the statistics by kind through gathering, printing and silent resetting, then looks at
// which bits a bad element collects.
TEST(Ug3QualityReports, KindsAndBits) {
  // a grid of hexahedra fills only the hexahedron statistics and lines
  VolumeGrid h = fixtures::block_grid(8, 2);
  ug3_quality_stats_reset();
  // Kinds with a count of 0 get null rows, and the gathered values stay in place for the checks
  // below.
  ug3_write_angchk(1, 0, 0, 0, h.nelemc8, 1, 160.0, 179.9, nullptr, nullptr, nullptr, h.inielc8.data(), nullptr,
                   nullptr, nullptr, nullptr, h.x.data());
  ug3_write_volchk(1, 0, 0, 0, h.nelemc8, 1, 1e-12, nullptr, nullptr, nullptr, h.inielc8.data(), nullptr, nullptr,
                   nullptr, nullptr, h.x.data());
  const Ug3QualityStats& s = ug3_quality_stats();
  // Kinds 0 to 2 have no elements here and must still hold their starting values, such as a
  // minimum angle of 180.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s.ang[k].min, 180.0);
    EXPECT_EQ(s.ang[k].sum, 0.0);
    EXPECT_EQ(s.vol[k].min, 0.0);
  }
  // The elements are unit cubes: right angles throughout, volume 1 each and 8 in total for the
  // eight of them.
  EXPECT_NEAR(s.ang[3].min, 90.0, 1e-9);
  EXPECT_NEAR(s.vol[3].min, 1.0, 1e-12);
  EXPECT_NEAR(s.vol[3].sum, 8.0, 1e-12);
  {
    uglines::Capture capture;
    // Prints the volumes gathered above and resets them; the angles remain pending.
    ug3_write_volchk(1, 0, 0, 0, h.nelemc8, 2, 1e-12, nullptr, nullptr, nullptr, h.inielc8.data(), nullptr,
                     nullptr, nullptr, nullptr, h.x.data());
    EXPECT_TRUE(ug3qual::has_line("UG3      : No. Hex Elems     =         8"));
    EXPECT_TRUE(ug3qual::has_line("UG3      : Total-Hex-Vol     =         8"));
    EXPECT_TRUE(ug3qual::has_line("UG3      : Total-Volume      =         8"));
    EXPECT_TRUE(ug3qual::has_line("UG3      : No. Vol<TOL       =         0"));
    // Kinds without elements must not get lines of their own, not even with a count of 0.
    EXPECT_EQ(ug3qual::printed().find("Tet"), std::string::npos);
    EXPECT_EQ(ug3qual::printed().find("Prism"), std::string::npos);
  }
  // With messages off, the printing mode serves only to clear the angle statistics; without this
  // call the next check would find them still filled.
  ug3_write_angchk(0, 0, 0, 0, h.nelemc8, 2, 160.0, 179.9, nullptr, nullptr, nullptr, h.inielc8.data(), nullptr,
                   nullptr, nullptr, nullptr, h.x.data());
  EXPECT_TRUE(quality_stats_at_start());
  // no short edge: the edge report prints nothing
  {
    uglines::Capture capture;
    ug3_write_dxchk(1, 0, 0, 0, h.nelemc8, 3, 1e-12, nullptr, nullptr, nullptr, h.inielc8.data(), nullptr, nullptr,
                    nullptr, nullptr, h.x.data());
    EXPECT_TRUE(uglines::messages().empty());
    // The limit of 1.5 is above the unit edge length, so all edges are short, yet each hexahedron
    // counts once: 8, not the number of edges.
    ug3_write_dxchk(1, 0, 0, 0, h.nelemc8, 3, 1.5, nullptr, nullptr, nullptr, h.inielc8.data(), nullptr, nullptr,
                    nullptr, nullptr, h.x.data());
    EXPECT_TRUE(ug3qual::has_line("UG3      : No. Hex DX<Tol    =         8"));
  }
  // elements failing both quality limits and the volume test: bits 4 and 8
  VolumeGrid m = fixtures::sliver_tet(1e-4);
  VolumeGrid p = fixtures::unit_prism(1e-4);
  std::vector<int> tbits(2, 0), pbits(2, 0);
  {
    uglines::Capture capture;
    ug3_write_qvlrchk(1, 1, 1, 0, 1, 0, 0.1, 0.01, 3, m.iniel.data(), nullptr, p.inielc6.data(), nullptr,
                      tbits.data(), nullptr, nullptr, nullptr, m.x.data());
    // The same mark array as in the quality report is passed again, so the volume bit joins the
    // bit already there instead of replacing it.
    ug3_write_volchk(1, 1, 0, 0, 0, 3, 0.01, m.iniel.data(), nullptr, nullptr, nullptr, tbits.data(), nullptr,
                     nullptr, nullptr, m.x.data());
    EXPECT_TRUE(ug3qual::has_line("           Note that c,Vol,L include scaling for BL-aspect=ratio"));
    // the thin prism keeps its weighted quality: no bit
    ug3_write_qvlrchk(1, 1, 0, 0, 1, 0, 0.1, 0.01, 3, nullptr, nullptr, p.inielc6.data(), nullptr, nullptr, nullptr,
                      pbits.data(), nullptr, p.x.data());
  }
  // 12 is 4 for quality plus 8 for volume.
  EXPECT_EQ(tbits[1], 12);
  EXPECT_EQ(pbits[1], 0);
}

// Covers the two ways of finding neighbours, the face map and the tetrahedron neighbour table, and
// how each marks a pair of very different volumes.
TEST(Ug3QualityReports, VolumeRatios) {
  // faces all on the boundary: no pair, averages of 0
  VolumeGrid one = fixtures::unit_tet();
  one.tet_boundary();
  int ntface = 0, nqface = 0;
  int *tface = nullptr, *qface = nullptr;
  ASSERT_EQ(ug3_face_map(one.nbface, 0, 1, 0, 0, 0, 0, &ntface, &nqface, nullptr, one.inibf.data(), nullptr,
                         one.iniel.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &tface, &qface),
            0);
  // Volumes are indexed from 1 like the elements; entry 0 is padding.
  std::vector<double> vol = {0.0, 1.0};
  {
    uglines::Capture capture;
    ug3_write_volrchk(1, 1, 0, 0, ntface, nqface, 0.1, 0.01, tface, qface, nullptr, nullptr, nullptr, nullptr,
                      vol.data());
    EXPECT_TRUE(ug3qual::has_line("UG3      : VOL NEIGHBOR RATIO CHECK"));
    // With no pair to average, the report must print 0 and not the result of a division by zero.
    EXPECT_TRUE(ug3qual::has_line("UG3      : Average Vol Ratio =         0"));
    EXPECT_TRUE(ug3qual::has_line("UG3      : No. VR<       0.1 =         0"));
  }
  // The second face map below writes to the same variables, so the first result is freed and the
  // pointers cleared beforehand.
  ug_free(tface);
  ug_free(qface);
  tface = qface = nullptr;
  // a prism on a hexahedron's face? here: two hexahedra of volumes 1 and 0.001 on a shared quad
  VolumeGrid g = fixtures::unit_hex(1.0);
  // The new nodes 9 to 12 sit above nodes 5 to 8, at height 1.001 over a top face at 1, which
  // gives the second hexahedron a thickness of 0.001.
  for (int i = 5; i <= 8; ++i) g.add_node(g.x[3 * i], g.x[3 * i + 1], 1.001);
  fixtures::add_hex(g, 5, 6, 7, 8, 9, 10, 11, 12);
  fixtures::mixed_boundary(g);
  ASSERT_EQ(ug3_face_map(g.nbface, g.nquad, 0, 0, 0, 2, 0, &ntface, &nqface, nullptr, g.inibf.data(),
                         g.iniq.data(), nullptr, nullptr, nullptr, g.inielc8.data(), nullptr, nullptr, &tface, &qface),
            0);
  double* list = nullptr;
  // The volumes come from the library this time, in a list that the caller has to free.
  ASSERT_EQ(ug3_volm(0, 0, 0, 2, nullptr, nullptr, nullptr, g.inielc8.data(), &list, g.x.data()), 0);
  std::vector<int> hbits(3, 0);
  {
    uglines::Capture capture;
    // The ratio is the smaller volume over the larger, 0.001 / 1 = 0.001, and falls below both
    // limits.
    ug3_write_volrchk(1, 0, 0, 0, ntface, nqface, 0.1, 0.01, tface, qface, nullptr, nullptr, nullptr, hbits.data(),
                      list);
    EXPECT_TRUE(ug3qual::has_line("UG3      : Min, Max Vol Ratio=     0.001     0.001"));
    EXPECT_TRUE(ug3qual::has_line("UG3      : No. VR<      0.01 =         1"));
  }
  // Over the faces, both elements of the bad pair get bit 16; entry 0 stays unused.
  EXPECT_EQ(hbits, std::vector<int>({0, 16, 16}));
  ug_free(tface);
  ug_free(qface);
  ug_free(list);
  // over the tetrahedron neighbours, the higher-numbered element alone is marked
  VolumeGrid t = fixtures::two_tetrahedra();
  // The table lists the neighbours of each tetrahedron and is allocated by the call, so it is
  // freed at the end.
  int* ieliel = nullptr;
  ASSERT_EQ(ug3_ieliel2(t.nelem, t.nnode, t.iniel.data(), &ieliel), 0);
  std::vector<double> w = {0.0, 1.0, -1.0};  // neither positive with the other: ratio below 0
  std::vector<int> bits(3, 0);
  {
    uglines::Capture capture;
    ug3_write_volrchk2(1, t.nelem, ieliel, bits.data(), w.data(), 0.1, 0.01);
    EXPECT_TRUE(ug3qual::has_line("UG3      : No. VR<      0.01 =         1"));
    // Two negative volumes take the ratio through another combination of signs; only the absence
    // of NaN is demanded of the output.
    w = {0.0, -1.0, -2.0};
    ug3_write_volrchk2(1, t.nelem, ieliel, bits.data(), w.data(), 0.1, 0.01);
    EXPECT_EQ(ug3qual::printed().find("nan"), std::string::npos);
  }
  // Bit 32 is on element 2 alone, unlike the face version, where both sides of a pair are marked.
  EXPECT_EQ(bits, std::vector<int>({0, 0, 32}));
  ug_free(ieliel);
}
