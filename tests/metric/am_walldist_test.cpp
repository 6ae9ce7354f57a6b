// Distances to wall triangles: the point-to-triangle kernel, the walks and the fronts.
#include "metric/am_walldist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/patches.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_elsup.hpp"

namespace {

using fixtures::patch::PatchMesh;

// A cube of n cells a side, an extra vertex used by no element (last), the unit normals of its
// triangles and a flag per triangle (1 on the faces of reference `wall`, 0 elsewhere).
struct Walls {
  // Vertices and triangles are numbered from 1 in the mesh, while the vectors here start at 0, so
  // entry i - 1 holds the value of number i throughout.
  PatchMesh p;
  // Counts the extra vertex, so it is p.np + 1. Loops to p.np cover the vertices of the cube, and
  // loops to np take in the unused one as well.
  int np = 0;
  std::vector<double> nrm;
  std::vector<int> flag, pmark, fmark, closest;
  std::vector<double> dist;
  StampCounter counter;
  int npm = 0, nfm = 0;

  // Builds the arrays in order of need: the extra vertex is appended before the coordinates are
  // first read, and the mark arrays get their final size before the counter is attached to them.
  Walls(int n, int wall) : p(fixtures::patch::structured_cube(n)) {
    p.coord.insert(p.coord.end(), {5.0, 5.0, 5.0});
    np = p.np + 1;
    nrm.assign(3 * std::size_t(p.nf), 0.0);
    flag.assign(std::size_t(p.nf), 0);
    for (int f = 1; f <= p.nf; ++f) {
      gnorfa_(np, xyz(), p.tris().col(f), nrm.data() + 3 * std::size_t(f - 1));
      flag[std::size_t(f - 1)] = p.lfasu[std::size_t(f - 1)] == wall ? 1 : 0;
    }
    pmark.assign(std::size_t(np), 0);
    fmark.assign(std::size_t(p.nf), 0);
    // The starting values -1 and -1.0 are neither a triangle number nor a distance, so an entry
    // the called function never writes fails the comparisons that follow.
    closest.assign(std::size_t(np), -1);
    dist.assign(std::size_t(np), -1.0);
    npm = np, nfm = p.nf;
    // The counter is handed the addresses of the mark arrays and of their lengths, all members of
    // this object. A Walls is therefore used where it was built, and its mark arrays are not
    // resized afterwards.
    counter.attach(pmark.data(), &npm);
    counter.attach(fmark.data(), &nfm);
  }
  Cols<const double> xyz() const { return Cols<const double>(p.coord.data(), 3); }
  const double* x(int v) const { return p.coord.data() + 3 * std::size_t(v - 1); }

  // Runs the front over the whole cube with its own triangles as the wall. The caller sizes edges
  // to two ints for each of the medge edges. The status starts at -1, so a returned 0 was really
  // set by the call.
  int face(int medge, std::vector<int>& edges) {
    int status = -1;
    impdistface_(3, 4, np, p.ne, p.nf, xyz(), p.tets(), 0, p.tris(), p.links(), Vec1<const int>(p.lfasu.data()),
                 Cols<const double>(nrm.data(), 3), Vec1<const int>(flag.data()), counter, Vec1<int>(pmark.data()),
                 Vec1<int>(fmark.data()), -1.0, Vec1<double>(dist.data()), Vec1<int>(closest.data()), medge,
                 edges.data(), Vec1<int>(nullptr), Vec1<int>(nullptr), status);
    return status;
  }
};

}  // namespace

