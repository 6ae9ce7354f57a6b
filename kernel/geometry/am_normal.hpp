// Normals of the boundary triangulation: face normals and small geometric predicates, vertex
// normals of the boundary points (plain and area-weighted), the normals of the surface sectors
// around a point on a ridge or a line, and ridge detection by dihedral angle.
//
// Arrays are caller-owned 1-based column views: `coord` 3 per vertex, `bface` and `fsufa` 4 per
// boundary triangle, `norfa` 3 per triangle, `bconi` 6 and `bconr` 5 per boundary point. Local edge
// j of a triangle is the edge opposite its vertex j: (2,3), (3,1), (1,2).
//
// The routines that need the global edge table take a `SurfMesh`: the part of the mesh record that
// the edge-table routines read (its self-reference and the table). Build it from the mesh record
// with surf_mesh_of(); a record without a table finds nothing and stores nothing.
#pragma once
#include "support/cols.hpp"
#include "support/vardoa_hash.hpp"
#include "kernel/topo/am_toponm.hpp"

struct HybridHashTable;

struct SurfMesh {
  const void* self = nullptr;  // null: not an initialised record (every table routine is a no-op)
  Hash3Table* efr = nullptr;   // the global edge table, null when the record holds none
};

// The view of a mesh record (its `self` field and its edge table `efr`). The view shares the
// record's table: edges added through it are in the record's table. Creating or freeing the table
// is done on the record itself.
template <class M>
inline SurfMesh surf_mesh_of(M& m) {
  return SurfMesh{m.self, m.efr};
}

// Stamps of a per-triangle or per-tetrahedron mark array: the walks' one visit-stamp counter.
using MarkCounter = StampCounter;

// ---- the fan of triangles round a vertex --------------------------------------------------------

// Triangles walked around a vertex, at most.
inline constexpr int kFanCap = 256;

// What the visit of a triangle tells the walk round a fan (walk_fan): go on, end the walk on this
// side of the first triangle, or end it.
enum class FanStep { kGo, kSide, kStop };
// How a walk round a fan ended: every triangle visited, a visit ended it, it met a non-manifold
// edge, or more than kFanCap triangles.
enum class FanEnd { kWalked, kStopped, kNonManifold, kCapped };

// Walks the fan of vertex v (a vertex of triangle k) through the neighbour links, both ways from k
// when it is open, visiting every triangle but k once.
template <class Visit>
inline FanEnd walk_fan(Cols<const int> bface, Cols<const int> fsufa, int k, int v, Visit&& visit) {
  auto local = [&](int t) { return bface(1, t) == v ? 1 : bface(2, t) == v ? 2 : bface(3, t) == v ? 3 : 0; };
  const int ik = local(k);
  // the two neighbours of k across its edges through v
  const int starts[2] = {fsufa(ik % 3 + 1, k), fsufa((ik + 1) % 3 + 1, k)};
  int walked = 1;
  for (int side = 0; side < 2; ++side) {
    int prev = k, t = starts[side];
    while (t != k) {
      if (t < 0) return FanEnd::kNonManifold;
      if (t == 0) break;
      if (++walked > kFanCap) return FanEnd::kCapped;
      const FanStep step = visit(t);
      if (step == FanStep::kStop) return FanEnd::kStopped;
      if (step == FanStep::kSide) break;
      const int i = local(t);
      const int a = fsufa(i % 3 + 1, t), b = fsufa((i + 1) % 3 + 1, t);
      const int next = a != prev ? a : b;
      prev = t;
      t = next;
    }
    if (t == k) break;  // a closed fan is walked once
  }
  return FanEnd::kWalked;
}

// ---- face normals (c = (P2 - P1) x (P3 - P1), |c| twice the area) -------------------------------
// `unused` is never read (callers pass the number of vertices). tri: 3 vertex numbers.
void gnorfa_un_(int unused, Cols<const double> coord, const int* tri, double* nor);  // c
void gnorfa_(int unused, Cols<const double> coord, const int* tri, double* nor);     // c/|c| or 0
// c/|c| with flag 0; (0,0,0) and flag 1 for a degenerate triangle.
void gnorfaeps_(int unused, Cols<const double> coord, const int* tri, double* nor, int& flag);
// From three points; a degenerate triangle gives flag 1 and leaves nor as it was.
void gnorfapeps_(const double* p1, const double* p2, const double* p3, double* nor, int& flag);
// Unit normal, centroid and area measure |c| (normal 0 and area 0 when degenerate).
void gnorfa2_(int unused, Cols<const double> coord, const int* tri, double* nor, double* cen, double& area);

