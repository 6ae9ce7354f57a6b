// The steps and services of the cavity operator one by one.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <thread>
#include <cmath>
#include <vector>

#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/cavity/am_genloc.hpp"
#include "kernel/cavity/am_loc.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_cavvol.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "fixtures/readers.hpp"

namespace {

using cavfix::Cube;
using cavfix::Opts;

// Element, face and vertex numbers start at 1 in these helpers, as in the loops of the tests (e =
// 1..ne, k = 1..4), while the arrays behind them start at 0, hence the "- 1" in direct accesses. A
// neighbour is a tetrahedron number when it is positive; the tests treat zero and below as no
// neighbour.
int tv(const Cube& c, int e, int k) { return cavfix::tet_vertex(c, e, k); }
int nb(const Cube& c, int e, int k) { return cavfix::tet_neighbour(c, e, k); }
int interior_tet(const Cube& c) { return cavfix::inner_tet(c); }
std::array<double, 3> centre(const Cube& c, int e) { return cavfix::tet_centre(c, e); }

// Runs the correction of the volume cavity alone, without the surface step or the re-meshing. The
// seed list sits in the inherited CavityLists, so after run() a test reads the corrected cavity
// from the first cav.nesup entries of elsup.
struct Step1 : cavfix::CavityLists {
  using CavityLists::CavityLists;
  int run(Cube& c, CavWork& w, const Opts& o, int ip) {
    CavMesh m = c.view();
    // Starting from -1, a step that returned without writing its code could not pass for the
    // success value 0.
    int ierro = -1;
    inccavvol_(o.iopt, o.ropt, ip, m.lpoib[ip - 1], m, cav, w, ierro);
    // The step works on a view of the mesh. The tests read the cube's own fields, such as imark,
    // so what the step changed in the view has to be brought back first.
    c.sync(m);
    return ierro;
  }
};

// Builds the edge set straight from the triangles, independently of the edge table it is compared
// with. An edge shared by two triangles is collected twice, and sort followed by unique leaves one
// copy; the pairs end up in lexicographic order, which the vector comparison with the table's keys
// depends on.
std::vector<std::array<int, 2>> live_surface_edges(const Cube& c) {
  std::vector<std::array<int, 2>> e;
  for (int f = 1; f <= c.nf; ++f) {
    const int* v = &c.bface[std::size_t(f - 1) * 4];
    // A deleted triangle keeps its slot with a first vertex of 0, so slots up to nf may be dead.
    if (v[0] <= 0) continue;
    for (int j = 0; j < 3; ++j) {
      // This is the edge opposite vertex j. For a triangle (4, 7, 9) the three turns give (7, 9),
      // then 9 and 4 stored as (4, 9), then (4, 7); the smaller vertex comes first so that both
      // triangles of an edge produce the same pair.
      const int a = v[(j + 1) % 3], b = v[(j + 2) % 3];
      e.push_back({std::min(a, b), std::max(a, b)});
    }
  }
  std::sort(e.begin(), e.end());
  e.erase(std::unique(e.begin(), e.end()), e.end());
  return e;
}

// Sums the error flags of two independent checks: the neighbour check for each tetrahedron slot
// and the edge table check for each live triangle. Zero means that nothing was reported. Deleted
// tetrahedra need no test here because chkvoi_ returns 0 for them, whereas deleted triangles are
// skipped by hand.
int check_all(Cube& c) {
  CavMesh m = c.view();
  int bad = 0;
  for (int t = 1; t <= c.ne; ++t) {
    int e = 0;
    chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
            Vec1<const int>(m.lfasu), t, e);
    bad += e;
  }
  for (int f = 1; f <= c.nf; ++f) {
    if (c.bface[std::size_t(f - 1) * 4] <= 0) continue;
    int e = 0;
    SurfMesh sm = surf_mesh_of(*c.mesh);
    checkhashefr0_(sm, 0, 0, f, Vec1<const int>(m.lpoib), m.tris(), m.fsu(), Vec1<const int>(m.lfasu), e);
    bad += e;
  }
  return bad;
}

// Runs the complete operator on private copies of the seed lists, so growth of the cavity does not
// show in the caller's vectors. The return value is the operator's code; iinfo and ifull go back
// to the caller, while rinfo is dropped. The seed lists must not exceed the 5000 entries declared
// as capacity.
int call(Cube& c, CavWork& w, const Opts& o, int ip, std::vector<int> tets, std::vector<int> tris,
         std::vector<int> lfexc, int* iinfo, int& ifull) {
  std::vector<int> el = tets, fa = tris;
  el.resize(5001);
  fa.resize(5001);
  // The current lengths come from tets and tris, because el and fa have already been resized to
  // 5001 and their size no longer tells how many seeds there are.
  CavLists cav{5000, int(tets.size()), el.data(), 5000, int(tris.size()), fa.data()};
  CavMesh m = c.view();
  double rinfo[3] = {};
  int ierro = -1;
  insmetgen_(m, o.iopt, o.ropt, ip, int(lfexc.size()), lfexc.data(), cav, w, ifull, iinfo, rinfo, ierro);
  c.sync(m);
  return ierro;
}

// A triangle of side 5 (z = 0) through the face point (1, 1, 0) of the cube of 2.
int side_triangle(const Cube& c) {
  const int centre = c.vid(1, 1, 0);
  for (int q = 1; q <= c.nf; ++q) {
    const int* v = &c.bface[std::size_t(q - 1) * 4];
    // Value 5 in lfasu is the side z = 0 in these cubes. Asking also for the centre vertex of that
    // side gives a triangle with a corner inside the side, away from the cube's edges.
    if (c.lfasu[std::size_t(q - 1)] == 5 && (v[0] == centre || v[1] == centre || v[2] == centre)) return q;
  }
  return 0;
}

}  // namespace

// The centre of a tetrahedron is visible through its four faces, so the step has nothing to add
// and the list stays at one entry. It still has to advance the mark by one and stamp the cavity
// with the new value.
TEST(CavityStep1, CavityThatSeesThePointIsLeftAsItIs) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  CavWork w;
  Opts o;
  const int t = interior_tet(*c);
  const auto g = centre(*c, t);
  const int p = c->add_point(g[0], g[1], g[2]);
  Step1 s({t});
  const int mark0 = c->imark;
  EXPECT_EQ(s.run(*c, w, o, p), 0);
  EXPECT_EQ(s.cav.nesup, 1);
  EXPECT_EQ(c->imark, mark0 + 1);
  EXPECT_EQ(c->lelem[std::size_t(t - 1)], c->imark);
}