TEST(WallDistance, PointToTriangleCases) {
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int tri[3] = {1, 2, 3};
  const double n[3] = {0, 0, 1};
  struct Case {
    double p[3];
    double dist;
    // As the rows show, icase is 0 when the foot of the perpendicular lies in the triangle, 1 to 3
    // when that vertex is nearest, and 11 to 13 when the nearest point is on the edge opposite
    // vertex 1 to 3. The flag inside is 0 only for the vertex cases.
    int icase, inside;
    double q[3];
  };
  // For (3, -1, 0) the foot falls outside and beyond the ends of both edges at vertex 2, so the
  // nearest point is (1, 0, 0), at sqrt(4 + 1). For (1, 1, 1) it is the middle of the edge from
  // vertex 2 to 3, at sqrt(0.25 + 0.25 + 1).
  const std::vector<Case> cases = {
      {{0.25, 0.25, 1}, 1.0, 0, 1, {0.25, 0.25, 0}},
      {{0.5, 0.0, -2}, 2.0, 0, 1, {0.5, 0, 0}},  // foot on an edge: inside
      {{-1, -1, 0}, std::sqrt(2.0), 1, 0, {0, 0, 0}},
      {{3, -1, 0}, std::sqrt(5.0), 2, 0, {1, 0, 0}},
      {{-1, 3, 0}, std::sqrt(5.0), 3, 0, {0, 1, 0}},
      {{1, 1, 1}, std::sqrt(1.5), 11, 1, {0.5, 0.5, 0}},
      {{-1, 0.5, 0}, 1.0, 12, 1, {0, 0.5, 0}},
      {{0.5, -1, 0}, 1.0, 13, 1, {0.5, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icase);
    double d = 0, w[3], q[3];
    int inside = -1, icase = -1;
    distface_(3, 3, Cols<const double>(xyz.data(), 3), tri, n, c.p, d, w, q, inside, icase);
    EXPECT_NEAR(d, c.dist, 1e-14);
    EXPECT_EQ(icase, c.icase);
    EXPECT_EQ(inside, c.inside);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], c.q[k], 1e-14);
  }
}

TEST(WallDistance, APlaneFaceGivesEveryVertexItsHeight) {
  for (int medge : {100000, 1}) {  // a list too small is replaced, never used cut
    SCOPED_TRACE(medge);
    Walls w(3, 5);
    // With medge 1 this holds just two ints, far fewer than the front over the cube needs, and the
    // results must equal those of the ample list.
    std::vector<int> edges(2 * std::size_t(medge));
    EXPECT_EQ(w.face(medge, edges), 0);
    for (int v = 1; v <= w.p.np; ++v) {
      const double z = w.x(v)[2];
      if (z == 0.0) {
        EXPECT_EQ(w.dist[std::size_t(v - 1)], 0.0);
        int first = 0;  // the lowest-numbered flagged triangle at v
        // Runs downwards so that the last assignment, the one that stays, is the lowest triangle
        // number.
        for (int f = w.p.nf; f >= 1; --f)
          if (w.flag[std::size_t(f - 1)] == 1)
            for (int k = 1; k <= 3; ++k)
              if (w.p.tris()(k, f) == v) first = f;
        EXPECT_EQ(w.closest[std::size_t(v - 1)], first);
      } else {
        EXPECT_NEAR(w.dist[std::size_t(v - 1)], z, 1e-12) << "vertex " << v;
        // Just the reference is compared here: the foot of a vertex can be a corner shared by
        // several wall triangles, all equally near, so the number itself is not fixed.
        EXPECT_EQ(w.p.lfasu[std::size_t(w.closest[std::size_t(v - 1)] - 1)], 5);
      }
    }
    // the vertex no edge reaches
    EXPECT_EQ(w.dist[std::size_t(w.np - 1)], kFarDistance);
    // Triangle numbers start at 1, so 0 stands for no closest triangle.
    EXPECT_EQ(w.closest[std::size_t(w.np - 1)], 0);
  }
}

TEST(WallDistance, NoFlaggedTriangleLeavesEveryVertexFar) {
  // No triangle has reference 99, so every flag is 0 and the front has nothing to start from.
  Walls w(1, 99);
  std::vector<int> edges(200);
  int status = 0;
  const std::string out = capture::output_of([&] { status = w.face(100, edges); });
  EXPECT_EQ(out, "   ## ERROR: IMPDISTFACE: NO POINT FOUND ON BACKGROUD MESH ! \n");
  EXPECT_EQ(status, 1);
  for (int v = 1; v <= w.np; ++v) {
    EXPECT_EQ(w.dist[std::size_t(v - 1)], kFarDistance);
    EXPECT_EQ(w.closest[std::size_t(v - 1)], 0);
  }
}

