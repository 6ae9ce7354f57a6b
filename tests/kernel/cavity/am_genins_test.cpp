#include "kernel/cavity/am_genins.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using cavfix::Cube;
using cavfix::Opts;

struct Call {
  std::vector<int> elsup, fasup;
  int ifull = -1, ierro = -1;
  int iinfo[7] = {};
  double rinfo[3] = {};
  int nelem0 = 0, nface0 = 0;
};

// One call of an entry of the operator (run(m, cav, r)) on the cube with the given initial cavity.
template <class Run>
Call insert_by(Cube& c, Run run, std::vector<int> tets, std::vector<int> tris, int mesup, int mfsup) {
  Call r;
  r.elsup = tets;
  r.fasup = tris;
  r.elsup.resize(std::size_t(mesup) + 1);
  r.fasup.resize(std::size_t(mfsup) + 1);
  CavLists cav;
  cav.mesup = mesup;
  cav.nesup = int(tets.size());
  cav.elsup = r.elsup.data();
  cav.mfsup = mfsup;
  cav.nfsup = int(tris.size());
  cav.fasup = r.fasup.data();
  CavMesh m = c.view();
  r.nelem0 = m.nelem;
  r.nface0 = m.nface;
  run(m, cav, r);
  c.sync(m);
  return r;
}

// One call of the operator on the cube with the given initial cavity.
Call insert(Cube& c, CavWork& w, const Opts& o, int ip, std::vector<int> tets, std::vector<int> tris = {},
            std::vector<int> lfexc = {}, int mesup = 5000, int mfsup = 9000) {
  auto run = [&](CavMesh& m, CavLists& cav, Call& r) {
    insmetgen_(m, o.iopt, o.ropt, ip, int(lfexc.size()), lfexc.data(), cav, w, r.ifull, r.iinfo, r.rinfo, r.ierro);
  };
  return insert_by(c, run, std::move(tets), std::move(tris), mesup, mfsup);
}

double det6(const Cube& c, int e) {
  const int* v = &c.intmat[std::size_t(e - 1) * 4];
  const double* a = &c.coord[std::size_t(v[0] - 1) * 3];
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = c.coord[std::size_t(v[s + 1] - 1) * 3 + q] - a[q];
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}

bool alive(const Cube& c, int e) { return c.intmat[std::size_t(e - 1) * 4] > 0; }

// Neighbour checks of tetrahedra first..last; number of faults.
int check_range(Cube& c, int first, int last) {
  CavMesh m = c.view();
  int bad = 0;
  for (int t = first; t <= last; ++t) {
    if (!alive(c, t)) continue;
    int e = 0;
    chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
            Vec1<const int>(m.lfasu), t, e);
    bad += e;
    if (!(det6(c, t) > 0.0)) ++bad;
  }
  return bad;
}

int check_surface(Cube& c) {
  CavMesh m = c.view();
  int bad = 0;
  for (int f = 1; f <= c.nf; ++f) {
    if (c.bface[std::size_t(f - 1) * 4] <= 0) continue;
    int e = 0;
    SurfMesh sm = surf_mesh_of(*c.mesh);
    checkhashefr0_(sm, 0, 0, f, Vec1<const int>(m.lpoib), m.tris(), m.fsu(), Vec1<const int>(m.lfasu), e);
    bad += e;
  }
  return bad;
}

double total_volume(const Cube& c) {
  double v = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (alive(c, e)) v += det6(c, e) / 6.0;
  return v;
}

std::array<double, 3> centroid(const Cube& c, std::initializer_list<int> vs) {
  std::array<double, 3> p{0, 0, 0};
  for (int v : vs)
    for (int q = 0; q < 3; ++q) p[q] += c.coord[std::size_t(v - 1) * 3 + q] / double(vs.size());
  return p;
}

int tv(const Cube& c, int e, int k) { return c.intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
int nb(const Cube& c, int e, int k) { return c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }

// The first boundary triangle of reference ref holding vertex v; 0 when there is none.
int triangle_at(const Cube& c, int ref, int v) {
  for (int q = 1; q <= c.nf; ++q) {
    const int* t = &c.bface[std::size_t(q - 1) * 4];
    if (c.lfasu[std::size_t(q - 1)] == ref && (t[0] == v || t[1] == v || t[2] == v)) return q;
  }
  return 0;
}

// The tetrahedra around vertex p, walked from the last live tetrahedron holding it; empty when none
// holds it (a grown cavity swallowed it).
std::vector<int> ball_of_vertex(const Cube& c, std::vector<int>& stamp, StampCounter& counter, int p) {
  int germ = 0;
  for (int e = c.ne; e >= 1 && germ == 0; --e)
    if (alive(c, e) && findintmatpos_(&c.intmat[std::size_t(e - 1) * 4], p) != 0) germ = e;
  if (germ == 0) return {};
  int nball = 0, ierr = 0;
  std::vector<int> ball(600), pos(600);
  ball3_(Cols<const int>(c.intmat.data(), 4), Cols<const int>(c.esuel.data(), 4), Vec1<int>(stamp.data() + 1),
         counter, p, germ, 600, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
  EXPECT_EQ(ierr, 0);
  ball.resize(std::size_t(ierr == 0 ? nball : 0));
  return ball;
}

// The whole data base a refusal must leave as it was.
struct Snapshot {
  int ne, nf;
  std::vector<int> intmat, esuel, bface, fsufa, lfasu, coltet;
  std::vector<std::array<int, 4>> edges;
  explicit Snapshot(const Cube& c)
      : ne(c.ne),
        nf(c.nf),
        intmat(c.intmat.begin(), c.intmat.begin() + 4 * c.ne),
        esuel(c.esuel.begin(), c.esuel.begin() + 4 * c.ne),
        bface(c.bface.begin(), c.bface.begin() + 4 * c.nf),
        fsufa(c.fsufa.begin(), c.fsufa.begin() + 4 * c.nf),
        lfasu(c.lfasu.begin(), c.lfasu.begin() + c.nf),
        coltet(c.coltet.begin(), c.coltet.begin() + c.ne),
        edges(cavfix::edge_table(c)) {}
  bool operator==(const Snapshot&) const = default;
};

}  // namespace

TEST(CavityOptions, DefaultsOfTheSetter) {
  Opts o;
  // As the option table states them: integer slots 1 to 7 are 1, 1, 1, 1000, 0, 0, 10 and every
  // later one 0; the eight real slots -1, 180, -1, -1, -1, 0.8, 180, -1.
  const int first_ints[7] = {1, 1, 1, 1000, 0, 0, 10};
  for (int i = 0; i < kInsIoptLen; ++i) EXPECT_EQ(o.iopt[i], i < 7 ? first_ints[i] : 0) << "slot " << i + 1;
  const double reals[8] = {-1, 180, -1, -1, -1, 0.8, 180, -1};
  ASSERT_EQ(kInsRoptLen, 8);
  for (int i = 0; i < kInsRoptLen; ++i) EXPECT_EQ(o.ropt[i], reals[i]) << "slot " << i + 1;
  // The defaults that steer the operator read back through their accessors.
  EXPECT_EQ(insgetmrestart_(0, o.iopt, o.ropt), 10);
  EXPECT_EQ(insgetgeoapp_(0, o.iopt, o.ropt), 0.8);
  inssetmrestart_(0, o.iopt, o.ropt, 3);
  inssetgeoapp_(0, o.iopt, o.ropt, 0.5);
  blinssetevalnor_(0, o.iopt, o.ropt, 7);
  EXPECT_EQ(insgetmrestart_(0, o.iopt, o.ropt), 3);
  EXPECT_EQ(insgetgeoapp_(0, o.iopt, o.ropt), 0.5);
  EXPECT_EQ(blinsgetevalnor_(0, o.iopt, o.ropt), 7);
  EXPECT_EQ(at(o.iopt, InsIopt::blevalnor), 7);
}

TEST(CavityOptions, ErrorPrinterSpeaksOnlyForItsCodes) {
  for (int code : {0, 1, 52, 77}) {
    testing::internal::CaptureStdout();
    insgenerr_(code);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  testing::internal::CaptureStdout();
  insgenerr_(500);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  ## ERROR: INSGEOGEN: INITIAL CAVITY IS EMPTY \n");
}

TEST(CavityOperator, CentroidOfOneTetrahedronGivesFourPositiveTetrahedra) {
  auto c = cavfix::make_cube(2, 10, 100, 10);
  CavWork w;
  Opts o;
  // an interior tetrahedron: all four neighbours are tetrahedra
  int t = 0;
  for (int e = 1; e <= c->ne && t == 0; ++e)
    if (nb(*c, e, 1) > 0 && nb(*c, e, 2) > 0 && nb(*c, e, 3) > 0 && nb(*c, e, 4) > 0) t = e;
  ASSERT_GT(t, 0);
  const double vol0 = total_volume(*c);
  const auto g = centroid(*c, {tv(*c, t, 1), tv(*c, t, 2), tv(*c, t, 3), tv(*c, t, 4)});
  const int p = c->add_point(g[0], g[1], g[2]);
  const Call r = insert(*c, w, o, p, {t});
  ASSERT_EQ(r.ierro, 0);
  EXPECT_EQ(c->ne, r.nelem0 + 4);
  EXPECT_EQ(c->nf, r.nface0);
  EXPECT_FALSE(alive(*c, t));
  EXPECT_EQ(r.iinfo[2], 1);
  for (int e = r.nelem0 + 1; e <= c->ne; ++e) {
    EXPECT_GT(det6(*c, e), 0.0);
    EXPECT_GT(c->velem[std::size_t(e - 1)], 0.0);
    EXPECT_EQ(tv(*c, e, 4), p);
  }
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-12);
  EXPECT_EQ(c->pmark[std::size_t(p - 1)], 0);
}

TEST(CavityOperator, PointsOnAFaceAndOnAnEdge) {
  // a point on an interior face: 6 tetrahedra; on an edge with a shell of n: 2n
  auto c = cavfix::make_cube(2, 10, 200, 10);
  CavWork w;
  Opts o;
  int t = 0, k = 0;
  for (int e = 1; e <= c->ne && t == 0; ++e)
    for (int q = 1; q <= 4 && t == 0; ++q)
      if (nb(*c, e, q) > 0) t = e, k = q;
  static const int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  const auto g = centroid(*c, {tv(*c, t, face[k - 1][0]), tv(*c, t, face[k - 1][1]), tv(*c, t, face[k - 1][2])});
  const int p = c->add_point(g[0], g[1], g[2]);
  const double vol0 = total_volume(*c);
  Call r = insert(*c, w, o, p, {t, nb(*c, t, k)});
  ASSERT_EQ(r.ierro, 0);
  EXPECT_EQ(c->ne - r.nelem0, 6);
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);

  // the main diagonal of cell (1,1,1) (interior corner (1,1,1) to (2,2,2)): its shell is the 6
  // tetrahedra of the cell
  const int a = c->vid(1, 1, 1), b = c->vid(2, 2, 2);
  std::vector<int> shell;
  for (int e = 1; e <= c->ne; ++e) {
    if (!alive(*c, e)) continue;
    int hit = 0;
    for (int q = 1; q <= 4; ++q) hit += (tv(*c, e, q) == a || tv(*c, e, q) == b) ? 1 : 0;
    if (hit == 2) shell.push_back(e);
  }
  ASSERT_EQ(shell.size(), 6u);
  const auto m = centroid(*c, {a, b});
  const int p2 = c->add_point(m[0], m[1], m[2]);
  r = insert(*c, w, o, p2, shell);
  ASSERT_EQ(r.ierro, 0);
  EXPECT_EQ(c->ne - r.nelem0, 12);
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-12);
}

