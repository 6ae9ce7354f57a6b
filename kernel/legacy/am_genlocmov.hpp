// Local regeneration of a moved point: the small find-or-insert tables that stitch the new elements
// of a ball together.
//
// Face hash: records (element, local index); element > 0 is a tetrahedron whose face k is intmat at
// kTetFace[k], element <= 0 is the boundary triangle -element (bface rows 1 to 3), stored with local
// index 0. Edge hash: records (triangle, local edge l), the edge opposite vertex l: (2, 3), (3, 1),
// (1, 2). A face goes to bucket ((a + b + c) mod mhash) + 1, an edge to ((a + b) mod mhash) + 1; two
// faces (edges) match when they hold the same vertices in any order.
//
// Storage is the caller's: mhash bucket counts and 2 x mhash x mhash record integers (record i of
// bucket b is entity (b - 1) mhash + i of a Cols view of leading dimension 2). Nothing is removed; a
// table is emptied by zeroing its counts. A bucket that would hold more than mhash records prints
// "  ## ERROR: ADDFACHASH: INCREASE MHASH " (ADDEDGHASH for the edge hash) with mhash and
// "  RE-COMPILATION NEEDED ", and the routine returns kHashFull with the table as it was.
#pragma once

#include "support/cols.hpp"

inline constexpr int kHashFull = 1;

// Sets counts 1 .. n to 0; nothing for n <= 0.
void inifachash_(int n, Vec1<int> counts);
void iniedghash_(int n, Vec1<int> counts);

// Finds a record matching face k of tetrahedron t: returns its pair in (efound, kfound) and stores
// nothing; otherwise appends (t, k) to the face's bucket and returns (0, 0). Returns 0 or kHashFull.
int fndfachash_(Cols<const int> intmat, Cols<const int> bface, int mhash, Vec1<int> counts, Cols<int> records, int t,
                int k, int& efound, int& kfound);
// The same for edge l of triangle f of tria (rows 1 to 3 vertex numbers); records are read as
// triangles of tria.
int fndedghash_(Cols<const int> tria, int mhash, Vec1<int> counts, Cols<int> records, int f, int l, int& ffound,
                int& lfound);
// Appends (v1, v2) to bucket b without searching. Returns 0 or kHashFull.
int addfachash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2);
int addedghash_(int mhash, Vec1<int> counts, Cols<int> records, int b, int v1, int v2);
