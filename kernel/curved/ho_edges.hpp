// Table utilities of the curved mesh: the list of the open edges of a quadratic triangle mesh with
// their mid-edge nodes, and the in-place reordering of fixed-length integer records.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The edges of the live triangles (first vertex positive) of `tri` without a neighbour across them
// (`nb` entry k not positive for the edge opposite vertex k): edge e = (edges(1, e), edges(2, e)),
// oriented as in its triangle, and with nhoed 1 its node edho[e] from `ho` (`bfaho` order). Rows 3 up
// to the edge list's leading dimension are left as they are. ierr 1 for lded < 2, nhoed > 1, a
// positive ldho other than 3, or a full list (nedge then the first count that did not fit).
void aux_rebuildedgesho_(int ldtri, int ldho, int lded, int nhoed, int ntri, Cols<const int> tri,
                         Cols<const int> ho, Cols<const int> nb, int medge, int& nedge, Cols<int> edges,
                         Vec1<int> edho, int& ierr);

// Reorders n records of m integers (record i at rec[(i - b) m]) so that record i holds what record
// p[i - b] + b held before, with one record of scratch; marks (one a record) take a fresh stamp.
void aux_permute_lowmem_(int n, int m, int* rec, int b, const int* p, StampCounter& counter, int* marks);
