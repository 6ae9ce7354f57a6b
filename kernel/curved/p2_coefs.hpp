// Control coefficients of curved (quadratic) triangles and tetrahedra: the Bernstein coefficients
// of the Jacobian determinant of the map (all positive proves the element valid; those at the
// corners are the Jacobian at the vertices) and of the sum of the squared derivatives along the
// three edge directions (the Frobenius coefficients), from tables of terms; the quality of a planar
// P2 triangle; and the six Jacobian coefficients of a planar quadratic triangle in closed form, with
// their derivatives in the mid-edge nodes and the validity constraints of a cavity.
//
// Multi-indices of degree n name Bernstein coefficients by their barycentric exponents; arrays of
// coefficients follow the position order: first exponent ascending, then second descending, then
// third ascending (for n = 2 on a triangle: (0,2,0), (0,1,1), (0,0,2), (1,1,0), (1,0,1), (2,0,0)).
// Control-point arrays hold 3 doubles (x, y, z) per node in node order: V1, V2, V3, then the edges
// (1,2), (2,3), (3,1) on a triangle; V1..V4, then the edges (1,2), (2,3), (3,1), (1,4), (2,4), (3,4)
// on a tetrahedron. The engines add into the coefficient array (the caller clears it) and keep no
// state; the tables are read-only.
#pragma once

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Position of a multi-index among those of degree n (0-based). An index whose entries are not in
// 0..n or do not sum to n prints " #ERROR : posTri wrong coefficients in input\n" (posTet:
// " #ERROR :posTet wrong coefficients in input\n") on the error stream and ends the run (code 13).
int posTri(int n, int i, int j, int k);
int posTet(int n, int i, int j, int k, int l);

// The P2 term tables.
inline constexpr int kP2TriJacTerms = 9, kP2TriFroTerms = 27, kP2TetJacTerms = 64;
extern const int P2TriBez2Lag[6];
extern const int P2TetBez2Lag[10];
extern const signed char P2TriVec[12 * 6];
extern const int P2TriCrs[9 * 2];
extern const int P2TriDot[9 * 4];
extern const double P2TriDotCof[9];
extern const signed char fro_P2TriVec[9 * 6];
extern const int fro_P2TriDot[27 * 6];
extern const double fro_P2TriDotCof[27];
extern const signed char P2TetVec[84 * 8];
extern const int P2TetCrs[16 * 2];
extern const int P2TetDot[64 * 6];
extern const double P2TetDotCof[64];

void ComputeTriangleControlCoefficients(int p, double* coef, const double* ctrl, const signed char* vec,
                                        const int* crs, int nterm, const int* dot, const double* dotcof,
                                        const int* bez2lag);
void ComputeTetraControlCoefficients(int p, double* coef, const double* ctrl, const signed char* vec,
                                     const int* crs, int nterm, const int* dot, const double* dotcof,
                                     const int* bez2lag);
void ComputeTriangleFroebeniusCoefficients(int p, double* coef, const double* ctrl, const signed char* vec,
                                           int nterm, const int* dot, const double* dotcof, const int* bez2lag);
// The products measured in the metric met (m11, m12, m13, m22, m23, m33).
void ComputeTriangleFroebeniusCoefficientsAniso(int p, double* coef, const double* ctrl, const double* met,
                                                const signed char* vec, int nterm, const int* dot,
                                                const double* dotcof, const int* bez2lag);

// P2 wrappers: clear the output and run the engine with the P2 tables.
void ComputeP2TriangleControlCoefficients_(const double* ctrl, double* coef);        // 6 points, 6 coefs
void ComputeP2TetraControlCoefficients(const double* ctrl, double* coef);            // 10 points, 20 coefs
void compute_p2_triangle_froebenius_coefficients_(const double* ctrl, double* coef);  // 6 points, 6 coefs
void compute_p2_triangle_froebenius_coefficients_aniso_(const double* ctrl, const double* met, double* coef);

// Control points from node values (dim components a node, node-major, 6 or 10 nodes): vertices
// copied, the edge (a, b) with mid-edge value m gets 2m - (a + b)/2. lag and bez may be the same.
void P2TriangleLagrangeToBezier(int dim, const double* lag, double* bez);
void P2TetrahedronLagrangeToBezier(int dim, const double* lag, double* bez);

// Quality of the P2 triangle with vertices iver[0..2] and mid-edge nodes ihon[0..2] of coor (3
// doubles a point, numbered from 1): 0.28867513459481287 Fmax / Nmin, Nmin kept at least 1e-15 in
// magnitude; 1 for a straight equilateral triangle, negative when a Jacobian coefficient is.
void am_quality_p2tri_(const double* coor, const int* iver, const int* ihon, double& qual);

// ---- planar quadratic triangle in closed form -------------------------------------------------
// N[0..5]: the Jacobian coefficients at V1, V2, V3, edge (1,2), edge (2,3), edge (3,1) from the
// vertices and control points (x, y read). A straight counter-clockwise triangle has six times
// twice its area.
void p2_jacob_coefs2d0_(const double* P1, const double* P2, const double* P3, const double* C12,
                        const double* C23, const double* C31, double* N);
// N of triangle it of `tri` (vertices) and `ho` (high-order nodes, `bfaho` order); lagflag > 0: the
// nodes are mid-edge nodes, turned into control points (4m - a - b)/2 first.
void p2_jacob_coefs2d_(Cols<const double> coord, Cols<const int> tri, Cols<const int> ho, int it, int lagflag,
                       double* N);
// The ratio min N / max N of N[0..5]: 1 on a straight triangle, 0 at the singular limit, below 0
// when inverted (and -1 when no coefficient is positive).
double p2_jacobian_ratio(const double* N);
// The corner Jacobian ratio of triangle it of `tri` with mid-edge nodes `ho`.
double p2_jacobian_ratio_(Cols<const double> coord, Cols<const int> tri, Cols<const int> ho, int it);
// N and, for each node j (0..2 in `bfaho` order) with free[j] > 0, the derivatives of the six
// coefficients in that node's mid-edge position: dN[6k + 2j + c] for coefficient k, coordinate c
// (0-based). Only the entries of free nodes are written.
void p2_jacob_coefs2d_deriv_(const double* P1, const double* P2, const double* P3, const double* C12,
                             const double* C23, const double* C31, const int* free, double* N, double* dN);

// Validity constraints of a cavity of nfac curved triangles (tri: 3 vertices, a first vertex that is
// not positive a deleted triangle; ho: the mid-edge nodes). The variable of node p is ivar[p] - ioff
// (free when positive, its position X(1..2, v)); icons (6 per triangle) numbers the constraint of each
// coefficient (0: none). CV[i] = eps - N_k / A2 (A2 twice the straight area); with igrad > 0 the
// constraint Jacobian CJ[(c - 1) + ldx ((v - 1) + nvmax (i - 1))] = -dN / A2 for the free nodes.
// Each live triangle gets mark[t] = a fresh stamp of `counter`.
void cstr_p2valcavc2d_(int ldx, Cols<const double> coord, int ioff, Vec1<const int> ivar, int nvmax, int nfac,
                       Cols<const int> tri, Cols<const int> ho, Cols<const double> X, Cols<const int> icons,
                       StampCounter& counter, Vec1<int> mark, Vec1<double> CV, double* CJ, int igrad, double eps);
