/*
 * Measures whole meshes, mostly the unit cube cut into six tetrahedra, and checks both the ranges
 * returned and the exact text printed. The tests go through summarise, which fills the option
 * array, runs am_quality_ under output capture and returns arrays, ranges and log in one Summary.
 * Those arrays then feed the histogram routines, so the golden text covers measure and tables
 * together. The range routines are also called directly with made-up values and masks, and the
 * triangle measures are compared with zub_quafacmap_ called triangle by triangle.
 */
#include "kernel/quality/am_mesh0_qual.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/metric_meshes.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/zub_quaface.hpp"
#include "kernel/topo/am_iopt.hpp"

namespace {

using capture::output_of;

// The entries of r follow the argument order of am_quality_. Below, r[0] and r[1] are read as the
// lowest and highest six-fold volume, r[2] and r[3] as the same for the raw tetrahedron quality,
// and r[4] as the lowest area.
struct Summary {
  std::vector<double> vol, qua, hgt, area, quaf;
  double r[8] = {};
  std::string out;
};

// Boundary points of the mesh vertices (none when lpoib is empty).
struct Boundary {
  std::vector<int> lpoib, bconi;
  std::vector<double> bconr;
};

Summary summarise(const fixtures::SmallMesh& m, int verbosity, int icrit = 1, const Boundary& b = {},
                  int fmode = -999) {
  Summary s;
  // One slot more than the elements keeps data() usable when ne is 0; a slot the run does not
  // write keeps its -7.
  s.vol.assign(std::size_t(m.ne + 1), -7);
  s.qua.assign(std::size_t(m.ne + 1), -7);
  s.hgt.assign(std::size_t(m.ne + 1), -7);
  s.area.assign(std::size_t(m.nf + 1), -7);
  s.quaf.assign(std::size_t(m.nf + 1), -7);
  // Every option but the two set below stays at -999. The default fmode is the same -999, so
  // leaving it out equals leaving that option unset.
  std::vector<int> iopt(500, -999);
  at(iopt.data(), Iopt::verbosity) = verbosity;
  at(iopt.data(), Iopt::surface_map_mode) = fmode;
  s.out = output_of([&] {
    // data() of an empty vector need not be null, so a mesh without boundary points passes an
    // explicit null pointer.
    am_quality_(icrit, Vec1<const int>(iopt.data()), m.ne, m.nf, {m.coord.data(), 3}, {m.intmat.data(), 4},
                {m.bface.data(), 4}, Vec1<const int>(b.lpoib.empty() ? nullptr : b.lpoib.data()),
                {b.bconi.data(), 6}, {b.bconr.data(), 5}, {m.met.data(), 6}, Vec1<double>(s.vol.data()), Vec1<double>(s.qua.data()),
                Vec1<double>(s.hgt.data()), Vec1<double>(s.area.data()), Vec1<double>(s.quaf.data()), s.r[0], s.r[1],
                s.r[2], s.r[3], s.r[4], s.r[5], s.r[6], s.r[7]);
  });
  return s;
}

}  // namespace

// The log's tables for the unit cube split into six tetrahedra, in the identity metric: every
// tetrahedron has edges 1, 1, 1, sqrt 2, sqrt 2, sqrt 3 (quality 10 sqrt 10 / (12 sqrt 3)), every
// boundary triangle is right isosceles, and the 19 edges are 12 of length 1, 6 of sqrt 2, one sqrt 3.
TEST(QualityTables, UnitCubeGolden) {
  // Each tetrahedron has six-fold volume 1 and a largest face of area sqrt 2 / 2, hence the height
  // 3 (1/6) / 0.7071 = 0.7071 in the log. The triangles print 4.828427 / 3.464102 = 1.393847.
  const auto m = fixtures::unit_cube6();
  const Summary s = summarise(m, 1);
  std::string out = s.out + output_of([&] {
    histelmqua_(m.ne, Vec1<const double>(s.qua.data()), {m.intmat.data(), 4});
    histfacqua_(m.nf, Vec1<const double>(s.quaf.data()), {m.bface.data(), 4});
    histlenedg_(int(m.edges.size() / 2), {m.coord.data(), 3}, {m.met.data(), 6}, {m.edges.data(), 2}, 1);
  });
  // The average length is (12 + 6 x 1.41421 + 1.73205) / 19 = 1.16933. As sqrt 2 exceeds 1.41, the
  // unit share counts the 12 edges of length 1, 63.16 %, and the other 7 fall in the row up to 2.
  EXPECT_EQ(out,
            "  -- Input mesh quality \n"
            "  Volume  quality [       1.52145154862546       1.52145154862546]\n"
            "  Surface quality [       1.39384685011735       1.39384685011735]\n"
            "          Volume  [       1.00000000000000       1.00000000000000]\n"
            "          Aera    [      0.500000000000000      0.500000000000000]\n"
            "          Height       0.707106781186548\n"
            " \n"
            "   -- Element quality\n"
            "      Maximum         1.52145154862546 Elem.            1\n"
            "      Minimum         1.52145154862546 Elem.            1\n"
            "      Average         1.52145154862546\n"
            "   -- histogram \n"
            "         1  < Q < 2                   6       100.00 %\n"
            "   -- Surface element quality\n"
            "      Maximum         1.39384685011735 Elem.            1\n"
            "      Minimum         1.39384685011735 Elem.            1\n"
            "      Average         1.39384685011735\n"
            "   -- histogram \n"
            "         1  < Q < 2                  12       100.00 %\n"
            "   -- Riemannian Edges length  \n"
            "      Max. R-length         1.73205080756888 Edge            1           8\n"
            "      Min. R-length         1.00000000000000 Edge            1           2\n"
            "      Average length         1.16933327272671\n"
            "   -- Unit length edges \n"
            "      0.71 < L < 1.41             12        63.16 %\n"
            "   -- histogram \n"
            "      0.90 < L < 1.11             12        63.16 %\n"
            "      1.41 < L < 2.00              7        36.84 %\n"
            "   -- Euclidean Edges length  \n"
            "      Max. E-length         1.73205080756888 Edge            1           8\n"
            "      Min. E-length         1.00000000000000 Edge            1           2\n");
}

