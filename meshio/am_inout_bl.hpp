// Boundary-layer debug writers: the layer points of a wall with their normals, the typed ridge
// edges of the wall and, in some members, the tips of the normals, layer points with their own
// coordinates and the tetrahedra of the layers; and the walk writers of a failed point location.
//
// Every writer opens its GMF file(s) in dimension 3 with the version of GetFilVer on 28 bytes per
// vertex and 16 per triangle (npoin and ntri as passed), writes each keyword with the exact number
// of lines that follow it and closes the file before it returns. A file that cannot be created
// prints "  ## ERROR: CANNOT CREATE FILE " and a line naming it with the system's reason, a write
// that fails on the way "  ## WARNING: CANNOT WRITE FILE <name>: <reason>"; the writer then
// returns false (true when its files were written through) and its caller warns and goes on
// (gmf_debug_unwritten). No writer ends the run: a code outside its table is written as it
// stands and reported.
//
// Arrays (entities numbered from 1):
//  lplay  9 integers per layer point: vertex, class, number k of normals (at most 6), k normal
//         numbers; a list entry below 1 is no active normal.
//  lnor   6 integers per normal: word 1 an integer the chain writers print, word 3 the base point
//         (at the head of a chain), word 4 the previous normal of the same point (0 at the head),
//         word 6 the end point (0 while it has none).
//  vec    3 doubles per normal.
//  edges  2 vertices per edge with one type code each; every member but gmfwrtblnorbodyfull_
//         writes a code as reference by the table 0: not written, 2: 4, 3: 6, 4: 2, 5: 1.
// The tip of normal n at vertex v is coord(v) + len(n) vec(n); tips follow the mesh vertices as
// npoin + 1, ... in record and list order, one per active normal.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// The reference of an edge type code (0 for a code that writes no edge); a code outside the table
// is reported and kept as its own reference.
int bl_edge_ref(int code);

// ---------------------------------------------------------------------------------------------
// The two per-layer files of the layer generation.
// "intsurf.<layer>.meshb": Vertices (vref), Triangles (reference 1), Normals, NormalAtVertices
// (normal, vertex), Edges (typed edges, then per layer point the segment from word 3 to word 6 of
// its first normal, (1, 1) without normals), Corners (word 3 of each point's first normal, 1
// without normals).
bool gmfwrtblnorbody_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord,
                      Vec1<const int> vref, Cols<const int> tris, int nplay, Cols<const int> lplay, int nlnor,
                      Vec1<const double> unused_a, Vec1<const double> unused_b, Cols<const double> vec,
                      Cols<const int> lnor, int nedge, Cols<const int> edges, Vec1<const int> codes);
// "intsurfnor.meshb": triangles with trefs, Normals scaled by fa(n) fb(n) ((0, 0, 0) for a normal
// without end point), NormalAtVertices, Edges of positive code with the code as reference.
bool gmfwrtblnorbodyfull_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord,
                          Vec1<const int> vref, Cols<const int> tris, Vec1<const int> trefs, int nplay,
                          Cols<const int> lplay, int nlnor, Vec1<const double> fa, Vec1<const double> fb,
                          Cols<const double> vec, Cols<const int> lnor, int nedge, Cols<const int> edges,
                          Vec1<const int> codes);
// As gmfwrtblnorbodyfull_ with the scaled normals as they stand, the normals of record iv only and
// the edges by the table.
bool gmfwrtblnorbodyfulliv_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord,
                            Vec1<const int> vref, Cols<const int> tris, Vec1<const int> trefs, int unused2,
                            Cols<const int> lplay, int nlnor, Vec1<const double> fa, Vec1<const double> fb,
                            Cols<const double> vec, Cols<const int> lnor, int nedge, Cols<const int> edges,
                            Vec1<const int> codes, int iv);
// Normals from the chains (coord(base) - coord(end), zero and reported when either is no vertex),
// Edges by the table, Corners npoin0 + 1..npoin.
bool gmfwrtblnorbodyfull2_(std::string_view name, int unused, int npoin, int npoin0, int ntri,
                           Cols<const double> coord, Vec1<const int> vref, Cols<const int> tris,
                           Vec1<const int> trefs, int nplay, Cols<const int> lplay, int nlnor, int unused2,
                           int unused3, int unused4, Cols<const int> lnor, int nedge, Cols<const int> edges,
                           Vec1<const int> codes);
// Vertices (0), Triangles (1), chain normals, NormalAtVertices, Edges (table), Tetrahedra: the live
// ones of non-zero colour with the colour.
bool gmfwrtbltet_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord, int ntet,
                  Cols<const int> intmat, Vec1<const int> tetcol, Cols<const int> tris, int nplay,
                  Cols<const int> lplay, int nlnor, int unused2, int unused3, int unused4, Cols<const int> lnor,
                  int nedge, Cols<const int> edges, Vec1<const int> codes);

