// Boundary lines of a surface triangulation whose triangles carry surface references: the queries
// asked at one boundary vertex (the reference pairs meeting there, where it stands on a line, one
// step along a line, a whole line walk) and the line tables built on them, used to carry the lines
// of a front surface over to a background surface.
//
// A line is a chain of boundary edges each having a triangle of one reference on one side and a
// triangle of the other reference on the other side. Every query answers from the surface ball of
// the vertex (ballfr_, at most kLineBallCap triangles): for each triangle of the ball in ball order
// and each of its two other vertices V (local order (2,3), (1,3), (1,2)), the edge (P, V) and the
// triangle N across it; each V is examined once per query (stamped in `pmark`), except across an
// open or non-manifold edge (N < 1), which prints the query's open-surface warning each time it is
// met and plays no part in the answer.
//
// The marks `pmark` (per vertex) and `fmark` (per triangle) share the caller's counter `kmark` and
// are never cleared: a query takes one value for the ball and one for the vertices.
//
// Capacity stops (more reference pairs than MREF, a line longer than its room, more lines than
// MLINE) and the failed walks of the line tables print their lines and end the run with exit code 13.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kLineBallCap = 300;  // triangles of one vertex ball

// The surface and the marks the queries read and write (views on caller-owned arrays).
struct LineQuery {
  Cols<const int> bface;  // entries 1-3 the vertices
  Cols<const int> fsufa;  // same leading dimension; entry k the triangle across edge k
  Vec1<const int> lfasu;  // surface reference of each triangle
  Vec1<int> pmark;        // per vertex
  Vec1<int> fmark;        // per triangle
  StampCounter& kmark;
};

// The distinct pairs of references (lower first, in order of discovery) meeting across the edges at
// `ip`, germ a triangle holding `ip`: nref pairs in lref (2 integers each, room for mref pairs).
// ierr 1 after "  ## ERROR: DEPLINE: BALLFR FAILS " (no pair).
void depline_(const LineQuery& q, int ip, int germ, int mref, int& nref, int* lref, int& ierr);

// Line form (both references >= 1): iscor 0 when `ip` lies inside the line (r1, r2) (two of its
// edges), 1 at an end (one edge), -1 off the line; more edges: the count, ierr 1 and an error.
// Corner form (a reference below 1): iscor 1 when three or more references meet at `ip`, else 0.
void iscorner_(const LineQuery& q, int ip, int germ, int r1, int r2, int& iscor, int& ierr);

// One step from `ip` (coming from `iprev`, 0 for none) along the line (r1, r2), or with r2 < 1 along
// the boundary of surface r1: the next vertex and the triangle to go on from, 0 and 0 when none.
void nextpoint_(const LineQuery& q, int ip, int iprev, int germ, int r1, int r2, int& inext, int& fnext,
                int& ierr);

// The walk of the line (r1, r2) (r2 0: the boundary of surface r1) from `ip` into lpts (room for mpts
// vertices): npts vertices in walk order, `ip` listed again at the end of a closed line. A list too
// short stops the run, or with full_stops false returns ierr 2 after the message.
void getline_(const LineQuery& q, int ip, int germ, int r1, int r2, int mpts, int& npts, int* lpts, int& ierr,
              bool full_stops = true);

// Kept for its callers: does nothing.
void findline_();

// The lines of a triangulation of nface triangles over npoin vertices: nline records of 4 integers
// in dlin (first and last position in lplin, the lower and the higher reference; room for mline
// lines), their vertices in lplin (room for mboun entries, ntplin used). `work` holds one integer
// per vertex. ierr: the status of the last query made.
void am_lincad_(const LineQuery& q, int npoin, int nface, int mboun, int mline, int& nline, int& ntplin,
                int* dlin, int* lplin, int* work, int& ierr);

// The lines given by their end vertices: dlin holds for each of the nline lines (start vertex, end
// vertex, r1, r2); each is walked from its start and its record becomes (first position, last
// position, r1, r2) in lplin (room for mboun entries, ntplin used). A walk that does not end at the
// given end vertex stops the run. `work` holds one integer per vertex (the germ of each vertex).
void am_lincad2_(const LineQuery& q, int npoin, int nface, int mboun, int nline, int& ntplin, int* dlin,
                 int* lplin, int* work, int& ierr);