TEST(WallDistance, ABodySurfaceAndTheElementFrontGiveTheHeightsToo) {
  Walls w(3, 5);
  // The body surface: the triangles of the face z = 0 (on the mesh's own vertices), linked across
  // their edges; start tetrahedra: the germs.
  std::vector<int> body, bnb;
  std::vector<double> bn;
  for (int f = 1; f <= w.p.nf; ++f) {
    if (!w.flag[std::size_t(f - 1)]) continue;
    // Columns have four entries, as in the mesh's own triangle array, so the fourth is copied
    // along with the three vertices.
    for (int k = 1; k <= 4; ++k) body.push_back(w.p.tris()(k, f));
    bn.insert(bn.end(), w.nrm.begin() + 3 * (f - 1), w.nrm.begin() + 3 * f);
  }
  const int nbody = int(body.size() / 4);
  bnb.assign(body.size(), 0);
  // Maps an edge, as its two vertices in ascending order, to the triangle and side where it was
  // first met.
  std::map<std::pair<int, int>, std::pair<int, int>> seen;
  for (int f = 1; f <= nbody; ++f)
    for (int k = 1; k <= 3; ++k) {
      // Side k is the one opposite vertex k: k = 1 takes the second and third vertices, k = 3 the
      // first and second. Sorting the pair gives both neighbours the same key, whichever way each
      // runs along the edge. The pair refers into body, which must not grow meanwhile.
      const auto key = std::minmax(body[4 * std::size_t(f - 1) + std::size_t(k % 3)],
                                   body[4 * std::size_t(f - 1) + std::size_t((k + 1) % 3)]);
      const auto it = seen.find(key);
      if (it == seen.end()) {
        seen[key] = {f, k};
        continue;
      }
      // The second triangle on an edge completes the link in both directions. An edge met just
      // once, on the rim of the face, keeps the 0 from the assign above.
      bnb[4 * std::size_t(f - 1) + std::size_t(k - 1)] = it->second.first;
      bnb[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second - 1)] = f;
    }
  std::vector<int> bflag(std::size_t(nbody), 1), bmark(std::size_t(nbody), 0);
  const int nbm = nbody;
  w.counter.attach(bmark.data(), &nbm);
  std::vector<int> edges(2);
  int status = -1;
  std::vector<int> bstart = w.p.base;
  // The extra vertex lies in no tetrahedron, so its start is 0.
  bstart.push_back(0);
  impdistfabo_(3, 4, w.np, w.p.ne, w.p.nf, w.xyz(), w.p.tets(), 0, w.p.tris(), 0, 0, w.np, nbody, w.xyz(),
               Vec1<const int>(bstart.data()), Cols<const int>(body.data(), 4), Cols<const int>(bnb.data(), 4),
               Cols<const double>(bn.data(), 3), Vec1<const int>(bflag.data()), w.counter, Vec1<int>(bmark.data()),
               -1.0, Vec1<double>(w.dist.data()), Vec1<int>(w.closest.data()), 1, edges.data(), Vec1<int>(nullptr),
               Vec1<int>(nullptr), status);
  EXPECT_EQ(status, 0);
  for (int v = 1; v <= w.p.np; ++v) EXPECT_NEAR(w.dist[std::size_t(v - 1)], w.x(v)[2], 1e-12) << "vertex " << v;

  // The element front over the same mesh: seeds from the germs of the wall vertices.
  std::vector<double> loc(3 * std::size_t(w.np));
  int nesup = 0;
  std::vector<int> esup2(std::size_t(w.np) + 2);
  // This call has to come first: it sets nesup, which gives esup1 its size and is passed on to
  // both element fronts below.
  fcntsup1_(4, 4, w.p.ne, 0, w.np + 1, w.p.intmat.data(), esup2.data(), nesup);
  std::vector<int> esup1(std::size_t(nesup) + 1);
  capture::output_of([&] {
    impdistsrf0_(3, 4, w.np, w.p.ne, nesup, nesup, w.xyz(), w.p.tets(), 0, 0, w.p.nf, w.xyz(),
                 Vec1<const int>(bstart.data()), w.p.tris(), 0, Cols<const double>(w.nrm.data(), 3), w.counter,
                 Vec1<int>(w.pmark.data()), Vec1<int>(w.fmark.data()), Vec1<const int>(w.flag.data()),
                 Vec1<double>(w.dist.data()), Cols<double>(loc.data(), 3), Vec1<int>(w.closest.data()),
                 Vec1<int>(esup1.data()), Vec1<int>(esup2.data()), status);
  });
  EXPECT_EQ(status, 0);
  for (int v = 1; v <= w.p.np; ++v) EXPECT_NEAR(w.dist[std::size_t(v - 1)], w.x(v)[2], 1e-12) << "vertex " << v;
  // Unlike the triangle front, which leaves this vertex at kFarDistance, the element front gives
  // it 0.
  EXPECT_EQ(w.dist[std::size_t(w.np - 1)], 0.0);  // in no tetrahedron

  // Without a flagged triangle it reports and leaves the distances far, the process going on.
  std::fill(w.flag.begin(), w.flag.end(), 0);
  const std::string out = capture::output_of([&] {
    impdistsrf0_(3, 4, w.np, w.p.ne, nesup, nesup, w.xyz(), w.p.tets(), 0, 0, w.p.nf, w.xyz(),
                 Vec1<const int>(bstart.data()), w.p.tris(), 0, Cols<const double>(w.nrm.data(), 3), w.counter,
                 Vec1<int>(w.pmark.data()), Vec1<int>(w.fmark.data()), Vec1<const int>(w.flag.data()),
                 Vec1<double>(w.dist.data()), Cols<double>(loc.data(), 3), Vec1<int>(w.closest.data()),
                 Vec1<int>(esup1.data()), Vec1<int>(esup2.data()), status);
  });
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(capture::has(out, " no point found ! on backgroud mesh ! ")) << out;
  // Runs to np: with no seed even the extra vertex is far, and the heights left by the run before
  // are overwritten.
  for (int v = 1; v <= w.np; ++v) EXPECT_EQ(w.dist[std::size_t(v - 1)], kFarDistance);
}