TEST(CavityOperator, BoundaryPointInsideATriangleCreatesThreeTriangles) {
  auto c = cavfix::make_cube(2, 10, 100, 10);
  CavWork w;
  Opts o;
  // a triangle of the side z = 0 holding the face point (1,1,0)
  const int centre = c->vid(1, 1, 0);
  const int f = triangle_at(*c, 5, centre);
  ASSERT_GT(f, 0);
  const int* v = &c->bface[std::size_t(f - 1) * 4];
  const int owner = v[3];
  const auto g = centroid(*c, {v[0], v[1], v[2]});
  const double down[3] = {0, 0, -1};
  const int p = c->add_point(g[0], g[1], g[2], 2, down);
  const std::size_t nedge0 = cavfix::edge_table(*c).size();
  const double vol0 = total_volume(*c);
  const Call r = insert(*c, w, o, p, {owner}, {f}, {f});
  ASSERT_EQ(r.ierro, 0);
  EXPECT_EQ(c->nf - r.nface0, 3);
  EXPECT_EQ(c->ne - r.nelem0, 3);
  EXPECT_EQ(c->bface[std::size_t(f - 1) * 4], 0);
  EXPECT_EQ(r.iinfo[3], 1);
  EXPECT_EQ(cavfix::edge_table(*c).size(), nedge0 + 3);
  for (int q = r.nface0 + 1; q <= c->nf; ++q) {
    EXPECT_EQ(c->lfasu[std::size_t(q - 1)], 5);
    EXPECT_GT(c->facare[std::size_t(q - 1)], 0.0);
  }
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_EQ(check_surface(*c), 0);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-12);
}

// A point of a side a few units in the last place off the side's plane, as a CAD kernel leaves the
// points of a face in an axis plane (1e-17 where 0 is meant), whose volume cavity takes in a
// triangle of the side that its surface cavity does not replace: the tetrahedron of that kept
// triangle and the point is flat, though the volume test's round-off guard, weighed on terms that
// all carry the small coordinate, passes it. The operator refuses the point (code 5) and makes no
// tetrahedron of four points of the side; with the kept triangle in the surface cavity too, the
// point goes in.
TEST(CavityOperator, APointOfASideMakesNoFlatTetrahedronWithAKeptTriangleOfTheSide) {
  for (const double lift : {1e-17, -1e-17, 0.0}) {
    SCOPED_TRACE(lift);
    auto c = cavfix::make_cube(2, 10, 100, 10);
    CavWork w;
    Opts o;  // the surface cavity as given, as the surface operators ask
    inssetiblkfa_(0, o.iopt, o.ropt, 1);
    // a triangle of the side z = 0 at the face point (1,1,0), and its neighbour on the side
    const int f = triangle_at(*c, 5, c->vid(1, 1, 0));
    ASSERT_GT(f, 0);
    int g = 0;
    for (int k = 0; k < 3 && g == 0; ++k) {
      const int h = c->fsufa[std::size_t(f - 1) * 4 + std::size_t(k)];
      if (h > 0 && c->lfasu[std::size_t(h - 1)] == 5) g = h;
    }
    ASSERT_GT(g, 0);
    const int* v = &c->bface[std::size_t(f - 1) * 4];
    const auto m = centroid(*c, {v[0], v[1], v[2]});
    const double down[3] = {0, 0, -1};
    const int p = c->add_point(m[0], m[1], lift, 2, down);
    const int tf = c->bface[std::size_t(f - 1) * 4 + 3], tg = c->bface[std::size_t(g - 1) * 4 + 3];
    const Snapshot before(*c);
    const Call r = insert(*c, w, o, p, {tf, tg}, {f}, {f});
    EXPECT_EQ(r.ierro, 5);
    EXPECT_EQ(Snapshot(*c), before);
    // nothing flat was made, refused or not
    for (int e = 1; e <= c->ne; ++e) {
      if (!alive(*c, e)) continue;
      bool flat = true;
      for (int q = 1; q <= 4; ++q) flat = flat && std::fabs(c->coord[std::size_t(tv(*c, e, q) - 1) * 3 + 2]) < 1e-9;
      EXPECT_FALSE(flat) << "tetrahedron " << e << " lies in the side";
    }
    const Call both = insert(*c, w, o, p, {tf, tg}, {f, g}, {f});
    EXPECT_EQ(both.ierro, 0);
    EXPECT_EQ(check_range(*c, 1, c->ne), 0);
    EXPECT_EQ(check_surface(*c), 0);
  }
}

TEST(CavityOperator, RefusalsLeaveTheDataBaseAsItWas) {
  auto c = cavfix::make_cube(2, 10, 100, 10);
  CavWork w;
  const int centre = c->vid(1, 1, 0);
  const int f = triangle_at(*c, 5, centre);
  const int* v = &c->bface[std::size_t(f - 1) * 4];
  const int owner = v[3];
  // near an edge of the triangle: the new triangle on that edge has an angle near 180 degrees
  const auto g = centroid(*c, {v[0], v[1], v[2]});
  const auto e = centroid(*c, {v[0], v[1]});
  const double down[3] = {0, 0, -1};
  const int p = c->add_point(0.9 * e[0] + 0.1 * g[0], 0.9 * e[1] + 0.1 * g[1], 0.0, 2, down);
  const Snapshot before(*c);
  {
    Opts o;
    EXPECT_EQ(insert(*c, w, o, p, {}).ierro, 500);
    EXPECT_EQ(Snapshot(*c), before);
  }
  {
    Opts o;
    inssetmrestart_(0, o.iopt, o.ropt, 0);
    inssetangm_(0, o.iopt, o.ropt, 120.0);
    EXPECT_EQ(insert(*c, w, o, p, {owner}, {f}, {f}).ierro, 20);
    EXPECT_EQ(Snapshot(*c), before);
  }
  {
    Opts o;
    inssetgeoapp_(0, o.iopt, o.ropt, 1.0);
    EXPECT_EQ(insert(*c, w, o, p, {owner}, {f}, {f}).ierro, 35);
    EXPECT_EQ(Snapshot(*c), before);
  }
  {
    Opts o;  // quality bounds of the new triangles and tetrahedra
    inssetqfmax_(0, o.iopt, o.ropt, 1.0);
    Call r = insert(*c, w, o, p, {owner}, {f}, {f});
    EXPECT_EQ(r.ierro, 30);
    EXPECT_GT(r.rinfo[1], 1.0);
    EXPECT_EQ(Snapshot(*c), before);
    Opts o2;
    inssetqemax_(0, o2.iopt, o2.ropt, 1.0);
    r = insert(*c, w, o2, p, {owner}, {f}, {f});
    EXPECT_EQ(r.ierro, 31);
    EXPECT_GT(r.rinfo[2], 1.0);
    EXPECT_EQ(Snapshot(*c), before);
  }
  {
    Opts o;  // growth forbidden: the host of another point has negative faces
    inssetiblkel_(0, o.iopt, o.ropt, 1);
    const int q = c->add_point(1.5, 1.5, 1.5);
    EXPECT_EQ(insert(*c, w, o, q, {owner}).ierro, 81);
    EXPECT_EQ(Snapshot(*c), before);
    --c->np;
  }
  {
    Opts o;  // the ball of a vertex collapsed onto a neighbour removes it
    inssetnorempts_(0, o.iopt, o.ropt, 1);
    const int v = c->vid(1, 1, 1);
    std::vector<int> ball;
    int keep = 0;
    for (int t = 1; t <= c->ne; ++t)
      for (int k = 1; k <= 4; ++k)
        if (tv(*c, t, k) == v) ball.push_back(t);
    for (int k = 1; k <= 4 && keep == 0; ++k)
      if (tv(*c, ball[0], k) != v && c->lpoib[std::size_t(tv(*c, ball[0], k) - 1)] == 0) keep = tv(*c, ball[0], k);
    if (keep == 0) keep = tv(*c, ball[0], tv(*c, ball[0], 1) == v ? 2 : 1);
    const Call r = insert(*c, w, o, keep, ball);
    EXPECT_TRUE(r.ierro == 36 || r.ierro == 12) << r.ierro;
    EXPECT_EQ(Snapshot(*c), before);
  }
}

