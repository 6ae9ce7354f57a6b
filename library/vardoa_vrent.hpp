// The boundary-layer run against the layer library: the layer data file and its option record, the
// exchange record between the mesh record and the library's arrays, the layer loop that places the
// library's proposed wall positions with the cavity operator, and the run driver.
//
// The library keeps process-wide records: a run holds the library edition's run lock from start to
// end, so two runs of one process never overlap. Every call of the layer library goes through one
// table of entries (VrentCalls), so that tests can stand in for the library.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>

#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

struct BackMsh;

// ---- the data file and its option record ----------------------------------------------------

// Room of a word of the data file and of its name (terminator included): longer ones are refused.
inline constexpr int kVrentWord = 512;

// A list of surface references (std::malloc'd, exactly `count` entries).
struct VrentRefs {
  int count = 0;
  int* ids = nullptr;
};

// The settings of a layer run, with their defaults. Fields marked held are read and kept; the run
// passes them on to nobody.
struct VrentOptions {
  short single_ref = 0;         // held
  short single_ref_value = -1;  // held
  short write_germs = 0;        // "m_get_inbin" 1 when set
  int nbl = 100;                // number of layers
  double dsdef = 0.0;           // initial spacing
  double cdfrbl = 1.3;          // growth rate
  double cdfrblm = -1.0;        // maximal growth rate (-1: the growth rate)
  double dcdfrbl = 1.0;         // growth-rate acceleration
  int iblri = 1;                // layers of constant spacing
  double deldef = -1.0;         // layer thickness
  double thick_alt = -1.0;      // held
  double cblmnr = 1.0;          // maximal normal-direction aspect ratio
  double angqbf = -1.0;         // set when positive
  int mblchkv = 1;
  int mblend = 0;
  int nbldiff = 0;
  double qual_ratio_max = 3.0;    // held
  double height_ratio_min = 0.25; // held
  double layer_ratio_min = 0.25;  // held
  int stop_metric = 0;            // held
  int min_layers_metric = 1;      // held
  int stop_bbox = 0;              // held
  double bbox[6] = {-1e30, 1e30, -1e30, 1e30, -1e30, 1e30};  // held
  int bl_kind_laminar = 0;        // held
  int bl_kind_turbulent = 0;      // held
  int mblelc = 0;                 // element kind (the command line's "-bl-hybrid" replaces it)
  int elast_freq = 10;            // held
  int move_steps_max = 5;         // held
  double mesh_move_min = 0.6;     // held
  int mesh_optim = 1;             // held
  // Per surface reference r (entry r - 1, nsurf + 1 entries): 1 ordinary, -1 layer wall, 2
  // symmetry surface; built by the run.
  int* surf_bcflag = nullptr;
  int nsurf = 0;
  VrentRefs bl_refs, sym_refs, imprint_refs, periodic_refs;
};

// Fills a record with the defaults (lists empty). Nothing for null.
void vardoa_alloczubblmoptions(VrentOptions* options);
// Frees the per-surface flags and the reference lists of a record. 0 (also for null).
int vardoa_freeVrentOptions(VrentOptions* options);

// Word readers over the data file (`word` a buffer of kVrentWord characters): the next word
// delimited by white space, converted in base 10; 0 with the value stored, 1 after a message on
// the error stream. A value ends at the end of the word, a blank or a point ("3." reads as 3).
// A word of kVrentWord characters or more is refused (1, its message, the rest of it skipped).
int ReadInteger2(std::FILE* file, char* word, int* out);
int ReadDouble2(std::FILE* file, char* word, double* out);
// Lower-cases in place. 1.
int Set2Lower(char* word);
// Skips the comments from `word` on (a word beginning with "#" starts one: the rest of its line,
// up to 254 characters, is skipped): 0 with the next word lower-cased in `word`, -1 at the end of
// the file (its line on standard output), 1 after a word too long.
int ReadComments(std::FILE* file, char* word);
// The next word, lower-cased, comments skipped: 0 with a keyword in `word`, -1 when nothing more can
// be read (a last word ended by the end of the file is not read, unless it follows a comment), 1
// after a word too long.
int ReadKeyword(std::FILE* file, char* word);

