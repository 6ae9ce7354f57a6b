#include "kernel/surface/am_facswp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/srfops_fixture.hpp"
#include "support/vardoa_hash.hpp"

namespace {

using cavfix::Cube;
using srfops::triangle_of;

// The local edge of (a, b) in triangle f.
int edge_of(const Cube& c, int f, int a, int b) {
  for (int k = 1; k <= 3; ++k)
    if (srfops::fv(c, f, k) != a && srfops::fv(c, f, k) != b) return k;
  return 0;
}

// The square of side x = 0 with lower corner (0, 1, 0): its two triangles share the diagonal from
// (0,1,0) to (0,2,1), which joins two line points of that side and is no ridge.
struct SideSquare {
  int a, b, p, r, f, k;
  explicit SideSquare(const Cube& c)
      : a(c.vid(0, 1, 0)), b(c.vid(0, 2, 1)), p(c.vid(0, 2, 0)), r(c.vid(0, 1, 1)), f(triangle_of(c, a, b, p)),
        k(edge_of(c, f, a, b)) {}
};

// Two triangles (a, b, p) and (b, a, r) of one surface over a flat quadrilateral that is not convex
// at b: the other diagonal (p, r) leaves the quadrilateral, so the new pair folds onto itself.
std::unique_ptr<Cube> folded_pair() {
  const double up[3] = {0, 0, 1};
  const std::vector<cavfix::FixPoint> pts = {{0, 0, 0, 2, up[0], up[1], up[2]},  {2, 0, 0, 2, up[0], up[1], up[2]},
                                             {4, 1, 0, 2, up[0], up[1], up[2]},  {1, -1, 0, 2, up[0], up[1], up[2]},
                                             {1.5, 0, -1, 0, 0, 0, 0}};
  return cavfix::make_mesh(pts, {{1, 3, 2, 5}, {1, 2, 4, 5}},
                           {{1, 2, 3, 1}, {2, 1, 4, 1}, {1, 3, 5, 2}, {2, 3, 5, 2}, {1, 4, 5, 2}, {2, 4, 5, 2}}, 10);
}

TEST(FaceSwapEvaluation, TableOfTheEdgesThatCannotOrMayBeSwapped) {
  struct Case {
    const char* name;
    // sets the case up on the cube; returns the triangle and local edge to look at
    std::function<void(Cube&, std::vector<int>& srfskip, int& f, int& k)> setup;
    int status;
  };
  const std::vector<Case> cases = {
      {"flat diagonal of one side", [](Cube&, std::vector<int>&, int&, int&) {}, 1},
      {"edge between two surfaces",
       [](Cube& c, std::vector<int>&, int& f, int& k) {
         const int a = c.vid(0, 0, 0), b = c.vid(0, 1, 0);  // on the cube's edge x = 0, z = 0
         f = triangle_of(c, a, b, c.vid(0, 1, 1));
         k = edge_of(c, f, a, b);
       },
       0},
      {"open edge", [](Cube& c, std::vector<int>&, int& f, int& k) { c.fsufa[std::size_t(4 * (f - 1) + k - 1)] = 0; }, 0},
      {"non-manifold edge",
       [](Cube& c, std::vector<int>&, int& f, int& k) {
         int& g = c.fsufa[std::size_t(4 * (f - 1) + k - 1)];
         g = -g;
       },
       0},
      {"surface left alone", [](Cube& c, std::vector<int>& skip, int& f, int&) { skip[std::size_t(c.lfasu[std::size_t(f - 1)] - 1)] = 1; }, 0},
      {"ridge between two line points",
       [](Cube& c, std::vector<int>&, int&, int&) {
         const SideSquare sq(c);
         int found = 0;
         glotyphashefr_(c.mesh.get(), std::min(sq.a, sq.b), std::max(sq.a, sq.b), found, 1);
         ASSERT_EQ(found, 1);
       },
       0},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto c = cavfix::make_cube(2, 10, 100, 20);
    srfops::Background back(*c);
    const SideSquare sq(*c);
    int f = sq.f, k = sq.k;
    std::vector<int> skip(10, 0);
    cs.setup(*c, skip, f, k);
    for (int stored : {0, 1}) {
      FaceSwapEval r;
      const CavMesh m = c->view();
      if (stored == 1) tryfacswp0_(m, Vec1<const int>(skip.data()), 1, f, r);
      else tryfacswp_(m, Vec1<const int>(skip.data()), back.bk, f, r);
      EXPECT_EQ(r.status[k - 1], cs.status) << (stored ? "stored normals" : "background");
      if (cs.status == 1) {
        EXPECT_EQ(r.g[2 * k - 2], sq.p);
        EXPECT_EQ(r.g[2 * k - 1], sq.r);
        EXPECT_NEAR(r.e[k - 1], 1.0, 1e-12);
        EXPECT_NEAR(r.aold[k - 1], 1.0, 1e-12);
        EXPECT_NEAR(r.anew[k - 1], 1.0, 1e-12);
        if (stored == 0) {
          EXPECT_NEAR(r.f[k - 1], 1.0, 1e-12);
        }
        EXPECT_GE(r.qnew[k - 1], 3.464101615137755 - 1e-12);
      }
    }
  }
}

TEST(FaceSwapEvaluation, AFoldingSwapIsRefusedAndNeverChosen) {
  auto c = folded_pair();
  const int f = triangle_of(*c, 1, 2, 3), k = edge_of(*c, f, 1, 2);
  ASSERT_GT(f, 0);
  SrfBackground none;  // four surface points: their stored normals answer
  FaceSwapEval ev;
  const CavMesh m = c->view();
  tryfacswp_(m, Vec1<const int>(), none, f, ev);
  EXPECT_EQ(ev.status[k - 1], -6);
  EXPECT_NEAR(ev.e[k - 1], 1.0, 1e-12);
  EXPECT_NEAR(ev.f[k - 1], -1.0, 1e-12);
  for (int j = 1; j <= 3; ++j)
    if (j != k) {
      EXPECT_EQ(ev.status[j - 1], 0);  // the other edges end on the sides
    }
  // whatever the other entries say, no selection takes it
  for (int j = 0; j < 3; ++j) ev.qold[j] = 100.0, ev.qnew[j] = 4.0, ev.aold[j] = 0.1, ev.anew[j] = 1.0;
  int n = -1, list[3];
  srtfacswp_(0.8, ev, n, list);
  EXPECT_EQ(n, 0);
  srtfacswp0_(ev, n, list, 1.0);
  EXPECT_EQ(n, 0);
  srtfacswpgapp_(ev, n, list);
  EXPECT_EQ(n, 0);
  srtfacswpqgapp_(ev, n, list);
  EXPECT_EQ(n, 0);
}

// Given the tolerance of the choice, the evaluation stops measuring a swap the choice cannot take.
// The choice must then take the same edges in the same order as from the full evaluation, with the
// same figures for those it takes. On a cube whose side points are pushed about, also out of their
// planes, under a slanted metric, whose background triangles and stored normals lean their own ways,
// whose stored qualities are drawn and with ridges inside its sides, each way the choice refuses a
// swap occurs.
TEST(FaceSwapEvaluation, WithTheChoicesToleranceTheChoiceIsThatOfTheFullEvaluation) {
  auto c = cavfix::make_cube(4, 10, 400, 20);
  srfops::Background back(*c);
  unsigned seed = 12345u;
  auto draw = [&seed]() {  // in [0, 1)
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24);
  };
  auto unit = [](double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int q = 0; q < 3; ++q) v[q] /= l;
  };
  for (std::size_t t = 0; t < back.rfacb.size() / 3; ++t) {
    double* n = &back.rfacb[3 * t];
    for (int q = 0; q < 3; ++q) n[q] += 0.6 * draw() - 0.3;
    unit(n);
  }
  for (int b = 1; b <= c->nbp; ++b) {
    if (c->bconi[std::size_t(6 * (b - 1) + 3)] != 2) continue;
    double* n = &c->bconr[std::size_t(5 * (b - 1) + 2)];
    for (int q = 0; q < 3; ++q) n[q] += 0.8 * draw() - 0.4;
    unit(n);
  }
  const int n = c->n;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      for (int k = 0; k <= n; ++k) {
        const int at_end[3] = {i == 0 || i == n, j == 0 || j == n, k == 0 || k == n};
        if (at_end[0] + at_end[1] + at_end[2] != 1) continue;
        double* x = &c->coord[std::size_t(c->vid(i, j, k) - 1) * 3];
        for (int q = 0; q < 3; ++q) x[q] += at_end[q] ? 0.3 * draw() - 0.15 : 0.6 * draw() - 0.3;
      }
  const double l = std::sqrt(1.3125), d[3] = {1.0 / l, 0.5 / l, 0.25 / l}, a = 1.0 / (0.3 * 0.3) - 1.0;
  const int row[6] = {0, 0, 0, 1, 1, 2}, col[6] = {0, 1, 2, 1, 2, 2};  // m11 m12 m13 m22 m23 m33
  for (int v = 0; v < c->np; ++v)
    for (int q = 0; q < 6; ++q)
      c->met[std::size_t(v) * 6 + std::size_t(q)] = (row[q] == col[q] ? 1.0 : 0.0) + a * d[row[q]] * d[col[q]];
  for (int f = 1; f <= c->nf; ++f) c->facqua[std::size_t(f - 1)] = 2.0 + 10.0 * draw();
  // every edge of one surface between two corner or line points a ridge (never swapped)
  auto type = [&](int v) { return c->bconi[std::size_t(6 * (c->lpoib[std::size_t(v - 1)] - 1) + 3)]; };
  int ridges = 0;
  for (int f = 1; f <= c->nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int a = srfops::fv(*c, f, k % 3 + 1), b = srfops::fv(*c, f, (k + 1) % 3 + 1);
      const int g = c->fsufa[std::size_t(4 * (f - 1) + k - 1)];
      if (!srfops::tri_alive(*c, f) || g <= 0 || c->lfasu[std::size_t(g - 1)] != c->lfasu[std::size_t(f - 1)] ||
          type(a) >= 2 || type(b) >= 2 || a > b)
        continue;
      int found = 0;
      glotyphashefr_(c->mesh.get(), a, b, found, 1);
      ridges += found;
    }
  ASSERT_GT(ridges, 0);

  const CavMesh m = c->view();
  // Both evaluations of f and their choices; the edges chosen, and those measured less, are counted.
  int chosen = 0, shortened = 0;
  auto compare = [&](int f, double tol, int& taken) {
    FaceSwapEval full, cut;
    tryfacswp_(m, Vec1<const int>(), back.bk, f, full);
    tryfacswp_(m, Vec1<const int>(), back.bk, f, cut, &tol);
    int nf = -1, nc = -1, lf[3] = {0, 0, 0}, lc[3] = {0, 0, 0};
    srtfacswp_(tol, full, nf, lf);
    srtfacswp_(tol, cut, nc, lc);
    ASSERT_EQ(std::vector<int>(lc, lc + nc), std::vector<int>(lf, lf + nf));
    taken += nf;
    for (int i = 0; i < nf; ++i) {
      const int k = lf[i] - 1;
      EXPECT_EQ(cut.status[k], 1);
      EXPECT_EQ(cut.qold[k], full.qold[k]);
      EXPECT_EQ(cut.qnew[k], full.qnew[k]);
      EXPECT_EQ(cut.aold[k], full.aold[k]);
      EXPECT_EQ(cut.anew[k], full.anew[k]);
      EXPECT_EQ(cut.g[2 * k], full.g[2 * k]);
      EXPECT_EQ(cut.g[2 * k + 1], full.g[2 * k + 1]);
    }
    for (int k = 0; k < 3; ++k) shortened += full.status[k] == 1 && cut.status[k] != 1;
  };
  int band = 0;
  for (const double tol : {0.3, 0.6, 0.8, 0.95, 0.999}) {
    for (int f = 1; f <= c->nf; ++f) {
      if (!srfops::tri_alive(*c, f)) continue;
      SCOPED_TRACE("tolerance " + std::to_string(tol) + " triangle " + std::to_string(f));
      compare(f, tol, chosen);
      // the stored qualities of f and its neighbour across an edge set just below the new one, so
      // that only the geometric rule may take that swap
      FaceSwapEval full;
      tryfacswp_(m, Vec1<const int>(), back.bk, f, full);
      for (int k = 1; k <= 3; ++k) {
        if (full.status[k - 1] != 1) continue;
        const int g = c->fsufa[std::size_t(4 * (f - 1) + k - 1)];
        double& qf = c->facqua[std::size_t(f - 1)];
        double& qg = c->facqua[std::size_t(g - 1)];
        const double keep[2] = {qf, qg};
        qf = qg = full.qnew[k - 1] / 1.1;
        compare(f, tol, band);
        qf = keep[0], qg = keep[1];
      }
    }
  }
  // swaps taken by either rule, and some measured less than in full
  EXPECT_GT(chosen, 100);
  EXPECT_GT(band, 100);
  EXPECT_GT(shortened, 300);
}

