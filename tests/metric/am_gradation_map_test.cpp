// The serial gradation in the local surface map: its growth laws, the mapping of the metrics
// between tangent planes and its pass bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "metric/am_gradation.hpp"

namespace {

struct MapLine {
  std::vector<double> coord, met, dir;
  std::vector<int> edges, stamps;
  int np = 0;
  // Vertices along x at the given abscissae, one edge between consecutive ones, isotropic sizes h.
  MapLine(const std::vector<double>& x, const std::vector<double>& h) {
    np = int(x.size());
    for (int i = 0; i < np; ++i) {
      coord.insert(coord.end(), {x[std::size_t(i)], 0.0, 0.0});
      const double l = 1.0 / (h[std::size_t(i)] * h[std::size_t(i)]);
      met.insert(met.end(), {l, 0, 0, l, 0, l});
      dir.insert(dir.end(), {0.0, 0.0, 1.0});
    }
    for (int i = 1; i < np; ++i) edges.insert(edges.end(), {i, i + 1});
    stamps.assign(std::size_t(np), 0);
  }
  std::string run(int verbosity, int mapped, double beta, int law, int& maxpass, double inc = 0.0) {
    return capture::output_of([&] {
      zub_gradation3_p_(verbosity, mapped, 3, np, 0, np - 1, beta, law, maxpass, inc, Cols<const double>(coord.data(), 3),
                        Cols<const int>(edges.data(), 2), Cols<double>(met.data(), 6), Vec1<int>(stamps.data()),
                        Cols<const double>(dir.data(), 3));
    });
  }
  double size(int p) const { return 1.0 / std::sqrt(met[6 * std::size_t(p - 1)]); }
};

}  // namespace

TEST(MappedGradation, GrowthLaws) {
  // ln beta = 0.25 over a step of 1 from a size of 0.1: law 1 gives 0.1 + sqrt(0.25), law 2 and
  // the mixed law 3 their own growth; the fine end is never coarsened.
  const double beta = std::exp(0.25);
  const struct {
    int law;
    double want;
    const char* header;
  } cases[] = {
      {1, 0.1 + 0.5, "  Isotropic-law gradation "},
      {2, 0.1 * (1.0 + 0.25 * 10.0), "  Anisotropic-law gradation "},
      // a = 1 + 0.25 * 10, r = 0.25: lambda / (a^1.75 (1 + r sqrt(lambda))^0.25)
      {3, 0.1 * std::sqrt(std::pow(3.5, 1.75) * std::pow(1.0 + 0.25 * 10.0, 0.25)), "  Mixed-Space  law gradation "},
  };
  for (const auto& c : cases) {
    MapLine l({0.0, 1.0}, {0.1, 100.0});
    int maxpass = 1;
    const std::string out = l.run(1, 0, beta, c.law, maxpass);
    EXPECT_NEAR(l.size(2), c.want, 1e-12 * c.want) << "law " << c.law;
    EXPECT_NEAR(l.size(1), 0.1, 1e-15) << "law " << c.law;
    EXPECT_NE(out.find(c.header), std::string::npos) << out;
    EXPECT_NE(out.find(" corrections done, size grad "), std::string::npos) << out;
    EXPECT_NE(out.find("  Gradation "), std::string::npos) << out;
    EXPECT_EQ(l.stamps[1], 2);
  }
}

TEST(MappedGradation, MappingWithEqualDirectionsChangesNothing) {
  // Anisotropic metrics on a short chain, one mapped run with the same direction at every vertex and
  // one unmapped run: the same field; with directions at right angles the mapping turns the metrics
  // and prints its notice.
  auto chain = [] {
    MapLine l({0.0, 0.3, 0.7, 1.0}, {0.05, 1.0, 0.2, 2.0});
    const double m2[6] = {4.0, 1.0, 0.2, 9.0, 0.5, 2.0};
    for (int k = 0; k < 6; ++k) l.met[6 + std::size_t(k)] = m2[k];
    return l;
  };
  MapLine a = chain(), b = chain();
  int pa = 10, pb = 10;
  a.run(0, 1, 1.5, 2, pa);
  const std::string quiet = b.run(0, 0, 1.5, 2, pb);
  EXPECT_TRUE(quiet.empty()) << quiet;
  for (std::size_t i = 0; i < a.met.size(); ++i) EXPECT_NEAR(a.met[i], b.met[i], 1e-10 * std::fabs(b.met[i]) + 1e-14) << i;
  MapLine c = chain();
  c.dir[3] = 1.0, c.dir[5] = 0.0;  // vertex 2 along x
  int pc = 1;
  const std::string notice = c.run(0, 1, 1.5, 2, pc);
  EXPECT_NE(notice.find(" dot "), std::string::npos) << notice;
  // A vertex without direction: its metric is not turned and no notice is printed.
  MapLine z = chain(), u = chain();
  z.dir[3] = z.dir[4] = z.dir[5] = 0.0;
  int pz = 10, pu = 10;
  const std::string none = z.run(0, 1, 1.5, 2, pz);
  u.run(0, 0, 1.5, 2, pu);
  EXPECT_TRUE(none.empty()) << none;
  for (std::size_t i = 0; i < z.met.size(); ++i) EXPECT_NEAR(z.met[i], u.met[i], 1e-10 * std::fabs(u.met[i]) + 1e-14) << i;
}

TEST(MappedGradation, PassesAndSkip) {
  // A pass count of 0 runs up to 50 passes and writes 50 back; the factor 1 leaves the metric.
  MapLine l({0.0, 1.0, 2.0, 3.0}, {0.01, 10.0, 10.0, 10.0});
  int maxpass = 0;
  l.run(0, 0, 1.2, 1, maxpass);
  EXPECT_EQ(maxpass, 50);
  EXPECT_LT(l.size(4), 10.0);
  EXPECT_GT(l.size(4), l.size(3));
  MapLine s({0.0, 1.0}, {0.01, 10.0});
  const std::vector<double> before = s.met;
  int mp = 5;
  const std::string out = s.run(1, 0, 1.0, 1, mp);
  EXPECT_EQ(s.met, before);
  EXPECT_NE(out.find("  ## INFO : GRADATION SKIPPED  (SIZE GRADATION "), std::string::npos) << out;
}