TEST(CavityOperator, TooManyCavityTrianglesIsRefused) {
  auto c = cavfix::make_cube(27, 10, 10, 10);
  CavWork w;
  Opts o;
  ASSERT_GT(c->nf, 8192);
  std::vector<int> tris(8193);
  for (int q = 0; q < 8193; ++q) tris[std::size_t(q)] = q + 1;
  const int corner = c->vid(0, 0, 0);
  int t = 0;
  for (int e = 1; e <= c->ne && t == 0; ++e)
    for (int q = 1; q <= 4; ++q)
      if (tv(*c, e, q) == corner) t = e;
  const Snapshot before(*c);
  const Call r = insert(*c, w, o, corner, {t}, tris, {}, 100, 9000);
  EXPECT_EQ(r.ierro, 115);
  EXPECT_EQ(Snapshot(*c), before);
}

TEST(CavityOperator, ListsHoldWhatTheirRecordWasSizedFor) {
  // The local surface of 8193 triangles: beyond the default record's 8192 local faces (refused
  // with code 115 above), within those of a local work record (32 x 20000).
  {
    auto c = cavfix::make_cube(27, 10, 10, 10);
    ASSERT_GT(c->nf, 8192);
    std::vector<int> tris(8193);
    for (int q = 0; q < 8193; ++q) tris[std::size_t(q)] = q + 1;
    const int corner = c->vid(0, 0, 0);
    int t = 0;
    for (int e = 1; e <= c->ne && t == 0; ++e)
      for (int q = 1; q <= 4; ++q)
        if (tv(*c, e, q) == corner) t = e;
    Opts o;
    const std::unique_ptr<LocWork> local = std::make_unique<LocWork>();
    EXPECT_EQ(local->rec[0], local->caps[0]);
    const Snapshot before(*c);
    // the callers' entry: the local-record operator on the record's arrays
    auto run = [&](CavMesh& m, CavLists& cav, Call& q) {
      insmetgen_locwk_(m, o.iopt, o.ropt, corner, cav, *local, q.ifull, q.iinfo, q.rinfo, q.ierro);
    };
    testing::internal::CaptureStdout();
    const Call r = insert_by(*c, run, {t}, tris, 100, 9000);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(r.ierro, 115);
    if (r.ierro != 0) {
      EXPECT_EQ(Snapshot(*c), before);
    }
  }
}

namespace {

// A tetrahedron holding p (barycentric walk from `start`, else a scan); 0 when none.
int locate(const Cube& c, const double* p, int start) {
  static const int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  auto side = [&](int e, int k) {
    const double* a = &c.coord[std::size_t(tv(c, e, face[k][0]) - 1) * 3];
    const double* b = &c.coord[std::size_t(tv(c, e, face[k][1]) - 1) * 3];
    const double* d = &c.coord[std::size_t(tv(c, e, face[k][2]) - 1) * 3];
    double u[3], v[3], x[3];
    for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], v[q] = d[q] - a[q], x[q] = p[q] - a[q];
    return (u[1] * v[2] - u[2] * v[1]) * x[0] + (u[2] * v[0] - u[0] * v[2]) * x[1] + (u[0] * v[1] - u[1] * v[0]) * x[2];
  };
  auto inside = [&](int e, int& out) {
    out = 0;
    double worst = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double s = side(e, k);
      if (s < worst) worst = s, out = k + 1;
    }
    return out == 0;
  };
  int e = start;
  for (int step = 0; step < 2000 && e > 0 && alive(c, e); ++step) {
    int out = 0;
    if (inside(e, out)) return e;
    e = nb(c, e, out);
  }
  for (int q = 1; q <= c.ne; ++q) {
    int out = 0;
    if (alive(c, q) && inside(q, out)) return q;
  }
  return 0;
}

}  // namespace

TEST(CavityOperator, RandomInsertionsAndRemovalsKeepTheMeshValid) {
  const int nops = 6000;
  auto c = cavfix::make_cube(3, nops + 10, 60 * nops, 10);
  CavWork w;
  Opts o;
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> u(0.05, 2.95);
  const double vol0 = total_volume(*c);
  const auto edges0 = cavfix::edge_table(*c);
  std::vector<int> germ(std::size_t(c->mpoin) + 1, 0);
  for (int e = 1; e <= c->ne; ++e)
    for (int q = 1; q <= 4; ++q) germ[std::size_t(tv(*c, e, q))] = e;
  std::vector<int> inserted;
  std::vector<int> stamp(std::size_t(c->melem) + 1, 0);
  StampCounter counter;
  int last = 1, nins = 0, nrem = 0;
  auto refresh = [&](int from) {
    for (int e = from; e <= c->ne; ++e)
      for (int q = 1; q <= 4; ++q) germ[std::size_t(tv(*c, e, q))] = e;
  };
  for (int op = 0; op < nops; ++op) {
    const bool remove = !inserted.empty() && (op % 3 == 2);
    if (!remove) {
      const double x[3] = {u(rng), u(rng), u(rng)};
      const int host = locate(*c, x, last);
      ASSERT_GT(host, 0);
      const int p = c->add_point(x[0], x[1], x[2]);
      const Call r = insert(*c, w, o, p, {host});
      if (r.ierro != 0) {
        --c->np;  // the point was never used
        continue;
      }
      ++nins;
      inserted.push_back(p);
      refresh(r.nelem0 + 1);
      last = c->ne;
      ASSERT_EQ(check_range(*c, r.nelem0 + 1, c->ne), 0) << "after inserting " << p;
    } else {
      const std::size_t pick = std::size_t(rng() % inserted.size());
      const int p = inserted[pick];
      if (!alive(*c, germ[std::size_t(p)])) {  // swallowed by a grown cavity
        inserted[pick] = inserted.back();
        inserted.pop_back();
        continue;
      }
      int nball = 0, ierr = 0;
      std::vector<int> ball(600), pos(600);
      ball3_(Cols<const int>(c->intmat.data(), 4), Cols<const int>(c->esuel.data(), 4), Vec1<int>(stamp.data() + 1),
             counter, p, germ[std::size_t(p)], 600, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
      ASSERT_EQ(ierr, 0);
      // collapse p onto an interior vertex of its ball
      bool done = false;
      for (int i = 0; i < nball && !done; ++i)
        for (int q = 1; q <= 4 && !done; ++q) {
          const int v = tv(*c, ball[std::size_t(i)], q);
          if (v == p || c->lpoib[std::size_t(v - 1)] != 0) continue;
          const Call r = insert(*c, w, o, v, std::vector<int>(ball.begin(), ball.begin() + nball));
          if (r.ierro != 0) continue;
          done = true;
          ++nrem;
          refresh(r.nelem0 + 1);
          last = c->ne;
          inserted[pick] = inserted.back();
          inserted.pop_back();
          ASSERT_EQ(check_range(*c, r.nelem0 + 1, c->ne), 0) << "after removing " << p;
          for (int e = 1; e <= c->ne; ++e) {
            if (!alive(*c, e)) continue;
            for (int s = 1; s <= 4; ++s) ASSERT_NE(tv(*c, e, s), p);
          }
        }
    }
    if (op % 250 == 249) {
      ASSERT_EQ(check_range(*c, 1, c->ne), 0);
      ASSERT_NEAR(total_volume(*c), vol0, 1e-9);
    }
  }
  std::printf("insertions %d removals %d live tetrahedra %d\n", nins, nrem, c->ne);
  EXPECT_GT(nins, nops / 2);
  EXPECT_GT(nrem, nops / 10);
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_EQ(check_surface(*c), 0);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-9);
  EXPECT_EQ(cavfix::edge_table(*c), edges0);
}

// With free slots lent (those the earlier cavities freed), the new tetrahedra take them from the
// end of the list before any is appended, the call lists what it made, every one a tetrahedron of
// the new vertex's ball, with its mark cleared; the mesh stays valid and keeps its volume.
TEST(CavityOperator, LentFreeSlotsAreFilledBeforeAppending) {
  const int nops = 1500;
  auto c = cavfix::make_cube(3, nops + 10, 30 * nops, 10);
  CavWork w;
  Opts o;
  std::mt19937 rng(777);
  std::uniform_real_distribution<double> u(0.05, 2.95);
  const double vol0 = total_volume(*c);
  std::vector<int> freed, made(kMLoc, 0);
  int last = 1, nins = 0, nreused = 0;
  for (int op = 0; op < nops; ++op) {
    const double x[3] = {u(rng), u(rng), u(rng)};
    const int host = locate(*c, x, last);
    ASSERT_GT(host, 0);
    const int p = c->add_point(x[0], x[1], x[2]);
    TetSlots slots;
    slots.free = freed.data();
    slots.nfree = int(freed.size());
    slots.made = made.data();
    slots.mmade = kMLoc;
    const std::vector<int> before = freed;
    int nesup = 0;
    const int ne0 = c->ne;
    auto run = [&](CavMesh& m, CavLists& cav, Call& r) {
      m.slots = &slots;
      insmetgen_(m, o.iopt, o.ropt, p, 0, nullptr, cav, w, r.ifull, r.iinfo, r.rinfo, r.ierro);
      nesup = cav.nesup;
    };
    const Call r = insert_by(*c, run, {host}, {}, 5000, 9000);
    if (r.ierro != 0) {
      --c->np;
      ASSERT_EQ(slots.nfree, int(before.size()));
      continue;
    }
    ++nins;
    // the slots taken are the last ones of the list, in its reverse order, then appended ones
    const int ntaken = int(before.size()) - slots.nfree;
    ASSERT_GE(ntaken, 0);
    ASSERT_LE(ntaken, slots.nmade);
    for (int i = 0; i < ntaken; ++i) EXPECT_EQ(made[std::size_t(i)], before[before.size() - 1 - std::size_t(i)]);
    EXPECT_EQ(c->ne - ne0, slots.nmade - ntaken);
    for (int i = ntaken; i < slots.nmade; ++i) EXPECT_EQ(made[std::size_t(i)], ne0 + 1 + (i - ntaken));
    nreused += ntaken;
    for (int i = 0; i < slots.nmade; ++i) {
      const int t = made[std::size_t(i)];
      ASSERT_TRUE(alive(*c, t)) << t;
      EXPECT_EQ(tv(*c, t, 4), p);
      EXPECT_EQ(c->lelem[std::size_t(t - 1)], 0);
      int e = 0;
      CavMesh m = c->view();
      chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
              Vec1<const int>(m.lfasu), t, e);
      ASSERT_EQ(e, 0) << t;
    }
    freed.resize(std::size_t(slots.nfree));
    for (int i = 0; i < nesup; ++i) freed.push_back(r.elsup[std::size_t(i)]);
    last = made[0];
  }
  EXPECT_GT(nins, nops / 2);
  EXPECT_GE(nreused, nins - 1);  // each cavity frees a slot at least, and the next one takes it
  int live = 0;
  for (int e = 1; e <= c->ne; ++e) live += alive(*c, e) ? 1 : 0;
  EXPECT_EQ(live + int(freed.size()), c->ne);  // every dead slot is on the list
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_EQ(check_surface(*c), 0);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-9);
}