TEST(FaceSwapSelection, TableOfChoicesAndOrders) {
  using Sel = std::function<void(const FaceSwapEval&, int&, int*)>;
  struct Case {
    const char* name;
    Sel sel;
    std::vector<int> status;
    std::vector<double> qold, qnew, aold, anew;
    std::vector<int> list;
  };
  const Sel gapp = [](const FaceSwapEval& e, int& n, int* l) { srtfacswpgapp_(e, n, l); };
  const Sel qgapp = [](const FaceSwapEval& e, int& n, int* l) { srtfacswpqgapp_(e, n, l); };
  const Sel tol08 = [](const FaceSwapEval& e, int& n, int* l) { srtfacswp_(0.8, e, n, l); };
  const Sel fac1 = [](const FaceSwapEval& e, int& n, int* l) { srtfacswp0_(e, n, l, 1.0); };
  const std::vector<Case> cases = {
      {"geometric: decreasing bound, smaller Aold first", gapp, {1, 1, 1}, {5, 5, 5}, {5, 5, 5}, {0.5, 0.6, 0.4},
       {0.52, 0.62, 0.45}, {3, 1}},
      {"geometric: a gain below 1 % is not enough", gapp, {1, 1, 1}, {5, 5, 5}, {5, 5, 5}, {0.5, 0.5, 0.5},
       {0.504, 0.5, 0.6}, {3}},
      {"geometric: an unevaluated edge is never taken", gapp, {1, -6, 0}, {5, 5, 5}, {5, 5, 5}, {0.5, 0.2, 0.1},
       {0.9, 0.9, 0.9}, {1}},
      {"quality-geometric: from a bound of 1.1", qgapp, {1, 1, 1}, {5, 5, 5}, {5, 5, 5}, {1.0, 0.9, 0.95},
       {1.01, 0.95, 0.99}, {2, 1}},
      {"same tenth: only the quality rule (quality worse)", tol08, {1, 0, 0}, {4, 0, 0}, {4.5, 0, 0},
       {0.75, 0, 0}, {0.79, 0, 0}, {}},
      {"same tenth: only the quality rule (quality better)", tol08, {1, 0, 0}, {4.5, 0, 0}, {4, 0, 0},
       {0.75, 0, 0}, {0.79, 0, 0}, {1}},
      {"next tenth: the geometric rule", tol08, {1, 0, 0}, {4, 0, 0}, {4.5, 0, 0}, {0.75, 0, 0}, {0.81, 0, 0}, {1}},
      {"worse old quality first, one pass per append", tol08, {1, 1, 1}, {4, 5, 6}, {3.5, 3.5, 3.5}, {1, 1, 1},
       {1, 1, 1}, {2, 3, 1}},
      {"close old qualities: better new one first", fac1, {1, 1, 0}, {5.0, 5.0005, 0}, {4.5, 4.0, 0}, {1, 1, 0},
       {1, 1, 0}, {2, 1}},
      {"a worse agreement needs 0.9", fac1, {1, 1, 1}, {5, 5, 5}, {4, 4, 4}, {0.95, 0.95, 0.95}, {0.9, 0.91, 1},
       {2, 3}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    FaceSwapEval ev;
    for (int k = 0; k < 3; ++k) {
      ev.status[k] = cs.status[std::size_t(k)];
      ev.qold[k] = cs.qold[std::size_t(k)];
      ev.qnew[k] = cs.qnew[std::size_t(k)];
      ev.aold[k] = cs.aold[std::size_t(k)];
      ev.anew[k] = cs.anew[std::size_t(k)];
    }
    int n = -1, list[3] = {0, 0, 0};
    cs.sel(ev, n, list);
    EXPECT_EQ(std::vector<int>(list, list + n), cs.list);
  }
}

using cavfix::Opts;

// The whole data base a refusal must leave as it was.
struct Snapshot {
  int ne, nf;
  std::vector<int> intmat, esuel, bface, fsufa;
  std::vector<std::array<int, 4>> edges;
  explicit Snapshot(const Cube& c)
      : ne(c.ne), nf(c.nf), intmat(c.intmat), esuel(c.esuel), bface(c.bface), fsufa(c.fsufa),
        edges(cavfix::edge_table(c)) {}
  bool operator==(const Snapshot&) const = default;
};

int table_type(const Cube& c, int a, int b) {
  int found = 0, type = -1;
  glofndhashefr_(c.mesh.get(), std::min(a, b), std::max(a, b), found, type);
  return found != 0 ? type : -1;
}

TEST(FaceSwap, TheDiagonalOfASideTurnsThroughTheCavityOperator) {
  for (bool keep_p : {true, false}) {
    SCOPED_TRACE(keep_p ? "kept vertex p" : "kept vertex r");
    auto c = cavfix::make_cube(2, 10, 200, 40);
    srfops::Background back(*c);
    const SideSquare sq(*c);
    FaceSwapEval ev;
    const std::vector<int> skip(8, 0), tagvol(4, 1);
    tryfacswp_(c->view(), Vec1<const int>(skip.data()), back.bk, sq.f, ev);
    ASSERT_EQ(ev.status[sq.k - 1], 1);
    const double vol0 = srfops::total_volume(*c);
    auto tris0 = srfops::element_set(*c, false);
    FaceSwapWork w;
    Opts o;
    int memspace[8];
    inimemspace_(c->nbp, c->np, c->ne, c->nf, memspace);
    int nelem0 = 0, nface0 = 0, ierr = -1;
    CavMesh m = c->view();
    dofaceswp_(m, o.iopt, o.ropt, Vec1<const int>(skip.data()), Vec1<const int>(tagvol.data()), w, sq.f,
               keep_p ? ev.g[2 * sq.k - 2] : ev.g[2 * sq.k - 1], sq.k, -1.0, -1.0, memspace, nelem0, nface0, ierr);
    c->sync(m);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(nface0, 24 * 2);
    srfops::expect_valid(*c);
    EXPECT_NEAR(srfops::total_volume(*c), vol0, 1e-12);
    // the surface: the same triangles but the pair, which turned
    EXPECT_FALSE(srfops::tri_alive(*c, sq.f));
    EXPECT_EQ(triangle_of(*c, sq.a, sq.b, sq.p), 0);
    EXPECT_GT(triangle_of(*c, sq.b, sq.p, sq.r), nface0);
    EXPECT_GT(triangle_of(*c, sq.a, sq.r, sq.p), nface0);
    auto tris1 = srfops::element_set(*c, false);
    EXPECT_EQ(tris1.size(), tris0.size());
    EXPECT_EQ(table_type(*c, sq.a, sq.b), -1);
    EXPECT_EQ(table_type(*c, sq.p, sq.r), 0);
    EXPECT_EQ(memspace[4], 2);  // the two tetrahedra around the edge
    EXPECT_EQ(memspace[6], c->nf - nface0);
  }
}

TEST(FaceSwap, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Cube&, std::vector<int>& skip, std::vector<int>& tagvol, int& f, int& k)> setup;
    int ierr;
  };
  const std::vector<Case> cases = {
      {"deleted triangle", [](Cube&, std::vector<int>&, std::vector<int>&, int& f, int&) { f = 0; }, 100},
      {"triangle beyond the count", [](Cube& c, std::vector<int>&, std::vector<int>&, int& f, int&) { f = c.nf + 1; }, 100},
      {"surface left alone",
       [](Cube& c, std::vector<int>& skip, std::vector<int>&, int& f, int&) {
         skip[std::size_t(c.lfasu[std::size_t(f - 1)] - 1)] = 2;
       },
       105},
      {"domain frozen", [](Cube&, std::vector<int>&, std::vector<int>& tagvol, int&, int&) { tagvol[0] = 0; }, 106},
      {"three triangles at the edge",
       [](Cube& c, std::vector<int>&, std::vector<int>&, int& f, int& k) {
         // on the split cube: the edge of side y = 0 where the internal plane x = 1 meets it
         const int a = c.vid(1, 0, 0), b = c.vid(1, 0, 1);
         for (int g = 1; g <= c.nf && f == 0; ++g)
           if (c.lfasu[std::size_t(g - 1)] == 3 && edge_of(c, g, a, b) != 0 &&
               (srfops::fv(c, g, 1) == a || srfops::fv(c, g, 2) == a || srfops::fv(c, g, 3) == a) &&
               (srfops::fv(c, g, 1) == b || srfops::fv(c, g, 2) == b || srfops::fv(c, g, 3) == b)) {
             f = g;
             k = edge_of(c, g, a, b);
           }
       },
       104},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    const bool split = std::string(cs.name) == "three triangles at the edge";
    auto c = cavfix::make_cube(2, 10, 200, 40, split);
    const SideSquare sq(*c);
    int f = split ? 0 : sq.f, k = sq.k;
    std::vector<int> skip(8, 0), tagvol(4, 1);
    cs.setup(*c, skip, tagvol, f, k);
    if (split) {
      ASSERT_GT(f, 0);
    }
    const Snapshot before(*c);
    FaceSwapWork w;
    Opts o;
    int nelem0 = 0, nface0 = 0, ierr = -1;
    CavMesh m = c->view();
    const std::string out = capture::output_of([&] {
      dofaceswp_(m, o.iopt, o.ropt, Vec1<const int>(skip.data()), Vec1<const int>(tagvol.data()), w, f, sq.r, k,
                 -1.0, -1.0, nullptr, nelem0, nface0, ierr);
    });
    c->sync(m);
    EXPECT_EQ(ierr, cs.ierr);
    EXPECT_TRUE(Snapshot(*c) == before);
  }
}

}  // namespace

