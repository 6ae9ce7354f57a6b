// Topological levels from boundary surfaces, the colouring of the first layers into domains and the
// blending of flagged domains.
#include "metric/am_blcolor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/uti_liblapack.hpp"

namespace {

using fixtures::TetMesh;

// Neighbour lists of the vertices in compressed form, built by am_psupoin_ from the mesh's edges.
// The edge list and the work array live only during construction; rstart and rlist are what the
// level routines read afterwards.
struct Rings {
  std::vector<int> rstart, rlist;
  explicit Rings(const TetMesh& m) {
    std::vector<int> edges = fixtures::edge_list(m), work(std::size_t(m.np) + 1);
    const int nedge = int(edges.size() / 2);
    rstart.assign(std::size_t(m.np) + 1, 0);
    // Every edge appears in the lists of both its ends, so 2 * nedge entries are needed; the extra
    // one matches the capacity 2 * nedge + 1 passed below.
    rlist.assign(2 * std::size_t(nedge) + 1, 0);
    int ntot = 0, ierr = 0;
    am_psupoin_(m.np + 1, m.np, nedge, 2 * nedge + 1, ntot, {edges.data(), 2}, Vec1<int>(rstart.data()),
                Vec1<int>(rlist.data()), Vec1<int>(work.data()), ierr);
  }
};

}  // namespace

TEST(TopoLevels, LevelsCountEdgesFromTheSeedSurface) {
  TetMesh m = fixtures::cube(3);
  m.add_vertex(9, 9, 9);  // connected to nothing
  // Built after add_vertex, because rstart is sized from np and must cover the isolated vertex
  // too.
  Rings r(m);
  // The fill value 7 is no level of this mesh, whose levels run from 0 to 3, so an entry the
  // routine failed to write shows up.
  std::vector<int> level(std::size_t(m.np), 7), list(std::size_t(m.np), 0);
  int nlist = -1;
  const std::string out = capture::output_of([&] {
    zub_votopolen_(5, m.np, m.nf, m.tris(), Vec1<const int>(m.lfasu.data()), Vec1<const int>(r.rstart.data()),
                   Vec1<const int>(r.rlist.data()), nlist, Vec1<int>(level.data()), Vec1<int>(list.data()));
  });
  EXPECT_NE(out.find(" isurf "), std::string::npos);
  // reference 5 is z = 0 and every edge climbs at most one cell: the level is z
  for (int v = 1; v < m.np; ++v) EXPECT_EQ(level[std::size_t(v - 1)], int(m.coord[3 * std::size_t(v - 1) + 2]));
  EXPECT_EQ(level.back(), -1);
  // The cube has 4^3 = 64 vertices and the isolated one makes np 65: 64 are listed and the last
  // slot of list is not part of the result.
  EXPECT_EQ(nlist, m.np - 1);
  // each vertex listed once, levels in list order never decrease
  std::vector<int> seen(std::size_t(m.np), 0);
  for (int i = 1; i <= nlist; ++i) {
    const int v = list[std::size_t(i - 1)];
    // The comparison uses the count before the increment, so a second occurrence of the same
    // vertex fails here.
    EXPECT_EQ(seen[std::size_t(v - 1)]++, 0);
    if (i > 1) {
      EXPECT_GE(level[std::size_t(v - 1)], level[std::size_t(list[std::size_t(i - 2)] - 1)]);
    }
  }
}

TEST(TopoLevels, NoSeedReachesNothing) {
  TetMesh m = fixtures::cube(2);
  Rings r(m);
  std::vector<int> level(std::size_t(m.np), 7), list(std::size_t(m.np), 0);
  const std::vector<int> tag(6, 0);  // no reference flagged
  int nlist = -1;
  const std::string out = capture::output_of([&] {
    zub_votopolentag_(6, Vec1<const int>(tag.data()), m.np, m.nf, m.tris(), Vec1<const int>(m.lfasu.data()),
                      Vec1<const int>(r.rstart.data()), Vec1<const int>(r.rlist.data()), nlist, Vec1<int>(level.data()),
                      Vec1<int>(list.data()));
  });
  EXPECT_EQ(nlist, 0);
  for (int l : level) EXPECT_EQ(l, -1);
  // The whole output is compared, so exactly one level line may be printed even when no vertex is
  // reached.
  EXPECT_EQ(out, "  level            0           1\n");
}