TEST(CavityOperator, NewTetrahedraCarryTheMeasuresOfTheirOwnVertices) {
  // Insertions and collapses in an anisotropic metric, with and without the operator's quality
  // bound, on one work record: the volume, quality and height of every new tetrahedron are those
  // of its vertices, to the last bit.
  for (const double qemax : {0.0, 1e6}) {
    SCOPED_TRACE(testing::Message() << "qemax " << qemax);
    const int nops = 400;
    auto c = cavfix::make_cube(3, nops + 10, 60 * nops, 10);
    auto anisotropic = [&](int v) {
      const double* x = &c->coord[std::size_t(v - 1) * 3];
      double* mm = &c->met[std::size_t(v - 1) * 6];
      mm[0] = 1.0 + x[0], mm[1] = 0.2 * x[1], mm[2] = 0.1, mm[3] = 2.0 + x[1], mm[4] = -0.1 * x[2],
      mm[5] = 1.0 + 0.5 * x[2];
    };
    for (int v = 1; v <= c->np; ++v) anisotropic(v);
    CavWork w;
    Opts o;
    inssetqemax_(0, o.iopt, o.ropt, qemax);
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> u(0.05, 2.95);
    std::vector<int> inserted;
    std::vector<int> stamp(std::size_t(c->melem) + 1, 0);
    StampCounter counter;
    int last = 1, checked = 0;
    auto expect_own_measures = [&](int first) {
      const Cols<const double> xyz(c->coord.data(), 3), met(c->met.data(), 6);
      for (int e = first; e <= c->ne; ++e) {
        double v = 0.0, q = 0.0, h = -1.0;
        int flag = 0;
        qualtet0_(tv(*c, e, 1), tv(*c, e, 2), tv(*c, e, 3), tv(*c, e, 4), xyz, met, v, q, h, flag, 1, -1.0);
        const std::size_t i = std::size_t(e - 1);
        ASSERT_EQ(std::memcmp(&v, &c->velem[i], sizeof v), 0) << e;
        ASSERT_EQ(std::memcmp(&q, &c->vele1[i], sizeof q), 0) << e;
        ASSERT_EQ(std::memcmp(&h, &c->helem[i], sizeof h), 0) << e;
        ++checked;
      }
    };
    for (int op = 0; op < nops; ++op) {
      if (inserted.empty() || op % 3 != 2) {
        const double x[3] = {u(rng), u(rng), u(rng)};
        const int host = locate(*c, x, last);
        ASSERT_GT(host, 0);
        const int p = c->add_point(x[0], x[1], x[2]);
        anisotropic(p);
        const Call r = insert(*c, w, o, p, {host});
        if (r.ierro != 0) {
          --c->np;
          continue;
        }
        inserted.push_back(p);
        last = c->ne;
        expect_own_measures(r.nelem0 + 1);
        continue;
      }
      const int p = inserted.back();
      inserted.pop_back();
      const std::vector<int> ball = ball_of_vertex(*c, stamp, counter, p);
      const int nball = int(ball.size());
      for (int i = 0; i < nball; ++i) {
        const int v = tv(*c, ball[std::size_t(i)], 1 + int(rng() % 4));
        if (v == p || c->lpoib[std::size_t(v - 1)] != 0) continue;
        const Call r = insert(*c, w, o, v, ball);
        if (r.ierro != 0) continue;
        last = c->ne;
        expect_own_measures(r.nelem0 + 1);
        break;
      }
    }
    EXPECT_GT(checked, 2 * nops);
  }
}

TEST(CavityOperator, RandomBoundaryInsertionsAndRemovalsKeepTheSurfaceValid) {
  const int nops = 900;
  auto c = cavfix::make_cube(3, nops + 10, 80 * nops, 8 * nops);
  CavWork w;
  Opts o;
  std::mt19937 rng(4242);
  std::uniform_real_distribution<double> u(0.15, 0.85);
  const double vol0 = total_volume(*c);
  std::vector<int> germ(std::size_t(c->mpoin) + 1, 0), stamp(std::size_t(c->melem) + 1, 0);
  for (int e = 1; e <= c->ne; ++e)
    for (int q = 1; q <= 4; ++q) germ[std::size_t(tv(*c, e, q))] = e;
  auto refresh = [&](int from) {
    for (int e = from; e <= c->ne; ++e)
      for (int q = 1; q <= 4; ++q) germ[std::size_t(tv(*c, e, q))] = e;
  };
  StampCounter counter;
  std::vector<int> added;
  int nins = 0, nrem = 0;
  auto bptype = [&](int v) {
    const int b = c->lpoib[std::size_t(v - 1)];
    return b > 0 ? c->bconi[std::size_t(b - 1) * 6 + 3] : -1;
  };
  for (int op = 0; op < nops; ++op) {
    if (op % 3 != 2 || added.empty()) {
      // a random live triangle and a point well inside it
      int f = 0;
      while (f == 0) {
        const int g = 1 + int(rng() % unsigned(c->nf));
        if (c->bface[std::size_t(g - 1) * 4] > 0) f = g;
      }
      const int* v = &c->bface[std::size_t(f - 1) * 4];
      double l1 = u(rng), l2 = u(rng) * (1.0 - l1);
      const double l3 = 1.0 - l1 - l2;
      if (l2 < 0.1 || l3 < 0.1) continue;
      double x[3];
      for (int q = 0; q < 3; ++q)
        x[q] = l1 * c->coord[std::size_t(v[0] - 1) * 3 + q] + l2 * c->coord[std::size_t(v[1] - 1) * 3 + q] +
               l3 * c->coord[std::size_t(v[2] - 1) * 3 + q];
      const int ref = c->lfasu[std::size_t(f - 1)];
      double nrm[3] = {0, 0, 0};
      nrm[(ref - 1) / 2] = (ref % 2 == 1) ? -1.0 : 1.0;
      const int p = c->add_point(x[0], x[1], x[2], 2, nrm);
      const Call r = insert(*c, w, o, p, {v[3]}, {f}, {f});
      if (r.ierro != 0) {
        --c->np;
        --c->nbp;
        continue;
      }
      ++nins;
      added.push_back(p);
      refresh(r.nelem0 + 1);
      ASSERT_EQ(check_range(*c, r.nelem0 + 1, c->ne), 0) << "after inserting " << p;
    } else {
      const std::size_t pick = std::size_t(rng() % added.size());
      const int p = added[pick];
      if (!alive(*c, germ[std::size_t(p)])) {
        added[pick] = added.back();
        added.pop_back();
        continue;
      }
      std::vector<int> tris, cands;
      for (int f = 1; f <= c->nf; ++f) {
        const int* v = &c->bface[std::size_t(f - 1) * 4];
        if (v[0] <= 0 || (v[0] != p && v[1] != p && v[2] != p)) continue;
        tris.push_back(f);
        for (int q = 0; q < 3; ++q)
          if (v[q] != p && bptype(v[q]) == 2) cands.push_back(v[q]);
      }
      int nball = 0, ierr = 0;
      std::vector<int> ball(600), pos(600);
      ball3_(Cols<const int>(c->intmat.data(), 4), Cols<const int>(c->esuel.data(), 4), Vec1<int>(stamp.data() + 1),
             counter, p, germ[std::size_t(p)], 600, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
      ASSERT_EQ(ierr, 0);
      for (int q : cands) {
        const Call r = insert(*c, w, o, q, std::vector<int>(ball.begin(), ball.begin() + nball), tris);
        if (r.ierro != 0) continue;
        ++nrem;
        refresh(r.nelem0 + 1);
        added[pick] = added.back();
        added.pop_back();
        ASSERT_EQ(check_range(*c, r.nelem0 + 1, c->ne), 0) << "after removing " << p;
        break;
      }
    }
    if (op % 100 == 99) {
      ASSERT_EQ(check_range(*c, 1, c->ne), 0) << op;
      ASSERT_EQ(check_surface(*c), 0) << op;
    }
  }
  std::printf("boundary insertions %d removals %d triangles %d\n", nins, nrem, c->nf);
  EXPECT_GT(nins, nops / 3);
  EXPECT_GT(nrem, nops / 20);
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_EQ(check_surface(*c), 0);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-9);
  // the edge table holds exactly the edges of the live triangles
  std::vector<std::array<int, 2>> live;
  for (int f = 1; f <= c->nf; ++f) {
    const int* v = &c->bface[std::size_t(f - 1) * 4];
    if (v[0] <= 0) continue;
    for (int j = 0; j < 3; ++j) live.push_back({std::min(v[(j + 1) % 3], v[(j + 2) % 3]), std::max(v[(j + 1) % 3], v[(j + 2) % 3])});
  }
  std::sort(live.begin(), live.end());
  live.erase(std::unique(live.begin(), live.end()), live.end());
  std::vector<std::array<int, 2>> keys;
  for (const auto& r : cavfix::edge_table(*c)) keys.push_back({r[0], r[1]});
  EXPECT_EQ(keys, live);
}

