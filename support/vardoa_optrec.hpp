// The option record of a run: its fields, defaults, copies and release. The command-line parser that
// fills it lives with the driver.
//
// A `Parser` carries every setting of one run from the command line to the rest of the program. It
// is a plain record of fixed layout: the fields below keep their order. Its text fields and lists
// are heap blocks owned by the record, allocated with std::malloc and released with std::free by
// vardoa_FreeParser (null when absent); `blData` is held inside the record. A list field goes with
// the int32 field of the same name followed by `Count`.
#pragma once
#include <cstdint>
#include <cstdlib>

struct Parser {
  Parser* self;  // the record itself after vardoa_IniParser, null after vardoa_FreeParser
  char* in;  // input mesh name; ".mesh" and all after it cut by vardoa_Parser
  char* back;  // background mesh name
  char* out;  // output mesh name; vardoa_Parser makes it "%s.o" of in when not given
  char* met;  // metric file name
  char* dir;  // direction field file name
  char* cad;  // CAD model file name
  char* hooks;  // metric-hook library named by "-metric-hooks"
  char* inNamed;  // input mesh name as given with "-in", before vardoa_Parser cuts it
  char* extraName3;  // no option sets it
  char* sol;  // solution file name
  char* itp;  // name of the solution to interpolate onto the final mesh
  char* insert;  // name of a mesh whose points are inserted
  char* metFrom;  // name of a mesh with metric from which the metric is interpolated
  char* logfile;  // log file name
  char* source;  // size-source file name
  char* dist;  // distance file name
  char* periodicSurf;  // surface periodic-condition file name
  char* periodicLine;  // line periodic-condition file name
  int32_t exitSource;  // switch (0/1)
  int32_t imem;  // memory unit asked for; -1 lets the memory budget decide
  double gmem;  // memory budget in GB; -1.0 means 0.8 of the physical memory
  int32_t fitMemory;  // switch: keep the smallest memory unit that fits the input
  int32_t ignoreSurfRef;  // switch: ignore the surface references of the input
  int32_t ignoreNegativeSurf;  // switch: a triangle of reference below 1 is kept with its reference made positive
  int32_t ignoreEdges;  // switch: ignore the input edges
  int32_t ignoreCorners;  // switch: ignore the input corners
  int32_t lineRidges;  // ridge detection along lines on (1) or off (0)
  int32_t surfRidges;  // ridge detection on surfaces on (1) or off (0)
  double ridgeTol;  // ridge angle tolerance
  int32_t skipDomainCheck;  // not 0: the surface-topology step skips its sub-domain and orientation check
  int32_t kernelOption1;  // stored by the kernel option initialiser in the first integer slot
  int32_t surf;  // surface error / surface metric mode
  int32_t bl;  // boundary-layer mode
  double cfac;  // factor applied to the surface metric
  double cfacAniso;  // factor applied to the anisotropic part of the surface metric
  int32_t prepro;  // preprocessing road
  int32_t blPrepro;  // number of boundary layers of the boundary-layer preprocessing
  int32_t vol;  // volume adaptation on (1) or off (-1)
  int32_t swap;  // swaps on (1) or off (-1)
  int32_t nunit;  // absolute value of the given integer
  double tunit;  // value clamped to [0, 1]
  int32_t boundaryFirst;  // 1: the reader numbers boundary vertices first instead of sorting
  int32_t noSort;  // vertex sorting off
  int32_t noSurf;  // switch: the surface is not adapted
  int32_t blOptim;  // boundary-layer interface optimisation on (1) or off (0)
  int32_t blSwap;  // boundary-layer swaps on (1) or off (0)
  int32_t blFreeze;  // 0 off, 1 on, or the given integer
  int32_t blMetFreeze;  // 0 off, 1 on, or the given integer
  int32_t blUpdateNormal;  // switch
  int32_t blReport;  // switch
  int32_t blNormalSmoothing;  // switch
  int32_t blAngleFreeze;  // switch
  int32_t lineMode;  // 0 normal, 1 no line adaptation, 2 lines only
  int32_t checkSurf;  // switch: check the input surface
  double checkSurfEps;  // minimal size of the surface check
  int32_t orientVol;  // switch: orient the volume
  double hmax;  // maximal size
  double hmin;  // minimal size
  double rmax;  // maximal anisotropy ratio
  int32_t hmsh;  // metric from the input mesh: 1 whole mesh, 2 surface, 3 lines
  int32_t htarMode;  // height control: -1 off, 1 from the metric, 2 with the target height htar
  double hnor;  // a size or a selector -1.0 / -2.0 / -3.0
  int32_t noHopt;  // switch
  double htar;  // target height
  double hgrad;  // gradation factor
  int32_t hgradMap;  // switch
  double complexity;  // target complexity
  double err;  // target error
  int32_t hessMethod;  // Hessian recovery: 1 L2 projection, 2 Green formula, 3 least squares, 4 ZZ
  int32_t bdryHess;  // boundary Hessian on (1) or off (0)
  int32_t bdryHessMap;  // switch
  int32_t hessMap;  // switch
  double cmax;  // maximal complexity
  double lpNorm;  // norm exponent of the error estimate
  double geoapp;  // geometric approximation bound
  double geotol;  // surface remeshing tolerance
  double geodev;  // geometric deviation bound
  int32_t anisotropic;  // 0 turns the metric isotropic
  int32_t verbosity;  // verbosity level
  int32_t fun;  // number of a built-in analytic field
  int32_t dirFun;  // number of a built-in analytic direction field
  int32_t exactGrad;  // switch: exact gradient of the analytic field
  int32_t exactHess;  // switch: exact Hessian of the analytic field
  int32_t optimFlags;  // optimisation requests: 2 volume, 1 surface, summed
  int32_t smoothing;  // smoothing on (1) or off (0)
  double blCut;  // boundary-layer cut-off size
  int32_t blMaxLayer;  // maximal number of boundary layers
  int32_t blFixedLayer;  // number of boundary layers of fixed size
  int32_t blHybrid;  // switch read by the boundary-layer library driver
  char blData[2048];  // data file of the boundary-layer library
  double blInitialSpacing;  // first-layer height (distance to the wall)
  double blGrowFactor;  // growth factor of the layer heights, at least 1.0
  double blAccFactor;  // accelerating factor of the growth
  double blMaxFactor;  // maximal growth factor
  double blGrad;  // boundary-layer gradation factor, at least 1.0
  double qUnchkVolSmoothing;  // quality bound of unchecked volume smoothing
  double qTolquaSmoothing;  // quality tolerance of volume smoothing
  double qUnchkSwap;  // quality bound of unchecked volume swaps
  double qUnchkSurfSmoothing;  // quality bound of unchecked surface smoothing
  double qUnchkSurfSwap;  // quality bound of unchecked surface swaps
  int32_t qReinsert;  // volume reinsertion switch
  int32_t qSwapStrategy;  // 0, 1, 2
  int32_t qVolSmoothing;  // volume smoothing of the quality step on (1) or off (0)
  int32_t qVolSwap;  // volume swaps of the quality step on (1) or off (0)
  int32_t qSurfSmoothing;  // surface smoothing of the quality step on (1) or off (0)
  int32_t qSurfSwap;  // surface swaps of the quality step on (1) or off (0)
  int32_t domn;  // switch
  int32_t nrun;  // number of runs
  int32_t ucadLoaded;  // 1 once a user projection plug-in was opened
  char* ucad;  // name of the opened plug-in library
  int32_t gen;  // 1 volume generator, 2 frontal generator
  int32_t pk;  // element degree
  int32_t vold;  // switch
  int32_t snew;  // switch
  int32_t steiner;  // integer setting
  int32_t hstrict;  // switch
  int32_t testMode;  // analytic-error test: 1, 2, 3
  int32_t signal;  // switch: install the signal handlers
  int32_t pthread;  // switch
  int32_t ignoreVol;  // switch: ignore the input volume elements
  int32_t invBack;  // switch
  int32_t pkGeom;  // switch: build the cubic geometric support and stop
  int32_t fullPk;  // switch
  int32_t cubicProjection;  // 1 cubic support, 0 flat patches
  int32_t propagateSurfMetric;  // switch: propagate the surface metric into the volume
  int32_t cart3d;  // 2, 1, 3
  int32_t empty;  // switch: generate an empty volume mesh
  int32_t repatch;  // switch
  int32_t useTetRef;  // use the tetrahedron references as domains (1) or ignore them (0)
  int32_t surfMet;  // surface metric on (1) or off (0)
  int32_t setRefLine;  // switch: mark reference lines and return
  int32_t sd;  // switch
  int32_t npart;  // number of subdomains
  int32_t nproc;  // number of worker threads or processes
  int32_t parallel;  // domain-split road
  int32_t mpi;  // number of message-passing processes minus one
  int32_t split;  // splitting on (1) or off (0)
  int32_t gather;  // gathering on (1) or off (0)
  int32_t itfRef;  // interface reference
  int32_t numdomLow;  // smaller of the two numbers
  int32_t numdomHigh;  // larger of the two numbers
  int32_t restartGid;  // switch
  int32_t splitMethod;  // 1 hilbert or natural, 2 bfs, 3 bfs-restart, 4 tet-ref
  int32_t reeb;  // switch: remesh along iso-lines
  int32_t egads;  // switch
  int32_t oneBody;  // switch
  int32_t hybridDomnIdsCount;  // number of entries of hybridDomnIds
  int32_t adapDomnIdsCount;  // number of entries of adapDomnIds
  int32_t adapSurfIdsCount;  // number of entries of adapSurfIds
  int32_t adapLineIdsCount;  // number of entries of adapLineIds
  int32_t blSurfIdsCount;  // number of entries of blSurfIds
  int32_t blLineIdsCount;  // number of entries of blLineIds
  int32_t blSymIdsCount;  // number of entries of blSymIds
  int32_t keepDomnIdsCount;  // number of entries of keepDomnIds
  int32_t keepSurfIdsCount;  // number of entries of keepSurfIds
  int32_t keepLineIdsCount;  // number of entries of keepLineIds
  int32_t* hybridDomnIds;  // values given to the option; its count is hybridDomnIdsCount
  int32_t* adapDomnIds;  // values given to the option; its count is adapDomnIdsCount
  int32_t* adapSurfIds;  // values given to the option; its count is adapSurfIdsCount
  int32_t* adapLineIds;  // values given to the option; its count is adapLineIdsCount
  int32_t* keepDomnIds;  // values given to the option; its count is keepDomnIdsCount
  int32_t* keepSurfIds;  // values given to the option; its count is keepSurfIdsCount
  int32_t* keepLineIds;  // values given to the option; its count is keepLineIdsCount
  int32_t* blSurfIds;  // values given to the option; its count is blSurfIdsCount
  int32_t* blLineIds;  // values given to the option; its count is blLineIdsCount
  int32_t* blSymIds;  // values given to the option; its count is blSymIdsCount
  int32_t splitHybridDomn;  // switch
  int32_t discardHessianDomnIdsCount;  // number of entries of discardHessianDomnIds
  int32_t blendDomnIdsCount;  // number of entries of blendDomnIds
  int32_t* discardHessianDomnIds;  // values given to the option; its count is discardHessianDomnIdsCount
  int32_t* blendDomnIds;  // values given to the option; its count is blendDomnIdsCount
  double discardHessianYplus;  // y+ bound below which the Hessian is discarded
  double yplus;  // wall distance of y+ = 1
  int32_t normalizeFieldsCount;  // number of entries of normalizeFields
  int32_t complexityFieldsCount;  // number of entries of complexityFields
  int32_t errorFieldsCount;  // number of entries of errorFields
  int32_t hmaxFieldsCount;  // number of entries of hmaxFields
  int32_t hminFieldsCount;  // number of entries of hminFields
  int32_t rmaxFieldsCount;  // number of entries of rmaxFields
  int32_t activeFieldsCount;  // number of entries of activeFields
  int32_t lpFieldsCount;  // number of entries of lpFields
  double* normalizeFields;  // values given to the option; its count is normalizeFieldsCount
  double* errorFields;  // values given to the option; its count is errorFieldsCount
  double* complexityFields;  // values given to the option; its count is complexityFieldsCount
  double* hminFields;  // values given to the option; its count is hminFieldsCount
  double* hmaxFields;  // values given to the option; its count is hmaxFieldsCount
  double* rmaxFields;  // values given to the option; its count is rmaxFieldsCount
  double* lpFields;  // values given to the option; its count is lpFieldsCount
  int32_t* activeFields;  // values given to the option; its count is activeFieldsCount
  int32_t recoverSurfIdsCount;  // number of entries of recoverSurfIds
  int32_t geoappSurfIdsCount;  // number of entries of geoappSurfIds
  int32_t geoappAllSurf;  // switch: every surface
  int32_t recoverAllSurf;  // switch: every surface
  int32_t* recoverSurfIds;  // values given to the option; its count is recoverSurfIdsCount
  int32_t* geoappSurfIds;  // values given to the option; its count is geoappSurfIdsCount
  int32_t droppedWarnings;  // number of deferred warnings that did not fit
  int32_t warningsCapacity;  // capacity of warnings in bytes, terminator included
  char* warnings;  // deferred parser warnings
};