namespace {

// A wall triangle (1,2,3) of reference 1 under a stack: tetrahedra 1-4 touch the wall, tetrahedron
// 5 has its four vertices one edge off the wall, tetrahedron 6 reaches the second level. Every
// tetrahedron starts in domain 1.
TetMesh stack() {
  TetMesh m;
  const double p[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 1}, {0.6, -0.4, 0.6}, {0.7, 0.8, 0.5},
                         {-0.5, 0.6, 0.4}, {0.2, 0.3, 2.5}};
  for (const auto& q : p) m.add_vertex(q[0], q[1], q[2]);
  // With the wall as seed, vertices 1-3 are at level 0, vertices 4-7 each share an edge with the
  // wall and are at level 1, and vertex 8 hangs on 5, 6 and 7 at level 2.
  m.add_tet(1, 2, 3, 4);
  m.add_tet(1, 2, 4, 5);
  m.add_tet(2, 3, 4, 6);
  m.add_tet(3, 1, 4, 7);
  m.add_tet(4, 5, 6, 7);
  m.add_tet(5, 6, 7, 8);
  m.add_tri(1, 2, 3, 1);
  // A second surface that the test does not flag: it must not seed any level, or vertices 4, 5 and
  // 6 would drop to 0 and the expected colours would change.
  m.add_tri(4, 5, 6, 2);
  return m;
}

}  // namespace

