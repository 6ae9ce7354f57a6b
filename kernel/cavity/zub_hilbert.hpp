// Hilbert ordering of points to insert.
//
// A batch of points is ordered along the three-dimensional Hilbert curve of its bounding box, so
// that consecutive insertions lie close together in space. Each point gets a code of 15 base-8
// digits (0 .. 8^15 - 1), one digit per level of refinement, from the coder `Hilbert3d` that the
// vertex renumbering of the input mesh uses as well (driver/vardoa_renum.hpp); the curve starts
// along z, then x, then y. Codes are sorted ascending with `qsortlii_`; points with equal codes
// come out in the order that sort leaves (the same for the same input).
//
// Points are numbered from 1; coordinates hold 3 doubles per point. One array of 64-bit codes is
// taken from the heap per call (a run that cannot have it ends with code 5).
#pragma once

// perm(1..n) = ibase + 1 .. ibase + n in the curve order of the n points of `xyz`.
void zub_insertorder_(const int& n, const int& ibase, const double* xyz, int* perm);

// Orders in place the nlist vertex numbers of `list` along the curve of the bounding box of the
// first npoin vertices of `coord`. An entry outside 1..npoin leaves the list as it was.
void zub_insertorderfro_(const int& npoin, const int& nlist, const double* coord, int* list);

// As zub_insertorder_, with a flag per point (flag(ibase + i) for point i): a point with a
// negative flag is set apart and ordered right after the last point of the input that is coded.
// Prints "nnegbs %d \n\n" with the number set apart. Ends the run with status 1, after its message,
// when every point is set apart (n = 0 included), when none is, or when n < 0.
void zub_insertorder_base_(const int& n, const int& ibase, const double* xyz, int* perm, const int* flag);

// ---- front ordering --------------------------------------------------------------------------
// Orders the nlist vertex numbers of `list` along the Hilbert curve of the first npoin vertices of
// `coord` (zub_insertorderfro_); the last two arguments are not read.
void sortfro_(const int& npoin, const int& nlist, const double* coord, int* list, int unused5, int unused6);
