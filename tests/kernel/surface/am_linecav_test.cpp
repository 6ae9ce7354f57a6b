// The border adjustment of a surface cavity, on flat patches and strips (their own background
// surface) and on the boundary of a cube.
#include "kernel/surface/am_linecav.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "fixtures/srfback.hpp"
#include "fixtures/surf.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// A boundary triangulation that is its own background surface, with one more vertex N (not in any
// triangle) as the new point. The mesh record shares the data base's edge table.
struct Fix {
  fixtures::SurfDB db;
  msh mh;
  std::vector<int> germ, fmark, fstamp;
  StampCounter bcount, counter;
  SrfBoundary m;
  SrfBackground b;
  int ipnew = 0;

  ~Fix() { mh.efr = nullptr; }

  // All points are surface points with the normal `nor` unless `typed` runs the reading stage.
  void build(const std::vector<std::array<double, 3>>& pts, const std::vector<std::array<int, 4>>& tris,
             const double* nor, bool typed) {
    std::vector<std::array<double, 3>> all = pts;
    fixtures::build_surface(db, all, tris, 1);
    if (typed) fixtures::read_stage(db, 1, 160.0, 1);
    for (int f = 1; f <= db.nf; ++f) gnorfa_(db.np, db.xyz(), db.tris().col(f), db.nrm().col(f));
    for (int p = 1; p <= db.npoib; ++p) {
      if (!typed)
        for (int c = 0; c < 3; ++c) db.bcr()(3 + c, p) = nor[c];
      if (db.bci()(4, p) != 2) db.bci()(2, p) = db.bci()(1, p);
    }
    germ.assign(std::size_t(db.np) + 1, 0);
    for (int f = 1; f <= db.nf; ++f)
      for (int k = 1; k <= 3; ++k) germ[std::size_t(db.tris()(k, f) - 1)] = f;
    fmark.assign(std::size_t(db.nf), 0);
    fstamp.assign(std::size_t(db.nf), 0);
    mh.self = &mh;
    mh.efr = db.mesh.efr;
  }
  // Appends N with its boundary point (type, reference, normal; background vertex bv).
  void add_new(const std::array<double, 3>& x, int type, int ref, const double* nor, int bv) {
    db.coord.insert(db.coord.end(), x.begin(), x.end());
    ipnew = ++db.np;
    const int ib = ++db.npoib;
    db.lpoib.push_back(ib);
    const int rec[6] = {ipnew, bv, 0, type, ref, 0};
    for (int c = 1; c <= 6; ++c) db.bci()(c, ib) = rec[c - 1];
    for (int c = 0; c < 3; ++c) db.bcr()(3 + c, ib) = nor[c];
    m = SrfBoundary{db.xyz(), db.lpb(), db.bci(), db.bcr()};
    b = fixtures::background_view(db, db.np - 1, germ, fmark, bcount);
  }
  struct Out {
    int ierr = -1;
    std::vector<int> lfac;
  };
  Out run(std::vector<int> cav, double tol, int mfac = 1000, const std::vector<int>& lines = {}, int idebug = 0) {
    Out o;
    int nfac = int(cav.size());
    cav.resize(std::size_t(mfac) + 1);
    am_linecav_(&mh, tol, m, db.tris(), db.neigh(), db.refs(), counter, Vec1<int>(fstamp.data()), b, ipnew,
                int(lines.size() / 2), Cols<const int>(lines.data(), 2), mfac, nfac, Vec1<int>(cav.data()), idebug,
                o.ierr);
    o.lfac.assign(cav.begin(), cav.begin() + nfac);
    return o;
  }
  std::array<double, 3> centroid(int f, double lift) {
    std::array<double, 3> g{0, 0, 0};
    for (int k = 1; k <= 3; ++k)
      for (int c = 0; c < 3; ++c) g[std::size_t(c)] += db.xyz()(c + 1, db.tris()(k, f)) / 3;
    const double* n = db.nrm().col(f);
    for (int c = 0; c < 3; ++c) g[std::size_t(c)] += lift * n[c];
    return g;
  }
};

constexpr double kUp[3] = {0, 0, 1};

// The grid of nx x ny unit cells in the plane z = 0, two triangles a cell, facing +z.
void grid(int nx, int ny, std::vector<std::array<double, 3>>& pts, std::vector<std::array<int, 4>>& tris) {
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) pts.push_back({double(i), double(j), 0.0});
  auto id = [&](int i, int j) { return 1 + i + (nx + 1) * j; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), 1});
      tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1), 1});
    }
}

