// Size measures of elements and node sets: the circumsphere of a tetrahedron, extents, squared
// distances, the shortest edge of each kind and its test against the element's extent, relative
// edge lengths, the shortest-to-longest edge ratio, and the marking of the tetrahedra within a
// number of node layers of bad elements or of selected boundary faces.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_elem.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

using ug3::V3;

namespace {

// N comes from the length of the brace list, so the caller must pass the kind with that many
// nodes.
template <int N>
double dx_kind_mins(int kind, const int (&n)[N], const double* x) {
  V3 p[N];
  for (int k = 0; k < N; ++k) p[k] = ug3::node(x, n[k]);
  return ug3e::min_edge2(kind, p);
}

int dx_kind_chk(int kind, int e, const int* conn, double* dxmin, double* dxref, const double* x, double tol) {
  // Eight places hold the nodes of the largest kind, the hexahedron.
  V3 p[8];
  ug3e::load(kind, conn, e, x, p);
  return ug3e::short_edge(kind, p, tol, dxmin, dxref);
}

// Layers of node marks from the seeds (mark 1) over the node-to-element map, then the element marks:
// 1 for every tetrahedron with a marked node (the element marks serve as the visited flags first).
void grow_node_layers(int nelem, int nnode, int nlayers, const int* iniel, const int* ielin, const int* jelin,
                      int* node_mark, int* elem_mark) {
  // An element needs one visit only: afterwards all four of its nodes carry a mark, so a later
  // visit would change nothing.
  int* visited = elem_mark;
  std::fill(visited, visited + nelem + 1, 0);
  // Pass k spreads from the nodes marked k and gives k + 1 to unmarked ones, so nodes reached in
  // this pass wait for the next. With nlayers 0 the seeds alone decide, and the elements touching
  // them are still marked; with 1, elements touching any node of those are added.
  for (int k = 1; k <= nlayers; ++k)
    for (int i = 1; i <= nnode; ++i) {
      if (node_mark[i] != k) continue;
      // The elements at node i lie between two offsets, so jelin needs a valid entry at nnode + 1.
      for (int q = jelin[i]; q < jelin[i + 1]; ++q) {
        const int h = ielin[q];
        if (visited[h]) continue;
        visited[h] = 1;
        for (int m = 0; m < 4; ++m) {
          int& mark = node_mark[iniel[4 * std::size_t(h) + m]];
          if (mark == 0) mark = k + 1;
        }
      }
    }
  // Overwrites the visited flags; an element that was never visited is marked too if it touches a
  // node of the last layer.
  for (int e = 1; e <= nelem; ++e) {
    const int* row = iniel + 4 * std::size_t(e);
    elem_mark[e] = node_mark[row[0]] || node_mark[row[1]] || node_mark[row[2]] || node_mark[row[3]] ? 1 : 0;
  }
}

}  // namespace

void ug3_dv(int e, const int* iniel, double* r2, double* xc, double* yc, double* zc, const double* x) {
  V3 p[4];
  ug3e::load(ug3e::tet, iniel, e, x, p);
  const V3 a = p[1] - p[0], b = p[2] - p[0], c = p[3] - p[0];
  // Twice the triple product, which is 12 times the signed volume. Its sign cancels in the centre
  // formula, so either orientation of the element works.
  const double d = 2.0 * ug3::dot(a, ug3::cross(b, c));
  if (d == 0) {
    // a flat tetrahedron has no circumsphere: an infinite one about its centroid
    const V3 m = 0.25 * (p[0] + p[1] + p[2] + p[3]);
    *r2 = HUGE_VAL;
    *xc = m.x;
    *yc = m.y;
    *zc = m.z;
    return;
  }
  // The centre relative to the first node. For edges (1,0,0), (0,1,0) and (0,0,1) d is 2, o is
  // (0.5, 0.5, 0.5) and the squared radius 0.75.
  const V3 o = (1.0 / d) * (ug3::norm2(a) * ug3::cross(b, c) + ug3::norm2(b) * ug3::cross(c, a) +
                            ug3::norm2(c) * ug3::cross(a, b));
  *r2 = ug3::norm2(o);
  *xc = p[0].x + o.x;
  *yc = p[0].y + o.y;
  *zc = p[0].z + o.z;
}

// The longest side of the axis-aligned box around nodes 1 to n, not the largest distance between
// two nodes.
double ug3_dx(int n, const double* x) {
  if (n < 1) return 0.0;
  // Node 1 starts at x[3], as each node takes three entries and entry 0 is unused.
  double lo[3] = {x[3], x[4], x[5]}, hi[3] = {x[3], x[4], x[5]};
  for (int i = 2; i <= n; ++i)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], x[3 * std::size_t(i) + c]);
      hi[c] = std::max(hi[c], x[3 * std::size_t(i) + c]);
    }
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// As ug3_dx, but over the listed nodes; the list itself starts at index 0 and holds 1-based node
// numbers.
double ug3_dxref(int n, const int* list, const double* x) {
  if (n < 2) return 0.0;
  double lo[3], hi[3];
  for (int c = 0; c < 3; ++c) lo[c] = hi[c] = x[3 * std::size_t(list[0]) + c];
  for (int k = 1; k < n; ++k)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], x[3 * std::size_t(list[k]) + c]);
      hi[c] = std::max(hi[c], x[3 * std::size_t(list[k]) + c]);
    }
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// The result is squared; ug3_edge_length takes the root itself.
double ug3_dxs(int a, int b, const double* x) { return ug3::norm2(ug3::node(x, a) - ug3::node(x, b)); }

