// Point location: the tetrahedron that holds a point by a neighbour walk with an exhaustive
// fallback, the boundary triangle whose plane projection holds a point by a walk over face
// neighbours (one surface ID at a time when IDs are given), and a small point octree.
//
// Every element or face a search evaluates is stamped with the caller's tag value and never
// evaluated again in that search, so a walk ends after at most as many steps as there are items.
#include <algorithm>
#include <cmath>
#include <new>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

using ug3::V3;

// The four triple products of a point in tetrahedron e (weights of its nodes times O) and O.
struct TetCoords {
  double w[4];
  double o;
  double min() const { return std::min({w[0], w[1], w[2], w[3]}); }
};

// Weight k is the volume product with node k replaced by p, so in a tetrahedron with positive o a
// negative w[k] puts p beyond the face opposite node k. The four weights add up to o. For corners
// at the origin and the three unit points, p = (0.25, 0.25, 0.25) gives o = 1 and four weights of
// 0.25.
TetCoords tet_coords(const int* iniel, const double* x, int e, V3 p) {
  const int* n = iniel + 4 * e;
  const V3 a = ug3::node(x, n[0]), b = ug3::node(x, n[1]), c = ug3::node(x, n[2]), d = ug3::node(x, n[3]);
  auto vol = [](V3 q1, V3 q2, V3 q3, V3 q4) { return ug3::dot(q2 - q1, ug3::cross(q3 - q1, q4 - q1)); };
  return {{vol(p, b, c, d), vol(a, p, c, d), vol(a, b, p, d), vol(a, b, c, p)}, vol(a, b, c, d)};
}

// The three coordinate products of the projection of a point on face f (times t) and t.
struct FaceCoords {
  double w[3];
  double t;
  double min() const { return std::min({w[0], w[1], w[2]}); }
};

// The offset of p along the normal n drops out of the dot products, so p needn't lie in the plane.
// For (0, 0, 0), (2, 0, 0), (0, 2, 0) and p = (0.5, 0.5, 9) the weights are 8, 4 and 4 with t =
// 16, which is 0.5, 0.25 and 0.25 after division.
FaceCoords face_coords(const int* inibf, const double* x, int f, V3 p) {
  const V3 p0 = ug3::node(x, inibf[3 * f]), p1 = ug3::node(x, inibf[3 * f + 1]), p2 = ug3::node(x, inibf[3 * f + 2]);
  const V3 n = ug3::cross(p1 - p0, p2 - p0);
  return {{ug3::dot(ug3::cross(p1 - p, p2 - p), n), ug3::dot(ug3::cross(p2 - p, p0 - p), n),
           ug3::dot(ug3::cross(p0 - p, p1 - p), n)},
          ug3::dot(n, n)};
}

// The relative distance outside: |m| / scale.
double ratio_of(double m, double scale) { return std::fabs(m) / scale; }

}  // namespace

