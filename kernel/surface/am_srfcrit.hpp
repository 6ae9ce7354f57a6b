// The Delaunay-like criterion of the surface cavities: a new boundary point X conflicts with a
// boundary triangle when it lies inside the triangle's metric circumcircle. The metric varies, so the
// circle is taken in four metrics (the one at X and those of the triangle's three vertices) and the
// four normalised distances are added: X conflicts with the triangle when their sum stays below 4.
//
// A metric is 6 doubles m11, m12, m13, m22, m23, m33 (the layout of `met`). The circumcentre of a
// triangle (p1, p2, p3) in a metric M is sought in the plane through p1 orthogonal to a direction n:
// the point Q equidistant from the three vertices in M with n.Q = n.p1; its squared radius is
// R^2 = (p1 - Q)^T M (p1 - Q), and the normalised distance of X is sqrt((X - Q)^T M (X - Q) / R^2).
#pragma once
#include "support/cols.hpp"

// The metric circumcentre q (3 doubles) and squared radius r2 of triangle `tri` (3 vertex numbers)
// in the metric `m`, in the plane through its first vertex orthogonal to n. A triangle whose vertices
// are aligned, or a direction n in the triangle's plane, has no such centre: q is then the first
// vertex and r2 is 0.
void dslmeas_(Cols<const double> coord, const double* m, const double* n, const int* tri, double* q, double& r2);

// The criterion of X (position x, metric metx) against triangle `tri`, the circumcentres sought
// orthogonally to n: iflag -1 when X conflicts with the triangle (the four normalised distances add
// up to less than 4), 0 otherwise. A triangle without a circumcentre in one of the four metrics is
// not in conflict.
void dslcrit_(Cols<const double> coord, Cols<const double> met, const double* x, const double* metx, const double* n,
              const int* tri, int& iflag);

// The criterion with every metric first turned into the tangent plane of X: the metric at X by the
// rotation that carries `dirx` (the direction it is referred to) onto the normal `norx` at X, the
// metric of each vertex by the rotation that carries its stored normal (`bconr` entries 3..5 of its
// boundary point) onto norx; the circumcentres are sought orthogonally to norx. X outside the circle
// of its own metric is at once not in conflict. A vertex that is not a boundary point keeps its
// metric as it is.
void dslcritsrf_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const double> bconr, Cols<const double> met,
                 const double* x, const double* metx, const double* dirx, const double* norx, const int* tri,
                 int& iflag);