TEST(QualitySummary, RangesWarningsAndVerbosity) {
  auto m = fixtures::unit_cube6();
  Summary s = summarise(m, 1);
  EXPECT_EQ(s.r[0], 1.0);  // six-volume range
  EXPECT_EQ(s.r[1], 1.0);
  // Returned raw; the log shows it times 0.0481125, which is 1.52145.
  EXPECT_NEAR(s.r[2], 31.622776601683793, 1e-12);
  EXPECT_EQ(s.r[4], 0.5);  // area range

  // One inverted tetrahedron: one warning, the quality maximum is the invalid value.
  std::swap(m.intmat[0], m.intmat[1]);
  // Entries 4 and 5 belong to the second tetrahedron, so two are inverted by now, and the text
  // expected below still holds the warning once.
  std::swap(m.intmat[4], m.intmat[5]);
  s = summarise(m, 0);
  EXPECT_EQ(s.out,
            "   ## WARNING: AM_QUALITY: MESH COMES WITH NON-UNIQUE VOLUME ELEMENT \n"
            "   MESH DATA BASE MAY BE FALSE ! \n");
  EXPECT_EQ(s.r[3], kQualInvalid);
  EXPECT_EQ(s.r[0], -1.0);
  s = summarise(m, 1);
  // The printed scale applies to the invalid value too: about 1.00000002e30 x 0.0481125 =
  // 4.81125e28.
  EXPECT_NE(s.out.find("  Volume  quality [       1.52145154862546   4.81125231564404e+28]"), std::string::npos);

  // A mesh without tetrahedra: lines 1, 3 and 5 and the blank line; tetrahedron ranges untouched
  // by the measure but reported empty.
  auto surf = fixtures::unit_cube6();
  // The connectivity keeps its six tetrahedra; the count alone makes this a surface mesh.
  surf.ne = 0;
  s = summarise(surf, 1);
  EXPECT_EQ(s.out,
            "  -- Input mesh quality \n"
            "  Surface quality [       1.39384685011735       1.39384685011735]\n"
            "          Aera    [      0.500000000000000      0.500000000000000]\n"
            " \n");
  s = summarise(surf, 1, 2);
  EXPECT_EQ(s.out.rfind("   Mesh quality \n   Surface quality [", 0), 0u);
}

