#include "kernel/legacy/am_blpoint.hpp"
#include "kernel/legacy/am_blswap2mov.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

using capture::captured;
using capture::has;

// Options at the verbosity of the debug meshes (3).
std::vector<int> debug_verbosity() {
  std::vector<int> iopt(501, 0);
  at(iopt.data(), Iopt::verbosity) = 3;
  return iopt;
}

// A structured cube with its germs, walk stamps and the view of the walk. `jitter` moves the inner
// vertices at random by up to that fraction of a cell (every tetrahedron stays positive).
struct WalkBox {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> base, lpoin, stamp;
  StampCounter counter;
  WalkRandom rng{7};
  LayerWalk w;

  explicit WalkBox(int n, double jitter = 0.0) : c(cavfix::make_cube(n, 0, 0, 0)) {
    if (jitter > 0.0) {
      std::mt19937 gen(11);
      std::uniform_real_distribution<double> u(-jitter, jitter);
      for (int k = 1; k < n; ++k)
        for (int j = 1; j < n; ++j)
          for (int i = 1; i < n; ++i)
            for (int q = 0; q < 3; ++q) c->coord[std::size_t(c->vid(i, j, k) - 1) * 3 + q] += u(gen);
    }
    base.assign(std::size_t(c->np) + 1, 0);
    lpoin.assign(std::size_t(c->np) + 1, 0);
    stamp.assign(std::size_t(c->ne) + 1, 0);
    for (int v = 1; v <= c->np; ++v) lpoin[std::size_t(v)] = v;
    setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data() + 1));
    w.mesh.npoin = c->np;
    w.mesh.nelem = c->ne;
    w.mesh.nface = c->nf;
    w.mesh.coord = Cols<const double>(c->coord.data(), 3);
    w.mesh.intmat = Cols<const int>(c->intmat.data(), 4);
    w.mesh.esuel = Cols<const int>(c->esuel.data(), 4);
    w.mesh.bface = Cols<const int>(c->bface.data(), 4);
    w.mesh.fsufa = Cols<const int>(c->fsufa.data(), 4);
    w.base = Vec1<const int>(base.data() + 1);
    w.lpoin = Vec1<const int>(lpoin.data() + 1);
    w.stamp = Vec1<int>(stamp.data() + 1);
    w.counter = &counter;
    w.rng = &rng;
  }
  const double* x(int v) const { return &c->coord[std::size_t(v - 1) * 3]; }
  int vert(int k, int e) const { return c->intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
  double det(int e) const {
    const double* a = x(vert(1, e));
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = x(vert(s + 2, e))[q] - a[q];
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  }
  bool holds(int e, const double* p) const {
    double bw[4];
    int nneg = 0, neg[4];
    isintet2loc_(w.mesh.coord, p, w.mesh.intmat, e, bw, nneg, neg);
    return nneg == 0;
  }
  std::array<double, 3> centroid(int e) const {
    std::array<double, 3> g{0, 0, 0};
    for (int k = 1; k <= 4; ++k)
      for (int q = 0; q < 3; ++q) g[std::size_t(q)] += 0.25 * x(vert(k, e))[q];
    return g;
  }
  int marked() const { return int(std::count_if(stamp.begin() + 1, stamp.end(), [](int s) { return s != 0; })); }
};