// ---- predicates ---------------------------------------------------------------------------------
// Signed area coordinates b of X in the triangle: n a normal of it, area its measure |c|.
void bafa_(int unused, Cols<const double> coord, const int* tri, const double* n, double area, const double* x,
           double* b);
// First local face k != iskip of tetrahedron tet (4 vertices) holding both ia and ib; 0 when none.
void fiface_(int ia, int ib, const int* tet, int iskip, int& iface);
// 1 when the half-line from q0 through q1 crosses the triangle (unit normal n) at a positive
// distance from q0, else 0.
void isabinface_(int unused, Cols<const double> coord, const int* tri, const double* n, const double* q0,
                 const double* q1, int& inside);
// Parameters of the closest points a + s u and b + t v of two lines; flag 1 (s, t untouched) when
// they are parallel.
void lineline2_(const double* a, const double* u, const double* b, const double* v, double& s, double& t,
                int& flag);
// Whether local edge j of boundary triangle k runs inside one smooth surface: the triangle across it
// has k's surface reference and their facets fold by less than 20 degrees beyond what the sag of
// the two triangles explains (a seam of the model or a line the input lists, not a feature).
bool line_inside_surface(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
                         Vec1<const int> lfasu, int k, int j);
// Sorts keys (n, ascending when order is non-zero, else descending) carrying items along.
void edgsort_(int order, int n, double* keys, int* items);

// Where the half-line from vertex ip along d leaves the ball of ip (germ base(ip)). Outputs: code
// (4 the goal vertex iq lies on the exit face, 3 through a vertex, 2 through an edge, 1 through a
// face, 0 none), the tetrahedron, the local index of ip in it, an edge, a vertex, the three area
// coordinates, the crossing point, its parameter along d, and ierr (1 on failure). `stamp` and
// `counter` are the per-tetrahedron visit marks of the ball walk.
struct HalfLineExit {
  int code = 0, tet = 0, pos = 0, edge[2] = {0, 0}, vert = 0;
  double bary[3] = {0, 0, 0}, x[3] = {0, 0, 0}, t = 0;
  int ierr = 0;
};
void gettet1_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> base,
              Vec1<int> stamp, MarkCounter& counter, int ip, int iq, const double* d, HalfLineExit& out);
// Computes nothing: clears the outputs, prints its two integers and the unknown-configuration line,
// and sets ierr to 1.
void gettet3_(int t2, int face, int* outputs5, int& ierr);

// ---- vertex normals -----------------------------------------------------------------------------
// norfa of every live triangle, and the unit normal of every boundary point in bconr(3..5) as the
// plain sum of the unit normals of its triangles, with the repair of points without normal
// (pmark/ipmark mark them) and the check of the triangle normals. lfasu is not read.
void am_cheapnor2_(int npoin, int nbfac, int npoib, Cols<const double> coord, Cols<const int> bface,
                   Vec1<const int> lfasu, Cols<double> norfa, Cols<const int> bconi, Cols<double> bconr,
                   int& ipmark, Vec1<int> pmark, Vec1<const int> lpoib);
// The same for the background surface, each triangle weighted at a vertex by its area measure over
// the squared lengths of its two edges there (exact at a vertex whose neighbours lie on a sphere).
void am_cheapnor3_(int npoin, int nbfac, int npoib, Cols<const double> coord, Cols<const int> bface,
                   Cols<double> norfa, Cols<const int> bconi, Cols<double> bconr, int& ipmark, Vec1<int> pmark,
                   Vec1<const int> lpoib);
// Plain vertex normals without repair; clears every bconr entry first.
void am_cheapnor_(int npoin, int nbfac, int npoib, Cols<const double> coord, Cols<const int> bface,
                  Cols<const int> bconi, Cols<double> bconr, Vec1<const int> lpoib);
void am_norfa_(int npoin, int nbfac, Cols<const double> coord, Cols<const int> bface, Cols<double> norfa);
// Normal at a point of a triangle (vertices tri, weights w, triangle normal fn): the weighted sum
// of the vertex normals (the triangle normal for a vertex that is not a surface point).
void am_finormal_(Vec1<const int> lpoib, Cols<const int> bconi, Cols<const double> bconr, const int* tri,
                  const double* w, const double* fn, double* n);

