// The mesh record of a run: every array the numerical kernel works in, sized once from one memory
// unit K and never grown; the choice of K from the memory options, the input counts and the
// machine's memory; clearing and freeing; the small memory estimates; the ordering functions of the
// readers.
//
// Arrays hold one column per entity, entities numbered from 1 (read them with Cols/Vec1). Every
// array is obtained with calloc: large blocks are mapped lazily by the system, so capacities that a
// run does not use cost address space only, never resident memory. Whatever the record holds is
// released with std::free, so code that stores its own arrays here allocates them with
// std::malloc/calloc too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The CAD fields of the record.
struct CadLink {
  int32_t nface = 0;          // number of CAD faces
  int32_t nedge = 0;          // number of CAD edges
  void* context = nullptr;    // the CAD context
  void* model = nullptr;      // the loaded model
  void** faces = nullptr;     // one object per face
  int32_t* fsense = nullptr;  // sense of each face
  void** edges = nullptr;     // one object per edge
  void* reproj1 = nullptr;    // two arrays of the CAD re-projection
  void* reproj2 = nullptr;
  int32_t nbytes = 0;         // size of the stored CAD model
  char* bytes = nullptr;      // the model's bytes
};

// The fields of the record, in their order; every one zero when value-initialised.
struct msh;
struct Hash3Table;
struct HybridHashTable;
struct MeshFields {
  msh* self;  // the record itself; the kernel's handle of the record
  int32_t dim;
  int32_t npmax, nbpmax, nfamax, nemax, nwmax;
  int32_t nesup1, nfsup1;
  int32_t ldcoord, ldelem, ldmet, ldbconi, ldbconr;
  int32_t ndomap;  // length of the domain map
  int32_t ndom, nsurf, nline;
  int32_t npoin, nbpoi, nface, nelem;
  int32_t ldcubic;

  double* coord;
  int32_t* base;
  int32_t* bface;
  int32_t* fsufa;
  int32_t* lfasu;
  double* nrmfa;  // normal of each boundary triangle, 3 per triangle
  int32_t* lpoib;
  int32_t* bconi;
  double* bconr;
  int32_t* intmat;
  int32_t* esuel;
  int32_t* colpoi;
  int32_t* coltet;
  void* spare;
  int32_t* bfap3;
  int32_t* lenew;
  int32_t* leold;

  // Hybrid part kept apart from the tetrahedra: capacities and counts of the quadrilaterals, the
  // five-integer list, pyramids, prisms and hexahedra.
  int32_t nquamax, nq5max, npyrmax, nprimax, nhexmax;
  int32_t nquad, nq5, npyr, npri, nhex;
  int32_t* quael;
  int32_t* lqasu;
  int32_t* q5el;
  int32_t* pyrel;
  int32_t* priel;
  int32_t* hexel;
  void* hybarr[4];

  int32_t* lpoin;
  int32_t stamp;  // current visit stamp of pmark and lelem
  int32_t* lface;
  int32_t* lelem;
  int32_t* pmark;
  int32_t* lwork;  // per work slot, the library edition's localisation
  // Periodic and boundary-layer records of the references (allocated by zub_updateperiodiccdt):
  // 4 int32 per surface / per line (entry 1 the last periodic condition naming the reference,
  // entry 3 of a surface its boundary-layer role), and one int32 per surface.
  int32_t* bsurf;
  int32_t* bline;
  int32_t* lsur2;
  void* sadap[2];  // surface adaptation and boundary layers
  int32_t mcomp, ncomp;
  int32_t* ccomp;  // 800,000 bytes
  int32_t ldperi, ldperr;  // 3 and 6
  // Periodic conditions, as many of a kind as references of that kind: count, 3 int32 each
  // (ref1, ref2, type), 6 doubles each.
  int32_t nsurfcdt;
  int32_t* psrfi;
  double* psrfr;
  int32_t nlinecdt;
  int32_t* plini;
  double* plinr;
  int32_t* lfaps;
  int32_t* tagsurf;   // per-surface flags
  void* drvarr[2];    // handed to the numerical driver

