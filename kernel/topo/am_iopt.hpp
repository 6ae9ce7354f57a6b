// Names of the positions of the kernel's integer option array `iopt` (kAmNopt slots, numbered from
// 1). Each enumerator carries the slot number of the option table, so `Iopt::verbosity` is slot 71
// wherever it is read; code reads and writes a slot through `at`, never by a bare number.
#pragma once

#include "support/cols.hpp"

enum class Iopt : int {
  mode = 1,                       // the caller's value written by am_setopt_
  exit_source = 2,                // "-exit-source"
  metric_from_fields = 10,        // 1: metric from solution fields, 0: metric already given
  anisotropic = 11,               // 0: the metric is made isotropic
  gradation_passes = 20,          // number of gradation passes
  gradation_law = 21,             // 1 isotropic, 2 anisotropic, 3 mixed
  gradation_mapped = 22,          // gradation in the local surface maps
  interface_ref = 25,             // interface reference of a subdomain run; positive: frozen metric
  thread_count = 26,              // "-nproc": threads of the gradation, below 1 all processors
  hessian_method = 31,            // Hessian recovery method
  analytic_function = 32,         // "-fun": the analytic field
  exact_gradient = 33,            // exact gradient of the analytic field
  exact_hessian = 34,             // exact Hessian of the analytic field
  boundary_hessian = 35,          // boundary correction of the recovered Hessian
  boundary_hessian_map = 36,      // boundary Hessians in the local surface maps
  hessian_map = 37,               // Hessians in the local surface maps
  boundary_layer_mode = 40,       // 1: gradation outside boundary layers only; 3 with "-bl"
  boundary_layer_count = 41,      // maximal number of boundary layers
  bl_loop_max_layer = 42,         // forced layer loops: largest layer number an element may carry
  boundary_layer_option = 43,     // 0 recovery, 1 global, 2 global with layer
  boundary_layer_fixed = 46,      // number of constant layers
  surface_split_phases = 50,      // phases 2 and 3 (split) of the edge-based surface adaptation
  surface_collapse_phase = 51,    // phase 1 (collapse) of the edge-based surface adaptation
  geometric_swaps = 52,           // geometric-approximation swaps after surface remeshing
  surface_smoothing = 53,         // surface smoothing
  quality_criterion = 55,         // criterion flag of the quality summary and the surface operators
  height_control = 56,            // height-target control: 0 none, 1 from the metric, 2 given
  surface_length_mode = 57,       // length mode of the edge lengths in the surface maps
  surface_map_mode = 58,          // mode of the triangle qualities in the surface maps ("imap")
  bl_loop_insertion = 60,         // forced layer loops: 1 counts the insertion candidates
  bl_loop_collapse = 61,          // forced layer loops: 1 counts the collapse candidates
  bl_loop_swaps = 62,             // forced layer loops: positive counts the swap candidates
  bl_loop_moves = 63,             // forced layer loops: positive counts the point moves
  // Slot 64 carries two meanings on two roads that never run in one stage: the boundary-layer
  // driver reads it as bl_whole_bodies, the forced layer mesher's adaptation loops as their
  // iteration limit (bl_loop_iterations). Each reader uses the name of its own meaning.
  bl_whole_bodies = 64,           // 1: the seed wall surfaces grow to whole bodies first
  bl_loop_iterations = 64,        // forced layer loops: the iteration limit
  boundary_layers_requested = 66, // boundary layers requested
  boundary_layer_prepro = 67,     // "-bl-prepro" (number of layers)
  curved_degree = 70,             // degree of curved elements (0 straight)
  verbosity = 71,                 // am_setverbosity_
  skip_stages = 72,               // positive: the numerical driver skips every stage
  metric_file_kind = 73,          // 0 none, 1 volume metric, 2 surface metric, 3 file named by the run
  metric_interpolation = 74,      // interpolate the metric from a background mesh during the run
  driver_mode = 75,               // stage of the numerical driver (0 adaptation)
  domains = 76,                   // "-domn"
  run_count = 77,                 // "-nrun"
  propagate_surface_metric = 78,  // am_setpropasrfmet_
  surface_adaptation = 80,        // am_setadapsurf_: on when at least 1
  surface_metric_kind = 81,       // written 2 by the option record
  surface_ref = 82,               // "-surf"
  optimisation_only = 84,         // optimisation only
  steiner = 85,                   // "-steiner"
  strict_sizes = 86,              // "-hstrict"
  line_adaptation = 87,           // am_setadapline_
  surface_road = 88,              // 0 edge-based with corrections, 1 global surface loop ("-snew")
  lines_only = 89,                // 1: stop the surface road after the lines
  volume_adaptation = 90,         // on when at least 1
  unit_passes = 91,               // greatest number of remeshing passes ("-nunit")
  no_height_optimisation = 92,    // "-nohopt"
  projection_plugin = 93,         // a projection plug-in is loaded
  generation = 94,                // volume mesh generation (1 or 2), 0 the adaptation loop alone
  current_volume = 95,            // current volume adaptation (0 with "-vold")
  frontal_mode = 96,              // frontal creation mode (icart3d)
  coarsening_only = 97,           // the volume loop returns after collapse, swap and compaction
  volume_swaps = 98,              // -1 with "-noswap"
  subdomain = 110,                // "-sd"
  reference_lines_only = 111,     // mark reference lines only
  cubic_support = 115,            // write the cubic support and stop
  full_curved = 116,              // "-fullpk"
  iso_lines = 120,                // remesh along iso-lines
  volswap = 200,                  // am_setvolswap_
  volswapstra = 201,              // am_setvolswapstra_
  bl_data_file = 204,             // 1: "BLData.txt" is open around the layer generation
  volsmoo = 210,                  // am_setvolsmoo_
  volsmoostra = 211,              // am_setvolsmoostra_
  srfswap = 220,                  // am_setsrfswap_
  srfswapstra = 221,              // am_setsrfswapstra_
  srfswapscad = 222,              // am_setsrfswapscad_
  srfinsgrad = 223,               // am_setsrfinsgrad_
  srfprecadproj = 224,            // am_setsrfprecadproj_
  volreinsert = 225,              // am_setvolreinsert_
  srfsmoo = 230,                  // am_setsrfsmoo_
  srfsmoostra = 231,              // am_setsrfsmoostra_
  bl_optimisation = 300,          // "BL tangential optimization"
  bl_swaps = 301,                 // "BL layer swapping"
  bl_freeze = 302,                // "BL freeze layers"
  bl_update_normals = 303,        // "BL update normals"
  bl_report = 304,                // "-bl-report"
  bl_normal_smoothing = 305,      // smooth the normals of every layer
  bl_metric_freeze = 306,         // "-bl-met-freeze"
  bl_angle_freeze = 307,          // freeze by dihedral angle before every insertion
};

// Slot k of the array, through its one-based view.
inline int& at(Vec1<int> iopt, Iopt k) { return iopt[static_cast<int>(k)]; }
inline int at(Vec1<const int> iopt, Iopt k) { return iopt[static_cast<int>(k)]; }
inline int& at(int* iopt, Iopt k) { return at(Vec1<int>(iopt), k); }
inline int at(const int* iopt, Iopt k) { return at(Vec1<const int>(iopt), k); }

// Whether a run writes the dumps of its stages (the generation's intermediate meshes): at verbosity
// 3 and above; a record without options writes none.
inline bool stage_dumps(const int* iopt) { return iopt != nullptr && at(iopt, Iopt::verbosity) >= 3; }

// Whether a run prints the diagnostics of refusals its callers handle (a new point that does not
// project, and is then rejected): at verbosity 3 and above, as the stage dumps.
inline bool refusal_traces(const int* iopt) { return stage_dumps(iopt); }
