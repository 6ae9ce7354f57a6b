// How well the boundary triangles that a surface operation keeps or creates follow the surface: the
// approximation value of a set of triangles (the smallest of 1 and the cosines between each
// triangle's unit normal and the surface normals at its vertices), measured on present triangles,
// on the fan that a point would make over a surface cavity, or on the triangles an operation has
// just created, and the per-surface deviation report of the frontal insertion.
//
// Surface normal N(w) at a vertex w: the stored unit normal of a surface point (`bconr` entries 3 to
// 5), else the background-surface normal of getfacenormalp3_ on the side of the triangle's surface.
//
// Fan of a point c over a surface cavity (a list of boundary triangles): for every border edge (u, v)
// of the cavity, in list order and local-edge order ((2,3), (3,1), (1,2)), the triangle (c, u, v),
// which keeps the orientation of the cavity triangle it replaces. An edge is on the border when the
// triangle across it is not a live cavity triangle (an open or non-manifold edge is on the border);
// a border edge through c makes no triangle. Cavity entries below 1 and deleted triangles are passed
// over. The cavity triangles are recognised by a fresh stamp of the shared stamp counter written in
// the triangle stamps `fstamp`.
#pragma once
#include "kernel/geometry/am_normal.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

// The triangles around a point in the mesh: the part of the surface data base the fan checks read
// besides the boundary points of SrfBoundary, with the metric (6 per vertex) of the quality measure.
struct SrfFan {
  Cols<const int> bface{nullptr, 4}, fsufa{nullptr, 4};
  Vec1<const int> lfasu{nullptr};
  Cols<const double> met{nullptr, 6};
};

// Error codes of the fan checks.
enum GeoappCode : int {
  kGeoappOk = 0,
  kGeoappDegenerate = 2,  // a new triangle has no normal
  kGeoappNoNormal = 4,    // a surface normal could not be found
  kGeoappFolded = 5,      // a new triangle turns over (approximation value 0 or less)
  kGeoappWorse = 6,       // the fan was given up at a triangle no better than the bound
};

// The approximation value of the listed live triangles (ids below 1 and deleted triangles are
// skipped) against the background surface: exactly 1 for an empty list or a background without
// triangles; a degenerate triangle (zero normal) gives at most 0. A triangle whose background normal
// cannot be found (getfacenormalp3_ sets its error flag) is left unmeasured.
void am_chkgeoapp0_(int nlist, Vec1<const int> list, Cols<const int> bface, Vec1<const int> lfasu,
                    const SrfBoundary& m, const SrfBackground& b, double& geoapp);

// The fan of point c (boundary type ctype) over the cavity lcav(1..ncav): the worst quality of its
// triangles (qualfa0_, criterion 1; larger is worse) and their approximation value. When c is a line
// point or a corner (type 1 or less), an open border edge that is one of the line edges lline(1..2,
// 1..nline), in either order, makes no triangle. Without a background surface (no background
// triangle) qworst and geoapp are 1; with an empty cavity qworst is 0 and geoapp 1. ierr: 0; 2 a
// new triangle without a normal; 4 a surface normal not found, or a fan vertex that is not a
// boundary point (after the "internal" lines), with geoapp -1; 5 a triangle turned over. Raises the
// counter once and stamps the cavity triangles (fstamp) and the line-edge ends (pmark) with it.
void am_chkgeoapp1_(const SrfFan& f, StampCounter& counter, Vec1<int> pmark, Vec1<int> fstamp, int c, int ctype,
                    int ncav, Vec1<const int> lcav, int nline, Cols<const int> lline, const SrfBoundary& m,
                    const SrfBackground& b, double& qworst, double& geoapp, int& ierr);
