// Gradient recovery and its boundary correction.
#include "metric/am_gradrec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"

namespace {

// Returns the mesh edges as a flat list of 1-based vertex pairs. Each tetrahedron offers its 6
// pairs, lower number first, and the set drops repeats: tetrahedra (1,2,3,4) and (2,1,3,5) share
// three edges, so 12 pairs become 9.
std::vector<int> edges_of(const fixtures::patch::PatchMesh& p) {
  std::set<std::pair<int, int>> e;
  for (int t = 1; t <= p.ne; ++t)
    for (int a = 1; a <= 4; ++a)
      for (int b = a + 1; b <= 4; ++b) e.insert(std::minmax(p.tet(a, t), p.tet(b, t)));
  std::vector<int> out;
  for (const auto& [a, b] : e) out.insert(out.end(), {a, b});
  return out;
}

// A nodal field on a structured cube whose gradient is recovered on construction. One vertex
// outside every tetrahedron is appended, so np is p.np + 1 while p.np still counts the cube's own
// vertices.
struct GradField {
  fixtures::patch::PatchMesh p;
  int np;
  std::vector<double> f, grad, weight;
  std::string said;  // what the last correction printed
  explicit GradField(int n, double (*fn)(const double*)) : p(fixtures::patch::structured_cube(n)) {
    p.coord.insert(p.coord.end(), {3.0, 3.0, 3.0});  // in no tetrahedron
    np = p.np + 1;
    for (int v = 0; v < np; ++v) f.push_back(fn(p.coord.data() + 3 * v));
    // Non-zero filler, so a zero found later at the isolated vertex must have been written by the
    // recovery.
    grad.assign(3 * std::size_t(np), 7.0);
    weight.assign(std::size_t(np), 7.0);
    capture::output_of([&] {
      gradrcvy_(0, p.ne, np, 0, p.tets(), 0, Cols<const double>(p.coord.data(), 3), Vec1<const double>(f.data()),
                Cols<double>(grad.data(), 3), Vec1<double>(weight.data()));
    });
  }
  // Takes a 1-based vertex number, whereas f and weight are indexed from 0.
  const double* g(int v) const { return grad.data() + 3 * std::size_t(v - 1); }
  // Corrects grad in place, so successive calls build on each other. The result is -1 when the
  // routine returns normally and 13 when it stops the run.
  int correct(int method) {
    const std::vector<int> e = edges_of(p);
    std::vector<double> state(static_cast<std::size_t>(np)), count(static_cast<std::size_t>(np));
    std::vector<int> lpoib = p.lpoib;
    lpoib.push_back(0);
    auto [out, code] = capture::captured([&] {
      gradcorr_(method, 0, 0, p.np, p.nf, int(e.size() / 2), 0, p.tris(), Cols<const int>(e.data(), 2),
                Vec1<const int>(lpoib.data()), 0, Cols<double>(grad.data(), 3), Vec1<double>(state.data()),
                Vec1<double>(count.data()));
    });
    said = out;
    return code;
  }
};

}  // namespace

TEST(GradientRecovery, ALinearFieldGetsItsExactGradientAtEveryConnectedVertex) {
  GradField fd(3, [](const double* x) { return 2.0 * x[0] - 3.0 * x[1] + 0.5 * x[2] + 1.0; });
  for (int v = 1; v <= fd.p.np; ++v) {
    // The field is linear in every tetrahedron, so averaging the element gradients keeps the exact
    // slope up to rounding.
    EXPECT_NEAR(fd.g(v)[0], 2.0, 1e-12);
    EXPECT_NEAR(fd.g(v)[1], -3.0, 1e-12);
    EXPECT_NEAR(fd.g(v)[2], 0.5, 1e-12);
    EXPECT_GT(fd.weight[std::size_t(v - 1)], 0.0);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(fd.g(fd.np)[k], 0.0);
  EXPECT_EQ(fd.weight[std::size_t(fd.np - 1)], 0.0);
}

TEST(GradientRecovery, TheBoundaryCorrectionRepairsShortDistanceGradients) {
  // The distance to the plane x = 0.25: constant on the cells x < 1/2, so the vertices of x = 0
  // (all on the boundary) get a zero gradient; the correction gives them their neighbours'.
  GradField fd(2, [](const double* x) { return std::fabs(x[0] - 0.25); });
  int shorts = 0;
  for (int v = 1; v <= fd.p.np; ++v)
    if (std::hypot(fd.g(v)[0], fd.g(v)[1], fd.g(v)[2]) < 0.1) ++shorts;
  // The 3 x 3 vertices of x = 0. At x = 1/2 the flat cells meet cells of slope (0.75 - 0.25) / 0.5
  // = 1, so those gradients stay above 0.1.
  EXPECT_EQ(shorts, 9);
  EXPECT_EQ(fd.correct(2), -1);
  for (int v = 1; v <= fd.p.np; ++v) {
    EXPECT_NEAR(fd.g(v)[0], 1.0, 1e-12) << "vertex " << v;
    EXPECT_NEAR(std::hypot(fd.g(v)[0], fd.g(v)[1], fd.g(v)[2]), 1.0, 1e-12);
  }
}

TEST(GradientRecovery, TheCorrectionStopsOnAZeroInteriorGradientOrAnUnknownMethod) {
  // With two cells per side the centre is the one interior vertex, and a constant field leaves it
  // no direction to pass on.
  GradField flat(2, [](const double*) { return 1.0; });
  EXPECT_EQ(flat.correct(2), 13);
  EXPECT_TRUE(capture::has(flat.said, "## ERROR: GRADCORR: NULL DISTANCE GRADIANT ")) << flat.said;
  EXPECT_TRUE(capture::has(flat.said, "IN THE VOLUME ")) << flat.said;
  GradField lin(1, [](const double* x) { return x[0]; });
  EXPECT_EQ(lin.correct(3), 13);
  // Method 1 replaces every boundary gradient by its done neighbours': none here (all on the boundary).
  EXPECT_EQ(lin.correct(1), -1);
}
