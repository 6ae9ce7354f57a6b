// The points of the next boundary layer, proposed along the normals of the front, with freezing by
// layer difference and by metric length, and the data of every new point (boundary record,
// background location, metric) before its insertion.
#pragma once

#include "support/cols.hpp"

struct msh;
struct BlTables;
struct SrfPlaceBack;

// The normal (the unit gradient of the field) and the value at x of the linear interpolant of
// `field` (one value per background vertex) over the background tetrahedron `tet` (4 vertices);
// the barycentric weights of x are clipped to 0 and renormalised (all clipped: the value of the
// nearest vertex). flag 1 when the gradient is zero (the normal is then zero), else 0.
void am_itpbakblno_(int, int, Cols<const double> bcoord, Vec1<const double> field, const int* tet, const double* x,
                    double* nor, double& value, int& flag);

// The data of new point n (its coordinates already stored), made from point s: its per-point tables
// cleared; for a boundary point (ib > 0) the boundary record of s copied to ib with n as its point,
// placed on the geometry by the new-point projection when `place` is given (kind 2 on surface
// isurf, kind 1 on the lines around s); then n located in the background volume from the germ of
// s and given the metric interpolated there. ierr 0 on success, else the code of the failed step
// (the point keeps what was set).
void crenewpvolu_(msh& m, const SrfPlaceBack* place, BlTables& t, int n, int ib, int kind, int isurf, int s,
                  int& ierr);

// The result of one extrusion.
struct ExtrudeCounts {
  int created = 0, onbdry = 0, metsiz = 0, laysiz = 0, frzcol = 0, frzmet = 0, onsurf = 0, onlines = 0;
  int ierrpt = 0;    // 1 when the last point creation or interpolation failed
  int overflow = 0;  // 1 after the point or boundary-point capacity was reached
};

// The extrusion of layer il (nl layers of heights hlay): freezing by layer-number difference
// (iopt(302)) and by metric length from layer iopt(306) on, then one new point per active normal at
// its height along it (the previous layer's thickness where the metric asks less and the point has
// a parent), its data (crenewpvolu_; a failed creation drops the normal), its reference normal and
// wall distance from the background (dwallbak). Every chain is then a single normal. Prints the
// counts and appends them to "stats-extrudelay.dat" (created at layer 1). The germs are refreshed
// from the tetrahedra whose colour type (coltyp) is not 2. A normal of non-positive
// size or an unknown kind ends the run with code 13.
ExtrudeCounts extrudelay_(msh& m, Vec1<const int> iopt, BlTables& t, int il, int nl, Vec1<const double> hlay,
                          Vec1<const double> dwallbak, Vec1<const int> coltyp, const SrfPlaceBack* place);

// A prism (p1..p6, bottom p1 p2 p3, top p4 p5 p6 over them) whose top vertices have merged:
// code 1, a tetrahedron (p1, p2, p3, p4), entries 5 and 6 cleared, when the three are one; code 2,
// a pyramid (four base vertices, apex, 0), when two are one: the candidate ordering, or the
// alternative when the base split through its smallest vertex gives a tetrahedron of non-positive
// volume; code 3, the prism unchanged, otherwise.
void cmpprism_coo_(int ndim, int npoin, Cols<const double> coord, int* prism, int& code);