double ug3_tet_dxmins(int n1, int n2, int n3, int n4, const double* x) {
  return dx_kind_mins(ug3e::tet, {n1, n2, n3, n4}, x);
}

double ug3_pyramid_dxmins(int n1, int n2, int n3, int n4, int n5, const double* x) {
  return dx_kind_mins(ug3e::pyramid, {n1, n2, n3, n4, n5}, x);
}

double ug3_prism_dxmins(int n1, int n2, int n3, int n4, int n5, int n6, const double* x) {
  return dx_kind_mins(ug3e::prism, {n1, n2, n3, n4, n5, n6}, x);
}

double ug3_hex_dxmins(int n1, int n2, int n3, int n4, int n5, int n6, int n7, int n8, const double* x) {
  return dx_kind_mins(ug3e::hex, {n1, n2, n3, n4, n5, n6, n7, n8}, x);
}

int ug3_tet_dxchk(int e, const int* iniel, double* dxmin, double* dxref, const double* x, double tol) {
  return dx_kind_chk(ug3e::tet, e, iniel, dxmin, dxref, x, tol);
}

int ug3_pyramid_dxchk(int e, const int* inielc5, double* dxmin, double* dxref, const double* x, double tol) {
  return dx_kind_chk(ug3e::pyramid, e, inielc5, dxmin, dxref, x, tol);
}

int ug3_prism_dxchk(int e, const int* inielc6, double* dxmin, double* dxref, const double* x, double tol) {
  return dx_kind_chk(ug3e::prism, e, inielc6, dxmin, dxref, x, tol);
}

int ug3_hex_dxchk(int e, const int* inielc8, double* dxmin, double* dxref, const double* x, double tol) {
  return dx_kind_chk(ug3e::hex, e, inielc8, dxmin, dxref, x, tol);
}

// Each length is divided by the mean spacing of its end nodes: length 3 between spacings 1 and 2
// gives 2 * 3 / 3 = 2. Without elements both results are 0.
void ug3_edge_length(int nelem, const int* iniel, double* lmax, double* lmin, const double* df, const double* x) {
  double hi = 0.0, lo = 0.0;
  for (int e = 1; e <= nelem; ++e)
    for (int k = 0; k < 6; ++k) {
      const int a = iniel[4 * std::size_t(e) + ug3e::edges[ug3e::tet][k][0]];
      const int b = iniel[4 * std::size_t(e) + ug3e::edges[ug3e::tet][k][1]];
      const double l = std::sqrt(ug3_dxs(a, b, x)), d = df[a] + df[b];
      // a zero length is 0 whatever the spacing; a positive one over no spacing has no bound
      const double r = l == 0 ? 0.0 : d > 0 ? 2.0 * l / d : HUGE_VAL;
      hi = e == 1 && k == 0 ? r : std::max(hi, r);
      // The first edge sets the minimum; starting from the initial 0 would keep it at 0.
      lo = e == 1 && k == 0 ? r : std::min(lo, r);
    }
  *lmax = hi;
  *lmin = lo;
}

double ug3_lrmin(int first, int last, const int* iniel, double* ratio, const double* x) {
  // No ratio exceeds 1, so this start leaves the minimum unaffected and is the result for an empty
  // range.
  double r = 1.0;
  V3 p[4];
  for (int e = std::max(first, 1); e <= last; ++e) {
    ug3e::load(ug3e::tet, iniel, e, x, p);
    double lo = HUGE_VAL, hi = 0.0;
    for (int k = 0; k < 6; ++k) {
      const double l2 = ug3::norm2(p[ug3e::edges[ug3e::tet][k][1]] - p[ug3e::edges[ug3e::tet][k][0]]);
      lo = std::min(lo, l2);
      hi = std::max(hi, l2);
    }
    // Squares are compared and one root is taken at the end: squared edges 1 and 4 give 0.25,
    // hence 0.5. An element with all nodes in one place counts as 0.
    r = std::min(r, hi > 0 ? lo / hi : 0.0);
  }
  *ratio = std::sqrt(r);
  return *ratio;
}

