// Meshing a CAD model into a conforming surface mesh ("-cad" without "-in"). Edges first, faces
// second: every CAD node becomes one vertex, every CAD edge is cut once in its curvature metric
// intersected with its faces' metrics, every CAD face is meshed by its own task on the thread pool
// in its (u,v) plane from the points of its edges, filled with the points of its tessellation and
// lifted onto the face, and the face meshes are glued into one mesh: two faces that share an edge
// share its vertices and line edges. The surface mesh is written under the output name followed
// by ".meshb", its metric followed by ".solb".
//
// The face tasks share no writable state: each works in a mesh record of its own and calls the
// CAD layer, whose evaluators are kept per thread.
#pragma once
#include <cstdint>

#include "cad/vardoa_cadhash.hpp"
#include "cad/vardoa_cadtes.hpp"
#include "cad/vardoa_occ.hpp"

struct msh;
struct Parser;

// The lines of one kind (its text without its numbers) the kernel prints at most while it meshes
// one face.
inline constexpr int kFaceLinesOfAKind = 20;
// The gradation of a face mesh's metric along its edges.
inline constexpr double kFaceGradation = 1.2;
// The largest part of a curvature radius one mesh edge may span on a curved face.
inline constexpr double kCurvatureSpan = 0.5;
// The chord tolerance at which the chord rule of the curvature metric gives that size: a chord of
// length h on a circle of radius R stays within e R of the arc when h^2 = 4 e (2 - e) R^2, and
// 4 e (2 - e) = 0.5^2 for e = 1 - sqrt(1 - 0.5^2 / 4).
inline constexpr double kCurvatureEps = 0.031754163448145745;
// The most vertices one face may ask for (its own part of the vertex estimate). A face is one task,
// meshed on one thread in a record of its own, at about 2,000 to 4,000 vertices a second (a
// cylinder of radius 0.5 at -hmax 0.1: 31,000 vertices in 7 s at -geotol 1e-3, 95,000 in 47 s at
// 3e-4, its round face asking for 26,000 and 86,000), the time growing faster than the count; past
// this count one face would take minutes, so the run is refused before any work.
inline constexpr double kFaceVertexBound = 1.0e5;
// The part of the curvature bound the mesher keeps where it reads the face itself, for the
// difference of a measure at a few points of an edge.
inline constexpr double kBoundMargin = 0.97;

// The normal curvature along direction d (any length; its part in the tangent plane counts) of a
// face point whose curvature record is c (k1, its unit direction, k2, its unit direction), as a
// magnitude; 0 where d has no tangent part or the record is not finite.
double vardoa_cadNormalCurvature(const double* c, const double* d);

// One CAD edge's discretisation: points with their parameter t and metric, the sample list, the
// final list along the edge (first end to last end) and a work list.
struct CadEdgeMesh {
  int npmax = 0;   // capacity of the point arrays
  int nstore = 0;  // points stored
  int nlmax = 0;   // capacity of the index lists
  int nsamp = 0;   // entries of the sample list
  int np = 0;      // entries of the final list
  double* xyz = nullptr;
  double* t = nullptr;
  double* met = nullptr;  // 6 per point
  int* samp = nullptr;    // after the discretisation: the vertex of the model's mesh at each position
  int* ifin = nullptr;
  int* iwork = nullptr;
};

// Capacities n and zero counts, the six arrays allocated; the realloc keeps the contents; the
// free releases the arrays; the nullify clears counts and pointers. A null record: nothing.
void vardoa_allocCadEdgeMesh(CadEdgeMesh* rec, int n);
void vardoa_reallocCadEdgeMesh(CadEdgeMesh* rec, int n);
void vardoa_freeCadEdgeMesh(CadEdgeMesh* rec);
void vardoa_nullifyCadEdgeMesh(CadEdgeMesh* rec);

// Discretises `edge` (k the degree, aniso the anisotropy switch, edgetable the edges with their
// faces linked, rmax, hmin, hmax the sizes, eps the chord tolerance): 511 uniform samples, the curve
// metric intersected with the metric of every face of the edge, sizes bounded, then the walk at
// unit metric length. Afterwards the arrays hold exactly the np final points in order.
void vardoa_adapCadEdgeMesh(int k, int fullpk, int aniso, ego edge, const CadHashTable* edgetable, CadEdgeMesh* rec,
                            double rmax, double hmin, double hmax, double eps);

