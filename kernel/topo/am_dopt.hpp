// Names of the positions of the kernel's real option array `dopt` (kAmNopt slots, numbered from 1).
// Each enumerator carries the slot number of the option table, so `Dopt::hmax` is slot 20 wherever
// it is read; code reads and writes a slot through `at`, never by a bare number.
#pragma once

#include "support/cols.hpp"

enum class Dopt : int {
  height_target2 = 1,         // squared height target of new elements; -1 no control
  lp_norm = 10,               // exponent of the Lp norm ("-p")
  complexity = 11,            // target complexity
  target_error = 12,          // target error
  corner_correction = 13,     // corner and ridge correction of a metric read from a file
  max_complexity = 14,        // maximal complexity
  hmax = 20,                  // maximal size
  hmin = 21,                  // minimal size
  gradation = 22,             // gradation factor; gradation runs only above 1.0
  gradation_growth = 23,      // growth of the gradation factor per pass
  rmax = 27,                  // maximal anisotropy ratio
  bl_growth = 41,             // boundary-layer growth rate
  bl_acceleration = 42,       // boundary-layer growth acceleration
  bl_max_growth = 43,         // maximal boundary-layer growth rate
  quality_bound = 51,         // element-quality bound (lowered between the local-work passes)
  unit_length_target = 52,    // unit length target (printed)
  bl_loop_quality_tolerance = 60,  // forced layer loops: the quality tolerance (printed)
  // Slot 61 carries two meanings on two roads: the layer driver's cut-off size (bl_cut) and the
  // forced layer loops' maximal quality (bl_loop_max_quality). Each reader uses its own name.
  bl_cut = 61,                // cut-off size ("-blcut")
  bl_loop_max_quality = 61,   // forced layer loops: maximal quality (0 the current, negative 1e6)
  bl_initial_spacing = 62,    // height of the first layer
  bl_layer_growth = 63,       // growth factor of the layers of the layer preprocessing
  yplus = 64,                 // y+ of the first wall cell
  yplus_discard = 65,         // y+ below which Hessians are discarded
  geometric_tolerance = 80,   // global tolerance of the surface metric ("-geotol")
  normal_size = 81,           // size normal to the surface ("-hnor"), default the extent
  surface_hmin = 82,          // minimal size of the surface metric
  angular_tolerance = 83,     // angular tolerance of the surface metric ("-geodev")
  geoapp = 84,                // geometric-approximation tolerance, a cosine
  size_ratio = 85,            // size ratio applied to a given metric (1.0 none)
  aniso_ratio = 86,           // anisotropic ratio applied to a given metric (1.0 none)
  volswapqunchk = 200,        // am_setvolswapqunchk_
  volsmooqunchk = 210,        // am_setvolsmooqunchk_
  volsmootolqua = 211,        // am_setvolsmootolqua_
  srfswapqunchk = 220,        // am_setsrfswapqunchk_
  srfsmooqunchk = 230,        // am_setsrfsmooqunchk_
};

// Slot k of the array, through its one-based view.
inline double& at(Vec1<double> dopt, Dopt k) { return dopt[static_cast<int>(k)]; }
inline double at(Vec1<const double> dopt, Dopt k) { return dopt[static_cast<int>(k)]; }
inline double& at(double* dopt, Dopt k) { return at(Vec1<double>(dopt), k); }
inline double at(const double* dopt, Dopt k) { return at(Vec1<const double>(dopt), k); }
