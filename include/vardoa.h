/* vardoa.h: the remesher vardo.a as a library.
 *
 * Two interfaces:
 *  - a handle (ZubHandle) that the caller fills with vertices, triangles and tetrahedra, has its
 *    data structure built and runs the operations on (smoothing, adaptation, interpolation,
 *    writing); the getters read the result back. Beside it, services on plain arrays: mesh-file
 *    sizes, edge list, metric gradation and metric intersection;
 *  - an in-process launch (VardoaInterface): one remeshing run from a command line held in one
 *    string, whose adapted mesh stays readable in the interface object; beside it the launch of a
 *    boundary-layer run of the layer library (vardoa_launchvrent), which writes its mixed mesh.
 *
 * Entities are numbered from 1. A metric is 6 doubles per vertex: m11, m12, m13, m22, m23, m33.
 * Every function returns a code; none ends the process, unwinds into the caller or leaves the
 * caller's floating-point modes or standard streams changed. Runs in one process are serialised:
 * a second thread calling an adaptation or a launch waits for the first.
 *
 * Valid C99 and C++. */
#ifndef VARDOA_H
#define VARDOA_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Return codes of the handle interface -------------------------------------------------- */
enum {
  ZUB_SUCCESS = 0,        /* success */
  ZUB_ERROR_ARGUMENT = 1, /* missing handle, null pointer argument, data structure not built, edge
                             list full, entry not provided */
  ZUB_ERROR_FULL = 2,     /* a capacity is full (also one an adaptation outgrows), or memory out */
  ZUB_ERROR_INDEX = 3,    /* an entity number below 1 or above the current count */
  ZUB_ERROR_INVALID = 4   /* an invalid mesh: a coordinate that is not a number, a live tetrahedron
                             whose volume is not positive, a metric that is not finite or not
                             positive definite */
};
/* A call refused for a missing or null argument, a full capacity or an index out of range changes
 * nothing and prints nothing; an invalid mesh found before any work is said in one line on the
 * standard error. A run that ends on another fatal condition inside an operation returns that
 * condition's code, one of the VARDOA_ERROR_* codes below from 7 up, after printing its lines; the
 * services on plain arrays print none. Tetrahedra keep the references the caller gave them through
 * every operation. */

/* ---- Return codes of the in-process launch -------------------------------------------------- */
enum {
  VARDOA_NOT_RUN = 0,               /* interface unknown, or no input mesh on the command line */
  VARDOA_SUCCESS = 1,               /* normal end */
  VARDOA_ERROR_BUFFER = 2,          /* a fixed buffer is too small */
  VARDOA_ERROR_MEMORY = 5,          /* not enough memory, or an allocation failed */
  VARDOA_ERROR_REFERENCE = 7,       /* triangle references must be >= 1 */
  VARDOA_ERROR_TOPOLOGY = 8,        /* inconsistent topology */
  VARDOA_ERROR_INTERNAL_FACES = 9,  /* internal faces in the input mesh */
  VARDOA_ERROR_NON_MANIFOLD = 10,   /* multi-connected edges in the input mesh */
  VARDOA_ERROR_METRIC = 11,         /* invalid metric */
  VARDOA_ERROR_INTERSECTION = 12,   /* self-intersecting input mesh */
  VARDOA_ERROR_INTERNAL = 13,       /* internal error, or a stop after an error */
  VARDOA_ERROR_IO = 14,             /* a mandatory input file is missing or invalid */
  VARDOA_ERROR_USAGE = 15,          /* invalid usage (also a command line of more than 128 words) */
  VARDOA_ERROR_COMPILATION = 16     /* the library is not compiled correctly */
};

/* ---- The handle ------------------------------------------------------------------------------ */

/* Opaque: a mesh record and an option record. */
typedef struct ZubHandle ZubHandle;

/* Returns 0: tells the caller the library is present. */
int zubi_check(void);
/* A new empty handle (no arrays; default options; the caller's vertex numbering is kept by every
 * later step), or NULL when it cannot be allocated. Released with zubi_free. */
ZubHandle* zubi_new(void);
/* Releases the handle and everything it holds; NULL is accepted. Returns 0. */
int zubi_free(ZubHandle* h);
/* Discards the mesh the handle holds and allocates its arrays for `nvertices` vertices (also the
 * boundary-vertex capacity), `ntriangles` triangles and `ntetrahedra` tetrahedra; the counts
 * become 0. Returns 1 for NULL, 2 (with an empty handle) when the arrays cannot be allocated or a
 * capacity is negative, else 0. */
