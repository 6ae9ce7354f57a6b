// The older frontal surface generators: the direction list with priority keys (records of 8 doubles:
// key, unit direction, surface normal, step size, with the front point of each) kept as the live
// surface direction heap. No run calls them.
#pragma once

inline constexpr int kDirRec8 = 8;
inline constexpr double kUnaligned = 100000.0;  // key penalty of a direction off the priority field

// Pushes (ip, rec) onto the list (capacity mheap); an entry goes above a parent of equal key. flag 1
// (nothing stored) when it is full.
void adhedir_korvane_(int mheap, int& nheap, int ip, const double* rec, int* pts, double* heap, int& flag);

// The directions of front point ip with normal nor, metric met and background surface metric met2:
// the tangent eigen-directions (of met when its anisotropy ratio exceeds that of met2, else of met2;
// sizes always in met), ratios (2) the two ratios. Option 2 or above follows the priority direction
// g: g first (key f + h1, doubled in option 3), then n x g (isecond) or the two diagonals (keys f + s,
// doubled in option 2). Option 1 or below takes the smaller size first (unless within 5 %), then the
// second direction (isecond) or the two diagonals; in option 1 a direction not aligned with g
// (squared cosine at most 0.99) gets kUnaligned more. ierr 1 for a normal of squared length 1e-6 or
// less (nothing pushed) or a full list ("  ## no enough memory ... in heap list ").
void adddirlist_korvane_(int isecond, int ip, const double* nor, const double* met, const double* met2, int mheap,
                         int& nheap, double* heap, int* pts, double* ratios, int& ierr, double f, const double* g,
                         int option);

// The priority offset of a front point at x: 0.05 / d, d the distance of x to the plane x = y
// (single-precision 1/sqrt(2)), 0 when d is 0.01 or less.
double korvane_offset_(const double* x);
