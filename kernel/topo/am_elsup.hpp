// Elements surrounding points and elements: the counts and lists of the elements around each point
// of an element array, in pointer-and-list form, the tetrahedra across the faces of every
// tetrahedron and the triangles across the edges of every triangle.
//
// Element arrays hold one column of `ld` entries per element, its first entries the vertex
// numbers (4 for a tetrahedron, 3 for a triangle), numbered from 1. `n` is the number of points plus
// one. The elements around point p are esup1(esup2(p) + 1 .. esup2(p + 1)); esup2(1) = 0 and
// esup2(n) = nesup is the list length. An element is listed under p once for every occurrence of p
// among its vertex entries. Arguments named `unused` are never read. Every array is passed as a
// pointer to its first entry and read from 1.
//
// `nprol` is the processor count of the run (the fourth integer of the run's record mpp_info, 1 on
// the command-line road): the blocked routines split their items into nprol contiguous blocks of
// (items div blocks) + 1 items each, visited one after the other.
//
// Capacity stops print their lines and end the run with exit code 13; a vertex number outside
// 1 .. n - 1 (below 1 is allowed where a routine skips it) ends the run as invalid input (code 14)
// before anything is written out of range.
#pragma once

// esup2 only: esup2(p + 1) - esup2(p) is the number of entries of p; every entry counts.
void fcntsup1_(int nvert, int ld, int nelem, int unused, int n, const int* elements, int* esup2, int& nesup);

// Lists, each point's list in increasing element order; vertex entries below 1 are skipped (the
// element is still listed under its other vertices). The leading dimension is nvert.
void fielsup_(int nvert, int nelem, int unused, int n, int mxsto, const int* elements, int* esup1, int* esup2,
              int& nesup);

// Lists, each point's list in increasing element order; every entry counts.
void fielsup1_(int nvert, int ld, int nelem, int unused, int n, int mesup, const int* elements, int* esup1,
               int* esup2, int& nesup);

// Tetrahedron neighbours from the lists of the same tetrahedra: entry j of a tetrahedron (leading
// dimension ld for elements and neighbours) is the tetrahedron across face j (opposite vertex j), 0
// where none. A face shared by more than two tetrahedra links the last candidate of the list scanned
// and leaves the table unsymmetric there.
void fielsuep_(int ld, int nelem, int unused1, int unused2, int unused3, const int* elements, const int* esup1,
               const int* esup2, int* esuel, int nprol);
// One block of fielsuep_, tetrahedra first .. last: neither clears the neighbour array nor writes a
// reverse entry outside the block.
void fielsuep_p_(int ld, int unused1, int unused2, int unused3, int unused4, const int* elements, const int* esup1,
                 const int* esup2, int* esuel, int first, int last);

// Triangle neighbours (nedge entries a triangle, 3 in practice): entry j is the triangle across edge
// j (opposite vertex j), the first one found, whatever its orientation; 0 where none. count and mark
// are work arrays of npoin integers.
void fiese2b_(int ld, int nedge, int nelem, int npoin, int unused1, int unused2, const int* elements,
              const int* esup1, const int* esup2, int* neigh, int* count, int* mark);
// The same, linking only triangles whose shared edge runs in opposite directions (consistently
// oriented); among several such partners the one of lowest edge number, then earliest in the list,
// and the edge is counted in a warning line. More than 2001 triangles at a point stops the run.
void fiesue2_(int nedge, int ld, int nelem, int npoin, int unused1, int unused2, const int* elements,
              const int* esup1, const int* esup2, int* neigh, int* count, int* mark);

// Blocked lists: the elements of block 1 first, then block 2, ..., each block in decreasing element
// order. lpoin is a work table of mstor integers (npoin rows, one column per block); the blocks used
// are kproc = min(mstor div npoin, nprol). mstor < npoin or a list longer than mesup stops the run.
void fielsup1p_(int nvert, int ld, int nelem, int npoin, int n, int mstor, int mesup, const int* elements,
                int* esup1, int* esup2, int* lpoin, int& nesup, int nprol);

// The three stages of fielsup1p_ and the bodies of their blocks.
// Count: lpoin(p, k) = occurrences of p in blocks 1 .. k; esup2(p + 1) = occurrences of p.
void elsuploop1_(int nvert, int ld, int nelem, int npoin, int unused, int kproc, const int* elements, int* lpoin,
                 int* esup2);
// Counts the nelem elements from `elements` into column `block` of lpoin (cleared by the caller).
void elsuploop1_p_(int nvert, int ld, int nelem, int npoin, int unused, const int* elements, int* lpoin, int block);
// Inclusive prefix sum of esup2(1 .. n) in nprol blocks (more than 512 stops the run).
void elsuploop2_(int n, int* esup2, int nprol);
// Inclusive prefix sum of a(1 .. len); total = a(len) (0 when len < 1).
void elsuploop2_p1_(int len, int* a, int& total);
// a(i) += value for i = 1 .. len.
void elsuploop2_p2_(int len, int* a, int value);
// Fill: each block fills its slots of each list from their end.
void elsuploop3_(int nvert, int ld, int nelem, int npoin, int unused1, int unused2, int kproc, const int* elements,
                 int* esup1, const int* esup2, int* lpoin);
// The fill of one block, elements first .. last, with column `block` of lpoin.
void elsuploop3_p_(int nvert, int ld, int unused1, int npoin, int unused2, int unused3, int unused4, int first,
                   int last, const int* elements, int* esup1, const int* esup2, int* lpoin, int block);

// a(i) = value for i = 1 .. n; nothing for n <= 0.
void ifilvc_s_(int n, int* a, int value);
