// Control coefficients of quadratic elements from term tables, the quality of a P2 triangle, and
// the closed-form Jacobian coefficients of a planar quadratic triangle with their derivatives and
// the cavity validity constraints.
#include "kernel/curved/p2_coefs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernel/curved/p2_common.hpp"
#include "support/fatal.hpp"

namespace {

// Ends the program after printing the message, which lets the position functions go on without an
// error value of their own.
[[noreturn]] [[gnu::cold]] void bad_index(const char* msg) {
  std::fputs(msg, stderr);
  vardoa_internalexit_();
}

// A multi-index of degree n has entries between 0 and n that add up to n. The position formulas
// rely on this, and an index that breaks it would address the wrong coefficient.
inline bool valid_index(int n, const int* a, int m) {
  int s = 0;
  for (int i = 0; i < m; ++i) {
    if (a[i] < 0 || a[i] > n) return false;
    s += a[i];
  }
  return s == n;
}

// Written with fputs and not through a format, so each message carries its own line end.
constexpr const char* kBadTri = " #ERROR : posTri wrong coefficients in input\n";
constexpr const char* kBadTet = " #ERROR :posTet wrong coefficients in input\n";

// Position of a triangle multi-index given as 3 small integers (validated).
template <class T>
int pos_tri(int n, const T* a) {
  // The entries may be signed char or int depending on the table, so they are widened before the
  // check.
  const int v[3] = {int(a[0]), int(a[1]), int(a[2])};
  if (!valid_index(n, v, 3)) bad_index(kBadTri);
  // Ranks by first exponent ascending, then second descending. For n = 2 the order is (0,2,0),
  // (0,1,1), (0,0,2), (1,1,0), (1,0,1), (2,0,0), at positions 0 to 5.
  return n * v[0] + n - v[0] * (v[0] - 1) / 2 - v[1];
}

// Position of a tetrahedron multi-index, found by counting the indices that precede it. For n = 2,
// (1,0,1,0) has six indices with a smaller first exponent, then one with a larger second exponent,
// then a third exponent of 1, which gives 6 + 1 + 1 = 8.
template <class T>
int pos_tet(int n, const T* a) {
  const int v[4] = {int(a[0]), int(a[1]), int(a[2]), int(a[3])};
  if (!valid_index(n, v, 4)) bad_index(kBadTet);
  int pos = 0;
  // first exponent ascending: all indices with a smaller first exponent come before
  for (int i = 0; i < v[0]; ++i) pos += (n - i + 1) * (n - i + 2) / 2;
  // The degree left for the last three exponents; for a given second exponent j there are m - j +
  // 1 indices.
  const int m = n - v[0];
  // second exponent descending
  for (int j = m; j > v[1]; --j) pos += m - j + 1;
  // third exponent ascending
  return pos + v[2];
}

// P(alpha) - P(beta) of a Vec row (two multi-indices of `len` entries).
inline void vec_diff(int p, const signed char* row, int len, const double* ctrl, const int* bez2lag, double* out,
                     bool tet) {
  // The rank of each multi-index goes through bez2lag to find its node in ctrl. Nodes have three
  // coordinates there, for planar triangles too.
  const int ia = bez2lag[tet ? pos_tet(p, row) : pos_tri(p, row)];
  const int ib = bez2lag[tet ? pos_tet(p, row + len) : pos_tri(p, row + len)];
  for (int c = 0; c < 3; ++c) out[c] = ctrl[3 * ia + c] - ctrl[3 * ib + c];
}

}  // namespace

// Entry point for separate exponents. An invalid index ends the program, so the result needs no
// check.
int posTri(int n, int i, int j, int k) {
  const int a[3] = {i, j, k};
  return pos_tri(n, a);
}

// As posTri, with the four exponents of a tetrahedron index.
int posTet(int n, int i, int j, int k, int l) {
  const int a[4] = {i, j, k, l};
  return pos_tet(n, a);
}

// Maps the rank from posTri to the node order corners first, then edges 12, 23, 31. Index (0,1,1)
// has rank 1 and maps to node 4, the control point of edge 23. It has to agree with kTriEdges.
const int P2TriBez2Lag[6] = {1, 4, 2, 3, 5, 0};
// The same for posTet ranks, with the edge nodes in the order of kTetEdges. Index (0,1,0,1) has
// rank 1 and maps to node 8, the edge between the second and the fourth corner.
const int P2TetBez2Lag[10] = {1, 8, 5, 3, 9, 2, 4, 7, 6, 0};

