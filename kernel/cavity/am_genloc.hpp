// Triangle angles and the tetrahedra around an edge, as the surface part of the cavity operator
// uses them.
#pragma once
#include "support/cols.hpp"

// Angles (degrees) at the three vertices of (p1, p2, p3); flag 1 with 180, 180, 180 for a triangle
// with a zero-length edge.
void trisli_(Cols<const double> coord, int p1, int p2, int p3, double* angles, int& flag);

// Tetrahedra around edge (a, b) from the start tetrahedron (a, b, c, d): the list runs from one end
// of the shell through the start to the other. face1/face2: the boundary triangles ending the two
// walks (0 none); iopen 1 for an open shell; ierr 1 when the list is too small, a walk passes 101
// tetrahedra or a tetrahedron lacks the expected face. c and d are updated as the walks turn.
void shell3nm_(int start, int a, int b, int& c, int& d, Cols<const int> intmat, Cols<const int> esuel, int mlist,
               int& nlist, Vec1<int> list, int& face2, int& face1, int& iopen, int& ierr);
