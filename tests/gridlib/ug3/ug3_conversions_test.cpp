/*
 * Checks cutting a surface out of a mesh by ID, converting meshes between linear and quadratic
 * form, and rating quadratic tetrahedra by their Jacobian. Expected values come from shapes that
 * can be worked out by hand, such as the unit sphere, one triangle or a regular tetrahedron. Grid
 * arrays are 1-based: item n with s entries starts at s * n, and the entries before item 1 are
 * padding. Results arrive in arrays that the routines allocate and the tests release with ug_free,
 * directly or through HeapGrid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;

namespace {

struct P3 {
  double x, y, z;
};

// A grid's arrays on the suite's heap, as the conversions grow and free them.
struct HeapGrid {
  // to_p2 passes these counts and pointers by address, so afterwards they describe the converted
  // mesh and the destructor releases the current arrays, not the ones the constructor made.
  int nnode = 0, nbface = 0, nquad = 0;
  int *inibf = nullptr, *iniq = nullptr, *idibf = nullptr, *ibcibf = nullptr, *iqibf = nullptr;
  double *x = nullptr, *dnode1 = nullptr, *dnode2 = nullptr;
  int *inibf_p2 = nullptr, *iniq_p2 = nullptr;
  explicit HeapGrid(const Grid& g) : nnode(g.nnode), nbface(g.nbface) {
    int err = 0;
    inibf = static_cast<int*>(ug_malloc(&err, g.inibf.size() * sizeof(int)));
    x = static_cast<double*>(ug_malloc(&err, g.x.size() * sizeof(double)));
    idibf = static_cast<int*>(ug_malloc(&err, (g.nbface + 1) * sizeof(int)));
    std::copy(g.inibf.begin(), g.inibf.end(), inibf);
    std::copy(g.x.begin(), g.x.end(), x);
    for (int f = 0; f <= g.nbface; ++f) idibf[f] = 1;
  }
  // The destructor frees raw pointers, so a copy would release the same arrays twice.
  HeapGrid(const HeapGrid&) = delete;
  HeapGrid& operator=(const HeapGrid&) = delete;
  ~HeapGrid() {
    for (int* p : {inibf, iniq, idibf, ibcibf, iqibf, inibf_p2, iniq_p2}) ug_free(p);
    for (double* p : {x, dnode1, dnode2}) ug_free(p);
  }
  // Placement 1 puts a middle node halfway along the straight edge; 0 puts it on the curved
  // surface, which for the unit sphere means at radius 1.
  int to_p2(int placement) {
    return ug3_conv_p1_bmesh_p2(&nbface, &nquad, &nnode, placement, &ibcibf, &idibf, &iqibf, &inibf, &iniq, &dnode1,
                                &dnode2, &x, &inibf_p2, &iniq_p2);
  }
  P3 at(int n) const { return {x[3 * n], x[3 * n + 1], x[3 * n + 2]}; }
};

}  // namespace


TEST(Ug3Conversions, SurfaceExtraction) {
  Grid g = fixtures::sheet(3);
  g.add_node(9, 9, 9);  // used by no face
  std::vector<int> ids(g.nbface + 1), fa(g.nbface + 1);
  // The comma makes both assignments one loop body. fa labels each face, so face 7 can still be
  // recognised by 107 after renumbering.
  for (int f = 1; f <= g.nbface; ++f) ids[f] = f <= 6 ? 1 : 2, fa[f] = 100 + f;
  struct Case {
    const char* what;
    const int* idibf;
    int id, faces;
  };
  for (const Case& c : {Case{"no IDs: every face, nodes compacted", nullptr, 0, g.nbface},
                        Case{"ID 2", ids.data(), 2, g.nbface - 6}, Case{"an absent ID", ids.data(), 7, 0}}) {
    SCOPED_TRACE(c.what);
    int nb = -1, nn = -1, nq = -1;
    int *o1 = nullptr, *o2 = nullptr, *oi = nullptr, *oq = nullptr, *o3 = nullptr, *o4 = nullptr;
    double *d1 = nullptr, *d2 = nullptr, *uv = nullptr, *ox = nullptr;
    ASSERT_EQ(ug3_extract_surf(c.id, g.nbface, g.nnode, 0, &nb, &nn, &nq, fa.data(), nullptr, c.idibf, g.inibf.data(),
                               nullptr, nullptr, nullptr, &o1, &o2, &oi, &oq, &o3, &o4, nullptr, nullptr, nullptr,
                               g.x.data(), &d1, &d2, &uv, &ox),
              0);
    EXPECT_EQ(nb, c.faces);
    EXPECT_EQ(nq, 0);
    EXPECT_EQ(o2, nullptr);
    EXPECT_EQ(d1, nullptr);
    std::vector<int> used(nn + 1, 0);
    int k = 0;
    for (int f = 1; f <= g.nbface; ++f) {
      if (c.idibf && ids[f] != c.id) continue;
      // Output faces are expected in input order, so k counts the accepted ones: with ID 2 the
      // first is face 7, and o1[1] must be 107.
      ++k;
      EXPECT_EQ(o1[k], fa[f]);
      for (int m = 0; m < 3; ++m) {
        const int n = oi[3 * k + m];
        ASSERT_GE(n, 1);
        ASSERT_LE(n, nn);
        used[n] = 1;
        for (int d = 0; d < 3; ++d) EXPECT_EQ(ox[3 * n + d], g.x[3 * g.node(f, m) + d]);
      }
    }
    for (int n = 1; n <= nn; ++n) EXPECT_EQ(used[n], 1) << n;  // every new node is used
    // An absent ID yields no nodes. The full surface yields one fewer than the grid holds, as node
    // (9, 9, 9) is dropped.
    EXPECT_EQ(nn, c.faces == 0 ? 0 : (c.faces == g.nbface ? g.nnode - 1 : nn));
    for (int* p : {o1, o2, oi, oq, o3, o4}) ug_free(p);
    for (double* p : {d1, d2, uv, ox}) ug_free(p);
  }
}

TEST(Ug3Conversions, LinearToQuadratic) {
  uglines::Capture capture;
  // a closed surface: one node per edge, shared by the edge's two faces, on the sphere
  for (int placement : {1, 0}) {
    SCOPED_TRACE(placement);
    HeapGrid h(fixtures::sphere(1));
    const int nnode = h.nnode, nbface = h.nbface;
    ASSERT_EQ(h.to_p2(placement), 0);
    // A triangle has three edges and, on a closed surface, an edge has two triangles, which makes
    // 3 * nbface / 2 edges and as many new nodes. The old counts were saved because the call
    // updates h.
    EXPECT_EQ(h.nnode, nnode + 3 * nbface / 2);
    std::map<std::pair<int, int>, int> node_of_edge;
    for (int f = 1; f <= h.nbface; ++f)
      for (int k = 0; k < 3; ++k) {
        // Middle node k lies opposite vertex k: for k = 2 the edge joins vertices 0 and 1.
        const int a = h.inibf[3 * f + (k + 1) % 3], b = h.inibf[3 * f + (k + 2) % 3], m = h.inibf_p2[3 * f + k];
        // Two faces run along their common edge in opposite directions, so the ends are ordered to
        // give one key. std::minmax returns references to a and b, which stay valid because both
        // outlive key.
        auto key = std::minmax(a, b);
        auto [it, fresh] = node_of_edge.emplace(key, m);
        if (!fresh) {
          EXPECT_EQ(it->second, m);
        }
        const P3 pa = h.at(a), pb = h.at(b), pm = h.at(m);
        if (placement == 1) {
          EXPECT_NEAR(pm.x, 0.5 * (pa.x + pb.x), 1e-15);
        } else {
          EXPECT_NEAR(std::sqrt(pm.x * pm.x + pm.y * pm.y + pm.z * pm.z), 1.0, 1e-14);
          // on the arc: equally far from both ends
          auto d = [](P3 u, P3 v) {
            return std::sqrt((u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) + (u.z - v.z) * (u.z - v.z));
          };
          EXPECT_NEAR(d(pm, pa), d(pm, pb), 1e-14);
        }
      }
    for (int i = 0; i <= h.nnode; ++i) {
      EXPECT_EQ(h.dnode1[i], 0.0);
      EXPECT_EQ(h.dnode2[i], 0.0);
    }
  }
  // one triangle: nodes nnode+1 .. nnode+3 on its local edges 0, 1, 2
  for (int placement : {1, 0}) {
    Grid t;
    t.add_node(1, 0, 0);
    t.add_node(0, 1, 0);
    t.add_node(0, 0, 1);
    t.add_face(1, 2, 3);
    HeapGrid h(t);
    ASSERT_EQ(h.to_p2(placement), 0);
    EXPECT_EQ(h.nnode, 6);
    EXPECT_EQ(h.inibf_p2[3], 4);
    EXPECT_EQ(h.inibf_p2[4], 5);
    EXPECT_EQ(h.inibf_p2[5], 6);
    // local edge 2 runs from (1, 0, 0) to (0, 1, 0)
    const double c = placement == 1 ? 0.5 : 0.70710678118654757;
    EXPECT_NEAR(h.x[18], c, 1e-15);
    EXPECT_NEAR(h.x[19], c, 1e-15);
    EXPECT_NEAR(h.x[20], 0.0, 1e-15);
  }
  // a quad is split first: two triangles, five new nodes, no quads left
  {
    Grid sq;
    sq.add_node(0, 0, 0), sq.add_node(1, 0, 0), sq.add_node(1, 1, 0), sq.add_node(0, 1, 0);
    HeapGrid h(sq);
    h.nbface = 0;
    int err = 0;
    h.iniq = static_cast<int*>(ug_malloc(&err, 8 * sizeof(int)));
    const int q[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    std::copy(q, q + 8, h.iniq);
    h.nquad = 1;
    ASSERT_EQ(h.to_p2(1), 0);
    EXPECT_EQ(h.nbface, 2);
    EXPECT_EQ(h.nquad, 0);
    EXPECT_EQ(h.iniq, nullptr);
    // Four corners, plus one node for each of the four sides and one for the splitting diagonal.
    EXPECT_EQ(h.nnode, 9);
  }
  // a node no face uses: refused, nothing changed
  Grid v = fixtures::sphere(0);
  v.add_node(0, 0, 0);
  HeapGrid h(v);
  EXPECT_EQ(h.to_p2(1), 369);
  EXPECT_TRUE(capture.error_has("*** ERROR 369 : volume mesh not allowed for p2 complement mesh creation ***"));
  EXPECT_EQ(h.nnode, v.nnode);
  EXPECT_EQ(h.inibf_p2, nullptr);
}

TEST(Ug3Conversions, QuadraticToLinear) {
  // one quadratic triangle: four triangles that tile it, each turned as it is
  Grid g = fixtures::sheet(1);
  g.nbface = 1;
  const int m0 = g.add_node(1, 0.5, 0), m1 = g.add_node(0.5, 0.5, 0), m2 = g.add_node(0.5, 0, 0);
  // face (1 2 4): mid 2-4, mid 4-1, mid 1-2
  std::vector<int> p2{0, 0, 0, m0, m1, m2}, ids{0, 5};
  int nb = 0, nq = 0, *ob = nullptr, *oi = nullptr, *oq = nullptr, *ot = nullptr, *oqq = nullptr;
  ASSERT_EQ(ug3_conv_p2_bmesh_p1(1, 0, &nb, &nq, nullptr, ids.data(), nullptr, g.inibf.data(), nullptr, p2.data(),
                                 nullptr, &ob, &oi, &oq, &ot, &oqq),
            0);
  EXPECT_EQ(nb, 4);
  double area = 0;
  for (int f = 1; f <= 4; ++f) {
    // The new triangles index nodes that already exist, three corners and three middle nodes, so
    // no coordinates are added.
    const double* a = &g.x[3 * ot[3 * f]];
    const double* b = &g.x[3 * ot[3 * f + 1]];
    const double* c = &g.x[3 * ot[3 * f + 2]];
    // The z component of the cross product is twice the signed area. The parent has 1, so each
    // child must have 0.25, and a flipped child would come out negative.
    const double z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    EXPECT_NEAR(z, 0.25, 1e-15);  // +z as the parent, a quarter of its doubled area
    area += z / 2;
    EXPECT_EQ(oi[f], 5);
  }
  EXPECT_NEAR(area, 0.5, 1e-15);
  for (int* p : {ob, oi, oq, ot, oqq}) ug_free(p);
  // two quadratic quads with IDs 3 and 8
  std::vector<int> iniq{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, iniq_p2{0, 0, 0, 0, 0, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25};
  std::vector<int> qids{0, 3, 8};
  ASSERT_EQ(ug3_conv_p2_bmesh_p1(0, 2, &nb, &nq, nullptr, qids.data(), nullptr, nullptr, iniq.data(), nullptr,
                                 iniq_p2.data(), &ob, &oi, &oq, &ot, &oqq),
            0);
  EXPECT_EQ(nq, 8);
  for (int q = 1; q <= 8; ++q) EXPECT_EQ(oi[q], q <= 4 ? 3 : 8);
  // quad 1 is (a, mid a-b, centre, mid d-a)
  EXPECT_EQ(std::vector<int>(oqq + 4, oqq + 8), (std::vector<int>{1, 14, 15, 13}));
  for (int* p : {ob, oi, oq, ot, oqq}) ug_free(p);
}

namespace {

// The regular tetrahedron of unit edges, with its middle nodes moved by `moves` (node 4 + k on edge
// k of (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)), shifted by s.
int p2_tet(double* q, double* v, const std::map<int, std::vector<double>>& moves = {}, double s = 0,
           bool swap = false) {
  const double r3 = std::sqrt(3.0);
  std::vector<double> p{0, 0, 0, 1, 0, 0, 0.5, r3 / 2, 0, 0.5, r3 / 6, std::sqrt(2.0 / 3.0)};
  // Swapping vertices 1 and 2 reverses the orientation. It happens before the middle nodes are
  // computed, so they still sit on the edges of the swapped element.
  if (swap)
    for (int c = 0; c < 3; ++c) std::swap(p[3 + c], p[6 + c]);
  const int e[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  std::vector<double> m(18);
  for (int k = 0; k < 6; ++k)
    for (int c = 0; c < 3; ++c) {
      m[3 * k + c] = 0.5 * (p[3 * e[k][0] + c] + p[3 * e[k][1] + c]);
      auto it = moves.find(4 + k);
      if (it != moves.end()) m[3 * k + c] += it->second[c];
    }
  for (double& a : p) a += s;
  for (double& a : m) a += s;
  return ug3_p2_tet_q_i(q, v, p.data(), m.data());
}

}  // namespace

TEST(Ug3Conversions, QuadraticTetrahedra) {
  double q = -1, v = -1;
  EXPECT_EQ(p2_tet(&q, &v), 0);
  EXPECT_NEAR(q, 1.0, 1e-14);
  EXPECT_NEAR(v, 0.11785113019775792, 1e-16);
  EXPECT_EQ(p2_tet(&q, &v, {}, 1000.0), 0);
  // Near 1000 neighbouring doubles are about 1e-13 apart, so coordinate differences lose digits
  // and the tolerance has to be wider.
  EXPECT_NEAR(q, 1.0, 1e-9);
  EXPECT_NEAR(v, 0.11785113019775792, 1e-9);
  // two vertices swapped
  EXPECT_EQ(p2_tet(&q, &v, {}, 0, true), -1);
  // Both held positive values from the call before, so the zeros show that a refusal overwrites
  // them.
  EXPECT_EQ(q, 0.0);
  EXPECT_EQ(v, 0.0);
  // the indexed form reads the same element from the grid arrays
  {
    // Three leading entries fill the slot of node 0. The corners become nodes 1 to 4 and the
    // middle nodes 5 to 10 in the order of e, which p2 lists from entry 6, six to an element.
    std::vector<double> x(3);
    const double r3 = std::sqrt(3.0);
    const double c[4][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, r3 / 2, 0}, {0.5, r3 / 6, std::sqrt(2.0 / 3.0)}};
    for (auto& p : c) x.insert(x.end(), {p[0], p[1], p[2]});
    const int e[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (auto& k : e)
      for (int d = 0; d < 3; ++d) x.push_back(0.5 * (c[k[0]][d] + c[k[1]][d]));
    std::vector<int> iniel{0, 0, 0, 0, 1, 2, 3, 4}, p2{0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(ug3_p2_tet_q(1, iniel.data(), p2.data(), &q, &v, x.data()), 0);
    EXPECT_NEAR(q, 1.0, 1e-14);
  }
  // edge coefficients negative and the Jacobian negative at an edge's middle: refused
  EXPECT_EQ(p2_tet(&q, &v, {{5, {0.39, 0.49, 0.27}}, {7, {-0.25, 0.44, -0.03}}}), -1);
  EXPECT_EQ(q, 0.0);
  // negative edge coefficients over a Jacobian that stays positive: accepted, curved quality above 1
  EXPECT_EQ(p2_tet(&q, &v, {{6, {0.07, -0.12, 0.13}}, {7, {0.23, 0.41, -0.19}}, {8, {-0.05, 0.33, -0.28}}}), 0);
  EXPECT_GT(q, 1.0);
  EXPECT_TRUE(std::isfinite(q));
  EXPECT_GT(v, 0.0);
  // a non-positive face coefficient: refused although the vertex and edge coefficients are positive
  EXPECT_EQ(p2_tet(&q, &v, {{9, {-0.28, -0.08, 0.22}}, {8, {0.31, 0.32, -0.07}}, {4, {0.4, -0.49, 0.32}}}), -1);
}

TEST(Ug3Conversions, EdgeRefinement) {
  struct Case {
    const char* what;
    double c[4];
    bool negative;
  };
  // c holds Bernstein coefficients. {1, -10, -10, 1} gives -58 / 8 = -7.25 at t = 0.5. {10, -1,
  // -1, 10} never falls below 14 / 8 = 1.75. {1, -1, 0, 4} reaches (8 - 12 + 4) / 27 = 0 at t =
  // 1/3, which counts as negative.
  for (const Case& k : {Case{"negative at the middle", {1, -10, -10, 1}, true},
                        Case{"negative coefficients over a positive cubic", {10, -1, -1, 10}, false},
                        Case{"touching zero inside the edge", {1, -1, 0, 4}, true},
                        Case{"positive", {1, 2, 3, 4}, false}}) {
    SCOPED_TRACE(k.what);
    // 7 lies above the minimum of both positive cubics, 1.75 and 1, so an unwritten bound would
    // fail the comparison below.
    double bound = 7;
    EXPECT_EQ(Geo_CheckP2JacobianOnEdge(k.c, 4, &bound), 0);
    if (k.negative) {
      EXPECT_EQ(bound, -10000.0);
    } else {
      EXPECT_GE(bound, 0.0);
      // a lower bound of the cubic
      for (int i = 0; i <= 100; ++i) {
        const double t = i / 100.0, s = 1 - t;
        const double p = s * s * s * k.c[0] + 3 * s * s * t * k.c[1] + 3 * s * t * t * k.c[2] + t * t * t * k.c[3];
        EXPECT_LE(bound, p + 1e-12);
      }
    }
  }
  // the split itself: a cubic's two halves
  const double c[4] = {1, 2, -3, 4};
  double* r = nullptr;
  ASSERT_EQ(Geo_SubdivideEdge(c, &r, 4), 0);
  // The cubic at t = 0.5, with weights 1, 3, 3, 1 over 8: 2 / 8 = 0.25. r holds four coefficients
  // for each half, and the halves meet at this value, so r[3] and r[4] are equal.
  const double mid = (1 + 3 * 2 + 3 * -3 + 4) / 8.0;
  EXPECT_EQ(r[0], 1.0);
  EXPECT_DOUBLE_EQ(r[3], mid);
  EXPECT_DOUBLE_EQ(r[4], mid);
  EXPECT_EQ(r[7], 4.0);
  ug_free(r);
  // r still holds the released address, so the null expected next has to be written by this call.
  EXPECT_EQ(Geo_SubdivideEdge(c, &r, 1), 0);
  EXPECT_EQ(r, nullptr);
}
