// Frontal volume point insertion: one candidate point above every boundary triangle, at the apex of
// the ideal tetrahedron the metric asks for on the inner side, each handed to the cavity operator
// with a cavity gathered around the triangle's edges.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kFrontalMesul = 20000;  // tetrahedra of one candidate's cavity

// The apex of triangle tri (3 point numbers) in the metric M interpolated at its centroid: the
// centroid moved by sqrt(2/3) / sqrt(n^T M n) along the unit normal n opposite its right-hand
// normal. The metric M is returned in mout when given.
void faoptpoi0_(Cols<const double> coord, const int* tri, Cols<const double> met, double* out, double* mout = nullptr);

// Sets flags(t) = 1 for every tetrahedron around the edge (ip1, ip2) (at most 1000), from germ
// ielem. A failed shell prints its message and returns its code, else 0.
int markshellcol_(int ip1, int ip2, int ielem, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                  Vec1<int> lelem, Vec1<int> flags);

// Appends to elsup(1..nesup) (capacity mesul) every tetrahedron around the edge (ip1, ip2) that is
// neither in the list nor flagged. Returns 0, the shell's code (with its message), or -1 when the
// list is full (with its message; the list holds what fitted).
int addshellcol_(int ip1, int ip2, int ielem, Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter,
                 Vec1<int> lelem, Vec1<const int> flags, int mesul, int& nesup, Vec1<int> elsup);

struct FrontalCounts {
  int inserted = 0, rejected = 0, passes = 0;
};

// Places the candidates npoin + k above the live boundary triangles k of c (owner in bface slot 4)
// within the point capacity mpoin, writes "frontal0.meshb", then in up to 10 passes inserts each
// candidate not yet in the mesh through the cavity operator (no boundary point is taken out); the
// tetrahedra around the edges of an inserted candidate's triangle join no later cavity. Ends with
// "frontal1.meshb". base: the germs (rebuilt). ierr 1 with its message when the points or a cavity
// do not fit.
void am_frontvol_(CavMesh& c, int* insiopt, double* insropt, CavWork& w, int mpoin, Vec1<int> base,
                  StampCounter& counter, int mesul, FrontalCounts& out, int& ierr);
