#include "kernel/locate/am_findbkfull.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixtures/meshes.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

// The cube [0,2]^3 of 8 cells as a linked background: neighbours, boundary triangles owned by
// their tetrahedron, triangle neighbours.
struct LinkedCube {
  fixtures::TetMesh m = fixtures::cube(2);
  std::vector<int> esuel, fsufa, tstamp, fstamp;
  WalkMesh walk;
  LinkedCube() {
    esuel.assign(4 * std::size_t(m.ne), 0);
    fsufa.assign(4 * std::size_t(m.nf), 0);
    std::vector<int> head(3 * std::size_t(m.np) + 1), link(4 * std::size_t(m.ne) + 1);
    int nfree = 0, nmiss = 0, nreor = 0, nint = 0, nunat = 0;
    invois_(int(head.size()), m.ne, int(link.size()), Cols<const int>(m.intmat.data(), 4), Cols<int>(esuel.data(), 4),
            Vec1<int>(head.data()), Vec1<int>(link.data()), nfree);
    tetofa_(int(head.size()), m.ne, m.nf, int(link.size()), Cols<const int>(m.intmat.data(), 4), Cols<int>(esuel.data(), 4),
            Cols<int>(m.bface.data(), 4), Cols<int>(fsufa.data(), 4), Vec1<int>(head.data()), Vec1<int>(link.data()),
            nmiss, nreor, nint, nunat);
    std::vector<int> h2(2 * std::size_t(m.np) + 1), l2(3 * std::size_t(m.nf) + 1);
    int nopen = 0;
    invoif_(int(h2.size()), int(l2.size()), m.nf, Cols<const int>(m.bface.data(), 4), Cols<int>(fsufa.data(), 4),
            Vec1<int>(h2.data()), Vec1<int>(l2.data()), nopen);
    tstamp.assign(std::size_t(m.ne), 0);
    fstamp.assign(std::size_t(m.nf), 0);
    walk.npoin = m.np, walk.nface = m.nf, walk.nelem = m.ne;
    walk.coord = Cols<const double>(m.coord.data(), 3);
    walk.intmat = Cols<const int>(m.intmat.data(), 4);
    walk.esuel = Cols<const int>(esuel.data(), 4);
    walk.bface = Cols<const int>(m.bface.data(), 4);
    walk.fsufa = Cols<const int>(fsufa.data(), 4);
  }
};

// The per-vertex arrays of one localisation of np vertices.
struct Result {
  std::vector<int> seeds, btri, qstamp, queue, base, lpoib;
  std::vector<double> dist;
  FullLocation r;
  explicit Result(int np)
      : seeds(np), btri(np), qstamp(np), queue(np), base(np), lpoib(np), dist(np) {
    r.seeds = Vec1<int>(seeds.data());
    r.btri = Vec1<int>(btri.data());
    r.qstamp = Vec1<int>(qstamp.data());
    r.queue = Vec1<int>(queue.data());
    r.dist = Vec1<double>(dist.data());
    r.mstack = np;
  }
};

void locate(LinkedCube& back, const std::vector<double>& coord, const fixtures::TetMesh& mesh, Result& res) {
  FullVolumeMesh m;
  m.np = mesh.np, m.ne = mesh.ne;
  m.coord = Cols<const double>(coord.data(), 3);
  m.intmat = Cols<const int>(mesh.intmat.data(), 4);
  // The vertices on the cube's faces are boundary points.
  for (int p = 0; p < mesh.np; ++p)
    for (int k = 0; k < 3; ++k)
      if (mesh.coord[3 * p + k] == 0.0 || mesh.coord[3 * p + k] == 2.0) res.lpoib[std::size_t(p)] = 1;
  m.lpoib = Vec1<const int>(res.lpoib.data());
  m.base = Vec1<int>(res.base.data());
  StampCounter counter(0);
  counter.attach(back.tstamp.data(), &back.walk.nelem);
  counter.attach(back.fstamp.data(), &back.walk.nface);
  int ierr = 1;
  testing::internal::CaptureStdout();
  am_findbkfull_(m, back.walk, Vec1<int>(back.tstamp.data()), Vec1<int>(back.fstamp.data()), counter, res.r, ierr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
}

}  // namespace

TEST(FindBkFull, AMeshIdenticalToItsBackgroundIsInsideAtDistanceZero) {
  LinkedCube back;
  Result res(back.m.np);
  locate(back, back.m.coord, back.m, res);
  for (int p = 0; p < back.m.np; ++p) {
    EXPECT_EQ(res.dist[std::size_t(p)], 0.0) << p + 1;
    EXPECT_EQ(res.btri[std::size_t(p)], 0) << p + 1;
    const int t = res.seeds[std::size_t(p)];
    ASSERT_GE(t, 1);
    ASSERT_LE(t, back.m.ne);
    // The seed holds the vertex.
    const int* v = &back.m.intmat[4 * std::size_t(t - 1)];
    const double* x = &back.m.coord[3 * std::size_t(p)];
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], back.m.coord[3 * std::size_t(v[k] - 1) + c]);
        hi[c] = std::max(hi[c], back.m.coord[3 * std::size_t(v[k] - 1) + c]);
      }
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(x[c], lo[c] - 1e-12);
      EXPECT_LE(x[c], hi[c] + 1e-12);
    }
  }
}

TEST(FindBkFull, PointsOutsideAreCarriedByTheirNearestBoundaryTriangle) {
  LinkedCube back;
  // The same mesh grown by 10 % about the centre: its outer vertices lie outside the background.
  std::vector<double> grown = back.m.coord;
  for (double& c : grown) c = 1.0 + 1.1 * (c - 1.0);
  Result res(back.m.np);
  locate(back, grown, back.m, res);
  for (int p = 0; p < back.m.np; ++p) {
    const double* x = &grown[3 * std::size_t(p)];
    double want = 0;
    for (int c = 0; c < 3; ++c) want = std::max({want, x[c] - 2.0, -x[c]});
    const bool outside = want > 0;
    if (!outside) {
      EXPECT_EQ(res.dist[std::size_t(p)], 0.0) << p + 1;
      continue;
    }
    EXPECT_GT(res.btri[std::size_t(p)], 0) << p + 1;
    EXPECT_GE(res.seeds[std::size_t(p)], 1) << p + 1;
    // The distance to the cube is at least the largest excess over one side (it is the Euclidean
    // distance to the nearest face point).
    EXPECT_GE(res.dist[std::size_t(p)], want - 1e-12) << p + 1;
    EXPECT_LE(res.dist[std::size_t(p)], std::sqrt(3.0) * want + 1e-12) << p + 1;
  }
}
