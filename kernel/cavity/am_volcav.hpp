// Initial volume cavities handed to the cavity operator: the cavity of a point in its host
// tetrahedron, the ball of a vertex or the shell of an edge as a cavity, the growth of a cavity
// around points to be removed, and the boundary of a volume cavity.
//
// Lists are caller-owned, 1-based (Vec1: entry 1 first), with their counts and capacities; a count
// returned is never larger than its capacity. Marks: lelem (per tetrahedron) and pmark (per
// vertex) with the running mark value imark, incremented by every routine that marks (the walks of
// the ball and shell services take their own fresh values from it).
#pragma once
#include "support/cols.hpp"

// The smallest cavity that holds the point ipins of its host tetrahedron inear, from the position of
// the point in it: inear alone, inear and its neighbour across the face the point lies on, the shell
// of the edge it lies on (local edge numbers in ipos) or the ball of the vertex it coincides with
// (local vertex positions in ipos). Messages when iverb > 0. ierr: 0; 1 an invalid point or host
// number, 2 a deleted host; 3 a capacity below the one or two entries of a face cavity; 5 a flat
// host; 6 the point is not in the host ("inear.meshb" is written when verbose); 11, 13 impossible
// coordinates; 12 the point lies on a boundary triangle (count 2, the second entry not positive);
// 200 + e, 300 + e the shell or the ball service failed with e.
void inivolcav_(Cols<const double> coord, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem,
                int& imark, int mesup, int& nesup, Vec1<int> elsup, Vec1<int> ipos, int inear, int ipins, int iverb,
                int& ierr);

// The ball of vertex ip from the germ tetrahedron `germ` as the cavity (positions of ip in ipos);
// the ball service's code, with "  ## ERROR: INIVOLCAV0: BALL3 FAILS " when it is not 0.
void inivolcav0_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, int& imark, int ip, int germ,
                 int mesup, int& nesup, Vec1<int> elsup, Vec1<int> ipos, int& ierr);
// The shell of the edge (ip1, ip2) from a germ holding it as the cavity (local edges in ledg); the
// shell service's code.
void inivolcav1_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, int& imark, int ip1, int ip2,
                 int germ, int mesup, int& nesup, Vec1<int> elsup, Vec1<int> ledg, int& ierr);

// Grows the cavity by every neighbour (walking the list as it grows) whose four vertices carry a
// flag of at least 1. ierr 1 an entry below 1, 2 a list already full, 3 the capacity exceeded.
void extcavremcst_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, int& imark, Vec1<const int> flag,
                   int mesup, int& nesup, Vec1<int> elsup, int& ierr);

// Grows the cavity by the balls (from the germs `base`) of the listed points lrem(1..nrem) that lie
// on the faces between the cavity and its outside neighbours; the points taken go to lcol(1..ncol)
// (capacity mcol). ipos: work of mesup entries. ierr 1 an invalid listed point, 2 an invalid cavity
// entry, 3 no room for collected points, 4 the collected list full, 100 + e a ball failure.
void extcavrempts_(Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> base, Vec1<int> lelem,
                   Vec1<int> pmark, int& imark, int nrem, Vec1<const int> lrem, int mesup, int& nesup,
                   Vec1<int> elsup, Vec1<int> ipos, int mcol, int& ncol, Vec1<int> lcol, int& ierr);

// The boundary of the cavity elsup(1..nesup): its boundary triangles lfac (capacity mfac), its faces
// towards outside tetrahedra as (local face, tetrahedron) pairs (capacity mpair) and the vertices of
// those faces, each once, lpts (capacity mpts). ierr 1, 2, 3 when the triangle, pair or point list
// is full (the counts reached so far are returned), else 0.
void bryvolcav_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> lelem, Vec1<int> pmark, int& imark,
                int nesup, Vec1<const int> elsup, int mfac, int& nfac, Vec1<int> lfac, int mpair, int& npair,
                Cols<int> pairs, int mpts, int& npts, Vec1<int> lpts, int& ierr);