// The seed touches the corner (0,0,0) while the point lies near the opposite corner, so the cavity
// must grow across the cube. Growth that is blocked or has zero steps gives 81, one step is too
// few and gives 200, and 1000 steps suffice.
TEST(CavityStep1, GrowthAndItsBounds) {
  auto c = cavfix::make_cube(4, 4, 4000, 10);
  CavWork w;
  const int far = c->add_point(3.3, 3.4, 3.6);
  int t = 0;
  for (int e = 1; e <= c->ne && t == 0; ++e)
    if (tv(*c, e, 1) == c->vid(0, 0, 0) || tv(*c, e, 2) == c->vid(0, 0, 0)) t = e;
  struct Case {
    int iblkel, ngwstp, code;
  } cases[] = {{1, 1000, 81}, {0, 0, 81}, {0, 1, 200}, {0, 1000, 0}};
  for (const auto& k : cases) {
    Opts o;
    inssetiblkel_(0, o.iopt, o.ropt, k.iblkel);
    inssetngwstp_(0, o.iopt, o.ropt, k.ngwstp);
    Step1 s({t});
    EXPECT_EQ(s.run(*c, w, o, far), k.code) << k.iblkel << " " << k.ngwstp;
    if (k.code == 0) {
      // the grown cavity holds the point: its re-meshing passes the checks
      int iinfo[7] = {}, ifull = 0;
      EXPECT_EQ(call(*c, w, o, far, std::vector<int>(s.elsup.begin(), s.elsup.begin() + s.cav.nesup), {}, {}, iinfo,
                     ifull),
                0);
      EXPECT_EQ(check_all(*c), 0);
    }
  }
}

TEST(CavityStep1, TheGrownCavitySeesThePointThroughEveryHullFace) {
  // Points around a cube of 4^3 Kuhn cells with germs away from them, under height targets of
  // every kind: a corrected cavity must see its point through every hull face (the cavity test of
  // the face and the point passes), and each tetrahedron it added must have been entered through a
  // face of one listed before it that fails the test.
  struct Case {
    double x, y, z, htar2;
  } cases[] = {{3.3, 3.4, 3.6, -1.0}, {0.7, 3.1, 2.2, -1.0}, {2.05, 1.95, 2.1, 1e-3},
               {1.5, 2.5, 0.6, 1e-2}, {3.6, 0.4, 1.3, 1e-3},  {2.2, 2.1, 1.9, 0.05}};
  int grown = 0;
  for (const Case& k : cases) {
    auto c = cavfix::make_cube(4, 4, 4000, 10);
    CavWork w;
    const int p = c->add_point(k.x, k.y, k.z);
    int germ = 0;
    for (int e = 1; e <= c->ne && germ == 0; ++e)
      for (int q = 1; q <= 4; ++q)
        if (tv(*c, e, q) == c->vid(2, 2, 2)) germ = e;
    Opts o;
    inssethtar2_(0, o.iopt, o.ropt, k.htar2);
    Step1 s({germ});
    const int code = s.run(*c, w, o, p);
    // Code 52 is accepted as a refusal and the point is then passed over without checking a
    // cavity. The count of grown cavities at the end keeps the test from passing on refusals
    // alone.
    ASSERT_TRUE(code == 0 || code == 52) << code;
    if (code != 0) continue;
    const int n = s.cav.nesup;
    // Entry 0 means outside the cavity and a positive entry is the 1-based place in the list. One
    // array thus answers both whether a neighbour belongs to the cavity and whether it was listed
    // earlier.
    std::vector<int> at(std::size_t(c->ne) + 1, 0);  // place in the list
    for (int i = 1; i <= n; ++i) at[std::size_t(s.elsup[std::size_t(i - 1)])] = i;
    // A face that contains p counts as seen, since it would span a tetrahedron of zero volume with
    // p. The rows of kTetFace are indexed from 0, but their entries are 1-based local vertices and
    // go into tv unchanged.
    auto sees = [&](int t, int q) {
      const int f[3] = {tv(*c, t, kTetFace[q - 1][0]), tv(*c, t, kTetFace[q - 1][1]), tv(*c, t, kTetFace[q - 1][2])};
      if (f[0] == p || f[1] == p || f[2] == p) return true;
      double v = 0.0;
      return voltetflag_(&c->coord[std::size_t(f[0] - 1) * 3], &c->coord[std::size_t(f[1] - 1) * 3],
                         &c->coord[std::size_t(f[2] - 1) * 3], &c->coord[std::size_t(p - 1) * 3], k.htar2, v) == 0;
    };
    for (int i = 1; i <= n; ++i) {
      const int t = s.elsup[std::size_t(i - 1)];
      // The seed has no predecessor, so it counts as entered. Any later tetrahedron needs an
      // earlier neighbour whose common face, looked at from that neighbour's side, fails the
      // visibility test; otherwise the step added it without need.
      bool entered = i == 1;
      for (int q = 1; q <= 4; ++q) {
        const int e = nb(*c, t, q);
        if (e > 0 && at[std::size_t(e)] != 0) {
          if (at[std::size_t(e)] < i) {
            int back = 0;
            for (int r = 1; r <= 4; ++r)
              if (nb(*c, e, r) == t) back = r;
            entered = entered || !sees(e, back);
          }
          continue;
        }
        // This is reached for faces whose neighbour is outside the cavity and for faces without a
        // neighbour. Together they form the hull, and p must see each of them for the star of p to
        // be valid.
        EXPECT_TRUE(sees(t, q)) << "point " << k.x << " " << k.y << " " << k.z << " tetrahedron " << t << " face " << q;
      }
      EXPECT_TRUE(entered) << "tetrahedron " << t << " at " << i;
    }
    grown += n > 1 ? 1 : 0;
  }
  // At least three of the six points must need more than their seed, or the checks above would say
  // little about growth.
  EXPECT_GE(grown, 3);
}

TEST(CavityStep1, DomainsBoundaryAndCapacity) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  CavWork w;
  const int t = interior_tet(*c);
  const int u = nb(*c, t, 1);
  const auto g = centre(*c, t);
  const int p = c->add_point(g[0], g[1], g[2]);
  {
    // A cavity across two domains is refused with 1003 until the mdomn option is set to 1. The
    // colour is put back afterwards because the later blocks use the same cube and the same pair
    // of tetrahedra.
    c->coltet[std::size_t(u - 1)] = 2;
    Opts o;
    Step1 s({t, u});
    EXPECT_EQ(s.run(*c, w, o, p), 1003);
    inssetmdomn_(0, o.iopt, o.ropt, 1);
    Step1 s2({t, u});
    EXPECT_EQ(s2.run(*c, w, o, p), 0);
    c->coltet[std::size_t(u - 1)] = 1;
  }
  {
    Opts o;
    Step1 s({t, u}, 1);
    EXPECT_EQ(s.run(*c, w, o, p), 100);
  }
  {
    // an interior vertex outside the cube behind a boundary triangle
    const int f = 1;
    const int owner = c->bface[3];
    const auto q = centre(*c, owner);
    const int* v = &c->bface[std::size_t(f - 1) * 4];
    double x[3];
    for (int k = 0; k < 3; ++k)
      x[k] = (c->coord[std::size_t(v[0] - 1) * 3 + k] + c->coord[std::size_t(v[1] - 1) * 3 + k] +
              c->coord[std::size_t(v[2] - 1) * 3 + k]) / 3.0;
    // The vector from the owner's centre to the face's centre points out of the cube, and a fifth
    // of it is added. If the two centres are 0.25 apart, the new point lies 0.05 from the centre
    // of the face. The owner cannot see it through that face, and there is no tetrahedron behind
    // the face to grow into.
    for (int k = 0; k < 3; ++k) x[k] += 0.2 * (x[k] - q[k]);
    const int out = c->add_point(x[0], x[1], x[2]);
    Opts o;
    Step1 s({owner});
    EXPECT_EQ(s.run(*c, w, o, out), 52);
  }
}

