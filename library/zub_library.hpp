// The library edition's entries that take the program's records: the array form of the reader,
// the steps of the handle functions, the run on a mesh in memory and the preprocessing driver.
#pragma once
#include <cstdint>

#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"

struct ZubHandle;
struct BackMsh;
struct VardoaInterface;

// The reader's steps on arrays (1-based vertex numbers): `mesh` sized and allocated by the caller;
// `nsurf` surfaces `surfs` kept from adaptation; coordinates 3 doubles per vertex; triangles and
// tetrahedra 4 ints per row (3 of a triangle used); edges 3 ints per row (2 vertices, reference).
// The vertices are renumbered unless the options have `noSort`. Faults end the run with the
// reader's codes (5 capacities, 7 triangle references, 8 topology, 11 metric file, 14 dimension or
// no vertex). A mesh with tetrahedra is written to "subdom.meshb" once linked. Nothing for a null
// record.
void vardoa_MeshFromArray(Parser* opt, msh* mesh, int nsurf, const int* surfs, int dim, int nvertices,
                          int ntriangles, int ntetrahedra, int nedges, int ncorners, int nrequired,
                          const double* coord, const int* vertexRefs, const int* triangles, const int* triangleRefs,
                          const int* tetrahedra, const int* tetrahedronRefs, const int* edges, const int* corners,
                          const int* required);

// The body of zubi_setdatastructure: 0 built, 1 a fault of the input (said on the error stream).
int zub_setdatastructure(ZubHandle& h);
// The quality summary of the mesh; 4 when a live tetrahedron has a volume that is not positive.
int zub_quality(msh& m);

// The serial run on a mesh already in memory: background surface, localisation, numerical
// driver ("tmp" and "tmp.o" when the options have no names); the result stays in `mesh`, nothing
// is written. `opt` is released here.
void vardoa_runarray(msh* mesh, Parser opt);

// The boundary-layer run against the layer library: the layer data file ("-bl-data", else
// "DEFAULT.vrent") merged with the "-bl-..." options, the mesh read with its boundary vertices first,
// the layers grown with every wall vertex placed by the cavity operator, the outer volume
// re-adapted with the walls kept, the layers merged into prisms, pyramids, hexahedra and
// tetrahedra and the mixed mesh written under "-out", the layer history printed. `opt` is released
// here. 0 after the written mesh (and without "-in": nothing done); 1 after a library error or an
// entry of the library this build lacks (its line printed); 14 for a data file refused, a mesh
// that is not tetrahedral or a mesh that cannot be written; the code of a fatal error of the
// readers or the adaptation. The debug meshes of the stages are written from verbosity 3 on. Runs
// of one process never overlap; every way out cleans the library's records. Programs outside the
// tree reach the run through vardoa_launchvrent (include/vardoa.h), from an option string.
int vardoa_runvrent(Parser opt);

// The in-process launch's records of an interface (its node of the process-wide list), or null.
struct VardoaNode;
VardoaNode* codeFromInterface(VardoaInterface* itf);
// Fills the interface from the mesh record: with `germs`, the point germs rebuilt first.
void vardoa_finalize(VardoaInterface* itf, msh* mesh, bool germs = true);
// Marks with coltet = 1 the tetrahedra within two rings of the vertices of the boundary triangles
// whose reference is above `reference` (coltet 0 elsewhere). Returns 1, 0 for a null record.
int vardoa_interface(msh* mesh, int reference);

// The preprocessing driver: with a back mesh ("-back") its metric preprocessed and normalised to
// "-c" (else "-cmax"), then the front mesh ("-in") read and its boundary localised on the back
// surface ("dist.meshb", "dist.solb"). Returns 1 (nothing is done for a null record).
int zub_main(Parser* opt);
// The metric preprocessing of one mesh: with "-set-ref-line" the ridge edges numbered into line
// references, with "-bl-prepro" the layer domains, with "-sol" the metric usrmet1 intersected with
// that of the record's solution fields, with "-hgrad" above 1.0 usrmet1 graded (law 1). Returns 1;
// 0 for a null argument, when the ridge edges do not fit the work rows or when the record carries
// no solution for "-sol", after a line naming it.
int zub_preprocessing(Parser* opt, msh* mesh, int* changed);
// Full compaction of the record. 1; 0 for null.
int zub_compressmesh(msh* mesh);
// Mesh generation inside the boundary mesh held by the record (a planar domain: its boundary
// points and the typed edges of its edge table) by the frontal generator: the triangles become the
// record's. `status` and `memflag` (either may be null) receive the generator's status (0 done, 1
// points not inserted, 2 boundary edges not forced, 3 not enough memory) and its memory flag.
// 1 when the mesh was generated; 0 for null or when the generator did not finish.
int zub_gensurfacemesh(msh* mesh, int* status, int* memflag);
// One adaptation pass on a mesh read and localised on its background surface `bak`: kernel
// options from the defaults and `opt`, the input written as "imet.solb" and "imet.meshb" (from
// verbosity 3 on), the
// quality summary, the squared height target (when not positive) from the metric's statistics,
// the surface and volume remeshed to unit length in one call and the volume optimised. The adapted
// mesh stays in the record. 1; 0 when a record is null.
int zub_adap(Parser* opt, msh* mesh, BackMsh* bak);
// Scales `met` (6 per vertex) to the metric density `target`. 1; 0 for a null argument or a target
// that is not positive.
int zub_normalizedensisty(msh* mesh, double target, double* met);
// Localises the boundary points of `front` on `back`: the line points on the back's lines of their
// own line reference (statistics printed), then every boundary point on the back surface: `seeds`
// (per front vertex) the back triangle, front.dispw the distance; writes "dist.meshb" and
// "dist.solb". 1; 0 when a pointer is null.
int zub_localize(msh* front, msh* back, const void* third, int* seeds, int* ierr);
// Builds a point octree over the boundary points of the record (not kept). Returns 1.
int zub_localizebdry(const void* unused, msh* mesh);
