/*
 * Translates the run's parsed options into the kernel's integer and real option arrays. Two kinds
 * of write are mixed: guarded ones leave the entry as it was when the option is unset, and plain
 * ones always overwrite it. The arrays must therefore already hold their defaults on entry. A few
 * entries are written twice, so the order of the statements matters. The second overload reduces
 * the parser to the fields needed here, takes the solution field count from the mesh and calls the
 * first.
 */
#include "driver/vardoa_options.hpp"

#include "kernel/layers/am_blsub.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void vardoa_Parser2Opt(const KernelOptionFields& P, int nsolfields, int nopt, int* iopt, double* dopt) {
  // nopt stands for the length of both arrays and is tested before the first write, since the
  // entries below are written without further checks.
  if (nopt < kAmNopt) {
    kprint(" ## ERROR: VARDOA_PARSER2OPT: OPTION ARRAYS TOO SHORT ", nopt);
    vardoa_internalexit_();
  }
  const Vec1<int> io(iopt);
  const Vec1<double> ro(dopt);

  // Sizes and geometry.
  if (P.hmax > 0.0 && P.hmax < 1e30) at(ro, Dopt::hmax) = P.hmax;
  if (P.rmax >= 1.0) at(ro, Dopt::rmax) = P.rmax;
  at(ro, Dopt::geoapp) = P.geoapp;
  // Set to 2 whatever the options say.
  at(io, Iopt::surface_metric_kind) = 2;
  at(ro, Dopt::geometric_tolerance) = P.geotol;
  at(io, Iopt::propagate_surface_metric) = P.propagateSurfMetric;
  at(ro, Dopt::angular_tolerance) = P.geodev;
  if (P.htarMode > 0) {
    // The target is stored squared, and -1 stands when no height is given: htar 0.8 gives control
    // 2 and target 0.64, htar 0 gives control 1 and target -1.
    at(ro, Dopt::height_target2) = -1.0;
    if (P.htar > 0.0) {
      at(io, Iopt::height_control) = 2;
      at(ro, Dopt::height_target2) = P.htar * P.htar;
    } else {
      at(io, Iopt::height_control) = 1;
    }
  }
  // One option feeds both minimum sizes, so they cannot be set apart from here.
  if (P.hmin > 0.0) {
    at(ro, Dopt::hmin) = P.hmin;
    at(ro, Dopt::surface_hmin) = P.hmin;
  }
  if (P.verbosity > 0) at(io, Iopt::verbosity) = P.verbosity;
  // Below 1 the whole group is skipped, hgradMap included, and the gradation entries keep their
  // previous values.
  if (P.hgrad >= 1.0) {
    at(io, Iopt::gradation_passes) = 50;
    at(io, Iopt::gradation_law) = 3;
    at(ro, Dopt::gradation) = P.hgrad;
    at(ro, Dopt::gradation_growth) = 0.05;
    if (P.hgradMap == 1) at(io, Iopt::gradation_mapped) = 1;
  }
  if (P.surf > 0) at(io, Iopt::surface_ref) = P.surf;
  // Needs a solution or an analytic function and also at least one solution field; a function
  // alone does not set it.
  if ((P.solSet || P.fun > 0) && nsolfields >= 1) at(io, Iopt::metric_from_fields) = 1;
  if (P.cfac > 0.0) at(ro, Dopt::size_ratio) = P.cfac;
  if (P.cfacAniso > 0.0) at(ro, Dopt::aniso_ratio) = P.cfacAniso;
  if (P.lpNorm > 0.0) at(ro, Dopt::lp_norm) = P.lpNorm;
  if (P.complexity > 0.0) at(ro, Dopt::complexity) = P.complexity;
  if (P.err > 0.0) at(ro, Dopt::target_error) = P.err;
  if (P.cmax > 0.0) at(ro, Dopt::max_complexity) = P.cmax;

  // What is adapted.
  if (P.noSurf == 1) at(io, Iopt::surface_adaptation) = -1;
  if (P.lineMode == 1) at(io, Iopt::line_adaptation) = -1;
  if (P.lineMode == 2) at(io, Iopt::lines_only) = 1;
  // Clearing bit 0 makes 2 and 3 both select optimisation only, while 0, 1 and 6 do not. The entry
  // is written either way.
  at(io, Iopt::optimisation_only) = (P.optimFlags & ~1) == 2 ? 1 : 0;
  at(io, Iopt::surface_smoothing) = P.smoothing == 1 ? 1 : 0;
  // Can only switch anisotropy off; any non-zero value leaves the entry alone.
  if (P.anisotropic == 0) at(io, Iopt::anisotropic) = 0;
  if (P.bl != 0) at(io, Iopt::boundary_layer_mode) = 3;
  if (P.domn != 0) at(io, Iopt::domains) = 1;
  if (P.nrun != 0) at(io, Iopt::run_count) = P.nrun;

  // Boundary layers.
  if (P.blInitialSpacing > 0.0) {
    at(ro, Dopt::bl_cut) = P.blCut;
    at(ro, Dopt::bl_initial_spacing) = P.blInitialSpacing;
    at(ro, Dopt::bl_growth) = P.blGrowFactor;
    // This has to come before the P.yplus line after the block, which replaces the value when that
    // option is positive.
    at(ro, Dopt::yplus) = P.blGrad;
    at(io, Iopt::boundary_layer_mode) = 3;
    at(io, Iopt::boundary_layers_requested) = 1;
    // Factors of 1 or less are not passed, so the entry already in the array stands.
    if (P.blAccFactor > 1.0) at(ro, Dopt::bl_acceleration) = P.blAccFactor;
    if (P.blMaxFactor > 1.0) at(ro, Dopt::bl_max_growth) = P.blMaxFactor;
    // without "-bl-max-layer" the layers go to the kernel's cap quietly; a value given is passed on,
    // so that one out of range gets the kernel's warning
    at(io, Iopt::boundary_layer_count) = P.blMaxLayer != 0 ? P.blMaxLayer : kBlMaxLayers;
    if (P.blFixedLayer > 0) at(io, Iopt::boundary_layer_fixed) = P.blFixedLayer;
  }
  // Outside the block on purpose of effect: yplus reaches the kernel even when no initial spacing
  // is given.
  if (P.yplus > 0.0) at(ro, Dopt::yplus) = P.yplus;
  if (P.discardHessianYplus > 0.0) at(ro, Dopt::yplus_discard) = P.discardHessianYplus;
  if (P.blPrepro > 0) at(io, Iopt::boundary_layer_prepro) = P.blPrepro;

  // Remeshing switches.
  at(io, Iopt::volume_adaptation) = P.vol == -1 ? -1 : 1;
  if (P.swap == -1) at(io, Iopt::volume_swaps) = -1;
  at(io, Iopt::unit_passes) = P.nunit;
  at(ro, Dopt::unit_length_target) = P.tunit;
  if (P.noHopt == 1) at(io, Iopt::no_height_optimisation) = 1;
  if (P.ucadLoaded == 1) at(io, Iopt::projection_plugin) = 1;
  // Values other than 1 and 2 leave the generation entry untouched.
  if (P.gen == 1) at(io, Iopt::generation) = 1;
  if (P.gen == 2) at(io, Iopt::generation) = 2;

  // Quality operators, through the kernel accessors.
  am_setvolswapstra_(nopt, iopt, dopt, P.qSwapStrategy);
  am_setvolsmoo_(nopt, iopt, dopt, P.qVolSmoothing);
  am_setvolswap_(nopt, iopt, dopt, P.qVolSwap);
  am_setvolreinsert_(nopt, iopt, dopt, P.qReinsert);
  if (P.qUnchkVolSmoothing >= 1.0) am_setvolsmooqunchk_(nopt, iopt, dopt, P.qUnchkVolSmoothing);
  if (P.qUnchkSwap >= 1.0) am_setvolswapqunchk_(nopt, iopt, dopt, P.qUnchkSwap);
  if (P.qTolquaSmoothing > 0.0) am_setvolsmootolqua_(nopt, iopt, dopt, P.qTolquaSmoothing);
  if (P.qUnchkSurfSmoothing >= 1.0) am_setsrfsmooqunchk_(nopt, iopt, dopt, P.qUnchkSurfSmoothing);
  if (P.qUnchkSurfSwap >= 1.0) am_setsrfswapqunchk_(nopt, iopt, dopt, P.qUnchkSurfSwap);
  am_setsrfsmoo_(nopt, iopt, dopt, P.qSurfSmoothing);
  am_setsrfswap_(nopt, iopt, dopt, P.qSurfSwap);

  // Settings that always reach the kernel.
  at(io, Iopt::current_volume) = P.vold == 1 ? 1 : 0;
  at(io, Iopt::surface_road) = P.snew == 1 ? 1 : 0;
  at(io, Iopt::steiner) = P.steiner;
  at(io, Iopt::strict_sizes) = P.hstrict;
  at(io, Iopt::frontal_mode) = P.cart3d;
  at(ro, Dopt::normal_size) = P.hnor;
  at(io, Iopt::coarsening_only) = P.empty;
  // Degree 1 is stored as 0, so the kernel sees a non-zero degree only for curved meshes: pk 2
  // gives 2.
  at(io, Iopt::curved_degree) = P.pk > 1 ? P.pk : 0;

  if (P.exitSource == 1) at(io, Iopt::exit_source) = 1;

  at(io, Iopt::hessian_method) = P.hessMethod;
  at(io, Iopt::boundary_hessian) = P.bdryHess;
  at(io, Iopt::boundary_hessian_map) = P.bdryHessMap;
  at(io, Iopt::hessian_map) = P.hessMap;
  at(io, Iopt::interface_ref) = P.itfRef;
  at(io, Iopt::thread_count) = P.nproc;

  // Independent of metric_from_fields above: the function number is passed even when the mesh has
  // no solution field.
  if (P.fun > 0) at(io, Iopt::analytic_function) = P.fun;
  // Any positive value counts as on here and is stored as 1, unlike the switches that test for
  // exactly 1.
  if (P.exactGrad > 0) at(io, Iopt::exact_gradient) = 1;
  if (P.exactHess > 0) at(io, Iopt::exact_hessian) = 1;

  at(io, Iopt::iso_lines) = P.reeb;

  if (P.sd == 1) at(io, Iopt::subdomain) = 1;
  at(io, Iopt::reference_lines_only) = P.setRefLine == 1 ? 1 : 0;

  if (P.pkGeom == 1) at(io, Iopt::cubic_support) = 1;
  if (P.fullPk == 1) at(io, Iopt::full_curved) = 1;

  // Boundary-layer switches.
  at(io, Iopt::bl_optimisation) = P.blOptim == 1 ? 1 : 0;
  at(io, Iopt::bl_swaps) = P.blSwap == 1 ? 1 : 0;
  at(io, Iopt::bl_update_normals) = P.blUpdateNormal == 1 ? 1 : 0;
  at(io, Iopt::bl_report) = P.blReport == 1 ? 1 : 0;
  at(io, Iopt::bl_normal_smoothing) = P.blNormalSmoothing == 1 ? 1 : 0;
  at(io, Iopt::bl_angle_freeze) = P.blAngleFreeze == 1 ? 1 : 0;
  at(io, Iopt::bl_freeze) = P.blFreeze;
  at(io, Iopt::bl_metric_freeze) = P.blMetFreeze;
}

// The mesh's solution field count must be final before this call, because it decides whether the
// metric is taken from the fields.
void vardoa_Parser2Opt(const Parser& P, const msh& mesh, int nopt, int* iopt, double* dopt) {
  vardoa_Parser2Opt(kernel_option_fields(P), mesh.nsolfld, nopt, iopt, dopt);
}
