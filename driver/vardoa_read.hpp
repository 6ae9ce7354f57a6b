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

#include "support/cols.hpp"

struct Parser;
struct msh;
struct HashTable;

// Reads and checks the input named by opt->in into `mesh` (sized and allocated before), then its
// fields and the kernel option arrays. `frozenSurfs` lists `frozenCount` surface references kept
// from adaptation. Nothing for null arguments or without an input and a CAD name; without an
// input the CAD road is not part of this build (code 13).
void vardoa_ReadMesh(Parser* opt, msh* mesh, int32_t frozenCount, const int32_t* frozenSurfs);

// ---- steps of the reading, callable on their own ----------------------------------------------

// Output name of a run from the settled input name (with its ending) and the given output name
// (null: the input cut at its first ".mesh" followed by ".o").
void vardoa_outputname(const char* in, const char* out, char* result, int room);

// Boundary triangles ("Triangles") of the open file: vertices range-checked and mapped through
// lpoin, stored with the smallest first (orientation kept), duplicates removed through `table`,
// references checked (code 7 for a reference below 1 without "-noref" / "-ignore-negative-surf").
void vardoa_readtri(int64_t file, const Parser* opt, msh* mesh, HashTable* table);
// One triangle of file vertex numbers (a cubic-triangle piece): dropped silently with a vertex out
// of range, with the "IS INVALID" line for two equal vertices. `index` is 0-based, for messages.
void vardoa_addsubtri(int32_t npoin, int64_t index, const Parser* opt, msh* mesh, const int32_t tri[4]);

// Surface features of a linked mesh.
// Face normals (into nrmfa) and the normal of every boundary point (average of the unit normals of
// its triangles, into bconr entries 3 to 5).
void am_cheapnor2_(msh* mesh);
// Adds to the global edge table every manifold edge whose two triangles meet at a dihedral angle
// below `angle` degrees (type 1, reference 0); returns their number.
int64_t am_addridge_(msh* mesh, double angle);
// Adds the edges between triangles of different references, the open and the non-manifold edges
// as line edges, and updates the boundary points of the ends of every line edge.
void am_setglohshefrtyp1_(msh* mesh);
// Puts every edge of the boundary triangles in the global edge table (type 0, already typed edges
// kept).
void am_setglohshefr_(msh* mesh);
// Turns into corners the line ends, the points where three or more line edges meet and the points
// where two line edges turn (cosine of the two edges directed away above -0.8); returns the number
// of boundary points so turned.
int64_t am_addcorner_(msh* mesh, int32_t nedge, Cols<const int32_t> rows);

// The reading stage's field steps (after the file is closed).
struct ChronoRecord;
void vardoa_readfields(Parser* opt, msh* mesh, const double box[6], ChronoRecord* timer);

// The output step of a run: with an output name, the metric, then the mesh (ridges as Edges,
// Corners, RequiredVertices); with an interpolation name, the interpolated solution.
void vardoa_iopost(const char* out, const char* itp, msh* mesh);
// The metric file name of an output name: cut at its first ".meshb" followed by ".solb", else cut at
// its first ".mesh" followed by ".sol", else the whole name followed by ".solb".
void vardoa_metricname(const char* name, char* result, int room);
// Writers of the output step: 0 when the file cannot be created (after its message).
int vardoa_writemetric(const char* name, int32_t dim, int32_t npoin, const double* met);
int vardoa_writefinalmesh(msh* mesh, const char* name);
