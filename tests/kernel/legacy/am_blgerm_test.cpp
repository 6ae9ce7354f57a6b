/*
 * Runs the layer colouring, germ update and germ cavity routines on two small meshes and compares
 * their output arrays, error codes and messages. Prism, a single cut prism, serves the colouring,
 * the removal of coloured tetrahedra and the germ update; GermBox, a structured cube, serves the
 * cavity routines and their mesh dumps. Both fixtures own the arrays as vectors and hand the
 * routines Vec1 and Cols views of them, so results are read straight from the vectors after a
 * call. The routines write into those arrays, so the scenarios build fresh fixtures, and GermBox
 * must fill its germs before a cavity call can start from them.
 */
#include "kernel/legacy/am_blgerm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

using capture::captured;
using capture::has;

// One layer prism over the wall triangle (1, 2, 3) at z = 0 with the points 4, 5, 6 above at z = 1,
// cut into T1 (1, 2, 3, 4), T2 (2, 3, 4, 5), T3 (3, 4, 5, 6); its eight hull triangles are boundary
// triangles (esuel -f), every point a boundary point.
struct Prism {
  fixtures::TetMesh t;
  // Arrays indexed by a point, triangle or tetrahedron number keep an unused slot 0, so base[v] is
  // the value of point v. The exceptions are esuel, with four entries per tetrahedron from index
  // 0, and the lists ball and pos, which also start at index 0.
  std::vector<int> esuel, blprv, blnxt, blcol, coltet, lpoib, base, fbase, fcol, tstamp, mark, ball, pos;
  StampCounter counter;
  BlColour c;
  Prism() {
    const double xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int z = 0; z <= 1; ++z)
      for (const auto& p : xy) t.add_vertex(p[0], p[1], z);
    t.add_tet(1, 2, 3, 4);
    t.add_tet(2, 3, 4, 5);
    t.add_tet(3, 4, 5, 6);
    esuel.assign(4 * 3, 0);
    // Maps a face seen once, as its sorted vertices, to its tetrahedron and local position.
    // Sorting lets two tetrahedra that list the face in different orders find the same key.
    std::map<std::array<int, 3>, std::pair<int, int>> faces;
    for (int e = 1; e <= t.ne; ++e)
      for (int k = 0; k < 4; ++k) {
        // Local face k is the triangle opposite vertex k, hence the three vertices other than k.
        std::array<int, 3> f{};
        for (int q = 0, j = 0; q < 4; ++q)
          if (q != k) f[std::size_t(j++)] = t.intmat[std::size_t(4 * (e - 1) + q)];
        std::sort(f.begin(), f.end());
        auto it = faces.find(f);
        if (it == faces.end()) {
          faces[f] = {e, k};
        } else {
          // The second sight of a face links both tetrahedra to each other. Erasing the key leaves
          // only hull faces in the map: 12 faces less the two shared ones, (2, 3, 4) and (3, 4,
          // 5), each counted twice, gives 8.
          esuel[std::size_t(4 * (e - 1) + k)] = it->second.first;
          esuel[std::size_t(4 * (it->second.first - 1) + it->second.second)] = e;
          faces.erase(it);
        }
      }
    // What is left becomes the boundary. The triangle stores its owner tetrahedron in its fourth
    // entry and the owner's neighbour slot stores minus the triangle number, so either can be
    // reached from the other.
    for (const auto& [f, owner] : faces) {
      const int id = t.add_tri(f[0], f[1], f[2]);
      t.bface[std::size_t(4 * (id - 1) + 3)] = owner.first;
      esuel[std::size_t(4 * (owner.first - 1) + owner.second)] = -id;
    }
    // The two link arrays must mirror each other: blnxt[1] = 4 and blprv[4] = 1. A zero ends the
    // column, so lower points have no previous and upper points no next. The lower points have
    // colour 1, the upper ones 2.
    blprv = {0, 0, 0, 0, 1, 2, 3};
    blnxt = {0, 4, 5, 6, 0, 0, 0};
    blcol = {0, 1, 1, 1, 2, 2, 2};
    coltet.assign(4, 0);
    lpoib = {0, 1, 2, 3, 4, 5, 6};
    base.assign(7, 0);
    fbase.assign(7, 0);
    // The fill value 9 is neither 0 nor a colour used here, so a triangle the update fails to
    // write shows up in the check.
    fcol.assign(std::size_t(t.nf) + 1, 9);
    tstamp.assign(4, 0);
    mark.assign(4, 0);
    ball.assign(16, 0);
    pos.assign(16, 0);
    view();
  }
  // Takes the data pointers anew. Call it after assigning a whole vector, which invalidates
  // pointers into the old contents; writing single elements does not need it.
  void view() {
    c.blprv = Vec1<const int>(blprv.data() + 1);
    c.blnxt = Vec1<const int>(blnxt.data() + 1);
    c.blcol = Vec1<const int>(blcol.data() + 1);
    c.intmat = Cols<const int>(t.intmat.data(), 4);
    c.esuel = Cols<const int>(esuel.data(), 4);
    c.coltet = Vec1<int>(coltet.data() + 1);
  }
  // Finds the local position, 1 to 4, of the upper point 4 in T1, so that the tests need not
  // assume the order in which its vertices are stored. Returns 0 if it is absent.
  int up_of_t1() const {
    for (int k = 1; k <= 4; ++k)
      if (t.intmat[std::size_t(k - 1)] == 4) return k;
    return 0;
  }
  std::vector<int> colours() const { return {coltet[1], coltet[2], coltet[3]}; }
};

