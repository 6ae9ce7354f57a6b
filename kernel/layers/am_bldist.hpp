// Measurements against a wall-distance field (one distance to the nearest wall per mesh vertex):
// the field interpolated at a point of the tetrahedral mesh, the stretch factor of each primary
// normal that brings its tip the desired height further from the wall than its base, and the
// resolution of a layer stack down to its wall point.
#pragma once

#include "support/cols.hpp"

class StampCounter;
class WalkRandom;
struct WalkMesh;

// The field interpolated at p in the tetrahedron that holds it (searched from tet, which returns
// the one found), the barycentric coordinates clipped at 0 and renormalised. Not located: ierr 1,
// value 0.
void am_blbakdis_(const double* p, int& tet, double& value, const WalkMesh& m, Vec1<int> tstamp,
                  StampCounter& counter, WalkRandom& rng, Vec1<const double> field, int& ierr);

// For the primary normal n of every layer point whose vertex v is on a live front triangle: hnor(n)
// the desired height L (hdes by the reference vref(v)) and fac(n) the factor s for which the field
// at x(v) + s L blnor(n) is wdist(v) + L, by expansion (1, 1.5, .. up to 10 times) then bisection
// to 1 % of L (10 steps). Unreachable: 1.5^10 with a warning. A probe not located: ierr 1, a
// warning, factor 1. ierr2 is cleared.
void am_blsmonordis_(const WalkMesh& m, Vec1<int> tstamp, StampCounter& counter, WalkRandom& rng, int nfront,
                     Cols<const int> front, Vec1<int> vstamp, Vec1<const int> vref, Vec1<const double> hdes, int ldbl,
                     int nlayer, Vec1<const int> bldat, Cols<const double> blnor, Vec1<double> hnor, Vec1<double> fac,
                     Vec1<const double> wdist, Vec1<const int> base, Vec1<const double> field, int& ierr, int& ierr2);

// The wall point at the foot of the stack of vertex x (colour: 0 outside the layers, 1 wall, k for
// layer k; blprv: for a wall point plus or minus its bldat record, else the vertex below) and the
// primary normal of its record (0, 0 outside the layers). A broken link, a record out of 1..nbl and
// a walk longer than the colour of x (a cycle of links) print their lines and end the run (code 13).
void gbnorlink_(int ldbl, int nbl, Vec1<const int> colour, Vec1<const int> bldat, Vec1<const int> blprv, int x,
                int& wall, int& nrm);

// Walks the surface ball on the front of every layer point with a primary normal (skipped when its
// record in `tab` (ivrec(v) > 0, ldtab words) has word 4 equal to 2), stamps its neighbours, counts
// the points treated, writes the front with the per-vertex normals vnor to "intsurf-dissmo.meshb"
// and a zero field to "intsurf-dissmo.solb", then prints the count and calls the step hook. fgerm
// gets a germ front triangle per vertex. A failed ball ends the run (code 13); a ball triangle
// beyond nfront is reported and skipped. Returns the number treated.
int am_blsmonorbfabo_(Cols<const double> coord, int npoin, int nfront, Cols<const int> front, Cols<const int> fvoi,
                      Vec1<const int> frefs, Vec1<const int> vref, Vec1<const int> ivrec, int ldtab, Vec1<const int> tab,
                      Vec1<int> fgerm, StampCounter& counter, Vec1<int> vstamp, Vec1<int> fstamp, int ldbl, int nlayer,
                      Vec1<const int> bldat, Vec1<const int> vmap, Cols<const double> vnor, int& ierr, int& ierr2);
