// Octree: construction, release and the intersection tests that decide where an item is filed.
#include "support/octmsh.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/octmsh_local.hpp"
#include "support/vardoa_msh.hpp"

using namespace octmsh_local;

namespace {

constexpr int kLinkBlock = 100000;   // links per block
constexpr int kGroupBlock = 100000;  // groups of eight octants per block
constexpr int kMaxLevel = 10;        // no split by the item limit beyond this level
constexpr int kMaxGrid = 8;          // grid indices are single bytes

// Box corners numbered (xmin, ymin, zmax), (xmax, ymin, zmax), (xmax, ymin, zmin), (xmin, ymin,
// zmin), then the same at ymax; the twelve edges and the six faces as vertex pairs and cycles.
constexpr int kCornerBits[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0},
                                   {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};
// Four edges along x, then four along y, then four along z.
constexpr int kBoxEdge[12][2] = {{3, 2}, {0, 1}, {4, 5}, {7, 6}, {3, 7}, {2, 6},
                                 {1, 5}, {0, 4}, {3, 0}, {7, 4}, {6, 5}, {2, 1}};
// Face f lies across axis f / 2, on the low side when f is even and the high side when odd;
// EdgIntQad derives its plane from that order.
constexpr int kBoxFace[6][4] = {{3, 0, 4, 7}, {5, 1, 2, 6}, {3, 2, 1, 0}, {5, 6, 7, 4}, {3, 7, 6, 2}, {5, 4, 0, 1}};

void corner(const double* lo, const double* hi, int c, double* x) {
  for (int d = 0; d < 3; ++d) x[d] = kCornerBits[c][d] ? hi[d] : lo[d];
}

// Distance from p to the endless line through e, which needs e.u of unit length. For a segment of
// no length u is zero, and the result is the distance to e.a.
double line_dist(const OctSeg& e, const double* p) {
  double w[3];
  sub(p, e.a, w);
  const double s = dot(w, e.u);
  const double r[3] = {w[0] - s * e.u[0], w[1] - s * e.u[1], w[2] - s * e.u[2]};
  return std::sqrt(dot(r, r));
}

// ---- memory ------------------------------------------------------------------------------------

void* new_mem(OctMsh& o, std::size_t size) {
  auto* node = static_cast<OctMemBlock*>(std::calloc(1, sizeof(OctMemBlock)));
  vardoa_checkAlloc("mem", node);
  void* adr = std::calloc(std::max<std::size_t>(size, 1), 1);
  vardoa_checkAlloc("mem->adr", adr);
  node->size = int64_t(size);
  node->adr = adr;
  // Every block goes on this list, and OctFreeOctree releases them by walking it; links and
  // octants are never freed one by one.
  node->next = o.mem;
  o.mem = node;
  o.bytes += int64_t(size);
  return adr;
}

OctLink* new_link(OctMsh& o) {
  if (!o.free_links) {
    // A new block is threaded into a free list in address order. The link handed out still points
    // at the next free one, so the caller must set all its fields, as push does.
    auto* blk = static_cast<OctLink*>(new_mem(o, sizeof(OctLink) * kLinkBlock));
    for (int i = 0; i + 1 < kLinkBlock; ++i) blk[i].next = blk + i + 1;
    blk[kLinkBlock - 1].next = nullptr;
    o.free_links = blk;
  }
  OctLink* l = o.free_links;
  o.free_links = l->next;
  return l;
}

// Hands out eight adjacent octants, so a parent needs one pointer and reaches child c as sons + c.
// Groups are carved off the block in order and stay in use until the octree is released.
OctOctant* new_group(OctMsh& o) {
  if (o.free_groups == 0) {
    o.block = static_cast<OctOctant*>(new_mem(o, sizeof(OctOctant) * 8 * kGroupBlock));
    o.free_groups = kGroupBlock;
  }
  OctOctant* g = o.block;
  o.block += 8;
  --o.free_groups;
  return g;
}

// ---- filing ------------------------------------------------------------------------------------

// An item loaded from its table.
struct Item {
  // 0 vertex, 1 edge, 2 triangle. load fills just the member of that kind, so the others may hold
  // data of an earlier item.
  int kind;
  int num;
  double v[3];
  OctSeg s;
  OctTri t;
};

void load(const OctWork& w, int kind, int num, Item& it) {
  it.kind = kind;
  it.num = num;
  if (kind == 0)
    vertex(w.tab[0], num, it.v);
  else if (kind == 1)
    load_edge(w, num, it.s);
  else
    load_tri(w, num, it.t);
}

// The children of the octant [lo, hi] whose closed boxes hold the vertex v (which lies in [lo, hi]):
// the lower half in an axis when v is at or below the middle, the upper half when at or above it.
int vertex_sons(const double* v, const double* lo, const double* hi, bool* in) {
  // Both flags of an axis are true when v is exactly on its middle plane. In the box from 0 to 1,
  // v = (0.5, 0.2, 0.9) is low and up in x, low in y and up in z, which selects children 4 and 5.
  bool low[3], up[3];
  for (int d = 0; d < 3; ++d) {
    const double mid = 0.5 * (lo[d] + hi[d]);
    low[d] = v[d] <= mid;
    up[d] = v[d] >= mid;
  }
  int n = 0;
  for (int c = 0; c < 8; ++c) {
    in[c] = ((c & 1) ? up[0] : low[0]) && ((c & 2) ? up[1] : low[1]) && ((c & 4) ? up[2] : low[2]);
    n += in[c];
  }
  return n;
}

bool meets(const Item& it, const double* lo, const double* hi, double eps) {
  switch (it.kind) {
    case 0:
      return in_box(it.v, lo, hi);
    case 1: {
      // An end inside the box settles it cheaply. With both ends outside, the edge can meet the
      // box only through a face.
      if (in_box(it.s.a, lo, hi) || in_box(it.s.b, lo, hi)) return true;
      double x[3];
      for (int f = 0; f < 6; ++f)
        if (EdgIntQad(lo, hi, f, it.s, x, eps)) return true;
      return false;
    }
    default:
      return TriIntHex(it.t, lo, hi, eps);
  }
}

// Counts are bytes and stop at 255; a wrap to 0 would make a crowded leaf look empty to the split
// test in add.
inline void bump(uint8_t& c) {
  if (c < 255) ++c;
}
inline uint8_t& count_of(OctOctant& oc, int kind) { return kind == 0 ? oc.nv : (kind == 1 ? oc.ned : oc.ntri); }
// Shape 12 gives 240, the largest multiple that fits a byte; from 13 on the limit is held at 255.
inline uint8_t limit_of(int shape) { return shape < 13 ? uint8_t(20 * shape) : uint8_t(255); }

// Files the item at the head of the octant's list and leaves the count alone, so callers must bump
// it themselves.
void push(OctMsh& o, OctOctant& oc, int kind, int num) {
  OctLink* l = new_link(o);
  l->kind = kind;
  l->item = num;
  l->next = oc.links;
  oc.links = l;
}

// Turns a leaf into a parent and refiles its items one level down. It does not recurse: a child
// that is already full is split when a later add reaches it.
void sub_oct(OctMsh& o, OctOctant& oc, const double* lo, const double* hi) {
  OctOctant* g = new_group(o);
  for (int c = 0; c < 8; ++c) {
    g[c].links = nullptr;
    g[c].nv = g[c].ned = g[c].ntri = 0;
    g[c].level = uint8_t(oc.level + 1);
    g[c].split = 0;
    g[c].mean = 1;
    g[c].limit = 20;
  }
  OctLink* l = oc.links;
  oc.split = 1;
  oc.sons = g;
  const int m = oc.mean;
  double slo[8][3], shi[8][3];
  for (int c = 0; c < 8; ++c) SetSonCrd(lo, hi, c, slo[c], shi[c]);
  Item it;
  bool in[8];
  while (l) {
    OctLink* next = l->next;
    load(*o.work, l->kind, l->item, it);
    if (it.kind == 0) vertex_sons(it.v, lo, hi, in);
    for (int c = 0; c < 8; ++c) {
      // An item goes into every child it meets, so one spanning several children gets a link in
      // each.
      if (it.kind == 0 ? !in[c] : !meets(it, slo[c], shi[c], o.eps)) continue;
      OctOctant& s = g[c];
      push(o, s, it.kind, it.num);
      if (it.kind == 2) {
        s.limit = limit_of(m);
        // Running mean in whole numbers, with the parent's mean standing for the shape of each
        // refiled triangle. The starting mean of 1 has no weight, since ntri is still 0 for the
        // first one.
        s.mean = uint8_t((m + s.mean * s.ntri) / (s.ntri + 1));
      }
      bump(count_of(s, it.kind));
    }
    // The old link returns to the free list, where the next push can reuse it. Its successor was
    // saved above because this line overwrites next.
    l->next = o.free_links;
    o.free_links = l;
    l = next;
  }
}

// Descends to every leaf the item meets and files it there, so a query may come across the same
// item in more than one leaf.
void add(OctMsh& o, OctOctant& oc, const double* lo, const double* hi, const Item& it) {
  if (oc.split) {
    double slo[3], shi[3];
    bool in[8];
    if (it.kind == 0) vertex_sons(it.v, lo, hi, in);
    for (int c = 0; c < 8; ++c) {
      if (it.kind == 0 && !in[c]) continue;
      SetSonCrd(lo, hi, c, slo, shi);
      if (it.kind == 0 || meets(it, slo, shi, o.eps)) add(o, oc.sons[c], slo, shi, it);
    }
    return;
  }
  push(o, oc, it.kind, it.num);
  uint8_t& cnt = count_of(oc, it.kind);
  if (it.kind == 2) {
    // cnt is still the number before this triangle. Shapes 5 then 8 give means 5 and (8 + 5) / 2 =
    // 6, while the limit follows the latest shape, here 160.
    oc.mean = uint8_t((it.t.shape + oc.mean * cnt) / (cnt + 1));
    oc.limit = limit_of(it.t.shape);
  }
  bump(cnt);
  // Above the grid level a leaf splits as soon as it receives an item. From there down it splits
  // when the kind just added reaches the limit, up to kMaxLevel, which stops endless halving
  // around items that share a point. The new item is already linked, so sub_oct refiles it with
  // the rest.
  if (oc.level < o.level || (cnt >= oc.limit && oc.level < kMaxLevel)) sub_oct(o, oc, lo, hi);
}

// Grid level: the largest L with 8^L <= n div 100, at least 3 (at most kMaxGrid).
int grid_level(int64_t n) {
  // For n = 500000, q is 5000 and the powers 8, 64, 512 and 4096 fit, so the level is 4 and the
  // grid has 16 cells a side.
  const int64_t q = n / 100;
  int L = 0;
  for (int64_t p = 8; p <= q && L < kMaxGrid; p *= 8) ++L;
  return std::max(L, 3);
}

OctTable table(int count, const void* first, const void* second) {
  OctTable t;
  t.count = std::max(count, 0);
  t.base = static_cast<const char*>(first);
  // The stride is the distance between the addresses of the first two entities, so a table may sit
  // inside larger records. With fewer than two entities the second address is not used.
  t.stride = t.count > 1 ? static_cast<const char*>(second) - t.base : 0;
  if (!t.base) t.count = 0;
  return t;
}

}  // namespace

