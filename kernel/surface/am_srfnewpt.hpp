// The new boundary point of a split boundary edge: its place at the metric middle of the edge, its
// interpolated normal and metric (edgnewpsurf_), then its boundary-point record and its projection
// onto the geometry that the run has (crenewpsurf_): the background surface or its lines, the cubic
// or flat support built on them, the user projection plug-in and the CAD model.
//
// Boundary-point record of the new point (`bconi`, 6 integers): 1 the vertex, 2 the background
// vertex of largest weight, 3 the background triangle (surface point) or background line edge (line
// point) that hosts it, 4 its kind (1 line point, 2 surface point), 5 its surface reference (line
// point: its line reference, or the surface reference when it has none), 6 the background triangle
// found when the metric was interpolated (0 when none). `bconr` (5 doubles): a surface point holds its
// CAD (u, v) in entries 1, 2 and its unit normal in 3 to 5; a line point its CAD edge parameter in 1
// and its unit direction in 3 to 5.
#pragma once
#include "kernel/locate/am_locline.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

struct msh;

// The geometry a new boundary point is placed on and projected onto.
struct SrfPlaceBack {
  const SrfBackground* srf = nullptr;     // the background surface (its cubic or flat support when ldp3 > 0)
  const SrfBackground* metsrf = nullptr;  // the surface of the metric background (bconi entry 6; null: srf)
  Cols<const double> logmet{nullptr, 6};  // metric logarithms of the background vertices
  const BackLines* lines = nullptr;       // the background lines (null: none), on the same vertices
  Cols<const int> ledgp3{nullptr, 2};     // support control points of the line edges (null: none)
  StampCounter* lcounter = nullptr;       // stamps of the line walks
  Vec1<int> lvstamp{nullptr};             //   per background vertex
  Vec1<int> lemark{nullptr};              //   per background line edge
};

// Error flags of edgnewpsurf_.
inline constexpr int kNewPtDegenerate = 1;  // the edge has no length, or its metric gives no place
inline constexpr int kNewPtCapacity = 2;    // the point or the boundary point is beyond its capacity

// Places the new point ipnew (boundary point ibnew) on the boundary edge (ip1, ip2) with unit normals
// n1, n2 at its ends, on surfaces isurf1, isurf2: at the fraction t of the edge where the metric
// length from ip1 is `share` of the edge's (half by default), the size varying geometrically
// (am_finddx_); its normal
// (1 - t) n1 + t n2, normalised when it has a length (out: `nor`); its metric the log-Euclidean
// interpolation over the background triangle that hosts it (found from the background germ, entry 6,
// of ip1 or else ip2, on surface isurf1 when both references agree, on any surface otherwise), or of
// the two end metrics with the weights (1 - t, t) when none is found. With the surface insertion
// gradation (iopt slot 223) the metric is instead the intersection of the two end metrics grown to
// the point by ln(1.5) per unit distance. Writes coord(ipnew), met(ipnew), bconi(6, ibnew) and
// bakref(ipnew) (the reference of the host background triangle; null: not kept).
// ierr 0; kNewPtDegenerate ("  ## ERROR: EDGNEWPSURF: INVALID TRIANGLES " for an edge without
// length; the placement report when t is not a number); kNewPtCapacity ("  *** error inserting
// surface point " with the capacities). Nothing is written on an error.
void edgnewpsurf_(const int* iopt, const double* dopt, int mpoin, int mboun, Cols<double> coord, Vec1<const int> lpoib,
                  Cols<int> bconi, Cols<double> met, int ip1, int ip2, int isurf1, int isurf2, const double* n1,
                  const double* n2, int ipnew, int ibnew, double* nor, const SrfPlaceBack& b, Vec1<int> bakref,
                  int& ierr, double share = 0.5);

// Status of crenewpsurf_ besides 0 (success) and the code of a failed support evaluation (1 also
// when there is no triangle or line edge to start from).
inline constexpr int kNewPtBadNormal = 2;  // the normal (or the line direction) has no length
inline constexpr int kNewPtNotFound = 3;   // the localisation on the background failed
inline constexpr int kNewPtNoGerm = 4;     // neither end point has a background vertex
inline constexpr int kNewPtNoRoom = 5;     // the point or the boundary point is beyond its capacity

// Registers ipnew as boundary point ibnew of kind iconi (2 surface point, any other a line point)
// and projects it. `nor` is the interpolated normal of edgnewpsurf_ and coord(ipnew) its position.
//   Surface point: located on the background surface isurf1 from the background vertex of ip1, then
//   of ip2; takes the nearest point and the normal blended over the host triangle (projnormal_),
//   then the support's point and normal; with ipmode 1 the plug-in's answer for surface isurf1
//   (asked from the placed position); then the CAD face isurf1 (from the mean (u, v) of ip1, ip2
//   when both are surface points). A zero interpolated normal is refused (kNewPtBadNormal) before
//   anything is located; a normal from the support or the plug-in that has no length is not taken.
//   Line point (line reference lineref, -1 for none): located on the background lines between
//   isurf1 and isurf2 from the background vertex of ip1, then of ip2, then from the host line edge
//   of the end whose edge carries lineref; its direction blended from the ends of the host edge;
//   then the support's point; on a host edge at or next to a corner that a coarsely faceted smooth
//   curve turns through (a sharp tip: under 120 degrees, its neighbours turning the same way in the
//   same plane), the point of a cubic through the edge's ends along their tangents fitted on the
//   flatter side, in place of the support's chord; then the plug-in's line answer (ipmode 1,
//   lineref not -1) and the CAD edge.
// Failures of the plug-in and of the CAD projection keep the position they were given. On a status
// other than 0 the point keeps its record and the caller drops it.
void crenewpsurf_(msh* mesh, int ipmode, int mpoin, int mboun, Cols<double> coord, Vec1<int> lpoib, Cols<int> bconi,
                  Cols<double> bconr, const SrfPlaceBack& b, int ip1, int ip2, int iconi, int isurf1, int isurf2,
                  int lineref, const double* nor, int ipnew, int ibnew, int& status);
