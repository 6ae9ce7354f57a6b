// Unit tangents of a boundary line at its vertices from the parabola through three consecutive
// vertices, and the unit vector between two vertices.
//
// The fit of three points M (the middle), A and B works in the plane of the three: origin M, axis
// t = (A - M)/|A - M|, second axis n the part of B - M perpendicular to t, normalised (towards B's
// side); the parabola y = c1 x^2 + c2 x through M, A and B has the slope y' = 2 c1 x + c2.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Tangents at A, M and B, each the unit vector t + y' n turned to have a positive component along
// n. Three collinear points give -t three times. ierr 0; 1 when A or B coincides with M (the
// three outputs are zero, a message names the two vertices); when B - M is perpendicular to A - M
// the 2 x 2 system is singular: the solver's code (1) with three zero outputs.
void linqm2_(Cols<const double> coord, int ia, int im, int ib, double* ta, double* tm, double* tb, int& ierr);

// The tangent at line vertex p (a triangle of p as germ) from its two line neighbours p1 and p2
// (found among the edges at p: boundary points of type 1 on p's line, or corners and line ends
// across an edge between two surface references or without a single neighbour). ierr 1 with a
// zero tangent when p is not a line point (no boundary point, a surface point, a corner or end) or
// the edge walk fails. A third line neighbour, fewer than two, an edge missing from its triangle
// or a neighbour on p itself print their lines and end the run (code 13). lfasu gives the surface
// references; pstamp/fstamp and counter are the marks of the edge walk.
void linqm_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
            Cols<const int> bconi, Vec1<const int> lpoib, Vec1<int> pstamp, Vec1<int> fstamp,
            StampCounter& counter, int p, int germ, int& p1, int& p2, double* tan, int& ierr);

// Unit vector from vertex i to vertex j with ierr 0; coincident vertices print their message and end
// the run (code 13). linqm02_ names the two vertices in the order j, i.
void linqm01_(Cols<const double> coord, int i, int j, double* u, int& ierr);
void linqm02_(Cols<const double> coord, int i, int j, double* u, int& ierr);