// ---- geometric tests -------------------------------------------------------------------------------

void OctSetSeg(OctSeg& s, const double* a, const double* b) {
  for (int k = 0; k < 3; ++k) s.a[k] = a[k], s.b[k] = b[k], s.u[k] = b[k] - a[k];
  s.len = std::sqrt(dot(s.u, s.u));
  // A segment of no length keeps a zero direction instead of dividing by zero; projections on it
  // then fall on a.
  if (s.len > 0.0)
    for (double& u : s.u) u /= s.len;
}

void OctSetTri(OctTri& t, const double* p1, const double* p2, const double* p3) {
  const double* p[3] = {p1, p2, p3};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) t.p[i][k] = p[i][k];
  double u[3], v[3];
  sub(p2, p1, u);
  sub(p3, p1, v);
  cross(u, v, t.n);
  const double n2 = dot(t.n, t.n);
  const double area = 0.5 * std::sqrt(n2);
  // Below the smallest normal double the division would lose its precision, so the tiny normal is
  // left unscaled.
  if (n2 >= 0x1p-1022) {
    const double l = std::sqrt(n2);
    for (double& x : t.n) x /= l;
  }
  // Side i joins the two corners other than corner i, so e[2] runs from p[0] to p[1].
  OctSetSeg(t.e[0], p2, p3);
  OctSetSeg(t.e[1], p3, p1);
  OctSetSeg(t.e[2], p1, p2);
  const double lmax = std::max({t.e[0].len, t.e[1].len, t.e[2].len});
  // A flat or stretched triangle saturates at 127 (the value's range); a degenerate one too.
  const double r = area > 0.0 ? lmax * lmax / area : HUGE_VAL;
  // An equilateral triangle gives r of about 2.31 and shape 1, hence a limit of 20. Legs of 100
  // and 1 give r of about 200 and shape 14, hence 255.
  t.shape = r < 127.0 * 127.0 ? int(std::sqrt(r)) : 127;
}

