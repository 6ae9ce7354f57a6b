// Quality costs of the curved point optimisers: the anisotropic quality of a curved triangle after
// a trial move of two of its nodes, their metrics taken from the background surface.
#pragma once

#include "kernel/curved/pk_toposubs.hpp"
#include "support/cols.hpp"

// The curved triangle measured: triangle k of nfac, its vertices `tri` and mid-edge nodes `ho`.
struct BissecTri {
  int nfac = 0;
  Cols<const int> tri;
  Cols<const int> ho;
  int k = 0;
};

// Local entries e (1..) name the nodes lnode[e] with one direction (ldir(1..2, e)) each; the
// entries i1 and i2 move by s1 and s2 times their directions (first two coordinates). Each moved
// node is located on the background surface from its guess face lguess[e] (updated) with the
// normal of the background face ifback, and takes the metric interpolated there from the
// background's log-metrics (barycentric weights rescaled by the sum of their magnitudes). Returns
// the anisotropic quality of the curved triangle with the moved nodes (p2_triqualaniso_, modes
// 1, 0, 0, 0, 2); the two nodes' coordinates and metrics are restored before it returns. ierr 0;
// otherwise the localisation's code (1 for an ifback that is not a live background face), with
// 0 returned and nothing changed.
double opt_bissecqual_(Cols<double> coord, Cols<double> met, Vec1<const int> lnode, Cols<const double> ldir, int i1,
                       int i2, double s1, double s2, const P2Back& back, int ifback, Vec1<int> lguess,
                       const BissecTri& t, int& ierr);
