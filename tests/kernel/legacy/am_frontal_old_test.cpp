#include "kernel/legacy/am_frontal_old.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <cstdio>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/adapt/am_cart3d.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/generate/am_multilevsubs.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/quality/am_metric.hpp"
#include "meshio/gmflib.hpp"
#include "tests/fixtures/capture.hpp"
#include "tests/fixtures/readers.hpp"
#include "tests/fixtures/valid_output.hpp"
#include "tests/kernel/cavity/gmsh_box.hpp"
#include "tests/kernel/adapt/volcheck.hpp"
#include "tests/kernel/adapt/volfix.hpp"

namespace {

struct Heap {
  std::vector<double> rec;
  std::vector<int> ver;
  DirHeap h;
  explicit Heap(int m) : rec(4 * std::size_t(m)), ver(m) {
    h.mheap = m;
    h.rec = rec.data();
    h.ver = ver.data();
  }
  double key(int k) const { return rec[4 * std::size_t(k - 1)]; }
  bool ordered() const {
    for (int k = 2; k <= h.nheap; ++k)
      if (key(k) < key(k / 2)) return false;
    return true;
  }
};

void iso_met(double h, double* m) {
  m[0] = m[3] = m[5] = 1.0 / (h * h);
  m[1] = m[2] = m[4] = 0.0;
}

// The unit-length correction: the window bounds pass without a walk; with end lengths that agree
// to the single-precision tolerance the cut is at 1 / l1 exactly.
TEST(FrontalOld, Heaps) {
  {
    auto v = volfix::make(2, volfix::iso(1.0));
    const double xp[3] = {0.0, 0.0, 0.0};
    double mp[6];
    iso_met(1.0, mp);
    for (const double len : {0.9, 1.1}) {
      double x[3] = {len, 0.0, 0.0}, mx[6];
      iso_met(1.0, mx);
      double l1 = 0.0, l2 = 0.0;
      ASSERT_EQ(getlenedg4_(xp, mp, x, mx, l1, l2), len);
      const int stamp0 = v->counter.value;
      int germ = 1, ierr = -1;
      adaplen0_(v->c->mesh.get(), v->bk, xp, mp, x, mx, germ, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(x[0], len);
      EXPECT_EQ(germ, 1);
      EXPECT_EQ(v->counter.value, stamp0) << "no walk for an accepted length";
    }
  }
  {
    auto v = volfix::make(2, volfix::iso(0.1));
    const double xp[3] = {0.5, 0.5, 0.5}, x0[3] = {0.8, 0.5, 0.5};
    double mp[6];
    iso_met(0.1, mp);
    double x[3] = {x0[0], x0[1], x0[2]}, mx[6];
    iso_met(0.1 * (1.0 + 0.9e-6), mx);  // l2 within the widened tolerance of l1
    double l1 = 0.0, l2 = 0.0;
    getlenedg4_(xp, mp, x, mx, l1, l2);
    ASSERT_LE(std::fabs(l1 - l2), 9.999999974752427e-07 * l1);
    ASSERT_GT(std::fabs(l1 - l2), 0.0);
    int germ = v->gerbk[v->c->vid(1, 1, 1) - 1], ierr = -1;
    adaplen0_(v->c->mesh.get(), v->bk, xp, mp, x, mx, germ, ierr);
    ASSERT_EQ(ierr, 0);
    const double t = 1.0 / l1;
    for (int q = 0; q < 3; ++q) EXPECT_DOUBLE_EQ(x[q], (1.0 - t) * xp[q] + t * x0[q]);
    EXPECT_NEAR(getlenedg4_(xp, mp, x, mx, l1, l2), 1.0, 1e-12);
  }
  // smoothing: neighbours all below 1e-10 leave the point alone; one neighbour at length 2 pulls
  // the point a tenth of the way to the edge's unit target at each pass (the midpoint at pass 1)
  {
    auto v = volfix::make(2, volfix::iso(0.1));
    std::vector<double> xyz = {0.5, 0.5, 0.5, 0.5 + 1e-13, 0.5, 0.5, 0.5, 0.5 - 1e-13, 0.5};
    std::vector<double> met(18);
    for (int p = 0; p < 3; ++p) iso_met(0.1, &met[6 * std::size_t(p)]);
    const std::vector<double> met0 = met;
    const int g0 = v->gerbk[v->c->vid(1, 1, 1) - 1];
    int germ = g0, ierr = -1;
    const int near[2] = {2, 3};
    smoopos_(v->c->mesh.get(), v->bk, Cols<double>(xyz.data(), 3), Cols<double>(met.data(), 6), 1, germ, 2, near,
             ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(germ, g0);
    EXPECT_EQ(xyz[0], 0.5);
    EXPECT_EQ(met, met0);

    xyz = {0.5, 0.5, 0.5, 0.7, 0.5, 0.5};
    met.assign(12, 0.0);
    iso_met(0.1, &met[0]);
    iso_met(0.1, &met[6]);
    const int one[1] = {2};
    double x = 0.5;  // each pass: target 0.6 (unit length from 0.7), x <- 0.9 x + 0.1 target
    for (int pass = 0; pass < 3; ++pass) x = 0.9 * x + (1.0 - 0.9) * 0.6;
    smoopos_(v->c->mesh.get(), v->bk, Cols<double>(xyz.data(), 3), Cols<double>(met.data(), 6), 1, germ, 1, one,
             ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(0.9 * 0.5 + 0.1 * 0.6, 0.5 + 0.1 * (0.6 - 0.5), 1e-15);  // first pass: a tenth to the midpoint
    EXPECT_NEAR(xyz[0], x, 1e-12);
    EXPECT_EQ(xyz[1], 0.5);
    EXPECT_EQ(xyz[2], 0.5);
    EXPECT_NEAR(met[0], 100.0, 1e-9);
  }
  // the heap: 3, 1, 2 give 1, 3, 2; an equal key goes to the root; a full heap is left alone
  {
    Heap hp(3);
    int ierr = -1;
    for (const double k : {3.0, 1.0, 2.0}) {
      const double rec[4] = {k, 1.0, 0.0, 0.0};
      adhedir4_(hp.h, int(k), rec, ierr);
      EXPECT_EQ(ierr, 0);
    }
    EXPECT_EQ(hp.key(1), 1.0);
    EXPECT_EQ(hp.key(2), 3.0);
    EXPECT_EQ(hp.key(3), 2.0);
    const double rec[4] = {0.5, 0.0, 0.0, 1.0};
    adhedir4_(hp.h, 9, rec, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(hp.h.nheap, 3);
    rehdir4_(hp.h, 4);  // outside the heap: nothing changes
    EXPECT_EQ(hp.h.nheap, 3);
    rehdir4_(hp.h, 3);
    const double tie[4] = {1.0, 0.0, 1.0, 0.0};
    adhedir4_(hp.h, 7, tie, ierr);
    EXPECT_EQ(hp.ver[0], 7);
    Heap one(1);
    adhedir4_(one.h, 1, tie, ierr);
    rehdir4_(one.h, 1);
    EXPECT_EQ(one.h.nheap, 0);
  }
  // random pushes and removals at any position keep the min-heap order (an inner removal whose
  // moved entry is below its new parent goes up)
  {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> key(0.0, 1.0);
    Heap hp(200);
    std::vector<double> keys;
    int ierr = 0;
    for (int it = 0; it < 4000; ++it) {
      if (hp.h.nheap < 150 && (hp.h.nheap == 0 || gen() % 3 != 0)) {
        const double rec[4] = {std::floor(key(gen) * 20.0), 0.0, 0.0, 1.0};
        adhedir4_(hp.h, it + 1, rec, ierr);
        ASSERT_EQ(ierr, 0);
        keys.push_back(rec[0]);
      } else {
        const int k = 1 + int(gen() % unsigned(hp.h.nheap));
        keys.erase(std::find(keys.begin(), keys.end(), hp.key(k)));
        rehdir4_(hp.h, k);
      }
      ASSERT_TRUE(hp.ordered()) << "step " << it;
    }
    std::vector<double> left(hp.rec.begin(), hp.rec.begin() + 4 * std::size_t(hp.h.nheap));
    std::vector<double> lk;
    for (int k = 1; k <= hp.h.nheap; ++k) lk.push_back(hp.key(k));
    std::sort(lk.begin(), lk.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(lk, keys);
  }
}

// The unit cube meshed by gmsh with sizes between lmin and lmax (unstructured), in a scratch folder,
// with room for `extra` more vertices (and 8 times as many tetrahedra); nullptr when gmsh fails or
// is missing. Points on the faces are surface points, on the edges line points, the corners corners.
std::unique_ptr<cavfix::Cube> gmsh_cube(double lmin, double lmax, int extra) {
  readers::InDir dir("volfix_gmsh");
  cavfix::GmshBox box;
  if (!cavfix::gmsh_box(1.0, lmin, lmax, box)) return nullptr;
  return cavfix::make_mesh(box.pts, box.tets, box.tris, extra);
}

// A cube with its background, a point filter holding every vertex, and the new points' books.
struct FrontRun {
  std::unique_ptr<volfix::VolCube> v;
  std::vector<int> layer, parent, attr1, attr2, flag, locta;
  std::vector<double> bocta;
  OctPointQueryWork qw;
  PointFilter f;
  FrontOldBook b;
  int np0 = 0;
  FrontRun(int n, const volfix::MetricFn& metric, int extra) : FrontRun(volfix::make(n, metric, extra)) {}
  explicit FrontRun(std::unique_ptr<volfix::VolCube> cube) {
    v = std::move(cube);
    const int mp = v->c->mpoin;
    for (auto* a : {&layer, &parent, &attr1, &attr2, &flag}) a->assign(mp, -7);
    b = {layer.data(), parent.data(), attr1.data(), attr2.data(), flag.data()};
    f.mocta = 20000;
    locta.assign(11 * std::size_t(f.mocta), 0);
    bocta.assign(6 * std::size_t(f.mocta), 0.0);
    f.locta = locta.data();
    f.bocta = bocta.data();
    f.qwork = &qw;
    np0 = v->c->np;
    int ierr = 0;
    inipoifilter_(3, 11, 6, f.mocta, f.nocta, f.locta, f.bocta, np0, v->c->coord.data(), ierr);
    EXPECT_EQ(ierr, 0);
  }
  msh* mesh() { return v->c->mesh.get(); }
  int npoin() const { return v->vm.cav.npoin; }
  std::vector<int> boundary_points() const {
    std::vector<int> out;
    for (int p = 1; p <= np0; ++p) {
      const double* x = v->x(p);
      bool on = false;
      for (int q = 0; q < 3; ++q) on = on || x[q] == 0.0 || x[q] == 1.0;
      if (on) out.push_back(p);
    }
    return out;
  }
  double len(int a, int b2) const {
    double l1 = 0.0, l2 = 0.0;
    return getlenedg4_(v->x(a), v->m(a), v->x(b2), v->m(b2), l1, l2);
  }
};

// The token that follows `key` in `out`.
std::string token_after(const std::string& out, const std::string& key) {
  const auto at = out.find(key);
  if (at == std::string::npos) return "<none>";
  std::size_t i = at + key.size();
  while (i < out.size() && out[i] == ' ') ++i;
  std::size_t j = i;
  while (j < out.size() && out[j] != ' ' && out[j] != '\n') ++j;
  return out.substr(i, j - i);
}

TEST(FrontalOld, Pass) {
  // an empty front: the summary with 0 created
  {
    FrontRun r(2, volfix::iso(0.1), 200);
    int ierr = 0;
    const std::string out = capture::output_of([&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, 0, nullptr, ierr); });
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(token_after(out, " created "), "0");
    EXPECT_NE(out.find(" number of point in front "), std::string::npos);
    EXPECT_EQ(r.npoin(), r.np0);
  }
  // capacity: npoin + 6 nfront equal to the capacity passes, one more fails with nothing made
  {
    FrontRun r(2, volfix::iso(0.1), 200);
    const std::vector<int> front = r.boundary_points();
    const int nf = int(front.size());
    r.v->vm.mpoin = r.np0 + 6 * nf - 1;
    int ierr = 0;
    const std::string out =
        capture::output_of([&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, nf, front.data(), ierr); });
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(out.find("  ## ERROR: AM_POIFRONTAL: NOT ENOUGH MEMORY "), std::string::npos);
    EXPECT_NE(out.find("  INCREASE THE MAXIMUM NUMBER OF POINT, USE -m OPTIONS "), std::string::npos);
    EXPECT_EQ(token_after(out, "  NEEDED "), std::to_string(r.np0 + 6 * nf));
    EXPECT_EQ(r.npoin(), r.np0);
    r.v->vm.mpoin = r.np0 + 6 * nf;
    ierr = 0;
    capture::output_of([&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, nf, front.data(), ierr); });
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(r.npoin(), r.np0);
  }
  // a uniform metric: every new point inside the mesh, at unit length [0.9, 1.1] from its parent,
  // none within 0.71 of another point; then a heap of the same directions is all refused
  {
    FrontRun r(2, volfix::iso(0.1), 400);
    const std::vector<int> front = r.boundary_points();
    int ierr = 0;
    capture::output_of(
        [&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, int(front.size()), front.data(), ierr); });
    EXPECT_EQ(ierr, 0);
    const int np = r.npoin();
    ASSERT_GT(np, r.np0);
    for (int q = r.np0 + 1; q <= np; ++q) {
      const double* x = r.v->x(q);
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(x[k], 0.0);
        EXPECT_LE(x[k], 1.0);
      }
      const int p = r.parent[q - 1];
      ASSERT_GE(p, 1);
      const double l = r.len(p, q);
      EXPECT_GE(l, 0.9 - 1e-12) << q;
      EXPECT_LE(l, 1.1 + 1e-12) << q;
      EXPECT_EQ(r.layer[q - 1], 0);
      EXPECT_EQ(r.attr1[q - 1], 0);
      EXPECT_EQ(r.attr2[q - 1], 0);
      EXPECT_EQ(r.flag[q - 1], 1);
      EXPECT_GE(r.v->gerbk[q - 1], 1);
      for (int o = 1; o < q; ++o) EXPECT_GT(r.len(o, q), 0.71) << o << " " << q;
    }
    Heap hp(6 * int(front.size()));
    for (const int p : front) {
      double lam[3], vec[9];
      eigen3_(r.v->m(p), lam, vec);
      for (int k = 0; k < 3; ++k) {
        const double rec[4] = {1.0 / std::sqrt(lam[k]), vec[3 * k], vec[3 * k + 1], vec[3 * k + 2]};
        adhedir4_(hp.h, p, rec, ierr);
      }
    }
    const int n0 = hp.h.nheap;
    int res = 7;
    am_filaddheap_(r.mesh(), r.v->vm, r.v->bk, r.f, hp.ver[0], hp.rec.data(), res);
    EXPECT_EQ(res, 0);
    int nrem = -1;
    const std::string out =
        capture::output_of([&] { am_filterheap_(r.mesh(), r.v->vm, r.v->bk, r.f, hp.h, nrem); });
    EXPECT_EQ(hp.h.nheap, 0);
    EXPECT_EQ(nrem, n0);
    EXPECT_EQ(token_after(out, " potential compression "), std::to_string(n0));
    EXPECT_EQ(r.npoin(), np);
    Heap none(1);
    const std::string empty =
        capture::output_of([&] { am_filterheap_(r.mesh(), r.v->vm, r.v->bk, r.f, none.h, nrem); });
    EXPECT_EQ(token_after(empty, " potential compression "), "0");
  }
  // the same on an unstructured cube
  {
    auto mesh = gmsh_cube(0.3, 0.4, 2000);
    if (mesh == nullptr) GTEST_SKIP() << "gmsh is not available";
    FrontRun r(volfix::make_from(std::move(mesh), volfix::iso(0.1), 1.0));
    std::vector<int> front;
    for (int p = 1; p <= r.np0; ++p)
      if (r.v->c->lpoib[p - 1] != 0) front.push_back(p);
    ASSERT_FALSE(front.empty());
    int ierr = 0;
    capture::output_of(
        [&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, int(front.size()), front.data(), ierr); });
    ASSERT_EQ(ierr, 0);
    ASSERT_GT(r.npoin(), r.np0);
    for (int q = r.np0 + 1; q <= r.npoin(); ++q) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(r.v->x(q)[k], -1e-12);
        EXPECT_LE(r.v->x(q)[k], 1.0 + 1e-12);
      }
      const double l = r.len(r.parent[q - 1], q);
      EXPECT_GE(l, 0.9 - 1e-12);
      EXPECT_LE(l, 1.1 + 1e-12);
      for (int o = 1; o < q; ++o) EXPECT_GT(r.len(o, q), 0.71);
    }
  }
  // a fresh entry from the centre of an empty filter region is kept
  {
    FrontRun r(2, volfix::iso(0.1), 50);
    const int c = r.v->c->vid(1, 1, 1);
    const double rec[4] = {0.1, 1.0, 0.0, 0.0};
    int res = 7;
    am_filaddheap_(r.mesh(), r.v->vm, r.v->bk, r.f, c, rec, res);
    EXPECT_EQ(res, -1);
  }
  // the layer step: an entry kept advances, one refused by the filter leaves the front, one above
  // the height bound stays active
  {
    FrontRun r(2, volfix::iso(0.1), 50);
    const int p = r.v->c->vid(1, 1, 0);  // (0.5, 0.5, 0)
    r.layer[p - 1] = 2;
    std::vector<int> lfront = {p, p, p}, idir = {1, 1, 2};
    const double normals[6] = {0, 0, 1, 0, 0, 1};
    const double heights[2] = {0.1, 0.2};
    int ierr = 0;
    const std::string out = capture::output_of([&] {
      am_poifrontbl_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, 3, 3, lfront.data(), idir.data(), normals, heights, ierr);
    });
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(r.npoin(), r.np0 + 1);
    const int q = r.np0 + 1;
    EXPECT_EQ(lfront[0], q);
    EXPECT_EQ(idir[0], 1);
    EXPECT_EQ(r.layer[q - 1], 3);
    EXPECT_EQ(r.parent[q - 1], p);
    EXPECT_NEAR(r.v->x(q)[2], 0.1, 1e-15);
    EXPECT_EQ(lfront[1], p);
    EXPECT_EQ(idir[1], 0);
    EXPECT_EQ(lfront[2], p);
    EXPECT_EQ(idir[2], 2);
    EXPECT_EQ(token_after(out, " nkeep "), "1");
    EXPECT_EQ(token_after(out, " npoifronbl "), "3");
  }
}

