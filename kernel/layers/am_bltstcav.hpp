// The layer cavity test: whether re-meshing a cavity of tetrahedra as the ball of a point gives
// valid tetrahedra, and the squared height of the thinnest.
#pragma once

#include "support/cols.hpp"

struct StampCounter;

// Codes of am_bltstcav_.
inline constexpr int kBlCavValid = 0, kBlCavInvalid = 1, kBlCavColours = 2;

// The cavity `cav` (ncav tetrahedra) and its boundary faces `cavfa` (ncavfa) re-connected to the
// point ip: every face of an unflagged cavity tetrahedron (colour c with colflg[c] != 1) that bounds
// the cavity and does not hold ip makes with ip a tetrahedron that must be valid (kBlCavInvalid
// otherwise; a face on a listed boundary face of a boundary point is not re-connected). The
// unflagged tetrahedra must share one colour (kBlCavColours). ntest counts the tetrahedra tested,
// hemin is the smallest squared height (1e30 when none). `tstamp` (per tetrahedron) and `fstamp`
// (per boundary face) take a fresh value of `counter`. A deleted cavity tetrahedron ends the run
// (code 13) after its two lines.
void am_bltstcav_(Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> esuel,
                  Vec1<const int> coltet, StampCounter& counter, Vec1<int> fstamp, Vec1<int> tstamp,
                  Vec1<const int> colflg, int ip, int ncav, const int* cav, int ncavfa, const int* cavfa, int& ntest,
                  double& hemin, int& ierr);
