// The remeshing of the boundary lines of the mesh (ridges and borders between corners, the typed
// edges of the global edge table cut into lines at the corners), ahead of the global surface loop
// and the volume remeshing: every line is rebuilt as an ordered vertex list, fitted with a cubic
// spline, measured in the metric, re-discretised at unit metric length (the second line of a
// periodic pair as the image of the first) and the mesh is made to follow the new list.
#pragma once
#include "kernel/geometry/am_subline.hpp"
#include "kernel/surface/am_insline.hpp"
#include "kernel/surface/am_srfnormal.hpp"

struct msh;

// The mesh of a line pass. `cav` carries the arrays, the counts (points and boundary points grow
// with the new line vertices, elements change with the insertions), the metric usrmet1 (`met`),
// the marks pmark, lelem and lface with the mesh's time stamp imark, and in `srfflag` the per-
// surface flags the cavity operator must not change (rewritten from tagsurf).
struct LinePassMesh {
  CavMesh cav;
  int mpoin = 0, mboun = 0;       // capacities of the point and boundary-point arrays
  int* base = nullptr;            // per vertex: rebuilt as a boundary triangle holding it
  double* usrmet2 = nullptr;      // per vertex, 6 each: interpolated at new vertices
  double* usrmet3 = nullptr;      // per vertex, 6 each: the metric the lines are measured in
  int* colpoi = nullptr;          // per vertex: 0 for a new vertex
  int* gerbk = nullptr;           // per vertex: a background tetrahedron near it
  int nsurf = 0;                  // surface references 1..nsurf
  const int* tagsurf = nullptr;   // per surface: 1 when adapted
  int nline = 0;                  // line references 1..nline
  const int* taglin = nullptr;    // per line: 1 when remeshed
};

// The line-edge rows of the pass: the capacity and the caller's arrays (4 int32 per row; one mark,
// one line reference and one type per row).
struct LinePassRows {
  int medge = 0;
  int* ledge = nullptr;
  int* marks = nullptr;
  int* ledg1 = nullptr;
  int* ledg2 = nullptr;
};

// One pass over all lines. iopt slots read: 87 (the pass runs only when it is 1; "-noline" sets
// -1), 71 (verbosity: 2 or more writes "line0.meshb"/"line0.solb" at the start and
// "line.meshb"/"line.solb" at the end); dopt slots: 80 (the line error printed, clamped to [1e-6,
// 0.01]), 84 (the bound of the line cavity). bk: the background line and surface the new vertices
// are localised on; sb: the background surface the new triangles must follow.
//
// Lines are taken from their ends first, then closed lines; a line whose reference is outside
// 1..nline is always remeshed, otherwise only when taglin says so, and only when every surface
// around its first edge is adapted. The second line of a periodic pair is rebuilt from the new
// vertices of the first once that one is remeshed (a pair met slave first is postponed; a slave
// whose master is never remeshed is reported and left as it was). A line whose re-discretisation
// fails keeps its old vertices. A row table too small for the line edges of the mesh is reported
// and no line is remeshed.
void am_fradapline_(msh* mesh, int* iopt, double* dopt, LinePassMesh& m, const LineBack& bk, const SrfBackground& sb,
                    LinePassRows& rows);
