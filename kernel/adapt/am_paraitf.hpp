// Interface freezing of a subdomain run: the faces a worker shares with other pieces (the boundary
// triangles of the interface reference) must come out of the remeshing unchanged.
//
// Interface vertex: a boundary point whose `bconi` row has type 2 (entry 4) and surface number the
// interface reference (entry 5); its vertex is entry 1 and its background triangle entry 6.
#pragma once
#include "support/cols.hpp"

// Before remeshing: every interface vertex with at least one live tetrahedron around it gets the
// log-Euclidean mean of the unit metrics of those tetrahedra (weighted by `weight`), times 25/36
// (sizes 6/5 of the mean element size). `logsum` (6 per vertex) and `wsum` are work arrays; `stamp`
// is the mark counter of `pmark` (raised once). Prints the count of modified points.
void am_parasetitfmet_(int itfref, int nbpoi, int nelem, Cols<const double> coord, Cols<double> met,
                       Cols<double> logsum, Cols<const int> bconi, Vec1<double> wsum, Cols<const int> intmat,
                       Vec1<const double> weight, int& stamp, Vec1<int> pmark);

// After remeshing: every interface vertex with a background triangle takes the metric of the
// nearest of its three vertices (a later one wins a tie), from the background's metric logarithms.
// Prints the count of restored points.
void am_pararesitfmet_(int itfref, int nbpoi, Cols<const double> coord, Cols<double> met, Cols<const int> bconi,
                       Cols<const double> coobk, Cols<const double> logbk, Cols<const int> bfabk);

// The interface zone: `coltet` 1 for every tetrahedron that shares a vertex with a tetrahedron
// touching a vertex of an interface face, 0 elsewhere. `list` (one per tetrahedron) is work;
// `stamp` is the mark counter shared by `pmark` (vertices) and `tetmark` (tetrahedra). The layer
// round the touching tetrahedra is every tetrahedron with a vertex of one of them, found by one
// sweep over the vertex marks rather than a ball walk per vertex and tetrahedron (the same set
// where the balls are whole; `esuel`, `tetmark`, `ball`, `bpos` and `mball` stay in the calling
// shape, unread). Prints the zone's counts.
void am_edgelenitf_(int itfref, int nface, int nelem, int npoin, Cols<const int> bface, Vec1<const int> lfasu,
                    Cols<const int> intmat, Cols<const int> esuel, Vec1<int> coltet, Vec1<int> list, int& stamp,
                    Vec1<int> pmark, Vec1<int> tetmark, int mball, Vec1<int> ball, Vec1<int> bpos);

// Before the volume optimisation of a subdomain run: the tetrahedra touching a vertex of an
// interface face, which the run leaves to the next pass, are held out of it. Each of them in a
// domain d of 1..ndom moves to domain d + ndom, and `held` (2 ndom entries, beyond ndom 0)
// becomes the flags of the optimisation: `tagvol` (ndom entries) for the domains it had. A vertex
// moves and an edge or face swaps only within one selected domain, so the optimisation leaves
// the held tetrahedra as they are, and the vertices and edges it cannot change are those of held
// tetrahedra: every tetrahedron that holds one is in the zone am_edgelenitf_ marks after it.
// `pmark` (one per vertex, all 0) is work, left 0. Returns the count held: none when a
// tetrahedron already has a domain above ndom.
int am_paraholdzone_(int itfref, int ndom, int nface, int nelem, Cols<const int> bface, Vec1<const int> lfasu,
                     Cols<const int> intmat, Vec1<int> coltet, Vec1<const int> tagvol, Vec1<int> held,
                     Vec1<int> pmark);

// After it: every held tetrahedron (domain above ndom) gets its own domain back.
void am_pararelzone_(int ndom, int nelem, Vec1<int> coltet);
