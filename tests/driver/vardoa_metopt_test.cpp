// "-hmsh" on the bundled cube: the metric the run builds from the mesh itself measures the mesh's
// own edges close to unit, and the adaptation to it ends with a valid mesh of the same domain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace {

using fixtures::run_vardo;
using readers::Mesh;
using readers::read_mesh;
using readers::result_name;

const std::string kCube = std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh";

// The length of e in a metric as the file stores it: m11, m12, m22, m13, m23, m33.
double length_in(const std::vector<double>& m, const double* e) {
  return std::sqrt(m[0] * e[0] * e[0] + m[2] * e[1] * e[1] + m[5] * e[2] * e[2] +
                   2 * (m[1] * e[0] * e[1] + m[3] * e[0] * e[2] + m[4] * e[1] * e[2]));
}

TEST(ImpliedMetricRun, CubeEdgesAreNearUnitInItsOwnMetric) {
  readers::InDir dir("hmsh_cube");
  ASSERT_TRUE(dir.ok());
  // The report road writes the input mesh with the metric built for it.
  auto r = run_vardo("-in " + kCube + " -hmsh -nosurf -novol -imem 1 -gmem 1 -out own.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Mesh own = read_mesh(result_name("own.o"));
  const auto met = readers::read_kwd("own.o.sol", GmfSolAtVertices).reals;
  ASSERT_EQ(met.size(), own.xyz.size());
  ASSERT_FALSE(own.tets.empty());
  valid::expect_valid(result_name("own.o"));
  std::vector<double> sum(own.xyz.size(), 0.0), count(own.xyz.size(), 0.0);
  static const int kEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (const auto& t : own.tets)
    for (const auto& e : kEdge) {
      const int a = t[std::size_t(e[0])], b = t[std::size_t(e[1])];
      double u[3];
      for (int c = 0; c < 3; ++c) u[c] = readers::X(own, b)[std::size_t(c)] - readers::X(own, a)[std::size_t(c)];
      const double l = 0.5 * (length_in(met[std::size_t(a - 1)], u) + length_in(met[std::size_t(b - 1)], u));
      for (int v : {a, b}) {
        sum[std::size_t(v - 1)] += l;
        count[std::size_t(v - 1)] += 1.0;
      }
    }
  for (std::size_t v = 0; v < sum.size(); ++v) {
    ASSERT_GT(count[v], 0.0) << v + 1;
    const double mean = sum[v] / count[v];
    EXPECT_GE(mean, 0.71) << "vertex " << v + 1;
    EXPECT_LE(mean, 1.41) << "vertex " << v + 1;
  }

  // The adaptation to that metric.
  r = run_vardo("-in " + kCube + " -hmsh -imem 1 -gmem 1 -out cube.o");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Mesh in = read_mesh(kCube), out = read_mesh(result_name("cube.o"));
  double vin = 0.0;
  for (const auto& t : in.tets) vin += std::fabs(readers::vol6(in, t));
  readers::expect_valid_volume(out, vin / 6.0);
  EXPECT_EQ(readers::read_kwd("cube.o.sol", GmfSolAtVertices).count, std::int64_t(out.xyz.size()));
}

}  // namespace
