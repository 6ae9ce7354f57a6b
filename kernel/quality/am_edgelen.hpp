// The edge list of a vertex filtered by metric length: the walk of edge3incomplete_ keeping only
// the short edges.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// As edge3incomplete_ (kernel/topo/am_toponm.hpp), over the edges at most 0.7 long in the metric
// (getlenedg3_ in mode 1; met: 6 per vertex, m11 m12 m13 m22 m23 m33); a longer edge's far vertex
// is stamped all the same and never listed. The boundary-edge count counts the listed edges with a
// boundary face through them.
void edge3incompletelen_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp,
                         Vec1<int> tstamp, StampCounter& counter, Cols<const double> coord,
                         Cols<const double> met, int ip, int germ, int mesup, int& nesup,
                         Vec1<int> esup, Vec1<int> ipos, int& nshort, int& nbedg, int medg, int& nedg,
                         Vec1<int> lnei, Vec1<int> lflg, Vec1<int> ltet, int& incomplete, int& ierr);

