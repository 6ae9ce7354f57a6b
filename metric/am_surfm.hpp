// The geometric metric of the boundary surface (the surface metric), from the surfaces flagged for
// approximation ("-geoapp-surf-ids", "-geoapp-allsurf-ids") or for metric recovery
// ("-recover-surf-ids", "-recover-allsurf-ids").
//
// - Approximation surfaces: each of their vertices gets the metric of the quadric fits of its
//   sheets (surfqm0_, kernel/geometry/am_surfqm.hpp), so that the piecewise-flat surface stays
//   within the chord tolerance eps of the true one: eps = min(1, t^2) for the global tolerance t
//   (dopt "-geotol"), lowered to 0.25 (1 - |cos(3.14 a / 180)|) by an angular tolerance a > 0
//   ("-geodev").
// - Recovery surfaces: each of their vertices gets the area-weighted log-Euclidean mean of the
//   metrics in which its triangles are unit (bfacemet_ with the normal size dopt "-hnor"), so the
//   new surface keeps the sizes and stretching of the input one. Recovery wins on a vertex of both.
// Either metric is divided by f^2, f the size factor "-cfac" (dopt size_ratio); after recovery
// surfaces that slot is reset to 1. Every other vertex keeps m0 times the identity, m0 = 1/hmax^2
// (hmax from dopt, else the extent of the boundary vertices). With a flagged surface the field is
// then graded along the edges of the boundary triangles (factor 2, mixed law, at most 50 passes)
// and, with "-propagate-surf-metric", carried into the volume: every inner vertex takes the metric
// of its nearest flagged triangle grown by 1 + ln(1.5) times its metric distance to it. With
// iopt anisotropic 0 the whole field is made isotropic at the end.
#pragma once
#include "kernel/geometry/am_normal.hpp"
#include "support/cols.hpp"

struct RefOptions;

// The mesh the surface metric is computed on (caller-owned arrays, entities from 1). `edges` is the
// view of the mesh's global edge table (feature edges cut the fitted sheets); `base` (point germs)
// is rebuilt when the gradation runs.
struct SurfmMesh {
  SurfMesh* edges = nullptr;
  int npoin = 0, nelem = 0, nface = 0, nbpoi = 0, nsurf = 0;
  Cols<const double> coord;   // 3 per vertex
  Cols<const int> intmat;     // 4 per tetrahedron
  Cols<const int> bface;      // 4 per boundary triangle (first vertex <= 0: deleted)
  Vec1<const int> lfasu;      // surface reference of each triangle
  Cols<const int> fsufa;      // triangle neighbours
  Cols<const double> norfa;   // unit normal of each triangle
  Cols<const int> bconi;      // boundary points (entry 1 the vertex)
  Vec1<const int> lpoib;      // boundary point of each vertex, 0 inside
  Vec1<int> base;             // point germs (npoin)
};

// Per-vertex by-products (npoin entries each, filled by am_surfm_ when given).
struct SurfmOut {
  double* height = nullptr;  // largest tangent-plane distance of the last fit of an approximated vertex
  double* dist = nullptr;    // with propagation, the distance to the nearest flagged triangle
  int* nearest = nullptr;    // with propagation, that triangle (0: none)
};

// Fills srfmet (6 per vertex) as above and returns the number of flagged surfaces (approximation
// and recovery counted apart, so a surface in both lists counts twice). opts gives the surface lists
// (null: no flagged surface). dopt size_ratio may be written. Failures inside a fit or an invalid
// face metric are reported and leave the vertex with what could be built; an extent of zero with
// no hmax ends the run (code 13).
int am_surfm_(const RefOptions* opts, Vec1<const int> iopt, Vec1<double> dopt, const SurfmMesh& mesh,
              Cols<double> srfmet, SurfmOut out = {});

// The loop body of the propagation: every inner vertex i (lpoib 0) of first..last with a nearest
// triangle e = nearest[i] > 0 gets the log-Euclidean interpolation of the metrics of e's vertices
// at the foot of i on e, grown by the law (kernel/quality/am_growmetric.hpp) with ln(beta) = lnbeta
// along the vector from the foot to i. Writes only the metrics of its own inner vertices.
void am_propalsrfmet_(int first, int last, int thread, Cols<const double> coord, Cols<double> srfmet,
                      Vec1<const int> lpoib, Cols<const int> bface, Cols<const double> norfa,
                      Vec1<const int> nearest, int law, double lnbeta);

// The surface metric of a boundary of curved triangles: am_surfm_ with these differences. The
// points and boundary triangles are first written to "bkdbg.meshb"; the flagged surfaces are listed
// with their numbers in columns of 10 ("  surface  " n, 30 blanks; "  surfaces " n "-" m, 10
// blanks, each right-aligned, then the kind); the face metrics of the
// recovery (after " call to bfacemet have nface = ") are taken to their logarithms all at once
// between " pre here " and " post here ", and face metrics that cannot be built end the run (code
// 13) after " BFACEMET IERRO > 0 "; the field is neither graded nor carried into the volume, a
// flagged surface printing " *********************** GRADATION REMOVED ***************** " instead.
int am_surfmp2_(const RefOptions* opts, Vec1<const int> iopt, Vec1<double> dopt, const SurfmMesh& mesh,
                Cols<double> srfmet, SurfmOut out = {});
