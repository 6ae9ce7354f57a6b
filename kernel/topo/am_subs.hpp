// Vector and array utilities of the kernel: fills, copies, gathers, element-wise arithmetic, sums
// and extrema, compression of an index range by a mark relation, elements-surrounding-points
// lists, the neighbour check of one tetrahedron, the selection of boundary faces on flagged
// surfaces, an affine transform of coordinates, and the log's flush and stop routines.
//
// Every vector is the caller's, numbered from 1 in the kernel's sense and passed as a pointer to
// its first entry, with its length n; a length of 0 or less makes a routine a no-op unless a result
// for the empty vector is given. Two-dimensional arrays are stored one column per entity with the
// leading dimension given beside them. Arguments named `unused` are never read.
#pragma once

// ---- element-wise routines -------------------------------------------------------------------

void ifilvc_(int n, int* a, int c);                    // a(i) = c
void rfilvc_(int n, double* a, double c);              // a(i) = c
void ifilvv_(int n, int* a, const int* b);             // a(i) = b(i)
void rfilvv_(int n, double* a, const double* b);       // a(i) = b(i)
void igather_(int n, int* a, const int* idx, int unused, const int* b);          // a(i) = b(idx(i))
void rgather_(int n, double* a, const int* idx, int unused, const double* b);    // a(i) = b(idx(i))
void imincv_(int n, int* a, const int* b, int c);      // a(i) = min(b(i), c)
void imincv_s_(int n, int* a, const int* b, int c);
void imaxcv_(int n, int* a, const int* b, int c);      // a(i) = max(b(i), c)
void iadcv_s_(int n, int* a, const int* b, int c);     // a(i) = b(i) + c
void radcv_(int n, double* a, const double* b, double c);  // a(i) = b(i) + c
void rmucv_(int n, double* a, const double* b, double c);  // a(i) = b(i) * c
void isuvv_(int n, int* a, const int* b, const int* d);    // a(i) = b(i) - d(i)
void iadv_(int n, int& s, const int* a);               // s = sum of a; 0 when n <= 0
void iadv_s_(int n, int& s, const int* a);
void radv_(int n, double& s, const double* a);         // s = sum of a; 0 when n <= 0
void imaxv_(int n, int& s, const int* a);              // s = max of a; -2147483647 when n <= 0
// Minimum and maximum; 2147483647 and -2147483647 when n <= 0.
void imimav_(int n, int& smin, int& smax, const int* a);
// Minimum and maximum; the largest double and its negative when n <= 0.
void rmimav_(int n, double& smin, double& smax, const double* a);

// ---- compressions ----------------------------------------------------------------------------
// Append to list, in increasing order, every i of 1..n whose mark stands in the relation `code` to
// `value` (-2: mark < value, -1: mark /= value, 1: mark = value, 2: mark > value); nlist is the
// number appended. Another code prints its error lines and stops the run (exit code 13).

// Looks at the code only when n >= 1; sets `nchunk` to 1.
void icmpresp_(int n, int* list, const int* marks, int code, int value, int& nlist, int& nchunk);
void icmpresp_p_(int n, int* list, const int* marks, int code, int value, int& nlist);
// The same on row `row` of the mark table marks(ldim, n).
void icmpresmp_p_(int n, int* list, int ldim, int row, const int* marks, int code, int value,
                  int& nlist);
// The same result, computed in `nprol` chunks (1 to 512; outside that range the run stops).
void icmpresmp_(int n, int* list, int ldim, int row, const int* marks, int code, int value,
                int& nlist, int nprol);

// ---- elements surrounding points -------------------------------------------------------------
// For elements(ldim, nelem) with nnode vertices each and np1 = number of vertices + 1: esupp has
// np1 entries, esup room for mesup. Afterwards the elements around vertex p are
// esup(esupp(p) + 1 .. esupp(p + 1)) in increasing element order, and nesup = esupp(np1). A list
// that does not fit mesup prints its lines and stops the run (exit code 13). Vertex numbers outside
// 1..np1-1 (deleted elements) are not listed.
void fiesupb_(int ldim, int nnode, int nelem, int unused, int np1, int mesup, const int* elements,
              int* esup, int* esupp, int& nesup);

// ---- neighbour consistency of one tetrahedron ------------------------------------------------
// Checks, across every face of tetrahedron ielem with a positive neighbour in esuel(nnode, *),
// that the neighbour holds the face and lies on the other side of it; ierr = 1 on a fault (its
// lines are printed when iprint = 1), else 0.
void chkesuen_(int nnode, int unused1, int unused2, int ielem, const int* elements, const int* esuel,
               int& ierr, int iprint);

// ---- boundary faces on flagged surfaces ------------------------------------------------------
// Selects the live faces of faces(ldim, nface) whose surface reference s (1 <= s <= nref) has
// surftab(1, s) /= 10 and surftab(3, s) > 0 (surftab is 4 x nref); marks(f) = 1 for them (0 for
// the others), list(1..nsel) their numbers in increasing order, out(1..4, k) (leading dimension
// ldim) the first four integers of the k-th selected face. Flushes standard output.
void ovl_fifabo_(int ldim, int unused, int nface, int& nsel, const int* faces, const int* surfref,
                 int* out, int* marks, int* list, int nref, const int* surftab);

// Smallest, largest and mean of values(list(i)), i = 1..n, printed on two lines. An empty list
// gives the largest double, 0 and a mean of 0.
void rmimxleptslst_(int unused1, int unused2, int n, const int* list, const double* values,
                    double& smin, double& smax, double& smean);

// xout(i, p) = sum_k matrix(3(i-1)+k) (xin(k, p) + shift(k)) + translation(i), for i = 1..3 and
// p = 1..n; both arrays have leading dimension ldim (at least 3). xout may be xin.
void trrotcoor_(int ldim, int n, const double* shift, const double* matrix, const double* translation,
                const double* xin, double* xout);

// Flushes an output unit: 6 is standard output, 0 standard error; other units hold nothing.
void myflush_(int unit);

// Stops the run at once (exit code 13, with no message of its own).
[[noreturn]] void stop_gen_();
