#include "kernel/quality/am_qual.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/metric_meshes.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/fatal.hpp"

namespace {

using capture::fatal_code;
using capture::output_of;

struct View {
  fixtures::SmallMesh m;
  Cols<const double> coord() const { return {m.coord.data(), 3}; }
  Cols<const double> met() const { return {m.met.data(), 6}; }
  Cols<const int> tets() const { return {m.intmat.data(), 4}; }
  Cols<const int> tris() const { return {m.bface.data(), 4}; }
};

// Two tetrahedra: a flat-ish one (small height) then an inverted one, and the reverse order.
fixtures::SmallMesh two_tets(bool inverted_first) {
  fixtures::SmallMesh m;
  m.np = 6;
  m.coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3, 0.3, 0.01, 0, 0, 1, 0, 0, 0};
  m.met.assign(36, 0.0);
  for (int i = 0; i < 6; ++i) m.met[6 * i] = m.met[6 * i + 3] = m.met[6 * i + 5] = 1;
  const std::vector<int> thin = {1, 2, 3, 4}, bad = {2, 1, 3, 5};
  m.intmat = inverted_first ? bad : thin;
  const auto& second = inverted_first ? thin : bad;
  m.intmat.insert(m.intmat.end(), second.begin(), second.end());
  m.ne = 2;
  return m;
}

}  // namespace

TEST(ElementQuality, RangeFlagsAndDeletedElements) {
  for (bool inv_first : {false, true}) {
    const View v{two_tets(inv_first)};
    std::vector<double> vol(3, -7), qua(3, -7), hgt(3, -7);
    int flag = -1;
    qualtet_(1, 2, v.tets(), v.coord(), v.met(), Vec1<double>(vol.data()), Vec1<double>(qua.data()),
             Vec1<double>(hgt.data()), flag, 1, 0.01);
    EXPECT_EQ(flag, inv_first ? 2 : 1) << "the last flagged tetrahedron decides";
    const int bad = inv_first ? 1 : 2, thin = 3 - bad;
    EXPECT_EQ(qua[bad - 1], kQualInvalid);
    EXPECT_EQ(hgt[bad - 1], -7) << "h2 unwritten for an inverted tetrahedron";
    EXPECT_LT(vol[bad - 1], 0);
    EXPECT_NEAR(hgt[thin - 1], 1e-4, 1e-9);
    // A height target of -1 never triggers.
    qualtet_(thin, thin, v.tets(), v.coord(), v.met(), Vec1<double>(vol.data()), Vec1<double>(qua.data()),
             Vec1<double>(hgt.data()), flag, 1, -1.0);
    EXPECT_EQ(flag, 0);
    // The per-tetrahedron flags of the swap form.
    std::vector<int> flags(2, -1);
    qualtetswap_(1, 2, v.tets(), v.coord(), v.met(), Vec1<double>(vol.data()), Vec1<double>(qua.data()),
                 Vec1<double>(hgt.data()), Vec1<int>(flags.data()), 1, 0.01);
    EXPECT_EQ(flags[bad - 1], 1);
    EXPECT_EQ(flags[thin - 1], 2);
  }
  // A deleted tetrahedron keeps its entries; an empty range writes nothing and clears the flag.
  View v{two_tets(false)};
  v.m.intmat[0] = -1;
  std::vector<double> vol(2, -7), qua(2, -7), hgt(2, -7);
  int flag = -1;
  qualtet_(1, 1, v.tets(), v.coord(), v.met(), Vec1<double>(vol.data()), Vec1<double>(qua.data()),
           Vec1<double>(hgt.data()), flag, 1, 1.0);
  EXPECT_EQ(vol[0], -7);
  EXPECT_EQ(qua[0], -7);
  EXPECT_EQ(flag, 0);
  flag = -1;
  qualtet_(2, 1, v.tets(), v.coord(), v.met(), Vec1<double>(vol.data()), Vec1<double>(qua.data()),
           Vec1<double>(hgt.data()), flag, 1, 1.0);
  EXPECT_EQ(flag, 0);
}

