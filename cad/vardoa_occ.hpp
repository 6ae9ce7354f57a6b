// The CAD layer: the entry points through which the program reads and questions a CAD model,
// built over OpenCASCADE. A context owns the models loaded into it; a model owns its bodies, their
// faces, edges and nodes and the geometry under them, numbered body after body in the order in
// which the layer lists them (the same from a file and from the same bytes). Handles stay valid
// until their context is closed.
//
// Models load from STEP (".step", ".stp"), IGES (".iges", ".igs") and OpenCASCADE BREP (".brep")
// files, or from the bytes of such a file (the import recognises the format from the bytes). Every
// entry point catches the kernel's exceptions and reports them as a status; loading and closing
// run under one lock, and the evaluations may run on several threads at once on one model (each
// thread keeps its own projectors per face and edge).
//
// A build without OpenCASCADE keeps the entry points: opening a context fails with NOCAD and every
// other query with NULLOBJ.
#pragma once
#include <cstddef>

struct egObject;
using ego = egObject*;

namespace eg {
// Object classes.
enum : int {
  CONTXT = 0,
  PCURVE = 10,
  CURVE = 11,
  SURFACE = 12,
  NODE = 20,
  EDGE = 21,
  LOOP = 22,
  FACE = 23,
  SHELL = 24,
  BODY = 25,
  MODEL = 26,
};
// Curve and pcurve types, then surface types.
enum : int { LINE = 1, CIRCLE = 2, ELLIPSE = 3, PARABOLA = 4, HYPERBOLA = 5, TRIMMED = 6, BEZIER = 7, BSPLINE = 8,
             OFFSET = 9 };
enum : int { PLANE = 1, SPHERICAL = 2, CYLINDRICAL = 3, REVOLUTION = 4, TOROIDAL = 5, CONICAL = 10, EXTRUSION = 11 };
// Topology types: edges, face senses, bodies.
enum : int { TWONODE = 1, ONENODE = 2, DEGENERATE = 5 };
enum : int { SFORWARD = 1, SREVERSE = -1 };
enum : int { WIREBODY = 1, FACEBODY = 2, SHEETBODY = 3, SOLIDBODY = 4 };
// Statuses: 0 success, negative a refusal.
enum : int {
  SUCCESS = 0,
  NOTFOUND = -1,    // nothing of that kind (no such file, no attribute)
  NULLOBJ = -2,     // a null handle or argument
  NOTOBJ = -3,      // a handle of the wrong class
  MALLOC = -4,      // memory ran out
  INDEXERR = -5,    // an index out of range
  NOTCNTX = -11,    // not a context
  NOTMODEL = -12,   // not a model
  READERR = -14,    // no reader accepts the file or the bytes
  NOTCONV = -15,    // an inverse evaluation did not converge
  RANGERR = -16,    // a parameter outside the geometry's range
  EXCEPTN = -18,    // the kernel raised an exception
  FLAGERR = -21,    // a spline flag the layer does not describe
  GEOMERR = -23,    // a geometry the layer does not describe
  DEGEN = -24,      // a degenerate point
  NOCAD = -30,      // the build carries no CAD kernel
  TOOLONG = -31,    // a reader ran past its time budget (a damaged or too complex file)
  INCONSIST = -32,  // the model's geometry disagrees with its topology (an edge off its face)
};
}  // namespace eg

// 1 when the layer is built over a CAD kernel, else 0.
int EG_hasKernel();
// The layer's version and the kernel's version text ("none" without a kernel).
int EG_revision(int* major, int* minor, const char** kernel);

