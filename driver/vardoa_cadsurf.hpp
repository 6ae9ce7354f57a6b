// Operations on surface meshes that lie on a CAD model, beside the CAD-model mesher: compaction,
// planar generation and adaptation of a whole mesh record, the metric of a face tessellation, and
// the geometric error of curved face meshes against their CAD faces.
#pragma once
#include <cstdint>

#include "cad/vardoa_caddiff.hpp"
#include "cad/vardoa_cadtes.hpp"
#include "cad/vardoa_occ.hpp"
#include "highorder/qwk_pol.hpp"

struct msh;
struct Parser;
struct CadFaceSlot;

// Compacts the mesh record with its arrays (the global edge table renumbered with it): 1.
int vardoa_compressMesh(msh* mesh);

// Meshes, in dimension 2, the domain bounded by the boundary points and segments of `mesh` (its
// global edge table) with the frontal generator: ierr 1 when the generator fails or leaves the
// mesh without points or triangles, else 0. 0 for a null mesh, else 1. The third argument is not read.
int vardoa_genSurfMesh(msh* mesh, int& ierr, int unused);

// One adaptation of a surface mesh to its metric usrmet1: line adaptation off, the mesh as its own
// background, the quality measured, the surface stage of the unit-length remeshing, a compaction.
// 0 when either record is null, 2 when the remeshing stopped (a stop for lack of
// room also marks the mesh incomplete), else 1. The second argument is not read.
int vardoa_adapSurfMesh(const Parser* options, int unused, msh* mesh);

// The boundary lines of a surface mesh remeshed to the isotropic metric h (one value per vertex,
// the metric's diagonal: 1/size^2) by the frontal line remeshing, the mesh itself as background;
// the surfaces are not adapted. 0 for a null argument, else 1.
int vardoa_adapEdgeMesh(msh* mesh, const double* h);

// The degree-k (2 to 4) curved form of a whole surface mesh on its CAD model, written as
// "<name>.curved.meshb" (name without its ".mesh" or ".meshb" ending): the nodes of the line edges
// of the mesh's edge table (cut at the corners) on the cubic curves of their CAD edges, those of
// the other edges and of the triangles' insides placed straight and projected onto the CAD face of
// their triangle (its reference). The new points are appended to the mesh's arrays. hotri receives
// (k+1)(k+2)/2 - 3 node numbers per triangle, hoedge k - 1 per line edge (room for as many line
// edges as boundary points). 1 when the file is written; 0 for a null argument, a degree outside 2
// to 4, too little room for the new points or a file that cannot be written (each with its line).
int vardoa_meshtoho(int k, msh* mesh, int* hotri, int* hoedge, const char* name);

// The (u,v) metric of every vertex of a face tessellation into its uvmet list: the 3-D curvature
// metric (degree k expansion when `full` is set, else the principal curvatures) restricted to the
// parameter plane; sizes hmax when below 1e30 (else the largest extent e of the face's box) and
// hmin when positive (else e/1e5). A vertex that cannot be evaluated or is refused a metric gets
// diag(1/du^2, 1/dv^2) of the tessellation's box. 1, or 0 for a null face or record. The sixth
// argument is not read.
int vardoa_GetTessPkMet(int k, int full, ego face, int aniso, CadTess* tess, int unused, double eps, double hmin,
                        double hmax, double rmax);

// The error of one degree-k triangle on `face` at ns samples: nodes holds 3 doubles per node of
// the triangle's (k+1)(k+2)/2 nodes, the first two its (u,v); refnodes their barycentric reference
// coordinates (3 per node); samples ns reference points (xi, eta). err[s] = the distance between
// the triangle's polynomial image of sample s and the face at the same (u,v); dmax the largest
// distance, emax the largest distance times the larger absolute principal curvature there.
void vardoa_SurfPkTriError(ego face, int k, const double* refnodes, const double* nodes, int ns,
                           const double* samples, double* err, double& dmax, double& emax);

// The geometric error of the degree-k face meshes of `slots` (slot i on faces[i]) against their
// faces: the nodes' (u,v) are the first two bconr entries of their boundary points; every triangle
// is sampled at the nodes of the degree-d reference triangle, d = max(5, min(4k, 10)) (21, 45 or
// 66 samples). Prints the report and writes "haussdorf.sol" (one line of sample values per
// triangle). Returns the result of closing the file (0 when written, non-zero else); the largest
// distance goes to dmax when given.
int vardoa_SurfError(int k, const ego* faces, int nface, const CadFaceSlot* slots, int ndof, double* dmax = nullptr);

// Reconnects the loose ends of the lines of `tes` (its global edge table): for a line edge with an
// open end, when it touches vertex 1 or the last vertex n the edge (n-1, n) becomes (1, n-1);
// otherwise the line edge listed before it (open first end) or after it (open second end) is
// replaced by the edge that joins the open end to that edge's far end. The lines are listed again
// after each repair; at most as many repairs as line edges. Returns the number of repairs (0 for
// a null record).
int vardoa_closeTes(msh* tes);
