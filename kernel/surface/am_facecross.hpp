// Repair of two crossing boundary triangles: the crossing point is created and inserted into the
// surface around the triangles (surface cavity insertion, kernel/surface/am_srfcavins).
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Triangles it1 and it2 of the surface (bface, fsufa, lfasu as srfcavins_ reads them; coordinates 3
// doubles per vertex with room for mpoin vertices, mface triangles). Nearly coplanar triangles of the
// same orientation (|1 - n1.n2| <= 1e-6) first have their crossing edge pairs split at the crossing
// point, inserted around both triangles; then each triangle is tested against the edges of the other
// (edges sharing a vertex with it skipped) and the crossing point (an edge end within 1e-6 of it)
// inserted around the triangle. Returns after the first successful insertion. icross: the last
// crossing test. No room for a new point: ierro 1, icaver 100, npoin unchanged. icaver otherwise the
// status of the last cavity insertion attempted.
void am_facecross_(int mpoin, int mface, int& npoin, int& nface, int it1, int it2, Cols<double> coord,
                   Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, StampCounter& counter, Vec1<int> stamp,
                   int& icross, int& ierro, int& icaver);
