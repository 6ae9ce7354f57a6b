#include "kernel/surface/am_srfswap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"
#include "tests/kernel/surface/srfops_fixture.hpp"

namespace {

using srfharness::Harness;

struct Mesh {
  const char* name;
  bool sphere;
  int ref;  // the surface whose vertex is pushed aside
};
const Mesh kMeshes[] = {{"cube face", false, 5}, {"sphere in a box", true, 7}};

// A vertex of surface `ref` pushed along its surface, so that some of its triangles turn thin: on the
// cube the inner vertex (1, 1, 0) of side z = 0 goes to (1.4, 0.6, 0); on the sphere a vertex of the
// hole is turned about the centre and put back on the sphere.
int push_aside(cavfix::Cube& c, bool sphere) {
  if (!sphere) {
    const int v = c.vid(1, 1, 0);
    c.coord[std::size_t(v - 1) * 3] = 1.4;
    c.coord[std::size_t(v - 1) * 3 + 1] = 0.6;
    return v;
  }
  for (int v = 1; v <= c.np; ++v) {
    double* x = &c.coord[std::size_t(v - 1) * 3];
    const double d[3] = {x[0] - 4.0, x[1] - 4.0, x[2] - 4.0};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // a vertex of the sphere near the middle of the face of the hole at z = 2
    if (std::fabs(r - 2.0) > 1e-9 || d[2] > -1.0 || std::fabs(d[0]) > 0.6 || std::fabs(d[1]) > 0.6) continue;
    double e[3] = {d[0] + 0.35, d[1] - 0.35, d[2]};
    const double s = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    double* n = &c.bconr[std::size_t(c.lpoib[std::size_t(v - 1)] - 1) * 5 + 2];
    for (int q = 0; q < 3; ++q) x[q] = 4.0 + 2.0 * e[q] / s, n[q] = -e[q] / s;
    return v;
  }
  return 0;
}

std::unique_ptr<Harness> make(const Mesh& mesh) {
  auto h = std::make_unique<Harness>();
  h->c = mesh.sphere ? srfharness::sphere_in_box(8, 2, 6, 2000) : cavfix::make_cube(3, 400, 4000, 4000);
  push_aside(*h->c, mesh.sphere);
  h->prepare();
  return h;
}

// The worst stored quality of the live triangles of surface ref.
double worst(const cavfix::Cube& c, int ref) {
  double q = 0.0;
  for (int f = 1; f <= c.nf; ++f)
    if (srfops::tri_alive(c, f) && c.lfasu[std::size_t(f - 1)] == ref) q = std::max(q, c.facqua[std::size_t(f - 1)]);
  return q;
}

// The coordinates and the live triangles of a mesh, to compare before and after.
std::vector<double> coords(const cavfix::Cube& c) {
  return std::vector<double>(c.coord.begin(), c.coord.begin() + 3 * std::size_t(c.np));
}

struct SwapRun {
  std::vector<int> lock, tagvol, list, list2, errors;
  int nlist = 0, nlist2 = 0, nswap = 0, nrej = 0, ierr = 0, called = 0;
  int memspace[8];
  explicit SwapRun(const cavfix::Cube& c) : lock(8, 0), tagvol(3, 1), list(std::size_t(c.mface)), list2(std::size_t(c.mface)), errors(1100, 0) {
    inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
  }
  void swap(Harness& h, int selector, int verbosity = 0) {
    cavfix::Cube& c = *h.c;
    FaceSwapWork w;
    CavMesh m = c.view();
    SrfTouched t{&nlist, list.data(), &nlist2, list2.data()};
    const SrfErrTable errs{1100, errors.data()};
    called = swpsrfedge_(m, verbosity, 0.8, h.back.b, Vec1<const int>(lock.data()), Vec1<const int>(tagvol.data()), w,
                         nswap, nrej, errs, selector, t, memspace, ierr);
    c.sync(m);
  }
};

TEST(SurfaceEdgeSwaps, ThinPairsTurnAndTheMeshStaysValid) {
  for (const Mesh& mesh : kMeshes) {
    SCOPED_TRACE(mesh.name);
    auto h = make(mesh);
    cavfix::Cube& c = *h->c;
    ASSERT_EQ(srfharness::faults(c), "");
    const double q0 = worst(c, mesh.ref), g0 = h->geoapp();
    const std::vector<double> x0 = coords(c);
    const int nf0 = c.nf;
    SwapRun r(c);
    r.swap(*h, 0);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_GT(r.called, 0);
    EXPECT_EQ(r.nswap, r.called);
    EXPECT_EQ(srfharness::faults(c), "");
    srfops::expect_valid(c);
    // flat sides keep the volume; a flip on the sphere turns a bent quadrilateral
    EXPECT_NEAR(h->volume(), h->volume0, (mesh.sphere ? 1e-3 : 1e-12) * h->volume0);
    EXPECT_LT(worst(c, mesh.ref), q0);        // the worst triangle of the pushed surface is better
    EXPECT_GE(h->geoapp(), std::min(g0, 0.8));  // no swap leaves the background surface
    EXPECT_EQ(coords(c), x0);                 // swaps move no vertex
    // every triangle a swap created is in both lists; nothing else is
    std::vector<int> live1, live2;
    for (int i = 0; i < r.nlist; ++i)
      if (srfops::tri_alive(c, r.list[std::size_t(i)])) live1.push_back(r.list[std::size_t(i)]);
    for (int i = 0; i < r.nlist2; ++i)
      if (srfops::tri_alive(c, r.list2[std::size_t(i)])) live2.push_back(r.list2[std::size_t(i)]);
    std::vector<int> created;
    for (int f = nf0 + 1; f <= c.nf; ++f)
      if (srfops::tri_alive(c, f)) created.push_back(f);
    std::sort(live1.begin(), live1.end());
    std::sort(live2.begin(), live2.end());
    EXPECT_EQ(live1, created);
    EXPECT_EQ(live2, created);
    // a second call on what the first created finds nothing better
    const int before = r.nswap;
    r.swap(*h, 1);
    EXPECT_EQ(r.nswap - before, r.called);
    EXPECT_EQ(srfharness::faults(c), "");
  }
}

// The work record keeps per-triangle marks of the triangles whose evaluation offered no swap; marks
// left by an earlier call, on another mesh or with the call stamp about to wrap, must not make a
// triangle skipped: every history gives the swaps of a fresh record.
TEST(SurfaceEdgeSwaps, TheWorkRecordsHistoryChangesNoSwap) {
  for (const Mesh& mesh : kMeshes) {
    SCOPED_TRACE(mesh.name);
    auto fresh = make(mesh);
    SwapRun r0(*fresh->c);
    r0.swap(*fresh, 0);
    ASSERT_GT(r0.called, 0);
    const std::vector<int> expected(fresh->c->bface.begin(), fresh->c->bface.begin() + 4 * std::size_t(fresh->c->nf));
    struct History {
      const char* name;
      int stamp;
    };
    for (const History hs : {History{"used on another mesh", 0}, History{"stamp about to wrap", 2147483647}}) {
      SCOPED_TRACE(hs.name);
      auto h = make(mesh);
      cavfix::Cube& c = *h->c;
      FaceSwapWork w;
      {
        // an earlier call on the same mesh before the vertex was pushed leaves its triangles idle
        auto other = std::make_unique<Harness>();
        other->c = mesh.sphere ? srfharness::sphere_in_box(8, 2, 6, 2000) : cavfix::make_cube(3, 400, 4000, 4000);
        other->prepare();
        SwapRun ro(*other->c);
        CavMesh mo = other->c->view();
        SrfTouched to{&ro.nlist, ro.list.data(), &ro.nlist2, ro.list2.data()};
        swpsrfedge_(mo, 0, 0.8, other->back.b, Vec1<const int>(ro.lock.data()), Vec1<const int>(ro.tagvol.data()), w,
                    ro.nswap, ro.nrej, SrfErrTable{1100, ro.errors.data()}, 0, to, ro.memspace, ro.ierr);
        ASSERT_FALSE(w.idle.empty());
      }
      if (hs.stamp != 0) {
        w.stamp = hs.stamp;
        std::fill(w.idle.begin(), w.idle.end(), hs.stamp);
      }
      SwapRun r(c);
      CavMesh m = c.view();
      SrfTouched t{&r.nlist, r.list.data(), &r.nlist2, r.list2.data()};
      r.called = swpsrfedge_(m, 0, 0.8, h->back.b, Vec1<const int>(r.lock.data()), Vec1<const int>(r.tagvol.data()), w,
                             r.nswap, r.nrej, SrfErrTable{1100, r.errors.data()}, 0, t, r.memspace, r.ierr);
      c.sync(m);
      EXPECT_EQ(r.called, r0.called);
      EXPECT_EQ(r.nrej, r0.nrej);
      EXPECT_EQ(std::vector<int>(c.bface.begin(), c.bface.begin() + 4 * std::size_t(c.nf)), expected);
    }
  }
}

TEST(SurfaceEdgeSwaps, LockedSurfacesAndFrozenDomainsAreNeverFlipped) {
  struct Case {
    const char* name;
    bool lock_surface;
  };
  for (const Case cs : {Case{"locked surface", true}, Case{"domain not adapted", false}}) {
    SCOPED_TRACE(cs.name);
    auto h = make(kMeshes[0]);
    cavfix::Cube& c = *h->c;
    SwapRun r(c);
    if (cs.lock_surface)
      std::fill(r.lock.begin(), r.lock.end(), 1);
    else
      r.tagvol[0] = 0;
    const std::vector<int> bface0(c.bface.begin(), c.bface.begin() + 4 * std::size_t(c.nf));
    r.swap(*h, 0);
    EXPECT_EQ(r.called, 0);
    EXPECT_EQ(r.nrej, 0);
    EXPECT_EQ(std::vector<int>(c.bface.begin(), c.bface.begin() + 4 * std::size_t(c.nf)), bface0);
  }
}

TEST(SurfaceEdgeSwaps, RestrictionListAndReport) {
  auto h = make(kMeshes[0]);
  cavfix::Cube& c = *h->c;
  SwapRun r(c);
  // a list holding only triangles far from the pushed vertex: nothing to do there, and the
  // second pass does not run over all triangles since the first swapped nothing
  const int far = c.vid(3, 3, 3);
  for (int f = 1; f <= c.nf; ++f)
    for (int k = 1; k <= 3; ++k)
      if (srfops::fv(c, f, k) == far) r.list[std::size_t(r.nlist++)] = f;
  r.swap(*h, 1);
  EXPECT_EQ(r.called, 0);
  // an entry beyond the triangle count is reported and left
  r.nlist = 1;
  r.list[0] = c.nf + 3;
  const std::string out = capture::output_of([&] { r.swap(*h, 1, 6); });
  EXPECT_NE(out.find("INVALID SURFACE ID"), std::string::npos);
  EXPECT_NE(out.find("swaps  done"), std::string::npos);
}

// The passes of the edge swaps without any shortcut: every pass evaluates every live entry of the
// list (or every triangle) again, in order; a refused triangle's entry is cleared, and once the
// passes are done the refused triangles still live join the end of the list again, each once, in
// their order.
struct PlainSwaps {
  int called = 0, nswap = 0, nrej = 0;
  void run(CavMesh& m, double tol, const SrfBackground& b, Vec1<const int> lock, Vec1<const int> tagvol, int selector,
           int& nlist, int* list, int& nlist2, int* list2, const SrfErrTable& errs, int* memspace) {
    int iopt[kInsIoptLen];
    double ropt[kInsRoptLen];
    inssetopt_(500, iopt, ropt);
    inssetgeoapp_(500, iopt, ropt, -1.0);
    inssetiblkfa_(500, iopt, ropt, 1);
    inssetngwstp_(500, iopt, ropt, 10);
    FaceSwapWork w;
    for (int pass = 1; pass <= 101; ++pass) {
      const bool on_list = pass == 1 ? selector > 0 : nlist > 0;
      int marks[2] = {0, on_list ? nlist : m.nface};
      int done = 0;
      while (marks[0] < marks[1]) {
        const int i = marks[0]++;
        const int f = on_list ? list[i] : i + 1;
        if (f <= 0 || f > m.nface || m.bface[std::size_t(f - 1) * 4] <= 0 || lock[m.lfasu[f - 1]] == 1) continue;
        FaceSwapEval ev;
        tryfacswp_(m, lock, b, f, ev, &tol);
        int ncand = 0, cand[3];
        srtfacswp_(tol, ev, ncand, cand);
        for (int c = 0; c < ncand; ++c) {
          const int k = cand[c];
          int nelem0 = 0, nface0 = 0, jerr = 0, full = 0;
          dofaceswp_(m, iopt, ropt, lock, tagvol, w, f, ev.g[2 * k - 2], k, 1.05 * ev.qnew[k - 1], -1.0, memspace,
                     nelem0, nface0, jerr, &full);
          if (jerr == 0) {
            ASSERT_TRUE(srfappendtouched_(m, m.mface, nlist, list, nface0 + 1, m.nface, on_list ? marks : nullptr,
                                          on_list ? 2 : 0));
            ASSERT_TRUE(srfappendtouched_(m, m.mface, nlist2, list2, nface0 + 1, m.nface));
            ++done, ++called, ++nswap;
            break;
          }
          if (on_list && list[i] > 0) {
            refused.push_back(list[i]);
            list[i] = 0;
          }
          errs.add(jerr);
          ++nrej;
        }
      }
      if (done == 0) break;
    }
    std::sort(refused.begin(), refused.end());
    refused.erase(std::unique(refused.begin(), refused.end()), refused.end());
    for (const int f : refused)
      if (m.bface[std::size_t(f - 1) * 4] > 0 && nlist < m.mface) list[nlist++] = f;
  }
  std::vector<int> refused;
};

// Every side vertex of the cube that is not on an edge of the cube pushed within its side by up to
// 0.3 of a cell along each side direction (a fixed sequence of numbers drawn from `seed`), under a
// metric stretched along a slanted direction, so that swaps make room for more swaps over several
// passes.
std::unique_ptr<Harness> sheared_cube(int n, int extra_faces, unsigned seed, double along) {
  auto h = std::make_unique<Harness>();
  h->c = cavfix::make_cube(n, 400, 8000, extra_faces);
  cavfix::Cube& c = *h->c;
  auto draw = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return 0.6 * double(seed >> 8) / double(1u << 24) - 0.3;
  };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      for (int k = 0; k <= n; ++k) {
        const int at_end[3] = {i == 0 || i == n, j == 0 || j == n, k == 0 || k == n};
        if (at_end[0] + at_end[1] + at_end[2] != 1) continue;
        double* x = &c.coord[std::size_t(c.vid(i, j, k) - 1) * 3];
        for (int q = 0; q < 3; ++q)
          if (!at_end[q]) x[q] += draw();
      }
  // sizes 1 across and `along` in the slanted direction d: M = I + (1 / along^2 - 1) d d'
  const double l = std::sqrt(1.3125), d[3] = {1.0 / l, 0.5 / l, 0.25 / l}, a = 1.0 / (along * along) - 1.0;
  const int row[6] = {0, 0, 0, 1, 1, 2}, col[6] = {0, 1, 2, 1, 2, 2};  // m11 m12 m13 m22 m23 m33
  for (int v = 0; v < c.np; ++v)
    for (int q = 0; q < 6; ++q)
      c.met[std::size_t(v) * 6 + std::size_t(q)] = (row[q] == col[q] ? 1.0 : 0.0) + a * d[row[q]] * d[col[q]];
  h->prepare();
  return h;
}

