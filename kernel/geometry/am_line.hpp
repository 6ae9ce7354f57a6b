// Boundary lines: corners and the cut of the line-edge rows into topological lines, the walkers
// that turn a line into an ordered vertex list (and give it a reference), and the natural cubic
// spline through a line's vertices.
//
// Line-edge rows `ledge`: 4 int32 per row: the two vertices, then the link at the first and at the
// second vertex (j > 0 the other row where exactly two meet, 0 a line end, -j a junction of three
// or more, j the next row around the vertex, or a cut at a corner). A topological line is a chain
// of rows joined by positive links.
#pragma once
#include "kernel/geometry/am_normal.hpp"
#include "support/cols.hpp"

// ---- corners and cuts ---------------------------------------------------------------------------
// Turns into corners (bconi(4) = 0) the line points where a line ends, branches or turns by more
// than acos(-0.8); ncor counts the turning points; straight(ib) = 1 where two edges are opposite.
// A vertex without a boundary point ends the run (exit code 13).
void am_addcorner_(int npoib, int nedge, Cols<const double> coord, Vec1<const int> lpoib, Cols<int> bconi,
                   Cols<const int> ledge, Vec1<int> straight, int& ncor);
// Cuts the positive links at the corners (the link becomes -j on both sides); idempotent.
void am_splitlin_(int nedge, Vec1<const int> lpoib, Cols<const int> bconi, Cols<int> ledge);
// Also cuts where the line turns by more than acos(-0.8) at a line point; ncut counts the cuts.
void am_splitlinsmoo_(int nedge, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
                      Cols<int> ledge, int& ncut);

// ---- walkers ------------------------------------------------------------------------------------
// Every walk is bounded by the row count nrow, so a corrupted table cannot make it run forever.
// Ordered vertices of the line through row k: nlinp (may exceed mlinp, then only mlinp are stored
// and the capacity error is printed), linp, the row through which each vertex was reached (prow,
// one per point), iclos 1 for a closed line (its first vertex repeated last). Rows are stamped.
void am_getline2_(int nrow, Cols<const int> ledge, int stamp, Vec1<int> marks, int k, int mlinp, int& nlinp,
                  Vec1<int> linp, Vec1<int> prow, int& iclos);
// Silent forms: a closed line lists its vertices once; the count may exceed the capacity.
void am_getline_(int nrow, Cols<const int> ledge, int stamp, Vec1<int> marks, int k, int mlinp, int& nlinp,
                 Vec1<int> linp, int& iclos);
void am_getlinenm_(int nrow, Cols<const int> ledge, int k, int mlinp, int& nlinp, Vec1<int> linp, int& iclos);
// Gives every edge of the line through row k the reference ref in the global edge table.
void am_markline_(SurfMesh& m, int nrow, Cols<const int> ledge, int mark, Vec1<int> marks, int k, int& iclos,
                  int ref);
// Numbers the lines of the mesh into its global edge table: the feature edges are listed into the
// rows `ledge` (capacity medge rows; nedge, refs and types out; nbv handed to the listing), cut at
// the corners and chained; every edge of the k-th line gets the reference k. Open lines come
// first, in the row order of their first end, then the closed lines in the row order of their
// first edge. `marks` is work (one per row). ierr 2 when the feature edges exceed medge: the error
// is printed and no reference is written; else 0.
void zub_setrefline_(SurfMesh& m, int nbv, int unused, int medge, int& nedge, Cols<const int> bconi,
                     Vec1<const int> lpoib, Cols<int> ledge, Vec1<int> marks, Vec1<int> refs, Vec1<int> types,
                     int& ierr);
// The first edge of the listed triangles between surfaces a and b (skipping local edge skip(i) of
// list(i) and edges through iavoid): its vertices and triangle; ierr 1 when none.
void lookedge_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int n, Vec1<const int> list,
               Vec1<const int> skip, int iavoid, int a, int b, int& i1, int& i2, int& tri, int& ierr);
// Germs of the vertices of the elements created after the old counts.
void updatefbase_(int nelold, int nelnew, int nfaold, int nfanew, Vec1<int> base, Vec1<int> fbase,
                  Cols<const int> intmat, Cols<const int> bface);

