#include "kernel/locate/am_findbk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "support/fatal.hpp"

using capture::captured;
using capture::count_of;
using capture::has;
using fixtures::patch::PatchMesh;

namespace {

WalkMesh walk_mesh(const PatchMesh& m) {
  WalkMesh wm;
  wm.npoin = m.np;
  wm.nface = m.nf;
  wm.nelem = m.ne;
  wm.coord = Cols<const double>(m.coord.data(), 3);
  wm.intmat = m.tets();
  wm.esuel = m.neigh();
  wm.bface = m.tris();
  wm.fsufa = m.links();
  return wm;
}

// One localisation of `cur` in `back`, with its outputs.
struct Located {
  std::vector<int> base, pmark, itetb, noseed;
  std::string out;
  int code = -1, ierr = -1;
};

Located locate(const PatchMesh& cur, const PatchMesh& back, std::vector<int> noseed = {}) {
  Located r;
  r.base.assign(std::size_t(cur.np), -5);
  r.pmark.assign(std::size_t(cur.np), -5);
  r.itetb.assign(std::size_t(cur.np), -5);
  r.noseed = noseed.empty() ? std::vector<int>(std::size_t(cur.np), 0) : noseed;
  std::vector<int> pst(std::size_t(cur.np), 0), tst(std::size_t(cur.ne), 0), bst(std::size_t(back.ne), 9);
  StampCounter counter;
  counter.attach(pst.data(), &cur.np);
  counter.attach(tst.data(), &cur.ne);
  FindbkMesh m;
  m.np = cur.np;
  m.ne = cur.ne;
  m.coord = Cols<const double>(cur.coord.data(), 3);
  m.intmat = cur.tets();
  m.esuel = cur.neigh();
  m.pstamp = Vec1<int>(pst.data());
  m.tstamp = Vec1<int>(tst.data());
  m.counter = &counter;
  const WalkMesh wb = walk_mesh(back);
  FindbkWork work(cur.np);
  std::tie(r.out, r.code) = captured([&] {
    am_findbk_(m, Vec1<const int>(r.noseed.data()), Vec1<int>(r.base.data()), Vec1<int>(r.pmark.data()), wb,
               Vec1<int>(bst.data()), Vec1<int>(r.itetb.data()), work, r.ierr);
  });
  return r;
}

bool holds(const PatchMesh& back, int t, const double* p) {
  double w[4];
  int nneg = 0, neg[4];
  isinbaktet_(p, Cols<const double>(back.coord.data(), 3), back.tets().col(t), w, nneg, neg);
  return nneg == 0;
}

// A copy of the mesh with every vertex mapped by f.
template <class F>
PatchMesh mapped(const PatchMesh& m, F f) {
  std::vector<double> c = m.coord;
  for (int v = 0; v < m.np; ++v) f(&c[3 * std::size_t(v)]);
  return fixtures::patch::build_patch_mesh(c, m.intmat, m.coltet);
}

// An integer as the free format prints it.
std::string pad12(int n) {
  const std::string s = std::to_string(n);
  return std::string(12 - s.size(), ' ') + s;
}

}  // namespace

TEST(FindBackground, IdenticalAndPartlyOutsideMeshes) {
  const PatchMesh back = fixtures::patch::structured_cube(3);
  struct Case {
    const char* name;
    PatchMesh cur;
    bool all_inside;
  } cases[] = {
      // Every vertex lies on a background vertex: inside by the tolerance of the test.
      {"identical", back, true},
      {"finer inside", mapped(fixtures::patch::structured_cube(4), [](double* x) {
         for (int a = 0; a < 3; ++a) x[a] = 0.05 + 0.9 * x[a];
       }), true},
      // Stretched to x in [0, 1.5]: the vertices beyond x = 1 are outside.
      {"partly outside", mapped(fixtures::patch::structured_cube(4), [](double* x) { x[0] *= 1.5; }), false},
  };
  for (const auto& c : cases) {
    const Located r = locate(c.cur, back);
    ASSERT_EQ(r.code, -1) << c.name << r.out;
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(count_of(r.out, "  after germs "), 1) << c.name << r.out;
    int nout = 0;
    for (int v = 1; v <= c.cur.np; ++v) {
      const double* x = &c.cur.coord[3 * std::size_t(v - 1)];
      EXPECT_EQ(r.pmark[std::size_t(v - 1)], 2) << c.name << v;
      const int t = r.itetb[std::size_t(v - 1)];
      ASSERT_GE(t, 1) << c.name << v;
      ASSERT_LE(t, back.ne);
      const bool out = x[0] > 1.0 + 1e-12;
      nout += out ? 1 : 0;
      EXPECT_EQ(holds(back, t, x), !out) << c.name << " vertex " << v;
      // The germ of the current mesh holds the vertex.
      const int g = r.base[std::size_t(v - 1)];
      bool has_v = false;
      for (int k = 1; k <= 4; ++k) has_v = has_v || c.cur.tet(k, g) == v;
      EXPECT_TRUE(has_v);
    }
    EXPECT_EQ(c.all_inside, nout == 0);
    EXPECT_TRUE(has(r.out, "   " + pad12(c.cur.np - nout) + " points inside the domain ")) << r.out;
    EXPECT_TRUE(has(r.out, "   " + pad12(nout) + " points outside the domain ")) << r.out;
  }
}

