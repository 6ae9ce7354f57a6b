/*
 * Tests the surfaces taken from volume elements and the elements cut by a plane, down to what
 * happens when an allocation is refused. Builder, hybrid_mesh and tet_block make the larger
 * meshes; Surf and RefSurf own the arrays that the by_ wrappers receive. New faces become corner
 * cycles, and closure shows that they bound the expected volume, outward, by counting edges and
 * summing a flux. A new face names its volume element in a link, while an existing face gets a
 * record in a table the caller passes. New faces are numbered from 0 in their arrays, mesh
 * elements and fields from 1.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "support/uti_tool.hpp"
#include "tests/fixtures/capture.hpp"
#include "tests/xov/xov_query_fixture.hpp"
#include "xov/xov_refs.hpp"
#include "xov/xov_solution.hpp"
#include "xov/xov_surfaces.hpp"

namespace {
namespace xovsurftest {

// Refused allocations: when armed, the n-th allocation through the nothrow forms of new (those of
// the hash tables and lists) fails, once.
long g_refuse_at = -1;
// Tells after a run whether the armed refusal was reached; disarm leaves it standing, so it can be
// read afterwards.
bool g_refused = false;

// n counts from 0: arm(0) refuses the next nothrow allocation. The flag of the run before is
// cleared here.
void arm(long n) { g_refuse_at = n, g_refused = false; }
void disarm() { g_refuse_at = -1; }
bool refuse_now() {
  // The countdown falls by one per call and the refusal happens on 0, which also takes it to -1
  // and so ends the arming. After arm(1) the first call gives false, the second true, the rest
  // false.
  if (g_refuse_at < 0 || g_refuse_at-- != 0) return false;
  g_refused = true;
  return true;
}

}  // namespace xovsurftest
}  // namespace

// Replaces the global nothrow new for the whole program, so it has to stand outside any namespace.
// Plain new does not consult the countdown and goes on as usual.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (xovsurftest::refuse_now()) return nullptr;
  // The nothrow form must answer failure with null, so an exception of the throwing form ends
  // here.
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  // The array form needs its own check, since it goes on to the throwing new[] and does not pass
  // through the function above.
  if (xovsurftest::refuse_now()) return nullptr;
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace {
namespace xovsurftest {

using Vec = std::array<double, 3>;

// A mesh made of elements given by their corners, at degree p with straight elements: nodes of
// equal place are one vertex.
struct Builder {
  int p;
  std::vector<double> xyz;
  std::map<std::array<long, 3>, int> index;
  std::map<int, std::vector<int>> nodes;  // by type code
  std::map<int, std::vector<int>> refs;

  int vertex(const Vec& x) {
    // Places are compared on a grid of 1/4096, so a node reached from two elements with different
    // rounding is still one vertex; 0.5 becomes 2048. Distinct nodes must lie further apart than a
    // grid step.
    const std::array<long, 3> key = {std::lround(x[0] * 4096), std::lround(x[1] * 4096), std::lround(x[2] * 4096)};
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    xyz.insert(xyz.end(), x.begin(), x.end());
    const int id = static_cast<int>(xyz.size() / 3);
    index[key] = id;
    return id;
  }
  // fam: xov_detail family; corners in the element's vertex order.
  void element(int fam, const std::vector<Vec>& c, int ref = 1) {
    const int type = xov_ElementType(fam, p);
    char st[kXovStatusBufLen] = {};
    // One row of integers per node, 4 for tetrahedra and prisms, 3 for hexahedra and pyramids;
    // divided by p they give the node's place in the reference element.
    const int* o = xov_Typ2Ordering(type, st);
    const int n = xov_Typ2Siz(type, st);
    const double k = p;
    for (int j = 0; j < n; ++j) {
      Vec x = {0, 0, 0};
      const auto add = [&](const Vec& v, double w) {
        for (int a = 0; a < 3; ++a) x[a] += w * v[a];
      };
      if (fam == xov_detail::kTet) {
        for (int v = 0; v < 4; ++v) add(c[v], o[4 * j + v] / k);
      } else if (fam == xov_detail::kPrism) {
        // The fourth integer is the height: each triangle weight is shared between the lower
        // corner v and the corner v + 3 above it.
        const double w = o[4 * j + 3] / k;
        for (int v = 0; v < 3; ++v) add(c[v], (1 - w) * o[4 * j + v] / k), add(c[v + 3], w * o[4 * j + v] / k);
      } else if (fam == xov_detail::kHex) {
        const double u = o[3 * j] / k, v = o[3 * j + 1] / k, w = o[3 * j + 2] / k;
        // Trilinear weights in corner order, the lower square first; they sum to 1, and at a
        // corner one of them is 1 and the others 0.
        const double s[8] = {(1 - u) * (1 - v) * (1 - w), u * (1 - v) * (1 - w), u * v * (1 - w), (1 - u) * v * (1 - w),
                             (1 - u) * (1 - v) * w,       u * (1 - v) * w,       u * v * w,       (1 - u) * v * w};
        for (int a = 0; a < 8; ++a) add(c[a], s[a]);
      } else {  // pyramid, apex over vertex 0 of the lattice
        const int l = o[3 * j + 2];
        // Layer l of a pyramid is a square of p - l steps, shrunk towards the apex. At p = 2, l =
        // 1 the integers 0 and 1 give u and v of 0 and 1, placed halfway between base and apex.
        // The top layer has 0 steps and would divide by zero, hence its own branch.
        const double w = l / k;
        if (l == p) {
          add(c[4], 1);
        } else {
          const double u = o[3 * j] / (k - l), v = o[3 * j + 1] / (k - l);
          const double s[4] = {(1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v};
          for (int a = 0; a < 4; ++a) add(c[a], (1 - w) * s[a]);
          add(c[4], w);
        }
      }
      nodes[type].push_back(vertex(x));
    }
    refs[type].push_back(ref);
  }
  // elements sets references of its own, so the ones kept here are written over them afterwards,
  // shifted by one because the object counts elements from 1.
  void into(XovTestObject& m) const {
    m.vertices(xyz);
    for (const auto& [type, list] : nodes) {
      m.elements(type, list);
      for (std::size_t i = 0; i < refs.at(type).size(); ++i) m.o->Ref[type][i + 1] = refs.at(type)[i];
    }
  }
};

Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Three unit cubes: a hexahedron, beside it (x) a cube of five pyramids and two tetrahedra around its
// centre, above it (y) a cube of two prisms; conforming, volume 3.
void hybrid_mesh(Builder& b) {
  // Unit cube in hexahedron order: the lower square counter-clockwise seen from above, then the
  // upper one over it.
  const Vec corner[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  auto cube = [&](const Vec& o) {
    std::vector<Vec> c;
    for (const Vec& v : corner) c.push_back(add(o, v));
    return c;
  };
  b.element(xov_detail::kHex, cube({0, 0, 0}));
  const std::vector<Vec> B = cube({1, 0, 0});
  const Vec centre = {1.5, 0.5, 0.5};
  // the faces of a hexahedron, outward; a pyramid takes one reversed as its base
  const int rows[6][4] = {{0, 3, 2, 1}, {0, 1, 5, 4}, {0, 4, 7, 3}, {6, 2, 3, 7}, {6, 5, 1, 2}, {6, 7, 4, 5}};
  for (int f = 0; f < 6; ++f) {
    // The rows face out of the cube, while a base has to face the centre inside it, so the four
    // corners are taken backwards.
    const Vec q[4] = {B[rows[f][3]], B[rows[f][2]], B[rows[f][1]], B[rows[f][0]]};
    // Row 1 is the side y = 0, which touches neither of the other cubes, so cutting it into two
    // triangles leaves no mismatch with a quadrilateral neighbour.
    if (f == 1) {  // this pyramid as two tetrahedra
      b.element(xov_detail::kTet, {q[0], q[1], q[2], centre});
      b.element(xov_detail::kTet, {q[0], q[2], q[3], centre});
    } else {
      b.element(xov_detail::kPyr, {q[0], q[1], q[2], q[3], centre});
    }
  }
  const std::vector<Vec> C = cube({0, 1, 0});
  // The prisms meet on the diagonal C0 C2, and the side towards the hexahedron is the undivided
  // quadrilateral C0 C1 C5 C4. The hull of the three cubes is then 6 triangles and 11
  // quadrilaterals, 14 unit squares in area.
  b.element(xov_detail::kPrism, {C[0], C[1], C[2], C[4], C[5], C[6]});
  b.element(xov_detail::kPrism, {C[0], C[2], C[3], C[4], C[6], C[7]});
}

Vec at(const XovObject* o, int v) { return {o->Crd[3 * v], o->Crd[3 * v + 1], o->Crd[3 * v + 2]}; }

// Faces as corner cycles: whether every edge is in two faces, run once each way, and the flux of x
// through them (the enclosed volume when they bound it outward).
struct Closure {
  bool closed = true;
  double flux = 0;
};
// Each face adds its edges as directed runs and its flux as a fan of triangles from the first
// corner. For a flat triangle the x part of the area vector times the mean x of its corners is the
// exact flux of (x, 0, 0), whose divergence is 1, so the sum is the volume. An empty list counts
// as closed with volume 0.
Closure closure(const XovObject* o, const std::vector<std::vector<int>>& faces) {
  std::map<std::pair<int, int>, int> runs;
  Closure c;
  for (const auto& f : faces) {
    const int n = static_cast<int>(f.size());
    for (int a = 0; a < n; ++a) ++runs[{f[a], f[(a + 1) % n]}];
    for (int a = 1; a + 1 < n; ++a) {
      const Vec A = at(o, f[0]), B = at(o, f[a]), C = at(o, f[a + 1]);
      const double nx = 0.5 * ((B[1] - A[1]) * (C[2] - A[2]) - (B[2] - A[2]) * (C[1] - A[1]));
      c.flux += nx * (A[0] + B[0] + C[0]) / 3;
    }
  }
  // Two faces that meet with the same sense run their edge twice in one direction, and a hole
  // leaves an edge without its reverse; either one clears closed.
  for (const auto& [e, k] : runs) {
    const auto back = runs.find({e.second, e.first});
    c.closed = c.closed && k == 1 && back != runs.end() && back->second == 1;
  }
  return c;
}

// The corner cycles of new faces: triangles of triSiz nodes, quadrilaterals of quaSiz.
std::vector<std::vector<int>> cycles(int nbrTri, const int* tri, int triSiz, int nbrQua, const int* qua, int quaSiz) {
  // Corners come first in a face of higher degree too, so the first 3 or 4 nodes of a row are
  // enough and the others are stepped over.
  std::vector<std::vector<int>> f;
  for (int i = 0; i < nbrTri; ++i) f.push_back({tri[i * triSiz], tri[i * triSiz + 1], tri[i * triSiz + 2]});
  for (int i = 0; i < nbrQua; ++i)
    f.push_back({qua[i * quaSiz], qua[i * quaSiz + 1], qua[i * quaSiz + 2], qua[i * quaSiz + 3]});
  return f;
}

// The outputs of a surface call.
struct Surf {
  int nbrTri = -1, nbrQua = -1, triSiz = -1, quaSiz = -1;
  int *triNod = nullptr, *triLnk = nullptr, *quaNod = nullptr, *quaLnk = nullptr;
  Surf() = default;
  // Copying is barred because two copies would free the same arrays.
  Surf(const Surf&) = delete;
  Surf& operator=(const Surf&) = delete;
  ~Surf() { std::free(triNod), std::free(triLnk), std::free(quaNod), std::free(quaLnk); }
  std::vector<int> tri(int i) const { return {triNod + i * triSiz, triNod + (i + 1) * triSiz}; }
  // A link is three integers: type of the volume element, its number, and the local face counted
  // from 0.
  std::vector<int> tlink(int i) const { return {triLnk + 3 * i, triLnk + 3 * i + 3}; }
};

int by_typ(XovObject* o, int typ, Surf& s, XovFaceLink* triLink, XovFaceLink* quaLink, char* st) {
  return xov_GetSurfaceMeshFromVolumeMeshByTyp(o, typ, &s.nbrTri, &s.triNod, &s.triLnk, triLink, &s.triSiz, &s.nbrQua,
                                               &s.quaNod, &s.quaLnk, quaLink, &s.quaSiz, st);
}
int by_deg(XovObject* o, int deg, Surf& s, char* st) {
  return xov_GetSurfaceMeshFromVolumeMesh(o, deg, &s.nbrTri, &s.triNod, &s.triLnk, nullptr, &s.triSiz, &s.nbrQua,
                                          &s.quaNod, &s.quaLnk, nullptr, &s.quaSiz, st);
}
int by_cut(XovObject* o, int typ, int n, const int* list, Surf& s, char* st) {
  return xov_GetSurfaceMeshFromCutPlaneVolumeByTyp(o, typ, n, list, &s.nbrTri, &s.triNod, &s.triLnk, &s.triSiz,
                                                   &s.nbrQua, &s.quaNod, &s.quaLnk, &s.quaSiz, st);
}

// The per-reference outputs.
struct RefSurf {
  int nbrRef = -1, reserved = -1, triSiz = -1, quaSiz = -1;
  int *lstRef = nullptr, *nbrTri = nullptr, *nbrQua = nullptr;
  int **triNod = nullptr, **triLnk = nullptr, **quaNod = nullptr, **quaLnk = nullptr;
  RefSurf() = default;
  RefSurf(const RefSurf&) = delete;
  RefSurf& operator=(const RefSurf&) = delete;
  // The per-domain arrays go before the tables that point to them. The test on nbrTri covers a
  // call that failed before it made its tables.
  ~RefSurf() {
    for (int m = 0; nbrTri && m < nbrRef; ++m)
      std::free(triNod[m]), std::free(triLnk[m]), std::free(quaNod[m]), std::free(quaLnk[m]);
    std::free(lstRef), std::free(nbrTri), std::free(nbrQua);
    std::free(triNod), std::free(triLnk), std::free(quaNod), std::free(quaLnk);
  }
};
int by_ref(XovObject* o, int typ, RefSurf& s, XovFaceLink* triLink, char* st) {
  return xov_GetSurfaceMeshFromVolumeMeshByTypAndRef(o, typ, &s.nbrRef, &s.reserved, &s.lstRef, &s.nbrTri, &s.triNod,
                                                     &s.triLnk, triLink, &s.triSiz, &s.nbrQua, &s.quaNod, &s.quaLnk,
                                                     nullptr, &s.quaSiz, st);
}

// A block of n^3 cubes of six tetrahedra each, vertices shaken off the lattice inside.
void tet_block(XovTestObject& m, int n) {
  std::vector<double> xyz;
  // Vertex numbers start at 1 and run along i, then j, then k; for n = 2 the point (1, 1, 1) is 1
  // + 1 + 3 * (1 + 3) = 14.
  const auto vid = [n](int i, int j, int k) { return 1 + i + (n + 1) * (j + (n + 1) * k); };
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        // Points on the hull stay put, so the block keeps its flat sides and its volume n^3.
        const bool inner = i > 0 && j > 0 && k > 0 && i < n && j < n && k < n;
        const double s = inner ? 0.2 * std::sin(1.7 * i + 2.3 * j + 0.7 * k) : 0;
        xyz.insert(xyz.end(), {i + s, j - s, k + 0.5 * s});
      }
  m.vertices(xyz);
  // A corner is three bits, x = 1, y = 2, z = 4. A tetrahedron goes from corner 0 to corner 7
  // setting one bit at a time, and the six orders of the axes give the six tetrahedra. The row {1,
  // 2} gives corners 0, 1, 3, 7. The cubes share one direction of diagonal, so the triangles on
  // common sides match.
  const int paths[6][2] = {{1, 2}, {1, 4}, {2, 1}, {2, 4}, {4, 1}, {4, 2}};
  std::vector<int> tets;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& path : paths) {
          const int c1 = path[0], c2 = c1 | path[1];
          const int corners[4] = {0, c1, c2, 7};
          int v[4];
          for (int a = 0; a < 4; ++a) v[a] = vid(i + (corners[a] & 1), j + ((corners[a] >> 1) & 1), k + (corners[a] >> 2));
          // keep every tetrahedron positive
          const Vec A = {xyz[3 * v[0] - 3], xyz[3 * v[0] - 2], xyz[3 * v[0] - 1]};
          Vec e[3];
          for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) e[a][c] = xyz[3 * v[a + 1] - 3 + c] - A[c];
          const double vol = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                             e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                             e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
          // vol is six times the signed volume, and exchanging two vertices turns its sign.
          if (vol < 0) std::swap(v[1], v[2]);
          tets.insert(tets.end(), v, v + 4);
        }
  m.elements(7, tets);
}

}  // namespace xovsurftest
}  // namespace

using namespace xovsurftest;

TEST(XovVolumeSurface, FacesOfOneTetrahedronAndOfTwo) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  m.elements(7, {1, 2, 3, 4});
  char st[kXovStatusBufLen] = {};
  {
    Surf s;
    int rc = -1;
    const std::string out = capture::output_of([&] { rc = by_typ(m.o, 7, s, nullptr, nullptr, st); });
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(s.nbrTri, 4);
    EXPECT_EQ(s.nbrQua, 0);
    EXPECT_EQ(s.triSiz, 3);
    EXPECT_EQ(s.quaSiz, 0);
    // Face i leaves out vertex i + 1 and is listed so that it points out of the tetrahedron.
    const std::vector<int> faces[4] = {{2, 3, 4}, {4, 3, 1}, {4, 1, 2}, {2, 1, 3}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s.tri(i), faces[i]) << i;
      EXPECT_EQ(s.tlink(i), (std::vector<int>{7, 1, i})) << i;
    }
    EXPECT_EQ(out, "  Creation of 4 new surface triangles from the volume mesh\n");
  }
  {
    m.elements(7, {1, 2, 3, 4, 2, 3, 4, 5});
    Surf s;
    ASSERT_EQ(by_typ(m.o, 7, s, nullptr, nullptr, st), 0);
    // Eight faces less the shared one, which is seen from both sides.
    EXPECT_EQ(s.nbrTri, 6);
    for (int i = 0; i < s.nbrTri; ++i) EXPECT_NE(s.tri(i), (std::vector<int>{2, 3, 4}));
  }
  {
    // the existing triangle (3, 4, 2) is linked to its tetrahedron instead of made again
    m.elements(7, {1, 2, 3, 4});
    m.elements(4, {3, 4, 2});
    std::vector<XovFaceLink> link(2, XovFaceLink{-1, -1, -1, -1, -1, -1});
    Surf s;
    ASSERT_EQ(by_typ(m.o, 7, s, link.data(), nullptr, st), 0);
    EXPECT_EQ(s.nbrTri, 3);
    const XovFaceLink& r = link[1];
    // The last three numbers tell where the face's nodes sit in the existing triangle: the face is
    // (2, 3, 4), the triangle (3, 4, 2), so node 2 is at 2, node 3 at 0 and node 4 at 1. Record 0
    // is unused and keeps its -1.
    EXPECT_EQ(std::vector<int>({r.VolTyp, r.VolEnt, r.VolFac, r.Ori0, r.Ori1, r.Ori2}),
              (std::vector<int>{7, 1, 0, 2, 0, 1}));
    EXPECT_EQ(link[0].VolTyp, -1);
    // the degree form writes the link without the orientation
    link.assign(2, XovFaceLink{-1, -1, -1, -1, -1, -1});
    Surf d;
    ASSERT_EQ(xov_GetSurfaceMeshFromVolumeMesh(m.o, 1, &d.nbrTri, &d.triNod, &d.triLnk, link.data(), &d.triSiz,
                                               &d.nbrQua, &d.quaNod, &d.quaLnk, nullptr, &d.quaSiz, st),
              0);
    EXPECT_EQ(std::vector<int>({link[1].VolTyp, link[1].VolEnt, link[1].VolFac, link[1].Ori0}),
              (std::vector<int>{7, 1, 0, -1}));
  }
  {
    Surf s;
    // The object has no element of degree 5, which counts as success with empty results and no
    // array.
    EXPECT_EQ(by_deg(m.o, 5, s, st), 0);
    EXPECT_EQ(s.nbrTri, 0);
    EXPECT_EQ(s.nbrQua, 0);
    EXPECT_EQ(s.triNod, nullptr);
  }
}

TEST(XovVolumeSurface, DegreeTwoNodesAndReferenceDomains) {
  XovTestObject m;
  m.numbered(14, 1);  // nodes 1001 .. 1010
  // Node numbers have to be valid vertices, so 1010 of them are supplied; the checks compare
  // numbers and not places.
  m.vertices(std::vector<double>(3 * 1010, 0.0));
  char st[kXovStatusBufLen] = {};
  Surf s;
  ASSERT_EQ(by_typ(m.o, 14, s, nullptr, nullptr, st), 0);
  ASSERT_EQ(s.nbrTri, 4);
  EXPECT_EQ(s.triSiz, 6);
  // Three corners, then the nodes on the edges 2-3, 3-4 and 4-2, which in this degree 2
  // tetrahedron are 6, 10 and 9.
  EXPECT_EQ(s.tri(0), (std::vector<int>{1002, 1003, 1004, 1006, 1010, 1009}));
  EXPECT_EQ(s.tri(3), (std::vector<int>{1002, 1001, 1003, 1005, 1007, 1006}));

  XovTestObject r;
  r.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  r.elements(7, {1, 2, 3, 4, 2, 3, 4, 5, 1, 2, 3, 9});
  r.o->Ref[7][1] = 2, r.o->Ref[7][2] = 1, r.o->Ref[7][3] = 1;  // the third names no vertex: no part
  RefSurf d;
  ASSERT_EQ(by_ref(r.o, 7, d, nullptr, st), 0);
  ASSERT_EQ(d.nbrRef, 2);
  EXPECT_EQ(d.reserved, 0);
  // References come in ascending order, so index 0 is domain 1 with tetrahedron 2 and index 1 is
  // domain 2 with tetrahedron 1.
  EXPECT_EQ(std::vector<int>(d.lstRef, d.lstRef + 2), (std::vector<int>{1, 2}));
  // A face between two domains belongs to both, so neither tetrahedron loses one.
  EXPECT_EQ(d.nbrTri[0], 4);
  EXPECT_EQ(d.nbrTri[1], 4);
  EXPECT_EQ(d.triSiz, 3);
  // the face between the domains in each, oriented out of each
  EXPECT_EQ(std::vector<int>(d.triNod[1], d.triNod[1] + 3), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(std::vector<int>(d.triNod[0], d.triNod[0] + 3), (std::vector<int>{3, 4, 5}));
  bool shared = false;
  // Seen from tetrahedron 2 the common face runs (3, 2, 4), the opposite way round from (2, 3, 4).
  for (int i = 0; i < 4; ++i) shared = shared || std::vector<int>(d.triNod[0] + 3 * i, d.triNod[0] + 3 * i + 3) == std::vector<int>{3, 2, 4};
  EXPECT_TRUE(shared);
  EXPECT_EQ(std::vector<int>(d.triLnk[0], d.triLnk[0] + 3), (std::vector<int>{7, 2, 0}));

  // existing triangles: one between the domains (the later domain's element stays), one of domain 1
  r.elements(4, {2, 3, 4, 5, 3, 4});
  std::vector<XovFaceLink> link(3, XovFaceLink{-1, -1, -1, -1, -1, -1});
  RefSurf e;
  ASSERT_EQ(by_ref(r.o, 7, e, link.data(), st), 0);
  ASSERT_EQ(e.nbrRef, 2);
  // Domain 1 finds two of its four faces among the existing triangles, domain 2 finds one.
  EXPECT_EQ(e.nbrTri[0], 2);
  EXPECT_EQ(e.nbrTri[1], 3);
  const auto rec = [](const XovFaceLink& l) {
    return std::vector<int>{l.VolTyp, l.VolEnt, l.VolFac, l.Ori0, l.Ori1, l.Ori2};
  };
  EXPECT_EQ(rec(link[1]), (std::vector<int>{7, 1, 0, 0, 1, 2}));
  // The face (3, 4, 5) against the triangle (5, 3, 4): node 3 is at 1, node 4 at 2 and node 5 at
  // 0.
  EXPECT_EQ(rec(link[2]), (std::vector<int>{7, 2, 0, 1, 2, 0}));
}

TEST(XovVolumeSurface, HybridMeshSurfaceIsClosedAndOutward) {
  for (int p : {1, 2}) {
    Builder b{p, {}, {}, {}, {}};
    hybrid_mesh(b);
    XovTestObject m;
    b.into(m);
    char st[kXovStatusBufLen] = {};
    Surf s;
    std::string out = capture::output_of([&] { EXPECT_EQ(by_deg(m.o, p, s, st), 0); });
    EXPECT_TRUE(capture::has(out, " new surface triangles and ")) << out;
    EXPECT_EQ(s.triSiz, p == 1 ? 3 : 6);
    EXPECT_EQ(s.quaSiz, p == 1 ? 4 : 9);
    const Closure c = closure(m.o, cycles(s.nbrTri, s.triNod, s.triSiz, s.nbrQua, s.quaNod, s.quaSiz));
    EXPECT_TRUE(c.closed) << "degree " << p;
    EXPECT_NEAR(c.flux, 3.0, 1e-12) << "degree " << p;
    // the links name each face's element and local face: its nodes are the new face's nodes
    for (int i = 0; i < s.nbrTri + s.nbrQua; ++i) {
      const bool t = i < s.nbrTri;
      const int* lnk = t ? s.triLnk + 3 * i : s.quaLnk + 3 * (i - s.nbrTri);
      const int* nod = t ? s.triNod + i * s.triSiz : s.quaNod + (i - s.nbrTri) * s.quaSiz;
      int n = 0, face[25];
      ASSERT_EQ(xov_GetIthEntityFace(m.o, lnk[1], lnk[0], lnk[2], &n, face, st), 0);
      ASSERT_EQ(n, t ? s.triSiz : s.quaSiz);
      EXPECT_EQ(std::vector<int>(face, face + n), std::vector<int>(nod, nod + n));
    }
    if (p == 2) {
      // straight faces: each edge node halfway along its edge, corners first
      for (int i = 0; i < s.nbrTri; ++i) {
        const std::vector<int> f = s.tri(i);
        for (int e = 0; e < 3; ++e) {
          // Edge node 3 + e lies between corner e and the next one, and the last edge wraps round
          // to corner 0.
          const Vec a = at(m.o, f[e]), z = at(m.o, f[(e + 1) % 3]), mid = at(m.o, f[3 + e]);
          for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(mid[c], 0.5 * (a[c] + z[c]));
        }
      }
    }
    // each kind on its own closes on its own cells
    Surf h;
    // Asked for hexahedra alone, the call passes over the pyramid and the prism next to it, so the
    // faces towards them count as surface: 6 in place of the 4 in the whole mesh.
    capture::output_of([&] { EXPECT_EQ(by_typ(m.o, xov_ElementType(xov_detail::kHex, p), h, nullptr, nullptr, st), 0); });
    EXPECT_EQ(h.nbrQua, 6);
    EXPECT_NEAR(closure(m.o, cycles(0, nullptr, 0, h.nbrQua, h.quaNod, h.quaSiz)).flux, 1.0, 1e-12);
  }
}

TEST(XovVolumeSurface, UnstructuredMeshFromGmsh) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  {
    std::FILE* f = std::fopen("xov_surface_ball.geo", "w");
    ASSERT_NE(f, nullptr);
    // A unit ball with a cubic hole: the surface has two closed parts, and the one round the hole
    // lowers the flux by the hole's volume.
    std::fputs("SetFactory(\"OpenCASCADE\");\nSphere(1) = {0, 0, 0, 1};\nBox(2) = {-0.3, -0.3, -0.3, 0.6, 0.6, 0.6};\n"
               "BooleanDifference{ Volume{1}; Delete; }{ Volume{2}; Delete; }\nMesh.MeshSizeMax = 0.35;\n",
               f);
    std::fclose(f);
  }
  ASSERT_EQ(std::system("gmsh -3 -format mesh xov_surface_ball.geo -o xov_surface_ball.mesh >/dev/null 2>&1"), 0);
  XovTestObject m;
  char st[kXovStatusBufLen] = {};
  ASSERT_EQ(xov_OpenMesh(m.o, "xov_surface_ball.mesh", st), 0) << st;
  const int nt = m.o->Nbr[7], ntri = m.o->Nbr[4];
  ASSERT_GT(nt, 100);
  ASSERT_GT(ntri, 50);
  // Summed from the tetrahedra, to have a figure that does not depend on the faces under test.
  double volume = 0;
  for (int t = 1; t <= nt; ++t) {
    const int* v = m.o->Nod[7] + 4 * t;
    const Vec A = at(m.o, v[0]), B = at(m.o, v[1]), C = at(m.o, v[2]), D = at(m.o, v[3]);
    const Vec e1 = {B[0] - A[0], B[1] - A[1], B[2] - A[2]}, e2 = {C[0] - A[0], C[1] - A[1], C[2] - A[2]},
              e3 = {D[0] - A[0], D[1] - A[1], D[2] - A[2]};
    volume += (e1[0] * (e2[1] * e3[2] - e2[2] * e3[1]) - e1[1] * (e2[0] * e3[2] - e2[2] * e3[0]) +
               e1[2] * (e2[0] * e3[1] - e2[1] * e3[0])) / 6;
  }
  // the boundary triangles are the whole surface: nothing new, every one linked to its tetrahedron
  std::vector<XovFaceLink> link(ntri + 1, XovFaceLink{0, 0, 0, -1, -1, -1});
  Surf s;
  capture::output_of([&] { ASSERT_EQ(by_typ(m.o, 7, s, link.data(), nullptr, st), 0); });
  EXPECT_EQ(s.nbrTri, 0);
  std::vector<std::vector<int>> faces;
  for (int k = 1; k <= ntri; ++k) {
    const XovFaceLink& r = link[k];
    ASSERT_EQ(r.VolTyp, 7) << k;
    int n = 0, face[25];
    ASSERT_EQ(xov_GetIthEntityFace(m.o, r.VolEnt, 7, r.VolFac, &n, face, st), 0);
    const int* tri = m.o->Nod[4] + 3 * k;
    const int w[3] = {r.Ori0, r.Ori1, r.Ori2};
    for (int j = 0; j < 3; ++j) EXPECT_EQ(tri[w[j]], face[j]) << k;
    // The order is taken from the tetrahedron's face, which points outward; the triangles of the
    // mesh file may run either way.
    faces.push_back({face[0], face[1], face[2]});
  }
  Closure c = closure(m.o, faces);
  EXPECT_TRUE(c.closed);
  EXPECT_NEAR(c.flux, volume, 1e-9 * std::fabs(volume));
  // without them the new triangles close the same volume
  m.o->Nbr[4] = 0;
  // With the count at 0 the existing triangles are out of sight, so each one has to be made anew.
  Surf n;
  capture::output_of([&] { ASSERT_EQ(by_typ(m.o, 7, n, nullptr, nullptr, st), 0); });
  EXPECT_EQ(n.nbrTri, ntri);
  c = closure(m.o, cycles(n.nbrTri, n.triNod, n.triSiz, 0, nullptr, 0));
  EXPECT_TRUE(c.closed);
  EXPECT_NEAR(c.flux, volume, 1e-9 * std::fabs(volume));
}

TEST(XovSurfaceFields, VolumeFieldDrawnOnTheSurface) {
  // P2 tetrahedra of a shaken block of 2^3 cubes; a field of one value per volume node
  XovTestObject lin;
  tet_block(lin, 2);
  Builder b{2, {}, {}, {}, {}};
  for (int t = 1; t <= lin.o->Nbr[7]; ++t) {
    std::vector<Vec> c;
    for (int a = 0; a < 4; ++a) c.push_back(at(lin.o, lin.o->Nod[7][4 * t + a]));
    b.element(xov_detail::kTet, c);
  }
  XovTestObject m;
  b.into(m);
  const int nt = m.o->Nbr[14];
  // Each vertex number has its own value, exactly representable in a double, so the checks can ask
  // for equality and a wrong node shows.
  const auto value = [](int v) { return 0.5 + 1.25 * v; };
  std::vector<double> field(10 * static_cast<std::size_t>(nt + 1), -1.0);
  for (int t = 1; t <= nt; ++t)
    for (int a = 0; a < 10; ++a) field[10 * t + a] = value(m.o->Nod[14][10 * t + a]);
  char st[kXovStatusBufLen] = {};
  Surf s;
  capture::output_of([&] { ASSERT_EQ(by_typ(m.o, 14, s, nullptr, nullptr, st), 0); });
  ASSERT_EQ(s.triSiz, 6);
  ASSERT_GT(s.nbrTri, 40);
  double* on = xov_GetCreatedSurfaceSolutionFromVolumeSolution(2, XovSolP2Tetrahedra, field.data(), 12, s.nbrTri,
                                                               s.triLnk, st, nt);
  ASSERT_NE(on, nullptr) << st;
  // The field on the surface has an unused block 0 and the new triangles have none, hence i + 1 on
  // one side and i on the other.
  for (int i = 0; i < s.nbrTri; ++i)
    for (int k = 0; k < 6; ++k) EXPECT_EQ(on[6 * (i + 1) + k], value(s.triNod[6 * i + k])) << i << " " << k;
  std::free(on);

  // the same faces as existing P2 triangles, turned and flipped: the records tell how
  std::vector<int> tri;
  for (int i = 0; i < s.nbrTri; ++i) {
    const std::vector<int> f = s.tri(i);
    // Corners and edge nodes have to move together. Turned by one, the corners 1, 2, 0 have the
    // edge nodes 4, 5, 3; flipped, the corners 0, 2, 1 have 5, 4, 3, since node 5 is the one
    // between corners 0 and 2.
    switch (i % 3) {
      case 0: tri.insert(tri.end(), f.begin(), f.end()); break;
      case 1: tri.insert(tri.end(), {f[1], f[2], f[0], f[4], f[5], f[3]}); break;
      default: tri.insert(tri.end(), {f[0], f[2], f[1], f[5], f[4], f[3]}); break;
    }
  }
  m.elements(12, tri);
  std::vector<XovFaceLink> link(s.nbrTri + 1, XovFaceLink{0, 0, 0, 0, 0, 0});
  Surf again;
  ASSERT_EQ(by_typ(m.o, 14, again, link.data(), nullptr, st), 0);
  // The existing triangles account for the whole hull, whichever way they run.
  EXPECT_EQ(again.nbrTri, 0);
  const int types[1] = {XovSolP2Tetrahedra}, ids[1] = {14}, counts[1] = {nt};
  double* const values[1] = {field.data()};
  on = xov_GetSurfaceSolutionFromVolumeSolution(2, types, values, ids, 1, 12, s.nbrTri, link.data(), st, counts);
  ASSERT_NE(on, nullptr) << st;
  // The result follows the node order of each existing triangle, not that of the tetrahedron's
  // face.
  for (int k = 1; k <= s.nbrTri; ++k)
    for (int j = 0; j < 6; ++j) EXPECT_EQ(on[6 * k + j], value(m.o->Nod[12][6 * k + j])) << k << " " << j;
  std::free(on);
}

TEST(XovCutPlane, CutEntitiesAndTheSurfaceOfTheirLayer) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1});
  // the third would be cut by its known nodes, but names a vertex the object does not hold
  m.elements(7, {1, 2, 3, 4, 1, 3, 2, 5, 1, 2, 4, 99});
  char st[kXovStatusBufLen] = {};
  // A plane is a x + b y + c z = d, here z = 0. Vertices 1 to 3 lie on it and count with the lower
  // side, so the first tetrahedron, with vertex 4 at z = 1, is cut and the second, with vertex 5
  // at z = -1, is not.
  const double plane[4] = {0, 0, 1, 0};
  int n = -1, *list = nullptr, *typ = nullptr;
  ASSERT_EQ(xov_GetVolumeMeshCutEntitiesByTyp(m.o, plane, 7, &n, &list, st), 0);
  EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{1}));
  std::free(list);
  ASSERT_EQ(xov_GetVolumeMeshCutEntities(m.o, plane, 1, &n, &list, &typ, st), 0);
  EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{1}));
  EXPECT_EQ(std::vector<int>(typ, typ + n), (std::vector<int>{7}));
  std::free(list), std::free(typ);
  int nr = 0, *refs = nullptr, *counts = nullptr, **lists = nullptr;
  EXPECT_EQ(xov_GetVolumeMeshCutEntitiesByTypAndRef(m.o, plane, 7, nullptr, &refs, &counts, &lists, st), 2);
  EXPECT_EQ(std::string(st), "NULL (nbrRef)       parameter on input\n");
  ASSERT_EQ(xov_GetVolumeMeshCutEntitiesByTypAndRef(m.o, plane, 7, &nr, &refs, &counts, &lists, st), 0);
  ASSERT_EQ(nr, 3);  // references 701, 702, 703
  // A reference with no cut element is still listed, with a count of 0.
  EXPECT_EQ(std::vector<int>(counts, counts + 3), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(lists[0][0], 1);
  for (int r = 0; r < nr; ++r) std::free(lists[r]);
  std::free(refs), std::free(counts), std::free(lists);
  // nothing cut: a null list by kind, empty lists by degree
  const double above[4] = {0, 0, 1, 5};
  ASSERT_EQ(xov_GetVolumeMeshCutEntitiesByTyp(m.o, above, 7, &n, &list, st), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(xov_GetVolumeMeshCutEntities(m.o, above, 1, &n, &list, &typ, st), 0);
  EXPECT_EQ(n, 0);
  // Even with nothing found these two arrays have been allocated and are the caller's to free.
  EXPECT_NE(list, nullptr);
  EXPECT_NE(typ, nullptr);
  std::free(list), std::free(typ);
  // a cut surface of nothing leaves the arrays as they were
  Surf s;
  int sentinel = 0;
  // An address that must come back untouched tells a call that leaves the array alone from one
  // that sets it to null.
  s.triNod = &sentinel;
  ASSERT_EQ(by_cut(m.o, 7, 0, nullptr, s, st), 0);
  EXPECT_EQ(s.nbrTri, 0);
  EXPECT_EQ(s.nbrQua, 0);
  EXPECT_EQ(s.triNod, &sentinel);
  // The destructor of Surf would otherwise free a variable on the stack.
  s.triNod = nullptr;
  // the checks, in order
  EXPECT_EQ(xov_GetVolumeMeshCutEntitiesByTyp(m.o, plane, 7, nullptr, &list, st), 2);
  EXPECT_EQ(std::string(st), "NULL (nbrCutEnt)    parameter on input\n");
  EXPECT_EQ(xov_GetVolumeMeshCutEntitiesByTyp(nullptr, plane, 7, &n, &list, st), 2);
  EXPECT_EQ(std::string(st), "NULL (XovObject)    parameter on input\n");
  EXPECT_EQ(xov_GetVolumeMeshCutEntities(m.o, plane, 1, &n, &list, nullptr, st), 2);
  EXPECT_EQ(std::string(st), "NULL (lstCutTyp)    parameter on input\n");
}

TEST(XovCutPlane, CutLayersOfAShakenBlockAreClosed) {
  XovTestObject m;
  tet_block(m, 4);
  for (int t = 1; t <= m.o->Nbr[7]; ++t) m.o->Ref[7][t] = 1 + (t % 3);
  char st[kXovStatusBufLen] = {};
  // The first plane runs through a layer of lattice points, of which those on the hull lie exactly
  // on it.
  const double planes[][4] = {{0, 0, 1, 2}, {0.3, -0.5, 0.8, 0.9}, {1, 1, 1, 6.1}};
  for (const auto& plane : planes) {
    int n = 0, *list = nullptr, *typ = nullptr;
    ASSERT_EQ(xov_GetVolumeMeshCutEntitiesByTyp(m.o, plane, 7, &n, &list, st), 0);
    ASSERT_GT(n, 0);
    // every entity listed has a vertex on each side, every other none on one
    std::vector<char> cut(m.o->Nbr[7] + 1, 0);
    for (int i = 0; i < n; ++i) cut[list[i]] = 1;
    for (int t = 1; t <= m.o->Nbr[7]; ++t) {
      int pos = 0;
      for (int a = 0; a < 4; ++a) {
        const Vec x = at(m.o, m.o->Nod[7][4 * t + a]);
        // The comparison is strict, so a vertex on the plane counts as below.
        pos += plane[0] * x[0] + plane[1] * x[1] + plane[2] * x[2] - plane[3] > 0;
      }
      EXPECT_EQ(cut[t], pos > 0 && pos < 4) << t;
    }
    Surf s;
    ASSERT_EQ(by_cut(m.o, 7, n, list, s, st), 0);
    std::map<std::pair<int, int>, int> edges;
    for (int i = 0; i < s.nbrTri; ++i)
      for (int a = 0; a < 3; ++a) {
        const int u = s.triNod[3 * i + a], w = s.triNod[3 * i + (a + 1) % 3];
        ++edges[{std::min(u, w), std::max(u, w)}];
      }
    // Parts of the cut layer may touch along an edge alone, where four faces meet, so the check
    // asks for an even number and not for two.
    for (const auto& [e, k] : edges) EXPECT_EQ(k % 2, 0) << e.first << "-" << e.second;
    // the degree form lists the same entities with their kind; the two cut surfaces agree
    std::free(list);
    ASSERT_EQ(xov_GetVolumeMeshCutEntities(m.o, plane, 1, &n, &list, &typ, st), 0);
    Surf d;
    ASSERT_EQ(xov_GetSurfaceMeshFromCutPlaneVolume(m.o, n, list, typ, &d.nbrTri, &d.triNod, &d.triLnk, &d.triSiz,
                                                   &d.nbrQua, &d.quaNod, &d.quaLnk, &d.quaSiz, st),
              0);
    EXPECT_EQ(std::vector<int>(d.triNod, d.triNod + 3 * d.nbrTri), std::vector<int>(s.triNod, s.triNod + 3 * s.nbrTri));
    // by reference: the cut entities of each reference, all of it
    int nr = 0, *refs = nullptr, *counts = nullptr, **lists = nullptr;
    ASSERT_EQ(xov_GetVolumeMeshCutEntitiesByTypAndRef(m.o, plane, 7, &nr, &refs, &counts, &lists, st), 0);
    ASSERT_EQ(nr, 3);
    int total = 0;
    for (int r = 0; r < nr; ++r) {
      EXPECT_EQ(refs[r], r + 1);
      for (int i = 0; i < counts[r]; ++i) {
        EXPECT_EQ(m.o->Ref[7][lists[r][i]], refs[r]);
        EXPECT_TRUE(cut[lists[r][i]]);
      }
      total += counts[r];
      std::free(lists[r]);
    }
    // The entries were seen to be cut and of the right reference, so an equal total accounts for
    // the full list.
    EXPECT_EQ(total, n);
    std::free(refs), std::free(counts), std::free(lists), std::free(list), std::free(typ);
  }
}

TEST(XovSurfaceBadInput, FailuresReturnTwoWithTheirMessage) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  m.elements(7, {1, 2, 3, 4, 2, 3, 4, 5});
  m.elements(4, {1, 2, 3});
  m.elements(14, {1, 2, 3, 5, 1, 2, 3, 5, 4, 4});
  XovTestObject bad;
  bad.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  bad.elements(7, {1, 2, 3, 4, 1, 2, 3, 99});
  struct Row {
    const char* what;
    XovObject* o;
    std::string message;  // the start of the message
    std::function<int(XovObject*, char*)> call;
  };
  const int list[2] = {1, 2};
  const Row rows[] = {
      {"node outside the vertices", bad.o, "Node 4 of entity 2 of type 7 is vertex 99, outside 1 to 4",
       [](XovObject* o, char* st) {
         Surf s;
         return by_typ(o, 7, s, nullptr, nullptr, st);
       }},
      {"node outside, cut surface", bad.o, "Node 4 of entity 2 of type 7", [&](XovObject* o, char* st) {
         Surf s;
         return by_cut(o, 7, 2, list, s, st);
       }},
      {"faces refused per reference", m.o, "  .... problem id entity with iEnt 1 [0-0] nbrFac 0 \n",
       [](XovObject* o, char* st) {
         RefSurf s;
         return by_ref(o, 4, s, nullptr, st);
       }},
      {"cut list of two degrees", m.o, "The entities are of several degrees: triangular faces of 3 and of 6 nodes",
       [](XovObject* o, char* st) {
         // Number 1 of type 7 and number 1 of type 14: a face of the first has 3 nodes, of the
         // second 6, and one output stride cannot hold both.
         const int ent[2] = {1, 1}, typ[2] = {7, 14};
         Surf s;
         return xov_GetSurfaceMeshFromCutPlaneVolume(o, 2, ent, typ, &s.nbrTri, &s.triNod, &s.triLnk, &s.triSiz,
                                                     &s.nbrQua, &s.quaNod, &s.quaLnk, &s.quaSiz, st);
       }},
      {"strides not whole", m.o, "The first and last entities of 3 lie no whole number of equal strides apart",
       [](XovObject*, char* st) {
         const int a[12] = {1, 2, 3, 7, 1, 2, 3, 7, 1, 2, 3, 7};
         // Three entities mean two strides between first and last. The true distance is 32 bytes,
         // 2 * 16; 33 cannot be halved.
         const int* last = reinterpret_cast<const int*>(reinterpret_cast<const char*>(a) + 33);
         int nr = 0, *refs = nullptr;
         return xov_GetListOfReferences(4, 4, 3, a, last, a + 3, a + 11, &nr, &refs, st) ? 0 : 2;
       }},
      {"strides not aligned", m.o, "The first and last entities of 3", [](XovObject*, char* st) {
         const int a[12] = {1, 2, 3, 7, 1, 2, 3, 7, 1, 2, 3, 7};
         int nr = 0, *refs = nullptr;
         // The references lie 7 integers apart, 28 bytes or two strides of 14, a whole number but
         // no multiple of a 4-byte integer. A zero result means failure and is turned into the
         // code 2 that the loop expects.
         return xov_GetListOfReferences(4, 4, 3, a, a + 8, a + 3, a + 10, &nr, &refs, st) ? 0 : 2;
       }},
  };
  for (const Row& r : rows) {
    const std::vector<unsigned char> before = xov_image(r.o);
    char st[kXovStatusBufLen] = {};
    int rc = -1;
    capture::output_of([&] { rc = r.call(r.o, st); });
    EXPECT_EQ(rc, 2) << r.what;
    EXPECT_EQ(std::string(st).rfind(r.message, 0), 0u) << r.what << ": " << st;
    EXPECT_EQ(xov_image(r.o), before) << r.what;
  }
}

TEST(XovSurfaceBadInput, RefusedAllocationsFailCleanly) {
  XovTestObject m;
  tet_block(m, 6);  // more than 1024 link values: the lists grow a second chunk
  for (int t = 1; t <= m.o->Nbr[7]; ++t) m.o->Ref[7][t] = 1 + (t % 2);
  // Listing every tetrahedron makes the cut surface the hull of the block, as faces between two
  // listed ones drop out.
  std::vector<int> all(m.o->Nbr[7]);
  for (int t = 0; t < m.o->Nbr[7]; ++t) all[t] = t + 1;
  const double plane[4] = {0.2, 0.1, 1, 3};
  struct Row {
    const char* what;
    std::function<int(XovObject*, char*)> call;
  };
  const Row rows[] = {
      {"surface of a kind", [](XovObject* o, char* st) { Surf s; return by_typ(o, 7, s, nullptr, nullptr, st); }},
      {"surface of a degree", [](XovObject* o, char* st) { Surf s; return by_deg(o, 1, s, st); }},
      {"surface by reference", [](XovObject* o, char* st) { RefSurf s; return by_ref(o, 7, s, nullptr, st); }},
      {"cut surface", [&](XovObject* o, char* st) { Surf s; return by_cut(o, 7, static_cast<int>(all.size()), all.data(), s, st); }},
      {"cut by reference", [&](XovObject* o, char* st) {
         int nr = 0, *refs = nullptr, *counts = nullptr, **lists = nullptr;
         const int rc = xov_GetVolumeMeshCutEntitiesByTypAndRef(o, plane, 7, &nr, &refs, &counts, &lists, st);
         for (int r = 0; r < nr; ++r) std::free(lists[r]);
         std::free(refs), std::free(counts), std::free(lists);
         return rc;
       }},
      {"grouping", [](XovObject* o, char* st) {
         int n = 0, *refs = nullptr;
         const int rc = xov_GetNumberOfEntitiesReferences(o, 7, &n, &refs, st);
         std::free(refs);
         o->RefHash = uti_FreeHybridHashTable(o->RefHash);  // the next run starts without a table
         return rc;
       }},
  };
  bool linkError = false;
  for (const Row& r : rows) {
    int refused = 0;
    // Refuses allocation number k, for k = 0, 1, 2 and on, until a run gets through without
    // reaching it; that run has to succeed. This way each point of failure along the call is
    // visited once.
    for (long k = 0;; ++k) {
      const std::vector<unsigned char> before = xov_image(m.o);
      char st[kXovStatusBufLen] = {};
      int rc = -1;
      testing::internal::CaptureStderr();  // the table's own line for a pool it cannot add
      capture::output_of([&] {
        arm(k);
        rc = r.call(m.o, st);
        // Ended right after the call, so that nothing the checks allocate is refused.
        disarm();
      });
      testing::internal::GetCapturedStderr();
      if (!g_refused) {
        EXPECT_EQ(rc, 0) << r.what << " " << st;
        break;
      }
      ++refused;
      EXPECT_EQ(rc, 2) << r.what << ", allocation " << k;
      EXPECT_NE(st[0], '\0') << r.what << ", allocation " << k;
      EXPECT_EQ(xov_image(m.o), before) << r.what << ", allocation " << k;
      // At least one refusal has to end in the link lists and not in the hash tables; this
      // remembers it across the rows.
      linkError = linkError || std::string(st) == "error with triangular faces link array\n";
      ASSERT_LT(k, 10000) << r.what;
    }
    EXPECT_GT(refused, 2) << r.what;
  }
  EXPECT_TRUE(linkError);
  // the split report with a refused face table
  char st[kXovStatusBufLen] = {};
  int rc = -1, k = 0;
  for (;; ++k) {
    testing::internal::CaptureStderr();
    capture::output_of([&] {
      arm(k);
      rc = xov_SplitFromTetRef(m.o, st);
      disarm();
    });
    testing::internal::GetCapturedStderr();
    if (!g_refused) break;
    EXPECT_EQ(rc, 2) << "split, allocation " << k;
    // A table left from a refused run could spare the next one some allocations, and k would no
    // longer count from the same start.
    m.o->RefHash = uti_FreeHybridHashTable(m.o->RefHash);
  }
  EXPECT_EQ(rc, 0);
  // k is now the number of nothrow allocations in a full run.
  EXPECT_GT(k, 3);
}
