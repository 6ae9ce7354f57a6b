// High-order nodes of the triangles of a meshed CAD face and the renumbering of a turned triangle.
#include "driver/vardoa_cadpk.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_cadho.hpp"
#include "highorder/qwk_nodes.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "xov/xov_types.hpp"

namespace {

constexpr int kP1Ordering[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The node-order table of the degree-k triangle (k = 1 to 10), null above.
const int* tri_ordering(int k) { return k == 1 ? kP1Ordering : xov_NodeOrdering(2, k); }

}  // namespace

void am_inithogeom_(int k, double* refedge, double* reftri, int* lnoed) {
  qwk_CreatePkGeometry(1, k, refedge);
  qwk_CreatePkGeometry(2, k, reftri);
  const int v[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  for (int e = 0; e < 3; ++e) {
    int* row = lnoed + std::size_t(e) * (k + 1);
    row[0] = v[e][0];
    row[1] = v[e][1];
    for (int i = 1; i < k; ++i) row[1 + i] = 3 + e * (k - 1) + i;
  }
}

void am_fliphoface_(int k, int code, int* dst, const int* src) {
  if (k <= 1) return;
  const int* ord = tri_ordering(k);
  if (!ord || code < 1 || code > 3) {
    kprintf("  ## ERROR: AM_FLIPHOFACE: INVALID DEGREE %d OR EDGE CODE %d \n", k, code);
    vardoa_internalexit_();
  }
  const int nn = (k + 1) * (k + 2) / 2;
  // node (from 0) of every position of the position order
  int node_at[66];
  for (int j = 0; j < nn; ++j) node_at[posTri(k, ord[3 * j], ord[3 * j + 1], ord[3 * j + 2])] = j;
  // exchanging the vertices of edge `code` exchanges the two exponents other than entry `code`
  const int i1 = code % 3, i2 = (code + 1) % 3;
  for (int j = 3; j < nn; ++j) {
    int b[3] = {ord[3 * j], ord[3 * j + 1], ord[3 * j + 2]};
    std::swap(b[i1], b[i2]);
    dst[node_at[posTri(k, b[0], b[1], b[2])] - 3] = src[j - 3];
  }
}

void am_curvetripk_(msh* mesh, msh* cad, int k, int mpoin, int mbpoi, int& np, int& npb, int ntri, Cols<double> coord,
                    Vec1<int> lpoib, Cols<int> bconi, Cols<double> bconr, Cols<const int> tri, Cols<int> ho, int face,
                    int& ierr) {
  ierr = 0;
  if (k < 2) return;
  // the face's edges, each once (smaller vertex first)
  const int medge = 3 * ntri + 8;
  std::vector<int> ledge(2 * (std::size_t(medge) + 1)), lelem(std::size_t(medge) + 1), head(std::size_t(np) + 1);
  int nedge = 0, eerr = 0;
  getedge3_elf_(np, ntri, 0, medge, nedge, tri, Cols<const int>(nullptr, 4), Cols<int>(ledge.data(), 2),
                Vec1<int>(lelem.data()), Vec1<int>(head.data()), eerr);
  if (eerr != 0) {
    ierr = 3;
    return;
  }
  const long long need = np + (long long)(k - 1) * nedge + (long long)ntri * (k - 1) * (k - 2) / 2;
  const long long needb = npb + (need - np);
  if (mpoin < need || mbpoi < needb) {
    kprint("  ## ERROR: AM_CURVETRIPK: NOT ENOUGH POINTS MPOIN ", mpoin);
    kprint("  NEEDED ", need);
    ierr = 1;
    return;
  }
  kline("  Creating HO nodes on the patch");
  const Cols<const int> ed(ledge.data(), 2);
  const int ne = k - 1, nho = (k + 1) * (k + 2) / 2 - 3;
  auto key = [](int a, int b) { return (static_cast<long long>(a) << 32) | static_cast<unsigned>(b); };
  std::unordered_map<long long, int> edge_of;
  edge_of.reserve(std::size_t(nedge) * 2);
  std::vector<int> first(std::size_t(nedge) + 1);  // the first node of each edge, in order from its smaller vertex
  auto uv_of = [&](int p) { return bconr.col(lpoib[p]); };
  // a new node at face parameters (u, v), its records from those of vertex `from`
  auto add_node = [&](const double* uv, int from, int type) {
    double xyz[3] = {0, 0, 0};
    int32_t e = 1;
    am_getxyzfromcaduv_(cad, face, xyz, uv, e);
    if (e != 0) return false;
    const int p = ++np, b = ++npb, rb = lpoib[from];
    for (int c = 1; c <= 3; ++c) coord(c, p) = xyz[c - 1];
    for (int c = 2; c <= 6; ++c) bconi(c, b) = bconi(c, rb);
    for (int c = 1; c <= 5; ++c) bconr(c, b) = bconr(c, rb);
    bconi(1, b) = p;
    if (type > 0) bconi(4, b) = type;
    bconr(1, b) = uv[0], bconr(2, b) = uv[1];
    lpoib[p] = b;
    return true;
  };
  auto failed = [&] {
    kprint("  ## ERROR: AM_CURVETRIPK: HIGH-ORDER NODES NOT PLACED ON FACE ", face);
    ierr = 2;
  };
  std::vector<double> nodes(5 * std::size_t(nho));
  for (int e = 1; e <= nedge; ++e) {
    const int a = ed(1, e), b = ed(2, e);
    edge_of.emplace(key(a, b), e);
    int perr = 0;
    cad_projedgehonodes_(cad, k, 1, face, uv_of(a), uv_of(b), nodes.data(), perr);
    if (perr != 0) return failed();
    int found = 0, type = 0;
    glofndhashefr_(mesh, a, b, found, type);
    if (found == 0) kline(" ** internal : invalid edge ");
    const int t = found == 0 ? 0 : type == 1 ? 1 : 2;
    first[std::size_t(e)] = np + 1;
    for (int i = 0; i < ne; ++i)
      if (!add_node(&nodes[5 * std::size_t(i)], a, t)) return failed();
  }
  // each triangle's edge slots from the edge's nodes, reversed when it runs from the larger vertex
  constexpr int kEdge[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  for (int f = 1; f <= ntri; ++f) {
    if (tri(1, f) <= 0) continue;
    for (int s = 0; s < 3; ++s) {
      const int a = tri(kEdge[s][0], f), b = tri(kEdge[s][1], f);
      const auto it = edge_of.find(key(std::min(a, b), std::max(a, b)));
      if (it == edge_of.end()) {
        kprint(" ** internal : error in the ho edge to tri database", s + 1, f);
        continue;
      }
      const int n0 = first[std::size_t(it->second)];
      for (int i = 0; i < ne; ++i) ho(s * ne + i + 1, f) = a < b ? n0 + i : n0 + ne - 1 - i;
    }
  }
  // interior nodes
  if (k < 3) return;
  for (int f = 1; f <= ntri; ++f) {
    if (tri(1, f) <= 0) continue;
    int perr = 0;
    cad_projsurfhonodes_(cad, k, face, uv_of(tri(1, f)), uv_of(tri(2, f)), uv_of(tri(3, f)), nodes.data(), perr);
    if (perr != 0) return failed();
    for (int i = 3 * ne; i < nho; ++i) {
      if (!add_node(&nodes[5 * std::size_t(i)], tri(1, f), 2)) return failed();
      ho(i + 1, f) = np;
    }
  }
}
