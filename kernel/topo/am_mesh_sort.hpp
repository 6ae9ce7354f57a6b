// Sorting routines and the real-keyed heap of the kernel.
//
// Quicksorts: each sorts positions 1..n of its keys into ascending order in place and moves every
// companion with its key (not stable). Median-of-three quicksort with straight insertion on ranges
// of at most seven entries and a fixed stack of pending ranges; a range that keeps partitioning
// badly is finished by heapsort, so every sort is O(n log n). Nothing is allocated.
//
// `hefa`: a binary min-heap of (integer item, real key) pairs in caller arrays items(*), keys(*)
// with the count nhefa (0 = empty); the smallest key sits at position 1. An entry whose key equals
// its parent's rises above it on insertion.
//
// Arrays are the caller's, numbered from 1, passed as pointers to their first entry. Arguments
// named `unused` are never read.
#pragma once
#include <cstdint>

// ---- quicksorts ------------------------------------------------------------------------------
void qsortri_(int n, double* keys, int* tags);                          // one integer per key
void qsortii_(int n, int* keys, int* tags);                             // one integer per key
void qsortlii_(int n, std::int64_t* keys, int* tags);                   // one integer per key
void qsortr3ri_(int n, double* keys, double* triplets, int* tags);      // triplets(3, n) and tags(n)
void qsortr4ri_(int n, double* records, int* tags);   // records(4, n) keyed by their first value
void qsortrii_(int n, double* keys, int* pairs);                        // pairs(2, n)

// ---- heap ------------------------------------------------------------------------------------
// Insert (item, key). When the heap already holds mhefa entries, prints its three lines and stops
// the run (exit code 13).
void adhefa_(int mhefa, int& nhefa, int item, double key, int* items, double* keys);
// The same insertion without a capacity check (the two are identical).
void adhefat_(int unused, int& nhefa, int item, double key, int* items, double* keys);
void rordvadhefa_(int unused, int& nhefa, int item, double key, int* items, double* keys);
// Remove the entry at `position` (1 pops the smallest); a position outside 1..nhefa changes
// nothing. The heap order holds afterwards. The three are identical.
void rehefa_(int unused, int& nhefa, int position, int* items, double* keys);
void rehefat_(int unused, int& nhefa, int position, int* items, double* keys);
void rordvrehefa_(int unused, int& nhefa, int position, int* items, double* keys);
// order(1..min(nsel, n)) = the positions of the smallest of keys(1..n), smallest first; hitems and
// hkeys are work space of n entries.
void rordv_(int n, int nsel, const double* keys, int* order, int* hitems, double* hkeys);

// ---- swaps and copies ------------------------------------------------------------------------
void swr_(double& a, double& b);
void swi_(int& a, int& b);
void swrtab_(double* a, double* b, int n);
void switab_(int* a, int* b, int n);
// out(1..3) = array(1..3, idx) for array(ldim, *).
void rto3r_(int ldim, int unused, const double* array, int idx, double* out);