// The output of one face task: its compact mesh record (its points in space, colpoi the vertex
// of the model's mesh of each boundary point) and its high-order array (none at degree 1).
struct CadFaceSlot {
  msh* mesh = nullptr;
  int* ho = nullptr;
};

// One face's task record.
struct CadFaceTask {
  int ref = 0;     // surface reference ("SurfId" when the face has one, else the face number)
  int iface = 0;   // face number from 0
  ego face = nullptr;
  CadFaceSlot* slot = nullptr;
  CadTess* tess = nullptr;
  int debug = 0;
  int failed = 0;  // 1: the face could not be meshed, 2: its geometry could not be tessellated,
                   // 3: its mesh outgrew every capacity tried (a memory failure)
  const char* cause = nullptr;  // what stopped the face, for the run's closing lines
  double uvbox[4] = {0, 0, 0, 0};
  int orient = 1;  // +1 forward face, -1 reversed
};

// The vertices a mesh of the model asks for at the sizes of the run, counted before any of the work
// they cost: each face's area at its density (the inverse product of the two sizes its principal
// curvatures allow under the chord rule of eps and the curvature bound, within [hmin, the face's
// largest size: a tenth of its extent, at most hmax]), sampled on a grid of its parameter box and
// weighted by the area element; each edge's length over its size (its own curvature's chord rule,
// and the size every face of the edge allows along it, edgetable linking the edges to their faces);
// and the rows through which a boundary cut finer than its face grades into the face. An ideal
// mesh: the count errs low, so that what it refuses cannot fit.
double vardoa_cadVertexEstimate(int nface, ego* faces, int nedge, ego* edges, const CadHashTable* edgetable,
                                double eps, double hmin, double hmax);
// The part of one face in that count (its area at its density), which sizes the face's mesh room.
double vardoa_cadFaceVertexEstimate(ego face, double eps, double hmin, double hmax);

// The colour escape that starts (on) or ends (off) an error line, empty when standard output is
// not a terminal (a log written to a file stays plain text).
const char* vardoa_cadColour(bool on);

// Intersects metric met (6 entries) with the curvature bound of a face at a point of derivatives ev
// (EG_evaluate's 18 reals) and curvatures curv (EG_curvature's layout: k1, its direction, k2, its
// direction): along every direction, at most half the radius of the face's normal curvature in that
// direction (the chord rule of the curvature metric, anisotropic; a flat direction takes hmax),
// never below hmin when positive. A coarse size would otherwise fold the lifted mesh over the face;
// and at an apex, where one curvature grows without bound, only the direction across the apex's
// generatrices is bounded, so the mesh ends there in a fan of a few triangles instead of a grading
// without end. False, met unchanged, where the derivatives degenerate or the metrics cannot be
// intersected.
bool vardoa_cadCurvatureCap(double* met, const double* ev, const double* curv, double hmin, double hmax);

// What makes the lifted face mesh of a task (points on the face, their (u,v) in bconr) no mesh of
// its face, else null: an edge on more than two triangles, a triangle whose normal is against the
// face's (du x dv) at the point of the face nearest its centre, or an area that departs from `area`
// (> 0: the face's own) by more than tol times it, beside what the rings round an apex (a point
// without normal where the face curves without bound) may lose (the fan wholly, the three rings
// next to it within 49 tol of their area).
const char* vardoa_cadFaceFault(const CadFaceTask* task, const msh* mesh, double area, double tol);

// What every task reads.
struct CadMeshShared {
  const Parser* opt = nullptr;
  ego context = nullptr;
  int nnode = 0;
  ego* nodes = nullptr;
  int nedge = 0;
  ego* edges = nullptr;
  const int* edgebody = nullptr;  // 2 per edge: body from 0, edge within the body from 1
  int nface = 0;
  const CadEdgeMesh* edgemeshes = nullptr;
  const msh* mesh = nullptr;
  const CadHashTable* edgetable = nullptr;
  const CadHashTable* nodetable = nullptr;
  const int* linestart = nullptr;
  const int* ledge = nullptr;
  const int* ledg1 = nullptr;
  const int* ledg2 = nullptr;
  int nledge = 0;
  double eps = 0, deviation = 0;
  int k = 1, fullpk = 0, nho = 0;
  double rmax = -1, hmax = 1e30, hmin = 1e-15;
};

