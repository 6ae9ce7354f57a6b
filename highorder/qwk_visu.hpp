// Display meshes of metrics: the boundary of the unit ball of a metric as a closed polygon (2-D) or a
// closed triangulated surface (3-D), the latitude-longitude sphere grid, and a display file of the
// unit level set of a homogeneous error polynomial with the unit balls of a set of metrics.
//
// Point arrays hold 2 or 3 doubles a point, edge and triangle arrays 2 or 3 vertex numbers (from 1)
// an element, all 0-based and contiguous and sized by the caller, except where a routine says
// otherwise. Sphere grid of nlon points a ring: vertex 1 the south pole, ring r (r = 1..R) vertices
// 2 + (r - 1) nlon to 1 + r nlon, then the north pole; R nlon + 2 points and 2 R nlon triangles, the
// rings at latitudes -pi/2 + s, -pi/2 + 2s, ... (s = pi/nlat, accumulated) below pi/2.
#pragma once

#include "highorder/qwk_pol.hpp"

// 1000 points of the boundary of the unit ball of the 2x2 matrix M (two row references) into the 1000
// rows P[j] of two doubles, from the end of the first semi-axis towards the second. Returns 1; 0
// without writing after "##ERROR : the matrix has complex eigenvalues " or "##ERROR : the matrix is
// not diagonalisable ".
int UnitBall(double* const* M, double* const* P);
// Reads np points ("%lf %lf %lf" lines of "dodec.txt") and nt triangles ("%d %d %d" lines of
// "dodecind.txt") into P[3i..3i+2] and T[3i..3i+2], i = 1..np (nt), each point then carried onto the
// boundary of the unit ball of the 3x3 matrix M (9 doubles). A missing or short file prints "  ##
// ERROR: UnitBall3D: cannot read <what> from <file>" and returns 0 with nothing written; else 1.
int UnitBall3D(int np, int nt, const double* M, double* P, int* T);
// The sphere grid into P and T with its counts. Returns 1.
int BallMesh(double* P, int* T, int& np, int& nt, int nlon, int nlat);
// A closed polygon of n points on the boundary of the unit ball of the packed 2-D metric M; edges
// (i, i + 1) and (n, 1); ne = n. Returns 1.
int VisuMetric2(const double* M, double* P, int* E, int n, int& ne);
// The sphere grid carried onto the boundary of the unit ball of the packed 3-D metric M: x along the
// smallest axis, y the middle one, z the largest (the poles at the ends of the largest axis).
// Returns 1; 0 when M cannot be decomposed (nothing written).
int VisuMetric3(const double* M, double* P, int* T, int& np, int& nt, int nlon, int nlat);
// Writes the display file `name` (GMF version 2, dimension dim 2 or 3): the level set |Pol| = 1 of
// the homogeneous polynomial of degree deg (reference 0, cut at twice the largest size of the metrics,
// 2e6 without any), the unit ball of each of the nmet packed metrics (reference k), the nextra points
// of X (3 doubles each, reference nmet + 1); Edges in 2-D (400 and 100 a ball), Triangles in 3-D
// (sphere grids of 400 x 400 and 100 x 100). Returns 1; 0 after its message for another dimension, a
// metric that cannot be decomposed or a file that cannot be written.
int VisuMetSurf(int dim, int deg, const Polynomial Pol, int nmet, const double* mets, int nextra, const double* X,
                const char* name);