TEST(ElementQuality, DegenerateMetricsAndCriteria) {
  View v{fixtures::regular_tet()};
  double vol, qua, hgt = -7;
  int flag = -1;
  // Averaged metric with a zero determinant: invalid quality, but not the volume flag.
  for (int i = 0; i < 4; ++i) v.m.met[6 * i + 5] = 0;
  qualtet0_(1, 2, 3, 4, v.coord(), v.met(), vol, qua, hgt, flag, 1, -1.0);
  EXPECT_EQ(qua, kQualInvalid);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(hgt, 2.0 / 3.0, 1e-12);
  // A NaN in a metric never comes out as a quality that looks valid.
  v.m.met[0] = NAN;
  qualtet0_(1, 2, 3, 4, v.coord(), v.met(), vol, qua, hgt, flag, 1, -1.0);
  EXPECT_EQ(qua, kQualInvalid);
  // The dihedral criterion rates an inverted tetrahedron 1.
  qualtet0_(2, 1, 3, 4, v.coord(), v.met(), vol, qua, hgt, flag, 2, -1.0);
  EXPECT_EQ(qua, 1.0);
  // The dihedral criterion sees the angle at the edge between vertices 1 and 4.
  std::vector<double> c = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.2, 0.2, 0.05};
  Cols<const double> cc(c.data(), 3);
  qualtet0_(1, 2, 3, 4, cc, v.met(), vol, qua, hgt, flag, 2, -1.0);
  EXPECT_GT(qua, 0.9);

  // Undefined criteria end the run.
  std::vector<double> a(1), b(1), h(1);
  std::vector<int> fl(1);
  std::string out = output_of([&] {
    EXPECT_EQ(fatal_code([&] {
                qualtet_(1, 1, v.tets(), v.coord(), v.met(), Vec1<double>(a.data()), Vec1<double>(b.data()),
                         Vec1<double>(h.data()), flag, 3, -1);
              }),
              13);
    EXPECT_EQ(fatal_code([&] {
                qualtetswap_(1, 1, v.tets(), v.coord(), v.met(), Vec1<double>(a.data()), Vec1<double>(b.data()),
                             Vec1<double>(h.data()), Vec1<int>(fl.data()), 2, -1);
              }),
              13);
    double ar, q;
    EXPECT_EQ(fatal_code([&] { qualfa0_(1, 2, 3, v.coord(), v.met(), ar, q, 3); }), 13);
  });
  EXPECT_NE(out.find("   ## ERROR: QUALTET: QUALITY CRITERIA UNDEFINED            3\n"), std::string::npos);
  EXPECT_NE(out.find("   ## ERROR: QUALFA: UNDEFINED CRITERIA            3\n"), std::string::npos);
}

TEST(ElementQuality, CachedEdgeLengths) {
  const View v{fixtures::unit_cube6()};
  std::vector<int> head(2 * 8), other(19), next(19);
  std::vector<double> len2(19);
  int nhead = 0, nnext = 0, flag = -1;
  for (int k = 1; k <= 6; ++k) {
    double vol, q, vol0, q0, h0;
    qualtetlochsh_(k, v.tets(), v.coord(), v.met(), vol, q, 8, nhead, Cols<int>(head.data(), 2), 19, nnext,
                   Vec1<int>(other.data()), Vec1<int>(next.data()), Vec1<double>(len2.data()), flag);
    qualtet0_(v.m.intmat[4 * k - 4], v.m.intmat[4 * k - 3], v.m.intmat[4 * k - 2], v.m.intmat[4 * k - 1], v.coord(),
              v.met(), vol0, q0, h0, flag, 1, -1);
    EXPECT_EQ(vol, vol0);
    EXPECT_NEAR(q, q0, 1e-12);
  }
  EXPECT_EQ(nnext, 19);  // every edge cached once
  EXPECT_EQ(nhead, 7);   // smaller ends 1..7
  // A table too small for the next tetrahedron's edges ends the run.
  nhead = nnext = 0;
  double vol, q;
  const std::string out = output_of([&] {
    try {
      for (int k = 1; k <= 6; ++k)
        qualtetlochsh_(k, v.tets(), v.coord(), v.met(), vol, q, 8, nhead, Cols<int>(head.data(), 2), 8, nnext,
                       Vec1<int>(other.data()), Vec1<int>(next.data()), Vec1<double>(len2.data()), flag);
    } catch (const FatalExit& e) {
      EXPECT_EQ(e.code, 13);
    }
  });
  EXPECT_EQ(nnext, 8);
  EXPECT_NE(out.find("INCREASE M_NEXT"), std::string::npos);
}

TEST(ElementQuality, Triangles) {
  View v{fixtures::unit_cube6()};
  std::vector<double> area(v.m.nf, -7), qua(v.m.nf, -7);
  qualfa_(1, v.m.nf, v.tris(), v.coord(), v.met(), Vec1<double>(area.data()), Vec1<double>(qua.data()), 1);
  for (int f = 0; f < v.m.nf; ++f) {
    EXPECT_DOUBLE_EQ(area[f], 0.5);
    EXPECT_NEAR(qua[f], (1 + std::sqrt(0.5)) * std::sqrt(2.0) / 0.5, 1e-12);  // s lmax / area
  }
  // Collinear vertices: area 0, invalid quality.
  std::vector<double> c = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  double a = -1, q = -1;
  qualfa0_(1, 2, 3, Cols<const double>(c.data(), 3), v.met(), a, q, 2);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(q, kQualInvalid);
  double worst = 0;
  qualfa2_(1, 0, v.tris(), v.coord(), v.met(), Vec1<double>(area.data()), Vec1<double>(qua.data()), worst, 1);
  EXPECT_EQ(worst, kQualInvalid);
}

TEST(ElementQuality, RegularMetricOfATetrahedron) {
  View v{fixtures::unit_cube6()};
  const int tet[4] = {v.m.intmat[0], v.m.intmat[1], v.m.intmat[2], v.m.intmat[3]};
  double m[6];
  int ierr = -1;
  metoftet_(v.coord(), tet, m, ierr);
  ASSERT_EQ(ierr, 0);
  double edg[18];
  gettetedg_(edg, tet, v.coord());
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(tumu3_(edg + 3 * k, m), 1.0, 1e-12);
  // Four coplanar points: singular system.
  std::vector<double> c = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const int t[4] = {1, 2, 3, 4};
  output_of([&] { metoftet_(Cols<const double>(c.data(), 3), t, m, ierr); });
  EXPECT_EQ(ierr, 1);
}

