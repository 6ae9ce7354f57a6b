// Straight sub-meshes of the node lattice of degree-k triangles and tetrahedra: the tetrahedron cut
// into k^3 sub-tetrahedra or into hexahedra, prisms and corner tetrahedra, the triangle into k^2
// sub-triangles. Pure functions of the degree; the caller owns every array.
#include <cstddef>

#include "highorder/qwk_libtet.hpp"
#include "support/kprint.hpp"

namespace {

// Cell vertices as offsets (di, dj, dl) from the anchor.
constexpr int kHex[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Vertices 0 to 2 are the triangle in layer l and 3 to 5 the same triangle one layer up.
constexpr int kRight[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
// Vertices 0 to 2 form a triangle in row j and 3 to 5 the same triangle moved by (-1, 1, 0). The
// anchor therefore needs i of at least 1.
constexpr int kSlant[6][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 1, 0}, {-1, 1, 1}, {0, 1, 0}};
constexpr int kCorner[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Their cuts into tetrahedra, by cell vertex (from 0).
constexpr int kHexCut[6][4] = {{0, 1, 3, 4}, {1, 3, 4, 5}, {3, 4, 5, 7}, {2, 7, 5, 6}, {1, 2, 3, 5}, {2, 3, 5, 7}};
constexpr int kRightCut[3][4] = {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}};
constexpr int kSlantCut[3][4] = {{0, 2, 5, 1}, {0, 5, 3, 1}, {1, 5, 3, 4}};

enum class Cell { hex, right, slant, corner };

// True means the caller must return 0; its output arguments are still untouched then.
bool refused(const char* name, int deg) {
  if (deg >= 1) return false;
  kprintf("  ## ERROR: %s: invalid degree %d\n", name, deg);
  return true;
}

void lattice_nodes(int k, int& nbrNod, double* crd) {
  const double dk = static_cast<double>(k);
  std::size_t n = 0;
  // The index i runs fastest, then j, then l. IdxRefTetMsh counts in the same order from 1, so
  // changing one without the other would break the connectivity.
  for (int l = 0; l <= k; ++l)
    for (int j = 0; j <= k - l; ++j)
      for (int i = 0; i <= k - l - j; ++i, ++n) {
        crd[3 * n] = i / dk;
        crd[3 * n + 1] = j / dk;
        crd[3 * n + 2] = l / dk;
      }
  nbrNod = static_cast<int>(n);
}

// Visits the cells of the lattice in walk order: f(kind, vertex numbers).
template <class F>
void walk_cells(int k, F&& f) {
  // One buffer serves every cell, so the callback has to copy the vertex numbers it wants to keep.
  int v[8];
  auto cell = [&](Cell kind, const int (*off)[3], int nv, int i, int j, int l) {
    for (int a = 0; a < nv; ++a) v[a] = IdxRefTetMsh(k, i + off[a][0], j + off[a][1], l + off[a][2]);
    f(kind, v);
  };
  for (int l = 0; l < k; ++l) {
    // The layer has m rows of cells that end in two prisms, and a corner tetrahedron after them.
    const int m = k - l - 1;
    for (int j = 0; j < m; ++j) {
      // Row j holds hexahedra while they fit under the slanted face, then one prism of each kind.
      // For k = 2 the bottom layer has no hexahedron, two prisms and a corner, and the top layer
      // one corner: 3 + 3 + 1 + 1 = 8 tetrahedra.
      for (int i = 0; i <= m - 2 - j; ++i) cell(Cell::hex, kHex, 8, i, j, l);
      cell(Cell::right, kRight, 6, m - 1 - j, j, l);
      cell(Cell::slant, kSlant, 6, m - j, j, l);
    }
    cell(Cell::corner, kCorner, 4, 0, m, l);
  }
}

}  // namespace

// Counts the nodes before (i, j, l): those of the row, of the earlier rows in the layer and of the
// full layers below. For degree 2, (0, 1, 1) gives 1 + 2 + 6 = 9. The indices are not checked, and
// l = 0 gives the triangle's numbering.
int IdxRefTetMsh(int deg, int i, int j, int l) {
  int idx = 1 + i;
  for (int u = 0; u < j; ++u) idx += deg - l - u + 1;
  for (int m = 0; m < l; ++m) idx += (deg - m + 1) * (deg - m + 2) / 2;
  return idx;
}

// The tet array must hold 4 deg^3 node numbers.
int qwk_RefTetMshTetras(int deg, int& nbrNod, double* crd, int& nbrTet, int* tet) {
  if (refused("qwk_RefTetMshTetras", deg)) return 0;
  lattice_nodes(deg, nbrNod, crd);
  std::size_t n = 0;
  auto put = [&](const int* v, const int (*cut)[4], int ncut) {
    for (int t = 0; t < ncut; ++t, ++n)
      for (int a = 0; a < 4; ++a) tet[4 * n + a] = v[cut[t][a]];
  };
  walk_cells(deg, [&](Cell kind, const int* v) {
    switch (kind) {
      case Cell::hex: put(v, kHexCut, 6); break;
      case Cell::right: put(v, kRightCut, 3); break;
      case Cell::slant: put(v, kSlantCut, 3); break;
      case Cell::corner:
        for (int a = 0; a < 4; ++a) tet[4 * n + a] = v[a];
        ++n;
        break;
    }
  });
  nbrTet = static_cast<int>(n);
  return 1;
}

// Keeps the cells uncut, with both prism kinds in one list. Degree k gives k tetrahedra, k(k - 1)
// prisms and k(k - 1)(k - 2)/6 hexahedra: 3, 6 and 1 for degree 3.
int RefTetMsh(int deg, int& nbrNod, double* crd, int& nbrTet, int* tet, int& nbrPri, int* pri, int& nbrHex, int* hex) {
  if (refused("RefTetMsh", deg)) return 0;
  lattice_nodes(deg, nbrNod, crd);
  std::size_t nt = 0, np = 0, nh = 0;
  walk_cells(deg, [&](Cell kind, const int* v) {
    if (kind == Cell::hex) {
      for (int a = 0; a < 8; ++a) hex[8 * nh + a] = v[a];
      ++nh;
    } else if (kind == Cell::corner) {
      for (int a = 0; a < 4; ++a) tet[4 * nt + a] = v[a];
      ++nt;
    } else {
      for (int a = 0; a < 6; ++a) pri[6 * np + a] = v[a];
      ++np;
    }
  });
  nbrTet = static_cast<int>(nt), nbrPri = static_cast<int>(np), nbrHex = static_cast<int>(nh);
  return 1;
}

int qwk_RefTriMsh(int deg, int& nbrNod, double* crd, int& nbrTri, int* tri) {
  if (refused("qwk_RefTriMsh", deg)) return 0;
  const int k = deg;
  const double dk = static_cast<double>(k);
  std::size_t n = 0;
  for (int j = 0; j <= k; ++j)
    for (int i = 0; i <= k - j; ++i, ++n) {
      crd[3 * n] = i / dk;
      crd[3 * n + 1] = j / dk;
      crd[3 * n + 2] = 0.0;
    }
  nbrNod = static_cast<int>(n);
  std::size_t t = 0;
  auto node = [&](int i, int j) { return IdxRefTetMsh(k, i, j, 0); };
  for (int j = 0; j < k; ++j)
    for (int i = 0; i <= k - 1 - j; ++i) {
      tri[3 * t] = node(i, j), tri[3 * t + 1] = node(i + 1, j), tri[3 * t + 2] = node(i, j + 1);
      ++t;
      // The inverted triangle needs node (i + 1, j + 1), which the last cell of a row lacks. Both
      // triangles turn the same way, and degree 2 gives 3 upright and 1 inverted.
      if (i <= k - 2 - j) {
        tri[3 * t] = node(i + 1, j), tri[3 * t + 1] = node(i + 1, j + 1), tri[3 * t + 2] = node(i, j + 1);
        ++t;
      }
    }
  nbrTri = static_cast<int>(t);
  return 1;
}

void qwk_StatsRefTetMsh(int deg, int& nbrHex, int& nbrTet) {
  if (deg < 2) {
    nbrHex = 0, nbrTet = 1;
    return;
  }
  // nbrTet counts the full cut into tetrahedra, not the corner cells that RefTetMsh returns beside
  // its hexahedra.
  nbrHex = deg * (deg - 1) * (deg - 2) / 6;
  nbrTet = deg * deg * deg;
}

void qwk_StatsRefTriMsh(int deg, int& nbrNod, int& nbrTri) {
  if (deg < 0) {
    nbrNod = nbrTri = 0;
  } else {
    nbrNod = (deg + 1) * (deg + 2) / 2;
    nbrTri = deg * deg;
  }
  kprintf("  nbrTri %d\n", nbrTri);
}