// An inserted point splits one tetrahedron into four, one per face, but this cube is made with 3
// where the similar tests pass 10. The operator must report the need of 4 in iinfo[4], raise ifull
// and return 1 before it touches the connectivity.
TEST(CavityOperator, CapacityFailureChangesNothing) {
  auto c = cavfix::make_cube(2, 4, 3, 10);
  CavWork w;
  Opts o;
  const int t = interior_tet(*c);
  const auto g = centre(*c, t);
  const int p = c->add_point(g[0], g[1], g[2]);
  const std::vector<int> before(c->intmat.begin(), c->intmat.begin() + 4 * c->ne);
  const int ne0 = c->ne;
  int iinfo[7] = {}, ifull = 0;
  EXPECT_EQ(call(*c, w, o, p, {t}, {}, {}, iinfo, ifull), 1);
  EXPECT_EQ(ifull, 1);
  EXPECT_EQ(iinfo[4], 4);
  EXPECT_EQ(c->ne, ne0);
  EXPECT_EQ(std::vector<int>(c->intmat.begin(), c->intmat.begin() + 4 * c->ne), before);
}

TEST(CavityOperator, MarkOverflowIsResetBeforeTheSteps) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  CavWork w;
  Opts o;
  const int t = interior_tet(*c);
  const auto g = centre(*c, t);
  const int p = c->add_point(g[0], g[1], g[2]);
  // The cube has 8 cells of 6 tetrahedra, so the mark starts 48 below INT_MAX. All elements carry
  // that same value, which makes stale stamps visible: after the reset the mark is small again and
  // old stamps must not be mistaken for new ones.
  c->imark = INT_MAX - c->ne;
  std::fill(c->lelem.begin(), c->lelem.begin() + c->ne, c->imark);
  int iinfo[7] = {}, ifull = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(call(*c, w, o, p, {t}, {}, {}, iinfo, ifull), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" ## INFO : RESETTING MARK OF POINTS/ELEMENTS/FACES "), std::string::npos);
  EXPECT_LT(c->imark, 100);
  EXPECT_EQ(check_all(*c), 0);
}

// Two identical cubes get the same insertion, one through insmetgen_ and the other through
// insmetgen0_ with an edge count of 0. Comparing whole arrays also pins the numbering of the new
// elements. The work record w serves both calls, so what the first run leaves in it must not
// influence the second.
TEST(CavityOperator, SecondEntryWithAnEmptyEdgeListBehavesAsTheFirst) {
  auto a = cavfix::make_cube(2, 4, 10, 10), b = cavfix::make_cube(2, 4, 10, 10);
  CavWork w;
  Opts o;
  const int f = side_triangle(*a);
  const int* v = &a->bface[std::size_t(f - 1) * 4];
  const int owner = v[3];
  double x[3];
  for (int k = 0; k < 3; ++k)
    x[k] = (a->coord[std::size_t(v[0] - 1) * 3 + k] + a->coord[std::size_t(v[1] - 1) * 3 + k] +
            a->coord[std::size_t(v[2] - 1) * 3 + k]) / 3.0;
  const double down[3] = {0, 0, -1};
  const int pa = a->add_point(x[0], x[1], x[2], 2, down), pb = b->add_point(x[0], x[1], x[2], 2, down);
  int iinfo[7] = {}, ifull = 0;
  EXPECT_EQ(call(*a, w, o, pa, {owner}, {f}, {f}, iinfo, ifull), 0);
  std::vector<int> el(101, 0), fa(101, 0);
  el[0] = owner;
  fa[0] = f;
  CavLists cav{100, 1, el.data(), 100, 1, fa.data()};
  CavMesh m = b->view();
  const int pair[2] = {0, 0};
  double rinfo[3] = {};
  int ierro = -1;
  // The arguments 0 and pair describe an empty edge list; pair exists to give the call a valid
  // pointer.
  insmetgen0_(m, o.iopt, o.ropt, pb, 1, &f, 0, 1, 0, pair, cav, w, ifull, iinfo, rinfo, ierro);
  b->sync(m);
  EXPECT_EQ(ierro, 0);
  EXPECT_EQ(a->ne, b->ne);
  EXPECT_EQ(a->nf, b->nf);
  EXPECT_EQ(a->intmat, b->intmat);
  EXPECT_EQ(a->esuel, b->esuel);
  EXPECT_EQ(a->bface, b->bface);
  EXPECT_EQ(a->fsufa, b->fsufa);
  EXPECT_EQ(cavfix::edge_table(*a), cavfix::edge_table(*b));
}

TEST(CavityOperator, PoorStarGrowsTheSurfaceAndRestarts) {
  auto c = cavfix::make_cube(2, 4, 100, 20);
  CavWork w;
  Opts o;
  inssetangm_(0, o.iopt, o.ropt, 120.0);
  const int f = side_triangle(*c);
  const int* v = &c->bface[std::size_t(f - 1) * 4];
  const int owner = v[3];
  double g[3], e[3];
  for (int k = 0; k < 3; ++k) {
    const double a = c->coord[std::size_t(v[0] - 1) * 3 + k], b = c->coord[std::size_t(v[1] - 1) * 3 + k],
                 d = c->coord[std::size_t(v[2] - 1) * 3 + k];
    g[k] = (a + b + d) / 3.0;
    e[k] = (a + b) / 2.0;
  }
  const double down[3] = {0, 0, -1};
  // The point is nine tenths of the way from the triangle's centre to the middle of edge (v0, v1).
  // The star triangle on that edge is then almost flat, with an angle at p above 170 degrees
  // against the limit of 120 set above. The operator has to take in the triangle across the edge
  // and start again.
  const int p = c->add_point(0.9 * e[0] + 0.1 * g[0], 0.9 * e[1] + 0.1 * g[1], 0.0, 2, down);
  const int nf0 = c->nf;
  int iinfo[7] = {}, ifull = 0;
  ASSERT_EQ(call(*c, w, o, p, {owner}, {f}, {f}, iinfo, ifull), 0);
  EXPECT_EQ(iinfo[3], 2);          // the triangle and its neighbour across the poor edge
  // New triangles are appended and the deleted ones keep their slots, so the difference in nf
  // counts the new ones: a quadrilateral has four sides, hence four triangles around p.
  EXPECT_EQ(c->nf - nf0, 4);       // the star of the quadrilateral
  EXPECT_EQ(check_all(*c), 0);
  // the table holds exactly the edges of the live triangles
  const auto table = cavfix::edge_table(*c);
  std::vector<std::array<int, 2>> keys;
  for (const auto& r : table) keys.push_back({r[0], r[1]});
  EXPECT_EQ(keys, live_surface_edges(*c));
}

