// The interface edge scan of the layer optimisation, the edge lookup in a small face table, and the
// optimisation of a one-layer interface.
#include "kernel/layers/am_optbllay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "blmesh.hpp"
#include "blwall.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/layers/am_norinsteiner.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Two interface faces (1, 2, 3) and (2, 4, 3) across edge (2, 3), unit metrics; edge lengths
// |12| = 2.0, |13| = 0.5, |23| = |34| = sqrt(4.25), |24| = 1.
struct Itf {
  std::vector<double> coord = {0, 0, 0, 2, 0, 0, 0, 0.5, 0, 2, 1, 0};
  std::vector<double> met = std::vector<double>(24, 0.0);
  std::vector<int> faces = {1, 2, 3, 0, 2, 4, 3, 0};
  // Edge k lies opposite vertex k, and slot k of each row of four names the face across it. 0
  // means no neighbour, so of the six edge slots only the two of the shared edge are filled.
  std::vector<int> voi = {2, 0, 0, 0, 0, 1, 0, 0};  // face 1 edge 1 (2,3) ~ face 2 edge 2 (3,2)
  std::vector<int> ref = {1, 1};
  Itf() {
    // A metric is six numbers, the upper triangle of a symmetric matrix by rows, so the diagonal
    // sits at offsets 0, 3 and 5. With ones there, metric lengths equal Euclidean lengths.
    for (int p = 0; p < 4; ++p) met[6 * std::size_t(p)] = met[6 * std::size_t(p) + 3] = met[6 * std::size_t(p) + 5] = 1;
  }
};

// What one scan returns. A listed edge takes two integers, its face and its local edge number, and
// one length, so these lists hold ten edges each and scan() must not be given a medge above 10.
struct Scan {
  int nelon = 0, nesho = 0, ntaken = 0, iover = 0, istat[4] = {};
  double rstat[4] = {};
  std::vector<int> lelon = std::vector<int>(20, 0), lesho = std::vector<int>(20, 0);
  std::vector<double> dlelon = std::vector<double>(10, 0.0), dlesho = std::vector<double>(10, 0.0);
  std::string out;
};

Scan scan(const Itf& s, int medge) {
  Scan r;
  r.out = capture::output_of([&] {
    bllonedgfr_(Cols<const double>(s.coord.data(), 3), Cols<const double>(s.met.data(), 6), 2,
                Cols<const int>(s.faces.data(), 4), Cols<const int>(s.voi.data(), 4), Vec1<const int>(s.ref.data()),
                kBlLongEdge, kBlShortEdge, medge, r.nelon, r.lelon.data(), r.dlelon.data(), r.nesho, r.lesho.data(),
                r.dlesho.data(), r.istat, r.rstat, r.ntaken, r.iover);
  });
  return r;
}

}  // namespace

TEST(InterfaceScan, ThresholdsAreInclusiveAndSharedEdgesTakenOnce) {
  Itf s;
  const Scan r = scan(s, 10);
  // Two faces have six edge slots and (2, 3) fills two of them, which leaves five.
  EXPECT_EQ(r.ntaken, 5);  // the shared edge once
  EXPECT_EQ(r.iover, 0);
  // long: (2,3), then (1,2) of exactly 2.0, then (4,3); short: (3,1) of exactly 0.5
  ASSERT_EQ(r.nelon, 3);
  // Entries 2 and 3 describe the second long edge: face 1, local edge 3, the one opposite vertex
  // 3, that is (1, 2).
  EXPECT_EQ(r.lelon[2], 1);
  EXPECT_EQ(r.lelon[3], 3);
  EXPECT_DOUBLE_EQ(r.dlelon[1], 2.0);
  ASSERT_EQ(r.nesho, 1);
  EXPECT_EQ(r.lesho[0], 1);
  EXPECT_EQ(r.lesho[1], 2);
  EXPECT_DOUBLE_EQ(r.dlesho[0], 0.5);
  // The five edges split into three long, one short and one between the thresholds; that last one
  // is what istat[3] counts.
  EXPECT_EQ(r.istat[0], 5);
  EXPECT_EQ(r.istat[3], 1);  // (2,4) of length 1
  EXPECT_DOUBLE_EQ(r.rstat[1], 0.5);

  // reference -1 on both sides: the shared edge is taken from each face
  s.ref = {-1, -1};
  EXPECT_EQ(scan(s, 10).ntaken, 6);
}