// ---------------------------------------------------------------------------------------------
// Members with tips or coloured by the class of the vertex's record (v2r: record of a vertex,
// sign ignored, 0 for none; sflags: one flag per surface, a null array keeps every triangle).
// Tips, triangles with trefs, point-to-tip Edges (flag of the normal, else class 1: 2, 2: 1, 0).
bool gmfwrtblnor_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord, int unused2,
                  Cols<const int> tris, Vec1<const int> trefs, int nplay, Cols<const int> lplay,
                  Vec1<const double> len, Cols<const double> vec, Vec1<const int> nflags);
// Vertices with their class, the kept triangles with lfasu, Edges by the table; statistics line
// and legend (gmfwrtblnor21_: no legend).
bool gmfwrtblnor2_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord, int unused2,
                   Cols<const int> tris, Vec1<const int> lfasu, const int* sflags, int nplay, Cols<const int> lplay,
                   int unused3, int unused4, int unused5, int unused6, Vec1<const int> v2r, int nedge,
                   Cols<const int> edges, Vec1<const int> codes);
bool gmfwrtblnor21_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord, int unused2,
                    Cols<const int> tris, Vec1<const int> lfasu, const int* sflags, int nplay, Cols<const int> lplay,
                    int unused3, int unused4, int unused5, Vec1<const int> v2r, int nedge, Cols<const int> edges,
                    Vec1<const int> codes);
// Vertices with their class then the tips, Tetrahedra (all, 0), kept triangles, Edges: the typed
// edges, then the point-to-tip segments (first normal of a record by its class through the table,
// every further one 20); statistics line and legend.
bool gmfwrtblnor2vol_(std::string_view name, int unused, int npoin, int ntri, int ntet, Cols<const double> coord,
                      int unused2, Cols<const int> tris, Vec1<const int> lfasu, const int* sflags,
                      Cols<const int> intmat, int nplay, Cols<const int> lplay, Vec1<const double> len,
                      Cols<const double> vec, int unused3, Vec1<const int> v2r, int nedge, Cols<const int> edges,
                      Vec1<const int> codes);
// As gmfwrtblnor2vol_ without Tetrahedra; a triangle is kept by the flag of tsurf(t) and written
// with trefs.
bool gmfwrtblnor3_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord, int unused2,
                   Cols<const int> tris, Vec1<const int> tsurf, Vec1<const int> trefs, const int* sflags, int nplay,
                   Cols<const int> lplay, Vec1<const double> len, Cols<const double> vec, int unused3,
                   Vec1<const int> v2r, int nedge, Cols<const int> edges, Vec1<const int> codes);
// Older records (9 integers: vertex, number p of pairs, p pairs (normal, first point of a chain))
// and next points: tips of the pairs' normals, Triangles (1), Edges from the record's vertex to
// the last point of each chain, RequiredVertices (positive vflags). Prints nothing.
bool gmfwrtblpoint_(std::string_view name, int unused, int npoin, int ntri, Cols<const double> coord,
                    Cols<const int> tris, int unused2, int unused3, int nrec, Cols<const int> recs,
                    Vec1<const int> next, Vec1<const int> vflags, Cols<const double> vec, Vec1<const double> len);
// Three files "<name>.meshb" (mesh vertices and the nbl layer points, triangles with trefs, Edges
// base-to-point (1), links between layer points (0) and between vertices (2)), "<name>.solb" (the
// per-vertex values then 0 per layer point) and "<name>.surf.meshb" (the layer points and the
// surface triangles through v2bl). Prints nothing.
bool gmfwrtblcoo_(std::string_view name, int unused, int npoin, int ntri, int nstri, Cols<const double> coord,
                  int unused2, Cols<const int> tris, Vec1<const int> trefs, Cols<const int> stris, int nbl,
                  Cols<const int> blrec, Cols<const double> blcoo, int nlink, Cols<const int> links,
                  Vec1<const int> v2bl, Vec1<const double> vals);

// ---------------------------------------------------------------------------------------------
// Layer meshes: Vertices (0), Triangles (0 in gmfwrtmshbl_, trefs in the others), Tetrahedra (all,
// 0), then Corners: the vertices of non-zero mark in increasing order; gmfwrtmshblpbc_: the vertex
// of every layer point of class 2, then RequiredVertices those of class 1. Version by GetFilVer.
bool gmfwrtmshbl_(std::string_view name, int ndimn, int npoin, int ntet, int ntri, Cols<const double> coord,
                  Cols<const int> intmat, Cols<const int> tris, Vec1<const int> marks);
bool gmfwrtmshbl2_(std::string_view name, int ndimn, int npoin, int ntet, int ntri, Cols<const double> coord,
                   Cols<const int> intmat, Cols<const int> tris, Vec1<const int> trefs, Vec1<const int> marks);
bool gmfwrtmshblpbc_(std::string_view name, int ndimn, int npoin, int ntet, int ntri, Cols<const double> coord,
                     Cols<const int> intmat, Cols<const int> tris, Vec1<const int> trefs, int nplay,
                     Cols<const int> lplay);

// Walks: "<name>.meshb" with the mesh vertices and the point p as vertex npoin + 1 (reference 0),
// the listed tetrahedra whose number is positive with their position in the list counted from 0,
// p as corner and, for a positive vertex, the edge from it to p. gmfwrtpath2_: the listed boundary
// triangles, the edge whatever the vertex; prints nothing.
bool gmfwrtpath_(std::string_view name, int unused, int npoin, int unused2, Cols<const double> coord, const double* p,
                 Cols<const int> intmat, int vertex, int nlist, Vec1<const int> list);
