// Conventions of the older prism-layer code: the numbering of a layer prism, the signs of its side
// diagonals, the six configurations in which three tetrahedra fill it, its split, and the read-back
// and ordering of the tetrahedra of a layer element in a cut mesh.
//
// A prism is P1..P6: P1, P2, P3 the bottom triangle (on the wall, (P2 - P1) x (P3 - P1) towards the
// top), P(i+3) above P(i). Side face k stands on (Pk, Pk+1); its sign is +1 when its diagonal joins Pk
// to the top of Pk+1, -1 when it joins Pk+1 to the top of Pk. Arrays hold entities from 1; arguments
// named `unused` are not read. The plain stops print their lines and end the run (code 13).
#pragma once

// Side face k of the prism on triangle (t1, t2, t3) stands on the triangle's edge opposite vertex
// kEdgPri[k].
inline constexpr int kEdgPri[3] = {2, 1, 3};

// Configuration 1..6 of the three side signs `orient`, 0 when they match none ((1,1,1), (-1,-1,-1) or
// an unset 0).
void getconfig_(const int* orient, int& iconf);
// The same and, per side face, the number of the prism's tetrahedra holding its diagonal; signs that
// match no configuration print their lines and stop.
void getshellconfig_(const int* orient, int& iconf, int* nsh);
// The side signs of the prism erected on the boundary triangle `face` (t1, t2, t3) from the per-edge
// signs: esufa(k) the surface edge opposite vertex k, edge 2 vertices an edge, ldiag a sign an edge.
void getorien_(int nedge, const int* face, const int* esufa, const int* edge, const int* ldiag, int* orient);
// The configuration number of the signs of triangle iface read in the triangle's own edge order
// (0 exactly when no split exists). ld: leading dimension of bface and esufa.
void isvalid_(int ld, int unused1, int unused2, int iface, const int* bface, const int* esufa, const int* edge,
              const int* ldiag, int& iconf);
// The three tetrahedra of configuration iconf (4 vertices each in tet) numbered t1, t1 + 1, t1 + 2,
// and their neighbours (4 each in neigh: the other tetrahedra, -ibot and -itop, 0 for side faces).
// A configuration outside 1..6 writes nothing and gives ierr 1.
void pris2tet_(const int* prism, int ibot, int itop, int iconf, int t1, int* tet, int* neigh, int& ierr);
// The prism numbering turned by one step: (P3, P1, P2, P6, P4, P5).
void ppermut_(const int* prism, int* turned);
// The tetrahedra (1 to 3, in list) of the layer element of itet: those face-connected to it with its
// prism colour lprism (below 1: outside the layer, nt 0). A fourth one prints its lines and stops.
void subtet_(int ld, int unused, int itet, const int* intmat, const int* esuel, const int* lprism, int& nt, int* list);
// 1 when the four vertex numbers differ pairwise, else 0.
void isvalidtet_(const int* v, int& flag);
// The ntet tetrahedra of one layer element reordered (first, middle, last): the most vertices of the
// lowest colour of the first tetrahedron first, the most of a greater colour last (ties to the
// earlier). Colours below 1 or below that lowest colour print their lines and stop.
void ordtetgen_(int ld, int unused1, int unused2, const int* blcol, const int* intmat, int ntet, int* list);
// The same with the point colours 1 (lower) and 2 (upper) only; any other colour stops.
void ordtet_(int ld, int unused1, int unused2, const int* blcol, const int* intmat, int ntet, int* tets);
// The layer element standing on the wall triangle iface, read back from the cut mesh: its 1 to 3
// tetrahedra in lower-to-upper order (ntet, tets), its points as a prism in the numbering above
// (a pyramid repeats an upper point; one tetrahedron gives P4 = P5 = P6) and, for a pyramid, pyram
// (base, apex). bface column: 3 vertices and the owner tetrahedron; srfflag per reference (1: a
// layer surface); the cap of a collapsed element has reference lfasu(iface) + refoff. ierr 1 for a
// deleted triangle or one off the layer surfaces, 2 without owner, 3 an owner that misses it.
void subtet2_(int ld, int unused1, int unused2, int unused3, int iface, int unused4, const int* srfflag,
              const int* bface, int unused5, const int* lfasu, int refoff, const int* intmat, const int* esuel,
              const int* lprism, const int* blcol, int& ntet, int* tets, int* prism, int* pyram, int& ierr);
