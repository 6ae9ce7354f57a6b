/*
 * Builds cubes of tetrahedra, runs the vertex reinsertion am_reinsert_ and its stack builders on
 * them, and judges the results by brute-force measures over the whole mesh. ReinsCube owns the
 * arrays and lends them to the kernel through the views in l; its run method works on a view of
 * the mesh and syncs it back before the checks read the arrays. A cube without shake gives the
 * borderline case of vertices exactly on a circumsphere, while shaken cubes give real violations.
 * The builders share a stamp counter that grows from call to call, and the tests pin by how much.
 */
#include "kernel/generate/am_reinsert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

// A cube [0,n]^3 ready for a reinsertion run: the interior vertices moved at random by up to
// `shake` of a cell, qualities and germs set, the generator's cavity options, the run's lists.
struct ReinsCube {
  std::unique_ptr<cavfix::Cube> c;
  // base, vstamp and stack have one entry per possible vertex (mpoin), the others one per possible
  // tetrahedron (melem). The views in l point into these vectors, so resizing one after
  // construction could leave its view dangling.
  std::vector<int> base, vstamp, tstamp, front, stack, sliver, deleted;
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  std::unique_ptr<CavWork> w = std::make_unique<CavWork>();
  ReinsLists l;

  ReinsCube(int n, double shake, unsigned seed) : c(cavfix::make_cube(n, 16, 40 * n * n * n + 1000, 16)) {
    cavfix::shake_inner_vertices(*c, n, shake, seed);
    // setbase_ gets only the connectivity, not the coordinates, so it may run after the shake.
    // Entry p - 1 is the germ of vertex p.
    base.assign(std::size_t(c->mpoin), 0);
    setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data()));
    vstamp.assign(std::size_t(c->mpoin), 0);
    tstamp.assign(std::size_t(c->melem), 0);
    front.assign(std::size_t(c->melem), 0);
    stack.assign(std::size_t(c->mpoin), 0);
    sliver.assign(std::size_t(c->melem), 0);
    deleted.assign(std::size_t(c->melem), 0);
    cavfix::volume_insertion_options(io, ro);
    l.base = Vec1<int>(base.data()), l.vstamp = Vec1<int>(vstamp.data()), l.tstamp = Vec1<int>(tstamp.data());
    l.front = Vec1<int>(front.data()), l.mfront = c->melem, l.stack = Vec1<int>(stack.data());
    l.sliver = Vec1<int>(sliver.data()), l.deleted = Vec1<int>(deleted.data()), l.mdel = c->melem;
  }
  // Cols and Vec1 count from 1: tets()(1, t) is intmat[4 * (t - 1)]. These views are built at each
  // call from the current data pointers.
  Cols<const double> xyz() const { return {c->coord.data(), 3}; }
  Cols<const double> met() const { return {c->met.data(), 6}; }
  Cols<const int> tets() const { return {c->intmat.data(), 4}; }
  Cols<const int> vois() const { return {c->esuel.data(), 4}; }

  std::string run(int mode, ReinsCounts& out) {
    // m is a local view, so the sync has to follow the run before a caller reads c->np, c->ne or
    // the arrays.
    CavMesh m = c->view();
    std::string log = capture::output_of([&] { am_reinsert_(mode, m, io, ro, *w, l, out); });
    c->sync(m);
    return log;
  }
  // The vertices inside (within bound) the circumsphere of a tetrahedron across one of their faces,
  // by brute force, with the number of such faces.
  std::vector<int> violations(int mode, double bound) const {
    // Indexed by the vertex number itself, hence np + 1 entries; slot 0 stays 0.
    std::vector<int> faces(std::size_t(c->np) + 1, 0);
    for (int t = 1; t <= c->ne; ++t) {
      // A first vertex of zero or less marks a deleted tetrahedron; a neighbour of zero or less
      // marks a boundary face.
      if (tets()(1, t) <= 0) continue;
      for (int k = 1; k <= 4; ++k) {
        const int nb = vois()(k, t);
        if (nb <= 0) continue;
        // Neighbour j lies across the face opposite vertex j, so the slot of nb that points back
        // to t also gives the vertex of nb outside t. An inner face is met from both sides, once
        // for each of its two opposite vertices.
        for (int j = 1; j <= 4; ++j)
          if (vois()(j, nb) == t && reinsvalue_(mode, xyz(), met(), tets(), t, tets()(j, nb)) <= bound)
            ++faces[std::size_t(tets()(j, nb))];
      }
    }
    return faces;
  }
  // Six times the signed volume, as the triple product of the edges from the first vertex. Edges
  // (1,0,0), (0,1,0), (0,0,1) give 1, a volume of 1/6; swapping two vertices flips the sign.
  double vol6(int e) const {
    const double* a = xyz().col(tets()(1, e));
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = xyz().col(tets()(s + 2, e))[q] - a[q];
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  }
  // Positive live tetrahedra filling the cube, neighbours symmetric.
  void expect_valid() const {
    // Positive volumes alone would not reveal an overlap or a hole, so their sum is also compared
    // with the cube's n^3.
    double sum = 0.0;
    for (int e = 1; e <= c->ne; ++e) {
      if (tets()(1, e) <= 0) continue;
      EXPECT_GT(vol6(e), 0.0) << e;
      sum += vol6(e) / 6.0;
      for (int k = 1; k <= 4; ++k) {
        const int nb = vois()(k, e);
        if (nb <= 0) continue;
        int back = 0;
        // Exactly one slot of nb must name e: 0 would be a one-sided link, 2 a doubled one.
        for (int j = 1; j <= 4; ++j) back += vois()(j, nb) == e;
        EXPECT_EQ(back, 1) << e << " " << nb;
      }
    }
    EXPECT_NEAR(sum, double(c->n) * c->n * c->n, 1e-9 * c->n * c->n * c->n);
  }
};