bool VerInsEdg(const OctSeg& e, const double* q, double eps) {
  double w[3];
  sub(q, e.a, w);
  const double s = dot(w, e.u);
  const double r[3] = {e.a[0] + s * e.u[0], e.a[1] + s * e.u[1], e.a[2] + s * e.u[2]};
  const double eps2 = eps * eps;
  // Two conditions must hold: q lies within eps of the line, and its projection r lies between the
  // ends or within eps of one of them.
  if (dist2(r, q) > eps2) return false;
  double ra[3], rb[3];
  sub(r, e.a, ra);
  sub(r, e.b, rb);
  // The vectors from the two ends to r point in opposite directions exactly when r is strictly
  // between them.
  if (dot(rb, ra) < 0.0) return true;
  return dot(ra, ra) < eps2 || dot(rb, rb) < eps2;
}

bool VerInsTri(const OctTri& t, const double* q, double eps) {
  double w[3];
  sub(t.p[0], q, w);
  const double h = dot(t.n, w);
  if (std::fabs(h) > eps) return false;
  // Moves q along the unit normal onto the triangle's plane, so the side tests below work within
  // that plane.
  const double qp[3] = {q[0] + h * t.n[0], q[1] + h * t.n[1], q[2] + h * t.n[2]};
  bool inside = true;
  for (int i = 0; i < 3 && inside; ++i) {
    double a[3], b[3], c[3];
    sub(t.p[i], qp, a);
    sub(t.p[(i + 1) % 3], qp, b);
    cross(a, b, c);
    // The test is strict, so a point on a side fails here and is accepted by the VerInsEdg calls
    // that follow, which also admit points up to eps outside.
    inside = dot(t.n, c) > 0.0;
  }
  if (inside) return true;
  return VerInsEdg(t.e[2], qp, eps) || VerInsEdg(t.e[0], qp, eps) || VerInsEdg(t.e[1], qp, eps);
}

