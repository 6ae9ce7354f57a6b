// The choice of the vertex onto which a surface point is collapsed.
#pragma once
#include "kernel/surface/am_geoapp.hpp"

// Among the distinct vertices of the cavity triangles lcav(1..ncav) (the surface ball of iprem)
// other than iprem, in list order and `bface` order within a triangle, at most the first 128: the
// candidate whose fan over the cavity (am_chkgeoapp1_, with the line edges at iprem) has the
// smallest worst quality, the first on ties. A candidate whose check fails is never chosen, nor one
// that lowers the approximation value below both the tolerance `tol` and the present value `a0`
// when tol > 0. Results: the target ipins (0 when none) with its approximation value (-1 when none)
// and worst quality (1e30 when none); ctype the boundary type of the last candidate tested; ierr the
// code of the last candidate tested (0 when none). Reads the mesh and writes stamps only.
void am_bestcoll_(const SrfFan& f, StampCounter& counter, Vec1<int> pmark, Vec1<int> fstamp, int iprem, int& ctype,
                  int ncav, Vec1<const int> lcav, int nline, Cols<const int> lline, const SrfBoundary& m,
                  const SrfBackground& b, double a0, double tol, int& ipins, double& geoapp, double& qworst,
                  int& ierr);
