/*
 * Tests a layer-by-layer sweep through a tetrahedral mesh and the emptying of a mesh by removing
 * vertices. findinifr_ builds the first front from the boundary and findnxtfr_ replaces the
 * current front by the next, so the first has to run before the second, and both work on the
 * marks, stamps and counter held by Sweep. The results are compared with sets found by brute force
 * on cubes and with a plain version of the step on a gmsh ball. For emptymesh0_ the tests examine
 * what is left: volumes, mutual links, the free list and the germs.
 */
#include "kernel/cavity/am_locvol_front.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/patches.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/topo/am_lnum.hpp"

using fixtures::patch::PatchMesh;

namespace {

// Holds the state that must survive from one front to the next. Call first() once and then next()
// until nfront is 0. Numbers start at 1 and the vectors at 0, so the entry of tetrahedron e is at
// e - 1.
struct Sweep {
  PatchMesh m;
  std::vector<int> eflag, done, vst, tst, reach, vert, front;
  // vst and tst are not cleared between fronts; a vertex or tetrahedron counts as marked only if
  // its stamp equals the current value, so the counter must stay with these arrays.
  StampCounter counter;
  int nvert = 0, nfront = 0;
  explicit Sweep(PatchMesh mesh) : m(std::move(mesh)) {
    eflag.assign(std::size_t(m.ne), 0), done = eflag, tst = eflag;
    // One place per vertex is enough for vert, because a front lists a vertex only once.
    vst.assign(std::size_t(m.np), 0), reach = vst, vert = vst;
    front.assign(4 * std::size_t(m.ne), 0);
  }
  int first() {
    // Starting at -1 lets a test that expects 0 notice if the call never sets the error code.
    int ierr = -1;
    findinifr_(m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), Vec1<const int>(eflag.data()),
               Vec1<int>(done.data()), counter, Vec1<int>(vst.data()), Vec1<int>(tst.data()), int(vert.size()), nvert,
               Vec1<int>(vert.data()), int(front.size()), nfront, Vec1<int>(front.data()), ierr);
    return ierr;
  }
  int next() {
    int ierr = -1;
    findnxtfr_(Vec1<int>(reach.data()), m.tets(), m.neigh(), Vec1<const int>(eflag.data()), Vec1<int>(done.data()),
               counter, Vec1<int>(vst.data()), Vec1<int>(tst.data()), int(vert.size()), nvert, Vec1<int>(vert.data()),
               int(front.size()), nfront, Vec1<int>(front.data()), ierr);
    return ierr;
  }
  // A later front can list a tetrahedron several times, once for each vertex it reaches, so the
  // set is what membership and counting tests should use. Only the first nfront entries belong to
  // the current front.
  std::set<int> front_set() const { return std::set<int>(front.begin(), front.begin() + nfront); }
  bool touches(int e, const std::set<int>& vs) const {
    for (int k = 1; k <= 4; ++k)
      if (vs.count(m.tet(k, e))) return true;
    return false;
  }
};

}  // namespace