bool EdgIntEdg(const OctSeg& e, const OctSeg& f, double* x, double eps) {
  const double a = line_dist(e, f.a), b = line_dist(e, f.b);
  // Both ends of f are close to the line of e, so the two are taken as collinear. They then
  // overlap just when an end of one lies on the other.
  if (a < eps && b < eps) {
    const double* cand[4] = {e.a, e.b, f.a, f.b};
    for (int k = 0; k < 4; ++k) {
      if (VerInsEdg(k < 2 ? f : e, cand[k], eps)) {
        for (int d = 0; d < 3; ++d) x[d] = cand[k][d];
        return true;
      }
    }
    return false;
  }
  // The point divides f in the ratio of the two distances: a = 1 and b = 3 put it a quarter of the
  // way from f.a. The distances have no sign, so whether it really lies on e is left to VerInsEdg.
  // The sum is not zero, as at least one distance reached eps.
  const double wa = b / (a + b), wb = a / (a + b);
  for (int d = 0; d < 3; ++d) x[d] = f.b[d] * wb + f.a[d] * wa;
  return VerInsEdg(e, x, eps);
}

bool EdgIntQad(const double* lo, const double* hi, int f, const OctSeg& e, double* x, double eps) {
  const int ax = f >> 1;
  const double plane = (f & 1) ? hi[ax] : lo[ax];
  const double d1 = e.a[ax] - plane, d2 = e.b[ax] - plane;
  const bool n1 = std::fabs(d1) < eps, n2 = std::fabs(d2) < eps;
  // With exactly one end on the plane, that end is the sole candidate for contact.
  if (n1 != n2) {
    const double* p = n1 ? e.a : e.b;
    for (int d = 0; d < 3; ++d) x[d] = p[d];
    return in_box(p, lo, hi);
  }
  // The edge lies in the face's plane, so it is tested against the four sides. One wholly inside
  // the face crosses no side and gives false, which is why meets and TriIntHex check end points
  // against the box first.
  if (n1) {
    double c[4][3];
    for (int i = 0; i < 4; ++i) corner(lo, hi, kBoxFace[f][i], c[i]);
    for (int i = 0; i < 4; ++i) {
      OctSeg side;
      OctSetSeg(side, c[i], c[(i + 1) % 4]);
      if (EdgIntEdg(side, e, x, eps)) return true;
    }
    return false;
  }
  if (d1 * d2 >= 0.0) return false;
  const double w1 = std::fabs(d1), w2 = std::fabs(d2), s = w1 + w2;
  // Each end is weighted by the other's distance. With the plane at 1 and ends at 0 and 4, w1 is 1
  // and w2 is 3, and the crossing is 4 * 1/4 + 0 * 3/4 = 1.
  for (int d = 0; d < 3; ++d) x[d] = e.b[d] * (w1 / s) + e.a[d] * (w2 / s);
  x[ax] = plane;  // the crossing lies on the face's plane, whatever the rounding
  return in_box(x, lo, hi);
}

