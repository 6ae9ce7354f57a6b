// Removal of a long interior edge that the split passes cannot split: re-meshing its shell as the
// ball of one of its ring vertices.
#pragma once
#include "kernel/cavity/am_genins.hpp"

// Edge j (kTetEdgeOther order, 1..6) of tetrahedron ie, longer than lmax in the metric, whose
// split point the point filter refuses: a vertex of its ring lies beside its middle, so no point
// goes on the edge, and the edge stays long however often it is split. Its shell (closed, one
// domain, at most cav.mesup tetrahedra) is re-meshed as the ball of the ring vertex that makes the
// best new tetrahedra, among those whose new edges (to the ring vertices it is not joined to) are
// no longer than lmax and whose new tetrahedra are all valid and better than 0.95 times the worst
// of the shell (the generic swap's gain): the long edge goes, every vertex stays. The operator runs with insiopt/insropt (their
// height target is set to -1). True when the edge went: cav then holds the deleted tetrahedra and
// the new ones are those appended after the count on entry. ifull: the operator's capacity flag.
bool am_remlongedge_(CavMesh& m, int* insiopt, double* insropt, int ie, int j, double lmax, CavLists& cav,
                     CavWork& w, int& ifull);