// The passes look again only at what can still be swapped: whatever the list holds (entries of
// replaced or locked triangles, empty entries, a list squeezed when it fills up), the swaps, the
// refusals and both lists are those of passes that evaluate every entry again.
TEST(SurfaceEdgeSwaps, ThePassesSwapAsPassesOverEveryEntryWould) {
  struct Case {
    const char* name;
    int selector;
    bool reversed;
    int padding;  // empty entries after each triangle of the list
    int room;     // the list then filled with empty entries up to this many short of its capacity (-1: not)
    bool locked;  // the side of triangle 1 locked
    int copies;   // times the list holds each triangle
  };
  const Case cases[] = {
      {"every triangle first", 0, false, 0, -1, false, 1},
      {"list in order", 1, false, 0, -1, false, 1},
      {"list reversed, a side locked", 1, true, 0, -1, true, 1},
      {"list with gaps", 1, false, 3, -1, false, 1},
      {"list holding each triangle twice", 1, false, 0, -1, false, 2},
      {"list squeezed in its first pass", 1, false, 1, 100, false, 1},
      {"list squeezed in a later pass", 1, true, 0, 300, true, 1},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto mine = sheared_cube(5, 4000, 2u, 0.2), plain = sheared_cube(5, 4000, 2u, 0.2);
    ASSERT_EQ(srfharness::faults(*mine->c), "");
    struct Side {
      Harness& h;
      SwapRun r;
    };
    Side sides[2] = {{*mine, SwapRun(*mine->c)}, {*plain, SwapRun(*plain->c)}};
    for (Side& sd : sides) {
      cavfix::Cube& c = *sd.h.c;
      if (cs.locked) sd.r.lock[std::size_t(c.lfasu[0])] = 1;  // the side of triangle 1
      for (int q = 0; q < cs.copies * c.nf && sd.r.nlist < c.mface; ++q) {
        const bool back = (q / c.nf) % 2 != (cs.reversed ? 1 : 0);  // a second copy the other way round
        const int f = back ? c.nf - q % c.nf : q % c.nf + 1;
        sd.r.list[std::size_t(sd.r.nlist++)] = f;
        for (int g = 0; g < cs.padding && sd.r.nlist < c.mface; ++g) sd.r.list[std::size_t(sd.r.nlist++)] = 0;
      }
      while (cs.room >= 0 && sd.r.nlist < c.mface - cs.room) sd.r.list[std::size_t(sd.r.nlist++)] = 0;
    }
    sides[0].r.swap(*mine, cs.selector);
    {
      cavfix::Cube& c = *plain->c;
      SwapRun& r = sides[1].r;
      CavMesh m = c.view();
      PlainSwaps ps;
      ps.run(m, 0.8, plain->back.b, Vec1<const int>(r.lock.data()), Vec1<const int>(r.tagvol.data()), cs.selector,
             r.nlist, r.list.data(), r.nlist2, r.list2.data(), SrfErrTable{1100, r.errors.data()}, r.memspace);
      c.sync(m);
      r.called = ps.called, r.nswap = ps.nswap, r.nrej = ps.nrej;
    }
    const SwapRun &a = sides[0].r, &b = sides[1].r;
    EXPECT_EQ(a.ierr, 0);
    EXPECT_GT(b.nswap, 0);
    EXPECT_EQ(a.called, b.called);
    EXPECT_EQ(a.nswap, b.nswap);
    EXPECT_EQ(a.nrej, b.nrej);
    EXPECT_EQ(a.errors, b.errors);
    const cavfix::Cube &ca = *mine->c, &cb = *plain->c;
    ASSERT_EQ(ca.nf, cb.nf);
    EXPECT_EQ(std::vector<int>(ca.bface.begin(), ca.bface.begin() + 4 * std::size_t(ca.nf)),
              std::vector<int>(cb.bface.begin(), cb.bface.begin() + 4 * std::size_t(cb.nf)));
    EXPECT_EQ(std::vector<int>(a.list.begin(), a.list.begin() + a.nlist),
              std::vector<int>(b.list.begin(), b.list.begin() + b.nlist));
    EXPECT_EQ(std::vector<int>(a.list2.begin(), a.list2.begin() + a.nlist2),
              std::vector<int>(b.list2.begin(), b.list2.begin() + b.nlist2));
    EXPECT_EQ(srfharness::faults(ca), "");
    srfops::expect_valid(ca);
  }
}