bool TriIntHex(const OctTri& t, const double* lo, const double* hi, double eps) {
  // Cheap tests come first: a triangle beyond one side of the box is rejected, and one with a
  // corner inside is accepted, before any plane or crossing is computed.
  for (int d = 0; d < 3; ++d) {
    if (t.p[0][d] < lo[d] && t.p[1][d] < lo[d] && t.p[2][d] < lo[d]) return false;
    if (t.p[0][d] > hi[d] && t.p[1][d] > hi[d] && t.p[2][d] > hi[d]) return false;
  }
  for (int i = 0; i < 3; ++i)
    if (in_box(t.p[i], lo, hi)) return true;
  double c[8][3], sd[8];
  bool below = true, above = true;
  for (int i = 0; i < 8; ++i) {
    corner(lo, hi, i, c[i]);
    double w[3];
    sub(c[i], t.p[0], w);
    sd[i] = dot(t.n, w);
    below = below && sd[i] < -eps;
    above = above && sd[i] > eps;
  }
  // Every box corner is more than eps off the plane on the same side, so the triangle's plane
  // misses the box.
  if (below || above) return false;
  double x[3];
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 3; ++k)
      if (EdgIntQad(lo, hi, f, t.e[k], x, eps)) return true;
  // Catches a triangle that cuts the box while its own sides pass outside; box edges must then
  // pierce its interior.
  for (const auto& be : kBoxEdge) {
    const double sa = sd[be[0]], sb = sd[be[1]];
    const bool na = std::fabs(sa) <= eps, nb = std::fabs(sb) <= eps;
    if (na != nb) {
      if (VerInsTri(t, na ? c[be[0]] : c[be[1]], eps)) return true;
    } else if (!na) {
      if (sa * sb < 0.0) {
        const double wa = std::fabs(sa), wb = std::fabs(sb), s = wa + wb;
        for (int d = 0; d < 3; ++d) x[d] = c[be[1]][d] * (wa / s) + c[be[0]][d] * (wb / s);
        if (VerInsTri(t, x, eps)) return true;
      }
    } else {
      // The box edge lies in the triangle's plane and is tested against its sides. If it is wholly
      // inside the triangle it crosses none of them, and its corners are caught through another
      // edge that leaves the plane.
      OctSeg s;
      OctSetSeg(s, c[be[0]], c[be[1]]);
      for (int k = 0; k < 3; ++k)
        if (EdgIntEdg(s, t.e[k], x, eps)) return true;
    }
  }
  return false;
}