// Reports and skips: a front point without a germ, a direction of non-finite step, a layer
// proposal at a non-finite position; a full point list returns its error; nothing goes past the
// capacity and the tetrahedra are left as they were.
TEST(FrontalOld, BadInput) {
  FrontRun r(2, volfix::iso(0.1), 60);
  const std::vector<int> tets0 = r.v->c->intmat;
  const int nogerm = r.v->c->vid(0, 0, 0), flat = r.v->c->vid(2, 1, 1), good = r.v->c->vid(1, 1, 0);
  r.v->base[nogerm - 1] = 0;
  double* m = &r.v->c->met[std::size_t(flat - 1) * 6];
  m[0] = 0.0;  // no size along x: that eigen-direction has an infinite step
  const int front[3] = {nogerm, flat, good};
  int ierr = 0;
  const std::string out =
      capture::output_of([&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, 3, front, ierr); });
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("  ## WARNING: FRONT POINT WITHOUT GERM SKIPPED "), std::string::npos);
  EXPECT_NE(out.find("  ## WARNING: NON-FINITE FRONTAL PROPOSAL SKIPPED "), std::string::npos);
  for (int q = r.np0 + 1; q <= r.npoin(); ++q) {
    EXPECT_NE(r.parent[q - 1], nogerm);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(r.v->x(q)[k]));
  }
  EXPECT_LE(r.npoin(), r.v->vm.mpoin);

  std::vector<int> lfront = {good}, idir = {1};
  const double nan = std::nan("");
  const double normals[3] = {0.0, nan, 1.0}, heights[1] = {0.1};
  const int np = r.npoin();
  const std::string lay = capture::output_of([&] {
    am_poifrontbl_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, 1, 1, lfront.data(), idir.data(), normals, heights, ierr);
  });
  EXPECT_NE(lay.find("  ## WARNING: NON-FINITE LAYER PROPOSAL SKIPPED "), std::string::npos);
  EXPECT_EQ(r.npoin(), np);
  EXPECT_EQ(idir[0], 1);

  r.v->vm.mpoin = r.npoin() + 5;  // one front point needs 6 slots
  const std::string full =
      capture::output_of([&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, 1, &good, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(r.npoin(), np);
  EXPECT_EQ(r.v->c->intmat, tets0);
}

// The layer front: one entry per (point, normal) in record order after the entries present; the
// driver starts from an empty front.
TEST(FrontalOld, LayerFront) {
  // records: point 11 without normals, point 12 with 6, point 13 with 2
  std::vector<int> lnor = {11, 0, 0, 0, 0, 0, 0, 0, 0,  //
                           12, 0, 6, 21, 22, 23, 24, 25, 26,  //
                           13, 0, 2, 31, 32, 0, 0, 0, 0};
  const Cols<const int> recs(lnor.data(), 9);
  std::vector<int> lfront(20, -1), idir(20, -1);
  for (int k = 0; k < 5; ++k) lfront[k] = 100 + k, idir[k] = 200 + k;
  int nfrontbl = 5, ierr = -1;
  const std::string out = capture::output_of([&] { am_blfrontbdy_(40, 3, recs, 20, nfrontbl, lfront.data(), idir.data(), ierr); });
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(nfrontbl, 13);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(lfront[k], 100 + k);
  const std::vector<int> pts(lfront.begin() + 5, lfront.begin() + 13), dirs(idir.begin() + 5, idir.begin() + 13);
  EXPECT_EQ(pts, (std::vector<int>{12, 12, 12, 12, 12, 12, 13, 13}));
  EXPECT_EQ(dirs, (std::vector<int>{21, 22, 23, 24, 25, 26, 31, 32}));
  EXPECT_EQ(token_after(out, " am_blfrontbdy "), "5");
  EXPECT_EQ(token_after(out.substr(out.find('\n') + 1), " am_blfrontbdy "), "13");

  // a record with 0 normals alone adds nothing; a full front is reported
  int n = 0;
  capture::output_of([&] { am_blfrontbdy_(40, 1, recs, 20, n, lfront.data(), idir.data(), ierr); });
  EXPECT_EQ(n, 0);
  n = 0;
  const std::string full =
      capture::output_of([&] { am_blfrontbdy_(40, 3, recs, 4, n, lfront.data(), idir.data(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 4);
  EXPECT_NE(full.find("  ## ERROR: AM_BLFRONTBDY: INCREASE THE FRONT CAPACITY "), std::string::npos);

  // the driver
  std::vector<int> iopt(500, 0);
  std::vector<double> dopt(500, 0.0);
  at(iopt.data(), Iopt::boundary_layer_count) = 3;
  at(dopt.data(), Dopt::bl_initial_spacing) = 0.01;
  at(dopt.data(), Dopt::bl_growth) = 1.2;
  std::vector<int> bcref = {1, 0, 1, 0, 10, 0, 1, 0};
  std::vector<int> iblref(3, 9);
  std::vector<double> hlay(kBlMaxLayers + 1, 0.0);
  StampCounter stamps(4);
  n = 7;
  const std::string drv = capture::output_of([&] {
    am_cart3dbl_(Vec1<const int>(iopt.data()), Vec1<const double>(dopt.data()), 2, Cols<const int>(bcref.data(), 4),
                 Vec1<int>(iblref.data()), Vec1<double>(hlay.data()), stamps, 40, 3, recs, 20, n, lfront.data(), ierr);
  });
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(lfront[0], 12);
  EXPECT_EQ(stamps.value, 5);
  EXPECT_EQ(token_after(drv, " nlay "), "3");
  EXPECT_NE(drv.find(" blfrontbody "), std::string::npos);
  EXPECT_EQ(token_after(drv, " am_blfrontbdy "), "0");
}

}  // namespace

namespace {

// The multilevel generator on the unit cube of n^3 cells (metric `metric`), with its filter
// holding every vertex, its books and lists, and both cavity option pairs.
struct Multilev {
  std::unique_ptr<volfix::VolCube> v;
  std::vector<int> keep, vmark, parent, edges, ehead, errs, lefro, freed, work, fixpoi, stats, locta, io2;
  std::vector<double> bocta, ro2;
  int memspace[8] = {};
  int io[kInsIoptLen] = {};
  double ro[kInsRoptLen] = {};
  OctPointQueryWork qw;
  PointFilter f;
  MultilevBook b;
  VolBook book;
  CavWork w;
  int np0 = 0, ierr = -1;
  std::string out;
  Multilev(int n, const volfix::MetricFn& metric, int extra) : v(volfix::make(n, metric, extra, 60 * extra + 2000)) {
    cavfix::Cube& c = *v->c;
    const std::size_t mp = std::size_t(c.mpoin), me = std::size_t(c.melem);
    keep.assign(mp, 0), vmark.assign(mp, 0), parent.assign(mp, 0), ehead.assign(mp + 1, 0);
    edges.assign(2 * 8 * mp, 0), errs.assign(kFailTab, 0);
    lefro.assign(me, 0), freed.assign(me, 0), work.assign(me, 0), fixpoi.assign(mp, 0), stats.assign(kInsStats, 0);
    io2.assign(kAmNopt, 0), ro2.assign(kAmNopt, 0.0);
    inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
    book.lefro = {0, c.melem, lefro.data()};
    book.freed = {0, c.melem, freed.data()};
    book.memspace = memspace, book.work = work.data(), book.fixpoi = fixpoi.data(), book.stats = stats.data();
    b.keepmark = keep.data(), b.vmark = vmark.data(), b.parent = parent.data(), b.mheap = 20 * c.mpoin;
    b.medge = 8 * c.mpoin, b.edges = edges.data(), b.ehead = ehead.data();
    b.nkind = kFailTab, b.errs = errs.data();
    f.mocta = 8 * c.mpoin + 64;
    locta.assign(11 * std::size_t(f.mocta), 0), bocta.assign(6 * std::size_t(f.mocta), 0.0);
    f.locta = locta.data(), f.bocta = bocta.data(), f.qwork = &qw;
    np0 = c.np;
    int e = 0;
    inipoifilter_(3, 11, 6, f.mocta, f.nocta, f.locta, f.bocta, np0, c.coord.data(), e);
    EXPECT_EQ(e, 0);
    at(v->iopt.data(), Iopt::verbosity) = 1;
    std::fill(c.helem.begin(), c.helem.end(), 0.0);
  }
  void run(int icart) {
    v->bind();
    out = capture::output_of([&] {
      am_cart3d_multilev_(icart, v->iopt.data(), v->dopt.data(), v->c->mesh.get(), 0, io, ro, io2.data(), ro2.data(),
                          v->vm, v->bk, f, b, w, book, ierr);
    });
    v->sync();
  }
  // The live frontal step of the volume loop (its sorted creation, the insertion and the collapse of
  // the old interior vertices the filter rejects), with its direction heap of medge / 4 records.
  void cart3d(int icart, int medge) {
    v->bind();
    std::vector<int> heapi(std::size_t(medge) + 1, 0);
    std::vector<double> heapr(std::size_t(medge) + 1, 0.0);
    book.mode = 1;
    out = capture::output_of([&] {
      am_cart3d_(icart, v->iopt.data(), v->dopt.data(), v->c->mesh.get(), 0, io, ro, v->vm, v->bk, medge, heapi.data(),
                 heapr.data(), f, fixpoi.data(), parent.data(), book, w);
    });
    v->sync();
  }
};

}  // namespace

// The older pass beside the live frontal step of the volume loop from the boundary of the same cube,
// in a uniform and a graded metric. The older pass keeps every point it creates inside the mesh and
// no two within 0.71; the live step inserts its points into a valid mesh of the cube (positive
// tetrahedra, conforming faces, the cube's volume, its file "cart3d.meshb" read back valid) whose
// new vertices keep 0.71 apart too. Both put their points at unit length from the point each grew
// from.
TEST(FrontalOld, AgainstLive) {
  struct Case {
    const char* name;
    volfix::MetricFn metric;
  };
  const Case cases[] = {{"uniform", volfix::iso(0.125)},
                        {"graded", [](const double* x, double* m) {
                           const double h = 0.08 + 0.12 * x[0];
                           m[0] = m[3] = m[5] = 1.0 / (h * h);
                           m[1] = m[2] = m[4] = 0.0;
                         }}};
  readers::InDir dir("frontal_old_against_live");
  std::printf("%-8s %-8s %8s %10s %10s\n", "metric", "road", "created", "in[.71,1.41]", "seconds");
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    for (int live = 0; live < 2; ++live) {
      SCOPED_TRACE(live ? "live" : "older");
      const auto t0 = std::chrono::steady_clock::now();
      std::unique_ptr<FrontRun> older;
      std::unique_ptr<Multilev> cart;
      volfix::VolCube* v = nullptr;
      int np0 = 0;
      std::vector<int> parent;
      if (live == 0) {
        older = std::make_unique<FrontRun>(4, cs.metric, 3000);
        FrontRun& r = *older;
        const std::vector<int> front = r.boundary_points();
        int ierr = 0;
        capture::output_of(
            [&] { am_poifrontal_(r.mesh(), r.v->vm, r.v->bk, r.f, r.b, int(front.size()), front.data(), ierr); });
        ASSERT_EQ(ierr, 0);
        r.v->sync();
        v = r.v.get(), np0 = r.np0, parent = r.parent;
      } else {
        cart = std::make_unique<Multilev>(4, cs.metric, 3000);
        Multilev& r = *cart;
        r.cart3d(1, 4 * 20000);
        EXPECT_TRUE(capture::has(r.out, " std-point in front ")) << r.out;
        v = r.v.get(), np0 = r.np0, parent = r.parent;
        // the mesh it leaves: measured here, and read back from its file
        EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-9);
        const valid::Report rep = valid::expect_valid("cart3d.meshb");
        EXPECT_NEAR(rep.volume, 1.0, 1e-9);
        // a good share of the points it created are vertices of the mesh (the insertion refuses
        // those a nearer inserted point leaves too close)
        std::vector<char> used(std::size_t(v->c->np) + 1, 0);
        for (int t = 1; t <= v->c->ne; ++t)
          if (v->tet(t)[0] > 0)
            for (int k = 0; k < 4; ++k) used[std::size_t(v->tet(t)[k])] = 1;
        int nused = 0;
        for (int q = np0 + 1; q <= v->c->np; ++q) nused += used[std::size_t(q)];
        EXPECT_GE(nused, (v->c->np - np0) / 3) << nused << " of " << v->c->np - np0;
      }
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const int np = v->c->np;
      ASSERT_GT(np, np0);
      const auto len = [&](int a, int b) {
        double l1 = 0.0, l2 = 0.0;
        return getlenedg4_(v->x(a), v->m(a), v->x(b), v->m(b), l1, l2);
      };
      int inside = 0;
      for (int q = np0 + 1; q <= np; ++q) {
        for (int k = 0; k < 3; ++k) {
          EXPECT_GE(v->x(q)[k], -1e-12);  // the walks accept points on a face to rounding
          EXPECT_LE(v->x(q)[k], 1.0 + 1e-12);
        }
        const int from = parent[std::size_t(q - 1)];
        if (from >= 1 && from < q) {
          const double l = len(from, q);
          inside += (l >= 0.71 && l <= 1.41) ? 1 : 0;
        }
        for (int o = np0 + 1; o < q; ++o) ASSERT_GT(len(o, q), 0.71) << o << " " << q;
      }
      std::printf("%-8s %-8s %8d %10.3f %10.4f\n", cs.name, live ? "live" : "older", np - np0,
                  double(inside) / double(np - np0), secs);
      EXPECT_GE(inside, 9 * (np - np0) / 10);  // at unit length from the point they grew from
    }
  }
}

TEST(FrontalOld, Multilevel) {
  // switch 0: nothing printed, nothing changed
  {
    Multilev r(2, volfix::iso(0.25), 200);
    const std::vector<double> x0 = r.v->c->coord;
    r.run(0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.v->c->np, r.np0);
    EXPECT_EQ(r.v->c->coord, x0);
  }
  // the summary line
  {
    const std::string o = capture::output_of([] { multilev_summary_(1000, 950, 980); });
    EXPECT_EQ(o, "50 out of 1000 points could not be inserted with 20 filtered out.\n");
  }
  // no domain to fill: an empty front, nothing created, the mesh as it was
  {
    Multilev r(2, volfix::iso(0.25), 200);
    r.v->tagvol.assign(1, 0);
    const int ne0 = r.v->c->ne;
    r.run(1);
    EXPECT_EQ(r.ierr, 0) << r.out;
    EXPECT_TRUE(capture::has(r.out, " std-point in front            0")) << r.out;
    EXPECT_EQ(r.v->c->np, r.np0);
    EXPECT_EQ(r.v->c->ne, ne0);
  }
  // no interior vertex (one cell): nothing to collapse, the collapser is not called; then the cube of
  // 2^3 cells with its interior vertex: a valid mesh of the cube's volume, the octree lines, one
  // line per level and the edge histogram
  for (const int n : {1, 2}) {
    SCOPED_TRACE(n);
    Multilev r(n, volfix::iso(n == 1 ? 0.2 : 0.15), 1500);
    r.run(1);
    ASSERT_EQ(r.ierr, 0) << r.out;
    EXPECT_GT(r.v->c->np, r.np0) << r.out;
    EXPECT_NEAR(volfix::check_mesh(*r.v), 1.0, 1e-9);
    EXPECT_TRUE(capture::has(r.out, " icart = ")) << r.out;
    EXPECT_TRUE(capture::has(r.out, "octree depth : min = ")) << r.out;
    EXPECT_TRUE(capture::has(r.out, "octree points: avg per octant = ")) << r.out;
    EXPECT_TRUE(capture::has(r.out, "POST CART3D EDGE LENGTH")) << r.out;
    EXPECT_TRUE(capture::has(r.out, " points could not be inserted with ")) << r.out;
    EXPECT_EQ(capture::count_of(r.out, " iteration "), capture::count_of(r.out, " frontal points unfiltered")) << r.out;
    const auto at = r.out.find(" points could not be inserted with ");
    std::printf("cube of %d^3 cells: %s\n", n, r.out.substr(r.out.rfind('\n', at) + 1, r.out.find('\n', at) - r.out.rfind('\n', at) - 1).c_str());
    if (n == 1) {
      EXPECT_TRUE(capture::has(r.out, " remaining            0 initial points un-removed ")) << r.out;
      EXPECT_FALSE(capture::has(r.out, "  --- collaspe error ")) << r.out;
      EXPECT_TRUE(capture::has(r.out, "-          0 unconstrained points (0)")) << r.out;
    }
  }
}
