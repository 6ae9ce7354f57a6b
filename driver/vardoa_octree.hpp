// The point-filter holder of the driver: a PointOctree record (driver/vardoa_backloc.hpp) that owns
// the arrays of a point filter of fixed capacity (3000002 octants), and the functions that forward
// to the filter routines of kernel/locate/am_filpoi.hpp with the record's fields. Its users merge
// coincident points by Euclidean distance.
//
// Numbers by value, the holder and arrays by address, point numbers from 1. The holder does not
// hold the points: every call passes the caller's coordinates (3 doubles per point); the number of
// points is passed on and not read. Results are the filter's error flags (0 on success); the queries
// and the insertion give 1, and find nothing, on a holder that was not made a filter.
#pragma once
#include <cstdint>

#include "driver/vardoa_backloc.hpp"

// Fills the holder's fields (0 octants, dimension 3, box length 6, list capacity 60001, octant
// capacity 3000002, octant length 11) and allocates its octant records and boxes, left
// uninitialised: vardoa_emptypoifilter comes before any other use. The other arrays are null, the
// transform is untouched. 1 for a null holder, else 0; a failed allocation ends the run (code 5).
int32_t vardoa_newoctree(PointOctree* holder);
// Frees each array that is set and nulls it (a second call is harmless). 1 for a null holder, else 0.
int32_t vardoa_freeoctree(PointOctree* holder);

// The filter becomes one empty root over box (xmin, xmax, ymin, ymax, zmin, zmax).
int32_t vardoa_emptypoifilter(PointOctree* holder, const double* box);
// Accepts point `ipoin` of coord into the filter: 1 when the octant capacity is exhausted (the point
// is left out, the filter's message printed).
int32_t vardoa_inspoifilter(PointOctree* holder, int32_t npoin, const double* coord, int32_t ipoin);
// result = -n when accepted point n lies within squared distance 1e-30 of pos, else 1.
int32_t vardoa_keeppoint(PointOctree* holder, int32_t npoin, const double* coord, const double* pos,
                         int32_t* result);
// The nearest accepted point of the leaf of pos and its squared distance; 0 and 1e30 when that leaf
// is empty.
int32_t vardoa_keepcloser(PointOctree* holder, int32_t npoin, const double* coord, const double* pos,
                          int32_t* nearest, double* dist2);