// Loads the "-cad" model and meshes it into `mesh` (sized from the options alone): 0 for a null
// argument, else 1. A missing name, a build that opens no CAD context (no CAD kernel), a model that
// cannot be loaded, that holds no face, or whose faces cannot be tessellated, ends the run with code 14; "-egads" only reports
// the model and its bodies. The faces of two or more bodies outside solids are sewn into one body
// first (the edges they share cut once); a mesh whose estimate (vardoa_cadVertexEstimate) the
// memory cannot hold, or with a face whose own estimate passes kFaceVertexBound, is refused at once
// with code 5. A face that cannot be meshed (its mesh folded over the face, or a
// stop of the surface mesher inside it) is reported, its face named with the cause, and the run
// ends with code 13 without writing the mesh or its metric (a face whose mesh outgrows every room
// tried, or a final mesh without room for every face: code 5, nothing written); an output that
// cannot be written ends it with code 14. The mesh goes under the output name with its ".meshb" or
// ".mesh" ending kept (else ".meshb" added), its metric beside it (".solb" or ".sol");
// "body-edge.meshb" and "body-edge.solb" stay only beside a written mesh.
int32_t cad_meshmodel(Parser* parser, msh* mesh);

// The meshing of the gathered model (called by cad_meshmodel). nfailed: the faces that could not be
// meshed, or minus the faces whose geometry could not be tessellated (a damaged model: nothing is
// glued nor written, and cad_meshmodel ends the run with code 14 naming the file). The mesh and its
// metric are written only when every face was meshed and glued; false when they were to be written
// and could not be.
bool vardoa_CadFaceMesh(Parser* parser, ego context, int nnode, ego* nodes, int nedge, ego* edges,
                        const int* edgebody, CadEdgeMesh* edgemeshes, int nface, ego* faces, ego* bodies, msh* mesh,
                        CadFaceSlot* slots, int& nfailed);

// The face tasks begin..end (from 1).
void vardoa_GenCadFaceMeshThread(int begin, int end, int thread, CadMeshShared* shared, CadFaceTask* tasks);

// Meshes one face into its slot: 0 when the face has no boundary point, else 1 (a failure is
// recorded in task->failed and task->cause). The face mesh's room follows the face's area over the
// square of its size (the size the curvature allows where smaller); a mesh that fills half of it,
// a stage that stopped for lack of room, or a memory stop inside the kernel, makes it again in
// twice the room, up to six tries, none past eight times the final mesh's room; a room the memory
// cannot give ends the tries at once (task->failed 3).
int32_t vardoa_GenCadFaceMesh(CadMeshShared* shared, CadFaceTask* task);

// Swaps the face mesh of the task (points (u, v, 0)) in its (u,v) metric, lifts it onto the face
// (coordinates, (u,v) in bconr entries 1-2, the unit normal in entries 3-5, derivatives
// extrapolated from nearby parameters where the normal vanishes), gives it its metric in space
// (usrmet1: the face's curvature metric, the metric of its line edges at the ends of those shorter
// than half a unit, graded at 1.2) and swaps it again in that metric.
void vardoa_swapSurfMesh(CadMeshShared* shared, CadFaceTask* task);

// Closes every pole of a lifted face mesh (mesh: the task's, its points colpoi-numbered in the
// model's mesh, its segments in its edge table with their CAD edge as reference, neighbours in
// fsufa): a triangle with an edge between two points of one model vertex on a segment of a
// degenerate CAD edge of `shared` is dropped, its second end's triangles and segments pass to its
// first end, its two other neighbours face each other, and the mesh is compacted (the second end
// goes). The number of poles closed; 0 for a null argument, -1 when a segment it moves or drops is
// not in the edge table (the table at odds with the mesh). No memory for a moved segment's record
// ends the run with the memory code.
int vardoa_cadClosePoles(const CadMeshShared* shared, msh* mesh);

