// Proximity tests of a new boundary point p against the mesh it is about to enter: a point that
// comes too close (in the metric) to a feature edge or to a vertex of the border of its surface
// cavity is refused, so that no short edge and no sliver appears next to a ridge or a line.
//
// A feature edge is an edge whose type in the mesh's global edge table is not 0 (a ridge, a line
// edge, an open or a non-manifold edge). The metric length from p to an edge is measured from the
// closest point of the edge, whose metric is the log-Euclidean interpolation of the two end metrics
// with the projection weights (divided by the sum of their absolute values), to p with its own
// metric (getlenedg3_, mode 1). Local edge k of a triangle joins its vertices (2,3), (3,1), (1,2).
//
// Each test starts with status true and sets it false at the first refusal (the length filters
// filterlen_ and filterlenvoi_ still scan to the end). The point p must have its coordinates and
// metric stored; it need not belong to any element.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// The refusal bound of the feature-edge tests and of the cavity-border filters (a metric length).
inline constexpr double kBdryNear = 0.71;
// A closest point at this distance or nearer refuses the point whatever the metric.
inline constexpr double kBdryTouch = 1e-15;
// The share of a narrow strip's width (the metric length from a feature edge to the third vertex of
// its triangle, when below kBdryNear) a point of testonedbdrylst_ may come to the edge.
inline constexpr double kBdryStripShare = 0.45;

// The point p located in triangle `ifac` with barycentric coordinates bary (3): the nearest edge of
// ifac is the one opposite its vertex of smallest coordinate (vertex 3 only when strictly below both
// others, vertex 2 only when strictly below vertex 1). The feature edges of ifac are tested, and
// those of the triangle across the nearest edge too when the nearest edge is an ordinary one (type
// 0 or not in the table) and has a triangle across it. Refusal: a metric length at most kBdryNear,
// or a distance at most kBdryTouch.
void testonedbdry_(msh* mesh, Cols<const double> coord, Cols<const double> met, Cols<const int> bface,
                   Cols<const int> fsufa, int ip, int ifac, const double* bary, bool& status);

// The feature edges of every positive triangle of list(1..n) that do not have p as an end; the same
// refusal, except next to a strip already narrower than the bound: where the third vertex of the
// triangle lies at a metric length w below kBdryNear from its feature edge, p is refused only at a
// length at most kBdryStripShare x w (or a distance at most kBdryTouch). Next to a finely split ridge
// whose first row of points lies nearer than the bound, the long edges of that strip can then be
// split instead of being left as needles.
void testonedbdrylst_(msh* mesh, Cols<const double> coord, Cols<const double> met, Cols<const int> bface, int ip,
                      int n, Vec1<const int> list, bool& status);

// The one edge (a, b): refused at a metric length at most `threshold` or a distance at most
// kBdryTouch.
void testonedbdryface_(int ip, int a, int b, double threshold, Cols<const double> coord, Cols<const double> met,
                       bool& status);

// The border edges of the cavity triangles list(1..n) (an edge whose neighbour is not positive or
// not a cavity triangle; the cavity is stamped with a fresh value of the counter): refused at a
// metric length to the closest point at most 0.7.
void testlenbdry_(int ip, int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa,
                  Cols<const double> coord, Cols<const double> met, StampCounter& counter, Vec1<int> fstamp,
                  bool& status);

// The vertices of the border edges of the cavity list(1..n) that do not have p as an end, each
// once (vertex stamps): status false when one lies at a metric length (getlenedg3_ with both
// metrics) below kBdryNear from p. The scan goes to the end. One fresh counter value marks both the
// cavity triangles and the visited vertices.
void filterlen_(int ip, int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa,
                Cols<const double> coord, Cols<const double> met, StampCounter& counter, Vec1<int> pstamp,
                Vec1<int> fstamp, bool& status);

// filterlen_ that also returns the distinct border vertices it visited in lvoi(1..nvoi): appended
// while nvoi is below mvoi (further ones are tested, not listed). An empty cavity: nvoi 0, status
// true.
void filterlenvoi_(int ip, int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa,
                   Cols<const double> coord, Cols<const double> met, StampCounter& counter, Vec1<int> pstamp,
                   Vec1<int> fstamp, int mvoi, int& nvoi, Vec1<int> lvoi, bool& status);

// The end vertices of the edges edges(1..2, 1..n): status false at once when one lies at a metric
// length below 0.4 from p.
void filterlenlin_(int ip, int n, Cols<const int> edges, Cols<const double> coord, Cols<const double> met,
                   bool& status);
