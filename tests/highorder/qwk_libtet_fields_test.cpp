// Fields on meshes of the element library: vertex derivatives, gradient differentials,
// discontinuity flags, degree-k triangle meshes, degree-of-freedom counts, the small writers, Lp
// interpolation errors and the analytic test functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_nodes.hpp"
#include "meshio/gmflib.hpp"
#include "xov/xov_object.hpp"

namespace {

// Returns dim + 1 barycentric coordinates per node, node after node: a triangle of degree 2 gives
// 6 nodes and 18 numbers. The first dim + 1 nodes are the vertices, an order make_mesh relies on.
std::vector<double> ref_nodes(int dim, int k) {
  std::vector<double> r(std::size_t(qwk_NodeCount(dim, k)) * (dim + 1));
  EXPECT_EQ(qwk_CreatePkGeometry(dim, k, r.data()), 1);
  return r;
}

// A mesh of degree-g triangles (dim 2) or tetrahedra (dim 3) of the unit square or cube: n cells a
// side, interior vertices shaken, diagonals of both directions, every third element listed with the
// other orientation; each element's non-vertex nodes are its own, placed at their barycentric
// position moved by a smooth bump `curve`. Nodes from 1 at 3(n - 1); vertices first.
struct Mesh {
  // nV counts the vertices, nNod all nodes including those inside edges and elements, nE the
  // elements, and siz the nodes of one element. With g = 1 there are no further nodes and nNod
  // equals nV.
  int dim = 2, g = 1, nV = 0, nNod = 0, nE = 0, siz = 0;
  std::vector<double> crd;
  std::vector<int> ele;
  // Elements count from 0 although the node numbers inside them count from 1. The pointer goes
  // into ele and lasts until that vector grows.
  const int* nodes(int e) const { return &ele[std::size_t(e) * siz]; }
};

// Works in three passes: the vertex lattice, the list of straight elements over it, then the node
// list of each element, to which curved nodes are appended. A fixed seed gives the same mesh on
// each call, so results can be compared between calls.
Mesh make_mesh(int dim, int n, int g, double curve, bool flip = true, unsigned seed = 3) {
  Mesh m;
  m.dim = dim, m.g = g, m.siz = qwk_NodeCount(dim, g);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-0.25, 0.25);
  const int nz = dim == 3 ? n : 0;
  // Numbers the lattice along x first, then y, then z: for n = 2 the centre of the square, (1, 1,
  // 0), is node 1 + 1 + 3 * 1 = 5.
  auto id = [&](int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); };
  for (int l = 0; l <= nz; ++l)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const double h = 1.0 / n;
        // Only coordinates strictly between 0 and 1 are shaken, by at most a quarter of a cell.
        // Vertices on a side slide along it and never leave it, so the mesh still fills the unit
        // square or cube and its total measure stays 1.
        auto c = [&](int a) { return (a > 0 && a < n) ? (a + u(gen)) * h : a * h; };
        const double x = c(i), y = c(j), z = dim == 3 ? c(l) : 0.0;
        m.crd.insert(m.crd.end(), {x, y, z});
      }
  // Fixed before the curved nodes are appended, so numbers 1 to nV are the vertices and the first
  // 3 * nV entries of crd are their coordinates.
  m.nV = static_cast<int>(m.crd.size() / 3);
  std::vector<std::array<int, 4>> els;
  for (int l = 0; l < std::max(nz, 1); ++l)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (dim == 2) {
          const int a = id(i, j, 0), b = id(i + 1, j, 0), c = id(i + 1, j + 1, 0), d = id(i, j + 1, 0);
          // The diagonal changes direction from cell to cell like a chessboard, which gives
          // vertices with different numbers of triangles. All four triples run counter-clockwise.
          if ((i + j) % 2 == 0)
            els.push_back({a, b, c, 0}), els.push_back({a, c, d, 0});
          else
            els.push_back({a, b, d, 0}), els.push_back({b, c, d, 0});
        } else {
          // six tetrahedra around the main diagonal of the cube
          static constexpr int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
          // Each permutation is a walk from the cell's low corner to its high one, one axis at a
          // time: {0, 1, 2} passes (i,j,l), (i+1,j,l), (i+1,j+1,l), (i+1,j+1,l+1). Neighbouring
          // cells cut their common face along the same diagonal, so the mesh conforms. Odd
          // permutations give negative volumes, so 3-D meshes hold both orientations even without
          // flip.
          for (const auto& p : perm) {
            int q[3] = {i, j, l};
            std::array<int, 4> t{};
            t[0] = id(q[0], q[1], q[2]);
            for (int s = 0; s < 3; ++s) {
              ++q[p[s]];
              t[std::size_t(s + 1)] = id(q[0], q[1], q[2]);
            }
            els.push_back(t);
          }
        }
      }
  const std::vector<double> ref = ref_nodes(dim, g);
  for (std::size_t e = 0; e < els.size(); ++e) {
    std::array<int, 4> v = els[e];
    // Swapped before the other nodes are laid out, so those follow the turned vertex order.
    // Elements 2, 5, 8 and so on are affected.
    if (flip && e % 3 == 2) std::swap(v[1], v[2]);
    for (int j = 0; j < m.siz; ++j) {
      const double* b = &ref[std::size_t(j) * (dim + 1)];
      // The reference nodes begin with the vertices, so slot j is vertex j and no new node is
      // made.
      if (j <= dim) {
        m.ele.push_back(v[std::size_t(j)]);
        continue;
      }
      // The straight position first: the barycentric mean of the element's vertices, whose numbers
      // are lowered by one to index crd.
      double p[3] = {0, 0, 0};
      for (int a = 0; a <= dim; ++a)
        for (int c = 0; c < 3; ++c) p[c] += b[a] * m.crd[3 * std::size_t(v[std::size_t(a)] - 1) + c];
      // The bump depends on the position alone. Two elements that share an edge each own separate
      // nodes there, yet both copies move to the same place up to rounding, so the curved mesh has
      // no gaps. The y shift already uses the moved x.
      p[0] += curve * std::sin(3 * p[1] + 1), p[1] += curve * std::cos(2 * p[0]);
      if (dim == 3) p[2] += curve * std::sin(2 * p[0] + p[1]);
      m.crd.insert(m.crd.end(), {p[0], p[1], p[2]});
      m.ele.push_back(static_cast<int>(m.crd.size() / 3));
    }
  }
  m.nE = static_cast<int>(els.size());
  m.nNod = static_cast<int>(m.crd.size() / 3);
  return m;
}

// Every coefficient of total degree at most k.
std::vector<double*> coefs(int dim, int k, Polynomial p, bool exact = false) {
  // Collects pointers to coefficients so that tests can set or compare them in one loop. In 2-D,
  // p[0][i][j] belongs to x^i y^j; in 3-D, p[i][j][l] belongs to x^i y^j z^l. With exact, only the
  // top degree is kept: for dim 2 and k = 2 that is y^2, xy and x^2. The order is the same on each
  // call, so two lists can be paired by index.
  std::vector<double*> c;
  for (int i = 0; i <= k; ++i)
    for (int j = 0; j <= k - i; ++j) {
      if (dim == 2) {
        if (!exact || i + j == k) c.push_back(&p[0][i][j]);
      } else {
        for (int l = 0; l <= k - i - j; ++l)
          if (!exact || i + j + l == k) c.push_back(&p[i][j][l]);
      }
    }
  return c;
}

struct Pols {
  int dim, k;
  std::vector<Polynomial> p;
  // Owns n polynomials of one dimension and degree and releases them at the end of the scope with
  // the same pair, which FreePol needs. A Polynomial is a handle, so a loop taking it by value
  // still reaches the stored coefficients.
  Pols(int d, int deg, int n) : dim(d), k(deg), p(std::size_t(n)) {
    for (auto& q : p) q = AllocPol(d, deg);
  }
  ~Pols() {
    for (auto& q : p) FreePol(dim, k, q);
  }
};

// The element values of the polynomial Q at the mapped nodes of solRef.
std::vector<double> sample(const Mesh& m, int k, Polynomial Q, const std::vector<double>& solRef,
                           const std::vector<double>& geoRef) {
  // For each element it builds the map from the reference element to the curved one, carries the
  // solution nodes through it and evaluates Q there. The result holds ns values per element, so
  // nodes shared between elements are sampled once per element.
  const int ns = qwk_NodeCount(m.dim, k);
  std::vector<double> val;
  Polynomial map[3] = {};
  for (int c = 0; c < m.dim; ++c) map[c] = AllocPol(m.dim, m.g);
  for (int e = 0; e < m.nE; ++e) {
    EXPECT_EQ(MapRef2Pk(m.dim, m.g, geoRef.data(), m.crd.data(), m.nodes(e), map), 1);
    for (int i = 0; i < ns; ++i) {
      double x[3] = {0, 0, 0};
      // The + 1 skips the first barycentric coordinate: the remaining dim numbers are the
      // Cartesian coordinates on the reference element, which is what the map takes.
      for (int c = 0; c < m.dim; ++c) x[c] = EvalPolHorner(m.dim, m.g, map[c], &solRef[std::size_t(i) * (m.dim + 1) + 1]);
      val.push_back(EvalPolHorner(m.dim, k, Q, x));
    }
  }
  for (int c = 0; c < m.dim; ++c) FreePol(m.dim, m.g, map[c]);
  return val;
}

}  // namespace

// ---- SolutionDerivatives -------------------------------------------------------------------------

TEST(SolutionDerivatives, OnePolynomialGivesItsTopCoefficientsAtEveryTouchedVertex) {
  // All elements sample the same polynomial, so each yields the same k-th differential and any
  // weighted mean over the elements at a vertex must return it. This checks the derivatives
  // without depending on the weights.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int dim = 2; dim <= 3; ++dim)
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE("dim " + std::to_string(dim) + " k " + std::to_string(k));
      const Mesh m = make_mesh(dim, dim == 2 ? 5 : 2, 2, 0.02);
      const std::vector<double> geoRef = ref_nodes(dim, 2), solRef = ref_nodes(dim, k);
      Polynomial Q = AllocPol(dim, k);
      for (double* c : coefs(dim, k, Q)) *c = u(gen);
      const std::vector<double> val = sample(m, k, Q, solRef, geoRef);
      // one vertex more that no element holds; lower coefficients preset
      const int nbrVer = m.nV + 1;
      // The last entry belongs to a vertex that no element contains. Its preset 5 must survive, as
      // must the 7 in all coefficients below degree k: the call writes top coefficients only, and
      // only where an element contributes.
      Pols dif(dim, k, nbrVer);
      for (auto& p : dif.p) {
        for (double* c : coefs(dim, k - 1, p)) *c = 7.0;
      }
      for (double* c : coefs(dim, k, dif.p.back(), true)) *c = 5.0;
      ASSERT_EQ(qwk_DiffSolPkMesh(dim, 2, nbrVer, m.nE, m.siz, geoRef.data(), m.crd.data(), m.ele.data(), k,
                                  qwk_NodeCount(dim, k), solRef.data(), val.data(), dif.p.data(), 0, nullptr),
                1);
      const std::vector<double*> want = coefs(dim, k, Q, true);
      for (int v = 0; v < m.nV; ++v) {
        const std::vector<double*> got = coefs(dim, k, dif.p[std::size_t(v)], true);
        for (std::size_t c = 0; c < want.size(); ++c) EXPECT_NEAR(*got[c], *want[c], 1e-7) << "vertex " << v + 1;
        for (double* c : coefs(dim, k - 1, dif.p[std::size_t(v)])) EXPECT_EQ(*c, 7.0);
      }
      for (double* c : coefs(dim, k, dif.p.back(), true)) EXPECT_EQ(*c, 5.0);
      FreePol(dim, k, Q);
    }
}