TEST(Volumes, CavityTestAndReports) {
  // A tetrahedron of 6V = 1e-12 from unit coordinates: flat, flagged but not counted.
  fixtures::SmallMesh m;
  m.coord = {0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 2 + 1e-12};
  m.intmat = {1, 2, 3, 4};
  std::vector<double> vol(1);
  int flag = -1, nneg = -1;
  double hlast = 0;
  Cols<const int> tets(m.intmat.data(), 4);
  Cols<const double> coord(m.coord.data(), 3);
  voltetloc3_(1, 1, tets, coord, Vec1<double>(vol.data()), flag, nneg, hlast, -1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(nneg, 0);
  EXPECT_EQ(hlast, -1.0);
  voltetloc3_(1, 0, tets, coord, Vec1<double>(vol.data()), flag, nneg, hlast, -1);
  EXPECT_EQ(flag + nneg, 0);
  EXPECT_EQ(hlast, -1.0);
  double vmin, hmin;
  voltetloc2_(1, 0, tets, coord, Vec1<double>(vol.data()), flag, nneg, vmin, hmin);
  EXPECT_EQ(vmin, 1e100);
  EXPECT_EQ(hmin, 1e100);

  const auto cube = fixtures::unit_cube6();
  Cols<const int> ct(cube.intmat.data(), 4);
  Cols<const double> cc(cube.coord.data(), 3);
  std::vector<double> cv(6);
  voltetloc3_(1, 6, ct, cc, Vec1<double>(cv.data()), flag, nneg, hlast, 0.6);
  EXPECT_EQ(flag, 2);
  EXPECT_NEAR(hlast, 0.5, 1e-14);  // squared height of a cube tetrahedron onto its largest face
  voltetloc3_(1, 6, ct, cc, Vec1<double>(cv.data()), flag, nneg, hlast, 0.5);
  EXPECT_EQ(flag, 0);
  double v6 = 0, h2 = 0;
  voltetloc0_(1, 2, 4, 8, cc, v6, h2, flag);
  EXPECT_EQ(v6, 1.0);
  EXPECT_EQ(flag, 0);

  // Eleven and ten inverted tetrahedra with the report switch.
  for (int n : {10, 11}) {
    std::vector<int> inv;
    for (int i = 0; i < n; ++i) inv.insert(inv.end(), {2, 1, 3, 4});
    std::vector<double> iv(n);
    int nerr = -1;
    double lo = 1e30, hi = -1;
    const std::string out = output_of([&] {
      voltet_(1, n, Cols<const int>(inv.data(), 4), coord, Vec1<double>(iv.data()), lo, hi, 1, nerr);
    });
    EXPECT_EQ(nerr, n);
    int pairs = 0;
    for (std::size_t p = out.find("HAS < 0 VOLUME"); p != std::string::npos; p = out.find("HAS < 0 VOLUME", p + 1)) ++pairs;
    EXPECT_EQ(pairs, 9);
    EXPECT_NE(out.find("   ## ERROR: QUALTET: NO MORE ERRORS PRINTING \n"), std::string::npos);
    EXPECT_EQ(out.find("TOTAL ERRORS OVER") != std::string::npos, n == 11);
    if (n == 11) {
      EXPECT_NE(out.find("   ## ERROR: VOLTET:           11\n   TOTAL ERRORS OVER           11 ELEM.\n"), std::string::npos);
    }
    int ierr = -1;
    const std::string quiet = output_of([&] {
      voltetloc_(1, n, Cols<const int>(inv.data(), 4), coord, Vec1<double>(iv.data()), 0, ierr);
    });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(quiet, "");
  }

  // Extremes of voltet_ and airfa_ accumulate over calls; degenerate triangles leave them alone.
  double lo = 1e30, hi = -1;
  int nerr = 0;
  voltet_(1, 6, ct, cc, Vec1<double>(cv.data()), lo, hi, 1, nerr);
  voltet_(1, 6, ct, cc, Vec1<double>(cv.data()), lo, hi, 1, nerr);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 1.0);
  std::vector<int> tris = {1, 2, 3, 0, 1, 2, 2, 0};
  std::vector<double> ar(2);
  double amin = 1e30, amax = -1;
  airfa_(1, 2, Cols<const int>(tris.data(), 4), cc, Vec1<double>(ar.data()), amin, amax);
  EXPECT_EQ(ar[0], 0.5);
  EXPECT_EQ(ar[1], 0.0);
  EXPECT_EQ(amin, 0.5);
  EXPECT_EQ(amax, 0.5);
  double z = 1, nor[3];
  nortri3_(cc, 1, 2, 3, z, nor);
  EXPECT_EQ(z, 0.0);
  EXPECT_EQ(nor[2], 1.0);
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(volsimp_(p[0], p[1], p[2], p[3]), 1.0);
}

