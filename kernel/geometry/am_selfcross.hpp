// Self-intersection check of a triangulated surface through the face octree: every pair of
// triangles that cross each other (an edge of one through the other); triangles sharing a vertex
// are never tested.
#pragma once

// Component-wise minimum and maximum of n vectors of ndimn doubles (start values +-DBL_MAX, kept
// for n = 0).
void rmimxv1_(int ndimn, int n, double* vmin, double* vmax, const double* v);

// lcros(f) = the other face of the last crossing found involving face f (0 when none), nfacr the
// number of faces with a crossing. coord is normalised during the call and mapped back before it
// returns (its last bits may change). Work: locfa (ldoct x mocta), boxoc (ldbox x mocta), boxfa
// (ldbfa x nface), lcloo (mcloo), lclof and lcomp (mclof each), lflag (nface). ierro 1 when some face
// was left untested because its leaf or candidate list was full, else 0. A full octant table stops
// the run after its message.
void slfintrsctfa_(int ndimn, int ldfac, int ldoct, int ldbox, int ldbfa, int mocta, int mcloo, int mclof, int nface,
                   int npoin, const int* faces, double* coord, int& nfacr, int* lcros, int* locfa, int* lcloo,
                   int* lclof, int* lcomp, int* lflag, double* boxoc, double* boxfa, int& ierro);