TEST(CavityOperator, PointOnARidgeContinuesTheLine) {
  auto c = cavfix::make_cube(2, 10, 100, 20);
  CavWork w;
  Opts o;
  const int a = c->vid(0, 0, 0), b = c->vid(1, 0, 0);  // a cube edge (sides y = 0 and z = 0)
  std::vector<int> tets, tris;
  for (int e = 1; e <= c->ne; ++e) {
    int hit = 0;
    for (int q = 1; q <= 4; ++q) hit += (tv(*c, e, q) == a || tv(*c, e, q) == b) ? 1 : 0;
    if (hit == 2) tets.push_back(e);
  }
  for (int f = 1; f <= c->nf; ++f) {
    const int* v = &c->bface[std::size_t(f - 1) * 4];
    int hit = 0;
    for (int q = 0; q < 3; ++q) hit += (v[q] == a || v[q] == b) ? 1 : 0;
    if (hit == 2) tris.push_back(f);
  }
  ASSERT_EQ(tris.size(), 2u);
  const int p = c->add_point(0.5, 0.0, 0.0, 1);
  const Call r = insert(*c, w, o, p, tets, tris, tris);
  ASSERT_EQ(r.ierro, 0);
  EXPECT_EQ(c->nf - r.nface0, 4);
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_EQ(check_surface(*c), 0);
  int found = -1, type = -1;
  glofndhashefr_(c->mesh.get(), a, b, found, type);
  EXPECT_EQ(found, 0);
  glofndhashefr_(c->mesh.get(), std::min(a, p), std::max(a, p), found, type);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(type, 1);
  glofndhashefr_(c->mesh.get(), std::min(b, p), std::max(b, p), found, type);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(type, 1);
  // a surface point on the same ridge position is refused: it would remove a line
  auto d = cavfix::make_cube(2, 10, 100, 20);
  const double down[3] = {0, 0, -1};
  const int q = d->add_point(0.5, 0.0, 0.0, 2, down);
  EXPECT_NE(insert(*d, w, o, q, tets, tris, tris).ierro, 0);
}

TEST(CavityOperator, PointsOnAnInternalSurfaceAndOnItsNonManifoldLine) {
  testing::internal::CaptureStdout();  // the linking reports the internal surface
  auto c = cavfix::make_cube(4, 10, 200, 40, true);
  testing::internal::GetCapturedStdout();
  CavWork w;
  Opts o;
  inssetgeoapp_(0, o.iopt, o.ropt, -1.0);
  ASSERT_EQ(check_range(*c, 1, c->ne), 0);
  ASSERT_EQ(check_surface(*c), 0);
  const double vol0 = total_volume(*c);
  // an internal triangle in the middle of the plane x = 2, with its two tetrahedra
  const int centre = c->vid(2, 2, 2);
  const int f = triangle_at(*c, 7, centre);
  ASSERT_GT(f, 0);
  const int* v = &c->bface[std::size_t(f - 1) * 4];
  const int t1 = v[3], t2 = c->fsufa[std::size_t(f - 1) * 4 + 3];
  ASSERT_GT(t2, 0);
  const auto g = centroid(*c, {v[0], v[1], v[2]});
  const double east[3] = {1, 0, 0};
  const int p = c->add_point(g[0], g[1], g[2], 2, east);
  Call r = insert(*c, w, o, p, {t1, t2}, {f}, {f});
  ASSERT_EQ(r.ierro, 0);
  EXPECT_EQ(c->nf - r.nface0, 3);
  EXPECT_EQ(c->ne - r.nelem0, 6);
  for (int q = r.nface0 + 1; q <= c->nf; ++q) EXPECT_GT(c->fsufa[std::size_t(q - 1) * 4 + 3], 0);  // two sides
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_EQ(check_surface(*c), 0);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-12);

  // the midpoint of a non-manifold edge where the plane meets the side z = 0: the caller removes
  // that edge and allows non-manifold edges
  const int a = c->vid(2, 1, 0), b = c->vid(2, 2, 0);
  int found = 0, type = 0;
  glofndhashefr_(c->mesh.get(), std::min(a, b), std::max(a, b), found, type);
  ASSERT_EQ(found, 1);
  ASSERT_EQ(type, 2);
  std::vector<int> tets, tris;
  for (int e = 1; e <= c->ne; ++e) {
    if (!alive(*c, e)) continue;
    int hit = 0;
    for (int q = 1; q <= 4; ++q) hit += (tv(*c, e, q) == a || tv(*c, e, q) == b) ? 1 : 0;
    if (hit == 2) tets.push_back(e);
  }
  for (int q = 1; q <= c->nf; ++q) {
    const int* u = &c->bface[std::size_t(q - 1) * 4];
    if (u[0] <= 0) continue;
    int hit = 0;
    for (int k = 0; k < 3; ++k) hit += (u[k] == a || u[k] == b) ? 1 : 0;
    if (hit == 2) tris.push_back(q);
  }
  ASSERT_EQ(tris.size(), 3u);
  const int m = c->add_point(2.0, 1.5, 0.0, 1);
  std::vector<int> el = tets, fa = tris;
  el.resize(1001);
  fa.resize(1001);
  CavLists cav{1000, int(tets.size()), el.data(), 1000, 3, fa.data()};
  CavMesh mv = c->view();
  const int pair[2] = {a, b};
  int ifull = 0, ierro = -1, iinfo[7] = {};
  double rinfo[3] = {};
  const int nf0 = c->nf;
  insmetgen0_(mv, o.iopt, o.ropt, m, 3, tris.data(), 1, 128, 1, pair, cav, w, ifull, iinfo, rinfo, ierro);
  c->sync(mv);
  ASSERT_EQ(ierro, 0);
  EXPECT_EQ(c->nf - nf0, 6);
  glofndhashefr_(c->mesh.get(), std::min(a, b), std::max(a, b), found, type);
  EXPECT_EQ(found, 0);
  for (int end : {a, b}) {
    glofndhashefr_(c->mesh.get(), std::min(end, m), std::max(end, m), found, type);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(type, 2);
  }
  EXPECT_EQ(check_range(*c, 1, c->ne), 0);
  EXPECT_EQ(check_surface(*c), 0);
  // the three triangles on (a, m) form one cycle of negated neighbours
  int ncycle = 0;
  for (int q = nf0 + 1; q <= c->nf; ++q) {
    const int* u = &c->bface[std::size_t(q - 1) * 4];
    for (int j = 0; j < 3; ++j) {
      const int x = u[(j + 1) % 3], y = u[(j + 2) % 3];
      if ((x == a && y == m) || (x == m && y == a)) {
        EXPECT_LT(c->fsufa[std::size_t(q - 1) * 4 + std::size_t(j)], 0);
        ++ncycle;
      }
    }
  }
  EXPECT_EQ(ncycle, 3);
  EXPECT_NEAR(total_volume(*c), vol0, 1e-12);
}

namespace {

// The cavity lists of a call whose initial cavity is `ball`, with room for 5000 tetrahedra and 9000
// triangles in the call's own arrays; close_lists cuts those arrays to what the operator left.
CavLists open_lists(Call& r, const std::vector<int>& ball) {
  r.elsup = ball;
  r.elsup.resize(5001);
  r.fasup.resize(9001);
  CavLists cav;
  cav.mesup = 5000;
  cav.nesup = int(ball.size());
  cav.elsup = r.elsup.data();
  cav.mfsup = 9000;
  cav.fasup = r.fasup.data();
  return cav;
}

void close_lists(Call& r, const CavLists& cav) {
  r.elsup.resize(std::size_t(cav.nesup));
  r.fasup.resize(std::size_t(cav.nfsup));
}

// A collapse as the volume coarsening makes it: the ball of the removed vertex corrected for v
// (volume tests only), then the operator on the corrected list, told or not that the list is the
// correction's own outcome.
Call collapse(Cube& c, CavWork& w, const Opts& o, int v, const std::vector<int>& ball, bool tested, int& step1) {
  Call r;
  CavLists cav = open_lists(r, ball);
  CavMesh m = c.view();
  r.nelem0 = m.nelem;
  r.nface0 = m.nface;
  inccavvol_(o.iopt, o.ropt, v, m.lpoib[v - 1], m, cav, w, step1);
  if (step1 == 0) {
    cav.nfsup = 0;
    cav.hull_tested = tested;
    insmetgen_(m, o.iopt, o.ropt, v, 0, nullptr, cav, w, r.ifull, r.iinfo, r.rinfo, r.ierro);
    EXPECT_FALSE(cav.hull_tested);
  }
  c.sync(m);
  close_lists(r, cav);
  return r;
}

bool same_measures(const Cube& a, const Cube& b) {
  const std::size_t n = std::size_t(a.ne) * sizeof(double);
  return a.ne == b.ne && std::memcmp(a.velem.data(), b.velem.data(), n) == 0 &&
         std::memcmp(a.vele1.data(), b.vele1.data(), n) == 0 && std::memcmp(a.helem.data(), b.helem.data(), n) == 0;
}

}  // namespace

TEST(CavityOperator, ACavityCorrectedByTheCallerGoesAsIfTestedAgain) {
  // Two copies of a cube take the same insertions and collapses (onto interior and boundary
  // vertices); in one the operator is told that the collapse's list is already corrected. Both
  // must answer and re-mesh alike, to the last bit of the new measures.
  const int nops = 1500;
  auto a = cavfix::make_cube(3, nops + 10, 60 * nops, 4000);
  auto b = cavfix::make_cube(3, nops + 10, 60 * nops, 4000);
  CavWork wa, wb;
  Opts o;
  inssetivolonly_(0, o.iopt, o.ropt, 1);
  std::mt19937 rng(777);
  std::uniform_real_distribution<double> u(0.02, 2.98);
  std::vector<int> inserted, stamp(std::size_t(a->melem) + 1, 0);
  StampCounter counter;
  int last = 1, ncoll = 0, nbound = 0;
  for (int op = 0; op < nops; ++op) {
    if (inserted.empty() || op % 3 != 2) {
      const double x[3] = {u(rng), u(rng), u(rng)};
      const int host = locate(*a, x, last);
      ASSERT_GT(host, 0);
      const int pa = a->add_point(x[0], x[1], x[2]), pb = b->add_point(x[0], x[1], x[2]);
      ASSERT_EQ(pa, pb);
      const Call ra = insert(*a, wa, o, pa, {host}), rb = insert(*b, wb, o, pb, {host});
      ASSERT_EQ(ra.ierro, rb.ierro);
      if (ra.ierro != 0) {
        --a->np, --b->np;
        continue;
      }
      inserted.push_back(pa);
      last = a->ne;
      continue;
    }
    const int p = inserted[std::size_t(rng() % inserted.size())];
    const std::vector<int> ball = ball_of_vertex(*a, stamp, counter, p);
    const int nball = int(ball.size());
    for (int i = 0; i < nball; ++i) {
      const int v = tv(*a, ball[std::size_t(i)], 1 + int(rng() % 4));
      if (v == p) continue;
      int sa = -1, sb = -1;
      const Call ra = collapse(*a, wa, o, v, ball, false, sa), rb = collapse(*b, wb, o, v, ball, true, sb);
      ASSERT_EQ(sa, sb) << "op " << op;
      ASSERT_EQ(ra.ierro, rb.ierro) << "op " << op;
      ASSERT_EQ(ra.ifull, rb.ifull);
      ASSERT_EQ(ra.elsup, rb.elsup) << "op " << op;
      ASSERT_EQ(ra.fasup, rb.fasup) << "op " << op;
      ASSERT_TRUE(std::equal(ra.iinfo, ra.iinfo + 7, rb.iinfo));
      ASSERT_TRUE(Snapshot(*a) == Snapshot(*b)) << "op " << op;
      ASSERT_TRUE(same_measures(*a, *b)) << "op " << op;
      if (sa != 0 || ra.ierro != 0) continue;
      ++ncoll;
      if (a->lpoib[std::size_t(v - 1)] != 0) ++nbound;
      auto gone = std::find(inserted.begin(), inserted.end(), p);
      *gone = inserted.back();
      inserted.pop_back();
      last = a->ne;
      break;
    }
  }
  EXPECT_GT(ncoll, nops / 10);
  EXPECT_GT(nbound, 0);
  EXPECT_EQ(check_range(*b, 1, b->ne), 0);
  EXPECT_EQ(check_surface(*b), 0);
}

