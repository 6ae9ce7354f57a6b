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
// reduced, no volume cavity) or when the volume cavity cannot be listed (reported).
void delselfa_(msh* mesh, double geo, const SrfBoundary& m, const SrfFan& s, const SrfBackground& b, int nface,
               int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> protect, int ip,
               StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp, int mfac, int& nfac,
               Vec1<int> lfac, Vec1<int> work, int mesup, int& nesup, Vec1<int> esup, int& ierr);

// The older form: the same growth and the same protection and ridge reductions, then a triangle
// leaves when a new triangle (u, v, p) on one of its border edges turns against one of the stored
// normals of the triangle's vertices (a dot product below 0); no degeneracy test, no volume cavity.
// ierr 0; 1 when the growth would exceed mfac (nfac == mfac).
void delselfa2_(msh* mesh, const SrfBoundary& m, const SrfFan& s, Vec1<const int> protect, int ip,
                StampCounter& counter, Vec1<int> pstamp, Vec1<int> fstamp, int mfac, int& nfac, Vec1<int> lfac,
                Vec1<int> work, int& ierr);
