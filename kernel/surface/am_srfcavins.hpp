// Insertion of a point lying on a triangulated surface into that surface alone (no volume mesh): the
// surface cavity of the point (the triangle it lies in, or all triangles around the edge it lies on)
// is replaced by the fan of triangles joining the point to the cavity boundary, the neighbour links
// (non-manifold cycles included) kept consistent.
//
// Arrays: `bface` (entries 1-3 the vertices, 4 the owning tetrahedron, 0 for the new triangles; a
// first entry not positive marks a deleted triangle) and `fsufa` (entry k the triangle across edge
// k, edge k joining local vertices (2,3), (3,1), (1,2): positive a neighbour, 0 open, -g a
// non-manifold edge whose cyclic list goes on with g), both with one leading dimension of at least 4;
// `lfasu` the surface reference of each triangle; `stamp` one visit stamp per triangle with its
// counter. Coordinates 3 doubles per vertex.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kSrfCavEdges = 512;  // cavity-boundary edges of one insertion

// A cavity-boundary edge: its vertices a, b in the order of the cavity triangle (the first and the
// second local vertex of its edge k), the triangle's position in the cavity list (from 1) and k;
// stored as the 4 entries of one column.

// The cavity of vertex `ipins` (its coordinates in coord) in triangle `iface`: the triangle alone
// when the point lies inside it, or the shell of the first edge within 1e-6 of the point (at most
// mcav triangles, shellhe_). iopen 1 with the two vertices in open_edge when that edge is open;
// icoin the vertex of the triangle the point coincides with (squared distance at most 1e-12).
// status 0 built; 1 a deleted triangle or a broken non-manifold list; 2 a coincident vertex or a
// shell beyond mcav.
void inisrfcav_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, int ipins, int iface,
                int mcav, int& ncav, int* lcav, int& iopen, int* open_edge, int& icoin, int& status);

// Replaces the cavity (ncav entries of lcav, entries below 1 ignored) by the fan around `ipins`: one
// new triangle (ipins, a, b) per cavity-boundary edge (a, b), appended after nface (capacity mface)
// with the reference of the triangle it replaces; the cavity triangles are deleted. An edge listed in
// `excl` (nexcl vertex pairs, either order) across an open or non-manifold side is not a boundary
// edge. status 0 inserted; 1 more than 512 boundary edges; 2 a degenerate new triangle; 3 a new
// triangle whose normal deviates from the one it replaces (cosine below 0.1); 100 beyond mface
// (icap 1). Every failure leaves the triangulation unchanged. Inconsistent neighbour data stops the
// run (exit code 13).
void srfcavins_(int npoin, int mface, int& nface, int ipins, Cols<const double> coord, Cols<int> bface,
                Cols<int> fsufa, Vec1<int> lfasu, StampCounter& counter, Vec1<int> stamp, int nexcl, const int* excl,
                int ncav, const int* lcav, int& icap, int& status);

// The cavity is the surface ball of vertex ipins (ballfr_ from the germ triangle, at most mcav
// triangles, their local indices of ipins in lpos); status the walk's status, non-zero printed.
void inisrfcav0_(Cols<const int> bface, Cols<const int> fsufa, int ipins, int germ, StampCounter& counter,
                 Vec1<int> stamp, int mcav, int& ncav, int* lcav, int* lpos, int& status);
// The cavity is the shell of edge k of triangle iface (shellhe_, at most mcav triangles); status the
// walk's status, non-zero printed.
void inisrfcav1_(Cols<const int> bface, Cols<const int> fsufa, int iface, int k, int mcav, int& ncav, int* lcav,
                 int& status);
// The cavity is triangle iface alone.
void inisrfcav2_(int iface, int& ncav, int* lcav, int& status);

// The cavity-boundary edges of the cavity around ipins (the cavity stamped with a fresh stamp first):
// the sides of the cavity triangles that do not touch ipins, lead to no cavity triangle, and are no
// excluded open or non-manifold side. Beyond medge records: status 1 with nedge = medge, the records
// 1..medge written and the others not (the count stays within the capacity); otherwise status is
// left as it was. edges: 4 per record.
void srfcavedg_(Cols<const int> bface, Cols<const int> fsufa, int ipins, int nexcl, const int* excl, int ncav,
                const int* lcav, StampCounter& counter, Vec1<int> stamp, int medge, int& nedge, Cols<int> edges,
                int& status);

// The normal deviation of the fan: per record (first value positive, ipins not on its edge) the
// smallest of 1 and n . r over the three vertices of the new triangle (a, b, ipins), n its unit
// normal and r the vertex's own normal when it is a surface point (type 2, entries 3-5 of bconr),
// the normal of the cavity triangle otherwise; cosmin the smallest over the records (from 1). A new
// triangle without normal gives -1 for its record and cosmin.
void srfcavgeo_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi, Cols<const double> bconr,
                Cols<const int> bface, int ipins, int nedge, const int* lcav, Cols<const int> edges, double* cosrec,
                double& cosmin);

// Bucket count of the edge hash of srfcavins_ for nrec records: 2^p, p the integer part of
// ln(2 nrec) / ln 2 (the single-precision ln 2, so an exact power of two gives one step less),
// bounded to 1..512.
int srfcav_hash_buckets(int nrec);

// In the cyclic list of the non-manifold edge `iedge` of triangle `iface`, the link to triangle
// `iold` becomes a link to `inew`. status 1 when the entry is not negative or the list holds a
// non-negative entry before `iold`; a triangle of the list without the edge, or a list that comes
// back without meeting `iold`, stops the run (exit code 13).
void replacesrfhe_(Cols<const int> bface, Cols<int> fsufa, int iface, int iedge, int iold, int inew, int& status);
