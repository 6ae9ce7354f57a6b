// Discrete CAD of a referenced boundary triangulation, for the older grid-generation tool: every
// vertex of a live triangle becomes a boundary point classified as a surface point (no reference
// pair meets there), a line point (one pair) or a corner (two pairs or more); the lines between
// corners along which two references meet are walked and stored; on request each surface gets the
// loop of signed lines that bounds it and "d_cad.meshb" and "d_cad.qorm" are written.
//
// Tables (entities from 1):
//  bconi  per boundary point: entry 1 its vertex, 2 and 3 zero, 4 its type (0 corner, 1 line point,
//         2 surface point), 5 the surface reference of a surface point or the last line listing it;
//         the file writers read rows of 6, so the extraction that writes them wants ld 6.
//  dlin   per line: first and last position in lplin, lower and higher reference.
//  lplin  the line vertices, line after line (a closed line lists its start again at the end).
//  dsur   per surface reference: its first line and a triangle of the surface on that line.
//  psur2  per surface reference: first and last position of its loop in dsur2.
//  dsur2  the loops as signed lines: +l runs line l from its first vertex to its last, -l back.
//  lcor   per corner: its boundary point, first and last position of its lines in corlin.
//
// Every refusal prints its lines and returns a non-zero status; the extraction then writes no file.
#pragma once

#include "kernel/locate/am_dcadline.hpp"
#include "support/cols.hpp"

// Row entries of the boundary points and of the lines.
enum DcadPoint : int { kDpVertex = 1, kDpType = 4, kDpTag = 5 };
enum DcadLine : int { kDlFirst = 1, kDlLast = 2, kDlRef1 = 3, kDlRef2 = 4 };
inline constexpr int kDcadMcor1 = 5000;  // corners of one extraction
inline constexpr int kDcadMcor2 = 5000;  // corner-line incidences of one extraction

// The corners of the nboun boundary points (type 0) numbered 1..ncor in point order (entry 4 of
// corner c becomes -c), each with the lines starting or ending there: lcor(1..3, c) = (boundary
// point, first, last position in corlin), ncorlin entries in all, a line entered once for each of
// its ends at the corner. ierr 1 past mcor1 corners or mcor2 incidences.
void cor2lin_(int nboun, Cols<int> bconi, Vec1<const int> lpoib, int nline, Cols<const int> dlin,
              Vec1<const int> lplin, int mcor1, int mcor2, int& ncor, int& ncorlin, Cols<int> lcor,
              Vec1<int> corlin, int& ierr);

// The loop of surface s from line l0 and triangle f0 of s on it (oriented by f0 where it borders the
// line's other reference at the line's first vertex), after cor2lin_: nloop signed lines in loop
// (room for mloop). At each corner the loop takes the first listed line between s and a surface
// other than the one just followed. ierr 1 after the reason for a wrong start, an undecidable sign
// or an open surface; 2, silently, for a loop longer than its room.
void linesurf_(Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int nface,
               Cols<const int> bconi, Vec1<const int> lpoib, int nline, Cols<const int> dlin,
               Vec1<const int> lplin, int s, int l0, int f0, Cols<const int> lcor, Vec1<const int> corlin,
               int mloop, int& nloop, int* loop, int& ierr);

// The extraction over nface triangles of npoin vertices (q: the surface with its marks). Capacities:
// mboun boundary points (and lplin entries), mline lines (and dsur2 entries), medge surface
// references. isurrec 0: the points and lines only, nsurf = ntsur2 = 0. Otherwise also the loops
// and the two files in the current directory. ierr 0 on success, else 1 after the reason.
void am_dcad_(const LineQuery& q, int npoin, int nface, Cols<const double> coord, Vec1<int> lpoib, int mboun,
              int& nboun, Cols<int> bconi, int mline, int& nline, int& ntplin, Cols<int> dlin, Vec1<int> lplin,
              int isurrec, int& nsurf, int& ntsur2, Cols<int> psur2, Vec1<int> dsur2, int medge, Cols<int> dsur,
              int& ierr);
