// The pipe walk of a segment through the tetrahedra and the layer normals rebuilt from a wall
// distance, on one tetrahedron and on the structured unit cube (its bottom z = 0 the wall).
#include "kernel/layers/am_distnorm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "fixtures/readers.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace distnorm_test {

using fixtures::patch::PatchMesh;

// A mesh with the walks' work: coordinates with room for the target, the stamps of the balls and
// of the pipe.
struct Walker {
  PatchMesh pm;
  std::vector<double> xyz;
  std::vector<int> tst, pst, pipest, pipe = std::vector<int>(51), esuel;
  std::vector<double> dpipe = std::vector<double>(51);
  StampCounter counter, pcounter;
  PipeMesh m;
  PipeWork w;
  int near = -1, npipe = -1, ifabo = -1, status = -1;
  double bary[4] = {0, 0, 0, 0};

  explicit Walker(PatchMesh p) : pm(std::move(p)), xyz(pm.coord), esuel(pm.esuel) {
    xyz.resize(xyz.size() + 3, 0.0);
    tst.assign(std::size_t(pm.ne), 0), pst.assign(std::size_t(pm.np), 0), pipest.assign(std::size_t(pm.ne), 0);
    m.mpoin = pm.np + 1, m.npoin = pm.np, m.nelem = pm.ne;
    m.coord = Cols<double>(xyz.data(), 3);
    m.intmat = pm.tets();
    m.esuel = Cols<const int>(esuel.data(), 4);
    m.base = Vec1<const int>(pm.base.data());
    m.tstamp = Vec1<int>(tst.data()), m.pstamp = Vec1<int>(pst.data());
    m.counter = &counter;
  }
  // The walk from p to t started at vertex a in tetrahedron tet.
  void call(int a, int tet, std::vector<double> p, std::vector<double> t, int mpipe = 50) {
    am_pipevolsh_(m, w, a, 0, tet, p.data(), t.data(), near, bary, mpipe, npipe, Vec1<int>(pipe.data()),
                  Vec1<double>(dpipe.data()), pcounter, Vec1<int>(pipest.data()), ifabo, status);
  }
  // The same walk; what it printed.
  std::string walk(int a, int tet, std::vector<double> p, std::vector<double> t) {
    return capture::output_of([&] { call(a, tet, p, t); });
  }
  int& neighbour(int k, int e) { return esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
};

PatchMesh unit_tet() {
  return fixtures::patch::build_patch_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4}, {1});
}

TEST(DistNorm, PipeWalkOnOneTetrahedron) {
  const double r3 = std::sqrt(3.0);
  struct Case {
    const char* what;
    std::vector<double> p, t;
    int status, npipe;
    double dist;  // of the last entry
  } cases[] = {
      {"target inside", {0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}, kPipeInside, 1, 0.1 * r3},
      {"out by the face opposite a", {0.1, 0.1, 0.1}, {1, 1, 1}, kPipeBoundary, 1, 0.7 / r3},
      {"first tetrahedron beyond the segment", {-1, 0.2, 0.2}, {-0.5, 0.2, 0.2}, kPipeBeyond, 1, 1.6},
      {"away from the face opposite a", {0.1, 0.1, 0.1}, {-1, 0.1, 0.1}, kPipeNoStart, 0, 0},
      {"start and target identical", {0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}, kPipeInside, 0, 0},
  };
  for (const Case& c : cases) {
    Walker k(unit_tet());
    const std::string out = k.walk(1, 1, c.p, c.t);
    EXPECT_EQ(k.status, c.status) << c.what;
    ASSERT_EQ(k.npipe, c.npipe) << c.what;
    if (c.npipe > 0) {
      EXPECT_EQ(k.pipe[0], 1) << c.what;
      EXPECT_NEAR(k.dpipe[0], c.dist, 1e-12) << c.what;
      EXPECT_EQ(k.pipest[0], k.pcounter.value) << c.what;  // stamped by this walk
    }
    if (c.status == kPipeBoundary) {
      const int slot = tet_slot(k.pm.tets(), 1, 1);
      EXPECT_EQ(k.ifabo, -k.pm.esuel[std::size_t(slot - 1)]) << c.what;
    } else {
      EXPECT_EQ(k.ifabo, 0) << c.what;
    }
    if (c.status == kPipeBeyond) {
      EXPECT_TRUE(capture::has(out, "  ## WARNING: AM_PIPEVOL: LENGTH > ")) << c.what;
    }
    if (c.p == c.t) {
      EXPECT_TRUE(capture::has(out, "  ## WARNING: AM_PIPEVOLSH: POINT AND TARGET ")) << c.what;
      EXPECT_EQ(k.near, 1) << c.what;  // the given tetrahedron
    }
  }
}

