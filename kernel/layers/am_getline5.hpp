// Ridge lines of the layer walls: the edges of tag 5 (two walls meeting at 160 degrees or less)
// followed point by point across the surface from a start edge until the line branches, ends or
// closes on itself, and the two halves traced from one edge joined into one line.
//
// Triangles bface, fsufa (ld 4); edge tables edgvx (2 per edge), faedg (ld 4, word k the edge
// opposite vertex k), edgtg; `done` one mark per edge (1: in a merged line). vstamp / fstamp: a
// stamp per vertex / triangle with their counter. A line: linpt its points in walking order, linedg
// the edge that led to each point (entries 1 and 2 the start edge); a closed line repeats its first
// point at its end.
#pragma once

#include "support/cols.hpp"

class StampCounter;

inline constexpr int kLine5Mball = 300;

// One step from point p (previous point q, t a triangle holding p): the far end, triangle and edge
// of the only continuing tag-5 edge not done; all 0 at a branch (two or more tag-5 edges besides
// the one from q), at an end, or for an empty ball. A failed ball: ierr = 1 with its line.
void nextpoint5_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg, Vec1<const int> edgtg,
                 Vec1<const int> done, Vec1<int> vstamp, Vec1<int> fstamp, StampCounter& counter, int p, int q, int t,
                 int& next, int& tnext, int& enext, int& ierr);

// Traces one half of the line of edge `edge` (in triangle `tri`), from (a, b) with dir = 1, else
// from (b, a). On return tri is the triangle of the last step and edge 0 when the line stopped on a
// branch or an end. A triangle without the edge, mline < 2, a full line and a failed ball print
// their lines and end the run (code 13).
void getline5_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg, Cols<const int> edgvx,
               Vec1<const int> edgtg, Vec1<const int> done, StampCounter& counter, Vec1<int> vstamp,
               Vec1<int> fstamp, int& tri, int& edge, int dir, int mline, int& nline, Vec1<int> linpt,
               Vec1<int> linedg);

// Joins the halves (np1 points pt1 / edges ed1, np2 points pt2 / ed2) into n points `pts`: a closed
// half alone, else the second half from its last point down to its third, then the first half.
// The edges used are marked done. mline < np1 + np2 ends the run (code 13).
void mergline5_(int mline, int np1, int np2, Vec1<const int> pt1, Vec1<const int> pt2, Vec1<const int> ed1,
                Vec1<const int> ed2, Vec1<int> done, int& n, Vec1<int> pts);
