// Reading stage of a run: the input mesh file into the mesh record (counts, vertices renumbered
// along the Hilbert curve, tetrahedra, boundary triangles, edges, required vertices, corners),
// its linking and checks, its features (normals, ridges, lines, corners, boundary-point types),
// then every field the numerical driver needs (metric, solutions, kernel options, background
// volume, direction field, CAD model, inserted points). Also the output step of a run.
//
// Every failure ends the run through the return point with its code: 5 capacities, 7 invalid
// surface references, 8 topology, 11 metric or direction file, 13 a plain stop after an error,
// 14 missing or invalid files, 15 wrong usage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/am_chrono.hpp"
#include "support/cols.hpp"

struct Parser;
struct msh;
struct HashTable;
struct RefOptions;

// Reads and checks the input named by opt->in into `mesh` (sized and allocated before), then its
// fields and the kernel option arrays. `frozenSurfs` lists `frozenCount` surface references kept
// from adaptation. Nothing for null arguments or without an input and a CAD name; without an
// input the CAD road is not part of this build (code 13).
// The input mesh as the size probe of the memory sizing opened it, kept open for the reading so
// that the file is read and indexed once. Its timer holds the probe's time, which the reading
// counts in its "Time for IOs". The handle is closed with the record unless the reading took it.
struct ProbedMesh {
  int64_t h = 0;     // the open file, 0 when none is kept
  std::string name;  // the name it was opened under
  int version = 0, dim = 0;
  ChronoRecord timer;
  ProbedMesh() { initTime(&timer); }
  ProbedMesh(const ProbedMesh&) = delete;
  ProbedMesh& operator=(const ProbedMesh&) = delete;
  ~ProbedMesh();
};

// Opens `path` for reading into `probed` (closing any file it held) and times the opening;
// false when the file does not open. The counts of the sizing are read from the open handle.
bool vardoa_probeMesh(const std::string& path, ProbedMesh& probed);

// The largest surface or line reference a mesh of `carriers` triangles and edges may carry: the
// tables by reference run from 1 to the largest one, so a larger reference is refused before they
// are sized by it (a million at least, else four times the carriers).
int64_t vardoa_largestReferenceTaken(int64_t carriers);

// `threads`: those of the reading's vertex order and link check (the result is the same).
void vardoa_ReadMesh(Parser* opt, msh* mesh, int32_t frozenCount, const int32_t* frozenSurfs,
                     ProbedMesh* probed = nullptr, int threads = 1);

// Where the reading takes the input's entities from: the open mesh file, or a caller's arrays
// (`file` 0). Rows come in order after begin(): a tetrahedron as 4 file vertex numbers and its
// reference, an edge as 2 and its reference, a required vertex or a corner as 1. What only a file
// carries (hybrid elements, cubic triangles, quadrilaterals, boundary-first order) is read from
// `file` when there is one. The box of the vertices is left in `box`.
struct MeshSource {
  enum Kind { Tetrahedra, Edges, RequiredVertices, Corners };
  int64_t file = 0;
  std::string name;  // the input's name in messages
  int dim = 3;
  int64_t vertices = 0, tetrahedra = 0, triangles = 0, edges = 0, required = 0, corners = 0;
  double box[6] = {0, 0, 0, 0, 0, 0};
  int threads = 1;  // the threads of the vertex order and of the link check
  virtual ~MeshSource() = default;
  // Every vertex: `dim` coordinates at a stride of 3 doubles, and its reference.
  virtual bool readVertices(double* coord, int32_t* refs) = 0;
  virtual bool begin(Kind kind) = 0;
  virtual bool row(Kind kind, int64_t* values) = 0;
  // The triangles with the reader's checks (vardoa_readtri or vardoa_readtrirows).
  virtual void readTriangles(Parser* opt, msh* mesh, HashTable* table) = 0;
};

// The steps of the reading from the dimension to the corners, on the entities of `src`: counts,
// vertices and their order, tetrahedra, domains and orientation, triangles, boundary points,
// edges, per-surface flags, linking and features, required vertices and corners.
void vardoa_readsource(Parser* opt, msh* mesh, MeshSource& src, int32_t frozenCount, const int32_t* frozenSurfs);

// ---- steps of the reading, callable on their own ----------------------------------------------

// The direction field of "-dirfun" 1 to 3 at a point (x, y): two 3-vectors into d (6 doubles);
// another value leaves d as it is.
void direction_of(int fun, double x, double y, double* d);

// The reference lists of the options (domains, surfaces, lines, boundary layers, surface metric).
RefOptions ref_options(const Parser& o);

// Output name of a run from the settled input name (with its ending) and the given output name
// (null: the input without its ending followed by ".o"), taken whole: a name that ends in ".meshb"
// or ".mesh" stands as it is, any other gets the input's ending (".meshb" without one), so that a
// ".mesh" inside a name ("-out p.meshb/q": the file q of a folder p.meshb) is never taken for its
// ending. A name longer than `room` is cut (the callers give 4096 bytes).
void vardoa_outputname(const char* in, const char* out, char* result, int room);
// Whether the run made its output name from the input's (no "-out": the input name followed by
// ".o"): the files written under it are then the run's own, never written through a link.
bool vardoa_outputmade(const Parser& o);

// The surface check of "-check-surf" on the triangles held in the record (references still in the
// fourth slot of bface): merges, duplicates and slivers, with the INFO line of every pass.
void vardoa_CheckSurf0(Parser* opt, msh* mesh);

// The reading stage's field steps (after the file is closed). `arrays`: a mesh the caller gave in
// arrays, which takes no solution, direction field or inserted points. `threads`: those of the
// metric file's reading (see gmfreadmetname2_).
void vardoa_readfields(Parser* opt, msh* mesh, const double box[6], ChronoRecord* timer, bool arrays = false,
                       int threads = 1);

// The feature steps of a linked mesh: surface topology, then with `ridges` the vertex normals and
// (with "-rdg-tol" on) the ridges, the line edges and their topology, the corners, the surface edges
// and the boundary-point types. Messages name entities through `file` when given. Without
// `ridges` the "not active" lines need a verbosity above 2.
struct FileNumbering;
void vardoa_meshfeatures(const Parser& o, msh& m, bool ridges, const FileNumbering* file);

// The output step of a run: with an output name, the metric, then the mesh (ridges as Edges,
// Corners, RequiredVertices); with an interpolation name, the interpolated solution. The
// interpolated solution's name is made from the solution's, and with `made` the output's from the
// input's (vardoa_outputmade): such files are the run's own (support/vardoa_ownfiles.hpp), a link
// or a file the run reads under their names refused with an ERROR line and the run ended with
// the file code.
void vardoa_iopost(const char* out, const char* itp, msh* mesh, bool made = false);
// The files of vardoa_iopost that are the run's own and whose names are known before the run: with
// `made` the output mesh `out` and its metric (the mixed mesh alone beside a hybrid part, whose
// tetrahedral part vardoa_ownfiles names), and the interpolated solution of an "-itp" name that
// carries its ending ("f.sol": "f.itp.sol").
std::vector<std::string> vardoa_iopostownfiles(const char* out, const char* itp, const msh& mesh, bool made);