int EG_open(ego* context);
// Closes the context and releases every model and handle it owns.
int EG_close(ego context);
// The most bytes a model file may have: its bytes travel with the mesh (ByteFlow), counted in 32
// bits.
inline constexpr long long kCadModelMostBytes = 2147483647LL - 8;
// Loads the model of a file; flags are ignored. The format follows the file's extension. The file
// is opened as every file a run reads: a missing file, a directory, a pipe, a device or a file
// longer than kCadModelMostBytes (or than the memory) is refused at once, before a byte is read
// (NOTFOUND, EG_loadProblem says why). The reader runs apart from the program: one that fails or crashes gives EXCEPTN, one that runs past
// its budget (3 s and 4 ms per kilobyte) is stopped: TOOLONG. A STEP file with a real that is not
// finite is refused (READERR). A model whose edges do not lie on their faces, or whose tolerances
// are out of scale with it, is refused (INCONSIST): EG_loadProblem names the face or the edge.
int EG_loadModel(ego context, int flags, const char* name, ego* model);
// Builds the model from the bytes of a model file, refused as the file would be.
int EG_importModel(ego context, std::size_t nbytes, const char* stream, ego* model);
// Sews the faces of the bodies objs[0..nobj-1] of one context, their edges and nodes that meet
// within the tolerance made one, into a new model of that context with one body: its faces are the
// bodies' faces in their order (their senses as the sewn shells need them), a closed shell made a
// solid turned outward (a SOLIDBODY when that is all the body is, else a SHEETBODY). toler 0 or less
// takes a millionth of the faces' span, or the largest tolerance of their edges and nodes when
// larger. `flag` is not read. NOTFOUND without faces; EXCEPTN when the sewing loses or adds a face;
// INCONSIST when the sewn model is (EG_loadProblem says why).
int EG_sewFaces(int nobj, const ego* objs, double toler, int flag, ego* result);
// The line that says why the context's last load or import was refused as INCONSIST, or why its
// file was refused as NOTFOUND ("" when it was not); it belongs to the context.
const char* EG_loadProblem(const ego context);

// The topology of an object: its geometry (faces: the surface, edges: the curve), class and type
// (faces: the sense, edges: TWONODE/ONENODE/DEGENERATE, bodies: the body kind), limits (faces: umin,
// umax, vmin, vmax; edges: tmin, tmax; nodes: the point) and children (models: the bodies, edges:
// their nodes, faces: their loops, the outer one first, loops: their edges in order with the sense
// of each along the loop in `senses`, a seam edge twice). Null arguments are skipped. The arrays belong to the object.
int EG_getTopology(const ego topo, ego* geom, int* oclass, int* mtype, double* limits, int* nchild, ego** children,
                   int** senses);
// The faces (class FACE), edges (EDGE) or nodes (NODE) of a body, in the body's order; `ref` must be
// null. *topos is allocated and released with EG_free.
int EG_getBodyTopos(const ego body, ego ref, int oclass, int* ntopo, ego** topos);
// Box of a model, body, face or edge: xmin, ymin, zmin, xmax, ymax, zmax.
int EG_getBoundingBox(const ego obj, double* box);
// Area of a face, or of every face of a body or model.
int EG_getArea(const ego obj, double* area);
// Why the kernel's checker finds a face no domain of its surface, as a line: its loops cross one
// another (overlapping holes), or one lies inside a hole or outside the outer loop (nested holes);
// "" when it finds none, for a null handle or another class. The line is a constant text.
const char* EG_faceProblem(const ego face);
// Point and first and second derivatives: surfaces and faces 18 reals (S, Su, Sv, Suu, Suv, Svv),
// curves and edges 9 (C, C', C''), pcurves 6, nodes the point.
int EG_evaluate(const ego obj, const double* param, double* result);
// Closest point of a face (within its parameter box), edge (within its range) or geometry: the
// parameters and the point.
int EG_invEvaluate(const ego obj, const double* xyz, double* param, double* result);
// The same by a local search from the parameters in `param`; NOTCONV when it finds nothing.
int EG_invEvaluateGuess(const ego obj, const double* xyz, double* param, double* result);
// Arc length of an edge or curve between two parameters.
int EG_arcLength(const ego obj, double t1, double t2, double* length);
// Curvature: faces and surfaces 8 reals (k1, its unit direction, k2, its unit direction), edges and
// curves 4 (curvature, unit tangent), pcurves 3. DEGEN where it is not defined.
int EG_curvature(const ego obj, const double* param, double* result);
// Parameters (and points, when xyzs is not null) of an edge at the relative arc lengths rel[0..n-1].
int EG_relPosTs(const ego edge, int n, const double* rel, double* ts, double* xyzs);
// (u,v) on a face of the edge point at t; `sense` picks the side of a seam edge (+1 forward).
int EG_getEdgeUV(const ego face, const ego edge, int sense, double t, double* uv);
// Attributes: the layer keeps none of the files' attributes, so every name is NOTFOUND.
int EG_attributeRet(const ego obj, const char* name, int* atype, int* len, const int** ints, const double** reals,
                    const char** str);
// The description of a geometry: class, type, reference geometry (the basis of a trimmed curve or the
// profile of a surface of revolution, else null), integer header and real data (allocated with
// malloc: release them with EG_free or free). A geometry the layer cannot describe gives GEOMERR.
int EG_getGeometry(const ego geom, int* oclass, int* mtype, ego* ref, int** ivec, double** rvec);
void EG_free(void* pointer);
