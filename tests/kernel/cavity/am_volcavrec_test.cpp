/*
 * Checks the rating of a cavity remeshed from a single point, the choice of the best such point
 * among candidates, and the larger operations that reduce a ball or rebuild a cavity. Helpers turn
 * the element table into balls, boundaries and volumes. After an operator has worked on a view of
 * the mesh, the view is synced back to the cube before the tables are read again. Total volume and
 * neighbour links then tell whether the mesh still fills the same space. A larger quality value is
 * a worse one.
 */
#include "kernel/cavity/am_volcavrec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace recfix {

using cavfix::Cube;

// Dot product of the third edge from vertex 1 with the cross product of the first two, six times
// the signed volume: edges (1,0,0), (0,1,0), (0,0,1) give 1, and swapping two of the vertices
// gives -1.
double six_vol(const Cube& c, int e) {
  const int* v = &c.intmat[std::size_t(e - 1) * 4];
  auto x = [&](int p, int q) { return c.coord[std::size_t(p - 1) * 3 + std::size_t(q)]; };
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = x(v[s + 1], q) - x(v[0], q);
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}
bool live(const Cube& c, int e) { return c.intmat[std::size_t(e - 1) * 4] > 0; }
double volume(const Cube& c) {
  double v = 0.0;
  // The sum is signed, so an inverted tetrahedron lowers the total.
  for (int e = 1; e <= c.ne; ++e)
    if (live(c, e)) v += six_vol(c, e) / 6.0;
  return v;
}
// Positive volumes and clean neighbour links of every live tetrahedron: the number of faults.
int faults(Cube& c) {
  CavMesh m = c.view();
  int bad = 0;
  for (int t = 1; t <= c.ne; ++t) {
    if (!live(c, t)) continue;
    int e = 0;
    chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
            Vec1<const int>(m.lfasu), t, e);
    // A flat tetrahedron counts as a fault too, since its volume must be above 0.
    bad += e + (six_vol(c, t) > 0.0 ? 0 : 1);
  }
  return bad;
}
// Refills velem, vele1 and helem for tetrahedra 1 to ne from the current vertices and metrics. It
// is called after an insertion, before the next operator runs on the new tetrahedra.
void measure(Cube& c) {
  int flag = 0;
  qualtet_(1, c.ne, Cols<const int>(c.intmat.data(), 4), Cols<const double>(c.coord.data(), 3),
           Cols<const double>(c.met.data(), 6), Vec1<double>(c.velem.data()), Vec1<double>(c.vele1.data()),
           Vec1<double>(c.helem.data()), flag, 1, -1.0);
}
// The live tetrahedra holding vertex p.
std::vector<int> ball_of(const Cube& c, int p) {
  std::vector<int> b;
  for (int e = 1; e <= c.ne; ++e)
    if (live(c, e))
      for (int k = 0; k < 4; ++k)
        if (c.intmat[std::size_t(e - 1) * 4 + std::size_t(k)] == p) b.push_back(e);
  return b;
}
struct Boundary {
  std::vector<int> lfac = std::vector<int>(4000), pairs = std::vector<int>(8000), pts = std::vector<int>(4000);
  int nfac = 0, npair = 0, npts = 0;
};
Boundary boundary_of(Cube& c, const std::vector<int>& cav) {
  Boundary b;
  int ierr = 0;
  bryvolcav_(Cols<const int>(c.intmat.data(), 4), Cols<const int>(c.esuel.data(), 4), Vec1<int>(c.lelem.data()),
             Vec1<int>(c.pmark.data()), c.imark, int(cav.size()), Vec1<const int>(cav.data()), 4000, b.nfac,
             Vec1<int>(b.lfac.data()), 4000, b.npair, Cols<int>(b.pairs.data(), 2), 4000, b.npts,
             Vec1<int>(b.pts.data()), ierr);
  EXPECT_EQ(ierr, 0);
  return b;
}
struct Best {
  int ibest = -1, ierr = -1;
  double qbest = -1.0;
};
// cand is not const: a candidate that fails against a boundary triangle comes back negated.
Best best_of(Cube& c, const Boundary& b, std::vector<int>& cand) {
  Best r;
  bstinsvolcav_(Cols<const double>(c.coord.data(), 3), Cols<const double>(c.met.data(), 6),
                Cols<const int>(c.bface.data(), 4), Cols<const int>(c.intmat.data(), 4), b.nfac,
                Vec1<const int>(b.lfac.data()), int(cand.size()), Vec1<int>(cand.data()), b.npair,
                Cols<const int>(b.pairs.data(), 2), r.ibest, r.qbest, r.ierr);
  return r;
}

}  // namespace recfix

using namespace recfix;

