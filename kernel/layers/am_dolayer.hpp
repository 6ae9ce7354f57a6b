// One boundary layer: its points inserted in four passes over the normals, the mesh before the
// optimisation written, the optional optimisation and swaps, and the layer's statistics.
#pragma once

#include "support/cols.hpp"

struct msh;
struct BlTables;
struct BlRun;

// The normals of mode `mode` from the point records (lplay, nplay of them) and the normals (lnor,
// nlnor), into list (count n): 0 the normal of every record with one normal when unlinked; 1 the
// first normal of every record with two or more when unlinked; 2 the heads of chains of more than
// one normal (the count and " merged-normals " printed when iprt is 1); 3 the normals 2.. of the
// records with several (the count and " multi-normals " printed when iprt is 1). Dropped normals
// (0) are not listed.
void am_norlist_(int mode, int ldplay, int nplay, Cols<const int> lplay, int ldnor, int nlnor, Cols<const int> lnor,
                 int& n, int* list, int iprt);

// The closure step of a layer: nothing to do in this system.
void am_blclosure_();

// Inserts layer il (of nl) after its extrusion: the germs from the non-layer tetrahedra, the
// passes of modes 2, 0, 1, 0 (am_insmulti_), the closure, "before-optim.meshb", the optimisation
// (iopt(300)) and the swaps between the layers (iopt(301), am_dolayerswap_) and the statistics.
// npoin_start: the point count on entry. The optimisation is that of the interface (am_optbllay_,
// room for every interface edge in each list).
void am_dolayer_(msh& m, BlTables& t, BlRun& run, int il, int nl, int& npoin_start);

// The interface slots packed between two layers: the live faces keep their order, the deleted
// slots go, every face number kept in the tables (neighbours, germs, the front face of each wall
// triangle) follows, the per-point and per-triangle maps as far as npoin and nface (the mesh's
// counts; -1: the whole capacity). Returns the number of live faces (nfabo afterwards).
int am_itfcompact_(BlTables& t, int npoin = -1, int nface = -1);
