// Fast compaction in the middle of an edge-based remeshing pass, and the refresh of the measures of
// the elements an operation created.
#pragma once
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "support/cols.hpp"

struct msh;

// Compacts the mesh in place: drops the points no live element uses (those of the live tetrahedra,
// or of the live triangles when there is none) with their boundary points, and the deleted
// tetrahedra and triangles; renumbers the data base, the mesh's global edge table and the caller's
// lists; clears the walk stamps (counter 1), leaves lpoin the identity and lpoib exact, zeroes the
// four counters of memspace; then checks the neighbours of every tetrahedron, the internal
// triangles and the edge table of the triangles (a fault is printed, the run goes on).
//
// From `a`: coord, met, colpoi and bgerm (two per-vertex integers moving with their vertex), pmark
// (cleared), the boundary points (lpoib, bconi, bconr), intmat, esuel, coltet, velem, vele1, helem,
// bface, fsufa, lfasu, farea, fqual, and lpoin, lelem, lface as the vertex, tetrahedron and triangle
// maps. `mesh` holds the edge table (null: none).
//
// mode 1: the caller's lists hold boundary triangles; 0: tetrahedra. The plain lists (count, list)
// lose their deleted and out-of-range entries, then follow the renumbering; the pair lists (count,
// two integers per pair, the element first) keep their length, a deleted element becoming 0.
void fastmsh5_(msh* mesh, int mode, int& npoin, int& npoib, int& nelem, int& nface, const CompactArrays& a,
               StampCounter& counter, int npair1, Cols<int> pairs1, int npair2, Cols<int> pairs2, int& nlist1,
               Vec1<int> list1, int& nlist2, Vec1<int> list2, int* memspace);

// Six times the volume, quality and squared minimal height (criterion 1) of the tetrahedra
// nelem0+1..nelem, and area and quality of the triangles nface0+1..nface (velem, vele1, helem,
// farea, fqual of `a`). updatevhq_ also writes `value` into `faceint` for each new triangle.
void updatevhq2_(int nelem0, int nface0, int nelem, int nface, const CompactArrays& a);
void updatevhq_(int nelem0, int nface0, int nelem, int nface, const CompactArrays& a, int value, Vec1<int> faceint);

// Closes the holes that surface insertions leave in the boundary triangles: the last live
// triangles move, one by one, into the free slots lfree(1..nfree) (increasing), holes at the end
// are dropped; every reference to a moved triangle follows (the neighbours' fsufa entries, the
// entry -f of its owning and second tetrahedra in esuel, the germs `base` of its vertices), its
// old slot keeps -(new number) as first vertex, lfasu and the two per-triangle reals `r1`, `r2`
// move with it and `fint` is 0 at the new slot. The caller's list (count, list) is first squeezed
// to its live triangles, then follows the moves. nface shrinks past the last live triangle; nfree
// becomes 0 and the triangle usage of memspace (null: none) is lowered by the old nfree. The
// mesh's edge table is then checked (mesh null: not). A moved triangle on a non-manifold edge is
// followed in the cyclic list of that edge (the triangle before it names the new slot). An occupied
// free slot, a neighbour or a cyclic list that does not point back or a failed check prints
// "  ## ERROR: CMPRESFACFAST : WRONG DATA BASE, PLEASE REPORT " and ends the run (code 13); a
// tetrahedron that does not point back is only reported.
void cmpresfacfast_(msh* mesh, int& nface, Cols<int> esuel, Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu,
                    Vec1<int> fint, Vec1<int> base, Vec1<double> r1, Vec1<double> r2, int& nfree, Vec1<const int> lfree,
                    int& nlist, Vec1<int> list, int* memspace);

// Closes up the dead triangles of m (first vertex 0 or less) keeping the live ones in their order,
// so that what follows sees them as it would have in a room that had not filled (a later triangle
// is still a later one). With each live triangle move its vertices, neighbours, tetrahedra,
// surface, area, quality and mark, and every number that names it follows: the neighbours' links
// (the negative ones of a non-manifold edge's cyclic list), the tetrahedra's links -f, the germs
// `germ` of the vertices (null: none; a germ on a dead triangle becomes 0) and the caller's list
// list[0..nlist-1], squeezed to its live entries in their order, each of marks[0..nmarks-1] (a
// list position p: the first p entries) becoming the number of entries kept among its first p.
// The slots past the new count are cleared. `map` is scratch. Returns the number of slots freed.
int cmpresfacord_(CavMesh& m, int& nlist, int* list, int* marks, int nmarks, Vec1<int> germ, std::vector<int>& map);