TEST(LocVolFront, Fronts) {
  Sweep s(fixtures::patch::structured_cube(3));
  ASSERT_EQ(s.first(), 0);
  std::set<int> bverts;
  for (int f = 0; f < s.m.nf; ++f)
    for (int q = 0; q < 3; ++q) bverts.insert(s.m.bface[4 * std::size_t(f) + std::size_t(q)]);
  EXPECT_EQ(std::set<int>(s.vert.begin(), s.vert.begin() + s.nvert), bverts);
  EXPECT_EQ(s.nvert, int(bverts.size()));  // each once
  // The expected front is found by brute force: a tetrahedron belongs to it as soon as one of its
  // four vertices is on the boundary, even if it has no boundary face.
  std::set<int> want;
  for (int e = 1; e <= s.m.ne; ++e)
    if (s.touches(e, bverts)) want.insert(e);
  EXPECT_EQ(s.front_set(), want);
  // Equal counts on top of equal sets mean that the first front contains no repeats.
  EXPECT_EQ(s.nfront, int(want.size()));

  // The sweep: every tetrahedron in exactly one front, ending with an empty one.
  std::vector<int> seen(std::size_t(s.m.ne) + 1, 0);
  for (int t : s.front_set()) ++seen[std::size_t(t)];
  int layers = 0;
  // A nonempty front has to bring at least one new tetrahedron, so m.ne layers are more than
  // enough; the limit stops the loop if the sweep fails to end.
  while (s.nfront > 0 && layers < s.m.ne) {
    ASSERT_EQ(s.next(), 0);
    for (int t : s.front_set()) ++seen[std::size_t(t)];
    ++layers;
  }
  EXPECT_EQ(s.nfront, 0);
  EXPECT_GE(layers, 1);
  for (int e = 1; e <= s.m.ne; ++e) EXPECT_EQ(seen[std::size_t(e)], 1) << e;
  // An empty front: empty lists, the counter two further on.
  const int c0 = s.counter.value;
  ASSERT_EQ(s.next(), 0);
  // Two stamps are used up even when there is nothing to do, one for collecting vertices and one
  // for the new front.
  EXPECT_EQ(s.counter.value, c0 + 2);
  EXPECT_EQ(s.nvert, 0);
  EXPECT_EQ(s.nfront, 0);

  // Flagged tetrahedra: their boundary triangles give nothing, their faces to the rest start the
  // front, and no front enters them.
  Sweep g(fixtures::patch::structured_cube(2));
  std::set<int> flagged;
  for (int e = 1; e <= g.m.ne; ++e) {
    double cx = 0.0;
    for (int k = 1; k <= 4; ++k) cx += g.m.coord[3 * std::size_t(g.m.tet(k, e) - 1)];
    // Comparing the sum of four x values with 2 is the same as comparing their mean with 1/2.
    if (cx < 2.0) g.eflag[std::size_t(e - 1)] = 1, flagged.insert(e);  // the half x < 1/2
  }
  ASSERT_EQ(g.first(), 0);
  for (int i = 0; i < g.nvert; ++i) {
    bool unflagged = false;  // each listed vertex lies on an unflagged tetrahedron
    // The search stops at the first unflagged tetrahedron that holds the vertex; one is enough
    // even if flagged ones hold it too.
    for (int e = 1; e <= g.m.ne && !unflagged; ++e)
      unflagged = !flagged.count(e) && g.touches(e, {g.vert[std::size_t(i)]});
    EXPECT_TRUE(unflagged);
  }
  while (g.nfront > 0) {
    for (int t : g.front_set()) EXPECT_FALSE(flagged.count(t)) << t;
    ASSERT_EQ(g.next(), 0);
  }
  // A full vertex list: the error, the count at the capacity.
  Sweep f(fixtures::patch::structured_cube(2));
  int ierr = 0;
  // Only the stated capacity is 5, while f.vert itself has room for all the vertices. The corners
  // of the cube alone give eight boundary vertices, so the limit must be hit.
  findinifr_(f.m.nf, f.m.ne, f.m.tris(), f.m.links(), f.m.tets(), f.m.neigh(), Vec1<const int>(f.eflag.data()),
             Vec1<int>(f.done.data()), f.counter, Vec1<int>(f.vst.data()), Vec1<int>(f.tst.data()), 5, f.nvert,
             Vec1<int>(f.vert.data()), int(f.front.size()), f.nfront, Vec1<int>(f.front.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(f.nvert, 5);
}

namespace {

// The next front taken plainly, step by step, on copies of the sweep's arrays (0-based): the lists
// in their order and the reaching tetrahedra the sweep must give.
struct PlainNext {
  std::vector<int> vert, front, reach;
};

// done, vst and tst are taken by value, so the sweep's own arrays stay untouched and s.next() can
// then start from the same state. It must be called before s.next(), which overwrites the front
// read here. s1 is the counter plus 1.
PlainNext plain_next(const Sweep& s, std::vector<int> done, std::vector<int> vst, std::vector<int> tst, int s1) {
  const int s2 = s1 + 1;
  PlainNext r;
  r.reach.assign(std::size_t(s.m.np) + 1, 0);
  auto at = [](std::vector<int>& a, int i) -> int& { return a[std::size_t(i - 1)]; };
  std::vector<int> eflag = s.eflag;
  // The entire current front is marked done first; otherwise a tetrahedron early in the list would
  // take a later one of the same front for a new neighbour.
  for (int i = 0; i < s.nfront; ++i) at(done, s.front[std::size_t(i)]) = 1;
  for (int i = 0; i < s.nfront; ++i) {
    const int t = s.front[std::size_t(i)];
    if (s.m.tet(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int m = s.m.esuel[std::size_t(t - 1) * 4 + std::size_t(k - 1)];
      // A face counts only if an untreated tetrahedron that is not yet done lies behind it, so
      // boundary faces and treated regions give no vertices.
      if (m <= 0 || at(eflag, m) != 0 || at(done, m) != 0) continue;
      for (int q = 0; q < 3; ++q) {
        const int v = s.m.tet(kTetFace[k - 1][q], t);
        // The first face that reaches a vertex decides its place in the list and its reaching
        // tetrahedron; later faces change neither, which makes the order of these loops part of
        // the result.
        if (at(vst, v) == s1) continue;
        at(vst, v) = s1;
        r.reach[std::size_t(v)] = m;
        r.vert.push_back(v);
      }
    }
  }
  for (const int v : r.vert) {
    // Raising the stamp from s1 to s2 marks the vertex as one of this front, which the test for
    // neighbours below relies on.
    at(vst, v) = s2;
    // There is no check for repeats: if one face gives three new vertices, the tetrahedron behind
    // it is appended three times.
    r.front.push_back(r.reach[std::size_t(v)]);
    at(tst, r.reach[std::size_t(v)]) = s2;
  }
  // The list grows while it is read, so this walks from neighbour to neighbour until no more can
  // be added. It uses an index and copies t because push_back may move the storage.
  for (std::size_t i = 0; i < r.front.size(); ++i) {
    const int t = r.front[i];
    for (int k = 1; k <= 4; ++k) {
      const int g = s.m.esuel[std::size_t(t - 1) * 4 + std::size_t(k - 1)];
      if (g <= 0 || at(tst, g) == s2 || at(done, g) != 0 || at(eflag, g) != 0) continue;
      bool holds = false;
      // A neighbour joins only if it holds a listed vertex, which keeps the walk within one layer
      // instead of flooding the rest of the mesh.
      for (int q = 1; q <= 4; ++q) holds = holds || at(vst, s.m.tet(q, g)) == s2;
      if (!holds) continue;
      r.front.push_back(g);
      at(tst, g) = s2;
    }
  }
  return r;
}

}  // namespace

// On an unstructured ball, with and without a treated region, every front, its vertex list and
// the reaching tetrahedra come in the order of the plain step-by-step sweep.
TEST(LocVolFront, OrderOnUnstructuredMesh) {
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // written and closed before gmsh reads it.
  std::ofstream("ball.geo") << "SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\n"
                               "Mesh.MeshSizeMax = 0.15;\nMesh.MeshSizeMin = 0.15;\n";
  if (std::system("gmsh -3 -format mesh ball.geo -o ball.mesh > gmsh.log 2>&1") != 0) GTEST_SKIP() << "no gmsh";
  std::vector<double> coord;
  std::vector<int> tets;
  for (const auto& r : readers::read_kwd("ball.mesh", GmfVertices).reals) coord.insert(coord.end(), {r[0], r[1], r[2]});
  for (const auto& r : readers::read_kwd("ball.mesh", GmfTetrahedra).ints)
    tets.insert(tets.end(), {int(r[0]), int(r[1]), int(r[2]), int(r[3])});
  // Four numbers per tetrahedron, so this asks for more than 1000 of them and also catches an
  // empty or unreadable mesh.
  ASSERT_GT(tets.size(), 4000u);
  const std::size_t nelem = tets.size() / 4;
  for (const bool flagged : {false, true}) {
    Sweep s(fixtures::patch::build_patch_mesh(coord, tets, std::vector<int>(nelem, 1)));
    if (flagged)
      for (int e = 1; e <= s.m.ne; ++e)  // the tetrahedra with a vertex at z > 0.3 are treated
        for (int k = 1; k <= 4; ++k)
          if (s.m.coord[3 * std::size_t(s.m.tet(k, e) - 1) + 2] > 0.3) s.eflag[std::size_t(e - 1)] = 1;
    ASSERT_EQ(s.first(), 0);
    int layers = 0;
    while (s.nfront > 0) {
      // The plain step runs first, on the state that s.next() is about to change.
      const PlainNext want = plain_next(s, s.done, s.vst, s.tst, s.counter.value + 1);
      ASSERT_EQ(s.next(), 0);
      ++layers;
      ASSERT_EQ(std::vector<int>(s.vert.begin(), s.vert.begin() + s.nvert), want.vert) << "layer " << layers;
      ASSERT_EQ(std::vector<int>(s.front.begin(), s.front.begin() + s.nfront), want.front) << "layer " << layers;
      // The plain reach is indexed by the vertex number itself, the sweep's by the number minus 1.
      // Only the listed vertices are compared, as other entries of s.reach may date from earlier
      // fronts.
      for (const int v : want.vert) EXPECT_EQ(s.reach[std::size_t(v - 1)], want.reach[std::size_t(v)]);
    }
    EXPECT_GE(layers, 3) << flagged;
  }
}

namespace {

// Bundles a cube with the arrays and counters for one emptymesh0_ call. Fill keep before run(): a
// nonzero entry protects that vertex.
struct Emptied {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> keep, base, onto, lfree, stats;
  cavfix::Opts o;
  CavWork w;
  // nremov, nrej and ifull start at -1, so an expected 0 has to come from the call.
  int nfree = 0, nremov = -1, ncoll = 0, nrej = -1, ifull = -1;
  Emptied(int n, int room) : c(cavfix::make_cube(n, 0, room, 0)) {
    // The arrays are sized by the capacities mpoin and melem and not by the current counts, so
    // they also cover slots that come into use during the call.
    keep.assign(std::size_t(c->mpoin), 0), base = keep, onto = keep;
    lfree.assign(std::size_t(c->melem), 0);
    stats.assign(2000, 0);
  }
  std::string run() {
    int ms[8] = {0, 0, 0, 0, c->ne, c->melem, 0, 0};
    return capture::captured([&] {
             CavMesh m = c->view();
             emptymesh0_(m, o.iopt, o.ropt, w, Vec1<const int>(keep.data()), Vec1<int>(base.data()),
                         Vec1<int>(onto.data()), -1.0, int(lfree.size()), nfree, Vec1<int>(lfree.data()), nremov,
                         ncoll, nrej, int(stats.size()), Vec1<int>(stats.data()), ms, ifull);
             c->sync(m);
           })
        .first;
  }
  // Signed volume: the determinant of the three edges from the first vertex, divided by 6. The
  // corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) give 1/6, and swapping two of them gives -1/6, so
  // an inverted element shows up as negative. The slot must not be a hole, since its vertices are
  // used as indices.
  double volume(int e) const {
    const int* v = &c->intmat[4 * std::size_t(e - 1)];
    const double* a = &c->coord[3 * std::size_t(v[0] - 1)];
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = c->coord[3 * std::size_t(v[s + 1] - 1) + std::size_t(q)] - a[q];
    return (u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
            u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0])) /
           6.0;
  }
};

}  // namespace

TEST(LocVolFront, Empty) {
  {  // every vertex protected: nothing changes, counts 0
    Emptied e(2, 50);
    e.keep.assign(e.keep.size(), 1);
    const std::vector<int> before = e.c->intmat;
    e.run();
    EXPECT_EQ(e.c->intmat, before);
    EXPECT_EQ(e.nremov, 0);
    EXPECT_EQ(e.nrej, 0);
    EXPECT_EQ(e.ncoll, 0);
    EXPECT_EQ(e.ifull, 0);
  }
  {  // the inner vertices of a cube of 3 cells, with little room: compactions on the way
    Emptied e(3, 40);
    // A nonzero lpoib protects the vertex, which leaves the inner ones, 2 x 2 x 2 = 8, as
    // candidates for removal.
    for (int v = 1; v <= e.c->np; ++v) e.keep[std::size_t(v - 1)] = e.c->lpoib[std::size_t(v - 1)] != 0;
    const std::string out = e.run();
    EXPECT_EQ(e.ifull, 0) << out;
    EXPECT_GT(e.ncoll, 0);
    // The output is searched because the final arrays do not tell whether a compaction took place
    // on the way.
    EXPECT_NE(out.find(" nfree "), std::string::npos);  // it compacted
    EXPECT_NE(out.find(" nrem ,nrej "), std::string::npos);
    const int ne = e.c->ne;
    std::vector<char> freed(std::size_t(ne) + 1, 0);
    for (int i = 0; i < e.nfree; ++i) {
      const int s = e.lfree[std::size_t(i)];
      // Checked before s is used as an index into freed, which has ne + 1 entries.
      ASSERT_TRUE(s >= 1 && s <= ne);
      freed[std::size_t(s)] = 1;
    }
    double vol = 0.0;
    for (int t = 1; t <= ne; ++t) {
      const int* v = &e.c->intmat[4 * std::size_t(t - 1)];
      if (v[0] <= 0) {
        EXPECT_TRUE(freed[std::size_t(t)]) << t;  // every hole below nelem waits in the free list
        continue;
      }
      const double vt = e.volume(t);
      EXPECT_GT(vt, 0.0) << t;
      vol += vt;
      for (int k = 0; k < 4; ++k) {
        const int g = e.c->esuel[4 * std::size_t(t - 1) + std::size_t(k)];
        if (g <= 0) continue;
        ASSERT_LE(g, ne);
        // A link into a hole would mean that a tetrahedron was removed without its neighbours
        // being updated.
        ASSERT_GT(e.c->intmat[4 * std::size_t(g - 1)], 0) << t << " " << g;
        bool back = false;
        for (int j = 0; j < 4; ++j) back = back || e.c->esuel[4 * std::size_t(g - 1) + std::size_t(j)] == t;
        EXPECT_TRUE(back) << t << " " << g;
      }
    }
    // The outer shape is unchanged, so the volume must still be 3 x 3 x 3 = 27. As each volume is
    // also positive, an overlap or a gap would change the sum.
    EXPECT_NEAR(vol, 27.0, 1e-9);
    for (int v = 1; v <= e.c->np; ++v) {  // each germ is live and holds its vertex
      const int g = e.base[std::size_t(v - 1)];
      if (g <= 0 || e.onto[std::size_t(v - 1)] == 0) continue;
      ASSERT_LE(g, ne);
      const int* tv = &e.c->intmat[4 * std::size_t(g - 1)];
      EXPECT_TRUE(tv[0] == v || tv[1] == v || tv[2] == v || tv[3] == v) << v;
    }
    std::printf("  collapses %d, removed %d, rejected %d, tetrahedra %d\n", e.ncoll, e.nremov, e.nrej, ne);
  }
}
