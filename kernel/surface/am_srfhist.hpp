// The quality table of the boundary triangles of one surface reference, as the frontal remeshing of
// a surface patch prints it after each pass.
#pragma once
#include "support/cols.hpp"

// Prints the table of the live triangles of surface iref among list(1..nlist) (nlist 0 or less:
// triangles 1..nface) from their stored qualities qual (larger is worse), normalised so that 1 is
// the equilateral triangle: the largest and the smallest (with their triangles), the average over
// every visited triangle and the histogram of 18 bins (2, 3, ..., 10, 100, ..., 10^6, 10^8, 10^9,
// 10^10 and above). A triangle whose normalised quality is not positive or lies beyond the last
// bin counts among the visited ones only. Prints nothing when the surface has no live triangle.
void histfacquaisurf_(int nface, Vec1<const double> qual, Cols<const int> bface, Vec1<const int> lfasu, int iref,
                      int nlist, Vec1<const int> list);
