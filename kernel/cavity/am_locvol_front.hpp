// Fronts of a layer-by-layer sweep over the tetrahedra, from the boundary (or from the region
// already treated) inwards: the vertices between the treated part and the rest, and the untreated
// tetrahedra that touch them.
#pragma once
#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The first front: done(1..nelem) cleared; vert(1..nvert) the vertices, once each, of every boundary
// triangle (first vertex positive) whose owner, or whose second tetrahedron (fsufa entry 4), is
// positive and not flagged, then of every face between a live flagged tetrahedron (treated) and an
// unflagged one; front(1..nfront) every live unflagged tetrahedron holding one of them, in
// increasing order. One fresh stamp marks both lists. ierr 1 when a list is full (its count at the
// last entry that fitted), else 0.
void findinifr_(int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                Cols<const int> esuel, Vec1<const int> eflag, Vec1<int> done, StampCounter& counter,
                Vec1<int> vstamp, Vec1<int> tstamp, int mvert, int& nvert, Vec1<int> vert, int mfront, int& nfront,
                Vec1<int> front, int& ierr);

// Moves the front one layer on: the tetrahedra of front(1..nfront) are marked done; vert(1..nvert)
// lists the vertices of their faces towards unflagged tetrahedra not done, reach(v) the tetrahedron
// across that face; the new front is those tetrahedra (once per vertex) and, grown through the
// list, every neighbour not flagged, not done and not yet in it that holds one of those vertices.
// Takes two stamps (vertices met, new front). An empty front gives empty lists. ierr 1 when a
// list is full (its count at the last entry that fitted), else 0.
void findnxtfr_(Vec1<int> reach, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> eflag,
                Vec1<int> done, StampCounter& counter, Vec1<int> vstamp, Vec1<int> tstamp, int mvert, int& nvert,
                Vec1<int> vert, int mfront, int& nfront, Vec1<int> front, int& ierr);

// Empties the mesh of what it can: for each vertex ip in turn, one vertex jp of its germ (ip first
// among the germ's, never one with keep(jp) non-zero) has its ball re-meshed as the ball of ip by the
// cavity operator (options: defaults with iblsrf 1, icol 1, ngwstp 10; height target the smaller of
// `target`, when positive, and the smallest helem of the ball, else none). A success sets onto(ip)
// to ip, adds the removed vertices to nremov, counts ncoll, makes the new tetrahedra germs and lists
// the deleted ones in lfree (capacity mfree); a vertex with no success counts in nrej and in stats
// (by its last code, 1..mstat). One line per attempt, the summary " nrem ,nrej " at the end. When the
// operator runs out of element room, the freed slots are filled with the last tetrahedra
// (cmprestetfast_) and the pass resumes at ip; with too few freed slots the message "NO MORE/ENOUGH
// SPACE" is printed and ifull is 1. The germs are made again on entry (setbase_).
void emptymesh0_(CavMesh& m, int* insiopt, double* insropt, CavWork& w, Vec1<const int> keep, Vec1<int> base,
                 Vec1<int> onto, double target, int mfree, int& nfree, Vec1<int> lfree, int& nremov, int& ncoll,
                 int& nrej, int mstat, Vec1<int> stats, int* memspace, int& ifull);
