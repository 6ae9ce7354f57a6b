// The shell of an edge appended to a volume cavity, for the cavities built from a surface cavity
// (the surface operators and the surface-only cavity operator): the walk follows the boundary
// triangles of non-manifold edges (bface entry 4 the owning tetrahedron, fsufa the triangles
// across the edges), and the pieces it is made of, which the ball of a vertex shares.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Tetrahedra of one edge shell.
inline constexpr int kSrfVolShell = 1024;

// Appends to esup the tetrahedra around the edge (ip1, ip2), from the germ tetrahedron `germ`, that
// are not listed yet. ierr 0, or the walk's code (reported) when the shell cannot be listed. A full
// volume cavity ends the run (code 13) after its report.
void addshell_(int ip1, int ip2, int germ, int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa,
               Cols<const int> intmat, Cols<const int> esuel, StampCounter& counter, Vec1<int> tstamp, int mesup,
               int& nesup, Vec1<int> esup, int& ierr);

// Appends the tetrahedra tets[0..n-1] (a shell or a ball) that the volume cavity esup(1..nesup)
// does not hold yet. The walk that listed them has overwritten the stamps of its tetrahedra, so
// the cavity is stamped afresh first. false, with the line `who` and the capacity mesup, then
// "  RE-COMPILATION NEEDED ", when the volume cavity is full.
bool addnewtets_(const char* who, StampCounter& counter, Vec1<int> tstamp, int n, const int* tets, int mesup,
                 int& nesup, Vec1<int> esup);

// The line "  IELEM " naming a walk's germ tetrahedron, with its four vertices when it is one of
// the nelem tetrahedra.
void printgermtet_(Cols<const int> intmat, int nelem, int germ);