// The term tables: every row follows from the rule of its table (Bernstein coefficients of
// det(dx/dl2, dx/dl3), of the sum of squared edge derivatives, and of the tetrahedron's triple
// product), with the unit multi-indices taken in the order (e3, e2, e1) on the triangle and
// (e4, e3, e2, e1) on the tetrahedron, so that consecutive rows share their first vector.
const signed char P2TriVec[12 * 6] = {
    0, 1, 1, 1, 0, 1,
    0, 0, 2, 1, 0, 1,
    0, 1, 1, 1, 1, 0,
    1, 0, 1, 2, 0, 0,
    0, 2, 0, 1, 1, 0,
    0, 0, 2, 1, 0, 1,
    0, 1, 1, 1, 1, 0,
    1, 0, 1, 2, 0, 0,
    1, 1, 0, 2, 0, 0,
    0, 0, 2, 1, 0, 1,
    0, 1, 1, 1, 1, 0,
    1, 0, 1, 2, 0, 0};
// Each row names the two P2TriVec rows of one cross product. Rows with the same first entry stand
// together, so that vector is computed once for three products.
const int P2TriCrs[9 * 2] = {
    0, 1,
    0, 2,
    0, 3,
    4, 5,
    4, 6,
    4, 7,
    8, 9,
    8, 10,
    8, 11};
// Each row holds a cross product number and the degree-2 multi-index of the coefficient it adds
// to. Corner indices such as (0,0,2) occur once, and mixed ones such as (0,1,1) occur twice, here
// in rows 1 and 3.
const int P2TriDot[9 * 4] = {
    0, 0, 0, 2,
    1, 0, 1, 1,
    2, 1, 0, 1,
    3, 0, 1, 1,
    4, 0, 2, 0,
    5, 1, 1, 0,
    6, 1, 0, 1,
    7, 1, 1, 0,
    8, 2, 0, 0};
// The weights that reach one coefficient add up to 4: a single 4 at a corner, or 2 + 2 on an edge.
// On a straight triangle each difference is half an edge vector, so every coefficient equals twice
// the signed area.
const double P2TriDotCof[9] = {4.0, 2.0, 2.0, 2.0, 4.0, 2.0, 2.0, 2.0, 4.0};
const signed char fro_P2TriVec[9 * 6] = {
    0, 1, 1, 0, 0, 2,
    0, 0, 2, 1, 0, 1,
    1, 0, 1, 0, 1, 1,
    0, 2, 0, 0, 1, 1,
    0, 1, 1, 1, 1, 0,
    1, 1, 0, 0, 2, 0,
    1, 1, 0, 1, 0, 1,
    1, 0, 1, 2, 0, 0,
    2, 0, 0, 1, 1, 0};
// Columns: the two fro_P2TriVec rows to multiply, then the degree-2 target index. The sixth column
// is not read by the evaluation.
const int fro_P2TriDot[27 * 6] = {
    0, 0, 0, 0, 2, 0,
    1, 1, 0, 0, 2, 0,
    2, 2, 0, 0, 2, 0,
    0, 3, 0, 1, 1, 0,
    1, 4, 0, 1, 1, 0,
    2, 5, 0, 1, 1, 0,
    0, 6, 1, 0, 1, 0,
    1, 7, 1, 0, 1, 0,
    2, 8, 1, 0, 1, 0,
    3, 0, 0, 1, 1, 0,
    4, 1, 0, 1, 1, 0,
    5, 2, 0, 1, 1, 0,
    3, 3, 0, 2, 0, 0,
    4, 4, 0, 2, 0, 0,
    5, 5, 0, 2, 0, 0,
    3, 6, 1, 1, 0, 0,
    4, 7, 1, 1, 0, 0,
    5, 8, 1, 1, 0, 0,
    6, 0, 1, 0, 1, 0,
    7, 1, 1, 0, 1, 0,
    8, 2, 1, 0, 1, 0,
    6, 3, 1, 1, 0, 0,
    7, 4, 1, 1, 0, 0,
    8, 5, 1, 1, 0, 0,
    6, 6, 2, 0, 0, 0,
    7, 7, 2, 0, 0, 0,
    8, 8, 2, 0, 0, 0};