// What a reading found beyond what it reports and goes on from: a word or name too long for its
// buffer, which the run refuses.
struct VrentReadFault {
  bool too_long = false;
};

// One keyword (lower case) with its values from `file`: 0 read, -1 after a reading problem (its
// message on the error stream), 1 not a keyword.
int vardoa_ParseVrentOptions(VrentOptions* options, char* word, std::FILE* file);
// Reads the data file `name` (without a name "DEFAULT.vrent" in the working directory) into the
// record: 0 after a read, 1 when no name was given and no DEFAULT.vrent exists (the record
// unchanged) or the file did not close, 2 when the file is refused (said on the error stream,
// naming the file): a named file missing, one that is not a regular file, a name or word too long,
// an unknown keyword, or a value that cannot be read or lies out of its range.
int vardoa_ParseVrentDataFile(const char* name, VrentOptions* options);

// The command line merged with the record (the command line wins where given; a usable value of
// the record goes back into `opt` where not), then the maximal growth rate defaulted.
void vardoa_setzubblmoptions(Parser* opt, VrentOptions* options);
// Sets the layer library's mode and parameters from the record; 0, or the library's error.
int vardoa_setvrentparameters(const VrentOptions* options);

// ---- the exchange record -----------------------------------------------------------------------

// The arrays the layer library reads and writes (1-based, the suite's allocator), with the counts
// and capacities of the mesh record they come from, and the run's layer history.
struct ZubBlm {
  int nnode = 0, nnodeb = 0, nbface = 0, ntet = 0;
  int mnode = 0, mnodeb = 0, mbface = 0, mtet = 0;
  double* xb = nullptr;    // proposed positions, 3 per boundary node
  double* x = nullptr;     // coordinates, 3 per node
  double* dsb = nullptr;   // initial spacing per boundary node
  double* delb = nullptr;  // thickness per boundary node
  int* inibf = nullptr;    // triangles, 3 per triangle (first, third, second of the mesh's)
  int* idibf = nullptr;    // surface reference per triangle
  int* iniqf = nullptr;
  int* iniel = nullptr;    // tetrahedra, 4 per tetrahedron
  int* idiel = nullptr;    // domain per tetrahedron
  int* inipyr = nullptr;
  int* iniprism = nullptr;
  int* inihex = nullptr;
  int* iqibf = nullptr;
  int* ibcibf = nullptr;   // layer flag per triangle
  int niblis = -1;
  int* iblisibf = nullptr;
  int ibl = -1, nblnb = 0;
  int* iblstat = nullptr;
  int* iblord = nullptr;
  int* inbiblnb = nullptr;
  int* iblnbinb = nullptr;
  int* iblmap2 = nullptr;
  int* imprint = nullptr;  // per boundary node: 1 on an imprint vertex
  int nimprint = 0;
  int64_t* hist_all = nullptr;      // per layer L (entries 2L, 2L + 1): ended by the remesher, by the inserter
  int64_t* hist_imprint = nullptr;  // the same over the imprint vertices
  int nhist = 0;                    // layers the history has room for
  // Capacities of the arrays the record allocated (the library may hand back larger ones).
  int cquad = 0, cpyr = 0, cprism = 0, chex = 0;
  VrentOptions* options = nullptr;
};

// Counts and capacities from the mesh, `xb` and `inibf` allocated; 0, or 1 when an allocation
// failed (said on the error stream).
int vardoa_iniZubBlm(ZubBlm* blm, const msh* mesh);
// Frees what the record holds that the library does not own: the history and imprint marks.
void vardoa_freeZubBlm(ZubBlm* blm);
// The per-surface flags of `options` from the option lists of `opt`: 1, -1 for "-bl-surf-ids", 2
// for "-bl-sym-ids" (winning over -1). References outside 1..nsurf are skipped with a warning. 0,
// or 1 when the allocation failed.
int vardoa_setBLSurf(int nsurf, const Parser* opt, VrentOptions* options);
// Copies the mesh into the record: mode 0 every triangle (a deleted one with flag 0), mode 1 the
// live ones only. 0, or 1 when an allocation failed or a count outgrew the record (said).
int vardoa_setarraysforvrent(int mode, ZubBlm* blm, const VrentOptions* options, const msh* mesh);
// Copies the merged mesh of the record into the mesh record, growing its arrays where needed. 0,
// or 1 when an allocation failed (said).
int vardoa_updateVardoaMeshfromZubBlm(ZubBlm* blm, msh* mesh);