TEST(CavityOperator, FailureOfTheRemeshingEndsTheRun) {
  auto c = cavfix::make_cube(2, 4, 100, 20);
  CavWork w;
  Opts o;
  // the two triangles of side z = 0 on the diagonal (0,0,0)-(1,1,0); the table loses that edge
  const int a = c->vid(0, 0, 0), b = c->vid(1, 1, 0);
  std::vector<int> owners;
  for (int q = 1; q <= c->nf; ++q) {
    const int* v = &c->bface[std::size_t(q - 1) * 4];
    int hit = 0;
    // Counts how many corners of the triangle are ends of the diagonal. Two hits on side 5
    // identify the triangles sharing that edge, and their owners seed a cavity that contains it.
    for (int k = 0; k < 3; ++k) hit += (v[k] == a || v[k] == b) ? 1 : 0;
    if (hit == 2 && c->lfasu[std::size_t(q - 1)] == 5) owners.push_back(v[3]);
  }
  ASSERT_EQ(owners.size(), 2u);
  int rec[4], ierr = 0;
  // The record is removed under the key with the smaller vertex first, while both triangles stay
  // in place. The mesh and the edge table now disagree, which the re-meshing discovers when it
  // looks the edge up.
  gloremhashefr_(c->mesh.get(), std::min(a, b), std::max(a, b), rec, ierr);
  ASSERT_EQ(ierr, 0);
  const int p = c->add_point(0.5, 0.5, 0.05);
  int iinfo[7] = {}, ifull = 0;
  testing::internal::CaptureStdout();
  try {
    // The returned code is ignored on purpose: the inconsistency must end in FatalExit with code
    // 13, so returning at all is the failure.
    call(*c, w, o, p, owners, {}, {}, iinfo, ifull);
    ADD_FAILURE() << "the run went on";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: INSCAVITY: EDGE "), std::string::npos);
}

TEST(CavityChecks, NeighbourCheckFindsABrokenLink) {
  readers::InDir dir("broken_link");  // a failing check writes debug.meshb
  ASSERT_TRUE(dir.ok());
  auto c = cavfix::make_cube(2, 4, 10, 10);
  CavMesh m = c->view();
  const int t = interior_tet(*c);
  int e = -1;
  auto run = [&](int tet) {
    chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
            Vec1<const int>(m.lfasu), tet, e);
    return e;
  };
  EXPECT_EQ(run(t), 0);
  // Numbers outside 1..ne are accepted and give 0, so a caller may pass a missing neighbour
  // without testing it first.
  EXPECT_EQ(run(0), 0);
  EXPECT_EQ(run(c->ne + 1), 0);
  const int u = nb(*c, t, 1);
  // The entry of u that led back to t is redirected to another neighbour of t, while t still lists
  // u. The link is now one-sided. The view m was taken before this change and still shows it,
  // because it refers to the cube's arrays.
  for (int k = 1; k <= 4; ++k)
    if (nb(*c, u, k) == t) c->esuel[std::size_t(u - 1) * 4 + std::size_t(k - 1)] = nb(*c, t, 2);
  testing::internal::CaptureStdout();
  EXPECT_EQ(run(t), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: CHKVOI: UN-SYMMETRIX VOIS DATA BASE "), std::string::npos);
  EXPECT_NE(out.find("## ERROR CATCHED BY CHKVOI (BLOCKING) TEST"), std::string::npos);
  c->intmat[std::size_t(t - 1) * 4] = 0;  // deleted: not checked
  EXPECT_EQ(run(t), 0);
}

TEST(CavityHelpers, VectorsVolumesAndAngles) {
  double r[3];
  const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  crosprod3_(a, b, r);
  EXPECT_EQ(r[2], 1.0);
  double n[3] = {0, 0, 0}, norm = -1;
  // Input and output are the same array here, so the routine must work in place. A zero vector has
  // to come back as zero with norm 0 instead of being divided by its length.
  normvec3_(n, n, norm);
  EXPECT_EQ(norm, 0.0);
  EXPECT_EQ(n[0], 0.0);
  const double s = std::sqrt(2.0) / 2.0;
  // Points 1 to 4 form a regular tetrahedron of side 1, point 5 is in line with 1 and 2, and point
  // 6 lies in the plane of 1, 2 and 3. Six times the volume is sqrt(2)/2, about 0.7071, so the
  // volume is about 0.1179; points 5 and 6 provide the degenerate cases.
  std::vector<double> x = {0, 0, 0, 1, 0, 0, 0.5, std::sqrt(3.0) / 2, 0, 0.5, std::sqrt(3.0) / 6, std::sqrt(2.0 / 3.0),
                           2, 0, 0, 0.3, 0.3, 0};
  Cols<const double> cx(x.data(), 3);
  double v6 = 0;
  int flag = -1;
  qvol2_(cx, 1, 2, 3, 4, v6, flag);
  EXPECT_NEAR(v6, s, 1e-12);
  EXPECT_EQ(flag, 0);
  qvol2_(cx, 1, 2, 3, 6, v6, flag);
  EXPECT_EQ(flag, 1);
  double vol = 0;
  qvol_(cx, 1, 2, 3, 4, vol);
  EXPECT_NEAR(vol, s / 6, 1e-12);
  double nrm[3], area = -1;
  getnrm2_(cx, 1, 2, 5, nrm, area, 0.0, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(area, 0.0);
  EXPECT_EQ(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2], 0.0);
  double ang[3];
  trisli_(cx, 1, 2, 3, ang, flag);
  EXPECT_EQ(flag, 0);
  // The tolerance of 1e-9 is finer than the distance of the expected value from 60, about 7e-7.
  // The test therefore fixes the result trisli_ really computes, and an exact 60 would fail it.
  for (double g : ang) EXPECT_NEAR(g, 60.00000070036829, 1e-9);
  trisli_(cx, 1, 1, 3, ang, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(ang[0], 180.0);
}

TEST(CavityHelpers, EdgeShells) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4);
  // the main diagonal of cell (1,1,1) is interior: closed shell of 6
  const int a = c->vid(1, 1, 1), b = c->vid(2, 2, 2);
  // Finds the first tetrahedron that contains both p and q and walks around the edge from there.
  // It returns the code of shell3nm_, or -1 if no tetrahedron has that edge.
  auto shell_from = [&](int p, int q, int& nlist, int& f1, int& f2, int& iopen) {
    for (int e = 1; e <= c->ne; ++e) {
      // cd receives the two vertices off the edge. A tetrahedron that misses the edge has three or
      // four such vertices, so the n < 2 guard below is what keeps the writes inside the array
      // until hit is tested.
      int cd[2], n = 0, hit = 0;
      for (int k = 1; k <= 4; ++k) {
        if (tv(*c, e, k) == p || tv(*c, e, k) == q)
          ++hit;
        else if (n < 2)
          cd[n++] = tv(*c, e, k);
      }
      if (hit != 2) continue;
      std::vector<int> list(20);
      int ierr = 0;
      shell3nm_(e, p, q, cd[0], cd[1], tm, vs, 20, nlist, Vec1<int>(list.data()), f2, f1, iopen, ierr);
      return ierr;
    }
    return -1;
  };
  int nlist = 0, f1 = -1, f2 = -1, iopen = -1;
  EXPECT_EQ(shell_from(a, b, nlist, f1, f2, iopen), 0);
  EXPECT_EQ(nlist, 6);
  EXPECT_EQ(iopen, 0);
  EXPECT_EQ(f1 + f2, 0);
  // an edge of side z = 0: open, from one boundary triangle to the other
  EXPECT_EQ(shell_from(c->vid(0, 0, 0), c->vid(1, 1, 0), nlist, f1, f2, iopen), 0);
  EXPECT_EQ(iopen, 1);
  EXPECT_GT(f1, 0);
  EXPECT_GT(f2, 0);
  EXPECT_NE(f1, f2);
}