  // Solution block.
  int32_t nsolfld;
  int32_t* solvar;
  double* solnrm;
  double* solerr;
  double* solcpx;
  int32_t* solact;
  double* solhmax;
  double* solhmin;
  double* solrmax;
  double* sollp;
  int32_t nsol;
  int32_t* soltyp;
  double* solaux;
  int32_t solsiz[4];  // solsiz[2] is nsolval
  double* solval;
  double* solextra;
  double* field;

  // Background-volume block.
  int32_t ownbk, npobk, nbpbk, nelbk, nfabk, bkcount;
  int32_t* gerbk;
  double* coobk;
  int32_t* lpobk;
  double* rfabk;
  double* metbk;
  int32_t* intbk;
  int32_t* esubk;
  int32_t* bfabk;
  int32_t* fsubk;
  int32_t* lfabk;
  int32_t* tmrbk;
  int32_t* fmrbk;
  int32_t* lpibk;
  int32_t* bcibk;
  double* bcrbk;
  double* dirbk;

  double* dispw;
  double* gradf;
  double* usrmet1;  // volume metric
  double* usrmet2;  // bounding isotropic metric
  double* usrmet3;  // surface metric
  int32_t* fsup1;
  int32_t* esup1;
  int32_t* esup2;
  double* velem;
  double* vele1;
  double* helem;
  double* hface1;
  double* hface2;
  double* vwork1;
  int32_t* ledge;
  int32_t* ledg1;
  int32_t* ledg2;
  int32_t* ledg3;
  double* vedge;
  double* vwork2;
  double* vpoin;
  double* vpoi1;

  int32_t nverhyb;  // vertices of the hybrid part
  int32_t nhybout[2];
  void* hybout[4];
  Hash3Table* efr;  // the mesh's global edge table
  void* hshNrm2Fac;
  HybridHashTable* refTable;  // input references to domains
  int32_t* domap;   // input reference of each domain
  void* extra[2];
  int32_t nopt;
  int32_t* iopt;
  double* dopt;
  int32_t nsrc;
  void* sources;
  CadLink cad;
};

// The record owns its arrays: it is cleared when made and frees everything it holds when it goes
// (also on the way out of a fatal end), so it is never copied.
struct msh : MeshFields {
  msh();
  ~msh();
  msh(const msh&) = delete;
  msh& operator=(const msh&) = delete;
};

// Capacities of one unit, in 64 bits.
struct MeshCapacities {
  int64_t npmax = 0, nbpmax = 0, nfamax = 0, nemax = 0, nwmax = 0;
};

// The few option values that sizing reads; `imem` receives the unit chosen.
struct MeshSizing {
  int32_t imem = -1;       // "-imem": unit asked for, -1 lets the budget decide
  double gmem = -1.0;      // "-gmem": budget in GB, not positive for 0.8 of the machine's memory
  int32_t fitMemory = 0;   // "-fit-memory"
  int32_t verbosity = 1;   // "-v"
  int64_t physicalBytes = 0;  // the machine's memory; 0 asks the machine
};

// What the input file told before sizing (the numbers of its Vertices, Tetrahedra and Triangles,
// all 0 without an input) and whether the run's mesh is surface-only.
struct MeshInputCounts {
  bool surfaceOnly = false;
  int64_t vertices = 0, tetrahedra = 0, triangles = 0;
};

// What a mesh file's header tells: its dimension and the numbers of its Vertices, Tetrahedra and
// Triangles.
struct MeshFileCounts {
  int dim = 3;
  int64_t vertices = 0, tetrahedra = 0, triangles = 0;
};
// Opens `path` for reading, fills `counts` and closes it; false when the file does not open. The
// mesh-file reader provides it, so sizing itself reads no file.
using MeshFileProbe = std::function<bool(const std::string& path, MeshFileCounts& counts)>;

// Steps of sizing before the unit: the input counts and the surface-only test. With an input name
// ("-in") the name followed by ".meshb", else by ".mesh", is asked of the probe; when neither opens
// the not-found line goes to standard error and the counts stay 0 (a volume mesh). Without an
// input name the mesh is surface-only exactly when a CAD file is named.
MeshInputCounts vardoa_sizingInput(const char* in, const char* cad, int gen, const MeshFileProbe& probe);

