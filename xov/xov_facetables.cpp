// Face node tables of the tetrahedra, pyramids, prisms and hexahedra of degree 1 to 10, derived at
// compile time from the families' node orders: a face node is placed on the face by its lattice
// coordinates and found in the element's order.
#include "xov/xov_facetables.hpp"

#include <array>

#include "xov/xov_types.hpp"

namespace {

using xov_detail::coords;
using xov_detail::kEdge;
using xov_detail::kHex;
using xov_detail::kPrism;
using xov_detail::kPyr;
using xov_detail::kQuad;
using xov_detail::kTet;
using xov_detail::kTri;
using xov_detail::node_count;
using xov_detail::order_table;
using xov_detail::unit_vertex;

// Vertex lists of the faces (from 0), in the order that fixes each face's own node order (the
// display files' order, not the kernel's kTetFace).
constexpr int kTetTri[4][3] = {{1, 2, 3}, {3, 2, 0}, {3, 0, 1}, {1, 0, 2}};
// The lists use the element's vertex numbers, 4 being the apex. Their order is the face numbering
// that callers see: faces 0 to 3 are these triangles and the base follows as face 4.
constexpr int kPyrTri[4][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {0, 4, 3}};
constexpr int kPyrQua[1][4] = {{0, 3, 2, 1}};
constexpr int kPriTri[2][3] = {{0, 2, 1}, {3, 4, 5}};
// Each list must go round the quadrilateral, because face_table places its four entries at the
// corners (0, 0), (K, 0), (K, K) and (0, K). Swapping two neighbours would cross the face and
// misplace the inner nodes.
constexpr int kPriQua[3][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}, {0, 3, 5, 2}};
constexpr int kHexQua[6][4] = {{0, 3, 2, 1}, {0, 1, 5, 4}, {0, 4, 7, 3}, {6, 2, 3, 7}, {6, 5, 1, 2}, {6, 7, 4, 5}};

// For every node of every face, computes the lattice coordinates the node must have in the
// element, then searches the element's order for the row that matches. The result holds positions
// from 0 in the element, nfn ints per face. Since both orders come from order_table, the tables
// follow when an order changes.
template <int Fam, int K, int NFaces, int NVert>
constexpr auto face_table(const int (&faces)[NFaces][NVert]) {
  constexpr int ff = NVert == 3 ? kTri : kQuad;
  constexpr int nfn = node_count(ff, K);
  constexpr int nc = coords(Fam);
  constexpr int ne = node_count(Fam, K);
  constexpr auto elem = order_table<Fam, K>();
  constexpr auto face = order_table<ff, K>();
  std::array<int, NFaces * nfn> out{};
  for (int f = 0; f < NFaces; ++f)
    for (int j = 0; j < nfn; ++j) {
      int want[4] = {};
      for (int c = 0; c < nc; ++c) {
        const auto v = [&](int l) { return unit_vertex(Fam, faces[f][l], c); };
        if constexpr (NVert == 3) {
          // The barycentric values of the face node weight the three vertices. On the degree-2
          // tetrahedron, the middle of the first two vertices of face {1, 2, 3} has weights 1, 1,
          // 0 and gives {0, 1, 1, 0}, which is element node 5 counted from 0.
          want[c] = face[3 * j] * v(0) + face[3 * j + 1] * v(1) + face[3 * j + 2] * v(2);
        } else {
          const int i = face[2 * j], jj = face[2 * j + 1];
          // Bilinear map of the face node (i, jj). The division is exact because the listed faces
          // are parallelograms, where the i * jj terms cancel. For the centre of the degree-2
          // pyramid base {0, 3, 2, 1}, i = jj = 1 gives x = (0 + 0 + 1 + 1) / 2 = 1, likewise y =
          // 1, and z = 0: element node 13, the last.
          want[c] = ((K - i) * (K - jj) * v(0) + i * (K - jj) * v(1) + i * jj * v(2) + (K - i) * jj * v(3)) / K;
        }
      }
      int at = -1;
      // A lattice point occurs once in an order, so the first match is the only one. A point with
      // no match would be stored as -1. The linear search costs nothing at run time, as the tables
      // are constexpr.
      for (int n = 0; n < ne && at < 0; ++n) {
        bool same = true;
        for (int c = 0; c < nc; ++c) same = same && elem[nc * n + c] == want[c];
        if (same) at = n;
      }
      out[nfn * f + j] = at;
    }
  return out;
}

