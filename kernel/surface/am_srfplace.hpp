// Placement of a new surface point made by a frontal generator: the candidate is located on the
// metric background surface (its metric) and on the geometric background surface (its position,
// normal and background links), then moved along the segment from the point it was made from until
// that edge has unit length in the metric.
//
// A candidate is held by the caller: its coordinates (3), metric (6, layout of met), bconi row (6:
// vertex, nearest geometric-background vertex, geometric-background triangle, type 2, surface
// reference, metric-background triangle) and bconr row (5: two CAD parameters, the unit normal).
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

// The backgrounds of a placement.
struct SrfPlaceCtx {
  const SrfBackground* geo = nullptr;     // the geometric background surface (required)
  const SrfBackground* metsrf = nullptr;  // the metric background surface (null: none)
  Cols<const double> logmet{nullptr, 6};  // log-metrics of the metric background's vertices
  Cols<const double> geomet{nullptr, 6};  // metric of the geometric background's vertices (null: none)
  msh* mesh = nullptr;                    // handed to the size sources
  SrfSizeSource sizes = nullptr;          // the surface size sources (null: none)
};

// The placement context of the operators' mesh.
SrfPlaceCtx srfplace_of(const SrfEdgeMesh& m);

// The candidate (x, met, bconi, bconr) is a surface candidate the backgrounds can place.
struct SrfCandidate {
  double* x;
  double* met;
  int* bconi;
  double* bconr;
};

// Moves the candidate onto the surface: located on the metric background from its triangle ifmet
// (its metric the log-Euclidean blend there, then the size sources of its surface; bconi entry 6),
// then on the geometric background from triangle ifgeo (0 or less: the germ of vertex ipgeo): its
// position the closest point, its normal the blend of projnormal_, bconi entries 2 and 3 the vertex
// of largest weight and the host. Without a metric background the metric is the blend of the
// geometric background's vertex metrics when it has them, else it stays. ifgeo returns the host.
// ierr 0; 1 when the candidate is not a surface point, has no start or is not located; else the
// flag of projnormal_.
void updatesrfpos_(const SrfPlaceCtx& p, SrfCandidate c, int ifmet, int ipgeo, int& ifgeo, int& ierr);

// Moves the candidate along the segment from p0 (metric m0) until the edge's metric length lies
// within [0.9, 1.1] times target: a short one is extrapolated to twice the target over the
// smaller end length, a long one bisected from the point where the length reaches the target.
// ierr 0; 1 the extrapolated point could not be placed; 2 it is still too short; 3 a point of the
// bisection could not be placed; 10 no acceptable point after 30 steps.
void adapsrflen2_(const SrfPlaceCtx& p, double target, const double* p0, const double* m0, SrfCandidate c, int& ierr);

// The start triangle of a localisation for a candidate of normal nor made from the point whose
// bconi row is `origin`: its geometric-background triangle when it is a surface point with one,
// else the triangle of surface iref around background vertex ipgeo whose normal is closest to nor
// (0 when none or when the ball cannot be listed, with its line).
int findfabb_(const SrfPlaceCtx& p, const double* nor, int ipgeo, int iref, const int* origin);

// The background metric at x (normal nor, surface iref): the blend of the geometric background's
// vertex metrics over the triangle that hosts x, found from the germ of vertex ipgeo; the diagonal
// 1e-30 when there is no vertex, no host or no vertex metric.
void am_itpsrfmet_(const SrfPlaceCtx& p, const double* x, const double* nor, int iref, int ipgeo, double* met);

// The first three values of `values` (6 per metric-background vertex) at the first vertex of
// triangle ifmet; flag 1 when ifmet is not positive.
void am_itpsrfbakdist_(const SrfPlaceCtx& p, const double* x, int ifmet, Cols<const double> values, double* out,
                       int& flag);

// Creates the candidate of point ip on surface iref at x with normal nor (bconi (ip, 0, 0, 2, iref,
// 0), bconr (0, 0, nor)), places it from the triangles ifmet and ipgeo's germ and, when `unit`, at
// unit length from p0 (metric m0).
void am_cresurfpoin_(const SrfPlaceCtx& p, int ip, int iref, const double* x, const double* nor, bool unit,
                     const double* p0, const double* m0, int ifmet, int ipgeo, SrfCandidate c, int& ierr);
