// Background data prepared once for later adaptations (the preprocessing stages of the numerical
// driver): a boundary-layer background metric from the distance to the body surfaces, and the
// geometric surface metric, each written with the mesh.
//
// Body faces: the live boundary triangles of the surfaces that "body.surf" flags ("id role"
// lines), every boundary triangle when it flags none. The wall distance of every vertex to them is
// written as "dist.solb". The layer law (metric/am_blmet.hpp) takes its first spacing from dopt
// bl_initial_spacing, its growth factor from dopt bl_layer_growth and its tangential size V from dopt
// normal_size; a cut-off (or layer thickness) not positive, a growth factor of at most 1 or a first
// spacing not positive prints "  ## ERROR: INVALID METRIC PARAMETER => SKIPPED " and gives every
// vertex the isotropic metric 1/V^2.
#pragma once
#include "metric/am_surfm.hpp"
#include "support/cols.hpp"

struct msh;

// The surface-metric view of the record's current mesh; `edges` is the view of its edge table
// (surf_mesh_of), kept alive by the caller.
SurfmMesh am_surfm_view(msh& m, SurfMesh& edges);

// The layer thickness mode 1 uses unless its caller gives one (the single-precision 0.08).
inline constexpr double kPreproThickness = double(0.08f);

// The stage of driver mode 1 or 2 (iopt driver_mode) on the record `m`; `met` (6 per vertex) is
// the metric it builds. Mode 1 first builds the layer metric: the wall distance, then the layer
// law within `thickness` of the walls and 1/V^2 beyond, written with the mesh as "back.meshb" and
// "back.solb". Both modes then compute the surface metric and write it with the mesh as
// "back.surf.meshb" and "back.surf.solb", and set iopt surface_adaptation to 1. Nothing is read
// from standard input. Returns whether every file was written (a writer names what failed).
bool am_prepro_(msh& m, Cols<double> met, double thickness = kPreproThickness);

// The layer metric of the flat-wall law into `met` (6 per vertex) from dopt bl_cut (only tested),
// bl_initial_spacing, bl_layer_growth and normal_size, after the wall distance ("dist.solb"). Returns
// whether "dist.solb" was written (true when the parameters are invalid and nothing is written).
bool am_preprobl_(msh& m, Cols<double> met);
