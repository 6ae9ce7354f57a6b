// Boundary-layer metrics: small sizes across a layer that grow geometrically with the distance from
// the wall, larger sizes along it; and vertex metrics averaged (in log space) from the implied
// metrics of boundary triangles for meshes that carry a layer.
//
// Geometric law of a first spacing h0 and growth factor g > 1: the layer index of a distance d is
// k(d) = max(0, trunc(log(((d (g - 1) + h0) / h0) / g) / log g)) and the normal size h0 g^k(d), so
// the first two layers have the size h0. A layer metric of a normal n is
// (1/hn^2) n n^T + (1/ht^2) (I - n n^T); the flat-wall and distance routines take n = (0, 0, 1).
//
// Metrics are 6 doubles m11, m12, m13, m22, m23, m33 per column; arrays are column views, entities
// numbered from 1. The two recovery-based routines run the L2 Hessian recovery (gradient mode 1) of
// the field first: the gradients stay in `grad`, the Hessians in `met` are then overwritten.
#pragma once

#include "support/cols.hpp"

// Layer index k(d) and normal size h0 g^k(d) of the geometric law.
int am_bllayer_(double d, double h0, double g);
double am_blsize_(double d, double h0, double g);

// Distance-field layer: the wall distance `dist` of each vertex; tangential size ht0 below the
// distance dt, beyond it the same law restarted at dt with ht0 as first spacing, capped at hmax;
// normal size min(ht, h0 g^k(d)). `weight` and `work`: one double per vertex.
void am_iblmet3_(int npoin, int nface, int nelem, int nedge, Cols<const double> coord, Vec1<const int> lpoib,
                 Cols<const int> bface, Cols<const int> intmat, Cols<const int> ledge, Vec1<const double> dist,
                 Cols<double> met, Cols<double> grad, double h0, double g, double hmax, double ht0, double dt,
                 Vec1<double> work, Vec1<double> weight);

// Flat-wall layer on the plane z = 0: d = |z|, normal size h0 g^k(d), constant tangential size ht.
// `field` is the field handed to the recovery.
void am_iblmet2_(int npoin, int nface, int nelem, int nedge, Cols<const double> coord, Cols<const int> bface,
                 Cols<const int> intmat, Cols<const int> ledge, Vec1<const double> field, Cols<double> met,
                 Cols<double> grad, double h0, double g, double ht, Vec1<double> work, Vec1<double> weight);

// Surface-driven layer: each vertex takes the tangential part (in the frame of its normal `nrm`) of
// the implied metric of its face `vface` (faces 1..nface, three vertex numbers first; face metrics
// from bfacemet_ with the smaller in-plane size, non-positive eigenvalues reported and clamped into
// `facmet`), each eigenvalue at least lbdmin = 1/hmax^2 (1/E^2 for hmax <= 0, E the largest side
// of the vertices' bounding box), and the size blsiz along its normal. cutoff <= 0 becomes
// 30 blsiz. A vertex whose face number is not in 1..nface has no face metric: its tangential
// eigenvalues are lbdmin; ierr is the number of such vertices. A face metric that cannot be built
// ends the run with code 13.
void am_iblmet_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Vec1<const int> vface,
                Cols<double> met, Cols<const double> nrm, Cols<double> facmet, double blsiz, double blfac, double hmax,
                double& cutoff, int& ierr);

// Averaged surface metric of the coloured part: the face metrics (bfacemet_ with the normal size E)
// of the faces whose owning tetrahedron (`faces` entry 4) has a colour above `threshold`, averaged
// in log space at their vertices with the weight airtri3_; a vertex no such face touches gets
// lbdmin = 1/E^2 on the diagonal. Then each vertex whose flag and colour are both non-zero is a
// layer vertex: its normal runs from its previous point `prev`, its normal size is 1.2 times that
// spacing, never larger than a tangential one. A layer vertex without a previous point ends the
// run (" WRONG PREVIOUS POINT ", code 13); one on its previous point keeps its averaged metric
// (a warning line). `facmet`: one metric per face (work); `weight`: one double per vertex.
void am_iblsurfmet_(int npoin, int nface, Cols<const double> coord, Vec1<const int> coltet, Cols<const int> faces,
                    Vec1<const int> pcolor, Vec1<const int> prev, Vec1<const int> pflag, int threshold,
                    Cols<double> met, Cols<double> facmet, Vec1<double> weight, int& ierr);

// Averaged surface metric of every face, each face metric taking as normal size the largest of the
// sizes `size` of its three vertices (bfacemetsize_).
void am_iblsurfmet2_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                     Cols<double> facmet, Vec1<const double> size, Vec1<double> weight, int& ierr);