TEST(BlPoint, Walks) {
  WalkBox b(4);
  const int ip = b.c->vid(2, 2, 2);
  const int germ = b.base[std::size_t(ip)];
  double bary[4];
  int ielem = -5, ierr = -5, npath = -5;
  std::vector<int> path(8, -7);

  // inside the germ tetrahedron: found at once, nothing marked
  {
    const auto g = b.centroid(germ);
    am_locate2_(b.w, g.data(), ip, ielem, bary, 8, npath, Vec1<int>(path.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(ielem, germ);
    EXPECT_EQ(npath, 1);
    EXPECT_EQ(path[0], germ);
    EXPECT_EQ(b.marked(), 0);
  }
  // on the face shared with a neighbour: found, one value zero, none negative
  for (int k = 1; k <= 4; ++k) {
    const int nb = b.c->esuel[std::size_t(germ - 1) * 4 + std::size_t(k - 1)];
    if (nb <= 0) continue;
    std::array<double, 3> f{0, 0, 0};
    for (int j = 1; j <= 4; ++j)
      if (j != k)
        for (int q = 0; q < 3; ++q) f[std::size_t(q)] += b.x(b.vert(j, germ))[q] / 3.0;
    am_locate_(b.w, f.data(), ip, ielem, bary, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(ielem == germ || ielem == nb);
    EXPECT_TRUE(b.holds(ielem, f.data()));
  }
  // outside: the last tetrahedron reached, on the boundary
  {
    const double out[3] = {-1.0, 1.3, 2.1};
    am_locate_(b.w, out, ip, ielem, bary, ierr);
    EXPECT_EQ(ierr, 1);
    ASSERT_GE(ielem, 1);
    ASSERT_LE(ielem, b.c->ne);
    bool on_boundary = false;
    for (int k = 0; k < 4; ++k) on_boundary |= b.c->esuel[std::size_t(ielem - 1) * 4 + std::size_t(k)] <= 0;
    EXPECT_TRUE(on_boundary);
  }
  // a path longer than its capacity: counted on, only the first entries stored
  {
    const int far = b.c->vid(0, 0, 0);
    const double tgt[3] = {3.9, 3.8, 3.7};
    std::fill(path.begin(), path.end(), -7);
    am_locate2_(b.w, tgt, far, ielem, bary, 2, npath, Vec1<int>(path.data()), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(npath, 2);
    EXPECT_EQ(path[0], b.base[std::size_t(far)]);
    EXPECT_GT(path[1], 0);
    EXPECT_EQ(path[2], -7);
    EXPECT_TRUE(b.holds(ielem, tgt));
  }
  // the target at the point: a warning and the germ, nothing marked, npath not set
  {
    WalkBox q(2);
    const int v = q.c->vid(1, 1, 1);
    npath = -5;
    auto [out, code] = captured([&] {
      am_locate2_(q.w, q.x(v), v, ielem, bary, 8, npath, Vec1<int>(path.data()), ierr);
    });
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(has(out, "  ## WARNING: AM_LOCATE: POINT AND TARGET "));
    EXPECT_EQ(ielem, q.base[std::size_t(v)]);
    EXPECT_EQ(npath, -5);
    EXPECT_EQ(q.marked(), 0);
  }
}

TEST(BlPoint, WalkTraceFile) {
  WalkBox b(7);  // 512 points: the traced point exists
  ASSERT_GE(b.c->np, kLocateTracePoint);
  std::remove("path.meshb");
  const double tgt[3] = {0.2, 0.3, 0.1};
  double bary[4];
  int ielem = 0, ierr = 0;
  auto [out, code] = captured([&] { am_locate_(b.w, tgt, kLocateTracePoint, ielem, bary, ierr); });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(has(out, " %% path.meshb CREATED "));
  std::FILE* f = std::fopen("path.meshb", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// On random targets of a box with moved inner vertices, the layer walk and the localisation walk
// end in the same tetrahedron or in two that both hold the target.
TEST(BlPoint, WalksAgreeWithSearch) {
  WalkBox b(6, 0.15);
  for (int e = 1; e <= b.c->ne; ++e) ASSERT_GT(b.det(e), 0.0) << e;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(0.01, 5.99);
  std::uniform_int_distribution<int> pick(1, b.c->np);
  std::vector<int> path(64);
  long long len_locate = 0, len_search = 0;
  for (int t = 0; t < 1000; ++t) {
    const double p[3] = {u(gen), u(gen), u(gen)};
    const int ip = pick(gen);
    double bary[4], w2[4];
    int e1 = 0, ierr1 = 0, npath = 0;
    am_locate2_(b.w, p, ip, e1, bary, 64, npath, Vec1<int>(path.data()), ierr1);
    ASSERT_EQ(ierr1, 0) << t;
    len_locate += npath;
    int e2 = 0, iface = 0, ierr2 = 0;
    am_search0_(1, p, b.base[std::size_t(ip)], b.w.mesh, b.w.stamp, b.counter, b.rng, e2, w2, iface, ierr2);
    ASSERT_EQ(ierr2, 0) << t;
    const int st = b.counter.value;
    len_search += 1 + std::count(b.stamp.begin() + 1, b.stamp.end(), st);
    EXPECT_TRUE(e1 == e2 || (b.holds(e1, p) && b.holds(e2, p))) << t;
  }
  std::printf("  mean path: am_locate_ %.2f  am_search0_ %.2f\n", double(len_locate) / 1000.0,
              double(len_search) / 1000.0);
}

TEST(BlPoint, BadInput) {
  WalkBox b(2);
  const int ip = b.c->vid(1, 1, 1);
  double bary[4] = {9, 9, 9, 9};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double p[3];
    int ip;
    int lpoin;  // 0: unchanged
    int germ;   // 0: unchanged
    const char* line;
  };
  const Case cases[] = {
      {"nan target", {nan, 0.5, 0.5}, ip, 0, 0, nullptr},
      {"infinite target", {0.5, inf, 0.5}, ip, 0, 0, nullptr},
      {"point out of range", {0.5, 0.5, 0.5}, b.c->np + 1, 0, 0, nullptr},
      {"replaced point", {0.5, 0.5, 0.5}, ip, 1, 0, "  ## ERROR: AM_LOCATE: WRONG INITIAL POINT "},
      {"germ out of range", {0.5, 0.5, 0.5}, ip, 0, b.c->ne + 3, nullptr},
  };
  for (const Case& k : cases) {
    WalkBox q(2);
    if (k.lpoin != 0) q.lpoin[std::size_t(ip)] = k.lpoin;
    if (k.germ != 0) q.base[std::size_t(ip)] = k.germ;
    int ielem = -5, ierr = -5, npath = -5;
    std::vector<int> path(4, -7);
    const int before = q.counter.value;
    auto [out, code] = captured([&] {
      am_locate2_(q.w, k.p, k.ip, ielem, bary, 4, npath, Vec1<int>(path.data()), ierr);
    });
    EXPECT_EQ(code, -1) << k.name;
    EXPECT_EQ(ierr, 1) << k.name;
    EXPECT_EQ(ielem, -5) << k.name;
    EXPECT_EQ(npath, -5) << k.name;
    EXPECT_EQ(path[0], -7) << k.name;
    EXPECT_EQ(q.counter.value, before) << k.name;
    EXPECT_EQ(q.marked(), 0) << k.name;
    if (k.line != nullptr) {
      EXPECT_TRUE(has(out, k.line)) << k.name;
    }
  }
  // a deleted germ is refused too
  {
    WalkBox q(2);
    const int g = q.base[std::size_t(ip)];
    q.c->intmat[std::size_t(g - 1) * 4] = 0;
    int ielem = -5, ierr = -5;
    const double p[3] = {0.2, 0.2, 0.2};
    am_locate_(q.w, p, ip, ielem, bary, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(ielem, -5);
  }
}

// The surface arrays of a cube for the edge lists, every reference a wall unless told otherwise.
struct EdgeBox {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> mark, vst, fst, fbase, lpoin;
  StampCounter counter;
  BlSurfEdges s;
  explicit EdgeBox(int n) : c(cavfix::make_cube(n, 0, 0, 0)) {
    mark.assign(8, 1);
    vst.assign(std::size_t(c->np) + 1, 0);
    fst.assign(std::size_t(c->nf) + 1, 0);
    fbase.assign(std::size_t(c->np) + 1, 0);
    lpoin.assign(std::size_t(c->np) + 1, 0);
    for (int v = 1; v <= c->np; ++v) lpoin[std::size_t(v)] = v;
    setbasefr_(c->np, c->nf, Cols<const int>(c->bface.data(), 4), Vec1<int>(fbase.data() + 1));
    s.bface = Cols<const int>(c->bface.data(), 4);
    s.fsufa = Cols<const int>(c->fsufa.data(), 4);
    s.lfasu = Vec1<const int>(c->lfasu.data());
    s.srfmark = Vec1<const int>(mark.data() + 1);
    s.vstamp = Vec1<int>(vst.data() + 1);
    s.fstamp = Vec1<int>(fst.data() + 1);
    s.counter = &counter;
  }
  int tri(int k, int f) const { return c->bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
  // The edges of the triangles of marker 1, each once, smaller end first.
  std::set<std::pair<int, int>> wall_edges() const {
    std::set<std::pair<int, int>> e;
    for (int f = 1; f <= c->nf; ++f) {
      if (mark[std::size_t(c->lfasu[std::size_t(f - 1)])] != 1) continue;
      for (int k = 1; k <= 3; ++k) {
        const int a = tri(k, f), b = tri(k % 3 + 1, f);
        e.insert({std::min(a, b), std::max(a, b)});
      }
    }
    return e;
  }
};

TEST(BlPoint, SurfaceEdges) {
  // the whole boundary: each wall edge once from its smaller end; a replaced point gives none but is
  // still reached from smaller ones
  {
    EdgeBox b(2);
    b.mark[2] = 0;  // the side x = 2 is no wall
    std::vector<int> edges(2 * 400, 0);
    int nedge = 0, ierr = 0;
    getedgfrbl_(b.s, b.c->nbp, Cols<const int>(b.c->bconi.data(), 6), Vec1<const int>(b.lpoin.data() + 1),
                Vec1<const int>(b.fbase.data() + 1), 400, nedge, Cols<int>(edges.data(), 2), ierr);
    EXPECT_EQ(ierr, 0);
    std::set<std::pair<int, int>> got;
    for (int e = 0; e < nedge; ++e) {
      const int a = edges[std::size_t(2 * e)], c = edges[std::size_t(2 * e + 1)];
      EXPECT_LT(a, c);
      EXPECT_TRUE(got.insert({a, c}).second) << a << " " << c;
    }
    EXPECT_EQ(got, b.wall_edges());

    const int r = b.c->vid(0, 1, 1);  // a face point of x = 0 with smaller and larger neighbours
    b.lpoin[std::size_t(r)] = 1;
    getedgfrbl_(b.s, b.c->nbp, Cols<const int>(b.c->bconi.data(), 6), Vec1<const int>(b.lpoin.data() + 1),
                Vec1<const int>(b.fbase.data() + 1), 400, nedge, Cols<int>(edges.data(), 2), ierr);
    std::set<std::pair<int, int>> want;
    for (auto e : b.wall_edges())
      if (e.first != r) want.insert(e);
    got.clear();
    for (int e = 0; e < nedge; ++e) got.insert({edges[std::size_t(2 * e)], edges[std::size_t(2 * e + 1)]});
    EXPECT_EQ(got, want);
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [&](auto e) { return e.second == r; }));

    // a short result list: a warning, medge + 1 and the first medge edges
    auto [out, code] = captured([&] {
      getedgfrbl_(b.s, b.c->nbp, Cols<const int>(b.c->bconi.data(), 6), Vec1<const int>(b.lpoin.data() + 1),
                  Vec1<const int>(b.fbase.data() + 1), 5, nedge, Cols<int>(edges.data(), 2), ierr);
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(nedge, 6);
    EXPECT_TRUE(has(out, "  ## WARNING: GETEDGFRBL:INCREASE MEDGE "));
  }
  // one point: wall edges and the others split its ball; the list fits mbedg - 1 edges, one more
  // stops the run
  {
    EdgeBox b(2);
    const int ip = b.c->vid(0, 0, 1);  // on the line between x = 0 and y = 0
    b.mark[1] = 0;                     // x = 0 no wall, y = 0 a wall
    std::vector<int> fsup(64), ipos(64), far(64), tri(64);
    int nfsup = 0, nedge = 0, nedge2 = 0, ierr = 0;
    edgefrbl_(b.s, ip, b.fbase[std::size_t(ip)], 64, nfsup, Vec1<int>(fsup.data()), Vec1<int>(ipos.data()), nedge, 64,
              nedge2, Vec1<int>(far.data()), Vec1<int>(tri.data()), ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(nedge, nedge2);
    std::set<int> wall(far.begin(), far.begin() + nedge);
    EXPECT_EQ(int(wall.size()), nedge);
    for (int e = 0; e < nedge; ++e) EXPECT_EQ(b.c->lfasu[std::size_t(tri[std::size_t(e)] - 1)], 3);
    int nno = 0;
    edgefrnobl_(b.s, ip, b.fbase[std::size_t(ip)], 64, nfsup, Vec1<int>(fsup.data()), Vec1<int>(ipos.data()), nno, 64,
                nedge2, Vec1<int>(far.data()), Vec1<int>(tri.data()), ierr);
    for (int e = 0; e < nno; ++e) EXPECT_EQ(b.c->lfasu[std::size_t(tri[std::size_t(e)] - 1)], 1);
    EXPECT_GT(nno, 0);

    const int n = nedge;
    auto run = [&](int mbedg) {
      return captured([&] {
        edgefrbl_(b.s, ip, b.fbase[std::size_t(ip)], 64, nfsup, Vec1<int>(fsup.data()), Vec1<int>(ipos.data()),
                  nedge, mbedg, nedge2, Vec1<int>(far.data()), Vec1<int>(tri.data()), ierr);
      });
    };
    EXPECT_EQ(run(n + 1).second, -1);
    EXPECT_EQ(nedge, n);
    auto [out, code] = run(n);
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(out, "  ## ERROR: EDGEFRBL: INCREASE MBEDG"));
  }
}

// A cube of side 3 for the selection: the bottom z = 0 is the wall (reference 5), the layer normal
// of every vertex is +z unless changed, the height value of a vertex is `scale` times its z.
struct SelBox {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> mark, base, pst, tst, fst, colour, link, tetint, tetmark, fbase, attr;
  std::vector<double> normal, height, layerh;
  StampCounter counter;
  std::vector<int> debug_iopt = debug_verbosity();  // the debug meshes these tests read
  BlSelect s;
  explicit SelBox(double scale, int n = 3) : c(cavfix::make_cube(n, 0, 0, 0)) {
    const std::size_t np = std::size_t(c->np) + 1, ne = std::size_t(c->ne) + 1;
    mark.assign(8, 0);
    mark[5] = 1;
    for (auto* v : {&base, &pst, &colour, &link, &fbase, &attr}) v->assign(np, 0);
    for (auto* v : {&tst, &tetint, &tetmark}) v->assign(ne, 0);
    std::fill(colour.begin(), colour.end(), 1);
    std::fill(tetint.begin(), tetint.end(), 5);
    fst.assign(std::size_t(c->nf) + 1, 0);
    normal.assign(3 * np, 0.0);
    height.assign(np, 0.0);
    for (int v = 1; v <= c->np; ++v) {
      normal[std::size_t(3 * (v - 1) + 2)] = 1.0;
      height[std::size_t(v)] = scale * c->coord[std::size_t(3 * (v - 1) + 2)];
    }
    layerh = {0.0, 2.0, 1.0};  // layer 1 at 2, layer 2 at 1
    setbasefr_(c->np, c->nf, Cols<const int>(c->bface.data(), 4), Vec1<int>(fbase.data() + 1));
    s.npoin = c->np, s.nelem = c->ne, s.nface = c->nf;
    s.coord = Cols<const double>(c->coord.data(), 3);
    s.intmat = Cols<const int>(c->intmat.data(), 4);
    s.esuel = Cols<const int>(c->esuel.data(), 4);
    s.bface = Cols<const int>(c->bface.data(), 4);
    s.fsufa = Cols<const int>(c->fsufa.data(), 4);
    s.bconi = Cols<const int>(c->bconi.data(), 6);
    s.lfasu = Vec1<const int>(c->lfasu.data());
    s.lpoib = Vec1<const int>(c->lpoib.data());
    s.srfmark = Vec1<const int>(mark.data() + 1);
    s.base = Vec1<int>(base.data() + 1);
    s.pstamp = Vec1<int>(pst.data() + 1);
    s.tstamp = Vec1<int>(tst.data() + 1);
    s.fstamp = Vec1<int>(fst.data() + 1);
    s.counter = &counter;
    s.iopt = debug_iopt.data();
    s.normal = Cols<double>(normal.data(), 3);
    s.height = Vec1<double>(height.data() + 1);
    s.colour = Vec1<int>(colour.data() + 1);
    s.link = Vec1<int>(link.data() + 1);
    s.tetint = Vec1<int>(tetint.data() + 1);
    s.tetmark = Vec1<int>(tetmark.data() + 1);
    s.layerh = Vec1<const double>(layerh.data() + 1);
  }
  double z(int v) const { return c->coord[std::size_t(3 * (v - 1) + 2)]; }
  void set_normal(int v, double x, double y, double zz) {
    const double l = std::sqrt(x * x + y * y + zz * zz);
    normal[std::size_t(3 * (v - 1))] = x / l, normal[std::size_t(3 * (v - 1) + 1)] = y / l,
                              normal[std::size_t(3 * (v - 1) + 2)] = zz / l;
  }
  // Runs the pass on the front `pts` at layer 2 (height 1); returns its output.
  std::string run(const std::vector<int>& pts, BlSelectCounts& counts, int ierr = 0) {
    return captured([&] {
             blpoint_(s, 2, 2, 0, 0, 1, int(pts.size()), Vec1<const int>(pts.data()), counts, ierr);
           }).first;
  }
};

TEST(BlPoint, Selection) {
  // one table: the height value of the far end decides
  struct Case {
    const char* name;
    double scale;  // height value = scale * z
    int linked, removed, inserted, moved;
  };
  const Case cases[] = {
      {"at the layer height", 1.0, 1, 0, 0, 0},
      {"within 1 %", 1.009, 1, 0, 0, 0},
      {"low far end", 0.39, 0, 1, 0, 0},
      {"long edge", 1.2, 0, 0, 1, 0},
      {"to be moved", 1.1, 1, 0, 0, 1},
  };
  for (const Case& k : cases) {
    SelBox b(k.scale);
    const int ip = b.c->vid(1, 1, 0), up = b.c->vid(1, 1, 1);
    const auto coord0 = b.c->coord;
    BlSelectCounts n;
    std::remove("edgbl.meshb");
    const std::string out = b.run({ip}, n);
    // the front read back: the tip of ip's normal at the layer height, the wall, the segment to
    // the end of ip's link chain and ip required when linked
    {
      const int np = b.c->np;
      const auto vx = readers::read_kwd("edgbl.meshb", GmfVertices);
      ASSERT_EQ(vx.count, np + 1) << k.name;
      for (int q = 0; q < 3; ++q)
        EXPECT_NEAR(vx.reals.back()[std::size_t(q)],
                    coord0[std::size_t(3 * (ip - 1) + q)] + b.layerh[2] * b.normal[std::size_t(3 * (ip - 1) + q)],
                    1e-12)
            << k.name;
      const auto tr = readers::read_kwd("edgbl.meshb", GmfTriangles);
      EXPECT_EQ(tr.count, b.c->nf) << k.name;
      const auto ed = readers::read_kwd("edgbl.meshb", GmfEdges);
      const auto rq = readers::read_kwd("edgbl.meshb", GmfRequiredVertices);
      ASSERT_EQ(ed.count, k.linked) << k.name;
      ASSERT_EQ(rq.count, k.linked) << k.name;
      if (k.linked > 0) {
        EXPECT_EQ(ed.ints[0][0], ip) << k.name;
        EXPECT_EQ(ed.ints[0][1], up) << k.name;
        EXPECT_EQ(rq.ints[0][0], ip) << k.name;
      }
    }
    EXPECT_TRUE(has(out, " ** entering blpoint ")) << k.name;
    EXPECT_EQ(n.removed, k.removed) << k.name;
    EXPECT_EQ(n.inserted, k.inserted) << k.name;
    EXPECT_EQ(n.moved, k.moved) << k.name;
    EXPECT_EQ(b.link[std::size_t(ip)], k.linked ? up : 0) << k.name;
    EXPECT_EQ(b.c->coord, coord0) << k.name;  // no vertex is created or moved
    EXPECT_EQ(b.link[std::size_t(b.c->np)], 0) << k.name;
    const int nmarked = int(std::count(b.tetmark.begin(), b.tetmark.end(), 1));
    EXPECT_EQ(nmarked > 0, k.removed + k.inserted > 0) << k.name;
    if (k.inserted > 0) {
      for (std::size_t e = 1; e < b.tetmark.size(); ++e)
        if (b.tetmark[e] == 1) {
          EXPECT_EQ(b.tetint[e], 0) << k.name;
        }
      EXPECT_EQ(b.colour[std::size_t(up)], 0) << k.name;
      EXPECT_EQ(b.colour[std::size_t(b.c->np)], 1) << k.name;  // the last vertex is not touched
    }
    if (k.moved > 0) {
      EXPECT_DOUBLE_EQ(b.height[std::size_t(up)], b.layerh[2]) << k.name;
    }
    if (k.linked > 0 && k.moved == 0) {
      EXPECT_EQ(b.colour[std::size_t(up)], 0) << k.name;
      EXPECT_EQ(n.selected, 1) << k.name;
    }
    EXPECT_EQ(n.orphans, k.linked ? 0 : 1) << k.name;
  }
  // a wall point takes volume edges only: with a normal almost along the wall its image leaves it
  {
    SelBox b(1.1);
    const int ip = b.c->vid(1, 1, 0);
    b.set_normal(ip, 1.0, 0.0, 0.05);
    BlSelectCounts n;
    b.run({ip}, n);
    const int v = b.link[std::size_t(ip)];
    ASSERT_GT(v, 0);
    EXPECT_GT(b.z(v), 0.5);
  }
  // a point on the line between the wall and the side x = 0 (no wall) takes boundary edges, and an
  // edge along the line takes the line correction
  {
    SelBox b(1.1);
    const int ip = b.c->vid(0, 1, 0), along = b.c->vid(0, 2, 0);
    for (int v = 1; v <= b.c->np; ++v) b.height[std::size_t(v)] = 1.1 * (b.c->coord[std::size_t(3 * (v - 1) + 1)] - 1.0);
    b.set_normal(ip, 0.0, 1.0, 0.1);
    BlSelectCounts n;
    const std::string out = b.run({ip}, n);
    EXPECT_TRUE(has(out, " #### blsetpopt => Line correction ")) << out;
    EXPECT_EQ(b.link[std::size_t(ip)], along);
  }
  // a non-zero error at entry: only the entry line
  {
    SelBox b(1.0);
    const int ip = b.c->vid(1, 1, 0);
    BlSelectCounts n;
    const std::string out = b.run({ip}, n, 1);
    EXPECT_TRUE(has(out, " ** entering blpoint "));
    EXPECT_FALSE(has(out, "LAYER"));
    EXPECT_EQ(b.link[std::size_t(ip)], 0);
  }
}

TEST(BlPoint, OptimalPosition) {
  SelBox b(1.0);
  b.mark[1] = 1;  // x = 0 a wall too
  double opt[3], opt2[3];
  // a surface point: both forms project on the plane of the germ triangle of the candidate
  {
    const int ip = b.c->vid(0, 1, 1), v = b.c->vid(0, 2, 1);
    b.set_normal(ip, 0.6, 0.8, 0.0);
    BlCandidate best{3, 9, 0.5, 0.0, 4}, second, best2 = best, second2;
    double d1 = 0.0, d2 = 0.0;
    const double dir[3] = {0.0, 1.0, 0.0};
    captured([&] {
      blsetopt_(b.s, Vec1<const int>(b.fbase.data() + 1), Vec1<const int>(b.attr.data() + 1), ip, 7, v, d1, 0.2, dir,
                best, second, opt, 2);
    });
    blsetoptold_(b.s, Vec1<const int>(b.fbase.data() + 1), Vec1<const int>(b.attr.data() + 1), ip, 7, v, d2, 0.2,
                 best2, second2, opt2, 2);
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(opt[q], opt2[q], 1e-14);
    EXPECT_NEAR(opt[0], 0.0, 1e-14);  // on the plane x = 0
    EXPECT_NEAR(opt[1], 1.8, 1e-14);
    EXPECT_NEAR(std::fabs(d1), 0.6, 1e-14);  // the offset along the triangle's normal
    EXPECT_EQ(second.vert, 9);  // the previous best moved down
    EXPECT_EQ(best.vert, v);
    EXPECT_EQ(best.edge, 7);
  }
  // a line: along the direction; the older form stays at the point
  {
    const int ip = b.c->vid(0, 1, 0), v = b.c->vid(0, 2, 0);
    BlCandidate best, second;
    double d = 0.0;
    const double dir[3] = {0.0, 1.0, 0.0};
    const std::string out = captured([&] {
      blsetopt_(b.s, Vec1<const int>(b.fbase.data() + 1), Vec1<const int>(b.attr.data() + 1), ip, 1, v, d, 0.0, dir,
                best, second, opt, 2);
    }).first;
    EXPECT_TRUE(has(out, " #### blsetpopt => Line correction "));
    EXPECT_NEAR(opt[1], 2.0, 1e-14);
    blsetoptold_(b.s, Vec1<const int>(b.fbase.data() + 1), Vec1<const int>(b.attr.data() + 1), ip, 1, v, d, 0.0,
                 best, second, opt2, 2);
    EXPECT_NEAR(opt2[1], 1.0, 1e-14);
  }
}

TEST(BlPoint, OlderSelectionAndRepair) {
  // the older pass links nothing and normalises the gradients
  {
    SelBox b(1.0);
    for (int v = 1; v <= b.c->np; ++v) b.normal[std::size_t(3 * (v - 1) + 2)] = 4.0;
    const std::vector<int> front = {b.c->vid(1, 1, 0), b.c->vid(2, 1, 0)};
    BlSelectCounts n;
    int ierr = 0;
    std::remove("norbl.meshb");
    const std::string out = captured([&] {
      blpointold_(b.s, 1, 2, 0, 1, 2, Vec1<const int>(front.data()), n, ierr);
    }).first;
    EXPECT_TRUE(has(out, " Number of nul components "));
    // the normalised gradients read back: every vertex with the tip of its own at unit length,
    // joined by an edge of reference 0
    const int np = b.c->np;
    const auto vx = readers::read_kwd("norbl.meshb", GmfVertices);
    ASSERT_EQ(vx.count, 2 * np);
    const auto ed = readers::read_kwd("norbl.meshb", GmfEdges);
    ASSERT_EQ(ed.count, np);
    for (int v = 1; v <= np; ++v) {
      const auto& tip = vx.reals[std::size_t(np + v - 1)];
      EXPECT_NEAR(tip[2], b.c->coord[std::size_t(3 * (v - 1) + 2)] + 1.0, 1e-12) << v;
      EXPECT_NEAR(tip[0], b.c->coord[std::size_t(3 * (v - 1))], 1e-12) << v;
      EXPECT_EQ(ed.ints[std::size_t(v - 1)][0], v);
      EXPECT_EQ(ed.ints[std::size_t(v - 1)][1], np + v);
      EXPECT_EQ(ed.ints[std::size_t(v - 1)][2], 0);
    }
    EXPECT_TRUE(std::all_of(b.link.begin(), b.link.end(), [](int l) { return l == 0; }));
    EXPECT_EQ(n.remaining, 2);
    for (int v = 1; v <= b.c->np; ++v) EXPECT_DOUBLE_EQ(b.normal[std::size_t(3 * (v - 1) + 2)], 1.0);
  }
  // the repair merges the images of an inverted wall triangle and leaves the others
  {
    SelBox b(1.0);
    const int np = b.c->np;
    std::vector<int> map(std::size_t(np) + 1);
    std::vector<double> im(b.c->coord.begin(), b.c->coord.begin() + 3 * np);
    for (int v = 1; v <= np; ++v) map[std::size_t(v)] = v;
    for (int v = 1; v <= np; ++v) im[std::size_t(3 * (v - 1) + 2)] += 1.0;  // the wall lifted by 1
    auto run = [&] {
      return captured([&] {
        blmernoor_(b.c->nf, b.s.coord, b.s.bface, b.s.lfasu, b.s.srfmark, Cols<const double>(im.data(), 3),
                   Vec1<int>(map.data() + 1));
      }).first;
    };
    const auto map0 = map;
    run();
    EXPECT_EQ(map, map0);
    // turn the image of one wall triangle over by mirroring one of its vertices across the edge
    int f = 1;
    while (b.c->lfasu[std::size_t(f - 1)] != 5) ++f;
    const int a = b.c->bface[std::size_t(4 * (f - 1))], c2 = b.c->bface[std::size_t(4 * (f - 1) + 1)],
              c3 = b.c->bface[std::size_t(4 * (f - 1) + 2)];
    for (int q = 0; q < 2; ++q)
      im[std::size_t(3 * (a - 1) + q)] = im[std::size_t(3 * (c2 - 1) + q)] + im[std::size_t(3 * (c3 - 1) + q)] -
                                         b.c->coord[std::size_t(3 * (a - 1) + q)];
    const std::string out = run();
    EXPECT_TRUE(has(out, " face "));
    EXPECT_NE(map, map0);
    // only wall vertices change, each to the image of a wall vertex
    for (int v = 1; v <= np; ++v) {
      if (b.z(v) > 0.0) {
        EXPECT_EQ(map[std::size_t(v)], v) << v;
      }
      EXPECT_EQ(b.z(map[std::size_t(v)]), b.z(v)) << v;
    }
    EXPECT_EQ(map[std::size_t(c2)], map[std::size_t(c3)]);
  }
}

// A cube for the position steps: normals +z, the bottom (reference 5) flagged, the distance field z.
struct CoopBox {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> base, fbase, pst, tst, fst, lpoin, recidx, host, flag, edges, blrec;
  std::vector<double> normal, dist, cosmin, newc, layerh{0.0, 0.5, 1.0};
  StampCounter counter;
  std::vector<int> debug_iopt = debug_verbosity();  // the debug meshes these tests read
  WalkRandom rng{5};
  BlCoop s;
  explicit CoopBox(int n) : c(cavfix::make_cube(n, 0, 0, 0)) {
    const std::size_t np = std::size_t(c->np) + 1;
    for (auto* v : {&base, &fbase, &pst, &lpoin, &recidx}) v->assign(np, 0);
    tst.assign(std::size_t(c->ne) + 1, 0);
    fst.assign(std::size_t(c->nf) + 1, 0);
    flag.assign(8, 0);
    flag[5] = 1;
    edges.assign(2 * 2000, 0);
    normal.assign(3 * np, 0.0);
    dist.assign(np, 0.0);
    cosmin.assign(np, 0.0);
    for (int v = 1; v <= c->np; ++v) {
      lpoin[std::size_t(v)] = v;
      normal[std::size_t(3 * (v - 1) + 2)] = 1.0;
      dist[std::size_t(v)] = c->coord[std::size_t(3 * (v - 1) + 2)];
    }
    s.npoin = c->np, s.nelem = c->ne, s.nface = c->nf, s.npoib = c->nbp;
    s.coord = Cols<const double>(c->coord.data(), 3);
    s.normal = Cols<const double>(normal.data(), 3);
    s.intmat = Cols<const int>(c->intmat.data(), 4);
    s.esuel = Cols<const int>(c->esuel.data(), 4);
    s.bface = Cols<const int>(c->bface.data(), 4);
    s.fsufa = Cols<const int>(c->fsufa.data(), 4);
    s.bconi = Cols<const int>(c->bconi.data(), 6);
    s.lfasu = Vec1<const int>(c->lfasu.data());
    s.lpoib = Vec1<const int>(c->lpoib.data());
    s.lpoin = Vec1<const int>(lpoin.data() + 1);
    s.pstamp = Vec1<int>(pst.data() + 1);
    s.tstamp = Vec1<int>(tst.data() + 1);
    s.fstamp = Vec1<int>(fst.data() + 1);
    s.counter = &counter;
    s.iopt = debug_iopt.data();
    s.rng = &rng;
  }
  // The layer-point list: the given points, records of 3.
  void list(const std::vector<int>& pts) {
    blrec.assign(3 * pts.size() + 3, 0);
    for (std::size_t i = 0; i < pts.size(); ++i) blrec[3 * i] = pts[i];
    newc.assign(3 * pts.size() + 3, -99.0);
    host.assign(pts.size() + 1, -7);
  }
  void set_normal(int v, double x, double y, double z) {
    normal[std::size_t(3 * (v - 1))] = x, normal[std::size_t(3 * (v - 1) + 1)] = y,
                              normal[std::size_t(3 * (v - 1) + 2)] = z;
  }
  std::pair<std::string, int> coop(double h) {
    int ierr = 9;
    auto r = captured([&] {
      blsetcoop_(s, Vec1<int>(base.data() + 1), Vec1<int>(fbase.data() + 1), 3, int(blrec.size() / 3) - 1,
                 Cols<int>(blrec.data(), 3), Cols<double>(newc.data(), 3), Vec1<int>(host.data() + 1), h,
                 Vec1<int>(recidx.data() + 1), ierr);
    });
    if (r.second == -1) {
      EXPECT_EQ(ierr, 0);
    }
    return r;
  }
  std::pair<std::string, int> coop2(int layer) {
    int ierr = 0;
    return captured([&] {
      blsetcoop2_(s, Vec1<int>(base.data() + 1), 3, int(blrec.size() / 3) - 1, Cols<const int>(blrec.data(), 3),
                  Cols<double>(newc.data(), 3), Vec1<const double>(layerh.data() + 1), layer,
                  Vec1<const double>(dist.data() + 1), Vec1<const int>(flag.data() + 1),
                  Vec1<double>(cosmin.data() + 1), 2000, Cols<int>(edges.data(), 2), Vec1<int>(recidx.data() + 1),
                  ierr);
    });
  }
  double newz(int i) const { return newc[std::size_t(3 * (i - 1) + 2)]; }
};

// The number after `label` on its line of `out` (the first such line), -1 when absent.
double value_after(const std::string& out, const std::string& label, std::size_t from = 0) {
  const std::size_t at = out.find(label, from);
  if (at == std::string::npos) return -1.0;
  return std::stod(out.substr(at + label.size()));
}

TEST(BlPoint, Coordinates) {
  // blsetcoop_: a surface point beyond its ball gets a ball tetrahedron as host, a small height
  // none; a volume point its position and index but no host; a corner stops the run
  {
    CoopBox b(2);
    const int sp = b.c->vid(1, 1, 0), vp = b.c->vid(1, 1, 1);
    b.list({sp, vp});
    auto [out, code] = b.coop(1.5);
    EXPECT_EQ(code, -1);
    EXPECT_GT(b.host[1], 0);
    EXPECT_EQ(b.host[2], -7);
    EXPECT_TRUE(has(out, "  ## WARNING: VOLUME POINT IN BL "));
    EXPECT_EQ(b.recidx[std::size_t(sp)], 1);
    EXPECT_EQ(b.recidx[std::size_t(vp)], 2);
    EXPECT_EQ(b.blrec[1], 1);
    EXPECT_EQ(b.blrec[5], 2);
    EXPECT_DOUBLE_EQ(b.newz(2), 2.5);
    bool holds_vertex = false;
    for (int k = 0; k < 4; ++k) holds_vertex |= b.c->intmat[std::size_t(4 * (b.host[1] - 1) + k)] == sp;
    EXPECT_TRUE(holds_vertex);

    // a small height: the host is still a ball tetrahedron with the position beyond exactly one face
    b.list({sp});
    auto [out2, code2] = b.coop(0.1);
    EXPECT_EQ(code2, -1);
    ASSERT_GT(b.host[1], 0);
    {
      double w[4];
      int nneg = 0, neg[4];
      isintet2loc_(b.s.coord, b.newc.data(), b.s.intmat, b.host[1], w, nneg, neg);
      EXPECT_EQ(nneg, 1);
    }

    b.list({b.c->vid(0, 0, 0)});
    auto [out3, code3] = b.coop(0.5);
    EXPECT_EQ(code3, 13);
    EXPECT_TRUE(has(out3, " todo "));
  }
  // blsetcoop_ on a ball of one tetrahedron (0, e1, e2, e3), its first vertex a surface point: a
  // position beyond the face opposite it (one negative value) is hosted; one inside the tetrahedron
  // (no negative value) or beyond two faces (two negative values) is out of the ball, host 0
  {
    struct Case {
      const char* name;
      double n[3], h;
      int host;
    };
    const double r3 = 1.0 / std::sqrt(3.0), r6 = 1.0 / std::sqrt(6.0);
    const Case cases[] = {
        {"beyond the far face", {r3, r3, r3}, 2.0, 1},
        {"inside", {r3, r3, r3}, 0.1, 0},
        {"beyond two faces", {-r6, -r6, 2 * r6}, 0.5, 0},
    };
    for (const Case& k : cases) {
      std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, normal(12, 0.0);
      std::vector<int> intmat = {1, 2, 3, 4}, esuel = {-1, -2, -3, -4};
      std::vector<int> bface = {2, 3, 4, 1, 1, 4, 3, 1, 1, 2, 4, 1, 1, 3, 2, 1}, fsufa(16, 0), lfasu = {1, 1, 1, 1};
      std::vector<int> lpoib = {1, 2, 3, 4}, lpoin = {1, 2, 3, 4}, bconi(24, 0);
      for (int b = 0; b < 4; ++b) bconi[std::size_t(6 * b)] = b + 1, bconi[std::size_t(6 * b + 3)] = 2;
      for (int q = 0; q < 3; ++q) normal[std::size_t(q)] = k.n[q];
      std::vector<int> base(5, 0), fbase(5, 0), pst(5, 0), tst(2, 0), fst(5, 0), recidx(5, 0);
      std::vector<int> blrec = {1, 0, 0}, host = {-7};
      std::vector<double> newc(3, 0.0);
      StampCounter counter;
      BlCoop s;
      s.npoin = 4, s.nelem = 1, s.nface = 4, s.npoib = 4;
      s.coord = Cols<const double>(coord.data(), 3);
      s.normal = Cols<const double>(normal.data(), 3);
      s.intmat = Cols<const int>(intmat.data(), 4);
      s.esuel = Cols<const int>(esuel.data(), 4);
      s.bface = Cols<const int>(bface.data(), 4);
      s.fsufa = Cols<const int>(fsufa.data(), 4);
      s.bconi = Cols<const int>(bconi.data(), 6);
      s.lfasu = Vec1<const int>(lfasu.data());
      s.lpoib = Vec1<const int>(lpoib.data());
      s.lpoin = Vec1<const int>(lpoin.data());
      s.pstamp = Vec1<int>(pst.data());
      s.tstamp = Vec1<int>(tst.data());
      s.fstamp = Vec1<int>(fst.data());
      s.counter = &counter;
      int ierr = 9;
      auto [out, code] = captured([&] {
        blsetcoop_(s, Vec1<int>(base.data()), Vec1<int>(fbase.data()), 3, 1, Cols<int>(blrec.data(), 3),
                   Cols<double>(newc.data(), 3), Vec1<int>(host.data()), k.h, Vec1<int>(recidx.data()), ierr);
      });
      EXPECT_EQ(code, -1) << k.name;
      EXPECT_EQ(ierr, 0) << k.name;
      EXPECT_EQ(host[0], k.host) << k.name;
      for (int q = 0; q < 3; ++q) EXPECT_DOUBLE_EQ(newc[std::size_t(q)], k.h * k.n[q]) << k.name;
      double w[4];
      int nneg = 0, neg[4];
      isintet2loc_(s.coord, newc.data(), s.intmat, 1, w, nneg, neg);
      EXPECT_EQ(nneg == 1, k.host == 1) << k.name << " " << nneg;
      EXPECT_EQ(has(out, "  ## info: for point ") && has(out, " Bl out of ball "), k.host == 0) << k.name << "\n" << out;
    }
  }
  // blsetcoop2_: the interpolated distance decides whether a position moves
  struct Case {
    const char* name;
    double scale;  // distance field = scale * z
    double want;   // final height of the new positions
    double tol;
  };
  const Case cases[] = {
      {"exact field", 1.0, 1.0, 1e-12},
      {"within 1 %", 1.005, 1.0, 1e-12},
      {"2 % too long", 1.02, 1.0 / 1.02, 0.01 / 1.02},
  };
  for (const Case& k : cases) {
    CoopBox b(4);
    for (int v = 1; v <= b.c->np; ++v) b.dist[std::size_t(v)] *= k.scale;
    std::vector<int> pts;
    for (int j = 1; j < 4; ++j)
      for (int i = 1; i < 4; ++i) pts.push_back(b.c->vid(i, j, 0));
    b.list(pts);
    std::remove("dist.meshb");
    auto [out, code] = b.coop2(2);
    EXPECT_EQ(code, 13) << k.name;
    EXPECT_EQ(readers::read_kwd("dist.meshb", GmfTetrahedra).count, b.c->ne) << k.name;
    EXPECT_TRUE(has(out, " Number of BL-EDGES ")) << k.name;
    EXPECT_TRUE(has(out, "  BL MESH OPTIMAL GOAL-QUALITY A-PRIORI ESTIMATION ")) << k.name;
    EXPECT_EQ(value_after(out, " missing "), 0.0) << k.name;
    for (std::size_t i = 1; i <= pts.size(); ++i) EXPECT_NEAR(b.newz(int(i)), k.want, k.tol) << k.name << " " << i;
    for (std::size_t i = 1; i <= pts.size(); ++i) {
      EXPECT_DOUBLE_EQ(b.newc[3 * (i - 1)], b.c->coord[std::size_t(3 * (pts[i - 1] - 1))]) << k.name;
    }
    EXPECT_EQ(value_after(out, "  Number of bad-shaped prism(s) "), 0.0) << k.name;
    EXPECT_EQ(value_after(out, "  Number of twisted    prism(s) "), 0.0) << k.name;
  }
  // bad-shaped and twisted prisms; an empty list still runs every pass
  {
    CoopBox b(4);
    std::vector<int> pts;
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 4; ++i) pts.push_back(b.c->vid(i, j, 0));
    b.list(pts);
    const int tilt = b.c->vid(1, 3, 0);
    b.set_normal(tilt, 0.9, 0.0, 0.3);  // cosine 0.3 against the wall
    const int p = b.c->vid(2, 2, 0), q = b.c->vid(3, 2, 0);
    b.set_normal(p, 1.0, 0.0, 1.0);  // the two tops cross over
    b.set_normal(q, -1.0, 0.0, 1.0);
    auto [out, code] = b.coop2(2);
    EXPECT_EQ(code, 13);
    EXPECT_GE(value_after(out, "  Number of bad-shaped prism(s) "), 1.0);
    EXPECT_GE(value_after(out, "  Number of twisted    prism(s) "), 1.0);
    EXPECT_NEAR(b.cosmin[std::size_t(tilt)], 0.3, 1e-12);
    EXPECT_NEAR(b.cosmin[std::size_t(b.c->vid(3, 3, 0))], 1.0, 1e-12);

    CoopBox e(2);
    e.list({});
    auto [out0, code0] = e.coop2(1);
    EXPECT_EQ(code0, 13);
    std::size_t n = 0, at = 0;
    while ((at = out0.find(" Interpolation ", at)) != std::string::npos) ++n, ++at;
    EXPECT_EQ(n, std::size_t(kBlCoopPasses));
    EXPECT_TRUE(has(out0, "  Number of twisted    prism(s) "));
  }
}

}  // namespace

namespace {

// A cube for swap2mov_ with its measures, germs and marks.
struct SwapBox {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> base, fbase, smark, ball, pos, vflag;
  StampCounter counter;
  Swap2MovMesh m;
  explicit SwapBox(int n) : c(cavfix::make_cube(n, 2, 400, 0)) {
    base.assign(std::size_t(c->mpoin) + 1, 0);
    fbase.assign(std::size_t(c->mpoin) + 1, 0);
    vflag.assign(std::size_t(c->mpoin) + 1, 0);
    smark.assign(std::size_t(c->melem) + 1, 0);
    ball.assign(512, 0);
    pos.assign(512, 0);
    setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data() + 1));
    setbasefr_(c->np, c->nf, Cols<const int>(c->bface.data(), 4), Vec1<int>(fbase.data() + 1));
    int flag = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
             Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), flag, 1, -1.0);
    m.melem = c->melem, m.mpoin = c->mpoin, m.npoin = c->np, m.nelem = c->ne;
    m.coord = Cols<double>(c->coord.data(), 3);
    m.met = Cols<double>(c->met.data(), 6);
    m.intmat = Cols<int>(c->intmat.data(), 4);
    m.esuel = Cols<int>(c->esuel.data(), 4);
    m.bface = Cols<int>(c->bface.data(), 4);
    m.lpoib = Vec1<const int>(c->lpoib.data());
    m.volel = Vec1<double>(c->velem.data());
    m.quael = Vec1<double>(c->vele1.data());
    m.hgt = Vec1<double>(c->helem.data());
    m.base = Vec1<int>(base.data() + 1);
    m.fbase = Vec1<int>(fbase.data() + 1);
    m.tstamp = Vec1<int>(c->lelem.data());
    m.smark = Vec1<int>(smark.data() + 1);
    m.counter = &counter;
  }
  std::pair<std::string, int> run(int ip, const double* t, int& nball, int& ierr, int iswitch = 0) {
    return captured([&] {
      swap2mov_(m, ip, base[std::size_t(ip)], t, 1, -1.0, iswitch, Vec1<const int>(vflag.data() + 1), 512, nball,
                Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
    });
  }
};

}  // namespace

TEST(MetricPointMoves, LayerSwapToMove) {
  // the target at the point: a warning, 1, no ball walked
  {
    SwapBox b(2);
    const int ip = b.c->vid(1, 1, 1);
    int nball = -5, ierr = -5;
    auto [out, code] = b.run(ip, b.c->coord.data() + 3 * (ip - 1), nball, ierr);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(nball, -5);
    EXPECT_TRUE(has(out, "  ## WARNING: SWAP2MOV: INITIAL AND TARGET POINT "));
  }
  // a ball already valid at the target: 0, nothing swapped
  {
    SwapBox b(2);
    const int ip = b.c->vid(1, 1, 1);
    const auto tets0 = b.c->intmat;
    const double t[3] = {1.05, 0.97, 1.02};
    int nball = 0, ierr = -5;
    b.run(ip, t, nball, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(nball, 0);
    EXPECT_EQ(b.m.nelem, b.c->ne);
    EXPECT_EQ(b.c->intmat, tets0);
  }
  // refused vertex and dead start
  {
    SwapBox b(2);
    const int ip = b.c->vid(1, 1, 1);
    b.vflag[std::size_t(ip)] = 3;
    const double t[3] = {1.05, 0.97, 1.02};
    int nball = 0, ierr = -5;
    b.run(ip, t, nball, ierr, 1);
    EXPECT_EQ(ierr, 2);
    b.vflag[std::size_t(ip)] = 0;
    const int g = b.base[std::size_t(ip)];
    b.c->intmat[std::size_t(4 * (g - 1))] = 0;
    b.run(ip, t, nball, ierr);
    EXPECT_EQ(ierr, 3);
  }
  // a far target: swaps or a give-up, the mesh stays valid either way
  {
    SwapBox b(3);
    const int ip = b.c->vid(1, 1, 1);
    const double t[3] = {1.9, 1.8, 1.2};
    int nball = 0, ierr = -5;
    auto [out, code] = b.run(ip, t, nball, ierr);
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(ierr == 0 || ierr == 1) << ierr;
    for (int e = 1; e <= b.m.nelem; ++e) {
      if (b.c->intmat[std::size_t(4 * (e - 1))] <= 0) continue;
      const int* v = &b.c->intmat[std::size_t(4 * (e - 1))];
      const double* a = &b.c->coord[std::size_t(3 * (v[0] - 1))];
      double u[3][3];
      for (int s = 0; s < 3; ++s)
        for (int q = 0; q < 3; ++q) u[s][q] = b.c->coord[std::size_t(3 * (v[s + 1] - 1) + q)] - a[q];
      const double det = (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] +
                         (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] + (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
      EXPECT_GT(det, 0.0) << e;
    }
  }
}

// The older layer routines leave no debug mesh behind a run below the debug verbosity: the
// selections, the positions and the prisms write their files only at verbosity 3 and above.
TEST(EntriesHold, OlderLayerDebugMeshesOnlyAtTheDebugVerbosity) {
  readers::InDir dir("older_layer_quiet");
  ASSERT_TRUE(dir.ok());
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    for (const char* f : {"edgbl.meshb", "norbl.meshb", "dist.meshb", "blcoo1.meshb", "blcoo2.meshb"}) std::remove(f);
    {
      SelBox b(1.0);
      if (!debug) b.s.iopt = nullptr;
      BlSelectCounts n;
      const std::string out = b.run({b.c->vid(1, 1, 0)}, n);
      EXPECT_EQ(readers::read_kwd("edgbl.meshb", GmfVertices).count > 0, debug) << out;
    }
    {
      SelBox b(1.0);
      if (!debug) b.s.iopt = nullptr;
      const std::vector<int> front = {b.c->vid(1, 1, 0)};
      BlSelectCounts n;
      int ierr = 0;
      (void)captured([&] { blpointold_(b.s, 1, 2, 0, 1, 1, Vec1<const int>(front.data()), n, ierr); });
      EXPECT_EQ(readers::read_kwd("norbl.meshb", GmfVertices).count > 0, debug);
    }
    {
      CoopBox b(4);
      if (!debug) b.s.iopt = nullptr;
      std::vector<int> pts;
      for (int j = 1; j < 4; ++j)
        for (int i = 1; i < 4; ++i) pts.push_back(b.c->vid(i, j, 0));
      b.list(pts);
      auto [out, code] = b.coop2(2);
      EXPECT_EQ(code, 13) << out;
      for (const char* f : {"dist.meshb", "blcoo1.meshb", "blcoo2.meshb"})
        EXPECT_EQ(readers::read_kwd(f, GmfVertices).count > 0, debug) << f;
      EXPECT_EQ(has(out, "  ** blcoo1.meshb created "), debug) << out;
    }
  }
}