TEST(CavityHelpers, RidgePredicatesAndLookups) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  Vec1<const int> lpoib(c->lpoib.data());
  Cols<const int> bconi(c->bconi.data(), 6);
  msh* mh = c->mesh.get();
  EXPECT_EQ(isridge_(mh, 6, lpoib, bconi, c->vid(0, 0, 0), c->vid(1, 0, 0)), 1);  // a cube edge
  EXPECT_EQ(isridge_(mh, 6, lpoib, bconi, c->vid(0, 0, 0), c->vid(1, 1, 0)), 0);  // face point end
  EXPECT_EQ(isridge_(mh, 6, lpoib, bconi, c->vid(1, 1, 1), c->vid(0, 0, 0)), 0);  // interior end
  int ierr = -1;
  testing::internal::CaptureStdout();
  // Both ends lie on the same cube edge, but (1,0,0) sits between them, so no mesh edge joins
  // them. The debug variant must report the failed lookup through ierr as well as returning 0.
  EXPECT_EQ(isridgedbg_(mh, 6, lpoib, bconi, c->vid(0, 0, 0), c->vid(2, 0, 0), ierr), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  GLOBAL HASH TAB IS INCOMPLETE "), std::string::npos);
  testing::internal::CaptureStdout();
  EXPECT_EQ(isridge_(mh, 6, lpoib, bconi, 0, c->vid(1, 0, 0)), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" gros pb isridge ip1 = "), std::string::npos);
  EXPECT_EQ(issrfedge_(mh, lpoib, c->vid(0, 0, 0), c->vid(1, 1, 0)), 1);

  const int tri[3] = {4, 7, 9}, e1[2] = {7, 4}, e2[2] = {9, 7};
  // The answer is the place of the corner opposite the edge: without 7 and 4, vertex 9 remains at
  // place 3, and without 9 and 7, vertex 4 at place 1. The order of the edge's ends does not
  // matter.
  EXPECT_EQ(getvoyedg_(tri, e1), 3);
  EXPECT_EQ(getvoyedg_(tri, e2), 1);
  const int tet[4] = {4, 7, 5, 6}, face[3] = {4, 7, 9};
  // Vertices 5 and 6 are both absent from the face; the expected answer is the place of the first
  // of them, 3.
  EXPECT_EQ(getvoyfac_(tet, face), 3);
  const int pairs[4] = {3, 8, 5, 2};
  EXPECT_EQ(getiline0_(2, 5, 2, pairs), 2);
  EXPECT_EQ(getiline0_(2, 5, 0, pairs), 0);
  std::vector<int> lelem = {5, 4, 5};
  Vec1<const int> le(lelem.data());
  // With stamps {5, 4, 5} and mark 5, the answer is the one element of the pair that carries the
  // mark. Elements 2 and 3 give 3, elements 1 and 3 both carry it and give 0, and an absent
  // neighbour 0 counts as unmarked. A nonzero answer thus identifies a face on the border of the
  // marked set.
  EXPECT_EQ(chkitfielem_(5, le, 1, 0), 1);
  EXPECT_EQ(chkitfielem_(5, le, 2, 3), 3);
  EXPECT_EQ(chkitfielem_(5, le, 1, 3), 0);
  EXPECT_EQ(chkitfielem_(5, le, 1, 2), 1);
}

TEST(CavityBudget, CapacitiesCountersAndTest) {
  // The eight entries are four pairs, each a count followed by its capacity. The expected
  // capacities are ten times the given sizes with a lower bound: 30000 gives 300000, while 1000 in
  // the same place gives 250000 and not 10000.
  int ms[8];
  inimemspace_(500, 1000, 5000, 1000, ms);
  EXPECT_EQ(ms[1], 100000);
  EXPECT_EQ(ms[3], 50000);
  EXPECT_EQ(ms[5], 600000);
  EXPECT_EQ(ms[7], 250000);
  inimemspace_(10000, 200000, 1000000, 30000, ms);
  EXPECT_EQ(ms[1], 100000);
  EXPECT_EQ(ms[3], 2000000);
  EXPECT_EQ(ms[5], 10000000);
  EXPECT_EQ(ms[7], 300000);
  addmemspace_(0, 1, 0, 5, 2, ms);
  // The two calls add one unit each, in the second and in the third argument. ms[2] ends at 2 but
  // ms[0] at 1, so one of these kinds is counted in both places.
  addmemspace_(0, 0, 1, 0, 0, ms);
  EXPECT_EQ(ms[0], 1);
  EXPECT_EQ(ms[2], 2);
  EXPECT_EQ(ms[4], 5);
  EXPECT_EQ(ms[6], 2);
  // Taking 9 from a count of 5 stops at 0, and the capacity beside it is unchanged.
  rstmemtet_(ms, 9);
  EXPECT_EQ(ms[4], 0);
  EXPECT_EQ(ms[5], 10000000);
  // A count equal to its capacity still passes; dotass_ answers 1 from the first unit beyond it.
  ms[6] = ms[7];
  EXPECT_EQ(dotass_(ms), 0);
  ++ms[6];
  EXPECT_EQ(dotass_(ms), 1);
  rstmemspace_(ms);
  EXPECT_EQ(ms[6], 0);
  EXPECT_EQ(dotass_(ms), 0);
}

