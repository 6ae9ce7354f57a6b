// The mesh quality summary of the log and its silent companions.
#pragma once

#include "support/cols.hpp"

// Measures every live tetrahedron (qualtet_ under icrit, no height target) and boundary triangle
// (zub_quafacmap_ in the mode iopt(58), with the boundary points lpoib, bconi, bconr; a null lpoib
// means no vertex is a boundary point), fills the per-element arrays and the ranges (empty set: 1e30 single precision / -1) and, at
// verbosity iopt(71) >= 1, prints the summary. An inverted tetrahedron prints the non-unique-volume
// warning once per call whatever the verbosity.
void am_quality_(int icrit, Vec1<const int> iopt, int ntet, int nfac, Cols<const double> coord,
                 Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lpoib, Cols<const int> bconi,
                 Cols<const double> bconr, Cols<const double> met, Vec1<double> vol, Vec1<double> qua,
                 Vec1<double> hgt, Vec1<double> area, Vec1<double> quaf, double& volmin, double& volmax,
                 double& quamin, double& quamax, double& airmin, double& airmax, double& qfmin, double& qfmax);

// Ranges of three per-tetrahedron measures and of the triangle areas and qualities, skipping masked
// tetrahedra (imask > 0 and mask(k) != 0) and triangles owned by one.
void am_prtqua_(int ntet, int nfac, Cols<const int> intmat, Cols<const int> bface, int imask,
                Vec1<const int> mask, Vec1<const double> m1, Vec1<const double> m2,
                Vec1<const double> m3, double& m1min, double& m1max, double& m2min, double& m2max,
                double& m3min, Vec1<const double> area, Vec1<const double> quaf, double& airmin,
                double& airmax, double& qfmin, double& qfmax);

// Volume and area summary of the unmasked elements.
void am_prtvol_(int ntet, int nfac, Cols<const int> intmat, Cols<const int> bface, int imask,
                Vec1<const int> mask, Vec1<const double> vol, double& volmin, double& volmax, int& kmin,
                Vec1<const double> area, double& airmin, double& airmax);
