// Point search in a 2-D triangle grid (a walk over the neighbours, then a scan of the whole grid
// that may settle for a triangle at the boundary) and the interpolation of nodal data from one
// triangle grid to another over it.
#include <cmath>

#include "gridlib/ug2/ug2.hpp"
#include "gridlib/ug3/ug_interp_passes.hpp"

namespace {

// Sub-areas of triangle e seen from (px, py), turned positive for a clockwise triangle.
struct SubAreas {
  double a[3], s, amin;
};

SubAreas sub_areas(const int* iniel, const double* x, int e, double px, double py) {
  const int n1 = iniel[3 * e], n2 = iniel[3 * e + 1], n3 = iniel[3 * e + 2];
  const double x1 = x[2 * n1] - px, y1 = x[2 * n1 + 1] - py, x2 = x[2 * n2] - px, y2 = x[2 * n2 + 1] - py,
               x3 = x[2 * n3] - px, y3 = x[2 * n3 + 1] - py;
  SubAreas r;
  r.a[0] = x2 * y3 - y2 * x3;
  r.a[1] = x3 * y1 - y3 * x1;
  r.a[2] = x1 * y2 - y1 * x2;
  r.s = r.a[0] + r.a[1] + r.a[2];
  if (r.s < 0)
    for (double* v : {&r.a[0], &r.a[1], &r.a[2], &r.s}) *v = -*v;
  r.amin = std::fmin(r.a[0], std::fmin(r.a[1], r.a[2]));
  return r;
}

// Whether an edge of least sub-area lies on the boundary.
bool least_edge_on_boundary(const int* ieliel, int e, const SubAreas& r) {
  for (int k = 0; k < 3; ++k)
    if (r.a[k] == r.amin && ieliel[3 * e + k] < 0) return true;
  return false;
}

}  // namespace

int ug2_srch(int* ielem, int mark, int mode, int nelem, const int* ieliel, const int* iniel, double tol, double btol,
             double px, double py, int* marks, double* w1, double* w2, double* w3, const double* x) {
  auto weights = [&](const SubAreas& r) {
    const double f = 1.0 / r.s;
    *w1 = r.a[0] * f, *w2 = r.a[1] * f, *w3 = r.a[2] * f;
  };
  // 1-2. the walk towards the point
  int cur = *ielem;
  SubAreas last{};
  for (;;) {
    marks[cur] = mark;
    const SubAreas r = sub_areas(iniel, x, cur, px, py);
    if (tol * r.s + r.amin >= 0) {
      *ielem = cur;
      weights(r);
      return 0;
    }
    int next = 0;
    bool at_boundary = false;
    for (int k = 0; k < 3 && !next; ++k) {
      if (r.a[k] >= 0) continue;
      const int nb = ieliel[3 * cur + k];
      if (nb <= 0)
        at_boundary = true;
      else if (marks[nb] != mark)
        next = nb;
      else
        at_boundary = false;
    }
    if (next) {
      cur = next;
      continue;
    }
    last = r;
    if (at_boundary && btol * r.s + r.amin >= 0) {
      *ielem = cur;
      weights(r);
      return 0;
    }
    break;
  }
  if (mode == 0) return 1;
  // 3. the scan of every triangle the walk left
  int candidate = 0, nearest = 0;
  double best = btol, nbest = 0;
  SubAreas cand_r{}, near_r{};
  // the triangle the walk ended in is marked, so the scan skips it: it is the first
  // nearest-boundary candidate, which the scan replaces by one at least as near
  if (mode == 2 && last.amin < 0 && least_edge_on_boundary(ieliel, cur, last))
    nearest = cur, nbest = std::fabs(last.amin) / last.s, near_r = last;
  for (int i = 1; i <= nelem; ++i) {
    if (marks[i] == mark) continue;
    marks[i] = mark;
    const SubAreas r = sub_areas(iniel, x, i, px, py);
    if (tol * r.s + r.amin >= 0) {
      *ielem = i;
      weights(r);
      return 0;
    }
    bool became = false;
    if (btol > tol && btol * r.s + r.amin >= 0 && least_edge_on_boundary(ieliel, i, r) && best * r.s + r.amin >= 0) {
      candidate = i, best = std::fabs(r.amin) / r.s, cand_r = r, became = true;
    }
    if (mode == 2 && !became && r.amin < 0 && least_edge_on_boundary(ieliel, i, r) &&
        (!nearest || nbest * r.s + r.amin >= 0)) {
      nearest = i, nbest = std::fabs(r.amin) / r.s, near_r = r;
    }
  }
  if (candidate) {
    *ielem = candidate;
    weights(cand_r);
    return 0;
  }
  if (nearest) {
    *ielem = nearest;
    weights(near_r);
    return -1;
  }
  return 1;
}

int ug2_interp(int mmsg, int nelem_s, int nelem_t, int nnode_s, int nnode_t, int nscalar, double tol, double btol,
               int nvector, const int* ieliel_s, const int* iniel_s, const int* iniel_t, int* host, int* marks,
               const double* scalar_s, double* scalar_t, const double* vector_s, double* vector_t, const double* x_s,
               const double* x_t) {
  const ug_interp::Grids g{nelem_s, nelem_t, nnode_s,  nnode_t,  nscalar,  nvector,
                           iniel_s, iniel_t, scalar_s, scalar_t, vector_s, vector_t};
  auto search = [&](int& start, int mark, int mode, double boundary_tol, int node, double* w) {
    return ug2_srch(&start, mark, mode, nelem_s, ieliel_s, iniel_s, tol, boundary_tol, x_t[2 * node],
                    x_t[2 * node + 1], marks, &w[0], &w[1], &w[2], x_s);
  };
  return ug_interp::passes<3, 2>("UG2", 215, mmsg, g, tol, btol, host, marks, search);
}
