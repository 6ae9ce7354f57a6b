// The surface optimisation: passes of surface point smoothing and boundary edge swaps over the
// boundary triangles of the selected surfaces of an adapted mesh, without inserting or removing
// vertices, bracketed by the edge-length and triangle-quality tables of those surfaces and a full
// compaction.
#pragma once
#include "support/cols.hpp"

struct msh;
struct SrfPassWork;

// The optimisation of the surfaces s (1..m.nsurf) with selected(s) = 1; tagvol: per domain, 1
// when its tetrahedra may change. Each pass runs the smoothing pass (iopt(230) not 0) and then the
// swap pass (iopt(220) positive); at most 20 passes, the first that neither moves a vertex nor
// swaps an edge ending them. A swap threshold dopt(220) of 0 or less becomes 2.0 and a negative
// smoothing threshold dopt(230) becomes 1.0 (kept in the options). qstat (nqstat entries) is
// cleared; estat (nestat entries, at least 4 when filled) receives the statistics of the final
// length table. Without boundary triangles it returns at once and prints nothing. The mesh comes
// back fully compacted.
void am_optimsrf_(msh& m, Vec1<const int> selected, Vec1<const int> tagvol, SrfPassWork& w, double* qstat, int nqstat,
                  double* estat, int nestat);

// flag(f) = 1 for every live boundary triangle f whose surface is selected (selected(lfasu(f)) =
// 1), else 0; with a positive switch, every boundary triangle of a live tetrahedron t with a
// positive mark(t) is then cleared.
void am_rsttagsrf_(int iswitch, int nface, int nelem, Cols<const int> intmat, Cols<const int> esuel,
                   Vec1<const int> mark, Cols<const int> bface, Vec1<const int> lfasu, int nsurf,
                   Vec1<const int> selected, Vec1<int> flag);
