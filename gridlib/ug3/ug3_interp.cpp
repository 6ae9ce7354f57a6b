// Transfer of nodal data from one tetrahedral grid to another on the shared interpolation passes,
// and the physical location map that sorts a grid's nodes into a lattice of boxes.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_lines.hpp"
#include "gridlib/ug3/ug_interp_passes.hpp"

// Hands the grids and a point locator to the shared passes, here for 4-node elements in 3
// dimensions. The lambda ties the passes to ug3_srch: they choose the target node, start element,
// mark and tolerance, and it supplies the source grid and the four weights' addresses.
int ug3_interp(int mmsg, int nelem_s, int nelem_t, int nnode_s, int nnode_t, int nscalar, double tol, double btol,
               int nvector, const int* ieliel_s, const int* iniel_s, const int* iniel_t, int* host, int* marks,
               const double* scalar_s, double* scalar_t, const double* vector_s, double* vector_t, const double* x_s,
               const double* x_t) {
  const ug_interp::Grids g{nelem_s, nelem_t, nnode_s,  nnode_t,  nscalar,  nvector,
                           iniel_s, iniel_t, scalar_s, scalar_t, vector_s, vector_t};
  auto search = [&](int& start, int mark, int mode, double boundary_tol, int node, double* w) {
    // The product is formed in size_t because 3 * node would overflow an int for node numbers
    // above about 715 million.
    const double* p = x_t + 3 * std::size_t(node);
    return ug3_srch(&start, mark, mode, nelem_s, ieliel_s, iniel_s, tol, boundary_tol, p[0], p[1], p[2], marks,
                    &w[0], &w[1], &w[2], &w[3], x_s);
  };
  return ug_interp::passes<4, 3>("UG3", 319, mmsg, g, tol, btol, host, marks, search);
}

namespace ug3_inix_detail {

// The nearest integer, halves away from zero.
int nearest(double v) { return int(std::lround(v)); }

}  // namespace ug3_inix_detail

using namespace ug3_inix_detail;

int ug3_inix(int ngroup, int nnode, int* nbx, int* nby, int* nbz, int* sorted, double tol, int* offset, int* ibox,
             double* sx, double* sy, double* sz, double* xmin, double* ymin, double* zmin, const double* x) {
  // An axis never goes below one interval, which is two boxes, so 2 * 2 * 2 = 8 is the smallest
  // lattice the trimming loop can reach.
  if (ngroup < 8) return ug3::fail(311, "physical location map requires 8 or more sorting groups");
  // Node 1 is read before any count is tested, so nnode must be at least 1.
  double lo[3] = {x[3], x[4], x[5]}, hi[3] = {x[3], x[4], x[5]};
  for (int i = 2; i <= nnode; ++i)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], x[3 * std::size_t(i) + c]);
      hi[c] = std::max(hi[c], x[3 * std::size_t(i) + c]);
    }
  *xmin = lo[0], *ymin = lo[1], *zmin = lo[2];
  const double d[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const double dmax = std::max({d[0], d[1], d[2]});
  const double e = tol * dmax;
  bool flat[3];
  // Written as a negated comparison so that a grid whose nodes all coincide (every extent 0)
  // counts as flat on each axis and no extent is divided by later.
  for (int c = 0; c < 3; ++c) flat[c] = !(d[c] > e);
  const int lead = d[0] == dmax ? 0 : d[1] == dmax ? 1 : 2;
  int other[2], m = 0;
  for (int c = 0; c < 3; ++c)
    if (c != lead) other[m++] = c;
  double ratio[3] = {1, 1, 1};
  for (int o : other) ratio[o] = flat[o] ? 1.0 : d[lead] / d[o];
  // Solves n * (n / r1) * (n / r2) = ngroup for the count along the longest axis, which makes the
  // boxes nearly cubic. With 1000 groups and extents 4, 2, 1 the ratios are 2 and 4, cbrt(8000) =
  // 20, and the axes get 20, 9 and 4 intervals.
  const double cube = std::cbrt(double(ngroup) * ratio[other[0]] * ratio[other[1]]);
  int n[3];
  n[lead] = std::max(nearest(lead == 2 ? cube - 1.0 : cube), 1);
  for (int o : other) n[o] = flat[o] ? 1 : std::max(nearest(n[lead] / ratio[o] - 1.0), 1);
  auto boxes = [&] { return (long long)(n[0] + 1) * (n[1] + 1) * (n[2] + 1); };
  // In the example 21 * 10 * 5 = 1050 is too many, and one step on the longest axis gives 20 * 10
  // * 5 = 1000. The last branch cannot bring a count below 1: with the other two at 1, more than 8
  // boxes means it is at least 2.
  while (boxes() > ngroup) {
    if (n[lead] > 1)
      --n[lead];
    else if (n[other[0]] > 1)
      --n[other[0]];
    else
      --n[other[1]];
  }
  const double scale[3] = {flat[0] ? 1.0 : n[0] / d[0], flat[1] ? 1.0 : n[1] / d[1], flat[2] ? 1.0 : n[2] / d[2]};
  *sx = scale[0], *sy = scale[1], *sz = scale[2];
  const int nb[3] = {n[0] + 1, n[1] + 1, n[2] + 1};
  *nbx = nb[0], *nby = nb[1], *nbz = nb[2];
  const int nboxes = nb[0] * nb[1] * nb[2];
  std::fill(offset + 1, offset + nboxes + 2, 0);
  for (int i = 1; i <= nnode; ++i) {
    int ix[3];
    // Rounding to the nearest of n + 1 lattice points makes the end boxes half as wide as the
    // inner ones; the clamp catches values that roundoff pushes past either end.
    for (int c = 0; c < 3; ++c)
      ix[c] = std::clamp(nearest((x[3 * std::size_t(i) + c] - lo[c]) * scale[c]), 0, nb[c] - 1);
    const int b = ix[2] * nb[0] * nb[1] + ix[1] * nb[0] + ix[0] + 1;
    ibox[i] = b;
    ++offset[b + 1];
  }
  // offset[b + 1] holds the count of box b: running sums give each box's start, placing advances it
  offset[1] = 1;
  for (int b = 1; b <= nboxes; ++b) offset[b + 1] += offset[b];
  // Nodes are placed in ascending order, so each box lists its nodes by rising number.
  for (int i = 1; i <= nnode; ++i) sorted[offset[ibox[i]]++] = i;
  // Placing has moved each offset[b] to the start of box b + 1, so a shift by one restores the
  // starts; it runs downward to read each value before overwriting it. Box b then occupies
  // sorted[offset[b]] up to sorted[offset[b + 1] - 1].
  for (int b = nboxes; b >= 1; --b) offset[b + 1] = offset[b];
  offset[1] = 1;
  return 0;
}
