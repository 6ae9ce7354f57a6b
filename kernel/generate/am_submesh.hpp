// A debugging aid of the volume generator: the neighbourhood of some tetrahedra written as a closed
// mesh of its own, "sub-mesh.meshb" with the metric "sub-mesh.solb".
#pragma once
#include "support/cols.hpp"

// The neighbourhood is the seed list seed(1..nseed) (capacity mseed) widened by at most two sweeps:
// each takes the list as it stands and appends the balls of the vertices of every face of a listed
// tetrahedron towards an unlisted one. The file holds every vertex (the metric file with it), the
// tetrahedra of the neighbourhood, the boundary triangles bface (3 vertices and the owning
// tetrahedron, reference lfasu) whose owner is in it and the faces towards the rest of the mesh
// closed by triangles of reference 10000. Stamps: the counter is raised once; the tetrahedra and
// vertices of the neighbourhood carry its new value. Nothing of the mesh is changed; the seed list
// keeps its widening. ierr 1 (with its message, nothing written) when the seed list is full.
void creasubmesh_(int npoin, int nelem, int nface, Cols<const double> coord, Cols<const double> met,
                  Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Vec1<const int> lfasu,
                  int nboun, Cols<const int> bconi, int& stamp, Vec1<int> vstamp, Vec1<int> tstamp, int mseed,
                  int& nseed, Vec1<int> seed, int& ierr);
