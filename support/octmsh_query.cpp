// Octree queries: nearest item, items near a box, projection onto an item, and the distances the
// nearest search measures.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "support/octmsh.hpp"
#include "support/octmsh_local.hpp"

using namespace octmsh_local;

// ---- distances ---------------------------------------------------------------------------------

double DisVerEdg(const OctSeg& e, const double* p) {
  double w[3];
  sub(p, e.a, w);
  // Signed distance along the unit direction from the first end to the foot of p: negative before
  // that end, greater than len past the other.
  const double s = dot(e.u, w);
  const double q[3] = {e.a[0] + s * e.u[0], e.a[1] + s * e.u[1], e.a[2] + s * e.u[2]};
  const double qa = std::sqrt(dist2(q, e.a)), qb = std::sqrt(dist2(q, e.b));
  // The distances from q to the two ends add up to len between them and exceed it by twice the
  // overshoot outside. With len 1 and q half a unit past an end, 1.5 + 0.5 - 1 = 1 is far above
  // the tolerance, so the nearer end decides.
  if (qa + qb - e.len < 1e-5 * (qa + qb + e.len)) return dist2(q, p);
  return std::min(dist2(e.a, p), dist2(e.b, p));
}

double DisVerTri(const OctTri& t, const double* p) {
  double w[3];
  sub(t.p[0], p, w);
  // h is the signed distance from p to the plane along the normal, so p + h n is the foot q, and h
  // * h the squared distance when q is inside.
  const double h = dot(t.n, w);
  const double q[3] = {p[0] + h * t.n[0], p[1] + h * t.n[1], p[2] + h * t.n[2]};
  double u[3], v[3], c[3];
  sub(t.p[2], t.p[0], u);
  sub(t.p[1], t.p[0], v);
  cross(u, v, c);
  // T is twice the triangle's area and S will be twice the summed areas of the three triangles q
  // forms with the edges. They agree only when q is inside. For legs of length 1 along x and y and
  // q = (1, 1), T = 1 and S = 3.
  const double T = std::sqrt(dot(c, c));
  double S = 0.0;
  bool beyond[3];
  for (int k = 0; k < 3; ++k) {
    sub(t.e[k].a, q, u);
    sub(t.e[k].b, q, v);
    cross(u, v, c);
    S += std::sqrt(dot(c, c));
    // The edges run counterclockwise about n, so a cross product against n puts q on the outer
    // side of edge k.
    beyond[k] = dot(t.n, c) < 0.0;
  }
  if (S - T < 1e-5 * (S + T)) return h * h;
  // Outside: the nearest point lies on an edge that Q is beyond (both of them at a vertex region,
  // all three for a triangle too flat to tell).
  const int nb = beyond[0] + beyond[1] + beyond[2];
  double best = DBL_MAX;
  for (int k = 0; k < 3; ++k)
    if (beyond[k] || nb == 0) best = std::min(best, DisVerEdg(t.e[k], p));
  return best;
}