// The counts of a mesh file (the same opening rule and message), and its input estimate in GiB;
// zeros when there is no name or no file.
double vardoa_SizeMeshBack(const char* name, int64_t& vertices, int64_t& tetrahedra, int64_t& triangles,
                           const MeshFileProbe& probe);

// The unit decision and the figures behind it.
struct MemoryUnitChoice {
  int32_t K = 1;        // the unit, 1..3000
  int32_t Kinput = 0;   // smallest unit that holds 1.2 times the input, 0 without input
  int32_t Kbudget = 0;  // largest unit within the budget, 0 without a budget
  double budget = 0;    // GiB
  double physical = 0;  // GiB
  double input = 0;     // input estimate, GiB
};

constexpr int32_t kMaxMemoryUnit = 3000;

MeshCapacities vardoa_capacities(int64_t K, bool surfaceOnly);
// Memory estimate of a set of capacities, GiB.
double vardoa_memestimate(const MeshCapacities& c, int64_t nesup1 = 0, int64_t nfsup1 = 0);

// Steps of the unit choice that need no allocation: budget, input unit, budget unit, the case
// table and the cap; prints the warnings. The trial allocation and "-fit-memory" follow in
// vardoa_IniMesh.
MemoryUnitChoice vardoa_chooseUnit(const MeshSizing& opt, const MeshInputCounts& in);

// The surface-only test of sizing: with an input name, a file that opened is surface-only when its
// dimension is 2, or when it holds no tetrahedra and no generator ("-gen3d"/"-gen2d") is asked; a
// file that did not open counts as a volume mesh. Without an input name, surface-only exactly when
// a CAD file is named.
int vardoa_issurfacemesh(bool hasInputName, bool fileOpened, int dim, int64_t tetrahedra, int gen,
                         bool hasCad);

// Sizes and allocates the record. With null options the capacities already in the record are kept
// and only the allocation is done. A null record: nothing. An allocation that fails ends the run
// with code 5.
void vardoa_IniMesh(MeshSizing* opt, const MeshInputCounts& in, msh* mesh);
void vardoa_NullifyMesh(msh* mesh);
void vardoa_FreeMesh(msh* mesh);
void vardoa_FreeCad(msh* mesh);

// 1 when `pointer` is set; otherwise prints the allocation message and ends the run with code 5.
int vardoa_checkAlloc(const char* name, const void* pointer);

// The counts a reader is about to store, checked against the capacities before anything is
// written: beyond 32-bit range or beyond a capacity ends the run with code 5 (with the reader's
// messages).
void vardoa_checkMeshCounts(const msh& mesh, int64_t vertices, int64_t tetrahedra, int64_t triangles);

double vardoa_mem(const msh* mesh);
double vardoa_memelem(int64_t n);
double vardoa_backmem(int64_t vertices, int64_t tetrahedra, int64_t triangles);
extern "C" double vardoa_getmem_(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d);

// Bounding box of the record's points: xmin, xmax, ymin, ymax, zmin, zmax; the unit box without a
// record, the zero box for a record without points.
void vardoa_GetBoundingBox(const msh* mesh, double box[6]);
// The same over n points of `coord` (3 per point); the unit box for no point.
void vardoa_boundingBox(int n, const double* coord, double box[6]);

// Coincident points: out[i - 1] is i, or the number of the kept point nearest to point i when one
// lies within 1e-7 (an absolute distance); a point that merges with none is kept. Prints the
// extent line and the counts. `box` is the record's bounding box; nothing for a null record.
void vardoa_filterPoints(const double box[6], const msh* mesh, int32_t* out);

void vardoa_prtTri(int count, const int32_t* faces);

// Ordering functions for std::qsort over int32 records.
int cmp_idx(const void* a, const void* b);
int cmp_idx_fasu(const void* a, const void* b);
int cmp_idx2(const void* a, const void* b);