// The weights for one coefficient add up to 12, as three 4s at a corner or six 2s on an edge. With
// half-edge differences on a straight triangle this gives the sum of the three squared edge
// lengths.
const double fro_P2TriDotCof[27] = {4.0, 4.0, 4.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 4.0, 4.0, 4.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 4.0, 4.0, 4.0};
const signed char P2TetVec[84 * 8] = {
    0, 1, 0, 1, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 0, 1,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 0, 2, 0, 1, 0, 1, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 1, 1, 0, 1, 1, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    1, 0, 1, 0, 2, 0, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 1, 1, 0, 1, 0, 1, 0,
    0, 0, 1, 1, 1, 0, 0, 1,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 0, 2, 0, 1, 0, 1, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 1, 1, 0, 1, 1, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    1, 0, 1, 0, 2, 0, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 2, 0, 0, 1, 1, 0, 0,
    0, 0, 1, 1, 1, 0, 0, 1,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 0, 2, 0, 1, 0, 1, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 1, 1, 0, 1, 1, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    1, 0, 1, 0, 2, 0, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    1, 1, 0, 0, 2, 0, 0, 0,
    0, 0, 1, 1, 1, 0, 0, 1,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 0, 2, 0, 1, 0, 1, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    0, 1, 1, 0, 1, 1, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0,
    1, 0, 1, 0, 2, 0, 0, 0,
    0, 0, 0, 2, 1, 0, 0, 1,
    0, 0, 1, 1, 1, 0, 1, 0,
    0, 1, 0, 1, 1, 1, 0, 0,
    1, 0, 0, 1, 2, 0, 0, 0};
// Pairs of P2TetVec rows for the cross products; each first vector serves four consecutive rows.
const int P2TetCrs[16 * 2] = {
    0, 1,
    0, 6,
    0, 11,
    0, 16,
    21, 22,
    21, 27,
    21, 32,
    21, 37,
    42, 43,
    42, 48,
    42, 53,
    42, 58,
    63, 64,
    63, 69,
    63, 74,
    63, 79};
// Columns: the P2TetCrs row, the P2TetVec row of the third vector, then the degree-3 index of the
// target coefficient. The rows of one cross product are consecutive, so it is computed once for
// four terms.
const int P2TetDot[64 * 6] = {
    0, 2, 0, 0, 0, 3,
    0, 3, 0, 0, 1, 2,
    0, 4, 0, 1, 0, 2,
    0, 5, 1, 0, 0, 2,
    1, 7, 0, 0, 1, 2,
    1, 8, 0, 0, 2, 1,
    1, 9, 0, 1, 1, 1,
    1, 10, 1, 0, 1, 1,
    2, 12, 0, 1, 0, 2,
    2, 13, 0, 1, 1, 1,
    2, 14, 0, 2, 0, 1,
    2, 15, 1, 1, 0, 1,
    3, 17, 1, 0, 0, 2,
    3, 18, 1, 0, 1, 1,
    3, 19, 1, 1, 0, 1,
    3, 20, 2, 0, 0, 1,
    4, 23, 0, 0, 1, 2,
    4, 24, 0, 0, 2, 1,
    4, 25, 0, 1, 1, 1,
    4, 26, 1, 0, 1, 1,
    5, 28, 0, 0, 2, 1,
    5, 29, 0, 0, 3, 0,
    5, 30, 0, 1, 2, 0,
    5, 31, 1, 0, 2, 0,
    6, 33, 0, 1, 1, 1,
    6, 34, 0, 1, 2, 0,
    6, 35, 0, 2, 1, 0,
    6, 36, 1, 1, 1, 0,
    7, 38, 1, 0, 1, 1,
    7, 39, 1, 0, 2, 0,
    7, 40, 1, 1, 1, 0,
    7, 41, 2, 0, 1, 0,
    8, 44, 0, 1, 0, 2,
    8, 45, 0, 1, 1, 1,
    8, 46, 0, 2, 0, 1,
    8, 47, 1, 1, 0, 1,
    9, 49, 0, 1, 1, 1,
    9, 50, 0, 1, 2, 0,
    9, 51, 0, 2, 1, 0,
    9, 52, 1, 1, 1, 0,
    10, 54, 0, 2, 0, 1,
    10, 55, 0, 2, 1, 0,
    10, 56, 0, 3, 0, 0,
    10, 57, 1, 2, 0, 0,
    11, 59, 1, 1, 0, 1,
    11, 60, 1, 1, 1, 0,
    11, 61, 1, 2, 0, 0,
    11, 62, 2, 1, 0, 0,
    12, 65, 1, 0, 0, 2,
    12, 66, 1, 0, 1, 1,
    12, 67, 1, 1, 0, 1,
    12, 68, 2, 0, 0, 1,
    13, 70, 1, 0, 1, 1,
    13, 71, 1, 0, 2, 0,
    13, 72, 1, 1, 1, 0,
    13, 73, 2, 0, 1, 0,
    14, 75, 1, 1, 0, 1,
    14, 76, 1, 1, 1, 0,
    14, 77, 1, 2, 0, 0,
    14, 78, 2, 1, 0, 0,
    15, 80, 2, 0, 0, 1,
    15, 81, 2, 0, 1, 0,
    15, 82, 2, 1, 0, 0,
    15, 83, 3, 0, 0, 0};
