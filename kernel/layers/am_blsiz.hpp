// Limits and gradation of the layer sizes: every normal of a layer point carries a size, the
// height of the layer stack along it. These routines bound the sizes by the surface size, by the
// validity of the prisms the layer faces sweep, by a gradation law between neighbouring wall points
// and by a given maximum, and look up a point's interval in a table of cumulative layer heights.
//
// Common data: `bldat` records (ldbl words: word 1 the vertex, word 3 the number of normals, words
// 4 .. 3 + that number the normals, word 4 the first), `blnor` (3 doubles per normal), `blhgt` (the
// size of each normal; a size that is not positive is left alone by every rule), `blprv` (per
// vertex, plus or minus its record; 0 for a vertex without one, which every rule skips). Layer faces
// are records of `ldfa` words whose first three are the vertices, `fref` their surface references
// and `lcode` the layer code per reference (1 for a layer wall).
#pragma once

#include "support/cols.hpp"

// 1 when x lies in interval k of the increasing table t(1..n), else 0. Interval 1 is x < t(2),
// interval k (1 < k < n) is t(k) <= x < t(k+1), interval n is x >= t(n) (n = 1: x >= t(1)).
int isinrange_(int n, Vec1<const double> t, double x, int k);

// The interval k of x in t(1..n) by the rule of isinrange_ (binary search); flag 1 when x is at or
// below t(1) (and below t(n)), else 0.
void getblsiz_(int n, Vec1<const double> t, double x, int& k, int& flag);

// Every positive size of the normals of record b above hmax becomes hmax; nchg counts the changes.
void blsesiz_(int ldbl, Vec1<const int> bldat, Vec1<double> blhgt, int b, double hmax, int& nchg);

// Lowers hmin to every positive size of the normals of record b.
void blmnsiz_(int ldbl, Vec1<const int> bldat, Vec1<const double> blhgt, int b, double& hmin);

// Every normal of a vertex of a layer-wall face gets the longest edge of the wall faces of that
// face's reference (the last such face in list order wins). work: nref doubles of scratch.
void blsizmax_(int ldfa, int nfa, Vec1<const int> faces, Vec1<const int> fref, Vec1<const int> lcode, int nref,
               Cols<const double> coord, int ldbl, Vec1<const int> bldat, Vec1<const int> blprv,
               Vec1<double> blhgt, Vec1<double> work);

// Shrinks the sizes of the first normals of each layer-wall face until the prism it sweeps is made
// of three positive tetrahedra (cut 0.8, then 0.9 more per failure), pass after pass until a pass
// needs no further cut. The coordinate slots np+1 .. np+3 are scratch (mpoin < np + 3 ends the run,
// code 13). A face whose prism is still invalid at a cut below kBlSizFloor is reported, keeps its
// sizes and starts no further pass. Returns the number of passes.
inline constexpr double kBlSizFloor = 1e-6;
int blsizmax2_(int ldfa, int nfa, Vec1<const int> faces, Vec1<const int> fref, Vec1<const int> lcode,
               Cols<double> coord, int mpoin, int np, int ldbl, Vec1<const int> bldat, Cols<const double> blnor,
               Vec1<const int> blprv, Vec1<double> blhgt);

// Grades the sizes along the layer edges (edges: 2 vertices per edge) by the factor g, capped at
// 1.001 thgt(K); at most 51 Gauss-Seidel passes, g growing by 0.05 after passes 10, 20, .. 50. Then
// places the layer point newpt(v) of every record 1 .. nbl at coord(v) + size blnor along its first
// normal, and counts the tetrahedra iel1 .. iel2 of intmat that are not positive (vol: their
// volumes). g <= 1 changes nothing. Returns the number of passes.
int blgra_(double g, int nedg, Cols<const int> edges, Vec1<const double> thgt, int K, int ldbl, int nbl,
           Vec1<const int> bldat, Cols<const double> blnor, Vec1<const int> blprv, Vec1<const int> newpt,
           Cols<double> coord, Cols<const int> intmat, int iel1, int iel2, Vec1<double> blhgt, Vec1<double> vol);
