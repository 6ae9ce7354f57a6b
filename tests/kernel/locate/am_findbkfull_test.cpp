/*
 * Checks how a front mesh is located on a background mesh at three levels: vertices in tetrahedra,
 * line points on back edges and surface points on back triangles. Small fixtures own the arrays
 * and hand the kernel pointer views of them with 1-based ids, so a fixture must outlive the call
 * and its vectors must not reallocate once the views are taken. Link tables are built first, then
 * the front goes in with a Result that receives seeds and distances, which the tests compare with
 * values known from the geometry. Several tests also count lines of captured output, which makes
 * the wording of those messages part of what is checked.
 */
#include "kernel/locate/am_findbkfull.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

// The cube [0,2]^3 of 8 cells as a linked background: neighbours, boundary triangles owned by
// their tetrahedron, triangle neighbours.
struct LinkedCube {
  fixtures::TetMesh m = fixtures::cube(2);
  std::vector<int> esuel, fsufa, tstamp, fstamp;
  WalkMesh walk;
  LinkedCube() {
    // The order of the three link calls below matters: tetofa_ is handed the esuel table that
    // invois_ has just worked on, and invoif_ the fsufa table that tetofa_ has worked on. Both
    // tables start at 0, four slots per tetrahedron and per triangle.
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
    // These views point into the vectors of this very object. A copied LinkedCube would still walk
    // over the arrays of its source, so it is built in place and passed by reference.
    walk.coord = Cols<const double>(m.coord.data(), 3);
    walk.intmat = Cols<const int>(m.intmat.data(), 4);
    walk.esuel = Cols<const int>(esuel.data(), 4);
    walk.bface = Cols<const int>(m.bface.data(), 4);
    walk.fsufa = Cols<const int>(fsufa.data(), 4);
  }
};

// The per-vertex arrays of one localisation of np vertices.
struct Result {
  // The kernel reaches seeds, btri, qstamp, queue and dist through r. The arrays base and lpoib
  // are not part of r; locate attaches them to the mesh instead.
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
    // The queue has np entries, and mstack tells the kernel that bound.
    r.mstack = np;
  }
};

// Takes the positions to locate apart from the mesh, so a deformed copy can be located with the
// old connectivity. The boundary flags come from mesh.coord, not from coord: the exact tests
// against 0 and 2 would miss a face vertex that was moved to 2.1.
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
  // Each stamp array is attached with the address of its length, here the counts inside back.walk,
  // so the counter refers to memory of back while the call runs.
  StampCounter counter(0);
  counter.attach(back.tstamp.data(), &back.walk.nelem);
  counter.attach(back.fstamp.data(), &back.walk.nface);
  // Starts at 1 so that the check for 0 passes only if the call itself reports success.
  int ierr = 1;
  testing::internal::CaptureStdout();
  am_findbkfull_(m, back.walk, Vec1<int>(back.tstamp.data()), Vec1<int>(back.fstamp.data()), counter, res.r, ierr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
}

}  // namespace

// A background vertex belongs to several tetrahedra as a rule, so the test does not ask for a
// particular seed, only for one whose extent contains the vertex. The range is asserted before the
// seed is used as an index.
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
    // Bounding box of the seed tetrahedron. It is a necessary condition for containment, weaker
    // than barycentric weights but independent of the kernel's own arithmetic.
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
  // Coordinates 0, 1 and 2 become -0.1, 1 and 2.1. The vertices still at 1 in all three directions
  // stay inside; the others leave the cube by 0.1 in one, two or three directions.
  for (double& c : grown) c = 1.0 + 1.1 * (c - 1.0);
  Result res(back.m.np);
  locate(back, grown, back.m, res);
  for (int p = 0; p < back.m.np; ++p) {
    const double* x = &grown[3 * std::size_t(p)];
    double want = 0;
    // Largest excess over a side of [0,2], or 0 inside. For (2.1, 1, -0.1) the terms 2.1 - 2 and
    // 0.1 both give 0.1.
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
    // At most three directions exceed the cube, none by more than want, which bounds the distance
    // by sqrt(3) * want. The grown corner (2.1, 2.1, 2.1) reaches that bound: want is 0.1 and its
    // distance about 0.173.
    EXPECT_LE(res.dist[std::size_t(p)], std::sqrt(3.0) * want + 1e-12) << p + 1;
  }
}

