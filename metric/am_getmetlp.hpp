// The metric of one scalar solution field: its Hessian at every vertex (recovered, or exact for an
// analytic test function), rewritten by the user hook "hackhess" of the library the user named ("-metric-hooks"),
// corrected at the boundary and in the boundary layers, then normalised in the Lp norm to a target
// complexity or error (metric/am_tarvol.hpp). A mesh with tetrahedra takes the volume road (dual
// volumes as weights); one with boundary triangles only takes the surface road (dual areas).
#pragma once

#include <string_view>

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Reads from the kernel options `iopt`: slot 32 the analytic function ("-fun"), 33 and 34 the exact
// gradients or Hessians, 35 the boundary correction switch, 36 its mapping mode (also that of the
// surface recovery), 37 the curvature-mapped recomputation.
//   method      the Hessian recovery method of the volume road
//   p, err, ct  the norm (below 1 taken as 2), the target error (used when positive) and the target
//               complexity (1000 when neither target is positive)
//   hmax        the largest size; aniso 0 gives isotropic metrics
//   bconi/bconr boundary-point types and normals (surface recovery)
//   fnor        unit normals of the boundary triangles (surface road)
//   edges       the mesh edges, nedge of them, for the recoveries and the boundary correction
//   grad, hes   written: gradients (3 per vertex) and Hessians (6 per vertex) of the field; on the
//               complexity road they are recovered from the field divided by its largest magnitude,
//               so that the metric is the same at every scale of the field
//   met         written: the metric
//   weight      written: the dual volumes (or areas); before that the marker of the boundary-layer
//               correction; `work` the per-vertex work of the recoveries
//   base        cleared to 0 for the np vertices
//   stamp, stamps, nbl, bllist, nbledge, bledges, dist, facebl
//               the boundary-layer correction: its vertices, its edges, the wall distances and the
//               boundary triangle of each vertex
//   grad2, hes2 work of the curvature-mapped recomputation (3 and 6 per vertex)
//   hooks       the metric-hook library the user named, or empty: no hook
void getmetlp_(Vec1<const int> iopt, int method, double p, double err, double ct, double hmax, int aniso, int ntet,
               int np, int nface, int nedge, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
               Cols<const double> bconr, Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lfasu,
               Cols<const double> fnor, Cols<const int> edges, Vec1<const double> field, Cols<double> grad,
               Cols<double> hes, Cols<double> met, Vec1<double> weight, Vec1<double> work, Vec1<int> base,
               StampCounter& stamp, Vec1<int> stamps, int nbl, Vec1<const int> bllist, int nbledge,
               Cols<const int> bledges, Vec1<const double> dist, Vec1<const int> facebl, Cols<double> grad2,
               Cols<double> hes2, std::string_view hooks = {});
