// The reconnection stage of the volume generator reads what its cavity selection reports: a point
// whose ball lies in two domains has no Delaunay cavity of one domain, keeps its ball and is counted,
// and the two domains keep their volumes.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/generate/am_mshgen_stages.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "tests/kernel/generate/gen_record.hpp"

namespace {

double sound_vol6(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]},
               w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// The volume of the live tetrahedra of colour `colour`; every one of them positive.
double sound_domain_volume(const CavMesh& c, int colour) {
  double sum = 0.0;
  for (int e = 1; e <= c.nelem; ++e) {
    const int* t = c.intmat + 4 * (e - 1);
    if (t[0] <= 0 || c.coltet[e - 1] != colour) continue;
    const double v = sound_vol6(c.coord + 3 * (t[0] - 1), c.coord + 3 * (t[1] - 1), c.coord + 3 * (t[2] - 1), c.coord + 3 * (t[3] - 1));
    EXPECT_GT(v, 0.0) << e;
    sum += v / 6.0;
  }
  return sum;
}

}  // namespace

TEST(SoundResults, GeneratorReconnectionKeepsTheBallOfAPointBetweenTwoDomains) {
  readers::InDir dir("gen_sound_domains");
  ASSERT_TRUE(dir.ok());
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < 150; ++i) pts.push_back({u(rng), u(rng), u(rng)});
  auto m = genfix::point_record(pts, 4000);
  GenState st;
  int code = -1;
  (void)capture::output_of([&] { code = am_mshgen_(*m, st); });
  ASSERT_EQ(code, 0);
  CavMesh& c = st.g->cav;
  ASSERT_NE(c.coltet, nullptr);
  // two domains split by the plane x = 0.5 through the tetrahedra's centres
  for (int e = 1; e <= c.nelem; ++e) {
    const int* t = c.intmat + 4 * (e - 1);
    if (t[0] <= 0) continue;
    double x = 0.0;
    for (int k = 0; k < 4; ++k) x += c.coord[3 * (t[k] - 1)] / 4;
    c.coltet[e - 1] = x < 0.5 ? 1 : 2;
  }
  const double v1 = sound_domain_volume(c, 1), v2 = sound_domain_volume(c, 2);
  ASSERT_GT(v1, 0.0);
  ASSERT_GT(v2, 0.0);
  GenStageCounts out;
  const std::string log = capture::output_of([&] { am_genstage2_(*m, st, out); });
  EXPECT_GT(out.bycode[76 - 1], 0) << log;  // the points of the interface: no cavity of one domain
  EXPECT_NEAR(sound_domain_volume(c, 1), v1, 1e-9 * v1);
  EXPECT_NEAR(sound_domain_volume(c, 2), v2, 1e-9 * v2);
}
