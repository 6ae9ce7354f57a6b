// High-order nodes of a CAD face mesh and the renumbering of the nodes of a turned triangle.
#include "driver/vardoa_cadpk.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_topo.hpp"
#include "xov/xov_types.hpp"

#ifdef VARDO_HAS_OCCT
#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_occ.hpp"
#include "fixtures/cadmodels.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#endif

namespace {

const int* ordering(int k) { return xov_NodeOrdering(2, k); }

// A point of the curved triangle: the lattice point of multi-index a over vertices V, warped.
std::array<double, 2> node_point(int k, const int* a, const std::array<std::array<double, 2>, 3>& V) {
  double x = 0, y = 0;
  for (int i = 0; i < 3; ++i) x += a[i] * V[std::size_t(i)][0] / k, y += a[i] * V[std::size_t(i)][1] / k;
  return {x + 0.1 * y * y, y + 0.1 * x * x};
}

}  // namespace

TEST(CadHighOrderNodes, FlipFollowsTheExchangedVertices) {
  const std::array<std::array<double, 2>, 3> V = {{{0.0, 0.0}, {1.0, 0.2}, {0.3, 1.1}}};
  constexpr int kEdge[3][2] = {{1, 2}, {2, 0}, {0, 1}};  // edge code 1..3: vertices (2,3), (3,1), (1,2)
  for (int k = 2; k <= 4; ++k)
    for (int code = 1; code <= 3; ++code) {
      SCOPED_TRACE(k * 10 + code);
      const int* ord = ordering(k);
      const int nn = (k + 1) * (k + 2) / 2, nho = nn - 3;
      // node j (from 0) of the triangle sits at node_point of its multi-index; its number is 100 + j
      std::map<int, std::array<double, 2>> where;
      std::vector<int> src(static_cast<std::size_t>(nho)), dst(static_cast<std::size_t>(nho), -1);
      for (int j = 3; j < nn; ++j) {
        where[100 + j] = node_point(k, ord + 3 * j, V);
        src[std::size_t(j - 3)] = 100 + j;
      }
      auto W = V;
      std::swap(W[std::size_t(kEdge[code - 1][0])], W[std::size_t(kEdge[code - 1][1])]);
      am_fliphoface_(k, code, dst.data(), src.data());
      for (int j = 3; j < nn; ++j) {
        const auto want = node_point(k, ord + 3 * j, W);
        const auto got = where.at(dst[std::size_t(j - 3)]);
        EXPECT_NEAR(got[0], want[0], 1e-14) << "slot " << j - 2;
        EXPECT_NEAR(got[1], want[1], 1e-14) << "slot " << j - 2;
      }
    }
  // degree 1: nothing to renumber
  int d1[1] = {-1};
  const int s1[1] = {5};
  am_fliphoface_(1, 2, d1, s1);
  EXPECT_EQ(d1[0], -1);
}

TEST(CadHighOrderNodes, TurnedCurvedSurfaceKeepsItsShape) {
  // the tetrahedron's surface with triangle 3 turned; degree-3 nodes made from each edge and the
  // triangle, so that the nodes of slot s are those of the edge from vertex s to the next one
  fixtures::TetMesh m = fixtures::one_tet();
  std::swap(m.tris()(2, 3), m.tris()(3, 3));
  const int k = 3, nho = 7;
  auto edge_nodes = [](int a, int b) {  // the two nodes of edge (a, b) from a
    const int base = 1000 * std::min(a, b) + 10 * std::max(a, b);
    return a < b ? std::array<int, 2>{base + 1, base + 2} : std::array<int, 2>{base + 2, base + 1};
  };
  std::vector<int> nodes(std::size_t(nho) * 4);
  auto fill_expected = [&](int f, int* out) {
    for (int s = 0; s < 3; ++s) {
      const auto n = edge_nodes(m.tris()(s + 1, f), m.tris()((s + 1) % 3 + 1, f));
      out[2 * s] = n[0], out[2 * s + 1] = n[1];
    }
    out[6] = 50000 + f;
  };
  for (int f = 1; f <= 4; ++f) fill_expected(f, nodes.data() + nho * (f - 1));
  std::vector<int> fsufa(16), head(8), link(12), stack(4), ledge(4), ccomp(8);
  int nopen = 0, ncomp = 0, nturn = 0, iflag = 0;
  invoif_(8, 12, 4, m.tris(), Cols<int>(fsufa.data(), 4), Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  const HoNodeFlip flip = [](int degree, int iedge, int* out, const int* in) {
    am_fliphoface_(degree, iedge, out, in);
  };
  testing::internal::CaptureStdout();
  chkdomorieho_(k, Cols<int>(nodes.data(), nho), EdgeTypeLookup(), flip, 4, m.tris(), Cols<int>(fsufa.data(), 4),
                Vec1<const int>(m.lfasu.data()), 4, Vec1<int>(stack.data()), 0, Vec1<const int>(), MCOMP, ncomp,
                Cols<int>(ccomp.data(), 2), Vec1<int>(ledge.data()), nturn, iflag);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nturn, 1);
  for (int f = 1; f <= 4; ++f) {
    int want[7];
    fill_expected(f, want);
    for (int s = 0; s < nho; ++s) EXPECT_EQ(nodes[std::size_t(nho * (f - 1) + s)], want[s]) << f << " slot " << s + 1;
  }
}