TEST(BlGerm, Cases) {
  // colouring from the first tetrahedron, and the cases that colour nothing
  {
    Prism p;
    // The starting tetrahedron T1 is not coloured by this call, only T2 and T3 reached from it.
    blcolortet_(p.c, 1, 1, p.up_of_t1());
    EXPECT_EQ(p.colours(), (std::vector<int>{0, 1, 1}));
  }
  {
    Prism p;
    p.blnxt = {0, 4, 4, 4, 0, 0, 0};  // collapsed onto point 4
    p.view();
    blcolortet_(p.c, 1, 1, p.up_of_t1());
    EXPECT_EQ(p.colours(), (std::vector<int>{0, 0, 0}));
  }
  {
    Prism p;
    p.blcol = {0, 0, 0, 0, 0, 0, 0};  // outside the layer
    p.view();
    blcolortet_(p.c, 1, 1, p.up_of_t1());
    EXPECT_EQ(p.colours(), (std::vector<int>{0, 0, 0}));
  }
  {
    // a candidate of three lower points stops the walk; the second step colours the third
    Prism p;
    // T1 holds all of 1, 2 and 3, so it is refused and t2 keeps its value.
    int t2 = 1;
    blcolortet2_(p.c, t2, 1, 2, 3, 1);
    EXPECT_EQ(t2, 1);
    EXPECT_EQ(p.colours(), (std::vector<int>{0, 0, 0}));
    // T2 has two lower and two upper points and is accepted; the walk goes on to T3, and t2
    // returns the last tetrahedron coloured.
    t2 = 2;
    blcolortet2_(p.c, t2, 1, 2, 3, 1);
    EXPECT_EQ(t2, 3);
    EXPECT_EQ(p.colours(), (std::vector<int>{0, 1, 1}));
  }
  {
    // an upper point of T2 not standing on the lower triangle
    Prism p;
    // Cuts the link between 2 and 5 in both directions. T2 = (2, 3, 4, 5) then has an upper point
    // without a foot in the triangle.
    p.blprv[5] = 0;
    p.blnxt[2] = 0;
    p.view();
    int t2 = 2;
    blcolortet2_(p.c, t2, 1, 2, 3, 1);
    EXPECT_EQ(p.colours(), (std::vector<int>{0, 0, 0}));
  }
  // removal of coloured tetrahedra, one table
  {
    // The expected codes follow from what is left once coloured entries are dropped: nothing gives
    // 1, a set joined through faces gives 0, a split set gives 2. T1 and T2 share a face, but T1
    // and T3 touch only through T2, so they count as apart whether T2 was dropped for its colour
    // or was not in the set.
    struct Case {
      const char* name;
      std::vector<int> colour;  // of T1..T3
      std::vector<int> set;
      int ierr;
    };
    const Case cases[] = {
        {"all coloured", {1, 1, 1}, {1, 2, 3}, 1},
        {"one left", {1, 0, 1}, {1, 2, 3}, 0},
        {"connected", {0, 0, 1}, {1, 2, 3}, 0},
        {"two apart, a coloured one between", {0, 1, 0}, {1, 2, 3}, 2},
        {"two apart", {0, 0, 0}, {1, 3}, 2},
    };
    for (const Case& k : cases) {
      Prism p;
      std::vector<int> drop = {0, k.colour[0], k.colour[1], k.colour[2]};
      std::vector<int> set = k.set;
      int stamp = 7, ierr = -1;
      auto [out, code] = captured([&] {
        remcoltet_(p.c.esuel, stamp, Vec1<int>(p.mark.data() + 1), Vec1<const int>(drop.data() + 1), int(set.size()),
                   Vec1<int>(set.data()), ierr);
      });
      EXPECT_EQ(code, -1) << k.name;
      EXPECT_EQ(ierr, k.ierr) << k.name;
      // One call uses up two stamp values, 7 to 9, on the failing cases as well.
      EXPECT_EQ(stamp, 9) << k.name;
      // Dropped entries are zeroed in place, without compaction. The lookup uses k.set because set
      // has been overwritten.
      for (std::size_t i = 0; i < set.size(); ++i)
        if (drop[std::size_t(k.set[i])] != 0) {
          EXPECT_EQ(set[i], 0) << k.name;
        }
      // For a successful case the text is the common error prefix, which must then be absent, so
      // no error line of either kind may appear.
      const char* line = k.ierr == 1 ? "  ## ERROR: REMCOLTET: NO MORE TETS "
                         : k.ierr == 2 ? "  ## ERROR: REMCOLTET: NOT CONNEX BALL BUILT "
                                       : "## ERROR";
      EXPECT_EQ(has(out, line), k.ierr != 0) << k.name;
    }
  }
  // the germ update after appending the prism, with the colouring of the ball of point 1
  {
    Prism p;
    int nball = 0;
    // The pairs 0, 3 and 0, nf make the whole prism the appended part, so all six points must
    // receive germs although base and fbase start at zero.
    updatebase_(p.c, 1, 0, 0, 3, 0, p.t.nf, 1, Vec1<const int>(p.lpoib.data() + 1), Vec1<int>(p.base.data() + 1),
                Vec1<int>(p.fbase.data() + 1), Cols<const int>(p.t.bface.data(), 4), Vec1<int>(p.fcol.data() + 1),
                Vec1<int>(p.tstamp.data() + 1), p.counter, 16, nball, Vec1<int>(p.ball.data()),
                Vec1<int>(p.pos.data()));
    for (int v = 1; v <= 6; ++v) {
      const int g = p.base[std::size_t(v)];
      // Stops the test before a zero germ would index in front of the array. The check asks only
      // that the germ holds the point, since several tetrahedra may qualify.
      ASSERT_GE(g, 1);
      const int* tv = &p.t.intmat[std::size_t(4 * (g - 1))];
      EXPECT_TRUE(std::find(tv, tv + 4, v) != tv + 4) << v;
      const int f = p.fbase[std::size_t(v)];
      ASSERT_GE(f, 1);
      const int* fv = &p.t.bface[std::size_t(4 * (f - 1))];
      EXPECT_TRUE(std::find(fv, fv + 3, v) != fv + 3) << v;
    }
    EXPECT_EQ(p.colours(), (std::vector<int>{1, 1, 1}));
    // Triangles take the colour of their owner only if it lies in the ball. Point 1 belongs to T1
    // alone, so the three hull triangles of T1 get 1 and the five of T2 and T3 get 0, although
    // those tetrahedra are coloured too.
    for (int f = 1; f <= p.t.nf; ++f) {
      const int owner = p.t.bface[std::size_t(4 * (f - 1) + 3)];
      bool in_ball = false;
      for (int j = 0; j < nball; ++j) in_ball |= p.ball[std::size_t(j)] == owner;
      EXPECT_EQ(p.fcol[std::size_t(f)], in_ball ? p.coltet[std::size_t(owner)] : 0) << f;
    }
  }
  {
    // a new triangle with a point off the boundary stops the run
    Prism p;
    // Point 6 is a vertex of hull triangles of T3, so the update is bound to meet it.
    p.lpoib[6] = 0;
    int nball = 0;
    auto [out, code] = captured([&] {
      updatebase_(p.c, 1, 1, 0, 3, 0, p.t.nf, 1, Vec1<const int>(p.lpoib.data() + 1), Vec1<int>(p.base.data() + 1),
                  Vec1<int>(p.fbase.data() + 1), Cols<const int>(p.t.bface.data(), 4), Vec1<int>(p.fcol.data() + 1),
                  Vec1<int>(p.tstamp.data() + 1), p.counter, 16, nball, Vec1<int>(p.ball.data()),
                  Vec1<int>(p.pos.data()));
    });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, "  ## ERROR : UPDATE BASE: WRONG LINK TO BDRY "));
  }
}