namespace {

// ---- nearest -----------------------------------------------------------------------------------

struct Nearest {
  const OctMsh& o;
  int kind;
  const double* p;
  // Squared distance to beat. It only shrinks during a search, and cells and octants are pruned
  // against it.
  double best;
  int result;
};

double item_dist2(const Nearest& s, int num) {
  const OctWork& w = *s.o.work;
  if (s.kind == 0) {
    double x[3];
    vertex(w.tab[0], num, x);
    return dist2(x, s.p);
  }
  if (s.kind == 1) {
    OctSeg e;
    load_edge(w, num, e);
    return DisVerEdg(e, s.p);
  }
  OctTri t;
  load_tri(w, num, t);
  return DisVerTri(t, s.p);
}

// Children are searched nearest first, so that the best distance falls quickly and the farther
// ones are left out; equal distances keep the child order.
void get_oct_lnk(Nearest& s, const OctOctant& oc, const double* lo, const double* hi) {
  if (oc.split) {
    double slo[8][3], shi[8][3], d[8];
    int order[8];
    for (int c = 0; c < 8; ++c) {
      SetSonCrd(lo, hi, c, slo[c], shi[c]);
      d[c] = box_dist2(s.p, slo[c], shi[c]);
      int k = c;
      for (; k > 0 && d[order[k - 1]] > d[c]; --k) order[k] = order[k - 1];
      order[k] = c;
    }
    // The test is repeated before each descent because an earlier child may have lowered s.best.
    for (const int c : order)
      if (d[c] <= s.best) get_oct_lnk(s, oc.sons[c], slo[c], shi[c]);
    return;
  }
  for (const OctLink* l = oc.links; l; l = l->next) {
    if (l->kind != s.kind) continue;
    const double d = item_dist2(s, l->item);
    // An item filed in several leaves is measured again in each, but the strict comparison makes
    // the repeat harmless.
    if (d < s.best) s.best = d, s.result = l->item;
  }
}

// Cells keep the stamp of the query that queued them: once the stamp wraps they are cleared.
void next_stamp(OctMsh& o) {
  if (++o.stamp != 0) return;
  const std::size_t n = std::size_t(o.grid) * std::size_t(o.grid) * std::size_t(o.grid);
  for (std::size_t c = 0; c < n; ++c) o.cells[c].stamp = 0;
  // Restarts at 1, since 0 is now the stamp of the cleared cells and would make them look queued
  // already.
  o.stamp = 1;
}

int cell_index(const OctMsh& o, double x, int d) {
  const double t = (x - o.lo[d]) / o.step;
  // The negated test also sends NaN to cell 0. Both range checks come before the conversion to
  // int, which is undefined for values that do not fit. With lo 0, step 0.25 and 4 cells, x = 0.6
  // gives cell 2 and x = 7 gives cell 3.
  if (!(t >= 0.0)) return 0;
  if (t >= double(o.grid)) return o.grid - 1;
  return std::min(int(t), o.grid - 1);
}

// ---- box query ---------------------------------------------------------------------------------

struct BoxQuery {
  const OctMsh& o;
  int kind, max;
  int* list;
  const double* qlo;
  const double* qhi;
  int count;
};

bool meets_query(const BoxQuery& q, const double* lo, const double* hi) {
  const double eps = q.o.eps;
  for (int d = 0; d < 3; ++d) {
    const double a = lo[d] - eps, b = hi[d] + eps;
    // On each axis, either an end of the query falls inside the interval widened by eps, or the
    // query spans the whole interval. The last case is needed for a query larger than the octant,
    // which has neither end inside.
    const bool m = (q.qlo[d] > a && q.qlo[d] < b) || (q.qhi[d] > a && q.qhi[d] < b) ||
                   (q.qlo[d] < lo[d] && q.qhi[d] > hi[d]);
    if (!m) return false;
  }
  return true;
}

void take_leaf(BoxQuery& q, const OctOctant& oc) {
  uint8_t* flag = q.o.work->flag;
  for (const OctLink* l = oc.links; l && q.count < q.max; l = l->next) {
    if (l->kind != q.kind || flag[l->item]) continue;
    // Flag and list entry are set together, so the list names exactly the flags to clear
    // afterwards, even when max cuts the query short.
    flag[l->item] = 1;
    q.list[q.count++] = l->item;
  }
}

// Expects a split octant, since it reads the sons without checking; the caller handles an unsplit
// root.
void get_box(BoxQuery& q, const OctOctant& oc, const double* lo, const double* hi) {
  double slo[3], shi[3];
  for (int c = 0; c < 8 && q.count < q.max; ++c) {
    SetSonCrd(lo, hi, c, slo, shi);
    if (!meets_query(q, slo, shi)) continue;
    const OctOctant& s = oc.sons[c];
    if (s.split)
      get_box(q, s, slo, shi);
    else
      take_leaf(q, s);
  }
}

// Foot on the infinite line, not clamped to the segment; callers check it with VerInsEdg.
void project_line(const OctSeg& e, const double* p, double* q) {
  double w[3];
  sub(p, e.a, w);
  const double s = dot(w, e.u);
  for (int d = 0; d < 3; ++d) q[d] = e.a[d] + s * e.u[d];
}

}  // namespace

int OctGetNearest(int64_t octree, int kind, const double* point, double* distance, double maxdist) {
  OctMsh* o = record(octree);
  const double start = maxdist > 0.0 ? maxdist * maxdist : DBL_MAX;
  if (o) next_stamp(*o);
  if (!o || kind < 0 || kind > 2 || o->work->tab[kind].count <= 0) {
    if (distance) *distance = std::sqrt(start);
    return 0;
  }
  Nearest s{*o, kind, point, start, 0};
  const int N = o->grid;
  auto cell_at = [&](int i, int j, int k) -> OctCell& { return o->cells[(std::size_t(i) * N + j) * N + k]; };
  OctCell& first = cell_at(cell_index(*o, point[0], 0), cell_index(*o, point[1], 1), cell_index(*o, point[2], 2));
  first.stamp = o->stamp;
  std::size_t head = 0, tail = 0;
  // The stamp lets a cell in at most once per query, so N^3 queue entries suffice.
  o->queue[tail++] = &first;
  while (head < tail) {
    const OctCell& c = *o->queue[head++];
    const int idx[3] = {c.i, c.j, c.k};
    double lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
      lo[d] = o->lo[d] + idx[d] * o->step;
      hi[d] = lo[d] + o->step;
    }
    // The cell's box stands for the octant's box; it is read only when the octant is split.
    get_oct_lnk(s, *c.oct, lo, hi);
    for (int nb = 0; nb < 6; ++nb) {
      int n[3] = {idx[0], idx[1], idx[2]};
      // nb >> 1 is the axis and the low bit the direction: nb = 3 steps +1 in y.
      n[nb >> 1] += (nb & 1) ? 1 : -1;
      if (n[nb >> 1] < 0 || n[nb >> 1] >= N) continue;
      OctCell& nc = cell_at(n[0], n[1], n[2]);
      if (nc.stamp == o->stamp) continue;
      double nlo[3], nhi[3];
      for (int d = 0; d < 3; ++d) {
        nlo[d] = o->lo[d] + n[d] * o->step;
        nhi[d] = nlo[d] + o->step;
      }
      // Stepping towards the start cell never increases the box distance, so every cell that could
      // hold a nearer item is reached through cells at least as near. A rejected cell stays
      // unstamped, but s.best only falls, so it would be rejected again.
      if (box_dist2(point, nlo, nhi) < s.best) {
        nc.stamp = o->stamp;
        o->queue[tail++] = &nc;
      }
    }
  }
  if (distance) *distance = std::sqrt(s.best);
  return s.result;
}