// Returns 0 with a new mark array that the caller then owns, -1 when no element exceeds the angle,
// or an error code. In the last two cases *marks is left as it was.
int ug3_mq_elem(int nelem, int nnode, int nlayers, const int* iniel, int** marks, const double* x, double angle) {
  const double t = ug3::ssq_cos(angle);
  int err = 0;
  // The offsets run from 1 to nnode + 1, and with the unused entry 0 that makes nnode + 2.
  int* jelin = static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 2) * sizeof(int)));
  int* node_mark = static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 1) * sizeof(int)));
  // Each exit goes through here, so both work arrays are released whatever the result.
  auto done = [&](int code) {
    ug_free(jelin);
    ug_free(node_mark);
    return code;
  };
  if (err > 0) return done(ug3::fail(100340, "unable to allocate required memory"));
  std::fill(node_mark, node_mark + nnode + 1, 0);
  bool bad = false;
  V3 p[4];
  for (int e = 1; e <= nelem; ++e) {
    ug3e::load(ug3e::tet, iniel, e, x, p);
    if (!(ug3e::tet_ssq_max(p) + t > 0)) continue;
    bad = true;
    // The nodes of the bad elements are the seeds, mark 1, for the layers.
    for (int m = 0; m < 4; ++m) node_mark[iniel[4 * std::size_t(e) + m]] = 1;
  }
  if (!bad) return done(-1);
  int* out = static_cast<int*>(ug_malloc(&err, (std::size_t(nelem) + 1) * sizeof(int)));
  if (err > 0) return done(ug3::fail(100346, "unable to allocate required memory"));
  std::fill(out, out + nelem + 1, 0);
  int* ielin = nullptr;
  int mielin = 0, nelin = 0;
  const int code = ug3_ielin(1, nelem, &mielin, nnode, &nelin, iniel, nullptr, &ielin, jelin);
  if (code) {
    // The list may already have been allocated when the call fails, so it is released here too.
    ug_free(ielin);
    ug_free(out);
    return done(code);
  }
  grow_node_layers(nelem, nnode, nlayers, iniel, ielin, jelin, node_mark, out);
  ug_free(ielin);
  *marks = out;
  return done(0);
}

// Null pointers on entry decide ownership: a null *marks is allocated here and handed to the
// caller, a null *jelin means the node map is temporary. If no face reaches the threshold, the
// result is 0 and nothing is allocated or changed, so *marks may still be null.
int ug3_msd_elem(int first, int threshold, int nbface, int nelem, int nlayers, int nnode, int* mielin,
                 const int* inibf, const int* iniel, const int* values, int** ielin, int** jelin, int** marks) {
  bool any = false;
  for (int f = 1; f <= nbface && !any; ++f) any = values[f] >= threshold;
  if (!any) return 0;
  int err = 0;
  const bool own_marks = !*marks, own_map = !*jelin;
  int* out = own_marks ? static_cast<int*>(ug_malloc(&err, (std::size_t(std::max(nelem, 0)) + 1) * sizeof(int)))
                       : *marks;
  int* node_mark = static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 1) * sizeof(int)));
  int* map_start = own_map ? static_cast<int*>(ug_malloc(&err, (std::size_t(nnode) + 2) * sizeof(int))) : *jelin;
  // Releases only what this call allocated; the caller's own marks and offsets survive an error.
  auto fail = [&](int code) {
    if (own_marks) ug_free(out);
    if (own_map) ug_free(map_start);
    ug_free(node_mark);
    return code;
  };
  if (err > 0) return fail(ug3::fail(100339, "unable to allocate required memory"));
  int* list = *ielin;
  int capacity = *mielin;
  // A list without offsets is of no use, so the caller's list is released and the map is built
  // from empty.
  if (own_map) {
    ug_free(list);
    list = nullptr;
    capacity = 0;
  }
  int nelin = 0;
  // The call may move or enlarge the list, so the local pointer and capacity must be written back
  // on failure as well as on success when the map is the caller's.
  const int code = ug3_ielin(1, nelem, &capacity, nnode, &nelin, iniel, nullptr, &list, map_start);
  if (code) {
    if (own_map) {
      // The caller's pointer may still hold the list released above, so it has to be cleared
      // together with its capacity.
      ug_free(list);
      *ielin = nullptr;
      *mielin = 0;
    } else {
      *ielin = list;
      *mielin = capacity;
    }
    return fail(code);
  }
  std::fill(out, out + nelem + 1, 0);
  std::fill(node_mark, node_mark + nnode + 1, 0);
  for (int f = 1; f <= nbface; ++f)
    if (values[f] >= threshold)
      for (int k = 0; k < 3; ++k) node_mark[inibf[3 * std::size_t(f) + k]] = 1;
  grow_node_layers(nelem, nnode, nlayers, iniel, list, map_start, node_mark, out);
  // Elements below first are cleared only after the growth, so layers still spread through them.
  // The bound nelem + 1 keeps the loop inside the array when first is larger.
  for (int e = 1; e < std::min(first, nelem + 1); ++e) out[e] = 0;
  // A temporary map leaves the caller with null pointers and capacity 0; otherwise the caller
  // keeps the map, ready for reuse.
  if (own_map) {
    ug_free(list);
    ug_free(map_start);
    *ielin = nullptr;
    *jelin = nullptr;
    *mielin = 0;
  } else {
    *ielin = list;
    *mielin = capacity;
  }
  *marks = out;
  ug_free(node_mark);
  return 0;
}