// SUF is the degree part of the table names and is empty for degree 1. The hexahedron has its own
// macro because its names use Q instead of P.
#define VARDO_FACES(SUF, K)                                                    \
  constexpr auto lnofa_##SUF##tet = face_table<kTet, K>(kTetTri);              \
  constexpr auto lnofa_##SUF##pyr = face_table<kPyr, K>(kPyrTri);              \
  constexpr auto lnoqa_##SUF##pyr = face_table<kPyr, K>(kPyrQua);              \
  constexpr auto lnofa_##SUF##pri = face_table<kPrism, K>(kPriTri);            \
  constexpr auto lnoqa_##SUF##pri = face_table<kPrism, K>(kPriQua);
#define VARDO_HEX(NAME, K) constexpr auto NAME = face_table<kHex, K>(kHexQua);

VARDO_FACES(, 1)
VARDO_FACES(P2, 2)
VARDO_FACES(P3, 3)
VARDO_FACES(P4, 4)
VARDO_FACES(P5, 5)
VARDO_FACES(P6, 6)
VARDO_FACES(P7, 7)
VARDO_FACES(P8, 8)
VARDO_FACES(P9, 9)
VARDO_FACES(P10, 10)
VARDO_HEX(lnoqa_hex, 1)
VARDO_HEX(lnoqa_Q2hex, 2)
VARDO_HEX(lnoqa_Q3hex, 3)
VARDO_HEX(lnoqa_Q4hex, 4)
VARDO_HEX(lnoqa_Q5hex, 5)
VARDO_HEX(lnoqa_Q6hex, 6)
VARDO_HEX(lnoqa_Q7hex, 7)
VARDO_HEX(lnoqa_Q8hex, 8)
VARDO_HEX(lnoqa_Q9hex, 9)
VARDO_HEX(lnoqa_Q10hex, 10)
#undef VARDO_FACES
#undef VARDO_HEX

// Per family, the triangular and quadrilateral tables of each degree (entry 0 null).
constexpr const int* kTetTriTab[11] = {nullptr,          lnofa_tet.data(),   lnofa_P2tet.data(), lnofa_P3tet.data(),
                                       lnofa_P4tet.data(), lnofa_P5tet.data(), lnofa_P6tet.data(), lnofa_P7tet.data(),
                                       lnofa_P8tet.data(), lnofa_P9tet.data(), lnofa_P10tet.data()};
// Each entry points at the first int of a flat array, so the row of a face is found by adding the
// face's number times its node count. The index is the degree itself.
constexpr const int* kPyrTriTab[11] = {nullptr,          lnofa_pyr.data(),   lnofa_P2pyr.data(), lnofa_P3pyr.data(),
                                       lnofa_P4pyr.data(), lnofa_P5pyr.data(), lnofa_P6pyr.data(), lnofa_P7pyr.data(),
                                       lnofa_P8pyr.data(), lnofa_P9pyr.data(), lnofa_P10pyr.data()};
constexpr const int* kPyrQuaTab[11] = {nullptr,          lnoqa_pyr.data(),   lnoqa_P2pyr.data(), lnoqa_P3pyr.data(),
                                       lnoqa_P4pyr.data(), lnoqa_P5pyr.data(), lnoqa_P6pyr.data(), lnoqa_P7pyr.data(),
                                       lnoqa_P8pyr.data(), lnoqa_P9pyr.data(), lnoqa_P10pyr.data()};
constexpr const int* kPriTriTab[11] = {nullptr,          lnofa_pri.data(),   lnofa_P2pri.data(), lnofa_P3pri.data(),
                                       lnofa_P4pri.data(), lnofa_P5pri.data(), lnofa_P6pri.data(), lnofa_P7pri.data(),
                                       lnofa_P8pri.data(), lnofa_P9pri.data(), lnofa_P10pri.data()};
constexpr const int* kPriQuaTab[11] = {nullptr,          lnoqa_pri.data(),   lnoqa_P2pri.data(), lnoqa_P3pri.data(),
                                       lnoqa_P4pri.data(), lnoqa_P5pri.data(), lnoqa_P6pri.data(), lnoqa_P7pri.data(),
                                       lnoqa_P8pri.data(), lnoqa_P9pri.data(), lnoqa_P10pri.data()};
