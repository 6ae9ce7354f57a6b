// The smoothing of the layer normals along the front: each primary normal is replaced, pass after
// pass, by the direction of the sum of its admitted neighbours' primary normals, blended back
// towards the current normal until every front face around its point stays visible.
#pragma once

#include "support/cols.hpp"

struct msh;
struct BlTables;

// Capacity of the front ball of one point.
inline constexpr int kSmoMball = 500;

// The front faces around every point record i: faces esup2(esup1(i)) .. esup2(esup1(i+1) - 1), in
// ball order (esup1 has nplay + 1 entries, esup2 room for mesup). A point of no live front face
// gets an empty list. A failed walk or a full esup2 prints its lines and ends the run (code 13).
void blinitsmo_(BlTables& t, int mesup, Vec1<int> esup1, Vec1<int> esup2);

// The normal smoothing of the front of `t` (faces bfabo, levoi, fabnor; records lplay with their
// ridge counts nconv, nconc; normals lnor, vnor). Only primary normals move, never those of kind 1
// (two or more imprint planes); a normal of kind 2 admits only neighbours of kind 1 or 2 and is
// kept in its plane, found as a boundary triangle of its imprint reference (lnor word 2) around the
// point. Slots nlnor + 1 .. 2 nlnor of vnor hold the neighbour sums, so mlnor < 2 nlnor only warns.
// Outputs: visib per mesh point (the reference visibility), nneig and itsmo per record. Up to 44
// passes, until one corrects nothing. A mean or corrected normal that is not a number prints its
// report and ends the run (code 13).
void norsmo_(const msh& m, BlTables& t, Vec1<double> visib, Vec1<int> itsmo, Vec1<int> nneig);

// The length smoothing of the primary normals (hnor): up to 11 iterations over the live front faces
// f with flag(f) = 1, each proposing for the normal of b the height that brings the point of a to
// the plane of the face through b, blended 0.8 / 0.2 with the current height and held within
// [max(L/2, hmin), L] (L the height at entry, hmin the smallest at entry). hnor slots nlnor + 1 ..
// nlnor + nplay and the counters `work` are scratch; mlnor < nplay + nlnor: its lines and ierr 1.
void blsmoo_(Cols<const double> coord, BlTables& t, Vec1<const int> flag, Vec1<int> work, int& ierr);