// A cube for the germ cavities: the wall z = 0 of colour 1, every tetrahedron uncoloured.
struct GermBox {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> coltet, blcol, lpoin, tmark, fmark, base, fbase, cav, fcav;
  StampCounter counter;
  BlGermMesh m;
  explicit GermBox(int n = 2) : c(cavfix::make_cube(n, 4, 0, 0)) {
    // Point arrays are sized by mpoin, not np, so that a point created by a cavity routine already
    // has its slot.
    coltet.assign(std::size_t(c->ne) + 1, 0);
    blcol.assign(std::size_t(c->mpoin) + 1, 0);
    lpoin.assign(std::size_t(c->mpoin) + 1, 0);
    base.assign(std::size_t(c->mpoin) + 1, 0);
    fbase.assign(std::size_t(c->mpoin) + 1, 0);
    tmark.assign(std::size_t(c->ne) + 1, 0);
    fmark.assign(std::size_t(c->nf) + 1, 0);
    cav.assign(1001, 0);
    fcav.assign(1001, 0);
    // Each point starts as its own representative, and the points with z exactly 0 form the
    // coloured wall.
    for (int v = 1; v <= c->np; ++v) {
      lpoin[std::size_t(v)] = v;
      if (c->coord[std::size_t(3 * (v - 1) + 2)] == 0.0) blcol[std::size_t(v)] = 1;
    }
    setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data() + 1));
    setbasefr_(c->np, c->nf, Cols<const int>(c->bface.data(), 4), Vec1<int>(fbase.data() + 1));
    m.mpoin = c->mpoin, m.npoin = c->np, m.mboun = c->mbpoi, m.nboun = c->nbp;
    m.coord = Cols<double>(c->coord.data(), 3);
    m.intmat = Cols<const int>(c->intmat.data(), 4);
    m.esuel = Cols<const int>(c->esuel.data(), 4);
    m.bface = Cols<const int>(c->bface.data(), 4);
    m.fsufa = Cols<const int>(c->fsufa.data(), 4);
    m.coltet = Vec1<const int>(coltet.data() + 1);
    m.blcol = Vec1<const int>(blcol.data() + 1);
    // The cube's own lpoib has no spare slot 0, unlike lpoin on the next line. Tests therefore
    // read lpoib[v - 1] but lpoin[v].
    m.lpoib = Vec1<int>(c->lpoib.data());
    m.lpoin = Vec1<int>(lpoin.data() + 1);
    m.bconi = Cols<int>(c->bconi.data(), 6);
    m.bconr = Cols<double>(c->bconr.data(), 5);
    m.tmark = Vec1<int>(tmark.data() + 1);
    m.fmark = Vec1<int>(fmark.data() + 1);
    // Points into this object, so a moved GermBox would still refer to the counter of the old one.
    m.counter = &counter;
    m.nelem = c->ne, m.nface = c->nf;
    m.lfasu = Vec1<const int>(c->lfasu.data());
  }
  const double* x(int v) const { return &c->coord[std::size_t(3 * (v - 1))]; }
};

