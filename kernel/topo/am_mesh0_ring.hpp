// The ring of an edge for the edge swaps: the tetrahedra around the edge in walking order, the
// ring vertices opposite the edge as consecutive pairs, and the outer faces of the shell.
#pragma once
#include "support/cols.hpp"

// ie holds the edge (ia, ib); c and d are its two other vertices. Outputs, each within its
// capacity: tets (ntet), pairs (npair, 2 per tetrahedron: (x, y), y reached next) and face records
// (nface, 5 each: two per tetrahedron, (y, x, ia, tet, across the face opposite ib) and
// (x, y, ib, tet, across the face opposite ia)). An open ring (the edge on the boundary) lists the
// backward part reversed, then the forward part, with open 1 and the two boundary triangles as end
// faces (endf1 reached forward, endf2 backward); on return d is the last vertex of the backward
// walk. ierr 1 for a broken ring, a walk beyond its limit (100 tetrahedra forward, 101 backward)
// or a full output list.
void ring_(int ie, int ia, int ib, int& c, int& d, Cols<const int> intmat, Cols<const int> esuel,
           int mtet, int mpair, int mface, int& ntet, int& npair, int& nface, Vec1<int> tets,
           Cols<int> pairs, Cols<int> faces, int& endf2, int& endf1, int& open, int& ierr);

// The stub left of a height optimisation: prints that it is skipped.
void am_movhei_();
