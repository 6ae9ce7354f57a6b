// The output stage of the older grid-generation road: reads the surface definition
// "vardo.inp.qorm" (sizing pass, then reader), derives the boundary condition of every line and end
// point of the definition, carries them onto the boundary points of a tetrahedral mesh (corners to
// the nearest end point, the inner vertices of each feature line of the mesh's edge table to the
// definition line joining its two end points, surface points to the surface of their triangle's
// reference), renumbers the mesh with the boundary points first and writes the unformatted domain
// file vardo.out.domn.0000 (process and run suffixes as the run has them).
//
// Arguments (three dimensions; entities from 1): the mesh record (its global edge table and run
// record), the integer options (Iopt::run_count is the run number of the domain file), the point
// and element counts, coord(ndimn, npoin), lpoib, bconi(ldbci, nboun) (1 the vertex, 4 the kind:
// 0 or less corner, 1 line point, 2 surface point, 5 the entity; 2, 3, 6 receive the condition),
// bconr(ldbcr, nboun) (3..5 the tangent at a line end of condition 2), intmat(nnode, nelem),
// bface(nnode, nface) (a first vertex not positive: deleted), lfasu (the surface of each triangle),
// the stamp counter (raised by 2), the vertex stamps, and work arrays of npoin integers and npoin
// doubles. coord, intmat, bface, bconi(1) and lpoib come back in the new numbering.
//
// A corner that no search places, a feature line whose ends are not two end points joined by a
// line of the definition, a surface reference outside the definition, a failed renumbering and
// every error of the reader end the run with code 13 after their lines, before anything is written.
#pragma once

#include "support/vardoa_msh.hpp"

void am_mainoutvardo_(msh* mesh, const int* iopt, int ndimn, int nnode, int ldbci, int ldbcr, int npoin, int nboun,
                      int nface, int nelem, double* coord, int* lpoib, int* bconi, double* bconr, int* intmat,
                      int* bface, const int* lfasu, int& stamp, int* vstamp, int* iwork, double* rwork);