// The record's fixed layout on 64-bit platforms.
static_assert(sizeof(void*) != 8 || sizeof(Parser) == 3176, "the option record changed its layout");

// Room of `blData` (terminator included) and of the deferred-warning buffer.
inline constexpr int kBlDataRoom = 2048;
inline constexpr int kWarningsRoom = 2056;

// Fills every field of P with its default and allocates the warning buffer. Nothing for null.
void vardoa_IniParser(Parser* P);

// Releases every text, list and the warning buffer that P owns (each pointer set to null) and
// clears `self`; counts and settings keep their values. Nothing for null; a second call is harmless.
void vardoa_FreeParser(Parser* P);

// Copies the settings of `src` into `dst` (both initialised). Names become new heap copies owned by
// `dst`; the entity-id lists, per-field lists, `insert`, `exitSource`, `boundaryFirst`, `fullPk` and
// the warning fields keep the destination's values.
void vardoa_CopyParser(Parser* dst, const Parser* src);
// A complete copy of `src` into `dst` (whose old content is not released): every field, every
// text and list duplicated. The copy a road receives from the entry.
void vardoa_CloneParser(Parser* dst, const Parser* src);

// Heap blocks of the record (std::malloc / std::free, so that C callers may share them): a new copy
// of a text (null for null or when memory runs out), the release of a block (pointer nulled), and
// the replacement of an owned block (the new value is set before the old one is released).
char* vardoa_copyText(const char* s);
template <class T>
void vardoa_releaseBlock(T*& p) {
  if (p) std::free(p);
  p = nullptr;
}
template <class T>
void vardoa_replaceBlock(T*& field, T* value) {
  T* old = field;
  field = value;
  if (old && old != value) std::free(old);
}