TEST(QualitySummary, SilentRanges) {
  const auto m = fixtures::unit_cube6();
  std::vector<int> mask(7, 1);
  // Each input has its own constant, so a range filled from the wrong array shows. The slot 0 is
  // skipped by passing data() + 1, which makes the vector index equal to the element number.
  std::vector<double> a(7, 1.0), b(7, 2.0), c(7, 3.0), area(13, 0.5), quaf(13, 4.0);
  double r[9];
  // Every tetrahedron masked: empty ranges, triangle quality reported as ideal.
  am_prtqua_(m.ne, m.nf, {m.intmat.data(), 4}, {m.bface.data(), 4}, 1, Vec1<const int>(mask.data() + 1),
             Vec1<const double>(a.data() + 1), Vec1<const double>(b.data() + 1), Vec1<const double>(c.data() + 1),
             r[0], r[1], r[2], r[3], r[4], Vec1<const double>(area.data() + 1), Vec1<const double>(quaf.data() + 1),
             r[5], r[6], r[7], r[8]);
  // An empty range reads as a low end above its high end: the huge invalid value against -1.
  EXPECT_EQ(r[0], kQualInvalid);
  EXPECT_EQ(r[1], -1.0);
  EXPECT_EQ(r[7], 3.464101615137755);
  EXPECT_EQ(r[8], 3.464101615137755);
  // Unmasked, with a triangle of quality -0.5 then one of -0.2: one report, for the first.
  quaf[3] = -0.5;
  quaf[5] = -0.2;
  const std::string out = output_of([&] {
    // With 0 where the call above passes 1, the mask is still all ones but no longer excludes
    // anything.
    am_prtqua_(m.ne, m.nf, {m.intmat.data(), 4}, {m.bface.data(), 4}, 0, Vec1<const int>(mask.data() + 1),
               Vec1<const double>(a.data() + 1), Vec1<const double>(b.data() + 1), Vec1<const double>(c.data() + 1),
               r[0], r[1], r[2], r[3], r[4], Vec1<const double>(area.data() + 1), Vec1<const double>(quaf.data() + 1),
               r[5], r[6], r[7], r[8]);
  });
  EXPECT_EQ(out, "   *** wrong quality faces            3     -0.500000000000000\n");
  EXPECT_EQ(r[0], 1.0);
  EXPECT_EQ(r[3], 2.0);
  EXPECT_EQ(r[7], -0.5);
  EXPECT_EQ(r[8], 4.0);

  int kmin = 0;
  // The mask takes out tetrahedron 6, so the highest volume is 5 and not 6. Tetrahedra 3 and 4 tie
  // for the lowest, and kmin names the first of them.
  std::vector<double> vol = {3, 2, 1, 1, 5, 6};
  mask.assign(6, 0);
  mask[5] = 1;
  const std::string out2 = output_of([&] {
    am_prtvol_(m.ne, m.nf, {m.intmat.data(), 4}, {m.bface.data(), 4}, 1, Vec1<const int>(mask.data()),
               Vec1<const double>(vol.data()), r[0], r[1], kmin, Vec1<const double>(area.data() + 1), r[2], r[3]);
  });
  EXPECT_EQ(kmin, 3);
  EXPECT_EQ(r[1], 5.0);
  EXPECT_NE(out2.find("            1 Constrained Tets.  \n"), std::string::npos);
  EXPECT_NE(out2.find(" Points =            1           3           8           4\n"), std::string::npos);
}

// The triangle qualities are measured in the surface maps in the mode of iopt(58): with every vertex
// a surface point whose normal is not its triangles' normal, an anisotropic metric gives other
// qualities in mode 1 than in mode 0. Without boundary points both modes use the metrics as stored.
TEST(QualitySummary, TriangleQualitiesInTheSurfaceMaps) {
  auto m = fixtures::unit_cube6();
  for (int v = 0; v < m.np; ++v) {
    const double stored[6] = {1, 0.2, 0, 4, 0.1, 9};
    std::copy(stored, stored + 6, m.met.begin() + 6 * v);
  }
  Boundary b;
  for (int v = 1; v <= m.np; ++v) {
    const double* p = &m.coord[3 * std::size_t(v - 1)];
    // The direction from the cube's centre serves as normal: at the corner (0,0,0) it is (-0.577,
    // -0.577, -0.577), parallel to no face normal.
    const double d[3] = {p[0] - 0.5, p[1] - 0.5, p[2] - 0.5};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    b.lpoib.push_back(v);
    b.bconi.insert(b.bconi.end(), {v, 0, 0, 2, 1, 0});
    b.bconr.insert(b.bconr.end(), {0, 0, d[0] / r, d[1] / r, d[2] / r});
  }
  const Summary flat = summarise(m, 0, 1, b, 0), mapped = summarise(m, 0, 1, b, 1), none = summarise(m, 0, 1, {}, 1);
  int differ = 0;
  for (int f = 1; f <= m.nf; ++f) {
    // Equality is exact because the summary must store what the kernel returns for the same
    // triangle and mode.
    for (int mode : {0, 1}) {
      double area = 0, qua = 0, nor[3];
      int ierr = -1;
      zub_quafacmap_(mode, &m.bface[4 * std::size_t(f - 1)], {m.coord.data(), 3}, Vec1<const int>(b.lpoib.data()),
                     {b.bconi.data(), 6}, {b.bconr.data(), 5}, {m.met.data(), 6}, area, qua, nor, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ((mode == 1 ? mapped : flat).quaf[std::size_t(f - 1)], qua) << f;
      EXPECT_EQ((mode == 1 ? mapped : flat).area[std::size_t(f - 1)], area) << f;
    }
    EXPECT_EQ(none.quaf[std::size_t(f - 1)], flat.quaf[std::size_t(f - 1)]) << f;
    differ += std::fabs(mapped.quaf[std::size_t(f - 1)] - flat.quaf[std::size_t(f - 1)]) > 1e-6;
  }
  // Guards against an empty proof: if both modes gave the same numbers, the comparisons above
  // would hold whatever mode was used.
  EXPECT_GT(differ, 0);
}
