// The section of a tetrahedral mesh by a plane a x + b y + c z + d = 0: the elements it cuts and the
// mesh edges it crosses (an edge whose two ends have plane values of opposite signs; a vertex on
// the plane crosses nothing). No file is written.
//
// Local edges of a tetrahedron in the older order (1,2), (2,3), (3,1), (1,4), (2,4), (3,4). The
// crossed-edge list holds (smaller vertex, larger vertex) per edge, in the order the edges are first
// met by the marked elements; `head` is one work integer per point. eledge (6 per element) gets, for
// each crossed edge of a marked element, the element's own number; its other entries are not
// written. A list that would outgrow medge prints "  ## ERROR: GETEDGE3_EL: INCREASE MEDGE " with
// medge and keeps the first medge edges, every pair complete (nedge = medge).
#pragma once

#include "support/cols.hpp"

// The plane function of every point into fplane (((a x + d) + b y) + c z), the element marks (1 when
// the element has vertices on both sides, zero counting as not positive; 0 for a deleted element)
// and the crossed edges; more edges than memcap prints "  ## ERROR: AM_CAPLA: NOT ENOUGH MEMORY ".
void capplan_(int npoin, int nelem, Cols<const double> coord, Cols<const int> intmat, Vec1<int> mark,
              Cols<int> eledge, Vec1<double> fplane, const double* plane, int medge, int& nedge, Cols<int> ledge,
              Vec1<int> head, int memcap);

// The crossed edges of the marked elements from a plane function the caller has; status 0, or 1
// when medge was too small.
void edgelem_(int npoin, int nelem, int medge, int& nedge, Vec1<const double> fplane, Cols<const int> intmat,
              Vec1<const int> mark, Cols<int> eledge, Cols<int> ledge, Vec1<int> head, int& status);
