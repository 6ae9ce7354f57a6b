#include "metric/am_gradation_serial.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/metric_meshes.hpp"

namespace {

using capture::count_of;
using capture::has;
using capture::output_of;

// u^T M u.
double len2(const double* m, const double* u) {
  return m[0] * u[0] * u[0] + 2 * m[1] * u[0] * u[1] + 2 * m[2] * u[0] * u[2] + m[3] * u[1] * u[1] +
         2 * m[4] * u[1] * u[2] + m[5] * u[2] * u[2];
}

TEST(SerialGradation, UniformFieldNeedsNoCorrection) {
  fixtures::SmallMesh m = fixtures::unit_cube6();
  const std::vector<double> before = m.met;
  std::vector<int> marks(std::size_t(m.np));
  int maxpass = 10;
  const int ne = int(m.edges.size() / 2);
  const std::string out = output_of([&] {
    gradation3_(m.np, ne, 1.5, 1, maxpass, 0.0, {m.coord.data(), 3}, {m.edges.data(), 2}, {m.met.data(), 6},
                Vec1<int>(marks.data()));
  });
  EXPECT_EQ(count_of(out, " corrections done, size grad "), 1) << out;
  EXPECT_TRUE(has(out, "            0 corrections done, size grad ")) << out;
  EXPECT_TRUE(has(out, "   Gradation        1.50000000000000 total corrections            0\n")) << out;
  EXPECT_EQ(m.met, before);
  // beta <= 1: the skip lines only, nothing changes.
  const std::string skip = output_of([&] {
    gradation3_(m.np, ne, 1.0, 1, maxpass, 0.0, {m.coord.data(), 3}, {m.edges.data(), 2}, {m.met.data(), 6},
                Vec1<int>(marks.data()));
  });
  EXPECT_EQ(skip.rfind("   ## INFO : GRADATION SKIPPED \n   SIZE GRADATION ", 0), 0u) << skip;
  EXPECT_EQ(count_of(skip, "\n"), 2);
}

// Two vertices joined by an edge of length 1 with sizes 0.1 and 10.
struct Pair {
  std::vector<double> coord = {0, 0, 0, 1, 0, 0};
  std::vector<int> edge = {1, 2};
  std::vector<double> met = {100, 0, 0, 100, 0, 100, 0.01, 0, 0, 0.01, 0, 0.01};
  std::vector<int> marks = {0, 0};
};

TEST(SerialGradation, LargeSizeIsCutAlongTheEdge) {
  const double beta = 2.0, lnb = std::log(beta);
  const double e[3] = {1, 0, 0};
  struct Case {
    const char* name;
    int law;
    double size2;  // the size the large end gets (1 / its eigenvalue along e), per the law
  };
  // law 2: M / (1 + ln(beta) l)^2, l = 10 in the small-size metric: size 0.1 (1 + 10 ln 2).
  // law 1: lambda / (1 + sqrt(ln(beta) |e|^2 lambda))^2: size 0.1 + sqrt(ln 2).
  for (const Case c : {Case{"law 2", 2, 0.1 * (1 + 10 * lnb)}, Case{"law 1", 1, 0.1 + std::sqrt(lnb)}}) {
    Pair p;
    int maxpass = 0;
    const std::string out = output_of([&] {
      gradation3_(2, 1, beta, c.law, maxpass, 0.0, {p.coord.data(), 3}, {p.edge.data(), 2}, {p.met.data(), 6},
                  Vec1<int>(p.marks.data()));
    });
    EXPECT_EQ(maxpass, 50) << c.name;
    EXPECT_TRUE(has(out, "            1 corrections done, size grad ")) << out;
    EXPECT_EQ(p.marks[1], 2) << c.name;  // corrected in pass 1: active in pass 2
    EXPECT_NEAR(1 / std::sqrt(len2(&p.met[6], e)), c.size2, 1e-6 * c.size2) << c.name;
    const double small[6] = {100, 0, 0, 100, 0, 100};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(p.met[std::size_t(k)], small[k]) << c.name;
  }
}

TEST(SerialGradation, VariantsFiltersAndReports) {
  const double beta = 2.0;
  // gradation3_p_: marks start at 1, one line per law kind, the cpu-time line in place of the total.
  {
    Pair p;
    int maxpass = 3;
    const std::string out = output_of([&] {
      gradation3_p_(2, 1, beta, 1, maxpass, 0.5, {p.coord.data(), 3}, {p.edge.data(), 2}, {p.met.data(), 6},
                    Vec1<int>(p.marks.data()));
    });
    EXPECT_TRUE(has(out, "   * Isotropic-law gradation \n")) << out;
    EXPECT_TRUE(has(out, "   Mesh gradation cpu time ")) << out;
    EXPECT_FALSE(has(out, "total corrections"));
    EXPECT_EQ(p.marks[0], 1);
    EXPECT_EQ(p.marks[1], 2);
    EXPECT_NEAR(1 / std::sqrt(p.met[6]), 0.1 + std::sqrt(std::log(2.0)), 1e-6);  // cut in pass 1
    // The increment shows in the second pass line.
    EXPECT_TRUE(has(out, "            0 corrections done, size grad        2.50000000000000\n")) << out;
    EXPECT_EQ(output_of([&] {
                gradation3_p_(2, 1, 0.5, 1, maxpass, 0.0, {p.coord.data(), 3}, {p.edge.data(), 2},
                              {p.met.data(), 6}, Vec1<int>(p.marks.data()));
              }).rfind("   ## INFO : GRADATION SKIPPED  (SIZE GRADATION ", 0),
              0u);
  }
  // gradation3_pbl_: both ends beyond the distance threshold, the edge is skipped.
  for (const double thr : {0.5, 5.0}) {
    Pair p;
    const std::vector<double> dist = {1.0, 2.0};
    int maxpass = 5;
    const std::string out = output_of([&] {
      gradation3_pbl_(2, 1, beta, 1, maxpass, 0.0, {p.coord.data(), 3}, {p.edge.data(), 2}, {p.met.data(), 6},
                      Vec1<const double>(dist.data()), thr, Vec1<int>(p.marks.data()));
    });
    EXPECT_TRUE(has(out, "   Mesh-Gradation BL")) << out;
    EXPECT_TRUE(has(out, "   Gradation BL ")) << out;
    EXPECT_EQ(p.met[6] == 0.01, thr < 1.0) << thr;
  }
  // gradation3sd_: a boundary point is never corrected from an interior vertex, and between
  // boundary points only the lower type takes the correction.
  struct Sd {
    std::vector<int> lpoib;
    std::vector<int> bconi;  // ld 5: vertex, -, -, type, line or surface number
    bool large_cut;
  };
  for (const Sd& c : {Sd{{0, 1}, {2, 0, 0, 1, 7}, false},                    // the large end is on the boundary
                      Sd{{1, 0}, {1, 0, 0, 1, 7}, true},                     // the large end is interior
                      Sd{{1, 2}, {1, 0, 0, 2, 7, 2, 0, 0, 1, 7}, true},      // type 1 takes from type 2
                      Sd{{2, 1}, {2, 0, 0, 2, 7, 1, 0, 0, 1, 7}, false},     // type 2 does not take from type 1
                      Sd{{1, 2}, {1, 0, 0, 1, 3, 2, 0, 0, 1, 4}, false},     // equal types, other surface
                      Sd{{1, 2}, {1, 0, 0, 1, 3, 2, 0, 0, 1, 3}, true}}) {   // equal types and surface
    Pair p;
    int maxpass = 5;
    output_of([&] {
      gradation3sd_(2, 1, beta, 1, maxpass, 0.0, {p.coord.data(), 3}, Vec1<const int>(c.lpoib.data()),
                    {c.bconi.data(), 5}, {p.edge.data(), 2}, {p.met.data(), 6}, Vec1<int>(p.marks.data()));
    });
    EXPECT_EQ(p.met[6] != 0.01, c.large_cut);
    // With |e| = 1 the sd law equals the isotropic law: size 0.1 + sqrt(ln 2).
    if (c.large_cut) {
      EXPECT_NEAR(1 / std::sqrt(p.met[6]), 0.1 + std::sqrt(std::log(2.0)), 1e-6);
    }
  }
  int maxpass = 1;
  Pair p;
  const std::vector<int> lpoib = {0, 0}, bconi = {0, 0, 0, 0, 0};
  EXPECT_EQ(output_of([&] {
              gradation3sd_(2, 1, 1.0, 1, maxpass, 0.0, {p.coord.data(), 3}, Vec1<const int>(lpoib.data()),
                            {bconi.data(), 5}, {p.edge.data(), 2}, {p.met.data(), 6}, Vec1<int>(p.marks.data()));
            }).rfind("   ## WARNING : INVALID: SIZE GRADATION PARAMETER ", 0),
            0u);
}

}  // namespace
