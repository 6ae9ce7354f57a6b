// Element readers of the input mesh: boundary triangles (duplicates removed, references checked),
// quadrilaterals cut into 2 triangles, cubic triangles cut into 9 flat ones, and pyramids, prisms
// and hexahedra cut into 2, 3 and 5 or 6 tetrahedra for an all-tetrahedral mesh.
//
// Every reader maps the file's vertex numbers through the record's renumbering (`lpoin`, entry
// v - 1 for file vertex v, defined for v in 1..npoin) and stores a triangle rotated so that its
// smallest vertex comes first (orientation kept) with its reference in the fourth slot of `bface`,
// and a tetrahedron in the order of switchTetIdx with its `coltet`. Every quadrilateral face is cut
// along the diagonal through its smallest file vertex number, so that two elements sharing a face
// cut it the same way and the result is conforming.
//
// The count of every keyword is checked against the record's capacities before anything is
// written (code 5). A file that cannot be read through (missing keyword, truncated lines) ends the
// run with code 14; bad elements (vertices out of range, repeated vertices) are reported, at most 15
// lines per reader, and dropped. Invalid triangle references end the run with code 7.
#pragma once
#include <cstdint>
#include <functional>

struct Parser;
struct msh;
struct HashTable;

// Cuts, on vertex numbers of the file (the choices depend on them only). The results hold the
// pieces as vertex numbers in the element's own order of the tables.
// Quadrilateral: 2 triangles; returns the configuration, 0 (cut along 0-2) when min(q0, q2) is below
// min(q1, q3), else 1 (along 1-3).
int vardoa_cutQuad(const int32_t q[4], int32_t tri[2][3]);
// Pyramid (base 0-1-2-3, apex 4): the base turned so that its smallest vertex comes first, then 2
// tetrahedra; returns 2.
int vardoa_cutPyramid(const int32_t p[5], int32_t tet[2][4]);
// Prism (triangles 0-1-2 and 3-4-5, 3 above 0): turned so that its smallest vertex comes first,
// then 3 tetrahedra; returns 3.
int vardoa_cutPrism(const int32_t p[6], int32_t tet[3][4]);
// Hexahedron (faces 0-1-2-3 and 4-5-6-7, 4 above 0): turned so that its smallest vertex comes
// first, then 5 tetrahedra when no face away from that vertex is cut through the opposite corner,
// else 6; returns the number of pieces.
int vardoa_cutHexahedron(const int32_t h[8], int32_t tet[6][4]);
// Cubic triangle (vertices 0-2, edge nodes 3-4 on 0-1, 5-6 on 1-2, 7-8 on 2-0, face node 9): 9
// flat triangles.
void vardoa_cutP3Triangle(const int32_t t[10], int32_t tri[9][3]);

// Reads "Triangles" into `bface` from position 1 (`nface` starts at 0). `table` is the duplicate-face
// table (vardoa_NewHashTable) shared with the quadrilateral reader; with a null table the reader
// uses one of its own for its triangles. Ends the run with code 7 when a kept triangle has a
// reference below 1 (unless "-noref"; with "-ignore-negative-surf" the reference is made positive
// instead, with a warning), with code 5 when the triangles exceed the capacity and with code 14
// when the keyword cannot be read through.
void vardoa_readtri(int64_t file, Parser* opt, msh* mesh, HashTable* table);
// The same checks on n rows that `next` gives (row i from 0: three file vertex numbers and the
// reference), the triangles of a mesh held in arrays.
using TriangleRows = std::function<void(int64_t i, int64_t row[4])>;
void vardoa_readtrirows(Parser* opt, msh* mesh, HashTable* table, int64_t n, const TriangleRows& next);

// Stores one triangle given as three file vertex numbers and a reference after the current ones.
// `index` is the element's 0-based number in the file (for messages); `spare` is not used. A vertex
// outside 1..npoin drops it silently, two equal vertices drop it with a message. No duplicate or
// reference check. Ends the run with code 5 when the triangle capacity is full.
void vardoa_addsubtri(int32_t npoin, int64_t index, Parser* opt, msh* mesh, void* spare, const int32_t triangle[4]);

// Reads "Quadrilaterals", cuts each into 2 triangles appended after the current ones, with the
// duplicate check against `table` (null: a table of its own) and the reference check (code 7).
void vardoa_readqua(int64_t file, Parser* opt, msh* mesh, HashTable* table);

// Read "Pyramids", "Prisms" or "Hexahedra" and append their tetrahedra; each returns 0 when the
// file has none of its kind, else 1.
int vardoa_readpyr(int64_t file, Parser* opt, msh* mesh);
int vardoa_readpri(int64_t file, Parser* opt, msh* mesh);
int vardoa_readhex(int64_t file, Parser* opt, msh* mesh);

// Reads "TrianglesP3" and appends 9 triangles per element; sets `ldcubic` to 7 and gives `bfap3`
// 7 int32 per stored triangle (left zero).
void vardoa_readp3tri(int64_t file, Parser* opt, msh* mesh);