TEST(BlGerm, GermCavities) {
  const double up[3] = {0.0, 0.0, 1.0};
  // a given point moved exactly h along the normal, nothing created
  {
    GermBox g;
    const int ip = g.c->vid(1, 1, 0);
    // The outputs newb and nfcav start at -1, so the zeros expected below prove that the call
    // wrote them.
    int newp = g.c->vid(1, 1, 1), newb = -1, ncav = 0, nfcav = -1;
    const int np0 = g.m.npoin, nb0 = g.m.nboun;
    creablgerm_(g.m, 0, 0, ip, g.fbase[std::size_t(ip)], g.base[std::size_t(ip)], 1, 0.5, up, 1, newp, newb, ncav,
                Vec1<int>(g.cav.data() + 1), nfcav, Vec1<int>(g.fcav.data() + 1));
    EXPECT_EQ(g.m.npoin, np0);
    EXPECT_EQ(g.m.nboun, nb0);
    EXPECT_EQ(newb, 0);
    EXPECT_EQ(nfcav, 0);
    EXPECT_GT(ncav, 0);
    EXPECT_DOUBLE_EQ(g.x(newp)[2], 0.5);
    EXPECT_DOUBLE_EQ(g.x(newp)[0], 1.0);
  }
  // a new point at 1.2 h with its boundary point (type one less); with the filter the wall
  // triangles (colours L and L - 1 only) leave the list
  for (const int filter : {0, 1}) {
    GermBox g;
    const int ip = g.c->vid(1, 1, 0);
    int newp = 0, newb = -1, ncav = 0, nfcav = 0;
    const int np0 = g.m.npoin, nb0 = g.m.nboun;
    creablgerm_(g.m, 1, filter, ip, g.fbase[std::size_t(ip)], g.base[std::size_t(ip)], 1, 0.5, up, 1, newp, newb,
                ncav, Vec1<int>(g.cav.data() + 1), nfcav, Vec1<int>(g.fcav.data() + 1));
    EXPECT_EQ(newp, np0 + 1);
    EXPECT_EQ(g.m.npoin, np0 + 1);
    EXPECT_EQ(newb, nb0 + 1);
    // The new point and its boundary record must refer to each other: lpoib gives newb, and the
    // first entry of record newb gives newp.
    EXPECT_EQ(g.c->lpoib[std::size_t(newp - 1)], newb);
    EXPECT_EQ(g.lpoin[std::size_t(newp)], newp);
    const int bip = g.c->lpoib[std::size_t(ip - 1)];
    EXPECT_EQ(g.c->bconi[std::size_t(6 * (newb - 1) + 3)], g.c->bconi[std::size_t(6 * (bip - 1) + 3)] - 1);
    EXPECT_EQ(g.c->bconi[std::size_t(6 * (newb - 1))], newp);
    // With h = 0.5 the created point stands at 1.2 * 0.5 = 0.6 above the wall, whereas the given
    // point above went to 0.5 exactly.
    EXPECT_NEAR(g.x(newp)[2], 0.6, 1e-15);
    if (filter == 1) {
      EXPECT_EQ(nfcav, 0);
    } else {
      EXPECT_GT(nfcav, 0);
    }
  }
  // the boundary switch off: an inner point, no surface ball
  {
    GermBox g;
    const int ip = g.c->vid(1, 1, 0);
    int newp = 0, newb = -1, ncav = 0, nfcav = 0;
    creablgerm_(g.m, 1, 0, ip, g.fbase[std::size_t(ip)], g.base[std::size_t(ip)], 1, 0.5, up, 0, newp, newb, ncav,
                Vec1<int>(g.cav.data() + 1), nfcav, Vec1<int>(g.fcav.data() + 1));
    EXPECT_EQ(newb, 0);
    EXPECT_EQ(g.c->lpoib[std::size_t(newp - 1)], 0);
    EXPECT_EQ(nfcav, 0);
  }
  // the reduced germ: the whole ball and its boundary triangles unless mode 1
  {
    GermBox g;
    const int ip = g.c->vid(1, 1, 0);
    // Colouring every tetrahedron has no effect on the mode 2 call but leaves nothing of the ball
    // in the mode 1 call further down.
    for (int e = 1; e <= g.c->ne; ++e) g.coltet[std::size_t(e)] = 1;
    int ncav = 0, nfcav = 0, ierr = -1;
    redublgerm0_(g.m, 2, ip, g.base[std::size_t(ip)], 0, ncav, Vec1<int>(g.cav.data() + 1), nfcav,
                 Vec1<int>(g.fcav.data() + 1), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(ncav, 0);
    for (int i = 1; i <= ncav; ++i) {
      const int* v = &g.c->intmat[std::size_t(4 * (g.cav[std::size_t(i)] - 1))];
      EXPECT_TRUE(std::find(v, v + 4, ip) != v + 4);
    }
    // Counts the negative neighbour entries of the cavity, that is, all its boundary faces,
    // including any that do not contain ip.
    int nb = 0;
    for (int i = 1; i <= ncav; ++i)
      for (int k = 0; k < 4; ++k) nb += g.c->esuel[std::size_t(4 * (g.cav[std::size_t(i)] - 1) + k)] < 0;
    EXPECT_EQ(nfcav, nb);
    const int before = g.counter.value;
    auto [out, code] = captured([&] {
      redublgerm0_(g.m, 1, ip, g.base[std::size_t(ip)], 77, ncav, Vec1<int>(g.cav.data() + 1), nfcav,
                   Vec1<int>(g.fcav.data() + 1), ierr);
    });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(ncav, 0);
    EXPECT_EQ(nfcav, 0);
    EXPECT_TRUE(has(out, "  ## ERROR: REDUBLGERM0: REMCOLTET FAILS "));
    // The shared counter must move past the two stamps the removal uses, or later marks could be
    // mistaken for old ones.
    EXPECT_GE(g.counter.value, before + 2);
  }
  // the unfinished insertion ends the run
  {
    GermBox g;
    const int ip = g.c->vid(1, 1, 0);
    int newp = 0, newb = 0, ncav = 0, nfcav = 0, ierr = 0;
    auto [out, code] = captured([&] {
      insblpoint_(g.m, 2, ip, g.base[std::size_t(ip)], g.c->vid(1, 1, 1), newp, newb, ncav,
                  Vec1<int>(g.cav.data() + 1), nfcav, Vec1<int>(g.fcav.data() + 1), ierr);
    });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, " stop replace insgeogen by insmetgen "));
    // The edge from ip to the point above has length 1, so the new point lies at 1.2; it is
    // already placed when the run ends.
    EXPECT_NEAR(g.x(newp)[2], 1.2, 1e-15);
  }
}

