// Delaunay cavities seeded from a ball or a shell, the one-edge length check and the flagging of
// the tetrahedra around edges out of [0.5, 2].
#include "kernel/cavity/am_delitf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/patches.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/quality/am_metric.hpp"

using fixtures::patch::PatchMesh;

namespace {

// An unstructured cube (vertices moved at random, so no five points are cospherical) with its
// neighbours, a metric s(x) I per vertex and the work of one cavity.
struct Mesh {
  PatchMesh m;
  std::vector<double> met;
  // cav holds the result and work is scratch. Both have one slot per tetrahedron, so a cavity
  // without repeats cannot outgrow them when cav.size() is passed as the capacity.
  std::vector<int> tetmark, cav, work;
  StampCounter counter;
  int ncav = 0;
  explicit Mesh(double (*size)(const double*)) {
    fixtures::TetMesh t = fixtures::irregular_cube(4, 0, 7u);
    m = fixtures::patch::build_patch_mesh(t.coord, t.intmat, std::vector<int>(std::size_t(t.ne), 1));
    met.assign(6 * std::size_t(m.np), 0.0);
    for (int v = 1; v <= m.np; ++v) {
      // The metric is the inverse square of the wanted size, so an edge as long as h measures 1: h
      // = 0.4 gives q = 6.25, and 0.4 * sqrt(6.25) = 1.
      const double h = size(&m.coord[3 * std::size_t(v - 1)]), q = 1 / (h * h);
      double* r = &met[6 * std::size_t(v - 1)];
      // Six values store a symmetric 3x3 matrix with its diagonal at 0, 3 and 5. The off-diagonal
      // entries keep the zeros from assign, which makes the metric isotropic.
      r[0] = r[3] = r[5] = q;
    }
    // Zeroed here only. Calls on the same Mesh share tetmark and counter, so a later call starts
    // with the marks an earlier one left.
    tetmark.assign(std::size_t(m.ne), 0);
    cav.assign(std::size_t(m.ne), 0);
    work = cav;
  }
  Cols<const double> xyz() const { return {m.coord.data(), 3}; }
  Cols<const double> mets() const { return {met.data(), 6}; }
  bool has(int t, int v) const {
    for (int k = 1; k <= 4; ++k)
      if (m.tet(k, t) == v) return true;
    return false;
  }
  // A live tetrahedron holding both vertices (b = a for one vertex), 0 when none.
  int germ(int a, int b) const {
    for (int t = 1; t <= m.ne; ++t)
      if (has(t, a) && has(t, b)) return t;
    return 0;
  }
  // Asks the Delaunay criterion directly about one tetrahedron, apart from any cavity growth. Only
  // a flag of -1 counts as p being inside.
  bool inside(int t, const double* p, const double* mp) const {
    int flag = 0;
    delcrit_(xyz(), mets(), p, mp, m.tet(1, t), m.tet(2, t), m.tet(3, t), m.tet(4, t), flag);
    return flag == -1;
  }
  std::set<int> cavity() const { return {cav.begin(), cav.begin() + ncav}; }
  // The cavity holds the seed, has no repeat, every tetrahedron beyond the seed holds p in its
  // circumsphere, and every face neighbour of the cavity left outside does not.
  void expect_delaunay_closure(const std::set<int>& seed, const double* p, const double* mp) const {
    const std::set<int> c = cavity();
    // The set drops repeats, so a tetrahedron listed twice in cav makes its size smaller than
    // ncav.
    EXPECT_EQ(int(c.size()), ncav);
    for (int t : seed) EXPECT_TRUE(c.count(t)) << t;
    for (int t : c) {
      // Seed tetrahedra are exempt, since they belong to the cavity by sharing the vertex or edge,
      // whatever their circumsphere says.
      if (!seed.count(t)) {
        EXPECT_TRUE(inside(t, p, mp)) << t;
      }
      for (int k = 1; k <= 4; ++k) {
        // Four neighbour slots per tetrahedron, with t and k counted from 1: t = 3, k = 2 reads
        // entry 9. The test e > 0 below skips faces with no tetrahedron across them.
        const int e = m.esuel[4 * std::size_t(t - 1) + std::size_t(k - 1)];
        if (e > 0 && !c.count(e)) {
          EXPECT_FALSE(inside(e, p, mp)) << e;
        }
      }
    }
  }
};

double uniform(const double*) { return 0.4; }
// Edges near their unit length below x = 0.7, far too long above.
double stepped(const double* x) { return x[0] < 0.7 ? 0.3 : 0.03; }

// An interior vertex of the mesh (all its coordinates strictly inside the cube).
int interior_vertex(const PatchMesh& m) {
  // Returns the lowest-numbered vertex in the window, or 0 when there is none, which is no valid
  // number because vertices count from 1.
  for (int v = 1; v <= m.np; ++v) {
    const double* x = &m.coord[3 * std::size_t(v - 1)];
    if (x[0] > 0.3 && x[0] < 0.7 && x[1] > 0.3 && x[1] < 0.7 && x[2] > 0.3 && x[2] < 0.7) return v;
  }
  return 0;
}

TEST(DelaunayCavity, BallAndShellSeedsGrowToTheDelaunayClosure) {
  Mesh g(uniform);
  const int a = interior_vertex(g.m);
  ASSERT_GT(a, 0);
  const int t0 = g.germ(a, a);
  int b = 0;
  // Keeps the last vertex of t0 other than a. Since a and b share t0, they form an edge and
  // germ(a, b) below cannot be 0.
  for (int k = 1; k <= 4; ++k)
    if (g.m.tet(k, t0) != a) b = g.m.tet(k, t0);
  // A point beside a, pushed towards b, so that the cavity grows past the seed.
  double p[3], mp[6];
  // p lies on edge (a, b), 40% of the way from a, so it touches every tetrahedron of the shell and
  // one seed set of each kind fits it.
  for (int k = 0; k < 3; ++k) p[k] = 0.6 * g.m.coord[3 * std::size_t(a - 1) + k] + 0.4 * g.m.coord[3 * std::size_t(b - 1) + k];
  // The metric of a serves for p as well; the size field is uniform, so it is the same at every
  // vertex.
  std::copy(g.met.begin() + 6 * (a - 1), g.met.begin() + 6 * a, mp);

  int iflag = -1;
  delpoivo_(g.xyz(), g.mets(), g.m.tets(), g.m.neigh(), Vec1<int>(g.tetmark.data()), g.counter, p, mp, a, t0,
            int(g.cav.size()), g.ncav, Vec1<int>(g.cav.data()), Vec1<int>(g.work.data()), iflag);
  EXPECT_EQ(iflag, 0);
  std::set<int> ball;
  for (int t = 1; t <= g.m.ne; ++t)
    if (g.has(t, a)) ball.insert(t);
  g.expect_delaunay_closure(ball, p, mp);
  EXPECT_GT(g.ncav, int(ball.size()));  // grown past its seed

  // The same point again, now seeded from the tetrahedra around edge (a, b) instead of the ball of
  // a. The marks of the first call are still in tetmark.
  deledgvo_(g.xyz(), g.mets(), g.m.tets(), g.m.neigh(), Vec1<int>(g.tetmark.data()), g.counter, p, mp, a, b,
            g.germ(a, b), int(g.cav.size()), g.ncav, Vec1<int>(g.cav.data()), Vec1<int>(g.work.data()), iflag);
  EXPECT_EQ(iflag, 0);
  std::set<int> shell;
  for (int t = 1; t <= g.m.ne; ++t)
    if (g.has(t, a) && g.has(t, b)) shell.insert(t);
  g.expect_delaunay_closure(shell, p, mp);
  EXPECT_GT(g.ncav, int(shell.size()));
}

TEST(DelaunayCavity, FullListAndWrongGermAreFlagged) {
  Mesh g(uniform);
  const int a = interior_vertex(g.m);
  const int t0 = g.germ(a, a);
  int away = 0;  // a tetrahedron without a
  for (int t = 1; t <= g.m.ne && away == 0; ++t)
    if (!g.has(t, a)) away = t;
  const double* p = &g.m.coord[3 * std::size_t(a - 1)];
  const double* mp = &g.met[6 * std::size_t(a - 1)];
  struct Case {
    int germ, cap, flag;
  };
  // Capacity 2 is too small for the ball of an interior vertex, which has at least four
  // tetrahedra, so flag 1 is expected. A germ without a, or a germ of 0, must give flag 2.
  for (const Case c : {Case{t0, 2, 1}, Case{away, 100, 2}, Case{0, 100, 2}}) {
    int iflag = -1;
    delpoivo_(g.xyz(), g.mets(), g.m.tets(), g.m.neigh(), Vec1<int>(g.tetmark.data()), g.counter, p, mp, a, c.germ,
              c.cap, g.ncav, Vec1<int>(g.cav.data()), Vec1<int>(g.work.data()), iflag);
    EXPECT_EQ(iflag, c.flag) << c.germ << " " << c.cap;
    EXPECT_LE(g.ncav, c.cap);
    // The shell of an interior edge is smaller than the ball, so the short capacity drops from 2
    // to 1 to make sure it overflows. The second vertex is one of t0 other than a.
    deledgvo_(g.xyz(), g.mets(), g.m.tets(), g.m.neigh(), Vec1<int>(g.tetmark.data()), g.counter, p, mp, a,
              g.m.tet(1, t0) == a ? g.m.tet(2, t0) : g.m.tet(1, t0), c.germ, c.cap > 2 ? c.cap : 1, g.ncav,
              Vec1<int>(g.cav.data()), Vec1<int>(g.work.data()), iflag);
    EXPECT_EQ(iflag, c.flag) << c.germ << " " << c.cap;
  }
}

TEST(DelaunayCavity, EdgeLengthWindowChoosesTheSeed) {
  Mesh g(uniform);
  const int a = interior_vertex(g.m);
  const int t0 = g.germ(a, a);
  const int b = g.m.tet(1, t0) == a ? g.m.tet(2, t0) : g.m.tet(1, t0);
  double e[3], mid[3], mm[6];
  for (int k = 0; k < 3; ++k) {
    e[k] = g.m.coord[3 * std::size_t(b - 1) + k] - g.m.coord[3 * std::size_t(a - 1) + k];
    mid[k] = 0.5 * (g.m.coord[3 * std::size_t(b - 1) + k] + g.m.coord[3 * std::size_t(a - 1) + k]);
  }
  // The expected cavity is that of the edge midpoint with the mean of the two end metrics.
  for (int k = 0; k < 6; ++k) mm[k] = 0.5 * (g.met[6 * std::size_t(a - 1) + k] + g.met[6 * std::size_t(b - 1) + k]);
  const double len = getlenedg_(e, &g.met[6 * std::size_t(a - 1)], &g.met[6 * std::size_t(b - 1)], 1);
  struct Case {
    double lmin, lmax;
    int result;
  };
  // Windows around the measured length: the first two accept the edge, and the second shows that
  // both bounds are inclusive. The third ends at half the length, so the edge is too long (1); the
  // fourth starts at twice the length, so it is too short (-1).
  for (const Case c : {Case{len / 2, len * 2, 0}, Case{len, len, 0}, Case{len / 4, len / 2, 1}, Case{2 * len, 4 * len, -1}}) {
    int iflag = -1;
    const int r = am_chklenitf_(g.xyz(), g.mets(), g.m.tets(), g.m.neigh(), Vec1<int>(g.tetmark.data()), g.counter, a,
                                b, g.germ(a, b), c.lmin, c.lmax, int(g.cav.size()), g.ncav, Vec1<int>(g.cav.data()),
                                Vec1<int>(g.work.data()), iflag);
    ASSERT_EQ(r, c.result) << c.lmin << " " << c.lmax;
    EXPECT_EQ(iflag, 0);
    if (r == 0) {
      EXPECT_EQ(g.ncav, 0);
      continue;
    }
    std::set<int> seed;
    // A short edge (r < 0) is seeded from the whole ball of a, a long one only from the tetrahedra
    // holding both a and b.
    for (int t = 1; t <= g.m.ne; ++t)
      if (g.has(t, a) && (r < 0 || g.has(t, b))) seed.insert(t);
    g.expect_delaunay_closure(seed, mid, mm);
  }
}

TEST(DelaunayCavity, FlagsTheBallsOfTheEndsOfBadEdges) {
  Mesh g(stepped);
  // The fill value 9 is neither of the two expected flags, so an entry the call fails to write
  // shows up. ledge has two integers for each entry of lelem.
  std::vector<int> coltet(std::size_t(g.m.ne), 9), lelem(8 * std::size_t(g.m.ne)), head(std::size_t(g.m.np)),
      ledge(2 * lelem.size()), ball(4096), bpos(4096);
  int ierr = -1;
  const std::string out = capture::output_of([&] {
    am_delcavitf_(g.m.np, g.m.nf, g.m.ne, g.xyz(), g.mets(), g.m.tris(), g.m.tets(), g.m.neigh(),
                  Vec1<int>(coltet.data()), int(lelem.size()), Cols<int>(ledge.data(), 2), Vec1<int>(lelem.data()),
                  Vec1<int>(head.data()), Vec1<int>(g.tetmark.data()), g.counter, int(ball.size()),
                  Vec1<int>(ball.data()), Vec1<int>(bpos.data()), ierr);
  });
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find(" number of tetrahedra in interface "), std::string::npos) << out;
  // By brute force over the edges of the tetrahedra.
  std::set<int> bad;
  int nin = 0;
  // A flat list of vertex pairs, hence the step of 2 in the loop below.
  const std::vector<int> edges = fixtures::edge_list([&] {
    fixtures::TetMesh t;
    t.np = g.m.np, t.ne = g.m.ne, t.intmat = g.m.intmat;
    return t;
  }());
  for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
    const int a = edges[i], b = edges[i + 1];
    double e[3];
    for (int k = 0; k < 3; ++k) e[k] = g.m.coord[3 * std::size_t(b - 1) + k] - g.m.coord[3 * std::size_t(a - 1) + k];
    // With the stepped sizes, an edge of Euclidean length 0.3 measures 1 when both ends lie below
    // x = 0.7, and 10 when both lie above.
    const double len = getlenedg_(e, &g.met[6 * std::size_t(a - 1)], &g.met[6 * std::size_t(b - 1)], 1);
    if (len > 0.5 && len < 2.0) {
      ++nin;
      continue;
    }
    bad.insert(a);
    bad.insert(b);
  }
  // Good and bad edges must both occur, otherwise the comparison of flags would prove little.
  ASSERT_GT(nin, 0);
  ASSERT_FALSE(bad.empty());
  int flagged = 0;
  for (int t = 1; t <= g.m.ne; ++t) {
    bool want = false;
    // One vertex on a bad edge is enough: the tetrahedron need not hold the edge itself.
    for (int k = 1; k <= 4; ++k) want = want || bad.count(g.m.tet(k, t));
    EXPECT_EQ(coltet[std::size_t(t - 1)], want ? 1 : 0) << t;
    flagged += want;
  }
  // At least one tetrahedron must stay unflagged, so a call that flags everything fails.
  EXPECT_LT(flagged, g.m.ne);
  EXPECT_NE(out.find(" " + std::to_string(flagged) + " "), std::string::npos) << out;

  // A list too small flags nothing and says so.
  capture::output_of([&] {
    am_delcavitf_(g.m.np, g.m.nf, g.m.ne, g.xyz(), g.mets(), g.m.tris(), g.m.tets(), g.m.neigh(),
                  Vec1<int>(coltet.data()), 3, Cols<int>(ledge.data(), 2), Vec1<int>(lelem.data()),
                  Vec1<int>(head.data()), Vec1<int>(g.tetmark.data()), g.counter, int(ball.size()),
                  Vec1<int>(ball.data()), Vec1<int>(bpos.data()), ierr);
  });
  EXPECT_EQ(ierr, 1);
  // coltet still held ones from the first run, so zeros here show that the failing call cleared
  // them itself.
  for (int c : coltet) EXPECT_EQ(c, 0);
}

}  // namespace