// The weights for one coefficient add up to 8: one 8 at a corner, three times 8/3 for an index
// like (0,0,1,2), six times 4/3 for an index like (0,1,1,1).
const double P2TetDotCof[64] = {
    8.0, 8.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 4.0 / 3.0,
    8.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0,
    8.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 8.0, 8.0 / 3.0, 8.0 / 3.0,
    4.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0,
    8.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0,
    8.0 / 3.0, 8.0 / 3.0, 8.0, 8.0 / 3.0, 4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0,
    8.0 / 3.0, 4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0,
    4.0 / 3.0, 4.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 8.0 / 3.0, 8.0};

// Adds the terms onto coef, which the caller has to clear first. Entries follow the posTri order
// of degree 2p - 2, not the corner and edge order of p2_jacob_coefs2d0_. A different term order
// would give the same sums up to rounding, only with more vectors recomputed.
void ComputeTriangleControlCoefficients(int p, double* coef, const double* ctrl, const signed char* vec,
                                        const int* crs, int nterm, const int* dot, const double* dotcof,
                                        const int* bez2lag) {
  const int q = 2 * p - 2;
  int lastcrs = -1, lastvec = -1;
  double a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, x = 0.0;
  for (int r = 0; r < nterm; ++r) {
    const int* row = dot + 4 * r;
    const int c = row[0];
    if (c != lastcrs) {
      const int v1 = crs[2 * c], v2 = crs[2 * c + 1];
      if (v1 != lastvec) {
        vec_diff(p, vec + 6 * v1, 3, ctrl, bez2lag, a, false);
        lastvec = v1;
      }
      vec_diff(p, vec + 6 * v2, 3, ctrl, bez2lag, b, false);
      // Only the z component of the cross product is formed, so the triangle is taken in the xy
      // plane and z has no effect.
      x = a[0] * b[1] - a[1] * b[0];
      lastcrs = c;
    }
    coef[pos_tri(q, row + 1)] += dotcof[r] * x;
  }
}

void ComputeTetraControlCoefficients(int p, double* coef, const double* ctrl, const signed char* vec,
                                     const int* crs, int nterm, const int* dot, const double* dotcof,
                                     const int* bez2lag) {
  // The product of three derivatives of degree p - 1 has degree 3p - 3, so p = 2 gives cubic
  // coefficients, 20 in number.
  const int q = 3 * p - 3;
  int lastcrs = -1, lastvec = -1;
  double a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, ab[3] = {0, 0, 0}, w[3];
  for (int r = 0; r < nterm; ++r) {
    const int* row = dot + 6 * r;
    const int c = row[0];
    // lastcrs keeps the cross product and lastvec its first factor, so both carry over between
    // rows that share them. Starting them at -1 forces the first computation.
    if (c != lastcrs) {
      const int v1 = crs[2 * c], v2 = crs[2 * c + 1];
      if (v1 != lastvec) {
        vec_diff(p, vec + 8 * v1, 4, ctrl, bez2lag, a, true);
        lastvec = v1;
      }
      vec_diff(p, vec + 8 * v2, 4, ctrl, bez2lag, b, true);
      ab[0] = a[1] * b[2] - a[2] * b[1];
      ab[1] = a[2] * b[0] - a[0] * b[2];
      ab[2] = a[0] * b[1] - a[1] * b[0];
      lastcrs = c;
    }
    // The third vector differs from row to row and is not cached. Its dot product with the cached
    // cross product is the triple product.
    vec_diff(p, vec + 8 * row[1], 4, ctrl, bez2lag, w, true);
    coef[pos_tet(q, row + 2)] += dotcof[r] * (ab[0] * w[0] + ab[1] * w[1] + ab[2] * w[2]);
  }
}

