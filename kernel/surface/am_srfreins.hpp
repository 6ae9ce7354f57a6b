// The surface reinsertion pass and the small list routines of the surface cavity family: the
// reinsertion of the vertices of bad boundary triangles through their surface cavity, two
// diagnostics of the boundary triangulation, a stamp check, and list utilities.
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"
#include "support/cols.hpp"

// The stored quality above which a triangle is reinserted: 20 sqrt(3), 10 on the printed scale.
inline constexpr double kReinsQuality = 34.64101615137755;

// The reinsertion pass of surface iref over the face list list[0..nlist-1] (capacity mlist): the
// live listed triangles worse than kReinsQuality, or with a vertex whose protection mark is 0, are
// taken worst first; for each vertex p of such a triangle in turn, the surface cavity grown from the
// triangle alone (delselfa_ with the bound dopt slot 84) is reconnected around p by the cavity
// operator when it grew beyond the triangle, every new triangle no worse than 0.97 times the
// triangle's quality; the first vertex that succeeds ends the triangle, its new triangles of surface
// iref join the list, become the germs m.base of their vertices, and are taken in turn when they are
// bad and the cavity held more than 2 triangles. nreins: the reinsertions made. Prints the popped
// triangles and the final count "  points inserted " (nothing for an empty list). insiopt/insropt:
// the caller's cavity options (their face-quality bound ends off). A full heap ends the run.
void optsrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, Vec1<const int> protect, int iref, int mlist,
                  int& nlist, int* list, int& nreins, SrfEdgeWork& w);

// Diagnostic: every live triangle whose normal cannot be computed, with its links, the boundary
// types of its vertices, its edge lengths and the dot product of its first two edges; then the step
// hook. Changes nothing.
void remnulledg_(const CavMesh& m);

// Diagnostic: the live triangles holding both u and v, with their vertices and neighbours.
void searchedge_(int nface, int u, int v, Cols<const int> bface, Cols<const int> fsufa);

// Stops the run (code 13) when a stamp of stamp(1..n) is above the counter value s, after the
// lines naming it.
void checkmark_(const char* name, int n, int s, Vec1<const int> stamp);

// Drops the zero entries of list(1..n) in place, keeping the order of the others; work holds n
// integers.
void cpreslist_(int& n, Vec1<int> list, Vec1<int> work);

// The position (from 1) of the first of the n pairs (ld 2) equal to (a, b) in either order; 0 when
// there is none.
int getiline_(int a, int b, int n, Cols<const int> pairs);

// The triangles to treat by their extreme metric edge length: per triangle k of 1..n, 1.0, or for
// a live triangle of a flagged surface (flag[lfasu] = 1) its shortest edge towards a flagged
// neighbour when that is below lmin, else its longest when above lmax. The triangles whose value is
// not 1.0 come out in perm(1..nkept) with their values in len(1..nkept): short ones by increasing
// length, then long ones by decreasing length. perm and len hold n entries.
void ordlenfac_(int n, Cols<const double> coord, Cols<const double> met, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, Vec1<const int> flag, double lmin, double lmax, int& nkept, Vec1<int> perm,
                Vec1<double> len);
