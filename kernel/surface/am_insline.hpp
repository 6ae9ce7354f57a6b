// The tetrahedral mesh made to follow a new discretisation of one boundary line: the new vertices
// of the line are inserted by splitting the line edge that hosts each of them through the cavity
// operator, then the old vertices the new list dropped are collapsed onto one of their two line
// neighbours through the same operator. The line-edge rows of the pass follow every split and
// merge, so that the rest of the pass walks the new line.
//
// Line-edge rows (`ledge`, 4 int32 per row): the two vertices, then the neighbouring row at the
// first and at the second vertex (j > 0 the other row where exactly two meet, 0 a line end, -j the
// next row of the cycle of rows around a junction or across a cut at a corner). A row whose first
// vertex is 0 is deleted.
#pragma once
#include <memory>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// The line-edge rows of a line remeshing pass. A split appends a row (nrow grows up to medge - 1).
struct LineRowTable {
  int medge = 0;  // capacity
  int nrow = 0;   // rows in use
  Cols<int> ledge{nullptr, 4};
  Vec1<int> marks;         // per row: the pass stamp once its line was taken
  Vec1<int> ledg1, ledg2;  // per row: line reference and type
  Vec1<int> visit;         // per row: visit stamps of the line localisation walks
  StampCounter* vcounter = nullptr;  // their counter
};

// The mesh as the line insertion sees it. `cav` carries the arrays, the counts (changed by every
// insertion and collapse), the metric of the line lengths (usrmet1), the marks pmark, lelem and
// lface with the mesh's time stamp imark, and the surfaces the operator must not change (srfflag).
struct LineInsMesh {
  CavMesh cav;
  Vec1<int> base;   // per vertex: a live boundary triangle holding it, 0 when it is not in the mesh
  Vec1<int> prow;   // per vertex of the line: a row that holds it (0 for a vertex not on the rows)
  Vec1<int> lwork;  // per vertex: 1 for a vertex the new line keeps
};

// Capacities of the cavity lists of one insertion or collapse.
inline constexpr int kInsLineCav = 5000;

// The work lists of am_insline_, allocated once by its caller (on the heap).
struct LineInsWork {
  LineInsWork();
  CavWork cav;
  std::unique_ptr<int[]> elsup, fasup;  // the cavity handed to the operator
  std::unique_ptr<int[]> tball, fball;  // the volume and surface ball of a vertex or edge
  std::unique_ptr<int[]> tpos, fpos;    // positions of the walks
};

// The line being inserted: its reference, its type (2: a non-manifold line, left as it is) and its
// open flag (1: the line edges are handed to the cavity operator with every cavity).
struct LineInsLine {
  int iref = 0, itype = 0, iopen = 0;
};

// Makes the mesh follow the new list linpa(1..nlina) of the line whose old list is linp(1..nlinp)
// (linpa(1) and linpa(nlina) the line's ends; a vertex of linpa with base 0 is a new vertex, not
// yet in any element). tol: the bound of the line cavity (am_linecav_). The cavity options are
// the caller's; their debug flag is left at 0.
//
// Insertion passes (at most 6, while one rejected a vertex): each new vertex is located on the
// rows from the row of the nearest earlier vertex already on them; a vertex within metric length
// 1e-4 of an end of its host row is not inserted and that end takes its place in linpa; otherwise
// the triangles around the host row, grown by the line cavity, and their volume cavity are
// re-meshed as the ball of the vertex and the row is split. Then every old vertex that linpa no
// longer holds is collapsed onto the line neighbour whose fan follows the surface better (or the
// first whose line cavity is valid, when neither fan is acceptable), with a second try onto the
// other neighbour. A vertex that cannot be located, inserted or collapsed is counted as a rejection
// and left where it was; "line-fin.meshb" (the mesh with the new line) is written after every
// failed insertion, every collapse without valid cavity and at the end of a call with rejections.
//
// ierr: 0; 1 for a line of fewer than 2 vertices, or when the row table is full after an insertion
// (the inserted vertex stays in the mesh, its row is not split, the call ends).
void am_insline_(msh* mesh, double tol, int* insiopt, double* insropt, LineInsMesh& m, const SrfBackground& b,
                 LineRowTable& rows, LineInsWork& w, const LineInsLine& line, int nlina, Vec1<int> linpa, int nlinp,
                 Vec1<const int> linp, int& ierr);
