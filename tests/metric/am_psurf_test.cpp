// The metric of the body surfaces read from "body.surf".
#include "metric/am_psurf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/quality/am_elmet.hpp"
#include "kernel/topo/am_dopt.hpp"

namespace {

// Two triangles of surface 1 (one the translate of the other, sharing vertex 2) and one of surface
// 2, spanning 10 units along x; a boundary point per vertex.
struct Body {
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 1, 1, 0, 10, 0, 0, 9, 0.5, 0.2};
  std::vector<int> bface = {1, 2, 3, 0, 2, 4, 5, 0, 4, 6, 7, 0};
  std::vector<int> lfasu = {1, 1, 2};
  std::vector<int> bconi, bsurf = std::vector<int>(8, 0);
  std::vector<double> dopt = std::vector<double>(500, 0.0), fmet = std::vector<double>(18, 0.0),
                      met = std::vector<double>(42, -1.0), weight = std::vector<double>(7, -1.0);
  Body() {
    for (int v = 1; v <= 7; ++v) bconi.insert(bconi.end(), {v, 0, 0, 2, 1, 0});
  }
  std::string run() {
    return capture::output_of([&] {
      am_psurf_(Vec1<const double>(dopt.data()), 7, 3, 7, 2, Cols<const double>(coord.data(), 3),
                Cols<const int>(bface.data(), 4), Vec1<const int>(lfasu.data()), Cols<const int>(bconi.data(), 6),
                Cols<int>(bsurf.data(), 4), Cols<double>(fmet.data(), 6), Cols<double>(met.data(), 6),
                Vec1<double>(weight.data()));
    });
  }
  const double* at_vertex(int v) const { return met.data() + 6 * std::size_t(v - 1); }
};

void ps_iso(const double* m, double v, int p) {
  const double iso[6] = {v, 0, 0, v, 0, v};
  for (int c = 0; c < 6; ++c) EXPECT_NEAR(m[c], iso[c], 1e-12 * v) << "vertex " << p << " entry " << c;
}

}  // namespace

TEST(BodySurfaceMetric, DefaultMetricWithoutABody) {
  readers::InDir dir("psurf_none");
  // dopt(81) at 0: h0 a tenth of the 10-unit extent, the identity.
  Body b;
  b.run();
  for (int v = 1; v <= 7; ++v) {
    ps_iso(b.at_vertex(v), 1.0, v);
    EXPECT_EQ(b.weight[std::size_t(v - 1)], 0.0);
  }
  // A given normal size.
  Body c;
  at(c.dopt.data(), Dopt::normal_size) = 0.5;
  c.run();
  for (int v = 1; v <= 7; ++v) ps_iso(c.at_vertex(v), 4.0, v);
}

TEST(BodySurfaceMetric, BodyTrianglesGiveTheirMetric) {
  readers::InDir dir("psurf_body");
  std::ofstream("body.surf") << "1 1\n";
  Body b;
  const std::string out = b.run();
  EXPECT_NE(out.find("selectionned for body definition"), std::string::npos) << out;
  // The metric of the first triangle: both body triangles have it, so vertex 2 (on both) has it too.
  double want[6];
  int ninv = 0;
  const std::vector<int> tri = {1, 2, 3, 0};
  bfacemet_(1, Cols<const double>(b.coord.data(), 3), Cols<const int>(tri.data(), 4), Cols<double>(want, 6), -1.0, ninv);
  for (int v : {1, 2, 3, 4, 5})
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(b.at_vertex(v)[c], want[c], 1e-10 * std::fabs(want[0])) << v << " " << c;
  EXPECT_NEAR(b.weight[1], 2.0 * airtri3_(Cols<const double>(b.coord.data(), 3), tri.data()), 1e-15);
  // Vertices 6 and 7 touch only surface 2, which is no body: the default metric.
  ps_iso(b.at_vertex(6), 1.0, 6);
  ps_iso(b.at_vertex(7), 1.0, 7);
}