namespace {
// Common loop of the isotropic and the metric version, which differ only in prod. Like the two
// functions above it adds onto coef. The products use all three coordinates, so a triangle in
// space is handled too.
template <class Prod>
void froebenius(int p, double* coef, const double* ctrl, const signed char* vec, int nterm, const int* dot,
                const double* dotcof, const int* bez2lag, Prod prod) {
  const int q = 2 * p - 2;
  int lastvec = -1;
  double a[3] = {0, 0, 0}, b[3];
  for (int r = 0; r < nterm; ++r) {
    const int* row = dot + 6 * r;
    // Only the first vector is kept between rows; it is reused when successive rows begin with the
    // same number.
    if (row[0] != lastvec) {
      vec_diff(p, vec + 6 * row[0], 3, ctrl, bez2lag, a, false);
      lastvec = row[0];
    }
    vec_diff(p, vec + 6 * row[1], 3, ctrl, bez2lag, b, false);
    coef[pos_tri(q, row + 2)] += dotcof[r] * prod(a, b);
  }
}
}  // namespace

void ComputeTriangleFroebeniusCoefficients(int p, double* coef, const double* ctrl, const signed char* vec,
                                           int nterm, const int* dot, const double* dotcof, const int* bez2lag) {
  froebenius(p, coef, ctrl, vec, nterm, dot, dotcof, bez2lag,
             [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; });
}

// Replaces the dot product by a^T M b, with met packed as (m11, m12, m13, m22, m23, m33). The
// identity (1, 0, 0, 1, 0, 1) gives the isotropic coefficients back.
void ComputeTriangleFroebeniusCoefficientsAniso(int p, double* coef, const double* ctrl, const double* met,
                                                const signed char* vec, int nterm, const int* dot,
                                                const double* dotcof, const int* bez2lag) {
  froebenius(p, coef, ctrl, vec, nterm, dot, dotcof, bez2lag, [met](const double* a, const double* b) {
    return met[0] * a[0] * b[0] + met[1] * (a[0] * b[1] + a[1] * b[0]) + met[2] * (a[0] * b[2] + a[2] * b[0]) +
           met[3] * a[1] * b[1] + met[4] * (a[1] * b[2] + a[2] * b[1]) + met[5] * a[2] * b[2];
  });
}

// ctrl holds six Bezier control points of three coordinates, corners first. Points lying on the
// curve must go through P2TriangleLagrangeToBezier before this call. The clearing is needed
// because the evaluation accumulates.
void ComputeP2TriangleControlCoefficients_(const double* ctrl, double* coef) {
  for (int k = 0; k < 6; ++k) coef[k] = 0.0;
  ComputeTriangleControlCoefficients(2, coef, ctrl, P2TriVec, P2TriCrs, kP2TriJacTerms, P2TriDot, P2TriDotCof,
                                     P2TriBez2Lag);
}

// Takes ten control points of three coordinates and fills the 20 coefficients in posTet order for
// degree 3.
void ComputeP2TetraControlCoefficients(const double* ctrl, double* coef) {
  for (int k = 0; k < 20; ++k) coef[k] = 0.0;
  ComputeTetraControlCoefficients(2, coef, ctrl, P2TetVec, P2TetCrs, kP2TetJacTerms, P2TetDot, P2TetDotCof,
                                  P2TetBez2Lag);
}

// Fills six coefficients in the same order as ComputeP2TriangleControlCoefficients_, from the same
// control points.
void compute_p2_triangle_froebenius_coefficients_(const double* ctrl, double* coef) {
  for (int k = 0; k < 6; ++k) coef[k] = 0.0;
  ComputeTriangleFroebeniusCoefficients(2, coef, ctrl, fro_P2TriVec, kP2TriFroTerms, fro_P2TriDot,
                                        fro_P2TriDotCof, P2TriBez2Lag);
}

// One constant metric is used for the whole triangle.
void compute_p2_triangle_froebenius_coefficients_aniso_(const double* ctrl, const double* met, double* coef) {
  for (int k = 0; k < 6; ++k) coef[k] = 0.0;
  ComputeTriangleFroebeniusCoefficientsAniso(2, coef, ctrl, met, fro_P2TriVec, kP2TriFroTerms, fro_P2TriDot,
                                             fro_P2TriDotCof, P2TriBez2Lag);
}