namespace {

// Two straight lines along x, y = 0 (reference 1) and y = 1 (reference 2), from x = 0 to x = 4:
// the back lines with `nb` edges each, the front lines with `nf` edges each at height z. The ends
// of the front lines are corners, the other vertices line points of their line.
struct TwoLines {
  // Back.
  int npb = 0, neb = 0;
  std::vector<double> coorb;
  std::vector<int> inpoeb, ledgb, bboni, lpobb, hp2ed, lp2ed, emark, vstamp;
  BackLines back;
  // Front.
  int np = 0, nbp = 0, ne = 0;
  std::vector<double> coord;
  std::vector<int> edges, bconi, lpoib;
  std::vector<double> bconr;
  FullSurfaceMesh front;

  // Appends one line after the other, with ids running on. For nb = 3 and nf = 8 the back lines
  // hold vertices 1..4 and 5..8 with edges 1..3 and 4..6, and the front lines hold vertices 1..9
  // and 10..18.
  TwoLines(int nb, int nf, double z) {
    for (int l = 0; l < 2; ++l) {
      const int first = npb + 1;
      for (int i = 0; i <= nb; ++i) {
        coorb.insert(coorb.end(), {4.0 * i / nb, double(l), 0.0});
        ++npb;
        // Column 4 is the point type, 0 for a corner and 1 for a line point, and column 5 the line
        // reference that expect_on_own_edge compares with ledgb. The front rows below use the same
        // layout.
        bboni.insert(bboni.end(), {npb, 0, 0, i == 0 || i == nb ? 0 : 1, l + 1, 0});
        lpobb.push_back(npb);
      }
      for (int i = 0; i < nb; ++i) {
        ++neb;
        // An edge row holds its two end vertices, then the neighbour across the first and across
        // the second, with 0 at a free end. With nb = 3, edge 2 is (2, 3, 1, 3) and edge 4, the
        // first of the second line, is (5, 6, 0, 5).
        inpoeb.insert(inpoeb.end(), {first + i, first + i + 1, i == 0 ? 0 : neb - 1, i == nb - 1 ? 0 : neb + 1});
        ledgb.push_back(l + 1);
      }
      const int ffirst = np + 1;
      for (int i = 0; i <= nf; ++i) {
        coord.insert(coord.end(), {4.0 * i / nf, double(l), z});
        ++np;
        ++nbp;
        bconi.insert(bconi.end(), {np, 0, 0, i == 0 || i == nf ? 0 : 1, l + 1, 0});
        bconr.insert(bconr.end(), {0, 0, 0, 0, 0});
        lpoib.push_back(nbp);
      }
      for (int i = 0; i < nf; ++i) {
        edges.insert(edges.end(), {ffirst + i, ffirst + i + 1});
        ++ne;
      }
    }
    hp2ed.assign(std::size_t(npb) + 1, 0);
    // An edge is listed at both of its ends, hence two entries per edge; the remaining two are
    // spare.
    lp2ed.assign(2 * std::size_t(neb) + 2, 0);
    setlp2edge_(npb, npb, neb, Vec1<const int>(lpobb.data()), Cols<int>(bboni.data(), 6), Cols<const int>(inpoeb.data(), 4),
                int(lp2ed.size()), Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    emark.assign(std::size_t(neb), 0);
    vstamp.assign(std::size_t(npb), 0);
    back.npoin = npb, back.nedge = neb;
    // The views are taken here, after the last push_back and insert, since growing a vector could
    // move its storage and leave them dangling.
    back.coorb = Cols<const double>(coorb.data(), 3);
    back.bboni = Cols<const int>(bboni.data(), 6);
    back.lpobb = Vec1<const int>(lpobb.data());
    back.inpoeb = Cols<const int>(inpoeb.data(), 4);
    back.ledgb = Vec1<const int>(ledgb.data());
    back.hp2ed = Vec1<const int>(hp2ed.data());
    back.lp2ed = Vec1<const int>(lp2ed.data());
    front.np = np, front.nbpoi = nbp, front.nface = 0;
    front.coord = Cols<const double>(coord.data(), 3);
    front.bconi = Cols<const int>(bconi.data(), 6);
    front.bconr = Cols<const double>(bconr.data(), 5);
    front.lpoib = Vec1<const int>(lpoib.data());
  }

  // The line run; returns what it printed.
  std::string run(Result& res, int update) {
    // Both arrays are tied to the member counts neb and npb by address. Results go to res, so a
    // second run on the same object can start from the seeds of the first.
    StampCounter counter(0);
    counter.attach(emark.data(), &neb);
    counter.attach(vstamp.data(), &npb);
    int ierr = 1;
    testing::internal::CaptureStdout();
    am_findbkfullefr_(1, update, front, ne, Cols<const int>(edges.data(), 2), back, counter, Vec1<int>(emark.data()), res.r,
                      ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierr, 0);
    return out;
  }

  // The back edge `e` lies on the line of front vertex v and holds the foot of v.
  void expect_on_own_edge(int v, int e) const {
    ASSERT_GE(e, 1) << v;
    ASSERT_LE(e, neb) << v;
    const int* ed = &inpoeb[4 * std::size_t(e - 1)];
    const double* x = &coord[3 * std::size_t(v - 1)];
    // The reference is what tells the two lines apart. The comparison of x that follows could not
    // do it, because both lines span the same range from 0 to 4.
    EXPECT_EQ(ledgb[std::size_t(e - 1)], bconi[6 * std::size_t(v - 1) + 4]) << v;
    const double a = coorb[3 * std::size_t(ed[0] - 1)], b = coorb[3 * std::size_t(ed[1] - 1)];
    EXPECT_GE(x[0], std::min(a, b) - 1e-12) << v;
    EXPECT_LE(x[0], std::max(a, b) + 1e-12) << v;
  }
};

}  // namespace

// Back vertices sit at multiples of 4/3 and front vertices at multiples of 0.5, so no inner front
// vertex falls on a back vertex and the edge holding its foot is unique. Vertex 5 at x = 2, for
// example, belongs to edge 2, from 4/3 to 8/3. The front hangs straight above its line, which
// makes z the expected distance.
TEST(FindBkFullEfr, LinePointsFindTheEdgeOfTheirLineAndItsDistance) {
  for (const double z : {0.0, 0.1}) {
    TwoLines t(3, 8, z);
    Result res(t.np);
    const std::string out = t.run(res, 0);
    // One seed point per line, one flood each; corners are never seeds.
    EXPECT_EQ(capture::count_of(out, " ipoin ieclo, iedst    "), 2) << out;
    EXPECT_EQ(capture::count_of(out, " line points localized "), 2) << out;
    for (int v = 1; v <= t.np; ++v) {
      t.expect_on_own_edge(v, res.seeds[std::size_t(v - 1)]);
      EXPECT_NEAR(res.dist[std::size_t(v - 1)], z, 1e-12) << v;
    }
    // The four corners, reached by the floods, are counted apart.
    EXPECT_NE(out.find("  4 untreated un-connected/volume/surface point "), std::string::npos) << out;
    // The message on the maximal distance is expected for z = 0.1 and must be absent when the
    // lines coincide.
    EXPECT_EQ(out.find("maximal distance for line point") != std::string::npos, z > 0) << out;
  }
}

TEST(FindBkFullEfr, UpdateKeepsValidSeedsAndReplacesAnInvalidOne) {
  TwoLines t(3, 8, 0.0);
  Result res(t.np);
  t.run(res, 0);
  const std::vector<int> before = res.seeds;
  // The fixture has 6 back edges, so this seed is 11 and lies past the end of the edge table.
  res.seeds[4] = t.neb + 5;  // vertex 5: no back edge
  const std::string out = t.run(res, 1);
  EXPECT_NE(out.find(" update !!!!! version ! (verify provided germs ! ) "), std::string::npos) << out;
  EXPECT_EQ(capture::count_of(out, "  ## WARNING: AM_FINDBKFULLEFR: INVALID SEED ON UPDATE MODE ! "), 1) << out;
  t.expect_on_own_edge(5, res.seeds[4]);
  EXPECT_NEAR(res.dist[4], 0.0, 1e-12);
  for (int v = 1; v <= t.np; ++v)
    if (v != 5) {
      EXPECT_EQ(res.seeds[std::size_t(v - 1)], before[std::size_t(v - 1)]) << v;
    }
  // Only the cleared point needed a search of its own or a flood.
  EXPECT_EQ(capture::count_of(out, " ipoin ieclo, iedst    "), 0) << out;
}

namespace {

// A front that is the back grid itself, every vertex a surface point of surface `ref` with the
// normal +z, with the rows of its edge neighbours.
struct GridFront {
  // The front views back.coord directly, so both meshes share one set of positions and a distance
  // of 0 is the exact answer. The triangles are copied into faces.
  fixtures::backloc::Surf back = fixtures::backloc::plane_grid(2);
  std::vector<int> bconi, lpoib, faces, offsets, nbrs;
  std::vector<double> bconr;
  FullSurfaceMesh m;
  explicit GridFront(int ref) {
    const int np = back.np;
    for (int v = 1; v <= np; ++v) {
      bconi.insert(bconi.end(), {v, 0, 0, 2, ref, 0});
      bconr.insert(bconr.end(), {0, 0, 0, 0, 1});
      lpoib.push_back(v);
    }
    faces = back.faces;
    m.np = np, m.nbpoi = np, m.nface = back.nf;
    m.coord = Cols<const double>(back.coord.data(), 3);
    m.bconi = Cols<const int>(bconi.data(), 6);
    m.bconr = Cols<const double>(bconr.data(), 5);
    m.lpoib = Vec1<const int>(lpoib.data());
    m.bface = Cols<const int>(faces.data(), 4);
    // A triangle contributes at most three edges, so 3 * nf bounds their number even before shared
    // edges are merged.
    const int medge = 3 * back.nf + 1;
    std::vector<int> ledge(2 * std::size_t(medge)), head(std::size_t(np) + 1), count(std::size_t(np) + 1),
        work(std::size_t(np) + 1);
    int nedge = 0, ierr = 0, ntot = 0;
    getedge3_el_(np, back.nf, 0, medge, nedge, m.bface, Cols<const int>(nullptr, 4), Cols<int>(ledge.data(), 2),
                 Vec1<int>(head.data()), Vec1<int>(count.data()), ierr);
    offsets.assign(std::size_t(np) + 2, 0);
    // Can be sized only after getedge3_el_ has returned nedge. An edge puts an entry in the rows
    // of both its ends, hence the factor two.
    nbrs.assign(2 * std::size_t(nedge) + 1, 0);
    am_psupoin_(np + 1, np, nedge, int(nbrs.size()), ntot, Cols<const int>(ledge.data(), 2), Vec1<int>(offsets.data()),
                Vec1<int>(nbrs.data()), Vec1<int>(work.data()), ierr);
  }
};

}  // namespace

TEST(FindBkFullSrf, TheTracedLoopLocatesEveryPointAndShowsEachWalk) {
  GridFront g(1);
  const int np = g.m.np;
  Result res(np);
  // Equal values in conn place the points in a single component, and source starts at 0.
  std::vector<int> copy(static_cast<std::size_t>(np)), conn(static_cast<std::size_t>(np), 1), source(static_cast<std::size_t>(np), 0);
  const double box[6] = {0, 2, 0, 2, 0, 0};
  testing::internal::CaptureStdout();
  am_findbkfullsrfsearch_(1, g.m, g.back.view(), g.back.stamps(), g.back.counter, Vec1<const int>(g.offsets.data()),
                          Vec1<const int>(g.nbrs.data()), Vec1<int>(source.data()), box, Vec1<const int>(conn.data()),
                          res.r, Vec1<int>(copy.data()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(capture::count_of(out, "  after germs "), 1) << out;
  // One traced walk per point the flood reached, each with its boundary-point row.
  EXPECT_EQ(capture::count_of(out, " surloc0 "), np - 1) << out;
  EXPECT_EQ(capture::count_of(out, " bconi "), np - 1) << out;
  for (int v = 1; v <= np; ++v) {
    EXPECT_GT(res.seeds[std::size_t(v - 1)], 0) << v;
    EXPECT_EQ(copy[std::size_t(v - 1)], res.seeds[std::size_t(v - 1)]) << v;
    EXPECT_LE(res.dist[std::size_t(v - 1)], 1e-10) << v;
  }
}

TEST(FindBkFullSrf, APointOnATriangleOfAnotherSurfaceWritesTheDebugMesh) {
  // Comes first because the debug mesh is later looked up by a relative name.
  readers::InDir dir("findbkfull_germ");
  ASSERT_TRUE(dir.ok());
  GridFront g(7);  // the back grid has reference 1 only
  Result res(g.m.np);
  std::vector<int> copy(static_cast<std::size_t>(g.m.np));
  int ierr = 1;
  testing::internal::CaptureStdout();
  am_findbkfullsrf_(0, g.m, g.back.view(), g.back.stamps(), g.back.counter, res.r, Vec1<int>(copy.data()), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  // A mismatch of surface references is reported for each point, yet the call still ends with code
  // 0.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(capture::count_of(out, " invalid topo ! "), g.m.np) << out;
  EXPECT_TRUE(std::filesystem::exists("germ.meshb"));
}
