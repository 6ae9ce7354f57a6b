// The edge-length table in the surface maps.
#include "kernel/quality/zub_quaface.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// Edges from the origin to (x, 0, z) for each given x (z the tilt), each end a boundary point of
// type 2 with normal (0, 0, 1) and the metric diag(1, 1, 100); flags as given.
struct HlTable {
  std::vector<double> coord = {0, 0, 0}, met = {1, 0, 0, 1, 0, 100}, bconr;
  std::vector<int> edges, flags, lpoib = {1}, bconi;
  HlTable(const std::vector<double>& x, double z, int flag) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      coord.insert(coord.end(), {x[i], 0.0, z});
      met.insert(met.end(), {1, 0, 0, 1, 0, 100});
      edges.insert(edges.end(), {1, int(i) + 2});
      flags.push_back(flag);
      lpoib.push_back(int(i) + 2);
    }
    for (std::size_t v = 0; v < lpoib.size(); ++v) {
      bconi.insert(bconi.end(), {int(v) + 1, 0, 0, 2, 1, 0});
      bconr.insert(bconr.end(), {0, 0, 0, 0, 1});
    }
  }
  std::string print() const {
    return capture::output_of([&] {
      zub_histlenedgmap_(1, 1, Vec1<const int>(lpoib.data()), Cols<const int>(bconi.data(), 6),
                         Cols<const double>(bconr.data(), 5), int(flags.size()), Cols<const double>(coord.data(), 3),
                         Cols<const double>(met.data(), 6), Cols<const int>(edges.data(), 2),
                         Vec1<const int>(flags.data()));
    });
  }
};

// The items after `label` on its line.
std::vector<std::string> hl_items(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  if (at == std::string::npos) return {};
  std::istringstream in(out.substr(at + label.size(), out.find('\n', at) - at - label.size()));
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

}  // namespace

TEST(SurfaceMapLengths, OneUnitEdge) {
  const std::string out = HlTable({1.0}, 0.0, 1).print();
  const auto mx = hl_items(out, "     Max. R-length  "), mn = hl_items(out, "     Min. R-length  ");
  ASSERT_EQ(mx.size(), 4u) << out;
  EXPECT_DOUBLE_EQ(std::stod(mx[0]), 1.0);
  EXPECT_EQ(mx[2] + " " + mx[3], "1 2");
  ASSERT_EQ(mn.size(), 4u);
  EXPECT_NEAR(std::stod(mn[0]), 1.0000000150474662e30, 1e16);
  EXPECT_EQ(mn[2] + " " + mn[3], "0 0");
  EXPECT_NE(out.find("      0.71 < L < 1.41              1       100.00 %"), std::string::npos) << out;
  EXPECT_NE(out.find("      0.90 < L < 1.11              1       100.00 %"), std::string::npos) << out;
  for (const char* row : {"      0.00 < L < 0.20", "      0.71 < L < 0.90", "      1.11 < L < 1.41"})
    EXPECT_EQ(out.find(row), std::string::npos) << row;
  EXPECT_TRUE(capture::output_of([] {
                zub_histlenedgmap_(1, 1, Vec1<const int>(), Cols<const int>(), Cols<const double>(), 0,
                                   Cols<const double>(), Cols<const double>(), Cols<const int>(), Vec1<const int>());
              }).empty());
}

TEST(SurfaceMapLengths, ClassBoundsAndMapping) {
  // The single-precision bound 0.71 closes its class.
  const std::string out = HlTable({0.7099999785423279, 0.71}, 0.0, 1).print();
  EXPECT_NE(out.find("      0.50 < L < 0.71              1        50.00 %"), std::string::npos) << out;
  EXPECT_NE(out.find("      0.71 < L < 0.90              1        50.00 %"), std::string::npos) << out;
  // A tilted edge: measured in the metric as stored when it is no boundary edge (sqrt(1 + 100/4)),
  // in the surface map (the edge turned into the tangent plane: its Euclidean length) when it is.
  const double plain = std::stod(hl_items(HlTable({1.0}, 0.5, 1).print(), "     Max. R-length  ").at(0));
  const double mapped = std::stod(hl_items(HlTable({1.0}, 0.5, -1).print(), "     Max. R-length  ").at(0));
  EXPECT_NEAR(plain, std::sqrt(26.0), 1e-9);
  EXPECT_NEAR(mapped, std::sqrt(1.25), 1e-9);
}