TEST(VolCavRec, WorstOfAListAndOfAnEmptyBoundary) {
  const std::vector<double> q = {3.0, 5.0, 1.0, 5.0};
  struct Case {
    std::vector<int> list;
    double worst;
    int pos;
  };
  // pos is a position in the list, not an element number: {3, 4, 2} has the values 1, 5, 5 and
  // gives 2, the first of the two equal ones. An empty list gives 0.0 at position 1.
  for (const Case& k : {Case{{1, 2, 3, 4}, 5.0, 2}, Case{{3, 4, 2}, 5.0, 2}, Case{{3}, 1.0, 1}, Case{{}, 0.0, 1}}) {
    double w = -1.0;
    int pos = -1;
    qworstvolcav_(int(k.list.size()), Vec1<const int>(k.list.data()), Vec1<const double>(q.data()), w, pos);
    EXPECT_EQ(w, k.worst);
    EXPECT_EQ(pos, k.pos);
  }
  auto c = cavfix::make_cube(2, 4, 20, 4);
  double w = -1.0;
  int ierr = -1;
  // The null arrays go with counts of 0, so there is no face to rate, and the worst value is 0.0
  // without an error.
  quavolcav_(Cols<const double>(c->coord.data(), 3), Cols<const double>(c->met.data(), 6),
             Cols<const int>(c->bface.data(), 4), Cols<const int>(c->intmat.data(), 4), 0, Vec1<const int>(nullptr), 5,
             0, Cols<const int>(nullptr, 2), w, ierr);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(ierr, 0);
}

TEST(VolCavRec, ReconnectionQualityOfABall) {
  auto c = cavfix::make_cube(2, 4, 20, 4);
  const int centre = c->vid(1, 1, 1);
  const auto ball = ball_of(*c, centre);
  const Boundary b = boundary_of(*c, ball);
  // Each tetrahedron of the ball gives one outer face, the one opposite the centre; its other
  // three faces are shared inside the ball.
  ASSERT_EQ(b.npair + b.nfac, int(ball.size()));
  auto qua = [&](int ip, double& w) {
    int ierr = -1;
    quavolcav_(Cols<const double>(c->coord.data(), 3), Cols<const double>(c->met.data(), 6),
               Cols<const int>(c->bface.data(), 4), Cols<const int>(c->intmat.data(), 4), b.nfac,
               Vec1<const int>(b.lfac.data()), ip, b.npair, Cols<const int>(b.pairs.data(), 2), w, ierr);
    return ierr;
  };
  double w = 0.0;
  // the centre itself sees every face: the ball as it is
  EXPECT_EQ(qua(centre, w), 0);
  EXPECT_GT(w, 0.0);
  // a point outside the ball's hull sees some faces from behind
  const int far = c->add_point(1.0, 1.0, 7.0);
  std::string out = capture::output_of([&] { EXPECT_EQ(qua(far, w), 2); });
  EXPECT_TRUE(capture::has(out, "quav iroff, vele0")) << out;
  // the best vertex of the boundary points is a boundary point with a valid reconnection
  std::vector<int> cand(b.pts.begin(), b.pts.begin() + b.npts);
  // Each candidate is itself a corner of some boundary faces. Those faces span no volume with it,
  // yet they must not make it fail, or no candidate could succeed.
  const Best r = best_of(*c, b, cand);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_GT(r.ibest, 0);
  EXPECT_LT(r.qbest, 1e30);
  ASSERT_EQ(qua(r.ibest, w), 0);
  EXPECT_EQ(w, r.qbest);
}