TEST(InterfaceScan, AFullListEndsTheScanAndDegenerateEdgesAreShort) {
  Itf s;
  const Scan r = scan(s, 1);  // lwork 7 gives medge 1
  // Three edges qualify as long but the list has one slot, so the count stays at 1 and iover tells
  // the caller that the scan is incomplete.
  EXPECT_EQ(r.iover, 1);
  EXPECT_EQ(r.nelon, 1);
  EXPECT_TRUE(capture::has(r.out, "  ## ERROR: LONEDGFR: INCREASE MEDGE ")) << r.out;

  // Face (2, 4, 3) now has no area and its edge (4, 3) has length 0. The scan warns about the face
  // but still has to list the edge as short.
  s.coord[9] = 0, s.coord[10] = 0.5;  // point 4 onto point 3
  const Scan d = scan(s, 10);
  EXPECT_TRUE(capture::has(d.out, "  ## WARNING: LONEDGFR: INVALID TRIANGLES ")) << d.out;
  bool zero = false;
  for (int k = 0; k < d.nesho; ++k) zero = zero || d.dlesho[std::size_t(k)] == 0.0;
  EXPECT_TRUE(zero);
}

TEST(InterfaceScan, EdgeLookupInAFaceTable) {
  const std::vector<int> faces = {1, 2, 3, 0, 2, 4, 3, 0};
  const Cols<const int> f(faces.data(), 4);
  // Each row is a vertex pair and a face number. The pair matches in either order and the local
  // edge follows from the face: (2, 1) finds the first row, face 1, where (1, 2) is edge 3.
  const int tab[4][3] = {{1, 2, 1}, {4, 3, 2}, {5, 6, 0}, {7, 8, 9}};
  int iedge = -1;
  EXPECT_EQ(fndvoifromedge_(2, 1, f, tab, iedge), 1);
  EXPECT_EQ(iedge, 3);
  EXPECT_EQ(fndvoifromedge_(3, 4, f, tab, iedge), 2);
  EXPECT_EQ(iedge, 1);
  // A return of 0 has two causes: a row that carries face 0, as here, or a pair in no row, as in
  // the (1, 4) call below, where a message is expected too.
  EXPECT_EQ(fndvoifromedge_(6, 5, f, tab, iedge), 0);
  EXPECT_EQ(iedge, 0);
  std::string out = capture::output_of([&] { EXPECT_EQ(fndvoifromedge_(1, 4, f, tab, iedge), 0); });
  EXPECT_TRUE(capture::has(out, " ##### unfound !!!!")) << out;
}

namespace {

// The one-normal wall with room for 64 more points and 4096 interface slots.
struct OneLayer : blmesh::OneNormalWall {
  explicit OneLayer(double above) : OneNormalWall(above, 64, 4096) {}
};

// Grows the layer from the centre of the wall, then gives every point the isotropic size h.
void grow_layer(OneLayer& w, double h) {
  int ierr = -1;
  capture::output_of([&] { insnormal_(w.c, 1, w.centre, 28, ierr); });
  // A failed ASSERT leaves only this helper, not the test that called it, and it needs a function
  // returning void.
  ASSERT_EQ(ierr, 0);
  // The loop runs to npmax, not npoin, so that slots still free for later points hold a valid
  // metric as well. With h = 0.2 the diagonal is 25 and an edge of length 1 measures 5.
  for (int p = 0; p < w.m.npmax; ++p) {
    double* q = w.m.usrmet1 + 6 * std::size_t(p);
    std::fill(q, q + 6, 0.0);
    q[0] = q[3] = q[5] = 1.0 / (h * h);
  }
}

// The mesh is valid and holds the cube; the interface faces are consistent.
void expect_valid(OneLayer& w) {
  EXPECT_NEAR(w.volume(), 1.0, 1e-12);
  const BlItfMesh view = itfmesh_(w.m, Vec1<const int>(w.coltyp.data() + 1));
  for (int f = 1; f <= w.t.nfabo; ++f) {
    // Starting from -1 makes a check that never sets ierr fail the comparison with 0.
    int ierr = -1;
    chkitffa_("test", view, w.c.itf, f, ierr);
    EXPECT_EQ(ierr, 0) << f;
    // A face whose first vertex is not positive has no neighbours to compare, so it gets only the
    // check above.
    if (w.t.bfabo.c(4)(1, f) <= 0) continue;
    chkfavoi_(Cols<const int>(w.c.itf.bfabo), Cols<const int>(w.c.itf.levoi), Vec1<const int>(w.c.itf.fabref), f, ierr);
    EXPECT_EQ(ierr, 0) << f;
  }
}

std::string optimise(OneLayer& w) {
  // Room for three edges per face and three spare. Per edge the long and the short list need two
  // integers and one length each, hence 4 * medge integers and 2 * medge reals. The size follows
  // the present nfabo, so each call allocates anew.
  const int medge = 3 * w.t.nfabo + 3;
  std::vector<int> iwork(4 * std::size_t(medge), 0);
  std::vector<double> dwork(2 * std::size_t(medge), 0.0);
  return capture::output_of([&] { am_optbllay_(w.c, nullptr, nullptr, 4 * medge, iwork.data(), dwork.data()); });
}

}  // namespace

