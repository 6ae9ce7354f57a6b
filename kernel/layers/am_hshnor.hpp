// The map from a boundary-layer normal to the body faces (and points) it belongs to, hung from the
// mesh record (hshNrm2Fac, null when none). A fixed pool of cells with one last-in first-out list
// per normal 0..n; an entry > 0 is a body face, an entry < 0 minus a point. The map is one block of
// memory, freed with the record.
#pragma once

#include "support/cols.hpp"

struct msh;

// (Re)creates the map for normals 0..n with m cells, every list empty; n or m below 1: ierr 1 and
// nothing changed. A map that cannot be allocated ends the run with code 5.
void am_ininor2fa_(msh& m, int n, int ncell, int& ierr);
// Frees the map (nothing when none).
void am_freenor2fa_(msh& m);
// Puts `entry` at the front of the list of normal k. No map or k outside 0..n: ierr 1. No free cell
// left: "HASH TABLE NORMAL TO FACE FULL" and the run ends with code 13.
void am_hshadfa_(msh& m, int k, int entry, int& ierr);
// Empties the list of normal k, its cells back to the free chain.
void am_hshrefa_(msh& m, int k, int& ierr);
// The faces (positive entries) of the list of normal k, in list order, into list(1..cap); count
// out; ierr 2 once the list is full with entries left.
void am_hshgefa_(msh& m, int k, int cap, int& count, int* list, int& ierr);
// The points (negated negative entries) of the list of normal k, likewise.
void am_hshgepo_(msh& m, int k, int cap, int& count, int* list, int& ierr);
