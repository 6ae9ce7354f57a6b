/*
 * Counts, for every cell of a uniform grid, the triangles that meet it. am_fillbuk_ narrows each
 * triangle to a block of cells, drops layers and rows that its vertices do not span, and asks
 * meets about the rest. meets goes from cheap to costly: a vertex in the cell, the plane against
 * the corners, then segment tests whose tolerances come from csd_volcros_.
 */
#include "kernel/geometry/am_fbuck.hpp"

#include <cmath>
#include <cstddef>

#include "kernel/geometry/am_crossing.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

namespace {

// The twelve cell edges and the twelve triangles covering the six cell faces, by corner (from 1).
constexpr int kBoxEdges[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                  {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
// Two triangles per cell face, numbered in the order gethexcrd_ writes the corners, so the tables
// and that function must change together: 1, 2, 6 and 1, 6, 5 cover the face at z2.
constexpr int kBoxTris[12][3] = {{1, 2, 6}, {1, 6, 5}, {2, 7, 6}, {2, 3, 7}, {3, 8, 7}, {3, 4, 8},
                                 {4, 5, 8}, {4, 1, 5}, {1, 3, 2}, {1, 4, 3}, {5, 7, 8}, {5, 6, 7}};

// The cell (from 0) of coordinate v on an axis, clipped into the grid.
int cell_of(double v, double v0, double d, int nbuk) {
  const double t = (v - v0) / d;
  // The negated comparison also sends NaN to cell 0, and clipping before the cast keeps huge
  // values from overflowing int. With v0 = 0, d = 0.5 and 4 cells, 1.3 gives cell 2 and 9 gives
  // cell 3.
  if (!(t >= 1.0)) return 0;
  if (t >= double(nbuk)) return nbuk - 1;
  return int(t);
}

bool crosses(const double* a, const double* b, const double* c, const double* p, const double* q) {
  int icross = 0;
  double t = 0.0;
  csd_volcros_(a, b, c, p, q, 0, icross, t);
  return icross != 0;
}

// Does triangle v[0..2] meet the closed cell with corners h (3 x 8)?
bool meets(const double* const* v, const double* nor, const double* lo, const double* hi, const double* h) {
  for (int i = 0; i < 3; ++i) {
    const double* p = v[i];
    if (p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] && p[2] <= hi[2])
      return true;
  }
  // Corners exactly on the plane count on neither side, so a cell that only touches the plane is
  // kept for the tests below.
  int above = 0, below = 0;
  for (int c = 0; c < 8; ++c) {
    const double* hc = h + 3 * c;
    const double s = (v[0][0] - hc[0]) * nor[0] + (v[0][1] - hc[1]) * nor[1] + (v[0][2] - hc[2]) * nor[2];
    above += s > 0.0;
    below += s < 0.0;
  }
  if (above == 8 || below == 8) return false;
  auto corner = [&](int k) { return h + 3 * (k - 1); };
  for (const auto& e : kBoxEdges)
    if (crosses(v[0], v[1], v[2], corner(e[0]), corner(e[1]))) return true;
  // A narrow triangle can run through the cell between its edges, so the sides of the triangle are
  // tried against the cell faces as well.
  constexpr int kFaceEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& fe : kFaceEdges)
    for (const auto& t : kBoxTris)
      if (crosses(corner(t[0]), corner(t[1]), corner(t[2]), v[fe[0]], v[fe[1]])) return true;
  return false;
}

}  // namespace

void gethexcrd_(double* crd, double x1, double x2, double y1, double y2, double z1, double z2) {
  const double xs[8] = {x1, x2, x2, x1, x1, x2, x2, x1};
  const double zs[8] = {z2, z2, z1, z1, z2, z2, z1, z1};
  for (int c = 0; c < 8; ++c) {
    crd[3 * c] = xs[c];
    crd[3 * c + 1] = c < 4 ? y1 : y2;
    crd[3 * c + 2] = zs[c];
  }
}

void am_fillbuk_(int ldcoor, int ldface, int, int nface, const double* coord, const int* faces, int, int nbuk,
                 const double* dxyz, const double* bounds, int* nfbuk, int, int& ierr) {
  ierr = 0;
  if (nbuk < 1 || !(dxyz[0] > 0.0) || !(dxyz[1] > 0.0) || !(dxyz[2] > 0.0)) {
    kprint("  ## ERROR: AM_FILLBUK: INVALID GRID ", nbuk);
    ierr = 1;
    return;
  }
  const std::size_t nb = std::size_t(nbuk);
  // The count is formed in size_t, because nbuk cubed leaves the range of a 32-bit int from 1291
  // on.
  for (std::size_t k = 0; k < nb * nb * nb; ++k) nfbuk[k] = 0;
  const Cols<const double> x(coord, ldcoor);
  const Cols<const int> f(faces, ldface);
  const double o[3] = {bounds[0], bounds[2], bounds[4]};
  int mx = 0;
  for (int e = 1; e <= nface; ++e) {
    const double* v[3] = {x.col(f(1, e)), x.col(f(2, e)), x.col(f(3, e))};
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = nbuk;
      hi[a] = -1;
      for (int i = 0; i < 3; ++i) {
        const int c = cell_of(v[i][a], o[a], dxyz[a], nbuk);
        lo[a] = c < lo[a] ? c : lo[a];
        hi[a] = c > hi[a] ? c : hi[a];
      }
    }
    double nor[3];
    gnorfa_(0, x, f.col(e), nor);
    // Does some vertex reach up to hi and some down to lo on axis a?
    auto slab = [&](int a, double l, double h) {
      return (v[0][a] >= l || v[1][a] >= l || v[2][a] >= l) && (v[0][a] <= h || v[1][a] <= h || v[2][a] <= h);
    };
    double clo[3], chi[3], hex[24];
    for (int k = lo[2]; k <= hi[2]; ++k) {
      clo[2] = o[2] + k * dxyz[2];
      chi[2] = clo[2] + dxyz[2];
      if (!slab(2, clo[2], chi[2])) continue;
      for (int j = lo[1]; j <= hi[1]; ++j) {
        clo[1] = o[1] + j * dxyz[1];
        chi[1] = clo[1] + dxyz[1];
        if (!slab(1, clo[1], chi[1])) continue;
        for (int i = lo[0]; i <= hi[0]; ++i) {
          clo[0] = o[0] + i * dxyz[0];
          chi[0] = clo[0] + dxyz[0];
          if (!slab(0, clo[0], chi[0])) continue;
          gethexcrd_(hex, clo[0], chi[0], clo[1], chi[1], clo[2], chi[2]);
          if (!meets(v, nor, clo, chi, hex)) continue;
          // The x index runs fastest, from 0: with nbuk = 10, cell (2, 3, 4) is entry 432.
          int& n = nfbuk[std::size_t(i) + nb * (std::size_t(j) + nb * std::size_t(k))];
          ++n;
          if (n > mx) mx = n;
        }
      }
    }
  }
  kprint(" max faces in bucket ", mx);
}