TEST(WallDistance, WalksFromNoGermDoNothing) {
  Walls w(1, 5);
  const double p[3] = {0.5, 0.5, 2.0};
  // The odd starting values 7 and 5 serve as markers: with germ 0 there is no triangle to start
  // from, ierr becomes 1, and finding them unchanged shows that no result was written.
  double d = 7.0, bw[3] = {9, 9, 9}, q[3] = {9, 9, 9};
  int found = 5, neval = -1, ierr = 0;
  distsurfwt_(3, 4, w.np, 0, w.xyz(), w.p.tris(), w.p.links(), Cols<const double>(w.nrm.data(), 3),
              Vec1<const int>(w.flag.data()), w.counter, Vec1<int>(w.fmark.data()), 0, p, d, bw, q, found, neval, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(d, 7.0);
  EXPECT_EQ(found, 5);
  // From a flagged triangle the walk finds the height above the face.
  int germ = 0;
  for (int f = 1; f <= w.p.nf && germ == 0; ++f)
    if (w.flag[std::size_t(f - 1)]) germ = f;
  // Starts far above the expected answer. The point is at z = 2 and the wall lies in z = 0, so the
  // walk must bring this down to 2.
  d = 1e30;
  distsurfwt_(3, 4, w.np, 0, w.xyz(), w.p.tris(), w.p.links(), Cols<const double>(w.nrm.data(), 3),
              Vec1<const int>(w.flag.data()), w.counter, Vec1<int>(w.fmark.data()), germ, p, d, bw, q, found, neval,
              ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(d, 2.0, 1e-14);
  EXPECT_GE(neval, 1);
  // The same refusal is checked for distsurf_, which takes the surface as one LocSurface instead
  // of separate arrays. The distance is set back to 7 first, since the walk above left 2 in it.
  LocSurface ls;
  ls.npoin = w.np, ls.nface = w.p.nf, ls.coord = w.xyz(), ls.faces = w.p.tris(), ls.fsufa = w.p.links();
  ls.lfasu = Vec1<const int>(w.p.lfasu.data());
  ls.rface = Cols<const double>(w.nrm.data(), 3);
  germ = 0;
  d = 7.0;
  distsurf_(ls, w.counter, Vec1<int>(w.fmark.data()), germ, p, d, bw, q, found, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(d, 7.0);
}