TEST(FindBackground, SeedsPerPartAndExcludedSeeds) {
  const PatchMesh back = fixtures::patch::structured_cube(2);
  // Two tetrahedra not joined by an edge.
  std::vector<double> c = {0.1, 0.1, 0.1, 0.3, 0.1, 0.1, 0.1, 0.3, 0.1, 0.1, 0.1, 0.3,
                           0.6, 0.6, 0.6, 0.9, 0.6, 0.6, 0.6, 0.9, 0.6, 0.6, 0.6, 0.9};
  const PatchMesh two = fixtures::patch::build_patch_mesh(c, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1});
  Located r = locate(two, back);
  ASSERT_EQ(r.code, -1) << r.out;
  EXPECT_EQ(count_of(r.out, "  after germs "), 2) << r.out;
  for (int v = 1; v <= 8; ++v) EXPECT_TRUE(holds(back, r.itetb[std::size_t(v - 1)], &c[3 * std::size_t(v - 1)]));
  // Vertex 1 may not be a seed: vertex 2 is, and vertex 1 is still located through it.
  std::vector<int> noseed(8, 0);
  noseed[0] = 1;
  r = locate(two, back, noseed);
  ASSERT_EQ(r.code, -1);
  EXPECT_TRUE(has(r.out, "  after germs            2")) << r.out;
  EXPECT_EQ(r.pmark[0], 2);
  EXPECT_TRUE(holds(back, r.itetb[0], &c[0]));
  // Every seed candidate outside the background: the run stops.
  std::vector<double> far = c;
  for (double& x : far) x += 5.0;
  const PatchMesh away = fixtures::patch::build_patch_mesh(far, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1});
  r = locate(away, back);
  EXPECT_EQ(r.code, 13);
  EXPECT_TRUE(has(r.out, "  ## ERROR: FIND GERM: Q2 SEARCH FAILS ")) << r.out;
  EXPECT_TRUE(has(r.out, "  ==> findgerm fails ! ")) << r.out;
}

TEST(FindBackground, QueueRoutines) {
  // s_compress_ of an empty queue, then of a held range.
  std::vector<int> q = {7, 8, 9, 4};
  int first = 3, last = 2;
  s_compress_(0, last, first, Vec1<int>(q.data()));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 0);
  first = 2, last = 4;
  s_compress_(0, last, first, Vec1<int>(q.data()));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(q, (std::vector<int>{8, 9, 4, 4}));
  const double box[6] = {0, 1, 0, 1, 0, 1};
  const double on[3] = {1, 0, 0.5}, off[3] = {1.0000001, 0.5, 0.5};
  EXPECT_TRUE(am_inbox_(on, box));
  EXPECT_FALSE(am_inbox_(off, box));
}

