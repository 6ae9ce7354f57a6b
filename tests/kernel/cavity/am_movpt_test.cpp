// Metric point moves on the structured cube [0,2]^3 (one interior vertex, the centre): the refusals
// leave the mesh as it was, an accepted move leaves valid tetrahedra whose stored measures are
// those of their geometry, the halving of the volume move, and the point-in-element tests that
// count a point on a side as inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

// The cube of cavfix with the isotropic metric lambda I, its measures, germs, background copy
// (log-metric ln(lambda) I) and the views of the moves.
struct MoveFix {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<double> facnor, coobk, logbk, rfabk;
  std::vector<int> gerbk, tagvol{1}, tagsurf, intbk, esubk, bfabk, fsubk, lfabk, tmrbk, fmrbk, map;
  StampCounter counter, bkcounter;
  WalkRandom rng{1};
  MoveBallStore store;
  MoveMesh m;
  MoveBack bk;

  // The cube of n by n by n cells (its centre vertex the one at (n/2, n/2, n/2)).
  explicit MoveFix(double lambda = 1.0, int n = 2) {
    c = cavfix::make_cube(n, 2, 0, 0);
    cavfix::Cube& k = *c;
    for (int p = 1; p <= k.np; ++p) {
      double* q = &k.met[std::size_t(p - 1) * 6];
      q[0] = q[3] = q[5] = lambda;
    }
    const Cols<const double> xyz(k.coord.data(), 3), met(k.met.data(), 6);
    const Cols<const int> tets(k.intmat.data(), 4), tris(k.bface.data(), 4);
    int iflag = 0;
    qualtet_(1, k.ne, tets, xyz, met, Vec1<double>(k.velem.data()), Vec1<double>(k.vele1.data()),
             Vec1<double>(k.helem.data()), iflag, 1, -1.0);
    qualfa_(1, k.nf, tris, xyz, met, Vec1<double>(k.facare.data()), Vec1<double>(k.facqua.data()), 1);
    facnor.assign(3 * std::size_t(k.mface), 0.0);
    for (int f = 1; f <= k.nf; ++f) gnorfa_(3, xyz, tris.col(f), &facnor[std::size_t(f - 1) * 3]);
    gerbk.assign(std::size_t(k.mpoin), 0);
    setbase_(k.np, k.ne, tets, Vec1<int>(gerbk.data()));
    tagsurf.assign(8, 1);
    map.resize(std::size_t(k.mpoin));
    for (int p = 1; p <= k.mpoin; ++p) map[std::size_t(p - 1)] = p;
    // background: a copy of the mesh; every boundary point hosted by a triangle holding it
    coobk.assign(k.coord.begin(), k.coord.begin() + 3 * k.np);
    intbk.assign(k.intmat.begin(), k.intmat.begin() + 4 * k.ne);
    esubk.assign(k.esuel.begin(), k.esuel.begin() + 4 * k.ne);
    bfabk.assign(k.bface.begin(), k.bface.begin() + 4 * k.nf);
    fsubk.assign(k.fsufa.begin(), k.fsufa.begin() + 4 * k.nf);
    lfabk.assign(k.lfasu.begin(), k.lfasu.begin() + k.nf);
    rfabk.assign(facnor.begin(), facnor.begin() + 3 * k.nf);
    logbk.assign(6 * std::size_t(k.np), 0.0);
    for (int p = 0; p < k.np; ++p) logbk[6 * p] = logbk[6 * p + 3] = logbk[6 * p + 5] = std::log(lambda);
    tmrbk.assign(std::size_t(k.ne), 0);
    fmrbk.assign(std::size_t(k.nf), 0);
    for (int f = 1; f <= k.nf; ++f)
      for (int j = 0; j < 3; ++j) k.bconi[std::size_t(k.lpoib[k.bface[std::size_t(f - 1) * 4 + j] - 1] - 1) * 6 + 5] = f;
    counter.attach(k.lelem.data(), &k.ne);
    counter.attach(k.lface.data(), &k.nf);
    bkcounter.attach(tmrbk.data(), &bk.walk.nelem);
    bkcounter.attach(fmrbk.data(), &bk.walk.nface);

    m.npoin = k.np, m.mpoin = k.mpoin, m.nelem = k.ne, m.nface = k.nf;
    m.coord = Cols<double>(k.coord.data(), 3);
    m.met = Cols<double>(k.met.data(), 6);
    m.intmat = tets, m.esuel = Cols<const int>(k.esuel.data(), 4), m.bface = tris;
    m.fsufa = Cols<const int>(k.fsufa.data(), 4);
    m.lfasu = Vec1<const int>(k.lfasu.data()), m.coltet = Vec1<const int>(k.coltet.data());
    m.lpoib = Vec1<const int>(k.lpoib.data());
    m.bconi = Cols<int>(k.bconi.data(), 6), m.bconr = Cols<double>(k.bconr.data(), 5);
    m.velem = Vec1<double>(k.velem.data()), m.vele1 = Vec1<double>(k.vele1.data());
    m.helem = Vec1<double>(k.helem.data());
    m.facare = Vec1<double>(k.facare.data()), m.facqua = Vec1<double>(k.facqua.data());
    m.facnor = Cols<double>(facnor.data(), 3);
    m.tagvol = Vec1<const int>(tagvol.data()), m.tagsurf = Vec1<const int>(tagsurf.data());
    m.gerbk = Vec1<int>(gerbk.data());
    m.tstamp = Vec1<int>(k.lelem.data()), m.fstamp = Vec1<int>(k.lface.data());
    m.counter = &counter;
    bk.walk.npoin = k.np, bk.walk.nelem = k.ne, bk.walk.nface = k.nf;
    bk.walk.coord = Cols<const double>(coobk.data(), 3);
    bk.walk.intmat = Cols<const int>(intbk.data(), 4), bk.walk.esuel = Cols<const int>(esubk.data(), 4);
    bk.walk.bface = Cols<const int>(bfabk.data(), 4), bk.walk.fsufa = Cols<const int>(fsubk.data(), 4);
    bk.surf = LocSurface{k.np, k.nf, Cols<const double>(coobk.data(), 3), Cols<const int>(bfabk.data(), 4),
                         Vec1<const int>(lfabk.data()), Cols<const int>(fsubk.data(), 4),
                         Cols<const double>(rfabk.data(), 3)};
    bk.logmet = Cols<const double>(logbk.data(), 6);
    bk.tstamp = Vec1<int>(tmrbk.data()), bk.fstamp = Vec1<int>(fmrbk.data());
    bk.counter = &bkcounter;
    bk.rng = &rng;
  }

  int centre() const { return c->vid(c->n / 2, c->n / 2, c->n / 2); }
  int scratch() const { return c->np + 1; }
  const double* x(int p) const { return &c->coord[std::size_t(p - 1) * 3]; }
  // The first boundary triangle holding p.
  int face_of(int p) const {
    for (int f = 1; f <= c->nf; ++f)
      for (int j = 0; j < 3; ++j)
        if (c->bface[std::size_t(f - 1) * 4 + j] == p) return f;
    return 0;
  }
  // The mesh state a refused move must leave as it was (the scratch slots excluded).
  std::vector<double> reals() const {
    const cavfix::Cube& k = *c;
    std::vector<double> s(k.coord.begin(), k.coord.begin() + 3 * k.np);
    s.insert(s.end(), k.met.begin(), k.met.begin() + 6 * k.np);
    for (const auto* v : {&k.velem, &k.vele1, &k.helem, &k.facare, &k.facqua, &k.bconr}) s.insert(s.end(), v->begin(), v->end());
    s.insert(s.end(), facnor.begin(), facnor.end());
    return s;
  }
  std::vector<int> ints() const {
    std::vector<int> s(gerbk.begin(), gerbk.begin() + c->np);
    s.insert(s.end(), c->bconi.begin(), c->bconi.end());
    return s;
  }
};

