// The volume optimisation of a mesh whose boundary has been remeshed with curved triangles: five
// cycles that break constrained tetrahedra (four vertices that may not move: boundary vertices or
// vertices of tetrahedra of domains left alone), move the points of blobs grown around the worst
// tetrahedra with the L-BFGS mover, swap inside the last blobs, and end with the ordinary swap and
// smoothing passes; statistics before, between the phases and after, and a full compaction.
//
// Stamps are the record's: vertex stamps pmark, tetrahedron stamps lelem, counter m.stamp.
#pragma once
#include "support/cols.hpp"

struct msh;

// The optimisation of the domains d (1..ndom) with tagvol[d] = 1. stat (nstat entries, at least 8
// for the quality statistics: entry 2 the worst normalised quality of the last table) and stat2
// (nstat2) are cleared first. Without tetrahedra it returns at once and prints nothing. dopt(200)
// not positive becomes 2.0, dopt(210) negative becomes 2.0 (0 stays).
void am_optimvol_lbfgs_(msh& m, int ndom, Vec1<const int> tagvol, int nstat, double* stat, int nstat2,
                        double* stat2);

// The statistics that frame it: at verbosity 2 or more the mesh and metric as debug files
// ("dbg_optvol_in" or "dbg_optvol_out" .meshb/.solb); then the edge-length tables of the live
// tetrahedra of optimised domains (all edges, volume edges with an end off the boundary, surface
// edges with both ends on it; a full edge list says the tables are incomplete) and their quality
// table (into stat, entry 2 the worst); in output mode (mode 1) also the quality of the constrained
// tetrahedra among them.
void optim_prints_(msh& m, int ndom, Vec1<const int> tagvol, int nstat, double* stat, int mode);

// A fresh stamp: live tetrahedra of optimised domains get it in estamp, the four vertices of any
// other live tetrahedron in vstamp.
void mrkoptimdomn_(int ne, Cols<const int> intmat, Vec1<int> estamp, Vec1<int> vstamp, int& counter,
                   Vec1<const int> coltet, Vec1<const int> tagvol);

// True when each vertex of tetrahedron t has lpoib > 0 or a vertex stamp of at least `stamp`.
bool iscst_(Cols<const int> intmat, Vec1<const int> lpoib, Vec1<const int> vstamp, int stamp, int t);

// The counter advanced by 2 and the marking of mrkoptimdomn_ with it; then the constrained
// tetrahedra (live, stamped, iscst_) in increasing number into list (capacity mlist). ierr 1 when
// the list is full (nlist then counts the one that did not fit).
void frocst_(int ne, Cols<const int> intmat, Vec1<const int> lpoib, Vec1<int> vstamp, Vec1<int> estamp, int& counter,
             Vec1<const int> coltet, Vec1<const int> tagvol, int mlist, int& nlist, int* list, int& ierr);

// The quality histogram of the constrained tetrahedra stamped at least `counter` (they get the
// next stamp) into stat.
void consthistelmqua_(msh& m, double* stat);

// The constrained swap pass: the constrained tetrahedra are collected (frocst_); none worse than
// half the presence factor prints "Skipped constrained removal for lack of bad cst. elements." and
// gives ierr -1; else the swap pass runs on them as its front list, they are collected again and
// "  N ---> M constrained tetrahedra." is printed with removed = N - M. A full list prints
// "swapmovcst error" and gives ierr 1 (removed 0). srfflags: one per surface reference.
void swapcst_(msh& m, Vec1<const int> tagvol, int* srfflags, int mlist, int& nlist, int* list, double presence,
              int& removed, int& ierr);