TEST(VolCavRec, FailedCandidatesAreNegatedOnlyForBoundaryTriangles) {
  auto c = cavfix::make_cube(2, 4, 20, 4);
  // a boundary triangle of the side z = 0 (normal out): a candidate below it fails against it
  int f = 0;
  for (int k = 1; k <= c->nf && f == 0; ++k) {
    const int* v = &c->bface[std::size_t(k - 1) * 4];
    bool low = true;
    for (int j = 0; j < 3; ++j) low = low && c->coord[std::size_t(v[j] - 1) * 3 + 2] == 0.0;
    if (low) f = k;
  }
  ASSERT_GT(f, 0);
  const int below = c->add_point(0.5, 0.5, -1.0);
  Boundary tri;
  tri.nfac = 1;
  tri.lfac[0] = f;
  std::vector<int> cand = {below};
  Best r = best_of(*c, tri, cand);
  EXPECT_EQ(r.ierr, 1);
  // With no survivor the result is candidate 0 with the value 1e30, so a value below 1e30 marks a
  // real choice.
  EXPECT_EQ(r.ibest, 0);
  EXPECT_EQ(r.qbest, 1e30);
  EXPECT_EQ(cand[0], -below);

  // a face towards an outside tetrahedron, with the neighbour's far vertex as candidate: it fails
  // but stays positive
  int t = 0, k = 0;
  for (int e = 1; e <= c->ne && t == 0; ++e)
    for (int q = 1; q <= 4 && t == 0; ++q)
      if (c->esuel[std::size_t(e - 1) * 4 + std::size_t(q - 1)] > 0) t = e, k = q;
  const int n = c->esuel[std::size_t(t - 1) * 4 + std::size_t(k - 1)];
  // Two neighbours share three vertices, so a single vertex of n is missing from t.
  int o = 0;
  for (int j = 0; j < 4; ++j) {
    const int v = c->intmat[std::size_t(n - 1) * 4 + std::size_t(j)];
    bool in_t = false;
    for (int i = 0; i < 4; ++i) in_t = in_t || c->intmat[std::size_t(t - 1) * 4 + std::size_t(i)] == v;
    if (!in_t) o = v;
  }
  Boundary pr;
  pr.npair = 1;
  // The face number goes first, then the tetrahedron on the cavity's side of that face.
  pr.pairs[0] = k, pr.pairs[1] = t;
  // The 0 counts towards the size of the list but is no vertex and is passed over.
  cand = {0, o};
  r = best_of(*c, pr, cand);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(cand[1], o);
  // the opposite vertex of t is on the right side: it survives
  const int opp = c->intmat[std::size_t(t - 1) * 4 + std::size_t(k - 1)];
  // A failed candidate does not end the search: o stands first, and opp is still found.
  cand = {o, opp};
  r = best_of(*c, pr, cand);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.ibest, opp);
}

