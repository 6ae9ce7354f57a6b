// Insertion of one sub-layer of prisms, pyramids and tetrahedra into a tetrahedral mesh: the cuts
// of a prism and a pyramid into tetrahedra with diagonals fixed by the point numbers (so that
// neighbouring elements agree), the link of one triangle edge through a face table, and the
// insertion with its new boundary triangles.
//
// A prism is (1, 2, 3) below and (4, 5, 6) above, point k + 3 on point k; a pyramid the base
// (1, 2, 3, 4) in cyclic order and the apex 5. Tetrahedron face k is opposite vertex k, triangle
// edge k opposite vertex k. Entities are numbered from 1. The plain stops print their lines and end
// the run (code 13).
#pragma once

#include "support/cols.hpp"

struct HashTable;

// The three tetrahedra (4 points each in tet) of the prism renumbered to start at its smallest
// point (position tpos, the lower on ties; tpos >= 4 turns it over), every quadrilateral cut
// through its smallest point; neigh (4 each) their links: the other two numbered nt + 1..nt + 3,
// nlow across the prism's lower triangle and nup across its upper one, 0 on the sides.
void prism2tet_(const int* prism, int* tet, int* neigh, int nt, int nlow, int nup, int& tpos);
// The two tetrahedra of the pyramid, its base cut through its smallest base point; neigh all 0.
void pyra2tet_(const int* pyra, int* tet, int* neigh);
// Links edge k of triangle f with the triangle that filed the same edge in `table` (either order of
// its points), or files it; a third triangle on the edge is linked to the first again. A full table
// ends the run.
void updatefsufa_(HashTable* table, Cols<const int> bface, Cols<int> fsufa, int f, int k);

// The mesh, the sub-layer (nprism records of 6) and the layer data of the insertion.
struct SubLayerInsert {
  int melem = 0, mface = 0, mboun = 0, npoin = 0, nelem = 0, nface = 0, nboun = 0;
  Cols<const double> coord;
  Cols<int> intmat, esuel, bface, fsufa, bconi;
  Vec1<int> lfasu;
  Vec1<const int> srfflag;             // per reference 1..nref, 1 on a layer surface
  int nref = 0;
  Vec1<int> lpoib, lpoin;
  Vec1<int> tzero, fzero, tone;        // per new tetrahedron 0 and 1, per new triangle 0 (may be unset)
  Vec1<int> front;                     // per triangle: 1 owned by the sub-layer, > 1 opened
  int nlist = 0;
  const int* list = nullptr;           // triangles marked for removal
  Cols<const int> bldat;               // row 4: the normal of a layer point
  Cols<const int> nordat;              // row 1 the kind of a normal (2 on a surface), row 3 its surface
  int nprism = 0;
  Cols<const int> recs;                // 6 per record
  Vec1<const int> link;                // per point: -(layer point), or a point whose link is read
};

// Appends the sub-layer's tetrahedra, links them with each other, with the tetrahedra behind the
// opened triangles and with the owned triangles, closes the uncovered faces with new triangles
// (their reference from the points' normals), rebuilds the triangle links, removes the opened
// triangles, checks every tetrahedron and renumbers the boundary points (type 2 each). Every
// capacity is checked before the first write; nprism 0 inserts nothing.
void inssublay_(SubLayerInsert& m);
