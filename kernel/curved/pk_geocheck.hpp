// How well the straight shapes of curved boundary triangles follow the background surface.
#pragma once

#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

// The smallest cosine between the unit normal of a listed live triangle and the background normals
// at its three vertices (list(1..nlist); ids below 1 and dead triangles skipped): 1.0 when every
// triangle is parallel to the background, negative for one turned against it; 1.0 for an empty
// list and when `active` is not positive (nothing measured). The measure is the surface operators'
// (am_chkgeoapp0_), on the straight triangles.
void am_chkgeoapp0_p2_(int active, int nlist, Vec1<const int> list, Cols<const int> bface, Vec1<const int> lfasu,
                       const SrfBoundary& m, const SrfBackground& b, double& geoapp);