// Returns 0 with the element in *ielem and its weights in w1 to w4, or 1 when none is found. On
// entry *ielem starts the walk, and tag must be a value not yet in tags. Modes 1 and 2 add the
// exhaustive scan. On failure *ielem goes back to the start, or in mode 2 to the nearest boundary
// element if there is one.
int ug3_srch(int* ielem, int tag, int mode, int nelem, const int* ieliel, const int* iniel, double tol_in,
             double tol_out, double px, double py, double pz, int* tags, double* w1, double* w2, double* w3,
             double* w4, const double* x) {
  const V3 p{px, py, pz};
  const int start = *ielem;
  auto found = [&](int e, const TetCoords& c, double scale) {
    *ielem = e;
    *w1 = c.w[0] / scale;
    *w2 = c.w[1] / scale;
    *w3 = c.w[2] / scale;
    *w4 = c.w[3] / scale;
    return 0;
  };
  int e = start;
  bool boundary_stop = false;
  TetCoords c{};
  if (e >= 1 && e <= nelem) {
    for (;;) {
      *ielem = e;
      tags[e] = tag;
      c = tet_coords(iniel, x, e, p);
      if (c.min() + tol_in * c.o >= 0) return found(e, c, c.o);
      int next = 0;
      // The walk leaves through the first negative side with an unvisited neighbour. If no side
      // offers one, boundary_stop tells whether the last blocked side was a boundary or an element
      // already visited; only a boundary stop allows the wider tol_out.
      for (int k = 0; k < 4 && !next; ++k) {
        if (c.w[k] >= 0) continue;
        const int h = ieliel[4 * e + k];
        if (h < 1)
          boundary_stop = true;
        else if (tags[h] == tag)
          boundary_stop = false;
        else
          next = h;
      }
      if (!next) break;
      e = next;
    }
    if (boundary_stop && c.min() + tol_out * c.o >= 0) return found(e, c, c.o);
  }
  if (mode == 1 || mode == 2) {
    double best = tol_out, nearest_ratio = 0;
    int candidate = 0, nearest = 0;
    TetCoords kept{};
    for (int h = 1; h <= nelem; ++h) {
      if (tags[h] == tag) continue;
      *ielem = h;
      tags[h] = tag;
      const TetCoords t = tet_coords(iniel, x, h, p);
      const double m = t.min();
      if (m + tol_in * t.o >= 0) return found(h, t, t.o);
      bool at_boundary = false;
      // An element qualifies for the wider tolerance, or as nearest, only if its most negative
      // side lies on the boundary; past an inner side the neighbour is the better choice.
      for (int k = 0; k < 4; ++k) at_boundary = at_boundary || (t.w[k] == m && ieliel[4 * h + k] < 1);
      if (!at_boundary) continue;
      const double r = ratio_of(m, t.o);
      // best starts at tol_out and shrinks with each hit: with tol_out 0.1, ratios 0.08 and then
      // 0.05 leave the second as candidate. A tie goes to the later element.
      if (tol_in < tol_out && m + tol_out * t.o >= 0 && r <= best) {
        candidate = h;
        kept = t;
        best = r;
      } else if (mode == 2 && m < 0 && (nearest == 0 || r <= nearest_ratio)) {
        nearest = h;
        nearest_ratio = r;
      }
    }
    if (candidate) return found(candidate, kept, kept.w[0] + kept.w[1] + kept.w[2] + kept.w[3]);
    *ielem = mode == 2 && nearest ? nearest : start;
    return 1;
  }
  *ielem = start;
  return 1;
}