// The list of the swaps is also the front whose edges the next cycle of the surface adaptation
// measures: a triangle whose swap was refused leaves the passes but not the front, else an edge of
// it left long beside a curved wall is never split again. Every triangle of the list that still
// lives after the call is on it, each once, refusals or not; the triangles the swaps made are on it.
TEST(SurfaceEdgeSwaps, ATriangleWhoseSwapIsRefusedStaysOnTheFront) {
  for (const unsigned seed : {2u, 7u, 11u}) {
    SCOPED_TRACE(seed);
    auto h = sheared_cube(5, 4000, seed, 0.2);
    cavfix::Cube& c = *h->c;
    SwapRun r(c);
    for (int f = 1; f <= c.nf; ++f) r.list[std::size_t(r.nlist++)] = f;
    const int nf0 = c.nf;
    r.swap(*h, 1);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_GT(r.nswap, 0);
    EXPECT_GT(r.nrej, 0);  // the case has refusals to give back
    std::vector<int> on(std::size_t(c.nf) + 1, 0);
    for (int i = 0; i < r.nlist; ++i) {
      const int f = r.list[std::size_t(i)];
      if (f >= 1 && f <= c.nf && srfops::tri_alive(c, f)) ++on[std::size_t(f)];
    }
    int missing = 0, twice = 0;
    for (int f = 1; f <= c.nf; ++f) {
      if (!srfops::tri_alive(c, f)) continue;
      missing += on[std::size_t(f)] == 0;
      twice += on[std::size_t(f)] > 1;
    }
    EXPECT_EQ(missing, 0) << "of " << c.nf - nf0 << " made and " << nf0 << " listed";
    EXPECT_EQ(twice, 0);
    srfops::expect_valid(c);
  }
}

