// The metric Delaunay criterion of a new vertex against a tetrahedron, the selection of the initial
// cavity of a new vertex by that criterion, and the empty-sphere check of a whole mesh.
//
// The circumsphere of a tetrahedron (a, b, c, d) in a metric M has the centre x solving
// 2 (v - a)^T M x = |v|^2_M - |a|^2_M for v = b, c, d and the squared radius R^2 = |a - x|^2_M; a point
// p lies inside when |p - x|^2_M / R^2 is within the routine's bound. A degenerate tetrahedron gives
// no circumsphere and never holds the point (its ratio is HUGE_VAL, never a NaN).
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// flag -1 when p (metric mp) lies in the circumsphere of (i1, i2, i3, i4) measured in the sum of the
// five metrics, within the bound 1.00000001; else 0.
void delcrit_(Cols<const double> coord, Cols<const double> met, const double* p, const double* mp, int i1, int i2,
              int i3, int i4, int& flag);
// Centre and squared radius of the circumsphere of the tetrahedron tet (4 vertex numbers) measured
// in the metric m (6 values).
void delmeas_(Cols<const double> coord, const double* m, const int* tet, double* centre, double& r2);
// The Delaunay value of p (metric mp) against tet in the plain sum msum of the five metrics: ratio
// |p - centre|^2 / r2 (1 on the sphere), answer -1 when it is within 1.00000001, else 0.
void delcritfull_(Cols<const double> coord, Cols<const double> met, const double* p, const double* mp,
                  const int* tet, double& ratio, double* centre, double& r2, double* msum, int& answer);
// delmeas_ in the identity metric: the Euclidean circumcentre and squared radius. A flat
// tetrahedron, or a metric that is not finite, has no circumsphere: both give the centroid and r2 0.
void delmeas0_(Cols<const double> coord, const int* tet, double* centre, double& r2);
// answer -1 when p is inside the circumsphere of tet measured in m (both the distance and the
// radius in m), strictly; else 0.
void delcrit0_(Cols<const double> coord, const double* p, const double* m, const int* tet, int& answer);
// answer -1 when vertex ip lies in the circumsphere of tet, or on it, measured in the mean of the
// metrics of ip and the four vertices; else 0.
void criani_(int ip, const int* tet, Cols<const double> coord, Cols<const double> met, int& answer);
// answer -1 when p is closer than unit length in m to the centroid of tet; else 0.
void sizecrit_(Cols<const double> coord, const int* tet, const double* p, const double* m, int& answer);
// tag(i) 1 for each live tetrahedron i of first..last that some neighbour's opposite vertex lies
// strictly inside the Euclidean circumsphere of (by a relative margin of 1e-5 in distance), else 0.
void am_deltag_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, int first, int last,
                Vec1<int> tag);
// Extend [mn, mx] by the extremum of the quadratic through fa, fm, fb at -1, 0, 1 when it lies in
// [-1, 1]; and by the stationary value of the quadratic of a triangle through its vertex values
// f0, f1, f2 and mid-edge values f01, f02, f12 when it lies strictly inside.
void refineminmax1d_(double& mn, double& mx, double fa, double fm, double fb);
void refineminmax2d_(double& mn, double& mx, double f0, double f1, double f2, double f01, double f02, double f12);
// answer -1 when the ball |x - z|^2_m < r2 meets the triangle p1 p2 p3 (vertex, edge and face
// extrema of the quadratic), else 0 (outside, or touching).
void inserfac_(const double* z, const double* p1, const double* p2, const double* p3, const double* m, double r2,
               int& answer);
// The same test in the identity metric, within the bound 0.99999999.
void delcritiso_(Cols<const double> coord, const double* p, int i1, int i2, int i3, int i4, int& flag);

// Grows the initial cavity elsup(1..nesup) of the new vertex ip (capacity cav.mesup) layer by layer
// with the neighbours, of the same domain, whose circumsphere holds ip: those marked 1 in `sliver`
// when the option addsliver is 1, otherwise by delcrit_ when the mode word idelau is 1, else by
// delcritiso_. With the option icart 1 the balls of free interior vertices closer than 0.1 to ip
// are added too and the cavity is corrected (inccavvol_, whose code is not returned). fixpoi: the
// point filter's flag per vertex (read with icart 1). Non-positive entries of the initial cavity
// (the outside of a boundary face) are dropped first. Marks: lelem and pmark with m.imark.
// ierr 1 when the initial cavity spreads over several domains or the list is full, else 0.
void delselvo_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ip, Vec1<const int> fixpoi,
               Vec1<const int> sliver, int idelau, CavLists& cav, CavWork& w, int& ierr);

// delselvo_ for a cavity that is reduced next (am_vredcav_). A Delaunay cavity that grows past 2048
// tetrahedra is selected again from the initial cavity, reaching a neighbour only through a face that ip
// does not lie clearly beyond (seen from the cavity side). The reduction keeps tetrahedra whose union is
// star-shaped from ip, and the segment from ip to any of them crosses such faces only, each into a
// tetrahedron of the Delaunay cavity. For the same reason a neighbour joins only when, across each of
// its faces that ip lies clearly beyond, the tetrahedron between ip and it is in the cavity or holds ip.
// So the reduced set is that of the whole cavity, while the far flat tetrahedra whose spheres reach ip
// under a strong metric, which the reduction would take away again, are left out. Only the order of
// such a list differs from delselvo_'s.
void delselvoseen_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ip,
                   Vec1<const int> fixpoi, Vec1<const int> sliver, int idelau, CavLists& cav, CavWork& w,
                   int& ierr);

// Checks tetrahedra 1..nelem for the empty-sphere property in the identity metric (a neighbour's
// opposite vertex within 0.95 of the circumradius from the centre counts, from each side) and
// prints the summary.
void am_delchk_(int nelem, Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel);
