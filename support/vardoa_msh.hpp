// The mesh record of a run: every array the numerical kernel works in, sized once from one memory
// unit K and never grown (the driver chooses K); allocation, clearing and freeing; the small memory
// estimates; the ordering functions of the readers.
//
// Arrays hold one column per entity, entities numbered from 1 (read them with Cols/Vec1). Every
// array is obtained with calloc: large blocks are mapped lazily by the system, so capacities that a
// run does not use cost address space only, never resident memory. Whatever the record holds is
// released with std::free, so code that stores its own arrays here allocates them with
// std::malloc/calloc too.
#pragma once
#include <string>
#include <cstddef>
#include <cstdint>

// The CAD fields of the record. The arrays and the bytes are allocated with std::malloc and freed
// with the record; the context, model and handles belong to the CAD layer, which sets `release`
// when it links a model: the record calls it (once) to close them before freeing its arrays.
struct msh;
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
  int32_t (*release)(msh*) = nullptr;  // closes the context, set by the CAD layer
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
  int32_t* pyrref;  // the input reference of each kept pyramid, prism and hexahedron
  int32_t* priref;
  int32_t* hexref;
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
  // The kernel's shared run record of four integers, zero at start: the fourth is the chunk count
  // of the chunked list routines (nothing is filled while it is below 1); the numerical driver sets
  // the first and the fourth to 1 when they are 0. Reached through mpp_info_.
  int32_t mppinfo[4];
  // 1 once a stage of the run stopped for lack of room (a capacity or memory budget that could not
  // be raised): the mesh it leaves is written, then the run ends with the memory code.
  int32_t incomplete;
  int32_t nopt;
  int32_t* iopt;
  double* dopt;
  // The size sources of the run (a table of nsrc records owned by the metric construction) and the
  // routine that releases it, set by the reader beside the table.
  int32_t nsrc;
  void* sources;
  void (*freesources)(msh* mesh);
  CadLink cad;
  // The metric-hook library the user named ("-metric-hooks"); empty: no hook is called.
  std::string hooks;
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

MeshCapacities vardoa_capacities(int64_t K, bool surfaceOnly);
// Memory estimate of a set of capacities, GiB.
double vardoa_memestimate(const MeshCapacities& c, int64_t nesup1 = 0, int64_t nfsup1 = 0);

// Capacities of the record set from a set of 64-bit capacities (clamped to the int32 range).
void vardoa_SetCapacities(msh* mesh, const MeshCapacities& c);
// Allocates every array of the record from the capacities it holds (widths and option slots set
// first); an allocation that fails ends the run with code 5. Null: nothing.
void vardoa_AllocMesh(msh* mesh);
void vardoa_NullifyMesh(msh* mesh);
void vardoa_FreeMesh(msh* mesh);
// Closes the record's CAD link (its release hook, when set) and frees the face, sense and edge
// arrays and the bytes; the counts go to 0.
void vardoa_FreeCad(msh* mesh);

// The shared run record of the kernel (four integers) of a mesh record.
inline int32_t* mpp_info_(msh* mesh) { return mesh->mppinfo; }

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
