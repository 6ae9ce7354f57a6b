// Metric measures in the local surface maps. A surface metric stored at a boundary point lives in the
// tangent plane of that point (its unit normal bconr(3..5)); before metrics of several points are
// averaged or an edge is measured in them, each is turned into a common plane with the rotation of
// am_rotmet.hpp.
//
// Boundary points: lpoib(v) the boundary point of vertex v (0 for an interior vertex); bconi column
// ib: vertex (entry 1), type (entry 4: 0 corner, 1 line point, 2 surface point, 3 interface point),
// surface (entry 5); bconr column ib: the unit normal in entries 3..5. Metrics (and their
// logarithms) are 6 doubles per vertex. Face qualities are unnormalised: 2 sqrt(3) for the
// equilateral triangle of the metric, larger is worse, 1e30 for a triangle that cannot be measured.
#pragma once

#include "support/cols.hpp"

// The quality 1e30 of a triangle that cannot be measured.
inline constexpr double kFaceInvalid = 1e30;

// Euclidean area, quality and unit normal of the triangle tri (3 vertex numbers). mode 1: the metric
// of every surface point (type 2) is first turned from its normal onto the triangle's; any other
// mode, or any other vertex: the metric as stored. The face metric is the mean of the three. A
// collinear triangle gets area 0, quality 1e30, normal 0 and ierr 1; a triangle of no positive Heron
// area in the face metric gets quality 1e30 and ierr 1 (area and normal as computed).
void zub_quafacmap_(int mode, const int* tri, Cols<const double> coord, Vec1<const int> lpoib,
                    Cols<const int> bconi, Cols<const double> bconr, Cols<const double> met, double& area,
                    double& qua, double* nor, int& ierr);

// The metric of a point of type ityp with normal nor turned so that the direction t lies in its
// tangent plane (points of type below 2 keep their metric).
void zub_edgmapmet_(const double* t, int ityp, const double* nor, const double* met, double* res);

// Metric length of the edge P1 P2 with each end metric turned (mapping mode 1, ends of type above 1)
// so that the edge lies in its plane; logarithmic mean of the end lengths, which length mode 2 takes
// as the largest-component lengths in the metrics as given. A quadratic form that is not positive
// (or a zero edge) gives 0 with ierr 1.
double zub_getlenedgmap_(int lenmode, int mapmode, int ityp1, const double* nor1, const double* p1,
                         const double* met1, int ityp2, const double* nor2, const double* p2,
                         const double* met2, int& ierr);

// exp(sum w_i L_i) over the n vertices ip of the metric logarithms logmet; with imap != 0 and
// itarget > 0 each L_i of a point of type 2 or more is first turned from its normal onto tnor.
void zub_interpmetlogmap_(int imap, int n, const int* ip, Vec1<const int> lpoib, Cols<const int> bconi,
                          Cols<const double> bconr, Cols<const double> logmet, const double* w, int itarget,
                          const double* tnor, double* res);
// The same from the metrics (logarithms taken here; mapped when itarget > 1). A metric with an
// eigenvalue that is not positive is reported and ends the run (code 11).
void zub_interpmetmap_(int imap, int n, const int* ip, Vec1<const int> lpoib, Cols<const int> bconi,
                       Cols<const double> bconr, Cols<const double> met, const double* w, int itarget,
                       const double* tnor, double* res);

// The direction of the vertex of every surface point (type 2) set to the point's normal.
void zub_setsrfdir_(int npoib, Cols<const int> bconi, Cols<const double> bconr, Cols<double> dir);
// Reports every boundary point whose normal is not of unit length within 1e-6.
void zub_checknormal_(int npoib, Cols<const int> bconi, Cols<const double> bconr);

// The table of metric edge lengths of nedge edges (2 vertex numbers each in `edges`), as the
// edge-length table of am_metric.hpp, with every edge of the boundary triangulation (eflag < 0)
// whose ends are both boundary points measured in the surface maps (zub_getlenedgmap_ with the
// length and mapping modes); the other edges by getlenedg_ with the length mode. A maximum raised
// by an edge is not compared with the minimum (so one edge leaves the minimum at 1e30 with the
// pair 0 0). Nothing is printed for nedge < 1.
void zub_histlenedgmap_(int lenmode, int mapmode, Vec1<const int> lpoib, Cols<const int> bconi,
                        Cols<const double> bconr, int nedge, Cols<const double> coord, Cols<const double> met,
                        Cols<const int> edges, Vec1<const int> eflag);
