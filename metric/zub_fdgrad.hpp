// Derivatives of vertex fields by one-dimensional finite differences along rays cast from a vertex
// through the faces around it: directional first and second differences of several fields, and
// the Hessian of a field that varies with the distance to a wall by the chain rule
// H(u) = u' H(d) + u'' grad d grad d^T.
#pragma once
#include "support/cols.hpp"

class StampCounter;

inline constexpr int kFdMaxFields = 9;
inline constexpr int kFdMaxDirections = 9;

// Differences of the nf fields (nf values per vertex in `fields`) at vertex ip along the nd
// directions `dirs` (3 doubles each, not normalised), each ray cast through the nface candidate
// faces (face `faceLocal[i]` 1..4, opposite that local vertex, of tetrahedron `faceTets[i]`). A hit's
// field values are interpolated at its barycentric coordinates. With a forward and a backward hit
// (distances h+ and h-): d1 = ((f+ - f0)/h+ - (f- - f0)/h-) / 2 and d2 = ((f+ - f0)/h+ + (f- - f0)/h-)
// / ((h+ + h-) / 2); with one hit the one-sided d1 and no d2; otherwise fail[j] = 1. d1 and d2 hold
// nd values per field, the direction fastest. More than 9 fields or directions: the error line and
// ierr = 1. Arguments named unused are not read.
void zub_fdgradient_(int ldc, int ldt, int np, int unused, int nf, Cols<const double> coord, Cols<const double> fields,
                     Cols<const int> intmat, int ip, int nd, const double* dirs, int* fail, double* d1, double* d2,
                     int nface, const int* faceTets, const int* faceLocal, int& ierr);

// The Hessian (ldh values per vertex, the 6 of `met` order first) of u for every vertex whose germ is
// positive, whose skip flag is below 1 and whose distance gradient e is aligned with g (|cos| above
// 0.9, `align` receives it per vertex): rays along e through the faces opposite the vertex in its
// ball give u and d at the hits, steps measured in distance; u' and u'' come from the two-sided
// differences and H(u) = u' H(d) + u'' e e^T. With one hit u' is one-sided and u'' is 0; a vertex
// without a hit keeps the Hessian it had. `base` is rebuilt from the tetrahedra; `stamp` and
// `counter` serve the ball walks. Arguments named unused are not read.
void zub_mapdisthess_(int unused, int ldc, StampCounter& counter, int ldh, int ne, int np, Cols<const double> coord,
                      Vec1<const int> skip, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> u,
                      Cols<const double> g, Cols<double> hess, Vec1<double> align, Vec1<int> base, Vec1<int> stamp,
                      Vec1<const double> d, Cols<const double> e, Cols<const double> hessd);
