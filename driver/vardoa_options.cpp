#include "driver/vardoa_options.hpp"

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void vardoa_Parser2Opt(const KernelOptionFields& P, int nsolfields, int nopt, int* iopt, double* dopt) {
  if (nopt < kAmNopt) {
    kprint(" ## ERROR: VARDOA_PARSER2OPT: OPTION ARRAYS TOO SHORT ", nopt);
    vardoa_internalexit_();
  }
  const Vec1<int> io(iopt);
  const Vec1<double> ro(dopt);

  // Sizes and geometry.
  if (P.hmax > 0.0 && P.hmax < 1e30) ro[20] = P.hmax;
  if (P.rmax >= 1.0) ro[27] = P.rmax;
  ro[84] = P.geoapp;
  io[81] = 2;
  ro[80] = P.geotol;
  io[78] = P.propagateSurfMetric;
  ro[83] = P.geodev;
  if (P.htarMode > 0) {
    ro[1] = -1.0;
    if (P.htar > 0.0) {
      io[56] = 2;
      ro[1] = P.htar * P.htar;
    } else {
      io[56] = 1;
    }
  }
  if (P.hmin > 0.0) {
    ro[21] = P.hmin;
    ro[82] = P.hmin;
  }
  if (P.verbosity > 0) io[71] = P.verbosity;
  if (P.hgrad >= 1.0) {
    io[20] = 50;
    io[21] = 3;
    ro[22] = P.hgrad;
    ro[23] = 0.05;
    if (P.hgradMap == 1) io[22] = 1;
  }
  if (P.surf > 0) io[82] = P.surf;
  if ((P.solSet || P.fun > 0) && nsolfields >= 1) io[10] = 1;
  if (P.cfac > 0.0) ro[85] = P.cfac;
  if (P.cfacAniso > 0.0) ro[86] = P.cfacAniso;
  if (P.lpNorm > 0.0) ro[10] = P.lpNorm;
  if (P.complexity > 0.0) ro[11] = P.complexity;
  if (P.err > 0.0) ro[12] = P.err;
  if (P.cmax > 0.0) ro[14] = P.cmax;

  // What is adapted.
  if (P.noSurf == 1) io[80] = -1;
  if (P.lineMode == 1) io[87] = -1;
  if (P.lineMode == 2) io[89] = 1;
  io[84] = (P.optimFlags & ~1) == 2 ? 1 : 0;
  io[53] = P.smoothing == 1 ? 1 : 0;
  if (P.anisotropic == 0) io[11] = 0;
  if (P.bl != 0) io[40] = 3;
  if (P.domn != 0) io[76] = 1;
  if (P.nrun != 0) io[77] = P.nrun;

  // Boundary layers.
  if (P.blInitialSpacing > 0.0) {
    ro[61] = P.blCut;
    ro[62] = P.blInitialSpacing;
    ro[41] = P.blGrowFactor;
    ro[64] = P.blGrad;
    io[40] = 3;
    io[66] = 1;
    if (P.blAccFactor > 1.0) ro[42] = P.blAccFactor;
    if (P.blMaxFactor > 1.0) ro[43] = P.blMaxFactor;
    if (P.blMaxLayer > 0) io[41] = P.blMaxLayer;
    if (P.blFixedLayer > 0) io[46] = P.blFixedLayer;
  }
  if (P.yplus > 0.0) ro[64] = P.yplus;
  if (P.discardHessianYplus > 0.0) ro[65] = P.discardHessianYplus;
  if (P.blPrepro > 0) io[67] = P.blPrepro;

  // Remeshing switches.
  io[90] = P.vol == -1 ? -1 : 1;
  if (P.swap == -1) io[98] = -1;
  io[91] = P.nunit;
  ro[52] = P.tunit;
  if (P.noHopt == 1) io[92] = 1;
  if (P.ucadLoaded == 1) io[93] = 1;
  if (P.gen == 1) io[94] = 1;
  if (P.gen == 2) io[94] = 2;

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
  io[95] = P.vold == 1 ? 1 : 0;
  io[88] = P.snew == 1 ? 1 : 0;
  io[85] = P.steiner;
  io[86] = P.hstrict;
  io[96] = P.cart3d;
  ro[81] = P.hnor;
  io[97] = P.empty;
  io[70] = P.pk > 1 ? P.pk : 0;

  if (P.exitSource == 1) io[2] = 1;

  io[31] = P.hessMethod;
  io[35] = P.bdryHess;
  io[36] = P.bdryHessMap;
  io[37] = P.hessMap;
  io[25] = P.itfRef;
  io[26] = P.nproc;

  if (P.fun > 0) io[32] = P.fun;
  if (P.exactGrad > 0) io[33] = 1;
  if (P.exactHess > 0) io[34] = 1;

  io[120] = P.reeb;

  if (P.sd == 1) io[110] = 1;
  io[111] = P.setRefLine == 1 ? 1 : 0;

  if (P.pkGeom == 1) io[115] = 1;
  if (P.fullPk == 1) io[116] = 1;

  // Boundary-layer switches.
  io[300] = P.blOptim == 1 ? 1 : 0;
  io[301] = P.blSwap == 1 ? 1 : 0;
  io[303] = P.blUpdateNormal == 1 ? 1 : 0;
  io[304] = P.blReport == 1 ? 1 : 0;
  io[305] = P.blNormalSmoothing == 1 ? 1 : 0;
  io[307] = P.blAngleFreeze == 1 ? 1 : 0;
  io[302] = P.blFreeze;
  io[306] = P.blMetFreeze;
}

void vardoa_Parser2Opt(const Parser& P, const msh& mesh, int nopt, int* iopt, double* dopt) {
  vardoa_Parser2Opt(kernel_option_fields(P), mesh.nsolfld, nopt, iopt, dopt);
}