namespace {
// Converts a node on the curve to its control point, 2M - (A + B) / 2: ends 0 and 4 with middle
// node 3 give 4, and 0.25*0 + 0.5*4 + 0.25*4 is 3 again. lag and bez may be the same array,
// because corners keep their values and each edge node reads only itself and corners.
void lag_to_bez(int dim, int nvert, const int (*edges)[2], int nedge, const double* lag, double* bez) {
  for (int v = 0; v < nvert; ++v)
    for (int c = 0; c < dim; ++c) bez[dim * v + c] = lag[dim * v + c];
  for (int e = 0; e < nedge; ++e) {
    const int a = edges[e][0], b = edges[e][1], m = nvert + e;
    for (int c = 0; c < dim; ++c)
      bez[dim * m + c] = 2.0 * lag[dim * m + c] - 0.5 * (lag[dim * a + c] + lag[dim * b + c]);
  }
}
// Edge e owns node 3 + e, so this order fixes the meaning of the last three nodes.
constexpr int kTriEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
// Edge e owns node 4 + e. The order has to match the node numbers in P2TetBez2Lag.
constexpr int kTetEdges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
}  // namespace

void P2TriangleLagrangeToBezier(int dim, const double* lag, double* bez) { lag_to_bez(dim, 3, kTriEdges, 3, lag, bez); }

void P2TetrahedronLagrangeToBezier(int dim, const double* lag, double* bez) {
  lag_to_bez(dim, 4, kTetEdges, 6, lag, bez);
}

// The vertex numbers in iver and ihon are 1-based. The result is the largest squared-derivative
// coefficient over the smallest Jacobian coefficient, so it grows as the element degrades and
// turns negative when a Jacobian coefficient is clearly negative.
void am_quality_p2tri_(const double* coor, const int* iver, const int* ihon, double& qual) {
  double ctrl[18];
  for (int v = 0; v < 3; ++v)
    for (int c = 0; c < 3; ++c) {
      ctrl[3 * v + c] = coor[3 * (iver[v] - 1) + c];
      ctrl[3 * (v + 3) + c] = coor[3 * (ihon[v] - 1) + c];
    }
  // Converted in place, which P2TriangleLagrangeToBezier allows.
  P2TriangleLagrangeToBezier(3, ctrl, ctrl);
  double F[6], N[6];
  compute_p2_triangle_froebenius_coefficients_(ctrl, F);
  ComputeP2TriangleControlCoefficients_(ctrl, N);
  double nmin = 1e30, fmax = -1e30;
  for (int k = 0; k < 6; ++k) {
    nmin = std::fmin(nmin, N[k]);
    fmax = std::fmax(fmax, F[k]);
  }
  // Keeps the division finite while preserving the sign; an exact zero counts as positive.
  if (std::fabs(nmin) < 1e-15) nmin = nmin < 0.0 ? -1e-15 : 1e-15;
  // The factor is 1 / (2 sqrt(3)) and makes a straight equilateral triangle score 1: with side a
  // the numerator is 3a^2 and the denominator sqrt(3)/2 a^2, whose ratio is 2 sqrt(3).
  qual = 0.28867513459481287 * fmax / nmin;
}

// ---- closed form -------------------------------------------------------------------------------

namespace {

// The six coefficients as sums of weighted cross products cross(Q[a] - Q[b], Q[c] - Q[d]) of the
// points Q = (P1, P2, P3, C12, C23, C31).
struct CrossTerm {
  // Indices into the point list Q: the first vector is Q[a] - Q[b], the second Q[c] - Q[d].
  int a, b, c, d;
  double w;
};
// n tells how many of the two terms count; the corner coefficients have one, and their second
// entry is padding.
struct CoefTerms {
  int n;
  CrossTerm t[2];
};
// Must describe the same products as p2_jacob_coefs2d0_: the values come from that function and
// the derivatives from this table, so a change in one alone would make them disagree.
constexpr CoefTerms kJacTerms[6] = {
    {1, {{3, 0, 5, 0, 4.0}, {0, 0, 0, 0, 0.0}}},
    {1, {{4, 1, 3, 1, 4.0}, {0, 0, 0, 0, 0.0}}},
    {1, {{5, 2, 4, 2, 4.0}, {0, 0, 0, 0, 0.0}}},
    {2, {{3, 0, 4, 3, 2.0}, {5, 0, 3, 1, 2.0}}},
    {2, {{3, 1, 4, 2, 2.0}, {4, 1, 5, 4, 2.0}}},
    {2, {{5, 2, 3, 5, 2.0}, {4, 2, 5, 0, 2.0}}},
};



}  // namespace