TEST(DistNorm, PipeWalkEndsAtABoundaryEdge) {
  // From the centre a of the face x = 0 along that face, through the middle of the edge (b, c) of a
  // boundary triangle (a, b, c): the interior tetrahedron beyond holds that boundary edge.
  Walker k(fixtures::patch::structured_cube(4));
  const int a = PatchMesh::node(4, 0, 2, 2);
  int f = 0;
  for (int g = 1; g <= k.pm.nf && f == 0; ++g)
    if (k.pm.lfasu[std::size_t(g - 1)] == 1 && tri_vertex_pos(k.pm.tris(), g, a) != 0) f = g;
  ASSERT_NE(f, 0);
  const int ia = tri_vertex_pos(k.pm.tris(), f, a);
  const int b = k.pm.tris()(kTriEdge[ia - 1][0], f), c = k.pm.tris()(kTriEdge[ia - 1][1], f);
  std::vector<double> p(3), t(3);
  double len = 0;
  for (int i = 0; i < 3; ++i) {
    p[std::size_t(i)] = k.xyz[3 * std::size_t(a - 1) + std::size_t(i)];
    const double mid = 0.5 * (k.xyz[3 * std::size_t(b - 1) + std::size_t(i)] + k.xyz[3 * std::size_t(c - 1) + std::size_t(i)]);
    t[std::size_t(i)] = p[std::size_t(i)] + 10 * (mid - p[std::size_t(i)]);
    len += (mid - p[std::size_t(i)]) * (mid - p[std::size_t(i)]);
  }
  k.walk(a, k.pm.base[std::size_t(a - 1)], p, t);
  EXPECT_EQ(k.status, kPipeBoundary);
  ASSERT_GE(k.ifabo, 1);
  EXPECT_EQ(k.pm.lfasu[std::size_t(k.ifabo - 1)], 1);
  EXPECT_NE(tri_vertex_pos(k.pm.tris(), k.ifabo, b), 0);
  EXPECT_NE(tri_vertex_pos(k.pm.tris(), k.ifabo, c), 0);
  ASSERT_EQ(k.npipe, 2);
  EXPECT_NEAR(k.dpipe[1], std::sqrt(len), 1e-9);
}

TEST(DistNorm, PipeWalkOnBrokenNeighbours) {
  // The face opposite a leads back into the tetrahedron itself: no ball offers an exit.
  Walker k(unit_tet());
  k.neighbour(tet_slot(k.pm.tets(), 1, 1), 1) = 1;
  const std::string out = k.walk(1, 1, {0.1, 0.1, 0.1}, {1, 1, 1});
  EXPECT_EQ(k.status, kPipeNoExit);
  EXPECT_EQ(capture::count_of(out, "  am_pipevol:  ip "), 2);
  EXPECT_TRUE(capture::has(out, "  ## WARNING: AM_PIPEVOL: NO EXIT AROUND POINT "));
  // an open face (no neighbour, no triangle) is the boundary without a triangle, never tetrahedron 0
  Walker o(unit_tet());
  o.neighbour(tet_slot(o.pm.tets(), 1, 1), 1) = 0;
  o.walk(1, 1, {0.1, 0.1, 0.1}, {1, 1, 1});
  EXPECT_EQ(o.status, kPipeBoundary);
  EXPECT_EQ(o.ifabo, 0);
  EXPECT_EQ(o.npipe, 1);
}