TEST(FindBackground, PushWithSources) {
  // Point 1 with neighbours 2..6.
  //  2: inside (seed, distance 0)               -> nothing
  //  3: outside at 1.0 with a source, p at 0.8  -> not again (0.8 is not below 0.8 x 1.0)
  //  4: outside at 2.0 with a source             -> queued again, source 1
  //  5: no seed, source 6 farther than p         -> source 1, not queued
  //  6: no seed, no source, already in the queue -> "invalid stack state", queued again
  const std::vector<int> connected = {1, 1, 1, 1, 1, 1}, seeds = {3, 4, 5, 6, 0, 0};
  const std::vector<double> dist = {0.8, 0.0, 1.0, 2.0, 1e30, 5.0};
  std::vector<int> sources = {0, 0, 9, 9, 6, 0}, qstamp = {0, 0, 0, 0, 0, 4};
  const std::vector<int> offsets = {1, 6, 6, 6, 6, 6, 6}, nbrs = {2, 3, 4, 5, 6};
  // A full queue whose held part is empty: the compaction puts the first entry at position 1.
  std::vector<int> queue(2, -1);
  int first = 3, last = 2;
  auto [out, code] = captured([&] {
    s_pushfull_(2, 1, Vec1<const int>(connected.data()), Vec1<const int>(seeds.data()), Vec1<const double>(dist.data()),
                Vec1<int>(sources.data()), 4, Vec1<int>(qstamp.data()), 0, 0, Vec1<const int>(offsets.data()),
                Vec1<const int>(nbrs.data()), first, last, Vec1<int>(queue.data()));
  });
  EXPECT_EQ(code, -1) << out;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(queue, (std::vector<int>{4, 6}));
  EXPECT_EQ(sources, (std::vector<int>{0, 0, 9, 1, 1, 1}));
  EXPECT_EQ(qstamp[3], 4);
  EXPECT_EQ(qstamp[2], 0);
  EXPECT_TRUE(has(out, " ** internal :  invalid stack state ! ")) << out;
  // One more neighbour to queue in a full queue: the overflow stops the run.
  std::vector<int> src2 = {0, 0, 0, 0, 0, 0}, qs2(6, 0);
  first = 1, last = 2;
  auto [out2, code2] = captured([&] {
    s_pushfull_(2, 1, Vec1<const int>(connected.data()), Vec1<const int>(seeds.data()), Vec1<const double>(dist.data()),
                Vec1<int>(src2.data()), 4, Vec1<int>(qs2.data()), 0, 0, Vec1<const int>(offsets.data()),
                Vec1<const int>(nbrs.data()), first, last, Vec1<int>(queue.data()));
  });
  EXPECT_EQ(code2, 13);
  EXPECT_TRUE(has(out2, "  ## ERROR: S_PUSHFULL: INCREASE MSTACK (1)")) << out2;
  EXPECT_EQ(last, 2);
  // A point without seed is not pushed.
  const std::vector<int> noseed = {0, 0, 0, 0, 0, 0};
  const std::string out3 = capture::output_of([&] {
    s_pushfull_(2, 1, Vec1<const int>(connected.data()), Vec1<const int>(noseed.data()),
                Vec1<const double>(dist.data()), Vec1<int>(src2.data()), 4, Vec1<int>(qs2.data()), 0, 0,
                Vec1<const int>(offsets.data()), Vec1<const int>(nbrs.data()), first, last, Vec1<int>(queue.data()));
  });
  EXPECT_TRUE(has(out3, "** internal : s_pushfull : pushing a point with invalid seed  ")) << out3;
}

TEST(FindBackground, CandidatesNearBoundaryOrInterfaceFaces) {
  // One tetrahedron and a candidate (vertex 5) at 0.125 above its face z = 0; the identity metric.
  PatchMesh t = fixtures::patch::build_patch_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4}, {1});
  std::vector<double> xyz = t.coord;
  xyz.insert(xyz.end(), {0.25, 0.25, 0.125});
  std::vector<double> met;
  for (int v = 0; v < 5; ++v) met.insert(met.end(), {1, 0, 0, 1, 0, 1});
  std::vector<int> status(5, 0);
  auto test = [&](const PatchMesh& m, const std::vector<double>& x, int iel, int ip, double thr) {
    int rej = -1;
    am_filtersurfdomn_(0, int(x.size() / 3), 0, m.tets(), Cols<const double>(x.data(), 3), Vec1<int>(status.data()),
                       m.neigh(), Cols<const double>(met.data(), 6), Vec1<const int>(m.coltet.data()), iel, ip, 0,
                       m.tris(), thr, rej);
    return rej;
  };
  EXPECT_EQ(test(t, xyz, 1, 5, 0.125), 0);  // equal to the length: kept
  EXPECT_EQ(status[4], 0);
  EXPECT_EQ(test(t, xyz, 1, 5, 0.125 + 1e-12), 1);
  EXPECT_EQ(status[4], -1);
  // A tetrahedron surrounded by its own domain never rejects; across a domain interface it does.
  for (bool split : {false, true}) {
    const PatchMesh c = fixtures::patch::structured_cube(2, split);
    int ninner = 0;
    for (int e = 1; e <= c.ne; ++e) {
      bool inner = true;
      for (int k = 1; k <= 4; ++k) inner = inner && c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)] > 0;
      if (!inner) continue;
      ++ninner;
      bool against_other = false;
      for (int k = 1; k <= 4; ++k)
        against_other = against_other || c.coltet[std::size_t(c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)] - 1)] !=
                                             c.coltet[std::size_t(e - 1)];
      std::vector<double> x = c.coord;
      double g[3] = {0, 0, 0};
      for (int k = 1; k <= 4; ++k)
        for (int a = 0; a < 3; ++a) g[a] += 0.25 * c.coord[3 * std::size_t(c.tet(k, e) - 1) + std::size_t(a)];
      x.insert(x.end(), g, g + 3);
      met.assign(6 * std::size_t(c.np + 1), 0.0);
      for (int v = 0; v <= c.np; ++v)
        for (int d : {0, 3, 5}) met[6 * std::size_t(v) + std::size_t(d)] = 1.0;
      status.assign(std::size_t(c.np + 1), 0);
      EXPECT_EQ(test(c, x, e, c.np + 1, 10.0), against_other ? 1 : 0) << split << " " << e;
    }
    EXPECT_GT(ninner, 0);
  }
}