TEST(CavityHelpers, EdgeMergeThroughTheOperator) {
  auto c = cavfix::make_cube(3, 4, 400, 10);
  CavWork w;
  Opts o;
  const int p1 = c->vid(1, 1, 1), p2 = c->vid(2, 2, 2);
  int germ = 0;
  for (int e = 1; e <= c->ne && germ == 0; ++e) {
    int hit = 0;
    for (int k = 1; k <= 4; ++k) hit += (tv(*c, e, k) == p1 || tv(*c, e, k) == p2) ? 1 : 0;
    if (hit == 2) germ = e;
  }
  ASSERT_GT(germ, 0);
  std::vector<int> map(std::size_t(c->np) + 1), stamp(std::size_t(c->melem) + 1, 0), el(2001), fa(2001);
  // Slot 0 is a spare. Vec1 numbers from 1, so giving it data() + 1 makes its element i the same
  // as map[i], and the merge sees each vertex mapped to itself.
  for (int i = 0; i <= c->np; ++i) map[std::size_t(i)] = i;
  StampCounter counter;
  CavLists cav{2000, 0, el.data(), 2000, 0, fa.data()};
  int code = -1, ndel = -1;
  // two boundary vertices: nothing happens
  CavMesh m = c->view();
  merptovemetcav_(c->vid(0, 0, 0), c->vid(1, 0, 0), 1, Vec1<const int>(map.data() + 1), m, o.iopt, o.ropt, cav, w,
                  Vec1<int>(stamp.data() + 1), counter, code, ndel);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(m.nelem, c->ne);
  merptovemetcav_(p1, p2, germ, Vec1<const int>(map.data() + 1), m, o.iopt, o.ropt, cav, w, Vec1<int>(stamp.data() + 1),
                  counter, code, ndel);
  c->sync(m);
  ASSERT_EQ(code, 0);
  EXPECT_GE(ndel, 24);  // at least the ball of p2
  EXPECT_EQ(insgethtar2_(0, o.iopt, o.ropt), -1.0);
  for (int e = 1; e <= c->ne; ++e) {
    // Tetrahedra deleted by the merge still occupy slots up to ne and may hold old vertices, so
    // they are passed over before looking for p2.
    if (c->intmat[std::size_t(e - 1) * 4] <= 0) continue;
    for (int k = 1; k <= 4; ++k) EXPECT_NE(tv(*c, e, k), p2);
  }
  EXPECT_EQ(check_all(*c), 0);
}

TEST(CavityHelpers, QualityPreviewOfACavity) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  CavWork w;
  Opts o;
  const int t = interior_tet(*c);
  const auto g = centre(*c, t);
  const int p = c->add_point(g[0], g[1], g[2]);
  std::vector<int> el = {t}, fa(10);
  el.resize(100);
  CavLists cav{99, 1, el.data(), 9, 0, fa.data()};
  CavMesh m = c->view();
  double q = -1;
  int code = -1;
  optquacav_(o.iopt, o.ropt, p, m, cav, w, q, code);
  EXPECT_EQ(code, 0);
  EXPECT_GT(q, 0.0);
  c->sync(m);
  int icrit = 0;
  const int far = c->add_point(-1.0, -1.0, -1.0);
  // The added point belongs to the cube and not to the view taken earlier, so a new view is
  // needed. The sync before it carries over what the preview changed.
  m = c->view();
  quaselvo0_(icrit, 1, el.data(), m.imark, m, far, q, code);
  EXPECT_EQ(icrit, 1);
  EXPECT_EQ(code, 1);
  // An empty cavity gives 500, the same code the full operator returns when it gets neither
  // tetrahedra nor triangles.
  cav.nesup = 0;
  optquacav_(o.iopt, o.ropt, p, m, cav, w, q, code);
  EXPECT_EQ(code, 500);
}