TEST(Volumes, TheOneTetrahedronFlagIsThatOfTheCavityTest) {
  // voltetflag_ measures the squared height only under a positive target: its flag and 6V must be
  // those of voltetloc3_ on the same tetrahedron, bit for bit, for inverted, flat, within round-off
  // of flat, low and plain tetrahedra under targets of every sign (a negative one flags nothing).
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int seen[3] = {0, 0, 0};
  for (int i = 0; i < 4000; ++i) {
    double x[12];
    for (double& c : x) c = u(rng);
    // the fourth vertex near the plane of the first three, by a random power of ten
    const double lift = std::pow(10.0, -int(rng() % 16));
    for (int q = 0; q < 3; ++q) x[9 + q] = (x[q] + x[3 + q] + x[6 + q]) / 3.0 + lift * u(rng) * (q == 2 ? 1.0 : 0.1);
    if (i % 97 == 0) std::memcpy(x + 9, x + 6, 3 * sizeof(double));  // exactly flat
    const int tet[4] = {1, 2, 3, 4};
    for (const double htar2 : {-1.0, -0.5, 0.0, 1e-30, 1e-8, 1e-3, 0.3, nan}) {
      std::vector<double> vol(1, 0.0);
      int flag = -1, nneg = -1;
      double hlast = 0.0, v6 = 0.0;
      voltetloc3_(1, 1, Cols<const int>(tet, 4), Cols<const double>(x, 3), Vec1<double>(vol.data()), flag, nneg,
                  hlast, htar2);
      const int f = voltetflag_(x, x + 3, x + 6, x + 9, htar2, v6);
      ASSERT_EQ(f, flag) << "tetrahedron " << i << " target " << htar2;
      ASSERT_EQ(std::memcmp(&v6, &vol[0], sizeof(double)), 0) << "tetrahedron " << i;
      ++seen[f];
    }
  }
  // every flag was met
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

TEST(Volumes, HeightFeet) {
  const auto cube = fixtures::unit_cube6();
  Cols<const double> cc(cube.coord.data(), 3);
  const int tet[4] = {1, 2, 3, 5};  // corner tetrahedron (0,0,0),(1,0,0),(0,1,0),(0,0,1)
  double edg[18], nrm[12], feet[12];
  int ierr = -1;
  tetheight_(cc, tet, edg, nrm, feet, ierr);
  EXPECT_EQ(ierr, 0);
  // Vertex 1 projects onto the plane x + y + z = 1 at (1/3, 1/3, 1/3); vertex 4 onto z = 0.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(feet[i], 1.0 / 3.0, 1e-15);
  EXPECT_NEAR(feet[9], 0, 1e-15);
  EXPECT_NEAR(feet[11], 0, 1e-15);
  EXPECT_NEAR(nrm[11], 1, 1e-15);  // inward normal of the face opposite vertex 4
  double pts[12];
  int marks[4];
  optheight_(cc, tet, nrm, pts, marks, 0.7, ierr);
  EXPECT_EQ(marks[0], 1);  // height 1/sqrt(3) < 0.7
  EXPECT_EQ(marks[3], 0);  // height 1
  EXPECT_NEAR(pts[11], 0, 1e-15);
  const double d = std::sqrt(pts[0] * pts[0] + pts[1] * pts[1] + pts[2] * pts[2]);
  EXPECT_NEAR(d, 1.0499999523162842 * 0.7, 1e-12);
  // A null face.
  std::vector<double> flat = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 1};
  const int t2[4] = {1, 2, 3, 4};
  const std::string out = output_of([&] { tetheight_(Cols<const double>(flat.data(), 3), t2, edg, nrm, feet, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("A TET WITH A NULL FACE"), std::string::npos);
}

TEST(Statistics, MetricSizesAndHeightTarget) {
  std::vector<double> met;
  for (int i = 0; i < 3; ++i) met.insert(met.end(), {100, 0, 0, 100, 0, 100});
  std::vector<int> mark = {0, 1, 0}, list = {1, 2, 3}, none = {0, 0, 0};
  Cols<const double> m(met.data(), 6);
  double hmin, htar, hminm, htar2;
  statmetric2_(3, Vec1<const int>(mark.data()), m, hmin, htar, hminm, htar2);
  EXPECT_NEAR(hmin, 0.1, 1e-15);
  EXPECT_NEAR(htar, 0.016329931618554522, 1e-15);
  EXPECT_NEAR(hminm, 0.1, 1e-15);
  EXPECT_EQ(htar2, htar);
  statmetric_(3, Vec1<const int>(list.data()), m, hmin, htar);
  EXPECT_NEAR(htar, 0.0816496580927726, 1e-15);
  const std::string out = output_of([&] {
    EXPECT_EQ(fatal_code([&] { statmetric2_(3, Vec1<const int>(none.data()), m, hmin, htar, hminm, htar2); }), 13);
  });
  EXPECT_EQ(out, "   ## ERROR: MIN SIZE IS NULL IN METRIC FIELD \n   1/Size**2        0.00000000000000\n");
}

TEST(Statistics, MeshCensus) {
  const auto cube = fixtures::unit_cube6();
  Cols<const int> ct(cube.intmat.data(), 4);
  std::vector<int> iopt(500, 0), pmark(8, 0);
  at(iopt.data(), Iopt::verbosity) = 1;
  pmark[0] = pmark[7] = 1;  // the diagonal's ends
  std::vector<double> h2 = {0.5, 0.2, 0.2, 0.9, 0.9, 0.9};
  std::string out = output_of([&] {
    statmesh_(Vec1<const int>(iopt.data()), 6, 1, 6, ct, Vec1<const int>(pmark.data()), Vec1<const double>(h2.data()),
              std::sqrt(0.6));
  });
  EXPECT_EQ(out,
            " \n"
            "   Number of Cons. tetrahedra            0\n"
            "   Tetrahedra heigt target          0.774596669241483\n"
            "   Minimum tetrahedra heigth        0.447213595499958\n"
            "   Tet            2 =[            1           2           8           6]\n"
            "   Number of tets having small heights            3\n"
            "              0 are constrained \n"
            "              3 attached to boundary\n"
            "              0 in volume \n"
            "   \n");
  at(iopt.data(), Iopt::verbosity) = 0;
  out = output_of([&] {
    statmesh_(Vec1<const int>(iopt.data()), 6, 1, 6, ct, Vec1<const int>(pmark.data()), Vec1<const double>(h2.data()), 1);
  });
  EXPECT_EQ(out, "");
}

TEST(Statistics, ElementMeasuresAndSorts) {
  const auto cube = fixtures::unit_cube6();
  Cols<const double> cc(cube.coord.data(), 3), cm(cube.met.data(), 6);
  const int tet[4] = {1, 2, 3, 5};
  double edg[18], nrm[12], feet[12], dots[6], fq[4], lens[6];
  int ierr = -1;
  statelem_(cc, cm, tet, edg, nrm, feet, dots, fq, lens, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(lens[0], 1, 1e-15);
  EXPECT_NEAR(lens[3], std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(dots[0], 0, 1e-15);  // edge (1,2) between faces 3 (y = 0) and 4 (z = 0): right angle
  EXPECT_NEAR(fq[0], 3.464101615137755, 1e-12);  // face opposite vertex 1 is equilateral
  const std::string out = output_of([&] { eleminfo_(cc, cm, tet, ierr); });
  EXPECT_NE(out.find(" len   "), std::string::npos);
  EXPECT_NE(out.find(" angle "), std::string::npos);

  double l2[3];
  int pairs[6];
  const int tri[3] = {1, 4, 2};  // sides opposite the local vertices: 1, 1 and sqrt 2
  clasedgf_(cc, tri, l2, pairs);
  EXPECT_EQ(l2[0], 1.0);
  EXPECT_EQ(l2[2], 2.0);
  EXPECT_EQ(pairs[4], 1);  // the longest edge is (1,2), opposite local vertex 3
  EXPECT_EQ(pairs[5], 2);
  double ml[3];
  int order[3];
  clasedgfr_(cc, cm, tri, ml, pairs, order, 1);
  EXPECT_EQ(order[2], 3);  // edge (1,2) of that table is the longest
  EXPECT_NEAR(ml[2], std::sqrt(2.0), 1e-15);

  std::vector<int> a;
  for (int i = 0; i < 200; ++i) a.push_back((i * 7919) % 211);
  std::vector<int> b = a;
  isort_(1, int(a.size()), a.data());
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  isort_(0, int(b.size()), b.data());
  EXPECT_TRUE(std::is_sorted(b.rbegin(), b.rend()));
  int one = 5;
  isort_(1, 1, &one);
  EXPECT_EQ(one, 5);
  double x = 3, y = 1, z = 2;
  sortr3_(x, y, z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(z, 3);
}

TEST(Quality, FullMatrixMetricQuality) {
  const fixtures::SmallMesh reg = fixtures::regular_tet();
  const int tet[4] = {1, 2, 3, 4}, mirror[4] = {2, 1, 3, 4};
  auto fullmets = [](double c) {
    std::vector<double> f(36, 0.0);
    for (int v = 0; v < 4; ++v)
      for (int i = 0; i < 3; ++i) f[std::size_t(9 * v + 4 * i)] = c;
    return f;
  };
  const std::vector<double> id = fullmets(1.0), big = fullmets(37.5);
  double q = 0.0;
  EXPECT_EQ(output_of([&] { q = getelmqua_(tet, {reg.coord.data(), 3}, {id.data(), 9}); }), "");
  EXPECT_NEAR(q, 1.0, 1e-14);
  EXPECT_NEAR(getelmqua_(mirror, {reg.coord.data(), 3}, {id.data(), 9}), 1.0, 1e-14);
  EXPECT_NEAR(getelmqua_(tet, {reg.coord.data(), 3}, {big.data(), 9}), 1.0, 1e-13);
  // The corner tetrahedron is unit in its implied metric, given as a full (row-major) matrix that
  // differs per vertex only by skew parts that cancel in the mean.
  const std::vector<double> corner = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> impl(36);
  for (int v = 0; v < 4; ++v) {
    const double s = 0.1 * (v - 1.5);
    const double row[9] = {1, 0.5 + s, 0.5, 0.5 - s, 1, 0.5, 0.5, 0.5, 1};
    for (int i = 0; i < 9; ++i) impl[std::size_t(9 * v + i)] = row[i];
  }
  EXPECT_NEAR(getelmqua_(tet, {corner.data(), 3}, {impl.data(), 9}), 1.0, 1e-14);
  // Four coplanar vertices: 1e9 without a message.
  const std::vector<double> flat = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  EXPECT_EQ(output_of([&] { q = getelmqua_(tet, {flat.data(), 3}, {id.data(), 9}); }), "");
  EXPECT_EQ(q, 1e9);
  // A negative determinant: the message and the matrix by rows; the quality of |det M|.
  std::vector<double> negd = fullmets(1.0);
  for (int v = 0; v < 4; ++v) {
    negd[std::size_t(9 * v + 1)] = 2.0;  // rows (1 2 0), (0 1 0), (0 0 -1)
    negd[std::size_t(9 * v + 8)] = -1.0;
  }
  const std::string out = output_of([&] { q = getelmqua_(tet, {reg.coord.data(), 3}, {negd.data(), 9}); });
  EXPECT_EQ(out,
            "   ## ERROR: GETTETGEOINFO: INVALID METRIC \n"
            "Met = [    0.1000000000E+01    0.2000000000E+01    0.0000000000E+00\n"
            "    0.0000000000E+00    0.1000000000E+01    0.0000000000E+00\n"
            "    0.0000000000E+00    0.0000000000E+00   -0.1000000000E+01]\n");
  EXPECT_TRUE(std::isfinite(q));
  EXPECT_GT(q, 0.0);
  const std::vector<double> zero(36, 0.0);
  EXPECT_NE(output_of([&] { q = getelmqua_(tet, {reg.coord.data(), 3}, {zero.data(), 9}); }), "");
  EXPECT_EQ(q, 1e9);
}

TEST(ElementQuality, InwardTriangleNormal) {
  const double xyz[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0};
  const Cols<const double> c(xyz, 3);
  double n[3] = {9, 9, 9};
  gnorfa_out_(0, c, 1, 2, 3, n);
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[1], 0.0);
  EXPECT_DOUBLE_EQ(n[2], -1.0);
  gnorfa_out_(0, c, 1, 2, 4, n);  // collinear
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[1], 0.0);
  EXPECT_EQ(n[2], 0.0);
}

TEST(ElementQuality, HeightFirstGivesTheValuesOfTheFullMeasure) {
  // Tetrahedra regular, flat, inverted, degenerate and of a NaN corner, under a few metrics and
  // height targets: the flag, 6V, the height (flags 0 and 2) and the quality (flag 0) are bit for
  // bit those of qualtet0_.
  struct Tet {
    double z;   // apex height over the unit right triangle
    double ax;  // apex abscissa
  };
  const Tet tets[] = {{0.8, 0.3}, {1e-3, 0.3}, {1e-7, 0.2}, {-0.5, 0.3}, {0.0, 0.3}, {NAN, 0.1}, {2.0, 5.0}};
  const double targets[] = {-1.0, 1e-12, 1e-6, 0.05, 10.0};
  const double metrics[][6] = {{1, 0, 1, 0, 0, 1}, {1, 0, 1, 0, 0, 1e12}, {4, 0.5, 2, 0.1, 0.2, 9}};
  int flags[3] = {0, 0, 0};
  for (const Tet& t : tets)
    for (const auto& mt : metrics)
      for (double htar2 : targets) {
        SCOPED_TRACE(testing::Message() << "z " << t.z << " ax " << t.ax << " htar2 " << htar2 << " m33 " << mt[5]);
        const std::vector<double> c = {0, 0, 0, 1, 0, 0, 0, 1, 0, t.ax, 0.3, t.z};
        std::vector<double> met;
        for (int v = 0; v < 4; ++v) met.insert(met.end(), mt, mt + 6);
        met[6] *= 1.5;  // metrics differ from corner to corner
        const Cols<const double> cc(c.data(), 3), mm(met.data(), 6);
        double vol = -1, qua = -1, hgt = -1;
        int flag = -1;
        qualtet0_(1, 2, 3, 4, cc, mm, vol, qua, hgt, flag, 1, htar2);
        double vol2 = -2, qua2 = -2, hgt2 = -2;
        const int flag2 = qualtet0hq_(1, 2, 3, 4, cc, mm, htar2, vol2, qua2, hgt2);
        ASSERT_EQ(flag2, flag);
        ++flags[flag];
        EXPECT_EQ(std::memcmp(&vol, &vol2, sizeof vol), 0);
        if (flag != 1) {
          EXPECT_EQ(hgt2, hgt);
        }
        if (flag == 0) {
          EXPECT_EQ(qua2, qua);
        } else {
          EXPECT_EQ(qua2, -2.0);  // untouched
        }
      }
  EXPECT_GT(flags[0], 0);
  EXPECT_GT(flags[1], 0);
  EXPECT_GT(flags[2], 0);
}

namespace {

// The metric of a thin curved layer at the angle a around the z axis: size 0.001 along the radius
// (cos a, sin a, 0), 0.1 along the tangent and the axis.
std::vector<double> layer_metric(double a, double scale = 1.0) {
  const double c = std::cos(a), s = std::sin(a), hr = 1e6 * scale, ht = 100.0 * scale;
  return {hr * c * c + ht * s * s, (hr - ht) * c * s, 0.0, hr * s * s + ht * c * c, 0.0, ht};
}

// The tetrahedron quality on the printed scale (1 regular, larger worse) in one metric given to all
// four vertices, through the full-matrix measure.
double quality_in(const std::vector<double>& coord, const double* m) {
  std::vector<double> full;
  for (int v = 0; v < 4; ++v) full.insert(full.end(), {m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5]});
  const int tet[4] = {1, 2, 3, 4};
  return getelmqua_(tet, {coord.data(), 3}, {full.data(), 9});
}

// The regular unit tetrahedron mapped by diag(sx, sy, sz).
std::vector<double> stretched_regular(double sx, double sy, double sz) {
  const fixtures::SmallMesh reg = fixtures::regular_tet();
  std::vector<double> c = reg.coord;
  for (int v = 0; v < 4; ++v) {
    c[std::size_t(3 * v)] *= sx;
    c[std::size_t(3 * v + 1)] *= sy;
    c[std::size_t(3 * v + 2)] *= sz;
  }
  return c;
}

struct TurnCase {
  const char* name;
  std::vector<double> met;    // 4 vertex metrics
  std::vector<double> coord;  // 4 vertices
  bool rated_worse;           // the measure takes the log-Euclidean value, worse than the plain one
};

}  // namespace

TEST(ElementQuality, TurningAnisotropicMetricsAreJudgedInTheirLogMean) {
  // Vertex metrics of a thin layer whose radial direction turns by +-beta from vertex to vertex. Their
  // plain mean is diag(1e6 cos^2 + 100 sin^2, 1e6 sin^2 + 100 cos^2, 100): the radial stiffness leaks
  // into the tangent. A tetrahedron regular in that mean, flattened along the axis to a fair 1.7 for
  // the plain measure, is far too short along the tangent for each vertex metric and for their
  // log-Euclidean mean, and gets the worse value. One the plain mean rates better than 1.6 keeps its
  // plain value.
  auto turned = [](double beta) {
    std::vector<double> m;
    for (double a : {-beta, beta, -beta, beta}) {
      const std::vector<double> mk = layer_metric(a);
      m.insert(m.end(), mk.begin(), mk.end());
    }
    return m;
  };
  auto regular_in_mean = [](double beta, double flat) {
    const double c = std::cos(beta), s = std::sin(beta);
    return stretched_regular(1.0 / std::sqrt(1e6 * c * c + 100 * s * s), 1.0 / std::sqrt(1e6 * s * s + 100 * c * c),
                             0.1 * flat);
  };
  const std::vector<TurnCase> cases = {
      {"layer turned by 0.1: rated fair, is poor", turned(0.1), regular_in_mean(0.1, 0.35), true},
      {"layer turned by 0.07: rated fair, is poor", turned(0.07), regular_in_mean(0.07, 0.35), true},
      {"layer turned by 0.1: rated perfect, left to the plain mean", turned(0.1), regular_in_mean(0.1, 1.0), false},
      {"layer turned by 0.01: rated fair, is fair", turned(0.01), regular_in_mean(0.01, 0.35), false},
      {"layer turned by 0.1, tetrahedron right for the turn", turned(0.1), stretched_regular(0.001, 0.1, 0.1),
       false},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> full;
    for (int v = 0; v < 4; ++v) {
      const double* m = &c.met[std::size_t(6 * v)];
      full.insert(full.end(), {m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5]});
    }
    const int tet[4] = {1, 2, 3, 4};
    const double plain = getelmqua_(tet, {c.coord.data(), 3}, {full.data(), 9});
    const int ip[4] = {1, 2, 3, 4};
    const double w[4] = {0.25, 0.25, 0.25, 0.25};
    double le[6];
    interpmet_(4, ip, {c.met.data(), 6}, w, le);
    const double in_log_mean = quality_in(c.coord, le);
    double vol = 0.0, qua = 0.0;
    ASSERT_EQ(qualtet0vq_(1, 2, 3, 4, {c.coord.data(), 3}, {c.met.data(), 6}, vol, qua), 0);
    const double q = qua * kQualScale;
    if (c.rated_worse) {
      EXPECT_GT(plain, 1.6);
      EXPECT_LT(plain, 2.0);
      EXPECT_GT(in_log_mean, 3.0);
      EXPECT_NEAR(q, in_log_mean, 1e-9 * in_log_mean);
    } else {
      EXPECT_TRUE(in_log_mean < 3.0 || plain < 1.6);
      EXPECT_NEAR(q, plain, 1e-12 * plain);
    }
    // every range routine gives the one value
    double vol2 = 0.0, qua2 = 0.0, hgt = 0.0;
    int flag = -1;
    qualtet0_(1, 2, 3, 4, {c.coord.data(), 3}, {c.met.data(), 6}, vol2, qua2, hgt, flag, 1, -1.0);
    EXPECT_EQ(qua2, qua);
    std::vector<double> volv(1), quav(1), hgtv(1);
    const int conn[4] = {1, 2, 3, 4};
    qualtet_(1, 1, {conn, 4}, {c.coord.data(), 3}, {c.met.data(), 6}, Vec1<double>(volv.data()),
             Vec1<double>(quav.data()), Vec1<double>(hgtv.data()), flag, 1, -1.0);
    EXPECT_EQ(quav[0], qua);
    // through a memo of the vertex logarithms (missed, then hit, then with a metric changed under
    // it): the same bits
    MetLogMemo memo;
    for (int pass = 0; pass < 2; ++pass) {
      double vm = 0.0, qm = 0.0;
      qualtet0vq_(1, 2, 3, 4, {c.coord.data(), 3}, {c.met.data(), 6}, vm, qm, &memo);
      EXPECT_EQ(qm, qua) << "pass " << pass;
    }
    std::vector<double> met2 = c.met;
    for (int i = 0; i < 6; ++i) met2[std::size_t(i)] = c.met[std::size_t(6 + i)];  // vertex 1 takes vertex 2's
    double vr = 0.0, qr = 0.0, vm = 0.0, qm = 0.0;
    qualtet0vq_(1, 2, 3, 4, {c.coord.data(), 3}, {met2.data(), 6}, vr, qr);
    qualtet0vq_(1, 2, 3, 4, {c.coord.data(), 3}, {met2.data(), 6}, vm, qm, &memo);
    EXPECT_EQ(qm, qr);
    // a caller deciding at a bound: below the value, a value still beyond the bound; above it, the value
    for (double bound : {0.5 * qua, 2.0 * qua}) {
      double vd = 0.0, qd = 0.0;
      qualtet0vq_(1, 2, 3, 4, {c.coord.data(), 3}, {c.met.data(), 6}, vd, qd, nullptr, bound);
      if (bound < qua) {
        EXPECT_GT(qd, bound);
      } else {
        EXPECT_EQ(qd, qua);
      }
    }
  }
}

TEST(ElementQuality, MetricsThatDoNotTurnKeepThePlainMeanValue) {
  // Equal vertex metrics, metrics of one shape at different scales, and metrics sharing their
  // principal directions with a size graded along one of them (the thin size of a plane layer): the
  // value is that of the plain mean, for good and poor tetrahedra alike.
  struct Metrics {
    const char* name;
    std::vector<double> met;
  };
  auto four = [](const std::vector<double>& m, const double (&scale)[4]) {
    std::vector<double> out;
    for (double s : scale)
      for (double x : m) out.push_back(s * x);
    return out;
  };
  const std::vector<double> iso = {400, 0, 0, 400, 0, 400}, layer = layer_metric(0.3),
                            skew = {4, 0.5, 2, 0.1, 0.2, 9};
  const std::vector<Metrics> metrics = {
      {"isotropic, equal", four(iso, {1, 1, 1, 1})},
      {"isotropic, four sizes", four(iso, {1, 4, 0.25, 2})},
      {"layer, equal", four(layer, {1, 1, 1, 1})},
      {"layer, four scales", four(layer, {1, 3, 0.5, 9})},
      {"skew, four scales", four(skew, {1, 1.5, 2, 0.7})},
      {"graded along z", {100, 0, 0, 100, 0, 1e6, 100, 0, 0, 100, 0, 2.5e5, 100, 0, 0, 100, 0, 1e4, 100, 0, 0, 100, 0, 4e4}},
      {"isotropic, equal to rounding",
       {400, 0, 0, 400, 0, 400, 400 * (1 + 1e-15), 0, 0, 400, 0, 400, 400, 0, 0, 400, 0, 400 * (1 - 1e-15), 400, 0,
        0, 400, 0, 400}},
  };
  const std::vector<std::vector<double>> tets = {
      stretched_regular(1, 1, 1), stretched_regular(0.001, 0.1, 0.1), stretched_regular(1, 1, 0.05),
      stretched_regular(0.02, 1, 1), {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3, 0.3, 0.01}};
  int poor = 0;
  for (const Metrics& mt : metrics)
    for (const auto& c : tets) {
      SCOPED_TRACE(mt.name);
      std::vector<double> full;
      for (int v = 0; v < 4; ++v) {
        const double* m = &mt.met[std::size_t(6 * v)];
        full.insert(full.end(), {m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5]});
      }
      const int tet[4] = {1, 2, 3, 4};
      const double plain = getelmqua_(tet, {c.data(), 3}, {full.data(), 9});
      double vol = 0.0, qua = 0.0;
      ASSERT_EQ(qualtet0vq_(1, 2, 3, 4, {c.data(), 3}, {mt.met.data(), 6}, vol, qua), 0);
      EXPECT_NEAR(qua * kQualScale, plain, 1e-12 * plain);
      if (plain > 3.0) ++poor;
    }
  EXPECT_GT(poor, 0);
}
