// The geometric metric of the boundary surface, from the surfaces flagged for approximation
// ("-geoapp-surf-ids") or for metric recovery ("-recover-surf-ids").
#pragma once
#include "support/cols.hpp"

struct RefOptions;

// Fills srfmet (6 per vertex, npoin vertices) with the isotropic metric of size hmax (dopt(20), or
// the extent of the boundary vertices when not positive) and returns the number of flagged
// surfaces (approximation and recovery counted apart). The fit and the recovery of flagged
// surfaces are not part of this build: a flagged surface ends the run with code 13. With iopt(11)
// = 0 the field is made isotropic.
int am_surfm_(const RefOptions* opts, Vec1<const int> iopt, Vec1<const double> dopt, int npoin, int nbpoi,
              int nsurf, Cols<const double> coord, Cols<const int> bconi, Cols<double> srfmet);