// The stored measures of every tetrahedron (6V, quality, squared height) and triangle agree with
// their geometry, and every tetrahedron is valid.
void expect_measures_current(const MoveFix& f) {
  const cavfix::Cube& k = *f.c;
  const Cols<const double> xyz(k.coord.data(), 3), met(k.met.data(), 6);
  const Cols<const int> tets(k.intmat.data(), 4);
  for (int t = 1; t <= k.ne; ++t) {
    const int* v = &k.intmat[std::size_t(t - 1) * 4];
    double vol = 0, qua = 0, hgt = 0;
    int flag = 0;
    qualtet0_(v[0], v[1], v[2], v[3], xyz, met, vol, qua, hgt, flag, 1, -1.0);
    EXPECT_GT(vol, 0.0) << "tetrahedron " << t;
    EXPECT_NEAR(k.velem[std::size_t(t - 1)], vol, 1e-12) << "tetrahedron " << t;
    EXPECT_NEAR(k.vele1[std::size_t(t - 1)], qua, 1e-9 * qua) << "tetrahedron " << t;
    EXPECT_NEAR(k.helem[std::size_t(t - 1)], hgt, 1e-12 * hgt) << "tetrahedron " << t;
  }
  for (int tri = 1; tri <= k.nf; ++tri) {
    const int* v = &k.bface[std::size_t(tri - 1) * 4];
    double area = 0, qua = 0;
    qualfa0_(v[0], v[1], v[2], xyz, met, area, qua, 1);
    EXPECT_NEAR(k.facare[std::size_t(tri - 1)], area, 1e-12) << "triangle " << tri;
  }
}

// The ball tetrahedron of the centre whose face opposite it lies on z = 0.
int bottom_tet(const MoveFix& f) {
  const cavfix::Cube& k = *f.c;
  for (int t = 1; t <= k.ne; ++t) {
    const int* v = &k.intmat[std::size_t(t - 1) * 4];
    int hit = 0, low = 0;
    for (int j = 0; j < 4; ++j) {
      hit += v[j] == f.centre();
      low += f.x(v[j])[2] == 0.0;
    }
    if (hit == 1 && low == 3) return t;
  }
  return 0;
}

// The target of the volume move of the centre, as the move computes it.
std::array<double, 3> volume_target(MoveFix& f) {
  MoveBall& b = f.store.ball;
  int ierr = 0;
  ball3_(f.m.intmat, f.m.esuel, f.m.tstamp, f.counter, f.centre(), f.gerbk[std::size_t(f.centre() - 1)], b.mesup,
         b.nesup, b.esup, b.epos, ierr);
  std::array<double, 3> p{};
  int flag = 0;
  am_optimsmooqua_(f.centre(), b.nesup, b.esup.data(), b.epos.data(), f.m.intmat, f.m.coord, f.m.met, f.m.vele1,
                   p.data(), flag);
  return p;
}

// Every tetrahedron of the centre's ball weighs almost nothing but the one on the bottom, whose regular apex at
// height h = 0.81649658092772 / sqrt(lambda) pulls the target up to about z = h.
std::unique_ptr<MoveFix> pulled_up(double h) {
  const double s = 0.81649658092772 / h;
  auto f = std::make_unique<MoveFix>(s * s);
  for (int t = 1; t <= f->c->ne; ++t)
    for (int j = 0; j < 4; ++j)
      if (f->c->intmat[std::size_t(t - 1) * 4 + j] == f->centre()) f->c->vele1[std::size_t(t - 1)] = 1e-3;
  f->c->vele1[std::size_t(bottom_tet(*f) - 1)] = 1e4;
  return f;
}

// Whether every tetrahedron around ip stays positive with ip at p.
bool valid_at(const MoveFix& f, int ip, const double* p) {
  const cavfix::Cube& k = *f.c;
  for (int t = 1; t <= k.ne; ++t) {
    const double* x[4];
    bool has = false;
    for (int j = 0; j < 4; ++j) {
      const int v = k.intmat[std::size_t(t - 1) * 4 + j];
      has |= v == ip;
      x[j] = v == ip ? p : f.x(v);
    }
    if (has && volsimp_(x[0], x[1], x[2], x[3]) <= 0.0) return false;
  }
  return true;
}

struct Outcome {
  int code = -1;
  int ip = 0;                      // the vertex asked to move
  std::array<double, 3> want{};    // where it must be when moved
  bool anywhere = false;           // the run checks the position itself
};

// The stored measures and triangle normals of the cube as its vertices and metrics now are.
void refresh_measures(MoveFix& f) {
  cavfix::Cube& k = *f.c;
  const Cols<const double> xyz(k.coord.data(), 3), met(k.met.data(), 6);
  const Cols<const int> tris(k.bface.data(), 4);
  int iflag = 0;
  qualtet_(1, k.ne, Cols<const int>(k.intmat.data(), 4), xyz, met, Vec1<double>(k.velem.data()),
           Vec1<double>(k.vele1.data()), Vec1<double>(k.helem.data()), iflag, 1, -1.0);
  qualfa_(1, k.nf, tris, xyz, met, Vec1<double>(k.facare.data()), Vec1<double>(k.facqua.data()), 1);
  for (int t = 1; t <= k.nf; ++t) gnorfa_(3, xyz, tris.col(t), &f.facnor[std::size_t(t - 1) * 3]);
}

// The face point (1, 1, 0) slid to (1.3, 1.2, 0) within its face, the measures refreshed.
std::unique_ptr<MoveFix> slid_face_point() {
  auto f = std::make_unique<MoveFix>();
  cavfix::Cube& k = *f->c;
  double* x = &k.coord[std::size_t(k.vid(1, 1, 0) - 1) * 3];
  x[0] = 1.3, x[1] = 1.2;
  refresh_measures(*f);
  return f;
}

}  // namespace