TEST(DistNorm, PipeWalkStops) {
  readers::InDir dir("distnorm_stop_dir");
  // a full pipe writes it and ends the run
  Walker k(fixtures::patch::structured_cube(2));
  const int a = PatchMesh::node(2, 1, 1, 0);
  auto [out, code] = capture::captured(
      [&] { k.call(a, k.pm.base[std::size_t(a - 1)], {0.5, 0.5, 0.0}, {0.52, 0.47, 0.99}, 1); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: AM_PIPEVOL : INCREASE MPIPE "));
  EXPECT_TRUE(std::filesystem::exists("pipe.meshb"));
  // no room for the target vertex
  k.m.mpoin = k.m.npoin;
  std::tie(out, code) = capture::captured([&] { k.call(1, 1, {0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: AM_PIPEVOLSH: INCREASE mpoin "));
  // a germ out of the mesh
  Walker g(unit_tet());
  g.m.mpoin = g.m.npoin + 1;
  std::tie(out, code) = capture::captured([&] { g.call(1, 2, {0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR : AM_PIPEVOL: BALL3 FAILED "));
}

// The numbers printed after `key` on its line.
std::vector<int> numbers_after(const std::string& out, const std::string& key) {
  const std::size_t at = out.find(key);
  std::vector<int> v;
  if (at == std::string::npos) return v;
  std::istringstream line(out.substr(at + key.size(), out.find('\n', at) - at - key.size()));
  for (int x; line >> x;) v.push_back(x);
  return v;
}

// The cube of 4^3 cells with its inner vertices moved off the grid planes (so that no ray runs
// along a face), the field the exact distance z to its bottom, one layer point per bottom vertex.
struct Wall {
  Walker k;
  std::vector<int> bldat, blprv, wall = std::vector<int>(6, 0), ledge, ltet, tst, count;
  std::vector<double> field, grad, weight, blnor;
  int medge = 0;
  std::vector<int> bottom;
  Wall() : k(moved_cube()) {
    const int np = k.pm.np;
    for (int v = 1; v <= np; ++v) {
      field.push_back(k.xyz[3 * std::size_t(v - 1) + 2]);
      if (field.back() == 0.0) bottom.push_back(v);
    }
    wall[4] = 1;  // reference 5: z = 0
    blprv.assign(std::size_t(np), 0);
    for (std::size_t i = 0; i < bottom.size(); ++i) {
      const int r = int(i) + 1;
      bldat.insert(bldat.end(), {bottom[i], 0, 1, r, 0, 0, 0, 0, 0});
      blprv[std::size_t(bottom[i] - 1)] = r % 2 ? -r : r;  // the sign is not read
    }
    blnor.assign(3 * bottom.size(), 0.0);
    grad.assign(3 * std::size_t(np), 0.0), weight.assign(std::size_t(np), 0.0), count.assign(std::size_t(np), 0);
    medge = 8 * np;
    ledge.assign(2 * std::size_t(medge), 0), ltet.assign(std::size_t(medge), 0), tst.assign(std::size_t(k.pm.ne), 0);
  }
  static PatchMesh moved_cube() {
    PatchMesh p = fixtures::patch::structured_cube(4);
    for (int v = 0; v < p.np; ++v) {
      double* x = &p.coord[3 * std::size_t(v)];
      if (x[0] <= 0 || x[0] >= 1 || x[1] <= 0 || x[1] >= 1 || x[2] <= 0 || x[2] >= 1) continue;
      for (int i = 0; i < 3; ++i) x[i] += 0.03 * std::sin(7.3 * v + 2.1 * i);
    }
    return p;
  }
  int nlayer() const { return int(bldat.size() / 9); }
  void call(double x) {
    distnorm_(k.m, k.pm.tris(), Vec1<const int>(k.pm.lfasu.data()), x, Vec1<const double>(field.data()),
              Cols<double>(grad.data(), 3), 9, nlayer(), Vec1<const int>(bldat.data()), Vec1<const int>(blprv.data()),
              Cols<double>(blnor.data(), 3), Vec1<const int>(wall.data()), Vec1<double>(weight.data()), medge,
              Cols<int>(ledge.data(), 2), Vec1<int>(ltet.data()), Vec1<int>(tst.data()), Vec1<int>(count.data()));
  }
  std::string run(double x) {
    return capture::output_of([&] { call(x); });
  }
};

TEST(DistNorm, NormalsFromTheDistanceToOneWall) {
  Wall w;
  // the moved cube stays valid
  const Cols<const double> x(w.k.xyz.data(), 3);
  for (int e = 1; e <= w.k.pm.ne; ++e)
    ASSERT_GT(volsimp_(x.col(w.k.pm.tet(1, e)), x.col(w.k.pm.tet(2, e)), x.col(w.k.pm.tet(3, e)), x.col(w.k.pm.tet(4, e))),
              0.0);
  // a point left alone (word 2 set) keeps its normal; a point off the wall keeps its own, made unit
  const int nb = int(w.bottom.size());
  w.bldat[9 * 3 + 1] = 1;
  w.blnor[3 * 3] = 1.0;
  const int top = PatchMesh::node(4, 2, 2, 4);
  w.bldat.insert(w.bldat.end(), {top, 0, 1, nb + 1, 0, 0, 0, 0, 0});
  w.blnor.insert(w.blnor.end(), {0, 3, 4});
  w.blprv[std::size_t(top - 1)] = nb + 1;

  // X <= 0: nothing changes, nothing is printed
  const std::vector<double> before = w.blnor;
  EXPECT_EQ(w.run(0.0), "");
  EXPECT_EQ(w.run(-0.3), "");
  EXPECT_EQ(w.blnor, before);

  const std::string out = w.run(0.3);
  for (int i = 1; i <= nb; ++i) {
    const double* n = &w.blnor[3 * std::size_t(i - 1)];
    if (i == 4) {
      EXPECT_EQ(n[0], 1.0);
      EXPECT_EQ(n[2], 0.0);
      continue;
    }
    EXPECT_GT(w.count[std::size_t(w.bottom[std::size_t(i - 1)] - 1)], 0) << "wall point " << w.bottom[std::size_t(i - 1)];
    // the wall's unit normal into the mesh
    EXPECT_NEAR(n[0], 0.0, 1e-9);
    EXPECT_NEAR(n[1], 0.0, 1e-9);
    EXPECT_NEAR(n[2], 1.0, 1e-9);
  }
  EXPECT_NEAR(w.blnor[3 * std::size_t(nb) + 1], 0.6, 1e-15);
  EXPECT_NEAR(w.blnor[3 * std::size_t(nb) + 2], 0.8, 1e-15);
  EXPECT_EQ(numbers_after(out, "  number of untouched normals      "), std::vector<int>({1}));
  EXPECT_EQ(numbers_after(out, "  number of uncorrected/corrected  "), std::vector<int>({1, nb}));
  EXPECT_EQ(numbers_after(out, "  number of projection errors      ").size(), 1u);
}

TEST(DistNorm, FullEdgeListStops) {
  Wall w;
  w.medge = 10;
  auto [out, code] = capture::captured([&] { w.call(0.3); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: DISTNORM: GETEDG3 FAILS "));
}

}  // namespace distnorm_test