// The arguments are control points, not nodes on the curve. N is ordered as corners 1, 2, 3, then
// edges 12, 23, 31. For corners (0,0), (2,0), (0,2) with control points at the edge middles, each
// coefficient is 4, twice the area.
void p2_jacob_coefs2d0_(const double* P1, const double* P2, const double* P3, const double* C12,
                        const double* C23, const double* C31, double* N) {
  const double d12[2] = {C12[0] - P1[0], C12[1] - P1[1]}, d31[2] = {C31[0] - P1[0], C31[1] - P1[1]};
  const double e23[2] = {C23[0] - P2[0], C23[1] - P2[1]}, e12[2] = {C12[0] - P2[0], C12[1] - P2[1]};
  const double f31[2] = {C31[0] - P3[0], C31[1] - P3[1]}, f23[2] = {C23[0] - P3[0], C23[1] - P3[1]};
  const double c23m12[2] = {C23[0] - C12[0], C23[1] - C12[1]};
  const double c31m23[2] = {C31[0] - C23[0], C31[1] - C23[1]};
  const double c12m31[2] = {C12[0] - C31[0], C12[1] - C31[1]};
  const double d23p3[2] = {C23[0] - P3[0], C23[1] - P3[1]};
  N[0] = 4.0 * cross2d(d12, d31);
  N[1] = 4.0 * cross2d(e23, e12);
  N[2] = 4.0 * cross2d(f31, f23);
  // An edge coefficient averages two cross products of weight 4, hence the factor 2 on their sum.
  N[3] = 2.0 * (cross2d(d12, c23m12) + cross2d(d31, e12));
  N[4] = 2.0 * (cross2d(e12, d23p3) + cross2d(e23, c31m23));
  N[5] = 2.0 * (cross2d(f31, c12m31) + cross2d(f23, d31));
}

void p2_jacob_coefs2d_(Cols<const double> coord, Cols<const int> tri, Cols<const int> ho, int it, int lagflag,
                       double* N) {
  const double* p[3] = {coord.col(tri(1, it)), coord.col(tri(2, it)), coord.col(tri(3, it))};
  double c[3][3];
  for (int j = 0; j < 3; ++j) {
    const double* m = coord.col(ho(j + 1, it));
    const double* a = p[j];
    const double* b = p[(j + 1) % 3];
    // With lagflag > 0 the stored edge nodes lie on the curve and are converted as in lag_to_bez;
    // otherwise they are taken as control points. Only the first two coordinates enter the
    // coefficients.
    for (int k = 0; k < 3; ++k) c[j][k] = lagflag > 0 ? (4.0 * m[k] - a[k] - b[k]) / 2.0 : m[k];
  }
  p2_jacob_coefs2d0_(p[0], p[1], p[2], c[0], c[1], c[2], N);
}

// 1 for a straight, positively oriented triangle, and lower as the coefficients spread: five 4s
// and a 1 give 0.25. The Jacobian lies between its smallest and largest coefficient, so a positive
// ratio proves it positive over the triangle, while a ratio of 0 or less does not prove an
// inversion.
double p2_jacobian_ratio(const double* N) {
  const double hi = *std::max_element(N, N + 6);
  // Without a positive coefficient a quotient would mislead, since two negative values divide to a
  // positive one; -1 is returned instead.
  return hi > 0.0 ? *std::min_element(N, N + 6) / hi : -1.0;
}

double p2_jacobian_ratio_(Cols<const double> coord, Cols<const int> tri, Cols<const int> ho, int it) {
  double N[6];
  // The flag 1 means that the mesh's edge nodes are read as points on the curve.
  p2_jacob_coefs2d_(coord, tri, ho, it, 1, N);
  return p2_jacobian_ratio(N);
}

void p2_jacob_coefs2d_deriv_(const double* P1, const double* P2, const double* P3, const double* C12,
                             const double* C23, const double* C31, const int* free, double* N, double* dN) {
  // The values are computed whatever free says; only the derivatives depend on it.
  p2_jacob_coefs2d0_(P1, P2, P3, C12, C23, C31, N);
  const double* q[6] = {P1, P2, P3, C12, C23, C31};
  for (int j = 0; j < 3; ++j) {
    // The dN entries of an edge node that is not free are left as they were, so a caller that
    // reads them has to clear dN first.
    if (free[j] <= 0) continue;
    const int node = 3 + j;
    for (int k = 0; k < 6; ++k) {
      double gx = 0.0, gy = 0.0;
      for (int t = 0; t < kJacTerms[k].n; ++t) {
        const CrossTerm& ct = kJacTerms[k].t[t];
        const double u[2] = {q[ct.a][0] - q[ct.b][0], q[ct.a][1] - q[ct.b][1]};
        const double v[2] = {q[ct.c][0] - q[ct.d][0], q[ct.c][1] - q[ct.d][1]};
        // d cross(u, v) / dQ = su (v_y, -v_x) + sv (-u_y, u_x), su and sv the signs of Q in u and v
        const double su = (ct.a == node ? 1.0 : 0.0) - (ct.b == node ? 1.0 : 0.0);
        // A point can occur in both factors: in the first term of coefficient 5, point 5 has su =
        // 1 and sv = -1, and both parts of the product rule contribute.
        const double sv = (ct.c == node ? 1.0 : 0.0) - (ct.d == node ? 1.0 : 0.0);
        gx += ct.w * (su * v[1] - sv * u[1]);
        gy += ct.w * (-su * v[0] + sv * u[0]);
      }
      // a unit move of the mid-edge node moves the control point by two
      dN[6 * k + 2 * j] = 2.0 * gx;
      dN[6 * k + 2 * j + 1] = 2.0 * gy;
    }
  }
}