int zubi_setmaxsizes(ZubHandle* h, int nvertices, int ntriangles, int ntetrahedra);

/* Appends a vertex: 1 NULL handle, 2 vertex capacity full, 0 stored. */
int zubi_addvertex(ZubHandle* h, double x, double y, double z, int ref);
/* Overwrites vertex i: 1 NULL handle, 3 i outside 1..count, 0 done. */
int zubi_setithvertex(ZubHandle* h, int i, double x, double y, double z, int ref);
/* Copies vertex i out: 1 NULL handle or pointer, 3 i outside 1..count, 0 done. The two are the
 * same. */
int zubi_getithvertex(ZubHandle* h, int i, double* x, double* y, double* z, int* ref);
int zubi_getvertex(ZubHandle* h, int i, double* x, double* y, double* z, int* ref);
/* Overwrites / copies out the 6 metric values of vertex i: 1 NULL handle or array, 3 i outside
 * 1..count, 0 done. */
int zubi_setithmetric(ZubHandle* h, int i, const double met[6]);
int zubi_getithmetric(ZubHandle* h, int i, double met[6]);
/* Appends a triangle / a tetrahedron of vertices already added: 1 NULL handle, 2 capacity full,
 * 3 a vertex number outside 1..vertex count, 0 stored. A refused call changes nothing. */
int zubi_addtriangle(ZubHandle* h, int v1, int v2, int v3, int ref);
int zubi_addtetrahedron(ZubHandle* h, int v1, int v2, int v3, int v4, int ref);
/* Current counts; *n is set to 0 first. 1 NULL handle or n, else 0. */
int zubi_getnbrvertices(ZubHandle* h, int* n);
int zubi_getnbrtriangles(ZubHandle* h, int* n);
int zubi_getnbrtetrahedra(ZubHandle* h, int* n);
/* Copies triangle / tetrahedron i out: 1 NULL handle or pointer, 3 i outside 1..count, 0 done. */
int zubi_gettriangle(ZubHandle* h, int i, int* v1, int* v2, int* v3, int* ref);
int zubi_gettetrahedron(ZubHandle* h, int i, int* v1, int* v2, int* v3, int* v4, int* ref);

/* Builds the data structure of the filled handle: orientation check, boundary points, face
 * neighbours, surface and line topology, corners, kernel options, and gives every vertex the
 * isotropic metric of the largest bounding-box extent s (1/s^2 on the diagonal). Vertex numbers
 * and tetrahedron references are kept. Returns 0 built; 1 NULL handle, no arrays (capacities
 * never set), too many boundary points, missing boundary faces or an invalid topology (the handle
 * must then not be used for the operations below); 2 arrays beyond the capacities; 4 a coordinate
 * that is not a number (the handle left as it was). */
int zubi_setdatastructure(ZubHandle* h);
/* Prints the quality summary; 4 when a live tetrahedron has a volume that is not positive, 1 for
 * NULL, else 0 (a mesh without tetrahedra is valid). */
int zubi_meshvalidity(ZubHandle* h);
/* Sets the metric from an option string (NULL: the defaults): the metric file named by "-met",
 * else the size options ("-hmax", ...). 1 NULL handle, a metric file that cannot be read, or an
 * unusable string; else 0. A call that does not return 0 leaves the vertices' metric as it was. */
int zubi_setmeshmetric(ZubHandle* h, const char* options);

/* ---- Operations on a handle whose data structure is built ------------------------------------ */

/* Any number of smoothings and adaptations may follow each other on one handle: each after the
 * first builds the data structure of the current mesh again, keeping the vertices' metric.
 * Optimises the volume / the surface mesh in place with the options of the string (NULL: the
 * options the data structure step gave). 1 NULL handle or a string the parser refuses, 4 invalid
 * mesh or metric, else 0. */
int zubi_smoothvolumemesh(ZubHandle* h, const char* options);
int zubi_smoothsurfacemesh(ZubHandle* h, const char* options);
/* Adapts the mesh to its metric with the options of the string (NULL: the defaults; the string's
 * options reach the kernel for this call only), with "tmp" and "tmp.o" as input and output names;
 * the adapted mesh and its metric stay in the handle. 1 NULL handle or a string the parser refuses
 * (the mesh untouched), 2 the capacities leave no room (or are outgrown), 4 invalid mesh or
 * metric, 0 done, or the code of a fatal end (7 and up). A call refused before it changed a vertex
 * leaves the vertices' metric as it came. */
