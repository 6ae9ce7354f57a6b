// Per-run initialisation of the kernel's mesh data and the neighbour builder from vertex lists
// used by the metric-interpolation road.
#pragma once
#include "support/cols.hpp"

// lpoin(i) = i, germs rebuilt, a spare vertex slot required (npoin + 1 < mpoin, else the run ends
// after its message), boundary-point types outside -2..2 reported and set to 2, the three work
// arrays (npoin, nelem and nface entries) cleared, iflag = 1.
void am_inimsh_(int mpoin, int npoin, int nelem, int nface, int nbpoi, Cols<const int> intmat, Cols<int> bconi,
                Vec1<int> base, Vec1<int> lpoin, Vec1<int> work1, Vec1<int> work2, Vec1<int> work3, int& iflag);

// Tetrahedron neighbours, triangle owners (turned outward) and triangle neighbours across edges,
// from the elements around each vertex. Work: esup_tet (mesup_tet entries), esup_tri (mesup_tri),
// ptr (npoin + 1), visit (nface). ierr = 1 when a surface-reference conflict was found. A missing
// boundary triangle, a triangle without tetrahedron or off its owner, a full local edge list and
// non-manifold edges end the run after their messages.
void invois3_(int npoin, int nelem, int nface, int mesup_tet, int mesup_tri, Cols<const int> intmat, Cols<int> esuel,
              Cols<int> bface, Cols<int> fsufa, Vec1<const int> lfasu, Vec1<int> esup_tet, Vec1<int> esup_tri,
              Vec1<int> ptr, Vec1<int> visit, int& ierr);

// Compares two triangles: same = 1 when t2 has t1's vertices; in the same cyclic order flip = 1
// and t2 is rewritten (a, c, b).
void chkfa_(const int* t1, int* t2, int& same, int& flip);