// A Kuhn cube of n^3 cells of the given side under sizes 1 across and hz along z. With hz = 1e-6
// its sides hold pairs of triangles of equal quality that round-off tells apart both ways, so that
// passes over every entry swap some edges back and forth up to their bound.
std::unique_ptr<Harness> needle_cube(int n, double side, double hz) {
  auto h = std::make_unique<Harness>();
  h->c = cavfix::make_cube(n, 400, 80000, 40000);
  cavfix::Cube& c = *h->c;
  for (int v = 0; v < c.np; ++v) {
    for (int q = 0; q < 3; ++q) c.coord[std::size_t(v) * 3 + std::size_t(q)] *= side / n;
    const double m[6] = {1.0, 0.0, 1.0, 0.0, 0.0, 1.0 / (hz * hz)};
    std::copy(m, m + 6, c.met.begin() + 6 * std::ptrdiff_t(v));
  }
  h->prepare();
  return h;
}

// The first `used` entries of the live rows of an array of `width` entries per item (first entry
// positive), in item order.
std::vector<int> live_rows(const std::vector<int>& a, int width, int used, int n) {
  std::vector<int> rows;
  for (int i = 0; i < n; ++i)
    if (a[std::size_t(i) * std::size_t(width)] > 0)
      rows.insert(rows.end(), a.begin() + std::ptrdiff_t(i) * width, a.begin() + std::ptrdiff_t(i) * width + used);
  return rows;
}

