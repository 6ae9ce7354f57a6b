// Small operators of the surface optimisation family: the front of triangles a surface optimisation
// may touch, an older surface swap pass over the boundary-edge swap swapfrq_, the levels of the
// surface vertices counted in edges from the lines and corners, a report of the distance to the
// user projection plug-in's geometry, and an empty position optimiser. Boundary-point types are
// those of bconi entry 4 (0 corner or end point, 1 line point, 2 surface point).
#pragma once

struct msh;

// The live triangles on a selected surface (surfsel(lfasu) = 1) whose owner and second tetrahedron
// (bface 4, fsufa 4), where they exist, lie in selected domains (domsel(coltet) = 1); in mode 1 only
// those with a vertex of type 0 or 1. list(1..nlist) in increasing order.
void am_createsurfront_(int mode, int ldbi, int unused1, int unused2, int unused3, int unused4, int nface,
                        int unused5, const int* lpoib, const int* bconi, int unused6, int unused7, const int* coltet,
                        const int* bface, const int* fsufa, const int* lfasu, const int* surfsel, const int* domsel,
                        int unused8, int& nlist, int* list);

// The older surface swap pass: on when iopt(80) is positive or -7. excl(s) = 1 for the surfaces s
// (1..nsurf) with surfsel(s) = 0. For every live triangle of a positive, not excluded surface and
// its edges 1..3, a neighbour on the same surface across a plain surface edge (type 0 in the edge
// table of mesh) is swapped with swapfrq_ (quality switch 1; the reference quality refq, or with
// refq > 0 the smallest quael over the edge's shell, is handed over as its height threshold) and
// " ierro " printed with its code. swapfrq_'s 10-integer work record carries the memory flag (entry
// 1) and two limits (entries 2, 3): a flag 1 ends the pass, with the error and ierr 1 unless both
// counters of usage (the first adds the shell size of every swap) reach the limits. itag1 and itag2
// (per tetrahedron; itag2 cleared on entry) are cleared for the new tetrahedra.
void am_swapsurf_(msh* mesh, const int* iopt, double refq, int ndim, int nnode, int melem, int npoin, int& nelem,
                  int nface, const double* coord, int* intmat, int* esuel, int* bface, int* fsufa, const int* lfasu,
                  int* stamp, const double* met, double* volel, double* quael, double* hgt, double* facare,
                  double* facqua, int* mark, const int* surfsel, int nsurf, int* excl, int* itag1, int* itag2,
                  int* usage, int& ierr);

// Levels of the surface vertices: fbase (per vertex) the surface germs (setbasefr_); level 1 for the
// vertices of the boundary points of type 0 or 1 with a germ, then breadth first over the surface
// edges (edgefr2_, 512 neighbours), level k for k - 1 edges; -1 for the vertices with a germ that no
// line or corner reaches. list(1..nlist) the vertices level by level, then the unreached ones in
// boundary-point order. An edgefr2_ failure ends the routine with its lines and a partial list.
void am_frtopolen_(int npoin, int nface, const int* bface, const int* fsufa, int ldbi, const int* bconi, int nbpoi,
                   int* fbase, int* level, int* list, int& nlist);

// The largest distance between a surface point (type 2) and its projection by the user plug-in
// (surface bconi 5, normal bconr 3-5); printed when one projection succeeded. Changes nothing.
void am_ucadrprt_(int unused1, int unused2, int ldbi, int ldbr, int nbpoi, const double* coord, const int* bconi,
                  const double* bconr);

// No argument, no effect.
void optim_pos_();
