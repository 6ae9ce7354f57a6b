// Copy of the run's settings into the kernel option arrays.
//
// The kernel defaults come first (am_setopt_, with the option record's kernelOption1 as the value of
// integer slot 1); vardoa_Parser2Opt then overrides a default only where the user's setting says so,
// and copies the settings that always reach the kernel. It reads the fields of the option record
// that the kernel needs, gathered in KernelOptionFields (same names as in the option record), and
// the number of solution fields of the mesh record.
#pragma once
#include <cstdint>

struct KernelOptionFields {
  // Sizes, metric and geometry.
  double hmax = 0, hmin = 0, rmax = 0, hgrad = 0, htar = 0, hnor = 0;
  double geoapp = 0, geotol = 0, geodev = 0;
  double cfac = 0, cfacAniso = 0, lpNorm = 0, complexity = 0, err = 0, cmax = 0;
  std::int32_t htarMode = 0, hgradMap = 0, verbosity = 0, surf = 0, fun = 0, propagateSurfMetric = 0;
  bool solSet = false;  // a solution file was named ("-sol")
  // What is adapted.
  std::int32_t noSurf = 0, lineMode = 0, optimFlags = 0, smoothing = 0, anisotropic = 0, bl = 0, domn = 0,
               nrun = 0;
  // Boundary layers.
  double blInitialSpacing = 0, blCut = 0, blGrowFactor = 0, blGrad = 0, blAccFactor = 0, blMaxFactor = 0;
  double yplus = 0, discardHessianYplus = 0;
  std::int32_t blMaxLayer = 0, blFixedLayer = 0, blPrepro = 0;
  std::int32_t blOptim = 0, blSwap = 0, blUpdateNormal = 0, blReport = 0, blNormalSmoothing = 0,
               blAngleFreeze = 0, blFreeze = 0, blMetFreeze = 0;
  // Remeshing switches.
  std::int32_t vol = 0, swap = 0, nunit = 0, noHopt = 0, ucadLoaded = 0, gen = 0;
  double tunit = 0;
  // Quality operators.
  std::int32_t qSwapStrategy = 0, qVolSmoothing = 0, qVolSwap = 0, qReinsert = 0, qSurfSmoothing = 0,
               qSurfSwap = 0;
  double qUnchkVolSmoothing = 0, qUnchkSwap = 0, qTolquaSmoothing = 0, qUnchkSurfSmoothing = 0,
         qUnchkSurfSwap = 0;
  // Other settings copied as they stand.
  std::int32_t vold = 0, snew = 0, steiner = 0, hstrict = 0, cart3d = 0, empty = 0, pk = 0, exitSource = 0;
  std::int32_t hessMethod = 0, bdryHess = 0, bdryHessMap = 0, hessMap = 0, itfRef = 0, nproc = 0;
  std::int32_t exactGrad = 0, exactHess = 0, reeb = 0, sd = 0, setRefLine = 0, pkGeom = 0, fullPk = 0;
};

// Gathers the fields from any record that carries them under the same names (the option record);
// `sol` is a file name, set when not null and not empty.
template <class Record>
KernelOptionFields kernel_option_fields(const Record& P) {
  KernelOptionFields f;
  f.hmax = P.hmax; f.hmin = P.hmin; f.rmax = P.rmax; f.hgrad = P.hgrad; f.htar = P.htar; f.hnor = P.hnor;
  f.geoapp = P.geoapp; f.geotol = P.geotol; f.geodev = P.geodev;
  f.cfac = P.cfac; f.cfacAniso = P.cfacAniso; f.lpNorm = P.lpNorm; f.complexity = P.complexity;
  f.err = P.err; f.cmax = P.cmax;
  f.htarMode = P.htarMode; f.hgradMap = P.hgradMap; f.verbosity = P.verbosity; f.surf = P.surf;
  f.fun = P.fun; f.propagateSurfMetric = P.propagateSurfMetric;
  f.solSet = P.sol != nullptr && P.sol[0] != '\0';
  f.noSurf = P.noSurf; f.lineMode = P.lineMode; f.optimFlags = P.optimFlags; f.smoothing = P.smoothing;
  f.anisotropic = P.anisotropic; f.bl = P.bl; f.domn = P.domn; f.nrun = P.nrun;
  f.blInitialSpacing = P.blInitialSpacing; f.blCut = P.blCut; f.blGrowFactor = P.blGrowFactor;
  f.blGrad = P.blGrad; f.blAccFactor = P.blAccFactor; f.blMaxFactor = P.blMaxFactor;
  f.yplus = P.yplus; f.discardHessianYplus = P.discardHessianYplus;
  f.blMaxLayer = P.blMaxLayer; f.blFixedLayer = P.blFixedLayer; f.blPrepro = P.blPrepro;
  f.blOptim = P.blOptim; f.blSwap = P.blSwap; f.blUpdateNormal = P.blUpdateNormal; f.blReport = P.blReport;
  f.blNormalSmoothing = P.blNormalSmoothing; f.blAngleFreeze = P.blAngleFreeze; f.blFreeze = P.blFreeze;
  f.blMetFreeze = P.blMetFreeze;
  f.vol = P.vol; f.swap = P.swap; f.nunit = P.nunit; f.noHopt = P.noHopt; f.ucadLoaded = P.ucadLoaded;
  f.gen = P.gen; f.tunit = P.tunit;
  f.qSwapStrategy = P.qSwapStrategy; f.qVolSmoothing = P.qVolSmoothing; f.qVolSwap = P.qVolSwap;
  f.qReinsert = P.qReinsert; f.qSurfSmoothing = P.qSurfSmoothing; f.qSurfSwap = P.qSurfSwap;
  f.qUnchkVolSmoothing = P.qUnchkVolSmoothing; f.qUnchkSwap = P.qUnchkSwap;
  f.qTolquaSmoothing = P.qTolquaSmoothing; f.qUnchkSurfSmoothing = P.qUnchkSurfSmoothing;
  f.qUnchkSurfSwap = P.qUnchkSurfSwap;
  f.vold = P.vold; f.snew = P.snew; f.steiner = P.steiner; f.hstrict = P.hstrict; f.cart3d = P.cart3d;
  f.empty = P.empty; f.pk = P.pk; f.exitSource = P.exitSource;
  f.hessMethod = P.hessMethod; f.bdryHess = P.bdryHess; f.bdryHessMap = P.bdryHessMap; f.hessMap = P.hessMap;
  f.itfRef = P.itfRef; f.nproc = P.nproc;
  f.exactGrad = P.exactGrad; f.exactHess = P.exactHess; f.reeb = P.reeb; f.sd = P.sd;
  f.setRefLine = P.setRefLine; f.pkGeom = P.pkGeom; f.fullPk = P.fullPk;
  return f;
}

// Writes the settings of P into iopt and dopt (nopt slots each, at least kAmNopt; shorter arrays
// stop the run with exit code 13). nsolfields: the number of solution fields the mesh record holds.
void vardoa_Parser2Opt(const KernelOptionFields& P, int nsolfields, int nopt, int* iopt, double* dopt);

// The same from the option record of the run and its mesh record (whose `nsolfld` gives the number
// of solution fields); iopt and dopt are usually the record's own.
struct Parser;
struct msh;
void vardoa_Parser2Opt(const Parser& P, const msh& mesh, int nopt, int* iopt, double* dopt);
