// The older one-sweep layer extrusion: a point above each boundary-layer point along its first
// normal, the side diagonals agreed between neighbouring prisms, and every listed wall triangle's
// prism cut into three tetrahedra appended to the mesh (no top or side triangles, no links beyond
// those inside each prism); and the colouring of tetrahedra by the layers of their points.
// Layer data as in kernel/legacy/am_prismbuild.hpp (blprv serves as lpobl: for a new point, the
// point below it). The plain stops print their lines and end the run (code 13).
#pragma once

#include "kernel/legacy/am_prismbuild.hpp"

// The layer on the nlist triangles of list whose reference is flagged (first vertex positive);
// refoff 10000. Every capacity is checked before the first write.
void extrudelayold_(MonoLayer& m, int nlist, const int* list, int& refoff);
// Tetrahedra it1..it2 (first vertex positive) by the colours blcol of their points: all in layer
// l or l + 1 with one at least in l: colour l; one in l otherwise: an uncoloured one gets 100 and
// count grows; none in l: 100 goes back to 0.
void colortet_(int it1, int it2, Cols<const int> intmat, Vec1<const int> blcol, Vec1<int> coltet, int l, int& count);
// The empty swap hook of the older extrusion.
void swapbltet_();