#ifdef VARDO_HAS_OCCT
namespace {

// A 2 x 2 grid of squares cut into 8 triangles over the parameter box of face 1 of a box model,
// with the face mesh's records: (u, v) in bconr, every point a surface point, the outer edges typed
// 1 in the mesh's edge table.
struct FaceMesh {
  msh m;
  int np = 9, npb = 9, ntri = 8;
  std::vector<double> coord, bconr;
  std::vector<int> lpoib, bconi, tri, ho;
  int mpoin = 0;

  FaceMesh(const std::string& model, int k, int room) {
    m.self = &m;
    capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
    double lim[4] = {0, 1, 0, 1};
    int oclass = 0, mtype = 0;
    EG_getTopology(static_cast<ego>(m.cad.faces[0]), nullptr, &oclass, &mtype, lim, nullptr, nullptr, nullptr);
    const int nho = (k + 1) * (k + 2) / 2 - 3;
    const int nedge = 16, need = np + (k - 1) * nedge + ntri * (k - 1) * (k - 2) / 2;
    mpoin = need + room;
    coord.assign(3 * std::size_t(need + 8), 0.0);
    bconr.assign(5 * std::size_t(need + 8), 0.0);
    bconi.assign(6 * std::size_t(need + 8), 0);
    lpoib.assign(std::size_t(need + 8), 0);
    gloinihashefr_(&m, 1024, 101);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const int p = 1 + i + 3 * j;
        const double uv[2] = {lim[0] + 0.5 * i * (lim[1] - lim[0]), lim[2] + 0.5 * j * (lim[3] - lim[2])};
        int32_t e = 1;
        am_getxyzfromcaduv_(&m, 1, &coord[3 * std::size_t(p - 1)], uv, e);
        bconr[5 * std::size_t(p - 1)] = uv[0], bconr[5 * std::size_t(p - 1) + 1] = uv[1];
        const int row[6] = {p, 0, 0, (i == 1 && j == 1) ? 2 : 1, 1, 0};
        std::copy(row, row + 6, &bconi[6 * std::size_t(p - 1)]);
        lpoib[std::size_t(p - 1)] = p;
      }
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const int a = 1 + i + 3 * j, b = a + 1, c = a + 4, d = a + 3;
        tri.insert(tri.end(), {a, b, c, 1, a, c, d, 1});
      }
    // every edge in the table: the outer ones typed 1, the others 2
    for (int t = 0; t < ntri; ++t)
      for (int s = 0; s < 3; ++s) {
        const int a = tri[std::size_t(4 * t + s)] - 1, b = tri[std::size_t(4 * t + (s + 1) % 3)] - 1;
        const bool outer = (a % 3 == b % 3 && a % 3 != 1) || (a / 3 == b / 3 && a / 3 != 1);
        const int rec[4] = {a + 1, b + 1, outer ? 1 : 2, 1};
        int ierr = 0;
        glovaddhashefr_(&m, rec, ierr);
      }
    ho.assign(std::size_t(nho) * ntri, 0);
  }
  ~FaceMesh() { glofreehashefr_(&m); }
  void run(int k, int& ierr, int face = 1) {
    am_curvetripk_(&m, &m, k, mpoin, mpoin, np, npb, ntri, Cols<double>(coord.data(), 3), Vec1<int>(lpoib.data()),
                   Cols<int>(bconi.data(), 6), Cols<double>(bconr.data(), 5), Cols<const int>(tri.data(), 4),
                   Cols<int>(ho.data(), (k + 1) * (k + 2) / 2 - 3), face, ierr);
  }
  const double* x(int p) const { return &coord[3 * std::size_t(p - 1)]; }
};

}  // namespace