int zubi_adapmesh(ZubHandle* h, const char* options);
/* Interpolates the solution file `name` (given on the vertices of the background that the last
 * adaptation or smoothing left) onto the current mesh and writes it. 1 NULL argument or no file
 * written, else 0. */
int zubi_interpolate(ZubHandle* h, const char* name);
/* Writes the mesh (Vertices, Triangles, Tetrahedra) / the metric to the named GMF file. 1 NULL
 * argument or file not written, else 0. */
int zubi_writemesh(ZubHandle* h, const char* name);
int zubi_writemetric(ZubHandle* h, const char* name);

/* ---- Services on plain arrays ------------------------------------------------------------------ */

/* The numbers of Vertices, Triangles and Tetrahedra of a 3-D GMF mesh file ("name" as given when
 * it holds ".mesh", else with ".meshb" then ".mesh" appended). 0 read, 1 NULL argument or no 3-D
 * mesh file. */
int zubilib_meshsize(const char* name, int* nvertices, int* ntriangles, int* ntetrahedra);
/* The edges of the triangles (4 ints per row, first 3 used; rows whose first vertex is not
 * positive skipped) and tetrahedra (4 ints per row), each once, into `edges` (2 ints per edge, at
 * most `capacity`). NULL element arrays count as empty. 0 done; 1 `edges` or `nedges` NULL,
 * `nvertices` not positive or capacity reached; 2 no memory; 3 a vertex number outside
 * 1..nvertices. */
int zublib_getedges(int nvertices, int ntriangles, const int* triangles, int ntetrahedra,
                    const int* tetrahedra, int capacity, int* nedges, int* edges);
/* Grades the metric (6 doubles per vertex, in place) along the edges (2 ints per edge, reordered):
 * factor 1.5 without a string, else the string's "-hgrad" (no grading when it has none) and
 * "-nproc". 0 done; 1 NULL array, count not positive or a string the parser refuses; 2 no memory; 3 an edge vertex outside
 * 1..nvertices; 4 a metric not finite or not positive definite. */
int zubilib_metricgradation(const char* options, int nvertices, const double* coords, double* metric,
                            int nedges, int* edges);
/* result[i] = intersection of m1[i] and m2[i] for the n metrics (6 doubles each). 0 done; 1 NULL
 * array or n not positive; 4 a metric not finite or not positive definite. */
int zubilib_metricintersection(int n, const double* m1, const double* m2, double* result);
/* Not provided: always 1. */
int zubilib_readmesh(void);
int zubilib_writemesh(void);
int zubilib_readmetric(void);
int zubilib_writemetric(void);
int zubilib_readsolution(void);
int zubilib_writesolution(void);

/* ---- Options data file -------------------------------------------------------------------- */

/* What a keyword data file gives beyond an option string: periodic conditions between line or
 * surface references and the boundary-layer settings. Every array belongs to the record (released
 * by zub_freeOptions). A condition has 3 keys (first reference, second reference, type: 1
 * translation, 2 rotation) and 6 values (a translation: its vector in values 1-3; a rotation: a
 * point of the axis in 1-3 and the axis scaled to the angle in radians in 4-6). */
typedef struct ZubOptions {
  int reserved1[2];
  void* reserved1Arrays[2];
  int nlineCondMax, nlineCond; /* periodic lines: capacity and count */
  int* lineKeys;               /* 3 per condition */
  double* lineVectors;         /* 6 per condition */
  int reserved2[2];
  void* reserved2Arrays[2];
  int nsurfCondMax, nsurfCond; /* periodic surfaces: capacity and count */
  int* surfKeys;
  double* surfVectors;
  int reserved3;
  void* reserved3Arrays[2];
  int nblRefs;   /* surface references from which layers grow */
  int* blRefs;
  int nblSymRefs; /* symmetry references of the layers */
  int* blSymRefs;
  int nlayers;
  int nconstLayers;
  double initialSpacing;
  double growthRateAcceleration;
  double growthRate;
} ZubOptions;

