// The heights of the boundary layers.
#pragma once

#include "support/cols.hpp"

// The largest number of layers of a run.
inline constexpr int kBlMaxLayers = 100;
// A run's number of layers within 1..kBlMaxLayers: one outside gets the warning "NBR LAYERS TO BIG
// MAX OR INVALID" and becomes kBlMaxLayers. Every road that takes a number of layers passes it here.
int am_blchecknlay_(int nlay);
// The growth rate of the layers when the run gives none (a rate below 1).
inline constexpr double kBlDefaultGrowth = 1.2;

// Fills hlay(1..n), n = iopt(41): the first nc = min(max(iopt(46), 1), n) layers have the initial
// spacing dopt(62), every further layer the previous height times a factor that starts at the
// growth rate g = dopt(41) (kBlDefaultGrowth when below 1) and is multiplied by the acceleration (dopt(42), 1.05 when at most 1)
// after each layer, never above max(g, dopt(43)). Prints the settings and the total height (the
// sum of the heights). The first and fourth arguments are not read; n stays within kBlMaxLayers.
void getlaysiz_(int unused1, Vec1<const int> iopt, Vec1<const double> dopt, int unused4, Vec1<double> hlay);
