// Periodic conditions: the mapping of a point across a condition, the pairing of the triangles and
// vertices of two periodic surfaces, walks along closed chains of linked records, and small helpers
// of the same family.
//
// A condition pairs two references (two surfaces or two lines) by a rigid transformation:
// integer record (leading dimension ldi): entry 1 the first reference, entry 2 the second, entry 3
// the type, 1 translation or 2 rotation; real record (leading dimension ldr): the translation
// vector in entries 1-3, or the centre P0 in entries 1-3 and three angles alpha, beta, gamma
// (radians) in entries 4-6. The forward map takes points of the first reference onto the second:
// p + v, or P0 + M (p - P0) with M = Rz(-gamma) Ry(beta) Rx(-alpha) (Rx turns y towards z, Ry z
// towards x, Rz x towards y); the backward map, for points of the second reference, is its exact
// inverse: p - v, or P0 + M^T (p - P0). Swapping the first two entries of the integer record
// therefore exchanges the two maps.
#pragma once

#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// The image q of point p lying on reference ref. ierr 0; 1 for a type other than 1 or 2 (q not
// written). A reference that is neither of the condition's ends the run (code 13) after its report.
void periocrd_(int ldi, int ldr, const int* condi, const double* condr, int ref, const double* p, double* q,
               int& ierr);

// Pairs the triangles and vertices of the periodic surfaces of the boundary triangulation `s`.
// bsurf: 4 int32 per surface reference 1..nsurf (entry 1 the number of its condition, 0 none;
// entries 2 and 4 are written: its number of live triangles and its first live triangle).
// Conditions: ncond records of ldi int32 and ldr doubles. Outputs: pface (partner of each
// triangle, 0 none) and ppoin (partner of each vertex, 0 none); front: work list of s.nface
// triangles. The triangles of a seed are paired with the other reference of the seed's condition,
// whichever side the seed lies on. Two paired surfaces with different triangle counts, or a live
// triangle of a periodic surface left without partner, end the run through the error exit (code 4)
// after their report. `counter` and `fstamp` (one per triangle) serve the localisation walks.
void am_setpsfcdt_(const LocSurface& s, StampCounter& counter, Vec1<int> fstamp, int nsurf, Cols<int> bsurf,
                   int ldi, int ldr, int ncond, const int* condi, const double* condr, Vec1<int> pface,
                   Vec1<int> ppoin, Vec1<int> front);

// Matches the vertices a(1..3) of a triangle of reference ref to those b(1..3) of its partner:
// first through the partner vertices already known, then each remaining vertex to the nearest
// free vertex of b to its image. match(k) = position 1..3 in b, 0 when none; ppoin is updated.
void ordpface_(const int* condi, const double* condr, int ref, Cols<const double> coord,
               Vec1<int> ppoin, const int* a, const int* b, int* match);

// Walks the closed chain of records through entry 2 of `chain` from record s and lists the value
// of each record (entry 1 of `values`), at most cap - 1 of them. n is the number listed; code 0
// when the chain closed, 1 when the capacity stopped the walk.
void persrf_(Cols<const int> values, Cols<const int> chain, int s, int cap, int& n, Vec1<int> list, int& code);
// The same walk watching for the record e: n is the number of values of the closed chain when e
// was met on it (or e = s), 0 when it was not.
void persrfline_(Cols<const int> values, Cols<const int> chain, int s, int e, int cap, int& n, Vec1<int> list,
                 int& code);

// The six edges (1,2), (1,3), (1,4), (2,3), (2,4), (3,4) of the tetrahedron tet by decreasing metric
// length (edge lengths by getlenedg_ in `mode` with the metrics of both ends): len(6) and the local
// vertex pairs (6 x 2).
void clasedg_(Cols<const double> coord, Cols<const double> met, const int* tet, double* len, int* pairs, int mode);

// The factor kQualScale = 1/(12 sqrt(3)) that turns a stored tetrahedron quality
// (unnormalised, 12 sqrt(3) for the regular tetrahedron) into its printed value.
void am_invquaelem_(double& value);

// Entry point kept for the CAD projection interface; it does nothing.
void am_projpoincad_();