// The ball of the centre vertex is symmetric about that vertex, so with equal weights both
// smoothing routines must propose the place where it already is, (1, 1, 1). Starting x at -1 shows
// that the routines really wrote a result. An empty ball is refused with flag 1.
TEST(CavityHelpers, SmoothingCandidatesOfASymmetricBall) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  const int p = c->vid(1, 1, 1);
  int germ = 0;
  for (int e = 1; e <= c->ne && germ == 0; ++e)
    for (int k = 1; k <= 4; ++k)
      if (tv(*c, e, k) == p) germ = e;
  std::vector<int> stamp(std::size_t(c->melem) + 1, 0), ball(100), pos(100);
  StampCounter counter;
  int n = 0, ierr = 0;
  Cols<const int> tm(c->intmat.data(), 4), vs(c->esuel.data(), 4);
  ball3_(tm, vs, Vec1<int>(stamp.data() + 1), counter, p, germ, 100, n, Vec1<int>(ball.data()), Vec1<int>(pos.data()),
         ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(n, 24);
  Cols<const double> xyz(c->coord.data(), 3), met(c->met.data(), 6);
  std::vector<double> vele1(std::size_t(c->melem), 1.0);
  double x[3] = {-1, -1, -1};
  int flag = -1;
  am_optimsmooqua_(p, n, ball.data(), pos.data(), tm, xyz, met, Vec1<const double>(vele1.data()), x, flag);
  EXPECT_EQ(flag, 0);
  for (double v : x) EXPECT_NEAR(v, 1.0, 1e-12);
  std::vector<int> pst(std::size_t(c->np), 0);
  int st = 0;
  am_optimsmoolen_(p, n, ball.data(), pos.data(), tm, xyz, met, Vec1<int>(pst.data()), st, x, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(st, 1);
  for (double v : x) EXPECT_NEAR(v, 1.0, 1e-12);
  am_optimsmoolen_(p, 0, ball.data(), pos.data(), tm, xyz, met, Vec1<int>(pst.data()), st, x, flag);
  EXPECT_EQ(flag, 1);
}

TEST(CavityHelpers, SurfaceCavityEdgeRolesAndCandidateTriangles) {
  auto c = cavfix::make_cube(2, 4, 100, 20);
  CavWork w;
  Opts o;
  const int f = side_triangle(*c);
  // The corners are copied, not pointed to, because the operator deletes this triangle and
  // overwrites its first vertex while they are still needed below.
  const int v[3] = {c->bface[std::size_t(f - 1) * 4], c->bface[std::size_t(f - 1) * 4 + 1],
                    c->bface[std::size_t(f - 1) * 4 + 2]};
  const int owner = c->bface[std::size_t(f - 1) * 4 + 3];
  double x[3];
  for (int k = 0; k < 3; ++k)
    x[k] = (c->coord[std::size_t(v[0] - 1) * 3 + k] + c->coord[std::size_t(v[1] - 1) * 3 + k] +
            c->coord[std::size_t(v[2] - 1) * 3 + k]) / 3.0;
  const double down[3] = {0, 0, -1};
  const int p = c->add_point(x[0], x[1], x[2], 2, down);
  int iinfo[7] = {}, ifull = 0;
  ASSERT_EQ(call(*c, w, o, p, {owner}, {f}, {f}, iinfo, ifull), 0);
  // the local edge hash of the last call: (v0, p) joins two new triangles, (v0, v1) bounds the patch
  int type = -1, ierr = -1;
  am_cavedgtyp_(v[0], p, w.nfnews, w, type, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(type, 0);
  // The ends are given in reverse order on purpose, as the lookup must not depend on it.
  am_cavedgtyp_(v[1], v[0], w.nfnews, w, type, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(type, 1);
  am_cavedgtyp_(p, 9999, w.nfnews, w, type, ierr);
  EXPECT_EQ(ierr, 1);

  Cols<const double> xyz(c->coord.data(), 3);
  const int tri[3] = {v[0], v[1], p}, flat[3] = {v[0], v[0], p};
  // The same triangle passes with a limit of 180 and is refused with 10, which no triangle can
  // meet since its largest angle is at least 60 degrees. A repeated corner gives 2 whatever the
  // limit, and a reference normal pointing the other way gives 3.
  EXPECT_EQ(testedge_(xyz, down, tri, 180.0), 0);
  EXPECT_EQ(testedge_(xyz, down, tri, 10.0), 1);
  EXPECT_EQ(testedge_(xyz, down, flat, 200.0), 2);
  const double up[3] = {0, 0, 1};
  EXPECT_EQ(testedge_(xyz, up, tri, 180.0), 3);
}

TEST(CavityChecks, StrictCheckRejectsOpenTriangleEdges) {
  readers::InDir dir("open_edges");  // a failing check writes debug.meshb
  ASSERT_TRUE(dir.ok());
  auto c = cavfix::make_cube(2, 4, 10, 10);
  CavMesh m = c->view();
  const int f = 1;
  // Triangle 1 is checked through the tetrahedron that owns it, the fourth entry of its record.
  const int t = c->bface[3];
  int e = -1;
  chkvoi2_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
           Vec1<const int>(m.lfasu), t, e);
  EXPECT_EQ(e, 0);
  c->fsufa[std::size_t(f - 1) * 4] = 0;  // open edge
  testing::internal::CaptureStdout();
  chkvoi2_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
           Vec1<const int>(m.lfasu), t, e);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(e, 1);
  EXPECT_NE(out.find("  ## ERROR: CHKVOI2: INVALID NEIGBOR "), std::string::npos);
  EXPECT_NE(out.find("## ERROR CATHED BY CHKVOI2 (NONE BLOCKING) TEST"), std::string::npos);
  // the tolerant check skips the open edge
  chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(), Vec1<const int>(m.lfasu),
          t, e);
  EXPECT_EQ(e, 0);
}

TEST(CavityChecks, BrokenTetrahedronLinksAreReported) {
  // Each row breaks one link between a tetrahedron t and its neighbour u across face k (u's face l
  // lists t back; for odd k every neighbour lists t first), for every such pair of the cube; both checks must name
  // the fault, and the mesh as it was passes.
  readers::InDir dir("broken_links");  // a failing check writes debug.meshb
  ASSERT_TRUE(dir.ok());
  struct Row {
    const char* what;
    const char* message;
  };
  const Row rows[] = {
      {"u lists another tetrahedron back", "UN-SYMMETRIX VOIS DATA BASE"},
      {"u lists t back on another face", "A NEIG. FOUND BUT NOT IN RIGHT PLACE"},
      {"t names a tetrahedron past the last", "UN-SYMMETRIX VOIS DATA BASE"},
      {"a vertex of t's face is u's opposite vertex", "A NEIG. FOUND BUT NOT IN RIGHT PLACE"},
      {"a vertex of t's face is none of u's", "A NEIG. FOUND BUT NOT IN RIGHT PLACE"},
  };
  auto c = cavfix::make_cube(2, 4, 10, 10);
  const std::vector<int> intmat0 = c->intmat, esuel0 = c->esuel;
  auto vois = [&](int e, int q) -> int& { return c->esuel[std::size_t(e - 1) * 4 + std::size_t(q - 1)]; };
  auto vert = [&](int e, int q) -> int& { return c->intmat[std::size_t(e - 1) * 4 + std::size_t(q - 1)]; };
  int npairs = 0;
  for (int t = 1; t <= c->ne; ++t)
    for (int k = 1; k <= 4; ++k) {
      const int u = nb(*c, t, k);
      if (u <= 0) continue;
      int l = 0;
      for (int q = 1; q <= 4; ++q)
        if (nb(*c, u, q) == t) l = q;
      ASSERT_GT(l, 0);
      ++npairs;
      // Round -1 breaks nothing and serves as the control. Each round ends by restoring both
      // arrays from the copies, so faults do not add up.
      for (int r = -1; r < int(std::size(rows)); ++r) {
        SCOPED_TRACE(testing::Message() << (r < 0 ? "intact" : rows[r].what) << ", t " << t << " face " << k);
        // for odd k every neighbour of t renumbered to list t on its first face (the links stay whole)
        for (int q = 1; q <= 4 && k % 2 == 1; ++q) {
          const int w = nb(*c, t, q);
          for (int j = 2; j <= 4 && w > 0; ++j)
            if (nb(*c, w, j) == t) {
              std::swap(vert(w, 1), vert(w, j));
              std::swap(vois(w, 1), vois(w, j));
            }
        }
        const int lu = k % 2 == 1 ? 1 : l;
        // The replacement is an existing tetrahedron other than t: number 1, or 2 when t is itself
        // 1.
        if (r == 0) vois(u, lu) = t == 1 ? 2 : 1;
        if (r == 1) std::swap(vois(u, lu), vois(u, lu % 4 + 1));
        if (r == 2) vois(t, k) = c->ne + 1;
        // The vertex of u opposite the common face does belong to u but not to that face, so a
        // check that merely looked for it among u's vertices would miss the fault. The next row
        // uses np + 1, which no tetrahedron contains.
        if (r == 3) vert(t, kTetFace[k - 1][0]) = vert(u, lu);
        if (r == 4) vert(t, kTetFace[k - 1][0]) = c->np + 1;
        CavMesh m = c->view();
        for (const bool strict : {false, true}) {
          int e = -1;
          testing::internal::CaptureStdout();
          (strict ? chkvoi2_ : chkvoi_)("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(),
                                         m.fsu(), Vec1<const int>(m.lfasu), t, e);
          const std::string out = testing::internal::GetCapturedStdout();
          // The control result is asserted for tetrahedra with four neighbours; those with a face
          // on the boundary are left out.
          if (r < 0 && u > 0 && nb(*c, t, 1) > 0 && nb(*c, t, 2) > 0 && nb(*c, t, 3) > 0 && nb(*c, t, 4) > 0) {
            EXPECT_EQ(e, 0) << out;
          }
          if (r >= 0) {
            EXPECT_EQ(e, 1) << out;
            EXPECT_NE(out.find(rows[r].message), std::string::npos) << out;
          }
        }
        c->intmat = intmat0;
        c->esuel = esuel0;
      }
    }
  // Guards against a search that finds no pairs. The 48 tetrahedra have 192 faces, 48 of them on
  // the boundary, which leaves 144 pairs.
  EXPECT_GT(npairs, c->ne);
}