int octgetnearestf77_(const int64_t& octree, const int& kind, const double* point, double& distance,
                      const double& maxdist) {
  return OctGetNearest(octree, kind, point, &distance, maxdist);
}

int OctGetBoundingBox(int64_t octree, int kind, int max, int* list, const double* lo, const double* hi) {
  OctMsh* o = record(octree);
  if (!o || kind < 0 || kind > 2 || max <= 0 || !list) return 0;
  BoxQuery q{*o, kind, max, list, lo, hi, 0};
  if (!o->root.split)
    take_leaf(q, o->root);
  else
    get_box(q, o->root, o->lo, o->hi);
  // The flags must be all zero between queries, whatever the kind, because the array is shared.
  // Clearing through the list costs only the items found.
  for (int i = 0; i < q.count; ++i) o->work->flag[list[i]] = 0;
  return q.count;
}

int octgetboundingboxf77_(const int64_t& octree, const int& kind, const int& max, int* list, const double* lo,
                          const double* hi) {
  return OctGetBoundingBox(octree, kind, max, list, lo, hi);
}

int OctProjectVertex(int64_t octree, const double* point, int kind, int item, double* out) {
  OctMsh* o = record(octree);
  if (!o || kind < 0 || kind > 2 || item < 1 || item > o->work->tab[kind].count) return 0;
  const OctWork& w = *o->work;
  const double eps = o->eps;
  if (kind == 0) {
    vertex(w.tab[0], item, out);
    return 1;
  }
  if (kind == 1) {
    OctSeg e;
    load_edge(w, item, e);
    double q[3];
    project_line(e, point, q);
    if (VerInsEdg(e, q, eps)) {
      std::memcpy(out, q, sizeof q);
      return 2;
    }
    // The foot is off the segment, so the nearer end is taken; at equal distances this is the
    // second end.
    std::memcpy(out, dist2(e.b, point) > dist2(e.a, point) ? e.a : e.b, sizeof q);
    return 1;
  }
  OctTri t;
  load_tri(w, item, t);
  double h[3];
  sub(t.p[0], point, h);
  const double s = dot(t.n, h);
  const double q[3] = {point[0] + s * t.n[0], point[1] + s * t.n[1], point[2] + s * t.n[2]};
  if (VerInsTri(t, q, eps)) {
    std::memcpy(out, q, sizeof q);
    return 3;
  }
  // The nearest foot on an edge, unless a vertex is nearer (a foot on the far edge of a vertex
  // region is not the projection).
  int best = 0;
  for (int k = 1; k < 3; ++k)
    if (dist2(t.p[k], point) < dist2(t.p[best], point)) best = k;
  // kept holds a point only once any is true, hence the test of any before it is read.
  double kept[3], dk = DBL_MAX;
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    double r[3];
    project_line(t.e[k], point, r);
    if (!VerInsEdg(t.e[k], r, eps)) continue;
    const double d = dist2(r, point);
    if (!any || d < dk) std::memcpy(kept, r, sizeof r), dk = d, any = true;
  }
  // For vertices (0,0), (4,0), (0,4) and point (-1,-1), only the long edge has its foot inside,
  // (2,2) at squared distance 18. Vertex (0,0) at 2 is nearer, so the result is 1. A tie goes to
  // the edge.
  if (any && dk <= dist2(t.p[best], point)) {
    std::memcpy(out, kept, sizeof kept);
    return 2;
  }
  std::memcpy(out, t.p[best], sizeof kept);
  return 1;
}