// Normals of the sectors of surface isurf around ip (germ a triangle of ip), each the most visible
// direction of the unit normals of the sector's first 10 triangles: at most mnor normals (3 doubles
// each) in nors, their number in nnor; ierr 1 when the ball cannot be built or the list
// is full. fmark/counter: the per-triangle marks.
void srfpoinormal_(SurfMesh& m, Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu,
                   Cols<const int> fsufa, Vec1<int> fmark, MarkCounter& counter, int ip, int germ, int isurf,
                   int mnor, int& nnor, double* nors, int& ierr);
// The normal of ip seen from its triangle f (f and its neighbours across the untyped edges through
// ip); ierr 1 for f < 1, 2 when the normals cancel.
void srfsidepoinormal_(SurfMesh& m, Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
                       Vec1<int> fmark, MarkCounter& counter, int ip, int f, double* nor, int& ierr);
// The normal of the sector of the germ triangle, the sector bounded by the edges that are keys of
// the hybrid hash table `lines` (smaller vertex first, key length 2, any type and payload); ball and
// sector are the caller's lists of capacity mlist. Each triangle weighs as in am_cheapnor3_. A
// sector cut by two line edges takes the normal fitted to the surface across the line from the
// heights and own normals of its other vertices, else its sum closed as on a sphere.
void srfpoinormalhsh_(HybridHashTable** lines, Cols<const double> coord, Cols<const int> bface,
                      Vec1<const int> lfasu, Cols<const int> fsufa, Vec1<int> fmark, MarkCounter& counter, int ip,
                      int germ, int isurf, int mlist, Vec1<int> ball, Vec1<int> sector, double* nor, int& ierr);
// out = |t| u/|u| with u = n x (t x n).
void gettang_(const double* t, const double* n, double* out);

// ---- ridges -------------------------------------------------------------------------------------
// Dihedral angle in degrees (0..360) at local edge j of triangle k (180 flat, 90 convex right
// angle, 270 concave); q is the vertex of the neighbour k2 opposite the edge.
double am_dihedral(Cols<const double> coord, Cols<const int> bface, Cols<const double> norfa, int k, int k2,
                   int q);
// Registers an end v of a line edge of reference r in the boundary points (appending a point when
// v has none and npoib < mpoib); ierr 1 when the table is full.
void am_edgbconi_(int mpoib, int& npoib, int v, int r, Vec1<int> lpoib, Cols<int> bconi, int& ierr);
// What the ridge detection tells of a surface faceted too coarsely for its fits: the edges inside
// it that fold about as much as the edges beside them on both sides, as a smooth wall's facets do
// round its curvature (and no more than a wall of six facets round its circle), that it took as
// ridges, and those it kept smooth on quadrics that pass by their ends but do not hold the vertices
// around them; the largest fold (degrees) of each.
struct CoarseWallFolds {
  int ridges = 0;
  double ridge_fold = 0.0;
  int kept = 0;
  double kept_fold = 0.0;
};
// Ridge detection: every interior edge of the tagged surfaces whose dihedral angle is <= thr or
// >= 360 - thr enters the edge table (type 1, reference 0), nadd counts them, their ends become
// line points or corners. The fold counts less what the sag of each of the two triangles can lean
// its facet normal from the smooth surface that the normals of its vertex fans suggest.
// With `coarse` (nsurf + 1 entries, by surface reference, entry 0 for a reference outside
// 1..nsurf), what the detection tells of each surface faceted too coarsely for its fits.
void am_addridge_(SurfMesh& m, int mpoib, int& npoib, int nbfac, int nsurf, Cols<const double> coord,
                  Vec1<int> lpoib, Cols<int> bconi, Cols<const int> bface, Cols<const int> fsufa,
                  Vec1<const int> lfasu, Cols<const double> norfa, Vec1<const int> tagsurf, int& nadd, double thr,
                  CoarseWallFolds* coarse = nullptr);
// Keeps the typed edges of the table that are ridges by angle in a private table (created in
// *handle) and extends them along the chains of the input edges (4 per edge: vertices, links).
void am_hshridge_(SurfMesh& m, Hash3Table** handle, int nbfac, int nsurf, Cols<const double> coord,
                  Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, Cols<const double> norfa,
                  Vec1<const int> tagsurf, int nedge, Cols<const int> edges, Vec1<int> emark, int& count, double thr);
// 1 when local edge j of triangle k is a ridge (angle outside (160, 240)) or has no single neighbour.
int isridgeedge_(Cols<const double> coord, int k, int j, Cols<const int> bface, Cols<const int> fsufa,
                 Cols<const double> norfa);
// Largest squared deviation of edge (ip1, ip2) from the cubic its end normals suggest.
void edgdev0_(Cols<const double> coord, Cols<const double> bconr, Vec1<const int> lpoib, int ip1, int ip2,
              double& dev);