TEST(LayerOptimisation, SmallSizesSplitTheInterfaceAndKeepTheMeshValid) {
  readers::InDir dir("layer_optimisation_split");
  OneLayer w(0.1);
  grow_layer(w, 0.2);
  // Counted after the growth, so that only points added by the optimisation can satisfy the
  // comparison below.
  const int npoin0 = w.m.npoin;
  const std::string out = optimise(w);
  EXPECT_TRUE(capture::has(out, " points inserted. in BL    ")) << out;
  EXPECT_TRUE(capture::has(out, " faces swapped    in BL    ")) << out;
  EXPECT_TRUE(capture::has(out, " points removed   in BL    ")) << out;
  EXPECT_GT(w.m.npoin, npoin0) << out;
  expect_valid(w);
  EXPECT_TRUE(std::filesystem::exists("opt_intsurf_ini.meshb"));
  EXPECT_TRUE(std::filesystem::exists("smoo_2.meshb"));
}

TEST(LayerOptimisation, LargeSizesCollapseAndDumpEachAttemptOnlyWhenVerbose) {
  // split first under small sizes (new interior points in the layer), then collapse under large ones
  for (const int verbosity : {1, 3, 4}) {
    SCOPED_TRACE(verbosity);
    // The dumps have fixed relative names, so each verbosity gets a directory of its own; a dump
    // left by another run would spoil the existence checks.
    readers::InDir dir("layer_optimisation_collapse_" + std::to_string(verbosity));
    OneLayer w(0.1);
    at(Vec1<int>(w.m.iopt), Iopt::verbosity) = verbosity;
    grow_layer(w, 0.2);
    optimise(w);
    // Size 5 in each direction: an edge of length 1 now measures 0.2, well under the 0.5 that the
    // scan test lists as short. The off-diagonal terms are still 0 from grow_layer.
    for (int p = 0; p < w.m.npmax; ++p) {
      double* q = w.m.usrmet1 + 6 * std::size_t(p);
      q[0] = q[3] = q[5] = 1.0 / 25.0;
    }
    const std::string out = optimise(w);
    expect_valid(w);
    // every attempt is traced from verbosity 4 on, and dumped from verbosity 3 on
    EXPECT_EQ(capture::has(out, " adap-bl remove edge "), verbosity >= 4) << out;
    EXPECT_EQ(capture::has(out, " **** insblcavity (collapse) ipins "), verbosity >= 4) << out;
    // The log above covers the second optimisation only, while these files may come from any step
    // run in this directory.
    EXPECT_EQ(std::filesystem::exists("intsurf-initial.meshb"), verbosity >= 3);
    EXPECT_EQ(std::filesystem::exists("cavity-initial.meshb"), verbosity >= 3);
  }
}

TEST(CavityFromItsOwnVertex, TheBallOfTheCentreComesBackValidAndACavityWithoutInnerVertexIsRefused) {
  OneLayer w(0.1);
  const int centre = fixtures::patch::PatchMesh::node(2, 1, 1, 1);
  CavLists& cav = w.c.lists;
  cav.nesup = 0;
  // Collects the ball of the centre, every tetrahedron with that vertex, as the cavity to be
  // rebuilt from a vertex it already contains.
  for (int e = 1; e <= w.m.nelem; ++e)
    for (int k = 0; k < 4; ++k)
      if (w.m.intmat[4 * std::size_t(e - 1) + std::size_t(k)] == centre) cav.elsup[cav.nesup++] = e;
  ASSERT_GT(cav.nesup, 0);
  int ierr = -1;
  capture::output_of([&] { am_norinsteiner0_(w.c, cav, ierr); });
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(w.volume(), 1.0, 1e-12);
  // one tetrahedron of the corner: all its vertices on the boundary
  for (int e = 1; e <= w.m.nelem; ++e)
    if (w.m.intmat[4 * std::size_t(e - 1)] > 0) {
      // A vertex with lpoib 0 is not on the boundary. The first live tetrahedron without such a
      // vertex becomes the whole cavity.
      bool inner = false;
      for (int k = 0; k < 4; ++k) inner = inner || w.m.lpoib[w.m.intmat[4 * std::size_t(e - 1) + std::size_t(k)] - 1] == 0;
      if (inner) continue;
      cav.elsup[0] = e, cav.nesup = 1;
      break;
    }
  // Also catches a search that found nothing, since nesup is set to 1 only on a match.
  ASSERT_EQ(cav.nesup, 1);
  capture::output_of([&] { am_norinsteiner0_(w.c, cav, ierr); });
  // The refusal is reported through ierr and, as the volume shows, the cavity has not been
  // emptied.
  EXPECT_EQ(ierr, 1);
  EXPECT_NEAR(w.volume(), 1.0, 1e-12);
}