// The live entries of a touched list, in order (an entry the passes dropped holds no triangle).
std::vector<int> live_entries(const cavfix::Cube& c, const std::vector<int>& list, int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) {
    const int f = list[std::size_t(i)];
    if (f >= 1 && f <= c.nf && srfops::tri_alive(c, f)) out.push_back(f);
  }
  return out;
}

// Passes that only undo each other end the call at the pass that leaves what the last pass bound
// would leave: the same live triangles and tetrahedra in the same order, the same live list
// entries and the same charge on the growth budget as passes run to their bound, for fewer swaps.
TEST(SurfaceEdgeSwaps, PassesThatOnlyUndoEachOtherStopWhereTheBoundWouldLeaveTheMesh) {
  struct Case {
    const char* name;
    int n;
    double side, hz;
    int selector;
  };
  const Case cases[] = {
      {"4 cells of 0.00025, every triangle", 4, 0.001, 1e-6, 0},
      {"4 cells of 0.00025, the list", 4, 0.001, 1e-6, 1},
      {"3 cells of 1/3, every triangle", 3, 1.0, 1e-6, 0},
      {"3 cells of 1/3, the list", 3, 1.0, 1e-6, 1},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto mine = needle_cube(cs.n, cs.side, cs.hz), plain = needle_cube(cs.n, cs.side, cs.hz);
    SwapRun a(*mine->c), b(*plain->c);
    for (SwapRun* r : {&a, &b})
      for (int f = 1; f <= mine->c->nf; ++f) r->list[std::size_t(r->nlist++)] = f;
    a.swap(*mine, cs.selector);
    {
      cavfix::Cube& c = *plain->c;
      CavMesh m = c.view();
      PlainSwaps ps;
      ps.run(m, 0.8, plain->back.b, Vec1<const int>(b.lock.data()), Vec1<const int>(b.tagvol.data()), cs.selector,
             b.nlist, b.list.data(), b.nlist2, b.list2.data(), SrfErrTable{1100, b.errors.data()}, b.memspace);
      c.sync(m);
      b.nswap = ps.nswap, b.nrej = ps.nrej;
    }
    const cavfix::Cube &ca = *mine->c, &cb = *plain->c;
    EXPECT_EQ(a.ierr, 0);
    EXPECT_GT(b.nswap, 2 * a.nswap);  // the passes to the bound flip edges back and forth
    EXPECT_GT(a.nswap, 0);
    EXPECT_LE(a.nrej, b.nrej);  // a refusal within the flipping passes comes back in each
    // the vertices of the triangles (their tetrahedra are numbered from fewer replaced ones)
    EXPECT_EQ(live_rows(ca.bface, 4, 3, ca.nf), live_rows(cb.bface, 4, 3, cb.nf));
    EXPECT_EQ(live_rows(ca.intmat, 4, 4, ca.ne), live_rows(cb.intmat, 4, 4, cb.ne));
    EXPECT_EQ(live_entries(ca, a.list, a.nlist).size(), live_entries(cb, b.list, b.nlist).size());
    EXPECT_EQ(live_entries(ca, a.list2, a.nlist2).size(), live_entries(cb, b.list2, b.nlist2).size());
    EXPECT_EQ(std::vector<int>(a.memspace, a.memspace + 8), std::vector<int>(b.memspace, b.memspace + 8));
    EXPECT_EQ(srfharness::faults(ca), "");
    srfops::expect_valid(ca);
  }
}