TEST(CavityOperator, DebugModeReportsTheSteps) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  CavWork w;
  Opts o;
  inssetdebug_(0, o.iopt, o.ropt, 1);
  const int t = interior_tet(*c);
  const auto g = centre(*c, t);
  const int p = c->add_point(g[0], g[1], g[2]);
  int iinfo[7] = {}, ifull = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(call(*c, w, o, p, {t}, {}, {}, iinfo, ifull), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char* line : {" ****** entering am_genins, ipoi1 ", " ###### STEP1 : inccavvol nrestart ",
                           " ###### STEP2 : adpsurf2 nrestart ", " ###### STEP3 : INSCAVITY ",
                           " ****** leaving debug am_genins, ipoi1 ", "** addface0 ielem "})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(check_all(*c), 0);
}

TEST(CavityBudget, PrintedLineAndRaise) {
  int ms[8] = {3, 100, 2, 200, 7, 300, 9, 400};
  testing::internal::CaptureStdout();
  prtmemspace_(ms);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "           2   free points          3 free bdy points         7 free tetrahedra             9 free faces \n");
  // Capacities are raised to ten times the new sizes but never lowered: 100 gives 1000 in place of
  // 200, whereas 10 gives 100 and the existing 300 stays. The counts are not affected.
  uptmemspace_(5, 100, 10, 50, ms);
  EXPECT_EQ(ms[1], 100);
  EXPECT_EQ(ms[3], 1000);
  EXPECT_EQ(ms[5], 300);
  EXPECT_EQ(ms[7], 500);
  EXPECT_EQ(ms[2], 2);
  rstmemfac_(ms, 4);
  EXPECT_EQ(ms[6], 5);
}

// Both threads run 300 insertions on separate cubes, so state shared inside the operator would
// show up as a failed call or a broken mesh. The seeds are fixed, which makes the choice of
// tetrahedra repeatable.
TEST(CavityOperator, CallsOnDifferentMeshesRunAtOnce) {
  // each thread owns its mesh and its work record
  auto work = [](int seed, int& ok) {
    auto c = cavfix::make_cube(3, 400, 4000, 10);
    CavWork w;
    Opts o;
    std::mt19937 rng(seed);
    ok = 0;
    for (int i = 0; i < 300; ++i) {
      int t = 0;
      // Insertions leave deleted tetrahedra among the slots, so numbers are drawn until a live one
      // turns up.
      while (t == 0) {
        const int e = 1 + int(rng() % unsigned(c->ne));
        if (c->intmat[std::size_t(e - 1) * 4] > 0) t = e;
      }
      const auto g = centre(*c, t);
      const int p = c->add_point(g[0], g[1], g[2]);
      int iinfo[7] = {}, ifull = 0;
      if (call(*c, w, o, p, {t}, {}, {}, iinfo, ifull) == 0) ++ok;
    }
    // A broken mesh replaces the count by -1, which fails the comparison with 300. The main thread
    // reads the results after both joins, so ok needs no lock.
    if (check_all(*c) != 0) ok = -1;
  };
  int ok1 = 0, ok2 = 0;
  std::thread a(work, 1, std::ref(ok1)), b(work, 2, std::ref(ok2));
  a.join();
  b.join();
  EXPECT_EQ(ok1, 300);
  EXPECT_EQ(ok2, 300);
}

TEST(CavityOperator, MeshOfTrianglesOnly) {
  auto c = cavfix::make_cube(2, 4, 10, 10);
  // forget the tetrahedra: a closed surface of triangles
  for (int f = 1; f <= c->nf; ++f) {
    // The fourth entry of a triangle is its tetrahedron and that of its neighbour record goes with
    // it. Both are cleared along with ne, so that nothing refers to a tetrahedron any more.
    c->bface[std::size_t(f - 1) * 4 + 3] = 0;
    c->fsufa[std::size_t(f - 1) * 4 + 3] = 0;
  }
  c->ne = 0;
  CavWork w;
  Opts o;
  const int f = side_triangle(*c);
  const int* v = &c->bface[std::size_t(f - 1) * 4];
  double x[3];
  for (int k = 0; k < 3; ++k)
    x[k] = (c->coord[std::size_t(v[0] - 1) * 3 + k] + c->coord[std::size_t(v[1] - 1) * 3 + k] +
            c->coord[std::size_t(v[2] - 1) * 3 + k]) / 3.0;
  const double down[3] = {0, 0, -1};
  const int p = c->add_point(x[0], x[1], x[2], 2, down);
  const int nf0 = c->nf;
  int iinfo[7] = {}, ifull = 0;
  // no tetrahedron and no triangle: refused; triangles alone are accepted on a mesh without tetrahedra
  EXPECT_EQ(call(*c, w, o, p, {}, {}, {}, iinfo, ifull), 500);
  ASSERT_EQ(call(*c, w, o, p, {}, {f}, {f}, iinfo, ifull), 0);
  EXPECT_EQ(c->ne, 0);
  // Splitting one triangle at an inner point gives three new ones, one per side, and its own slot
  // stays with a first vertex of 0.
  EXPECT_EQ(c->nf - nf0, 3);
  EXPECT_EQ(c->bface[std::size_t(f - 1) * 4], 0);
  EXPECT_EQ(check_all(*c), 0);
  // every live triangle has its three neighbours back
  for (int q = 1; q <= c->nf; ++q) {
    if (c->bface[std::size_t(q - 1) * 4] <= 0) continue;
    for (int j = 0; j < 3; ++j) {
      const int g = c->fsufa[std::size_t(q - 1) * 4 + std::size_t(j)];
      // The surface is closed, so a zero neighbour would be a hole left by the insertion. The link
      // must also be mutual, though the place at which the neighbour lists q is free.
      ASSERT_GT(g, 0);
      bool back = false;
      for (int i = 0; i < 3; ++i) back = back || c->fsufa[std::size_t(g - 1) * 4 + std::size_t(i)] == q;
      EXPECT_TRUE(back);
    }
  }
}
