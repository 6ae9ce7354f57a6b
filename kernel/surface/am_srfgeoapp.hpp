// How faithfully the boundary triangulation follows the background surface.
#pragma once
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

// The geometric deviation report: the smallest of 1 and the cosines between each live boundary
// triangle's normal and the background normals at its vertices, over the triangles of the selected
// surfaces (all when ns <= 0; a surface beyond ns or with a positive flag). Prints the minimum, the
// triangle that reaches it and the unmeasured count; returns the minimum and that triangle (0 when
// none). A measured triangle with a vertex off the boundary ends the run (code 13).
double am_rprtgeoapp_(int nface, Cols<const int> bface, Vec1<const int> lfasu, int ns, Vec1<const int> surflags,
                      const SrfBoundary& m, const SrfBackground& b, int* worst = nullptr);