namespace {

// Two wall triangles (a, b, p) and (b, a, r) on a cylinder of radius 0.25 about the z axis through
// (0.5, 0.5): the vertical edge ab of height 0.0019 on the wall and the apexes p and r beside its
// middle, 0.1 radian to either side, each tetrahedron closed by a point on the axis (faces of
// reference 2). `fold` lifts r above b so that the other diagonal leaves the quadrilateral. The
// stored normals are the cylinder's; every vertex takes the metric of sizes (0.1, 0.1, hz).
std::unique_ptr<Cube> wall_pair(double hz, bool fold) {
  auto on_wall = [](double angle, double z) {
    const double c = std::cos(angle), s = std::sin(angle);
    return cavfix::FixPoint{0.5 + 0.25 * c, 0.5 + 0.25 * s, z, 2, c, s, 0.0};
  };
  const std::vector<cavfix::FixPoint> pts = {on_wall(0.0, 0.49905), on_wall(0.0, 0.50095), on_wall(0.1, 0.5),
                                             on_wall(-0.1, fold ? 0.503 : 0.5), {0.5, 0.5, 0.5, 0, 0, 0, 0}};
  std::vector<std::array<int, 4>> tets = {{1, 2, 3, 5}, {1, 2, 4, 5}};
  for (auto& t : tets) {  // positive volumes
    double e[3][3];
    for (int i = 0; i < 3; ++i) {
      const auto &x = pts[std::size_t(t[std::size_t(i + 1)] - 1)], &o = pts[std::size_t(t[0] - 1)];
      e[i][0] = x.x - o.x, e[i][1] = x.y - o.y, e[i][2] = x.z - o.z;
    }
    const double v = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                     e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) + e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
    if (v < 0.0) std::swap(t[0], t[1]);
  }
  auto c = cavfix::make_mesh(pts, tets,
                             {{1, 2, 3, 1}, {2, 1, 4, 1}, {1, 3, 5, 2}, {2, 3, 5, 2}, {1, 4, 5, 2}, {2, 4, 5, 2}}, 10);
  for (int v = 1; v <= c->np; ++v) {
    double* m = &c->met[6 * std::size_t(v - 1)];
    m[0] = m[3] = 100.0, m[1] = m[2] = m[4] = 0.0, m[5] = 1.0 / (hz * hz);
  }
  qualfa_(1, c->nf, Cols<const int>(c->bface.data(), 4), Cols<const double>(c->coord.data(), 3),
          Cols<const double>(c->met.data(), 6), Vec1<double>(c->facare.data()), Vec1<double>(c->facqua.data()), 1);
  return c;
}

}  // namespace