// The curvature metric of every vertex of `mesh` on `face` into metout (6 per vertex): (u,v) from
// the first two bconr entries of its boundary point; sizes hmax when 0 < hmax < 1e30, else the
// largest extent o of the face's box, and at least hmin when positive, else o/1e6; the degree-2
// expansion when `full` is set and kind is 2, else the principal curvatures. A vertex that cannot be
// evaluated, has no curvature or is refused a metric prints its line and gets the isotropic metric
// of the largest size. 0 for a null face or mesh, else 1. The fifth and eighth arguments are not read.
int cad_setgeommet(int full, int kind, int aniso, ego face, int unused, msh* mesh, double eps, double unused2,
                   double hmin, double hmax, double rmax, double* metout);

// Adds the tessellation's points that pass the metric-distance filter (no accepted point within
// 0.71) to the face mesh `mesh` in the parameter plane and inserts them: 0, or 1 for a missing record.
// The tessellation's graded points (placed for a boundary finer than the face) are left out: they
// went in with the boundary (vardoa_CadTessSeed).
int vardoa_CadTessUVFilter(int k, int aniso, msh* mesh, CadTess* tess, double eps, double hmin, double hmax,
                           double rmax);

// Appends to the face mesh `mesh` (its boundary points in the parameter plane, no triangle yet) the
// tessellation's graded points that pass the metric-distance filter, as surface points for the
// generation of the parameter plane to mesh with the boundary: their count (0 for a missing record).
int vardoa_CadTessSeed(int aniso, msh* mesh, const CadTess* tess, double eps, double hmin, double hmax, double rmax);

// The output name derived from a CAD file name: cut at the first of ".iges", ".igs", ".step", ".stp",
// ".brep", ".egads", ".lite" that ends it, else the whole name.
char* vardoa_cadOutputName(const char* cadname);

// The face task's steps one by one (the task carries them inline).
// The edge's type, parameter range and nodes (nodes may be null), and its nodes' points (3 each
// into nodexyz, at most 2): 0, or the library's status after its line.
int cad_getedgenodes(ego edge, int& type, int& nnode, double* range, ego** nodes, double* nodexyz);
// The loop's edges that contribute to a face's boundary (numbers from 0 into a new list of n
// entries, std::free): a pole, an edge of two nodes or one of positive arc length. Their count.
int vardoa_getValidEdgesInLoop(int n, const ego* edges, int** list);
// The parameters of an edge's nlinp line positions into t: its record's (types 1 and 2); nlinp
// below 1 warns and gives the range's two ends. 0 after ".  BIG ERROR " (a two-node edge whose
// line and record disagree) or "degenerate edge" (any other type), else 1. Arguments 2 and 3 are
// not read.
int cad_getuedge(const double* range, int unused1, int unused2, int type, const CadEdgeMesh* rec, int nlinp,
                 double* t);
// The (u,v) on `face` of n parameters of `edge` under `sense`: 1.
int cad_getuvedge(ego edge, ego face, int sense, int n, const double* t, double* uv);
// Reverses the three lists when the parameters run against the sense (rising with sense -1,
// falling with +1): 1 when reversed, else 0.
int cad_reorderline(int n, int* vertices, double* t, double* uv, int sense);
// The end parameters of two end points: for a two-node edge each point takes the parameter of its
// nearer end (the pair of smallest distance decides); for a one-node edge the pair follows tdir
// (t1 the range start when (end - start)(tdir[1] - tdir[0]) >= 0). 0 after "degenerate edge" for
// other types, else 1.
int cad_getuendnodes(const double* range, ego edge, int type, const double* xyz1, double& t1, const double* xyz2,
                     double& t2, const double* tdir);
// uv becomes the (u,v) of xyz on `face` found from uv as a guess: the library's status. The first
// three arguments are not read.
int vardoa_checkuuvxyz(int unused, ego edge, double t, ego face, double* uv, const double* xyz);
// The degree-k curvature metric (3-D) of every point of `mesh`, its first two coordinates its
// (u,v) on `face`, into usrmet1; a point without curvature or metric keeps its own. The point
// count, or 0 for a null face or mesh.
int vardoa_setMetric(ego face, int k, int aniso, msh* mesh, double eps, double hmin, double hmax, double rmax);