constexpr const int* kHexQuaTab[11] = {nullptr,           lnoqa_hex.data(),   lnoqa_Q2hex.data(), lnoqa_Q3hex.data(),
                                       lnoqa_Q4hex.data(), lnoqa_Q5hex.data(), lnoqa_Q6hex.data(), lnoqa_Q7hex.data(),
                                       lnoqa_Q8hex.data(), lnoqa_Q9hex.data(), lnoqa_Q10hex.data()};

// Vertex pairs of the edges (from 0): each edge's inner nodes run from its first vertex to its
// second; the edges from a pyramid's apex start at the apex.
constexpr int kTetEdg[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
constexpr int kPyrEdg[8][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};
// Three edges round the lower triangle, three round the upper one, then the three uprights. The
// direction of a pair matters from degree 3 up, where it decides which inner node comes first.
constexpr int kPriEdg[9][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}};
constexpr int kHexEdg[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Edge e's node j at degree K is the element node at crd(A) + i (crd(B) - crd(A)) / K, i the edge
// order's node j, crd the vertices' coordinates at degree K.
template <int Fam, int K, int NEdges>
constexpr auto edge_table(const int (&edges)[NEdges][2]) {
  constexpr int nc = coords(Fam);
  constexpr int ne = node_count(Fam, K);
  constexpr auto elem = order_table<Fam, K>();
  constexpr auto edge = order_table<kEdge, K>();
  std::array<int, NEdges*(K + 1)> out{};
  for (int e = 0; e < NEdges; ++e)
    for (int j = 0; j <= K; ++j) {
      int want[4] = {};
      for (int c = 0; c < nc; ++c) {
        const int a = unit_vertex(Fam, edges[e][0], c), b = unit_vertex(Fam, edges[e][1], c);
        // On the degree-4 tetrahedron, edge {0, 1} and j = 2 have edge[j] = 1. Coordinate 0 goes
        // from 4 to 0 and gives 4 - 1 = 3, coordinate 1 gives 0 + 1 = 1, so the wanted row is {3,
        // 1, 0, 0}.
        want[c] = K * a + edge[j] * (b - a);
      }
      int at = -1;
      for (int n = 0; n < ne && at < 0; ++n) {
        bool same = true;
        for (int c = 0; c < nc; ++c) same = same && elem[nc * n + c] == want[c];
        if (same) at = n;
      }
      out[(K + 1) * e + j] = at;
    }
  return out;
}

// HSUF is the hexahedron's own name part, Q2 where the other families have P2. The edge tables are
// built for degrees 1 to 4 only, unlike the face tables, which reach 10.
#define VARDO_EDGES(SUF, HSUF, K)                               \
  constexpr auto lnoed_##SUF##tet = edge_table<kTet, K>(kTetEdg);   \
  constexpr auto lnoed_##SUF##pyr = edge_table<kPyr, K>(kPyrEdg);   \
  constexpr auto lnoed_##SUF##pri = edge_table<kPrism, K>(kPriEdg); \
  constexpr auto lnoed_##HSUF##hex = edge_table<kHex, K>(kHexEdg);
VARDO_EDGES(, , 1)
VARDO_EDGES(P2, Q2, 2)
VARDO_EDGES(P3, Q3, 3)
VARDO_EDGES(P4, Q4, 4)
#undef VARDO_EDGES

constexpr const int* kTetEdgTab[5] = {nullptr, lnoed_tet.data(), lnoed_P2tet.data(), lnoed_P3tet.data(),
                                      lnoed_P4tet.data()};
constexpr const int* kPyrEdgTab[5] = {nullptr, lnoed_pyr.data(), lnoed_P2pyr.data(), lnoed_P3pyr.data(),
                                      lnoed_P4pyr.data()};
constexpr const int* kPriEdgTab[5] = {nullptr, lnoed_pri.data(), lnoed_P2pri.data(), lnoed_P3pri.data(),
                                      lnoed_P4pri.data()};
constexpr const int* kHexEdgTab[5] = {nullptr, lnoed_hex.data(), lnoed_Q2hex.data(), lnoed_Q3hex.data(),
                                      lnoed_Q4hex.data()};

}  // namespace

bool xov_VolumeTypeFamily(int type, int& fam, int& degree) {
  int f = 0, k = 0;
  // The comparison relies on the family constants being ordered with edge, triangle and
  // quadrilateral below kTet and the volume families from kTet up. The local f and k keep the
  // caller's fam and degree unchanged when the code is refused.
  if (!xov_ElementKind(type, f, k) || f < kTet) return false;
  fam = f, degree = k;
  return true;
}

