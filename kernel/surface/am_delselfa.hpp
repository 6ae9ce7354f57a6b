// The surface cavity of a new boundary point p and its volume cavity.
//
// The inserting routine knows only the triangles that hold p (the seed). delselfa_ grows the seed
// across ordinary edges of the same surface by the Delaunay-like criterion of the metric
// (am_srfcrit.hpp), reduces the grown cavity so that no protected vertex and no ridge edge is
// swallowed and every new triangle (a border edge joined to p) is non-degenerate and follows the
// surface, then lists the matching volume cavity (am_srfvolcav.hpp).
//
// The cavity triangles are recognised by a stamp of the shared stamp counter in the triangle stamps;
// the counter is raised several times and the stamps are scratch for the caller. The protection
// marks hold one integer per vertex: a vertex whose mark is not 0 stays a vertex of the mesh, so it
// may not end up strictly inside the surface cavity.
#pragma once
#include "kernel/surface/am_geoapp.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// The surface cavity lfac(1..nfac) (capacity mfac; on entry the seed) and the volume cavity
// esup(1..nesup) (capacity mesup) of point ip, with the geometric bound `geo` (a cosine). The bound
// of the reduction is the smaller of geo and the approximation value of the seed. A neighbour t of a
// cavity triangle f joins when it has f's surface reference, the edge between them is no ridge, and
// the projection of p onto t's plane conflicts with t (dslcrit_). A cavity of two triangles or more
// is then reduced: a triangle leaves it when it has a protected vertex that is not on the border
// (one triangle per such vertex, the last of them in list order), when it holds a ridge edge inside
// the cavity, or when one of its border edges (u, v) not through p makes a new triangle (u, v, p)
// that is degenerate or whose agreement with the surface normals at u, v and p is below the bound.
// `work` holds mfac integers. ierr 0; 1 when the growth would exceed mfac (nfac == mfac, nothing
// reduced, no volume cavity) or when the volume cavity cannot be listed (reported). metric (6
// values, null: none): the metric of p, in whose unit space the agreement is then measured.
void delselfa_(msh* mesh, double geo, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface,
               int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip,
               StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac,
               Vec1<int> lfac, Vec1<int> work, int mesup, int& nesup, Vec1<int> esup, int& ierr,
               const double* metric = nullptr);

// The older form: the same growth and the same protection and ridge reductions, then a triangle
// leaves when a new triangle (u, v, p) on one of its border edges turns against one of the stored
// normals of the triangle's vertices (a dot product below 0); no degeneracy test, no volume cavity.
// ierr 0; 1 when the growth would exceed mfac (nfac == mfac).
void delselfa2_(msh* mesh, const SrfBoundary& m, const SrfFan& s, Vec1<const int> protect, int ip,
                StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int mfac, int& nfac, Vec1<int> lfac,
                Vec1<int> work, int& ierr);

// The stand-alone reductions of a surface cavity lfac(1..nfac) (capacity mfac) of point ip, in
// place, whatever its size (one triangle is examined too): a triangle leaves when it has a protected
// vertex not on the border, a ridge edge inside the cavity, or a border edge (u, v) not through ip
// whose new triangle (u, v, ip) is degenerate or makes a cosine below `bound` with one of the
// background normals at u, v and ip. am_fredcav_: degenerate when its area is at most 1e-15,
// normals by getfacenormal_; am_fredcavp3_: degenerate when the norm of its cross product is at
// most 1e-15, normals by getfacenormalp3_ (the test delselfa_ makes). debug 1 prints the removals
// and the compared normals. `work` holds mfac integers. ierr 0.
void am_fredcav_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, Vec1<const int> protect,
                 int ip, double bound, StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int mfac, int& nfac,
                 Vec1<int> lfac, Vec1<int> work, int debug, int& ierr);
void am_fredcavp3_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, Vec1<const int> protect,
                   int ip, double bound, StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int mfac,
                   int& nfac, Vec1<int> lfac, Vec1<int> work, int debug, int& ierr);

// Grows the cavity lfac(1..nfac) of point ip, in place, in at most seven waves (the list on entry
// and six more): a neighbour t of a wave's triangle f joins when it has f's surface reference, is
// not listed, its shared edge (u, v) is no ridge and does not end at ip, and the new triangle
// (u, v, ip) folds over f (the cosine of their unit normals 0 or less). A full list (mfac) stops
// the growth at once. ierr 0.
void am_finccav_(msh* mesh, const SrfBoundary& m, const SrfFan& s, StampCounter& counter, Vec1<int> fstamp, int ip,
                 int mfac, int& nfac, Vec1<int> lfac, int& ierr);

// The cavity of delselfa_ grown by quality instead: with grow_by_quality not 0, one ring of the seed
// (the triangles it appends are not examined in turn): a neighbour t across an edge (u, v) of a seed
// triangle, both ends other than ip and no ridge, joins when both triangles (ip, u, w) and (ip, w,
// v) that would replace (ip, u, v) (w the vertex of t opposite the edge) have a unit normal within
// cosine 0.5 of that of (ip, u, v) and a quality (qualfa0_, larger worse) not above its own. The
// optional edge list's work entries (nedge) are cleared. qborder: the worst quality of the new
// triangles on the border edges that have a neighbour outside the cavity. Then the reduction of
// am_fredcav_ (bound 0.8) and the volume cavity. ierr 0; 1 when the ring would exceed mfac (nothing
// reduced, no volume cavity) or the volume cavity cannot be listed. Broken neighbour links end the
// run (code 13) after the " INVALID TOPO " lines.
void quaselfa_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface, int nelem,
               Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip, int grow_by_quality,
               int nedge, Cols<const int> edges, Vec1<int> edgework, StampCounter& counter, Vec1<int> pstamp,
               Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac, Vec1<int> lfac, Vec1<int> work, int mesup,
               int& nesup, Vec1<int> esup, double& qborder, int& ierr);

// The cavity of delselfa_ grown by visibility instead, in waves until one appends nothing: a
// neighbour t of the same surface across an edge that is no ridge joins when the angle theta
// between the unit normals of f and t is below 20 degrees with t's far vertex on the inner side of
// f's plane (the tetrahedron (1, 3, 2 of f, w) of volume 0 or more), below 60 with it on the outer
// side; the surface balls (at most kSrfVolSrfBall triangles) of the crossed edge's ends that are
// unprotected surface points are swallowed with it. Then the reduction of am_fredcav_ (bound 0.8)
// and the volume cavity. ierr 0; 1 when the growth would exceed mfac (nothing reduced, no volume
// cavity) or the volume cavity cannot be listed.
void visselfa_(msh* mesh, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface, int nelem,
               Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip, StampCounter& counter,
               Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac, Vec1<int> lfac,
               Vec1<int> work, int mesup, int& nesup, Vec1<int> esup, int& ierr);