TEST(PointReinsertion, CircumsphereMeasures) {
  // the regular tetrahedron on alternate corners of the cube [-1, 1]^3: centre 0, R^2 = 3
  const std::vector<double> xyz = {1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1};
  // Ones at entries 0, 3 and 5 are the diagonal of a symmetric matrix stored by its upper rows:
  // the identity at each of the four vertices.
  const std::vector<double> met = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1};
  const int tet[4] = {1, 2, 3, 4};
  const double id[6] = {1, 0, 0, 1, 0, 1};
  double z[3], r2 = 0.0;
  delmeas_(Cols<const double>(xyz.data(), 3), id, tet, z, r2);
  for (double v : z) EXPECT_NEAR(v, 0.0, 1e-14);
  EXPECT_NEAR(r2, 3.0, 1e-13);
  // a vertex against its own tetrahedron: ratio 1, inside; a far point: outside; a scaled metric: the same
  const double far[3] = {5, 0, 0};
  // The ratio is squared distance over squared radius: (5, 0, 0) gives 25 / 3. An answer of -1
  // means inside, 0 outside.
  struct Case {
    const double* p;
    double scale, ratio;
    int answer;
  } cases[] = {{&xyz[3], 1.0, 1.0, -1}, {&xyz[3], 7.5, 1.0, -1}, {far, 1.0, 25.0 / 3.0, 0}, {far, 0.1, 25.0 / 3.0, 0}};
  for (const Case& cs : cases) {
    std::vector<double> m(met);
    for (double& v : m) v *= cs.scale;
    double ratio = 0.0, zs[3], r2s = 0.0, msum[6];
    // Starts at a value that no case expects, so an answer left unset fails.
    int answer = 1;
    delcritfull_(Cols<const double>(xyz.data(), 3), Cols<const double>(m.data(), 6), cs.p, m.data(), tet, ratio, zs,
                 r2s, msum, answer);
    EXPECT_NEAR(ratio, cs.ratio, 1e-12);
    EXPECT_EQ(answer, cs.answer);
    // msum adds the metrics of the four vertices and of the point itself, here all equal: a scale
    // of 7.5 gives 37.5.
    EXPECT_NEAR(msum[0], 5 * cs.scale, 1e-12);
    EXPECT_NEAR(msum[1], 0.0, 1e-12);
  }
}

