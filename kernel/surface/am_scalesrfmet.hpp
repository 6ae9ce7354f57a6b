// Surface metric scaling around a surface-only remeshing: at every surface point the size across the
// surface (along the normal) is replaced by the finest tangential size, so that it no longer
// constrains the surface triangles while the metric stays a valid 3-D metric; the tangential part
// (the restriction to the tangent plane) is kept exactly. Afterwards the saved background metrics are
// put back and the surface points re-interpolate their metrics from the background surface.
//
// Metrics are 6 doubles m11, m12, m13, m22, m23, m33. Boundary-point records: `bconi` (entry 1 the
// vertex, entry 4 the type: 0/1 corner or line point, 2 surface point, 3 interface point, entry 6
// the background germ triangle), `bconr` (entries 3-5 the unit normal). The background surface
// holds metric logarithms.
#pragma once
#include "kernel/locate/am_bakitp.hpp"
#include "support/cols.hpp"

// One point. `ilog` 1: the metric is a logarithm (and so is the result). A normal whose squared
// length is off 1 by more than 1e-6 copies the metric. The reference direction is the finest
// eigenvector when |its dot product with n| >= 0.9, else n; the result keeps the tangential part in
// the frame of that direction and gives the direction the largest tangential eigenvalue. iprt 1
// prints the sizes before and after. Returns 0; 1 for a plain metric with an eigenvalue that is not
// positive (or a tangential part the 2-D solver cannot decompose): `out` is then not written.
// `out` may be `met`.
int am_scalesrfmetric_(int iprt, int ilog, const double* nor, const double* met, double* out);

// Before the surface-only remeshing: every mesh boundary point of type 2 or more has the metric of
// its vertex scaled in place; every background boundary point i has the six values of its vertex's
// logarithm saved in column i of `save` (nbpob columns), and is scaled in place when its type is 2.
// A mesh metric that is not positive definite where it would be scaled prints the vertex and ends
// the run with code 11 before any metric is changed.
void am_doscalesrfmetric_(int nbpoi, Cols<const int> bconi, Cols<const double> bconr, Cols<double> met, int nbpob,
                          Cols<const int> bconib, Cols<const double> bconrb, Cols<double> logmetb,
                          Cols<double> save);

// After it: the saved logarithms back into the background (column i to background boundary point
// i's vertex), then the metric of every mesh boundary point interpolated from the background surface
// (am_itpbksrfmet_). Returns the number of points without a usable background germ.
int am_unscalesrfmetric_(int nbpoi, Cols<const double> coord, Cols<const int> bconi, Cols<double> met, int nbpob,
                         Cols<const int> bconib, Cols<double> logmetb, Cols<const double> save, BakVolume& bk);

// The variant with the coarsest tangential size across the surface: prints its warning three times,
// then every boundary point (whatever its type) has its vertex's metric rebuilt in the frame of its
// normal with the smallest tangential eigenvalue along it. A metric that cannot be decomposed is
// left as it is.
void am_scalenmet_(int nbpoi, Cols<const int> bconi, Cols<const double> bconr, Cols<double> met);

// The finest size set to half the middle size (eigenvectors kept), after three " ratio " lines.
void am_scaleblmetric_(const double* met, double* out);
