// The reinsertion pass of the volume optimisation: a vertex of a bad tetrahedron whose face
// neighbour violates the metric Delaunay criterion is reinserted, its cavity re-meshed as its own
// ball through the cavity operator.
#pragma once
#include "support/cols.hpp"

struct msh;

// The reinsertion pass over the tetrahedra of the domains d with tagvol[d] = 1 worse than the swap
// threshold (dopt(200), normalised): from the front list when ifront >= 1 (the new tetrahedra worse
// than it are then appended to the front list, capacity mfront, after one compaction of its dead
// entries when full, else "  ## not enough space to store front of elements "), else from every
// tetrahedron. Returns at once without tetrahedra or with the swap option at 0 or below.
// For a listed tetrahedron E and each face l in turn with a neighbour N of its domain whose vertex
// opposite E lies in E's metric circumsphere, the vertex P of E opposite that face gets the cavity
// grown from N (delselvoswp_, 2056 tetrahedra at most), reduced by am_vredcav_ and re-meshed as the
// ball of P (insmetgen_, volume only; point removal as the swap strategy allows); the first success
// ends the tetrahedron. The new tetrahedra worse than the threshold make the stack of the next
// sub-pass (at most 20, while one reinserts). stack, next: two work lists of mstack entries.
// A reconnection is made only when its worst new tetrahedron is better than the worst of its
// cavity and it keeps the adapted edge lengths (am_cavkeeplen_ over the unit range): so a
// reinsertion never undoes another one, nor a swap, and never coarsens the mesh.
// fmark: the caller's front mark, moved with the entries when the front list is compacted (null:
// none).
// counts (six, zeroed on entry): 1 refused reconnections, 4 reinsertions, 5 candidates tried,
// 6 vertices the reconnections removed; printed at verbosity 3 or more under the labels of the
// swap counters. The stamps and counts of m are kept up to date; the deleted tetrahedra stay in the
// arrays (the caller compacts).
void am_reinsopt_(msh& m, Vec1<const int> tagvol, int ifront, int mfront, int& nfront, int* front, int mstack,
                  int* stack, int* next, int* counts, int* fmark = nullptr);