// Returns 0 for a face that holds the projected point, -1 for the nearest border face in mode 2,
// and 1 for none. *tag may be raised by one here, so the caller has to choose its next tag from
// the value it gets back.
int ug3_srchbf(int* ibface, int id, int* tag, int mode, int nbface, const int* ibfibf, double tol_in, double tol_out,
               double px, double py, double pz, const int* idibf, const int* inibf, int* tags, double* w0,
               double* w1, double* w2, const double* x) {
  const V3 p{px, py, pz};
  const int start = *ibface;
  auto on_surface = [&](int g) { return !idibf || idibf[g] == id; };
  auto found = [&](int f, const FaceCoords& c, double scale, int result) {
    *ibface = f;
    *w0 = c.w[0] / scale;
    *w1 = c.w[1] / scale;
    *w2 = c.w[2] / scale;
    return result;
  };
  int f = start;
  FaceCoords c{};
  if (f >= 1 && f <= nbface) {
    double walk_tol = tol_in;
    bool boundary_stop = false;
    for (int attempt = 0;; ++attempt) {
      for (;;) {
        *ibface = f;
        tags[f] = *tag;
        c = face_coords(inibf, x, f, p);
        if (c.min() + walk_tol * c.t >= 0) return found(f, c, c.t, 0);
        int next = 0;
        for (int k = 0; k < 3 && !next; ++k) {
          if (c.w[k] >= 0) continue;
          const int g = ibfibf[3 * f + k];
          // A neighbour with another ID ends the surface just as a missing neighbour does.
          if (g < 1 || !on_surface(g))
            boundary_stop = true;
          else if (tags[g] == *tag)
            boundary_stop = false;
          else
            next = g;
        }
        if (!next) break;
        f = next;
      }
      // If the first walk fails with a tolerance under 0.01, a second one goes on with 0.01 from
      // the face where the first stopped. Without a new tag, the faces already passed would block
      // its way.
      if (attempt > 0 || !(tol_in < 0.01)) break;
      ++*tag;  // every face unvisited again
      walk_tol = 0.01;
    }
    if (boundary_stop && c.min() + tol_out * c.t >= 0) return found(f, c, c.t, 0);
  }
  if (mode == 1 || mode == 2) {
    double best = tol_out, nearest_ratio = 0;
    int candidate = 0, nearest = 0;
    FaceCoords kept{}, near{};
    // an edge of the surface's border: no neighbour on the surface
    auto border = [&](int g) { return idibf ? (g <= 0 || idibf[g] != id) : g < 0; };
    for (int h = 1; h <= nbface; ++h) {
      if (!on_surface(h) || tags[h] == *tag) continue;
      *ibface = h;
      tags[h] = *tag;
      const FaceCoords t = face_coords(inibf, x, h, p);
      const double m = t.min();
      if (m + tol_in * t.t >= 0) return found(h, t, t.t, 0);
      bool at_boundary = false;
      for (int k = 0; k < 3; ++k) at_boundary = at_boundary || (t.w[k] == m && border(ibfibf[3 * h + k]));
      if (!at_boundary) continue;
      const double r = ratio_of(m, t.t);
      if (tol_in < tol_out && m + tol_out * t.t >= 0 && r <= best) {
        candidate = h;
        kept = t;
        best = r;
      } else if (mode == 2 && m < 0 && (nearest == 0 || r <= nearest_ratio)) {
        nearest = h;
        near = t;
        nearest_ratio = r;
      }
    }
    if (candidate) return found(candidate, kept, kept.w[0] + kept.w[1] + kept.w[2], 0);
    // Unlike in ug3_srch, the nearest face comes back with its weights, at least one of them
    // negative.
    if (mode == 2 && nearest) return found(nearest, near, near.t, -1);
  }
  *ibface = start;
  return 1;
}

// ---- point octree -------------------------------------------------------------------------------

