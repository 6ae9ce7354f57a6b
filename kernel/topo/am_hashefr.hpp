// Small chained hash tables of the kernel, kept in caller-owned integer arrays.
//
//  hshefr   edges (vertex pairs): records of 6 integers
//           (first vertex, second vertex, occurrence count, attribute 1, attribute 2, next record)
//  hshefr2  edges with every occurrence listed: records of 6 integers
//           (first vertex, second vertex, unflagged occurrences, all occurrences, newest occurrence,
//           next record) and occurrence entries of 3 integers (attribute A, attribute B, older entry)
//  hshbfa   triangles (vertex triples): records of 6 integers
//           (three vertices, attribute 1, attribute 2, next record)
//  hshmrk   a set of vertex numbers: two parallel arrays (key, next entry)
//
// Bucket heads hold the first record of each chain (0 = empty); the bucket of a key is
// 1 + (key AND (nhash - 1)), so nhash should be a power of two. Records are numbered from 1 in the
// order of insertion and never removed; a new record goes to the front of its chain. The tables never
// grow: a full table gives ierr = 101 and the caller decides. No state is kept between calls.
#pragma once
#include "support/cols.hpp"

// Edge table.
void am_inihshefr_(int nhash, int& nlist, Vec1<int> heads);
void am_addhshefr_(int ip1, int ip2, int iatt1, int iatt2, int nhash, int mlist, int& nlist,
                   Vec1<int> heads, Cols<int> records, int& irec, int& ierr);
void am_findhshefr_(int ip1, int ip2, int nhash, Vec1<const int> heads, Cols<const int> records,
                    int& irec, int& ierr);
void am_prthshefr_(int nhash, Vec1<const int> heads, Cols<const int> records);
void am_stathshefr_(int nhash, int nlist, Vec1<const int> heads, Cols<const int> records);

// Edge table with occurrence lists; records and occurrences share the capacity mlist.
void am_inihshefr2_(int nhash, int& nlist, int& nocc, Vec1<int> heads);
void am_addhshefr2_(int ip1, int ip2, int iatta, int iattb, int iflag, int nhash, int mlist,
                    int& nlist, int& nocc, Vec1<int> heads, Cols<int> records, Cols<int> occurrences,
                    int& irec, int& ierr);

// Triangle table.
void am_inihshbfa_(int nhash, int& nlist, Vec1<int> heads);
void am_addhshbfa_(int ipa, int ipb, int ipc, int iatt1, int iatt2, int nhash, int mlist, int& nlist,
                   Vec1<int> heads, Cols<int> records, int& irec, int& ierr);
void am_prthshbfa_(int nhash, Vec1<const int> heads, Cols<const int> records);
void am_stathshbfa_(int nhash, int nlist, Vec1<const int> heads, Cols<const int> records);

// Vertex set; the caller resets its count n.
void am_inihshmrk_(int nhash, Vec1<int> heads);
void am_addhshmrk_(int ip, int nhash, Vec1<int> heads, int mesup, int& n, Vec1<int> keys,
                   Vec1<int> nexts, int& ierr);

// Put two (three) integers in increasing order.
void hshsort2_(int& a, int& b);
void hshsort3_(int& a, int& b, int& c);
