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
void am_linem_();
void csplerr_();
