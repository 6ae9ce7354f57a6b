// Corner points of the layer walls: the points where three or more sharp ridges (edges of tag 5)
// meet, like the inner corner of a box. There the normals of the neighbouring points converge and
// the first-layer prisms can turn inside out: each corner gets a small local mesh of its ball, its
// prisms are checked, and where one is invalid the neighbours' tops are trimmed back to the
// corner's offset surface or merged with the corner's normal (the merge recorded in blcob).
//
// Triangles bface (ld 4; word 1 not positive: deleted), fsufa, lfasu; edge tables edgvx, faedg,
// edgtg; bldat records of ldbl words (word 2 the tag, 6 for a corner); blprv, blnor, blhgt; blcob
// one record of ldcob words per normal; vstamp / fstamp with their counter; germ a triangle per
// vertex.
#pragma once

#include "support/cols.hpp"

class StampCounter;

inline constexpr int kCor5Mball = 300;
inline constexpr int kCor5Mfacl = 100;   // local triangles of one corner (twice its ball)
inline constexpr int kCor5Mcor = 1000;   // corners listed by norcor_
inline constexpr int kCor5Mline = 3000;  // points of the ridge line norcor_ logs

// The signed volumes (six times) of the prism el = (b1, b2, b3, t1, t2, t3), or of the pyramid or
// tetrahedron it degenerates to when tops coincide (el rewritten: a pyramid as its base of four,
// its apex, 0; a tetrahedron as its four vertices, 0, 0). type 1 prism, 2 pyramid, 3 tetrahedron;
// invalid 1 when a volume is not positive. Unused volume slots are 0.
void genvol_(Cols<const double> coord, int* el, int& type, double* vol, int& invalid);

// Gives the tag 6 to every layer point of tag 5 or more where three or more tag-5 edges end;
// returns the number found. A failed ball returns at once after its line.
int markcor5_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg, StampCounter& counter,
              Vec1<int> vstamp, Vec1<int> fstamp, Vec1<const int> germ, Vec1<const int> edgtg, int ldbl, int nbl,
              Vec1<int> bldat);

// Rebuilds the germs, detects the corners as markcor5_ into lcor (ncor of mcor5), then checks and
// repairs the prisms around each one on its local mesh ("corner.meshb"; after a repair also
// "prism.mesh" and "corner2.meshb"). work: per vertex its first local point. A ball vertex without
// a normal keeps its point as its top and is left out of the repair. Too many corners and a ball of
// more than kCor5Mfacl / 2 triangles end the run (code 13).
void correct_cor5_(Cols<const double> coord, int npoin, int nface, Cols<const int> bface, Vec1<const int> lfasu,
                   Cols<const int> fsufa, Cols<const int> faedg, StampCounter& counter, Vec1<int> vstamp,
                   Vec1<int> fstamp, Vec1<int> germ, Vec1<const int> edgtg, int ldbl, int ldcob, int nbl,
                   Vec1<int> bldat, Vec1<const int> blprv, Cols<const double> blnor, Vec1<const double> blhgt,
                   Vec1<int> blcob, int mcor5, int& ncor, Vec1<int> lcor, Vec1<int> work);

// The corner correction, a log of the first ridge line not done, then one flag per layer-wall
// triangle: 1 when its first-layer prism (tops at x + blhgt blnor in coord slots npoin+1..+3) is
// invalid. `flags` also serves as the per-vertex work of the correction and the edge done marks of
// the line (its first nclear entries are cleared). A triangle with a vertex whose record has no
// normal is skipped; a vertex without a record, mpoin < npoin + 3 and a line of more than
// kCor5Mline points end the run (code 13).
void norcor_(Cols<double> coord, int mpoin, int npoin, int nface, int nclear, Cols<const int> bface,
             Vec1<const int> lfasu, Cols<const int> fsufa, Cols<const int> faedg, StampCounter& counter,
             Vec1<int> vstamp, Vec1<int> fstamp, Vec1<int> germ, Cols<const int> edgvx, Vec1<const int> edgtg,
             int ldbl, int ldcob, int nbl, Vec1<int> bldat, Vec1<const int> blprv, Cols<const double> blnor,
             Vec1<const double> blhgt, Vec1<int> blcob, Vec1<const int> lcode, Vec1<int> flags);
