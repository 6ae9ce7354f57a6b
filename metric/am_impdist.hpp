// Imposed distances of the size sources: the distance of every point to boundary surfaces by
// localisation walks on the surface, one point against one triangle, the gradient of a field on a
// triangulated surface; and the distance of the points of a triangulated surface to boundary lines,
// measured by walking along the chained line edges and carried over the triangles in increasing
// order of distance. (The front over the flagged triangles, impdistsrf0_, and the walk of one point,
// distsurf_, are in am_walldist.hpp.)
//
// The triangles of the line routines are all live (their lists count every vertex entry).
// Line edges: 4 integers per edge, vertex 1, vertex 2, the line edge across vertex 1 and the one
// across vertex 2 (0 or less at an open end). Stamps follow the counter convention of
// am_walldist.hpp. Fronts hold one heap entry per point (its key lowered in place). Distances: 1e12
// where the front never arrives; closest triangle or edge 0 there.
#pragma once
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Distances to every triangle of the surface `s` for the points of a tetrahedral mesh whose germ
// tetrahedra `base` hold the triangles' vertices: each triangle in order seeds the points of the
// germ tetrahedra of its vertices, located on the surface by a walk from it (distsurf_); then each
// point removed from the front locates its neighbours through the elements around the points
// (esup1, esup2: work of mesup and npoin + 1 entries) from its closest triangle, the walk's end
// carried over to the next neighbour. `loc` receives the foot's local coordinates. A point in no
// tetrahedron keeps 1e12. status 1 (after its two lines) when no point could be seeded.
void impdistsrf_(int npoin, int nelem, int mesup, Cols<const double> coord, Cols<const int> intmat,
                 const LocSurface& s, Vec1<const int> base, StampCounter& counter, Vec1<int> pmark,
                 Vec1<int> fstamp, Vec1<double> dist, Cols<double> loc, Vec1<int> closest, Vec1<int> esup1,
                 Vec1<int> esup2, int& status);

// One point against triangle f (unit normals `nrm`): distance, local coordinates w, foot q and
// found = f; ierr 1 (nothing written) when f is not positive.
void distsurf0_(Cols<const double> coorf, Cols<const int> faces, Cols<const double> nrm, StampCounter& counter,
                Vec1<int> fstamp, int f, const double* p, double& dist, double* w, double* q, int& found,
                int& ierr);

// Gradient (3 per point) of `field` on the triangles (those whose first vertex is positive): at each
// vertex the area-weighted mean of the constant gradients of its triangles; `weight` the area sum.
// A point on no triangle gets a zero gradient.
void gradrcvysurf_(int npoin, int nface, Cols<const int> faces, Cols<const double> coord, Vec1<const double> field,
                   Cols<double> grad, Vec1<double> weight);

// The walk of one point along a line from the germ edge: while the foot lies beyond an end of the
// edge, go on to the edge across that end (each edge once per walk: a closed chain is walked at most
// once around). A zero-length edge is no candidate: the walk passes through it. Results: the closest
// edge and its vertex nearer the foot (vertex 2 on a tie; the end vertex at an open end), the
// foot's weights w on it, the foot q and the distance (1e25 when nothing was measured). idebug 1
// prints every step. ierr 0.
void distline0_(Cols<const double> coorl, Cols<const int> ledge, StampCounter& counter, Vec1<int> estamp,
                const double* p, int germ, int& closest, int& cvert, double* w, double* q, double& dist, int idebug,
                int& ierr);

// Distances of the surface points (coord; triangles `faces`) to the flagged line edges (vertices in
// coorl): points on no triangle 0, the others 1e12 until measured; seeds are the vertices of the
// germ triangles (germ per vertex) of the flagged edges' vertices, each measured by a walk from the
// edge; then each point removed from the front measures the vertices of its triangles by a walk
// from its closest edge. esup1, esup2: work of mesup and npoin + 1 entries. status 1 (after the two
// warning lines) when no point could be seeded.
void impdistlin0_(int npoin, int nface, int mesup, Cols<const double> coord, Cols<const int> faces,
                  Cols<const double> coorl, Vec1<const int> germ, int nedge, Cols<const int> ledge,
                  Vec1<const int> eflag, StampCounter& counter, Vec1<int> pmark, Vec1<int> estamp, Vec1<double> dist,
                  Vec1<int> closest, Vec1<int> esup1, Vec1<int> esup2, int& status);

// The same to every line edge (eflag set to 1), with its own work lists, then the surface gradient of
// the distance divided by its squared length (impdist_invgrad_).
void impdist_complin_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Cols<const double> coorl,
                      Vec1<const int> germ, int nedge, Cols<const int> ledge, Vec1<int> eflag, StampCounter& counter,
                      Vec1<int> pmark, Vec1<int> estamp, Vec1<double> dist, Cols<double> grad, Vec1<int> closest);

// Every gradient g with |g|^2 > 0 divided by |g|^2 (a zero gradient stays zero).
void impdist_invgrad_(int npoin, Cols<double> grad);

// Germ triangle per vertex: the last triangle (first vertex positive) holding it, 0 for none.
void impdist_gerlin_(int npoin, int nface, Cols<const int> faces, Vec1<int> germ);
// Germ per vertex from boundary-point records: germ(entry 1) = entry 6, 0 elsewhere.
void impdist_gerbklin_(int npoin, int nrec, Cols<const int> bconi, Vec1<int> germ);
