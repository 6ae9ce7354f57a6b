// The growth budget of one remeshing pass: freed boundary points, points, tetrahedra and boundary
// triangles since the last compaction, each with its capacity. memspace holds four pairs (freed,
// capacity) in that order.
#pragma once

void inimemspace_(int npoib, int npoin, int nelem, int nface, int* memspace);
void uptmemspace_(int npoib, int npoin, int nelem, int nface, int* memspace);
void addmemspace_(int tag, int c1, int c2, int c3, int c4, int* memspace);
void rstmemspace_(int* memspace);
void rstmemtet_(int* memspace, int n);
void rstmemfac_(int* memspace, int n);
// 1 when some counter is strictly above its capacity, else 0.
int dotass_(const int* memspace);
void prtmemspace_(const int* memspace);