TEST(LayerColouring, FirstLevelsBecomeDomainsOfTheirOwn) {
  // nlev is the number of levels taken into the layer and medge the room for edges. The expected
  // colours follow from the vertex levels: a tetrahedron needs all four vertices within the first
  // nlev levels, and its lowest level picks the domain. For nlev = 2, tetrahedron 5 has levels 1,
  // 1, 1, 1 and gets domain 2, while tetrahedron 6 includes vertex 8 at level 2 and stays in 1.
  // The stack has 6 + 5 * 3 = 21 edges, so 40 is enough and 3 is not.
  struct Case {
    int nlev, medge;
    std::vector<int> coltet;
    int ndom;
  };
  const std::vector<Case> cases = {
      {0, 40, {1, 1, 1, 1, 1, 1}, 1},
      {1, 40, {1, 1, 1, 1, 1, 1}, 1},  // levels 0 only: no tetrahedron has four wall vertices
      {2, 40, {1, 1, 1, 1, 2, 1}, 2},
      {2, 3, {1, 1, 1, 1, 2, 1}, 2},   // the edge list overflows: built again, same colours
      {3, 40, {1, 1, 1, 1, 2, 2}, 2},  // tetrahedron 6 reaches level 2 but its nearest vertex is at 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nlev " << c.nlev << " medge " << c.medge);
    // Mesh and book are made anew for each case, since the call recolours coltet in place and may
    // raise ndom.
    TetMesh m = stack();
    RefBook book;
    book.nelem = m.ne;
    // The book shares the storage of m.coltet, which is also the last argument of the call, so
    // both views see the new colours.
    book.coltet = m.coltet.data();
    book.ndom = 1, book.mdom = 4;
    book.domtab = {1, 0, 0, 0, 0, 0, 0, 0};
    // Four entries per surface and two surfaces; the layer flag is the third entry of the first
    // group.
    const std::vector<int> bsurf = {0, 0, 1, 0, 0, 0, 0, 0};  // surface 1 carries the layer
    // stag starts at 9 so that the expected {1, 0} proves both entries were written, the zero
    // included.
    std::vector<int> stag(2, 9), ledge(2 * std::size_t(c.medge)), w1(std::size_t(m.np) + 1), w2(std::size_t(m.np) + 1);
    const std::string out = capture::output_of([&] {
      zub_colorblmesh_(c.nlev, &book, m.np, m.ne, m.nf, m.tets(), m.tris(), Vec1<const int>(m.lfasu.data()), 2,
                       {bsurf.data(), 4}, Vec1<int>(stag.data()), 1, c.medge, ledge.data(), Vec1<int>(w1.data()),
                       Vec1<int>(w2.data()), Vec1<int>(m.coltet.data()));
    });
    EXPECT_EQ(m.coltet, c.coltet);
    EXPECT_EQ(book.ndom, c.ndom);
    if (c.nlev > 0) {
      EXPECT_EQ(stag, (std::vector<int>{1, 0}));
      EXPECT_NE(out.find(" BL-Ref "), std::string::npos);
      EXPECT_NE(out.find(" nedge "), std::string::npos);
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
}

namespace {

// Two regular tetrahedra of edge h sharing a face, the first in domain 1, the second in domain 2.
TetMesh bipyramid(double h) {
  // The apexes lie above and below the centroid of the shared face, (h/2, h sqrt(3)/6), at the
  // height h sqrt(2/3) of a regular tetrahedron, which makes all nine edges h long.
  TetMesh m;
  const double s3 = std::sqrt(3.0), hz = std::sqrt(2.0 / 3.0);
  m.add_vertex(0, 0, 0);
  m.add_vertex(h, 0, 0);
  m.add_vertex(h / 2, h * s3 / 2, 0);
  m.add_vertex(h / 2, h * s3 / 6, h * hz);
  m.add_vertex(h / 2, h * s3 / 6, -h * hz);
  m.add_tet(1, 2, 3, 4, 1);
  m.add_tet(1, 2, 3, 5, 2);
  return m;
}

// Isotropic metrics of six coefficients per vertex, the upper triangle by rows, so the diagonal
// sits at 0, 3 and 5. A size of 0.2 gives 1 / 0.04 = 25 there.
std::vector<double> iso(int np, const std::vector<double>& size) {
  std::vector<double> met(6 * std::size_t(np), 0.0);
  for (int v = 0; v < np; ++v) {
    double* m = met.data() + 6 * std::size_t(v);
    m[0] = m[3] = m[5] = 1.0 / (size[std::size_t(v)] * size[std::size_t(v)]);
  }
  return met;
}

}  // namespace

TEST(DomainBlending, FlaggedDomainsAreNeverCoarserThanTheirElements) {
  const double h = 0.1;
  TetMesh m = bipyramid(h);
  // vertices 1-3 ask 2h, vertex 4 h/2, vertex 5 (domain 2 only) 2h
  const std::vector<double> size = {2 * h, 2 * h, 2 * h, h / 2, 2 * h};
  std::vector<double> met = iso(m.np, size), logsum(6 * std::size_t(m.np)), wsum(std::size_t(m.np));
  // One flag per domain: only domain 1 is blended, so vertex 5, which belongs to domain 2 alone,
  // must keep its size.
  const std::vector<int> dflag = {1, 0};
  int status = -1;
  const std::string out = capture::output_of([&] {
    zub_blendbltetmet_(m.np, m.ne, m.xyz(), m.tets(), Vec1<const int>(m.coltet.data()), {met.data(), 6},
                       {logsum.data(), 6}, Vec1<double>(wsum.data()), 2, Vec1<const int>(dflag.data()), status);
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find(" metric corrected in zub_blendbltetmet "), std::string::npos);
  // The count before the message covers the four vertices of the flagged tetrahedron, vertex 4
  // included although its size does not change.
  EXPECT_EQ(out.substr(0, out.find(" metric")), "            4");
  // The finer of the requested size and the element's edge wins. Vertices 1-3 go from 0.2 to 0.1,
  // a diagonal of 25 becoming 100; vertex 4 keeps 0.05, that is 400.
  const std::vector<double> want = {h, h, h, h / 2, 2 * h};
  for (int v = 1; v <= m.np; ++v) {
    SCOPED_TRACE(v);
    const double* mv = met.data() + 6 * std::size_t(v - 1);
    const double w = 1.0 / (want[std::size_t(v - 1)] * want[std::size_t(v - 1)]);
    EXPECT_NEAR(mv[0], w, 1e-6 * w);
    EXPECT_NEAR(mv[3], w, 1e-6 * w);
    EXPECT_NEAR(mv[5], w, 1e-6 * w);
    EXPECT_NEAR(mv[1], 0.0, 1e-6 * w);
  }
}

TEST(DomainBlending, NothingFlaggedChangesNothing) {
  TetMesh m = bipyramid(1.0);
  // Size 3 is coarser than the unit edges, so blending either domain by mistake would visibly
  // refine the metric.
  const std::vector<double> size(5, 3.0);
  std::vector<double> met = iso(m.np, size), logsum(6 * 5), wsum(5);
  const std::vector<double> before = met;
  // The second set shows that a flag of 2 does not count as flagged.
  for (const auto& dflag : std::vector<std::vector<int>>{{0, 0}, {2, 0}}) {
    int status = -1;
    const std::string out = capture::output_of([&] {
      zub_blendbltetmet_(m.np, m.ne, m.xyz(), m.tets(), Vec1<const int>(m.coltet.data()), {met.data(), 6},
                         {logsum.data(), 6}, Vec1<double>(wsum.data()), 2, Vec1<const int>(dflag.data()), status);
    });
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(status, 0);
    // Exact equality is meant: unflagged metrics must not even pass through a logarithm and back,
    // which would leave rounding.
    EXPECT_EQ(met, before);
  }
}

// A height of 1e-4 would ask for an eigenvalue of the order of 1 / 1e-8 = 1e8 across the sliver.
// The shortest edge, 1-4, has squared length 0.09 + 0.09 + 1e-8, about 0.18, which limits the
// eigenvalues to about 5.56.
TEST(DomainBlending, SliverEigenvaluesAreClippedToTheShortestEdge) {
  TetMesh m;
  m.add_vertex(0, 0, 0);
  m.add_vertex(1, 0, 0);
  m.add_vertex(0, 1, 0);
  m.add_vertex(0.3, 0.3, 1e-4);
  m.add_tet(1, 2, 3, 4, 1);
  const std::vector<double> size(4, 1e3);  // the current metric asks nothing
  std::vector<double> met = iso(m.np, size), logsum(24), wsum(4);
  const std::vector<int> dflag = {1};
  int status = -1;
  capture::output_of([&] {
    zub_blendbltetmet_(m.np, m.ne, m.xyz(), m.tets(), Vec1<const int>(m.coltet.data()), {met.data(), 6},
                       {logsum.data(), 6}, Vec1<double>(wsum.data()), 1, Vec1<const int>(dflag.data()), status);
  });
  // Smallest squared length over the six vertex pairs, computed here independently of the routine.
  double l2 = 1e300;
  for (int a = 1; a <= 4; ++a)
    for (int b = a + 1; b <= 4; ++b) {
      double d = 0.0;
      for (int c = 1; c <= 3; ++c) d += std::pow(m.xyz()(c, b) - m.xyz()(c, a), 2);
      l2 = std::min(l2, d);
    }
  for (int v = 1; v <= 4; ++v) {
    double lam[3], vec[9];
    eigen3_(met.data() + 6 * std::size_t(v - 1), lam, vec);
    for (double l : lam) {
      // The clipped metric must still be positive definite; the bound below allows a relative 1e-9
      // for rounding.
      EXPECT_GT(l, 0.0);
      EXPECT_LE(l, (1.0 / l2) * (1 + 1e-9));
    }
  }
}

TEST(DomainBlending, TetrahedronMetricReportsDeletedElements) {
  TetMesh m = bipyramid(1.0);
  // The fill values differ from every expected result, so each output has to be written by the
  // call.
  double met[6] = {7, 7, 7, 7, 7, 7}, det = -1, q = -1;
  int flag = -1;
  zub_tetmetric_(m.xyz(), m.tets().col(1), met, det, q, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(det, 1.0 / std::sqrt(2.0), 1e-12);  // 6 V of the unit regular tetrahedron
  EXPECT_NEAR(q, 1.0, 1e-12);
  EXPECT_NEAR(met[0], 1.0, 1e-9);
  // A zero first vertex marks the element as deleted.
  const int deleted[4] = {0, 2, 3, 4};
  double untouched[6] = {7, 7, 7, 7, 7, 7};
  // det and q still hold the values of the regular tetrahedron, so the zeros expected next must
  // come from this call, whereas the metric is left as it was.
  zub_tetmetric_(m.xyz(), deleted, untouched, det, q, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(det, 0.0);
  EXPECT_EQ(q, 0.0);
  EXPECT_EQ(untouched[0], 7.0);
}