// Where the metric is fine across a wall, the flip of a long edge along the fine direction makes
// triangles of unit size in the metric that lean in space by the sag of their short edge over
// their small height (about 50 degrees here): their agreement with the wall is read in the metric's
// unit space, where they lie flat, so the flip, far better in the metric, is taken. A flip that
// folds in space is never taken, whatever the metric.
TEST(FaceSwapEvaluation, ThinWallPairIsFlippedInTheMetricButNeverFolded) {
  struct Case {
    const char* name;
    double hz;
    bool fold, chosen;
  };
  for (const Case& cs : {Case{"thin pair, fine size across", 0.001, false, true},
                         Case{"folding flip, fine size across", 0.001, true, false},
                         Case{"folding flip, isotropic", 0.1, true, false}}) {
    SCOPED_TRACE(cs.name);
    auto c = wall_pair(cs.hz, cs.fold);
    const int f = triangle_of(*c, 1, 2, 3), k = edge_of(*c, f, 1, 2);
    ASSERT_GT(f, 0);
    SrfBackground none;  // surface points only: their stored normals answer
    FaceSwapEval ev;
    const CavMesh m = c->view();
    tryfacswp_(m, Vec1<const int>(), none, f, ev);
    int n = -1, list[3];
    srtfacswp_(0.8, ev, n, list);
    const bool taken = std::find(list, list + n, k) != list + n;
    EXPECT_EQ(taken, cs.chosen) << "status " << ev.status[k - 1] << " quality " << ev.qold[k - 1] << " -> "
                                << ev.qnew[k - 1] << " agreement " << ev.aold[k - 1] << " -> " << ev.anew[k - 1];
    if (cs.chosen) {
      EXPECT_LT(ev.qnew[k - 1], ev.qold[k - 1]);
    }
  }
}