TEST(SolutionDerivatives, InvertedElementsWeighWithTheirPositiveMeasure) {
  // the same triangle listed with both orientations around vertex 1: signed weights would cancel
  const double crd[9] = {0, 0, 0, 2, 0, 0, 0, 1, 0};
  const int ele[6] = {1, 2, 3, 1, 3, 2};
  const std::vector<double> ref = ref_nodes(2, 1);
  // gradients (1, 2) on the first element, (3, -4) on the second (values at its nodes 1, 3, 2)
  const double val[6] = {0, 2, 2, 0, -4, 6};
  // Each of the three vertices lies in both triangles, and each triangle has area 1.
  Pols dif(2, 1, 3);
  ASSERT_EQ(qwk_DiffSolPkMesh(2, 1, 3, 2, 3, ref.data(), crd, ele, 1, 3, ref.data(), val, dif.p.data(), 0, nullptr), 1);
  // Means of the two gradients with equal weights: (1 + 3) / 2 = 2 and (2 - 4) / 2 = -1.
  for (int v = 0; v < 3; ++v) {
    EXPECT_NEAR(dif.p[std::size_t(v)][0][1][0], 2.0, 1e-12);
    EXPECT_NEAR(dif.p[std::size_t(v)][0][0][1], -1.0, 1e-12);
  }
}

TEST(SolutionDerivatives, ModesChooseTheContributingElements) {
  const Mesh m = make_mesh(2, 4, 2, 0.02);
  const std::vector<double> geo = ref_nodes(2, 2), sol = ref_nodes(2, 2);
  // Q is the field that should be recovered. R has the coefficient 40 throughout, so even a small
  // share of a marked element would spoil the result visibly.
  Polynomial Q = AllocPol(2, 2), R = AllocPol(2, 2);
  Q[0][2][0] = 1.5, Q[0][1][1] = -0.5, Q[0][0][2] = 2.0;
  R[0][2][0] = 40, R[0][1][1] = 40, R[0][0][2] = 40;
  const std::vector<double> good = sample(m, 2, Q, sol, geo), bad = sample(m, 2, R, sol, geo);
  // the elements of the left half hold another polynomial and are marked
  std::vector<int> marks(std::size_t(m.nE), 0);
  std::vector<double> val = good;
  std::set<int> unmarkedVer;
  for (int e = 0; e < m.nE; ++e) {
    const int* n = m.nodes(e);
    // An element counts as left when its centroid is; vertices on the border then belong to marked
    // and unmarked elements alike.
    double cx = 0;
    for (int l = 0; l < 3; ++l) cx += m.crd[3 * std::size_t(n[l] - 1)] / 3;
    if (cx < 0.5) {
      marks[std::size_t(e)] = 1;
      for (int i = 0; i < 6; ++i) val[std::size_t(e) * 6 + i] = bad[std::size_t(e) * 6 + i];
    } else {
      for (int l = 0; l < 3; ++l) unmarkedVer.insert(n[l]);
    }
  }
  for (int mode : {1, 2}) {
    Pols dif(2, 2, m.nV);
    // Presets everything to -3 and then the top coefficients to 0: afterwards a top 0 means that
    // no element contributed, and the -3 shows that lower degrees were left alone.
    for (auto& p : dif.p)
      for (double* c : coefs(2, 2, p)) *c = -3.0;
    for (auto& p : dif.p)
      for (double* c : coefs(2, 2, p, true)) *c = 0.0;
    ASSERT_EQ(qwk_DiffSolPkMesh(2, 2, m.nV, m.nE, m.siz, geo.data(), m.crd.data(), m.ele.data(), 2, 6, sol.data(),
                                val.data(), dif.p.data(), mode, marks.data()),
              1);
    for (int v = 1; v <= m.nV; ++v) {
      Polynomial p = dif.p[std::size_t(v - 1)];
      // Mode 1 leaves the marked elements out: a vertex with at least one unmarked element gets Q
      // exactly, one with marked elements alone keeps its 0. Mode 2 gives no vertex a contribution
      // with these marks.
      if (mode == 1 && unmarkedVer.count(v)) {
        EXPECT_NEAR(p[0][2][0], 1.5, 1e-8); EXPECT_NEAR(p[0][1][1], -0.5, 1e-8); EXPECT_NEAR(p[0][0][2], 2.0, 1e-8);
      } else {
        EXPECT_EQ(p[0][2][0], 0.0); EXPECT_EQ(p[0][1][1], 0.0); EXPECT_EQ(p[0][0][2], 0.0);
      }
      EXPECT_EQ(p[0][0][0], -3.0); EXPECT_EQ(p[0][1][0], -3.0);
    }
  }
  FreePol(2, 2, Q), FreePol(2, 2, R);
}

TEST(SolutionDerivatives, GradientOfASmallSlopeKeepsEveryMeasure) {
  const Mesh m = make_mesh(2, 4, 1, 0.0, false);
  const std::vector<double> ref = ref_nodes(2, 1);
  // Sized once before any pointer into it is stored in fld, since growing it later would leave
  // those pointers dangling.
  std::vector<std::array<double, 1>> vals(std::size_t(m.nE) * 3);
  std::vector<const double*> fld;
  for (int e = 0; e < m.nE; ++e)
    for (int l = 0; l < 3; ++l) {
      const double* x = &m.crd[3 * std::size_t(m.nodes(e)[l] - 1)];
      vals[std::size_t(e) * 3 + l][0] = 5e-5 * x[0] + x[1];
      fld.push_back(vals[std::size_t(e) * 3 + l].data());
    }
  // Preset to 9 so that a component the call skips is noticed, including the third one, which must
  // be 0 in 2-D.
  std::vector<std::array<double, 3>> grd(std::size_t(m.nV), {9, 9, 9});
  std::vector<double*> out;
  for (auto& g : grd) out.push_back(g.data());
  ASSERT_EQ(GradMshPk(2, 1, m.nV, m.nE, 3, ref.data(), m.crd.data(), m.ele.data(), 3, 1, fld.data(), out.data()), 1);
  for (const auto& g : grd) {
    // The x slope 5e-5 comes back as 0 to 1e-15, so it is cut off as too small and not merely
    // rounded. The y slope stays exactly 1, which needs every element's measure in the divisor.
    EXPECT_NEAR(g[0], 0.0, 1e-15); EXPECT_NEAR(g[1], 1.0, 1e-12); EXPECT_EQ(g[2], 0.0);
  }
}