TEST(MetricPointMoves, TableOfCases) {
  struct Case {
    std::string name;
    std::function<std::unique_ptr<MoveFix>()> make;
    std::function<Outcome(MoveFix&)> run;
    int code;
  };
  const MoveLimits open{0.0, -1.0, 1e30, -1.0, 1};  // no threshold, no gain test, no cap
  auto volume = [open](double qthr) {
    return [open, qthr](MoveFix& f) {
      MoveLimits lim = open;
      lim.qthr = qthr;
      Outcome o;
      o.ip = f.centre();
      movptoemetvol_(o.ip, f.gerbk[std::size_t(o.ip - 1)], f.scratch(), f.m, f.bk, lim, f.store.ball, o.code);
      return o;
    };
  };
  auto halving = [volume](MoveFix& f) {
    const auto p = volume_target(f);
    const double* v = f.x(f.centre());
    std::array<double, 3> at8{}, at16{};
    for (int q = 0; q < 3; ++q) {
      at8[std::size_t(q)] = v[q] + (p[std::size_t(q)] - v[q]) / 8;
      at16[std::size_t(q)] = v[q] + (p[std::size_t(q)] - v[q]) / 16;
    }
    // an eighth of the step inverts a tetrahedron of the ball, a sixteenth does not
    EXPECT_FALSE(valid_at(f, f.centre(), at8.data()));
    EXPECT_TRUE(valid_at(f, f.centre(), at16.data()));
    Outcome o = volume(0.0)(f);
    o.want = at16;
    return o;
  };
  auto to = [](bool boundary, std::array<double, 3> target) {
    return [boundary, target](MoveFix& f) {
      Outcome o;
      o.ip = boundary ? f.c->vid(1, 1, 0) : f.centre();
      o.want = target;
      const double down[3] = {0, 0, -1};
      int noroom = 0;
      movptoemet_(o.ip, target.data(), down, 1, f.gerbk[std::size_t(o.ip - 1)], boundary ? f.face_of(o.ip) : 0, f.m,
                  Vec1<const int>(f.map.data()), MoveTargetLimits{}, f.store.ball, o.code, noroom);
      EXPECT_EQ(noroom, 0);
      return o;
    };
  };
  // The side point (1, 1, 0), whose neighbours are all line points, with the stored normal given, moved to
  // (1.2, 1.1, 0) with the target normal given (each scaled to unit length): the normals test
  // compares them with the normal of the side before and after.
  auto unit = [](std::array<double, 3> n) {
    const double l = std::hypot(n[0], n[1], n[2]);
    for (double& c : n) c /= l;
    return n;
  };
  auto stored = [unit](std::array<double, 3> n) {
    return [unit, n] {
      auto f = std::make_unique<MoveFix>();
      const int ib = f->c->lpoib[std::size_t(f->c->vid(1, 1, 0) - 1)];
      const auto u = unit(n);
      for (int q = 0; q < 3; ++q) f->m.bconr(3 + q, ib) = u[std::size_t(q)];
      return f;
    };
  };
  auto turned = [unit](std::array<double, 3> wanted) {
    return [unit, wanted](MoveFix& f) {
      Outcome o;
      o.ip = f.c->vid(1, 1, 0);
      o.want = {1.2, 1.1, 0.0};
      const auto nor = unit(wanted);
      int noroom = 0;
      movptoemet_(o.ip, o.want.data(), nor.data(), 0, f.gerbk[std::size_t(o.ip - 1)], f.face_of(o.ip), f.m,
                  Vec1<const int>(f.map.data()), MoveTargetLimits{}, f.store.ball, o.code, noroom);
      return o;
    };
  };
  auto plain = [] { return std::make_unique<MoveFix>(); };
  const std::vector<Case> cases = {
      {"volume move of a ball better than the threshold", plain, volume(1e30), 4},
      {"volume move of a boundary vertex", plain,
       [open](MoveFix& f) {
         Outcome o;
         o.ip = f.c->vid(1, 1, 0);
         movptoemetvol_(o.ip, f.gerbk[std::size_t(o.ip - 1)], f.scratch(), f.m, f.bk, open, f.store.ball, o.code);
         return o;
       },
       1},
      {"volume move in a domain not to change", [] { auto f = std::make_unique<MoveFix>(); f->tagvol[0] = 0; return f; },
       volume(0.0), 2},
      {"volume move passing only its fifth trial", [] { return pulled_up(12.0); }, halving, 0},
      {"volume move whose fifth trial still leaves the domain", [] { return pulled_up(40.0); }, volume(0.0), 10},
      {"surface move of a ball better than the threshold", plain,
       [open](MoveFix& f) {
         MoveLimits lim = open;
         lim.qthr = 1e30;
         Outcome o;
         o.ip = f.c->vid(1, 1, 0);
         movptoemetsrf_(o.ip, f.face_of(o.ip), f.scratch(), f.m, f.bk, lim, f.store.ball, o.code);
         return o;
       },
       4},
      {"surface move of a slid face point", slid_face_point,
       [open](MoveFix& f) {
         Outcome o;
         o.ip = f.c->vid(1, 1, 0);
         o.anywhere = true;
         const std::array<double, 3> x0{f.x(o.ip)[0], f.x(o.ip)[1], f.x(o.ip)[2]};
         movptoemetsrf_(o.ip, f.face_of(o.ip), f.scratch(), f.m, f.bk, open, f.store.ball, o.code);
         const double* x = f.x(o.ip);
         EXPECT_EQ(x[2], 0.0);  // on the background surface
         EXPECT_LT(std::hypot(x[0] - 1.0, x[1] - 1.0), std::hypot(x0[0] - 1.0, x0[1] - 1.0));  // towards the middle
         // its new host triangle holds it, and owns the tetrahedron given as its background host
         const int ib = f.c->lpoib[std::size_t(o.ip - 1)], host = f.c->bconi[std::size_t(ib - 1) * 6 + 5];
         int inside = 0;
         double dist = 0, w[3], proj[3];
         isinface_(f.m.coord, f.bk.walk.bface, o.ip, host, inside, dist, w, proj);
         EXPECT_EQ(inside, 1);
         EXPECT_EQ(f.gerbk[std::size_t(o.ip - 1)], f.bk.walk.bface(4, host));
         for (int j = 1; j <= f.store.ball.nfsup; ++j) EXPECT_NEAR(f.m.facnor(3, f.store.ball.fsup[j]), -1.0, 1e-12);
         return o;
       },
       0},
      {"target outside every tetrahedron of the ball", plain, to(false, {5.0, 5.0, 5.0}), 6},
      {"target outside every triangle of the ball", plain, to(true, {5.0, 5.0, 0.0}), 3},
      {"target on a face between two ball tetrahedra", plain, to(false, {1.5, 1.5, 1.25}), 0},
      {"target on an edge between two ball triangles", plain, to(true, {1.25, 1.25, 0.0}), 0},
      {"target normal across the side", stored({0, 0, -1}), turned({1, 0, 0}), 10},
      {"stored normal off the side, target normal as far off", stored({0.8, 0, -0.6}), turned({0.8, 0, -0.6}), 0},
      {"stored normal off the side, target normal further off", stored({0.8, 0, -0.6}), turned({0.9, 0, -0.43}), 10},
      {"target normal off the side but within the bound", stored({0, 0, -1}), turned({0.5, 0, -0.87}), 0},
      {"move with no free vertex slot", plain,
       [](MoveFix& f) {
         Outcome o;
         o.ip = f.centre();
         f.m.mpoin = f.m.npoin;
         const double target[3] = {1.1, 1.0, 1.0}, nor[3] = {0, 0, 0};
         int noroom = 0;
         movptoemet_(o.ip, target, nor, 0, f.gerbk[std::size_t(o.ip - 1)], 0, f.m, Vec1<const int>(f.map.data()),
                     MoveTargetLimits{}, f.store.ball, o.code, noroom);
         EXPECT_EQ(noroom, 1);
         return o;
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = c.make();
    const auto reals = f->reals();
    const auto ints = f->ints();
    const Outcome o = c.run(*f);
    EXPECT_EQ(o.code, c.code);
    if (o.code != 0) {
      EXPECT_EQ(f->reals(), reals);  // nothing moved, nothing re-measured
      EXPECT_EQ(f->ints(), ints);
      continue;
    }
    if (!o.anywhere) {
      for (int q = 0; q < 3; ++q) EXPECT_NEAR(f->x(o.ip)[q], o.want[std::size_t(q)], 1e-12);
    }
    expect_measures_current(*f);
  }
}

// A boundary move with projection lands on the plane of the ball triangle that holds the target's
// projection and lies nearest to it (the first such in the ball's order), with the metric
// interpolated there: the side z = 0 flat, and a tent with the moved vertex pushed in whose
// triangles hold the target at different distances. The metric differs from vertex to vertex, so
// another host gives another metric.
TEST(MetricPointMoves, TheHostTriangleIsTheNearestHoldingTheTarget) {
  struct Case {
    const char* name;
    double lift;
    std::array<double, 3> target;
  };
  const Case cases[] = {
      {"flat side, target in the side", 0.0, {0.6, 0.7, 0.0}},
      {"flat side, target above it", 0.0, {1.4, 0.55, 0.3}},
      {"flat side, target on an edge of two triangles", 0.0, {1.3, 1.0, 0.0}},
      {"tent, target over one slope", 0.2, {1.35, 0.8, 0.12}},
      {"tent, target under the top, held by six triangles, two of them nearest", 0.2, {1.0, 1.0, -0.3}},
      {"tent, target held by five triangles, the fourth nearest", 0.4, {1.0, 1.03, -0.1}},
      {"tent, target held by four triangles, the first nearest", 0.4, {1.05, 1.02, -0.6}},
      {"tent, target beyond every triangle", 0.2, {3.0, 3.0, 0.0}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto f = std::make_unique<MoveFix>();
    cavfix::Cube& k = *f->c;
    for (int p = 1; p <= k.np; ++p) {
      double* q = &k.met[std::size_t(p - 1) * 6];
      q[0] = 1.0 + 0.05 * p, q[3] = 1.0 + 0.03 * (p % 7), q[5] = 2.0 - 0.02 * (p % 5);
    }
    const int ip = k.vid(1, 1, 0), gface = f->face_of(ip), scratch = f->scratch();
    k.coord[std::size_t(ip - 1) * 3 + 2] = cs.lift;
    const Cols<const double> xyz(k.coord.data(), 3), met(k.met.data(), 6);
    int iflag = 0;
    qualtet_(1, k.ne, f->m.intmat, xyz, met, f->m.velem, f->m.vele1, f->m.helem, iflag, 1, -1.0);
    qualfa_(1, k.nf, f->m.bface, xyz, met, f->m.facare, f->m.facqua, 1);
    // the reference: every ball triangle in the ball's order through isinface_
    MoveBallStore ref;
    MoveBall& rb = ref.ball;
    int werr = 0;
    ball3mc_(f->m.bface, f->m.fsufa, f->m.intmat, f->m.esuel, f->m.fstamp, f->m.tstamp, f->counter, ip, gface,
             f->gerbk[std::size_t(ip - 1)], rb.mesup, rb.nesup, rb.esup, rb.epos, rb.mfsup, rb.nfsup, rb.fsup, rb.fpos,
             werr);
    ASSERT_EQ(werr, 0);
    for (int q = 0; q < 3; ++q) k.coord[std::size_t(scratch - 1) * 3 + std::size_t(q)] = cs.target[std::size_t(q)];
    int host = 0;
    double best = 1e38, w[3] = {}, proj[3] = {};
    for (int j = 1; j <= rb.nfsup; ++j) {
      int inside = 0;
      double dist = 0, wj[3], pj[3];
      isinface_(f->m.coord, f->m.bface, scratch, rb.fsup[j], inside, dist, wj, pj);
      if (inside != 1 || !(k.facare[std::size_t(rb.fsup[j] - 1)] > 0.0) || !(dist < best)) continue;
      best = dist, host = rb.fsup[j];
      for (int q = 0; q < 3; ++q) w[q] = wj[q], proj[q] = pj[q];
    }
    double want[6] = {};
    if (host > 0) {
      const double s = std::fabs(w[0] + w[1] + w[2]);
      for (double& x : w) x /= s;
      interpmet_(3, f->m.bface.col(host), met, w, want);
    }
    const double down[3] = {0, 0, -1};
    int code = -1, noroom = 0;
    movptoemet_(ip, cs.target.data(), down, 1, f->gerbk[std::size_t(ip - 1)], gface, f->m, Vec1<const int>(f->map.data()),
                MoveTargetLimits{}, f->store.ball, code, noroom);
    ASSERT_EQ(code, host > 0 ? 0 : 3);
    if (host == 0) continue;
    for (int q = 0; q < 3; ++q) EXPECT_EQ(f->x(ip)[q], proj[q]) << q;
    for (int q = 0; q < 6; ++q) EXPECT_EQ(k.met[std::size_t(ip - 1) * 6 + std::size_t(q)], want[q]) << q;
  }
}

// A ball given to the move (as the frontal smoothing keeps it from the vertex's first move) moves
// the vertex exactly as the ball the move gathers itself, refusals included, and every move clears
// the flag, so a later move of another vertex gathers its own ball.
TEST(MetricPointMoves, AGivenBallMovesAsTheGatheredOne) {
  struct Case {
    const char* name;
    bool boundary;
    std::array<double, 3> target, normal;
    int code;
  };
  const Case cases[] = {
      {"side point within the side", true, {1.2, 1.1, 0.0}, {0, 0, -1}, 0},
      {"side point beyond every triangle", true, {5.0, 5.0, 0.0}, {0, 0, -1}, 3},
      {"side point with a target normal across the side", true, {1.2, 1.1, 0.0}, {1, 0, 0}, 10},
      {"interior vertex", false, {1.1, 1.0, 0.9}, {0, 0, 0}, 0},
      {"interior vertex beyond every tetrahedron", false, {5.0, 5.0, 5.0}, {0, 0, 0}, 6},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto run = [&](bool give) {
      auto f = std::make_unique<MoveFix>();
      const int ip = cs.boundary ? f->c->vid(1, 1, 0) : f->centre();
      const int gface = cs.boundary ? f->face_of(ip) : 0, gtet = f->gerbk[std::size_t(ip - 1)];
      MoveBall& b = f->store.ball;
      if (give) {
        int werr = 0;
        ball3mc_(f->m.bface, f->m.fsufa, f->m.intmat, f->m.esuel, f->m.fstamp, f->m.tstamp, f->counter, ip, gface,
                 gtet, b.mesup, b.nesup, b.esup, b.epos, b.mfsup, b.nfsup, b.fsup, b.fpos, werr);
        EXPECT_EQ(werr, 0);
        b.given = true;
      }
      int code = -1, noroom = 0;
      movptoemet_(ip, cs.target.data(), cs.normal.data(), 0, gtet, gface, f->m, Vec1<const int>(f->map.data()),
                  MoveTargetLimits{}, b, code, noroom);
      EXPECT_EQ(code, cs.code);
      EXPECT_FALSE(b.given);
      return std::make_pair(f->reals(), f->ints());
    };
    EXPECT_EQ(run(true), run(false));
  }
}

TEST(MetricPointMoves, PointOnASideIsInside) {
  // triangle (0,0,0) (2,0,0) (0,2,0) and tetrahedron (0,0,0) (2,0,0) (0,2,0) (0,0,2); the point is
  // vertex 5
  const std::vector<int> tri = {1, 2, 3, 0}, tet = {1, 2, 3, 4};
  struct Case {
    const char* name;
    double x, y, z;
    int in_face, in_tet;
  };
  const Case cases[] = {
      {"inside both", 0.25, 0.25, 0.25, 1, 1},
      {"on an edge of both", 1.0, 0.0, 0.0, 1, 1},
      {"on the triangle, a face of the tetrahedron", 0.5, 0.5, 0.0, 1, 1},
      {"on a face of the tetrahedron, above an edge of the triangle", 0.0, 0.5, 0.5, 1, 1},
      {"at a vertex", 0.0, 2.0, 0.0, 1, 1},
      {"outside both", 1.5, 1.5, 0.5, 0, 0},
      {"below the triangle, outside the tetrahedron", 0.5, 0.5, -1.0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> xyz = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, c.x, c.y, c.z};
    const Cols<const double> coord(xyz.data(), 3);
    int inside = -1;
    double dist = -1, w[3] = {}, proj[3] = {}, v[4] = {};
    isinface_(coord, Cols<const int>(tri.data(), 4), 5, 1, inside, dist, w, proj);
    EXPECT_EQ(inside, c.in_face);
    EXPECT_DOUBLE_EQ(dist, std::fabs(c.z));
    EXPECT_DOUBLE_EQ(proj[2], 0.0);
    if (inside == 1) {
      EXPECT_NEAR(w[0] + w[1] + w[2], 2.0, 1e-12);  // the sub-areas fill the triangle
    }
    isintet_(coord, Cols<const int>(tet.data(), 4), 5, 1, inside, v);
    EXPECT_EQ(inside, c.in_tet);
    if (inside == 1) {
      EXPECT_NEAR(v[0] + v[1] + v[2] + v[3], 8.0, 1e-12);  // 6V of the tetrahedron
    }
  }
  // a degenerate triangle holds nothing and writes nothing
  const std::vector<double> flat = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0.5, 0, 0};
  const std::vector<int> line = {1, 2, 3, 0};
  int inside = -1;
  double dist = -7, w[3] = {-7, -7, -7}, proj[3] = {-7, -7, -7};
  isinface_(Cols<const double>(flat.data(), 3), Cols<const int>(line.data(), 4), 4, 1, inside, dist, w, proj);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(dist, -7);
  EXPECT_EQ(proj[0], -7);
}

// The trial the length guard of the volume move must let the move take, as its rule says over
// every edge of ip in the constant metric s^2 I: the first trial (the target, then the halvings
// towards the vertex) that leaves the ball valid, at which each edge in [lmin, lmax] stays in it and
// no edge goes further out of it than the worst edge was; 0 for none. `at` is that trial's position.
int guard_rule(const MoveFix& f, int ip, std::array<double, 3> x, double s, double lmin, double lmax,
               std::array<double, 3>& at) {
  const cavfix::Cube& k = *f.c;
  std::vector<int> nbr;
  for (int t = 1; t <= k.ne; ++t) {
    const int* v = &k.intmat[std::size_t(t - 1) * 4];
    if (std::find(v, v + 4, ip) == v + 4) continue;
    for (int j = 0; j < 4; ++j)
      if (v[j] != ip && std::find(nbr.begin(), nbr.end(), v[j]) == nbr.end()) nbr.push_back(v[j]);
  }
  auto off = [&](double l) { return l > lmax ? l / lmax : l < lmin ? lmin / l : 1.0; };
  auto len = [&](const double* a, int w) { return s * std::hypot(a[0] - f.x(w)[0], a[1] - f.x(w)[1], a[2] - f.x(w)[2]); };
  double worst = 1.0;
  for (const int w : nbr) worst = std::max(worst, off(len(f.x(ip), w)));
  for (int trial = 1; trial <= 5; ++trial) {
    if (trial > 1)
      for (int q = 0; q < 3; ++q) x[std::size_t(q)] = 0.5 * (f.x(ip)[q] + x[std::size_t(q)]);
    bool kept = valid_at(f, ip, x.data());
    for (const int w : nbr) {
      const double before = off(len(f.x(ip), w)), after = off(len(x.data(), w));
      kept = kept && !(after > 1.0 && (before == 1.0 || after > worst));
    }
    if (kept) {
      at = x;
      return trial;
    }
  }
  return 0;
}

// The length guard on two balls: the centre of the cube of two cells pulled up to z = 1.6 in the
// metric s^2 I, and a vertex of the cube of fifteen cells (numbered so that its neighbours below and
// above lie 512 apart) pushed off its place in the metric I. The limits make the refusing edges
// differ from trial to trial (edges growing, edges shrinking, diagonals that were out of range
// before): the move takes the trial the rule gives over every edge, whichever edge refused the
// trial before and whatever the numbers of the neighbours.
TEST(MetricPointMoves, TheLengthGuardTakesTheFirstTrialKeepingEveryEdge) {
  struct Case {
    const char* name;
    bool big;           // the pushed vertex of the cube of fifteen cells
    double lmin, lmax;  // in units of s (the metric length of an axis edge)
    int trial;          // the trial taken, 0 for none (code 11)
  };
  const Case cases[] = {
      {"every edge in range all along: the first valid trial", false, 0.1, 10.0, 2},
      {"a diagonal in range leaves it at the first three trials", false, 0.1, 1.8, 4},
      {"the top edges shrink out of the range at the first two trials", false, 0.8, 10.0, 3},
      {"the top edges shrink out of the range at the first three trials", false, 0.9, 10.0, 4},
      {"fewer edges leave the range at each trial, none at the fifth", false, 0.95, 10.0, 5},
      {"edges refuse in turn, a diagonal at the last trial", false, 0.1, 1.5, 0},
      {"diagonals above the range before may not go beyond the worst", false, 0.1, 1.7, 0},
      {"axis edges below the range before may not go below the worst", false, 1.05, 10.0, 0},
      {"pushed vertex, every edge in range all along", true, 0.1, 10.0, 1},
      {"pushed vertex, only the edge above, 512 after the one below, in range and growing out of it", true, 0.1,
       0.95, 2},
      {"pushed vertex, only the edge below, 512 before the one above, in range and shrinking out of it", true, 1.05,
       10.0, 2},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    std::unique_ptr<MoveFix> f;
    double s = 1.0;
    if (cs.big) {
      f = std::make_unique<MoveFix>(1.0, 15);
      cavfix::Cube& k = *f->c;
      const int ip = f->centre();
      ASSERT_EQ(k.vid(7, 7, 8) - k.vid(7, 7, 6), 512);
      double* x = &k.coord[std::size_t(ip - 1) * 3];
      x[2] += 0.3;  // the edge above 0.7 long, the one below 1.3
      const Cols<const double> xyz(k.coord.data(), 3), met(k.met.data(), 6);
      int iflag = 0;
      qualtet_(1, k.ne, f->m.intmat, xyz, met, f->m.velem, f->m.vele1, f->m.helem, iflag, 1, -1.0);
      ASSERT_TRUE(valid_at(*f, ip, x));
    } else {
      f = pulled_up(1.6);
      s = 0.81649658092772 / 1.6;
    }
    const int ip = f->centre();
    std::array<double, 3> at{};
    const int want = guard_rule(*f, ip, volume_target(*f), s, cs.lmin * s, cs.lmax * s, at);
    EXPECT_EQ(want, cs.trial);
    MoveLimits lim{0.0, -1.0, 1e30, -1.0, 1};
    lim.lmin = cs.lmin * s, lim.lmax = cs.lmax * s;
    int code = -1;
    movptoemetvol_(ip, f->gerbk[std::size_t(ip - 1)], f->scratch(), f->m, f->bk, lim, f->store.ball, code);
    EXPECT_EQ(code, want > 0 ? 0 : 11);
    if (want == 0) continue;
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(f->x(ip)[q], at[std::size_t(q)], 1e-12);
    expect_measures_current(*f);
  }
}

namespace {

// The centre's ball on a cube of a thin curved layer: the radial direction of each vertex metric
// (sizes 0.001 across the layer, 0.1 along it and along the axis) turns by +-beta around the axis
// with the parity of i + j + k, so every tetrahedron of the cube has two vertices of each turn.
// Their plain mean is stiffer along the tangent than either metric (the radial stiffness leaks
// into it). The cube is scaled to unit cells in that mean, its centre first moved by dy cells along
// the tangent; the background is the same mesh with the logarithms of the vertex metrics. The
// measures are refreshed.
std::unique_ptr<MoveFix> turning_layer(double beta, double dy) {
  auto f = std::make_unique<MoveFix>(1.0, 2);
  cavfix::Cube& k = *f->c;
  const double hr = 1e6, ht = 100.0, c = std::cos(beta), s = std::sin(beta);
  const double scale[3] = {1.0 / std::sqrt(hr * c * c + ht * s * s), 1.0 / std::sqrt(hr * s * s + ht * c * c),
                           1.0 / std::sqrt(ht)};
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j)
      for (int l = 0; l <= 2; ++l) {
        const int p = k.vid(i, j, l);
        const double a = (i + j + l) % 2 == 0 ? beta : -beta, ca = std::cos(a), sa = std::sin(a);
        double* m = &k.met[std::size_t(p - 1) * 6];
        const double mm[6] = {hr * ca * ca + ht * sa * sa, (hr - ht) * ca * sa, 0.0, hr * sa * sa + ht * ca * ca, 0.0,
                              ht};
        for (int q = 0; q < 6; ++q) m[q] = mm[q];
        interpmetlogof_(p, m, &f->logbk[std::size_t(p - 1) * 6]);
        if (i == 1 && j == 1 && l == 1) k.coord[std::size_t(p - 1) * 3 + 1] += dy;
        for (int q = 0; q < 3; ++q) {
          k.coord[std::size_t(p - 1) * 3 + q] *= scale[q];
          f->coobk[std::size_t(p - 1) * 3 + q] = k.coord[std::size_t(p - 1) * 3 + q];
        }
      }
  refresh_measures(*f);
  std::copy(f->facnor.begin(), f->facnor.begin() + 3 * k.nf, f->rfabk.begin());
  return f;
}

// The worst quality (printed scale) of the tetrahedra around p: stored, and in the plain mean of
// their vertex metrics.
std::pair<double, double> ball_worst(const MoveFix& f, int p) {
  const cavfix::Cube& k = *f.c;
  double stored = 0.0, plain = 0.0;
  for (int t = 1; t <= k.ne; ++t) {
    const int* v = &k.intmat[std::size_t(t - 1) * 4];
    if (std::find(v, v + 4, p) == v + 4) continue;
    std::vector<double> full;
    for (int j = 0; j < 4; ++j) {
      const double* m = &k.met[std::size_t(v[j] - 1) * 6];
      full.insert(full.end(), {m[0], m[1], m[2], m[1], m[3], m[4], m[2], m[4], m[5]});
    }
    const int tet[4] = {1, 2, 3, 4};
    std::vector<double> xyz;
    for (int j = 0; j < 4; ++j) xyz.insert(xyz.end(), f.x(v[j]), f.x(v[j]) + 3);
    plain = std::max(plain, getelmqua_(tet, {xyz.data(), 3}, {full.data(), 9}));
    stored = std::max(stored, k.vele1[std::size_t(t - 1)] * kQualScale);
  }
  return {stored, plain};
}

}  // namespace

TEST(MetricPointMoves, ABallOfATurningLayerRatedFairByThePlainMeanIsTakenUp) {
  // The volume move leaves alone a ball whose worst stored quality is below its threshold (code 4).
  // With its centre 0.4 cells off along the tangent, the ball is rated 2.4 at worst by the plain mean,
  // so a threshold of 2.5 would leave it; but for the turning metrics its tetrahedra are far too
  // short along the tangent, and their stored quality, in the log-Euclidean mean, is much worse. The
  // move now takes the ball up and betters its worst tetrahedron.
  auto f = turning_layer(0.1, 0.4);
  const int ip = f->centre();
  const auto [stored, plain] = ball_worst(*f, ip);
  EXPECT_LT(plain, 2.45);
  EXPECT_GT(stored, 10.0);
  MoveLimits lim{2.5 / kQualScale, 0.99, 1e30, -1.0, 1};
  int code = -1;
  movptoemetvol_(ip, f->gerbk[std::size_t(ip - 1)], f->scratch(), f->m, f->bk, lim, f->store.ball, code);
  EXPECT_EQ(code, 0);
  const auto after = ball_worst(*f, ip).first;
  EXPECT_LT(after, 0.9 * stored);
  expect_measures_current(*f);
}

// The boundary-layer move: its refusals on a table of targets, the projection of a surface
// target, the interpolated fields, and an interior move beside movptoemet_.
TEST(MetricPointMoves, LayerPointMove) {
  const double tilt11 = std::tan(11.0 * M_PI / 180.0) / std::sqrt(2.0), tilt9 = std::tan(9.0 * M_PI / 180.0) / std::sqrt(2.0);
  struct Case {
    const char* what;
    int i, j, k;           // the vertex
    double x, y, z;        // the target
    double ratvol, maxvol;
    int ierr;
    double wx, wy, wz;     // where an accepted move lands
  };
  const Case cases[] = {
      {"surface, in place, ratvol 1", 1, 1, 0, 1, 1, 0, 1.0, -1, 9, 0, 0, 0},
      {"interior, in place, ratvol 1", 1, 1, 1, 1, 1, 1, 1.0, -1, 15, 0, 0, 0},
      {"surface, in place, ratvol 1.5", 1, 1, 0, 1, 1, 0, 1.5, -1, 0, 1, 1, 0},
      {"interior, in place, ratvol 1.5", 1, 1, 1, 1, 1, 1, 1.5, -1, 0, 1, 1, 1},
      {"surface, off the surface", 1, 1, 0, 1.1, 0.9, 0.05, -1, -1, 0, 1.1, 0.9, 0},
      {"surface, turn of 9 degrees", 1, 1, 0, 1, 1, tilt9, -1, -1, 0, 1, 1, 0},
      {"surface, turn of 11 degrees", 1, 1, 0, 1, 1, tilt11, -1, -1, 7, 0, 0, 0},
      {"line point", 1, 0, 0, 1.1, 0, 0, -1, -1, 2, 0, 0, 0},
      {"interior, outside the ball", 1, 1, 1, 0.5, 0.5, 3.0, -1, -1, 12, 0, 0, 0},
      {"interior, above maxvol", 1, 1, 1, 1.3, 1.2, 1.1, -1, 1e-3, 14, 0, 0, 0},
      {"interior, moved", 1, 1, 1, 1.1, 0.9, 1.05, -1, -1, 0, 1.1, 0.9, 1.05},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    MoveFix f;
    const int ip = f.c->vid(cs.i, cs.j, cs.k);
    std::vector<double> dispw(std::size_t(f.c->mpoin)), pfield(std::size_t(f.c->mpoin));
    for (int p = 1; p <= f.c->np; ++p) {
      dispw[std::size_t(p - 1)] = f.x(p)[0];
      pfield[std::size_t(p - 1)] = f.x(p)[1] + 2.0 * f.x(p)[2];
    }
    const auto reals = f.reals();
    const auto ints = f.ints();
    const auto d0 = dispw, p0 = pfield;
    MoveLayerLimits lim;
    lim.ratvol = cs.ratvol, lim.maxvol = cs.maxvol;
    const double xnew[3] = {cs.x, cs.y, cs.z};
    int iabort = -1, ierr = -1, ielbad = -1;
    const bool surface = f.c->lpoib[std::size_t(ip - 1)] != 0;
    movptoemetbl_(ip, f.gerbk[std::size_t(ip - 1)], surface ? f.face_of(ip) : 0, xnew, f.m,
                  Vec1<const int>(f.map.data()), Vec1<double>(dispw.data()), Vec1<double>(pfield.data()), lim,
                  f.store.ball, iabort, ierr, ielbad);
    EXPECT_EQ(ierr, cs.ierr);
    EXPECT_EQ(iabort, 0);
    EXPECT_EQ(ielbad != 0, cs.ierr == 13 || cs.ierr == 14);
    if (cs.ierr != 0) {
      EXPECT_EQ(f.reals(), reals);
      EXPECT_EQ(f.ints(), ints);
      EXPECT_EQ(std::vector<double>(dispw.begin(), dispw.begin() + f.c->np), std::vector<double>(d0.begin(), d0.begin() + f.c->np));
      continue;
    }
    const double want[3] = {cs.wx, cs.wy, cs.wz};
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(f.x(ip)[q], want[q], 1e-12) << q;
    // linear fields are interpolated exactly
    EXPECT_NEAR(dispw[std::size_t(ip - 1)], want[0], 1e-12);
    EXPECT_NEAR(pfield[std::size_t(ip - 1)], want[1] + 2.0 * want[2], 1e-12);
    expect_measures_current(f);
  }
  {
    // the centre's ball is convex here, so a target inside it inverts nothing: a bound on the
    // squared heights above every height makes the first element of the ball too flat (13)
    MoveFix f;
    const double xnew[3] = {1.1, 0.9, 1.05};
    const auto reals = f.reals();
    std::vector<double> dw(std::size_t(f.c->mpoin)), pf(std::size_t(f.c->mpoin));
    MoveLayerLimits lim;
    lim.hgtmin = 10.0;
    int iabort = 0, ierr = 0, ielbad = 0;
    movptoemetbl_(f.centre(), f.gerbk[std::size_t(f.centre() - 1)], 0, xnew, f.m, Vec1<const int>(f.map.data()),
                  Vec1<double>(dw.data()), Vec1<double>(pf.data()), lim, f.store.ball, iabort, ierr, ielbad);
    EXPECT_EQ(ierr, 13);
    EXPECT_EQ(ielbad, f.store.ball.esup[1]);
    EXPECT_EQ(f.reals(), reals);
  }
  {
    // the scratch slot missing: code 6 with iabort 1
    MoveFix f;
    f.m.mpoin = f.m.npoin;
    std::vector<double> dw(std::size_t(f.c->mpoin)), pf(std::size_t(f.c->mpoin));
    const double xnew[3] = {1, 1, 1};
    int iabort = 0, ierr = 0, ielbad = 0;
    movptoemetbl_(f.centre(), f.gerbk[std::size_t(f.centre() - 1)], 0, xnew, f.m, Vec1<const int>(f.map.data()),
                  Vec1<double>(dw.data()), Vec1<double>(pf.data()), MoveLayerLimits{}, f.store.ball, iabort, ierr, ielbad);
    EXPECT_EQ(ierr, 6);
    EXPECT_EQ(iabort, 1);
  }
  {
    // an interior move that both moves accept lands on the same point
    const double target[3] = {1.1, 0.9, 1.05};
    MoveFix a, b;
    const int ip = a.centre();
    int ierr = -1, noroom = -1;
    const double nor[3] = {0, 0, 1};
    movptoemet_(ip, target, nor, 0, a.gerbk[std::size_t(ip - 1)], 0, a.m, Vec1<const int>(a.map.data()),
                MoveTargetLimits{}, a.store.ball, ierr, noroom);
    ASSERT_EQ(ierr, 0);
    std::vector<double> dw(std::size_t(b.c->mpoin)), pf(std::size_t(b.c->mpoin));
    int iabort = 0, ielbad = 0;
    movptoemetbl_(ip, b.gerbk[std::size_t(ip - 1)], 0, target, b.m, Vec1<const int>(b.map.data()),
                  Vec1<double>(dw.data()), Vec1<double>(pf.data()), MoveLayerLimits{}, b.store.ball, iabort, ierr, ielbad);
    ASSERT_EQ(ierr, 0);
    double wa = 0.0, wb = 0.0;
    for (int q = 0; q < 3; ++q) EXPECT_EQ(a.x(ip)[q], b.x(ip)[q]);
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(a.c->met[std::size_t(ip - 1) * 6 + q], b.c->met[std::size_t(ip - 1) * 6 + q], 1e-12);
    for (int j = 1; j <= a.store.ball.nesup; ++j) wa = std::max(wa, a.c->vele1[std::size_t(a.store.ball.esup[j] - 1)]);
    for (int j = 1; j <= b.store.ball.nesup; ++j) wb = std::max(wb, b.c->vele1[std::size_t(b.store.ball.esup[j] - 1)]);
    std::printf("  worst ball quality after the move: movptoemet_ %.12g, movptoemetbl_ %.12g\n", wa, wb);
    EXPECT_NEAR(wa, wb, 1e-9 * wa);
  }
}

TEST(MetricPointMoves, LayerMove) {
  struct Case {
    const char* what;
    int i, j, k;        // the vertex
    double x, y, z;     // the target
    double ratvol, maxvol, hgtmin;
    int ierr, kbad;
    double wx, wy, wz;  // where an accepted move lands
  };
  const Case cases[] = {
      {"corner", 0, 0, 0, 0.1, 0.1, 0.1, -1, -1, -1, 2, 0, 0, 0, 0},
      {"line point", 1, 0, 0, 1.1, 0, 0, -1, -1, -1, 2, 0, 0, 0, 0},
      {"surface, projection outside its ball", 1, 1, 0, 3.0, 1.0, 0.0, -1, -1, -1, 40, 0, 0, 0, 0},
      {"surface, in place, ratio 1", 1, 1, 0, 1, 1, 0, 1.0, -1, -1, 8, 0, 0, 0, 0},
      {"surface, off the surface", 1, 1, 0, 1.1, 0.9, 0.3, -1, -1, -1, 0, 0, 1.1, 0.9, 0},
      {"interior, outside the ball", 1, 1, 1, 0.5, 0.5, 3.0, -1, -1, -1, 50, 0, 0, 0, 0},
      {"interior, in place, ratio 1", 1, 1, 1, 1, 1, 1, 1.0, -1, -1, 12, 0, 0, 0, 0},
      {"interior, above the bound", 1, 1, 1, 1.3, 1.2, 1.1, -1, 1e-3, -1, 11, 0, 0, 0, 0},
      {"interior, too flat", 1, 1, 1, 1.1, 0.9, 1.05, -1, -1, 10.0, 10, 1, 0, 0, 0},
      {"interior, moved", 1, 1, 1, 1.1, 0.9, 1.05, -1, -1, -1, 0, 0, 1.1, 0.9, 1.05},
      {"interior, target not finite", 1, 1, 1, NAN, 0.9, 1.05, -1, -1, -1, 50, 0, 0, 0, 0},
      {"surface, target not finite", 1, 1, 0, 1.1, INFINITY, 0.0, -1, -1, -1, 40, 0, 0, 0, 0},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    MoveFix f;
    const int ip = f.c->vid(cs.i, cs.j, cs.k);
    const std::size_t mp = std::size_t(f.c->mpoin);
    std::vector<double> dispw(mp), pfield(mp), grad(3 * mp, 0.0), met2(6 * mp, 0.0);
    for (int p = 1; p <= f.c->np; ++p) {
      dispw[std::size_t(p - 1)] = f.x(p)[2];
      pfield[std::size_t(p - 1)] = f.x(p)[1] + 2.0 * f.x(p)[0];
      grad[3 * std::size_t(p - 1) + 2] = 2.0;
      for (int q : {0, 3, 5}) met2[6 * std::size_t(p - 1) + std::size_t(q)] = 4.0;
    }
    const auto reals = f.reals();
    const auto ints = f.ints();
    const auto d0 = dispw, g0 = grad, m0 = met2;
    MoveLayerLimits lim;
    lim.ratvol = cs.ratvol, lim.maxvol = cs.maxvol, lim.hgtmin = cs.hgtmin;
    const double xnew[3] = {cs.x, cs.y, cs.z};
    int iabort = -1, ierr = -1, kbad = -1;
    const bool boundary = f.c->lpoib[std::size_t(ip - 1)] != 0;
    movptoemetbl2_(ip, f.gerbk[std::size_t(ip - 1)], boundary ? f.face_of(ip) : 0, xnew, f.m,
                   Vec1<const int>(f.map.data()), Vec1<double>(dispw.data()), Cols<double>(grad.data(), 3),
                   Cols<double>(met2.data(), 6), Vec1<double>(pfield.data()), lim, f.store.ball, iabort, ierr, kbad);
    EXPECT_EQ(ierr, cs.ierr);
    EXPECT_EQ(iabort, 0);
    EXPECT_EQ(kbad, cs.kbad);
    const std::size_t n = std::size_t(f.c->np);
    if (cs.ierr != 0) {
      EXPECT_EQ(f.reals(), reals);
      EXPECT_EQ(f.ints(), ints);
      EXPECT_EQ(std::vector<double>(dispw.begin(), dispw.begin() + long(n)), std::vector<double>(d0.begin(), d0.begin() + long(n)));
      continue;
    }
    const double want[3] = {cs.wx, cs.wy, cs.wz};
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(f.x(ip)[q], want[q], 1e-12) << q;
    EXPECT_NEAR(dispw[std::size_t(ip - 1)], want[2], 1e-12);
    EXPECT_NEAR(pfield[std::size_t(ip - 1)], want[1] + 2.0 * want[0], 1e-12);
    // the vertex keeps its gradient and second metric; the scratch slot holds their interpolation
    EXPECT_EQ(std::vector<double>(grad.begin(), grad.begin() + long(3 * n)), std::vector<double>(g0.begin(), g0.begin() + long(3 * n)));
    EXPECT_EQ(std::vector<double>(met2.begin(), met2.begin() + long(6 * n)), std::vector<double>(m0.begin(), m0.begin() + long(6 * n)));
    EXPECT_NEAR(grad[3 * n + 2], 1.0, 1e-12);  // normalised
    EXPECT_NEAR(met2[6 * n], 4.0, 1e-12);
    expect_measures_current(f);
  }
  {
    // the scratch slot missing: code 6 with iabort 1
    MoveFix f;
    f.m.mpoin = f.m.npoin;
    std::vector<double> dw(std::size_t(f.c->mpoin)), pf(std::size_t(f.c->mpoin));
    const double xnew[3] = {1, 1, 1};
    int iabort = 0, ierr = 0, kbad = 0;
    movptoemetbl2_(f.centre(), f.gerbk[std::size_t(f.centre() - 1)], 0, xnew, f.m, Vec1<const int>(f.map.data()),
                   Vec1<double>(dw.data()), Cols<double>(nullptr, 3), Cols<double>(nullptr, 6), Vec1<double>(pf.data()),
                   MoveLayerLimits{}, f.store.ball, iabort, ierr, kbad);
    EXPECT_EQ(ierr, 6);
    EXPECT_EQ(iabort, 1);
  }
  {
    // an interior move that it and movptoemet_ accept lands on the same point
    const double target[3] = {1.1, 0.9, 1.05};
    MoveFix a, b;
    const int ip = a.centre();
    int ierr = -1, noroom = -1;
    const double nor[3] = {0, 0, 1};
    movptoemet_(ip, target, nor, 0, a.gerbk[std::size_t(ip - 1)], 0, a.m, Vec1<const int>(a.map.data()),
                MoveTargetLimits{}, a.store.ball, ierr, noroom);
    ASSERT_EQ(ierr, 0);
    std::vector<double> dw(std::size_t(b.c->mpoin)), pf(std::size_t(b.c->mpoin));
    int iabort = 0, kbad = 0;
    movptoemetbl2_(ip, b.gerbk[std::size_t(ip - 1)], 0, target, b.m, Vec1<const int>(b.map.data()),
                   Vec1<double>(dw.data()), Cols<double>(nullptr, 3), Cols<double>(nullptr, 6), Vec1<double>(pf.data()),
                   MoveLayerLimits{}, b.store.ball, iabort, ierr, kbad);
    ASSERT_EQ(ierr, 0);
    for (int q = 0; q < 3; ++q) EXPECT_EQ(a.x(ip)[q], b.x(ip)[q]);
    double wa = 0.0, wb = 0.0;
    for (int j = 1; j <= a.store.ball.nesup; ++j) wa = std::max(wa, a.c->vele1[std::size_t(a.store.ball.esup[j] - 1)]);
    for (int j = 1; j <= b.store.ball.nesup; ++j) wb = std::max(wb, b.c->vele1[std::size_t(b.store.ball.esup[j] - 1)]);
    std::printf("  worst ball quality after the move: movptoemet_ %.12g, movptoemetbl2_ %.12g\n", wa, wb);
    EXPECT_NEAR(wa, wb, 1e-9 * wa);
  }
}
