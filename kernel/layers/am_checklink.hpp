// The links between mesh points and boundary points, checked before the layer stages.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// Reports, in point order, every point whose boundary-point number lpoib(ip) exceeds nboun, then
// every point whose boundary point's record does not name it (bconi(1, lpoib(ip)) /= ip); `name`
// is the stage about to run. Returns the number of faults reported (0: consistent).
int checklink_(std::string_view name, int npoin, int nboun, int ldbconi, Vec1<const int> lpoib, Cols<const int> bconi);

// lpoin(ip) = ip for every vertex of a live tetrahedron, 0 for the others (1..npoin).
void blsetlpoin_(int, int ld, int npoin, int nelem, int, Cols<const int> intmat, int, Vec1<int> lpoin);