TEST(SolutionDerivatives, CancellingMeasuresLeaveTheSumsUndivided) {
  const double crd[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int ele[6] = {1, 2, 3, 1, 3, 2};
  const std::vector<double> ref = ref_nodes(2, 1);
  // element 1 holds 2x + 3y, element 2 (clockwise, measure -1/2) x - y
  double a[3][1] = {{0}, {2}, {3}}, b[3][1] = {{0}, {-1}, {1}};
  const double* fld[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
  // Left unset on purpose of the check below: each component must be written by the call itself.
  double g[3][3];
  double* out[3] = {g[0], g[1], g[2]};
  ASSERT_EQ(GradMshPk(2, 1, 3, 2, 3, ref.data(), crd, ele, 3, 1, fld, out), 1);
  // GradMshPk weighs with signed measures, here 1/2 and -1/2. Their sum is 0, so the weighted sums
  // are returned without a division: 0.5 * 2 - 0.5 * 1 = 0.5 in x and 0.5 * 3 + 0.5 * 1 = 2 in y.
  // qwk_DiffSolPkMesh, which uses positive measures, has no such case.
  for (auto& v : g) {
    EXPECT_NEAR(v[0], 0.5 * 2 - 0.5 * 1, 1e-15);
    EXPECT_NEAR(v[1], 0.5 * 3 + 0.5 * 1, 1e-15);
    EXPECT_FALSE(std::isnan(v[0]));
  }
}

TEST(SolutionDerivatives, RaisedDifferentialOfAnAffinePair) {
  const Mesh m = make_mesh(2, 4, 1, 0.0, false);
  const std::vector<double> ref = ref_nodes(2, 1);
  Pols in(2, 1, m.nV), out(2, 2, m.nV);
  for (int v = 0; v < m.nV; ++v) {
    const double x = m.crd[3 * std::size_t(v)], y = m.crd[3 * std::size_t(v) + 1];
    in.p[std::size_t(v)][0][0][0] = 100.0;                // not read
    in.p[std::size_t(v)][0][1][0] = 2 * x + 3 * y + 1;    // A
    in.p[std::size_t(v)][0][0][1] = -2 * x + 4 * y;       // B
    for (double* c : coefs(2, 2, out.p[std::size_t(v)])) *c = 8.0;
  }
  ASSERT_EQ(qwk_GradDiffMsh(2, 1, m.nV, m.nE, 3, ref.data(), m.crd.data(), m.ele.data(), 1, 3, in.p.data(),
                            out.p.data()),
            1);
  // A has the gradient (2, 3) and B the gradient (-2, 4). The raised form takes A_x for x^2, A_y +
  // B_x for xy and B_y for y^2, giving 2, 1 and 4. Lower coefficients are cleared from 8 to 0
  // here, unlike in qwk_DiffSolPkMesh, which keeps them.
  for (auto p : out.p) {
    EXPECT_NEAR(p[0][2][0], 2.0, 1e-12); EXPECT_NEAR(p[0][1][1], 3.0 - 2.0, 1e-12); EXPECT_NEAR(p[0][0][2], 4.0, 1e-12);
    EXPECT_EQ(p[0][0][0], 0.0); EXPECT_EQ(p[0][1][0], 0.0); EXPECT_EQ(p[0][0][1], 0.0);
  }
}

TEST(SolutionDerivatives, FirstLastPairsMatchTheDirectFormsOnPaddedRecords) {
  // The second family of calls receives the first and last record and the count, and so learns the
  // record length from their distance. Running both families on the same data, once packed and
  // once padded, must give the same numbers.
  for (int dim = 2; dim <= 3; ++dim) {
    const Mesh m = make_mesh(dim, dim == 2 ? 4 : 2, 2, 0.02);
    const std::vector<double> geo = ref_nodes(dim, 2), sol = ref_nodes(dim, 2);
    const int ns = qwk_NodeCount(dim, 2), N = m.nNod;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> val(std::size_t(m.nE) * ns);
    for (double& v : val) v = u(gen);
    // records padded: coordinates to 5, node lists to siz + 2, values to ns + 1
    std::vector<double> crd5(5 * std::size_t(N), -1e30), val1(std::size_t(m.nE) * (ns + 1), -1e30);
    // The padding is filled with values that cannot be mistaken for data, -1e30 and -7, so a wrong
    // stride leads to a wild result or a bad node number.
    std::vector<int> ele2(std::size_t(m.nE) * (m.siz + 2), -7);
    for (int n = 0; n < N; ++n)
      for (int c = 0; c < 3; ++c) crd5[5 * std::size_t(n) + c] = m.crd[3 * std::size_t(n) + c];
    for (int e = 0; e < m.nE; ++e) {
      for (int j = 0; j < m.siz; ++j) ele2[std::size_t(e) * (m.siz + 2) + j] = m.nodes(e)[j];
      for (int i = 0; i < ns; ++i) val1[std::size_t(e) * (ns + 1) + i] = val[std::size_t(e) * ns + i];
    }
    // The last records start at index N - 1 and nE - 1, not one past the end: with 5 numbers per
    // node the last node begins at 5 * (N - 1).
    const double* cl = &crd5[5 * std::size_t(N - 1)];
    const int* el = &ele2[std::size_t(m.nE - 1) * (m.siz + 2)];
    Pols a(dim, 2, N), b(dim, 2, N);
    ASSERT_EQ(qwk_DiffSolPkMesh(dim, 2, N, m.nE, m.siz, geo.data(), m.crd.data(), m.ele.data(), 2, ns, sol.data(),
                                val.data(), a.p.data(), 0, nullptr),
              1);
    ASSERT_EQ(qwk2_DiffSolPkMesh(dim, 2, N, crd5.data(), cl, m.nE, ele2.data(), el, m.siz, geo.data(), 2, ns,
                                 val1.data(), &val1[std::size_t(m.nE - 1) * (ns + 1)], sol.data(), b.p.data()),
              1);
    for (int v = 0; v < N; ++v) {
      const auto ca = coefs(dim, 2, a.p[std::size_t(v)]), cb = coefs(dim, 2, b.p[std::size_t(v)]);
      for (std::size_t c = 0; c < ca.size(); ++c) EXPECT_NEAR(*ca[c], *cb[c], 1e-12);
    }
    // vertex fields and raised differentials
    std::vector<std::array<double, 2>> f(std::size_t(m.nE) * (dim + 1));
    std::vector<const double*> fld;
    for (auto& x : f) x = {u(gen), u(gen)}, fld.push_back(x.data());
    // Two fields with three gradient components each make six numbers per node.
    std::vector<std::array<double, 6>> g1(static_cast<std::size_t>(N)), g2(static_cast<std::size_t>(N));
    std::vector<double*> o1, o2;
    for (int v = 0; v < N; ++v) o1.push_back(g1[std::size_t(v)].data()), o2.push_back(g2[std::size_t(v)].data());
    ASSERT_EQ(GradMshPk(dim, 2, N, m.nE, m.siz, geo.data(), m.crd.data(), m.ele.data(), dim + 1, 2, fld.data(), o1.data()), 1);
    ASSERT_EQ(qwk_GradMshPk(dim, 2, N, m.nE, m.siz, geo.data(), 1e-4, crd5.data(), cl, ele2.data(), el, dim + 1, 2,
                            fld.data(), o2.data()),
              1);
    for (int v = 0; v < N; ++v)
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(g1[std::size_t(v)][j], g2[std::size_t(v)][j], 1e-12);
    // Both calls start from the same a.p, so a difference here comes from the raising step and not
    // from the derivatives compared above.
    Pols d1(dim, 3, N), d2(dim, 3, N);
    ASSERT_EQ(qwk_GradDiffMsh(dim, 2, N, m.nE, m.siz, geo.data(), m.crd.data(), m.ele.data(), 2, ns, a.p.data(), d1.p.data()), 1);
    ASSERT_EQ(qwk2_GradDiffMsh(dim, 2, N, m.nE, m.siz, geo.data(), 1e-4, crd5.data(), cl, ele2.data(), el, 2, a.p.data(),
                               d2.p.data()),
              1);
    for (int v = 0; v < N; ++v) {
      const auto ca = coefs(dim, 3, d1.p[std::size_t(v)]), cb = coefs(dim, 3, d2.p[std::size_t(v)]);
      for (std::size_t c = 0; c < ca.size(); ++c) EXPECT_NEAR(*ca[c], *cb[c], 1e-9);
    }
  }
}

// ---- DiscontinuityFlags -------------------------------------------------------------------------

namespace {

// The strip of five unit columns from x = -1.5, two triangles each, in the leading-record layout.
struct Strip {
  std::vector<double> crd{0, 0, 0};
  std::vector<int> ele{0, 0, 0};
  Strip() {
    // Six pairs of nodes, bottom then top: pair c has the numbers 2c + 1 and 2c + 2. The second
    // column runs from x = -0.5 to 0.5 and is the one that x = 0 cuts.
    for (int c = 0; c <= 5; ++c) crd.insert(crd.end(), {-1.5 + c, 0, 0, -1.5 + c, 1, 0});
    for (int c = 0; c < 5; ++c) {
      const int b0 = 2 * c + 1, t0 = 2 * c + 2, b1 = 2 * c + 3, t1 = 2 * c + 4;
      ele.insert(ele.end(), {b0, b1, t1, b0, t1, t0});
    }
  }
};

std::vector<int> strip_flags(int ifun, int flgVal) {
  const Strip s;
  const std::vector<double> ref = ref_nodes(2, 1);
  // Slot 0 is the unused leading record. The preset -5 is no valid level, so an element that is
  // skipped shows in the comparison.
  std::vector<int> flg(11, -5);
  EXPECT_EQ(qwk_FlagDiscontinuityMsh(2, ifun, 12, ref.data(), s.crd.data(), 10, 1, 3, s.ele.data(), 3, ref.data(),
                                     flg.data(), flgVal),
            1);
  // Drops the leading slot, so index 0 of the result is element 1.
  return {flg.begin() + 1, flg.end()};
}

// Flags a single tetrahedron whose nodes are given without a leading record; the record is added
// here, and the elements' node list is simply 1 to n. tst holds the barycentric test points and
// may be empty when nbrTst is 0.
int one_tet_flag(int ifun, const std::vector<double>& nodes, int g, int nbrTst, const std::vector<double>& tst) {
  std::vector<double> crd{0, 0, 0};
  crd.insert(crd.end(), nodes.begin(), nodes.end());
  const int n = static_cast<int>(nodes.size() / 3);
  std::vector<int> ele(std::size_t(n), 0);
  for (int i = 1; i <= n; ++i) ele.push_back(i);
  const std::vector<double> ref = ref_nodes(3, g);
  int flg[2] = {-1, -1};
  EXPECT_EQ(qwk_FlagDiscontinuityMsh(3, ifun, n, ref.data(), crd.data(), 1, g, n, ele.data(), nbrTst, tst.data(), flg, 2), 1);
  // The leading slot is expected to be cleared from -1 to 0.
  EXPECT_EQ(flg[0], 0);
  return flg[1];
}

}  // namespace

TEST(DiscontinuityFlags, TheStripAcrossXZero) {
  using V = std::vector<int>;
  struct Case {
    int ifun, flgVal;
    V want;
  } cases[] = {
      {4, 2, V{1, 1, 2, 2, 1, 1, 0, 0, 0, 0}}, {7, 2, V{1, 1, 2, 2, 1, 1, 0, 0, 0, 0}},
      {5, 2, V(10, 0)},                        {13, 2, V(10, 0)},
      {4, 3, V{2, 2, 3, 3, 2, 2, 1, 1, 0, 0}}, {4, 1, V{0, 0, 1, 1, 0, 0, 0, 0, 0, 0}},
      {4, 0, V(10, 0)},
  };
  // Elements 3 and 4 form the column across x = 0 and get flgVal; each ring of neighbours gets one
  // less, down to 0. With flgVal 3 the levels to the right are 3, 2, 1, 0, while the left side
  // ends after its single column of level 2. With flgVal 1 nothing spreads.
  for (const Case& c : cases) EXPECT_EQ(strip_flags(c.ifun, c.flgVal), c.want) << "ifun " << c.ifun << " flgVal " << c.flgVal;
}

TEST(DiscontinuityFlags, ZeroFallsWithTheNegativeSide) {
  const std::vector<double> ref = ref_nodes(2, 1);
  // Two nodes lie exactly on x = 0. With the third at -1 there is no jump, with the third at 1
  // there is, so 0 belongs to the negative side. This agrees with function 4, which is 0 at x = 0.
  for (double x1 : {-1.0, 1.0}) {
    const std::vector<double> crd{0, 0, 0, 0, 0, 0, x1, 0, 0, 0, 1, 0};
    const std::vector<int> ele{0, 0, 0, 1, 2, 3};
    int flg[2] = {-1, -1};
    ASSERT_EQ(qwk_FlagDiscontinuityMsh(2, 4, 3, ref.data(), crd.data(), 1, 1, 3, ele.data(), 3, ref.data(), flg, 2), 1);
    EXPECT_EQ(flg[1], x1 > 0 ? 2 : 0) << x1;
  }
}

TEST(DiscontinuityFlags, ThreeDimensionalJumps) {
  const std::vector<double> p1 = ref_nodes(3, 1);
  const std::vector<double> none;
  // ifun 3: wholly on one side, or the first node at x < 0 and a test node at x > 0
  EXPECT_EQ(one_tet_flag(3, {0.1, 0, 0, 1, 0, 0, 0.1, 1, 0, 0.1, 0, 1}, 1, 4, p1), 0);
  EXPECT_EQ(one_tet_flag(3, {-1, 0, 0, -0.1, 0, 0, -1, 1, 0, -1, 0, 1}, 1, 4, p1), 0);
  EXPECT_EQ(one_tet_flag(3, {-1, 0, 0, 1, 0, 0, -1, 1, 0, -1, 0, 1}, 1, 4, p1), 2);
  // ifun 13: vertices on both sides without test nodes; all nodes inside, a test node beyond the
  // overshoot of a curved edge
  EXPECT_EQ(one_tet_flag(13, {0.5, 0, 0, 2, 0, 0, 0.5, 0.3, 0, 0.5, 0, 0.5}, 1, 0, none), 2);
  std::vector<double> p2nodes;
  const std::vector<double> r2 = ref_nodes(3, 2);
  const double V[4][3] = {{0.1, 0, 0}, {0.98, 0, 0}, {0.5, 0.3, 0}, {0.5, 0, 0.5}};
  for (int j = 0; j < 10; ++j) {
    const double* b = &r2[4 * std::size_t(j)];
    double p[3] = {0, 0, 0};
    for (int a = 0; a < 4; ++a)
      for (int c = 0; c < 3; ++c) p[c] += b[a] * V[a][c];
    // Picks the middle node of the edge between vertices 0 and 1; the comparison is exact because
    // 0.5 has an exact binary form. Moving it from x = 0.54 to 0.9 bends the edge past its own
    // end.
    if (b[0] == 0.5 && b[1] == 0.5) p[0] = 0.9;
    p2nodes.insert(p2nodes.end(), p, p + 3);
  }
  // At a quarter and three quarters of the bent edge, x = -0.125 * 0.1 + 0.375 * 0.98 + 0.75 *
  // 0.9, about 1.03. No node lies beyond 0.98, so only a test point can find the overshoot.
  const std::vector<double> inner{0.25, 0.25, 0.25, 0.25}, beyond{0.25, 0.75, 0, 0};
  EXPECT_EQ(one_tet_flag(13, p2nodes, 2, 1, inner), 0);
  EXPECT_EQ(one_tet_flag(13, p2nodes, 2, 1, beyond), 2);
  // ifun 2: test nodes at x y z = 0.008 and 0.048; or all at 0
  EXPECT_EQ(one_tet_flag(2, {0.2, 0.2, 0.2, 1.2, 0.2, 0.2, 0.2, 1.2, 0.2, 0.2, 0.2, 1.2}, 1, 4, p1), 2);
  EXPECT_EQ(one_tet_flag(2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 4, p1), 0);
  // ifun 5: nothing
  EXPECT_EQ(one_tet_flag(5, {-1, 0, 0, 1, 0, 0, -1, 1, 0, -1, 0, 1}, 1, 4, p1), 0);
}

TEST(DiscontinuityFlags, SpreadingAlongAChain) {
  std::vector<int> ele;
  // Neighbouring triples overlap, so two elements share a node when their positions differ by at
  // most 2.
  for (int i = 0; i < 10; ++i) ele.insert(ele.end(), {i + 1, i + 2, i + 3});
  std::vector<int> lev(10, 0);
  lev[4] = 3;
  ASSERT_EQ(qwk_ExpendFlag(0, 12, 10, 3, ele.data(), lev.data(), 3), 1);
  // Level 3 at position 4 puts 2 on positions 2 to 6, and those put 1 on 0, 1, 7 and 8. Position 9
  // is reached only from level 1, which does not spread a 0 or more, and stays 0.
  EXPECT_EQ(lev, (std::vector<int>{1, 1, 2, 2, 3, 2, 2, 1, 1, 0}));
  std::vector<int> same(10, 0);
  same[4] = 3;
  // Asked to start from level 2, the call finds no element with it and leaves the lone 3
  // untouched.
  ASSERT_EQ(qwk_ExpendFlag(0, 12, 10, 3, ele.data(), same.data(), 2), 1);
  EXPECT_EQ(same, (std::vector<int>{0, 0, 0, 0, 3, 0, 0, 0, 0, 0}));
}

// ---- DegreeKMeshes ------------------------------------------------------------------------------

namespace {

struct PkMesh {
  // Filled with a leading record: node i starts at 3 * i in crd and triangle e at e times the
  // nodes per triangle in tri.
  std::vector<double> crd;
  std::vector<int> tri;
  int n = 0;
};

// Both inputs carry a leading record, so the counts are one less than the number of records.
PkMesh pk_mesh(const std::vector<double>& verCrd, const std::vector<int>& triVer, int k) {
  const int nV = static_cast<int>(verCrd.size() / 3) - 1, nT = static_cast<int>(triVer.size() / 3) - 1;
  const int siz = qwk_NodeCount(2, k);
  std::vector<double> ref(3 * std::size_t(siz));
  EXPECT_EQ(qwk_setGeometry(2, k, siz, ref.data()), 1);
  PkMesh p;
  // An upper bound, since the final count is known only after the call: every slot of every
  // triangle could at most be a new node, and the factor 3 leaves room beyond that.
  p.crd.assign(3 * (std::size_t(nV) + 3 * std::size_t(nT) * siz + 1), 0.0);
  // A slot the call forgets keeps -1 and fails the range check in expect_placed.
  p.tri.assign(std::size_t(nT + 1) * siz, -1);
  EXPECT_EQ(qwk_WritePkMesh2D(nV, verCrd.data(), nT, triVer.data(), 0, siz, ref.data(), p.crd.data(), p.tri.data(), &p.n), 1);
  return p;
}

// Whether every slot holds a node standing at its barycentric place in its triangle.
void expect_placed(const std::vector<double>& verCrd, const std::vector<int>& triVer, int k, const PkMesh& p) {
  // Compares by position and not by number, so it holds for any numbering. It catches an edge
  // whose nodes are listed in the wrong direction for one of its two triangles, because from
  // degree 3 on the nodes of an edge differ in place.
  const int siz = qwk_NodeCount(2, k), nT = static_cast<int>(triVer.size() / 3) - 1;
  std::vector<double> ref(3 * std::size_t(siz));
  ASSERT_EQ(qwk_setGeometry(2, k, siz, ref.data()), 1);
  for (int e = 1; e <= nT; ++e)
    for (int j = 0; j < siz; ++j) {
      const int n = p.tri[std::size_t(e) * siz + j];
      ASSERT_GE(n, 1) << "triangle " << e << " slot " << j;
      ASSERT_LE(n, p.n);
      for (int c = 0; c < 2; ++c) {
        double x = 0;
        // The place is the barycentric mean of the triangle's own vertices, taken in that
        // triangle's vertex order.
        for (int a = 0; a < 3; ++a) x += ref[3 * std::size_t(j) + a] * verCrd[3 * std::size_t(triVer[3 * e + a]) + c];
        EXPECT_NEAR(p.crd[3 * std::size_t(n) + c], x, 1e-12) << "triangle " << e << " slot " << j;
      }
    }
}

}  // namespace

TEST(DegreeKMeshes, OneTriangleAndTwoTriangles) {
  const std::vector<double> v1{0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0};
  const std::vector<int> t1{0, 0, 0, 1, 2, 3};
  const PkMesh p = pk_mesh(v1, t1, 3);
  EXPECT_EQ(p.n, 10);
  std::vector<double> ref(30);
  ASSERT_EQ(qwk_setGeometry(2, 3, 10, ref.data()), 1);
  // node numbers by the reference place: vertices, interior, then edges (0,1), (1,2), (0,2)
  for (int j = 0; j < 10; ++j) {
    // A zero coordinate tells the edge: b[2] == 0 is the edge between vertices 0 and 1 and holds
    // nodes 5 and 6. The order within an edge is left open. In total 3 vertices, 1 interior node
    // and 3 * 2 edge nodes make 10.
    const double* b = &ref[3 * std::size_t(j)];
    const int n = p.tri[10 + j];
    if (j < 3) EXPECT_EQ(n, j + 1);
    else if (b[0] > 0 && b[1] > 0 && b[2] > 0) EXPECT_EQ(n, 4);
    else if (b[2] == 0) EXPECT_TRUE(n == 5 || n == 6) << n;
    else if (b[0] == 0) EXPECT_TRUE(n == 7 || n == 8) << n;
    else EXPECT_TRUE(n == 9 || n == 10) << n;
  }
  expect_placed(v1, t1, 3, p);
  const std::vector<double> v2{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<int> t2{0, 0, 0, 1, 2, 3, 1, 3, 4};
  const PkMesh q = pk_mesh(v2, t2, 2);
  // Four vertices and one middle node on each of five edges; the diagonal counts once, and degree
  // 2 has no interior node.
  EXPECT_EQ(q.n, 9);
  expect_placed(v2, t2, 2, q);
  // a flat neighbour gets the shared edge's nodes too
  const std::vector<double> v3{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0};
  const std::vector<int> t3{0, 0, 0, 1, 2, 3, 2, 1, 4};
  // The second triangle has all its vertices on the x axis and so no area. It also runs through
  // the shared edge from 2 to 1, so its two nodes there must appear in reverse order.
  const PkMesh f = pk_mesh(v3, t3, 3);
  expect_placed(v3, t3, 3, f);
}

TEST(DegreeKMeshes, SquareOfBothOrientationsAtDegreesTwoToFive) {
  const Mesh m = make_mesh(2, 10, 1, 0.0, true);
  // Converts from the layout of make_mesh, where node 1 is at 0, to one with a leading record,
  // where node 1 is at 3.
  std::vector<double> ver{0, 0, 0};
  ver.insert(ver.end(), m.crd.begin(), m.crd.begin() + 3 * std::size_t(m.nV));
  std::vector<int> tri{0, 0, 0};
  tri.insert(tri.end(), m.ele.begin(), m.ele.end());
  std::set<std::pair<int, int>> edges;
  for (int e = 0; e < m.nE; ++e)
    for (int a = 0; a < 3; ++a) {
      const int p = m.nodes(e)[a], q = m.nodes(e)[(a + 1) % 3];
      // The smaller number goes first, so the two triangles at an edge insert the same pair.
      edges.insert({std::min(p, q), std::max(p, q)});
    }
  for (int k = 2; k <= 5; ++k) {
    SCOPED_TRACE("k " + std::to_string(k));
    const PkMesh p = pk_mesh(ver, tri, k);
    expect_placed(ver, tri, k, p);
    // Each edge adds k - 1 nodes and each triangle (k - 1)(k - 2) / 2. At k = 4 that is 3 per edge
    // and 3 per triangle.
    EXPECT_EQ(p.n, m.nV + (k - 1) * int(edges.size()) + m.nE * (k - 1) * (k - 2) / 2);
    // no two nodes at one place: shared edges hold one set of nodes
    std::set<std::pair<long long, long long>> at;
    // Positions are rounded to 1e-9, so two nodes placed on the same spot fall together and make
    // the set smaller than the count.
    for (int n = 1; n <= p.n; ++n) at.insert({std::llround(p.crd[3 * std::size_t(n)] * 1e9), std::llround(p.crd[3 * std::size_t(n) + 1] * 1e9)});
    EXPECT_EQ(int(at.size()), p.n);
  }
}

TEST(DegreeKMeshes, VertexMapsAcceptAStride) {
  const Mesh m = make_mesh(2, 3, 1, 0.0, true);
  std::vector<int> pad;
  // The same triangles with a fourth number that belongs to no vertex; a wrong stride would read
  // -9 as one.
  for (int e = 0; e < m.nE; ++e) pad.insert(pad.end(), {m.nodes(e)[0], m.nodes(e)[1], m.nodes(e)[2], -9});
  // The map has two parts: positions, one per vertex and one more at the end, and a list with one
  // entry per triangle corner.
  std::vector<int> p1(std::size_t(m.nV) + 1), l1(3 * std::size_t(m.nE)), p2 = p1, l2 = l1;
  ASSERT_EQ(qwk_GetVer2Tri(m.nV, m.nE, m.ele.data(), &m.ele[3 * std::size_t(m.nE - 1)], p1.data(), l1.data()), 1);
  ASSERT_EQ(qwk_GetVer2Tri(m.nV, m.nE, pad.data(), &pad[4 * std::size_t(m.nE - 1)], p2.data(), l2.data()), 1);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(p1[0], 0);
  EXPECT_EQ(p1[std::size_t(m.nV)], 3 * m.nE);
  // The triangles of vertex v are the list entries from pos[v - 1] up to but not including pos[v].
  // They are numbered from 1 and ascend strictly, so no triangle is listed twice for a vertex.
  for (int v = 1; v <= m.nV; ++v)
    for (int i = p1[std::size_t(v - 1)]; i < p1[std::size_t(v)]; ++i) {
      const int* t = m.nodes(l1[std::size_t(i)] - 1);
      EXPECT_TRUE(t[0] == v || t[1] == v || t[2] == v);
      if (i > p1[std::size_t(v - 1)]) {
        EXPECT_LT(l1[std::size_t(i - 1)], l1[std::size_t(i)]);
      }
    }
  // tetrahedra, shifted by one; vertex 5 unused
  const std::vector<int> tet{0, 0, 0, 0, 1, 2, 3, 4, 2, 3, 4, 6};
  // Here the positions are shifted by one: vertex v owns the entries from pt[v] to pt[v + 1].
  // Vertex 2 owns entries 1 and 2, the tetrahedra 1 and 2; vertex 5 has the empty range 7 to 7.
  std::vector<int> pt(8), lt(8);
  ASSERT_EQ(GetVer2Tet(6, 2, tet.data(), pt.data(), lt.data()), 1);
  EXPECT_EQ(pt, (std::vector<int>{0, 0, 1, 3, 5, 7, 7, 8}));
  EXPECT_EQ(lt, (std::vector<int>{1, 1, 2, 1, 2, 1, 2, 2}));
}

TEST(DegreeKMeshes, SampledTetrahedron) {
  const std::vector<double> ref = ref_nodes(3, 1);
  const double crd[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int ele[4] = {1, 2, 3, 4};
  int nn = 0, nt = 0, tet[4];
  double vis[12], sol[4];
  ASSERT_EQ(qwk_SolVisOnTet(4, 1, 0, ref.data(), ele, crd, 1, 0, 0, nn, vis, nt, tet, sol), 1);
  EXPECT_EQ(nn, 4);
  EXPECT_EQ(nt, 1);
  for (int n = 0; n < 4; ++n) {
    const double* x = &vis[3 * n];
    // Function 4 in 3-D, recomputed at the node the call returned, so the order of the nodes does
    // not matter. At (0, 1, 0) it is (0 - 4) * 1 = -4.
    EXPECT_DOUBLE_EQ(sol[n], (x[2] - 4 * x[1]) * x[1] + 2 * x[0] * x[0] + x[2]);
  }
}

// ---- DegreesOfFreedom ---------------------------------------------------------------------------

namespace {

// An object holding the mesh written from verCrd and the elements (both with a leading record).
struct Obj {
  XovObject* o = nullptr;
  // Goes through a file: the mesh is written under name in the current directory and read back
  // into the object. A test therefore enters its own directory before it creates one.
  Obj(int dim, const std::vector<double>& ver, const std::vector<int>& elt, const std::string& name) {
    // Each list has one record more than entities, and an element has dim + 1 vertices, so only
    // straight meshes fit.
    const int nV = static_cast<int>(ver.size() / 3) - 1, nE = static_cast<int>(elt.size() / (dim + 1)) - 1;
    std::vector<int> vr(std::size_t(nV) + 1, 0), er(std::size_t(nE) + 1, 0);
    EXPECT_EQ(qwk_WriteMesh(dim, nV, ver.data(), nE, elt.data(), vr.data(), er.data(), name.c_str()), 1);
    char st[kXovStatusBufLen] = {};
    xov_NewInterface(&o);
    EXPECT_EQ(xov_OpenMesh(o, name.c_str(), st), 0) << st;
  }
  // Releases the object together with the arrays that were read into it.
  ~Obj() { xov_FreeInterface(&o); }
};

// Puts the unused record in front and takes the nV vertices only, leaving out any curved nodes
// behind them.
std::vector<double> lead(const Mesh& m) {
  std::vector<double> v{0, 0, 0};
  v.insert(v.end(), m.crd.begin(), m.crd.begin() + 3 * std::size_t(m.nV));
  return v;
}

// The leading record has dim + 1 entries and all of ele follows, so the mesh must be of degree 1,
// where an element has no further nodes.
std::vector<int> lead_ele(const Mesh& m) {
  std::vector<int> v(std::size_t(m.dim + 1), 0);
  v.insert(v.end(), m.ele.begin(), m.ele.end());
  return v;
}

}  // namespace

TEST(DegreesOfFreedom, SmallMeshes) {
  const readers::InDir dir("dof_small");
  const std::vector<double> v2{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const Obj two(2, v2, {0, 0, 0, 1, 2, 3, 1, 3, 4}, "two.meshb");
  // At degree 1 only vertices carry unknowns, so each mode gives the 4 vertices.
  for (int mode : {0, 1, 2}) EXPECT_EQ(qwk_Dof(two.o, 1, mode, nullptr), 4);
  // 4 vertices, 5 edges with 2 nodes and 2 triangles with 1 node: 4 + 10 + 2 = 16.
  EXPECT_EQ(qwk_Dof(two.o, 3, 0, nullptr), 16);
  const std::vector<double> v1{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Obj one(3, v1, {0, 0, 0, 0, 1, 2, 3, 4}, "one.meshb");
  int got = 0;
  const std::string out = capture::output_of([&] { got = qwk_Dof(one.o, 4, 0, nullptr); });
  EXPECT_EQ(got, 35);
  // The printed 31 leaves out the 4 vertices: 6 edges with 3 nodes, 4 faces with 3 and 1 interior
  // node.
  EXPECT_EQ(out, "\n  tetra 1\n  doftet 31\n");
  EXPECT_EQ(qwk_Dof(one.o, 1, 0, nullptr), 4);
  // degree 1 reads no element: an object whose triangles have no node array still counts
  XovObject* bare = nullptr;
  xov_NewInterface(&bare);
  // Only the counts are set, with no arrays behind them. Degree 1 can answer from the counts;
  // degree 2 needs the triangles and returns 0.
  bare->Dim = 2, bare->Nbr[XovVertex] = 5, bare->Nbr[XovTriangle] = 3;
  EXPECT_EQ(qwk_Dof(bare, 1, 0, nullptr), 5);
  capture::output_of([&] { EXPECT_EQ(qwk_Dof(bare, 2, 0, nullptr), 0); });
  // Set back to 0 before the object is freed, to agree with the array that does not exist.
  bare->Nbr[XovTriangle] = 0;
  xov_FreeInterface(&bare);
  // the cube of six tetrahedra
  const Mesh cube = make_mesh(3, 1, 1, 0.0, false);
  const Obj c(3, lead(cube), lead_ele(cube), "cube.meshb");
  capture::output_of([&] {
    // The six tetrahedra fill one cube, so the nodes form a full lattice: 3^3 = 27 at degree 2 and
    // 4^3 = 64 at degree 3. Mode 2 counts the 8 vertices.
    EXPECT_EQ(qwk_Dof(c.o, 2, 0, nullptr), 27);
    EXPECT_EQ(qwk_Dof(c.o, 3, 0, nullptr), 64);
    EXPECT_EQ(qwk_Dof(c.o, 3, 2, nullptr), 8);
  });
  // two tetrahedra sharing a face, the lower one marked: the face counted once, by the higher
  const std::vector<double> v5{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  const Obj pair(3, v5, {0, 0, 0, 0, 1, 2, 3, 4, 2, 3, 4, 5}, "pair.meshb");
  const int low[2] = {1, 0}, all[2] = {1, 1};
  capture::output_of([&] {
    // Five vertices, nine edges with two nodes and seven faces with one; the two tetrahedra share
    // three edges and one face.
    EXPECT_EQ(qwk_Dof(pair.o, 3, 0, nullptr), 5 + 2 * 9 + 7);
    // Only the second tetrahedron is unmarked, so its own 6 edges and 4 faces count, the shared
    // ones included. Ownership of a shared entity must therefore pass to the unmarked element.
    // With both marked, only the vertices remain.
    EXPECT_EQ(qwk_Dof(pair.o, 3, 1, low), 5 + 2 * 6 + 4);
    EXPECT_EQ(qwk_Dof(pair.o, 3, 1, all), 5);
  });
}

TEST(DegreesOfFreedom, ConformingMeshesCountEachEntityOnce) {
  const readers::InDir dir("dof_conf");
  for (int dim = 2; dim <= 3; ++dim) {
    const Mesh m = make_mesh(dim, dim == 2 ? 7 : 3, 1, 0.0, true);
    const Obj o(dim, lead(m), lead_ele(m), "conf.meshb");
    std::set<std::vector<int>> edges, faces;
    for (int e = 0; e < m.nE; ++e) {
      const int* n = m.nodes(e);
      // Builds the entities independently as sorted sets of vertex numbers, so an edge or a face
      // met from several elements is stored once.
      for (int a = 0; a <= dim; ++a)
        for (int b = a + 1; b <= dim; ++b) edges.insert({std::min(n[a], n[b]), std::max(n[a], n[b])});
      if (dim == 3)
        for (int s = 0; s < 4; ++s) {
          std::vector<int> f;
          for (int a = 0; a < 4; ++a)
            if (a != s) f.push_back(n[a]);
          std::sort(f.begin(), f.end());
          faces.insert(f);
        }
    }
    // In 2-D the triangles themselves are the faces and there are no tetrahedra; in 3-D the faces
    // come from the set.
    const long long E = edges.size(), F = dim == 2 ? m.nE : faces.size(), T = dim == 3 ? m.nE : 0;
    for (int k = 1; k <= 5; ++k) {
      // The divisions are exact, since a product of two consecutive numbers is even and one of
      // three is divisible by 6. At k = 4 the sum is nV + 3E + 3F + T.
      const long long want = m.nV + (k - 1) * E + (k - 1) * (k - 2) / 2 * F + (k - 1) * (k - 2) * (k - 3) / 6 * T;
      int got = 0;
      capture::output_of([&] { got = qwk_Dof(o.o, k, 0, nullptr); });
      EXPECT_EQ(got, want) << "dim " << dim << " k " << k;
    }
    // A mark of 2 excludes an element just as a 1 does, so with all elements marked only the
    // vertices are left.
    std::vector<int> marks(std::size_t(m.nE), 2);
    int got = 0;
    capture::output_of([&] { got = qwk_Dof(o.o, 3, 1, marks.data()); });
    EXPECT_EQ(got, m.nV);
  }
}

// ---- ElementFiles -------------------------------------------------------------------------------

TEST(ElementFiles, RectangleMesh) {
  const readers::InDir dir("files_square");
  ASSERT_EQ(SquareMesh2D(3, 2, "sq.meshb", 0, 1, 0, 1), 1);
  const readers::Kwd v = readers::read_kwd("sq.meshb", GmfVertices), t = readers::read_kwd("sq.meshb", GmfTriangles);
  EXPECT_EQ(v.dim, 2);
  EXPECT_EQ(v.ver, 2);
  ASSERT_EQ(v.count, 6);
  // Vertices run along x first. The 3 by 2 arguments count vertices, not cells, so there are two
  // cells.
  const double xy[6][2] = {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}, {0.5, 1}, {1, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(v.reals[std::size_t(i)][0], xy[i][0]);
    EXPECT_DOUBLE_EQ(v.reals[std::size_t(i)][1], xy[i][1]);
    EXPECT_EQ(v.ints[std::size_t(i)][0], 1);
  }
  ASSERT_EQ(t.count, 4);
  // Each cell is cut from its lower left to its upper right corner: cell 1 has corners 1, 2, 5, 4
  // and becomes (1, 2, 5) and (1, 5, 4).
  const int tri[4][3] = {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}};
  for (int e = 0; e < 4; ++e) {
    for (int a = 0; a < 3; ++a) EXPECT_EQ(t.ints[std::size_t(e)][std::size_t(a)], tri[e][a]);
    EXPECT_EQ(t.ints[std::size_t(e)][3], 1);
  }
}

TEST(ElementFiles, WrittenMeshesAndSolutionsReadBack) {
  const readers::InDir dir("files_write");
  const std::vector<double> ver{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // References have a leading record too, so vertex 1 has 5 and vertex 4 has 8. In the lines read
  // back, the reference follows the last vertex number.
  const std::vector<int> tet{0, 0, 0, 0, 1, 2, 3, 4}, vr{0, 5, 6, 7, 8}, er{0, 9};
  ASSERT_EQ(qwk_WriteMesh(3, 4, ver.data(), 1, tet.data(), vr.data(), er.data(), "tet.mesh"), 1);
  const readers::Kwd t = readers::read_kwd("tet.mesh", GmfTetrahedra), v = readers::read_kwd("tet.mesh", GmfVertices);
  ASSERT_EQ(t.count, 1);
  EXPECT_EQ(t.ints[0][3], 4);
  EXPECT_EQ(t.ints[0][4], 9);
  ASSERT_EQ(v.count, 4);
  EXPECT_EQ(v.ints[3][0], 8);
  EXPECT_DOUBLE_EQ(v.reals[3][2], 1.0);
  // a linear mesh is copied with its references
  ASSERT_EQ(qwk_KickNodes("tet.mesh", "tet1.meshb"), 0);
  const readers::Kwd kt = readers::read_kwd("tet1.meshb", GmfTetrahedra), kv = readers::read_kwd("tet1.meshb", GmfVertices);
  ASSERT_EQ(kt.count, 1);
  EXPECT_EQ(kt.ints[0][4], 9);
  ASSERT_EQ(kv.count, 4);
  EXPECT_EQ(kv.ints[1][0], 6);
  // a triangle mesh
  const std::vector<int> tri{0, 0, 0, 1, 2, 3}, tr{0, 4};
  // Reuses the 3-D coordinates with a count of 3, and only x and y matter at dimension 2.
  ASSERT_EQ(qwk_WriteMesh(2, 3, ver.data(), 1, tri.data(), vr.data(), tr.data(), "tri.meshb"), 1);
  const readers::Kwd t2 = readers::read_kwd("tri.meshb", GmfTriangles);
  EXPECT_EQ(t2.dim, 2);
  ASSERT_EQ(t2.count, 1);
  EXPECT_EQ(t2.ints[0][3], 4);
  // a test function at the vertices
  XovObject* o = nullptr;
  char st[kXovStatusBufLen] = {};
  xov_NewInterface(&o);
  ASSERT_EQ(xov_OpenMesh(o, "tet.mesh", st), 0) << st;
  ASSERT_EQ(qwk_WriteP1Sol(4, o, "tet.solb"), 1);
  xov_FreeInterface(&o);
  const readers::Kwd s = readers::read_kwd("tet.solb", GmfSolAtVertices);
  ASSERT_EQ(s.count, 4);
  for (int i = 0; i < 4; ++i) {
    // The file's values start at vertex 1 while ver has a record in front, hence the + 1.
    const double* x = &ver[3 * std::size_t(i + 1)];
    EXPECT_DOUBLE_EQ(s.reals[std::size_t(i)][0], (x[2] - 4 * x[1]) * x[1] + 2 * x[0] * x[0] + x[2]);
  }
}

TEST(ElementFiles, KickNodesKeepsTheCorners) {
  const readers::InDir dir("files_kick");
  // a P2 triangle with corners 4, 5, 6 and edge nodes 1, 2, 3
  {
    const std::int64_t h = GmfOpenMesh("p2.meshb", GmfWrite, 2, 2);
    ASSERT_NE(h, 0);
    // The edge nodes come first in the file, so dropping them forces new numbers for the corners
    // 4, 5 and 6.
    const double xy[6][2] = {{0.5, 0}, {0.5, 0.5}, {0, 0.5}, {0, 0}, {1, 0}, {0, 1}};
    GmfSetKwd(h, GmfVertices, 6);
    for (auto& p : xy) GmfSetLin(h, GmfVertices, p[0], p[1], 3);
    GmfSetKwd(h, GmfTrianglesP2, 1);
    GmfSetLin(h, GmfTrianglesP2, 4, 5, 6, 1, 2, 3, 7);
    ASSERT_EQ(GmfCloseMesh(h), 1);
  }
  ASSERT_EQ(qwk_KickNodes("p2.meshb", "p1.meshb"), 0);
  const readers::Kwd v = readers::read_kwd("p1.meshb", GmfVertices), t = readers::read_kwd("p1.meshb", GmfTriangles);
  ASSERT_EQ(v.count, 3);
  // Corners keep the order in which the elements name them: old 4, 5, 6 become 1, 2, 3.
  const double want[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(v.reals[std::size_t(i)][0], want[i][0]);
    EXPECT_DOUBLE_EQ(v.reals[std::size_t(i)][1], want[i][1]);
    // The vertex reference 3 and the triangle reference 7 are both 0 in the reduced mesh, unlike
    // in the copy of a linear mesh, which keeps them.
    EXPECT_EQ(v.ints[std::size_t(i)][0], 0);
  }
  ASSERT_EQ(t.count, 1);
  EXPECT_EQ(std::vector<std::int64_t>(t.ints[0].begin(), t.ints[0].begin() + 4), (std::vector<std::int64_t>{1, 2, 3, 0}));
  // a P2 triangle and a P2 tetrahedron sharing corners
  {
    const std::int64_t h = GmfOpenMesh("mix.meshb", GmfWrite, 2, 3);
    ASSERT_NE(h, 0);
    GmfSetKwd(h, GmfVertices, 14);
    // The x coordinate equals the node number, so the reduced file shows which old node each
    // vertex was.
    for (int i = 1; i <= 14; ++i) GmfSetLin(h, GmfVertices, double(i), double(i * i), 0.5 * i, 1);
    GmfSetKwd(h, GmfTrianglesP2, 1);
    GmfSetLin(h, GmfTrianglesP2, 3, 1, 2, 11, 12, 13, 1);
    GmfSetKwd(h, GmfTetrahedraP2, 1);
    GmfSetLin(h, GmfTetrahedraP2, 1, 2, 14, 9, 4, 5, 6, 7, 8, 10, 1);
    ASSERT_EQ(GmfCloseMesh(h), 1);
  }
  ASSERT_EQ(qwk_KickNodes("mix.meshb", "mix1.mesh"), 0);
  const readers::Kwd mv = readers::read_kwd("mix1.mesh", GmfVertices), mt = readers::read_kwd("mix1.mesh", GmfTetrahedra),
                     mtri = readers::read_kwd("mix1.mesh", GmfTriangles);
  ASSERT_EQ(mv.count, 5);
  // The triangle is read first and numbers its corners 3, 1, 2 as 1, 2, 3. The tetrahedron (1, 2,
  // 14, 9) finds 1 and 2 already numbered and adds 14 and 9, which makes it (2, 3, 4, 5). The
  // other nine nodes belong to no corner and vanish.
  const int old[5] = {3, 1, 2, 14, 9};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(mv.reals[std::size_t(i)][0], old[i]);
  ASSERT_EQ(mtri.count, 1);
  EXPECT_EQ(std::vector<std::int64_t>(mtri.ints[0].begin(), mtri.ints[0].begin() + 4), (std::vector<std::int64_t>{1, 2, 3, 0}));
  ASSERT_EQ(mt.count, 1);
  EXPECT_EQ(std::vector<std::int64_t>(mt.ints[0].begin(), mt.ints[0].begin() + 5), (std::vector<std::int64_t>{2, 3, 4, 5, 0}));
}

TEST(ElementFiles, CommandLineEcho) {
  const char* argv[3] = {"tarvol", "-in", "m.meshb"};
  int r = 0;
  const std::string out = capture::output_of([&] { r = qwk_commandLine(3, argv); });
  EXPECT_EQ(out, "\n  Command line:  tarvol  -in  m.meshb \n\n");
  EXPECT_EQ(r, 1);
}

// ---- InterpolationErrors -----------------------------------------------------------------------

namespace {

struct ErrRun {
  // err and dom are the error and the measure over the whole mesh; lin and linMes are the parts
  // that come from flagged elements.
  double err = 0, dom = 0, lin = 0, linMes = 0;
};

// The error of the degree-k interpolant of test function ifun on m (straight or curved).
ErrRun interp_error(const Mesh& m, int ifun, int k, double p, int useFlg = 0, const std::vector<int>& flg = {},
                    const char* out = nullptr) {
  // Plays the role of a caller: it samples the function at the interpolation nodes of each
  // element, through the same geometric map the error routine uses, and passes these values in.
  // The routine then compares their interpolant with the function between the nodes.
  const std::vector<double> geo = ref_nodes(m.dim, m.g), ir = ref_nodes(m.dim, k);
  const int ni = qwk_NodeCount(m.dim, k);
  std::vector<double> val;
  Polynomial map[3] = {};
  for (int c = 0; c < m.dim; ++c) map[c] = AllocPol(m.dim, m.g);
  for (int e = 0; e < m.nE; ++e) {
    MapRef2Pk(m.dim, m.g, geo.data(), m.crd.data(), m.nodes(e), map);
    for (int j = 0; j < ni; ++j) {
      double x[3] = {0, 0, 0}, s[3];
      for (int c = 0; c < m.dim; ++c) x[c] = EvalPolHorner(m.dim, m.g, map[c], &ir[std::size_t(j) * (m.dim + 1) + 1]);
      // No surface is passed, so function 0 in 2-D cannot be used through this helper.
      val.push_back(qwk_anafun(m.dim, ifun, x, s, nullptr));
    }
  }
  for (int c = 0; c < m.dim; ++c) FreePol(m.dim, m.g, map[c]);
  ErrRun r;
  capture::output_of([&] {
    r.err = qwk_InterpErrorLp(m.dim, ifun, m.g, m.nNod, m.nE, m.siz, p, geo.data(), m.ele.data(), m.crd.data(), k, ni,
                              ir.data(), val.data(), 5, &r.dom, useFlg, flg.empty() ? nullptr : flg.data(), &r.lin,
                              &r.linMes, out);
  });
  return r;
}

// A surface callback fills 18 numbers: the point in 0 to 2, its u derivative in 3 to 5 and its v
// derivative in 6 to 8. The rest stays 0 here. The return value 0 means success.
int plane(const void*, const double* uv, double* r) {
  for (int i = 0; i < 18; ++i) r[i] = 0;
  r[0] = uv[0], r[1] = uv[1], r[3] = 1, r[7] = 1;
  return 0;
}

int paraboloid(const void*, const double* uv, double* r) {
  for (int i = 0; i < 18; ++i) r[i] = 0;
  const double u = uv[0], v = uv[1];
  r[0] = u, r[1] = v, r[2] = u * u + v * v;
  // The z parts of the derivatives are 2u and 2v, so the normal tilts away from the axis as the
  // point moves out.
  r[3] = 1, r[5] = 2 * u, r[7] = 1, r[8] = 2 * v;
  return 0;
}

// The paraboloid's points with no derivatives: no normal anywhere.
int flat_derivatives(const void* f, const double* uv, double* r) {
  paraboloid(f, uv, r);
  for (int i = 3; i < 9; ++i) r[i] = 0;
  return 0;
}

// Reports failure without writing r, so a caller must look at the return value first.
int broken(const void*, const double*, double*) { return 1; }

double face_error(QwkEvaluate f, int n, int k, double* dom, bool quiet = true) {
  // The mesh lies in the parameter square: its coordinates are u and v, and the surface turns them
  // into points.
  const Mesh m = make_mesh(2, n, 1, 0.0, true);
  const std::vector<double> geo = ref_nodes(2, 1), ir = ref_nodes(2, k);
  const QwkSurface s{nullptr, f};
  auto run = [&] {
    return qwk_FaceInterpErrorLp(&s, 0, 1, m.nE, 3, geo.data(), 2.0, m.ele.data(), m.crd.data(), k,
                                 qwk_NodeCount(2, k), ir.data(), 5, dom);
  };
  // With quiet off the output is left to the caller, who is then already capturing it to look at
  // the message.
  if (!quiet) return run();
  double r = 0;
  capture::output_of([&] { r = run(); });
  return r;
}

}  // namespace

TEST(InterpolationErrors, PolynomialsOfTheDegreeAreReproduced) {
  struct Case {
    int dim, ifun, k;
  } cases[] = {{2, 9, 3}, {2, 1, 4}, {3, 4, 2}, {3, 15, 5}};
  for (const Case& c : cases) {
    // Interpolation of degree k reproduces any polynomial of degree k or less, so the error is
    // only rounding; each function in the table is paired with a sufficient degree.
    const Mesh m = make_mesh(c.dim, c.dim == 2 ? 5 : 2, 1, 0.0, true);
    const ErrRun r = interp_error(m, c.ifun, c.k, 2.0);
    EXPECT_NEAR(r.err, 0.0, 1e-9) << c.dim << " " << c.ifun;
  }
}

TEST(InterpolationErrors, MeasuresFlagsAndPowers) {
  // all triangles counter-clockwise: the signed measure is the area
  const Mesh m = make_mesh(2, 6, 1, 0.0, false);
  const ErrRun a = interp_error(m, 3, 2, 0.5);
  EXPECT_NEAR(a.dom, 1.0, 1e-12);
  EXPECT_NEAR(a.err, 1.0, 1e-12);  // (sum |measure|)^(1/p), sum 1
  const ErrRun two = interp_error(m, 3, 2, 2.0), half = interp_error(m, 3, 2, 2.5);
  EXPECT_GT(two.err, 0);
  // The difference is raised to the whole part of p while the root uses p itself. At 2.5 the
  // integral is the one of p = 2, namely two.err squared, taken to the power 1 / 2.5. At 0.5 the
  // power is 0, each point counts as 1, and the measure is all that remains.
  EXPECT_NEAR(half.err, std::pow(two.err * two.err, 1 / 2.5), 1e-12 * two.err);
  // Without flags no element counts towards the flagged sums.
  EXPECT_EQ(two.lin, 0.0);
  EXPECT_EQ(two.linMes, 0.0);
  const std::vector<int> all(std::size_t(m.nE), 1);
  const ErrRun f = interp_error(m, 3, 2, 2.0, 1, all);
  EXPECT_NEAR(f.lin, f.err, 1e-15);
  EXPECT_NEAR(f.linMes, f.dom, 1e-15);
  // Flagged elements are measured with a linear interpolant instead of the quadratic one, so the
  // error grows and all of it comes from flagged elements.
  EXPECT_GT(f.err, two.err);  // linear on every element
}

TEST(InterpolationErrors, ErrorFiles) {
  const readers::InDir dir("err_files");
  for (int dim = 2; dim <= 3; ++dim) {
    const Mesh m = make_mesh(dim, dim == 2 ? 4 : 2, 1, 0.0, true);
    // The name is a stem: the mesh goes to err.meshb and one error per element to err.solb. The
    // second round overwrites the files of the first.
    interp_error(m, dim == 2 ? 9 : 4, dim == 2 ? 3 : 2, 2.0, 0, {}, "err");
    const int elt = dim == 2 ? GmfTriangles : GmfTetrahedra, sol = dim == 2 ? GmfSolAtTriangles : GmfSolAtTetrahedra;
    EXPECT_EQ(readers::read_kwd("err.meshb", GmfVertices).count, m.nNod);
    EXPECT_EQ(readers::read_kwd("err.meshb", elt).count, m.nE);
    const readers::Kwd s = readers::read_kwd("err.solb", sol);
    ASSERT_EQ(s.count, m.nE);
    // The chosen functions are polynomials of the interpolation degree, so each element's error is
    // 0 up to rounding.
    for (const auto& l : s.reals) EXPECT_NEAR(l[0], 0.0, 1e-9);
  }
}

TEST(InterpolationErrors, SurfacesThroughTheirEvaluation) {
  double dom = 0;
  // A flat surface is reproduced by its interpolant, and the measure is that of the unit square.
  EXPECT_NEAR(face_error(plane, 4, 2, &dom), 0.0, 1e-13);
  EXPECT_NEAR(dom, 1.0, 1e-12);
  const double e1 = face_error(paraboloid, 6, 1, &dom), e2 = face_error(paraboloid, 12, 1, &dom);
  EXPECT_GT(e1, 0);
  // Twice the cells along a side divides the error of linear pieces by 2^2 = 4. The tolerance is
  // wide because the two meshes are shaken differently.
  EXPECT_NEAR(e1 / e2, 4.0, 0.6);
  // without a normal the whole distance counts: the vertical gap, no less than its normal part
  const double whole = face_error(flat_derivatives, 6, 1, &dom);
  EXPECT_TRUE(std::isfinite(whole));
  EXPECT_GT(whole, e1);
}

TEST(InterpolationErrors, HalvingTheMeshDividesTheL2Error) {
  for (int k = 1; k <= 3; ++k) {
    Mesh a = make_mesh(2, 6, 1, 0.0, false, 1), b = make_mesh(2, 12, 1, 0.0, false, 1);
    // unshaken, so that the finer mesh halves the coarser
    auto straight = [](Mesh& m, int n) {
      // A vertex was shaken by at most a quarter of a cell, so rounding returns it to its own
      // lattice point: with n = 6, 2.2 / 6 goes back to 2 / 6.
      for (int v = 0; v < m.nV; ++v)
        for (int c = 0; c < 2; ++c) m.crd[3 * std::size_t(v) + c] = std::round(m.crd[3 * std::size_t(v) + c] * n) / n;
    };
    straight(a, 6), straight(b, 12);
    const double ea = interp_error(a, 3, k, 2.0).err, eb = interp_error(b, 3, k, 2.0).err;
    // The L2 error falls like h^(k + 1), so the base-2 logarithm of the ratio is 2 for linear and
    // 4 for cubic interpolation.
    EXPECT_NEAR(std::log2(ea / eb), k + 1, 0.25) << "k " << k;
  }
}

// ---- AnalyticFunctions --------------------------------------------------------------------------

TEST(AnalyticFunctions, TableValues) {
  struct Case {
    // v holds the values at the two points of p below, in that order.
    int dim, ifun;
    double v[2];
  } cases[] = {
      {2, 1, {0.132700016, 0.64360240099999999}},
      {2, 2, {0.93239381990594827, 0.5543272847345071}},
      {2, 3, {0.84739756089084262, 0.36728602957406853}},
      {2, 4, {1, 0}},
      {2, 5, {0, 1}},
      {2, 6, {7.5748236628220251, 56.22708464784256}},
      {2, 7, {3.4995193869158805, 1.2708840609756986}},
      {2, 8, {-0.98402215984652686, -0.75604636993015562}},
      {2, 9, {-6.3890000000000002, 1.2695000000000012}},
      {2, 10, {0.42420064040036309, -0.82035792487439174}},
      {2, 11, {0, 0}},
      {3, 0, {0, 0}},
      {3, 1, {269.40719037170754, 99.961383369550077}},
      {3, 2, {0.57156131874234373, 0.35078322768961945}},
      {3, 3, {-1, 1}},
      {3, 4, {0.41999999999999998, -1.4699999999999995}},
      {3, 5, {2.3996379835132591, 1.6778708796230855}},
      {3, 6, {16.369757474444519, -14.460464331506484}},
      {3, 7, {0.1206543450094727, 2.2629935076831522}},
      {3, 8, {4691.6079596278205, -1800.86089822587}},
      {3, 9, {38.037999999999997, 174.654}},
      {3, 10, {-0.080856609208063923, -0.06928501243601852}},
      {3, 11, {0.68919999998979309, 0.83343525229412474}},
      {3, 12, {-701.02137514777235, 2954.480982385262}},
      {3, 13, {-1, 1}},
      {3, 14, {0, 1000}},
      {3, 15, {0.21599999999999997, 0.12543999999999994}},
      {3, -2, {0.21599999999999997, 0.12543999999999994}},
  };
  const double p[2][3] = {{0.3, -0.2, 0.5}, {-0.4, 0.7, 0.1}};
  for (const Case& c : cases)
    for (int i = 0; i < 2; ++i) {
      // Only the surface function writes here, so the 7 must survive the call for each function in
      // the table.
      double cad[3] = {7, 7, 7};
      // The tolerance grows with the value: an absolute 1e-12 near 0 and a relative one for values
      // in the thousands.
      EXPECT_NEAR(qwk_anafun(c.dim, c.ifun, p[i], cad, nullptr), c.v[i], 1e-12 * (1 + std::fabs(c.v[i])))
          << c.dim << "-D function " << c.ifun << " at point " << i;
      EXPECT_EQ(cad[0], 7.0);
    }
  // Dimensions other than 2 and 3 have no functions and give 0 without a message.
  EXPECT_EQ(qwk_anafun(1, 3, p[0], nullptr, nullptr), 0.0);
  EXPECT_EQ(qwk_anafun(4, 3, p[0], nullptr, nullptr), 0.0);
}

TEST(AnalyticFunctions, EdgesOfTheJumpsAndTheSurfaceFunction) {
  const double o[3] = {0, 0.3, 0.2};
  EXPECT_EQ(qwk_anafun(2, 4, o, nullptr, nullptr), 0.0);
  EXPECT_EQ(qwk_anafun(3, 3, o, nullptr, nullptr), 1.0);
  const double c = 0.041887902048;
  // With y = z = 1 the product x y z is x itself. The exact limit still takes the first branch,
  // and the next larger double takes the second, so the comparison includes the limit.
  const double at[3] = {c, 1, 1}, above[3] = {std::nextafter(c, 1.0), 1, 1};
  EXPECT_DOUBLE_EQ(qwk_anafun(3, 2, at, nullptr, nullptr), std::sin(125 * c));
  EXPECT_DOUBLE_EQ(qwk_anafun(3, 2, above, nullptr, nullptr), 0.1 * std::sin(25 * above[0]));
  const double q[3] = {0.25, 0, 0}, r1[3] = {1, 0, 0}, r2[3] = {1, 1, 0};
  EXPECT_EQ(qwk_anafun(3, 14, q, nullptr, nullptr), 0.0);
  EXPECT_EQ(qwk_anafun(3, 15, r1, nullptr, nullptr), 1.0);
  EXPECT_EQ(qwk_anafun(3, 15, r2, nullptr, nullptr), 0.0);
  const QwkSurface s{nullptr, plane};
  const double uv[2] = {3, 4};
  double cad[3] = {0, 0, 9};
  // The plane maps (3, 4) to the point (3, 4, 0), whose distance from the origin is 5. The point
  // is also returned in cad, where the old 9 is overwritten by 0.
  EXPECT_DOUBLE_EQ(qwk_anafun(2, 0, uv, cad, &s), 5.0);
  EXPECT_EQ(cad[0], 3.0); EXPECT_EQ(cad[1], 4.0); EXPECT_EQ(cad[2], 0.0);
}

// ---- ElementFieldsBadInput ---------------------------------------------------------------------

TEST(ElementFieldsBadInput, RefusedWithAMessageAndNoFile) {
  const readers::InDir dir("fields_bad");
  const std::vector<double> p1 = ref_nodes(2, 1);
  const double crd[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int tri[3] = {1, 2, 3}, far[3] = {1, 2, 4};
  const double val[3] = {0, 1, 2};
  const QwkSurface failing{nullptr, broken};
  const Mesh sq = make_mesh(2, 2, 1, 0.0);
  // A row makes one refused call. failed tells whether the call reported it by its own convention,
  // be it 0, a nonzero code or a NaN; message must occur in the output; file, if named, must not
  // exist afterwards.
  struct Row {
    const char* what;
    std::function<bool()> failed;  // the call, true when it reported failure
    std::string message, file;
  };
  auto nan = [](double v) { return std::isnan(v); };
  auto diff = [&](int g, const int* ele) {
    // Presets the derivatives to 4 and checks them after the call, so a refusal has to come before
    // the first write.
    Pols d(2, 1, 3);
    for (auto p : d.p) p[0][1][0] = 4.0;
    const int r = qwk_DiffSolPkMesh(2, g, 3, 1, 3, p1.data(), crd, ele, 1, 3, p1.data(), val, d.p.data(), 0, nullptr);
    for (auto p : d.p) EXPECT_EQ(p[0][1][0], 4.0);
    return r == 0;
  };
  XovObject* line = nullptr;
  xov_NewInterface(&line);
  // An object with a dimension and nothing else is enough, since the dimension is refused before
  // any array is needed.
  line->Dim = 1;
  const Row rows[] = {
      {"2-D function 0 without a surface", [&] { return nan(qwk_anafun(2, 0, crd, nullptr, nullptr)); },
       "  ## ERROR: qwk_anafun: in dimension 2, if ifun=0, then you must provide a surface\n", ""},
      {"a failing surface", [&] { return nan(qwk_anafun(2, 0, crd, nullptr, &failing)); },
       "  ## ERROR: qwk_anafun: cannot open CAD\n", ""},
      {"a missing mesh", [&] { return qwk_KickNodes("missing.meshb", "kick.meshb") != 0; },
       "  ## ERROR: qwk_KickNodes: unable to open missing.meshb\n", "kick.meshb"},
      {"dimension 1", [&] { return qwk_Dof(line, 2, 0, nullptr) == 0; }, "  ##ERROR : qwk_Dof : wrong dimension\n", ""},
      {"geometry degree 18", [&] { return diff(18, tri); }, "degree 18 outside 1 to 17", ""},
      {"geometry degree 18 of a gradient",
       [&] {
         // Three one-number records, so the field has the values 0, 1 and 2 at the vertices.
         const double* f[3] = {val, val + 1, val + 2};
         double g[3][3] = {};
         double* o[3] = {g[0], g[1], g[2]};
         return GradMshPk(2, 18, 3, 1, 3, p1.data(), crd, tri, 3, 1, f, o) == 0;
       },
       "degree 18 outside 1 to 17", ""},
      {"a vertex above nbrVer", [&] { return diff(1, far); }, "vertex 4 outside 1 to 3", ""},
      {"a vertex map with a vertex above nbrVer",
       [&] {
         // Sized for 3 vertices and 1 triangle; vertex 4 would need more, so it must be refused
         // before the arrays are filled.
         int pos[4], lst[3];
         return qwk_GetVer2Tri(3, 1, far, far, pos, lst) == 0;
       },
       "vertex 4 outside 1 to 3", ""},
      {"nx 1", [&] { return SquareMesh2D(1, 3, "sq1.meshb", 0, 1, 0, 1) == 0; }, "SquareMesh2D: 1 by 3 vertices",
       "sq1.meshb"},
      {"a file that cannot be created", [&] { return SquareMesh2D(3, 3, "nodir/sq.meshb", 0, 1, 0, 1) == 0; },
       "cannot create nodir/sq.meshb", "nodir/sq.meshb"},
      {"dimension 4 of a mesh", [&] { return qwk_WriteMesh(4, 3, crd, 0, tri, tri, tri, "w4.meshb") == 0; },
       "qwk_WriteMesh: invalid dimension 4", "w4.meshb"},
      {"2-D vertex solution of function 0",
       [&] {
         // The mesh has to exist and open properly, so that the missing surface is the only reason
         // for the failure.
         SquareMesh2D(2, 2, "s.meshb", 0, 1, 0, 1);
         XovObject* o = nullptr;
         char st[kXovStatusBufLen] = {};
         xov_NewInterface(&o);
         xov_OpenMesh(o, "s.meshb", st);
         const int r = qwk_WriteP1Sol(0, o, "s.solb");
         xov_FreeInterface(&o);
         return r == 0;
       },
       "if ifun=0, then you must provide a surface", "s.solb"},
      {"an error file that cannot be created",
       [&] {
         const std::vector<double> ir = ref_nodes(2, 1);
         std::vector<double> v(std::size_t(sq.nE) * 3, 0.0);
         double d, l, lm;
         return nan(qwk_InterpErrorLp(2, 9, 1, sq.nNod, sq.nE, 3, 2.0, p1.data(), sq.ele.data(), sq.crd.data(), 1, 3,
                                      ir.data(), v.data(), 5, &d, 0, nullptr, &l, &lm, "nodir/err"));
       },
       "cannot create nodir/err.meshb", "nodir/err.meshb"},
      {"an error of 2-D function 0",
       [&] {
         const std::vector<double> ir = ref_nodes(2, 1);
         std::vector<double> v(std::size_t(sq.nE) * 3, 0.0);
         double d, l, lm;
         return nan(qwk_InterpErrorLp(2, 0, 1, sq.nNod, sq.nE, 3, 2.0, p1.data(), sq.ele.data(), sq.crd.data(), 1, 3,
                                      ir.data(), v.data(), 5, &d, 0, nullptr, &l, &lm, "err0"));
       },
       "if ifun=0, then you must provide a surface", "err0.meshb"},
      {"a failing surface of the surface error",
       [&] {
         double dom = 0;
         // Passes false for quiet, because a second capture inside this one would swallow the
         // message.
         return nan(face_error(broken, 2, 1, &dom, false));
       },
       "the surface cannot be evaluated", ""},
  };
  for (const Row& r : rows) {
    bool failed = false;
    const auto [out, code] = capture::captured([&] { failed = r.failed(); });
    EXPECT_TRUE(failed) << r.what;
    EXPECT_EQ(code, -1) << r.what;
    EXPECT_TRUE(capture::has(out, r.message)) << r.what << ": " << out;
    // An empty name means that the call has no output file to look for.
    if (!r.file.empty()) {
      EXPECT_FALSE(std::filesystem::exists(r.file)) << r.what;
    }
  }
  xov_FreeInterface(&line);
}

// ---- Unstructured meshes of gmsh ---------------------------------------------------------------

namespace {

// The straight mesh gmsh makes of the unit square (dim 2) or cube (dim 3) at size h, in the layout
// of make_mesh; empty when gmsh fails.
Mesh gmsh_mesh(int dim, double h, bool flip = true) {
  // Writes a geometry script into the current directory, runs gmsh on it through the shell and
  // reads the mesh it leaves. On failure the result has no elements, which callers turn into a
  // failed test by asserting on nE.
  Mesh m;
  m.dim = dim, m.g = 1, m.siz = dim + 1;
  {
    std::FILE* f = std::fopen("u.geo", "w");
    if (f == nullptr) return m;
    std::fprintf(f, "h = %g;\nPoint(1) = {0,0,0,h}; Point(2) = {1,0,0,h}; Point(3) = {1,1,0,h}; Point(4) = {0,1,0,h};\n", h);
    std::fprintf(f, "Line(1) = {1,2}; Line(2) = {2,3}; Line(3) = {3,4}; Line(4) = {4,1};\n");
    std::fprintf(f, "Curve Loop(1) = {1,2,3,4}; Plane Surface(1) = {1};\n");
    // In 3-D the square is extruded in layers of about the size h: for h = 0.34, 1 / h is 2.94 and
    // rounds to 3 layers.
    if (dim == 3) std::fprintf(f, "Extrude {0,0,1} { Surface{1}; Layers{%d}; }\n", int(std::lround(1 / h)));
    std::fclose(f);
  }
  const std::string cmd = "gmsh -" + std::to_string(dim) + " u.geo -format mesh -o u.mesh >gmsh.log 2>&1";
  if (std::system(cmd.c_str()) != 0) return m;
  const readers::Kwd v = readers::read_kwd("u.mesh", GmfVertices);
  const readers::Kwd e = readers::read_kwd("u.mesh", dim == 2 ? GmfTriangles : GmfTetrahedra);
  // Adds a z of 0 in 2-D so that the layout has three coordinates per node in both dimensions.
  for (const auto& r : v.reals) m.crd.insert(m.crd.end(), {r[0], r[1], dim == 3 ? r[2] : 0.0});
  for (const auto& r : e.ints)
    for (int a = 0; a <= dim; ++a) m.ele.push_back(static_cast<int>(r[std::size_t(a)]));
  // All elements are straight, so vertices and nodes are the same set and each element has dim + 1
  // of them.
  m.nV = m.nNod = static_cast<int>(m.crd.size() / 3);
  m.nE = static_cast<int>(m.ele.size()) / m.siz;
  // every other element listed with the other orientation on request
  if (flip)
    for (int k = 0; k < m.nE; k += 2) std::swap(m.ele[std::size_t(k) * m.siz + 1], m.ele[std::size_t(k) * m.siz + 2]);
  return m;
}

}  // namespace

TEST(DegreesOfFreedom, UnstructuredMeshesOfGmsh) {
  const readers::InDir dir("dof_gmsh");
  for (int dim = 2; dim <= 3; ++dim) {
    const Mesh m = gmsh_mesh(dim, dim == 2 ? 0.1 : 0.34);
    ASSERT_GT(m.nE, 10) << "gmsh";
    const Obj o(dim, lead(m), lead_ele(m), "g.meshb");
    std::set<std::vector<int>> edges, faces;
    for (int e = 0; e < m.nE; ++e) {
      const int* n = m.nodes(e);
      for (int a = 0; a <= dim; ++a)
        for (int b = a + 1; b <= dim; ++b) edges.insert({std::min(n[a], n[b]), std::max(n[a], n[b])});
      // The condition on dim ends the loop at once in 2-D, where the triangles themselves take the
      // place of the faces.
      for (int s = 0; dim == 3 && s < 4; ++s) {
        std::vector<int> f;
        for (int a = 0; a < 4; ++a)
          if (a != s) f.push_back(n[a]);
        std::sort(f.begin(), f.end());
        faces.insert(f);
      }
    }
    const long long E = edges.size(), F = dim == 2 ? m.nE : faces.size(), T = dim == 3 ? m.nE : 0;
    for (int k = 2; k <= 4; ++k) {
      int got = 0;
      capture::output_of([&] { got = qwk_Dof(o.o, k, 0, nullptr); });
      EXPECT_EQ(got, m.nV + (k - 1) * E + (k - 1) * (k - 2) / 2 * F + (k - 1) * (k - 2) * (k - 3) / 6 * T) << dim;
    }
  }
}

TEST(DegreeKMeshes, UnstructuredSquareOfGmsh) {
  const readers::InDir dir("pk_gmsh");
  const Mesh m = gmsh_mesh(2, 0.08);
  ASSERT_GT(m.nE, 100) << "gmsh";
  std::vector<double> ver{0, 0, 0};
  // The whole of crd can be copied, because a mesh of gmsh_mesh has no nodes besides its vertices.
  ver.insert(ver.end(), m.crd.begin(), m.crd.end());
  std::vector<int> tri{0, 0, 0};
  tri.insert(tri.end(), m.ele.begin(), m.ele.end());
  for (int k = 2; k <= 4; ++k) {
    const PkMesh p = pk_mesh(ver, tri, k);
    expect_placed(ver, tri, k, p);
    // A shared edge numbered twice would put two nodes on one spot and make this set smaller than
    // the node count.
    std::set<std::pair<long long, long long>> at;
    for (int n = 1; n <= p.n; ++n)
      at.insert({std::llround(p.crd[3 * std::size_t(n)] * 1e9), std::llround(p.crd[3 * std::size_t(n) + 1] * 1e9)});
    EXPECT_EQ(int(at.size()), p.n) << "k " << k;
  }
}

TEST(SolutionDerivatives, UnstructuredTetrahedraOfGmsh) {
  const readers::InDir dir("diff_gmsh");
  const Mesh m = gmsh_mesh(3, 0.34);
  ASSERT_GT(m.nE, 10) << "gmsh";
  const std::vector<double> geo = ref_nodes(3, 1), sol = ref_nodes(3, 3);
  Polynomial Q = AllocPol(3, 3);
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> u(-1, 1);
  for (double* c : coefs(3, 3, Q)) *c = u(gen);
  // Each tetrahedron gets the cubic's values at its own 20 nodes, so the cubic is known exactly on
  // every element whatever its shape.
  const std::vector<double> val = sample(m, 3, Q, sol, geo);
  Pols dif(3, 3, m.nV);
  ASSERT_EQ(qwk_DiffSolPkMesh(3, 1, m.nV, m.nE, 4, geo.data(), m.crd.data(), m.ele.data(), 3, 20, sol.data(), val.data(),
                              dif.p.data(), 0, nullptr),
            1);
  const auto want = coefs(3, 3, Q, true);
  for (auto p : dif.p) {
    const auto got = coefs(3, 3, p, true);
    for (std::size_t c = 0; c < want.size(); ++c) EXPECT_NEAR(*got[c], *want[c], 1e-8);
  }
  FreePol(3, 3, Q);
  // the raised gradient of an affine field in 3-D: its constant gradient, third component included
  // (on positive elements: signed measures of both signs would weigh the mean by their near-
  // cancelling sum)
  const Mesh pos = gmsh_mesh(3, 0.34, false);
  // The input has degree 0, a single number per vertex, and the result has degree 1, so raising
  // amounts to taking the gradient.
  Pols in(3, 0, pos.nV), out(3, 1, pos.nV);
  for (int v = 0; v < pos.nV; ++v) {
    const double* x = &pos.crd[3 * std::size_t(v)];
    in.p[std::size_t(v)][0][0][0] = 0.5 * x[0] - 2 * x[1] + 3 * x[2];
  }
  ASSERT_EQ(qwk_GradDiffMsh(3, 1, pos.nV, pos.nE, 4, geo.data(), pos.crd.data(), pos.ele.data(), 0, 4, in.p.data(),
                            out.p.data()),
            1);
  // The field 0.5x - 2y + 3z has the gradient (0.5, -2, 3), which lands in the coefficients of x,
  // y and z. The constant is cleared.
  for (auto p : out.p) {
    EXPECT_EQ(p[0][0][0], 0.0);
    EXPECT_NEAR(p[1][0][0], 0.5, 1e-9);
    EXPECT_NEAR(p[0][1][0], -2.0, 1e-9);
    EXPECT_NEAR(p[0][0][1], 3.0, 1e-9);
  }
}

TEST(SolutionDerivatives, EmptyMeshesAndSingleRecords) {
  const std::vector<double> ref = ref_nodes(2, 1);
  // no element: every gradient 0, every raised differential 0
  double g[2][3] = {{5, 5, 5}, {5, 5, 5}};
  double* o[2] = {g[0], g[1]};
  ASSERT_EQ(GradMshPk(2, 1, 2, 0, 3, ref.data(), nullptr, nullptr, 3, 1, nullptr, o), 1);
  for (auto& v : g)
    for (double c : v) EXPECT_EQ(c, 0.0);
  // one element through first-last pairs: the first record alone is read
  const double crd[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int ele[3] = {1, 2, 3};
  // The linear field with 0, 2 and -1 at the corners has the gradient (2, -1).
  double a[1] = {0}, b[1] = {2}, c[1] = {-1};
  const double* f[3] = {a, b, c};
  double h[3][3];
  double* q[3] = {h[0], h[1], h[2]};
  // First and last element are the same record, so their distance says nothing about the record
  // length; with one element none is needed. The coordinates still give theirs, 6 numbers over 2
  // steps.
  ASSERT_EQ(qwk_GradMshPk(2, 1, 3, 1, 3, ref.data(), 1e-4, crd, crd + 6, ele, ele, 3, 1, f, q), 1);
  for (auto& v : h) {
    EXPECT_NEAR(v[0], 2.0, 1e-15);
    EXPECT_NEAR(v[1], -1.0, 1e-15);
    EXPECT_EQ(v[2], 0.0);
  }
}

TEST(InterpolationErrors, CallsOnSeveralThreadsAgree) {
  const Mesh m = make_mesh(2, 8, 2, 0.01);
  const double one = interp_error(m, 3, 2, 2.0).err;
  const std::vector<double> geo = ref_nodes(2, 2), ir = ref_nodes(2, 2);
  // The same constant values go to every thread. They do not interpolate the function, but only
  // the agreement between the calls is tested.
  std::vector<double> val = std::vector<double>(std::size_t(m.nE) * 6, 0.5);
  double res[4] = {};
  // Captures once around all threads, because standard output belongs to the whole process and a
  // capture per thread would collide.
  testing::internal::CaptureStdout();
  std::vector<std::thread> th;
  for (int t = 0; t < 4; ++t)
    th.emplace_back([&, t] {
      // Each thread has its own output variables and its own slot of res; the mesh and the value
      // arrays are shared but only read.
      double d, l, lm;
      for (int r = 0; r < 5; ++r)
        res[t] = qwk_InterpErrorLp(2, 3, 2, m.nNod, m.nE, m.siz, 2.0, geo.data(), m.ele.data(), m.crd.data(), 2, 6,
                                   ir.data(), val.data(), 5, &d, 0, nullptr, &l, &lm, nullptr);
    });
  // Joined before the capture ends, so that no thread prints afterwards and res is complete.
  for (auto& t : th) t.join();
  testing::internal::GetCapturedStdout();
  // Compared exactly: the same input through the same steps gives the same bits, so a difference
  // would point to state shared between the calls.
  for (double r : res) EXPECT_EQ(r, res[0]);
  EXPECT_GT(one, 0.0);
}