// ---- the layer library's entries ---------------------------------------------------------------

// The calls of the layer library a run makes. An entry the run needs that is null refuses the run
// with a line naming it.
struct VrentCalls {
  int (*set_mesh_data)(int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode, int p_order,
                       int** ibcibf, int* idibf, int* iqibf, int* inibf, int* iniqf, int* idiel, int* iniel,
                       int* inipyr, int* iniprism, int* inihex, double** dsb, double** delb, double* x, double** xb,
                       double* xnd6);
  int (*check_bsurf)();
  int (*grow_bl)(int p_order);
  void (*xb_new)(int p_order);
  void (*get_iblisibf)(int* niblis, int** iblisibf);
  void (*get_bl_map_data)(int* ibl, int* nblnb, int** iblstat, int** iblord, int** inbiblnb, int** iblnbinb,
                          int** iblmap2);
  void (*reset_bl)(int p_order);
  int (*set_bl)();
  int (*update_mesh_data)(int nbface, int nquad, int ntet, int npyr, int nprism, int nhex, int nnode, int p_order,
                          int* ibcibf, int* idibf, int* iqibf, int* inibf, int* iniqf, int* idiel, int* iniel,
                          int* inipyr, int* iniprism, int* inihex, double* dsb, double* delb, double* x, double* xb,
                          double* xnd6);
  int (*merge_bl)();
  void (*get_mesh_data)(int* nbface, int* nquad, int* nnodeb, int* ntet, int* npyr, int* nprism, int* nhex,
                        int* nnode, int p_order, int** ibcibf, int** idibf, int** iqibf, int** inibf, int** iniqf,
                        int** idiel, int** iniel, int** inipyr, int** iniprism, int** inihex, double** dsb,
                        double** delb, double** x, double** xb, double** xnd6);
  void (*cleanup)();
};

// The library's own entries (library/vardoa_vrent_calls.cpp).
const VrentCalls& vardoa_vrentcalls();
// 1 when `entry` is set; else the line naming it on the error stream and 0.
int vardoa_vrentneeds(const void* entry, const char* name);

// ---- the layer loop ----------------------------------------------------------------------------

// The placement of one wall vertex, replaceable by tests: `move` puts boundary vertex v at its
// proposed place (0 moved, -1 left where it is because it is there: its column has ended),
// `insert` puts a forward vertex ahead of it (0 inserted); positive results are the error codes
// printed.
struct VrentPlacement {
  std::function<int(int v)> move;
  std::function<int(int v)> insert;
};

// The layers: the library proposes, every wall vertex is placed, the library commits, until it
// reports the end or `nbl` layers are made; on an early end `nbl` becomes the layers made. 0, or 1
// after a library error (its line printed), or after an entry that is null. Nothing (0) for a null
// record. The entries `placement` (tests) gives replace those of the cavity-operator placement.
int vardoa_growbl(Parser* opt, msh* mesh, BackMsh* bak, VrentOptions* options, ZubBlm* blm,
                  const VrentCalls& calls, const VrentPlacement* placement = nullptr);
// The imprint vertices of the record: boundary vertices of a symmetry triangle (flag 2) and of a
// wall triangle (flag -1), each once; from the record's triangles and flags.
void vardoa_setImprintBoundaryVertices(ZubBlm* blm);
// The layer history of the run (columns still alive counted as ended by the inserter in the last
// layer), printed on standard output.
void vardoa_printBLHistoryHistogramm(int nbl, ZubBlm* blm);

// ---- the run -----------------------------------------------------------------------------------

// The run with the given library entries (the library edition's vardoa_runvrent uses the library's
// own) and, for tests, placement entries. `opt` is released here.
int vardoa_runvrentwith(Parser opt, const VrentCalls& calls, const VrentPlacement* placement = nullptr);