// ---- construction and release -------------------------------------------------------------------

int64_t OctNewOctree(int nv, const void* ver1, const void* ver2, int ned, const void* edg1, const void* edg2,
                     int ntri, const void* tri1, const void* tri2, int, const void*, const void*, int, const void*,
                     const void*, int, const void*, const void*, int, const void*, const void*, int, const void*,
                     const void*) {
  auto* o = static_cast<OctMsh*>(std::calloc(1, sizeof(OctMsh)));
  vardoa_checkAlloc("OctMsh", o);
  o->work = static_cast<OctWork*>(new_mem(*o, sizeof(OctWork)));
  OctWork& w = *o->work;
  w.tab[0] = table(nv, ver1, ver2);
  w.tab[1] = table(ned, edg1, edg2);
  w.tab[2] = table(ntri, tri1, tri2);
  const int most = std::max({w.tab[0].count, w.tab[1].count, w.tab[2].count});
  // One entry more than the largest table, so that item numbers counted from 1 can index it
  // directly.
  w.flag = static_cast<uint8_t*>(new_mem(*o, std::size_t(most) + 1));

  // Box: the vertices' bounding box made a cube of 1.02 times its largest extent.
  double bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};
  for (int i = 1; i <= w.tab[0].count; ++i) {
    double x[3];
    vertex(w.tab[0], i, x);
    for (int d = 0; d < 3; ++d) {
      if (i == 1 || x[d] < bmin[d]) bmin[d] = x[d];
      if (i == 1 || x[d] > bmax[d]) bmax[d] = x[d];
    }
  }
  double size = 0.0, mag = 0.0;
  for (int d = 0; d < 3; ++d) {
    size = std::max(size, bmax[d] - bmin[d]);
    mag = std::max({mag, std::fabs(bmin[d]), std::fabs(bmax[d])});
  }
  // A cloud of no extent (one point, equal points, no point) still gets a box that can be halved
  // down to the last level: a box of size 0 would file every point in every octant.
  if (!(size >= 1e-9 * mag) || size == 0.0) size = mag > 0.0 ? 1e-9 * mag : 1.0;
  o->eps = size * 0x1p-23;
  for (int d = 0; d < 3; ++d) {
    // The centre is shifted by eps so that the halving planes miss vertices in the exact middle of
    // the model; vertex_sons would file those on both sides. The margin of 0.01 size at each side
    // is far larger than the shift, so the vertices stay inside.
    const double c = 0.5 * (bmin[d] + bmax[d]) + o->eps;
    o->lo[d] = c - 0.51 * size;
    o->hi[d] = c + 0.51 * size;
  }

  o->level = grid_level(int64_t(w.tab[0].count) + w.tab[1].count + w.tab[2].count);
  // The level is at most 8, so there are at most 256 cells a side and the largest index, 255, fits
  // the bytes of a cell.
  o->grid = 1 << o->level;
  const std::size_t ncell = std::size_t(o->grid) * std::size_t(o->grid) * std::size_t(o->grid);
  o->cells = static_cast<OctCell*>(new_mem(*o, sizeof(OctCell) * ncell));
  o->queue = static_cast<OctCell**>(new_mem(*o, sizeof(OctCell*) * ncell));
  o->step = (o->hi[0] - o->lo[0]) / o->grid;

  o->root.links = nullptr;
  o->root.level = 0;
  o->root.mean = 1;
  o->root.limit = 20;

  Item it;
  for (int kind = 0; kind < 3; ++kind)
    for (int i = 1; i <= w.tab[kind].count; ++i) {
      load(w, kind, i, it);
      add(*o, o->root, o->lo, o->hi, it);
    }

  // Grid: the octant of each cell centre, down to the grid level or the first leaf.
  const int N = o->grid;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) {
        const int idx[3] = {i, j, k};
        double x[3], lo[3], hi[3];
        for (int d = 0; d < 3; ++d) {
          x[d] = o->lo[d] + (idx[d] + 0.5) * o->step;
          lo[d] = o->lo[d], hi[d] = o->hi[d];
        }
        OctOctant* oc = &o->root;
        // Where the tree ends above the grid level, several cells share the same leaf.
        while (oc->split && oc->level < o->level) {
          int c = 0;
          // Bit d set means the upper half in axis d, the child numbering that vertex_sons uses
          // too.
          for (int d = 0; d < 3; ++d)
            if (x[d] >= 0.5 * (lo[d] + hi[d])) c |= 1 << d;
          double slo[3], shi[3];
          SetSonCrd(lo, hi, c, slo, shi);
          std::memcpy(lo, slo, sizeof lo);
          std::memcpy(hi, shi, sizeof hi);
          oc = oc->sons + c;
        }
        // k runs fastest: with N = 8, cell (1, 2, 3) is entry (1 * 8 + 2) * 8 + 3 = 83.
        OctCell& cell = o->cells[(std::size_t(i) * N + j) * N + k];
        cell.oct = oc;
        cell.stamp = 0;
        cell.i = uint8_t(i), cell.j = uint8_t(j), cell.k = uint8_t(k);
      }
  // The record's address serves as the handle, and the caller must hand it back to OctFreeOctree
  // to release the memory.
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(o));
}