// The triangle of the grid holding the three vertices, 0 when none.
int tri_of(fixtures::SurfDB& db, int a, int b, int c) {
  for (int f = 1; f <= db.nf; ++f) {
    std::set<int> v{db.tris()(1, f), db.tris()(2, f), db.tris()(3, f)};
    if (v == std::set<int>{a, b, c}) return f;
  }
  return 0;
}

// Every listed triangle once, each after the first ones joined to an earlier one across an edge.
void expect_grown_cavity(fixtures::SurfDB& db, const std::vector<int>& l, std::size_t nseed, const char* what) {
  std::set<int> seen(l.begin(), l.end());
  EXPECT_EQ(seen.size(), l.size()) << what;
  for (std::size_t j = nseed; j < l.size(); ++j) {
    bool joined = false;
    for (std::size_t i = 0; i < j && !joined; ++i)
      for (int k = 1; k <= 3; ++k) joined = joined || db.neigh()(k, l[i]) == l[j];
    EXPECT_TRUE(joined) << what << ": triangle " << l[j];
  }
}

}  // namespace

TEST(LineCav, FanTrianglesDecideTheGrowthOfAFlatPatch) {
  // 4 x 4 cells; the seed is a triangle of an inner cell, N above its centroid.
  struct Case {
    const char* what;
    double lift, tol;
    int mfac;
    int want;         // result code
    bool grows;       // the cavity grew
  };
  const Case cases[] = {
      {"flat cavity: unchanged", 0.0, 0.8, 1000, 0, false},
      {"fan triangles worse but within the bound: unchanged", 0.05, 0.8, 1000, 0, false},
      {"fan triangles below the bound: growth", 0.05, 0.999, 1000, 0, true},
      {"growth that reaches the open border", 2.0, 0.999, 1000, 2, true},
      {"growth beyond the list capacity", 2.0, 0.999, 2, 1, true},
  };
  for (const auto& c : cases) {
    Fix x;
    std::vector<std::array<double, 3>> pts;
    std::vector<std::array<int, 4>> tris;
    grid(4, 4, pts, tris);
    x.build(pts, tris, kUp, false);
    const int f = tri_of(x.db, 7, 8, 13);  // cells (1,1)
    ASSERT_GT(f, 0);
    x.add_new(x.centroid(f, c.lift), 2, 1, kUp, 0);
    const auto o = x.run({f}, c.tol, c.mfac);
    EXPECT_EQ(o.ierr, c.want) << c.what;
    EXPECT_EQ(o.lfac.size() > 1, c.grows) << c.what;
    EXPECT_LE(int(o.lfac.size()), c.mfac) << c.what;
    expect_grown_cavity(x.db, o.lfac, 1, c.what);
    for (int g : o.lfac) EXPECT_EQ(x.fstamp[std::size_t(g - 1)], x.counter.value) << c.what;
  }
}

TEST(LineCav, LineEdgesOfTheCallerMakeNoFanTriangle) {
  // N splits the open edge (1, 2) of the border triangle (1, 2, 7) of a 4 x 4 grid: the ends and N
  // are line points; the fan triangle on (1, 2) would be flat.
  struct Case {
    const char* what;
    std::vector<int> lines;
    int want;
  };
  const Case cases[] = {{"the split edge is a line edge", {2, 1}, 0}, {"no line edge given", {}, 2}};
  for (const auto& c : cases) {
    Fix x;
    std::vector<std::array<double, 3>> pts;
    std::vector<std::array<int, 4>> tris;
    grid(4, 4, pts, tris);
    x.build(pts, tris, kUp, false);
    for (int v : {1, 2}) {
      const int ib = x.db.lpb()[v];
      x.db.bci()(4, ib) = 1;
      x.db.bci()(2, ib) = v;
    }
    x.add_new({0.5, 0.0, 0.0}, 1, 1, kUp, 1);
    const int f = tri_of(x.db, 1, 2, 7);
    ASSERT_GT(f, 0);
    const auto o = x.run({f}, 0.8, 1000, c.lines);
    EXPECT_EQ(o.ierr, c.want) << c.what;
    if (c.want == 0) {
      EXPECT_EQ(o.lfac, std::vector<int>{f}) << c.what;
    }
  }
}