namespace {
int octree_vertex_id = 0;  // the last id handed out

bool in_box(const double* box, const double* p, double widen) {
  return p[0] >= box[0] - widen && p[0] <= box[1] + widen && p[1] >= box[2] - widen && p[1] <= box[3] + widen &&
         p[2] >= box[4] - widen && p[2] <= box[5] + widen;
}

bool near_point(const double* x, int vertex, const double* p, double tol) {
  const double dx = x[3 * vertex] - p[0], dy = x[3 * vertex + 1] - p[1], dz = x[3 * vertex + 2] - p[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= tol;
}
}  // namespace

int ug3_octree_vertex_id() { return octree_vertex_id; }

void ug3_octree_reset() { octree_vertex_id = 0; }

// Builds the whole tree down to max_depth at once, so a finished node has either eight children or
// none, and child[0] alone tells a leaf. A max_depth of 2 gives 1 + 8 + 64 = 73 nodes. Depth 0
// restarts the ids, which all trees share.
Ug3Octree* ug3_octree_allocatetree(int depth, int max_depth, double xmin, double xmax, double ymin, double ymax,
                                   double zmin, double zmax) {
  if (depth == 0) octree_vertex_id = 0;
  Ug3Octree* node = new (std::nothrow) Ug3Octree;
  if (!node) {
    ug_message("Unable to allocate octree");
    return nullptr;
  }
  node->box[0] = xmin, node->box[1] = xmax, node->box[2] = ymin, node->box[3] = ymax;
  node->box[4] = zmin, node->box[5] = zmax;
  if (depth >= max_depth) return node;
  const double xm = 0.5 * (xmin + xmax), ym = 0.5 * (ymin + ymax), zm = 0.5 * (zmin + zmax);
  // (low, low, low), (high, low, low), (low, high, low), (low, low, high), (low, high, high),
  // (high, low, high), (high, high, low), (high, high, high)
  static const int high[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
  for (int c = 0; c < 8; ++c) {
    const double x0 = high[c][0] ? xm : xmin, x1 = high[c][0] ? xmax : xm;
    const double y0 = high[c][1] ? ym : ymin, y1 = high[c][1] ? ymax : ym;
    const double z0 = high[c][2] ? zm : zmin, z1 = high[c][2] ? zmax : zm;
    node->child[c] = ug3_octree_allocatetree(depth + 1, max_depth, x0, x1, y0, y1, z0, z1);
    if (!node->child[c]) {
      ug_error_message("Unable to allocate octree.");
      // Children 0 to c - 1 are complete subtrees and are released here, as the caller gets no
      // pointer to them.
      for (int k = 0; k < c; ++k) ug3_octree_destroytree(node->child[k]);
      delete node;
      return nullptr;
    }
  }
  return node;
}

// Point records are not freed with the tree; ug3_octree_destroypointlist deletes them, so they
// must come from new.
void ug3_octree_destroytree(Ug3Octree* node) {
  if (!node) return;
  for (Ug3Octree* c : node->child) ug3_octree_destroytree(c);
  delete node;
}

Ug3OctreePoint* ug3_octree_allocatepointlist(int vertex, Ug3OctreePoint* record) {
  if (!record) {
    ug_error_message("NULL pointlist pointer");
    return nullptr;
  }
  record->id = ++octree_vertex_id;
  record->vertex = vertex;
  record->next = nullptr;
  return record;
}

void ug3_octree_destroypointlist(Ug3OctreePoint* record) {
  while (record) {
    Ug3OctreePoint* next = record->next;
    delete record;
    record = next;
  }
}

// Returns the new id, or 0 when p is outside the box. Box faces count as inside, so a point on a
// shared face fits several children and goes to the first. The record itself is linked into the
// leaf's list, newest first, and must outlive its use there.
int ug3_octree_addpoint(Ug3Octree* node, int vertex, const double* p, Ug3OctreePoint* record) {
  if (!node || !in_box(node->box, p, 0)) return 0;
  if (!node->child[0]) {
    if (!record) {
      ug_error_message("NULL pointlist pointer");
      ug_message("Unable to allocate octree pointlist.");
      return -1;
    }
    record->vertex = vertex;
    record->id = ++octree_vertex_id;
    record->next = node->points;
    node->points = record;
    return record->id;
  }
  for (Ug3Octree* c : node->child) {
    const int id = ug3_octree_addpoint(c, vertex, p, record);
    if (id > 0) return id;
  }
  return 0;
}

int ug3_octree_findpoint(const Ug3OctreePoint* record, const double* p, const double* x, double tol) {
  for (; record; record = record->next)
    if (near_point(x, record->vertex, p, tol)) return record->id;
  return -1;
}

// Returns the id of the first point met within tol, which need not be the closest; 0 or -1 means
// none. The box is widened by tol because a match may be stored in a neighbouring cell.
int ug3_octree_findclosestpoint(const Ug3Octree* node, const double* p, const double* x, double tol) {
  if (!node || !in_box(node->box, p, std::max(tol, 1e-10))) return 0;
  int last = 0;
  for (const Ug3Octree* c : node->child) {
    if (!c) break;
    last = ug3_octree_findclosestpoint(c, p, x, tol);
    if (last > 0) return last;
  }
  if (!node->points) return last;
  return ug3_octree_findpoint(node->points, p, x, tol);
}
