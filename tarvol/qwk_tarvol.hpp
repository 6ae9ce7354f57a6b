// The metric tool's drivers: the optimal metric of a degree-k field (default mode), degree-k
// solutions of the test functions and their files, curved surface meshes on a CAD face and the
// interpolation error estimates, with the test-function names and test polynomials.
//
// Each driver takes the options of tarvol/qwk_parser.hpp, prints its progress and errors on
// standard output and never reads standard input. A driver's result says whether it wrote what its
// mode promises; fatal conditions end the run through qwk_exit(1).
#pragma once

#include "highorder/qwk_pol.hpp"
#include "highorder/qwk_surface.hpp"
#include "tarvol/qwk_parser.hpp"

// The number of the test function `name` ("0" to "10" in 2-D, "0" to "14" in 3-D, compared
// exactly); -1 after a line naming it for any other name or dimension.
int qwk_name2ifun(int dim, const char* name);
// A new degree-k polynomial in dim (2 or 3) variables taking the values 0, -1, 2, -3, ... at the
// degree-k nodes of the reference element; the caller frees it with FreePol(dim, k, .). Null for
// another dimension or a negative degree.
Polynomial qwk_pkfun(int dim, int k);

// Default mode: reads the mesh and the field, writes the metric at the input vertices under the
// output name and, when "currentP1.mesh" can be read, at its vertices as "met.p1.sol". 0 after
// writing, 1 on an error.
int qwk_buildpkmet(const QwkOptions& opt);
// The test function at the degree-k nodes of the linear elements, written as "essai.sol" (never
// through a link, tarvol/qwk_files.hpp). 0 after writing, 1 on an error; qwk_WriteSol is the same and returns 0 whatever happened.
int qwk_buildpksol(const QwkOptions& opt);
int qwk_WriteSol(const QwkOptions& opt);
// The curved surface mesh name.meshb (name itself when it ends with ".meshb" or ".mesh") of order 1 to 3 on the face (uv: vertex i at 3i, tri: triangle
// e at e c); 1 after writing, 0 when the file could not be written whole.
int qwk_writeShape(const QwkSurface* face, int order, int nv, int ntri, const double* uv, const int* tri,
                   const char* name);
// Reads a 3-D metric (one or six values a vertex, the third and fourth exchanged) of nv vertices;
// every failure ends the run. Returns 1.
int qwk_loadMetTab3(const char* name, int nv, double* met);
void qwk_printGeomtry(int dim, int n, const double* coords);

// Mode 5: the degree-k mesh of a parameter mesh and its curved surface mesh on the face. 0 after
// writing, 1 on an error.
int qwk_BuildPkSurf(const QwkOptions& opt);
// Mode 3 with "-surf": the distance of linear and P2 parameter triangles to the face; the sum S of
// the triangle errors, -1 on an error.
double qwk_SurfError(const QwkOptions& opt);
double qwk_SurfPkTriError(const QwkSurface* face, int k, const double* positions, const double* params, int npts,
                          const double* points, double p, const double* weights);
// Mode 2: the Lp interpolation error; 0 after appending its line, 1, 2 (face not opened) or 3 (a
// field not allowed with the others) on an error.
int qwk_ErrorLp(const QwkOptions& opt);
