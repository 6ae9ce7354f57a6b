#include "metric/am_hessbdry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"

namespace {

using capture::count_of;
using capture::has;
using capture::output_of;

// Boundary marks of the cube [0,n]^3: non-zero on its sides.
std::vector<int> sides_of(const fixtures::TetMesh& m, int n) {
  std::vector<int> b(std::size_t(m.np), 0);
  for (int i = 0; i < m.np; ++i)
    for (int k = 0; k < 3; ++k)
      if (m.coord[3 * i + k] == 0.0 || m.coord[3 * i + k] == n) b[std::size_t(i)] = 1;
  return b;
}

struct Work {
  std::vector<double> grad, state, count;
  explicit Work(int np) : grad(3 * std::size_t(np), 0.0), state(std::size_t(np)), count(std::size_t(np)) {}
};

std::string run(int map, int ntet, int np, const std::vector<int>& tets, const std::vector<int>& edges,
                const std::vector<int>& lpoib, Work& w, std::vector<double>& hes, bool every = false) {
  return output_of([&] {
    hessrbdry_(map, ntet, np, int(edges.size() / 2), {tets.data(), 4}, {edges.data(), 2},
               Vec1<const int>(lpoib.data()), {w.grad.data(), 3}, {hes.data(), 6}, Vec1<double>(w.state.data()),
               Vec1<double>(w.count.data()), every);
  });
}

}  // namespace

// A constant Hessian field comes back whatever the corrected boundary vertices held; the vertices
// that share no tetrahedron with an interior vertex keep what they had, unless every boundary vertex
// is to be corrected.
TEST(HessianBoundaryCorrection, ConstantFieldIsKept) {
  const double h0[6] = {3, -1, 0.5, 2, 0.25, 7};
  for (const bool every : {false, true})
    for (int n : {2, 3, 4}) {
      auto m = fixtures::cube(n);
      const auto edges = fixtures::edge_list(m);
      const auto lpoib = sides_of(m, n);
      std::vector<char> touches(std::size_t(m.np), 0);
      for (int e = 0; e < m.ne; ++e) {
        bool inner = false;
        for (int k = 0; k < 4; ++k) inner |= lpoib[std::size_t(m.intmat[4 * e + k] - 1)] == 0;
        for (int k = 0; k < 4; ++k) touches[std::size_t(m.intmat[4 * e + k] - 1)] |= char(inner);
      }
      // Junk at the vertices to correct, the constant everywhere else.
      std::vector<double> hes(6 * std::size_t(m.np));
      for (int i = 0; i < m.np; ++i)
        for (int c = 0; c < 6; ++c) hes[6 * i + c] = lpoib[std::size_t(i)] && (touches[std::size_t(i)] || every) ? 1e3 * (i + 1) + c : h0[c];
      const std::vector<double> before = hes;
      Work w(m.np);
      const std::string out = run(0, m.ne, m.np, m.intmat, edges, lpoib, w, hes, every);
      EXPECT_TRUE(has(out, "  Hessian boundary correction \n")) << out;
      EXPECT_TRUE(has(out, "             0 nodes left\n")) << out;
      for (int i = 0; i < m.np; ++i) {
        const bool corrected = lpoib[std::size_t(i)] && (touches[std::size_t(i)] || every);
        for (int c = 0; c < 6; ++c) {
          if (corrected)
            EXPECT_NEAR(hes[6 * i + c], h0[c], 1e-12) << every << " " << n << " vertex " << i + 1;
          else
            EXPECT_EQ(hes[6 * i + c], before[6 * i + c]) << every << " " << n << " vertex " << i + 1;
        }
        EXPECT_EQ(w.state[std::size_t(i)], -1.0);
      }
    }
}

