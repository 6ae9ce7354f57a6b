// The insertion of a layer: germs, chains, the face patch of a point, the outer point, the
// boundary-layer cavity and the insertion passes.
#include "kernel/layers/am_insmulti.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <type_traits>
#include <vector>

#include "blmesh.hpp"
#include "blwall.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// A flat interface of four triangles around point 5 (the centre of the square 1..4), 6 the apex.
struct Square {
  std::vector<int> tris = {5, 1, 2, 0, 5, 2, 3, 0, 5, 3, 4, 0, 5, 4, 1, 0};
  // neighbours across edges 1..3 (edge k opposite vertex k): the outer edges are open
  std::vector<int> neigh = {0, 2, 4, 0, 0, 3, 1, 0, 0, 4, 2, 0, 0, 1, 3, 0};
  std::vector<int> germ = {1, 1, 2, 3, 1, 0};
  std::vector<int> fstamp = std::vector<int>(8, 0);
  StampCounter counter;
};

}  // namespace

TEST(LayerInsertion, GermsOfTheFaceAndAfterAnInsertion) {
  // tetrahedron 1 (1, 2, 3, 4) owns wall triangle 1; tetrahedron 2 lies across its face 4; 3 is deleted
  const std::vector<int> bface = {1, 2, 3, 1, 0, 0, 0, 0};
  std::vector<int> intmat = {1, 2, 3, 4, 1, 2, 3, 5, -1, 0, 0, 0};
  const std::vector<int> esuel = {0, 0, 0, 2, -1, 0, 0, 1, 0, 0, 0, 0};
  const Cols<const int> bf(bface.data(), 4), tm(intmat.data(), 4), vs(esuel.data(), 4);
  int ierr = -1;
  EXPECT_EQ(fabogerm_(bf, tm, vs, -1, 0, ierr), 1);  // a wall face: the owner of its triangle
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(fabogerm_(bf, tm, vs, 1, 4, ierr), 2);
  const auto [o1, c1] = capture::captured([&] { EXPECT_EQ(fabogerm_(bf, tm, vs, 2, 1, ierr), 0); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(o1, "  ## ERROR: FABOGERM: INVALID GERM (2)  ")) << o1;
  const std::vector<int> across_dead = {0, 0, 0, 3};
  const auto [o2, c2] = capture::captured(
      [&] { EXPECT_EQ(fabogerm_(bf, tm, Cols<const int>(across_dead.data(), 4), 1, 4, ierr), 0); });
  EXPECT_TRUE(capture::has(o2, "INVALID GERM (3)")) << o2;
  const auto [o3, c3] = capture::captured([&] { EXPECT_EQ(fabogerm_(bf, tm, vs, -2, 0, ierr), 0); });
  EXPECT_TRUE(capture::has(o3, "INVALID GERM (1)")) << o3;

  // the germs of the new elements: the highest number wins, the others keep theirs
  std::vector<int> base = {7, 7, 7, 7, 7, 7}, fbase = {9, 9, 9, 9, 9}, fwork = {5, 5};
  const std::vector<int> lpoib = {1, 2, 3, 0, 0, 4};
  blupdatebase_(0, 3, 0, 2, tm, bf, Vec1<int>(fwork.data()), Vec1<const int>(lpoib.data()), Vec1<int>(base.data()),
                Vec1<int>(fbase.data()));
  EXPECT_EQ(base, (std::vector<int>{2, 2, 2, 1, 2, 7}));
  EXPECT_EQ(fbase, (std::vector<int>{1, 1, 1, 9, 9}));
  EXPECT_EQ(fwork, (std::vector<int>{0, 0}));
  const std::vector<int> before = base;
  blupdatebase_(3, 3, 2, 2, tm, bf, Vec1<int>(fwork.data()), Vec1<const int>(lpoib.data()), Vec1<int>(base.data()),
                Vec1<int>(fbase.data()));
  EXPECT_EQ(base, before);
}

TEST(LayerInsertion, ChainsOuterPointAndSwitchedOffNormals) {
  // normals 1 -> 2 -> 3 form one chain, 4 is alone
  std::vector<int> lnor(6 * 4, 0);
  Cols<int> ln(lnor.data(), 6);
  ln(5, 1) = 2, ln(4, 2) = 1, ln(5, 2) = 3, ln(4, 3) = 2;
  for (int n = 1; n <= 4; ++n) ln(6, n) = 10 + n;
  int np = 0, pts[4], nors[4], ierr = -1;
  findnorpoin_(6, 4, ln, 1, 4, np, pts, nors, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(np, 3);
  EXPECT_EQ(pts[2], 13);
  EXPECT_EQ(nors[1], 2);
  findnorpoin_(6, 4, ln, 4, 4, np, pts, nors, ierr);
  EXPECT_EQ(np, 1);
  const auto [out, code] = capture::captured([&] { findnorpoin_(6, 4, ln, 2, 4, np, pts, nors, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(out, "  IS NOT THE HEAD OF THE LIST ! ")) << out;
  EXPECT_EQ(capture::fatal_code([&] { findnorpoin_(6, 4, ln, 1, 2, np, pts, nors, ierr); }), 13);

  // the outer point: 1.2 times the step, the metric and, for a boundary point, its record
  std::vector<double> x = {0, 0, 0, 0, 0, 1, 0, 0, 0}, met(18, 0.0), bconr(10, 0.0);
  for (int k = 0; k < 6; ++k) met[6 + k] = 1 + k;
  bconr[4] = 0.5;
  std::vector<int> lpoib = {0, 1, 0}, lpoin(3, 0), a(3, 7), bconi = {2, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0}, fbase = {3, 3};
  int npoin = 2, nboun = 1;
  blclone_(3, 2, npoin, nboun, 1, 2, Cols<double>(x.data(), 3), Vec1<int>(lpoib.data()), Vec1<int>(lpoin.data()),
           Cols<int>(bconi.data(), 6), Cols<double>(bconr.data(), 5), Vec1<int>(a.data()), Vec1<int>(a.data()),
           Vec1<int>(a.data()), Vec1<int>(fbase.data()), Cols<double>(met.data(), 6), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(npoin, 3);
  EXPECT_DOUBLE_EQ(x[8], 1.2);
  EXPECT_EQ(met[12 + 5], 6.0);
  EXPECT_EQ(lpoib[2], 2);
  EXPECT_EQ(bconi[6], 3);
  EXPECT_EQ(bconi[7], 4);
  EXPECT_EQ(bconr[9], 0.5);
  EXPECT_EQ(fbase[1], 0);
  blclone_(3, 2, npoin, nboun, 1, 2, Cols<double>(x.data(), 3), Vec1<int>(lpoib.data()), Vec1<int>(lpoin.data()),
           Cols<int>(bconi.data(), 6), Cols<double>(bconr.data(), 5), Vec1<int>(a.data()), Vec1<int>(a.data()),
           Vec1<int>(a.data()), Vec1<int>(fbase.data()), Cols<double>(met.data(), 6), ierr);
  EXPECT_EQ(ierr, 1);  // no room: nothing changes
  EXPECT_EQ(npoin, 3);

  int ifail = 0;
  const std::string reval = capture::output_of([&] { revalnor_(513, ifail); });
  EXPECT_EQ(ifail, 1);
  EXPECT_TRUE(reval.empty());
  EXPECT_TRUE(capture::has(capture::output_of([&] { revalnor_(3, ifail); }), "reval normal deactivated"));
}

TEST(LayerInsertion, FacePatchOfAPoint) {
  msh m;
  int ierr = 0;
  Square s;
  const Cols<const int> tr(s.tris.data(), 4), nb(s.neigh.data(), 4);
  const int pts[1] = {5}, nors[2] = {1, 1};
  int nlist = 0, list[8], nedge = 0, edges[3 * 16];
  findfalist_(m, tr, nb, s.counter, Vec1<int>(s.fstamp.data()), Vec1<const int>(s.germ.data()), 1, pts, nors, 8, nlist,
              list, 16, nedge, edges, 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nlist, 4);  // the ball
  // the four inner edges once each (from the larger face) and no open edge: none touches 5
  EXPECT_EQ(nedge, 4);
  for (int e = 0; e < nedge; ++e) EXPECT_EQ(edges[3 * e + 1], 5) << e;
  // a point on the open border: its open edges join the list
  const int corner[1] = {1};
  findfalist_(m, tr, nb, s.counter, Vec1<int>(s.fstamp.data()), Vec1<const int>(s.germ.data()), 1, corner, nors, 8,
              nlist, list, 16, nedge, edges, 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nlist, 2);
  EXPECT_EQ(nedge, 3);  // (1, 5) inside, (1, 2) and (1, 4) open
  // two points whose balls do not touch through an edge: a disconnected list, code 10
  std::vector<int> cut = s.neigh;
  for (int& v : cut) v = 0;
  const int two[2] = {2, 4};
  std::vector<int> germ = {1, 1, 2, 3, 1, 0};
  findfalist_(m, tr, Cols<const int>(cut.data(), 4), s.counter, Vec1<int>(s.fstamp.data()),
              Vec1<const int>(germ.data()), 2, two, nors, 8, nlist, list, 16, nedge, edges, 0, ierr);
  EXPECT_EQ(ierr, 10);
  // a full edge list ends the run
  EXPECT_EQ(capture::fatal_code([&] {
              findfalist_(m, tr, nb, s.counter, Vec1<int>(s.fstamp.data()), Vec1<const int>(s.germ.data()), 1, pts,
                          nors, 8, nlist, list, 2, nedge, edges, 0, ierr);
            }),
            13);
}

namespace {

// A cube of 2^3 cells (one colour, type 1) with an empty interface; colour 2 is the layer's.
struct Cube {
  msh m;
  BlTables t;
  std::vector<int> coltyp = {0, 1, 2}, iblref = std::vector<int>(7, 0);
  BlInsCtx c;
  explicit Cube(int extra = 4) {
    blmesh::fill(m, fixtures::patch::structured_cube(2), 6, 1, extra);
    m.nemax = 4 * m.nelem, m.nfamax = 4 * m.nface, m.nbpmax = m.nbpoi + extra;
    auto grow = [](int*& p, std::size_t n) {
      p = static_cast<int*>(std::realloc(p, n * sizeof(int)));
      return p;
    };
    grow(m.intmat, 4 * std::size_t(m.nemax)), grow(m.esuel, 4 * std::size_t(m.nemax)), grow(m.coltet, std::size_t(m.nemax));
    grow(m.bface, 4 * std::size_t(m.nfamax)), grow(m.fsufa, 4 * std::size_t(m.nfamax)), grow(m.lfasu, std::size_t(m.nfamax));
    for (int e = 0; e < m.nelem; ++e) m.coltet[e] = 1;
    t.allocate(64, m.npmax, m.nfamax);
    make_insctx_(c, m, t, Vec1<const int>(coltyp.data() + 1), Vec1<const int>(iblref.data() + 1), 2, 1);
  }
};

}  // namespace

TEST(LayerInsertion, CavityChecksTheFacesItTouchedWhateverTheOutcome) {
  Cube q;
  // one interface face on the wall triangle 1, linked to nothing
  const Cols<int> bf = q.t.bfabo.c(4);
  for (int k = 1; k <= 3; ++k) bf(k, 1) = q.m.bface[k - 1];
  bf(4, 1) = -1;
  q.t.nfabo = 1;
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(500, iopt, ropt);
  CavLists cav = q.c.lists;
  cav.nesup = 0, cav.nfsup = 0;  // an empty cavity: the operator refuses
  const int patch[1] = {1};
  int ierro = 0;
  const auto [out, code] = capture::captured(
      [&] { insblcavity_(q.c, iopt, ropt, 2, 1, cav, 1, patch, 0, nullptr, 0, ierro); });
  EXPECT_EQ(code, -1) << out;
  EXPECT_NE(ierro, 0);
  EXPECT_EQ(cav.nfsup, 0);

  readers::InDir dir("layer_cavity_check");
  bf(4, 1) = 0;  // a face without its tetrahedron
  // left alone by a call that does not touch it
  const auto [o1, c1] = capture::captured(
      [&] { insblcavity_(q.c, iopt, ropt, 2, 1, cav, 0, nullptr, 0, nullptr, 0, ierro); });
  EXPECT_EQ(c1, -1) << o1;
  // in the patch of the call: the check stops the run
  const auto [o2, c2] = capture::captured(
      [&] { insblcavity_(q.c, iopt, ropt, 2, 1, cav, 1, patch, 0, nullptr, 0, ierro); });
  EXPECT_EQ(c2, 13);
  EXPECT_TRUE(capture::has(o2, "  ## ERROR CATCHED BY CHKITF (BLOCKING) insblcavity")) << o2;
}

TEST(LayerInsertion, PassesOverListsEmptyOrAlreadyIn) {
  readers::InDir dir("layer_insertion_passes");
  Cube q;
  std::vector<int> iopt(501, 0);
  const auto [o1, c1] = capture::captured([&] { am_insmulti_(q.c, Vec1<const int>(iopt.data()), nullptr, 0, nullptr); });
  EXPECT_TRUE(o1.empty()) << o1;
  EXPECT_FALSE(std::filesystem::exists("smoo.meshb"));

  // one normal whose point is already in the mesh: one pass, nothing inserted or refused
  const Cols<int> ln = q.t.lnor.c(lnorw::size);
  ln(lnorw::base, 1) = 1, ln(lnorw::point, 1) = 2;
  q.t.nlnor = 1;
  const int list[1] = {1};
  const auto [o2, c2] = capture::captured([&] { am_insmulti_(q.c, Vec1<const int>(iopt.data()), nullptr, 1, list); });
  EXPECT_EQ(c2, -1) << o2;
  EXPECT_EQ(capture::count_of(o2, " inserted "), 1) << o2;
  EXPECT_TRUE(capture::has(o2, "           0 inserted            0 rejected ")) << o2;
  EXPECT_TRUE(std::filesystem::exists("smoo.meshb"));
  EXPECT_TRUE(std::filesystem::exists("intsurf.meshb"));
  EXPECT_TRUE(std::filesystem::exists("intsurf.solb"));
}

namespace {

// The one-normal wall with room for 8 more points and 256 interface slots.
struct Wall : blmesh::OneNormalWall {
  explicit Wall(double above) : OneNormalWall(above, 8, 256) {}
  int insert(int npoi1) {
    int ierr = -1;
    const auto [out, code] = capture::captured([&] { insnormal_(c, 1, centre, npoi1, ierr); });
    last = out;
    return code == -1 ? ierr : 100000 + code;
  }
  std::string last;
};

}  // namespace

TEST(LayerInsertion, OneNormalGrowsTheLayerOverItsPatch) {
  Wall w(0.1);
  const int nelem0 = w.m.nelem;
  ASSERT_EQ(w.insert(28), 0) << w.last;
  EXPECT_NEAR(w.volume(), 1.0, 1e-12);
  int layer = 0;
  for (int e = nelem0 + 1; e <= w.m.nelem; ++e)
    if (w.m.intmat[4 * std::size_t(e - 1)] > 0 && w.m.coltet[e - 1] == 2) ++layer;
  EXPECT_GE(layer, 4);  // at least one tetrahedron on each face of the ball of the centre
  for (int e = 1; e <= w.m.nelem; ++e) {  // neighbours point back
    const int* q = w.m.intmat + 4 * std::size_t(e - 1);
    if (q[0] <= 0) continue;
    for (int k = 0; k < 4; ++k) {
      const int g = w.m.esuel[4 * std::size_t(e - 1) + std::size_t(k)];
      if (g <= 0) continue;
      int back = 0;
      for (int j = 0; j < 4; ++j) back += w.m.esuel[4 * std::size_t(g - 1) + std::size_t(j)] == e;
      EXPECT_EQ(back, 1) << e << " " << g;
    }
  }
  const BlItfMesh view = itfmesh_(w.m, Vec1<const int>(w.coltyp.data() + 1));
  int live = 0;
  for (int f = 1; f <= w.t.nfabo; ++f) {
    int ierr = -1;
    chkitffa_("test", view, w.c.itf, f, ierr);
    EXPECT_EQ(ierr, 0) << f;
    if (w.t.bfabo.c(4)(1, f) > 0) {
      ++live;
      for (int k = 1; k <= 3; ++k) EXPECT_NE(w.t.bfabo.c(4)(k, f), w.centre);  // the interface left the wall there
    }
  }
  EXPECT_GT(live, 0);
}

TEST(LayerInsertion, OneNormalRefusalsAndStops) {
  {  // a point behind the wall: 2000, the mesh unchanged
    Wall w(-0.1);
    const std::vector<int> tets(w.m.intmat, w.m.intmat + 4 * w.m.nelem);
    const int nelem = w.m.nelem, npoin = w.m.npoin, nfabo = w.t.nfabo;
    EXPECT_EQ(w.insert(28), 2000) << w.last;
    EXPECT_EQ(w.m.nelem, nelem);
    EXPECT_EQ(w.m.npoin, npoin);
    EXPECT_EQ(w.t.nfabo, nfabo);
    EXPECT_EQ(std::vector<int>(w.m.intmat, w.m.intmat + 4 * w.m.nelem), tets);
  }
  {  // a point a hair below the top of the first cells: with the faces of its cavity's top it would
     // make flat tetrahedra, refused before the operator runs, the mesh unchanged
    Wall w(0.5 - 1e-14);
    const std::vector<int> tets(w.m.intmat, w.m.intmat + 4 * w.m.nelem);
    const int nelem = w.m.nelem, npoin = w.m.npoin, nfabo = w.t.nfabo;
    EXPECT_EQ(w.insert(28), kInsFlatCavity) << w.last;
    EXPECT_EQ(w.m.nelem, nelem);
    EXPECT_EQ(w.m.npoin, npoin);
    EXPECT_EQ(w.t.nfabo, nfabo);
    EXPECT_EQ(std::vector<int>(w.m.intmat, w.m.intmat + 4 * w.m.nelem), tets);
  }
  {  // a point beyond the far side: the operator refuses it and its outer point, the count is kept
    Wall w(1.5);
    const int npoin = w.m.npoin, nelem = w.m.nelem;
    const int code = w.insert(28);
    EXPECT_GT(code, 2000) << w.last;
    EXPECT_LT(code, 100000) << w.last;
    EXPECT_TRUE(capture::has(w.last, " insmetgen refused the cavity ")) << w.last;
    EXPECT_FALSE(capture::has(w.last, "ERROR")) << w.last;
    EXPECT_EQ(w.m.npoin, npoin);
    EXPECT_EQ(w.m.nelem, nelem);
  }
  {  // the chain of a normal that is not its head
    Wall w(0.1);
    const Cols<int> ln = w.t.lnor.c(lnorw::size);
    ln(lnorw::base, 2) = w.centre, ln(lnorw::prev, 1) = 2, ln(lnorw::next, 2) = 1;
    w.t.nlnor = 2;
    EXPECT_EQ(w.insert(28), 1) << w.last;
  }
  {  // a normal without a point is a plain stop
    Wall w(0.1);
    EXPECT_EQ(w.insert(0), 100000 + 13) << w.last;
    EXPECT_TRUE(capture::has(w.last, "  attention npoi1 ")) << w.last;
  }
}

TEST(LayerInsertion, ReportLineGoesToTheDataFileOnlyWhenOpen) {
  readers::InDir dir("layer_insertion_report");
  for (const bool open : {true, false}) {
    Wall w(0.1);
    std::vector<int> iopt(501, 0);
    at(Vec1<int>(iopt.data()), Iopt::bl_report) = 1;
    std::FILE* data = open ? std::tmpfile() : nullptr;
    const int list[1] = {1};
    const auto [out, code] = capture::captured([&] { am_insmulti_(w.c, Vec1<const int>(iopt.data()), data, 1, list); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_TRUE(capture::has(out, " normal(s) inserted          0 normal(s) rejected ")) << out;
    EXPECT_TRUE(capture::has(out, " min/max layers")) << out;
    EXPECT_EQ(w.t.inscode.v()[28], 0);
    EXPECT_EQ(w.t.iparent.v()[28], w.centre);
    EXPECT_EQ(w.t.laypoi.v()[28], 1);
    if (data) {
      std::rewind(data);
      char line[256] = {};
      ASSERT_NE(std::fgets(line, sizeof line, data), nullptr);
      EXPECT_TRUE(capture::has(line, " min/max layers")) << line;
      std::fclose(data);
    }
  }
}