// Only modes 0 and 1 are used elsewhere. Mode 2 must print both messages, report no stack and
// leave the connectivity as it was.
TEST(PointReinsertion, InvalidModeSkipsTheRun) {
  ReinsCube r(2, 0.0, 1);
  const std::vector<int> before(r.c->intmat);
  ReinsCounts out;
  const std::string log = r.run(2, out);
  EXPECT_TRUE(capture::has(log, " ## ERROR: INVALID CHOICE OF CRITERIA ")) << log;
  EXPECT_TRUE(capture::has(log, "    RE-INSERTION SKIPPED ")) << log;
  EXPECT_FALSE(capture::has(log, " initial number of points in stack ")) << log;
  EXPECT_EQ(r.c->intmat, before);
}

TEST(PointReinsertion, StackBuildersFindEachViolatorOnce) {
  for (int mode : {0, 1}) {
    ReinsCube r(3, 0.25, 7);
    const double whole = mode == 0 ? kReinsWholeIso : kReinsWholeAni;
    const std::vector<int> faces = r.violations(mode, whole);
    int nstack = 0;
    // The counter is raised by the callee: by 1 in the whole-mesh builder, by 2 in the front
    // builder, giving 6, 8 and 10 below. vstamp is not cleared between the calls.
    r.l.stamp = 5;
    addreinstack_(mode, r.xyz(), r.met(), r.tets(), r.vois(), r.l.stamp, r.l.vstamp, r.l.stack, nstack, 1, r.c->ne);
    EXPECT_EQ(r.l.stamp, 6);
    std::set<int> got(r.stack.begin(), r.stack.begin() + nstack);
    EXPECT_EQ(int(got.size()), nstack) << "a vertex stacked twice";
    // Counts the vertices with two or more violated faces. Without one, the check for double
    // stacking would prove nothing.
    int twice = 0;
    for (int v = 1; v <= r.c->np; ++v) {
      EXPECT_EQ(got.count(v) == 1, faces[std::size_t(v)] > 0) << mode << " " << v;
      twice += faces[std::size_t(v)] >= 2;
    }
    EXPECT_GT(twice, 0) << "the fixture has a vertex across two violated faces";
    // the front builder: only vertices across faces of the widened front, each once, within 0.9
    int nfront = 1;
    // The front starts as tetrahedron 1 alone and is widened in place, with nfront updated.
    r.front[0] = 1;
    nstack = 0;
    addreinstackfro_(mode, r.xyz(), r.met(), r.tets(), r.vois(), r.l.stamp, r.l.vstamp, r.l.tstamp, r.l.stack, nstack,
                     r.l.mfront, nfront, r.l.front);
    EXPECT_EQ(r.l.stamp, 8);
    std::set<int> widened(r.front.begin(), r.front.begin() + nfront);
    EXPECT_EQ(int(widened.size()), nfront);
    EXPECT_GT(nfront, 1);
    // every tetrahedron around a vertex of tetrahedron 1 is in the widened front
    for (int t = 1; t <= r.c->ne; ++t)
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
          if (r.tets()(i, t) == r.tets()(j, 1)) {
            EXPECT_EQ(widened.count(t), 1u) << t;
          }
    std::set<int> fs(r.stack.begin(), r.stack.begin() + nstack);
    EXPECT_EQ(int(fs.size()), nstack);
    // Each stacked vertex needs a witness: a face of the widened front with that vertex opposite
    // and a value within kReinsFront. The converse, that every such vertex is stacked, is not
    // checked here.
    for (int s = 0; s < nstack; ++s) {
      const int v = r.stack[std::size_t(s)];
      bool found = false;
      for (int t : widened)
        for (int k = 1; k <= 4; ++k) {
          const int nb = r.vois()(k, t);
          if (nb <= 0) continue;
          for (int j = 1; j <= 4; ++j)
            if (r.vois()(j, nb) == t && r.tets()(j, nb) == v &&
                reinsvalue_(mode, r.xyz(), r.met(), r.tets(), t, v) <= kReinsFront)
              found = true;
        }
      EXPECT_TRUE(found) << v;
    }
    // an empty front: the counter moves by 2, nothing else
    nfront = 0;
    nstack = 0;
    addreinstackfro_(mode, r.xyz(), r.met(), r.tets(), r.vois(), r.l.stamp, r.l.vstamp, r.l.tstamp, r.l.stack, nstack,
                     r.l.mfront, nfront, r.l.front);
    EXPECT_EQ(r.l.stamp, 10);
    EXPECT_EQ(nstack, 0);
  }
}

