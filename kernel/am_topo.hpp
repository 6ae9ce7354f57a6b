// The kernel's view of a freshly read mesh: linking of tetrahedra and boundary triangles, checks of
// the input, internal surfaces and surface components, boundary edges and point germs.
//
// Arrays are caller-owned 1-based column views (`intmat`, `esuel`, `bface`, `fsufa` have 4 entries
// per entity); nothing here allocates except the reading-chain driver `link_fresh_mesh`. Numbers
// given in the arguments are checked against the capacities they index: bad input ends the run
// through the invalid-data exit (code 14) rather than writing out of bounds.
#pragma once
#include "support/cols.hpp"

#include <functional>

// ---------------------------------------------------------------------------------------------
// Face linking and element neighbours
// ---------------------------------------------------------------------------------------------

// Tetrahedron neighbours from a face hash keyed by the vertex sum. head: mhead entries (at least
// 3 * number of vertices); link: mlink entries (at least 4 * nelem). esuel gets the neighbour across
// each face or 0; nfree = number of faces left at 0.
void invois_(int mhead, int nelem, int mlink, Cols<const int> intmat, Cols<int> esuel, Vec1<int> head,
             Vec1<int> link, int& nfree);

// Boundary triangles to tetrahedra: writes -f into esuel, the owner into bface(4, f), the second
// tetrahedron of an internal triangle into fsufa(4, f) (the lower-numbered one), and turns a triangle
// bounding one tetrahedron so that it faces out. link: mlink entries (at least nface).
void tetofa_(int mhead, int nelem, int nface, int mlink, Cols<const int> intmat, Cols<int> esuel,
             Cols<int> bface, Cols<int> fsufa, Vec1<int> head, Vec1<int> link, int& nmiss, int& nreor,
             int& nint, int& nunat);

// Drops the triangles whose owner is 0, keeping the order of the others; map(f) = new number of f
// (0 for a dropped one); the negative entries of esuel are renumbered.
void cmpdisface_(int& nface, int nelem, Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, Vec1<int> map,
                 Cols<int> esuel);

// Triangle neighbours across edges (no non-manifold chains): fsufa(k, f) = the triangle across
// edge k or 0. head: mhead entries (at least 2 * number of vertices); link: mlink entries (at least
// 3 * nface). nopen = number of sides left at 0.
void invoif_(int mhead, int mlink, int nface, Cols<const int> bface, Cols<int> fsufa, Vec1<int> head,
             Vec1<int> link, int& nopen);

// 1 when face k1 of ie1 and face k2 of ie2 have the same three vertices, else 0.
int cmpfac_(Cols<const int> intmat, int k1, int ie1, int k2, int ie2);
// Smallest of entries 2..4 of rec when kind is 1, else entry 1.
int famin_(int kind, const int* rec);
// Lists the faces of the hash chain starting at face code `code`.
void declink_(int code, Vec1<const int> link, Cols<const int> intmat);
// Prints what the data base knows of vertex ip.
void prtvinfo_(int ip, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
               Cols<const double> bconr);

// Step "link the tetrahedra and their triangles" of every mesh reader: invois_ then tetofa_ on work
// arrays of its own, with the reader's messages; a missing boundary triangle ends the run with
// code 8; unattached triangles are squeezed out through cmpdisface_ (map in lface, one per triangle).
struct LinkCounts {
  int nfree = 0, nmiss = 0, nreor = 0, nint = 0, nunat = 0;
};
void link_fresh_mesh(int npoin, int nelem, int& nface, Cols<const int> intmat, Cols<int> esuel,
                     Cols<int> bface, Cols<int> fsufa, Vec1<int> lfasu, Vec1<int> lface, int verbosity,
                     LinkCounts& counts);