namespace {

// The operator on a reduced cavity of point v, handed the measures the reduction kept in `keep`
// (none when null); it must clear the hand-over on its way out.
void insert_handed(CavMesh& m, const Opts& o, int v, CavLists& cav, CavWork& w, const ApexMeasures* keep, Call& r) {
  cav.nfsup = 0;
  cav.measured = keep;
  insmetgen_(m, o.iopt, o.ropt, v, 0, nullptr, cav, w, r.ifull, r.iinfo, r.rinfo, r.ierro);
  EXPECT_EQ(cav.measured, nullptr);
  EXPECT_EQ(w.given, nullptr);
}

// A collapse as the volume coarsening makes it with its reduction: the ball of the removed vertex
// corrected for v, reduced (the first entry protected), then the operator on the reduced list.
// With `keep` the reduction keeps its measures there and the operator is handed them.
Call reduced_collapse(Cube& c, CavWork& w, const Opts& o, int v, const std::vector<int>& ball, ApexMeasures* keep,
                      int& step1, int& reduction) {
  Call r;
  CavLists cav = open_lists(r, ball);
  CavMesh m = c.view();
  r.nelem0 = m.nelem;
  r.nface0 = m.nface;
  reduction = -1;
  inccavvol_(o.iopt, o.ropt, v, m.lpoib[v - 1], m, cav, w, step1);
  if (step1 == 0) {
    const std::vector<int> colpoi(std::size_t(c.mpoin) + 1, 0);
    am_vredcav_(0, o.iopt, o.ropt, m, Vec1<const int>(colpoi.data()), v, -1.0, 1, cav.nesup, Vec1<int>(r.elsup.data()),
                reduction, keep);
    if (reduction == 0 && cav.nesup > 0) insert_handed(m, o, v, cav, w, keep, r);
  }
  c.sync(m);
  close_lists(r, cav);
  return r;
}

// An insertion as the volume loop makes it: the host's cavity grown by the metric Delaunay criterion,
// reduced with the bound of `red` and the height target htar2 (the host protected), then the
// operator on the reduced list with the options `ins` (no quality bound, no height target). With
// `keep` the reduction keeps its measures there and the operator is handed them.
Call reduced_insertion(Cube& c, CavWork& w, const Opts& red, const Opts& ins, int p, int host, double htar2,
                       ApexMeasures* keep, int& reduction, int& grown) {
  Call r;
  CavLists cav = open_lists(r, {host});
  CavMesh m = c.view();
  r.nelem0 = m.nelem;
  r.nface0 = m.nface;
  const std::vector<int> none(std::size_t(std::max(c.mpoin, c.melem)) + 1, 0);
  int grow = -1;
  delselvoseen_(0, red.iopt, red.ropt, m, p, Vec1<const int>(none.data()), Vec1<const int>(none.data()), 1, cav, w,
                grow);
  EXPECT_EQ(grow, 0);
  grown = cav.nesup;
  am_vredcav_(0, red.iopt, red.ropt, m, Vec1<const int>(none.data()), p, htar2, 1, cav.nesup,
              Vec1<int>(r.elsup.data()), reduction, keep);
  if (reduction == 0 && cav.nesup > 0) insert_handed(m, ins, p, cav, w, keep, r);
  c.sync(m);
  close_lists(r, cav);
  return r;
}

// An anisotropic metric at vertex v of the cube, varying in space.
void anisotropic_at(Cube& c, int v) {
  const double* x = &c.coord[std::size_t(v - 1) * 3];
  double* mm = &c.met[std::size_t(v - 1) * 6];
  mm[0] = 1.0 + x[0], mm[1] = 0.2 * x[1], mm[2] = 0.1, mm[3] = 2.0 + x[1], mm[4] = -0.1 * x[2],
  mm[5] = 1.0 + 0.5 * x[2];
}

}  // namespace

TEST(CavityOperator, ACavityMeasuredByTheReductionGoesAsIfMeasuredAgain) {
  // Two copies of a cube in an anisotropic metric take the same insertions and collapses (onto
  // interior and boundary vertices). Each collapse is reduced before the operator runs, as the
  // coarsening makes it; each insertion is grown by the Delaunay criterion and reduced, with a
  // height target, before the operator runs without a bound, as the volume insertion makes it. In
  // one copy the reductions keep their measures, take a rechecked face's entry, and the operator is
  // handed them (its quality checks for the collapses, the measures of the new tetrahedra for
  // both). Reductions, answers, meshes and marks must agree, to the last bit of the new measures,
  // under bounds that refuse nothing, refuse some tetrahedra, or none at all.
  struct Row {
    const char* name;
    double qemax;
    int icrit;
    double qins, htar2;  // the insertion reductions' bound and height target
  };
  for (const Row& row : {Row{"no quality bound", -1.0, 1, -1.0, -1.0}, Row{"loose bound", 1e6, 1, 1e6, -1.0},
                         Row{"tight bound", 60.0, 1, 200, -1.0}, Row{"height target", 1e6, 1, 1e6, 1e-2},
                         Row{"dihedral criterion", 1e6, 2, 1e6, -1.0}}) {
    SCOPED_TRACE(row.name);
    // instrumented, a third of the operations: the meshes are compared after each one
    const int nops = vardo_test_sanitized() ? 300 : 900;
    auto a = cavfix::make_cube(3, nops + 10, 60 * nops, 4000);
    auto b = cavfix::make_cube(3, nops + 10, 60 * nops, 4000);
    for (Cube* c : {a.get(), b.get()})
      for (int v = 1; v <= c->np; ++v) anisotropic_at(*c, v);
    CavWork wa, wb;
    ApexMeasures kept;
    Opts o, oq, oi;  // the collapses', the insertion reductions' and the insertions' options
    inssetivolonly_(0, o.iopt, o.ropt, 1);
    inssetivolonly_(0, oi.iopt, oi.ropt, 1);
    inssetqemax_(0, o.iopt, o.ropt, row.qemax);
    inssetnicrit_(0, o.iopt, o.ropt, row.icrit);
    inssetnicrit_(0, oi.iopt, oi.ropt, row.icrit);
    inssetivolonly_(0, oq.iopt, oq.ropt, 1);
    inssetqemax_(0, oq.iopt, oq.ropt, row.qins);
    inssetnicrit_(0, oq.iopt, oq.ropt, row.icrit);
    inssetqemax_(0, oi.iopt, oi.ropt, -1.0);
    inssethtar2_(0, oi.iopt, oi.ropt, -1.0);
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0.02, 2.98);
    std::vector<int> inserted, stamp(std::size_t(a->melem) + 1, 0);
    StampCounter counter;
    int last = 1, ncoll = 0, nbound = 0, nreduced = 0, nrefused = 0, nins = 0, ninsreduced = 0, ngiven = 0;
    for (int op = 0; op < nops; ++op) {
      if (inserted.empty() || op % 3 != 2) {
        const double x[3] = {u(rng), u(rng), u(rng)};
        const int host = locate(*a, x, last);
        ASSERT_GT(host, 0);
        const int pa = a->add_point(x[0], x[1], x[2]), pb = b->add_point(x[0], x[1], x[2]);
        ASSERT_EQ(pa, pb);
        anisotropic_at(*a, pa);
        anisotropic_at(*b, pb);
        int da = -1, db = -1, ga = 0, gb = 0;
        const Call ra = reduced_insertion(*a, wa, oq, oi, pa, host, row.htar2, nullptr, da, ga);
        const Call rb = reduced_insertion(*b, wb, oq, oi, pb, host, row.htar2, &kept, db, gb);
        ASSERT_EQ(ga, gb) << "op " << op;
        ASSERT_EQ(da, db) << "op " << op;
        ASSERT_EQ(ra.ierro, rb.ierro) << "op " << op;
        ASSERT_EQ(ra.ifull, rb.ifull);
        ASSERT_EQ(ra.elsup, rb.elsup) << "op " << op;
        ASSERT_TRUE(std::equal(ra.iinfo, ra.iinfo + 7, rb.iinfo));
        ASSERT_TRUE(Snapshot(*a) == Snapshot(*b)) << "op " << op;
        ASSERT_TRUE(same_measures(*a, *b)) << "op " << op;
        ASSERT_EQ(a->imark, b->imark);
        ASSERT_EQ(a->pmark, b->pmark);
        ASSERT_TRUE(std::equal(a->lelem.begin(), a->lelem.begin() + a->ne, b->lelem.begin()));
        if (da != 0 || ra.ierro != 0 || ra.elsup.empty()) {
          --a->np, --b->np;
          continue;
        }
        ++nins;
        if (int(ra.elsup.size()) < ga) ++ninsreduced;
        // the new tetrahedra whose measures the operator was handed
        for (int t = ra.nelem0 + 1; t <= b->ne; ++t)
          if (tv(*b, t, 4) == pb && kept.find(tv(*b, t, 1), tv(*b, t, 2), tv(*b, t, 3)) != nullptr) ++ngiven;
        inserted.push_back(pa);
        last = a->ne;
        continue;
      }
      const int p = inserted[std::size_t(rng() % inserted.size())];
      const std::vector<int> ball = ball_of_vertex(*a, stamp, counter, p);
      const int nball = int(ball.size());
      for (int i = 0; i < nball; ++i) {
        const int v = tv(*a, ball[std::size_t(i)], 1 + int(rng() % 4));
        if (v == p) continue;
        int sa = -1, sb = -1, da = -1, db = -1;
        const Call ra = reduced_collapse(*a, wa, o, v, ball, nullptr, sa, da);
        const Call rb = reduced_collapse(*b, wb, o, v, ball, &kept, sb, db);
        ASSERT_EQ(sa, sb) << "op " << op;
        ASSERT_EQ(da, db) << "op " << op;
        ASSERT_EQ(ra.ierro, rb.ierro) << "op " << op;
        ASSERT_EQ(ra.ifull, rb.ifull);
        ASSERT_EQ(ra.elsup, rb.elsup) << "op " << op;
        ASSERT_TRUE(std::equal(ra.iinfo, ra.iinfo + 7, rb.iinfo));
        ASSERT_EQ(std::memcmp(&ra.rinfo[2], &rb.rinfo[2], sizeof(double)), 0);
        ASSERT_TRUE(Snapshot(*a) == Snapshot(*b)) << "op " << op;
        ASSERT_TRUE(same_measures(*a, *b)) << "op " << op;
        ASSERT_EQ(a->imark, b->imark);
        ASSERT_EQ(a->pmark, b->pmark);
        ASSERT_TRUE(std::equal(a->lelem.begin(), a->lelem.begin() + a->ne, b->lelem.begin()));
        if (da == 0 && int(ra.elsup.size()) < nball) ++nreduced;
        if (ra.ierro == 31) ++nrefused;
        if (sa != 0 || da != 0 || ra.ierro != 0 || ra.elsup.empty()) continue;
        ++ncoll;
        if (a->lpoib[std::size_t(v - 1)] != 0) ++nbound;
        auto gone = std::find(inserted.begin(), inserted.end(), p);
        *gone = inserted.back();
        inserted.pop_back();
        last = a->ne;
        break;
      }
    }
    EXPECT_GT(ncoll, nops / 20);
    EXPECT_GT(nbound, 0);
    EXPECT_GT(nins, nops / 3);
    if (row.qemax == 60.0) {
      EXPECT_GT(nreduced, 0);
      EXPECT_GT(nrefused, 0);
    }
    if (row.qins < 1e6 || row.htar2 > 0.0) {
      EXPECT_GT(ninsreduced, 0);
    }
    // under criterion 1 with a bound most new tetrahedra of an insertion come from the reduction
    if (row.qins > 0.0 && row.icrit == 1) {
      EXPECT_GT(ngiven, 4 * nins);
    }
    EXPECT_EQ(check_range(*b, 1, b->ne), 0);
    EXPECT_EQ(check_surface(*b), 0);
  }
}

