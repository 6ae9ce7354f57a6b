// Cleaning of the boundary triangles of a freshly read mesh: merging of vertices closer than a
// tolerance along a triangle edge, and removal of sliver triangles by moving their apex onto the
// opposite edge and splitting the neighbours there. The passes run before the triangles are linked:
// bface entry 4 holds the surface reference as read, and a removed triangle gets first vertex 0.
#pragma once
#include "support/cols.hpp"

// Merges vertices closer than `tol` along triangle edges and removes the triangles that collapse;
// the surviving triangles are rewritten onto the representatives. `rep` (one per vertex, out) holds
// the representative table (-w for a vertex merged into w); `nref` (one per vertex) and `kref`
// (3 per vertex) are work. Returns the number of merges, of removed triangles and the smallest
// squared edge length met.
void am_remsrfsliver0_(int npoin, int nface, Cols<const double> coord, Cols<int> bface, Vec1<int> rep,
                       Vec1<int> nref, Cols<int> kref, double tol, int& nmerge, int& nremov,
                       double& lmin2);

// Moves the apex of every sliver triangle onto its opposite edge and splits the triangles along
// that edge at the moved apex. `nface` grows (never beyond `mface`); `mark` (one per vertex) is
// work; the two counts are set to 0. ierr 0, or 1 when the triangle capacity stopped a split (the
// triangle is then left whole and a line names the capacity).
void am_remsrfsliver1_(int npoin, int& nface, int mface, Cols<double> coord, Cols<int> bface,
                       Vec1<int> mark, double tol, int& ncount1, int& ncount2, int& ierr);

// The representative of vertex ip in the table (following merged entries).
void am_remlist_(Vec1<int> rep, int ip, int& ir);
// Merges v into w.
void am_remmerge_(Vec1<int> rep, int v, int w);

// Thread test stubs.
void foo_(int& ithread, int& ibeg, int& iend);
void bar_(void (*routine)(int&, int&, int&, int&, int&, int&, int&), int& a1, int& a2, int& a3,
          int& a4);
