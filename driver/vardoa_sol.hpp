// Solution fields of a run ("-sol", the per-field options, "-fun" 10 and above), metric and
// generic solution files, and the interpolation of a solution onto the final mesh ("-itp").
//
// Metrics hold 6 doubles per point, m11, m12, m13, m22, m23, m33; a symmetric-matrix line of a
// GMF file holds m11, m21, m22, m31, m32, m33.
#pragma once
#include <cstdint>

struct Parser;
struct msh;

// Reads or builds the solution fields into the record's solution block. Fatal failures end the
// run (codes 3, 5, 14, 15). Nothing for null arguments.
void vardoa_ReadSol(Parser* opt, msh* mesh);
// Allocates the nine per-field arrays for n fields, fills the defaults and copies the per-field
// lists whose count is n (a list of another count is reported and left at its defaults). Returns
// the number of lists of another count: vardoa_ReadSol then ends the run with the usage code.
int vardoa_setsoloptions(int32_t n, const Parser* opt, msh* mesh);
// The n scalars of one solution line: a scalar as it is, a vector, a symmetric or a full matrix as
// the root of the sum of the squares of its values. A type outside 1..4 takes no value and leaves
// its scalar as it is.
void convSoltoScalar(int32_t d, int32_t n, const int32_t* types, const double* values, double* scalars);

// A generic solution as read: s values per vertex in internal order.
struct GenSol {
  double* values = nullptr;  // nv * s doubles, freed with std::free
  int32_t s = 0, n = 0;
  int32_t types[1000] = {};
  int32_t binary = 0;
  double time = 0.0;
  int32_t iteration = 0;
};
// Reads `name` (as given when it holds ".sol", else followed by ".solb", then ".sol"). A file
// that cannot be opened or whose vertex count differs from nv ends the run with code 14. Returns
// the values (null for a null name or a failed allocation).
double* vardoa_ReadGenSol(const char* name, int32_t nv, const int32_t* renumbering, int32_t& s, int32_t& n,
                          int32_t* types, int32_t& binary, double& time, int32_t& iteration);
// Writes nv vertices of s values (n fields of the given types), then Time and Iterations. A file
// that cannot be created ends the run with code 14.
void vardoa_WriteGenSol(int32_t dim, const char* name, int32_t nv, const double* values, int32_t s, int32_t n,
                        double time, const int32_t* types, int32_t binary, int32_t iteration);
// The hybrid vertex list of a mixed mesh: for each of its nhyb vertices its identifier and its
// position (from 1) in the solution as read.
struct HybridVertexList {
  int32_t nhyb = 0;
  const int32_t* ids = nullptr;
  const int32_t* positions = nullptr;
};
// Writes in the numbering of the mixed output: the hybrid vertices first (values as read), then
// every point whose colpoi is 0 or less (interpolated values). A point whose identifier the list
// does not hold ends the run with code 13 after its message.
void vardoa_WriteGenSolHyb(int32_t dim, const char* name, msh* mesh, const HybridVertexList& hyb,
                           const double* interpolated, const double* values, int32_t s, double time, int32_t n,
                           const int32_t* types, int32_t binary, int32_t iteration);
// Version 3 when lines * s * 8 bytes reach 1.95 GiB, else 2.
int vardoa_solversion(int64_t lines, int64_t s);
// The ".itp" name of a solution name: without its final ".solb" or ".sol" ending (a ".sol" inside
// the name, a folder's, is part of it), followed by ".itp".
void vardoa_itpname(const char* name, char* out, int room);

// Interpolates the solution `name` from the background volume of the record onto its points and
// writes it under the ".itp" name. Nothing for null arguments.
void vardoa_ItpSolution(const char* name, msh* mesh);
// The solution file of "-itp" `name` (as given when it has a ".sol" ending, else with ".solb", then
// ".sol"), looked at when the run begins, since it is read only once the mesh is adapted: one that
// the one open of a file to read refuses (missing, a pipe, a device, a directory, longer than the
// memory) ends the run with code 14 now, with the lines of the reader, rather than after the work.
void vardoa_checkitp(const char* name);
// s values per vertex: `in` on the background vertices, `out` on the points of the record.
void vardoa_itpbk(msh* mesh, int32_t s, double* out, const double* in);