TEST(CadHighOrderNodes, NodesOfAFaceMeshOnTheModel) {
  readers::InDir dir("cadpk_nodes");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("pk_box.step"));
  for (int k = 2; k <= 4; ++k) {
    SCOPED_TRACE(k);
    FaceMesh f("pk_box.step", k, 0);
    ASSERT_GT(f.m.cad.nface, 0);
    int ierr = -1;
    const std::string out = capture::output_of([&] { f.run(k, ierr); });
    ASSERT_EQ(ierr, 0) << out;
    EXPECT_TRUE(capture::has(out, "  Creating HO nodes on the patch"));
    const int nho = (k + 1) * (k + 2) / 2 - 3, ne = k - 1;
    // 16 edges of k - 1 nodes each and (k-1)(k-2)/2 interior nodes a triangle: all points used
    EXPECT_EQ(f.np, f.mpoin);
    EXPECT_EQ(f.npb, f.np);
    // every node is a new point on the face, at its parameters, numbered in its boundary record
    for (int t = 1; t <= f.ntri; ++t)
      for (int s = 1; s <= nho; ++s) {
        const int p = f.ho[std::size_t(nho * (t - 1) + s - 1)];
        ASSERT_GT(p, 9);
        ASSERT_LE(p, f.np);
        const int b = f.lpoib[std::size_t(p - 1)];
        EXPECT_EQ(f.bconi[6 * std::size_t(b - 1)], p);
        double xyz[3];
        int32_t e = 1;
        am_getxyzfromcaduv_(&f.m, 1, xyz, &f.bconr[5 * std::size_t(b - 1)], e);
        ASSERT_EQ(e, 0);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.x(p)[c], xyz[c], 1e-12);
        // interior nodes and inner-edge nodes are surface points, nodes of the outer edges line points
        const int* tv = &f.tri[4 * std::size_t(t - 1)];
        const int se = (s - 1) / ne;
        int want = 2;
        if (se < 3) {
          const int a = tv[se] - 1, bb = tv[(se + 1) % 3] - 1;
          const bool outer = (a % 3 == bb % 3 && a % 3 != 1) || (a / 3 == bb / 3 && a / 3 != 1);
          want = outer ? 1 : 2;
        }
        EXPECT_EQ(f.bconi[6 * std::size_t(b - 1) + 3], want) << t << " slot " << s;
      }
    // the nodes of an edge are shared, in reversed order, by its two triangles; the diagonal's node
    // (degree 2) lies at the middle of the straight face's diagonal
    std::map<std::pair<int, int>, std::vector<int>> dir;
    for (int t = 1; t <= f.ntri; ++t)
      for (int s = 0; s < 3; ++s) {
        const int* tv = &f.tri[4 * std::size_t(t - 1)];
        std::vector<int> n(f.ho.begin() + nho * (t - 1) + s * ne, f.ho.begin() + nho * (t - 1) + (s + 1) * ne);
        dir[{tv[s], tv[(s + 1) % 3]}] = n;
      }
    for (const auto& [e, n] : dir) {
      const auto o = dir.find({e.second, e.first});
      if (o == dir.end()) continue;
      EXPECT_EQ(std::vector<int>(n.rbegin(), n.rend()), o->second);
    }
    if (k == 3) {
      // the interior node is slot 7 and sits inside its triangle on the plane of the face
      for (int t = 1; t <= f.ntri; ++t) EXPECT_GT(f.ho[std::size_t(nho * (t - 1) + 6)], 9 + 16 * 2);
    }
    if (k == 2) {
      const int p = f.ho[0 * nho + 2];  // triangle 1 (1, 2, 5), slot 3: edge (5, 1)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(f.x(p)[c], 0.5 * (f.x(1)[c] + f.x(5)[c]), 1e-9);
    }
  }
}

