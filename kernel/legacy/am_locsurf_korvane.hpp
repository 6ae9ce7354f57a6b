// The older frontal surface generators: the direction list with priority keys (records of 8 doubles:
// key, unit direction, surface normal, step size, with the front point of each) kept as the live
// surface direction heap. No run calls them.
#pragma once

#include "support/cols.hpp"

struct CavMesh;
struct SrfBackground;
struct SrfEdgeMesh;
struct SrfFrontWork;
struct SrfSmoothWork;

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

// The older frontal generation of surface points on surface iref from the points front[0..nfront-1]
// (fw.front), on the live placement services: every front point puts its directions on the list
// (adddirlist_korvane_ with option 1, the second direction when Iopt::frontal_mode is set, the
// priority direction of the field dirbk - 6 values per metric-background vertex, the first three
// read - at its metric-background triangle, the offset korvane_offset_); then the list is used up,
// smallest key first, each entry giving a candidate on both sides of its front point, placed on the
// surface at unit metric length and kept when the filter finds room. Created points add no
// directions of their own. They are appended to the mesh and listed in created[0..ncreated-1] with
// their generations in keys. A candidate whose front point has no germ vertex is dropped after its
// message. ierr 1 when the point or boundary-point capacity stopped the generation (after its line).
void am_poifrontalsrf_korvane_(SrfEdgeMesh& m, SrfFrontWork& fw, Cols<const double> dirbk, int iref, int nfront,
                               int& ncreated, int* created, double* keys, int& ierr);

// The older frontal smoothing of the surface points, with its switches read from iopt (slots 53,
// 80, 88, 93, 71 by name): the complement notsurf(s) of every surface flag tagsurf(s), s = 1..nsurf,
// is written (1 where the surface is left alone), then the points move as the live frontal
// smoother am_optimsurf_ moves them - the steps are the same: fronts from the lines, unit-length
// targets weighted 1.2 towards earlier fronts and 0.8 otherwise, the tries 0.0, 0.1, 0.2, 0.4 of
// the way back, the geometry answers, movptoemet_ with the gain 1.1, at most four passes.
// Slot 80 below 1 (and not -7) or slot 53 below 1: "  Frontal Surface Mesh optimisation skipped ".
void am_optimsurf_korvane_(CavMesh& m, int mpoin, const int* iopt, const SrfBackground& b, int nsurf,
                           Vec1<const int> tagsurf, Vec1<int> notsurf, Vec1<const int> tagvol, Vec1<const int> map,
                           SrfSmoothWork& w, double& qfbound, double& qebound, int& ierr);
