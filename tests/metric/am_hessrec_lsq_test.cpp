#include "metric/am_hessrec_lsq.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

using capture::captured;

// Vertex 1 at (0.2, -0.1, 0.3) with neighbours 2..n; two fields per vertex: a linear one and another
// linear one, fitted together.
struct Stencil {
  std::vector<double> coord;
  std::vector<double> field;  // 2 per vertex
  std::vector<int> ring;

  explicit Stencil(const std::vector<std::vector<double>>& offsets) {
    add(0, 0, 0);
    for (const auto& o : offsets) {
      add(o[0], o[1], o[2]);
      ring.push_back(int(coord.size() / 3));
    }
  }
  void add(double dx, double dy, double dz) {
    const double x = 0.2 + dx, y = -0.1 + dy, z = 0.3 + dz;
    coord.insert(coord.end(), {x, y, z});
    field.insert(field.end(), {1.0 + 2.0 * x - 3.0 * y + 0.5 * z, -x + 4.0 * z});
  }
  std::vector<double> fit(int iwei) const {
    std::vector<double> r(6, NAN);
    zub_compgralst_(iwei, 2, {coord.data(), 3}, {field.data(), 2}, 1, int(ring.size()), ring.data(), r.data());
    return r;
  }
};

const std::vector<double> kExact = {2.0, -3.0, 0.5, -1.0, 0.0, 4.0};

}  // namespace

TEST(LeastSquares, LinearFieldsAreFittedExactlyWithEveryWeight) {
  const Stencil s({{1, 0, 0}, {0, 2, 0}, {0, 0, 0.5}, {-1, -1, 0.3}, {0.4, -0.7, -2}});
  for (int iwei : {kLsqUnit, kLsqInvDist, kLsqInvDist2}) {
    const std::vector<double> r = s.fit(iwei);
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(r[std::size_t(q)], kExact[std::size_t(q)], 1e-12) << iwei;
  }
  // No neighbour: zeros.
  const Stencil none({});
  EXPECT_EQ(none.fit(kLsqInvDist), std::vector<double>(6, 0.0));
}

TEST(LeastSquares, DegenerateNeighboursAreHandled) {
  // A neighbour on the vertex itself is reported and left out.
  Stencil dup({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}});
  std::vector<double> r;
  const auto [out, code] = captured([&] { r = dup.fit(kLsqInvDist); });
  EXPECT_EQ(code, -1);
  EXPECT_NE(out.find("  ** internal : invalid wei in zub_compgralst : "), std::string::npos);
  EXPECT_NE(out.find("  point ipoin "), std::string::npos);
  EXPECT_NE(out.find("  point ipvoi "), std::string::npos);
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(r[std::size_t(q)], kExact[std::size_t(q)], 1e-12);
  // Neighbours along one line through the vertex: the derivative along it only.
  const Stencil line({{1, 1, 0}, {-2, -2, 0}, {0.5, 0.5, 0}});
  r = line.fit(kLsqInvDist);
  for (int c = 0; c < 2; ++c) {
    const double along = (kExact[3 * std::size_t(c)] + kExact[3 * std::size_t(c) + 1]) / 2.0;
    EXPECT_NEAR(r[3 * std::size_t(c)], along, 1e-12);
    EXPECT_NEAR(r[3 * std::size_t(c) + 1], along, 1e-12);
    EXPECT_NEAR(r[3 * std::size_t(c) + 2], 0.0, 1e-12);
  }
}

TEST(LeastSquares, InvalidKernelCallsEndTheRun) {
  const Stencil s({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  struct Case {
    int iwei, ncomp;
    const char* line;
  };
  for (const Case& c : {Case{3, 1, "  ## ERROR:  ZUB_COMPGRALST: INVALID WEIGHT CHOICE "},
                        Case{-1, 1, "  ## ERROR:  ZUB_COMPGRALST: INVALID WEIGHT CHOICE "},
                        Case{kLsqInvDist, kLsqMaxComp + 1, "INCREASE THE NUMBER OF COMPONENTS"}}) {
    std::vector<double> r(3 * 7, 0.0), f(7 * 4, 0.0);
    const auto [out, code] = captured([&] {
      zub_compgralst_(c.iwei, c.ncomp, {s.coord.data(), 3}, {f.data(), 7}, 1, 3, s.ring.data(), r.data());
    });
    EXPECT_EQ(code, 13) << c.iwei << " " << c.ncomp;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}