int64_t octnewoctreef77_(const int& nv, const void* ver1, const void* ver2, const int& ned, const void* edg1,
                         const void* edg2, const int& ntri, const void* tri1, const void* tri2, const int& n3,
                         const void* it31, const void* it32, const int& n4, const void* it41, const void* it42,
                         const int& n5, const void* it51, const void* it52, const int& n6, const void* it61,
                         const void* it62, const int& n7, const void* it71, const void* it72) {
  return OctNewOctree(nv, ver1, ver2, ned, edg1, edg2, ntri, tri1, tri2, n3, it31, it32, n4, it41, it42, n5, it51,
                      it52, n6, it61, it62, n7, it71, it72);
}

int64_t OctFreeOctree(int64_t octree) {
  OctMsh* o = record(octree);
  if (!o) return 0;
  // Read before the loop counts bytes down. It is the sum of the sizes asked of new_mem, without
  // the record itself or the list nodes.
  const int64_t used = o->bytes;
  for (OctMemBlock* m = o->mem; m;) {
    OctMemBlock* next = m->next;
    o->bytes -= m->size;
    std::free(m->adr);
    std::free(m);
    m = next;
  }
  std::memset(static_cast<void*>(o), 0, sizeof(OctMsh));
  std::free(o);
  return used;
}

int64_t octfreeoctreef77_(const int64_t& octree) { return OctFreeOctree(octree); }