const int* xov_FaceNodes(int fam, int degree, int face, int* count) {
  if (degree < 1 || degree > 10 || face < 0) return nullptr;
  // Row lengths of the two face shapes; at degree 2 they are 6 and 9.
  const int nt = node_count(kTri, degree), nq = node_count(kQuad, degree);
  const int* t = nullptr;
  int n = 0;
  switch (fam) {
    case kTet:
      // The comma joins both assignments under the one condition, so n is set exactly when t is. A
      // face number too large leaves t null.
      if (face < 4) t = kTetTriTab[degree] + nt * face, n = nt;
      break;
    case kPyr:
      if (face < 4) t = kPyrTriTab[degree] + nt * face, n = nt;
      else if (face == 4) t = kPyrQuaTab[degree], n = nq;
      break;
    case kPrism:
      // The prism numbers its two triangles first, so the quadrilateral table is entered with face
      // - 2. At degree 2, face 3 starts at int 9 * 1 of that table and has 9 nodes.
      if (face < 2) t = kPriTriTab[degree] + nt * face, n = nt;
      else if (face < 5) t = kPriQuaTab[degree] + nq * (face - 2), n = nq;
      break;
    case kHex:
      if (face < 6) t = kHexQuaTab[degree] + nq * face, n = nq;
      break;
    default: break;
  }
  // count is optional and is not written on failure. The returned row lies in a constant table and
  // must not be freed.
  if (t && count) *count = n;
  return t;
}

const int* xov_EdgeNodes(int fam, int degree, int edge, int* count) {
  // Stops at degree 4, where the pointer tables end; a larger degree would index past their five
  // entries.
  if (degree < 1 || degree > 4 || edge < 0) return nullptr;
  const int* t = nullptr;
  switch (fam) {
    case kTet: t = edge < 6 ? kTetEdgTab[degree] : nullptr; break;
    case kPyr: t = edge < 8 ? kPyrEdgTab[degree] : nullptr; break;
    case kPrism: t = edge < 9 ? kPriEdgTab[degree] : nullptr; break;
    case kHex: t = edge < 12 ? kHexEdgTab[degree] : nullptr; break;
    default: break;
  }
  if (!t) return nullptr;
  if (count) *count = degree + 1;
  // Rows are degree + 1 ints long: edge 5 at degree 2 starts at int 15.
  return t + (degree + 1) * edge;
}

int xov_SolTyp2EntTyp(int solutionType, int degree) {
  // The accepted range is four groups of seven codes. The group only implies a degree, and the
  // remainder below drops it, so the degree argument decides alone.
  if (solutionType < 100 || solutionType > 127 || degree < 1 || degree > 10) return 0;
  // Solution-type order: edge, triangle, quadrilateral, tetrahedron, pyramid, prism, hexahedron.
  constexpr int fam[7] = {kEdge, kTri, kQuad, kTet, kPyr, kPrism, kHex};
  // Solution code 112 with degree 5 gives 12 % 7 = 5, the prism, and so the code of a degree-5
  // prism, although 112 itself belongs to the degree-2 group.
  return xov_ElementType(fam[(solutionType - 100) % 7], degree);
}

int xov_GetIthEntityTypLocalId(int type, int face, int* nodeCount, int* nodes, char* status) {
  if (!status) return 2;
  int fam = 0, degree = 0, n = 0;
  // A code that is no volume element and a face number out of range both end as a null table, and
  // so share the one message, which names only the type.
  const int* t = xov_VolumeTypeFamily(type, fam, degree) ? xov_FaceNodes(fam, degree, face, &n) : nullptr;
  if (!t) {
    xov_writestatus(status, "Type %d is not handled in GetEntityFaces ! \n", type);
    return 2;
  }
  if (!nodeCount) return xov_nullparam(status, "nodeCount");
  if (!nodes) return xov_nullparam(status, "nodes");
  *nodeCount = n;
  // Copies positions from 0 inside the element, not node numbers of an object. Degrees up to 10
  // are answered here, so nodes may need room for 121 ints, a quadrilateral of degree 10.
  for (int i = 0; i < n; ++i) nodes[i] = t[i];
  return 0;
}
