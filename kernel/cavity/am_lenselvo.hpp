// Cavity enlargement by close vertices: the vertices on the inner faces of an insertion cavity that
// lie closer than 1/sqrt(2) in the metric to the new vertex bring their balls into the cavity.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The metric length under which a vertex joins the cavity: 1/sqrt(2).
inline constexpr double kCloseLen = 0.7071067811865475;
// The number of vertices one call may collect.
inline constexpr int kCloseCap = 200;

// Checks the cavity lcav(1..ncav) of vertex ip (every tetrahedron alive and of the first one's
// reference in coltet), measures (getlenedgquiet_, mode 1) the vertices of its faces against live
// tetrahedra of that reference outside it, skipping those with a positive mark1 or mark2 entry, and
// appends the ball of each vertex within kCloseLen. A measured vertex is stamped with the counter
// value s of the call plus the cavity tetrahedron it was met in; the collected ones go back to s at
// the end. At verbosity 2 each measure is printed, at 1 the summary. work receives the ball
// positions of the appended entries. ierr: 1 for a wrong cavity or a ball over the capacity left in
// mcav (the cavity keeps the earlier balls), 2 for more than kCloseCap close vertices (the cavity is
// unchanged), 0 after an enlargement; untouched when nothing is collected.
void lenselvo2_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> mark1,
                Cols<const double> met, Vec1<const int> mark2, Vec1<int> pstamp, Vec1<int> tstamp,
                StampCounter& counter, Vec1<const int> coltet, int mcav, int& ncav, Vec1<int> lcav, Vec1<int> work,
                int ip, int verbosity, int& ierr);
