// The ring of an edge shell for the older isotropic and anisotropic swap families: the tetrahedra
// around an edge in the order they turn about it, the polygon of their vertices off the edge, and
// each tetrahedron's two faces off the edge with what lies across them. Read only on the mesh.
#pragma once

// Capacity of a ring walk in one direction (and the capacity every caller passes).
inline constexpr int kIsoRingCap = 101;

// The shell of the edge (ip1, ip2) of tetrahedron ielem, whose other vertices ip3, ip4 make
// (ip1, ip2, ip3, ip4) an even permutation of ielem. intmat and esuel have leading dimension lde;
// an esuel entry of 0 or less is no tetrahedron (0 or minus a boundary triangle). A negative mark
// stops the walk (silently, ierr 1).
// Results: nerng = nside tetrahedra and sides, nface = 2 nerng ring faces. shell(s) is tetrahedron
// s = (ip1, ip2, v(s), v(s+1)), sides(1..2, s) = (v(s), v(s+1)); faces(1..5, 2s-1) =
// (v(s+1), v(s), ip1, tet s, esuel across), faces(1..5, 2s) = (v(s), v(s+1), ip2, tet s, esuel
// across). Closed shell (iopen 0): v(1) = ip3, v(2) = ip4. Open shell (iopen 1): nside + 1 ring
// vertices, the start tetrahedron the one of side (ip3, ip4); endb and endf are minus the esuel
// entries where the backward and the forward walks stopped (0 for a closed shell).
// Failures (ierr 1): a negative mark, more than 101 tetrahedra in one direction, more than mcap in
// all (counts set to 0), or a tetrahedron without the face walked to (three lines printed). The
// arguments nelem, npoin, mside, mface are not read.
void isoswapring_(int lde, int nelem, int npoin, int ielem, int ip1, int ip2, int& ip3, int& ip4,
                  const int* intmat, const int* esuel, const int* mark, int mcap, int mside, int mface,
                  int& nerng, int& nside, int& nface, int* shell, int* sides, int* faces, int& endb,
                  int& endf, int& iopen, int& ierr);