TEST(CavityOperator, TheQualityChecksTakeTheMeasuresTheyAreHanded) {
  // A collapse onto v of the ball of a vertex, once in the middle of a cube (no boundary triangle:
  // the direct re-meshing) and once next to its corner (boundary triangles: the surface steps).
  // Handed an entry that makes the first new tetrahedron look very bad, either check refuses the
  // cavity with that quality; without a quality bound (as the volume insertion calls it) the
  // operator makes the cavity and the new tetrahedron carries the handed measures. The same entry
  // for another apex is ignored: the tetrahedron carries its own measures.
  struct Row {
    const char* name;
    int n, p[3], v[3];
  };
  for (const Row& row : {Row{"interior", 4, {2, 2, 2}, {2, 2, 3}}, Row{"boundary triangles", 3, {1, 1, 1}, {1, 1, 2}}})
    for (const double qemax : {1e6, -1.0})
      for (const int shift : {0, 1, -1}) {  // -1: no entry
        SCOPED_TRACE(testing::Message() << row.name << ", bound " << qemax << ", apex shift " << shift);
        auto c = cavfix::make_cube(row.n, 10, 400, 400);
        std::vector<int> stamp(std::size_t(c->melem) + 1, 0);
        StampCounter counter;
        const int p = c->vid(row.p[0], row.p[1], row.p[2]), v = c->vid(row.v[0], row.v[1], row.v[2]);
        const std::vector<int> ball = ball_of_vertex(*c, stamp, counter, p);
        ASSERT_FALSE(ball.empty());
        Opts o;
        inssetivolonly_(0, o.iopt, o.ropt, 1);
        inssetqemax_(0, o.iopt, o.ropt, qemax);
        std::vector<int> el = ball, fa(400, 0);
        el.resize(400);
        CavLists cav;
        cav.mesup = 399;
        cav.nesup = int(ball.size());
        cav.elsup = el.data();
        cav.mfsup = 399;
        cav.fasup = fa.data();
        CavWork w;
        CavMesh m = c->view();
        int step1 = -1;
        inccavvol_(o.iopt, o.ropt, v, 0, m, cav, w, step1);
        ASSERT_EQ(step1, 0);
        EXPECT_EQ(cav.nfsup > 0, row.n == 3);
        // the first hull face towards a tetrahedron and without v, in the order the reduction
        // measures it
        ApexMeasures given;
        given.start(v + std::max(shift, 0));
        const std::vector<int> in(el.begin(), el.begin() + cav.nesup);
        int f[3] = {};
        bool added = false;
        for (int i = 1; i <= cav.nesup && !added; ++i) {
          const int t = el[std::size_t(i - 1)];
          for (int k = 1; k <= 4 && !added; ++k) {
            const int e = nb(*c, t, k);
            if (e <= 0 || std::find(in.begin(), in.end(), e) != in.end()) continue;
            for (int q = 0; q < 3; ++q) f[q] = tv(*c, t, kTetFace[k - 1][q]);
            if (f[0] == v || f[1] == v || f[2] == v) continue;
            if (shift >= 0) given.add(f[0], f[1], f[2], t, 1.0, 1e300, 1.0);
            added = true;
          }
        }
        ASSERT_TRUE(added);
        cav.nfsup = 0;
        cav.measured = &given;
        const int nelem0 = m.nelem;
        int ifull = 0, iinfo[7] = {}, ierro = -1;
        double rinfo[3] = {};
        insmetgen_(m, o.iopt, o.ropt, v, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
        c->sync(m);
        if (shift == 0 && qemax > 0.0) {
          EXPECT_EQ(ierro, 31);
          EXPECT_EQ(rinfo[2], 1e300);
          continue;
        }
        ASSERT_EQ(ierro, 0);
        // the new tetrahedron on the face
        int t = 0;
        for (int e = nelem0 + 1; e <= c->ne && t == 0; ++e)
          if (tv(*c, e, 1) == f[0] && tv(*c, e, 2) == f[1] && tv(*c, e, 3) == f[2] && tv(*c, e, 4) == v) t = e;
        ASSERT_GT(t, 0);
        const std::size_t s = std::size_t(t - 1);
        if (shift == 0) {
          EXPECT_EQ(c->velem[s], 1.0);
          EXPECT_EQ(c->vele1[s], 1e300);
          EXPECT_EQ(c->helem[s], 1.0);
        } else {
          double vol = 0.0, q = 0.0, h = 0.0;
          int flag = 0;
          qualtet0_(f[0], f[1], f[2], v, Cols<const double>(c->coord.data(), 3), Cols<const double>(c->met.data(), 6),
                    vol, q, h, flag, 1, -1.0);
          EXPECT_EQ(c->velem[s], vol);
          EXPECT_EQ(c->vele1[s], q);
          EXPECT_EQ(c->helem[s], h);
        }
      }
}

TEST(ApexMeasures, EntriesAreFoundByTheirOrderedFaceUntilTheNextStart) {
  ApexMeasures k;
  EXPECT_EQ(k.find(1, 2, 3), nullptr);
  k.start(9);
  EXPECT_EQ(k.apex(), 9);
  // a full table: every triple up to the room is found with its own values, the others are not
  for (int i = 0; i < ApexMeasures::kEntries + 50; ++i) k.add(i + 1, 2 * i + 1, 7, 100 + i, i, 0.5 * i, -i);
  for (int i = 0; i < ApexMeasures::kEntries + 50; ++i) {
    int t = 0;
    const double* r = k.find(i + 1, 2 * i + 1, 7, &t);
    if (i >= ApexMeasures::kEntries) {
      EXPECT_EQ(r, nullptr) << i;
      continue;
    }
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(t, 100 + i);
    EXPECT_EQ(r[0], double(i));
    EXPECT_EQ(r[1], 0.5 * i);
    EXPECT_EQ(r[2], double(-i));
  }
  // another order of the same vertices is another tetrahedron; the first entry of a triple stays
  ASSERT_NE(k.find(4, 7, 7), nullptr);
  EXPECT_EQ(k.find(7, 4, 7), nullptr);
  EXPECT_EQ(k.find(7, 7, 4), nullptr);
  k.start(10);
  EXPECT_EQ(k.find(1, 1, 7), nullptr);
  k.add(1, 1, 7, 5, 1.0, 2.0, 3.0);
  k.add(1, 1, 7, 6, 9.0, 9.0, 9.0);
  int t = 0;
  const double* r = k.find(1, 1, 7, &t);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(r[1], 2.0);
  EXPECT_EQ(k.find(2, 3, 7), nullptr);
}

TEST(CavityOperator, ACavityWhoseTrianglesStayIsRemeshedAsByTheSurfaceSteps) {
  // A corrected cavity that holds no boundary triangle, or only triangles of blocked surfaces (which
  // step 2 keeps), is re-meshed without the surface steps. Handed one excluded triangle far from the
  // point, which changes nothing, the operator takes the surface steps instead: on two copies of a
  // cube, insertions and collapses (onto boundary points too) must answer and re-mesh alike, marks
  // and measures included, under options that refuse some.
  struct Row {
    const char* name;
    double qemax, htar2;
    int norempts;
    int blocked;  // surface references 1 .. blocked are blocked, with the boundary triangles volume-tested
    double geoapp;
  };
  for (const Row& row :
       {Row{"defaults", -1.0, -1.0, 0, 0, 0.8}, Row{"quality bound", 3000.0, -1.0, 0, 0, 0.8},
        Row{"height target", -1.0, 1e-3, 0, 0, 0.8}, Row{"no removed points", -1.0, -1.0, 1, 0, 0.8},
        Row{"blocked surfaces", -1.0, -1.0, 0, 6, 0.8}, Row{"blocked, quality bound", 3000.0, -1.0, 0, 6, 0.8},
        Row{"blocked, height target", -1.0, 1e-3, 0, 6, 0.8}, Row{"blocked, no removed points", -1.0, -1.0, 1, 6, 0.8},
        Row{"blocked, strict approximation", -1.0, -1.0, 0, 6, 1.0},
        Row{"blocked, no approximation", -1.0, -1.0, 0, 6, -1.0}, Row{"three sides blocked", -1.0, -1.0, 0, 3, 0.8}}) {
    SCOPED_TRACE(row.name);
    const int nops = 600;
    auto a = cavfix::make_cube(3, nops + 10, 60 * nops, 4000);
    auto b = cavfix::make_cube(3, nops + 10, 60 * nops, 4000);
    for (Cube* c : {a.get(), b.get()}) {  // the free slots carry an old mark, as after a compaction
      std::fill(c->lelem.begin() + c->ne, c->lelem.end(), 1);
      if (row.blocked > 0) {
        c->srfflag.assign(6, 0);
        std::fill(c->srfflag.begin(), c->srfflag.begin() + row.blocked, 1);
      }
    }
    CavWork wa, wb;
    Opts o;
    inssetqemax_(0, o.iopt, o.ropt, row.qemax);
    inssethtar2_(0, o.iopt, o.ropt, row.htar2);
    inssetnorempts_(0, o.iopt, o.ropt, row.norempts);
    inssetgeoapp_(0, o.iopt, o.ropt, row.geoapp);
    if (row.blocked > 0) inssetivolonly_(0, o.iopt, o.ropt, 1);
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> u(0.02, 2.98);
    std::vector<int> inserted, stamp(std::size_t(a->melem) + 1, 0);
    StampCounter counter;
    int last = 1, ninterior = 0, nkept = 0, nonto = 0;
    std::vector<int> codes;
    // The triangle of the first vertex farther than 2 from x, as the excluded face.
    auto far_triangle = [&](const double* x) {
      for (int f = 1; f <= b->nf; ++f) {
        const double* y = &b->coord[std::size_t(b->bface[std::size_t(f - 1) * 4] - 1) * 3];
        if (std::hypot(y[0] - x[0], y[1] - x[1], y[2] - x[2]) > 2.0) return f;
      }
      return 0;
    };
    // the tetrahedra of the boundary triangles before a call
    std::vector<int> owners;
    auto keep_owners = [&]() {
      owners.resize(std::size_t(a->nf));
      for (int f = 1; f <= a->nf; ++f) owners[std::size_t(f - 1)] = a->bface[std::size_t(f - 1) * 4 + 3];
    };
    auto same = [&](const Call& ra, const Call& rb, int pt) {
      EXPECT_EQ(ra.ierro, rb.ierro);
      EXPECT_EQ(ra.ifull, rb.ifull);
      EXPECT_TRUE(std::equal(ra.iinfo, ra.iinfo + 7, rb.iinfo));
      EXPECT_EQ(ra.rinfo[2], rb.rinfo[2]);
      EXPECT_EQ(ra.elsup, rb.elsup);
      EXPECT_TRUE(Snapshot(*a) == Snapshot(*b));
      EXPECT_TRUE(same_measures(*a, *b));
      EXPECT_EQ(a->imark, b->imark);
      EXPECT_EQ(a->pmark, b->pmark);
      EXPECT_TRUE(std::equal(a->lelem.begin(), a->lelem.begin() + a->ne, b->lelem.begin()));
      EXPECT_TRUE(std::equal(a->lface.begin(), a->lface.begin() + a->nf, b->lface.begin()));
      if (ra.ierro != 0) codes.push_back(ra.ierro);
      if (ra.ierro == 0 && a->lpoib[std::size_t(pt - 1)] == 0) ++ninterior;
      if (ra.ierro == 0 && a->lpoib[std::size_t(pt - 1)] != 0) ++nonto;
      if (ra.ierro == 0 && a->nf == int(owners.size())) {
        bool moved = false;
        for (int f = 1; f <= a->nf && !moved; ++f)
          moved = a->bface[std::size_t(f - 1) * 4 + 3] != owners[std::size_t(f - 1)];
        nkept += moved ? 1 : 0;
      }
      return !testing::Test::HasFailure();
    };
    for (int op = 0; op < nops; ++op) {
      keep_owners();
      if (inserted.empty() || op % 3 != 2) {
        const double x[3] = {u(rng), u(rng), u(rng)};
        const int host = locate(*a, x, last), f = far_triangle(x);
        ASSERT_GT(host, 0);
        ASSERT_GT(f, 0);
        const int pa = a->add_point(x[0], x[1], x[2]), pb = b->add_point(x[0], x[1], x[2]);
        const Call ra = insert(*a, wa, o, pa, {host}), rb = insert(*b, wb, o, pb, {host}, {}, {f});
        ASSERT_TRUE(same(ra, rb, pa)) << "insertion " << op;
        if (ra.ierro != 0) {
          --a->np, --b->np;
          continue;
        }
        inserted.push_back(pa);
        last = a->ne;
        continue;
      }
      const int p = inserted[std::size_t(rng() % inserted.size())];
      const std::vector<int> ball = ball_of_vertex(*a, stamp, counter, p);
      const double* x = &a->coord[std::size_t(p - 1) * 3];
      const int f = far_triangle(x);
      ASSERT_GT(f, 0);
      for (int i = 0; i < int(ball.size()); ++i) {
        const int v = tv(*a, ball[std::size_t(i)], 1 + int(rng() % 4));
        if (v == p) continue;
        const Call ra = insert(*a, wa, o, v, ball), rb = insert(*b, wb, o, v, ball, {}, {f});
        ASSERT_TRUE(same(ra, rb, v)) << "collapse " << op;
        if (ra.ierro != 0) continue;
        *std::find(inserted.begin(), inserted.end(), p) = inserted.back();
        inserted.pop_back();
        last = a->ne;
        break;
      }
    }
    EXPECT_GT(ninterior, nops / 4);
    EXPECT_EQ(check_range(*a, 1, a->ne), 0);
    EXPECT_EQ(check_surface(*a), 0);
    // on blocked surfaces many balls keep their triangles, collapses onto a boundary point among them
    if (row.blocked == 6) {
      EXPECT_GT(nkept, nops / 10);
      if (row.geoapp < 1.0 && row.norempts == 0) {
        EXPECT_GT(nonto, 0);
      }
    }
    const int refusal = row.qemax > 0.0                      ? 31
                        : row.norempts == 1                  ? 36
                        : row.blocked > 0 && row.geoapp >= 1 ? 35
                                                             : 0;
    if (refusal != 0) {
      EXPECT_NE(std::find(codes.begin(), codes.end(), refusal), codes.end());
    }
  }
}

TEST(CavityOperator, ACavityOnBothSidesOfAnInternalTriangleIsTestedInFull) {
  // The triangle between the two tetrahedra is tested from the side met first: listed the other
  // way round, the point inside the first tetrahedron fails that test. Told that the list is
  // already corrected, the correction must still answer as without being told.
  testing::internal::CaptureStdout();  // the linking reports the internal surface
  auto c = cavfix::make_cube(4, 10, 200, 40, true);
  testing::internal::GetCapturedStdout();
  const int centre = c->vid(2, 2, 2);
  const int f = triangle_at(*c, 7, centre);
  ASSERT_GT(f, 0);
  const int t1 = c->bface[std::size_t(f - 1) * 4 + 3], t2 = c->fsufa[std::size_t(f - 1) * 4 + 3];
  ASSERT_GT(t2, 0);
  const int* tt = &c->intmat[std::size_t(t1 - 1) * 4];
  const auto g = centroid(*c, {tt[0], tt[1], tt[2], tt[3]});
  const int p = c->add_point(g[0], g[1], g[2]);
  Opts o;
  inssetivolonly_(0, o.iopt, o.ropt, 1);
  at(o.iopt, InsIopt::mdomn) = 2;  // two domains may share the cavity
  struct Row {
    std::vector<int> list;
    int code;  // -1: any
  };
  for (const Row& row : {Row{{t1, t2}, -1}, Row{{t2, t1}, 52}}) {
    SCOPED_TRACE(testing::Message() << "first " << row.list[0]);
    std::vector<int> fasup[2];
    int codes[2] = {-1, -1};
    for (const bool tested : {false, true}) {
      std::vector<int> el = row.list;
      el.resize(200);
      fasup[tested].assign(200, 0);
      CavLists cav;
      cav.mesup = 199;
      cav.nesup = 2;
      cav.elsup = el.data();
      cav.mfsup = 199;
      cav.fasup = fasup[tested].data();
      cav.hull_tested = tested;
      CavWork w;
      CavMesh m = c->view();
      inccavvol_(o.iopt, o.ropt, p, 0, m, cav, w, codes[tested]);
      c->sync(m);
      fasup[tested].resize(std::size_t(cav.nfsup));
    }
    if (row.code >= 0) {
      EXPECT_EQ(codes[0], row.code);
    }
    EXPECT_EQ(codes[1], codes[0]);
    EXPECT_EQ(fasup[0], fasup[1]);
  }
}