// Vertices 1, 2 interior; 3 and 5 share the tetrahedron (1, 2, 3, 5) with them; 4 and 6 do not.
TEST(HessianBoundaryCorrection, FrontsAndMeans) {
  const std::vector<int> tets = {1, 2, 3, 5, 3, 4, 5, 6};
  const std::vector<int> lpoib = {0, 0, 1, 2, 3, 4};
  const auto field = [] {
    std::vector<double> h;
    for (int i = 1; i <= 6; ++i)
      for (int c = 0; c < 6; ++c) h.push_back(i * 10.0 + c);
    return h;
  };
  struct Case {
    const char* what;
    std::vector<int> edges;
    double want3, want5;  // first components after the correction
    int lines;            // " nodes left" lines
  };
  const Case cases[] = {
      // 3 averages interior 1, 2 and final boundary 4; 5 takes 1.
      {"one front", {3, 1, 2, 3, 3, 4, 1, 5}, (10 + 20 + 40) / 3.0, 10, 1},
      // 5 sees only 3: it takes 3's mean one front later.
      {"two fronts", {1, 3, 2, 3, 3, 5}, 15, 15, 2},
      // 5 has no edge to a final vertex: it ends with a zero Hessian after 50 fronts.
      {"unreachable", {1, 3}, 10, 0, 50},
  };
  for (const auto& c : cases) {
    std::vector<double> hes = field();
    Work w(6);
    const std::string out = run(0, 2, 6, tets, c.edges, lpoib, w, hes);
    EXPECT_TRUE(has(out, "    Number of boundary points            2\n")) << c.what << out;
    EXPECT_EQ(count_of(out, " nodes left\n"), c.lines) << c.what << out;
    EXPECT_NEAR(hes[6 * 2], c.want3, 1e-12) << c.what;
    EXPECT_NEAR(hes[6 * 4], c.want5, 1e-12) << c.what;
    for (int v : {1, 2, 4, 6})
      for (int k = 0; k < 6; ++k) EXPECT_EQ(hes[6 * (v - 1) + k], v * 10.0 + k) << c.what;
  }

  // No edge at all: the warning pair, nothing changed.
  std::vector<double> hes = field();
  Work w(6);
  const std::string out = run(0, 2, 6, tets, {}, lpoib, w, hes);
  EXPECT_EQ(out, "   ## WARNING: HESSRECOVERY: NO EDGE => NO HESSIAN \n               BOUNDARY CORRECTION \n");
  EXPECT_EQ(hes, field());
}

// Mapped mode turns the donor's Hessian from its gradient direction onto the receiver's, unless a
// gradient is null.
TEST(HessianBoundaryCorrection, MappedModeTurnsBorrowedHessians) {
  const std::vector<int> tets = {1, 2, 3, 4};
  const std::vector<int> lpoib = {0, 1, 1, 1};
  const std::vector<int> edges = {1, 2};
  struct Case {
    const char* what;
    double gdonor[3], grecv[3];
    double want[6];
  };
  const Case cases[] = {
      {"x onto y", {2, 0, 0}, {0, 0.5, 0}, {2, 0, 0, 1, 0, 3}},
      {"same direction", {1, 0, 0}, {3, 0, 0}, {1, 0, 0, 2, 0, 3}},
      {"null donor gradient", {0, 0, 0}, {0, 1, 0}, {1, 0, 0, 2, 0, 3}},
  };
  for (const auto& c : cases) {
    std::vector<double> hes = {1, 0, 0, 2, 0, 3, 9, 9, 9, 9, 9, 9, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    Work w(4);
    for (int k = 0; k < 3; ++k) {
      w.grad[k] = c.gdonor[k];
      w.grad[3 + k] = c.grecv[k];
    }
    run(1, 1, 4, tets, edges, lpoib, w, hes);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(hes[6 + k], c.want[k], 1e-12) << c.what;
  }
}

TEST(HessianBoundaryCorrection, OlderFormCorrectsEveryBoundaryTriangleVertex) {
  auto m = fixtures::cube(2);
  const auto edges = fixtures::edge_list(m);
  std::vector<double> hes(6 * std::size_t(m.np), 4.0), state(std::size_t(m.np)), count(std::size_t(m.np));
  for (int f = 0; f < m.nf; ++f)
    for (int k = 0; k < 3; ++k) hes[6 * std::size_t(m.bface[4 * f + k] - 1)] = -50.0;
  const std::string out = output_of([&] {
    hessbrdy_(m.np, int(edges.size() / 2), m.nf, {edges.data(), 2}, {m.bface.data(), 4}, {hes.data(), 6},
              Vec1<double>(state.data()), Vec1<double>(count.data()));
  });
  EXPECT_TRUE(has(out, "  Hessian boundery correction \n")) << out;
  EXPECT_TRUE(has(out, "    Number of boundary points           26\n")) << out;
  for (int i = 0; i < m.np; ++i) EXPECT_NEAR(hes[6 * i], 4.0, 1e-12) << i + 1;
}