// Point 113 of the 4-cube is the middle of its top face: at the stage-dump verbosity its germ
// cavity, the new point, its surface ball and the coloured mesh are written and read back; below
// it, or for another point, nothing is written.
TEST(BlGerm, GermDumps) {
  const char* const names[] = {"ballcol.meshb", "ball.meshb", "ballfr.meshb", "smoo_3.meshb"};
  const double down[3] = {0.0, 0.0, -1.0};
  struct Case {
    int verbosity;
    bool point113;
    bool written;
  };
  for (const Case cs : {Case{3, true, true}, Case{2, true, false}, Case{3, false, false}}) {
    // Files from the previous case would otherwise satisfy the existence check of a case that must
    // write nothing.
    for (const char* n : names) std::remove(n);
    GermBox g(4);
    // The mesh view only borrows this array, so it has to outlive the call.
    std::vector<int> iopt(std::size_t(kAmNopt) + 1, 0);
    at(iopt.data(), Iopt::verbosity) = cs.verbosity;
    g.m.iopt = iopt.data();
    int ncol = 0;
    // Gives every third tetrahedron colour 2 and the others 0, and counts the coloured ones in the
    // same statement.
    for (int e = 1; e <= g.c->ne; ++e) ncol += (g.coltet[std::size_t(e)] = e % 3 == 0 ? 2 : 0) != 0;
    const int ip = cs.point113 ? g.c->vid(2, 2, 4) : g.c->vid(2, 1, 4);
    ASSERT_EQ(g.c->vid(2, 2, 4), 113);
    ASSERT_GT(g.c->lpoib[std::size_t(ip - 1)], 0);
    int newp = 0, newb = 0, ncav = 0, nfcav = 0;
    auto [out, code] = captured([&] {
      creablgerm_(g.m, 1, 0, ip, g.fbase[std::size_t(ip)], g.base[std::size_t(ip)], 1, 0.25, down, 1, newp, newb,
                  ncav, Vec1<int>(g.cav.data() + 1), nfcav, Vec1<int>(g.fcav.data() + 1));
    });
    for (const char* n : names) EXPECT_EQ(std::filesystem::exists(n), cs.written) << n;
    if (!cs.written) continue;
    ASSERT_GT(ncav, 0);
    ASSERT_GT(nfcav, 0);
    // Read after the call, so it includes the created point: 125 + 1 = 126. In ball.meshb the
    // position is appended once more as vertex 127, while ballfr.meshb refers to the point by its
    // mesh number newp = 126.
    const int npoin = g.m.npoin;
    // the cavity tetrahedra with their colours
    const auto col = readers::read_kwd("ballcol.meshb", GmfTetrahedra);
    ASSERT_EQ(col.count, ncav);
    EXPECT_EQ(readers::read_kwd("ballcol.meshb", GmfVertices).count, npoin);
    // The dump keeps the order of the cavity list. A tetrahedron record holds four vertices and
    // then its reference, here the colour.
    for (int i = 1; i <= ncav; ++i) {
      const int t = g.cav[std::size_t(i)];
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(col.ints[std::size_t(i - 1)][std::size_t(k)], g.c->intmat[std::size_t(4 * (t - 1) + k)]);
      EXPECT_EQ(col.ints[std::size_t(i - 1)][4], g.coltet[std::size_t(t)]);
    }
    // the same tetrahedra with the new point after the mesh's, drawn from ip
    const auto bv = readers::read_kwd("ball.meshb", GmfVertices);
    ASSERT_EQ(bv.count, npoin + 1);
    // The new point lies 1.2 * 0.25 = 0.3 below the top face at z = 4.
    EXPECT_NEAR(bv.reals.back()[2], 4.0 - 0.3, 1e-12);
    EXPECT_EQ(readers::read_kwd("ball.meshb", GmfTetrahedra).count, ncav);
    const auto be = readers::read_kwd("ball.meshb", GmfEdges);
    ASSERT_EQ(be.count, 1);
    EXPECT_EQ(be.ints[0][0], ip);
    EXPECT_EQ(be.ints[0][1], npoin + 1);
    // the surface ball of ip: every triangle holds ip, with its reference; the edge to the new point
    const auto fr = readers::read_kwd("ballfr.meshb", GmfTriangles);
    ASSERT_EQ(fr.count, nfcav);
    for (const auto& r : fr.ints) {
      EXPECT_TRUE(r[0] == ip || r[1] == ip || r[2] == ip);
      EXPECT_EQ(r[3], 6);  // the top face
    }
    const auto fe = readers::read_kwd("ballfr.meshb", GmfEdges);
    ASSERT_EQ(fe.count, 1);
    EXPECT_EQ(fe.ints[0][1], newp);
    // the coloured mesh: the coloured tetrahedra only, points with their layer colour
    const auto sm = readers::read_kwd("smoo_3.meshb", GmfTetrahedra);
    EXPECT_EQ(sm.count, ncol);
    for (const auto& r : sm.ints) EXPECT_EQ(r[4], 2);
    const auto sv = readers::read_kwd("smoo_3.meshb", GmfVertices);
    ASSERT_EQ(sv.count, npoin);
    // The corner lies on the coloured wall z = 0, while ip lies on the top face, which has no
    // layer colour.
    EXPECT_EQ(sv.ints[std::size_t(g.c->vid(0, 0, 0) - 1)][0], 1);
    EXPECT_EQ(sv.ints[std::size_t(ip - 1)][0], 0);
  }
}

}  // namespace