TEST(PointReinsertion, VertexOnTheSphereIsNotStacked) {
  // the structured cube: every vertex across a face lies on the circumsphere (value 1)
  ReinsCube r(2, 0.0, 1);
  int nstack = 0;
  addreinstack_(0, r.xyz(), r.met(), r.tets(), r.vois(), r.l.stamp, r.l.vstamp, r.l.stack, nstack, 1, r.c->ne);
  EXPECT_EQ(nstack, 0);
  // With the whole mesh as front, each inner face is open to the front builder too.
  int nfront = r.c->ne;
  for (int t = 1; t <= nfront; ++t) r.front[std::size_t(t - 1)] = t;
  addreinstackfro_(0, r.xyz(), r.met(), r.tets(), r.vois(), r.l.stamp, r.l.vstamp, r.l.tstamp, r.l.stack, nstack,
                   r.l.mfront, nfront, r.l.front);
  EXPECT_EQ(nstack, 0);
  // the smallest value over all faces is 1, reached inside every cell
  double low = 1e30;
  int ones = 0;
  for (int t = 1; t <= r.c->ne; ++t)
    for (int k = 1; k <= 4; ++k) {
      const int nb = r.vois()(k, t);
      if (nb <= 0) continue;
      for (int j = 1; j <= 4; ++j)
        if (r.vois()(j, nb) == t) {
          // Measures the values directly, so the empty stacks above are explained by values of 1
          // and not by a mesh without inner faces.
          const double v = reinsvalue_(0, r.xyz(), r.met(), r.tets(), t, r.tets()(j, nb));
          low = std::min(low, v);
          ones += std::abs(v - 1.0) < 1e-12;
        }
    }
  EXPECT_NEAR(low, 1.0, 1e-12);
  EXPECT_GT(ones, 0);
}

// The first count takes stack lines reading 0, the second takes stack lines with any number. Both
// being 5 means that all five stacks were empty.
TEST(PointReinsertion, DelaunayMeshGivesEmptyStacks) {
  ReinsCube r(2, 0.0, 1);
  const std::vector<int> before(r.c->intmat);
  ReinsCounts out;
  const std::string log = r.run(0, out);
  EXPECT_EQ(capture::count_of(log, " initial number of points in stack            0"), 5) << log;
  EXPECT_EQ(capture::count_of(log, " initial number of points in stack "), 5) << log;
  EXPECT_TRUE(capture::has(log, " 3-3 slivers ")) << log;
  EXPECT_TRUE(capture::has(log, " minimal size ")) << log;
  EXPECT_EQ(out.reinserted, 0);
  EXPECT_EQ(r.c->intmat, before);
}

TEST(PointReinsertion, MovedCubeGetsFewerViolators) {
  for (int mode : {0, 1}) {
    ReinsCube r(5, 0.3, 11 + unsigned(mode));
    const double whole = mode == 0 ? kReinsWholeIso : kReinsWholeAni;
    auto count = [&]() {
      int n = 0;
      // Counts vertices, not faces: one violated across three faces adds 1.
      for (int f : r.violations(mode, whole)) n += f > 0;
      return n;
    };
    const int before = count();
    ASSERT_GT(before, 0);
    ReinsCounts out;
    const std::string log = r.run(mode, out);
    EXPECT_GT(out.reinserted, 0) << log;
    // Reinsertion has to lower the count, not bring it to zero.
    EXPECT_LT(count(), before) << log;
    r.expect_valid();
    for (int p = 1; p <= r.c->np; ++p) {  // the germs hold their vertex
      const int g = r.base[std::size_t(p - 1)];
      // Vertices without a germ, or whose germ is a deleted tetrahedron, are passed over.
      if (g < 1 || r.tets()(1, g) <= 0) continue;
      int has = 0;
      for (int i = 1; i <= 4; ++i) has += r.tets()(i, g) == p;
      EXPECT_EQ(has, 1) << p;
    }
  }
}

}  // namespace