TEST(TouchedLists, AppendSqueezeAndMarks) {
  auto c = cavfix::make_cube(1, 10, 40, 20);
  CavMesh m = c->view();
  m.bface[0] = 0;  // triangle 1 deleted
  struct Case {
    const char* name;
    std::vector<int> list;
    int cap, first, last;
    bool ok;
    std::vector<int> after;
    std::vector<int> marks, marks_after;
  };
  const std::vector<Case> cases = {
      {"fits", {2, 3}, 5, 4, 5, true, {2, 3, 4, 5}, {1}, {1}},
      {"squeezed first", {1, 2, 1, 3}, 5, 4, 5, true, {2, 3, 4, 5}, {2, 3, 4}, {1, 1, 2}},
      {"still full", {2, 3, 4}, 4, 5, 6, false, {2, 3, 4}, {3}, {3}},
      {"nothing to add", {1}, 1, 5, 4, true, {1}, {}, {}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    std::vector<int> list = cs.list;
    list.resize(std::size_t(cs.cap) + 2, -7);
    int n = int(cs.list.size());
    std::vector<int> marks = cs.marks;
    EXPECT_EQ(srfappendtouched_(m, cs.cap, n, list.data(), cs.first, cs.last, marks.data(), int(marks.size())), cs.ok);
    EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + n), cs.after);
    EXPECT_LE(n, cs.cap);
    EXPECT_EQ(list[std::size_t(cs.cap)], -7);  // never written past the capacity
    EXPECT_EQ(marks, cs.marks_after);
  }
}