TEST(CadHighOrderNodes, TooFewPointsCreateNothing) {
  readers::InDir dir("cadpk_room");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("pk_room.step"));
  FaceMesh f("pk_room.step", 3, -1);
  int ierr = 0;
  const std::string out = capture::output_of([&] { f.run(3, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: AM_CURVETRIPK: NOT ENOUGH POINTS MPOIN ")) << out;
  EXPECT_TRUE(capture::has(out, "  NEEDED ")) << out;
  EXPECT_EQ(f.np, 9);
  EXPECT_EQ(f.npb, 9);
  for (int h : f.ho) EXPECT_EQ(h, 0);
  // exactly the need is enough
  FaceMesh g("pk_room.step", 3, 0);
  capture::output_of([&] { g.run(3, ierr); });
  EXPECT_EQ(ierr, 0);
  // a face the model does not have: no node is placed, the face is reported failed
  FaceMesh h("pk_room.step", 2, 0);
  const std::string bad = capture::output_of([&] { h.run(2, ierr, h.m.cad.nface + 5); });
  EXPECT_EQ(ierr, 2);
  EXPECT_TRUE(capture::has(bad, "HIGH-ORDER NODES NOT PLACED ON FACE")) << bad;
  EXPECT_EQ(h.np, 9);
}

namespace {

// A whole-mesh fixture for the line nodes: points on CAD edges with their parameter (bconr entry 1),
// line edges (ld 4) with their CAD edge, triangles, and room for the nodes.
struct LineMesh {
  msh m;
  int np = 0, npb = 0;
  std::vector<double> coord, bconr;
  std::vector<int> lpoib, bconi, tri, ledge, ledgcad, ho, hoedge;
  int mpoin = 0, stamp = 0;

  explicit LineMesh(const std::string& model) {
    m.self = &m;
    capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
    coord.assign(3 * 200, 0.0), bconr.assign(5 * 200, 0.0), bconi.assign(6 * 200, 0), lpoib.assign(200, 0);
    mpoin = 200;
  }
  std::array<double, 2> range(int iedge) {
    double lim[4] = {0, 1, 0, 0};
    int oclass = 0, mtype = 0;
    EG_getTopology(static_cast<ego>(m.cad.edges[iedge - 1]), nullptr, &oclass, &mtype, lim, nullptr, nullptr, nullptr);
    return {lim[0], lim[1]};
  }
  // a point at parameter t of CAD edge iedge (iedge 0: at x, parameter t)
  int point(int iedge, double t, std::array<double, 3> x = {}) {
    const int p = ++np;
    ++npb;
    if (iedge > 0) {
      int32_t e = 1;
      am_getxyzfromcadu_(&m, iedge, x.data(), t, e);
      EXPECT_EQ(e, 0);
    }
    std::copy(x.begin(), x.end(), &coord[3 * std::size_t(p - 1)]);
    bconr[5 * std::size_t(p - 1)] = t;
    const int row[6] = {p, 0, 0, 1, iedge, 0};
    std::copy(row, row + 6, &bconi[6 * std::size_t(p - 1)]);
    lpoib[std::size_t(p - 1)] = p;
    return p;
  }
  void edge(int a, int b, int n1, int n2, int iedge) {
    ledge.insert(ledge.end(), {a, b, n1, n2});
    ledgcad.push_back(iedge);
  }
  int nedgel() const { return int(ledge.size() / 4); }
  int ntri() const { return int(tri.size() / 4); }
  std::string run(int k, int& ierr) {
    ho.assign(std::size_t((k + 1) * (k + 2) / 2 - 3) * ntri(), 0);
    hoedge.assign(std::size_t(k - 1) * nedgel(), 0);
    return capture::output_of([&] {
      am_setmeshpk_(&m, k, mpoin, mpoin, np, npb, ntri(), nedgel(), Cols<double>(coord.data(), 3),
                    Vec1<int>(lpoib.data()), Cols<int>(bconi.data(), 6), Cols<double>(bconr.data(), 5),
                    Cols<const int>(tri.data(), 4), Cols<int>(ho.data(), (k + 1) * (k + 2) / 2 - 3),
                    Cols<const int>(ledge.data(), 4), Cols<int>(hoedge.data(), k - 1),
                    Vec1<const int>(ledgcad.data()), stamp, ierr);
    });
  }
  const double* x(int p) const { return &coord[3 * std::size_t(p - 1)]; }
  double t(int p) const { return bconr[5 * std::size_t(lpoib[std::size_t(p - 1)] - 1)]; }
  int node(int k, int i, int e) const { return hoedge[std::size_t(k - 1) * (e - 1) + std::size_t(i - 1)]; }
  double dist(int p, int q) const {
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (x(p)[c] - x(q)[c]) * (x(p)[c] - x(q)[c]);
    return std::sqrt(d);
  }
  // distance from node p to the CAD edge's point at the node's parameter
  double off_edge(int p, int iedge) {
    double y[3];
    int32_t e = 1;
    am_getxyzfromcadu_(&m, iedge, y, t(p), e);
    double d = 0;
    for (int c = 0; c < 3; ++c) d += (x(p)[c] - y[c]) * (x(p)[c] - y[c]);
    return e == 0 ? std::sqrt(d) : 1e30;
  }
};

}  // namespace

TEST(CadHighOrderNodes, LineNodesOfAWholeMesh) {
  readers::InDir dir("cadpk_lines");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("pkl_box.step"));
  for (int k = 2; k <= 4; ++k) {
    SCOPED_TRACE(k);
    LineMesh L("pkl_box.step");
    ASSERT_GT(L.m.cad.nedge, 1);
    const auto r = L.range(1);
    // a line of two edges on CAD edge 1, a single-edge line from an off-model point to its start,
    // and two triangles, the second holding the line edge (2, 3) the other way round
    const int p1 = L.point(1, r[0]), p2 = L.point(1, 0.4 * r[0] + 0.6 * r[1]), p3 = L.point(1, r[1]);
    const int p4 = L.point(0, 5.0, {0.3, 0.4, 0.5});
    L.edge(p1, p2, 0, 2, 1), L.edge(p2, p3, 1, 0, 1), L.edge(p4, p1, 0, 0, 2);
    L.tri = {p1, p2, p4, 1, p4, p3, p2, 1};
    const int np0 = L.np;
    int ierr = -1;
    const std::string out = L.run(k, ierr);
    ASSERT_EQ(ierr, 0) << out;
    EXPECT_EQ(L.np, np0 + 3 * (k - 1));
    EXPECT_EQ(L.npb, L.np);
    // the nodes of the line lie on the (straight) CAD edge at their parameters, in order from the
    // line edge's first vertex; every node is a line point of its CAD edge
    for (int e = 1; e <= 2; ++e) {
      double last = 0;
      for (int i = 1; i < k; ++i) {
        const int p = L.node(k, i, e);
        ASSERT_GT(p, np0);
        EXPECT_LT(L.off_edge(p, 1), 1e-9);
        const double d = L.dist(p, L.ledge[4 * std::size_t(e - 1)]);
        EXPECT_GT(d, last);
        last = d;
        const int* bi = &L.bconi[6 * std::size_t(L.lpoib[std::size_t(p - 1)] - 1)];
        EXPECT_EQ(bi[0], p);
        EXPECT_EQ(bi[3], 1);
        EXPECT_EQ(bi[4], 1);
      }
    }
    // the single edge: straight, its parameters mixed with the same weights as its points
    for (int i = 1; i < k; ++i) {
      const int p = L.node(k, i, 3);
      const double w = L.dist(p, p4) / L.dist(p1, p4);
      EXPECT_NEAR(L.dist(p, p4) + L.dist(p, p1), L.dist(p1, p4), 1e-12);
      EXPECT_NEAR(L.t(p), (1 - w) * 5.0 + w * r[0], 1e-9);
    }
    // the triangles get the line edges' nodes in their own direction; the other slots stay 0
    const int nho = (k + 1) * (k + 2) / 2 - 3, ne = k - 1;
    for (int i = 1; i <= ne; ++i) {
      EXPECT_EQ(L.ho[std::size_t(i - 1)], L.node(k, i, 1));               // triangle 1, edge (p1, p2)
      EXPECT_EQ(L.ho[std::size_t(2 * ne + i - 1)], L.node(k, i, 3));      // triangle 1, edge (p4, p1)
      EXPECT_EQ(L.ho[std::size_t(nho + ne + i - 1)], L.node(k, ne + 1 - i, 2));  // triangle 2, edge (p3, p2)
    }
    EXPECT_EQ(L.ho[std::size_t(ne)], 0);
    EXPECT_TRUE(capture::has(out, "  ** internal : ho-face not set ")) << out;
  }
}

TEST(CadHighOrderNodes, LineNodesOfAClosedCurvedLine) {
  readers::InDir dir("cadpk_closed");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("pkl_cyl.step", 1.0, 2.0));
  LineMesh L("pkl_cyl.step");
  // the circle: the edge whose two ends meet
  int circle = 0;
  for (int e = 1; e <= L.m.cad.nedge && circle == 0; ++e) {
    const auto r = L.range(e);
    double a[3], b[3];
    int32_t e1 = 1, e2 = 1;
    am_getxyzfromcadu_(&L.m, e, a, r[0], e1);
    am_getxyzfromcadu_(&L.m, e, b, r[1], e2);
    if (e1 == 0 && e2 == 0 && std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 1e-9 && r[1] - r[0] > 1.0) circle = e;
  }
  ASSERT_GT(circle, 0);
  const auto r = L.range(circle);
  // six vertices round the circle, the first at the circle's node
  const int n = 6;
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(L.point(circle, r[0] + (r[1] - r[0]) * i / n));
  // the line is cut at the circle's node: its two ends are the same vertex
  for (int i = 0; i < n; ++i) L.edge(v[std::size_t(i)], v[std::size_t((i + 1) % n)], i == 0 ? 0 : i, i == n - 1 ? 0 : i + 2, circle);
  const int k = 3, np0 = L.np;
  int ierr = -1;
  const std::string out = L.run(k, ierr);
  ASSERT_EQ(ierr, 0) << out;
  EXPECT_EQ(L.np, np0 + n * (k - 1));
  // every node lies within its edge's parameter interval (the last edge runs up to the end of the
  // range, not back to its start) and near the circle at that parameter, much nearer than the chord
  // (whose nodes at the thirds of a 60 degree arc are about 0.12 inside)
  for (int e = 1; e <= n; ++e) {
    const double lo = r[0] + (r[1] - r[0]) * (e - 1) / n, hi = r[0] + (r[1] - r[0]) * e / n;
    for (int i = 1; i < k; ++i) {
      const int p = L.node(k, i, e);
      EXPECT_GT(L.t(p), lo) << e;
      EXPECT_LT(L.t(p), hi) << e;
      EXPECT_LT(L.off_edge(p, circle), 0.03) << e;
      EXPECT_NEAR(std::hypot(L.x(p)[0], L.x(p)[1]), 1.0, 0.03) << e;
    }
  }
}

TEST(CadHighOrderNodes, LineNodesNeedRoom) {
  readers::InDir dir("cadpk_lroom");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("pkl_room.step"));
  LineMesh L("pkl_room.step");
  const auto r = L.range(1);
  const int a = L.point(1, r[0]), b = L.point(1, r[1]);
  L.edge(a, b, 0, 0, 1);
  L.mpoin = L.np + 1;  // degree 3 needs two
  int ierr = 0;
  const std::string out = L.run(3, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(out, "NOT ENOUGH POINTS MPOIN")) << out;
  EXPECT_EQ(L.np, 2);
  for (int h : L.hoedge) EXPECT_EQ(h, 0);
}
#endif
