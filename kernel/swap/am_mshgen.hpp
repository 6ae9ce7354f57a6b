// The sliver test of the volume generator and of the generic swap.
#pragma once

// Flags the slivers among tetrahedra first..last of intmat (nnode vertex numbers per entity;
// coordinates 3 per vertex): with c the sliver angle of the cavity options (insgetangsliver_), a
// tetrahedron whose six edges have exactly three face-normal dot products above c and three below
// -c is a 3-3 sliver, exactly two above and four below a 4-2 sliver. flag(e) becomes 1 for a
// sliver, 0 otherwise (also for a deleted tetrahedron); n33 and n42 count the two kinds. Nothing is
// written when last < first. Unread: insdum, ldcoord, npoin, nelem.
void am_flagsliver_(int insdum, const int* insiopt, const double* insropt, int ldcoord, int nnode, int npoin,
                    int nelem, const double* coord, const int* intmat, int* flag, int& n33, int& n42, int first,
                    int last);
