// The metric of the body surfaces from the shape of their boundary triangles: every triangle of a
// surface that the side file "body.surf" selects as body (entry 3 of its record set to 1) adds the
// metric in which it is unit, weighted by airtri3_, to the log-Euclidean mean at its vertices; every
// vertex on no body triangle gets the isotropic default 1/h0^2, h0 = dopt normal_size when
// positive, else a tenth of the largest extent of the boundary points' vertices.
#pragma once
#include "support/cols.hpp"

// Reads "body.surf" from the working directory into bsurf (4 integers per surface reference, entry
// 3 written). Writes facmet (6 per boundary triangle: the triangle metrics, as work), met (6 per
// vertex) and weight (per vertex: the sum of the body weights, 0 off the body).
void am_psurf_(Vec1<const double> dopt, int npoin, int nbfac, int npoib, int nsurf, Cols<const double> coord,
               Cols<const int> bface, Vec1<const int> lfasu, Cols<const int> bconi, Cols<int> bsurf,
               Cols<double> facmet, Cols<double> met, Vec1<double> weight);