/* Clears every count, pointer and setting; NULL is ignored. */
void zub_iniOptions(ZubOptions* o);
/* Releases the arrays the record holds (pointers set to NULL, counts kept); NULL is ignored. */
void zub_freeOptions(ZubOptions* o);
/* Parses the data file `path` into *out (cleared first; NULL: a record of its own, released after
 * the parse), printing its progress lines. Returns 1 when the file was read, 0 for a NULL path, a
 * file that cannot be opened, or a list count beyond what the file can hold (its size in bytes,
 * and at least 2^20 values; refused with the file's name and the line, before anything is
 * allocated, the record left empty), a word longer than 2055 characters or a condition line longer
 * than 2055 bytes (refused the same way, never read as two). Keywords are case-insensitive: "boundarylayer" ... "endboundarylayer"
 * (blreference(s) N list, blsymmetryreference(s) N list, numberoflayers n, numberofconstantlayers n,
 * initialspacing x, growthrate x, growthrateacceleration x), "periodicsurface(s)" and
 * "periodicline(s)" blocks of condition lines "ref1 ref2 1 tx ty tz" or "ref1 ref2 2 px py pz ax ay
 * az degrees" ended by "endperiodicline" or "endperiodicsurface". */
int zub_parsedata(const char* path, ZubOptions* out);
/* The blocks, for a file positioned after their keyword; `kind` 0 surfaces, 1 lines. */
void zub_parsePERIO(int verbose, FILE* f, int kind, ZubOptions* o);
void zub_parseBL(int verbose, FILE* f, ZubOptions* o);
/* One condition line into position *count + 1 of the keys and vectors (room `capacity`). */
void zub_readperiodicline(const char* line, int capacity, int* count, int* keys, double* vectors);
/* A counted list "N word word ...": words "a" and ranges "a:b" (b >= a), cut at N values; *list is
 * released and allocated again (released with free()). A word that adds nothing is left unread. A
 * count beyond what the file can hold is refused with a line: the list stays empty. */
void zub_readIntArray(FILE* f, int* declared, int* count, int** list);
/* Adds the integers of one word ("a" or "a:b") to the list, while *count < capacity. */
void zub_parseIntList(const char* word, int capacity, int* count, int* list);
/* One integer / real; 1 when read, else 0 with the file position left where it was. */
int zub_readInt(FILE* f, int* value);
int zub_readDouble(FILE* f, double* value);
/* Prints " label[count]   =  " (or " nbint count =  "), then the values. */
void zub_printIntList(const char* label, int count, const int* values);
/* Lower-cases the string in place; returns its length. */
int zub_convert2lower(char* s);

/* ---- In-process launch --------------------------------------------------------------------- */

/* The object the host holds. After a launch it describes the adapted mesh: capacities, counts and
 * views of the arrays, entity i (from 1) at position i (3 doubles per vertex in coord, 6 in
 * metric; 4 ints per triangle in bface and fsufa, per tetrahedron in intmat and esuel; one int
 * per entity in colpoi, lfasu and coltet). The views stay valid until the next launch on the
 * interface or its release. */
typedef struct VardoaInterface {
  int npmax, npoin, nfamax, nface, nemax, nelem;
  double* coord;
  double* metric;
  int* colpoi;
  int* bface;
  int* fsufa;
  int* lfasu;
  int* intmat;
  int* esuel;
  int* coltet;
  void* node; /* private */
} VardoaInterface;

/* A new interface, or NULL when it cannot be allocated. Released with vardoa_FreeInterface. */
VardoaInterface* vardoa_NewInterface(void);
/* Releases the interface and every record it holds; an interface not (or no longer) known is left
 * alone. Returns 0. */
int vardoa_FreeInterface(VardoaInterface* itf);
/* Runs one remeshing from `cmdline` (words separated by blanks, at most 128), keeping the `nitf`
 * surfaces `itf_refs` as interface surfaces; with `logfile` the standard streams go to that file
 * for the run, unless it is a file the run reads (VARDOA_ERROR_USAGE, the file untouched). Returns
 * VARDOA_NOT_RUN (unknown interface, no "-in"), VARDOA_SUCCESS, or a VARDOA_ERROR_* code: a word
 * that begins with a dash and that no option takes is refused (VARDOA_ERROR_USAGE) with "-in" or
 * without it. The interface stays freeable in every case. */