void cstr_p2valcavc2d_(int ldx, Cols<const double> coord, int ioff, Vec1<const int> ivar, int nvmax, int nfac,
                       Cols<const int> tri, Cols<const int> ho, Cols<const double> X, Cols<const int> icons,
                       StampCounter& counter, Vec1<int> mark, Vec1<double> CV, double* CJ, int igrad, double eps) {
  // A fresh stamp sets the triangles visited by this call apart from earlier marks without
  // clearing the array.
  const int stamp = counter.fresh();
  for (int t = 1; t <= nfac; ++t) {
    // A first vertex of 0 or less means the triangle is skipped: it gets no mark and no
    // constraint.
    if (tri(1, t) <= 0) continue;
    mark[t] = stamp;
    const double* p[3] = {coord.col(tri(1, t)), coord.col(tri(2, t)), coord.col(tri(3, t))};
    int v[3];
    double c[3][2];
    for (int j = 0; j < 3; ++j) {
      const int node = ho(j + 1, t);
      // Position of the edge node among the variables. Anything not above ioff becomes 0, meaning
      // fixed; v then also serves as the free flags of the derivative call.
      v[j] = ivar[node] - ioff;
      if (v[j] <= 0) v[j] = 0;
      // A variable node is read from the trial positions X and a fixed one from the mesh, so coord
      // need not hold the trial values.
      const double* y = v[j] > 0 ? X.col(v[j]) : coord.col(node);
      const double* a = p[j];
      const double* b = p[(j + 1) % 3];
      for (int k = 0; k < 2; ++k) c[j][k] = (4.0 * y[k] - a[k] - b[k]) / 2.0;
    }
    double N[6], dN[36];
    if (igrad > 0)
      for (double& d : dN) d = 0.0;
    // X holds nodes on the curve, which matches the derivatives returned here: they are taken by
    // the node, not by its control point.
    p2_jacob_coefs2d_deriv_(p[0], p[1], p[2], c[0], c[1], c[2], v, N, dN);
    const double e1[2] = {p[1][0] - p[0][0], p[1][1] - p[0][1]}, e2[2] = {p[2][0] - p[0][0], p[2][1] - p[0][1]};
    // a flat straight triangle has no reference area: the smallest positive one keeps the values finite
    const double a2 = std::fmax(std::fabs(cross2d(e1, e2)), 2.2250738585072014e-308);
    for (int k = 0; k < 6; ++k) {
      const int i = icons(k + 1, t);
      // Coefficients without a constraint number are skipped, so CV is written only at the numbers
      // found in icons.
      if (i <= 0) continue;
      // The constraint holds when CV <= 0, that is when the scaled coefficient is at least eps. A
      // straight triangle gives eps - 1 when positively oriented and eps + 1 when inverted.
      CV[i] = eps - N[k] / a2;
      if (igrad <= 0) continue;
      for (int j = 0; j < 3; ++j) {
        if (v[j] <= 0) continue;
        // CJ is column-major with dimensions (ldx, nvmax, constraints). With ldx = 2, nvmax = 3,
        // variable 2 and constraint 2 the offset is 2 * (1 + 3 * 1) = 8. The arithmetic is done in
        // size_t so that large products do not overflow int.
        const std::size_t at = std::size_t(ldx) * (std::size_t(v[j] - 1) + std::size_t(nvmax) * std::size_t(i - 1));
        // Only the variables on this triangle's edges are written, so the remaining entries of the
        // constraint keep what the caller put there.
        CJ[at] = -dN[6 * k + 2 * j] / a2;
        CJ[at + 1] = -dN[6 * k + 2 * j + 1] / a2;
      }
    }
  }
}