struct Gapp {
  std::vector<int> frozen, tagvol, pface, list;
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  explicit Gapp(const cavfix::Cube& c) : frozen(8, 0), tagvol(3, 1), pface(std::size_t(c.mpoin), 0), list(std::size_t(c.mface)) {
    inssetopt_(0, iopt, ropt);
    inssetgeoapp_(0, iopt, ropt, 0.7);
  }
};

TEST(GeometricSwaps, PassesKeepTheMeshOnTheBackgroundAndRestoreTheOptions) {
  struct Case {
    const char* name;
    int mesh;
    GappMode mode;
    bool with_list;
  };
  const Case cases[] = {{"cube, quality rule, all triangles", 0, GappMode::quality, false},
                        {"sphere, quality rule, all triangles", 1, GappMode::quality, false},
                        {"sphere, quality rule, a list", 1, GappMode::quality, true},
                        {"sphere, geometric rule", 1, GappMode::geometric, false},
                        {"sphere, geometric and quality rule", 1, GappMode::geometric_quality, false}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto h = make(kMeshes[cs.mesh]);
    cavfix::Cube& c = *h->c;
    Gapp g(c);
    const double g0 = h->geoapp(), q0 = worst(c, kMeshes[cs.mesh].ref);
    int nlist = 0;
    if (cs.with_list)
      for (int f = 1; f <= c.nf; ++f) g.list[std::size_t(nlist++)] = f;
    const int nf0 = c.nf;
    FaceSwapWork w;
    CavMesh m = c.view();
    int nswap = -1;
    int st = -1;
    const std::string out = capture::output_of([&] {
      st = optsrfgapp_(m, 1, g.iopt, g.ropt, h->back.b, Vec1<const int>(g.tagvol.data()), w, c.mface, nlist,
                       g.list.data(), 1, Vec1<const int>(g.frozen.data()), cs.mode, 0.8, -1.0,
                       Vec1<int>(g.pface.data()), nswap);
    });
    c.sync(m);
    // the total of the passes with the triangle count, once the passes swapped something
    EXPECT_EQ(out.find(" nswap ") != std::string::npos, c.nf > nf0);
    EXPECT_NE(out.find(" nface "), std::string::npos);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(nswap, 0);  // the last pass swaps nothing
    EXPECT_DOUBLE_EQ(insgetgeoapp_(0, g.iopt, g.ropt), 0.7);
    EXPECT_EQ(insgetiblkfa_(0, g.iopt, g.ropt), 1);
    EXPECT_EQ(srfharness::faults(c), "");
    srfops::expect_valid(c);
    EXPECT_GE(h->geoapp(), std::min(g0, 0.8));
    if (cs.mode == GappMode::quality) {
      EXPECT_GT(c.nf, nf0);  // the thin pairs of the pushed vertex turn
      EXPECT_LE(worst(c, kMeshes[cs.mesh].ref), q0);
    }
    if (cs.mode != GappMode::quality) {
      EXPECT_GT(c.nf, nf0);
      EXPECT_GE(h->geoapp(), g0);  // each flip raised the agreement of its pair
    }
    for (int f = nf0 + 1; f <= c.nf; ++f) {
      if (!srfops::tri_alive(c, f)) continue;
      for (int k = 1; k <= 3; ++k) EXPECT_GT(g.pface[std::size_t(srfops::fv(c, f, k) - 1)], nf0);
      if (cs.with_list) {
        EXPECT_NE(std::find(g.list.begin(), g.list.begin() + nlist, f), g.list.begin() + nlist);
      }
    }
  }
}