TEST(LineCav, GrowthStopsAtARidgeOfTheCube) {
  Fix x;
  fixtures::cube_surface(x.db, 2);
  std::vector<std::array<double, 3>> pts;
  for (int v = 1; v <= x.db.np; ++v) pts.push_back({x.db.xyz()(1, v), x.db.xyz()(2, v), x.db.xyz()(3, v)});
  std::vector<std::array<int, 4>> tris;
  for (int f = 1; f <= x.db.nf; ++f)
    tris.push_back({x.db.tris()(1, f), x.db.tris()(2, f), x.db.tris()(3, f), x.db.refs()[f]});
  x.build(pts, tris, kUp, true);
  // A triangle of the side z = 0 with an edge on the side's border (two non-surface points).
  int f = 0;
  for (int t = 1; t <= x.db.nf && f == 0; ++t) {
    if (x.db.refs()[t] != 5) continue;
    int border = 0;
    for (int k = 1; k <= 3; ++k) border += x.db.type_of_vertex(x.db.tris()(k, t)) != 2;
    if (border >= 2) f = t;
  }
  ASSERT_GT(f, 0);
  const double down[3] = {0, 0, -1};
  x.add_new(x.centroid(f, 1.0), 2, 5, down, 0);
  const auto o = x.run({f}, 0.999);
  EXPECT_EQ(o.ierr, 3);
  for (int g : o.lfac) EXPECT_EQ(x.db.refs()[g], 5) << "the growth crossed a ridge";
  expect_grown_cavity(x.db, o.lfac, 1, "ridge");
}

TEST(LineCav, LongGrowthStopsAfterTwentyOneSweeps) {
  // A strip of 40 cells whose border edges are all line edges: each sweep adds the next triangle.
  Fix x;
  std::vector<std::array<double, 3>> pts;
  std::vector<std::array<int, 4>> tris;
  grid(40, 1, pts, tris);
  x.build(pts, tris, kUp, false);
  std::vector<int> lines;
  for (int f = 1; f <= x.db.nf; ++f)
    for (int k = 1; k <= 3; ++k)
      if (x.db.neigh()(k, f) == 0) {
        const int a = x.db.tris()(k % 3 + 1, f), c = x.db.tris()((k + 1) % 3 + 1, f);
        lines.insert(lines.end(), {a, c});
      }
  for (int v = 1; v <= x.db.np; ++v) {
    const int ib = x.db.lpb()[v];
    x.db.bci()(4, ib) = 1;
    x.db.bci()(2, ib) = v;
  }
  const int f = tri_of(x.db, 1, 43, 42);
  ASSERT_GT(f, 0);
  x.add_new({0.3, 0.6, 100.0}, 2, 1, kUp, 0);
  const auto o = x.run({f}, 0.99, 1000, lines);
  EXPECT_EQ(o.ierr, 5);
  EXPECT_EQ(o.lfac.size(), std::size_t(1 + kLineCavSweeps));
  expect_grown_cavity(x.db, o.lfac, 1, "strip");
}

TEST(LineCav, LostSurfaceNormalIsReportedAfterTheSweeps) {
  // Vertex 13 of the seed (7, 8, 13) is a line point without a background vertex: its normal is
  // never found, while the last fan triangle (7, 8, N) finds all of its normals.
  Fix x;
  std::vector<std::array<double, 3>> pts;
  std::vector<std::array<int, 4>> tris;
  grid(4, 4, pts, tris);
  x.build(pts, tris, kUp, false);
  x.db.bci()(4, x.db.lpb()[13]) = 1;
  x.db.bci()(2, x.db.lpb()[13]) = 0;
  int f = tri_of(x.db, 7, 8, 13);
  ASSERT_GT(f, 0);
  // Put 13 last so that the last fan edge (1, 2) misses it.
  while (x.db.tris()(3, f) != 13) {
    int* v = x.db.tris().col(f);
    const int t = v[0];
    v[0] = v[1];
    v[1] = v[2];
    v[2] = t;
  }
  std::vector<int> open, multi;
  link_surface_edges(x.db.np, x.db.nf, x.db.tris(), x.db.neigh(), open, multi);
  x.add_new(x.centroid(f, 0.0), 2, 1, kUp, 0);
  testing::internal::CaptureStdout();
  const auto o = x.run({f}, 0.0, 1000, {}, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.ierr, 1);
  EXPECT_EQ(o.lfac, std::vector<int>{f});
  EXPECT_NE(out.find(" --- face "), std::string::npos);
  EXPECT_NE(out.find(" dot0,dot,restart = "), std::string::npos);
}