bool gmfwrtpath2_(std::string_view name, int unused, int npoin, int unused2, Cols<const double> coord,
                  const double* p, Cols<const int> tris, int vertex, int nlist, Vec1<const int> list);

// Interface list: a text file ("zub.inter" for a null name) holding "3 <n>", then for each i the
// value of k = map1(map2(i)), 0 where k is below 1.
bool gmfwrtinter_(const char* name, int n, Vec1<const int> map1, Vec1<const int> map2, int unused,
                  Vec1<const int> values);

// ---------------------------------------------------------------------------------------------
// Prism layers: elements of 6 vertex numbers, a tetrahedron when e5 = e6 = 0, a pyramid when only
// e6 = 0, a prism (bottom e1 e2 e3, top e4 e5 e6) when neither is 0; an element with e5 = 0 and e6
// not 0 is neither counted nor written. Version by GetFilVer on npoin vertices and 36 bytes per
// element.
// Tetrahedra (0), Pyramids (1), Prisms (2); prints "   % Output <name>  ".
bool gmfwrtblpris_(std::string_view name, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems);
// As gmfwrtblpris_ under "<name>.<iteration>.meshb", for every iteration.
bool gmfwrtblprisite_(std::string_view name, int iteration, int npoin, int nelem, Cols<const double> coord,
                      Cols<const int> elems);
// Every element with its colour; prints nothing.
bool gmfwrtblpriscol_(std::string_view name, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems,
                      Vec1<const int> colour);
// As gmfwrtblpriscol_ with the boundary faces (neighbour entry not positive; 6 entries per
// element): Triangles (tetrahedron faces and prism bottoms with the reference of triangle f of
// the entry -f, 0 for an entry 0; prism tops 1000), Quadrilaterals (prism sides, 1001).
bool gmfwrtblpriscol2_(std::string_view name, int npoin, int nelem, Cols<const double> coord, Cols<const int> elems,
                       Cols<const int> neigh, Vec1<const int> colour, Vec1<const int> trefs);
// The layer in its mesh: Triangles of status 0 or 1 and positive first vertex (trefs), Tetrahedra:
// the layer's then the live ones of intmat (0), Pyramids (1), Prisms (2).
bool gmfwrtblmesh_(std::string_view name, int npoin, int nbl, int ntet, int nface, Cols<const double> coord,
                   Cols<const int> elems, Cols<const int> intmat, Cols<const int> tris, Vec1<const int> trefs,
                   Vec1<const int> status);
// The layer's outer surface renumbered in order of first use (the unflagged boundary triangles,
// then the element tops); Vertices carry their mesh number; Triangles: the tops (base + 1), then
// the kept boundary triangles (lfasu). Prints " NbrFac <n> ".
bool gmfwrtblprisfa_(std::string_view name, int npoin, int nelem, int nface, Cols<const double> coord,
                     Cols<const int> elems, Cols<const int> tris, Vec1<const int> lfasu, int base,
                     Vec1<const int> sflags, int unused);

// ---------------------------------------------------------------------------------------------
// Layer recovery dumps: coord holds npoin + 1 points, the last one extra. Vertices npoin + 1 (the
// marks as references where given, the extra point 0), Tetrahedra, then Edges: the 9 edges of
// the prism over each listed face whose three vertices have mark 1 (ab, bc, ca, uv, vw, wu, au,
// bv, cw; the top u v w through the vertex map). Prints "   % Output <name> Mesh ndimn=.., mpoin=..".
// Version by GetFilVer.
// The listed tetrahedra with absolute vertex numbers, the one prism from bottom to top.
bool gmfwrtblrecov_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, Cols<const int> intmat,
                    const int* bottom, const int* top, int ntet, Vec1<const int> list);
// One, two or three given tetrahedra (4 vertices each, in `tets`).
bool gmfwrtblrecov2_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, const int* tet,
                     Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface,
                     Vec1<const int> faces);
bool gmfwrtblrecov22_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, const int* tets,
                      Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface,
                      Vec1<const int> faces);
bool gmfwrtblrecov23_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, const int* tets,
                      Cols<const int> bface, Vec1<const int> map, Vec1<const int> marks, int nface,
                      Vec1<const int> faces);
// The listed tetrahedra as stored with their position in the list from 0; the top through the
// map applied nlay times (once for nlay 1 or less).
bool gmfwrtblrecov2n_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, Cols<const int> intmat,
                      int ntet, Vec1<const int> list, Cols<const int> bface, int nlay, Vec1<const int> map,
                      Vec1<const int> marks, int nface, Vec1<const int> faces);
// The listed tetrahedra as stored with their position in the list from 0; no edges.
bool gmfwrtblshell_(std::string_view name, int ndimn, int npoin, Cols<const double> coord, Cols<const int> intmat,
                    int ntet, Vec1<const int> list, Vec1<const int> marks);