// The geometric swaps of the frontal remeshing over its face list, in a triangle room that holds a
// third of the triangles the swaps make beside the live ones: the dead triangles are closed up each
// time the room runs out, and the call ends as in an ample room (the same triangles in the same
// order, every one in the list, the germs on live triangles holding their vertices, the topology
// sound). Before, the
// swaps left their dead triangles in the room and stopped with status 1 once it was full, the face
// unfinished (the CAD mesher then made the whole face again in a larger room).
TEST(GeometricSwaps, AListOutgrowingItsRoomIsClosedUpAndEndsAsInAnAmpleRoom) {
  for (const Mesh& mesh : kMeshes) {
    SCOPED_TRACE(mesh.name);
    auto run = [&](Harness& h, int room, bool compact, int& nlist, Gapp& g) {
      cavfix::Cube& c = *h.c;
      nlist = 0;
      for (int f = 1; f <= c.nf; ++f) g.list[std::size_t(nlist++)] = f;
      FaceSwapWork w;
      CavMesh m = c.view();
      m.mface = room;
      int nswap = -1, st = -1;
      capture::output_of([&] {
        st = optsrfgapp_(m, 0, g.iopt, g.ropt, h.back.b, Vec1<const int>(g.tagvol.data()), w, room, nlist, g.list.data(),
                         1, Vec1<const int>(g.frozen.data()), GappMode::quality, 0.8, -1.0, Vec1<int>(g.pface.data()),
                         nswap, compact);
      });
      c.sync(m);
      return st;
    };
    auto ample = make(mesh);
    Gapp ga(*ample->c);
    const int nf0 = ample->c->nf;
    int na = 0;
    ASSERT_EQ(run(*ample, ample->c->mface, false, na, ga), 0);
    const int made = ample->c->nf - nf0;
    ASSERT_GE(made, 6) << "the swaps make too few triangles to fill a room";
    const std::vector<int> want = live_rows(ample->c->bface, 4, 3, ample->c->nf);

    auto tight = make(mesh);
    cavfix::Cube& c = *tight->c;
    Gapp g(c);
    const int room = nf0 + made / 3;
    int nlist = 0;
    EXPECT_EQ(run(*tight, room, true, nlist, g), 0) << "the swaps stopped in a room of " << room;
    EXPECT_LE(c.nf, room);
    EXPECT_EQ(live_rows(c.bface, 4, 3, c.nf), want);
    EXPECT_EQ(srfharness::faults(c), "");
    srfops::expect_valid(c);
    std::vector<char> listed(std::size_t(c.nf) + 1, 0);
    for (int i = 0; i < nlist; ++i) {
      const int f = g.list[std::size_t(i)];
      ASSERT_TRUE(f >= 1 && f <= c.nf) << "list entry " << i << " is " << f;
      listed[std::size_t(f)] = 1;
    }
    for (int f = 1; f <= c.nf; ++f) {
      if (!srfops::tri_alive(c, f)) continue;
      EXPECT_TRUE(listed[std::size_t(f)] != 0) << "triangle " << f << " not in the list";
      for (int k = 1; k <= 3; ++k) {
        const int v = srfops::fv(c, f, k), germ = g.pface[std::size_t(v - 1)];
        if (germ == 0) continue;
        ASSERT_TRUE(germ >= 1 && germ <= c.nf && srfops::tri_alive(c, germ)) << "vertex " << v << " germ " << germ;
        EXPECT_TRUE(srfops::fv(c, germ, 1) == v || srfops::fv(c, germ, 2) == v || srfops::fv(c, germ, 3) == v)
            << "vertex " << v << " germ " << germ;
      }
    }
  }
}

TEST(GeometricSwaps, FrozenSurfacesAndAFlatSurfaceLeaveEverythingAndPrintNothing) {
  for (bool freeze : {true, false}) {
    SCOPED_TRACE(freeze ? "every surface frozen" : "flat cube");
    auto h = std::make_unique<Harness>();
    h->c = freeze ? srfharness::sphere_in_box(8, 2, 6, 2000) : cavfix::make_cube(3, 400, 4000, 4000);
    if (freeze) push_aside(*h->c, true);
    h->prepare();
    cavfix::Cube& c = *h->c;
    Gapp g(c);
    if (freeze) std::fill(g.frozen.begin(), g.frozen.end(), 1);
    const std::vector<int> bface0(c.bface.begin(), c.bface.begin() + 4 * std::size_t(c.nf));
    FaceSwapWork w;
    CavMesh m = c.view();
    int nlist = 0, nswap = -1;
    const std::string out = capture::output_of([&] {
      optsrfgapp_(m, 1, g.iopt, g.ropt, h->back.b, Vec1<const int>(g.tagvol.data()), w, c.mface, nlist, g.list.data(), 1,
                  Vec1<const int>(g.frozen.data()), GappMode::geometric, 0.8, -1.0, Vec1<int>(nullptr), nswap);
    });
    c.sync(m);
    EXPECT_EQ(out, "");
    EXPECT_EQ(nswap, 0);
    EXPECT_EQ(std::vector<int>(c.bface.begin(), c.bface.begin() + 4 * std::size_t(c.nf)), bface0);
    EXPECT_DOUBLE_EQ(insgetgeoapp_(0, g.iopt, g.ropt), 0.7);
  }
}

}  // namespace