// ---- cubic spline -------------------------------------------------------------------------------
// cspl: ld = 1 + 4 ndim doubles per node; in: the node coordinates in the last ndim entries; out:
// entry 1 the chord-length parameter, then (c3, c2, c1, c0) per coordinate of the segment to the
// next node. Natural spline (zero second derivative at both ends).
void csplin_(int ndim, int ld, int n, double* cspl);
// Radii of curvature (1e13 where the curve is straight): mid first segment, interior nodes, mid last segment.
void cvpcubic_(int unused, int ld, int n, const double* cspl, double* rad);
// Point of the spline at parameter t (0 <= t <= t_n; outside, the run ends with exit code 13).
void cotpara_(int unused, int ld, int n, const double* cspl, double* x, double t);
// Point and radius of curvature (-1 where the curve is straight) at t.
void cvtpara_(int unused, int ld, int n, const double* cspl, double* x, double& r, double t);

// ---- other fits of a line, in the layout of csplin_ --------------------------------------------
// Every fit reads its points from the last n rows (ld - n + 1 .. ld) of its columns (n 2 or 3
// coordinates) and overwrites the columns: row 1 the node parameter, rows 4k-2 .. 4k+1 the
// (a3, a2, a1, a0) of component k on the piece to the next node, as cotpara_ evaluates them (the
// evaluation and the closest-point searches take n = 3, ld 13). Lengths are floored at 1e-12.
// A straight segment from the point of column 1 to that of column 2, parameter the length (0 .. L).
void strlin_(int n, int ld, int unused, double* cspl);
// The parabola through the points of columns 1, 2 and 3 (at 0, 1/2 and 1 of the chord), its
// parameter scaled to run from 0 to S, the length of 9 chords along it (column 2 row 1 = S).
void parabo_(int n, int ld, int unused, double* cspl);
// The polyline through the points of columns 1..np, parameter the cumulative chord length.
void psplin_(int n, int ld, int np, double* cspl);
// The polyline, and the Bezier form of the same points as control points: row 2 of column j holds
// binom(np - 1, j - 1), the control points stay in the a0 rows (5, 9, 13).
void bsplin_(int n, int ld, int np, double* cspl);
// The Bezier point at t (3 doubles; np < 1 gives 0); rows 3 and 4 (the evaluators' scratch) are
// left 0.
void bsplinep_(int unused, int ld, int np, double* cspl, double t, double* x);
// 2 np + 1 samples of the Bezier curve (np control points of the first `count`), in the input rows
// of csplin_ (ld - 2 .. ld) of the columns of `out` (ld, mstol columns): the ends and the curve at
// the control polygon's cumulative lengths and midpoints. count becomes 2 np + 1 and row 1 of the
// Bezier columns the cumulative polygon length. ierr 0; 1 for a polygon of zero length (nothing
// written, with a message). An output capacity below 2 np + 1 ends the run (code 13).
void bs2cspline_(int unused, int ld, int mstol, int np, int& count, double* cspl, double* out, int& ierr);
// Each of the nseg segments fitted by its type code. desc: per segment its type, its point count m
// and the m vertex numbers; start[s] (s >= 1) the position in desc of segment s + 1's type, the
// first at position 1 (both 1-based). The vertex at position j of desc fills column j of cspl.
// Types: 1 straight, 2 parabola, 3 cubic spline, 4 and 5 polyline, 8 polyline with its Bezier form,
// 6 nothing, 7 and any other the points only. coord: n per vertex.
void linseg_(int n, int ld, int unused, int nseg, int unused2, const int* desc, const int* start,
             const double* coord, double* cspl);
// The parameter of the curve point closest to p (3 doubles): sampling of every piece, then a local
// search (fitpara_); the local search only, from the given s (fitpara2_).
void fitpara_(int n, int ld, int np, const double* cspl, const double* p, double& s);
void fitpara2_(int n, int ld, int np, const double* cspl, const double* p, double& s);
// The Bezier parameter t in [0, 1] of the point closest to p.
void fitparab_(int unused, int ld, int np, double* cspl, const double* p, double& t);
void am_linem_();
void csplerr_();