TEST(VolCavRec, BallReductionReconnectsEdgeShells) {
  // a Steiner point near the middle of the interior diagonal of cell (0,0,0): a shell of 6, then a ball of 12
  auto c = cavfix::make_cube(2, 10, 400, 20);
  const int a = c->vid(0, 0, 0), z = c->vid(1, 1, 1);
  std::vector<int> shell;
  for (int e = 1; e <= c->ne; ++e) {
    int hit = 0;
    for (int k = 0; k < 4; ++k) {
      const int v = c->intmat[std::size_t(e - 1) * 4 + std::size_t(k)];
      // A tetrahedron holds a vertex once, so two hits mean both ends of the diagonal.
      hit += (v == a || v == z) ? 1 : 0;
    }
    if (hit == 2) shell.push_back(e);
  }
  ASSERT_EQ(shell.size(), 6u);
  const int p = c->add_point(0.52, 0.5, 0.47);
  cavfix::Opts o;
  CavWork w;
  {
    std::vector<int> el = shell, fa(100);
    // Enlarged once the six numbers are in place, to one entry more than mesup.
    el.resize(5001);
    CavLists cav;
    cav.mesup = 5000, cav.nesup = int(shell.size()), cav.elsup = el.data();
    cav.mfsup = 99, cav.nfsup = 0, cav.fasup = fa.data();
    CavMesh m = c->view();
    int ifull = 0, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    insmetgen_(m, o.iopt, o.ropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    // Carries the changes made through the view back into c before its tables are scanned.
    c->sync(m);
    ASSERT_EQ(ierro, 0);
  }
  measure(*c);
  // Taken after the insertion, so this is the volume that the reduction has to keep.
  const double vol0 = volume(*c);
  const auto ball = ball_of(*c, p);
  // The point splits the diagonal, so each of the six shell tetrahedra becomes two.
  ASSERT_EQ(ball.size(), 12u);
  std::vector<int> base(std::size_t(c->mpoin), 0);
  int nsucc = -1, ielem = -1;
  CavMesh m = c->view();
  am_cavreduball_(0, p, int(ball.size()), Vec1<const int>(ball.data()), m, o.iopt, o.ropt, w, Vec1<int>(base.data()),
                  nsucc, ielem);
  c->sync(m);
  EXPECT_GE(nsucc, 1);
  EXPECT_LE(nsucc, int(ball.size()));
  EXPECT_EQ(faults(*c), 0);
  EXPECT_NEAR(volume(*c), vol0, 1e-12);
  const auto after = ball_of(*c, p);
  // The reduction may remove p altogether, and then there is no tetrahedron to name. If p stays,
  // ielem and its entry in base must both name a live member of the new ball, since the old ones
  // may have been replaced.
  if (!after.empty()) {
    ASSERT_GT(ielem, 0);
    EXPECT_TRUE(live(*c, ielem));
    EXPECT_NE(std::find(after.begin(), after.end(), ielem), after.end());
    EXPECT_EQ(base[std::size_t(p - 1)], ielem);
  }
  EXPECT_LT(after.size(), ball.size());
}

TEST(VolCavRec, CorrectedCavityOfTheBestCandidate) {
  auto c = cavfix::make_cube(2, 10, 400, 20);
  cavfix::Opts o;
  CavWork w;
  // a point at the centroid of an interior tetrahedron: a ball of four
  int t0 = 0;
  for (int e = 1; e <= c->ne && t0 == 0; ++e) {
    bool inner = true;
    for (int k = 0; k < 4; ++k) inner = inner && c->esuel[std::size_t(e - 1) * 4 + std::size_t(k)] > 0;
    if (inner) t0 = e;
  }
  ASSERT_GT(t0, 0);
  // Copied out now, because the insertion replaces t0 and its row can then hold other vertices.
  // For t0 = 3 these are entries 8 to 11.
  std::vector<int> corners(c->intmat.begin() + 4 * (t0 - 1), c->intmat.begin() + 4 * t0);
  double g[3] = {0, 0, 0};
  for (int v : corners)
    for (int q = 0; q < 3; ++q) g[q] += 0.25 * c->coord[std::size_t(v - 1) * 3 + std::size_t(q)];
  const int p = c->add_point(g[0], g[1], g[2]);
  std::vector<int> el(5001, 0), fa(1000, 0);
  el[0] = t0;
  CavLists cav;
  cav.mesup = 5000, cav.nesup = 1, cav.elsup = el.data(), cav.mfsup = 999, cav.nfsup = 0, cav.fasup = fa.data();
  {
    CavMesh m = c->view();
    int ifull = 0, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    insmetgen_(m, o.iopt, o.ropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    c->sync(m);
    ASSERT_EQ(ierro, 0);
  }
  measure(*c);
  const auto ball = ball_of(*c, p);
  ASSERT_EQ(ball.size(), 4u);
  // Here the order is the tetrahedron, then the position of p in it, the reverse of the boundary
  // pairs.
  std::vector<int> init;
  for (int t : ball)
    for (int k = 1; k <= 4; ++k)
      if (c->intmat[std::size_t(t - 1) * 4 + std::size_t(k - 1)] == p) init.insert(init.end(), {t, k});
  const double vol0 = volume(*c);
  std::vector<int> colpoi(std::size_t(c->mpoin), 0), lfac(2000), pairs(4000);
  RemSelWork sel;
  // cand is a copy, so the caller's list keeps its values. It is padded with zeros to the 2000
  // entries the call states, and only the nonzero ones are counted: four corners give 4. cav is
  // shared between the runs and keeps the size that the last one left.
  auto best = [&](std::vector<int> cand, double qref, Best& r) {
    cand.resize(2000);
    CavMesh m = c->view();
    bstinsvolinccav_(0, o.iopt, o.ropt, m, w, sel, Vec1<const int>(colpoi.data()), -1.0, 4,
                     Cols<const int>(init.data(), 2), cav, int(std::count_if(cand.begin(), cand.end(),
                                                                             [](int v) { return v != 0; })),
                     Vec1<int>(cand.data()), 2000, 2000, Vec1<int>(lfac.data()), 2000, Cols<int>(pairs.data(), 2), qref,
                     r.ibest, r.qbest, r.ierr);
    c->sync(m);
  };
  // nothing to gain against a reference of 0: the cavity is left at its initial size
  Best r;
  best(corners, 0.0, r);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_NE(std::find(corners.begin(), corners.end(), r.ibest), corners.end());
  EXPECT_EQ(cav.nesup, 4);
  // a worse reference: the cavity of the best corner rebuilt, then re-meshed by the operator
  Best s;
  best(corners, 1e30, s);
  ASSERT_EQ(s.ierr, 0);
  EXPECT_EQ(s.ibest, r.ibest);
  // The reference decides only whether the cavity is rebuilt; the chosen corner and its value are
  // the same in both runs.
  EXPECT_DOUBLE_EQ(s.qbest, r.qbest);
  ASSERT_GE(cav.nesup, 4);
  CavMesh m = c->view();
  int ifull = 0, iinfo[7] = {}, ierro = -1;
  double rinfo[3] = {};
  cav.nfsup = 0;
  insmetgen_(m, o.iopt, o.ropt, s.ibest, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
  c->sync(m);
  ASSERT_EQ(ierro, 0);
  // The cavity covered the whole ball of p and was remeshed from another vertex, so p is left in
  // no tetrahedron.
  EXPECT_TRUE(ball_of(*c, p).empty());
  EXPECT_EQ(faults(*c), 0);
  EXPECT_NEAR(volume(*c), vol0, 1e-12);
  // no candidate that can take the cavity
  const int far = c->add_point(1.0, 1.0, 9.0);
  Best none;
  // z = 9 lies above the cube, so the point sees some faces of the cavity from behind.
  best({far}, 1e30, none);
  EXPECT_EQ(none.ierr, 100);
  EXPECT_EQ(none.ibest, 0);
}