int vardoa_launch(const char* cmdline, int nitf, const int* itf_refs, const char* logfile,
                  VardoaInterface* itf);
/* The number of tetrahedra around vertex `point` of the adapted mesh, listed in `list` (room
 * `capacity`, `list2` as work room of the same size); negated when the lists are too small, 0 for
 * a NULL argument or a vertex without a germ. */
int vardoa_ball3(VardoaInterface* itf, int point, int capacity, int* list, int* list2);
/* The interface zone of the adapted mesh: `coltet` becomes 1 for every tetrahedron that shares a
 * vertex with a tetrahedron touching a triangle of the last interface surface of the launch, 0 for
 * all others (all 0 when the launch kept none); prints the zone's counts. Returns 1, or 0 for a
 * NULL or unknown interface. */
int vardoa_interface0(VardoaInterface* itf);
/* The command line of a subdomain: `cmdline` without the program name and without "-in", "-out",
 * "-sol", "-met", "-surf", "-p", "-c", "-cfac", "-cmax", "-hgrad" and their values, each word
 * followed by one blank. A new string that the caller releases with free(), NULL when memory runs
 * out. */
char* vardoa_reparsecmdline(const char* cmdline);
/* The values of "-hmax", "-hmin", "-p", "-c" and "-hgrad" of the words argv[0 .. argc-1] (argv[0]
 * being the program name). Returns 1, or 0 when the words hold no "-in" (the values are then
 * untouched). */
int vardoa_tarvoloptions(int argc, char** argv, double* hmax, double* hmin, double* p, double* c,
                         double* hgrad);
/* The text of a launch code (a static string). */
const char* vardoa_error(int code);
/* qsort comparison of two ints, descending. */
int cmp_mint(const void* a, const void* b);
/* Cuts a copy of `line` at runs of blanks into at most `count` words (words holds count + 1
 * pointers, the last set to NULL). The copy goes to *copy and is released with free() once the
 * words are no longer used. `found`, when not NULL, receives the number of words of the whole
 * line. Returns the number of words stored. */
int vardoa_cmdLine2Arguments(const char* line, int count, char** words, char** copy, int* found);

/* ---- Boundary layers of the layer library --------------------------------------------------- */

/* Runs one boundary-layer generation with the layer library from `cmdline`, whose words are read as
 * vardoa_launch reads its command line (the first word is the program name, at most 128 words):
 * "-in" names a tetrahedral mesh as vardo.a takes it ("-in x.mesh", "-in x.meshb" or "-in x"; the
 * binary x.meshb is read when it exists, else x.mesh), "-bl-surf-ids" the walls the layers grow
 * from, "-bl-sym-ids" the symmetry planes they slide on, "-bl-initial-spacing", "-bl-grow-factor",
 * "-bl-max-layer" ... the layers, "-bl-hybrid" prisms in the layers (else tetrahedra), "-bl-data" the
 * layer data file (else "DEFAULT.vrent" of the working folder, when there is one), "-hmax" ... the
 * size of the outer volume, which is adapted again with the walls kept. The mixed mesh of the layers
 * and the outer volume (prisms, pyramids, hexahedra, tetrahedra, triangles and quadrilaterals) is
 * written under "-out" (without it, the input name followed by ".o"), in text for an input named
 * x.mesh and in binary otherwise, unless "-out" ends in ".mesh" or ".meshb". Debug meshes are written
 * from "-v 3" on only. With `logfile` the standard streams go to that file for the run.
 * Returns VARDOA_NOT_RUN (no "-in"), VARDOA_SUCCESS (the mixed mesh written), VARDOA_ERROR_USAGE (a
 * command line of more than 128 words, an unknown option word, an option value refused, a reference
 * the mesh does not carry, a surface named wall and symmetry plane, or a log that is a file the run
 * reads), VARDOA_ERROR_IO (the input mesh missing, unreadable or not tetrahedral, a mesh without
 * tetrahedra among them, nothing written; the data file refused, or the mixed mesh not written),
 * VARDOA_ERROR_INTERNAL (the layer library refused the surface or failed in a layer or the merge:
 * its line names the step), or the code of a fatal end of the reading or of the adaptation. Runs of
 * one process are serialised with the launches and the handle operations. */
int vardoa_launchvrent(const char* cmdline, const char* logfile);

#ifdef __cplusplus
}
#endif

#endif /* VARDOA_H */