// The same check given up at the first triangle whose quality brings qworst to qstop or beyond: ierr
// 6 then, with qworst at least qstop and geoapp that of the triangles before it. A fan whose worst
// quality stays below qstop gets every result of the check above.
void am_chkgeoapp1_(const SrfFan& f, StampCounter& counter, Vec1<int> pmark, Vec1<int> fstamp, int c, int ctype,
                    int ncav, Vec1<const int> lcav, int nline, Cols<const int> lline, const SrfBoundary& m,
                    const SrfBackground& b, double& qworst, double& geoapp, int& ierr, double qstop);

// The approximation value of the triangles nfold+1..nfnew just created by an operation, against the
// stored normals of their surface-point vertices only; deleted triangles of the range are skipped.
void am_chkgeoapp2_(int nfold, int nfnew, Cols<const int> bface, const SrfBoundary& m, double& geoapp);

// The approximation value of the fan that point c would make at position `pos` with normal `nor`
// over the cavity lcav(1..ncav), before c is inserted: each fan triangle (pos, u, v) is compared with
// `nor` when c is a surface point, and with the stored normals of u and v when they are surface
// points. A degenerate fan triangle has the zero normal (a value of 0 or less where it is compared).
// Raises the counter and stamps the cavity.
void am_chkgeoapp3_(Cols<const int> bface, Cols<const int> fsufa, StampCounter& counter, Vec1<int> fstamp, int c,
                    const double* pos, const double* nor, int ncav, Vec1<const int> lcav, const SrfBoundary& m,
                    double& geoapp);

// The same for a point c already in the mesh: the fan triangles (c, u, v) by vertex numbers, every
// surface-point vertex (c included) bringing its stored normal.
void am_chkrdgapp1_(Cols<const int> bface, Cols<const int> fsufa, StampCounter& counter, Vec1<int> fstamp, int c,
                    int ncav, Vec1<const int> lcav, const SrfBoundary& m, double& geoapp);

// Flags a triangle with a line edge that is flat: at the first edge found in the global edge table
// with a non-zero type, flag 1 when the largest angle of the triangle exceeds 170 degrees or the
// triangle is degenerate (and the next edges are looked at), otherwise the flag is left as it is and
// the routine returns. 0 for a triangle without a line edge.
void am_facelin_(SurfMesh& sm, Cols<const double> coord, const int* tri, int& flag);

// The deviation report of surface isurf over the listed triangles (all triangles 1..nface when
// nlist is 0 or less): per live triangle of the surface, the smallest cosine between its unit normal
// and the stored normals of its surface-point vertices. Prints the smallest value, the triangle that
// reaches it first (when one does) and the number of triangles without a surface-point vertex (not
// measured); a vertex that is not a boundary point is reported and passed over. When `ppoint` is
// given (one entry per boundary point, 1..nbpoi), each boundary point receives the smallest value of
// the reported triangles around it (1 when none); `bconr` is never written. Returns the smallest
// value and, in *worst, its triangle (0 when none).
double am_rprtgeoappisurf_(int nbpoi, int nface, Cols<const int> bface, Vec1<const int> lfasu, int isurf, int nlist,
                           Vec1<const int> list, const SrfBoundary& m, Vec1<double> ppoint, int* worst = nullptr);

// ---- read-only checks of the boundary points (they print what they find and change nothing) ----
// Every boundary point (bconi(1, .) its vertex) that a live tetrahedron holds but no live triangle
// is printed with its type and that tetrahedron. work1, work2: one entry per vertex (1..npoin).
void am_chksrf2_(int npoin, int nbpoi, int nface, int nelem, Cols<const int> bconi, Cols<const int> bface,
                 Cols<const int> intmat, Vec1<int> work1, Vec1<int> work2);
// Every boundary point that no live triangle holds, with its type. work: one entry per vertex.
void am_chksrf_(int npoin, int nbpoi, int nface, Cols<const int> bconi, Cols<const int> bface, Vec1<int> work);
// The number of the n records of `table` (ld entries each) whose sixth entry is 0 or less.
void am_chkbkge_(int ld, int n, const int* table);
